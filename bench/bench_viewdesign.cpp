// The process design page: a rebuild of the package tree over 1,000
// processes of 10 tasks each, beside the bare walk over the document that
// reads the same names and keys; and the idle moment after one new arrow in
// a 1,000-box data-flow view shown on the page, beside the bare re-derivation
// of the view.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <QApplication>

#include "model/check/zqrchecker_facade.h"
#include "model/doc/datamodel.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrview.h"
#include "qt/appev.h"
#include "shell/framepackagetree.h"
#include "shell/frameprocdesign.h"
#include "view_generator.h"

namespace {

// processes x tasks (8 activities, 2 sub-processes each), two views each.
std::string PackageDocument(int processes, int tasks) {
  std::string doc = "<ZQR VER=\"1.0\" MAXID=\"1000000\"><PROCS>";
  int oid = 100;
  for (int p = 0; p < processes; ++p) {
    const std::string n = std::to_string(p);
    doc += "<PROC OID=\"PROC" + std::to_string(oid++) + "\" NAME=\"Process" + n + "\"><VIEWS>";
    doc += "<VIEW OID=\"VIEW" + std::to_string(oid++) + "\" NAME=\"ControlFlow\"/>";
    doc += "<VIEW OID=\"VIEW" + std::to_string(oid++) + "\" NAME=\"DataFlow\"/></VIEWS><TASKS>";
    for (int t = 0; t < tasks; ++t) {
      if (t % 5 == 4)
        doc += "<SUBPROC OID=\"SUBPROC" + std::to_string(oid++) + "\" NAME=\"Sub" + std::to_string(t) +
               "\" PROCESS=\"Process0\" PROCESSID=\"PROC100\"/>";
      else
        doc += "<ACTIVITY OID=\"ACTIVITY" + std::to_string(oid++) + "\" NAME=\"Task" + std::to_string(t) +
               "\" PROGRAM=\"Work\" PROGRAMID=\"PROGRAM10\"/>";
    }
    doc += "</TASKS></PROC>";
  }
  doc += "</PROCS><PROGRAMS><PROGRAM OID=\"PROGRAM10\" NAME=\"Work\"/></PROGRAMS><RESOURCES></RESOURCES></ZQR>";
  return doc;
}

struct TPackageScene {
  TZQRDataModel Model;
  TPackageScene() { Model.SetXML(PackageDocument(1000, 10)); }
};

TPackageScene &PackageScene() {
  static TPackageScene scene;
  return scene;
}

// Anchor: the names and keys the tree shows, read from the document.
void BM_BarePackageWalk(benchmark::State &state) {
  TPackageScene &s = PackageScene();
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    pugi::xml_node procs = s.Model.Root()->Node().child("PROCS");
    for (pugi::xml_node p = procs.child("PROC"); p; p = p.next_sibling("PROC")) {
      bytes += GetStrAttr(p, "NAME").size();
      for (pugi::xml_node v = p.child("VIEWS").child("VIEW"); v; v = v.next_sibling("VIEW"))
        bytes += GetStrAttr(v, "NAME").size();
      for (pugi::xml_node t = p.child("TASKS").first_child(); t; t = t.next_sibling())
        if (auto task = s.Model.ObjectForNode(t)) bytes += task->GetKey().size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["chars"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BarePackageWalk)->Unit(benchmark::kMillisecond);

// The whole rebuild: nodes, sorting, expansion and the selection found again.
void BM_PackageTreeRebuild(benchmark::State &state) {
  TPackageScene &s = PackageScene();
  TFramePackageTree tree;
  tree.resize(300, 800);
  tree.show();
  tree.SetModel(&s.Model);
  tree.SetRoot(s.Model.Root());
  tree.SelectProcess(std::string("Process500"));
  for (auto _ : state) tree.Rebuild();
  state.counters["nodes"] = static_cast<double>(tree.ProcessesNode()->childCount());
  tree.SetModel(nullptr);
}
BENCHMARK(BM_PackageTreeRebuild)->Unit(benchmark::kMillisecond);

// Output and input parameter boxes of the generated view, for new arrows.
struct TArrowEnds {
  std::vector<std::string> Outputs, Inputs;
  explicit TArrowEnds(TZQRView *view) {
    for (pugi::xml_node b = view->Node().child("BOXES").child("RBOX"); b; b = b.next_sibling("RBOX"))
      for (pugi::xml_node p = b.child("BOXES").child("RBOX"); p; p = p.next_sibling("RBOX"))
        (GetIntAttr(p, "TYPE") == bkOutputParam ? Outputs : Inputs).push_back(GetStrAttr(p, "OID"));
  }
};

// One arrow more (paused), then the re-derivation it asks for. The arrow
// goes again (paused) so every round starts from the same view.
template <class F> void ArrowRounds(benchmark::State &state, TZQRDataModel &model, TZQRView *view, F &&rederive) {
  TArrowEnds ends(view);
  size_t k = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string &from = ends.Outputs[k % ends.Outputs.size()];
    const std::string &to = ends.Inputs[(k * 7 + ends.Inputs.size() / 2) % ends.Inputs.size()];
    ++k;
    auto arrow = ZQRDataFactory().NewArrow(view, from, to);
    state.ResumeTiming();
    rederive();
    state.PauseTiming();
    if (arrow && arrow->Valid()) {
      model.DeleteObject(arrow.get());
      ZQRCheckerFacade().SyncViewIfDirty(view);
    }
    state.ResumeTiming();
  }
}

// Anchor: the checker's re-derivation of the view alone.
void BM_BareViewRederive(benchmark::State &state) {
  TZQRDataModel model;
  TGeneratedView info;
  auto view = LoadGeneratedView(model, 1000, info);
  ZQRCheckerFacade().SyncViewIfDirty(view.get());
  ArrowRounds(state, model, view.get(), [&] { ZQRCheckerFacade().SyncViewIfDirty(view.get()); });
  state.counters["boxes"] = info.Boxes;
}
BENCHMARK(BM_BareViewRederive)->Unit(benchmark::kMillisecond);

// The idle moment of the application with the view on the design page.
void BM_IdleRederiveOnPage(benchmark::State &state) {
  TZQRDataModel model;
  TGeneratedView info;
  auto view = LoadGeneratedView(model, 1000, info);
  ZQRCheckerFacade().SyncViewIfDirty(view.get());
  TFrameProcDesign page;
  page.resize(900, 600);
  page.show();
  page.SetRoot(model.Root());
  page.Activate();
  page.SelectView(view.get());
  if (page.CurrentPage() != TFrameProcDesign::PageView) state.SkipWithError("view not shown");
  TAppEv *ev = TAppEv::Instance();
  ArrowRounds(state, model, view.get(), [&] { ev->Idle(); });
  state.counters["boxes"] = info.Boxes;
  page.SetRoot(nullptr);
}
BENCHMARK(BM_IdleRederiveOnPage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const auto ini = std::filesystem::temp_directory_path() / ("vdr_bench_design_" + std::to_string(::getpid()) + ".ini");
  SetOptionsFileName(ini.string());
  RegisterDataClasses();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  FreeOptions();
  std::filesystem::remove(ini);
  std::filesystem::remove(ini.string() + "~");
  return 0;
}
