/*
 * Shows the processes of the root object as a sorted tree, each with a "Views" and a "Tasks"
 * folder, and keeps one selected process, view and task. Clicks, the Show calls and rebuilds meet
 * in Reselect, which moves the three selected-node pointers and then raises the change events.
 * Model notifications either retitle a node, remove one or run Rebuild, which reads the XML nodes
 * anew and finds the old selection again by OID, then by text. Nodes hold OIDs, not objects, so an
 * element is looked up at the moment it is needed. While code itself changes the tree, FUpdating
 * must be set, or the tree's own signals would be taken for the user's moves.
 */
#include "shell/framepackagetree.h"

#include <array>
#include <vector>

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrprogram.h"
#include "model/zqr/zqrresource.h"
#include "model/zqr/zqrview.h"
#include "qt/appev.h"
#include "qt/draggers.h"
#include "qt/elementref.h"
#include "qt/vdrapplication.h"

namespace {

// Image indexes of the node kinds.
enum : int {
  imgProcesses = 0,
  imgProcess = 1,
  imgViews = 2,
  imgControlFlow = 3,
  imgDataFlow = 4,
  imgTasks = 5,
  imgSubProcess = 6,
  imgActivity = 7,
  // From here on the indexes are selected variants: DrawImage paints the orange ground for every
  // index at or above this one, so a new plain picture has to go before it.
  imgProcessSel = 8,
  imgControlFlowSel = 9,
  imgDataFlowSel = 10,
  imgSubProcessSel = 11,
  imgActivitySel = 12,
  // Sizes the icon cache in Image and bounds its index check, so it stays last.
  imgCount = 13
};

// Nodes sort by text regardless of letter case, as the old tree did; equal
// texts fall back to the exact text so the order never depends on insertion.
class TPackageItem : public QTreeWidgetItem {
public:
  using QTreeWidgetItem::QTreeWidgetItem;
  // "beta" sorts after "Alpha" whatever the case; "Alpha" and "alpha" compare equal at first, and
  // the exact comparison then puts "Alpha" in front.
  bool operator<(const QTreeWidgetItem &other) const override {
    const QString a = text(0), b = other.text(0);
    int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
  }
};

// With a parent the item is appended to it and owned by it; without one it belongs to nobody until
// it is added to a tree.
TPackageItem *NewNode(QTreeWidgetItem *parent, const QString &text, TPackageNodeKind kind, int image,
                      const std::string &oid = std::string()) {
  auto *item = parent ? new TPackageItem(parent) : new TPackageItem();
  item->setText(0, text);
  item->setData(0, PackageKindRole, static_cast<int>(kind));
  // Folders get no OID, so OIDOf returns an empty string for them.
  if (!oid.empty()) item->setData(0, PackageOIDRole, QString::fromStdString(oid));
  item->setData(0, PackageImageRole, image);
  item->setIcon(0, TFramePackageTree::Image(image));
  return item;
}

// The item must not be null; callers that may hold a null item test it first.
TPackageNodeKind KindOf(const QTreeWidgetItem *item) {
  return static_cast<TPackageNodeKind>(item->data(0, PackageKindRole).toInt());
}

QString QStr(const std::string &s) { return QString::fromStdString(s); }
std::string StdStr(const QString &s) { return s.toStdString(); }

// Sets a flag for a scope and restores what was there.
class TFlagGuard {
public:
  // Remembers the old value instead of assuming false, so a guard inside another one leaves the
  // flag set until the outer scope ends.
  explicit TFlagGuard(bool &flag) : FFlag(flag), FOld(flag) { flag = true; }
  ~TFlagGuard() { FFlag = FOld; }
  TFlagGuard(const TFlagGuard &) = delete;
  TFlagGuard &operator=(const TFlagGuard &) = delete;

private:
  bool &FFlag;
  bool FOld;
};

// The little pictures of the tree: folders, processes, views and tasks, the
// selected ones drawn on an orange ground.
QPixmap DrawImage(int index) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, false);
  // Depends on the order of the enum: 7 (imgActivity) is plain, 8 (imgProcessSel) is selected.
  const bool selected = index >= imgProcessSel;
  if (selected) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 200, 90));
    p.drawRect(0, 0, 16, 16);
  }
  auto folder = [&](QColor c) {
    p.setPen(QColor(120, 90, 20));
    p.setBrush(c);
    p.drawRect(1, 4, 13, 10);
    p.drawRect(1, 2, 6, 2);
  };
  switch (index) {
  case imgProcesses: folder(QColor(250, 220, 110)); break;
  case imgViews: folder(QColor(170, 220, 170)); break;
  case imgTasks: folder(QColor(170, 200, 240)); break;
  case imgProcess:
  case imgProcessSel:
    p.setPen(QColor(20, 40, 120));
    p.setBrush(QColor(90, 130, 220));
    p.drawRect(2, 2, 11, 11);
    p.setPen(Qt::white);
    p.drawLine(5, 5, 10, 5);
    p.drawLine(5, 8, 10, 8);
    p.drawLine(5, 11, 8, 11);
    break;
  case imgControlFlow:
  case imgControlFlowSel:
  case imgDataFlow:
  case imgDataFlowSel: {
    // Both kinds of view share one drawing; control flow differs by the orange boxes and the
    // dotted line.
    const bool control = index == imgControlFlow || index == imgControlFlowSel;
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::white);
    p.drawRect(1, 1, 13, 13);
    p.setBrush(control ? QColor(230, 120, 60) : QColor(60, 160, 80));
    p.drawRect(3, 3, 4, 3);
    p.drawRect(8, 9, 4, 3);
    QPen line(QColor(40, 40, 40));
    if (control) line.setStyle(Qt::DotLine);
    p.setPen(line);
    p.drawLine(5, 6, 10, 9);
    break;
  }
  case imgActivity:
  case imgActivitySel:
    p.setPen(QColor(30, 30, 30));
    p.setBrush(QColor(255, 255, 210));
    p.drawRect(2, 4, 11, 8);
    break;
  case imgSubProcess:
  case imgSubProcessSel:
    p.setPen(QColor(30, 30, 30));
    p.setBrush(QColor(220, 235, 255));
    p.drawRect(1, 3, 13, 10);
    p.drawRect(3, 5, 9, 6);
    break;
  default: break;
  }
  return pm;
}

