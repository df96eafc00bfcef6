// The lists of the resource page: the hosts and groups of the document's
// resources, or the members of one group, with a picture column (host or
// group), the name and, for groups, their member count; "Delete" and
// "Select All" join the window's Edit menu while the list is active.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "qt/zqrframe.h"

class QLabel;
class QToolBar;
class QTreeWidget;
class QToolButton;

class TResourceLister : public TZQRFrame {
  Q_OBJECT
public:
  // 9: HOST and GROUP of RESOURCES; 10: RES entries of a group's RESITEMS.
  explicit TResourceLister(int kind, QWidget *parent = nullptr);

  int Kind() const { return FKind; }
  // The listed object (the document root, or the group); none empties the list.
  void SetDataObject(TDataObject *object);
  TDataObjectPtr GetDataObject() const;
  // Reads the elements again, keeping the selection by OID.
  void Reload();

  // The selected elements, in list order.
  std::vector<pugi::xml_node> GetSelection() const;
  // The current element, or none.
  pugi::xml_node GetCurrentNode() const;
  // Selects that element only (none clears the selection).
  void SelectNode(pugi::xml_node node);
  void SelectAll();
  int Count() const;
  QString CountText() const;

  // A tool button for the action, or a separator for none.
  QToolButton *AddToolButton(QAction *action);
  QToolBar *ToolBar() const { return FToolBar; }
  QTreeWidget *TheList() const { return FList; }

  // The selection changed (also by a reload).
  std::function<void()> OnSelectionChanged;

  void OnModelRefresh(TDataObject *object) override;
  void OnObjectRemoved(TDataObject *object) override;
  void OnObjectAdded(TDataObject *object) override;

private:
  void ScheduleReload();
  void DeleteSelected();

  int FKind;
  std::string FObjectOID;   // the listed object, by OID (the root has none)
  bool FBound = false;
  bool FReloadPending = false;
  bool FLoading = false;
  QToolBar *FToolBar;
  QLabel *FCount;
  QTreeWidget *FList;
};
