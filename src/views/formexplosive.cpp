/*
 * Moves the partitioning options of a binding action into a frame of controls and, when the user
 * confirms, back again. The frame builds its controls once and keeps a plain pointer to the action
 * between Load and Save. The dialog decides which group is shown, fixes its size, loads, runs
 * modally and saves on confirmation. Load has to come before Save, and the action must stay alive
 * for the whole modal run.
 */
#include "views/formexplosive.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "model/settings/options_data.h"
#include "model/zqr/zqrprocess.h"

namespace {

// The default patterns of the two kinds; PatternKindChosen swaps one for the other.
const QString kBlankSeparator = QStringLiteral(" ");
const QString kXMLItem = QStringLiteral("item");

}  // namespace

TFrameExplosive::TFrameExplosive(QWidget *parent) : QFrame(parent) {
  setObjectName("FrameExplosive1");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  RDependency = new QGroupBox("Independent Partitions:", this);
  RDependency->setObjectName("RDependency");
  auto *dep = new QHBoxLayout(RDependency);
  RParallel = new QRadioButton("Yes (Parallel)", RDependency);
  RSequential = new QRadioButton("No (Sequential)", RDependency);
  dep->addWidget(RParallel);
  dep->addWidget(RSequential);
  // The button groups are children of the frame and make the two buttons of a pair exclude each
  // other.
  auto *depGroup = new QButtonGroup(this);
  depGroup->addButton(RParallel, 0);
  depGroup->addButton(RSequential, 1);
  layout->addWidget(RDependency);

  GBPattern = new QGroupBox("Pattern for partitioning the data", this);
  GBPattern->setObjectName("GBPattern");
  auto *pat = new QHBoxLayout(GBPattern);
  rbSep = new QRadioButton("Separator", GBPattern);
  rbSep->setObjectName("rbSep");
  rbXML = new QRadioButton("XML", GBPattern);
  rbXML->setObjectName("rbXML");
  CBPattern = new QComboBox(GBPattern);
  CBPattern->setObjectName("CBPattern");
  CBPattern->setEditable(true);
  CBPattern->setMinimumWidth(90);
  pat->addWidget(rbSep);
  pat->addWidget(rbXML);
  pat->addWidget(CBPattern, 1);
  auto *patGroup = new QButtonGroup(this);
  patGroup->addButton(rbSep, 0);
  patGroup->addButton(rbXML, 1);
  // Only a choice of the user swaps the pattern, not a load.
  connect(rbSep, &QRadioButton::clicked, this, [this] { PatternKindChosen(false); });
  connect(rbXML, &QRadioButton::clicked, this, [this] { PatternKindChosen(true); });
  layout->addWidget(GBPattern);

  GBOptimization = new QGroupBox("Optimization Options", this);
  GBOptimization->setObjectName("GBOptimization");
  auto *opt = new QVBoxLayout(GBOptimization);
  CBShowBoxes = new QCheckBox("Show SubProcess Boxes", GBOptimization);
  CBShowBoxes->setObjectName("CBShowBoxes");
  CBRemoteSP = new QCheckBox("Use Remote SubProcess Call", GBOptimization);
  CBRemoteSP->setObjectName("CBRemoteSP");
  auto *groupRow = new QHBoxLayout;
  auto *groupLabel = new QLabel("Group:", GBOptimization);
  RSPGroup = new QComboBox(GBOptimization);
  RSPGroup->setObjectName("RSPGroup");
  RSPGroup->setEditable(true);
  groupLabel->setBuddy(RSPGroup);
  groupRow->addWidget(groupLabel);
  groupRow->addWidget(RSPGroup, 1);
  opt->addWidget(CBShowBoxes);
  opt->addWidget(CBRemoteSP);
  opt->addLayout(groupRow);
  // Uses toggled, which also fires when Load changes the check box, so the group field follows in
  // both cases.
  connect(CBRemoteSP, &QCheckBox::toggled, RSPGroup, &QWidget::setEnabled);
  layout->addWidget(GBOptimization);
}

// Replaces the pattern only when it is still the default of the other kind. Choosing XML turns a
// single blank into "item", while a typed ";" stays as it is.
void TFrameExplosive::PatternKindChosen(bool xml) {
  const QString pattern = CBPattern->currentText();
  if (xml && pattern == kBlankSeparator)
    CBPattern->setEditText(kXMLItem);
  else if (!xml && pattern == kXMLItem)
    CBPattern->setEditText(kBlankSeparator);
}

void TFrameExplosive::Load(TZQRBindingAction *action) {
  // Stored even when null, so that a later Save has no earlier action to write to.
  FAction = action;
  if (!action) return;
  (action->GetParallel() ? RParallel : RSequential)->setChecked(true);
  (action->GetXMLSplit() ? rbXML : rbSep)->setChecked(true);
  CBPattern->setEditText(QString::fromStdString(action->GetSplit()));
  CBShowBoxes->setChecked(action->GetShowBox());
  CBRemoteSP->setChecked(action->GetRemoteSP());
  RSPGroup->setEditText(QString::fromStdString(action->GetRGroup()));
  // toggled is not emitted when the check state stays the same, so the field is set explicitly
  // here.
  RSPGroup->setEnabled(CBRemoteSP->isChecked());
}

void TFrameExplosive::Save() {
  // The action may have become invalid since Load; then nothing is written.
  if (!FAction || !FAction->Valid()) return;
  FAction->SetParallel(RParallel->isChecked());
  FAction->SetShowBox(CBShowBoxes->isChecked());
  FAction->SetRemoteSP(CBRemoteSP->isChecked());
  FAction->SetSplit(CBPattern->currentText().toStdString());
  FAction->SetRGroup(RSPGroup->currentText().toStdString());
  FAction->SetXMLSplit(rbXML->isChecked());
}

TFormExplosive::TFormExplosive(QWidget *parent) : TFormAbstractModal(parent) {
  setObjectName("FormExplosive");
  setWindowTitle("Split/Merge Options");
  FrameExplosive1 = new TFrameExplosive(this);
  Content()->addWidget(FrameExplosive1);
}

bool TFormExplosive::EditBindingAction(TZQRBindingAction *action) {
  if (!action || !action->Valid()) return false;
  const bool optimisation = !GetOptions()->GetVDREnabled();
  // Hiding the group does not take it out of Load and Save: its loaded values are written back
  // unchanged on confirmation.
  FrameExplosive1->GBOptimization->setVisible(optimisation);
  // Sized to what is shown: the options make the dialog taller.
  setMinimumSize(0, 0);
  adjustSize();
  // Comes after the visibility change, because the size hint depends on whether the group is
  // shown.
  setFixedSize(sizeHint());
  FrameExplosive1->Load(action);
  // Leaving here without Save is what keeps a cancelled dialog from changing the action.
  if (!ExecuteModal()) return false;
  FrameExplosive1->Save();
  return true;
}
