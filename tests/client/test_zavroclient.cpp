// The client session against the running stand-in: every command of the
// table with its bytes as the server received them, the routing of replies,
// automatic re-login, threaded completion and TLS.
#include <chrono>
#include <functional>
#include <thread>

#include <pugixml.hpp>

#include "client/session_support.h"
#include "model/base/dbg.h"
#include "model/base/dispatcher.h"

using session_test::Key;
using session_test::SessionTest;

namespace {

struct TCalls {
  std::vector<std::string> successes;
  std::vector<std::pair<int, std::string>> errors;
};

class ZavroClientTest : public SessionTest {
protected:
  // Searches only the live model and sends nothing, so the templates must have been fetched
  // before. An unknown name gives an empty string.
  std::string Poid(const std::string &name) {
    auto t = FLive.FindTemplateByName(name);
    return t ? t->GetPOID() : std::string();
  }

  // Routes the next requests' replies into calls.
  void Record(TZavroClient &s, TCalls &calls) {
    // Both handlers keep a reference to calls and stay installed after this returns, so calls must
    // live as long as the session can still complete a request with them.
    s.OnSuccess = [&calls](TJobClient &, const std::string &text) { calls.successes.push_back(text); };
    s.OnError = [&calls](TJobClient &, int code, const std::string &text) { calls.errors.emplace_back(code, text); };
  }

  // Starts a template through the session; returns the new IOID.
  std::string Start(const std::string &name) {
    std::string reply;
    // The reply is filled in by the time StartProcess returns, which holds only for a session that
    // is not threaded.
    FSession->OnSuccess = [&](TJobClient &, const std::string &text) { reply = text; };
    FSession->StartProcess(name, "", "any", FormatJobOptions(false, false, 1, "", 0));
    // Removed because the handler refers to a local variable. This also drops a handler set
    // earlier, so Record belongs after Start.
    FSession->OnSuccess = nullptr;
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(reply.c_str())) << reply;
    // Takes the first INSTANCE anywhere in the reply. Without one the result is an empty string,
    // which callers can test for.
    return doc.select_node("//INSTANCE").node().attribute("IOID").as_string();
  }

  // Counts the lines that begin with the prefix. Callers end it with a space, so that "1001 " does
  // not match a longer command number.
  size_t Count(const std::vector<std::string> &log, const std::string &prefix) {
    size_t n = 0;
    for (const auto &l : log)
      if (l.rfind(prefix, 0) == 0) ++n;
    return n;
  }
};

