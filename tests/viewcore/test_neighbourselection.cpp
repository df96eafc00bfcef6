// Views derived from a selection's data-flow neighbourhood, built on the
// example document; no display involved.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "model/check/zqrchecker_facade.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrview.h"
#include "views/core/neighbourselection.h"

namespace {

// Built from the source directory given as a macro at compile time, so the test does not depend on
// the directory it is started in. The OIDs used below are those of this document and have to
// change along with it.
std::string NeighbourExample() { return std::string(VDR_SOURCE_DIR) + "/examples/orders.qvl"; }

// Loads the example document for each test, sets a selection by OID, lets
// TNeighbourSelectionManager build a view from it and reads the resulting XML back as sets of
// references. The built view becomes part of the process in the model, so views and selection
// entries pile up until the document is loaded again.
class NeighbourViews : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterDataClasses();
    // A fatal assertion in SetUp keeps the test body from running, so the tests can rely on a
    // loaded document.
    ASSERT_TRUE(model.LoadFromFile(NeighbourExample()));
  }
  // Each call hands out a new wrapper that the caller owns. The manager takes a bare pointer to
  // it, so the wrapper has to live until BuildView has returned.
  std::unique_ptr<TZQRView> DataFlow() { return As<TZQRView>(model.ObjectForNode(model.FindNodeByOID("VIEW75"))); }
  // Replaces the selection instead of adding to it. Earlier builds may have put tasks and
  // constants into it, and these would act as extra starting points.
  void SelectOIDs(const std::vector<std::string> &oids) {
    model.Selection().ClearSilently();
    for (const auto &oid : oids) model.Selection().Add(model.FindNodeByOID(oid));
  }
  // The source view is a local and is gone on return; the caller gets only the new view, or null
  // when none was built.
  std::unique_ptr<TZQRView> Build(int mode, const std::vector<std::string> &selection) {
    SelectOIDs(selection);
    auto view = DataFlow();
    TNeighbourSelectionManager manager(mode, view.get());
    return manager.BuildView();
  }
  // REF of each top-level box, with its kind: "ACTIVITY114:0".
  static std::multiset<std::string> TopBoxes(TZQRView *view) {
    std::multiset<std::string> out;
    for (pugi::xml_node b : view->ChildNodes("BOXES", "RBOX"))
      out.insert(GetStrAttr(b, "REF") + ":" + GetStrAttr(b, "TYPE"));
    return out;
  }
  static std::set<std::string> ArrowRefs(TZQRView *view) {
    std::set<std::string> out;
    for (pugi::xml_node a : view->ChildNodes("ARROWS", "ARROW")) out.insert(GetStrAttr(a, "REF"));
    return out;
  }
  // REFs of the parameter boxes nested in the top-level box standing for ref.
  static std::set<std::string> ParamsOf(TZQRView *view, const std::string &ref, int kind) {
    std::set<std::string> out;
    for (pugi::xml_node b : view->ChildNodes("BOXES", "RBOX"))
      if (GetStrAttr(b, "REF") == ref && GetIntAttr(b, "TYPE") == kind)
        for (pugi::xml_node p = b.child("BOXES").child("RBOX"); p; p = p.next_sibling("RBOX"))
          out.insert(GetStrAttr(p, "REF"));
    return out;
  }

  TZQRDataModel model;
};

