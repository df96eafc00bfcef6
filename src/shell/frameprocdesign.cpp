/*
 * Joins the package tree, the lists, the detail frames and the view graph into one page with a
 * shared selection of process, task and view. A pick in one part reaches SelectProcess, SelectTask
 * or SelectView, which stores the element's OID and passes the element on to the other parts.
 * Those parts may report the change back, so each of the three runs under its own guard flag and
 * ignores calls that arrive meanwhile. Elements are kept as OIDs and looked up in the model when
 * needed, because the objects may not outlive an undo or a change of document. SetRoot must bind a
 * document before there is anything to select, and Activate starts the idle work that keeps the
 * shown view in step with the model.
 */
#include "shell/frameprocdesign.h"

#include <vector>

#include <QAction>
#include <QHBoxLayout>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "model/base/dbg.h"
#include "model/base/uiprompter.h"
#include "model/check/zqrchecker_facade.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrprogram.h"
#include "model/zqr/zqrview.h"
#include "qt/appev.h"
#include "qt/draggers.h"
#include "qt/elementref.h"
#include "qt/framelister.h"
#include "qt/vdrapplication.h"
#include "shell/framepackagetree.h"
#include "shell/frameprocess.h"
#include "shell/frametask.h"
#include "shell/frameview.h"
#include "views/controller.h"
#include "views/framecontrolflow.h"

namespace {

// Sets a re-entrancy guard for a scope and restores what was there.
class TDesignGuard {
public:
  // Remembers the flag's former value instead of assuming false, so a nested guard on the same
  // flag leaves it set until the outermost scope ends. The flag is held by reference and has to
  // outlive the guard.
  explicit TDesignGuard(bool &flag) : FFlag(flag), FOld(flag) { flag = true; }
  ~TDesignGuard() { FFlag = FOld; }
  TDesignGuard(const TDesignGuard &) = delete;
  TDesignGuard &operator=(const TDesignGuard &) = delete;

private:
  bool &FFlag;
  bool FOld;
};

} // namespace

