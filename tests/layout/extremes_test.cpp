// Layouts on drawings near the limits of a double, and round counts far
// beyond any sane setting: every run ends, writes only finite values and
// never converts an out-of-range float to an integer.
#include <climits>

#include "layout_test_util.h"

namespace layout::test {
namespace {

bool AllFinite(const TMemoryLayoutView &view, const std::vector<std::string> &boxes,
               const std::vector<std::string> &arrows) {
  for (const std::string &b : boxes)
    if (!Finite(view.Rect(b))) return false;
  for (const std::string &a : arrows)
    for (const TLayoutPoint &p : view.ControlPoints(a))
      if (!std::isfinite(p.X) || !std::isfinite(p.Y)) return false;
  return true;
}

// Boxes about 1e308 wide: the obstacle grid's span overflows, so the
// straightening tests every obstacle itself.
TEST(LayoutExtremes, StraighteningAmongBoxesAsWideAsADoubleAllows) {
  for (int strategy : {2, 3}) {
    TMemoryLayoutView view;
    // Together the two reach further than the largest double.
    view.AddBoxAt("A", -6e307, 0, 1e308, 1);
    view.AddBoxAt("B", 6e307, -10, 1e308, 1);
    view.AddBoxAt("C", 5, -5, 1, 1);
    view.AddArrow("ARROW1", "A", "B", {{-3, -5}});
    TLayoutParams params;
    params.EdgeStraightening = strategy;
    RunTag(view, "STRAIGHTEN_EDGES", params);
    EXPECT_TRUE(AllFinite(view, {"A", "B", "C"}, {"ARROW1"})) << strategy;
  }
}

// Bends at +-1e300 lie far outside the grid of the obstacles: they are
// placed on its border cells without an out-of-range conversion.
TEST(LayoutExtremes, StraighteningWithFarOffBends) {
  for (int strategy : {2, 3}) {
    TMemoryLayoutView view;
    view.AddBoxAt("A", 0, 0, 2, 1);
    view.AddBoxAt("B", 10, 0, 2, 1);
    view.AddBoxAt("C", 5, 4, 2, 2);
    view.AddArrow("ARROW1", "A", "B", {{1e300, -1e300}, {-1e300, 1e300}, {5, 4}});
    TLayoutParams params;
    params.EdgeStraightening = strategy;
    RunTag(view, "STRAIGHTEN_EDGES", params);
    const std::vector<TLayoutPoint> bends = view.ControlPoints("ARROW1");
    if (strategy == 3) {
      // Each point whose stand-in lies in no box goes; only the one whose
      // stand-in, the midpoint of its neighbours, falls into C stays.
      EXPECT_LE(bends.size(), 1u);
    } else {
      ASSERT_EQ(bends.size(), 3u);
    }
  }
}

TEST(LayoutExtremes, RoundCountsAreHeldToTheLimit) {
  TLayoutParams params;
  params.MaxCrossIter = INT_MAX;
  params.MaxSpringIter = INT_MAX;
  TGraphLayout layout;
  layout.SetParams(&params);
  EXPECT_EQ(layout.MaxCrossIter(), MaxLayoutIterations);
  EXPECT_EQ(layout.MaxSpringIter(), MaxLayoutIterations);
  params.MaxCrossIter = INT_MIN;
  params.MaxSpringIter = 0;
  EXPECT_EQ(layout.MaxCrossIter(), 1);
  EXPECT_EQ(layout.MaxSpringIter(), 1);
}

// The largest round count a file can hold still reduces crossings (the count
// plus one once overflowed and skipped the reduction) and ends the force-based
// layouts after the limit's rounds.
TEST(LayoutExtremes, LargestRoundCountsStillRunAndEnd) {
  auto crossed = [] {
    auto view = std::make_unique<TMemoryLayoutView>();
    view->AddBoxAt("A", 0, 0, 1, 1);
    view->AddBoxAt("B", 4, 0, 1, 1);
    view->AddBoxAt("C", 0, -4, 1, 1);
    view->AddBoxAt("D", 4, -4, 1, 1);
    view->AddBoxAt("E", 8, -4, 1, 1);
    view->AddArrow("ARROW1", "A", "E", {});
    view->AddArrow("ARROW2", "B", "C", {});
    view->AddArrow("ARROW3", "A", "D", {});
    view->AddArrow("ARROW4", "B", "D", {});
    return view;
  };
  for (const char *tag : {"LAYOUT_HIERARCHY", "LAYOUT_RADIALTREE", "LAYOUT_SPRINGEMBEDDER", "LAYOUT_FORCEDIRECTED"}) {
    auto limited = crossed(), largest = crossed();
    TLayoutParams atLimit, huge;
    atLimit.MaxCrossIter = atLimit.MaxSpringIter = MaxLayoutIterations;
    huge.MaxCrossIter = huge.MaxSpringIter = INT_MAX;
    RunTag(*limited, tag, atLimit);
    RunTag(*largest, tag, huge);
    for (const char *box : {"A", "B", "C", "D", "E"})
      EXPECT_EQ(largest->Rect(box), limited->Rect(box)) << tag << " " << box;
  }
}

}  // namespace
}  // namespace layout::test
