/*
 * Shows four linked lists, of templates, instances, tasks and box parameters, where the row picked
 * in one decides what the lists below it hold. A pick goes to an event handler if one is set and
 * the row still resolves; otherwise the lists below are rebuilt at once through ShowInstances,
 * ShowTasks and ShowParams, in that order. FShownPOID and FShownIOID record whose children are
 * listed, and the lookups of the selected instance and task depend on them. Reloads raise
 * FUpdating, so the row changes they cause are not taken for picks by the user.
 */
#include "framekvctable.h"

#include <QActionGroup>
#include <QGroupBox>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/zavroclient.h"
#include "model/base/utils.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrlive.h"
#include "qt/appev.h"
#include "qt/base/listlayout.h"
#include "qt/framelister.h"
#include "qt/framethumbgrid.h"
#include "qt/vdrapplication.h"

namespace {

// The signal menu is built in this order, and each entry carries its code as data, by which
// SignalItem finds it again.
constexpr int kSignalCodes[] = {zsKill, zsStop, zsPause, zsContinue, zsRestart};
// In menu order.
constexpr int kFilterValues[] = {zfAll, zfActive, zfNonActive, zfFinished, zfFailed};

// The layout is created here because KVCLister and the constructor add their widgets through
// group->layout(), which would be null without it.
QGroupBox *KVCGroup(const QString &name, const QString &title, QWidget *parent) {
  auto *g = new QGroupBox(title, parent);
  g->setObjectName(name);
  auto *l = new QVBoxLayout(g);
  l->setContentsMargins(2, 2, 2, 2);
  l->setSpacing(0);
  return g;
}

// SetKind comes before SetTags: the container and item tags are read back from the lister and
// passed on unchanged, and only the key is replaced.
TFrameZQRLister *KVCLister(QGroupBox *group, const QString &name, int kind, const char *key, const char *noun) {
  auto *lister = new TFrameZQRLister(group);
  lister->setObjectName(name);
  lister->SetKind(kind);
  // Live records carry no OID: the server's ids keep a row chosen across reloads.
  lister->SetTags(lister->ContainerTag(), lister->ItemTag(), key);
  lister->SetNoun(noun);
  group->layout()->addWidget(lister);
  return lister;
}

// The key (id) of the list's current row; empty without one.
std::string KVCCurrentKey(const TFrameLister *lister) {
  // Goes by the current row, not by the selection, and checks the index at both ends, so having no
  // current row gives an empty key and not a read outside the list.
  const TFrameTheList *list = lister->TheList();
  int i = list->Current();
  return i >= 0 && i < list->Count() ? list->Items()[i].first : std::string();
}

}  // namespace

// ---------------------------------------------------------------- TViewBoxAction

TViewBoxAction::TViewBoxAction(int box, QObject *parent) : QAction(parent), FBox(box) {
  setText("View " + BoxWord(box));
  setCheckable(true);
}

QString TViewBoxAction::BoxWord(int box) {
  switch (box) {
  case 0: return "Inbox";
  case 1: return "Outbox";
  case 2: return "Whiteboard";
  default: return {};
  }
}

// Box 0 and any unknown number share the inbox container, whereas BoxWord gives an empty word for
// an unknown number.
const char *TViewBoxAction::BoxContainer(int box) {
  switch (box) {
  case 1: return "OUTBOX";
  case 2: return "WHITEBOARD";
  default: return "INBOX";
  }
}

// ---------------------------------------------------------------- TFrameKVCTable

