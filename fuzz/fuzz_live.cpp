// A server reply from hostile bytes, merged into the live model by every
// merge the monitor uses (the reply's own templates first, so later merges
// find what they name), then read back as the monitor frames read it.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "model/check/zqrlivesummary.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrresource.h"

namespace {

// Text and comment nodes are skipped. The result is empty when the container is missing, has no
// element, or its first element has no OID.
std::string FirstOID(pugi::xml_node container) {
  for (pugi::xml_node x : container.children())
    if (x.type() == pugi::node_element) return x.attribute("OID").value();
  return {};
}

// Results are thrown away, as the point is that every read finishes on whatever the merges left.
// Nodes for which the model gives no object are skipped, along with what they hold.
void ReadBack(TZQRLiveDataModel &live) {
  TLiveStateList list;
  for (pugi::xml_node p : live.DocumentElement().child("PROCS").children()) {
    TDataObjectPtr tpl = live.ObjectForNode(p);
    if (!tpl) continue;
    TZQRLiveChecker::GetInstanceList(tpl.get(), list);
    for (pugi::xml_node i : p.child("INSTANCES").children()) {
      TDataObjectPtr inst = live.ObjectForNode(i);
      if (!inst) continue;
      TZQRLiveChecker::GetInstanceTaskList(inst.get(), list);
      for (pugi::xml_node t : i.child("TASKS").children()) {
        TDataObjectPtr task = live.ObjectForNode(t);
        if (task) TZQRLiveChecker::GetProgressText(task.get());
      }
    }
  }
  std::vector<std::string> names, values;
  for (pugi::xml_node r : live.DocumentElement().child("RESOURCES").children()) {
    TDataObjectPtr res = live.ObjectForNode(r);
    // A null object needs no check of its own: dynamic_cast of a null pointer gives null, so both
    // branches are passed over.
    if (auto *host = dynamic_cast<TZQRHost *>(res.get())) TZQRLiveSysChecker::GetHostProperties(host, names, values);
    if (auto *group = dynamic_cast<TZQRGroup *>(res.get()))
      TZQRLiveSysChecker::GetGroupProperties(group, names, values);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  RegisterDataClassesOnce();
  const std::string reply(reinterpret_cast<const char *>(data), size);
  // A new model for each input keeps one run from affecting the next, so a failing input can be
  // replayed alone.
  TZQRLiveDataModel live;
  live.MergeTemplates(reply);
  live.MergeTemplateInbox(reply);
  live.MergeInstanceList(reply);
  live.MergeInstanceMonitor(reply, "0");
  live.MergeInstanceMonitor(reply, "1");
  live.MergeTemplateDefinition(reply, ltdAll);
  live.MergeResources(reply);
  // The OID can be taken only now, after the merges that may add resources. If there are none it
  // is empty, and the log and host merges still run with it.
  const std::string resource = FirstOID(live.DocumentElement().child("RESOURCES"));
  live.MergeResourceLog(resource, reply);
  for (const char *tag : {"PECINFO", "ISDINFO", "RTINFO", "SOAPXYINFO"}) live.MergeHostInfo(resource, reply, tag);
  ReadBack(live);
  return 0;
}
