// Screen geometry of painted shapes that needs no canvas: outlines of the
// process boxes, the split of a curve into cubic pieces, arrow ends.
#pragma once

#include <vector>

#include "model/base/utils.h"

// The six-point outline of a process input (kind 5) or output (kind 6) box;
// empty for other kinds. The rectangle is normalised.
std::vector<TPoint> ProcessBoxOutline(int kind, const TRect &rect);

// A curve through P0..Pn-1 is drawn as cubic pieces for each whole triple
// after P0, and straight lines for the points left over (a count other than
// 3k + 1 comes from a hand-edited or damaged file).
struct TCurvePiece {
  bool Cubic = false;
  std::vector<TPoint> Points; // 4 for a cubic piece, 2 for a line
};
std::vector<TCurvePiece> CurvePieces(const std::vector<TPoint> &points);
