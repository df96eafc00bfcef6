/*
 * Fills three dependent choosers (template, instance, task) from the live model's XML tree and
 * shows the properties, parameters and log of the deepest object chosen. Refilling cascades
 * downwards: FillTemplates calls FillInstances, that calls FillTasks, and that ends in
 * ShowTaskData, so a refill at one level also renews the levels below it. Callers take a snapshot
 * of the choice with Current() before a change and hand it to ReportChanges afterwards, which
 * raises the events for the levels that differ. Targets that the model does not list yet wait in
 * the FPending* and FWant* fields until a later refill finds them. Wrapper objects are looked up
 * again for each use; between calls only the ids and texts in the choosers say what is chosen.
 */
#include "frameliveprop.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/frames/frameminiprop.h"
#include "model/zqr/zqrlive.h"
#include "qt/framelister.h"
#include "qt/vdrapplication.h"
#include "qt/base/paintcolors.h"

namespace {

// Holds the state number beside the icon, because ChosenItem must read it back to rebuild a kept
// item.
constexpr int kStateRole = Qt::UserRole + 1;
// Must stay Qt::UserRole: QComboBox::addItem stores its user data argument under that role, and
// the ids are passed in that way.
constexpr int kIdRole = Qt::UserRole;
// An item kept chosen while the server's list that holds it is on its way.
constexpr int kKeptRole = Qt::UserRole + 2;

QColor LivePropColor(const TRGB &c) { return QColor(c.r, c.g, c.b); }

// Gives the empty string when nothing is chosen and also for the "<Template>" and "<Process>"
// items, which are added with an empty id.
std::string ItemId(const QComboBox *box) {
  int i = box->currentIndex();
  return i < 0 ? std::string() : box->itemData(i, kIdRole).toString().toStdString();
}

bool ItemKept(const QComboBox *box) {
  int i = box->currentIndex();
  return i > 0 && box->itemData(i, kKeptRole).toBool();
}

// The chosen item as it was before the chooser is filled again.
struct TChosenItem {
  // Values, not references into the box: clear() destroys the items before these are used again.
  std::string Id;
  QString Text;
  int State = 0;
};

// Index 0 is the placeholder and -1 means no item; both give an empty Id and Text, which the fill
// methods read as "nothing to restore".
TChosenItem ChosenItem(const QComboBox *box) {
  TChosenItem c;
  const int i = box->currentIndex();
  if (i <= 0) return c;
  c.Id = box->itemData(i, kIdRole).toString().toStdString();
  c.Text = box->itemText(i);
  c.State = box->itemData(i, kStateRole).toInt();
  return c;
}

// The new item is always the last one, so its extra roles are set at count() - 1. Only kept items
// get kKeptRole; for the others the role is unset and reads as false.
void AddStateItem(QComboBox *box, int state, const QString &text, const QString &id, bool kept = false) {
  box->addItem(LiveStateIcon(state), text, id);
  box->setItemData(box->count() - 1, state, kStateRole);
  if (kept) box->setItemData(box->count() - 1, true, kKeptRole);
}

// An empty id never matches, otherwise it would find the placeholder. Callers pass from = 1 to
// begin the search behind the placeholder.
int IndexOfId(const QComboBox *box, const std::string &id, int from = 0) {
  if (id.empty()) return -1;
  for (int i = from; i < box->count(); ++i)
    if (box->itemData(i, kIdRole).toString().toStdString() == id) return i;
  return -1;
}

// With no owner or no such container both lists stay empty and the grid is emptied, so the rows of
// the object shown before cannot remain.
void FillParams(TFrameMiniProp *grid, TDataObject *owner, const char *container) {
  std::vector<std::string> names, values;
  if (owner && owner->Node())
    for (pugi::xml_node p : owner->Node().child(container).children("PARAM")) {
      names.push_back(GetStrAttr(p, "NAME"));
      values.push_back(GetStrAttr(p, "VALUE"));
    }
  grid->SetRows(names, values);
}

QToolButton *LivePropButton(QToolBar *bar, const QString &name, const QString &text) {
  auto *b = new QToolButton(bar);
  b->setObjectName(name);
  b->setText(text);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  bar->addWidget(b);
  return b;
}

// A titled group with its tool bar on top; the caller adds the bar's buttons
// and the group's other rows to the returned layout.
QVBoxLayout *LivePropGroup(QWidget *parent, const QString &title, const QString &name, const QString &barName,
                           QGroupBox *&box, QToolBar *&bar) {
  box = new QGroupBox(title, parent);
  box->setObjectName(name);
  auto *layout = new QVBoxLayout(box);
  layout->setContentsMargins(4, 2, 4, 4);
  layout->setSpacing(2);
  bar = new QToolBar(box);
  bar->setObjectName(barName);
  return layout;
}

}  // namespace

