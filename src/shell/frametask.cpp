/*
 * Shows one task, either an activity that invokes a program or a sub process that invokes a
 * process, and writes each edit to the model at once. Only the task's OID is kept; handlers
 * resolve it again, change the element inside an undo step and mostly redraw through Display.
 * Display sets FDisplaying while it fills the widgets, so that signals it causes are not taken for
 * user edits. Choosing or editing an invocation may run a pop-up, after which elements are looked
 * up again by OID.
 */
#include "shell/frametask.h"

#include <vector>

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/base/uiprompter.h"
#include "model/check/zqrchecker_facade.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrprogram.h"
#include "qt/elementref.h"
#include "qt/vdrapplication.h"
#include "qt/widgethelpers.h"

// These entries stand at index 0 of the invocation list and are recognized by that position, not
// by their text.
const char *const TFrameTask::NewProgramItem = "(NewProgram...)";
const char *const TFrameTask::NewProcessItem = "(NewProcess...)";

namespace {

// A label that runs a callback when clicked.
class TTaskClickLabel : public QLabel {
public:
  // QLabel has no click signal, so the callback is run from the mouse release. It is kept by value
  // and may be empty.
  TTaskClickLabel(const QString &text, QWidget *parent, std::function<void()> click)
      : QLabel(text, parent), FClick(std::move(click)) {}

protected:
  void mouseReleaseEvent(QMouseEvent *event) override {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && FClick) Guarded(FClick)();
  }

private:
  std::function<void()> FClick;
};

// Leaves equal text alone, which keeps the cursor in place, and does not overwrite a focused edit
// with unsaved typing. In all other cases setText replaces the text and clears the modified flag.
void ShowTaskText(QLineEdit *edit, const std::string &text) {
  const QString t = QString::fromStdString(text);
  if (edit->text() == t) return;
  if (edit->hasFocus() && edit->isModified()) return;
  edit->setText(t);
}

// Gives null for a null model as well as for one of another type, since dynamic_cast passes null
// through.
TRootDataObject *RootOf(TDataModel *model) {
  auto *zqr = dynamic_cast<TZQRDataModel *>(model);
  return zqr ? zqr->Root() : nullptr;
}

} // namespace

