/*
 * Keeps a property side, a control flow view and a chunk list in step for one live model. The
 * template, instance and task chosen in the property frame lead: its callbacks arrive in
 * TemplateChanged, InstanceChanged and TaskChanged, which raise events for the owner or refresh
 * from the data at hand. A box selected in the view travels the other way through
 * SelectionChanged, and FGuard stops either direction from echoing back. Setup creates the
 * controller, so code that can run earlier tests FController first.
 */
#include "client/frames/frameliveflow.h"

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/frames/frameliveexplosive.h"
#include "client/frames/frameliveprop.h"
#include "model/check/zqrchecker_facade.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrview.h"
#include "qt/framelister.h"
#include "qt/vdrapplication.h"
#include "views/framecontrolflow.h"
#include "views/livecontroller.h"

namespace {

// The task name under which the property frame is asked for the process itself, used when no box
// is selected or a process input or output box is.
const char *const kProcessTask = "<Process>";

// The glyph of "View": two stacked pages.
QIcon ViewIcon() {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QColor(0, 0, 128));
  p.setBrush(QColor(220, 230, 255));
  p.drawRect(4, 1, 10, 10);
  // The front page is painted second, three pixels to the left and down, so that it covers part of
  // the one behind.
  p.setBrush(QColor(255, 255, 255));
  p.drawRect(1, 4, 10, 10);
  p.drawLine(3, 7, 9, 7);
  p.drawLine(3, 10, 9, 10);
  return QIcon(pm);
}

// Menu captions get hot keys of their own: the first letter or digit no
// item before took, marked with "&" ("&" in a name is doubled first).
std::vector<QString> AutoHotkeys(const std::vector<std::string> &names) {
  std::vector<QString> captions;
  QString taken;
  for (const std::string &name : names) {
    QString text = QString::fromStdString(name);
    text.replace("&", "&&");
    // A doubled "&" is stepped over as a pair so that no marker lands inside it. For "Control" and
    // "Costs" the result is "&Control" and "C&osts", as "c" is already taken. A name whose letters
    // and digits are all taken gets no hot key.
    for (int i = 0; i < text.size(); ++i) {
      if (text[i] == '&') {
        ++i;
        continue;
      }
      const QChar c = text[i].toLower();
      if (c.isLetterOrNumber() && !taken.contains(c)) {
        taken += c;
        text.insert(i, '&');
        break;
      }
    }
    captions.push_back(text);
  }
  return captions;
}

}  // namespace

// Passes a selection between the view and the property frame without it
// coming back.
class TFrameLiveFlow::TGuard {
public:
  explicit TGuard(bool &flag) : FFlag(flag), FOld(flag) { FFlag = true; }
  // Puts back the earlier value, not false: a guard taken inside another one leaves the outer one
  // in force when it ends.
  ~TGuard() { FFlag = FOld; }
  TGuard(const TGuard &) = delete;
  TGuard &operator=(const TGuard &) = delete;

private:
  bool &FFlag;
  bool FOld;
};

TFrameLiveFlow::TFrameLiveFlow(QWidget *parent) : TFrameLiveAbstract(parent) {
  setObjectName("FrameLiveFlow1");
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName("Splitter1");
  layout->addWidget(Splitter1);
  FrameLiveProp1 = new TFrameLiveProp(Splitter1);
  FrameLiveProp1->setObjectName("FrameLiveProp1");
  Splitter1->addWidget(FrameLiveProp1);
  // The page control's tabs are never shown: the page switches itself.
  PageControl1 = new QStackedWidget(Splitter1);
  PageControl1->setObjectName("PageControl1");
  Splitter1->addWidget(PageControl1);
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  // The property side opens wide enough for its tool bars.
  Splitter1->setSizes({std::max(230, FrameLiveProp1->sizeHint().width()), 600});
  TabView = new QWidget(PageControl1);
  TabView->setObjectName("TabView");
  auto *viewLayout = new QVBoxLayout(TabView);
  viewLayout->setContentsMargins(0, 0, 0, 0);
  FrameControlFlow1 = new TFrameControlFlow(TabView);
  viewLayout->addWidget(FrameControlFlow1);
  TabExplosive = new QWidget(PageControl1);
  TabExplosive->setObjectName("TabExplosive");
  auto *explosiveLayout = new QVBoxLayout(TabExplosive);
  explosiveLayout->setContentsMargins(0, 0, 0, 0);
  FrameLiveExplosive1 = new TFrameLiveExplosive(TabExplosive);
  explosiveLayout->addWidget(FrameLiveExplosive1);
  // The order fixes the page numbers used elsewhere: 0 is the view, 1 the chunk list.
  PageControl1->addWidget(TabView);
  PageControl1->addWidget(TabExplosive);
  PageControl1->setCurrentIndex(0);

  A_View = new QAction(ViewIcon(), "View", this);
  A_View->setObjectName("A_View");
  A_View->setProperty("imageIndex", 14);
  connect(A_View, &QAction::triggered, this, ::Guarded([this] { NextView(); }));
  ViewMenu = new QMenu(this);
  ViewMenu->setObjectName("ViewMenu");
  FViewGroup = new QActionGroup(this);
  FViewGroup->setExclusive(true);

  FrameLiveProp1->OnTemplateChanged = [this] { TemplateChanged(); };
  FrameLiveProp1->OnInstanceChanged = [this] { InstanceChanged(); };
  FrameLiveProp1->OnTaskChanged = [this] { TaskChanged(); };
}