// The order of the last steps matters: WireLists puts A_Back and A_ImportTasks on the lists' tool
// bars, so both actions must be made before WireFrames runs. The null menu passed there means that
// no main menu is known yet; a later call can supply it.
TFrameProcDesign::TFrameProcDesign(QWidget *parent) : TZQRFrame(parent) {
  setObjectName("FrameProcDesign");
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *split = new QSplitter(Qt::Horizontal, this);
  split->setObjectName("SplitterTree");
  layout->addWidget(split);
  FramePackageTree1 = new TFramePackageTree(split);
  FramePackageTree1->setObjectName("FramePackageTree1");
  Pager = new QStackedWidget(split);
  Pager->setObjectName("Pager");
  split->addWidget(FramePackageTree1);
  split->addWidget(Pager);
  // With factors 0 and 1, extra width goes to the pages while the tree keeps its own.
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  split->setSizes({220, 640});

  TabView = new QWidget(Pager);
  TabView->setObjectName("TabView");
  auto *viewLayout = new QVBoxLayout(TabView);
  viewLayout->setContentsMargins(0, 0, 0, 0);
  FrameControlFlow1 = new TFrameControlFlow(TabView);
  FrameControlFlow1->setObjectName("FrameControlFlow1");
  // Shown and hidden with its view (SelectView): its menu items stay while
  // the user works in the tree beside it.
  FrameControlFlow1->SetActivatedByHost(true);
  viewLayout->addWidget(FrameControlFlow1);

  // Builds a page with a list above and its detail frame below. The lister is made here and handed
  // back through the reference parameter, so FrameListProc1 and FrameListTask1 are set by these
  // calls. The frame comes in without a parent and is owned by the splitter from then on.
  auto makeListPage = [this](const char *tab, const char *list, int kind, TFrameZQRLister *&lister, QWidget *frame) {
    auto *page = new QWidget(Pager);
    page->setObjectName(QString::fromLatin1(tab));
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto *pageSplit = new QSplitter(Qt::Vertical, page);
    lister = new TFrameZQRLister(pageSplit);
    lister->setObjectName(QString::fromLatin1(list));
    lister->SetKind(kind);
    pageSplit->addWidget(lister);
    frame->setParent(pageSplit);
    pageSplit->addWidget(frame);
    pageSplit->setStretchFactor(0, 1);
    pageSplit->setStretchFactor(1, 0);
    pageSplit->setSizes({160, 400});
    pageLayout->addWidget(pageSplit);
    return page;
  };
  FrameProcess1 = new TFrameProcess();
  FrameProcess1->setObjectName("FrameProcess1");
  TabProc = makeListPage("TabProc", "FrameListProc1", 2, FrameListProc1, FrameProcess1);
  FrameTask1 = new TFrameTask();
  FrameTask1->setObjectName("FrameTask1");
  TabTask = makeListPage("TabTask", "FrameListTask1", 3, FrameListTask1, FrameTask1);

  TabViewList = new QWidget(Pager);
  TabViewList->setObjectName("TabViewList");
  auto *listLayout = new QVBoxLayout(TabViewList);
  listLayout->setContentsMargins(0, 0, 0, 0);
  FrameView1 = new TFrameView(TabViewList);
  FrameView1->setObjectName("FrameView1");
  listLayout->addWidget(FrameView1);

  // The order of insertion gives each page its index. ShowPage and CurrentPage use that index
  // directly as the page number, so this order must agree with the Page constants.
  Pager->addWidget(TabView);
  Pager->addWidget(TabProc);
  Pager->addWidget(TabTask);
  Pager->addWidget(TabViewList);

  TFrameActionDef back;
  back.Name = "A_Back";
  back.Caption = "Back to View";
  back.Execute = [this] {
    if (auto previous = PreviousView()) SelectView(previous.get());
  };
  A_Back = AddFrameAction(back);
  TFrameActionDef import;
  import.Name = "A_ImportTasks";
  import.Caption = "Import Tasks...";
  import.Execute = [this] {
    if (OnImportTasks) OnImportTasks();
  };
  A_ImportTasks = AddFrameAction(import);
  // Captions and enabled states are refreshed by the application's update round as well as by the
  // direct calls in this class.
  if (TAppEv *ev = TAppEv::Instance()) ev->AddUpdateHandler(this, [this] { UpdateActions(); });

  CreateController();
  WireFrames(nullptr);
  UpdateActions();
}

TFrameProcDesign::~TFrameProcDesign() {
  if (FIdleId != 0)
    if (TAppEv *ev = TAppEv::Instance()) ev->UnsubscribeIdle(FIdleId);
  // The graph lets go of the controller before it goes.
  FrameControlFlow1->SetController(nullptr);
  // Released by hand after the graph has dropped its pointer; the graph is a child widget and is
  // destroyed later, by the QWidget base.
  FController.reset();
}

// ---------------------------------------------------------------- binding

void TFrameProcDesign::CreateController() {
  // Makes the controller once; a repeated call changes nothing. The controller is owned here, and
  // the graph gets a plain pointer to it.
  if (FController) return;
  FController = std::make_unique<TController>();
  FController->OnNewRefBox = [this](TController *, TRefBoxObject *box) { NewRefBox(box); };
  FController->OnNewConstantBox = [this](TController *, TRefBoxObject *box) { NewConstantBox(box); };
  FController->SetDataModel(Model());
  FrameControlFlow1->SetController(FController.get());
  // Painted only while the page shows a view.
  FController->SetActive(false);
  FrameControlFlow1->CreateViewToggles();
}

