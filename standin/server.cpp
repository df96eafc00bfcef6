/*
 * Puts the simulated kernel behind real sockets. One main loop accepts connections, runs the timer
 * and owns the listeners, while each accepted connection gets a thread of its own that reads one
 * request, answers it and ends. State changes inside the kernel become events, which QueueEvents
 * hands to one sender thread per subscriber. A text control channel, on standard input or a local
 * socket, injects faults and drives the simulation. Where locks nest, the order is control gate,
 * FKernel.lock, FEventLock, FConnLock. Run blocks until RequestQuit stops the loop, then Shutdown
 * interrupts and joins the connection and sender threads.
 */
#include "server.h"

#include <openssl/ssl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <future>
#include <iostream>
#include <sstream>

namespace standin {

namespace {

// Argument types of each kernel command in wire order: i = Integer, s = String.
const char *ArgTypes(int32_t code) {
  // An empty string and nullptr mean different things: the first is a known command without
  // arguments, the second a command the kernel does not have. ServeKernel reads arguments by this
  // table, so a wrong entry makes it misread the request or wait for bytes that never come. For
  // 1023, "sis" reads a string, an integer and a string.
  switch (code) {
    case 101: case 111: return "";
    case 999: case 1002: case 1005: case 1011: case 1015: case 1020: return "s";
    case 1001: case 1099: case 1012: case 1006: return "ss";
    case 1023: return "sis";
    case 1007: return "ssss";
    case 1004: case 1024: case 1032: case 1016: return "sss";
    case 1010: return "iss";
    case 1009: return "isss";
    case 1018: return "is";
    case 1025: return "ssii";
    case 1026: case 1027: case 1028: return "si";
    case 2001: return "isis";
    case 2002: return "iis";
    case 2003: return "i";
    default: return nullptr;  // not a command of the kernel
  }
}

// The whole string must be a decimal number: "12" and "-5" pass, while "12x", "+5" and the empty
// string fail. After a failure out may already hold the leading digits, so callers look at the
// result first.
bool ParseInt(const std::string &s, int &out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Two digits make one byte, in either case and without a prefix: "4a6B" gives the bytes 0x4a and
// 0x6b. An odd length fails, an empty string gives no bytes and succeeds, and a failure midway
// leaves the bytes converted so far in out.
bool FromHex(const std::string &hex, std::string &out) {
  if (hex.size() % 2) return false;
  out.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int v = 0;
    auto r = std::from_chars(hex.data() + i, hex.data() + i + 2, v, 16);
    if (r.ec != std::errc() || r.ptr != hex.data() + i + 2) return false;
    out += char(v);
  }
  return true;
}

// Splits on runs of white space and knows no quoting, so a command whose text may contain spaces
// has to go back to the raw line, as fail-next does.
std::vector<std::string> Words(const std::string &line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// Text that is not a numeric address counts as not loopback, so the callers refuse it.
bool IsLoopback(const std::string &address) {
  asio::error_code ec;
  auto a = asio::ip::make_address(address, ec);
  if (ec) return false;
  if (a.is_v6() && a.to_v6().is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6()).is_loopback();
  return a.is_loopback();
}

// Takes either spelling, case-sensitive: "isd" and "ISDINFO" both give 2. An unknown name gives
// -1.
int ServiceIndex(const std::string &name) {
  for (int s = 0; s < kServices; ++s)
    if (name == kServiceScripts[s] || name == kServiceTags[s]) return s;
  return -1;
}

}  // namespace

// The kernel's seed comes from FOpt because options has already been moved from; this needs FOpt
// to be declared before FKernel in the class. No lock is taken in here, since no other thread
// exists yet.
TServer::TServer(TOptions options) : FOpt(std::move(options)), FKernel(FOpt.rngSeed) {
  for (const auto &u : FOpt.users) FKernel.AddUser(u.first, u.second);
  FKernel.allowNameLogin = FOpt.allowNameLogin;
  FKernel.tls = FOpt.tls;
  FKernel.SeedHosts(FOpt.hostNet, FOpt.hosts);
  if (FOpt.seed) FKernel.SeedTemplates();
  if (FOpt.tls) {
    // Loading a certificate or key that is missing or unreadable throws, so a server with bad TLS
    // files is never constructed.
    FTlsServer.emplace(asio::ssl::context::tls_server);
    FTlsServer->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                            asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                            asio::ssl::context::no_tlsv1_1);
    SSL_CTX_set_min_proto_version(FTlsServer->native_handle(), TLS1_2_VERSION);
    FTlsServer->use_certificate_chain_file(FOpt.cert);
    FTlsServer->use_private_key_file(FOpt.key, asio::ssl::context::pem);
    if (!FOpt.ca.empty()) FTlsServer->load_verify_file(FOpt.ca);
    // On a server, verify_peer alone still admits a client that sends no certificate; the second
    // flag makes the certificate compulsory.
    FTlsServer->set_verify_mode(FOpt.verifyClient ? asio::ssl::verify_peer | asio::ssl::verify_fail_if_no_peer_cert
                                                  : asio::ssl::verify_none);
    // Outgoing connections (events to the client, relays to host services).
    FTlsClient.emplace(asio::ssl::context::tls_client);
    SSL_CTX_set_min_proto_version(FTlsClient->native_handle(), TLS1_2_VERSION);
    FTlsClient->use_certificate_chain_file(FOpt.cert);
    FTlsClient->use_private_key_file(FOpt.key, asio::ssl::context::pem);
    FTlsClient->set_verify_mode(asio::ssl::verify_none);
  }
}

TServer::~TServer() = default;

// ---------------------------------------------------------------- listeners

void TServer::Accept(std::shared_ptr<asio::ip::tcp::acceptor> acceptor, TKind kind, std::string address, int service) {
  // The handler holds a shared pointer to the acceptor, which therefore outlives its removal from
  // FServiceAcceptors until the pending accept has completed. Closing the acceptor is what ends
  // the chain; after other errors it accepts again.
  acceptor->async_accept([this, acceptor, kind, address, service](const asio::error_code &ec, asio::ip::tcp::socket s) {
    if (ec == asio::error::operation_aborted || !acceptor->is_open()) return;
    if (!ec) {
      asio::error_code ignored;
      // Detaches the descriptor from the main loop, so that the connection's own thread can work
      // on it. From here on Spawn must either hand it to Serve or close it.
      int fd = s.release(ignored);
      if (fd >= 0) Spawn(fd, kind, address, service);
    }
    Accept(acceptor, kind, address, service);
  });
}

// Runs on the main loop for each accepted connection. Threads that have ended are collected here
// rather than by a timer, so a finished one may stay in the list until the next connection or the
// shutdown.
void TServer::Spawn(int fd, TKind kind, std::string address, int service) {
  std::list<TConnThread> ended;
  {
    std::lock_guard<std::mutex> g(FConnLock);
    for (auto it = FConnThreads.begin(); it != FConnThreads.end();) {
      // Taken before the splice, after which the iterator belongs to the other list and can no
      // longer lead through this one.
      auto next = std::next(it);
      if (it->done) ended.splice(ended.end(), FConnThreads, it);
      it = next;
    }
    if (FConnThreads.size() >= static_cast<size_t>(FOpt.maxConnections)) {
      // Each connection holds a thread: beyond the cap, new ones are closed
      // at once rather than piling up threads.
      ::close(fd);
      if (FOpt.verbose) std::cerr << "[standin] too many connections; one refused\n";
    } else {
      // The list entry comes first because the thread gets a reference to it. List nodes stay
      // where they are when neighbours go or when Shutdown swaps the list away, so the reference
      // holds until the join.
      auto self = FConnThreads.emplace(FConnThreads.end());
      try {
        // FConnLock is still held, and Serve begins by taking it, so the new thread cannot get as
        // far as setting done before its handle is stored.
        self->thread = std::thread([this, self, fd, kind, address, service] { Serve(*self, fd, kind, address, service); });
      } catch (const std::system_error &e) {
        FConnThreads.erase(self);
        ::close(fd);
        std::cerr << "[standin] cannot start a connection thread: " << e.what() << "\n";
      }
    }
  }
  // Those that were done have at most their exit left.
  for (auto &t : ended) t.thread.join();
}

void TServer::Serve(TConnThread &self, int fd, TKind kind, const std::string &address, int service) {
  {
    // The inner scope destroys the connection before done is set. By then it has left FConns, so
    // Shutdown cannot interrupt an object that no longer exists.
    TConn c;
    {
      std::lock_guard<std::mutex> g(FConnLock);
      FConns.insert(&c);
      // Accepted just before the stop, too late for Shutdown's round of interrupts.
      if (FConnsStopping) c.Interrupt();
    }
    try {
      c.Accept(fd, FTlsServer ? &*FTlsServer : nullptr, FOpt.readTimeoutMs);
      if (kind == TKind::Kernel)
        ServeKernel(c);
      else
        ServeService(c, address, service);
    } catch (const std::exception &e) {
      if (FOpt.verbose) std::cerr << "[standin] connection: " << e.what() << "\n";
    }
    std::lock_guard<std::mutex> g(FConnLock);
    FConns.erase(&c);
  }
  std::lock_guard<std::mutex> g(FConnLock);
  self.done = true;
}

// Compares the listeners that should exist with those that do, and closes or opens only the
// difference, so repeated calls do no harm. It belongs on the main loop's thread, which owns
// FServiceAcceptors, and the caller must not hold FKernel.lock, because it is taken here.
void TServer::SyncServiceListeners() {
  std::vector<std::pair<std::string, int>> wanted;
  {
    std::lock_guard<std::mutex> g(FKernel.lock);
    for (const auto &h : FKernel.Hosts())
      if (h.simulated)
        for (int s = 0; s < kServices; ++s)
          if (h.up[s] && FOpt.servicePorts[s] > 0) wanted.emplace_back(h.address, s);
  }
  for (auto it = FServiceAcceptors.begin(); it != FServiceAcceptors.end();) {
    if (std::find(wanted.begin(), wanted.end(), it->first) == wanted.end()) {
      asio::error_code ignored;
      it->second->close(ignored);
      it = FServiceAcceptors.erase(it);
    } else {
      ++it;
    }
  }
  // A listener that cannot be opened is reported and left out of the table, so the next call tries
  // it again and the others are not affected.
  for (const auto &w : wanted) {
    if (FServiceAcceptors.count(w)) continue;
    try {
      asio::ip::tcp::endpoint ep(asio::ip::make_address(w.first), static_cast<unsigned short>(FOpt.servicePorts[w.second]));
      auto acceptor = std::make_shared<asio::ip::tcp::acceptor>(FMain);
      acceptor->open(ep.protocol());
      // Lets a service that was stopped and started again bind its port while old connections to
      // it still linger in the system.
      acceptor->set_option(asio::socket_base::reuse_address(true));
      acceptor->bind(ep);
      acceptor->listen();
      FServiceAcceptors[w] = acceptor;
      Accept(acceptor, TKind::Service, w.first, w.second);
    } catch (const std::exception &e) {
      std::cerr << "[standin] cannot listen for " << kServiceScripts[w.second] << " on " << w.first << ":"
                << FOpt.servicePorts[w.second] << ": " << e.what() << "\n";
    }
  }
}

// Blocks until fn has run on the main loop. Calling it from the loop itself would wait for ever,
// and a caller must not hold a lock that fn needs, such as FKernel.lock for SyncServiceListeners.
void TServer::RunOnMain(std::function<void()> fn) {
  // Shared with the posted handler, because this call may give up and return while the handler is
  // still queued.
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  asio::post(FMain, [fn, done] {
    fn();
    done->set_value();
  });
  // The main loop may end meanwhile; then the listeners are closing anyway.
  while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
    if (FMainStopped.load()) return;
}

// ---------------------------------------------------------------- kernel

void TServer::LogRequest(const std::string &prefix, int32_t code, size_t bytes, const std::string &key,
                         const std::vector<TArg> &args, const std::string &error) {
  // The finished line is also kept in FRequests, whatever the verbose setting, for the control
  // command "requests".
  std::string line = prefix + std::to_string(code) + " bytes=" + std::to_string(bytes) + " key=" + Quote(key);
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i].isInt)
      line += " int:" + std::to_string(args[i].i);
    else if (code == 1001 && i == 1)
      line += " str:<hidden " + std::to_string(args[i].s.size()) + ">";  // never log passwords
    else
      line += " str:" + Quote(args[i].s);
  }
  if (!error.empty()) line += " error=" + Quote(error);
  if (FOpt.verbose) std::cerr << "[standin] " << line << "\n";
  std::lock_guard<std::mutex> g(FLogLock);
  FRequests.push_back(std::move(line));
}

