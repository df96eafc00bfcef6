#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include "model/base/dbg.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrprogram.h"
#include "model/zqr/zqrview.h"
#include "qstring_print.h"
#include "qt/appev.h"
#include "qt/draggers.h"
#include "qt/framelister.h"
#include "screenshots.h"
#include "shell/framepackagetree.h"
#include "shell/frameprocdesign.h"
#include "shell/frameprocess.h"
#include "shell/frametask.h"
#include "shell/frameview.h"
#include "gui_helpers.h"
#include "ui_fixture.h"
#include "view_support.h"
#include "views/controller.h"
#include "views/framecontrolflow.h"
#include "views/viewpaintbox.h"
#include "views/viewpaintbox.h"

namespace {

std::string OrdersPath() { return std::string(VDR_SOURCE_DIR) + "/examples/orders.qvl"; }

// The design page on the orders example, shown as a user sees it.
class ProcDesignTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterDataClasses();
    ASSERT_TRUE(model.LoadFromFile(OrdersPath()));
    page = std::make_unique<TFrameProcDesign>();
    page->resize(900, 600);
    page->show();
    QApplication::setActiveWindow(page.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    page->SetRoot(model.Root());
    page->Activate();
  }
  void TearDown() override {
    page.reset();
  }

  TFramePackageTree *Tree() { return page->FramePackageTree1; }
  QTreeWidgetItem *ProcessNode(const QString &name) {
    return TFramePackageTree::ChildWithText(Tree()->ProcessesNode(), name);
  }
  QTreeWidgetItem *ChildNode(const QString &process, TPackageNodeKind folder, const QString &name) {
    return TFramePackageTree::ChildWithText(TFramePackageTree::FolderOf(ProcessNode(process), folder), name);
  }
  void Click(QTreeWidgetItem *item) {
    ASSERT_NE(item, nullptr);
    QTreeWidget *w = Tree()->Tree();
    w->scrollToItem(item);
    QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, w->visualItemRect(item).center());
  }
  // Orders' data-flow view on the graph page.
  void ShowOrdersDataFlow() {
    Click(ProcessNode("Orders"));
    Click(ChildNode("Orders", TPackageNodeKind::Views, "DataFlow"));
    ASSERT_EQ(page->CurrentPage(), TFrameProcDesign::PageView);
  }
  std::unique_ptr<TDataObject> Element(const std::string &oid) {
    return model.ObjectForNode(model.FindNodeByOID(oid));
  }
  std::unique_ptr<QMimeData> DragOf(QTreeWidgetItem *item) {
    return std::unique_ptr<QMimeData>(Tree()->DragDataFor(item));
  }
  size_t Count(pugi::xml_node parent, const char *container, const char *tag) {
    size_t n = 0;
    for (pugi::xml_node c = parent.child(container).child(tag); c; c = c.next_sibling(tag)) ++n;
    return n;
  }
  pugi::xml_node Node(const std::string &oid) { return model.FindNodeByOID(oid); }

  TScriptedUi ui;
  TZQRDataModel model;
  std::unique_ptr<TFrameProcDesign> page;
};

// A click on the list's item, as the user picks it.
void DesignListClick(TFrameThumbGrid *grid, int index) {
  int row = 0, column = 0;
  ThumbCellOf(grid->Layout(), index, row, column);
  QTest::mouseClick(grid->DGrid()->viewport(), Qt::LeftButton, {}, grid->DGrid()->CellRect(row, column).center());
}

// Check boxes and radio buttons take clicks on their indicator and text only.
void ClickIndicator(QAbstractButton *button) {
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

} // namespace

