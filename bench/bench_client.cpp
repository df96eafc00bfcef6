// The client session at work on loopback:
// - deploying a document of 100 processes through the deploy loader to the
//   stand-in server (checker, ZQR generator and one upload per process);
// - events per second through the event callback server, from 10
//   concurrent senders, each event on its own connection, handed over to a
//   pumped "GUI thread".
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

// Events from 10 senders, 200 each per iteration.
void BM_CallbackEvents(benchmark::State &state) {
  constexpr int kSenders = 10;
  constexpr int kEach = 200;
  TManualDispatcher gui;
  TZavroEventClient listener(nullptr, nullptr, &gui);
  listener.Socket().SetPort(0);
  listener.Socket().BindAddress = "127.0.0.1";
  long received = 0;
  listener.OnEvent = [&](TZavroEventClient &, const TZavroEvent &) { ++received; };
  listener.SetActive(true);
  if (!listener.IsActive()) {
    state.SkipWithError("cannot listen");
    return;
  }
  const int port = listener.Socket().GetPort();
  std::atomic<int> failures{0};
  long total = 0;
  for (auto _ : state) {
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
    total += kSenders * kEach;
    gui.PumpUntil([&] { return received >= total - failures.load(); }, 60000);
    for (auto &t : senders) t.join();
    gui.Pump();
    state.PauseTiming();
    Dbg().Clear();
    state.ResumeTiming();
  }
  state.counters["events/s"] = benchmark::Counter(static_cast<double>(received), benchmark::Counter::kIsRate);
  state.counters["lost"] = static_cast<double>(total - received);
  state.counters["failures"] = failures.load();
}
BENCHMARK(BM_CallbackEvents)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