// A state outside the colour table gets the "not found" colour with a grey border. Otherwise the
// border is the fill at half brightness: a fill of 200, 100, 50 gets a border of 100, 50, 25.
QIcon LiveStateIcon(int state) {
  QPixmap pm(16, 16);
  TRGB fill = LiveNotFoundColor;
  TRGB line = MakeRGB(128, 128, 128);
  if (IsStateColorIndex(state)) {
    fill = StateBackColors[state];
    line = MakeRGB(fill.r / 2, fill.g / 2, fill.b / 2);
  }
  pm.fill(LivePropColor(fill));
  QPainter p(&pm);
  p.setPen(LivePropColor(line));
  // A one pixel pen draws a rectangle one pixel wider and higher than its size, so 15 reaches the
  // last row and column of the 16 pixel pixmap.
  p.drawRect(0, 0, 15, 15);
  return QIcon(pm);
}

// Texts of the items at index 0. An index above 0 therefore means a real instance or task, a test
// used throughout this class. kNoTask also serves as a task name in SelectTaskByName and
// MarkParameter, where it stands for the process itself.
const char *const TFrameLiveProp::kNoInstance = "<Template>";
const char *const TFrameLiveProp::kNoTask = "<Process>";

TFrameLiveProp::TFrameLiveProp(QWidget *parent) : TFrameLiveAbstract(parent) {
  setObjectName("FrameLiveProp");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);

  QVBoxLayout *g1 = LivePropGroup(this, "Process Template", "GroupBox1", "ToolBar1", FGroupBox1, FToolBar1);
  FTBLoad = LivePropButton(FToolBar1, "TBLoad", "Load");
  FTBDelete = LivePropButton(FToolBar1, "TBDelete", "Delete");
  FTBStart = LivePropButton(FToolBar1, "TBStart", "Start");
  g1->addWidget(FToolBar1);
  FcbTemplate = new QComboBox(FGroupBox1);
  FcbTemplate->setObjectName("cbTemplate");
  g1->addWidget(FcbTemplate);
  layout->addWidget(FGroupBox1);

  QVBoxLayout *g2 = LivePropGroup(this, "Process and Task Instance", "GroupBox2", "ToolBar2", FGroupBox2, FToolBar2);
  FIBDelete = LivePropButton(FToolBar2, "IBDelete", "Delete");
  FIBKill = LivePropButton(FToolBar2, "IBKill", "Kill");
  FIBPause = LivePropButton(FToolBar2, "IBPause", "Pause");
  FIBContinue = LivePropButton(FToolBar2, "IBContinue", "Continue");
  FIBRestart = LivePropButton(FToolBar2, "IBRestart", "Restart");
  g2->addWidget(FToolBar2);
  FcbInstance = new QComboBox(FGroupBox2);
  FcbInstance->setObjectName("cbInstance");
  FcbTask = new QComboBox(FGroupBox2);
  FcbTask->setObjectName("cbTask");
  for (QComboBox *box : {FcbInstance, FcbTask}) {
    box->setIconSize(QSize(16, 16));
    g2->addWidget(box);
  }
  layout->addWidget(FGroupBox2);

  FPages = new QTabWidget(this);
  FPages->setObjectName("PageControl1");
  // Created without a parent; addTab below hands it to the tab widget, which then owns it.
  FTabParam = new QWidget;
  FTabParam->setObjectName("TabParam");
  auto *pl = new QVBoxLayout(FTabParam);
  pl->setContentsMargins(0, 0, 0, 0);
  FScroll = new QScrollArea(FTabParam);
  FScroll->setWidgetResizable(true);
  FScroll->setFrameShape(QFrame::NoFrame);
  FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *inner = new QWidget;
  auto *il = new QVBoxLayout(inner);
  il->setContentsMargins(0, 0, 0, 0);
  il->setSpacing(2);
  // All grids share one inner widget, so they scroll together as a single column.
  auto makeGrid = [&](const char *name, const char *title) {
    auto *grid = new TFrameMiniProp(inner);
    grid->setObjectName(name);
    grid->SetTitle(title);
    il->addWidget(grid);
    return grid;
  };
  FPropSystem = makeGrid("PropSystem", "System Parameters");
  FPropInbox = makeGrid("PropInbox", "Input Parameters");
  FPropOutbox = makeGrid("PropOutbox", "Output Parameters");
  FPropWB = makeGrid("PropWB", "Whiteboard Parameters");
  // Takes up the spare height, so the grids stay at the top when some of them are hidden.
  il->addStretch(1);
  FScroll->setWidget(inner);
  pl->addWidget(FScroll);
  FPages->addTab(FTabParam, "Parameters");
  FTabLog = new QWidget;
  FTabLog->setObjectName("TabLog");
  auto *ll = new QVBoxLayout(FTabLog);
  ll->setContentsMargins(0, 0, 0, 0);
  FLog = new TFrameZQRLister(FTabLog);
  FLog->setObjectName("FExLog");
  FLog->SetKind(8);
  // Log entries carry no OID: their time keys the rows.
  FLog->SetTags(FLog->ContainerTag(), FLog->ItemTag(), "TIME");
  ll->addWidget(FLog);
  FPages->addTab(FTabLog, "Execution Log");
  layout->addWidget(FPages, 1);

  FPropSystem->SetShowStates(true);
  FPropSystem->AddLink("Process ID", [this](TFrameMiniProp *) { ProcessIDLink(); });
  FPropSystem->AddLink("Parent ID", [this](TFrameMiniProp *) { ParentIDLink(); });
  FPropSystem->AddLink("Published", [this](TFrameMiniProp *) { PublishedLink(); });
  FPropSystem->AddLink("Host", [this](TFrameMiniProp *) { HostLink(); });

  // activated is sent only when the user picks an item, even the same one again, and not when code
  // sets the index. The Picked methods can therefore treat each call as a user's wish.
  connect(FcbTemplate, &QComboBox::activated, this, Guarded([this](int) { TemplatePicked(); }));
  connect(FcbInstance, &QComboBox::activated, this, Guarded([this](int) { InstancePicked(); }));
  connect(FcbTask, &QComboBox::activated, this, Guarded([this](int) { TaskPicked(); }));
  Setup();
}

