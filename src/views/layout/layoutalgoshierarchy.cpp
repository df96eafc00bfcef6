#include "views/layout/layoutalgoshierarchy.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <deque>
#include <unordered_set>

#include "model/base/dbg.h"
#include "views/layout/layoutalgos.h"
#include "views/layout/layoututils.h"

namespace layout {

namespace {

struct TPairHash {
  size_t operator()(const std::pair<const TNode *, const TNode *> &p) const {
    auto a = reinterpret_cast<std::uintptr_t>(p.first);
    auto b = reinterpret_cast<std::uintptr_t>(p.second);
    return std::hash<std::uintptr_t>()(a * 0x9E3779B97F4A7C15ull ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2)));
  }
};

template <class T>
void EraseMarked(std::vector<T *> &list, const std::unordered_set<const void *> &marked) {
  list.erase(std::remove_if(list.begin(), list.end(), [&](T *x) { return marked.count(x) != 0; }), list.end());
}

// Depth first over the inner edges, from each unvisited node in list order,
// into the layout nodes not yet visited; enter(n) must mark n visited. The
// list may grow while walking (split long edges add dummies), hence the index.
template <class Enter>
void WalkInnerEdges(TNodeList &nodes, Enter enter) {
  std::vector<std::pair<TNode *, size_t>> stack;
  for (size_t r = 0; r < nodes.size(); ++r) {
    TNode *root = nodes[r];
    if (root->Visited) continue;
    enter(root);
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
      auto &[n, idx] = stack.back();
      if (idx >= n->OutEdges.size()) {
        stack.pop_back();
        continue;
      }
      TEdge *e = n->OutEdges[idx++];
      if (!e->Inner || e->Visited) continue;
      e->Visited = true;
      TNode *t = e->Target;
      if (t->Visited || !t->IsLayoutNode) continue;
      enter(t);
      stack.emplace_back(t, 0);
    }
  }
}

double WeightedMedian(std::vector<int> &p) {
  const size_t m = p.size();
  if (m == 0) return -1.0;
  std::sort(p.begin(), p.end());
  if (m % 2 == 1) return p[m / 2];
  if (m == 2) return (p[0] + p[1]) / 2.0;
  const double a = p[m / 2 - 1] - p[0];
  const double b = p[m - 1] - p[m / 2];
  if (a + b == 0) return (p[m / 2 - 1] + p[m / 2]) / 2.0;
  return (p[m / 2 - 1] * b + p[m / 2] * a) / (a + b);
}


}  // namespace

// ---------------------------------------------------------------------------
// Prepare / Finish

void THierarchyBasedGraphLayout::Prepare() {
  TGraphLayout::Prepare();
  DetachSelfLoops();
  MarkDuplicates();
  BreakCycles();
}

void THierarchyBasedGraphLayout::Finish() {
  RestoreReversed();
  ReattachSelfLoops();
  TGraphLayout::Finish();
}

void THierarchyBasedGraphLayout::DetachSelfLoops() {
  // A loop would be its own back edge and its own predecessor: it can neither
  // be layered nor reversed away. It is drawn as it was, moving with its box.
  FLoops.clear();
  std::unordered_set<const void *> loops;
  std::unordered_set<const void *> layout(LayoutEdges.begin(), LayoutEdges.end());
  for (TEdge *e : Edges) {
    if (!e->IsSelfLoop()) continue;
    loops.insert(e);
    FLoops.push_back({e, e->Source->X, e->Source->Y, layout.count(e) != 0, e->Inner, e->Outer, !layout.count(e)});
  }
  if (loops.empty()) return;
  std::unordered_set<TNode *> touched;
  for (const TLoop &l : FLoops) touched.insert(l.Edge->Source);
  for (TNode *n : touched) {
    EraseMarked(n->InEdges, loops);
    EraseMarked(n->OutEdges, loops);
  }
  EraseMarked(LayoutEdges, loops);
  EraseMarked(InnerEdges, loops);
  EraseMarked(OuterEdges, loops);
  EraseMarked(OtherEdges, loops);
}

void THierarchyBasedGraphLayout::ReattachSelfLoops() {
  for (const TLoop &l : FLoops) {
    TEdge *e = l.Edge;
    TNode *n = e->Source;
    if (l.Layout)
      if (TArrow *a = e->AsArrow()) a->MoveControlPoints(n->X - l.X, n->Y - l.Y);
    n->OutEdges.push_back(e);
    n->InEdges.push_back(e);
    if (l.Layout) LayoutEdges.push_back(e);
    if (l.Inner) InnerEdges.push_back(e);
    if (l.Outer) OuterEdges.push_back(e);
    if (l.Other) OtherEdges.push_back(e);
  }
  FLoops.clear();
}

void THierarchyBasedGraphLayout::MarkDuplicates() {
  std::unordered_set<std::pair<const TNode *, const TNode *>, TPairHash> seen;
  seen.reserve(LayoutEdges.size() * 2);
  for (TEdge *e : LayoutEdges)
    if (!seen.emplace(e->Source, e->Target).second) e->Duplicate = true;
}

void THierarchyBasedGraphLayout::ReverseEdges(const std::vector<TEdge *> &edges) {
  if (edges.empty()) return;
  std::unordered_set<const void *> marked(edges.begin(), edges.end());
  std::unordered_set<TNode *> touched;
  for (TEdge *e : edges) {
    touched.insert(e->Source);
    touched.insert(e->Target);
  }
  for (TNode *n : touched) {
    EraseMarked(n->InEdges, marked);
    EraseMarked(n->OutEdges, marked);
  }
  for (TEdge *e : edges) {
    e->Target->OutEdges.push_back(e);
    e->Source->InEdges.push_back(e);
    std::swap(e->Source, e->Target);
    if (TArrow *a = e->AsArrow(); a && a->ControlPoints.size() > 1)
      std::reverse(a->ControlPoints.begin(), a->ControlPoints.end());
    e->Reversed = !e->Reversed;
  }
}

