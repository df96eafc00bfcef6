// The graph editing frame on the example document, driven as a user would:
// tool buttons, clicks and keys on the picture, pop-ups, drops, layouts and
// derived views (offscreen).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QTest>
#include <QComboBox>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>

#include "model/base/dbg.h"
#include "model/check/zqrchecker_facade.h"
#include "model/settings/layoutprops.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrprogram.h"
#include "model/zqr/zqrview.h"
#include "qt/draggers.h"
#include "gui_helpers.h"
#include "scratch_options.h"
#include "screenshots.h"
#include "ui_fixture.h"
#include "views/controller.h"
#include "views/formexplosive.h"
#include "views/framecontrolflow.h"
#include "views/viewpaintbox.h"

namespace {

// Drives the graph editing frame and its controller over a freshly loaded example document, then
// checks what the model, the menus and the painted picture say. The helpers name things by OID:
// one fetches an object from the model, another turns a box into a screen point, others click
// there or trigger an action by name. Actions take their enabled state from UpdateActions and
// pop-ups take their items from a Prepare call, so a test repeats that call after changing the
// model or the selection. Answers to dialogs and prompts are queued before the step that opens
// them. The design test at the end shares none of this state and builds its own document,
// controller and frame.
class FrameControlFlowTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterDataClasses();
    ASSERT_TRUE(model.LoadFromFile(std::string(VDR_SOURCE_DIR) + "/examples/orders.qvl"));
    frame = std::make_unique<TFrameControlFlow>();
    controller = std::make_unique<TController>();
    // The controller and the frame must work on the same model: the controller gives the screen
    // rectangles and tools, the frame the actions and menus, and the tests compare both with this
    // one document.
    controller->SetDataModel(&model);
    frame->SetModel(&model);
    frame->SetController(controller.get());
    frame->CreateViewToggles();
    // This handler itself shows the derived view and counts it, so a test can check that exactly
    // one view came and that frame->View() is now that view.
    frame->OnViewChanged = [this](TFrameControlFlow *f, TZQRView *v) {
      ++viewsDerived;
      f->SetView(v);
    };
    frame->resize(900, 700);
    frame->show();
    ShowView("VIEW75");
  }
  void TearDown() override {
    // The frame holds a raw pointer to the controller, so it goes first. The model is a member and
    // outlives both of them.
    frame.reset();
    controller.reset();
  }
  // The object from Get dies at the end of this statement, so the pointer is good only during the
  // SetView call. An unknown OID passes null, which empties the frame instead of showing a view.
  void ShowView(const std::string &oid) { frame->SetView(Get<TZQRView>(oid).get()); }
  // Looks the node up again on each call and hands the caller an object it owns, so a second Get
  // after an edit reads the current document. An unknown OID gives null.
  template <class T = TDataObject> std::unique_ptr<T> Get(const std::string &oid) {
    pugi::xml_node n = model.FindNodeByOID(oid);
    return n ? As<T>(model.ObjectForNode(n)) : nullptr;
  }
  // A missing name is recorded as a failure but does not stop the test. Null is still returned,
  // and Trigger checks for it.
  QAction *A(const char *name) {
    QAction *a = frame->Action(name);
    EXPECT_NE(a, nullptr) << name;
    return a;
  }
  // Triggers the action as its button or menu item would, after the idle
  // moment that updates it.
  bool Trigger(const char *name) {
    // The enabled state must be brought up to date before it is read. The false returned for a
    // disabled action is what ends the zoom loops, which press a button until it refuses.
    frame->UpdateActions();
    QAction *a = A(name);
    if (!a || !a->isEnabled()) return false;
    a->trigger();
    return true;
  }
  QPoint BoxPoint(const std::string &oid) {
    auto box = Get<TBoxObject>(oid);
    // The rectangle is asked for anew each time, so the point follows zoom, scrolling and layout.
    // Screen y grows downwards: a box from 100 to 180 across and 50 to 90 down gives the point
    // (103, 87), just inside its lower left corner. The OID must name an existing box.
    TRect r = controller->GetBoxScreenRect(box.get());
    return QPoint(r.Left + 3, r.Bottom - 3);
  }
  void ClickBox(const std::string &oid, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(frame->PaintBox(), button, Qt::NoModifier, BoxPoint(oid));
  }
  std::vector<std::string> Selected() {
    std::vector<std::string> out;
    for (auto n : model.Selection().Nodes()) out.push_back(GetStrAttr(n, "OID"));
    return out;
  }
  QMenu *Menu(const char *name) { return frame->findChild<QMenu *>(name); }
  QStringList Items(QMenu *menu) {
    QStringList out;
    for (QAction *a : menu->actions()) out << (a->isSeparator() ? QString("-") : a->text());
    return out;
  }
  QAction *Item(QMenu *menu, const QString &text) {
    for (QAction *a : menu->actions())
      if (a->text() == text) return a;
    return nullptr;
  }
  // Counts the boxes directly under the view. Parameter boxes sit in the BOXES of their own task
  // box, so a new task adds one here however many parameters it shows.
  size_t TopBoxes(const std::string &view) { return Get<TZQRView>(view)->ChildNodes("BOXES", "RBOX").size(); }

  // Members are destroyed in reverse order, so the options, the scripted answers and the model are
  // still there while the controller and the frame go. Keep the model above those two.
  TScratchOptions options{"framecf"};
  TScriptedUi ui;
  TZQRDataModel model;
  std::unique_ptr<TController> controller;
  std::unique_ptr<TFrameControlFlow> frame;
  int viewsDerived = 0;
};

