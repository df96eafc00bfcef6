// Hit areas: which element a pixel or a band finds.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "views/core/spotter.h"

namespace {

// Checks which XML node answers for a pixel or for a band laid over a view. A test adds rectangles
// and polylines to one TSpotter, each tied to a node of a small document, then asks FindAt about a
// point or FindInRect about a band. Polylines answer within five pixels to each side, and
// WidenedPolyline builds an outline of that width. The last tests question that function and two
// spot classes directly, without a spotter.
class SpotterTest : public ::testing::Test {
protected:
  void SetUp() override {
    doc.load_string("<V><RBOX OID='B1'/><RBOX OID='B2'/><ARROW OID='A1'/><ARROW OID='A2'/></V>");
    box1 = doc.child("V").find_child_by_attribute("OID", "B1");
    box2 = doc.child("V").find_child_by_attribute("OID", "B2");
    arrow1 = doc.child("V").find_child_by_attribute("OID", "A1");
    arrow2 = doc.child("V").find_child_by_attribute("OID", "A2");
  }
  pugi::xml_document doc;
  pugi::xml_node box1, box2, arrow1, arrow2;
  TSpotter spotter;
};

TEST_F(SpotterTest, BoxBorderIsInsideAndTheRectangleIsNormalised) {
  spotter.AddRect(TRect{50, 40, 10, 20}, box1); // given right-to-left, bottom-to-top
  // The misses lie one pixel beyond each side of the area 10..50 by 20..40, so an exclusive border
  // or a swapped side would show.
  struct Case { TPoint p; bool hit; } cases[] = {
      {{10, 20}, true}, {{50, 40}, true}, {{10, 40}, true}, {{30, 30}, true},
      {{9, 30}, false}, {{51, 30}, false}, {{30, 19}, false}, {{30, 41}, false}};
  for (const Case &c : cases)
    EXPECT_EQ(spotter.FindAt(c.p) == box1, c.hit) << c.p.X << "," << c.p.Y;
}

TEST_F(SpotterTest, ArrowHitAreaIsFivePixelsWide) {
  spotter.AddPolyline({{100, 100}, {200, 100}}, arrow1);
  for (int dy : {-5, -3, 0, 3, 5}) EXPECT_EQ(spotter.FindAt({150, 100 + dy}), arrow1) << dy;
  for (int dy : {-6, 6, 20}) EXPECT_FALSE(spotter.FindAt({150, 100 + dy})) << dy;
  // Around a bend too.
  spotter.Clear();
  spotter.AddPolyline({{0, 0}, {100, 0}, {100, 100}}, arrow1);
  EXPECT_EQ(spotter.FindAt({100, 50}), arrow1);
  EXPECT_EQ(spotter.FindAt({104, 50}), arrow1);
  EXPECT_FALSE(spotter.FindAt({107, 50}));
  // This point lies in the corner the bend encloses, 50 pixels from either leg: the area follows
  // the path and does not fill the space it turns around.
  EXPECT_FALSE(spotter.FindAt({50, 50}));
}

TEST_F(SpotterTest, LastAddedSpotWinsSoArrowsBeatBoxes) {
  spotter.AddRect(TRect{0, 0, 100, 100}, box1);
  spotter.AddPolyline({{-50, 50}, {150, 50}}, arrow1);
  // Both the box and the arrow's area hold this point; at (50,20), 30 pixels off the arrow, the
  // box answers.
  EXPECT_EQ(spotter.FindAt({50, 50}), arrow1);
  EXPECT_EQ(spotter.FindAt({50, 20}), box1);
  EXPECT_FALSE(spotter.FindAt({200, 200}));
}

TEST_F(SpotterTest, BandFindsTheSameSpotsInEitherOrientation) {
  spotter.AddRect(TRect{0, 0, 10, 10}, box1);
  spotter.AddRect(TRect{100, 100, 110, 110}, box2);
  spotter.AddPolyline({{0, 200}, {50, 250}}, arrow1);
  spotter.AddPolyline({{300, 0}, {300, 50}}, arrow2);
  auto find = [&](const TRect &r) {
    std::vector<pugi::xml_node> found;
    spotter.FindInRect(r, [&](pugi::xml_node n) { found.push_back(n); });
    return found;
  };
  std::vector<pugi::xml_node> forward = find(TRect{5, 5, 120, 240});
  std::vector<pugi::xml_node> backward = find(TRect{120, 240, 5, 5});
  // Nodes come in the order their spots were added. The band starts at (5,5) and merely cuts box1,
  // so overlap is enough.
  EXPECT_EQ(forward, (std::vector<pugi::xml_node>{box1, box2, arrow1}));
  EXPECT_EQ(backward, forward);
  // Touching edges count; a band inside an arrow's area meets it.
  EXPECT_EQ(find(TRect{110, 110, 130, 130}), (std::vector<pugi::xml_node>{box2}));
  // The arrow's area spans x 295 to 305, so no corner or edge of its outline touches this band;
  // checking the outline alone would miss it.
  EXPECT_EQ(find(TRect{299, 20, 301, 22}), (std::vector<pugi::xml_node>{arrow2}));
  EXPECT_TRUE(find(TRect{400, 400, 500, 500}).empty());
}

// Two equal points give no direction to widen along, yet an area around (40,40) is required. The
// band's corner (37,37) is three pixels off on each axis, and the arrow must be reported once.
TEST_F(SpotterTest, ArrowWithCoincidentPointsStillHasAHitArea) {
  spotter.AddPolyline({{40, 40}, {40, 40}}, arrow1);
  EXPECT_EQ(spotter.FindAt({40, 40}), arrow1);
  EXPECT_EQ(spotter.FindAt({43, 37}), arrow1);
  EXPECT_EQ(spotter.FindAt({45, 40}), arrow1);
  EXPECT_FALSE(spotter.FindAt({50, 50}));
  int found = 0;
  spotter.FindInRect(TRect{30, 30, 37, 37}, [&](pugi::xml_node) { ++found; });
  EXPECT_EQ(found, 1);
}

// At a full turn the offset lines before and after the bend are parallel, so a corner computed as
// their intersection would lie at infinity. The bounds allow x 90 to 170 and y 94 to 106.
TEST_F(SpotterTest, PathThatDoublesBackKeepsAFiniteHitArea) {
  // A self-loop with one bend: start, bend, start.
  std::vector<TPoint> path{{100, 100}, {160, 100}, {100, 100}};
  std::vector<TPoint> poly = WidenedPolyline(path);
  ASSERT_EQ(poly.size(), 6u);
  for (const TPoint &p : poly) {
    EXPECT_LE(std::abs(p.X - 130), 40) << p.X;
    EXPECT_LE(std::abs(p.Y - 100), 6) << p.Y;
  }
  spotter.AddPolyline(path, arrow1);
  for (TPoint p : {TPoint{130, 100}, TPoint{160, 100}, TPoint{165, 100}, TPoint{130, 104}, TPoint{130, 95}})
    EXPECT_EQ(spotter.FindAt(p), arrow1) << p.X << "," << p.Y;
  for (TPoint p : {TPoint{130, 106}, TPoint{166, 100}, TPoint{94, 100}})
    EXPECT_FALSE(spotter.FindAt(p)) << p.X << "," << p.Y;
}

TEST(WidenedPolylineTest, PointsLieFivePixelsBesideEachVertex) {
  std::vector<TPoint> poly = WidenedPolyline({{0, 0}, {100, 0}});
  // The outline runs along one side and returns along the other, two points per vertex, with the
  // ends left at x 0 and 100. A single point has no direction and yields no outline.
  EXPECT_EQ(poly, (std::vector<TPoint>{{0, -5}, {100, -5}, {100, 5}, {0, 5}}));
  EXPECT_TRUE(WidenedPolyline({{3, 3}}).empty());
}

TEST(PolylineSpotTest, BandMeetsTheArrowWithinFivePixels) {
  pugi::xml_document doc;
  TPolylineSpot spot({{0, 0}, {100, 100}}, doc);
  EXPECT_TRUE(spot.Intersects(TRect{40, 40, 60, 60}));   // holds a piece of the line
  EXPECT_TRUE(spot.Intersects(TRect{-30, -30, 200, 200})); // holds all of it
  EXPECT_TRUE(spot.Intersects(TRect{51, 40, 70, 45}));   // corner (51,45) lies 4.2 from the line
  EXPECT_FALSE(spot.Intersects(TRect{53, 40, 70, 45}));  // corner (53,45) lies 5.7 from it
  EXPECT_FALSE(spot.Intersects(TRect{80, 0, 100, 10}));
  // The nearest corner (-6,-6) is about 8.5 pixels from the arrow's end at (0,0).
  EXPECT_FALSE(spot.Intersects(TRect{-20, -20, -6, -6}));
}

// The path circles the square twice, so the winding number inside is 2. Nonzero counts as filled,
// whereas even-odd counting would leave the centre empty.
TEST(PolySpotTest, WindingRuleFillsOverlappingLoops) {
  pugi::xml_document doc;
  // A figure eight traced twice around the same square keeps the centre filled.
  TPolySpot spot({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}}, doc);
  EXPECT_TRUE(spot.Contains({5, 5}));
  EXPECT_TRUE(spot.Contains({10, 5}));
  EXPECT_FALSE(spot.Contains({11, 5}));
  EXPECT_TRUE(spot.Intersects(TRect{-5, -5, 0, 0}));
  EXPECT_TRUE(spot.Intersects(TRect{2, 2, 3, 3}));
  // Neither shape holds a corner of the other here, as the band passes right through from x -5 to
  // 20; the crossing edges reveal the hit.
  EXPECT_TRUE(spot.Intersects(TRect{-5, 4, 20, 6}));
  EXPECT_FALSE(spot.Intersects(TRect{11, 11, 20, 20}));
}

} // namespace
