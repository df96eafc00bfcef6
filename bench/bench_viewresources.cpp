// The resources page with 500 hosts, in each of its six looks: the first
// render (the hosts listed and the visible page drawn from nothing) and a
// repaint from the per-host pictures; beside their anchor, the bare drawing
// of the same visible hosts' shapes onto an image, without the page.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include "client/frames/framekvcresource.h"
#include "gui/resource_support.h"
#include "model/zqr/zqrresource.h"
#include "qt/framethumbgrid.h"
#include "qt_bench_main.h"
#include "views/core/resourcepage.h"

namespace {

constexpr int kHosts = 500;

struct TResourceScene {
  TResLiveModel Model{ResManyHosts(kHosts)};
  QWidget Window;
  TFrameKVCResource *Page;
  TResourceScene() {
    auto *l = new QVBoxLayout(&Window);
    Page = new TFrameKVCResource(&Window);
    l->addWidget(Page);
    Window.resize(1000, 700);
    Window.show();
    QCoreApplication::processEvents();
    Page->SetRootData(Model.Live.Root());
    QCoreApplication::processEvents();
  }
  TFrameThumbGrid *Grid() const { return Page->FrameThumbGrid1(); }
  QWidget *Viewport() const { return Grid()->DGrid()->viewport(); }
  // The hosts whose cells are in view.
  int Visible() const {
    const TThumbLayout &l = Grid()->Layout();
    return std::min(kHosts, l.Columns * (Grid()->DGrid()->VisibleRows() + 1));
  }
};

std::unique_ptr<TResourceScene> &SceneSlot() {
  static std::unique_ptr<TResourceScene> scene;
  return scene;
}
TResourceScene &Scene() {
  if (!SceneSlot()) SceneSlot() = std::make_unique<TResourceScene>();
  return *SceneSlot();
}

const char *const ModeNames[ResourceViewModeCount] = {"load/mem pie", "load pie", "jobs pie",
                                                      "bars 1",       "bars 2",   "quadrants"};

// Anchor: the visible hosts' figures read and their shapes drawn straight
// onto an image in the cells' places.
void BM_ResourcesBareDraw500(benchmark::State &state) {
  TResourceScene &s = Scene();
  const int mode = static_cast<int>(state.range(0));
  s.Page->SetViewMode(mode);
  QCoreApplication::processEvents();
  TFrameThumbGrid *grid = s.Grid();
  QImage image(s.Viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  const int visible = s.Visible();
  for (auto _ : state) {
    QPainter p(&image);
    p.setFont(grid->ItemFont());
    p.fillRect(image.rect(), Qt::white);
    for (int i = 0; i < visible; ++i) {
      int row = 0, column = 0;
      ThumbCellOf(grid->Layout(), i, row, column);
      const QRect r = grid->DGrid()->CellRect(row, column);
      auto host = As<TZQRHost>(s.Model.Live.ObjectForNode(grid->Items()[i].second));
      const THostPicture picture =
          HostPicture(ReadHostFigures(*host), mode, MakeRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1),
                      TResourceColors());
      PaintHostPicture(p, picture);
    }
  }
  state.SetLabel(ModeNames[mode]);
  state.counters["hosts"] = visible;
}
BENCHMARK(BM_ResourcesBareDraw500)->DenseRange(0, ResourceViewModeCount - 1)->Unit(benchmark::kMillisecond);

// The hosts listed again and the visible page drawn for the first time.
void BM_ResourcesFirstRender500(benchmark::State &state) {
  TResourceScene &s = Scene();
  const int mode = static_cast<int>(state.range(0));
  s.Page->SetViewMode(mode);
  QCoreApplication::processEvents();
  s.Grid()->TakeRenderCount();
  for (auto _ : state) {
    s.Page->RefreshHosts();
    s.Viewport()->repaint();
  }
  state.SetLabel(ModeNames[mode]);
  state.counters["drawn"] = s.Grid()->TakeRenderCount() / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ResourcesFirstRender500)->DenseRange(0, ResourceViewModeCount - 1)->Unit(benchmark::kMillisecond);

// A repaint of the visible page from the hosts' pictures.
void BM_ResourcesRepaint500(benchmark::State &state) {
  TResourceScene &s = Scene();
  const int mode = static_cast<int>(state.range(0));
  s.Page->SetViewMode(mode);
  QCoreApplication::processEvents();
  s.Viewport()->repaint();
  s.Grid()->TakeRenderCount();
  for (auto _ : state) s.Viewport()->repaint();
  state.SetLabel(ModeNames[mode]);
  state.counters["drawn"] = s.Grid()->TakeRenderCount();
}
BENCHMARK(BM_ResourcesRepaint500)->DenseRange(0, ResourceViewModeCount - 1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  return RunQtBenchmarks<QApplication>(argc, argv, "vdr_bench_resources", [] { SceneSlot().reset(); });
}