// Left to Qt, the child widgets would be deleted by the base class, after the members and with
// them the controller are gone. The graph frame is therefore deleted here by hand.
TFrameLiveFlow::~TFrameLiveFlow() {
  // The graph frame lets go of the controller while both still live.
  delete FrameControlFlow1;
  FrameControlFlow1 = nullptr;
  // The property frame lives on until the base class deletes it; without its callbacks it can no
  // longer call into a frame that is partly destroyed.
  FrameLiveProp1->OnTemplateChanged = nullptr;
  FrameLiveProp1->OnInstanceChanged = nullptr;
  FrameLiveProp1->OnTaskChanged = nullptr;
}

void TFrameLiveFlow::Setup() {
  if (FSetUp) return;
  FSetUp = true;
  FrameLiveProp1->Setup();

  FrameLiveExplosive1->BuildMenu();
  FrameLiveExplosive1->OnBackToView = [this](TFrameLiveExplosive *) { PageControl1->setCurrentIndex(0); };
  // The chunk list's refresh takes the same path as choosing an instance, so the owner's handler
  // is asked when one is set.
  FrameLiveExplosive1->OnRefresh = [this](TFrameLiveExplosive *) { InstanceChanged(); };
  FrameLiveExplosive1->FChunks->SetOnPick([this](TFrameLister *lister) {
    TDataObjectPtr chunk = lister->GetSelectedObject();
    if (!chunk) return;
    // Under the guard TaskChanged leaves view and chunk list alone, so picking a chunk does not
    // rebuild the very list it was picked from.
    TGuard guard(FGuard);
    FrameLiveProp1->SelectTaskByName(chunk->Str("NAME"));
  });

  FController = std::make_unique<TLiveController>();
  FController->SetDataModel(Model());
  FrameControlFlow1->SetLiveMode(true);
  FrameControlFlow1->SetController(FController.get());
  FController->OnSelect = [this](TController *, int) { SelectionChanged(); };
  FController->OnPointerCancel = [this](TMouseTool *, const TPoint &) { OpenSelected(); };
  FrameControlFlow1->CreateViewToggles();
  FrameControlFlow1->OnViewRefresh = [this](TFrameControlFlow *) { TemplateChanged(); };
  // Selections reach this frame through the controller's OnSelect instead.
  FrameControlFlow1->OnSelectionChanged = nullptr;
  // The delete button's place carries "View" with the view menu.
  QToolBar *bar = FrameControlFlow1->ToolBar();
  BView = new QToolButton(bar);
  BView->setObjectName("BView");
  BView->setPopupMode(QToolButton::MenuButtonPopup);
  BView->setDefaultAction(A_View);
  BView->setMenu(ViewMenu);
  BView->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  bar->insertWidget(FrameControlFlow1->Action("A_Delete"), BView);
  // A live view is only looked at; nothing above hides these tools.
  for (const char *name : {"BDrag", "BEdge", "BAdd"})
    if (QAction *a = FrameControlFlow1->Action(name)) a->setVisible(false);
}