TEST_F(ZavroClientTest, EveryCommandWritesItsArgumentsInWireOrder) {
  StartServer();
  FSession->Status();  // before login the key is empty
  LoginDemo();
  {
    auto log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "101 key=\"\"");
    // The login itself still goes out with the empty key, and the log shows only the length of the
    // password: "demo" becomes <hidden 4>.
    EXPECT_EQ(log[1], "1001 key=\"\" str:\"demo\" str:<hidden 4>");
  }
  // Taken after the login, since the expected lines below all carry the key the session holds from
  // here on.
  const std::string k = Key(FSession->SessionKey);
  // Fills the model, without which Poid would find no template.
  FSession->GetTemplates("NAME");
  const std::string order = Poid("Order");
  ASSERT_FALSE(order.empty());
  const std::string ioid = Start("Order");
  ASSERT_FALSE(ioid.empty());
  // Drops the preparation from the log, so that after the nth case it holds exactly n lines.
  FServer.Ok("clear-requests");

  const std::string o = "str:\"" + order + "\"";
  const std::string i = "str:\"" + ioid + "\"";
  struct Case {
    std::function<void(TZavroClient &)> send;
    std::string logged;
  };
  // The rows run in order on one session and one server. Deleting the instance comes after the
  // rows that name it, and deleting the template after those that use its id. LoginByName stands
  // last because k is fixed here, and a login can give the session another key.
  const std::vector<Case> cases = {
      {[](TZavroClient &s) { s.Status(); }, "101 " + k},
      {[](TZavroClient &s) { s.PassThrough("hello"); }, "999 " + k + " str:\"hello\""},
      {[](TZavroClient &s) { s.GetTemplates("POID"); }, "1002 " + k + " str:\"POID\""},
      {[&](TZavroClient &s) { s.GetTemplateParameters(order); }, "1005 " + k + " " + o},
      // The sort key of the instance list is always "NAME".
      {[&](TZavroClient &s) { s.GetInstanceList(order, zfFailed); }, "1023 " + k + " " + o + " int:2 str:\"NAME\""},
      {[](TZavroClient &s) { s.StartProcess("Order", "qty=2&item=x", "any", "opts"); },
       "1007 " + k + " str:\"Order\" str:\"qty=2&item=x\" str:\"any\" str:\"opts\""},
      {[&](TZavroClient &s) { s.GetInstanceTaskList(order, "2", ioid); }, "1004 " + k + " " + o + " str:\"2\" " + i},
      {[&](TZavroClient &s) { s.GetInstanceLog(order, "0", ioid); }, "1024 " + k + " " + o + " str:\"0\" " + i},
      // The dump names no task: TOID "0".
      {[&](TZavroClient &s) { s.GetInstanceDump(order, ioid); }, "1032 " + k + " " + o + " str:\"0\" " + i},
      // A task signal writes the IOID before the TOID.
      {[&](TZavroClient &s) { s.SignalTask(order, "3", ioid, zsPause); },
       "1009 " + k + " int:13 " + o + " " + i + " str:\"3\""},
      {[&](TZavroClient &s) { s.SignalInstance(order, ioid, zsKill); }, "1010 " + k + " int:11 " + o + " " + i},
      {[&](TZavroClient &s) { s.DeleteInstance(order, ioid); }, "1010 " + k + " int:10 " + o + " " + i},
      {[&](TZavroClient &s) { s.PublishTemplate(order, false); }, "1012 " + k + " " + o + " str:\"NO\""},
      {[&](TZavroClient &s) { s.PublishTemplate(order, true); }, "1012 " + k + " " + o + " str:\"YES\""},
      {[&](TZavroClient &s) { s.GetQVLTemplate(order, 5); }, "1015 " + k + " " + o},
      {[](TZavroClient &s) { s.LoadProcessTemplate("P", "<PROC NAME=\"X\"/>", "G"); },
       "1016 " + k + " str:\"P\" str:\"<PROC NAME=\\\"X\\\"/>\" str:\"G\""},
      {[](TZavroClient &s) { s.GetResources("any", "NAME"); }, "1006 " + k + " str:\"any\" str:\"NAME\""},
      {[](TZavroClient &s) { s.LoadResources("// none\n"); }, "1020 " + k + " str:\"// none\\x0a\""},
      {[](TZavroClient &s) { s.UpdateResource("node1.lo"); }, "1018 " + k + " int:23 str:\"node1.lo\""},
      {[](TZavroClient &s) { s.EnableResource("node1.lo", false); }, "1018 " + k + " int:21 str:\"node1.lo\""},
      {[](TZavroClient &s) { s.EnableResource("node1.lo", true); }, "1018 " + k + " int:22 str:\"node1.lo\""},
      // The resource log writes 1 before 15.
      {[](TZavroClient &s) { s.GetResourceLog("HOST-1"); },
       "1025 " + k + " str:\"HOST-1\" str:\"TIME+\" int:1 int:15"},
      {[](TZavroClient &s) { s.Subscribe(12345, 31, "1.0.7", "1.0.7"); },
       "2001 " + k + " int:31 str:\"1.0.7\" int:12345 str:\"1.0.7\""},
      {[](TZavroClient &s) { s.Unsubscribe(12345, 31, "1.0.7"); }, "2002 " + k + " int:12345 int:31 str:\"1.0.7\""},
      {[](TZavroClient &s) { s.UnsubscribeAll(12345); }, "2003 " + k + " int:12345"},
      {[](TZavroClient &s) { s.DeleteResource("node1.lo"); }, "1018 " + k + " int:20 str:\"node1.lo\""},
      {[&](TZavroClient &s) { s.DeleteTemplate(order); }, "1011 " + k + " " + o},
      {[](TZavroClient &s) { s.LoginByName("demo"); }, "1099 " + k + " str:\"demo\" str:\"\""},
  };
  size_t n = 0;
  for (const auto &c : cases) {
    c.send(*FSession);
    ++n;
    auto log = Log();
    // A command that sends nothing, or sends a second request, fails here. The loop then stops,
    // since the counts of later cases would be off as well.
    ASSERT_EQ(log.size(), n) << c.logged;
    EXPECT_EQ(log.back(), c.logged);
  }
}

