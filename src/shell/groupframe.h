// The group editor of the resource page: name and description, the member
// list, and "Add Host" / "Add Group" drop-down buttons offering the hosts
// and groups that may join (never one that holds the group already).
#pragma once

#include "resframe.h"

class QMenu;
class QToolButton;
class TResourceLister;
class TZQRGroup;

class TFrameResGroup : public TFrameResource {
  Q_OBJECT
public:
  explicit TFrameResGroup(QWidget *parent = nullptr);

  // Binds the editor, its member list and its add menus.
  void SetGroup(TZQRGroup *group);
  // Makes the add actions (once).
  void CreateActions();
  // Fills both add menus again.
  void RefreshMenus();

  TResourceLister *FLItems() const { return FItems; }
  QAction *AddGroupAction() const { return FAddGroup; }
  QAction *AddHostAction() const { return FAddHost; }
  QMenu *PopupGroup() const { return FPopupGroup; }
  QMenu *PopupHost() const { return FPopupHost; }

  void OnModelRefresh(TDataObject *object) override;

private:
  void AddElement(const std::string &oid);
  void FillMenu(QMenu *menu, QAction *action, bool hosts);

  TResourceLister *FItems;
  QAction *FAddGroup = nullptr;
  QAction *FAddHost = nullptr;
  QMenu *FPopupGroup = nullptr;
  QMenu *FPopupHost = nullptr;
};