// The kind of a view is told from its name alone, so its picture is worked out again from the text
// each time the selection changes.
int ViewImage(const QString &name, bool selected) {
  bool control = IsControlFlowViewName(StdStr(name));
  if (selected) return control ? imgControlFlowSel : imgDataFlowSel;
  return control ? imgControlFlow : imgDataFlow;
}

} // namespace

// ---------------------------------------------------------------- widget

QMimeData *TPackageTreeWidget::mimeData(const QList<QTreeWidgetItem *> &items) const {
  // Without mime data Qt starts no drag, which is how the folder nodes are kept from being
  // dragged. The selection is single, so the first item is the only one.
  if (items.isEmpty() || !MakeDragData) return nullptr;
  return MakeDragData(items.first());
}

QStringList TPackageTreeWidget::mimeTypes() const { return {QString::fromLatin1(TDataObjectDragger::MimeType)}; }

// ---------------------------------------------------------------- frame

QIcon TFramePackageTree::Image(int index) {
  // One cache for all frames, filled on first use because a pixmap can only be drawn once the GUI
  // application runs. An index out of range gives a null icon.
  static std::array<QIcon, imgCount> images;
  if (index < 0 || index >= imgCount) return QIcon();
  if (images[index].isNull()) images[index] = QIcon(DrawImage(index));
  return images[index];
}

TFramePackageTree::TFramePackageTree(QWidget *parent) : TZQRFrame(parent) {
  setObjectName("FramePackageTree");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FTree = new TPackageTreeWidget(this);
  FTree->setObjectName("TVStructure");
  FTree->setColumnCount(1);
  FTree->header()->hide();
  FTree->setRootIsDecorated(false);
  FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FTree->setSelectionMode(QAbstractItemView::SingleSelection);
  FTree->setDragEnabled(true);
  FTree->setDragDropMode(QAbstractItemView::DragOnly);
  FTree->setContextMenuPolicy(Qt::CustomContextMenu);
  // Stays disabled until Rebuild finds a valid root and a model.
  FTree->setEnabled(false);
  FTree->MakeDragData = [this](QTreeWidgetItem *item) { return DragDataFor(item); };
  layout->addWidget(FTree);

  connect(FTree, &QTreeWidget::currentItemChanged, this,
          Guarded([this](QTreeWidgetItem *now, QTreeWidgetItem *) { CurrentChanged(now); }));
  connect(FTree, &QTreeWidget::itemCollapsed, this, Guarded([this](QTreeWidgetItem *item) { Collapsed(item); }));
  // Opening a process opens its two folders as well. FUpdating is not asked here, because only the
  // expansion changes and not the selection.
  connect(FTree, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem *item) {
    if (item && KindOf(item) == TPackageNodeKind::Process)
      for (int i = 0; i < item->childCount(); ++i) item->child(i)->setExpanded(true);
  });
  CreateActions();
  // The actions are refreshed first, so the captions and enabled states in the popup fit the node
  // selected at this moment.
  connect(FTree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
    UpdateActions();
    FPopup->popup(FTree->viewport()->mapToGlobal(pos));
  });
}

TFramePackageTree::~TFramePackageTree() {
  // The tree widget goes after this frame: its last signals find no one.
  FTree->disconnect(this);
}

