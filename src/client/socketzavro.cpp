#include "socketzavro.h"

#include "socketzavro_tls.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <tuple>

namespace {

using Clock = std::chrono::steady_clock;

std::string ErrorText(const asio::error_code &ec) {
  if (ec == asio::error::eof) return "Connection closed by peer";
  if (ec == asio::ssl::error::stream_truncated) return "Connection closed by peer";
  return ec.message();
}

// An io_context per thread, lent to one socket at a time: making one costs
// several system calls (an epoll set, an event and a timer descriptor), as
// many as a whole request on loopback.
std::unique_ptr<asio::io_context> &SpareContext() {
  thread_local std::unique_ptr<asio::io_context> spare;
  return spare;
}

std::unique_ptr<asio::io_context> TakeContext() {
  if (std::unique_ptr<asio::io_context> &spare = SpareContext()) return std::move(spare);
  return std::make_unique<asio::io_context>(1);
}

}  // namespace

// The asio side of a socket: an io_context used by this socket alone while it
// lives, so every operation can run with a deadline on the calling thread.
struct TZavroAbstractSocket::TTransport {
  std::unique_ptr<asio::io_context> context = TakeContext();
  asio::io_context &io = *context;
  std::shared_ptr<asio::ssl::context> tls;
  std::optional<asio::ip::tcp::socket> plain;
  std::optional<asio::ssl::stream<asio::ip::tcp::socket>> secure;
  std::atomic<bool> interrupted{false};

  asio::ip::tcp::socket &Lowest() { return secure ? secure->next_layer() : *plain; }
  bool HasSocket() const { return plain.has_value() || secure.has_value(); }

  void CloseLowest() {
    if (!HasSocket()) return;
    asio::error_code ignored;
    Lowest().close(ignored);
  }

  void Reset() {
    CloseLowest();
    secure.reset();
    plain.reset();
    tls.reset();
  }

  ~TTransport() {
    Reset();
    // What is still queued (an interrupt after the last operation) runs now,
    // while this transport lives; then the context is clean for the next one.
    io.restart();
    io.poll();
    io.restart();
    std::unique_ptr<asio::io_context> &spare = SpareContext();
    if (!spare) spare = std::move(context);
  }

  // Runs one asynchronous operation to its end or to the deadline.
  // onTimeout aborts the operation when the deadline passes; by default the
  // socket is closed.
  template <class Start>
  void Run(const char *what, Clock::time_point deadline, int timeoutMs, Start start,
           const std::function<void()> &onTimeout = {}) {
    const bool limited = timeoutMs > 0;
    if (interrupted.load()) throw std::runtime_error(std::string(what) + ": interrupted");
    bool done = false;
    asio::error_code result;
    start([&done, &result](const asio::error_code &ec, auto &&...) {
      result = ec;
      done = true;
    });
    io.restart();
    if (limited) {
      // Returns when the operation is done (out of work) or at the deadline.
      if (deadline > Clock::now()) io.run_until(deadline);
    } else {
      io.run();
    }
    if (!done) {
      if (onTimeout)
        onTimeout();
      else
        CloseLowest();  // aborts the operation; drain its handler
      io.restart();
      io.run();
      throw EZavroTimeout(std::string(what) + " timed out after " + std::to_string(timeoutMs) + " ms");
    }
    if (result) {
      if (interrupted.load()) throw std::runtime_error(std::string(what) + ": interrupted");
      throw std::runtime_error(std::string(what) + ": " + ErrorText(result));
    }
  }
};

