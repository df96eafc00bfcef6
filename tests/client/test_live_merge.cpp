// The live model fed with the running stand-in's replies, through request
// jobs on a threaded queue: each reply is merged on the "GUI thread" by the
// job's ApplyResult, as the monitor does it. Over plain TCP and over TLS.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "client/socketzavro.h"
#include "client/standin_fixture.h"
#include "client/wire_request.h"
#include "model/base/dbg.h"
#include "model/base/dispatcher.h"
#include "model/base/jobmgr.h"
#include "model/check/zqrchecker.h"
#include "model/check/zqrlivesummary.h"
#include "model/live_rows_support.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrresource.h"
#include "model/zqr/zqrview.h"

using standin_test::TArgValue;
using standin_test::TCerts;
using standin_test::TStandin;
using standin_test::TTempDir;
using standin_test::TTestRequest;

namespace {

using TMerge = std::function<void(const std::string &reply)>;
using live_test::PropertiesOf;
using live_test::Rows;
using live_test::Zip;

// A missing name gives a marker text instead of an empty string, so a failed comparison prints
// which row was absent. With two rows of the same name the first one counts.
std::string Row(const Rows &rows, const std::string &name) {
  for (const auto &r : rows)
    if (r.first == name) return r.second;
  return "<no row " + name + ">";
}

// Serves the checks that a row is absent or merely present, where its value does not matter.
bool HasRow(const Rows &rows, const std::string &name) {
  return std::any_of(rows.begin(), rows.end(), [&](const auto &r) { return r.first == name; });
}

// Outcome of one Fetch. A code of 0 means success; text then holds the reply, for the login the
// session key itself. merged tells that the apply step ran, not that the model accepted the reply:
// the merge callbacks check that themselves.
struct TFetched {
  int code = 0;
  std::string text;
  bool merged = false;
};

class LiveMergeTest : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    RegisterDataClasses();
    SetGuiDispatcher(&FGui);
    FSink = Dbg().AddSink([this](const std::string &line) { FLog.push_back(line); });
    std::vector<std::string> args;
    FServer.SetHostNet(standin_test::RandomHostNet());
    if (Tls()) {
      // The host services present the server certificate too.
      FCerts = standin_test::MakeCerts(FDir, "", {HostAddress(1), HostAddress(2)});
      args = {"--tls", FCerts.serverCert + "," + FCerts.serverKey + "," + FCerts.caCert};
    }
    FServer.Start(args);
    // The login goes out with an empty FKey. Its reply is the key that later requests carry, which
    // is why FKey is assigned only after the code has been checked.
    auto login = Fetch(1001, {std::string("demo"), std::string("demo")});
    ASSERT_EQ(login.code, 0) << login.text;
    FKey = login.text;
  }

  // The sink captures this fixture and the global dispatcher points at its FGui, so both are
  // unregistered before the members are destroyed. Stop has to come before CleanExit, which
  // reports false while the process is still marked as running.
  void TearDown() override {
    Dbg().RemoveSink(FSink);
    SetGuiDispatcher(nullptr);
    FServer.Stop();
    EXPECT_TRUE(FServer.CleanExit()) << "stand-in exit status " << FServer.ExitStatus();
  }

  bool Tls() const { return GetParam(); }

  // One request through the threaded queue; a successful reply is merged by
  // ApplyResult on the pumping thread. host empty = the kernel.
  TFetched Fetch(int32_t code, std::vector<TArgValue> args, TMerge merge = {}, const std::string &host = "",
                 int port = 0) {
    auto job = std::make_unique<TTestRequest>();
    // Without a host the port argument is ignored and the kernel's port is used; a call to a host
    // service must give both.
    job->Host = host.empty() ? "127.0.0.1" : host;
    job->Port = host.empty() ? FServer.Port() : port;
    job->TimeoutMs = 20000;
    job->CommandCode = code;
    job->SessionKey = FKey;
    job->Args = std::move(args);
    // This looks only at the test parameter, not at the target, so calls to the host services use
    // TLS and the client certificate just as calls to the kernel do.
    if (Tls()) {
      job->SSL.UseSSL = true;
      job->SSL.CAFile = FCerts.caCert;
      job->SSL.CertFile = FCerts.clientCert;
      job->SSL.KeyFile = FCerts.clientKey;
    }
    // The callbacks below write into these locals by reference, so Fetch pumps the dispatcher
    // until the job is done instead of returning at once. To the tests it therefore looks like a
    // synchronous call.
    TFetched out;
    bool done = false;
    const std::thread::id gui = std::this_thread::get_id();
    // merge is captured by copy, the rest by reference. merged is set even when no merge function
    // was given, so it also shows that the apply step ran for a plain request.
    job->OnApplyResult = [&, merge](TJobClient &j) {
      EXPECT_EQ(std::this_thread::get_id(), gui) << "merged off the GUI thread";
      if (merge) merge(j.ReplyText());
      out.merged = true;
    };
    // The cast holds because the only job given this callback is the TTestRequest made above. Code
    // and text are copied before the result is delivered, and done is set last so that the pump
    // cannot end before the merge has finished.
    job->OnDone = [&](TJob &j) {
      auto &c = static_cast<TJobClient &>(j);
      out.code = c.ResultCode();
      out.text = c.ReplyText();
      c.DeliverResult();
      done = true;
    };
    // The queue takes ownership here and job is null afterwards, so all fields and callbacks have
    // to be set before this line.
    FQueue.Add(std::move(job));
    // The limit of 60 seconds is longer than the request's own 20, which leaves a request that
    // times out room to report its error through OnDone.
    EXPECT_TRUE(FGui.PumpUntil([&] { return done; }, 60000)) << "request " << code;
    return out;
  }

  // Starts a template; the instance id is read from the start reply as the
  // start dialog reads it (three first element children down).
  std::string Start(const std::string &name, const std::string &args, const std::string &options) {
    auto r = Fetch(1007, {name, args, std::string("any"), options});
    EXPECT_EQ(r.code, 0) << r.text;
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(r.text.c_str()));
    pugi::xml_node n = doc.document_element();
    // With the default parse options pugixml drops comments and blank text, so first_child steps
    // from element to element. If the reply is less deep, the loop ends on a null node, whose name
    // is empty: the name check then fails without a crash and the returned id is empty.
    for (int i = 0; i < 3 && n; ++i) n = n.first_child();
    EXPECT_STREQ(n.name(), "INSTANCE");
    return n.attribute("IOID").as_string();
  }

  // Host h has h + 1 as its last number, so in the network 127.42.7 the host node1.lo, which is
  // host 1, has the address 127.42.7.2.
  std::string HostAddress(int h) const { return FServer.HostNet() + "." + std::to_string(h + 1); }

  // Searches hosts and groups alike by name and gives a null node, which tests as false, when
  // there is none. The tests call it again after a merge instead of relying on a node found
  // earlier.
  pugi::xml_node Resource(const std::string &name) {
    for (pugi::xml_node x : FLive.DocumentElement().child("RESOURCES").children())
      if (GetStrAttr(x, "NAME") == name) return x;
    return {};
  }

  // Searches the debug lines collected since the fixture was set up or FLog was last cleared; part
  // of a line is enough.
  bool Logged(const std::string &text) const {
    return std::any_of(FLog.begin(), FLog.end(), [&](const std::string &l) { return l.find(text) != std::string::npos; });
  }

  TManualDispatcher FGui;
  // FQueue takes the address of FGui, so FGui has to be declared first. Members are destroyed in
  // reverse order, which also makes the dispatcher outlive the queue.
  TJobMgr FQueue{false, &FGui};
  TTempDir FDir;
  TCerts FCerts;
  TStandin FServer;
  std::string FKey;
  TZQRLiveDataModel FLive;
  std::vector<std::string> FLog;
  int FSink = 0;
};

