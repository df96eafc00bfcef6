// Outlines and curve pieces of the painter.
#include <gtest/gtest.h>

#include "views/core/paintgeometry.h"

TEST(PaintGeometryTest, CurveOfAnyPointCountIsDrawn) {
  std::vector<TPoint> p{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}};
  // The first cubic takes 4 points and each further one 3 more, as it starts on the last point of
  // the one before. Nine points give cubics over 1 to 4 and 4 to 7, then two lines for the rest.
  // With fewer than 4 points there are only lines.
  struct Case { size_t count; int cubics; int lines; } cases[] = {
      {0, 0, 0}, {1, 0, 0}, {2, 0, 1}, {3, 0, 2}, {4, 1, 0}, {5, 1, 1}, {6, 1, 2}, {7, 2, 0}, {9, 2, 2}};
  for (const Case &c : cases) {
    std::vector<TPoint> pts(p.begin(), p.begin() + static_cast<long>(c.count));
    std::vector<TCurvePiece> pieces = CurvePieces(pts);
    int cubics = 0, lines = 0;
    for (const TCurvePiece &piece : pieces) (piece.Cubic ? cubics : lines)++;
    EXPECT_EQ(cubics, c.cubics) << c.count;
    EXPECT_EQ(lines, c.lines) << c.count;
    // The pieces join up from the first point to the last.
    if (!pieces.empty()) {
      EXPECT_EQ(pieces.front().Points.front(), pts.front());
      EXPECT_EQ(pieces.back().Points.back(), pts.back());
      for (size_t i = 1; i < pieces.size(); ++i) EXPECT_EQ(pieces[i].Points.front(), pieces[i - 1].Points.back());
    }
  }
}

TEST(PaintGeometryTest, ProcessBoxesHaveSixPointOutlines) {
  // The corners shift by 3 pixels around the left and right edges, to 7 and 13 and to 47 and 53,
  // with the middle points at y = 30. Kind 5 is notched inwards on both sides, kind 6 points
  // outwards on both.
  TRect r{10, 20, 50, 40};
  EXPECT_EQ(ProcessBoxOutline(5, r),
            (std::vector<TPoint>{{7, 20}, {53, 20}, {47, 30}, {53, 40}, {7, 40}, {13, 30}}));
  EXPECT_EQ(ProcessBoxOutline(6, r),
            (std::vector<TPoint>{{13, 20}, {47, 20}, {53, 30}, {47, 40}, {13, 40}, {7, 30}}));
  // Other kinds get no outline, so a caller has to handle the empty result.
  EXPECT_TRUE(ProcessBoxOutline(0, r).empty());
}
