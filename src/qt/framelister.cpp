/*
 * Lists the items of one container of a data object, with a tool bar, an item count, actions on
 * the selection and drag and drop. CollectItems reads key and node pairs from the document,
 * ReloadExcept hands them to the inner list, and the list asks for each row's cell texts through a
 * callback. Model notifications lead either to a refresh of one row or to a new collection.
 * TFrameZQRLister picks columns, cell callback and tags by a kind number; since SetTags reloads at
 * once, it comes last in each configuration.
 */
#include "framelister.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QToolBar>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/base/utils.h"
#include "model/check/zqrchecker_facade.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrprogram.h"
#include "model/zqr/zqrresource.h"
#include "qt/draggers.h"
#include "qt/toolbaroverflow.h"
#include "qt/vdrapplication.h"

// ---------------------------------------------------------------- shared

void ForEachListObject(const TNamedNodes &items, TDataModel *model, const TListObjectCallback &callback,
                       TZQRFrame *) {
  if (!model || !callback) return;
  // Held across the whole loop, so that the callbacks' changes fall within one update of the
  // model.
  TUpdateGuard update(model, true);
  // Runs from the last item to the first; three items give 2, 1, 0. Testing before the decrement
  // keeps the unsigned index from being used after it wraps, also for an empty list.
  for (size_t i = items.size(); i-- > 0;) {
    pugi::xml_node node = items[i].second;
    if (!node) continue;
    // An element that an earlier callback removed (a cascade) is not visited.
    std::string oid = TDataModel::GetNodeOID(node);
    // The OID must still lead to this very node. An element without an OID cannot be looked up and
    // is visited without this test.
    if (!oid.empty() && model->FindNodeByOID(oid) != node) continue;
    TDataObjectPtr object = model->ObjectForNode(node);
    if (!object) continue;
    callback(object);
  }
}

TSelectionAction::TSelectionAction(const QString &caption, TListObjectCallback callback, TFrameLister *frame)
    : QAction(caption, frame), FCallback(std::move(callback)), FFrame(frame) {
  connect(this, &QAction::triggered, this, Guarded([this] { Run(); }));
}

void TSelectionAction::Run() {
  if (!FFrame || !FFrame->Model()) return;
  // Only an action marked Edits hands the model to the undo step; the others pass null.
  TUndoStep step(Edits ? FFrame->Model() : nullptr);
  ForEachListObject(FFrame->TheList()->GetSelection(), FFrame->Model(), FCallback, FFrame);
}

// ---------------------------------------------------------------- lister

TFrameLister::TFrameLister(QWidget *parent) : TZQRFrame(parent) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The tool bar with the item count at its bottom right; the count stays in
  // sight when the buttons overflow a narrow list.
  auto *bar = new QWidget(this);
  auto *barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(0, 0, 0, 0);
  barLayout->setSpacing(0);
  FToolBar = new QToolBar(bar);
  FToolBar->setObjectName("ToolBar");
  FToolBar->setIconSize(QSize(16, 16));
  FToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  InstallToolBarOverflow(FToolBar);
  auto *spacer = new QWidget(FToolBar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The spacer's action marks the end of the buttons: AddToolButton inserts in front of it, so
  // that buttons stay at the left.
  FCountSpacer = FToolBar->addWidget(spacer);
  barLayout->addWidget(FToolBar, 1);
  FCount = new QLabel(bar);
  FCount->setObjectName("LCount");
  QFont small = FCount->font();
  small.setPointSize(8);
  FCount->setFont(small);
  FCount->setAlignment(Qt::AlignRight | Qt::AlignBottom);
  FCount->setContentsMargins(2, 0, 4, 2);
  barLayout->addWidget(FCount, 0, Qt::AlignBottom);
  layout->addWidget(bar);
  FList = new TFrameTheList(this);
  FList->setObjectName("TheList");
  layout->addWidget(FList, 1);
  setAcceptDrops(true);

  FList->OnCellTexts = [this](TFrameTheList *, pugi::xml_node node, int, std::vector<std::string> &cells) {
    // The list may ask before a callback or model is set; the cells then stay as they came.
    if (!FCells || !Model() || !node) return;
    if (TDataObjectPtr item = Model()->ObjectForNode(node)) FCells(item.get(), cells);
  };
  FList->OnSelectionChanged = [this](TFrameThumbGrid *) { SelectionChanged(); };
  FList->OnDoubleClick = [this](TFrameThumbGrid *, int index) {
    // FLoading is set while SetDataObject reloads, so a double click delivered during that time is
    // dropped.
    if (!FLoading && FOnDoubleClick) FOnDoubleClick(this, index);
  };
  FList->OnStartDrag = [this](TFrameThumbGrid *) { StartDrag(); };
  // One column as wide as the list.
  FList->OnResize = [](TFrameThumbGrid *grid) { grid->SetCellWidth(grid->DGrid()->viewport()->width() - 30); };
  Reload();
}

