// The live process view: a repaint of a 1,000-task instance's view in state
// colours, beside the bare design-time paint of the same view; and the
// latency from a state-change event through the task list fetched again to
// the repainted view, against the real stand-in server, beside the bare
// task-list request.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>

#include "client/frames/frameliveflow.h"
#include "client/frames/frameliveprop.h"
#include "client/monitorcontroller.h"
#include "client/standin_fixture.h"
#include "client/zavroevents.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrview.h"
#include "qt/qtdispatcher.h"
#include "qt_bench_main.h"
#include "views/framecontrolflow.h"
#include "views/livecontroller.h"
#include "views/livepainter.h"
#include "views/painter.h"
#include "views/renderer.h"

namespace {

using TClock = std::chrono::steady_clock;

double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Chooses the instance in the property frame's chooser as a user does.
void ChooseLiveInstance(TFrameLiveProp *prop, const std::string &ioid) {
  QComboBox *box = prop->cbInstance();
  const int index = box->findText(QString::fromStdString(ioid));
  if (index < 0) return;
  box->setCurrentIndex(index);
  emit box->activated(index);
}

// A published template whose control-flow view holds `tasks` task boxes in a
// square grid joined in a chain, and one instance holding every task in a
// state of its own (a few outside the state table).
std::string LiveGridDocument(int tasks) {
  int columns = 1;
  while (columns * columns < tasks) ++columns;
  std::string boxes, arrows, design, live;
  for (int t = 0; t < tasks; ++t) {
    const std::string name = "Task" + std::to_string(t);
    const double x = (t % columns) * 4.0, y = -(t / columns) * 3.0;
    boxes += "<RBOX OID=\"RBOX" + std::to_string(t) + "\" REF=\"ACTIVITY" + std::to_string(t) + "\" TYPE=\"0\" X=\"" +
             std::to_string(x) + "\" Y=\"" + std::to_string(y) + "\" DX=\"2.5\" DY=\"1.5\" REFNAME=\"" + name +
             "\" REFNAME2=\"Work\"/>";
    if (t > 0)
      arrows += "<ARROW OID=\"ARROW" + std::to_string(t) + "\" ID1=\"RBOX" + std::to_string(t - 1) + "\" ID2=\"RBOX" +
                std::to_string(t) + "\" ARROWTYPE=\"0\" CONTROLPOINTS=\"\"/>";
    design += "<ACTIVITY OID=\"ACTIVITY" + std::to_string(t) + "\" NAME=\"" + name + "\" PROGRAM=\"Work\"/>";
    const int state = t % 23;  // 21 and 22 lie outside the table
    live += "<ACTY POID=\"1\" TOID=\"" + std::to_string(t + 1) + "\" IOID=\"5\" NAME=\"" + name + "\" STATE=\"" +
            std::to_string(state) + "\"/>";
  }
  return "<ZQR><PROCS><PROCESS POID=\"1\" TOID=\"0\" IOID=\"0\" NAME=\"Grid\" NEEDQVL=\"false\"><VIEWS>"
         "<VIEW OID=\"1VIEW1\" NAME=\"ControlFlow\" PAPER=\"-15;-15;15;15\"><BOXES>" +
         boxes + "</BOXES><ARROWS>" + arrows + "</ARROWS></VIEW></VIEWS><TASKS>" + design +
         "</TASKS><INSTANCES><INSTANCE POID=\"1\" TOID=\"0\" IOID=\"5\" NAME=\"Grid\" STATE=\"3\"><TASKS>" + live +
         "</TASKS></INSTANCE></INSTANCES></PROCESS></PROCS></ZQR>";
}

struct TLiveGrid {
  TZQRLiveDataModel Live;
  std::unique_ptr<TFrameLiveFlow> Page;
  std::unique_ptr<TZQRView> View;
  std::unique_ptr<TZQRLiveTimedObject> Instance;
};

std::map<int, std::unique_ptr<TLiveGrid>> &Grids() {
  static std::map<int, std::unique_ptr<TLiveGrid>> grids;
  return grids;
}

TLiveGrid &Grid(int tasks) {
  auto &slot = Grids()[tasks];
  if (!slot) {
    slot = std::make_unique<TLiveGrid>();
    TLiveGrid &g = *slot;
    g.Live.SetXML(LiveGridDocument(tasks));
    g.Page = std::make_unique<TFrameLiveFlow>();
    g.Page->Setup();
    g.Page->resize(1200, 800);
    g.Page->show();
    g.Page->SetRootData(g.Live.Root());
    g.Page->Activate();
    ChooseLiveInstance(g.Page->FrameLiveProp1, "5");
    g.View = As<TZQRView>(g.Live.ObjectForNode(g.Live.FindNodeByOID("1VIEW1")));
    g.Instance = As<TZQRLiveTimedObject>(g.Live.ObjectForNode(g.Live.DocumentElement().select_node("//INSTANCE").node()));
  }
  return *slot;
}

// The page's repaint: the live painter into the controller's bitmap, the
// picture handed to the frame's paint box.
void BM_LiveViewRepaint(benchmark::State &state) {
  TLiveGrid &g = Grid(static_cast<int>(state.range(0)));
  TLiveController *c = g.Page->Controller();
  c->Repaint();
  for (auto _ : state) {
    c->Repaint();
    benchmark::DoNotOptimize(c->Bitmap().constBits());
  }
  state.counters["boxes"] = static_cast<double>(state.range(0));
  state.counters["pixels"] = static_cast<double>(c->Bitmap().width()) * c->Bitmap().height();
  state.counters["coloured"] = c->GetLiveObject() ? 1 : 0;
}
BENCHMARK(BM_LiveViewRepaint)->Arg(1000)->Unit(benchmark::kMillisecond);

// Renders the painter's picture at the page's scale, once to warm up, then
// once per iteration.
void TimeRender(benchmark::State &state, TLiveGrid &g, TPainter &painter) {
  TSpotter spotter;
  TBMPRenderer renderer;
  renderer.SetScale(g.Page->Controller()->GetZoom());
  renderer.SetSpotter(&spotter);
  renderer.Render(painter);
  for (auto _ : state) {
    renderer.Render(painter);
    benchmark::DoNotOptimize(renderer.Bitmap().constBits());
  }
  state.counters["pixels"] = static_cast<double>(renderer.Bitmap().width()) * renderer.Bitmap().height();
}

// The same view through the live painter alone, at the controller's scale.
void BM_LivePainterRender(benchmark::State &state) {
  TLiveGrid &g = Grid(static_cast<int>(state.range(0)));
  TLivePainter painter;
  painter.SetView(g.View.get());
  painter.SetLiveObject(g.Instance.get());
  TimeRender(state, g, painter);
}
BENCHMARK(BM_LivePainterRender)->Arg(1000)->Unit(benchmark::kMillisecond);

// Anchor: the bare design-time paint of the same view at the same scale.
void BM_DesignPainterRender(benchmark::State &state) {
  TLiveGrid &g = Grid(static_cast<int>(state.range(0)));
  TPainter painter;
  painter.SetView(g.View.get());
  TimeRender(state, g, painter);
}
BENCHMARK(BM_DesignPainterRender)->Arg(1000)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- event latency

bool Pump(const std::function<bool()> &done, int timeoutMs) {
  const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (TClock::now() > deadline) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
  return v[i];
}

// The monitor as its frame wires it: the page's events become the monitor's
// requests, the monitor's refreshes the page's.
struct TLiveMonitor {
  standin_test::TStandin Server;
  TZQRLiveDataModel Live;
  TQtDispatcher Gui{false};
  std::unique_ptr<TMonitorController> Monitor;
  std::unique_ptr<TFrameLiveFlow> Page;
  std::string Poid;
  // Stamps of the test: the last event's arrival, the last task refresh.
  TClock::time_point LastEvent{};
  TClock::time_point LastTasksRefresh{};
  int TasksRefreshes = 0;
  int Events = 0;

