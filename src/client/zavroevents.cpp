#include "zavroevents.h"

#include <unistd.h>

#include <asio.hpp>

#include "client/zavroclient.h"
#include "model/base/dbg.h"
#include "model/base/dispatcher.h"
#include "model/base/utils.h"
#include "model/zqr/zqrlive.h"

namespace {

// Network text in a log line: bounded, control bytes shown as '?'.
std::string Printable(const std::string &text) {
  std::string out = text.substr(0, 200);
  for (char &c : out)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return out;
}

}  // namespace

// ---------------------------------------------------------------- TZavroServerSocket

using Clock = std::chrono::steady_clock;

struct TZavroServerSocket::TServer {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  // The acceptor is used from one handler at a time.
  asio::strand<asio::io_context::executor_type> strand{asio::make_strand(io)};
  asio::ip::tcp::acceptor acceptor{io};
  std::vector<std::thread> pool;
  TCommandFields fields;
  asio::ip::tcp protocol = asio::ip::tcp::v4();
};

// A plain connection read ahead on the shared context until its command is
// complete; every step runs on the connection's own strand.
struct TZavroServerSocket::TPending {
  explicit TPending(asio::io_context &io)
      : strand(asio::make_strand(io)), socket(strand), timer(strand) {}
  asio::strand<asio::io_context::executor_type> strand;
  asio::ip::tcp::socket socket;
  asio::steady_timer timer;
  std::string peer;
  uint64_t ticket = 0;
  Clock::time_point deadline;
  std::string data;
  bool finished = false;
  bool timedOut = false;
};

namespace {

int32_t BigEndian(const std::string &data, size_t at) {
  const auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(data[at + i])); };
  return static_cast<int32_t>((b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3));
}

// Bytes still missing from the command in data: 0 once it is complete, or
// once a String length shows it is malformed (the handler then refuses it).
size_t MissingBytes(const std::string &data, const std::string &fields, int32_t maxString) {
  size_t at = 4;
  if (data.size() < at) return at - data.size();
  for (char f : fields) {
    if (data.size() < at + 4) return at + 4 - data.size();
    if (f == 's') {
      const int32_t n = BigEndian(data, at);
      if (n < 0 || n > maxString) return 0;
      at += static_cast<size_t>(n);
    }
    at += 4;
    if (data.size() < at) return at - data.size();
  }
  return 0;
}

}  // namespace

TZavroServerSocket::TZavroServerSocket() {
  MaxStringLength = 64 * 1024;  // commands to the listener are a few short texts
}

TZavroServerSocket::~TZavroServerSocket() { Close(); }

void TZavroServerSocket::Open() {
  if (IsOpen()) return;
  const int wanted = FPort;
  try {
    auto server = std::make_unique<TServer>();
    server->fields = CommandFields;
    asio::ip::tcp::endpoint endpoint(asio::ip::tcp::v4(), static_cast<unsigned short>(wanted));
    if (!BindAddress.empty())
      endpoint = asio::ip::tcp::endpoint(asio::ip::make_address(BindAddress), static_cast<unsigned short>(wanted));
    server->protocol = endpoint.protocol();
    server->acceptor.open(endpoint.protocol());
    server->acceptor.set_option(asio::socket_base::reuse_address(true));
    server->acceptor.bind(endpoint);
    server->acceptor.listen();
    FPort = server->acceptor.local_endpoint().port();
    if (SSL.UseSSL) Dbg().Log("SSL Server");
    FServer = std::move(server);
    {
      std::lock_guard<std::mutex> guard(FLock);
      FClosing = false;
    }
    {
      std::lock_guard<std::mutex> guard(FOrderLock);
      FOrder.clear();
    }
    TServer *s = FServer.get();
    // Accepting runs on the strand, so connections are numbered in the
    // order they came.
    auto accept = std::make_shared<std::function<void()>>();
    *accept = [this, s, weak = std::weak_ptr<std::function<void()>>(accept)] {
      s->acceptor.async_accept(asio::bind_executor(
          s->strand, [this, s, weak](const asio::error_code &ec, asio::ip::tcp::socket peer) {
            if (!s->acceptor.is_open()) return;
            if (auto again = weak.lock()) (*again)();
            if (ec) return;
            asio::error_code ignored;
            const auto remote = peer.remote_endpoint(ignored);
            asio::error_code released;
            const int fd = peer.release(released);
            if (released) {
              Dbg().Log("[ZavroServer] Accepted connection lost: " + released.message());
              return;
            }
            Accepted(fd, remote.address().to_string());
          }));
    };
    asio::post(s->strand, [accept] { (*accept)(); });
    for (int i = 0; i < kPoolSize; ++i) s->pool.emplace_back([s, accept] { s->io.run(); });
    FListening.store(true);
    Dbg().Log("Listening on port " + std::to_string(FPort));
  } catch (...) {
    Dbg().Log("[ZavroServer] " + CurrentExceptionText());
    FServer.reset();
    FPort = wanted;
    ResultCode = -2;
    if (OnError) OnError(*this);
    Dbg().Log("Cannot listen on port " + std::to_string(wanted));
  }
}

