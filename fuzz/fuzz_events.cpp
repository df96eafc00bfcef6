// What a peer sends the event listener, from hostile bytes: one connection's
// whole byte stream (command code, then the event) served as a pool thread
// serves it, the event handed to the "GUI thread" and looked up in a live
// model that holds one watched instance.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "client/zavroevents.h"
#include "fuzz_support.h"
#include "model/base/dispatcher.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrmodel.h"

namespace {

const char *const Templates = R"(<ZQR><PROCS><PROCESS POID="1" TOID="0" IOID="0" NAME="Order"/></PROCS></ZQR>)";
const char *const Instances =
    R"(<ZQR><PROCS><PROCESS POID="1" NAME="Order"><INSTANCES><INSTANCE POID="1" TOID="0" IOID="12" STATE="1"/>)"
    R"(</INSTANCES></PROCESS></PROCS></ZQR>)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  RegisterDataClassesOnce();
  TZQRLiveDataModel live;
  live.MergeTemplates(Templates);
  live.MergeInstanceList(Instances);
  TManualDispatcher gui;
  TZavroEventClient listener(nullptr, &live, &gui);
  int delivered = 0;
  listener.OnInstanceEvent = [&](TZavroEventClient &, TZQRLiveInstance &) { ++delivered; };

  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
  std::thread peer([&] {
    for (size_t sent = 0; sent < size;) {
      const ssize_t n = ::send(fds[1], data + sent, size - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    ::shutdown(fds[1], SHUT_WR);
  });

  // As a pool thread serves an accepted connection.
  TZavroServerHandler handler;
  handler.TimeoutMs = 5000;
  handler.MaxStringLength = listener.Socket().MaxStringLength;
  handler.OnCommand = [&listener](TZavroServerHandler &h) { listener.HandleCommand(h); };
  try {
    handler.AttachAccepted(fds[0]);
    handler.Execute();
  } catch (...) {
    // The listener logs a failed connection and goes on.
  }
  handler.Close();
  peer.join();
  ::close(fds[1]);
  // What the connection hands on runs once it is closed.
  if (handler.OnFinished) handler.OnFinished();
  gui.Pump();
  return 0;
}
