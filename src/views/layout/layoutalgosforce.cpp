/*
 * Moves boxes by simulated springs and repulsion, by hanging subtrees on circles, or by putting
 * layers on rings; one layout grows or inverts the selection instead. Each Execute brackets its
 * work with Prepare and Finish and ends in WriteBack, working on the nodes' X and Y in between.
 * The two force layouts gather velocities in Step and turn them into movement through MoveStep.
 * The circular and radial trees depend on AssignLayers having run, and their passes share the
 * nodes' Visited marks, so a pass must find them cleared.
 */
#include "views/layout/layoutalgosforce.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <unordered_set>

#include "views/layout/layoututils.h"

namespace layout {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double TwoPi = 2 * std::numbers::pi;

// Clamp of a velocity component; a non-number stops the node instead of
// spreading into its coordinates.
double ClampVelocity(double v) {
  // std::clamp would hand a NaN through, since comparisons with it are false, so this test has to
  // come first.
  if (std::isnan(v)) return 0.0;
  return std::clamp(v, -5.0, 5.0);
}

// Velocities outlive the step: half of each is carried into the next one, which damps the motion
// while keeping some momentum. Because of the clamp, one step shifts a box by at most 5 * kx and 5
// * ky.
void MoveStep(const std::vector<TNode *> &nodes, double kx, double ky) {
  for (TNode *n : nodes) {
    n->VelocityX = ClampVelocity(n->VelocityX);
    n->VelocityY = ClampVelocity(n->VelocityY);
    n->X += n->VelocityX * kx;
    n->Y += n->VelocityY * ky;
    n->VelocityX /= 2;
    n->VelocityY /= 2;
  }
}

// Sets SpecialRanking off for one run (the value lives in the settings) and
// back on every way out.
class TSpecialRankingOff {
public:
  // FOld must read the setting before the body overwrites it, which the initializer list ensures.
  // Only a reference is kept, so the parameters have to outlive this object.
  explicit TSpecialRankingOff(ILayoutParams &p) : FParams(p), FOld(p.GetSpecialRanking()) { p.SetSpecialRanking(false); }
  ~TSpecialRankingOff() { FParams.SetSpecialRanking(FOld); }
  // A copy would write the old value back a second time, possibly in the middle of another run.
  TSpecialRankingOff(const TSpecialRankingOff &) = delete;
  TSpecialRankingOff &operator=(const TSpecialRankingOff &) = delete;

private:
  ILayoutParams &FParams;
  bool FOld;
};

}  // namespace

// ---------------------------------------------------------------------------
// Spring embedder

void TSpringEmbedderLayout::Step() {
  // Springs and repulsion only add to velocities; positions change in MoveStep at the end, so all
  // forces of one step see the same positions. The repulsion compares every pair, so the cost of a
  // step grows with the square of the node count.
  const double ns = NodeSep();
  for (TEdge *e : LayoutEdges) {
    TNode *s = e->Source, *t = e->Target;
    const double dx = t->X - s->X, dy = t->Y - s->Y;
    const double dist = std::sqrt(dx * dx + dy * dy);
    // Coincident centres (a loop, or boxes on one spot) give the spring no
    // direction: its pull is zero, and with no node separation the division
    // below would make it NaN.
    if (!(dist > 0)) continue;
    const double rs = std::max(s->HalfWidth, s->HalfHeight);
    const double rt = std::max(t->HalfWidth, t->HalfHeight);
    // Positive when the boxes are closer than their rest length, which drives them apart, and
    // negative when farther, which draws them together. With ns 10, both radii 20 and a distance
    // of 100 along x, f is (50 - 100) / 300 = -1/6, so each end gains 16.7 towards the other; were
    // that all, the clamp would cut it to 5 and the box would move 0.5.
    const double f = (ns + rs + rt - dist) / (3 * dist);
    s->VelocityX -= dx * f;
    s->VelocityY -= dy * f;
    t->VelocityX += dx * f;
    t->VelocityY += dy * f;
  }
  const size_t n = LayoutNodes.size();
  std::vector<double> xs(n), ys(n);
  for (size_t i = 0; i < n; ++i) {
    xs[i] = LayoutNodes[i]->X;
    ys[i] = LayoutNodes[i]->Y;
  }
  for (size_t i = 0; i < n; ++i) {
    double sx = 0, sy = 0;
    const double x = xs[i], y = ys[i];
    for (size_t j = 0; j < n; ++j) {
      if (j == i) continue;
      const double dx = x - xs[j], dy = y - ys[j];
      const double d2 = dx * dx + dy * dy;
      // Boxes on one spot have no direction to part in, so a random one is used. Dividing 0 by 0
      // here would make the whole sum NaN, the test m2 > 0 would fail, and the box would lose its
      // repulsion from all the others too.
      if (d2 == 0) {
        sx += Random01();
        sy += Random01();
      } else {
        sx += dx / d2;
        sy += dy / d2;
      }
    }
    const double m2 = sx * sx + sy * sy;
    if (m2 > 0) {
      // The sum is scaled by half its own length, so the push grows with its square: one neighbour
      // 2 units away gives a sum of 0.5 and a push of 0.125.
      const double m = std::sqrt(m2) / 2;
      LayoutNodes[i]->VelocityX += sx * m;
      LayoutNodes[i]->VelocityY += sy * m;
    }
  }
  MoveStep(LayoutNodes, 0.1, 0.1);
}