// May be called again: a menu is passed on each time one is given, while the events are connected
// on the first call only. Each call ends on the process page.
void TFrameProcDesign::WireFrames(QMenuBar *menu) {
  if (menu) {
    SetMainMenu(menu);
    FrameControlFlow1->SetMainMenu(menu);
  }
  if (!FWired) {
    FWired = true;
    TFramePackageTree *tree = FramePackageTree1;
    // The temporary returned by SelectedProcess lives until the end of the statement, long enough
    // for SelectProcess, which stores just the OID. The task and view handlers rely on the same
    // lifetime.
    tree->OnSelProcessChange = [this](TFramePackageTree *t) { SelectProcess(t->SelectedProcess().get()); };
    tree->OnSelTaskChange = [this](TFramePackageTree *t) {
      // SelectTask has this check too, but the page switch below needs it here. Otherwise the
      // page's own ShowTask, echoed by the tree, would turn the process page into the task page.
      if (FTaskGuard) return;
      SelectTask(t->SelectedTask().get());
      if (CurrentPage() == PageProcess) ShowPage(PageTask);
    };
    tree->OnSelViewChange = [this](TFramePackageTree *t) { SelectView(t->SelectedView().get()); };
    tree->OnProcessRootClick = [this](TFramePackageTree *) {
      ShowPage(PageProcess);
      // SelectView with null does not change the page, so the one chosen above stays. It also
      // remembers the view being left for the Back action.
      SelectView(nullptr);
    };
    tree->OnTaskRootClick = [this](TFramePackageTree *) {
      FrameListTask1->Reload();
      ShowPage(PageTask);
      SelectView(nullptr);
    };
    tree->OnViewRootClick = [this](TFramePackageTree *) {
      ShowPage(PageViewList);
      SelectView(nullptr);
    };
    TFrameControlFlow *graph = FrameControlFlow1;
    graph->OnDragOver = [this](TFrameControlFlow *, TDataObject *element, bool &accept) { accept = DragOver(element); };
    graph->OnSelectionChanged = [this](TFrameControlFlow *, TDataObject *element) { GraphSelectionChanged(element); };
    graph->OnViewProperties = [this](TFrameControlFlow *) { ViewProperties(); };
    graph->OnActivityEdit = [this](TFrameControlFlow *, TZQRActivity *task) { ActivityEdit(task); };
    graph->OnProcessEdit = [this](TFrameControlFlow *) { ProcessEdit(); };
    graph->OnSubProcessEdit = [this](TFrameControlFlow *, TZQRSubProcess *task) { SubProcessEdit(task); };
    graph->OnViewChanged = [this](TFrameControlFlow *, TZQRView *view) { ViewChanged(view); };
    WireLists();
    FrameTask1->OnOpenProcess = [this](TFrameTask *, const std::string &name) { ShowLibraryProcess(name); };
    // The view frame's actions have to exist before A_DeleteView is handed to the tree below.
    FrameView1->CreateActions();
    FrameView1->OnDisplay = [this](TFrameView *frame) {
      if (auto view = frame->GetCurrentView()) SelectView(view.get());
    };
    FrameView1->OnListChanged = [this](TFrameView *) { ShowPage(PageViewList); };
    tree->SetDeleteViewAction(FrameView1->A_DeleteView);
  }
  ShowPage(PageProcess);
}

// Shares the tree's own QAction objects with the tool bars, so a state set by the tree shows in
// both places. A null action is passed between groups of buttons.
void TFrameProcDesign::WireLists() {
  TFramePackageTree *tree = FramePackageTree1;
  TFrameZQRLister *procs = FrameListProc1;
  procs->AddToolButton(tree->A_DelProcess);
  procs->AddToolButton(tree->A_ProcAdd);
  procs->AddToolButton(nullptr);
  procs->AddToolButton(A_Back);
  // Only the user's picks: the page's own selecting runs under its guards,
  // maybe while the list still shows a document being replaced.
  procs->SetOnPick([this](TFrameLister *list) {
    if (FProcessGuard) return;
    TDataObjectPtr picked = list->GetSelectedObject();
    // The pick goes to the tree by name, not to the page. The tree then reports its new selection,
    // and that event leads to SelectProcess.
    if (auto *process = dynamic_cast<TZQRProcess *>(picked.get())) FramePackageTree1->SelectProcess(process->GetName());
  });
  procs->SetOnDoubleClick([this](TFrameLister *, int) { ShowPage(PageTask); });
  TFrameZQRLister *tasks = FrameListTask1;
  tasks->AddToolButton(A_ImportTasks);
  tasks->AddToolButton(nullptr);
  tasks->AddToolButton(tree->A_ProcDelTask);
  tasks->AddToolButton(nullptr);
  tasks->AddToolButton(tree->A_ProcAddA);
  tasks->AddToolButton(tree->A_ProcAddSP);
  tasks->AddToolButton(nullptr);
  tasks->AddToolButton(A_Back);
  tasks->SetOnPick([this](TFrameLister *list) {
    // The process guard counts here as well: SelectProcess refills this list, and a pick reported
    // during the refill must not set a task.
    if (FTaskGuard || FProcessGuard) return;
    TDataObjectPtr picked = list->GetSelectedObject();
    if (auto *task = dynamic_cast<TZQRTask *>(picked.get())) SelectTask(task);
  });
}

