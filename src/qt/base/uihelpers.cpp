/*
 * Stateless helpers for key filtering, link and filter texts, and window sizes.
 */
#include "uihelpers.h"

#include <algorithm>
#include <cmath>

char FilterIdentKey(char key) {
  if ((key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z') || (key >= '0' && key <= '9') || key == '_')
    return key;
  if (key == 8 || key == 10 || key == 13 || key == 27) return key;
  return 0;
}

bool IsURL(const std::string &text) {
  // A text shorter than the prefix compares unequal rather than throwing, since compare shortens
  // the range.
  return text.compare(0, 7, "http://") == 0 && text.size() >= 7 && text.find(' ') == std::string::npos;
}

std::string FileFilterText(const std::string &description, const std::string &extension) {
  return description + " (*." + extension + ")|*." + extension;
}

THintSize HintClientSize(double textWidth, double lineHeight, int lineCount) {
  THintSize s;
  if (!std::isfinite(textWidth)) textWidth = 0;
  if (!std::isfinite(lineHeight) || lineHeight < 0) lineHeight = 0;
  lineCount = std::max(lineCount, 0);
  // Bounding comes before the conversion to int, so huge measurements cannot overflow. Thirty
  // lines of 15 pixels give 450, cut to 320, plus 8 is 328.
  s.Width = static_cast<int>(std::lround(std::clamp(textWidth, 240.0, 480.0)));
  s.Height = static_cast<int>(std::lround(std::min(lineCount * lineHeight, 320.0))) + 8;
  s.VerticalScrollBar = lineCount > 10;
  return s;
}

int PopupListClientHeight(int itemCount, int itemHeight) {
  // Three items give four rows, 60 pixels at height 15; from nine items on it stays at ten rows.
  return itemHeight * std::min(10, std::max(itemCount, 0) + 1);
}
