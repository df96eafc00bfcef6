// The layout factory, and the properties every layout keeps.
#include <algorithm>
#include <set>

#include "layout_test_util.h"
#include "model/base/dbg.h"
#include "views/layout/layoutalgoshierarchy.h"
#include "views/layout/layoututils.h"

namespace layout::test {
namespace {

// Compares what the layout registry and the layouts themselves do with what a set of views looked
// like beforehand. A test builds a hand-made or random in-memory view, notes its positions or
// copies it, lets RunTag apply a tag, and then checks finiteness, unmoved elements, a kept centre
// or a rigid group. The tag list here drives those loops, and the first test holds it equal to the
// registry, so a newly registered tag fails there until it is added and thereby covered by the
// rest. The views carry the state between steps, so the copy or measurement must be taken after
// selecting and before running.
const std::vector<std::string> AllTags = {
    "LAYOUT_RADIALTREE",    "LAYOUT_SELECTION", "LAYOUT_SPRINGEMBEDDER",   "LAYOUT_CIRCULAR",
    "LAYOUT_CIRCLE",        "LAYOUT_SNAP",      "LAYOUT_FORCEDIRECTED",    "GRID_POSITION",
    "CENTER_MASS",          "ROTATE",           "FLIP",                    "STRETCH",
    "STRAIGHTEN_EDGES",     "REFINE_LAYOUT_HIERARCHY", "REMOVE_CONTROLPOINTS", "LAYOUT_HIERARCHY",
    "ALIGN_VERTICALLY",     "ALIGN_HORIZONTALLY", "ALIGN_LINEARLY"};

TEST(LayoutFactory, NineteenTagsIgnoringCase) {
  // Both lists are sorted before comparing, so the order of registration does not matter but a
  // missing, extra or doubled tag does.
  std::vector<std::string> tags = RegisteredLayoutTags();
  std::vector<std::string> want = AllTags;
  std::sort(tags.begin(), tags.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(tags, want);

  auto lower = CreateLayout("layout_hierarchy");
  ASSERT_NE(lower, nullptr);
  EXPECT_NE(dynamic_cast<THierarchyGraphLayout *>(lower.get()), nullptr);
  // A tag that differs from a registered one only in case counts as taken, and the refusal shows
  // as a false return.
  EXPECT_FALSE(RegisterLayout("Layout_Hierarchy", [] { return std::make_unique<TGraphLayout>(); }));

  // Both objects are alive at the same time, so different addresses prove that a call makes a new
  // layout instead of handing out a shared one.
  auto a = CreateLayout("ROTATE"), b = CreateLayout("ROTATE");
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a.get(), b.get());
}

TEST(LayoutFactory, UnknownTagLogsOneLine) {
  // Lines logged by earlier code would spoil the count of exactly one, so the log is emptied
  // first.
  Dbg().Clear();
  EXPECT_EQ(CreateLayout("LAYOUT_NOTHING"), nullptr);
  const auto lines = Dbg().Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Layout Factory >> Unknown layout tag: LAYOUT_NOTHING"), std::string::npos) << lines[0];

  TMemoryLayoutView view;
  view.AddBoxAt("A", 0, 0, 1, 1);
  EXPECT_FALSE(ApplyLayout(view, "nope"));
  EXPECT_TRUE(view.SelectedOids().empty());  // nothing bound, nothing selected
}

// Centre of the bounds the layouts keep: selected boxes, and the bends of
// selected arrows that do not join a selected box to an unselected one.
TLayoutPoint SelectionCentre(const TMemoryLayoutView &view) {
  // The bounds start from the first point added, not from zero. Otherwise a lone box spanning 10
  // to 12 would give a middle of 6 instead of 11, because the origin would be drawn into the
  // bounds.
  bool any = false;
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  auto add = [&](double x, double y) {
    if (!any) {
      minX = maxX = x;
      minY = maxY = y;
      any = true;
    }
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  };
  for (size_t h = 0; h < view.ElementCount(); ++h) {
    const auto &e = view.Element(h);
    if (e.Selected && (e.Kind == TMemoryLayoutView::TKind::Box || e.Kind == TMemoryLayoutView::TKind::NestedBox)) {
      // Two opposite corners are enough, and since both go through min and max it does not matter
      // whether Top or Bottom is the larger number.
      add(e.Rect.Left, e.Rect.Top);
      add(e.Rect.Right, e.Rect.Bottom);
    }
  }
  // This must run between the two loops: without a selected box the origin joins the bounds even
  // if bends follow. A lone selected arrow with one bend at (4, 2) and unselected ends then gives
  // bounds 0..4 by 0..2 and the centre (2, 1).
  if (!any) add(0, 0);
  for (size_t h = 0; h < view.ElementCount(); ++h) {
    const auto &e = view.Element(h);
    if (e.Kind != TMemoryLayoutView::TKind::Arrow || !e.Selected) continue;
    // Equal flags pass, so a selected arrow between two unselected boxes still contributes its
    // bends.
    if (view.IsSelectedOid(e.Id1) != view.IsSelectedOid(e.Id2)) continue;
    for (const TLayoutPoint &p : e.ControlPoints) add(p.X, p.Y);
  }
  return {(minX + maxX) / 2, (minY + maxY) / 2};
}

TEST(LayoutFactory, EveryLayoutKeepsTheUnselectedAndTheCentre) {
  for (const std::string &tag : AllTags)
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
      TRandomViewOptions o;
      o.DataFlow = seed % 2 == 0;
      auto view = RandomView(seed * 31, o);
      // A partial selection of about half of the elements (all for seed 1).
      std::mt19937 rng(seed);
      // Arrows are drawn by the same coin as boxes, so selected arrows with unselected ends, and
      // the reverse, occur too.
      for (size_t h = 0; h < view->ElementCount(); ++h)
        if (seed == 1 || rng() % 2) view->Select(h);
      const bool all = seed == 1;
      // Copied after selecting, so its Selected flags tell what was selected when the run began,
      // whatever the layout does to the selection.
      const TMemoryLayoutView before = *view;
      const TLayoutPoint c0 = SelectionCentre(*view);
      TLayoutParams params;
      // The remainders walk through the settings as the seed goes from 1 to 8: orientation and
      // straightening take 0 to 3, alignment 0 to 6 and selection mode 0 to 4. The angle runs from
      // 30 to 240 and the stretch from 70 to 210.
      params.SetOrientation(static_cast<int>(seed % 4));
      params.HierarchyAlignment = static_cast<int>(seed % 7);
      params.EdgeStraightening = static_cast<int>(seed % 4);
      params.CptsRemoval = static_cast<int>(seed % 2);
      params.SelectionMode = static_cast<int>(seed % 5);
      params.RotationAngle = 30.0 * seed;
      params.StretchAmount = 50.0 + 20 * seed;
      params.MaxSpringIter = 10;
      RunTag(*view, tag, params);
      // A depth of zero means that the run closed as many update brackets as it opened.
      EXPECT_EQ(view->UpdateDepth(), 0) << tag;
      for (size_t h = 0; h < view->ElementCount(); ++h) {
        const auto &was = before.Element(h);
        const auto &now = view->Element(h);
        ASSERT_TRUE(Finite(now.Rect)) << tag << " seed " << seed << " " << now.Oid;
        for (const TLayoutPoint &p : now.ControlPoints)
          ASSERT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y)) << tag << " " << now.Oid;
        // The flag comes from the copy, so an element that the selection layout has newly selected
        // must still be in its old place. The finiteness checks stand above this line because they
        // apply to selected elements as well.
        if (all || was.Selected) continue;
        EXPECT_EQ(now.Rect, was.Rect) << tag << " seed " << seed << " moved unselected " << now.Oid;
        EXPECT_EQ(now.ControlPoints, was.ControlPoints) << tag << " seed " << seed << " bent unselected " << now.Oid;
      }
      // LAYOUT_SELECTION changes which elements are selected, so the two centres would be taken
      // over different sets. Both tags skip just the centre check and have passed the ones above.
      if (tag == "CENTER_MASS" || tag == "LAYOUT_SELECTION") continue;
      const TLayoutPoint c1 = SelectionCentre(*view);
      EXPECT_NEAR(c1.X, c0.X, 1e-7) << tag << " seed " << seed;
      EXPECT_NEAR(c1.Y, c0.Y, 1e-7) << tag << " seed " << seed;
    }
}

