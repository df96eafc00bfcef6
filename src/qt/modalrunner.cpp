#include "modalrunner.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWindow>

int TQtModalRunner::Exec(QDialog &dialog) {
  // Shown on top of its owner, with the keyboard, whatever the window
  // manager decided about the owner meanwhile.
  QTimer::singleShot(0, &dialog, [&dialog] {
    dialog.raise();
    dialog.activateWindow();
  });
  return dialog.exec();
}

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
QPointer<QWidget> gMainOwner;

// A shown window that can own a dialog (not the dialog itself, no pop-up).
QWidget *Usable(QWidget *w, const QWidget *dialog) {
  if (!w) return nullptr;
  w = w->window();
  if (w == dialog || !w->isVisible()) return nullptr;
  const Qt::WindowType type = w->windowType();
  if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen) return nullptr;
  return w;
}
} // namespace

QWidget *DialogOwner(const QWidget *dialog) {
  if (dialog && dialog->parentWidget())
    if (QWidget *w = Usable(dialog->parentWidget(), dialog)) return w;
  if (QWidget *w = Usable(QApplication::activeModalWidget(), dialog)) return w;
  if (QWidget *w = Usable(QApplication::activeWindow(), dialog)) return w;
  return Usable(gMainOwner, dialog);
}

void SetMainDialogOwner(QWidget *window) { gMainOwner = window; }

void PlaceDialog(QDialog &dialog) {
  if (dialog.isVisible()) return;
  QWidget *owner = DialogOwner(&dialog);
  if (owner && !dialog.parentWidget()) {
    // Not a Qt parent: the dialog's owner may be freed before it.
    dialog.winId();  // creates the window handle
    if (QWindow *window = dialog.windowHandle()) window->setTransientParent(owner->windowHandle());
  }
  // Centred by the dialog itself when it shows: over its parent window,
  // else over its transient parent.
  dialog.setAttribute(Qt::WA_Moved, false);
}

IModalRunner *GetModalRunner() {
  static TQtModalRunner qtRunner;
  return gRunner ? gRunner : &qtRunner;
}

void SetModalRunner(IModalRunner *runner) { gRunner = runner; }

int ExecModal(QDialog &dialog) {
  PlaceDialog(dialog);
  return GetModalRunner()->Exec(dialog);
}