void THierarchyBasedGraphLayout::BreakCycles() {
  // Depth-first search from the nodes with the fewest in-edges; an edge into
  // a node on the search stack closes a cycle and is reversed.
  std::vector<std::pair<size_t, TNode *>> keyed;
  keyed.reserve(LayoutNodes.size());
  for (TNode *n : LayoutNodes) keyed.emplace_back(n->InEdges.size(), n);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });

  std::vector<std::pair<TNode *, size_t>> stack;
  for (const auto &entry : keyed) {
    TNode *root = entry.second;
    if (root->Visited) continue;
    root->Visited = true;
    root->OnStack = true;
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
      auto &[n, idx] = stack.back();
      if (idx >= n->OutEdges.size()) {
        n->OnStack = false;
        stack.pop_back();
        continue;
      }
      TEdge *e = n->OutEdges[idx++];
      if (e->Visited) continue;
      e->Visited = true;
      TNode *t = e->Target;
      if (!t->Visited) {
        t->Visited = true;
        t->OnStack = true;
        stack.emplace_back(t, 0);
      } else if (t->OnStack) {
        t->BackEdges.push_back(e);
      }
    }
  }

  std::vector<TEdge *> back;
  for (TNode *n : LayoutNodes)
    for (TEdge *e : n->BackEdges) back.push_back(e);
  ReverseEdges(back);
  FReversed = std::move(back);
  ResetVisitMarks(LayoutNodes, LayoutEdges);
}

void THierarchyBasedGraphLayout::RestoreReversed() {
  // Every arrow reversed above goes back, selected or not, so that no arrow is
  // written with its direction or its bends turned round.
  std::vector<TEdge *> again;
  for (TEdge *e : FReversed)
    if (e->Reversed) again.push_back(e);
  ReverseEdges(again);
  FReversed.clear();
}

// ---------------------------------------------------------------------------
// Layers

void THierarchyBasedGraphLayout::AssignLayers() {
  if (LayoutNodes.empty()) return;
  const bool special = Params().GetSpecialRanking();
  TNode *p = nullptr, *q = nullptr;
  if (!FControlFlow && special)
    for (TNode *n : LayoutNodes) {
      if (!n->IsRefBox) continue;
      if (n->BoxType == BoxTypeProcessInput) p = n;
      if (n->BoxType == BoxTypeProcessOutput) q = n;
    }

  SortNodes(LayoutNodes, ByInnerInDegree);
  // Remaining unvisited inner in-edges of each node that can be reached.
  for (TNode *n : LayoutNodes) n->Scratch = InnerInDegree(n);
  for (TNode *n : LayoutNodes)
    for (TEdge *e : n->OutEdges)
      if (e->Inner && !e->Target->IsLayoutNode) e->Target->Scratch = InnerInDegree(e->Target);

  std::deque<TNode *> queue;
  const int smallest = LayoutNodes.front()->Scratch;
  for (TNode *n : LayoutNodes) {
    if (n->Scratch != smallest) break;
    queue.push_back(n);
  }
  int maxLayer = 0;
  while (!queue.empty()) {
    TNode *n = queue.front();
    queue.pop_front();
    int layer = -1;
    for (const TEdge *e : n->InEdges)
      if (e->Inner) layer = std::max(layer, e->Source->Layer + 1);
    if (layer < 0) layer = (p && n != p && special) ? 1 : 0;
    n->Layer = layer;
    maxLayer = std::max(maxLayer, layer);
    for (TEdge *e : n->OutEdges) {
      if (!e->Inner || e->Visited) continue;
      e->Visited = true;
      if (--e->Target->Scratch == 0) queue.push_back(e->Target);
    }
  }
  // Every node ends on a layer, whatever the edges.
  for (TNode *n : LayoutNodes)
    if (n->Layer < 0) n->Layer = 0;

  if (q && q->HasBox && View() && View()->IsSelected(q->Box) && special) {
    bool shared = false;
    for (const TNode *n : LayoutNodes)
      if (n != q && n->Layer == maxLayer) {
        shared = true;
        break;
      }
    if (shared) q->Layer = maxLayer + 1;
  }
  ResetVisitMarks(LayoutNodes, LayoutEdges);
}

void THierarchyBasedGraphLayout::MoveParamNodes() {
  if (!Params().GetMoveParamNodes()) return;
  SortNodes(LayoutNodes, ByLayer);
  // An input parameter box goes one layer above its task. The task's layer
  // does not change in this step, so the order of the nodes does not matter.
  for (TNode *n : LayoutNodes) {
    if (n->IsGroup()) continue;
    for (TEdge *e : n->OutEdges) {
      TParamArrow *pa = e->AsParam();
      if (pa && e->Inner && pa->ParamNode == n && !e->Reversed) n->Layer = e->Target->Layer - 1;
    }
  }
  for (TNode *n : LayoutNodes)
    if (n->Layer < 0) n->Layer = 0;
}

void THierarchyBasedGraphLayout::MoveSingleParamNodes() {
  if (!Params().GetMoveSingleParamNodes()) return;
  SortNodes(LayoutNodes, ByLayer);
  auto check = [](TNode *n, TEdge *e) {
    TParamArrow *pa = e->AsParam();
    if (n->IsGroup() || !pa || !e->Inner || e->Reversed) return;
    if (pa->ParamNode == n) {
      // An input parameter box of a task with no other in-edge.
      if (e->Target->InEdges.size() == 1) n->Layer = e->Target->Layer;
    } else if (n->OutEdges.size() == 1) {
      // The only output parameter box of a task.
      e->Target->Layer = n->Layer;
    }
  };
  std::vector<std::pair<TNode *, size_t>> stack;
  for (TNode *root : LayoutNodes) {
    if (root->Visited) continue;
    root->Visited = true;
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
      auto &[n, idx] = stack.back();
      if (idx >= n->OutEdges.size()) {
        stack.pop_back();
        continue;
      }
      TEdge *e = n->OutEdges[idx++];
      check(n, e);
      TNode *t = e->Target;
      if (t->Visited || !t->IsLayoutNode) continue;
      t->Visited = true;
      stack.emplace_back(t, 0);
    }
  }
  // Dense renumbering from 0, so that no layer number stays empty and no
  // layer is split.
  SortNodes(LayoutNodes, ByLayer);
  int rank = 0;
  for (size_t i = 0; i < LayoutNodes.size(); ++i) {
    if (i > 0 && LayoutNodes[i]->Layer > LayoutNodes[i - 1]->Layer) ++rank;
    LayoutNodes[i]->Scratch = rank;
  }
  for (TNode *n : LayoutNodes) n->Layer = n->Scratch;
  ResetVisitMarks(LayoutNodes, LayoutEdges);
}

