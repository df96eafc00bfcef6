// The monitor's operations against the running stand-in: which requests each
// sends, which page refresh follows each reply, the pending counters, the
// start and the template deletion with its bulk-deletion question, event
// subscription, errors and the busy state, deployment and the local kernel.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "client/monitor_support.h"
#include "client/wire_request.h"
#include "client/zavroclient_loader.h"
#include "client/zqrstartprocess.h"
#include "model/base/dbg.h"
#include "model/zqr/zqrresource.h"

using monitor_test::MonitorTest;

namespace {

using TCodes = std::vector<int>;

class MonitorControllerTest : public MonitorTest {
protected:
  bool HasLine(const std::string &line) {
    auto lines = Dbg().Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  bool HasLineStarting(const std::string &prefix) {
    for (const auto &l : Dbg().Lines())
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }
  std::vector<TMonitorRefresh> Kinds() const {
    std::vector<TMonitorRefresh> out;
    for (const auto &r : FRefreshes) out.push_back(r.first);
    return out;
  }
  void Clear() {
    FServer.Ok("clear-requests");
    FRefreshes.clear();
    FStatus.clear();
  }
  // The start dialog: priority 10, two instances, the first choice of resource.
  void AnswerStartDialog() {
    FMonitor->OnStartDialog = [this](TZQRLiveTemplate &tmpl, TMonitorStartRequest &request) {
      FDialogs.push_back(tmpl.GetName());
      FDialogResources = GetStartResourceChoices(FLive);
      TStartProcessOptions options;
      options.Priority = 10;
      options.NumStart = 2;
      request.Options = options.GetOptions();
      request.Resource = "any";
      return true;
    };
  }

  std::vector<std::string> FDialogs;
  std::vector<std::string> FDialogResources;
};

TEST_F(MonitorControllerTest, LoginJoinsTheRecentServersOnceAndShowsProcessViews) {
  StartMonitor();
  EXPECT_EQ(FMonitor->LoginTabCaption(), "Login");
  EXPECT_FALSE(FMonitor->ProcessTabsVisible());
  LoginMonitor();
  EXPECT_EQ(FMonitor->Page(), mpProcessViews);
  EXPECT_EQ(FPages, (std::vector<int>{mpProcessViews}));
  EXPECT_EQ(FMonitor->LoginTabCaption(), "Logout");
  EXPECT_TRUE(FMonitor->ProcessTabsVisible());
  EXPECT_EQ(Codes(), (TCodes{1001, 1002})) << "the visible page is filled at once";
  EXPECT_TRUE(Refreshed(TMonitorRefresh::Templates));
  EXPECT_TRUE(FLive.FindTemplateByName("Order"));
  TMonitorLoginPage page = FMonitor->GetLoginPage();
  EXPECT_EQ(page.Servers, (std::vector<std::string>{"127.0.0.1"}));
  EXPECT_EQ(page.ServerIndex, 0);
  EXPECT_EQ(page.User, "demo");
  EXPECT_EQ(page.Password, "") << "not remembered by default";

  // Logging in again to the same host adds nothing; a remembered password is kept.
  GetOptions()->SetRememberPassword(true);
  GetOptions()->SetServerAddresses({"other", "127.0.0.1"});
  FMonitor->Login("127.0.0.1", "demo", "demo");
  ASSERT_TRUE(Settle());
  page = FMonitor->GetLoginPage();
  EXPECT_EQ(page.Servers, (std::vector<std::string>{"other", "127.0.0.1"}));
  EXPECT_EQ(page.ServerIndex, 1);
  EXPECT_EQ(page.Password, "demo");

  // A refused login leaves the monitor logged in as it was, with the error shown.
  FMonitor->Login("127.0.0.1", "demo", "wrong");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(FMonitor->StatusText().rfind("Error: (-1001) \n", 0), 0u) << FMonitor->StatusText();
}

TEST_F(MonitorControllerTest, ServerBoxNamesHostAndPort) {
  StartMonitor();
  FMonitor->ServerPort = standin_test::FreePort();  // nothing listens there
  const std::string address = "127.0.0.1:" + std::to_string(FServer.Port());
  FMonitor->Login(address, "demo", "demo");
  ASSERT_TRUE(Settle());
  ASSERT_TRUE(FMonitor->IsLoggedIn()) << FMonitor->StatusText();
  EXPECT_EQ(FMonitor->ServerText(), address);
  EXPECT_EQ(FMonitor->GetLoginPage().Servers, std::vector<std::string>{address}) << "as typed";

  // A box that names no server sends nothing and says so.
  GetOptions()->SetConfirmLogout(false);
  ASSERT_TRUE(FMonitor->RequestPage(mpLogin));
  ASSERT_TRUE(Settle());
  Clear();
  FMonitor->Login("127.0.0.1:99999", "demo", "demo");
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(FMonitor->IsLoggedIn());
  EXPECT_TRUE(Codes().empty());
  EXPECT_EQ(FMonitor->StatusText(), "Error: (-3) \nNo server named by \"127.0.0.1:99999\"...");
}

TEST(MonitorServerAddress, HostAndOptionalPort) {
  struct Case {
    const char *text;
    bool ok;
    const char *host;
    int port;
  };
  const Case cases[] = {
      {"localhost", true, "localhost", 8989},  {"10.0.0.5:9000", true, "10.0.0.5", 9000},
      {"server.lan:1", true, "server.lan", 1}, {"host:65535", true, "host", 65535},
      {"host:65536", false, "", 0},            {"host:0", false, "", 0},
      {"host:", false, "", 0},                 {"host:80x", false, "", 0},
      {":8989", false, "", 0},                 {"", false, "", 0},
      {"::1", true, "::1", 8989},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    std::string host = "unchanged";
    int port = -1;
    EXPECT_EQ(TMonitorController::SplitServerAddress(c.text, host, port, 8989), c.ok);
    EXPECT_EQ(host, c.ok ? c.host : "unchanged");
    EXPECT_EQ(port, c.ok ? c.port : -1);
  }
}

TEST_F(MonitorControllerTest, LogoutAsksOnlyWhenConfirmationIsOn) {
  StartMonitor();
  struct Case {
    const char *name;
    bool confirm, answer, loggedOut;
    size_t questions;
  };
  const std::vector<Case> cases = {
      {"declined", true, false, false, 1}, {"confirmed", true, true, true, 1}, {"no question", false, false, true, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    LoginMonitor();
    GetOptions()->SetConfirmLogout(c.confirm);
    FAnswer = c.answer;
    FAsked.clear();
    FRefreshes.clear();
    EXPECT_EQ(FMonitor->RequestPage(mpLogin), c.loggedOut);
    ASSERT_EQ(FAsked.size(), c.questions);
    if (c.questions) {
      EXPECT_EQ(FAsked[0].text, "Are you sure you want to log out?");
      EXPECT_EQ(FAsked[0].buttons, TMonitorQuestion::YesNo);
    }
    EXPECT_EQ(FMonitor->IsLoggedIn(), !c.loggedOut);
    EXPECT_EQ(FMonitor->Page(), c.loggedOut ? mpLogin : mpProcessViews);
    if (c.loggedOut) {
      EXPECT_EQ(FMonitor->LoginTabCaption(), "Login");
      EXPECT_TRUE(Refreshed(TMonitorRefresh::LoginPage));
    }
  }
}

TEST_F(MonitorControllerTest, SelectingATemplateFetchesItsDefinitionOnceThenItsInstances) {
  StartMonitor();
  LoginMonitor();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Clear();
    {
      auto t = FLive.FindTemplateByName("Order");
      ASSERT_TRUE(t);
      FMonitor->TemplateSelected(*t, zfFailed);
    }
    ASSERT_TRUE(Settle());
    const auto log = session_test::Stripped(FServer.Requests());
    if (round == 0) {
      ASSERT_EQ(Codes(), (TCodes{1015, 1023}));
      EXPECT_EQ(Kinds(), (std::vector<TMonitorRefresh>{TMonitorRefresh::View, TMonitorRefresh::Instances}));
    } else {
      ASSERT_EQ(Codes(), (TCodes{1023})) << "the definition is known now";
      EXPECT_EQ(Kinds(), (std::vector<TMonitorRefresh>{TMonitorRefresh::Instances}));
    }
    EXPECT_NE(log.back().find("int:2"), std::string::npos) << log.back();
    for (const auto &r : FRefreshes) EXPECT_EQ(r.second, mpProcessViews);
  }
  EXPECT_FALSE(FLive.FindTemplateByName("Order")->GetNeedQVL());
}

TEST_F(MonitorControllerTest, StartingTwiceEachRequestRunsItsOwnContinuation) {
  StartMonitor();
  LoginMonitor();
  AnswerStartDialog();
  std::vector<std::string> shown;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Clear();
    {
      auto t = FLive.FindTemplateByName("Order");
      FMonitor->StartWanted(*t);
    }
    EXPECT_TRUE(FMonitor->IsStartPrepared());
    ASSERT_TRUE(Settle());
    // The group list, the parameters, the start: nothing else, so the
    // group list's reply was never read as a start reply.
    const auto log = session_test::Stripped(FServer.Requests());
    ASSERT_EQ(Codes(), (TCodes{1006, 1005, 1007}));
    EXPECT_NE(log[0].find("str:\"__group__\""), std::string::npos) << log[0];
    EXPECT_NE(log[2].find("str:\"delete_on_finish:No\\x0alookup_similar:No\\x0apriority:10\\x0anum_instances:2\\x0a\""),
              std::string::npos)
        << log[2];
    EXPECT_FALSE(FMonitor->IsStartPrepared());
  }
  EXPECT_EQ(FDialogs, (std::vector<std::string>{"Order", "Order"}));
  ASSERT_FALSE(FDialogResources.empty());
  EXPECT_EQ(FDialogResources[0], "any");
  ASSERT_EQ(FShown.size(), 2u);
  EXPECT_NE(FShown[0], FShown[1]);
  for (const auto &id : FShown) {
    SCOPED_TRACE(id);
    EXPECT_EQ(id.rfind(Poid("Order") + ".0.", 0), 0u);
  }
  EXPECT_FALSE(HasLineStarting("[Monitor] The start reply names no instance"));
}

TEST_F(MonitorControllerTest, StartPreparationThatFailsOrIsCancelledLetsTheNextStartGo) {
  StartMonitor();
  LoginMonitor();
  AnswerStartDialog();
  // A template the server does not know: its parameters are refused.
  {
    auto ghost = FLive.FindTemplateByName("Order");
    TZQRLiveTemplate copy(&FLive);
    copy.SetNode(FLive.DocumentElement().child("PROCS").append_copy(ghost->Node()));
    copy.SetStr("POID", "999");
    FMonitor->StartWanted(copy);
    FMonitor->StartWanted(*ghost);  // refused while a start is being prepared
  }
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(FMonitor->IsStartPrepared());
  EXPECT_EQ(FMonitor->StatusText().rfind("Error: (-1002) \n", 0), 0u) << FMonitor->StatusText();
  EXPECT_TRUE(FDialogs.empty());

  // Cancelled by logging out while the group list was on its way.
  FServer.Ok("hang-next");
  const size_t before = FServer.Requests().size();
  {
    auto t = FLive.FindTemplateByName("Order");
    FMonitor->StartWanted(*t);
  }
  ASSERT_TRUE(FServer.WaitRequests(before + 1));
  GetOptions()->SetConfirmLogout(false);
  FMonitor->RequestPage(mpLogin);
  EXPECT_FALSE(FMonitor->IsStartPrepared());
  LoginMonitor();
  Clear();
  {
    auto t = FLive.FindTemplateByName("Order");
    FMonitor->StartWanted(*t);
  }
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Codes(), (TCodes{1006, 1005, 1007}));
  EXPECT_EQ(FShown.size(), 1u);