// Templates, their inputs and definitions, a started process with its
// instance list, monitor, logs and the instance it called.
TEST_P(LiveMergeTest, ProcessRepliesMergeIntoTheLiveModel) {
  auto &live = FLive;
  // An assertion and not an expectation, because the lookups below have nothing to find if the
  // template list did not arrive.
  ASSERT_TRUE(Fetch(1002, {std::string("NAME")}, [&](const std::string &r) { EXPECT_TRUE(live.MergeTemplates(r)); })
                  .merged);
  auto order = live.FindTemplateByName("Order");
  auto shipping = live.FindTemplateByName("Shipping");
  ASSERT_NE(order, nullptr);
  ASSERT_NE(shipping, nullptr);
  ASSERT_NE(live.FindTemplateByName("Risky"), nullptr);
  // The id is kept as a string because it is the key for the later requests and lookups; order
  // itself is looked up again after merges.
  const std::string poid = order->GetPOID();
  // The list alone does not bring the definition, so the template still asks for it. The same call
  // must answer false once the reply to 1015 has been merged.
  EXPECT_TRUE(order->GetNeedQVL());
  EXPECT_TRUE(order->GetExecutable());
  {
    Rows rows = PropertiesOf(*order);
    EXPECT_EQ(Row(rows, "ID (P)"), poid);
    EXPECT_EQ(Row(rows, "Description"), "demo order");
    EXPECT_EQ(Row(rows, "Published"), "Yes");
    EXPECT_EQ(Row(rows, "Total"), "0");
  }

  // 1005: the inputs, which make the start arguments.
  Fetch(1005, {poid}, [&](const std::string &r) { EXPECT_TRUE(live.MergeTemplateInbox(r)); });
  order = live.FindTemplate(poid);
  // The inputs become name=value pairs joined by &. An input without a default keeps its name and
  // the equals sign, as item does here.
  EXPECT_EQ(order->GetStartArguments(), "qty=1&item=");

  // 1015: the definition; views and tasks, the view OIDs prefixed once.
  Fetch(1015, {poid}, [&](const std::string &r) { EXPECT_TRUE(live.MergeTemplateDefinition(r, ltdViews | ltdTasks)); });
  order = live.FindTemplate(poid);
  EXPECT_FALSE(order->GetNeedQVL());
  auto view = order->FindView("ControlFlow");
  ASSERT_NE(view, nullptr);
  // With the template id 12 the view is expected as 12VIEW-1. A prefix applied twice would give
  // 1212VIEW-1 and fail here.
  EXPECT_EQ(view->Str("OID"), poid + "VIEW-1");
  EXPECT_EQ(live.GetIDPrefix(), poid);

  // 1007: a start with the options text of the start dialog.
  const std::string ioid = Start("Order", "qty=4&item=book", FormatJobOptions(false, false, 1, "ann", 3));
  ASSERT_FALSE(ioid.empty());
  FServer.Ok("tick 60");

  // 1023: the instance list, with the counts of the template.
  Fetch(1023, {poid, int32_t(3), std::string("NAME")},
        [&](const std::string &r) { EXPECT_TRUE(live.MergeInstanceList(r)); });
  order = live.FindTemplate(poid);
  EXPECT_EQ(order->GetNumFinished(), 1);
  EXPECT_EQ(order->GetNumTotal(), 1);
  TLiveStateList list;
  ZQRChecker().GetInstanceList(order.get(), list);
  // The list pairs an id or a name with a state. State 4 is the one whose name is checked as
  // Finished further down.
  EXPECT_EQ(list, (TLiveStateList{{ioid, 4}}));

  // 1004 "0": all tasks of the instance.
  Fetch(1004, {poid, std::string("0"), ioid},
        [&](const std::string &r) { EXPECT_TRUE(live.MergeInstanceMonitor(r, "0")); });
  auto inst = live.FindInstance(poid, ioid);
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->GetState(), 4);
  EXPECT_EQ(inst->GetStateName(), "Finished");
  EXPECT_EQ(inst->GetOwner(), "ann");
  EXPECT_FALSE(inst->HasParent());
  // list still holds the instance from above. The exact comparison therefore also checks that the
  // call replaces the contents instead of adding to them.
  ZQRChecker().GetInstanceTaskList(inst.get(), list);
  EXPECT_EQ(list, (TLiveStateList{{"Check", 4}, {"Pack", 4}, {"Ship", 4}}));
  pugi::xml_node qty = inst->Node().child("INBOX").find_child_by_attribute("PARAM", "NAME", "qty");
  // The value 4 comes from the start arguments and takes the place of the template's default of 1.
  EXPECT_STREQ(qty.attribute("VALUE").as_string(), "4");
  {
    Rows rows = PropertiesOf(*inst);
    // The middle part is the task, and 0 there stands for the instance itself; the row of task 1
    // below has .1. in the same place.
    EXPECT_EQ(Row(rows, "ID (P.T.I)"), poid + ".0." + ioid);
    EXPECT_EQ(Row(rows, "State"), "4");
    EXPECT_EQ(Row(rows, "Owner"), "ann");
    EXPECT_FALSE(HasRow(rows, "Parent ID"));
  }

  // The tasks, with the design task of the merged definition behind them.
  auto check = live.FindTask(poid, "1", ioid);
  ASSERT_NE(dynamic_cast<TZQRLiveActivity *>(check.get()), nullptr);
  {
    Rows rows = PropertiesOf(*check);
    EXPECT_EQ(Row(rows, "ID (P.T.I)"), poid + ".1." + ioid);
    EXPECT_EQ(Row(rows, "Activator"), "initial(STARTUP)");
    EXPECT_EQ(Row(rows, "Condition"), "TRUE");
    EXPECT_NE(Row(rows, "Host"), "");
    EXPECT_EQ(Row(rows, "Program"), "check");
  }
  auto ship = live.FindTask(poid, "3", ioid);
  // sub is a plain pointer to the object held by ship, so it is valid only as long as ship keeps
  // that object.
  auto *sub = dynamic_cast<TZQRLiveSubProcess *>(ship.get());
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->GetCalleeName(), "Shipping");
  ASSERT_TRUE(sub->HasCallee());
  const std::string childIoid = sub->GetCalleeIOID();
  {
    Rows rows = PropertiesOf(*sub);
    EXPECT_EQ(Row(rows, "Process"), "Shipping");
    // This id has the instance in the middle and the task last, unlike the P.T.I rows. For
    // template 7 and instance 12 it reads 7.12.0, where 0 again means the whole instance.
    EXPECT_EQ(Row(rows, "Process ID"), shipping->GetPOID() + "." + childIoid + ".0");
  }

  // The called instance names its parent (P.I.T).
  Fetch(1023, {shipping->GetPOID(), int32_t(3), std::string("NAME")},
        [&](const std::string &r) { EXPECT_TRUE(live.MergeInstanceList(r)); });
  auto child = live.FindInstance(shipping->GetPOID(), childIoid);
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(child->HasParent());
  {
    Rows rows = PropertiesOf(*child);
    // The last part is 3 because task 3 of the order, Ship, made the call.
    EXPECT_EQ(Row(rows, "Parent ID"), poid + "." + ioid + ".3");
    EXPECT_EQ(Row(rows, "Parent"), "Order");
  }

  // 1024 "0": the instance's own log; the tasks stay.
  Fetch(1024, {poid, std::string("0"), ioid},
        [&](const std::string &r) { EXPECT_TRUE(live.MergeInstanceMonitor(r, "0")); });
  inst = live.FindInstance(poid, ioid);
  std::vector<int> whats;
  // The default of -1 makes an event without a WHAT attribute show up in the comparison instead of
  // passing as 0.
  for (pugi::xml_node e : inst->Node().child("LOG").children("EVENT")) whats.push_back(GetIntAttr(e, "WHAT", -1));
  EXPECT_EQ(whats, (std::vector<int>{1, 6, 3, 4}));
  ZQRChecker().GetInstanceTaskList(inst.get(), list);
  EXPECT_EQ(list.size(), 3u);
  auto logEntry = As<TZQRLiveLog>(live.ObjectForNode(inst->Node().child("LOG").child("EVENT")));
  ASSERT_NE(logEntry, nullptr);
  EXPECT_EQ(logEntry->GetServiceName(), "PEC: Unix");
  EXPECT_EQ(logEntry->GetWhatName(), "Ready");

  // 1024 with a task id: only that task's log.
  Fetch(1024, {poid, std::string("2"), ioid},
        [&](const std::string &r) { EXPECT_TRUE(live.MergeInstanceMonitor(r, "2")); });
  auto pack = live.FindTask(poid, "2", ioid);
  whats.clear();
  for (pugi::xml_node e : pack->Node().child("LOG").children("EVENT")) whats.push_back(GetIntAttr(e, "WHAT", -1));
  EXPECT_EQ(whats, (std::vector<int>{1, 3, 4}));
  EXPECT_FALSE(live.FindTask(poid, "1", ioid)->Node().child("LOG")) << "other tasks untouched";

  // 1032: everything at once, again without losing what is there.
  Fetch(1032, {poid, std::string("0"), ioid},
        [&](const std::string &r) { EXPECT_TRUE(live.MergeInstanceMonitor(r, "0")); });
  check = live.FindTask(poid, "1", ioid);
  // The log of task 1, absent just before, has now arrived with the combined reply, together with
  // the outputs checked next.
  EXPECT_TRUE(check->Node().child("LOG").child("EVENT"));
  EXPECT_STREQ(check->Node().child("OUTBOX").child("PARAM").attribute("VALUE").as_string(), "Check.result");

  // A failing request is not merged; the model stays as it was.
  const std::string before = live.GetXML();
  auto unknown = Fetch(1004, {poid, std::string("0"), std::string("999999")},
                       [&](const std::string &r) { live.MergeInstanceMonitor(r, "0"); });
  EXPECT_EQ(unknown.code, -1003);
  EXPECT_FALSE(unknown.merged);
  EXPECT_EQ(live.GetXML(), before);
}

