// Opening the options dialog and pressing Cancel: every page loads from the
// settings, the dialog shows, Cancel puts the settings back. Beside it the
// bare snapshot and undo of the same settings document.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QPushButton>

#include <unistd.h>

#include "model/settings/options_data.h"
#include "qt/modalrunner.h"
#include "shell/formoptions.h"

namespace {

// A settings document as a user's: every section written, full recent lists,
// a few window placements.
void FillSettings(TOptionsDataObject &o) {
  o.SetDefaults();
  std::vector<std::string> files;
  for (int i = 0; i < 20; ++i) files.push_back("/home/user/processes/process_" + std::to_string(i) + ".qvl");
  o.SetRecentFiles(files);
  o.SetRecentProcessFiles(files);
  o.SetRecentResourceFiles(files);
  o.SetServerAddresses({"korvalde1:7000", "korvalde2:7000", "10.0.0.5:7000"});
  for (const char *form : {"FullForm", "ProgLibEditForm", "FormOptions"})
    o.SaveFormPlacement(form, TFormPlacement{1, 10, 20, 800, 600});
  o.SetPecUser("ops");
  o.SetPecPassword("secret");
}

TOptionsDataModel &Settings() {
  static TOptionsDataModel *model = [] {
    auto *m = GetOptionsModel();
    FillSettings(*m->Options());
    return m;
  }();
  return *model;
}

// Presses Cancel as the user does.
class TCancelRunner : public IModalRunner {
public:
  int Exec(QDialog &dialog) override {
    dialog.show();
    QCoreApplication::processEvents();
    dialog.findChild<QPushButton *>("BitBtn2")->click();
    return dialog.result();
  }
};

void BM_SettingsSnapshotUndo(benchmark::State &state) {
  TOptionsDataModel &m = Settings();
  for (auto _ : state) {
    m.Snapshot();
    m.Options()->SetPecPort(5000);
    m.Undo();
  }
  state.counters["bytes"] = static_cast<double>(m.GetXML().size());
}
BENCHMARK(BM_SettingsSnapshotUndo)->Unit(benchmark::kMillisecond);

void BM_OptionsDialogOpenCancel(benchmark::State &state) {
  Settings();
  TCancelRunner runner;
  SetModalRunner(&runner);
  FormOptions();
  for (auto _ : state) benchmark::DoNotOptimize(ExecuteOptionsDialog());
  SetModalRunner(nullptr);
}
BENCHMARK(BM_OptionsDialogOpenCancel)->Unit(benchmark::kMillisecond);

// The first opening in a run also builds the dialog with its 16 pages.
void BM_OptionsDialogCreateOpenCancel(benchmark::State &state) {
  Settings();
  TCancelRunner runner;
  SetModalRunner(&runner);
  for (auto _ : state) {
    TFormOptions form;
    benchmark::DoNotOptimize(form.Execute());
  }
  SetModalRunner(nullptr);
}
BENCHMARK(BM_OptionsDialogCreateOpenCancel)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const auto ini = std::filesystem::temp_directory_path() / ("vdr_bench_options_" + std::to_string(::getpid()) + ".ini");
  SetOptionsFileName(ini.string());
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  FreeFormOptions();
  std::filesystem::remove(ini);
  std::filesystem::remove(ini.string() + "~");
  return 0;
}
