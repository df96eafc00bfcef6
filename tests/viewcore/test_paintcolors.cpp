// Colour tables and the load heat ramp.
#include <gtest/gtest.h>

#include "qt/base/paintcolors.h"

namespace {
::testing::AssertionResult SameColor(const TRGB &got, const TRGB &want) {
  if (got == want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << int(got.r) << "," << int(got.g) << "," << int(got.b) << ") != ("
                                       << int(want.r) << "," << int(want.g) << "," << int(want.b) << ")";
}
} // namespace

TEST(PaintColorsTest, LoadRampPassesItsAnchors) {
  // Values outside 0 to 1 take the colour of the nearer end. 0.075 lies halfway between white at 0
  // and green at 0.15, so red and blue are 127.5 and round up to 128.
  struct Case { double x; TRGB want; } cases[] = {
      {-1, MakeRGB(255, 255, 255)}, {0, MakeRGB(255, 255, 255)}, {0.15, MakeRGB(0, 255, 0)},
      {0.4, MakeRGB(255, 255, 0)},  {0.75, MakeRGB(255, 130, 30)}, {1.0, MakeRGB(255, 0, 0)},
      {1.5, MakeRGB(255, 0, 0)},    {0.075, MakeRGB(128, 255, 128)}};
  for (const Case &c : cases) EXPECT_TRUE(SameColor(LoadToColor(c.x), c.want)) << c.x;
  EXPECT_TRUE(SameColor(FreeMemToColor(1.0), MakeRGB(255, 255, 255)));
  // No free memory and no free swap differ by 8 in one channel, blue for memory and green for
  // swap, so the two colours must not be merged into one.
  EXPECT_TRUE(SameColor(FreeMemToColor(0.0), MakeRGB(255, 0, 8)));
  EXPECT_TRUE(SameColor(FreeSwapToColor(0.0), MakeRGB(255, 8, 0)));
  EXPECT_TRUE(SameColor(BlendColor(MakeRGB(0, 0, 0), MakeRGB(255, 100, 10), 0.5), MakeRGB(128, 50, 5)));
}

TEST(PaintColorsTest, LiveStatesOutsideTheTableGetTheNotFoundColours) {
  TLiveBoxColors finished = LiveStateColors(true, 4);
  EXPECT_TRUE(SameColor(finished.Brush, MakeRGB(0, 0, 255)));
  EXPECT_TRUE(SameColor(finished.Pen, MakeRGB(0, 0, 127)));
  EXPECT_TRUE(SameColor(finished.Font, MakeRGB(255, 255, 255)));
  TLiveBoxColors running = LiveStateColors(true, 3);
  EXPECT_TRUE(SameColor(running.Brush, MakeRGB(255, 210, 5)));
  // The pen is the brush with 128 taken off each channel that reaches it: 255 becomes 127, 210
  // becomes 82, and 5 stays.
  EXPECT_TRUE(SameColor(running.Pen, MakeRGB(127, 82, 5)));
  EXPECT_TRUE(SameColor(running.Font, MakeRGB(255, 0, 0)));
  // State 4 is valid, but the flag false overrides it. 20 is the last state with an entry of its
  // own, so -1, 21 and a very large number have to be caught before the table is indexed.
  for (auto [found, state] : {std::pair{false, 4}, {true, -1}, {true, 21}, {true, 1000000}}) {
    TLiveBoxColors c = LiveStateColors(found, state);
    EXPECT_TRUE(SameColor(c.Brush, MakeRGB(240, 240, 240))) << state;
    EXPECT_TRUE(SameColor(c.Pen, MakeRGB(0, 0, 0))) << state;
    EXPECT_TRUE(SameColor(c.Font, MakeRGB(0, 0, 0))) << state;
  }
  EXPECT_TRUE(SameColor(StateBackColors[20], MakeRGB(0, 187, 0)));
  EXPECT_TRUE(SameColor(StateFontColors[17], MakeRGB(128, 128, 128)));
}

TEST(PaintColorsTest, MarkersExistOnlyForConditionKinds) {
  TSystemColors sys;
  // An unusual value, so that the row for kind 4 can match only if the colour is really taken from
  // the system colours.
  sys.ButtonFace = MakeRGB(1, 2, 3);
  struct Case { int kind; bool has; TRGB want; } cases[] = {
      {0, true, MakeRGB(0, 0, 255)}, {3, true, MakeRGB(255, 0, 0)},   {4, true, MakeRGB(1, 2, 3)},
      {5, true, MakeRGB(128, 0, 0)}, {6, true, MakeRGB(136, 136, 136)}, {7, true, MakeRGB(255, 210, 5)},
      {1, false, {}},                {2, false, {}},                  {8, false, {}},
      {-1, false, {}},               {1 << 30, false, {}}};
  // The kinds are not contiguous: 1 and 2 lie inside the range but have no marker, so a mere range
  // check would not do.
  for (const Case &c : cases) {
    TRGB color = MakeRGB(9, 9, 9);
    EXPECT_EQ(ArrowMarkerColor(c.kind, sys, color), c.has) << c.kind;
    if (c.has) {
      EXPECT_TRUE(SameColor(color, c.want)) << c.kind;
    }
  }
  for (int kind : {0, 1, 2, 3, 4, 7, 10, -5}) EXPECT_TRUE(SameColor(BoxFillColor(kind, sys), sys.Window)) << kind;
  for (int kind : {5, 6, 8, 9}) EXPECT_TRUE(SameColor(BoxFillColor(kind, sys), sys.ButtonFace)) << kind;
}

TEST(PaintColorsTest, SettingsColourIsBlueGreenRed) {
  // Red is in the lowest byte: 0xFFFF has red and green at 255 and gives yellow, while 0xFF0000 is
  // pure blue.
  EXPECT_TRUE(SameColor(ColorFromBGR(0xFFFF), MakeRGB(255, 255, 0)));
  EXPECT_TRUE(SameColor(ColorFromBGR(0xFF0000), MakeRGB(0, 0, 255)));
  EXPECT_EQ(ColorToBGR(MakeRGB(255, 255, 0)), 0xFFFF);
}
