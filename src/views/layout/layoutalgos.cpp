#include "views/layout/layoutalgos.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "views/layout/layoututils.h"

namespace layout {

namespace {

// Uniform grid over obstacle rectangles, for "is this point strictly inside
// any of them" without testing every obstacle.
class TObstacleIndex {
public:
  explicit TObstacleIndex(const TNodeList &obstacles) {
    if (obstacles.empty()) return;
    FMinX = FMinY = INFINITY;
    double maxX = -INFINITY, maxY = -INFINITY, sumSize = 0;
    for (const TNode *n : obstacles) {
      FMinX = std::min(FMinX, n->X - n->HalfWidth);
      FMinY = std::min(FMinY, n->Y - n->HalfHeight);
      maxX = std::max(maxX, n->X + n->HalfWidth);
      maxY = std::max(maxY, n->Y + n->HalfHeight);
      sumSize += 2 * std::max(n->HalfWidth, n->HalfHeight);
    }
    const double spanX = maxX - FMinX, spanY = maxY - FMinY;
    double cell = sumSize / static_cast<double>(obstacles.size());
    // Coordinates near the limits of a double leave no grid to speak of:
    // every point is then tested against every obstacle.
    if (!std::isfinite(spanX) || !std::isfinite(spanY) || !std::isfinite(cell)) {
      FAll.assign(obstacles.begin(), obstacles.end());
      return;
    }
    cell = std::max(cell, 1e-9);
    // Keep the grid at most about 4 cells per obstacle.
    const double maxCells = 4.0 * static_cast<double>(obstacles.size()) + 16;
    while ((spanX / cell + 1) * (spanY / cell + 1) > maxCells && cell < DBL_MAX / 2) cell *= 2;
    FCell = cell;
    FCols = CellCount(spanX / cell, maxCells);
    FRows = CellCount(spanY / cell, maxCells);
    FCells.assign(static_cast<size_t>(FCols) * static_cast<size_t>(FRows), {});
    for (const TNode *n : obstacles) {
      int c0 = ColOf(n->X - n->HalfWidth), c1 = ColOf(n->X + n->HalfWidth);
      int r0 = RowOf(n->Y - n->HalfHeight), r1 = RowOf(n->Y + n->HalfHeight);
      if (static_cast<double>(c1 - c0 + 1) * (r1 - r0 + 1) > 64) {
        FAll.push_back(n);
        continue;
      }
      for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) FCells[static_cast<size_t>(r) * FCols + c].push_back(n);
    }
  }

  bool StrictlyInside(double px, double py) const {
    for (const TNode *n : FAll)
      if (Inside(n, px, py)) return true;
    if (FCells.empty() || !(px >= FMinX) || !(py >= FMinY)) return false;
    int c = ColOf(px), r = RowOf(py);
    if (c >= FCols || r >= FRows) return false;
    for (const TNode *n : FCells[static_cast<size_t>(r) * FCols + c])
      if (Inside(n, px, py)) return true;
    return false;
  }

private:
  static bool Inside(const TNode *n, double px, double py) {
    return n->X - n->HalfWidth < px && px < n->X + n->HalfWidth && n->Y - n->HalfHeight < py &&
           py < n->Y + n->HalfHeight;
  }
  // Cells along one side for a span of that many cell sizes, at least one.
  static int CellCount(double cells, double maxCells) {
    return cells >= 0 && cells < maxCells ? static_cast<int>(cells) + 1 : static_cast<int>(maxCells);
  }
  // The cell of an offset from the grid's origin, clamped to the grid before
  // any conversion, so far-off and non-finite points land on its border.
  static int CellOf(double offset, double cell, int count) {
    const double c = offset / cell;
    if (!(c > 0)) return 0;
    return c < static_cast<double>(count - 1) ? static_cast<int>(c) : count - 1;
  }
  int ColOf(double x) const { return CellOf(x - FMinX, FCell, FCols); }
  int RowOf(double y) const { return CellOf(y - FMinY, FCell, FRows); }

