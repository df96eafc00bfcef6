// The process designer's view commands end to end beside their bare core
// parts, in one run: a layout action of the graph frame (undo snapshot,
// layout, repaint) on a generated 1,000-box data-flow view, acyclic and
// cyclic, beside the bare layout (the cyclic view also at 100, 200 and 500
// boxes), and the recursive fan-in of a 1,000-task process beside the frame's
// whole "Fan In (recursive)" (new view, top-down layout, repaint).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <QApplication>

#include "model/base/dbg.h"
#include "model/doc/dataxml.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrview.h"
#include "qt_bench_main.h"
#include "view_generator.h"
#include "views/controller.h"
#include "views/core/neighbourselection.h"
#include "views/framecontrolflow.h"
#include "views/layout/layoutview_model.h"

namespace {

// A process of `tasks` tasks: task i reads the output of task i - 1 and of
// task i / 2, so fanning in from the last task reaches every task. Its
// data-flow view shows the last task only.
std::string ChainDocument(int tasks) {
  std::string taskXml, binds;
  for (int i = 0; i < tasks; ++i) {
    taskXml += "<ACTIVITY OID=\"ACTIVITY" + std::to_string(1000 + i) + "\" ACT=\"initial(STARTUP)\" COND=\"TRUE\" "
               "NAME=\"T" + std::to_string(i) + "\" PROGRAM=\"Work\" PROGRAMID=\"PROGRAM10\"/>";
    if (i == 0) continue;
    auto bind = [&](int source, const char *param, int n) {
      binds += "<BIND OID=\"BIND" + std::to_string(10000 + 2 * i + n) + "\" SRCTID=\"ACTIVITY" +
               std::to_string(1000 + source) + "\" SRCPID=\"PARAM13\" SRCTYP=\"0\" DESTTID=\"ACTIVITY" +
               std::to_string(1000 + i) + "\" DESTPID=\"" + param + "\" DESTTYP=\"0\"/>";
    };
    bind(i - 1, "PARAM11", 0);
    if (i / 2 != i - 1) bind(i / 2, "PARAM12", 1);
  }
  const std::string last = "ACTIVITY" + std::to_string(1000 + tasks - 1);
  return "<ZQR VER=\"1.0\" MAXID=\"50000\"><PROCS><PROC OID=\"PROC1\" NAME=\"Chain\"><VIEWS>"
         "<VIEW OID=\"VIEW2\" PAPER=\"-15;-15;15;15\" NAME=\"DataFlow\" DIRTY=\"false\"><BOXES>"
         "<RBOX OID=\"RBOX3\" REF=\"" + last + "\" TYPE=\"0\" X=\"0\" Y=\"0\" DX=\"2.5\" DY=\"1.5\"/>"
         "</BOXES><ARROWS></ARROWS></VIEW></VIEWS><TASKS>" + taskXml + "</TASKS><DATAFLOW>" + binds +
         "</DATAFLOW></PROC></PROCS><PROGRAMS><PROGRAM OID=\"PROGRAM10\" NAME=\"Work\"><INBOX>"
         "<PARAM OID=\"PARAM11\" TYPE=\"String\" NAME=\"a\" VALUE=\"\"/>"
         "<PARAM OID=\"PARAM12\" TYPE=\"String\" NAME=\"b\" VALUE=\"\"/></INBOX><OUTBOX>"
         "<PARAM OID=\"PARAM13\" TYPE=\"String\" NAME=\"out\" VALUE=\"\"/></OUTBOX></PROGRAM></PROGRAMS>"
         "<RESOURCES></RESOURCES></ZQR>";
}

// The generated grid view, whose last row's outputs feed the first rows
// again (a cyclic data flow), or with those arrows left out (acyclic).
std::string LayoutDocument(int boxes, bool acyclic, TGeneratedView &info) {
  const std::string doc = GenerateDataFlowDocument(boxes, info);
  if (!acyclic) return doc;
  pugi::xml_document xml;
  xml.load_string(doc.c_str());
  pugi::xml_node view = xml.find_node([&](pugi::xml_node n) { return GetStrAttr(n, "OID") == info.ViewOID; });
  std::unordered_map<std::string, double> top;
  for (pugi::xpath_node b : view.select_nodes(".//RBOX"))
    top[GetStrAttr(b.node(), "OID")] = b.node().attribute("Y").as_double();
  std::vector<pugi::xml_node> upward;
  for (pugi::xml_node a = view.child("ARROWS").child("ARROW"); a; a = a.next_sibling("ARROW"))
    if (top[GetStrAttr(a, "ID2")] > top[GetStrAttr(a, "ID1")]) upward.push_back(a);
  for (pugi::xml_node a : upward) view.child("ARROWS").remove_child(a);
  info.Arrows -= static_cast<int>(upward.size());
  std::ostringstream out;
  xml.save(out, "", pugi::format_raw);
  return out.str();
}

// A frame with its controller showing the view, as the design page hosts it.
struct TDesigner {
  TZQRDataModel Model;
  TController Controller;
  TFrameControlFlow Frame;
  TDesigner() {
    Controller.SetDataModel(&Model);
    Frame.SetModel(&Model);
    Frame.SetController(&Controller);
    Frame.OnViewChanged = [](TFrameControlFlow *f, TZQRView *v) { f->SetView(v); };
    Frame.resize(1000, 800);
  }
  void Show(const std::string &doc, const std::string &viewOID) {
    Model.SetXML(doc);
    Frame.SetView(nullptr);
    auto view = As<TZQRView>(Model.ObjectForNode(Model.FindNodeByOID(viewOID)));
    Frame.SetView(view.get());
  }
};

// With VDR_LAYOUT_DUMP set to a folder, each run of BM_LayoutBare leaves the
// laid-out view and the debug log's lines of the layout there
// ("grid-<boxes>-<acyclic>.xml"), so that two builds' drawings can be
// compared byte for byte.
void DumpLayout(TZQRView &view, int boxes, bool acyclic) {
  const char *folder = std::getenv("VDR_LAYOUT_DUMP");
  if (!folder || !*folder) return;
  std::ofstream out(std::string(folder) + "/grid-" + std::to_string(boxes) + "-" + (acyclic ? "1" : "0") + ".xml",
                    std::ios::binary | std::ios::trunc);
  out << GetNodeXML(view.Node()) << "\n";
  for (const std::string &line : Dbg().Lines()) out << line << "\n";
}

void BM_LayoutBare(benchmark::State &state) {
  TGeneratedView info;
  const bool acyclic = state.range(1) != 0;
  const std::string doc = LayoutDocument(static_cast<int>(state.range(0)), acyclic, info);
  TZQRDataModel model;
  std::unique_ptr<TZQRView> view;
  for (auto _ : state) {
    state.PauseTiming();
    model.SetXML(doc);
    view = As<TZQRView>(model.ObjectForNode(model.FindNodeByOID(info.ViewOID)));
    Dbg().Clear();
    state.ResumeTiming();
    layout::ApplyLayoutToView(*view, "LAYOUT_HIERARCHY");
  }
  if (view) DumpLayout(*view, static_cast<int>(state.range(0)), acyclic);
  state.counters["boxes"] = info.Boxes;
  state.counters["arrows"] = info.Arrows;
}
// Second argument: 1 acyclic, 0 with the arrows that close cycles (the layered
// layout's depth-first cycle breaking then makes a layer of nearly every box).
BENCHMARK(BM_LayoutBare)
    ->Args({1000, 1})
    ->Args({100, 0})
    ->Args({200, 0})
    ->Args({500, 0})
    ->Args({1000, 0})
    ->Unit(benchmark::kMillisecond);

void BM_LayoutActionEndToEnd(benchmark::State &state) {
  TGeneratedView info;
  const std::string doc = LayoutDocument(static_cast<int>(state.range(0)), state.range(1) != 0, info);
  TDesigner d;
  int paints = 0;
  for (auto _ : state) {
    state.PauseTiming();
    d.Show(doc, info.ViewOID);
    const int before = d.Controller.PaintCount();
    state.ResumeTiming();
    d.Frame.RunLayoutAction("A_LayoutHierarchy_TopDown");
    paints += d.Controller.PaintCount() - before;
  }
  state.counters["boxes"] = info.Boxes;
  state.counters["arrows"] = info.Arrows;
  state.counters["repaints"] = benchmark::Counter(paints, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LayoutActionEndToEnd)->Args({1000, 1})->Args({1000, 0})->Unit(benchmark::kMillisecond);

void BM_FanInRecursiveBare(benchmark::State &state) {
  const std::string doc = ChainDocument(static_cast<int>(state.range(0)));
  TZQRDataModel model;
  size_t arrows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    model.SetXML(doc);
    auto view = As<TZQRView>(model.ObjectForNode(model.FindNodeByOID("VIEW2")));
    model.Selection().Select(model.FindNodeByOID("RBOX3"));
    state.ResumeTiming();
    auto built = TNeighbourSelectionManager(nsFanIn, view.get()).BuildView();
    arrows = built->ChildNodes("ARROWS", "ARROW").size();
  }
  state.counters["tasks"] = static_cast<double>(state.range(0));
  state.counters["arrows"] = static_cast<double>(arrows);
}
BENCHMARK(BM_FanInRecursiveBare)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_FanInRecursiveAction(benchmark::State &state) {
  const std::string doc = ChainDocument(static_cast<int>(state.range(0)));
  TDesigner d;
  for (auto _ : state) {
    state.PauseTiming();
    d.Show(doc, "VIEW2");
    d.Model.Selection().Select(d.Model.FindNodeByOID("RBOX3"));
    state.ResumeTiming();
    d.Frame.A_SelectConnectedExecute(nsFanIn);
  }
  state.counters["tasks"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_FanInRecursiveAction)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) { return RunQtBenchmarks<QApplication>(argc, argv, "viewdesigner"); }
