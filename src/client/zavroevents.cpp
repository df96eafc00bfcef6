#include "zavroevents.h"

#include <list>
#include <optional>

#include "client/socketzavro_tls.h"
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

// The most one read asks for.
constexpr size_t kReadChunk = 64 * 1024;

}  // namespace

// ---------------------------------------------------------------- TZavroServerSocket

using Clock = std::chrono::steady_clock;

// One accepted connection, used only on the serving thread.
struct TZavroServerSocket::TConnection {
  explicit TConnection(asio::ip::tcp::socket socket) : plain(std::move(socket)), timer(plain->get_executor()) {}
  asio::ip::tcp::socket &Lowest() { return secure ? secure->next_layer() : *plain; }

  std::optional<asio::ip::tcp::socket> plain;
  std::optional<asio::ssl::stream<asio::ip::tcp::socket>> secure;  // instead of plain with TLS
  asio::steady_timer timer;
  asio::ip::tcp::endpoint peer;
  Clock::time_point accepted;
  std::string data;   // the command so far
  std::string reply;  // being written
  std::list<std::shared_ptr<TConnection>>::iterator place;  // in TServer::waiting
  bool waiting = false;
  bool timed = false;     // the timer is set
  bool gotBytes = false;  // from now on only the whole deadline counts
  bool ended = false;
};

// The asio side: one thread runs everything, so connections need no locks.
struct TZavroServerSocket::TServer {
  using TConnectionPtr = std::shared_ptr<TConnection>;

  // Taken from the socket at Open.
  TCommandEvent onCommand;
  TCommandFields fields;
  int firstBytesMs = 0, connectionMs = 0, maxWaiting = 0;
  int32_t maxString = 0;
  std::shared_ptr<asio::ssl::context> tls;  // none: plain connections
  std::function<bool(bool, const std::string &)> peerCheck;
  bool requireCertificate = false;

  // Connections whose command is still arriving, oldest first; cleared
  // before the context goes, as their sockets belong to it.
  std::list<TConnectionPtr> waiting;
  asio::io_context io{1};
  asio::ip::tcp::acceptor acceptor{io};
  asio::steady_timer acceptPause{io};
  asio::ip::tcp::endpoint accepting;  // the peer of the connection being accepted
  std::thread thread;

  void Accept();
  void Start(const TConnectionPtr &c);
  void ReadPlain(const TConnectionPtr &c);
  void ReadSecure(const TConnectionPtr &c);
  void Wait(const TConnectionPtr &c);
  void SetTimer(const TConnectionPtr &c);
  void Serve(const TConnectionPtr &c);
  void End(const TConnectionPtr &c);
  void Dropped(const TConnectionPtr &c, const std::string &why);

  // False once the command is complete; otherwise makes room at the end of
  // the data for what is still missing, from at.
  bool NeedsMore(TConnection &c, size_t &at) const {
    std::string f;
    if (c.data.size() >= 4 && fields) f = fields(BigEndian(c.data, 0));
    const size_t missing = MissingBytes(c.data, f, maxString);
    if (missing == 0) return false;
    at = c.data.size();
    c.data.resize(at + std::min(missing, kReadChunk));
    return true;
  }
};

namespace {

// The end of a read that is no failure of the peer's: it sent what it had
// and closed its side.
bool PeerClosed(const asio::error_code &ec) {
  return ec == asio::error::eof || ec == asio::ssl::error::stream_truncated;
}

}  // namespace

void TZavroServerSocket::TServer::Accept() {
  acceptor.async_accept(accepting, [this](const asio::error_code &ec, asio::ip::tcp::socket socket) {
    if (!acceptor.is_open() || ec == asio::error::operation_aborted) return;
    if (ec) {
      // Out of files, for one: try again in a moment rather than spin.
      Dbg().Log("[ZavroServer] Accept failed: " + ec.message());
      acceptPause.expires_after(std::chrono::milliseconds(100));
      acceptPause.async_wait([this](const asio::error_code &e) {
        if (!e) Accept();
      });
      return;
    }
    auto c = std::make_shared<TConnection>(std::move(socket));
    c->peer = accepting;  // before the next accept may fill it in
    c->accepted = Clock::now();
    Accept();
    Start(c);
  });
}

