// The process table over a live model fixture: four linked lists, their
// captions, tool buttons, menus and the events the monitor receives.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "client/frames/framekvctable.h"
#include "model/zqr/zqrlive.h"
#include "qt/base/listlayout.h"
#include "qt/framelister.h"
#include "scratch_options.h"
#include "screenshots.h"

namespace {

// Two templates whose lists can be told apart by their length. Orders is published and has
// instances 12, 13 and 14, of which 12 carries parameters and tasks; Shipping is unpublished and
// has no instances. Instance 12 has one inbox, one outbox and two whiteboard entries, while its
// task Fetch has one inbox and two outbox entries, so changing a count here breaks the row checks
// below.
const char *const kKVCXml =
    R"(<ZQR VER="1.0"><PROCS>)"
    R"(<PROCESS POID="1" NAME="Orders" EXECUTABLE="true" AUTHOR="ann" NUMAI="2" NUMFI="1"><INSTANCES>)"
    R"(<INSTANCE POID="1" TOID="0" IOID="12" NAME="Orders" STATE="3" OWNER="demo" HOSTNAME="node5">)"
    R"(<INBOX><PARAM NAME="order" VALUE="o-12"/></INBOX><OUTBOX><PARAM NAME="total" VALUE="42"/></OUTBOX>)"
    R"(<WHITEBOARD><PARAM NAME="wb1" VALUE="x"/><PARAM NAME="wb2" VALUE="y"/></WHITEBOARD><TASKS>)"
    R"(<ACTY POID="1" TOID="1" IOID="12" NAME="Fetch" STATE="4" HOSTNAME="node5">)"
    R"(<INBOX><PARAM NAME="id" VALUE="7"/></INBOX><OUTBOX><PARAM NAME="data" VALUE="d"/><PARAM NAME="n" VALUE="2"/>)"
    R"(</OUTBOX></ACTY>)"
    R"(<ACTY POID="1" TOID="2" IOID="12" NAME="Price" STATE="3"/></TASKS></INSTANCE>)"
    R"(<INSTANCE POID="1" TOID="0" IOID="13" NAME="Orders" STATE="4"/>)"
    R"(<INSTANCE POID="1" TOID="0" IOID="14" NAME="Orders" STATE="8"/>)"
    R"(</INSTANCES></PROCESS>)"
    R"(<PROCESS POID="2" NAME="Shipping" EXECUTABLE="false"/>)"
    R"(</PROCS><PROGRAMS/><RESOURCES/></ZQR>)";

// Turns the flat item index into a row and column through the list's own layout and clicks the
// middle of that cell, so it holds for whatever number of columns the width gives.
// Qt::ShiftModifier extends a selection. The ASSERT returns from this helper alone: the calling
// test goes on after a bad index.
void KVCClick(TFrameLister *lister, int index, Qt::KeyboardModifiers mods = {}) {
  TFrameTheList *list = lister->TheList();
  ASSERT_LT(index, list->Count());
  int row = 0, column = 0;
  ThumbCellOf(list->Layout(), index, row, column);
  QTest::mouseClick(list->DGrid()->viewport(), Qt::LeftButton, mods, list->DGrid()->CellRect(row, column).center());
}

// Member order matters: the options are set up before the model and the table are built, and since
// members are destroyed in reverse, the table goes before the model it shows. No handler is set
// here, so a test begins with the table working on its own.
struct KVCFixture {
  TScratchOptions options{"monkvc"};
  TZQRLiveDataModel model;
  TFrameKVCTable table;
  KVCFixture() {
    RegisterDataClasses();
    RegisterLiveDataClasses();
    EXPECT_TRUE(model.SetXMLText(kKVCXml));
    table.resize(900, 700);
    table.show();
    auto root = model.ObjectForNode(model.DocumentElement());
    table.SetRootData(root.get());
    // Lets the pending show and layout events run, because the clicks depend on the final cell
    // positions.
    QCoreApplication::processEvents();
  }
  QString Title(QGroupBox *g) const { return g->title(); }
};

}  // namespace

