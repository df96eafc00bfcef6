#pragma once

#include "model/zqr/zqrmodel.h"

// The element classes are registered once per fuzzing process, not per input.
inline void RegisterDataClassesOnce() {
  static const bool registered = [] {
    RegisterDataClasses();
    return true;
  }();
  (void)registered;
}
