// Layout engine benchmark: every layout on generated data-flow process views
// of 100, 1,000 and 5,000 boxes, and Graphviz dot on the same graphs (when
// `dot` is on the PATH), with the edge crossings of the layered drawings.
//
// Run: bench_layout [--benchmark_filter=HIERARCHY|Steps|Dot]
// Counters: boxes, edges, crossings (proper crossings of the drawn polylines);
// Steps/ splits the layered layout into its steps and counts its dummy nodes.
// dot runs as a separate process (start-up and DOT parsing included) and is
// stopped after VDR_DOT_TIMEOUT seconds (120 by default).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sys/wait.h>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "views/layout/layoutalgoshierarchy.h"
#include "views/layout/layoutfactory.h"
#include "views/layout/layoututils.h"
#include "views/layout/layoutview_memory.h"

using namespace layout;

namespace {

// ---------------------------------------------------------------------------
// Generated process views

struct TEdgeRef {
  std::string From, To;
};

struct TGenerated {
  std::unique_ptr<TMemoryLayoutView> View;
  int Boxes = 0;
  std::vector<std::string> Ids;       // every box, top-level and nested
  std::vector<TEdgeRef> Edges;        // arrows and parameter edges, drawn direction
  std::vector<std::string> ArrowIds;  // the ARROW elements, in Edges order first
};

// A data-flow view of a process: a process input and output box with their
// parameter boxes, and tasks with one or two input and output parameter boxes;
// each input is bound to an output of one of the dozen tasks before it (or to
// a process input), the process outputs to late tasks.
TGenerated MakeProcessView(int boxes, std::uint32_t seed) {
  TGenerated g;
  g.View = std::make_unique<TMemoryLayoutView>("DataFlow");
  std::mt19937 rng(seed);
  auto uniform = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const double side = std::sqrt(static_cast<double>(boxes)) * 4;
  std::uniform_real_distribution<double> pos(-side / 2, side / 2);
  int next = 1;
  auto newId = [&]() { return "RBOX" + std::to_string(next++); };

  struct TTask {
    std::string Box;
    std::vector<std::string> In, Out;
  };
  auto addTask = [&](int type, int ins, int outs) {
    TTask t;
    t.Box = newId();
    const double x = std::round(pos(rng)), y = std::round(pos(rng));
    TLayoutHandle h = g.View->AddBoxAt(t.Box, x, y, 2.5, 1.5, type);
    g.Ids.push_back(t.Box);
    for (int i = 0; i < ins; ++i) {
      std::string id = newId();
      g.View->AddNestedBox(h, id, {x - 1.25, y + 0.75 - 0.5 * i, x - 0.75, y + 0.25 - 0.5 * i}, BoxTypeInputParam);
      g.Ids.push_back(id);
      g.Edges.push_back({id, t.Box});
      t.In.push_back(id);
    }
    for (int i = 0; i < outs; ++i) {
      std::string id = newId();
      g.View->AddNestedBox(h, id, {x + 0.75, y + 0.75 - 0.5 * i, x + 1.25, y + 0.25 - 0.5 * i}, BoxTypeOutputParam);
      g.Ids.push_back(id);
      g.Edges.push_back({t.Box, id});
      t.Out.push_back(id);
    }
    g.Boxes += 1 + ins + outs;
    return t;
  };

  const int k = std::max(2, boxes / 60);
  TTask input = addTask(BoxTypeProcessInput, 0, k);
  TTask output = addTask(BoxTypeProcessOutput, k, 0);
  std::vector<TTask> tasks;
  while (g.Boxes < boxes) tasks.push_back(addTask(0, 1 + uniform(2), 1 + uniform(2)));

  int arrow = 1;
  auto bind = [&](const std::string &from, const std::string &to) {
    std::string id = "ARROW" + std::to_string(arrow++);
    g.View->AddArrow(id, from, to);
    g.Edges.push_back({from, to});
  };
  const int window = 12;
  for (size_t i = 0; i < tasks.size(); ++i)
    for (const std::string &in : tasks[i].In) {
      if (i == 0 || uniform(100) < 12) {
        bind(input.Out[uniform(static_cast<int>(input.Out.size()))], in);
        continue;
      }
      const int back = 1 + uniform(std::min<int>(window, static_cast<int>(i)));
      const TTask &src = tasks[i - static_cast<size_t>(back)];
      bind(src.Out[uniform(static_cast<int>(src.Out.size()))], in);
    }
  for (const std::string &in : output.In) {
    const TTask &src = tasks[tasks.size() - 1 - static_cast<size_t>(uniform(std::min<int>(30, static_cast<int>(tasks.size()))))];
    bind(src.Out[uniform(static_cast<int>(src.Out.size()))], in);
  }
  return g;
}

// One generated view per size, made once.
const TGenerated &Generated(int boxes) {
  static std::map<int, TGenerated> cache;
  auto it = cache.find(boxes);
  if (it == cache.end()) it = cache.emplace(boxes, MakeProcessView(boxes, 20050106u + boxes)).first;
  return it->second;
}

// ---------------------------------------------------------------------------
// Crossings of polylines: proper intersections between segments of different
// edges, found through a uniform grid (each crossing counted in the cell that
// holds its point).

struct TSegment {
  double X1, Y1, X2, Y2;
  int Edge;
};

bool Cross(const TSegment &a, const TSegment &b, double &px, double &py) {
  const double d1x = a.X2 - a.X1, d1y = a.Y2 - a.Y1, d2x = b.X2 - b.X1, d2y = b.Y2 - b.Y1;
  const double den = d1x * d2y - d1y * d2x;
  if (std::fabs(den) < 1e-12) return false;
  const double t = ((b.X1 - a.X1) * d2y - (b.Y1 - a.Y1) * d2x) / den;
  const double u = ((b.X1 - a.X1) * d1y - (b.Y1 - a.Y1) * d1x) / den;
  const double eps = 1e-9;
  if (t <= eps || t >= 1 - eps || u <= eps || u >= 1 - eps) return false;
  px = a.X1 + t * d1x;
  py = a.Y1 + t * d1y;
  return true;
}

std::int64_t CountGeometricCrossings(const std::vector<std::vector<std::pair<double, double>>> &lines) {
  std::vector<TSegment> segs;
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY, total = 0;
  for (size_t e = 0; e < lines.size(); ++e)
    for (size_t i = 0; i + 1 < lines[e].size(); ++i) {
      TSegment s{lines[e][i].first, lines[e][i].second, lines[e][i + 1].first, lines[e][i + 1].second,
                 static_cast<int>(e)};
      if (s.X1 == s.X2 && s.Y1 == s.Y2) continue;
      segs.push_back(s);
      minX = std::min({minX, s.X1, s.X2});
      maxX = std::max({maxX, s.X1, s.X2});
      minY = std::min({minY, s.Y1, s.Y2});
      maxY = std::max({maxY, s.Y1, s.Y2});
      total += std::hypot(s.X2 - s.X1, s.Y2 - s.Y1);
    }
  if (segs.size() < 2) return 0;
  double cell = std::max(total / static_cast<double>(segs.size()), 1e-6);
  while (((maxX - minX) / cell + 1) * ((maxY - minY) / cell + 1) > 4.0 * static_cast<double>(segs.size()) + 64)
    cell *= 1.5;
  const int cols = static_cast<int>((maxX - minX) / cell) + 1, rows = static_cast<int>((maxY - minY) / cell) + 1;
  std::vector<std::vector<int>> grid(static_cast<size_t>(cols) * rows);
  auto colOf = [&](double x) { return std::clamp(static_cast<int>((x - minX) / cell), 0, cols - 1); };
  auto rowOf = [&](double y) { return std::clamp(static_cast<int>((y - minY) / cell), 0, rows - 1); };
  for (size_t i = 0; i < segs.size(); ++i) {
    const TSegment &s = segs[i];
    // The cells along the segment (sampled at a quarter cell), not its box.
    const double len = std::hypot(s.X2 - s.X1, s.Y2 - s.Y1);
    const int steps = static_cast<int>(len / (cell / 4)) + 1;
    for (int k = 0; k <= steps; ++k) {
      const double t = static_cast<double>(k) / steps;
      const int c = colOf(s.X1 + t * (s.X2 - s.X1)), r = rowOf(s.Y1 + t * (s.Y2 - s.Y1));
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
          const int cc = c + dc, rr = r + dr;
          if (cc < 0 || rr < 0 || cc >= cols || rr >= rows) continue;
          auto &bucket = grid[static_cast<size_t>(rr) * cols + cc];
          if (bucket.empty() || bucket.back() != static_cast<int>(i)) bucket.push_back(static_cast<int>(i));
        }
    }
  }
  std::int64_t crossings = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const auto &bucket = grid[static_cast<size_t>(r) * cols + c];
      for (size_t i = 0; i < bucket.size(); ++i)
        for (size_t j = i + 1; j < bucket.size(); ++j) {
          const TSegment &a = segs[bucket[i]], &b = segs[bucket[j]];
          if (a.Edge == b.Edge) continue;
          double px, py;
          if (Cross(a, b, px, py) && colOf(px) == c && rowOf(py) == r) ++crossings;
        }
    }
  return crossings;
}