TEST(MonitorProcessTable, CaptionsMenusAndButtonsAtStart) {
  KVCFixture f;
  EXPECT_EQ(f.table.GBTemplates()->title(), "Templates");
  EXPECT_EQ(f.table.GBProcesses()->title(), "Processes");
  EXPECT_EQ(f.table.GBInstances()->title(), "Instances");
  EXPECT_EQ(f.table.GBTasks()->title(), "Tasks");
  EXPECT_EQ(f.table.GBParams()->title(), "Inbox Parameters");
  EXPECT_EQ(f.table.BoxAction(0)->text(), "View Inbox");
  EXPECT_EQ(f.table.BoxAction(1)->text(), "View Outbox");
  EXPECT_EQ(f.table.BoxAction(2)->text(), "View Whiteboard");
  EXPECT_TRUE(f.table.BoxAction(0)->isChecked());
  QStringList signalItems, filterItems;
  for (QAction *a : f.table.PopupSignal()->actions()) signalItems << a->text() + "=" + a->data().toString();
  for (QAction *a : f.table.PopupFilter()->actions()) filterItems << a->text() + "=" + a->data().toString();
  // The number behind each caption is the code handed to OnSignal, and the one SignalItem looks an
  // entry up by, so SignalItem(12) is Stop.
  EXPECT_EQ(signalItems, (QStringList{"Kill=11", "Stop=12", "Pause=13", "Continue=14", "Restart=15"}));
  // The codes do not follow the menu order: FilterItem(3) is All, the first entry, and
  // FilterItem(2) is Failed, the last.
  EXPECT_EQ(filterItems, (QStringList{"All=3", "Active=0", "Non Active=4", "Finished=1", "Failed=2"}));
  EXPECT_TRUE(f.table.FilterItem(3)->isChecked());
  EXPECT_EQ(f.table.FilterButton()->text(), "Show All");
  EXPECT_EQ(f.table.Filter(), 3);
  QStringList templateButtons, instanceButtons;
  for (QAction *a : f.table.FLTemplates()->ToolBar()->actions())
    if (!a->text().isEmpty()) templateButtons << a->text();
  for (QAction *a : f.table.FLInstances()->ToolBar()->actions())
    if (!a->text().isEmpty()) instanceButtons << a->text();
  EXPECT_EQ(templateButtons, (QStringList{"Start", "Publish", "Delete", "Select All"}));
  EXPECT_EQ(instanceButtons,
            (QStringList{"View Inbox", "View Outbox", "View Whiteboard", "Signal", "Delete", "Show All", "Select All"}));
  // Nothing chosen: no instances, nothing to start, signal or view.
  EXPECT_EQ(f.table.FLTemplates()->TheList()->Count(), 2);
  EXPECT_EQ(f.table.FLInstances()->TheList()->Count(), 0);
  EXPECT_FALSE(f.table.StartAction()->isEnabled());
  EXPECT_FALSE(f.table.PublishAction()->isEnabled());
  EXPECT_FALSE(f.table.SignalAction()->isEnabled());
  EXPECT_FALSE(f.table.BoxAction(0)->isEnabled());
}

TEST(MonitorProcessTable, WithoutTheMonitorPicksRefreshTheListsBelow) {
  KVCFixture f;
  KVCClick(f.table.FLTemplates(), 0);
  EXPECT_EQ(f.table.GBInstances()->title(), "Instances of Orders");
  EXPECT_EQ(f.table.FLInstances()->TheList()->Count(), 3);
  EXPECT_TRUE(f.table.StartAction()->isEnabled());
  // The caption names what the button would do next: Orders has EXECUTABLE="true", so it offers to
  // take that back, while Shipping gets "Publish" at the end of this test.
  EXPECT_EQ(f.table.PublishAction()->text(), "Unpublish");
  KVCClick(f.table.FLInstances(), 0);
  EXPECT_EQ(f.table.GBTasks()->title(), "Tasks of Orders.12");
  EXPECT_EQ(f.table.GBParams()->title(), "Inbox Parameters of Orders.12");
  EXPECT_EQ(f.table.FLParams()->TheList()->Count(), 1);
  EXPECT_TRUE(f.table.SignalAction()->isEnabled());
  f.table.BoxAction(2)->trigger();
  EXPECT_EQ(f.table.GBParams()->title(), "Whiteboard Parameters of Orders.12");
  EXPECT_EQ(f.table.FLParams()->TheList()->Count(), 2);
  // Viewing one box unchecks the one viewed before but leaves it enabled, and the outbox picked
  // here stays the choice for the objects picked next.
  f.table.BoxAction(1)->trigger();
  EXPECT_TRUE(f.table.BoxAction(1)->isChecked());
  EXPECT_FALSE(f.table.BoxAction(2)->isChecked());
  EXPECT_TRUE(f.table.BoxAction(2)->isEnabled());

  // A task: its outbox, and no whiteboard to view.
  KVCClick(f.table.FLTasks(), 0);
  // A task is titled by name, instance and task number: Fetch, IOID 12 and TOID 1 give Fetch.12.1.
  // The two rows are its outbox entries data and n.
  EXPECT_EQ(f.table.GBParams()->title(), "Outbox Parameters of Fetch.12.1");
  EXPECT_EQ(f.table.FLParams()->TheList()->Count(), 2);
  EXPECT_FALSE(f.table.BoxAction(2)->isEnabled());
  EXPECT_TRUE(f.table.BoxAction(0)->isEnabled());
  f.table.grab().save(ShotPath("monprops_kvctable.png"));

  // Another template empties what was below.
  KVCClick(f.table.FLTemplates(), 1);
  EXPECT_EQ(f.table.GBInstances()->title(), "Instances of Shipping");
  EXPECT_EQ(f.table.FLInstances()->TheList()->Count(), 0);
  EXPECT_EQ(f.table.GBTasks()->title(), "Tasks");
  EXPECT_EQ(f.table.GBParams()->title(), "Outbox Parameters");
  EXPECT_FALSE(f.table.StartAction()->isEnabled());
  EXPECT_EQ(f.table.PublishAction()->text(), "Publish");
}

