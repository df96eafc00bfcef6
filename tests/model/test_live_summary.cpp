// Summaries of live objects and the property rows of hosts and groups.
#include <gtest/gtest.h>

#include "model/check/zqrchecker_facade.h"
#include "model/check/zqrlivesummary.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrresource.h"
#include "model/zqr/zqrview.h"

namespace {

// A template with two instances, the first with an activity, a sub-process
// task and an explosive task with its counters (as the stand-in reports
// them), and the template's control-flow view with its boxes.
const char *const LiveDocument =
    R"~(<ZQR VER="1.0"><PROCS><PROCESS POID="1" NAME="Order"><INSTANCES>)~"
    R"~(<INSTANCE POID="1" TOID="0" IOID="12" STATE="3"><TASKS>)~"
    R"~(<ACTY POID="1" TOID="1" IOID="12" NAME="Check" STATE="4"/>)~"
    R"~(<SUBPROCESS POID="1" TOID="2" IOID="12" NAME="Ship" STATE="3"/>)~"
    R"~(<ACTY POID="1" TOID="3" IOID="12" NAME="Split" STATE="3" ISEXPL="true"><OUTBOX>)~"
    R"~(<PARAM NAME="SYS.numc_finished" VALUE="3"/><PARAM NAME="SYS.numc_failed" VALUE="0"/>)~"
    R"~(<PARAM NAME="result" VALUE="9"/><PARAM NAME="SYS.numc_total" VALUE="5"/>)~"
    R"~(<PARAM NAME="SYS.numc_running" VALUE="2"/></OUTBOX></ACTY>)~"
    R"~(</TASKS></INSTANCE><INSTANCE POID="1" TOID="0" IOID="13" STATE="99"/></INSTANCES>)~"
    R"~(<VIEWS><VIEW OID="1VIEW1" NAME="ControlFlow"><BOXES>)~"
    R"~(<RBOX OID="RBOX1" TYPE="0" REFNAME="Check"/><RBOX OID="RBOX2" TYPE="1" REFNAME="Ship"/>)~"
    R"~(<RBOX OID="RBOX3" TYPE="3" REFNAME="Check"/><RBOX OID="RBOX4" TYPE="0" REFNAME="Gone"/>)~"
    R"~(<RBOX OID="RBOX5" REFNAME="Split"/><RBOX OID="RBOX6" TYPE="0"/>)~"
    R"~(</BOXES></VIEW></VIEWS></PROCESS></PROCS><PROGRAMS/><RESOURCES>)~"
    R"~(<HOST OID="HOST-1" NAME="node1.lo" ENABLED="true" IP="10.0.0.2" SIP="127.0.0.2" STATE="UP"/>)~"
    R"~(<GROUP OID="GROUP-1" NAME="ClusterA" ENABLED="false" NUMHOSTS="0"><RESITEMS>)~"
    R"~(<RES NAME="a"/><RES NAME="b"/><RES NAME="c"/></RESITEMS></GROUP>)~"
    R"~(<GROUP OID="GROUP-2" NAME="Counted" NUMHOSTS="7" NUMAVAILABLE="2" NUMENABLED="5"/>)~"
    R"~(</RESOURCES></ZQR>)~";

// Each test gets its own fixture, and with it a model freshly parsed from LiveDocument. A test may
// therefore load other text or move wrappers to other nodes without changing what the next test
// sees.
class LiveSummaryTest : public ::testing::Test {
protected:
  void SetUp() override {
    // SetUp runs before each test, so this call is repeated within one process and has to tolerate
    // that.
    RegisterDataClasses();
    // A fatal failure here makes gtest skip the test body, so no test runs its lookups on a
    // half-loaded model.
    ASSERT_TRUE(live.SetXMLText(LiveDocument));
  }
  TDataObjectPtr ByOID(const std::string &oid) { return live.ObjectForNode(live.FindNodeByOID(oid)); }
  // Scans the direct children of RESOURCES and compares only the OID, so hosts and groups are
  // found alike.
  pugi::xml_node Resource(const char *oid) {
    for (auto x : live.DocumentElement().child("RESOURCES").children())
      if (GetStrAttr(x, "OID") == oid) return x;
    // A null pugixml handle: it tests as false, and reading attributes or children through it
    // gives empty results instead of failing.
    return {};
  }