  // An unpublished template starts nothing.
  Clear();
  {
    auto t = FLive.FindTemplateByName("Order");
    t->SetBool("EXECUTABLE", false);
    FMonitor->StartWanted(*t);
  }
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(Codes().empty());
}

TEST_F(MonitorControllerTest, StartReplyWithoutAnInstanceRefreshesThePages) {
  StartMonitor();
  LoginMonitor();
  AnswerStartDialog();
  struct Case {
    const char *name;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"short", "<ZQR><PROCS><PROCESS POID=\"1\"/></PROCS></ZQR>"},
      {"not xml", "Started"},
      {"no ids", "<ZQR><RESOURCES><GROUP NAME=\"__group__\"><RESITEMS><RES NAME=\"x\"/></RESITEMS></GROUP></RESOURCES></ZQR>"},
  };
  // The group list and the parameters pass; the start gets the reply, set
  // while the dialog is open so it is in place before the start goes out.
  std::string startReply;
  auto answer = FMonitor->OnStartDialog;
  FMonitor->OnStartDialog = [&, answer](TZQRLiveTemplate &tmpl, TMonitorStartRequest &request) {
    FServer.Ok("fail-next 0 " + startReply);
    return answer(tmpl, request);
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    startReply = c.reply;
    {
      auto t = FLive.FindTemplateByName("Order");
      FMonitor->StartWanted(*t);
    }
    ASSERT_TRUE(FGui.PumpUntil([&] { return FDialogs.size() == static_cast<size_t>(&c - &cases[0] + 1); }, 20000));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Codes(), (TCodes{1006, 1005, 1007, 1002})) << "the start reply is followed by a refresh";
    EXPECT_TRUE(FShown.empty());
    EXPECT_TRUE(HasLine("[Monitor] The start reply names no instance; the pages are refreshed"));
  }
}

