// What a peer sends the event listener, from hostile bytes: one connection's
// whole byte stream (command code, then the event) served as the listener
// serves a command it has read ahead, the event handed to the "GUI thread"
// and looked up in a live model that holds one watched instance.
#include <cstdint>
#include <string>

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

  // As the listener's thread serves a connection whose peer sent these
  // bytes and closed its side.
  TZavroServerHandler handler;
  handler.MaxStringLength = listener.Socket().MaxStringLength;
  handler.OnCommand = [&listener](TZavroServerHandler &h) { listener.HandleCommand(h); };
  handler.ExecuteReadAhead(std::string(reinterpret_cast<const char *>(data), size));
  gui.Pump();
  return 0;
}
