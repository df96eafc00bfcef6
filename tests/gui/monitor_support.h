// The monitor frame against the real stand-in server: a settings file of the
// test's own, scripted dialogs, a stand-in on an ephemeral loopback port and
// a frame bound to a live model, its replies completed by the Qt event loop.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "client/frames/framezavroclient.h"
#include "client/standin_fixture.h"
#include "client/zavroevents.h"
#include "gui_helpers.h"
#include "model/base/dispatcher.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrmodel.h"
#include "qt/qtdispatcher.h"
#include "scratch_options.h"
#include "shell/optframes.h"
#include "ui_fixture.h"

namespace monitor_gui {

inline std::string StandinExe() { return std::string(VDR_BINARY_DIR) + "/standin/korvalde-standin"; }

// "1016 bytes=.. key=.." -> 1016; relayed requests start with "@addr:port ".
inline int RequestCode(const std::string &line) {
  size_t at = 0;
  if (!line.empty() && line[0] == '@') at = line.find(' ') + 1;
  try {
    return std::stoi(line.substr(at));
  } catch (...) {
    return 0;
  }
}

class MonitorFrameTest : public ::testing::Test {
protected:
  MonitorFrameTest() : FOptions("monitor") {
    RegisterDataClasses();
    RegisterLiveDataClasses();
    if (!GuiDispatcher()) FDispatcher = std::make_unique<TQtDispatcher>(true);
  }
  ~MonitorFrameTest() override {
    FFrame.reset();
    FServer.Stop();
  }

  void StartServer(const std::vector<std::string> &extra = {}) { FServer.Start(extra, StandinExe()); }

  // The frame as the main window sets it up, shown on its login page; a
  // server named without a port is reached at serverPort (the stand-in's
  // when 0).
  void MakeFrame(int serverPort = 0) {
    FFrame = std::make_unique<TFrameZavroClient>();
    TMonitorController &m = FFrame->Controller();
    m.ServerPort = serverPort ? serverPort : FServer.Port() ? FServer.Port() : standin_test::FreePort();
    m.Session().Timeout = 20000;
    m.Session().ResourceSettleMs = 0;
    m.Listener().Socket().SetPort(0);
    m.Listener().Socket().BindAddress = "127.0.0.1";
    FFrame->OnOpenFile = [](const std::string &, std::string &file) {
      TFileDialogOptions o;
      return GetUiPrompter()->OpenFile(o, file);
    };
    FFrame->resize(640, 420);
    FFrame->SetRootData(FLive.Root());
    FFrame->show();
    FFrame->UpdatePages();
    Settle();
  }

  std::string Address() const { return "127.0.0.1:" + std::to_string(FServer.Port()); }

  // Waits until no request is under way.
  bool Settle(int timeoutMs = 20000) {
    return WaitForCondition([this] { return FFrame->Controller().Pending() == 0; }, timeoutMs);
  }

  // Types the server and the user into the login page and presses "Login".
  void TypeLogin(const std::string &server, const std::string &user, const std::string &password) {
    QComboBox *box = FFrame->CBServer();
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), QString::fromStdString(server));
    QLineEdit *u = FFrame->FrameUserPass1()->EUser();
    u->selectAll();
    QTest::keyClicks(u, QString::fromStdString(user));
    QLineEdit *p = FFrame->FrameUserPass1()->EPass();
    p->selectAll();
    QTest::keyClicks(p, QString::fromStdString(password));
    QTest::mouseClick(FFrame->BLogin(), Qt::LeftButton);
  }

  void Login() {
    TypeLogin(Address(), "demo", "demo");
    ASSERT_TRUE(WaitForCondition([this] { return FFrame->Controller().IsLoggedIn(); }, 20000))
        << FFrame->Controller().StatusText();
    ASSERT_TRUE(Settle());
  }

  // Clicks a tab as a user does: press and release over it.
  void ClickTab(int index) {
    QTabBar *bar = FFrame->ClientPager()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
    QCoreApplication::processEvents();
  }

  std::vector<int> Codes() {
    std::vector<int> out;
    for (const auto &l : FServer.Requests()) out.push_back(RequestCode(l));
    return out;
  }

  TScratchOptions FOptions;
  TScriptedUi Ui;
  std::unique_ptr<TQtDispatcher> FDispatcher;
  standin_test::TStandin FServer;
  standin_test::TTempDir FDir;
  TZQRLiveDataModel FLive;
  std::unique_ptr<TFrameZavroClient> FFrame;
};

}  // namespace monitor_gui