TEST_F(MonitorControllerTest, CountersNeverGoBelowZeroSoTheTableKeepsRefreshing) {
  StartMonitor();
  LoginMonitor();
  Clear();
  // Three publish toggles; the first fails, which resets the counter.
  FServer.Ok("fail-next -1006 Not now");
  for (int i = 0; i < 3; ++i) {
    auto t = FLive.FindTemplateByName("Risky");
    FMonitor->PublishWanted(*t);
  }
  EXPECT_EQ(FMonitor->PendingCount(), 3);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(FMonitor->PendingCount(), 0);
  // Each success after the reset finds the counter at 0 and refreshes.
  EXPECT_EQ(Codes(), (TCodes{1012, 1012, 1012, 1002, 1002}));

  // A later single command still ends in a refresh.
  Clear();
  {
    auto t = FLive.FindTemplateByName("Risky");
    FMonitor->PublishWanted(*t);
  }
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Codes(), (TCodes{1012, 1002}));
  EXPECT_EQ(FMonitor->PendingCount(), 0);

  // Signals and deletions of instances count the same way.
  const std::string ioid = StartDirect("Order");
  FMonitor->RefreshTemplates();
  ASSERT_TRUE(Settle());
  {
    auto t = FLive.FindTemplateByName("Order");
    FMonitor->TemplateSelected(*t, zfAll);
  }
  ASSERT_TRUE(Settle());
  Clear();
  {
    auto inst = FLive.FindInstance(Poid("Order"), ioid);
    ASSERT_TRUE(inst);
    FMonitor->SignalInstanceWanted(*inst, zsPause);
    FMonitor->DeleteInstanceWanted(*inst);
  }
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Codes(), (TCodes{1010, 1010, 1002}));
}