TFrameLiveProp::~TFrameLiveProp() = default;

// May be called again: FStartAction tells whether the actions exist, so a second call only clears
// the grids and updates the buttons. The actions must be made before UpdateButtons, which uses
// them without a test.
void TFrameLiveProp::Setup() {
  if (!FStartAction) {
    auto make = [this](QToolButton *button, const QString &caption, std::function<void()> run) {
      auto *a = new QAction(caption, this);
      connect(a, &QAction::triggered, this, Guarded([run] { run(); }));
      // The default action gives the button its text and enabled state, so from here on
      // UpdateButtons only needs to switch the actions.
      button->setDefaultAction(a);
      return a;
    };
    FStartAction = make(FTBStart, "Start", [this] { StartClicked(); });
    FDeleteTemplateAction = make(FTBDelete, "Delete", [this] { DeleteTemplateClicked(); });
    FDeleteInstanceAction = make(FIBDelete, "Delete", [this] { DeleteInstanceClicked(); });
    FKillAction = make(FIBKill, "Kill", [this] { SignalClicked(11); });
    FPauseAction = make(FIBPause, "Pause", [this] { SignalClicked(13); });
    FContinueAction = make(FIBContinue, "Continue", [this] { SignalClicked(14); });
    FRestartAction = make(FIBRestart, "Restart", [this] { SignalClicked(15); });
  }
  for (TFrameMiniProp *grid : {FPropSystem, FPropInbox, FPropOutbox, FPropWB}) grid->Clear();
  UpdateButtons();
}

