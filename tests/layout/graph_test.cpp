// Binding a view into the layout graph, groups, the GROUP command and the
// write-back protocol.
#include <algorithm>

#include "layout_test_util.h"
#include "views/layout/layoutalgoshierarchy.h"
#include "views/layout/layoututils.h"

namespace layout::test {
namespace {

// Linear search through the node array, null when the oid is not there. Members of a group are not
// in that array, so they come back as null too, which the group test below relies on.
TNode *NodeOf(TGraphLayout &g, const std::string &oid) {
  for (TNode *n : g.Nodes)
    if (n->Oid == oid) return n;
  return nullptr;
}

TEST(LayoutGraph, NestedParameterBoxEdgesRunByKind) {
  struct Case {
    int type;
    bool paramIsSource;
  };
  // T spans x -2 to 2 and y -1 to 1, so P sits in its top left corner. Types 3 and 8 run from the
  // parameter box to the task; the other four values run from the task to the box. No arrow is
  // added, so the single edge can only come from the nesting.
  const Case cases[] = {{3, true}, {8, true}, {4, false}, {9, false}, {0, false}, {7, false}};
  for (const Case &c : cases) {
    TMemoryLayoutView view;
    TLayoutHandle task = view.AddBoxAt("T", 0, 0, 4, 2);
    view.AddNestedBox(task, "P", {-2, 1, -1.5, 0.5}, c.type);
    TGraphLayout g;
    g.Init(view);
    ASSERT_EQ(g.Edges.size(), 1u) << c.type;
    TParamArrow *e = g.Edges[0]->AsParam();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->ParamNode->Oid, "P");
    EXPECT_EQ(e->Source->Oid, c.paramIsSource ? "P" : "T") << "type " << c.type;
    EXPECT_EQ(e->Target->Oid, c.paramIsSource ? "T" : "P") << "type " << c.type;
  }
}

TEST(LayoutGraph, NodeArrayOrderFollowsArrowsThenBoxes) {
  TMemoryLayoutView view;
  view.AddBoxAt("A", 0, 0, 2, 1);
  view.AddBoxAt("B", 4, 0, 2, 1);
  view.AddBoxAt("C", 8, 0, 2, 1);
  view.AddArrow("ARROW1", "C", "B");
  view.AddArrow("ARROW2", "B", "X");  // names no box: left out
  TGraphLayout g;
  g.Init(view);
  ASSERT_EQ(g.Nodes.size(), 3u);
  // ARROW1 brings in its source C, then its target B. A is touched by no arrow and comes last,
  // although it was added first.
  EXPECT_EQ(g.Nodes[0]->Oid, "C");
  EXPECT_EQ(g.Nodes[1]->Oid, "B");
  EXPECT_EQ(g.Nodes[2]->Oid, "A");
  ASSERT_EQ(g.Edges.size(), 1u);
  EXPECT_EQ(g.Edges[0]->AsArrow()->Oid, "ARROW1");
}

TEST(LayoutGraph, EmptySelectionSelectsEverythingAndKeepsIt) {
  TMemoryLayoutView view;
  TLayoutHandle t = view.AddBoxAt("T", 0, 0, 4, 2);
  view.AddNestedBox(t, "P", {-2, 1, -1.5, 0.5}, 3);
  view.AddBoxAt("U", 6, 3, 2, 1);
  view.AddArrow("ARROW1", "T", "U", {{3, 5}});
  TLayoutParams params;
  RunTag(view, "LAYOUT_HIERARCHY", params);
  for (const char *id : {"T", "P", "U", "ARROW1"}) EXPECT_TRUE(view.IsSelectedOid(id)) << id;
  // Depth 0 shows that the updates the run began were also ended.
  EXPECT_EQ(view.UpdateDepth(), 0);
  EXPECT_EQ(view.NotifiedEnds(), 0);  // the run ends its update without notification
}

TEST(LayoutGraph, BoundsMoveInwardAndRoundHalfToEven) {
  {
    TMemoryLayoutView view;
    view.AddBoxAt("A", 0, 0, 2, 2);
    TGraphLayout g;
    g.Init(view);
    EXPECT_EQ(g.GetBounds(), (TLayoutBounds{-14, -14, 14, 14}));
  }
  {
    TMemoryLayoutView view;
    view.AddBox("A", {-17.5, 20.5, 17.5, -2});  // x: -16.5 and 16.5 round to even
    TGraphLayout g;
    g.Init(view);
    // Left -17.5 moves in by 1 to -16.5 and rounds to -16, where rounding halves away from zero
    // would give -17. Top 20.5 becomes 19.5 and rounds to 20. The bottom at -2 still yields -14,
    // as the edges at -1 do in the first case, so small coordinates do not pull these bounds
    // closer than 14.
    EXPECT_EQ(g.GetBounds(), (TLayoutBounds{-16, -14, 16, 20}));
  }
}

TEST(LayoutGraph, ClassificationOfAPartialSelection) {
  TMemoryLayoutView view;
  view.AddBoxAt("A", 0, 0, 2, 1);
  view.AddBoxAt("B", 4, 0, 2, 1);
  view.AddBoxAt("C", 8, 0, 2, 1);
  view.AddArrow("AB", "A", "B");
  view.AddArrow("BC", "B", "C");
  view.AddArrow("CA", "C", "A");
  // AB is selected with both its ends, so it is an inner edge. BC is selected too, but its end C
  // is not, which makes BC a border edge and C a border node. CA is not selected and counts as
  // other, even though it touches the selected A.
  view.SelectOid("A");
  view.SelectOid("B");
  view.SelectOid("AB");
  view.SelectOid("BC");
  TGraphLayout g;
  g.Init(view);
  ASSERT_EQ(g.LayoutNodes.size(), 2u);
  ASSERT_EQ(g.InnerEdges.size(), 1u);
  EXPECT_EQ(g.InnerEdges[0]->AsArrow()->Oid, "AB");
  ASSERT_EQ(g.BorderEdges.size(), 1u);
  EXPECT_EQ(g.BorderEdges[0]->AsArrow()->Oid, "BC");
  ASSERT_EQ(g.BorderNodes.size(), 1u);
  EXPECT_EQ(g.BorderNodes[0]->Oid, "C");
  EXPECT_TRUE(g.BorderNodes[0]->Visited);  // traversals never leave through it
  ASSERT_EQ(g.OtherEdges.size(), 1u);
  EXPECT_EQ(g.OtherEdges[0]->AsArrow()->Oid, "CA");
}

// A group with two boxes and their arrow, joined to an ungrouped box.
std::unique_ptr<TMemoryLayoutView> GroupedView(bool listArrow) {
  auto view = std::make_unique<TMemoryLayoutView>();
  view->AddBoxAt("A", 0, 0, 2, 1);
  view->AddBoxAt("B", 3, -2, 2, 1);
  view->AddBoxAt("C", 10, 6, 2, 1);
  view->AddArrow("ARROW1", "A", "B", {{1, -3}, {2, -3}});
  view->AddArrow("ARROW2", "C", "A");
  // With listArrow false the group does not name ARROW1, yet the arrow joins two members and its
  // bends must still travel with them.
  view->AddGroup("ELEMENTGROUP1", {-1.5, 1, 4.5, -3.5}, listArrow ? "A B ARROW1" : "A B");
  return view;
}

TEST(LayoutGraph, GroupsMoveRigidlyAndAreWrittenFirst) {
  for (bool listArrow : {true, false}) {
    auto view = GroupedView(listArrow);
    const TLayoutPoint a0 = view->Centre("A"), b0 = view->Centre("B"), g0 = view->Centre("ELEMENTGROUP1");
    const auto cps0 = view->ControlPoints("ARROW1");
    TLayoutParams params;
    {
      // The graph lives in its own block, so it is destroyed before the runs below lay out the
      // same view.
      TGraphLayout g;
      g.Init(*view);
      // The arrow from outside ends at the group node.
      TNode *c = NodeOf(g, "C");
      ASSERT_NE(c, nullptr);
      ASSERT_EQ(c->OutEdges.size(), 1u);
      EXPECT_EQ(c->OutEdges[0]->Target->Oid, "ELEMENTGROUP1");
      EXPECT_EQ(NodeOf(g, "A"), nullptr);  // a member, not in the node array
    }
    // Every run moves the group; each must keep the inside of the group as it was.
    for (int run = 0; run < 3; ++run) {
      // The three runs use orientations 0, 1 and 2 on the same view, so an error in the offsets
      // inside the group would add up from run to run.
      params.SetOrientation(run % 4);
      RunTag(*view, "LAYOUT_HIERARCHY", params);
    }
    const TLayoutPoint a = view->Centre("A"), b = view->Centre("B"), gc = view->Centre("ELEMENTGROUP1");
    // Without this check the comparisons below would also pass for a run that moved nothing.
    EXPECT_TRUE(a.X != a0.X || a.Y != a0.Y);  // it did move
    EXPECT_NEAR(b.X - a.X, b0.X - a0.X, 1e-9);
    EXPECT_NEAR(b.Y - a.Y, b0.Y - a0.Y, 1e-9);
    EXPECT_NEAR(gc.X - a.X, g0.X - a0.X, 1e-9);
    EXPECT_NEAR(gc.Y - a.Y, g0.Y - a0.Y, 1e-9);
    const auto cps = view->ControlPoints("ARROW1");
    ASSERT_EQ(cps.size(), cps0.size()) << "listed " << listArrow;
    for (size_t i = 0; i < cps.size(); ++i) {
      EXPECT_NEAR(cps[i].X - a.X, cps0[i].X - a0.X, 1e-9) << "listed " << listArrow;
      EXPECT_NEAR(cps[i].Y - a.Y, cps0[i].Y - a0.Y, 1e-9) << "listed " << listArrow;
    }
  }
  // Write order of one run: the group rectangle before its members.
  auto view = GroupedView(true);
  TLayoutParams params;
  // Drops the writes logged so far, so the positions found below belong to a single run.
  view->ClearWriteLog();
  RunTag(*view, "LAYOUT_HIERARCHY", params);
  const auto &writes = view->RectWrites();
  auto at = [&](const char *id) {
    return std::find(writes.begin(), writes.end(), view->Find(id)) - writes.begin();
  };
  // The lambda gives the index of an element's first write, or writes.size() if it was never
  // written. The group must therefore be found before its index can be compared with those of its
  // members.
  ASSERT_LT(at("ELEMENTGROUP1"), static_cast<long>(writes.size()));
  EXPECT_LT(at("ELEMENTGROUP1"), at("A"));
  EXPECT_LT(at("ELEMENTGROUP1"), at("B"));
}

TEST(LayoutGraph, NestedGroupIsNeverTopLevel) {
  TMemoryLayoutView view;
  view.AddBoxAt("A", 0, 0, 2, 1);
  view.AddBoxAt("B", 4, 0, 2, 1);
  view.AddBoxAt("C", 9, 0, 2, 1);
  // The nested group stands first.
  view.AddGroup("ELEMENTGROUP2", {-1.5, 1, 5.5, -1}, "A B", "ELEMENTGROUP1");
  view.AddGroup("ELEMENTGROUP1", {-2, 2, 10.5, -2}, "ELEMENTGROUP2 C");
  TGraphLayout g;
  g.Init(view);
  // Only the outermost group is a node of its own; A, B, C and the inner group are reached through
  // Members.
  ASSERT_EQ(g.Nodes.size(), 1u);
  auto *top = dynamic_cast<TGroupNode *>(g.Nodes[0]);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->Oid, "ELEMENTGROUP1");
  ASSERT_EQ(top->Members.size(), 2u);
  EXPECT_EQ(top->Members[0]->Oid, "ELEMENTGROUP2");
  EXPECT_EQ(top->Members[1]->Oid, "C");
  auto *inner = dynamic_cast<TGroupNode *>(top->Members[0]);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->Members.size(), 2u);
  EXPECT_EQ(inner->Group, top);
  // Centres relative to the directly holding group.
  EXPECT_DOUBLE_EQ(inner->Members[0]->X, 0 - 2.0);
  // ELEMENTGROUP2 spans x -1.5 to 5.5 with its centre at 2, and ELEMENTGROUP1 spans -2 to 10.5
  // with its centre at 4.25. Box A at 0 is thus stored as -2, and the inner group as -2.25.
  EXPECT_DOUBLE_EQ(inner->X, 2.0 - 4.25);
}