void TSpringEmbedderLayout::Execute() {
  Prepare();
  ControlPointsToDummies(*this, LayoutNodes, LayoutEdges);
  const int iterations = MaxSpringIter();
  for (int i = 0; i < iterations; ++i) Step();
  RemoveDummyNodes(LayoutNodes, LayoutEdges);
  Finish();
  WriteBack();
}

// ---------------------------------------------------------------------------
// Force-directed, keeping layers

void TForceDirectedPositioningGraphLayout::Step(const std::vector<std::vector<TNode *>> &sameLayer) {
  // For orientations 2 and 3 the layers follow each other along x, otherwise along y. The factors
  // kx and ky keep them apart: a step moves a box up to 1.25 along its layer but at most 0.005
  // across it.
  const int o = Params().GetOrientation();
  const bool horizontal = o == 2 || o == 3;
  const double sx = horizontal ? 3 : 1, sy = horizontal ? 1 : 3;
  const double rest = horizontal ? 1 : 0.5;
  const double kx = horizontal ? 0.001 : 0.25, ky = horizontal ? 0.25 : 0.001;
  for (TEdge *e : LayoutEdges) {
    TNode *s = e->Source, *t = e->Target;
    const double ex = (s->X - t->X) / sx, ey = (s->Y - t->Y) / sy;
    // The floor keeps the division finite for coincident centres; ex and ey are then 0, so such an
    // edge exerts no force.
    const double g = std::max(0.001, std::sqrt(ex * ex + ey * ey));
    const double f = (rest - g) / (2 * g);
    s->VelocityX += ex * f;
    s->VelocityY += ey * f;
    t->VelocityX -= ex * f;
    t->VelocityY -= ey * f;
  }
  // Repulsion within each layer, all from the positions before this move.
  std::vector<std::pair<double, double>> push;
  for (const std::vector<TNode *> &layer : sameLayer) {
    push.assign(layer.size(), {0.0, 0.0});
    for (size_t i = 0; i < layer.size(); ++i) {
      const TNode *n = layer[i];
      double hx = 0, hy = 0;
      for (size_t j = 0; j < layer.size(); ++j) {
        if (j == i) continue;
        const TNode *m = layer[j];
        // Measured from the right edge of n to the left edge of m, so the value is negative while
        // n lies wholly to the left of m. The next line does the same with the vertical edges.
        const double l = ((n->X + n->HalfWidth) - (m->X - m->HalfWidth)) / sx;
        const double mm = ((n->Y + n->HalfHeight) - (m->Y - m->HalfHeight)) / sy;
        const double d = l * l + mm * mm;
        if (d == 0) {
          hx += Random01();
          hy += Random01();
        } else {
          hx += l / d;
          hy += mm / d;
        }
      }
      push[i] = {hx, hy};
    }
    for (size_t i = 0; i < layer.size(); ++i) {
      const auto [hx, hy] = push[i];
      const double m2 = hx * hx + hy * hy;
      if (m2 > 0) {
        const double m = std::sqrt(m2);
        layer[i]->VelocityX += hx * m;
        layer[i]->VelocityY += hy * m;
      }
    }
  }
  MoveStep(LayoutNodes, kx, ky);
}