// Binds the page to a document or, with null, unbinds it. Unbinding parks the selection and page
// so that the next call with the same model can restore them. The old state is read first, then
// all parts are cleared and rebound under the guards, and only then is a selection made.
void TFrameProcDesign::SetRoot(TRootDataObject *root) {
  // Parks only when a document was bound, so a second call with null does not overwrite the parked
  // state with empty values.
  if (FRoot && !root) FParked = {Model(), FProcessOID, FTaskOID, FViewOID, CurrentPage()};
  TParked parked;
  // The swap empties FParked, so a parked state is used at most once. It is dropped below if the
  // new root belongs to another model.
  if (root) std::swap(parked, FParked);
  if (parked.Model != (root ? root->Model() : nullptr)) parked = {};
  // The view shown before, shown again in the same document (an undo or
  // redo, back from the monitor), stays as the user left it. A file opened
  // or begun anew starts without undo steps: its views open whole, even one
  // that bears the OID of the view shown before.
  const bool sameDocument =
      root && root->Model() == Model() && Model() && (Model()->CanUndo() || Model()->CanRedo());
  // A parked view comes first, then the view now shown if the document is the same, else none.
  // This must be worked out before SetModel and the clearing below, since both Model() and
  // FViewOID still describe the old state here.
  FrameControlFlow1->SetShowInPlace(!parked.ViewOID.empty() ? parked.ViewOID
                                    : sameDocument        ? FViewOID
                                                          : std::string());
  // Ends the in-place setting on each way out, including the early return for a missing process.
  struct TInPlaceEnd {
    TFrameControlFlow *Frame;
    ~TInPlaceEnd() { Frame->SetShowInPlace(std::string()); }
  } inPlaceEnd{FrameControlFlow1};
  FRoot = root;
  SetModel(root ? root->Model() : nullptr);
  if (FController) FController->SetDataModel(Model());
  {
    // All three guards are held while the parts are emptied and the tree is rebuilt, so selection
    // events from half-bound parts are ignored. They are released at the end of this block;
    // otherwise the selecting below would return at once.
    TDesignGuard p(FProcessGuard), t(FTaskGuard), v(FViewGuard);
    FViewOID.clear();
    FPreviousViewOID.clear();
    FProcessOID.clear();
    FTaskOID.clear();
    FrameProcess1->SetProcess(nullptr);
    FrameTask1->SetTask(nullptr);
    FrameView1->SetProcess(nullptr);
    FrameControlFlow1->SetModel(Model());
    FrameControlFlow1->SetView(nullptr);
    FrameListTask1->SetDataObject(nullptr);
    FrameListTask1->SetModel(Model());
    FrameListProc1->SetModel(Model());
    FrameListProc1->SetDataObject(root);
    FramePackageTree1->SetRoot(root);
  }
  // Back from elsewhere: what was shown, as far as it is still there.
  auto process = ResolveOID<TZQRProcess>(Model(), parked.ProcessOID);
  // Nothing was parked, or the process is gone. The tree's own selection is taken over by hand,
  // because the events it raised during SetRoot were held off by the guards.
  if (!process) {
    SelectProcess(FramePackageTree1->SelectedProcess().get());
    SelectTask(FramePackageTree1->SelectedTask().get());
    SelectView(FramePackageTree1->SelectedView().get());
    UpdateActions();
    return;
  }
  SelectProcess(process.get());
  auto task = ResolveOID<TZQRTask>(Model(), parked.TaskOID);
  if (task) SelectTask(task.get());
  auto view = ResolveOID<TZQRView>(Model(), parked.ViewOID);
  SelectView(view.get());
  // A view that was found has already brought up its own page. Without one, a parked PageView
  // would show an empty graph, so the process page takes its place; other parked pages are
  // restored as they were.
  if (!view) ShowPage(parked.Page == PageView ? PageProcess : parked.Page);
  UpdateActions();
}