TFrameTask::TFrameTask(QWidget *parent) : TZQRFrame(parent) {
  setObjectName("FrameTask");
  auto *layout = new QVBoxLayout(this);
  auto *form = new QFormLayout();
  ETaskName = new QLineEdit(this);
  ETaskName->setObjectName("ETaskName");
  InstallIdentKeyFilter(ETaskName);
  auto *nameLabel = new QLabel("&Name:", this);
  nameLabel->setBuddy(ETaskName);
  form->addRow(nameLabel, ETaskName);

  cbInvocations = new QComboBox(this);
  cbInvocations->setObjectName("cbInvocations");
  cbInvocations->setMaxVisibleItems(32);
  cbInvocations->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // The width follows this length and not the longest name, so a long program name does not widen
  // the frame.
  cbInvocations->setMinimumContentsLength(16);
  TFrameActionDef edit;
  edit.Name = "A_EditTaskRef";
  edit.Caption = "&Edit";
  edit.Execute = [this] { EditReference(); };
  A_EditTaskRef = AddFrameAction(edit);
  SBEdit = new QToolButton(this);
  SBEdit->setObjectName("SBEdit");
  SBEdit->setDefaultAction(A_EditTaskRef);
  auto *invokeRow = new QHBoxLayout();
  invokeRow->addWidget(cbInvocations, 1);
  invokeRow->addWidget(SBEdit);
  // A click on the label runs the same action as the button, and only while that action is
  // enabled.
  auto *invokeLabel = new TTaskClickLabel("&Invoke:", this, [this] {
    if (A_EditTaskRef->isEnabled()) A_EditTaskRef->trigger();
  });
  invokeLabel->setBuddy(cbInvocations);
  form->addRow(invokeLabel, invokeRow);
  layout->addLayout(form);

  auto *flow = new QGroupBox("Control Flow", this);
  flow->setObjectName("gControlFlow");
  auto *flowForm = new QFormLayout(flow);
  ETaskActivator = new QLineEdit(flow);
  ETaskActivator->setObjectName("ETaskActivator");
  // The activator is only displayed here; no handler writes it to the task.
  ETaskActivator->setReadOnly(true);
  ETaskCondition = new QLineEdit(flow);
  ETaskCondition->setObjectName("ETaskCondition");
  auto *actLabel = new QLabel("&Activator:", flow);
  actLabel->setBuddy(ETaskActivator);
  auto *condLabel = new QLabel("&Condition:", flow);
  condLabel->setBuddy(ETaskCondition);
  flowForm->addRow(actLabel, ETaskActivator);
  flowForm->addRow(condLabel, ETaskCondition);
  rbAND = new QRadioButton("AND", flow);
  rbAND->setObjectName("rbAND");
  rbOR = new QRadioButton("OR", flow);
  rbOR->setObjectName("rbOR");
  rbXOR = new QRadioButton("XOR", flow);
  rbXOR->setObjectName("rbXOR");
  MergeGroup = new QButtonGroup(this);
  // The button ids are the merge values themselves: MergeClicked stores the id and Display finds
  // the button by it. Renumbering them would change what existing tasks show.
  MergeGroup->addButton(rbAND, 0);
  MergeGroup->addButton(rbOR, 1);
  MergeGroup->addButton(rbXOR, 2);
  auto *mergeRow = new QHBoxLayout();
  mergeRow->addWidget(rbAND);
  mergeRow->addWidget(rbOR);
  mergeRow->addWidget(rbXOR);
  mergeRow->addStretch(1);
  auto *mergeLabel = new QLabel("&Merge:", flow);
  mergeLabel->setBuddy(rbAND);
  flowForm->addRow(mergeLabel, mergeRow);
  layout->addWidget(flow);

  gSPType = new QGroupBox("Sub Process Call Type", this);
  gSPType->setObjectName("gSPType");
  auto *spLayout = new QVBoxLayout(gSPType);
  rLocal = new QRadioButton("Local", gSPType);
  rLocal->setObjectName("rLocal");
  rRemote = new QRadioButton("Remote, using resource group:", gSPType);
  rRemote->setObjectName("rRemote");
  RSPGroup = new QComboBox(gSPType);
  RSPGroup->setObjectName("RSPGroup");
  RSPGroup->setEditable(true);
  spLayout->addWidget(rLocal);
  auto *remoteRow = new QHBoxLayout();
  remoteRow->addWidget(rRemote);
  remoteRow->addWidget(RSPGroup, 1);
  spLayout->addLayout(remoteRow);
  layout->addWidget(gSPType);
  layout->addStretch(1);

  connect(ETaskName, &QLineEdit::editingFinished, this, Guarded([this] { NameFinished(); }));
  connect(ETaskCondition, &QLineEdit::textEdited, this, Guarded([this] { ConditionEdited(); }));
  EndStepOnLeave(ETaskCondition);
  // A combo box has a line edit only while it is editable, which was set above.
  if (RSPGroup->lineEdit()) EndStepOnLeave(RSPGroup->lineEdit());
  connect(MergeGroup, &QButtonGroup::idClicked, this, Guarded([this](int id) { MergeClicked(id); }));
  connect(rLocal, &QRadioButton::clicked, this, Guarded([this] { CallTypeClicked(false); }));
  connect(rRemote, &QRadioButton::clicked, this, Guarded([this] { CallTypeClicked(true); }));
  // Unlike the clicked, activated and textEdited signals used here, this one also comes when code
  // sets the text, as Display does. GroupEdited therefore depends on the FDisplaying test.
  connect(RSPGroup, &QComboBox::editTextChanged, this, Guarded([this](const QString &t) { GroupEdited(t); }));
  connect(RSPGroup, &QComboBox::activated, this, Guarded([this](int) { GroupEdited(RSPGroup->currentText()); }));
  // activated comes only from a user's choice, so refilling the list in Display does not bind
  // anything.
  connect(cbInvocations, &QComboBox::activated, this, Guarded([this](int index) { InvocationChosen(index); }));
  Display();
}

void TFrameTask::SetTask(TZQRTask *task) {
  FTaskOID = OIDOfObject(task);
  // The model is set before Display, which resolves the OID in it. With no task the model stays
  // and the fields are emptied.
  if (task) SetModel(task->Model());
  Display();
}

std::unique_ptr<TZQRTask> TFrameTask::GetTask() const { return ResolveOID<TZQRTask>(Model(), FTaskOID); }

// Index 0 is the entry for a new element and -1 means no match, so neither has anything to edit.
void TFrameTask::UpdateEditAction() { A_EditTaskRef->setEnabled(cbInvocations->currentIndex() > 0); }