TEST_F(MonitorControllerTest, TemplateWithInstancesIsDeletedAfterTheQuestion) {
  StartMonitor();
  LoginMonitor();
  StartDirect("Order", 2);
  std::vector<TMonitorProgress> progress;
  FMonitor->OnProgress = [&](const TMonitorProgress &p) { progress.push_back(p); };
  struct Case {
    const char *name;
    bool answer;
  };
  for (const Case &c : {Case{"declined", false}, Case{"accepted", true}}) {
    SCOPED_TRACE(c.name);
    FAnswer = c.answer;
    FAsked.clear();
    Clear();
    {
      // The template list is merged again before the deletion's reply comes:
      // the wrapper handed in is gone by then, the deletion is not.
      auto t = FLive.FindTemplateByName("Order");
      FMonitor->RefreshTemplates();
      FMonitor->DeleteTemplateWanted(*t);
    }
    ASSERT_TRUE(Settle());
    ASSERT_EQ(FAsked.size(), 1u);
    EXPECT_EQ(FAsked[0].text, "Template Order still has 2 instances\n\rWould you like to delete all instances?");
    EXPECT_EQ(FAsked[0].buttons, TMonitorQuestion::OkCancel);
    EXPECT_EQ(FMonitor->PendingCount(), 0);
    if (!c.answer) {
      EXPECT_EQ(Codes(), (TCodes{1002, 1011}));
      EXPECT_TRUE(FLive.FindTemplateByName("Order"));
      EXPECT_EQ(FMonitor->StatusText(), "") << "declining shows nothing further";
      continue;
    }
    // The bulk deletion lists and deletes the instances, then the template goes.
    EXPECT_EQ(Codes(), (TCodes{1002, 1011, 1002, 1023, 1010, 1010, 1011, 1002}));
    EXPECT_FALSE(FLive.FindTemplateByName("Order"));
    EXPECT_TRUE(FLive.FindTemplateByName("Shipping"));
    ASSERT_FALSE(progress.empty());
    bool sawTotal = false;
    for (const auto &p : progress) sawTotal = sawTotal || (p.Max == 2 && p.Min == 0 && p.Position == 2);
    EXPECT_TRUE(sawTotal);
  }
}

