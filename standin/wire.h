// Framing of the Korvalde protocol for the stand-in: Integer = 4 bytes signed
// big-endian, String = Integer byte length + raw bytes. Every connection runs
// on its own io_context so each read and write has a deadline.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include <asio.hpp>
#include <asio/ssl.hpp>

namespace standin {

// Strings longer than this (or negative) are a protocol error.
constexpr int32_t kMaxString = 16 * 1024 * 1024;

class TConn {
public:
  TConn();
  ~TConn();
  TConn(const TConn &) = delete;
  TConn &operator=(const TConn &) = delete;

  // Listening side: takes over an accepted native socket; with tls, runs the
  // server handshake.
  void Accept(int nativeSocket, asio::ssl::context *tls, int timeoutMs);
  // Connecting side (event delivery, relayed service requests).
  void Connect(const std::string &host, int port, asio::ssl::context *tls, int timeoutMs);

  int32_t ReadInt();
  std::string ReadStr();
  void WriteInt(int32_t v);
  void WriteStr(const std::string &s);
  void WriteRaw(const std::string &bytes);
  void Flush();
  // Waits until the peer closes, the deadline passes or Interrupt.
  void WaitPeerClose(int timeoutMs);
  // Reads and drops whatever has arrived, without waiting: closing with
  // unread bytes would reset the connection and could cost the peer the
  // data it has not read yet.
  void DiscardInput();
  // Thread-safe: aborts whatever the connection is doing.
  void Interrupt();
  void Close();

  size_t BytesRead() const { return FBytesRead; }
  std::string PeerAddress() const { return FPeer; }
  int TimeoutMs = 30000;

private:
  asio::ip::tcp::socket &Lowest() { return FSecure ? FSecure->next_layer() : *FPlain; }
  void ReadExact(char *data, size_t n);
  template <class Start>
  void Run(const char *what, int timeoutMs, Start start);

  asio::io_context FIo;
  std::optional<asio::ip::tcp::socket> FPlain;
  std::optional<asio::ssl::stream<asio::ip::tcp::socket>> FSecure;
  std::atomic<bool> FInterrupted{false};
  std::string FOut;
  size_t FBytesRead = 0;
  std::string FPeer;
};

// Escapes a byte string for the request log: printable ASCII as is, quote
// and backslash escaped, everything else as \xHH.
std::string Quote(const std::string &bytes);

}  // namespace standin
