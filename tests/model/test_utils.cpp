/*
 * Pins down the exact results of the base helpers: number and text conversion, a Delphi-style
 * formatter, real and integer geometry, Java string literals, lists, durations and text files.
 * Many tests walk a table of inputs and expected results and print the failing input. Expected
 * texts are compared to the last character, so a change in rounding, padding or line ends shows up
 * here. The tests are independent of each other, but one switches the locale of the whole process
 * and has to put it back before it ends.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <unistd.h>

#include "locale_support.h"
#include "model/base/javaliteral.h"
#include "model/base/utils.h"
#include "model/doc/datamodel.h"

namespace {

// Reads in binary mode so that CR LF arrives exactly as it was written. A file that cannot be
// opened gives an empty string, the same as an empty file.
std::string ReadSavedBytes(const std::filesystem::path &p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// A fresh folder below the system temp folder, removed afterwards.
class ScratchDir {
public:
  ScratchDir() {
    auto base = std::filesystem::temp_directory_path();
    for (int i = 0;; ++i) {
      FPath = base / ("vdr_utils_" + std::to_string(::getpid()) + "_" + std::to_string(i));
      // create_directory returns false when the folder already exists, and the loop then tries the
      // next number. Other failures throw, so the loop does not spin on them. The process id keeps
      // test runs going on at the same time apart.
      if (std::filesystem::create_directory(FPath)) break;
    }
  }
  ~ScratchDir() {
    // The overload with an error code does not report a failed removal by throwing, which inside a
    // destructor would end the program.
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  const std::filesystem::path &Path() const { return FPath; }

private:
  std::filesystem::path FPath;
};

}  // namespace

// ---------------------------------------------------------------- numbers

TEST(FloatToStr, GeneralForm) {
  // Plain notation holds from 0.0001 up to 15 digits before the point. 1e15 and 0.00001 switch to
  // an exponent, written without a plus sign or leading zeros. Minus zero loses its sign.
  struct Case {
    double x;
    const char *text;
  } cases[] = {
      {1, "1"},
      {0.1, "0.1"},
      {2.5, "2.5"},
      {-1.5, "-1.5"},
      {0, "0"},
      {-0.0, "0"},
      {100, "100"},
      {1234.5678, "1234.5678"},
      {0.1 + 0.2, "0.3"},  // 15 significant digits, as the attribute encoding writes
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {1e14, "100000000000000"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {1e20, "1E20"},
      {-1e20, "-1E20"},
      {123456789012345678.0, "1.23456789012346E17"},
      {1234567890123445.0, "1.23456789012345E15"},  // exact tie rounds away from zero
      {0.0001, "0.0001"},
      {0.00012, "0.00012"},
      {0.00001, "1E-5"},
      {1.5e-7, "1.5E-7"},
      {1e300, "1E300"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (const auto &c : cases) EXPECT_EQ(FloatToStr(c.x), c.text) << c.x;
}

TEST(FloatToStr, RoundTripsThroughStrToFloat) {
  // These values need no more than 15 significant digits, so the text leads back to the number.
  // One third would not: its text 0.333333333333333 is a different double. The default -999 would
  // reveal a text that failed to parse.
  for (double x : {0.5, -2.25, 1e-10, 3.14159, 1e20, 12345.678, 99.0, -0.001})
    EXPECT_DOUBLE_EQ(StrToFloatDef(FloatToStr(x), -999), x) << x;
}

TEST(Numbers, IgnoreTheLocale) {
  const char *old = std::setlocale(LC_ALL, nullptr);
  // The pointer from setlocale may be invalid after the next call that changes the locale, so the
  // name is copied first.
  std::string saved = old ? old : "C";
  bool german = SetCommaLocale();
  char c[16];
  std::snprintf(c, sizeof c, "%.1f", 2.5);
  std::string cLibrary = c;  // what the C library writes under this locale
  EXPECT_EQ(FloatToStr(2.5), "2.5");
  EXPECT_EQ(StrToFloatDef("2.5", 0), 2.5);
  EXPECT_EQ(StrToFloatDef("2,5", -1), -1);
  // Point and thousands comma stay fixed whatever the locale. 0.125 is stored exactly, so it is a
  // true tie and rounds up to 0.13.
  EXPECT_EQ(Fmt("%.2f %n %2f", 2.5, 1234.5, 0.125), "2.50 1,234.50 0.13");
  pugi::xml_document doc;
  pugi::xml_node n = doc.append_child("X");
  SetFloatAttr(n, "F", 1.75);
  EXPECT_STREQ(n.attribute("F").value(), "1.75");
  EXPECT_EQ(GetFloatAttr(n, "F", 0), 1.75);
  // Restored before the skip below, because GTEST_SKIP leaves the function and later tests would
  // otherwise run under the changed locale. The checks above do not return on failure, so this
  // line is reached even then.
  std::setlocale(LC_ALL, saved.c_str());
  if (!german) GTEST_SKIP() << "no German locale available; checked in the C locale only";
  EXPECT_EQ(cLibrary, "2,5") << "the locale under test does not use a decimal comma";
}

TEST(StrToFloatDef, AcceptsOnlyWholeNumbers) {
  struct Case {
    const char *text;
    double value;
  } cases[] = {
      {"1.5", 1.5},    {" 2.5 ", 2.5},   {"+3", 3},       {"-0.5", -0.5},    {"1e3", 1000},
      {"1E-2", 0.01},  {".5", 0.5},      {"7.", 7},       {"1,5", -99},      {"12abc", -99},
      {"", -99},       {"   ", -99},     {"abc", -99},    {"nan", -99},      {"inf", -99},
      {"1e999", -99},  {"+-1", -99},     {"--1", -99},    {"1e", -99},       {"0x10", -99},
  };
  // -99 marks a refused text; no accepted case has that value. Blanks around the number are
  // allowed, but trailing letters, a decimal comma, hex and the words nan and inf are not. "1e999"
  // overflows and gives the default instead of infinity.
  for (const auto &c : cases) EXPECT_EQ(StrToFloatDef(c.text, -99), c.value) << c.text;
}

TEST(StrToIntDef, DecimalAndHex) {
  struct Case {
    const char *text;
    int value;
  } cases[] = {
      {"42", 42},           {" -7 ", -7},        {"+5", 5},           {"$FF", 255},
      {"0x10", 16},         {"-$10", -16},       {"$FFFFFFFF", -1},   {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN}, {"2147483648", -99}, {"99999999999999999999", -99}, {"1.0", -99},
      {"", -99},            {"-", -99},          {"12abc", -99},      {"$", -99},
  };
  // Hex is read as a 32-bit pattern, so $FFFFFFFF becomes -1, while the decimal 2147483648, one
  // above INT_MAX, is refused. A sign may stand before the hex prefix: "-$10" is -16.
  for (const auto &c : cases) EXPECT_EQ(StrToIntDef(c.text, -99), c.value) << c.text;
  EXPECT_EQ(StrToInt64Def("9223372036854775807", 0), LLONG_MAX);
  EXPECT_EQ(StrToInt64Def("-9223372036854775808", 0), LLONG_MIN);
  EXPECT_EQ(StrToInt64Def("9223372036854775808", 5), 5);
}

// ---------------------------------------------------------------- formatter

TEST(Fmt, DelphiSpecifiers) {
  EXPECT_EQ(Fmt("%s", "abc"), "abc");
  EXPECT_EQ(Fmt("%s|%s", std::string("x"), std::string_view("y")), "x|y");
  EXPECT_EQ(Fmt("%s", 'c'), "c");
  EXPECT_EQ(Fmt("%d %d", 42, -42), "42 -42");
  EXPECT_EQ(Fmt("%d", static_cast<size_t>(7)), "7");
  EXPECT_EQ(Fmt("%d", LLONG_MIN), "-9223372036854775808");
  // For integers the precision is a minimum number of digits: 5 is padded to 05, 123 is not cut.
  // The sign is not counted, so -5 with three digits gives -005.
  EXPECT_EQ(Fmt("%.2d:%.2d", 5, 123), "05:123");
  EXPECT_EQ(Fmt("%.3d", -5), "-005");
  EXPECT_EQ(Fmt("%5d|%-5d|", 42, 42), "   42|42   |");
  EXPECT_EQ(Fmt("%5.3d", 7), "  007");
  EXPECT_EQ(Fmt("%x %.4x", 255, 255), "FF 00FF");
  // The number of hex digits of a negative value follows the argument's type: eight for an int,
  // sixteen for a long long.
  EXPECT_EQ(Fmt("%x", -1), "FFFFFFFF");
  EXPECT_EQ(Fmt("%x", -1LL), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(Fmt("%u %u", -1, 7u), "4294967295 7");
  // For strings the precision is a maximum and cuts the text, unlike for integers.
  EXPECT_EQ(Fmt("%.3s|%5s|%-5s|", "abcdef", "ab", "ab"), "abc|   ab|ab   |");
  // Each star takes its width from the argument list just before the value: 5 for 42, then 4 for
  // 1.
  EXPECT_EQ(Fmt("%*d|%-*d|", 5, 42, 4, 1), "   42|1   |");
  EXPECT_EQ(Fmt("%S %D", "up", 3), "up 3");
  EXPECT_EQ(Fmt("100%%"), "100%");
  EXPECT_EQ(Fmt("no args"), "no args");
}

TEST(Fmt, FloatSpecifiers) {
  EXPECT_EQ(Fmt("%f", 1.0), "1.00");  // two decimals by default
  EXPECT_EQ(Fmt("%2f", 3.14159), "3.14");  // width 2, default precision
  EXPECT_EQ(Fmt("%.2f", 2.5), "2.50");
  EXPECT_EQ(Fmt("%.3f", 3723.5), "3723.500");
  EXPECT_EQ(Fmt("%.0f", 2.5), "3");  // ties away from zero
  EXPECT_EQ(Fmt("%.1f", 0.25), "0.3");
  EXPECT_EQ(Fmt("%.1f", -0.25), "-0.3");
  EXPECT_EQ(Fmt("%.3f", 2.0625), "2.063");
  EXPECT_EQ(Fmt("%.2f", 1.005), "1.00");  // 1.005 is stored just below the tie
  // A negative value that rounds to zero is written without its minus sign.
  EXPECT_EQ(Fmt("%.2f", -0.001), "0.00");
  EXPECT_EQ(Fmt("%8.2f|", -3.14159), "   -3.14|");
  EXPECT_EQ(Fmt("%-8.1f|", 2.0), "2.0     |");
  EXPECT_EQ(Fmt("%.2f", 1e20), "100000000000000000000.00");
  EXPECT_EQ(Fmt("%f", 2), "2.00");  // an integer argument is taken as a real
  EXPECT_EQ(Fmt("%.*f", 1, 2.25), "2.3");
  EXPECT_EQ(Fmt("%n", 1234567.891), "1,234,567.89");
  EXPECT_EQ(Fmt("%.0n|%n", 1000.0, -1234.5), "1,000|-1,234.50");
  EXPECT_EQ(Fmt("%e", 1234.0), "1.23400000000000E+003");
  // With %e the precision counts all significant digits, not decimals: three digits give 1.23. The
  // exponent has at least three digits.
  EXPECT_EQ(Fmt("%.3e", 0.000123456), "1.23E-004");
  EXPECT_EQ(Fmt("%.3e", -0.0), "0.00E+000");
  // %g pads the exponent to three digits as well, so 1e20 is 1E020 here but 1E20 from FloatToStr.
  EXPECT_EQ(Fmt("%g|%g|%g", 1.5, 1e20, 0.00001), "1.5|1E020|1E-005");
  EXPECT_EQ(Fmt("%f", std::numeric_limits<double>::quiet_NaN()), "NAN");
  EXPECT_EQ(Fmt("\tPERF %2f%s", 1.5, ""), "\tPERF 1.50");
}

TEST(Fmt, IndexSpecifiers) {
  EXPECT_EQ(Fmt("%0:s-%0:s", "a"), "a-a");
  EXPECT_EQ(Fmt("%1:s %0:s", "a", "b"), "b a");
  EXPECT_EQ(Fmt("%1:s %s", "a", "b", "c"), "b c");  // continues after the indexed one
  EXPECT_EQ(Fmt("%0:-3s|%0:3s", "x"), "x  |  x");
  // %s takes argument 0 and %0:s takes it again, so one name fills both places.
  EXPECT_EQ(Fmt("class %s extends %0:sBase", "Foo"), "class Foo extends FooBase");
}

TEST(Fmt, UserTextIsNeverAFormat) {
  // Inserted text is not scanned for specifiers, so percent signs in a user's text come out
  // unchanged.
  EXPECT_EQ(Fmt("%s", "50%d %s %n"), "50%d %s %n");
  EXPECT_EQ(Fmt("[%s]", ""), "[]");
  EXPECT_EQ(Fmt("%s", static_cast<const char *>(nullptr)), "");
}

TEST(Fmt, CountsCharactersNotBytes) {
  // The two bytes are one character, so a width of 3 adds two blanks; counting bytes would add
  // only one.
  EXPECT_EQ(Fmt("%3s|", "\xC3\xA9"), "  \xC3\xA9|");
  // A cut after one byte would leave half a character. The literal is split because the "a" would
  // otherwise be read as a further hex digit of the escape.
  EXPECT_EQ(Fmt("%.1s", "\xC3\xA9" "a"), "\xC3\xA9");
}

TEST(Fmt, MalformedOrIncompatibleRaises) {
  // Argument types must fit the specifier: text for %d, an integer for %s and a real for %d are
  // all refused. The one widening seen in these tests is an integer given to %f.
  EXPECT_THROW(Fmt("%d", "x"), EFormatError);
  EXPECT_THROW(Fmt("%s", 1), EFormatError);
  EXPECT_THROW(Fmt("%d", 1.5), EFormatError);
  EXPECT_THROW(Fmt("%d"), EFormatError);
  EXPECT_THROW(Fmt("%s %s", "one"), EFormatError);
  EXPECT_THROW(Fmt("abc%", 1), EFormatError);
  EXPECT_THROW(Fmt("%q", 1), EFormatError);
  EXPECT_THROW(Fmt("%5", 1), EFormatError);
  EXPECT_THROW(Fmt("%3:s", "a"), EFormatError);
  // The first check above already covers that this call throws; here only the message matters,
  // which quotes the format text.
  try {
    Fmt("%d", "x");
  } catch (const EFormatError &e) {
    EXPECT_STREQ(e.what(), "Format '%d' invalid or incompatible with argument");
  }
}

TEST(Fmt, ArgumentsCopyCleanly) {
  TFmtArg a('z');
  TFmtArg b = a;  // the character lives inside the argument
  TFmtArg list[] = {b};
  EXPECT_EQ(FormatArgs("%s", list), "z");
}

// ---------------------------------------------------------------- real geometry

TEST(RealGeometry, BasicsAndUnion) {
  EXPECT_EQ(MinFloat(1.5, -2), -2);
  EXPECT_EQ(MaxInt(3, 7), 7);
  EXPECT_DOUBLE_EQ(RDistance({0, 0}, {3, 4}), 5);
  TRRect r{0, 10, 10, 0};
  OffsetRRect(r, 1, -1);
  EXPECT_EQ(r, (TRRect{1, 9, 11, -1}));
  // From {1, 9, 11, -1}: x1 and y1 go down by 1 and 2, x2 and y2 go up by the same. With the top
  // in y1 the height therefore shrinks from 10 to 6.
  InflateRRect(r, 1, 2);
  EXPECT_EQ(r, (TRRect{0, 7, 12, 1}));  // y1 -= dy even where y1 is the top
  TRRect u;
  // The result has the smaller coordinates first, even though the first box keeps its top in y1.
  UnionRRect(TRRect{0, 10, 10, 0}, TRRect{5, -5, 20, 2}, u);
  EXPECT_EQ(u, (TRRect{0, -5, 20, 10}));
  auto rec = NewRPointRec(2.5, 3, 4);
  EXPECT_EQ(rec->Value, 2.5);
  EXPECT_EQ(rec->A, 3);
  EXPECT_EQ(rec->B, 4);
}

TEST(RealGeometry, IntersectsIsOneSided) {
  TRRect a{0, 0, 10, 10};
  struct Case {
    TRRect b;
    bool expected;
  } cases[] = {
      {{2, 2, 5, 5}, true},
      {{5, 5, 15, 15}, true},
      {{10, 10, 20, 20}, true},     // touching corner
      {{11, 0, 20, 10}, false},
      {{-5, 2, 15, 5}, false},      // wider than a, overlapping only in its middle
      {{-5, -5, 15, 15}, false},    // b encloses a
      {{15, 15, 5, 5}, true},       // either orientation
  };
  // All cases agree with asking whether a corner of b lies in a, borders included. Argument order
  // matters: a box enclosing a gives false as b, but true as the first argument, as checked below.
  for (const auto &c : cases) EXPECT_EQ(IntersectsRRect(a, c.b), c.expected) << c.b.x1 << "," << c.b.y1;
  EXPECT_TRUE(IntersectsRRect({-5, -5, 15, 15}, a));
  EXPECT_TRUE(IntersectsRRect({0, 10, 10, 0}, {2, 2, 5, 5}));  // design orientation
}

TEST(RealGeometry, PointInRectEitherOrientation) {
  EXPECT_TRUE(RPointInRRect({0, 10}, {0, 10, 10, 0}));
  EXPECT_TRUE(RPointInRRect({5, 5}, {10, 0, 0, 10}));
  EXPECT_FALSE(RPointInRRect({5, 10.5}, {0, 10, 10, 0}));
}

TEST(RealGeometry, BorderPointTowardTakesTheNearSide) {
  TRRect design{0, 10, 10, 0};  // top in y1, as the design boxes store it
  TRRect screen{0, 0, 10, 10};  // top in y1, y down
  // The point lies on the line from the centre, here (5, 5), to p. For p = (15, 10) the line rises
  // 5 over 10, so at x2 = 10 it has risen 2.5, giving (10, 7.5). For the inside point (6, 6) the
  // line is followed back to y = 0, which gives (0, 0).
  struct Case {
    TRRect r;
    TRPoint p;
    TRPoint expected;
  } cases[] = {
      {design, {5, -3}, {5, 0}},   // straight below: the bottom edge, not the far top
      {design, {5, 20}, {5, 10}},
      {screen, {5, -3}, {5, 0}},
      {screen, {5, 20}, {5, 10}},
      {design, {-4, 5}, {0, 5}},
      {design, {20, 5}, {10, 5}},
      {design, {15, 10}, {10, 7.5}},          // crosses x2
      {design, {6, 20}, {5 + 1.0 / 3, 10}},   // crosses y1
      {design, {-15, -5}, {0, 2.5}},          // crosses x1
      {design, {6, 6}, {0, 0}},               // inside: the last candidate, on y2
  };
  for (const auto &c : cases) {
    TRPoint q = RRectBorderPointToward(c.r, c.p);
    EXPECT_NEAR(q.x, c.expected.x, 1e-12) << c.p.x << "," << c.p.y;
    EXPECT_NEAR(q.y, c.expected.y, 1e-12) << c.p.x << "," << c.p.y;
  }
}

TEST(RealGeometry, BorderPointsOfTwoRects) {
  TRRect a{0, 10, 10, 0};
  TRPoint pa, pb;
  // The centres are (5, 5) and (5, -15), so the line between them runs straight down, leaves a at
  // y = 0 and meets b at y = -10. The first output belongs to the first rectangle, so swapping the
  // arguments swaps the points.
  RRectsBorderPoints(a, {0, -10, 10, -20}, pa, pb);  // b below a
  EXPECT_EQ(pa, (TRPoint{5, 0}));
  EXPECT_EQ(pb, (TRPoint{5, -10}));
  RRectsBorderPoints({0, -10, 10, -20}, a, pa, pb);  // a below b
  EXPECT_EQ(pa, (TRPoint{5, -10}));
  EXPECT_EQ(pb, (TRPoint{5, 0}));
  RRectsBorderPoints(a, {20, 10, 30, 0}, pa, pb);  // side by side
  EXPECT_EQ(pa, (TRPoint{10, 5}));
  EXPECT_EQ(pb, (TRPoint{20, 5}));
  RRectsBorderPoints({20, 10, 30, 0}, a, pa, pb);
  EXPECT_EQ(pa, (TRPoint{20, 5}));
  EXPECT_EQ(pb, (TRPoint{10, 5}));
  // The centres (5, 5) and (25, 25) lie on a diagonal that passes exactly through the facing
  // corners.
  RRectsBorderPoints(a, {20, 30, 30, 20}, pa, pb);  // diagonal
  EXPECT_EQ(pa, (TRPoint{10, 10}));
  EXPECT_EQ(pb, (TRPoint{20, 20}));
}

TEST(RealGeometry, ArrowHead) {
  TRPoint first, second;
  // The tip is (10, 0) and the base point lies 2 back towards (0, 0). The two results are on
  // opposite sides of the line.
  ArrowHeadPoints({0, 0}, {10, 0}, first, second, 2);
  EXPECT_EQ(first, (TRPoint{8, -4}));  // s squared off the base point (8, 0)
  EXPECT_EQ(second, (TRPoint{8, 4}));
  ArrowHeadPoints({3, 3}, {3, 3}, first, second, 2);  // zero length: no division
  EXPECT_EQ(first, (TRPoint{3, 3}));
  EXPECT_EQ(second, (TRPoint{3, 3}));
}

// ---------------------------------------------------------------- integer geometry

TEST(IntGeometry, InclusiveTests) {
  TRect reversed{10, 10, 0, 0};
  EXPECT_TRUE(PointInRect({10, 0}, reversed));
  // The ordered test expects the smaller corner first. With reversed corners even the middle point
  // is outside, so such a rectangle has to go through NormalizeRect first.
  EXPECT_FALSE(PointInOrderedRect({5, 5}, reversed));
  EXPECT_TRUE(PointInOrderedRect({10, 10}, {0, 0, 10, 10}));
  EXPECT_FALSE(PointInOrderedRect({11, 10}, {0, 0, 10, 10}));
  EXPECT_TRUE(RectsOverlap({0, 0, 10, 10}, {10, 10, 20, 20}));  // touching counts
  EXPECT_FALSE(RectsOverlap({0, 0, 10, 10}, {11, 0, 20, 10}));
  TRect n;
  NormalizeRect(reversed, n);
  EXPECT_EQ(n, (TRect{0, 0, 10, 10}));
  int a = 1, b = 2;
  SwapInts(a, b);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(MakePoint(3, 4), (TPoint{3, 4}));
}

// ---------------------------------------------------------------- strings

TEST(JavaEscape, EscapesInPlace) {
  // CR LF becomes one \n escape, and the tab passes through unescaped.
  EXPECT_EQ(JavaEscape("a\\b\"c\r\nd\ne\tf"), "a\\\\b\\\"c\\nd\\ne\tf");
  EXPECT_EQ(JavaEscape("x\ry"), "x\\ry");  // a raw CR would not compile
  // The first CR stands alone and becomes \r; only the second pairs with the LF.
  EXPECT_EQ(JavaEscape("\r\r\n"), "\\r\\n");
  EXPECT_EQ(JavaEscape(""), "");
  EXPECT_EQ(JavaEscape("plain\\"), "plain\\\\");
  std::string out = "kept ";
  AppendJavaEscape(out, "\"x\r");
  EXPECT_EQ(out, "kept \\\"x\\r");
}

TEST(JavaReturnLiteral, PiecesOf8192Characters) {
  EXPECT_EQ(JavaReturnLiteral("a\"b"), "return \"a\\\"b\";");

  std::string s8191(8191, 'a');
  EXPECT_EQ(JavaReturnLiteral(s8191), "return \"" + s8191 + "\";");

  // 8191 characters still fit the single return, 8192 switch to the StringBuffer form. Exactly
  // 8192 fill one append, with no empty piece after it.
  std::string s8192(8192, 'a');
  EXPECT_EQ(JavaReturnLiteral(s8192),
            " StringBuffer b = new StringBuffer();\n b.append(\"" + s8192 + "\");\n\n return b.toString();\n");

  // 16385 is 2 * 8192 + 1: two full pieces and a third holding a single "a".
  std::string s16385(16385, 'a');
  std::string out = JavaReturnLiteral(s16385);
  size_t appends = 0;
  for (size_t p = out.find("b.append("); p != std::string::npos; p = out.find("b.append(", p + 1)) ++appends;
  EXPECT_EQ(appends, 3u);
  EXPECT_NE(out.find(" b.append(\"a\");\n\n return b.toString();\n"), std::string::npos);
}

TEST(JavaReturnLiteral, CountsCharactersAndSplitsCleanly) {
  std::string e = "\xC3\xA9";  // two bytes, one character
  std::string s;
  // 16382 bytes but only 8191 characters, so the short form must still be used.
  for (int i = 0; i < 8191; ++i) s += e;
  EXPECT_EQ(JavaReturnLiteral(s).rfind("return \"", 0), 0u);

  // A CR LF cut between two pieces becomes \r + \n, still the same text in Java.
  std::string t = std::string(8191, 'a') + "\r\nz";
  std::string out = JavaReturnLiteral(t);
  EXPECT_NE(out.find("a\\r\");\n b.append(\"\\nz\");"), std::string::npos) << out.substr(out.size() - 80);
  EXPECT_EQ(out.find('\r'), std::string::npos);
}

TEST(JavaReturnLiteral, GivenInPartsCutWhereTheWholeTextIsCut) {
  // Texts around the piece size with two- and four-byte characters, CR LF and
  // a lone lead byte near the cuts, given in parts of several sizes: every
  // part boundary falls inside a character somewhere.
  const std::string e = "\xC3\xA9", g = "\xF0\x9F\x98\x80";
  std::vector<std::string> texts = {"", "a\"b", std::string(8191, 'a'), std::string(8192, 'a'),
                                    std::string(8191, 'a') + "\r\nz", std::string(8190, 'a') + g + g};
  std::string mixed;
  // 6000 characters take 14000 bytes, so counting bytes would wrongly split this text.
  for (int i = 0; i < 6000; ++i) mixed += i % 3 == 0 ? g : i % 3 == 1 ? e : "\"";
  texts.push_back(mixed);
  // The character dropped from the end is a one-byte quote, so the lone lead byte that follows is
  // the only broken sequence.
  texts.push_back(mixed.substr(0, mixed.size() - 1) + "\xF0" + std::string(20000, 'x'));
  for (const std::string &text : texts)
    for (size_t part : {1u, 3u, 4097u, 65536u}) {
      std::string out = "head ";
      TJavaReturnLiteralWriter writer(out);
      // An empty text makes no Append call at all, so Finish alone has to produce the whole
      // literal.
      for (size_t at = 0; at < text.size(); at += part) writer.Append(std::string_view(text).substr(at, part));
      writer.Finish();
      // Compared as a condition, so that a failure prints the sizes and not two texts of many
      // thousand characters.
      EXPECT_TRUE(out == "head " + JavaReturnLiteral(text)) << text.size() << " bytes in parts of " << part;
    }
}

TEST(Strings, BeforeAndAfterChar) {
  EXPECT_EQ(TextBeforeChar("key=value=x", '='), "key");
  EXPECT_EQ(TextAfterChar("key=value=x", '='), "value=x");
  EXPECT_EQ(TextBeforeChar("plain", '='), "plain");
  EXPECT_EQ(TextAfterChar("plain", '='), "plain");  // whole text, not empty
  EXPECT_EQ(TextAfterChar("end=", '='), "");
}

TEST(Strings, SplitAndJoin) {
  std::vector<std::string> list{"old"};
  // The old content is replaced, and a trailing separator yields a last empty entry.
  SplitToList("a,b,", ',', list);
  EXPECT_EQ(list, (std::vector<std::string>{"a", "b", ""}));
  // Empty text gives an empty list, not a list with one empty entry.
  SplitToList("", ',', list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(SplitToList(",", ','), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(SplitToList("abc", ','), (std::vector<std::string>{"abc"}));
  SplitToList("a::b", "::", list);
  EXPECT_EQ(list, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(JoinList({"a", "b", ""}, ","), "a,b,");
  EXPECT_EQ(JoinList({"only"}, ", "), "only");
  EXPECT_EQ(JoinList({}, ","), "");
}

TEST(Strings, StringArrays) {
  std::vector<std::string> dest(5, "-");
  // The last argument is the highest index to copy, not a count: 1 copies two entries and leaves
  // the rest of dest alone.
  CopyStringArray(dest, {"a", "b", "c"}, 1);
  EXPECT_EQ(dest, (std::vector<std::string>{"a", "b", "-", "-", "-"}));
  CopyStringArray(dest, {"x"}, 3);  // only what the source has
  EXPECT_EQ(dest[0], "x");
  EXPECT_EQ(dest[1], "b");

  std::vector<std::string> d2;
  // Highest index 3 makes four entries: the first list up to its index 1, then the second list
  // from its start until the space is used up, so "l2" is left out.
  FillStringArray(d2, 3, {"s0", "s1"}, 1, {"l0", "l1", "l2"});
  EXPECT_EQ(d2, (std::vector<std::string>{"s0", "s1", "l0", "l1"}));
  std::vector<std::string> d3;
  // An index of -1 takes nothing from the first list. The places the second list cannot fill
  // become empty strings.
  FillStringArray(d3, 2, {}, -1, {"l0"});
  EXPECT_EQ(d3, (std::vector<std::string>{"l0", "", ""}));
}

TEST(Strings, Formats) {
  std::tm tm{};
  // tm_year counts from 1900 and tm_mon from 0, so 105 and 0 mean January 2005.
  tm.tm_year = 105;
  tm.tm_mon = 0;
  tm.tm_mday = 6;
  tm.tm_hour = 9;
  tm.tm_min = 5;
  tm.tm_sec = 3;
  EXPECT_EQ(FormatTimestamp(tm, 7), "2005-01-06 09:05:03.007");

  auto now = std::chrono::system_clock::now();
  // The current time cannot be predicted, so only the length and the position of the separators
  // are checked.
  std::string stamp = FormatTimestamp(now);
  ASSERT_EQ(stamp.size(), 23u);
  EXPECT_EQ(stamp[4], '-');
  EXPECT_EQ(stamp[10], ' ');
  EXPECT_EQ(stamp[19], '.');

  EXPECT_EQ(FormatCount("error", 1), "1 error.");
  EXPECT_EQ(FormatCount("error", 3), "3 errors.");
  EXPECT_EQ(FormatCount("error", 0), "0 errors.");
}

TEST(FormatDuration, Table) {
  struct Case {
    double s;
    const char *text;
  } cases[] = {
      {3723.5, "0 01:02:03.500 (3723.500)"},
      {0, "0 00:00:00.000 (0.000)"},
      {90061.001, "1 01:01:01.001 (90061.001)"},
      {59.9996, "0 00:01:00.000 (60.000)"},  // carries, never "59.1000"
      {3599.9999, "0 01:00:00.000 (3600.000)"},
      {86399.9996, "1 00:00:00.000 (86400.000)"},
      {0.0125, "0 00:00:00.012 (0.013)"},   // halves to even on the milliseconds
      {-1.5, "-0 00:00:01.500 (-1.500)"},
  };
  // The layout is days, clock time and, in brackets, total seconds. 90061.001 is 86400 + 3600 + 60
  // + 1.001, hence "1 01:01:01.001". Rounding to milliseconds comes before the split, so 59.9996
  // carries into the minute.
  for (const auto &c : cases) EXPECT_EQ(FormatDuration(c.s), c.text) << c.s;
  // The clock part falls back to zero; only the brackets show that the value was no number.
  EXPECT_EQ(FormatDuration(std::numeric_limits<double>::quiet_NaN()), "0 00:00:00.000 (NAN)");
}

TEST(Strings, SaveTextToFile) {
  ScratchDir dir;
  auto path = dir.Path() / "out.txt";
  struct Case {
    const char *text;
    const char *bytes;
  } cases[] = {
      {"a\nb", "a\r\nb\r\n"},
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"a\rb\n\n", "a\r\nb\r\n\r\n"},
      {"", ""},
  };
  // LF, CR and CR LF all become CR LF, and a last line without an end gets one, while empty text
  // writes no bytes. Each case writes to the same path, so leftovers from a longer earlier text
  // would show.
  for (const auto &c : cases) {
    SaveTextToFile(path.string(), c.text);
    EXPECT_EQ(ReadSavedBytes(path), c.bytes);
  }
  // A missing folder is not created; the save raises an error.
  EXPECT_THROW(SaveTextToFile((dir.Path() / "missing" / "x.txt").string(), "x"), std::runtime_error);
}

TEST(Strings, PasswordReversal) {
  EXPECT_EQ(StorePasswordText("abc"), "cba");
  EXPECT_EQ(StorePasswordText(""), "");
  std::string pw = "p\xC3\xA4ss\xE2\x82\xAC";  // "päss€"
  std::string stored = StorePasswordText(pw);
  // Reversing bytes would turn C3 A4 into A4 C3, which is no character.
  EXPECT_EQ(stored, "\xE2\x82\xAC" "ss\xC3\xA4p");  // reversed by character, still valid UTF-8
  EXPECT_EQ(LoadPasswordText(stored), pw);
}

TEST(Strings, CaseAndLines) {
  EXPECT_TRUE(SameText("C:/Docs/A.qvl", "c:/docs/a.QVL"));
  // Case is ignored beyond ASCII too: C3 84 and C3 A4 are the two cases of one letter.
  EXPECT_TRUE(SameText("\xC3\x84rger", "\xC3\xA4RGER"));  // "Ärger"
  EXPECT_FALSE(SameText("abc", "abcd"));
  // A line end after the last line adds no empty entry, unlike a trailing separator in
  // SplitToList.
  EXPECT_EQ(TextToLines("a\r\nb\rc\n"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(Trim("  x y \t"), "x y");
}

TEST(NVProperties, SkipsEmptyValues) {
  TNVProperties p;
  p.Add("Status", "running");
  p.Add("Version", "");
  p.Add("Empty value name", "");
  p.Add("User", "kv");
  // A pair with an empty value is dropped whole, name included, so names and values keep matching
  // by index.
  ASSERT_EQ(p.Count(), 2u);
  EXPECT_EQ(p.Names(), (std::vector<std::string>{"Status", "User"}));
  EXPECT_EQ(p.Values(), (std::vector<std::string>{"running", "kv"}));
  p.Clear();
  EXPECT_EQ(p.Count(), 0u);
  EXPECT_TRUE(p.Values().empty());
}