void TFrameLiveFlow::SetRootData(TDataObject *top) {
  FTop = top && top->Valid() ? top->NewReference() : nullptr;
  TDataModel *model = FTop ? FTop->Model() : nullptr;
  SetModel(model);
  FLiveInstance.reset();
  if (FController) {
    // The controller drops the old instance before it is given another model.
    FController->SetLiveObject(nullptr);
    FController->SetDataModel(model);
  }
  {
    // The selection the view drops is no choice of the user's.
    TGuard guard(FGuard);
    FrameControlFlow1->SetView(nullptr);
  }
  FrameLiveExplosive1->ShowTask(nullptr);
  PageControl1->setCurrentIndex(0);
  // Comes last, so that a callback raised from here finds the new model, an empty view and the
  // view page in front.
  FrameLiveProp1->SetRootData(FTop.get());
}

// ---------------------------------------------------------------- refreshes

void TFrameLiveFlow::UpdateLiveObject() {
  // The wrapper is kept in a member because the controller is handed only a bare pointer. Without
  // a chosen instance that pointer is null.
  FLiveInstance = FrameLiveProp1->GetSelectedInstance();
  if (FController) FController->SetLiveObject(FLiveInstance.get());
}

void TFrameLiveFlow::RefreshView() {
  auto tmpl = FrameLiveProp1->GetSelectedTemplate();
  if (!tmpl) {
    FillViewMenu(nullptr);
    UpdateLiveObject();
    TGuard guard(FGuard);
    FrameControlFlow1->SetView(nullptr);
    return;
  }
  // A template without the chosen view shows "ControlFlow" instead, but FViewName is kept, so the
  // choice applies again to a template that has it.
  std::unique_ptr<TZQRView> view = tmpl->FindView(FViewName);
  if (!view) view = tmpl->FindView("ControlFlow");
  UpdateLiveObject();
  TZQRView *shown = FrameControlFlow1->View();
  // The same node means the definition was not replaced: a repaint shows the new states, and the
  // view is not set again.
  if (shown && view && shown->Node() == view->Node()) {
    if (FController) FController->Repaint();
  } else {
    // A merged definition is a new copy of the view under the same OID. The
    // selection the new view starts without is no choice of the user's: the
    // chosen task stays, and its box is selected again.
    TGuard guard(FGuard);
    if (shown && view && shown->GetOID() == view->GetOID()) FrameControlFlow1->SetView(nullptr);
    FrameControlFlow1->SetView(view.get());
    auto task = FrameLiveProp1->GetSelectedTask();
    if (task) FrameControlFlow1->SelectLiveTask(task.get());
  }
  FillViewMenu(tmpl.get());
}

void TFrameLiveFlow::FillViewMenu(TZQRLiveTemplate *tmpl) {
  for (QAction *a : FViewGroup->actions()) {
    FViewGroup->removeAction(a);
    ViewMenu->removeAction(a);
    // Choosing a menu item leads through ChooseView and RefreshView back to here, while that
    // item's triggered signal is still running. Deleting it at once would destroy the sender, so
    // deletion waits for the event loop.
    a->deleteLater();
  }
  if (!tmpl) return;
  std::vector<std::string> names;
  ZQRCheckerFacade().GetViewNames(tmpl, names);
  const std::vector<QString> captions = AutoHotkeys(names);
  for (size_t i = 0; i < names.size(); ++i) {
    QAction *item = ViewMenu->addAction(captions[i]);
    item->setObjectName(QString("ViewItem%1").arg(i));
    // The caption may hold added or doubled "&" signs, so the plain name is kept as data for
    // NextView and ChooseView.
    item->setData(QString::fromStdString(names[i]));
    item->setCheckable(true);
    item->setChecked(names[i] == FViewName);
    FViewGroup->addAction(item);
    const std::string name = names[i];
    connect(item, &QAction::triggered, this, ::Guarded([this, name] { ChooseView(name); }));
  }
}

void TFrameLiveFlow::RefreshAll() {
  // The three refreshes begin with RefreshView, so view, live object and menu follow the property
  // frame's choice before its own lists are read again. Called in a row, as in TemplateChanged,
  // the later ones only repaint an unchanged view.
  RefreshView();
  FrameLiveProp1->RefreshAll();
}