// Resources with their records, their log, and the status records of the
// host services, direct and through the kernel, with the faulty ones.
TEST_P(LiveMergeTest, ResourceRepliesMergeIntoTheLiveModel) {
  auto &live = FLive;
  auto mergeResources = [&](const std::string &r) { EXPECT_TRUE(live.MergeResources(r)); };
  Fetch(1006, {std::string("any"), std::string("NAME")}, mergeResources);
  pugi::xml_node node1 = Resource("node1.lo");
  ASSERT_TRUE(node1);
  const std::string oid1 = GetStrAttr(node1, "OID");
  {
    auto host = As<TZQRHost>(live.ObjectForNode(node1));
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->GetHostStatus().IsUp());
    EXPECT_GE(host->GetHostStatus().GetCPU(), 1);
    std::vector<std::string> names, values;
    ZQRChecker().GetHostProperties(host.get(), names, values);
    Rows rows = Zip(names, values);
    // An assertion, because the next line reads the second row by index; it checks the position of
    // the address as well as its value.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[1], std::make_pair(std::string("IP Address"), HostAddress(1)));
    EXPECT_EQ(Row(rows, "Enabled"), "true");
    // Every service runs, so every record is there.
    std::vector<std::string> tags;
    for (pugi::xml_node x : node1.child("INFOS").children()) tags.push_back(x.name());
    EXPECT_EQ(tags, (std::vector<std::string>{"PECINFO", "RTINFO", "ISDINFO", "SOAPXYINFO"}));
    auto group = As<TZQRGroup>(live.ObjectForNode(Resource("ClusterA")));
    ASSERT_NE(group, nullptr);
    ZQRChecker().GetGroupProperties(group.get(), names, values);
    EXPECT_EQ(values, (std::vector<std::string>{"ClusterA", "true", "2", "2", "2"}));
    EXPECT_TRUE(Resource("__group__"));
  }

  // 1018 disable and enable, then 1025: the host's log.
  EXPECT_EQ(Fetch(1018, {int32_t(21), std::string("node1.lo")}).code, 0);
  EXPECT_EQ(Fetch(1018, {int32_t(22), std::string("node1.lo")}).code, 0);
  Fetch(1025, {oid1, std::string("TIME+"), int32_t(1), int32_t(15)},
        [&](const std::string &r) { EXPECT_TRUE(live.MergeResourceLog(oid1, r)); });
  node1 = Resource("node1.lo");
  std::vector<std::string> names;
  for (pugi::xml_node e : node1.child("RESLOG").children("EVENT"))
    names.push_back(As<TZQRLiveLog>(live.ObjectForNode(e))->GetWhatName());
  // The two entries come from the two 1018 requests above, in the order in which they were sent.
  EXPECT_EQ(names, (std::vector<std::string>{"Disabled", "Enabled"}));
  EXPECT_FALSE(Resource("node2.lo").child("RESLOG")) << "only the host asked for";

  // A running task holds a job on its host's execution client.
  const std::string ioid = Start("Order", "", FormatJobOptions(false, false, 1, "", 0));
  FServer.Ok("tick 5");
  std::unique_ptr<TZQRSysComponentObject> pec;
  // The test does not assume which host got the task, so it asks both. The record that has jobs is
  // moved out of the callback into pec; the other one is dropped when the callback ends.
  for (int h : {1, 2}) {
    const std::string oid = GetStrAttr(Resource("node" + std::to_string(h) + ".lo"), "OID");
    Fetch(111, {}, [&](const std::string &r) {
      auto record = live.MergeHostInfo(oid, r, "PECINFO");
      ASSERT_NE(record, nullptr);
      if (record->HasJobs()) pec = std::move(record);
    }, HostAddress(h), 4442);
  }
  ASSERT_NE(pec, nullptr) << "no execution client reports the running task";
  EXPECT_NE(dynamic_cast<TZQRPecInfoObject *>(pec.get()), nullptr);
  EXPECT_EQ(pec->GetStatus(), "Started");
  EXPECT_EQ(pec->GetErrorCode(), 0);
  {
    TNVProperties rows;
    pec->GetProperties(rows);
    Rows r = Zip(rows.Names(), rows.Values());
    EXPECT_EQ(Row(r, "Version"), "standin-1.0");
    EXPECT_EQ(Row(r, "Load Sampling (s)"), "10");
    EXPECT_TRUE(HasRow(r, "RAM (Free/Total)"));
    EXPECT_TRUE(HasRow(r, "CPU"));
  }
  pugi::xml_node jobNode = pec->Node().child("JOBS").child("JOB");
  auto job = As<TZQRPecJobInfoObject>(live.ObjectForNode(jobNode));
  ASSERT_NE(job, nullptr);
  // The job is named by the id of the task it runs.
  EXPECT_EQ(job->GetName(), "1." + std::string("1.") + ioid);
  EXPECT_EQ(job->GetState(), 3);
  EXPECT_EQ(job->GetCommand(), "check");
  EXPECT_EQ(job->GetPecData(), "<pecdata><raw>check</raw></pecdata>");
  job.reset();
  pec.reset();

  // Through the kernel (1026): the runtime record with its own row.
  Fetch(1026, {HostAddress(2), int32_t(1)}, [&](const std::string &r) {
    // This request goes to the kernel, which is told the host by address, whereas the 111 requests
    // connect to the host's service themselves. The object id tells the model which host the
    // record belongs to.
    auto rt = live.MergeHostInfo(GetStrAttr(Resource("node2.lo"), "OID"), r, "RTINFO");
    ASSERT_NE(rt, nullptr);
    TNVProperties rows;
    rt->GetProperties(rows);
    EXPECT_EQ(Row(Zip(rows.Names(), rows.Values()), "ISLB"), "no");
  });

  // Faulty services: an answer that is no XML, or the record of another
  // service, leaves a timed-out record and returns none.
  for (const char *mode : {"garbage", "wrongtag"}) {
    SCOPED_TRACE(mode);
    FServer.Ok(std::string("service node1.lo pec ") + mode);
    // The neighbouring record is saved to show that a bad answer from one service leaves the
    // record of the other alone.
    std::string rtBefore = GetNodeXML(Resource("node1.lo").child("INFOS").child("RTINFO"));
    // Cleared on every pass, so that the message from the first faulty mode cannot satisfy the
    // check for the second.
    FLog.clear();
    auto r = Fetch(111, {}, [&](const std::string &reply) {
      EXPECT_EQ(live.MergeHostInfo(oid1, reply, "PECINFO"), nullptr);
    }, HostAddress(1), 4442);
    // The request itself succeeds, since only the content of the reply is wrong. That is why the
    // merge still runs and has to deal with it.
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(Logged("[ZQRLiveDataModel] Could not parse xml data from server"));
    auto record = As<TZQRSysComponentObject>(live.ObjectForNode(Resource("node1.lo").child("INFOS").child("PECINFO")));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetStatus(), "TimeOut");
    EXPECT_EQ(record->GetErrorCode(), -2);
    EXPECT_EQ(record->GetErrorMessage(), "XML Parse Error");
    EXPECT_EQ(GetNodeXML(Resource("node1.lo").child("INFOS").child("RTINFO")), rtBefore);
  }
  // The service stays in its faulty mode until told otherwise, and the stop below needs a readable
  // record from it.
  FServer.Ok("service node1.lo pec normal");

  // A stop through the kernel answers the stopped record.
  Fetch(1027, {HostAddress(1), int32_t(0)}, [&](const std::string &r) {
    auto stopped = live.MergeHostInfo(oid1, r, "PECINFO");
    ASSERT_NE(stopped, nullptr);
    EXPECT_EQ(stopped->GetStatus(), "Stopped");
    EXPECT_EQ(stopped->GetErrorCode(), 1);
  });
  // ... and the resources then show the host down.
  Fetch(1006, {std::string("any"), std::string("NAME")}, mergeResources);
  auto host = As<TZQRHost>(live.ObjectForNode(Resource("node1.lo")));
  EXPECT_FALSE(host->GetHostStatus().IsUp());
  // The stopped record merged above must be gone again: the new resource list no longer has one
  // for this service.
  EXPECT_FALSE(Resource("node1.lo").child("INFOS").child("PECINFO"));
}

