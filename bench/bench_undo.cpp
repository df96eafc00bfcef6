// Undo steps on a design document of about 1 MB: what one gesture's snapshot
// costs, and what the ring holds after 128 of them, against the document's
// bare text (the floor of any snapshot) and a ring of plain texts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrprogram.h"
#include "model/zqr/zqrview.h"

namespace {

// Processes of 40 tasks each, with their boxes in both views, each pair of
// neighbours joined by an arrow, until the text reaches 1 MB.
struct TUndoBenchDoc {
  TZQRDataModel Model;
  std::vector<std::string> Boxes;       // every control-flow box, by OID
  std::vector<std::string> Views;       // every control-flow view, by OID

  TUndoBenchDoc() {
    RegisterDataClasses();
    Model.New();
    TZQRDataFactory &f = ZQRDataFactory();
    TRootDataObject *root = Model.Root();
    auto program = f.NewProgram(root, "Step");
    f.AddParam(program.get(), "INBOX", "in", "String", "");
    f.AddParam(program.get(), "OUTBOX", "out", "String", "");
    for (int p = 0; Model.GetXML().size() < 1'000'000; ++p) {
      // Appended, not "P" + ...: keeps the optimised build free of a false overflow warning.
      std::string name = "P";
      name += std::to_string(p);
      auto process = f.NewProcess(root, name);
      auto cf = process->FindView("ControlFlow");
      auto df = process->FindView("DataFlow");
      Views.push_back(cf->GetOID());
      std::string prev;
      for (int i = 0; i < 40; ++i) {
        auto task = f.NewActivity(process.get(), "", "Step");
        // The checker may have made the task's box already.
        pugi::xml_node last = cf->GetContainer("BOXES").last_child();
        auto box = GetStrAttr(last, "REF") == task->GetOID() ? As<TRefBoxObject>(Model.ObjectForNode(last))
                                                              : f.NewRefBox(cf.get(), task->GetOID(), bkActivity);
        box->SetRect(TRRect{(i % 8) * 4.0, -(i / 8) * 3.0, (i % 8) * 4.0 + 2.5, -(i / 8) * 3.0 - 1.5});
        f.NewRefBox(df.get(), task->GetOID(), bkActivity)->SetRect(TRRect{4.0 * i, 0, 4.0 * i + 2.5, -1.5});
        if (!prev.empty()) f.NewArrow(cf.get(), prev, box->GetOID());
        prev = box->GetOID();
        Boxes.push_back(prev);
      }
    }
    Model.UndoRing().Reset();
  }
  double MB() { return double(Model.GetXML().size()) / 1e6; }
  // One box dragged, as the pointer tool does it at the end of a drag.
  void MoveBox(size_t i) {
    TUndoStep step(&Model);
    auto box = As<TBoxObject>(Model.ObjectForNode(Model.FindNodeByOID(Boxes[(i * 7919) % Boxes.size()])));
    box->MoveBy(0.5, -0.25);
  }
  // Every box of one view dragged at once.
  void MoveView(size_t i) {
    TUndoStep step(&Model);
    auto view = As<TZQRView>(Model.ObjectForNode(Model.FindNodeByOID(Views[i % Views.size()])));
    for (pugi::xml_node b : view->ChildNodes("BOXES", "RBOX"))
      As<TBoxObject>(Model.ObjectForNode(b))->MoveBy(0.5, -0.25);
  }
};

TUndoBenchDoc &Doc() {
  static TUndoBenchDoc doc;
  return doc;
}

// A box dragged: the gesture's undo step, the snapshot included.
void BM_GestureStep(benchmark::State &state) {
  TUndoBenchDoc &d = Doc();
  size_t i = 0;
  for (auto _ : state) d.MoveBox(i++);
  state.counters["doc_MB"] = d.MB();
}

// The snapshot alone, after a small change.
void BM_Snapshot(benchmark::State &state) {
  TUndoBenchDoc &d = Doc();
  pugi::xml_node box = d.Model.FindNodeByOID(d.Boxes[0]);
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SetIntAttr(box, "X", ++i);
    state.ResumeTiming();
    d.Model.Snapshot();
  }
  state.counters["doc_MB"] = d.MB();
}

// The anchor: the same snapshot kept as a plain whole text in a slot of
// its own, as a ring without shared pieces does.
void BM_PlainSnapshot(benchmark::State &state) {
  TUndoBenchDoc &d = Doc();
  pugi::xml_node box = d.Model.FindNodeByOID(d.Boxes[0]);
  std::vector<std::string> slots(128);
  size_t slot = 0;
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SetIntAttr(box, "X", ++i);
    state.ResumeTiming();
    slots[slot++ % slots.size()] = d.Model.GetXML();
  }
  state.counters["doc_MB"] = d.MB();
}

// The floor: the document's text, which every snapshot starts from.
void BM_DocumentText(benchmark::State &state) {
  TUndoBenchDoc &d = Doc();
  for (auto _ : state) benchmark::DoNotOptimize(d.Model.GetXML().size());
  state.counters["doc_MB"] = d.MB();
}

// The ring after 128 gestures, against 128 plain copies of the text.
template <class TGesture> void RingAfter128(benchmark::State &state, TGesture gesture) {
  TUndoBenchDoc &d = Doc();
  for (auto _ : state) {
    d.Model.UndoRing().Reset();
    for (size_t i = 0; i < 128; ++i) gesture(d, i);
  }
  const double doc = d.MB();
  state.counters["doc_MB"] = doc;
  state.counters["ring_MB"] = double(d.Model.UndoRing().MemoryUsage()) / 1e6;
  state.counters["plain_ring_MB"] = 128 * doc;
  state.counters["undo_steps"] = d.Model.CanUndo() ? 127 : 0;
}

void BM_RingAfter128BoxDrags(benchmark::State &state) {
  RingAfter128(state, [](TUndoBenchDoc &d, size_t i) { d.MoveBox(i); });
}

void BM_RingAfter128ViewDrags(benchmark::State &state) {
  RingAfter128(state, [](TUndoBenchDoc &d, size_t i) { d.MoveView(i); });
}

double Fastest(const std::vector<double> &v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

} // namespace

BENCHMARK(BM_DocumentText)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSnapshot)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Snapshot)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GestureStep)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RingAfter128BoxDrags)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RingAfter128ViewDrags)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
