// The live property frame over a live model fixture: choosers, grids,
// buttons and links, as the monitor's live view uses it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "client/frames/frameliveprop.h"
#include "client/frames/frameminiprop.h"
#include "model/zqr/zqrlive.h"
#include "qt/framelister.h"
#include "screenshots.h"
#include "qt/base/paintcolors.h"

namespace {

// Orders has instances 12 and 13, and Shipping has instance 5. Task Ship names 2.5.0 as its
// callee, and instance 5 names 1.12.3 as its parent, so the two links can be followed there and
// back; changing one without the other breaks that test. State 99 of instance 13 has no table
// entry, and Price has an inbox entry although its state is 0.
const char *const kLivePropXml =
    R"(<ZQR VER="1.0"><PROCS>)"
    R"(<PROCESS POID="1" NAME="Orders" EXECUTABLE="true" NUMAI="1" AUTHOR="ann">)"
    R"(<INBOX><PARAM NAME="order" TYPE="String" VALUE="o-1"/></INBOX><INSTANCES>)"
    R"(<INSTANCE POID="1" TOID="0" IOID="12" NAME="Orders" STATE="3" OWNER="demo">)"
    R"(<INBOX><PARAM NAME="order" VALUE="o-12"/></INBOX><OUTBOX><PARAM NAME="total" VALUE="42"/></OUTBOX>)"
    R"(<WHITEBOARD><PARAM NAME="wb" VALUE="x"/></WHITEBOARD>)"
    R"(<LOG><EVENT TIME="10:00:01" WHAT="3" HOST="node5"/></LOG><TASKS>)"
    R"(<ACTY POID="1" TOID="1" IOID="12" NAME="Fetch" STATE="4" HOSTNAME="node5" PROGNAME="fetch">)"
    R"(<INBOX><PARAM NAME="id" VALUE="7"/></INBOX><OUTBOX><PARAM NAME="data" VALUE="http://node5/data"/></OUTBOX>)"
    R"(<LOG><EVENT TIME="10:00:02" WHAT="4" HOST="node5"/><EVENT TIME="10:00:03" WHAT="4" HOST="node5"/></LOG></ACTY>)"
    R"(<ACTY POID="1" TOID="2" IOID="12" NAME="Price" STATE="0"><INBOX><PARAM NAME="p" VALUE="1"/></INBOX></ACTY>)"
    R"(<SUBPROCESS POID="1" TOID="3" IOID="12" NAME="Ship" STATE="3" CALLEEPOID="2" CALLEEIOID="5" CALLEETOID="0")"
    R"( CALLEENAME="Shipping"/>)"
    R"(</TASKS></INSTANCE>)"
    R"(<INSTANCE POID="1" TOID="0" IOID="13" NAME="Orders" STATE="99"/>)"
    R"(</INSTANCES></PROCESS>)"
    R"(<PROCESS POID="2" NAME="Shipping" EXECUTABLE="false"><INSTANCES>)"
    R"(<INSTANCE POID="2" TOID="0" IOID="5" NAME="Shipping" STATE="3" PARENTPOID="1" PARENTIOID="12")"
    R"( PARENTTOID="3" PARENTNAME="Orders"/></INSTANCES></PROCESS>)"
    R"(</PROCS><PROGRAMS/><RESOURCES/></ZQR>)";

// Picks an entry as a user would: setCurrentIndex alone does not emit activated, which Qt keeps
// for user choices, so it is emitted by hand. A text that is not listed fails here and leaves the
// chooser as it was.
void LivePropPick(QComboBox *box, const QString &text) {
  int i = box->findText(text);
  ASSERT_GE(i, 0) << text.toStdString();
  box->setCurrentIndex(i);
  emit box->activated(i);
}

// Looks the row up by name, because the rows depend on the object shown, and clicks 8 pixels into
// its value cell. Rows are 20 pixels high, so row 2 is hit at y = 50. An unknown name is recorded
// as a failure and no click is sent.
void LivePropClickRow(TFrameMiniProp *grid, const std::string &name) {
  for (int row = 0; row < grid->RowCount(); ++row)
    if (grid->RowName(row) == name) {
      QTest::mouseClick(grid->Grid(), Qt::LeftButton, {}, QPoint(grid->NameWidth() + 8, row * 20 + 10));
      return;
    }
  ADD_FAILURE() << "no row " << name;
}

// The handlers are attached before SetRootData, so the selection made while the frame fills itself
// is counted too: a test begins at 1 template, 0 instance and 1 task change. The model is declared
// before the frame and so outlives it.
struct LivePropFixture {
  TZQRLiveDataModel model;
  TFrameLiveProp frame;
  int templateChanged = 0, instanceChanged = 0, taskChanged = 0, missing = 0;
  LivePropFixture() {
    RegisterDataClasses();
    RegisterLiveDataClasses();
    EXPECT_TRUE(model.SetXMLText(kLivePropXml));
    frame.resize(340, 640);
    frame.OnTemplateChanged = [this] { ++templateChanged; };
    frame.OnInstanceChanged = [this] { ++instanceChanged; };
    frame.OnTaskChanged = [this] { ++taskChanged; };
    frame.OnTemplateMissing = [this] { ++missing; };
    frame.show();
    auto root = model.ObjectForNode(model.DocumentElement());
    frame.SetRootData(root.get());
    QCoreApplication::processEvents();
  }
  void Counts(int t, int i, int k) const {
    EXPECT_EQ(templateChanged, t);
    EXPECT_EQ(instanceChanged, i);
    EXPECT_EQ(taskChanged, k);
  }
};

}  // namespace

