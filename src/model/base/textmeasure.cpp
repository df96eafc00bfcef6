/*
 * Turns a label's text into a box size, using a replaceable measurer for the raw pixel extents. A
 * TTextLayout asks its own measurer, or else the global one, in a font derived from its scale,
 * pads the answer, and can divide it by that scale to get world units. The global pointer is not
 * owned, so an installed measurer has to outlive its use.
 */
#include "textmeasure.h"

#include <algorithm>
#include <atomic>
#include <cmath>

double TFixedTextMeasure::TextWidth(const std::string &text, const TTextFont &) {
  return FCharWidth * static_cast<double>(Utf8Length(text));
}

double TFixedTextMeasure::TextHeight(const std::string &, const TTextFont &) { return FLineHeight; }

namespace {

TFixedTextMeasure &DefaultMeasure() {
  static TFixedTextMeasure measure;
  return measure;
}

std::atomic<ITextMeasure *> gMeasure{nullptr};

// Halves to even, as pixel sizes are rounded elsewhere in the views.
int RoundPixels(double v) {
  if (!std::isfinite(v)) return 0;
  v = std::clamp(v, -1e9, 1e9);
  return static_cast<int>(std::nearbyint(v));
}

} // namespace

ITextMeasure *GetTextMeasure() {
  ITextMeasure *m = gMeasure.load();
  return m ? m : &DefaultMeasure();
}

void SetTextMeasure(ITextMeasure *measure) { gMeasure.store(measure); }

double BoxWidthRatio(int kind) {
  static const double ratios[] = {1.5, 1.5, 1.0, 1.3, 1.3, 1.5, 1.5, 1.1, 1.3, 1.3};
  if (kind < 0 || kind >= static_cast<int>(sizeof ratios / sizeof ratios[0])) return 1.0;
  return ratios[kind];
}

TTextLayout::TTextLayout(double scale, ITextMeasure *measure) : FScale(30), FMeasure(measure) { SetScale(scale); }

void TTextLayout::SetScale(double scale) {
  // Other values are ignored and the old scale stays, so MeasureBox never divides by zero.
  if (std::isfinite(scale) && scale > 0) FScale = scale;
}

ITextMeasure *TTextLayout::Measure() const { return FMeasure ? FMeasure : GetTextMeasure(); }

TTextFont TTextLayout::Font() const {
  TTextFont font;
  font.PointSize = FFontSize > 0 ? FFontSize : RoundPixels(FScale / 3);
  return font;
}

void TTextLayout::MeasureText(const std::string &text, int kind, int &width, int &height) const {
  TTextFont font = Font();
  ITextMeasure *m = Measure();
  double w = m->TextWidth(text, font);
  double h = m->TextHeight(text, font);
  if (!std::isfinite(w) || w < 0) w = 0;
  if (!std::isfinite(h) || h < 0) h = 0;
  // With kind 0 a text 20 pixels wide gives min(max(15, 30), 40) + 3 = 33, and one of 100 gives
  // min(150, 120) + 3 = 123.
  width = RoundPixels(std::min(std::max(15.0, w * BoxWidthRatio(kind)), w + 20)) + 3;
  height = RoundPixels(h * 1.75);
}

TRPoint TTextLayout::MeasureBox(const std::string &text, int kind) const {
  int w = 0;
  int h = 0;
  MeasureText(text, kind, w, h);
  return TRPoint{w / FScale, h / FScale};
}
