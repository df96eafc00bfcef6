/*
 * Turns a box kind with its rectangle, or a curve's point list, into short point lists ready to be
 * drawn.
 */
#include "views/core/paintgeometry.h"

std::vector<TPoint> ProcessBoxOutline(int kind, const TRect &r) {
  int m = (r.Top + r.Bottom) / 2;
  if (kind == 5)
    return {{r.Left - 3, r.Top}, {r.Right + 3, r.Top}, {r.Right - 3, m}, {r.Right + 3, r.Bottom}, {r.Left - 3, r.Bottom},
            {r.Left + 3, m}};
  if (kind == 6)
    return {{r.Left + 3, r.Top}, {r.Right - 3, r.Top}, {r.Right + 3, m}, {r.Right - 3, r.Bottom}, {r.Left + 3, r.Bottom},
            {r.Left - 3, m}};
  return {};
}

std::vector<TCurvePiece> CurvePieces(const std::vector<TPoint> &points) {
  std::vector<TCurvePiece> pieces;
  size_t n = points.size();
  if (n < 2) return pieces;
  size_t i = 0;
  for (; i + 3 < n; i += 3) pieces.push_back(TCurvePiece{true, {points[i], points[i + 1], points[i + 2], points[i + 3]}});
  for (; i + 1 < n; ++i) pieces.push_back(TCurvePiece{false, {points[i], points[i + 1]}});
  return pieces;
}