TEST_F(ProcDesignTest, TreeSelectionShowsProcessTaskAndGraphPages) {
  Click(ProcessNode("Orders"));
  EXPECT_EQ(page->CurrentPage(), TFrameProcDesign::PageProcess);
  EXPECT_EQ(page->FrameProcess1->EProcName->text(), "Orders");
  EXPECT_EQ(page->FrameView1->FrameThumbGrid1->count(), 3);

  Click(ChildNode("Orders", TPackageNodeKind::Tasks, "Price:PriceOrder"));
  EXPECT_EQ(page->CurrentPage(), TFrameProcDesign::PageTask);
  EXPECT_EQ(page->FrameTask1->ETaskName->text(), "Price");
  EXPECT_EQ(page->FrameTask1->ETaskActivator->text(), "finished(Fetch)");
  EXPECT_EQ(page->FrameTask1->cbInvocations->currentText(), "PriceOrder");
  EXPECT_EQ(page->FrameTask1->cbInvocations->itemText(0), "(NewProgram...)");

  Click(ChildNode("Orders", TPackageNodeKind::Views, "DataFlow"));
  EXPECT_EQ(page->CurrentPage(), TFrameProcDesign::PageView);
  ASSERT_NE(page->CurrentView(), nullptr);
  EXPECT_EQ(page->CurrentView()->GetName(), "DataFlow");
  EXPECT_EQ(page->Controller()->GetView()->GetOID(), "VIEW75");
  // The current task's box is selected in the graph.
  ASSERT_EQ(model.Selection().Count(), 1u);
  EXPECT_EQ(GetStrAttr(model.Selection().Item(0), "REF"), "ACTIVITY114");
  EXPECT_FALSE(page->FrameControlFlow1->PaintBox()->Picture().isNull());

  // Leaving the view for the process page remembers it for "Back".
  page->UpdateActions();
  EXPECT_FALSE(page->A_Back->isEnabled());
  EXPECT_EQ(page->A_Back->text(), "Back to View");
  Click(TFramePackageTree::FolderOf(ProcessNode("Orders"), TPackageNodeKind::Views));
  EXPECT_EQ(page->CurrentPage(), TFrameProcDesign::PageViewList);
  EXPECT_EQ(page->CurrentView(), nullptr);
  page->UpdateActions();
  EXPECT_TRUE(page->A_Back->isEnabled());
  EXPECT_EQ(page->A_Back->text(), "Back to DataFlow View");
  page->A_Back->trigger();
  EXPECT_EQ(page->CurrentPage(), TFrameProcDesign::PageView);
  EXPECT_EQ(page->CurrentView()->GetName(), "DataFlow");
}

// A view first shown while another page stood in front is centred on its
// picture once the graph page shows it, not left at the picture's corner.
TEST_F(ProcDesignTest, ViewShownFromAnotherPageShowsItsContentWholeAndCentred) {
  for (const char *name : {"ControlFlow", "DataFlow"}) {
    SCOPED_TRACE(name);
    // The process page first, then the view list.
    if (page->CurrentPage() == TFrameProcDesign::PageView)
      Click(TFramePackageTree::FolderOf(ProcessNode("Orders"), TPackageNodeKind::Views));
    else
      Click(ProcessNode("Orders"));
    ASSERT_NE(page->CurrentPage(), TFrameProcDesign::PageView);
    Click(ChildNode("Orders", TPackageNodeKind::Views, name));
    ASSERT_EQ(page->CurrentPage(), TFrameProcDesign::PageView);
    RunEventLoop();
    EXPECT_TRUE(ShowsWholeAndCentred(page->FrameControlFlow1));
  }
  // A view too large for the page at the present zoom opens zoomed out.
  TFrameControlFlow *frame = page->FrameControlFlow1;
  frame->Controller()->SetZoom(100, 100);
  Click(ChildNode("Orders", TPackageNodeKind::Views, "ControlFlow"));
  RunEventLoop();
  EXPECT_LT(frame->Controller()->GetZoom().x, 100);
  EXPECT_TRUE(ShowsWholeAndCentred(frame));
}

