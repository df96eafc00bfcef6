// The monitor's name/value grid, driven as a user would.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>

#include "client/frames/frameminiprop.h"
#include "gui_helpers.h"
#include "model/zqr/zqrlive.h"
#include "qt/formhint.h"
#include "screenshots.h"
#include "ui_fixture.h"
#include "qt/base/paintcolors.h"

namespace {

// Delivers a move straight to the widget, so cursor and hint can be checked on the next line. With
// no button held, Qt passes a move on to widgets that have mouse tracking, so the grid has to have
// that switched on.
void MiniPropMove(QWidget *w, QPoint pos) {
  QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(w, &move);
}

// A shown grid of the given width with five summary rows.
struct MiniPropFixture {
  QWidget host;
  // Owned by host as its Qt child, so the fixture does not delete it.
  TFrameMiniProp *frame;
  explicit MiniPropFixture(int width = 300) {
    host.resize(width, 300);
    frame = new TFrameMiniProp(&host);
    frame->setGeometry(0, 0, width, 200);
    frame->SetTitle("Summary");
    // Load is read against CPU: 3 of 4 gives the 75% checked below, and State 3 is one the colour
    // table knows.
    frame->SetRows({"Name", "Process ID", "CPU", "Load", "State"}, {"Order", "4", "4", "3", "3"});
    host.show();
    // Keeps the height the frame took from its rows, 121, not the 200 asked for above.
    frame->resize(width, frame->height());
    QCoreApplication::processEvents();
  }
  QPoint ValuePoint(int row, int dx = 10) const { return {frame->NameWidth() + dx, row * 20 + 10}; }
};

// Paints the grid into an image and uses the grid position directly as an image pixel, which holds
// at a device pixel ratio of 1.
QColor MiniPropPixel(TFrameMiniProp *frame, QPoint gridPos) {
  QImage img = frame->Grid()->grab().toImage();
  return img.pixelColor(gridPos);
}

}  // namespace

TEST(MonitorMiniProp, TitleFoldsAndUnfoldsTheRows) {
  MiniPropFixture f;
  // Five rows of 20, a title of 20 and one pixel more make 121; folded or without rows, 21 remain.
  EXPECT_EQ(f.frame->height(), 5 * 20 + 20 + 1);
  EXPECT_TRUE(f.frame->Grid()->isVisible());
  EXPECT_TRUE(f.frame->pTitle()->font().bold());
  QTest::mouseClick(f.frame->pTitle(), Qt::LeftButton);
  EXPECT_TRUE(f.frame->Collapsed());
  EXPECT_EQ(f.frame->pTitle()->text(), "Summary (5)");
  EXPECT_EQ(f.frame->height(), 21);
  EXPECT_FALSE(f.frame->Grid()->isVisible());
  QTest::mouseClick(f.frame->pTitle(), Qt::LeftButton);
  EXPECT_FALSE(f.frame->Collapsed());
  EXPECT_EQ(f.frame->pTitle()->text(), "Summary");
  EXPECT_EQ(f.frame->height(), 121);
}

TEST(MonitorMiniProp, WithoutRowsTheTitleIsPlainAndDoesNothing) {
  MiniPropFixture f;
  f.frame->Clear();
  EXPECT_FALSE(f.frame->Grid()->isVisible());
  EXPECT_FALSE(f.frame->pTitle()->font().bold());
  EXPECT_EQ(f.frame->height(), 21);
  // With no rows there is nothing to fold, so the click leaves both the collapsed state and the
  // title alone.
  QTest::mouseClick(f.frame->pTitle(), Qt::LeftButton);
  EXPECT_FALSE(f.frame->Collapsed());
  EXPECT_EQ(f.frame->pTitle()->text(), "Summary");
  EXPECT_EQ(f.frame->GetValue("Name"), "");
}

TEST(MonitorMiniProp, LoadAndStateRowsShowTheirMeaning) {
  MiniPropFixture f;
  EXPECT_EQ(f.frame->CellText(3, 1), "3") << "only with the display flag";
  f.frame->SetShowStates(true);
  EXPECT_EQ(f.frame->CellText(3, 1), "3 (75%)");
  EXPECT_EQ(f.frame->CellText(4, 1), LiveStateName(3));
  EXPECT_EQ(f.frame->GetValue("Load"), "3") << "the value itself is kept";
  QColor state = MiniPropPixel(f.frame, f.ValuePoint(4, 60));
  EXPECT_EQ(state, QColor(StateBackColors[3].r, StateBackColors[3].g, StateBackColors[3].b));
  // The colour comes from the same ratio as the text, 3 / 4 = 0.75.
  TRGB load = LoadToColor(0.75);
  EXPECT_EQ(MiniPropPixel(f.frame, f.ValuePoint(3, 150)), QColor(load.r, load.g, load.b));

  // A count of 0 gives 0%, a state the table lacks is named but not coloured.
  f.frame->SetRows({"CPU", "Load", "State"}, {"0", "3", "42"});
  EXPECT_EQ(f.frame->CellText(1, 1), "3 (0%)");
  EXPECT_EQ(f.frame->CellText(2, 1), "State 42");
  EXPECT_EQ(MiniPropPixel(f.frame, f.ValuePoint(2, 150)), QColor(Qt::white));
  f.frame->Grid()->grab().save(ShotPath("monprops_miniprop.png"));
}

