// The layered layout and its relatives (refine, align linearly).
#include <algorithm>

#include "layout_test_util.h"
#include "model/base/dbg.h"
#include "views/layout/layoutalgoshierarchy.h"

namespace layout::test {
namespace {

// Builds 2 by 1 boxes 3 apart in x and joins neighbours with arrows named after both ends, such as
// AB. The y values vary between -5 and 6: x = 0, 3, 6, 9 give -5, 5, 4, 3, so the start is not
// already a straight column or row.
std::unique_ptr<TMemoryLayoutView> Chain(const std::vector<std::string> &ids, const std::string &name = "ControlFlow") {
  auto view = std::make_unique<TMemoryLayoutView>(name);
  double x = 0;
  for (const std::string &id : ids) {
    view->AddBoxAt(id, x, std::fmod(x * 7, 11) - 5, 2, 1);
    x += 3;
  }
  // Written as i + 1 < size because size() - 1 would wrap around for an empty list.
  for (size_t i = 0; i + 1 < ids.size(); ++i) view->AddArrow(ids[i] + ids[i + 1], ids[i], ids[i + 1]);
  return view;
}

TEST(LayoutHierarchy, ChainTopDownExactPositions) {
  TMemoryLayoutView view;
  // The boxes cover x -1 to 11 and y -3.5 to 5.5, which gives the centre (5, 1) that the result
  // must keep.
  view.AddBoxAt("A", 0, 0, 2, 1);
  view.AddBoxAt("B", 5, 5, 2, 1);
  view.AddBoxAt("C", 10, -3, 2, 1);
  view.AddArrow("AB", "A", "B");
  view.AddArrow("BC", "B", "C");
  TLayoutParams params;
  RunTag(view, "LAYOUT_HIERARCHY", params);
  // Layers 3 apart (two half heights and LayerSep), centred where the
  // selection's centre (5, 1) was.
  EXPECT_EQ(view.Centre("A"), (TLayoutPoint{5, 4}));
  EXPECT_EQ(view.Centre("B"), (TLayoutPoint{5, 1}));
  EXPECT_EQ(view.Centre("C"), (TLayoutPoint{5, -2}));
}

TEST(LayoutHierarchy, FourDirections) {
  struct Case {
    int orientation;
    double dx, dy;  // B's centre minus A's
  };
  // Orientation 0 runs down, 1 up, 2 to the right and 3 to the left. The step is two half sizes
  // plus a layer gap of 2: 0.5 + 0.5 + 2 = 3 along y for the height 1, and 1 + 1 + 2 = 4 along x
  // for the width 2.
  const Case cases[] = {{0, 0, -3}, {1, 0, 3}, {2, 4, 0}, {3, -4, 0}};
  for (const Case &c : cases) {
    TMemoryLayoutView view;
    view.AddBoxAt("A", 0, 0, 2, 1);
    view.AddBoxAt("B", 7, 2, 2, 1);
    view.AddArrow("AB", "A", "B");
    TLayoutParams params;
    params.SetOrientation(c.orientation);
    RunTag(view, "LAYOUT_HIERARCHY", params);
    const TLayoutPoint a = view.Centre("A"), b = view.Centre("B");
    EXPECT_EQ(b.X - a.X, c.dx) << c.orientation;
    EXPECT_EQ(b.Y - a.Y, c.dy) << c.orientation;
  }
}

TEST(LayoutHierarchy, UnconnectedBoxesShareOneLayer) {
  TMemoryLayoutView view;
  view.AddBoxAt("A", 0, 0, 2, 1);
  view.AddBoxAt("B", 3, 7, 4, 3);
  view.AddBoxAt("C", -5, 2, 1, 1);
  TLayoutParams params;
  RunTag(view, "LAYOUT_HIERARCHY", params);
  const TLayoutPoint a = view.Centre("A"), b = view.Centre("B"), c = view.Centre("C");
  EXPECT_EQ(a.Y, b.Y);
  EXPECT_EQ(a.Y, c.Y);
  // Half of A, a node gap of 1, half of B. The boxes stand in the order they were added, even
  // though C was drawn to the left of A.
  EXPECT_EQ(b.X - a.X, 1 + 1 + 2);
  EXPECT_EQ(c.X - b.X, 2 + 1 + 0.5);
}

TEST(LayoutHierarchy, CycleIsWrittenBackInItsDrawnDirection) {
  auto view = Chain({"A", "B", "C", "D"});
  // DA closes the cycle, so the four boxes can only be layered if one arrow runs against the
  // layers. Its three old bends must be replaced, not kept or added to.
  view->AddArrow("DA", "D", "A", {{20, 20}, {21, 21}, {22, 22}});
  TLayoutParams params;
  RunTag(*view, "LAYOUT_HIERARCHY", params);
  const TLayoutPoint a = view->Centre("A"), b = view->Centre("B"), c = view->Centre("C"), d = view->Centre("D");
  EXPECT_GT(a.Y, b.Y);
  EXPECT_GT(b.Y, c.Y);
  EXPECT_GT(c.Y, d.Y);
  // Two bends from D upwards: first on C's layer, then on B's.
  const auto cps = view->ControlPoints("DA");
  ASSERT_EQ(cps.size(), 2u);
  EXPECT_EQ(cps[0].Y, c.Y);
  EXPECT_EQ(cps[1].Y, b.Y);
  // Running the arrow against the layers must not swap its ends in the view.
  EXPECT_EQ(view->Element("DA").Id1, "D");
}

TEST(LayoutHierarchy, UnselectedReversedArrowKeepsItsBends) {
  TMemoryLayoutView view;
  view.AddBoxAt("A", 0, 0, 2, 1);
  view.AddBoxAt("B", 4, 4, 2, 1);
  view.AddArrow("AB", "A", "B");
  // BA joins two selected boxes but is not selected itself, so it must keep its bends even though
  // it runs opposite to AB.
  view.AddArrow("BA", "B", "A", {{1, 1}, {2, 2}});
  view.SelectOid("A");
  view.SelectOid("B");
  view.SelectOid("AB");
  TLayoutParams params;
  for (const char *tag : {"LAYOUT_HIERARCHY", "REFINE_LAYOUT_HIERARCHY", "LAYOUT_CIRCLE", "LAYOUT_RADIALTREE",
                          "LAYOUT_CIRCULAR", "LAYOUT_FORCEDIRECTED", "ALIGN_LINEARLY"}) {
    // The view is not rebuilt between tags, so each algorithm starts from the positions left by
    // the one before it.
    RunTag(view, tag, params);
    EXPECT_EQ(view.ControlPoints("BA"), (std::vector<TLayoutPoint>{{1, 1}, {2, 2}})) << tag;
  }
}

TEST(LayoutHierarchy, LongArrowBendsThroughItsLayers) {
  auto view = Chain({"A", "B", "C", "D"});
  view->AddArrow("AD", "A", "D", {{-9, -9}});
  TLayoutParams params;
  RunTag(*view, "LAYOUT_HIERARCHY", params);
  const auto cps = view->ControlPoints("AD");
  // AD spans three layers and gets one bend on each layer in between, replacing the old one at
  // (-9, -9). AB joins neighbouring layers and needs none.
  ASSERT_EQ(cps.size(), 2u);
  EXPECT_EQ(cps[0].Y, view->Centre("B").Y);
  EXPECT_EQ(cps[1].Y, view->Centre("C").Y);
  EXPECT_TRUE(view->ControlPoints("AB").empty());
}

TEST(LayoutHierarchy, SpecialRankingOfProcessBoxes) {
  for (const char *name : {"DataFlow", "ControlFlow"}) {
    TMemoryLayoutView view(name);
    view.AddBoxAt("P", 0, 0, 2, 1, BoxTypeProcessInput);
    view.AddBoxAt("A", 3, 0, 2, 1);
    view.AddBoxAt("B", 6, 0, 2, 1);
    view.AddBoxAt("C", 9, 0, 2, 1);
    view.AddBoxAt("Q", 12, 0, 2, 1, BoxTypeProcessOutput);
    view.AddArrow("PA", "P", "A");
    view.AddArrow("AC", "A", "C");
    TLayoutParams params;
    RunTag(view, "LAYOUT_HIERARCHY", params);
    auto y = [&](const char *id) { return view.Centre(id).Y; };
    if (std::string(name) == "DataFlow") {
      // P alone on top, B among the other sources, Q below the deepest layer.
      EXPECT_GT(y("P"), y("A"));
      // B has no arrows, but it shares the layer below P with A, which has only P in front of it.
      EXPECT_EQ(y("A"), y("B"));
      EXPECT_GT(y("B"), y("C"));
      EXPECT_GT(y("C"), y("Q"));
    } else {
      // In a control flow view the box types do not affect the ranking. P, B and Q have no
      // incoming arrow and share the first layer, followed by A and then C.
      EXPECT_EQ(y("P"), y("B"));
      EXPECT_EQ(y("P"), y("Q"));
      EXPECT_GT(y("Q"), y("A"));
      EXPECT_GT(y("A"), y("C"));
    }
  }
}

TEST(LayoutHierarchy, InputParameterBoxGoesAboveItsTask) {
  for (bool move : {true, false}) {
    auto view = Chain({"X0", "X1", "X2", "T"});
    TLayoutHandle t = view->Find("T");
    const TLayoutRect r = view->Rect("T");
    // The rectangle is taken from where Chain placed T, so the box starts in T's top left corner.
    view->AddNestedBox(t, "I", {r.Left, r.Top, r.Left + 0.5, r.Top - 0.5}, BoxTypeInputParam);
    TLayoutParams params;
    params.MoveParamNodes = move;
    RunTag(*view, "LAYOUT_HIERARCHY", params);
    // Nothing leads into the parameter box, so by default it would rank as a source on the first
    // layer beside X0. With MoveParamNodes it goes to the layer directly above its task, which is
    // that of X2.
    EXPECT_EQ(view->Centre("I").Y, view->Centre(move ? "X2" : "X0").Y) << move;
  }
}

TEST(LayoutHierarchy, SingleParameterBoxesJoinTheirTaskLayer) {
  TMemoryLayoutView view;
  TLayoutHandle t = view.AddBoxAt("T", 0, 0, 4, 2);
  view.AddNestedBox(t, "I", {-2, 1, -1.5, 0.5}, BoxTypeInputParam);
  view.AddNestedBox(t, "O", {1.5, -0.5, 2, -1}, BoxTypeOutputParam);
  TLayoutParams params;
  params.MoveSingleParamNodes = true;
  RunTag(view, "LAYOUT_HIERARCHY", params);
  EXPECT_EQ(view.Centre("I").Y, view.Centre("T").Y);
  EXPECT_EQ(view.Centre("O").Y, view.Centre("T").Y);
  // Both boxes start inside T, so this fails unless the run moves them out beside it.
  EXPECT_FALSE(Overlap(view.Rect("I"), view.Rect("T")));
  EXPECT_FALSE(Overlap(view.Rect("O"), view.Rect("T")));
}

TEST(LayoutHierarchy, ImprovementsAreLogged) {
  TMemoryLayoutView view;
  for (const char *id : {"A", "B", "C", "D"}) view.AddBoxAt(id, 0, 0, 1, 1);
  // The first layer starts as A, B and the second as C, D, so AD and BC cross once. Swapping C and
  // D removes the crossing, after which nothing is left to improve and only one line may be
  // logged.
  view.AddArrow("AC", "A", "C");
  view.AddArrow("AD", "A", "D");
  view.AddArrow("BC", "B", "C");
  TLayoutParams params;
  params.MaxCrossIter = 1;
  // The log is shared, so lines from earlier layouts would otherwise be counted as well.
  Dbg().Clear();
  RunTag(view, "LAYOUT_HIERARCHY", params);
  std::vector<std::string> lines;
  for (const std::string &l : Dbg().Lines())
    if (l.find("improvement:") != std::string::npos) lines.push_back(l);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("improvement: 1 -> 0"), std::string::npos) << lines[0];
  // Layer 1 became D, C: no crossing.
  EXPECT_LT(view.Centre("D").X, view.Centre("C").X);
}

// Three boxes each joined to three others cross nine times in any order, so
// no sweep improves and none moves a box: after the downward and the upward
// sweep the lists stand as at the start, with a downward sweep next, and the
// reduction stops there, however many sweeps MaxCrossIter allows.
TEST(LayoutHierarchy, SweepsStopWhenTheyRepeatTheStart) {
  for (int iter : {1, 2, 50}) {
    TMemoryLayoutView view;
    for (const char *id : {"A", "B", "C", "D", "E", "F"}) view.AddBoxAt(id, 0, 0, 1, 1);
    for (const char *s : {"A", "B", "C"})
      for (const char *t : {"D", "E", "F"}) view.AddArrow(std::string(s) + t, s, t);
    TLayoutParams params;
    params.MaxCrossIter = iter;
    // The layout is driven directly because the test needs SweepCount afterwards. It gets its
    // parameters first, then the view, and then runs; params is declared before it and so outlives
    // it.
    THierarchyGraphLayout layout;
    layout.SetParams(&params);
    layout.Init(view);
    Dbg().Clear();
    layout.Execute();
    for (const std::string &l : Dbg().Lines()) EXPECT_EQ(l.find("improvement:"), std::string::npos) << l;
    // A limit of 1 already allows a downward and an upward sweep. A limit of 50 must stop at the
    // same two, since the second sweep ends in the starting state.
    EXPECT_EQ(layout.SweepCount(), 2) << iter;
  }
}

TEST(LayoutHierarchy, CompactRightAlignsTheLastColumn) {
  TMemoryLayoutView view;
  view.AddBoxAt("A", 0, 0, 2, 1);
  view.AddBoxAt("B", 0, 0, 3, 1);
  view.AddBoxAt("C", 0, 0, 1, 1);
  view.AddBoxAt("D", 0, 0, 4, 1);
  view.AddBoxAt("E", 0, 0, 2, 1);
  view.AddBoxAt("F", 0, 0, 1.5, 1);
  for (const char *s : {"A", "B", "C"}) view.AddArrow(std::string(s) + "D", s, "D");
  view.AddArrow("DE", "D", "E");
  view.AddArrow("DF", "D", "F");
  TLayoutParams params;
  params.HierarchyAlignment = 2;
  RunTag(view, "LAYOUT_HIERARCHY", params);
  // Layers: {A, B, C}, {D}, {E, F} in some order each; the last box of every
  // layer on one x, the ones before it one column further left.
  std::vector<std::vector<std::string>> layers = {{"A", "B", "C"}, {"D"}, {"E", "F"}};
  std::vector<std::string> last;
  // The sweeps may reorder a layer, so the boxes are sorted by their final x instead of assuming
  // the order in which they were added. The sort is done in place, and the lines below use the new
  // order.
  for (auto &l : layers) {
    std::sort(l.begin(), l.end(), [&](const std::string &a, const std::string &b) {
      return view.Centre(a).X < view.Centre(b).X;
    });
    last.push_back(l.back());
  }
  for (const std::string &id : last) EXPECT_EQ(view.Centre(id).X, view.Centre(last[0]).X) << id;
  // The boxes before them share the next column, which starts one node gap
  // left of the 4 wide column of last boxes.
  const std::string &a = layers[0][1], &e = layers[2][0];
  EXPECT_EQ(view.Centre(a).X, view.Centre(e).X);
  // The column is as wide as its wider box. If the layers end as A, B, C and E, F, it holds B and
  // E, s1 is 3, and the centres are 2 + 1 + 1.5 = 4.5 apart.
  const double s1 = std::max(view.Rect(a).Right - view.Rect(a).Left, view.Rect(e).Right - view.Rect(e).Left);
  EXPECT_DOUBLE_EQ(view.Centre(last[0]).X - view.Centre(a).X, 4.0 / 2 + 1 + s1 / 2);
}

// A on layer 0 feeding B and C on layer 1; every alignment strategy on it,
// top-down with the box widths 2, 4, 2, and left-right with the same values as
// heights. Centres after the selection's centre is restored.
TEST(LayoutHierarchy, SevenAlignmentStrategies) {
  struct Case {
    int orientation, alignment;
    TLayoutPoint a, b, c;
  };
  // In the first row B covers x 6.5 to 10.5 and C 11.5 to 13.5, a gap of 1 around the old centre
  // 10. The layers lie at 1.5 and -1.5 around y 0. Left to right, B covers y -4 to 0 and C 2 to 4,
  // so the gap along the layer is 2.
  const Case cases[] = {
      {0, 0, {8.5, 1.5}, {8.5, -1.5}, {12.5, -1.5}},   // none: side by side from the first
      {0, 1, {8.5, 1.5}, {8.5, -1.5}, {12.5, -1.5}},   // compact left: column 0 is 4 wide
      {0, 2, {12.5, 1.5}, {8.5, -1.5}, {12.5, -1.5}},  // compact right: A over C
      {0, 3, {11, 1.5}, {8.5, -1.5}, {12.5, -1.5}},    // compact center: A shifted by 2.5
      {0, 4, {10.5, 1.5}, {7, -1.5}, {14, -1.5}},      // spread: 0 and W = 7
      {0, 5, {10, 1.5}, {8.5, -1.5}, {12.5, -1.5}},    // equal gaps: one gap of 1
      {0, 6, {10.5, 1.5}, {8.5, -1.5}, {12.5, -1.5}},  // barycenter: A over the mean of B, C
      {2, 0, {8.5, -2}, {11.5, -2}, {11.5, 3}},        // left-right: along y, gap LayerSep
      {2, 1, {8.5, -2}, {11.5, -2}, {11.5, 3}},
      {2, 2, {8.5, 3}, {11.5, -2}, {11.5, 3}},
      {2, 3, {8.5, 0.5}, {11.5, -2}, {11.5, 3}},
      {2, 6, {8.5, 0.5}, {11.5, -2}, {11.5, 3}},
  };
  for (const Case &c : cases) {
    const bool across = c.orientation >= 2;
    TMemoryLayoutView view;
    auto add = [&](const char *id, double x, double size) {
      // The size that varies has to lie along the layer, so width and height change places when
      // the layers stand side by side.
      view.AddBoxAt(id, x, 0, across ? 1 : size, across ? size : 1);
    };
    add("A", 0, 2);
    add("B", 10, 4);
    add("C", 20, 2);
    view.AddArrow("AB", "A", "B");
    view.AddArrow("AC", "A", "C");
    TLayoutParams params;
    params.SetOrientation(c.orientation);
    params.HierarchyAlignment = c.alignment;
    RunTag(view, "LAYOUT_HIERARCHY", params);
    const std::string what = "orientation " + std::to_string(c.orientation) + " alignment " + std::to_string(c.alignment);
    // The expected values are multiples of a half, which a double holds exactly, so no tolerance
    // is needed.
    EXPECT_EQ(view.Centre("A"), c.a) << what << " A " << view.Centre("A").X << "," << view.Centre("A").Y;
    EXPECT_EQ(view.Centre("B"), c.b) << what << " B " << view.Centre("B").X << "," << view.Centre("B").Y;
    EXPECT_EQ(view.Centre("C"), c.c) << what << " C " << view.Centre("C").X << "," << view.Centre("C").Y;
  }
}

// A first column of boxes without size does not end the compact alignment:
// the columns after it are aligned too.
TEST(LayoutHierarchy, CompactLeftGoesOnPastAnEmptyColumn) {
  TMemoryLayoutView view;
  // Z1 and Z2 come first in both layers, so column 0 contains only boxes of size zero, with X and
  // Y in column 1.
  view.AddBoxAt("Z1", 0, 0, 0, 0);
  view.AddBoxAt("Z2", 0, -5, 0, 0);
  view.AddBoxAt("X", 6, 0, 2, 1);
  view.AddBoxAt("Y", 6, -5, 4, 1);
  view.AddArrow("Z1Z2", "Z1", "Z2");
  view.AddArrow("XY", "X", "Y");
  TLayoutParams params;
  params.HierarchyAlignment = 1;
  RunTag(view, "LAYOUT_HIERARCHY", params);
  EXPECT_EQ(view.Centre("Z1").X, view.Centre("Z2").X);
  EXPECT_EQ(view.Centre("X").X, view.Centre("Y").X);
  // Column 0 has no width: column 1 starts one node gap further on.
  EXPECT_EQ(view.Centre("X").X - view.Centre("Z1").X, 1 + 2);
}

TEST(LayoutHierarchy, NoBoxesOverlapAfterALayout) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    TRandomViewOptions o;
    o.Boxes = 25;
    o.Arrows = 40;
    o.DataFlow = seed % 2 == 0;
    for (int orientation = 0; orientation < 4; ++orientation)
      for (int alignment : {0, 1, 2, 3, 5, 6}) {
        // A new view is made from the same seed for each combination, so no run starts from the
        // result of another.
        auto view = RandomView(seed, o);
        TLayoutParams params;
        params.SetOrientation(orientation);
        params.HierarchyAlignment = alignment;
        // Odd seeds use the values 1 and 3, even seeds 0 and 2. Data flow views, which have even
        // seeds, are therefore never tested with 1 or 3.
        params.EdgeStraightening = static_cast<int>(seed % 4);
        RunTag(*view, "LAYOUT_HIERARCHY", params);
        std::vector<TLayoutRect> rects;
        for (size_t h = 0; h < view->ElementCount(); ++h) {
          const auto &e = view->Element(h);
          if (e.Kind == TMemoryLayoutView::TKind::Box || e.Kind == TMemoryLayoutView::TKind::NestedBox) {
            // Checked before the overlap test because comparisons with NaN are false and could
            // make a broken rectangle look free of overlap.
            ASSERT_TRUE(Finite(e.Rect));
            rects.push_back(e.Rect);
          }
        }
        for (size_t i = 0; i < rects.size(); ++i)
          for (size_t j = i + 1; j < rects.size(); ++j)
            ASSERT_FALSE(Overlap(rects[i], rects[j]))
                << "seed " << seed << " orientation " << orientation << " alignment " << alignment;
      }
  }
}