void TFrameProcDesign::ShowLibraryProcess(const std::string &name) {
  FramePackageTree1->SelectProcess(name);
  ShowPage(PageProcess);
}

void TFrameProcDesign::SetProgramPopup(std::function<bool(TZQRProgram *, bool)> popup) {
  // Copied first and moved second, since both this page and the task frame keep the callback.
  FProgramPopup = popup;
  FrameTask1->ProgramPopup = std::move(popup);
}

// Looks the element up anew on each call and gives the caller its own object, null if the OID no
// longer resolves. Callers test the result instead of keeping it.
std::unique_ptr<TZQRProcess> TFrameProcDesign::CurrentProcess() const {
  return ResolveOID<TZQRProcess>(Model(), FProcessOID);
}
std::unique_ptr<TZQRTask> TFrameProcDesign::CurrentTask() const { return ResolveOID<TZQRTask>(Model(), FTaskOID); }
std::unique_ptr<TZQRView> TFrameProcDesign::CurrentView() const { return ResolveOID<TZQRView>(Model(), FViewOID); }
std::unique_ptr<TZQRView> TFrameProcDesign::PreviousView() const {
  return ResolveOID<TZQRView>(Model(), FPreviousViewOID);
}

int TFrameProcDesign::CurrentPage() const { return Pager->currentIndex(); }
void TFrameProcDesign::ShowPage(int page) { Pager->setCurrentIndex(page); }

// With a previous view named "Main" the caption reads "Back to Main View". If that view has been
// deleted, the lookup gives null and the action is disabled with its plain caption.
void TFrameProcDesign::UpdateActions() {
  auto previous = PreviousView();
  A_Back->setEnabled(previous != nullptr);
  A_Back->setText(previous ? "Back to " + QString::fromStdString(previous->GetName()) + " View"
                           : QStringLiteral("Back to View"));
}

// ---------------------------------------------------------------- selection

void TFrameProcDesign::SelectProcess(TZQRProcess *process) {
  // Breaks the loop in which ShowProcess or SelectNamed reports the selection back while it is
  // still being passed on.
  if (FProcessGuard) return;
  TDesignGuard guard(FProcessGuard);
  FProcessOID = OIDOfObject(process);
  // A task belongs to its process, so the old one is dropped before the new process is shown. The
  // view is not set here; it is left to SelectView.
  FTaskOID.clear();
  FrameTask1->SetTask(nullptr);
  FramePackageTree1->ShowProcess(process);
  if (process) FrameListProc1->SelectNamed(process);
  FrameListTask1->SetDataObject(process);
  FrameProcess1->SetProcess(process);
  FrameView1->SetProcess(process);
}

void TFrameProcDesign::SelectTask(TZQRTask *task) {
  if (FTaskGuard) return;
  TDesignGuard guard(FTaskGuard);
  FTaskOID = OIDOfObject(task);
  FrameTask1->SetTask(task);
  FramePackageTree1->ShowTask(task);
  // A selection that came from the graph is not sent back to it, so the graph's own selection is
  // left as the user made it.
  if (!FFromGraph) SelectTaskInGraph();
  if (task) FrameListTask1->SelectNamed(task);
}

void TFrameProcDesign::SelectView(TZQRView *view) {
  if (FViewGuard) return;
  TDesignGuard guard(FViewGuard);
  const std::string oid = OIDOfObject(view);
  // The previous view is stored only on leaving a view for none. From view A to none it becomes A,
  // and selecting none again keeps A, as FViewOID is empty by then. Going straight from A to B
  // leaves it unchanged.
  if (oid.empty() && !FViewOID.empty()) FPreviousViewOID = FViewOID;
  FViewOID = oid;
  FrameControlFlow1->SetView(view);
  FramePackageTree1->ShowView(view);
  FrameView1->SelectView(view);
  if (view) {
    // Needs the new FViewOID and the graph already showing the view, so that the current task is
    // marked in the right drawing.
    SelectTaskInGraph();
    ActivateGraph(true);
    ShowPage(PageView);
  } else {
    ActivateGraph(false);
  }
  UpdateActions();
}