  bool Start() {
    Server.Start({"--hosts", "2"});
    Monitor = std::make_unique<TMonitorController>(&Live, &Gui);
    TMonitorController &m = *Monitor;
    // The server box names the stand-in without a port.
    m.ServerPort = Server.Port();
    m.Session().Timeout = 20000;
    m.Session().ResourceSettleMs = 0;
    m.Listener().Socket().SetPort(0);
    m.Listener().Socket().BindAddress = "127.0.0.1";
    Page = std::make_unique<TFrameLiveFlow>();
    Page->Setup();
    Page->resize(1000, 700);
    Page->show();
    Page->OnTemplateSelected = [this](TFrameLiveFlow *, TZQRLiveTemplate *t, int filter) {
      Monitor->TemplateSelected(*t, filter);
    };
    Page->OnInstanceSelected = [this](TFrameLiveFlow *, TZQRLiveInstance *i) { Monitor->InstanceSelected(*i); };
    Page->OnTaskSelected = [this](TFrameLiveFlow *, TZQRLiveTask *t) { Monitor->TaskSelected(*t); };
    Page->OnLogWanted = [this](TFrameLiveFlow *, TZQRLiveIDObject *o) { Monitor->InstanceLogWanted(*o); };
    m.OnRefresh = [this](TMonitorRefresh what, int page) {
      if (page != mpProcessViews) return;
      switch (what) {
      case TMonitorRefresh::View: Page->RefreshView(); break;
      case TMonitorRefresh::Instances: Page->RefreshAll(); break;
      case TMonitorRefresh::Tasks:
        Page->RefreshInstance();
        LastTasksRefresh = TClock::now();
        ++TasksRefreshes;
        break;
      case TMonitorRefresh::Params: Page->RefreshTask(); break;
      case TMonitorRefresh::Log: Page->ClearProperties(); break;
      case TMonitorRefresh::Templates: Page->SetRootData(Live.Root()); break;
      default: break;
      }
    };
    m.Listener().OnEvent = [this](TZavroEventClient &, const TZavroEvent &) {
      LastEvent = TClock::now();
      ++Events;
    };
    m.Login("127.0.0.1", "demo", "demo");
    if (!Settle() || !m.IsLoggedIn()) return false;
    m.PageChanged(mpProcessViews);
    m.Activate();
    Page->SetRootData(Live.Root());
    Page->Activate();
    m.LoadProcessesFrom(std::string(VDR_SOURCE_DIR) + "/examples/orders.qvl");
    if (!Settle() || !Live.FindTemplateByName("Orders")) return false;
    Poid = Live.FindTemplateByName("Orders")->GetPOID();
    return true;
  }