void TFramePackageTree::CreateActions() {
  FPopup = new QMenu(this);
  FPopup->setObjectName("PopupMenu1");
  // Registers the action with the frame and appends it to the popup, so the order of these calls
  // is the order of the menu.
  auto add = [this](const char *name, const char *caption, std::function<void()> run) {
    TFrameActionDef def;
    def.Name = QString::fromLatin1(name);
    def.Caption = QString::fromUtf8(caption);
    def.Execute = std::move(run);
    QAction *a = AddFrameAction(def);
    FPopup->addAction(a);
    return a;
  };
  A_ProcAdd = add("A_ProcAdd", "Add &Process", [this] {
    if (!FRoot || !Model()) return;
    TUndoStep step(Model());
    std::unique_ptr<TZQRProcess> process;
    {
      // The inner block ends the update guard before Changed() and SelectProcess: the latter finds
      // a process only through a node that is already in the tree.
      TUpdateGuard update(Model());
      process = ZQRDataFactory().NewProcess(FRoot);
    }
    if (!process) return;
    const std::string name = process->GetName();
    process->Changed();
    SelectProcess(name);
  });
  A_DelProcess = add("A_DelProcess", "&Delete Process", [this] {
    // Resolved before the selection is cleared, since SelectedProcess reads the OID from the node
    // that ClearProcessSelection lets go.
    auto process = SelectedProcess();
    if (!FSelProcess || !process || !Model()) return;
    TUndoStep step(Model());
    // Listeners hear that the process is deselected while the object still exists, and only then
    // is it deleted.
    ClearProcessSelection(true);
    Model()->DeleteObject(process.get());
  });
  FPopup->addSeparator();
  A_ProcAddA = add("A_ProcAddA", "Add &Activity", [this] {
    TUndoStep step(Model());
    if (auto process = SelectedProcess()) ZQRDataFactory().AddActivity(process.get());
  });
  A_ProcAddSP = add("A_ProcAddSP", "Add &SubProcess", [this] {
    TUndoStep step(Model());
    if (auto process = SelectedProcess()) ZQRDataFactory().AddSubProcess(process.get());
  });
  FPopup->addSeparator();
  A_ProcDelTask = add("A_ProcDelTask", "Delete &Task", [this] {
    auto task = SelectedTask();
    TUndoStep step(Model());
    if (task && Model()) Model()->DeleteObject(task.get());
  });
  FPopup->addSeparator();
  A_ProcAddView = add("A_ProcAddView", "Add &View", [this] {
    TUndoStep step(Model());
    if (auto process = SelectedProcess()) ZQRDataFactory().AddView(process.get());
  });
  for (QAction *a : {A_ProcAdd, A_DelProcess, A_ProcAddA, A_ProcAddSP, A_ProcDelTask, A_ProcAddView})
    a->setProperty("category", QStringLiteral("Process"));
  // Without a TAppEv instance, the direct calls to UpdateActions in this class still refresh the
  // actions.
  if (TAppEv *ev = TAppEv::Instance()) ev->AddUpdateHandler(this, [this] { UpdateActions(); });
  UpdateActions();
}

// The action stays the property of the caller: the popup only shows it, and removing it does not
// delete it. Null just takes the former one out.
void TFramePackageTree::SetDeleteViewAction(QAction *action) {
  if (FDelView) FPopup->removeAction(FDelView);
  FDelView = action;
  if (action) FPopup->addAction(action);
}

void TFramePackageTree::UpdateActions() {
  // Deleting a process needs a node whose OID still resolves to an object. The add actions are
  // enabled by the node alone and test the object when they run.
  const bool process = FSelProcess && SelectedProcess();
  A_DelProcess->setEnabled(process);
  A_DelProcess->setText(process ? "Delete " + FSelProcess->text(0) : QStringLiteral("Delete Process"));
  A_ProcAddA->setEnabled(FSelProcess != nullptr);
  A_ProcAddSP->setEnabled(FSelProcess != nullptr);
  A_ProcAddView->setEnabled(FSelProcess != nullptr);
  auto task = FSelTask ? SelectedTask() : nullptr;
  A_ProcDelTask->setEnabled(FSelTask != nullptr);
  // The caption uses the name of the task, while the node shows its key; the node text stands in
  // when the object can no longer be resolved.
  A_ProcDelTask->setText(FSelTask ? "Delete " + (task ? QStr(task->GetName()) : FSelTask->text(0))
                                  : QStringLiteral("Delete Task"));
}

// With a null root ShownStructure is empty and Rebuild leaves an empty, disabled tree.
void TFramePackageTree::SetRoot(TRootDataObject *root) {
  FRoot = root;
  RefreshFromModel();
}

// ---------------------------------------------------------------- lookups

std::string TFramePackageTree::OIDOf(QTreeWidgetItem *item) {
  return item ? StdStr(item->data(0, PackageOIDRole).toString()) : std::string();
}

// Exact comparison, letter case included, unlike the sort order. The first match in tree order
// wins when texts repeat; a null parent gives null, so a failed FolderOf can be passed straight
// in.
QTreeWidgetItem *TFramePackageTree::ChildWithText(QTreeWidgetItem *parent, const QString &text) {
  if (!parent) return nullptr;
  for (int i = 0; i < parent->childCount(); ++i)
    if (parent->child(i)->text(0) == text) return parent->child(i);
  return nullptr;
}