// ---------------------------------------------------------------- model and choices

void TFrameLiveProp::SetRootData(const TDataObject *top) {
  // The root must be set before FillTemplates, which reads both the model and the tree through it.
  // With no top object the template chooser ends up empty with index -1, and the levels below fall
  // back to their placeholders.
  FRoot.Set(top);
  SetModel(top ? top->Model() : nullptr);
  TChoice before = Current();
  FillTemplates();
  ReportChanges(before);
}

// Null when there is no root or its model is of another type; the GetSelected* methods then return
// null too.
TZQRLiveDataModel *TFrameLiveProp::LiveModel() const { return dynamic_cast<TZQRLiveDataModel *>(FRoot.Model()); }

// An empty field means that level is not chosen. TOID is filled only together with IOID, so a task
// is never reported without its instance. With template P1, instance I1 and a kept task the result
// is P1, I1 and an empty TOID.
TFrameLiveProp::TChoice TFrameLiveProp::Current() const {
  TChoice c;
  c.POID = ItemId(FcbTemplate);
  // A kept item stands for nothing in the model yet.
  if (FcbInstance->currentIndex() > 0 && !ItemKept(FcbInstance)) c.IOID = ItemId(FcbInstance);
  if (!c.IOID.empty() && FcbTask->currentIndex() > 0 && !ItemKept(FcbTask)) c.TOID = ItemId(FcbTask);
  return c;
}

std::unique_ptr<TZQRLiveTemplate> TFrameLiveProp::GetSelectedTemplate() {
  TZQRLiveDataModel *m = LiveModel();
  std::string poid = ItemId(FcbTemplate);
  return m && !poid.empty() ? m->FindTemplate(poid) : nullptr;
}

// Null while the chosen item is a kept one, since Current() leaves its IOID empty.
std::unique_ptr<TZQRLiveInstance> TFrameLiveProp::GetSelectedInstance() {
  TZQRLiveDataModel *m = LiveModel();
  TChoice c = Current();
  return m && !c.POID.empty() && !c.IOID.empty() ? m->FindInstance(c.POID, c.IOID) : nullptr;
}

std::unique_ptr<TZQRLiveTask> TFrameLiveProp::GetSelectedTask() {
  TZQRLiveDataModel *m = LiveModel();
  TChoice c = Current();
  if (!m || c.POID.empty() || c.IOID.empty() || c.TOID.empty()) return nullptr;
  return m->FindTask(c.POID, c.TOID, c.IOID);
}

void TFrameLiveProp::FillTemplates() {
  QSignalBlocker block(FcbTemplate);
  TZQRLiveDataModel *m = LiveModel();
  // A template wanted by id is turned into its name once the model knows it, because the chooser
  // below is searched by name. Until then the id stays pending for the next refill.
  if (m && !FPendingPOID.empty())
    if (auto t = m->FindTemplate(FPendingPOID)) {
      FPendingName = t->GetName();
      FPendingPOID.clear();
    }
  // Must be read before clear(). The old choice is found again by name, so a template listed under
  // the same name with a new POID stays chosen.
  std::string current = FcbTemplate->currentText().toStdString();
  FcbTemplate->clear();
  pugi::xml_node root = FRoot.Node();
  if (root)
    for (pugi::xml_node p : root.child("PROCS").children("PROCESS"))
      FcbTemplate->addItem(QString::fromStdString(GetStrAttr(p, "NAME")),
                           QString::fromStdString(GetStrAttr(p, "POID")));
  // Order of preference: the pending name, the template chosen before, the first in the list. An
  // empty list leaves -1, which means no choice.
  int index = FPendingName.empty() ? -1 : FcbTemplate->findText(QString::fromStdString(FPendingName));
  if (index < 0 && !current.empty()) index = FcbTemplate->findText(QString::fromStdString(current));
  if (index < 0 && FcbTemplate->count() > 0) index = 0;
  FcbTemplate->setCurrentIndex(index);
  FPendingName.clear();
  FPendingStart = false;
  FillInstances();
}

