/*
 * Implements hosts, groups and group items, together with the status figures and texts shown for a
 * host. The figures come from the host's PECINFO record when it has one without an error, and
 * otherwise from the host element itself; the choice is made once and kept while the record stays
 * in place. State texts come from the status bits first and from the stored state text second.
 * Group items hold just a reference and look up the resource behind it whenever its name is
 * needed.
 */
#include "zqrresource.h"

#include <algorithm>

#include "model/base/utils.h"
#include "model/check/zqrchecker.h"

namespace {
constexpr double OneMB = 1048576.0;

// Empties the property lists and gives the function that adds one row.
auto PropertyRows(std::vector<std::string> &names, std::vector<std::string> &values) {
  names.clear();
  values.clear();
  // The returned function keeps references to both lists, so it must not outlive them. Adding to
  // both in one call keeps each name and its value at the same index.
  return [&names, &values](const char *name, const std::string &value) {
    names.emplace_back(name);
    values.push_back(value);
  };
}
} // namespace

// ---------------------------------------------------------------- TZQRResource

void TZQRResource::BeforeDelete() {
  TZQRNamedObject::BeforeDelete();
  ZQRChecker().ResourceDeleting(this);
}

// ---------------------------------------------------------------- THostStatus

pugi::xml_node THostStatus::HostNode() const { return FHost ? FHost->Node() : pugi::xml_node(); }

// Returns true when PECINFO is the source, in which case FPecInfo is set. The decision is
// remembered even if it fell on the host element.
bool THostStatus::Choose() {
  pugi::xml_node host = HostNode();
  // A merge replaces the host's info records; a record that has left the
  // host's INFOS is stale, so the source is chosen again.
  if (FChosen && FPecInfo && (!FPecInfo->Node() || FPecInfo->Node().parent() != host.child("INFOS"))) {
    FPecInfo.reset();
    FChosen = false;
  }
  if (FChosen) return FPecInfo != nullptr;
  FChosen = true;
  pugi::xml_node pec = host.child("INFOS").child("PECINFO");
  // A missing ERRCODE counts as 0, meaning no error. FHost needs no test of its own, because
  // without a host the lookup above gives an empty node.
  if (pec && GetIntAttr(pec, "ERRCODE", 0) == 0 && FHost->Model()) {
    FPecInfo = std::make_unique<TDataObject>(FHost->Model());
    FPecInfo->SetNode(pec);
  }
  return FPecInfo != nullptr;
}

pugi::xml_node THostStatus::Source() {
  if (Choose()) return FPecInfo->Node();
  return HostNode();
}

bool THostStatus::IsFromPecInfo() { return Choose(); }

double THostStatus::GetFreeMem() { return GetFloatAttr(Source(), "FREEMEM", 0); }

double THostStatus::GetFreeSwap() { return GetFloatAttr(Source(), "FREESWAP", 0); }

std::string THostStatus::GetAddress() {
  pugi::xml_node src = Source();
  // The two sources name the same figure differently, so the attribute must be picked by the
  // source in use; the job counts below follow the same pattern.
  return GetStrAttr(src, IsFromPecInfo() ? "HOSTIP" : "IP");
}

int THostStatus::GetActiveJobs() {
  pugi::xml_node src = Source();
  return GetIntAttr(src, IsFromPecInfo() ? "AJOBS" : "LOCALJOBS", 0);
}

double THostStatus::GetLoad() { return GetFloatAttr(Source(), "LOAD", 0); }

int THostStatus::GetCPU() { return GetIntAttr(Source(), "CPU", 1); }

int THostStatus::GetTotalJobs() {
  pugi::xml_node src = Source();
  return GetIntAttr(src, IsFromPecInfo() ? "TJOBS" : "REMOTEJOBS", 0);
}

double THostStatus::GetTotalMem() {
  double total = GetFloatAttr(Source(), "TOTALMEM", 0);
  // A server that reports no (or nonsense) memory must not yield ratios of
  // infinity or below zero.
  return total <= 0 ? OneMB : total;
}