namespace {

void ConfigureContext(asio::ssl::context &ctx, const TZavroSSL &ssl, bool server) {
  ctx.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                  asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                  asio::ssl::context::no_tlsv1_1);
  SSL_CTX_set_min_proto_version(ctx.native_handle(), TLS1_2_VERSION);
  if (!ssl.CAFile.empty())
    ctx.load_verify_file(ssl.CAFile);
  else
    ctx.set_default_verify_paths();
  if (!ssl.CertFile.empty()) ctx.use_certificate_chain_file(ssl.CertFile);
  if (!ssl.KeyFile.empty()) ctx.use_private_key_file(ssl.KeyFile, asio::ssl::context::pem);
  // The client checks the server against the CA file; the listening side
  // takes any client, as the server does not present client certificates
  // for events.
  ctx.set_verify_mode(server ? asio::ssl::verify_none : asio::ssl::verify_peer);
  // One exchange per connection: session tickets would never be used, and
  // a peer that closes with them unread resets the connection.
  if (server) SSL_CTX_set_num_tickets(ctx.native_handle(), 0);
}

asio::ip::tcp Protocol(int nativeSocket) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(nativeSocket, reinterpret_cast<sockaddr *>(&addr), &len) == 0 && addr.ss_family == AF_INET6)
    return asio::ip::tcp::v6();
  return asio::ip::tcp::v4();
}

}  // namespace

// Loading the CA, certificate and key files costs far more than a loopback
// request, so a context is made once per SSL setting and shared by the
// connections that use it.
std::shared_ptr<asio::ssl::context> ZavroTlsContext(const TZavroSSL &ssl, bool server) {
  auto stamp = [](const std::string &file) {
    struct stat st{};
    if (file.empty() || ::stat(file.c_str(), &st) != 0) return std::tuple<long long, long long, long long>(-1, 0, 0);
    return std::tuple<long long, long long, long long>(static_cast<long long>(st.st_size),
                                                       static_cast<long long>(st.st_mtim.tv_sec),
                                                       static_cast<long long>(st.st_mtim.tv_nsec));
  };
  using TKey = std::tuple<bool, std::string, std::string, std::string, std::tuple<long long, long long, long long>,
                          std::tuple<long long, long long, long long>, std::tuple<long long, long long, long long>>;
  const TKey key{server,          ssl.CAFile,          ssl.CertFile,       ssl.KeyFile,
                 stamp(ssl.CAFile), stamp(ssl.CertFile), stamp(ssl.KeyFile)};
  static std::mutex lock;
  static std::map<TKey, std::shared_ptr<asio::ssl::context>> cache;
  {
    std::lock_guard<std::mutex> guard(lock);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
  }
  auto ctx = std::make_shared<asio::ssl::context>(server ? asio::ssl::context::tls_server
                                                         : asio::ssl::context::tls_client);
  ConfigureContext(*ctx, ssl, server);  // a file that does not load throws, and nothing is kept
  std::lock_guard<std::mutex> guard(lock);
  if (cache.size() >= 16) cache.clear();  // settings seldom change; old ones just go
  cache.emplace(key, ctx);
  return ctx;
}

void SetZavroPeerCheck(asio::ssl::stream<asio::ip::tcp::socket> &stream,
                       const std::function<bool(bool preverified, const std::string &subject)> &check,
                       bool requireCertificate) {
  stream.set_verify_mode(asio::ssl::verify_peer | (requireCertificate ? asio::ssl::verify_fail_if_no_peer_cert : 0));
  stream.set_verify_callback([check](bool preverified, asio::ssl::verify_context &ctx) {
    std::string subject;
    if (X509 *cert = X509_STORE_CTX_get_current_cert(ctx.native_handle())) {
      char buf[512];
      X509_NAME_oneline(X509_get_subject_name(cert), buf, sizeof buf);
      subject = buf;
    }
    return check(preverified, subject);
  });
}

// ---------------------------------------------------------------- TZavroAbstractSocket

TZavroAbstractSocket::TZavroAbstractSocket() : FTransport(std::make_unique<TTransport>()) {}

TZavroAbstractSocket::~TZavroAbstractSocket() { CloseTransport(); }

void TZavroAbstractSocket::CloseTransport() {
  FOut.clear();
  FIn.clear();
  FInPos = 0;
  FTransport->Reset();
}

