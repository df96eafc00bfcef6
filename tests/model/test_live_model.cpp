// The live model: reply merges with replies shaped as the stand-in server
// sends them, live ids, start options, property rows and bad input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "model/base/dbg.h"
#include "model/check/zqrlivesummary.h"
#include "model/live_rows_support.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrresource.h"
#include "model/zqr/zqrview.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- replies

// 1002: the template list.
const char *const TemplatesReply =
    R"~(<ZQR><PROCS><PROCESS POID="1" TOID="0" IOID="0" NAME="Order" DESC="demo" AUTHOR="ann" )~"
    R"~(DATE="2005-01-06 10:00:00" EXECUTABLE="true" NUMAI="1" NUMFI="2" NUMFA="0" NUMAB="0"/>)~"
    R"~(<PROCESS POID="2" TOID="0" IOID="0" NAME="Shipping" DESC="" AUTHOR="bob" DATE="2005-01-06 11:00:00" )~"
    R"~(EXECUTABLE="false" NUMAI="0" NUMFI="0" NUMFA="1" NUMAB="3"/></PROCS></ZQR>)~";

// 1005: the input parameters of template 1.
const char *const InboxReply =
    R"~(<ZQR><PROCS><PROCESS POID="1" NAME="Order" NUMAI="4" NUMFI="5" NUMFA="6" NUMAB="7"><INBOX>)~"
    R"~(<PARAM NAME="qty" TYPE="Integer" VALUE="1"/><PARAM NAME="item" TYPE="String" VALUE=""/>)~"
    R"~(</INBOX></PROCESS></PROCS></ZQR>)~";

// 1023: the instances of template 1.
const char *const InstanceListReply =
    R"~(<ZQR><PROCS><PROCESS POID="1" NAME="Order" NUMAI="1" NUMFI="1" NUMFA="0" NUMAB="0"><INSTANCES>)~"
    R"~(<INSTANCE POID="1" TOID="0" IOID="12" NAME="Order" STATE="3" READYDT="2005-01-06 10:00:00" )~"
    R"~(STARTDT="2005-01-06 10:00:01" ENDDT="" WALL="1.5" CPU="0.2" REAL="1.5" OWNER="ann" RESTART="0" )~"
    R"~(MAXRESTART="3" PARENTPOID="0" PARENTIOID="0" PARENTTOID="0" PARENTNAME="" HOSTNAME="node1"/>)~"
    R"~(<INSTANCE POID="1" TOID="0" IOID="13" NAME="Order" STATE="4" READYDT="2005-01-06 09:00:00" )~"
    R"~(STARTDT="2005-01-06 09:00:01" ENDDT="2005-01-06 09:00:09" WALL="8" CPU="1" REAL="8" OWNER="bob" )~"
    R"~(RESTART="0" MAXRESTART="3" PARENTPOID="2" PARENTIOID="40" PARENTTOID="1" PARENTNAME="Shipping" )~"
    R"~(HOSTNAME="node2"/></INSTANCES></PROCESS></PROCS></ZQR>)~";

// 1004 with task id "0": the instance with all its tasks (no logs).
const char *const MonitorReply =
    R"~(<ZQR><PROCS><PROCESS POID="1" NAME="Order"><INSTANCES><INSTANCE POID="1" TOID="0" IOID="12" )~"
    R"~(NAME="Order" STATE="4" READYDT="2005-01-06 10:00:00" STARTDT="2005-01-06 10:00:01" ENDDT="" WALL="9" )~"
    R"~(CPU="1" REAL="9" OWNER="ann" RESTART="0" MAXRESTART="3" PARENTPOID="0" PARENTIOID="0" PARENTTOID="0" )~"
    R"~(PARENTNAME="" HOSTNAME="">)~"
    R"~(<INBOX><PARAM NAME="qty" TYPE="Integer" VALUE="4"/></INBOX>)~"
    R"~(<OUTBOX><PARAM NAME="total" TYPE="String" VALUE="Check.total"/></OUTBOX><WHITEBOARD/>)~"
    R"~(<TASKS><ACTY POID="1" TOID="1" IOID="12" NAME="Check" STATE="4" READYDT="2005-01-06 10:00:01" )~"
    R"~(STARTDT="2005-01-06 10:00:02" ENDDT="2005-01-06 10:00:03" WALL="0.5" CPU="0.1" REAL="0.5" )~"
    R"~(HOSTNAME="node1.lo" ISEXPL="false" RESTART="0" MAXRESTART="1" PROGNAME="check">)~"
    R"~(<INBOX><PARAM NAME="qty" TYPE="Integer" VALUE="4"/></INBOX>)~"
    R"~(<OUTBOX><PARAM NAME="ok" TYPE="String" VALUE="Check.ok"/></OUTBOX></ACTY>)~"
    R"~(<SUBPROCESS POID="1" TOID="2" IOID="12" NAME="Ship" STATE="3" READYDT="" STARTDT="" ENDDT="" WALL="0" )~"
    R"~(CPU="0" REAL="0" HOSTNAME="" ISEXPL="false" RESTART="0" MAXRESTART="1" CALLEEPOID="2" CALLEEIOID="40" )~"
    R"~(CALLEETOID="0" CALLEENAME="Shipping"><INBOX/><OUTBOX/></SUBPROCESS></TASKS>)~"
    R"~(</INSTANCE></INSTANCES></PROCESS></PROCS></ZQR>)~";

// 1024 with task id "0": the instance's own log, no tasks.
const char *const InstanceLogReply =
    R"~(<ZQR><PROCS><PROCESS POID="1" NAME="Order"><INSTANCES><INSTANCE POID="1" TOID="0" IOID="12" )~"
    R"~(NAME="Order" STATE="4" ENDDT="2005-01-06 10:00:09" HOSTNAME="">)~"
    R"~(<INBOX><PARAM NAME="qty" TYPE="Integer" VALUE="4"/></INBOX><OUTBOX/><WHITEBOARD/>)~"
    R"~(<LOG><EVENT HOST="node1" SERVICE="2" TIME="2005-01-06 10:00:01.250" WHAT="3"/>)~"
    R"~(<EVENT HOST="node1" SERVICE="2" TIME="2005-01-06 10:00:09.000" WHAT="4"/></LOG>)~"
    R"~(</INSTANCE></INSTANCES></PROCESS></PROCS></ZQR>)~";

// 1024 with task id "1": that task's log only.
const char *const TaskLogReply =
    R"~(<ZQR><PROCS><PROCESS POID="1" NAME="Order"><INSTANCES><INSTANCE POID="1" TOID="0" IOID="12" )~"
    R"~(NAME="Order" STATE="4"><INBOX><PARAM NAME="qty" TYPE="Integer" VALUE="99"/></INBOX><TASKS>)~"
    R"~(<ACTY POID="1" TOID="1" IOID="12" NAME="Check" STATE="8" HOSTNAME="" PROGNAME="check"><INBOX/><OUTBOX/>)~"
    R"~(<LOG><EVENT HOST="node1.lo" SERVICE="3" TIME="2005-01-06 10:00:02.000" WHAT="8"/></LOG></ACTY>)~"
    R"~(</TASKS></INSTANCE></INSTANCES></PROCESS></PROCS></ZQR>)~";

// 1015: the bare PROC element as uploaded (no XML declaration).
const char *const DefinitionReply =
    R"~(<PROC OID="PROC3" NAME="Order" DESC="demo" AUTHOR="ann" EXECUTABLE="true">)~"
    R"~(<INBOX><PARAM OID="PARAM4" NAME="qty" TYPE="Integer" VALUE="7"/></INBOX>)~"
    R"~(<OUTBOX><PARAM OID="PARAM5" NAME="total" TYPE="String" VALUE=""/></OUTBOX>)~"
    R"~(<TASKS><ACTIVITY OID="ACTIVITY6" NAME="Check" PROGRAM="check" ACT="initial(STARTUP)" COND="qty &gt; 0"/>)~"
    R"~(<SUBPROC OID="SUBPROC7" NAME="Ship" PROCESS="Shipping" ACT="finished(Check)" COND="TRUE"/></TASKS>)~"
    R"~(<DATAFLOW><BIND OID="BIND8" SRCTID="_P_" SRCPID="PARAM4" DESTTID="ACTIVITY6" DESTPID="PARAM9"/></DATAFLOW>)~"
    R"~(<VIEWS><VIEW OID="VIEW1" NAME="ControlFlow"><BOXES><RBOX OID="RBOX10" TYPE="0" REF="ACTIVITY6" )~"
    R"~(REFNAME="Check"/></BOXES></VIEW><VIEW OID="VIEW2" NAME="DataFlow/1"/></VIEWS></PROC>)~";