TEST_F(ProcDesignTest, DragsFromTheTreeOntoTheView) {
  ShowOrdersDataFlow();
  QTreeWidgetItem *price = ChildNode("Orders", TPackageNodeKind::Tasks, "Price:PriceOrder");
  QTreeWidgetItem *report = ChildNode("Orders", TPackageNodeKind::Tasks, "Report:NotifyFailure");
  pugi::xml_node view = Node("VIEW75");
  const size_t boxes = Count(view, "BOXES", "RBOX");

  // A task the view shows already is refused, and nothing is remembered.
  auto priceDrag = DragOf(price);
  EXPECT_FALSE(page->DragOver(priceDrag.get()));
  EXPECT_FALSE(page->HasDraggedObject());
  EXPECT_FALSE(page->DropAt(priceDrag.get(), QPoint(20, 20)));
  EXPECT_EQ(Count(view, "BOXES", "RBOX"), boxes);

  // One it does not show becomes a box; a second drag of it is refused.
  auto reportDrag = DragOf(report);
  EXPECT_TRUE(page->DropAt(reportDrag.get(), QPoint(20, 20)));
  ASSERT_EQ(Count(view, "BOXES", "RBOX"), boxes + 1);
  pugi::xml_node added = view.child("BOXES").last_child();
  EXPECT_EQ(GetStrAttr(added, "REF"), "ACTIVITY120");
  EXPECT_EQ(GetIntAttr(added, "TYPE"), bkActivity);
  EXPECT_FALSE(page->HasDraggedObject());
  EXPECT_FALSE(page->DragOver(DragOf(ChildNode("Orders", TPackageNodeKind::Tasks, "Report:NotifyFailure")).get()));

  // A task of another process has no place in this view.
  EXPECT_FALSE(page->DragOver(Element("ACTIVITY63").get()));

  // A process dropped on the control-flow view twice gives two sub-processes.
  Click(ChildNode("Orders", TPackageNodeKind::Views, "ControlFlow"));
  auto billing = DragOf(ProcessNode("Billing"));
  pugi::xml_node orders = Node("PROC74");
  const size_t subs = Count(orders, "TASKS", "SUBPROC");
  EXPECT_TRUE(page->DropAt(billing.get(), QPoint(20, 20)));
  EXPECT_TRUE(page->DropAt(billing.get(), QPoint(60, 60)));
  EXPECT_EQ(Count(orders, "TASKS", "SUBPROC"), subs + 2);
  pugi::xml_node last = Node("VIEW74").child("BOXES").last_child();
  EXPECT_EQ(GetIntAttr(last, "TYPE"), bkSubProcess);
  EXPECT_EQ(GetStrAttr(Node(GetStrAttr(last, "REF")), "PROCESS"), "Billing");
}

// A drop makes its task within one model update that ends by telling of the
// view only: the tree and the task list still show the new task at once.
TEST_F(ProcDesignTest, TasksMadeByDropsShowInTheTreeAndTheTaskListAtOnce) {
  TZQRDataModel library;
  library.New();
  library.SetXML("<ZQR VER=\"1.0\" MAXID=\"600\"><PROCS/><PROGRAMS>"
                 "<PROGRAM OID=\"PROGRAM500\" NAME=\"Stamp\"/></PROGRAMS><RESOURCES/></ZQR>");
  auto stamp = library.ObjectForNode(library.FindNodeByOID("PROGRAM500"));
  auto billing = DragOf(ProcessNode("Billing"));
  struct TCase {
    const char *view;
    const char *tag;  // of the task the drop makes
    const QMimeData *drag;
  };
  TDataObjectDragger stampDrag(stamp.get());
  const TCase cases[] = {{"DataFlow", "ACTIVITY", &stampDrag}, {"ControlFlow", "SUBPROC", billing.get()}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.view);
    Click(ProcessNode("Orders"));
    Click(ChildNode("Orders", TPackageNodeKind::Views, c.view));
    ASSERT_EQ(page->CurrentPage(), TFrameProcDesign::PageView);
    const size_t before = Count(Node("PROC74"), "TASKS", c.tag);
    ASSERT_TRUE(page->DropAt(c.drag, QPoint(40, 40)));
    ASSERT_EQ(Count(Node("PROC74"), "TASKS", c.tag), before + 1);
    auto task = As<TZQRTask>(model.ObjectForNode(Node("PROC74").child("TASKS").last_child()));
    ASSERT_NE(task, nullptr);
    EXPECT_NE(ChildNode("Orders", TPackageNodeKind::Tasks, QString::fromStdString(task->GetKey())), nullptr)
        << task->GetKey();
    EXPECT_GE(page->FrameListTask1->TheList()->IndexOf(task->GetOID()), 0);
    // The same after the event loop has run (nothing changes back).
    RunEventLoop();
    EXPECT_NE(ChildNode("Orders", TPackageNodeKind::Tasks, QString::fromStdString(task->GetKey())), nullptr);
    EXPECT_EQ(page->CurrentView()->GetOID(), c.view == std::string("DataFlow") ? "VIEW75" : "VIEW74");
  }
}