// Rebuilds the list and picks, in this order, the wanted instance, the one chosen before, a kept
// copy of it, or the placeholder.
void TFrameLiveProp::FillInstances() {
  QSignalBlocker block(FcbInstance);
  const TChosenItem chosen = ChosenItem(FcbInstance);
  const std::string &current = chosen.Id;
  FcbInstance->clear();
  FcbInstance->addItem(kNoInstance, QString());
  std::string poid = ItemId(FcbTemplate);
  auto t = GetSelectedTemplate();
  if (t)
    for (pugi::xml_node i : t->Node().child("INSTANCES").children("INSTANCE")) {
      QString ioid = QString::fromStdString(GetStrAttr(i, "IOID"));
      AddStateItem(FcbInstance, GetIntAttr(i, "STATE", 0), ioid, ioid);
    }
  int index = -1;
  // The wanted id counts only under its own template and is dropped once found. If it is missing
  // it stays set, which SelectAddress reads as a sign that the instance list must be fetched.
  if (!FWantIOID.empty() && FWantPOID == poid) {
    index = IndexOfId(FcbInstance, FWantIOID, 1);
    if (index > 0) FWantIOID.clear();
  }
  if (index < 0) index = IndexOfId(FcbInstance, current, 1);
  // A template list carries no instances: the chosen one stays until the
  // server's instance list of the template leaves it out.
  if (index < 0 && !current.empty() && t && !t->Node().child("INSTANCES") && FListedPOID == poid) {
    AddStateItem(FcbInstance, chosen.State, chosen.Text, QString::fromStdString(current), true);
    index = FcbInstance->count() - 1;
  }
  // Remembers which template this list belongs to. The test above compares it at the next refill,
  // so an instance is never kept under a different template.
  FListedPOID = poid;
  FcbInstance->setCurrentIndex(index < 0 ? 0 : index);
  FillTasks();
}

// Rebuilds the list and restores the choice by task name, not by TOID. A user on task "A" of one
// instance therefore stays on "A" after changing to another instance that lists a task of that
// name.
void TFrameLiveProp::FillTasks() {
  QSignalBlocker block(FcbTask);
  const TChosenItem chosen = ChosenItem(FcbTask);
  const QString &current = chosen.Text;
  FcbTask->clear();
  FcbTask->addItem(kNoTask, QString());
  auto instance = GetSelectedInstance();
  if (instance) {
    // LiveModel() needs no test here: an instance was found, so there is a model. The wanted TOID
    // becomes a name because the chooser is searched by text.
    if (!FWantTOID.empty() && FWantPOID == instance->GetPOID())
      if (auto task = LiveModel()->FindTask(instance->GetPOID(), FWantTOID, instance->GetIOID())) {
        FWantTask = task->GetName();
        FWantTOID.clear();
      }
    for (pugi::xml_node t : instance->Node().child("TASKS").children()) {
      if (t.type() != pugi::node_element) continue;
      AddStateItem(FcbTask, GetIntAttr(t, "STATE", 0), QString::fromStdString(GetStrAttr(t, "NAME")),
                   QString::fromStdString(GetStrAttr(t, "TOID")));
    }
  }
  int index = -1;
  if (!FWantTask.empty() && instance) {
    // The placeholder's text stands for the process and maps to index 0. A name that is not found
    // stays in FWantTask for the next refill.
    index = FWantTask == kNoTask ? 0 : FcbTask->findText(QString::fromStdString(FWantTask));
    if (index >= 0) FWantTask.clear();
  }
  if (index < 0 && !current.isEmpty()) index = FcbTask->findText(current);
  // An instance list (or a kept instance) carries no tasks: the chosen task
  // stays until the instance's task list leaves it out.
  const std::string instanceKey = ItemId(FcbTemplate) + "." + ItemId(FcbInstance);
  // An existing but empty TASKS element counts as listed, so the task is then dropped, not kept. A
  // kept instance gives a null pointer here and counts as not listed.
  const bool tasksListed = instance && instance->Node().child("TASKS");
  if (index < 0 && !current.isEmpty() && FcbInstance->currentIndex() > 0 && !tasksListed &&
      FListedInstance == instanceKey) {
    AddStateItem(FcbTask, chosen.State, current, QString::fromStdString(chosen.Id), true);
    index = FcbTask->count() - 1;
  }
  FListedInstance = instanceKey;
  FcbTask->setCurrentIndex(index < 0 ? 0 : index);
  ShowTaskData();
}

