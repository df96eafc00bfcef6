// Views, boxes, group boxes and arrows of a process, and the checker hooks
// they call.
#include <algorithm>

#include "test_zqr_support.h"

namespace {

// Adds the view questions to the recording checker: bounds as set, the box
// lookup one level down, and what the model's update count was when an arrow
// kind reached the checker.
class TViewRecordingChecker : public TRecordingChecker {
public:
  // The answer to each GetViewBounds call until a test sets another.
  TRRect Bounds{-5, -2.5, 5, 2.5};
  bool BoxConnected = false;
  // Stays -1 until the hook runs, so a call made outside an update (count 0) can be told from no
  // call at all.
  int UpdateCountAtTypeChange = -1;

  TRRect GetViewBounds(TZQRView *v) override {
    Rec("GetViewBounds " + Id(v));
    return Bounds;
  }
  bool IsBoxConnected(TBoxObject *b) override {
    Rec("IsBoxConnected " + Id(b));
    return BoxConnected;
  }
  TDataObjectPtr FindBoxByOID(TZQRView *v, const std::string &oid) override {
    Rec("FindBoxByOID " + Id(v) + " " + oid);
    // Looks at the top-level boxes and the boxes directly inside them. A box nested deeper is not
    // found and gives null.
    for (auto top = v->Node().child("BOXES").child("RBOX"); top; top = top.next_sibling("RBOX")) {
      if (GetStrAttr(top, "OID") == oid) return v->Model()->ObjectForNode(top);
      for (auto in = top.child("BOXES").child("RBOX"); in; in = in.next_sibling("RBOX"))
        if (GetStrAttr(in, "OID") == oid) return v->Model()->ObjectForNode(in);
    }
    return nullptr;
  }
  void ArrowTypeChanged(TArrowObject *a) override {
    TRecordingChecker::ArrowTypeChanged(a);
    // Read while the hook is running: a value above 0 means that the arrow changed its kind inside
    // a model update.
    UpdateCountAtTypeChange = a->Model()->UpdateCount();
  }
};

class ViewTest : public ZQREventTest {
protected:
  // A process P running program Prog (in1: String, out1: Integer) in activity
  // A1 and process Q (qin, qout) in sub-process task S1; P has input pin,
  // output pout and a constant 42.
  void BuildProcess() {
    // Prog and Q come before P's tasks, which refer to them by name. The order matters for tests
    // that expect the tasks to resolve to them.
    prog = factory.NewProgram(Root(), "Prog");
    in1 = factory.AddParam(prog.get(), "INBOX", "in1", "String", "");
    out1 = factory.AddParam(prog.get(), "OUTBOX", "out1", "Integer", "");
    q = factory.NewProcess(Root(), "Q");
    qin = factory.AddParam(q.get(), "INBOX", "qin", "Date", "");
    qout = factory.AddParam(q.get(), "OUTBOX", "qout", "Date", "");
    p = factory.NewProcess(Root(), "P");
    pin = factory.AddParam(p.get(), "INBOX", "pin", "Long", "");
    pout = factory.AddParam(p.get(), "OUTBOX", "pout", "Long", "");
    a1 = factory.NewActivity(p.get(), "A1", "Prog");
    s1 = factory.NewSubProcess(p.get(), "S1", "Q");
    c42 = factory.NewConst(p.get(), "42");
    a1->SetCondition("x > 1");
    cf = p->FindView("ControlFlow");
    df = p->FindView("DataFlow");
    // ASSERT inside a helper leaves only the helper. The test that called it goes on, with the
    // failure recorded.
    ASSERT_TRUE(cf && df);
    // The factory's data-flow view holds an empty box from the process-box
    // set-up (the recording checker fills nothing in); it is not needed.
    for (auto n : df->ChildNodes("BOXES")) model.RemoveNode(n);
    // Cleared last, so a test starts with no calls and no events from the building above.
    checker.Calls.clear();
    vchecker.Calls.clear();
    events.clear();
  }

  std::unique_ptr<TRefBoxObject> Box(TDataObject *parent, int type, const std::string &ref) {
    auto box = As<TRefBoxObject>(parent->AddChild("RBOX"));
    // The two label texts are empty, so the box has no stored label and GetLabel has to resolve
    // the reference. Passing a box as parent makes a nested box.
    box->SetReference(type, ref, "", "");
    return box;
  }
  std::unique_ptr<TArrowObject> Arrow(TZQRView *view, const TDataObject *from, const TDataObject *to) {
    // Sets the two ends and nothing else: the arrow has no kind and no binding until a test gives
    // it one.
    auto arrow = As<TArrowObject>(view->AddChild("ARROW"));
    arrow->SetID1(from->GetOID());
    arrow->SetID2(to->GetOID());
    return arrow;
  }
  std::string ParamOID(const char *intf, const char *box, const std::string &name) {
    auto si = p->FindSystemInterface(intf);
    auto param = si ? si->FindChildByName(box, "PARAM", name) : nullptr;
    // Gives an empty string when the interface or the parameter is not there, so a case built from
    // it becomes a box without a reference instead of a crash.
    return param ? param->GetOID() : std::string();
  }
  bool Exists(const std::string &oid) { return static_cast<bool>(model.FindNodeByOID(oid)); }

  TViewRecordingChecker vchecker;
  // Set up after the base fixture's scope, which makes vchecker the one that answers in these
  // tests. It is also destroyed before that scope, and before vchecker, because members go in
  // reverse order.
  TZQRCheckerScope vscope{&vchecker};

  std::unique_ptr<TZQRProgram> prog;
  std::unique_ptr<TZQRParameter> in1, out1, qin, qout, pin, pout;
  std::unique_ptr<TZQRProcess> p, q;
  std::unique_ptr<TZQRActivity> a1;
  std::unique_ptr<TZQRSubProcess> s1;
  std::unique_ptr<TZQRConst> c42;
  std::unique_ptr<TZQRView> cf, df;
};

} // namespace

// ---------------------------------------------------------------- tables

