// The service-control panel and its jobs against the stand-in's simulated
// hosts: status queries straight to the service ports or through the server,
// stops and commands, the control script run over the fake ssh in the
// console, refused names, cancelling, and what each reply leaves in the
// host's service records.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "client/kvcjobs.h"
#include "client/servicecontrol.h"
#include "client/session_support.h"
#include "client/wire_request.h"
#include "client/zavroclient_shaker.h"
#include "generation/runpiped.h"
#include "model/base/dbg.h"
#include "model/base/dispatcher.h"
#include "model/base/jobmgr.h"
#include "model/doc/dataxml.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrresource.h"

namespace {

// SetUp also puts this folder in front of PATH, so programs named without a path are found here
// too.
const std::string Tools = std::string(VDR_SOURCE_DIR) + "/standin/tools";

// Builds the whole line the panel is expected to report, with its error prefix. The caller passes
// the name as it is displayed, not as it was set: a user of "pec", a line break and "user" is
// expected as "pec?user".
std::string RefusedUser(const std::string &shown) {
  return "Error (-3) - Refused SSH user \"" + shown +
         "\": a user name holds only letters, digits, \".\", \"-\" and \"_\" and does not begin with \"-\"";
}

std::string RefusedHost(const std::string &shown) {
  return "Error (-3) - Refused host address \"" + shown +
         "\": a host address holds only letters, digits, \".\", \"-\" and \"_\" (an IPv6 address also \":\", in "
         "brackets) and does not begin with \"-\"";
}

class ServiceControlTest : public session_test::SessionTest {
protected:
  ServiceControlTest() {
    // The options are global to the process. Dropping them and naming a file in the temporary
    // folder keeps one test's settings out of the next; the destructor undoes both.
    FreeOptions();
    SetOptionsFileName(FDir.File("vdr.ini"));
  }
  ~ServiceControlTest() override {
    FreeOptions();
    SetOptionsFileName(std::string());
  }

