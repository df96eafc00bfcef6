// The monitor's "Resources" tab against the stand-in with three simulated
// hosts, its fake ssh and control script: the hosts of the logged-in server
// as pies, the selected host in the property panel, a service stopped and
// started again through its "Status" link, resources deployed with the
// page's "Load" button, hosts disabled and deleted through the server, and a
// running task's host opened on this page with its job chosen.
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>

#include "client/frames/consoleframe.h"
#include "client/frames/framekvcresource.h"
#include "client/frames/frameliveflow.h"
#include "client/frames/frameliveprop.h"
#include "client/frames/framelivepropjob.h"
#include "client/frames/framelivepropres.h"
#include "client/frames/frameliveserviceprop.h"
#include "client/frames/frameminiprop.h"
#include "client/frames/pecproxy.h"
#include "client/zqrstartprocess.h"
#include "liveflow_support.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrresource.h"
#include "monitor_support.h"
#include "qt/framelister.h"
#include "qt/framethumbgrid.h"
#include "screenshots.h"
#include "shell/formoptions.h"
#include "views/core/resourcepage.h"

namespace {

// The resources in this file bring two hosts, alpha and beta, so uploading it takes the grid from
// three hosts to five.
std::string MonResOrdersFile() { return std::string(VDR_SOURCE_DIR) + "/examples/orders.qvl"; }

// Runs the whole monitor against a server with three hosts. The tests act through clicks and menu
// entries, wait with SettleAll for the requests and the service work that follow, and read the
// result from the panel, the console or the server's request log. The last test also drives a
// second session, to have a running task to look for.
class MonitorResourcesTest : public monitor_gui::MonitorFrameTest {
protected:
  void SetUp() override {
    // The control socket lies in the test's own directory; its path is also put into the
    // environment below, where the programs started by the monitor can find it.
    StartServer({"--hosts", "3", "--control", FDir.File("control.sock")});
    ::setenv("KORVALDE_STANDIN", monitor_gui::StandinExe().c_str(), 1);
    ::setenv("KORVALDE_STANDIN_CONTROL", FDir.File("control.sock").c_str(), 1);
    const std::string tools = std::string(VDR_SOURCE_DIR) + "/standin/tools";
    TOptionsDataObject *o = GetOptions();
    o->SetPecSshCommand(tools + "/fake-ssh");
    o->SetPecUser("pecuser");
    o->SetPecPassword("secret");
    o->SetZavroctlCommands({tools + "/zavroctl %s %s"});
    o->SetZavroctlCommandIndex(0);
    // Mode 0 sends the stop to the host's own service address, as the first test sees in the
    // request log; a later test sets 1 to go through the server.
    o->SetResLiveAccessMode(0);
    MakeFrame();
    FFrame->resize(900, 620);
    Login();
    ClickTab(mpResources);
    // A failed ASSERT in SetUp makes googletest skip the test body, so a test can count on a
    // settled page.
    ASSERT_TRUE(Settle());
  }
  void TearDown() override {
    // The frame goes first, so that the form options are not freed while its pages still exist.
    FFrame.reset();
    FreeFormOptions();
  }

