/*
 * Supplies the layout algorithms with tools that work on the node and edge lists they pass in,
 * mostly by reading and writing fields of the nodes. Crossing counts rest on ListLayer and Pos,
 * which IndexLayers sets and UnindexLayers resets. Long or bent arrows become chains of dummy
 * nodes through SplitAbove, and RemoveDummyNodes folds such chains back into control points. The
 * measures choose width or height from the directions in the parameters, and the two placements at
 * the end write X and Y directly.
 */
#include "views/layout/layoututils.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_set>

namespace layout {

// ---------------------------------------------------------------------------
// Lists

void RemoveFromArray(TEdgeList &edges, TEdge *edge) {
  auto it = std::find(edges.begin(), edges.end(), edge);
  if (it != edges.end()) edges.erase(it);
}

// Order is not kept: removing B from A B C D leaves A D C. A node that is not in the list changes
// nothing.
void SwapRemove(TNodeList &nodes, TNode *node) {
  auto it = std::find(nodes.begin(), nodes.end(), node);
  if (it == nodes.end()) return;
  *it = nodes.back();
  nodes.pop_back();
}

void ReplaceInArray(TEdgeList &edges, TEdge *from, TEdge *to) {
  auto it = std::find(edges.begin(), edges.end(), from);
  if (it != edges.end()) *it = to;
}

void ResetVisitMarks(const TNodeList &nodes, const TEdgeList &edges) {
  for (TNode *n : nodes) n->Visited = false;
  for (TEdge *e : edges) e->Visited = false;
}

TLayers CopyLayers(const TLayers &layers) { return layers; }

int MaxOrder(const TNodeList &nodes) {
  // Starting at 0 means that a list with only negative orders also gives 0.
  int m = 0;
  for (const TNode *n : nodes) m = std::max(m, n->Order);
  return m;
}

int MaxLayer(const TNodeList &nodes) {
  int m = -1;
  for (const TNode *n : nodes) m = std::max(m, n->Layer);
  return m;
}

void AppendToLayer(TNode *node, TLayers &layers) {
  // A node without a layer is skipped and keeps its old Order.
  if (node->Layer < 0) return;
  // The resize comes before the reference below is taken, since growing may move the inner lists
  // and leave it dangling. Skipped layers appear as empty lists: layer 4 added to two layers makes
  // five.
  if (static_cast<size_t>(node->Layer) >= layers.size()) layers.resize(node->Layer + 1);
  TNodeList &l = layers[node->Layer];
  node->Order = static_cast<int>(l.size());
  l.push_back(node);
}

int InnerInDegree(const TNode *node) {
  int d = 0;
  for (const TEdge *e : node->InEdges)
    if (e->Inner) ++d;
  return d;
}

// ---------------------------------------------------------------------------
// Comparators

namespace {
template <class T>
int Cmp(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}
}  // namespace

int ByX(const TNode *a, const TNode *b) { return Cmp(a->X, b->X); }
int ByY(const TNode *a, const TNode *b) { return Cmp(a->Y, b->Y); }
int ByLayer(const TNode *a, const TNode *b) { return Cmp(a->Layer, b->Layer); }
int ByOrder(const TNode *a, const TNode *b) { return Cmp(a->Order, b->Order); }
int ByInnerInDegree(const TNode *a, const TNode *b) { return Cmp(InnerInDegree(a), InnerInDegree(b)); }
int ByLayerThenOrder(const TNode *a, const TNode *b) {
  int c = Cmp(a->Layer, b->Layer);
  return c != 0 ? c : Cmp(a->Order, b->Order);
}
int ByMedian(const TNode *a, const TNode *b) {
  if (a->Median == -1.0 || b->Median == -1.0) return 0;
  return Cmp(a->Median, b->Median);
}

void SortNodes(TNodeList &nodes, int (*compare)(const TNode *, const TNode *)) {
  if (compare == &ByInnerInDegree) {
    // Degree computed once per node, not per comparison.
    std::vector<std::pair<int, TNode *>> keyed;
    keyed.reserve(nodes.size());
    for (TNode *n : nodes) keyed.emplace_back(InnerInDegree(n), n);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (size_t i = 0; i < nodes.size(); ++i) nodes[i] = keyed[i].second;
    return;
  }
  std::stable_sort(nodes.begin(), nodes.end(), [compare](const TNode *a, const TNode *b) { return compare(a, b) < 0; });
}

void SortByMedian(TNodeList &layer) {
  // Nodes without a median hold their slots; the others are sorted into the
  // remaining slots. (A median of -1 "equal to every node" is no ordering.)
  std::vector<size_t> slots;
  TNodeList keyed;
  for (size_t i = 0; i < layer.size(); ++i)
    if (layer[i]->Median != -1.0) {
      slots.push_back(i);
      keyed.push_back(layer[i]);
    }
  if (keyed.size() < 2) return;
  std::stable_sort(keyed.begin(), keyed.end(), [](const TNode *a, const TNode *b) { return a->Median < b->Median; });
  // Both lists have the same length and slots ascends. Medians 5, -1, 2 give slots 0 and 2, and
  // the layer ends up as 2, -1, 5.
  for (size_t k = 0; k < slots.size(); ++k) layer[slots[k]] = keyed[k];
}

// ---------------------------------------------------------------------------
// Geometry

TGraphBounds GetGraphBounds(const TNodeList &nodes, const TEdgeList &edges) {
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  // The box starts from the first node so that the origin is not drawn into it. Without nodes it
  // starts at (0, 0), and control points only extend it from there.
  if (!nodes.empty()) {
    const TNode *f = nodes.front();
    minX = f->X - f->HalfWidth;
    maxX = f->X + f->HalfWidth;
    minY = f->Y - f->HalfHeight;
    maxY = f->Y + f->HalfHeight;
  }
  for (const TNode *n : nodes) {
    minX = std::min(minX, n->X - n->HalfWidth);
    maxX = std::max(maxX, n->X + n->HalfWidth);
    minY = std::min(minY, n->Y - n->HalfHeight);
    maxY = std::max(maxY, n->Y + n->HalfHeight);
  }
  for (const TEdge *e : edges) {
    const TArrow *a = e->AsArrow();
    if (!a || e->Border) continue;
    for (const TLayoutPoint &p : a->ControlPoints) {
      minX = std::min(minX, p.X);
      maxX = std::max(maxX, p.X);
      minY = std::min(minY, p.Y);
      maxY = std::max(maxY, p.Y);
    }
  }
  TGraphBounds b;
  b.Width = maxX - minX;
  b.Height = maxY - minY;
  b.Centre = {minX + b.Width / 2, minY + b.Height / 2};
  return b;
}

void TranslateGraph(TLayoutPoint offset, const TNodeList &nodes, const TEdgeList &edges) {
  if (offset.X == 0 && offset.Y == 0) return;
  for (TNode *n : nodes) {
    n->X += offset.X;
    n->Y += offset.Y;
  }
  for (TEdge *e : edges)
    if (TArrow *a = e->AsArrow()) a->MoveControlPoints(offset.X, offset.Y);
}

// ---------------------------------------------------------------------------
// Crossings

void IndexLayers(const TLayers &layers) {
  for (size_t l = 0; l < layers.size(); ++l)
    for (size_t i = 0; i < layers[l].size(); ++i) {
      layers[l][i]->ListLayer = static_cast<int>(l);
      layers[l][i]->Pos = static_cast<int>(i);
    }
}

void UnindexLayers(const TLayers &layers) {
  for (const TNodeList &l : layers)
    for (TNode *n : l) {
      n->ListLayer = -1;
      n->Pos = -1;
    }
}

void AddSourceCrossings(const std::vector<int> &targets, std::vector<std::int64_t> &tree, std::int64_t &inserted,
                        std::int64_t &total) {
  const size_t size = tree.size();
  // Earlier sources only: this source's own edges are inserted afterwards.
  for (int pt : targets) {
    // Prefix sum over tree indices 1 to pt + 2, the number of earlier targets at or left of pt.
    // Each step drops the lowest set bit, so index 6 reads entries 6 and 4. What remains of
    // `inserted` lies strictly to the right and crosses this edge. With an earlier target at 2, a
    // source with targets 0 and 1 adds 2 crossings.
    std::int64_t notGreater = 0;
    for (size_t k = static_cast<size_t>(pt + 2); k > 0; k -= k & (~k + 1)) notGreater += tree[k];
    total += inserted - notGreater;
  }
  // Inserting only after all targets are counted keeps edges that share a source from crossing
  // each other. Here the lowest set bit is added, so index 2 updates 2, 4, 8 and so on below size.
  for (int pt : targets) {
    for (size_t k = static_cast<size_t>(pt + 2); k < size; k += k & (~k + 1)) ++tree[k];
    ++inserted;
  }
}

std::int64_t CountCrossingsIndexed(const TLayers &layers) {
  // Pairs (e, f) of out-edges of one layer cross when their sources and their
  // targets stand in opposite strict order. Taking the edges by source and,
  // within a source, by target, the crossings are the inversions of the
  // target positions: counted with a Fenwick tree in O(E log w). A target
  // outside the next layer has position -1, tree index 1.
  std::int64_t total = 0;
  std::vector<std::int64_t> tree;
  std::vector<int> targets;
  // The bound is written as l + 1 because size() - 1 would wrap around for an empty list of
  // layers.
  for (size_t l = 0; l + 1 < layers.size(); ++l) {
    const int next = static_cast<int>(l + 1);
    // Positions -1 to w - 1 map to indices 1 to w + 1, and index 0 stays unused, hence w + 2
    // entries.
    const size_t size = layers[l + 1].size() + 2;
    tree.assign(size, 0);
    std::int64_t inserted = 0;
    for (TNode *u : layers[l]) {
      targets.clear();
      for (const TEdge *e : u->OutEdges) {
        const TNode *t = e->Target;
        targets.push_back(t->ListLayer == next ? t->Pos : -1);
      }
      std::sort(targets.begin(), targets.end());
      AddSourceCrossings(targets, tree, inserted, total);
    }
  }
  return total;
}

std::int64_t CountCrossings(const TLayers &layers) {
  // This overwrites ListLayer and Pos and leaves them at -1 afterwards. Code that keeps them
  // current across calls has to use CountCrossingsIndexed instead, or index again.
  IndexLayers(layers);
  std::int64_t c = CountCrossingsIndexed(layers);
  UnindexLayers(layers);
  return c;
}

// ---------------------------------------------------------------------------
// Dummy nodes

TNode *SplitAbove(TGraphLayout &graph, TNode *target, TEdge *edge, TEdgeList &edges, TNodeList &nodes) {
  TNode *d = graph.NewDummyNode();
  // The original edge object keeps its source and now ends at the dummy, while a new inner arrow
  // runs from the dummy to the target. The new arrow takes the old edge's slot in the target's
  // InEdges, so the order of that list is unchanged.
  d->Layer = target->Layer - 1;
  TArrow *n = graph.NewArrow();
  n->Inner = true;
  n->Source = d;
  n->Target = target;
  ReplaceInArray(target->InEdges, edge, n);
  d->OutEdges.push_back(n);
  d->InEdges.push_back(edge);
  edge->Target = d;
  nodes.push_back(d);
  edges.push_back(n);
  return d;
}

void SplitLongEdge(TGraphLayout &graph, TNode *target, TEdge *edge, TEdgeList &edges, TNodeList &nodes) {
  // Splitting runs from the target towards the source, each dummy becoming the next target. An
  // edge from layer 0 to layer 3 gets dummies on layers 2 and 1, and the original edge ends at the
  // one on layer 1. Edges spanning one layer or less, or running backwards, stay whole.
  TNode *t = target;
  while (t->Layer - edge->Source->Layer > 1) t = SplitAbove(graph, t, edge, edges, nodes);
}

void ControlPointsToDummies(TGraphLayout &graph, TNodeList &nodes, TEdgeList &edges) {
  // SplitAbove appends to edges, so the count is fixed first and the new arrows are not visited.
  const size_t count = edges.size();
  for (size_t i = 0; i < count; ++i) {
    TArrow *a = edges[i]->AsArrow();
    if (!a) continue;
    while (!a->ControlPoints.empty()) {
      // Bends are taken from the target end. Each split makes the new dummy the arrow's target, so
      // the next bend lands before it and the chain keeps the bends in their order from source to
      // target.
      TLayoutPoint p = a->ControlPoints.back();
      a->ControlPoints.pop_back();
      TNode *d = SplitAbove(graph, a->Target, a, edges, nodes);
      d->X = p.X;
      d->Y = p.Y;
    }
  }
}

void RemoveDummyNodes(TNodeList &nodes, TEdgeList &edges) {
  std::unordered_set<const void *> gone;
  const size_t count = edges.size();
  for (size_t i = 0; i < count; ++i) {
    TEdge *e = edges[i];
    // Only an edge that leaves a real node and enters a dummy starts a chain; the later edges of
    // the chain are absorbed from there.
    if (gone.count(e) || e->Source->IsDummy || !e->Target->IsDummy) continue;
    TArrow *a = e->AsArrow();
    while (e->Target->IsDummy) {
      TNode *d = e->Target;
      // A dummy with no way on stays in the graph as the end of the edge.
      if (d->OutEdges.empty()) break;
      // Only the first out-edge is followed, which fits SplitAbove giving each new dummy exactly
      // one.
      TEdge *s = d->OutEdges.front();
      TNode *t = s->Target;
      ReplaceInArray(t->InEdges, s, e);
      e->Target = t;
      // Walking from the source appends the bends in drawing order. An edge that is not an arrow
      // is still joined up, but the dummy positions are dropped.
      if (a) a->ControlPoints.push_back({d->X, d->Y});
      gone.insert(s);
      gone.insert(d);
      d->IsLayoutNode = false;
    }
  }
  if (gone.empty()) return;
  // Erasing waits until all chains are joined, because the loop above goes by index. The objects
  // only leave the lists and are not deleted here.
  edges.erase(std::remove_if(edges.begin(), edges.end(), [&](TEdge *e) { return gone.count(e) != 0; }), edges.end());
  nodes.erase(std::remove_if(nodes.begin(), nodes.end(), [&](TNode *n) { return gone.count(n) != 0; }), nodes.end());
}

// ---------------------------------------------------------------------------
// Layer and column measures

double LayerExtent(const TNodeList &layer, const ILayoutParams &params, double nodeSep) {
  const bool alongX = params.GetDirX() == 2 || params.GetDirX() == 3;
  double sum = 0;
  for (const TNode *n : layer) sum += 2 * (alongX ? n->HalfWidth : n->HalfHeight);
  // The guard keeps an empty layer at 0, where size() - 1 would wrap around. Half sizes 10, 20 and
  // 10 with a separation of 5 give 80 + 10 = 90.
  if (layer.size() > 1) sum += nodeSep * static_cast<double>(layer.size() - 1);
  return sum;
}

double WidestExtent(const TLayers &layers, const ILayoutParams &params, double nodeSep) {
  double w = 0;
  for (const TNodeList &l : layers) w = std::max(w, LayerExtent(l, params, nodeSep));
  return w;
}

// Returns the greatest half size, measured from the layer's centre line, whereas LayerExtent and
// ColumnSize add up or compare full sizes.
double LayerThickness(const TNodeList &layer, const ILayoutParams &params) {
  const bool alongX = params.GetDirY() == 2 || params.GetDirY() == 3;
  double t = 0;
  for (const TNode *n : layer) t = std::max(t, alongX ? n->HalfWidth : n->HalfHeight);
  return t;
}

// The result has one entry per layer, so an entry's index is its layer index. Layers too short for
// position i contribute nullptr, which users of the column must check. With fromEnd, i = 0 picks
// the last node of each layer.
TNodeList Column(const TLayers &layers, size_t i, bool fromEnd) {
  TNodeList c;
  c.reserve(layers.size());
  for (const TNodeList &l : layers) {
    if (i < l.size())
      c.push_back(fromEnd ? l[l.size() - 1 - i] : l[i]);
    else
      c.push_back(nullptr);
  }
  return c;
}

double ColumnSize(const TNodeList &column, const ILayoutParams &params) {
  const int o = params.GetOrientation();
  const bool widths = (o == 0 || o == 1);
  double s = 0;
  for (const TNode *n : column)
    if (n) s = std::max(s, 2 * (widths ? n->HalfWidth : n->HalfHeight));
  return s;
}

// ---------------------------------------------------------------------------
// Placements

void GridPlace(const TNodeList &nodes, double nodeSep, double layerSep) {
  int rows = 0, cols = 0;
  for (const TNode *n : nodes) {
    rows = std::max(rows, n->Layer + 1);
    cols = std::max(cols, n->Order + 1);
  }
  std::vector<double> rowHeight(rows, 0.0), colWidth(cols, 0.0);
  for (const TNode *n : nodes) {
    if (n->Layer >= 0) rowHeight[n->Layer] = std::max(rowHeight[n->Layer], n->HalfHeight);
    if (n->Order >= 0) colWidth[n->Order] = std::max(colWidth[n->Order], n->HalfWidth);
  }
  std::vector<double> rowY(rows, 0.0), colX(cols, 0.0);
  // Rows are spaced centre to centre so that layerSep is the clear gap between their tallest
  // nodes. Half heights 10 and 20 with a gap of 30 put row 1 at y = 60. An unused row has height 0
  // but still takes its separation.
  for (int r = 1; r < rows; ++r) rowY[r] = rowY[r - 1] + rowHeight[r - 1] + layerSep + rowHeight[r];
  for (int c = 1; c < cols; ++c) colX[c] = colX[c - 1] + colWidth[c - 1] + nodeSep + colWidth[c];
  for (TNode *n : nodes) {
    // A negative Order or Layer leaves that coordinate as it was.
    if (n->Order >= 0) n->X = colX[n->Order];
    if (n->Layer >= 0) n->Y = rowY[n->Layer];
  }
}

// Visited has to be cleared beforehand, for instance by ResetVisitMarks. A node already marked is
// not placed, yet it still counts in the step and so leaves a gap at the end of the circle. The
// marks remain set on return.
void CirclePlace(const TNodeList &nodes, TLayoutPoint centre, double radius) {
  if (nodes.empty()) return;
  // Four nodes stand at 0, 90, 180 and 270 degrees, in the order in which they are discovered.
  const double step = 2 * std::numbers::pi / static_cast<double>(nodes.size());
  std::unordered_set<const TNode *> members(nodes.begin(), nodes.end());
  size_t k = 0;
  auto place = [&](TNode *n) {
    const double a = static_cast<double>(k) * step;
    n->X = centre.X + radius * std::cos(a);
    n->Y = centre.Y + radius * std::sin(a);
    ++k;
    n->Visited = true;
  };
  std::vector<std::pair<TNode *, size_t>> stack;
  for (TNode *root : nodes) {
    if (root->Visited) continue;
    place(root);
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
      auto &[n, idx] = stack.back();
      if (idx >= n->OutEdges.size()) {
        stack.pop_back();
        continue;
      }
      // The index advances before the emplace_back below, which may reallocate the stack and leave
      // n and idx dangling. Neither is used after that call.
      TNode *t = n->OutEdges[idx++]->Target;
      // The member test keeps the walk from moving nodes that are reachable over out-edges but not
      // in the given list.
      if (t->Visited || !members.count(t)) continue;
      place(t);
      stack.emplace_back(t, 0);
    }
  }
}

}  // namespace layout
