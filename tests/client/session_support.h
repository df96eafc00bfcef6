// Shared pieces of the session tests: a running stand-in, a session pointed
// at it, and the stand-in's request log without the byte counts.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/standin_fixture.h"
#include "client/zavroclient.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrmodel.h"

namespace session_test {

// "1002 bytes=37 key=..." -> "1002 key=..."
inline std::string StripBytes(const std::string &line) {
  const size_t at = line.find(" bytes=");
  if (at == std::string::npos) return line;
  size_t end = at + 7;
  while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
  return line.substr(0, at) + line.substr(end);
}

inline std::vector<std::string> Stripped(const std::vector<std::string> &lines) {
  std::vector<std::string> out;
  for (const auto &l : lines) out.push_back(StripBytes(l));
  return out;
}

inline std::string Key(const std::string &key) { return "key=\"" + key + "\""; }

class SessionTest : public ::testing::Test {
protected:
  SessionTest() {
    RegisterDataClasses();
    RegisterLiveDataClasses();
  }

  // Starts the stand-in (extra options after the defaults) and points a
  // synchronous session with the live model at it.
  void StartServer(const std::vector<std::string> &extra = {}) {
    FServer.Start(extra);
    FSession = MakeSession(true);
  }

  // Makes certificates in dir, gives the client its own and starts the
  // stand-in over TLS (extra options after the TLS ones).
  void StartTlsServer(const standin_test::TTempDir &dir, const std::vector<std::string> &extra = {}) {
    const auto certs = standin_test::MakeCerts(dir);
    FSSL.UseSSL = true;
    FSSL.CAFile = certs.caCert;
    FSSL.CertFile = certs.clientCert;
    FSSL.KeyFile = certs.clientKey;
    std::vector<std::string> options = {"--tls", certs.serverCert + "," + certs.serverKey + "," + certs.caCert};
    options.insert(options.end(), extra.begin(), extra.end());
    StartServer(options);
  }

  std::unique_ptr<TZavroClient> MakeSession(bool synchronous, IGuiDispatcher *dispatcher = nullptr) {
    auto s = std::make_unique<TZavroClient>(synchronous, dispatcher);
    s->Host = "127.0.0.1";
    s->Port = FServer.Port();
    s->Timeout = 20000;
    s->LiveModel = &FLive;
    s->ResourceSettleMs = 0;
    s->SSL = FSSL;
    return s;
  }

  // Logs the session in as demo/demo; the key must arrive.
  void LoginDemo() {
    FSession->OnSuccess = nullptr;
    FSession->OnError = [](TJobClient &, int code, const std::string &text) {
      FAIL() << "login failed: " << code << " " << text;
    };
    FSession->Login("demo", "demo");
    FSession->OnError = nullptr;
    ASSERT_FALSE(FSession->SessionKey.empty());
  }

  void TearDown() override {
    FSession.reset();
    FServer.Stop();
    EXPECT_TRUE(FServer.CleanExit()) << "stand-in exit status " << FServer.ExitStatus();
  }

  std::vector<std::string> Log() { return Stripped(FServer.Requests()); }

  standin_test::TStandin FServer;
  TZavroSSL FSSL;
  TZQRLiveDataModel FLive;
  std::unique_ptr<TZavroClient> FSession;
};

}  // namespace session_test