void TFrameLiveFlow::RefreshInstance() {
  RefreshView();
  FrameLiveProp1->RefreshInstance();
}

void TFrameLiveFlow::RefreshTask() {
  RefreshView();
  FrameLiveProp1->RefreshTask();
  auto task = FrameLiveProp1->GetSelectedTask();
  ShowChunksOf(task.get());
}

void TFrameLiveFlow::ShowChunksOf(TZQRLiveTask *task) {
  // A chunk of the listed task must not become the listed task itself: with "Load" shown, choosing
  // "Load_2" lists the chunks of "Load" again instead of searching for names starting with
  // "Load_2_". No task empties the list.
  if (task && FrameLiveExplosive1->IsChunk(task))
    FrameLiveExplosive1->Refresh();
  else
    FrameLiveExplosive1->ShowTask(task);
}

void TFrameLiveFlow::ClearProperties() { FrameLiveProp1->RefreshLog(); }

void TFrameLiveFlow::SelectTask(const std::string &templateName, bool start) {
  FrameLiveProp1->SelectTemplate(templateName, start);
}

void TFrameLiveFlow::SetProperty(const std::string &, const std::string &poid, const std::string &toid,
                                 const std::string &ioid) {
  // The order changes here: instance before task, while the parameters have the task first. All
  // are strings, so a mix-up would still compile.
  FrameLiveProp1->SelectTaskAddress(poid, ioid, toid);
}

// ---------------------------------------------------------------- changes

void TFrameLiveFlow::TemplateChanged() {
  auto tmpl = FrameLiveProp1->GetSelectedTemplate();
  if (tmpl && OnTemplateSelected) {
    // The monitor asks for the instances and refreshes once they are in.
    OnTemplateSelected(this, tmpl.get(), AllInstances);
    return;
  }
  // Without a template or a handler there is no reply to wait for, so everything is read again
  // from the model as it stands.
  RefreshAll();
  RefreshInstance();
  RefreshTask();
}

void TFrameLiveFlow::InstanceChanged() {
  // The view is tied to the new instance at once, even when the lists have to wait for the owner's
  // request.
  UpdateLiveObject();
  auto instance = FrameLiveProp1->GetSelectedInstance();
  if (instance && OnInstanceSelected) {
    // The task change the property frame tells next asks for the log.
    OnInstanceSelected(this, instance.get());
    return;
  }
  RefreshInstance();
  RefreshTask();
}

void TFrameLiveFlow::TaskChanged() {
  auto task = FrameLiveProp1->GetSelectedTask();
  // A guard already set means that the choice came from the view or the chunk list, which then
  // need no update. Otherwise the guard taken here keeps SelectionChanged from answering
  // SelectLiveTask.
  if (!FGuard) {
    TGuard guard(FGuard);
    FrameControlFlow1->SelectLiveTask(task.get());
    ShowChunksOf(task.get());
  }
  if (task) {
    if (OnTaskSelected) OnTaskSelected(this, task.get());
    if (OnLogWanted) OnLogWanted(this, task.get());
    return;
  }
  // With no task chosen, the log asked for is that of the whole instance.
  if (auto instance = FrameLiveProp1->GetSelectedInstance())
    if (OnLogWanted) OnLogWanted(this, instance.get());
  RefreshTask();
}

// ---------------------------------------------------------------- views

void TFrameLiveFlow::NextView() {
  const QList<QAction *> items = FViewGroup->actions();
  if (items.isEmpty()) return;
  int next = 0;
  // Steps on from the current view and wraps round: with three items, index 2 leads to (2 + 1) % 3
  // = 0. If no item bears the current name, the first one is taken.
  for (int i = 0; i < items.size(); ++i)
    if (items[i]->data().toString().toStdString() == FViewName) {
      next = (i + 1) % items.size();
      break;
    }
  // Checking an item from code does not emit triggered, so ChooseView has to be called as well.
  items[next]->setChecked(true);
  ChooseView(items[next]->data().toString().toStdString());
}

void TFrameLiveFlow::ChooseView(const std::string &name) {
  FViewName = name;
  RefreshView();
}

// ---------------------------------------------------------------- the view's selection