TEST_F(ProcDesignTest, ProgramsFromAnotherDocumentAreCopiedOnceAndNeverShareAnOID) {
  ShowOrdersDataFlow();
  TZQRDataModel library;
  library.New();
  library.SetXML("<ZQR VER=\"1.0\" MAXID=\"600\"><PROCS/><PROGRAMS>"
                 "<PROGRAM OID=\"PROGRAM500\" NAME=\"Stamp\"><INBOX><PARAM OID=\"PARAM501\" NAME=\"doc\" TYPE=\"String\"/>"
                 "</INBOX><OUTBOX><PARAM OID=\"PARAM502\" NAME=\"stamped\" TYPE=\"String\"/></OUTBOX></PROGRAM>"
                 "<PROGRAM OID=\"PROGRAM7\" NAME=\"Clash\"/></PROGRAMS><RESOURCES/></ZQR>");
  auto stamp = library.ObjectForNode(library.FindNodeByOID("PROGRAM500"));
  pugi::xml_node programs = model.Root()->Node().child("PROGRAMS");
  pugi::xml_node orders = Node("PROC74");
  const size_t programCount = Count(model.Root()->Node(), "PROGRAMS", "PROGRAM");
  const size_t activities = Count(orders, "TASKS", "ACTIVITY");

  TDataObjectDragger drag(stamp.get());
  ASSERT_TRUE(page->DropAt(&drag, QPoint(30, 30)));
  EXPECT_EQ(Count(model.Root()->Node(), "PROGRAMS", "PROGRAM"), programCount + 1);
  EXPECT_EQ(GetStrAttr(Node("PROGRAM500"), "NAME"), "Stamp");
  EXPECT_EQ(Count(orders, "TASKS", "ACTIVITY"), activities + 1);
  // The new activity's box shows both parameters.
  pugi::xml_node box = Node("VIEW75").child("BOXES").last_child();
  EXPECT_EQ(GetStrAttr(Node(GetStrAttr(box, "REF")), "PROGRAM"), "Stamp");
  EXPECT_EQ(Count(box, "BOXES", "RBOX"), 2u);

  // Dropped again: found by OID and name, only a new activity.
  ASSERT_TRUE(page->DropAt(&drag, QPoint(90, 30)));
  EXPECT_EQ(Count(model.Root()->Node(), "PROGRAMS", "PROGRAM"), programCount + 1);
  EXPECT_EQ(Count(orders, "TASKS", "ACTIVITY"), activities + 2);

  // Another program bearing an OID the document gives to a different one:
  // pasted under a fresh OID, the document's own program untouched.
  auto clash = library.ObjectForNode(library.FindNodeByOID("PROGRAM7"));
  TDataObjectDragger clashDrag(clash.get());
  ASSERT_TRUE(page->DropAt(&clashDrag, QPoint(150, 30)));
  EXPECT_EQ(GetStrAttr(Node("PROGRAM7"), "NAME"), "FetchOrders");
  size_t clashes = 0;
  for (pugi::xml_node p = programs.child("PROGRAM"); p; p = p.next_sibling("PROGRAM"))
    if (GetStrAttr(p, "NAME") == "Clash") {
      ++clashes;
      EXPECT_NE(GetStrAttr(p, "OID"), "PROGRAM7");
      EXPECT_EQ(Node(GetStrAttr(p, "OID")), p);
    }
  EXPECT_EQ(clashes, 1u);
}