void TFrameTask::Display() {
  // Resets the flag on every return, including the early one for a missing task.
  struct TFlag {
    bool &F;
    explicit TFlag(bool &f) : F(f) { F = true; }
    ~TFlag() { F = false; }
  } displaying(FDisplaying);
  auto task = GetTask();
  const bool on = task != nullptr;
  for (QWidget *w : std::initializer_list<QWidget *>{ETaskName, ETaskActivator, ETaskCondition, cbInvocations, rbAND,
                                                     rbOR})
    w->setEnabled(on);
  if (!on) {
    ETaskName->clear();
    ETaskActivator->clear();
    ETaskCondition->clear();
    cbInvocations->clear();
    gSPType->hide();
    // The cleared list has index -1, so this disables the edit action.
    UpdateEditAction();
    return;
  }
  ShowTaskText(ETaskName, task->GetName());
  ETaskActivator->setText(QString::fromStdString(task->GetActivator()));
  ShowTaskText(ETaskCondition, task->GetCondition());

  std::vector<std::string> names;
  std::string current;
  const char *first = nullptr;
  auto *sub = dynamic_cast<TZQRSubProcess *>(task.get());
  if (sub) {
    ZQRCheckerFacade().GetProcessNames(RootOf(Model()), names);
    current = sub->GetProcessName();
    first = NewProcessItem;
  } else {
    ZQRCheckerFacade().GetProgramNames(RootOf(Model()), names);
    current = task->GetProgramName();
    first = NewProgramItem;
  }
  QStringList items{QString::fromLatin1(first)};
  // Stays -1 when the bound name is not among the existing ones; the box then shows no selection
  // instead of a wrong one.
  int selected = -1;
  for (const std::string &n : names) {
    // The size before appending is the index the name will get. With names A and B and B bound, A
    // is appended at 1, then the size is 2 and selected becomes 2. Of equal names the first one
    // wins.
    if (selected < 0 && n == current) selected = items.size();
    items << QString::fromStdString(n);
  }
  cbInvocations->clear();
  cbInvocations->addItems(items);
  cbInvocations->setCurrentIndex(selected);
  gSPType->setVisible(sub != nullptr);
  if (sub) {
    const bool remote = sub->GetRemote();
    (remote ? rRemote : rLocal)->setChecked(true);
    // Setting equal text again would move the cursor of someone typing a group name.
    if (RSPGroup->currentText() != QString::fromStdString(sub->GetRGroup()))
      RSPGroup->setEditText(QString::fromStdString(sub->GetRGroup()));
    RSPGroup->setEnabled(remote);
  }
  // button returns null for a value outside 0 to 2, and the marks then stay as they are.
  if (QAbstractButton *b = MergeGroup->button(task->GetMerge())) b->setChecked(true);
  UpdateEditAction();
}

void TFrameTask::OnModelRefresh(TDataObject *object) {
  // A hidden frame skips the redraw; Activate calls Display to catch up.
  if (!isVisible()) return;
  // A whole-document change (undo, reload) may have replaced the task.
  if (!object || FTaskOID.empty() || (dynamic_cast<TZQRTask *>(object) && object->GetOID() == FTaskOID)) Display();
}

void TFrameTask::Activate() {
  FHasFocus = true;
  TZQRFrame::Activate();
  Display();
}

void TFrameTask::Deactivate() {
  FHasFocus = false;
  TZQRFrame::Deactivate();
}

void TFrameTask::NameFinished() {
  if (!CanEdit() || !ETaskName->isModified()) return;
  // Must come before the write and before Display: after Enter the field still has the focus, and
  // ShowTaskText would refuse to restore the name while the edit counts as modified.
  ETaskName->setModified(false);
  auto task = GetTask();
  if (!task) return;
  const std::string name = ETaskName->text().toStdString();
  if (!name.empty() && name != task->GetName()) {
    TUndoStep step(Model());
    task->SetName(name);
  } else {
    Display();  // an empty name is never written: show the one in force
  }
}

void TFrameTask::ConditionEdited() {
  if (!CanEdit() || FDisplaying) return;
  if (auto task = GetTask()) {
    // Keystrokes in this field for the same task share one step key; another task gets a different
    // one.
    TUndoStep step(Model(), FieldStepKey(ETaskCondition, FTaskOID));
    task->SetCondition(ETaskCondition->text().toStdString());
    task->Changed();
  }
}

void TFrameTask::MergeClicked(int merge) {
  if (!CanEdit() || FDisplaying) return;
  if (auto task = GetTask()) {
    TUndoStep step(Model());
    task->SetMerge(merge);
  }
  Display();
}

