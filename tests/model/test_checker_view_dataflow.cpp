/*
 * Exercises the derivation that turns arrows drawn between parameter boxes into BIND elements of
 * the process, and then into boxes and arrows of the control-flow view VIEW20. A test draws arrows
 * in the data-flow views VIEW30 or VIEW40, which leaves the view dirty, then calls Sync and
 * compares the resulting XML. The link between an arrow and its binding is the arrow's REF, which
 * holds the binding's OID and which arrows with the same ends share. Deletions and changes of kind
 * take effect at once, without a Sync, so those tests check the XML straight after the call.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "test_checker_view_support.h"

namespace {

// Shared fixture with helpers to draw the usual A to B arrow, compare a binding with its expected
// ends, and reduce the control-flow view to task pairs.
class DataFlowTest : public ViewCheckerTest {
protected:
  DataFlowTest() {
    // The tests name parameter boxes under these six boxes, so they are opened up front. RBOX33 is
    // left out because the constant test connects it directly, and RBOX36 is opened by the one
    // test that needs it.
    for (const char *box : {"RBOX31", "RBOX32", "RBOX34", "RBOX35", "RBOX41", "RBOX42"}) ShowAll(box);
  }

  // Listed in the order source, destination, action, so {"ACTIVITY5", "PARAM53", 0, "ACTIVITY6",
  // "PARAM51", 0, 0} is a plain binding from out1 of A to in1 of B. Parameter IDs repeat between
  // tasks (PARAM53 is out1 of both), so an end is identified only by task and parameter together.
  struct TBind {
    std::string srcTID, srcPID;
    int srcTyp;
    std::string destTID, destPID;
    int destTyp, action;
  };
  // A missing SRCTYP or DESTTYP reads as -1, which no expected binding uses, so its absence fails
  // the comparison. A missing ACTION reads as 0 and is therefore equal to an explicit "0".
  static TBind Read(pugi::xml_node b) {
    return {GetStrAttr(b, "SRCTID"),  GetStrAttr(b, "SRCPID"),        GetIntAttr(b, "SRCTYP", -1),
            GetStrAttr(b, "DESTTID"), GetStrAttr(b, "DESTPID"),       GetIntAttr(b, "DESTTYP", -1),
            GetIntAttr(b, "ACTION", 0)};
  }
  static void ExpectBind(pugi::xml_node b, const TBind &e) {
    TBind a = Read(b);
    EXPECT_EQ(a.srcTID, e.srcTID);
    EXPECT_EQ(a.srcPID, e.srcPID);
    EXPECT_EQ(a.srcTyp, e.srcTyp);
    EXPECT_EQ(a.destTID, e.destTID);
    EXPECT_EQ(a.destPID, e.destPID);
    EXPECT_EQ(a.destTyp, e.destTyp);
    EXPECT_EQ(a.action, e.action);
  }
  // The (source task, target task) pairs the control-flow arrows join.
  std::set<std::pair<std::string, std::string>> ControlFlowPairs() {
    // An arrow's ends are boxes, and each box's REF gives the task. The set folds duplicate arrows
    // into one pair, so a test that cares about their number must also check
    // Arrows("VIEW20").size().
    std::set<std::pair<std::string, std::string>> out;
    for (pugi::xml_node a : Arrows("VIEW20"))
      out.emplace(Attr(GetStrAttr(a, "ID1"), "REF"), Attr(GetStrAttr(a, "ID2"), "REF"));
    return out;
  }
  // Draws A.out1 -> B.in1 in the view (RBOX31/32 or RBOX41/42) and derives.
  std::string DrawAToB(const std::string &view, const char *out = "out1", const char *in = "in1") {
    // Any view other than VIEW30 uses the RBOX41/42 pair. Connect only draws here: the returned
    // arrow has an empty REF until a Sync, unless a binding with the same ends already exists.
    const bool first = view == "VIEW30";
    std::string arrow = Connect(view, ParamBox(first ? "RBOX31" : "RBOX41", out),
                                ParamBox(first ? "RBOX32" : "RBOX42", in));
    EXPECT_FALSE(arrow.empty());
    return arrow;
  }
};

using Pairs = std::set<std::pair<std::string, std::string>>;

} // namespace

TEST_F(DataFlowTest, AnArrowBecomesOneBindingAndControlFlowWhenIdle) {
  const std::string arrow = DrawAToB("VIEW30");
  EXPECT_EQ(Attr(arrow, "REF"), "") << "the binding is made when the application is next idle";
  EXPECT_EQ(GetIntAttr(Node(arrow), "TYPE", 0), 0);
  EXPECT_TRUE(Get<TZQRView>("VIEW30")->GetDirty());
  EXPECT_TRUE(Bindings().empty());

  // Derivation must run without notifying listeners and must leave the update count balanced at 0.
  // The listener captures a local by reference, so it is unregistered before the test goes on.
  int notified = 0;
  int id = model.RegisterListener([&](int, TDataObject *) { ++notified; });
  Sync("VIEW30");
  model.UnregisterListener(id);
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(model.UpdateCount(), 0);

  ASSERT_EQ(Bindings().size(), 1u);
  ExpectBind(Bindings()[0], {"ACTIVITY5", "PARAM53", 0, "ACTIVITY6", "PARAM51", 0, 0});
  EXPECT_EQ(Attr(arrow, "REF"), GetStrAttr(Bindings()[0], "OID"));
  EXPECT_FALSE(Get<TZQRView>("VIEW30")->GetDirty());

  // Both tasks get boxes in the empty control-flow view, joined by an arrow.
  ASSERT_EQ(Boxes("VIEW20").size(), 2u);
  // With no box to align to, the pair is placed around the origin, source at 2.5 and target at
  // -2.5, which keeps them 5 apart.
  ExpectRect(Rect(BoxFor("VIEW20", "ACTIVITY5")), 0, 2.5, 0, 2.5);
  ExpectRect(Rect(BoxFor("VIEW20", "ACTIVITY6")), 0, -2.5, 0, -2.5);
  EXPECT_EQ(ControlFlowPairs(), (Pairs{{"ACTIVITY5", "ACTIVITY6"}}));
  EXPECT_EQ(GetIntAttr(Arrows("VIEW20")[0], "TYPE", 0), 0);
  EXPECT_TRUE(Get<TZQRView>("VIEW20")->GetDirty()) << "the control-flow view waits for its own derivation";
  Sync("VIEW20");
  EXPECT_EQ(Attr("ACTIVITY6", "ACT"), "finished(A)");

  // Nothing more on a second pass.
  Get<TZQRView>("VIEW30")->SetDirty(true);
  Sync("VIEW30");
  EXPECT_EQ(Bindings().size(), 1u);
  EXPECT_EQ(Arrows("VIEW20").size(), 1u);
  EXPECT_EQ(Boxes("VIEW20").size(), 2u);
}

TEST_F(DataFlowTest, MissingControlFlowBoxesArePlacedBesideThePresentOne) {
  auto process = Get<TZQRProcess>("PROC1");
  Checker().PlaceTaskBoxInControlFlow(process.get(), Get<TZQRTask>("ACTIVITY6").get(), TRPoint{4, 1});
  DrawAToB("VIEW30");
  Sync("VIEW30");
  // The new source goes 5 above the present target, at the same left edge: 1 + 5 = 6. Further
  // down, a missing target goes 5 below its source: 1 - 5 = -4.
  ExpectRect(Rect(BoxFor("VIEW20", "ACTIVITY5")), 4, 6, 6.5, 4.5);

  ShowAll("RBOX36");
  Connect("VIEW30", ParamBox("RBOX32", "out1"), ParamBox("RBOX36", "qin"));
  Connect("VIEW30", ParamBox("RBOX32", "out2"), ParamBox("RBOX36", "qin"));
  Sync("VIEW30");
  ExpectRect(Rect(BoxFor("VIEW20", "SUBPROC7")), 4, -4, 6.5, -5.5);
  EXPECT_EQ(GetIntAttr(BoxFor("VIEW20", "SUBPROC7"), "TYPE", -1), bkSubProcess);
  EXPECT_EQ(ControlFlowPairs(), (Pairs{{"ACTIVITY5", "ACTIVITY6"}, {"ACTIVITY6", "SUBPROC7"}}));
}

TEST_F(DataFlowTest, TheSameConnectionInTwoViewsSharesOneBindingAndGoesAsOne) {
  const std::string first = DrawAToB("VIEW30");
  const std::string second = DrawAToB("VIEW40");
  DrawAToB("VIEW40", "out2", "in2");
  Sync("VIEW40");
  // Three arrows but only two distinct pairs of ends, hence two bindings. Syncing VIEW40 also
  // gives the arrow in VIEW30 its REF, so derivation covers both data-flow views.
  ASSERT_EQ(Bindings().size(), 2u);
  EXPECT_EQ(Attr(first, "REF"), Attr(second, "REF"));
  EXPECT_EQ(ControlFlowPairs(), (Pairs{{"ACTIVITY5", "ACTIVITY6"}}));

  // A new arrow for an existing binding is tied to it at once.
  Get<TZQRView>("VIEW30")->SetDirty(false);
  const std::string third = Connect("VIEW30", ParamBox("RBOX31", "out2"), ParamBox("RBOX32", "in2"));
  EXPECT_EQ(Attr(third, "REF"), GetStrAttr(Bindings()[1], "OID"));

  // Deleting one drawing of A.out1 -> B.in1 deletes the other.
  auto arrow = Get<TArrowObject>(second);
  // Both drawings vanish during this call, before any Sync. The out2 to in2 arrows have a
  // different REF and stay.
  ASSERT_TRUE(model.DeleteObject(arrow.get()));
  EXPECT_FALSE(Node(first));
  EXPECT_FALSE(Node(second));
  EXPECT_TRUE(Get<TZQRView>("VIEW40")->GetDirty());
  Sync("VIEW40");
  ASSERT_EQ(Bindings().size(), 1u);
  EXPECT_EQ(Attr(third, "REF"), GetStrAttr(Bindings()[0], "OID"));
  ExpectBind(Bindings()[0], {"ACTIVITY5", "PARAM54", 0, "ACTIVITY6", "PARAM52", 0, 0});
}

TEST_F(DataFlowTest, ProcessInputsAndIdentityOutputsAddNoControlFlow) {
  Connect("VIEW30", ParamBox("RBOX34", "pin"), ParamBox("RBOX32", "in1"));
  auto a = Get<TRefBoxObject>("RBOX31");
  Checker().ShowOutputParamBoxes(a.get(), true);
  Checker().ShowInputParamBoxes(Get<TRefBoxObject>("RBOX32").get(), true);
  // The source type in the binding tells the outputs apart: 2 for SYS.instance_id here, 1 for
  // SYS.stdout below and 0 for ordinary parameters.
  Connect("VIEW30", ParamBox("RBOX31", "SYS.instance_id"), ParamBox("RBOX32", "in2"));
  Connect("VIEW30", ParamBox("RBOX32", "out1"), ParamBox("RBOX35", "pout"));
  Sync("VIEW30");
  ASSERT_EQ(Bindings().size(), 3u);
  ExpectBind(Bindings()[0], {"PROC1", "PARAM2", 0, "ACTIVITY6", "PARAM51", 0, 0});
  ExpectBind(Bindings()[1], {"ACTIVITY5", "PARAM17", 2, "ACTIVITY6", "PARAM52", 0, 0});
  ExpectBind(Bindings()[2], {"ACTIVITY6", "PARAM53", 0, "PROC1", "PARAM3", 0, 0});
  // A process parameter has PROC1 at one end, so there is no pair of tasks to join, and the
  // instance_id binding between A and B adds no arrow either.
  EXPECT_TRUE(Arrows("VIEW20").empty());
  EXPECT_TRUE(Boxes("VIEW20").empty());

  // Any other system output is an ordinary source of control flow.
  Connect("VIEW30", ParamBox("RBOX31", "SYS.stdout"), ParamBox("RBOX32", "SYS.stdin"));
  Sync("VIEW30");
  ASSERT_EQ(Bindings().size(), 4u);
  ExpectBind(Bindings()[3], {"ACTIVITY5", "PARAM16", 1, "ACTIVITY6", "PARAM15", 1, 0});
  EXPECT_EQ(ControlFlowPairs(), (Pairs{{"ACTIVITY5", "ACTIVITY6"}}));
}

TEST_F(DataFlowTest, ConstantsFeedInputsWithoutControlFlowArrows) {
  Connect("VIEW30", "RBOX33", ParamBox("RBOX32", "in1"));
  Sync("VIEW30");
  ASSERT_EQ(Bindings().size(), 1u);
  // A constant has no task, so the fixed word _CONST_ stands in the source task attribute and the
  // constant's own OID in the parameter attribute.
  ExpectBind(Bindings()[0], {"_CONST_", "CONST18", 0, "ACTIVITY6", "PARAM51", 0, 0});
  EXPECT_TRUE(Arrows("VIEW20").empty());
  ASSERT_EQ(Boxes("VIEW20").size(), 1u) << "the target still gets its box";
  ExpectRect(Rect(BoxFor("VIEW20", "ACTIVITY6")), 0, -2.5, 0, -2.5);
  // Constants and binding actions survive the rebuild.
  EXPECT_EQ(Elements(Node("PROC1"), "DATAFLOW", "CONST").size(), 2u);
}

TEST_F(DataFlowTest, DeletingAControlFlowArrowDeletesTheDataFlowBetweenTheTasks) {
  DrawAToB("VIEW30");
  DrawAToB("VIEW30", "out2", "in2");
  DrawAToB("VIEW40");
  Connect("VIEW30", ParamBox("RBOX32", "out1"), ParamBox("RBOX35", "pout"));
  Sync("VIEW30");
  // Four arrows give three bindings, because the VIEW40 arrow repeats out1 to in1 from VIEW30.
  ASSERT_EQ(Bindings().size(), 3u);
  ASSERT_EQ(Arrows("VIEW20").size(), 1u);

  auto arrow = Get<TArrowObject>(GetStrAttr(Arrows("VIEW20")[0], "OID"));
  ASSERT_TRUE(model.DeleteObject(arrow.get()));
  // Both A to B bindings go with their three arrows across the two views. Only B's output to the
  // process parameter remains, as it never belonged to the deleted control-flow arrow.
  ASSERT_EQ(Bindings().size(), 1u);
  ExpectBind(Bindings()[0], {"ACTIVITY6", "PARAM53", 0, "PROC1", "PARAM3", 0, 0});
  EXPECT_EQ(Arrows("VIEW30").size(), 1u);
  EXPECT_TRUE(Arrows("VIEW40").empty());
  EXPECT_TRUE(Arrows("VIEW20").empty());
}

TEST_F(DataFlowTest, DeletingABindingDeletesItsArrowsInEveryDataFlowView) {
  DrawAToB("VIEW30");
  DrawAToB("VIEW40");
  DrawAToB("VIEW40", "out2", "in2");
  Sync("VIEW30");
  ASSERT_EQ(Bindings().size(), 2u);
  auto binding = Get<TZQRBinding>(GetStrAttr(Bindings()[0], "OID"));
  ASSERT_TRUE(model.DeleteObject(binding.get()));
  EXPECT_TRUE(Arrows("VIEW30").empty());
  ASSERT_EQ(Arrows("VIEW40").size(), 1u);
  EXPECT_EQ(GetStrAttr(Arrows("VIEW40")[0], "REF"), GetStrAttr(Bindings()[0], "OID"));
}

TEST_F(DataFlowTest, DeletingAnUnderivedArrowLeavesOtherUnderivedArrows) {
  // Three arrows not derived yet: none has a REF.
  const std::string one = DrawAToB("VIEW30");
  const std::string two = DrawAToB("VIEW30", "out2", "in2");
  const std::string three = DrawAToB("VIEW40");
  ASSERT_EQ(Attr(two, "REF"), "");
  auto arrow = Get<TArrowObject>(one);
  // An empty REF must not count as a shared one, or this call would take the other two arrows
  // along. Even the VIEW40 arrow with the same ends stays, and it still yields its binding in the
  // later Sync, which makes two.
  ASSERT_TRUE(model.DeleteObject(arrow.get()));
  EXPECT_TRUE(Node(two));
  EXPECT_TRUE(Node(three));
  Sync("VIEW30");
  EXPECT_EQ(Bindings().size(), 2u);
}

TEST_F(DataFlowTest, AnArrowForAnExplosiveBindingKeepsItsSplitSettings) {
  // An explosive connection in "DataFlow/1" with its binding action.
  const std::string old = DrawAToB("VIEW40");
  Sync("VIEW40");
  // The arrow needs its binding first, so this follows the Sync. The change is immediate: a
  // binding action is created, and arrow and binding both point to it through AREF.
  Get<TArrowObject>(old)->SetType(baExplosive);
  const std::string aref = Attr(old, "AREF");
  ASSERT_FALSE(aref.empty());
  auto action = Get<TZQRBindingAction>(aref);
  action->SetSplit(";");
  const std::string bind = Attr(old, "REF");
  ASSERT_EQ(Attr(bind, "ACTION"), "1");
  ASSERT_EQ(Attr(bind, "AREF"), aref);

  // The same connection drawn in the earlier view "DataFlow".
  const std::string drawn = DrawAToB("VIEW30");
  // Kind, action and binding are copied to the new arrow when it is drawn, before any Sync. The
  // rebuild can then start from either arrow without losing the split setting or creating a second
  // BINDACTION.
  EXPECT_EQ(Attr(drawn, "TYPE"), "1");
  EXPECT_EQ(Attr(drawn, "AREF"), aref);
  EXPECT_EQ(Attr(drawn, "REF"), bind);
  Sync("VIEW30");

  ASSERT_EQ(Bindings().size(), 1u);
  EXPECT_EQ(GetStrAttr(Bindings()[0], "OID"), bind);
  EXPECT_EQ(Attr(bind, "ACTION"), "1");
  EXPECT_EQ(Attr(bind, "AREF"), aref);
  EXPECT_EQ(Attr(old, "AREF"), aref);
  EXPECT_EQ(Attr(drawn, "AREF"), aref);
  EXPECT_EQ(Elements(Node("PROC1"), "DATAFLOW", "BINDACTION").size(), 1u);
  EXPECT_EQ(Get<TZQRBindingAction>(aref)->GetSplit(), ";");
}

TEST_F(DataFlowTest, AnExplosiveArrowWithoutItsOwnActionRefKeepsTheBindings) {
  const std::string arrow = DrawAToB("VIEW30");
  Sync("VIEW30");
  Get<TArrowObject>(arrow)->SetType(baExplosive);
  const std::string aref = Attr(arrow, "AREF");
  ASSERT_FALSE(aref.empty());
  // A file written by hand, or an older one: the arrow lost its AREF.
  SetStrAttr(Node(arrow), "AREF", "");
  Get<TZQRView>("VIEW30")->SetDirty(true);
  Sync("VIEW30");
  ASSERT_EQ(Bindings().size(), 1u);
  EXPECT_EQ(GetStrAttr(Bindings()[0], "AREF"), aref);
  EXPECT_EQ(GetIntAttr(Bindings()[0], "ACTION", 0), 1);
  EXPECT_EQ(Attr(arrow, "AREF"), aref);
}

TEST_F(DataFlowTest, ArrowsLeavingAnExplosiveTaskMerge) {
  // B becomes explosive through A.out1 -> B.in1.
  const std::string in = DrawAToB("VIEW30");
  Sync("VIEW30");
  Get<TArrowObject>(in)->SetType(baExplosive);
  const std::string out = Connect("VIEW30", ParamBox("RBOX32", "out1"), ParamBox("RBOX35", "pout"));
  // Connect already picks kind 2 (merge) because the source task is explosive. Once the explosive
  // arrow is deleted, the kind falls back to 0 at once, while the binding's ACTION follows at the
  // next Sync.
  EXPECT_EQ(Attr(out, "TYPE"), "2");
  Sync("VIEW30");
  ASSERT_EQ(Bindings().size(), 2u);
  EXPECT_EQ(GetIntAttr(Bindings()[1], "ACTION", 0), 2);

  // Deleting the explosive arrow switches the merge back.
  auto arrow = Get<TArrowObject>(in);
  ASSERT_TRUE(model.DeleteObject(arrow.get()));
  EXPECT_EQ(Attr(out, "TYPE"), "0");
  Sync("VIEW30");
  ASSERT_EQ(Bindings().size(), 1u);
  EXPECT_EQ(GetIntAttr(Bindings()[0], "ACTION", 0), 0);
}

TEST_F(DataFlowTest, DamagedAndCopiedArrowsDeriveSafely) {
  const std::string one = DrawAToB("VIEW30");
  const std::string two = DrawAToB("VIEW30", "out2", "in2");
  Sync("VIEW30");
  // A pasted arrow that kept another binding's REF, and a kind out of range.
  SetStrAttr(Node(two), "REF", Attr(one, "REF"));
  SetIntAttr(Node(one), "TYPE", 7);
  Get<TZQRView>("VIEW30")->SetDirty(true);
  Sync("VIEW30");
  ASSERT_EQ(Bindings().size(), 2u);
  // Of two arrows claiming one REF, the one whose ends match keeps it and the other gets a binding
  // of its own. The kind 7 is logged and derived as action 0.
  EXPECT_NE(GetStrAttr(Bindings()[0], "OID"), GetStrAttr(Bindings()[1], "OID"));
  EXPECT_EQ(Attr(one, "REF"), GetStrAttr(Bindings()[0], "OID"));
  EXPECT_EQ(Attr(two, "REF"), GetStrAttr(Bindings()[1], "OID"));
  EXPECT_EQ(GetIntAttr(Bindings()[0], "ACTION", 0), 0);
  EXPECT_TRUE(Logged("Invalid Action Type"));

  // Arrows whose boxes are gone, or that start at an input, yield nothing.
  auto view = Get<TZQRView>("VIEW30");
  // Adding the children directly bypasses Connect, which makes it possible to give them ends that
  // no drawn arrow would have.
  auto dangling = As<TArrowObject>(view->AddChild("ARROW"));
  dangling->SetID1("RBOX999");
  dangling->SetID2(ParamBox("RBOX32", "in1"));
  auto backwards = As<TArrowObject>(view->AddChild("ARROW"));
  backwards->SetID1(ParamBox("RBOX32", "in1"));
  backwards->SetID2(ParamBox("RBOX31", "in1"));
  view->SetDirty(true);
  Sync("VIEW30");
  EXPECT_EQ(Bindings().size(), 2u);
  EXPECT_EQ(dangling->GetRef(), "");
}

TEST_F(DataFlowTest, NothingHappensWithoutAView) {
  Checker().SyncViewIfDirty(nullptr);
  Checker().ArrowCreated(nullptr, nullptr);
  Checker().ArrowDeleting(nullptr);
  // Only this call returns something to check: a null arrow counts as deletable. For the others it
  // is enough that they return.
  EXPECT_TRUE(Checker().ArrowCanDelete(nullptr));
  Checker().BindingDeleting(nullptr);
  SUCCEED();
}

// A rebuild gives the document the derived bindings whatever was there: the
// bindings in arrow order, each holding exactly its ends, stale ones gone.
TEST_F(DataFlowTest, RebuildingAgainGivesTheSameBindingsInArrowOrder) {
  const std::string a1 = DrawAToB("VIEW30");
  const std::string a2 = DrawAToB("VIEW30", "out2", "in2");
  Sync("VIEW30");
  ASSERT_EQ(Bindings().size(), 2u);
  // This handle is used again after later rebuilds, which relies on the DATAFLOW element itself
  // staying in place while its content is replaced.
  pugi::xml_node dataflow = Node("PROC1").child("DATAFLOW");
  const std::string derived = GetNodeXML(dataflow);
  const std::string b1 = Attr(a1, "REF"), b2 = Attr(a2, "REF");

  Get<TZQRView>("VIEW30")->SetDirty(true);
  Sync("VIEW30");
  EXPECT_EQ(GetNodeXML(dataflow), derived);
  EXPECT_EQ(Attr(a1, "REF"), b1);
  EXPECT_EQ(Attr(a2, "REF"), b2);

  // A binding carrying more than its ends, and one that no arrow stands for.
  SetStrAttr(Node(b1), "ACTION", "0");
  AppendXMLFragment(dataflow, "<BIND OID=\"BIND990\" SRCTID=\"ACTIVITY6\" SRCPID=\"PARAM53\" SRCTYP=\"0\" "
                              "DESTTID=\"ACTIVITY5\" DESTPID=\"PARAM51\" DESTTYP=\"0\"/>");
  // The XML was changed directly rather than through model objects, so the objects are cleared
  // before the next Get.
  model.ClearObjects();
  Get<TZQRView>("VIEW30")->SetDirty(true);
  Sync("VIEW30");
  EXPECT_EQ(GetNodeXML(dataflow), derived);
  EXPECT_FALSE(Node("BIND990"));

  // The second arrow first: its binding comes first.
  pugi::xml_node arrows = Node("VIEW30").child("ARROWS");
  // Moving the first arrow to the end gives the order a2, a1. The bindings must follow that order
  // but keep their OIDs, and a lookup by OID must find the node at its new position.
  arrows.append_move(Node(a1));
  Get<TZQRView>("VIEW30")->SetDirty(true);
  Sync("VIEW30");
  ASSERT_EQ(Bindings().size(), 2u);
  EXPECT_EQ(GetStrAttr(Bindings()[0], "OID"), b2);
  EXPECT_EQ(GetStrAttr(Bindings()[1], "OID"), b1);
  EXPECT_EQ(model.FindNodeByOID(b1), Bindings()[1]);

  // A copied arrow with another arrow's REF but other ends gets a binding of its own.
  pugi::xml_node copy = AppendXMLFragment(arrows, "<ARROW OID=\"ARROW991\" ID1=\"" + Attr(a1, "ID1") +
                                                      "\" ID2=\"" + ParamBox("RBOX32", "in2") + "\" REF=\"" + b1 +
                                                      "\"/>");
  model.ClearObjects();
  Get<TZQRView>("VIEW30")->SetDirty(true);
  Sync("VIEW30");
  // The copy joins out1 to in2, a third distinct pair beside out1 to in1 and out2 to in2. The
  // original arrow keeps b1 because its ends still match that binding.
  ASSERT_EQ(Bindings().size(), 3u);
  EXPECT_NE(GetStrAttr(copy, "REF"), b1);
  EXPECT_EQ(Attr(a1, "REF"), b1);
  ExpectBind(model.FindNodeByOID(GetStrAttr(copy, "REF")), {"ACTIVITY5", "PARAM53", 0, "ACTIVITY6", "PARAM52", 0, 0});
}