// Searches by kind and not by position: Rebuild creates "Views" first, but sorting puts "Tasks"
// before it.
QTreeWidgetItem *TFramePackageTree::FolderOf(QTreeWidgetItem *processNode, TPackageNodeKind folder) {
  if (!processNode) return nullptr;
  for (int i = 0; i < processNode->childCount(); ++i)
    if (KindOf(processNode->child(i)) == folder) return processNode->child(i);
  return nullptr;
}

// Returns a process node itself, the owning process for folders, views and tasks, and null for the
// "Processes" root, which has no parent.
QTreeWidgetItem *TFramePackageTree::ProcessNodeOf(QTreeWidgetItem *item) const {
  while (item && KindOf(item) != TPackageNodeKind::Process) item = item->parent();
  return item;
}

// Builds a new wrapper from the stored OID at each call and hands it to the caller, who has to
// test it for null.
std::unique_ptr<TZQRProcess> TFramePackageTree::SelectedProcess() const {
  return ResolveOID<TZQRProcess>(Model(), OIDOf(FSelProcess));
}
std::unique_ptr<TZQRTask> TFramePackageTree::SelectedTask() const {
  return ResolveOID<TZQRTask>(Model(), OIDOf(FSelTask));
}
std::unique_ptr<TZQRView> TFramePackageTree::SelectedView() const {
  return ResolveOID<TZQRView>(Model(), OIDOf(FSelView));
}

// Only nodes that stand for an element can be dragged. The new dragger is handed on through
// mimeData to Qt.
QMimeData *TFramePackageTree::DragDataFor(QTreeWidgetItem *item) const {
  if (!item) return nullptr;
  TPackageNodeKind kind = KindOf(item);
  if (kind != TPackageNodeKind::Process && kind != TPackageNodeKind::Task && kind != TPackageNodeKind::View)
    return nullptr;
  auto object = ResolveOID<TDataObject>(Model(), OIDOf(item));
  return object ? new TDataObjectDragger(object.get()) : nullptr;
}

// ---------------------------------------------------------------- rebuild

std::string TFramePackageTree::ShownStructure() const {
  // Makes one string of all that the tree shows, in document order, for comparison with FShown. A
  // process with OID 7 named "Main" gives "P7", \x1f, "Main", \x1e. The separators keep OID "1"
  // with text "2A" apart from OID "12" with text "A".
  std::string out;
  TDataModel *model = Model();
  if (!FRoot || !FRoot->Valid() || !model) return out;
  auto add = [&out](char kind, pugi::xml_node n, const std::string &text) {
    out += kind;
    out += GetStrAttr(n, "OID");
    out += '\x1f';
    out += text;
    out += '\x1e';
  };
  for (pugi::xml_node p = FRoot->Node().child("PROCS").child("PROC"); p; p = p.next_sibling("PROC")) {
    add('P', p, GetStrAttr(p, "NAME"));
    for (pugi::xml_node v = p.child("VIEWS").child("VIEW"); v; v = v.next_sibling("VIEW"))
      add('V', v, GetStrAttr(v, "NAME"));
    // Has to visit and skip the same elements as Rebuild and use the same texts; otherwise
    // RebuildIfStale would miss a change or rebuild for nothing.
    for (const char *tag : {"ACTIVITY", "SUBPROC"})
      for (pugi::xml_node t = p.child("TASKS").child(tag); t; t = t.next_sibling(tag))
        if (auto object = model->ObjectForNode(t)) add('T', t, object->GetKey());
  }
  return out;
}

// Walks the document but leaves the nodes, the selection and the events alone when nothing visible
// has changed.
void TFramePackageTree::RebuildIfStale() {
  if (ShownStructure() != FShown) Rebuild();
}

void TFramePackageTree::CatchUpWithModel() { RebuildIfStale(); }