  bool Settle(int timeoutMs = 20000) {
    return Pump([this] { return Monitor->Pending() == 0; }, timeoutMs);
  }

  // Starts an instance of Orders and has the page watch it.
  bool WatchNewInstance() {
    TZavroClient starter(true);
    starter.Host = "127.0.0.1";
    starter.Port = Server.Port();
    starter.Timeout = 20000;
    starter.Login("demo", "demo");
    std::string reply;
    starter.OnSuccess = [&](TJobClient &, const std::string &text) { reply = text; };
    starter.StartProcess("Orders", "", "any", FormatJobOptions(false, false, 1, "", 0));
    pugi::xml_document doc;
    doc.load_string(reply.c_str());
    const std::string ioid = doc.select_node("//INSTANCE").node().attribute("IOID").as_string();
    if (ioid.empty()) return false;
    Page->FrameLiveProp1->SelectTemplate("Orders", false);
    if (!Settle()) return false;
    ChooseLiveInstance(Page->FrameLiveProp1, ioid);
    if (!Settle()) return false;
    return Monitor->Listener().WatchedID() == Poid + ".0." + ioid;
  }

  bool InstanceEnded() {
    auto i = Page->FrameLiveProp1->GetSelectedInstance();
    return !i || i->GetState() == 4 || i->GetState() == 8 || i->GetState() == 7;
  }
};

void BM_EventToRepaintLatency(benchmark::State &state) {
  TLiveMonitor m;
  if (!m.Start() || !m.WatchNewInstance()) {
    state.SkipWithError("stand-in set-up failed");
    return;
  }
  std::vector<double> fromEvent, fromTick, bareFetch;
  const int wanted = static_cast<int>(state.range(0));
  for (auto _ : state) {
    int skipped = 0;
    while (static_cast<int>(fromEvent.size()) < wanted && skipped < 200) {
      if (m.InstanceEnded() && !m.WatchNewInstance()) break;
      const int refreshes = m.TasksRefreshes;
      const int events = m.Events;
      const auto tick = TClock::now();
      m.Server.Ok("tick 1");
      // The first task list the tick's first event brought, repainted.
      const bool got = Pump([&] { return m.Events > events && m.TasksRefreshes > refreshes; }, 2000);
      if (!got) {
        ++skipped;
        m.Settle();
        continue;
      }
      fromEvent.push_back(Ms(m.LastTasksRefresh - m.LastEvent));
      fromTick.push_back(Ms(m.LastTasksRefresh - tick));
      // Let the tick's other events run their course before the next one.
      m.Settle();
      Pump([] { return false; }, 20);
      m.Settle();
    }
    // Anchor: the bare task-list request of the same instance, no paint.
    auto instance = m.Page->FrameLiveProp1->GetSelectedInstance();
    if (instance) {
      TZavroClient fetcher(true);
      fetcher.Host = "127.0.0.1";
      fetcher.Port = m.Server.Port();
      fetcher.Timeout = 20000;
      fetcher.Login("demo", "demo");
      const std::string poid = instance->GetPOID(), ioid = instance->GetIOID();
      for (int i = 0; i < wanted; ++i) {
        const auto t0 = TClock::now();
        fetcher.GetInstanceTaskList(poid, "0", ioid);
        bareFetch.push_back(Ms(TClock::now() - t0));
      }
    }
  }
  state.counters["events"] = static_cast<double>(fromEvent.size());
  state.counters["event_to_paint_median_ms"] = Percentile(fromEvent, 0.5);
  state.counters["event_to_paint_p90_ms"] = Percentile(fromEvent, 0.9);
  state.counters["tick_to_paint_median_ms"] = Percentile(fromTick, 0.5);
  state.counters["bare_1004_median_ms"] = Percentile(bareFetch, 0.5);
}
BENCHMARK(BM_EventToRepaintLatency)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  // The pages go while the application still lives.
  return RunQtBenchmarks<QApplication>(argc, argv, "viewlive", [] { Grids().clear(); });
}