// On the accepting strand.
void TZavroServerSocket::Accepted(int fd, const std::string &peer) {
  TServer *s = FServer.get();
  const uint64_t ticket = TakeTicket(peer);
  const auto deadline = Clock::now() + std::chrono::milliseconds(ConnectionTimeoutMs);
  if (SSL.UseSSL) {
    // The handshake needs the connection's own context: served on a pool
    // thread at once, within the same deadline.
    auto owned = std::shared_ptr<int>(new int(fd), [](int *p) {
      if (*p >= 0) ::close(*p);
      delete p;
    });
    asio::post(s->io, [this, owned, peer, ticket, deadline] {
      const int f = *owned;
      *owned = -1;
      Serve(f, std::string(), peer, ticket, deadline);
    });
    return;
  }
  auto pending = std::make_shared<TPending>(s->io);
  pending->peer = peer;
  pending->ticket = ticket;
  pending->deadline = deadline;
  asio::error_code ec;
  pending->socket.assign(s->protocol, fd, ec);
  if (ec) {
    ::close(fd);
    Finish(peer, ticket, nullptr);
    return;
  }
  std::shared_ptr<TPending> dropped;
  {
    std::lock_guard<std::mutex> guard(FLock);
    FWaiting.push_back(pending);
    if (MaxWaiting > 0 && static_cast<int>(FWaiting.size()) > MaxWaiting) {
      dropped = FWaiting.front();
      FWaiting.pop_front();
    }
  }
  if (dropped) {
    Dbg().Log("[ZavroServer] Too many connections waiting; dropped the oldest from " + dropped->peer);
    asio::post(dropped->strand, [dropped] {
      asio::error_code ignored;
      dropped->socket.close(ignored);  // ends its read; ReadDone then finds it closed
    });
  }
  asio::post(pending->strand, [this, pending] {
    pending->timer.expires_at(pending->deadline);
    pending->timer.async_wait([pending](const asio::error_code &ec) {
      if (ec || pending->finished) return;
      pending->timedOut = true;
      asio::error_code ignored;
      pending->socket.close(ignored);
    });
    ReadAhead(pending);
  });
}

// On the connection's strand.
void TZavroServerSocket::ReadAhead(const std::shared_ptr<TPending> &pending) {
  std::string fields;
  if (pending->data.size() >= 4 && FServer->fields) fields = FServer->fields(BigEndian(pending->data, 0));
  const size_t missing = MissingBytes(pending->data, fields, MaxStringLength);
  if (missing == 0) {
    ReadDone(pending, true);
    return;
  }
  const size_t at = pending->data.size();
  pending->data.resize(at + std::min<size_t>(missing, 64 * 1024));
  pending->socket.async_read_some(
      asio::buffer(pending->data.data() + at, pending->data.size() - at),
      asio::bind_executor(pending->strand, [this, pending, at](const asio::error_code &ec, size_t got) {
        pending->data.resize(at + got);
        if (ec) {
          // A peer that stops sending early still gets its answer from the
          // handler; one dropped (deadline, too many waiting) gets nothing.
          ReadDone(pending, pending->socket.is_open() && !pending->timedOut);
          return;
        }
        ReadAhead(pending);
      }));
}

void TZavroServerSocket::ReadDone(const std::shared_ptr<TPending> &pending, bool serve) {
  pending->finished = true;
  pending->timer.cancel();
  {
    std::lock_guard<std::mutex> guard(FLock);
    FWaiting.remove(pending);
  }
  int fd = -1;
  if (serve) {
    asio::error_code ec;
    fd = pending->socket.release(ec);
    if (ec) fd = -1;
  }
  if (fd < 0) {
    asio::error_code ignored;
    pending->socket.close(ignored);
    Dbg().Log("[ZavroServer] Connection from " + pending->peer + " dropped before its command arrived");
    Finish(pending->peer, pending->ticket, nullptr);
    return;
  }
  auto owned = std::shared_ptr<int>(new int(fd), [](int *p) {
    if (*p >= 0) ::close(*p);
    delete p;
  });
  asio::post(FServer->io, [this, owned, pending] {
    const int f = *owned;
    *owned = -1;
    Serve(f, std::move(pending->data), pending->peer, pending->ticket, pending->deadline);
  });
}