void TForceDirectedPositioningGraphLayout::Execute() {
  Prepare();
  ControlPointsToDummies(*this, LayoutNodes, LayoutEdges);
  AssignLayers();
  // The nodes of each layer, in LayoutNodes order; layers do not change below.
  std::map<int, std::vector<TNode *>> byLayer;
  for (TNode *n : LayoutNodes) byLayer[n->Layer].push_back(n);
  std::vector<std::vector<TNode *>> sameLayer;
  sameLayer.reserve(byLayer.size());
  for (auto &[layer, nodes] : byLayer) sameLayer.push_back(std::move(nodes));
  const int iterations = MaxSpringIter();
  for (int i = 0; i < iterations; ++i) Step(sameLayer);
  RemoveDummyNodes(LayoutNodes, LayoutEdges);
  Finish();
  WriteBack();
}

// ---------------------------------------------------------------------------
// Circle

void TCircleLayout::Execute() {
  Prepare();
  for (TEdge *e : InnerEdges)
    if (TArrow *a = e->AsArrow()) a->ControlPoints.clear();
  AssignLayers();
  BuildLayers();
  NumberLayers();
  SortNodes(LayoutNodes, ByLayer);
  // Taken before any box moves: the circle gets its centre from the old positions and its radius
  // from half the longer side of the old bounds.
  const TGraphBounds b = GetGraphBounds(LayoutNodes, LayoutEdges);
  CirclePlace(LayoutNodes, b.Centre, std::max(b.Width, b.Height) / 2);
  RunStraighteningHandler(LayoutEdges, Nodes);
  Finish();
  WriteBack();
}

// ---------------------------------------------------------------------------
// Circular tree
//
// Children are followed over inner edges to selected boxes only, and every box
// is placed once, from the first parent that reaches it: the walk never moves
// an unselected box, ends on cycles and stays linear on paths that meet again.

void TCircularLayout::ComputeRadii() {
  // A node's radius depends on the largest radius among its children, so it is computed only when
  // all its out-edges are done, and then handed to the parent's frame. Place repeats this walk
  // with the same order and the same tests, so both agree on which parent owns a box.
  const double ns = NodeSep();
  struct TFrame {
    TNode *Node;
    size_t Index;
    double Largest;
  };
  std::vector<TFrame> stack;
  auto radius = [ns](const TNode *n, double a) {
    const size_t k = n->OutEdges.size();
    double e = std::sqrt(2.0) * std::max(n->HalfWidth, n->HalfHeight);
    // With fewer than two out-edges the formula below would divide by zero or by a sine of
    // practically zero.
    if (k < 2) return 2 * e;
    const double kd = static_cast<double>(k);
    // c grows with the number of children and e with the size of the largest one; the greater
    // wins. With ns 10, a = 20 and half sizes of 10, e is 64.1; four children give c = 51.5, so e
    // decides, while eight give c = 78.6.
    const double c = (kd * ns / 2 + TwoPi * (a + a / std::sin(Pi / kd))) / TwoPi;
    if (a > 0) e += ns + 2 * a;
    return std::max(c, e);
  };
  for (TNode *root : LayoutNodes) {
    if (root->Visited) continue;
    root->Visited = true;
    stack.push_back({root, 0, 0.0});
    while (!stack.empty()) {
      // This reference dies with any push or pop on the stack. Hence the continue right after the
      // push below, and the copy of the node before the pop.
      TFrame &f = stack.back();
      if (f.Index < f.Node->OutEdges.size()) {
        TEdge *e = f.Node->OutEdges[f.Index++];
        TNode *t = e->Target;
        if (!e->Inner || !t->IsLayoutNode || t->Visited) continue;
        t->Visited = true;
        stack.push_back({t, 0, 0.0});
        continue;
      }
      TNode *n = f.Node;
      n->Radius = radius(n, f.Largest);
      stack.pop_back();
      if (!stack.empty()) stack.back().Largest = std::max(stack.back().Largest, n->Radius);
    }
  }
}

