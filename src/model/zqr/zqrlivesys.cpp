// Service records of the live model's hosts and the jobs of a program
// execution client.
#include "zqrlive.h"

namespace {
// A double, so the divisions below keep their fraction: 1572864 / OneMB is 1.5, printed as
// "1.500".
constexpr double OneMB = 1048576.0;
} // namespace

// ---------------------------------------------------------------- TZQRSysComponentObject

std::string TZQRSysComponentObject::ContainerForTag(const std::string &tag) {
  if (tag == "JOB") return "JOBS";
  return TZQRServiceInfoObject::ContainerForTag(tag);
}

// Stamps the update time together with the text, even if the status is the same as before. Going
// through this method keeps STATUS and UPDATEDT in step.
void TZQRSysComponentObject::SetStatus(const std::string &status) {
  SetStr("STATUS", status);
  SetStr("UPDATEDT", FormatTimestamp(LiveNow()));
}

// Derives the status from the state on first use and keeps it in STATUS, setting ERRCODE along the
// way. "DOWN" gives "Stopped" and 1, "UP" gives "Started" and 0. Once STATUS has a text, later
// changes of the state do not alter it until STATUS is emptied or set again.
std::string TZQRSysComponentObject::GetStatus() {
  if (Str("STATUS").empty()) {
    std::string state = GetState();
    if (state == "DOWN") {
      SetStatus("Stopped");
      SetErrorCode(1);
    } else if (state == "UP") {
      SetStatus("Started");
      SetErrorCode(0);
    } else {
      // Any other state leaves STATUS empty, so the next call looks at the state again and can
      // still pick up "UP" or "DOWN".
      SetStatus(std::string());
      SetErrorCode(2);
    }
  }
  return Str("STATUS");
}

// Looks for a real element, since JOBS may hold just white space or comments. A missing JOBS gives
// a null node and so false.
bool TZQRSysComponentObject::HasJobs() const {
  for (pugi::xml_node x = Node().child("JOBS").first_child(); x; x = x.next_sibling())
    if (x.type() == pugi::node_element) return true;
  return false;
}

std::string TZQRSysComponentObject::GetJobsText() const {
  return Fmt("%d Active %d Remote %d Waiting %d Total", Int("AJOBSLOCAL", 0), Int("AJOBSREMOTE", 0), Int("WJOBS", 0),
             Int("TJOBS", 0));
}

std::string TZQRSysComponentObject::GetServicesText() const {
  return Fmt("%d Available %d Total %d Overloaded", Int("NUMAVAILABLE", 0), Int("NUMSERVICES", 0),
             Int("NUMOVERLOADED", 0));
}

std::string TZQRSysComponentObject::GetLoadText() const { return Fmt("%.2f", Float("LOAD", 0)); }

std::string TZQRSysComponentObject::GetRAMText() const {
  return Fmt("%.3f/%.3f MB", GetFreeMem() / OneMB, GetTotalMem() / OneMB);
}

std::string TZQRSysComponentObject::GetSwapText() const {
  return Fmt("%.3f/%.3f MB", GetFreeSwap() / OneMB, GetTotalSwap() / OneMB);
}

void TZQRSysComponentObject::GetProperties(TNVProperties &properties) {
  // The status may set ERRCODE, which chooses the rows.
  properties.Add("Status", GetStatus());
  // Read after the status, because deriving the status also writes UPDATEDT.
  properties.Add("Last Updated At", GetUpdateDT());
  // Code 0 gets the full details of a started component, code 2 a summary without version, user or
  // OS, and any other code just the error text. A component whose state is "DOWN" has code 1 and
  // so takes the default branch.
  switch (GetErrorCode()) {
  case 0:
    properties.Add("Started At", Str("STARTDT"));
    properties.Add("Version", Str("VERSION"));
    properties.Add("User", Str("USER"));
    properties.Add("OS", Str("OS"));
    properties.Add("Jobs", GetJobsText());
    properties.Add("Load", GetLoadText());
    properties.Add("Overloaded", Str("OVERLOADED"));
    break;
  case 2:
    properties.Add("Services", GetServicesText());
    properties.Add("Jobs", GetJobsText());
    properties.Add("Load", GetLoadText());
    break;
  default:
    properties.Add("Error", GetErrorMessage());
    break;
  }
}