void TFrameLister::SetDataObject(const TDataObject *object) {
  FData.Set(object);
  // Set before the reload, because the cell callback finds its objects through Model(). A null
  // object empties the list but leaves the model in place.
  if (object && object->Model()) SetModel(object->Model());
  FLoading = true;
  Reload();
  FLoading = false;
}

void TFrameLister::SetTags(const std::string &containerTag, const std::string &itemTag) {
  FContainer = containerTag;
  FItemTag = itemTag;
  // Reloads at once with whatever columns, filter and cell callback are set, so those have to be
  // in place before.
  Reload();
}

void TFrameLister::SetTags(const std::string &containerTag, const std::string &itemTag, const std::string &keyAttr) {
  // Stored before the two-argument overload reloads, or that reload would still use the old key.
  FKey = keyAttr;
  SetTags(containerTag, itemTag);
}

void TFrameLister::Reload() { ReloadExcept(pugi::xml_node()); }

TNamedNodes TFrameLister::CollectItems() const {
  TNamedNodes items;
  TDataObjectPtr data = FData.Resolve();
  // A missing container lists nothing; looking it up through the element
  // would create it, and showing a list must not change the document.
  if (data && !FContainer.empty() && !FItemTag.empty() && data->Node().child(FContainer.c_str())) {
    if (FFilter)
      ZQRCheckerFacade().CollectFilteredChildAttrValues(data.get(), FContainer, FItemTag, FKey, items, FFilter);
    else
      ZQRCheckerFacade().CollectChildAttrValuesWithNodes(data.get(), FContainer, FItemTag, FKey, items);
  }
  return items;
}

void TFrameLister::ReloadIfStale() {
  // Keys and nodes are both compared, in order, so an element replaced by another with the same
  // key also counts as a change.
  if (CollectItems() != FList->Items()) Reload();
}

void TFrameLister::ReloadExcept(pugi::xml_node gone) {
  TNamedNodes items = CollectItems();
  // Matched by node, not by key, so that another item with an equal key stays listed.
  if (gone) std::erase_if(items, [gone](const auto &item) { return item.second == gone; });
  // The current item stays current when it is still listed.
  std::string current;
  // Taken before SetItems replaces the list that the index refers to.
  if (FList->Current() >= 0) current = FList->Items()[FList->Current()].first;
  bool keep = static_cast<int>(items.size()) == FList->Count();
  FList->SetItems(items);
  // Only a changed number of items needs the key selected again. When five items become four and
  // the current one remains, it is found by key; when it was the one that went, nothing is
  // selected here.
  if (!current.empty() && !keep && FList->IndexOf(current) >= 0) FList->SelectObject(current);
  FCountText = FormatCount(FNoun, static_cast<long long>(items.size()));
  FCount->setText(QString::fromStdString(FCountText));
  if (OnCount) OnCount(this, FCountText);
  // The current item may have gone with the reload, so the buttons are set again.
  UpdateSelectionActions();
}

// Compares nodes instead of keys, since keys such as an event's time need not be unique. Returns
// -1 for a node that is not listed.
int TFrameLister::IndexOfNode(pugi::xml_node node) const {
  const TNamedNodes &items = FList->Items();
  for (int i = 0; i < static_cast<int>(items.size()); ++i)
    if (items[i].second == node) return i;
  return -1;
}

void TFrameLister::OnModelRefresh(TDataObject *object) {
  // Without a node or an OID the change cannot be tied to a row, so everything is read again.
  if (!object || !object->Node() || object->GetOID().empty()) {
    Reload();
    return;
  }
  int index = IndexOfNode(object->Node());
  // A listed element costs one row's refresh. An unlisted one of the item class may have just come
  // into the list, which needs a full reload.
  if (index >= 0) FList->RefreshIndex(index);
  else if (IsItem(object)) Reload();
  // Something the list does not show, such as a view a task was dropped on.
  else ReloadIfStale();
}