TFrameKVCTable::TFrameKVCTable(QWidget *parent) : TFrameLiveAbstract(parent) {
  setObjectName("FrameKVCTable");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The splitters are nested: templates above processes, and within the processes the instances
  // above a row of tasks and parameters.
  auto *split = new QSplitter(Qt::Vertical, this);
  FSplit = split;
  layout->addWidget(split);
  FGBTemplates = KVCGroup("GBTemplates", "Templates", split);
  FGBProcesses = KVCGroup("GBProcesses", "Processes", split);
  auto *inner = new QSplitter(Qt::Vertical, FGBProcesses);
  FGBProcesses->layout()->addWidget(inner);
  FGBInstances = KVCGroup("GBInstances", "Instances", inner);
  auto *lower = new QSplitter(Qt::Horizontal, inner);
  FGBTasks = KVCGroup("GBTasks", "Tasks", lower);
  FGBParams = KVCGroup("GBParams", "Inbox Parameters", lower);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 3);
  lower->setStretchFactor(0, 3);
  lower->setStretchFactor(1, 2);
  // Qt emits splitterMoved when the handle is dragged but not for setSizes, so FitTemplateRows
  // does not set this flag by its own resizing. Once the user has moved the divider, it stays
  // where it was put.
  connect(split, &QSplitter::splitterMoved, this, [this] { FDividerMoved = true; });

  FTemplates = KVCLister(FGBTemplates, "FLTemplates", 4, "POID", "template");
  FInstances = KVCLister(FGBInstances, "FLInstances", 5, "IOID", "instance");
  FTasks = KVCLister(FGBTasks, "FLTasks", 6, "TOID", "task");
  FParams = KVCLister(FGBParams, "FLParams", 7, "NAME", "parameter");
  FPopupBox = new QMenu(this);
  FPopupBox->setObjectName("PopupBox");
  FPopupSignal = new QMenu(this);
  FPopupSignal->setObjectName("PopupSignal");
  FPopupFilter = new QMenu(this);
  FPopupFilter->setObjectName("PopupFilter");

  // The parameter list has no pick handler, since no other list depends on it.
  FTemplates->SetOnPick([this](TFrameLister *l) { TemplatePicked(l); });
  FInstances->SetOnPick([this](TFrameLister *l) { InstancePicked(l); });
  FTasks->SetOnPick([this](TFrameLister *l) { TaskPicked(l); });
  if (TAppEv *ev = TAppEv::Instance()) ev->AddUpdateHandler(this, [this] { UpdateActions(); });
  // Comes last because it fills the menus and adds buttons to the listers created above.
  Setup();
}

TFrameKVCTable::~TFrameKVCTable() = default;

void TFrameKVCTable::Setup() {
  // A second run would add every button and menu entry again.
  if (FSetUp) return;
  FSetUp = true;
  // Signals.
  for (int code : kSignalCodes) {
    QAction *a = FPopupSignal->addAction(QString::fromStdString(SignalCaption(code)));
    a->setData(code);
    connect(a, &QAction::triggered, this, Guarded([this, code] { SignalChosen(code); }));
  }
  // Instance filter.
  auto *filters = new QActionGroup(this);
  for (int value : kFilterValues) {
    QAction *a = FPopupFilter->addAction(QString::fromStdString(InstanceFilterCaption(value)));
    a->setData(value);
    a->setCheckable(true);
    a->setChecked(value == FFilter);
    filters->addAction(a);
    connect(a, &QAction::triggered, this, Guarded([this, a] { FilterChosen(a); }));
  }

  // Templates: Start, Publish, Delete, Select All.
  FStart = new QAction("Start", this);
  FStart->setObjectName("A_Start");
  connect(FStart, &QAction::triggered, this, Guarded([this] {
            auto t = SelectedTemplate();
            // The template is looked up and tested again at the click, so the event is not raised
            // for a row that has since gone or is no longer executable.
            if (t && t->GetExecutable() && OnStart) OnStart(*t);
          }));
  FPublish = new QAction("Publish", this);
  FPublish->setObjectName("A_Publish");
  connect(FPublish, &QAction::triggered, this, Guarded([this] {
            if (auto t = SelectedTemplate())
              if (OnPublish) OnPublish(*t);
          }));
  FTemplates->AddToolButton(FStart);
  FTemplates->AddToolButton(FPublish);
  FTemplates->AddToolButton(nullptr);
  FTemplates->AddSelectionAction(
      "Delete",
      [this](TDataObjectPtr &object) {
        // Ownership moves from the list's object into the typed pointer; an object of another type
        // gives null and no event.
        auto t = As<TZQRLiveTemplate>(std::move(object));
        if (t && OnDeleteTemplate) OnDeleteTemplate(*t);
      },
      FTemplates);
  FTemplates->AddToolButton(FTemplates->AddSelectAllAction());

  // Instances: the box actions, Signal, Delete, the filter, Select All.
  auto *boxes = new QActionGroup(this);
  for (int box = 0; box < 3; ++box) {
    auto *a = new TViewBoxAction(box, this);
    FBoxActions[box] = a;
    boxes->addAction(a);
    FPopupBox->addAction(a);
    connect(a, &QAction::triggered, this, Guarded([this, a] { BoxChosen(a); }));
    FInstances->AddToolButton(a);
  }
  FInstances->AddToolButton(nullptr);
  FSignal = new QAction("Signal", this);
  FSignal->setObjectName("A_Signal");
  // The cast gives null when the added widget is not a QToolButton, so the button is checked here
  // before use.
  FSignalButton = qobject_cast<QToolButton *>(FInstances->AddToolButton(FSignal));
  if (FSignalButton) {
    FSignalButton->setMenu(FPopupSignal);
    // With InstantPopup a click only opens the menu and does not trigger FSignal itself; signals
    // are sent through SignalChosen.
    FSignalButton->setPopupMode(QToolButton::InstantPopup);
  }
  FInstances->AddSelectionAction(
      "Delete",
      [this](TDataObjectPtr &object) {
        auto i = As<TZQRLiveInstance>(std::move(object));
        if (i && OnDeleteInstance) OnDeleteInstance(*i);
      },
      FInstances);
  FInstances->AddToolButton(nullptr);
  // This action has no handler. It carries the button's caption, which FilterChosen rewrites
  // through defaultAction().
  auto *filter = new QAction("Show " + QString::fromStdString(InstanceFilterCaption(FFilter)), this);
  filter->setObjectName("A_Filter");
  FFilterButton = qobject_cast<QToolButton *>(FInstances->AddToolButton(filter));
  if (FFilterButton) {
    FFilterButton->setMenu(FPopupFilter);
    FFilterButton->setPopupMode(QToolButton::InstantPopup);
  }
  FInstances->AddToolButton(FInstances->AddSelectAllAction());

  // The box choice is also the parameter list's context menu.
  FParams->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FParams, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &pos) { FPopupBox->popup(FParams->mapToGlobal(pos)); });

  // Triggered, and not just checked, so that BoxChosen runs and gives the parameter list its
  // container. It stands at the end because that path finishes in UpdateActions, which uses the
  // actions created above.
  FBoxActions[0]->trigger();
}

