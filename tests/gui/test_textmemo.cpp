// The large-text editor of the XML page, driven as a user drives it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "shell/textmemo.h"

namespace {

// Puts the memo into an active window with the focus in it, so that key events follow the same
// path as a user's typing. The memo is a child of Window, which deletes it.
class TextMemoTest : public ::testing::Test {
protected:
  void SetUp() override {
    Window.resize(400, 300);
    auto *layout = new QVBoxLayout(&Window);
    Memo = new TTextMemo(&Window);
    // PointOf() multiplies one character width by the column, which only works with a fixed-width
    // font.
    Memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(Memo);
    Window.show();
    QApplication::setActiveWindow(&Window);
    Memo->setFocus();
    QApplication::processEvents();
  }
  // The point in the view of a line's column, for a click.
  QPoint PointOf(int line, int column) {
    QFontMetricsF fm(Memo->font());
    const qreal w = fm.horizontalAdvance(QLatin1Char('M'));
    const qreal h = std::ceil(fm.lineSpacing());
    return QPoint(int(4 + column * w + 1), int((line - Memo->FirstVisibleLine()) * h + h / 2));
  }
  QWidget Window;
  TTextMemo *Memo = nullptr;
};

TEST_F(TextMemoTest, TypingEditsTheTextAtTheCursor) {
  QSignalSpy changed(Memo, &TTextMemo::textChanged);
  QTest::keyClicks(Memo, "<a>");
  QTest::keyClick(Memo, Qt::Key_Return);
  QTest::keyClick(Memo, Qt::Key_Tab);
  QTest::keyClicks(Memo, "x");
  // A character beyond ASCII, as an input method commits it.
  QTest::sendKeyEvent(QTest::Click, Memo, Qt::Key_unknown, QString(QChar(0xe9)), Qt::NoModifier);
  // Text() returns UTF-8 bytes, in which U+00E9 takes two, while toPlainText() returns a QString.
  EXPECT_EQ(Memo->Text(), "<a>\n\tx\xc3\xa9");
  QTest::keyClick(Memo, Qt::Key_Backspace);
  EXPECT_EQ(Memo->Text(), "<a>\n\tx") << "one character, not one byte";
  EXPECT_EQ(Memo->toPlainText(), QString("<a>\n\tx"));
  EXPECT_TRUE(Memo->hasFocus()) << "Tab is text here";
  // Eight edits come before this check: three characters, Return, Tab, x, the accented letter and
  // Backspace.
  EXPECT_GE(changed.count(), 6);

  // Up keeps the column; Home, End and Delete act on the line.
  QTest::keyClick(Memo, Qt::Key_Up);
  // The first line has three characters, so the cursor stops at its end, at offset 3.
  EXPECT_EQ(Memo->CursorOffset(), 3u) << "the tab's column lies beyond the first line";
  QTest::keyClick(Memo, Qt::Key_Home);
  QTest::keyClick(Memo, Qt::Key_Delete);
  EXPECT_EQ(Memo->Text(), "a>\n\tx");
  QTest::keyClick(Memo, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Memo->CursorOffset(), Memo->Text().size());
}

TEST_F(TextMemoTest, SelectionIsReplacedCopiedAndPasted) {
  Memo->setPlainText("one two\nthree");
  QTest::keyClick(Memo, Qt::Key_Right, Qt::ShiftModifier);
  // The first key selects "o"; with Ctrl the selection grows to the start of the next word and so
  // includes the blank.
  QTest::keyClick(Memo, Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_EQ(Memo->SelectedText(), "one ");
  QTest::keyClick(Memo, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QString("one "));
  QTest::keyClicks(Memo, "1 ");
  EXPECT_EQ(Memo->Text(), "1 two\nthree");
  QTest::keyClick(Memo, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(Memo, Qt::Key_V, Qt::ControlModifier);
  // The clipboard still holds "one " from the copy above, as typing over the selection does not
  // touch it.
  EXPECT_EQ(Memo->Text(), "1 two\nthreeone ");
  QTest::keyClick(Memo, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(Memo, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(Memo->Text(), "");
  EXPECT_EQ(QApplication::clipboard()->text(), QString("1 two\nthreeone "));

  // A click places the cursor, a drag selects, a double click takes a word.
  Memo->setPlainText("<ZQR>\n<PROC OID=\"PROC1\"/>");
  QTest::mouseClick(Memo->viewport(), Qt::LeftButton, {}, PointOf(1, 6));
  // Offsets run through the whole text: "<ZQR>" and its line break take 6, and column 6 of the
  // second line is added.
  EXPECT_EQ(Memo->CursorOffset(), 6u + 6u);
  QTest::mouseDClick(Memo->viewport(), Qt::LeftButton, {}, PointOf(1, 2));
  // The point lies on the R of "<PROC"; the bracket is not part of the word.
  EXPECT_EQ(Memo->SelectedText(), "PROC");
}

TEST_F(TextMemoTest, EditingKeysAreNotTakenByTheWindowsShortcuts) {
  // The window's Delete and Ctrl+A (a frame's merged actions) must not
  // steal the keys while the text has the focus.
  int fired = 0;
  for (QKeySequence key : {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::CTRL | Qt::Key_A), QKeySequence(Qt::Key_Home)}) {
    auto *a = new QAction(&Window);
    a->setShortcut(key);
    Window.addAction(a);
    QObject::connect(a, &QAction::triggered, [&] { ++fired; });
  }
  Memo->setPlainText("abc");
  QTest::keyClick(Memo, Qt::Key_Delete);
  QTest::keyClick(Memo, Qt::Key_End);
  QTest::keyClick(Memo, Qt::Key_Home);
  QTest::keyClick(Memo, Qt::Key_A, Qt::ControlModifier);
  // Each key did its work in the memo instead: Delete took the "a", and Ctrl+A selected the
  // remaining "bc".
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(Memo->Text(), "bc");
  EXPECT_EQ(Memo->SelectedText(), "bc");
}

TEST_F(TextMemoTest, ALargeTextScrollsToTheCursorAndEditsAtItsEnd) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "  <ITEM OID=\"ITEM" + std::to_string(i) + "\"/>\n";
  text += "</ZQR>";
  Memo->SetText(text);
  QScrollBar *v = Memo->verticalScrollBar();
  EXPECT_EQ(v->value(), 0);
  // The bar counts lines, not pixels. The text has 200001 of them, and the maximum is lower by
  // roughly what fits into the small window.
  EXPECT_GT(v->maximum(), 199900);
  Memo->moveCursor(QTextCursor::End);
  // The insertion must also scroll: the bar stood at 0 after SetText(), and the cursor is now on
  // the last line.
  Memo->insertPlainText(" ");
  EXPECT_EQ(Memo->Text(), text + " ");
  EXPECT_EQ(v->value(), v->maximum()) << "the cursor's line is in view";
  QTest::keyClick(Memo, Qt::Key_PageUp);
  EXPECT_LT(v->value(), v->maximum());
  QImage shot = Memo->grab().toImage();
  EXPECT_FALSE(shot.isNull());
}

TEST_F(TextMemoTest, ReadOnlyTextMovesAndCopiesButDoesNotChange) {
  Memo->setPlainText("fixed");
  Memo->setReadOnly(true);
  QTest::keyClicks(Memo, "x");
  QTest::keyClick(Memo, Qt::Key_Delete);
  // The cursor is still at the start, as the ignored "x" did not move it, so this selects "f".
  // Ctrl+X then removes neither the text nor the selection.
  QTest::keyClick(Memo, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(Memo, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(Memo->Text(), "fixed");
  EXPECT_EQ(Memo->SelectedText(), "f");
}

} // namespace