void TCircularLayout::Place() {
  const double ns = NodeSep();
  // ComputeRadii leaves its nodes marked as visited; without this reset no box would be placed.
  ResetVisitMarks(LayoutNodes, {});
  size_t heads = 0;
  double largest = 0;
  // Counting from the front works only because Execute has sorted the nodes by layer.
  while (heads < LayoutNodes.size() && LayoutNodes[heads]->Layer == 0) {
    largest = std::max(largest, LayoutNodes[heads]->Radius);
    ++heads;
  }
  const double hd = static_cast<double>(heads);
  // The circumference gives each head its largest diameter plus the gap: four heads with a largest
  // radius of 30 and a gap of 20 need 320, a radius of about 51.
  const double headRadius = heads >= 2 ? (2 * largest + ns) * hd / TwoPi : 0.0;

  struct TFrame {
    TNode *Node;
    size_t Index;
    double Angle;
  };
  std::vector<TFrame> stack;
  for (size_t i = 0; i < LayoutNodes.size(); ++i) {
    TNode *root = LayoutNodes[i];
    if (root->Visited) continue;
    double angle = 0;
    if (heads >= 2) {
      angle = static_cast<double>(i) * TwoPi / hd;
      // An even number of heads above three is turned by half a step, so four stand at 45, 135,
      // 225 and 315 degrees.
      if (heads > 3 && heads % 2 == 0) angle += TwoPi / hd / 2;
    }
    root->X = headRadius * std::cos(angle);
    root->Y = headRadius * std::sin(angle);
    root->Visited = true;
    stack.push_back({root, 0, angle});
    while (!stack.empty()) {
      TFrame &f = stack.back();
      TNode *n = f.Node;
      const size_t k = n->OutEdges.size();
      if (f.Index >= k) {
        stack.pop_back();
        continue;
      }
      const size_t i2 = f.Index++;
      TEdge *e = n->OutEdges[i2];
      TNode *t = e->Target;
      if (!e->Inner || !t->IsLayoutNode || t->Visited) continue;
      const double step = TwoPi / static_cast<double>(k);
      // Angles count from the direction in which the parent itself was placed. Slots go by edge
      // index, so a skipped edge leaves its slot empty. Two children stand at 90 and 270 degrees
      // to that direction, four at 45, 135, 225 and 315, while with three the first continues
      // straight on.
      double c = f.Angle + static_cast<double>(i2) * step;
      if (k == 2) c += Pi / 2;
      if (k > 3 && k % 2 == 0) c += step / 2;
      t->X = n->X + n->Radius * std::cos(c);
      t->Y = n->Y + n->Radius * std::sin(c);
      t->Visited = true;
      stack.push_back({t, 0, c});
    }
  }
  ResetVisitMarks(LayoutNodes, LayoutEdges);
}

void TCircularLayout::Execute() {
  Prepare();
  for (TEdge *e : InnerEdges)
    if (TArrow *a = e->AsArrow()) a->ControlPoints.clear();
  {
    // With special ranking on, AssignLayers can put boxes without inner in-edges on layer 1
    // beneath a process input box. Place takes the layer 0 boxes as its heads, so the setting is
    // off until this block ends.
    TSpecialRankingOff off(Params());
    AssignLayers();
    SortNodes(LayoutNodes, ByLayer);
    ComputeRadii();
    Place();
  }
  Finish();
  WriteBack();
}

// ---------------------------------------------------------------------------
// Radial tree

double TRadialTreeLayout::AngMin(double a, double b) {
  // The arguments are not interchangeable: AngMin(6.2, 0.1) is 6.2, because the difference exceeds
  // pi, but AngMin(0.1, 6.2) is 0.1. fmod keeps the sign of its argument, so -0.5 becomes about
  // 5.78, and 0 becomes a full turn.
  auto reduce = [](double x) {
    double r = std::fmod(x, TwoPi);
    if (r <= 0) r += TwoPi;
    return r;
  };
  const double ra = reduce(a), rb = reduce(b);
  return ra - rb <= Pi ? std::min(ra, rb) : std::max(ra, rb);
}

