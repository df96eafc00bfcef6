// The service panel's progress part: a status label, a progress bar, a
// Cancel button and the console. The compile dialog shows its work in it.
#pragma once

#include <functional>

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class TFrameConsole;

class TFramePECProxy : public QWidget {
  Q_OBJECT
public:
  explicit TFramePECProxy(QWidget *parent = nullptr);

  QLabel *LInfo() const { return FInfo; }
  QProgressBar *ProgressBar() const { return FProgress; }
  QPushButton *BCancel() const { return FCancel; }
  TFrameConsole *FrameConsole1() const { return FConsole; }

  // The label gets the text, the console a new line with it.
  void ShowText(const QString &text);
  // Label and console emptied, the cancelled flag cleared, Cancel enabled,
  // progress at 0 of 1.
  void Reset();
  bool Cancelled() const { return FCancelled; }

  // When set, Cancel only calls it; otherwise Cancel stops the console.
  std::function<void()> OnCancelRequest;

  void BCancelClick();

private:
  QLabel *FInfo;
  QProgressBar *FProgress;
  QPushButton *FCancel;
  TFrameConsole *FConsole;
  bool FCancelled = false;
};