void TZavroServerSocket::TServer::Start(const TConnectionPtr &c) {
  if (!tls) {
    asio::error_code ignored;
    c->plain->non_blocking(true, ignored);
    ReadPlain(c);
    return;
  }
  c->secure.emplace(std::move(*c->plain), *tls);
  c->plain.reset();
  if (peerCheck) SetZavroPeerCheck(*c->secure, peerCheck, requireCertificate);
  Wait(c);
  c->secure->async_handshake(asio::ssl::stream_base::server, [this, c](const asio::error_code &ec) {
    if (c->ended) return;
    if (ec) {
      Dropped(c, "TLS handshake failed: " + ec.message());
      return;
    }
    c->gotBytes = true;
    ReadSecure(c);
  });
}

// Takes what has arrived without waiting; waits for more only when the
// command is not complete yet.
void TZavroServerSocket::TServer::ReadPlain(const TConnectionPtr &c) {
  for (;;) {
    size_t at = 0;
    if (!NeedsMore(*c, at)) {
      Serve(c);
      return;
    }
    asio::error_code ec;
    const size_t got = c->plain->read_some(asio::buffer(c->data.data() + at, c->data.size() - at), ec);
    c->data.resize(at + got);
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
      Wait(c);
      c->plain->async_wait(asio::ip::tcp::socket::wait_read, [this, c](const asio::error_code &e) {
        if (c->ended) return;
        if (e)
          Dropped(c, e.message());
        else
          ReadPlain(c);
      });
      return;
    }
    if (ec) {
      // A peer that stops sending early still gets its answer from the
      // handler; one that sent nothing gets nothing.
      if (PeerClosed(ec) && !c->data.empty())
        Serve(c);
      else
        End(c);
      return;
    }
    c->gotBytes = true;
  }
}

void TZavroServerSocket::TServer::ReadSecure(const TConnectionPtr &c) {
  size_t at = 0;
  if (!NeedsMore(*c, at)) {
    Serve(c);
    return;
  }
  c->secure->async_read_some(asio::buffer(c->data.data() + at, c->data.size() - at),
                             [this, c, at](const asio::error_code &ec, size_t got) {
                               if (c->ended) return;
                               c->data.resize(at + got);
                               if (!ec)
                                 ReadSecure(c);
                               else if (PeerClosed(ec) && !c->data.empty())
                                 Serve(c);
                               else
                                 Dropped(c, ec.message());
                             });
}

// The connection waits for its peer: it joins the waiting ones (the oldest
// goes beyond the cap) and gets its deadline.
void TZavroServerSocket::TServer::Wait(const TConnectionPtr &c) {
  if (c->waiting) return;
  c->waiting = true;
  c->place = waiting.insert(waiting.end(), c);
  if (maxWaiting > 0 && waiting.size() > static_cast<size_t>(maxWaiting)) {
    const TConnectionPtr oldest = waiting.front();
    Dbg().Log("[ZavroServer] Too many connections waiting; dropped the oldest from " +
              oldest->peer.address().to_string());
    End(oldest);
  }
  if (!c->timed) SetTimer(c);
}

// Until the first bytes come (with TLS: until the handshake is done) the
// short deadline holds, then the whole one.
void TZavroServerSocket::TServer::SetTimer(const TConnectionPtr &c) {
  c->timed = true;
  const auto whole = c->accepted + std::chrono::milliseconds(connectionMs);
  const auto first = c->accepted + std::chrono::milliseconds(firstBytesMs);
  c->timer.expires_at(c->gotBytes ? whole : std::min(first, whole));
  c->timer.async_wait([this, c, whole](const asio::error_code &ec) {
    if (ec || c->ended) return;
    if (c->gotBytes && Clock::now() < whole)
      SetTimer(c);
    else
      Dropped(c, c->gotBytes ? "deadline passed" : "no bytes in time");
  });
}

void TZavroServerSocket::TServer::Serve(const TConnectionPtr &c) {
  if (c->waiting) {
    waiting.erase(c->place);
    c->waiting = false;
  }
  {
    TZavroServerHandler handler;
    handler.MaxStringLength = maxString;
    handler.OnCommand = onCommand;
    try {
      c->reply = handler.ExecuteReadAhead(std::move(c->data));
    } catch (...) {
      Dbg().Log("[ZavroServer] Connection failed: " + CurrentExceptionText());
    }
  }
  if (c->reply.empty()) {
    End(c);
    return;
  }
  // The reply goes out within the connection's deadline too.
  c->gotBytes = true;
  if (!c->timed) SetTimer(c);
  auto written = [this, c](const asio::error_code &, size_t) {
    if (!c->ended) End(c);
  };
  if (c->secure)
    asio::async_write(*c->secure, asio::buffer(c->reply), written);
  else
    asio::async_write(*c->plain, asio::buffer(c->reply), written);
}

