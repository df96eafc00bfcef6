/*
 * Runs the checker facade against the document held by the shared fixture and compares whole
 * reports, counters, name lists and output arguments. Findings go from RunCheck, or from
 * OnQVLWarning and OnQVLError called by hand, into one report and two counters, which GetReport,
 * GetSummary and HasErrors read back; the next RunCheck starts them afresh. Tests that need other
 * content call Load first, the rest rely on the OIDs of the fixture's document. One test repeats
 * the check on a private copy in a second thread while the first goes on editing the original.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "model/check/zqrchecker_validate.h"
#include "model/settings/layoutprops.h"
#include "test_checker_view_support.h"

namespace {

using FacadeTest = ViewCheckerTest;

// A document with findings: a process whose name is no identifier and that
// has no tasks, and a program without access methods.
const char *const FindingsDoc = R"X(<ZQR VER="1.0" MAXID="10"><PROCS>
  <PROC OID="PROC1" NAME="1bad"/>
 </PROCS><PROGRAMS><PROGRAM OID="PROGRAM2" NAME="Prog"/></PROGRAMS><RESOURCES/></ZQR>)X";

} // namespace

TEST_F(FacadeTest, ItIsTheCheckerTheElementsCallByDefault) {
  {
    // With null in the scope no checker is installed, so ZQRChecker() has to fall back on the
    // object ZQRCheckerFacade() returns. The block ends the scope before the fixture's checker is
    // used below.
    TZQRCheckerScope none(nullptr);
    EXPECT_EQ(&ZQRChecker(), static_cast<TZQRChecker *>(&ZQRCheckerFacade()));
  }
  EXPECT_NE(Checker().GetLayoutProperties(), nullptr);
  // Two calls give the same object, so callers may compare or keep the pointer between requests.
  EXPECT_EQ(Checker().GetLayoutProperties(), Checker().GetLayoutProperties());
  Checker().SetUngroupAll(true);
  EXPECT_TRUE(Checker().IsUngroupAll());
  Checker().SetUngroupAll(false);
  EXPECT_FALSE(Checker().IsUngroupAll());
}

TEST_F(FacadeTest, SummaryCountsWarningsAndErrors) {
  // Empty containers give no finding, which fixes the zero case: an empty report, and the plural
  // for 0 in both halves of the summary.
  Load(R"X(<ZQR VER="1.0"><PROCS/><PROGRAMS/><RESOURCES/></ZQR>)X");
  Checker().RunCheck(model.Root());
  EXPECT_EQ(Checker().GetReport(), "");
  EXPECT_EQ(Checker().GetSummary(), "Check found 0 Warnings. and 0 Errors.");
  EXPECT_FALSE(Checker().HasErrors());

  struct Case {
    int warnings, errors;
    const char *summary;
  } cases[] = {
      {1, 1, "Check found 1 Warning. and 1 Error."},
      {2, 1, "Check found 2 Warnings. and 1 Error."},
      {1, 0, "Check found 1 Warning. and 0 Errors."},
      {0, 3, "Check found 0 Warnings. and 3 Errors."},
  };
  // RunCheck on the empty document brings the counters back to zero, so each case counts just the
  // findings added by hand. For {2, 1} that is the plural "2 Warnings." beside the singular "1
  // Error.".
  for (const auto &c : cases) {
    Checker().RunCheck(model.Root());
    // Starts as true so that the check after the loops proves the callbacks wrote false into it;
    // one that left it alone would fail there.
    bool stop = true;
    for (int i = 0; i < c.warnings; ++i) Checker().OnQVLWarning(nullptr, "w", stop);
    for (int i = 0; i < c.errors; ++i) Checker().OnQVLError(nullptr, "e", stop);
    EXPECT_FALSE(stop) << "every finding is reported";
    EXPECT_EQ(Checker().GetSummary(), c.summary);
    EXPECT_EQ(Checker().HasErrors(), c.errors > 0);
    EXPECT_EQ(Checker().WarningCount(), c.warnings);
    EXPECT_EQ(Checker().ErrorCount(), c.errors);
  }
}

TEST_F(FacadeTest, ReportLinesDescribeTheElementAndTheLastFindingComesFirst) {
  // A run without a root finds nothing but still empties the report, so the two findings below
  // make up the whole text.
  Checker().RunCheck(nullptr);
  bool stop = false;
  auto task = Get<TZQRTask>("ACTIVITY5");
  auto process = Get<TZQRProcess>("PROC1");
  Checker().OnQVLWarning(task.get(), "Hidden task.", stop);
  Checker().OnQVLError(process.get(), "Duplicate Name", stop);
  // The warning came first and stands second, because a new finding goes in front of the earlier
  // ones. The brackets give the element's kind and name, and for an activity also its process.
  EXPECT_EQ(Checker().GetReport(), "Error: Duplicate Name (Process \"P\")\n"
                                   "Warning: Hidden task. (Activity \"A\" of Process \"P\")\n");
  EXPECT_TRUE(Checker().HasErrors());
}

TEST_F(FacadeTest, RunCheckStartsEachReportAfresh) {
  Load(FindingsDoc);
  Checker().RunCheck(model.Root());
  const std::string first = Checker().GetReport();
  // Read from the bottom up this is the order of the check: the process before the program, and
  // its name before its content.
  EXPECT_EQ(first, "Error: Program is empty. It needs at least one Access Method. (Program \"Prog\")\n"
                   "Error: Process is empty. Add at least one Activity or one SubProcess to it. (Process \"1bad\")\n"
                   "Error: Name is not a valid Identifier (Process \"1bad\")\n");
  EXPECT_EQ(Checker().GetSummary(), "Check found 0 Warnings. and 3 Errors.");
  // The document is unchanged, so the text must be too. Had anything been carried over, there
  // would be six lines and an error count of 6.
  Checker().RunCheck(model.Root());
  EXPECT_EQ(Checker().GetReport(), first);
  EXPECT_EQ(Checker().ErrorCount(), 3);
}

TEST_F(FacadeTest, ValidatingAPrivateCopyOnAWorkerLeavesTheGuiThreadFree) {
  // A process with findings and work waiting for the idle re-derivation.
  ShowAll("RBOX31");
  ShowAll("RBOX32");
  // The new arrow puts VIEW30 ahead of its process: no BIND exists for it until SyncViewIfDirty
  // runs. The counts at the end use this to tell the copy from the original.
  Connect("VIEW30", ParamBox("RBOX31", "out1"), ParamBox("RBOX32", "in1"));
  SetStrAttr(Node("ACTIVITY9"), "PROGRAM", "");
  Checker().RunCheck(model.Root());
  // Taken before the loop below edits the document, so it describes the same state as the copy.
  const std::string expected = Checker().GetReport();
  ASSERT_FALSE(expected.empty());

  std::unique_ptr<TZQRDataModel> copy = CopyDocumentForCheck(model);
  // Compares the tree nodes themselves: the copy needs a tree of its own, as two threads working
  // on one pugixml tree would race.
  ASSERT_NE(copy->DocumentElement().internal_object(), model.DocumentElement().internal_object());
  TQVLResult result;
  // The flag only ends the loop. The result is a plain object that the worker writes, and it is
  // read after join.
  std::atomic<bool> done{false};
  std::thread worker([&] {
    result = ValidateDocument(copy->Root(), false);
    done = true;
  });
  // Meanwhile the GUI thread goes on deriving and editing its own document.
  int rounds = 0;
  // At least three rounds run even if the worker finishes first, so the original is sure to be
  // synced while or after the copy is checked.
  while (!done || rounds < 3) {
    auto view = Get<TZQRView>("VIEW30");
    view->SetDirty(true);
    Checker().SyncViewIfDirty(view.get());
    Checker().SyncViewIfDirty(Get<TZQRView>("VIEW20").get());
    ++rounds;
  }
  worker.join();
  EXPECT_EQ(result.Report, expected);
  EXPECT_EQ(result.Summary, Checker().GetSummary());
  EXPECT_EQ(Elements(copy->DocumentElement().child("PROCS").child("PROC"), "DATAFLOW", "BIND").size(), 0u)
      << "the copy is the document as it stood";
  // Several syncs of the same dirty view still leave one binding for the one arrow.
  EXPECT_EQ(Bindings().size(), 1u);
}

TEST_F(FacadeTest, NameListsFollowTheDocument) {
  std::vector<std::string> names{"old"};
  Checker().GetProcessNames(model.Root(), names);
  EXPECT_EQ(names, (std::vector<std::string>{"P", "Q"}));
  Checker().GetProgramNames(model.Root(), names);
  EXPECT_EQ(names, (std::vector<std::string>{"Prog", "Gen", "Use"}));
  Checker().CollectChildNames(nullptr, "PROCS", "PROC", names);
  EXPECT_TRUE(names.empty()) << "cleared also without an object";

  auto process = Get<TZQRProcess>("PROC1");
  Checker().CollectChildNames(process.get(), "TASKS", "SUBPROC", names);
  EXPECT_EQ(names, (std::vector<std::string>{"S"}));
  // The star takes children of any tag, so the sub-process S appears among the activities, in
  // document order.
  Checker().CollectChildNames(process.get(), "TASKS", "*", names);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "S", "G", "U", "U2"}));

  TZQRNamedNodes nodes;
  Checker().CollectChildNamesWithNodes(process.get(), "VIEWS", "VIEW", nodes);
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_EQ(nodes[1].first, "DataFlow");
  EXPECT_EQ(nodes[1].second, Node("VIEW30"));

  // Attribute values: a child without the attribute is passed over.
  SetStrAttr(Node("ACTIVITY5"), "COND", "");
  pugi::xml_node b = Node("ACTIVITY6");
  b.remove_attribute("COND");
  names = {"kept"};
  // The last argument says whether the list is cleared first: false appends behind "kept". Five
  // activities add four values, since the empty COND of ACTIVITY5 counts as a value and the
  // removed one of ACTIVITY6 does not.
  Checker().CollectChildAttrValues(process.get(), "TASKS", "ACTIVITY", "COND", names, false);
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "", "TRUE", "TRUE", "TRUE"}));
  Checker().CollectChildAttrValues(process.get(), "TASKS", "ACTIVITY", "PROGRAM", names, true);
  EXPECT_EQ(names, (std::vector<std::string>{"Prog", "Prog", "Gen", "Use", "Use"}));

  Checker().CollectChildAttrValuesWithNodes(process.get(), "TASKS", "*", "OID", nodes);
  ASSERT_EQ(nodes.size(), 6u);
  EXPECT_EQ(nodes[2].first, "SUBPROC7");
  EXPECT_EQ(nodes[2].second, Node("SUBPROC7"));
  // The cast turns away the sub-process before its PROGRAM is looked at; of the activities, U and
  // U2 run Use.
  Checker().CollectFilteredChildAttrValues(process.get(), "TASKS", "*", "NAME", nodes, [](TDataObject *o) {
    return dynamic_cast<TZQRActivity *>(o) && o->Str("PROGRAM") == "Use";
  });
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].first, "U");
  EXPECT_EQ(nodes[1].first, "U2");
  Checker().CollectFilteredChildAttrValues(nullptr, "TASKS", "*", "NAME", nodes, nullptr);
  EXPECT_TRUE(nodes.empty());

  // A live template's views are read the same way.
  Checker().GetViewNames(process.get(), names);
  EXPECT_EQ(names, (std::vector<std::string>{"ControlFlow", "DataFlow", "DataFlow/1", "Match"}));
}

TEST_F(FacadeTest, RequestsWithoutTheirObjectDoNothing) {
  // These start with values so that the checks can tell an argument left alone (in keeps "x") from
  // one that is reset (the three strings, both counts and the host list).
  std::vector<std::string> in{"x"}, out{"y"};
  TZQRNamedNodes list{{"z", pugi::xml_node()}};
  int up = 5, total = 5;
  std::string task = "t", param = "p", type = "y";
  Checker().ShowAllParamBoxes(nullptr);
  Checker().ShowInputParamBox(nullptr, "a", false);
  Checker().ShowOutputParamBoxes(nullptr, true);
  Checker().HideDisconnectedParams(nullptr);
  Checker().AutoConnectParam(nullptr);
  Checker().AutoConnectAllParams(nullptr);
  Checker().PlaceTaskBox(nullptr, nullptr, TRPoint{});
  Checker().AddTaskBoxToControlFlow(nullptr, nullptr);
  Checker().PlaceTaskBoxInControlFlow(nullptr, nullptr, TRPoint{});
  Checker().SetupProcessBoxes(nullptr, nullptr);
  Checker().UpdateCommandParams(nullptr, true);
  Checker().ProgramDeleting(nullptr);
  Checker().ParameterNameChanged(nullptr, nullptr, "a", "b");
  Checker().SwitchOutgoingActions(nullptr, 0);
  EXPECT_FALSE(Checker().GetUnshownSysParams(nullptr, in, out));
  EXPECT_FALSE(Checker().FindParamBox(nullptr, nullptr, "PARAM2"));
  EXPECT_FALSE(Checker().IsBoxConnected(nullptr));
  EXPECT_FALSE(Checker().IsExplosiveTarget(nullptr, ""));
  EXPECT_FALSE(Checker().SolveBindingDest(nullptr, task, param, type));
  EXPECT_EQ(task + param + type, "");
  TZQRBindingEnds ends;
  EXPECT_FALSE(Checker().SolveBinding(nullptr, ends));
  EXPECT_FALSE(Checker().GetExplosiveBinding(nullptr));
  EXPECT_EQ(Checker().GetStartArguments(nullptr), "");
  Checker().CountHostsUp(nullptr, up, total);
  EXPECT_EQ(up + total, 0);
  Checker().GetAddableHosts(nullptr, list, nullptr);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(Checker().ImportPrograms(nullptr, "none.qvl"), 0);
  std::string name;
  Checker().MakeTestProcess(nullptr, name);
  // Without a view the bounds are still a real rectangle around the origin, 10 by 5, not an empty
  // one.
  ExpectRect(Checker().GetViewBounds(nullptr), -5, -2.5, 5, 2.5);
  EXPECT_EQ(in, (std::vector<std::string>{"x"}));
}
