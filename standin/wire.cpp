/*
 * Carries 32-bit integers and length-prefixed strings over one TCP connection, plain or TLS, with
 * blocking calls that have deadlines. Accept or Connect must come first and sets up one of two
 * streams, which the reads and writes then use. Writes only gather bytes in a buffer; Flush sends
 * them, and ReadExact flushes before it waits. All asynchronous socket work goes through Run,
 * which drives the connection's own io_context on the calling thread and turns errors into
 * exceptions.
 */
#include "wire.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>

namespace standin {

namespace {

// A TLS peer that drops TCP without a closing alert gives stream_truncated, so it reads the same
// as a plain end of stream.
std::string ErrorText(const asio::error_code &ec) {
  if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) return "connection closed by peer";
  return ec.message();
}

asio::ip::tcp ProtocolOf(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0 && addr.ss_family == AF_INET6)
    return asio::ip::tcp::v6();
  return asio::ip::tcp::v4();
}

}  // namespace

TConn::TConn() = default;

TConn::~TConn() { Close(); }

// Starts one asynchronous operation and blocks until its handler has run. A timeout of zero or
// less waits without limit.
template <class Start>
void TConn::Run(const char *what, int timeoutMs, Start start) {
  if (FInterrupted.load()) throw std::runtime_error(std::string(what) + ": interrupted");
  bool done = false;
  asio::error_code result;
  start([&](const asio::error_code &ec, auto &&...) {
    result = ec;
    done = true;
  });
  // A context that ran out of work stays stopped, so without this the next run would return at
  // once.
  FIo.restart();
  if (timeoutMs > 0)
    FIo.run_for(std::chrono::milliseconds(timeoutMs));
  else
    FIo.run();
  // The handler refers to locals here, so it must run before the throw. Closing the socket cancels
  // the operation, and the second run delivers that cancelled result.
  if (!done) {
    asio::error_code ignored;
    if (FPlain || FSecure) Lowest().close(ignored);
    FIo.restart();
    FIo.run();
    throw std::runtime_error(std::string(what) + ": deadline passed");
  }
  if (result) throw std::runtime_error(std::string(what) + ": " + ErrorText(result));
}

void TConn::Accept(int fd, asio::ssl::context *tls, int timeoutMs) {
  TimeoutMs = timeoutMs;
  if (tls) {
    FSecure.emplace(FIo, *tls);
    // From here the socket owns the descriptor and closes it.
    FSecure->next_layer().assign(ProtocolOf(fd), fd);
  } else {
    FPlain.emplace(FIo);
    FPlain->assign(ProtocolOf(fd), fd);
  }
  asio::error_code ec;
  auto ep = Lowest().remote_endpoint(ec);
  if (!ec) FPeer = ep.address().to_string();
  if (tls) Run("handshake", TimeoutMs, [&](auto h) { FSecure->async_handshake(asio::ssl::stream_base::server, h); });
}

void TConn::Connect(const std::string &host, int port, asio::ssl::context *tls, int timeoutMs) {
  TimeoutMs = timeoutMs;
  if (tls)
    FSecure.emplace(FIo, *tls);
  else
    FPlain.emplace(FIo);
  asio::error_code ec;
  auto address = asio::ip::make_address(host, ec);
  // Only numeric addresses pass, as no name lookup is done.
  if (ec) throw std::runtime_error("connect: bad address " + host);
  asio::ip::tcp::endpoint ep(address, static_cast<unsigned short>(port));
  Run("connect", TimeoutMs, [&](auto h) { Lowest().async_connect(ep, h); });
  Lowest().set_option(asio::ip::tcp::no_delay(true), ec);
  FPeer = host;
  if (tls) Run("handshake", TimeoutMs, [&](auto h) { FSecure->async_handshake(asio::ssl::stream_base::client, h); });
}

void TConn::ReadExact(char *data, size_t n) {
  Flush();
  Run("read", TimeoutMs, [&](auto h) {
    if (FSecure)
      asio::async_read(*FSecure, asio::buffer(data, n), h);
    else
      asio::async_read(*FPlain, asio::buffer(data, n), h);
  });
  FBytesRead += n;
}

int32_t TConn::ReadInt() {
  unsigned char b[4];
  ReadExact(reinterpret_cast<char *>(b), 4);
  return static_cast<int32_t>((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]));
}

// Grows the string as data arrives, so a large declared length alone doesn't reserve that memory.
// A length of 150000, if within kMaxString, is read as 65536, 65536 and 18928 bytes, each with its
// own timeout.
std::string TConn::ReadStr() {
  int32_t n = ReadInt();
  if (n < 0 || n > kMaxString) throw std::runtime_error("bad string length " + std::to_string(n));
  std::string s;
  size_t got = 0;
  while (got < size_t(n)) {
    size_t chunk = std::min<size_t>(64 * 1024, size_t(n) - got);
    s.resize(got + chunk);
    ReadExact(s.data() + got, chunk);
    got += chunk;
  }
  return s;
}

void TConn::WriteInt(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  // High byte first, as ReadInt expects: 258 goes out as 00 00 01 02.
  char b[4] = {char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
  FOut.append(b, 4);
}

void TConn::WriteStr(const std::string &s) {
  WriteInt(static_cast<int32_t>(s.size()));
  FOut += s;
}

void TConn::WriteRaw(const std::string &bytes) { FOut += bytes; }

void TConn::Flush() {
  if (FOut.empty()) return;
  std::string out;
  // Empties the buffer before sending, so a failed write isn't repeated by a later Flush.
  out.swap(FOut);
  Run("write", TimeoutMs, [&](auto h) {
    if (FSecure)
      asio::async_write(*FSecure, asio::buffer(out), h);
    else
      asio::async_write(*FPlain, asio::buffer(out), h);
  });
}

void TConn::WaitPeerClose(int timeoutMs) {
  char sink[256];
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Must return at zero, since Run would take that as no limit.
    if (left.count() <= 0) return;
    try {
      Run("wait", static_cast<int>(left.count()), [&](auto h) {
        if (FSecure)
          FSecure->async_read_some(asio::buffer(sink), h);
        else
          FPlain->async_read_some(asio::buffer(sink), h);
      });
    } catch (const std::exception &) {
      return;  // closed, interrupted or deadline
    }
  }
}

void TConn::DiscardInput() {
  if (!FPlain && !FSecure) return;
  asio::error_code ec;
  // Makes the read fail once nothing is waiting, which ends the loop. Under TLS this takes
  // undecrypted bytes, so the session can't be read afterwards.
  Lowest().non_blocking(true, ec);
  char sink[4096];
  while (!ec) Lowest().read_some(asio::buffer(sink), ec);
}

void TConn::Interrupt() {
  // The flag refuses later operations; the posted close cancels one just starting, even if its
  // restart clears the stop.
  FInterrupted.store(true);
  asio::post(FIo, [this] {
    asio::error_code ignored;
    if (FPlain || FSecure) Lowest().close(ignored);
  });
  FIo.stop();
}

void TConn::Close() {
  asio::error_code ignored;
  if (FPlain || FSecure) Lowest().close(ignored);
  FSecure.reset();
  FPlain.reset();
}

std::string Quote(const std::string &bytes) {
  static const char *hex = "0123456789abcdef";
  std::string out = "\"";
  // Unsigned, so bytes from 0x80 up give valid indexes into hex; a newline becomes \x0a.
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += char(c);
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  out += '"';
  return out;
}

}  // namespace standin