// An explosive task (fed by a splitting binding) runs as chunks; its progress
// comes from the counters among its outputs, and a box of the live view
// finds it.
TEST_P(LiveMergeTest, ExplosiveTaskReportsItsProgress) {
  auto &live = FLive;
  // The binding leads from the process input items to the task; _P_ as its source stands for the
  // process itself, in whose INBOX PARAM2 is declared. The box refers to the same task by its
  // design id, ACTIVITY3.
  const std::string proc =
      "<PROC OID=\"PROC1\" NAME=\"Batch\"><INBOX><PARAM OID=\"PARAM2\" NAME=\"items\" TYPE=\"String\" VALUE=\"\"/>"
      "</INBOX><OUTBOX/><TASKS><ACTIVITY OID=\"ACTIVITY3\" NAME=\"Split\" PROGRAM=\"crunch\" ACT=\"initial(STARTUP)\" "
      "COND=\"TRUE\"/></TASKS><DATAFLOW><BIND OID=\"BIND4\" SRCTID=\"_P_\" SRCPID=\"PARAM2\" DESTTID=\"ACTIVITY3\" "
      "DESTPID=\"PARAM5\" ACTION=\"1\"/></DATAFLOW><VIEWS><VIEW OID=\"VIEW6\" NAME=\"ControlFlow\"><BOXES>"
      "<RBOX OID=\"RBOX7\" TYPE=\"0\" REF=\"ACTIVITY3\" REFNAME=\"Split\"/></BOXES></VIEW></VIEWS></PROC>";
  auto loaded = Fetch(1016, {std::string("PROCESS \"Batch\"\n"), proc, std::string("")});
  ASSERT_EQ(loaded.code, 0) << loaded.text;
  Fetch(1002, {std::string("NAME")}, [&](const std::string &r) { EXPECT_TRUE(live.MergeTemplates(r)); });
  auto batch = live.FindTemplateByName("Batch");
  ASSERT_NE(batch, nullptr);
  const std::string poid = batch->GetPOID();
  // Only the views are asked for here, since the test needs the definition just for the box that
  // it looks up later.
  Fetch(1015, {poid}, [&](const std::string &r) { EXPECT_TRUE(live.MergeTemplateDefinition(r, ltdViews)); });
  // The value a,b,c is split at the commas into three parts, which gives the chunks Split_1 to
  // Split_3 and the total of 3 expected below.
  const std::string ioid = Start("Batch", "items=a,b,c", FormatJobOptions(false, false, 1, "", 0));
  Fetch(1023, {poid, int32_t(0), std::string("NAME")},
        [&](const std::string &r) { EXPECT_TRUE(live.MergeInstanceList(r)); });

  auto monitor = [&] {
    Fetch(1004, {poid, std::string("0"), ioid},
          [&](const std::string &r) { EXPECT_TRUE(live.MergeInstanceMonitor(r, "0")); });
  };
  FServer.Ok("tick 6");  // the task runs, its first chunk too
  monitor();
  auto split = live.FindTask(poid, "1", ioid);
  ASSERT_NE(split, nullptr);
  EXPECT_TRUE(split->GetIsExplosive());
  // The two chunks that have not begun, in state 0 below, count in the total but get no entry of
  // their own.
  EXPECT_EQ(split->GetProgressText(), " Total: 3 Running: 1");
  TLiveStateList list;
  auto inst = live.FindInstance(poid, ioid);
  ZQRChecker().GetInstanceTaskList(inst.get(), list);
  EXPECT_EQ(list, (TLiveStateList{{"Split", 3}, {"Split_1", 3}, {"Split_2", 0}, {"Split_3", 0}}));

  // The box of the live view stands for the task, not for its chunks.
  auto view = live.FindTemplate(poid)->FindView("ControlFlow");
  ASSERT_NE(view, nullptr);
  auto box = live.ObjectForNode(view->Node().child("BOXES").child("RBOX"));
  ASSERT_NE(box, nullptr);
  auto found = ZQRChecker().FindLiveTask(box.get(), inst.get());
  ASSERT_NE(found, nullptr);
  // The live id 1 is the whole task; a chunk would have answered with an id such as 1_1.
  EXPECT_EQ(found->Str("TOID"), "1");

  // One chunk on its own.
  FServer.Ok("tick 3");
  // A chunk's id is the task id, an underscore and the chunk number. Merging just this one leaves
  // the other chunks as the last full reply showed them.
  Fetch(1004, {poid, std::string("1_2"), ioid},
        [&](const std::string &r) { EXPECT_TRUE(live.MergeInstanceMonitor(r, "1_2")); });
  EXPECT_EQ(live.FindTask(poid, "1_2", ioid)->GetState(), 4);
  EXPECT_EQ(live.FindTask(poid, "1_3", ioid)->GetState(), 0) << "only the chunk asked for";

  FServer.Ok("tick 10");
  monitor();
  split = live.FindTask(poid, "1", ioid);
  EXPECT_EQ(split->GetState(), 4);
  // With all chunks finished the running count disappears from the text instead of being shown as
  // 0.
  EXPECT_EQ(split->GetProgressText(), " Total: 3 Finished: 3");
  EXPECT_EQ(live.FindInstance(poid, ioid)->GetState(), 4);
}

