// The compile dialog beside a bare build of the same document: the bare run
// copies the document, checks the copy and builds it with javac on the
// calling thread; the dialog does the same on its worker while its modal
// loop shows the progress. Goal: the dialog adds at most 5 %.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include <QDialog>
#include <QEventLoop>
#include <QTimer>

#include "generation/frames/compilerform.h"
#include "generation/javatools.h"
#include "generation/vdrc.h"
#include "model/check/zqrchecker_facade.h"
#include "model/check/zqrchecker_validate.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrmodel.h"
#include "qt/modalrunner.h"
#include "qt/vdrapplication.h"

namespace fs = std::filesystem;

namespace {

// Processes P0..Pk-1, each with n activities of program Prog chained by
// control-flow arrows; the check finds nothing (a parameter no view shows
// would be a warning, and a dialog with a log stays open).
std::string MakeCompileDocument(int processes, int tasks) {
  std::ostringstream o;
  int oid = 1000;
  o << "<ZQR VER=\"1.0\" MAXID=\"" << 1000 + processes * (4 * tasks + 10) + 100 << "\"><PROCS>";
  for (int p = 0; p < processes; ++p) {
    o << "<PROC OID=\"PROC" << ++oid << "\" NAME=\"P" << p << "\"><TASKS>";
    const int first = oid + 1;
    for (int t = 0; t < tasks; ++t)
      o << "<ACTIVITY OID=\"ACTIVITY" << ++oid << "\" NAME=\"A" << t << "\" PROGRAM=\"Prog\" PROGRAMID=\"PROGRAM50\" ACT=\""
        << (t == 0 ? std::string("initial(STARTUP)") : "finished(A" + std::to_string(t - 1) + ")")
        << "\" COND=\"TRUE\"/>";
    o << "</TASKS><VIEWS><VIEW OID=\"VIEW" << ++oid << "\" NAME=\"ControlFlow\"><BOXES>";
    const int box = oid + 1;
    for (int t = 0; t < tasks; ++t)
      o << "<RBOX OID=\"RBOX" << ++oid << "\" TYPE=\"0\" REF=\"ACTIVITY" << first + t << "\" X=\"" << t * 3
        << "\" Y=\"0\" DX=\"2.5\" DY=\"1.5\"/>";
    o << "</BOXES><ARROWS>";
    for (int t = 1; t < tasks; ++t)
      o << "<ARROW OID=\"ARROW" << ++oid << "\" ID1=\"RBOX" << box + t - 1 << "\" ID2=\"RBOX" << box + t
        << "\" TYPE=\"0\"/>";
    o << "</ARROWS></VIEW></VIEWS></PROC>";
  }
  o << "</PROCS><PROGRAMS><PROGRAM OID=\"PROGRAM50\" NAME=\"Prog\">"
    << "<INBOX/><OUTBOX/><ACCESS><METHOD OID=\"METHOD53\" SYS=\"UNIX\" CMD=\"run\" RES=\"h\"/></ACCESS></PROGRAM>"
    << "</PROGRAMS>"
    << "<RESOURCES/></ZQR>";
  return o.str();
}

// One installation folder with the kernel library, and the settings naming
// it and the JDK.
struct TCompileBench {
  TCompileBench() {
    Jdk = JavaTools::FindJdkDir();
    std::string tmpl = (fs::temp_directory_path() / "vdr_bench_compile_XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return;
    Dir = tmpl;
    fs::create_directories(Dir / "vdr/lib");
    std::error_code ec;
    fs::copy_file(fs::path(VDR_BINARY_DIR) / "vdr.jar", Dir / "vdr/lib/vdr.jar", ec);
    Ready = !ec && !Jdk.empty();
    SetOptionsFileName((Dir / "vdr.ini").string());
    GetOptions()->SetJavacPath(Jdk);
    GetOptions()->SetVDRDir((Dir / "vdr").string());
    Model.SetXMLText(MakeCompileDocument(4, 50));
  }
  ~TCompileBench() {
    FreeOptions();
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }
  std::string Jdk;
  fs::path Dir;
  bool Ready = false;
  TZQRDataModel Model;
};

TCompileBench &CompileBench() {
  static TCompileBench bench;
  return bench;
}

void BM_BareBuild(benchmark::State &state) {
  TCompileBench &b = CompileBench();
  if (!b.Ready) return state.SkipWithError("no javac or vdr.jar");
  std::string error;
  for (auto _ : state) {
    auto copy = CopyDocumentForCheck(b.Model);
    TQVLResult check = ValidateDocument(copy->Root(), false);
    TVDRC driver;
    driver.Settings = JavaSettingsFromOptions(GetOptions());
    driver.SetCompileDate("Sun Dec 13 10:00:00 UTC 2026");
    driver.SetRoot(copy->Root());
    driver.Compile();
    error = check.Report + driver.ErrorText();
  }
  if (!error.empty()) state.SkipWithError(error.c_str());
}

// Shows the dialog and runs an event loop until it closes by itself, as
// exec() does (a polling wait would load the GUI thread the real one leaves
// idle); a run that hangs is rejected after ten minutes.
class TWaitingRunner : public IModalRunner {
public:
  int Exec(QDialog &dialog) override {
    dialog.setResult(QDialog::Rejected);
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    dialog.show();
    if (dialog.isVisible()) loop.exec();
    dialog.hide();
    return dialog.result();
  }
};

void BM_CompileDialog(benchmark::State &state) {
  TCompileBench &b = CompileBench();
  if (!b.Ready) return state.SkipWithError("no javac or vdr.jar");
  TWaitingRunner runner;
  SetModalRunner(&runner);
  TFormCompiler form;
  form.SetCompileDate("Sun Dec 13 10:00:00 UTC 2026");
  int result = QDialog::Accepted;
  for (auto _ : state) result = form.Run(b.Model.Root());
  SetModalRunner(nullptr);
  if (result != QDialog::Accepted) state.SkipWithError(form.GetLog().toStdString().c_str());
}

// Side by side; run with --benchmark_enable_random_interleaving=true so that
// both see the same machine load.
BENCHMARK(BM_BareBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(3);
BENCHMARK(BM_CompileDialog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(3);

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  RegisterDataClasses();
  TVdrApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
