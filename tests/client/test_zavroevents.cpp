// The event callback server: subscriptions through the session, events from
// the running stand-in (plain and TLS), bad input on the listening socket,
// and a bounded load of concurrent senders.
#include <atomic>
#include <chrono>
#include <thread>

#include <pugixml.hpp>

#include "client/session_support.h"
#include "client/zavroevents.h"
#include "model/dbg.h"
#include "model/dispatcher.h"

using session_test::SessionTest;

namespace {

// One connection to the listener: writes the bytes the test builds, then
// waits for the listener to close. Returns the reply code, or nothing when
// the listener closed without one.
struct TSent {
  bool replied = false;
  int code = 0;
  std::string text;
};

TSent SendRaw(int port, const std::function<void(TZavroClientSocket &)> &write, const TZavroSSL &ssl = {}) {
  TZavroClientSocket s;
  s.SetHost("127.0.0.1");
  s.SetPort(port);
  s.TimeoutMs = 20000;
  s.SSL = ssl;
  s.Open();
  write(s);
  s.Flush();
  TSent r;
  try {
    r.code = s.ReadInteger();
    r.replied = true;
    r.text = s.ReadString();
  } catch (const std::exception &) {
    // closed by the listener
  }
  return r;
}

void WriteEvent(TZavroClientSocket &s, const std::string &address, int32_t state, int32_t leading = 1) {
  s.WriteInteger(40);
  s.WriteInteger(leading);
  s.WriteString(address);
  s.WriteInteger(state);
  s.WriteString("name");
  s.WriteString("2005-01-06 10:00:00.000");
}

class ZavroEventsTest : public SessionTest {
protected:
  void SetUp() override { FGuiThread = std::this_thread::get_id(); }

  std::unique_ptr<TZavroEventClient> MakeListener(TZavroClient *session) {
    auto l = std::make_unique<TZavroEventClient>(session, &FLive, &FGui);
    l->Socket().SetPort(0);
    l->Socket().BindAddress = "127.0.0.1";  // tests stay on loopback
    l->OnEvent = [this](TZavroEventClient &, const TZavroEvent &e) {
      if (std::this_thread::get_id() != FGuiThread) ++FOffThread;
      FEvents.push_back(e);
    };
    l->OnInstanceEvent = [this](TZavroEventClient &, TZQRLiveInstance &inst) { FInstances.push_back(inst.GetFullID()); };
    return l;
  }

  bool HasLine(const std::string &line) {
    auto lines = Dbg().Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  TManualDispatcher FGui;
  std::thread::id FGuiThread;
  std::atomic<int> FOffThread{0};
  std::vector<TZavroEvent> FEvents;
  std::vector<std::string> FInstances;
};

TEST_F(ZavroEventsTest, AddressesSplitIntoTheirIds) {
  struct Case {
    std::string address;
    bool ok;
    std::string p, t, i;
  };
  const std::vector<Case> cases = {
      {"7.3.12", true, "7", "3", "12"}, {"x.7.3.12", true, "7", "3", "12"}, {"7.12", false, "", "", ""},
      {"a.b.c.d.e", false, "", "", ""}, {"7..12", false, "", "", ""},      {"", false, "", "", ""},
  };
  for (const auto &c : cases) {
    std::string p = "?", t = "?", i = "?";
    EXPECT_EQ(SplitEventAddress(c.address, p, t, i), c.ok) << c.address;
    EXPECT_EQ(p + "|" + t + "|" + i, c.p + "|" + c.t + "|" + c.i) << c.address;
  }
}

TEST_F(ZavroEventsTest, StateChangesOfAStartedProcessArriveOnTheGuiThread) {
  StartServer();
  LoginDemo();
  auto listener = MakeListener(FSession.get());
  listener->SetActive(true);
  ASSERT_TRUE(listener->IsActive());
  const int port = listener->Socket().GetPort();
  ASSERT_GT(port, 0);
  EXPECT_TRUE(HasLine("Listening on port " + std::to_string(port)));

  FSession->GetTemplates();
  const std::string poid = FLive.FindTemplateByName("Risky")->GetPOID();
  std::string reply;
  FSession->OnSuccess = [&](TJobClient &, const std::string &text) { reply = text; };
  FSession->StartProcess("Risky", "", "any", FormatJobOptions(false, false, 1, "", 0));
  FSession->OnSuccess = nullptr;
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(reply.c_str()));
  const std::string ioid = doc.select_node("//INSTANCE").node().attribute("IOID").value();
  FSession->GetInstanceList(poid, zfAll);
  auto instance = FLive.FindInstance(poid, ioid);
  ASSERT_TRUE(instance);