QAction *TFrameKVCTable::SignalItem(int code) const {
  for (QAction *a : FPopupSignal->actions())
    if (a->data().toInt() == code) return a;
  return nullptr;
}

QAction *TFrameKVCTable::FilterItem(int filter) const {
  for (QAction *a : FPopupFilter->actions())
    if (a->data().toInt() == filter) return a;
  return nullptr;
}

// ---------------------------------------------------------------- binding

void TFrameKVCTable::SetRootData(const TDataObject *top) {
  // FUpdating is a counter and not a flag, so that nested reloads stay quiet until the outermost
  // one ends.
  ++FUpdating;
  // The root is kept so that RefreshTemplates can resolve it again later without being given it
  // anew.
  FRoot.Set(top);
  SetModel(top ? top->Model() : nullptr);
  FTemplates->SetDataObject(top);
  --FUpdating;
  UpdateActions();
}

void TFrameKVCTable::RefreshTemplates() {
  ++FUpdating;
  // The root is resolved afresh at each refresh. The temporary object lives until SetDataObject
  // returns, which is as long as this call needs its pointer.
  FTemplates->SetDataObject(FRoot.Resolve().get());
  --FUpdating;
  UpdateActions();
  FitTemplateRows();
}

// Gives the template group just the height its rows need and the rest to the processes. It does
// nothing while the page is hidden or has no height yet, or once the user has moved the divider.
void TFrameKVCTable::FitTemplateRows() {
  const QList<int> sizes = FSplit->sizes();
  const int total = sizes.value(0) + sizes.value(1);
  if (FDividerMoved || !isVisible() || total <= 0 || FGBTemplates->height() <= 0) return;
  TFrameTheList *list = FTemplates->TheList();
  const TThumbLayout &layout = list->Layout();
  // Everything of the group but the rows: title, tool bar, frame, header.
  const int chrome = FGBTemplates->height() - list->DGrid()->viewport()->height();
  const int rows = std::max(3, list->Count()) + layout.FixedRows;
  // Room for at least three rows is kept, and the group never takes more than half. With 60 pixels
  // of chrome, 5 templates, 1 fixed row and rows of 20, this is 60 + 6 * 20 + 2 = 182; of a total
  // of 600 that leaves 418 for the processes, while a total of 300 caps it at 150.
  const int wanted = std::min(chrome + rows * layout.RowHeight + 2, total / 2);
  if (wanted == sizes.value(0)) return;
  FSplit->setSizes({wanted, total - wanted});
}

void TFrameKVCTable::resizeEvent(QResizeEvent *event) {
  TFrameLiveAbstract::resizeEvent(event);
  FitTemplateRows();
}

void TFrameKVCTable::showEvent(QShowEvent *event) {
  TFrameLiveAbstract::showEvent(event);
  // Calls made while the page was hidden returned early, so the fitting is made up for here.
  FitTemplateRows();
}

