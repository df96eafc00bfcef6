// The resources page against the stand-in's three simulated hosts: a user
// selects hosts and picks entries of the drop-down buttons; the service
// requests reach the hosts' ports directly or go through the server, the
// control script runs over the fake ssh in the page's console, and the
// service records end as the replies say.
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

#include "client/frames/consoleframe.h"
#include "client/frames/framekvcresource.h"
#include "client/frames/pecproxy.h"
#include "client/session_support.h"
#include "gui_helpers.h"
#include "model/base/dbg.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrresource.h"
#include "qt/framethumbgrid.h"
#include "qt/qtdispatcher.h"
#include "scratch_options.h"
#include "service_standin.h"
#include "shell/formoptions.h"
#include "ui_fixture.h"

namespace {

class ResPageStandinTest : public TServiceStandinTest {
protected:
  void SetUp() override {
    StartHostsWithServiceTools();
    // The ssh client is found on the search path, as on a user's machine.
    const std::string tools = ServiceTools();
    const char *path = std::getenv("PATH");
    if (std::string(path ? path : "").find(tools) == std::string::npos)
      ::setenv("PATH", (tools + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    GetOptions()->SetResLiveAccessMode(0);
    auto *layout = new QVBoxLayout(&FWindow);
    FPage = new TFrameKVCResource(&FWindow);
    layout->addWidget(FPage);
    FWindow.resize(760, 520);
    FWindow.show();
    QCoreApplication::processEvents();
    FPage->SetRootData(FLive.Root());
    FPage->SetClient(FSession.get());
  }

  void TearDown() override {
    // The page and its panel go before the session they may use.
    delete FPage;
    FPage = nullptr;
    // The options dialog asked for the login; it must go before the application.
    FreeFormOptions();
    SessionTest::TearDown();
  }

  std::string Address(int h) const { return FServer.HostNet() + "." + std::to_string(h + 1); }
  pugi::xml_node HostNode(int h) {
    return FLive.DocumentElement().child("RESOURCES").find_child_by_attribute("HOST", "IP", Address(h).c_str());
  }
  std::string Status(int h, const char *tag) { return HostNode(h).child("INFOS").child(tag).attribute("STATUS").value(); }
  int ErrCode(int h, const char *tag) { return HostNode(h).child("INFOS").child(tag).attribute("ERRCODE").as_int(-99); }

  TFrameThumbGrid *Grid() const { return FPage->FrameThumbGrid1(); }
  // Clicks the host's thumbnail (h from 1), ctrl adds it to the selection.
  void ClickHost(int h, Qt::KeyboardModifiers mods = {}) {
    const int index = Grid()->IndexOf("node" + std::to_string(h));
    ASSERT_GE(index, 0);
    int row = 0, column = 0;
    ThumbCellOf(Grid()->Layout(), index, row, column);
    QTest::mouseClick(Grid()->DGrid()->viewport(), Qt::LeftButton, mods,
                      Grid()->DGrid()->CellRect(row, column).center());
  }
  // Picks the entry from the button's menu, as a user does.
  void Choose(QToolButton *button, const QString &caption) {
    QMenu *menu = button->menu();
    QAction *entry = nullptr;
    for (QAction *a : menu->actions())
      if (a->text() == caption) entry = a;
    ASSERT_NE(entry, nullptr) << caption.toStdString();
    ASSERT_TRUE(entry->isEnabled()) << caption.toStdString();
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    ASSERT_TRUE(WaitForCondition([&] { return menu->isVisible(); }, 2000));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
  }
  bool Settle(int timeoutMs = 30000) {
    return WaitForCondition([this] { return !FPage->FramePECProxy1()->IsBusy(); }, timeoutMs);
  }
  // The host-service requests since the last clear: "addr:port code".
  std::vector<std::string> ServiceRequests() {
    std::vector<std::string> out;
    for (const auto &l : FServer.Requests()) {
      if (l.empty() || l[0] != '@') continue;
      out.push_back(l.substr(1, l.find(' ', l.find(' ') + 1) - 1));
    }
    return out;
  }
  QString Console() const { return FPage->FramePECProxy1()->FrameConsole1()->mLog()->toPlainText(); }

  TScratchOptions FOptions{"respage_standin"};
  TScriptedUi FUi;
  TQtDispatcher FDispatcher;
  QWidget FWindow;
  TFrameKVCResource *FPage = nullptr;
};

TEST_F(ResPageStandinTest, RefreshPECAsksTheSelectedHostOnce) {
  ASSERT_EQ(Grid()->Count(), 3);
  EXPECT_EQ(Grid()->Items()[0].first, "node1");
  ClickHost(1);
  // Showing the host in the property panel derives the records' status
  // from their state; a query would write its own time.
  const std::string rtUpdated = HostNode(1).child("INFOS").child("RTINFO").attribute("UPDATEDT").value();
  FServer.Ok("clear-requests");
  Dbg().Clear();
  Choose(FPage->BRefresh(), "Refresh PEC");
  EXPECT_TRUE(FPage->FramePECProxy1()->isVisible()) << "the panel shows while the query runs";
  ASSERT_TRUE(Settle());
  EXPECT_EQ(ServiceRequests(), std::vector<std::string>{Address(1) + ":4442 111"});
  EXPECT_EQ(Status(1, "PECINFO"), "Started");
  EXPECT_EQ(HostNode(1).child("INFOS").child("RTINFO").attribute("UPDATEDT").value(), rtUpdated)
      << "only the chosen service";
  const auto lines = Dbg().Lines();
  const std::string oid = HostNode(1).attribute("OID").value();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "New Data for " + oid), lines.end());
  EXPECT_FALSE(FPage->FramePECProxy1()->isVisible());
  // The button repeats the choice.
  EXPECT_EQ(FPage->BRefresh()->defaultAction()->text(), "Refresh PEC");
}

TEST_F(ResPageStandinTest, KillAsksForAnIncompleteLoginFirst) {
  GetOptions()->SetPecPassword("");
  bool loginPage = false;
  FUi.Runner.Queue([&](QDialog &d) {
    QLineEdit *pass = d.findChild<QLineEdit *>("EPass");
    ASSERT_NE(pass, nullptr);
    loginPage = pass->isVisibleTo(&d);
    ASSERT_TRUE(ClickDialogButton(d, "Cancel"));
  });
  ClickHost(2);
  FServer.Ok("clear-requests");
  Choose(FPage->BKill(), "Kill PEC");
  EXPECT_TRUE(loginPage) << "the PEC login page opens before any script runs";
  EXPECT_FALSE(FPage->FramePECProxy1()->IsBusy()) << "cancelled: nothing is run";
  EXPECT_TRUE(Console().isEmpty());
  EXPECT_TRUE(ServiceRequests().empty());
}

TEST_F(ResPageStandinTest, KillThenStartAllRunTheScriptAndTheStatusFollows) {
  ClickHost(2);
  Choose(FPage->BKill(), "Kill PEC");
  ASSERT_TRUE(Settle());
  ASSERT_TRUE(WaitForCondition([&] { return Console().contains("Killed pec on"); })) << Console().toStdString();
  EXPECT_TRUE(Console().contains(QString::fromStdString("Killed pec on " + Address(2)))) << Console().toStdString();
  EXPECT_EQ(Status(2, "PECINFO"), "Stopped");

  // The host stays selected after the batch.
  ASSERT_EQ(Grid()->GetSelectedCount(), 1);
  Choose(FPage->BStart(), "Start All");
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(Console().contains("Starting pec on")) << Console().toStdString();
  for (const char *tag : {"PECINFO", "RTINFO", "ISDINFO"}) EXPECT_EQ(Status(2, tag), "Started") << tag;
}

TEST_F(ResPageStandinTest, StopTunnelledThroughTheServerNeverShowsStarted) {
  GetOptions()->SetResLiveAccessMode(1);
  ClickHost(1);
  Choose(FPage->BRefresh(), "Refresh PEC");
  ASSERT_TRUE(Settle());
  ASSERT_EQ(Status(1, "PECINFO"), "Started");
  FServer.Ok("clear-requests");
  Choose(FPage->BStop(), "Stop PEC");
  ASSERT_TRUE(Settle());
  const auto log = session_test::Stripped(FServer.Requests());
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string &l) { return l.rfind("1027 ", 0) == 0; }));
  EXPECT_EQ(Status(1, "PECINFO"), "Stopped");
}

