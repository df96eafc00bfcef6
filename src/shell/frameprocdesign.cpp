#include "shell/frameprocdesign.h"

#include <sstream>
#include <vector>

#include <QAction>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "model/dbg.h"
#include "model/uiprompter.h"
#include "model/zqrchecker_facade.h"
#include "model/zqrfactory.h"
#include "model/zqrprocess.h"
#include "model/zqrprogram.h"
#include "model/zqrview.h"
#include "qt/vdrapplication.h"
#include "shell/appev.h"
#include "shell/elementref.h"
#include "shell/framepackagetree.h"
#include "shell/frameprocess.h"
#include "shell/frametask.h"
#include "shell/frameview.h"
#include "views/controller.h"
#include "views/core/mousetools.h"
#include "views/draggers.h"
#include "views/viewpaintbox.h"

namespace {

// Sets a re-entrancy guard for a scope and restores what was there.
class TDesignGuard {
public:
  explicit TDesignGuard(bool &flag) : FFlag(flag), FOld(flag) { flag = true; }
  ~TDesignGuard() { FFlag = FOld; }
  TDesignGuard(const TDesignGuard &) = delete;
  TDesignGuard &operator=(const TDesignGuard &) = delete;

private:
  bool &FFlag;
  bool FOld;
};

// True when a top-level reference box of the view refers to the OID.
bool ViewShows(TZQRView *view, const std::string &oid) {
  if (!view || oid.empty()) return false;
  pugi::xml_node boxes = view->Node().child("BOXES");
  for (pugi::xml_node b = boxes.child("RBOX"); b; b = b.next_sibling("RBOX"))
    if (GetStrAttr(b, "REF") == oid) return true;
  return false;
}

// The OID of the process the element (a task) belongs to.
std::string OwnerProcessOID(TDataObject *element) {
  for (pugi::xml_node n = element->Node().parent(); n; n = n.parent())
    if (std::string(n.name()) == "PROC") return GetStrAttr(n, "OID");
  return {};
}

QWidget *Placeholder(const char *name, QWidget *parent) {
  auto *w = new QWidget(parent);
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

} // namespace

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
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  split->setSizes({220, 640});

  TabView = new QWidget(Pager);
  TabView->setObjectName("TabView");
  auto *viewLayout = new QVBoxLayout(TabView);
  viewLayout->setContentsMargins(0, 0, 0, 0);
  GraphScroll = new QScrollArea(TabView);
  GraphScroll->setObjectName("ScrollBox");
  GraphScroll->setBackgroundRole(QPalette::Base);
  FrameControlFlow1 = new TViewPaintBox();
  FrameControlFlow1->setObjectName("FrameControlFlow1");
  GraphScroll->setWidget(FrameControlFlow1);
  FrameControlFlow1->setAcceptDrops(true);
  FrameControlFlow1->installEventFilter(this);
  GraphScroll->setWidgetResizable(false);
  viewLayout->addWidget(GraphScroll);

  auto makeListPage = [this](const char *tab, const char *list, QWidget *&listSlot, QWidget *frame) {
    auto *page = new QWidget(Pager);
    page->setObjectName(QString::fromLatin1(tab));
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto *pageSplit = new QSplitter(Qt::Vertical, page);
    listSlot = Placeholder(list, pageSplit);
    new QVBoxLayout(listSlot);
    listSlot->layout()->setContentsMargins(0, 0, 0, 0);
    pageSplit->addWidget(listSlot);
    frame->setParent(pageSplit);
    pageSplit->addWidget(frame);
    pageSplit->setStretchFactor(0, 1);
    pageSplit->setStretchFactor(1, 0);
    pageLayout->addWidget(pageSplit);
    return page;
  };
  FrameProcess1 = new TFrameProcess();
  FrameProcess1->setObjectName("FrameProcess1");
  TabProc = makeListPage("TabProc", "FrameListProc1", FrameListProc1, FrameProcess1);
  FrameTask1 = new TFrameTask();
  FrameTask1->setObjectName("FrameTask1");
  TabTask = makeListPage("TabTask", "FrameListTask1", FrameListTask1, FrameTask1);
  // The lists have no content of their own yet: the property frames take the page.
  FrameListProc1->hide();
  FrameListTask1->hide();