TEST(MonitorProcessTable, WithTheMonitorPicksAndFiltersAreRaised) {
  KVCFixture f;
  std::vector<std::string> events;
  // With a handler set, a pick is reported and the list below waits for ShowInstances or
  // ShowTasks, so the test takes the part of the monitor and calls them.
  f.table.OnTemplateSelected = [&](TZQRLiveTemplate &t, int filter) {
    events.push_back("template " + t.GetName() + " " + std::to_string(filter));
  };
  f.table.OnInstanceSelected = [&](TZQRLiveInstance &i) { events.push_back("instance " + i.GetIOID()); };
  f.table.OnTaskSelected = [&](TZQRLiveTask &t) { events.push_back("task " + t.GetName()); };
  KVCClick(f.table.FLTemplates(), 0);
  EXPECT_EQ(f.table.FLInstances()->TheList()->Count(), 0) << "the monitor shows them once they arrived";
  f.table.ShowInstances();
  KVCClick(f.table.FLInstances(), 0);
  f.table.ShowTasks();
  KVCClick(f.table.FLTasks(), 1);
  // Changing the filter raises the template event again with the new code, since the instances of
  // the chosen template have to be asked for anew; no instance or task event comes with it.
  f.table.FilterItem(2)->trigger();
  EXPECT_EQ(f.table.FilterButton()->text(), "Show Failed");
  EXPECT_TRUE(f.table.FilterItem(2)->isChecked());
  EXPECT_FALSE(f.table.FilterItem(3)->isChecked());
  EXPECT_EQ(f.table.Filter(), 2);
  EXPECT_EQ(events, (std::vector<std::string>{"template Orders 3", "instance 12", "task Price", "template Orders 2"}));

  // The monitor's refreshes after the replies ask for nothing again.
  events.clear();
  // The reply names instance 12 alone, so 13 and 14 drop out and the list goes from three rows to
  // one.
  ASSERT_TRUE(f.model.MergeInstanceList(
      R"(<ZQR><PROCS><PROCESS POID="1" NAME="Orders"><INSTANCES><INSTANCE POID="1" IOID="12" NAME="Orders" STATE="4"/>)"
      R"(</INSTANCES></PROCESS></PROCS></ZQR>)"));
  f.table.RefreshTemplates();
  f.table.ShowInstances();
  f.table.ShowTasks();
  f.table.ShowParams();
  f.model.Notify(ntChanged, nullptr);
  // If a refresh raised a selection event, the monitor would answer it with another request and
  // another refresh, without end.
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(f.table.FLInstances()->TheList()->Count(), 1);
  EXPECT_EQ(f.table.GBTasks()->title(), "Tasks of Orders.12") << "instance 12 stays chosen";
}

