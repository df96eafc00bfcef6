// Showing modal dialogs. Every modal dialog of the program goes through the
// runner in force: the program's runner blocks in exec(), the scripted one of
// the tests shows the dialog, lets a step drive its widgets and returns.
#pragma once

#include <deque>
#include <functional>

#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

class IModalRunner {
public:
  virtual ~IModalRunner() = default;
  // Shows the dialog modally; its result (QDialog::Accepted, Rejected or the
  // value given to done()).
  virtual int Exec(QDialog &dialog) = 0;
};

class TQtModalRunner : public IModalRunner {
public:
  int Exec(QDialog &dialog) override;
};

// Runs the dialogs of a test without a nested event loop: shows the dialog,
// calls the next queued step with it (the step types, clicks, closes), and
// rejects the dialog when the step left it open. Without a step the dialog
// is rejected at once.
class TScriptedModalRunner : public IModalRunner {
public:
  using TStep = std::function<void(QDialog &dialog)>;

  void Queue(TStep step) { FSteps.push_back(std::move(step)); }
  size_t Pending() const { return FSteps.size(); }
  // Window titles of the dialogs run, in order.
  const QStringList &Titles() const { return FTitles; }

  int Exec(QDialog &dialog) override;

private:
  std::deque<TStep> FSteps;
  QStringList FTitles;
};

// The runner in force; never null (a TQtModalRunner until one is set).
IModalRunner *GetModalRunner();
// Installs a runner (not owned); null restores the Qt runner.
void SetModalRunner(IModalRunner *runner);
// Places the dialog over the window it belongs to (DialogOwner), then
// GetModalRunner()->Exec(dialog).
int ExecModal(QDialog &dialog);

// The window a dialog belongs to: the dialog's parent window, else the modal
// dialog open now, else the active window, else the program's main window
// (SetMainDialogOwner); null when none of them is shown.
QWidget *DialogOwner(const QWidget *dialog = nullptr);
// The window dialogs belong to when no other is active: without a window
// manager no window ever becomes active. Not owned; forgotten when it goes.
void SetMainDialogOwner(QWidget *window);
// Makes a parentless dialog a transient window of its owner (so a window
// manager keeps it above the owner) and lets the dialog centre itself over
// the owner when shown; a stored position is not kept.
void PlaceDialog(QDialog &dialog);