  void SetUp() override {
    StartServer({"--hosts", "3", "--control", FDir.File("control.sock")});
    LoginDemo();
    // Fills the live model. Without it Host would return null and Record an empty node.
    FSession->GetResources("any", "NAME");
    FPanel = std::make_unique<TServiceControl>(false, &FGui);
    FPanel->LiveModel = &FLive;
    FPanel->OnText = [this](const std::string &text) { FTexts.push_back(text); };
    // Keeps the busy bit as it stood at each notification, because by the time a test looks at the
    // host the job is over. A notification without a host is passed over.
    FPanel->OnResourceChanged = [this](TZQRHost *host) {
      if (host) FBusySeen.push_back(host->GetStatus() & hsBusy);
    };
    // What the control script needs to reach the stand-in.
    ::setenv("KORVALDE_STANDIN", standin_test::TStandin::DefaultExe().c_str(), 1);
    ::setenv("KORVALDE_STANDIN_CONTROL", FDir.File("control.sock").c_str(), 1);
    const char *path = std::getenv("PATH");
    // The environment outlives the single test, so the folder is added only when PATH does not
    // hold it yet. An unset PATH gets the usual system folders as its remainder.
    if (std::string(path ? path : "").find(Tools) == std::string::npos)
      ::setenv("PATH", (Tools + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    // The temporary stream closes at the end of the statement, so the file is complete before any
    // script starts. The pair must match the user and password set in the options below.
    std::ofstream(FDir.File("users")) << "pecuser:secret\n";
    ::setenv("FAKE_SSH_USERS", FDir.File("users").c_str(), 1);
    // Each start of the fake ssh leaves a line here.
    ::setenv("FAKE_SSH_LOG", FDir.File("ssh.log").c_str(), 1);
    TOptionsDataObject *o = GetOptions();
    o->SetPecSshCommand(Tools + "/fake-ssh");
    o->SetPecUser("pecuser");
    o->SetPecPassword("secret");
    // Selects the first control command in the list; with -1 none is selected and a script job
    // fails.
    o->SetZavroctlCommandIndex(0);
  }

  void TearDown() override {
    // The panel goes before the session and the model, to which it holds plain pointers.
    // ShakerWithoutHostsOnlyLogs calls TearDown itself and the framework calls it once more, so
    // each step here has to bear being run twice.
    FPanel.reset();
    ::unsetenv("FAKE_SSH_USERS");
    ::unsetenv("FAKE_SSH_LOG");
    SessionTest::TearDown();
  }

  // Hosts count from 0 but the last part of the address from 1: host 1, named node1.lo, has the
  // address ending in ".2".
  std::string Address(int h) const { return FServer.HostNet() + "." + std::to_string(h + 1); }

  // Gives the second host another address in the live model, as a reply of
  // the server could.
  void SetHostIP(const std::string &ip) {
    // Afterwards Address(1) no longer finds this host, so a caller must look it up by name. If no
    // host has the address, pugixml's empty handles turn the call into a silent no-op.
    FLive.DocumentElement().child("RESOURCES").find_child_by_attribute("HOST", "IP", Address(1).c_str())
        .attribute("IP").set_value(ip.c_str());
  }

  // The live host with that address.
  std::unique_ptr<TZQRHost> Host(int h) {
    pugi::xml_node n = FLive.DocumentElement().child("RESOURCES").find_child_by_attribute("HOST", "IP",
                                                                                         Address(h).c_str());
    // The caller owns the returned wrapper, while the data stays in the model's node. A fresh call
    // therefore shows what the jobs have written since.
    return n ? As<TZQRHost>(FLive.ObjectForNode(n)) : nullptr;
  }

  // The service record of the host, or none.
  pugi::xml_node Record(int h, const std::string &tag) {
    pugi::xml_node n = FLive.DocumentElement().child("RESOURCES").find_child_by_attribute("HOST", "IP",
                                                                                         Address(h).c_str());
    // pugixml lets a chain of lookups run through missing nodes. A host without a record gives an
    // empty node, whose STATUS reads as "" and whose ERRCODE reads as the default passed to
    // as_int.
    return n.child("INFOS").child(tag.c_str());
  }
  std::string Status(int h, const std::string &tag) { return Record(h, tag).attribute("STATUS").value(); }

  bool Settle(int timeoutMs = 30000) {
    // An idle panel is not enough: calls still queued for the GUI may carry the last texts and
    // notifications. The result is false on timeout, which is why callers assert it.
    return FGui.PumpUntil([this] { return !FPanel->IsBusy() && FGui.Pending() == 0; }, timeoutMs);
  }

  // The host-service requests since the last clear: "addr:port code".
  std::vector<std::string> ServiceRequests() {
    // Only lines that begin with "@" are requests made straight to a service port; the rest went
    // to the server.
    std::vector<std::string> out;
    for (const auto &l : FServer.Requests()) {
      if (l.empty() || l[0] != '@') continue;
      out.push_back(l.substr(1, l.find(' ', l.find(' ') + 1) - 1));
    }
    return out;
  }

  standin_test::TTempDir FDir;
  TManualDispatcher FGui;
  // Declared after FGui and so destroyed before it. The two vectors below would be gone even
  // earlier, though the panel's callbacks write to them, which is one more reason for TearDown to
  // reset the panel.
  std::unique_ptr<TServiceControl> FPanel;
  std::vector<std::string> FTexts;
  std::vector<bool> FBusySeen;
};

TEST_F(ServiceControlTest, DirectQueryOfAllServicesGoesToEachPortInOrder) {
  // Drops the requests made by the login and the resource query in SetUp, so that the list
  // compared below holds this test's alone.
  FServer.Ok("clear-requests");
  {
    // The wrapper dies at the end of this block, before the jobs are pumped. The panel must
    // therefore not rely on the caller's object while it works; the other tests do the same.
    auto host = Host(1);
    ASSERT_TRUE(host);
    FPanel->QueryServices(*host, smAll);
    EXPECT_EQ(FPanel->HostAddress(), Address(1));
    EXPECT_EQ(FPanel->HostName(), "node1.lo");
  }
  ASSERT_TRUE(Settle());
  const std::string a = Address(1);
  // The order is that of the service numbers, not of the ports: 4443 belongs to the last service
  // and comes after 8989.
  EXPECT_EQ(ServiceRequests(), (std::vector<std::string>{a + ":4442 111", a + ":8987 111", a + ":8989 111",
                                                         a + ":4443 111"}));
  for (const char *tag : {"PECINFO", "RTINFO", "ISDINFO", "SOAPXYINFO"}) {
    SCOPED_TRACE(tag);
    EXPECT_EQ(Status(1, tag), "Started");
    // The default of -9 tells a missing attribute from a real 0.
    EXPECT_EQ(Record(1, tag).attribute("ERRCODE").as_int(-9), 0);
    EXPECT_EQ(Record(1, tag).attribute("STATE").value(), std::string("UP"));
  }
  // Busy while each job ran, not afterwards.
  ASSERT_EQ(FBusySeen.size(), 8u);
  // Four jobs give two notifications each: the even ones, 0, 2, 4 and 6, come with the host busy,
  // the odd ones with it free again.
  for (size_t i = 0; i < FBusySeen.size(); ++i) EXPECT_EQ(FBusySeen[i], i % 2 == 0) << i;
  EXPECT_EQ(Host(1)->GetStatus() & hsBusy, 0);
  EXPECT_EQ(FPanel->ProgressPosition(), 4) << "one step per job";
}

TEST_F(ServiceControlTest, RepliesThatFailOrDoNotParseLeaveTheirMark) {
  struct Case {
    const char *name;
    std::string control;  // the stand-in's fault for the program execution client
    std::string status;
    int errcode;
    std::string errmsgStart;
  };
  // The codes separate the kinds of failure: -2 for a reply that arrived but could not be used, -3
  // for a connection that was never made. Only the latter is shown as "Stopped", since a bad reply
  // does not prove that the service is down.
  const std::vector<Case> cases = {
      {"running", "normal", "Started", 0, ""},
      {"garbage", "garbage", "TimeOut", -2, "XML Parse Error"},
      {"another service's record", "wrongtag", "TimeOut", -2, "XML Parse Error"},
      {"not running", "kill", "Stopped", -3, "Cannot connect to "},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one host, so each sets the state of the service anew before it asks.
    FServer.Ok("service node2.lo pec " + c.control);
    FTexts.clear();
    {
      auto host = Host(2);
      FPanel->QueryServices(*host, smPEC);
    }
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Status(2, "PECINFO"), c.status);
    EXPECT_EQ(Record(2, "PECINFO").attribute("ERRCODE").as_int(-9), c.errcode);
    // Compares only the beginning, as what follows may vary. An empty expected text matches
    // anything, so the running case checks no message here.
    EXPECT_EQ(std::string(Record(2, "PECINFO").attribute("ERRMSG").value()).rfind(c.errmsgStart, 0), 0u);
    if (c.errcode == -3) {
      // The error is told, then the status the query leaves.
      const bool told = std::any_of(FTexts.begin(), FTexts.end(),
                                    [](const std::string &t) { return t.rfind("Error (-3) - Cannot connect to ", 0) == 0; });
      EXPECT_TRUE(told);
      ASSERT_FALSE(FTexts.empty());
      EXPECT_NE(FTexts.back().find(": Stopped"), std::string::npos) << FTexts.back();
    }
  }
}

TEST_F(ServiceControlTest, StopsNeverLeaveAServiceShownAsStarted) {
  const std::string a = Address(1);
  {
    auto host = Host(1);
    FPanel->QueryServices(*host, smAll);
  }
  ASSERT_TRUE(Settle());
  // Makes sure that the record says "Started" first; otherwise the "Stopped" below would prove
  // little.
  ASSERT_EQ(Status(1, "PECINFO"), "Started");

  // Through the server: the reply's state decides.
  FPanel->Session = FSession.get();
  FServer.Ok("clear-requests");
  Dbg().Clear();
  {
    auto host = Host(1);
    FPanel->StopServices(*host, smPEC | smSOAP);  // the SOAP proxy is not stopped
    FPanel->CommandServices(*host, smRuntime);
  }
  ASSERT_TRUE(Settle());
  auto log = session_test::Stripped(FServer.Requests());
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0].rfind("1027 " + session_test::Key(FSession->SessionKey) + " str:\"" + a + "\" int:0", 0), 0u)
      << log[0];
  // StopServices goes out as request 1027 and CommandServices as 1028.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string &l) { return l.rfind("1028 ", 0) == 0; }), 1);
  EXPECT_EQ(Status(1, "PECINFO"), "Stopped");
  // The code 1 comes with the server's reply. A direct query that finds the port closed leaves -3
  // instead, as at the end of this test.
  EXPECT_EQ(Record(1, "PECINFO").attribute("ERRCODE").as_int(-9), 1);
  EXPECT_EQ(Status(1, "RTINFO"), "Started") << "the second command leaves it running";
  EXPECT_EQ(Status(1, "SOAPXYINFO"), "Started");
  auto lines = Dbg().Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "doStop code 1027"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "doStop code 1028"), lines.end());

  // Straight to the service: no reply, so its status is fetched again.
  FPanel->Session = nullptr;
  FServer.Ok("clear-requests");
  {
    auto host = Host(1);
    FPanel->StopServices(*host, smRuntime);
  }
  ASSERT_TRUE(Settle());
  // The query that follows finds the port closed (so the stand-in never
  // logs it): the record says so.
  EXPECT_EQ(ServiceRequests(), (std::vector<std::string>{a + ":8987 100"}));
  EXPECT_EQ(Status(1, "RTINFO"), "Stopped");
  EXPECT_EQ(Record(1, "RTINFO").attribute("ERRCODE").as_int(-9), -3);
  EXPECT_EQ(std::string(Record(1, "RTINFO").attribute("ERRMSG").value()).rfind("Cannot connect to ", 0), 0u);
}

