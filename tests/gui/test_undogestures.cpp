// Every user edit of the design document is one step of Edit > Undo in the
// main window: gestures in the graph, the property frames, the package tree,
// the resource and program pages and the XML page, each undone and redone as
// the user does it. Redo never throws away work done after an undo.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "app/startup.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrprogram.h"
#include "model/zqr/zqrresource.h"
#include "model/zqr/zqrview.h"
#include "qt/appev.h"
#include "shell/formproglibedit.h"
#include "shell/framepackagetree.h"
#include "shell/frameprocdesign.h"
#include "shell/frameprocess.h"
#include "shell/frameproglib.h"
#include "shell/frametask.h"
#include "app/fullform.h"
#include "shell/progframes.h"
#include "shell/resframe.h"
#include "shell/reslister.h"
#include "shell/resmgrframe.h"
#include "qt/spinedit.h"
#include "shell/textmemo.h"
#include "shell/wizclusterform.h"
#include "ui_fixture.h"
#include "views/controller.h"
#include "qt/draggers.h"
#include "views/framecontrolflow.h"
#include "views/viewpaintbox.h"

namespace fs = std::filesystem;

namespace {

// Fixes the grid: T0 to T9 are the first row and T49 is the last task. EmptyPoint and the drop
// positions rely on T9 being at the right end of its row, so another count needs a look at those
// too.
constexpr int ShopTasks = 50;

// "Shop": 50 tasks on a 10 x 5 grid of its control-flow view, all running
// the program "Tool"; a second process, a host and a group.
void WriteShopDocument(const std::string &file) {
  // A separate model writes the file, so the windows meet the document only by opening it, and
  // each gesture can start again from the same text.
  TZQRDataModel m;
  m.New();
  TRootDataObject *root = m.Root();
  auto tool = ZQRDataFactory().NewProgram(root, "Tool");
  ZQRDataFactory().AddParam(tool.get(), "INBOX", "in", "String", "");
  ZQRDataFactory().AddParam(tool.get(), "OUTBOX", "out", "String", "");
  auto shop = ZQRDataFactory().NewProcess(root, "Shop");
  // Task 23, for example, is in column 3 of row 2 and is given x = 3 x 4 = 12 and y = -2 x 3 = -6.
  for (int i = 0; i < ShopTasks; ++i)
    ZQRDataFactory().AddActivityAt(shop.get(), "T" + std::to_string(i), TRPoint{(i % 10) * 4.0, -(i / 10) * 3.0},
                                   "Tool");
  ZQRDataFactory().NewProcess(root, "Other");
  ZQRDataFactory().NewHost(root, "h1");
  ZQRDataFactory().NewGroup(root, "g1");
  m.SaveAs(file);
}

// Where two document texts part, with a little of each around it.
std::string WhereTextsDiffer(const std::string &a, const std::string &b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  // Both ends must be reached. If one text is just the beginning of the other, the loop stops at
  // the shorter end and the texts still differ.
  if (i == a.size() && i == b.size()) return "the same text";
  // The test keeps the unsigned subtraction from wrapping when the texts part within the first 60
  // characters. For i = 100 the excerpts start at 40. As i is never beyond either length, substr
  // gets a valid start.
  const size_t from = i > 60 ? i - 60 : 0;
  return "at " + std::to_string(i) + ":\n  " + a.substr(from, 160) + "\n  " + b.substr(from, 160);
}

// Each test has its own folder, document and set of windows. A test lists its gestures as TGesture
// records, and Run takes each through the same course: open, prepare, act, undo, redo. The helpers
// below act through widgets, actions and events where they can, and read results from the model's
// XML or from what the frames show.
class UndoGestureTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "vdr_undo_XXXXXX").string();
    // mkdtemp replaces the X characters in the buffer it is given, so Dir can be set only after
    // the call.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    Dir = tmpl;
    RegisterDataClasses();
    RegisterLiveDataClasses();
    // Options of an earlier test are dropped before the file name changes, so the settings below
    // are made on options that belong to this folder.
    FreeOptions();
    SetOptionsFileName((Dir / "vdr.ini").string());
    // The Korvalde edition shows the resource page.
    GetOptions()->SetVDREnabled(false);
    GetOptions()->SetShowXMLTab(true);
    Doc = (Dir / "shop.qvl").string();
    WriteShopDocument(Doc);
    // The options and the document are ready by now, because the windows are built with the
    // edition and page settings in place.
    Windows = StartVindra();
    // Wide enough for every button of the graph's tool bar.
    Main().resize(1600, 1000);
    Main().show();
    QApplication::setActiveWindow(&Main());
  }
  // GoogleTest calls this even when an ASSERT in SetUp failed, so Windows may still be null.
  void TearDown() override {
    if (Windows) {
      // Marked unmodified so that closing does not meet unsaved edits.
      Model()->SetModified(false);
      Main().close();
      ShutDownVindra(std::move(Windows));
    }
    FreeOptions();
    SetOptionsFileName(std::string());
    std::error_code ec;
    // With the error code argument a failed removal does not throw out of TearDown.
    fs::remove_all(Dir, ec);
  }

  // This and the accessors below go through Windows on each call, so they work only between
  // StartVindra and TearDown.
  TFullForm &Main() { return *Windows->FullForm; }
  TZQRDataModel *Model() { return Main().DesignModel(); }
  TFrameProcDesign *Design() { return Main().FrameProcDesign1(); }
  TFrameControlFlow *Graph() { return Design()->FrameControlFlow1; }
  TFramePackageTree *Tree() { return Design()->FramePackageTree1; }
  std::string Text() { return Model()->GetXML(); }

  // The program's idle moment: actions follow, changed views are re-derived.
  static void Idle() {
    // The first round delivers waiting input, the idle handler then reacts to it, and the second
    // round delivers what the handler posted, such as repaints.
    QCoreApplication::processEvents();
    TAppEv::Instance()->Idle();
    QCoreApplication::processEvents();
  }
  // Idle moments until the document rests: what follows an edit (derived
  // data, box sizes fitted to their text when painted) is part of it.
  void Settle() {
    // Repeats idle rounds until one leaves the XML unchanged. After five rounds it gives up
    // without a failure; a document that still changes then shows up in the text comparisons of
    // Run.
    std::string last = Text();
    for (int i = 0; i < 5; ++i) {
      Idle();
      // What the user sees: a shown view has its boxes fitted to their texts.
      if (Picture()->isVisible()) {
        Graph()->Action("A_ViewRefresh")->trigger();
        // grab renders the widget at once, so the paint code, and with it the fitting of boxes,
        // runs without waiting for a paint event.
        Picture()->grab();
      }
      std::string now = Text();
      if (now == last) return;
      last = std::move(now);
    }
  }
  void Open() {
    // The edits of the gesture before are given up, so opening the file again does not meet a
    // modified document.
    Model()->SetModified(false);
    ASSERT_TRUE(Main().OpenFile(Doc));
    // The gesture before may have left the window on the resource or program page, while most
    // preparations expect the design page.
    Main().Action("A_ToolPDS")->trigger();
    Idle();
  }

  // ---- the package tree
  QTreeWidgetItem *ProcessNode(const QString &name) {
    return TFramePackageTree::ChildWithText(Tree()->ProcessesNode(), name);
  }
  // Goes from the process to its folder to the named child. A name that is not there gives null,
  // which the undo checks use to show that a node is gone.
  QTreeWidgetItem *Node(const QString &process, TPackageNodeKind folder, const QString &name) {
    return TFramePackageTree::ChildWithText(TFramePackageTree::FolderOf(ProcessNode(process), folder), name);
  }
  void Click(QTreeWidgetItem *item) {
    // A failure here leaves Click but not its caller, so callers check the resulting page
    // themselves.
    ASSERT_NE(item, nullptr);
    QTreeWidget *w = Tree()->Tree();
    w->scrollToItem(item);
    // The scroll is laid out before the rectangle is read.
    QCoreApplication::processEvents();
    // visualItemRect is in the coordinates of the viewport, so the click goes there and not to the
    // tree widget.
    QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, w->visualItemRect(item).center());
    Idle();
  }
  void ShowView(const QString &view) {
    Click(ProcessNode("Shop"));
    // The node is looked up after the first click has settled, so a change of the tree caused by
    // that click is already taken into account.
    Click(Node("Shop", TPackageNodeKind::Views, view));
    ASSERT_EQ(Design()->CurrentPage(), TFrameProcDesign::PageView);
    ASSERT_NE(Graph()->View(), nullptr);
  }
  // A task's node reads "name:program".
  QTreeWidgetItem *TaskNode(const QString &task) { return Node("Shop", TPackageNodeKind::Tasks, task + ":Tool"); }
  // The process page of Shop: the process chosen, then the "Processes" node.
  void ShowProcess() {
    Click(ProcessNode("Shop"));
    Click(Tree()->ProcessesNode());
    ASSERT_EQ(Design()->CurrentPage(), TFrameProcDesign::PageProcess);
  }
  void ShowTask(const QString &task) {
    // As in ShowView, the process is chosen first and the task's node is looked up afterwards.
    Click(ProcessNode("Shop"));
    Click(TaskNode(task));
    ASSERT_EQ(Design()->CurrentPage(), TFrameProcDesign::PageTask);
  }

  // ---- the graph
  pugi::xml_node BoxOf(const std::string &task) {
    // A box refers to its task by OID in REF, so the name is found through the task's node. This
    // needs a view on show, as ShowView leaves it.
    TZQRView *v = Graph()->View();
    for (pugi::xml_node b : v->ChildNodes("BOXES", "RBOX")) {
      pugi::xml_node t = Model()->FindNodeByOID(GetStrAttr(b, "REF"));
      if (GetStrAttr(t, "NAME") == task) return b;
    }
    // This records the failure and goes on; the caller gets an empty node whose attributes read as
    // missing.
    ADD_FAILURE() << "no box for " << task;
    return {};
  }
  // Right of the last column of boxes: nothing there.
  QPoint EmptyPoint() { return BoxPoint("T9") + QPoint(150, 0); }
  // The centre of the box as the controller places it now. After a drag, a layout or another view
  // the point is out of date and must be asked for again.
  QPoint BoxPoint(const std::string &task) {
    auto box = As<TBoxObject>(Model()->ObjectForNode(BoxOf(task)));
    TRect r = Graph()->Controller()->GetBoxScreenRect(box.get());
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  TViewPaintBox *Picture() { return Graph()->PaintBox(); }
  void ClickBox(const std::string &task, Qt::KeyboardModifiers keys = {}) {
    QTest::mouseClick(Picture(), Qt::LeftButton, keys, BoxPoint(task));
  }
  // The moves between press and release are what makes it a drag. For by = (40, 30) they go to
  // (10, 8), (20, 15), (30, 23) and (40, 30) from the start. Multiplying before dividing puts the
  // last move exactly where the button is released.
  void DragBy(QPoint from, QPoint by) {
    QTest::mousePress(Picture(), Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step) QTest::mouseMove(Picture(), from + by * step / 4);
    QTest::mouseRelease(Picture(), Qt::LeftButton, {}, from + by);
  }
  void ClickTool(const char *name) {
    // Uses the real button, which must be visible: on a tool bar too narrow for its buttons this
    // fails, hence the window width chosen in SetUp.
    QWidget *button = Graph()->ToolBar()->widgetForAction(Graph()->Action(name));
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isVisible()) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // The graph's item in the window's menus, as the user picks it.
  void MenuItem(const char *name) {
    // The enabled state is brought up to date first, since the check below would otherwise judge
    // the state of an earlier selection.
    Graph()->UpdateActions();
    QAction *item = Graph()->MenuItemFor(Graph()->Action(name));
    ASSERT_NE(item, nullptr) << name;
    ASSERT_TRUE(item->isEnabled()) << name;
    item->trigger();
  }
  // A payload dropped on the picture at p, through the widget's drag events.
  void DropOnPicture(QMimeData *data, QPoint p) {
    // sendEvent delivers at once and skips Qt's own rule that a drop follows an accepted enter, so
    // the test checks that rule itself. The events do not take over the payload; the caller keeps
    // it alive until this returns.
    QDragEnterEvent enter(p, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Picture(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(p), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Picture(), &drop);
  }
  // "Add Cluster..." on the resource page: hosts node1..node<last>.
  void AddCluster(int last) {
    // Queued before the action is triggered, because the wizard holds up that call until it is
    // closed. The number is captured by value. With last = 3 the hosts node1, node2 and node3 are
    // added.
    Ui.Runner.Queue([last](QDialog &d) {
      auto &w = static_cast<TFormWizardCluster &>(d);
      QTest::keyClicks(w.EClusterName(), "node");
      QTest::mouseClick(w.BNext(), Qt::LeftButton);
      QTest::mouseClick(w.BNext(), Qt::LeftButton);
      w.EStart()->SetValue(1);
      w.EEnd()->SetValue(last);
      QTest::mouseClick(w.BOk(), Qt::LeftButton);
    });
    Main().FrameResMgr1()->FrameAction("A_AddCluster")->trigger();
  }
  size_t Count(pugi::xml_node parent, const char *container, const char *tag = "*") {
    // A missing parent or container gives an empty pugixml node, so the count is 0 and no special
    // case is needed. The default tag "*" counts every child, a name just the elements of that
    // name.
    size_t n = 0;
    for (pugi::xml_node c = parent.child(container).first_child(); c; c = c.next_sibling())
      if (std::string(tag) == "*" || std::string(tag) == c.name()) ++n;
    return n;
  }
  // Searched for on each call, so that no node handle is kept across an undo or a fresh opening.
  pugi::xml_node Shop() { return Model()->DocumentElement().child("PROCS").find_child_by_attribute("NAME", "Shop"); }

  // ---- the window's Edit menu, through its keys
  // The keys go to the main window as the active one (a pop-up or dialog
  // before may have taken that).
  void Activate() {
    QApplication::setActiveWindow(&Main());
    Idle();
  }
  void PressUndo() {
    Activate();
    // A shortcut of a disabled action does nothing. Without this check a missing step would show
    // up later as a puzzling difference in the texts.
    ASSERT_TRUE(Main().Action("A_Undo")->isEnabled());
    QTest::keyClick(&Main(), Qt::Key_Z, Qt::ControlModifier);
    Idle();
  }
  void PressRedo() {
    Activate();
    // The same check for Redo. A test that wants the keys pressed while Redo is disabled has to
    // send them itself.
    ASSERT_TRUE(Main().Action("A_Redo")->isEnabled());
    QTest::keyClick(&Main(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    Idle();
  }

  // One gesture from the freshly opened document: it changes the document,
  // Undo gives back the text before it in one step, Redo the text after it.
  struct TGesture {
    // Prepare and CheckUndone may be null and are then skipped by Run; Act is called without a
    // test and must be set.
    const char *Name;
    std::function<void()> Prepare;       // getting there: selections, pages
    std::function<void()> Act;           // the gesture itself
    std::function<void()> CheckUndone;   // what the frames show after the undo
  };
  // A failed ASSERT ends this gesture alone. The loops in the tests go on with the next one, which
  // starts from a fresh opening; the trace puts the gesture's name on each failure.
  void Run(const TGesture &g) {
    SCOPED_TRACE(g.Name);
    Open();
    if (g.Prepare) g.Prepare();
    // Showing a page or view may itself change derived data or box sizes. That has to be over
    // before the text is taken, or it would be counted as part of the gesture.
    Settle();
    const std::string before = Text();
    // Selecting and changing pages must leave no step behind, otherwise the check for a single
    // step after the undo would mean nothing.
    ASSERT_FALSE(Model()->CanUndo()) << "getting there took no step";
    g.Act();
    Settle();
    const std::string after = Text();
    // If the gesture had no effect, the undo comparison would hold for the wrong reason.
    ASSERT_NE(after, before) << "the gesture changed the document";
    PressUndo();
    // Compared as a condition, so a failure prints the short excerpt and not two whole documents.
    // There is no Settle before it: the undo itself must bring back the fitted sizes.
    EXPECT_TRUE(Text() == before) << WhereTextsDiffer(Text(), before);
    // The history was empty before the gesture, so nothing left after one undo means the gesture
    // made exactly one step.
    EXPECT_FALSE(Model()->CanUndo()) << "one gesture, one step";
    // Runs between undo and redo, the one moment when the frames should show the old state.
    if (g.CheckUndone) g.CheckUndone();
    PressRedo();
    Settle();
    EXPECT_TRUE(Text() == after) << WhereTextsDiffer(Text(), after);
    EXPECT_FALSE(Model()->CanRedo());
  }

  fs::path Dir;
  std::string Doc;
  // As a member it exists before SetUp builds the windows and lasts until after TearDown has
  // closed them.
  TScriptedUi Ui;
  std::unique_ptr<TVindraWindows> Windows;
};

TEST_F(UndoGestureTest, GesturesInTheGraphAreOneStepEach) {
  auto controlFlow = [this] { ShowView("ControlFlow"); };
  const TGesture gestures[] = {
      {"a box dragged with the mouse", controlFlow, [this] { DragBy(BoxPoint("T0"), QPoint(40, 30)); },
       [this] { EXPECT_EQ(GetFloatAttr(BoxOf("T0"), "X"), 0.0); }},
      {"a drag of all 50 boxes",
       [this] {
         ShowView("ControlFlow");
         MenuItem("A_SelectAll");
         ASSERT_EQ(Model()->Selection().Count(), static_cast<size_t>(ShopTasks));
       },
       [this] {
         // The positions are read before the drag. The mouse holds T12 alone, but the whole
         // selection must follow, each box by the same distance as T0.
         std::vector<double> xs;
         for (int i = 0; i < ShopTasks; ++i) xs.push_back(GetFloatAttr(BoxOf("T" + std::to_string(i)), "X"));
         DragBy(BoxPoint("T12"), QPoint(60, 0));
         const double moved = GetFloatAttr(BoxOf("T0"), "X") - xs[0];
         EXPECT_GT(moved, 0.0);
         for (int i = 0; i < ShopTasks; ++i)
           EXPECT_DOUBLE_EQ(GetFloatAttr(BoxOf("T" + std::to_string(i)), "X") - xs[i], moved) << "T" << i;
       },
       nullptr},
      {"an arrow drawn with the Edge tool", controlFlow,
       [this] {
         // Two clicks with the tool active make the arrow, first its source T0 and then its target
         // T1.
         const size_t arrows = Count(Graph()->View()->Node(), "ARROWS");
         ClickTool("BEdge");
         // The box the page selected for its current task: a click on the
         // empty picture clears it first.
         QTest::mouseClick(Picture(), Qt::LeftButton, {}, EmptyPoint());
         ClickBox("T0");
         ClickBox("T1");
         EXPECT_EQ(Count(Graph()->View()->Node(), "ARROWS"), arrows + 1);
       },
       [this] {
         // The document is written without arrows, so the undo must lead back to none.
         EXPECT_EQ(Count(Graph()->View()->Node(), "ARROWS"), 0u);
         // The start condition derived from the arrow is gone with it.
         EXPECT_EQ(GetStrAttr(Model()->FindNodeByOID(GetStrAttr(BoxOf("T1"), "REF")), "ACT"), "initial(STARTUP)");
       }},
      {"a task added from the pop-up menu", controlFlow,
       [this] {
         // The right click opens the pop-up menu at the empty point. The menu is hidden again
         // because the action is then triggered directly.
         QTest::mouseClick(Picture(), Qt::RightButton, {}, EmptyPoint());
         Graph()->PopSelection()->hide();
         Graph()->Action("A_NewActivity")->trigger();
         EXPECT_EQ(Count(Shop(), "TASKS"), static_cast<size_t>(ShopTasks + 1));
       },
       [this] {
         // The model and the tree are checked separately, since the tree must also have dropped
         // the node of the undone task.
         EXPECT_EQ(Count(Shop(), "TASKS"), static_cast<size_t>(ShopTasks));
         EXPECT_EQ(TFramePackageTree::FolderOf(ProcessNode("Shop"), TPackageNodeKind::Tasks)->childCount(),
                   ShopTasks);
       }},
      {"a box deleted with Del", controlFlow,
       [this] {
         ClickBox("T3");
         QTest::keyClick(Picture(), Qt::Key_Delete);
         EXPECT_EQ(Count(Graph()->View()->Node(), "BOXES", "RBOX"), static_cast<size_t>(ShopTasks - 1));
       },
       [this] { EXPECT_EQ(Count(Graph()->View()->Node(), "BOXES", "RBOX"), static_cast<size_t>(ShopTasks)); }},
      {"a task renamed in place", controlFlow,
       [this] {
         // F2 works on the selected box, so the box is clicked first. In the editor the old name
         // is selected to be replaced, and Return ends the edit.
         ClickBox("T4");
         QTest::keyClick(Picture(), Qt::Key_F2);
         ASSERT_TRUE(Graph()->Renaming());
         Graph()->InPlaceEditor()->selectAll();
         QTest::keyClicks(Graph()->InPlaceEditor(), "Packing");
         QTest::keyClick(Graph()->InPlaceEditor(), Qt::Key_Return);
       },
       [this] {
         // The tree shows the old name again and has no node for the new one.
         EXPECT_NE(TaskNode("T4"), nullptr);
         EXPECT_EQ(TaskNode("Packing"), nullptr);
       }},
      {"a layout from the tool bar",
       [this] {
         ShowView("ControlFlow");
         // Nothing selected: the layout takes the whole view.
         QTest::mouseClick(Picture(), Qt::LeftButton, {}, EmptyPoint());
         ASSERT_TRUE(Model()->Selection().IsEmpty());
       },
       [this] {
         ASSERT_TRUE(Graph()->LayoutPopupMenuButton()->isVisible());
         QTest::mouseClick(Graph()->LayoutPopupMenuButton(), Qt::LeftButton, {}, QPoint(8, 8));
       },
       nullptr},
      {"two boxes grouped",
       [this] {
         ShowView("ControlFlow");
         ClickBox("T5");
         ClickBox("T6", Qt::ShiftModifier);
         ASSERT_EQ(Model()->Selection().Count(), 2u);
       },
       [this] { Graph()->Action("A_Group")->trigger(); }, nullptr},
      {"a program of the library window dropped (pasted into the document)", controlFlow,
       [this] {
         // The program belongs to the library window's document, so the drop has to bring a copy
         // into the design document.
         TZQRDataModel *library = Windows->ProgLib->Document();
         auto program = ZQRDataFactory().NewProgram(library->Root(), "Stamp");
         // A local payload is enough, as the drop is finished when DropOnPicture returns.
         TDataObjectDragger data(program.get());
         DropOnPicture(&data, BoxPoint("T9") + QPoint(150, 60));
         EXPECT_NE(Model()->DocumentElement().child("PROGRAMS").find_child_by_attribute("NAME", "Stamp"),
                   pugi::xml_node());
       },
       [this] {
         EXPECT_EQ(Model()->DocumentElement().child("PROGRAMS").find_child_by_attribute("NAME", "Stamp"),
                   pugi::xml_node());
       }},
      {"a process dropped from the tree", controlFlow,
       [this] {
         // The drag data is handed over to the caller, hence the unique_ptr. The process "Other"
         // dropped on the picture of Shop becomes a SUBPROC task there.
         std::unique_ptr<QMimeData> data(Tree()->DragDataFor(ProcessNode("Other")));
         ASSERT_NE(data, nullptr);
         DropOnPicture(data.get(), BoxPoint("T9") + QPoint(150, 60));
         EXPECT_EQ(Count(Shop(), "TASKS", "SUBPROC"), 1u);
       },
       nullptr},
      {"a constant added with its tool",
       [this] { ShowView("DataFlow"); },
       [this] {
         // The answer is queued before the click on the picture, because the click asks for the
         // constant's value. This question goes to the scripted prompter and opens no dialog.
         ClickTool("BAdd");
         Ui.Prompter.QueueText("42");
         QTest::mouseClick(Picture(), Qt::LeftButton, {}, QPoint(30, 30));
         EXPECT_EQ(Count(Shop(), "DATAFLOW", "CONST"), 1u);
       },
       nullptr},
  };
  for (const TGesture &g : gestures) Run(g);
}

TEST_F(UndoGestureTest, EditsInTheFramesAndTheTreeAreOneStepEach) {
  const TGesture gestures[] = {
      {"a task name typed in the task frame", [this] { ShowTask("T7"); },
       [this] {
         QLineEdit *name = Design()->FrameTask1->ETaskName;
         name->setFocus();
         name->selectAll();
         // Several keys and the Return that ends them must make one step, not one for each letter.
         QTest::keyClicks(name, "Paid");
         QTest::keyClick(name, Qt::Key_Return);
       },
       [this] {
         EXPECT_EQ(Design()->FrameTask1->ETaskName->text(), "T7");
         EXPECT_NE(TaskNode("T7"), nullptr);
       }},
      {"a condition typed key by key", [this] { ShowTask("T8"); },
       [this] {
         QLineEdit *cond = Design()->FrameTask1->ETaskCondition;
         cond->setFocus();
         cond->selectAll();
         QTest::keyClicks(cond, "x>1");
         // Tab leaves the field, which ends this edit as Return ends the one for the task name.
         QTest::keyClick(cond, Qt::Key_Tab);
       },
       [this] { EXPECT_EQ(Design()->FrameTask1->ETaskCondition->text(), "TRUE"); }},
      {"a merge button clicked", [this] { ShowTask("T8"); },
       [this] {
         // The name has an underscore because "or" is an operator word in C++. The click goes 6
         // pixels from the left edge, onto the button's mark, as the middle of a wide widget may
         // lie beyond its text, where a click has no effect.
         QRadioButton *or_ = Design()->FrameTask1->rbOR;
         QTest::mouseClick(or_, Qt::LeftButton, {}, QPoint(6, or_->height() / 2));
       },
       [this] { EXPECT_TRUE(Design()->FrameTask1->rbAND->isChecked()); }},
      {"a process author typed",
       [this] { ShowProcess(); },
       [this] {
         QLineEdit *author = Design()->FrameProcess1->EAuthorName;
         author->setFocus();
         QTest::keyClicks(author, "Ann");
         QTest::keyClick(author, Qt::Key_Tab);
       },
       [this] { EXPECT_EQ(Design()->FrameProcess1->EAuthorName->text(), ""); }},
      {"Publish clicked", [this] { ShowProcess(); },
       [this] {
         QCheckBox *publish = Design()->FrameProcess1->CBPublish;
         // Aimed at the check mark for the same reason as the radio button above.
         QTest::mouseClick(publish, Qt::LeftButton, {}, QPoint(6, publish->height() / 2));
       },
       nullptr},
      {"a process added from the tree", nullptr, [this] { Tree()->A_ProcAdd->trigger(); },
       [this] { EXPECT_EQ(Tree()->ProcessesNode()->childCount(), 2); }},
      {"a task deleted from the tree", [this] { ShowTask("T9"); }, [this] { Tree()->A_ProcDelTask->trigger(); },
       [this] { EXPECT_NE(TaskNode("T9"), nullptr); }},
      {"a view added from the tree", [this] { ShowProcess(); },
       [this] { Tree()->A_ProcAddView->trigger(); }, nullptr},
      {"the XML page edited and left",
       [this] {
         QTabWidget *pager = Main().MainPager();
         QTest::mouseClick(pager->tabBar(), Qt::LeftButton, {}, pager->tabBar()->tabRect(2).center());
         ASSERT_EQ(Main().ViewMode(), vmXML);
       },
       [this] {
         TTextMemo *memo = Main().MemoXML();
         std::string text = memo->Text();
         const size_t at = text.find("NAME=\"Other\"");
         ASSERT_NE(at, std::string::npos);
         // 12 is the length of NAME="Other" with its quotes, so the whole attribute is replaced.
         memo->SetText(text.replace(at, 12, "NAME=\"Else\""));
         memo->setFocus();
         // The new text is set by the program, so a space is also typed at the end of the line to
         // have real key input in the memo.
         QTest::keyClick(memo, Qt::Key_End);
         QTest::keyClick(memo, Qt::Key_Space);
         QTabWidget *pager = Main().MainPager();
         // Going back to the first tab leaves the XML page, and with that the edited text is taken
         // into the document.
         QTest::mouseClick(pager->tabBar(), Qt::LeftButton, {}, pager->tabBar()->tabRect(0).center());
         ASSERT_EQ(Main().ViewMode(), vmDesign);
       },
       [this] { EXPECT_NE(ProcessNode("Other"), nullptr); }},
  };
  for (const TGesture &g : gestures) Run(g);
}

TEST_F(UndoGestureTest, EditsOfResourcesAndProgramsAreOneStepEach) {
  auto resources = [this] {
    Main().Action("A_ToolRMG")->trigger();
    Idle();
  };
  // Counts when called, so the same function serves both after the gesture and after the undo.
  auto hosts = [this] {
    return Model()->DocumentElement().child("RESOURCES").select_nodes("HOST").size();
  };
  TFrameResMgr *res = Main().FrameResMgr1();
  const TGesture gestures[] = {
      {"a new host", resources, [res] { res->FrameAction("A_NewHost")->trigger(); },
       [res] { EXPECT_EQ(res->FLRes()->Count(), 2); }},
      {"a new group", resources, [res] { res->FrameAction("A_NewGroup")->trigger(); }, nullptr},
      {"a cluster from the wizard", resources,
       [this, hosts] {
         AddCluster(3);
         // The document's own host h1 and node1 to node3 make four.
         EXPECT_EQ(hosts(), 4u);
       },
       [hosts] { EXPECT_EQ(hosts(), 1u); }},
      {"a host address typed",
       [this, res, resources] {
         resources();
         // The host is selected before the gesture, so that the host frame shows it and the
         // selection is not part of the step.
         res->FLRes()->SelectNode(Model()->DocumentElement().child("RESOURCES").child("HOST"));
         Idle();
       },
       [res] {
         QLineEdit *ip = res->FrameHost1()->EIP();
         ip->setFocus();
         QTest::keyClicks(ip, "10.0.0.1");
         QTest::keyClick(ip, Qt::Key_Tab);
       },
       [res] { EXPECT_EQ(res->FrameHost1()->EIP()->text(), ""); }},
      {"a new program",
       [this] {
         Main().Action("A_ToolPGL")->trigger();
         Idle();
       },
       [this] { Main().FrameProgLib1()->FrameAction("A_NewProgram")->trigger(); }, nullptr},
  };
  for (const TGesture &g : gestures) Run(g);
}

// After an undo, ordinary edits come; Redo then must not bring back the
// undone state over them.
TEST_F(UndoGestureTest, EditsAfterAnUndoDisableRedoAndAreKept) {
  Open();
  ShowView("ControlFlow");
  // The layout is the step that is undone next; it gives Redo something to bring back.
  QTest::mouseClick(Graph()->LayoutPopupMenuButton(), Qt::LeftButton, {}, QPoint(8, 8));
  Idle();
  PressUndo();
  ASSERT_TRUE(Main().Action("A_Redo")->isEnabled());

  // A task dropped from the tree, a host, a group and a cluster.
  std::unique_ptr<QMimeData> data(Tree()->DragDataFor(ProcessNode("Other")));
  DropOnPicture(data.get(), BoxPoint("T9") + QPoint(150, 60));
  Idle();
  EXPECT_FALSE(Main().Action("A_Redo")->isEnabled()) << "an edit after the undo ends redo";
  Main().Action("A_ToolRMG")->trigger();
  TFrameResMgr *res = Main().FrameResMgr1();
  // With the dropped task before them, the host, the group and the cluster make four steps, which
  // the loop at the end undoes one by one.
  res->FrameAction("A_NewHost")->trigger();
  res->FrameAction("A_NewGroup")->trigger();
  AddCluster(2);
  Idle();
  // Taken before the keys are sent, so a redo that slipped through would show as a difference.
  const std::string edited = Text();
  EXPECT_FALSE(Main().Action("A_Redo")->isEnabled());
  Activate();
  // Sent directly and not through PressRedo, which would fail on the disabled action.
  QTest::keyClick(&Main(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  Idle();
  EXPECT_TRUE(Text() == edited) << "Ctrl+Shift+Z keeps the later work: " << WhereTextsDiffer(Text(), edited);
  EXPECT_EQ(Count(Shop(), "TASKS", "SUBPROC"), 1u);
  // One host from the file, one added alone and two from the cluster make four.
  EXPECT_EQ(Model()->DocumentElement().child("RESOURCES").select_nodes("HOST").size(), 4u);

  // Each edit is undone on its own, the dropped task last.
  for (int step = 0; step < 4; ++step) PressUndo();
  // After four undos the dropped task is gone and the host from the file is the one left.
  EXPECT_EQ(Count(Shop(), "TASKS", "SUBPROC"), 0u);
  EXPECT_EQ(Model()->DocumentElement().child("RESOURCES").select_nodes("HOST").size(), 1u);
}

} // namespace