// Replaces all nodes and selects again what was selected: by OID where the element survives, else
// by its old text, else the first process. The process is then reported afresh even when it is the
// same one, since listeners may hold outdated data.
void TFramePackageTree::Rebuild() {
  ++FRebuildCount;
  // Taken before the early return below, so an empty tree is recorded as well.
  FShown = ShownStructure();
  // 1. The names to find again, and what was reported so far.
  std::optional<std::string> process, view, task;
  // Copies are needed because clear() deletes the nodes that these texts come from.
  if (FSelProcess) process = StdStr(FSelProcess->text(0));
  if (FSelView) view = StdStr(FSelView->text(0));
  if (FSelTask) task = StdStr(FSelTask->text(0));
  // Elements that are still there are found by identity first: a task's
  // text changes with its program's name, a process's with its own.
  const std::string processOID = OIDOf(FSelProcess), viewOID = OIDOf(FSelView), taskOID = OIDOf(FSelTask);
  // The new nodes that carry the old OIDs: process, view and task, in that order.
  QTreeWidgetItem *byOID[3] = {nullptr, nullptr, nullptr};
  const bool hadView = FSelView != nullptr, hadTask = FSelTask != nullptr;
  TPackageNodeKind currentKind = FTree->currentItem() ? KindOf(FTree->currentItem()) : TPackageNodeKind::Process;
  // Dropped before clear() deletes the nodes. Reselect therefore starts without an old selection
  // and does not put the first view in place of a lost one.
  FSelProcess = FSelView = FSelTask = nullptr;

  {
    // Clearing and filling the tree changes the current item; without the flag CurrentChanged
    // would select nodes in the middle of the rebuild.
    TFlagGuard updating(FUpdating);
    // 2. Away with the old nodes.
    FTree->setUpdatesEnabled(false);
    // Sorting while items are inserted would reorder the tree again and again; it is done once at
    // the end.
    FTree->setSortingEnabled(false);
    FTree->clearSelection();
    FTree->clear();
    FProcesses = nullptr;
    // 3. No document: an empty, disabled tree.
    if (!FRoot || !FRoot->Valid() || !Model()) {
      FTree->setEnabled(false);
      FTree->setUpdatesEnabled(true);
      return;
    }
    // 4. Processes > process > Views / Tasks.
    FTree->setEnabled(true);
    FProcesses = NewNode(nullptr, QStringLiteral("Processes"), TPackageNodeKind::Processes, imgProcesses);
    pugi::xml_node procs = FRoot->Node().child("PROCS");
    TDataModel *model = Model();
    for (pugi::xml_node p = procs.child("PROC"); p; p = p.next_sibling("PROC")) {
      const std::string pOID = GetStrAttr(p, "OID");
      auto node = NewNode(FProcesses, QStr(GetStrAttr(p, "NAME")), TPackageNodeKind::Process, imgProcess, pOID);
      // The test for an empty OID keeps an element without the attribute from matching when
      // nothing was selected.
      if (!processOID.empty() && pOID == processOID) byOID[0] = node;
      // Both folders are made even when they stay empty, because FolderOf looks for them under the
      // selected process.
      auto *views = NewNode(node, QStringLiteral("Views"), TPackageNodeKind::Views, imgViews);
      for (pugi::xml_node v = p.child("VIEWS").child("VIEW"); v; v = v.next_sibling("VIEW")) {
        QString name = QStr(GetStrAttr(v, "NAME"));
        const std::string vOID = GetStrAttr(v, "OID");
        auto *item = NewNode(views, name, TPackageNodeKind::View, ViewImage(name, false), vOID);
        if (!viewOID.empty() && vOID == viewOID) byOID[1] = item;
      }
      auto *tasks = NewNode(node, QStringLiteral("Tasks"), TPackageNodeKind::Tasks, imgTasks);
      pugi::xml_node container = p.child("TASKS");
      for (const char *tag : {"ACTIVITY", "SUBPROC"}) {
        // The first letter of the tag decides: "ACTIVITY" gets imgActivity, "SUBPROC" gets
        // imgSubProcess. SetSelTaskNode later reads the kind of task back from this index.
        const int image = tag[0] == 'A' ? imgActivity : imgSubProcess;
        for (pugi::xml_node t = container.child(tag); t; t = t.next_sibling(tag)) {
          auto object = model->ObjectForNode(t);
          if (!object) continue;
          const std::string tOID = GetStrAttr(t, "OID");
          auto *item = NewNode(tasks, QStr(object->GetKey()), TPackageNodeKind::Task, image, tOID);
          if (!taskOID.empty() && tOID == taskOID) byOID[2] = item;
        }
      }
    }
    FTree->addTopLevelItem(FProcesses);
    FTree->setSortingEnabled(true);
    // Enabling sorting uses whatever order the header holds; this call fixes it to ascending by
    // text.
    FTree->sortItems(0, Qt::AscendingOrder);
    // "Views" and "Tasks" open with their process (see the expansion
    // handler), which costs nothing for the processes nobody opens.
    FProcesses->setExpanded(true);
    FTree->setUpdatesEnabled(true);
  }
  // 5. The same names again; a process is always selected when there is one.
  if (FProcesses->childCount() == 0) {
    if (process) Raise(OnSelProcessChange);
    if (hadView) Raise(OnSelViewChange);
    if (hadTask) Raise(OnSelTaskChange);
    UpdateActions();
    return;
  }
  // A view vanished by name leaves none: the first view stands in only for a
  // user's move to another process.
  if (byOID[0]) {
    process = StdStr(byOID[0]->text(0));
    if (byOID[1] && byOID[1]->parent()->parent() == byOID[0]) view = StdStr(byOID[1]->text(0));
    if (byOID[2] && byOID[2]->parent()->parent() == byOID[0]) task = StdStr(byOID[2]->text(0));
  }
  Reselect(process ? process : std::optional<std::string>(std::string()), view ? view : std::string(),
           task ? task : std::string(), true);
  // Reselect started with null pointers and cannot tell that a view or task was lost, so the loss
  // is reported here.
  if (hadView && !FSelView) Raise(OnSelViewChange);
  if (hadTask && !FSelTask) Raise(OnSelTaskChange);
  // The kind of node that was current before stays current.
  QTreeWidgetItem *current = FSelProcess;
  if (currentKind == TPackageNodeKind::Task && FSelTask) current = FSelTask;
  if (currentKind == TPackageNodeKind::View && FSelView) current = FSelView;
  TFlagGuard updating(FUpdating);
  FTree->setCurrentItem(current);
}