// 1006: the resources.
const char *const ResourcesReply =
    R"~(<ZQR><RESOURCES><HOST OID="HOST-1" NAME="node1.lo" DESC="" ENABLED="true" TIME="2005-01-06 10:00:00" )~"
    R"~(IP="127.0.0.2" SIP="127.0.0.2" STATE="UP" CPU="2" LOAD="0.75" FREEMEM="536870912" TOTALMEM="1073741824" )~"
    R"~(FREESWAP="1073741824" TOTALSWAP="2147483648" LOCALJOBS="1" REMOTEJOBS="0" PERF="1" TUNNEL="false" )~"
    R"~(TPORT="1024"><INFOS><PECINFO STATE="UP" CPU="2"/><RTINFO STATE="UP" ISLB="no"/></INFOS></HOST>)~"
    R"~(<GROUP OID="GROUP-1" NAME="ClusterA" ENABLED="true" NUMHOSTS="1" NUMAVAILABLE="1" NUMENABLED="1">)~"
    R"~(<RESITEMS><RES REF="HOST-1" NAME="node1.lo" TYPE="0"/></RESITEMS></GROUP>)~"
    R"~(<GROUP OID="GROUP-0" NAME="__group__"><RESITEMS><RES NAME="ClusterA" TYPE="1"/>)~"
    R"~(<RES NAME="node1.lo" TYPE="0"/></RESITEMS></GROUP></RESOURCES></ZQR>)~";

// 1025: a host's availability log.
const char *const ResourceLogReply =
    R"~(<ZQR><RESOURCES><HOST OID="HOST-1" NAME="node1.lo"><RESLOG>)~"
    R"~(<EVENT HOST="node1.lo" SERVICE="2" TIME="2005-01-06 10:00:00.000" WHAT="18"/>)~"
    R"~(<EVENT HOST="node1.lo" SERVICE="9" TIME="2005-01-06 10:05:00.000" WHAT="99"/>)~"
    R"~(</RESLOG></HOST></RESOURCES></ZQR>)~";

// 111 / 1026: a program execution client's status record.
const char *const PecInfoReply =
    R"~(<PECINFO STATE="UP" STARTDT="2005-01-06 09:00:00" VERSION="standin-1.0" USER="kvc" OS="Linux" )~"
    R"~(AJOBSLOCAL="1" AJOBSREMOTE="0" WJOBS="0" TJOBS="4" LOAD="0.75" OVERLOADED="no" FREEMEM="536870912" )~"
    R"~(TOTALMEM="1073741824" FREESWAP="1073741824" TOTALSWAP="2147483648" CPU="2" HOSTIP="127.0.0.2" AJOBS="1" )~"
    R"~(LSINTERVAL="10" LSPROP="5" LSTOTAL="6" SCPUTIME="1500" SREALTIME="9000"><JOBS><JOB POID="1" TOID="1" )~"
    R"~(IOID="12" CMD="check" STATE="3" STARTDT="2005-01-06 10:00:02" CPUTIME="1500" REALTIME="3000">)~"
    R"~(<pecdata><raw>check</raw></pecdata></JOB></JOBS></PECINFO>)~";

// ---------------------------------------------------------------- fixture

class LiveModelTest : public ::testing::Test {
protected:
  // Registration has to come before the first merge, because wrapping a node looks up its class by
  // tag. The sink copies each debug line into log, which is how the tests see messages that the
  // model reports only there.
  void SetUp() override {
    RegisterDataClasses();
    sink = Dbg().AddSink([this](const std::string &line) { log.push_back(line); });
  }
  // The sink captures this, so it has to be gone before the fixture is destroyed. Members die in
  // reverse order, log before live, and a line written while live is destroyed would otherwise go
  // into a dead vector.
  void TearDown() override { Dbg().RemoveSink(sink); }

