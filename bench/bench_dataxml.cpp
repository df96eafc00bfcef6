// Document framework against bare pugixml on a generated ~10 MB document.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <malloc.h>
#include <sys/resource.h>

#include "model/doc/datamodel.h"
#include "model/zqr/zqrmodel.h"

namespace {

// A design document shaped like real ones: processes with tasks, parameters,
// bindings and views with boxes and arrows.
std::string MakeDocument(int processes, int tasksPerProcess) {
  std::ostringstream o;
  int oid = 0;
  o << XMLHeader << "<ZQR VER=\"1.0\" MAXID=\"999999\"><PROCS>";
  for (int p = 0; p < processes; ++p) {
    o << "<PROC OID=\"PROC" << oid++ << "\" NAME=\"Process" << p << "\" DESCR=\"generated\"><TASKS>";
    for (int t = 0; t < tasksPerProcess; ++t) {
      o << "<ACTIVITY OID=\"ACTIVITY" << oid++ << "\" NAME=\"Activity" << t
        << "\" PROGRAM=\"PROGRAM1\" ACT=\"initial(STARTUP)\" COND=\"TRUE\"><INPUT>";
      for (int i = 0; i < 3; ++i)
        o << "<PARAM OID=\"PARAM" << oid++ << "\" NAME=\"in" << i << "\" TYPE=\"string\"/>";
      o << "</INPUT><OUTPUT><PARAM OID=\"PARAM" << oid++ << "\" NAME=\"out\" TYPE=\"int\"/></OUTPUT></ACTIVITY>";
    }
    o << "</TASKS><DATAFLOW>";
    for (int t = 1; t < tasksPerProcess; ++t)
      o << "<BIND OID=\"BIND" << oid++ << "\" SRCTID=\"ACTIVITY" << t << "\" SRCPID=\"out\" DESTTID=\"ACTIVITY" << t + 1
        << "\" DESTPID=\"in0\" ACTION=\"0\"/>";
    o << "</DATAFLOW><VIEWS><VIEW OID=\"VIEW" << oid++ << "\" NAME=\"ControlFlow\"><BOXES>";
    for (int t = 0; t < tasksPerProcess; ++t)
      o << "<RBOX OID=\"RBOX" << oid++ << "\" REF=\"ACTIVITY" << t << "\" X1=\"" << t * 3.5 << "\" Y1=\"" << t * 1.25
        << "\" X2=\"" << t * 3.5 + 2 << "\" Y2=\"" << t * 1.25 - 1 << "\"/>";
    o << "</BOXES><ARROWS>";
    for (int t = 1; t < tasksPerProcess; ++t)
      o << "<ARROW OID=\"ARROW" << oid++ << "\" SRC=\"RBOX" << t << "\" DEST=\"RBOX" << t + 1
        << "\" TYPE=\"0\"><CPTS>1.5 2.5\n3.5 4.5</CPTS></ARROW>";
    o << "</ARROWS></VIEW></VIEWS></PROC>";
  }
  o << "</PROCS><PROGRAMS/><RESOURCES/></ZQR>";
  return o.str();
}

const std::string &Document() {
  static const std::string doc = MakeDocument(160, 100);
  return doc;
}

const std::string &DocumentFile() {
  static const std::string path = [] {
    auto p = std::filesystem::temp_directory_path() / "vdr_bench_doc.qvl";
    std::ofstream(p, std::ios::binary) << Document();
    return p.string();
  }();
  return path;
}

struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void *data, size_t size) override { out.append(static_cast<const char *>(data), size); }
};