  double FMinX = 0, FMinY = 0, FCell = 1;
  int FCols = 0, FRows = 0;
  std::vector<std::vector<const TNode *>> FCells;
  std::vector<const TNode *> FAll;
};

TLayoutPoint Candidate(TLayoutPoint s, TLayoutPoint t, size_t i, size_t k) {
  const double dx = t.X - s.X, dy = t.Y - s.Y;
  const double f = static_cast<double>(i) / static_cast<double>(k + 1);
  if (dx != 0) return {s.X + f * dx, dy != 0 ? s.Y + f * dy : t.Y};
  return {t.X, s.Y + f * dy};
}

// Exact values for multiples of 90 degrees, so that quarter turns leave no
// rounding noise in the saved coordinates.
void SinCosDegrees(double degrees, double &s, double &c) {
  if (std::isfinite(degrees) && std::fmod(degrees, 90.0) == 0.0) {
    const long q = ((static_cast<long>(std::fmod(degrees / 90.0, 4.0)) % 4) + 4) % 4;
    static const double cs[4] = {1, 0, -1, 0};
    static const double sn[4] = {0, 1, 0, -1};
    c = cs[q];
    s = sn[q];
    return;
  }
  const double a = degrees * std::numbers::pi / 180.0;
  s = std::sin(a);
  c = std::cos(a);
}

// Puts the centres of two or more nodes on one line across the axis: the
// middle of their joint extent along it (pos: the centre's coordinate, half:
// the half size on that axis).
void AlignToMiddle(std::vector<TNode *> &nodes, double TNode::*pos, double TNode::*half) {
  if (nodes.size() < 2) return;
  double lo = INFINITY, hi = -INFINITY;
  for (const TNode *n : nodes) {
    lo = std::min(lo, n->*pos - n->*half);
    hi = std::max(hi, n->*pos + n->*half);
  }
  const double mid = (lo + hi) / 2;
  for (TNode *n : nodes) n->*pos = mid;
}

// The arrow's whole line: source centre, bends, target centre.
std::vector<TLayoutPoint> ArrowPath(const TEdge *e, const std::vector<TLayoutPoint> &bends) {
  std::vector<TLayoutPoint> pts;
  pts.reserve(bends.size() + 2);
  pts.push_back({e->Source->X, e->Source->Y});
  pts.insert(pts.end(), bends.begin(), bends.end());
  pts.push_back({e->Target->X, e->Target->Y});
  return pts;
}

}  // namespace

// ---------------------------------------------------------------------------
// Arrow handlers

void StraightenEdges(int strategy, const std::vector<TEdge *> &edges, const std::vector<TNode *> &obstacles) {
  if (strategy < 1 || strategy > 3) return;
  TObstacleIndex index(strategy == 1 ? TNodeList{} : obstacles);
  for (TEdge *e : edges) {
    TArrow *a = e->AsArrow();
    // A loop has no straight line to lie on.
    if (!a || a->ControlPoints.empty() || e->IsSelfLoop()) continue;
    const TLayoutPoint s{e->Source->X, e->Source->Y};
    const TLayoutPoint t{e->Target->X, e->Target->Y};
    std::vector<TLayoutPoint> &cps = a->ControlPoints;
    const size_t k = cps.size();
    if (strategy == 1 || strategy == 2) {
      for (size_t i = 1; i <= k; ++i) {
        TLayoutPoint c = Candidate(s, t, i, k);
        if (strategy == 2 && index.StrictlyInside(c.X, c.Y)) continue;
        cps[i - 1] = c;
      }
      continue;
    }
    const std::vector<TLayoutPoint> pts = ArrowPath(e, cps);
    std::vector<TLayoutPoint> kept{s};
    for (size_t i = 1; i + 1 < pts.size(); ++i) {
      const TLayoutPoint &A = kept.back(), &P = pts[i], &B = pts[i + 1];
      TLayoutPoint o;
      if (B.X == A.X)
        o = {B.X, P.Y};
      else if (B.Y != A.Y)
        o = {(A.X + B.X) / 2, (A.Y + B.Y) / 2};
      else
        o = {P.X, B.Y};
      if (index.StrictlyInside(o.X, o.Y)) kept.push_back(P);
    }
    cps.assign(kept.begin() + 1, kept.end());
  }
}