bool TFrameLiveFlow::ShowsCurrentView() const {
  TZQRView *shown = FrameControlFlow1->View();
  auto tmpl = FrameLiveProp1->GetSelectedTemplate();
  if (!shown || !tmpl) return false;
  // The fallback must match the one in RefreshView. Otherwise, for a template lacking the chosen
  // view, the view on screen would not count as current and SelectionChanged would ignore its
  // boxes.
  std::unique_ptr<TZQRView> view = tmpl->FindView(FViewName);
  if (!view) view = tmpl->FindView("ControlFlow");
  // Compared as handles only: the shown view's element may be gone.
  return view && view->Node() == shown->Node();
}

void TFrameLiveFlow::SelectionChanged() {
  if (FGuard || !Model()) return;
  // A merge that replaced the template's views takes the selection with
  // the old view; that is no choice of the user's, and the view is shown
  // anew once the merge is over.
  if (!ShowsCurrentView()) return;
  TGuard guard(FGuard);
  // Old marks go once, before the loop, so that several selected parameter boxes can be marked
  // together.
  FrameLiveProp1->ClearMarks();
  const TSelection &selection = Model()->Selection();
  if (selection.IsEmpty()) {
    FrameLiveProp1->SelectTaskByName(kProcessTask);
    return;
  }
  // A copy: choosing a task may change the selection.
  const std::vector<pugi::xml_node> nodes = selection.Nodes();
  for (pugi::xml_node box : nodes) {
    if (std::string(box.name()) != "RBOX") continue;
    const int kind = box.attribute("TYPE").as_int(0);
    switch (kind) {
    case bkActivity:
    case bkSubProcess: FrameLiveProp1->SelectTaskByName(box.attribute("REFNAME").value()); break;
    case bkInputParam:
    case bkOutputParam: {
      // The owner's box lies two elements above the parameter's box. A parameter "Rate" under an
      // activity "Load" is marked as ("Load", "Rate"); under a process input or output its task is
      // "<Process>". With an owner of another kind the task name stays empty and nothing is
      // marked.
      pugi::xml_node parent = box.parent().parent();
      const int parentKind = parent.attribute("TYPE").as_int(-1);
      std::string task;
      if (parentKind == bkActivity || parentKind == bkSubProcess) task = parent.attribute("REFNAME").value();
      else if (parentKind == bkProcessInput || parentKind == bkProcessOutput) task = kProcessTask;
      if (!task.empty()) FrameLiveProp1->MarkParameter(task, kind, box.attribute("REFNAME").value());
      break;
    }
    case bkProcessInput:
    case bkProcessOutput: FrameLiveProp1->SelectTaskByName(kProcessTask); break;
    default: break;
    }
  }
}

void TFrameLiveFlow::OpenSelected() {
  // Opening needs exactly one selected box and a chosen instance, since the box belongs to the
  // definition and its live task has to be looked up in that instance.
  if (!Model() || Model()->Selection().Count() != 1) return;
  pugi::xml_node node = Model()->Selection().Item(0);
  if (std::string(node.name()) != "RBOX") return;
  auto instance = FrameLiveProp1->GetSelectedInstance();
  TDataObjectPtr box = Model()->ObjectForNode(node);
  if (!instance || !box) return;
  auto task = As<TZQRLiveTask>(ZQRCheckerFacade().FindLiveTask(box.get(), instance.get()));
  if (!task) return;
  // Tested before the callee, so an explosive subprocess opens its list of chunks. Another
  // subprocess with a callee moves the property frame to the template and instance it called.
  if (task->GetIsExplosive()) {
    FrameLiveExplosive1->ShowTask(task.get());
    PageControl1->setCurrentIndex(1);
  } else if (auto *sub = dynamic_cast<TZQRLiveSubProcess *>(task.get()); sub && sub->HasCallee()) {
    FrameLiveProp1->SelectAddress(sub->GetCalleePOID(), sub->GetCalleeIOID());
  }
}

// ---------------------------------------------------------------- activation

void TFrameLiveFlow::Activate() {
  TFrameLiveAbstract::Activate();
  FrameControlFlow1->Activate();
}

void TFrameLiveFlow::Deactivate() {
  // The reverse of Activate: the view is deactivated before the base class.
  FrameControlFlow1->Deactivate();
  TFrameLiveAbstract::Deactivate();
}
