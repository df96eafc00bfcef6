/*
 * Turns a start reply into the id object of the new instance, and the start dialog's values into
 * request text and resource choices. SetReply loads the document, and GetProcessID then searches
 * it once and keeps the outcome, found or not, until DoChange clears it for the next document.
 */
#include "zqrstartprocess.h"

#include <algorithm>

#include "model/base/dbg.h"

namespace {

// Text and comment nodes between elements are skipped, so an indented reply gives the same path as
// a compact one.
pugi::xml_node FirstElement(pugi::xml_node node) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) return c;
  return {};
}

}  // namespace

// ---------------------------------------------------------------- TZQRStartProcess

TZQRStartProcess::TZQRStartProcess() = default;

TZQRStartProcess::~TZQRStartProcess() { FProcessID.reset(); }

void TZQRStartProcess::DoChange() {
  // The id object points into the document being replaced.
  FProcessID.reset();
  // A failed search is remembered too; without this reset a new reply would still answer with
  // none.
  FLooked = false;
  TZQRDataModel::DoChange();
}

bool TZQRStartProcess::SetReply(const std::string &reply) {
  if (SetXMLText(reply)) return true;
  Dbg().Log("[StartProcess] Start reply does not parse: " + ErrorText());
  New();
  return false;
}

TZQRLiveIDObject *TZQRStartProcess::GetProcessID() {
  if (FLooked) return FProcessID.get();
  FLooked = true;
  pugi::xml_node node = DocumentElement();
  // Only positions count, not element names: from ZQR the three passes reach PROCS, PROCESS and
  // INSTANCE.
  for (int level = 0; level < 3 && node; ++level) node = FirstElement(node);
  if (!node || std::string(node.attribute("POID").value()).empty() ||
      std::string(node.attribute("IOID").value()).empty()) {
    Dbg().Log("[StartProcess] No instance in the start reply");
    return nullptr;
  }
  FProcessID = std::make_unique<TZQRLiveIDObject>(this);
  FProcessID->SetNode(node);
  return FProcessID.get();
}

// ---------------------------------------------------------------- TStartProcessOptions

void TStartProcessOptions::Clamp() {
  Priority = std::clamp(Priority, MinPriority, MaxPriority);
  NumStart = std::clamp(NumStart, MinNumStart, MaxNumStart);
}

std::string TStartProcessOptions::GetOptions() const {
  // Clamping a copy leaves the caller's values alone: a Priority of 5000 is sent as 1000 and a
  // NumStart of 0 as 1.
  TStartProcessOptions o = *this;
  o.Clamp();
  return FormatJobOptions(o.DeleteOnFinish, o.Lookup, o.NumStart, "", o.Priority);
}

std::vector<std::string> GetStartResourceChoices(TZQRDataModel &model) {
  pugi::xml_node group =
      model.DocumentElement().child("RESOURCES").find_child_by_attribute("GROUP", "NAME", "__group__");
  if (!group) return {};
  std::vector<std::string> out = {"any"};
  for (pugi::xml_node res : group.child("RESITEMS").children("RES")) out.emplace_back(res.attribute("NAME").value());
  return out;
}
