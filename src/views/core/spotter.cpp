/*
 * Keeps a list of areas, each tied to an XML node, and finds the node at a point or the nodes
 * touching a rectangle. An area is a rectangle, a filled polygon or a polyline with a reach around
 * it. Each constructor stores bounds that must cover the whole area, because the polygon and
 * polyline tests give up at once outside them and do the exact geometry only within. Order
 * matters: at a point the spot added last wins, while a rectangle search reports in the order of
 * adding. WidenedPolyline stands apart and turns a line into the outline of a band.
 */
#include "views/core/spotter.h"

#include "views/core/worldtransform.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

TRect Normalised(const TRect &rect) {
  TRect r;
  NormalizeRect(rect, r);
  return r;
}

// Twice the signed area of the triangle a, b, p (positive: p left of a->b in
// a y-down frame read as mathematical orientation).
int64_t Cross(const TPoint &a, const TPoint &b, const TPoint &p) {
  // The cast widens the products, as two differences of 100000 already multiply to more than 32
  // bits hold. For a (0,0), b (10,0) and p (0,5) the result is 50.
  return static_cast<int64_t>(b.X - a.X) * (p.Y - a.Y) - static_cast<int64_t>(p.X - a.X) * (b.Y - a.Y);
}

bool OnSegment(const TPoint &a, const TPoint &b, const TPoint &p) {
  // Zero means p is on the endless line through a and b; the range test then limits it to the
  // segment. When a equals b the product is always 0, and the range test alone accepts just that
  // point.
  if (Cross(a, b, p) != 0) return false;
  return std::min(a.X, b.X) <= p.X && p.X <= std::max(a.X, b.X) && std::min(a.Y, b.Y) <= p.Y &&
         p.Y <= std::max(a.Y, b.Y);
}

// Reduced to -1, 0 or 1 so that SegmentsMeet can multiply two of them without overflow.
int Sign(int64_t v) { return (v > 0) - (v < 0); }

bool SegmentsMeet(const TPoint &a, const TPoint &b, const TPoint &c, const TPoint &d) {
  int d1 = Sign(Cross(c, d, a));
  int d2 = Sign(Cross(c, d, b));
  int d3 = Sign(Cross(a, b, c));
  int d4 = Sign(Cross(a, b, d));
  // A true crossing has the ends of each segment on opposite sides of the other. Touching ends and
  // overlaps on one line give a zero instead and are left to the tests below.
  if (d1 * d2 < 0 && d3 * d4 < 0) return true;
  return (d1 == 0 && OnSegment(c, d, a)) || (d2 == 0 && OnSegment(c, d, b)) || (d3 == 0 && OnSegment(a, b, c)) ||
         (d4 == 0 && OnSegment(a, b, d));
}

TRect BoundsOf(const std::vector<TPoint> &points) {
  // No points give an inverted rectangle, right and bottom below left and top.
  TRect r{0, 0, -1, -1};
  if (points.empty()) return r;
  r = TRect{points[0].X, points[0].Y, points[0].X, points[0].Y};
  for (const TPoint &p : points) {
    r.Left = std::min(r.Left, p.X);
    r.Right = std::max(r.Right, p.X);
    r.Top = std::min(r.Top, p.Y);
    r.Bottom = std::max(r.Bottom, p.Y);
  }
  return r;
}

} // namespace

// ---------------------------------------------------------------- TRectSpot

TRectSpot::TRectSpot(const TRect &rect, pugi::xml_node node) : TSpot(node) { FBounds = Normalised(rect); }

bool TRectSpot::Contains(const TPoint &point) const { return PointInOrderedRect(point, FBounds); }

// Like the other spots, this expects an ordered rectangle; FindInRect normalises it first.
bool TRectSpot::Intersects(const TRect &rect) const { return RectsOverlap(FBounds, rect); }

// ---------------------------------------------------------------- TPolySpot

TPolySpot::TPolySpot(std::vector<TPoint> points, pugi::xml_node node) : TSpot(node), FPoints(std::move(points)) {
  FBounds = BoundsOf(FPoints);
}

bool TPolySpot::Contains(const TPoint &point) const {
  if (FPoints.empty() || !PointInOrderedRect(point, FBounds)) return false;
  // Winding number; the outline itself belongs to the area.
  int winding = 0;
  size_t n = FPoints.size();
  for (size_t i = 0; i < n; ++i) {
    const TPoint &a = FPoints[i];
    // The remainder joins the last point back to the first, so the outline is closed without
    // repeating a point.
    const TPoint &b = FPoints[(i + 1) % n];
    if (OnSegment(a, b, point)) return true;
    // Each edge counts the Y of its lower end but not of its upper one, so a corner shared by two
    // edges at the point's height is not counted twice. In the square (0,0), (10,0), (10,10),
    // (0,10) the point (5,5) is counted by the second edge only, which gives 1.
    if (a.Y <= point.Y) {
      if (b.Y > point.Y && Cross(a, b, point) > 0) ++winding;
    } else if (b.Y <= point.Y && Cross(a, b, point) < 0) {
      --winding;
    }
  }
  return winding != 0;
}

