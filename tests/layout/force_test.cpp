// Force-based, circular and radial layouts, and the selection expansion.
#include <algorithm>
#include <numbers>
#include <set>

#include "layout_test_util.h"
#include "views/layout/layoutalgosforce.h"

namespace layout::test {
namespace {

// Runs the force-based, circular and radial layouts and the selection expansion on small hand-made
// views, and compares the result with positions worked out by hand or with limits it must respect.
// Centres are turned into distances and angles from a root or a common middle, so most of the ring
// checks hold wherever the drawing ends up. Other tests feed in shapes that invite a division by
// zero or an endless walk, where finishing with finite numbers is the point. A recording parameter
// object shows the order in which the tree layouts change and restore a setting.
constexpr double Pi = std::numbers::pi;

double Distance(TLayoutPoint a, TLayoutPoint b) { return std::hypot(a.X - b.X, a.Y - b.Y); }

// Angle in whole degrees, 0..359.
int Degrees(TLayoutPoint from, TLayoutPoint to) {
  // atan2 yields -180 to 180 degrees, and % keeps the sign of a negative number, hence the added
  // 360 and the second remainder. Straight down, -90 becomes 270, while 90 becomes 450 and then 90
  // again.
  double d = std::atan2(to.Y - from.Y, to.X - from.X) * 180 / Pi;
  long r = std::lround(d);
  return static_cast<int>(((r % 360) + 360) % 360);
}

TEST(LayoutForce, SpringEmbedderSeparatesBoxesOnOneSpot) {
  TMemoryLayoutView view;
  view.AddBoxAt("A", 1, 1, 2, 2);
  view.AddBoxAt("B", 1, 1, 2, 2);
  TLayoutParams params;
  params.MaxSpringIter = 1;
  RunTag(view, "LAYOUT_SPRINGEMBEDDER", params);
  // One step moves each box by at most 5 * 0.1 on each axis.
  const double d = Distance(view.Centre("A"), view.Centre("B"));
  EXPECT_GT(d, 0);
  // Two boxes that each move by up to 0.5 on an axis end at most 1 apart on it, so the distance is
  // at most the diagonal of a unit square.
  EXPECT_LE(d, std::sqrt(2.0) + 1e-12);
  params.MaxSpringIter = 50;
  // Continues from the positions of the first run, so the further rounds must widen the gap
  // already reached.
  RunTag(view, "LAYOUT_SPRINGEMBEDDER", params);
  EXPECT_GT(Distance(view.Centre("A"), view.Centre("B")), d);
}

TEST(LayoutForce, CoincidentCentresNeverGiveNaN) {
  for (const std::string &tag : RegisteredLayoutTags()) {
    TMemoryLayoutView view;
    view.AddBoxAt("A", 2, 2, 2, 2);
    view.AddBoxAt("B", 2, 2, 2, 2);
    // A box without any size on the same spot leaves neither a distance nor an extent to divide
    // by. The bend of BC lies there too, and AA is an arrow from a box to itself.
    view.AddBoxAt("C", 2, 2, 0, 0);
    view.AddArrow("AB", "A", "B");
    view.AddArrow("BC", "B", "C", {{2, 2}});
    view.AddArrow("AA", "A", "A");
    TLayoutParams params;
    params.NodeSep = 0;
    params.LayerSep = 0;
    params.HierarchyAlignment = 6;
    RunTag(view, tag, params);
    for (const char *id : {"A", "B", "C"}) EXPECT_TRUE(Finite(view.Rect(id))) << tag << " " << id;
    for (const TLayoutPoint &p : view.ControlPoints("BC"))
      EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y)) << tag;
  }
}

