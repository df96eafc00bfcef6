// The main window's costs a user waits for: start-up to the shown main window
// (no Java is started), and "Check all" of a 1,000-task process shown in the
// error panel beside the bare validation of the same document.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>

#include <QAction>
#include <QApplication>
#include <QLabel>

#include "app/fullform.h"
#include "app/startup.h"
#include "app/uiservices.h"
#include "model/base/uiprompter.h"
#include "model/check/zqrchecker_facade.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrmodel.h"
#include "qt/vdrapplication.h"

namespace fs = std::filesystem;

namespace {

// Process P with n activities of program Prog chained by bindings, no task
// shown in a view: every task and parameter is a finding.
std::string MakeCheckDocument(int n) {
  std::ostringstream o;
  o << "<ZQR VER=\"1.0\" MAXID=\"" << 10 * n + 100 << "\"><PROCS><PROC OID=\"PROC1\" NAME=\"P\"><TASKS>";
  for (int t = 0; t < n; ++t)
    o << "<ACTIVITY OID=\"ACTIVITY" << 100 + t << "\" NAME=\"A" << t
      << "\" PROGRAM=\"Prog\" PROGRAMID=\"PROGRAM50\" ACT=\"initial(STARTUP)\" COND=\"TRUE\"/>";
  o << "</TASKS><DATAFLOW>";
  for (int t = 1; t < n; ++t)
    o << "<BIND OID=\"BIND" << 100 + n + t << "\" SRCTID=\"ACTIVITY" << 100 + t - 1
      << "\" SRCPID=\"PARAM51\" SRCTYP=\"0\" DESTTID=\"ACTIVITY" << 100 + t
      << "\" DESTPID=\"PARAM52\" DESTTYP=\"0\" ACTION=\"0\"/>";
  o << "</DATAFLOW><VIEWS><VIEW OID=\"VIEW4\" NAME=\"ControlFlow\"/><VIEW OID=\"VIEW5\" NAME=\"DataFlow\"/></VIEWS>"
    << "</PROC></PROCS><PROGRAMS><PROGRAM OID=\"PROGRAM50\" NAME=\"Prog\">"
    << "<INBOX><PARAM OID=\"PARAM52\" NAME=\"in1\" TYPE=\"String\"/></INBOX>"
    << "<OUTBOX><PARAM OID=\"PARAM51\" NAME=\"out1\" TYPE=\"String\"/></OUTBOX>"
    << "<ACCESS><METHOD OID=\"METHOD53\" SYS=\"UNIX\" CMD=\"run %in1%\" RES=\"h\"/></ACCESS></PROGRAM></PROGRAMS>"
    << "<RESOURCES/></ZQR>";
  return o.str();
}

fs::path BenchSettings() {
  static fs::path dir = [] {
    std::string tmpl = (fs::temp_directory_path() / "vdr_bench_main_XXXXXX").string();
    return fs::path(mkdtemp(tmpl.data()) ? tmpl : std::string("/tmp"));
  }();
  return dir / "vdr.ini";
}

// From the first window to the shown main window, and back down again
// (shut-down is not timed).
void BM_StartUpToMainWindow(benchmark::State &state) {
  TNullPrompter prompter;
  SetUiPrompter(&prompter);
  for (auto _ : state) {
    std::unique_ptr<TVindraWindows> windows = StartVindra();
    QApplication::processEvents();
    benchmark::DoNotOptimize(windows->FullForm->isVisible());
    state.PauseTiming();
    ShutDownVindra(std::move(windows));
    state.ResumeTiming();
  }
  SetUiPrompter(nullptr);
}

void BM_BareCheck1000(benchmark::State &state) {
  TZQRDataModel model;
  model.SetXMLText(MakeCheckDocument(1000));
  size_t size = 0;
  for (auto _ : state) {
    ZQRCheckerFacade().RunCheck(model.Root());
    size = ZQRCheckerFacade().GetReport().size();
  }
  state.counters["report_bytes"] = static_cast<double>(size);
}

void BM_CheckAllInWindow1000(benchmark::State &state) {
  TNullPrompter prompter;
  SetUiPrompter(&prompter);
  GetOptions()->SetShowCheckResults(false);
  TFullForm form;
  form.show();
  QApplication::processEvents();
  form.DesignModel()->SetXMLText(MakeCheckDocument(1000));
  for (auto _ : state) {
    form.Action("A_RunCheck")->trigger();
    QApplication::processEvents();
  }
  state.counters["findings"] = form.lErrorCount()->text().toDouble();
  SetUiPrompter(nullptr);
}

BENCHMARK(BM_StartUpToMainWindow)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BareCheck1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckAllInWindow1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  RegisterDataClasses();
  RegisterLiveDataClasses();
  SetOptionsFileName(BenchSettings().string());
  TVdrApplication app(argc, argv);
  InstallUiServices();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  RemoveUiServices();
  FreeOptions();
  return 0;
}