TEST(LayoutHierarchy, BarycentreAlignmentOfAVeryDeepChainNeedsNoDeepStack) {
  // One box per layer: placing by barycentre walks down every layer.
  std::vector<std::string> ids;
  // With 100000 layers, a placement that called itself once per layer would risk running out of
  // stack, so the walk has to be iterative.
  for (int i = 0; i < 100000; ++i) ids.push_back("N" + std::to_string(i));
  auto view = Chain(ids);
  TLayoutParams params;
  params.HierarchyAlignment = 6;
  RunTag(*view, "LAYOUT_HIERARCHY", params);
  // Only every 997th pair is checked, which still samples the whole depth of the chain.
  for (size_t i = 0; i + 1 < ids.size(); i += 997) {
    ASSERT_TRUE(Finite(view->Rect(ids[i])));
    EXPECT_GT(view->Centre(ids[i]).Y, view->Centre(ids[i + 1]).Y) << i;
  }
}

TEST(LayoutHierarchy, LoopsStayWithTheirBox) {
  const char *tags[] = {"LAYOUT_HIERARCHY", "REFINE_LAYOUT_HIERARCHY", "ALIGN_LINEARLY", "LAYOUT_FORCEDIRECTED",
                        "LAYOUT_CIRCLE",    "LAYOUT_CIRCULAR",         "LAYOUT_RADIALTREE"};
  for (const char *tag : tags) {
    auto view = Chain({"A", "B", "C"});
    view->AddArrow("AA", "A", "A", {{0.5, 2}, {-0.5, 2}});
    view->AddArrow("CC", "C", "C");
    const TLayoutPoint a0 = view->Centre("A");
    TLayoutParams params;
    RunTag(*view, tag, params);
    const TLayoutPoint a = view->Centre("A");
    const auto cps = view->ControlPoints("AA");
    ASSERT_EQ(cps.size(), 2u) << tag;
    // The offset of the bend from the centre of its box must be the same before and after. The
    // tolerance allows for rounding when the box is shifted.
    EXPECT_NEAR(cps[0].X - a.X, 0.5 - a0.X, 1e-9) << tag;
    EXPECT_NEAR(cps[0].Y - a.Y, 2 - a0.Y, 1e-9) << tag;
    EXPECT_NEAR(cps[1].X - a.X, -0.5 - a0.X, 1e-9) << tag;
    EXPECT_TRUE(view->ControlPoints("CC").empty()) << tag;
  }
  // A box with only its loop selected: every node has an in-edge.
  for (const char *tag : tags) {
    auto view = Chain({"A", "B"});
    view->AddArrow("AA", "A", "A", {{1, 3}});
    // B and AB are not selected, so A is the only box to place and has to end where it began. Its
    // loop gives it an incoming arrow, so code that looks for a start node without one finds none.
    view->SelectOid("A");
    view->SelectOid("AA");
    const TLayoutPoint a0 = view->Centre("A");
    TLayoutParams params;
    RunTag(*view, tag, params);
    EXPECT_NEAR(view->Centre("A").X, a0.X, 1e-9) << tag;
    EXPECT_NEAR(view->Centre("A").Y, a0.Y, 1e-9) << tag;
    EXPECT_EQ(view->ControlPoints("AA"), (std::vector<TLayoutPoint>{{1, 3}})) << tag;
  }
}