TEST_F(ServiceControlTest, ControlScriptRunsOverSshAndTheStatusFollows) {
  const std::string a = Address(1);
  std::vector<std::string> output;
  // Guards the list in case output is delivered on a thread other than the one running the test.
  std::mutex outputLock;
  int prepared = 0, finished = 0;
  FPanel->Console().OnOutput = [&](const std::string &text) {
    std::lock_guard<std::mutex> g(outputLock);
    output.push_back(text);
  };
  FPanel->Console().OnPrepare = [&] { ++prepared; };
  FPanel->Console().OnFinished = [&] { ++finished; };
  FServer.Ok("clear-requests");
  {
    auto host = Host(1);
    // The control script has no part for the SOAP proxy, so its bit is passed over and a single
    // script runs.
    FPanel->KillServices(*host, smPEC | smSOAP);
  }
  ASSERT_TRUE(Settle());
  EXPECT_EQ(FPanel->Console().CommandLine(),
            JoinCommandLine({Tools + "/fake-ssh", "-ssh", "-pw", "secret", "pecuser@" + a, "zavroctl", "kill", "pec"}));
  EXPECT_EQ(FPanel->Console().Output(), "Killed pec on " + a + "\n");
  EXPECT_NE(std::find(FTexts.begin(), FTexts.end(), "killing pec on host node1.lo/" + a), FTexts.end());
  // The query after the script finds the service gone.
  EXPECT_EQ(Status(1, "PECINFO"), "Stopped");
  // The -3 shows that the record was written by the query that follows the script, which could not
  // connect, and not by the script's own output.
  EXPECT_EQ(Record(1, "PECINFO").attribute("ERRCODE").as_int(-9), -3);
  EXPECT_EQ(prepared, 1);
  EXPECT_EQ(finished, 1);

  // Start all: three scripts, each followed by its query.
  FServer.Ok("clear-requests");
  {
    auto host = Host(1);
    // The mask names four services, yet three scripts run, since the SOAP proxy is left out here
    // too.
    FPanel->StartServices(*host, smAll);
  }
  ASSERT_TRUE(Settle());
  // One query follows each script, so port 4443 is missing from the list.
  EXPECT_EQ(ServiceRequests(), (std::vector<std::string>{a + ":4442 111", a + ":8987 111", a + ":8989 111"}));
  for (const char *tag : {"PECINFO", "RTINFO", "ISDINFO"}) EXPECT_EQ(Status(1, tag), "Started") << tag;
  EXPECT_EQ(FPanel->Console().Output(), "isd already running\n") << "the console holds the last run";
  std::string all;
  // Joined before searching, because one line of output may arrive in several pieces.
  for (const auto &o : output) all += o;
  EXPECT_NE(all.find("Starting pec on " + a + " ... done"), std::string::npos) << all;
  // One preparation from the kill and three from the starts.
  EXPECT_EQ(prepared, 4);
}