TZQRLiveDataModel *TFrameKVCTable::LiveModel() const { return dynamic_cast<TZQRLiveDataModel *>(FRoot.Model()); }

std::unique_ptr<TZQRLiveTemplate> TFrameKVCTable::SelectedTemplate() const {
  // The row gives only its key; the template itself is looked up in the model each time. The
  // result is therefore null when the model no longer has it, and the caller owns the object it
  // gets.
  TZQRLiveDataModel *m = LiveModel();
  std::string poid = KVCCurrentKey(FTemplates);
  return m && !poid.empty() ? m->FindTemplate(poid) : nullptr;
}

std::unique_ptr<TZQRLiveInstance> TFrameKVCTable::SelectedInstance() const {
  // Only an instance of the template shown counts.
  TZQRLiveDataModel *m = LiveModel();
  std::string ioid = KVCCurrentKey(FInstances);
  return m && !FShownPOID.empty() && !ioid.empty() ? m->FindInstance(FShownPOID, ioid) : nullptr;
}

std::unique_ptr<TZQRLiveTask> TFrameKVCTable::SelectedTask() const {
  TZQRLiveDataModel *m = LiveModel();
  std::string toid = KVCCurrentKey(FTasks);
  // A task is looked up under the template and instance recorded as shown, so ShowInstances and
  // ShowTasks must have set both ids before.
  if (!m || FShownPOID.empty() || FShownIOID.empty() || toid.empty()) return nullptr;
  return m->FindTask(FShownPOID, toid, FShownIOID);
}

void TFrameKVCTable::ShowInstances() {
  ++FUpdating;
  // The template list may hold records a merge replaced: read it again first.
  auto tmpl = SelectedTemplate();
  // Recorded before the list is filled, since SelectedInstance looks up its rows under this id.
  // Without a template it becomes empty, and no instance or task counts as selected any more.
  FShownPOID = tmpl ? tmpl->GetPOID() : std::string();
  FInstances->SetDataObject(tmpl.get());
  FGBInstances->setTitle(tmpl ? QString::fromStdString(Fmt("Instances of %s", tmpl->GetName())) : "Instances");
  --FUpdating;
  UpdateActions();
}

void TFrameKVCTable::ShowTasks() {
  ++FUpdating;
  auto instance = SelectedInstance();
  // SelectedInstance above relies on FShownPOID, so this id is right only when ShowInstances has
  // run for the current template.
  FShownIOID = instance ? instance->GetIOID() : std::string();
  FTasks->SetDataObject(instance.get());
  FGBTasks->setTitle(instance ? QString::fromStdString(Fmt("Tasks of %s.%s", instance->GetName(), instance->GetIOID()))
                              : "Tasks");
  --FUpdating;
  UpdateActions();
}

void TFrameKVCTable::ShowParams() {
  ++FUpdating;
  std::string base = TViewBoxAction::BoxWord(FBoxKind).toStdString() + " Parameters";
  auto instance = SelectedInstance();
  // A task takes precedence over its instance, and without an instance no task is considered. The
  // caption follows the same choice: for the outbox of a task it reads "Outbox Parameters of",
  // then the name, the IOID and the TOID joined by dots.
  auto task = instance ? SelectedTask() : nullptr;
  std::string caption = base;
  if (task) {
    FParams->SetDataObject(task.get());
    caption = Fmt("%s of %s.%s.%s", base, task->GetName(), task->GetIOID(), task->GetTOID());
  } else if (instance) {
    FParams->SetDataObject(instance.get());
    caption = Fmt("%s of %s.%s", base, instance->GetName(), instance->GetIOID());
  } else {
    FParams->SetDataObject(nullptr);
  }
  FGBParams->setTitle(QString::fromStdString(caption));
  --FUpdating;
  UpdateActions();
}

void TFrameKVCTable::SetBoxKind(int index) {
  // An index outside 0 to 2 is ignored, and the present box stays.
  if (index < 0 || index > 2) return;
  FBoxKind = index;
  ++FUpdating;
  // The container has to be switched before ShowParams binds the object again, so that the rows
  // come from the new box.
  FParams->SetTags(TViewBoxAction::BoxContainer(index), "PARAM", "NAME");
  --FUpdating;
  ShowParams();
}