void THierarchyBasedGraphLayout::InsertLongEdgeDummies() {
  // Depth-first over inner edges; an edge spanning more than one layer is
  // split into a chain through dummy nodes.
  auto enter = [this](TNode *n) {
    for (TEdge *e : n->OutEdges)
      if (e->Inner && !e->Visited && e->Target->Layer - n->Layer > 1)
        SplitLongEdge(*this, e->Target, e, LayoutEdges, LayoutNodes);
    n->Visited = true;
  };
  WalkInnerEdges(LayoutNodes, enter);
  ResetVisitMarks(LayoutNodes, LayoutEdges);
}

void THierarchyBasedGraphLayout::BuildLayers() {
  for (TNode *n : LayoutNodes)
    if (n->Layer < 0) n->Layer = 0;
  const int top = MaxLayer(LayoutNodes);
  Layers.assign(static_cast<size_t>(top + 1), {});
  SortNodes(LayoutNodes, ByLayerThenOrder);
  WalkInnerEdges(LayoutNodes, [this](TNode *n) {
    AppendToLayer(n, Layers);
    n->Visited = true;
  });
  ResetVisitMarks(LayoutNodes, LayoutEdges);
}

// ---------------------------------------------------------------------------
// Crossing reduction
//
// The sweeps work on a flat copy of the layers: nodes numbered, neighbours
// as number lists, positions in one array. Results are those of the steps
// on the node lists.

namespace {

class TFlatLayers {
public:
  // The lists' nodes must carry ListLayer/Pos of the lists (IndexLayers).
  explicit TFlatLayers(const std::vector<std::vector<TNode *>> &layers) {
    const size_t count = layers.size();
    Order.resize(count);
    for (size_t j = 0; j < count; ++j)
      for (TNode *n : layers[j]) {
        n->Scratch = static_cast<int>(FNodes.size());
        Order[j].push_back(n->Scratch);
        FNodes.push_back(n);
        FLayer.push_back(static_cast<int>(j));
      }
    const size_t total = FNodes.size();
    FPos.resize(total);
    FMedian.assign(total, -1.0);
    for (const auto &order : Order)
      for (size_t i = 0; i < order.size(); ++i) FPos[static_cast<size_t>(order[i])] = static_cast<int>(i);
    auto idOf = [&](const TNode *n) -> int {
      const int l = n->ListLayer;
      if (l < 0 || static_cast<size_t>(l) >= count || n->Pos < 0) return -1;
      const auto &layer = layers[static_cast<size_t>(l)];
      if (static_cast<size_t>(n->Pos) >= layer.size() || layer[static_cast<size_t>(n->Pos)] != n) return -1;
      return n->Scratch;
    };
    FInStart.assign(total + 1, 0);
    FOutStart.assign(total + 1, 0);
    for (size_t id = 0; id < total; ++id) {
      const TNode *n = FNodes[id];
      FInStart[id] = FIn.size();
      for (const TEdge *e : n->InEdges) {
        FIn.push_back(idOf(e->Source));
        FInDup.push_back(e->Duplicate);
      }
      FOutStart[id] = FOut.size();
      for (const TEdge *e : n->OutEdges) {
        FOut.push_back(idOf(e->Target));
        FOutDup.push_back(e->Duplicate);
      }
    }
    FInStart[total] = FIn.size();
    FOutStart[total] = FOut.size();
  }

  std::vector<std::vector<int>> Order;

  // Position of node `id` on layer `layer`, -1 when it stands elsewhere.
  int PosOn(int id, int layer) const {
    return (id >= 0 && FLayer[static_cast<size_t>(id)] == layer) ? FPos[static_cast<size_t>(id)] : -1;
  }

  std::int64_t Crossings() {
    std::int64_t total = 0;
    std::vector<int> &targets = FScratchInts;
    for (size_t l = 0; l + 1 < Order.size(); ++l) {
      const int next = static_cast<int>(l + 1);
      const size_t size = Order[l + 1].size() + 2;
      FTree.assign(size, 0);
      std::int64_t inserted = 0;
      for (int u : Order[l]) {
        targets.clear();
        for (size_t k = FOutStart[static_cast<size_t>(u)]; k < FOutStart[static_cast<size_t>(u) + 1]; ++k)
          targets.push_back(PosOn(FOut[k], next));
        std::sort(targets.begin(), targets.end());
        AddSourceCrossings(targets, FTree, inserted, total);
      }
    }
    return total;
  }

  void MedianSweep(int k) {
    const int count = static_cast<int>(Order.size());
    if (count < 2) return;
    auto run = [&](int l, bool above) {
      const int adjacent = above ? l - 1 : l + 1;
      std::vector<int> &positions = FScratchInts;
      for (int id : Order[static_cast<size_t>(l)]) {
        positions.clear();
        const size_t u = static_cast<size_t>(id);
        if (above) {
          for (size_t e = FInStart[u]; e < FInStart[u + 1]; ++e)
            if (!FInDup[e]) positions.push_back(PosOn(FIn[e], adjacent));
        } else {
          for (size_t e = FOutStart[u]; e < FOutStart[u + 1]; ++e)
            if (!FOutDup[e]) positions.push_back(PosOn(FOut[e], adjacent));
        }
        FMedian[u] = WeightedMedian(positions);
      }
      // Nodes without a median keep their slots; the others are ordered
      // stably within the remaining ones.
      std::vector<int> &layer = Order[static_cast<size_t>(l)];
      FSlots.clear();
      FKeyed.clear();
      for (size_t i = 0; i < layer.size(); ++i)
        if (FMedian[static_cast<size_t>(layer[i])] != -1.0) {
          FSlots.push_back(i);
          FKeyed.push_back(layer[i]);
        }
      if (FKeyed.size() >= 2) {
        std::stable_sort(FKeyed.begin(), FKeyed.end(), [&](int a, int b) {
          return FMedian[static_cast<size_t>(a)] < FMedian[static_cast<size_t>(b)];
        });
        for (size_t i = 0; i < FSlots.size(); ++i) layer[FSlots[i]] = FKeyed[i];
      }
      for (size_t i = 0; i < layer.size(); ++i) FPos[static_cast<size_t>(layer[i])] = static_cast<int>(i);
    };
    if (k % 2 == 0)
      for (int l = 1; l < count; ++l) run(l, true);
    else
      for (int l = count - 2; l >= 0; --l) run(l, false);
  }

