// The ZQR model at scale: a process of N tasks with their boxes, arrows and
// bindings, built with the data factory, loaded and saved; and single element
// operations on a document of that size.
//
// "Model" runs use a do-nothing checker (the model's own cost); "Checked" runs
// use the program's checker, as the editors do.
#include <benchmark/benchmark.h>

#include <map>
#include <vector>
#include <memory>

#include "model/check/zqrchecker.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrprogram.h"
#include "model/zqr/zqrview.h"

namespace {

TZQRChecker &NullChecker() {
  static TZQRChecker checker;
  return checker;
}

// Builds a process of n activities chained in both views, each pair joined by
// a binding; the control-flow boxes come from the checker when it makes them.
void BuildProcess(TZQRDataModel &model, TZQRDataFactory &f, int n) {
  TRootDataObject *root = model.Root();
  auto program = f.NewProgram(root, "Step");
  f.AddParam(program.get(), "INBOX", "in", "String", "");
  f.AddParam(program.get(), "OUTBOX", "out", "String", "");
  As<TZQRAccessMethod>(program->AddChild("ACCESS"))->SetCommand("step %in%");
  auto process = f.NewProcess(root, "Big");
  auto cf = process->FindView("ControlFlow");
  auto df = process->FindView("DataFlow");
  std::string prevTask, prevCF, prevDF;
  for (int i = 0; i < n; ++i) {
    auto task = f.NewActivity(process.get(), "", "Step");
    // The checker appends the task's box, when it makes one.
    pugi::xml_node last = cf->GetContainer("BOXES").last_child();
    std::string cfBox = GetStrAttr(last, "REF") == task->GetOID() ? GetStrAttr(last, "OID") : std::string();
    if (cfBox.empty()) {
      auto box = f.NewRefBox(cf.get(), task->GetOID(), bkActivity);
      box->SetRect(TRRect{0, -2.0 * i, 2.5, -2.0 * i - 1.5});
      cfBox = box->GetOID();
    }
    auto dfBox = f.NewRefBox(df.get(), task->GetOID(), bkActivity);
    dfBox->SetRect(TRRect{4.0 * i, 0, 4.0 * i + 2.5, -1.5});
    if (!prevTask.empty()) {
      f.NewArrow(cf.get(), prevCF, cfBox);
      f.NewBinding(process.get(), prevTask, "PARAM3", task->GetOID(), "PARAM2");
      f.NewArrow(df.get(), prevDF, dfBox->GetOID());
    }
    prevTask = task->GetOID();
    prevCF = cfBox;
    prevDF = dfBox->GetOID();
  }
}

// The factory alone, without box placement.
void BuildProcessPlain(TZQRDataModel &model, TZQRDataFactory &f, int n) {
  TRootDataObject *root = model.Root();
  f.NewProgram(root, "Step");
  auto process = f.NewProcess(root, "Big");
  auto cf = process->FindView("ControlFlow");
  auto df = process->FindView("DataFlow");
  std::string prevTask, prevCF, prevDF;
  for (int i = 0; i < n; ++i) {
    auto task = f.NewActivity(process.get(), "", "Step");
    auto cfBox = f.NewRefBox(cf.get(), task->GetOID(), bkActivity);
    auto dfBox = f.NewRefBox(df.get(), task->GetOID(), bkActivity);
    if (!prevTask.empty()) {
      f.NewArrow(cf.get(), prevCF, cfBox->GetOID());
      f.NewBinding(process.get(), prevTask, "PARAM3", task->GetOID(), "PARAM2");
      f.NewArrow(df.get(), prevDF, dfBox->GetOID());
    }
    prevTask = task->GetOID();
    prevCF = cfBox->GetOID();
    prevDF = dfBox->GetOID();
  }
}

// Document text of a process of n tasks (built once per size).
const std::string &DocumentText(int n) {
  static std::map<int, std::string> texts;
  auto it = texts.find(n);
  if (it != texts.end()) return it->second;
  TZQRCheckerScope scope(&NullChecker());
  TZQRDataModel model;
  TZQRDataFactory f;
  BuildProcessPlain(model, f, n);
  return texts[n] = model.GetXML();
}

// A fresh document of n tasks per iteration, made by build.
void BuildEach(benchmark::State &state, void (*build)(TZQRDataModel &, TZQRDataFactory &, int)) {
  RegisterDataClasses();
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    TZQRDataModel model;
    TZQRDataFactory f;
    build(model, f, n);
    benchmark::DoNotOptimize(model.GetMaxID());
  }
  state.SetComplexityN(n);
}