TEST(MonitorLiveProp, GridsAndChoosersStartFromTheFirstTemplate) {
  LivePropFixture f;
  EXPECT_EQ(f.frame.PropSystem()->Title(), "System Parameters");
  EXPECT_EQ(f.frame.PropInbox()->Title(), "Input Parameters");
  EXPECT_EQ(f.frame.PropOutbox()->Title(), "Output Parameters");
  EXPECT_EQ(f.frame.PropWB()->Title(), "Whiteboard Parameters");
  for (const char *link : {"Process ID", "Parent ID", "Published", "Host"})
    EXPECT_TRUE(f.frame.PropSystem()->IsLink(link)) << link;
  EXPECT_EQ(f.frame.GroupBox1()->title(), "Process Template");
  EXPECT_EQ(f.frame.GroupBox2()->title(), "Process and Task Instance");
  EXPECT_EQ(f.frame.cbTemplate()->currentText(), "Orders");
  EXPECT_EQ(f.frame.cbTemplate()->count(), 2);
  EXPECT_EQ(f.frame.cbInstance()->currentText(), "<Template>");
  EXPECT_EQ(f.frame.cbTask()->currentText(), "<Process>");
  EXPECT_EQ(f.frame.PropSystem()->GetValue("Published"), "Yes");
  // The template's own inbox entry "order" is in the fixture but is not shown while no instance is
  // chosen.
  EXPECT_EQ(f.frame.PropInbox()->RowCount(), 0);
  EXPECT_TRUE(f.frame.TBStart()->isEnabled());
  EXPECT_TRUE(f.frame.TBDelete()->isEnabled());
  for (QToolButton *b : {f.frame.IBDelete(), f.frame.IBKill(), f.frame.IBPause(), f.frame.IBContinue(),
                         f.frame.IBRestart()})
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  EXPECT_FALSE(f.frame.LogTabShown());
  f.Counts(1, 0, 1);

  // A template that is not published cannot be started.
  LivePropPick(f.frame.cbTemplate(), "Shipping");
  EXPECT_FALSE(f.frame.TBStart()->isEnabled());
  EXPECT_EQ(f.frame.PropSystem()->GetValue("Published"), "No");
  // The second template pick again adds one template and one task event, since the task chooser is
  // reset with it; the instance chooser stays on "<Template>" and is not reported.
  f.Counts(2, 0, 2);

  // An empty model leaves nothing to delete.
  TZQRLiveDataModel empty;
  empty.SetXMLText("<ZQR VER=\"1.0\"><PROCS/></ZQR>");
  auto root = empty.ObjectForNode(empty.DocumentElement());
  f.frame.SetRootData(root.get());
  EXPECT_FALSE(f.frame.TBDelete()->isEnabled());
  EXPECT_FALSE(f.frame.TBStart()->isEnabled());
  EXPECT_EQ(f.frame.PropSystem()->RowCount(), 0);
  // The empty model was declared after the fixture and is destroyed before the fixture's frame, so
  // the frame is detached from it here.
  f.frame.SetRootData(nullptr);
}

