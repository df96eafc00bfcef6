/*
 * Drives the spin box model without a widget, through the calls an edit field and its buttons
 * would make. TextEdited takes each typed state and clamps only what further typing cannot mend;
 * EditingFinished clamps the rest and reports the change. The other tests cover steps, limits,
 * number format and allowed keys.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qt/base/spinmodel.h"

namespace {

// Types the characters one by one as a user would after selecting the text.
std::vector<std::string> TypeInto(TSpinModel &m, const std::string &keys) {
  std::vector<std::string> texts;
  std::string text;
  for (char c : keys) {
    // Each key is added to the text the model left behind, so a clamp affects the keys after it.
    text += c;
    m.TextEdited(text);
    text = m.Text();
    texts.push_back(text);
  }
  return texts;
}

// With -500 and -20 the maximum goes first and pulls the default minimum 0 down to -20; the second
// call then lowers it to -500.
TSpinModel Range(double lo, double hi, int precision = 0) {
  TSpinModel m;
  m.SetMaxValue(hi);
  m.SetMinValue(lo);
  m.SetPrecision(precision);
  return m;
}

} // namespace

TEST(SpinModel, Defaults) {
  TSpinModel m;
  EXPECT_EQ(m.Text(), "0");
  EXPECT_EQ(m.MinValue(), 0);
  EXPECT_EQ(m.MaxValue(), 100);
  EXPECT_EQ(m.Increment(), 1.0);
  EXPECT_EQ(m.GetValue(), 0);
}

TEST(SpinModel, TypingBelowAPositiveMinimumOnTheWayToAValidValue) {
  TSpinModel m = Range(20, 500);
  int changed = 0;
  m.OnChanged = [&] { ++changed; };
  EXPECT_EQ(TypeInto(m, "300"), (std::vector<std::string>{"3", "30", "300"}));
  EXPECT_EQ(changed, 0);
  m.EditingFinished();
  EXPECT_EQ(m.Text(), "300");
  EXPECT_EQ(changed, 1);
  // Left below the minimum: clamped when editing ends.
  TypeInto(m, "7");
  EXPECT_EQ(m.Text(), "7");
  m.EditingFinished();
  EXPECT_EQ(m.Text(), "20");
}

// 600 is above 500 and more digits only enlarge it, so it is clamped at once. "-3" is above -20
// but may still become "-30", so it stays.
TEST(SpinModel, ValuesMoreTypingCannotMendAreClampedAtOnce) {
  TSpinModel m = Range(20, 500);
  EXPECT_EQ(TypeInto(m, "600"), (std::vector<std::string>{"6", "60", "500"}));
  TSpinModel n = Range(-500, -20);
  EXPECT_EQ(TypeInto(n, "-30"), (std::vector<std::string>{"-", "-3", "-30"}));
  TSpinModel k = Range(-500, -20);
  EXPECT_EQ(TypeInto(k, "-900"), (std::vector<std::string>{"-", "-9", "-90", "-500"}));
}

TEST(SpinModel, EmptyOrUnreadableTextReadsAsMinimum) {
  TSpinModel m = Range(20, 500);
  for (const char *t : {"", "-", "+", ".", "1.2.3", "abc"}) {
    m.TextEdited(t);
    EXPECT_EQ(m.GetValue(), 20) << t;
  }
  m.TextEdited("12");
  EXPECT_EQ(m.GetValue(), 12);  // reading does not clamp
}

TEST(SpinModel, ButtonsFollowTheLimits) {
  TSpinModel m = Range(0, 10);
  m.SetValue(10);
  EXPECT_FALSE(m.UpEnabled());
  EXPECT_TRUE(m.DownEnabled());
  m.StepDown();
  EXPECT_EQ(m.Text(), "9");
  EXPECT_TRUE(m.UpEnabled());
  m.SetValue(0);
  EXPECT_FALSE(m.DownEnabled());
  m.StepDown();
  EXPECT_EQ(m.Text(), "0");
}

TEST(SpinModel, LimitSettersPullEachOtherAndReclamp) {
  TSpinModel m = Range(20, 500);
  m.SetValue(300);
  // Lowering the maximum below the minimum drags the minimum along, and the value 300 follows to
  // 10.
  m.SetMaxValue(10);
  EXPECT_EQ(m.MinValue(), 10);
  EXPECT_EQ(m.MaxValue(), 10);
  EXPECT_EQ(m.Text(), "10");
  m.SetMinValue(50);
  EXPECT_EQ(m.MaxValue(), 50);
  EXPECT_EQ(m.Text(), "50");
}

// Halves round away from zero, so 2.5 gives "3" and -2.5 gives "-3". A result of zero loses its
// minus sign.
TEST(SpinModel, FixedDecimals) {
  struct Case {
    double x;
    int precision;
    const char *text;
  } cases[] = {
      {300, 0, "300"}, {1.5, 2, "1.50"}, {2.5, 0, "3"}, {-2.5, 0, "-3"}, {0.125, 2, "0.13"},
      {-0.001, 2, "0.00"}, {42, 3, "42.000"},
  };
  for (const Case &c : cases) EXPECT_EQ(TSpinModel::FormatFixed(c.x, c.precision), c.text) << c.x;
  TSpinModel m = Range(0, 10, 2);
  m.SetValue(1.234);
  EXPECT_EQ(m.Text(), "1.23");
}

// Backspace (\x08) has to pass, while "e" is refused, so no exponent can be typed.
TEST(SpinModel, KeyFilter) {
  for (char c : std::string("0123456789+-.\x08")) EXPECT_TRUE(TSpinModel::KeyAllowed(c)) << int(c);
  for (char c : std::string("e, aE\t")) EXPECT_FALSE(TSpinModel::KeyAllowed(c)) << int(c);
}