  FServer.Ok("clear-requests");
  listener->WatchInstance(*instance);
  listener->WatchInstance(*instance);  // the same instance: nothing more is sent
  const std::string id = poid + ".0." + ioid;
  EXPECT_EQ(listener->WatchedID(), id);
  auto log = Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "2001 " + session_test::Key(FSession->SessionKey) + " int:31 str:\"" + id + "\" int:" +
                        std::to_string(port) + " str:\"" + id + "\"");

  // The monitor's reaction: fetch the task list again on every event.
  listener->OnInstanceEvent = [&](TZavroEventClient &l, TZQRLiveInstance &inst) {
    FInstances.push_back(inst.GetFullID());
    FSession->GetInstanceTaskList(inst.GetPOID(), inst.GetTOID(), inst.GetIOID());
    l.WatchInstance(inst);
  };
  FServer.Ok("tick 30");
  // All steps run at once, so the first refresh may already see the end;
  // the running state's event still arrives, in its turn.
  const std::string runningLine = id + " Running P" + poid + " I" + ioid + " T0";
  ASSERT_TRUE(FGui.PumpUntil(
      [&] {
        auto i = FLive.FindInstance(poid, ioid);
        return i && i->GetState() == 8 && HasLine(runningLine);
      },
      20000))
      << FEvents.size() << " events";
  EXPECT_EQ(FOffThread.load(), 0);
  ASSERT_FALSE(FEvents.empty());
  EXPECT_FALSE(FInstances.empty());
  EXPECT_EQ(FInstances[0], id);

  // Deactivating drops every subscription of the listener's port.
  FServer.Ok("clear-requests");
  listener->SetActive(false);
  EXPECT_FALSE(listener->IsActive());
  log = Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "2003 " + session_test::Key(FSession->SessionKey) + " int:" + std::to_string(port));
  EXPECT_TRUE(listener->WatchedID().empty());
}

TEST_F(ZavroEventsTest, SubscriptionMovesAndDeactivationWithoutWatch) {
  StartServer();
  LoginDemo();
  auto listener = MakeListener(FSession.get());
  listener->SetActive(true);
  const std::string port = std::to_string(listener->Socket().GetPort());
  const std::string k = session_test::Key(FSession->SessionKey);
  FServer.Ok("clear-requests");
  listener->WatchID("1.0.5");
  listener->WatchID("1.0.6");
  const std::vector<std::string> expected = {
      "2001 " + k + " int:31 str:\"1.0.5\" int:" + port + " str:\"1.0.5\"",
      "2002 " + k + " int:" + port + " int:31 str:\"1.0.5\"",
      "2001 " + k + " int:31 str:\"1.0.6\" int:" + port + " str:\"1.0.6\"",
  };
  EXPECT_EQ(Log(), expected);
  // The caller's continuation is in place again after the subscription.
  bool own = false;
  FSession->OnSuccess = [&](TJobClient &, const std::string &) { own = true; };
  listener->WatchID("1.0.7");
  EXPECT_FALSE(own);
  FSession->Status();
  EXPECT_TRUE(own);

  listener->UnsubscribeAll();
  FServer.Ok("clear-requests");
  listener->SetActive(false);  // nothing watched: no request
  EXPECT_TRUE(FServer.Requests().empty());

  // Destroying a listener that watches drops its subscriptions and leaves
  // the session without its busy and status handlers.
  listener->SetActive(true);
  listener->WatchID("1.0.8");
  FSession->OnBusy = [](TZavroClient &, int) {};
  FSession->OnStatus = [](TZavroClient &, const std::string &) {};
  FServer.Ok("clear-requests");
  listener.reset();
  auto log = Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("2003 ", 0), 0u);
  EXPECT_FALSE(FSession->OnBusy);
  EXPECT_FALSE(FSession->OnStatus);
}

