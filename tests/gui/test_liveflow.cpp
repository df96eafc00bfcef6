// The live process view page on a live model as the monitor fills it: the
// view in state colours, the view menu, selections both ways, the double
// click into an explosive task's chunks or a called instance, and the events
// that ask the monitor for data (offscreen, driven with QTest).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "client/frames/frameliveexplosive.h"
#include "client/frames/frameliveflow.h"
#include "client/frames/frameliveprop.h"
#include "client/frames/frameminiprop.h"
#include "liveflow_support.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrview.h"
#include "qt/framelister.h"
#include "scratch_options.h"
#include "screenshots.h"
#include "views/framecontrolflow.h"
#include "views/livecontroller.h"
#include "views/viewpaintbox.h"

namespace {

// Pending layouts run before a picture is taken, as on screen.
QWidget *LivePageLaidOut(QWidget *w) {
  QCoreApplication::processEvents();
  return w;
}

class LiveFlowPageTest : public ::testing::Test {
protected:
  void SetUp() override {
    liveflow_test::LoadOrdersLive(live);
    if (HasFatalFailure()) return;
    page = std::make_unique<TFrameLiveFlow>();
    page->Setup();
    page->resize(1000, 700);
    page->show();
    page->SetRootData(live.Root());
    page->Activate();
  }
  void TearDown() override { page.reset(); }

  TFrameLiveProp &Prop() { return *page->FrameLiveProp1; }
  // Chooses an instance (or "<Template>") in the instance chooser.
  void ChooseInstance(const std::string &ioid) {
    ASSERT_TRUE(liveflow_test::PickChooserItem(Prop().cbInstance(), ioid)) << ioid;
  }
  // (list, parameter name) of the highlighted rows: "input" or "output".
  std::vector<std::pair<std::string, std::string>> Marks() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string &name : Prop().PropInbox()->MarkedRows()) out.emplace_back("input", name);
    for (const std::string &name : Prop().PropOutbox()->MarkedRows()) out.emplace_back("output", name);
    return out;
  }
  TFrameControlFlow &Graph() { return *page->FrameControlFlow1; }
  // Chooses Orders and its running instance as the property frame would.
  void ChooseRunningOrder() {
    ASSERT_TRUE(Prop().SelectTemplate("Orders", false));
    ChooseInstance("7");
  }
  pugi::xml_node TaskBox(const std::string &name) { return liveflow_test::TaskBoxOf(Graph().View(), name); }
  TRect ScreenRect(pugi::xml_node box) {
    auto wrapper = As<TBoxObject>(live.ObjectForNode(box));
    return page->Controller()->GetBoxScreenRect(wrapper.get());
  }
  QRgb Fill(const std::string &task) {
    TRect r = ScreenRect(TaskBox(task));
    return page->Controller()->Bitmap().pixel(r.Left + 3, r.Top + 3);
  }
  QPoint Inside(pugi::xml_node box) {
    TRect r = ScreenRect(box);
    return QPoint(r.Left + 3, r.Bottom - 3);
  }
  void Click(pugi::xml_node box) {
    QTest::mouseClick(Graph().PaintBox(), Qt::LeftButton, Qt::NoModifier, Inside(box));
  }
  void DoubleClick(pugi::xml_node box) {
    QTest::mouseClick(Graph().PaintBox(), Qt::LeftButton, Qt::NoModifier, Inside(box));
    QTest::mouseDClick(Graph().PaintBox(), Qt::LeftButton, Qt::NoModifier, Inside(box));
    QTest::mouseRelease(Graph().PaintBox(), Qt::LeftButton, Qt::NoModifier, Inside(box));
  }
  std::vector<std::string> SelectedNames() {
    std::vector<std::string> out;
    for (pugi::xml_node n : live.Selection().Nodes()) out.push_back(n.attribute("REFNAME").value());
    return out;
  }
  std::string ChosenTask() {
    auto t = Prop().GetSelectedTask();
    return t ? t->Str("NAME") : std::string("<Process>");
  }
  std::vector<std::string> MenuNames() {
    std::vector<std::string> out;
    for (QAction *a : page->ViewMenu->actions()) out.push_back(a->data().toString().toStdString());
    return out;
  }
  std::string CheckedView() {
    for (QAction *a : page->ViewMenu->actions())
      if (a->isChecked()) return a->data().toString().toStdString();
    return {};
  }

  TScratchOptions options{"liveflow"};
  TZQRLiveDataModel live;
  std::unique_ptr<TFrameLiveFlow> page;
};