void TServer::ServeKernel(TConn &c) {
  int32_t code = 0;
  std::string key;
  std::vector<TArg> args;
  try {
    code = c.ReadInt();
    key = c.ReadStr();
    const char *types = ArgTypes(code);
    // An unknown code reads no arguments and still goes on, so that it gets a proper refusal. For
    // a known one, args has exactly as many entries as the type string has letters, which the
    // indexing of args further down relies on.
    for (const char *t = types ? types : ""; *t; ++t) {
      TArg a;
      a.isInt = *t == 'i';
      if (a.isInt)
        a.i = c.ReadInt();
      else
        a.s = c.ReadStr();
      args.push_back(std::move(a));
    }
  } catch (const std::exception &e) {
    // Truncated or malformed request: close without a reply.
    LogRequest("", code, c.BytesRead(), key, args, e.what());
    return;
  }
  LogRequest("", code, c.BytesRead(), key, args, "");

  // Each complete request uses up one queued fault, in the order they were added; a truncated
  // request uses none. All kinds but "delay" end the request here, before the key is checked or
  // the kernel sees the command.
  std::optional<TFault> fault;
  {
    std::lock_guard<std::mutex> g(FFaultLock);
    if (!FFaults.empty()) {
      fault = FFaults.front();
      FFaults.pop_front();
    }
  }
  if (fault) {
    if (fault->kind == "drop") return;
    if (fault->kind == "hang") {
      c.WaitPeerClose(600000);
      return;
    }
    if (fault->kind == "trickle") {
      // One byte at a time, each well within any single read's limit.
      for (char byte : fault->text) {
        c.WriteRaw(std::string(1, byte));
        c.Flush();
        std::unique_lock<std::mutex> l(FEventLock);
        // A pause that the shutdown can cut short: it ends early once FStopping is set. Five bytes
        // at 200 ms take about one second, since the last byte is followed by a pause too.
        if (FEventCv.wait_for(l, std::chrono::milliseconds(fault->ms), [this] { return FStopping; })) return;
      }
      c.WaitPeerClose(fault->ms + 1000);
      return;
    }
    if (fault->kind == "raw" || fault->kind == "garbage") {
      c.WriteRaw(fault->text);
      c.Flush();
      return;
    }
    if (fault->kind == "fail") {
      c.WriteInt(fault->code);
      c.WriteStr(fault->text);
      c.Flush();
      return;
    }
    if (fault->kind == "delay") {
      std::unique_lock<std::mutex> l(FEventLock);
      // The result is ignored on purpose: after the delay, or at a stop, the request is handled as
      // usual.
      FEventCv.wait_for(l, std::chrono::milliseconds(fault->ms), [this] { return FStopping; });
    }
  }

  TReply reply;
  bool keyOk;
  {
    std::lock_guard<std::mutex> g(FKernel.lock);
    // Unknown commands are refused as such, whatever the key.
    keyOk = !ArgTypes(code) || !TKernel::NeedsKey(code, args) || FKernel.KeyValid(key);
  }
  if (code == 999 && args[0].s == "quit" && !IsLoopback(c.PeerAddress())) {
    // Anyone may stop the stand-in without a key, but only from this machine.
    reply = {-2, "quit is accepted from this machine only"};
  } else if (!keyOk) {
    reply = {-3000, "Session expired, please log in again"};
  } else if (code >= 1026 && code <= 1028) {
    // Runs without FKernel.lock. The target may be a service listener of this same process, whose
    // ServeService needs that lock to answer; holding it here would block the relay until it timed
    // out.
    reply = Relay(code, args[0].s, args[1].i);
  } else {
    std::lock_guard<std::mutex> g(FKernel.lock);
    try {
      reply = FKernel.Handle(code, key, args, c.PeerAddress());
    } catch (const std::exception &e) {
      reply = {-1, "Server Internal Error"};
    }
    // Still under the lock that Handle ran under, so events join the senders' queues in the order
    // of the state changes. Events raised before an exception are sent as well.
    QueueEvents();
  }
  bool changedResources = keyOk && (code == 1018 || code == 1020);
  c.WriteInt(reply.code);
  c.WriteStr(reply.text);
  c.Flush();
  // Posted rather than awaited: the client already has its reply and this thread has no need of
  // the result.
  if (changedResources) asio::post(FMain, [this] { SyncServiceListeners(); });
  // Comes after the flush, because the shutdown interrupts open connections and could otherwise
  // cut off the reply.
  if (code == 999 && reply.code == 0) RequestQuit();
}

