// The page of the design workspace on which processes are edited: the
// package tree beside a pager of four pages (the graph of one view, the
// process page, the task page and the view list). It keeps one current
// process, task and view among its frames, turns drops of tasks, processes
// and programs into boxes of the view shown, and lets the checker re-derive
// the view's conditions and bindings whenever the application is idle.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QPointer>

#include "views/zqrframe.h"

class QAction;
class QMenuBar;
class QMimeData;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class TController;
class TFramePackageTree;
class TFrameProcess;
class TFrameTask;
class TFrameView;
class TRefBoxObject;
class TRootDataObject;
class TViewPaintBox;
class TZQRActivity;
class TZQRProcess;
class TZQRProgram;
class TZQRSubProcess;
class TZQRTask;
class TZQRView;

class TFrameProcDesign : public TZQRFrame {
  Q_OBJECT
public:
  // Page numbers of the pager.
  enum : int { PageView = 0, PageProcess = 1, PageTask = 2, PageViewList = 3 };

  explicit TFrameProcDesign(QWidget *parent = nullptr);
  ~TFrameProcDesign() override;

  // Binds every frame to the document's top object (none: nothing shown)
  // and takes the process, task and view the tree selects.
  void SetRoot(TRootDataObject *root);
  // The controller of the graph page, with the drop and constant events.
  void CreateController();
  // Connects the children and shows the process page; menus merge into menu.
  void WireFrames(QMenuBar *menu);
  // Selects the process of that name and shows the process page.
  void ShowLibraryProcess(const std::string &name);

  // The current elements, looked up again; none when there is none.
  std::unique_ptr<TZQRProcess> CurrentProcess() const;
  std::unique_ptr<TZQRTask> CurrentTask() const;
  std::unique_ptr<TZQRView> CurrentView() const;
  std::unique_ptr<TZQRView> PreviousView() const;
  int CurrentPage() const;
  void ShowPage(int page);

  void SelectProcess(TZQRProcess *process);
  void SelectTask(TZQRTask *task);
  void SelectView(TZQRView *view);

  // An element dragged over the view shown: true when it may be dropped
  // there. It is remembered for the drop; a refused one is forgotten.
  bool DragOver(TDataObject *element);
  // The same for a drag payload of the tree or a list (the first element).
  bool DragOver(const QMimeData *data);
  // The drop: the reference box just made for it stands for the remembered
  // element. Without one the box goes again.
  void NewRefBox(TRefBoxObject *box);
  // Asks for a constant's value; the box refers to the new constant, or to
  // nothing on Cancel.
  void NewConstantBox(TRefBoxObject *box);
  bool HasDraggedObject() const { return !FDraggedOID.empty(); }
  // A drop of the payload at a pixel of the view's picture: when accepted,
  // the controller makes the reference box there. False when refused.
  bool DropAt(const QMimeData *data, const QPoint &pixel);

  // Reactions to the graph frame.
  void GraphSelectionChanged();
  void ViewProperties();
  void SubProcessEdit(TZQRSubProcess *task);
  void ActivityEdit(TZQRActivity *task);
  void ProcessEdit();
  void ViewChanged(TZQRView *view);

  // The idle moment: the view shown is re-derived when it was changed.
  void Idle();
  void Activate() override;
  void Deactivate() override;
  int IdleSubscription() const { return FIdleId; }
  // Caption and state of the back action (also run at idle moments).
  void UpdateActions();

  // The program editor pop-up (true on OK); also given to the task frame.
  void SetProgramPopup(std::function<bool(TZQRProgram *program, bool editable)> popup);
  // "Import Tasks..." shows the program library window.
  std::function<void()> OnImportTasks;

  TFramePackageTree *FramePackageTree1 = nullptr;
  QStackedWidget *Pager = nullptr;
  QWidget *TabView = nullptr;
  QWidget *TabProc = nullptr;
  QWidget *TabTask = nullptr;
  QWidget *TabViewList = nullptr;
  // The graph page's picture of the view, driven by the controller.
  TViewPaintBox *FrameControlFlow1 = nullptr;
  QScrollArea *GraphScroll = nullptr;
  // The process and task lists of their pages (places kept for the lists).
  QWidget *FrameListProc1 = nullptr;
  QWidget *FrameListTask1 = nullptr;
  TFrameProcess *FrameProcess1 = nullptr;
  TFrameTask *FrameTask1 = nullptr;
  TFrameView *FrameView1 = nullptr;
  QAction *A_Back = nullptr;
  QAction *A_ImportTasks = nullptr;
  TController *Controller() const { return FController.get(); }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void SelectTaskInGraph();
  void ActivateGraph(bool on);
  bool ProgramPresent(TZQRProgram *program);
  std::string CopyProgram(TZQRProgram *program);

  TRootDataObject *FRoot = nullptr;
  std::string FProcessOID, FTaskOID, FViewOID, FPreviousViewOID;
  // The element the graph last accepted for a drop, by its model and OID:
  // a program may come from another document.
  TDataModel *FDraggedModel = nullptr;
  std::weak_ptr<void> FDraggedLife;
  std::string FDraggedOID;
  std::string FPastedProgramOID;
  bool FProcessGuard = false, FTaskGuard = false, FViewGuard = false, FFromGraph = false;
  bool FWired = false;
  int FIdleId = 0;
  std::unique_ptr<TController> FController;
  std::function<bool(TZQRProgram *program, bool editable)> FProgramPopup;
};