// The default applies only to a missing attribute; a stored 0 is returned as it is, which is why
// GetFreeSwapRatio tests the total again before dividing.
double THostStatus::GetTotalSwap() { return GetFloatAttr(Source(), "TOTALSWAP", OneMB); }

double THostStatus::GetLoadPerCPU() {
  // "0" processors from a server would divide by zero.
  int cpu = std::max(GetCPU(), 1);
  // A load of 3.0 on 4 processors gives 0.75; with a reported 0 processors it is divided by 1 and
  // stays 3.0.
  return GetLoad() / cpu;
}

std::string THostStatus::GetLoadText() { return Fmt("%.2f", GetLoad()); }

std::string THostStatus::GetJobsText() { return Fmt("%d/%d jobs", GetActiveJobs(), GetTotalJobs()); }

// The cap matters when the total was replaced by one megabyte: 512 MB free would otherwise give a
// ratio of 512.
double THostStatus::GetFreeMemRatio() { return std::min(GetFreeMem() / GetTotalMem(), 1.0); }

double THostStatus::GetFreeSwapRatio() {
  double total = GetTotalSwap();
  if (total <= 0) total = OneMB;
  return GetFreeSwap() / total;
}

// Values are held in bytes and shown in megabytes, so 1572864 free bytes appear as 1.500.
std::string THostStatus::GetMemText() { return Fmt("%.3f/%.3f MB", GetFreeMem() / OneMB, GetTotalMem() / OneMB); }

namespace {
struct TStatusText {
  int Bit;
  const char *Short;
  const char *Long;
};

// In order of precedence: the first bit set gives the texts.
const TStatusText StatusTexts[] = {
    {hsBusy, "...", "Busy"},          {hsPecStarted, "UP", "PEC Started"}, {hsCatStarted, "UP", "CAT Started"},
    {hsPingOk, "UP", "PING ok"},      {hsDown, "DOWN", "Down"},            {hsTimeout, "T/O", "Timeout"},
};

// With both hsPingOk and hsDown set the host reads "UP", since the ping entry stands earlier in
// the table. Null means that no listed bit is set, and callers then show the host's stored state.
const TStatusText *StatusTextOf(int status) {
  for (const auto &t : StatusTexts)
    if (status & t.Bit) return &t;
  return nullptr;
}
} // namespace

std::string THostStatus::GetShortStateText() {
  if (!FHost) return {};
  if (const TStatusText *t = StatusTextOf(FHost->GetStatus())) return t->Short;
  return FHost->GetState();
}

std::string THostStatus::GetStateText() {
  if (!FHost) return {};
  if (const TStatusText *t = StatusTextOf(FHost->GetStatus())) return t->Long;
  return FHost->GetState();
}

bool THostStatus::IsUp() {
  if (!FHost) return false;
  // Any of the three bits is enough, whatever else is set: a host that is busy and answered a ping
  // shows "..." but still counts as up.
  if (FHost->GetStatus() & (hsPingOk | hsCatStarted | hsPecStarted)) return true;
  return FHost->GetState() == "UP";
}

void THostStatus::SetFlag(int mask, bool on) {
  if (!FHost) return;
  int status = FHost->GetStatus();
  // Changes only the bits in mask; clearing mask 2 in status 6 leaves 4.
  status = on ? (status | mask) : (status & ~mask);
  FHost->SetStatus(status);
}

// ---------------------------------------------------------------- TZQRHost

TZQRHost::TZQRHost(TDataModel *model) : TZQRResource(model) {}

TZQRHost::~TZQRHost() = default;

std::string TZQRHost::GetDescription() { return "Host \"" + GetName() + "\""; }

void TZQRHost::InitNew() {
  TZQRResource::InitNew();
  SetPerf(1);
}

void TZQRHost::SetAddress(const std::string &ip) {
  SetStr("IP", ip);
  Changed();
}

