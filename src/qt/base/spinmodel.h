// The behaviour of a spin edit without its widgets: the text is the value,
// limited to a range and shown with a fixed number of decimals.
#pragma once

#include <functional>
#include <string>

class TSpinModel {
public:
  int Precision() const { return FPrecision; }
  double Increment() const { return FIncrement; }
  double MinValue() const { return FMin; }
  double MaxValue() const { return FMax; }
  const std::string &Text() const { return FText; }

  void SetIncrement(double v) { FIncrement = v; }
  // Lowers the minimum to v when it lies above, then re-clamps the value.
  void SetMaxValue(double v);
  // Raises the maximum to v when it lies below, then re-clamps the value.
  void SetMinValue(double v);
  void SetPrecision(int p);

  // The text as a number; empty or unreadable text reads as the minimum.
  // Reading never clamps.
  double GetValue() const;
  // Clamps, formats with the precision's decimals and fires OnChanged.
  void SetValue(double x);

  bool UpEnabled() const { return FUpEnabled; }
  bool DownEnabled() const { return FDownEnabled; }

  void StepUp() { SetValue(GetValue() + FIncrement); }
  void StepDown() { SetValue(GetValue() - FIncrement); }

  // Whether a typed character may enter the text: backspace, '+', '-',
  // digits and the decimal separator '.'.
  static bool KeyAllowed(char c);

  // The text changed by other means than typing: kept as it is.
  void SetText(const std::string &text) { FText = text; }
  // The user changed the text. A value that more typing cannot bring back
  // into range is clamped at once (above the maximum when not negative, below
  // the minimum when negative); one on its way to a valid value ("3" of "300"
  // in 20..500) stays as typed. True when the text was replaced.
  bool TextEdited(const std::string &text);
  // Editing ended: clamp and reformat (fires OnChanged).
  void EditingFinished() { SetValue(GetValue()); }

  // Fixed notation with that many decimals, halves away from zero.
  static std::string FormatFixed(double x, int precision);

  std::function<void()> OnChanged;

private:
  int FPrecision = 0;
  double FIncrement = 1.0;
  double FMin = 0.0;
  double FMax = 100.0;
  std::string FText = "0";
  bool FUpEnabled = true;
  bool FDownEnabled = false;
};
