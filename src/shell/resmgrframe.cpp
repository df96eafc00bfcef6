/*
 * Shows the document's hosts and groups in a list beside a stack of two editors, and carries out
 * the commands on the list's tool bar. The list drives the editors: its selection callback turns
 * the chosen element into a model object and hands it to the editor that fits. Commands look up
 * the document root, change the model, then reload the list and, except after the cluster wizard,
 * select the new element. FBound tells whether a valid root was given; without it RootObject
 * returns null and the commands return at once.
 */
#include "resmgrframe.h"

#include <QAction>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "base/resourceedit.h"
#include "groupframe.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrresource.h"
#include "qt/vdrapplication.h"
#include "resframe.h"
#include "reslister.h"
#include "wizclusterform.h"

// Qt parents own the widgets, so the raw pointers are never deleted here.
TFrameResMgr::TFrameResMgr(QWidget *parent) : TZQRFrame(parent) {
  setObjectName("FrameResMgr1");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *split = new QSplitter(Qt::Horizontal, this);
  layout->addWidget(split);
  FList = new TResourceLister(9, split);
  FList->setObjectName("FLRes");
  FPages = new QStackedWidget(split);
  FPages->setObjectName("PageControl1");
  FTabHost = new QWidget(FPages);
  FTabHost->setObjectName("TabHost");
  auto *hostLayout = new QVBoxLayout(FTabHost);
  hostLayout->setContentsMargins(0, 0, 0, 0);
  FHost = new TFrameHost(FTabHost);
  FHost->setObjectName("FrameHost1");
  hostLayout->addWidget(FHost);
  hostLayout->addStretch(1);
  FTabGroup = new QWidget(FPages);
  FTabGroup->setObjectName("TabGroup");
  auto *groupLayout = new QVBoxLayout(FTabGroup);
  groupLayout->setContentsMargins(0, 0, 0, 0);
  FGroup = new TFrameResGroup(FTabGroup);
  FGroup->setObjectName("FrameResGroup1");
  groupLayout->addWidget(FGroup);
  FPages->addWidget(FTabHost);
  FPages->addWidget(FTabGroup);
  FPages->setCurrentWidget(FTabGroup);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 1);

  // Set once both editors and the page stack exist, because the handler uses all of them.
  FList->OnSelectionChanged = [this] { ListSelectionChanged(); };
  // Needs a selection as well as a bound document; the other three actions need only the document.
  FList->AddToolButton(AddFrameAction({"A_GroupSelected", "Group Selected", QKeySequence(), QString(),
                                       [this] { GroupSelected(); },
                                       [this](QAction *a) { a->setEnabled(FBound && !FList->GetSelection().empty()); }}));
  FList->AddToolButton(nullptr);
  FList->AddToolButton(AddFrameAction({"A_NewHost", "New Host", QKeySequence(), QString(), [this] { NewHost(); },
                                       [this](QAction *a) { a->setEnabled(FBound); }}));
  FList->AddToolButton(AddFrameAction({"A_NewGroup", "New Group", QKeySequence(), QString(), [this] { NewGroup(); },
                                       [this](QAction *a) { a->setEnabled(FBound); }}));
  FList->AddToolButton(nullptr);
  FList->AddToolButton(AddFrameAction({"A_AddCluster", "Add Cluster...", QKeySequence(), QString(),
                                       [this] { AddCluster(); }, [this](QAction *a) { a->setEnabled(FBound); }}));
}

// Looks the root object up afresh on each call instead of keeping a pointer. The result is null
// when nothing is bound, there is no model, or the document has no root element.
TDataObjectPtr TFrameResMgr::RootObject() const {
  if (!FBound || !Model()) return nullptr;
  pugi::xml_node root = Model()->DocumentElement();
  return root ? Model()->ObjectForNode(root) : nullptr;
}

