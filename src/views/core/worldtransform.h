// The mapping between world coordinates (reals, y up) and the pixels of a
// rendered picture: the picture's world extent and the zoom in pixels per
// world unit. Qt-free so the mouse tools and tests use it without a display.
#pragma once

#include "model/base/utils.h"

// Zoom limits in pixels per world unit.
constexpr double MinZoom = 5;
constexpr double MaxZoom = 100;
constexpr double DefaultZoom = 30;

class TWorldTransform {
public:
  // Extent: min corner (lower left) and max corner (upper right).
  double minX = 0;
  double minY = 0;
  double maxX = 0;
  double maxY = 0;

  double ScaleX() const { return FScaleX; }
  double ScaleY() const { return FScaleY; }
  // Clamped to MinZoom..MaxZoom; a value that is not a number is ignored.
  void SetScaleX(double value);
  void SetScaleY(double value);
  // Both at once, unclamped (the initial zoom).
  void SetScale(const TRPoint &scale);

  TRPoint GetMinCorner() const { return TRPoint{minX, minY}; }
  TRPoint GetMaxCorner() const { return TRPoint{maxX, maxY}; }
  void SetExtent(const TRPoint &minCorner, const TRPoint &maxCorner);

  // x' = round((x - minX) * scaleX), y' = round((maxY - y) * scaleY), halves to even.
  TPoint WorldToScreen(const TRPoint &world) const;
  // x = x' / scaleX + minX, y = maxY - y' / scaleY.
  TRPoint ScreenToWorld(const TPoint &pixel) const;
  // round(scaleY / 3): the point size of the labels.
  int FontSize() const;
  // Picture size in pixels without the closing row and column:
  // round(|maxX - minX| * scaleX) x round(|maxY - minY| * scaleY).
  int PixelWidth() const;
  int PixelHeight() const;

private:
  double FScaleX = 1;
  double FScaleY = 1;
};

// Rounds a pixel value to the nearest integer, halves to even; values that
// are not numbers give 0 and huge ones are capped.
int RoundPixel(double value);