  // Templates, the inbox of template 1 and its instances, as the monitor
  // fetches them.
  void LoadTemplatesAndInstances() {
    // Templates come first: an instance list only fills a template the model already holds, so in
    // the other order it would be dropped and still return true. A failing ASSERT here leaves this
    // helper only; the calling test goes on.
    ASSERT_TRUE(live.MergeTemplates(TemplatesReply));
    ASSERT_TRUE(live.MergeInstanceList(InstanceListReply));
  }
  // Searches the lines collected since the last log.clear() for a part of the text. Tests that
  // loop over cases clear the log first, otherwise a message from an earlier case would satisfy a
  // later check.
  bool Logged(const std::string &text) const {
    for (const auto &line : log)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  // Gives one entry per child in document order, whatever the child's tag. Comparing the list
  // therefore checks number, order and values at once, and an empty or absent container gives an
  // empty list.
  static std::vector<std::string> AttrList(pugi::xml_node container, const char *attr) {
    std::vector<std::string> out;
    for (pugi::xml_node x = container.first_child(); x; x = x.next_sibling()) out.push_back(GetStrAttr(x, attr));
    return out;
  }

  // GoogleTest builds a new fixture for each test, so the model starts without anything merged by
  // another test.
  TZQRLiveDataModel live;
  std::vector<std::string> log;
  int sink = 0;
};

using live_test::PropertiesOf;
using live_test::Rows;
using live_test::Zip;

// ---------------------------------------------------------------- registration

TEST(LiveRegistration, EveryLiveTagMapsToItsClassAndRegistrationRepeats) {
  RegisterDataClasses();
  // Both calls cover the live tags, and other tests in the same process register them as well, so
  // repeating the registration has to be harmless.
  RegisterLiveDataClasses(); // a second time: no duplicate-tag error
  TZQRLiveDataModel model;
  // The second argument is a null pointer that only carries the type to test for; it is not
  // dereferenced. Since the check is a dynamic_cast, a base class passes too, which the last two
  // expectations use.
  auto is = [&](const char *tag, auto *typed) {
    TDataObjectPtr o = CreateDataObjectForTag(&model, tag);
    return o && dynamic_cast<decltype(typed)>(o.get()) != nullptr;
  };
  EXPECT_TRUE(is("PROCESS", static_cast<TZQRLiveTemplate *>(nullptr)));
  EXPECT_TRUE(is("INSTANCE", static_cast<TZQRLiveInstance *>(nullptr)));
  EXPECT_TRUE(is("ACTY", static_cast<TZQRLiveActivity *>(nullptr)));
  EXPECT_TRUE(is("SUBPROCESS", static_cast<TZQRLiveSubProcess *>(nullptr)));
  EXPECT_TRUE(is("SOAPXYINFO", static_cast<TZQRSOAPProxyInfoObject *>(nullptr)));
  EXPECT_TRUE(is("PECINFO", static_cast<TZQRPecInfoObject *>(nullptr)));
  EXPECT_TRUE(is("JOB", static_cast<TZQRPecJobInfoObject *>(nullptr)));
  EXPECT_TRUE(is("RTINFO", static_cast<TZQRRunTimeInfoObject *>(nullptr)));
  EXPECT_TRUE(is("ISDINFO", static_cast<TZQRISDInfoObject *>(nullptr)));
  EXPECT_TRUE(is("EVENT", static_cast<TZQRLiveLog *>(nullptr)));
  // A PEC record is a SOAP proxy record, and a job a live id object.
  EXPECT_TRUE(is("PECINFO", static_cast<TZQRSOAPProxyInfoObject *>(nullptr)));
  EXPECT_TRUE(is("JOB", static_cast<TZQRLiveIDObject *>(nullptr)));
}

// ---------------------------------------------------------------- templates

TEST_F(LiveModelTest, TemplatesReplaceTheWholeProcessList) {
  ASSERT_TRUE(live.MergeTemplates(TemplatesReply));
  pugi::xml_node procs = live.DocumentElement().child("PROCS");
  EXPECT_EQ(AttrList(procs, "NAME"), (std::vector<std::string>{"Order", "Shipping"}));

  // A later list holding one template drops the other.
  ASSERT_TRUE(live.MergeTemplates(R"~(<ZQR><PROCS><PROCESS POID="2" NAME="Shipping"/></PROCS></ZQR>)~"));
  // The container is looked up again after the merge. A pugi::xml_node is a bare handle into the
  // document and would dangle if the merge put a new PROCS element in place of the old one.
  procs = live.DocumentElement().child("PROCS");
  EXPECT_EQ(AttrList(procs, "NAME"), (std::vector<std::string>{"Shipping"}));
  EXPECT_EQ(live.FindTemplate("1"), nullptr);
  auto shipping = live.FindTemplate("2");
  ASSERT_NE(shipping, nullptr);
  EXPECT_TRUE(shipping->GetNeedQVL()) << "NEEDQVL is never sent: a fresh template needs its definition";
  // A missing child gives a null handle whose type is node_null, so comparing with node_element
  // proves that the container exists even while it has no content.
  EXPECT_EQ(live.DocumentElement().child("RESOURCES").type(), pugi::node_element) << "other containers stay";
}

TEST_F(LiveModelTest, TemplateInboxReplacesTheInboxAndCopiesTheCounts) {
  LoadTemplatesAndInstances();
  ASSERT_TRUE(live.MergeTemplateInbox(InboxReply));
  auto order = live.FindTemplate("1");
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(AttrList(order->Node().child("INBOX"), "NAME"), (std::vector<std::string>{"qty", "item"}));
  // The counts were 1, 1, 0 and 0 after the instance list; the inbox reply carries 4, 5, 6 and 7.
  // Four different numbers make a mix-up of two attributes visible.
  EXPECT_EQ(order->GetNumActive(), 4);
  EXPECT_EQ(order->GetNumFinished(), 5);
  EXPECT_EQ(order->GetNumFailed(), 6);
  // The aborted count follows too, so the total stays the sum of the rows.
  EXPECT_EQ(order->GetNumAborted(), 7);
  // The total is computed from the four counts: 4 + 5 + 6 + 7 = 22.
  EXPECT_EQ(order->GetNumTotal(), 22);
  // The arguments are NAME=VALUE pairs joined with & in inbox order. A parameter with an empty
  // value keeps its name and equals sign, so item appears as "item=".
  EXPECT_EQ(order->GetStartArguments(), "qty=1&item=");
  EXPECT_EQ(order->Node().child("INSTANCES").first_child().type(), pugi::node_element) << "instances stay";
  // The other template is untouched.
  auto shipping = live.FindTemplate("2");
  // Shipping keeps the 3 from the template list, since the inbox reply names only POID 1.
  EXPECT_EQ(shipping->GetNumAborted(), 3);
}

TEST_F(LiveModelTest, CountsWithoutAnAbortedFigureKeepTheOldOne) {
  LoadTemplatesAndInstances();
  // The reply has NUMAI only. Shipping held NUMFA 1 and NUMAB 3 before, so the failed count falls
  // to 0 while the aborted count survives: of these, only NUMAB is left alone when it is absent.
  ASSERT_TRUE(live.MergeTemplateInbox(R"~(<ZQR><PROCS><PROCESS POID="2" NUMAI="1"><INBOX/></PROCESS></PROCS></ZQR>)~"));
  auto shipping = live.FindTemplate("2");
  EXPECT_EQ(shipping->GetNumActive(), 1);
  EXPECT_EQ(shipping->GetNumFailed(), 0) << "a missing count reads as 0";
  EXPECT_EQ(shipping->GetNumAborted(), 3);
}

TEST_F(LiveModelTest, InstanceListReplacesInstancesOfTheMatchingTemplateOnly) {
  LoadTemplatesAndInstances();
  auto order = live.FindTemplate("1");
  EXPECT_EQ(AttrList(order->Node().child("INSTANCES"), "IOID"), (std::vector<std::string>{"12", "13"}));
  // The template list said 2 finished, the instance list says 1. An instance list therefore brings
  // the template's counts up to date as well as its instances.
  EXPECT_EQ(order->GetNumFinished(), 1);

  // A list for a template the model does not hold changes nothing.
  std::string before = live.GetXML();
  // The result tells whether the reply could be parsed, not whether anything was merged. POID 77
  // matches no template, so the call returns true and the whole document text stays the same.
  ASSERT_TRUE(live.MergeInstanceList(
      R"~(<ZQR><PROCS><PROCESS POID="77" NUMAI="9"><INSTANCES><INSTANCE IOID="1"/></INSTANCES></PROCESS>)~"
      R"~(</PROCS></ZQR>)~"));
  EXPECT_EQ(live.GetXML(), before);
  EXPECT_FALSE(Logged("Could not parse")) << "ignored without a message";

  // A shorter list replaces the longer one.
  ASSERT_TRUE(live.MergeInstanceList(
      R"~(<ZQR><PROCS><PROCESS POID="1" NUMAI="0" NUMFI="1"><INSTANCES><INSTANCE POID="1" IOID="13" STATE="4"/>)~"
      R"~(</INSTANCES></PROCESS></PROCS></ZQR>)~"));
  // The order object was taken before this merge and is still valid: the template element stays in
  // place and only the content of its INSTANCES is exchanged, so instance 12 is gone and 13
  // remains.
  EXPECT_EQ(AttrList(order->Node().child("INSTANCES"), "IOID"), (std::vector<std::string>{"13"}));
}

// ---------------------------------------------------------------- instance monitor

TEST_F(LiveModelTest, MonitorOfAllTasksTakesTasksAndNonEmptyContainers) {
  LoadTemplatesAndInstances();
  auto inst = live.FindInstance("1", "12");
  ASSERT_NE(inst, nullptr);
  // A whiteboard the model already has; the reply's is empty.
  AppendXMLFragment(inst->GetContainer("WHITEBOARD"), R"~(<PARAM NAME="note" VALUE="kept"/>)~");

  // Task id "0" stands for the instance itself with all its tasks. Attributes are merged one by
  // one, and a container is taken over only if the one in the reply has content.
  ASSERT_TRUE(live.MergeInstanceMonitor(MonitorReply, "0"));
  // The instance is looked up again, so the checks below read the model as it is after the merge
  // and do not depend on the earlier object.
  inst = live.FindInstance("1", "12");
  EXPECT_EQ(inst->GetState(), 4);
  EXPECT_EQ(inst->GetStartDT(), "2005-01-06 10:00:01");
  // The reply has HOSTNAME="", while the instance list had set node1. Empty values are skipped, so
  // a host name once known is not lost.
  EXPECT_EQ(inst->GetHostName(), "node1") << "an empty value in the reply does not clear the live one";
  EXPECT_EQ(GetStrAttr(inst->Node().child("INBOX").child("PARAM"), "VALUE"), "4");
  EXPECT_EQ(GetStrAttr(inst->Node().child("OUTBOX").child("PARAM"), "VALUE"), "Check.total");
  // The reply contains an empty WHITEBOARD element, so the parameter added above has to survive.
  // The INBOX and OUTBOX of the same reply have content and are taken.
  EXPECT_EQ(GetStrAttr(inst->Node().child("WHITEBOARD").child("PARAM"), "VALUE"), "kept");

  pugi::xml_node tasks = inst->Node().child("TASKS");
  EXPECT_EQ(AttrList(tasks, "NAME"), (std::vector<std::string>{"Check", "Ship"}));
  auto check = live.FindTask("1", "1", "12");
  ASSERT_NE(check, nullptr);
  // ACTY and SUBPROCESS elements share the TASKS container. FindTask gives an object of the class
  // registered for the tag, so the caller can tell the two kinds apart by a cast.
  EXPECT_NE(dynamic_cast<TZQRLiveActivity *>(check.get()), nullptr);
  EXPECT_EQ(check->GetProgName(), "check");
  auto ship = live.FindTask("1", "2", "12");
  ASSERT_NE(dynamic_cast<TZQRLiveSubProcess *>(ship.get()), nullptr);
  // The static_cast relies on the dynamic_cast asserted just above. The callee id is joined as
  // POID, IOID, TOID: 2, 40 and 0 give "2.40.0". That differs from FormatLiveID, which puts the
  // TOID in the middle.
  EXPECT_EQ(static_cast<TZQRLiveSubProcess *>(ship.get())->GetCalleeID(), "2.40.0");

  // The other instance is untouched.
  EXPECT_EQ(live.FindInstance("1", "13")->GetState(), 4);
  EXPECT_EQ(live.FindInstance("1", "13")->GetOwner(), "bob");
}

TEST_F(LiveModelTest, InstanceLogWithoutTasksKeepsTheTasksButTakesTheLog) {
  LoadTemplatesAndInstances();
  ASSERT_TRUE(live.MergeInstanceMonitor(MonitorReply, "0"));
  // This reply has no TASKS element, but it does have a LOG. The two tasks from the monitor reply
  // have to stay, while the log, the end time and the inbox are taken from the new reply.
  ASSERT_TRUE(live.MergeInstanceMonitor(InstanceLogReply, "0"));
  auto inst = live.FindInstance("1", "12");
  EXPECT_EQ(AttrList(inst->Node().child("TASKS"), "NAME"), (std::vector<std::string>{"Check", "Ship"}));
  EXPECT_EQ(AttrList(inst->Node().child("LOG"), "WHAT"), (std::vector<std::string>{"3", "4"}));
  // The end time was empty until now; a value that is not empty replaces it.
  EXPECT_EQ(inst->GetEndDT(), "2005-01-06 10:00:09");
  EXPECT_EQ(GetStrAttr(inst->Node().child("OUTBOX").child("PARAM"), "VALUE"), "Check.total")
      << "an empty OUTBOX in the reply keeps the live one";

  // A plain TDataObject serves as a holder to get from a raw node to a typed object: it is set on
  // the node, and NewReference() then creates the class registered for the tag, here TZQRLiveLog
  // for EVENT.
  TDataObject first(&live);
  first.SetNode(inst->Node().child("LOG").child("EVENT"));
  auto entry = As<TZQRLiveLog>(first.NewReference());
  ASSERT_NE(entry, nullptr);
  // The names come from the numeric codes in the event: SERVICE 2 reads as "PEC: Unix" and WHAT 3
  // as "Running".
  EXPECT_EQ(entry->GetServiceName(), "PEC: Unix");
  EXPECT_EQ(entry->GetWhatName(), "Running");
  EXPECT_EQ(entry->GetTime(), "2005-01-06 10:00:01.250");
}

TEST_F(LiveModelTest, MonitorOfOneTaskMergesOnlyThatTask) {
  LoadTemplatesAndInstances();
  ASSERT_TRUE(live.MergeInstanceMonitor(MonitorReply, "0"));
  // With a task id other than "0" only that task is merged. The reply also carries an instance
  // inbox with qty 99, put there to show that it is ignored.
  ASSERT_TRUE(live.MergeInstanceMonitor(TaskLogReply, "1"));
  auto check = live.FindTask("1", "1", "12");
  EXPECT_EQ(check->GetState(), 8);
  // Skipping empty values holds for tasks too: the reply's HOSTNAME="" leaves node1.lo, and its
  // empty OUTBOX leaves Check.ok, while the state changes from 4 to 8.
  EXPECT_EQ(check->GetHostName(), "node1.lo");
  EXPECT_EQ(AttrList(check->Node().child("LOG"), "WHAT"), (std::vector<std::string>{"8"}));
  EXPECT_EQ(GetStrAttr(check->Node().child("OUTBOX").child("PARAM"), "VALUE"), "Check.ok");
  auto inst = live.FindInstance("1", "12");
  EXPECT_EQ(GetStrAttr(inst->Node().child("INBOX").child("PARAM"), "VALUE"), "4")
      << "with a task id the instance's containers are not taken";
  EXPECT_EQ(AttrList(inst->Node().child("TASKS"), "NAME"), (std::vector<std::string>{"Check", "Ship"}));
  // Task 2 is not named by the request, so it must not receive the log of task 1.
  EXPECT_FALSE(live.FindTask("1", "2", "12")->Node().child("LOG").first_child());
}

TEST_F(LiveModelTest, MonitorRepliesNamingUnknownObjectsChangeNothing) {
  LoadTemplatesAndInstances();
  ASSERT_TRUE(live.MergeInstanceMonitor(MonitorReply, "0"));
  std::string before = live.GetXML();
  struct Case {
    std::string reply;
    std::string task;
  };
  // The cases go down the path of the lookup: unknown template, unknown instance, no instance, no
  // process and no PROCS at all. The last two ask for a task that only one side holds. STATE 7 or
  // 8 in a reply would show up if it were merged into the wrong object.
  Case cases[] = {
      {R"~(<ZQR><PROCS><PROCESS POID="9"><INSTANCES><INSTANCE IOID="12" STATE="7"/></INSTANCES></PROCESS>)~"
       R"~(</PROCS></ZQR>)~",
       "0"},
      {R"~(<ZQR><PROCS><PROCESS POID="1"><INSTANCES><INSTANCE IOID="99" STATE="7"/></INSTANCES></PROCESS>)~"
       R"~(</PROCS></ZQR>)~",
       "0"},
      {R"~(<ZQR><PROCS><PROCESS POID="1"/></PROCS></ZQR>)~", "0"},
      {R"~(<ZQR><PROCS/></ZQR>)~", "0"},
      {R"~(<ZQR/>)~", "0"},
      // A task the live instance does not hold, and a task the reply does not hold.
      {R"~(<ZQR><PROCS><PROCESS POID="1"><INSTANCES><INSTANCE IOID="12"><TASKS><ACTY TOID="5" STATE="8"/></TASKS>)~"
       R"~(</INSTANCE></INSTANCES></PROCESS></PROCS></ZQR>)~",
       "5"},
      {R"~(<ZQR><PROCS><PROCESS POID="1"><INSTANCES><INSTANCE IOID="12"><TASKS/></INSTANCE></INSTANCES></PROCESS>)~"
       R"~(</PROCS></ZQR>)~",
       "1"},
  };
  for (const auto &c : cases) {
    // These replies parse, so the call reports success although nothing matched. A caller cannot
    // take true as a sign that the object was updated.
    EXPECT_TRUE(live.MergeInstanceMonitor(c.reply, c.task)) << c.reply;
    EXPECT_EQ(live.GetXML(), before) << c.reply;
  }
  // The log is not cleared in the loop, so this one check covers all the cases: a reply without a
  // match is passed over without a parse message.
  EXPECT_FALSE(Logged("Could not parse"));
}

TEST_F(LiveModelTest, AnInstanceDirectlyBelowItsProcessIsFoundToo) {
  LoadTemplatesAndInstances();
  // The shape of a start reply: no INSTANCES level.
  ASSERT_TRUE(live.MergeInstanceMonitor(
      R"~(<ZQR><PROCS><PROCESS POID="1"><INSTANCE POID="1" TOID="0" IOID="12" STATE="6"/></PROCESS></PROCS></ZQR>)~",
      "0"));
  // The instance was in state 3 after the instance list, so 6 can only come from this reply.
  EXPECT_EQ(live.FindInstance("1", "12")->GetState(), 6);
}

// ---------------------------------------------------------------- template definition

TEST_F(LiveModelTest, DefinitionWithViewsAndTasksPrefixesViewOIDs) {
  LoadTemplatesAndInstances();
  // The second argument is a set of bits that choose which containers of the definition are
  // copied. Views and tasks are asked for here, so the data flow and the interface stay empty
  // although the reply contains both.
  ASSERT_TRUE(live.MergeTemplateDefinition(DefinitionReply, ltdViews | ltdTasks));
  auto order = live.FindTemplate("1");
  EXPECT_FALSE(order->GetNeedQVL());
  // The prefix is the template's POID. It is put in front of the view OIDs, so VIEW1 becomes
  // 1VIEW1 and stays distinct from the VIEW1 of a template with another POID.
  EXPECT_EQ(live.GetIDPrefix(), "1");
  EXPECT_EQ(AttrList(order->Node().child("VIEWS"), "OID"), (std::vector<std::string>{"1VIEW1", "1VIEW2"}));
  EXPECT_EQ(AttrList(order->Node().child("TASKS"), "NAME"), (std::vector<std::string>{"Check", "Ship"}));
  EXPECT_FALSE(order->Node().child("DATAFLOW").first_child()) << "bit 8 not set";
  EXPECT_FALSE(order->Node().child("OUTBOX").first_child()) << "bit 2 not set";

  // Views are found by their NAME, which may contain a slash; the OID of the result shows the
  // prefix.
  auto view = order->FindView("DataFlow/1");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetOID(), "1VIEW2");
  EXPECT_EQ(order->FindView("nothing"), nullptr);
  // Comparing two pugi nodes compares the elements they point to, not their content, so the lookup
  // has to return the very node inside the template and not a copy.
  EXPECT_EQ(live.FindNodeByOID("1VIEW1"), order->Node().child("VIEWS").child("VIEW"));
}

