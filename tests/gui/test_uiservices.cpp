/*
 * Runs the Qt side of prompts, link opening and text measuring, and checks which services are in
 * place after installing and removing them. In the dialog tests a callback stands for the user: it
 * is queued before the call that opens the dialog, since that call returns only when the dialog is
 * closed, and it receives the dialog to fill in or click. Results are then read from the return
 * value, from variables the callback captured, and from the titles the runner collected. The
 * measuring tests compare one label across the measurer, a bitmap and an SVG device.
 */
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFileDialog>
#include <QFontInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QSvgGenerator>
#include <QTemporaryDir>
#include <QUrl>
#include <QBuffer>

#include "app/uiservices.h"
#include "model/base/messagebox.h"
#include "model/base/textmeasure.h"
#include "qt/appev.h"
#include "qt/qtprompter.h"
#include "qt/qttextmeasure.h"
#include "ui_fixture.h"

namespace {

// A dialog of another kind gives a null string, so the caller's comparison fails instead of a bad
// cast crashing.
QString BoxText(QDialog &d) {
  auto *box = qobject_cast<QMessageBox *>(&d);
  return box ? box->text() : QString();
}

} // namespace

TEST(QtPrompter, QuestionsMapTheClickedButton) {
  TScriptedUi ui;
  TQtPrompter qt;
  IUiPrompter &p = qt;
  QString seen;
  ui.Runner.Queue([&](QDialog &d) {
    seen = BoxText(d);
    EXPECT_TRUE(ClickDialogButton(d, "No"));
  });
  EXPECT_EQ(p.Ask("", "Save changes to <b>x</b>?", TUiButtons::YesNoCancel), TUiAnswer::No);
  EXPECT_EQ(seen, "Save changes to <b>x</b>?");
  ui.Runner.Queue([&](QDialog &d) { EXPECT_TRUE(ClickDialogButton(d, "Yes")); });
  EXPECT_EQ(p.Ask("Delete", "Delete it?", TUiButtons::YesNo), TUiAnswer::Yes);
  ui.Runner.Queue([&](QDialog &d) { EXPECT_TRUE(ClickDialogButton(d, "OK")); });
  EXPECT_EQ(p.Ask("", "Go on?", TUiButtons::OkCancel), TUiAnswer::Ok);
  // Closed without a button: the escape answer.
  ui.Runner.Queue([](QDialog &d) { d.close(); });
  EXPECT_EQ(p.Ask("", "Save?", TUiButtons::YesNoCancel), TUiAnswer::Cancel);
  // Nothing is queued for this question, yet its title is in the list below. Without a Cancel
  // button the escape answer is No.
  EXPECT_EQ(p.Ask("", "Delete?", TUiButtons::YesNo), TUiAnswer::No);
  // Five questions give five titles; an empty title becomes "Confirm" and a given one is kept.
  EXPECT_EQ(ui.Runner.Titles(), (QStringList{"Confirm", "Delete", "Confirm", "Confirm", "Confirm"}));
}

TEST(QtPrompter, ModelRefusalsShowAnErrorBox) {
  TScriptedUi ui;
  TQtPrompter qt;
  // Takes the place of the scripted prompter, which would record the message and show no dialog,
  // as the next test has it.
  SetUiPrompter(&qt);  // the program's prompter behind the program's message box
  QString text;
  bool plain = false;
  ui.Runner.Queue([&](QDialog &d) {
    auto *box = qobject_cast<QMessageBox *>(&d);
    // A failed ASSERT leaves just this callback; the test body goes on after the message box call.
    ASSERT_NE(box, nullptr);
    text = box->text();
    plain = box->textFormat() == Qt::PlainText;
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_TRUE(ClickDialogButton(d, "OK"));
  });
  ShowErrorMessage("A binding for this parameter already exists");
  EXPECT_EQ(ui.Runner.Titles(), QStringList{"Error"});
  EXPECT_EQ(text, "A binding for this parameter already exists");
  EXPECT_TRUE(plain);
}

