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

#include "qt/zqrframe.h"

class QAction;
class QMenuBar;
class QMimeData;
class QSplitter;
class QStackedWidget;
class TController;
class TFrameControlFlow;
class TFramePackageTree;
class TFrameZQRLister;
class TFrameProcess;
class TFrameTask;
class TFrameView;
class TRefBoxObject;
class TRootDataObject;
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
  // and takes the process, task and view the tree selects. Unbound and bound
  // again to the same document (the main window's Monitor page meanwhile), it
  // shows again the process, task, view and page it showed before.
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
  bool HasDraggedObject() const;
  // A drop of the payload at a pixel of the view's picture: when accepted,
  // the controller makes the reference box there. False when refused.
  bool DropAt(const QMimeData *data, const QPoint &pixel);

  // Reactions to the graph frame.
  void GraphSelectionChanged(TDataObject *element);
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
  // The graph editor of the view shown, driven by the page's controller.
  TFrameControlFlow *FrameControlFlow1 = nullptr;
  // The processes of the document and the tasks of the current process.
  TFrameZQRLister *FrameListProc1 = nullptr;
  TFrameZQRLister *FrameListTask1 = nullptr;
  TFrameProcess *FrameProcess1 = nullptr;
  TFrameTask *FrameTask1 = nullptr;
  TFrameView *FrameView1 = nullptr;
  QAction *A_Back = nullptr;
  QAction *A_ImportTasks = nullptr;
  TController *Controller() const { return FController.get(); }

private:
  void SelectTaskInGraph();
  void ActivateGraph(bool on);
  void WireLists();

  // What the page showed when it was unbound from its document.
  struct TParked {
    TDataModel *Model = nullptr;
    std::string ProcessOID, TaskOID, ViewOID;
    int Page = PageProcess;
  };
  TParked FParked;
  TRootDataObject *FRoot = nullptr;
  std::string FProcessOID, FTaskOID, FViewOID, FPreviousViewOID;
  bool FProcessGuard = false, FTaskGuard = false, FViewGuard = false, FFromGraph = false;
  bool FWired = false;
  int FIdleId = 0;
  std::unique_ptr<TController> FController;
  std::function<bool(TZQRProgram *program, bool editable)> FProgramPopup;
};