// A sample document deployed as it is: its processes run on the stand-in
// (the splitting binding makes "Price" explosive, "Bill" calls "Billing"), and
// its resources are taken from the file into the live model.
TEST_P(LiveMergeTest, SampleDocumentRunsAndLendsItsResources) {
  auto &live = FLive;
  const std::string file = std::string(VDR_SOURCE_DIR) + "/examples/orders.qvl";
  pugi::xml_document sample;
  ASSERT_TRUE(sample.load_file(file.c_str()));
  // Billing is loaded before Orders, whose task Bill calls it.
  for (const char *name : {"Billing", "Orders"}) {
    pugi::xml_node proc = sample.document_element().child("PROCS").find_child_by_attribute("PROC", "NAME", name);
    ASSERT_TRUE(proc) << name;
    std::ostringstream xml;
    // The process is printed as a bare element without indentation, the same form as the text that
    // the Batch test sends with 1016.
    proc.print(xml, "", pugi::format_raw | pugi::format_no_declaration);
    auto r = Fetch(1016, {std::string("PROCESS \"") + name + "\"\n", xml.str(), std::string("")});
    ASSERT_EQ(r.code, 0) << r.text;
  }
  Fetch(1002, {std::string("NAME")}, [&](const std::string &r) { EXPECT_TRUE(live.MergeTemplates(r)); });
  auto orders = live.FindTemplateByName("Orders");
  ASSERT_NE(orders, nullptr);
  EXPECT_EQ(orders->GetAuthor(), "Vindra examples");
  const std::string poid = orders->GetPOID();
  Fetch(1015, {poid}, [&](const std::string &r) { EXPECT_TRUE(live.MergeTemplateDefinition(r, ltdViews | ltdTasks)); });
  Fetch(1005, {poid}, [&](const std::string &r) { EXPECT_TRUE(live.MergeTemplateInbox(r)); });
  // The default comes from the document; the start below overrides it with web.
  EXPECT_EQ(live.FindTemplate(poid)->GetStartArguments(), "source=shop");

  const std::string ioid = Start("Orders", "source=web", FormatJobOptions(false, false, 1, "", 0));
  Fetch(1023, {poid, int32_t(3), std::string("NAME")},
        [&](const std::string &r) { EXPECT_TRUE(live.MergeInstanceList(r)); });
  auto monitor = [&] {
    Fetch(1004, {poid, std::string("0"), ioid},
          [&](const std::string &r) { EXPECT_TRUE(live.MergeInstanceMonitor(r, "0")); });
  };
  // The three steps of the clock show three stages: after 10 ticks one chunk of Price is running,
  // after 16 all three are finished, and after 76 Bill and the whole instance are done too.
  FServer.Ok("tick 10");
  monitor();
  auto price = live.FindTask(poid, "2", ioid);
  ASSERT_NE(price, nullptr);
  EXPECT_EQ(price->GetName(), "Price");
  EXPECT_TRUE(price->GetIsExplosive());
  EXPECT_EQ(price->GetProgressText(), " Total: 3 Running: 1");
  EXPECT_EQ(price->GetActivator(), "finished(Fetch)") << "from the merged definition";
  auto fetch = live.FindTask(poid, "1", ioid);
  EXPECT_FALSE(fetch->GetIsExplosive());
  // A task that is not split has no chunks to count, so its progress text is empty even though its
  // progress is known from its state.
  EXPECT_EQ(fetch->GetProgressText(), "");
  FServer.Ok("tick 6");
  monitor();
  EXPECT_EQ(live.FindTask(poid, "2", ioid)->GetProgressText(), " Total: 3 Finished: 3");
  FServer.Ok("tick 60");
  monitor();
  auto bill = live.FindTask(poid, "4", ioid);
  auto *sub = dynamic_cast<TZQRLiveSubProcess *>(bill.get());
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->GetCalleeName(), "Billing");
  EXPECT_TRUE(sub->HasCallee());
  EXPECT_EQ(live.FindInstance(poid, ioid)->GetState(), 4);

  // The file's resources in place of the server's.
  Fetch(1006, {std::string("any"), std::string("NAME")}, [&](const std::string &r) { live.MergeResources(r); });
  // Checked first, so that its absence after loading the file proves that the server's resources
  // were replaced and not just added to.
  EXPECT_TRUE(Resource("node1.lo"));
  ASSERT_TRUE(live.LoadResourcesFromFile(file));
  EXPECT_FALSE(Resource("node1.lo"));
  EXPECT_TRUE(Resource("alpha"));
  auto farm = As<TZQRGroup>(live.ObjectForNode(Resource("Farm")));
  ASSERT_NE(farm, nullptr);
  std::vector<std::string> names, values;
  ZQRChecker().GetGroupProperties(farm.get(), names, values);
  EXPECT_EQ(values, (std::vector<std::string>{"Farm", "", "2", "0", "0"}));
  EXPECT_NE(live.FindTemplate(poid), nullptr) << "the processes stay";
}

// Runs every test of the fixture twice and names the runs, for example
// Transport/LiveMergeTest.ExplosiveTaskReportsItsProgress/Tls.
INSTANTIATE_TEST_SUITE_P(Transport, LiveMergeTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Tls" : "Plain"; });

}  // namespace
