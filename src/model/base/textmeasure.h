// Text measurement for sizing boxes to their labels. The model cannot reach
// the GUI's fonts, so the Qt layer installs a measurer at start-up; until then
// (and in headless runs) a fixed-metric one answers.
#pragma once

#include <string>

#include "utils.h"

// The font a label is drawn in: "Arial" at the size of the current zoom.
struct TTextFont {
  std::string Family = "Arial";
  int PointSize = 10;
};

class ITextMeasure {
public:
  virtual ~ITextMeasure() = default;
  // Extent of one line of text, in pixels.
  virtual double TextWidth(const std::string &text, const TTextFont &font) = 0;
  virtual double TextHeight(const std::string &text, const TTextFont &font) = 0;
};

// Every character is CharWidth pixels wide, every line LineHeight high.
class TFixedTextMeasure : public ITextMeasure {
public:
  explicit TFixedTextMeasure(double charWidth = 7, double lineHeight = 12)
      : FCharWidth(charWidth), FLineHeight(lineHeight) {}
  double TextWidth(const std::string &text, const TTextFont &font) override;
  double TextHeight(const std::string &text, const TTextFont &font) override;

private:
  double FCharWidth;
  double FLineHeight;
};

// The measurer in force; never null (the fixed-metric one when none is set).
ITextMeasure *GetTextMeasure();
// Installs a measurer (not owned); null restores the fixed-metric default.
void SetTextMeasure(ITextMeasure *measure);

// Width ratio of a label by box kind (RBOX TYPE); 1.0 for an unknown kind.
double BoxWidthRatio(int kind);

// Sizes boxes to labels at one zoom: pixels per world unit, font size a third
// of it. A view controller sets its zoom on the checker's layout.
class TTextLayout {
public:
  explicit TTextLayout(double scale = 30, ITextMeasure *measure = nullptr);

  void SetScale(double scale);
  double Scale() const { return FScale; }
  // The point size measured in; 0 (the default) takes a third of the scale.
  void SetFontSize(int points) { FFontSize = points > 0 ? points : 0; }
  // Null means the global measurer.
  void SetMeasure(ITextMeasure *measure) { FMeasure = measure; }
  ITextMeasure *Measure() const;
  TTextFont Font() const;

  // Box size in pixels for the label: width ratio by kind, clamped between
  // 15 and label width + 20, plus 3; height 1.75 lines.
  void MeasureText(const std::string &text, int kind, int &width, int &height) const;
  // The same size in world units (x width, y height; both positive).
  TRPoint MeasureBox(const std::string &text, int kind) const;

private:
  double FScale;
  ITextMeasure *FMeasure;
  int FFontSize = 0;
};