QRgb LiveFlowRgb(int r, int g, int b) { return qRgb(r, g, b); }

TEST_F(LiveFlowPageTest, TaskBoxesShowTheStatesOfTheChosenInstance) {
  ChooseRunningOrder();
  ASSERT_TRUE(Graph().HasView());
  EXPECT_EQ(Graph().View()->GetName(), "ControlFlow");
  ASSERT_TRUE(TaskBox("Fetch"));
  EXPECT_EQ(Fill("Fetch"), LiveFlowRgb(0, 0, 255)) << "finished";
  EXPECT_EQ(Fill("Price"), LiveFlowRgb(255, 210, 5)) << "running";
  EXPECT_EQ(Fill("Sum"), LiveFlowRgb(240, 240, 240)) << "a state the table does not hold is neutral";
  EXPECT_EQ(Fill("Report"), LiveFlowRgb(240, 240, 240)) << "a task the instance does not have";

  // The finished instance: the same view in its own colours.
  ChooseInstance("8");
  EXPECT_EQ(Fill("Price"), LiveFlowRgb(240, 240, 240));

  // Without an instance the boxes show design colours.
  ChooseInstance("<Template>");
  EXPECT_EQ(Fill("Fetch"), LiveFlowRgb(255, 255, 255));
  EXPECT_EQ(page->Controller()->GetLiveObject(), nullptr);
}

TEST_F(LiveFlowPageTest, ViewActionStepsThroughTheViewsAndMissingViewsFallBack) {
  ChooseRunningOrder();
  EXPECT_EQ(MenuNames(), (std::vector<std::string>{"ControlFlow", "DataFlow", "DataFlow/1"}));
  EXPECT_EQ(CheckedView(), "ControlFlow");
  EXPECT_EQ(page->ViewMenu->actions().at(1)->text(), "&DataFlow") << "automatic hot keys";
  ASSERT_NE(page->BView, nullptr);
  EXPECT_EQ(page->BView->defaultAction(), page->A_View);

  std::vector<std::string> shown;
  for (int i = 0; i < 3; ++i) {
    QTest::mouseClick(page->BView, Qt::LeftButton);
    shown.push_back(Graph().View()->GetName());
    EXPECT_EQ(CheckedView(), shown.back());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"DataFlow", "DataFlow/1", "ControlFlow"}));

  // Billing has no "DataFlow/1": its control-flow view shows, the name stays.
  page->ViewMenu->actions().at(2)->trigger();
  EXPECT_EQ(page->ViewName(), "DataFlow/1");
  ASSERT_TRUE(Prop().SelectTemplate("Billing", false));
  EXPECT_EQ(Graph().View()->GetName(), "ControlFlow");
  EXPECT_EQ(MenuNames(), (std::vector<std::string>{"ControlFlow", "DataFlow"}));
  EXPECT_EQ(CheckedView(), "");
  // A name not in the menu steps to the first view.
  page->A_View->trigger();
  EXPECT_EQ(page->ViewName(), "ControlFlow");

  // No template: an empty menu, and "View" does nothing.
  page->SetRootData(nullptr);
  EXPECT_FALSE(Graph().HasView());
  page->RefreshView();
  EXPECT_TRUE(page->ViewMenu->actions().isEmpty());
  page->A_View->trigger();
  EXPECT_EQ(page->ViewName(), "ControlFlow");
}