void TZavroAbstractSocket::Interrupt() {
  TTransport *t = FTransport.get();
  t->interrupted.store(true);
  // Runs inside the next (or the current) operation on the owning thread.
  asio::post(t->io, [t] { t->CloseLowest(); });
}

void TZavroAbstractSocket::SetDeadlineAfter(int ms) {
  FHasDeadline = ms > 0;
  FDeadlineMs = ms;
  if (FHasDeadline) FDeadline = Clock::now() + std::chrono::milliseconds(ms);
}

void TZavroAbstractSocket::SetDeadline(Clock::time_point deadline, int spanMs) {
  FHasDeadline = true;
  FDeadline = deadline;
  FDeadlineMs = spanMs;
}

void TZavroAbstractSocket::Preload(std::string bytes) {
  FIn = std::move(bytes);
  FInPos = 0;
}

Clock::time_point TZavroAbstractSocket::OperationDeadline(int &spanMs) const {
  if (FHasDeadline) {
    spanMs = FDeadlineMs;
    return FDeadline;
  }
  spanMs = TimeoutMs;
  return Clock::now() + std::chrono::milliseconds(TimeoutMs);
}

void TZavroAbstractSocket::ConnectTransport(const std::string &host, int port) {
  TTransport &t = *FTransport;
  t.Reset();
  int span = 0;
  const auto deadline = OperationDeadline(span);
  asio::error_code notNumeric;
  const asio::ip::address address = asio::ip::make_address(host, notNumeric);
  if (SSL.UseSSL) {
    t.tls = ZavroTlsContext(SSL, false);
    t.secure.emplace(t.io, *t.tls);
    // OpenSSL checks the name or address as part of the chain, so a mismatch
    // comes back as a verification result with its reason.
    ::SSL *native = t.secure->native_handle();
    if (notNumeric) {
      SSL_set_tlsext_host_name(native, host.c_str());
      SSL_set1_host(native, host.c_str());
    } else {
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(native), host.c_str());
    }
  } else {
    t.plain.emplace(t.io);
  }
  if (!notNumeric) {
    // A numeric address needs no resolver (whose thread costs more than a
    // loopback request).
    const asio::ip::tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    t.Run("Connect", deadline, span, [&](auto handler) { t.Lowest().async_connect(endpoint, handler); });
  } else {
    asio::ip::tcp::resolver resolver(t.io);
    asio::ip::tcp::resolver::results_type endpoints;
    t.Run("Resolve", deadline, span, [&](auto handler) {
      resolver.async_resolve(host, std::to_string(port),
                             [&endpoints, handler](const asio::error_code &ec,
                                                   asio::ip::tcp::resolver::results_type r) mutable {
                               endpoints = std::move(r);
                               handler(ec);
                             });
    }, [&resolver] { resolver.cancel(); });
    t.Run("Connect", deadline, span, [&](auto handler) {
      asio::async_connect(t.Lowest(), endpoints,
                          [handler](const asio::error_code &ec, const asio::ip::tcp::endpoint &) mutable {
                            handler(ec);
                          });
    });
  }
  t.Lowest().set_option(asio::ip::tcp::no_delay(true));
}

void TZavroAbstractSocket::AttachAccepted(int nativeSocket) {
  TTransport &t = *FTransport;
  t.Reset();
  if (SSL.UseSSL) {
    try {
      t.tls = ZavroTlsContext(SSL, true);
      t.secure.emplace(t.io, *t.tls);
    } catch (...) {
      ::close(nativeSocket);  // not yet owned by a socket
      throw;
    }
    t.secure->next_layer().assign(Protocol(nativeSocket), nativeSocket);
    if (OnVerifyPeer) SetZavroPeerCheck(*t.secure, OnVerifyPeer, RequirePeerCertificate);
    int span = 0;
    const auto deadline = OperationDeadline(span);
    t.Run("Handshake", deadline, span, [&](auto handler) {
      t.secure->async_handshake(asio::ssl::stream_base::server, handler);
    });
  } else {
    t.plain.emplace(t.io);
    t.plain->assign(Protocol(nativeSocket), nativeSocket);
  }
}