void RemoveControlPoints(int strategy, const std::vector<TEdge *> &edges) {
  for (TEdge *e : edges) {
    TArrow *a = e->AsArrow();
    if (!a || a->ControlPoints.empty()) continue;
    if (strategy == 0) {
      a->ControlPoints.clear();
      continue;
    }
    if (strategy != 1) continue;
    const std::vector<TLayoutPoint> pts = ArrowPath(e, a->ControlPoints);
    std::vector<TLayoutPoint> kept{pts.front()};
    for (size_t i = 1; i + 1 < pts.size(); ++i) {
      const TLayoutPoint &A = kept.back(), &P = pts[i], &B = pts[i + 1];
      bool remove = (A.X == B.X && B.X == P.X) || (A.Y == B.Y && B.Y == P.Y);
      if (!remove && A.Y != B.Y && B.Y != P.Y)
        remove = std::fabs((B.X - A.X) / (B.Y - A.Y) - (B.X - P.X) / (B.Y - P.Y)) < 0.02;
      if (!remove) kept.push_back(P);
    }
    a->ControlPoints.assign(kept.begin() + 1, kept.end());
  }
}

// ---------------------------------------------------------------------------
// Layouts

void TSnapGraphLayout::Execute() {
  Prepare();
  ControlPointsToDummies(*this, LayoutNodes, LayoutEdges);
  const double nodeSep = NodeSep(), layerSep = LayerSep();

  // Rows: a node opens a new row when its bottom lies above the previous top.
  SortNodes(LayoutNodes, ByY);
  TLayers rows;
  for (size_t i = 0; i < LayoutNodes.size(); ++i) {
    TNode *n = LayoutNodes[i];
    if (i == 0)
      rows.emplace_back();
    else {
      const TNode *p = LayoutNodes[i - 1];
      if (n->Y - n->HalfHeight > p->Y + p->HalfHeight) rows.emplace_back();
    }
    n->Layer = static_cast<int>(rows.size() - 1);
    rows.back().push_back(n);
  }
  // Columns: a new column at each centre right of the previous right edge.
  SortNodes(LayoutNodes, ByX);
  int col = 0;
  for (size_t i = 0; i < LayoutNodes.size(); ++i) {
    TNode *n = LayoutNodes[i];
    if (i > 0) {
      const TNode *p = LayoutNodes[i - 1];
      if (n->X > p->X + p->HalfWidth) ++col;
    }
    n->Order = col;
  }
  // Two neighbours of a row sharing a column: the right one and everything
  // after it move one column on. The row is kept in column order, so that a
  // moved box never lands in the cell of the box after it.
  for (TNodeList &row : rows) {
    SortNodes(row, ByOrder);
    int shift = 0;
    for (size_t i = 0; i + 1 < row.size(); ++i) {
      TNode *a = row[i];
      TNode *b = row[i + 1];
      b->Order += shift;
      if (a->Order != b->Order) continue;
      if (b->X > a->X) {
        ++b->Order;
      } else {
        std::swap(row[i], row[i + 1]);
        ++a->Order;
      }
      ++shift;
    }
  }
  GridPlace(LayoutNodes, nodeSep, layerSep);
  RemoveDummyNodes(LayoutNodes, LayoutEdges);
  Finish();
  WriteBack();
}

void TGridPositionGraphLayout::Execute() {
  Prepare();
  for (TEdge *e : LayoutEdges)
    if (TArrow *a = e->AsArrow()) a->ControlPoints.clear();
  const size_t n = LayoutNodes.size();
  const long cols = std::max(4L, static_cast<long>(std::nearbyint(std::sqrt(static_cast<double>(n)))) - 5);
  for (size_t i = 0; i < n; ++i) {
    TNode *node = LayoutNodes[i];
    node->X = FBounds.MinX + 4.0 * static_cast<double>(static_cast<long>(i) % cols);
    node->Y = FBounds.MinY - 1.5 * static_cast<double>(static_cast<long>(i) / cols);
  }
  Finish();
  WriteBack();
}