// Plays the client towards a host service, with one new connection per step. A step that throws
// leaves r empty, which becomes -1010 at the end.
TReply TServer::Relay(int32_t code, const std::string &target, int index) {
  if (index < 0 || index >= kServices || (code == 1027 && index == 3))
    return {-1006, "Bad service index " + std::to_string(index)};
  const std::string svc = kServiceScripts[index];
  auto exchange = [&](int32_t op, bool readReply) -> std::optional<TReply> {
    try {
      TConn c;
      c.Connect(target, FOpt.servicePorts[index], FTlsClient ? &*FTlsClient : nullptr, 5000);
      c.WriteInt(op);
      c.WriteStr("");
      c.Flush();
      if (!readReply) {
        // These operations send no reply; the service closing the connection is the
        // acknowledgement. ServeService closes only after its listener is gone, so a connect that
        // follows a stop is refused.
        c.WaitPeerClose(5000);
        return TReply{0, ""};
      }
      TReply r;
      r.code = c.ReadInt();
      r.text = c.ReadStr();
      return r;
    } catch (const std::exception &) {
      return std::nullopt;
    }
  };
  std::optional<TReply> r;
  if (code == 1026) {
    r = exchange(111, true);
  } else if (code == 1027) {
    // Index 0 is stopped with 99, indexes 1 and 2 with 100. The service can no longer report on
    // itself, so the DOWN record is composed here, for example <RTINFO STATE="DOWN"/> for index 1.
    if (exchange(index == 0 ? 99 : 100, false)) r = TReply{0, std::string("<") + kServiceTags[index] + " STATE=\"DOWN\"/>"};
  } else {
    // The status is asked for on a second connection, so the reply shows the service as it is
    // after the 110.
    if (exchange(110, false)) r = exchange(111, true);
  }
  if (!r) return {-1010, "Cannot reach " + svc + " service on " + target};
  return *r;
}

