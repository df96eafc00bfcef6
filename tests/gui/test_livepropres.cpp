// The service summary, the job frame and the resource property panel over a
// live model: blocks per service with "Unknown" for a service never asked,
// the group without its runtime block, jobs per service with their counts
// and the link to their task, and the "Status" links that ask the page to
// query, start, stop or kill a service.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "client/frames/framelivepropjob.h"
#include "client/frames/framelivepropres.h"
#include "client/frames/frameliveserviceprop.h"
#include "client/frames/frameminiprop.h"
#include "gui/resource_support.h"
#include "gui/scratch_options.h"
#include "model/base/dbg.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrresource.h"
#include "qt/framelister.h"

namespace {

// Program execution client with two jobs, runtime service timed out.
const char *const PropResInfos =
    "<PECINFO STATE=\"UP\" STATUS=\"Started\" VERSION=\"standin-1.0\" AJOBS=\"2\" TJOBS=\"5\" LOAD=\"0.5\" CPU=\"2\">"
    "<CFG><PARAM NAME=\"JAVA\" VALUE=\"/usr/bin/java\"/><PARAM NAME=\"SLOTS\" VALUE=\"4\"/></CFG>"
    "<JOBS><JOB POID=\"1\" TOID=\"2\" IOID=\"12\" CMD=\"check\" STATE=\"3\" STARTDT=\"2005-01-06 10:00:00\" "
    "CPUTIME=\"1500\" REALTIME=\"3000\"><pecdata><raw>first</raw></pecdata></JOB>"
    "<JOB POID=\"1\" TOID=\"3\" IOID=\"12\" CMD=\"sum\" STATE=\"1\"><pecdata><raw>second</raw></pecdata></JOB>"
    "</JOBS></PECINFO>"
    "<RTINFO STATE=\"DOWN\" STATUS=\"TimeOut\" ERRCODE=\"-2\" ERRMSG=\"XML Parse Error\"/>";

// Gives each test a fresh live model of two hosts: node1.lo carries the records of PropResInfos,
// node2.lo has none and so stands for a host that was never asked. Options is declared before
// Model, so it is set up first and goes last.
struct TPropResModel {
  TPropResModel() : Model(Hosts()) {}
  // Static because the constructor calls it while Model is still to be built. The order of the
  // plans gives the numbers: node1.lo becomes HOST-1 and node2.lo HOST-2.
  static std::vector<TResHostPlan> Hosts() {
    TResHostPlan a;
    a.Name = "node1.lo";
    a.Infos = PropResInfos;
    TResHostPlan b;
    b.Name = "node2.lo";
    return {a, b};
  }
  // n counts from 1, as in the OIDs. The wrapper belongs to the caller, who keeps it in a local
  // while a frame uses the bare pointer.
  std::unique_ptr<TZQRHost> Host(int n) {
    pugi::xml_node h = Model.Live.FindNodeByOID("HOST-" + std::to_string(n));
    return As<TZQRHost>(Model.Live.ObjectForNode(h));
  }
  std::unique_ptr<TZQRGroup> Group() {
    return As<TZQRGroup>(Model.Live.ObjectForNode(Model.Live.FindNodeByOID("GROUP-1")));
  }
  TScratchOptions Options{"propres"};
  TResLiveModel Model;
};

// Clicks the value of the named row of a grid.
void PropResClickValue(TFrameMiniProp *block, const std::string &name) {
  // Stays -1 when no row has the name. The loop runs to the end, so of two rows with the same name
  // the last would be clicked.
  int row = -1;
  for (int r = 0; r < block->RowCount(); ++r)
    if (block->RowName(r) == name) row = r;
  // A failure here leaves only this helper; the calling test goes on and its later checks fail for
  // want of the click.
  ASSERT_GE(row, 0) << name;
  // Column 1 holds the value. The rectangle comes from the grid's present layout, so callers show
  // the frame and run the events before their first click.
  QTest::mouseClick(block->Grid(), Qt::LeftButton, {}, block->Grid()->CellRect(row, 1).center());
}

TEST(LiveServiceProp, HostAndGroupBlocks) {
  TPropResModel m;
  TFrameLiveServiceProp frame;
  frame.resize(300, 600);
  frame.show();
  std::vector<std::string> jobs;
  // Notes the node name of the record passed on, or "none" for a null record, so that the order of
  // the calls can be compared as well.
  frame.OnServiceJobs = [&](TFrameLiveServiceProp *, TZQRSysComponentObject *record) {
    jobs.push_back(record ? record->Node().name() : "none");
  };
  auto host = m.Host(2);
  frame.SetResource(host.get());
  frame.Refresh();
  EXPECT_EQ(frame.FrameHard()->Title(), "Host Summary");
  EXPECT_EQ(frame.FrameHard()->GetValue("Name"), "node2.lo");
  // Never asked: every service shows "Unknown".
  for (TFrameMiniProp *b : {frame.FramePEC(), frame.FrameISD(), frame.FrameRT(), frame.FrameSOAPXY()}) {
    ASSERT_EQ(b->RowCount(), 1) << b->Title().toStdString();
    EXPECT_EQ(b->GetValue("Status"), "Unknown");
  }
  // The event comes once for each of the four services even when there is no record; null then
  // tells the receiver that this service has no jobs to offer.
  EXPECT_EQ(jobs, (std::vector<std::string>{"none", "none", "none", "none"}));
  EXPECT_FALSE(frame.FrameRT()->isHidden());

  jobs.clear();
  auto busy = m.Host(1);
  frame.SetResource(busy.get());
  frame.Refresh();
  EXPECT_EQ(frame.FramePEC()->GetValue("Status"), "Started");
  EXPECT_EQ(frame.FrameRT()->GetValue("Status"), "TimeOut");
  // The runtime service has a record too, shown as "TimeOut" above, yet its call passes none. Only
  // the client's record, the one with JOBS, is handed on.
  EXPECT_EQ(jobs, (std::vector<std::string>{"PECINFO", "none", "none", "none"}));

  auto group = m.Group();
  frame.SetResource(group.get());
  frame.Refresh();
  // Hosts and groups go through the same SetResource, and the frame takes its mode from the kind
  // of resource it was given.
  EXPECT_EQ(frame.Mode(), spmGroup);
  EXPECT_EQ(frame.FrameHard()->Title(), "Group Summary");
  EXPECT_TRUE(frame.FrameRT()->isHidden());
  EXPECT_EQ(frame.FrameHard()->GetValue("Resource Count"), "2");

  // "Enabled" is a link to the monitor's toggle.
  int toggles = 0;
  frame.OnEnabledClick = [&](TFrameLiveServiceProp *sender) {
    EXPECT_EQ(sender, &frame);
    ++toggles;
  };
  QCoreApplication::processEvents();
  PropResClickValue(frame.FrameHard(), "Enabled");
  EXPECT_EQ(toggles, 1);

  // A resource that left the model empties the blocks.
  ASSERT_TRUE(m.Model.Live.MergeResources("<ZQR><RESOURCES></RESOURCES></ZQR>"));
  frame.Refresh();
  EXPECT_EQ(frame.FrameHard()->RowCount(), 0);
  EXPECT_EQ(frame.FramePEC()->RowCount(), 0);
}

TEST(LivePropJob, JobsPerServiceWithTheirTask) {
  TPropResModel m;
  TFrameLivePropJob frame;
  frame.resize(320, 500);
  frame.show();
  EXPECT_FALSE(frame.RServices()->isEnabled());
  EXPECT_EQ(frame.ServiceButton(0)->text(), "PEC (0)");
  auto host = m.Host(1);
  // The records lie below the host's INFOS element, one child for each service.
  auto pec = As<TZQRSysComponentObject>(
      m.Model.Live.ObjectForNode(host->Node().child("INFOS").child("PECINFO")));
  ASSERT_NE(pec, nullptr);
  frame.SelectJob("1.3.12");  // not listed yet: kept
  frame.AddService(pec.get());
  // A service without a record is added as null. It brings no jobs, so the count on its button
  // stays at 0.
  frame.AddService(nullptr);
  EXPECT_TRUE(frame.RServices()->isEnabled());
  EXPECT_TRUE(frame.ServiceButton(0)->isChecked());
  // The figure agrees with the two JOB elements, not with TJOBS, which is 5.
  EXPECT_EQ(frame.ServiceButton(0)->text(), "PEC (2)");
  EXPECT_EQ(frame.ServiceButton(1)->text(), "RunTime (0)");
  EXPECT_EQ(frame.ServiceButton(2)->text(), "SOAP (0)");
  EXPECT_EQ(frame.LJobCount()->text(), "2 jobs.");
  // The id is POID, TOID and IOID joined by dots, so 1.3.12 is the second job, with the command
  // "sum". The job asked for before the list was filled wins over the first entry, 1.2.12.
  EXPECT_EQ(frame.cbJobs()->currentText(), "1.3.12");
  EXPECT_EQ(frame.PropJob()->GetValue("Command"), "sum");
  EXPECT_TRUE(frame.mPECData()->toPlainText().contains("second"));

  frame.cbJobs()->setCurrentIndex(0);
  EXPECT_EQ(frame.PropJob()->GetValue("ID (P.T.I)"), "1.2.12");
  std::vector<std::string> ids;
  frame.OnShowTask = [&](TFrameLivePropJob *, const std::string &prefix, const std::string &poid,
                         const std::string &toid, const std::string &ioid) {
    ids = {prefix, poid, toid, ioid};
  };
  QCoreApplication::processEvents();
  PropResClickValue(frame.PropJob(), "ID (P.T.I)");
  // The clicked id 1.2.12 comes back in its parts: process 1, task 2, instance 12. The prefix is
  // empty, as the jobs here carry none.
  EXPECT_EQ(ids, (std::vector<std::string>{"", "1", "2", "12"}));

  // A service without a record lists nothing.
  QTest::mouseClick(frame.ServiceButton(2), Qt::LeftButton);
  EXPECT_EQ(frame.ListedSlot(), 2);
  EXPECT_EQ(frame.cbJobs()->count(), 0);
  EXPECT_EQ(frame.LJobCount()->text(), "0 jobs.");
  // The details and the raw data are emptied together with the list, so nothing of job 1.2.12
  // stays on show.
  EXPECT_EQ(frame.PropJob()->RowCount(), 0);
  EXPECT_TRUE(frame.mPECData()->toPlainText().isEmpty());

  // Brings back the state checked at the start of the test: buttons disabled and the count at 0.
  frame.ResetServices();
  EXPECT_FALSE(frame.RServices()->isEnabled());
  EXPECT_EQ(frame.ServiceButton(0)->text(), "PEC (0)");
}

TEST(LivePropRes, StatusLinksAskForTheirAction) {
  // The status text alone decides. A text without an action of its own, such as "Busy", gives
  // scNone.
  EXPECT_EQ(StatusLinkAction("Unknown"), scQuery);
  EXPECT_EQ(StatusLinkAction("Stopped"), scStart);
  EXPECT_EQ(StatusLinkAction("Started"), scStop);
  EXPECT_EQ(StatusLinkAction("TimeOut"), scKill);
  EXPECT_EQ(StatusLinkAction("Busy"), scNone);

  TPropResModel m;
  TFrameLivePropRes frame;
  frame.resize(320, 640);
  frame.show();
  std::vector<std::string> calls;
  frame.OnServiceControl = [&](TFrameLivePropRes *, int mask, int action, const std::vector<std::string> &hosts) {
    // at() throws on an empty host list, so a call without a host cannot pass unnoticed.
    calls.push_back(std::to_string(mask) + ":" + std::to_string(action) + ":" + hosts.at(0));
  };
  auto host = m.Host(1);
  frame.SetHost(host.get());
  QCoreApplication::processEvents();
  TFrameLiveServiceProp *services = frame.FrameHostServices();
  PropResClickValue(services->FramePEC(), "Status");      // Started: stop
  PropResClickValue(services->FrameRT(), "Status");       // TimeOut: kill
  PropResClickValue(services->FrameISD(), "Status");      // Unknown: query
  PropResClickValue(services->FrameSOAPXY(), "Status");   // Unknown: query
  // Each entry reads mask:action:host. The mask has one bit for each service: 1 PEC, 2 runtime, 4
  // SOAPXY, 8 ISD. "1:2:HOST-1" thus stops the client on node1.lo, and "8:0:HOST-1" queries ISD
  // there. The host is named by its OID, not by its NAME.
  EXPECT_EQ(calls, (std::vector<std::string>{"1:2:HOST-1", "2:3:HOST-1", "8:0:HOST-1", "4:0:HOST-1"}));
}

TEST(LivePropRes, HostGroupFilterJobsAndLogs) {
  TPropResModel m;
  TFrameLivePropRes frame;
  frame.resize(320, 640);
  frame.show();
  std::vector<std::string> logs, refreshes;
  frame.OnLogWanted = [&](TFrameLivePropRes *, TZQRResource *r) { logs.push_back(r->GetName()); };
  frame.OnRefreshResources = [&](TFrameLivePropRes *, const std::string &name, bool update) {
    // A trailing plus stands for the update flag, so "any+" is a refresh of "any" with an update.
    refreshes.push_back(name + (update ? "+" : ""));
  };
  auto group = m.Group();
  frame.SetGroup(group.get());
  QStringList filter;
  for (int i = 0; i < frame.cbRes()->count(); ++i) filter << frame.cbRes()->itemText(i);
  // The filter offers "any", then the group, then its hosts, and the group that was set is the one
  // chosen.
  EXPECT_EQ(filter, QStringList({"any", "ClusterA", "node1.lo", "node2.lo"}));
  EXPECT_EQ(frame.GetResourceFilter(), "ClusterA");
  EXPECT_TRUE(refreshes.empty()) << "filling the filter asks for nothing";

  // The job asked for shows on the "Jobs" tab once the host is shown.
  frame.ShowJob("1.3.12");
  auto host = m.Host(1);
  frame.SetHost(host.get());
  EXPECT_EQ(frame.PageControl1()->currentIndex(), TFrameLivePropRes::tabJobs);
  EXPECT_EQ(frame.FrameLivePropJob1()->cbJobs()->currentText(), "1.3.12");
  // PECINFO has a CFG with SLOTS=4, while RTINFO has no CFG at all, so the runtime grid below
  // stays empty.
  EXPECT_EQ(frame.ConfigPEC()->GetValue("SLOTS"), "4");
  EXPECT_EQ(frame.ConfigRunTime()->RowCount(), 0);
  // Neither had a log yet: each was asked for once.
  EXPECT_EQ(logs, (std::vector<std::string>{"ClusterA", "node1.lo"}));
  EXPECT_EQ(frame.AHostLogRefresh()->text(), "Refresh node1.lo");
  EXPECT_EQ(frame.AGroupLogRefresh()->text(), "Refresh ClusterA");
  frame.AHostLogRefresh()->trigger();
  EXPECT_EQ(logs.back(), "node1.lo");

  // The resource is the group only while its tab shows.
  EXPECT_EQ(frame.GetSelectedResource()->GetName(), "node1.lo");
  frame.PageControl1()->setCurrentIndex(TFrameLivePropRes::tabGroup);
  EXPECT_EQ(frame.GetSelectedResource()->GetName(), "ClusterA");

  // A new filter, and "Refresh" with Shift for an update first.
  frame.cbRes()->setCurrentIndex(0);
  QTest::mouseClick(frame.BRefresh(), Qt::LeftButton);
  QTest::mouseClick(frame.BRefresh(), Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(refreshes, (std::vector<std::string>{"any", "any", "any+"}));

  // The logs list what the server sent.
  ASSERT_TRUE(m.Model.Live.MergeResourceLog(
      "HOST-1", "<ZQR><RESOURCES><HOST OID=\"HOST-1\" NAME=\"node1.lo\"><RESLOG>"
                "<EVENT HOST=\"node1.lo\" SERVICE=\"2\" TIME=\"2005-01-06 10:00:00.000\" WHAT=\"18\"/>"
                "</RESLOG></HOST></RESOURCES></ZQR>"));
  frame.RefreshLog();
  EXPECT_EQ(frame.FLHostLog()->TheList()->Count(), 1);

  // With host and group both cleared the filter is empty and the host's log action is disabled.
  // The selected resource is null even though the group tab is still in front, so callers have to
  // expect null.
  frame.SetHost(nullptr);
  frame.SetGroup(nullptr);
  EXPECT_EQ(frame.cbRes()->count(), 0);
  EXPECT_FALSE(frame.AHostLogRefresh()->isEnabled());
  EXPECT_EQ(frame.GetSelectedResource(), nullptr);
}

}  // namespace