// Shows the deepest object found: the task, else the instance, else the template. The marks are
// cleared first because they belong to the object shown before.
void TFrameLiveProp::ShowTaskData() {
  FPropInbox->MarkRow("");
  FPropOutbox->MarkRow("");
  TPropertyNames names;
  TPropertyValues values;
  auto task = GetSelectedTask();
  auto instance = task ? nullptr : GetSelectedInstance();
  auto tmpl = task || instance ? nullptr : GetSelectedTemplate();
  if (task) {
    task->GetProperties(names, values);
    FPropSystem->SetRows(names, values);
    FPropWB->setVisible(false);
    // A task with state 0 or below shows no parameters: both grids are emptied and hidden.
    bool shown = task->GetState() > 0;
    FillParams(FPropInbox, shown ? task.get() : nullptr, "INBOX");
    FillParams(FPropOutbox, shown ? task.get() : nullptr, "OUTBOX");
    FPropInbox->setVisible(shown);
    FPropOutbox->setVisible(shown);
    FLog->SetDataObject(task.get());
  } else if (instance) {
    instance->GetProperties(names, values);
    FPropSystem->SetRows(names, values);
    FillParams(FPropInbox, instance.get(), "INBOX");
    FillParams(FPropOutbox, instance.get(), "OUTBOX");
    FillParams(FPropWB, instance.get(), "WHITEBOARD");
    for (TFrameMiniProp *grid : {FPropInbox, FPropOutbox, FPropWB}) grid->setVisible(true);
    FLog->SetDataObject(instance.get());
  } else {
    // With no template the name and value lists stay empty, which empties the system grid as well.
    if (tmpl) tmpl->GetProperties(names, values);
    FPropSystem->SetRows(names, values);
    for (TFrameMiniProp *grid : {FPropInbox, FPropOutbox, FPropWB}) {
      grid->Clear();
      grid->setVisible(true);
    }
    FLog->SetDataObject(nullptr);
  }
  UpdateButtons();
}

// Called at the end of each ShowTaskData, so the actions follow every refill and pick.
void TFrameLiveProp::UpdateButtons() {
  auto tmpl = GetSelectedTemplate();
  // Asks for the chooser's index, not Current(), so a kept instance also counts and the log tab
  // stays visible until the server's list arrives.
  bool instance = FcbInstance->currentIndex() > 0;
  FStartAction->setEnabled(tmpl && tmpl->GetExecutable());
  FDeleteTemplateAction->setEnabled(FcbTemplate->count() > 0 && tmpl != nullptr);
  for (QAction *a :
       {FDeleteInstanceAction, FKillAction, FPauseAction, FContinueAction, FRestartAction})
    a->setEnabled(tmpl && instance);
  FPages->setTabVisible(FPages->indexOf(FTabLog), instance);
}

bool TFrameLiveProp::LogTabShown() const { return FPages->isTabVisible(FPages->indexOf(FTabLog)); }

// Raises the events from the top level down. Going from P1 with I1 to P1 without an instance
// raises the instance and task events. Going from P1 to P2 with no instance on either side raises
// the template and task events but skips the instance event, unless it is forced.
void TFrameLiveProp::ReportChanges(const TChoice &before, bool forceTemplate, bool forceInstance) {
  // Taken once before the first event, so a handler that changes the choosers does not alter which
  // of the later events are raised here.
  TChoice now = Current();
  if (forceTemplate || now.POID != before.POID) {
    if (OnTemplateChanged) OnTemplateChanged();
  }
  if (forceInstance || now.POID != before.POID || now.IOID != before.IOID) {
    if (OnInstanceChanged && (forceInstance || !now.IOID.empty() || !before.IOID.empty())) OnInstanceChanged();
  }
  if (now.POID != before.POID || now.IOID != before.IOID || now.TOID != before.TOID) {
    if (OnTaskChanged) OnTaskChanged();
  }
}

// ---------------------------------------------------------------- refresh

void TFrameLiveProp::RefreshAll() {
  TChoice before = Current();
  FillTemplates();
  ReportChanges(before);
}