void BM_BuildModel(benchmark::State &state) {
  TZQRCheckerScope scope(&NullChecker());
  BuildEach(state, BuildProcessPlain);
}
BENCHMARK(BM_BuildModel)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_BuildChecked(benchmark::State &state) { BuildEach(state, BuildProcess); }
BENCHMARK(BM_BuildChecked)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_LoadSave(benchmark::State &state) {
  RegisterDataClasses();
  TZQRCheckerScope scope(&NullChecker());
  const std::string &text = DocumentText(static_cast<int>(state.range(0)));
  TZQRDataModel model;
  for (auto _ : state) {
    model.SetXML(text);
    std::string out = model.GetXML();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()) * 2);
  state.counters["doc_kB"] = static_cast<double>(text.size()) / 1024;
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadSave)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();

// Single operations on a loaded document of n tasks.
class TLoaded {
public:
  explicit TLoaded(int n) {
    RegisterDataClasses();
    model.SetXML(DocumentText(n));
    process = As<TZQRProcess>(model.Root()->FindChildByName("PROCS", "PROC", "Big"));
    auto nodes = process->ChildNodes("TASKS", "ACTIVITY");
    middle = As<TZQRActivity>(model.ObjectForNode(nodes[nodes.size() / 2]));
  }
  TZQRDataModel model;
  TZQRDataFactory factory;
  std::unique_ptr<TZQRProcess> process;
  std::unique_ptr<TZQRActivity> middle;
};

// One task made and deleted again per iteration; only the making is timed.
// An empty name has the factory generate one.
void NewActivityEach(benchmark::State &state, const char *name) {
  TZQRCheckerScope scope(&NullChecker());
  TLoaded doc(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto task = doc.factory.NewActivity(doc.process.get(), name, "Step");
    state.PauseTiming();
    TDataObjectPtr w = std::move(task);
    doc.model.DeleteObject(w);
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}

void BM_NewActivityNamed(benchmark::State &state) { NewActivityEach(state, "Extra"); }
BENCHMARK(BM_NewActivityNamed)->Arg(100)->Arg(1000)->Arg(10000)->Complexity();

void BM_NewActivityGenerated(benchmark::State &state) { NewActivityEach(state, ""); }
BENCHMARK(BM_NewActivityGenerated)->Arg(100)->Arg(1000)->Arg(10000)->Complexity();

// Generated names one after another, as a user adds tasks: the scope is read
// once, not for every name (the deletions between batches are not timed, and
// the first name after them reads the scope again).
void BM_NewActivityGeneratedInARow(benchmark::State &state) {
  TZQRCheckerScope scope(&NullChecker());
  TLoaded doc(static_cast<int>(state.range(0)));
  constexpr int Batch = 256;
  std::vector<TDataObjectPtr> made;
  made.reserve(Batch);
  for (auto _ : state) {
    made.push_back(doc.factory.NewActivity(doc.process.get(), "", "Step"));
    if (made.size() == Batch) {
      state.PauseTiming();
      for (auto &w : made) doc.model.DeleteObject(w);
      made.clear();
      doc.model.ClearObjects();
      doc.process = As<TZQRProcess>(doc.model.Root()->FindChildByName("PROCS", "PROC", "Big"));
      doc.factory.NewActivity(doc.process.get(), "", "Step"); // reads the scope again
      state.ResumeTiming();
    }
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_NewActivityGeneratedInARow)->Arg(100)->Arg(1000)->Arg(10000)->Complexity();

void BM_TaskReference(benchmark::State &state) {
  TZQRCheckerScope scope(&NullChecker());
  TLoaded doc(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TDataObjectPtr ref = doc.middle->GetReference();
    auto process = doc.middle->GetProcess();
    benchmark::DoNotOptimize(ref.get());
    benchmark::DoNotOptimize(process.get());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TaskReference)->Arg(100)->Arg(1000)->Arg(10000)->Complexity();

void BM_TaskEdit(benchmark::State &state) {
  TZQRCheckerScope scope(&NullChecker());
  TLoaded doc(static_cast<int>(state.range(0)));
  int i = 0;
  for (auto _ : state) {
    doc.middle->SetName((++i & 1) ? "Renamed" : "Again");
    doc.middle->SetMerge(i & 1);
    doc.middle->SetProgram("Step");
    benchmark::DoNotOptimize(doc.middle->GetDescription());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TaskEdit)->Arg(100)->Arg(1000)->Arg(10000)->Complexity();

void BM_FindByOID(benchmark::State &state) {
  TZQRCheckerScope scope(&NullChecker());
  TLoaded doc(static_cast<int>(state.range(0)));
  const std::string oid = doc.middle->GetOID();
  for (auto _ : state) {
    TDataObjectPtr hit = doc.process->FindChildByOID("TASKS", "ACTIVITY", oid);
    benchmark::DoNotOptimize(hit.get());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FindByOID)->Arg(100)->Arg(1000)->Arg(10000)->Complexity();

} // namespace

BENCHMARK_MAIN();
