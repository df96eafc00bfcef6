/*
 * Tests the integer and float spin edits through keys, buttons and direct calls. Text above the
 * maximum is cut back while typing, but text below the minimum stays until the focus leaves the
 * field, as it may be the start of a larger number. For that reason the typing tests use
 * TSpinWindow, which has a second field to move to; the others work on an edit without a window.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "qt/spinedit.h"

namespace {

// A window with the spin edit and a second field to move the focus to.
struct TSpinWindow {
  TSpinWindow() {
    // The layout and both fields are children of Window, which deletes them, so Spin and Other
    // stay plain pointers.
    auto *layout = new QVBoxLayout(&Window);
    Spin = new TIntSpinEdit(&Window);
    Other = new QLineEdit(&Window);
    layout->addWidget(Spin);
    layout->addWidget(Other);
    Window.show();
    Window.activateWindow();
    // Widgets receive the focus only in an active window; without this wait Leave() might cause no
    // focus change at all.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&Window));
    Spin->EValue()->setFocus();
    QCoreApplication::processEvents();
  }
  void Leave() {
    Other->setFocus();
    QCoreApplication::processEvents();
  }
  QWidget Window;
  TIntSpinEdit *Spin;
  QLineEdit *Other;
};

} // namespace

TEST(SpinEdit, Typing300Into20To500StaysUntilTheFieldIsLeft) {
  TSpinWindow w;
  w.Spin->SetMaxValue(500);
  w.Spin->SetMinValue(20);
  int changed = 0;
  w.Spin->OnChanged = [&](TCpSpinEdit *) { ++changed; };
  w.Spin->EValue()->selectAll();
  QTest::keyClicks(w.Spin->EValue(), "300");
  EXPECT_EQ(w.Spin->EValue()->text(), "300");
  // Neither "3", "30" nor "300" reports a change; a single one follows when the field is left.
  EXPECT_EQ(changed, 0);
  w.Leave();
  EXPECT_EQ(w.Spin->EValue()->text(), "300");
  EXPECT_EQ(w.Spin->Value(), 300);
  EXPECT_EQ(changed, 1);
}

TEST(SpinEdit, Typing600Into20To500ClampsAtOnceAndLowValuesOnLeaving) {
  TSpinWindow w;
  w.Spin->SetMaxValue(500);
  w.Spin->SetMinValue(20);
  w.Spin->EValue()->selectAll();
  QTest::keyClicks(w.Spin->EValue(), "600");
  // "6" and "60" are within the maximum; the second zero makes 600, which becomes 500 at once.
  EXPECT_EQ(w.Spin->EValue()->text(), "500");
  EXPECT_FALSE(w.Spin->BUp()->isEnabled());
  w.Spin->EValue()->setFocus();
  w.Spin->EValue()->selectAll();
  QTest::keyClicks(w.Spin->EValue(), "5");
  EXPECT_EQ(w.Spin->EValue()->text(), "5");
  w.Leave();
  EXPECT_EQ(w.Spin->EValue()->text(), "20");
}

TEST(SpinEdit, KeysButtonsAndFilter) {
  TSpinWindow w;
  w.Spin->SetMaxValue(10);
  w.Spin->SetValue(9);
  QTest::keyClick(w.Spin->EValue(), Qt::Key_Up);
  EXPECT_EQ(w.Spin->EValue()->text(), "10");
  EXPECT_FALSE(w.Spin->BUp()->isEnabled());
  QTest::mouseClick(w.Spin->BDown(), Qt::LeftButton);
  EXPECT_EQ(w.Spin->EValue()->text(), "9");
  EXPECT_TRUE(w.Spin->BUp()->isEnabled());
  QTest::keyClick(w.Spin->EValue(), Qt::Key_Down);
  EXPECT_EQ(w.Spin->Value(), 8);
  // Letters and blanks never reach the field; backspace does.
  w.Spin->EValue()->end(false);
  QTest::keyClicks(w.Spin->EValue(), "a b,x");
  EXPECT_EQ(w.Spin->EValue()->text(), "8");
  QTest::keyClick(w.Spin->EValue(), Qt::Key_Backspace);
  EXPECT_EQ(w.Spin->EValue()->text(), "");
  EXPECT_EQ(w.Spin->Value(), 0);  // empty reads as the minimum
}

TEST(SpinEdit, IntValueRoundsHalvesToEven) {
  TIntSpinEdit e;
  // A tie goes to the even neighbour, so 2.5 goes down to 2 and 3.5 goes up to 4.
  e.EValue()->setText("2.5");
  EXPECT_EQ(e.Value(), 2);
  e.EValue()->setText("3.5");
  EXPECT_EQ(e.Value(), 4);
}

TEST(SpinEdit, FloatEditShowsTwoDecimals) {
  TFloatSpinEdit e;
  e.SetMaxValue(10);
  e.SetValue(1.234);
  EXPECT_EQ(e.EValue()->text(), "1.23");
  e.SetIncrement(0.5);
  // The step starts from the shown text, not from the 1.234 set before: 1.23 + 0.5 = 1.73.
  e.BUpClick();
  EXPECT_EQ(e.EValue()->text(), "1.73");
  EXPECT_DOUBLE_EQ(e.Value(), 1.73);
}

TEST(SpinEdit, PortRange) {
  TIntSpinEdit e;
  SetPortRange(&e);
  // Values outside the range move to the nearest end: 65536 to 65535 and 0 to 1.
  e.SetValue(65536);
  EXPECT_EQ(e.Value(), 65535);
  e.SetValue(0);
  EXPECT_EQ(e.Value(), 1);
  e.SetValue(4442);
  EXPECT_EQ(e.EValue()->text(), "4442");
}
