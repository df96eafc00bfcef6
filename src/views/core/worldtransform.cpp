/*
 * Converts between world units and pixels, flipping y because world y grows upwards and pixel y
 * downwards.
 */
#include "views/core/worldtransform.h"

#include <algorithm>
#include <cmath>

int RoundPixel(double value) {
  // Infinities count as non-finite and give 0 too.
  if (!std::isfinite(value)) return 0;
  // The cap keeps the cast within int range; 2.5 gives 2 and 3.5 gives 4.
  return static_cast<int>(std::nearbyint(std::clamp(value, -1e9, 1e9)));
}

void TWorldTransform::SetScaleX(double value) {
  if (std::isnan(value)) return;
  // 3 becomes 5, 250 becomes 100.
  FScaleX = std::min(MaxZoom, std::max(value, MinZoom));
}

void TWorldTransform::SetScaleY(double value) {
  if (std::isnan(value)) return;
  FScaleY = std::min(MaxZoom, std::max(value, MinZoom));
}

void TWorldTransform::SetScale(const TRPoint &scale) {
  // Axes are checked separately, so a bad x leaves a good y in force.
  if (std::isfinite(scale.x) && scale.x > 0) FScaleX = scale.x;
  if (std::isfinite(scale.y) && scale.y > 0) FScaleY = scale.y;
}

void TWorldTransform::SetExtent(const TRPoint &minCorner, const TRPoint &maxCorner) {
  minX = minCorner.x;
  minY = minCorner.y;
  maxX = maxCorner.x;
  maxY = maxCorner.y;
}

TPoint TWorldTransform::WorldToScreen(const TRPoint &world) const {
  // With maxY 10 and scale 30, world y 8 lands on pixel row 60.
  return TPoint{RoundPixel((world.x - minX) * FScaleX), RoundPixel((maxY - world.y) * FScaleY)};
}

TRPoint TWorldTransform::ScreenToWorld(const TPoint &pixel) const {
  return TRPoint{pixel.X / FScaleX + minX, maxY - pixel.Y / FScaleY};
}

int TWorldTransform::FontSize() const { return RoundPixel(FScaleY / 3); }

int TWorldTransform::PixelWidth() const { return RoundPixel(std::fabs(maxX - minX) * FScaleX); }

int TWorldTransform::PixelHeight() const { return RoundPixel(std::fabs(maxY - minY) * FScaleY); }