void BM_BarePugiParse(benchmark::State &state) {
  const std::string &text = Document();
  for (auto _ : state) {
    pugi::xml_document doc;
    doc.load_buffer(text.data(), text.size());
    benchmark::DoNotOptimize(doc.document_element());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_BarePugiSerialise(benchmark::State &state) {
  pugi::xml_document doc;
  doc.load_buffer(Document().data(), Document().size());
  for (auto _ : state) {
    StringWriter w;
    doc.document_element().print(w, "", pugi::format_raw);
    benchmark::DoNotOptimize(w.out.data());
  }
}

void BM_BarePugiLoadFile(benchmark::State &state) {
  for (auto _ : state) {
    pugi::xml_document doc;
    doc.load_file(DocumentFile().c_str());
    benchmark::DoNotOptimize(doc.document_element());
  }
}

// What LoadFromFile does on bare pugixml: the new document is parsed while
// the present one still lives, then replaces it.
void BM_BarePugiLoadFileReplacing(benchmark::State &state) {
  auto current = std::make_unique<pugi::xml_document>();
  current->load_file(DocumentFile().c_str());
  for (auto _ : state) {
    auto next = std::make_unique<pugi::xml_document>();
    next->load_file(DocumentFile().c_str());
    current = std::move(next);
    benchmark::DoNotOptimize(current->document_element());
  }
}

void BM_LoadFromFile(benchmark::State &state) {
  TDataModel model;
  for (auto _ : state) model.LoadFromFile(DocumentFile());
  state.counters["file_MB"] = double(Document().size()) / 1e6;
}

void BM_GetXML(benchmark::State &state) {
  TDataModel model;
  model.SetXML(Document());
  for (auto _ : state) benchmark::DoNotOptimize(model.GetXML().size());
}

void BM_SnapshotUndo(benchmark::State &state) {
  TDataModel model;
  model.SetXML(Document());
  for (auto _ : state) {
    model.Snapshot();
    if (!model.Undo()) state.SkipWithError("undo did not restore the snapshot");
  }
  state.counters["doc_MB"] = double(model.GetXML().size()) / 1e6;
}

// Snapshot + Undo done by hand on bare pugixml: serialise, then parse the text.
void BM_BarePugiSerialiseParse(benchmark::State &state) {
  pugi::xml_document doc;
  doc.load_buffer(Document().data(), Document().size());
  for (auto _ : state) {
    StringWriter w;
    doc.document_element().print(w, "", pugi::format_raw);
    pugi::xml_document back;
    back.load_buffer(w.out.data(), w.out.size());
    benchmark::DoNotOptimize(back.document_element());
  }
}

void BM_FindNodeByOID(benchmark::State &state) {
  TDataModel model;
  model.SetXML(Document());
  model.FindNodeByOID("PROC0"); // builds the index once
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(model.FindNodeByOID("PARAM" + std::to_string(1 + (i * 7919) % 50000)));
    ++i;
  }
}

// Wrapper lookup by OID in a container of n tasks: the cost should not grow
// with n (the fitted complexity is printed after the runs).
void BM_FindChildByOID(benchmark::State &state) {
  static bool registered = (RegisterDataClasses(), true);
  (void)registered;
  const int n = int(state.range(0));
  std::string text = std::string(XMLHeader) + "<ZQR MAXID=\"999999\"><PROCS><PROC OID=\"PROC0\" NAME=\"P\"><TASKS>";
  for (int i = 1; i <= n; ++i) text += "<ACTIVITY OID=\"ACTIVITY" + std::to_string(i) + "\" NAME=\"a\"/>";
  text += "</TASKS></PROC></PROCS></ZQR>";
  TDataModel model;
  model.SetXML(text);
  TDataObjectPtr process = model.ObjectForNode(model.DocumentElement().child("PROCS").child("PROC"));
  std::vector<std::string> oids;
  for (int i = 0; i < 1024; ++i) oids.push_back("ACTIVITY" + std::to_string(1 + (i * 7919) % n));
  size_t k = 0;
  for (auto _ : state) {
    TDataObjectPtr hit = process->FindChildByOID("TASKS", "ACTIVITY", oids[k++ & 1023]);
    benchmark::DoNotOptimize(hit.get());
  }
  state.SetComplexityN(n);
}

// Heap taken by pugixml, counted through its allocation hooks: the loaded
// document's own memory, whatever the allocator had lying around before.
std::atomic<long long> gPugiNow{0}, gPugiPeak{0};

void *CountingAllocate(size_t size) {
  auto *p = static_cast<size_t *>(std::malloc(size + sizeof(std::max_align_t)));
  if (!p) return nullptr;
  *p = size;
  long long now = gPugiNow += static_cast<long long>(size);
  long long peak = gPugiPeak.load();
  while (now > peak && !gPugiPeak.compare_exchange_weak(peak, now)) {
  }
  return reinterpret_cast<char *>(p) + sizeof(std::max_align_t);
}

void CountingDeallocate(void *ptr) {
  if (!ptr) return;
  auto *p = reinterpret_cast<size_t *>(static_cast<char *>(ptr) - sizeof(std::max_align_t));
  gPugiNow -= static_cast<long long>(*p);
  std::free(p);
}

// The Orders process of the example document, repeated to about 10 MB: the
// shape of a real design document (views, system interfaces, bindings).
const std::string &RealisticDocumentFile() {
  static const std::string path = [] {
    std::ifstream in(std::string(VDR_SOURCE_DIR) + "/examples/orders.qvl", std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    std::string text = buf.str();
    size_t procs = text.find("<PROCS>") + 7;
    size_t from = text.find("<PROC OID=\"PROC74\"");
    size_t to = text.find("</PROC>", from) + 7;
    std::string proc = text.substr(from, to - from);
    std::string body;
    while (body.size() < 10'000'000) body += proc;
    text.insert(procs, body);
    auto p = std::filesystem::temp_directory_path() / "vdr_bench_orders.qvl";
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }();
  return path;
}

// Memory of a loaded document against the size of its file: the pugixml
// heap at its peak while loading and afterwards, and the growth of the
// process's resident high-water mark (which undercounts: memory freed earlier
// is reused). Registered first, so no document made with the default
// allocator is freed through the counting one.
void PeakMemoryOf(benchmark::State &state, const std::string &file) {
  double fileMB = double(std::filesystem::file_size(file)) / 1e6;
  pugi::set_memory_management_functions(CountingAllocate, CountingDeallocate);
  for (auto _ : state) {
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    TDataModel model;
    gPugiPeak = gPugiNow.load();
    long long base = gPugiNow;
    model.LoadFromFile(file);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    state.counters["file_MB"] = fileMB;
    state.counters["heap_peak_MB"] = double(gPugiPeak - base) / 1e6;
    state.counters["heap_held_MB"] = double(gPugiNow - base) / 1e6;
    state.counters["peak_per_file"] = double(gPugiPeak - base) / 1e6 / fileMB;
    state.counters["rss_growth_MB"] = double(after.ru_maxrss - before.ru_maxrss) / 1024.0;
  }
  pugi::set_memory_management_functions(std::malloc, std::free);
}


// Bytes the allocator has handed out and not taken back (small blocks and
// mapped large ones): everything a document holds, whoever allocated it.
long long HeapInUse() {
  struct mallinfo2 mi = mallinfo2();
  return static_cast<long long>(mi.uordblks + mi.hblkhd);
}

// The OID of the last element that has one, so a lookup cannot stop early.
std::string LastOIDOf(const std::string &file) {
  pugi::xml_document doc;
  doc.load_file(file.c_str());
  std::string last;
  std::vector<pugi::xml_node> stack{doc.document_element()};
  while (!stack.empty()) {
    pugi::xml_node n = stack.back();
    stack.pop_back();
    if (*n.attribute("OID").value()) last = n.attribute("OID").value();
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
      if (c.type() == pugi::node_element) stack.push_back(c);
  }
  return last;
}

// Load and the first lookup by OID (which builds the index), against loading
// the same file with bare pugixml.
void LoadFirstLookupOf(benchmark::State &state, const std::string &file, const std::string &oid) {
  for (auto _ : state) {
    TDataModel model;
    model.LoadFromFile(file);
    if (!model.FindNodeByOID(oid)) state.SkipWithError("OID not found");
  }
  state.counters["file_MB"] = double(std::filesystem::file_size(file)) / 1e6;
}

void BarePugiLoadFileOf(benchmark::State &state, const std::string &file) {
  for (auto _ : state) {
    pugi::xml_document doc;
    doc.load_file(file.c_str());
    benchmark::DoNotOptimize(doc.document_element());
  }
}

// Memory of a loaded and indexed document, and of the same file loaded by
// bare pugixml, each against the file size.
void IndexedMemoryOf(benchmark::State &state, const std::string &file, const std::string &oid) {
  double fileBytes = double(std::filesystem::file_size(file));
  for (auto _ : state) {
    long long bare;
    {
      long long before = HeapInUse();
      pugi::xml_document doc;
      doc.load_file(file.c_str());
      bare = HeapInUse() - before;
    }
    long long before = HeapInUse();
    auto model = std::make_unique<TDataModel>();
    model->LoadFromFile(file);
    model->FindNodeByOID(oid);
    long long held = HeapInUse() - before;
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["model_per_file"] = double(held) / fileBytes;
    state.counters["pugi_per_file"] = double(bare) / fileBytes;
  }
}

void BM_PeakMemory(benchmark::State &state) { PeakMemoryOf(state, DocumentFile()); }
void BM_PeakMemoryRealistic(benchmark::State &state) { PeakMemoryOf(state, RealisticDocumentFile()); }

void BM_IndexedMemory(benchmark::State &state) { IndexedMemoryOf(state, DocumentFile(), LastOIDOf(DocumentFile())); }
void BM_IndexedMemoryRealistic(benchmark::State &state) {
  IndexedMemoryOf(state, RealisticDocumentFile(), LastOIDOf(RealisticDocumentFile()));
}
void BM_LoadFirstLookup(benchmark::State &state) { LoadFirstLookupOf(state, DocumentFile(), LastOIDOf(DocumentFile())); }
void BM_LoadFirstLookupRealistic(benchmark::State &state) {
  LoadFirstLookupOf(state, RealisticDocumentFile(), LastOIDOf(RealisticDocumentFile()));
}
void BM_BarePugiLoadFileRealistic(benchmark::State &state) { BarePugiLoadFileOf(state, RealisticDocumentFile()); }

// Saving a loaded document (CR LF text, temporary file, backup, rename)
// against pugixml writing the same document straight to a file.
std::string SavePath(const char *name) { return (std::filesystem::temp_directory_path() / name).string(); }

void SaveOf(benchmark::State &state, const std::string &file) {
  TDataModel model;
  model.LoadFromFile(file);
  const std::string target = SavePath("vdr_bench_save.qvl");
  for (auto _ : state) model.SaveAs(target);
  state.counters["file_MB"] = double(std::filesystem::file_size(target)) / 1e6;
}

void BarePugiSaveFileOf(benchmark::State &state, const std::string &file) {
  pugi::xml_document doc;
  doc.load_file(file.c_str());
  const std::string target = SavePath("vdr_bench_save_pugi.qvl");
  for (auto _ : state)
    if (!doc.save_file(target.c_str(), "", pugi::format_raw)) state.SkipWithError("save_file failed");
}

void BM_Save(benchmark::State &state) { SaveOf(state, DocumentFile()); }
void BM_SaveRealistic(benchmark::State &state) { SaveOf(state, RealisticDocumentFile()); }
void BM_BarePugiSaveFile(benchmark::State &state) { BarePugiSaveFileOf(state, DocumentFile()); }
void BM_BarePugiSaveFileRealistic(benchmark::State &state) { BarePugiSaveFileOf(state, RealisticDocumentFile()); }

// The fastest of the repetitions: on a shared machine the others mostly
// measure the neighbours.
double Fastest(const std::vector<double> &v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

} // namespace

BENCHMARK(BM_PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemoryRealistic)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexedMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexedMemoryRealistic)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFirstLookup)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePugiLoadFileRealistic)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFirstLookupRealistic)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePugiSaveFile)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePugiSaveFileRealistic)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveRealistic)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePugiParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePugiLoadFile)->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePugiLoadFileReplacing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePugiSerialise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetXML)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotUndo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePugiSerialiseParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNodeByOID);
BENCHMARK(BM_FindChildByOID)->RangeMultiplier(8)->Range(1 << 9, 1 << 18)->Complexity();

int main(int argc, char **argv) {
  // Freed memory stays with the process and no block is mapped on its own:
  // otherwise every iteration pays the kernel's page faults again, which on a
  // busy virtual machine dwarf what is measured (anchors and subjects alike).
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