TEST_F(ProcDesignTest, IdleMomentReDerivesTheEditedView) {
  ShowOrdersDataFlow();
  pugi::xml_node view = Node("VIEW75");
  // Report joins the view with a new program's boxes, and gets an arrow from
  // Fetch's output.
  TZQRDataModel library;
  library.New();
  library.SetXML("<ZQR VER=\"1.0\" MAXID=\"600\"><PROCS/><PROGRAMS>"
                 "<PROGRAM OID=\"PROGRAM500\" NAME=\"Stamp\"><INBOX><PARAM OID=\"PARAM501\" NAME=\"doc\" TYPE=\"\"/>"
                 "</INBOX></PROGRAM></PROGRAMS><RESOURCES/></ZQR>");
  auto stamp = library.ObjectForNode(library.FindNodeByOID("PROGRAM500"));
  TDataObjectDragger drag(stamp.get());
  ASSERT_TRUE(page->DropAt(&drag, QPoint(30, 30)));
  pugi::xml_node box = view.child("BOXES").last_child();
  const std::string taskOID = GetStrAttr(box, "REF");
  pugi::xml_node input = box.child("BOXES").child("RBOX");
  ASSERT_TRUE(input);
  // Fetch's output parameter box.
  std::string fetchOut;
  for (pugi::xml_node b = view.child("BOXES").child("RBOX"); b; b = b.next_sibling("RBOX"))
    if (GetStrAttr(b, "REF") == "ACTIVITY112") fetchOut = GetStrAttr(b.child("BOXES").find_child_by_attribute("TYPE", "4"), "OID");
  ASSERT_FALSE(fetchOut.empty());
  auto v = As<TZQRView>(Element("VIEW75"));
  const std::string before = GetStrAttr(Node(taskOID), "ACT");
  ZQRDataFactory().AddArrow(v.get(), fetchOut, GetStrAttr(input, "OID"));
  ASSERT_TRUE(v->GetDirty());

  // Not while another page is showing.
  page->ShowPage(TFrameProcDesign::PageProcess);
  TAppEv::Instance()->Idle();
  EXPECT_TRUE(v->GetDirty());
  page->ShowPage(TFrameProcDesign::PageView);
  TAppEv::Instance()->Idle();
  EXPECT_FALSE(v->GetDirty());
  bool bound = false;
  for (pugi::xml_node b = Node("PROC74").child("DATAFLOW").child("BIND"); b; b = b.next_sibling("BIND"))
    if (GetStrAttr(b, "DESTTID") == taskOID && GetStrAttr(b, "SRCTID") == "ACTIVITY112") bound = true;
  EXPECT_TRUE(bound);
  EXPECT_NE(GetStrAttr(Node(taskOID), "ACT"), before);

  // Deactivated, the page no longer takes part in idle moments.
  page->Deactivate();
  EXPECT_EQ(page->IdleSubscription(), 0);
}

TEST_F(ProcDesignTest, ProcessAndTaskListsFollowTheTreeAndPickTasks) {
  Click(ProcessNode("Orders"));
  TFrameTheList *procs = page->FrameListProc1->TheList();
  EXPECT_EQ(procs->Count(), static_cast<int>(model.Root()->ChildNodes("PROCS", "PROC").size()));
  ASSERT_NE(page->FrameListProc1->GetSelectedObject(), nullptr);
  EXPECT_EQ(page->FrameListProc1->GetSelectedObject()->Str("NAME"), "Orders");
  TFrameTheList *tasks = page->FrameListTask1->TheList();
  const int priceIndex = tasks->IndexOf("ACTIVITY114");
  ASSERT_GE(priceIndex, 0);
  EXPECT_EQ(tasks->Count(), static_cast<int>(Count(Node("PROC74"), "TASKS", "ACTIVITY") + Count(Node("PROC74"), "TASKS", "SUBPROC")));

  // Picking a task in the list makes it current everywhere.
  page->ShowPage(TFrameProcDesign::PageTask);
  DesignListClick(tasks, priceIndex);
  ASSERT_NE(page->CurrentTask(), nullptr);
  EXPECT_EQ(page->CurrentTask()->GetOID(), "ACTIVITY114");
  EXPECT_EQ(page->FrameTask1->ETaskName->text(), "Price");
  // The task list's tool bar carries the page's and the tree's actions.
  const QList<QAction *> tools = page->FrameListTask1->ToolBar()->actions();
  EXPECT_TRUE(tools.contains(page->A_ImportTasks));
  EXPECT_TRUE(tools.contains(Tree()->A_ProcAddA));
  EXPECT_TRUE(page->FrameListProc1->ToolBar()->actions().contains(Tree()->A_ProcAdd));
}

TEST_F(ProcDesignTest, ConstantAskedForAndCancelAddsNothing) {
  ShowOrdersDataFlow();
  pugi::xml_node orders = Node("PROC74");
  pugi::xml_node view = Node("VIEW75");
  const size_t consts = Count(orders, "DATAFLOW", "CONST");
  const size_t boxes = Count(view, "BOXES", "RBOX");
  page->Controller()->SetToolMode(tmConstantBox);
  ui.Prompter.QueueCancel();
  QTest::mouseClick(page->FrameControlFlow1->PaintBox(), Qt::LeftButton, {}, QPoint(25, 25));
  EXPECT_EQ(Count(view, "BOXES", "RBOX"), boxes);
  ui.Prompter.QueueText("42");
  QTest::mouseClick(page->FrameControlFlow1->PaintBox(), Qt::LeftButton, {}, QPoint(25, 25));
  ASSERT_EQ(Count(view, "BOXES", "RBOX"), boxes + 1);
  ASSERT_GE(ui.Prompter.Records().size(), 2u);
  EXPECT_EQ(ui.Prompter.Records().back().Caption, "Add Constant");
  EXPECT_EQ(ui.Prompter.Records().back().Text, "Please enter the value for the constant");
  pugi::xml_node constant = Node(GetStrAttr(view.child("BOXES").last_child(), "REF"));
  EXPECT_EQ(GetStrAttr(constant, "NAME"), "42");
  (void)consts;
}