TEST_F(ServiceControlTest, ScriptThatCannotRunFailsTheJobWithoutAFollowUp) {
  struct Case {
    const char *name;
    std::function<void()> setUp;
    std::string error;
  };
  // Each case spoils one thing: the control command, the user or the host address. A command of
  // blanks counts as empty, and a line break in a name is reported as "?".
  const std::vector<Case> cases = {
      {"no control command selected", [] { GetOptions()->SetZavroctlCommandIndex(-1); },
       "Error (-3) - Empty zavroctl command"},
      {"blank control command",
       [] {
         GetOptions()->SetZavroctlCommands({"   "});
         GetOptions()->SetZavroctlCommandIndex(0);
       },
       "Error (-3) - Empty zavroctl command"},
      {"user that is an option", [] { GetOptions()->SetPecUser("-oProxyCommand=touch"); },
       RefusedUser("-oProxyCommand=touch")},
      {"user with a blank", [] { GetOptions()->SetPecUser("pec user"); }, RefusedUser("pec user")},
      {"user with a line break", [] { GetOptions()->SetPecUser("pec\nuser"); }, RefusedUser("pec?user")},
      {"user with a command after it", [] { GetOptions()->SetPecUser("pecuser;touch x"); },
       RefusedUser("pecuser;touch x")},
      {"user with a second @", [] { GetOptions()->SetPecUser("pecuser@evil"); }, RefusedUser("pecuser@evil")},
      {"no user", [] { GetOptions()->SetPecUser(""); }, "Error (-3) - Empty SSH user"},
      {"host address from the server that is an option", [this] { SetHostIP("-oProxyCommand=x"); },
       RefusedHost("-oProxyCommand=x")},
      {"host address from the server with a command substitution", [this] { SetHostIP("node$(touch x)"); },
       RefusedHost("node$(touch x)")},
      {"host address from the server with backticks", [this] { SetHostIP("node`id`"); }, RefusedHost("node`id`")},
      {"host address from the server with a pipe", [this] { SetHostIP("node|id"); }, RefusedHost("node|id")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TOptionsDataObject *o = GetOptions();
    o->SetPecUser("pecuser");
    o->SetZavroctlCommands({ZavroctlDefaultCommand});
    o->SetZavroctlCommandIndex(0);
    // Loads the hosts again, which takes back the address that an earlier case put into the live
    // model.
    FSession->GetResources("any", "NAME");
    FTexts.clear();
    // Runs after the good values are restored, so that its change is the only thing wrong.
    c.setUp();
    FServer.Ok("clear-requests");
    {
      // Looked up by name, because the case may have replaced the address by which Host(1)
      // searches.
      auto host = FLive.DocumentElement().child("RESOURCES").find_child_by_attribute("HOST", "NAME", "node1.lo");
      auto h = As<TZQRHost>(FLive.ObjectForNode(host));
      FPanel->KillServices(*h, smPEC);
    }
    ASSERT_TRUE(Settle());
    ASSERT_FALSE(FTexts.empty());
    EXPECT_EQ(FTexts.back(), c.error);
    EXPECT_TRUE(ServiceRequests().empty()) << "no status query follows";
    EXPECT_EQ(FPanel->Console().CommandLine(), "") << "nothing was run";
    EXPECT_FALSE(std::filesystem::exists(FDir.File("ssh.log"))) << "ssh never started";
    // Asks the service itself at its real address. This call is a service request too, so it must
    // come after the check that none were made; the next round clears the list.
    EXPECT_EQ(standin_test::Call(Address(1), 4442, 111).code, 0) << "the service still runs";
  }
  // The same way with good names does start ssh.
  GetOptions()->SetPecUser("pecuser");
  FSession->GetResources("any", "NAME");
  {
    auto host = Host(1);
    FPanel->KillServices(*host, smPEC);
  }
  ASSERT_TRUE(Settle());
  // Comparing the whole file proves two things at once: the good names start ssh exactly once, and
  // none of the refused cases left a line.
  EXPECT_EQ(ReadFileText(FDir.File("ssh.log")), "-ssh -pw secret pecuser@" + Address(1) + " zavroctl kill pec\n");
}

TEST_F(ServiceControlTest, CancelKillsTheRunningScriptAndDropsTheRest) {
  // The script would run for 60 seconds, so a panel that settles within the 15 allowed below must
  // have killed it rather than waited for it.
  GetOptions()->SetZavroctlCommands({"sh -c 'sleep 60' %s %s"});
  bool visible = false;
  FPanel->OnVisible = [&](bool on) { visible = on; };
  {
    auto host = Host(1);
    FPanel->StartServices(*host, smAll);
  }
  EXPECT_TRUE(visible);
  // Waits for the first script to be launched, so that Cancel meets a running job and not merely a
  // queue.
  ASSERT_TRUE(FGui.PumpUntil([&] { return !FPanel->Console().CommandLine().empty(); }, 20000));
  // The command line may be set before the process is really up; the pause gives it time to start.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto t0 = std::chrono::steady_clock::now();
  FPanel->Cancel();
  EXPECT_EQ(FTexts.back(), "Cancel");
  ASSERT_TRUE(Settle());
  // Pumps a little longer, so that a late call which started the next job or showed the panel
  // again would be noticed.
  FGui.PumpFor(200);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(15));
  EXPECT_FALSE(visible);
  EXPECT_EQ(FPanel->Jobs().QueuedCount(), 0u);
  EXPECT_EQ(Host(1)->GetStatus() & hsBusy, 0) << "the cancelled job's host is not left busy";
  // The next batch runs normally.
  GetOptions()->SetZavroctlCommands({ZavroctlDefaultCommand});
  FServer.Ok("clear-requests");
  {
    auto host = Host(1);
    FPanel->QueryServices(*host, smPEC);
  }
  ASSERT_TRUE(Settle());
  EXPECT_EQ(ServiceRequests().size(), 1u);

  // A frame that borrows the panel takes the Cancel itself.
  int asked = 0;
  FPanel->OnCancelRequest = [&] { ++asked; };
  FPanel->Cancel();
  EXPECT_EQ(asked, 1);
  // With OnCancelRequest set, Cancel only passes the wish on and the panel's own state stays as it
  // was.
  EXPECT_FALSE(FPanel->IsCancelled());
}

