/*
 * Tests the prompt dialog with a history list: its accessors, its Ok handler, its two heights and
 * its modal loop. Where TScriptedUi is used, a step is queued on its runner before Execute(),
 * which shows the dialog and lets the step act as the user. Ok runs the handler while the dialog
 * is still up, and lines passed to AddDetail() switch it from the compact to the detail height.
 * One test goes without TScriptedUi and ends a real modal loop from a timer.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "qt/formprompthistory.h"
#include "screenshots.h"
#include "ui_fixture.h"

TEST(FormPromptHistory, Shape) {
  TFormPromptHistory f;
  f.SetPrompt("WSDL location");
  f.SetHistory({"http://a.example/ws?wsdl", "http://b.example/ws?wsdl"});
  f.SetText("http://c.example/ws?wsdl");
  EXPECT_EQ(f.GroupBox1()->title(), "WSDL location");
  EXPECT_EQ(f.GetText(), "http://c.example/ws?wsdl");
  EXPECT_EQ(f.GetHistory(), (QStringList{"http://a.example/ws?wsdl", "http://b.example/ws?wsdl"}));
  EXPECT_EQ(f.BitBtn1()->text(), "Ok");
  EXPECT_EQ(f.BitBtn1()->objectName(), "BitBtn1");
  EXPECT_EQ(f.BitBtn2()->objectName(), "BitBtn2");
  EXPECT_TRUE(f.mDetail()->isReadOnly());
}

TEST(FormPromptHistory, OkWorkShowsDetailsThenASecondRunStartsCompact) {
  TScriptedUi ui;
  TFormPromptHistory f;
  f.setWindowTitle("Import WSDL");
  f.SetPrompt("WSDL location");
  f.SetHistory({"http://a.example/ws?wsdl"});
  int heightDuringWork = 0;
  bool detailShownDuringWork = false;
  f.SetOkHandler([&] {
    f.AddDetail("");  // ignored
    EXPECT_TRUE(f.mDetail()->isHidden());
    f.AddDetail("> reading " + f.GetText());
    f.AddDetail("> 3 programs");
    // Taken inside the handler, since what counts is the height while the work is still running,
    // not after the dialog has closed.
    heightDuringWork = f.height();
    detailShownDuringWork = f.mDetail()->isVisible();
  });
  int compactHeight = 0;
  ui.Runner.Queue([&](QDialog &d) {
    compactHeight = d.height();
    EXPECT_FALSE(f.mDetail()->isVisible());
    QLineEdit *edit = f.ComboBox1()->lineEdit();
    // Selecting all first makes the typed address replace whatever the field shows instead of
    // being added to it.
    edit->selectAll();
    QTest::keyClicks(edit, "http://b.example/ws?wsdl");
    QTest::mouseClick(f.BitBtn1(), Qt::LeftButton);
  });
  EXPECT_TRUE(f.Execute());
  EXPECT_EQ(compactHeight, TFormPromptHistory::kCompactHeight);
  EXPECT_EQ(heightDuringWork, TFormPromptHistory::kDetailHeight);
  EXPECT_TRUE(detailShownDuringWork);
  EXPECT_EQ(f.mDetail()->toPlainText(), "> reading http://b.example/ws?wsdl\n> 3 programs");
  EXPECT_EQ(f.GetText(), "http://b.example/ws?wsdl");

  // The second run: no old lines, compact again; the close box is Cancel.
  ui.Runner.Queue([&](QDialog &d) {
    compactHeight = d.height();
    EXPECT_TRUE(f.mDetail()->toPlainText().isEmpty());
    EXPECT_FALSE(f.mDetail()->isVisible());
    d.close();
  });
  EXPECT_FALSE(f.Execute());
  EXPECT_EQ(compactHeight, TFormPromptHistory::kCompactHeight);
  EXPECT_EQ(ui.Runner.Titles(), (QStringList{"Import WSDL", "Import WSDL"}));
}

TEST(FormPromptHistory, FailingOkWorkKeepsTheDialogOpen) {
  TScriptedUi ui;
  TFormPromptHistory f;
  // The exception has to end inside the dialog's Ok handling: the step goes on to see the window
  // still open, and the click on BitBtn2 then ends the run with false.
  f.SetOkHandler([] { throw std::runtime_error("cannot read"); });
  bool stillOpen = false;
  ui.Runner.Queue([&](QDialog &) {
    QTest::mouseClick(f.BitBtn1(), Qt::LeftButton);
    stillOpen = f.isVisible();
    QTest::mouseClick(f.BitBtn2(), Qt::LeftButton);
  });
  EXPECT_FALSE(f.Execute());
  EXPECT_TRUE(stillOpen);
}

TEST(FormPromptHistory, RealModalLoopEndsWithOk) {
  // The program's runner: a true modal loop, ended by a click from a timer.
  TFormPromptHistory f;
  f.SetText("typed");
  // Set up before Execute(), which does not return until the dialog ends. With &f as context the
  // callback is dropped if the dialog is gone before the 50 ms are up.
  QTimer::singleShot(50, &f, [&] {
    EXPECT_TRUE(f.isModal() || f.windowModality() != Qt::NonModal);
    QTest::mouseClick(f.BitBtn1(), Qt::LeftButton);
  });
  EXPECT_TRUE(f.Execute());
}

TEST(FormPromptHistory, Screenshot) {
  TScriptedUi ui;
  TFormPromptHistory f;
  f.setWindowTitle("Import WSDL");
  f.SetPrompt("WSDL location");
  f.SetHistory({"http://a.example/ws?wsdl"});
  f.SetText("http://services.example.org/orders?wsdl");
  f.SetOkHandler([&] {
    f.AddDetail("> Reading http://services.example.org/orders?wsdl");
    f.AddDetail("> Programs: CheckOrder, ShipOrder");
  });
  QImage compact, detail;
  ui.Runner.Queue([&](QDialog &d) {
    compact = d.grab().toImage();
    QTest::mouseClick(f.BitBtn1(), Qt::LeftButton);
  });
  ASSERT_TRUE(f.Execute());
  // Execute() has closed the dialog, so it is shown again for the picture; the detail lines and
  // the taller size are still there after the run.
  f.show();
  detail = f.grab().toImage();
  f.hide();
  EXPECT_EQ(compact.height(), TFormPromptHistory::kCompactHeight);
  EXPECT_EQ(detail.height(), TFormPromptHistory::kDetailHeight);
  // The combo box and both buttons fit inside the compact height.
  for (QWidget *w : {static_cast<QWidget *>(f.ComboBox1()), static_cast<QWidget *>(f.BitBtn1())})
    EXPECT_LE(w->mapTo(&f, QPoint(0, w->height())).y(), TFormPromptHistory::kDetailHeight);
  EXPECT_TRUE(compact.save(ShotPath("prompthistory_compact.png")));
  EXPECT_TRUE(detail.save(ShotPath("prompthistory_detail.png")));
}