// ---------------------------------------------------------------- property frames

TEST_F(ProcDesignTest, TaskRenameIsWrittenOnceWhenTheEditEnds) {
  // Sum's condition names Price; Report's names Fetch. Renaming "Price" by
  // typing passes through "Pric" and ends as "Prices".
  Click(ProcessNode("Orders"));
  Click(ChildNode("Orders", TPackageNodeKind::Tasks, "Price:PriceOrder"));
  QLineEdit *name = page->FrameTask1->ETaskName;
  name->setFocus();
  int writes = 0;
  int id = model.RegisterListener([&](int kind, TDataObject *o) {
    if (kind == ntChanged && o && o->GetOID() == "ACTIVITY114") ++writes;
  });
  QTest::keyClick(name, Qt::Key_End);
  QTest::keyClick(name, Qt::Key_Backspace);
  QTest::keyClicks(name, "e.s ");  // dot and blank do not get in
  EXPECT_EQ(name->text(), "Prices");
  EXPECT_EQ(GetStrAttr(Node("ACTIVITY114"), "NAME"), "Price") << "nothing written while typing";
  EXPECT_EQ(writes, 0);
  QTest::keyClick(name, Qt::Key_Return);
  model.UnregisterListener(id);
  EXPECT_EQ(GetStrAttr(Node("ACTIVITY114"), "NAME"), "Prices");
  EXPECT_EQ(GetStrAttr(Node("ACTIVITY116"), "ACT"), "finished(Prices)");
  EXPECT_EQ(GetStrAttr(Node("ACTIVITY120"), "ACT"), "failed(Fetch)");
  EXPECT_GE(writes, 1);
  // The tree shows the new key in place.
  EXPECT_EQ(Tree()->SelectedTaskNode()->text(0), "Prices:PriceOrder");

  // Escape-free leaving also writes; an emptied name is never written.
  name->selectAll();
  QTest::keyClick(name, Qt::Key_Delete);
  QTest::keyClick(name, Qt::Key_Return);
  EXPECT_EQ(GetStrAttr(Node("ACTIVITY114"), "NAME"), "Prices");
  EXPECT_EQ(name->text(), "Prices");
}

TEST_F(ProcDesignTest, ProcessFrameWritesPublishAuthorAndNameInOrder) {
  Click(ProcessNode("Billing"));
  TFrameProcess *f = page->FrameProcess1;
  EXPECT_EQ(f->EProcName->text(), "Billing");
  EXPECT_FALSE(f->CBPublish->isChecked());
  f->EAuthorName->setFocus();
  QTest::keyClicks(f->EAuthorName, "Ann");
  EXPECT_EQ(GetStrAttr(Node("PROC25"), "AUTHOR"), "Ann");
  EXPECT_EQ(GetStrAttr(Node("PROC25"), "EXECUTABLE"), "false");
  ClickIndicator(f->CBPublish);
  EXPECT_EQ(GetStrAttr(Node("PROC25"), "EXECUTABLE"), "true");
  f->EProcName->setFocus();
  QTest::keyClicks(f->EProcName, "X");
  EXPECT_EQ(GetStrAttr(Node("PROC25"), "NAME"), "Billing");
  f->EAuthorName->setFocus();  // leaving the name field finishes it
  EXPECT_EQ(GetStrAttr(Node("PROC25"), "NAME"), "BillingX");
  EXPECT_EQ(Tree()->SelectedProcessNode()->text(0), "BillingX");
  // Sub-processes that call it still find it.
  EXPECT_EQ(As<TZQRSubProcess>(Element("SUBPROC118"))->GetProcessName(), "BillingX");
}

