#include "zavroevents.h"

#include <unistd.h>

#include <asio.hpp>

#include "client/zavroclient.h"
#include "model/dbg.h"
#include "model/dispatcher.h"
#include "model/utils.h"
#include "model/zqrlive.h"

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

struct TZavroServerSocket::TServer {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  // The acceptor is used from one handler at a time.
  asio::strand<asio::io_context::executor_type> strand{asio::make_strand(io)};
  asio::ip::tcp::acceptor acceptor{io};
  std::vector<std::thread> pool;
};

TZavroServerSocket::TZavroServerSocket() = default;

TZavroServerSocket::~TZavroServerSocket() { Close(); }

void TZavroServerSocket::Open() {
  if (IsOpen()) return;
  const int wanted = FPort;
  try {
    auto server = std::make_unique<TServer>();
    asio::ip::tcp::endpoint endpoint(asio::ip::tcp::v4(), static_cast<unsigned short>(wanted));
    if (!BindAddress.empty())
      endpoint = asio::ip::tcp::endpoint(asio::ip::make_address(BindAddress), static_cast<unsigned short>(wanted));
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
    TServer *s = FServer.get();
    // Accepting runs on the strand; each accepted connection is served on
    // any free pool thread, so up to kPoolSize run at once.
    auto accept = std::make_shared<std::function<void()>>();
    *accept = [this, s, weak = std::weak_ptr<std::function<void()>>(accept)] {
      s->acceptor.async_accept(asio::bind_executor(
          s->strand, [this, s, weak](const asio::error_code &ec, asio::ip::tcp::socket peer) {
            if (!s->acceptor.is_open()) return;
            if (auto again = weak.lock()) (*again)();
            if (ec) return;
            asio::error_code released;
            const int fd = peer.release(released);
            if (released) {
              Dbg().Log("[ZavroServer] Accepted connection lost: " + released.message());
              return;
            }
            // Closed unless served (a pool that stops drops queued work).
            auto pending = std::shared_ptr<int>(new int(fd), [](int *p) {
              if (*p >= 0) ::close(*p);
              delete p;
            });
            asio::post(s->io, [this, pending] {
              const int f = *pending;
              *pending = -1;
              Serve(f);
            });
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
  FServer.reset();
  FListening.store(false);
  Dbg().Log("Listening on port " + std::to_string(FPort) + " stopped");
}

void TZavroServerSocket::Serve(int nativeSocket) {
  auto handler = std::make_unique<TZavroServerHandler>();
  handler->TimeoutMs = ReadTimeoutMs;
  handler->SSL = SSL;
  handler->MaxStringLength = MaxEventString;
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
    handler->Execute();
  } catch (...) {
    Dbg().Log("[ZavroServer] Connection failed: " + CurrentExceptionText());
  }
  std::lock_guard<std::mutex> guard(FLock);
  FHandlers.erase(handler.get());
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
    if (OnCommand)
      OnCommand(*this);
    else
      Reply(-2, "Command not supported " + std::to_string(CommandCode));
  } catch (...) {
    Dbg().Log("[ZavroServer] " + CurrentExceptionText());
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
  dispatcher->Post([alive = FWeak, event = std::move(event)] {
    if (auto self = alive.lock()) (*self)->Deliver(event);
  });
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
