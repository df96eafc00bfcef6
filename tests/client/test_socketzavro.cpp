// Request jobs against the real stand-in server on loopback: framing, TLS and
// every client-side failure code.
#include <gtest/gtest.h>

#include <asio.hpp>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "client/socketzavro.h"
#include "client/standin_fixture.h"
#include "client/wire_request.h"
#include "model/base/dispatcher.h"
#include "model/base/jobmgr.h"

using standin_test::TCerts;
using standin_test::TStandin;
using standin_test::TArgValue;
using standin_test::TTempDir;
using standin_test::TTestRequest;

namespace {

struct TOutcome {
  int code = 0;
  std::string text;
  bool done = false;
  bool succeeded = false;
  bool applied = false;
  std::chrono::milliseconds elapsed{0};
};

class SocketZavroTest : public ::testing::Test {
protected:
  void SetUp() override { SetGuiDispatcher(&FGui); }
  void TearDown() override {
    SetGuiDispatcher(nullptr);
    FServer.Stop();
    EXPECT_TRUE(FServer.CleanExit()) << "stand-in exit status " << FServer.ExitStatus();
  }

  std::unique_ptr<TTestRequest> Request(int32_t code, std::vector<TArgValue> args = {}, const std::string &key = "",
                                        int port = -1) {
    auto job = std::make_unique<TTestRequest>();
    TZavroConnectionSettings settings;
    settings.Port = port >= 0 ? port : FServer.Port();
    settings.TimeoutMs = 20000;
    job->SetConnection(settings);
    job->CommandCode = code;
    job->SessionKey = key;
    job->Args = std::move(args);
    return job;
  }

  // Runs the job through a threaded queue, as the monitor does, and routes the
  // result on the "GUI thread".
  TOutcome Run(std::unique_ptr<TTestRequest> job) {
    TOutcome out;
    TJobMgr mgr(false);
    job->OnApplyResult = [&](TJobClient &) { out.applied = true; };
    job->OnSuccess = [&](TJobClient &, const std::string &) { out.succeeded = true; };
    job->OnDone = [&](TJob &j) {
      auto &c = static_cast<TJobClient &>(j);
      out.code = c.ResultCode();
      out.text = c.ReplyText();
      out.done = true;
      c.DeliverResult();
    };
    auto start = std::chrono::steady_clock::now();
    mgr.Add(std::move(job));
    EXPECT_TRUE(FGui.PumpUntil([&] { return out.done; }, 60000));
    out.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return out;
  }

  std::string Login() {
    auto r = Run(Request(1001, {std::string("demo"), std::string("demo")}));
    EXPECT_EQ(r.code, 0) << r.text;
    return r.text;
  }

  std::string Where(int port) const { return "/127.0.0.1:" + std::to_string(port); }