TEST_F(ProcDesignTest, TaskFrameControlsAndSubProcessCalls) {
  Click(ProcessNode("Orders"));
  Click(ChildNode("Orders", TPackageNodeKind::Tasks, "Bill:Billing"));
  TFrameTask *f = page->FrameTask1;
  EXPECT_TRUE(f->gSPType->isVisible());
  EXPECT_EQ(f->cbInvocations->itemText(0), "(NewProcess...)");
  EXPECT_EQ(f->cbInvocations->currentText(), "Billing");
  EXPECT_TRUE(f->rRemote->isChecked());
  EXPECT_TRUE(f->RSPGroup->isEnabled());
  EXPECT_EQ(f->RSPGroup->currentText(), "Farm");
  ClickIndicator(f->rLocal);
  EXPECT_EQ(GetStrAttr(Node("SUBPROC118"), "REMOTE"), "false");
  EXPECT_FALSE(f->RSPGroup->isEnabled());
  ClickIndicator(f->rRemote);
  f->RSPGroup->setFocus();
  f->RSPGroup->lineEdit()->selectAll();
  QTest::keyClicks(f->RSPGroup->lineEdit(), "Grid");
  EXPECT_EQ(GetStrAttr(Node("SUBPROC118"), "RGROUP"), "Grid");

  // A merge button rebuilds the activator.
  ClickIndicator(f->rbOR);
  EXPECT_EQ(GetIntAttr(Node("SUBPROC118"), "MERGE"), 1);

  // "(NewProcess...)" with the name question cancelled: the process exists
  // under its generated name and the task calls it.
  const size_t procs = Count(model.Root()->Node(), "PROCS", "PROC");
  ui.Prompter.QueueCancel();
  f->cbInvocations->setCurrentIndex(0);
  emit f->cbInvocations->activated(0);
  EXPECT_EQ(Count(model.Root()->Node(), "PROCS", "PROC"), procs + 1);
  ASSERT_FALSE(ui.Prompter.Records().empty());
  EXPECT_EQ(ui.Prompter.Records().back().Caption, "Create New Process");
  const std::string made = GetStrAttr(model.Root()->Node().child("PROCS").last_child(), "NAME");
  EXPECT_EQ(GetStrAttr(Node("SUBPROC118"), "PROCESS"), made);
  EXPECT_EQ(f->cbInvocations->currentText().toStdString(), made);

  // "&Edit" on a sub-process opens the called process's page.
  f->A_EditTaskRef->trigger();
  EXPECT_EQ(page->CurrentPage(), TFrameProcDesign::PageProcess);
  EXPECT_EQ(Tree()->SelectedProcessNode()->text(0).toStdString(), made);

  // No task: everything off but XOR.
  f->SetTask(nullptr);
  EXPECT_FALSE(f->ETaskName->isEnabled());
  EXPECT_FALSE(f->rbAND->isEnabled());
  EXPECT_TRUE(f->rbXOR->isEnabled());
  EXPECT_EQ(f->cbInvocations->count(), 0);
}

TEST_F(ProcDesignTest, ProgramPopupCancelThatUndoesLeavesFramesLookingUpByOID) {
  Click(ProcessNode("Orders"));
  Click(ChildNode("Orders", TPackageNodeKind::Tasks, "Price:PriceOrder"));
  // The pop-up renames, then Cancel puts the document back as the real
  // pop-up does: a whole-document change under the frames.
  int shown = 0;
  page->SetProgramPopup([&](TZQRProgram *program, bool editable) {
    ++shown;
    EXPECT_TRUE(editable);
    TUndoStep dialog(&model, TUndoStep::Revertible);
    program->SetName("Renamed");
    dialog.Rollback();
    return false;
  });
  TFrameTask *f = page->FrameTask1;
  ASSERT_TRUE(f->A_EditTaskRef->isEnabled());
  f->A_EditTaskRef->trigger();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(f->ETaskName->text(), "Price");
  EXPECT_EQ(f->cbInvocations->currentText(), "PriceOrder");
  EXPECT_TRUE(f->A_EditTaskRef->isEnabled());
  // Edits still reach the document after the undo.
  f->ETaskCondition->setFocus();
  QTest::keyClicks(f->ETaskCondition, "X");
  EXPECT_EQ(GetStrAttr(Node("ACTIVITY114"), "COND"), "TRUEX");

  // OK with a rename: the activity follows the program's new name.
  page->SetProgramPopup([&](TZQRProgram *program, bool) {
    program->SetName("PriceAll");
    return true;
  });
  f->A_EditTaskRef->trigger();
  EXPECT_EQ(GetStrAttr(Node("ACTIVITY114"), "PROGRAM"), "PriceAll");
  EXPECT_EQ(f->cbInvocations->currentText(), "PriceAll");

  // A task whose program is gone shows no item and cannot edit.
  pugi::xml_node report = Node("ACTIVITY120");
  report.attribute("PROGRAM").set_value("");
  report.attribute("PROGRAMID").set_value("");
  Click(ChildNode("Orders", TPackageNodeKind::Tasks, "Report:NotifyFailure"));
  EXPECT_EQ(f->cbInvocations->currentIndex(), -1);
  EXPECT_FALSE(f->A_EditTaskRef->isEnabled());
}

