// Java generation (QVL2Java) for one process of 1,000 tasks: a chain of
// activities with data flow, a condition every tenth task and an explosive
// task every hundredth; and the partner export of the same process.
#include <benchmark/benchmark.h>

#include <string>

#include "generation/keldagen.h"
#include "generation/test_zqrjava_support.h"
#include "generation/zqrjcompiler.h"
#include "model/zqr/zqrmodel.h"

namespace {

// Loads the chain of the benchmark's size; false (run skipped) when it does not.
bool LoadChain(benchmark::State &state, TZQRDataModel &model) {
  RegisterDataClasses();
  if (model.SetXMLText(zqrjava::ChainDocument(static_cast<int>(state.range(0))))) return true;
  state.SkipWithError("document does not load");
  return false;
}

void BM_JavaGeneration(benchmark::State &state) {
  TZQRDataModel model;
  if (!LoadChain(state, model)) return;
  size_t bytes = 0;
  for (auto _ : state) {
    TZQRJCompiler compiler;
    compiler.SetRoot(model.Root());
    compiler.SetCompileDate("2005-01-06 12:00:00.000");
    std::string code = compiler.Compile();
    bytes = code.size();
    benchmark::DoNotOptimize(code);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_JavaGeneration)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_PartnerExport(benchmark::State &state) {
  TZQRDataModel model;
  if (!LoadChain(state, model)) return;
  for (auto _ : state) {
    std::string text = ExportKeldaProcesses(model.Root());
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PartnerExport)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
