/*
 * Lets the user choose a process, fill in its input values and set the start options, in a panel
 * that a modal dialog wraps. SetTemplate picks the element tag, has SetRootData fill the name and
 * resource lists from the model, and ends in CBNamesChange, which binds the grid to the chosen
 * process. After the dialog closes, Run reads the resource and the options text from the panel's
 * widgets into the request.
 */
#include "formstartp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/monitorcontroller.h"
#include "model/zqr/zqrlive.h"
#include "qt/framegrid.h"
#include "qt/modalrunner.h"
#include "qt/spinedit.h"

namespace {

// The first dialog made while none is registered; its destructor clears this again.
TFormStartP *GFormStartP = nullptr;

TIntSpinEdit *StartSpin(QWidget *parent, const char *name, int min, int max, int value) {
  auto *s = new TIntSpinEdit(parent);
  s->setObjectName(name);
  s->SetMinValue(min);
  s->SetMaxValue(max);
  s->SetIncrement(1);
  s->SetValue(value);
  return s;
}

}  // namespace

// ---------------------------------------------------------------- TFrameLiveStartP

TFrameLiveStartP::TFrameLiveStartP(QWidget *parent) : TFrameLiveAbstract(parent) {
  setObjectName("FrameLiveStartP");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);

  FPanel1 = new QWidget(this);
  FPanel1->setObjectName("Panel1");
  auto *p1 = new QHBoxLayout(FPanel1);
  p1->setContentsMargins(0, 0, 0, 0);
  p1->addWidget(new QLabel("Name:", FPanel1));
  FCBNames = new QComboBox(FPanel1);
  FCBNames->setObjectName("CBNames");
  p1->addWidget(FCBNames, 1);
  layout->addWidget(FPanel1);

  auto *group = new QGroupBox("Input Parameters Values", this);
  auto *gl = new QVBoxLayout(group);
  gl->setContentsMargins(2, 2, 2, 2);
  FGrid = new TFrameGrid(group);
  FGrid->setObjectName("InBoxGrid");
  // The rows are the INBOX entries of whatever object CBNamesChange hands to the grid.
  FGrid->SetGroupTag("INBOX");
  FGrid->SetColumns({"NAME", "TYPE", "VALUE"}, {"Name", "Type", "Value"});
  FGrid->SetFixedCols(2);
  FGrid->SetCanGrow(false);
  // The template's parameters are the server's: values only.
  FGrid->SetCanDelete(false);
  // The values to type take the room the names and types leave.
  FGrid->DGrid()->horizontalHeader()->setStretchLastSection(true);
  gl->addWidget(FGrid);
  layout->addWidget(group, 1);

  FPanel2 = new QWidget(this);
  FPanel2->setObjectName("Panel2");
  auto *p2 = new QGridLayout(FPanel2);
  p2->setContentsMargins(0, 0, 0, 0);
  p2->addWidget(new QLabel("Resource:", FPanel2), 0, 0);
  FCBResource = new QComboBox(FPanel2);
  FCBResource->setObjectName("CBResource");
  // Free text is the state before a model is set; SetRootData turns the box into a fixed list once
  // it finds resource choices.
  FCBResource->setEditable(true);
  FCBResource->setEditText("any");
  p2->addWidget(FCBResource, 0, 1, 1, 3);
  p2->addWidget(new QLabel("Priority:", FPanel2), 1, 0);
  FPriority = StartSpin(FPanel2, "sPriority", TStartProcessOptions::MinPriority, TStartProcessOptions::MaxPriority, 0);
  p2->addWidget(FPriority, 1, 1);
  p2->addWidget(new QLabel("Concurrent instances:", FPanel2), 1, 2);
  FNumStart = StartSpin(FPanel2, "sNumStart", TStartProcessOptions::MinNumStart, TStartProcessOptions::MaxNumStart, 1);
  p2->addWidget(FNumStart, 1, 3);
  FDeleteOnFinish = new QCheckBox("Delete Instance when Finished", FPanel2);
  FDeleteOnFinish->setObjectName("cDeleteOnFinish");
  p2->addWidget(FDeleteOnFinish, 2, 0, 1, 4);
  FLookup = new QCheckBox("Lookup similar instance", FPanel2);
  FLookup->setObjectName("cLookup");
  p2->addWidget(FLookup, 3, 0, 1, 4);
  p2->setColumnStretch(1, 1);
  p2->setColumnStretch(3, 1);
  layout->addWidget(FPanel2);

  // QComboBox emits activated for the user's choice only, not for setCurrentIndex, so code that
  // sets the index must call CBNamesChange itself.
  connect(FCBNames, &QComboBox::activated, this, [this](int) { CBNamesChange(); });
}

// Relies on FTag being set already, as it lists just the children of PROCS with that tag. It
// leaves the grid alone: a caller has to follow it with CBNamesChange, as SetTemplate does.
void TFrameLiveStartP::SetRootData(const TDataObject *top) {
  FRoot.Set(top);
  FCBNames->clear();
  pugi::xml_node root = FRoot.Node();
  if (root)
    for (pugi::xml_node p : root.child("PROCS").children(FTag.c_str()))
      FCBNames->addItem(QString::fromStdString(GetStrAttr(p, "NAME")));
  std::vector<std::string> choices;
  // With a model of another type, or none, the cast gives null and the choices stay empty, so the
  // resource remains free text.
  if (auto *model = dynamic_cast<TZQRDataModel *>(FRoot.Model())) choices = GetStartResourceChoices(*model);
  // Read before the list is emptied, because the text of a chosen entry goes with its item.
  // Without choices a typed "node7" is kept and an empty text becomes "any"; with choices the
  // typed text is dropped and the first entry is selected.
  QString typed = FCBResource->currentText();
  FCBResource->clear();
  if (!choices.empty()) {
    FCBResource->setEditable(false);
    for (const std::string &c : choices) FCBResource->addItem(QString::fromStdString(c));
    FCBResource->setCurrentIndex(0);
  } else {
    FCBResource->setEditable(true);
    FCBResource->setEditText(typed.isEmpty() ? QString("any") : typed);
  }
}