void TFrameProcDesign::SelectTaskInGraph() {
  if (FViewOID.empty() || FTaskOID.empty()) return;
  if (auto task = CurrentTask()) FrameControlFlow1->SelectTask(task.get());
}

// The graph is activated by its host, so both SelectView and the page's own Activate and
// Deactivate go through here.
void TFrameProcDesign::ActivateGraph(bool on) {
  if (on)
    FrameControlFlow1->Activate();
  else
    FrameControlFlow1->Deactivate();
}

// ---------------------------------------------------------------- graph events

void TFrameProcDesign::GraphSelectionChanged(TDataObject *element) {
  // Tells SelectTask that the graph is the source. The guard restores the old value, so nested
  // selection events keep the mark until the outer one ends.
  TDesignGuard fromGraph(FFromGraph);
  // A task becomes the current one, and a process clears the task. Any other element, or null,
  // leaves the current task as it is.
  if (auto *task = dynamic_cast<TZQRTask *>(element))
    SelectTask(task);
  else if (dynamic_cast<TZQRProcess *>(element))
    SelectTask(nullptr);
}

void TFrameProcDesign::ViewProperties() {
  // The task takes precedence over its process; with neither, the page stays.
  if (CurrentTask())
    ShowPage(PageTask);
  else if (CurrentProcess())
    ShowPage(PageProcess);
}

void TFrameProcDesign::SubProcessEdit(TZQRSubProcess *task) {
  if (!task) return;
  std::string name;
  // Stays open until the method returns, so making a process and binding it to the task belong to
  // one undo step.
  TUndoStep step(Model());
  // A task that already refers to a process just opens it. Otherwise a new process is made and
  // bound by its name, and the tree is then asked for that name in both cases.
  if (auto process = As<TZQRProcess>(task->GetReference())) {
    name = process->GetName();
  } else {
    auto made = ZQRDataFactory().NewProcess(FRoot);
    if (!made) return;
    name = made->GetName();
    task->SetProcess(name);
  }
  FramePackageTree1->SelectProcess(name);
}

void TFrameProcDesign::ActivityEdit(TZQRActivity *task) {
  if (!task || !FProgramPopup) return;
  const std::string taskOID = task->GetOID();
  // A new program, the edits in the pop-up and the binding are one step.
  TUndoStep step(Model());
  auto program = As<TZQRProgram>(task->GetReference());
  if (!program) program = ZQRDataFactory().NewProgram(FRoot);
  if (!program) return;
  const std::string programOID = program->GetOID();
  // A false result ends the edit without touching the activity's binding.
  if (!FProgramPopup(program.get(), true)) return;
  // The pop-up may have undone the document: only identities are trusted.
  auto again = ResolveOID<TZQRProgram>(Model(), programOID);
  auto activity = ResolveOID<TZQRActivity>(Model(), taskOID);
  // The name is read after the pop-up, so a program renamed there is bound under its new name.
  if (again && activity) activity->SetProgram(again->GetName());
}

void TFrameProcDesign::ProcessEdit() {
  ShowPage(PageProcess);
  SelectView(nullptr);
}

// Runs into the view guard when the graph merely echoes SetView, and takes effect when the graph
// changed its view by itself.
void TFrameProcDesign::ViewChanged(TZQRView *view) { SelectView(view); }

// ---------------------------------------------------------------- drag and drop

bool TFrameProcDesign::DragOver(TDataObject *element) {
  // The drop target decides, given the current view, which is null when none is shown.
  auto view = CurrentView();
  return FrameControlFlow1->DropTarget().Accept(view.get(), element);
}

bool TFrameProcDesign::HasDraggedObject() const { return FrameControlFlow1->DropTarget().HasDragged(); }