// The shaker's panel works through the shaker's own session and model.
TEST_F(ServiceControlTest, ShakerStopsAndStartsDistinctHosts) {
  TZavroClientShaker shaker(7);
  shaker.SetServer("127.0.0.1");
  shaker.Session().Port = FServer.Port();
  shaker.Session().Timeout = 20000;
  // The panel must use the same session and model as the shaker, or its stops would go out under
  // one login and its results land in a model the shaker does not read.
  FPanel->Session = &shaker.Session();
  FPanel->LiveModel = &shaker.Model();
  shaker.Panel = FPanel.get();
  auto hostsUp = [&] {
    // Fetches the hosts from the server first, so the list shows the server's view and not just
    // what the panel wrote into the model.
    shaker.Session().GetResources("any", "NAME");
    std::vector<std::string> up;
    for (pugi::xml_node n : shaker.Model().DocumentElement().child("RESOURCES").children("HOST"))
      if (std::string(n.attribute("STATE").value()) == "UP") up.push_back(n.attribute("NAME").value());
    return up;
  };
  Dbg().Clear();
  // A target is the number of hosts that should be up. With 3 up and a target of 0, one tick must
  // stop three different hosts; picking one twice would leave another running.
  shaker.Target = 0;
  shaker.Tick();
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(hostsUp().empty()) << "three different hosts stopped";
  EXPECT_GT(shaker.Countdown, 0);
  auto lines = Dbg().Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Found 3/3 hosts - Target 0 - Sleep " + std::to_string(shaker.Period)),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Stopping 3"), lines.end());

  // Counting down: nothing is asked of the server.
  FServer.Ok("clear-requests");
  shaker.Countdown = 2;
  // Each tick takes one off the countdown and does nothing else: 2, 1, 0. The tick after that acts
  // again.
  shaker.Tick();
  shaker.Tick();
  EXPECT_TRUE(FServer.Requests().empty());
  EXPECT_EQ(shaker.Countdown, 0);

  // Two of three up again, each started once.
  shaker.Target = 2;
  // None are up and the target is 2, so two hosts are started. Settle gets twice its usual time
  // here.
  shaker.Tick();
  ASSERT_TRUE(Settle(60000));
  EXPECT_EQ(hostsUp(), (std::vector<std::string>{"node1.lo", "node2.lo"}));
  lines = Dbg().Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Starting 2"), lines.end());
  for (const auto &l : lines) EXPECT_EQ(l.find("wexo"), std::string::npos) << l;
}