  TFrameKVCResource *Page() const { return FFrame->FrameKVCResource1(); }
  TFrameLivePropRes *Props() const { return Page()->FrameLivePropRes1(); }
  TFrameThumbGrid *Grid() const { return Page()->FrameThumbGrid1(); }
  std::vector<std::string> HostNames() const {
    std::vector<std::string> out;
    for (const auto &item : Grid()->Items()) out.push_back(item.first);
    return out;
  }
  void ClickHost(const std::string &name, Qt::KeyboardModifiers mods = {}) {
    // Takes the short name shown in the grid, node2 and not node2.lo. An unknown name gives a
    // negative index, which is caught before it is turned into a cell.
    const int index = Grid()->IndexOf(name);
    ASSERT_GE(index, 0) << name;
    int row = 0, column = 0;
    ThumbCellOf(Grid()->Layout(), index, row, column);
    QTest::mouseClick(Grid()->DGrid()->viewport(), Qt::LeftButton, mods,
                      Grid()->DGrid()->CellRect(row, column).center());
  }
  // Clicks the value of a row of a property grid.
  void ClickValue(TFrameMiniProp *block, const std::string &name) {
    int row = -1;
    for (int r = 0; r < block->RowCount(); ++r)
      if (block->RowName(r) == name) row = r;
    ASSERT_GE(row, 0) << name;
    QTest::mouseClick(block->Grid(), Qt::LeftButton, {}, block->Grid()->CellRect(row, 1).center());
  }
  // Triggers the entry without opening the menu. The enabled check is needed because
  // QAction::trigger does nothing on a disabled action, and the test would then fail later, far
  // from the cause.
  void Choose(QToolButton *button, const QString &caption) {
    QAction *entry = nullptr;
    for (QAction *a : button->menu()->actions())
      if (a->text() == caption) entry = a;
    ASSERT_NE(entry, nullptr) << caption.toStdString();
    ASSERT_TRUE(entry->isEnabled()) << caption.toStdString();
    entry->trigger();
  }
  // Neither the monitor nor the service panel has work left.
  bool SettleAll(int timeoutMs = 30000) {
    // Both conditions are looked at in one poll, because a finished service command is followed by
    // a status request: two waits in a row could miss work handed from one side to the other.
    // Returns false after the timeout, 30 seconds by default, so callers wrap it in ASSERT_TRUE.
    return WaitForCondition(
        [this] { return FFrame->Controller().Pending() == 0 && !Page()->FramePECProxy1()->IsBusy(); }, timeoutMs);
  }
  std::string PECStatus() const { return Props()->FrameHostServices()->FramePEC()->GetValue("Status"); }
  QString Console() const { return Page()->FramePECProxy1()->FrameConsole1()->mLog()->toPlainText(); }
};

TEST_F(MonitorResourcesTest, HostsOfTheServerAndAServiceStoppedAndStartedFromItsStatusLink) {
  ASSERT_EQ(FFrame->ClientPager()->currentWidget(), FFrame->TabResource());
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"node1", "node2", "node3"}));
  EXPECT_EQ(Page()->ViewMode(), rvLoadMemPie);
  // Taken from the model, so the check does not depend on how the server names its group.
  const std::string group =
      FLive.DocumentElement().child("RESOURCES").child("GROUP").attribute("NAME").value();
  ASSERT_FALSE(group.empty());
  EXPECT_EQ(Props()->GetResourceFilter(), group) << "the server's first group is shown and chosen";
  EXPECT_EQ(Props()->cbRes()->itemText(0), "any");

  ClickHost("node2");
  ASSERT_TRUE(SettleAll());
  EXPECT_EQ(Props()->FrameHostServices()->FrameHard()->GetValue("Name"), "node2.lo");
  EXPECT_EQ(PECStatus(), "Started") << "the resource list carries the service records";
  EXPECT_EQ(Props()->AHostLogRefresh()->text(), "Refresh node2.lo");
  FFrame->grab().save(ShotPath("monitor_resources.png"));

  // "Started": the link stops the service; the status that follows shows it stopped.
  FServer.Ok("clear-requests");
  ClickValue(Props()->FrameHostServices()->FramePEC(), "Status");
  ASSERT_TRUE(SettleAll());
  // The host addresses start at .2 for node1, so node2 has .3.
  const std::string address = FServer.HostNet() + ".3";
  std::vector<std::string> service;
  // Lines that begin with '@' are cut after their second word: "@a:4442 99 x" becomes "a:4442 99".
  // A line without a second space loses just the '@', as the length then reaches past its end.
  for (const auto &l : FServer.Requests())
    if (!l.empty() && l[0] == '@') service.push_back(l.substr(1, l.find(' ', l.find(' ') + 1) - 1));
  ASSERT_FALSE(service.empty());
  // Only the first entry is compared, since requests that follow the stop, such as the one for the
  // status, may be in the list as well.
  EXPECT_EQ(service.front(), address + ":4442 99");
  EXPECT_EQ(PECStatus(), "Stopped");

  // "Stopped": the link starts it through the control script.
  ClickValue(Props()->FrameHostServices()->FramePEC(), "Status");
  ASSERT_TRUE(SettleAll());
  EXPECT_TRUE(Console().contains("Starting pec on")) << Console().toStdString();
  EXPECT_EQ(PECStatus(), "Started");
  EXPECT_EQ(Grid()->GetSelectedCount(), 1);
  EXPECT_EQ(Grid()->Items()[Grid()->Current()].first, "node2") << "the host stays selected";

  // "View" six times: each look of the hosts in turn, then the pies again.
  const char *const looks[] = {"loadmem", "load", "jobs", "bars1", "bars2", "quadrants"};
  // A turn saves the present look and then moves on, so the first picture is the pies and the
  // sixth click comes back to them.
  for (const char *look : looks) {
    QCoreApplication::processEvents();  // the panel hidden after the batch gives its room back
    FFrame->grab().save(ShotPath(QString("monitor_resources_%1.png").arg(look)));
    QTest::mouseClick(Page()->BView(), Qt::LeftButton);
  }
  EXPECT_EQ(Page()->ViewMode(), rvLoadMemPie);

  // The host's availability log shows the stop and the start.
  const int logged = Props()->FLHostLog()->TheList()->Count();
  Props()->AHostLogRefresh()->trigger();
  ASSERT_TRUE(SettleAll());
  EXPECT_GE(Props()->FLHostLog()->TheList()->Count(), logged + 2);
}