// The drawn polylines of a laid-out view: centre, bends, centre.
std::int64_t ViewCrossings(const TGenerated &g, const TMemoryLayoutView &view) {
  std::vector<std::vector<std::pair<double, double>>> lines;
  std::unordered_map<std::string, std::vector<TLayoutPoint>> bends;
  for (const TLayoutArrowInfo &a : view.GetArrows()) bends[a.Id1 + ">" + a.Id2] = a.ControlPoints;
  for (const TEdgeRef &e : g.Edges) {
    std::vector<std::pair<double, double>> line;
    const TLayoutPoint s = view.Centre(e.From), t = view.Centre(e.To);
    line.emplace_back(s.X, s.Y);
    if (auto it = bends.find(e.From + ">" + e.To); it != bends.end())
      for (const TLayoutPoint &p : it->second) line.emplace_back(p.X, p.Y);
    line.emplace_back(t.X, t.Y);
    lines.push_back(std::move(line));
  }
  return CountGeometricCrossings(lines);
}

// ---------------------------------------------------------------------------
// The layouts

int IterationsFor(int boxes) { return boxes <= 100 ? 20 : (boxes <= 1000 ? 3 : 1); }

void BM_Layout(benchmark::State &state, const std::string &tag) {
  const int boxes = static_cast<int>(state.range(0));
  const TGenerated &g = Generated(boxes);
  TLayoutParams params;
  params.RotationAngle = 30;
  params.StretchAmount = 150;
  params.SelectionMode = 3;
  std::unique_ptr<TMemoryLayoutView> last;
  {
    // One untimed run first: the figures of a single timed run should not
    // carry the growth of the heap.
    TMemoryLayoutView warm(*g.View);
    ApplyLayout(warm, tag, &params);
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto view = std::make_unique<TMemoryLayoutView>(*g.View);
    state.ResumeTiming();
    ApplyLayout(*view, tag, &params);
    benchmark::DoNotOptimize(view->ElementCount());
    state.PauseTiming();
    last = std::move(view);
    state.ResumeTiming();
  }
  state.counters["boxes"] = g.Boxes;
  state.counters["edges"] = static_cast<double>(g.Edges.size());
  if (tag == "LAYOUT_HIERARCHY" || tag == "REFINE_LAYOUT_HIERARCHY")
    state.counters["crossings"] = static_cast<double>(ViewCrossings(g, *last));
}

