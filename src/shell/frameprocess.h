// The property frame of the current process: name, author and publish flag,
// written straight into the model. The name is written when its edit is
// finished (Enter or leaving the field), so the rename upkeep never runs on a
// half-typed name.
#pragma once

#include <memory>
#include <string>

#include "qt/zqrframe.h"

class QCheckBox;
class QLineEdit;
class TZQRProcess;

class TFrameProcess : public TZQRFrame {
  Q_OBJECT
public:
  explicit TFrameProcess(QWidget *parent = nullptr);

  // Binds the process (none: nothing bound) and shows it.
  void SetProcess(TZQRProcess *process);
  // The bound process, looked up again; none when unbound or gone.
  std::unique_ptr<TZQRProcess> GetProcess() const;

  void OnModelRefresh(TDataObject *object) override;
  // Publish flag, author, then the name, in that order.
  void ApplyEdits() override;

  QLineEdit *EProcName = nullptr;
  QLineEdit *EAuthorName = nullptr;
  QCheckBox *CBPublish = nullptr;
  // Holds the process's parameter editor.
  QWidget *BlackBoxFrame1 = nullptr;

private:
  void Display();
  std::string FProcessOID;
};