  TManualDispatcher FGui;
  TStandin FServer;
};

TEST_F(SocketZavroTest, LoginThenListOverPlainTcp) {
  FServer.Start();
  const std::string key = Login();
  ASSERT_EQ(key.size(), 33u);
  EXPECT_EQ(key[0], 'K');

  auto r = Run(Request(1002, {std::string("NAME")}, key));
  EXPECT_EQ(r.code, 0) << r.text;
  EXPECT_TRUE(r.succeeded);
  EXPECT_TRUE(r.applied);
  EXPECT_EQ(r.text.rfind("<ZQR><PROCS><PROCESS ", 0), 0u) << r.text;
  EXPECT_NE(r.text.find("NAME=\"Order\""), std::string::npos);
}

TEST_F(SocketZavroTest, SynchronousQueueDeliversInsideAdd) {
  FServer.Start();
  TJobMgr mgr(true);
  auto job = Request(101);
  std::string reply;
  job->OnSuccess = [&](TJobClient &, const std::string &text) { reply = text; };
  job->OnDone = [](TJob &j) { static_cast<TJobClient &>(j).DeliverResult(); };
  mgr.Add(std::move(job));
  EXPECT_EQ(reply.rfind("Korvalde stand-in", 0), 0u) << reply;
}

// Server failures are passed on as they are; -3000 is the server's, not ours.
TEST_F(SocketZavroTest, ServerResultCodesPassThrough) {
  FServer.Start();
  const std::string key = Login();
  FServer.Ok("expire-keys");
  auto expired = Run(Request(1002, {std::string("NAME")}, key));
  EXPECT_EQ(expired.code, -3000);
  EXPECT_FALSE(expired.succeeded);

  FServer.Ok("fail-next -1006 Cannot parse process definition");
  auto failed = Run(Request(101));
  EXPECT_EQ(failed.code, -1006);
  EXPECT_EQ(failed.text, "Cannot parse process definition");

  auto unknown = Run(Request(4711));
  EXPECT_EQ(unknown.code, -2);
  EXPECT_EQ(unknown.text, "Command not supported 4711");
}

// Every way a request can fail on the client side, with its code and text.
TEST_F(SocketZavroTest, ClientSideFailureCodes) {
  FServer.Start();
  struct Case {
    const char *name;
    std::string control;  // fault for the next request; empty for none
    bool refused;
    int timeoutMs;
    int code;
    const char *textHas;  // inside the parenthesised reason
  };
  const std::vector<Case> cases = {
      {"refused", "", true, 20000, -3, ""},
      {"closed before the reply", "drop-next", false, 20000, -4, "closed by peer"},
      {"truncated result", "raw-next 000000", false, 20000, -4, "closed by peer"},
      {"truncated text", "raw-next 00000000000000050041", false, 20000, -4, "closed by peer"},
      {"negative length", "raw-next 00000000ffffffff", false, 20000, -4, "Bad string length -1"},
      {"oversized length", "raw-next 0000000004000001", false, 20000, -4, "Bad string length 67108865"},
      {"huge length", "raw-next 000000007fffffff", false, 20000, -4, "Bad string length 2147483647"},
      {"garbage", "garbage-next", false, 20000, -4, "Bad string length"},
      {"silent server", "hang-next", false, 300, -4, "timed out"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.control.empty()) FServer.Ok(c.control);
    const int port = c.refused ? standin_test::FreePort() : FServer.Port();
    auto job = Request(101, {}, "", port);
    job->TimeoutMs = c.timeoutMs;
    auto r = Run(std::move(job));
    EXPECT_EQ(r.code, c.code) << r.text;
    EXPECT_FALSE(r.succeeded);
    EXPECT_FALSE(r.applied);
    const std::string prefix = (c.code == -3 ? "Cannot connect to " : "Timeout with ") + Where(port) + " (";
    EXPECT_EQ(r.text.rfind(prefix, 0), 0u) << r.text;
    EXPECT_EQ(r.text.back(), ')') << r.text;
    EXPECT_NE(r.text.find(c.textHas), std::string::npos) << r.text;
    if (c.timeoutMs < 1000) {
      EXPECT_GE(r.elapsed.count(), c.timeoutMs - 20);
      EXPECT_LT(r.elapsed.count(), 15000);
    }
  }
  // The stand-in is still serving after all of that.
  EXPECT_EQ(Run(Request(101)).code, 0);
}

// The timeout also bounds connecting and writing: a listener whose queue is
// full and a peer that never reads end the job, never hang it.
TEST_F(SocketZavroTest, TimeoutCoversConnectAndWrite) {
  asio::io_context io;
  asio::ip::tcp::acceptor full(io);
  full.open(asio::ip::tcp::v4());
  full.bind({asio::ip::make_address("127.0.0.1"), 0});
  full.listen(0);
  const int fullPort = full.local_endpoint().port();
  // Fill the accept queue with connections nobody accepts (non-blocking
  // connects: once the queue is full they would wait).
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(fullPort));
    [[maybe_unused]] int rc = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    fillers.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // A peer that accepts and never reads.
  asio::ip::tcp::acceptor deaf(io, {asio::ip::make_address("127.0.0.1"), 0});
  const int deafPort = deaf.local_endpoint().port();
  asio::ip::tcp::socket deafPeer(io);
  std::thread acceptor([&] {
    asio::error_code ec;
    deaf.accept(deafPeer, ec);
  });