void TFrameLister::OnObjectRemoved(TDataObject *object) {
  // The element is still in the document: it is left out of the new list.
  if (object && IsItem(object)) ReloadExcept(object->Node());
}

void TFrameLister::OnObjectAdded(TDataObject *object) {
  if (object && IsItem(object)) Reload();
  else FList->RefreshItem();
}

QAbstractButton *TFrameLister::AddToolButton(QAction *action) {
  // A null action stands for a separator, which has no button to return.
  if (!action) {
    FToolBar->insertSeparator(FCountSpacer);
    return nullptr;
  }
  FToolBar->insertAction(FCountSpacer, action);
  return qobject_cast<QAbstractButton *>(FToolBar->widgetForAction(action));
}

QAction *TFrameLister::AddDeleteAction() {
  TSelectionAction *a = AddSelectionAction(
      "Delete",
      [this](TDataObjectPtr &object) {
        pugi::xml_node node = object->Node();
        // Looked up for each object, because the list may have changed since the selection was
        // taken.
        int index = IndexOfNode(node);
        // The current item is given up before its element is deleted, so that the list does not
        // keep pointing at it.
        if (index >= 0 && index == FList->Current()) FList->SetCurrent(-1);
        if (TDataModel *m = object->Model()) m->DeleteObject(object.get());
      },
      this);
  a->setObjectName("A_ListDelete");
  // Makes Run open an undo step on the model, so that deleting a whole selection falls within one
  // step.
  a->Edits = true;
  // The shortcut and the Edit menu entry come with activation.
  TFrameActionDef def;
  def.Name = "A_ListDeleteMenu";
  def.Caption = "Delete";
  def.Shortcut = QKeySequence(Qt::Key_Delete);
  def.Menu = "Edit";
  // The menu action and the button's action are separate objects, so the guarded pointer turns
  // null if the button's action is destroyed first.
  QPointer<TSelectionAction> real = a;
  def.Execute = [real] {
    if (real && real->isEnabled()) real->Run();
  };
  QAction *menu = AddFrameAction(def);
  // The menu entry follows the button's state as it changes.
  connect(a, &QAction::changed, menu, [real, menu] {
    if (real) menu->setEnabled(real->isEnabled());
  });
  // The changed signal reports later changes only, so the state at the start is copied once.
  menu->setEnabled(a->isEnabled());
  return a;
}

QAction *TFrameLister::AddSelectAllAction() {
  TFrameActionDef def;
  def.Name = "A_ListSelectAll";
  def.Caption = "Select All";
  def.Shortcut = QKeySequence(Qt::CTRL | Qt::Key_A);
  def.Menu = "Edit";
  def.Execute = [this] { FList->SelectAll(); };
  return AddFrameAction(def);
}

TSelectionAction *TFrameLister::AddSelectionAction(const QString &caption, TListObjectCallback callback,
                                                   TFrameLister *frame) {
  // With another frame given, Run works on that frame's selection and model, while the button sits
  // in this list's tool bar and is enabled by this list's current item.
  auto *a = new TSelectionAction(caption, std::move(callback), frame ? frame : this);
  // Enabled as the current item comes and goes (UpdateSelectionActions).
  FSelectionActions.push_back(a);
  AddToolButton(a);
  a->setEnabled(FList->Current() >= 0);
  return a;
}

void TFrameLister::UpdateSelectionActions() {
  for (auto &a : FSelectionActions)
    if (a) a->setEnabled(FList->Current() >= 0);
}

void TFrameLister::SelectionChanged() {
  // The buttons are up to date before the pick callback runs, so that it sees their new state.
  UpdateSelectionActions();
  if (FOnPick) FOnPick(this);
}

void TFrameLister::SelectNamed(const TDataObject *object) {
  // Rows are keyed by the list's key attribute; an element without one is
  // no row (it must not pick the first row that lacks it too).
  std::string key = object && object->Node() ? object->Str(FKey.c_str()) : std::string();
  if (!key.empty()) FList->SelectObject(key);
  else FList->ClearSelection();
}