TEST(ViewTables, ValuesOutsideTheTablesReadAsNothing) {
  const std::vector<std::pair<int, std::string>> clauses = {
      {0, "finished(A)"},   {1, ""},
      {2, ""},              {3, "failed(A)"},
      {4, "(finished(A) or failed(A))"}, {5, "aborted(A)"},
      {6, "unreachable(A)"}, {7, "running(A)"},
      // What a damaged file may hold: never read outside the table.
      {8, ""},              {127, ""},
      {-1, ""},             {1000000, ""}};
  for (auto &[kind, text] : clauses) {
    // Kinds 1 and 2 are valid and still have no clause, so an empty text must not be taken as the
    // sign of an invalid kind.
    EXPECT_EQ(FormatArrowClause(kind, "A"), text) << kind;
    EXPECT_EQ(IsValidArrowKind(kind), kind >= 0 && kind <= 7) << kind;
  }
  // The raw format uses the task name twice, once as %s and once as %0:s. Both places get the same
  // name, hence "(finished(A) or failed(A))" above.
  EXPECT_EQ(ArrowClauseFormat(4), "(finished(%s) or failed(%0:s))");
  // The task name is an argument, never a format.
  EXPECT_EQ(FormatArrowClause(0, "50%s"), "finished(50%s)");

  const std::vector<std::pair<int, std::string>> merges = {{0, "and"}, {1, "or"}, {2, "xor"}, {3, ""}, {-1, ""}};
  for (auto &[merge, word] : merges) {
    EXPECT_EQ(MergeWord(merge), word) << merge;
    // For merges, unlike arrow kinds, an empty word and an invalid value are the same thing.
    EXPECT_EQ(IsValidMerge(merge), !word.empty()) << merge;
  }

  const char *words[] = {"Activity",      "SubProcess", "Guard",     "Input Parameter",
                         "Output Parameter", "Process Input", "Process Output", "Constant",
                         "Input System Parameter", "Output System Parameter"};
  // The position in the list is the kind number that is stored in TYPE, so the order of the words
  // is part of the file format: 7 is the constant, for example.
  for (int k = 0; k < 10; ++k) EXPECT_EQ(BoxKindWord(k), words[k]);
  EXPECT_EQ(BoxKindWord(10), "");
  EXPECT_EQ(BoxKindWord(-3), "");

  EXPECT_TRUE(IsControlFlowViewName("ControlFlow"));
  EXPECT_FALSE(IsControlFlowViewName("controlflow"));
  EXPECT_FALSE(IsControlFlowViewName("ControlFlow "));
  EXPECT_FALSE(IsControlFlowViewName("DataFlow"));
}

TEST(ViewTables, ControlPointText) {
  EXPECT_EQ(ControlPointsText({}), "");
  EXPECT_EQ(ControlPointsText({{1, 2}}), "1 2");
  // Numbers are written without padding zeros and with a decimal point, x before y, and the points
  // follow each other without any other separator.
  EXPECT_EQ(ControlPointsText({{1.5, -2.25}, {0.1, 3}}), "1.5 -2.25 0.1 3");

  const std::vector<std::pair<std::string, std::vector<TRPoint>>> cases = {
      {"", {}},
      {"1 2 3", {{1, 2}}}, // a trailing odd number is ignored
      {"  1   2\t3 4 ", {{1, 2}, {3, 4}}},
      {"1.5 -2.25 0.1 3", {{1.5, -2.25}, {0.1, 3}}},
      {"1 2 x 4 5 6", {{1, 2}}}, // reading stops at damage
      {"1,5 2", {}},             // no locale decimal comma
      {"abc", {}},
  };
  // Numbers are taken in pairs, and a point counts once both are read. "1 2 3" therefore keeps one
  // point, and the 4 5 6 after the damage is not picked up again. "1,5 2" gives no point at all
  // instead of 1.5 and 2.
  for (auto &[text, points] : cases) EXPECT_EQ(ParseControlPoints(text), points) << text;
}

// ---------------------------------------------------------------- the view

TEST_F(ViewTest, NewProcessViewsAndTheirAttributes) {
  BuildProcess();
  EXPECT_EQ(cf->GetPaper(), "-15;-15;15;15");
  EXPECT_EQ(df->GetPaper(), "-15;-15;15;15");
  EXPECT_TRUE(cf->IsControlFlow());
  EXPECT_FALSE(cf->IsDataFlow());
  EXPECT_TRUE(df->IsDataFlow());
  EXPECT_EQ(cf->GetDescription(), "View \"ControlFlow\" of Process \"P\"");
  EXPECT_EQ(df->GetProcess()->GetOID(), p->GetOID());

  // Only the exact name makes a control-flow view.
  cf->SetStr("NAME", "controlFlow");
  EXPECT_TRUE(cf->IsDataFlow());
}

TEST_F(ViewTest, EveryChangeOfTheViewMarksItDirty) {
  BuildProcess();
  // Reset before each step so that the flag can only come from the call that follows. The single
  // event expected below also shows that SetDirty itself tells listeners nothing.
  df->SetDirty(false);
  df->SetName("Other");
  EXPECT_TRUE(df->GetDirty());
  EXPECT_EQ(events, (std::vector<Event>{{ntChanged, df->GetOID()}}));

  df->SetDirty(false);
  df->SetDescText("notes");
  EXPECT_TRUE(df->GetDirty());
  // Plain attribute writes are no change of the view.
  df->SetDirty(false);
  df->SetPaper("0;0;1;1");
  EXPECT_FALSE(df->GetDirty());
}

TEST_F(ViewTest, AddChildRoutesEachTagToItsContainer) {
  BuildProcess();
  for (auto [tag, container] : std::vector<std::pair<std::string, std::string>>{
           {"RBOX", "BOXES"}, {"TBOX", "BOXES"}, {"ARROW", "ARROWS"}, {"ELEMENTGROUP", "ELEMENTGROUPS"}}) {
    // Both box tags share the container BOXES. The grandparent check makes sure that the container
    // belongs to this view. An unknown tag gives null and not an element in some default place.
    TDataObjectPtr child = df->AddChild(tag);
    ASSERT_NE(child, nullptr) << tag;
    EXPECT_EQ(std::string(child->Node().parent().name()), container) << tag;
    EXPECT_EQ(child->Node().parent().parent(), df->Node()) << tag;
  }
  EXPECT_EQ(df->AddChild("NOSUCHTAG"), nullptr);
}

TEST_F(ViewTest, ProcessBoxesOnlyInADataFlowView) {
  BuildProcess();
  df->SetupProcessBoxes();
  auto boxes = df->ChildNodes("BOXES", "RBOX");
  // BuildProcess emptied the container, so the one box found here was added by this call, and its
  // OID must be the one the checker got.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(vchecker.Named("SetupProcessBoxes"),
            (std::vector<std::string>{"SetupProcessBoxes " + GetStrAttr(boxes[0], "OID") + " " + p->GetOID()}));

  size_t before = cf->ChildNodes("BOXES").size();
  cf->SetupProcessBoxes();
  // The control-flow view neither gets a box nor reaches the checker; the count of 1 below is the
  // data-flow call from before.
  EXPECT_EQ(cf->ChildNodes("BOXES").size(), before);
  EXPECT_EQ(vchecker.Named("SetupProcessBoxes").size(), 1u);
}