  // TZQRHost and TZQRGroup are given a pointer to this model. They are locals of the test bodies,
  // so they are destroyed before it.
  TZQRLiveDataModel live;
};

TEST_F(LiveSummaryTest, InstanceAndTaskListsCarryTheirStates) {
  auto tmpl = live.FindTemplate("1");
  // The leftover entry proves that the call replaces the list instead of appending to it.
  TLiveStateList list{{"stale", 1}};
  TZQRLiveChecker::GetInstanceList(tmpl.get(), list);
  // Entries are the IOID and STATE in document order. The 99 of the second instance comes through
  // unchanged, so unusual numbers are neither dropped nor mapped.
  EXPECT_EQ(list, (TLiveStateList{{"12", 3}, {"13", 99}}));

  auto inst = live.FindInstance("1", "12");
  TZQRLiveChecker::GetInstanceTaskList(inst.get(), list);
  // Tasks are listed by NAME, not by id, and ACTY and SUBPROCESS elements share one list in
  // document order.
  EXPECT_EQ(list, (TLiveStateList{{"Check", 4}, {"Ship", 3}, {"Split", 3}}));

  // Instance 13 has no TASKS element at all, which has to read as an empty list.
  TZQRLiveChecker::GetInstanceTaskList(live.FindInstance("1", "13").get(), list);
  EXPECT_TRUE(list.empty());
  // The previous call left the list empty, so it is filled again. Otherwise the null case would
  // pass even if the call returned without clearing.
  list = {{"stale", 1}};
  TZQRLiveChecker::GetInstanceList(nullptr, list);
  EXPECT_TRUE(list.empty());
  // The serialized text is the yardstick: a TASKS element added to instance 13 while reading would
  // show up as a difference.
  std::string before = live.GetXML();
  TZQRLiveChecker::GetInstanceTaskList(live.FindInstance("1", "13").get(), list);
  EXPECT_EQ(live.GetXML(), before) << "reading creates no containers";
}

TEST_F(LiveSummaryTest, BoxesFindTheTaskTheyStandFor) {
  auto inst = live.FindInstance("1", "12");
  struct Case {
    const char *box;
    // Matched through the box's REFNAME. RBOX1 and RBOX3 both refer to Check, so only TYPE (0
    // against 3) makes one find the task and the other not.
    const char *task; // NAME of the task found, "" for none
  };
  const Case cases[] = {
      {"RBOX1", "Check"}, // activity box
      {"RBOX2", "Ship"},  // sub-process box
      {"RBOX3", ""},      // an input parameter box never stands for a task
      {"RBOX4", ""},      // no task of that name
      {"RBOX5", "Split"}, // TYPE missing reads as 0
      {"RBOX6", ""},      // no label
  };
  for (const auto &c : cases) {
    auto box = ByOID(c.box);
    ASSERT_NE(box, nullptr) << c.box;
    auto task = TZQRLiveChecker::FindLiveTask(box.get(), inst.get());
    // A null result becomes an empty string, so found and not found go through the same
    // comparison.
    EXPECT_EQ(task ? task->GetName() : std::string(), c.task) << c.box;
  }
  auto box = ByOID("RBOX2");
  auto ship = TZQRLiveChecker::FindLiveTask(box.get(), inst.get());
  // The result keeps its concrete class behind the task pointer, so callers can tell a sub-process
  // from an activity with a cast.
  EXPECT_NE(dynamic_cast<TZQRLiveSubProcess *>(ship.get()), nullptr);
  EXPECT_EQ(TZQRLiveChecker::FindLiveTask(nullptr, inst.get()), nullptr);
  EXPECT_EQ(TZQRLiveChecker::FindLiveTask(box.get(), nullptr), nullptr);
  // The view is found through the template, also from a task.
  auto split = live.FindTask("1", "3", "12");
  ASSERT_NE(split->FindView("ControlFlow"), nullptr);
}

// The text follows the order of the PARAM elements in the OUTBOX, not a fixed one. For Split,
// finished 3, total 5 and running 2 appear, while failed 0 and the unrelated "result" are left
// out.
TEST_F(LiveSummaryTest, ProgressTextFollowsTheCounterOrder) {
  auto split = live.FindTask("1", "3", "12");
  EXPECT_EQ(split->GetProgressText(), " Finished: 3 Total: 5 Running: 2");
  // Check has no OUTBOX, which gives an empty text just as a null task does.
  EXPECT_EQ(live.FindTask("1", "1", "12")->GetProgressText(), "");
  EXPECT_EQ(TZQRLiveChecker::GetProgressText(nullptr), "");

  struct Case {
    const char *outbox;
    const char *text;
  };
  // A zero is dropped for finished but kept for total, and an empty value still prints its label.
  // Names are case-sensitive: "sys.numc_total" with value 3 adds nothing.
  const Case cases[] = {
      {R"~(<PARAM NAME="SYS.numc_total" VALUE="0"/>)~", " Total: 0"},
      {R"~(<PARAM NAME="SYS.numc_running" VALUE="1"/><PARAM NAME="SYS.numc_failed" VALUE="4"/>)~",
       " Running: 1 Failed: 4"},
      {R"~(<PARAM NAME="SYS.numc_finished" VALUE=""/>)~", " Finished: "},
      {R"~(<PARAM NAME="SYS.numc_finished" VALUE="0"/><PARAM NAME="sys.numc_total" VALUE="3"/>)~", ""},
      {"", ""},
  };
  for (const auto &c : cases) {
    // This replaces the whole document, so objects fetched earlier, such as split, are not used
    // from here on. The ACTY stands directly under the root, so the text has to come from its own
    // OUTBOX.
    live.SetXMLText(std::string("<ZQR><ACTY NAME=\"x\"><OUTBOX>") + c.outbox + "</OUTBOX></ACTY></ZQR>");
    auto task = As<TZQRLiveTask>(live.ObjectForNode(live.DocumentElement().child("ACTY")));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->GetProgressText(), c.text) << c.outbox;
  }
}

