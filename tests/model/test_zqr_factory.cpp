// The data factory: generated names, companions of new elements, checker calls.
#include "test_zqr_support.h"

#include <set>

namespace {
// Lists the names in document order, so the comparisons below check the order of the elements as
// well as their names.
std::vector<std::string> Names(TDataObject *owner, const std::string &container) {
  std::vector<std::string> out;
  for (auto n : owner->ChildNodes(container)) out.push_back(GetStrAttr(n, "NAME"));
  return out;
}
} // namespace

// Activities and sub-processes number differently. Each new activity uses up a number even when it
// is named, so Activity3 follows Named. A named sub-process uses none, so SubProcess2 follows
// Call. With a program or process given, the name is built from the number and that name: the
// fourth activity, for Convert, becomes A4_Convert.
TEST_F(ZQRTest, GeneratedTaskNamesInAFreshRun) {
  auto p = NewProcess();
  EXPECT_EQ(p->GetName(), "Process1");
  factory.AddActivity(p.get());
  factory.AddActivity(p.get(), "Named");
  factory.AddActivity(p.get());
  factory.AddActivity(p.get(), "", "Convert");
  factory.AddSubProcess(p.get());
  factory.AddSubProcess(p.get(), "Call");
  factory.AddSubProcess(p.get());
  factory.AddSubProcess(p.get(), "", "Billing");
  EXPECT_EQ(Names(p.get(), "TASKS"),
            (std::vector<std::string>{"Activity1", "Named", "Activity3", "A4_Convert", "SubProcess1", "Call",
                                      "SubProcess2", "SP3_Billing"}));
  EXPECT_EQ(factory.NextActivity(), 5) << "every activity advances the counter";
  EXPECT_EQ(factory.NextSubProcess(), 4) << "named sub-process tasks do not";
}

// Each kind has its own counter, and a name given by the caller uses no process number: after
// Process1 and Mine comes Process2.
TEST_F(ZQRTest, GeneratedDocumentNamesAndCounters) {
  auto p1 = NewProcess();
  auto p2 = NewProcess("Mine");
  auto p3 = NewProcess();
  auto g1 = factory.NewProgram(Root());
  auto h1 = factory.NewHost(Root());
  auto h2 = factory.NewHost(Root());
  auto gr = factory.NewGroup(Root());
  EXPECT_EQ(p1->GetName(), "Process1");
  EXPECT_EQ(p3->GetName(), "Process2");
  EXPECT_EQ(g1->GetName(), "Program1");
  EXPECT_EQ(h1->GetName(), "Host1");
  EXPECT_EQ(h2->GetName(), "Host2");
  EXPECT_EQ(gr->GetName(), "Group1");
  EXPECT_EQ(h1->Str("PERF"), "1");
  EXPECT_EQ(std::string(gr->Node().parent().name()), "RESOURCES");

  // Counters live for the run: a new document does not reset them.
  model.New();
  // The names go on from Process2 and Host2, so they depend on the factory's counter and not only
  // on what the document holds.
  EXPECT_EQ(NewProcess()->GetName(), "Process3");
  EXPECT_EQ(factory.NewHost(Root())->GetName(), "Host3");
}

