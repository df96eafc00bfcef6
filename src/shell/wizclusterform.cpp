/*
 * Collects a cluster's name, host patterns and number range on three pages and has the model
 * create the hosts. The name feeds the rest: it decides which group choices are open and supplies
 * the patterns on the second page. Plan gathers the controls into one value that both the check in
 * CanFinish and the creation in Finish use. SetRoot has to be called before the wizard runs, since
 * without a document Finish does nothing.
 */
#include "wizclusterform.h"

#include <stdexcept>

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

#include "model/base/uiprompter.h"
#include "model/doc/datamodel.h"
#include "model/zqr/zqrmodel.h"
#include "qt/spinedit.h"
#include "qt/vdrapplication.h"
#include "resframe.h"

namespace {
// Becomes null by itself when the wizard is destroyed, so FormWizardCluster never returns a
// dangling pointer.
QPointer<TFormWizardCluster> gWizardCluster;

QLabel *WizardBanner(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}
} // namespace

TFormWizardCluster *FormWizardCluster() { return gWizardCluster; }

TFormWizardCluster::TFormWizardCluster(QWidget *parent) : TFormWizard(parent) {
  setObjectName("FormWizardCluster");
  setWindowTitle("Add Cluster Wizard");
  // The first living wizard is registered; further ones leave it in place.
  if (!gWizardCluster) gWizardCluster = this;

  QWidget *page1 = AddPage("Cluster Name");
  // The cast relies on AddPage giving each page a QVBoxLayout.
  auto *l1 = static_cast<QVBoxLayout *>(page1->layout());
  l1->addWidget(WizardBanner("Welcome to the Add Cluster Wizard", page1));
  auto *box = new QGroupBox("Please Enter the name of the new cluster", page1);
  auto *boxLayout = new QVBoxLayout(box);
  FName = new QLineEdit(box);
  FName->setObjectName("EClusterName");
  boxLayout->addWidget(FName);
  FNoGroup = new QRadioButton("Do not create a group for the hosts of the cluster", box);
  FNoGroup->setObjectName("RNoGroup");
  FNewGroup = new QRadioButton("Create a new group for the hosts", box);
  FNewGroup->setObjectName("RNewGroup");
  FAddToGroup = new QRadioButton("Add new hosts to existing group", box);
  FAddToGroup->setObjectName("RAddToGroup");
  for (QRadioButton *r : {FNoGroup, FNewGroup, FAddToGroup}) boxLayout->addWidget(r);
  FNoGroup->setChecked(true);
  // Closed until UpdateGroupChoice has looked at the name and the document.
  FNewGroup->setEnabled(false);
  FAddToGroup->setEnabled(false);
  l1->addWidget(box);
  l1->addStretch(1);

  QWidget *page2 = AddPage("Hosts");
  auto *l2 = static_cast<QVBoxLayout *>(page2->layout());
  l2->addWidget(WizardBanner("Please enter the hardware and network information of one host.", page2));
  FHost = new TFrameHost(page2);
  FHost->setObjectName("FrameHost1");
  FHost->SetStandalone(true);
  l2->addWidget(FHost);
  l2->addStretch(1);

  QWidget *page3 = AddPage("Address Range");
  auto *l3 = static_cast<QVBoxLayout *>(page3->layout());
  l3->addWidget(WizardBanner("Please enter the address range of the hosts in the cluster", page3));
  auto *form = new QFormLayout;
  FStart = new TIntSpinEdit(page3);
  FStart->setObjectName("EStart");
  FEnd = new TIntSpinEdit(page3);
  FEnd->setObjectName("EEnd");
  for (TIntSpinEdit *e : {FStart, FEnd}) {
    e->SetMinValue(0);
    e->SetMaxValue(65535);
    e->SetValue(0);
  }
  form->addRow("Starting value", FStart);
  form->addRow("Ending value", FEnd);
  l3->addLayout(form);
  l3->addStretch(1);

  connect(FName, &QLineEdit::textChanged, this, Guarded([this] { UpdateGroupChoice(); }));
  resize(460, 360);
}

TFormWizardCluster::~TFormWizardCluster() = default;