TEST(LayoutForce, ForceDirectedKeepsLayers) {
  TMemoryLayoutView view;
  view.AddBoxAt("A", 0, 6, 2, 1);
  view.AddBoxAt("B", 9, 3, 2, 1);
  view.AddBoxAt("C", -4, 0, 2, 1);
  view.AddArrow("AB", "A", "B");
  view.AddArrow("BC", "B", "C");
  TLayoutParams params;
  RunTag(view, "LAYOUT_FORCEDIRECTED", params);
  // The tolerance is half a box height, and the layers lie 3 apart, so a box cannot pass by
  // slipping into its neighbour's layer.
  EXPECT_NEAR(view.Centre("A").Y, 6, 0.5);
  EXPECT_NEAR(view.Centre("B").Y, 3, 0.5);
  EXPECT_NEAR(view.Centre("C").Y, 0, 0.5);
  // The springs draw B towards the line of A and C.
  EXPECT_LT(std::fabs(view.Centre("B").X - view.Centre("A").X), 9);
}

TEST(LayoutForce, CircleOfFourBoxes) {
  TMemoryLayoutView view;
  view.AddBoxAt("A", 0, 0, 2, 2);
  view.AddBoxAt("B", 4, 0, 2, 2);
  view.AddBoxAt("C", 0, 4, 2, 2);
  view.AddBoxAt("D", 4, 4, 2, 2);
  TLayoutParams params;
  RunTag(view, "LAYOUT_CIRCLE", params);
  // Joint bounds 6 x 6 centred on (2, 2): radius 3, a quarter turn apart.
  const TLayoutPoint expected[] = {{5, 2}, {2, 5}, {-1, 2}, {2, -1}};
  // The boxes go round in the order they were added: A at 0 degrees is (2 + 3, 2), B at 90 degrees
  // is (2, 2 + 3), and so on.
  const char *ids[] = {"A", "B", "C", "D"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(view.Centre(ids[i]).X, expected[i].X, 1e-9) << ids[i];
    EXPECT_NEAR(view.Centre(ids[i]).Y, expected[i].Y, 1e-9) << ids[i];
  }
}

// Without arrows each box is the head of a tree of its own, so the four heads share the circle
// evenly.
TEST(LayoutForce, CircularTreeHeadsOnOneCircle) {
  TMemoryLayoutView view;
  view.AddBoxAt("A", 0, 0, 2, 2);
  view.AddBoxAt("B", 5, 1, 2, 2);
  view.AddBoxAt("C", 2, 7, 2, 2);
  view.AddBoxAt("D", -3, 4, 2, 2);
  TLayoutParams params;
  RunTag(view, "LAYOUT_CIRCULAR", params);
  // R = 2 e = 2 sqrt(2) * 1 for each; head circle (2 R + NodeSep) * 4 / 2 pi.
  const double radius = (4 * std::sqrt(2.0) + 1) * 4 / (2 * Pi);
  // The mean of the four centres is the middle of the circle, because the boxes sit in opposite
  // pairs on it. The layout may put that middle anywhere.
  TLayoutPoint centre{0, 0};
  for (const char *id : {"A", "B", "C", "D"}) {
    centre.X += view.Centre(id).X / 4;
    centre.Y += view.Centre(id).Y / 4;
  }
  // Four equal sectors of 90 degrees, with a head in the middle of its sector: 45, then 90 more
  // for each next box.
  const int degrees[] = {45, 135, 225, 315};
  int i = 0;
  for (const char *id : {"A", "B", "C", "D"}) {
    EXPECT_NEAR(Distance(centre, view.Centre(id)), radius, 1e-9) << id;
    EXPECT_EQ(Degrees(centre, view.Centre(id)), degrees[i++]) << id;
  }
}