TEST_F(LiveFlowPageTest, SelectionPassesBetweenViewAndPropertyFrameWithoutEcho) {
  ChooseRunningOrder();
  std::vector<std::string> tasksWanted, logsWanted;
  page->OnTaskSelected = [&](TFrameLiveFlow *, TZQRLiveTask *t) { tasksWanted.push_back(t->Str("NAME")); };
  page->OnLogWanted = [&](TFrameLiveFlow *, TZQRLiveIDObject *o) { logsWanted.push_back(o->Str("NAME")); };

  // Property frame -> view: the box is selected, and the selection does not
  // come back as a second choice of the task.
  Prop().SelectTaskByName("Sum");
  EXPECT_EQ(SelectedNames(), std::vector<std::string>{"Sum"});
  EXPECT_EQ(tasksWanted, std::vector<std::string>{"Sum"});
  EXPECT_EQ(logsWanted, std::vector<std::string>{"Sum"});

  // View -> property frame.
  tasksWanted.clear();
  logsWanted.clear();
  Click(TaskBox("Fetch"));
  EXPECT_EQ(ChosenTask(), "Fetch");
  EXPECT_EQ(SelectedNames(), std::vector<std::string>{"Fetch"});
  EXPECT_EQ(tasksWanted, std::vector<std::string>{"Fetch"});
  EXPECT_EQ(logsWanted, std::vector<std::string>{"Fetch"});
  EXPECT_FALSE(page->IsGuarded());

  // Empty space chooses "<Process>"; the instance's log is wanted then.
  tasksWanted.clear();
  logsWanted.clear();
  QTest::mouseClick(Graph().PaintBox(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  EXPECT_EQ(ChosenTask(), "<Process>");
  EXPECT_TRUE(tasksWanted.empty());
  EXPECT_EQ(logsWanted, std::vector<std::string>{"Orders"});
}

TEST_F(LiveFlowPageTest, ParameterBoxesChooseTheirTaskAndMarkTheParameter) {
  ChooseRunningOrder();
  page->ViewMenu->actions().at(1)->trigger();
  ASSERT_EQ(Graph().View()->GetName(), "DataFlow");
  struct TCase {
    const char *Box;
    const char *Task;
    std::vector<std::pair<std::string, std::string>> Marks;
  };
  const TCase cases[] = {
      {"RBOX134", "Price", {{"input", "order"}}},       // input of a task
      {"RBOX139", "Sum", {{"output", "total"}}},        // output of a task
      {"RBOX128", "<Process>", {{"input", "source"}}},  // the process's input parameter
      {"RBOX129", "<Process>", {{"output", "invoice"}}},
      {"RBOX76", "<Process>", {}},                      // the process input box itself
      {"RBOX137", "Sum", {}},                           // a task box clears the marks
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Box);
    pugi::xml_node box = live.FindNodeByOID(c.Box);
    ASSERT_TRUE(box);
    // A click lands on the innermost box; its screen rectangle is its own.
    TRect r = ScreenRect(box);
    QTest::mouseClick(Graph().PaintBox(), Qt::LeftButton, Qt::NoModifier,
                      QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    EXPECT_EQ(ChosenTask(), c.Task);
    EXPECT_EQ(Marks(), c.Marks);
  }
}

TEST_F(LiveFlowPageTest, DoubleClickOpensChunksOrTheCalledInstance) {
  ChooseRunningOrder();
  // Price lies in a group of the control-flow view: the live view hits the
  // box itself, never the group.
  Click(TaskBox("Price"));
  EXPECT_EQ(SelectedNames(), std::vector<std::string>{"Price"});
  DoubleClick(TaskBox("Price"));
  EXPECT_EQ(page->PageControl1->currentIndex(), 1);
  TFrameLiveExplosive &chunks = *page->FrameLiveExplosive1;
  EXPECT_EQ(chunks.TaskName(), "Price");
  EXPECT_EQ(chunks.FChunks->TheList()->Count(), 3);

  // Picking a chunk chooses it as the task; the list stays on Price.
  std::vector<std::string> tasksWanted;
  page->OnTaskSelected = [&](TFrameLiveFlow *, TZQRLiveTask *t) { tasksWanted.push_back(t->Str("NAME")); };
  chunks.FChunks->TheList()->ClickCell(2, 0, false, false);
  EXPECT_EQ(ChosenTask(), "Price_2");
  EXPECT_EQ(tasksWanted, std::vector<std::string>{"Price_2"});
  EXPECT_EQ(chunks.TaskName(), "Price");
  // "Refresh" with a chunk chosen keeps the list on the explosive task.
  chunks.A_Refresh->trigger();
  EXPECT_EQ(chunks.TaskName(), "Price");
  EXPECT_EQ(chunks.FChunks->TheList()->Count(), 3);
  EXPECT_EQ(ChosenTask(), "Price_2");

  auto *back = chunks.FChunks->ToolBar()->findChild<QToolButton *>("BBackToView");
  ASSERT_NE(back, nullptr);
  QTest::mouseClick(back, Qt::LeftButton);
  EXPECT_EQ(page->PageControl1->currentIndex(), 0);

  // A sub-process task jumps to the instance it started.
  Prop().SelectTaskByName("<Process>");
  DoubleClick(TaskBox("Bill"));
  EXPECT_EQ(page->PageControl1->currentIndex(), 0);
  auto tmpl = Prop().GetSelectedTemplate();
  ASSERT_TRUE(tmpl);
  EXPECT_EQ(tmpl->Str("NAME"), "Billing");
  page->RefreshAll();
  auto instance = Prop().GetSelectedInstance();
  ASSERT_TRUE(instance);
  EXPECT_EQ(instance->GetIOID(), "9");
  EXPECT_EQ(Graph().View()->GetOID(), "2VIEW25");

  // An ordinary activity opens nothing.
  ChooseRunningOrder();
  DoubleClick(TaskBox("Fetch"));
  EXPECT_EQ(page->PageControl1->currentIndex(), 0);
  EXPECT_EQ(Prop().GetSelectedTemplate()->Str("NAME"), "Orders");
}

TEST_F(LiveFlowPageTest, MonitorEventsAskForDataInsteadOfRefreshing) {
  std::vector<std::string> asked;
  page->OnTemplateSelected = [&](TFrameLiveFlow *, TZQRLiveTemplate *t, int filter) {
    asked.push_back("template " + t->Str("NAME") + " " + std::to_string(filter));
  };
  page->OnInstanceSelected = [&](TFrameLiveFlow *, TZQRLiveInstance *i) { asked.push_back("instance " + i->GetIOID()); };
  page->OnLogWanted = [&](TFrameLiveFlow *, TZQRLiveIDObject *o) { asked.push_back("log " + o->GetFullID()); };

  ASSERT_TRUE(Prop().SelectTemplate("Billing", false));
  EXPECT_EQ(asked, std::vector<std::string>{"template Billing 3"});
  ASSERT_TRUE(Graph().HasView());
  EXPECT_EQ(Graph().View()->GetOID(), "2VIEW25");
  EXPECT_EQ(page->Controller()->GetLiveObject(), nullptr) << "design colours until an instance is chosen";
  page->RefreshAll();
  EXPECT_EQ(asked, std::vector<std::string>{"template Billing 3"}) << "the reply asks for nothing again";
  EXPECT_EQ(Graph().View()->GetOID(), "2VIEW25");

  // The graph frame's refresh asks again.
  asked.clear();
  Graph().UpdateActions();
  Graph().Action("A_ViewRefresh")->trigger();
  EXPECT_EQ(asked, std::vector<std::string>{"template Billing 3"});

  // An instance: its tasks and, without a task chosen, its log.
  asked.clear();
  ChooseInstance("9");
  EXPECT_EQ(asked, (std::vector<std::string>{"instance 9", "log 2.0.9"}));
  // The view is coloured by the instance at once.
  EXPECT_NE(page->Controller()->GetLiveObject(), nullptr);

  // The reply is in: refreshing asks for nothing again.
  asked.clear();
  page->RefreshInstance();
  page->RefreshTask();
  EXPECT_TRUE(asked.empty());

  // The chunk list's "Refresh" asks for the instance's tasks again.
  asked.clear();
  page->FrameLiveExplosive1->A_Refresh->trigger();
  EXPECT_EQ(asked, (std::vector<std::string>{"instance 9"}));
}

TEST_F(LiveFlowPageTest, AnInstanceShownByItsIdsOnceTheModelHasIt) {
  page->SetProperty("", "1", "3", "7");
  page->RefreshAll();
  page->RefreshInstance();
  EXPECT_EQ(Prop().GetSelectedTemplate()->Str("NAME"), "Orders");
  EXPECT_EQ(Prop().GetSelectedInstance()->GetIOID(), "7");
  EXPECT_EQ(ChosenTask(), "Sum");
  EXPECT_EQ(SelectedNames(), std::vector<std::string>{"Sum"});

  // A template the model does not list yet is asked for and taken later.
  int missing = 0;
  Prop().OnTemplateMissing = [&] { ++missing; };
  page->SelectTask("Shipping", false);
  EXPECT_EQ(missing, 1);
  EXPECT_EQ(Prop().GetSelectedTemplate()->Str("NAME"), "Orders");
}

TEST_F(LiveFlowPageTest, MergedTaskListsRepaintInTheirNewStates) {
  ChooseRunningOrder();
  EXPECT_EQ(Fill("Price"), LiveFlowRgb(255, 210, 5));
  const int before = page->Controller()->PaintCount();
  ASSERT_TRUE(live.MergeInstanceMonitor(
      R"(<ZQR><PROCS><PROCESS POID="1"><INSTANCES><INSTANCE POID="1" TOID="0" IOID="7" STATE="3"><TASKS>)"
      R"(<ACTY POID="1" TOID="2" IOID="7" NAME="Price" STATE="4"/>)"
      R"(</TASKS></INSTANCE></INSTANCES></PROCESS></PROCS></ZQR>)",
      "0"));
  live.Notify(ntChanged, nullptr);
  page->RefreshInstance();
  EXPECT_GT(page->Controller()->PaintCount(), before);
  EXPECT_EQ(Fill("Price"), LiveFlowRgb(0, 0, 255));
  EXPECT_EQ(Fill("Fetch"), LiveFlowRgb(240, 240, 240)) << "no longer in the instance's task list";

  // A new template list replaces every element: the view follows the new copy.
  ASSERT_TRUE(live.MergeTemplates(
      R"(<ZQR><PROCS><PROCESS POID="1" NAME="Orders"/><PROCESS POID="2" NAME="Billing"/></PROCS></ZQR>)"));
  page->SetRootData(live.Root());
  EXPECT_FALSE(Graph().HasView()) << "the new copy has no definition yet";
}

TEST_F(LiveFlowPageTest, PictureOfTheLiveView) {
  ChooseRunningOrder();
  Prop().SelectTaskByName("Bill");
  QImage shot = LivePageLaidOut(page.get())->grab().toImage();
  EXPECT_TRUE(shot.save(ShotPath("liveflow_controlflow.png")));
  page->ViewMenu->actions().at(1)->trigger();
  EXPECT_TRUE(LivePageLaidOut(page.get())->grab().toImage().save(ShotPath("liveflow_dataflow.png")));
  DoubleClick(TaskBox("Price"));
  EXPECT_TRUE(LivePageLaidOut(page.get())->grab().toImage().save(ShotPath("liveflow_chunks.png")));
}

}  // namespace