// ---------------------------------------------------------------- host services

void TServer::ServeService(TConn &c, const std::string &address, int service) {
  // Marks the log lines of host services, so that they can be told from kernel requests, which
  // have an empty prefix.
  const std::string prefix = "@" + address + ":" + std::to_string(FOpt.servicePorts[service]) + " ";
  int32_t code = 0;
  std::string key;
  try {
    code = c.ReadInt();
    key = c.ReadStr();
  } catch (const std::exception &e) {
    LogRequest(prefix, code, c.BytesRead(), key, {}, e.what());
    return;
  }
  LogRequest(prefix, code, c.BytesRead(), key, {}, "");
  std::string fault;
  TReply reply{-2, "Command not supported " + std::to_string(code)};
  bool stop = false;
  {
    std::lock_guard<std::mutex> g(FKernel.lock);
    THost *h = FKernel.FindHostByAddress(address);
    if (!h) return;
    // Copied, because it is needed after the lock is released: a hanging connection must not hold
    // up the kernel.
    fault = h->fault[service];
    // "garbage" and "wrongtag" spoil only the status reply; stop and rejuvenate still work. Under
    // "hang" and "close" the command is not carried out at all.
    if (fault.empty() || fault == "garbage" || fault == "wrongtag") {
      if (code == 111) {
        reply = {0, fault == "garbage" ? "not xml" : FKernel.StatusXml(*h, service, fault == "wrongtag")};
      } else if (code == 99 || code == 100) {
        FKernel.SetServiceUp(*h, service, false);
        stop = true;
      } else if (code == 110) {
        FKernel.Rejuvenate(*h, service);
        return;  // closes without a reply
      }
    }
  }
  if (fault == "hang") {
    c.WaitPeerClose(600000);
    return;
  }
  if (fault == "close") return;
  if (stop) {
    // The listener goes before the stop is acknowledged by closing, so
    // whoever connects next is refused.
    RunOnMain([this] { SyncServiceListeners(); });
    c.Close();
    return;
  }
  c.WriteInt(reply.code);
  c.WriteStr(reply.text);
  c.Flush();
}