TEST_F(ZQRTest, GeneratedNamesSkipNamesTakenInTheirScope) {
  // The document arrives with names the new factory has not handed out. In RESOURCES the names are
  // crossed on purpose: the group is called Host1 and the host Group1.
  ASSERT_TRUE(model.SetXMLText(
      "<ZQR VER=\"1.0\" MAXID=\"50\"><PROCS><PROC OID=\"PROC1\" NAME=\"Process1\">"
      "<TASKS><ACTIVITY OID=\"ACTIVITY2\" NAME=\"Activity1\"/><ACTIVITY OID=\"ACTIVITY3\" NAME=\"Activity2\"/>"
      "<SUBPROC OID=\"SUBPROC4\" NAME=\"SubProcess1\"/></TASKS>"
      "<VIEWS><VIEW OID=\"VIEW5\" NAME=\"ControlFlow\"/><VIEW OID=\"VIEW6\" NAME=\"DataFlow/1\"/></VIEWS>"
      "</PROC><PROC OID=\"PROC7\" NAME=\"Process2\"/></PROCS>"
      "<PROGRAMS><PROGRAM OID=\"PROGRAM8\" NAME=\"Program1\"/></PROGRAMS>"
      "<RESOURCES><GROUP OID=\"GROUP9\" NAME=\"Host1\"/><HOST OID=\"HOST10\" NAME=\"Group1\"/></RESOURCES></ZQR>"));
  auto p = As<TZQRProcess>(model.ObjectForNode(model.FindNodeByOID("PROC1")));
  auto view = factory.NewView(p.get());
  EXPECT_EQ(view->GetName(), "DataFlow/2") << "never the view already there";
  EXPECT_NE(view->GetOID(), "VIEW6");
  EXPECT_EQ(factory.NewView(p.get())->GetName(), "DataFlow/3");
  // The counter starts at 1, but Activity1 and Activity2 are taken in this process, so it moves on
  // to 3.
  EXPECT_EQ(factory.NewActivity(p.get())->GetName(), "Activity3");
  EXPECT_EQ(factory.NewSubProcess(p.get())->GetName(), "SubProcess2");
  EXPECT_EQ(NewProcess()->GetName(), "Process3");
  EXPECT_EQ(factory.NewProgram(Root())->GetName(), "Program2");
  // Hosts and groups share the RESOURCES scope.
  EXPECT_EQ(factory.NewHost(Root())->GetName(), "Host2");
  EXPECT_EQ(factory.NewGroup(Root())->GetName(), "Group2");

  // The scope is the process: another process may reuse a task name.
  auto q = As<TZQRProcess>(model.ObjectForNode(model.FindNodeByOID("PROC7")));
  // This process has no tasks, so Activity1 would be free. The counter is shared by all processes,
  // though, and has already passed 3.
  EXPECT_EQ(factory.NewActivity(q.get())->GetName(), "Activity4");

  // Names given by the caller are kept, even when taken.
  EXPECT_EQ(factory.NewActivity(p.get(), "Activity1")->GetName(), "Activity1");
  EXPECT_EQ(NewProcess("Process1")->GetName(), "Process1");
  // An existing view name finds that view.
  EXPECT_EQ(factory.NewView(p.get(), "DataFlow/1")->GetOID(), "VIEW6");
}

// The factory remembers a scope's names between calls; every way a name can
// arrive in the scope afterwards must still be seen.
TEST_F(ZQRTest, GeneratedNamesSeeNamesTakenSinceTheLastOne) {
  auto p = NewProcess();
  EXPECT_EQ(factory.NewActivity(p.get())->GetName(), "Activity1");
  // A rename through the element.
  auto named = factory.NewActivity(p.get(), "Mine");
  named->SetName("Activity3");
  EXPECT_EQ(factory.NewActivity(p.get())->GetName(), "Activity4");
  // A plain attribute write in the middle of the scope.
  auto first = As<TZQRActivity>(model.ObjectForNode(p->ChildNodes("TASKS").front()));
  // Here the name is written as a bare attribute, without SetName, and on the first task instead
  // of the newest. Checking only the end of the list would miss it.
  first->SetStr("NAME", "Activity5");
  EXPECT_EQ(factory.NewActivity(p.get())->GetName(), "Activity6");
  // A pasted element.
  AppendXMLFragment(p->GetContainer("TASKS"), "<ACTIVITY OID=\"ACTIVITY900\" NAME=\"Activity7\"/>");
  EXPECT_EQ(factory.NewActivity(p.get())->GetName(), "Activity8");
  // A name freed ahead of the counter is handed out.
  auto ahead = factory.NewActivity(p.get(), "Activity10");
  model.DeleteObject(ahead.get());
  EXPECT_EQ(factory.NewActivity(p.get())->GetName(), "Activity10");
  // A document loaded in place.
  ASSERT_TRUE(model.SetXMLText("<ZQR VER=\"1.0\" MAXID=\"50\"><PROCS><PROC OID=\"PROC1\" NAME=\"Process2\">"
                               "<TASKS><ACTIVITY OID=\"ACTIVITY2\" NAME=\"Activity11\"/></TASKS></PROC></PROCS></ZQR>"));
  auto loaded = As<TZQRProcess>(model.ObjectForNode(model.FindNodeByOID("PROC1")));
  EXPECT_EQ(factory.NewActivity(loaded.get())->GetName(), "Activity12");
  EXPECT_EQ(NewProcess()->GetName(), "Process3");
  std::vector<std::string> names = Names(loaded.get(), "TASKS");
  // A set drops duplicates, so equal sizes mean that no name occurs twice.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
}