// ---------------------------------------------------------------- selection

void TFramePackageTree::Raise(const TTreeEvent &event) {
  if (event) event(this);
}

void TFramePackageTree::SetImage(QTreeWidgetItem *item, int index) {
  if (!item) return;
  item->setData(0, PackageImageRole, index);
  item->setIcon(0, Image(index));
}

// The former node gets its plain picture back, so FSelProcess must still point to a living item
// here; code that deletes nodes clears the pointer first.
void TFramePackageTree::SetSelProcessNode(QTreeWidgetItem *node) {
  if (FSelProcess && FSelProcess != node) SetImage(FSelProcess, imgProcess);
  FSelProcess = node;
  if (node) SetImage(node, imgProcessSel);
}

void TFramePackageTree::SetSelViewNode(QTreeWidgetItem *node) {
  if (FSelView && FSelView != node) SetImage(FSelView, ViewImage(FSelView->text(0), false));
  FSelView = node;
  if (node) SetImage(node, ViewImage(node->text(0), true));
}

// The node kind is Task for activities and subprocesses alike, so the stored image index tells
// them apart: 6 and 11 belong to subprocesses, other values to activities.
void TFramePackageTree::SetSelTaskNode(QTreeWidgetItem *node) {
  auto taskImage = [](QTreeWidgetItem *item, bool selected) {
    const int now = item->data(0, PackageImageRole).toInt();
    const bool sub = now == imgSubProcess || now == imgSubProcessSel;
    return sub ? (selected ? imgSubProcessSel : imgSubProcess) : (selected ? imgActivitySel : imgActivity);
  };
  if (FSelTask && FSelTask != node) SetImage(FSelTask, taskImage(FSelTask, false));
  FSelTask = node;
  if (node) SetImage(node, taskImage(node, true));
}

// Without a selected task nothing happens and no event is raised. Like the two methods below, it
// changes the pointer and the picture but not the highlighted row of the tree.
void TFramePackageTree::ClearTaskSelection(bool report) {
  if (!FSelTask) return;
  SetSelTaskNode(nullptr);
  if (report) Raise(OnSelTaskChange);
}

void TFramePackageTree::ClearViewSelection(bool report) {
  if (!FSelView) return;
  SetSelViewNode(nullptr);
  if (report) Raise(OnSelViewChange);
}

void TFramePackageTree::ClearProcessSelection(bool report) {
  if (!FSelProcess) return;
  SetSelProcessNode(nullptr);
  if (report) Raise(OnSelProcessChange);
}

// Moves all three selections at once and raises the events last, so every handler finds a matching
// process, view and task. An event goes out when the OID changed, or, with report set, for
// whatever is selected now.
void TFramePackageTree::Reselect(const std::optional<std::string> &processName,
                                 const std::optional<std::string> &viewName,
                                 const std::optional<std::string> &taskName, bool report) {
  if (!FProcesses || FProcesses->childCount() == 0) return;
  // Read before the pointers move. Comparing OIDs rather than texts makes a view of the same name
  // in another process count as a change.
  const std::string oldProcess = OIDOf(FSelProcess), oldView = OIDOf(FSelView), oldTask = OIDOf(FSelTask);
  const bool viewWasSelected = FSelView != nullptr;
  // None stands for the text of the node selected now.
  const QString pname = processName ? QStr(*processName) : (FSelProcess ? FSelProcess->text(0) : QString());
  const QString vname = viewName ? QStr(*viewName) : (FSelView ? FSelView->text(0) : QString());
  // A name carried over can match in the new process: with task "Pay" selected in one process, a
  // move to another selects its "Pay" too, or no task when there is none.
  const QString tname = taskName ? QStr(*taskName) : (FSelTask ? FSelTask->text(0) : QString());

  QTreeWidgetItem *process = pname.isEmpty() ? nullptr : ChildWithText(FProcesses, pname);
  // There is a child 0, because an empty tree returned at the top.
  if (!process) process = FProcesses->child(0);
  SetSelProcessNode(process);
  SetSelTaskNode(nullptr);

  QTreeWidgetItem *views = FolderOf(process, TPackageNodeKind::Views);
  QTreeWidgetItem *view = vname.isEmpty() ? nullptr : ChildWithText(views, vname);
  // If "Flow" was selected and the new process has only "Main" and "Net", the view becomes "Main",
  // the first in sorted order. Without a view selected before, none is chosen.
  if (!view && viewWasSelected && views && views->childCount() > 0) view = views->child(0);
  SetSelViewNode(view);
  QTreeWidgetItem *tasks = FolderOf(process, TPackageNodeKind::Tasks);
  SetSelTaskNode(tname.isEmpty() ? nullptr : ChildWithText(tasks, tname));

  {
    TFlagGuard updating(FUpdating);
    process->setExpanded(true);
    // The folders are opened here as well, since a process that is already expanded sends no
    // itemExpanded signal.
    for (int i = 0; i < process->childCount(); ++i) process->child(i)->setExpanded(true);
  }
  UpdateActions();
  // A rebuild reports the process, and what it selected, afresh.
  if (report || OIDOf(FSelProcess) != oldProcess) Raise(OnSelProcessChange);
  if ((report && FSelView) || OIDOf(FSelView) != oldView) Raise(OnSelViewChange);
  if ((report && FSelTask) || OIDOf(FSelTask) != oldTask) Raise(OnSelTaskChange);
}

