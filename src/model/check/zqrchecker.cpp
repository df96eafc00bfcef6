#include "zqrchecker.h"

#include <atomic>

#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "zqrchecker_facade.h"

void TZQRChecker::ClearDerivedAttributes(TZQRProcess *process) {
  if (process) RemoveDerivedAttributes(process->Node());
}

void TZQRChecker::ClearAllDerivedAttributes(TRootDataObject *root) {
  if (!root || !root->Model()) return;
  for (pugi::xml_node proc : root->ChildNodes("PROCS", "PROC")) {
    TZQRProcess process(root->Model());
    process.SetNode(proc);
    ClearDerivedAttributes(&process);
  }
}

namespace {
std::atomic<TZQRChecker *> gChecker{nullptr};
} // namespace

// The program's checker answers unless another one is installed, so it is
// there before the first element hook runs.
TZQRChecker &ZQRChecker() {
  TZQRChecker *c = gChecker.load(std::memory_order_acquire);
  return c ? *c : ZQRCheckerFacade();
}

TZQRChecker *SetZQRChecker(TZQRChecker *checker) {
  TZQRChecker *previous = gChecker.exchange(checker, std::memory_order_acq_rel);
  return previous;
}