  std::int64_t Exchange();

  // The lists in the flat order, with Median, ListLayer and Pos set.
  void WriteBack(std::vector<std::vector<TNode *>> &layers) const {
    for (size_t j = 0; j < Order.size(); ++j)
      for (size_t i = 0; i < Order[j].size(); ++i) {
        TNode *n = FNodes[static_cast<size_t>(Order[j][i])];
        layers[j][i] = n;
        n->ListLayer = static_cast<int>(j);
        n->Pos = static_cast<int>(i);
        n->Median = FMedian[static_cast<size_t>(Order[j][i])];
      }
  }

  // Node lists of an order (for the best lists found).
  std::vector<std::vector<TNode *>> Lists(const std::vector<std::vector<int>> &order) const {
    std::vector<std::vector<TNode *>> out(order.size());
    for (size_t j = 0; j < order.size(); ++j)
      for (int id : order[j]) out[j].push_back(FNodes[static_cast<size_t>(id)]);
    return out;
  }

private:
  std::vector<TNode *> FNodes;
  std::vector<int> FLayer, FPos;
  std::vector<double> FMedian;
  std::vector<size_t> FInStart, FOutStart;
  std::vector<int> FIn, FOut;  // neighbour numbers, -1 outside the lists
  std::vector<char> FInDup, FOutDup;
  std::vector<std::int64_t> FTree;
  std::vector<int> FScratchInts;
  std::vector<size_t> FSlots;
  std::vector<int> FKeyed;
  // Work lists of Exchange, kept from one call to the next.
  struct TMove {
    int Pass;
    int Node;
    int Place;  // after that pass
  };
  std::vector<size_t> FExSrcStart, FExTgtStart;
  std::vector<int> FExAbove, FExSrcData, FExTgtData, FExMoved;
  std::vector<std::int64_t> FExStamp;
  std::vector<std::uint64_t> FExPending, FExScanBits;
  std::vector<TMove> FExLogAbove, FExLog;
};

// Whether v before u crosses fewer in-edges than u before v, from the
// sorted source places of u and v: c(u, v) counts the pairs whose v-side
// source stands before the u-side one.
bool Fewer(const int *su, const int *suEnd, const int *sv, const int *svEnd) {
  // Most nodes of long arrows have one source each.
  if (suEnd - su == 1 && svEnd - sv == 1) return *sv < *su;
  std::int64_t cuv = 0, cvu = 0;
  const int *b = sv;
  for (const int *a = su; a != suEnd; ++a) {
    while (b != svEnd && *b < *a) ++b;
    cuv += b - sv;
  }
  const int *a = su;
  for (const int *bv = sv; bv != svEnd; ++bv) {
    while (a != suEnd && *a < *bv) ++a;
    cvu += a - su;
  }
  return cvu < cuv;
}

std::int64_t TFlatLayers::Exchange() {
  // Passes over the layers until one exchanges nothing; in layer j, i from 0
  // upward, the pair at (i, i+1) is exchanged when that gives fewer crossings
  // with layer j-1. Layer 0 never changes.
  //
  // Only pairs whose answer may have changed are looked at, in the same order
  // as the plain scan: a pair found in order stays so until one of its two
  // nodes moves or a source of one of them moves on layer j-1. So an exchange
  // at i puts (i-1) on the next pass and (i+1) later in this one, the nodes
  // that the scan of layer j-1 in a pass moved put the pairs round their
  // targets on layer j in the same pass, and every other comparison of the
  // plain scan, which would exchange nothing, is left out.
  //
  // Pass p of layer j depends only on layer j after pass p-1 and on layer j-1
  // after pass p. So the layers are done one after the other, each through
  // all of its passes, while its data stays in the cache: layer j-1 leaves a
  // log of the nodes each of its passes moved, with their new places, and
  // layer j replays it pass by pass. The outcome is that of the plain passes.
  const size_t count = Order.size();
  const size_t total = FNodes.size();
  // Places on the layer above as the pass being replayed left them.
  std::vector<int> &above = FExAbove;
  above = FPos;
  // Sorted places of each node's in-edge sources on the layer above, and
  // each node's distinct targets on the layer below.
  std::vector<size_t> &srcStart = FExSrcStart, &tgtStart = FExTgtStart;
  std::vector<int> &srcData = FExSrcData, &tgtData = FExTgtData;
  std::vector<std::int64_t> &stamp = FExStamp;
  srcStart.assign(total + 1, 0);
  tgtStart.assign(total + 1, 0);
  srcData.clear();
  tgtData.clear();
  stamp.assign(total, 0);
  std::int64_t stampNo = 0;
  auto sources = [&](size_t id, int j) {
    int *first = srcData.data() + srcStart[id], *o = first;
    for (size_t e = FInStart[id]; e < FInStart[id + 1]; ++e) {
      const int n = FIn[e];
      *o++ = (n >= 0 && FLayer[static_cast<size_t>(n)] == j - 1) ? above[static_cast<size_t>(n)] : -1;
    }
    if (o - first > 1) std::sort(first, o);
  };
  for (size_t id = 0; id < total; ++id) {
    const int j = FLayer[id];
    srcStart[id] = srcData.size();
    if (j >= 1) {
      srcData.resize(srcData.size() + (FInStart[id + 1] - FInStart[id]));
      sources(id, j);
    }
    tgtStart[id] = tgtData.size();
    ++stampNo;
    for (size_t e = FOutStart[id]; e < FOutStart[id + 1]; ++e) {
      const int t = FOut[e];
      if (t < 0 || FLayer[static_cast<size_t>(t)] != j + 1 || stamp[static_cast<size_t>(t)] == stampNo) continue;
      stamp[static_cast<size_t>(t)] = stampNo;
      tgtData.push_back(t);
    }
  }
  srcStart[total] = srcData.size();
  tgtStart[total] = tgtData.size();

  std::vector<TMove> &logAbove = FExLogAbove, &log = FExLog;
  logAbove.clear();
  // Pairs to look at in the next scan, and in the present one, as bits.
  std::vector<std::uint64_t> &pending = FExPending, &scan = FExScanBits;
  std::vector<int> &moved = FExMoved;
  std::int64_t exchanges = 0;
  for (size_t j = 1; j < count; ++j) {
    std::vector<int> &layer = Order[j];
    const size_t width = layer.size();
    const size_t words = (width + 63) / 64;
    size_t pendingCount = 0;
    auto mark = [&](int i) {
      if (i < 0 || static_cast<size_t>(i) + 1 >= width) return;
      std::uint64_t &w = pending[static_cast<size_t>(i) / 64];
      const std::uint64_t bit = std::uint64_t{1} << (static_cast<size_t>(i) % 64);
      if (w & bit) return;
      w |= bit;
      ++pendingCount;
    };
    // The next pair of the scan at or after i; -1 when none is left.
    auto nextInScan = [&](size_t i) -> int {
      size_t w = i / 64;
      if (w >= words) return -1;
      std::uint64_t bits = scan[w] & (~std::uint64_t{0} << (i % 64));
      while (!bits) {
        if (++w == words) return -1;
        bits = scan[w];
      }
      return static_cast<int>(w * 64 + static_cast<size_t>(std::countr_zero(bits)));
    };
    pending.assign(words, 0);
    scan.assign(words, 0);
    for (size_t i = 0; i + 1 < width; ++i) mark(static_cast<int>(i));
    log.clear();
    size_t next = 0;  // first move of the layer above not replayed yet
    for (int pass = 1;; ++pass) {
      if (pendingCount == 0) {
        if (next == logAbove.size()) break;
        pass = logAbove[next].Pass;
      }
      // The layer above as this pass left it: its moved nodes' targets take
      // their sources' new places, and the pairs round them are looked at.
      const size_t first = next;
      for (; next < logAbove.size() && logAbove[next].Pass == pass; ++next)
        above[static_cast<size_t>(logAbove[next].Node)] = logAbove[next].Place;
      ++stampNo;
      for (size_t m = first; m < next; ++m) {
        const size_t n = static_cast<size_t>(logAbove[m].Node);
        for (size_t e = tgtStart[n]; e < tgtStart[n + 1]; ++e) {
          const size_t t = static_cast<size_t>(tgtData[e]);
          if (stamp[t] == stampNo) continue;
          stamp[t] = stampNo;
          sources(t, static_cast<int>(j));
          mark(FPos[t] - 1);
          mark(FPos[t]);
        }
      }
      if (pendingCount == 0) continue;

      scan.swap(pending);
      std::fill(pending.begin(), pending.end(), 0);
      pendingCount = 0;
      moved.clear();
      int i = nextInScan(0);
      bool carried = false;  // the node at i came there by the exchange just made
      while (i >= 0) {
        bool exchanged = false;
        if (static_cast<size_t>(i) + 1 < width) {
          const size_t u = static_cast<size_t>(layer[static_cast<size_t>(i)]);
          const size_t v = static_cast<size_t>(layer[static_cast<size_t>(i) + 1]);
          const int *su = srcData.data() + srcStart[u], *suEnd = srcData.data() + srcStart[u + 1];
          const int *sv = srcData.data() + srcStart[v], *svEnd = srcData.data() + srcStart[v + 1];
          if (su != suEnd && sv != svEnd && Fewer(su, suEnd, sv, svEnd)) {
            if (!carried) moved.push_back(static_cast<int>(u));
            moved.push_back(static_cast<int>(v));
            std::swap(layer[static_cast<size_t>(i)], layer[static_cast<size_t>(i) + 1]);
            FPos[v] = i;
            FPos[u] = i + 1;
            mark(i - 1);
            exchanged = true;
            ++exchanges;
          }
        }
        // After an exchange the pair to its right is due next.
        carried = exchanged;
        if (exchanged) {
          ++i;
          scan[static_cast<size_t>(i) / 64] &= ~(std::uint64_t{1} << (static_cast<size_t>(i) % 64));
        } else {
          i = nextInScan(static_cast<size_t>(i) + 1);
        }
      }
      if (j + 1 < count)
        for (int n : moved) log.push_back({pass, n, FPos[static_cast<size_t>(n)]});
    }
    logAbove.swap(log);
  }
  return exchanges;
}

}  // namespace

