/*
 * Keeps the process-wide link opener in an atomic, unowned pointer and passes targets to it, or
 * logs them without one.
 */
#include "urlopener.h"

#include <atomic>

#include "dbg.h"

namespace {
std::atomic<IUrlOpener *> gOpener{nullptr};
} // namespace

IUrlOpener *GetUrlOpener() { return gOpener.load(); }

void SetUrlOpener(IUrlOpener *opener) { gOpener.store(opener); }

bool OpenUrl(const std::string &target) {
  if (IUrlOpener *o = gOpener.load()) return o->OpenUrl(target);
  Dbg().Log("No opener for " + target);
  return false;
}