TEST_F(ResPageStandinTest, GarbageFromAServiceLeavesItTimedOut) {
  FServer.Ok("service node3.lo isd garbage");
  ClickHost(3);
  Choose(FPage->BRefresh(), "Refresh ISD");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Status(3, "ISDINFO"), "TimeOut");
  EXPECT_EQ(ErrCode(3, "ISDINFO"), -2);
}

TEST_F(ResPageStandinTest, RequestsUpdateThePagesModelAfterTheShakerBorrowedThePanel) {
  TZQRLiveDataModel shaker;
  FPage->FramePECProxy1()->SetLiveModel(&shaker);
  ClickHost(1);
  const std::string shown = HostNode(1).child("INFOS").child("PECINFO").attribute("UPDATEDT").value();
  Choose(FPage->BRefresh(), "Refresh PEC");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(FPage->FramePECProxy1()->LiveModel(), &FLive);
  EXPECT_NE(HostNode(1).child("INFOS").child("PECINFO").attribute("UPDATEDT").value(), shown)
      << "the reply reached the page's hosts";
}

TEST_F(ResPageStandinTest, EachSelectedHostIsAskedLastFirst) {
  ClickHost(1);
  ClickHost(3, Qt::ControlModifier);
  FServer.Ok("clear-requests");
  Choose(FPage->BRefresh(), "Refresh PEC");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(ServiceRequests(), (std::vector<std::string>{Address(3) + ":4442 111", Address(1) + ":4442 111"}));
}

}  // namespace