TEST_F(LiveModelTest, DefinitionWithViewsAndInterfacePrefixesOncePerMerge) {
  LoadTemplatesAndInstances();
  ASSERT_TRUE(live.MergeTemplateDefinition(DefinitionReply, ltdViews | ltdInterface));
  auto order = live.FindTemplate("1");
  // Interface and views arrive in the same merge, and the prefix still appears once: 1VIEW1, not
  // 11VIEW1.
  EXPECT_EQ(AttrList(order->Node().child("VIEWS"), "OID"), (std::vector<std::string>{"1VIEW1", "1VIEW2"}));
  EXPECT_EQ(AttrList(order->Node().child("INBOX"), "VALUE"), (std::vector<std::string>{"7"}));
  EXPECT_EQ(AttrList(order->Node().child("OUTBOX"), "NAME"), (std::vector<std::string>{"total"}));
  EXPECT_FALSE(order->Node().child("TASKS").first_child());
  EXPECT_FALSE(order->Node().child("DATAFLOW").first_child());

  // A later merge without views leaves the kept views as they are.
  ASSERT_TRUE(live.MergeTemplateDefinition(DefinitionReply, ltdDataFlow));
  // Here the views are not copied again. Prefixing whatever views the template holds, and not just
  // fresh copies, would turn 1VIEW1 into 11VIEW1 at this point.
  EXPECT_EQ(AttrList(order->Node().child("VIEWS"), "OID"), (std::vector<std::string>{"1VIEW1", "1VIEW2"}));
  EXPECT_EQ(AttrList(order->Node().child("DATAFLOW"), "OID"), (std::vector<std::string>{"BIND8"}));
  // A new copy of the views is prefixed afresh, once.
  ASSERT_TRUE(live.MergeTemplateDefinition(DefinitionReply, ltdAll));
  EXPECT_EQ(AttrList(order->Node().child("VIEWS"), "OID"), (std::vector<std::string>{"1VIEW1", "1VIEW2"}));
}

