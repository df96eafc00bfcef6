// World-to-pixel mapping of rendered pictures.
#include <gtest/gtest.h>

#include "views/core/worldtransform.h"

// Pins down how world coordinates become pixels and back. Scale and extent are set first; pixels
// then count from the extent's top left corner with y turned downwards. Zoom set per axis is held
// within 5 to 100, while SetScale takes values as given.
TEST(WorldTransformTest, ZoomIsClampedToFiveAndHundred) {
  TWorldTransform t;
  struct Case { double in, out; } cases[] = {{2, 5}, {500, 100}, {30, 30}, {5, 5}, {100, 100}, {-3, 5}};
  for (const Case &c : cases) {
    t.SetScaleX(c.in);
    t.SetScaleY(c.in);
    EXPECT_EQ(t.ScaleX(), c.out) << c.in;
    EXPECT_EQ(t.ScaleY(), c.out) << c.in;
  }
  t.SetScale(TRPoint{1, 200}); // the initial zoom is not clamped
  EXPECT_EQ(t.ScaleX(), 1);
  EXPECT_EQ(t.ScaleY(), 200);
}

TEST(WorldTransformTest, MapsWorldToPixelsWithYDownAndBack) {
  TWorldTransform t;
  t.SetScale(TRPoint{30, 30});
  t.SetExtent(TRPoint{-5, -3}, TRPoint{5, 3});
  EXPECT_EQ(t.WorldToScreen(TRPoint{-5, 3}), (TPoint{0, 0}));
  // (5 + 5) * 30 = 300 across and (3 + 3) * 30 = 180 down.
  EXPECT_EQ(t.WorldToScreen(TRPoint{5, -3}), (TPoint{300, 180}));
  EXPECT_EQ(t.WorldToScreen(TRPoint{0, 0}), (TPoint{150, 90}));
  TRPoint w = t.ScreenToWorld(TPoint{150, 90});
  EXPECT_DOUBLE_EQ(w.x, 0);
  EXPECT_DOUBLE_EQ(w.y, 0);
  // 10 x 6 world units at zoom 30: a picture of 301 x 181 pixels.
  EXPECT_EQ(t.PixelWidth() + 1, 301);
  EXPECT_EQ(t.PixelHeight() + 1, 181);
  EXPECT_EQ(t.FontSize(), 10);
}

TEST(WorldTransformTest, HalvesRoundToEven) {
  TWorldTransform t;
  t.SetScale(TRPoint{1, 1});
  t.SetExtent(TRPoint{0, 0}, TRPoint{0, 0});
  // Here y only changes sign: 2.5 gives 2 and 3.5 gives 4.
  EXPECT_EQ(t.WorldToScreen(TRPoint{2.5, -3.5}), (TPoint{2, 4}));
  EXPECT_EQ(t.WorldToScreen(TRPoint{1.5, -0.5}), (TPoint{2, 0}));
  // Converting NaN to an integer is undefined in C++, so it needs a defined result.
  EXPECT_EQ(RoundPixel(std::numeric_limits<double>::quiet_NaN()), 0);
}
