// Mouse tools and the view controller on generated data-flow views of 1,000
// and 3,000 boxes at zoom 30: a band selection over half the view, and a drag
// of every box with the one repaint that follows, each beside its anchor (the
// bare spot search, the bare repaint).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

#include <QGuiApplication>

#include "model/doc/datamodel.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrview.h"
#include "view_generator.h"
#include "views/controller.h"
#include "views/core/mousetools.h"
#include "views/painter.h"
#include "views/renderer.h"

namespace {

// One controller showing a generated view, shared by the runs of a size.
struct TScene {
  TZQRDataModel Model;
  TGeneratedView Info;
  std::unique_ptr<TZQRView> View;
  TController Controller;

  explicit TScene(int boxes) {
    View = LoadGeneratedView(Model, boxes, Info);
    Controller.SetDataModel(&Model);
    Controller.SetDataObject(View.get());
    Controller.SetActive(true);
  }
  int Width() const { return Controller.Bitmap().width(); }
  int Height() const { return Controller.Bitmap().height(); }
};

// Freed before the application object goes.
std::map<int, std::unique_ptr<TScene>> scenes;

TScene &Scene(int boxes) {
  auto &s = scenes[boxes];
  if (!s) s = std::make_unique<TScene>(boxes);
  return *s;
}

// The band over the left half of the picture, through the pointer tool.
void BM_BandSelectHalf(benchmark::State &state) {
  TScene &s = Scene(static_cast<int>(state.range(0)));
  TMouser mouser;
  TMouseArrowTool tool;
  tool.SetModel(&s.Model);
  tool.SetSpotter(&s.Controller.Spotter());
  mouser.SetTool(&tool);
  TSelection &selection = s.Model.Selection();
  auto keep = selection.OnChange;
  selection.OnChange = nullptr;  // the selection alone, without the repaint
  const int w = s.Width() / 2, h = s.Height();
  size_t selected = 0;
  for (auto _ : state) {
    mouser.MouseDown(mbLeft, 0, 1, 1);
    mouser.MouseMove(0, 4, 1);
    mouser.MouseMove(0, w, h - 1);
    mouser.MouseUp(mbLeft, 0, w, h - 1);
    selected = selection.Count();
    state.PauseTiming();
    selection.ClearSilently();
    state.ResumeTiming();
  }
  selection.OnChange = keep;
  state.counters["selected"] = static_cast<double>(selected);
}
BENCHMARK(BM_BandSelectHalf)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

// Anchor: the bare search of the spots meeting the same band.
void BM_FindInRectHalf(benchmark::State &state) {
  TScene &s = Scene(static_cast<int>(state.range(0)));
  const TRect band{1, 1, s.Width() / 2, s.Height() - 1};
  size_t found = 0;
  for (auto _ : state) {
    found = 0;
    s.Controller.Spotter().FindInRect(band, [&](pugi::xml_node) { ++found; });
    benchmark::DoNotOptimize(found);
  }
  state.counters["spots"] = static_cast<double>(found);
}
BENCHMARK(BM_FindInRectHalf)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

// Every box selected, dragged 30 pixels by the pointer tool: one world unit,
// then back on the next run, with the one repaint of the release.
void DragAllBoxes(benchmark::State &state, bool repaint) {
  TScene &s = Scene(static_cast<int>(state.range(0)));
  TSelection &selection = s.Model.Selection();
  {
    TUpdateGuard update(&s.Model);
    selection.ClearSilently();
    for (const pugi::xpath_node &box : s.Model.Doc().select_nodes("//VIEW//RBOX")) selection.Add(box.node());
  }
  s.Controller.SetToolMode(tmPointer);
  s.Controller.Repaint();
  auto first = As<TBoxObject>(s.Model.ObjectForNode(selection.Item(0)));
  int step = 30;
  const TRect r0 = s.Controller.GetBoxScreenRect(first.get());
  if (!repaint) s.Controller.SetActive(false);
  for (auto _ : state) {
    const TRect r = repaint ? s.Controller.GetBoxScreenRect(first.get()) : r0;
    // Without repaints the hit spots stay where the boxes were first painted.
    const int x = r.Left + 2, y = r.Bottom - 2;
    const int paints = s.Controller.PaintCount();
    s.Controller.MouseDown(mbLeft, 0, x, y);
    s.Controller.MouseMove(0, x + (step > 0 ? 3 : -3), y);
    s.Controller.MouseMove(0, x + step, y);
    s.Controller.MouseUp(mbLeft, 0, x + step, y);
    if (s.Controller.PaintCount() != paints + (repaint ? 1 : 0)) state.SkipWithError("not one repaint per release");
    step = -step;
  }
  state.counters["boxes"] = static_cast<double>(selection.Count());
  s.Controller.SetActive(true);
  selection.ClearAndNotify();
}

void BM_DragAllBoxes(benchmark::State &state) { DragAllBoxes(state, true); }
BENCHMARK(BM_DragAllBoxes)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// Part of it: the gesture and the moves, with the controller inactive.
void BM_DragAllBoxesWithoutRepaint(benchmark::State &state) { DragAllBoxes(state, false); }
BENCHMARK(BM_DragAllBoxesWithoutRepaint)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// Anchor: the bare repaint of the same view.
void BM_Repaint(benchmark::State &state) {
  TScene &s = Scene(static_cast<int>(state.range(0)));
  for (auto _ : state) s.Controller.Repaint();
}
BENCHMARK(BM_Repaint)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const auto ini = std::filesystem::temp_directory_path() / ("vdr_bench_tools_" + std::to_string(::getpid()) + ".ini");
  SetOptionsFileName(ini.string());
  RegisterDataClasses();
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  scenes.clear();
  FreeOptions();
  std::filesystem::remove(ini);
  std::filesystem::remove(ini.string() + "~");
  return 0;
}