TEST_F(ViewTest, FindBoxLooksAtTheTopLevelFirstThenAsksTheChecker) {
  BuildProcess();
  auto top = Box(df.get(), bkActivity, a1->GetOID());
  auto nested = Box(top.get(), bkInputParam, in1->GetOID());
  auto arrow = Arrow(df.get(), top.get(), nested.get());
  auto group = As<TGroupBoxObject>(df->AddChild("ELEMENTGROUP"));

  auto found = df->FindBox(top->GetOID());
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetOID(), top->GetOID());
  // A top-level hit must not bother the checker. Only the nested box, which is not a direct child
  // of BOXES, leads to the one recorded question.
  EXPECT_TRUE(vchecker.Named("FindBoxByOID").empty());

  found = df->FindBox(nested->GetOID());
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetOID(), nested->GetOID());
  EXPECT_EQ(vchecker.Named("FindBoxByOID"),
            (std::vector<std::string>{"FindBoxByOID " + df->GetOID() + " " + nested->GetOID()}));

  // An empty id finds nothing, although a box may lack its OID.
  EXPECT_EQ(df->FindBox(""), nullptr);
  EXPECT_EQ(df->FindBox("RBOX99999"), nullptr);
  EXPECT_EQ(df->FindArrow(arrow->GetOID())->GetOID(), arrow->GetOID());
  EXPECT_EQ(df->FindGroup(group->GetOID())->GetOID(), group->GetOID());
  // The search stays within its own kind: the OID of an existing group gives null when asked for
  // as an arrow.
  EXPECT_EQ(df->FindArrow(group->GetOID()), nullptr);
}

TEST_F(ViewTest, PaperRectangleComesFromTheCheckerAndIsWidened) {
  BuildProcess();
  struct Case {
    TRRect bounds;
    TRRect widened;
  };
  const std::vector<Case> cases = {
      {{-5, -2.5, 5, 2.5}, {-15, -15, 15, 15}},    // empty view
      {{-20, -1, 30, 2}, {-20, -15, 30, 15}},      // wider on x only
      {{-40, -50, 60, 70}, {-40, -50, 60, 70}},    // larger everywhere
      {{10, 10, 12, 11}, {-15, -15, 15, 15}},
  };
  for (auto &c : cases) {
    vchecker.Bounds = c.bounds;
    EXPECT_EQ(df->GetPaperRect(), c.bounds);
    // Each edge is widened on its own to at least 15 from the origin. The bounds {-20, -1, 30, 2}
    // keep -20 and 30, because they already lie outside, while -1 becomes -15 and 2 becomes 15.
    // GetPaperRect above passes the checker's answer on unchanged.
    EXPECT_EQ(df->GetPaperRectMin(), c.widened);
  }
  EXPECT_EQ(vchecker.Named("GetViewBounds").front(), "GetViewBounds " + df->GetOID());
}

TEST_F(ViewTest, CanAddArrowAsksTheChecker) {
  BuildProcess();
  EXPECT_TRUE(df->CanAddArrow("RBOX1", "RBOX2"));
  vchecker.AllowArrows = false;
  EXPECT_FALSE(cf->CanAddArrow("RBOX2", "RBOX1"));
  // The ids reach the checker in the order given, so source and target are not swapped, and the
  // view that was asked is named.
  EXPECT_EQ(vchecker.Named("CanAddArrow"), (std::vector<std::string>{"CanAddArrow " + df->GetOID() + " RBOX1 RBOX2",
                                                                     "CanAddArrow " + cf->GetOID() + " RBOX2 RBOX1"}));
}

// ---------------------------------------------------------------- boxes

TEST_F(ViewTest, BoxRectangleHasItsTopAboveItsBottom) {
  BuildProcess();
  auto box = Box(df.get(), bkGuard, "");
  events.clear();
  box->SetX(1);
  box->SetY(2);
  box->SetDX(3);
  box->SetDY(4);
  // Y grows upwards and Y holds the top edge. With X 1, Y 2, DX 3 and DY 4 the right edge is 1 + 3
  // = 4 and the bottom is 2 - 4 = -2.
  EXPECT_EQ(box->GetRect(), (TRRect{1, 2, 4, -2}));
  box->SetRect(TRRect{1, 2, 4, -2});
  EXPECT_EQ(box->Str("X"), "1");
  EXPECT_EQ(box->Str("Y"), "2");
  EXPECT_EQ(box->Str("DX"), "3");
  EXPECT_EQ(box->Str("DY"), "4");

  box->SetRect(TRRect{-0.5, 1.25, 2, -1});
  // Width and height are stored, not the far edges: 2 - (-0.5) = 2.5 and 1.25 - (-1) = 2.25.
  EXPECT_EQ(box->Str("DX"), "2.5");
  EXPECT_EQ(box->Str("DY"), "2.25");
  EXPECT_TRUE(events.empty()) << "SetRect does not notify";

  box->SetRectNotify(TRRect{0, 0, 1, -1});
  box->MoveBy(0.5, -1.5);
  EXPECT_EQ(box->GetRect(), (TRRect{0.5, -1.5, 1.5, -2.5}));
  // One event for SetRectNotify and one for MoveBy. The single coordinate setters and SetRect
  // above left the list empty.
  EXPECT_EQ(events, (std::vector<Event>{{ntChanged, box->GetOID()}, {ntChanged, box->GetOID()}}));

  // A box without coordinates sits at the origin with no size.
  auto bare = As<TRefBoxObject>(df->AddChild("RBOX"));
  EXPECT_EQ(bare->GetRect(), (TRRect{0, 0, 0, 0}));
}

TEST_F(ViewTest, HasArrowsAsksTheChecker) {
  BuildProcess();
  auto box = Box(df.get(), bkActivity, a1->GetOID());
  EXPECT_FALSE(box->HasArrows());
  vchecker.BoxConnected = true;
  EXPECT_TRUE(box->HasArrows());
  // Two questions for two calls: the answer is not kept in the box, so it follows the checker's
  // change from false to true.
  EXPECT_EQ(vchecker.Named("IsBoxConnected").size(), 2u);
  EXPECT_EQ(vchecker.Named("IsBoxConnected").front(), "IsBoxConnected " + box->GetOID());
}

TEST_F(ViewTest, SettersNotifyOrNotAsEachOneShould) {
  BuildProcess();
  auto text = As<TTextBoxObject>(df->AddChild("TBOX"));
  text->SetText("note");
  EXPECT_EQ(text->GetText(), "note");
  auto box = As<TRefBoxObject>(df->AddChild("RBOX"));
  events.clear();
  box->SetReference(bkConstant, c42->GetOID(), "n", "n2");
  box->SetTopLevelGroup("ELEMENTGROUP1");
  // SetReference and SetTopLevelGroup are silent, while SetRef and SetBoxType further down notify
  // once each. Code that uses the first two has to tell listeners itself if they need to know.
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(box->Str("TYPE"), "7");
  EXPECT_EQ(box->Str("REFNAME2"), "n2");
  EXPECT_EQ(box->GetTopLevelGroup(), "ELEMENTGROUP1");
  box->SetRef("X");
  box->SetBoxType(bkGuard);
  EXPECT_EQ(events, (std::vector<Event>{{ntChanged, box->GetOID()}, {ntChanged, box->GetOID()}}));
}