TDataObjectPtr TFrameLister::GetSelectedObject() const {
  pugi::xml_node node = FList->GetCurrentObject();
  // Null when no item is current, when no model is set or when the node has no object.
  return node && Model() ? Model()->ObjectForNode(node) : nullptr;
}

// ---------------------------------------------------------------- drag and drop

TListSelectionDragger *TFrameLister::MakeDragger() const {
  TNamedNodes selection = FList->GetSelection();
  // No dragger is made for an empty selection, and StartDrag then begins no drag. Otherwise the
  // caller owns the new object.
  if (selection.empty() || !Model()) return nullptr;
  return new TListSelectionDragger(Model(), selection);
}

void TFrameLister::StartDrag() {
  TListSelectionDragger *data = MakeDragger();
  if (!data) return;
  auto *drag = new QDrag(this);
  // From here on the drag owns the dragger.
  drag->setMimeData(data);
  // Returns only when the drag has ended; copy is the default among the two actions offered.
  drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

bool TFrameLister::AcceptsDrop(const QMimeData *data) const {
  // Mime data of another class, such as dropped text or files, is refused, and so is everything
  // while the list has no data element or no OnDrop callback.
  return qobject_cast<const TListSelectionDragger *>(data) && !FData.Empty() && FData.Node() && OnDrop;
}

bool TFrameLister::DropItems(const TListSelectionDragger &dragger) {
  // Tested again, since DropItems can be called without the drag events that ask AcceptsDrop
  // first.
  if (!AcceptsDrop(&dragger) || !dragger.Model()) return false;
  TNamedNodes items;
  // The names stay empty because ForEachListObject reads only the nodes. It visits them from the
  // last to the first, so OnDrop receives the items in that order.
  for (pugi::xml_node n : dragger.Nodes()) items.emplace_back(std::string(), n);
  // One step spans the whole loop, so that all dropped items belong to it.
  TUndoStep step(dragger.Model());
  ForEachListObject(items, dragger.Model(), [this](TDataObjectPtr &object) { OnDrop(this, object); }, this);
  return true;
}

void TFrameLister::dragEnterEvent(QDragEnterEvent *event) {
  if (AcceptsDrop(event->mimeData())) event->acceptProposedAction();
  else event->ignore();
}

void TFrameLister::dragMoveEvent(QDragMoveEvent *event) {
  if (AcceptsDrop(event->mimeData())) event->acceptProposedAction();
  else event->ignore();
}

void TFrameLister::dropEvent(QDropEvent *event) {
  if (auto *d = qobject_cast<const TListSelectionDragger *>(event->mimeData())) {
    Guarded([this, d] { DropItems(*d); })();
    event->acceptProposedAction();
  }
}

// ---------------------------------------------------------------- the kinds

namespace {
std::string Num(long long n) { return std::to_string(n); }

// Children of a container, read without creating the container: showing a
// list never changes the document.
std::string Children(TDataObject *o, const char *container) {
  long long n = 0;
  // A missing container gives a null first child, so the loop does not run and the count is 0.
  // Only elements add 1; text and comments add 0.
  for (pugi::xml_node c = o->Node().child(container).first_child(); c; c = c.next_sibling())
    n += c.type() == pugi::node_element;
  return Num(n);
}

template <class T> T *Cast(TDataObject *o) { return dynamic_cast<T *>(o); }

// Fills six cells in a row, so the row needs at least from + 6 of them. Kind 5 passes 4 and fills
// cells 4 to 9 of its ten columns; kind 6 passes 5 and fills 5 to 10 of eleven.
void LiveTimes(TZQRLiveTimedObject *o, std::vector<std::string> &c, size_t from) {
  c[from] = o->GetReadyDT();
  c[from + 1] = o->GetStartDT();
  c[from + 2] = o->GetEndDT();
  c[from + 3] = o->GetWallText();
  c[from + 4] = o->GetCPUText();
  c[from + 5] = o->GetRealText();
}
} // namespace

void TFrameZQRLister::SetKind(int kind) {
  // The flag bit is masked off for the configuration only; FKind keeps the number as passed. Kind
  // 3 with the flag set is configured as 3.
  int config = static_cast<int>(static_cast<unsigned>(kind) & ~kKindFlag);
  FKind = kind;
  TElementRef data = DataObject();
  TDataObjectPtr object = data.Resolve();
  // The current item stays current across the new configuration.
  std::string current;
  if (TheList()->Current() >= 0) current = TheList()->Items()[TheList()->Current()].first;
  // The data is detached while columns, callback and tags change one after another. The reloads
  // that SetTags makes in between therefore find nothing, and no row is filled by a callback that
  // does not match its columns.
  SetDataObject(nullptr);
  // A number out of range changes nothing in the configuration; the data is then attached again to
  // the former one.
  if (config >= 0 && config < kKindCount) Configure(config);
  SetDataObject(object.get());
  // The key is looked up in the new list and dropped when that list has no such item.
  if (!current.empty() && TheList()->IndexOf(current) >= 0) TheList()->SelectObject(current);
}

void TFrameZQRLister::Configure(int kind) {
  // Empty tags make CollectItems return nothing until the chosen case sets its own.
  SetTags(std::string(), std::string(), "OID");
  SetFilter(nullptr);
  switch (kind) {
  case 0:
    SetItemClass<TZQRProgram>();
    SetColumns({"Name"});
    SetCellCallback([](TDataObject *o, std::vector<std::string> &c) { c[0] = o->Str("NAME"); });
    SetTags("PROGRAMS", "PROGRAM", "OID");
    break;
  case 1:
    SetItemClass<TZQRProgram>();
    SetColumns({"Name", "# of Inputs", "# of Outputs"});
    SetCellCallback([](TDataObject *o, std::vector<std::string> &c) {
      c[0] = o->Str("NAME");
      c[1] = Children(o, "INBOX");
      c[2] = Children(o, "OUTBOX");
    });
    SetTags("PROGRAMS", "PROGRAM", "OID");
    break;
  case 2:
    SetItemClass<TZQRProcess>();
    SetColumns({"Name", "Author", "Published", "# of Tasks", "# of Input Params", "# of Output Params"});
    SetCellCallback([](TDataObject *o, std::vector<std::string> &c) {
      auto *p = Cast<TZQRProcess>(o);
      // An object of another class leaves its cells as they came.
      if (!p) return;
      c[0] = p->Str("NAME");
      c[1] = p->GetAuthor();
      c[2] = p->GetExecutableText();
      c[3] = Children(p, "TASKS");
      c[4] = Children(p, "INBOX");
      c[5] = Children(p, "OUTBOX");
    });
    SetTags("PROCS", "PROC", "OID");
    break;
  case 3:
    SetItemClass<TZQRTask>();
    SetColumns({"", "Name", "Program/Process", "Activator", "Condition"});
    SetCellCallback([](TDataObject *o, std::vector<std::string> &c) {
      auto *t = Cast<TZQRTask>(o);
      if (!t) return;
      // The first, untitled column marks the class: 1 for a subprocess, 0 for any other task.
      c[0] = Cast<TZQRSubProcess>(o) ? "1" : "0";
      c[1] = t->Str("NAME");
      c[2] = t->GetReferenceName();
      c[3] = t->GetActivator();
      c[4] = t->GetCondition();
    });
    // Tasks and subprocesses share the container, so no single element name is given as item tag.
    SetTags("TASKS", "*", "OID");
    break;
  case 4:
    SetItemClass<TZQRLiveTemplate>();
    SetColumns({"ID", "Name", "Author", "Published", "Active", "Finished", "Failed", "Aborted", "Total"});
    SetCellCallback([](TDataObject *o, std::vector<std::string> &c) {
      auto *t = Cast<TZQRLiveTemplate>(o);
      if (!t) return;
      c[0] = t->GetPOID();
      c[1] = t->Str("NAME");
      c[2] = t->GetAuthor();
      c[3] = t->GetExecutableText();
      c[4] = Num(t->GetNumActive());
      c[5] = Num(t->GetNumFinished());
      c[6] = Num(t->GetNumFailed());
      c[7] = Num(t->GetNumAborted());
      c[8] = Num(t->GetNumTotal());
    });
    // Live records carry the server's ids, not OIDs.
    SetTags("PROCS", "PROCESS", "POID");
    break;
  case 5:
    SetItemClass<TZQRLiveInstance>();
    SetColumns({"ID", "State", "Host", "Owner", "Ready Date", "Start Date", "End Date", "Wall Time", "CPU Time",
                "Real Time"});
    SetCellCallback([](TDataObject *o, std::vector<std::string> &c) {
      auto *i = Cast<TZQRLiveInstance>(o);
      if (!i) return;
      c[0] = i->GetIOID();
      c[1] = Num(i->GetState());
      c[2] = i->GetHostName();
      c[3] = i->GetOwner();
      LiveTimes(i, c, 4);
    });
    SetTags("INSTANCES", "INSTANCE", "IOID");
    break;
  case 6:
    SetItemClass<TZQRLiveTask>();
    SetColumns({"", "ID", "Name", "State", "Host", "Ready Date", "Start Date", "End Date", "Wall Time", "CPU Time",
                "Real Time"});
    SetCellCallback([](TDataObject *o, std::vector<std::string> &c) {
      auto *t = Cast<TZQRLiveTask>(o);
      if (!t) return;
      // The other way round from kind 3: the derived class gives 0 here and all other live tasks
      // give 1.
      c[0] = Cast<TZQRLiveActivity>(o) ? "0" : "1";
      // Task and instance id are joined with a dot, so 12 and 3 show as 12.3; the row's key is
      // TOID alone.
      c[1] = t->GetTOID() + "." + t->GetIOID();
      c[2] = t->Str("NAME");
      c[3] = Num(t->GetState());
      c[4] = t->GetHostName();
      LiveTimes(t, c, 5);
    });
    SetTags("TASKS", "*", "TOID");
    break;
  case 7:
    SetItemClass<TZQRParameter>();
    SetColumns({"Name", "Value"});
    SetCellCallback([](TDataObject *o, std::vector<std::string> &c) {
      c[0] = o->Str("NAME");
      c[1] = o->Str("VALUE");
    });
    SetTags("INBOX", "PARAM", "OID");
    break;
  case 8:
  case 11:
  case 12:
    SetItemClass<TZQRLiveLog>();
    // The three log kinds share a class and differ in the third column and the container: 8 reads
    // LOG, while 11 and 12 read RESLOG.
    if (kind == 8) SetColumns({"Time", "State", "Host"});
    else if (kind == 11) SetColumns({"Time", "State", "Service"});
    else SetColumns({"Time", "State", ""});
    // The kind is captured by value, because the callback runs long after this call has returned.
    // For 12 it leaves the third cell alone, in line with the blank title.
    SetCellCallback([kind](TDataObject *o, std::vector<std::string> &c) {
      auto *l = Cast<TZQRLiveLog>(o);
      if (!l) return;
      c[0] = l->GetTime();
      c[1] = Num(l->GetWhat());
      if (kind == 8) c[2] = l->GetHost();
      else if (kind == 11) c[2] = l->GetServiceName();
    });
    if (kind == 8) SetTags("LOG", "EVENT", "TIME");
    else SetTags("RESLOG", "EVENT", "TIME");
    break;
  case 9:
    SetItemClass<TZQRResource>();
    SetColumns({"", "Name", "#"});
    SetCellCallback([](TDataObject *o, std::vector<std::string> &c) {
      bool group = Cast<TZQRGroup>(o) != nullptr;
      c[0] = group ? "1" : "0";
      c[1] = o->Str("NAME");
      // Only a group has members to count; other resources show an empty cell instead of 0.
      c[2] = group ? Children(o, "RESITEMS") : std::string();
    });
    SetTags("RESOURCES", "*", "OID");
    break;
  case 10:
    SetItemClass<TZQRGroupItem>();
    SetColumns({"", "Name"});
    SetCellCallback([](TDataObject *o, std::vector<std::string> &c) {
      auto *item = Cast<TZQRGroupItem>(o);
      if (!item || !o->Model()) return;
      // The item holds just a reference, so name and type come from the element it points to. A
      // reference that leads nowhere gives an empty tag and falls out at the test below.
      pugi::xml_node ref = o->Model()->FindNodeByOID(item->GetRef());
      std::string tag = ref ? ref.name() : "";
      // A reference to neither a host nor a group gets no cells.
      if (tag != "HOST" && tag != "GROUP") return;
      c[0] = tag == "GROUP" ? "1" : "0";
      c[1] = GetStrAttr(ref, "NAME");
    });
    // Keyed by REF, the id of the resource referred to, so selecting by key uses that id and not
    // one of the item's own.
    SetTags("RESITEMS", "RES", "REF");
    break;
  // Such a kind keeps the empty tags set at the top, so the list stays empty.
  default: break;
  }
}
