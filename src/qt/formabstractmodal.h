// Small modal dialogs: an "Ok" and a Cancel button under the content the
// descendants add. Execute shows the dialog through the modal runner.
#pragma once

#include <functional>

#include <QDialog>

class QPushButton;
class QVBoxLayout;

class TFormAbstractModal : public QDialog {
  Q_OBJECT
public:
  explicit TFormAbstractModal(QWidget *parent = nullptr);

  // Shows the dialog modally; true when it was closed with OK.
  bool ExecuteModal();

  QPushButton *BitBtn1() const { return FOk; }
  QPushButton *BitBtn2() const { return FCancel; }

  // Work run by "Ok" while the dialog is still shown; the dialog closes with
  // OK when it returns (an exception keeps it open and reaches the log).
  // Stays bound until another handler is set; none just closes.
  void SetOkHandler(std::function<void()> handler) { FOkHandler = std::move(handler); }

protected:
  // Descendants put their controls here, above the buttons.
  QVBoxLayout *Content() const { return FContent; }

private:
  void OkClick();

  QVBoxLayout *FContent;
  QPushButton *FOk;
  QPushButton *FCancel;
  std::function<void()> FOkHandler;
};
