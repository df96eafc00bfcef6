// The client session at work on loopback:
// - deploying a document of 100 processes through the deploy loader to the
//   stand-in server (checker, ZQR generator and one upload per process);
// - events per second through the event callback server, from 10
//   concurrent senders, each event on its own connection, handed over to a
//   pumped "GUI thread";
// - the same beside its anchor, a bare blocking accept loop that reads each
//   event and posts it to the "GUI thread", the two taken in turns.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bare_socket.h"
#include "client/deploy_support.h"
#include "client/standin_fixture.h"
#include "client/zavroclient.h"
#include "client/zavroclient_loader.h"
#include "client/zavroevents.h"
#include "model/base/dbg.h"
#include "model/base/dispatcher.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrmodel.h"

namespace {

standin_test::TStandin &Server() {
  static standin_test::TStandin server;
  if (server.Port() == 0) server.Start({"--no-seed"});
  return server;
}

// A synchronous session logged in to the stand-in.
std::unique_ptr<TZavroClient> Session() {
  auto s = std::make_unique<TZavroClient>(true);
  s->Host = "127.0.0.1";
  s->Port = Server().Port();
  s->Timeout = 20000;
  s->Login("demo", "demo");
  return s;
}

void BM_Deploy100Processes(benchmark::State &state) {
  RegisterDataClasses();
  RegisterLiveDataClasses();
  const std::string text = deploy_test::ManyProcesses(100);
  auto session = Session();
  TZavroClientLoader loader(session.get());
  int failures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!loader.Model().SetXMLText(text)) state.SkipWithError("document does not load");
    Dbg().Clear();
    state.ResumeTiming();
    int done = 0;
    loader.OnLoadDone = [&](TZavroClientAbstractLoader &) { ++done; };
    session->OnError = [&](TJobClient &, int, const std::string &) { ++failures; };
    loader.LoadRoot(loader.Model().Root());
    if (done != 1) state.SkipWithError("the batch did not end");
  }
  state.counters["failures"] = failures;
  state.counters["processes/s"] =
      benchmark::Counter(100.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Deploy100Processes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

constexpr int kSenders = 10;
constexpr int kEach = 200;

// kSenders threads send kEach events each to the port, one connection per
// event, every sender waiting for the listener to close before its next;
// returns the connections that failed.
int SendEvents(int port) {
  std::atomic<int> failures{0};
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      for (int e = 0; e < kEach; ++e) {
        try {
          TZavroClientSocket sock;
          sock.SetHost("127.0.0.1");
          sock.SetPort(port);
          sock.Open();
          sock.WriteInteger(40);
          sock.WriteInteger(e);
          sock.WriteString(std::to_string(s + 1) + ".0." + std::to_string(e));
          sock.WriteInteger(3);
          sock.WriteString("task");
          sock.WriteString("2005-01-06 10:00:00.000");
          sock.Flush();
          try {
            sock.ReadInteger();  // the listener closes without a reply
          } catch (const std::exception &) {
          }
        } catch (const std::exception &) {
          ++failures;
        }
      }
    });
  }
  for (auto &t : senders) t.join();
  return failures.load();
}

// One round of events into a listener: the senders run while the "GUI
// thread" pumps until every event that went out has been handed over.
// Returns the seconds the round took; received counts the hand-overs.
double EventRound(int port, TManualDispatcher &gui, const long &received, long &sent, int &failures) {
  const long before = received;
  std::atomic<bool> done{false};
  std::atomic<int> failed{0};
  const auto start = std::chrono::steady_clock::now();
  std::thread senders([&] {
    failed = SendEvents(port);
    done = true;
  });
  gui.PumpUntil([&] { return done.load() && received - before >= kSenders * kEach - failed.load(); }, 60000);
  senders.join();
  gui.Pump();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  sent += kSenders * kEach;
  failures += failed.load();
  return seconds;
}

// The event callback server on loopback, handing over to a pumped "GUI thread".
struct TEventServer {
  explicit TEventServer(TManualDispatcher &gui) : listener(nullptr, nullptr, &gui) {
    listener.Socket().SetPort(0);
    listener.Socket().BindAddress = "127.0.0.1";
    listener.OnEvent = [this](TZavroEventClient &, const TZavroEvent &) { ++received; };
    listener.SetActive(true);
  }
  int Port() { return listener.IsActive() ? listener.Socket().GetPort() : 0; }
  TZavroEventClient listener;
  long received = 0;
};