TEST_F(ZavroClientTest, DescriptionsAndStatusLines) {
  StartServer();
  LoginDemo();
  std::vector<std::string> status;
  FSession->OnStatus = [&](TZavroClient &, const std::string &text) { status.push_back(text); };
  FSession->GetInstanceTaskList("1", "2", "3");
  FSession->SignalTask("1", "2", "3", zsStop);
  FSession->PublishTemplate("1", true);
  FSession->SignalResource("node2.lo", zrEnable, "Enable");
  FSession->Subscribe(12345, 31, "1.0.3", "1.0.3");
  // Each request reports its description when it begins and an empty text when it ends, so five
  // requests give ten entries. Subscribe has no description, hence the two empty texts that close
  // the list.
  const std::vector<std::string> expected = {
      "Get Instance Task List 1.2.3", "", "Signal Task Instance 1.2.3 12", "", "(Un)Publish Template 1", "",
      "Enable Resource node2.lo", "", "", ""};
  EXPECT_EQ(status, expected);
  EXPECT_EQ(SignalCaption(zsContinue), "Continue");
  // A number that is no known signal gives an empty caption instead of failing.
  EXPECT_EQ(SignalCaption(99), "");
  EXPECT_EQ(InstanceFilterCaption(zfNonActive), "Non Active");
}

TEST_F(ZavroClientTest, RepliesAreMergedBeforeTheContinuationRuns) {
  StartServer();
  LoginDemo();
  bool sawTemplates = false;
  // Looks into the model from inside the handler: a reply merged only after the handler had run
  // would leave this false.
  FSession->OnSuccess = [&](TJobClient &, const std::string &) { sawTemplates = bool(FLive.FindTemplateByName("Order")); };
  FSession->GetTemplates();
  EXPECT_TRUE(sawTemplates);
  const std::string order = Poid("Order");
  // Otherwise the handler would run again for each of the following replies.
  FSession->OnSuccess = nullptr;
  FSession->GetTemplateParameters(order);
  FSession->GetQVLTemplate(order, ltdAll);
  auto tmpl = FLive.FindTemplate(order);
  ASSERT_TRUE(tmpl);
  EXPECT_EQ(tmpl->ChildCount("INBOX"), 2);
  EXPECT_GT(tmpl->ChildCount("TASKS"), 0);

  const std::string ioid = Start("Order");
  FServer.Ok("tick 4");
  FSession->GetInstanceList(order, zfAll);
  FSession->GetInstanceDump(order, ioid);
  auto inst = FLive.FindInstance(order, ioid);
  ASSERT_TRUE(inst);
  EXPECT_GT(inst->ChildCount("TASKS"), 0);

  FSession->EnableResource("node1.lo", false);  // something for the host's log
  FSession->GetResources("any");
  FSession->GetResourceLog("HOST-1");
  pugi::xml_node host = FLive.DocumentElement().child("RESOURCES").find_child_by_attribute("OID", "HOST-1");
  ASSERT_TRUE(host);
  EXPECT_TRUE(host.child("RESLOG").first_child());

  // A session without a model merges nothing.
  FLive.New();
  auto bare = MakeSession(true);
  // The model was emptied just before, so a template found below could only have come from this
  // session. CopySettings supplies the login and leaves the missing model as it is.
  bare->LiveModel = nullptr;
  bare->CopySettings(*FSession);
  bare->GetTemplates();
  // Shows that the request succeeded, so the empty model is not merely the result of a failed
  // fetch.
  EXPECT_EQ(bare->LastResult, 0);
  EXPECT_FALSE(FLive.FindTemplateByName("Order"));
}

TEST_F(ZavroClientTest, CopySettingsSharesTheLoginButNotThePassword) {
  StartServer();
  LoginDemo();
  FSession->Timeout = 12345;
  FSession->SSL.CAFile = "ca.pem";
  TZavroClient other(true);
  other.CopySettings(*FSession);
  EXPECT_EQ(other.User, "demo");
  EXPECT_EQ(other.Password, "");
  EXPECT_EQ(other.SessionKey, FSession->SessionKey);
  EXPECT_EQ(other.Host, "127.0.0.1");
  EXPECT_EQ(other.Port, FServer.Port());
  EXPECT_EQ(other.Timeout, 12345);
  EXPECT_EQ(other.SSL.CAFile, "ca.pem");
  // PrepareJob hands a job the same connection.
  TJobOpClient job;
  other.PrepareJob(job);
  EXPECT_EQ(job.Host, "127.0.0.1");
  EXPECT_EQ(job.SessionKey, FSession->SessionKey);
  EXPECT_EQ(job.TimeoutMs, 12345);
  EXPECT_EQ(job.SSL.CAFile, "ca.pem");
  // The idle event fires when the queue runs empty.
  int idle = 0;
  other.SetOnIdle([&](TJobMgr &) { ++idle; });
  // The copied TLS settings were there only for the comparison. They are reset before the one real
  // request, because this server speaks plain TCP.
  other.SSL = {};
  other.Status();
  EXPECT_EQ(idle, 1);
  EXPECT_EQ(other.LastResult, 0);
}