TEST(QtPrompter, ScriptedPrompterSeesRefusalsThroughTheMessageBox) {
  TScriptedUi ui;
  ShowErrorMessage("refused");
  EXPECT_EQ(ui.Prompter.Messages(TUiIcon::Error), std::vector<std::string>{"refused"});
  EXPECT_TRUE(ui.Runner.Titles().isEmpty());
}

TEST(QtPrompter, InputBoxTakesTheTypedText) {
  TScriptedUi ui;
  TQtPrompter p;
  ui.Runner.Queue([](QDialog &d) {
    auto *edit = d.findChild<QLineEdit *>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "Process1");
    // Without the selection the typed text would be added to "Process1" instead of replacing it.
    edit->selectAll();
    QTest::keyClicks(edit, "Orders");
    EXPECT_TRUE(ClickDialogButton(d, "OK"));
  });
  std::string value = "Process1";
  EXPECT_TRUE(p.InputBox("Rename", "New name:", value));
  EXPECT_EQ(value, "Orders");
  ui.Runner.Queue([](QDialog &d) { EXPECT_TRUE(ClickDialogButton(d, "Cancel")); });
  EXPECT_FALSE(p.InputBox("Rename", "New name:", value));
  // Cancel leaves the variable as the first dialog set it.
  EXPECT_EQ(value, "Orders");
}

TEST(QtPrompter, FileDialogsUseFilterAndDefaultExtension) {
  TScriptedUi ui;
  TQtPrompter p;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TFileDialogOptions o;
  o.Title = "Save As";
  // The filter is a row of label and pattern pairs. A label that already shows its pattern stays
  // as it is, while "All files" gets "(*.*)" added.
  o.Filter = "Zavro ML (*.qvl)|*.qvl|All files|*.*";
  o.InitialDir = dir.path().toStdString();
  o.DefaultExt = "qvl";
  QStringList filters;
  ui.Runner.Queue([&](QDialog &d) {
    auto &fd = static_cast<QFileDialog &>(d);
    filters = fd.nameFilters();
    EXPECT_EQ(fd.selectedNameFilter(), "Zavro ML (*.qvl)");
    EXPECT_EQ(fd.acceptMode(), QFileDialog::AcceptSave);
    // This object name belongs to Qt's own file dialog; a native one has no such child.
    auto *name = fd.findChild<QLineEdit *>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText("orders");
    // accept is protected in QFileDialog but public in QDialog, hence the cast; the call is
    // virtual and still runs the file dialog's version.
    static_cast<QDialog &>(fd).accept();
  });
  std::string file;
  ASSERT_TRUE(p.SaveFile(o, file));
  EXPECT_EQ(filters, (QStringList{"Zavro ML (*.qvl)", "All files (*.*)"}));
  // "orders" was typed without a suffix, so ".qvl" comes from DefaultExt.
  EXPECT_EQ(QString::fromStdString(file), dir.filePath("orders.qvl"));
  // Cancelled: nothing chosen.
  ui.Runner.Queue([](QDialog &d) { EXPECT_TRUE(ClickDialogButton(d, "Cancel")); });
  EXPECT_FALSE(p.OpenFile(o, file));
}

namespace {
// QDesktopServices calls the handler by its slot name, which needs Q_OBJECT and the moc file
// included at the end.
class TUrlCatcher : public QObject {
  Q_OBJECT
public slots:
  void Open(const QUrl &url) { Urls << url; }

public:
  QList<QUrl> Urls;
};
} // namespace

TEST(QtUrlOpener, HandsLinksToTheDesktop) {
  TUrlCatcher catcher;
  QDesktopServices::setUrlHandler("http", &catcher, "Open");
  QDesktopServices::setUrlHandler("mailto", &catcher, "Open");
  TQtUrlOpener o;
  EXPECT_TRUE(o.OpenUrl("http://www.example.org/vindra"));
  EXPECT_TRUE(o.OpenUrl("mailto:support@example.org"));
  // The handlers are global and point to a local object, so they are removed before the ASSERT
  // below can end the test early.
  QDesktopServices::unsetUrlHandler("http");
  QDesktopServices::unsetUrlHandler("mailto");
  ASSERT_EQ(catcher.Urls.size(), 2);
  EXPECT_EQ(catcher.Urls[0].toString(), "http://www.example.org/vindra");
  EXPECT_EQ(catcher.Urls[1].scheme(), "mailto");
}