TEST(LayoutForce, CircularTreeStaysInsideTheSelection) {
  // A cycle through an unselected box.
  {
    TMemoryLayoutView view;
    view.AddBoxAt("A", 0, 0, 2, 2);
    view.AddBoxAt("B", 6, 0, 2, 2);
    view.AddBoxAt("C", 0, 6, 2, 2);
    view.AddArrow("AB", "A", "B");
    view.AddArrow("BA", "B", "A");
    view.AddArrow("AC", "A", "C");
    view.AddArrow("BB", "B", "B");
    // B stays out although the selected arrow AB leads to it. A walk that followed arrows
    // regardless of selection would enter the cycle A, B, A and the loop at B.
    for (const char *id : {"A", "C", "AB", "AC"}) view.SelectOid(id);
    const TLayoutRect b0 = view.Rect("B");
    TLayoutParams params;
    RunTag(view, "LAYOUT_CIRCULAR", params);
    EXPECT_EQ(view.Rect("B"), b0);
    EXPECT_TRUE(Finite(view.Rect("A")));
  }
  // Paths that meet again: a chain of 60 diamonds has 2^60 paths.
  {
    TMemoryLayoutView view;
    // Each diamond offers two ways to the next, so visiting path by path would take about 1.15e18
    // steps for just 181 boxes. Finishing at all is the main check here.
    const int stages = 60;
    for (int i = 0; i <= stages; ++i) {
      view.AddBoxAt("T" + std::to_string(i), i * 3.0, 0, 2, 1);
      // The last tip closes the chain and has no left and right box after it.
      if (i == stages) break;
      view.AddBoxAt("L" + std::to_string(i), i * 3.0 + 1, 2, 1, 1);
      view.AddBoxAt("R" + std::to_string(i), i * 3.0 + 1, -2, 1, 1);
    }
    for (int i = 0; i < stages; ++i) {
      const std::string t = "T" + std::to_string(i), n = "T" + std::to_string(i + 1);
      const std::string l = "L" + std::to_string(i), r = "R" + std::to_string(i);
      view.AddArrow(t + l, t, l);
      view.AddArrow(t + r, t, r);
      view.AddArrow(l + n, l, n);
      view.AddArrow(r + n, r, n);
    }
    TLayoutParams params;
    RunTag(view, "LAYOUT_CIRCULAR", params);
    for (int i = 0; i <= stages; ++i) EXPECT_TRUE(Finite(view.Rect("T" + std::to_string(i))));
  }
}

// Records the SpecialRanking writes of a run.
class TRecordingParams : public TLayoutParams {
public:
  std::vector<bool> Writes;
  void SetSpecialRanking(bool on) override {
    Writes.push_back(on);
    // Passed on to the base class, so the layout under test works with the value it has set.
    TLayoutParams::SetSpecialRanking(on);
  }
};

TEST(LayoutForce, TreeLayoutsRestoreSpecialRanking) {
  for (const char *tag : {"LAYOUT_CIRCULAR", "LAYOUT_RADIALTREE"})
    for (bool initial : {true, false}) {
      auto view = RandomView(3);
      TRecordingParams params;
      // Assigned directly and not through the setter, so this start value does not appear in
      // Writes.
      params.SpecialRanking = initial;
      RunTag(*view, tag, params);
      EXPECT_EQ(params.SpecialRanking, initial) << tag;
      // Exactly two writes are expected: off for the run, then back to the start value, even if
      // that was off as well.
      EXPECT_EQ(params.Writes, (std::vector<bool>{false, initial})) << tag;
    }
}

TEST(LayoutForce, RadialTreeRootInTheCentreChildrenOnTheRing) {
  TMemoryLayoutView view;
  view.AddBoxAt("R", 0, 0, 2, 2);
  view.AddBoxAt("A", 3, 3, 2, 2);
  view.AddBoxAt("B", -3, 3, 2, 2);
  view.AddBoxAt("C", 0, -4, 2, 2);
  view.AddArrow("RA", "R", "A");
  view.AddArrow("RB", "R", "B");
  view.AddArrow("RC", "R", "C");
  TLayoutParams params;
  RunTag(view, "LAYOUT_RADIALTREE", params);
  // Bounds -14..14 and two layers: ring spacing 14.
  const TLayoutPoint r = view.Centre("R");
  // The order of the children round the ring is left open; just the three angles, 360 / 3 apart,
  // are fixed. A multiset also notices two children at the same angle.
  std::multiset<int> angles;
  for (const char *id : {"A", "B", "C"}) {
    EXPECT_NEAR(Distance(r, view.Centre(id)), 14, 1e-9) << id;
    angles.insert(Degrees(r, view.Centre(id)));
  }
  EXPECT_EQ(angles, (std::multiset<int>{0, 120, 240}));
}

