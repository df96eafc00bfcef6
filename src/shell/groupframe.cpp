/*
 * Edits a resource group: lists its elements and offers two tool buttons that add a host or
 * another group. RefreshMenus fills one menu per button with the candidates that BuildResAddMenu
 * finds, and each item carries the candidate's OID. AddElement turns that OID back into an object,
 * adds it in one undo step and refreshes the menus, as the candidates may have changed.
 */
#include "groupframe.h"

#include <QAction>
#include <QFormLayout>
#include <QMenu>
#include <QToolButton>

#include "base/resourceedit.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrresource.h"
#include "qt/vdrapplication.h"
#include "reslister.h"

TFrameResGroup::TFrameResGroup(QWidget *parent) : TFrameResource(parent) {
  FItems = new TResourceLister(10, this);
  FItems->setObjectName("FLItems");
  Form()->addRow(FItems);
  CreateActions();
}

void TFrameResGroup::CreateActions() {
  if (FAddGroup) return;
  FPopupGroup = new QMenu(this);
  FPopupGroup->setObjectName("PopupGroup");
  FPopupHost = new QMenu(this);
  FPopupHost->setObjectName("PopupHost");
  FAddGroup = new QAction("Add Group", this);
  FAddGroup->setObjectName("A_AddGroup");
  FAddHost = new QAction("Add Host", this);
  FAddHost->setObjectName("A_AddHost");
  // The action adds the first candidate; a menu item adds its own.
  connect(FAddGroup, &QAction::triggered, this, Guarded([this] {
            if (!FPopupGroup->actions().isEmpty()) AddElement(FPopupGroup->actions().first()->data().toString().toStdString());
          }));
  connect(FAddHost, &QAction::triggered, this, Guarded([this] {
            if (!FPopupHost->actions().isEmpty()) AddElement(FPopupHost->actions().first()->data().toString().toStdString());
          }));
  // A click on the button runs its action; the arrow beside it opens the menu with the other
  // candidates.
  for (auto [action, menu] : {std::pair{FAddHost, FPopupHost}, std::pair{FAddGroup, FPopupGroup}}) {
    QToolButton *button = FItems->AddToolButton(action);
    if (button) {
      button->setMenu(menu);
      button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    connect(menu, &QMenu::triggered, this,
            Guarded([this](QAction *item) { AddElement(item->data().toString().toStdString()); }));
  }
  RefreshMenus();
}

void TFrameResGroup::SetGroup(TZQRGroup *group) {
  // The resource is set first, because RefreshMenus works out the candidates from Resource().
  SetResource(group);
  FItems->SetDataObject(group);
  RefreshMenus();
}

void TFrameResGroup::FillMenu(QMenu *menu, QAction *action, bool hosts) {
  menu->clear();
  std::unique_ptr<TZQRResource> group = Resource();
  TRootDataObject *root = nullptr;
  if (auto *model = dynamic_cast<TZQRDataModel *>(Model())) root = model->Root();
  // Without a group the root is withheld too, so nothing is searched on behalf of a missing group.
  TResAddMenu add = BuildResAddMenu(group ? root : nullptr, group.get(), hosts);
  for (auto &[name, node] : add.Items) {
    QAction *item = menu->addAction(QString::fromStdString(name));
    // An OID rather than the node is stored, since the document may change while the menu waits.
    item->setData(QString::fromStdString(GetStrAttr(node, "OID")));
  }
  action->setText(QString::fromStdString(add.Caption));
  action->setEnabled(add.Enabled);
}

void TFrameResGroup::RefreshMenus() {
  if (!FAddGroup) return;
  FillMenu(FPopupHost, FAddHost, true);
  FillMenu(FPopupGroup, FAddGroup, false);
}

void TFrameResGroup::AddElement(const std::string &oid) {
  auto group = As<TZQRGroup>(Resource());
  if (!group || !Model()) return;
  pugi::xml_node node = Model()->FindNodeByOID(oid);
  // A candidate deleted since the menu was filled is ignored, before an undo step is opened.
  if (!node) return;
  TDataObjectPtr element = Model()->ObjectForNode(node);
  TUndoStep step(Model());
  AddResourceToGroup(group.get(), element.get());
  group->NotifyChanged();
  RefreshMenus();
}

void TFrameResGroup::OnModelRefresh(TDataObject *object) {
  TFrameResource::OnModelRefresh(object);
  // Runs whatever object changed, since a change elsewhere in the model can add or remove
  // candidates. The frame's own writes are skipped.
  if (!FWriting && !Standalone()) RefreshMenus();
}