TEST_F(NeighbourViews, EachModeFollowsTheBindingsItShould) {
  // The example's chain: process input -> Fetch -> Price (+ constant) -> Sum
  // -> Bill -> process output.
  struct TCase {
    const char *what;
    int mode;
    std::vector<std::string> selection;
    // The number after the colon is the box's TYPE: in these rows 0 goes with activities, 1 with
    // the subprocess and 7 with the constant.
    std::multiset<std::string> boxes;  // besides the two process boxes
    std::set<std::string> arrows;
  };
  // In the first row RBOX133 stands for Price, ACTIVITY114. Its two incoming bindings are BIND150
  // from Fetch, ACTIVITY112, and BIND151 from the constant, so the result holds three boxes and
  // two arrows. The recursive rows go on from the tasks found: from Sum, BIND156 leads back to
  // Price, then BIND150 to Fetch and BIND149 to the process input.
  const TCase cases[] = {
      {"direct fan in of Price", nsFanInDirect, {"RBOX133"},
       {"ACTIVITY114:0", "ACTIVITY112:0", "CONST143:7"}, {"BIND150", "BIND151"}},
      {"recursive fan in of Sum", nsFanIn, {"RBOX137"},
       {"ACTIVITY116:0", "ACTIVITY114:0", "ACTIVITY112:0", "CONST143:7"},
       {"BIND156", "BIND150", "BIND151", "BIND149"}},
      {"direct fan out of Fetch", nsFanOutDirect, {"RBOX130"}, {"ACTIVITY112:0", "ACTIVITY114:0"}, {"BIND150"}},
      {"recursive fan out of Fetch", nsFanOut, {"RBOX130"},
       {"ACTIVITY112:0", "ACTIVITY114:0", "ACTIVITY116:0", "SUBPROC118:1"},
       {"BIND150", "BIND156", "BIND157", "BIND158"}},
      {"direct both ways of Price", nsFanInOutDirect, {"RBOX133"},
       {"ACTIVITY114:0", "ACTIVITY112:0", "CONST143:7", "ACTIVITY116:0"}, {"BIND150", "BIND151", "BIND156"}},
      {"recursive fan in of the process output", nsFanIn, {"RBOX77"},
       {"SUBPROC118:1", "ACTIVITY116:0", "ACTIVITY114:0", "ACTIVITY112:0", "CONST143:7"},
       {"BIND158", "BIND157", "BIND156", "BIND150", "BIND151", "BIND149"}},
      {"fan in of an input parameter box takes only its binding", nsFanIn, {"RBOX135"},
       {"ACTIVITY114:0", "CONST143:7"}, {"BIND151"}},
      {"fan out of the constant", nsFanOutDirect, {"RBOX144"}, {"CONST143:7", "ACTIVITY114:0"}, {"BIND151"}},
      {"a selected arrow stands for its binding", nsFanInDirect, {"ARROW153"},
       {"ACTIVITY114:0", "ACTIVITY116:0"}, {"BIND156"}},
      {"an unbound parameter box brings its task", nsFanIn, {"RBOX145"}, {"ACTIVITY112:0"}, {}},
      {"a selected element group adds nothing", nsFanIn, {"ELEMENTGROUP127"}, {}, {}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.what);
    // Loaded again for each row, so that views built and elements selected by the row before
    // cannot affect this one.
    ASSERT_TRUE(model.LoadFromFile(NeighbourExample()));
    auto view = Build(c.mode, c.selection);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->IsDataFlow());
    std::multiset<std::string> boxes = c.boxes;
    // Both process boxes belong to every view built here, even in the last row, where the selected
    // element group contributes nothing at all.
    boxes.insert("PROC74:5");
    boxes.insert("PROC74:6");
    EXPECT_EQ(TopBoxes(view.get()), boxes);
    EXPECT_EQ(ArrowRefs(view.get()), c.arrows);
  }
}

TEST_F(NeighbourViews, NewViewIsNamedFreshlyAndShowsOnlyBoundParameters) {
  auto view = Build(nsFanInDirect, {"RBOX133"});
  ASSERT_TRUE(view);
  // A free "DataFlow/n" name.
  const std::string name = view->GetName();
  EXPECT_EQ(name.rfind("DataFlow/", 0), 0u) << name;
  int named = 0;
  // Adds 1 for each view with this name. Exactly one proves two things: the new view is stored in
  // the process, and no older view had its name already.
  for (pugi::xml_node v : view->GetProcess()->ChildNodes("VIEWS", "VIEW")) named += GetStrAttr(v, "NAME") == name;
  EXPECT_EQ(named, 1);
  EXPECT_EQ(view->GetProcess()->GetName(), "Orders");
  // Two bindings, BIND150 and BIND151, end at Price, so it shows two parameters. Fetch shows only
  // the one from which BIND150 leaves.
  EXPECT_EQ(ParamsOf(view.get(), "ACTIVITY114", bkActivity), (std::set<std::string>{"PARAM12", "PARAM13"}));
  EXPECT_EQ(ParamsOf(view.get(), "ACTIVITY112", bkActivity), (std::set<std::string>{"PARAM9"}));
  // Process boxes lose their unbound parameters.
  EXPECT_TRUE(ParamsOf(view.get(), "PROC74", bkProcessInput).empty());
  EXPECT_TRUE(ParamsOf(view.get(), "PROC74", bkProcessOutput).empty());
  // The arrows join the parameter boxes of the bindings' ends.
  for (pugi::xml_node a : view->ChildNodes("ARROWS", "ARROW")) {
    auto arrow = As<TArrowObject>(model.ObjectForNode(a));
    ASSERT_TRUE(arrow->GetSourceBox());
    ASSERT_TRUE(arrow->GetTargetBox());
    auto binding = arrow->GetBinding();
    ASSERT_TRUE(binding);
    EXPECT_EQ(arrow->GetTargetBox()->GetRef(), binding->GetDestPID());
    // A constant has no source parameter to compare with, so for its binding only the existence of
    // a source box is checked, a few lines above.
    if (!binding->IsFromConst()) {
      EXPECT_EQ(arrow->GetSourceBox()->GetRef(), binding->GetSrcPID());
    }
  }
  // The explosive binding keeps its kind on the new arrow.
  for (pugi::xml_node a : view->ChildNodes("ARROWS", "ARROW"))
    if (GetStrAttr(a, "REF") == "BIND150") {
      EXPECT_EQ(GetIntAttr(a, "TYPE"), baExplosive);
    }
}