  TabViewList = new QWidget(Pager);
  TabViewList->setObjectName("TabViewList");
  auto *listLayout = new QVBoxLayout(TabViewList);
  listLayout->setContentsMargins(0, 0, 0, 0);
  FrameView1 = new TFrameView(TabViewList);
  FrameView1->setObjectName("FrameView1");
  listLayout->addWidget(FrameView1);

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
  if (TAppEv *ev = TAppEv::Instance()) ev->AddUpdateHandler(this, [this] { UpdateActions(); });

  CreateController();
  WireFrames(nullptr);
  UpdateActions();
}

TFrameProcDesign::~TFrameProcDesign() {
  if (FIdleId != 0)
    if (TAppEv *ev = TAppEv::Instance()) ev->UnsubscribeIdle(FIdleId);
  // The controller paints into the box: it goes first.
  FController.reset();
}

// ---------------------------------------------------------------- binding

void TFrameProcDesign::CreateController() {
  if (FController) return;
  FController = std::make_unique<TController>();
  BindPaintBox(*FController, *FrameControlFlow1);
  FController->OnNewRefBox = [this](TController *, TRefBoxObject *box) { NewRefBox(box); };
  FController->OnNewConstantBox = [this](TController *, TRefBoxObject *box) { NewConstantBox(box); };
  FController->SetDataModel(Model());
}

void TFrameProcDesign::WireFrames(QMenuBar *menu) {
  if (menu) SetMainMenu(menu);
  if (!FWired) {
    FWired = true;
    TFramePackageTree *tree = FramePackageTree1;
    tree->OnSelProcessChange = [this](TFramePackageTree *t) { SelectProcess(t->SelectedProcess().get()); };
    tree->OnSelTaskChange = [this](TFramePackageTree *t) {
      if (FTaskGuard) return;
      SelectTask(t->SelectedTask().get());
      if (CurrentPage() == PageProcess) ShowPage(PageTask);
    };
    tree->OnSelViewChange = [this](TFramePackageTree *t) { SelectView(t->SelectedView().get()); };
    tree->OnProcessRootClick = [this](TFramePackageTree *) {
      ShowPage(PageProcess);
      SelectView(nullptr);
    };
    tree->OnTaskRootClick = [this](TFramePackageTree *) {
      ShowPage(PageTask);
      SelectView(nullptr);
    };
    tree->OnViewRootClick = [this](TFramePackageTree *) {
      ShowPage(PageViewList);
      SelectView(nullptr);
    };
    FrameTask1->OnOpenProcess = [this](TFrameTask *, const std::string &name) { ShowLibraryProcess(name); };
    FrameView1->CreateActions();
    FrameView1->OnDisplay = [this](TFrameView *frame) {
      if (auto view = frame->GetCurrentView()) SelectView(view.get());
    };
    FrameView1->OnListChanged = [this](TFrameView *) { ShowPage(PageViewList); };
    tree->SetDeleteViewAction(FrameView1->A_DeleteView);
  }
  ShowPage(PageProcess);
}

void TFrameProcDesign::SetRoot(TRootDataObject *root) {
  FRoot = root;
  SetModel(root ? root->Model() : nullptr);
  if (FController) FController->SetDataModel(Model());
  {
    TDesignGuard p(FProcessGuard), t(FTaskGuard), v(FViewGuard);
    FViewOID.clear();
    FPreviousViewOID.clear();
    FProcessOID.clear();
    FTaskOID.clear();
    FrameProcess1->SetProcess(nullptr);
    FrameTask1->SetTask(nullptr);
    FrameView1->SetProcess(nullptr);
    if (FController) FController->SetDataObject(nullptr);
    FramePackageTree1->SetRoot(root);
  }
  SelectProcess(FramePackageTree1->SelectedProcess().get());
  SelectTask(FramePackageTree1->SelectedTask().get());
  SelectView(FramePackageTree1->SelectedView().get());
  UpdateActions();
}

void TFrameProcDesign::ShowLibraryProcess(const std::string &name) {
  FramePackageTree1->SelectProcess(name);
  ShowPage(PageProcess);
}

void TFrameProcDesign::SetProgramPopup(std::function<bool(TZQRProgram *, bool)> popup) {
  FProgramPopup = popup;
  FrameTask1->ProgramPopup = std::move(popup);
}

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