// The layered layout step by step: the time of each step (ms) and the size
// of the layered graph (boxes + arrows + dummy nodes), which is what its cost
// should grow with.
class TSteppedHierarchy : public THierarchyGraphLayout {
public:
  void Execute() override {
    using Clock = std::chrono::steady_clock;
    auto t = Clock::now();
    auto lap = [&](const char *name) {
      const auto now = Clock::now();
      Times[name] += std::chrono::duration<double, std::milli>(now - t).count();
      t = now;
    };
    Prepare();
    lap("prepare");
    for (TEdge *e : InnerEdges)
      if (TArrow *a = e->AsArrow()) a->ControlPoints.clear();
    AssignLayers();
    MoveParamNodes();
    MoveSingleParamNodes();
    lap("layers");
    const size_t before = LayoutNodes.size();
    InsertLongEdgeDummies();
    Dummies = LayoutNodes.size() - before;
    LayoutEdgeCount = LayoutEdges.size();
    BuildLayers();
    lap("dummies");
    LayerCount = Layers.size();
    for (const auto &l : Layers) Widest = std::max(Widest, l.size());
    ReduceCrossings();
    lap("crossings");
    Sweeps = SweepCount();
    Exchanges = ExchangeCount();
    NumberLayers();
    PlaceWithinLayers();
    PlaceLayers();
    Align();
    lap("place");
    RemoveDummyNodes(LayoutNodes, LayoutEdges);
    RunStraighteningHandler(LayoutEdges, Nodes);
    Finish();
    WriteBack();
    lap("finish");
  }
  std::map<std::string, double> Times;
  size_t Dummies = 0, LayoutEdgeCount = 0, LayerCount = 0, Widest = 0;
  int Sweeps = 0;
  std::int64_t Exchanges = 0;
};