TEST_F(MonitorResourcesTest, PropertyLabelsAndBarTextsShowWhole) {
  ClickHost("node2");
  Choose(Page()->BRefresh(), "Refresh All");
  ASSERT_TRUE(SettleAll());
  TFrameLiveServiceProp *services = Props()->FrameHostServices();
  int rows = 0;
  for (TFrameMiniProp *block : {services->FrameHard(), services->FramePEC(), services->FrameISD(), services->FrameRT(),
                                services->FrameSOAPXY()}) {
    // Each block is measured with its own font; the 2 pixels added below are a margin beside the
    // text.
    const QFontMetrics fm(block->Grid()->font());
    for (int r = 0; r < block->RowCount(); ++r) {
      const QString name = QString::fromStdString(block->RowName(r));
      EXPECT_LE(fm.horizontalAdvance(name) + 2, block->NameWidth())
          << block->Title().toStdString() << ": \"" << name.toStdString() << "\" in " << block->NameWidth();
      EXPECT_TRUE(block->CellFits(r, 0)) << name.toStdString();
      ++rows;
    }
  }
  // Guards the loop above, which would pass without checking a thing if the grids were empty.
  EXPECT_GE(rows, 30) << "the summary and the four services";
  EXPECT_NE(services->FramePEC()->GetValue("Total CPU Time (s)"), "");
  FFrame->grab().save(ShotPath("monitor_resources_labels.png"));

  // Bars in two columns: each host's texts lie inside their cells.
  Page()->SetViewMode(rvBars2);
  QCoreApplication::processEvents();
  const QFontMetrics fm(Grid()->ItemFont());
  const TBarTextWidths widths = Page()->BarTextWidths();
  // The RAM column has to be as wide as the widest RAM text among the hosts, worked out here again
  // from the same figures.
  EXPECT_EQ(widths.Mem, [&] {
    int w = 0;
    for (const auto &item : Grid()->Items())
      w = std::max(w, fm.horizontalAdvance(QString::fromStdString(
                          ReadHostFigures(*As<TZQRHost>(FLive.ObjectForNode(item.second))).MemText)));
    return w;
  }());
  for (int i = 0; i < Grid()->Count(); ++i) {
    auto host = As<TZQRHost>(FLive.ObjectForNode(Grid()->Items()[i].second));
    ASSERT_NE(host, nullptr);
    const THostFigures figures = ReadHostFigures(*host);
    ASSERT_TRUE(figures.Up) << figures.Name;
    int row = 0, column = 0;
    ThumbCellOf(Grid()->Layout(), i, row, column);
    const QRect cell = Grid()->DGrid()->CellRect(row, column);
    // The picture is asked for in a rectangle at 0, 0, so the shapes are in cell coordinates and
    // can be held against 0 and the cell's width.
    const THostPicture picture = Page()->ItemPicture(Grid()->Items()[i].second, QRect(QPoint(0, 0), cell.size()));
    int texts = 0;
    for (const THostShape &shape : picture) {
      // FontSize 0 stands for the grid's item font, the one fm measures; texts with a size of
      // their own cannot be judged by it and are passed over.
      if (shape.Kind != TShapeKind::Text || shape.FontSize != 0) continue;
      const QString text = QString::fromStdString(shape.Text);
      EXPECT_LE(fm.horizontalAdvance(text), shape.Rect.Right - shape.Rect.Left)
          << figures.Name << ": \"" << shape.Text << "\" in a cell of " << cell.width();
      EXPECT_GE(shape.Rect.Left, 0);
      EXPECT_LE(shape.Rect.Right, cell.width());
      if (shape.Text == figures.MemText) ++texts;
    }
    // Without this count a host whose picture has no text would pass unnoticed.
    EXPECT_EQ(texts, 1) << figures.Name << ": the RAM text";
  }
  FFrame->grab().save(ShotPath("monitor_resources_bars2_whole.png"));
}

