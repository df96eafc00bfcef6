// The package tree of the design page: Processes > process > Tasks / Views.
// It keeps one selected process, view and task node, reports them through
// events, offers the process, task and view actions, and starts drags of its
// elements into a graph view. The tree is rebuilt whole whenever the
// document's structure may have changed; the selection is found again by name.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QIcon>
#include <QPointer>
#include <QTreeWidget>

#include "qt/zqrframe.h"

class QAction;
class QMenu;
class TRootDataObject;
class TZQRProcess;
class TZQRTask;
class TZQRView;

// Node kinds, kept in the item's data.
enum class TPackageNodeKind : int { Processes = 0, Process, Views, View, Tasks, Task };

// Item data roles of the tree's nodes.
enum : int {
  PackageKindRole = Qt::UserRole + 1,  // TPackageNodeKind
  PackageOIDRole,                      // the element's OID (element nodes)
  PackageImageRole,                    // the image index now shown
};

// The tree widget: sorts by text without regard to letter case (ties by the
// exact text) and drags the element of the current node.
class TPackageTreeWidget : public QTreeWidget {
  Q_OBJECT
public:
  using QTreeWidget::QTreeWidget;
  // The drag payload of the nodes: the element of the first element node.
  std::function<QMimeData *(QTreeWidgetItem *item)> MakeDragData;

protected:
  QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;
  QStringList mimeTypes() const override;
};

class TFramePackageTree : public TZQRFrame {
  Q_OBJECT
public:
  using TTreeEvent = std::function<void(TFramePackageTree *tree)>;

  explicit TFramePackageTree(QWidget *parent = nullptr);
  ~TFramePackageTree() override;

  // Stores the top object (none: an empty, disabled tree) and rebuilds.
  void SetRoot(TRootDataObject *root);
  TRootDataObject *Root() const { return FRoot; }

  // Selects the process node by the process's name.
  void ShowProcess(TZQRProcess *process);
  // Name: the first process node with that text (exact); none: the process
  // selection is cleared and reported. Nothing before the tree was built.
  void SelectProcess(const std::optional<std::string> &name);
  // Within the selected process: the task node whose text is the task's
  // key, the view node whose text is the view's name; none clears.
  void ShowTask(TZQRTask *task);
  void ShowView(TZQRView *view);

  // The selected elements, looked up again in the document (none when there
  // is no such node or the element is gone).
  std::unique_ptr<TZQRProcess> SelectedProcess() const;
  std::unique_ptr<TZQRTask> SelectedTask() const;
  std::unique_ptr<TZQRView> SelectedView() const;
  QTreeWidgetItem *SelectedProcessNode() const { return FSelProcess; }
  QTreeWidgetItem *SelectedTaskNode() const { return FSelTask; }
  QTreeWidgetItem *SelectedViewNode() const { return FSelView; }
  QTreeWidgetItem *ProcessesNode() const { return FProcesses; }
  // The child of parent with that text, or null.
  static QTreeWidgetItem *ChildWithText(QTreeWidgetItem *parent, const QString &text);
  // "Views" or "Tasks" of a process node.
  static QTreeWidgetItem *FolderOf(QTreeWidgetItem *processNode, TPackageNodeKind folder);

  TPackageTreeWidget *Tree() const { return FTree; }
  QMenu *PopupMenu() const { return FPopup; }
  // The view frame's delete action joins the pop-up menu at its end.
  void SetDeleteViewAction(QAction *action);
  // The drag payload of a node: the element it stands for, or null.
  QMimeData *DragDataFor(QTreeWidgetItem *item) const;
  // Captions and enabled states of the actions (also run at idle moments).
  void UpdateActions();
  int RebuildCount() const { return FRebuildCount; }

  // One of the 13 images by index.
  static QIcon Image(int index);

  TTreeEvent OnSelProcessChange;
  TTreeEvent OnSelTaskChange;
  TTreeEvent OnSelViewChange;
  TTreeEvent OnProcessRootClick;
  TTreeEvent OnTaskRootClick;
  TTreeEvent OnViewRootClick;

  QAction *A_ProcAdd = nullptr;
  QAction *A_DelProcess = nullptr;
  QAction *A_ProcAddA = nullptr;
  QAction *A_ProcAddSP = nullptr;
  QAction *A_ProcDelTask = nullptr;
  QAction *A_ProcAddView = nullptr;

  void OnModelRefresh(TDataObject *object) override;
  void OnObjectRemoved(TDataObject *object) override;
  void OnObjectAdded(TDataObject *object) override;
  void CatchUpWithModel() override;

  // Rebuilds the tree from the document and selects the same names again.
  void Rebuild();
  // Rebuilds when the document's processes, views or tasks are no longer
  // those the tree shows (they were added or renamed within an update that
  // told of something else, or of nothing).
  void RebuildIfStale();

private:
  void Reselect(const std::optional<std::string> &processName, const std::optional<std::string> &viewName,
                const std::optional<std::string> &taskName, bool report);
  void SetSelProcessNode(QTreeWidgetItem *node);
  void SetSelViewNode(QTreeWidgetItem *node);
  void SetSelTaskNode(QTreeWidgetItem *node);
  void ClearTaskSelection(bool report);
  void ClearViewSelection(bool report);
  void ClearProcessSelection(bool report);
  void Raise(const TTreeEvent &event);
  void CurrentChanged(QTreeWidgetItem *item);
  void Collapsed(QTreeWidgetItem *item);
  void RemoveNodeOf(const std::string &oid);
  QTreeWidgetItem *ProcessNodeOf(QTreeWidgetItem *item) const;
  static std::string OIDOf(QTreeWidgetItem *item);
  static void SetImage(QTreeWidgetItem *item, int index);
  void CreateActions();
  // The processes, views and tasks of the document as the tree shows them:
  // identities and texts, in document order.
  std::string ShownStructure() const;

  TRootDataObject *FRoot = nullptr;
  TPackageTreeWidget *FTree = nullptr;
  QMenu *FPopup = nullptr;
  QPointer<QAction> FDelView;
  QTreeWidgetItem *FProcesses = nullptr;
  QTreeWidgetItem *FSelProcess = nullptr;
  QTreeWidgetItem *FSelView = nullptr;
  QTreeWidgetItem *FSelTask = nullptr;
  bool FUpdating = false;  // the code moves the tree's current node
  int FRebuildCount = 0;
  std::string FShown;  // ShownStructure() at the last rebuild
};