void TFrameProcDesign::UpdateActions() {
  auto previous = PreviousView();
  A_Back->setEnabled(previous != nullptr);
  A_Back->setText(previous ? "Back to " + QString::fromStdString(previous->GetName()) + " View"
                           : QStringLiteral("Back to View"));
}

// ---------------------------------------------------------------- selection

void TFrameProcDesign::SelectProcess(TZQRProcess *process) {
  if (FProcessGuard) return;
  TDesignGuard guard(FProcessGuard);
  FProcessOID = OIDOfObject(process);
  FTaskOID.clear();
  FrameTask1->SetTask(nullptr);
  FramePackageTree1->ShowProcess(process);
  FrameProcess1->SetProcess(process);
  FrameView1->SetProcess(process);
}

void TFrameProcDesign::SelectTask(TZQRTask *task) {
  if (FTaskGuard) return;
  TDesignGuard guard(FTaskGuard);
  FTaskOID = OIDOfObject(task);
  FrameTask1->SetTask(task);
  FramePackageTree1->ShowTask(task);
  if (!FFromGraph) SelectTaskInGraph();
}

void TFrameProcDesign::SelectView(TZQRView *view) {
  if (FViewGuard) return;
  TDesignGuard guard(FViewGuard);
  const std::string oid = OIDOfObject(view);
  if (oid.empty() && !FViewOID.empty()) FPreviousViewOID = FViewOID;
  FViewOID = oid;
  if (FController) FController->SetDataObject(view);
  FramePackageTree1->ShowView(view);
  FrameView1->SelectView(view);
  if (view) {
    SelectTaskInGraph();
    ActivateGraph(true);
    ShowPage(PageView);
  } else {
    ActivateGraph(false);
  }
  UpdateActions();
}

void TFrameProcDesign::SelectTaskInGraph() {
  auto view = CurrentView();
  if (!view || FTaskOID.empty() || !Model()) return;
  pugi::xml_node boxes = view->Node().child("BOXES");
  for (pugi::xml_node b = boxes.child("RBOX"); b; b = b.next_sibling("RBOX"))
    if (GetStrAttr(b, "REF") == FTaskOID) {
      if (!(Model()->Selection().Count() == 1 && Model()->Selection().Contains(b))) Model()->Selection().Select(b);
      return;
    }
}

void TFrameProcDesign::ActivateGraph(bool on) {
  if (FController) FController->SetActive(on);
}

// ---------------------------------------------------------------- graph events

void TFrameProcDesign::GraphSelectionChanged() {
  if (!Model()) return;
  TDesignGuard fromGraph(FFromGraph);
  TDataObjectPtr first = Model()->Selection().First();
  auto *box = dynamic_cast<TRefBoxObject *>(first.get());
  if (!box) return;
  TDataObjectPtr ref = box->GetReferencedObject();
  if (auto *task = dynamic_cast<TZQRTask *>(ref.get()))
    SelectTask(task);
  else if (dynamic_cast<TZQRProcess *>(ref.get()))
    SelectTask(nullptr);
}

void TFrameProcDesign::ViewProperties() {
  if (CurrentTask())
    ShowPage(PageTask);
  else if (CurrentProcess())
    ShowPage(PageProcess);
}

void TFrameProcDesign::SubProcessEdit(TZQRSubProcess *task) {
  if (!task) return;
  std::string name;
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
  auto program = As<TZQRProgram>(task->GetReference());
  if (!program) program = ZQRDataFactory().NewProgram(FRoot);
  if (!program) return;
  const std::string programOID = program->GetOID();
  if (!FProgramPopup(program.get(), true)) return;
  // The pop-up may have undone the document: only identities are trusted.
  auto again = ResolveOID<TZQRProgram>(Model(), programOID);
  auto activity = ResolveOID<TZQRActivity>(Model(), taskOID);
  if (again && activity) activity->SetProgram(again->GetName());
}

void TFrameProcDesign::ProcessEdit() {
  ShowPage(PageProcess);
  SelectView(nullptr);
}

void TFrameProcDesign::ViewChanged(TZQRView *view) { SelectView(view); }

// ---------------------------------------------------------------- drag and drop

