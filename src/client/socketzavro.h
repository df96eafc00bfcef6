// Wire framing of the server protocol and the request job.
//
// Integer = 4 bytes, signed, big-endian. String = Integer byte length, then
// the raw bytes. One request per connection: command code, session key,
// arguments; the reply is a result code and a text.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "model/base/jobmgr.h"

// The SSL record, in the order the settings hand it out.
struct TZavroSSL {
  bool UseSSL = false;
  std::string KeyFile;
  std::string CertFile;
  std::string CAFile;
};

// Where and how a request connects. The session fills it from the settings
// store; every field has the value a fresh job starts with.
struct TZavroConnectionSettings {
  std::string Host = "127.0.0.1";
  int Port = 8989;
  int TimeoutMs = 10000;  // bounds a whole request: connect, write and the whole reply
  TZavroSSL SSL;
};

// Bad framing from the peer (a negative or oversized String length).
class EZavroProtocolError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A connect, read or write that did not finish within the timeout.
class EZavroTimeout : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The peer's TLS certificate failed verification (untrusted, expired, made
// out to another host); the text names the reason.
class EZavroCertificateError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A framed connection over plain TCP or TLS (1.2 or later).
class TZavroAbstractSocket {
public:
  // Longest String accepted from the wire; longer or negative is a protocol error.
  static constexpr int32_t kMaxStringLength = 64 * 1024 * 1024;

  TZavroAbstractSocket();
  virtual ~TZavroAbstractSocket();
  TZavroAbstractSocket(const TZavroAbstractSocket &) = delete;
  TZavroAbstractSocket &operator=(const TZavroAbstractSocket &) = delete;

  std::function<void(TZavroAbstractSocket &socket)> OnError;  // opening failed
  int ResultCode = 0;     // -1 after a failed connect, -2 after a failed listen
  // Limit of each operation while no deadline is set; <= 0 waits without limit.
  int TimeoutMs = 10000;
  TZavroSSL SSL;
  int32_t MaxStringLength = kMaxStringLength;

  // From now on every operation ends by this point in time, however many
  // there are: a peer that trickles its bytes cannot stretch the exchange.
  void SetDeadlineAfter(int ms);
  // The same with the point in time given; spanMs names it in messages.
  void SetDeadline(std::chrono::steady_clock::time_point deadline, int spanMs);
  void ClearDeadline() { FHasDeadline = false; }

  virtual std::string GetHost() const = 0;
  virtual void SetHost(const std::string &host) = 0;
  virtual int GetPort() const = 0;
  virtual void SetPort(int port) = 0;
  virtual bool IsOpen() const = 0;
  virtual void Open() = 0;
  virtual void Close() = 0;

  int32_t ReadInteger();
  std::string ReadString();
  // Writes are collected and sent by Flush, and before every read.
  void WriteInteger(int32_t value);
  void WriteString(const std::string &text);
  void Flush();

  // Aborts the connection from any thread: a blocked operation ends at once
  // with an error, and later ones fail.
  void Interrupt();

  // Serves an accepted connection (the listening side): takes over the
  // native socket and, when SSL.UseSSL is set, runs the server handshake with
  // the certificate, key and CA files of the SSL record.
  void AttachAccepted(int nativeSocket);
  // Bytes already taken from the connection; reads return them first.
  void Preload(std::string bytes);
  // The listening side's check of a peer certificate, with the result of the
  // check against the CA file and the certificate's subject; its answer
  // decides. Unset: peers are not asked for a certificate.
  std::function<bool(bool preverified, const std::string &subject)> OnVerifyPeer;
  // With OnVerifyPeer set: a peer without a certificate is refused.
  bool RequirePeerCertificate = false;

  struct TTransport;  // the asio side, private to the implementation

protected:
  void ConnectTransport(const std::string &host, int port);
  void CloseTransport();

  std::unique_ptr<TTransport> FTransport;
  std::string FOut;  // pending writes
  std::string FIn;   // preloaded input not yet read
  size_t FInPos = 0;
  // Served from bytes read ahead, without a connection of its own: reads end
  // with those bytes, and writes wait in FOut for the owner to send.
  bool FReadAheadOnly = false;
  bool FHasDeadline = false;
  std::chrono::steady_clock::time_point FDeadline;
  int FDeadlineMs = 0;  // the span the deadline was set for, for messages

  // The end and the span of the next operation.
  std::chrono::steady_clock::time_point OperationDeadline(int &spanMs) const;
  // Preloaded bytes first, then the connection.
  void ReadBytes(char *data, size_t size, std::chrono::steady_clock::time_point deadline, int spanMs);
};

class TZavroClientSocket : public TZavroAbstractSocket {
public:
  TZavroClientSocket() = default;
  ~TZavroClientSocket() override;

  std::string GetHost() const override { return FHost; }
  void SetHost(const std::string &host) override { FHost = host; }
  int GetPort() const override { return FPort; }
  void SetPort(int port) override { FPort = port; }
  // Connected once the TCP connection stood; a peer that closes later does
  // not change it (a failure then is a failure "with" the server, not a
  // failure to connect).
  bool IsOpen() const override { return FConnected; }
  void Open() override;
  void Close() override;

private:
  std::string FHost;
  int FPort = 0;
  bool FConnected = false;
};

// One server request: connect, write the header and the arguments, read the
// reply, close. Runs on a worker thread in threaded job queues.
class TJobClient : public TJob {
public:
  using TSuccessEvent = std::function<void(TJobClient &job, const std::string &reply)>;
  using TErrorEvent = std::function<void(TJobClient &job, int code, const std::string &text)>;
  using TReplyHook = std::function<void(TJobClient &job)>;

  TJobClient();
  ~TJobClient() override;

  // Fields of the request. The session fills them before queuing.
  int TimeoutMs = 10000;
  int32_t CommandCode = 0;
  int Port = 0;
  std::string Host;
  std::string TargetName;  // shown before the host in messages
  std::string SessionKey;
  TZavroSSL SSL;
  int32_t MaxStringLength = TZavroAbstractSocket::kMaxStringLength;

  TSuccessEvent OnSuccess;
  TErrorEvent OnError;
  // Where the reply is merged into the live model; called by ApplyResult on
  // the GUI thread before OnSuccess.
  TReplyHook OnApplyResult;

  void SetConnection(const TZavroConnectionSettings &settings);

  int ResultCode() const { return FResultCode; }
  const std::string &ReplyText() const { return FReplyText; }
  bool Failed() const { return FResultCode != 0; }
  void SetResult(int code, const std::string &text) {
    FResultCode = code;
    FReplyText = text;
  }

  void Execute() override;
  // Also aborts a connect, read or write in progress, so a cancelled job
  // ends promptly.
  void Cancel() override;

  // Hooks of the descendants.
  virtual void ReadReply() {}
  virtual void WriteArgs() {}
  virtual void ApplyResult() {
    if (OnApplyResult) OnApplyResult(*this);
  }
  virtual void ApplyFailure() {}

  // The usual completion on the GUI thread: ApplyResult and OnSuccess on
  // success, OnError on failure.
  void DeliverResult();

protected:
  // The connection, alive only during Execute (on the worker).
  TZavroClientSocket &Socket() { return *FSocket; }

  int FResultCode = 0;
  std::string FReplyText;

private:
  std::mutex FSocketLock;  // Cancel (GUI thread) against Execute (worker)
  std::unique_ptr<TZavroClientSocket> FSocket;
};

// A request with a description and the standard reply: result code, text.
class TJobOpClient : public TJobClient {
public:
  std::string Description;  // shown in the status bar while it runs

  void ReadReply() override;
};