TEST(MonitorLiveProp, InstanceAndTaskFillTheGridsAndTheLog) {
  LivePropFixture f;
  LivePropPick(f.frame.cbInstance(), "12");
  // Picking an instance refills the task chooser, so a task event comes along; the task pick below
  // raises its own event alone, giving 1, 1, 3.
  f.Counts(1, 1, 2);
  EXPECT_EQ(f.frame.PropSystem()->GetValue("Owner"), "demo");
  EXPECT_EQ(f.frame.PropSystem()->CellText(2, 1), LiveStateName(3)) << "State row shown by name";
  EXPECT_EQ(f.frame.PropInbox()->GetValue("order"), "o-12");
  EXPECT_EQ(f.frame.PropOutbox()->GetValue("total"), "42");
  EXPECT_EQ(f.frame.PropWB()->GetValue("wb"), "x");
  EXPECT_TRUE(f.frame.LogTabShown());
  EXPECT_EQ(f.frame.FExLog()->TheList()->Count(), 1);
  for (QToolButton *b : {f.frame.IBDelete(), f.frame.IBKill(), f.frame.IBPause(), f.frame.IBContinue(),
                         f.frame.IBRestart()})
    EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();

  LivePropPick(f.frame.cbTask(), "Fetch");
  f.Counts(1, 1, 3);
  EXPECT_EQ(f.frame.PropSystem()->GetValue("Program"), "fetch");
  // Tasks have no whiteboard, so the grid is hidden rather than shown empty. The log changes with
  // the task as well: Fetch's two events replace the instance's one.
  EXPECT_FALSE(f.frame.PropWB()->isVisible());
  EXPECT_EQ(f.frame.PropInbox()->GetValue("id"), "7");
  EXPECT_EQ(f.frame.PropOutbox()->GetValue("data"), "http://node5/data");
  EXPECT_EQ(f.frame.FExLog()->TheList()->Count(), 2);

  // A task that has not started shows no parameters.
  LivePropPick(f.frame.cbTask(), "Price");
  // Price does have the inbox entry p in the model, so it is the state that hides the grids, not a
  // lack of data.
  EXPECT_FALSE(f.frame.PropInbox()->isVisible());
  EXPECT_FALSE(f.frame.PropOutbox()->isVisible());
  f.frame.grab().save(ShotPath("monprops_liveprop.png"));

  LivePropPick(f.frame.cbInstance(), "<Template>");
  for (QToolButton *b : {f.frame.IBDelete(), f.frame.IBKill(), f.frame.IBPause(), f.frame.IBContinue(),
                         f.frame.IBRestart()})
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  EXPECT_FALSE(f.frame.LogTabShown());
  EXPECT_EQ(f.frame.cbTask()->count(), 1);
  EXPECT_EQ(f.frame.PropSystem()->GetValue("ID (P)"), "1");
}

TEST(MonitorLiveProp, ButtonsRaiseTheirEventsWithTheChosenObject) {
  LivePropFixture f;
  std::vector<std::string> events;
  f.frame.OnSignalInstance = [&](TZQRLiveInstance &i, int code) {
    events.push_back("instance " + i.GetIOID() + " " + std::to_string(code));
  };
  f.frame.OnSignalTask = [&](TZQRLiveTask &t, int code) {
    events.push_back("task " + t.GetName() + " " + std::to_string(code));
  };
  f.frame.OnDeleteInstance = [&](TZQRLiveInstance &i) { events.push_back("delete instance " + i.GetIOID()); };
  f.frame.OnDeleteTemplate = [&](TZQRLiveTemplate &t) { events.push_back("delete template " + t.GetName()); };
  f.frame.OnStart = [&](TZQRLiveTemplate &t) { events.push_back("start " + t.GetName()); };
  QTest::mouseClick(f.frame.TBStart(), Qt::LeftButton);
  LivePropPick(f.frame.cbInstance(), "12");
  // While the task chooser stands on "<Process>" a signal goes to the instance; once Fetch is
  // picked, the same row of buttons signals the task.
  QTest::mouseClick(f.frame.IBPause(), Qt::LeftButton);
  QTest::mouseClick(f.frame.IBDelete(), Qt::LeftButton);
  LivePropPick(f.frame.cbTask(), "Fetch");
  QTest::mouseClick(f.frame.IBKill(), Qt::LeftButton);
  QTest::mouseClick(f.frame.IBContinue(), Qt::LeftButton);
  QTest::mouseClick(f.frame.IBRestart(), Qt::LeftButton);
  // The template's delete button goes by the template alone, whatever instance and task are chosen
  // at the time.
  QTest::mouseClick(f.frame.TBDelete(), Qt::LeftButton);
  // Pause, kill, continue and restart send 13, 11, 14 and 15, the codes that the process table's
  // signal menu uses.
  EXPECT_EQ(events, (std::vector<std::string>{"start Orders", "instance 12 13", "delete instance 12", "task Fetch 11",
                                              "task Fetch 14", "task Fetch 15", "delete template Orders"}));
}

