// The document window against the bare document: File > Open with the
// window's redisplay beside LoadFromFile, and the XML page's round trip (show
// the text, parse it back) beside GetXML + SetXML.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

#include <QApplication>
#include <QPlainTextEdit>

#include "generation/zqrgenerator.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrmodel.h"
#include "shell/base/docwindow.h"
#include "shell/formxml.h"
#include "shell/textmemo.h"
#include "view_generator.h"

namespace {

class TBenchDocForm : public TFormXML {
public:
  TBenchDocForm() {
    setObjectName("BenchDocForm");
    TerminateOnClose = false;
    Initialize();
  }

protected:
  std::unique_ptr<TDataXML> CreateDocument() override { return std::make_unique<TZQRDataModel>(); }
};

// A generated data-flow document of about the given size, written once.
const std::string &GeneratedFile(size_t bytes) {
  static std::map<size_t, std::string> files;
  auto it = files.find(bytes);
  if (it != files.end()) return it->second;
  int boxes = 3000;
  std::string text;
  TGeneratedView info;
  for (;;) {
    text = GenerateDataFlowDocument(boxes, info);
    if (text.size() >= bytes) break;
    boxes = static_cast<int>(boxes * (double(bytes) / double(text.size())) * 1.02) + 3;
  }
  auto path = std::filesystem::temp_directory_path() /
              ("vdr_bench_docwin_" + std::to_string(::getpid()) + "_" + std::to_string(bytes) + ".qvl");
  std::ofstream(path, std::ios::binary) << XMLHeader << text;
  return files[bytes] = path.string();
}

void BM_LoadFromFile(benchmark::State &state) {
  const std::string &file = GeneratedFile(size_t(state.range(0)) * 1000000);
  TZQRDataModel model;
  for (auto _ : state) benchmark::DoNotOptimize(model.LoadFromFile(file));
  state.counters["file_MB"] = double(std::filesystem::file_size(file)) / 1e6;
}

void BM_WindowOpen(benchmark::State &state) {
  const std::string &file = GeneratedFile(size_t(state.range(0)) * 1000000);
  TBenchDocForm w;
  w.show();
  QCoreApplication::processEvents();
  for (auto _ : state) {
    benchmark::DoNotOptimize(w.OpenFile(file));
    QCoreApplication::processEvents();
  }
  state.counters["file_MB"] = double(std::filesystem::file_size(file)) / 1e6;
}

void BM_GetXMLSetXML(benchmark::State &state) {
  TZQRDataModel model;
  model.LoadFromFile(GeneratedFile(size_t(state.range(0)) * 1000000));
  for (auto _ : state) benchmark::DoNotOptimize(model.SetXML(model.GetXML()));
  state.counters["doc_MB"] = double(model.GetXML().size()) / 1e6;
}

void BM_XMLPageRoundTrip(benchmark::State &state) {
  TBenchDocForm w;
  w.show();
  w.OpenFile(GeneratedFile(size_t(state.range(0)) * 1000000));
  w.SetViewMode(vmXML);
  QCoreApplication::processEvents();
  for (auto _ : state) {
    w.ShowXML();
    QCoreApplication::processEvents();
    // An edited page is parsed back; an untouched one is not.
    w.MemoXML()->moveCursor(QTextCursor::End);
    w.MemoXML()->insertPlainText(" ");
    benchmark::DoNotOptimize(w.ApplyXMLText());
  }
  state.counters["page_MB"] = double(w.MemoXML()->toPlainText().size()) / 1e6;
}

// What a QPlainTextEdit costs for the same text: filling it with the page's
// text and reading it back (the page's former widget, for comparison).
void BM_TextEditFillAndRead(benchmark::State &state) {
  TZQRDataModel model;
  model.LoadFromFile(GeneratedFile(size_t(state.range(0)) * 1000000));
  QString text = QString::fromStdString(XMLPageText(model));
  QPlainTextEdit edit;
  edit.setUndoRedoEnabled(false);
  edit.show();
  for (auto _ : state) {
    edit.setPlainText(text);
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(edit.toPlainText().size());
  }
}

// The page's own widget: filling it with the page's text, showing it and
// reading the text back.
void BM_TextMemoFillAndRead(benchmark::State &state) {
  TZQRDataModel model;
  model.LoadFromFile(GeneratedFile(size_t(state.range(0)) * 1000000));
  const std::string text = XMLPageText(model);
  TTextMemo memo;
  memo.show();
  for (auto _ : state) {
    memo.SetText(text);
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(memo.Text().size());
  }
}

BENCHMARK(BM_LoadFromFile)->Arg(10)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_WindowOpen)->Arg(10)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_GetXMLSetXML)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XMLPageRoundTrip)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextEditFillAndRead)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextMemoFillAndRead)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  auto ini = std::filesystem::temp_directory_path() / ("vdr_bench_docwin_" + std::to_string(::getpid()) + ".ini");
  SetOptionsFileName(ini.string());
  RegisterDataClasses();
  RegisterZQRGenerator();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  FreeOptions();
  std::error_code ec;
  std::filesystem::remove(ini, ec);
  std::filesystem::remove(ini.string() + "~", ec);
  return 0;
}