TEST_F(LiveModelTest, DefinitionMatchesByNameAndAcceptsADeclaration) {
  LoadTemplatesAndInstances();
  std::string before = live.GetXML();
  std::string renamed = DefinitionReply;
  // The search text has 12 characters, as has its replacement, and its first occurrence is the
  // NAME of the PROC element itself. The definition has no POID, which is why the merge has to
  // match by name.
  renamed.replace(renamed.find("NAME=\"Order\""), 12, "NAME=\"Other\"");
  ASSERT_TRUE(live.MergeTemplateDefinition(renamed, ltdAll));
  EXPECT_EQ(live.GetXML(), before) << "no template of that name";
  // The mark that the definition is still needed is cleared only by a merge that found its
  // template, so the definition can be asked for again.
  EXPECT_TRUE(live.FindTemplate("1")->GetNeedQVL());

  // The definition text is wrapped before it is parsed. A declaration followed by blank lines
  // would then stand inside the wrapping, where XML does not allow one, so the merge has to cope
  // with it.
  ASSERT_TRUE(live.MergeTemplateDefinition(
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n") + DefinitionReply, ltdTasks));
  EXPECT_FALSE(live.FindTemplate("1")->GetNeedQVL());
  EXPECT_EQ(live.FindTemplate("2")->GetNeedQVL(), true);
}

TEST_F(LiveModelTest, LiveTasksFindTheirDesignTask) {
  LoadTemplatesAndInstances();
  ASSERT_TRUE(live.MergeInstanceMonitor(MonitorReply, "0"));
  auto check = live.FindTask("1", "1", "12");
  // Without a definition there is no design task, and the activator falls back to an empty string.
  // Callers of GetDesignTask() have to expect a null pointer.
  EXPECT_EQ(check->GetDesignTask(), nullptr) << "before the definition is fetched";
  EXPECT_EQ(check->GetActivator(), "");
  ASSERT_TRUE(live.MergeTemplateDefinition(DefinitionReply, ltdViews | ltdTasks));
  // The same task object as before the merge now finds its design task, so the lookup runs at the
  // time of the call and keeps no earlier null result. The live task Check leads to the template's
  // ACTIVITY6, also named Check.
  auto design = check->GetDesignTask();
  ASSERT_NE(design, nullptr);
  EXPECT_EQ(design->GetOID(), "ACTIVITY6");
  EXPECT_EQ(check->GetActivator(), "initial(STARTUP)");
  // The reply has the condition as "qty &gt; 0"; the parser has turned the entity back into the
  // plain character.
  EXPECT_EQ(check->GetCondition(), "qty > 0");
  auto ship = live.FindTask("1", "2", "12");
  EXPECT_EQ(ship->GetCondition(), "TRUE");
  // The instance's own TASKS (ACTY, SUBPROCESS) are not the template's.
  EXPECT_EQ(ship->GetDesignTask()->Tag(), "SUBPROC");
}

// ---------------------------------------------------------------- resources

TEST_F(LiveModelTest, ResourcesAndTheirLogs) {
  ASSERT_TRUE(live.MergeResources(ResourcesReply));
  pugi::xml_node res = live.DocumentElement().child("RESOURCES");
  EXPECT_EQ(AttrList(res, "OID"), (std::vector<std::string>{"HOST-1", "GROUP-1", "GROUP-0"}));

  ASSERT_TRUE(live.MergeResourceLog("HOST-1", ResourceLogReply));
  pugi::xml_node host = res.child("HOST");
  // The codes are kept as sent, even the 99 that no name table covers; they are translated only
  // when a name is asked for.
  EXPECT_EQ(AttrList(host.child("RESLOG"), "WHAT"), (std::vector<std::string>{"18", "99"}));
  EXPECT_EQ(host.child("INFOS").child("PECINFO").type(), pugi::node_element) << "only RESLOG is taken";
  // The same holder as in the instance log test, this time set on the last event, whose service
  // and state codes both lie outside the name tables.
  TDataObject holder(&live);
  holder.SetNode(host.child("RESLOG").last_child());
  auto odd = As<TZQRLiveLog>(holder.NewReference());
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->GetServiceName(), "Unknown") << "service 9 is outside the table";
  EXPECT_EQ(odd->GetWhatName(), "State 99");

  // A log for a resource the reply or the model does not hold changes nothing.
  std::string before = live.GetXML();
  // GROUP-1 is in the model but not in the reply, HOST-9 is in neither, and an empty id matches
  // nothing. All three count as success, since the reply itself parses.
  ASSERT_TRUE(live.MergeResourceLog("GROUP-1", ResourceLogReply));
  ASSERT_TRUE(live.MergeResourceLog("HOST-9", ResourceLogReply));
  ASSERT_TRUE(live.MergeResourceLog("", ResourceLogReply));
  EXPECT_EQ(live.GetXML(), before);

  // An empty log replaces a filled one: the server says there is none.
  ASSERT_TRUE(
      live.MergeResourceLog("HOST-1", R"~(<ZQR><RESOURCES><HOST OID="HOST-1"><RESLOG/></HOST></RESOURCES></ZQR>)~"));
  // An empty RESLOG clears the old one, whereas an empty INBOX, OUTBOX or WHITEBOARD in an
  // instance reply leaves the live content. A shared merge routine would have to keep these two
  // rules apart.
  EXPECT_FALSE(res.child("HOST").child("RESLOG").first_child());
}

TEST_F(LiveModelTest, HostInfoReplacesTheRecordOfItsTag) {
  ASSERT_TRUE(live.MergeResources(ResourcesReply));
  // The third argument names the record to replace below the host's INFOS. On success the call
  // returns a typed object for the new record, so the caller can go on and set the status on it.
  auto info = live.MergeHostInfo("HOST-1", PecInfoReply, "PECINFO");
  ASSERT_NE(info, nullptr);
  EXPECT_NE(dynamic_cast<TZQRPecInfoObject *>(info.get()), nullptr);
  EXPECT_TRUE(info->HasJobs());
  pugi::xml_node infos = live.DocumentElement().child("RESOURCES").child("HOST").child("INFOS");
  EXPECT_EQ(AttrList(infos, "STATE"), (std::vector<std::string>{"UP", "UP"}));
  std::vector<std::string> tags;
  for (auto x : infos.children()) tags.emplace_back(x.name());
  // The host listed PECINFO before RTINFO. The old record is removed and the new one added at the
  // end, which turns the order round, and no second PECINFO is left behind.
  EXPECT_EQ(tags, (std::vector<std::string>{"RTINFO", "PECINFO"}));
  // VERSION occurs only in the new record; the short PECINFO of the resource list had just STATE
  // and CPU.
  EXPECT_EQ(info->Str("VERSION"), "standin-1.0");

  // The job's success step.
  info->SetStatus("Started");
  info->SetErrorMessage("");
  info->SetErrorCode(0);
  EXPECT_EQ(info->GetStatus(), "Started");

  // The host status reads the new record.
  TZQRHost host(&live);
  host.SetNode(infos.parent());
  // The host element carries the same address as the new record, so the address alone would not
  // show the source. This check does.
  EXPECT_TRUE(host.GetHostStatus().IsFromPecInfo());
  EXPECT_EQ(host.GetHostStatus().GetAddress(), "127.0.0.2");
}

TEST_F(LiveModelTest, HostInfoThatDoesNotParseLeavesATimedOutRecord) {
  ASSERT_TRUE(live.MergeResources(ResourcesReply));
  // A fixed time with a 250 ms part makes the expected UPDATEDT exact. The lambda below copies the
  // value, so the clock does not refer to a local variable.
  auto fixed = std::chrono::system_clock::from_time_t(1136541600) + std::chrono::milliseconds(250);
  SetLiveClock([fixed] { return fixed; });
  // The clock is shared by the whole process. A destructor puts it back even if an ASSERT leaves
  // the test early; a plain call at the end would be skipped and later tests would run on the
  // frozen time.
  struct Restore {
    ~Restore() { SetLiveClock(nullptr); }
  } restore;
  struct Case {
    const char *reply;
    const char *why;
  };
  // The last case is well-formed XML, but its root is RTINFO where PECINFO was asked for. It is
  // handled like a parse error, so one service's data cannot end up in the record of another.
  const Case cases[] = {
      {"not xml", "garbage"},
      {"<PECINFO STATE=\"UP\"", "cut short"},
      {"", "empty"},
      {R"~(<RTINFO STATE="UP" ISLB="yes"/>)~", "another service's record"},
  };
  for (const auto &c : cases) {
    log.clear();
    auto info = live.MergeHostInfo("HOST-1", c.reply, "PECINFO");
    // The null result tells the caller about the failure, yet the model has changed: a substitute
    // record with the error now stands in INFOS. This differs from the other merges, which leave
    // the document as it was.
    EXPECT_EQ(info, nullptr) << c.why;
    pugi::xml_node infos = live.DocumentElement().child("RESOURCES").child("HOST").child("INFOS");
    pugi::xml_node pec = infos.child("PECINFO");
    ASSERT_TRUE(pec) << c.why;
    EXPECT_EQ(GetStrAttr(pec, "STATUS"), "TimeOut") << c.why;
    EXPECT_EQ(GetStrAttr(pec, "ERRMSG"), "XML Parse Error") << c.why;
    EXPECT_EQ(GetIntAttr(pec, "ERRCODE", 0), -2) << c.why;
    EXPECT_EQ(GetStrAttr(pec, "UPDATEDT"), FormatTimestamp(fixed)) << c.why;
    // Before the first case the record had STATE="UP". Its absence shows that the old record was
    // replaced and not just given extra attributes, so no outdated state is shown beside the
    // error.
    EXPECT_FALSE(HasAttr(pec, "STATE")) << "an empty record of the tag: " << c.why;
    EXPECT_EQ(GetStrAttr(infos.child("RTINFO"), "ISLB"), "no") << "the runtime record stays: " << c.why;
    EXPECT_TRUE(Logged("[ZQRLiveDataModel] Could not parse xml data from server")) << c.why;
    // The record shows only the status rows and the error.
    TZQRPecInfoObject record(&live);
    record.SetNode(pec);
    TNVProperties rows;
    record.GetProperties(rows);
    // With no data in the record its other rows are left out, so the names are exactly these
    // three, in this order.
    EXPECT_EQ(rows.Names(), (std::vector<std::string>{"Status", "Last Updated At", "Error"})) << c.why;
  }
}

TEST_F(LiveModelTest, HostInfoOfAnUnknownHostOrTagChangesNothing) {
  ASSERT_TRUE(live.MergeResources(ResourcesReply));
  std::string before = live.GetXML();
  EXPECT_EQ(live.MergeHostInfo("HOST-9", PecInfoReply, "PECINFO"), nullptr);
  // GROUP-1 exists in the model, so this fails because of its kind and not because of its id.
  EXPECT_EQ(live.MergeHostInfo("GROUP-1", PecInfoReply, "PECINFO"), nullptr) << "groups hold no service records";
  // The substitute record for an unreadable reply needs a host to be stored under. Without one
  // there is nothing to write, and the document stays the same.
  EXPECT_EQ(live.MergeHostInfo("HOST-9", "garbage", "PECINFO"), nullptr);
  // The tag becomes an element name, so text that cannot be one is refused, as is an empty tag. No
  // record is made for it, although the host exists and the reply parses.
  EXPECT_EQ(live.MergeHostInfo("HOST-1", PecInfoReply, "<bad tag>"), nullptr);
  EXPECT_EQ(live.MergeHostInfo("HOST-1", PecInfoReply, ""), nullptr);
  EXPECT_EQ(live.GetXML(), before);

  // The failure step of a status job merges an empty element of the tag.
  auto down = live.MergeHostInfo("HOST-1", "<ISDINFO></ISDINFO>", "ISDINFO");
  // The element is empty but well formed, and its root has the requested tag, so it counts as a
  // successful merge. The host had no ISDINFO until now, which shows that a missing record is
  // added.
  ASSERT_NE(down, nullptr);
  EXPECT_NE(dynamic_cast<TZQRISDInfoObject *>(down.get()), nullptr);
  down->SetStatus("Stopped");
  down->SetErrorMessage("Cannot connect");
  down->SetErrorCode(-3);
  TNVProperties rows;
  down->GetProperties(rows);
  EXPECT_EQ(rows.Names(), (std::vector<std::string>{"Status", "Last Updated At", "Error"}));
  // Names() and Values() run in parallel, so index 2 is the value of the "Error" row.
  EXPECT_EQ(rows.Values()[2], "Cannot connect");
}

// ---------------------------------------------------------------- resources from a file

class LiveFileTest : public LiveModelTest {
protected:
  // The base part comes first, since the tests need its registration and sink. The process id and
  // the test name in the folder name keep parallel runs and other tests out of each other's files.
  void SetUp() override {
    LiveModelTest::SetUp();
    dir = fs::temp_directory_path() / ("vdr_live_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  // The overload with an error code does not throw, so a folder that cannot be removed neither
  // fails the test nor keeps the base class from taking its sink away.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
    LiveModelTest::TearDown();
  }
  std::string Write(const std::string &name, const std::string &text) {
    fs::path p = dir / name;
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // on disk before its path is returned. Binary mode writes the text byte for byte.
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  fs::path dir;
};

TEST_F(LiveFileTest, ResourcesFromAFileReplaceTheServersAndNothingElse) {
  ASSERT_TRUE(live.MergeTemplates(TemplatesReply));
  ASSERT_TRUE(live.MergeResources(ResourcesReply));
  std::string file =
      Write("cluster.qvl", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<ZQR VER=\"1.0\"><PROCS><PROC NAME=\"x\"/>"
                           "</PROCS><PROGRAMS/><RESOURCES><HOST OID=\"HOST7\" NAME=\"local\" IP=\"10.0.0.1\"/>"
                           "</RESOURCES></ZQR>");
  // The file is a whole design document with a declaration, processes and programs. Only its
  // RESOURCES are used, and they replace the host and both groups from the server.
  EXPECT_TRUE(live.LoadResourcesFromFile(file));
  pugi::xml_node res = live.DocumentElement().child("RESOURCES");
  EXPECT_EQ(AttrList(res, "NAME"), (std::vector<std::string>{"local"}));
  EXPECT_EQ(AttrList(live.DocumentElement().child("PROCS"), "NAME"), (std::vector<std::string>{"Order", "Shipping"}))
      << "the file's processes are not taken";
}

TEST_F(LiveFileTest, AFileThatCannotBeUsedLeavesTheModelUnchanged) {
  ASSERT_TRUE(live.MergeResources(ResourcesReply));
  std::string before = live.GetXML();
  // Besides the unreadable files there is one that parses and even has a RESOURCES element, but
  // under the wrong root, so the root has to be checked before the content is used. The folder
  // covers a path that exists and is no regular file.
  const std::string files[] = {
      (dir / "missing.qvl").string(),
      Write("garbage.qvl", "this is not xml <"),
      Write("empty.qvl", ""),
      Write("other.xml", "<OPTIONS VER=\"1.0\"><RESOURCES><HOST NAME=\"x\"/></RESOURCES></OPTIONS>"),
      dir.string(), // a folder
  };
  for (const auto &f : files) {
    log.clear();
    EXPECT_FALSE(live.LoadResourcesFromFile(f)) << f;
    EXPECT_EQ(live.GetXML(), before) << f;
    // The message has to contain the path, so that the user can see which file was refused.
    EXPECT_TRUE(Logged("Cannot load resources from " + f)) << f;
  }
}

// ---------------------------------------------------------------- bad replies

TEST_F(LiveModelTest, RepliesThatDoNotParseAreLoggedAndChangeNothing) {
  LoadTemplatesAndInstances();
  ASSERT_TRUE(live.MergeResources(ResourcesReply));
  // All containers are filled before the bad replies arrive. In an empty model, a merge that
  // cleared its target before parsing would go unnoticed.
  ASSERT_TRUE(live.MergeInstanceMonitor(MonitorReply, "0"));
  std::string before = live.GetXML();
  const std::string replies[] = {
      "not xml at all",
      "",
      "<ZQR><PROCS>",
      "<ZQR></PROCS></ZQR>",
      "Session expired, please log in again",
      // Well formed, but no answer to a monitoring request.
      "<FOO><PROCS/><RESOURCES/></FOO>",
  };
  using Merge = std::function<bool(const std::string &)>;
  // Each merge is brought to the same signature, so the loop can run 7 merges against 6 replies,
  // 42 pairs in all. The monitor appears twice because the whole instance and a single task take
  // different paths.
  const std::pair<const char *, Merge> merges[] = {
      {"templates", [&](const std::string &r) { return live.MergeTemplates(r); }},
      {"inbox", [&](const std::string &r) { return live.MergeTemplateInbox(r); }},
      {"instances", [&](const std::string &r) { return live.MergeInstanceList(r); }},
      {"monitor", [&](const std::string &r) { return live.MergeInstanceMonitor(r, "0"); }},
      {"monitor task", [&](const std::string &r) { return live.MergeInstanceMonitor(r, "1"); }},
      {"resources", [&](const std::string &r) { return live.MergeResources(r); }},
      {"resource log", [&](const std::string &r) { return live.MergeResourceLog("HOST-1", r); }},
  };
  for (const auto &[what, merge] : merges)
    for (const auto &reply : replies) {
      log.clear();
      // False is kept for a reply that is not usable as an answer at all; a usable reply that
      // matches nothing gives true.
      EXPECT_FALSE(merge(reply)) << what << ": " << reply;
      EXPECT_EQ(live.GetXML(), before) << what << ": " << reply;
      // This has to be an ASSERT: the next line calls back(), which is undefined on an empty
      // vector.
      ASSERT_FALSE(log.empty()) << what << ": " << reply;
      EXPECT_EQ(log.back(), "[ZQRLiveDataModel] Could not parse xml data from server\n" + reply);
    }
  // The definition is wrapped before parsing: a text that breaks the wrapping
  // does not parse either.
  for (const std::string reply : {"<PROC NAME=\"Order\">", "</PROCS>", "<PROC/><"}) {
    log.clear();
    EXPECT_FALSE(live.MergeTemplateDefinition(reply, ltdAll)) << reply;
    EXPECT_EQ(live.GetXML(), before) << reply;
    // The logged text is the reply as received, without the wrapping added for parsing.
    EXPECT_TRUE(Logged("Could not parse xml data from server\n" + reply)) << reply;
  }
}

TEST_F(LiveModelTest, LongRepliesThatDoNotParseAreLoggedCut) {
  // A megabyte of error page, with a UTF-8 letter across the cut.
  std::string reply = "<html><body>" + std::string(TZQRLiveDataModel::MaxLoggedReply - 13, 'x') + "\xC3\xA9";
  // The start tags take 12 bytes and the x run MaxLoggedReply - 13, so the two-byte letter begins
  // at index MaxLoggedReply - 1. A cut at the limit would keep just its first byte.
  reply += std::string(1 << 20, 'y');
  log.clear();
  EXPECT_FALSE(live.MergeTemplates(reply));
  ASSERT_FALSE(log.empty());
  const std::string head = "[ZQRLiveDataModel] Could not parse xml data from server\n";
  // The cut moves back by one byte to the start of the letter, so the log line stays valid UTF-8.
  // The size in brackets is that of the full reply, not of the part shown.
  EXPECT_EQ(log.back(), head + reply.substr(0, TZQRLiveDataModel::MaxLoggedReply - 1) + "... (" +
                            std::to_string(reply.size()) + " bytes)");
  // A reply of exactly the limit is logged whole.
  log.clear();
  std::string limit(TZQRLiveDataModel::MaxLoggedReply, 'z');
  EXPECT_FALSE(live.MergeTemplates(limit));
  ASSERT_FALSE(log.empty());
  // The limit itself still counts as short enough: no cut and no size note.
  EXPECT_EQ(log.back(), head + limit);
}

TEST_F(LiveModelTest, MissingAttributesReadAsDefaults) {
  ASSERT_TRUE(live.MergeTemplates(R"~(<ZQR><PROCS><PROCESS/><PROCESS POID="5" NUMAI="x" NUMFI="-2"/></PROCS></ZQR>)~"));
  // A template without POID is never found, not even by an empty one.
  EXPECT_EQ(live.FindTemplate(""), nullptr);
  auto t = live.FindTemplate("5");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetNumActive(), 0) << "an unreadable count";
  // The unreadable active count gives 0, and the missing ones give 0 as well, so the total is 0 -
  // 2 + 0 + 0 = -2. Negative counts from the server are added as they are.
  EXPECT_EQ(t->GetNumTotal(), -2);
  EXPECT_TRUE(t->GetExecutable());
  // The dots stay when TOID and IOID are missing, so the id still splits into three parts.
  EXPECT_EQ(t->GetFullID(), "5..");
  ASSERT_TRUE(live.MergeInstanceList(R"~(<ZQR><PROCS><PROCESS POID="5"><INSTANCES><INSTANCE IOID="1"/>)~"
                                     R"~(</INSTANCES></PROCESS></PROCS></ZQR>)~"));
  auto inst = live.FindInstance("5", "1");
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->GetState(), 0);
  EXPECT_EQ(inst->GetStateName(), "Initial");
  EXPECT_FALSE(inst->HasParent()) << "parent attributes left out mean no parent";
  // A missing time reads as 0. The text has days, hours, minutes and seconds with milliseconds,
  // then the plain seconds in brackets.
  EXPECT_EQ(inst->GetWallText(), "0 00:00:00.000 (0.000)");
}

TEST_F(LiveModelTest, CountsFromTheServerDoNotOverflowTheTotal) {
  ASSERT_TRUE(live.MergeTemplates(
      R"~(<ZQR><PROCS><PROCESS POID="1" NUMAI="2147483647" NUMFI="2147483647" NUMFA="1" NUMAB="1"/>)~"
      R"~(<PROCESS POID="2" NUMAI="-2147483648" NUMFI="-2147483648" NUMFA="0" NUMAB="0"/></PROCS></ZQR>)~"));
  // The exact sum is 2147483647 + 2147483647 + 1 + 1 = 4294967296, which would wrap to 0 in 32
  // bits. The total stops at the largest int instead, and at the smallest for the negative counts
  // below.
  EXPECT_EQ(live.FindTemplate("1")->GetNumTotal(), INT_MAX);
  EXPECT_EQ(live.FindTemplate("2")->GetNumTotal(), INT_MIN);
}

// ---------------------------------------------------------------- property rows

TEST_F(LiveModelTest, TemplateRowsReplaceTheBaseRows) {
  LoadTemplatesAndInstances();
  auto shipping = live.FindTemplate("2");
  // The comparison covers order and number too, so a row inherited from the base class would fail
  // it. "Published" is derived from EXECUTABLE="false", and "Total" from 0 + 0 + 1 + 3.
  EXPECT_EQ(PropertiesOf(*shipping), (Rows{{"ID (P)", "2"},
                                           {"Name", "Shipping"},
                                           {"Description", ""},
                                           {"Published", "No"},
                                           {"Author", "bob"},
                                           {"Compiled at", "2005-01-06 11:00:00"},
                                           {"Active", "0"},
                                           {"Finished", "0"},
                                           {"Failed", "1"},
                                           {"Aborted", "3"},
                                           {"Total", "4"}}));
  // The key is the name, not the POID.
  EXPECT_EQ(shipping->GetKey(), "Shipping");
}

TEST_F(LiveModelTest, InstanceRowsShowTheParentOnlyWhenThereIsOne) {
  LoadTemplatesAndInstances();
  auto first = live.FindInstance("1", "12");
  // The eleven rows of an instance without a parent. The state row shows the bare code, and "0/3"
  // combines RESTART with MAXRESTART. A wall time of 1.5 becomes "0 00:00:01.500 (1.500)".
  Rows timed{{"ID (P.T.I)", "1.0.12"},
             {"Name", "Order"},
             {"State", "3"},
             {"Ready at", "2005-01-06 10:00:00"},
             {"Started at", "2005-01-06 10:00:01"},
             {"Finished at", ""},
             {"Wall Time (s)", "0 00:00:01.500 (1.500)"},
             {"CPU Time (s)", "0 00:00:00.200 (0.200)"},
             {"Real Time (s)", "0 00:00:01.500 (1.500)"},
             {"Restarts", "0/3"},
             {"Owner", "ann"}};
  EXPECT_EQ(PropertiesOf(*first), timed);

  auto child = live.FindInstance("1", "13");
  Rows rows = PropertiesOf(*child);
  // The size is asserted before the rows are indexed, so a missing row ends the test instead of
  // reading past the vector. The parent adds two rows to the eleven above.
  ASSERT_EQ(rows.size(), 13u);
  // Like the callee id, the parent id is joined as POID, IOID, TOID: 2, 40 and 1. Instance 12 has
  // "0" in all three parts and therefore shows no parent.
  EXPECT_EQ(rows[11], (std::pair<std::string, std::string>{"Parent ID", "2.40.1"}));
  EXPECT_EQ(rows[12], (std::pair<std::string, std::string>{"Parent", "Shipping"}));
}

TEST_F(LiveModelTest, TaskRowsAddActivatorConditionHostAndTheirOwnRows) {
  LoadTemplatesAndInstances();
  ASSERT_TRUE(live.MergeInstanceMonitor(MonitorReply, "0"));
  auto check = live.FindTask("1", "1", "12");
  auto ship = live.FindTask("1", "2", "12");

  // Without the definition there is no activator or condition.
  Rows rows = PropertiesOf(*check);
  // Ten rows match those of an instance; a task has no owner row, so "Host" follows at index 10.
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"ID (P.T.I)", "1.1.12"}));
  EXPECT_EQ(rows[10], (std::pair<std::string, std::string>{"Host", "node1.lo"}));
  EXPECT_EQ(rows[11], (std::pair<std::string, std::string>{"Program", "check"}));

  ASSERT_TRUE(live.MergeTemplateDefinition(DefinitionReply, ltdTasks));
  rows = PropertiesOf(*check);
  // The two rows from the design task are put before "Host", which moves it from index 10 to 12
  // and "Program" from 11 to 13.
  ASSERT_EQ(rows.size(), 14u);
  EXPECT_EQ(rows[10], (std::pair<std::string, std::string>{"Activator", "initial(STARTUP)"}));
  EXPECT_EQ(rows[11], (std::pair<std::string, std::string>{"Condition", "qty > 0"}));
  EXPECT_EQ(rows[12], (std::pair<std::string, std::string>{"Host", "node1.lo"}));
  EXPECT_EQ(rows[13], (std::pair<std::string, std::string>{"Program", "check"}));

  rows = PropertiesOf(*ship);
  ASSERT_EQ(rows.size(), 15u);
  EXPECT_EQ(rows[13], (std::pair<std::string, std::string>{"Process", "Shipping"}));
  EXPECT_EQ(rows[14], (std::pair<std::string, std::string>{"Process ID", "2.40.0"}));

  // A callee id of "0.0.0" (the called instance has not started) has no row.
  SetStrAttr(ship->Node(), "CALLEEPOID", "0");
  // CALLEETOID is already "0" in the monitor reply, so clearing the other two parts makes the
  // whole id empty. The next call reads the attributes afresh and leaves out the last row, while
  // the process name stays.
  SetStrAttr(ship->Node(), "CALLEEIOID", "0");
  rows = PropertiesOf(*ship);
  EXPECT_EQ(rows.size(), 14u);
  EXPECT_EQ(rows.back().first, "Process");
}