void TFramePackageTree::SelectProcess(const std::optional<std::string> &name) {
  if (!FProcesses) return;
  // No name clears the process only; the view and task pointers stay as they are.
  if (!name) {
    TFlagGuard updating(FUpdating);
    FTree->clearSelection();
    ClearProcessSelection(true);
    return;
  }
  QTreeWidgetItem *node = ChildWithText(FProcesses, QStr(*name));
  // An unknown name is ignored, so the fallback to the first process in Reselect is not reached
  // from here.
  if (!node || node == FSelProcess) return;
  Reselect(*name, std::nullopt, std::nullopt, false);
  // Reselect has already raised the events; the flag keeps setCurrentItem from going through
  // CurrentChanged a second time.
  TFlagGuard updating(FUpdating);
  FTree->setCurrentItem(node);
}

void TFramePackageTree::ShowProcess(TZQRProcess *process) {
  SelectProcess(process ? std::optional<std::string>(process->GetName()) : std::nullopt);
}

// Looks only among the tasks of the selected process, and by key, the text the nodes show. A null
// task clears the selection; one that is not found changes nothing.
void TFramePackageTree::ShowTask(TZQRTask *task) {
  if (!FSelProcess) return;
  if (!task) {
    TFlagGuard updating(FUpdating);
    if (FSelTask) FSelTask->setSelected(false);
    ClearTaskSelection(true);
    return;
  }
  QTreeWidgetItem *node = ChildWithText(FolderOf(FSelProcess, TPackageNodeKind::Tasks), QStr(task->GetKey()));
  if (!node || node == FSelTask) return;
  // No view name is given, so the view now selected is kept.
  Reselect(StdStr(FSelProcess->text(0)), std::nullopt, StdStr(node->text(0)), false);
  TFlagGuard updating(FUpdating);
  FTree->setCurrentItem(node);
}

void TFramePackageTree::ShowView(TZQRView *view) {
  if (!FSelProcess) return;
  // A null view and a view without a name both clear the view selection.
  const std::string name = view ? view->GetName() : std::string();
  if (name.empty()) {
    TFlagGuard updating(FUpdating);
    if (FSelView) FSelView->setSelected(false);
    ClearViewSelection(true);
    return;
  }
  QTreeWidgetItem *node = ChildWithText(FolderOf(FSelProcess, TPackageNodeKind::Views), QStr(name));
  if (!node || node == FSelView) return;
  Reselect(StdStr(FSelProcess->text(0)), name, std::nullopt, false);
  TFlagGuard updating(FUpdating);
  FTree->setCurrentItem(node);
}

// Handles moves of the current item made by the user. The current item is null when the tree loses
// its last node, and changes made under FUpdating or during a notification are not the user's.
void TFramePackageTree::CurrentChanged(QTreeWidgetItem *item) {
  if (FUpdating || Notifying() || !item) return;
  QTreeWidgetItem *process = ProcessNodeOf(item);
  // Below, process is used without a test for tasks and views, since Rebuild hangs these under a
  // process node.
  switch (KindOf(item)) {
  case TPackageNodeKind::Process:
    Reselect(StdStr(item->text(0)), std::nullopt, std::nullopt, false);
    break;
  case TPackageNodeKind::Task:
    Reselect(StdStr(process->text(0)), std::nullopt, StdStr(item->text(0)), false);
    break;
  case TPackageNodeKind::View:
    Reselect(StdStr(process->text(0)), StdStr(item->text(0)), std::nullopt, false);
    break;
  case TPackageNodeKind::Tasks:
  case TPackageNodeKind::Views: {
    // A click on a folder of another process selects that process alone: no view or task of the
    // same name is searched, unlike a click on the process itself.
    if (process != FSelProcess) {
      // The other process's view and task are not this one's.
      ClearViewSelection(true);
      ClearTaskSelection(true);
      SetSelProcessNode(process);
      Raise(OnSelProcessChange);
    }
    UpdateActions();
    // Comes after the process event, so the handler already finds the right process selected.
    Raise(KindOf(item) == TPackageNodeKind::Tasks ? OnTaskRootClick : OnViewRootClick);
    break;
  }
  case TPackageNodeKind::Processes: Raise(OnProcessRootClick); break;
  }
}

