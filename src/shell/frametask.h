// The property frame of the current task: name, what it invokes (a program
// or a process), its start conditions and merge operator, and for a
// sub-process the local or remote call. Every edit goes straight into the
// model; the name when its edit is finished, never per keystroke.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "qt/zqrframe.h"

class QAction;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QToolButton;
class TZQRProgram;
class TZQRTask;

// The program editor pop-up: shows the program, editable or only for a look;
// true on OK. Cancel may undo the document to the state it opened on.
using TProgramPopup = std::function<bool(TZQRProgram *program, bool editable)>;

class TFrameTask : public TZQRFrame {
  Q_OBJECT
public:
  explicit TFrameTask(QWidget *parent = nullptr);

  // Binds the task (none: nothing bound) and shows it.
  void SetTask(TZQRTask *task);
  // The bound task, looked up again; none when unbound or gone.
  std::unique_ptr<TZQRTask> GetTask() const;
  bool HasFocus() const { return FHasFocus; }

  void OnModelRefresh(TDataObject *object) override;
  void Activate() override;
  void Deactivate() override;

  // Raised by "&Edit" on a sub-process with the selected process's name.
  std::function<void(TFrameTask *frame, const std::string &processName)> OnOpenProcess;
  TProgramPopup ProgramPopup;

  QLineEdit *ETaskName = nullptr;
  QComboBox *cbInvocations = nullptr;
  QToolButton *SBEdit = nullptr;
  QAction *A_EditTaskRef = nullptr;
  QLineEdit *ETaskActivator = nullptr;
  QLineEdit *ETaskCondition = nullptr;
  QRadioButton *rbAND = nullptr;
  QRadioButton *rbOR = nullptr;
  QRadioButton *rbXOR = nullptr;
  QButtonGroup *MergeGroup = nullptr;
  QGroupBox *gSPType = nullptr;
  QRadioButton *rLocal = nullptr;
  QRadioButton *rRemote = nullptr;
  QComboBox *RSPGroup = nullptr;

  // "(NewProgram...)" and "(NewProcess...)", the first items of the list.
  static const char *const NewProgramItem;
  static const char *const NewProcessItem;

private:
  void Display();
  bool CanEdit() const { return !Notifying() && !FTaskOID.empty(); }
  void NameFinished();
  void ConditionEdited();
  void MergeClicked(int merge);
  void CallTypeClicked(bool remote);
  void GroupEdited(const QString &text);
  void InvocationChosen(int index);
  void EditReference();
  void UpdateEditAction();

  std::string FTaskOID;
  bool FHasFocus = false;
  bool FDisplaying = false;
};
