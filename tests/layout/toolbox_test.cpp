// The shared helpers: crossing count, bounds, dummy chains, median order.
#include <algorithm>
#include <random>
#include <string>

#include "layout_test_util.h"
#include "model/base/dbg.h"
#include "views/layout/layoutalgoshierarchy.h"
#include "views/layout/layoututils.h"

namespace layout::test {
namespace {

TArrow *Link(TGraphLayout &g, TNode *s, TNode *t) {
  TArrow *e = g.NewArrow();
  e->Source = s;
  e->Target = t;
  s->OutEdges.push_back(e);
  t->InEdges.push_back(e);
  return e;
}

// Layers of fresh nodes, 2 to maxLayers of them, each 1 to maxWidth wide.
TLayers RandomLayers(TGraphLayout &g, std::mt19937 &rng, int maxLayers, int maxWidth) {
  TLayers layers(2 + rng() % static_cast<unsigned>(maxLayers - 1));
  for (auto &layer : layers) {
    const int w = 1 + static_cast<int>(rng() % static_cast<unsigned>(maxWidth));
    for (int i = 0; i < w; ++i) layer.push_back(g.NewNode());
  }
  return layers;
}

// The count as written: every unordered pair of out-edges of a layer.
std::int64_t NaiveCrossings(const TLayers &layers) {
  auto pos = [&](const TNode *n, size_t l) -> int {
    if (l >= layers.size()) return -1;
    for (size_t i = 0; i < layers[l].size(); ++i)
      if (layers[l][i] == n) return static_cast<int>(i);
    return -1;
  };
  std::int64_t total = 0;
  for (size_t l = 0; l + 1 < layers.size(); ++l) {
    std::vector<TEdge *> edges;
    for (TNode *n : layers[l])
      for (TEdge *e : n->OutEdges) edges.push_back(e);
    for (size_t i = 0; i < edges.size(); ++i)
      for (size_t j = i + 1; j < edges.size(); ++j) {
        const int se = pos(edges[i]->Source, l), sf = pos(edges[j]->Source, l);
        const int te = pos(edges[i]->Target, l + 1), tf = pos(edges[j]->Target, l + 1);
        if ((se < sf && tf < te) || (sf < se && te < tf)) ++total;
      }
  }
  return total;
}

TEST(LayoutToolbox, CrossingsOfTwoEdges) {
  struct Case {
    int t0, t1;  // targets of the edges from positions 0 and 1
    int crossings;
  };
  for (const Case &c : {Case{1, 0, 1}, Case{0, 1, 0}, Case{0, 0, 0}, Case{1, 1, 0}}) {
    TGraphLayout g;
    TLayers layers(2);
    for (int i = 0; i < 2; ++i) layers[0].push_back(g.NewNode());
    for (int i = 0; i < 2; ++i) layers[1].push_back(g.NewNode());
    Link(g, layers[0][0], layers[1][c.t0]);
    Link(g, layers[0][1], layers[1][c.t1]);
    EXPECT_EQ(CountCrossings(layers), c.crossings) << c.t0 << c.t1;
  }
}

TEST(LayoutToolbox, CrossingCountMatchesThePairwiseDefinition) {
  std::mt19937 rng(7);
  for (int round = 0; round < 60; ++round) {
    TGraphLayout g;
    TLayers layers = RandomLayers(g, rng, 5, 7);
    const int layerCount = static_cast<int>(layers.size());
    std::vector<TNode *> all;
    for (const auto &layer : layers) all.insert(all.end(), layer.begin(), layer.end());
    TNode *outside = g.NewNode();  // in no list: position -1
    all.push_back(outside);
    const int edges = static_cast<int>(rng() % 40);
    for (int e = 0; e < edges; ++e) {
      const int l = static_cast<int>(rng() % (layerCount - 1));
      TNode *s = layers[l][rng() % layers[l].size()];
      TNode *t = (rng() % 5 == 0) ? all[rng() % all.size()] : layers[l + 1][rng() % layers[l + 1].size()];
      Link(g, s, t);
    }
    EXPECT_EQ(CountCrossings(layers), NaiveCrossings(layers)) << "round " << round;
  }
}

// The neighbour exchange as written: whole passes over all layers, every pair
// compared, until a pass exchanges nothing.
void NaiveExchange(TLayers &layers) {
  auto pos = [&](const TNode *n, size_t l) -> int {
    for (size_t i = 0; i < layers[l].size(); ++i)
      if (layers[l][i] == n) return static_cast<int>(i);
    return -1;
  };
  auto crossings = [&](const TNode *u, const TNode *v, size_t j) {
    int c = 0;
    for (const TEdge *eu : u->InEdges)
      for (const TEdge *ev : v->InEdges)
        if (pos(ev->Source, j - 1) < pos(eu->Source, j - 1)) ++c;
    return c;
  };
  bool changed = true;
  while (changed) {
    changed = false;
    for (size_t j = 1; j < layers.size(); ++j)
      for (size_t i = 0; i + 1 < layers[j].size(); ++i)
        if (crossings(layers[j][i + 1], layers[j][i], j) < crossings(layers[j][i], layers[j][i + 1], j)) {
          std::swap(layers[j][i], layers[j][i + 1]);
          changed = true;
        }
  }
}

// Small random layers, and deep wide ones whose nodes mostly pass one arrow
// on (as the bends of long arrows do), so that moves on one layer reach many
// layers below over many passes.
TEST(LayoutToolbox, NeighbourExchangeMatchesPlainPasses) {
  std::mt19937 rng(11);
  for (int round = 0; round < 260; ++round) {
    const bool deep = round >= 200;
    THierarchyGraphLayout g;
    TLayers layers = deep ? RandomLayers(g, rng, 14, 40) : RandomLayers(g, rng, 6, 9);
    const int layerCount = static_cast<int>(layers.size());
    TNode *outside = g.NewNode();
    if (deep) {
      // Each node of a layer below the first takes one or, now and then,
      // several sources on the layer above; some have none.
      for (int l = 1; l < layerCount; ++l)
        for (TNode *t : layers[l]) {
          const int sources = rng() % 10 == 0 ? 0 : rng() % 6 == 0 ? 2 + static_cast<int>(rng() % 3) : 1;
          for (int k = 0; k < sources; ++k)
            Link(g, rng() % 25 == 0 ? outside : layers[l - 1][rng() % layers[l - 1].size()], t);
        }
    } else {
      const int edges = static_cast<int>(rng() % 50);
      for (int e = 0; e < edges; ++e) {
        const int l = static_cast<int>(rng() % (layerCount - 1));
        TNode *s = (rng() % 8 == 0) ? outside : layers[l][rng() % layers[l].size()];
        const int tl = (rng() % 6 == 0 && l + 2 < layerCount) ? l + 2 : l + 1;
        Link(g, s, layers[tl][rng() % layers[tl].size()]);
      }
    }
    TLayers plain = layers;
    NaiveExchange(plain);
    IndexLayers(layers);
    g.AdjacentExchange(layers);
    EXPECT_EQ(layers, plain) << "round " << round;
    for (size_t l = 0; l < layers.size(); ++l)
      for (size_t i = 0; i < layers[l].size(); ++i) ASSERT_EQ(layers[l][i]->Pos, static_cast<int>(i));
    UnindexLayers(layers);
  }
}

// The crossing reduction as written: every one of the MaxCrossIter + 1 sweeps
// run, the best lists kept (and logged) on strict improvement. The layout
// stops once the lists, with the direction of the next sweep, repeat a state
// seen before in the run (the start included): the sweeps after it would only
// go round states already counted. The outcome and the log must be those of
// all sweeps.
TEST(LayoutToolbox, CrossingReductionMatchesAllSweeps) {
  std::mt19937 rng(23);
  int longCycles = 0;  // runs whose sweeps repeat a state other than the one two sweeps before
  for (int round = 0; round < 300; ++round) {
    THierarchyGraphLayout g;
    TLayoutParams params;
    params.MaxCrossIter = 1 + static_cast<int>(rng() % 60);
    g.SetParams(&params);
    TLayers layers = RandomLayers(g, rng, 7, 10);
    const int layerCount = static_cast<int>(layers.size());
    TNode *outside = g.NewNode();
    const int edges = static_cast<int>(rng() % 60);
    for (int e = 0; e < edges; ++e) {
      const int l = static_cast<int>(rng() % (layerCount - 1));
      TNode *s = (rng() % 10 == 0) ? outside : layers[l][rng() % layers[l].size()];
      TArrow *a = Link(g, s, layers[l + 1][rng() % layers[l + 1].size()]);
      a->Duplicate = rng() % 8 == 0;
    }
    TLayers work = layers, best = layers;
    std::int64_t fewest = NaiveCrossings(work);
    std::vector<std::string> log;
    std::vector<std::pair<TLayers, int>> seen{{work, 0}};
    int sweeps = 0, stop = -1;
    for (int k = 0; k <= params.MaxCrossIter && fewest > 0; ++k) {
      IndexLayers(work);
      g.MedianSweep(k, work);
      g.AdjacentExchange(work);
      UnindexLayers(work);
      ++sweeps;
      const std::int64_t c = NaiveCrossings(work);
      if (c < fewest) {
        log.push_back("improvement: " + std::to_string(fewest) + " -> " + std::to_string(c));
        fewest = c;
        best = work;
      }
      const std::pair<TLayers, int> state{work, (k + 1) % 2};
      auto again = std::find(seen.begin(), seen.end(), state);
      if (again != seen.end() && stop < 0) {
        stop = sweeps;
        if (again - seen.begin() != static_cast<std::ptrdiff_t>(seen.size()) - 2) ++longCycles;
      }
      seen.push_back(state);
    }
    g.Layers = layers;
    Dbg().Clear();
    g.ReduceCrossings();
    EXPECT_EQ(g.Layers, best) << "round " << round;
    EXPECT_EQ(CountCrossings(g.Layers), fewest) << "round " << round;
    std::vector<std::string> lines;
    for (const std::string &l : Dbg().Lines())
      if (l.find("improvement:") != std::string::npos) lines.push_back(l);
    EXPECT_EQ(lines, log) << "round " << round;
    EXPECT_EQ(g.SweepCount(), stop < 0 ? sweeps : stop) << "round " << round;
  }
  EXPECT_GT(longCycles, 0);
}

TEST(LayoutToolbox, GraphBounds) {
  TGraphLayout g;
  TNode *n = g.NewNode();
  n->X = 2;
  n->Y = 3;
  n->HalfWidth = 1;
  n->HalfHeight = 0.5;
  TGraphBounds b = GetGraphBounds({n}, {});
  EXPECT_EQ(b.Centre, (TLayoutPoint{2, 3}));
  EXPECT_EQ(b.Width, 2);
  EXPECT_EQ(b.Height, 1);

  // Bends count unless their arrow is a border edge; with no nodes the
  // extremes start at 0.
  TArrow *a = Link(g, n, n);
  a->ControlPoints = {{6, 3}};
  TArrow *border = Link(g, n, n);
  border->Border = true;
  border->ControlPoints = {{-50, -50}};
  b = GetGraphBounds({n}, {a, border});
  EXPECT_EQ(b.Centre, (TLayoutPoint{3.5, 3}));
  b = GetGraphBounds({}, {a});
  EXPECT_EQ(b.Centre, (TLayoutPoint{3, 1.5}));
  EXPECT_EQ(b.Width, 6);
}

TEST(LayoutToolbox, BendsToDummiesAndBackAreTheIdentity) {
  TGraphLayout g;
  TNode *s = g.NewNode(), *t = g.NewNode(), *u = g.NewNode();
  TArrow *a = Link(g, s, t);
  a->ControlPoints = {{1, 2}, {3, 4}, {5, 6}};
  TArrow *b = Link(g, t, u);
  b->ControlPoints = {{7, 8}};
  TArrow *c = Link(g, s, u);
  TNodeList nodes{s, t, u};
  TEdgeList edges{a, b, c};
  ControlPointsToDummies(g, nodes, edges);
  EXPECT_EQ(nodes.size(), 7u);
  EXPECT_EQ(edges.size(), 7u);
  // The chain runs source -> D1 -> D2 -> D3 -> target with Di at the i-th bend.
  TNode *d = a->Target;
  for (TLayoutPoint p : {TLayoutPoint{1, 2}, TLayoutPoint{3, 4}, TLayoutPoint{5, 6}}) {
    ASSERT_TRUE(d->IsDummy);
    EXPECT_EQ((TLayoutPoint{d->X, d->Y}), p);
    d = d->OutEdges.front()->Target;
  }
  EXPECT_EQ(d, t);
  RemoveDummyNodes(nodes, edges);
  EXPECT_EQ(nodes, (TNodeList{s, t, u}));
  EXPECT_EQ(edges, (TEdgeList{a, b, c}));
  EXPECT_EQ(a->ControlPoints, (std::vector<TLayoutPoint>{{1, 2}, {3, 4}, {5, 6}}));
  EXPECT_EQ(b->ControlPoints, (std::vector<TLayoutPoint>{{7, 8}}));
  EXPECT_TRUE(c->ControlPoints.empty());
  EXPECT_EQ(a->Target, t);
  EXPECT_EQ(t->InEdges, (TEdgeList{a}));
  EXPECT_EQ(u->InEdges, (TEdgeList{b, c}));
}

TEST(LayoutToolbox, EmptyListMeasures) {
  EXPECT_EQ(MaxLayer({}), -1);
  EXPECT_EQ(MaxOrder({}), 0);
}

TEST(LayoutToolbox, MedianOrderKeepsNodesWithoutMedianInTheirSlots) {
  TGraphLayout g;
  const double medians[] = {-1, 3, -1, 1, 2, 1};
  TNodeList layer;
  for (double m : medians) {
    TNode *n = g.NewNode();
    n->Median = m;
    layer.push_back(n);
  }
  TNodeList before = layer;
  SortByMedian(layer);
  // Slots 0 and 2 keep their nodes; 1, 3, 4, 5 take 1, 1 (stable), 2, 3.
  EXPECT_EQ(layer, (TNodeList{before[0], before[3], before[2], before[5], before[4], before[1]}));
}

TEST(LayoutToolbox, GridAndCirclePlacement) {
  TGraphLayout g;
  TNode *a = g.NewNode(), *b = g.NewNode(), *c = g.NewNode();
  a->Layer = 0, a->Order = 0, a->HalfWidth = 1, a->HalfHeight = 0.5;
  b->Layer = 0, b->Order = 1, b->HalfWidth = 2, b->HalfHeight = 1;
  c->Layer = 1, c->Order = 1, c->HalfWidth = 0.5, c->HalfHeight = 0.25;
  GridPlace({a, b, c}, 1, 2);
  EXPECT_EQ((TLayoutPoint{a->X, a->Y}), (TLayoutPoint{0, 0}));
  EXPECT_EQ((TLayoutPoint{b->X, b->Y}), (TLayoutPoint{1 + 1 + 2, 0}));
  EXPECT_EQ((TLayoutPoint{c->X, c->Y}), (TLayoutPoint{4, 1 + 2 + 0.25}));

  // Depth-first order: a, then its child c, then b.
  Link(g, a, c);
  CirclePlace({a, b, c}, {10, 0}, 2);
  EXPECT_NEAR(a->X, 12, 1e-12);
  EXPECT_NEAR(a->Y, 0, 1e-12);
  EXPECT_NEAR(c->X, 10 + 2 * std::cos(2 * M_PI / 3), 1e-12);
  EXPECT_NEAR(c->Y, 2 * std::sin(2 * M_PI / 3), 1e-12);
  EXPECT_NEAR(b->X, 10 + 2 * std::cos(4 * M_PI / 3), 1e-12);
}

}  // namespace
}  // namespace layout::test
