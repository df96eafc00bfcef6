// The event callback server: while the monitor watches an instance, the
// server connects to this listener and pushes the instance's state changes
// (command 40). The listener's thread only reads the event; its values are
// handed to the GUI thread, where the live model is searched and the owner
// is told.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/socketzavro.h"

class IGuiDispatcher;
class TZavroClient;
class TZQRLiveDataModel;
class TZQRLiveInstance;
class TZavroServerHandler;

// A listening socket whose connections are served asynchronously on one
// thread of its own: a connection holds nothing but its socket while its
// bytes are on their way, so idle or trickling peers cannot hold up anyone
// else. A command is read whole (CommandFields) before its handler runs.
class TZavroServerSocket : public TZavroAbstractSocket {
public:
  using TCommandEvent = std::function<void(TZavroServerHandler &handler)>;
  // The fields a command sends after its code, in order: 'i' an Integer,
  // 's' a String.
  using TCommandFields = std::function<std::string(int32_t code)>;

  TZavroServerSocket();
  ~TZavroServerSocket() override;

  // Read when the socket opens; changes later wait for the next Open.
  TCommandEvent OnCommand;  // given to every connection, run on the serving thread
  // Address to listen on; empty listens on all interfaces.
  std::string BindAddress;
  // A connection's first bytes (with TLS: its whole handshake) must come
  // within this; an idle peer is dropped then.
  int FirstBytesTimeoutMs = 2000;
  // A connection's whole time, from accepting it to closing it; a peer
  // still sending at the end is dropped.
  int ConnectionTimeoutMs = 10000;
  // Connections whose command has not fully arrived; beyond this the oldest
  // is dropped, so a flood of idle peers cannot run the program out of files.
  int MaxWaiting = 256;
  // What is read ahead of the handler; unset: the code only.
  TCommandFields CommandFields;
  // With TLS: false takes any peer certificate (and none), logging its
  // subject; true lets in only peers with a certificate signed by the CA file.
  bool VerifyPeers = false;

  std::string GetHost() const override { return "localhost"; }
  void SetHost(const std::string &) override {}
  // The listening port; after Open with port 0, the port the system chose.
  int GetPort() const override { return FPort; }
  void SetPort(int port) override { FPort = port; }
  bool IsOpen() const override { return FListening.load(); }
  void Open() override;
  void Close() override;

  struct TServer;      // the asio side
  struct TConnection;  // one accepted connection

private:
  int FPort = 0;
  std::atomic<bool> FListening{false};
  std::unique_ptr<TServer> FServer;
};

// One accepted connection's command: reads the command code and hands the
// rest to the command handler.
class TZavroServerHandler : public TZavroClientSocket {
public:
  int32_t CommandCode = 0;
  TZavroServerSocket::TCommandEvent OnCommand;

  void Open() override {}
  void Close() override;
  // Serves the command over the attached connection, then closes it.
  virtual void Execute();
  // Serves a command read ahead whole: reads end with these bytes (a
  // command cut short fails), and the reply comes back for the caller to send.
  std::string ExecuteReadAhead(std::string bytes);
  // Replies with a result code and a text.
  void Reply(int32_t code, const std::string &text);

private:
  void Serve();
};

// One state-change event as the server sends it.
struct TZavroEvent {
  int32_t Leading = 0;  // carried, not interpreted
  std::string Address;
  int32_t State = 0;
  std::string Text1;
  std::string Text2;
  // From the address.
  std::string POID, TOID, IOID;
};

// Splits an event address: with four parts the first is dropped, three parts
// are POID, TOID and IOID; false (ids empty) for any other count or an empty id.
bool SplitEventAddress(const std::string &address, std::string &poid, std::string &toid, std::string &ioid);

class TZavroEventClient {
public:
  using TInstanceEvent = std::function<void(TZavroEventClient &listener, TZQRLiveInstance &instance)>;
  using TEventHook = std::function<void(TZavroEventClient &listener, const TZavroEvent &event)>;
  static constexpr int kDefaultPort = 12345;
  static constexpr int kMask = 31;

  // dispatcher: the GUI thread's (null: the program's GUI dispatcher).
  TZavroEventClient(TZavroClient *session, TZQRLiveDataModel *liveModel, IGuiDispatcher *dispatcher = nullptr);
  ~TZavroEventClient();
  TZavroEventClient(const TZavroEventClient &) = delete;
  TZavroEventClient &operator=(const TZavroEventClient &) = delete;

  TInstanceEvent OnInstanceEvent;
  // Every well-formed event, on the GUI thread, before the instance lookup.
  TEventHook OnEvent;

  TZavroServerSocket &Socket() { return *FSocket; }
  // Where events look their instance up (not owned; none: events are dropped).
  void SetLiveModel(TZQRLiveDataModel *liveModel) { FLiveModel = liveModel; }
  bool IsActive() const { return FSocket->IsOpen(); }
  void SetActive(bool active);
  const std::string &WatchedID() const { return FWatchedID; }
  void UnsubscribeAll();
  void WatchInstance(TZQRLiveInstance &instance);
  // The same for a full id "POID.TOID.IOID".
  void WatchID(const std::string &fullId);
  // Serves one connection's command (on the listener's thread).
  void HandleCommand(TZavroServerHandler &handler);

private:
  void LogReply();
  void Deliver(const TZavroEvent &event);  // on the GUI thread

  TZavroClient *FSession;
  TZQRLiveDataModel *FLiveModel;
  IGuiDispatcher *FDispatcher;
  std::unique_ptr<TZavroServerSocket> FSocket;
  std::string FWatchedID;
  // Hand-overs still queued for the GUI thread check it, so none runs on a
  // listener that is gone.
  std::shared_ptr<TZavroEventClient *> FAlive;
  const std::weak_ptr<TZavroEventClient *> FWeak;  // what the listener's thread copies
};
