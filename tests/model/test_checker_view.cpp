/*
 * Checks how parameter and task boxes are sized, placed, found and hidden in views, and which
 * arrows the view checker admits. Tests fetch objects by OID, let the checker act on them, and
 * then read the XML nodes, the log or the shown messages to see the effect. Box rectangles are
 * given as left, top, right, bottom with y growing upwards, so top is the larger number. Nested
 * boxes are compared as text made of label and kind, in document order.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "test_checker_view_support.h"

namespace {

struct TNested {
  std::string label;
  int type;
};

// Looks one level down only. A box without a BOXES child gives an empty list, because pugixml
// answers a search on an empty node with another empty node. A box without TYPE shows up as -1,
// which no expected list holds.
std::vector<TNested> NestedOf(pugi::xml_node box) {
  std::vector<TNested> out;
  for (pugi::xml_node n = box.child("BOXES").child("RBOX"); n; n = n.next_sibling("RBOX"))
    out.push_back({ZQRViewNodes::BoxLabel(n), GetIntAttr(n, "TYPE", -1)});
  return out;
}

// Each entry ends with a space, the last one too: one box in1 of kind 3 gives "in1:3 ", so the
// expected texts need that final space.
std::string Describe(const std::vector<TNested> &list) {
  std::string s;
  for (const auto &n : list) s += n.label + ":" + std::to_string(n.type) + " ";
  return s;
}

// No two nested boxes of the container share area.
void ExpectNoOverlap(pugi::xml_node box) {
  std::vector<pugi::xml_node> nested;
  for (pugi::xml_node n = box.child("BOXES").child("RBOX"); n; n = n.next_sibling("RBOX")) nested.push_back(n);
  // The inner loop starts behind the outer one, so each pair is compared once and no box with
  // itself; seven boxes make 21 comparisons.
  for (size_t i = 0; i < nested.size(); ++i)
    for (size_t j = i + 1; j < nested.size(); ++j)
      EXPECT_FALSE(ZQRViewNodes::RectsOverlap(ZQRViewNodes::BoxRect(nested[i]), ZQRViewNodes::BoxRect(nested[j])))
          << ZQRViewNodes::BoxLabel(nested[i]) << " / " << ZQRViewNodes::BoxLabel(nested[j]);
}

} // namespace

// ---------------------------------------------------------------- label sizing

TEST(TextLayout, SizesBoxesToTheirLabelsByKind) {
  // Gives each character 7 pixels and a text 12 in height, which makes the sizes below independent
  // of installed fonts. The width is the text's width times a ratio for the kind, kept between 15
  // and the text's width plus 20, rounded, plus 3. For SYS.stdin 81.9 stays below 63 + 20 = 83, so
  // 82 + 3 = 85.
  TFixedTextMeasure measure(7, 12);
  TTextLayout layout(30, &measure);
  struct Case {
    const char *text;
    int kind;
    int width, height;
  } cases[] = {
      {"in1", 3, 30, 21},       // 21 px * 1.3 = 27.3 -> 27, + 3
      {"out1", 4, 39, 21},      // 28 * 1.3 = 36.4
      {"", 0, 18, 21},          // at least 15 pixels
      {"ab", 0, 24, 21},        // 14 * 1.5 = 21, below 14 + 20
      {"SYS.stdin", 8, 85, 21}, // 63 * 1.3 = 81.9 -> 82
      {"x", 2, 18, 21},         // guard ratio 1.0 -> 7, raised to 15
      {"x", 42, 18, 21},        // unknown kind: ratio 1.0
  };
  for (const auto &c : cases) {
    int w = 0, h = 0;
    layout.MeasureText(c.text, c.kind, w, h);
    EXPECT_EQ(w, c.width) << c.text;
    EXPECT_EQ(h, c.height) << c.text;
  }
  // Box sizes are in view units, that is pixels divided by the scale: 30 / 30 = 1.0 and 21 / 30 =
  // 0.7.
  TRPoint size = layout.MeasureBox("in1", 3);
  EXPECT_DOUBLE_EQ(size.x, 1.0);
  EXPECT_DOUBLE_EQ(size.y, 0.7);
  EXPECT_EQ(layout.Font().PointSize, 10);
  layout.SetScale(0);
  EXPECT_DOUBLE_EQ(layout.Scale(), 30) << "a zoom of 0 is refused";
}

TEST(TextLayout, TheGlobalMeasurerCanBeReplaced) {
  ITextMeasure *before = GetTextMeasure();
  ASSERT_NE(before, nullptr);
  TFixedTextMeasure wide(10, 20);
  SetTextMeasure(&wide);
  // Built without a measurer of its own, so it uses the global one: three characters of 10 pixels
  // make 30, and 30 * 1.5 = 45.
  TTextLayout layout;
  int w = 0, h = 0;
  layout.MeasureText("abc", 0, w, h);
  EXPECT_EQ(w, 48); // min(max(15, 45), 50) + 3
  EXPECT_EQ(h, 35);
  // Needed before wide goes out of scope, since the global pointer would otherwise outlive the
  // local object and later tests would measure through it.
  SetTextMeasure(nullptr);
  EXPECT_NE(GetTextMeasure(), &wide);
}

// ---------------------------------------------------------------- parameter boxes

TEST_F(ViewCheckerTest, InputsGoAboveOutputsBelowEachShiftedPastTheOthers) {
  ShowAll("RBOX31");
  pugi::xml_node a = Node("RBOX31");
  auto nested = NestedOf(a);
  ASSERT_EQ(Describe(nested), "in1:3 in2:3 out1:4 out2:4 ");
  // in1 is 1.5 wide, and in2 starts half a unit past its right edge, at 1.5 + 0.5 = 2.0. The
  // outputs follow the same rule with 1.8 + 0.5 = 2.3.
  ExpectRect(Rect(Node(ParamBox("RBOX31", "in1"))), 0, 1.5, 1.5, 0.8, "in1");
  ExpectRect(Rect(Node(ParamBox("RBOX31", "in2"))), 2.0, 1.5, 3.5, 0.8, "in2");
  ExpectRect(Rect(Node(ParamBox("RBOX31", "out1"))), 0, -1.5, 1.8, -2.2, "out1");
  ExpectRect(Rect(Node(ParamBox("RBOX31", "out2"))), 2.3, -1.5, 4.1, -2.2, "out2");
  EXPECT_EQ(Attr(ParamBox("RBOX31", "in2"), "REF"), "PARAM52");
  EXPECT_TRUE(Get<TZQRView>("VIEW30")->GetDirty()) << "the view is announced as changed";

  // Again: nothing new.
  ShowAll("RBOX31");
  // Read anew from the document, because the list taken above is a copy and would not show added
  // boxes.
  EXPECT_EQ(NestedOf(a).size(), 4u);

  // System parameters find room among the boxes already there.
  Checker().ShowInputParamBoxes(Get<TRefBoxObject>("RBOX31").get(), true);
  // The last argument selects system parameters instead of declared ones. They get kinds of their
  // own, 8 for inputs and 9 for outputs, where declared parameters have 3 and 4.
  Checker().ShowOutputParamBoxes(Get<TRefBoxObject>("RBOX31").get(), true);
  EXPECT_EQ(Describe(NestedOf(a)),
            "in1:3 in2:3 out1:4 out2:4 SYS.stdin:8 SYS.stdout:9 SYS.instance_id:9 ");
  // The places of the system boxes are left open; the only demand is that none of the seven boxes
  // covers another.
  ExpectNoOverlap(a);
}

TEST_F(ViewCheckerTest, OneParameterByNameAndSubProcessParameters) {
  auto b = Get<TRefBoxObject>("RBOX32");
  Checker().ShowInputParamBox(b.get(), "in2", false);
  // No output has this name, so the call adds no box, and the list below holds in2 alone.
  Checker().ShowOutputParamBox(b.get(), "nothing", false);
  EXPECT_EQ(Describe(NestedOf(b->Node())), "in2:3 ");
  // in2 takes the first place at the left, where in1 would stand if it were shown. Places follow
  // from the boxes already present and not from the order of the parameters.
  ExpectRect(Rect(Node(ParamBox("RBOX32", "in2"))), 10, 1.5, 11.5, 0.8);

  ShowAll("RBOX36");
  EXPECT_EQ(Describe(NestedOf(Node("RBOX36"))), "qin:3 qout:4 ");
  // The name is passed without the prefix that the label carries: cputime is shown as SYS.cputime.
  Checker().ShowOutputParamBox(Get<TRefBoxObject>("RBOX36").get(), "cputime", true);
  EXPECT_EQ(Describe(NestedOf(Node("RBOX36"))), "qin:3 qout:4 SYS.cputime:9 ");
}

TEST_F(ViewCheckerTest, ProcessBoxesShowInputsAsSourcesAndOutputsAsTargets) {
  auto in = Get<TRefBoxObject>("RBOX34");
  auto out = Get<TRefBoxObject>("RBOX35");
  // Each process box shows one side only. Asking the input box for outputs, or the output box for
  // inputs, changes nothing and is no failure.
  Checker().ShowOutputParamBoxes(in.get(), false);
  Checker().ShowInputParamBoxes(out.get(), false);
  EXPECT_TRUE(NestedOf(in->Node()).empty());
  EXPECT_TRUE(NestedOf(out->Node()).empty());

  ShowAll("RBOX34");
  Checker().ShowOutputParamBoxes(out.get(), false);
  // Seen from inside the process the roles are swapped: its input feeds arrows and gets kind 4
  // like a task's output, while its outputs receive arrows and get kind 3.
  EXPECT_EQ(Describe(NestedOf(in->Node())), "pin:4 ");
  EXPECT_EQ(Describe(NestedOf(out->Node())), "pout:3 data:3 ");
  // Process inputs hang below the input box, outputs above the output box.
  ExpectRect(Rect(Node(ParamBox("RBOX34", "pin"))), 0, 6.5, 1.5, 5.8);
  ExpectRect(Rect(Node(ParamBox("RBOX35", "pout"))), 0, -6.5, 1.8, -7.2);

  Checker().ShowInputParamBoxes(in.get(), true);
  // The output box keeps its list, as a process has no system outputs to show.
  Checker().ShowOutputParamBoxes(out.get(), true);
  EXPECT_EQ(Describe(NestedOf(in->Node())), "pin:4 SYS.ID:9 ");
  EXPECT_EQ(Describe(NestedOf(out->Node())), "pout:3 data:3 ");
  ExpectNoOverlap(in->Node());
  ExpectNoOverlap(out->Node());
}

TEST_F(ViewCheckerTest, ANewDataFlowViewGetsItsProcessBoxes) {
  auto process = Get<TZQRProcess>("PROC1");
  // The process has no view of this name, so asking for it creates one, already with the two
  // process boxes in it.
  auto view = process->GetView("Fresh");
  ASSERT_TRUE(view);
  auto boxes = Boxes(view->GetOID());
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(GetIntAttr(boxes[0], "TYPE", -1), bkProcessInput);
  EXPECT_EQ(GetIntAttr(boxes[1], "TYPE", -1), bkProcessOutput);
  EXPECT_EQ(GetStrAttr(boxes[0], "REF"), "PROC1");
  EXPECT_EQ(GetStrAttr(boxes[1], "REF"), "PROC1");
  // Both process boxes start as points without width or height. Their parameters are placed from
  // there: pin has its top at 5 - 1.5 = 3.5, and pout at -5 + 1.5 = -3.5.
  ExpectRect(Rect(boxes[0]), 0, 5, 0, 5);
  ExpectRect(Rect(boxes[1]), 0, -5, 0, -5);
  EXPECT_EQ(Describe(NestedOf(boxes[0])), "pin:4 ");
  EXPECT_EQ(Describe(NestedOf(boxes[1])), "pout:3 data:3 ");
  ExpectRect(Rect(boxes[0].child("BOXES").child("RBOX")), 0, 3.5, 1.5, 2.8);
  ExpectRect(Rect(boxes[1].child("BOXES").child("RBOX")), 0, -3.5, 1.8, -4.2);
  ExpectRect(Rect(boxes[1].child("BOXES").child("RBOX").next_sibling("RBOX")), 2.3, -3.5, 4.1, -4.2);

  // The control-flow view gets none.
  EXPECT_TRUE(Boxes("VIEW20").empty());
}

TEST_F(ViewCheckerTest, ParametersOfATaskWithoutProgramAreNotShown) {
  SetStrAttr(Node("ACTIVITY5"), "PROGRAMID", "PROGRAM99");
  ShowAll("RBOX31");
  EXPECT_TRUE(NestedOf(Node("RBOX31")).empty());
  // A guard or constant box has no parameters.
  ShowAll("RBOX33");
  EXPECT_TRUE(NestedOf(Node("RBOX33")).empty());
  // A null box has to be tolerated; there is no result to compare, so the test passes by getting
  // past the call.
  Checker().ShowAllParamBoxes(nullptr);
}

TEST_F(ViewCheckerTest, UnshownListsNameWhatHasNoBox) {
  auto a = Get<TRefBoxObject>("RBOX31");
  Checker().ShowInputParamBox(a.get(), "in1", false);
  std::vector<std::string> in, out;
  EXPECT_TRUE(Checker().GetUnshownParams(a.get(), in, out));
  EXPECT_EQ(in, (std::vector<std::string>{"in2"}));
  EXPECT_EQ(out, (std::vector<std::string>{"out1", "out2"}));

  in = {"keep"};
  out = {"gone"};
  // For a process input box the inputs are appended and the outputs cleared, so keep survives and
  // gone does not. The output box below does the reverse. Callers that want only new names must
  // empty the lists first, as the later steps do.
  EXPECT_TRUE(Checker().GetUnshownParams(Get<TRefBoxObject>("RBOX34").get(), in, out));
  EXPECT_EQ(in, (std::vector<std::string>{"keep", "pin"}));
  EXPECT_TRUE(out.empty());

  in = {"gone"};
  out.clear();
  EXPECT_TRUE(Checker().GetUnshownParams(Get<TRefBoxObject>("RBOX35").get(), in, out));
  EXPECT_TRUE(in.empty());
  EXPECT_EQ(out, (std::vector<std::string>{"pout", "data"}));

  in.clear();
  out.clear();
  EXPECT_TRUE(Checker().GetUnshownSysParams(a.get(), in, out));
  EXPECT_EQ(in, (std::vector<std::string>{"stdin"}));
  EXPECT_EQ(out, (std::vector<std::string>{"stdout", "instance_id"}));
  in.clear();
  out.clear();
  // The return value tells whether something is unshown; here nothing is left to offer, so it is
  // false.
  EXPECT_FALSE(Checker().GetUnshownSysParams(Get<TRefBoxObject>("RBOX35").get(), in, out)) << "_P_ has no outputs";

  ShowAll("RBOX34");
  in.clear();
  out.clear();
  EXPECT_FALSE(Checker().GetUnshownParams(Get<TRefBoxObject>("RBOX34").get(), in, out));

  std::vector<std::string> tasks;
  EXPECT_TRUE(Checker().GetUnshownTasks(Get<TZQRView>("VIEW30").get(), tasks));
  EXPECT_EQ(tasks, (std::vector<std::string>{"G", "U", "U2"}));
  tasks.clear();
  EXPECT_TRUE(Checker().GetUnshownTasks(Get<TZQRView>("VIEW40").get(), tasks));
  EXPECT_EQ(tasks, (std::vector<std::string>{"G", "U", "U2", "S"})) << "activities first, then sub-processes";

  EXPECT_FALSE(Checker().GetUnshownParams(nullptr, in, out));
  EXPECT_FALSE(Checker().GetUnshownTasks(nullptr, tasks));
}

TEST_F(ViewCheckerTest, AutoConnectionJoinsEqualNamesAndTypesOfUntouchedInputs) {
  for (const char *box : {"RBOX51", "RBOX52", "RBOX53", "RBOX54"}) ShowAll(box);
  // U2's data already has an input from a constant.
  ASSERT_FALSE(Connect("VIEW50", "RBOX55", ParamBox("RBOX53", "data")).empty());
  // Resets the flag after the setup, so that the check further down shows that AutoConnectParam
  // itself marks the view as changed.
  Get<TZQRView>("VIEW50")->SetDirty(false);

  Checker().AutoConnectParam(Get<TRefBoxObject>(ParamBox("RBOX51", "data")).get());
  // A set, because the order in which the arrows are created is not part of the rule.
  std::set<std::pair<std::string, std::string>> arrows;
  for (pugi::xml_node a : Arrows("VIEW50")) arrows.emplace(GetStrAttr(a, "ID1"), GetStrAttr(a, "ID2"));
  const std::string data = ParamBox("RBOX51", "data");
  // The first pair is the constant's arrow from the setup. The data input in RBOX53 gets no second
  // arrow because of it, while those in RBOX52 and RBOX54 had none and are joined.
  EXPECT_EQ(arrows, (std::set<std::pair<std::string, std::string>>{
                        {"RBOX55", ParamBox("RBOX53", "data")},
                        {data, ParamBox("RBOX52", "data")},
                        {data, ParamBox("RBOX54", "data")},
                    }));
  EXPECT_TRUE(Get<TZQRView>("VIEW50")->GetDirty());

  // n differs in type; inputs are never a source; a second run adds nothing.
  Checker().AutoConnectAllParams(Get<TZQRView>("VIEW50").get());
  Checker().AutoConnectParam(Get<TRefBoxObject>(ParamBox("RBOX52", "data")).get());
  EXPECT_EQ(Arrows("VIEW50").size(), 3u);
}

TEST_F(ViewCheckerTest, HidingRemovesOnlyUnconnectedParameterBoxes) {
  ShowAll("RBOX31");
  ShowAll("RBOX32");
  // Connect returns the OID of the new arrow, or an empty string when the arrow is refused. This
  // one gives out1 and in1 a reason to stay, one on each side.
  ASSERT_FALSE(Connect("VIEW30", ParamBox("RBOX31", "out1"), ParamBox("RBOX32", "in1")).empty());
  Checker().HideDisconnectedParams(Get<TRefBoxObject>("RBOX31").get());
  Checker().HideDisconnectedParams(Get<TRefBoxObject>("RBOX32").get());
  EXPECT_EQ(Describe(NestedOf(Node("RBOX31"))), "out1:4 ");
  EXPECT_EQ(Describe(NestedOf(Node("RBOX32"))), "in1:3 ");
  EXPECT_EQ(Arrows("VIEW30").size(), 1u);
}

TEST_F(ViewCheckerTest, LookupsFindBoxesOneLevelDown) {
  ShowAll("RBOX31");
  const std::string in2 = ParamBox("RBOX31", "in2");
  auto view = Get<TZQRView>("VIEW30");
  EXPECT_EQ(Checker().FindBoxByOID(view.get(), "RBOX32")->GetOID(), "RBOX32");
  EXPECT_EQ(Checker().FindBoxByOID(view.get(), in2)->GetOID(), in2);
  EXPECT_FALSE(Checker().FindBoxByOID(view.get(), "RBOX41")) << "a box of another view";
  EXPECT_FALSE(Checker().FindBoxByOID(view.get(), ""));
  // A parameter's OID does not name a box by itself, so the owning box is passed too. RBOX32 shows
  // no parameters yet, and PARAM52 is therefore not found under it.
  EXPECT_EQ(Checker().FindParamBox(view.get(), Get<TRefBoxObject>("RBOX31").get(), "PARAM52")->GetOID(), in2);
  EXPECT_FALSE(Checker().FindParamBox(view.get(), Get<TRefBoxObject>("RBOX32").get(), "PARAM52"));
  EXPECT_FALSE(Checker().FindBoxByOID(nullptr, "RBOX32"));

  EXPECT_FALSE(Checker().IsBoxConnected(Get<TRefBoxObject>(in2).get()));
  ShowAll("RBOX32");
  Connect("VIEW30", ParamBox("RBOX32", "out2"), in2);
  EXPECT_TRUE(Checker().IsBoxConnected(Get<TRefBoxObject>(in2).get()));
  EXPECT_TRUE(Get<TRefBoxObject>(in2)->HasArrows());
}

// ---------------------------------------------------------------- task boxes

TEST_F(ViewCheckerTest, NewTasksArePlacedInTheControlFlowView) {
  auto process = Get<TZQRProcess>("PROC1");
  // No checker call is made here: creating a task through the factory is enough to give it a box
  // in the control-flow view.
  auto first = ZQRDataFactory().NewActivity(process.get(), "T1", "Prog");
  ASSERT_EQ(Boxes("VIEW20").size(), 1u);
  ExpectRect(Rect(Boxes("VIEW20")[0]), 0, -1.1, 2.5, -2.6, "the first box of an empty view");
  EXPECT_EQ(GetStrAttr(Boxes("VIEW20")[0], "REF"), first->GetOID());
  EXPECT_EQ(GetIntAttr(Boxes("VIEW20")[0], "TYPE", -1), bkActivity);

  auto second = ZQRDataFactory().NewSubProcess(process.get(), "T2", "Q");
  ASSERT_EQ(Boxes("VIEW20").size(), 2u);
  // The top lies 1.1 below the lowest edge so far, -2.6 - 1.1 = -3.7, and the size is again 2.5 by
  // 1.5.
  ExpectRect(Rect(Boxes("VIEW20")[1]), 0.25, -3.7, 2.75, -5.2, "below the diagram, about its middle");
  EXPECT_EQ(GetIntAttr(Boxes("VIEW20")[1], "TYPE", -1), bkSubProcess);

  // The point becomes the left top corner: from 3, 4 the box reaches to 3 + 2.5 = 5.5 and down to
  // 4 - 1.5 = 2.5.
  auto third = ZQRDataFactory().NewActivityAt(process.get(), "T3", TRPoint{3, 4}, "Prog");
  ExpectRect(Rect(BoxFor("VIEW20", third->GetOID())), 3, 4, 5.5, 2.5);
  // A task that has its box keeps it.
  Checker().AddTaskBoxToControlFlow(process.get(), third.get());
  // The point is ignored for a task that already has a box: it is neither moved to 9, 9 nor given
  // a second box.
  Checker().PlaceTaskBoxInControlFlow(process.get(), third.get(), TRPoint{9, 9});
  EXPECT_EQ(Boxes("VIEW20").size(), 3u);
  ExpectRect(Rect(BoxFor("VIEW20", third->GetOID())), 3, 4, 5.5, 2.5);

  // PlaceTaskBox works in any view.
  Checker().PlaceTaskBox(Get<TZQRView>("VIEW40").get(), Get<TZQRTask>("SUBPROC7").get(), TRPoint{-1, -1});
  ExpectRect(Rect(BoxFor("VIEW40", "SUBPROC7")), -1, -1, 1.5, -2.5);
  EXPECT_EQ(GetIntAttr(BoxFor("VIEW40", "SUBPROC7"), "TYPE", -1), bkSubProcess);
}

// ---------------------------------------------------------------- bounds

TEST_F(ViewCheckerTest, ViewBoundsCoverBoxesNestedBoxesAndControlPoints) {
  auto cf = Get<TZQRView>("VIEW20");
  auto arrow = As<TArrowObject>(cf->AddChild("ARROW"));
  arrow->SetControlPoints({{100, 100}, {-100, -100}});
  // Bounds are listed as left, lowest y, right, highest y, unlike a box's rectangle, which puts
  // the top second. A view without boxes gets a fixed area of 10 by 5 about the origin, whatever
  // its arrows hold.
  ExpectRect(Checker().GetViewBounds(cf.get()), -5, -2.5, 5, 2.5, "no boxes: arrows do not count");

  auto view = Get<TZQRView>("VIEW40");
  ExpectRect(Checker().GetViewBounds(view.get()), 0, -1.5, 12.5, 0);
  ShowAll("RBOX41");
  // The nested boxes widen the area upwards to 1.5, the top of the inputs, and downwards to -2.2,
  // the bottom of the outputs.
  ExpectRect(Checker().GetViewBounds(view.get()), 0, -2.2, 12.5, 1.5);
  auto text = As<TTextBoxObject>(view->AddChild("TBOX"));
  text->SetRect(TRRect{-3, 7, -2, 6});
  auto line = As<TArrowObject>(view->AddChild("ARROW"));
  line->SetControlPoints({{30, -20}});
  // The text box sets left -3 and top 7, and the control point sets right 30 and bottom -20.
  // Control points count now because the view has boxes.
  ExpectRect(Checker().GetViewBounds(view.get()), -3, -20, 30, 7);
  ExpectRect(view->GetPaperRect(), -3, -20, 30, 7);
}

TEST_F(ViewCheckerTest, SelectionBoundsNeedABox) {
  auto view = Get<TZQRView>("VIEW40");
  auto line = As<TArrowObject>(view->AddChild("ARROW"));
  line->SetControlPoints({{30, -20}});
  TSelection &selection = model.Selection();
  selection.Add(line->Node());
  // An arrow alone gives an empty area, just as an empty selection does at the end.
  ExpectRect(Checker().GetSelectionBounds(selection), 0, 0, 0, 0);
  selection.Add(Node("RBOX42"));
  // The box covers x from 10 to 12.5 and y from -1.5 to 0; joined with the point 30, -20 that
  // makes 10, -20, 30, 0.
  ExpectRect(Checker().GetSelectionBounds(selection), 10, -20, 30, 0);
  selection.ClearSilently();
  ExpectRect(Checker().GetSelectionBounds(selection), 0, 0, 0, 0);
}

// ---------------------------------------------------------------- arrow rules

TEST_F(ViewCheckerTest, DataFlowViewsAdmitOutputToInputAndConstantToInputOnly) {
  // One box of every kind: kinds 3, 4, 8, 9 nested in an activity box.
  Load(R"X(<ZQR VER="1.0" MAXID="100"><PROCS><PROC OID="PROC1" NAME="P">
    <TASKS><ACTIVITY OID="ACTIVITY2" NAME="A"/><SUBPROC OID="SUBPROC3" NAME="S"/></TASKS>
    <DATAFLOW><CONST OID="CONST4" NAME="1"/></DATAFLOW>
    <VIEWS><VIEW OID="VIEW10" NAME="DataFlow"><BOXES>
     <RBOX OID="K0" TYPE="0" REF="ACTIVITY2"><BOXES>
      <RBOX OID="K3" TYPE="3" REF="PARAM1"/><RBOX OID="K4" TYPE="4" REF="PARAM1"/>
      <RBOX OID="K8" TYPE="8" REF="PARAM1"/><RBOX OID="K9" TYPE="9" REF="PARAM1"/></BOXES></RBOX>
     <RBOX OID="K1" TYPE="1" REF="SUBPROC3"/><RBOX OID="K2" TYPE="2"/>
     <RBOX OID="K5" TYPE="5" REF="PROC1"/><RBOX OID="K6" TYPE="6" REF="PROC1"/>
     <RBOX OID="K7" TYPE="7" REF="CONST4"/>
    </BOXES><ARROWS/></VIEW></VIEWS></PROC></PROCS></ZQR>)X");
  auto view = Get<TZQRView>("VIEW10");
  // Pairs of source and target kind. The sources are 4, 7 and 9 and the targets 3 and 8, which
  // gives these six and no others.
  const std::set<std::pair<int, int>> admitted = {{4, 3}, {9, 3}, {9, 8}, {4, 8}, {7, 3}, {7, 8}};
  // Goes through all 100 pairs, a box with itself included, so a kind that is admitted by mistake
  // shows up too. K4 and K3 lie in the same activity box, which does not prevent the arrow.
  for (int from = 0; from <= 9; ++from)
    for (int to = 0; to <= 9; ++to) {
      // Taken before the call, to show that an admitted pair writes nothing to the log.
      size_t before = Dbg().LineCount();
      bool ok = Checker().CanAddArrow(view.get(), "K" + std::to_string(from), "K" + std::to_string(to));
      EXPECT_EQ(ok, admitted.count({from, to}) == 1) << from << " -> " << to;
      if (!ok) {
        EXPECT_EQ(Dbg().LastLine(), "[DFWAA] Invalid reftype combination") << from << " -> " << to;
      } else {
        EXPECT_EQ(Dbg().LineCount(), before);
      }
    }
  EXPECT_TRUE(messages.Shown.empty()) << "type refusals show no message box";

  // K99 does not exist. The two log lines tell which end could not be found.
  EXPECT_FALSE(Checker().CanAddArrow(view.get(), "K99", "K3"));
  EXPECT_EQ(Dbg().LastLine(), "[DFWAA] From Box = nil");
  EXPECT_FALSE(Checker().CanAddArrow(view.get(), "K4", "K99"));
  EXPECT_EQ(Dbg().LastLine(), "[DFWAA] To Box = nil");
  EXPECT_FALSE(Checker().CanAddArrow(nullptr, "K4", "K3"));
}

TEST_F(ViewCheckerTest, ConstantRulesRefuseWithAMessageBox) {
  ShowAll("RBOX31");
  ShowAll("RBOX32");
  ShowAll("RBOX34");
  ShowAll("RBOX35");
  const std::string in1 = ParamBox("RBOX32", "in1");
  // A constant may feed an input that already reads a constant.
  ASSERT_FALSE(Connect("VIEW30", "RBOX37", in1).empty());
  Sync("VIEW30");
  // in1 already reads the constant in RBOX37, and a second constant is still admitted without a
  // message.
  EXPECT_TRUE(Checker().CanAddArrow(Get<TZQRView>("VIEW30").get(), "RBOX33", in1));
  EXPECT_TRUE(messages.Shown.empty());

  // Not one that reads a task's output.
  const std::string in2 = ParamBox("RBOX32", "in2");
  ASSERT_FALSE(Connect("VIEW30", ParamBox("RBOX31", "out2"), in2).empty());
  Sync("VIEW30");
  // in2 is fed by out2, so the constant is refused. The same text goes to the message box and,
  // behind a prefix, to the log.
  EXPECT_TRUE(Connect("VIEW30", "RBOX33", in2).empty());
  EXPECT_EQ(messages.Shown, (std::vector<std::string>{"A binding for this parameter already exists"}));
  EXPECT_TRUE(Logged("[DFWAA] A binding for this parameter already exists"));

  // The process output box takes constants.
  EXPECT_FALSE(Connect("VIEW30", "RBOX33", ParamBox("RBOX35", "pout")).empty());

  // An input box inside a process input box is no place for a constant.
  auto odd = As<TRefBoxObject>(Get<TRefBoxObject>("RBOX34")->AddChild("RBOX"));
  // Set up by hand, since the checker gives process inputs kind 4 in this box and would not make
  // an input box here. The kinds alone would admit the arrow; the box around the target is what
  // forbids it.
  odd->SetReference(bkInputParam, "PARAM2", "", "");
  EXPECT_TRUE(Connect("VIEW30", "RBOX33", odd->GetOID()).empty());
  EXPECT_EQ(messages.Shown.back(), "Constants can only be connected to Activites or Subprocesses");
  EXPECT_EQ(NewLog().back(), "[DFWAA] Constants can only be connected to Activites or Subprocesses");
  // One message for each of the two refusals, so the admitted arrow to pout raised none.
  EXPECT_EQ(messages.Shown.size(), 2u);
}

TEST_F(ViewCheckerTest, TheSameArrowTwiceIsRefusedInEitherKindOfView) {
  ShowAll("RBOX31");
  ShowAll("RBOX32");
  const std::string out1 = ParamBox("RBOX31", "out1");
  const std::string in1 = ParamBox("RBOX32", "in1");
  ASSERT_FALSE(Connect("VIEW30", out1, in1).empty());
  EXPECT_TRUE(Connect("VIEW30", out1, in1).empty());
  // This refusal has the same prefix in both kinds of view, while the other refusals in these
  // tests log DFWAA or CFWAA according to the view.
  EXPECT_EQ(Dbg().LastLine(), "[xFWAA] Arrow from " + out1 + " to " + in1 + " already exists");

  auto process = Get<TZQRProcess>("PROC1");
  Checker().PlaceTaskBoxInControlFlow(process.get(), Get<TZQRTask>("ACTIVITY5").get(), TRPoint{0, 0});
  Checker().PlaceTaskBoxInControlFlow(process.get(), Get<TZQRTask>("ACTIVITY6").get(), TRPoint{0, -5});
  const std::string a = GetStrAttr(BoxFor("VIEW20", "ACTIVITY5"), "OID");
  const std::string b = GetStrAttr(BoxFor("VIEW20", "ACTIVITY6"), "OID");
  ASSERT_FALSE(Connect("VIEW20", a, b).empty());
  EXPECT_TRUE(Connect("VIEW20", a, b).empty());
  EXPECT_EQ(Dbg().LastLine(), "[xFWAA] Arrow from " + a + " to " + b + " already exists");
  EXPECT_FALSE(Connect("VIEW20", b, a).empty()) << "the opposite direction is another arrow";
  EXPECT_TRUE(messages.Shown.empty());
}

TEST_F(ViewCheckerTest, ControlFlowArrowsJoinBoxesOnly) {
  auto process = Get<TZQRProcess>("PROC1");
  Checker().PlaceTaskBoxInControlFlow(process.get(), Get<TZQRTask>("ACTIVITY5").get(), TRPoint{0, 0});
  Checker().PlaceTaskBoxInControlFlow(process.get(), Get<TZQRTask>("ACTIVITY6").get(), TRPoint{0, -5});
  const std::string a = GetStrAttr(BoxFor("VIEW20", "ACTIVITY5"), "OID");
  const std::string b = GetStrAttr(BoxFor("VIEW20", "ACTIVITY6"), "OID");
  const std::string arrow = Connect("VIEW20", a, b);
  ASSERT_FALSE(arrow.empty());
  // An element of the same view that is not a box. Its OID exists, so the refusal below comes from
  // its sort and not from a failed search for the OID.
  auto group = Get<TZQRView>("VIEW20")->AddChild("ELEMENTGROUP");
  const size_t arrowsBefore = Arrows("VIEW20").size();
  struct TCase {
    std::string from, to, log;
  } cases[] = {
      {a, arrow, "[CFWAA] To Box = nil"},
      {arrow, b, "[CFWAA] From Box = nil"},
      {a, group->GetOID(), "[CFWAA] To Box = nil"},
      {a, "", "[CFWAA] To Box = nil"},
  };
  // The question and the attempt have to agree for an arrow, a group and an empty OID. The count
  // after the loop shows that a refused attempt leaves no arrow behind.
  for (const auto &c : cases) {
    EXPECT_FALSE(Checker().CanAddArrow(Get<TZQRView>("VIEW20").get(), c.from, c.to)) << c.to;
    EXPECT_EQ(Dbg().LastLine(), c.log) << c.from << " -> " << c.to;
    EXPECT_TRUE(Connect("VIEW20", c.from, c.to).empty());
  }
  EXPECT_EQ(Arrows("VIEW20").size(), arrowsBefore);
}