TEST_F(ServiceControlTest, ShakerWithoutHostsOnlyLogs) {
  // Ends the server with three hosts that SetUp started and drops its panel, so that one without
  // hosts can take its place. The panel has to be made again below.
  TearDown();
  StartServer({"--hosts", "0"});
  FPanel = std::make_unique<TServiceControl>(false, &FGui);
  TZavroClientShaker shaker(1);
  shaker.SetServer("127.0.0.1");
  shaker.Session().Port = FServer.Port();
  shaker.Panel = FPanel.get();
  FPanel->Session = &shaker.Session();
  FPanel->LiveModel = &shaker.Model();
  Dbg().Clear();
  shaker.Tick();
  EXPECT_FALSE(FPanel->IsBusy());
  auto lines = Dbg().Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Found no hosts - nothing to shake"), lines.end());
  // The target is still -1, so the tick gave up before choosing one.
  EXPECT_EQ(shaker.Target, -1);
}

// The draws are parameters, so the rule can be checked with fixed numbers.
TEST(ShakerPeriod, DoublesHalvesAndWraps) {
  struct Case {
    int period, draw1, draw2, next;
  };
  // A first draw above 75 doubles the period and a second above 75 halves it, so 99 and 99 turn
  // 120 back into 120, while 75 changes nothing. Results outside 60 to 1800 wrap to the other end:
  // 1000 doubled is 2000 and becomes 60, and 100 halved is 50 and becomes 1800.
  const std::vector<Case> cases = {
      {120, 0, 0, 120},     {120, 76, 0, 240},   {120, 0, 76, 60},    {120, 99, 99, 120},
      {120, 75, 75, 120},   {1000, 80, 0, 60},   {1800, 80, 80, 1800}, {60, 0, 90, 1800},
      {100, 0, 90, 1800},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TZavroClientShaker::NextPeriod(c.period, c.draw1, c.draw2), c.next)
        << c.period << " " << c.draw1 << " " << c.draw2;
}