TEST_F(ZavroClientTest, FailuresReachTheErrorHandlerWithTheirCode) {
  StartServer();
  LoginDemo();
  TCalls calls;
  Record(*FSession, calls);
  FSession->GetTemplateParameters("999");
  ASSERT_EQ(calls.errors.size(), 1u);
  // This code comes from the server, which answered but does not know template 999. LastResult
  // keeps the same value the handler was given.
  EXPECT_EQ(calls.errors[0].first, -1002);
  EXPECT_EQ(FSession->LastResult, -1002);
  // A client-side failure: nothing listens.
  FSession->Port = standin_test::FreePort();
  FSession->Status();
  ASSERT_EQ(calls.errors.size(), 2u);
  EXPECT_EQ(calls.errors[1].first, -3);
  EXPECT_TRUE(calls.successes.empty());
}

TEST_F(ZavroClientTest, ExpiredKeyLogsInOnceAndResendsTheRequest) {
  StartServer();
  LoginDemo();
  FSession->GetTemplates();  // a first list, so the model holds templates
  // Kept for the comparison below, because the automatic login replaces the session's key.
  const std::string oldKey = FSession->SessionKey;
  FServer.Ok("expire-keys");
  FServer.Ok("clear-requests");
  TCalls calls;
  Record(*FSession, calls);
  std::vector<int> busy;
  FSession->OnBusy = [&](TZavroClient &, int delta) { busy.push_back(delta); };
  // Poid reads the id from the model, so this line causes just three exchanges: the refused
  // request, the login and the request sent again.
  FSession->GetTemplateParameters(Poid("Order"));
  auto log = Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].rfind("1005 " + Key(oldKey), 0), 0u);
  // The automatic login still carries the expired key in front of its arguments.
  EXPECT_EQ(log[1], "1001 " + Key(oldKey) + " str:\"demo\" str:<hidden 4>");
  EXPECT_NE(FSession->SessionKey, oldKey);
  // The request is written anew with the fresh key; repeating the first bytes would send the
  // expired one again.
  EXPECT_EQ(log[2].rfind("1005 " + Key(FSession->SessionKey), 0), 0u);
  // The continuation ran once, with the request's reply, never the login's.
  EXPECT_TRUE(calls.errors.empty());
  ASSERT_EQ(calls.successes.size(), 1u);
  EXPECT_EQ(calls.successes[0].rfind("<ZQR>", 0), 0u);
  EXPECT_EQ(FSession->LastResult, 0);
  // The busy changes must cancel out over the whole sequence, or an indicator that adds them up
  // would stay on after the re-login.
  int sum = 0;
  for (int d : busy) sum += d;
  EXPECT_EQ(sum, 0);
}

TEST_F(ZavroClientTest, LoginRefusedWithExpiredKeyIsAnErrorNotALoop) {
  StartServer();
  TCalls calls;
  Record(*FSession, calls);
  // Makes the server answer the next request with the code of an expired key, and here that
  // request is the login itself.
  FServer.Ok("fail-next -3000 Session expired, please log in again");
  FSession->Login("demo", "demo");
  ASSERT_EQ(calls.errors.size(), 1u);
  EXPECT_EQ(calls.errors[0].first, -3000);
  // One line means that the refused login was not followed by another login.
  EXPECT_EQ(Log().size(), 1u);
  EXPECT_TRUE(FSession->SessionKey.empty());
}

TEST_F(ZavroClientTest, FailedReloginReachesTheRequestsErrorHandler) {
  StartServer();
  LoginDemo();
  // The automatic login uses the password stored in the session, so changing the field is enough
  // to make it fail while the first login stays valid.
  FSession->Password = "wrong";
  FServer.Ok("expire-keys");
  FServer.Ok("clear-requests");
  TCalls calls;
  Record(*FSession, calls);
  FSession->GetTemplates();
  ASSERT_EQ(calls.errors.size(), 1u);
  // The handler receives the code of the failed login, not that of the expired key which led to
  // it.
  EXPECT_EQ(calls.errors[0].first, -1001);
  EXPECT_TRUE(calls.successes.empty());
  EXPECT_EQ(Log().size(), 2u);  // the refused request and one login
}