TEST_F(ZQRTest, NewViewFindsOrCreates) {
  auto p = NewProcess();
  auto v1 = factory.NewView(p.get());
  auto v2 = factory.NewView(p.get());
  EXPECT_EQ(v1->GetName(), "DataFlow/1");
  EXPECT_EQ(v2->GetName(), "DataFlow/2");
  // Three calls: one for the DataFlow view that comes with the process and one for each of the two
  // views made here. ControlFlow gets none.
  EXPECT_EQ(checker.Named("SetupProcessBoxes").size(), 3u) << "every new data-flow view gets process boxes";
  auto again = factory.NewView(p.get(), "DataFlow/1");
  EXPECT_EQ(again->GetOID(), v1->GetOID());
  // The count stays at 3 because finding an existing view must not set up its boxes again.
  EXPECT_EQ(checker.Named("SetupProcessBoxes").size(), 3u);
  factory.AddView(p.get(), "Notes");
  EXPECT_EQ(Names(p.get(), "VIEWS"),
            (std::vector<std::string>{"ControlFlow", "DataFlow", "DataFlow/1", "DataFlow/2", "Notes"}));
}

TEST_F(ZQRTest, NewTasksGetTheirControlFlowBoxesThroughTheChecker) {
  auto p = NewProcess("P");
  auto g = factory.NewProgram(Root(), "G");
  // Making the process has already called the checker, so the record is cleared to leave only the
  // calls for tasks.
  checker.Calls.clear();
  auto a = factory.NewActivity(p.get(), "", "G");
  auto b = factory.NewActivityAt(p.get(), "B", TRPoint{2.5, -1}, "G");
  auto s = factory.NewSubProcessAt(p.get(), "", TRPoint{0, 3});
  factory.AddSubProcess(p.get(), "S2", "P");
  factory.AddActivityAt(p.get(), "C", TRPoint{1, 1});
  ASSERT_TRUE(a && b && s);
  // Turns a position in TASKS into an OID. The Add functions hand back no object here, so tasks 3
  // and 4 can only be reached this way.
  auto task = [&](int i) { return GetStrAttr(p->ChildNodes("TASKS")[i], "OID"); };
  const std::string P = p->GetOID();
  // Each task causes two calls, in this order: first its reference is announced, then its box is
  // made. Without a position the checker chooses where the box goes; the At functions pass theirs
  // on, so TRPoint{2.5, -1} appears as 2.5 -1.
  EXPECT_EQ(checker.Calls, (std::vector<std::string>{
                               "TaskReferenceChanged " + task(0),
                               "AddTaskBoxToControlFlow " + P + " " + task(0),
                               "TaskReferenceChanged " + task(1),
                               "PlaceTaskBoxInControlFlow " + P + " " + task(1) + " 2.5 -1",
                               "TaskReferenceChanged " + task(2),
                               "PlaceTaskBoxInControlFlow " + P + " " + task(2) + " 0 3",
                               "TaskReferenceChanged " + task(3),
                               "AddTaskBoxToControlFlow " + P + " " + task(3),
                               "TaskReferenceChanged " + task(4),
                               "PlaceTaskBoxInControlFlow " + P + " " + task(4) + " 1 1",
                           }));
  // The program was given by name, but the activity keeps its OID.
  EXPECT_EQ(a->GetProgramID(), g->GetOID());
  EXPECT_EQ(a->GetName(), "A1_G");
  EXPECT_EQ(s->GetName(), "SubProcess1");
}