uint64_t TZavroServerSocket::TakeTicket(const std::string &peer) {
  std::lock_guard<std::mutex> guard(FOrderLock);
  return FOrder[peer].issued++;
}

void TZavroServerSocket::Finish(const std::string &peer, uint64_t ticket, const std::function<void()> &handOn) {
  // Runs the hand-overs under the lock: they only queue work elsewhere, and
  // two threads must not run theirs out of order.
  std::lock_guard<std::mutex> guard(FOrderLock);
  auto it = FOrder.find(peer);
  if (it == FOrder.end()) return;
  TOrder &order = it->second;
  order.done[ticket] = handOn;
  for (auto next = order.done.find(order.next); next != order.done.end(); next = order.done.find(order.next)) {
    if (next->second) next->second();
    order.done.erase(next);
    ++order.next;
  }
  if (order.next == order.issued) FOrder.erase(it);
}

void TZavroServerSocket::Close() {
  if (!FServer) return;
  {
    std::lock_guard<std::mutex> guard(FLock);
    FClosing = true;
    for (TZavroServerHandler *h : FHandlers) h->Interrupt();
  }
  asio::post(FServer->strand, [s = FServer.get()] {
    asio::error_code ignored;
    s->acceptor.close(ignored);
  });
  FServer->work.reset();
  FServer->io.stop();
  for (auto &t : FServer->pool)
    if (t.joinable()) t.join();
  {
    // Their sockets belong to the context, so they go before it.
    std::lock_guard<std::mutex> guard(FLock);
    FWaiting.clear();
  }
  FServer.reset();
  {
    std::lock_guard<std::mutex> guard(FOrderLock);
    FOrder.clear();
  }
  FListening.store(false);
  Dbg().Log("Listening on port " + std::to_string(FPort) + " stopped");
}

void TZavroServerSocket::Serve(int nativeSocket, std::string preloaded, std::string peer, uint64_t ticket,
                               Clock::time_point deadline) {
  auto handler = std::make_unique<TZavroServerHandler>();
  handler->TimeoutMs = ConnectionTimeoutMs;
  handler->SetDeadline(deadline, ConnectionTimeoutMs);
  handler->SSL = SSL;
  handler->MaxStringLength = MaxStringLength;
  handler->OnCommand = OnCommand;
  if (SSL.UseSSL) {
    const bool verify = VerifyPeers;
    handler->RequirePeerCertificate = verify;
    handler->OnVerifyPeer = [verify](bool preverified, const std::string &subject) {
      Dbg().Log("Verify Peer Certificate: " + subject);
      return verify ? preverified : true;
    };
  }
  {
    std::lock_guard<std::mutex> guard(FLock);
    if (FClosing) {
      ::close(nativeSocket);
      return;
    }
    FHandlers.insert(handler.get());
  }
  try {
    handler->AttachAccepted(nativeSocket);
    handler->Preload(std::move(preloaded));
    handler->Execute();
  } catch (...) {
    Dbg().Log("[ZavroServer] Connection failed: " + CurrentExceptionText());
  }
  {
    std::lock_guard<std::mutex> guard(FLock);
    FHandlers.erase(handler.get());
  }
  Finish(peer, ticket, handler->OnFinished);
}

// ---------------------------------------------------------------- TZavroServerHandler

void TZavroServerHandler::Close() {
  TZavroClientSocket::Close();
  Dbg().Log("Closing Server Handler");
}

void TZavroServerHandler::Reply(int32_t code, const std::string &text) {
  WriteInteger(code);
  WriteString(text);
  Flush();
}

void TZavroServerHandler::Execute() {
  try {
    CommandCode = ReadInteger();
    Dbg().Log("Handling client command " + std::to_string(CommandCode));
    if (OnCommand)
      OnCommand(*this);
    else
      Reply(-2, "Command not supported " + std::to_string(CommandCode));
  } catch (...) {
    Dbg().Log("[ZavroServer] " + CurrentExceptionText());
    OnFinished = nullptr;  // a command that failed hands nothing on
    try {
      Reply(-1, "Server Internal Error");
    } catch (...) {
      // The peer may be gone already.
    }
  }
  Close();
}

// ---------------------------------------------------------------- events

bool SplitEventAddress(const std::string &address, std::string &poid, std::string &toid, std::string &ioid) {
  std::vector<std::string> parts = SplitToList(address, '.');
  poid.clear();
  toid.clear();
  ioid.clear();
  if (parts.size() == 4) parts.erase(parts.begin());
  if (parts.size() != 3) return false;
  for (const auto &p : parts)
    if (p.empty()) return false;
  poid = parts[0];
  toid = parts[1];
  ioid = parts[2];
  return true;
}

