/*
 * Decides from plain values how many rows the grid has, what an edit writes, and how restart
 * values and dialog choices convert into each other.
 */
#include "fieldgrid.h"

#include <algorithm>

int FieldGridRows(bool hasOwner, int childCount, bool canGrow) {
  if (!hasOwner) return 2;
  // Three children give five rows when the grid can grow and four when it cannot; a negative count
  // is taken as 0.
  return std::max(2, std::max(0, childCount) + (canGrow ? 2 : 1));
}

TCellWrite FieldGridWrite(int childIndex, int childCount, bool canGrow, bool readOnly, const std::string &field,
                          const std::string &oldText, const std::string &newText) {
  if (readOnly || childIndex < 0) return TCellWrite::Nothing;
  if (childIndex < childCount) {
    if (newText == oldText) return TCellWrite::Nothing;
    if (field == "NAME" && newText.empty()) return TCellWrite::Nothing;
    return TCellWrite::SetAttr;
  }
  if (childIndex == childCount && canGrow && !newText.empty()) return TCellWrite::AddChild;
  return TCellWrite::Nothing;
}

int RestartChoiceFor(int value, int previousChoice) {
  if (value == 0) return rsNotRestartable;
  if (value == -1) return rsUnlimited;
  if (value > 0) return rsTimes;
  // Reached for values below -1.
  return previousChoice;
}

int RestartValueOf(int choice, int times) {
  switch (choice) {
  case rsNotRestartable: return 0;
  case rsUnlimited: return -1;
  default: return times;
  }
}