TEST_F(ViewTest, LabelsOfEveryBoxKind) {
  BuildProcess();
  // P's own system output, so a system input box inside the process output box has something to show.
  factory.AddSystemParam(p->FindSystemInterface("_P_").get(), "OUTBOX", "retcode");
  // These four serve as parents below. What a nested parameter box shows depends on the box around
  // it, so the same kind and reference can resolve in one parent and not in another.
  auto act = Box(df.get(), bkActivity, a1->GetOID());
  auto sub = Box(df.get(), bkSubProcess, s1->GetOID());
  auto pinBox = Box(df.get(), bkProcessInput, p->GetOID());
  auto poutBox = Box(df.get(), bkProcessOutput, p->GetOID());

  struct Case {
    TDataObject *parent;
    int kind;
    std::string ref;
    std::string label;
    std::string sub;
    std::string cond;
  };
  const std::vector<Case> cases = {
      {df.get(), bkActivity, a1->GetOID(), "A1", "Prog", "x > 1"},
      {df.get(), bkSubProcess, s1->GetOID(), "S1", "Q", "TRUE"},
      {df.get(), bkGuard, a1->GetOID(), "", "?", ""},
      {df.get(), bkConstant, c42->GetOID(), "42", "?", ""},
      {df.get(), bkProcessInput, p->GetOID(), "P Input", "?", ""},
      {df.get(), bkProcessOutput, p->GetOID(), "P Output", "?", ""},
      {act.get(), bkInputParam, in1->GetOID(), "in1", "String", ""},
      {act.get(), bkOutputParam, out1->GetOID(), "out1", "Integer", ""},
      // An input box naming an output parameter resolves to nothing.
      {act.get(), bkInputParam, out1->GetOID(), "", "?", ""},
      {act.get(), bkInputSysParam, ParamOID("_A_", "INBOX", "priority"), "SYS.priority", "?", ""},
      {act.get(), bkOutputSysParam, ParamOID("_A_", "OUTBOX", "stdout"), "SYS.stdout", "?", ""},
      {sub.get(), bkInputParam, qin->GetOID(), "qin", "Date", ""},
      {sub.get(), bkOutputParam, qout->GetOID(), "qout", "Date", ""},
      {sub.get(), bkOutputSysParam, ParamOID("_SP_", "OUTBOX", "numrestarts"), "SYS.numrestarts", "?", ""},
      // An activity's system interface is not a sub-process task's.
      {sub.get(), bkOutputSysParam, ParamOID("_A_", "OUTBOX", "stdout"), "SYS.", "?", ""},
      // Inside the process boxes the sides are mirrored.
      {pinBox.get(), bkOutputParam, pin->GetOID(), "pin", "Long", ""},
      {poutBox.get(), bkInputParam, pout->GetOID(), "pout", "Long", ""},
      {pinBox.get(), bkOutputSysParam, ParamOID("_P_", "INBOX", "instance_id"), "SYS.instance_id", "?", ""},
      {poutBox.get(), bkInputSysParam, ParamOID("_P_", "OUTBOX", "retcode"), "SYS.retcode", "?", ""},
      {pinBox.get(), bkInputParam, pin->GetOID(), "", "?", ""},
      // Kinds outside the table stand for nothing.
      {df.get(), 200, a1->GetOID(), "", "?", ""},
      {df.get(), -1, a1->GetOID(), "", "?", ""},
  };
  for (auto &c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " ref " + c.ref);
    auto box = Box(c.parent, c.kind, c.ref);
    // GetLabel fills the second line and the condition as a side effect, so this line must stay
    // before it and the next two checks after it.
    EXPECT_EQ(box->GetSubLabel(), "?") << "nothing cached before the label is taken";
    EXPECT_EQ(box->GetLabel(), c.label);
    EXPECT_EQ(box->GetSubLabel(), c.sub);
    // S1 never got a condition and reads "TRUE"; A1 reads the one set by BuildProcess. Kinds that
    // stand for no task leave it empty.
    EXPECT_EQ(box->GetCachedCondition(), c.cond);
    TDataObjectPtr element = box->GetReferencedObject();
    // System parameter boxes put "SYS." in front even when nothing is found, so a bare "SYS."
    // means an unresolved reference just as an empty label does for the other kinds.
    EXPECT_EQ(static_cast<bool>(element), !c.label.empty() && c.label != "SYS.");
  }
}

TEST_F(ViewTest, StoredLabelWinsUntilFilledAgain) {
  BuildProcess();
  auto box = Box(df.get(), bkActivity, a1->GetOID());
  box->SetReference(bkActivity, a1->GetOID(), "Stored", "Second");
  EXPECT_EQ(box->GetLabel(), "Stored");
  EXPECT_EQ(box->GetSubLabel(), "Second");
  // A stored label is returned without resolving the task, so the condition "x > 1" of A1 was not
  // fetched.
  EXPECT_EQ(box->GetCachedCondition(), "");

  box->FillLabel();
  // FillLabel writes the resolved texts over the stored ones. It does not stop at a label that is
  // already there, as GetLabel does.
  EXPECT_EQ(box->Str("REFNAME"), "A1");
  EXPECT_EQ(box->Str("REFNAME2"), "Prog");
  box->ClearLabel();
  EXPECT_EQ(box->Str("REFNAME"), "");
  EXPECT_EQ(box->Str("REFNAME2"), "");
  // Once the stored texts are empty, the label is resolved from the reference again.
  EXPECT_EQ(box->GetLabel(), "A1");

  // A stored name with an empty second line shows "?" below it.
  box->SetReference(bkActivity, a1->GetOID(), "Stored", "");
  EXPECT_EQ(box->GetLabel(), "Stored");
  EXPECT_EQ(box->GetSubLabel(), "?");
}

TEST_F(ViewTest, StaticSystemOutputsAreOutputSystemBoxesOfTheIdentityParameters) {
  BuildProcess();
  auto act = Box(df.get(), bkActivity, a1->GetOID());
  struct Case {
    int kind;
    const char *intf;
    const char *box;
    const char *name;
    bool isStatic;
  };
  const std::vector<Case> cases = {
      {bkOutputSysParam, "_A_", "OUTBOX", "ID", true},
      {bkOutputSysParam, "_A_", "OUTBOX", "task_id", true},
      {bkOutputSysParam, "_A_", "OUTBOX", "process_id", true},
      {bkOutputSysParam, "_A_", "OUTBOX", "instance_id", true},
      {bkOutputSysParam, "_A_", "OUTBOX", "priority", true},
      {bkOutputSysParam, "_A_", "OUTBOX", "numrestarts", true},
      {bkOutputSysParam, "_A_", "OUTBOX", "host", true},
      {bkOutputSysParam, "_A_", "OUTBOX", "cputime", false},
      {bkInputSysParam, "_A_", "INBOX", "host", false},
  };
  for (auto &c : cases) {
    // The decision rests on the kind and the name together: "host" counts as static on an output
    // system box but not on an input one, and an output such as "cputime" does not count.
    auto box = Box(act.get(), c.kind, ParamOID(c.intf, c.box, c.name));
    EXPECT_EQ(box->IsStaticSysOutput(), c.isStatic) << c.name;
  }
  // A stored label counts the same.
  auto stored = Box(act.get(), bkOutputSysParam, "");
  // There is no reference here, so the answer can only come from the stored text "SYS.host".
  stored->SetReference(bkOutputSysParam, "", "SYS.host", "");
  EXPECT_TRUE(stored->IsStaticSysOutput());
}

