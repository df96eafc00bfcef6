// Shared pieces of the monitor tests: a settings file of their own, a
// stand-in, and a monitor controller with a threaded session whose
// completions run when the test pumps its dispatcher; every event of the
// controller is recorded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/monitorcontroller.h"
#include "client/session_support.h"
#include "client/zavroevents.h"
#include "model/base/dispatcher.h"
#include "model/settings/options_data.h"

namespace monitor_test {

// "1002 key=... str:..." -> 1002
inline int CodeOf(const std::string &line) {
  size_t at = 0;
  if (!line.empty() && line[0] == '@') at = line.find(' ') + 1;  // "@addr:port " of relayed requests
  try {
    return std::stoi(line.substr(at));
  } catch (...) {
    return 0;
  }
}

struct TAsked {
  std::string text;
  TMonitorQuestion buttons;
};

class MonitorTest : public session_test::SessionTest {
protected:
  MonitorTest() {
    FreeOptions();
    SetOptionsFileName(FDir.File("vdr.ini"));
  }
  ~MonitorTest() override {
    FreeOptions();
    SetOptionsFileName(std::string());
  }

  void TearDown() override {
    FMonitor.reset();
    SessionTest::TearDown();
  }

  // Starts the stand-in and a controller pointed at it (logged out).
  void StartMonitor(const std::vector<std::string> &extra = {}) {
    StartServer(extra);
    FMonitor = std::make_unique<TMonitorController>(&FLive, &FGui);
    TMonitorController &m = *FMonitor;
    m.Session().Port = FServer.Port();
    m.ServerPort = FServer.Port();
    m.Session().Timeout = 20000;
    m.Session().ResourceSettleMs = 0;
    m.Listener().Socket().SetPort(0);
    m.Listener().Socket().BindAddress = "127.0.0.1";
    m.OnRefresh = [this](TMonitorRefresh what, int page) { FRefreshes.push_back({what, page}); };
    m.OnStatus = [this](const std::string &text, bool busy) {
      FStatus.push_back(text);
      FBusyCursor = busy;
    };
    m.OnPageChanged = [this](int page) { FPages.push_back(page); };
    m.OnShowLiveObject = [this](const std::string &, const std::string &poid, const std::string &toid,
                                const std::string &ioid) { FShown.push_back(poid + "." + toid + "." + ioid); };
    m.OnMessageBox = [this](const std::string &text) { FBoxes.push_back(text); };
    m.OnAsk = [this](const std::string &text, TMonitorQuestion buttons) {
      FAsked.push_back({text, buttons});
      return FAnswer;
    };
  }

  // Logs in as demo/demo and waits until the first page has been filled.
  void LoginMonitor() {
    FMonitor->Login("127.0.0.1", "demo", "demo");
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(FMonitor->IsLoggedIn());
  }

  // Pumps until no request is under way.
  bool Settle(int timeoutMs = 20000) {
    return FGui.PumpUntil([this] { return FMonitor->Pending() == 0 && FGui.Pending() == 0; }, timeoutMs);
  }

  std::vector<int> Codes() {
    std::vector<int> out;
    for (const auto &l : FServer.Requests()) out.push_back(CodeOf(l));
    return out;
  }

  bool Refreshed(TMonitorRefresh what) const {
    for (const auto &r : FRefreshes)
      if (r.first == what) return true;
    return false;
  }

  std::string Poid(const std::string &name) {
    auto t = FLive.FindTemplateByName(name);
    return t ? t->GetPOID() : std::string();
  }

  // Starts n instances of the template straight through a session of the
  // test's own; returns the IOID of the first.
  std::string StartDirect(const std::string &name, int n = 1) {
    auto s = MakeSession(true);
    s->LiveModel = nullptr;
    s->Login("demo", "demo");
    std::string reply;
    s->OnSuccess = [&](TJobClient &, const std::string &text) { reply = text; };
    s->StartProcess(name, "", "any", FormatJobOptions(false, false, n, "", 0));
    pugi::xml_document doc;
    doc.load_string(reply.c_str());
    return doc.select_node("//INSTANCE").node().attribute("IOID").as_string();
  }

  standin_test::TTempDir FDir;
  TManualDispatcher FGui;
  std::unique_ptr<TMonitorController> FMonitor;
  std::vector<std::pair<TMonitorRefresh, int>> FRefreshes;
  std::vector<std::string> FStatus;
  bool FBusyCursor = false;
  std::vector<int> FPages;
  std::vector<std::string> FShown;
  std::vector<std::string> FBoxes;
  std::vector<TAsked> FAsked;
  bool FAnswer = true;
};

}  // namespace monitor_test
