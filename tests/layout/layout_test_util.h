// Small helpers shared by the layout tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "views/layout/layout.h"
#include "views/layout/layoutfactory.h"
#include "views/layout/layoutview_memory.h"

namespace layout::test {

inline TLayoutPoint CentreOf(const TLayoutRect &r) { return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }

// Runs a layout object on a view with the given parameters.
template <class T>
void Run(TMemoryLayoutView &view, TLayoutParams &params) {
  T layout;
  layout.SetParams(&params);
  layout.Init(view);
  layout.Execute();
}

inline void RunTag(TMemoryLayoutView &view, const std::string &tag, TLayoutParams &params) {
  ASSERT_TRUE(ApplyLayout(view, tag, &params)) << tag;
}

inline bool Finite(const TLayoutRect &r) {
  return std::isfinite(r.Left) && std::isfinite(r.Top) && std::isfinite(r.Right) && std::isfinite(r.Bottom);
}

// Strict overlap of two rectangles (touching edges do not count).
inline bool Overlap(const TLayoutRect &a, const TLayoutRect &b, double eps = 1e-9) {
  const double ax1 = std::min(a.Left, a.Right), ax2 = std::max(a.Left, a.Right);
  const double ay1 = std::min(a.Top, a.Bottom), ay2 = std::max(a.Top, a.Bottom);
  const double bx1 = std::min(b.Left, b.Right), bx2 = std::max(b.Left, b.Right);
  const double by1 = std::min(b.Top, b.Bottom), by2 = std::max(b.Top, b.Bottom);
  return ax1 < bx2 - eps && bx1 < ax2 - eps && ay1 < by2 - eps && by1 < ay2 - eps;
}

struct TRandomViewOptions {
  int Boxes = 20;
  int Arrows = 30;
  double NestedChance = 0.3;  // per box: gets 1..2 nested parameter boxes
  double BendChance = 0.3;
  double LoopChance = 0.05;   // per arrow: a loop on its source
  bool DataFlow = false;
};

// A random view (seeded): boxes of assorted sizes, nested parameter boxes,
// arrows with bends, a few loops, duplicates and cycles.
inline std::unique_ptr<TMemoryLayoutView> RandomView(std::uint32_t seed, const TRandomViewOptions &o = {}) {
  auto view = std::make_unique<TMemoryLayoutView>(o.DataFlow ? "DataFlow" : "ControlFlow");
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> pos(-12, 12), size(0.5, 3.0), unit(0, 1);
  std::vector<std::string> ids;
  for (int i = 0; i < o.Boxes; ++i) {
    std::string id = "RBOX" + std::to_string(i + 1);
    int type = 0;
    if (o.DataFlow && i == 0) type = BoxTypeProcessInput;
    if (o.DataFlow && i == 1) type = BoxTypeProcessOutput;
    // Coordinates on a quarter grid, so that every value is exact.
    auto q = [](double v) { return std::round(v * 4) / 4; };
    TLayoutHandle h = view->AddBoxAt(id, q(pos(rng)), q(pos(rng)), q(size(rng)), q(size(rng)), type);
    ids.push_back(id);
    if (unit(rng) < o.NestedChance) {
      const int nested = 1 + static_cast<int>(unit(rng) * 2);
      const TLayoutRect r = view->Element(h).Rect;
      for (int k = 0; k < nested; ++k) {
        std::string nid = id + "P" + std::to_string(k);
        const double x = r.Left + 0.25 * k;
        view->AddNestedBox(h, nid, {x, r.Top, x + 0.25, r.Top - 0.25}, unit(rng) < 0.5 ? 3 : 4);
        ids.push_back(nid);
      }
    }
  }
  std::uniform_int_distribution<size_t> pick(0, ids.size() - 1);
  for (int i = 0; i < o.Arrows; ++i) {
    std::string a = ids[pick(rng)], b = ids[pick(rng)];
    if (unit(rng) < o.LoopChance) b = a;
    std::vector<TLayoutPoint> cps;
    if (unit(rng) < o.BendChance) {
      const int k = 1 + static_cast<int>(unit(rng) * 3);
      for (int j = 0; j < k; ++j) cps.push_back({std::round(pos(rng)), std::round(pos(rng))});
    }
    view->AddArrow("ARROW" + std::to_string(i + 1), a, b, cps);
  }
  return view;
}

}  // namespace layout::test
