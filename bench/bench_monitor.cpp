// The monitor watching an instance on loopback: from a state-change event
// sent by the stand-in server, through the event callback server, the
// hand-over to the pumped "GUI thread", the re-fetch of the instance's task
// list (1004) and its merge, to the refresh of the page. Beside it, its
// anchor: the bare 1004 round trip with merge through a synchronous session.
// Both report the median of their iterations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "client/monitorcontroller.h"
#include "client/standin_fixture.h"
#include "client/zavroclient.h"
#include "client/zavroevents.h"
#include "model/base/dbg.h"
#include "model/base/dispatcher.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrmodel.h"

namespace {

using Clock = std::chrono::steady_clock;

standin_test::TStandin &MonitorServer() {
  static standin_test::TStandin server;
  if (server.Port() == 0) server.Start({}, std::string(VDR_BINARY_DIR) + "/standin/korvalde-standin");
  return server;
}

// Starts one instance of the demo template "Order" and advances it until
// its tasks exist; its full id.
std::string StartOrder(TZQRLiveDataModel &live) {
  TZavroClient s(true);
  s.Host = "127.0.0.1";
  s.Port = MonitorServer().Port();
  s.Timeout = 20000;
  s.LiveModel = &live;
  s.Login("demo", "demo");
  s.GetTemplates("NAME");
  std::string reply;
  s.OnSuccess = [&](TJobClient &, const std::string &text) { reply = text; };
  s.StartProcess("Order", "", "any", FormatJobOptions(false, false, 1, "", 0));
  s.OnSuccess = nullptr;
  pugi::xml_document doc;
  doc.load_string(reply.c_str());
  pugi::xml_node inst = doc.select_node("//INSTANCE").node();
  MonitorServer().Ok("tick 6");
  const std::string poid = inst.attribute("POID").as_string(), ioid = inst.attribute("IOID").as_string();
  s.GetInstanceList(poid, zfAll);
  return poid + ".0." + ioid;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_EventToTaskListRefresh(benchmark::State &state) {
  RegisterDataClasses();
  RegisterLiveDataClasses();
  TZQRLiveDataModel live;
  const std::string id = StartOrder(live);
  TManualDispatcher gui;
  TMonitorController monitor(&live, &gui);
  monitor.ServerPort = MonitorServer().Port();
  monitor.Session().Timeout = 20000;
  monitor.Listener().Socket().SetPort(0);
  monitor.Listener().Socket().BindAddress = "127.0.0.1";
  int refreshes = 0;
  monitor.OnRefresh = [&](TMonitorRefresh what, int) {
    if (what == TMonitorRefresh::Tasks) ++refreshes;
  };
  monitor.Login("127.0.0.1", "demo", "demo");
  if (!gui.PumpUntil([&] { return monitor.IsLoggedIn() && monitor.Pending() == 0; }, 20000))
    state.SkipWithError("no login");
  monitor.Activate();
  // The login emptied the live model: the template's instances are listed again.
  const std::string poid = id.substr(0, id.find('.')), ioid = id.substr(id.rfind('.') + 1);
  if (auto tmpl = live.FindTemplate(poid)) monitor.TemplateSelected(*tmpl, zfAll);
  gui.PumpUntil([&] { return monitor.Pending() == 0; }, 20000);
  auto instance = live.FindInstance(poid, ioid);
  if (!instance) {
    state.SkipWithError("the instance is not listed");
    return;
  }
  monitor.InstanceSelected(*instance);
  instance.reset();
  gui.PumpUntil([&] { return refreshes == 1 && monitor.Pending() == 0; }, 20000);
  std::vector<double> ms;
  int state_code = 3;
  for (auto _ : state) {
    const int before = refreshes;
    const auto start = Clock::now();
    MonitorServer().Ok("event " + id + " " + std::to_string(state_code));
    if (!gui.PumpUntil([&] { return refreshes > before && monitor.Pending() == 0; }, 20000)) {
      state.SkipWithError("no refresh after the event");
      break;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    state_code = state_code == 3 ? 13 : 3;
    Dbg().Clear();
  }
  state.counters["median_ms"] = Median(ms);
}
BENCHMARK(BM_EventToTaskListRefresh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);

// The anchor: the same re-fetch and merge without the event and hand-over.
void BM_TaskListRoundTrip(benchmark::State &state) {
  RegisterDataClasses();
  RegisterLiveDataClasses();
  TZQRLiveDataModel live;
  const std::string id = StartOrder(live);
  const std::string poid = id.substr(0, id.find('.')), ioid = id.substr(id.rfind('.') + 1);
  TZavroClient s(true);
  s.Host = "127.0.0.1";
  s.Port = MonitorServer().Port();
  s.Timeout = 20000;
  s.LiveModel = &live;
  s.Login("demo", "demo");
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = Clock::now();
    s.GetInstanceTaskList(poid, "0", ioid);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    Dbg().Clear();
  }
  state.counters["median_ms"] = Median(ms);
}
BENCHMARK(BM_TaskListRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
