// Painting a generated data-flow view at zoom 30 with its hit spots, and
// finding the element under a pixel, at 1,000 and 3,000 boxes.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include <QGuiApplication>

#include "qt_bench_main.h"
#include "view_generator.h"
#include "views/painter.h"
#include "views/renderer.h"

namespace {

struct TPaintedView {
  TZQRDataModel Model;
  TGeneratedView Info;
  std::unique_ptr<TZQRView> View;
  TPainter Painter;
  TSpotter Spotter;
  TBMPRenderer Renderer;
};

// One loaded and painted view per size: the first paint fits the boxes (and
// so moves the extent), the second leaves the picture at its lasting size.
TPaintedView &PaintedView(int boxes) {
  static std::map<int, std::unique_ptr<TPaintedView>> views;
  auto &slot = views[boxes];
  if (!slot) {
    slot = std::make_unique<TPaintedView>();
    slot->View = LoadGeneratedView(slot->Model, boxes, slot->Info);
    slot->Painter.SetView(slot->View.get());
    slot->Renderer.SetScale(TRPoint{30, 30});
    slot->Renderer.SetSpotter(&slot->Spotter);
    slot->Renderer.Render(slot->Painter);
    slot->Renderer.Render(slot->Painter);
  }
  return *slot;
}

void BM_PaintDataFlowView(benchmark::State &state) {
  TPaintedView &v = PaintedView(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    v.Renderer.Render(v.Painter);
    benchmark::DoNotOptimize(v.Renderer.Bitmap().constBits());
  }
  state.counters["boxes"] = v.Info.Boxes;
  state.counters["arrows"] = v.Info.Arrows;
  state.counters["spots"] = v.Spotter.Count();
  state.counters["pixels"] = static_cast<double>(v.Renderer.Bitmap().width()) * v.Renderer.Bitmap().height();
}
BENCHMARK(BM_PaintDataFlowView)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_FindAt(benchmark::State &state) {
  TPaintedView &v = PaintedView(static_cast<int>(state.range(0)));
  int w = v.Renderer.Bitmap().width();
  int h = v.Renderer.Bitmap().height();
  // Walk a coarse raster of the picture so hits and misses both occur.
  int i = 0;
  int hits = 0;
  for (auto _ : state) {
    TPoint p{(i * 37) % w, (i * 53) % h};
    pugi::xml_node node = v.Spotter.FindAt(p);
    hits += node ? 1 : 0;
    benchmark::DoNotOptimize(node);
    ++i;
  }
  state.counters["hit_ratio"] = i ? static_cast<double>(hits) / i : 0;
}
BENCHMARK(BM_FindAt)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return RunQtBenchmarks<QGuiApplication>(argc, argv, "viewpaint"); }