TEST_F(LiveSummaryTest, HostRowsShowBothAddresses) {
  TZQRHost host(&live);
  host.SetNode(Resource("HOST-1"));
  // The two vectors start with different lengths to show that both are cleared, not just
  // overwritten.
  std::vector<std::string> names{"stale"}, values{"stale", "rows"};
  TZQRLiveSysChecker::GetHostProperties(&host, names, values);
  // "IP Address" occurs twice, so rows can't be looked up by name; position tells them apart, SIP
  // first and IP second.
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "IP Address", "IP Address", "Enabled", "Status"}));
  // Fatal, because the lines below index into the vector.
  ASSERT_EQ(values.size(), 5u);
  EXPECT_EQ(values[0], "node1.lo");
  EXPECT_EQ(values[1], "127.0.0.2");
  EXPECT_EQ(values[2], "10.0.0.2");
  EXPECT_EQ(values[3], "true");
  EXPECT_EQ(values[4], "UP") << "no status bits: the server's STATE";

  TZQRLiveSysChecker::GetHostProperties(nullptr, names, values);
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(values.empty());
}

TEST_F(LiveSummaryTest, GroupRowsCountTheMembersWhenTheServerGivesNoCount) {
  TZQRGroup group(&live);
  group.SetNode(Resource("GROUP-1"));
  std::vector<std::string> names, values;
  TZQRLiveSysChecker::GetGroupProperties(&group, names, values);
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Enabled", "Resource Count", "Available Count", "Enabled Count"}));
  // GROUP-1 says NUMHOSTS="0", which counts as no figure, so its three RES elements are counted
  // instead. The available and enabled counts have no attribute and read as 0.
  EXPECT_EQ(values, (std::vector<std::string>{"ClusterA", "false", "3", "0", "0"}));

  group.SetNode(Resource("GROUP-2"));
  TZQRLiveSysChecker::GetGroupProperties(&group, names, values);
  // NUMHOSTS="7" is taken as it is although the group lists no members. A missing ENABLED gives an
  // empty text, not "false".
  EXPECT_EQ(values, (std::vector<std::string>{"Counted", "", "7", "2", "5"}));

  TZQRLiveSysChecker::GetGroupProperties(nullptr, names, values);
  EXPECT_TRUE(names.empty() && values.empty());
}

// The monitor frames reach the summaries through the program's checker.
TEST_F(LiveSummaryTest, TheCheckerAnswersTheLiveRequests) {
  TZQRChecker &checker = ZQRChecker();
  // The cast checks which implementation is installed; the calls below still go through the base
  // reference, as the callers' do.
  ASSERT_NE(dynamic_cast<TZQRCheckerFacade *>(&checker), nullptr);
  TLiveStateList list;
  checker.GetInstanceList(live.FindTemplate("1").get(), list);
  EXPECT_EQ(list, (TLiveStateList{{"12", 3}, {"13", 99}}));
  auto inst = live.FindInstance("1", "12");
  checker.GetInstanceTaskList(inst.get(), list);
  EXPECT_EQ(list.size(), 3u);
  auto box = ByOID("RBOX2");
  auto task = checker.FindLiveTask(box.get(), inst.get());
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->Str("NAME"), "Ship");
  // The temporary from ByOID lives until the end of the full expression, so the raw pointer stays
  // valid during the call.
  EXPECT_EQ(checker.FindLiveTask(ByOID("RBOX3").get(), inst.get()), nullptr);
  EXPECT_EQ(checker.GetProgressText(live.FindTask("1", "3", "12").get()), " Finished: 3 Total: 5 Running: 2");

  TZQRHost host(&live);
  host.SetNode(Resource("HOST-1"));
  std::vector<std::string> names{"stale"}, values{"stale"};
  checker.GetHostProperties(&host, names, values);
  EXPECT_EQ(names.size(), 5u);
  EXPECT_EQ(values[0], "node1.lo");
  TZQRGroup group(&live);
  group.SetNode(Resource("GROUP-1"));
  checker.GetGroupProperties(&group, names, values);
  EXPECT_EQ(values, (std::vector<std::string>{"ClusterA", "false", "3", "0", "0"}));
}

} // namespace