TZavroEventClient::TZavroEventClient(TZavroClient *session, TZQRLiveDataModel *liveModel, IGuiDispatcher *dispatcher)
    : FSession(session), FLiveModel(liveModel), FDispatcher(dispatcher),
      FSocket(std::make_unique<TZavroServerSocket>()), FAlive(std::make_shared<TZavroEventClient *>(this)),
      FWeak(FAlive) {
  FSocket->SetPort(kDefaultPort);
  FSocket->OnCommand = [this](TZavroServerHandler &handler) { HandleCommand(handler); };
  FSocket->CommandFields = [](int32_t code) { return std::string(code == 40 ? "isiss" : ""); };
}

TZavroEventClient::~TZavroEventClient() {
  if (FSession) {
    FSession->OnBusy = nullptr;
    FSession->OnStatus = nullptr;
  }
  if (!FWatchedID.empty()) UnsubscribeAll();
  FSocket->Close();  // no pool thread reads an event after this
  FAlive.reset();    // events still on their way to the GUI thread are dropped
}

void TZavroEventClient::SetActive(bool active) {
  if (IsActive() == active) return;
  if (FSession) FSocket->SSL = FSession->SSL;
  if (active) {
    FSocket->Open();
  } else {
    UnsubscribeAll();
    FSocket->Close();
  }
}

void TZavroEventClient::LogReply() {
  // The session's continuation is set for these requests only.
  FSession->OnSuccess = [](TJobClient &, const std::string &text) { Dbg().Log(text); };
}

void TZavroEventClient::UnsubscribeAll() {
  if (FWatchedID.empty() || !FSession) return;
  auto saved = FSession->OnSuccess;
  LogReply();
  FSession->UnsubscribeAll(FSocket->GetPort());
  FSession->OnSuccess = saved;
  FWatchedID.clear();
}

void TZavroEventClient::WatchInstance(TZQRLiveInstance &instance) { WatchID(instance.GetFullID()); }

void TZavroEventClient::WatchID(const std::string &fullId) {
  if (fullId == FWatchedID || !FSession) return;
  auto saved = FSession->OnSuccess;
  LogReply();
  const int port = FSocket->GetPort();
  if (!FWatchedID.empty()) {
    FSession->Unsubscribe(port, kMask, FWatchedID);
    FWatchedID.clear();
  }
  FWatchedID = fullId;
  FSession->Subscribe(port, kMask, fullId, fullId);
  FSession->OnSuccess = saved;
}

void TZavroEventClient::HandleCommand(TZavroServerHandler &handler) {
  if (handler.CommandCode != 40) {
    Dbg().Log("[ZavroEventClient] Command not served: " + std::to_string(handler.CommandCode));
    return;
  }
  TZavroEvent event;
  event.Leading = handler.ReadInteger();
  event.Address = handler.ReadString();
  event.State = handler.ReadInteger();
  event.Text1 = handler.ReadString();
  event.Text2 = handler.ReadString();
  if (!SplitEventAddress(event.Address, event.POID, event.TOID, event.IOID)) {
    Dbg().Log("[ZavroEventClient] Event ignored, bad address: " + Printable(event.Address));
    return;
  }
  if (event.State < 0 || event.State >= LiveStateCount) {
    Dbg().Log("[ZavroEventClient] Event ignored, bad state " + std::to_string(event.State) + ": " +
              Printable(event.Address));
    return;
  }
  IGuiDispatcher *dispatcher = FDispatcher ? FDispatcher : GuiDispatcher();
  if (!dispatcher) {
    Dbg().Log("[ZavroEventClient] No GUI dispatcher, event dropped");
    return;
  }
  // Values only cross to the GUI thread; the listener is looked up there.
  // Handed on once the connection is closed, in the order the peer sent.
  handler.OnFinished = [dispatcher, alive = FWeak, event = std::move(event)] {
    dispatcher->Post([alive, event] {
      if (auto self = alive.lock()) (*self)->Deliver(event);
    });
  };
}

void TZavroEventClient::Deliver(const TZavroEvent &event) {
  Dbg().Log(event.Address + " " + LiveStateName(event.State) + " P" + event.POID + " I" + event.IOID + " T" +
            event.TOID);
  if (OnEvent) OnEvent(*this, event);
  if (!FLiveModel) return;
  auto instance = FLiveModel->FindInstance(event.POID, event.IOID);
  if (!instance) {
    Dbg().Log("[ZavroEventClient] No instance " + event.POID + "." + event.IOID + " in the model");
    return;
  }
  if (OnInstanceEvent) OnInstanceEvent(*this, *instance);
}