// ---------------------------------------------------------------- TZQRSOAPProxyInfoObject

void TZQRSOAPProxyInfoObject::GetProperties(TNVProperties &properties) {
  TZQRSysComponentObject::GetProperties(properties);
  // Must be read after the inherited call, which may have just set ERRCODE through GetStatus. Read
  // earlier, a fresh record could take the wrong path.
  int code = GetErrorCode();
  // For other codes the inherited rows already end with the error, and figures about the host are
  // not added after it.
  if (code != 0 && code != 2) return;
  // Without a sampling interval the four sampling rows are left out as a group.
  if (!Str("LSINTERVAL").empty()) {
    properties.Add("Load Sampling (s)", Str("LSINTERVAL"));
    properties.Add("Load Samples", Fmt("%d Sent %d Total", Int("LSPROP", 0), Int("LSTOTAL", 0)));
    // The stored time is in thousandths of the unit in the label, so 1500 is passed on as 1.5
    // seconds.
    properties.Add("Total CPU Time (s)", FormatDuration(Float("SCPUTIME", 0) / 1000.0));
    properties.Add("Total Real Time (s)", FormatDuration(Float("SREALTIME", 0) / 1000.0));
  }
  properties.Add("CPU", Fmt("%d", GetCPU()));
}

// ---------------------------------------------------------------- TZQRPecInfoObject

void TZQRPecInfoObject::GetProperties(TNVProperties &properties) {
  TZQRSOAPProxyInfoObject::GetProperties(properties);
  // The inherited return ends just that method, so the same test is needed again here to keep
  // memory rows off a record in error.
  int code = GetErrorCode();
  if (code != 0 && code != 2) return;
  properties.Add("RAM (Free/Total)", GetRAMText());
  properties.Add("Swap (Free/Total)", GetSwapText());
}

// ---------------------------------------------------------------- TZQRRunTimeInfoObject

void TZQRRunTimeInfoObject::GetProperties(TNVProperties &properties) {
  TZQRSysComponentObject::GetProperties(properties);
  properties.Add("ISLB", Str("ISLB"));
}

// ---------------------------------------------------------------- TZQRPecJobInfoObject

std::string TZQRPecJobInfoObject::GetName() {
  // Rebuilds the name from the ID on each call and stores it in NAME, so reading the name also
  // writes to the node. The stored text is a copy that is refreshed here; a different name set by
  // hand is lost at the next call.
  std::string name = GetFullID();
  SetStr("NAME", name);
  return name;
}

std::string TZQRPecJobInfoObject::GetCPUTimeText() const { return FormatDuration(Float("CPUTIME", 0) / 1000.0); }

std::string TZQRPecJobInfoObject::GetRealTimeText() const { return FormatDuration(Float("REALTIME", 0) / 1000.0); }

std::string TZQRPecJobInfoObject::GetPecData() {
  // The test must come first, as the next line may add an empty pecdata element to the node.
  // Reading the data can therefore change the document.
  if (!Node()) return {};
  return GetNodeXML(GetOrCreateChild(Node(), "pecdata"));
}

void TZQRPecJobInfoObject::GetJobProperties(TPropertyNames &names, TPropertyValues &values) {
  AddRow(names, values, "ID (P.T.I)", GetName());
  AddRow(names, values, "State", Fmt("%d", GetState()));
  AddRow(names, values, "Command", GetCommand());
  AddRow(names, values, "Started at", GetStartDT());
  AddRow(names, values, "CPU Time (s)", GetCPUTimeText());
  AddRow(names, values, "Real Time (s)", GetRealTimeText());
}