TEST_F(MonitorControllerTest, FailedRequestShowsTheErrorAndAMessageBoxOnlyWhenAsked) {
  StartMonitor();
  LoginMonitor();
  for (bool box : {false, true}) {
    SCOPED_TRACE(box);
    GetOptions()->SetShowServerErrors(box);
    FBoxes.clear();
    FServer.Ok("fail-next -1002 Nope");
    FMonitor->RefreshTemplates();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(FMonitor->StatusText(), "Error: (-1002) \nNope...");
    EXPECT_FALSE(FBusyCursor);
    EXPECT_TRUE(HasLine("Error: (-1002) \nNope"));
    EXPECT_EQ(FBoxes, box ? std::vector<std::string>{"Error: (-1002) \nNope"} : std::vector<std::string>{});
  }
}

TEST_F(MonitorControllerTest, LostConnectionNeverLeavesTheMonitorBusy) {
  StartMonitor();
  LoginMonitor();
  std::vector<TMonitorProgress> progress;
  FMonitor->OnProgress = [&](const TMonitorProgress &p) { progress.push_back(p); };
  // Dropped in the middle of the exchange, then refused outright.
  FServer.Ok("drop-next");
  FMonitor->RefreshTemplates();
  EXPECT_TRUE(FMonitor->IsBusy());
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(FMonitor->IsBusy());
  EXPECT_EQ(FMonitor->StatusText().rfind("Error: (-4) \n", 0), 0u) << FMonitor->StatusText();
  EXPECT_EQ(FMonitor->Progress().Position, 0);

  // A request that hangs, cancelled by logging out.
  FServer.Ok("hang-next");
  FMonitor->RefreshTemplates();
  FMonitor->RefreshTemplates();
  ASSERT_TRUE(FServer.WaitRequests(FServer.Requests().size() + 1));
  EXPECT_EQ(FMonitor->Pending(), 2);
  GetOptions()->SetConfirmLogout(false);
  ASSERT_TRUE(FMonitor->RequestPage(mpLogin));
  EXPECT_FALSE(FMonitor->IsBusy());
  EXPECT_EQ(FMonitor->Progress().Position, 0);
  FGui.PumpFor(100);
  EXPECT_FALSE(FMonitor->IsBusy());

  // The server is gone.
  LoginMonitor();
  FServer.Stop();
  FMonitor->RefreshTemplates();
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(FMonitor->IsBusy());
  EXPECT_EQ(FMonitor->StatusText().rfind("Error: (-3) \n", 0), 0u) << FMonitor->StatusText();
  EXPECT_EQ(FMonitor->Progress().Position, 0);
}

TEST_F(MonitorControllerTest, WatchedInstanceRefetchesItsTasksOnEveryEvent) {
  StartMonitor();
  LoginMonitor();
  FMonitor->Activate();
  ASSERT_TRUE(FMonitor->Listener().IsActive());
  const std::string ioid = StartDirect("Shipping");
  const std::string poid = Poid("Shipping");
  {
    auto t = FLive.FindTemplateByName("Shipping");
    FMonitor->TemplateSelected(*t, zfAll);
  }
  ASSERT_TRUE(Settle());
  Clear();
  {
    auto inst = FLive.FindInstance(poid, ioid);
    ASSERT_TRUE(inst);
    FMonitor->InstanceSelected(*inst);
  }
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Codes(), (TCodes{1004, 2001}));
  EXPECT_EQ(FMonitor->Listener().WatchedID(), poid + ".0." + ioid);
  EXPECT_EQ(Kinds(), (std::vector<TMonitorRefresh>{TMonitorRefresh::Tasks}));

  // Each state change comes back as an event and a fresh task list.
  Clear();
  FServer.Ok("tick 1");
  ASSERT_TRUE(FGui.PumpUntil([&] { return !Codes().empty() && FMonitor->Pending() == 0; }, 20000));
  ASSERT_TRUE(FGui.PumpUntil(
      [&] {
        auto inst = FLive.FindInstance(poid, ioid);
        return inst && inst->GetState() != 0 && FMonitor->Pending() == 0;
      },
      20000));
  for (int code : Codes()) EXPECT_EQ(code, 1004);
  EXPECT_TRUE(Refreshed(TMonitorRefresh::Tasks));

  // Another template: the subscription is dropped first.
  Clear();
  {
    auto t = FLive.FindTemplateByName("Order");
    FMonitor->TemplateSelected(*t, zfAll);
  }
  ASSERT_TRUE(Settle());
  ASSERT_FALSE(Codes().empty());
  EXPECT_EQ(Codes()[0], 2003);
  EXPECT_TRUE(FMonitor->Listener().WatchedID().empty());
}