void TZavroServerSocket::TServer::Dropped(const TConnectionPtr &c, const std::string &why) {
  Dbg().Log("[ZavroServer] Connection from " + c->peer.address().to_string() + " dropped (" + why + ")");
  End(c);
}

// Closing the socket ends what the connection waits for; its handlers then
// find it ended and let it go.
void TZavroServerSocket::TServer::End(const TConnectionPtr &c) {
  if (c->ended) return;
  c->ended = true;
  if (c->waiting) {
    waiting.erase(c->place);
    c->waiting = false;
  }
  if (c->timed) c->timer.cancel();
  asio::error_code ignored;
  c->Lowest().close(ignored);
}

TZavroServerSocket::TZavroServerSocket() {
  MaxStringLength = 64 * 1024;  // commands to the listener are a few short texts
}

TZavroServerSocket::~TZavroServerSocket() { Close(); }

void TZavroServerSocket::Open() {
  if (IsOpen()) return;
  const int wanted = FPort;
  try {
    auto server = std::make_unique<TServer>();
    server->onCommand = OnCommand;
    server->fields = CommandFields;
    server->firstBytesMs = FirstBytesTimeoutMs;
    server->connectionMs = ConnectionTimeoutMs;
    server->maxWaiting = MaxWaiting;
    server->maxString = MaxStringLength;
    if (SSL.UseSSL) {
      server->tls = ZavroTlsContext(SSL, true);
      const bool verify = VerifyPeers;
      server->requireCertificate = verify;
      server->peerCheck = [verify](bool preverified, const std::string &subject) {
        Dbg().Log("Verify Peer Certificate: " + subject);
        return verify ? preverified : true;
      };
    }
    asio::ip::tcp::endpoint endpoint(asio::ip::tcp::v4(), static_cast<unsigned short>(wanted));
    if (!BindAddress.empty())
      endpoint = asio::ip::tcp::endpoint(asio::ip::make_address(BindAddress), static_cast<unsigned short>(wanted));
    server->acceptor.open(endpoint.protocol());
    server->acceptor.set_option(asio::socket_base::reuse_address(true));
    server->acceptor.bind(endpoint);
    server->acceptor.listen();
    FPort = server->acceptor.local_endpoint().port();
    if (SSL.UseSSL) Dbg().Log("SSL Server");
    TServer *s = server.get();
    s->Accept();
    s->thread = std::thread([s] {
      for (;;) {
        try {
          s->io.run();
          return;
        } catch (...) {
          Dbg().Log("[ZavroServer] " + CurrentExceptionText());
        }
      }
    });
    FServer = std::move(server);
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
  FServer->io.stop();
  if (FServer->thread.joinable()) FServer->thread.join();
  FServer->waiting.clear();
  FServer.reset();  // the acceptor, then every connection with the context
  FListening.store(false);
  Dbg().Log("Listening on port " + std::to_string(FPort) + " stopped");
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

void TZavroServerHandler::Serve() {
  try {
    CommandCode = ReadInteger();
    Dbg().Log("Handling client command " + std::to_string(CommandCode));
    if (OnCommand)
      OnCommand(*this);
    else
      Reply(-2, "Command not supported " + std::to_string(CommandCode));
  } catch (...) {
    Dbg().Log("[ZavroServer] " + CurrentExceptionText());
    FOut.clear();  // a failed command's answer replaces what it began
    try {
      Reply(-1, "Server Internal Error");
    } catch (...) {
      // The peer may be gone already.
    }
  }
}

void TZavroServerHandler::Execute() {
  Serve();
  Close();
}

std::string TZavroServerHandler::ExecuteReadAhead(std::string bytes) {
  Preload(std::move(bytes));
  FReadAheadOnly = true;
  Serve();
  std::string reply;
  reply.swap(FOut);
  Close();
  return reply;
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
  FSocket->Close();  // no event is read after this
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
  // Handed on before the connection closes: a sender that waits for the
  // close before its next event sees its events arrive in order.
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