namespace {

// The states of the work lists met in one crossing reduction, each with the
// direction of the sweep that follows it. A state matches only an equal copy
// held here; past MaxHeld node numbers the oldest copies go, so a repeat of
// a state that old goes unseen and the sweeps simply run on.
class TSweepStates {
public:
  static constexpr size_t MaxHeld = size_t{1} << 24;

  // False when the state was met before; else it is added.
  bool Add(const std::vector<std::vector<int>> &order, int direction) {
    FScratch.clear();
    for (const std::vector<int> &layer : order) FScratch.insert(FScratch.end(), layer.begin(), layer.end());
    std::uint64_t hash = 1469598103934665603ull ^ static_cast<std::uint64_t>(direction);
    for (int id : FScratch) hash = (hash ^ static_cast<std::uint32_t>(id)) * 1099511628211ull;
    for (const TState &s : FStates)
      if (s.Hash == hash && s.Direction == direction && s.Order == FScratch) return false;
    while (!FStates.empty() && (FStates.size() + 1) * FScratch.size() > MaxHeld) FStates.pop_front();
    FStates.push_back({hash, direction, FScratch});
    return true;
  }

private:
  struct TState {
    std::uint64_t Hash;
    int Direction;
    std::vector<int> Order;  // the layers one after another
  };
  std::deque<TState> FStates;
  std::vector<int> FScratch;
};

}  // namespace

