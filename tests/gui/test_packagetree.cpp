/*
 * Tests a tree widget that mirrors the processes, tasks and views of a document model and reports
 * to its owner what is selected. Each test fills a model, hands it to the tree with SetModel and
 * then SetRoot, and acts through mouse clicks, direct selection calls, menu actions or changes to
 * the model itself. Results are read from node texts and image numbers and from a log of the
 * tree's callbacks. The log is cleared between steps, so a comparison sees just the events of the
 * last step.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QAction>
#include <QTest>
#include <QTreeWidget>

#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrview.h"
#include "qstring_print.h"
#include "qt/draggers.h"
#include "shell/framepackagetree.h"

namespace {

// A small document: two processes with tasks of both kinds and a second
// data-flow view in one of them.
struct TTreeDoc {
  // The data classes are registered before the model is filled. Names mix upper and lower case and
  // are not created in sorted order, so the tests can tell sorting from creation order.
  TTreeDoc() {
    RegisterDataClasses();
    Model.New();
    auto &f = ZQRDataFactory();
    auto orders = f.NewProcess(Model.Root(), "Orders");
    f.NewActivity(orders.get(), "price");
    f.NewActivity(orders.get(), "Check");
    f.NewSubProcess(orders.get(), "Bill");
    f.AddView(orders.get(), "Detail");
    auto billing = f.NewProcess(Model.Root(), "billing");
    f.NewActivity(billing.get(), "Sum");
    f.AddView(billing.get(), "Detail");
    f.AddView(billing.get(), "Other");
  }
  TZQRDataModel Model;
};

// A null parent gives an empty list, so a missing folder shows up as a failed comparison and not
// as a crash.
QStringList PkTexts(QTreeWidgetItem *parent) {
  QStringList out;
  if (parent)
    for (int i = 0; i < parent->childCount(); ++i) out << parent->child(i)->text(0);
  return out;
}

// -1 stands for a missing node; a node without image data would give 0, as an invalid QVariant
// converts to that.
int PkImageOf(QTreeWidgetItem *item) { return item ? item->data(0, PackageImageRole).toInt() : -1; }

QString PkText(QTreeWidgetItem *item) { return item ? item->text(0) : QString("-"); }

// Counts the tree's events and what the tree said was selected then.
struct TTreeEvents {
  // The callbacks capture this object's address, so it must outlive every event the tree can still
  // raise. Tests create it after their setup when the events of the first build should stay out of
  // the log.
  explicit TTreeEvents(TFramePackageTree &tree) {
    tree.OnSelProcessChange = [this](TFramePackageTree *t) {
      auto p = t->SelectedProcess();
      Log << "process " + (p ? QString::fromStdString(p->GetName()) : QString("-"));
    };
    tree.OnSelViewChange = [this](TFramePackageTree *t) {
      auto v = t->SelectedView();
      Log << "view " + (v ? QString::fromStdString(v->GetName()) : QString("-"));
    };
    tree.OnSelTaskChange = [this](TFramePackageTree *t) {
      auto k = t->SelectedTask();
      Log << "task " + (k ? QString::fromStdString(k->GetName()) : QString("-"));
    };
    tree.OnProcessRootClick = [this](TFramePackageTree *) { Log << "processes"; };
    tree.OnTaskRootClick = [this](TFramePackageTree *) { Log << "tasks"; };
    tree.OnViewRootClick = [this](TFramePackageTree *) { Log << "views"; };
  }
  // One entry per callback, in the order raised; "-" after the kind means nothing was selected at
  // that moment.
  QStringList Log;
};

// Clicks a node as the user does.
void PkClickNode(TFramePackageTree &tree, QTreeWidgetItem *item) {
  // Scrolling comes first because it moves the item's rectangle, which is in viewport coordinates.
  // For the same reason the click goes to the viewport and not to the tree widget itself.
  QTreeWidget *w = tree.Tree();
  w->scrollToItem(item);
  QRect r = w->visualItemRect(item);
  QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, r.center());
}

// The tree on the document, shown at a size a user would give it.
void ShowPackageTree(TFramePackageTree &tree, TTreeDoc &d) {
  // The widget needs a real size and must be shown, or the item rectangles that PkClickNode aims
  // at would not be usable.
  tree.resize(300, 600);
  tree.show();
  tree.SetModel(&d.Model);
  tree.SetRoot(d.Model.Root());
}

} // namespace

TEST(PackageTree, ShapeSortOrderAndImages) {
  TTreeDoc d;
  TFramePackageTree tree;
  ShowPackageTree(tree, d);
  QTreeWidgetItem *procs = tree.ProcessesNode();
  ASSERT_NE(procs, nullptr);
  EXPECT_EQ(PkText(procs), "Processes");
  // Letter case does not decide the order.
  EXPECT_EQ(PkTexts(procs), QStringList({"billing", "Orders"}));
  QTreeWidgetItem *orders = TFramePackageTree::ChildWithText(procs, "Orders");
  EXPECT_EQ(PkTexts(orders), QStringList({"Tasks", "Views"}));
  // Activities and sub-processes mixed in name order, shown by key.
  EXPECT_EQ(PkTexts(TFramePackageTree::FolderOf(orders, TPackageNodeKind::Tasks)),
            QStringList({"Bill:", "Check:", "price:"}));
  QTreeWidgetItem *views = TFramePackageTree::FolderOf(orders, TPackageNodeKind::Views);
  // The document adds only "Detail"; the other two views come with a new process.
  EXPECT_EQ(PkTexts(views), QStringList({"ControlFlow", "DataFlow", "Detail"}));
  EXPECT_EQ(PkImageOf(views->child(0)), 3);
  EXPECT_EQ(PkImageOf(views->child(1)), 4);
  QTreeWidgetItem *tasks = TFramePackageTree::FolderOf(orders, TPackageNodeKind::Tasks);
  // Child 0 is the sub-process "Bill" and child 1 the activity "Check", so the two kinds of task
  // carry different images, 6 and 7.
  EXPECT_EQ(PkImageOf(tasks->child(0)), 6);
  EXPECT_EQ(PkImageOf(tasks->child(1)), 7);
  EXPECT_TRUE(procs->isExpanded());
  // After a rebuild a process is always selected: the first.
  EXPECT_EQ(PkText(tree.SelectedProcessNode()), "billing");
  // The selected process shows image 8, the others image 1.
  EXPECT_EQ(PkImageOf(tree.SelectedProcessNode()), 8);
  EXPECT_EQ(PkImageOf(TFramePackageTree::ChildWithText(procs, "Orders")), 1);
}

TEST(PackageTree, EmptyStates) {
  TFramePackageTree tree;
  tree.SetRoot(nullptr);
  EXPECT_EQ(tree.Tree()->topLevelItemCount(), 0);
  EXPECT_FALSE(tree.Tree()->isEnabled());

  RegisterDataClasses();
  TZQRDataModel model;
  model.New();
  tree.SetModel(&model);
  // Attached before SetRoot, so the empty log below proves that building a tree without processes
  // reports nothing.
  TTreeEvents events(tree);
  tree.SetRoot(model.Root());
  EXPECT_TRUE(tree.Tree()->isEnabled());
  ASSERT_EQ(tree.Tree()->topLevelItemCount(), 1);
  EXPECT_EQ(PkText(tree.ProcessesNode()), "Processes");
  EXPECT_EQ(tree.ProcessesNode()->childCount(), 0);
  EXPECT_TRUE(events.Log.isEmpty());
  EXPECT_FALSE(tree.A_DelProcess->isEnabled());
  // With no process to name, the caption stays general; with one selected it reads like "Delete
  // Orders".
  EXPECT_EQ(tree.A_DelProcess->text(), "Delete Process");
}

TEST(PackageTree, UserClicksSelectProcessViewAndTask) {
  TTreeDoc d;
  TFramePackageTree tree;
  ShowPackageTree(tree, d);
  TTreeEvents events(tree);
  QTreeWidgetItem *procs = tree.ProcessesNode();

  PkClickNode(tree, TFramePackageTree::ChildWithText(procs, "Orders"));
  // "billing" was selected before, with no view or task, so only the process is reported.
  EXPECT_EQ(events.Log, QStringList({"process Orders"}));
  QTreeWidgetItem *orders = tree.SelectedProcessNode();
  EXPECT_EQ(PkText(orders), "Orders");

  events.Log.clear();
  QTreeWidgetItem *detail =
      TFramePackageTree::ChildWithText(TFramePackageTree::FolderOf(orders, TPackageNodeKind::Views), "Detail");
  PkClickNode(tree, detail);
  EXPECT_EQ(events.Log, QStringList({"view Detail"}));
  // A selected data-flow view changes from image 4 to 10.
  EXPECT_EQ(PkImageOf(detail), 10);

  events.Log.clear();
  QTreeWidgetItem *check =
      TFramePackageTree::ChildWithText(TFramePackageTree::FolderOf(orders, TPackageNodeKind::Tasks), "Check:");
  PkClickNode(tree, check);
  EXPECT_EQ(events.Log, QStringList({"task Check"}));
  EXPECT_EQ(PkImageOf(check), 12);
  EXPECT_EQ(PkText(tree.SelectedViewNode()), "Detail");  // the view stays
  tree.UpdateActions();
  // Captions are read after UpdateActions and use the task's name, without the colon of its node
  // text.
  EXPECT_EQ(tree.A_ProcDelTask->text(), "Delete Check");
  EXPECT_EQ(tree.A_DelProcess->text(), "Delete Orders");

  // Another process: its view of the same name; the task name is not there.
  events.Log.clear();
  PkClickNode(tree, TFramePackageTree::ChildWithText(procs, "billing"));
  // The selected view and task are looked up by name in the new process. "billing" has a "Detail"
  // view but only the task "Sum", so the view is found and the task is dropped. The order is
  // process, view, task.
  EXPECT_EQ(events.Log, QStringList({"process billing", "view Detail", "task -"}));
  // The node pointer is still good because a change of selection does not rebuild the tree; its
  // image goes from 12 back to 7.
  EXPECT_EQ(PkImageOf(check), 7);

  // A view name the other process lacks: its first view.
  QTreeWidgetItem *other = TFramePackageTree::ChildWithText(
      TFramePackageTree::FolderOf(tree.SelectedProcessNode(), TPackageNodeKind::Views), "Other");
  PkClickNode(tree, other);
  events.Log.clear();
  PkClickNode(tree, TFramePackageTree::ChildWithText(procs, "Orders"));
  // No task entry, because none was selected before the switch.
  EXPECT_EQ(events.Log, QStringList({"process Orders", "view ControlFlow"}));

  // The folders and the top node.
  events.Log.clear();
  PkClickNode(tree, TFramePackageTree::FolderOf(tree.SelectedProcessNode(), TPackageNodeKind::Tasks));
  PkClickNode(tree, TFramePackageTree::FolderOf(tree.SelectedProcessNode(), TPackageNodeKind::Views));
  PkClickNode(tree, procs);
  // The exact list also shows that these clicks change no selection: no process, view or task
  // entry appears.
  EXPECT_EQ(events.Log, QStringList({"tasks", "views", "processes"}));
}

TEST(PackageTree, RenameInPlaceAndRebuildKeepsNames) {
  TTreeDoc d;
  TFramePackageTree tree;
  tree.SetModel(&d.Model);
  tree.SetRoot(d.Model.Root());
  tree.SelectProcess(std::string("Orders"));
  auto orders = tree.SelectedProcess();
  ASSERT_NE(orders, nullptr);
  auto detail = orders->FindView("Detail");
  tree.ShowView(detail.get());
  auto check = As<TZQRTask>(orders->FindChildByName("TASKS", "ACTIVITY", "Check"));
  tree.ShowTask(check.get());
  ASSERT_EQ(PkText(tree.SelectedTaskNode()), "Check:");

  // Renaming the selected process or task changes only the node's text.
  TTreeEvents events(tree);
  // Count and node pointer are taken before the renames: equal values afterwards prove the node
  // was edited in place.
  const int rebuilds = tree.RebuildCount();
  QTreeWidgetItem *node = tree.SelectedProcessNode();
  orders->SetName("Sales");
  check->SetName("Verify");
  EXPECT_EQ(tree.RebuildCount(), rebuilds);
  EXPECT_EQ(tree.SelectedProcessNode(), node);
  EXPECT_EQ(PkText(node), "Sales");
  EXPECT_EQ(PkText(tree.SelectedTaskNode()), "Verify:");
  EXPECT_TRUE(events.Log.isEmpty());

  // A structural change rebuilds and finds the same names again.
  ZQRDataFactory().AddActivity(orders.get(), "Zeta");
  EXPECT_GT(tree.RebuildCount(), rebuilds);
  // The remembered names follow the renames: the search is for "Sales" and "Verify", not "Orders"
  // and "Check". Nodes are asked for again, since a rebuild may replace them.
  EXPECT_EQ(PkText(tree.SelectedProcessNode()), "Sales");
  EXPECT_EQ(PkText(tree.SelectedViewNode()), "Detail");
  EXPECT_EQ(PkText(tree.SelectedTaskNode()), "Verify:");
  // Every rebuild reports the same selection afresh.
  ASSERT_GE(events.Log.size(), 3);
  // One change may cause several rebuilds, so only the last three entries count; with six entries,
  // mid(3) gives the second set.
  EXPECT_EQ(events.Log.mid(events.Log.size() - 3), QStringList({"process Sales", "view Detail", "task Verify"}));

  // A selected view that is gone leaves no view selected.
  events.Log.clear();
  d.Model.DeleteObject(detail.get());
  // Unlike a switch of process, which falls back to the first view, deleting the view selects no
  // other.
  EXPECT_EQ(tree.SelectedViewNode(), nullptr);
  EXPECT_TRUE(events.Log.contains("view -"));
  EXPECT_EQ(PkTexts(TFramePackageTree::FolderOf(tree.SelectedProcessNode(), TPackageNodeKind::Views)),
            QStringList({"ControlFlow", "DataFlow"}));
}

TEST(PackageTree, ActionsAddAndDelete) {
  TTreeDoc d;
  TFramePackageTree tree;
  tree.SetModel(&d.Model);
  tree.SetRoot(d.Model.Root());
  TTreeEvents events(tree);

  tree.A_ProcAdd->trigger();
  QString added = PkText(tree.SelectedProcessNode());
  EXPECT_TRUE(added.startsWith("Process")) << added.toStdString();
  EXPECT_EQ(tree.ProcessesNode()->childCount(), 3);

  tree.SelectProcess(std::string("Orders"));
  tree.A_ProcAddA->trigger();
  tree.A_ProcAddSP->trigger();
  tree.A_ProcAddView->trigger();
  QTreeWidgetItem *orders = tree.SelectedProcessNode();
  // Three tasks from the document plus one activity and one sub-process make 5; three views plus
  // one make 4.
  EXPECT_EQ(TFramePackageTree::FolderOf(orders, TPackageNodeKind::Tasks)->childCount(), 5);
  EXPECT_EQ(TFramePackageTree::FolderOf(orders, TPackageNodeKind::Views)->childCount(), 4);

  auto price = As<TZQRTask>(tree.SelectedProcess()->FindChildByName("TASKS", "ACTIVITY", "price"));
  tree.ShowTask(price.get());
  tree.UpdateActions();
  // Triggering a disabled QAction does nothing, so the deletion is only tested if the action is
  // enabled here.
  ASSERT_TRUE(tree.A_ProcDelTask->isEnabled());
  tree.A_ProcDelTask->trigger();
  EXPECT_EQ(tree.SelectedTaskNode(), nullptr);
  EXPECT_EQ(TFramePackageTree::ChildWithText(
                TFramePackageTree::FolderOf(tree.SelectedProcessNode(), TPackageNodeKind::Tasks), "price:"),
            nullptr);

  events.Log.clear();
  tree.UpdateActions();
  tree.A_DelProcess->trigger();
  // value(0) gives an empty string for an empty log, so a missing event fails the comparison
  // without an out-of-range access.
  EXPECT_EQ(events.Log.value(0), "process -");
  EXPECT_EQ(PkTexts(tree.ProcessesNode()), QStringList({"billing", added}));
  // The model agrees with the tree: two processes, one added, one deleted.
  EXPECT_EQ(d.Model.Root()->ChildNodes("PROCS", "PROC").size(), 2u);
}

TEST(PackageTree, CollapseDragAndPopup) {
  TTreeDoc d;
  TFramePackageTree tree;
  ShowPackageTree(tree, d);
  tree.SelectProcess(std::string("Orders"));
  auto process = tree.SelectedProcess();
  auto bill = As<TZQRTask>(process->FindChildByName("TASKS", "SUBPROC", "Bill"));
  tree.ShowTask(bill.get());
  ASSERT_NE(tree.SelectedTaskNode(), nullptr);

  // The drag payload names the element by model and OID.
  std::unique_ptr<QMimeData> data(tree.DragDataFor(tree.SelectedTaskNode()));
  // The cast gives null for any other kind of mime data; the unique_ptr keeps ownership.
  auto *dragger = qobject_cast<TDataObjectDragger *>(data.get());
  ASSERT_NE(dragger, nullptr);
  EXPECT_EQ(dragger->Model(), &d.Model);
  EXPECT_EQ(dragger->OID(), bill->GetOID());
  // The top node stands for no single element, so it has nothing to drag.
  EXPECT_EQ(tree.DragDataFor(tree.ProcessesNode()), nullptr);

  TTreeEvents events(tree);
  tree.SelectedProcessNode()->setExpanded(false);
  // Collapsing hides the selected task, which is dropped before the top node is reported. The
  // process stays selected, as "Delete Orders" in the menu below shows, while "Delete Task" has
  // lost its name.
  EXPECT_EQ(events.Log, QStringList({"task -", "processes"}));

  QAction del("Delete View");
  // The delete action for views is supplied from outside and appears last in the menu, after the
  // tree's own "Add &View".
  tree.SetDeleteViewAction(&del);
  QList<QAction *> items = tree.PopupMenu()->actions();
  QStringList captions;
  for (QAction *a : items) captions << (a->isSeparator() ? QString("|") : a->text());
  EXPECT_EQ(captions, QStringList({"Add &Process", "Delete Orders", "|", "Add &Activity", "Add &SubProcess", "|",
                                   "Delete Task", "|", "Add &View", "Delete View"}));
}