void TRadialTreeLayout::Place() {
  const size_t layerCount = Layers.size();
  if (layerCount == 0) return;
  const double w = FBounds.MaxX - FBounds.MinX, h = FBounds.MaxY - FBounds.MinY;
  const TLayoutPoint centre{w / 2, h / 2};
  // The distance between rings: bounds of 600 by 400 with four layers give 100.
  const double p = std::min(w, h) / static_cast<double>(layerCount);

  // Layer 0: one box in the centre, several on a ring of their own.
  double r0 = 0;
  const std::vector<TNode *> &first = Layers[0];
  if (first.size() == 1) {
    first[0]->X = centre.X;
    first[0]->Y = centre.Y;
    first[0]->Visited = true;
  } else if (!first.empty()) {
    double sum = 0, largest = 0;
    for (const TNode *n : first) {
      const double d = 2 * std::max(n->HalfWidth, n->HalfHeight);
      sum += d;
      largest = std::max(largest, d);
    }
    // The ring is long enough for all diameters side by side, but its radius is never below the
    // largest diameter: three boxes of 30 would need only 14.3 and get 30.
    r0 = std::max(sum / TwoPi, largest);
    const double nd = static_cast<double>(first.size());
    for (size_t i = 0; i < first.size(); ++i) {
      const double t = static_cast<double>(i) * TwoPi / nd;
      first[i]->X = centre.X + r0 * std::cos(t);
      first[i]->Y = centre.Y + r0 * std::sin(t);
      first[i]->Visited = true;
    }
  }
  auto ring = [r0, p](int layer) { return r0 + layer * p; };
  auto put = [&](TNode *n, double t) {
    const double r = ring(n->Layer);
    n->X = centre.X + r * std::cos(t);
    n->Y = centre.Y + r * std::sin(t);
    n->Visited = true;
  };

  // Sector bookkeeping: the previous node with out-edges on each layer, and
  // the first and last of the group placed last (layer 1, or one parent's children).
  std::vector<TNode *> previous(layerCount, nullptr);
  TNode *groupFirst = nullptr, *groupLast = nullptr;
  auto sector = [](TRadialTreeNodeData &d) {
    d.SectorStart = std::max(d.WedgeStart, d.LeftBisector);
    d.SectorEnd = AngMin(d.WedgeEnd, d.RightBisector);
  };
  auto record = [&](TNode *n, double t) {
    // Only nodes with out-edges need a sector for children, so leaves do not narrow their
    // neighbours' sectors.
    if (n->OutEdges.empty() || !n->RadialData) return;
    TRadialTreeNodeData &d = *n->RadialData;
    const size_t b = static_cast<size_t>(std::max(0, n->Layer));
    TNode *prev = b < layerCount ? previous[b] : nullptr;
    d.Angle = t;
    d.Difference = t - (prev ? prev->RadialData->Angle : 0.0);
    // The border between two neighbours lies halfway between their angles, and it becomes the
    // right border of the previous node, whose sector end is then recomputed.
    d.LeftBisector = t - d.Difference / 2;
    if (prev) {
      prev->RadialData->RightBisector = d.LeftBisector;
      prev->RadialData->SectorEnd = AngMin(prev->RadialData->WedgeEnd, prev->RadialData->RightBisector);
    }
    const double outer = ring(n->Layer + 1);
    const double ratio = outer > 0 ? std::clamp(ring(n->Layer) / outer, -1.0, 1.0) : 1.0;
    // Within this angle a straight line from the node to the next ring does not cut back through
    // the node's own ring. Rings of 100 and 200 give acos(0.5), 60 degrees to either side.
    const double wedge = std::acos(ratio);
    d.WedgeStart = t - wedge;
    d.WedgeEnd = t + wedge;
    sector(d);
    if (b < layerCount) previous[b] = n;
    if (!groupFirst) groupFirst = n;
    groupLast = n;
  };
  auto join = [&]() {
    if (!groupFirst) return;
    TRadialTreeNodeData &f = *groupFirst->RadialData, &l = *groupLast->RadialData;
    // Closes the circle between the last node of the group and the first. For nodes at 0, 90, 180
    // and 270 degrees the gap is 90, so the first one's left border is -45 and the last one's
    // right border 675, which AngMin reduces to 315.
    const double gap = TwoPi - l.Angle + f.Angle;
    f.LeftBisector = f.Angle - gap / 2;
    double v = f.LeftBisector;
    if (v < 0) v += TwoPi;
    l.RightBisector = v + TwoPi;
    sector(f);
    sector(l);
    groupFirst = groupLast = nullptr;
  };

  if (layerCount > 1) {
    const std::vector<TNode *> &one = Layers[1];
    const double m = static_cast<double>(one.size());
    for (size_t i = 0; i < one.size(); ++i) {
      const double t = static_cast<double>(i) * TwoPi / m;
      put(one[i], t);
      record(one[i], t);
    }
    join();
  }
  std::vector<TNode *> parents;
  std::unordered_set<const TNode *> seen;
  for (size_t b = 2; b < layerCount; ++b) {
    parents.clear();
    seen.clear();
    for (const TNode *n : Layers[b])
      for (TEdge *e : n->InEdges)
        if (e->Source->IsLayoutNode && seen.insert(e->Source).second) parents.push_back(e->Source);
    for (TNode *parent : parents) {
      const size_t k = parent->OutEdges.size();
      const double s = parent->RadialData ? parent->RadialData->SectorStart : 0.0;
      const double e = parent->RadialData ? parent->RadialData->SectorEnd : 0.0;
      for (size_t i = 0; i < k; ++i) {
        TNode *t = parent->OutEdges[i]->Target;
        if (!t->IsLayoutNode || t->Visited) continue;
        // The parent's sector is cut into k equal slots and a child stands at the start of its
        // own: from -45 to 45 degrees with three out-edges, at -45, -15 and 15.
        const double angle = s + static_cast<double>(i) * (e - s) / static_cast<double>(k);
        put(t, angle);
        record(t, angle);
      }
      join();
    }
  }
  ResetVisitMarks(LayoutNodes, LayoutEdges);
}

