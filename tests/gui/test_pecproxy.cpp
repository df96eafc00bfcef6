// The service-control panel as the user sees it, against the stand-in's
// simulated hosts: the panel shows while its jobs run, label and console tell
// what happens, Cancel stops a running control script, hosts show busy.
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <fstream>

#include "client/frames/consoleframe.h"
#include "client/frames/pecproxy.h"
#include "client/kvcjobs.h"
#include "client/servicecontrol.h"
#include "client/session_support.h"
#include "gui_helpers.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrresource.h"
#include "qt/qtdispatcher.h"
#include "scratch_options.h"
#include "screenshots.h"
#include "service_standin.h"

namespace {

// Each test gets a fresh panel bound to FLive, with none of its jobs started. A test that checks
// visibility calls show() itself first, then starts an operation, waits in Settle() and reads the
// outcome back from the live document.
class PECProxyTest : public TServiceStandinTest {
protected:
  void SetUp() override {
    StartHostsWithServiceTools();
    FPanel = std::make_unique<TFramePECProxy>();
    FPanel->resize(520, 260);
    FPanel->SetLiveModel(&FLive);
    // Keeps the busy bit of each notification in the order received, so a test can check the
    // sequence and not just the final state. Notifications without a host are skipped.
    FPanel->OnResourceChanged = [this](TZQRHost *host) {
      if (host) FBusySeen.push_back((host->GetStatus() & hsBusy) != 0);
    };
  }

  void TearDown() override {
    // The panel holds raw pointers to FLive and, in one test, to the session, so it has to go
    // before the base class tears those down.
    FPanel.reset();
    SessionTest::TearDown();
  }

  // Host indexes count from 0 but the last address part counts from 1: host 3 has the address
  // ending in ".4".
  std::string Address(int h) const { return FServer.HostNet() + "." + std::to_string(h + 1); }

  // Makes a wrapper for the host's node, owned by the caller, or returns null if no host has the
  // address. The tests drop it before waiting, so the panel's jobs must not depend on the caller's
  // wrapper.
  std::unique_ptr<TZQRHost> Host(int h) {
    pugi::xml_node n = FLive.DocumentElement().child("RESOURCES").find_child_by_attribute("HOST", "IP",
                                                                                         Address(h).c_str());
    return n ? As<TZQRHost>(FLive.ObjectForNode(n)) : nullptr;
  }

  // A missing host, tag or attribute gives an empty string, because pugixml lets calls chain
  // through null nodes; the comparison then fails instead of crashing.
  std::string Status(int h, const char *tag) {
    pugi::xml_node n = FLive.DocumentElement().child("RESOURCES").find_child_by_attribute("HOST", "IP",
                                                                                         Address(h).c_str());
    return n.child("INFOS").child(tag).attribute("STATUS").value();
  }

  bool Settle(int timeoutMs = 30000) {
    return WaitForCondition([this] { return !FPanel->IsBusy(); }, timeoutMs);
  }

  QString Memo() const { return FPanel->FrameConsole1()->mLog()->toPlainText(); }

  TScratchOptions FOptions{"pecproxy"};
  TQtDispatcher FDispatcher;
  std::unique_ptr<TFramePECProxy> FPanel;
  // Filled through the panel's callback. Being declared after FPanel it would be destroyed first,
  // one more reason for TearDown to reset the panel explicitly.
  std::vector<bool> FBusySeen;
};

TEST_F(PECProxyTest, QueryShowsThePanelWhileItRunsAndMarksTheServices) {
  FPanel->show();
  {
    auto host = Host(1);
    ASSERT_TRUE(host);
    FPanel->QueryServices(*host, smAll);
  }
  EXPECT_TRUE(FPanel->isVisible()) << "shown while the jobs run";
  EXPECT_TRUE(FPanel->BCancel()->isEnabled());
  // One step for each service in smAll, the four whose tags are checked below.
  EXPECT_EQ(FPanel->ProgressBar()->maximum(), 4);
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(FPanel->isVisible()) << "hidden once the queue is empty";
  for (const char *tag : {"PECINFO", "RTINFO", "ISDINFO", "SOAPXYINFO"}) EXPECT_EQ(Status(1, tag), "Started") << tag;
  // Four services with two notifications each: busy at even positions, idle at odd ones. The
  // strict alternation shows that one service finishes before the next begins.
  ASSERT_EQ(FBusySeen.size(), 8u);
  for (size_t i = 0; i < FBusySeen.size(); ++i) EXPECT_EQ(FBusySeen[i], i % 2 == 0) << i;
}

TEST_F(PECProxyTest, KillRunsTheScriptInTheConsoleAndTheQueryFollows) {
  FPanel->show();
  {
    auto host = Host(3);
    FPanel->KillServices(*host, smPEC);
  }
  // The label names the script while it runs; the console keeps its output.
  ASSERT_TRUE(WaitForCondition([&] { return FPanel->LInfo()->text().startsWith("killing"); }));
  EXPECT_EQ(FPanel->LInfo()->text().toStdString(), "killing pec on host node3.lo/" + Address(3));
  ASSERT_TRUE(Settle());
  // Waited for separately, since an idle panel does not by itself prove that the script's output
  // has reached the memo.
  ASSERT_TRUE(WaitForCondition([&] { return Memo().contains("Killed pec on"); }));
  EXPECT_TRUE(Memo().contains(QString::fromStdString("Killed pec on " + Address(3)))) << Memo().toStdString();
  // The test asks for no query itself, so this status can only come from the one that follows the
  // kill.
  EXPECT_EQ(Status(3, "PECINFO"), "Stopped");
  EXPECT_EQ(FPanel->FrameConsole1()->mLog()->lineWrapMode(), QPlainTextEdit::WidgetWidth)
      << "word wrap back on after the run";

  // Started again: the status that follows says so.
  {
    auto host = Host(3);
    FPanel->StartServices(*host, smPEC);
  }
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Status(3, "PECINFO"), "Started");
}