void BM_HierarchySteps(benchmark::State &state) {
  const int boxes = static_cast<int>(state.range(0));
  const TGenerated &g = Generated(boxes);
  TLayoutParams params;
  TSteppedHierarchy layout;
  for (auto _ : state) {
    state.PauseTiming();
    auto view = std::make_unique<TMemoryLayoutView>(*g.View);
    TSteppedHierarchy run;
    run.SetParams(&params);
    state.ResumeTiming();
    run.Init(*view);
    run.Execute();
    state.PauseTiming();
    layout.Times = run.Times;
    layout.Dummies = run.Dummies;
    layout.LayoutEdgeCount = run.LayoutEdgeCount;
    layout.LayerCount = run.LayerCount;
    layout.Widest = run.Widest;
    layout.Sweeps = run.Sweeps;
    layout.Exchanges = run.Exchanges;
    state.ResumeTiming();
  }
  for (const auto &[name, ms] : layout.Times) state.counters[name + "_ms"] = ms;
  state.counters["dummies"] = static_cast<double>(layout.Dummies);
  state.counters["layers"] = static_cast<double>(layout.LayerCount);
  state.counters["widest"] = static_cast<double>(layout.Widest);
  state.counters["sweeps"] = layout.Sweeps;
  state.counters["exchanges"] = static_cast<double>(layout.Exchanges);
  state.counters["size"] = static_cast<double>(g.Boxes + layout.LayoutEdgeCount);
}

// ---------------------------------------------------------------------------
// Graphviz dot on the same graph

std::filesystem::path TempDir() {
  auto dir = std::filesystem::temp_directory_path() / "vdr_bench_layout";
  std::filesystem::create_directories(dir);
  return dir;
}

bool HaveDot() {
  static const bool have = std::system("dot -V > /dev/null 2>&1") == 0;
  return have;
}

constexpr const char *NoDot = "Graphviz dot not found on the PATH: comparison skipped (install graphviz to run it)";

// dot can take many minutes on the largest views; it is stopped after this
// many seconds (VDR_DOT_TIMEOUT overrides).
int DotTimeout() {
  const char *v = std::getenv("VDR_DOT_TIMEOUT");
  const int t = v ? std::atoi(v) : 0;
  return t > 0 ? t : 120;
}

bool HaveTimeout() {
  static const bool have = std::system("timeout --version > /dev/null 2>&1") == 0;
  return have;
}

// The graph in DOT: boxes with their sizes (1 world unit = 1 inch), the same
// node and layer gaps as the layered layout's defaults.
std::filesystem::path WriteDot(const TGenerated &g) {
  auto file = TempDir() / ("view" + std::to_string(g.Boxes) + ".dot");
  std::ofstream out(file);
  out << "digraph G {\n  rankdir=TB; nodesep=1; ranksep=2;\n"
         "  node [shape=box, fixedsize=true, label=\"\"];\n";
  std::unordered_map<std::string, size_t> index;
  for (size_t i = 0; i < g.Ids.size(); ++i) {
    index[g.Ids[i]] = i;
    const TLayoutRect r = g.View->Rect(g.Ids[i]);
    out << "  n" << i << " [width=" << std::fabs(r.Right - r.Left) << ", height=" << std::fabs(r.Top - r.Bottom)
        << "];\n";
  }
  for (const TEdgeRef &e : g.Edges) out << "  n" << index[e.From] << " -> n" << index[e.To] << ";\n";
  out << "}\n";
  return file;
}