TEST_F(FrameControlFlowTest, ToolButtonsSetTheControllersToolsAndShowingAViewSelectsThePointer) {
  struct TCase {
    const char *button;
    int tool;
  } cases[] = {{"BSelect", tmSelect}, {"BSelectRect", tmBandSelect}, {"BDrag", tmDrag},
               {"BEdge", tmConnect},  {"BAdd", tmConstantBox},       {"BArrow", tmPointer}};
  EXPECT_EQ(controller->GetToolMode(), tmPointer);
  for (const TCase &c : cases) {
    // The button's object name is the action's name with "Button" added. The pointer comes last in
    // the table, so its case proves a change back from another tool and not just the starting
    // state.
    auto *button = frame->ToolBar()->findChild<QToolButton *>(QString(c.button) + "Button");
    ASSERT_NE(button, nullptr) << c.button;
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(controller->GetToolMode(), c.tool) << c.button;
  }
  frame->bCreateRefClick();
  EXPECT_EQ(controller->GetToolMode(), tmRefBox);

  // Showing the view already shown keeps tool and scroll position.
  QTest::mouseClick(frame->ToolBar()->findChild<QToolButton *>("BDragButton"), Qt::LeftButton);
  // The drag tool set just before is the evidence here: had the frame treated this as a new view,
  // the tool would have gone back to the pointer, as it does for VIEW74 below.
  ShowView("VIEW75");
  EXPECT_EQ(controller->GetToolMode(), tmDrag);
  // Another view: the pointer again.
  ShowView("VIEW74");
  EXPECT_EQ(controller->GetToolMode(), tmPointer);
  EXPECT_TRUE(A("BArrow")->isChecked());
}

// VIEW75 is the data-flow view and VIEW74 the control-flow view of the example. Most items are
// offered in the first alone; M_BindFinished is the reverse, and the edge tool stays in both but
// changes its picture.
TEST_F(FrameControlFlowTest, ViewKindDecidesWhatIsOffered) {
  struct TCase {
    const char *view;
    bool dataFlow;
  } cases[] = {{"VIEW75", true}, {"VIEW74", false}};
  for (const TCase &c : cases) {
    ShowView(c.view);
    SCOPED_TRACE(c.view);
    EXPECT_EQ(A("BAdd")->isVisible(), c.dataFlow);
    EXPECT_EQ(A("BEdge")->property("imageIndex").toInt(), c.dataFlow ? 3 : 4);
    EXPECT_EQ(A("A_AddAllParam")->isVisible(), c.dataFlow);
    EXPECT_EQ(A("A_ConnectAllParam")->isVisible(), c.dataFlow);
    EXPECT_EQ(Menu("M_NewViewFrom")->menuAction()->isVisible(), c.dataFlow);
    EXPECT_EQ(frame->findChild<QAction *>("M_BindSplit")->isVisible(), c.dataFlow);
    EXPECT_EQ(frame->findChild<QAction *>("M_BindFinished")->isVisible(), !c.dataFlow);
    EXPECT_TRUE(frame->ToolBar()->isEnabled());
  }
  frame->SetView(nullptr);
  EXPECT_FALSE(frame->ToolBar()->isEnabled());
  EXPECT_FALSE(frame->PaintBox()->isVisible());
  frame->UpdateActions();
  EXPECT_FALSE(A("A_SelectAll")->isEnabled());
}