TEST_F(MonitorControllerTest, TasksLogsAndSignalsOfTasks) {
  StartMonitor();
  LoginMonitor();
  const std::string ioid = StartDirect("Order");
  const std::string poid = Poid("Order");
  FServer.Ok("tick 4");
  {
    auto t = FLive.FindTemplateByName("Order");
    FMonitor->TemplateSelected(*t, zfAll);
  }
  ASSERT_TRUE(Settle());
  {
    auto inst = FLive.FindInstance(poid, ioid);
    FMonitor->InstanceSelected(*inst);
  }
  ASSERT_TRUE(Settle());
  Clear();
  {
    auto task = FLive.FindTask(poid, "1", ioid);
    ASSERT_TRUE(task);
    FMonitor->TaskSelected(*task);
    FMonitor->InstanceLogWanted(*task);
    FMonitor->SignalTaskWanted(*task, zsKill);
  }
  ASSERT_TRUE(Settle());
  const auto log = session_test::Stripped(FServer.Requests());
  ASSERT_EQ(Codes(), (TCodes{1004, 1024, 1009, 1002}));
  EXPECT_NE(log[2].find("int:11 str:\"" + poid + "\" str:\"" + ioid + "\" str:\"1\""), std::string::npos) << log[2];
  EXPECT_EQ(Kinds(), (std::vector<TMonitorRefresh>{TMonitorRefresh::Params, TMonitorRefresh::Log,
                                                   TMonitorRefresh::Templates}));
  EXPECT_TRUE(HasLine("Need Params"));
}

TEST_F(MonitorControllerTest, DeploysAFileAndRemembersIt) {
  StartMonitor();
  LoginMonitor();
  bool menus = false;
  FMonitor->OnRecentFilesChanged = [&] { menus = true; };
  // The file dialog cancelled: nothing happens.
  FMonitor->OnOpenFile = [](bool) { return std::string(); };
  Clear();
  FMonitor->LoadProcessesWanted();
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(Codes().empty());
  EXPECT_EQ(FMonitor->StatusText(), "");
  EXPECT_FALSE(FMonitor->IsBusy());

  const std::string file = std::string(VDR_SOURCE_DIR) + "/examples/orders.qvl";
  FMonitor->OnOpenFile = [&](bool resources) { return resources ? std::string() : file; };
  FMonitor->LoadProcessesWanted();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Codes(), (TCodes{1016, 1016, 1002}));
  EXPECT_TRUE(FLive.FindTemplateByName("Billing"));
  EXPECT_TRUE(FLive.FindTemplateByName("Orders"));
  EXPECT_EQ(FMonitor->RecentProcessFiles(), (std::vector<std::string>{file}));
  EXPECT_TRUE(menus);
  EXPECT_FALSE(FMonitor->IsBusy());

  // A file that cannot be read is an error, not a monitor left busy.
  FMonitor->LoadProcessesFrom(FDir.File("missing.qvl"));
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(FMonitor->IsBusy());
  EXPECT_EQ(FMonitor->StatusText().rfind("Error: (-2) \nCannot load processes from ", 0), 0u);
}

TEST_F(MonitorControllerTest, TemplateOfTheDesignIsShownOnceTheServerListsIt) {
  StartMonitor();
  std::vector<std::string> asked;
  bool known = false;
  FMonitor->OnSelectTemplate = [&](const std::string &name, bool start) {
    asked.push_back(name + (start ? " start" : ""));
    return known;
  };
  // Logged out: remembered only.
  FMonitor->ShowAddress("Order", true);
  EXPECT_TRUE(asked.empty());
  LoginMonitor();
  asked.clear();
  // Not yet known: the templates are fetched and the idle retry finds it.
  FMonitor->ShowAddress("Order", true);
  known = true;
  ASSERT_TRUE(Settle());
  EXPECT_EQ(asked, (std::vector<std::string>{"Order start", "Order start"}));
  // Forgotten after that: no more retries.
  FMonitor->RefreshTemplates();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(asked.size(), 2u);
}