TEST(MonitorLiveProp, LinksJumpToCalleeParentHostAndPublish) {
  LivePropFixture f;
  std::vector<std::string> events;
  f.frame.OnPublish = [&](TZQRLiveTemplate &t) { events.push_back("publish " + t.GetName()); };
  f.frame.OnShowHost = [&](const std::string &host, const std::string &job) {
    events.push_back("host " + host + " " + job);
  };
  LivePropClickRow(f.frame.PropSystem(), "Published");
  LivePropPick(f.frame.cbInstance(), "12");
  LivePropPick(f.frame.cbTask(), "Fetch");
  LivePropClickRow(f.frame.PropSystem(), "Host");
  // The job is written process, task, instance, so Fetch of instance 12 is 1.1.12. The ID rows
  // checked below use process, instance, task instead: 2.5.0 is process 2, instance 5, and task 0
  // for the process itself.
  EXPECT_EQ(events, (std::vector<std::string>{"publish Orders", "host node5 1.1.12"}));

  // The sub-process's own instance, then back to its parent and the task.
  LivePropPick(f.frame.cbTask(), "Ship");
  EXPECT_EQ(f.frame.PropSystem()->GetValue("Process ID"), "2.5.0");
  int before = f.templateChanged;
  LivePropClickRow(f.frame.PropSystem(), "Process ID");
  EXPECT_EQ(f.frame.cbTemplate()->currentText(), "Shipping");
  EXPECT_EQ(f.frame.cbInstance()->currentText(), "5");
  EXPECT_EQ(f.frame.cbTask()->currentText(), "<Process>");
  // The jump sets three choosers but reports a single template change.
  EXPECT_EQ(f.templateChanged, before + 1);
  EXPECT_EQ(f.frame.PropSystem()->GetValue("Parent ID"), "1.12.3");
  LivePropClickRow(f.frame.PropSystem(), "Parent ID");
  EXPECT_EQ(f.frame.cbTemplate()->currentText(), "Orders");
  EXPECT_EQ(f.frame.cbInstance()->currentText(), "12");
  EXPECT_EQ(f.frame.cbTask()->currentText(), "Ship");
  EXPECT_EQ(f.missing, 0);
}

