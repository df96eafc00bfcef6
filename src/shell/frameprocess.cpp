/*
 * Binds one process to three widgets and moves values both ways between them and the model. Only
 * the process's OID is kept, and GetProcess resolves it again for each use, so no wrapper outlives
 * a call. A user edit opens an undo step and asks for a refresh; ApplyEdits copies the widgets
 * into the process, and Display copies the process back into the widgets.
 */
#include "shell/frameprocess.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "model/zqr/zqrprocess.h"
#include "qt/elementref.h"
#include "qt/vdrapplication.h"
#include "qt/widgethelpers.h"

namespace {
// Leaves an edit the user is typing in alone, and does not move the cursor
// of one whose text is already right.
void ShowText(QLineEdit *edit, const std::string &text) {
  const QString t = QString::fromStdString(text);
  if (edit->text() == t) return;
  if (edit->hasFocus() && edit->isModified()) return;
  // setText also clears the modified flag, so text put here counts as unedited.
  edit->setText(t);
}
} // namespace

TFrameProcess::TFrameProcess(QWidget *parent) : TZQRFrame(parent) {
  setObjectName("FrameProcess");
  auto *layout = new QVBoxLayout(this);
  auto *form = new QFormLayout();
  EProcName = new QLineEdit(this);
  EProcName->setObjectName("EProcName");
  InstallIdentKeyFilter(EProcName);
  EAuthorName = new QLineEdit(this);
  EAuthorName->setObjectName("EAuthorName");
  CBPublish = new QCheckBox("Publish", this);
  CBPublish->setObjectName("CBPublish");
  auto *nameLabel = new QLabel("&Name:", this);
  nameLabel->setBuddy(EProcName);
  auto *authorLabel = new QLabel("&Author:", this);
  authorLabel->setBuddy(EAuthorName);
  form->addRow(nameLabel, EProcName);
  form->addRow(authorLabel, EAuthorName);
  form->addRow(QString(), CBPublish);
  layout->addLayout(form);
  BlackBoxFrame1 = new QWidget(this);
  BlackBoxFrame1->setObjectName("BlackBoxFrame1");
  new QVBoxLayout(BlackBoxFrame1);
  BlackBoxFrame1->layout()->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(BlackBoxFrame1, 1);

  connect(EProcName, &QLineEdit::editingFinished, this, Guarded([this] {
            // editingFinished also comes when the field merely loses focus; without this test,
            // tabbing through it would open an undo step.
            if (!EProcName->isModified()) return;
            TUndoStep step(Model());
            RefreshIfIdle();
          }));
  connect(EAuthorName, &QLineEdit::textEdited, this, Guarded([this] {
            // The key joins the field and the process OID, so all typing in this field for one
            // process carries the same key, and another process gets a different one.
            TUndoStep step(Model(), FieldStepKey(EAuthorName, FProcessOID));
            RefreshIfIdle();
          }));
  EndStepOnLeave(EAuthorName);
  connect(CBPublish, &QCheckBox::clicked, this, Guarded([this] {
            TUndoStep step(Model());
            RefreshIfIdle();
          }));
  Display();
}

void TFrameProcess::SetProcess(TZQRProcess *process) {
  FProcessOID = OIDOfObject(process);
  // The model must be in place before GetProcess below, which resolves the OID in it. Unbinding
  // leaves the former model set.
  if (process) SetModel(process->Model());
  if (auto p = GetProcess())
    ModelNotify(ntChanged, p.get());
  else
    Display();
}

std::unique_ptr<TZQRProcess> TFrameProcess::GetProcess() const { return ResolveOID<TZQRProcess>(Model(), FProcessOID); }

void TFrameProcess::Display() {
  auto process = GetProcess();
  const bool on = process != nullptr;
  EProcName->setEnabled(on);
  EAuthorName->setEnabled(on);
  CBPublish->setEnabled(on);
  if (!on) {
    EProcName->clear();
    EAuthorName->clear();
    return;
  }
  ShowText(EProcName, process->GetName());
  ShowText(EAuthorName, process->GetAuthor());
  // setChecked does not emit clicked, so showing the flag does not write it back.
  CBPublish->setChecked(process->GetExecutable());
}

void TFrameProcess::OnModelRefresh(TDataObject *object) {
  // A whole-document change (undo, reload) may have replaced the process.
  if (!object || FProcessOID.empty() || (dynamic_cast<TZQRProcess *>(object) && object->GetOID() == FProcessOID))
    Display();
}

void TFrameProcess::ApplyEdits() {
  auto process = GetProcess();
  if (!process) return;
  process->SetExecutable(CBPublish->isChecked());
  process->SetAuthor(EAuthorName->text().toStdString());
  // Never an empty name, and no rename upkeep for an unchanged one.
  const std::string name = EProcName->text().toStdString();
  // Cleared before the rename, so a Display run during it is not held back by the modified test in
  // ShowText.
  EProcName->setModified(false);
  if (!name.empty() && name != process->GetName())
    process->SetName(name);
  else
    process->Changed();
}