TEST_F(MonitorControllerTest, ResourceCommandsRefreshThePageAndSelectTheRememberedHost) {
  StartMonitor({"--hosts", "2"});
  LoginMonitor();
  std::vector<std::string> selected;
  FMonitor->OnSelectHostJob = [&](const std::string &host, const std::string &job) {
    selected.push_back(host + "|" + job);
  };
  Clear();
  FMonitor->ShowHostWanted("node1.lo", "1.2.3");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(FMonitor->Page(), mpResources);
  EXPECT_EQ(Codes(), (TCodes{1006}));
  EXPECT_EQ(selected, (std::vector<std::string>{"node1|1.2.3"}));
  ASSERT_TRUE(FLive.DocumentElement().child("RESOURCES").child("HOST"));

  // Two commands: one refresh when both are in.
  Clear();
  {
    TZQRHost host(&FLive);
    host.SetNode(FLive.DocumentElement().child("RESOURCES").child("HOST"));
    FMonitor->ToggleResourceWanted(host);
    FMonitor->DisableHostWanted(host);
  }
  EXPECT_EQ(FMonitor->PendingResourceCount(), 2);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Codes(), (TCodes{1018, 1018, 1006}));
  EXPECT_EQ(selected.size(), 1u) << "the remembered host is selected once";
}