TEST(SSHCommand, ArgumentListsAndRefusedNames) {
  standin_test::TTempDir dir;
  FreeOptions();
  SetOptionsFileName(dir.File("vdr.ini"));
  TOptionsDataObject *o = GetOptions();
  // The ssh program: a bare name runs from PATH unless the folder holds it.
  EXPECT_EQ(SSHProgram(), "plink");
  o->SetPecSshCommand("myssh");
  o->SetPecSshPath(dir.Path().string());
  // The folder is set but does not hold the program yet, so the bare name stays. Once the file
  // exists the same settings give its full path.
  EXPECT_EQ(SSHProgram(), "myssh");
  std::ofstream(dir.File("myssh")) << "#!/bin/sh\n";
  std::filesystem::permissions(dir.File("myssh"), std::filesystem::perms::owner_all);
  EXPECT_EQ(SSHProgram(), dir.File("myssh"));

  struct Case {
    std::string user, host, password, command;
    std::vector<std::string> tail;  // after the program; empty: refused
    std::string error;
  };
  // The password may hold blanks and shell characters, because it travels as one argument; an
  // empty one drops "-pw" altogether. Quotes in the command group words and are then removed, so a
  // path with a blank stays whole. The errors lack the "Error (-3) - " that the panel's texts
  // carry.
  const std::vector<Case> cases = {
      {"kvc", "10.0.0.5", "", "zavroctl start pec", {"-ssh", "kvc@10.0.0.5", "zavroctl", "start", "pec"}, ""},
      {"kvc", "node5", "p w;$(x)", "zavroctl kill rt",
       {"-ssh", "-pw", "p w;$(x)", "kvc@node5", "zavroctl", "kill", "rt"}, ""},
      {"kvc", "node5", "", "'/opt/my tools/zavroctl' start isd",
       {"-ssh", "kvc@node5", "/opt/my tools/zavroctl", "start", "isd"}, ""},
      {"kvc", "-p22", "", "zavroctl start pec", {}, "Refused host address \"-p22\""},
      {"kvc", "a\tb", "", "zavroctl start pec", {}, "Refused host address \"a?b\""},
      {"kvc", "", "", "zavroctl start pec", {}, "Empty host address"},
      {"-l", "node5", "", "zavroctl start pec", {}, "Refused SSH user \"-l\""},
      {"kvc", "node5", "", "", {}, "Empty zavroctl command"},
  };
  // Names: what may reach ssh, and what is refused before anything runs.
  struct Name {
    std::string text;
    bool user, host;  // accepted as a user, as a host
  };
  // Colons are accepted only within brackets, and brackets only for a host. The test is on
  // characters, not on address syntax: "[2001:db8::a-b]" passes, but "[-x]" fails for its leading
  // "-". Letters outside ASCII are refused. The last literal is split because "\xB6de" would be
  // read as one longer hex escape.
  const std::vector<Name> names = {
      {"node5", true, true},
      {"Node-5.example_lab.org", true, true},
      {"10.0.0.5", true, true},
      {"a", true, true},
      {"_svc", true, true},
      {"[fe80::1]", false, true},
      {"[::ffff:10.0.0.5]", false, true},
      {"[2001:db8::a-b]", false, true},
      {"fe80::1", false, false},
      {"[fe80::1", false, false},
      {"fe80::1]", false, false},
      {"[]", false, false},
      {"[-x]", false, false},
      {"[a;b]", false, false},
      {"-oProxyCommand=x", false, false},
      {"-", false, false},
      {"", false, false},
      {"a;b", false, false},
      {"a$(id)", false, false},
      {"$HOME", false, false},
      {"a`id`", false, false},
      {"a|b", false, false},
      {"a&b", false, false},
      {"a<b", false, false},
      {"a>b", false, false},
      {"kvc@node5", false, false},
      {"a b", false, false},
      {"a\nb", false, false},
      {"a/b", false, false},
      {"a'b", false, false},
      {"a\"b", false, false},
      {"a\\b", false, false},
      {"a*", false, false},
      {"a%b", false, false},
      {"n\xC3\xB6" "de", false, false},
  };
  for (const Name &n : names) {
    SCOPED_TRACE(n.text);
    std::string error;
    // The other arguments are good, so an empty result can only be due to the user; below, the
    // roles are swapped.
    EXPECT_EQ(!SSHArguments(n.text, "node5", "", "zavroctl start pec", error).empty(), n.user) << error;
    if (!n.user) {
      EXPECT_EQ(error.rfind(n.text.empty() ? "Empty SSH user" : "Refused SSH user \"", 0), 0u) << error;
    }
    error.clear();
    auto args = SSHArguments("kvc", n.text, "", "zavroctl start pec", error);
    EXPECT_EQ(!args.empty(), n.host) << error;
    if (n.host) {
      // Without a password the list is the program, "-ssh", then the user and host, hence index 2.
      EXPECT_EQ(args[2], "kvc@" + n.text);
    } else {
      EXPECT_EQ(error.rfind(n.text.empty() ? "Empty host address" : "Refused host address \"", 0), 0u) << error;
    }
  }
  for (const auto &c : cases) {
    SCOPED_TRACE(c.user + "@" + c.host);
    std::string error;
    auto args = SSHArguments(c.user, c.host, c.password, c.command, error);
    if (c.tail.empty()) {
      EXPECT_TRUE(args.empty());
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
      continue;
    }
    ASSERT_FALSE(args.empty()) << error;
    EXPECT_EQ(args[0], dir.File("myssh"));
    EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.end()), c.tail);
  }
  EXPECT_EQ(SSHProgressText("start", "pec", "node5", "10.1.1.5"), "starting pec on host node5/10.1.1.5");
  // Points the global options away from the temporary folder before it is removed at the end of
  // the test.
  FreeOptions();
  SetOptionsFileName(std::string());
}