TEST(MonitorProcessTable, SignalsAndDeletionsGoToEverySelectedRow) {
  KVCFixture f;
  std::vector<std::string> events;
  f.table.OnSignal = [&](TZQRLiveInstance &i, int code) {
    events.push_back("signal " + i.GetIOID() + " " + std::to_string(code));
  };
  f.table.OnDeleteInstance = [&](TZQRLiveInstance &i) { events.push_back("delete " + i.GetIOID()); };
  f.table.OnDeleteTemplate = [&](TZQRLiveTemplate &t) { events.push_back("delete " + t.GetName()); };
  f.table.OnStart = [&](TZQRLiveTemplate &t) { events.push_back("start " + t.GetName()); };
  f.table.OnPublish = [&](TZQRLiveTemplate &t) { events.push_back("publish " + t.GetName()); };
  KVCClick(f.table.FLTemplates(), 0);
  f.table.StartAction()->trigger();
  // The event is the same for publishing and unpublishing: Orders is already published here and
  // OnPublish is still the handler called, so the receiver has to look at the template's state.
  f.table.PublishAction()->trigger();
  KVCClick(f.table.FLInstances(), 0);
  KVCClick(f.table.FLInstances(), 2, Qt::ShiftModifier);
  ASSERT_EQ(f.table.FLInstances()->TheList()->GetSelectedCount(), 3);
  f.table.SignalItem(12)->trigger();
  EXPECT_EQ(f.table.SignalCode(), 12);
  for (QAction *a : f.table.FLInstances()->ToolBar()->actions())
    if (a->text() == "Delete") a->trigger();
  KVCClick(f.table.FLTemplates(), 1, Qt::ShiftModifier);
  for (QAction *a : f.table.FLTemplates()->ToolBar()->actions())
    if (a->text() == "Delete") a->trigger();
  // One start, one publish, three signals, three instance deletions and two template deletions
  // make 10. This is an ASSERT because the slices below would run past the end of a shorter
  // vector.
  ASSERT_EQ(events.size(), 10u);
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 2),
            (std::vector<std::string>{"start Orders", "publish Orders"}));
  // The slices are sorted since the order of rows within one action is not part of the check; the
  // order of the actions still is, through the fixed offsets.
  std::vector<std::string> signalEvents(events.begin() + 2, events.begin() + 5);
  std::sort(signalEvents.begin(), signalEvents.end());
  EXPECT_EQ(signalEvents, (std::vector<std::string>{"signal 12 12", "signal 13 12", "signal 14 12"}));
  std::vector<std::string> deletions(events.begin() + 5, events.begin() + 8);
  std::sort(deletions.begin(), deletions.end());
  EXPECT_EQ(deletions, (std::vector<std::string>{"delete 12", "delete 13", "delete 14"}));
  std::vector<std::string> templates(events.begin() + 8, events.end());
  std::sort(templates.begin(), templates.end());
  EXPECT_EQ(templates, (std::vector<std::string>{"delete Orders", "delete Shipping"}));
}

TEST(MonitorProcessTable, NoSignalsInTheVindraEdition) {
  KVCFixture f;
  KVCClick(f.table.FLTemplates(), 0);
  KVCClick(f.table.FLInstances(), 1);
  EXPECT_TRUE(f.table.SignalAction()->isEnabled());
  GetOptions()->SetVDREnabled(true);
  // The table is not told about the changed option, so its actions are updated by hand before they
  // are checked.
  f.table.UpdateActions();
  EXPECT_FALSE(f.table.SignalAction()->isEnabled());
  EXPECT_FALSE(f.table.SignalButton()->isEnabled());
  // The checks above are EXPECTs and do not leave the test, so this reset is reached even if one
  // of them fails.
  GetOptions()->SetVDREnabled(false);
}

TEST(MonitorProcessTable, DropDownButtonsOpenTheirMenus) {
  KVCFixture f;
  KVCClick(f.table.FLTemplates(), 0);
  KVCClick(f.table.FLInstances(), 0);
  for (QToolButton *button : {f.table.FilterButton(), f.table.SignalButton()}) {
    bool shown = false;
    QMenu *menu = button->menu();
    ASSERT_TRUE(menu);
    // The click below does not return while the menu is open, so the timer is set first: it fires
    // in the menu's own event loop, notes whether the menu is visible and closes it. Without the
    // close the test would hang.
    QTimer::singleShot(0, menu, [&shown, menu] {
      shown = menu->isVisible();
      menu->close();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(shown) << button->text().toStdString();
  }
}