bool TFrameProcDesign::DragOver(TDataObject *element) {
  FDraggedModel = nullptr;
  FDraggedLife.reset();
  FDraggedOID.clear();
  auto view = CurrentView();
  if (!view || !element || !element->Valid()) return false;
  const std::string oid = element->GetOID();
  bool accept = false;
  if (dynamic_cast<TZQRProgram *>(element)) {
    accept = true;
  } else if (element->Model() != Model()) {
    // Tasks and processes of another document have no place here.
    accept = false;
  } else if (dynamic_cast<TZQRProcess *>(element)) {
    accept = view->IsControlFlow() || !ViewShows(view.get(), oid);
  } else if (dynamic_cast<TZQRTask *>(element)) {
    // Only the view's own process's tasks, each shown once.
    accept = OwnerProcessOID(element) == FProcessOID && !ViewShows(view.get(), oid);
  }
  if (accept) {
    FDraggedModel = element->Model();
    FDraggedLife = FDraggedModel->LifeToken();
    FDraggedOID = oid;
  }
  return accept;
}

bool TFrameProcDesign::DragOver(const QMimeData *data) {
  if (auto *one = qobject_cast<const TDataObjectDragger *>(data)) return DragOver(one->Object().get());
  if (auto *list = qobject_cast<const TListSelectionDragger *>(data)) {
    std::vector<pugi::xml_node> nodes = list->Nodes();
    if (!nodes.empty() && list->Model()) return DragOver(list->Model()->ObjectForNode(nodes.front()).get());
  }
  return DragOver(static_cast<TDataObject *>(nullptr));
}

bool TFrameProcDesign::ProgramPresent(TZQRProgram *program) {
  if (!Model()) return false;
  pugi::xml_node here = Model()->FindNodeByOID(program->GetOID());
  return here && std::string(here.name()) == "PROGRAM" && GetStrAttr(here, "NAME") == program->GetName();
}

std::string TFrameProcDesign::CopyProgram(TZQRProgram *program) {
  TDataModel *model = Model();
  if (!FRoot || !model) return program->GetName();
  ClipboardXML().Copy(program);
  // The copy keeps its OIDs only when none of them is taken here; else every
  // element of it draws a new one, so no two elements share an OID.
  pugi::xml_document copy;
  if (!copy.load_string(ClipboardXML().Text().c_str())) return program->GetName();
  std::vector<pugi::xml_node> elements;
  bool taken = false;
  std::vector<pugi::xml_node> stack{copy.document_element()};
  while (!stack.empty()) {
    pugi::xml_node e = stack.back();
    stack.pop_back();
    if (e.type() != pugi::node_element) continue;
    if (HasAttr(e, "OID")) {
      elements.push_back(e);
      if (model->FindNodeByOID(GetStrAttr(e, "OID"))) taken = true;
    }
    for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) stack.push_back(c);
  }
  if (taken)
    for (pugi::xml_node e : elements) SetStrAttr(e, "OID", model->DrawNewOID(e.name()));
  std::ostringstream text;
  copy.first_child().print(text, "", pugi::format_raw);
  pugi::xml_node pasted = FRoot->AppendChildXML(ClipboardXML().Tag(), text.str());
  if (!pasted) return program->GetName();
  // The new activity runs this copy, even where another program bears its name.
  FPastedProgramOID = GetStrAttr(pasted, "OID");
  return GetStrAttr(pasted, "NAME");
}