TEST(MonitorMiniProp, LinkRowsCallTheirHandlerAndHttpValuesOpenAsAddresses) {
  TScriptedUi ui;
  MiniPropFixture f;
  int calls = 0;
  f.frame->AddLink("Process ID", [&](TFrameMiniProp *frame) {
    EXPECT_EQ(frame, f.frame);
    ++calls;
  });
  QTest::mouseClick(f.frame->Grid(), Qt::LeftButton, {}, f.ValuePoint(1));
  EXPECT_EQ(calls, 1);
  // y = 30 is the same row as before, but x = 10 lies in the name column.
  QTest::mouseClick(f.frame->Grid(), Qt::LeftButton, {}, QPoint(10, 30));
  EXPECT_EQ(calls, 1) << "the name cell is no link";
  MiniPropMove(f.frame->Grid(), f.ValuePoint(1));
  EXPECT_EQ(f.frame->Grid()->cursor().shape(), Qt::PointingHandCursor);
  MiniPropMove(f.frame->Grid(), f.ValuePoint(0));
  EXPECT_NE(f.frame->Grid()->cursor().shape(), Qt::PointingHandCursor);

  // Three values, one opened: the second starts with http but holds a semicolon and spaces, and
  // the third has another scheme, so both of those clicks are ignored.
  f.frame->SetRows({"Doc", "Cmd", "Other"}, {"http://node5/doc", "http://x;rm -rf ~", "file:///etc/passwd"});
  for (int row = 0; row < 3; ++row) QTest::mouseClick(f.frame->Grid(), Qt::LeftButton, {}, f.ValuePoint(row, 4));
  EXPECT_EQ(ui.Opener.Opened, std::vector<std::string>{"http://node5/doc"});
}

TEST(MonitorMiniProp, MarkedNamesAreHighlighted) {
  MiniPropFixture f;
  QColor plain = MiniPropPixel(f.frame, QPoint(50, 10));
  f.frame->MarkRow("Name");
  f.frame->MarkRow("CPU");
  // A second mark keeps the row marked instead of toggling it; the empty name further down is what
  // takes the marks away.
  f.frame->MarkRow("CPU");
  EXPECT_TRUE(f.frame->IsMarked("Name"));
  EXPECT_TRUE(f.frame->IsMarked("CPU"));
  EXPECT_NE(MiniPropPixel(f.frame, QPoint(50, 10)), plain);
  f.frame->MarkRow("");
  EXPECT_FALSE(f.frame->IsMarked("Name"));
  EXPECT_EQ(MiniPropPixel(f.frame, QPoint(50, 10)), plain);
}

TEST(MonitorMiniProp, LongValuesGetAButtonWithHintAndFullValue) {
  TScriptedUi ui;
  MiniPropFixture f(260);
  std::string longValue(600, 'x');
  f.frame->SetRows({"Short", "Data"}, {"ok", longValue});
  EXPECT_TRUE(f.frame->RowFits(0));
  EXPECT_FALSE(f.frame->CellFits(1, 1));
  // The button sits at the right end of the value cell, so the point is 5 pixels from that edge; y
  // = 30 is the middle of row 1.
  QPoint button(f.frame->NameWidth() + f.frame->ValueWidth() - 5, 30);
  MiniPropMove(f.frame->Grid(), button);
  // The hint holds the first 512 of the 600 characters and a sign that it was cut; the value
  // window and the handler get the full value.
  EXPECT_EQ(f.frame->HintText().toStdString(), std::string(512, 'x') + "\n[...]");
  MiniPropMove(f.frame->Grid(), f.ValuePoint(1));
  EXPECT_TRUE(f.frame->HintText().isEmpty()) << "away from the button the hint goes";

  // Without a handler the value window shows name and value, titled like the grid.
  QString shown;
  // Queued before the click, because the value window has been opened and dealt with by the time
  // the click returns.
  ui.Runner.Queue([&](QDialog &d) {
    auto *hint = qobject_cast<TFormHint *>(&d);
    ASSERT_TRUE(hint);
    shown = hint->mValue()->toPlainText();
  });
  QTest::mouseClick(f.frame->Grid(), Qt::LeftButton, {}, button);
  EXPECT_EQ(ui.Runner.Titles(), QStringList{"Summary"});
  EXPECT_EQ(shown.toStdString(), "Data\n" + longValue);

  std::string gotName, gotValue;
  f.frame->OnFullValue = [&](TFrameMiniProp *, const std::string &name, const std::string &value) {
    gotName = name;
    gotValue = value;
  };
  QTest::mouseClick(f.frame->Grid(), Qt::LeftButton, {}, button);
  EXPECT_EQ(gotName, "Data");
  EXPECT_EQ(gotValue, longValue);
  // Still one title: with a handler set the value window is not opened.
  EXPECT_EQ(ui.Runner.Titles().size(), 1);
}