// Keeps the model and a weak token of its life, not the root object, which RootObject looks up
// when needed.
void TFormWizardCluster::SetRoot(TDataObject *root) {
  FModel = root ? root->Model() : nullptr;
  FModelLife = FModel ? FModel->LifeToken() : std::weak_ptr<void>();
}

TDataObjectPtr TFormWizardCluster::RootObject() const {
  // The token is tested before FModel is used, because the model can be destroyed while the wizard
  // still exists.
  if (!FModel || FModelLife.expired()) return nullptr;
  pugi::xml_node root = FModel->DocumentElement();
  return root ? FModel->ObjectForNode(root) : nullptr;
}

// The document may have changed since the wizard was last shown, so the choices are worked out
// again.
void TFormWizardCluster::showEvent(QShowEvent *event) {
  UpdateGroupChoice();
  TFormWizard::showEvent(event);
}

// Passes the current choice in and takes back which buttons are open and which one is to be
// checked, so a choice that is no longer possible can be replaced. Checking one button clears the
// others, as they share a parent. Without a document the cast gives null and the name alone is
// passed on.
void TFormWizardCluster::UpdateGroupChoice() {
  TDataObjectPtr root = RootObject();
  TClusterGroup selected = FAddToGroup->isChecked() ? TClusterGroup::Existing
                           : FNewGroup->isChecked() ? TClusterGroup::New
                                                    : TClusterGroup::None;
  TClusterGroupChoice c =
      ClusterGroupChoice(dynamic_cast<TRootDataObject *>(root.get()), FName->text().toStdString(), selected);
  FNoGroup->setEnabled(c.NoGroupEnabled);
  FNewGroup->setEnabled(c.NewGroupEnabled);
  FAddToGroup->setEnabled(c.ExistingEnabled);
  (c.Selected == TClusterGroup::Existing ? FAddToGroup : c.Selected == TClusterGroup::New ? FNewGroup : FNoGroup)
      ->setChecked(true);
}

void TFormWizardCluster::PageEntered(int index) {
  // Pages count from 0, so 1 is "Hosts". Both patterns are derived from the name again on each
  // entry, which overwrites what was typed there before.
  if (index != 1) return;
  const std::string name = FName->text().toStdString();
  FHost->EName()->setText(QString::fromStdString(ClusterNamePattern(name)));
  FHost->EIP()->setText(QString::fromStdString(ClusterAddressPattern(name)));
}

// Only reads the controls, so it can be called repeatedly; CanFinish and Finish each build their
// own plan.
TClusterPlan TFormWizardCluster::Plan() const {
  TClusterPlan plan;
  plan.ClusterName = FName->text().toStdString();
  plan.Group = FAddToGroup->isChecked() ? TClusterGroup::Existing
               : FNewGroup->isChecked() ? TClusterGroup::New
                                        : TClusterGroup::None;
  plan.NamePattern = FHost->EName()->text().toStdString();
  plan.AddressPattern = FHost->EIP()->text().toStdString();
  plan.Perf = FHost->EPerf()->Value();
  plan.Tunnel = FHost->cbTunnel()->isChecked();
  plan.TunnelPort = FHost->ETunnel()->Value();
  plan.Start = FStart->Value();
  plan.End = FEnd->Value();
  return plan;
}

bool TFormWizardCluster::CanFinish() {
  // Nothing is made from a cluster that cannot be made whole.
  const std::string problem = ValidateClusterPlan(Plan());
  // An empty message means that the plan is valid.
  if (problem.empty()) return true;
  GetUiPrompter()->ShowError(problem);
  return false;
}

void TFormWizardCluster::Finish() {
  TDataObjectPtr root = RootObject();
  // The document may be gone by now; then nothing is made and no message appears.
  if (!root) return;
  // The whole cluster is one step; the hosts made before a failure stay in it.
  TUndoStep step(root->Model());
  // Only std::invalid_argument is turned into a message; other exceptions pass on to the caller,
  // closing the undo step on the way.
  try {
    AddCluster(root.get(), Plan());
  } catch (const std::invalid_argument &e) {
    GetUiPrompter()->ShowError(e.what());
  }
}