// Leaves the template chooser as it is, so a pending template is not resolved here.
void TFrameLiveProp::RefreshInstance() {
  TChoice before = Current();
  FillInstances();
  ReportChanges(before);
}

void TFrameLiveProp::RefreshTask() {
  TChoice before = Current();
  FillTasks();
  ReportChanges(before);
}

// Sets only the log's object; the choosers and grids stay as they are and no event is raised.
void TFrameLiveProp::RefreshLog() {
  if (auto task = GetSelectedTask()) FLog->SetDataObject(task.get());
  else if (auto instance = GetSelectedInstance()) FLog->SetDataObject(instance.get());
  else FLog->SetDataObject(nullptr);
}

// ---------------------------------------------------------------- user picks

void TFrameLiveProp::TemplatePicked() {
  // The box already holds the new item when activated arrives, so the old choice can no longer be
  // read. A POID that no template uses stands in for it and makes the comparison differ.
  TChoice before;
  before.POID = "\x01";  // a pick is always reported
  // A pick by the user overrides any target still waiting; otherwise a later refill would move the
  // choice away from it.
  FWantPOID.clear();
  FWantIOID.clear();
  FWantTOID.clear();
  FWantTask.clear();
  FillInstances();
  ReportChanges(before);
}

void TFrameLiveProp::InstancePicked() {
  TChoice before = Current();
  before.IOID = "\x01";
  FWantIOID.clear();
  FWantTOID.clear();
  FWantTask.clear();
  FillTasks();
  // The template stays: report from the instance level down.
  before.POID = Current().POID;
  // Forces the instance event, so that picking "<Template>" is reported too although its IOID is
  // empty.
  ReportChanges(before, false, true);
}

void TFrameLiveProp::TaskPicked() {
  TChoice before = Current();
  // Only the task level is made to differ, so just the task event is raised.
  before.TOID = "\x01";
  FWantTOID.clear();
  FWantTask.clear();
  ShowTaskData();
  ReportChanges(before);
}

// Returns false when the chooser does not list the name.
bool TFrameLiveProp::SelectTemplate(const std::string &name, bool start) {
  int index = FcbTemplate->findText(QString::fromStdString(name));
  if (index < 0) {
    // Set before OnTemplateMissing is called, so that a handler which refills the choosers at once
    // already finds the name.
    FPendingName = name;
    FPendingStart = start;
    if (OnTemplateMissing) OnTemplateMissing();
    return false;
  }
  TChoice before = Current();
  {
    QSignalBlocker block(FcbTemplate);
    FcbTemplate->setCurrentIndex(index);
  }
  FillInstances();
  if (start) {
    StartClicked();
    return true;
  }
  // The template event is forced, so choosing the template that is already shown asks for its
  // instance list again.
  ReportChanges(before, true);
  return true;
}

// Goes as deep as the model allows and leaves the rest in the FWant* fields. These must be set
// before FillInstances, which uses and clears them.
void TFrameLiveProp::SelectAddress(const std::string &poid, const std::string &ioid) {
  FWantPOID = poid;
  FWantIOID = ioid;
  int index = IndexOfId(FcbTemplate, poid);
  TZQRLiveDataModel *m = LiveModel();
  if (index < 0 && m && m->FindTemplate(poid)) {
    // Listed in the model but not yet in the chooser.
    FillTemplates();
    index = IndexOfId(FcbTemplate, poid);
  }
  if (index < 0) {
    // FillTemplates resolves this id at a later refill, and the FWant* ids then lead on to the
    // instance and the task.
    FPendingPOID = poid;
    if (OnTemplateMissing) OnTemplateMissing();
    return;
  }
  TChoice before = Current();
  {
    QSignalBlocker block(FcbTemplate);
    FcbTemplate->setCurrentIndex(index);
  }
  FillInstances();
  // An instance or task not yet listed needs the server's lists first.
  bool needInstances = !FWantIOID.empty();
  bool needTasks = !needInstances && (!FWantTOID.empty() || !FWantTask.empty());
  ReportChanges(before, needInstances, needTasks);
}