void TZavroAbstractSocket::Flush() {
  if (FOut.empty() || FReadAheadOnly) return;
  TTransport &t = *FTransport;
  if (!t.HasSocket()) throw std::runtime_error("Write: not connected");
  std::string out;
  out.swap(FOut);
  int span = 0;
  const auto deadline = OperationDeadline(span);
  t.Run("Write", deadline, span, [&](auto handler) {
    if (t.secure)
      asio::async_write(*t.secure, asio::buffer(out), handler);
    else
      asio::async_write(*t.plain, asio::buffer(out), handler);
  });
}

namespace {

// Reads at least atLeast bytes into data (room for capacity); returns how
// many came.
size_t ReadAtLeast(TZavroAbstractSocket::TTransport &t, char *data, size_t atLeast, size_t capacity,
                   Clock::time_point deadline, int spanMs) {
  if (!t.HasSocket()) throw std::runtime_error("Read: not connected");
  size_t got = 0;
  t.Run("Read", deadline, spanMs, [&](auto handler) {
    auto done = [&got, handler](const asio::error_code &ec, size_t n) mutable {
      got = n;
      handler(ec);
    };
    if (t.secure)
      asio::async_read(*t.secure, asio::buffer(data, capacity), asio::transfer_at_least(atLeast), done);
    else
      asio::async_read(*t.plain, asio::buffer(data, capacity), asio::transfer_at_least(atLeast), done);
  });
  return got;
}

// A reply's small fields (codes, lengths, short texts) usually arrive
// together: one read takes them all instead of one read each.
constexpr size_t kReadAhead = 4096;

}  // namespace

void TZavroAbstractSocket::ReadBytes(char *data, size_t size, Clock::time_point deadline, int spanMs) {
  const size_t buffered = std::min(size, FIn.size() - FInPos);
  if (buffered > 0) {
    std::copy_n(FIn.data() + FInPos, buffered, data);
    FInPos += buffered;
    data += buffered;
    size -= buffered;
  }
  if (size == 0) return;
  if (FReadAheadOnly) throw EZavroProtocolError("Command cut short");
  if (size >= kReadAhead) {
    ReadAtLeast(*FTransport, data, size, size, deadline, spanMs);
    return;
  }
  FIn.resize(kReadAhead);
  FInPos = 0;
  try {
    FIn.resize(ReadAtLeast(*FTransport, FIn.data(), size, kReadAhead, deadline, spanMs));
  } catch (...) {
    FIn.clear();
    throw;
  }
  std::copy_n(FIn.data(), size, data);
  FInPos = size;
}

int32_t TZavroAbstractSocket::ReadInteger() {
  Flush();
  unsigned char b[4];
  int span = 0;
  const auto deadline = OperationDeadline(span);
  ReadBytes(reinterpret_cast<char *>(b), 4, deadline, span);
  uint32_t v = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
  return static_cast<int32_t>(v);
}

std::string TZavroAbstractSocket::ReadString() {
  const int32_t n = ReadInteger();
  if (n < 0 || n > MaxStringLength)
    throw EZavroProtocolError("Bad string length " + std::to_string(n));
  // Grow with the data that actually arrives rather than trusting the
  // announced length up front.
  constexpr size_t kChunk = 64 * 1024;
  std::string text;
  size_t got = 0;
  const size_t total = static_cast<size_t>(n);
  // Without a deadline the limit holds for the whole text, not per chunk.
  int span = 0;
  const auto deadline = OperationDeadline(span);
  while (got < total) {
    const size_t chunk = std::min(kChunk, total - got);
    text.resize(got + chunk);
    ReadBytes(text.data() + got, chunk, deadline, span);
    got += chunk;
  }
  return text;
}

void TZavroAbstractSocket::WriteInteger(int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
  FOut.append(b, 4);
}

