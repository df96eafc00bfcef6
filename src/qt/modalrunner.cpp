#include "modalrunner.h"

#include <QCoreApplication>
#include <QDialog>

int TQtModalRunner::Exec(QDialog &dialog) { return dialog.exec(); }

int TScriptedModalRunner::Exec(QDialog &dialog) {
  FTitles.push_back(dialog.windowTitle());
  dialog.setResult(QDialog::Rejected);
  dialog.show();
  QCoreApplication::processEvents();
  if (!FSteps.empty()) {
    TStep step = std::move(FSteps.front());
    FSteps.pop_front();
    step(dialog);
  }
  if (dialog.isVisible()) dialog.reject();
  return dialog.result();
}

namespace {
IModalRunner *gRunner = nullptr;
} // namespace

IModalRunner *GetModalRunner() {
  static TQtModalRunner qtRunner;
  return gRunner ? gRunner : &qtRunner;
}

void SetModalRunner(IModalRunner *runner) { gRunner = runner; }

int ExecModal(QDialog &dialog) { return GetModalRunner()->Exec(dialog); }