// Runs dot; returns the seconds it took, -1 on failure, -2 when stopped after
// DotTimeout() seconds.
double RunDot(const std::filesystem::path &in, const std::filesystem::path &out, const std::string &splines) {
  std::string cmd;
  if (HaveTimeout()) cmd = "timeout " + std::to_string(DotTimeout()) + " ";
  cmd += "dot -Tplain -Gsplines=" + splines + " '" + in.string() + "' > '" + out.string() + "' 2>/dev/null";
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = std::system(cmd.c_str());
  const auto t1 = std::chrono::steady_clock::now();
  if (rc != 0) return (WIFEXITED(rc) && WEXITSTATUS(rc) == 124) ? -2 : -1;
  return std::chrono::duration<double>(t1 - t0).count();
}

void ReportDotFailure(benchmark::State &state, double secs) {
  if (secs == -2)
    state.SkipWithError(("dot did not finish within " + std::to_string(DotTimeout()) + " s (stopped)").c_str());
  else
    state.SkipWithError("dot failed");
}

// Crossings of dot's edge routes (the control polygons of its polylines).
std::int64_t DotCrossings(const std::filesystem::path &plain) {
  std::ifstream in(plain);
  std::string line;
  std::vector<std::vector<std::pair<double, double>>> lines;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string word;
    s >> word;
    if (word != "edge") continue;
    std::string tail, head;
    int n = 0;
    s >> tail >> head >> n;
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i < n; ++i) {
      double x, y;
      s >> x >> y;
      pts.emplace_back(x, y);
    }
    lines.push_back(std::move(pts));
  }
  return CountGeometricCrossings(lines);
}

// Times dot on the generated view of the benchmark's size, with that edge
// routing; its drawing is written to view<boxes><suffix>.plain, which it
// returns. Empty when dot is missing or failed (the run is then skipped).
std::filesystem::path TimeDot(benchmark::State &state, const char *splines, const std::string &suffix) {
  if (!HaveDot()) {
    state.SkipWithError(NoDot);
    return {};
  }
  const TGenerated &g = Generated(static_cast<int>(state.range(0)));
  const auto in = WriteDot(g);
  const auto out = TempDir() / ("view" + std::to_string(g.Boxes) + suffix + ".plain");
  for (auto _ : state) {
    const double secs = RunDot(in, out, splines);
    if (secs < 0) {
      ReportDotFailure(state, secs);
      return {};
    }
    state.SetIterationTime(secs);
  }
  state.counters["boxes"] = g.Boxes;
  state.counters["edges"] = static_cast<double>(g.Edges.size());
  return out;
}

// Layout only (ranking, ordering, positions; no edge routing).
void BM_Dot(benchmark::State &state) { TimeDot(state, "none", ""); }

// With polyline routing, for the crossings of its drawing.
void BM_DotPolyline(benchmark::State &state) {
  const auto out = TimeDot(state, "polyline", ".poly");
  if (!out.empty()) state.counters["crossings"] = static_cast<double>(DotCrossings(out));
}

const int Sizes[] = {100, 1000, 5000};

const bool Registered = [] {
  for (const std::string &tag : RegisteredLayoutTags())
    for (int n : Sizes)
      benchmark::RegisterBenchmark(("Layout/" + tag).c_str(), BM_Layout, tag)
          ->Arg(n)
          ->Iterations(IterationsFor(n))
          ->Unit(benchmark::kMillisecond);
  for (int n : Sizes)
    benchmark::RegisterBenchmark("Steps/LAYOUT_HIERARCHY", BM_HierarchySteps)
        ->Arg(n)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  for (int n : Sizes) {
    benchmark::RegisterBenchmark("Dot/layout", BM_Dot)->Arg(n)->Iterations(n <= 100 ? 5 : 1)->UseManualTime()->Unit(
        benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Dot/polyline", BM_DotPolyline)
        ->Arg(n)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