TEST_F(MonitorResourcesTest, ServiceRequestsEndWithTheStatusOrTheErrorInTheStatusLine) {
  const std::string address = FServer.HostNet() + ".2";
  auto statusLine = [this] { return FFrame->StatusText()->text().toStdString(); };
  ClickHost("node1");
  ASSERT_TRUE(SettleAll());

  // Through the server: the stop's reply tells the new status.
  GetOptions()->SetResLiveAccessMode(1);
  Choose(Page()->BStop(), "Stop PEC");
  ASSERT_TRUE(SettleAll());
  QCoreApplication::processEvents();
  EXPECT_EQ(PECStatus(), "Stopped");
  EXPECT_EQ(statusLine(), "pec on host node1.lo/" + address + ": Stopped");
  EXPECT_TRUE(Console().contains(QString::fromStdString("pec on host node1.lo/" + address + ": Stopped")))
      << Console().toStdString();

  // Started again over ssh: the status that follows.
  Choose(Page()->BStart(), "Start PEC");
  ASSERT_TRUE(SettleAll());
  EXPECT_EQ(PECStatus(), "Started");
  EXPECT_EQ(statusLine(), "pec on host node1.lo/" + address + ": Started");

  // No ssh program: the kill fails and says why, and nothing follows.
  GetOptions()->SetPecSshCommand("");
  // Together with the emptied command above and the PATH set below, this leaves no place where an
  // ssh program could be found.
  GetOptions()->SetPecSshPath(FDir.File("nossh"));
  const char *path = std::getenv("PATH");
  // Copied into a string before setenv runs, because setenv may invalidate the pointer that getenv
  // returned. An unset PATH is treated as empty.
  const std::string oldPath = path ? path : "";
  ::setenv("PATH", FDir.File("nossh").c_str(), 1);
  FServer.Ok("clear-requests");
  Choose(Page()->BKill(), "Kill PEC");
  ASSERT_TRUE(SettleAll());
  ::setenv("PATH", oldPath.c_str(), 1);
  // rfind with position 0 looks at the start alone, so this asks whether the line begins with
  // "Error (".
  EXPECT_EQ(statusLine().rfind("Error (", 0), 0u) << statusLine();
  EXPECT_NE(statusLine().find("plink"), std::string::npos) << statusLine();
  EXPECT_TRUE(Console().contains(QString::fromStdString(statusLine()))) << Console().toStdString();
  EXPECT_EQ(PECStatus(), "Started") << "nothing was killed";
}

