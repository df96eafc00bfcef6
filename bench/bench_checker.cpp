// Whole-view re-derivation by the checker: bindings (and the control flow
// they imply) from a data-flow view, start conditions from the control-flow
// view, for processes of 1,000 and 10,000 tasks. The goal is near-linear
// growth: ten times the tasks in at most fifteen times the time.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>

#include "model/check/zqrchecker_facade.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrview.h"

namespace {

// One process of n activities running one program (inputs in1, in2; output
// out1). The data-flow view joins out1 of task i to in1 of task i + 1 and to
// in2 of task i + 2; the control-flow view boxes every task. With joined set
// the control-flow arrows of those bindings are there too (the steady state
// after an edit); without, the first derivation has to add them.
std::string MakeDocument(int n, bool joined) {
  std::ostringstream o;
  o << "<ZQR VER=\"1.0\" MAXID=\"" << 20 * n + 1000 << "\"><PROCS><PROC OID=\"PROC1\" NAME=\"P\"><TASKS>";
  for (int i = 0; i < n; ++i)
    o << "<ACTIVITY OID=\"ACTIVITY" << i << "\" NAME=\"T" << i
      << "\" PROGRAM=\"Prog\" PROGRAMID=\"PROGRAM2\" ACT=\"initial(STARTUP)\" COND=\"TRUE\" MERGE=\"" << i % 3
      << "\"/>";
  o << "</TASKS><DATAFLOW/><VIEWS><VIEW OID=\"VIEW3\" NAME=\"ControlFlow\"><BOXES>";
  for (int i = 0; i < n; ++i)
    o << "<RBOX OID=\"CBOX" << i << "\" TYPE=\"0\" REF=\"ACTIVITY" << i << "\" X=\"" << (i % 50) * 4 << "\" Y=\""
      << -(i / 50) * 3 << "\" DX=\"2.5\" DY=\"1.5\"/>";
  o << "</BOXES><ARROWS>";
  if (joined)
    for (int i = 0; i + 1 < n; ++i) {
      o << "<ARROW OID=\"CARROW" << i << "\" ID1=\"CBOX" << i << "\" ID2=\"CBOX" << i + 1 << "\" TYPE=\"" << (i % 8)
        << "\"/>";
      if (i + 2 < n)
        o << "<ARROW OID=\"CARROWB" << i << "\" ID1=\"CBOX" << i << "\" ID2=\"CBOX" << i + 2 << "\" TYPE=\"3\"/>";
    }
  o << "</ARROWS></VIEW><VIEW OID=\"VIEW4\" NAME=\"DataFlow\"><BOXES>";
  for (int i = 0; i < n; ++i)
    o << "<RBOX OID=\"DBOX" << i << "\" TYPE=\"0\" REF=\"ACTIVITY" << i << "\" X=\"" << (i % 50) * 4 << "\" Y=\""
      << -(i / 50) * 3 << "\" DX=\"2.5\" DY=\"1.5\"><BOXES><RBOX OID=\"IN1_" << i
      << "\" TYPE=\"3\" REF=\"PARAM5\"/><RBOX OID=\"IN2_" << i << "\" TYPE=\"3\" REF=\"PARAM6\"/><RBOX OID=\"OUT_"
      << i << "\" TYPE=\"4\" REF=\"PARAM7\"/></BOXES></RBOX>";
  o << "</BOXES><ARROWS>";
  for (int i = 0; i + 1 < n; ++i) {
    o << "<ARROW OID=\"DARROW" << i << "\" ID1=\"OUT_" << i << "\" ID2=\"IN1_" << i + 1 << "\" TYPE=\"0\"/>";
    if (i + 2 < n) o << "<ARROW OID=\"DARROWB" << i << "\" ID1=\"OUT_" << i << "\" ID2=\"IN2_" << i + 2 << "\"/>";
  }
  o << "</ARROWS></VIEW></VIEWS></PROC></PROCS><PROGRAMS><PROGRAM OID=\"PROGRAM2\" NAME=\"Prog\">"
       "<INBOX><PARAM OID=\"PARAM5\" NAME=\"in1\" TYPE=\"String\"/><PARAM OID=\"PARAM6\" NAME=\"in2\" "
       "TYPE=\"String\"/></INBOX><OUTBOX><PARAM OID=\"PARAM7\" NAME=\"out1\" TYPE=\"String\"/></OUTBOX>"
       "</PROGRAM></PROGRAMS><RESOURCES/></ZQR>";
  return o.str();
}

struct TBenchDoc {
  explicit TBenchDoc(int n, bool joined) {
    RegisterDataClasses();
    model.SetXMLText(MakeDocument(n, joined));
  }
  std::unique_ptr<TZQRView> View(const char *oid) { return As<TZQRView>(model.ObjectForNode(model.FindNodeByOID(oid))); }
  // Lets go of removed elements and rebuilds the identity index, outside the
  // measured time.
  void Tidy() {
    model.ClearObjects();
    model.FindNodeByOID("VIEW3");
  }
  TZQRDataModel model;
};

// The view marked changed and derived again per iteration; only the
// derivation is timed.
void RederiveEach(benchmark::State &state, TBenchDoc &doc, TZQRCheckerFacade &checker, const char *viewOID) {
  for (auto _ : state) {
    state.PauseTiming();
    doc.Tidy();
    auto view = doc.View(viewOID);
    view->SetDirty(true);
    state.ResumeTiming();
    checker.SyncViewIfDirty(view.get());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// An edit in the data-flow view: every binding is rebuilt from the arrows and
// the control flow is checked against them.
void BM_DataFlowViewRederive(benchmark::State &state) {
  TBenchDoc doc(static_cast<int>(state.range(0)), true);
  TZQRCheckerFacade &checker = ZQRCheckerFacade();
  {
    auto view = doc.View("VIEW4");
    view->SetDirty(true);
    checker.SyncViewIfDirty(view.get());
  }
  RederiveEach(state, doc, checker, "VIEW4");
}

// The first derivation of a drawn data-flow view: bindings and control-flow
// arrows are all new.
void BM_DataFlowViewFirstDerivation(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const std::string text = MakeDocument(n, false);
  TZQRCheckerFacade &checker = ZQRCheckerFacade();
  RegisterDataClasses();
  for (auto _ : state) {
    state.PauseTiming();
    auto model = std::make_unique<TZQRDataModel>();
    model->SetXMLText(text);
    model->FindNodeByOID("VIEW4");
    auto view = As<TZQRView>(model->ObjectForNode(model->FindNodeByOID("VIEW4")));
    view->SetDirty(true);
    state.ResumeTiming();
    checker.SyncViewIfDirty(view.get());
    state.PauseTiming();
    view.reset();
    model.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// An edit in the control-flow view: the start condition of every task.
void BM_ControlFlowViewRederive(benchmark::State &state) {
  TBenchDoc doc(static_cast<int>(state.range(0)), true);
  TZQRCheckerFacade &checker = ZQRCheckerFacade();
  RederiveEach(state, doc, checker, "VIEW3");
}

} // namespace

BENCHMARK(BM_DataFlowViewRederive)->Arg(1000)->Arg(10000)->Arg(250)->Arg(2500)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataFlowViewFirstDerivation)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ControlFlowViewRederive)->Arg(1000)->Arg(10000)->Arg(250)->Arg(2500)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
