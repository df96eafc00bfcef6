// Sizes boxes to their labels at the current zoom. The painter fits every
// labelled box at each paint; the checker sizes new parameter boxes with the
// controller's layout (bound to the metafile renderer's mapping).
#pragma once

#include <functional>
#include <string>

#include "model/base/textmeasure.h"

class TBoxObject;

// One box to fit: the texts and kind in, the screen rectangle in and out
// (left and top kept), the measured text extents out for the painter.
struct TFitBoxRecord {
  std::string Label;
  std::string SubLabel;
  bool HasSubLabel = false;
  int Kind = 0;
  TBoxObject *Box = nullptr;
  TRect ScreenRect;
  int W1 = 0, H1 = 0; // label extent, pixels
  int W2 = 0, H2 = 0; // sub-label extent, pixels
};

class TTextRectLayout : public TTextLayout {
public:
  using TScreenToWorld = std::function<TRPoint(const TPoint &)>;

  TTextRectLayout();

  void SetScreenToWorld(TScreenToWorld transform) { FScreenToWorld = std::move(transform); }

  // Pixel extent of one line of text in the layout's font.
  void TextExtent(const std::string &text, int &width, int &height) const;
  // Resizes the record's box to its texts keeping its top-left corner: label
  // box size (both labels: the wider, heights summed less 6), screen
  // rectangle right and bottom updated; the box's DX and DY are written only
  // when they change, without notification, so painting an unchanged view
  // never marks the document modified, and as derived data: no change of the
  // document for its views and its undo.
  void FitBox(TFitBoxRecord &record) const;

private:
  TScreenToWorld FScreenToWorld;
};