TEST_F(MonitorResourcesTest, LoadDeploysResourcesAndHostsAreDisabledAndDeletedThroughTheServer) {
  // The property panel's "Load" deploys the resources of a file.
  QToolButton *load = Props()->BLoad();
  const auto buttons = FFrame->ReloadButtons();
  ASSERT_NE(std::find(buttons.begin(), buttons.end(), load), buttons.end());
  EXPECT_EQ(load->text(), "Load");
  FServer.Ok("clear-requests");
  // The prompter answers from its queue, so the file is queued before the click that asks for it;
  // the Ok for the deletion below is queued ahead in the same way.
  Ui.Prompter.QueueFiles({MonResOrdersFile()});
  QTest::mouseClick(load, Qt::LeftButton);
  ASSERT_TRUE(WaitForCondition([this] { return Grid()->Count() == 5; })) << FFrame->StatusText()->text().toStdString();
  ASSERT_TRUE(SettleAll());
  const std::vector<int> codes = Codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 1020), 1) << "one resource upload";
  EXPECT_EQ(GetOptions()->GetRecentResourceFiles(), std::vector<std::string>{MonResOrdersFile()});
  ASSERT_NE(load->menu(), nullptr) << "the file is offered again";
  EXPECT_EQ(load->menu()->actions().at(0)->text().toStdString(), MonResOrdersFile());

  // "Disable" goes to the server and the host comes back disabled.
  ClickHost("node1");
  ASSERT_TRUE(SettleAll());
  EXPECT_EQ(Page()->BEnable()->defaultAction()->text(), "Disable");
  QTest::mouseClick(Page()->BEnable(), Qt::LeftButton);
  // The host is looked up anew in each poll and checked for null first, so a moment without a
  // selected host counts as not done yet.
  ASSERT_TRUE(WaitForCondition([this] {
    auto host = Page()->SelectedHost();
    return host && !host->GetEnabled();
  }));
  ASSERT_TRUE(SettleAll());
  EXPECT_EQ(Page()->BEnable()->defaultAction()->text(), "Enable");

  // Two hosts deleted after the question; the list comes back without them.
  ClickHost("alpha");
  ClickHost("beta", Qt::ControlModifier);
  ASSERT_EQ(Grid()->GetSelectedCount(), 2);
  Ui.Prompter.QueueAnswer(TUiAnswer::Ok);
  Page()->ADelete()->trigger();
  ASSERT_TRUE(WaitForCondition([this] { return Grid()->Count() == 3; }));
  ASSERT_TRUE(SettleAll());
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"node1", "node2", "node3"}));
}