// The tag has to be chosen before SetRootData, which filters by it. A null process counts as not
// live: the tag is "PROC" and the name box stays enabled.
void TFrameLiveStartP::SetTemplate(const TDataObject *process) {
  bool live = dynamic_cast<const TZQRLiveTemplate *>(process) != nullptr;
  FTag = live ? "PROCESS" : "PROC";
  FCBNames->setEnabled(!live);
  TDataObjectPtr top;
  if (process && process->Model()) top = process->Model()->ObjectForNode(process->Model()->DocumentElement());
  SetRootData(top.get());
  // findText gives -1 for a name that is not in the list; the box then shows no choice and
  // CBNamesChange empties the grid.
  if (process && process->Node())
    FCBNames->setCurrentIndex(FCBNames->findText(QString::fromStdString(GetStrAttr(process->Node(), "NAME"))));
  CBNamesChange();
}

// Looks the process up by tag and name, not by its position in the box, so of two processes with
// the same name the first one is shown. A process without any PARAM in its INBOX unbinds the grid,
// as does having no choice at all.
void TFrameLiveStartP::CBNamesChange() {
  pugi::xml_node root = FRoot.Node();
  pugi::xml_node process;
  std::string name = FCBNames->currentText().toStdString();
  if (root && FCBNames->currentIndex() >= 0)
    process = root.child("PROCS").find_child_by_attribute(FTag.c_str(), "NAME", name.c_str());
  if (process && process.child("INBOX").child("PARAM")) {
    TDataObjectPtr object = FRoot.Model()->ObjectForNode(process);
    FGrid->SetOwnerObject(object.get());
  } else {
    FGrid->SetOwnerObject(nullptr);
  }
}

std::string TFrameLiveStartP::GetResource() const { return FCBResource->currentText().toStdString(); }
bool TFrameLiveStartP::GetDeleteOnFinish() const { return FDeleteOnFinish->isChecked(); }
int TFrameLiveStartP::GetNumStart() const { return FNumStart->Value(); }
int TFrameLiveStartP::GetPriority() const { return FPriority->Value(); }
bool TFrameLiveStartP::GetLookup() const { return FLookup->isChecked(); }

// Collects the widgets' values and clamps them last, so callers get numbers within the ranges of
// TStartProcessOptions whatever the fields held.
TStartProcessOptions TFrameLiveStartP::GetStartOptions() const {
  TStartProcessOptions o;
  o.Resource = GetResource();
  o.Priority = GetPriority();
  o.NumStart = GetNumStart();
  o.DeleteOnFinish = GetDeleteOnFinish();
  o.Lookup = GetLookup();
  o.Clamp();
  return o;
}

// ---------------------------------------------------------------- TFormStartP

TFormStartP::TFormStartP(QWidget *parent) : QDialog(parent) {
  setObjectName("FormStartP");
  setWindowTitle("Start Process");
  auto *layout = new QVBoxLayout(this);
  FPanel = new TFrameLiveStartP(this);
  FPanel->setObjectName("FrameLiveStartP1");
  layout->addWidget(FPanel, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  FStart = new QPushButton("Start", this);
  FStart->setObjectName("BitBtn1");
  FStart->setDefault(true);
  FCancel = new QPushButton("Cancel", this);
  FCancel->setObjectName("BitBtn2");
  buttons->addWidget(FStart);
  buttons->addWidget(FCancel);
  layout->addLayout(buttons);
  connect(FStart, &QPushButton::clicked, this, &QDialog::accept);
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Replaces the step of 1 from StartSpin; the number of instances keeps that step.
  FPanel->sPriority()->SetIncrement(10);
  resize(460, 400);
  if (!GFormStartP) GFormStartP = this;
}

// Only the registered dialog clears the pointer; the end of a second one leaves it in place.
TFormStartP::~TFormStartP() {
  if (GFormStartP == this) GFormStartP = nullptr;
}

// Blocks until the dialog is closed. SetTemplate does not touch priority, number of instances or
// the check boxes, so these still show what was set the last time.
bool TFormStartP::Execute(const TDataObject *tmpl) {
  setWindowTitle("Start Process");
  FPanel->SetTemplate(tmpl);
  bool ok = ExecModal(*this) == QDialog::Accepted;
  // The grid must not keep the template: the monitor drops it afterwards.
  FPanel->InBoxGrid()->SetOwnerObject(nullptr);
  return ok;
}

std::string TFormStartP::GetResource() const { return FPanel->GetResource(); }

std::string TFormStartP::GetOptions() const { return FPanel->GetStartOptions().GetOptions(); }

// On "Cancel" the request is left untouched. Resource and options can be read after the dialog has
// closed because the widgets keep their contents.
bool TFormStartP::Run(TZQRLiveTemplate &tmpl, TMonitorStartRequest &request) {
  if (!Execute(&tmpl)) return false;
  request.Resource = GetResource();
  request.Options = GetOptions();
  return true;
}

TFormStartP *FormStartP() { return GFormStartP; }