void TFrameKVCTable::RefreshBelowTemplates() {
  // The order runs from top to bottom: ShowTasks finds its instance through the FShownPOID set
  // here, and ShowParams finds its task through the FShownIOID that ShowTasks sets.
  ShowInstances();
  ShowTasks();
  ShowParams();
}

// ---------------------------------------------------------------- user actions

bool TFrameKVCTable::Quiet(const TFrameLister *lister) const {
  // Reloads of our own and model notifications move the lists, not the user.
  return FUpdating > 0 || lister->Notifying();
}

// When the event is raised, nothing below is reloaded here; only the actions are updated, and the
// lists keep their content until RefreshBelowTemplates or the single Show methods are called.
// Without a handler or a template the lists follow at once.
void TFrameKVCTable::TemplatePicked(TFrameLister *lister) {
  if (Quiet(lister)) return;
  auto tmpl = SelectedTemplate();
  if (OnTemplateSelected && tmpl) {
    OnTemplateSelected(*tmpl, FFilter);
    UpdateActions();
    return;
  }
  RefreshBelowTemplates();
}

// Works like TemplatePicked one level down: the instance list stays as it is, and only the tasks
// and parameters are rebuilt.
void TFrameKVCTable::InstancePicked(TFrameLister *lister) {
  if (Quiet(lister)) return;
  auto instance = SelectedInstance();
  if (OnInstanceSelected && instance) {
    OnInstanceSelected(*instance);
    UpdateActions();
    return;
  }
  ShowTasks();
  ShowParams();
}

void TFrameKVCTable::TaskPicked(TFrameLister *lister) {
  if (Quiet(lister)) return;
  auto task = SelectedTask();
  if (OnTaskSelected && task) {
    OnTaskSelected(*task);
    UpdateActions();
    return;
  }
  ShowParams();
}

void TFrameKVCTable::FilterChosen(QAction *item) {
  for (QAction *a : FPopupFilter->actions()) a->setChecked(false);
  item->setChecked(true);
  // The filter does not hide rows here. It is passed to OnTemplateSelected with the template, so
  // choosing one raises that event again for the current row.
  FFilter = item->data().toInt();
  if (FFilterButton) FFilterButton->defaultAction()->setText("Show " + item->text());
  auto tmpl = SelectedTemplate();
  if (OnTemplateSelected && tmpl) {
    OnTemplateSelected(*tmpl, FFilter);
    return;
  }
  RefreshBelowTemplates();
}

void TFrameKVCTable::BoxChosen(TViewBoxAction *action) {
  for (TViewBoxAction *a : FBoxActions) a->setChecked(false);
  SetBoxKind(action->Box());
  // Checked again after all were cleared, so a click on the box already chosen leaves it checked.
  action->setChecked(true);
}

void TFrameKVCTable::SignalChosen(int code) {
  FSignalCode = code;
  TZQRLiveDataModel *model = LiveModel();
  if (!model || FShownPOID.empty()) return;
  // The ids are copied before anything is sent, because a handler may cause the list to reload
  // while the loop runs.
  std::vector<std::string> ioids;
  for (const auto &item : FInstances->TheList()->GetSelection()) ioids.push_back(item.first);
  // The guard lives until the method returns and so spans all the signals of this selection.
  TUpdateGuard update(model, false);
  for (const std::string &ioid : ioids)
    if (auto instance = model->FindInstance(FShownPOID, ioid))
      if (OnSignal) OnSignal(*instance, FSignalCode);
}

void TFrameKVCTable::UpdateActions() {
  // FStart is null until Setup creates it, and the update handler is registered before Setup runs.
  if (!FStart) return;
  auto tmpl = SelectedTemplate();
  bool executable = tmpl && tmpl->GetExecutable();
  FStart->setEnabled(executable);
  FPublish->setEnabled(tmpl != nullptr);
  // The same action serves both directions: its text follows the template's state, and OnPublish
  // is raised either way.
  FPublish->setText(executable ? "Unpublish" : "Publish");
  bool instances = !FShownPOID.empty() && !FInstances->IsSelectionEmpty();
  // Signals go to the selected rows, so a current row alone is not enough. The setting read here
  // switches the action off whatever is selected.
  FSignal->setEnabled(instances && !GetOptions()->GetVDREnabled());
  bool bound = !FParams->DataObject().Empty();
  bool task = SelectedTask() != nullptr;
  // Without a bound instance or task all three boxes are disabled. The whiteboard, box 2, is
  // offered for an instance but not while a task is selected.
  for (TViewBoxAction *a : FBoxActions) a->setEnabled(bound && !(a->Box() == 2 && task));
}