  struct Case {
    const char *name;
    int port;
    std::string argument;
  };
  const std::vector<Case> cases = {
      {"queue full", fullPort, ""},
      {"peer never reads", deafPort, std::string(32 * 1024 * 1024, 'x')},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto job = Request(1016, {c.argument}, "", c.port);
    job->TimeoutMs = 500;
    auto r = Run(std::move(job));
    EXPECT_TRUE(r.code == -3 || r.code == -4) << r.code << " " << r.text;
    EXPECT_NE(r.text.find("timed out after 500 ms"), std::string::npos) << r.text;
    EXPECT_LT(r.elapsed, std::chrono::seconds(10));
  }
  acceptor.join();
  for (int fd : fillers) ::close(fd);
}

// The timeout bounds the whole request: a server that sends its reply a byte
// at a time, each byte well within the limit, is cut off at the limit.
TEST_F(SocketZavroTest, TimeoutBoundsTheWholeReplyNotEachRead) {
  FServer.Start();
  // Result 0 and the text "ok": 10 bytes, one every 200 ms (2 s in all).
  FServer.Ok("trickle-next 200 0000000000000002" "6f6b");
  auto job = Request(101);
  job->TimeoutMs = 700;
  auto r = Run(std::move(job));
  EXPECT_EQ(r.code, -4) << r.text;
  EXPECT_EQ(r.text.rfind("Timeout with " + Where(FServer.Port()) + " (", 0), 0u) << r.text;
  EXPECT_NE(r.text.find("timed out after 700 ms"), std::string::npos) << r.text;
  EXPECT_LT(r.elapsed.count(), 1900);  // well before the last byte
  EXPECT_EQ(Run(Request(101)).code, 0);
}

TEST_F(SocketZavroTest, TargetNameLeadsTheMessage) {
  const int port = standin_test::FreePort();
  auto job = std::make_unique<TTestRequest>();
  job->Host = "127.0.0.1";
  job->Port = port;
  job->TargetName = "127.0.0.7";
  job->CommandCode = 111;
  auto r = Run(std::move(job));
  EXPECT_EQ(r.code, -3);
  EXPECT_EQ(r.text.rfind("Cannot connect to 127.0.0.7/127.0.0.1:" + std::to_string(port) + " (", 0), 0u) << r.text;
}

// The length cap is the job's: exactly the cap passes, one byte more fails.
TEST_F(SocketZavroTest, StringLengthCapBoundary) {
  FServer.Start();
  struct Case {
    const char *reply;
    int code;
  };
  const std::vector<Case> cases = {
      {"raw-next 000000000000000a30313233343536373839", 0},
      {"raw-next 000000000000000b3031323334353637383961", -4},
      {"raw-next 0000000000000000", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.reply);
    FServer.Ok(c.reply);
    auto job = Request(101);
    job->MaxStringLength = 10;
    auto r = Run(std::move(job));
    EXPECT_EQ(r.code, c.code) << r.text;
  }
}

TEST_F(SocketZavroTest, CancelDuringAHangingReadGivesMinus5AtOnce) {
  FServer.Start();
  FServer.Ok("hang-next");
  auto job = Request(101);
  job->TimeoutMs = 60000;
  TTestRequest *raw = job.get();
  auto start = std::chrono::steady_clock::now();
  std::thread worker([raw] { raw->Execute(); });
  ASSERT_TRUE(FServer.WaitRequests(1));
  raw->Cancel();
  worker.join();
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(raw->ResultCode(), -5);
  EXPECT_EQ(raw->ReplyText(), "Request to " + Where(FServer.Port()) + " canceled by the user.");
  EXPECT_LT(elapsed, std::chrono::seconds(30));
}

