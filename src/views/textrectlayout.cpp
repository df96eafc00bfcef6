/*
 * Measures label texts in the layout's font and sizes boxes to them, first in screen pixels and
 * then, through the screen-to-world function, in world units. The painter passes a record in and
 * reads the new rectangle and text extents from it.
 */
#include "views/textrectlayout.h"

#include <algorithm>
#include <cmath>

#include "model/doc/dataxml.h"
#include "model/zqr/zqrview.h"
#include "views/core/worldtransform.h"

TTextRectLayout::TTextRectLayout() : TTextLayout(DefaultZoom) {}

void TTextRectLayout::TextExtent(const std::string &text, int &width, int &height) const {
  TTextFont font = Font();
  ITextMeasure *m = Measure();
  double w = m->TextWidth(text, font);
  double h = m->TextHeight(text, font);
  width = std::max(0, RoundPixel(w));
  height = std::max(0, RoundPixel(h));
}

void TTextRectLayout::FitBox(TFitBoxRecord &record) const {
  int width = 0;
  int height = 0;
  MeasureText(record.Label, record.Kind, width, height);
  TextExtent(record.Label, record.W1, record.H1);
  if (record.HasSubLabel) {
    int w2 = 0;
    int h2 = 0;
    MeasureText(record.SubLabel, record.Kind, w2, h2);
    TextExtent(record.SubLabel, record.W2, record.H2);
    width = std::max(width, w2);
    // Labels of 80 x 20 and 100 x 20 give a box of 100 x 34.
    height = height + h2 - 6;
  }
  TRect &r = record.ScreenRect;
  r.Right = r.Left + width;
  r.Bottom = r.Top + height;
  // Without a box or a mapping, only the record is updated.
  if (!record.Box || !FScreenToWorld) return;
  TRPoint topLeft = FScreenToWorld(TPoint{r.Left, r.Top});
  TRPoint bottomRight = FScreenToWorld(TPoint{r.Right, r.Bottom});
  double dx = bottomRight.x - topLeft.x;
  // World y grows upward while screen y grows downward, hence the swapped operands that keep the
  // height positive.
  double dy = topLeft.y - bottomRight.y;
  // Tiny differences come from the picture's extent moving between paints.
  constexpr double eps = 1e-9;
  // The sizes follow the labels and the zoom: saved, but no change of the
  // document and no undo step.
  TDataXML::TDerivedWrites derived;
  if (std::fabs(record.Box->GetDX() - dx) > eps) record.Box->SetDX(dx);
  if (std::fabs(record.Box->GetDY() - dy) > eps) record.Box->SetDY(dy);
}