void TCenterMassGraphLayout::Execute() {
  if (!LayoutNodes.empty()) {
    double sx = 0, sy = 0;
    size_t count = 0;
    for (const TNode *n : LayoutNodes) {
      sx += n->X;
      sy += n->Y;
      ++count;
    }
    for (const TEdge *e : LayoutEdges)
      if (const TArrow *a = e->AsArrow())
        for (const TLayoutPoint &p : a->ControlPoints) {
          sx += p.X;
          sy += p.Y;
          ++count;
        }
    const double mx = sx / static_cast<double>(count), my = sy / static_cast<double>(count);
    TranslateGraph({-mx, -my}, LayoutNodes, LayoutEdges);
  }
  WriteBack();
}

void TRotationGraphLayout::Execute() {
  Prepare();
  ControlPointsToDummies(*this, LayoutNodes, LayoutEdges);
  const TLayoutPoint c = GetGraphBounds(LayoutNodes, LayoutEdges).Centre;
  double s, co;
  SinCosDegrees(Params().GetRotationAngle(), s, co);
  for (TNode *n : LayoutNodes) {
    const double x = n->X - c.X, y = n->Y - c.Y;
    n->X = c.X + (co * x + s * y);
    n->Y = c.Y + (-s * x + co * y);
  }
  RemoveDummyNodes(LayoutNodes, LayoutEdges);
  Finish();
  WriteBack();
}

void TFlipGraphLayout::Execute() {
  Prepare();
  ControlPointsToDummies(*this, LayoutNodes, LayoutEdges);
  const TLayoutPoint c = GetGraphBounds(LayoutNodes, LayoutEdges).Centre;
  const int axis = Params().GetFlipDirection();
  for (TNode *n : LayoutNodes) {
    if (axis == 0) n->X = 2 * c.X - n->X;
    if (axis == 1) n->Y = 2 * c.Y - n->Y;
  }
  RemoveDummyNodes(LayoutNodes, LayoutEdges);
  Finish();
  WriteBack();
}

void TStretchGraphLayout::Execute() {
  Prepare();
  const double f = Params().GetStretchFactor();
  const bool h = Params().GetStretchHorizontal(), v = Params().GetStretchVertical();
  const TLayoutPoint c = PrepareCentre;
  if (std::isfinite(f)) {
    for (TNode *n : LayoutNodes) {
      if (h) n->X = c.X + f * (n->X - c.X);
      if (v) n->Y = c.Y + f * (n->Y - c.Y);
    }
    for (TEdge *e : LayoutEdges)
      if (TArrow *a = e->AsArrow())
        for (TLayoutPoint &p : a->ControlPoints) {
          if (h) p.X = c.X + f * (p.X - c.X);
          if (v) p.Y = c.Y + f * (p.Y - c.Y);
        }
  }
  Finish();
  WriteBack();
}

void TAlignVerticallyGraphLayout::Execute() {
  Prepare();
  ControlPointsToDummies(*this, LayoutNodes, LayoutEdges);
  AlignToMiddle(LayoutNodes, &TNode::X, &TNode::HalfWidth);
  RemoveDummyNodes(LayoutNodes, LayoutEdges);
  Finish();
  WriteBack();
}

void TAlignHorizontallyGraphLayout::Execute() {
  Prepare();
  ControlPointsToDummies(*this, LayoutNodes, LayoutEdges);
  AlignToMiddle(LayoutNodes, &TNode::Y, &TNode::HalfHeight);
  RemoveDummyNodes(LayoutNodes, LayoutEdges);
  Finish();
  WriteBack();
}

void TStraightenEdgesLayout::Execute() {
  Prepare();
  RunStraighteningHandler(LayoutEdges, Nodes);
  Finish();
  WriteBack();
}

void TRemoveControlPointsLayout::Execute() {
  Prepare();
  RunRemovalHandler(LayoutEdges);
  Finish();
  WriteBack();
}

}  // namespace layout