TEST_F(MonitorResourcesTest, ARunningTasksHostOpensThisPageWithItsJobChosen) {
  // A task of an instance runs on one of the hosts.
  TZQRLiveDataModel other;
  // A second session with a model of its own, so the monitor has to learn about the new instance
  // from the server and not from this test's data. Its calls are treated as finished when they
  // return: the started process is read right after StartProcess.
  auto session = std::make_unique<TZavroClient>(true);
  session->Host = "127.0.0.1";
  session->Port = FServer.Port();
  session->LiveModel = &other;
  session->Login("demo", "demo");
  TZQRStartProcess started;
  session->OnSuccess = [&](TJobClient &, const std::string &r) { ASSERT_TRUE(started.SetReply(r)) << r; };
  session->StartProcess("Order", "", "any", FormatJobOptions(false, false, 1, "", 0));
  TZQRLiveIDObject *instance = started.GetProcessID();
  ASSERT_NE(instance, nullptr);
  const std::string ioid = instance->GetIOID();
  // Moves the simulated server on, so that a task of the new instance gets to run.
  FServer.Ok("tick 5");
  // The handler expects the reply to a start, so it is removed before the list requests, whose
  // replies are of another kind.
  session->OnSuccess = nullptr;
  session->GetTemplates("NAME");
  std::unique_ptr<TZQRLiveTemplate> order = other.FindTemplateByName("Order");
  ASSERT_NE(order, nullptr);
  session->GetInstanceList(order->GetPOID(), 3);
  session->GetInstanceTaskList(order->GetPOID(), "0", ioid);
  pugi::xml_node task;
  // Takes the first activity in state 3. A missing STATE reads as 0 in pugixml and is passed over.
  for (const pugi::xpath_node &n : other.DocumentElement().select_nodes("//ACTY"))
    if (!task && n.node().attribute("STATE").as_int() == 3) task = n.node();
  ASSERT_TRUE(task) << "a running activity";
  const std::string hostName = task.attribute("HOSTNAME").value();
  // Process, task, instance, the order the job list uses: POID 1, TOID 2 and IOID 12 would give
  // 1.2.12.
  const std::string fullId = std::string(task.attribute("POID").value()) + "." + task.attribute("TOID").value() +
                             "." + task.attribute("IOID").value();
  ASSERT_FALSE(hostName.empty());

  const std::string taskName = task.attribute("NAME").value();

  // On the Process Views page the user picks the instance and its task, then
  // clicks the task's "Host".
  ClickTab(mpProcessViews);
  ASSERT_TRUE(Settle());
  TFrameLiveProp &prop = *FFrame->FrameLiveFlow1()->FrameLiveProp1;
  ASSERT_TRUE(liveflow_test::PickChooserItem(prop.cbTemplate(), "Order"));
  ASSERT_TRUE(Settle());
  ASSERT_TRUE(liveflow_test::PickChooserItem(prop.cbInstance(), ioid));
  ASSERT_TRUE(Settle());
  ASSERT_TRUE(liveflow_test::PickChooserItem(prop.cbTask(), taskName));
  ASSERT_TRUE(Settle());
  ASSERT_EQ(prop.PropSystem()->GetValue("Host"), hostName);
  QCoreApplication::processEvents();
  ClickValue(prop.PropSystem(), "Host");
  ASSERT_TRUE(SettleAll());
  ASSERT_TRUE(WaitForCondition([&] { return Props()->FrameLivePropJob1()->cbJobs()->currentText().toStdString() == fullId; }))
      << Props()->FrameLivePropJob1()->cbJobs()->currentText().toStdString();
  EXPECT_EQ(FFrame->ClientPager()->currentWidget(), FFrame->TabResource());
  // The task gives the full host name, while the grid shows the part before the first dot:
  // node1.lo becomes node1. Without a dot, find returns npos and the name stays whole.
  const std::string shortName = hostName.substr(0, hostName.find('.'));
  ASSERT_EQ(Grid()->GetSelectedCount(), 1);
  EXPECT_EQ(Grid()->Items()[Grid()->Current()].first, shortName);
  EXPECT_EQ(Props()->PageControl1()->currentIndex(), TFrameLivePropRes::tabJobs);
  EXPECT_EQ(Props()->FrameLivePropJob1()->PropJob()->GetValue("ID (P.T.I)"), fullId);
  FFrame->grab().save(ShotPath("monitor_resources_job.png"));

  // The job's "ID (P.T.I)" leads back to its task on the Process Views page.
  ClickValue(Props()->FrameLivePropJob1()->PropJob(), "ID (P.T.I)");
  EXPECT_EQ(FFrame->ClientPager()->currentWidget(), FFrame->TabViews());

  // Back on the page, the job list follows the server: once the task has
  // ended its job leaves the list, with nothing clicked.
  ASSERT_TRUE(SettleAll());
  // The Process Views page still has the task chosen, so its link can be clicked again without
  // picking anew.
  ClickValue(prop.PropSystem(), "Host");
  ASSERT_TRUE(SettleAll());
  ASSERT_EQ(Props()->PageControl1()->currentIndex(), TFrameLivePropRes::tabJobs);
  QComboBox *jobs = Props()->FrameLivePropJob1()->cbJobs();
  ASSERT_GE(jobs->findText(QString::fromStdString(fullId)), 0) << "the job still runs";
  FServer.Ok("tick 20");
  // The wait is a multiple of the page's own kJobWatchMs, so it stays in proportion if that value
  // is changed.
  EXPECT_TRUE(WaitForCondition([&] { return jobs->findText(QString::fromStdString(fullId)) < 0; },
                               4 * TFrameKVCResource::kJobWatchMs))
      << jobs->currentText().toStdString();
  EXPECT_NE(Props()->FrameLivePropJob1()->PropJob()->GetValue("ID (P.T.I)"), fullId);
}

}  // namespace
