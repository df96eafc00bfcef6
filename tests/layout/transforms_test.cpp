// Geometric transforms and the arrow handlers.
#include "layout_test_util.h"
#include "views/layout/layoutalgos.h"

namespace layout::test {
namespace {

// Checks the geometric transforms and the arrow handlers on views held in memory. Each test adds
// boxes by centre and size, sets the parameters that matter, runs a layout by its tag through
// RunTag, and compares the centres and bends left in the view. Runs change the view in place, so a
// second run in the same test starts from the result of the first. Y grows upwards throughout.
// Where a layout may shift the drawing as a whole, positions are compared relative to one box.
TEST(LayoutTransforms, GridPutsTenBoxesInFourColumns) {
  TMemoryLayoutView view;
  for (int i = 0; i < 10; ++i)
    view.AddBoxAt("B" + std::to_string(i), i * 1.5, (i % 3) * 2.0, 1 + (i % 4) * 0.5, 1 + (i % 2));
  view.AddArrow("ARROW1", "B0", "B1", {{3, 3}});
  TLayoutParams params;
  RunTag(view, "GRID_POSITION", params);
  const TLayoutPoint o = view.Centre("B0");
  for (int i = 0; i < 10; ++i) {
    const TLayoutPoint c = view.Centre("B" + std::to_string(i));
    EXPECT_NEAR(c.X - o.X, 4.0 * (i % 4), 1e-12) << i;
    // Ten boxes fill rows of four, four and two, left to right and then downwards: B9 is in column
    // 1 of row 2, at (4, -3) from B0.
    EXPECT_NEAR(c.Y - o.Y, -1.5 * (i / 4), 1e-12) << i;
  }
  // The bend at (3, 3) is dropped, since it would mean nothing once the boxes sit on the grid.
  EXPECT_TRUE(view.ControlPoints("ARROW1").empty());
}

TEST(LayoutTransforms, RotateQuarterTurnClockwise) {
  TMemoryLayoutView view;
  view.AddBoxAt("A", 1, 0, 2, 2);
  view.AddBoxAt("B", -1, 0, 2, 2);
  TLayoutParams params;
  params.RotationAngle = 90;
  RunTag(view, "ROTATE", params);
  // The bounds run from -2 to 2 in x and are centred on the origin, so a clockwise quarter turn
  // takes (1, 0) to (0, -1).
  EXPECT_EQ(view.Centre("A"), (TLayoutPoint{0, -1}));
  EXPECT_EQ(view.Centre("B"), (TLayoutPoint{0, 1}));
  EXPECT_EQ(view.Rect("A"), (TLayoutRect{-1, 0, 1, -2}));  // sizes stay
}

TEST(LayoutTransforms, FlipAxisZeroExchangesX) {
  TMemoryLayoutView view;
  view.AddBoxAt("A", 0, 1, 2, 2);
  view.AddBoxAt("B", 4, 3, 2, 2);
  TLayoutParams params;
  params.FlipDirection = 0;
  RunTag(view, "FLIP", params);
  // The bounds run from -1 to 5 in x, so the mirror line is x = 2 and each x becomes 4 - x; y is
  // untouched.
  EXPECT_EQ(view.Centre("A"), (TLayoutPoint{4, 1}));
  EXPECT_EQ(view.Centre("B"), (TLayoutPoint{0, 3}));
  params.FlipDirection = 1;
  RunTag(view, "FLIP", params);
  // This flip starts from the result of the first, so A keeps its new x of 4 while its y goes from
  // 1 to 3 about the line y = 2.
  EXPECT_EQ(view.Centre("A"), (TLayoutPoint{4, 3}));
  EXPECT_EQ(view.Centre("B"), (TLayoutPoint{0, 1}));
}

TEST(LayoutTransforms, StretchHorizontallyOnly) {
  TMemoryLayoutView view;
  view.AddBoxAt("A", 0, 0, 2, 2);
  view.AddBoxAt("B", 4, 5, 2, 2);
  view.AddBoxAt("C", 10, -2, 2, 2);
  view.AddArrow("ARROW1", "A", "C", {{6, 1}});
  TLayoutParams params;
  // The amount is a percentage: 100 would leave distances as they are, 200 doubles them.
  params.StretchAmount = 200;
  params.StretchVertical = false;
  RunTag(view, "STRETCH", params);
  // Centre x 5: every horizontal distance from it doubles, y stays.
  EXPECT_EQ(view.Centre("A"), (TLayoutPoint{-5, 0}));
  EXPECT_EQ(view.Centre("B"), (TLayoutPoint{3, 5}));
  EXPECT_EQ(view.Centre("C"), (TLayoutPoint{15, -2}));
  // Bends stretch about the same centre as the boxes: 5 + 2 * (6 - 5) = 7.
  EXPECT_EQ(view.ControlPoints("ARROW1"), (std::vector<TLayoutPoint>{{7, 1}}));
}

TEST(LayoutTransforms, CentreOfMassGoesToTheOrigin) {
  TMemoryLayoutView view;
  view.AddBoxAt("A", 5, 5, 2, 2);
  view.AddArrow("ARROW1", "A", "A", {{7, 5}});
  TLayoutParams params;
  RunTag(view, "CENTER_MASS", params);
  // The bend weighs as much as the box: the mean of (5, 5) and (7, 5) is (6, 5), which moves to
  // the origin. The middle of the bounds, x = 5.5, would have put A at -0.5 instead.
  EXPECT_EQ(view.Centre("A"), (TLayoutPoint{-1, 0}));
  EXPECT_EQ(view.ControlPoints("ARROW1"), (std::vector<TLayoutPoint>{{1, 0}}));
  EXPECT_EQ(view.UpdateDepth(), 0);
}

TEST(LayoutTransforms, AlignBoxesOnOneLine) {
  TMemoryLayoutView view;
  view.AddBoxAt("A", 0, 0, 2, 2);
  view.AddBoxAt("B", 6, 4, 4, 2);
  view.AddBoxAt("C", 2, 9, 2, 2);
  TLayoutParams params;
  RunTag(view, "ALIGN_VERTICALLY", params);
  // x from -1 to 8: the middle 3.5.
  for (const char *id : {"A", "B", "C"}) EXPECT_EQ(view.Centre(id).X, 3.5) << id;
  EXPECT_EQ(view.Centre("C").Y, 9);
  RunTag(view, "ALIGN_HORIZONTALLY", params);
  // The y extent runs from -1 to 10, so the middle is 4.5.
  for (const char *id : {"A", "B", "C"}) EXPECT_EQ(view.Centre(id).Y, 4.5) << id;
}

TEST(LayoutTransforms, SnapRowsColumnsAndCells) {
  {
    TMemoryLayoutView view;
    view.AddBoxAt("A", 0, 0, 2, 2);
    view.AddBoxAt("B", 5, 0.5, 2, 2);  // vertical extents overlap: one row
    TLayoutParams params;
    RunTag(view, "LAYOUT_SNAP", params);
    EXPECT_EQ(view.Centre("A").Y, view.Centre("B").Y);
    // Half of A, a gap of 1 and half of B: the boxes are drawn together from 5 apart to 3.
    EXPECT_EQ(view.Centre("B").X - view.Centre("A").X, 1 + 1 + 1);
  }
  {
    // Three boxes in one row and one column, the left-hand one of the first
    // pair further right: every box still gets a cell of its own.
    TMemoryLayoutView view;
    view.AddBoxAt("A", 0.5, 0, 1, 1);
    view.AddBoxAt("B", 0.2, 0, 1, 1);
    view.AddBoxAt("C", 0.8, 0, 1, 1);
    TLayoutParams params;
    RunTag(view, "LAYOUT_SNAP", params);
    const double a = view.Centre("A").X, b = view.Centre("B").X, c = view.Centre("C").X;
    // The cells follow the x order 0.2, 0.5, 0.8, which is B, A, C and not the order of insertion.
    EXPECT_LT(b, a);
    EXPECT_LT(a, c);
    // Half-widths of 0.5 on both sides plus the gap of 1 make 2.
    EXPECT_EQ(a - b, 2);
    EXPECT_EQ(c - a, 2);
  }
}

TEST(LayoutTransforms, RemoveControlPoints) {
  // Each strategy needs a fresh view, because a run removes bends for good.
  auto make = [] {
    auto view = std::make_unique<TMemoryLayoutView>();
    view->AddBoxAt("A", 0, 0, 1, 1);
    view->AddBoxAt("B", 4, 4, 1, 1);
    view->AddArrow("ARROW1", "A", "B", {{1, 1}, {2, 2}, {2, 4}});
    return view;
  };
  struct Case {
    int strategy;
    std::vector<TLayoutPoint> kept;
  };
  // (1, 1) lies on the line to (2, 2); (2, 2) and (2, 4) are corners.
  for (const Case &c : {Case{0, {}}, Case{1, {{2, 2}, {2, 4}}}}) {
    auto view = make();
    TLayoutParams params;
    params.CptsRemoval = c.strategy;
    RunTag(*view, "REMOVE_CONTROLPOINTS", params);
    EXPECT_EQ(view->ControlPoints("ARROW1"), c.kept) << c.strategy;
    EXPECT_EQ(view->Centre("A"), (TLayoutPoint{0, 0}));
  }
}

TEST(LayoutTransforms, StraightenEdges) {
  auto make = [] {
    auto view = std::make_unique<TMemoryLayoutView>();
    view->AddBoxAt("A", 0, 0, 1, 1);
    view->AddBoxAt("B", 8, 0, 1, 1);
    view->AddBoxAt("C", 4, 0, 2, 2);  // stands where A->B's bend would go
    view->AddBoxAt("D", 0, -6, 1, 1);
    view->AddBoxAt("E", 8, -6, 1, 1);
    view->AddArrow("ARROW1", "A", "B", {{4, 3}});
    view->AddArrow("ARROW2", "D", "E", {{2, -5.5}, {7, -6.5}});
    view->AddArrow("ARROW3", "A", "A", {{1, 2}, {-1, 2}});  // a loop stays a loop
    return view;
  };
  struct Case {
    int strategy;
    std::vector<TLayoutPoint> ab, de;
  };
  // Bends are given relative to A, which starts at the origin. Strategy 1 spreads them evenly on
  // the straight line: one bend goes to the half, (4, 0), two go to the thirds, 8/3 and 16/3.
  // Strategy 2 does the same but leaves ARROW1 alone, because (4, 0) lies inside C.
  const Case cases[] = {
      {0, {{4, 3}}, {{2, -5.5}, {7, -6.5}}},
      {1, {{4, 0}}, {{8.0 / 3, -6}, {16.0 / 3, -6}}},
      {2, {{4, 3}}, {{8.0 / 3, -6}, {16.0 / 3, -6}}},
      // Removal where the corner's stand-in point is free.
      {3, {{4, 3}}, {}},
  };
  for (const Case &c : cases) {
    auto view = make();
    TLayoutParams params;
    params.EdgeStraightening = c.strategy;
    RunTag(*view, "STRAIGHTEN_EDGES", params);
    // The selection keeps the centre of its bounds, bends included, so the
    // drawing may shift as a whole: compare relative to box A.
    const TLayoutPoint o = view->Centre("A");
    // Under strategy 1 the highest point drops from the bend at 3 to the loop's bends at 2 while
    // the lowest stays at -6.5, so holding the centre lifts everything by 0.5. A and B must rise
    // together.
    EXPECT_EQ(view->Centre("B").Y, o.Y);
    // The size check comes first so that the loop cannot index past the shorter list; the
    // tolerance is there because thirds are not exact in binary.
    auto near = [&](const std::vector<TLayoutPoint> &a, const std::vector<TLayoutPoint> &b) {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i].X - o.X - b[i].X) > 1e-12 || std::fabs(a[i].Y - o.Y - b[i].Y) > 1e-12) return false;
      return true;
    };
    EXPECT_TRUE(near(view->ControlPoints("ARROW1"), c.ab)) << c.strategy;
    EXPECT_TRUE(near(view->ControlPoints("ARROW2"), c.de)) << c.strategy;
    EXPECT_TRUE(near(view->ControlPoints("ARROW3"), {{1, 2}, {-1, 2}})) << c.strategy;
  }
}

}  // namespace
}  // namespace layout::test