TEST(LayoutGraph, GroupMembershipCyclesEndTheFill) {
  TMemoryLayoutView view;
  view.AddBoxAt("A", 0, 0, 2, 1);
  // ELEMENTGROUP1 lists itself and also ELEMENTGROUP2, which lists ELEMENTGROUP1 back. Following
  // either entry without a stop would never end.
  view.AddGroup("ELEMENTGROUP1", {-2, 2, 2, -2}, "ELEMENTGROUP2 ELEMENTGROUP1 A");
  view.AddGroup("ELEMENTGROUP2", {-2, 2, 2, -2}, "ELEMENTGROUP1", "ELEMENTGROUP1");
  TGraphLayout g;
  g.Init(view);
  ASSERT_EQ(g.Nodes.size(), 1u);
  auto *top = dynamic_cast<TGroupNode *>(g.Nodes[0]);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->Members.size(), 2u);  // ELEMENTGROUP2 (empty) and A
  TLayoutParams params;
  // The check here is that the run returns at all on such a group.
  RunTag(view, "LAYOUT_HIERARCHY", params);
}

TEST(LayoutGraph, GroupCommandGroupsTheSelection) {
  TMemoryLayoutView view;
  view.AddBoxAt("A", 0, 0, 2, 1);
  view.AddBoxAt("B", 4, 0, 2, 1);
  view.AddBoxAt("C", 2, -3, 2, 1);
  view.AddBoxAt("D", 20, 0, 2, 1);
  view.AddArrow("ARROW1", "A", "B", {{2, 2}});
  view.AddArrow("ARROW2", "B", "D");
  for (const char *id : {"A", "B", "C", "ARROW1"}) view.SelectOid(id);
  GroupSelection(view);
  TLayoutHandle g = view.Find("ELEMENTGROUP1");
  ASSERT_NE(g, TMemoryLayoutView::NoHandle);
  EXPECT_EQ(view.Element(g).Members, "A B C ARROW1");
  // Joint bounds: x -1..5, y -3.5..2 (the bend) grown by 0.04.
  const TLayoutRect r = view.Element(g).Rect;
  // Left comes from A (0 - 1), right from B (4 + 1), bottom from C (-3 - 0.5) and top from the
  // bend of ARROW1 at y 2. The boxes alone would end at y 0.5, so leaving out the bends would make
  // the group too low.
  EXPECT_DOUBLE_EQ(r.Left, -1.04);
  EXPECT_DOUBLE_EQ(r.Right, 5.04);
  EXPECT_DOUBLE_EQ(r.Top, 2.04);
  EXPECT_DOUBLE_EQ(r.Bottom, -3.54);
  EXPECT_EQ(view.SelectedOids(), std::vector<std::string>{"ELEMENTGROUP1"});
  // The four elements are replaced by the group in the selection with a single notification.
  EXPECT_EQ(view.SelectionNotifications(), 1);
  for (const char *id : {"A", "B", "C", "ARROW1"}) EXPECT_EQ(view.Element(id).TopLevelGroup, "ELEMENTGROUP1") << id;
  EXPECT_EQ(view.Element("D").TopLevelGroup, "");
  // ARROW2 starts at the member B but was not selected, so it stays outside the group.
  EXPECT_EQ(view.Element("ARROW2").TopLevelGroup, "");

  // With nothing selected the command makes no group of the whole view.
  TMemoryLayoutView empty;
  empty.AddBoxAt("A", 0, 0, 2, 1);
  empty.AddBoxAt("B", 4, 0, 2, 1);
  empty.AddArrow("ARROW1", "A", "B");
  // The layout commands take an empty selection as the whole view; this command must not.
  GroupSelection(empty);
  EXPECT_EQ(empty.Find("ELEMENTGROUP1"), TMemoryLayoutView::NoHandle);
  EXPECT_TRUE(empty.SelectedOids().empty());
  EXPECT_EQ(empty.Element("A").TopLevelGroup, "");
}