// ---------------------------------------------------------------- ids and options

TEST(LiveIds, SplitDottedIdTakesFourOrThreeParts) {
  struct Case {
    const char *text;
    std::vector<std::string> expected; // prefix, POID, TOID, IOID
  };
  // Four parts fill all the outputs, three leave the prefix alone, and any other number changes
  // nothing. ".." counts as three empty parts, so it does overwrite the ids, but with empty text.
  const Case cases[] = {
      {"x.1.2.3", {"x", "1", "2", "3"}},      {"1.2.3", {"keep", "1", "2", "3"}}, {"1.2", {"keep", "p", "t", "i"}},
      {"a.b.c.d.e", {"keep", "p", "t", "i"}}, {"", {"keep", "p", "t", "i"}},      {"..", {"keep", "", "", ""}},
      {"1.0.12", {"keep", "1", "0", "12"}},
  };
  for (const auto &c : cases) {
    // The outputs start with marker values, so a part that was left alone can be told from one
    // that was set to an empty string.
    std::vector<std::string> out{"keep", "p", "t", "i"};
    SplitDottedId(c.text, out[0], out[1], out[2], out[3]);
    EXPECT_EQ(out, c.expected) << c.text;
  }
}

TEST(LiveIds, JobOptionsText) {
  // The number of instances is the third argument and the priority the last, but the text lists
  // the priority first: 2 and 5 come out as priority:5, then num_instances:2. Without an owner the
  // text ends in a line break; with one, the owner line ends it without a break.
  EXPECT_EQ(FormatJobOptions(true, false, 2, "", 5),
            "delete_on_finish:Yes\nlookup_similar:No\npriority:5\nnum_instances:2\n");
  EXPECT_EQ(FormatJobOptions(false, true, 1, "ann", -3),
            "delete_on_finish:No\nlookup_similar:Yes\npriority:-3\nnum_instances:1\nowner:ann");
}

