/*
 * Keeps the text as the only store of the value: setters and steps read it back through GetValue
 * and write it through SetValue, which clamps, formats, updates the button states and notifies.
 */
#include "spinmodel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/doc/datamodel.h"

void TSpinModel::SetMaxValue(double v) {
  FMax = v;
  // The limits must be in order before SetValue runs, because std::clamp is undefined when the
  // minimum exceeds the maximum.
  if (FMin > FMax) FMin = v;
  SetValue(GetValue());
}

void TSpinModel::SetMinValue(double v) {
  FMin = v;
  if (FMin > FMax) FMax = v;
  SetValue(GetValue());
}

void TSpinModel::SetPrecision(int p) {
  FPrecision = std::clamp(p, 0, 10);
  SetValue(GetValue());
}

double TSpinModel::GetValue() const {
  double v = 0;
  if (!ParseFloatText(FText, v)) return FMin;
  return v;
}

std::string TSpinModel::FormatFixed(double x, int precision) {
  if (!std::isfinite(x)) x = 0;
  precision = std::clamp(precision, 0, 10);
  double scale = std::pow(10.0, precision);
  double scaled = x * scale;
  // Rounding first matters because printf alone would turn an exact 2.5 into "2" at precision 0;
  // this gives "3".
  if (std::fabs(scaled) < 1e15) x = std::round(scaled) / scale;  // halves away from zero
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", precision, x);
  std::string s = buf;
  // No "-0" for a value that rounds to zero.
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

void TSpinModel::SetValue(double x) {
  if (!std::isfinite(x)) x = FMin;
  x = std::clamp(x, FMin, FMax);
  FText = FormatFixed(x, FPrecision);
  // The buttons follow the rounded text: 99.96 at precision 1 shows "100.0", so Up is disabled at
  // a maximum of 100.
  double shown = GetValue();
  FUpEnabled = shown < FMax;
  FDownEnabled = shown > FMin;
  if (OnChanged) OnChanged();
}

bool TSpinModel::KeyAllowed(char c) {
  return c == 8 || c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9');
}

bool TSpinModel::TextEdited(const std::string &text) {
  FText = text;
  double v = GetValue();
  bool hopeless = (v > FMax && v >= 0) || (v < FMin && v < 0);
  if (!hopeless) return false;
  SetValue(v);
  return true;
}