TEST(LayoutGraph, UnselectedElementsAreNotRewritten) {
  TMemoryLayoutView view;
  // Coordinates that do not survive a shift and back bit for bit.
  view.AddBox("A", {-7.1, 0.3, -5.9, -0.7});
  view.AddBox("B", {2.1, 5.3, 3.7, 4.1});
  view.AddBox("C", {0.1, -3.3, 1.3, -4.7});
  view.AddArrow("ARROW1", "A", "B", {{-0.3, 0.7}, {0.1, 0.9}});
  view.AddArrow("ARROW2", "B", "C");
  // A and ARROW1 stay unselected, but ARROW1 ends at B, which the run may move. They are therefore
  // known to the graph and could be written back by mistake.
  view.SelectOid("B");
  view.SelectOid("C");
  view.SelectOid("ARROW2");
  const TLayoutRect a0 = view.Rect("A");
  TLayoutParams params;
  RunTag(view, "LAYOUT_HIERARCHY", params);
  EXPECT_EQ(view.Rect("A"), a0);
  EXPECT_EQ(view.ControlPoints("ARROW1"), (std::vector<TLayoutPoint>{{-0.3, 0.7}, {0.1, 0.9}}));
  // The write log also catches a write that happens to store the old value, which the comparisons
  // above cannot see.
  for (TLayoutHandle h : view.RectWrites()) EXPECT_NE(view.Element(h).Oid, "A");
  for (TLayoutHandle h : view.PointWrites()) EXPECT_NE(view.Element(h).Oid, "ARROW1");
}

}  // namespace
}  // namespace layout::test