TEST(LayoutFactory, EveryLayoutKeepsGroupsRigid) {
  for (const std::string &tag : AllTags) {
    TMemoryLayoutView view;
    view.AddBoxAt("A", 0, 0, 2, 1);
    view.AddBoxAt("B", 3, -2, 2, 1);
    view.AddBoxAt("C", 10, 6, 2, 1);
    view.AddBoxAt("D", -6, 3, 2, 1);
    // Joins two members and is listed, so its bends must travel with the group. ARROW2 and ARROW3
    // cross the group's border, and their bends are not checked.
    view.AddArrow("ARROW1", "A", "B", {{1, -3}, {2, -3}});
    view.AddArrow("ARROW2", "C", "A");
    view.AddArrow("ARROW3", "B", "D", {{-2, -1}});
    view.AddArrow("ARROW4", "B", "A", {{2.5, 0.5}});  // not listed in the group
    view.AddGroup("ELEMENTGROUP1", {-1.5, 1, 4.5, -3.5}, "A B ARROW1");
    TLayoutParams params;
    params.RotationAngle = 90;
    params.StretchAmount = 150;
    // The second run starts from the result of the first, which is why the starting positions are
    // read again inside the loop.
    for (int run = 0; run < 2; ++run) {
      const TLayoutPoint a0 = view.Centre("A"), b0 = view.Centre("B"), g0 = view.Centre("ELEMENTGROUP1");
      const auto c1 = view.ControlPoints("ARROW1"), c4 = view.ControlPoints("ARROW4");
      RunTag(view, tag, params);
      const TLayoutPoint a = view.Centre("A"), b = view.Centre("B"), g = view.Centre("ELEMENTGROUP1");
      // The shift of A is the yardstick for the whole group. If A goes from (0, 0) to (5, 2), B
      // must go from (3, -2) to (8, 0). Turning or stretching the group would change the vector
      // from A to B and fail here.
      const TLayoutPoint d{a.X - a0.X, a.Y - a0.Y};
      EXPECT_NEAR(b.X - b0.X, d.X, 1e-9) << tag;
      EXPECT_NEAR(b.Y - b0.Y, d.Y, 1e-9) << tag;
      EXPECT_NEAR(g.X - g0.X, d.X, 1e-9) << tag;
      EXPECT_NEAR(g.Y - g0.Y, d.Y, 1e-9) << tag;
      for (const auto &[was, id] : {std::pair{c1, "ARROW1"}, std::pair{c4, "ARROW4"}}) {
        const auto now = view.ControlPoints(id);
        // A dropped or added bend breaks rigidity too, and the loop below indexes both lists by
        // the same i, so the sizes must agree first.
        ASSERT_EQ(now.size(), was.size()) << tag << " " << id;
        for (size_t i = 0; i < now.size(); ++i) {
          EXPECT_NEAR(now[i].X - was[i].X, d.X, 1e-9) << tag << " " << id;
          EXPECT_NEAR(now[i].Y - was[i].Y, d.Y, 1e-9) << tag << " " << id;
        }
      }
    }
  }
}