TEST_F(ZavroClientTest, ThreadedSessionCompletesOnTheDispatcher) {
  StartServer();
  // Holds the completions of the worker until this thread pumps them.
  TManualDispatcher gui;
  auto session = MakeSession(false, &gui);
  const auto guiThread = std::this_thread::get_id();
  TCalls calls;
  // Notes where each success handler ran, to be compared with the thread that pumps.
  std::vector<std::thread::id> threads;
  session->OnSuccess = [&](TJobClient &, const std::string &text) {
    threads.push_back(std::this_thread::get_id());
    calls.successes.push_back(text);
  };
  int busy = 0;
  session->OnBusy = [&](TZavroClient &, int delta) { busy += delta; };
  session->Login("demo", "demo");
  session->GetTemplates();
  // Both requests still count as busy, even if the server has already answered, because
  // completions wait for the pump.
  EXPECT_EQ(busy, 2);
  ASSERT_TRUE(gui.PumpUntil([&] { return busy == 0; }, 20000));
  ASSERT_EQ(calls.successes.size(), 2u);
  // The successes arrive in the order of the requests, and the text of the login's reply is the
  // new session key.
  EXPECT_EQ(calls.successes[0], session->SessionKey);
  for (auto id : threads) EXPECT_EQ(id, guiThread);
  EXPECT_TRUE(FLive.FindTemplateByName("Order"));

  // The same re-login, threaded.
  FServer.Ok("expire-keys");
  FServer.Ok("clear-requests");
  // Leaves only the repeated request to be counted; the login in between must not add a success.
  calls.successes.clear();
  session->GetTemplates();
  ASSERT_TRUE(gui.PumpUntil([&] { return busy == 0; }, 20000));
  ASSERT_EQ(calls.successes.size(), 1u);
  EXPECT_EQ(calls.successes[0].rfind("<ZQR>", 0), 0u);
  EXPECT_EQ(Log().size(), 3u);
}

TEST_F(ZavroClientTest, DestroyingAThreadedSessionCancelsWithoutWaitingForTheServer) {
  StartServer();
  TManualDispatcher gui;
  {
    auto session = MakeSession(false, &gui);
    bool called = false;
    session->OnSuccess = [&](TJobClient &, const std::string &) { called = true; };
    session->OnError = [&](TJobClient &, int, const std::string &) { called = true; };
    // The server accepts the next request but leaves it unanswered, so the first Status is stuck
    // in its exchange and the second waits behind it.
    FServer.Ok("hang-next");
    session->Status();
    session->Status();
    // Makes sure the session is destroyed in the middle of an exchange and not before the request
    // has gone out.
    ASSERT_TRUE(FServer.WaitRequests(1));
    const auto t0 = std::chrono::steady_clock::now();
    session.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    // Runs whatever the worker may still have queued. This happens inside the block, while the
    // flag the handlers refer to still exists.
    gui.Pump();
    EXPECT_FALSE(called);
  }
  // The second request was cancelled while it waited and did not reach the server.
  EXPECT_EQ(FServer.Requests().size(), 1u);
}

TEST_F(ZavroClientTest, LoadResourcesWaitsAfterItsExchange) {
  StartServer();
  LoginDemo();
  // The pause blocks the caller in a session that is not threaded, so it can be measured around
  // the call. Only the lower bound is checked, which a slow machine cannot break.
  FSession->ResourceSettleMs = 1000;
  const auto t0 = std::chrono::steady_clock::now();
  FSession->LoadResources("// nothing\n");
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
  EXPECT_EQ(FSession->LastResult, 0);
}

class ZavroClientTlsTest : public ZavroClientTest {
protected:
  standin_test::TTempDir FDir;
};

TEST_F(ZavroClientTlsTest, SessionOverTls) {
  // With this option the server also asks for a certificate from the client, so the session has to
  // present its own.
  StartTlsServer(FDir, {"--tls-verify-client"});
  LoginDemo();
  // Forces the automatic login, so the refused request, the login and the repeated request all run
  // over TLS.
  FServer.Ok("expire-keys");
  TCalls calls;
  Record(*FSession, calls);
  FSession->GetTemplates();
  EXPECT_TRUE(calls.errors.empty());
  EXPECT_EQ(calls.successes.size(), 1u);
  EXPECT_TRUE(FLive.FindTemplateByName("Order"));
  // The log was not cleared here: one login is from LoginDemo, the other is the automatic one.
  EXPECT_EQ(Count(Log(), "1001 "), 2u);
}

}  // namespace
