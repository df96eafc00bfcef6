/*
 * Checks two small windows: a pop-up list that hands back a chosen text, and a hint window that
 * sizes itself to a value. For the list, ShowList fills and sizes the window, a key or click
 * closes it, and OnClose reports the text, which Watch records in a TClosed. For the hint,
 * PrepareValue does the sizing and can be tested without showing anything, while ShowValue runs
 * modally and needs the scripted runner.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>

#include "model/base/dbg.h"
#include "qt/base/uihelpers.h"
#include "qt/formhint.h"
#include "qt/formpopuplist.h"
#include "screenshots.h"
#include "ui_fixture.h"

namespace {

QStringList Items(int n) {
  QStringList items;
  for (int i = 1; i <= n; ++i) items << QString("Item %1").arg(i);
  return items;
}

struct TClosed {
  int Count = 0;
  QString Text;
};

// Counts calls as well as keeping the text, so a close reported twice is noticed. The record is
// captured by reference and must stay alive for as long as the list can still close.
void Watch(TFormPopupList &p, TClosed &c) {
  p.OnClose = [&c](TFormPopupList *, const QString &text) {
    ++c.Count;
    c.Text = text;
  };
}

// The point is in viewport coordinates, so clicks must be sent to the list's viewport().
QPoint RowCenter(QListWidget *list, int row) { return list->visualItemRect(list->item(row)).center(); }

} // namespace

TEST(FormPopupList, HeightIsTenItemsAtMost) {
  TFormPopupList p;
  EXPECT_EQ(p.windowTitle(), "PopupListForm");
  p.ShowList(Items(25), "Item 7");
  EXPECT_EQ(p.height(), 150);
  EXPECT_EQ(p.ListBox1()->currentItem()->text(), "Item 7");
  EXPECT_EQ(p.windowTitle(), "Item 7");
  p.hide();
  p.ShowList(Items(3));
  // The height is worked out anew on each ShowList: 150 for the capped 25 items, then 60 for
  // three.
  EXPECT_EQ(p.height(), 60);
  EXPECT_EQ(p.ListBox1()->currentRow(), 0);  // no current text: the first
  EXPECT_EQ(p.ListBox1()->visualItemRect(p.ListBox1()->item(1)).height(), kPopupItemHeight);
  p.hide();
}

TEST(FormPopupList, EnterTakesTheSelectedItemEscapeKeepsTheText) {
  TFormPopupList p;
  TClosed closed;
  Watch(p, closed);
  p.ShowList({"int", "string", "boolean"}, "string");
  QTest::keyClick(p.ListBox1(), Qt::Key_Down);
  EXPECT_EQ(closed.Count, 0);  // moving by keyboard does not close
  EXPECT_TRUE(p.isVisible());
  QTest::keyClick(p.ListBox1(), Qt::Key_Return);
  EXPECT_EQ(closed.Count, 1);
  EXPECT_EQ(closed.Text, "boolean");
  EXPECT_FALSE(p.isVisible());

  p.ShowList({"int", "string", "boolean"}, "string");
  // Moves the selection to "int", which Escape must discard. OnClose is still called, with the
  // opening text "string", so a caller cannot recognise a cancel by a missing call.
  QTest::keyClick(p.ListBox1(), Qt::Key_Up);
  QTest::keyClick(p.ListBox1(), Qt::Key_Escape);
  EXPECT_EQ(closed.Count, 2);
  EXPECT_EQ(closed.Text, "string");
}

TEST(FormPopupList, AMouseClickPicksAndCloses) {
  TFormPopupList p;
  TClosed closed;
  Watch(p, closed);
  p.resize(120, 10);
  p.ShowList({"int", "string", "boolean"}, "int");
  QTest::mouseClick(p.ListBox1()->viewport(), Qt::LeftButton, {}, RowCenter(p.ListBox1(), 2));
  EXPECT_EQ(closed.Count, 1);
  EXPECT_EQ(closed.Text, "boolean");
  EXPECT_EQ(Dbg().LastLine(), "FormClose");
  // Closing by the window's close box hides it and reports the caption once.
  p.ShowList({"int", "string"}, "int");
  p.close();
  EXPECT_EQ(closed.Count, 2);
  EXPECT_EQ(closed.Text, "int");
  EXPECT_FALSE(p.isVisible());
}

TEST(FormPopupList, Screenshot) {
  TFormPopupList p;
  p.resize(160, 10);
  p.ShowList({"int", "long", "string", "boolean", "double", "date", "list of string"}, "string");
  QImage shot = p.grab().toImage();
  EXPECT_EQ(shot.height(), PopupListClientHeight(7));
  EXPECT_TRUE(shot.save(ShotPath("popuplist.png")));
  p.hide();
}

TEST(FormHint, SizedToTheValueAndScrollsLongOnes) {
  TScriptedUi ui;
  TFormHint h;
  EXPECT_EQ(h.windowTitle(), "FormHint");
  h.PrepareValue("NAME", "short");
  EXPECT_EQ(h.width(), 240);
  EXPECT_EQ(h.mValue()->toPlainText(), "NAME\nshort");
  EXPECT_EQ(h.mValue()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  QStringList lines;
  for (int i = 0; i < 30; ++i) lines << QString("line %1 of a long value").arg(i);
  h.PrepareValue("DESCRIPTION", lines.join('\n'));
  // The name and 30 lines make 31 lines, more than fit, hence the scroll bar.
  EXPECT_EQ(h.height(), 328);
  EXPECT_EQ(h.mValue()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  h.PrepareValue("URL", QString(300, 'x'));
  EXPECT_EQ(h.width(), 480);
  // Shown modally through the runner; deactivating the application closes it.
  bool shown = false;
  // Queued beforehand because ShowValue blocks until the dialog closes; the step runs inside that
  // call.
  ui.Runner.Queue([&](QDialog &d) {
    shown = d.isVisible();
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(d.isVisible());
  });
  h.ShowValue("NAME", "value");
  // Also proves that the queued step ran, without which its own check would be skipped silently.
  EXPECT_TRUE(shown);
  // qApp is shared with later tests, so its listeners are told that the application is active
  // again.
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
}

TEST(FormHint, KeptAboveTheBottomOfTheScreen) {
  TScriptedUi ui;
  TFormHint h;
  QRect avail = h.screen()->availableGeometry();
  // Only about 20 pixels remain below this position, too few for the name and six lines, so
  // PrepareValue has to move the window up.
  h.move(avail.left() + 10, avail.bottom() - 20);
  h.PrepareValue("NAME", "a\nb\nc\nd\ne\nf");
  EXPECT_LE(h.frameGeometry().bottom(), avail.bottom());
}