TEST_F(ZavroEventsTest, BadInputNeverReachesTheGuiThread) {
  auto listener = MakeListener(nullptr);
  listener->Socket().ReadTimeoutMs = 300;
  listener->SetActive(true);
  const int port = listener->Socket().GetPort();
  struct Case {
    const char *name;
    std::function<void(TZavroClientSocket &)> write;
    bool replied;  // -1 "Server Internal Error"
  };
  const std::vector<Case> cases = {
      {"other command", [](TZavroClientSocket &s) { s.WriteInteger(41); }, false},
      {"truncated", [](TZavroClientSocket &s) {
         s.WriteInteger(40);
         s.WriteInteger(1);
         s.WriteInteger(20);
         s.WriteString("1.0");
       }, false},
      {"negative length", [](TZavroClientSocket &s) {
         s.WriteInteger(40);
         s.WriteInteger(1);
         s.WriteInteger(-5);
       }, true},
      {"oversized length", [](TZavroClientSocket &s) {
         s.WriteInteger(40);
         s.WriteInteger(1);
         s.WriteInteger(0x7fffffff);
       }, true},
      {"two-part address", [](TZavroClientSocket &s) { WriteEvent(s, "7.12", 3); }, false},
      {"state above the table", [](TZavroClientSocket &s) { WriteEvent(s, "7.0.12", 21); }, false},
      {"negative state", [](TZavroClientSocket &s) { WriteEvent(s, "7.0.12", -1); }, false},
      // Dropped at the read deadline.
      {"silent peer", [](TZavroClientSocket &) {}, false},
  };
  for (const auto &c : cases) {
    auto r = SendRaw(port, c.write);
    EXPECT_EQ(r.replied, c.replied) << c.name;
    if (r.replied) {
      EXPECT_EQ(r.code, -1) << c.name;
      EXPECT_EQ(r.text, "Server Internal Error") << c.name;
    }
  }
  // One good event after them all still gets through; a four-part address
  // drops its prefix.
  SendRaw(port, [](TZavroClientSocket &s) { WriteEvent(s, "x.7.3.12", 3); });
  ASSERT_TRUE(FGui.PumpUntil([&] { return !FEvents.empty(); }, 20000));
  ASSERT_EQ(FEvents.size(), 1u);
  EXPECT_EQ(FEvents[0].POID + "." + FEvents[0].TOID + "." + FEvents[0].IOID, "7.3.12");
  EXPECT_TRUE(HasLine("x.7.3.12 Running P7 I12 T3"));
  EXPECT_TRUE(HasLine("[ZavroEventClient] Event ignored, bad state 21: 7.0.12"));
  // The model holds no such instance: logged, no instance event.
  EXPECT_TRUE(FInstances.empty());
  EXPECT_TRUE(HasLine("[ZavroEventClient] No instance 7.12 in the model"));
}

TEST_F(ZavroEventsTest, ListeningFailuresAndBindAddress) {
  auto first = MakeListener(nullptr);
  first->Socket().BindAddress = "127.0.0.1";
  first->SetActive(true);
  ASSERT_TRUE(first->IsActive());
  const int port = first->Socket().GetPort();

  auto second = MakeListener(nullptr);
  second->Socket().SetPort(port);
  second->SetActive(true);
  EXPECT_FALSE(second->IsActive());
  EXPECT_EQ(second->Socket().ResultCode, -2);
  EXPECT_TRUE(HasLine("Cannot listen on port " + std::to_string(port)));

  auto bad = MakeListener(nullptr);
  bad->Socket().BindAddress = "not-an-address";
  bad->SetActive(true);
  EXPECT_FALSE(bad->IsActive());

  // Without a handler the socket answers -2.
  TZavroServerSocket plain;
  plain.SetPort(0);
  plain.BindAddress = "127.0.0.1";
  plain.Open();
  auto r = SendRaw(plain.GetPort(), [](TZavroClientSocket &s) { s.WriteInteger(77); });
  EXPECT_TRUE(r.replied);
  EXPECT_EQ(r.code, -2);
  EXPECT_EQ(r.text, "Command not supported 77");
  plain.Close();
  EXPECT_FALSE(plain.IsOpen());
}

TEST_F(ZavroEventsTest, ClosingWithSilentPeersDoesNotWaitForThem) {
  auto listener = MakeListener(nullptr);
  listener->Socket().ReadTimeoutMs = 60000;
  listener->SetActive(true);
  const int port = listener->Socket().GetPort();
  std::vector<std::unique_ptr<TZavroClientSocket>> peers;
  for (int i = 0; i < TZavroServerSocket::kPoolSize + 2; ++i) {
    auto s = std::make_unique<TZavroClientSocket>();
    s->SetHost("127.0.0.1");
    s->SetPort(port);
    s->Open();
    peers.push_back(std::move(s));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto t0 = std::chrono::steady_clock::now();
  listener->SetActive(false);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
}

TEST_F(ZavroEventsTest, EventsOfOneSubscriptionArriveInOrder) {
  StartServer();
  LoginDemo();
  auto listener = MakeListener(FSession.get());
  listener->SetActive(true);
  listener->WatchID("1.0.1");
  constexpr int kEvents = 40;
  for (int i = 0; i < kEvents; ++i) FServer.Ok("event 1.0.1 " + std::to_string(i % 12));
  ASSERT_TRUE(FGui.PumpUntil([&] { return FEvents.size() >= kEvents; }, 30000)) << FEvents.size();
  ASSERT_EQ(FEvents.size(), static_cast<size_t>(kEvents));
  for (int i = 0; i < kEvents; ++i) EXPECT_EQ(FEvents[i].State, i % 12) << i;
}

// 10 senders x 1,000 events, each sender waiting for the close of one event
// before it sends the next: none lost, all handed over on the GUI thread,
// each sender's order kept.
TEST_F(ZavroEventsTest, LoadOfConcurrentSenders) {
  constexpr int kSenders = 10;
  constexpr int kEvents = 1000;
  auto listener = MakeListener(nullptr);
  listener->Socket().BindAddress = "127.0.0.1";
  listener->SetActive(true);
  const int port = listener->Socket().GetPort();
  std::atomic<int> failures{0};
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      for (int e = 0; e < kEvents; ++e) {
        try {
          SendRaw(port, [&](TZavroClientSocket &sock) {
            WriteEvent(sock, std::to_string(s + 1) + ".0." + std::to_string(e), e % 12, e);
          });
        } catch (const std::exception &) {
          ++failures;
        }
      }
    });
  }
  const int total = kSenders * kEvents;
  EXPECT_TRUE(FGui.PumpUntil([&] { return static_cast<int>(FEvents.size()) >= total; }, 300000));
  for (auto &t : senders) t.join();
  FGui.Pump();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(static_cast<int>(FEvents.size()), total);
  EXPECT_EQ(FOffThread.load(), 0);
  std::vector<int> next(kSenders, 0);
  int outOfOrder = 0;
  for (const auto &e : FEvents) {
    const int s = std::stoi(e.POID) - 1;
    ASSERT_GE(s, 0);
    ASSERT_LT(s, kSenders);
    if (std::stoi(e.IOID) != next[s]) ++outOfOrder;
    next[s] = std::stoi(e.IOID) + 1;
  }
  EXPECT_EQ(outOfOrder, 0);
  for (int s = 0; s < kSenders; ++s) EXPECT_EQ(next[s], kEvents);
  Dbg().Clear();
}