// Cancelled once the arguments are written: no reply is read, the job ends
// with -5 and, in a queue, without a done event while the queue goes idle.
TEST_F(SocketZavroTest, CancelAfterTheArgumentsSkipsTheReply) {
  FServer.Start();
  struct TCancelAfterArgs : TTestRequest {
    void WriteArgs() override {
      TTestRequest::WriteArgs();
      Cancel();
    }
  };
  auto job = std::make_unique<TCancelAfterArgs>();
  job->Host = "127.0.0.1";
  job->Port = FServer.Port();
  job->CommandCode = 101;
  bool done = false, idle = false;
  job->OnDone = [&](TJob &) { done = true; };
  TJobMgr mgr(false);
  mgr.OnIdle = [&](TJobMgr &) { idle = true; };
  mgr.Add(std::move(job));
  ASSERT_TRUE(FGui.PumpUntil([&] { return idle; }, 30000));
  EXPECT_FALSE(done);
  EXPECT_EQ(mgr.WorkerCount(), 0u);

  // The same job run directly shows its code and text.
  TCancelAfterArgs direct;
  direct.Host = "127.0.0.1";
  direct.Port = FServer.Port();
  direct.CommandCode = 101;
  direct.Execute();
  EXPECT_EQ(direct.ResultCode(), -5);
  EXPECT_EQ(direct.ReplyText(), "Request to " + Where(FServer.Port()) + " canceled by the user.");

  // The interrupt that cancel left behind is gone with that request: the
  // next one on this thread is not cut off.
  auto next = Request(101);
  next->Execute();
  EXPECT_EQ(next->ResultCode(), 0) << next->ReplyText();
}

// Replies are read ahead in blocks: texts shorter, as long as and longer than
// a block, and than the chunks a long text is read in, arrive whole, the
// fields of a reply alike whether they come together or a few bytes at a time.
TEST_F(SocketZavroTest, ReplyTextsOfEverySizeArriveWhole) {
  FServer.Start();
  auto hex = [](uint32_t v) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", v);
    return std::string(buf);
  };
  for (size_t size : {size_t(0), size_t(1), size_t(4087), size_t(4088), size_t(4089), size_t(4096),
                      size_t(70000)}) {
    SCOPED_TRACE(size);
    std::string text(size, 'x');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7) % 26);
    std::string wire = hex(0) + hex(static_cast<uint32_t>(size));
    for (char c : text) wire += hex(static_cast<unsigned char>(c)).substr(6);
    FServer.Ok("raw-next " + wire);
    auto r = Run(Request(101));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.text, text);
  }
  FServer.Ok("trickle-next 5 0000000000000003" "616263");
  auto r = Run(Request(101));
  EXPECT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.text, "abc");
}

TEST_F(SocketZavroTest, CancelBeforeStartNeverConnects) {
  FServer.Start();
  auto job = Request(101);
  job->Cancel();
  job->Execute();
  EXPECT_EQ(job->ResultCode(), -5);
  EXPECT_EQ(FServer.Requests().size(), 0u);
}