bool TPolySpot::Intersects(const TRect &rect) const {
  if (FPoints.empty() || !RectsOverlap(FBounds, rect)) return false;
  // Three cases in turn: a polygon point lies in the rectangle, a corner lies in the polygon
  // (which finds a rectangle wholly inside it), or only edges cross, as when a long thin shape
  // passes right through.
  for (const TPoint &p : FPoints)
    if (PointInOrderedRect(p, rect)) return true;
  const TPoint corners[4] = {{rect.Left, rect.Top}, {rect.Right, rect.Top}, {rect.Right, rect.Bottom}, {rect.Left, rect.Bottom}};
  for (const TPoint &c : corners)
    if (Contains(c)) return true;
  size_t n = FPoints.size();
  for (size_t i = 0; i < n; ++i) {
    const TPoint &a = FPoints[i];
    const TPoint &b = FPoints[(i + 1) % n];
    for (int k = 0; k < 4; ++k)
      if (SegmentsMeet(a, b, corners[k], corners[(k + 1) % 4])) return true;
  }
  return false;
}

// ---------------------------------------------------------------- TPolylineSpot

namespace {

// Squared distance from p to the segment a-b (a point when a == b).
double SegmentDistance2(const TPoint &a, const TPoint &b, double px, double py) {
  double dx = b.X - a.X;
  double dy = b.Y - a.Y;
  double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - a.X) * dx + (py - a.Y) * dy) / len2 : 0;
  // Past an end the distance is taken to that end: for (0,0)-(10,0) and the point (13,4), t drops
  // from 1.3 to 1 and the result is 9 + 16 = 25.
  t = std::clamp(t, 0.0, 1.0);
  double qx = a.X + t * dx - px;
  double qy = a.Y + t * dy - py;
  return qx * qx + qy * qy;
}

// Squared distance from p to the ordered rectangle (0 inside).
double RectDistance2(const TRect &r, double px, double py) {
  double dx = px < r.Left ? r.Left - px : (px > r.Right ? px - r.Right : 0);
  double dy = py < r.Top ? r.Top - py : (py > r.Bottom ? py - r.Bottom : 0);
  return dx * dx + dy * dy;
}

} // namespace

TPolylineSpot::TPolylineSpot(std::vector<TPoint> points, pugi::xml_node node, int width)
    : TSpot(node), FPoints(std::move(points)), FWidth(width) {
  FBounds = BoundsOf(FPoints);
  // Grown by the reach so that points beside the line or past its ends get through the bounds
  // test. This also makes the inverted bounds of an empty list look real, {-3, -3, 2, 2} for a
  // width of 3, so the methods check for empty points themselves.
  FBounds.Left -= width;
  FBounds.Top -= width;
  FBounds.Right += width;
  FBounds.Bottom += width;
}

bool TPolylineSpot::Contains(const TPoint &point) const {
  if (FPoints.empty() || !PointInOrderedRect(point, FBounds)) return false;
  // The width is the reach to either side, compared in squares to save the root; with 3, a point
  // exactly 3 pixels away still counts.
  double w2 = static_cast<double>(FWidth) * FWidth;
  // A single point makes no segment, so the loop below would never find it.
  if (FPoints.size() == 1) return SegmentDistance2(FPoints[0], FPoints[0], point.X, point.Y) <= w2;
  for (size_t i = 0; i + 1 < FPoints.size(); ++i)
    if (SegmentDistance2(FPoints[i], FPoints[i + 1], point.X, point.Y) <= w2) return true;
  return false;
}