TEST_F(PECProxyTest, EmptyControlCommandFailsThroughTheErrorLine) {
  // Index -1 selects no command, so the start has nothing to run.
  GetOptions()->SetZavroctlCommandIndex(-1);
  // Leaves only requests made from here on for the loop at the end.
  FServer.Ok("clear-requests");
  {
    auto host = Host(2);
    FPanel->StartServices(*host, smPEC);
  }
  ASSERT_TRUE(Settle());
  EXPECT_EQ(FPanel->LInfo()->text(), "Error (-3) - Empty zavroctl command");
  EXPECT_TRUE(Memo().contains("Error (-3) - Empty zavroctl command"));
  for (const auto &l : FServer.Requests()) EXPECT_NE(l[0], '@') << "no status query follows: " << l;
}

TEST_F(PECProxyTest, CancelKillsTheRunningScriptAndDropsTheQueue) {
  // The echo signals that the script is running and the sleep keeps it there. Whatever replaces
  // the two %s lands after the quoted command, where sh takes it as $0 and $1, so the script
  // ignores it.
  GetOptions()->SetZavroctlCommands({"sh -c 'echo waiting; sleep 60' %s %s"});
  FPanel->show();
  {
    auto host = Host(1);
    FPanel->StartServices(*host, smAll);
  }
  // Without this wait the click could come before the script has started, and the test would not
  // show that a running one is killed.
  ASSERT_TRUE(WaitForCondition([&] { return Memo().contains("waiting"); }, 20000)) << Memo().toStdString();
  EXPECT_TRUE(Memo().contains("/" + QString::fromStdString(Address(1)) + "\nwaiting"))
      << "the script's output begins below the panel's line: " << Memo().toStdString();
  const QString shot = ShotPath("pecproxy_running.png");
  FPanel->grab().save(shot);
  const auto t0 = std::chrono::steady_clock::now();
  QTest::mouseClick(FPanel->BCancel(), Qt::LeftButton);
  EXPECT_FALSE(FPanel->BCancel()->isEnabled());
  EXPECT_TRUE(Memo().contains("Cancel"));
  ASSERT_TRUE(Settle());
  // Far below the script's 60 seconds, so the run must have been cut short and cannot have ended
  // by itself.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(15));
  EXPECT_EQ(FPanel->Control().Jobs().QueuedCount(), 0u);
  EXPECT_FALSE(FPanel->isVisible());
  EXPECT_EQ(Host(1)->GetStatus() & hsBusy, 0);

  // The compile dialog's way: Cancel only asks its owner.
  int asked = 0;
  FPanel->OnCancelRequest = [&] { ++asked; };
  // The first click left the button disabled, and a disabled button ignores mouse clicks.
  FPanel->BCancel()->setEnabled(true);
  QTest::mouseClick(FPanel->BCancel(), Qt::LeftButton);
  EXPECT_EQ(asked, 1);
}

TEST_F(PECProxyTest, ThroughTheServerAStopNeverShowsStarted) {
  FPanel->SetClient(FSession.get());
  EXPECT_EQ(FPanel->Client(), FSession.get());
  {
    auto host = Host(2);
    FPanel->QueryServices(*host, smPEC);
  }
  ASSERT_TRUE(Settle());
  // Sets a known starting point, so that "Stopped" below is a real change and not a leftover.
  ASSERT_EQ(Status(2, "PECINFO"), "Started");
  {
    auto host = Host(2);
    FPanel->StopServices(*host, smPEC);
  }
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Status(2, "PECINFO"), "Stopped");
  // A job made elsewhere goes to the host of the last operation.
  auto job = std::make_unique<TJobKVCgetXMLStatusRedirect>();
  job->CommandCode = scQueryServer;
  job->ServiceIndex = svPEC;
  // The panel takes ownership of the job. It names only a command and a service; host 2 is the
  // target because the stop above was the last operation.
  FPanel->QueueJob(std::move(job));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Status(2, "PECINFO"), "Stopped") << "the query finds it still stopped";
}

}  // namespace