void TFrameLiveProp::SelectTaskByName(const std::string &name) {
  int index = name == kNoTask ? 0 : FcbTask->findText(QString::fromStdString(name));
  if (index < 0 || (index == 0 && name != kNoTask)) {
    // Not listed yet: the name waits until FillTasks runs with a chosen instance that has this
    // task. Nothing changes and no event is raised now.
    FWantTask = name;
    FWantPOID = ItemId(FcbTemplate);
    return;
  }
  TChoice before = Current();
  {
    QSignalBlocker block(FcbTask);
    // The signal is blocked and the change is reported through ReportChanges below, which raises
    // the task event only if the task differs.
    FcbTask->setCurrentIndex(index);
  }
  ShowTaskData();
  ReportChanges(before);
}

void TFrameLiveProp::SelectTaskAddress(const std::string &poid, const std::string &ioid, const std::string &toid) {
  // Must come before SelectAddress, whose refill of the tasks already looks for this id.
  FWantTOID = toid;
  SelectAddress(poid, ioid);
}

void TFrameLiveProp::MarkParameter(const std::string &taskName, int boxType, const std::string &paramName) {
  std::string chosen = FcbTask->currentIndex() > 0 ? FcbTask->currentText().toStdString() : std::string(kNoTask);
  // The task must be chosen before the row is marked, because ShowTaskData clears the marks.
  if (chosen != taskName) SelectTaskByName(taskName);
  bool task = FcbTask->currentIndex() > 0;
  TFrameMiniProp *grid = nullptr;
  // The two box types change sides with the level: type 3 is the input grid of a task but the
  // output grid of the process, and type 4 the reverse. Other types mark nothing.
  if (boxType == 3) grid = task ? FPropInbox : FPropOutbox;
  else if (boxType == 4) grid = task ? FPropOutbox : FPropInbox;
  if (grid) grid->MarkRow(paramName);
}

void TFrameLiveProp::ClearMarks() {
  FPropInbox->MarkRow("");
  FPropOutbox->MarkRow("");
}

// ---------------------------------------------------------------- buttons and links

void TFrameLiveProp::SignalClicked(int code) {
  if (auto task = GetSelectedTask()) {
    if (OnSignalTask) OnSignalTask(*task, code);
  } else if (auto instance = GetSelectedInstance()) {
    if (OnSignalInstance) OnSignalInstance(*instance, code);
  }
}

void TFrameLiveProp::StartClicked() {
  auto tmpl = GetSelectedTemplate();
  // Executability is checked here as well as on the button, because SelectTemplate calls this
  // method directly.
  if (tmpl && tmpl->GetExecutable() && OnStart) OnStart(*tmpl);
}

void TFrameLiveProp::DeleteTemplateClicked() {
  if (auto tmpl = GetSelectedTemplate())
    if (OnDeleteTemplate) OnDeleteTemplate(*tmpl);
}

void TFrameLiveProp::DeleteInstanceClicked() {
  if (auto instance = GetSelectedInstance())
    if (OnDeleteInstance) OnDeleteInstance(*instance);
}

// Jumps from a sub-process task to the instance it called. Other tasks, and those without a
// callee, do nothing.
void TFrameLiveProp::ProcessIDLink() {
  auto task = As<TZQRLiveSubProcess>(GetSelectedTask());
  if (task && task->HasCallee()) SelectAddress(task->GetCalleePOID(), task->GetCalleeIOID());
}

void TFrameLiveProp::ParentIDLink() {
  // The link belongs to the instance's properties, so it does nothing while a task is chosen. The
  // jump leads to the very task of the parent that holds this instance, not just to the parent.
  if (GetSelectedTask()) return;
  auto instance = GetSelectedInstance();
  if (instance && instance->HasParent())
    SelectTaskAddress(instance->GetParentPOID(), instance->GetParentIOID(), instance->GetParentTOID());
}

void TFrameLiveProp::PublishedLink() {
  // Publishing concerns the template, so the link works only when no instance is selected.
  if (GetSelectedInstance()) return;
  if (auto tmpl = GetSelectedTemplate())
    if (OnPublish) OnPublish(*tmpl);
}

void TFrameLiveProp::HostLink() {
  // Only activities carry a host; for other tasks the link does nothing.
  auto task = As<TZQRLiveActivity>(GetSelectedTask());
  if (task && OnShowHost) OnShowHost(task->GetHostName(), task->GetFullID());
}