bool TPolylineSpot::Intersects(const TRect &rect) const {
  if (FPoints.empty() || !RectsOverlap(FBounds, rect)) return false;
  double w2 = static_cast<double>(FWidth) * FWidth;
  const TPoint corners[4] = {{rect.Left, rect.Top}, {rect.Right, rect.Top}, {rect.Right, rect.Bottom}, {rect.Left, rect.Bottom}};
  size_t n = FPoints.size();
  for (size_t i = 0; i < n; ++i) {
    const TPoint &a = FPoints[i];
    if (RectDistance2(rect, a.X, a.Y) <= w2) return true;
    // The last point starts no segment; it has been tested as a point just above.
    if (i + 1 == n) break;
    const TPoint &b = FPoints[i + 1];
    // A segment crossing the band, or passing a corner within reach.
    for (int k = 0; k < 4; ++k) {
      // When segment and rectangle do not cross, the shortest way between them ends at a segment
      // end or at a corner. The vertex test above and the corner test below therefore cover all
      // remaining cases.
      if (SegmentsMeet(a, b, corners[k], corners[(k + 1) % 4])) return true;
      if (SegmentDistance2(a, b, corners[k].X, corners[k].Y) <= w2) return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- widened polyline

std::vector<TPoint> WidenedPolyline(const std::vector<TPoint> &points) {
  std::vector<TPoint> result;
  size_t count = points.size();
  if (count < 2) return result;
  std::vector<TPoint> left(count);
  std::vector<TPoint> right(count);
  for (size_t i = 0; i < count; ++i) {
    double ax, ay, bx, by;
    if (i == 0) {
      // An end point has only one neighbour, so both directions are set to the same one.
      ax = bx = points[1].X - points[0].X;
      ay = by = points[1].Y - points[0].Y;
    } else if (i == count - 1) {
      ax = bx = points[i].X - points[i - 1].X;
      ay = by = points[i].Y - points[i - 1].Y;
    } else {
      ax = points[i + 1].X - points[i].X;
      ay = points[i + 1].Y - points[i].Y;
      bx = points[i].X - points[i - 1].X;
      by = points[i].Y - points[i - 1].Y;
    }
    double la = std::hypot(ax, ay);
    double lb = std::hypot(bx, by);
    // This diagonal remains only when the point coincides with its neighbours, and it keeps the
    // length below from being 0.
    double dx = 0.1;
    double dy = 0.1;
    if (la > 0 && lb > 0) {
      // The sum of two unit vectors points midway between the directions, whatever the lengths of
      // the two segments.
      dx = ax / la + bx / lb;
      dy = ay / la + by / lb;
      // Doubling back: the unit vectors cancel; take the incoming direction.
      if (std::hypot(dx, dy) < 1e-9) {
        dx = bx / lb;
        dy = by / lb;
      }
    } else if (lb > 0) {
      dx = bx / lb;
      dy = by / lb;
    } else if (la > 0) {
      dx = ax / la;
      dy = ay / la;
    }
    // Dividing by a fifth of the length makes each offset 5 pixels: on a line from (0,0) to
    // (100,0) the first point gives (0,-5) and (0,5). At a bend the 5 pixels are measured from the
    // point, so the band gets narrower there.
    double l = std::hypot(dx, dy) / 5;
    const TPoint &p = points[i];
    left[i] = TPoint{RoundPixel(p.X + dy / l), RoundPixel(p.Y - dx / l)};
    right[i] = TPoint{RoundPixel(p.X - dy / l), RoundPixel(p.Y + dx / l)};
  }
  result.reserve(2 * count);
  result.insert(result.end(), left.begin(), left.end());
  // The right side is added backwards so that the points run once round the band: two points give
  // left 0, left 1, right 1, right 0.
  result.insert(result.end(), right.rbegin(), right.rend());
  return result;
}

// ---------------------------------------------------------------- TSpotter

void TSpotter::AddRect(const TRect &rect, pugi::xml_node node) { FSpots.push_back(std::make_unique<TRectSpot>(rect, node)); }

void TSpotter::AddPolyline(const std::vector<TPoint> &points, pugi::xml_node node) {
  if (points.empty()) return;
  FSpots.push_back(std::make_unique<TPolylineSpot>(points, node));
}

void TSpotter::Add(std::unique_ptr<TSpot> spot) {
  // Null spots are dropped here because the searches dereference each entry without a check.
  if (spot) FSpots.push_back(std::move(spot));
}

pugi::xml_node TSpotter::FindAt(const TPoint &point) const {
  // Searched from the end, so where spots overlap the one added last is found.
  for (auto it = FSpots.rbegin(); it != FSpots.rend(); ++it) {
    const TSpot &spot = **it;
    if (!PointInOrderedRect(point, spot.Bounds())) continue;
    if (spot.Contains(point)) return spot.Node;
  }
  // An empty node means that nothing was hit; a spot stored with an empty node looks the same to
  // the caller.
  return pugi::xml_node();
}

void TSpotter::FindInRect(const TRect &rect, const TSpotFound &found) const {
  // A rectangle dragged up or to the left arrives with its sides swapped, and the spots need them
  // in order.
  TRect r = Normalised(rect);
  // A node with several spots is reported once for each that is touched. The callback must not add
  // or clear spots, as that would invalidate this loop.
  for (const auto &spot : FSpots)
    if (spot->Intersects(r) && found) found(spot->Node);
}

void TSpotter::Clear() { FSpots.clear(); }