TEST(ServiceTable, TagsScriptsPortsAndMaskOrder) {
  standin_test::TTempDir dir;
  FreeOptions();
  SetOptionsFileName(dir.File("vdr.ini"));
  EXPECT_EQ(ServiceTag(svPEC), "PECINFO");
  EXPECT_EQ(ServiceTag(svRuntime), "RTINFO");
  EXPECT_EQ(ServiceTag(svISD), "ISDINFO");
  EXPECT_EQ(ServiceTag(svSOAP), "SOAPXYINFO");
  // The services are numbered 0 to 3; a number past the last gives an empty tag.
  EXPECT_EQ(ServiceTag(4), "");
  EXPECT_EQ(ServiceScriptName(svISD), "isd");
  EXPECT_EQ(ServicePort(svPEC), 4442);
  EXPECT_EQ(ServicePort(svRuntime), 8987);
  EXPECT_EQ(ServicePort(svISD), 8989);
  EXPECT_EQ(ServicePort(svSOAP), 4443);
  // The port is read from the options at each call, so a change takes effect at once.
  GetOptions()->SetPecPort(5000);
  EXPECT_EQ(ServicePort(svPEC), 5000);
  EXPECT_EQ(ServicesOfMask(smAll, {smPEC, smRuntime, smISD, smSOAP}), (std::vector<int>{0, 1, 2, 3}));
  // The second argument lists the services an action can deal with. Bits outside it are dropped,
  // so a full mask without smSOAP in the list gives 0, 1 and 2.
  EXPECT_EQ(ServicesOfMask(smAll, {smPEC, smRuntime, smISD}), (std::vector<int>{0, 1, 2}));
  // The order in which the mask's bits are written does not matter: the result still runs from the
  // lower service number to the higher.
  EXPECT_EQ(ServicesOfMask(smSOAP | smISD, {smPEC, smRuntime, smISD, smSOAP}), (std::vector<int>{2, 3}));
  FreeOptions();
  SetOptionsFileName(std::string());
}

}  // namespace