void TZQRHost::SetPerf(double perf) {
  SetFloat("PERF", perf);
  Changed();
}

// Two rows are named "IP Address", so rows must be told apart by position and not by name.
void TZQRHost::GetProperties(std::vector<std::string> &names, std::vector<std::string> &values) {
  auto add = PropertyRows(names, values);
  add("Name", GetName());
  // The server-reported address first, then the configured one.
  add("IP Address", GetServerAddress());
  add("IP Address", GetAddress());
  add("Enabled", GetEnabledText());
  add("Status", GetHostStatus().GetStateText());
}

// Created on first use and owned by the host, so the source chosen in it lasts between calls and
// the reference is valid only as long as the host lives.
THostStatus &TZQRHost::GetHostStatus() {
  if (!FHostStatus) FHostStatus = std::make_unique<THostStatus>(this);
  return *FHostStatus;
}

// ---------------------------------------------------------------- TZQRGroup

TDataObjectPtr TZQRGroup::AddChild(const std::string &tag, const std::string &oid, TDataObjectPtr wrapper) {
  if (Model() && (tag == "HOST" || tag == "GROUP")) {
    // Hosts and groups are both stored as RES elements; only the TYPE written below tells them
    // apart.
    TDataObjectPtr item = Model()->CreateObject(GetContainer("RESITEMS"), "RES", std::move(wrapper), oid);
    if (item) item->SetInt("TYPE", tag == "GROUP" ? gitGroup : gitHost);
    return item;
  }
  return TZQRResource::AddChild(tag, oid, std::move(wrapper));
}

int TZQRGroup::GetNumHosts() {
  // A NUMHOSTS of 0 is treated like a missing one, and the entries are counted instead. Only
  // element nodes count, so comments or text between them do not raise the number.
  int n = Int("NUMHOSTS", 0);
  if (n != 0) return n;
  int count = 0;
  for (pugi::xml_node x = Node().child("RESITEMS").first_child(); x; x = x.next_sibling())
    if (x.type() == pugi::node_element) ++count;
  return count;
}

void TZQRGroup::GetProperties(std::vector<std::string> &names, std::vector<std::string> &values) {
  auto add = PropertyRows(names, values);
  add("Name", GetName());
  add("Enabled", GetEnabledText());
  add("Resource Count", Fmt("%d", GetNumHosts()));
  add("Available Count", Fmt("%d", GetNumAvailable()));
  add("Enabled Count", Fmt("%d", GetNumEnabled()));
}

// ---------------------------------------------------------------- TZQRGroupItem

std::string TZQRGroupItem::GetRef() const {
  std::string ref = Str("REF");
  // Items without a REF use their NAME as the reference, and GetResource then looks that text up
  // as an OID.
  return ref.empty() ? Str("NAME") : ref;
}

void TZQRGroupItem::SetRef(const std::string &ref) {
  SetStr("REF", ref);
  Changed();
}

std::unique_ptr<TZQRResource> TZQRGroupItem::GetResource() {
  std::string ref = GetRef();
  if (ref.empty() || !Model()) return nullptr;
  pugi::xml_node root = Model()->DocumentElement();
  if (!root.child("RESOURCES")) return nullptr;
  // A temporary wrapper on the document element, needed just for the lookup by OID.
  TDataObject top(Model());
  top.SetNode(root);
  return As<TZQRResource>(top.FindChildByOID("RESOURCES", "*", ref));
}

std::string TZQRGroupItem::GetName() {
  if (auto resource = GetResource()) return resource->GetName();
  // An item whose resource cannot be found shows its raw reference instead of an empty name.
  return GetRef();
}

void TZQRGroupItem::SetName(const std::string &name) {
  // Renames the resource itself, so other items that refer to it show the new name too. Without a
  // resource nothing is written, and the item keeps its reference.
  if (auto resource = GetResource()) resource->SetName(name);
}