TEST(LayoutHierarchy, RefineKeepsLayersAndBends) {
  TMemoryLayoutView view;
  view.AddBoxAt("A", 0, 10, 2, 1);
  // A covers y 9.5 to 10.5 and B 9.7 to 10.7. The run must treat them as one layer and bring them
  // to the same y, with A still on the left.
  view.AddBoxAt("B", 9, 10.2, 2, 1);  // same geometric layer as A
  view.AddBoxAt("C", 4, 0, 2, 1);
  view.AddArrow("AC", "A", "C", {{1, 6}, {3, 3}});
  view.AddArrow("BC", "B", "C");
  TLayoutParams params;
  RunTag(view, "REFINE_LAYOUT_HIERARCHY", params);
  EXPECT_EQ(view.Centre("A").Y, view.Centre("B").Y);
  EXPECT_LT(view.Centre("A").X, view.Centre("B").X);
  EXPECT_GT(view.Centre("A").Y, view.Centre("C").Y);
  // Only the number of bends is checked, since their positions may change. The full layout would
  // remove them, because AC joins neighbouring layers.
  EXPECT_EQ(view.ControlPoints("AC").size(), 2u);
}

TEST(LayoutHierarchy, AlignLinearlySpreadsBoxesEvenly) {
  TMemoryLayoutView view;
  view.AddBoxAt("A", 0, 0, 2, 1);
  view.AddBoxAt("B", 5, 7, 2, 1);
  view.AddBoxAt("C", -3, 2, 2, 1);
  view.AddBoxAt("D", 9, 3, 2, 1);
  view.AddArrow("AB", "A", "B");
  view.AddArrow("BC", "B", "C");
  view.AddArrow("CD", "C", "D");
  TLayoutParams params;
  RunTag(view, "ALIGN_LINEARLY", params);
  const TLayoutPoint a = view.Centre("A"), b = view.Centre("B"), c = view.Centre("C"), d = view.Centre("D");
  // A and D keep their distance of (9, 3), and B and C divide it into thirds: B ends at (3, 1)
  // from A, and C at x 6 from A. The division by three is why a small tolerance is used.
  EXPECT_NEAR(b.X - a.X, (d.X - a.X) / 3, 1e-12);
  EXPECT_NEAR(b.Y - a.Y, (d.Y - a.Y) / 3, 1e-12);
  EXPECT_NEAR(c.X - a.X, 2 * (d.X - a.X) / 3, 1e-12);
  EXPECT_NEAR(d.X - a.X, 9, 1e-12);
  EXPECT_NEAR(d.Y - a.Y, 3, 1e-12);
}

}  // namespace
}  // namespace layout::test