void TZavroAbstractSocket::WriteString(const std::string &text) {
  if (text.size() > static_cast<size_t>(INT32_MAX)) throw EZavroProtocolError("String too long to send");
  WriteInteger(static_cast<int32_t>(text.size()));
  FOut.append(text);
}

// ---------------------------------------------------------------- TZavroClientSocket

TZavroClientSocket::~TZavroClientSocket() { Close(); }

void TZavroClientSocket::Open() {
  if (FConnected) return;
  try {
    ConnectTransport(FHost, FPort);
    FConnected = true;
    if (SSL.UseSSL) {
      // The TCP connection stands; a failing handshake is a failure with the
      // server, not a failure to connect, unless the server's certificate is
      // refused: then no trusted connection ever stood.
      TTransport &t = *FTransport;
      int span = 0;
      const auto deadline = OperationDeadline(span);
      try {
        t.Run("Handshake", deadline, span, [&](auto handler) {
          t.secure->async_handshake(asio::ssl::stream_base::client, handler);
        });
      } catch (const EZavroTimeout &) {
        throw;
      } catch (const std::exception &) {
        const long verified = SSL_get_verify_result(t.secure->native_handle());
        if (verified == X509_V_OK) throw;
        FConnected = false;
        CloseTransport();
        throw EZavroCertificateError(std::string("Certificate verification failed: ") +
                                     X509_verify_cert_error_string(verified));
      }
    }
  } catch (...) {
    if (!FConnected) {
      ResultCode = -1;
      if (OnError) OnError(*this);
    }
    throw;
  }
}

void TZavroClientSocket::Close() {
  FConnected = false;
  CloseTransport();
}

// ---------------------------------------------------------------- TJobClient

TJobClient::TJobClient() = default;
TJobClient::~TJobClient() = default;

void TJobClient::SetConnection(const TZavroConnectionSettings &settings) {
  Host = settings.Host;
  Port = settings.Port;
  TimeoutMs = settings.TimeoutMs;
  SSL = settings.SSL;
}

void TJobClient::Execute() {
  const std::string where = TargetName + "/" + Host + ":" + std::to_string(Port);
  try {
    auto socket = std::make_unique<TZavroClientSocket>();
    socket->TimeoutMs = TimeoutMs;
    // One deadline for the whole request, not one per read.
    socket->SetDeadlineAfter(TimeoutMs);
    socket->SetHost(Host);
    socket->SetPort(Port);
    socket->SSL = SSL;
    socket->MaxStringLength = MaxStringLength;
    {
      std::lock_guard<std::mutex> guard(FSocketLock);
      FSocket = std::move(socket);
      if (IsCancelled()) FSocket->Interrupt();
    }
    FSocket->Open();
    FSocket->WriteInteger(CommandCode);
    FSocket->WriteString(SessionKey);
    WriteArgs();
    FSocket->Flush();
    if (!IsCancelled()) ReadReply();
  } catch (const std::exception &e) {
    if (FSocket && FSocket->IsOpen()) {
      FResultCode = -4;
      FReplyText = "Timeout with " + where + " (" + e.what() + ")";
    } else {
      FResultCode = -3;
      FReplyText = "Cannot connect to " + where + " (" + e.what() + ")";
    }
  }
  {
    std::lock_guard<std::mutex> guard(FSocketLock);
    FSocket.reset();
  }
  if (IsCancelled()) {
    FResultCode = -5;
    FReplyText = "Request to " + where + " canceled by the user.";
  }
}

void TJobClient::Cancel() {
  TJob::Cancel();
  std::lock_guard<std::mutex> guard(FSocketLock);
  if (FSocket) FSocket->Interrupt();
}

void TJobClient::DeliverResult() {
  if (Failed()) {
    if (OnError) OnError(*this, FResultCode, FReplyText);
    return;
  }
  ApplyResult();
  if (OnSuccess) OnSuccess(*this, FReplyText);
}

// ---------------------------------------------------------------- TJobOpClient

void TJobOpClient::ReadReply() {
  FResultCode = Socket().ReadInteger();
  FReplyText = Socket().ReadString();
}