TEST(MonitorLiveProp, MissingTemplatesAndInstancesAreChosenOnceListed) {
  LivePropFixture f;
  EXPECT_FALSE(f.frame.SelectTemplate("Billing", false));
  EXPECT_EQ(f.missing, 1);
  // Neither request can be met yet. The frame reports a missing template for each and keeps the
  // wish, which the refresh below fulfils: "Billing" and address 9 turn out to be the same
  // template, and 77 is its instance.
  f.frame.SelectAddress("9", "77");
  EXPECT_EQ(f.missing, 2);
  // The server's lists arrive and the monitor refreshes the frame.
  ASSERT_TRUE(f.model.MergeTemplates(
      R"(<ZQR><PROCS><PROCESS POID="1" NAME="Orders"/><PROCESS POID="9" NAME="Billing" EXECUTABLE="true"><INSTANCES>)"
      R"(<INSTANCE POID="9" TOID="0" IOID="77" STATE="3"/></INSTANCES></PROCESS></PROCS></ZQR>)"));
  int instances = f.instanceChanged;
  f.frame.RefreshAll();
  EXPECT_EQ(f.frame.cbTemplate()->currentText(), "Billing");
  EXPECT_EQ(f.frame.cbInstance()->currentText(), "77");
  EXPECT_EQ(f.instanceChanged, instances + 1);
  // Refreshing again reports nothing: the monitor is not asked in a loop.
  int t = f.templateChanged, i = f.instanceChanged, k = f.taskChanged;
  f.frame.RefreshAll();
  f.frame.RefreshInstance();
  f.frame.RefreshTask();
  f.Counts(t, i, k);
  // A template list carries no instances: the instance stays chosen (its
  // state square kept) until the server's instance list comes.
  ASSERT_TRUE(f.model.MergeTemplates(R"(<ZQR><PROCS><PROCESS POID="9" NAME="Billing"/></PROCS></ZQR>)"));
  f.frame.RefreshAll();
  EXPECT_EQ(f.frame.cbInstance()->currentText(), "77");
  // Instance 77 came with state 3, and the middle pixel of the 16 by 16 icon still has that
  // state's colour although the latest template list says nothing about it.
  EXPECT_EQ(f.frame.cbInstance()->itemIcon(f.frame.cbInstance()->currentIndex()).pixmap(16, 16).toImage().pixelColor(8, 8),
            QColor(StateBackColors[3].r, StateBackColors[3].g, StateBackColors[3].b));
  EXPECT_TRUE(f.frame.IBKill()->isEnabled());
  // An instance list that leaves it out: back to the template.
  ASSERT_TRUE(f.model.MergeInstanceList(
      R"(<ZQR><PROCS><PROCESS POID="9" NAME="Billing"><INSTANCES/></PROCESS></PROCS></ZQR>)"));
  f.frame.RefreshAll();
  EXPECT_EQ(f.frame.cbInstance()->currentText(), "<Template>");
  EXPECT_FALSE(f.frame.IBKill()->isEnabled());
  // The number in i was taken before the template list was merged, so this single step proves both
  // that keeping 77 raised nothing and that losing it was reported once.
  EXPECT_EQ(f.instanceChanged, i + 1);
}

TEST(MonitorLiveProp, ParametersAreMarkedInTheGridOfTheirSide) {
  LivePropFixture f;
  LivePropPick(f.frame.cbInstance(), "12");
  // Switches the task chooser to the named task before marking. For a task, 3 means its inbox and
  // 4 its outbox.
  f.frame.MarkParameter("Fetch", 3, "id");
  EXPECT_EQ(f.frame.cbTask()->currentText(), "Fetch");
  EXPECT_TRUE(f.frame.PropInbox()->IsMarked("id"));
  f.frame.MarkParameter("Fetch", 4, "data");
  EXPECT_TRUE(f.frame.PropOutbox()->IsMarked("data"));
  f.frame.ClearMarks();
  EXPECT_FALSE(f.frame.PropInbox()->IsMarked("id"));
  EXPECT_FALSE(f.frame.PropOutbox()->IsMarked("data"));
  // The process's own boxes: its inputs are the sources inside the view.
  f.frame.MarkParameter("<Process>", 3, "total");
  EXPECT_EQ(f.frame.cbTask()->currentText(), "<Process>");
  // For "<Process>" the sides are swapped: 3 marks "total" in the outbox, and 4 marks "order" in
  // the inbox.
  EXPECT_TRUE(f.frame.PropOutbox()->IsMarked("total"));
  f.frame.MarkParameter("<Process>", 4, "order");
  EXPECT_TRUE(f.frame.PropInbox()->IsMarked("order"));
  f.frame.MarkParameter("<Process>", 7, "wb");
  // A side other than 3 and 4, here 7, leaves the whiteboard unmarked.
  EXPECT_FALSE(f.frame.PropWB()->IsMarked("wb"));
}

TEST(MonitorLiveProp, StateSquaresUseNeutralColoursOutsideTheTable) {
  LivePropFixture f;
  QComboBox *box = f.frame.cbInstance();
  // Entry 0 is "<Template>", followed by instances 12 and 13; the indexes used below depend on
  // this.
  ASSERT_EQ(box->count(), 3);
  auto centre = [&](int i) { return box->itemIcon(i).pixmap(16, 16).toImage().pixelColor(8, 8); };
  EXPECT_EQ(centre(1), QColor(StateBackColors[3].r, StateBackColors[3].g, StateBackColors[3].b));
  // State 99 lies outside the table, so a fixed colour is shown instead of an entry of
  // StateBackColors.
  EXPECT_EQ(centre(2), QColor(LiveNotFoundColor.r, LiveNotFoundColor.g, LiveNotFoundColor.b));
  EXPECT_TRUE(box->itemIcon(0).isNull());
}