TEST_F(NeighbourViews, TasksAndConstantsMetJoinTheSelectionWithoutChangeEvents) {
  SelectOIDs({"RBOX137"});
  int changes = 0;
  // Attached after SelectOIDs, so the additions made by the test itself are not counted.
  model.Selection().OnChange = [&](TSelection *) { ++changes; };
  auto source = DataFlow();
  // The manager is a temporary and ends with this statement; source is a named variable because
  // the manager works on it until then.
  auto view = TNeighbourSelectionManager(nsFanIn, source.get()).BuildView();
  ASSERT_TRUE(view);
  EXPECT_EQ(changes, 0);  // held back while the view was built
  std::set<std::string> selected;
  for (pugi::xml_node n : model.Selection().Nodes()) selected.insert(GetStrAttr(n, "OID"));
  // Going back from Sum meets Price, Fetch and the constant, and these three join. ACTIVITY116 is
  // not added for Sum itself, which is represented by its selected box RBOX137, and the process is
  // not added either.
  EXPECT_EQ(selected, (std::set<std::string>{"RBOX137", "ACTIVITY114", "ACTIVITY112", "CONST143"}));
}

TEST_F(NeighbourViews, CycleOfBindingsEndsWithEveryTaskOnce) {
  // Bill's result feeds Fetch again.
  auto process = As<TZQRProcess>(model.ObjectForNode(model.FindNodeByOID("PROC74")));
  // Written straight into the XML. It closes the ring ACTIVITY112, 114, 116, SUBPROC118 and back
  // to 112, so a walk that does not remember the tasks it has visited would never end.
  pugi::xml_node bind = process->GetContainer("DATAFLOW").append_child("BIND");
  SetStrAttr(bind, "OID", "BIND900");
  SetStrAttr(bind, "SRCTID", "SUBPROC118");
  SetStrAttr(bind, "SRCPID", "PARAM62");
  SetStrAttr(bind, "DESTTID", "ACTIVITY112");
  SetStrAttr(bind, "DESTPID", "PARAM8");
  // The node was added behind the model's back, so it is made known by hand, after its OID has
  // been set.
  model.IndexNode(bind);
  // The document is not loaded again between the modes, since that would drop BIND900. Build
  // resets the selection each time, which is enough here.
  for (int mode : {nsFanIn, nsFanOut, nsFanInOut}) {
    SCOPED_TRACE(mode);
    auto view = Build(mode, {"RBOX130"});
    ASSERT_TRUE(view);
    std::multiset<std::string> boxes = TopBoxes(view.get());
    for (const char *task : {"ACTIVITY112:0", "ACTIVITY114:0", "ACTIVITY116:0", "SUBPROC118:1"})
      EXPECT_EQ(boxes.count(task), 1u) << task;
    // The closing binding has to be drawn as well: a task that was already visited ends the walk
    // but does not suppress the arrow leading to it.
    EXPECT_EQ(ArrowRefs(view.get()).count("BIND900"), 1u);
  }
}

TEST_F(NeighbourViews, NothingIsBuiltWithoutAViewOrWithAnUnknownMode) {
  SelectOIDs({"RBOX133"});
  // Taken before either attempt and compared at the end, so a refused build may not leave a
  // half-made view in the process.
  const size_t views = DataFlow()->GetProcess()->ChildNodes("VIEWS", "VIEW").size();
  TNeighbourSelectionManager none(nsFanIn, nullptr);
  EXPECT_FALSE(none.BuildView());
  auto view = DataFlow();
  // 7 is not one of the known modes. The view is valid here, so the mode alone has to cause the
  // refusal.
  TNeighbourSelectionManager bad(7, view.get());
  EXPECT_FALSE(bad.BuildView());
  EXPECT_EQ(DataFlow()->GetProcess()->ChildNodes("VIEWS", "VIEW").size(), views);
}

}  // namespace
