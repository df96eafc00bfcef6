// The stand-in server: the kernel port, the host services on 127.x.y.N, the
// event sender and the control channel for tests.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <asio.hpp>
#include <asio/ssl.hpp>

#include "model.h"
#include "wire.h"

namespace standin {

struct TOptions {
  std::string listenHost = "127.0.0.1";
  int listenPort = 8989;
  bool allowRemote = false;
  std::string hostNet = "127.0.0";  // simulated host h listens on hostNet.(h+1)
  int hosts = 2;
  std::array<int, kServices> servicePorts{4442, 8987, 8989, 4443};
  bool tls = false;
  std::string cert, key, ca;
  bool verifyClient = false;
  std::vector<std::pair<std::string, std::string>> users;
  bool allowNameLogin = false;
  int tickMs = 500;
  std::string control;        // "-": commands on stdin, replies on stdout
  std::string controlSocket;  // a Unix socket path for commands, empty for none
  int readTimeoutMs = 30000;
  int maxConnections = 64;  // connections served at once, each on its own thread
  int eventWaitMs = 2000;   // how long an event connection waits for the subscriber to close it
  bool seed = true;
  uint32_t rngSeed = 1;
  bool verbose = false;
};

// A fault the next kernel request gets instead of its normal reply.
struct TFault {
  std::string kind;  // fail, drop, hang, delay, garbage, raw
  int32_t code = 0;
  std::string text;  // reply text, or raw bytes
  int ms = 0;
};

class TServer;

// What the control threads reach the server through: they outlive it (a
// thread blocked reading stdin cannot be joined), so the server detaches
// itself here on shutdown and the threads then stop.
struct TControlGate {
  std::mutex lock;
  TServer *server = nullptr;
};

class TServer {
public:
  explicit TServer(TOptions options);
  ~TServer();
  // Serves until "quit" (kernel or control) or a signal; returns the exit code.
  int Run();

private:
  enum class TKind { Kernel, Service };
  // Connection threads are joined, not detached: OpenSSL frees a thread's
  // own state (its random generators, its error queue) only as the thread
  // ends, and a thread still ending when the library is cleaned up at exit
  // leaves that state behind.
  struct TConnThread {
    std::thread thread;
    bool done = false;  // its connection is over: it only returns
  };
  void Accept(std::shared_ptr<asio::ip::tcp::acceptor> acceptor, TKind kind, std::string address, int service);
  void Spawn(int fd, TKind kind, std::string address, int service);
  // A connection's thread: serves it, then marks the thread done (FConnLock).
  void Serve(TConnThread &self, int fd, TKind kind, const std::string &address, int service);
  void ServeKernel(TConn &c);
  void ServeService(TConn &c, const std::string &address, int service);
  TReply Relay(int32_t code, const std::string &target, int index);
  void SyncServiceListeners();  // main thread only
  void RunOnMain(std::function<void()> fn);
  void RequestQuit();
  void Shutdown();

  void LogRequest(const std::string &prefix, int32_t code, size_t bytes, const std::string &key,
                  const std::vector<TArg> &args, const std::string &error);
  // With the kernel lock held: queues the events the kernel has emitted
  // (raw: bytes sent instead of each), so they keep the kernel's order.
  // Returns how many there were.
  size_t QueueEvents(const std::string &raw = std::string());
  using TSubscriberKey = std::pair<std::string, int>;  // address, port
  // Sends one subscriber's events, one after the other.
  void SenderLoop(const TSubscriberKey &key);
  void StartTicker();

  std::string Control(const std::string &line);
  void ControlStdin();
  void ControlSocket();
  void AcceptControl();

  TOptions FOpt;
  TKernel FKernel;
  asio::io_context FMain;
  std::optional<asio::ssl::context> FTlsServer, FTlsClient;
  std::shared_ptr<asio::ip::tcp::acceptor> FKernelAcceptor;
  std::map<std::pair<std::string, int>, std::shared_ptr<asio::ip::tcp::acceptor>> FServiceAcceptors;
  std::optional<asio::steady_timer> FTicker;
  std::optional<asio::signal_set> FSignals;
  std::optional<asio::local::stream_protocol::acceptor> FControlAcceptor;
  int FBoundPort = 0;

  std::mutex FConnLock;
  std::set<TConn *> FConns;
  std::list<TConnThread> FConnThreads;
  bool FConnsStopping = false;  // a connection that starts after the stop is cut off at once

  std::mutex FFaultLock;
  std::deque<TFault> FFaults;

  std::mutex FLogLock;
  std::vector<std::string> FRequests;

  // One ordered sender per subscriber, running while it has events.
  struct TSender {
    std::deque<std::pair<TOutEvent, std::string>> queue;  // event, raw bytes (control "event" hex)
    bool running = false;
    std::thread thread;
  };
  std::mutex FEventLock;
  std::condition_variable FEventCv;  // FStopping set (for requests held by a fault)
  std::map<TSubscriberKey, TSender> FSenders;
  bool FStopping = false;

  std::shared_ptr<TControlGate> FGate = std::make_shared<TControlGate>();
  std::atomic<bool> FMainStopped{false};
};

}  // namespace standin
