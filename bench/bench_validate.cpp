// Validation of one large process ("Check all" and the check before
// compiling). Goal: near-linear in the number of tasks, 10x the tasks in at
// most 15x the time.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>

#include "model/check/zqrchecker_facade.h"
#include "model/check/zqrchecker_validate.h"
#include "model/zqr/zqrmodel.h"

namespace {

// Process P with n activities running program Prog (input in1, output out1),
// chained out1 -> in1 by bindings and drawn in "ControlFlow" and "DataFlow".
// With hidden set, no task has a box, so every task and parameter is
// reported and the report grows with the process.
std::string MakeProcess(int n, bool hidden) {
  std::ostringstream o;
  o << "<ZQR VER=\"1.0\" MAXID=\"" << 10 * n + 100 << "\"><PROCS><PROC OID=\"PROC1\" NAME=\"P\">"
    << "<INBOX><PARAM OID=\"PARAM2\" NAME=\"pin\" TYPE=\"String\"/></INBOX>"
    << "<OUTBOX><PARAM OID=\"PARAM3\" NAME=\"res\" TYPE=\"String\"/></OUTBOX><TASKS>";
  for (int t = 0; t < n; ++t)
    o << "<ACTIVITY OID=\"ACTIVITY" << 100 + t << "\" NAME=\"A" << t
      << "\" PROGRAM=\"Prog\" PROGRAMID=\"PROGRAM50\" ACT=\"initial(STARTUP)\" COND=\"TRUE\"/>";
  o << "</TASKS><DATAFLOW>";
  for (int t = 1; t < n; ++t)
    o << "<BIND OID=\"BIND" << 100 + n + t << "\" SRCTID=\"ACTIVITY" << 100 + t - 1
      << "\" SRCPID=\"PARAM51\" SRCTYP=\"0\" DESTTID=\"ACTIVITY" << 100 + t
      << "\" DESTPID=\"PARAM52\" DESTTYP=\"0\" ACTION=\"0\"/>";
  o << "</DATAFLOW><VIEWS><VIEW OID=\"VIEW4\" NAME=\"ControlFlow\"><BOXES>";
  int box = 100 + 2 * n;
  if (!hidden)
    for (int t = 0; t < n; ++t)
      o << "<RBOX OID=\"RBOX" << box + t << "\" TYPE=\"0\" REF=\"ACTIVITY" << 100 + t << "\" X=\"" << t * 3
        << "\" Y=\"0\" DX=\"2.5\" DY=\"1.5\"/>";
  o << "</BOXES><ARROWS>";
  if (!hidden)
    for (int t = 1; t < n; ++t)
      o << "<ARROW OID=\"ARROW" << box + n + t << "\" ID1=\"RBOX" << box + t - 1 << "\" ID2=\"RBOX" << box + t
        << "\" TYPE=\"0\"/>";
  o << "</ARROWS></VIEW><VIEW OID=\"VIEW5\" NAME=\"DataFlow\"><BOXES>";
  int dbox = box + 2 * n;
  if (!hidden)
    for (int t = 0; t < n; ++t) {
      int b = dbox + 3 * t;
      o << "<RBOX OID=\"RBOX" << b << "\" TYPE=\"0\" REF=\"ACTIVITY" << 100 + t << "\" X=\"" << t * 3
        << "\" Y=\"0\" DX=\"2.5\" DY=\"1.5\"><BOXES><RBOX OID=\"RBOX" << b + 1
        << "\" TYPE=\"3\" REF=\"PARAM52\"/><RBOX OID=\"RBOX" << b + 2 << "\" TYPE=\"4\" REF=\"PARAM51\"/></BOXES></RBOX>";
    }
  o << "<RBOX OID=\"RBOX6\" TYPE=\"5\" REF=\"PROC1\"><BOXES><RBOX OID=\"RBOX7\" TYPE=\"4\" REF=\"PARAM2\"/></BOXES></RBOX>"
    << "<RBOX OID=\"RBOX8\" TYPE=\"6\" REF=\"PROC1\"><BOXES><RBOX OID=\"RBOX9\" TYPE=\"3\" REF=\"PARAM3\"/></BOXES></RBOX>"
    << "</BOXES><ARROWS>";
  if (!hidden) {
    int a = dbox + 3 * n;
    for (int t = 1; t < n; ++t)
      o << "<ARROW OID=\"ARROW" << a + t << "\" ID1=\"RBOX" << dbox + 3 * (t - 1) + 2 << "\" ID2=\"RBOX"
        << dbox + 3 * t + 1 << "\" TYPE=\"0\" REF=\"BIND" << 100 + n + t << "\"/>";
    o << "<ARROW OID=\"ARROW10\" ID1=\"RBOX7\" ID2=\"RBOX" << dbox + 1 << "\"/>"
      << "<ARROW OID=\"ARROW11\" ID1=\"RBOX" << dbox + 3 * (n - 1) + 2 << "\" ID2=\"RBOX9\"/>";
  }
  o << "</ARROWS></VIEW></VIEWS></PROC></PROCS><PROGRAMS><PROGRAM OID=\"PROGRAM50\" NAME=\"Prog\">"
    << "<INBOX><PARAM OID=\"PARAM52\" NAME=\"in1\" TYPE=\"String\"/></INBOX>"
    << "<OUTBOX><PARAM OID=\"PARAM51\" NAME=\"out1\" TYPE=\"String\"/></OUTBOX>"
    << "<ACCESS><METHOD OID=\"METHOD53\" CMD=\"run %in1%\" RES=\"h\"/></ACCESS></PROGRAM></PROGRAMS>"
    << "<RESOURCES/></ZQR>";
  return o.str();
}

// Loads the process of the benchmark's size; false (run skipped) when it
// does not parse.
bool LoadProcess(benchmark::State &state, TZQRDataModel &model, bool hidden) {
  if (model.SetXMLText(MakeProcess(static_cast<int>(state.range(0)), hidden))) return true;
  state.SkipWithError("document did not parse");
  return false;
}

void Validate(benchmark::State &state, bool hidden) {
  RegisterDataClasses();
  TZQRCheckerFacade checker;
  TZQRCheckerScope scope(&checker);
  TZQRDataModel model;
  if (!LoadProcess(state, model, hidden)) return;
  size_t reportSize = 0;
  for (auto _ : state) {
    checker.RunCheck(model.Root());
    reportSize = checker.GetReport().size();
    benchmark::DoNotOptimize(reportSize);
  }
  state.counters["findings"] = checker.ErrorCount() + checker.WarningCount();
  state.counters["report_bytes"] = static_cast<double>(reportSize);
  state.SetComplexityN(state.range(0));
}

void BM_ValidateProcess(benchmark::State &state) { Validate(state, false); }
void BM_ValidateProcessAllHidden(benchmark::State &state) { Validate(state, true); }

// The worker's path: a private copy of the document, checked off the GUI
// thread without repairs.
void BM_ValidateCopy(benchmark::State &state) {
  RegisterDataClasses();
  TZQRCheckerFacade checker;
  TZQRCheckerScope scope(&checker);
  TZQRDataModel model;
  if (!LoadProcess(state, model, false)) return;
  for (auto _ : state) {
    auto copy = CopyDocumentForCheck(model);
    TQVLResult result = ValidateDocument(copy->Root(), false);
    benchmark::DoNotOptimize(result);
  }
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_ValidateProcess)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ValidateProcessAllHidden)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ValidateCopy)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

BENCHMARK_MAIN();