TEST_F(FrameControlFlowTest, RenameInPlaceFiltersKeysAndWritesOnceOnEnterNeverOnEscape) {
  ClickBox("RBOX133");  // task "Price"
  ASSERT_EQ(Selected(), (std::vector<std::string>{"RBOX133"}));
  // Escape: nothing written.
  QTest::keyClick(frame->PaintBox(), Qt::Key_F2);
  ASSERT_TRUE(frame->Renaming());
  EXPECT_EQ(frame->InPlaceEditor()->text(), "Price");
  QTest::keyClicks(frame->InPlaceEditor(), "zz");
  QTest::keyClick(frame->InPlaceEditor(), Qt::Key_Escape);
  EXPECT_FALSE(frame->Renaming());
  EXPECT_EQ(Get<TZQRTask>("ACTIVITY114")->GetName(), "Price");

  // Enter: "a-b" gives "ab" and a beep; the conditions naming it follow once.
  const size_t lines = Dbg().LineCount();
  int renames = 0;
  // Counts change notices for this one task. Renaming also alters the activator of ACTIVITY116,
  // and the notice for that object must not be taken for a second write.
  int listener = model.RegisterListener([&](int kind, TDataObject *o) {
    if (kind == ntChanged && o && o->GetOID() == "ACTIVITY114") ++renames;
  });
  QTest::keyClick(frame->PaintBox(), Qt::Key_F2);
  ASSERT_TRUE(frame->Renaming());
  frame->InPlaceEditor()->clear();
  // The count is taken relative to this moment, as earlier keys may have beeped. Of the three keys
  // in "a-b" the hyphen is refused with one beep, which leaves "ab".
  const int beeps = frame->BeepCount();
  QTest::keyClicks(frame->InPlaceEditor(), "a-b");
  EXPECT_EQ(frame->InPlaceEditor()->text(), "ab");
  EXPECT_EQ(frame->BeepCount(), beeps + 1);
  EXPECT_EQ(Get<TZQRTask>("ACTIVITY114")->GetName(), "Price") << "nothing written while typing";
  QTest::keyClick(frame->InPlaceEditor(), Qt::Key_Return);
  EXPECT_FALSE(frame->Renaming());
  EXPECT_EQ(Get<TZQRTask>("ACTIVITY114")->GetName(), "ab");
  EXPECT_EQ(Get<TZQRTask>("ACTIVITY116")->GetActivator(), "finished(ab)");
  EXPECT_EQ(renames, 1);
  std::vector<std::string> log = Dbg().Lines();
  // The start is capped at the log's present length, since an iterator past the end would be
  // invalid if the log had become shorter in the meantime.
  EXPECT_EQ(std::count(log.begin() + static_cast<long>(std::min(lines, log.size())), log.end(),
                       std::string("UpdateEditingObject ab")),
            1);
  // The listener refers to the local counter, while the model lives on until the fixture is
  // destroyed. Left registered, a later notice would write to a variable that no longer exists.
  model.UnregisterListener(listener);

  // A constant takes any character.
  ClickBox("RBOX144");
  QTest::keyClick(frame->PaintBox(), Qt::Key_F2);
  ASSERT_TRUE(frame->Renaming());
  frame->InPlaceEditor()->clear();
  QTest::keyClicks(frame->InPlaceEditor(), "-1.5");
  EXPECT_EQ(frame->InPlaceEditor()->text(), "-1.5");
  // Clicking the picture ends the edit and applies it.
  QTest::mouseClick(frame->PaintBox(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  EXPECT_FALSE(frame->Renaming());
  EXPECT_EQ(Get<TZQRConst>("CONST143")->GetValue(), "-1.5");
}

TEST_F(FrameControlFlowTest, DeleteRemovesTheSelectionOnceThroughItsOwnDeletion) {
  // A task with its nested parameter box and an arrow at it: the task's
  // deletion takes the others with it.
  model.Selection().ClearSilently();
  // The three overlap on purpose: deleting the task box already removes the nested box and the
  // arrow, so the deletion has to cope with selected nodes that vanish while it runs.
  for (const char *oid : {"RBOX133", "RBOX134", "ARROW147"}) model.Selection().Add(model.FindNodeByOID(oid));
  frame->PaintBox()->setFocus();
  frame->UpdateActions();
  QTest::keyClick(frame->PaintBox(), Qt::Key_Delete);
  for (const char *oid : {"RBOX133", "RBOX134", "ARROW147"}) EXPECT_FALSE(model.FindNodeByOID(oid)) << oid;
  EXPECT_TRUE(model.Selection().IsEmpty());
  EXPECT_TRUE(model.FindNodeByOID("ACTIVITY114")) << "the task stays; only its box went";
  frame->UpdateActions();
  EXPECT_FALSE(A("A_Delete")->isEnabled());
}

TEST_F(FrameControlFlowTest, SelectionPopupOffersTheMissingTasksAndPlacesThemAll) {
  // "Report" is the one task without a box in the data-flow view.
  model.Selection().ClearAndNotify();
  frame->PreparePopSelection();
  // With a single missing task the menu holds just its name. From two on, "All" and a separator
  // come first, as the list after adding "Audit" shows.
  EXPECT_EQ(Items(Menu("M_ShowTasks")), QStringList{"Report"});
  EXPECT_TRUE(Menu("M_ShowTasks")->isEnabled());
  auto process = Get<TZQRProcess>("PROC74");
  ZQRDataFactory().NewActivity(process.get(), "Audit");
  // The items are made when the pop-up is prepared, so the new task appears only after this second
  // call.
  frame->PreparePopSelection();
  EXPECT_EQ(Items(Menu("M_ShowTasks")), (QStringList{"All", "-", "Report", "Audit"}));
  // A right click on empty space opens the pop-up there.
  QTest::mouseClick(frame->PaintBox(), Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
  EXPECT_TRUE(frame->PopSelection()->isVisible());
  const size_t boxes = TopBoxes("VIEW75");
  Item(Menu("M_ShowTasks"), "All")->trigger();
  // Triggering the action from code does not close the pop-up as a click on the item would, so it
  // is hidden by hand.
  frame->PopSelection()->hide();
  // One box each for "Report" and "Audit".
  EXPECT_EQ(TopBoxes("VIEW75"), boxes + 2);
  frame->PreparePopSelection();
  EXPECT_FALSE(Menu("M_ShowTasks")->isEnabled());

  // One task box: its unshown parameters; "Fetch" shows every parameter but
  // some of its system outputs.
  model.Selection().Select(model.FindNodeByOID("RBOX130"));
  frame->PreparePopSelection();
  EXPECT_FALSE(Menu("M_ShowInputParam")->isEnabled());
  EXPECT_TRUE(Menu("M_SysOutputParam")->isEnabled());
  EXPECT_TRUE(Menu("M_ShowSysParam")->isEnabled());
  const QStringList sys = Items(Menu("M_SysOutputParam"));
  // At least three entries means the long form of the menu: "All", the separator, then the first
  // parameter at index 2. That index is used below, so the test must stop here if the list is
  // shorter.
  ASSERT_GE(sys.size(), 3);
  EXPECT_EQ(sys[0], "All");
  Item(Menu("M_SysOutputParam"), sys[2])->trigger();
  frame->PreparePopSelection();
  EXPECT_FALSE(Items(Menu("M_SysOutputParam")).contains(sys[2]));
}

TEST_F(FrameControlFlowTest, BindingPopupMarksTheArrowsKindAndSplitGoesThroughTheDialog) {
  // The check marks and enabled states describe the selection at the time of the call, so the
  // arrow has to be selected before the pop-up is prepared.
  auto popupFor = [&](const char *arrow) {
    model.Selection().Select(model.FindNodeByOID(arrow));
    frame->PreparePopupBind();
  };
  auto item = [&](const char *name) { return frame->findChild<QAction *>(name); };
  popupFor("ARROW147");  // explosive
  EXPECT_TRUE(item("M_BindSplit")->isChecked());
  EXPECT_FALSE(item("M_BindMerge")->isEnabled());
  EXPECT_TRUE(item("M_BindCopy")->isEnabled());
  popupFor("ARROW153");  // merging
  EXPECT_TRUE(item("M_BindMerge")->isEnabled());
  EXPECT_TRUE(item("M_BindMerge")->isChecked());
  EXPECT_FALSE(item("M_BindCopy")->isEnabled());
  // A box in place of an arrow: there is no binding to change, so copying is refused.
  model.Selection().Select(model.FindNodeByOID("RBOX133"));
  frame->PreparePopupBind();
  EXPECT_FALSE(item("M_BindCopy")->isEnabled());

  // "Split..." on a plain arrow, dialog cancelled: the kind stays.
  popupFor("ARROW154");
  // The answer must be waiting before the action is triggered, because the dialog opens and closes
  // within that call.
  ui.Runner.Queue([](QDialog &d) { d.reject(); });
  item("M_BindSplit")->trigger();
  EXPECT_EQ(Get<TArrowObject>("ARROW154")->GetType(), baPlain);
  EXPECT_EQ(ui.Runner.Titles(), QStringList{"Split/Merge Options"});

  // Chosen XML and Ok: explosive, split as XML by "item".
  popupFor("ARROW154");
  ui.Runner.Queue([](QDialog &d) {
    auto *form = dynamic_cast<TFormExplosive *>(&d);
    // This ends just the lambda, not the test. The checks on the arrow after the dialog are what
    // catch a form of the wrong type.
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->FrameExplosive1->rbSep->isChecked());
    EXPECT_EQ(form->FrameExplosive1->CBPattern->currentText(), " ");
    QTest::mouseClick(form->FrameExplosive1->rbXML, Qt::LeftButton);
    EXPECT_EQ(form->FrameExplosive1->CBPattern->currentText(), "item");
    ClickDialogButton(d, "Ok");
  });
  item("M_BindSplit")->trigger();
  // Fetched from the model after the dialog has closed, so the kind and the split pattern are
  // those written to the document.
  auto arrow = Get<TArrowObject>("ARROW154");
  EXPECT_EQ(arrow->GetType(), baExplosive);
  auto action = arrow->GetBindingAction();
  ASSERT_TRUE(action);
  EXPECT_TRUE(action->GetXMLSplit());
  EXPECT_EQ(action->GetSplit(), "item");
}

TEST_F(FrameControlFlowTest, ZoomStepsStopExactlyAtTheLimitsAndDisableThemselves) {
  controller->ResetZoom();
  int steps = 0;
  while (Trigger("A_ZoomIn")) ++steps;
  EXPECT_EQ(steps, 13);
  EXPECT_EQ(controller->GetZoom().x, 100.0);
  frame->UpdateActions();
  EXPECT_FALSE(A("A_ZoomIn")->isEnabled());
  EXPECT_TRUE(Trigger("A_Zoom100"));
  EXPECT_EQ(controller->GetZoom().x, 30.0);
  steps = 0;
  while (Trigger("A_ZoomOUT")) ++steps;
  EXPECT_EQ(steps, 19);
  EXPECT_EQ(controller->GetZoom().x, 5.0);
}

TEST_F(FrameControlFlowTest, EachLayoutIsOneUndoStepAndItsButtonRepeatsIt) {
  const std::string before = model.GetXML();
  ASSERT_FALSE(model.CanUndo());
  ASSERT_TRUE(Trigger("A_LayoutHierarchy_TopDown"));
  EXPECT_NE(model.GetXML(), before);
  EXPECT_EQ(frame->LayoutPopupMenuButton()->defaultAction(), A("A_LayoutHierarchy_TopDown"));
  model.Undo();
  // Comparing the whole document as text shows that undo restores every coordinate, not just some
  // of the boxes. CanUndo then tells that the layout left no second step behind.
  EXPECT_EQ(model.GetXML(), before);
  EXPECT_FALSE(model.CanUndo());

  // "50%" from the Stretch submenu, then the button: 50% again.
  ShowView("VIEW75");
  QMenu *stretch = Menu("M_Stretch");
  ASSERT_NE(stretch, nullptr);
  EXPECT_EQ(Items(stretch).first(), "20%");
  EXPECT_EQ(Items(stretch).last(), "by ...");
  frame->UpdateActions();
  Item(stretch, "50%")->trigger();
  EXPECT_EQ(frame->LayoutUtilsPopupMenuButton()->defaultAction()->text(), "Stretch 50%");
  // The option is moved away from 50 first. If the button simply used the current amount it would
  // stretch by 120, so reading 50 afterwards proves that the button carries its own amount.
  GetOptions()->SetLayStretchAmount(120);
  frame->LayoutUtilsPopupMenuButton()->defaultAction()->trigger();
  EXPECT_EQ(GetOptions()->GetLayStretchAmount(), 50);
  QMenu *rotate = Menu("M_Rotate");
  ASSERT_NE(rotate, nullptr);
  EXPECT_EQ(Items(rotate), (QStringList{QString::fromUtf8("CW 90\u00B0"), QString::fromUtf8("CW 180\u00B0"),
                                        QString::fromUtf8("CCW 90\u00B0"), "by ..."}));
}

TEST_F(FrameControlFlowTest, StretchByCancelledChangesNothingAndAddsNoUndoStep) {
  const std::string before = model.GetXML();
  ui.Prompter.QueueCancel();
  frame->UpdateActions();
  Item(Menu("M_Stretch"), "by ...")->trigger();
  // One record proves that the question was really asked, so the unchanged document is due to the
  // cancelled answer and not to an action that did nothing.
  EXPECT_EQ(ui.Prompter.Records().size(), 1u);
  EXPECT_EQ(model.GetXML(), before);
  EXPECT_FALSE(model.CanUndo());
  // Confirmed: the amount is kept and used.
  ui.Prompter.QueueText("150");
  Item(Menu("M_Stretch"), "by ...")->trigger();
  EXPECT_EQ(GetOptions()->GetLayStretchAmount(), 150);
  EXPECT_TRUE(model.CanUndo());
}

TEST_F(FrameControlFlowTest, FanInRecursiveShowsANewViewLaidOutTopDown) {
  ClickBox("RBOX137");  // "Sum"
  ASSERT_EQ(Selected(), (std::vector<std::string>{"RBOX137"}));
  ASSERT_TRUE(Trigger("A_SelectFanIn"));
  EXPECT_EQ(viewsDerived, 1);
  TZQRView *shown = frame->View();
  ASSERT_NE(shown, nullptr);
  // Searching backwards from position 0 can match at the start only, so this tests that the name
  // begins with "DataFlow/".
  EXPECT_EQ(shown->GetName().rfind("DataFlow/", 0), 0u);
  EXPECT_NE(shown->GetOID(), "VIEW75");
  // Top-down: every source task above the task it feeds (world y up).
  auto yOf = [&](const std::string &task) {
    for (pugi::xml_node b : shown->ChildNodes("BOXES", "RBOX"))
      if (GetStrAttr(b, "REF") == task) return GetFloatAttr(b, "Y");
    ADD_FAILURE() << task;
    return 0.0;
  };
  EXPECT_GT(yOf("ACTIVITY112"), yOf("ACTIVITY114"));
  EXPECT_GT(yOf("ACTIVITY114"), yOf("ACTIVITY116"));
  EXPECT_EQ(shown->ChildNodes("ARROWS", "ARROW").size(), 4u);
  // The new view shows with nothing selected, its boxes in their own colour.
  EXPECT_TRUE(Selected().empty());
  // Pending repaints and layout changes are handled first, so the picture and the screen points
  // used below describe the same state.
  QCoreApplication::processEvents();
  const QImage shot = frame->PaintBox()->grab().toImage();
  for (pugi::xml_node b : shown->ChildNodes("BOXES", "RBOX")) {
    if (GetIntAttr(b, "TYPE") != bkActivity) continue;
    const QPoint p = BoxPoint(GetStrAttr(b, "OID"));
    // The point lies near the lower left corner of the box. Pure yellow there would mean that the
    // box is still painted as selected.
    EXPECT_NE(shot.pixelColor(p), QColor(255, 255, 0)) << GetStrAttr(b, "REF");
  }
  // The layout was one undo step.
  model.Undo();
  EXPECT_FALSE(model.CanUndo());
}

TEST_F(FrameControlFlowTest, DropsTakeNewTasksOnlyAndListsLandFifteenPixelsApart) {
  auto price = Get("ACTIVITY114");
  const size_t boxes = TopBoxes("VIEW75");
  // "Price" already has a box in this view, so it is refused. "Report" below has none and is
  // accepted.
  EXPECT_FALSE(frame->DragOverObject(price.get(), QPoint(40, 40)));
  EXPECT_EQ(controller->GetToolMode(), tmPointer) << "a refused drag leaves the tool";
  EXPECT_EQ(TopBoxes("VIEW75"), boxes);

  auto report = Get("ACTIVITY120");
  ASSERT_TRUE(frame->DragOverObject(report.get(), QPoint(40, 40)));
  EXPECT_EQ(controller->GetToolMode(), tmRefBox);
  frame->DropObject(QPoint(40, 40));
  EXPECT_EQ(controller->GetToolMode(), tmPointer);
  ASSERT_EQ(TopBoxes("VIEW75"), boxes + 1);
  // New boxes are added at the end of the list, so the last one is the one just dropped. The order
  // check on the three tasks below rests on the same rule.
  pugi::xml_node dropped = Get<TZQRView>("VIEW75")->ChildNodes("BOXES", "RBOX").back();
  EXPECT_EQ(GetStrAttr(dropped, "REF"), "ACTIVITY120");

  // Three new tasks dropped as a list.
  auto process = Get<TZQRProcess>("PROC74");
  std::vector<std::pair<std::string, pugi::xml_node>> items;
  for (const char *name : {"T1", "T2", "T3"}) {
    auto t = ZQRDataFactory().NewActivity(process.get(), name);
    // The object t goes at the end of each pass, but the node is a handle into the document and
    // stays valid as long as the task is there.
    items.emplace_back(name, t->Node());
  }
  TListSelectionDragger list(&model, items);
  EXPECT_EQ(frame->DropList(list, QPoint(500, 400)), 3);
  std::vector<pugi::xml_node> all = Get<TZQRView>("VIEW75")->ChildNodes("BOXES", "RBOX");
  ASSERT_EQ(all.size(), boxes + 4);
  // Last entry first; each 15 pixels (0.5 at zoom 30) right and down.
  const char *order[] = {"T3", "T2", "T1"};
  for (int i = 0; i < 3; ++i) {
    // all[boxes] is the "Report" box dropped earlier, so the three new ones start at boxes + 1.
    // For i = 1 this is "T2", and the previous entry at boxes + 1 is "T3".
    pugi::xml_node b = all[boxes + 1 + static_cast<size_t>(i)];
    EXPECT_EQ(GetStrAttr(model.FindNodeByOID(GetStrAttr(b, "REF")), "NAME"), order[i]);
    if (i > 0) {
      pugi::xml_node prev = all[boxes + static_cast<size_t>(i)];
      EXPECT_NEAR(GetFloatAttr(b, "X") - GetFloatAttr(prev, "X"), 0.5, 1e-9);
      // Negative because screen y grows downwards while world y grows upwards: 15 pixels down at
      // 30 pixels per unit is -0.5.
      EXPECT_NEAR(GetFloatAttr(b, "Y") - GetFloatAttr(prev, "Y"), -0.5, 1e-9);
    }
  }
}

TEST_F(FrameControlFlowTest, DoubleClickOpensTheTaskAndSelectionIsReported) {
  std::vector<std::string> reported;
  // Null is recorded as "-", so a report without an object can be told from no report at all.
  frame->OnSelectionChanged = [&](TFrameControlFlow *, TDataObject *e) {
    reported.push_back(e ? e->GetOID() : std::string("-"));
  };
  std::string opened;
  frame->OnSubProcessEdit = [&](TFrameControlFlow *, TZQRSubProcess *s) { opened = s ? s->GetOID() : "-"; };
  ClickBox("RBOX140");
  // The report names the task that the box stands for, not the box RBOX140 itself.
  EXPECT_EQ(reported.back(), "SUBPROC118");
  // Qt sends the double click in place of the second press, then the release.
  QTest::mouseDClick(frame->PaintBox(), Qt::LeftButton, Qt::NoModifier, BoxPoint("RBOX140"));
  QTest::mouseRelease(frame->PaintBox(), Qt::LeftButton, Qt::NoModifier, BoxPoint("RBOX140"));
  EXPECT_EQ(opened, "SUBPROC118");
  QTest::mouseClick(frame->PaintBox(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  EXPECT_EQ(reported.back(), "PROC74") << "an empty selection reports the process";
}

TEST_F(FrameControlFlowTest, ActivationMergesItsItemsOnceAndTogglesFollowTheSettings) {
  // The bar is local and goes before the frame does. The last Deactivate takes the frame's items
  // out while the bar still exists.
  QMenuBar bar;
  QMenu *edit = bar.addMenu("&Edit");
  QMenu *view = bar.addMenu("&View");
  frame->SetMainMenu(&bar);
  frame->Activate();
  frame->Deactivate();
  // Going round twice is the point: items merged again without having been removed would show up
  // double in the exact lists below.
  frame->Activate();
  auto captions = [](QMenu *m) {
    QStringList out;
    for (QAction *a : m->actions())
      if (a->isVisible()) out << a->text();
    return out;
  };
  EXPECT_EQ(captions(edit), (QStringList{"&Select All", "R&ename", "Hide D&isconnected Parameters",
                                         "&Connect to Matching Parameters", "Connect &all Matching Parameters"}));
  EXPECT_EQ(captions(view), (QStringList{"&Properties", "Toolbar Text", "Program Name", "Parameter Type"}));
  frame->Deactivate();
  EXPECT_TRUE(captions(edit).isEmpty());
  EXPECT_FALSE(controller->IsActive());

  // The expected values are the reverse of whatever the settings start with, so the test does not
  // depend on their defaults.
  const bool sptx = GetOptions()->GetPainterSPTX();
  A("A_ProgramName")->trigger();
  EXPECT_EQ(GetOptions()->GetPainterSPTX(), !sptx);
  const bool text = GetOptions()->GetViewToolText();
  A("A_ToolbarText")->trigger();
  EXPECT_EQ(GetOptions()->GetViewToolText(), !text);
  EXPECT_EQ(frame->ToolBar()->toolButtonStyle(), !text ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
}

// Dark pixels (outlines, labels, lines) within the rectangle of the image.
int FrameInkIn(const QImage &image, const QRect &rect) {
  int ink = 0;
  // Clipping keeps the loops inside the image, where reading a pixel is valid. A rectangle wholly
  // outside gives an empty one, and the count stays 0. Pure yellow has a grey value of 215 and is
  // not ink; pure blue has 39 and is.
  const QRect r = rect.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (qGray(image.pixel(x, y)) < 160) ++ink;
  return ink;
}

// Tasks added from the pop-up and an arrow drawn with the edge tool show as
// soon as the event loop has run, with no refresh: the picture follows every
// change of the model by the next idle moment.
TEST_F(FrameControlFlowTest, TasksFromThePopupAndArrowsOfTheEdgeToolShowWithoutARefresh) {
  ShowView("VIEW74");  // Orders' control flow: a column of boxes at the left
  RunEventLoop();
  const int paints = controller->PaintCount();
  auto screen = [&](const TRPoint &world) {
    const TPoint p = controller->MetafileRenderer().WorldToScreen(world);
    return QPoint(p.X, p.Y);
  };
  // Gives the OID of the box that stands for the task in this view, or an empty string when there
  // is none. The view is fetched on each call, so boxes added in the meantime are found.
  auto boxOf = [&](const std::string &task) {
    for (pugi::xml_node b : Get<TZQRView>("VIEW74")->ChildNodes("BOXES", "RBOX"))
      if (GetStrAttr(b, "REF") == task) return GetStrAttr(b, "OID");
    return std::string();
  };
  std::vector<std::string> added;
  // Two new activities at empty places right of the column.
  for (TRPoint at : {TRPoint{6, -3}, TRPoint{10, -9}}) {
    const QPoint p = screen(at);
    // The pop-up offered depends on what lies under the mouse, so the test first makes sure that
    // the point is empty.
    ASSERT_FALSE(controller->Spotter().FindAt(TPoint{p.x(), p.y()}));
    QTest::mouseClick(frame->PaintBox(), Qt::RightButton, Qt::NoModifier, p);
    ASSERT_TRUE(frame->PopSelection()->isVisible());
    QAction *item = Item(Menu("M_AddNewTasks"), "New Activity");
    ASSERT_NE(item, nullptr);
    frame->PopSelection()->hide();
    item->trigger();
    RunEventLoop();
    std::vector<pugi::xml_node> tasks = Get("PROC74")->ChildNodes("TASKS", "ACTIVITY");
    const std::string task = GetStrAttr(tasks.back(), "OID");
    // The new task is taken to be the last in the list. If the second pass had added nothing, the
    // last would still be the first pass's task, and this stops the test there.
    ASSERT_EQ(std::find(added.begin(), added.end(), task), added.end());
    added.push_back(task);
    const std::string box = boxOf(task);
    ASSERT_FALSE(box.empty());
    const TRect r = controller->GetBoxScreenRect(Get<TBoxObject>(box).get());
    const QImage shot = frame->PaintBox()->grab().toImage();
    EXPECT_GT(FrameInkIn(shot, QRect(QPoint(r.Left, r.Top), QPoint(r.Right, r.Bottom))), 20)
        << "the box of the new task " << GetStrAttr(tasks.back(), "NAME");
  }
  // An arrow from the first new box to the second, drawn with the edge tool.
  QTest::mouseClick(frame->ToolBar()->findChild<QToolButton *>("BEdgeButton"), Qt::LeftButton);
  const size_t arrows = Get<TZQRView>("VIEW74")->ChildNodes("ARROWS", "ARROW").size();
  auto centre = [&](const std::string &oid) {
    const TRect r = controller->GetBoxScreenRect(Get<TBoxObject>(oid).get());
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  };
  const QPoint a = centre(boxOf(added[0])), b = centre(boxOf(added[1]));
  // With the edge tool chosen, the first click sets where the arrow starts and the second where it
  // ends.
  ClickBox(boxOf(added[0]));
  ClickBox(boxOf(added[1]));
  ASSERT_EQ(Get<TZQRView>("VIEW74")->ChildNodes("ARROWS", "ARROW").size(), arrows + 1);
  RunEventLoop();
  const QImage shot = frame->PaintBox()->grab().toImage();
  // The middle stretch of the line between the two boxes, dashes and all.
  int ink = 0;
  // About 31 points along the middle of the line, clear of both boxes. From (100, 100) to (200,
  // 300), t = 0.5 gives (150, 200). Each point counts once if its 3 by 3 patch holds any dark
  // pixel, so the gaps between dashes cost some points, and more than 10 hits are enough.
  for (double t = 0.35; t <= 0.65; t += 0.01) {
    const QPoint m = a + (b - a) * t;
    ink += FrameInkIn(shot, QRect(m - QPoint(1, 1), QSize(3, 3))) > 0;
  }
  EXPECT_GT(ink, 10) << "the new arrow";

  // An arrow the model makes by itself, within an update that tells no one
  // (as a re-derivation does), shows by the next idle moment.
  const std::string report = boxOf("ACTIVITY120");
  // Goes straight to the factory and past the frame and its tools, so no click or action can be
  // what brings the picture up to date.
  ZQRDataFactory().AddArrow(Get<TZQRView>("VIEW74").get(), boxOf(added[1]), report);
  ASSERT_EQ(Get<TZQRView>("VIEW74")->ChildNodes("ARROWS", "ARROW").size(), arrows + 2);
  RunEventLoop();
  const QImage later = frame->PaintBox()->grab().toImage();
  const QPoint c = centre(boxOf(added[1])), d = centre(report);
  ink = 0;
  for (double t = 0.35; t <= 0.65; t += 0.01) {
    const QPoint m = c + (d - c) * t;
    ink += FrameInkIn(later, QRect(m - QPoint(1, 1), QSize(3, 3))) > 0;
  }
  EXPECT_GT(ink, 10) << "the arrow made without notification";
  EXPECT_GT(controller->PaintCount(), paints);
}

TEST_F(FrameControlFlowTest, DeletingTheProcessOfTheShownViewEmptiesTheFrame) {
  auto process = Get("PROC74");
  model.DeleteObject(process.get());
  // The test makes no SetView call: the frame has to learn of the deletion from the model and let
  // go of a view that went with its process.
  EXPECT_FALSE(frame->HasView());
  EXPECT_FALSE(frame->ToolBar()->isEnabled());
}

}  // namespace

namespace {

// A small process designed with the mouse on an empty document: two tasks
// dropped from the program list, their parameters joined with the edge
// tool, a constant added, the view laid out top-down and re-derived. The
// picture is saved beside the tests (and stays on screen for a while when
// VDR_TEST_ON_SCREEN gives seconds).
TEST(FrameDesign, ASmallProcessDesignedWithTheMouse) {
  TScratchOptions options("framedesign");
  RegisterDataClasses();
  TScriptedUi ui;
  TZQRDataModel model;
  auto root = model.Root();
  auto program = ZQRDataFactory().NewProgram(root, "Convert");
  ZQRDataFactory().AddParam(program.get(), "INBOX", "text", "String", "");
  ZQRDataFactory().AddParam(program.get(), "INBOX", "rate", "Float", "");
  ZQRDataFactory().AddParam(program.get(), "OUTBOX", "result", "String", "");
  auto process = ZQRDataFactory().NewProcess(root, "Pipeline");
  auto view = process->GetView("DataFlow");

  TController controller;
  controller.SetDataModel(&model);
  // Runs while the click that places the box is being handled. A cancelled prompt returns before a
  // constant is made, and the box then gets no reference from here.
  controller.OnNewConstantBox = [&](TController *, TRefBoxObject *box) {
    std::string value = "Constant";
    if (!GetUiPrompter()->InputBox("Add Constant", "Please enter the value for the constant", value)) return;
    auto c = ZQRDataFactory().NewConst(process.get(), value);
    box->SetRef(c->GetOID());
  };
  // Declared after the controller and the model, so it is destroyed before the two objects it
  // points to.
  TFrameControlFlow frame;
  frame.SetModel(&model);
  frame.SetController(&controller);
  frame.CreateViewToggles();
  frame.resize(900, 650);
  frame.setWindowTitle("Pipeline - DataFlow");
  frame.show();
  frame.SetView(view.get());
  auto *box = frame.PaintBox();

  // Two activities of "Convert", dropped as a user drops them.
  for (QPoint at : {QPoint(420, 300), QPoint(420, 420)}) {
    ASSERT_TRUE(frame.DragOverObject(program.get(), at));
    frame.DropObject(at);
  }
  std::vector<pugi::xml_node> tasks;
  // Boxes are listed in the order of the drops, so tasks[0] is the upper one. The later steps join
  // the first task's output to the second task's input and rely on this.
  for (pugi::xml_node b : view->ChildNodes("BOXES", "RBOX"))
    if (GetIntAttr(b, "TYPE") == bkActivity) tasks.push_back(b);
  ASSERT_EQ(tasks.size(), 2u);
  // Finds the box of the given kind by its index among the boxes nested in the task. The counter
  // moves only when the kind matches, so outputs do not use up an input's index: bkInputParam with
  // 1 gives the second input, "rate". An empty string means there is no such box.
  auto paramBox = [&](pugi::xml_node task, int kind, int index) {
    int i = 0;
    for (pugi::xml_node p = task.child("BOXES").child("RBOX"); p; p = p.next_sibling("RBOX"))
      if (GetIntAttr(p, "TYPE") == kind && i++ == index) return GetStrAttr(p, "OID");
    return std::string();
  };
  auto centre = [&](const std::string &oid) {
    auto b = As<TBoxObject>(model.ObjectForNode(model.FindNodeByOID(oid)));
    TRect r = controller.GetBoxScreenRect(b.get());
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  };
  // The first task's result into the second task's text.
  QTest::mouseClick(frame.ToolBar()->findChild<QToolButton *>("BEdgeButton"), Qt::LeftButton);
  const std::string out = paramBox(tasks[0], bkOutputParam, 0);
  const std::string in = paramBox(tasks[1], bkInputParam, 0);
  ASSERT_FALSE(out.empty());
  ASSERT_FALSE(in.empty());
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, centre(out));
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, centre(in));
  ASSERT_EQ(view->ChildNodes("ARROWS", "ARROW").size(), 1u);
  // A constant for the second task's rate.
  ui.Prompter.QueueText("0.5");
  QTest::mouseClick(frame.ToolBar()->findChild<QToolButton *>("BAddButton"), Qt::LeftButton);
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(560, 250));
  std::string constBox;
  for (pugi::xml_node b : view->ChildNodes("BOXES", "RBOX"))
    if (GetIntAttr(b, "TYPE") == bkConstant) constBox = GetStrAttr(b, "OID");
  ASSERT_FALSE(constBox.empty());
  QTest::mouseClick(frame.ToolBar()->findChild<QToolButton *>("BEdgeButton"), Qt::LeftButton);
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, centre(constBox));
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, centre(paramBox(tasks[1], bkInputParam, 1)));
  ASSERT_EQ(view->ChildNodes("ARROWS", "ARROW").size(), 2u);
  // The bindings exist once the view is re-derived.
  frame.SyncViewIfDirty();
  EXPECT_EQ(process->ChildNodes("DATAFLOW", "BIND").size(), 2u);
  // Laid out top-down from the drop-down button.
  frame.UpdateActions();
  QTest::mouseClick(frame.ToolBar()->findChild<QToolButton *>("BArrowButton"), Qt::LeftButton);
  frame.LayoutPopupMenuButton()->defaultAction()->trigger();
  // The first task feeds the second, so a top-down layout puts it higher, which is the larger y in
  // world units.
  EXPECT_GT(GetFloatAttr(tasks[0], "Y"), GetFloatAttr(tasks[1], "Y"));
  frame.CentreScrollBox();

  frame.grab().save(ShotPath("frame_design.png"));
  // An unset variable or one that is not a number gives 0, and the wait is skipped. Otherwise
  // events are handled in slices of at most 50 milliseconds, so the window stays alive until the
  // time is up.
  if (int seconds = qEnvironmentVariableIntValue("VDR_TEST_ON_SCREEN")) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
}

}  // namespace