// ---------------------------------------------------------------- events

size_t TServer::QueueEvents(const std::string &raw) {
  std::vector<TOutEvent> events = FKernel.TakeEvents();
  const size_t count = events.size();
  std::lock_guard<std::mutex> g(FEventLock);
  if (FStopping) return count;
  for (auto &e : events) {
    const TSubscriberKey key{e.ip, e.port};
    TSender &sender = FSenders[key];
    sender.queue.emplace_back(std::move(e), raw);
    // A running sender looks at its queue again under this same lock before it ends, so it is sure
    // to find the new event.
    if (sender.running) continue;
    // Its last run has ended (or there was none): what is left of it is a
    // thread that only returns.
    if (sender.thread.joinable()) sender.thread.join();
    sender.running = true;
    sender.thread = std::thread([this, key] { SenderLoop(key); });
  }
  return count;
}

// Delivers one event per turn, each over a new connection, and ends when its queue is empty or the
// server stops; events still queued at a stop are not sent.
void TServer::SenderLoop(const TSubscriberKey &key) {
  for (;;) {
    TConn c;
    std::pair<TOutEvent, std::string> item;
    {
      std::lock_guard<std::mutex> g(FEventLock);
      TSender &sender = FSenders[key];
      if (FStopping || sender.queue.empty()) {
        sender.running = false;
        return;
      }
      item = std::move(sender.queue.front());
      sender.queue.pop_front();
      // Known before the stop can begin, so the stop interrupts it.
      std::lock_guard<std::mutex> c2(FConnLock);
      FConns.insert(&c);
    }
    const TOutEvent &e = item.first;
    bool ok = true;
    try {
      c.Connect(e.ip, e.port, FTlsClient ? &*FTlsClient : nullptr, 2000);
      if (!item.second.empty()) {
        c.WriteRaw(item.second);
      } else {
        c.WriteInt(40);
        c.WriteInt(e.seq);
        c.WriteStr(e.address);
        c.WriteInt(e.state);
        c.WriteStr(e.name);
        c.WriteStr(e.time);
      }
      c.Flush();
      // The listener closes once it has taken the event: the subscriber's
      // next event waits for that, so its events arrive in order. A
      // subscriber that keeps the connection holds up its own events only,
      // and only so long.
      c.WaitPeerClose(FOpt.eventWaitMs);
    } catch (const std::exception &ex) {
      ok = false;
      if (FOpt.verbose) std::cerr << "[standin] event to " << e.ip << ":" << e.port << ": " << ex.what() << "\n";
    }
    {
      std::lock_guard<std::mutex> g(FConnLock);
      FConns.erase(&c);
    }
    // No other lock is held here. QueueEvents takes FEventLock while its caller has FKernel.lock,
    // so taking them the other way round could deadlock.
    std::lock_guard<std::mutex> g(FKernel.lock);
    FKernel.DeliveryResult(e.ip, e.port, ok);
  }
}