TEST(QtTextMeasure, ArialIsLiberationSans) {
  // QFontInfo reports the font actually matched, not the one asked for, so this needs Liberation
  // Sans to be installed.
  QFontInfo info(ViewFont(TTextFont{}));
  EXPECT_EQ(info.family(), "Liberation Sans");
}

TEST(QtTextMeasure, OneDeviceForBitmapSvgAndMeasuring) {
  TQtTextMeasure m;
  TTextFont font;  // Arial 10
  const std::string label = "Check order 42";
  double w = m.TextWidth(label, font);
  double h = m.TextHeight(label, font);
  // 10 points at 96 dpi are 13.33 pixels; a line is a little more than that.
  EXPECT_GT(h, 13.333);
  EXPECT_LT(h, 13.333 * 1.2);
  EXPECT_GT(w, 60);
  EXPECT_LT(w, 120);
  EXPECT_GT(m.TextWidth("WWW", font), m.TextWidth("iii", font));

  QImage image = NewViewImage(QSize(10, 10));
  QPainter onImage(&image);
  onImage.setFont(ViewFont(font));
  // The metrics are taken for the device itself, because its resolution decides how many pixels a
  // point size gives.
  EXPECT_DOUBLE_EQ(QFontMetricsF(onImage.font(), &image).horizontalAdvance(QString::fromStdString(label)), w);
  onImage.end();

  QBuffer buffer;
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  // With another resolution than the bitmap's, the same 10 point font would get another width in
  // the SVG.
  svg.setResolution(kViewDpi);
  svg.setSize(QSize(10, 10));
  QPainter onSvg(&svg);
  onSvg.setFont(ViewFont(font));
  EXPECT_DOUBLE_EQ(QFontMetricsF(onSvg.font(), &svg).horizontalAdvance(QString::fromStdString(label)), w);
  onSvg.end();

  // Box sizes follow the measurer: the fixed-metric default gives others.
  TTextLayout qtLayout(30, &m);
  TTextLayout fixedLayout(30);
  int qw = 0, qh = 0, fw = 0, fh = 0;
  qtLayout.MeasureText(label, 0, qw, qh);
  fixedLayout.MeasureText(label, 0, fw, fh);
  EXPECT_NE(qw, fw);
}

TEST(UiServices, InstallPutsTheProgramsServicesInPlace) {
  InstallUiServices();
  EXPECT_NE(dynamic_cast<TQtPrompter *>(GetUiPrompter()), nullptr);
  EXPECT_NE(dynamic_cast<TPrompterMessageBox *>(GetMessageBox()), nullptr);
  EXPECT_NE(dynamic_cast<TQtUrlOpener *>(GetUrlOpener()), nullptr);
  EXPECT_NE(dynamic_cast<TQtTextMeasure *>(GetTextMeasure()), nullptr);
  EXPECT_NE(dynamic_cast<TQtModalRunner *>(GetModalRunner()), nullptr);
  EXPECT_NE(TAppEv::Instance(), nullptr);
  // After removal prompts and measuring fall back to default objects, but the message box and the
  // link opener are null, which later callers have to allow for.
  RemoveUiServices();
  EXPECT_NE(dynamic_cast<TNullPrompter *>(GetUiPrompter()), nullptr);
  EXPECT_EQ(GetMessageBox(), nullptr);
  EXPECT_EQ(GetUrlOpener(), nullptr);
  EXPECT_NE(dynamic_cast<TFixedTextMeasure *>(GetTextMeasure()), nullptr);
}

#include "test_uiservices.moc"
