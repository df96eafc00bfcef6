// Test helper: collects command-40 events sent to a loopback listener, reading
// them with the client's own framing on the accepted connection (over TLS when
// given certificates).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>

#include "client/socketzavro.h"

namespace standin_test {

class TEventSink {
public:
  explicit TEventSink(TZavroSSL ssl = {})
      : FSSL(std::move(ssl)), FAcceptor(FIo, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    FAcceptor.non_blocking(true);
    FThread = std::thread([this] { Loop(); });
  }
  ~TEventSink() {
    FStop = true;
    FThread.join();
  }
  TEventSink(const TEventSink &) = delete;
  TEventSink &operator=(const TEventSink &) = delete;

  int Port() const { return FAcceptor.local_endpoint().port(); }
  // "code address state name", with " bad" behind an event whose sequence
  // number or time is off; "error ..." for a connection that failed.
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> g(FLock);
    return FEvents;
  }
  bool WaitFor(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Events().size() < n)
      if (std::chrono::steady_clock::now() > deadline) return false;
      else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
  }

private:
  void Loop() {
    while (!FStop) {
      asio::error_code ec;
      asio::ip::tcp::socket s = FAcceptor.accept(ec);
      if (ec) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      s.non_blocking(false);
      TZavroClientSocket conn;
      conn.TimeoutMs = 5000;
      if (FSSL.UseSSL) conn.SSL = FSSL;
      try {
        conn.AttachAccepted(s.release());
        int32_t code = conn.ReadInteger();
        int32_t seq = conn.ReadInteger();
        std::string address = conn.ReadString();
        int32_t state = conn.ReadInteger();
        std::string name = conn.ReadString();
        std::string time = conn.ReadString();
        std::lock_guard<std::mutex> g(FLock);
        FEvents.push_back(std::to_string(code) + " " + address + " " + std::to_string(state) + " " + name +
                          (seq > 0 && time.size() == 23 ? "" : " bad"));
      } catch (const std::exception &e) {
        std::lock_guard<std::mutex> g(FLock);
        FEvents.push_back(std::string("error ") + e.what());
      }
    }
  }

  TZavroSSL FSSL;
  asio::io_context FIo;
  asio::ip::tcp::acceptor FAcceptor;
  std::atomic<bool> FStop{false};
  std::thread FThread;
  std::mutex FLock;
  std::vector<std::string> FEvents;
};

}  // namespace standin_test