// With an interval of zero or less, time moves only through the control command "tick". The timer
// is set again after the work is done, so ticks never overlap and a slow one pushes the next back.
// Cancelling the timer ends the chain.
void TServer::StartTicker() {
  if (FOpt.tickMs <= 0) return;
  FTicker->expires_after(std::chrono::milliseconds(FOpt.tickMs));
  FTicker->async_wait([this](const asio::error_code &ec) {
    if (ec) return;
    {
      std::lock_guard<std::mutex> g(FKernel.lock);
      FKernel.Tick();
      QueueEvents();
    }
    StartTicker();
  });
}

// ---------------------------------------------------------------- control channel

std::string TServer::Control(const std::string &line) {
  auto w = Words(line);
  if (w.empty()) return "error empty command";
  const std::string &cmd = w[0];
  auto addFault = [this](TFault f) {
    std::lock_guard<std::mutex> g(FFaultLock);
    FFaults.push_back(std::move(f));
    return std::string("ok");
  };
  if (cmd == "ping") return "ok";
  if (cmd == "port") return "ok " + std::to_string(FBoundPort);
  if (cmd == "expire-keys") {
    std::lock_guard<std::mutex> g(FKernel.lock);
    FKernel.ExpireKeys();
    return "ok";
  }
  if (cmd == "tick") {
    int n = 1;
    if (w.size() > 1 && (!ParseInt(w[1], n) || n < 0 || n > 100000)) return "error bad count";
    // All ticks run under one lock, so no request sees a state in between, and the events are
    // queued together at the end.
    std::lock_guard<std::mutex> g(FKernel.lock);
    for (int i = 0; i < n; ++i) FKernel.Tick();
    QueueEvents();
    return "ok";
  }
  if (cmd == "drop-next") return addFault({"drop", 0, "", 0});
  if (cmd == "hang-next") return addFault({"hang", 0, "", 0});
  if (cmd == "garbage-next") return addFault({"garbage", 0, std::string("\x7fGARBAGE\x01\x02 this is not a reply"), 0});
  if (cmd == "delay-next") {
    int ms = 0;
    if (w.size() != 2 || !ParseInt(w[1], ms) || ms < 0) return "error usage: delay-next <ms>";
    return addFault({"delay", 0, "", ms});
  }
  if (cmd == "fail-next") {
    int code = 0;
    if (w.size() < 2 || !ParseInt(w[1], code)) return "error usage: fail-next <code> <text>";
    // Cuts the text from the raw line, so that its inner spaces survive. In "fail-next -5 a  b"
    // the code starts at 10 and ends before 12, and the text is everything from 13 on.
    size_t pos = line.find(w[1]) + w[1].size();
    std::string text = pos < line.size() ? line.substr(pos + 1) : "";
    return addFault({"fail", code, text, 0});
  }
  if (cmd == "trickle-next") {
    int ms = 0;
    std::string bytes;
    if (w.size() != 3 || !ParseInt(w[1], ms) || ms < 0 || ms > 60000 || !FromHex(w[2], bytes))
      return "error usage: trickle-next <ms per byte> <hex>";
    return addFault({"trickle", 0, bytes, ms});
  }
  if (cmd == "raw-next") {
    std::string bytes;
    if (w.size() != 2 || !FromHex(w[1], bytes)) return "error usage: raw-next <hex>";
    return addFault({"raw", 0, bytes, 0});
  }
  if (cmd == "requests") {
    std::lock_guard<std::mutex> g(FLogLock);
    std::string out = "ok " + std::to_string(FRequests.size());
    for (const auto &r : FRequests) out += "\n" + r;
    return out;
  }
  if (cmd == "clear-requests") {
    std::lock_guard<std::mutex> g(FLogLock);
    FRequests.clear();
    return "ok";
  }
  if (cmd == "dump") {
    std::lock_guard<std::mutex> g(FKernel.lock);
    return "ok 1\n" + FKernel.Dump();
  }
  if (cmd == "event") {
    int state = 0;
    if (w.size() < 3 || !ParseInt(w[2], state)) return "error usage: event <address> <state> [raw-hex]";
    std::string raw;
    if (w.size() > 3 && !FromHex(w[3], raw)) return "error bad hex";
    std::lock_guard<std::mutex> g(FKernel.lock);
    FKernel.EmitRaw(w[1], state);
    return "ok " + std::to_string(QueueEvents(raw));
  }
  if (cmd == "service") {
    if (w.size() != 4) return "error usage: service <host> <svc> start|kill|garbage|wrongtag|hang|close|normal";
    int s = ServiceIndex(w[2]);
    if (s < 0) return "error unknown service " + w[2];
    const std::string &action = w[3];
    {
      std::lock_guard<std::mutex> g(FKernel.lock);
      THost *h = FKernel.FindHost(w[1]);
      if (!h) return "error unknown host " + w[1];
      if (action == "start") {
        // Returns before the listeners are compared, since nothing has changed.
        if (h->up[s]) return "ok already running";
        FKernel.SetServiceUp(*h, s, true);
      } else if (action == "kill") {
        FKernel.SetServiceUp(*h, s, false);
      } else if (action == "normal") {
        h->fault[s].clear();
      } else if (action == "garbage" || action == "wrongtag" || action == "hang" || action == "close") {
        h->fault[s] = action;
      } else {
        return "error unknown action " + action;
      }
    }
    // Called only after the kernel lock is released, because the listener update takes it. Waiting
    // for it means that a test can connect, or expect a refusal, as soon as it reads "ok".
    RunOnMain([this] { SyncServiceListeners(); });
    return "ok";
  }
  if (cmd == "quit") {
    RequestQuit();
    return "ok";
  }
  return "error unknown command " + cmd;
}