TEST_F(MonitorControllerTest, LocalKernelStartsAndStopsWithProbesAroundTheWait) {
  const std::string tools = std::string(VDR_SOURCE_DIR) + "/standin/tools";
  ::setenv("KORVALDE_STANDIN", standin_test::TStandin::DefaultExe().c_str(), 1);
  const int port = standin_test::FreePort();
  std::filesystem::create_directories(FDir.Path() / "vdr" / "lib");
  std::ofstream(FDir.File("kernel.cfg")) << "--listen 127.0.0.1:" << port << "\n--tick 0\n--hosts 0\n";
  StartMonitor();
  TOptionsDataObject *o = GetOptions();
  o->SetJavacPath(tools + "/fake-jdk");
  o->SetVDRDir(FDir.File("vdr"));
  o->SetVDRClassPath("vdr.jar");
  o->SetVDRConfigFile(FDir.File("kernel.cfg"));
  o->SetVDREnabled(true);
  EXPECT_TRUE(FMonitor->RemotePanelVisible("localhost"));
  EXPECT_FALSE(FMonitor->RemotePanelVisible("127.0.0.1"));
  FMonitor->ServerPort = port;
  std::vector<std::string> buttons, memo;
  std::vector<std::pair<int, std::function<void()>>> timers;
  FMonitor->OnKernelButtons = [&](bool start, bool stop) {
    buttons.push_back(std::string(start ? "S" : "-") + (stop ? "T" : "-"));
  };
  FMonitor->OnKernelCommand = [&](const std::string &text) { memo.push_back(text); };
  FMonitor->OnTimer = [&](int ms, std::function<void()> fire) { timers.emplace_back(ms, std::move(fire)); };

  FMonitor->StartKernel("127.0.0.1");
  ASSERT_EQ(memo.size(), 1u);
  EXPECT_EQ(memo[0], "cd \"" + FDir.File("vdr") + "/lib\"; \"" + tools +
                         "/fake-jdk/bin/java\" -cp \"vdr.jar\" plumex.korvalde.kernel.Zavro -c \"" +
                         FDir.File("kernel.cfg") + "\"");
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers[0].first, 2000);
  EXPECT_EQ(buttons, (std::vector<std::string>{"--"})) << "both disabled while waiting";
  ASSERT_TRUE(Settle());  // the first probe may come too early: either answer is fine
  for (int i = 0; i < 200 && standin_test::Call("127.0.0.1", port, 101).code != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  timers[0].second();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(buttons.back(), "-T") << "running: only Stop";
  EXPECT_EQ(FMonitor->StatusText().rfind("Korvalde stand-in", 0), 0u) << FMonitor->StatusText();

  buttons.clear();
  FMonitor->StopKernel("127.0.0.1");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(FMonitor->StatusText(), "Bye");
  ASSERT_EQ(timers.size(), 2u);
  for (int i = 0; i < 200 && standin_test::Call("127.0.0.1", port, 101).code == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  timers[1].second();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(buttons, (std::vector<std::string>{"--", "S-"}));
  EXPECT_EQ(FMonitor->StatusText().rfind("Error: (-3) \n", 0), 0u) << FMonitor->StatusText();
  EXPECT_FALSE(FMonitor->IsBusy());
}

TEST(StartProcessReply, TheInstanceIsFoundOnlyInAWellFormedReply) {
  RegisterDataClasses();
  RegisterLiveDataClasses();
  struct Case {
    const char *name;
    std::string reply;
    std::string id;  // empty: none
  };
  const std::vector<Case> cases = {
      {"start reply",
       "<ZQR><PROCS><PROCESS POID=\"1\" TOID=\"0\" IOID=\"13\"><INSTANCE POID=\"1\" TOID=\"0\" IOID=\"13\"/></PROCESS></PROCS></ZQR>",
       "1.0.13"},
      {"blanks and comments between the elements",
       "<ZQR>\n <!-- x --> <PROCS> <PROCESS POID=\"1\">\n <INSTANCE POID=\"2\" TOID=\"0\" IOID=\"7\"/></PROCESS></PROCS></ZQR>",
       "2.0.7"},
      {"two levels only", "<ZQR><PROCS><PROCESS POID=\"1\" IOID=\"3\"/></PROCS></ZQR>", ""},
      {"empty document element", "<ZQR/>", ""},
      {"not xml", "Process started", ""},
      {"empty", "", ""},
      {"resource list", "<ZQR><RESOURCES><GROUP><RESITEMS><RES NAME=\"a\"/></RESITEMS></GROUP></RESOURCES></ZQR>", ""},
      {"no instance id", "<ZQR><PROCS><PROCESS><INSTANCE POID=\"1\" TOID=\"0\"/></PROCESS></PROCS></ZQR>", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TZQRStartProcess doc;
    doc.SetReply(c.reply);
    TZQRLiveIDObject *id = doc.GetProcessID();
    EXPECT_EQ(id ? id->GetFullID() : std::string(), c.id);
    EXPECT_EQ(doc.GetProcessID(), id) << "made once";
  }
  // A document used again gives the new reply's instance.
  TZQRStartProcess doc;
  doc.SetReply(cases[0].reply);
  ASSERT_TRUE(doc.GetProcessID());
  doc.SetReply(cases[1].reply);
  ASSERT_TRUE(doc.GetProcessID());
  EXPECT_EQ(doc.GetProcessID()->GetFullID(), "2.0.7");
}

TEST(StartProcessOptions, OptionsTextAndRanges) {
  struct Case {
    int priority, count;
    bool del, lookup;
    std::string text;
  };
  const std::vector<Case> cases = {
      {10, 2, false, false, "delete_on_finish:No\nlookup_similar:No\npriority:10\nnum_instances:2\n"},
      {0, 1, true, true, "delete_on_finish:Yes\nlookup_similar:Yes\npriority:0\nnum_instances:1\n"},
      {5000, 0, false, true, "delete_on_finish:No\nlookup_similar:Yes\npriority:1000\nnum_instances:1\n"},
      {-5000, 20000, true, false, "delete_on_finish:Yes\nlookup_similar:No\npriority:-1000\nnum_instances:10000\n"},
  };
  for (const auto &c : cases) {
    TStartProcessOptions o;
    o.Priority = c.priority;
    o.NumStart = c.count;
    o.DeleteOnFinish = c.del;
    o.Lookup = c.lookup;
    EXPECT_EQ(o.GetOptions(), c.text);
  }
  TStartProcessOptions defaults;
  EXPECT_EQ(defaults.Resource, "any");

  // Resource choices: "any" and the members of "__group__", or none.
  RegisterDataClasses();
  RegisterLiveDataClasses();
  TZQRLiveDataModel live;
  EXPECT_TRUE(GetStartResourceChoices(live).empty());
  ASSERT_TRUE(live.MergeResources("<ZQR><RESOURCES><GROUP OID=\"G0\" NAME=\"__group__\"><RESITEMS><RES NAME=\"Farm\"/>"
                                  "<RES NAME=\"node1\"/></RESITEMS></GROUP></RESOURCES></ZQR>"));
  EXPECT_EQ(GetStartResourceChoices(live), (std::vector<std::string>{"any", "Farm", "node1"}));
}

}  // namespace