// Closing the selected process drops its task but keeps the process and view, and is reported like
// a click on the root. Other processes may be closed without any effect.
void TFramePackageTree::Collapsed(QTreeWidgetItem *item) {
  if (FUpdating || !item || item != FSelProcess) return;
  ClearTaskSelection(true);
  UpdateActions();
  Raise(OnProcessRootClick);
}

// ---------------------------------------------------------------- notifications

void TFramePackageTree::RemoveNodeOf(const std::string &oid) {
  if (!FProcesses || oid.empty()) return;
  const QString key = QStr(oid);
  std::vector<QTreeWidgetItem *> stack{FProcesses};
  while (!stack.empty()) {
    QTreeWidgetItem *item = stack.back();
    stack.pop_back();
    if (item->data(0, PackageOIDRole).toString() == key) {
      if (item == FSelProcess) FSelProcess = nullptr;
      if (item == FSelView) FSelView = nullptr;
      if (item == FSelTask) FSelTask = nullptr;
      // Deleting the current item makes the tree choose another one, which must not pass for a
      // click.
      TFlagGuard updating(FUpdating);
      delete item;
      return;
    }
    for (int i = 0; i < item->childCount(); ++i) stack.push_back(item->child(i));
  }
}

void TFramePackageTree::OnModelRefresh(TDataObject *object) {
  // No object means that anything may have changed.
  if (!object) return Rebuild();
  const std::string oid = object->GetOID();
  if (auto *process = dynamic_cast<TZQRProcess *>(object)) {
    // The selected process is retitled in place, which keeps the expansion and the selection and
    // raises no selection events.
    if (FSelProcess && OIDOf(FSelProcess) == oid) {
      TFlagGuard updating(FUpdating);
      FSelProcess->setText(0, QStr(process->GetKey()));
      // The new text is on the node already; with the old string in FShown the next comparison
      // would rebuild the tree for nothing.
      FShown = ShownStructure();
      UpdateActions();
      return;
    }
    return Rebuild();
  }
  if (auto *task = dynamic_cast<TZQRTask *>(object)) {
    // The same shortcut for the selected task; a change to any other task rebuilds the tree.
    if (FSelTask && OIDOf(FSelTask) == oid) {
      TFlagGuard updating(FUpdating);
      FSelTask->setText(0, QStr(task->GetKey()));
      FShown = ShownStructure();
      UpdateActions();
      return;
    }
    return Rebuild();
  }
  // Elements the tree does not show.
  if (dynamic_cast<TBoxObject *>(object) || dynamic_cast<TZQRConst *>(object) ||
      dynamic_cast<TZQRParameter *>(object) || dynamic_cast<TEdgeObject *>(object) ||
      dynamic_cast<TZQRBinding *>(object) || dynamic_cast<TZQRBindingAction *>(object) ||
      dynamic_cast<TZQRSystemInterface *>(object))
    return;
  // A view changes at every edit of its boxes: the tree is built again only
  // when that edit added tasks (a drop makes one) or renamed something.
  if (dynamic_cast<TZQRView *>(object)) return RebuildIfStale();
  // Any other kind of element, such as a program, may change the keys that the task nodes show.
  Rebuild();
}

// A selected element is first deselected with its event, then its node is deleted, so handlers run
// while the node still exists.
void TFramePackageTree::OnObjectRemoved(TDataObject *object) {
  if (!object) return;
  const std::string oid = object->GetOID();
  if (dynamic_cast<TZQRTask *>(object)) {
    if (FSelTask && OIDOf(FSelTask) == oid) {
      ClearTaskSelection(true);
      RemoveNodeOf(oid);
    } else {
      Rebuild();
      RemoveNodeOf(oid);  // still in the document while it is announced
    }
  } else if (dynamic_cast<TZQRProcess *>(object)) {
    if (FSelProcess && OIDOf(FSelProcess) == oid) {
      // View and task are cleared too, because their nodes are deleted together with the process
      // node.
      ClearProcessSelection(true);
      ClearViewSelection(true);
      ClearTaskSelection(true);
      RemoveNodeOf(oid);
    } else {
      Rebuild();
      RemoveNodeOf(oid);
    }
  } else if (dynamic_cast<TZQRView *>(object)) {
    if (FSelView && OIDOf(FSelView) == oid) ClearViewSelection(true);
    // For a view, removing its one node is enough and the rest of the tree keeps its state.
    RemoveNodeOf(oid);
  }
  UpdateActions();
}

// Additions of other kinds are ignored, and so is a null object, for which every cast yields null.
void TFramePackageTree::OnObjectAdded(TDataObject *object) {
  if (dynamic_cast<TZQRTask *>(object) || dynamic_cast<TZQRView *>(object) || dynamic_cast<TZQRProcess *>(object))
    Rebuild();
}