// CancelAll on a queue whose job hangs: no done event, and the worker ends
// promptly instead of waiting for the timeout.
TEST_F(SocketZavroTest, CancelAllReleasesAHangingWorker) {
  FServer.Start();
  FServer.Ok("hang-next");
  TJobMgr mgr(false);
  bool done = false;
  auto job = Request(101);
  job->TimeoutMs = 60000;
  job->OnDone = [&](TJob &) { done = true; };
  mgr.Add(std::move(job));
  ASSERT_TRUE(FServer.WaitRequests(1));
  auto start = std::chrono::steady_clock::now();
  mgr.CancelAll();
  ASSERT_TRUE(FGui.PumpUntil([&] { return mgr.WorkerCount() == 0; }, 30000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_FALSE(done);
}

// The framed connection on its own: a failed open reports -1 through the
// error event; an open one exchanges Integers and Strings and closes.
TEST_F(SocketZavroTest, ClientSocketOpenAndClose) {
  FServer.Start();
  {
    TZavroClientSocket socket;
    socket.SetHost("127.0.0.1");
    socket.SetPort(standin_test::FreePort());
    int errors = 0;
    socket.OnError = [&](TZavroAbstractSocket &s) {
      ++errors;
      EXPECT_EQ(&s, &socket);
    };
    EXPECT_THROW(socket.Open(), std::exception);
    EXPECT_EQ(socket.ResultCode, -1);
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(socket.IsOpen());
  }
  TZavroClientSocket socket;
  socket.SetHost("127.0.0.1");
  socket.SetPort(FServer.Port());
  EXPECT_EQ(socket.GetHost(), "127.0.0.1");
  EXPECT_EQ(socket.GetPort(), FServer.Port());
  socket.Open();
  ASSERT_TRUE(socket.IsOpen());
  socket.Open();  // already connected: nothing happens
  socket.WriteInteger(101);
  socket.WriteString("");
  EXPECT_EQ(socket.ReadInteger(), 0);
  EXPECT_EQ(socket.ReadString().rfind("Korvalde stand-in", 0), 0u);
  EXPECT_EQ(socket.ResultCode, 0);
  socket.Close();
  EXPECT_FALSE(socket.IsOpen());
  EXPECT_THROW(socket.ReadInteger(), std::exception);
}

// The bytes on the wire, as the stand-in decoded and counted them.
TEST_F(SocketZavroTest, FramingSeenByTheServer) {
  FServer.Start();
  const std::string key = Login();
  FServer.Ok("clear-requests");
  struct Case {
    int32_t code;
    std::vector<TArgValue> args;
    bool withKey;
    std::string logged;
  };
  const std::string k = "key=\"" + key + "\"";
  const std::vector<Case> cases = {
      // An empty key is just its zero length.
      {101, {}, false, "101 bytes=8 key=\"\""},
      {1009, {int32_t(11), std::string("1"), std::string("12"), std::string("3")}, true,
       "1009 bytes=" + std::to_string(4 + 4 + key.size() + 4 + 5 + 6 + 5) + " " + k +
           " int:11 str:\"1\" str:\"12\" str:\"3\""},
      {2001, {int32_t(31), std::string("7.0.12"), int32_t(12345), std::string("7.0.12")}, true,
       "2001 bytes=" + std::to_string(4 + 4 + key.size() + 4 + 10 + 4 + 10) + " " + k +
           " int:31 str:\"7.0.12\" int:12345 str:\"7.0.12\""},
      {2002, {int32_t(12345), int32_t(31), std::string("7.0.12")}, true,
       "2002 bytes=" + std::to_string(4 + 4 + key.size() + 4 + 4 + 10) + " " + k + " int:12345 int:31 str:\"7.0.12\""},
      {1025, {std::string("HOST-1"), std::string("TIME+"), int32_t(1), int32_t(15)}, true,
       "1025 bytes=" + std::to_string(4 + 4 + key.size() + 10 + 9 + 4 + 4) + " " + k +
           " str:\"HOST-1\" str:\"TIME+\" int:1 int:15"},
      // 8-bit text goes as raw bytes, embedded zero included, no conversion.
      {999, {std::string("\xe9t\xe9\0x", 5)}, true,
       "999 bytes=" + std::to_string(4 + 4 + key.size() + 4 + 5) + " " + k + " str:\"\\xe9t\\xe9\\x00x\""},
      // The password never reaches the log.
      {1001, {std::string("demo"), std::string("demo")}, false, "1001 bytes=24 key=\"\" str:\"demo\" str:<hidden 4>"},
  };
  size_t n = 0;
  for (const auto &c : cases) {
    auto r = Run(Request(c.code, c.args, c.withKey ? key : ""));
    ++n;
    auto log = FServer.Requests();
    ASSERT_EQ(log.size(), n);
    EXPECT_EQ(log.back(), c.logged);
    if (c.code == 999) {
      EXPECT_EQ(r.code, -2);
      EXPECT_EQ(r.text, std::string("Unknown pass-through command: \xe9t\xe9\0x", 35));
    }
  }
}

class SocketZavroTlsTest : public SocketZavroTest {
protected:
  void SetUp() override {
    SocketZavroTest::SetUp();
    FCerts = standin_test::MakeCerts(FDir);
  }

  TZavroSSL ClientSSL() const {
    TZavroSSL ssl;
    ssl.UseSSL = true;
    ssl.CAFile = FCerts.caCert;
    ssl.CertFile = FCerts.clientCert;
    ssl.KeyFile = FCerts.clientKey;
    return ssl;
  }

  TTempDir FDir;
  TCerts FCerts;
};

TEST_F(SocketZavroTlsTest, RequestsOverTls) {
  FServer.Start({"--tls", FCerts.serverCert + "," + FCerts.serverKey + "," + FCerts.caCert, "--tls-verify-client"});
  auto login = Request(1001, {std::string("demo"), std::string("demo")});
  login->SSL = ClientSSL();
  auto r = Run(std::move(login));
  ASSERT_EQ(r.code, 0) << r.text;
  auto list = Request(1002, {std::string("NAME")}, r.text);
  list->SSL = ClientSSL();
  auto l = Run(std::move(list));
  EXPECT_EQ(l.code, 0) << l.text;
  EXPECT_EQ(l.text.rfind("<ZQR><PROCS>", 0), 0u);
  // The same framing reached the server through TLS.
  auto log = FServer.Requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "1001 bytes=24 key=\"\" str:\"demo\" str:<hidden 4>");
}

TEST_F(SocketZavroTlsTest, TlsFailures) {
  TTempDir otherDir;
  TCerts rogue = standin_test::MakeCerts(otherDir, "rogue-");
  struct Case {
    const char *name;
    std::vector<std::string> serverArgs;
    TZavroSSL ssl;
    int code;
    std::string reason;  // inside the parenthesised reason
  };
  TZavroSSL missingFiles = ClientSSL();
  missingFiles.CAFile = FDir.File("no-such-ca.crt");
  const std::vector<Case> cases = {
      // The server's certificate is not signed by our CA: no trusted
      // connection stood, so it is a failure to connect.
      {"untrusted server", {"--tls", rogue.serverCert + "," + rogue.serverKey}, ClientSSL(), -3,
       "Certificate verification failed: unable to get local issuer certificate"},
      // TLS client, plain server: the handshake fails after connecting.
      {"plain server", {}, ClientSSL(), -4, ""},
      // Plain client, TLS server: the reply is not a framed reply.
      {"plain client", {"--tls", FCerts.serverCert + "," + FCerts.serverKey}, TZavroSSL{}, -4, ""},
      // The SSL set-up fails before any connection exists.
      {"missing CA file", {"--tls", FCerts.serverCert + "," + FCerts.serverKey}, missingFiles, -3, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TStandin server;
    server.Start(c.serverArgs);
    auto job = Request(101, {}, "", server.Port());
    job->SSL = c.ssl;
    job->TimeoutMs = 1500;  // the plain server waits for a request that never comes
    auto r = Run(std::move(job));
    EXPECT_EQ(r.code, c.code) << r.text;
    EXPECT_NE(r.text.find(c.reason), std::string::npos) << r.text;
    if (c.code == -3) {
      EXPECT_LT(r.elapsed.count(), 1400) << "a refused certificate is not a timeout";
    }
    server.Stop();
    EXPECT_TRUE(server.CleanExit());
  }
}

}  // namespace