TEST_F(ViewTest, DescriptionsAndTheViewOfNestedBoxes) {
  BuildProcess();
  auto act = Box(cf.get(), bkActivity, a1->GetOID());
  EXPECT_EQ(act->GetDescription(), "Activity Box \"A1\" of View \"ControlFlow\" of Process \"P\"");
  auto outer = Box(df.get(), bkActivity, a1->GetOID());
  auto nested = Box(outer.get(), bkInputParam, in1->GetOID());
  EXPECT_TRUE(nested->IsNested());
  EXPECT_FALSE(outer->IsNested());
  EXPECT_EQ(nested->GetOuterBox()->GetOID(), outer->GetOID());
  EXPECT_EQ(outer->GetOuterBox(), nullptr);
  // The nested box sits inside another box's container, so finding its view means passing through
  // the outer box. Its description names the view and the process in the same way as that of a
  // top-level box.
  EXPECT_EQ(nested->GetView()->GetOID(), df->GetOID());
  EXPECT_EQ(nested->GetDescription(), "Input Parameter Box \"in1\" of View \"DataFlow\" of Process \"P\"");
  auto odd = Box(df.get(), 42, "");
  // A kind outside the table has no word, and the text then begins with "Box" without a leading
  // blank.
  EXPECT_EQ(odd->GetDescription(), "Box \"\" of View \"DataFlow\" of Process \"P\"");
}

TEST_F(ViewTest, OnlyProcessBoxesRefuseDeletion) {
  BuildProcess();
  // Runs one step past both ends of the valid kinds 0 to 9, so damaged kind numbers stay deletable
  // too.
  for (int kind = -1; kind <= 11; ++kind) {
    auto box = Box(df.get(), kind, "");
    EXPECT_EQ(box->CanDelete(), kind != bkProcessInput && kind != bkProcessOutput) << kind;
  }
  auto pinBox = Box(df.get(), bkProcessInput, p->GetOID());
  auto other = Box(df.get(), bkConstant, c42->GetOID());
  auto arrow = Arrow(df.get(), pinBox.get(), other.get());
  // The refusal has to come before any arrow is touched; otherwise the box would stay while its
  // connection was lost.
  EXPECT_FALSE(model.DeleteObject(pinBox.get()));
  EXPECT_TRUE(Exists(pinBox->GetOID()));
  EXPECT_TRUE(Exists(arrow->GetOID())) << "a refused deletion takes no arrow with it";
}

TEST_F(ViewTest, DeletingABoxDeletesItsArrowsAndThoseOfItsNestedBoxes) {
  BuildProcess();
  auto a = Box(df.get(), bkActivity, a1->GetOID());
  auto aOut = Box(a.get(), bkOutputParam, out1->GetOID());
  auto b = Box(df.get(), bkSubProcess, s1->GetOID());
  auto bIn = Box(b.get(), bkInputParam, qin->GetOID());
  auto c = Box(df.get(), bkConstant, c42->GetOID());
  // Runs between two nested boxes, so neither end names the box being deleted. It goes only
  // because the deletion also covers the arrows of the boxes inside.
  auto nestedArrow = Arrow(df.get(), aOut.get(), bIn.get());
  auto fromA = Arrow(df.get(), a.get(), c.get());
  auto intoA = Arrow(df.get(), c.get(), a.get());
  auto unrelated = Arrow(df.get(), c.get(), b.get());
  // One selected box is about to disappear with its parent and the other one stays, which shows
  // below that just the deleted element leaves the selection.
  model.Selection().Add(aOut->Node());
  model.Selection().Add(c->Node());

  std::string aOID = a->GetOID();
  EXPECT_TRUE(model.DeleteObject(a.get()));
  EXPECT_FALSE(Exists(aOID));
  EXPECT_FALSE(Exists(aOut->GetOID()));
  EXPECT_FALSE(Exists(nestedArrow->GetOID()));
  EXPECT_FALSE(Exists(fromA->GetOID()));
  EXPECT_FALSE(Exists(intoA->GetOID()));
  EXPECT_TRUE(Exists(unrelated->GetOID()));
  // Nested boxes first, then the arrows that start and then those that end at the box.
  EXPECT_EQ(vchecker.Named("ArrowDeleting"),
            (std::vector<std::string>{"ArrowDeleting " + nestedArrow->GetOID(), "ArrowDeleting " + fromA->GetOID(),
                                      "ArrowDeleting " + intoA->GetOID()}));
  EXPECT_TRUE(vchecker.Named("ArrowCanDelete").empty()) << "data-flow arrows always may go";
  EXPECT_FALSE(model.Selection().Contains(aOut->Node()));
  EXPECT_TRUE(model.Selection().Contains(c->Node()));
}

TEST_F(ViewTest, DeletingATaskBoxOfTheControlFlowAsksBeforeEachArrow) {
  BuildProcess();
  auto a = Box(cf.get(), bkActivity, a1->GetOID());
  auto b = Box(cf.get(), bkSubProcess, s1->GetOID());
  auto ab = Arrow(cf.get(), a.get(), b.get());
  auto ba = Arrow(cf.get(), b.get(), a.get());
  EXPECT_TRUE(model.DeleteObject(a.get()));
  // The arrow that starts at the box is asked about before the one that ends there. In a
  // control-flow view the question takes the place of ArrowDeleting, which is not called.
  EXPECT_EQ(vchecker.Named("ArrowCanDelete"),
            (std::vector<std::string>{"ArrowCanDelete " + ab->GetOID(), "ArrowCanDelete " + ba->GetOID()}));
  EXPECT_TRUE(vchecker.Named("ArrowDeleting").empty());
  EXPECT_FALSE(Exists(ab->GetOID()));
  EXPECT_FALSE(Exists(ba->GetOID()));
}

TEST_F(ViewTest, ABoxWithoutIdentityTakesNoArrows) {
  BuildProcess();
  auto a = Box(df.get(), bkConstant, c42->GetOID());
  auto b = Box(df.get(), bkConstant, c42->GetOID());
  auto loose = As<TArrowObject>(df->AddChild("ARROW")); // ID1 and ID2 missing
  // The box now has an empty OID, and the loose arrow's missing ends read as empty too. Comparing
  // the two blindly would match them and delete an arrow that has nothing to do with the box.
  a->SetStr("OID", "");
  EXPECT_TRUE(model.DeleteObject(a.get()));
  EXPECT_TRUE(Exists(loose->GetOID()));
  EXPECT_TRUE(Exists(b->GetOID()));
}

// ---------------------------------------------------------------- arrows