void THierarchyBasedGraphLayout::MedianSweep(int k, std::vector<std::vector<TNode *>> &layers) {
  TFlatLayers flat(layers);
  flat.MedianSweep(k);
  flat.WriteBack(layers);
}

std::int64_t THierarchyBasedGraphLayout::AdjacentExchange(std::vector<std::vector<TNode *>> &layers) {
  TFlatLayers flat(layers);
  const std::int64_t n = flat.Exchange();
  flat.WriteBack(layers);
  return n;
}

void THierarchyBasedGraphLayout::ReduceCrossings() {
  IndexLayers(Layers);
  TFlatLayers flat(Layers);
  std::vector<std::vector<int>> bestOrder = flat.Order;
  std::int64_t best = flat.Crossings();
  const int sweeps = MaxCrossIter() + 1;
  // A sweep depends only on the lists and on its direction (downward for an
  // even k, upward for an odd one). Once the lists after a sweep, with the
  // direction of the next one, are a state met before (the start included),
  // the sweeps from there on go round states whose counts were weighed
  // already: nothing can improve or be logged any more, so they are left out.
  TSweepStates seen;
  seen.Add(flat.Order, 0);
  FSweeps = 0;
  FExchanges = 0;
  for (int k = 0; k < sweeps && best > 0; ++k) {
    ++FSweeps;
    flat.MedianSweep(k);
    FExchanges += flat.Exchange();
    const std::int64_t c = flat.Crossings();
    if (c < best) {
      char line[80];
      std::snprintf(line, sizeof line, "improvement: %lld -> %lld", static_cast<long long>(best),
                    static_cast<long long>(c));
      Dbg().Log(line);
      bestOrder = flat.Order;
      best = c;
    }
    if (!seen.Add(flat.Order, (k + 1) % 2)) break;
  }
  UnindexLayers(Layers);
  Layers = flat.Lists(bestOrder);
}

void THierarchyBasedGraphLayout::NumberLayers() {
  for (size_t l = 0; l < Layers.size(); ++l)
    for (size_t i = 0; i < Layers[l].size(); ++i) {
      Layers[l][i]->Layer = static_cast<int>(l);
      Layers[l][i]->Order = static_cast<int>(i);
    }
}

// ---------------------------------------------------------------------------
// Placement

void THierarchyBasedGraphLayout::PlaceWithinLayers() {
  const int code = Params().GetDirX();
  const bool alongY = code == 0 || code == 1;
  const bool fromLast = code == 1 || code == 3;
  const double gap = alongY ? LayerSep() : NodeSep();
  auto half = [alongY](const TNode *n) { return alongY ? n->HalfHeight : n->HalfWidth; };
  for (std::vector<TNode *> &layer : Layers) {
    const size_t n = layer.size();
    double pos = 0;
    const TNode *prev = nullptr;
    for (size_t k = 0; k < n; ++k) {
      TNode *node = layer[fromLast ? n - 1 - k : k];
      if (prev) pos += half(prev) + gap + half(node);
      (alongY ? node->Y : node->X) = pos;
      prev = node;
    }
  }
}

void THierarchyBasedGraphLayout::PlaceLayers() {
  const int code = Params().GetDirY();
  const bool alongX = code == 2 || code == 3;
  const bool fromLast = code == 1 || code == 3;
  const double gap = LayerSep();
  const size_t count = Layers.size();
  double pos = 0, prevThickness = 0;
  for (size_t k = 0; k < count; ++k) {
    std::vector<TNode *> &layer = Layers[fromLast ? count - 1 - k : k];
    const double thickness = LayerThickness(layer, Params());
    if (k > 0) pos += prevThickness + gap + thickness;
    for (TNode *n : layer) (alongX ? n->X : n->Y) = pos;
    prevThickness = thickness;
  }
}

// ---------------------------------------------------------------------------
// Alignment

void THierarchyAlignmentGraphLayout::LoadLayoutParameters() {
  SetAlignment(Params().GetHierarchyAlignmentStrategy());
}

void THierarchyAlignmentGraphLayout::Align() {
  switch (FAlignment) {
    case 1: AlignCompact(false); break;
    case 2: AlignCompact(true); break;
    case 3: AlignCompactCenter(); break;
    case 4: AlignSpread(); break;
    case 5: AlignSpreadEqualGaps(); break;
    case 6: AlignBarycenter(); break;
    default: break;
  }
}

namespace {
// The position axis of the alignment steps is x for DirX 2 or 3, else y.
bool PositionAlongX(const ILayoutParams &p) { return p.GetDirX() == 2 || p.GetDirX() == 3; }
bool SizeIsWidth(const ILayoutParams &p) { return p.GetOrientation() == 0 || p.GetOrientation() == 1; }
}  // namespace

void THierarchyAlignmentGraphLayout::AlignCompact(bool fromEnd) {
  const ILayoutParams &p = Params();
  const bool alongX = PositionAlongX(p);
  const double g = alongX ? NodeSep() : LayerSep();
  double r = fromEnd ? WidestExtent(Layers, p, NodeSep()) : 0.0;
  size_t widest = 0;
  for (const auto &l : Layers) widest = std::max(widest, l.size());
  // Every column is aligned, also after a column of boxes without size.
  for (size_t i = 0; i < widest; ++i) {
    std::vector<TNode *> column = Column(Layers, i, fromEnd);
    const double s = ColumnSize(column, p);
    r += fromEnd ? -s / 2 : s / 2;
    for (TNode *n : column)
      if (n) (alongX ? n->X : n->Y) = r;
    r += fromEnd ? -(s / 2 + g) : s / 2 + g;
  }
}