class ZavroEventsTlsTest : public ZavroEventsTest {
protected:
  standin_test::TTempDir FDir;
};

TEST_F(ZavroEventsTlsTest, EventsOverTls) {
  StartTlsServer(FDir);
  LoginDemo();
  auto listener = MakeListener(FSession.get());
  listener->SetActive(true);
  ASSERT_TRUE(listener->IsActive());
  EXPECT_TRUE(HasLine("SSL Server"));
  FSession->GetTemplates();
  const std::string poid = FLive.FindTemplateByName("Order")->GetPOID();
  FSession->StartProcess("Order", "", "any", FormatJobOptions(false, false, 1, "", 0));
  FSession->GetInstanceList(poid, zfAll);
  pugi::xml_node inst = FLive.DocumentElement().select_node("//INSTANCE").node();
  ASSERT_TRUE(inst);
  const std::string id = poid + ".0." + inst.attribute("IOID").value();
  listener->WatchID(id);
  FServer.Ok("tick 3");
  ASSERT_TRUE(FGui.PumpUntil([&] { return !FInstances.empty(); }, 20000));
  EXPECT_EQ(FInstances[0], id);
  EXPECT_TRUE(HasLine("Verify Peer Certificate: /CN=127.0.0.1"));
  // A plain peer cannot talk to a TLS listener.
  SendRaw(listener->Socket().GetPort(), [](TZavroClientSocket &s) { WriteEvent(s, "9.0.99", 3); });
  FGui.Pump();
  for (const auto &e : FEvents) EXPECT_NE(e.Address, "9.0.99");
}

TEST_F(ZavroEventsTlsTest, VerifiedPeersOnly) {
  auto certs = standin_test::MakeCerts(FDir);
  standin_test::TTempDir otherDir;
  auto rogue = standin_test::MakeCerts(otherDir, "rogue-");
  auto listener = MakeListener(nullptr);
  listener->Socket().SSL = {true, certs.serverKey, certs.serverCert, certs.caCert};
  listener->Socket().VerifyPeers = true;
  listener->Socket().BindAddress = "127.0.0.1";
  listener->Socket().Open();
  ASSERT_TRUE(listener->IsActive());
  const int port = listener->Socket().GetPort();
  struct Case {
    const char *name;
    TZavroSSL ssl;
    bool passes;
  };
  const std::vector<Case> cases = {
      {"signed by the CA", {true, certs.clientKey, certs.clientCert, certs.caCert}, true},
      {"no certificate", {true, "", "", certs.caCert}, false},
      {"another CA", {true, rogue.clientKey, rogue.clientCert, certs.caCert}, false},
  };
  int address = 0;
  for (const auto &c : cases) {
    const std::string a = "5.0." + std::to_string(++address);
    try {
      SendRaw(port, [&](TZavroClientSocket &s) { WriteEvent(s, a, 3); }, c.ssl);
    } catch (const std::exception &) {
      // a refused handshake may already fail the sender
    }
    FGui.PumpFor(c.passes ? 5000 : 300);
    bool arrived = false;
    for (const auto &e : FEvents) arrived = arrived || e.Address == a;
    EXPECT_EQ(arrived, c.passes) << c.name;
  }
}

}  // namespace