TEST_F(ViewTest, ArrowKindGoesToTheCheckerInsideAnUpdateWithoutNotification) {
  BuildProcess();
  auto arrow = As<TArrowObject>(df->AddChild("ARROW"));
  events.clear();

  arrow->SetType(0); // the stored kind reads 0: nothing to do
  // A missing TYPE reads 0, so setting 0 counts as no change and does not even create the
  // attribute.
  EXPECT_FALSE(arrow->Has("TYPE"));
  EXPECT_TRUE(vchecker.Named("ArrowTypeChanged").empty());

  arrow->SetType(1);
  EXPECT_EQ(arrow->Str("TYPE"), "1");
  EXPECT_EQ(vchecker.Named("ArrowTypeChanged"), (std::vector<std::string>{"ArrowTypeChanged " + arrow->GetOID()}));
  // The update count was above 0 when the hook ran and is back at 0 afterwards, so the update is
  // opened and closed within SetType.
  EXPECT_GT(vchecker.UpdateCountAtTypeChange, 0);
  EXPECT_EQ(model.UpdateCount(), 0);

  arrow->SetType(1);
  EXPECT_EQ(vchecker.Named("ArrowTypeChanged").size(), 1u) << "an unchanged kind does nothing";

  arrow->SetType(5); // control-flow kinds reach no checker
  EXPECT_EQ(arrow->GetType(), 5);
  EXPECT_EQ(vchecker.Named("ArrowTypeChanged").size(), 1u);
  arrow->SetType(2);
  arrow->SetType(0);
  // Three calls in total: for 1, for 2 and for the return to 0. The step to 5 stored its value
  // without a call.
  EXPECT_EQ(vchecker.Named("ArrowTypeChanged").size(), 3u);
  EXPECT_TRUE(events.empty());
}

TEST_F(ViewTest, ArrowAttributesAndControlPoints) {
  BuildProcess();
  auto arrow = As<TArrowObject>(df->AddChild("ARROW"));
  events.clear();
  EXPECT_EQ(arrow->GetArrowType(), asPolyline);
  EXPECT_TRUE(arrow->GetControlPoints().empty());
  arrow->SetArrowType(asBezier);
  arrow->SetControlPoints({{1, 2}, {-0.5, 3.25}});
  EXPECT_EQ(arrow->Str("CONTROLPOINTS"), "1 2 -0.5 3.25");
  EXPECT_EQ(arrow->Str("ARROWTYPE"), "2");
  arrow->MoveControlPoints(1, -1);
  // Each point is shifted by the same amount: (1, 2) becomes (2, 1) and (-0.5, 3.25) becomes (0.5,
  // 2.25).
  EXPECT_EQ(arrow->Str("CONTROLPOINTS"), "2 1 0.5 2.25");
  arrow->SetStr("CONTROLPOINTS", "1 2 3");
  EXPECT_EQ(arrow->GetControlPoints(), (std::vector<TRPoint>{{1, 2}}));
  arrow->SetControlPoints({});
  // An empty list leaves an empty attribute behind instead of removing it.
  EXPECT_TRUE(arrow->Has("CONTROLPOINTS"));
  EXPECT_EQ(arrow->Str("CONTROLPOINTS"), "");
  EXPECT_TRUE(events.empty()) << "arrow setters do not notify";
}

TEST_F(ViewTest, ArrowEndsBindingAndBindingAction) {
  BuildProcess();
  auto a = Box(df.get(), bkActivity, a1->GetOID());
  // The source end is a nested box, so resolving it needs more than a look at the view's top-level
  // boxes.
  auto nested = Box(a.get(), bkOutputParam, out1->GetOID());
  auto c = Box(df.get(), bkConstant, c42->GetOID());
  auto arrow = Arrow(df.get(), nested.get(), c.get());
  EXPECT_EQ(arrow->GetSourceBox()->GetOID(), nested->GetOID());
  EXPECT_EQ(arrow->GetTargetBox()->GetOID(), c->GetOID());
  EXPECT_EQ(arrow->GetView()->GetOID(), df->GetOID());

  EXPECT_EQ(arrow->GetBinding(), nullptr);
  auto bind = As<TZQRBinding>(p->AddChild("BIND"));
  auto action = As<TZQRBindingAction>(p->AddChild("BINDACTION"));
  arrow->SetRef(bind->GetOID());
  arrow->SetActionRef(action->GetOID());
  EXPECT_EQ(arrow->GetBinding()->GetOID(), bind->GetOID());
  EXPECT_EQ(arrow->GetBindingAction()->GetOID(), action->GetOID());
  // The OID is real and belongs to the same process, so the null below comes from the element's
  // tag and not from a failed search.
  arrow->SetRef(action->GetOID());
  EXPECT_EQ(arrow->GetBinding(), nullptr) << "REF names a BIND only";

  // A view whose owner is no process resolves no binding.
  pugi::xml_node other = AppendXMLFragment(model.DocumentElement().child("PROCS"),
                                           "<TEMPLATE><VIEWS><VIEW OID=\"VIEWX\" NAME=\"D\"><ARROWS>"
                                           "<ARROW OID=\"ARROWX\" REF=\"" +
                                               bind->GetOID() + "\"/></ARROWS></VIEW></VIEWS></TEMPLATE>");
  model.IndexSubtree(other);
  auto foreign = As<TArrowObject>(model.ObjectForNode(model.FindNodeByOID("ARROWX")));
  ASSERT_NE(foreign, nullptr);
  EXPECT_EQ(foreign->GetView()->GetOID(), "VIEWX");
  EXPECT_EQ(foreign->GetBinding(), nullptr);
  EXPECT_EQ(foreign->GetBindingAction(), nullptr);
}

TEST_F(ViewTest, TypeMismatchComparesTheResolvedParameterTypes) {
  BuildProcess();
  auto arrow = As<TArrowObject>(df->AddChild("ARROW"));
  EXPECT_FALSE(arrow->HasTypeMismatch()) << "no binding";
  auto bind = As<TZQRBinding>(p->AddChild("BIND"));
  arrow->SetRef(bind->GetOID());

  vchecker.Ends = {"A", "x", "String", "B", "y", "String"};
  EXPECT_FALSE(arrow->HasTypeMismatch());
  vchecker.Ends = {"A", "x", "String", "B", "y", "Integer"};
  EXPECT_TRUE(arrow->HasTypeMismatch());
  vchecker.Solves = false;
  EXPECT_FALSE(arrow->HasTypeMismatch()) << "ends that do not resolve";
  // The three calls are those made after SetRef. The first question, without a binding, was
  // answered before the checker was asked.
  EXPECT_EQ(vchecker.Named("SolveBinding").size(), 3u);

  vchecker.Solves = true;
  bind->SetSrcTID(ConstTaskID);
  // Solves is true again and the ends are still String and Integer, so this would be a mismatch if
  // the constant source were not settled first. The unchanged count below confirms that the
  // checker is not reached.
  EXPECT_FALSE(arrow->HasTypeMismatch()) << "a constant fits any type";
  EXPECT_EQ(vchecker.Named("SolveBinding").size(), 3u);
}

