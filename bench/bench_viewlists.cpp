// Lists and the field grid on big documents: a program list of 10,000
// programs reloaded and painted for the first time, a repaint of its visible
// page from the per-item pictures, and the field grid over a program of
// 1,000 parameters bound and painted; each beside its anchor (the bare
// collection of the children, the bare drawing of the visible rows' texts,
// the bare reading of the parameters' cells).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include "model/check/zqrchecker_facade.h"
#include "model/zqr/zqrmodel.h"
#include "qt/framegrid.h"
#include "qt/framelister.h"
#include "qt_bench_main.h"

namespace {

std::string ProgramsDocument(int programs, int params) {
  std::string xml = "<ZQR VER=\"1.0\" MAXID=\"" + std::to_string(programs * (params + 1) + 10) +
                    "\"><PROCS></PROCS><PROGRAMS>";
  int oid = 1;
  for (int i = 0; i < programs; ++i) {
    xml += "<PROGRAM OID=\"PROGRAM" + std::to_string(oid++) + "\" NAME=\"Program" + std::to_string(i) +
           "\" RESTART=\"0\"><INBOX>";
    for (int p = 0; p < params; ++p)
      xml += "<PARAM OID=\"PARAM" + std::to_string(oid++) + "\" TYPE=\"String\" NAME=\"param" + std::to_string(p) +
             "\" VALUE=\"v" + std::to_string(p) + "\"/>";
    xml += "</INBOX><OUTBOX></OUTBOX><ACCESS></ACCESS></PROGRAM>";
  }
  return xml + "</PROGRAMS><RESOURCES></RESOURCES></ZQR>";
}

struct TListScene {
  TZQRDataModel Model;
  QWidget Window;
  TFrameZQRLister *Lister;
  TListScene() {
    Model.SetXML(ProgramsDocument(10000, 0));
    auto *l = new QVBoxLayout(&Window);
    Lister = new TFrameZQRLister(&Window);
    l->addWidget(Lister);
    Window.resize(400, 700);
    Window.show();
    Lister->SetKind(1);
    Lister->SetDataObject(Model.Root());
    QCoreApplication::processEvents();
  }
  QWidget *Viewport() const { return Lister->TheList()->DGrid()->viewport(); }
};

// One scene of each kind, made by the first benchmark that needs it and
// freed before the application.
template <class T> std::unique_ptr<T> &SceneSlot() {
  static std::unique_ptr<T> scene;
  return scene;
}
template <class T> T &Scene() {
  std::unique_ptr<T> &scene = SceneSlot<T>();
  if (!scene) scene = std::make_unique<T>();
  return *scene;
}
TListScene &ListScene() { return Scene<TListScene>(); }

// Anchor: the children collected by the checker, as the list's reload does first.
void BM_CollectPrograms10000(benchmark::State &state) {
  TListScene &s = ListScene();
  TZQRNamedNodes items;
  for (auto _ : state) {
    ZQRCheckerFacade().CollectChildAttrValuesWithNodes(s.Model.Root(), "PROGRAMS", "PROGRAM", "OID", items);
    benchmark::DoNotOptimize(items.data());
  }
}
BENCHMARK(BM_CollectPrograms10000)->Unit(benchmark::kMillisecond);

// Reload of the three-column program list and its first paint.
void BM_ListReloadFirstPaint10000(benchmark::State &state) {
  TListScene &s = ListScene();
  for (auto _ : state) {
    s.Lister->Reload();
    s.Viewport()->repaint();
  }
  state.counters["drawn"] = s.Lister->TheList()->TakeRenderCount() / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ListReloadFirstPaint10000)->Unit(benchmark::kMillisecond);

// Anchor: the visible rows' texts drawn straight onto an image of the page.
void BM_DrawVisibleRowsBare(benchmark::State &state) {
  TListScene &s = ListScene();
  TFrameTheList *list = s.Lister->TheList();
  QImage image(s.Viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  int rows = list->DGrid()->VisibleRows() + 1;
  for (auto _ : state) {
    QPainter p(&image);
    p.setFont(list->ItemFont());
    p.fillRect(image.rect(), Qt::white);
    for (int r = 0; r < rows && r < list->Count(); ++r)
      for (int c = 0; c < list->Columns().Count(); ++c)
        p.drawText(list->Columns().Offset(c) + 2, (r + 1) * list->Layout().RowHeight + 12,
                   QString::fromStdString(list->CellTexts(r)[c]));
  }
}
BENCHMARK(BM_DrawVisibleRowsBare)->Unit(benchmark::kMicrosecond);

// A repaint of the visible page: every row copied from its picture.
void BM_ListRepaintPage(benchmark::State &state) {
  TListScene &s = ListScene();
  s.Viewport()->repaint();
  s.Lister->TheList()->TakeRenderCount();
  for (auto _ : state) s.Viewport()->repaint();
  state.counters["drawn"] = s.Lister->TheList()->TakeRenderCount();
}
BENCHMARK(BM_ListRepaintPage)->Unit(benchmark::kMicrosecond);

struct TGridScene {
  TZQRDataModel Model;
  QWidget Window;
  TFrameGrid *Grid;
  TDataObjectPtr Program;
  TGridScene() {
    Model.SetXML(ProgramsDocument(1, 1000));
    Program = Model.ObjectForNode(Model.DocumentElement().child("PROGRAMS").first_child());
    auto *l = new QVBoxLayout(&Window);
    Grid = new TFrameGrid(&Window);
    Grid->SetGroupTag("INBOX");
    Grid->SetColumns({"NAME", "TYPE", "VALUE"}, {"Name", "Type", "Default Value"});
    l->addWidget(Grid);
    Window.resize(500, 400);
    Window.show();
    QCoreApplication::processEvents();
  }
};

TGridScene &GridScene() { return Scene<TGridScene>(); }

// Anchor: every cell of the 1,000 parameters read from the document.
void BM_ReadParameterCellsBare(benchmark::State &state) {
  TGridScene &s = GridScene();
  for (auto _ : state) {
    size_t total = 0;
    for (pugi::xml_node p : s.Program->Node().child("INBOX").children())
      total += GetStrAttr(p, "NAME").size() + GetStrAttr(p, "TYPE").size() + GetStrAttr(p, "VALUE").size();
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ReadParameterCellsBare)->Unit(benchmark::kMicrosecond);

// The field grid bound to a program of 1,000 parameters and painted.
void BM_FieldGridBindPaint1000(benchmark::State &state) {
  TGridScene &s = GridScene();
  for (auto _ : state) {
    s.Grid->SetOwnerObject(nullptr);
    s.Grid->SetOwnerObject(s.Program.get());
    s.Grid->DGrid()->viewport()->repaint();
  }
  state.counters["rows"] = s.Grid->RowCount();
}
BENCHMARK(BM_FieldGridBindPaint1000)->Unit(benchmark::kMillisecond);

// The same grid scrolled to its last page and painted.
void BM_FieldGridLastPage1000(benchmark::State &state) {
  TGridScene &s = GridScene();
  s.Grid->SetOwnerObject(s.Program.get());
  for (auto _ : state) {
    s.Grid->DGrid()->scrollToBottom();
    s.Grid->DGrid()->viewport()->repaint();
    s.Grid->DGrid()->scrollToTop();
  }
}
BENCHMARK(BM_FieldGridLastPage1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  return RunQtBenchmarks<QApplication>(argc, argv, "vdr_bench_lists", [] {
    SceneSlot<TListScene>().reset();
    SceneSlot<TGridScene>().reset();
  });
}