// The thread is detached because a blocking read of standard input cannot be interrupted. It may
// outlive the server, so it shares ownership of the gate and looks at gate->server under the lock
// before each use.
void TServer::ControlStdin() {
  std::shared_ptr<TControlGate> gate = FGate;
  std::thread([gate] {
    std::string line;
    bool quit = false;
    while (!quit && std::getline(std::cin, line)) {
      std::lock_guard<std::mutex> g(gate->lock);
      if (!gate->server) return;
      // Printed while the gate is locked. Shutdown needs the same lock, so the answer to a command
      // is out before the server is taken down.
      std::cout << gate->server->Control(line) << std::endl;
      quit = line == "quit";
    }
    // The test that drives us has gone: end too.
    std::lock_guard<std::mutex> g(gate->lock);
    if (gate->server) gate->server->RequestQuit();
  }).detach();
}

// A socket file left by an earlier run would make the bind fail, so it is removed first.
void TServer::ControlSocket() {
  ::unlink(FOpt.controlSocket.c_str());
  FControlAcceptor.emplace(FMain, asio::local::stream_protocol::endpoint(FOpt.controlSocket));
  AcceptControl();
}

void TServer::AcceptControl() {
  FControlAcceptor->async_accept([this](const asio::error_code &ec, asio::local::stream_protocol::socket s) {
    if (ec) return;
    auto sock = std::make_shared<asio::local::stream_protocol::socket>(std::move(s));
    std::shared_ptr<TControlGate> gate = FGate;
    std::thread([gate, sock] {
      asio::error_code err;
      asio::streambuf buf;
      // One read may bring in several lines. The rest stays in buf and is used by the next turns
      // before the socket is read again.
      while (asio::read_until(*sock, buf, '\n', err)) {
        std::istream in(&buf);
        std::string line;
        std::getline(in, line);
        std::string reply;
        {
          std::lock_guard<std::mutex> g(gate->lock);
          if (!gate->server) return;
          reply = gate->server->Control(line) + "\n";
        }
        // Written outside the gate, so a client that is slow to read does not block the other
        // control channels or the shutdown.
        asio::write(*sock, asio::buffer(reply), err);
        if (err) break;
      }
    }).detach();
    AcceptControl();
  });
}

// ---------------------------------------------------------------- lifecycle