TEST_F(ZQRTest, NewArrowAsksTheViewAndAnnouncesTheArrow) {
  auto p = NewProcess();
  auto cf = p->FindView("ControlFlow");
  auto a = factory.NewActivity(p.get(), "A");
  auto b = factory.NewActivity(p.get(), "B");
  auto boxA = factory.NewRefBox(cf.get(), a->GetOID(), bkActivity);
  auto boxB = factory.NewRefBox(cf.get(), b->GetOID(), bkActivity);
  EXPECT_EQ(boxA->GetRef(), a->GetOID());
  EXPECT_EQ(boxA->GetBoxType(), bkActivity);
  EXPECT_EQ(std::string(boxA->Node().parent().name()), "BOXES");
  // Cleared so that the check for dirtiness below can only be met by the new arrow.
  cf->SetDirty(false);
  std::vector<int> events;
  // The listener holds a reference to the local events, so it has to be unregistered before this
  // test ends.
  int id = model.RegisterListener([&](int kind, TDataObject *) { events.push_back(kind); });
  checker.Calls.clear();

  auto arrow = factory.NewArrow(cf.get(), boxA->GetOID(), boxB->GetOID());
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(arrow->GetID1(), boxA->GetOID());
  EXPECT_EQ(arrow->GetID2(), boxB->GetOID());
  // Has and the value are checked separately: the attributes must be written even when they hold 0
  // or an empty text.
  EXPECT_TRUE(arrow->Has("ARROWTYPE"));
  EXPECT_EQ(arrow->GetArrowType(), 0);
  EXPECT_TRUE(arrow->Has("CONTROLPOINTS"));
  EXPECT_EQ(arrow->Str("CONTROLPOINTS"), "");
  EXPECT_EQ(std::string(arrow->Node().parent().name()), "ARROWS");
  EXPECT_TRUE(cf->GetDirty());
  EXPECT_TRUE(events.empty()) << "made inside one silent update";
  const std::string V = cf->GetOID();
  // The checker is asked before the arrow exists and told after it does; only the second call can
  // carry the OID of the arrow.
  EXPECT_EQ(checker.Calls,
            (std::vector<std::string>{"CanAddArrow " + V + " " + boxA->GetOID() + " " + boxB->GetOID(),
                                      "ArrowCreated " + V + " " + arrow->GetOID() + " " + boxA->GetOID() + " " +
                                          boxB->GetOID()}));

  // Refused: nothing is made and nothing changes.
  checker.AllowArrows = false;
  cf->SetDirty(false);
  std::string before = model.GetXML();
  // The boxes are swapped here, so the refusal comes from AllowArrows and not from an arrow
  // already joining them in that direction. The whole document text is compared afterwards, which
  // also shows up a half-made element.
  EXPECT_EQ(factory.NewArrow(cf.get(), boxB->GetOID(), boxA->GetOID()), nullptr);
  factory.AddArrow(cf.get(), boxB->GetOID(), boxA->GetOID());
  EXPECT_EQ(model.GetXML(), before);
  EXPECT_EQ(checker.Named("ArrowCreated").size(), 1u);
  model.UnregisterListener(id);
}

// A missing owner gives null in place of an element. The owner has to be checked before a number
// is drawn, or the refused calls would leave gaps in the generated names.
TEST_F(ZQRTest, FactoryRefusesMissingOwners) {
  EXPECT_EQ(factory.NewProcess(nullptr), nullptr);
  EXPECT_EQ(factory.NewProgram(nullptr), nullptr);
  EXPECT_EQ(factory.NewHost(nullptr), nullptr);
  EXPECT_EQ(factory.NewGroup(nullptr), nullptr);
  EXPECT_EQ(factory.NewActivity(nullptr), nullptr);
  EXPECT_EQ(factory.NewSubProcessAt(nullptr, "", TRPoint{}), nullptr);
  EXPECT_EQ(factory.NewArrow(nullptr, "a", "b"), nullptr);
  EXPECT_EQ(factory.NewRefBox(nullptr, "a", 0), nullptr);
  EXPECT_EQ(factory.NewView(nullptr), nullptr);
  EXPECT_EQ(factory.NewConst(nullptr, "1"), nullptr);
  EXPECT_EQ(factory.NewBindingAction(nullptr), nullptr);
  EXPECT_EQ(factory.AddParam(nullptr, "INBOX", "x", "", ""), nullptr);
  EXPECT_EQ(factory.GetSystemInterface(nullptr, "_A_"), nullptr);
  factory.CreateSystemInterfaces(nullptr);
  EXPECT_EQ(factory.NextActivity(), 1) << "a refused creation uses no number";
  EXPECT_EQ(factory.NextProcess(), 1);
}

TEST_F(ZQRTest, SystemInterfaceIsFoundOrMadeWithItsFixedOID) {
  auto p = NewProcess();
  auto existing = factory.GetSystemInterface(p.get(), "_SP_");
  EXPECT_EQ(existing->GetOID(), "_SP_");
  // A process comes with three system interfaces, and asking for _SP_ has not added another.
  EXPECT_EQ(p->ChildCount("SYSDFW"), 3);
  auto made = factory.GetSystemInterface(p.get(), "_X_");
  // The OID is the text asked for, not a generated one, so the same text finds the interface
  // again.
  EXPECT_EQ(made->GetOID(), "_X_");
  EXPECT_EQ(p->ChildCount("SYSDFW"), 4);
  // Compares the nodes and not the objects, as two objects may stand for the same element.
  EXPECT_EQ(p->FindSystemInterface("_X_")->Node(), made->Node());
}

// Compares addresses, so both calls must return the same object, with one set of counters.
TEST_F(ZQRTest, GlobalFactoryIsOne) { EXPECT_EQ(&ZQRDataFactory(), &ZQRDataFactory()); }
