// The main of a benchmark of views or windows: Qt offscreen unless another
// platform is chosen, the data classes registered, and default settings in a
// scratch file, never the user's.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>

#include <benchmark/benchmark.h>

#include "gui/scratch_options.h"
#include "model/zqr/zqrmodel.h"

// TApp is QGuiApplication or QApplication; done runs after the benchmarks,
// while the application object still lives.
template <class TApp>
int RunQtBenchmarks(int argc, char **argv, const std::string &tag, const std::function<void()> &done = {}) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TScratchOptions options("bench_" + tag);
  RegisterDataClasses();
  TApp app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (done) done();
  return 0;
}