// The anchor: one thread accepting on a blocking socket, reading each event
// whole and posting its values to the "GUI thread", then closing.
class TBareEventLoop {
public:
  explicit TBareEventLoop(TManualDispatcher &gui) : FGui(gui) {
    FListen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(FListen, SOMAXCONN) != 0 || ::getsockname(FListen, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
      return;
    FPort = ntohs(addr.sin_port);
    FThread = std::thread([this] { Loop(); });
  }
  ~TBareEventLoop() {
    if (FListen >= 0) ::shutdown(FListen, SHUT_RDWR);  // ends a blocked accept
    if (FThread.joinable()) FThread.join();
    if (FListen >= 0) ::close(FListen);
  }
  int Port() const { return FPort; }
  long received = 0;  // on the "GUI thread"

private:
  void Loop() {
    for (;;) {
      const int fd = ::accept(FListen, nullptr, nullptr);
      if (fd < 0) return;
      std::string address, text1, text2;
      int32_t leading = 0, state = 0;
      const bool ok = Integer(fd) == 40 && (leading = Integer(fd), Text(fd, address)) &&
                      (state = Integer(fd), Text(fd, text1)) && Text(fd, text2);
      if (ok)
        FGui.Post([this, leading, state, address = std::move(address)] {
          if (leading >= 0 && state >= 0 && !address.empty()) ++received;
        });
      ::close(fd);
    }
  }
  static int32_t Integer(int fd) {
    unsigned char b[4];
    return bare::ReadAll(fd, b, 4) ? bare::Integer(b) : -1;
  }
  static bool Text(int fd, std::string &out) {
    const int32_t n = Integer(fd);
    if (n < 0 || n > 64 * 1024) return false;
    out.resize(static_cast<size_t>(n));
    return bare::ReadAll(fd, out.data(), out.size());
  }

  TManualDispatcher &FGui;
  int FListen = -1;
  int FPort = 0;
  std::thread FThread;
};

// Events from 10 senders, 200 each per iteration.
void BM_CallbackEvents(benchmark::State &state) {
  TManualDispatcher gui;
  TEventServer server(gui);
  if (!server.Port()) {
    state.SkipWithError("cannot listen");
    return;
  }
  long sent = 0;
  int failures = 0;
  for (auto _ : state) {
    EventRound(server.Port(), gui, server.received, sent, failures);
    state.PauseTiming();
    Dbg().Clear();
    state.ResumeTiming();
  }
  state.counters["events/s"] = benchmark::Counter(static_cast<double>(server.received), benchmark::Counter::kIsRate);
  state.counters["lost"] = static_cast<double>(sent - failures - server.received);
  state.counters["failures"] = failures;
}
BENCHMARK(BM_CallbackEvents)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The callback server and the bare accept loop taken in turns, the same
// senders against each, so both see the same load on a shared machine:
// events per second of each (from the median round, which a neighbour's
// burst spoils least) and the server's against the bare loop's.
void BM_CallbackEventsBesideBare(benchmark::State &state) {
  TManualDispatcher gui;
  TEventServer server(gui);
  TBareEventLoop bare(gui);
  if (!server.Port() || !bare.Port()) {
    state.SkipWithError("cannot listen");
    return;
  }
  std::vector<double> serverSeconds, bareSeconds;
  long serverSent = 0, bareSent = 0;
  int failures = 0;
  for (auto _ : state) {
    bareSeconds.push_back(EventRound(bare.Port(), gui, bare.received, bareSent, failures));
    serverSeconds.push_back(EventRound(server.Port(), gui, server.received, serverSent, failures));
    state.PauseTiming();
    Dbg().Clear();
    state.ResumeTiming();
  }
  if (failures) state.SkipWithError("connections failed");
  if (serverSeconds.empty()) return;
  auto rate = [](std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    return static_cast<double>(kSenders * kEach) / seconds[seconds.size() / 2];
  };
  const double serverRate = rate(serverSeconds), bareRate = rate(bareSeconds);
  state.counters["events_per_s"] = serverRate;
  state.counters["bare_events_per_s"] = bareRate;
  state.counters["x_bare"] = serverRate / bareRate;
  state.counters["lost"] = static_cast<double>(serverSent - server.received + bareSent - bare.received - failures);
}
BENCHMARK(BM_CallbackEventsBesideBare)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(10.0);

}  // namespace

BENCHMARK_MAIN();
