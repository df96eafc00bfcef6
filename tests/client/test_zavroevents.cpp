// The event callback server: subscriptions through the session, events from
// the running stand-in (plain and TLS), bad input on the listening socket,
// and a bounded load of concurrent senders.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include <pugixml.hpp>

#include "client/session_support.h"
#include "client/zavroevents.h"
#include "model/base/dbg.h"
#include "model/base/dispatcher.h"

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

// A raw connection to the listener on loopback; -1 when it cannot connect.
int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// The bytes of one event 40.
std::string EventBytes(const std::string &address, int32_t state) {
  std::string out;
  auto integer = [&out](int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    out += {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8), static_cast<char>(u)};
  };
  auto text = [&](const std::string &t) {
    integer(static_cast<int32_t>(t.size()));
    out += t;
  };
  integer(40);
  integer(1);
  text(address);
  integer(state);
  text("name");
  text("2005-01-06 10:00:00.000");
  return out;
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

  // Starts the template by name through the session; gives its POID and
  // the new instance's IOID (empty when the start failed).
  std::string StartInstance(const std::string &name, std::string &poid) {
    FSession->GetTemplates();
    poid = FLive.FindTemplateByName(name)->GetPOID();
    std::string reply;
    FSession->OnSuccess = [&](TJobClient &, const std::string &text) { reply = text; };
    FSession->StartProcess(name, "", "any", FormatJobOptions(false, false, 1, "", 0));
    FSession->OnSuccess = nullptr;
    pugi::xml_document doc;
    if (!doc.load_string(reply.c_str())) return "";
    return doc.select_node("//INSTANCE").node().attribute("IOID").value();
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

  std::string poid;
  const std::string ioid = StartInstance("Risky", poid);
  ASSERT_FALSE(ioid.empty());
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
  listener->Socket().ConnectionTimeoutMs = 300;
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
  EXPECT_TRUE(HasLine("Handling client command 41"));
  EXPECT_TRUE(HasLine("Handling client command 40"));
}

