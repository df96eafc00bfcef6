/*
 * An atomic pointer holds the hook; loading it once makes the null test and the call use one box.
 */
#include "messagebox.h"

#include <atomic>

namespace {
std::atomic<IMessageBox *> gMessageBox{nullptr};
} // namespace

IMessageBox *GetMessageBox() { return gMessageBox.load(); }

void SetMessageBox(IMessageBox *box) { gMessageBox.store(box); }

void ShowErrorMessage(const std::string &text) {
  if (IMessageBox *box = gMessageBox.load()) box->ShowError(text);
}