void TFrameTask::CallTypeClicked(bool remote) {
  if (!CanEdit() || FDisplaying) return;
  // The lookup asks for a sub process, so the call type is written only if the bound task is one.
  if (auto sub = ResolveOID<TZQRSubProcess>(Model(), FTaskOID)) {
    TUndoStep step(Model());
    sub->SetRemote(remote);
  }
  RSPGroup->setEnabled(remote);
}

void TFrameTask::GroupEdited(const QString &text) {
  if (!CanEdit() || FDisplaying) return;
  if (auto sub = ResolveOID<TZQRSubProcess>(Model(), FTaskOID)) {
    TUndoStep step(Model(), FieldStepKey(RSPGroup, FTaskOID));
    sub->SetRGroup(text.toStdString());
  }
}

void TFrameTask::InvocationChosen(int index) {
  // A negative index is no choice. Index 0 makes a new element, and higher ones bind an existing
  // name.
  if (!CanEdit() || index < 0) return;
  auto task = GetTask();
  if (!task) return;
  const std::string item = cbInvocations->itemText(index).toStdString();
  // A program or process made here, its pop-up and the binding: one step.
  TUndoStep step(Model());
  auto *activity = dynamic_cast<TZQRActivity *>(task.get());
  auto *sub = dynamic_cast<TZQRSubProcess *>(task.get());
  if (index > 0) {
    if (activity) activity->SetProgram(item);
    if (sub) sub->SetProcess(item);
  } else if (activity) {
    auto program = ZQRDataFactory().NewProgram(RootOf(Model()));
    if (!program) return;
    // The OID is taken before the pop-up runs, because the wrapper may no longer be usable
    // afterwards.
    const std::string programOID = program->GetOID();
    if (ProgramPopup) ProgramPopup(program.get(), false);
    // The pop-up may have replaced the document's wrappers: look up again.
    auto again = ResolveOID<TZQRProgram>(Model(), programOID);
    auto target = ResolveOID<TZQRActivity>(Model(), FTaskOID);
    // The name is read after the pop-up, so a rename made there is followed. If the program or the
    // task is gone, nothing is bound.
    if (again && target) target->SetProgram(again->GetName());
  } else if (sub) {
    auto process = ZQRDataFactory().NewProcess(RootOf(Model()));
    if (!process) return;
    std::string name = process->GetName();
    // Cancel, an empty name or an unchanged one leaves the name the factory gave, and the process
    // is bound under it all the same.
    if (GetUiPrompter()->InputBox("Create New Process", "Please enter the name of the new process", name) &&
        !name.empty() && name != process->GetName())
      process->SetName(name);
    const std::string processName = process->GetName();
    // The task is looked up again because the input box and the rename came in between.
    if (auto target = ResolveOID<TZQRSubProcess>(Model(), FTaskOID)) target->SetProcess(processName);
  }
  Display();
}

void TFrameTask::EditReference() {
  auto task = GetTask();
  if (!task) return;
  if (dynamic_cast<TZQRSubProcess *>(task.get())) {
    // For a sub process the host is asked to open the process by its displayed name; nothing is
    // edited here.
    const std::string name = GetComboText(cbInvocations).toStdString();
    if (OnOpenProcess) OnOpenProcess(this, name);
  } else if (auto *activity = dynamic_cast<TZQRActivity *>(task.get())) {
    auto program = As<TZQRProgram>(activity->GetReference());
    if (!program || !ProgramPopup) return;
    const std::string programOID = program->GetOID();
    // Changes made in the pop-up and the binding afterwards belong to one step.
    TUndoStep step(Model());
    // Keeps the button and the label from opening the pop-up a second time while it is up.
    A_EditTaskRef->setEnabled(false);
    const bool ok = ProgramPopup(program.get(), true);
    A_EditTaskRef->setEnabled(true);
    if (ok) {
      // After the pop-up only identities are trusted.
      auto again = ResolveOID<TZQRProgram>(Model(), programOID);
      auto target = ResolveOID<TZQRActivity>(Model(), FTaskOID);
      // Binds the program again under its present name: if "Pay" became "PayOut" in the pop-up,
      // the task now refers to "PayOut".
      if (again && target) target->SetProgram(again->GetName());
    }
  }
  // Shows the outcome and sets the edit action again from the list's selection, replacing the
  // plain enabling above.
  Display();
}