void THierarchyAlignmentGraphLayout::AlignCompactCenter() {
  const ILayoutParams &p = Params();
  const bool alongX = PositionAlongX(p);
  const double w = WidestExtent(Layers, p, NodeSep());
  for (std::vector<TNode *> &layer : Layers) {
    const double shift = (w - LayerExtent(layer, p, NodeSep())) / 2;
    for (TNode *n : layer) (alongX ? n->X : n->Y) += shift;
  }
}

void THierarchyAlignmentGraphLayout::AlignSpread() {
  const ILayoutParams &p = Params();
  const bool alongX = p.GetDirY() == 0 || p.GetDirY() == 1;
  const double w = WidestExtent(Layers, p, NodeSep());
  for (std::vector<TNode *> &layer : Layers) {
    const size_t n = layer.size();
    if (n == 0) continue;
    for (size_t i = 0; i < n; ++i) {
      const double pos = n == 1 ? w / 2 : static_cast<double>(i) * w / static_cast<double>(n - 1);
      (alongX ? layer[i]->X : layer[i]->Y) = pos;
    }
  }
}

void THierarchyAlignmentGraphLayout::AlignSpreadEqualGaps() {
  const ILayoutParams &p = Params();
  const bool widths = SizeIsWidth(p);
  const double w = WidestExtent(Layers, p, NodeSep());
  auto half = [widths](const TNode *n) { return widths ? n->HalfWidth : n->HalfHeight; };
  for (std::vector<TNode *> &layer : Layers) {
    const size_t n = layer.size();
    if (n == 0) continue;
    if (n == 1) {
      (widths ? layer[0]->X : layer[0]->Y) = w / 2;
      continue;
    }
    double sum = 0;
    for (const TNode *node : layer) sum += 2 * half(node);
    const double gap = (w - sum) / static_cast<double>(n - 1);
    double pos = half(layer[0]);
    (widths ? layer[0]->X : layer[0]->Y) = pos;
    for (size_t i = 1; i < n; ++i) {
      pos += half(layer[i - 1]) + gap + half(layer[i]);
      (widths ? layer[i]->X : layer[i]->Y) = pos;
    }
  }
}

namespace {
struct TBaryAxis {
  bool AlongX;
  double &Pos(TNode *n) const { return AlongX ? n->X : n->Y; }
  double Size(const TNode *n) const { return AlongX ? n->HalfWidth : n->HalfHeight; }
};

// Neighbours of n on layer `layer`: targets of out-edges and sources of
// in-edges standing there.
void NeighboursOn(const TNode *n, int layer, std::vector<TNode *> &out) {
  out.clear();
  if (layer < 0) return;
  for (TEdge *e : n->OutEdges)
    if (e->Target->IsLayoutNode && e->Target->Layer == layer) out.push_back(e->Target);
  for (TEdge *e : n->InEdges)
    if (e->Source->IsLayoutNode && e->Source->Layer == layer) out.push_back(e->Source);
}

double MeanPos(const std::vector<TNode *> &nodes, const TBaryAxis &ax) {
  if (nodes.empty()) return 0.0;
  double s = 0;
  for (TNode *n : nodes) s += ax.Pos(n);
  return s / static_cast<double>(nodes.size());
}
}  // namespace

void THierarchyAlignmentGraphLayout::BarycenterPlace(TNode *root, double &cursor, std::vector<char> &placed) {
  const TBaryAxis ax{SizeIsWidth(Params())};
  const double s = ax.AlongX ? NodeSep() : LayerSep();
  // Depth first down the layers with a stack of its own: a chain of many
  // layers must not exhaust the thread's stack. A node's cursor starts at
  // its parent's and hands its end back to it.
  struct TFrame {
    TNode *Node;
    double Local;
    std::vector<TNode *> Children;
    size_t Next = 0;
  };
  std::vector<TFrame> stack;
  auto enter = [&](TNode *n, double start) {
    TFrame f{n, start, {}, 0};
    ax.Pos(n) = std::max(start, ax.Pos(n));
    NeighboursOn(n, n->Layer + 1, f.Children);
    std::stable_sort(f.Children.begin(), f.Children.end(),
                     [](const TNode *a, const TNode *b) { return a->Order < b->Order; });
    stack.push_back(std::move(f));
  };
  enter(root, cursor);
  while (!stack.empty()) {
    TFrame &f = stack.back();
    while (f.Next < f.Children.size() && placed[static_cast<size_t>(f.Children[f.Next]->Scratch)]) ++f.Next;
    if (f.Next < f.Children.size()) {
      TNode *child = f.Children[f.Next++];
      enter(child, f.Local); // f may move: not used after this
      continue;
    }
    TNode *n = f.Node;
    double local = f.Local;
    const double size = ax.Size(n);
    double b;
    if (!f.Children.empty()) {
      b = MeanPos(f.Children, ax);
    } else {
      b = std::max(local + size, ax.Pos(n));
      local = std::max(b + size, local);
    }
    if (n->Order > 0) {
      TNode *left = Layers[static_cast<size_t>(n->Layer)][static_cast<size_t>(n->Order - 1)];
      b = std::max(b, ax.Pos(left) + ax.Size(left) + s + size);
    }
    ax.Pos(n) = b;
    local = std::max(b + size, local);
    placed[static_cast<size_t>(n->Scratch)] = 1;
    stack.pop_back();
    if (stack.empty()) {
      cursor = std::max(cursor, local);
    } else {
      TFrame &parent = stack.back();
      parent.Local = std::max(parent.Local, local) + s;
    }
  }
}

