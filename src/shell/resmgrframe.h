// The resource page of the design workspace: the list of the document's
// hosts and groups beside the host or group editor of the selected one, with
// "Group Selected", "New Host", "New Group" and "Add Cluster...".
#pragma once

#include <string>

#include "qt/zqrframe.h"

class QAction;
class QStackedWidget;
class TFrameHost;
class TFrameResGroup;
class TResourceLister;

class TFrameResMgr : public TZQRFrame {
  Q_OBJECT
public:
  explicit TFrameResMgr(QWidget *parent = nullptr);

  // Binds the list to the document object's resources (none: empty) and
  // unbinds both editors.
  void SetRoot(TDataObject *root);
  // The tool bar's actions are made with the frame; kept for the window's
  // first show, which asks every page to make its actions.
  void CreateActions() {}

  TResourceLister *FLRes() const { return FList; }
  TFrameHost *FrameHost1() const { return FHost; }
  TFrameResGroup *FrameResGroup1() const { return FGroup; }
  QStackedWidget *Pages() const { return FPages; }
  QWidget *TabHost() const { return FTabHost; }
  QWidget *TabGroup() const { return FTabGroup; }

  void NewHost();
  void NewGroup();
  void GroupSelected();
  void AddCluster();

private:
  void ListSelectionChanged();
  TDataObjectPtr RootObject() const;

  bool FBound = false;
  TResourceLister *FList;
  QStackedWidget *FPages;
  QWidget *FTabHost;
  QWidget *FTabGroup;
  TFrameHost *FHost;
  TFrameResGroup *FGroup;
};