// Switches to the root's model first, so that later lookups go to the right document, and empties
// both editors before the list is filled. A null root keeps the old model, but FBound then stops
// RootObject from using it.
void TFrameResMgr::SetRoot(TDataObject *root) {
  if (root && root->Model() && root->Model() != Model()) SetModel(root->Model());
  FBound = root && root->Valid();
  FHost->SetHost(nullptr);
  FGroup->SetGroup(nullptr);
  FList->SetDataObject(FBound ? root : nullptr);
}

// The current element can lie outside the selection; the first selected one is then edited. With A
// and B selected and C current, A is shown. With nothing selected both casts give null, so both
// editors are emptied and the visible page stays as it was.
void TFrameResMgr::ListSelectionChanged() {
  std::vector<pugi::xml_node> selection = FList->GetSelection();
  pugi::xml_node node = FList->GetCurrentNode();
  if (!node || std::find(selection.begin(), selection.end(), node) == selection.end())
    node = selection.empty() ? pugi::xml_node() : selection.front();
  TDataObjectPtr object = node && Model() ? Model()->ObjectForNode(node) : nullptr;
  auto *host = dynamic_cast<TZQRHost *>(object.get());
  auto *group = dynamic_cast<TZQRGroup *>(object.get());
  FHost->SetHost(host);
  FGroup->SetGroup(group);
  if (host)
    FPages->setCurrentWidget(FTabHost);
  else if (group)
    FPages->setCurrentWidget(FTabGroup);
}

void TFrameResMgr::NewHost() {
  TDataObjectPtr root = RootObject();
  if (!root) return;
  std::unique_ptr<TZQRHost> host;
  {
    // The inner block ends the undo step before the list is reloaded.
    TUndoStep step(Model());
    host = ZQRDataFactory().NewHost(root.get());
  }
  if (!host) return;
  FList->Reload();
  FList->SelectNode(host->Node());
}

void TFrameResMgr::NewGroup() {
  TDataObjectPtr root = RootObject();
  if (!root) return;
  std::unique_ptr<TZQRGroup> group;
  {
    TUndoStep step(Model());
    group = ZQRDataFactory().NewGroup(root.get());
  }
  if (!group) return;
  FList->Reload();
  FList->SelectNode(group->Node());
}

// One undo step spans the whole method, so making the group and filling it are undone together.
void TFrameResMgr::GroupSelected() {
  TDataObjectPtr root = RootObject();
  if (!root) return;
  std::vector<std::string> members;
  // Members are remembered by OID before the model changes and looked up again after the group is
  // made; one that is no longer found is skipped.
  for (pugi::xml_node n : FList->GetSelection()) members.push_back(GetStrAttr(n, "OID"));
  std::unique_ptr<TZQRGroup> group;
  TUndoStep step(Model());
  {
    TUpdateGuard update(Model(), false);
    group = ZQRDataFactory().NewGroup(root.get());
  }
  if (!group) return;
  {
    TUpdateGuard update(Model(), true);
    for (const std::string &oid : members) {
      pugi::xml_node n = Model()->FindNodeByOID(oid);
      if (!n) continue;
      TDataObjectPtr element = Model()->ObjectForNode(n);
      AddResourceToGroup(group.get(), element.get());
    }
  }
  FList->Reload();
  FList->SelectNode(group->Node());
}

// Uses the registered wizard if there is one, otherwise a temporary one that own destroys on
// return. The root is set on each run, since a registered wizard may still hold another document.
// The list is reloaded even if the wizard was cancelled.
void TFrameResMgr::AddCluster() {
  TDataObjectPtr root = RootObject();
  if (!root) return;
  TFormWizardCluster *wizard = FormWizardCluster();
  std::unique_ptr<TFormWizardCluster> own;
  if (!wizard) {
    own = std::make_unique<TFormWizardCluster>(window());
    wizard = own.get();
  }
  wizard->SetRoot(root.get());
  wizard->Execute();
  FList->Reload();
}