void THierarchyAlignmentGraphLayout::AlignBarycenter() {
  NumberLayers();
  const TBaryAxis ax{SizeIsWidth(Params())};
  const double s = ax.AlongX ? NodeSep() : LayerSep();
  // Scratch numbers the nodes of the layers for the placed marks.
  int count = 0;
  for (auto &layer : Layers)
    for (TNode *n : layer) n->Scratch = count++;
  std::vector<char> placed(static_cast<size_t>(count), 0);
  double cursor = 0;
  for (auto &layer : Layers)
    for (TNode *n : layer) {
      if (placed[static_cast<size_t>(n->Scratch)]) continue;
      BarycenterPlace(n, cursor, placed);
      cursor += s;
    }

  // A node can be placed before its left neighbour, which may then land on
  // or beyond it: keep every layer in its order with the node gap between
  // neighbours (a no-op wherever the placement already did).
  for (auto &layer : Layers)
    for (size_t i = 1; i < layer.size(); ++i) {
      TNode *l = layer[i - 1], *n = layer[i];
      ax.Pos(n) = std::max(ax.Pos(n), ax.Pos(l) + ax.Size(l) + s + ax.Size(n));
    }

  std::vector<TNode *> up, down;
  auto rightLimit = [&](const std::vector<TNode *> &layer, size_t i, double target) {
    if (i + 1 >= layer.size()) return target;
    TNode *r = layer[i + 1];
    return std::min(target, ax.Pos(r) - ax.Size(r) - s - ax.Size(layer[i]));
  };
  auto leftLimit = [&](const std::vector<TNode *> &layer, size_t i, double target) {
    if (i == 0) return target;
    TNode *l = layer[i - 1];
    return std::max(target, ax.Pos(l) + ax.Size(l) + s + ax.Size(layer[i]));
  };
  // Pass A: towards the previous layer where the next one does not hold back.
  for (size_t l = 1; l < Layers.size(); ++l) {
    std::vector<TNode *> &layer = Layers[l];
    for (size_t i = layer.size(); i-- > 0;) {
      TNode *n = layer[i];
      NeighboursOn(n, static_cast<int>(l) - 1, up);
      NeighboursOn(n, static_cast<int>(l) + 1, down);
      const double u = MeanPos(up, ax), d = MeanPos(down, ax), p = ax.Pos(n);
      if ((d < p && u > p) || (d == p && u > p && down.size() < up.size())) ax.Pos(n) = rightLimit(layer, i, u);
    }
  }
  // Pass B: nodes with nothing below follow the layer above.
  for (size_t l = 1; l < Layers.size(); ++l) {
    std::vector<TNode *> &layer = Layers[l];
    for (size_t i = layer.size(); i-- > 0;) {
      TNode *n = layer[i];
      NeighboursOn(n, static_cast<int>(l) + 1, down);
      if (!down.empty()) continue;
      NeighboursOn(n, static_cast<int>(l) - 1, up);
      const double u = MeanPos(up, ax), p = ax.Pos(n);
      if (u > p)
        ax.Pos(n) = rightLimit(layer, i, u);
      else if (u < p)
        ax.Pos(n) = leftLimit(layer, i, u);
    }
  }
}

// ---------------------------------------------------------------------------
// Layouts

void THierarchyGraphLayout::Execute() {
  Prepare();
  for (TEdge *e : InnerEdges)
    if (TArrow *a = e->AsArrow()) a->ControlPoints.clear();
  AssignLayers();
  MoveParamNodes();
  MoveSingleParamNodes();
  InsertLongEdgeDummies();
  BuildLayers();
  ReduceCrossings();
  NumberLayers();
  PlaceWithinLayers();
  PlaceLayers();
  Align();
  RemoveDummyNodes(LayoutNodes, LayoutEdges);
  RunStraighteningHandler(LayoutEdges, Nodes);
  Finish();
  WriteBack();
}

void TRefineHierarchyGraphLayout::BuildLayers() {
  const int o = Params().GetOrientation();
  const bool byY = o == 0 || o == 1;
  SortNodes(LayoutNodes, byY ? ByY : ByX);
  std::vector<std::vector<TNode *>> groups;
  for (size_t i = 0; i < LayoutNodes.size(); ++i) {
    TNode *n = LayoutNodes[i];
    bool open = i == 0;
    if (!open) {
      const TNode *p = LayoutNodes[i - 1];
      open = byY ? (n->Y - n->HalfHeight > p->Y + p->HalfHeight) : (n->X - n->HalfWidth > p->X + p->HalfWidth);
    }
    if (open) groups.emplace_back();
    groups.back().push_back(n);
  }
  // Within a layer, by the coordinate across it; equal ones keep their order.
  for (auto &g : groups)
    std::stable_sort(g.begin(), g.end(), [byY](const TNode *a, const TNode *b) { return byY ? a->X < b->X : a->Y < b->Y; });
  // New layers go before the others for top-down and right-left.
  if (o == 0 || o == 3) std::reverse(groups.begin(), groups.end());
  Layers = std::move(groups);
}

void TRefineHierarchyGraphLayout::Execute() {
  Prepare();
  ControlPointsToDummies(*this, LayoutNodes, LayoutEdges);
  AssignLayers();
  MoveParamNodes();
  MoveSingleParamNodes();
  BuildLayers();
  PlaceWithinLayers();
  PlaceLayers();
  Align();
  RemoveDummyNodes(LayoutNodes, LayoutEdges);
  RunStraighteningHandler(LayoutEdges, Nodes);
  Finish();
  WriteBack();
}

void TAlignLinearlyGraphLayout::Execute() {
  Prepare();
  ControlPointsToDummies(*this, LayoutNodes, LayoutEdges);
  AssignLayers();
  SortNodes(LayoutNodes, ByLayer);
  const size_t n = LayoutNodes.size();
  if (n >= 3) {
    const TLayoutPoint first{LayoutNodes.front()->X, LayoutNodes.front()->Y};
    const TLayoutPoint last{LayoutNodes.back()->X, LayoutNodes.back()->Y};
    for (size_t i = 1; i + 1 < n; ++i) {
      const double f = static_cast<double>(i) / static_cast<double>(n - 1);
      LayoutNodes[i]->X = first.X + (last.X - first.X) * f;
      LayoutNodes[i]->Y = first.Y + (last.Y - first.Y) * f;
    }
  }
  RemoveDummyNodes(LayoutNodes, LayoutEdges);
  Finish();
  WriteBack();
}

}  // namespace layout