TEST(LayoutForce, RadialTreeDeeperLayersStayOnTheirRings) {
  TMemoryLayoutView view;
  view.AddBoxAt("R", 0, 0, 1, 1);
  const char *kids[] = {"A", "B"};
  for (const char *k : kids) {
    // Both children start on one spot, and so do all four grandchildren, so their places on the
    // rings must come from the tree and not from where they were.
    view.AddBoxAt(k, 1, 1, 1, 1);
    view.AddArrow(std::string("R") + k, "R", k);
    for (int j = 0; j < 2; ++j) {
      const std::string g = std::string(k) + std::to_string(j);
      view.AddBoxAt(g, 2, 2, 1, 1);
      view.AddArrow(std::string(k) + g, k, g);
    }
  }
  TLayoutParams params;
  RunTag(view, "LAYOUT_RADIALTREE", params);
  // Three layers in a 28 x 28 frame: rings 28/3 apart.
  const TLayoutPoint r = view.Centre("R");
  for (const char *id : {"A", "B"}) EXPECT_NEAR(Distance(r, view.Centre(id)), 28.0 / 3, 1e-9) << id;
  for (const char *id : {"A0", "A1", "B0", "B1"}) EXPECT_NEAR(Distance(r, view.Centre(id)), 56.0 / 3, 1e-9) << id;
}

TEST(LayoutForce, SelectionExpansion) {
  auto make = [] {
    auto view = std::make_unique<TMemoryLayoutView>();
    view->AddBoxAt("A", 0, 0, 1, 1);
    view->AddBoxAt("B", 2, 0, 1, 1);
    view->AddBoxAt("C", 4, 0, 1, 1);
    view->AddArrow("AB", "A", "B");
    view->AddArrow("BC", "B", "C");
    return view;
  };
  struct Case {
    int mode;
    const char *start;
    std::vector<std::string> selected;
  };
  // The chain is A to B to C. Mode 0 steps back by one arrow, so C gains B, while mode 2 goes back
  // from C as far as A. Modes 1 and 3 go forward. Mode 4 swaps selected and unselected, so B alone
  // turns into everything but B.
  const Case cases[] = {
      {0, "C", {"B", "C", "BC"}},
      {1, "A", {"A", "B", "AB"}},
      {2, "C", {"A", "B", "C", "AB", "BC"}},
      {3, "B", {"B", "C", "BC"}},
      {4, "B", {"A", "C", "AB", "BC"}},
  };
  for (const Case &c : cases) {
    auto view = make();
    view->SelectOid(c.start);
    const TLayoutRect a0 = view->Rect("A");
    TLayoutParams params;
    params.SelectionMode = c.mode;
    RunTag(*view, "LAYOUT_SELECTION", params);
    auto got = view->SelectedOids();
    // Sorted on both sides, so the test depends on which elements are selected and not on the
    // order in which they are reported.
    std::sort(got.begin(), got.end());
    auto want = c.selected;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << "mode " << c.mode;
    EXPECT_EQ(view->Rect("A"), a0);
  }
  // Inverting an empty selection selects everything.
  auto view = make();
  TLayoutParams params;
  params.SelectionMode = 4;
  RunTag(*view, "LAYOUT_SELECTION", params);
  auto got = view->SelectedOids();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"A", "AB", "B", "BC", "C"}));
}

}  // namespace
}  // namespace layout::test