void TServer::RequestQuit() {
  asio::post(FMain, [this] {
    asio::error_code ignored;
    if (FKernelAcceptor) FKernelAcceptor->close(ignored);
    for (auto &a : FServiceAcceptors) a.second->close(ignored);
    FServiceAcceptors.clear();
    if (FTicker) FTicker->cancel();
    if (FSignals) FSignals->cancel(ignored);
    if (FControlAcceptor) FControlAcceptor->close(ignored);
    FMain.stop();
  });
}

// Called after the main loop has returned, so no new connection can be accepted while the existing
// ones are joined.
void TServer::Shutdown() {
  // Must come before the gate is locked: a control command that holds the gate may be waiting in
  // RunOnMain for a loop that no longer runs, and this flag is what lets it return.
  FMainStopped = true;
  {
    // Waits for a control command in progress, then cuts the control threads off.
    std::lock_guard<std::mutex> g(FGate->lock);
    FGate->server = nullptr;
  }
  {
    std::lock_guard<std::mutex> g(FEventLock);
    FStopping = true;  // no sender starts after this
  }
  // Wakes connections that are sleeping in a "trickle" or "delay" fault.
  FEventCv.notify_all();
  std::list<TConnThread> connections;
  {
    std::lock_guard<std::mutex> g(FConnLock);
    // Set under the same lock as the round of interrupts: a connection is either in FConns already
    // and interrupted here, or sees the flag when it registers.
    FConnsStopping = true;
    for (TConn *c : FConns) c->Interrupt();
    // Moved out so that the joins happen without FConnLock, which each Serve still needs in order
    // to finish.
    connections.swap(FConnThreads);
  }
  // Every connection operation has a deadline, so these end; joined, they
  // have also freed what OpenSSL kept for them.
  for (auto &t : connections) t.thread.join();
  // Senders end at their next event; no new one starts, and the table of
  // senders no longer changes.
  for (auto &entry : FSenders)
    if (entry.second.thread.joinable()) entry.second.thread.join();
}

// Returns 0 after a normal stop, 1 if the kernel port cannot be opened and 2 if a remote address
// was asked for without permission. The listening address must be numeric; a host name throws.
int TServer::Run() {
  asio::ip::address address = asio::ip::make_address(FOpt.listenHost);
  if (!address.is_loopback() && !FOpt.allowRemote) {
    std::cerr << "korvalde-standin: refusing to listen on " << FOpt.listenHost
              << " (not loopback; pass --allow-remote)\n";
    return 2;
  }
  // The simulated hosts' services listen on the host network too.
  if (FOpt.hosts > 0 && !FOpt.allowRemote && !IsLoopback(FOpt.hostNet + ".2")) {
    std::cerr << "korvalde-standin: refusing to listen on host net " << FOpt.hostNet
              << " (not loopback; pass --allow-remote)\n";
    return 2;
  }
  asio::ip::tcp::endpoint ep(address, static_cast<unsigned short>(FOpt.listenPort));
  FKernelAcceptor = std::make_shared<asio::ip::tcp::acceptor>(FMain);
  try {
    FKernelAcceptor->open(ep.protocol());
    FKernelAcceptor->set_option(asio::socket_base::reuse_address(true));
    FKernelAcceptor->bind(ep);
    FKernelAcceptor->listen();
  } catch (const std::exception &e) {
    std::cerr << "korvalde-standin: cannot listen on " << FOpt.listenHost << ":" << FOpt.listenPort << ": " << e.what()
              << "\n";
    return 1;
  }
  // Asked from the socket, because with a configured port of 0 the system picks one.
  FBoundPort = FKernelAcceptor->local_endpoint().port();
  Accept(FKernelAcceptor, TKind::Kernel, FOpt.listenHost, -1);
  // Can be called directly, as the loop is not running yet and this is the thread that will run
  // it.
  SyncServiceListeners();
  FTicker.emplace(FMain);
  StartTicker();
  FSignals.emplace(FMain, SIGINT, SIGTERM);
  FSignals->async_wait([this](const asio::error_code &ec, int) {
    if (!ec) RequestQuit();
  });
  // Set before the control threads start, since a thread that finds no server behind the gate ends
  // at once.
  FGate->server = this;
  if (FOpt.control == "-") ControlStdin();
  if (!FOpt.controlSocket.empty()) ControlSocket();
  {
    // Control replies on standard output are printed under the gate, so holding it keeps this line
    // from mixing with one of them.
    std::lock_guard<std::mutex> g(FGate->lock);
    std::cout << "listening " << FOpt.listenHost << ":" << FBoundPort << std::endl;
  }
  FMain.run();
  Shutdown();
  if (!FOpt.controlSocket.empty()) ::unlink(FOpt.controlSocket.c_str());
  return 0;
}

}  // namespace standin