TEST_F(ViewTest, ArrowDeletionHooksDependOnTheViewKind) {
  BuildProcess();
  auto cfArrow = As<TArrowObject>(cf->AddChild("ARROW"));
  auto dfArrow = As<TArrowObject>(df->AddChild("ARROW"));
  std::string cfOID = cfArrow->GetOID(), dfOID = dfArrow->GetOID();
  EXPECT_TRUE(model.DeleteObject(cfArrow.get()));
  // The complete call list is compared, so the control-flow deletion also shows that no
  // ArrowDeleting is sent, and the data-flow one that no ArrowCanDelete is asked.
  EXPECT_EQ(vchecker.Calls, (std::vector<std::string>{"ArrowCanDelete " + cfOID}));
  vchecker.Calls.clear();
  EXPECT_TRUE(model.DeleteObject(dfArrow.get()));
  EXPECT_EQ(vchecker.Calls, (std::vector<std::string>{"ArrowDeleting " + dfOID}));
}

// ---------------------------------------------------------------- group boxes

namespace {

class GroupTest : public ViewTest {
protected:
  // G holds B1, the group H and the arrow W; H holds B2 and the group K; K holds B3.
  void BuildGroups() {
    BuildProcess();
    b1 = Box(df.get(), bkConstant, c42->GetOID());
    b2 = Box(df.get(), bkConstant, c42->GetOID());
    b3 = Box(df.get(), bkConstant, c42->GetOID());
    outside = Box(df.get(), bkConstant, c42->GetOID());
    w = Arrow(df.get(), b1.get(), b2.get());
    w->SetControlPoints({{0, 0}, {1, 1}});
    // The three groups are created before any member list is written, because a list names its
    // members by OID.
    g = As<TGroupBoxObject>(df->AddChild("ELEMENTGROUP"));
    h = As<TGroupBoxObject>(df->AddChild("ELEMENTGROUP"));
    k = As<TGroupBoxObject>(df->AddChild("ELEMENTGROUP"));
    k->SetGroupMembers(b3->GetOID());
    h->SetGroupMembers(b2->GetOID() + " " + k->GetOID());
    g->SetGroupMembers(b1->GetOID() + " " + h->GetOID() + " " + w->GetOID());
    // TOPLEVELGROUP names the outermost group and not the direct one: b3 lies three groups deep
    // and still gets g. The outermost group itself has none.
    for (TDataObject *o : std::initializer_list<TDataObject *>{b1.get(), b2.get(), b3.get(), w.get(), h.get(), k.get()})
      o->SetStr("TOPLEVELGROUP", g->GetOID());
    // Equal rectangles let the move tests compare against one expected value and show at once a
    // box that moved twice or not at all.
    for (TBoxObject *box : std::initializer_list<TBoxObject *>{b1.get(), b2.get(), b3.get(), outside.get(), g.get(),
                                                               h.get(), k.get()})
      box->SetRect(TRRect{0, 0, 1, -1});
    events.clear();
  }
  // Reads the attribute from the model by OID, not through the object at hand.
  std::string Tlg(const TDataObject *o) { return AttrOf(o->GetOID(), "TOPLEVELGROUP"); }

  std::unique_ptr<TRefBoxObject> b1, b2, b3, outside;
  std::unique_ptr<TArrowObject> w;
  std::unique_ptr<TGroupBoxObject> g, h, k;
};

} // namespace