void TFrameProcDesign::NewRefBox(TRefBoxObject *box) {
  struct TForget {
    TFrameProcDesign *Page;
    ~TForget() {
      Page->FDraggedModel = nullptr;
      Page->FDraggedLife.reset();
      Page->FDraggedOID.clear();
    }
  } forget{this};
  if (!box || !box->Valid()) return;
  TDataObjectPtr element;
  if (FDraggedModel && !FDraggedLife.expired())
    if (pugi::xml_node node = FDraggedModel->FindNodeByOID(FDraggedOID)) element = FDraggedModel->ObjectForNode(node);
  auto process = CurrentProcess();
  auto view = CurrentView();
  if (!element || !process) {
    // Nothing to stand for: no empty box is left behind.
    box->Model()->DeleteObject(box);
    return;
  }
  std::unique_ptr<TZQRTask> task;
  if (auto *activity = dynamic_cast<TZQRActivity *>(element.get())) {
    box->SetRef(activity->GetOID());
    box->SetBoxType(bkActivity);
    task = ResolveOID<TZQRTask>(Model(), activity->GetOID());
  } else if (auto *sub = dynamic_cast<TZQRSubProcess *>(element.get())) {
    box->SetRef(sub->GetOID());
    box->SetBoxType(bkSubProcess);
    task = ResolveOID<TZQRTask>(Model(), sub->GetOID());
  } else if (auto *called = dynamic_cast<TZQRProcess *>(element.get())) {
    auto made = ZQRDataFactory().NewSubProcess(process.get(), std::string(), called->GetName());
    if (!made) return;
    box->SetRef(made->GetOID());
    box->SetBoxType(bkSubProcess);
    task = std::move(made);
  } else if (auto *program = dynamic_cast<TZQRProgram *>(element.get())) {
    std::string name = program->GetName();
    FPastedProgramOID.clear();
    if (!ProgramPresent(program)) name = CopyProgram(program);
    auto made = ZQRDataFactory().NewActivity(process.get(), std::string(), name);
    if (!made) return;
    if (!FPastedProgramOID.empty() && made->GetProgramID() != FPastedProgramOID)
      made->SetStr("PROGRAMID", FPastedProgramOID);
    box->SetRef(made->GetOID());
    box->SetBoxType(bkActivity);
    task = std::move(made);
  } else {
    box->Model()->DeleteObject(box);
    return;
  }
  if (view && view->IsDataFlow() && task && task->GetReference()) ZQRCheckerFacade().ShowAllParamBoxes(box);
}

bool TFrameProcDesign::DropAt(const QMimeData *data, const QPoint &pixel) {
  if (!FController || !DragOver(data)) return false;
  // The reference-box tool makes the box where the drop lands.
  const int tool = FController->GetToolMode();
  FController->SetToolMode(tmRefBox);
  struct TRestore {
    TController *C;
    int Tool;
    ~TRestore() { C->SetToolMode(Tool); }
  } restore{FController.get(), tool};
  FController->MouseDown(mbLeft, 0, pixel.x(), pixel.y());
  FController->MouseUp(mbLeft, 0, pixel.x(), pixel.y());
  return true;
}

bool TFrameProcDesign::eventFilter(QObject *watched, QEvent *event) {
  if (watched == FrameControlFlow1) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto *e = static_cast<QDragMoveEvent *>(event);
      if (DragOver(e->mimeData()))
        e->acceptProposedAction();
      else
        e->ignore();
      return true;
    }
    case QEvent::Drop: {
      auto *e = static_cast<QDropEvent *>(event);
      const QMimeData *data = e->mimeData();
      const QPoint at = e->position().toPoint();
      Guarded([this, data, at] { DropAt(data, at); })();
      e->acceptProposedAction();
      return true;
    }
    default: break;
    }
  }
  return TZQRFrame::eventFilter(watched, event);
}

void TFrameProcDesign::NewConstantBox(TRefBoxObject *box) {
  if (!box) return;
  std::string value = "Constant";
  if (!GetUiPrompter()->InputBox("Add Constant", "Please enter the value for the constant", value)) return;
  auto process = CurrentProcess();
  if (!process) return;
  if (auto constant = ZQRDataFactory().NewConst(process.get(), value)) box->SetRef(constant->GetOID());
}

// ---------------------------------------------------------------- idle

void TFrameProcDesign::Idle() {
  if (FViewOID.empty() || CurrentPage() != PageView || !Model()) return;
  auto view = CurrentView();
  if (!view) return;
  // One count for the whole program, as the log has always shown it.
  static size_t lastCount = 0;
  const size_t count = Model()->GetObjectCount();
  if (count != lastCount) {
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
  if (FIdleId == 0)
    if (TAppEv *ev = TAppEv::Instance()) FIdleId = ev->SubscribeIdle([this](int, TDataObject *) { Idle(); });
  if (!FViewOID.empty()) ActivateGraph(true);
}

void TFrameProcDesign::Deactivate() {
  TZQRFrame::Deactivate();
  if (FIdleId != 0)
    if (TAppEv *ev = TAppEv::Instance()) ev->UnsubscribeIdle(FIdleId);
  ActivateGraph(false);
}
