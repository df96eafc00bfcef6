// The "Process Views" page of the monitor: on the left the live property
// frame chooses a template, an instance and a task; on the right either the
// template's view, every task box in the colour of its task's state in the
// chosen instance, or the chunk list of an explosive task. Selecting a box
// chooses its task, choosing a task selects its box. What must be fetched
// from the server is asked for through the page's events; the monitor sends
// the requests and calls the Refresh* entries once the replies are merged.
//
// Hosting (the monitor frame, or a test with a live model of its own):
//   page->Setup();
//   page->SetRootData(liveModel.Root());   // the live model's top object
//   page->OnTemplateSelected = ...;        // and the other three events
//   page->Activate();                      // it paints only while active
// The monitor's continuations on this page:
//   template definition merged   -> RefreshView()
//   instance list merged         -> RefreshAll()
//   task list merged (also after every state-change event of the watched
//   instance)                    -> RefreshInstance()
//   task data merged             -> RefreshTask()
//   execution log merged         -> ClearProperties()
//   template list merged         -> SetRootData(live model's top object)
//   a started instance / a job's task to show -> SetProperty(prefix, POID, TOID, IOID)
//   a design template to show    -> SelectTask(template name, start)
// The page must be given no top object (or be destroyed) before its live
// model is.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "qt/zqrframe.h"

class QAction;
class QActionGroup;
class QMenu;
class QSplitter;
class QStackedWidget;
class QToolButton;
class TDataObject;
class TFrameControlFlow;
class TFrameLiveExplosive;
class TLiveController;
class TFrameLiveProp;
class TZQRLiveIDObject;
class TZQRLiveInstance;
class TZQRLiveTask;
class TZQRLiveTemplate;

class TFrameLiveFlow : public TFrameLiveAbstract {
  Q_OBJECT
public:
  explicit TFrameLiveFlow(QWidget *parent = nullptr);
  ~TFrameLiveFlow() override;

  // ---- events for the monitor (each gets the page; the objects are the
  // page's, valid during the call)
  // A template was chosen: its instance list is wanted (filter 3, all).
  std::function<void(TFrameLiveFlow *page, TZQRLiveTemplate *tmpl, int filter)> OnTemplateSelected;
  // An instance was chosen: its task list is wanted (and its events).
  std::function<void(TFrameLiveFlow *page, TZQRLiveInstance *instance)> OnInstanceSelected;
  // A task was chosen: its data is wanted.
  std::function<void(TFrameLiveFlow *page, TZQRLiveTask *task)> OnTaskSelected;
  // The execution log of a task or an instance is wanted.
  std::function<void(TFrameLiveFlow *page, TZQRLiveIDObject *object)> OnLogWanted;

  // The filter of the instance list asked for with a template: all instances.
  static constexpr int AllInstances = 3;

  // Wires the property frame, the chunk list and the graph frame with its
  // live controller. Once, before the page is used.
  void Setup();
  // The live model's top object (a copy of the wrapper is kept), or none.
  void SetRootData(TDataObject *top);

  // The chosen template's view of the current name (else its "ControlFlow"
  // view) in the colours of the chosen instance, and the view menu.
  void RefreshView();
  // View and template properties.
  void RefreshAll();
  // View and instance properties.
  void RefreshInstance();
  // View, task properties and the chunk list.
  void RefreshTask();
  // The log list shows the task, else the instance.
  void ClearProperties();

  // Chooses the template by name (the start dialog follows when start is
  // set); the name is remembered when the model does not list it yet.
  void SelectTask(const std::string &templateName, bool start);
  // Shows the object of the four ids (prefix, POID, TOID, IOID).
  void SetProperty(const std::string &prefix, const std::string &poid, const std::string &toid,
                   const std::string &ioid);

  // The property frame's three changes (also the graph frame's refresh and
  // the chunk list's "Refresh").
  void TemplateChanged();
  void InstanceChanged();
  void TaskChanged();
  // "View": the view after the current one in the view menu.
  void NextView();
  // Shows the view of that name (a view menu item).
  void ChooseView(const std::string &name);

  void Activate() override;
  void Deactivate() override;

  // ---- parts
  TFrameLiveProp *FrameLiveProp1 = nullptr;
  QSplitter *Splitter1 = nullptr;
  QStackedWidget *PageControl1 = nullptr;
  QWidget *TabView = nullptr;
  QWidget *TabExplosive = nullptr;
  TFrameControlFlow *FrameControlFlow1 = nullptr;
  TFrameLiveExplosive *FrameLiveExplosive1 = nullptr;
  QAction *A_View = nullptr;
  QMenu *ViewMenu = nullptr;
  // The drop-down button of the graph frame's tool bar with "View" and the menu.
  QToolButton *BView = nullptr;

  TLiveController *Controller() const { return FController.get(); }
  const std::string &ViewName() const { return FViewName; }
  TDataObject *RootData() const { return FTop.get(); }
  // True while a selection is passed between the view and the property frame.
  bool IsGuarded() const { return FGuard; }

private:
  class TGuard;
  // The controller's selection and double click.
  // Whether the graph shows the view the chosen template holds now.
  bool ShowsCurrentView() const;
  void SelectionChanged();
  void OpenSelected();
  void FillViewMenu(TZQRLiveTemplate *tmpl);
  // The chunk list shows the task; a chunk of the listed task keeps the
  // list on that task.
  void ShowChunksOf(TZQRLiveTask *task);
  // The chosen instance (looked up again), handed to the controller.
  void UpdateLiveObject();

  std::unique_ptr<TDataObject> FTop;
  std::unique_ptr<TLiveController> FController;
  // The instance the view is coloured by; the painter holds it.
  std::unique_ptr<TZQRLiveInstance> FLiveInstance;
  std::string FViewName = "ControlFlow";
  QActionGroup *FViewGroup = nullptr;
  bool FGuard = false;
  bool FSetUp = false;
};