// A peer that sends an event a byte every 100 ms until stopped or cut off.
class TTrickler {
public:
  TTrickler(int port, const std::string &address) : FBytes(EventBytes(address, 3)) {
    FThread = std::thread([this, port] {
      const auto started = std::chrono::steady_clock::now();
      const int fd = Connect(port);
      for (size_t at = 0; fd >= 0 && !FStop && at < FBytes.size(); ++at) {
        if (::send(fd, FBytes.data() + at, 1, MSG_NOSIGNAL) != 1) {
          FCutOffAfter = std::chrono::steady_clock::now() - started;
          break;
        }
        for (int i = 0; i < 10 && !FStop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (fd >= 0) ::close(fd);
    });
  }
  ~TTrickler() { Join(); }
  void Stop() { FStop = true; }
  void Join() {
    if (FThread.joinable()) FThread.join();
  }
  // How long it sent before the listener cut it off; none when it was not.
  std::optional<std::chrono::steady_clock::duration> CutOffAfter() const { return FCutOffAfter; }

private:
  std::string FBytes;
  std::atomic<bool> FStop{false};
  std::optional<std::chrono::steady_clock::duration> FCutOffAfter;
  std::thread FThread;
};

// A hundred peers that connect and say nothing, and a few that send an event
// a byte at a time, all of them kept for 10 s: a sound event sent meanwhile
// reaches the live instance at once, over plain TCP and over TLS alike.
TEST_F(ZavroEventsTest, IdleAndTricklingPeersDoNotHoldUpAnEvent) {
  StartServer();
  LoginDemo();
  std::string poid;
  const std::string ioid = StartInstance("Risky", poid);
  ASSERT_FALSE(ioid.empty());
  FSession->GetInstanceList(poid, zfAll);
  ASSERT_TRUE(FLive.FindInstance(poid, ioid));
  const std::string id = poid + ".0." + ioid;
  standin_test::TTempDir dir;
  const auto certs = standin_test::MakeCerts(dir);
  struct Case {
    const char *name;
    TZavroSSL listening, sending;
  };
  const std::vector<Case> cases = {
      {"plain", {}, {}},
      {"TLS", {true, certs.serverKey, certs.serverCert, certs.caCert}, {true, "", "", certs.caCert}},
  };
  for (const auto &c : cases) {
    FEvents.clear();
    FInstances.clear();
    auto listener = MakeListener(nullptr);
    listener->Socket().SSL = c.listening;
    listener->Socket().FirstBytesTimeoutMs = 10000;
    listener->Socket().Open();
    ASSERT_TRUE(listener->IsActive()) << c.name;
    const int port = listener->Socket().GetPort();
    std::vector<int> idle;
    for (int i = 0; i < 100; ++i) idle.push_back(Connect(port));
    std::vector<std::unique_ptr<TTrickler>> tricklers;
    for (int i = 0; i < 12; ++i) tricklers.push_back(std::make_unique<TTrickler>(port, "8.0." + std::to_string(i)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // An event that waited for any of these peers would not make it within 1 s.
    SendRaw(port, [&](TZavroClientSocket &s) { WriteEvent(s, id, 3); }, c.sending);
    EXPECT_TRUE(FGui.PumpUntil([&] { return !FInstances.empty(); }, 1000)) << c.name;
    for (auto &t : tricklers) t->Stop();
    tricklers.clear();
    for (int fd : idle)
      if (fd >= 0) ::close(fd);
    FGui.Pump();
    ASSERT_EQ(FEvents.size(), 1u) << c.name;
    EXPECT_EQ(FInstances, std::vector<std::string>{id}) << c.name;
  }
}

// A peer that says nothing is dropped at the deadline for its first bytes;
// one that trickles its event at the deadline for the whole connection; the
// event of neither gets through.
TEST_F(ZavroEventsTest, SlowPeersAreCutOffAtTheirDeadlines) {
  constexpr int kFirstBytesMs = 200, kWholeMs = 3000;
  auto listener = MakeListener(nullptr);
  listener->Socket().FirstBytesTimeoutMs = kFirstBytesMs;
  listener->Socket().ConnectionTimeoutMs = kWholeMs;
  listener->SetActive(true);
  const int port = listener->Socket().GetPort();
  const auto started = std::chrono::steady_clock::now();
  const int idle = Connect(port);
  ASSERT_GE(idle, 0);
  TTrickler trickler(port, "8.0.1");
  timeval wait{10, 0};
  ::setsockopt(idle, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  char byte = 0;
  EXPECT_EQ(::recv(idle, &byte, 1, 0), 0);  // closed by the listener
  // Long before the whole connection's deadline.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(kWholeMs - 500));
  ::close(idle);
  // An event of 44 bytes at 10 a second needs 4.4 s.
  trickler.Join();
  ASSERT_TRUE(trickler.CutOffAfter());
  EXPECT_LT(*trickler.CutOffAfter(), std::chrono::milliseconds(kWholeMs + 1000));
  FGui.PumpFor(100);
  EXPECT_TRUE(FEvents.empty());
  EXPECT_TRUE(HasLine("[ZavroServer] Connection from 127.0.0.1 dropped (no bytes in time)"));
  EXPECT_TRUE(HasLine("[ZavroServer] Connection from 127.0.0.1 dropped (deadline passed)"));
}

// A flood of connections that never send: beyond the number allowed to wait
// the oldest are dropped at once, and an event sent after them is handed on
// at once.
TEST_F(ZavroEventsTest, AFloodOfIdlePeersDropsTheOldest) {
  auto listener = MakeListener(nullptr);
  listener->Socket().MaxWaiting = 8;
  listener->SetActive(true);
  const int port = listener->Socket().GetPort();
  std::vector<int> idle;
  for (int i = 0; i < 40; ++i) idle.push_back(Connect(port));
  // The first idle peer is dropped long before its deadline.
  timeval wait{1, 0};
  ::setsockopt(idle[0], SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  char byte = 0;
  EXPECT_EQ(::recv(idle[0], &byte, 1, 0), 0);
  SendRaw(port, [](TZavroClientSocket &s) { WriteEvent(s, "7.0.13", 3); });
  EXPECT_TRUE(FGui.PumpUntil([&] { return !FEvents.empty(); }, 3000));
  EXPECT_TRUE(HasLine("[ZavroServer] Too many connections waiting; dropped the oldest from 127.0.0.1"));
  for (int fd : idle)
    if (fd >= 0) ::close(fd);
}

// Quick state changes of one instance, from the stand-in through the
// listener to the GUI thread: a running task paused and continued 25 times
// gives 50 events, which must come in the order they happened.
TEST_F(ZavroEventsTest, QuickStateChangesOfOneInstanceArriveInOrder) {
  StartServer();
  LoginDemo();
  auto listener = MakeListener(FSession.get());
  listener->SetActive(true);
  ASSERT_TRUE(listener->IsActive());
  std::string poid;
  const std::string ioid = StartInstance("Order", poid);
  ASSERT_FALSE(ioid.empty());
  FServer.Ok("tick 5");  // the instance runs, and its first task
  listener->WatchID(poid + ".0." + ioid);

  constexpr int kSignals = 25;
  std::vector<std::string> expected;
  const std::string task = poid + ".1." + ioid;
  for (int i = 0; i < kSignals; ++i) {
    const bool pause = i % 2 == 0;
    FSession->SignalTask(poid, "1", ioid, pause ? 13 : 14);
    for (int state : pause ? std::vector<int>{10, 12} : std::vector<int>{11, 3})
      expected.push_back(task + " " + LiveStateName(state));
  }
  ASSERT_TRUE(FGui.PumpUntil([&] { return FEvents.size() >= expected.size(); }, 30000)) << FEvents.size();
  std::vector<std::string> arrived;
  for (const auto &e : FEvents) arrived.push_back(e.Address + " " + LiveStateName(e.State));
  EXPECT_EQ(arrived, expected);
  for (size_t i = 1; i < FEvents.size(); ++i) EXPECT_GT(FEvents[i].Leading, FEvents[i - 1].Leading) << i;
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