bool TFrameProcDesign::DragOver(const QMimeData *data) {
  if (auto *one = qobject_cast<const TDataObjectDragger *>(data)) return DragOver(one->Object().get());
  if (auto *list = qobject_cast<const TListSelectionDragger *>(data)) {
    // Only the first dragged row is tested and stands for the whole list; DropAt later hands over
    // the full list.
    std::vector<pugi::xml_node> nodes = list->Nodes();
    if (!nodes.empty() && list->Model()) return DragOver(list->Model()->ObjectForNode(nodes.front()).get());
  }
  // The cast picks the overload: a bare nullptr would fit both the element and the mime data
  // version and not compile. Foreign drag data is thus put to the drop target as no element.
  return DragOver(static_cast<TDataObject *>(nullptr));
}

void TFrameProcDesign::NewRefBox(TRefBoxObject *box) { FrameControlFlow1->CompleteDrop(box); }

// Returns whether something was dropped. A list counts as dropped if at least one of its elements
// was placed.
bool TFrameProcDesign::DropAt(const QMimeData *data, const QPoint &pixel) {
  if (auto *list = qobject_cast<const TListSelectionDragger *>(data))
    return FrameControlFlow1->DropList(*list, pixel) > 0;
  auto *one = qobject_cast<const TDataObjectDragger *>(data);
  if (!one) return false;
  TDataObjectPtr element = one->Object();
  // The element must first be accepted at this position, as in a real drag, because DropObject
  // gets only the position. The local pointer keeps the element alive across both calls.
  if (!FrameControlFlow1->DragOverObject(element.get(), pixel)) return false;
  FrameControlFlow1->DropObject(pixel);
  return true;
}

void TFrameProcDesign::NewConstantBox(TRefBoxObject *box) {
  if (!box) return;
  std::string value = "Constant";
  // Cancelling the prompt leaves the box without a reference and creates no constant.
  if (!GetUiPrompter()->InputBox("Add Constant", "Please enter the value for the constant", value)) return;
  auto process = CurrentProcess();
  if (!process) return;
  if (auto constant = ZQRDataFactory().NewConst(process.get(), value)) box->SetRef(constant->GetOID());
}

// ---------------------------------------------------------------- idle

void TFrameProcDesign::Idle() {
  // The work is done only while a view is on screen; idle calls on the other pages return here at
  // once.
  if (FViewOID.empty() || CurrentPage() != PageView || !Model()) return;
  auto view = CurrentView();
  if (!view) return;
  // One count for the whole program, as the log has always shown it.
  static size_t lastCount = 0;
  const size_t count = Model()->GetObjectCount();
  if (count != lastCount) {
    // Logs the count before the change: going from 120 to 125 objects writes 120, and 125 appears
    // at the next change.
    Dbg().Log("[FrameProcDesign].Idle " + std::to_string(lastCount));
    lastCount = count;
  }
  ZQRCheckerFacade().SyncViewIfDirty(view.get());
  // Bindings re-derived from a data-flow view may have joined tasks in the
  // control-flow view: their start conditions follow in the same moment.
  if (view->IsDataFlow())
    if (auto process = view->GetProcess())
      if (auto control = process->FindView(ControlFlowViewName)) ZQRCheckerFacade().SyncViewIfDirty(control.get());
}

void TFrameProcDesign::Activate() {
  TZQRFrame::Activate();
  // The test for zero keeps a repeated activation from subscribing a second time.
  if (FIdleId == 0)
    if (TAppEv *ev = TAppEv::Instance()) FIdleId = ev->SubscribeIdle([this](int, TDataObject *) { Idle(); });
  // The graph wakes only if a view is selected; SelectView wakes it later otherwise.
  if (!FViewOID.empty()) ActivateGraph(true);
}

void TFrameProcDesign::Deactivate() {
  TZQRFrame::Deactivate();
  if (FIdleId != 0)
    if (TAppEv *ev = TAppEv::Instance()) ev->UnsubscribeIdle(FIdleId);
  // FViewOID is kept, so the next Activate can wake the graph for the same view.
  ActivateGraph(false);
}