// Two runs on equal views give equal results, and every write of a run lands
// inside an update bracket of the model.
TEST(LayoutFactory, EveryLayoutIsDeterministicAndWritesInOneBracket) {
  for (const std::string &tag : AllTags)
    for (std::uint32_t seed : {3u, 4u}) {
      TRandomViewOptions o;
      o.DataFlow = seed % 2 == 0;
      auto first = RandomView(seed * 7, o);
      for (size_t h = 0; h < first->ElementCount(); h += 3) first->Select(h);
      // Copied before the first run and after selecting, so both runs start from the same geometry
      // and selection. They also share params, so a setting left changed by the first run can show
      // up as a difference.
      TMemoryLayoutView second = *first;
      TLayoutParams params;
      params.RotationAngle = 30;
      params.StretchAmount = 150;
      params.MaxSpringIter = 10;
      params.EdgeStraightening = 2;
      params.HierarchyAlignment = 6;
      RunTag(*first, tag, params);
      RunTag(second, tag, params);
      EXPECT_EQ(first->UnbracketedWrites(), 0) << tag;
      for (size_t h = 0; h < first->ElementCount(); ++h) {
        const auto &a = first->Element(h), &b = second.Element(h);
        // Compared exactly, without a tolerance: the same steps on the same input must give the
        // same doubles.
        EXPECT_EQ(a.Rect, b.Rect) << tag << " " << a.Oid;
        EXPECT_EQ(a.ControlPoints, b.ControlPoints) << tag << " " << a.Oid;
        EXPECT_EQ(a.Selected, b.Selected) << tag << " " << a.Oid;
      }
    }
}