TEST(LiveIds, StateAndServiceNamesAreBoundedTables) {
  // Codes on both sides of the table's end are checked: 20 still has a name, 21 does not. A code
  // outside gives "State" and the number, so negative codes must not be used as an index.
  const std::pair<int, const char *> states[] = {{0, "Initial"},
                                                 {3, "Running"},
                                                 {4, "Finished"},
                                                 {7, "Aborted"},
                                                 {8, "Failed"},
                                                 {14, "Rescheduled"},
                                                 {15, "Auto Restart"},
                                                 {18, "UP"},
                                                 {19, "DOWN"},
                                                 {20, "Delegated"},
                                                 {21, "State 21"},
                                                 {-1, "State -1"},
                                                 {INT_MIN, "State -2147483648"}};
  for (const auto &[code, name] : states) EXPECT_EQ(LiveStateName(code), name) << code;
  // Service codes without a name all give the same "Unknown", and the number is not shown. 0 and 7
  // belong here, next to the named codes 2 and 6.
  const std::pair<int, const char *> services[] = {{0, "Unknown"},  {2, "PEC: Unix"},    {3, "PEC: NT"},
                                                   {4, "Zavro"},    {6, "SOAP"},         {7, "Unknown"},
                                                   {-1, "Unknown"}, {INT_MAX, "Unknown"}};
  for (const auto &[code, name] : services) EXPECT_EQ(LiveServiceName(code), name) << code;
  EXPECT_EQ(FormatLiveID("1", "0", "12"), "1.0.12");
  EXPECT_TRUE(IsNoLiveID("0", "0", "0"));
  // Empty parts count like "0", which is why an instance whose parent attributes are missing has
  // no parent. One part other than zero is enough to make an id.
  EXPECT_TRUE(IsNoLiveID("", "", ""));
  EXPECT_FALSE(IsNoLiveID("0", "0", "1"));
  // Turning the constant into a std::string compares the characters; two character pointers would
  // be compared by address.
  EXPECT_EQ(std::string(NoLiveID), "0.0.0");
}

} // namespace