TEST_F(GroupTest, MembersAreFoundByTheirIdPrefix) {
  BuildGroups();
  g->SetGroupMembers(g->GetGroupMembers() + " RBOX99999 ARROW99999");
  auto members = g->GetMembers();
  ASSERT_EQ(members.size(), 5u);
  EXPECT_NE(dynamic_cast<TRefBoxObject *>(members[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<TGroupBoxObject *>(members[1].get()), nullptr);
  EXPECT_NE(dynamic_cast<TArrowObject *>(members[2].get()), nullptr);
  // Ids that match no element keep their place as null, so positions agree with the member list
  // and a caller has to check each entry before using it.
  EXPECT_EQ(members[3], nullptr);
  EXPECT_EQ(members[4], nullptr);
  g->SetGroupMembers("");
  EXPECT_TRUE(g->GetMembers().empty());
}

TEST_F(GroupTest, MovingAGroupMovesEveryMemberOnce) {
  BuildGroups();
  // The nested b2 and b3 move along although g does not list them. From {0, 0, 1, -1} the shift
  // gives {2, -1, 3, -2}, for the group rectangles as well. The arrow follows through its control
  // points: (0, 0) becomes (2, -1) and (1, 1) becomes (3, 0).
  g->MoveBy(2, -1);
  for (TBoxObject *box : std::initializer_list<TBoxObject *>{b1.get(), b2.get(), b3.get(), g.get(), h.get(), k.get()})
    EXPECT_EQ(box->GetRect(), (TRRect{2, -1, 3, -2})) << box->GetOID();
  EXPECT_EQ(outside->GetRect(), (TRRect{0, 0, 1, -1}));
  EXPECT_EQ(w->GetControlPoints(), (std::vector<TRPoint>{{2, -1}, {3, 0}}));

  // A damaged file may make groups hold each other: each still moves once.
  k->SetGroupMembers(b3->GetOID() + " " + g->GetOID() + " " + k->GetOID());
  g->MoveBy(1, 1);
  // From {2, -1, 3, -2} a single step of (1, 1) gives {3, 0, 4, -1}; a second step would show as
  // {4, 1, 5, 0}.
  EXPECT_EQ(b3->GetRect(), (TRRect{3, 0, 4, -1}));
  EXPECT_EQ(g->GetRect(), (TRRect{3, 0, 4, -1}));
  EXPECT_EQ(k->GetRect(), (TRRect{3, 0, 4, -1}));
}

TEST_F(GroupTest, UngroupMakesNestedGroupsTopLevel) {
  BuildGroups();
  ZQRChecker().SetUngroupAll(false);
  std::string gOID = g->GetOID();
  EXPECT_TRUE(model.DeleteObject(g.get()));
  EXPECT_FALSE(Exists(gOID));
  EXPECT_TRUE(Exists(h->GetOID()));
  EXPECT_TRUE(Exists(k->GetOID()));
  EXPECT_EQ(Tlg(b1.get()), "");
  EXPECT_EQ(Tlg(w.get()), "");
  // H takes over the role of g: it has no group above it any more, and what lies below it now
  // names h. That includes b3, whose direct group is k.
  EXPECT_EQ(Tlg(h.get()), "");
  EXPECT_EQ(Tlg(b2.get()), h->GetOID());
  EXPECT_EQ(Tlg(k.get()), h->GetOID());
  EXPECT_EQ(Tlg(b3.get()), h->GetOID());
  // The dissolve runs inside one update: only the group's own deletion is told.
  EXPECT_EQ(events, (std::vector<Event>{{ntDeleting, gOID}, {ntChanged, "-"}}));
}

TEST_F(GroupTest, UngroupAllDeletesEveryNestedGroup) {
  BuildGroups();
  // Taken before the deletion, since h and k disappear together with g.
  std::vector<std::string> groups{g->GetOID(), h->GetOID(), k->GetOID()};
  ZQRChecker().SetUngroupAll(true);
  EXPECT_TRUE(model.DeleteObject(g.get()));
  ZQRChecker().SetUngroupAll(false);
  for (auto &oid : groups) EXPECT_FALSE(Exists(oid)) << oid;
  for (TDataObject *o : std::initializer_list<TDataObject *>{b1.get(), b2.get(), b3.get(), w.get()}) {
    EXPECT_TRUE(Exists(o->GetOID()));
    EXPECT_EQ(Tlg(o), "") << o->GetOID();
  }
  // A single deletion event, although three groups went; the nested ones are not announced one by
  // one. The closing ntChanged has no element.
  EXPECT_EQ(events, (std::vector<Event>{{ntDeleting, groups[0]}, {ntChanged, "-"}}));
}

TEST_F(GroupTest, AGroupDeletedByARegroupIsNotDissolved) {
  BuildGroups();
  // The flag switches the dissolving off: the members of h keep pointing to g instead of being
  // given a new top-level group.
  h->SetDeletedByRegroup(true);
  EXPECT_TRUE(model.DeleteObject(h.get()));
  EXPECT_EQ(Tlg(b2.get()), g->GetOID());
  EXPECT_EQ(Tlg(k.get()), g->GetOID());
}

TEST_F(GroupTest, SelfHoldingGroupsDissolveWithoutEndlessWork) {
  BuildGroups();
  // K refers to itself and to both groups above it, so both ways of dissolving meet groups they
  // have already seen.
  k->SetGroupMembers(b3->GetOID() + " " + h->GetOID() + " " + k->GetOID() + " " + g->GetOID());
  ZQRChecker().SetUngroupAll(false);
  EXPECT_TRUE(model.DeleteObject(g.get()));
  EXPECT_EQ(Tlg(b3.get()), h->GetOID());
  ZQRChecker().SetUngroupAll(true);
  EXPECT_TRUE(model.DeleteObject(h.get()));
  ZQRChecker().SetUngroupAll(false);
  // K is found through h even though it also points back to it, and b3 ends up without any group.
  EXPECT_FALSE(Exists(k->GetOID()));
  EXPECT_EQ(Tlg(b3.get()), "");
}

// A file may nest groups as deep as it likes: group i holds group i + 1, the
// last one a box. Moving and dissolving such a chain neither exhausts the
// stack nor looks each member up by a walk over the groups met so far.
TEST(GroupChain, DeepNestingMovesAndDissolves) {
  RegisterDataClasses();
  // Deep enough that one recursive call per level would risk the stack, and that a linear search
  // through the visited groups at each step would take billions of comparisons.
  constexpr int depth = 100000;
  std::string groups;
  // Group i lists group i + 1, and the last one, number 99999, lists the box RBOX1. No
  // TOPLEVELGROUP is written, so the values checked later must come from the dissolve.
  for (int i = 0; i < depth; ++i)
    groups += "<ELEMENTGROUP OID=\"ELEMENTGROUP" + std::to_string(i) + "\" X=\"0\" Y=\"0\" DX=\"1\" DY=\"1\" GROUPMEMBERS=\"" +
              (i + 1 < depth ? "ELEMENTGROUP" + std::to_string(i + 1) : std::string("RBOX1")) + "\"/>";
  TZQRDataModel model;
  // The plain checker, without recording, so the hooks behave as the base class defines them.
  TZQRChecker checker;
  TZQRCheckerScope scope{&checker};
  ASSERT_TRUE(model.SetXML("<ZQR VER=\"1.0\" MAXID=\"9\"><PROCS><PROC OID=\"PROC1\" NAME=\"P\"><VIEWS><VIEW OID=\"VIEW1\" "
                           "NAME=\"ControlFlow\"><BOXES><RBOX OID=\"RBOX1\" TYPE=\"0\" X=\"0\" Y=\"0\" DX=\"2\" DY=\"1\"/>"
                           "</BOXES><ARROWS/><ELEMENTGROUPS>" +
                           groups + "</ELEMENTGROUPS></VIEW></VIEWS></PROC></PROCS><PROGRAMS/><RESOURCES/></ZQR>"));
  // Looks the element up anew on each use, because the deletions below remove elements between the
  // checks.
  auto node = [&](const std::string &oid) { return model.FindNodeByOID(oid); };
  const std::string last = "ELEMENTGROUP" + std::to_string(depth - 1);

  auto outer = As<TGroupBoxObject>(model.ObjectForNode(node("ELEMENTGROUP0")));
  ASSERT_TRUE(outer);
  outer->MoveBy(2, -3);
  // Checks both ends of the chain and the box at its bottom. They started at 0, 0, so exactly one
  // shift gives 2 and -3.
  for (const std::string &oid : {std::string("ELEMENTGROUP0"), std::string("ELEMENTGROUP1"), last, std::string("RBOX1")}) {
    EXPECT_EQ(GetStrAttr(node(oid), "X"), "2") << oid;
    EXPECT_EQ(GetStrAttr(node(oid), "Y"), "-3") << oid;
  }

  // Ungroup: the next group becomes the top-level group of everything below it.
  checker.SetUngroupAll(false);
  ASSERT_TRUE(model.DeleteObject(outer.get()));
  EXPECT_FALSE(node("ELEMENTGROUP0"));
  EXPECT_EQ(GetStrAttr(node("ELEMENTGROUP1"), "TOPLEVELGROUP"), "");
  // The deepest group and the box name ELEMENTGROUP1, the new outermost group, and not their
  // direct neighbour in the chain.
  EXPECT_EQ(GetStrAttr(node(last), "TOPLEVELGROUP"), "ELEMENTGROUP1");
  EXPECT_EQ(GetStrAttr(node("RBOX1"), "TOPLEVELGROUP"), "ELEMENTGROUP1");

  // Ungroup all: every group below goes, the box stays ungrouped.
  auto next = As<TGroupBoxObject>(model.ObjectForNode(node("ELEMENTGROUP1")));
  ASSERT_TRUE(next);
  checker.SetUngroupAll(true);
  ASSERT_TRUE(model.DeleteObject(next.get()));
  EXPECT_FALSE(node("ELEMENTGROUP1"));
  EXPECT_FALSE(node(last));
  // An empty container proves that the groups in between are gone as well, not just the two looked
  // up by name above.
  EXPECT_FALSE(model.Root()->Node().child("PROCS").child("PROC").child("VIEWS").child("VIEW").child("ELEMENTGROUPS").first_child());
  EXPECT_EQ(GetStrAttr(node("RBOX1"), "TOPLEVELGROUP"), "");
}