// Random views with a group holding a nested group, partly selected: every
// layout leaves finite coordinates and moves everything inside the group by
// one offset (boxes, their parameter boxes, the nested group, and the bends
// of arrows between members, listed or not).
TEST(LayoutFactory, EveryLayoutOnRandomGroupedViews) {
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    TRandomViewOptions o;
    o.DataFlow = seed % 2 == 1;
    auto base = RandomView(seed * 101, o);
    // Members: top-level boxes 3..5 in the outer group, 6..7 in the nested
    // one, each with its parameter boxes.
    auto withNested = [&](int box, std::vector<std::string> &ids) {
      const std::string id = "RBOX" + std::to_string(box);
      ids.push_back(id);
      // The nested boxes go into the member list by their own ids, so they are checked for the
      // common offset like their parents.
      for (TLayoutHandle n : base->Element(id).Nested) ids.push_back(base->Element(n).Oid);
    };
    std::vector<std::string> outer, inner;
    for (int b = 3; b <= 5; ++b) withNested(b, outer);
    for (int b = 6; b <= 7; ++b) withNested(b, inner);
    auto text = [](const std::vector<std::string> &ids) {
      std::string t;
      for (const std::string &id : ids) t += (t.empty() ? "" : " ") + id;
      return t;
    };
    std::vector<std::string> all = outer;
    all.insert(all.end(), inner.begin(), inner.end());
    std::string listed;  // every other arrow between members is listed
    std::vector<std::string> memberArrows;
    for (size_t h = 0; h < base->ElementCount(); ++h) {
      const auto &e = base->Element(h);
      if (e.Kind != TMemoryLayoutView::TKind::Arrow) continue;
      if (std::find(all.begin(), all.end(), e.Id1) == all.end() || std::find(all.begin(), all.end(), e.Id2) == all.end())
        continue;
      memberArrows.push_back(e.Oid);
      // The size is taken after the push, so the first, third and fifth arrows are listed and the
      // second and fourth are not. All of them stay in memberArrows and are checked alike.
      if (memberArrows.size() % 2) listed += " " + e.Oid;
    }
    // The nested group names its parent here, and the outer group lists it as a member below; the
    // two entries have to agree.
    base->AddGroup("ELEMENTGROUP2", {-3, 3, 3, -3}, text(inner), "ELEMENTGROUP1");
    base->AddGroup("ELEMENTGROUP1", {-13, 13, 13, -13}, text(outer) + " ELEMENTGROUP2" + listed);
    for (const std::string &tag : AllTags) {
      TMemoryLayoutView view = *base;
      // Seeded anew for each tag, so all tags meet the same selection for a given seed. Seeds 1
      // and 2 run with nothing selected.
      std::mt19937 rng(seed);
      if (seed > 2)
        for (size_t h = 0; h < view.ElementCount(); ++h)
          if (rng() % 2) view.Select(h);
      TLayoutParams params;
      params.SetOrientation(static_cast<int>(seed % 4));
      params.HierarchyAlignment = static_cast<int>(seed % 7);
      params.EdgeStraightening = static_cast<int>(seed % 4);
      params.SelectionMode = static_cast<int>(seed % 5);
      params.RotationAngle = 45;
      params.MaxSpringIter = 5;
      params.NodeSep = seed % 3 == 0 ? 0 : 1;
      RunTag(view, tag, params);
      // The outer group's own shift is the offset that its members, the nested group and the inner
      // bends must share.
      const TLayoutPoint g0 = base->Centre("ELEMENTGROUP1"), g = view.Centre("ELEMENTGROUP1");
      const TLayoutPoint d{g.X - g0.X, g.Y - g0.Y};
      for (size_t h = 0; h < view.ElementCount(); ++h) {
        const auto &e = view.Element(h);
        ASSERT_TRUE(Finite(e.Rect)) << tag << " " << e.Oid;
        for (const TLayoutPoint &p : e.ControlPoints) ASSERT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y)) << tag;
      }
      std::vector<std::string> moved = all;
      moved.push_back("ELEMENTGROUP2");
      for (const std::string &id : moved) {
        const TLayoutPoint was = base->Centre(id), now = view.Centre(id);
        EXPECT_NEAR(now.X - was.X, d.X, 1e-9) << tag << " seed " << seed << " " << id;
        EXPECT_NEAR(now.Y - was.Y, d.Y, 1e-9) << tag << " seed " << seed << " " << id;
      }
      for (const std::string &id : memberArrows) {
        const auto was = base->ControlPoints(id), now = view.ControlPoints(id);
        ASSERT_EQ(now.size(), was.size()) << tag << " " << id;
        for (size_t i = 0; i < now.size(); ++i) {
          EXPECT_NEAR(now[i].X - was[i].X, d.X, 1e-9) << tag << " seed " << seed << " " << id;
          EXPECT_NEAR(now[i].Y - was[i].Y, d.Y, 1e-9) << tag << " seed " << seed << " " << id;
        }
      }
    }
  }
}

}  // namespace
}  // namespace layout::test
