// A modal dialog that leads through pages with Prev, Next, OK and Cancel.
// OK can be pressed only on the last page; Finish runs after it.
#pragma once

#include <QDialog>

class QPushButton;
class QStackedWidget;

class TFormWizard : public QDialog {
  Q_OBJECT
public:
  explicit TFormWizard(QWidget *parent = nullptr);

  // Shows the first page, runs the dialog, and finishes after OK. Returns
  // whether it was confirmed.
  bool Execute();
  virtual void Finish() = 0;

  QStackedWidget *Pager() const { return FPager; }
  QPushButton *BPrev() const { return FPrev; }
  QPushButton *BNext() const { return FNext; }
  QPushButton *BCancel() const { return FCancel; }
  QPushButton *BOk() const { return FOk; }

  void ShowPage(int index);
  void UpdateButtons();

protected:
  // The page is now shown.
  virtual void PageEntered(int index) {}
  // Called by OK before the dialog closes; false keeps it open.
  virtual bool CanFinish() { return true; }
  // Adds a page with a title line.
  QWidget *AddPage(const QString &title);

private:
  QStackedWidget *FPager;
  QPushButton *FPrev;
  QPushButton *FNext;
  QPushButton *FCancel;
  QPushButton *FOk;
};
