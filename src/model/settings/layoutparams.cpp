/*
 * Turns an orientation into two axis codes and keeps the parameter object shared by layouts, with
 * a default holder behind it.
 */
#include "layoutparams.h"

#include <atomic>

namespace layout {

void TLayoutParams::SetOrientation(int n) {
  Orientation = n;
  switch (n) {
    case 0: DirX = 2; DirY = 1; break;
    case 1: DirX = 2; DirY = 0; break;
    case 2: DirX = 0; DirY = 2; break;
    case 3: DirX = 0; DirY = 3; break;
    default: break;
  }
}

namespace {
std::atomic<ILayoutParams *> GRegistered{nullptr};
}

// The registered object is not owned here and must outlive its use; registering null brings back
// the defaults.
ILayoutParams &GlobalLayoutParams() {
  if (ILayoutParams *p = GRegistered.load()) return *p;
  static TLayoutParams defaults;
  return defaults;
}

void SetGlobalLayoutParams(ILayoutParams *params) { GRegistered.store(params); }

}  // namespace layout
