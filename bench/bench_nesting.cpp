// A data-flow view whose boxes are nested as deep as a file can make them,
// through what a build does with it: load, check, ZQR code and Java code.
// Goal: linear in the depth, 10x the levels in at most 12x the time.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>

#include "generation/zqrgenerator.h"
#include "generation/zqrjcompiler.h"
#include "model/base/dbg.h"
#include "model/check/zqrchecker_facade.h"
#include "model/zqr/zqrmodel.h"

namespace {

// One activity box holding an input parameter box and the next level's
// activity box, depth levels down; the process has one activity and program.
std::string NestedDocument(int depth) {
  std::string boxes;
  boxes.reserve(static_cast<size_t>(depth) * 150);
  for (int i = 0; i < depth; ++i) {
    const std::string n = std::to_string(i);
    boxes += "<RBOX OID=\"RBOXA" + n + "\" TYPE=\"0\" REF=\"ACTIVITY5\" X=\"" + n +
             "\" Y=\"0\" DX=\"2\" DY=\"1\"><BOXES><RBOX OID=\"RBOXP" + n + "\" TYPE=\"3\" REF=\"PARAM3\"/>";
  }
  for (int i = 0; i < depth; ++i) boxes += "</BOXES></RBOX>";
  return "<ZQR VER=\"1.0\" MAXID=\"10\"><PROCS><PROC OID=\"PROC1\" NAME=\"Deep\"><INBOX/><OUTBOX/><TASKS>"
         "<ACTIVITY OID=\"ACTIVITY5\" NAME=\"a\" PROGRAM=\"Prog\" PROGRAMID=\"PROGRAM2\" "
         "ACT=\"initial(STARTUP)\" COND=\"TRUE\"/></TASKS><DATAFLOW/><VIEWS>"
         "<VIEW OID=\"VIEW6\" NAME=\"ControlFlow\"><BOXES/><ARROWS/></VIEW>"
         "<VIEW OID=\"VIEW7\" NAME=\"DataFlow\"><BOXES>" +
         boxes +
         "</BOXES><ARROWS/></VIEW></VIEWS></PROC></PROCS><PROGRAMS><PROGRAM OID=\"PROGRAM2\" NAME=\"Prog\">"
         "<INBOX><PARAM OID=\"PARAM3\" NAME=\"in1\" TYPE=\"String\"/></INBOX><OUTBOX/>"
         "<ACCESS><METHOD OID=\"METHOD4\" CMD=\"run %in1%\" RES=\"h\"/></ACCESS></PROGRAM></PROGRAMS>"
         "<RESOURCES/></ZQR>";
}

// The steps one by one, then the whole build: load, "Check all", ZQR code of
// the document and its Java code. Check and generation run on one model
// loaded before the timing (they leave it as they found it).
// Every iteration starts on memory the process has not touched since it gave
// it back, as the first build after opening a document does. Otherwise a
// small document would be timed on pages the allocator keeps from the
// iteration before, and a large one, whose buffers it returns to the system
// when they are freed, on fresh pages each time.
enum TStep { stLoad, stCheck, stZQR, stJava, stBuild };

void Run(benchmark::State &state, TStep step) {
  RegisterDataClasses();
  const std::string text = NestedDocument(static_cast<int>(state.range(0)));
  TZQRCheckerFacade checker;
  TZQRCheckerScope scope(&checker);
  std::unique_ptr<TZQRDataModel> model;
  auto load = [&] {
    model = std::make_unique<TZQRDataModel>();
    if (model->SetXMLText(text)) return true;
    state.SkipWithError("document does not load");
    return false;
  };
  const bool each = step == stLoad || step == stBuild;
  if (!each && !load()) return;
  size_t bytes = 0;
  for (auto _ : state) {
    if (each && !load()) break;
    bytes = 0;
    if (step == stCheck || step == stBuild) checker.RunCheck(model->Root());
    if (step == stZQR || step == stBuild) bytes += GenerateZQRCodeWith(model->Root(), 0, true, 2, true).size();
    if (step == stJava || step == stBuild) {
      TZQRJCompiler compiler;
      compiler.SetRoot(model->Root());
      compiler.SetCompileDate("2005-01-06 12:00:00.000");
      bytes += compiler.Compile().size();
    }
    benchmark::DoNotOptimize(bytes);
    state.PauseTiming();
    if (each) model.reset();
    Dbg().Clear();
    malloc_trim(0);
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetComplexityN(state.range(0));
}

void BM_DeepNestingLoad(benchmark::State &state) { Run(state, stLoad); }
void BM_DeepNestingCheck(benchmark::State &state) { Run(state, stCheck); }
void BM_DeepNestingZQR(benchmark::State &state) { Run(state, stZQR); }
void BM_DeepNestingJava(benchmark::State &state) { Run(state, stJava); }
void BM_DeepNestingBuild(benchmark::State &state) { Run(state, stBuild); }
BENCHMARK(BM_DeepNestingLoad)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_DeepNestingCheck)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_DeepNestingZQR)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_DeepNestingJava)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_DeepNestingBuild)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

BENCHMARK_MAIN();