void TRadialTreeLayout::Execute() {
  Prepare();
  for (TEdge *e : LayoutEdges)
    if (TArrow *a = e->AsArrow()) a->ControlPoints.clear();
  {
    TSpecialRankingOff off(Params());
    AssignLayers();
    BuildLayers();
    ReduceCrossings();
    std::vector<TRadialTreeNodeData> records(LayoutNodes.size());
    // The nodes point into a local vector, which is sized beforehand so that its elements do not
    // move. The pointers are cleared after Place, before the vector goes away.
    for (size_t i = 0; i < LayoutNodes.size(); ++i) LayoutNodes[i]->RadialData = &records[i];
    Place();
    for (TNode *n : LayoutNodes) n->RadialData = nullptr;
  }
  Finish();
  WriteBack();
}

// ---------------------------------------------------------------------------
// Selection

void TSelectionLayout::Execute() {
  Prepare();
  ILayoutView &view = *FView;
  const int mode = Params().GetSelectionMode();
  if (mode == 4 && SelectedByDefault()) {
    // The inverse of an empty selection is the whole view, which the binding
    // has just selected.
  } else if (mode == 4) {
    auto toggle = [&](TLayoutHandle h) {
      if (view.IsSelected(h))
        view.Deselect(h);
      else
        view.Select(h);
    };
    for (TNode *n : Nodes)
      if (n->HasBox) toggle(n->Box);
    for (TEdge *e : Edges)
      if (TArrow *a = e->AsArrow(); a && a->HasArrowObject) toggle(a->ArrowObject);
  } else if (mode >= 0 && mode <= 3) {
    const bool up = mode == 0 || mode == 2;
    const bool repeat = mode == 2 || mode == 3;
    std::vector<TNode *> list = LayoutNodes, next;
    while (!list.empty()) {
      next.clear();
      for (TNode *n : list)
        for (TEdge *e : up ? n->InEdges : n->OutEdges) {
          if (TArrow *a = e->AsArrow(); a && a->HasArrowObject && !view.IsSelected(a->ArrowObject))
            view.Select(a->ArrowObject);
          TNode *other = up ? e->Source : e->Target;
          // Only newly selected boxes enter the next wave, so a box is expanded at most once and
          // the repeating modes end on cycles as well.
          if (other->HasBox && !view.IsSelected(other->Box)) {
            view.Select(other->Box);
            next.push_back(other);
          }
        }
      if (!repeat) break;
      list.swap(next);
    }
  }
  Finish();
  WriteBack();
}

}  // namespace layout