TEST_F(ProcDesignTest, ViewFrameKeepsTheControlFlowViewAndItsName) {
  Click(ProcessNode("Orders"));
  Click(TFramePackageTree::FolderOf(ProcessNode("Orders"), TPackageNodeKind::Views));
  ASSERT_EQ(page->CurrentPage(), TFrameProcDesign::PageViewList);
  TFrameView *f = page->FrameView1;
  QListWidget *grid = f->FrameThumbGrid1;
  ASSERT_EQ(grid->count(), 3);
  f->UpdateActions();
  EXPECT_FALSE(f->A_DeleteView->isEnabled()) << "no current view";

  grid->setCurrentRow(0);  // ControlFlow
  f->UpdateActions();
  EXPECT_EQ(f->EViewName->text(), "ControlFlow");
  EXPECT_FALSE(f->EViewName->isEnabled());
  EXPECT_FALSE(f->A_DeleteView->isEnabled());

  grid->setCurrentRow(2);  // DataFlow/1
  f->UpdateActions();
  EXPECT_TRUE(f->EViewName->isEnabled());
  EXPECT_TRUE(f->A_DeleteView->isEnabled());
  f->EViewName->setFocus();
  f->EViewName->selectAll();
  QTest::keyClicks(f->EViewName, "ControlFlow");
  QTest::keyClick(f->EViewName, Qt::Key_Return);
  EXPECT_EQ(GetStrAttr(Node("VIEW159"), "NAME"), "DataFlow/1");
  f->EViewName->selectAll();
  QTest::keyClicks(f->EViewName, "Detail");
  QTest::keyClick(f->EViewName, Qt::Key_Return);
  EXPECT_EQ(GetStrAttr(Node("VIEW159"), "NAME"), "Detail");
  EXPECT_EQ(grid->item(2)->text(), "Detail");

  // "Display" shows it; "Delete View" from the tree's menu removes it.
  f->A_Display->trigger();
  EXPECT_EQ(page->CurrentPage(), TFrameProcDesign::PageView);
  EXPECT_EQ(page->CurrentView()->GetName(), "Detail");
  f->UpdateActions();
  f->A_DeleteView->trigger();
  EXPECT_FALSE(Node("VIEW159"));
  EXPECT_EQ(page->CurrentPage(), TFrameProcDesign::PageViewList);
  EXPECT_EQ(grid->count(), 2);
  f->A_AddView->trigger();
  EXPECT_EQ(grid->count(), 3);
}

TEST_F(ProcDesignTest, Screenshot) {
  ShowOrdersDataFlow();
  page->resize(1000, 640);
  QApplication::processEvents();
  EXPECT_TRUE(page->grab().save(ShotPath("procdesign_view.png")));
  Click(ChildNode("Orders", TPackageNodeKind::Tasks, "Bill:Billing"));
  page->ShowPage(TFrameProcDesign::PageTask);
  QApplication::processEvents();
  EXPECT_TRUE(page->grab().save(ShotPath("procdesign_task.png")));
  Click(ProcessNode("Orders"));
  QApplication::processEvents();
  EXPECT_TRUE(page->grab().save(ShotPath("procdesign_process.png")));
  Click(TFramePackageTree::FolderOf(ProcessNode("Orders"), TPackageNodeKind::Views));
  QApplication::processEvents();
  EXPECT_TRUE(page->grab().save(ShotPath("procdesign_views.png")));
}
