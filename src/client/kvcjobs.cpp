/*
 * Carries out the requests about a host's services and records what came of them in the live
 * model. A fixed table ties each service index to its record tag, script name and mask bit. For
 * status jobs a reply goes through Merge to MarkTaken, which subclasses vary, and a failure goes
 * to ApplyFailure. The SSH job prepares its arguments in DoStart, runs them in Execute and signals
 * the end in DoDone, so a refused name or a bad command template is settled before the console is
 * used.
 */
#include "kvcjobs.h"

#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "client/serviceconsole.h"
#include "generation/runpiped.h"
#include "model/base/utils.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrresource.h"

namespace {

struct TService {
  const char *Tag;
  const char *Script;
  int Bit;
};

// Rows must stand in the order of the sv indexes, because lookups use the index directly. The bits
// do not follow that order: index 2 has bit 8 and index 3 has bit 4, so a bit cannot be had by
// shifting.
const TService Services[ServiceCount] = {
    {"PECINFO", "pec", smPEC},
    {"RTINFO", "rt", smRuntime},
    {"ISDINFO", "isd", smISD},
    {"SOAPXYINFO", "soapxy", smSOAP},
};

const int SOAPProxyPort = 4443;

bool IsNameChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_';
}

// A user or host name from the server, a document or the settings that goes
// to ssh as part of one "user@host" word: only letters, digits, ".", "-" and
// "_" (a host may be an IPv6 address in brackets, which adds ":"), never a
// leading "-", so that ssh cannot take it for an option, a second "@" or
// anything a shell on either side would act on.
bool SafeSSHName(bool host, const std::string &value, std::string &error) {
  const char *what = host ? "host address" : "SSH user";
  if (value.empty()) {
    error = std::string("Empty ") + what;
    return false;
  }
  std::string_view inner = value;
  // The size check keeps the inner part from being empty, which front() below needs. "[]" counts
  // as unbracketed and is refused for its "[". An IPv6 address passes as "[::1]" but not as "::1".
  const bool bracketed = host && value.size() > 2 && value.front() == '[' && value.back() == ']';
  if (bracketed) inner = inner.substr(1, inner.size() - 2);
  bool ok = inner.front() != '-';
  for (unsigned char c : inner) ok = ok && (IsNameChar(c) || (bracketed && c == ':'));
  if (ok) return true;
  std::string shown;
  // The message shows at most 60 bytes of the value, with control and non-ASCII bytes as "?", so
  // it stays one short printable line.
  for (unsigned char c : value.substr(0, 60)) shown += (c < ' ' || c >= 127) ? '?' : static_cast<char>(c);
  error = std::string("Refused ") + what + " \"" + shown + "\": " +
          (host ? "a host address holds only letters, digits, \".\", \"-\" and \"_\" (an IPv6 address also \":\", "
                  "in brackets) and does not begin with \"-\""
                : "a user name holds only letters, digits, \".\", \"-\" and \"_\" and does not begin with \"-\"");
  return false;
}

// The regular-file test matters because a directory can pass the X_OK check too.
bool IsExecutableFile(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string ServiceTag(int index) { return index >= 0 && index < ServiceCount ? Services[index].Tag : ""; }

std::string ServiceScriptName(int index) { return index >= 0 && index < ServiceCount ? Services[index].Script : ""; }

int ServicePort(int index) {
  TOptionsDataObject *o = GetOptions();
  switch (index) {
  case svPEC: return o->GetPecPort();
  case svRuntime: return o->GetRuntimeClientPort();
  case svISD: return o->GetISDClientPort();
  // Serves svSOAP and also any index outside the table.
  default: return SOAPProxyPort;
  }
}

// Compares the whole value, so a combined mask such as 3 finds no row and gives -1.
int ServiceIndexOfBit(int bit) {
  for (int i = 0; i < ServiceCount; ++i)
    if (Services[i].Bit == bit) return i;
  return -1;
}

// The order comes from bitOrder, not from the mask: mask 6 with the order 1, 2, 8, 4 gives the
// indexes 1 and 3. Each entry of bitOrder must be a bit of the table, or -1 gets into the result.
std::vector<int> ServicesOfMask(int mask, const std::vector<int> &bitOrder) {
  std::vector<int> out;
  for (int bit : bitOrder)
    if (mask & bit) out.push_back(ServiceIndexOfBit(bit));
  return out;
}

// ---------------------------------------------------------------- TJobKVCResMgr

std::unique_ptr<TZQRHost> TJobKVCResMgr::FindHost() const {
  if (!LiveModel) return nullptr;
  // A missing RESOURCES element yields a null node in pugixml, and searching that is harmless, so
  // one check below covers both a missing list and a missing host.
  pugi::xml_node node = LiveModel->DocumentElement().child("RESOURCES").find_child_by_attribute("HOST", "OID",
                                                                                                 HostOID.c_str());
  if (!node) return nullptr;
  return As<TZQRHost>(LiveModel->ObjectForNode(node));
}

// ---------------------------------------------------------------- status jobs

void TJobKVCgetXMLStatus::Merge(TZQRLiveDataModel &model) {
  // Inside the class, ServiceTag is the job's string member, which hides the free function of the
  // same name.
  std::unique_ptr<TZQRSysComponentObject> record = model.MergeHostInfo(HostOID, ReplyText(), ServiceTag);
  // None: the reply did not parse and the record says so already.
  if (record) MarkTaken(*record);
}

// The error text is emptied so that one left by an earlier failed query does not stay beside
// "Started".
void TJobKVCgetXMLStatus::MarkTaken(TZQRSysComponentObject &record) {
  record.SetStatus("Started");
  record.SetErrorMessage("");
  record.SetErrorCode(ResultCode());
}

// Merges an empty element, such as "<RTINFO></RTINFO>", so that details of an earlier reply do not
// remain under a "Stopped" status.
void TJobKVCgetXMLStatus::ApplyFailure() {
  if (!LiveModel) return;
  std::unique_ptr<TZQRSysComponentObject> record =
      LiveModel->MergeHostInfo(HostOID, "<" + ServiceTag + "></" + ServiceTag + ">", ServiceTag);
  if (!record) return;
  record->SetStatus("Stopped");
  record->SetErrorMessage(ReplyText());
  record->SetErrorCode(ResultCode());
}

// The server reads these by position, so the address must go before the index.
void TJobKVCgetXMLStatusRedirect::WriteArgs() {
  Socket().WriteString(TargetAddress);
  Socket().WriteInteger(ServiceIndex);
}

void TJobKVCgetXMLStatusRedirect::ApplyFailure() {
  if (CommandCode == scQueryServer) TJobKVCgetXMLStatus::ApplyFailure();
}

void TJobKVCgetXMLStatusRedirect::MarkTaken(TZQRSysComponentObject &record) {
  if (CommandCode == scQueryServer) {
    TJobKVCgetXMLStatus::MarkTaken(record);
    return;
  }
  // STATUS is emptied first so that GetStatus works it out anew instead of keeping the old one.
  // The call is made for that effect, and its return value is not needed. Unlike the base method,
  // this leaves the error code alone.
  record.SetStr("STATUS", "");
  record.SetErrorMessage("");
  record.GetStatus();  // derived from STATE and stored
}

void TJobOpShutdown::ReadReply() {
  // The service answers a stop by closing the connection. Waiting for that
  // (within the deadline) keeps a status query sent right after it from
  // reaching the service before the stop has taken hold.
  try {
    Socket().ReadInteger();
  } catch (const std::exception &) {
    // closed, as expected, or gone silent: the stop was delivered either way
  }
  // Reached whether an integer arrived, the connection closed or the read failed, so the job's
  // result does not depend on the answer.
  SetResult(0, "");
}

// ---------------------------------------------------------------- SSH

std::string SSHProgressText(const std::string &action, const std::string &scriptName, const std::string &hostName,
                            const std::string &hostAddress) {
  // Appends "ing" to the action as it is: "start" gives "starting" and "kill" gives "killing".
  return action + "ing " + scriptName + " on host " + hostName + "/" + hostAddress;
}

// A command that contains "/" is taken as a path and the folder setting is ignored. Otherwise,
// with "/opt/bin" and "plink", the result is "/opt/bin/plink" if that is an executable file, and
// plain "plink" if not.
std::string SSHProgram() {
  TOptionsDataObject *o = GetOptions();
  std::string program = o->GetPecSshCommand();
  if (program.empty()) program = "plink";
  if (program.find('/') != std::string::npos) return program;
  std::string folder = o->GetPecSshPath();
  if (folder.empty()) return program;
  if (folder.back() != '/') folder += '/';
  return IsExecutableFile(folder + program) ? folder + program : program;
}

std::vector<std::string> SSHArguments(const std::string &user, const std::string &hostAddress,
                                      const std::string &password, const std::string &scriptCommand,
                                      std::string &error) {
  // The user is checked first, so its message is the one reported when both are bad. The error
  // string is written only on failure; callers that test it must pass it in empty.
  if (!SafeSSHName(false, user, error) || !SafeSSHName(true, hostAddress, error)) return {};
  std::vector<std::string> words = SplitCommandLine(scriptCommand);
  if (words.empty()) {
    error = "Empty zavroctl command";
    return {};
  }
  std::vector<std::string> args = {SSHProgram(), "-ssh"};
  if (!password.empty()) {
    args.emplace_back("-pw");
    args.push_back(password);
  }
  args.push_back(user + "@" + hostAddress);
  args.insert(args.end(), words.begin(), words.end());
  return args;
}

void TJobSSH::DoStart() {
  TOptionsDataObject *o = GetOptions();
  std::string error;
  try {
    // A template that Fmt cannot fill throws; the text is kept as the job's error instead of
    // leaving DoStart.
    ScriptCommand = Fmt(o->GetZavroctlCommand(), Action, ScriptName);
  } catch (const std::exception &e) {
    error = e.what();
  }
  ProgressText = SSHProgressText(Action, ScriptName, HostName, HostAddress);
  // Skipped after a formatting error, so that the first error is the one reported.
  if (error.empty()) Arguments = SSHArguments(o->GetPecUser(), HostAddress, o->GetPecPassword(), ScriptCommand, error);
  Folder = o->GetPecSshPath();
  if (!error.empty()) {
    // Execute checks this flag and returns at once, which keeps the result set here from being
    // overwritten.
    FFailedBeforeRun = true;
    SetResult(kNotRun, error);
  } else if (Console) {
    Console->Prepare();
  }
  TJobKVCResMgr::DoStart();
}

void TJobSSH::Execute() {
  if (FFailedBeforeRun || IsCancelled()) return;
  if (!Console) {
    // Arguments[0] exists at this point: SSHArguments returns either a filled list or an error,
    // and an error has already ended Execute above.
    SetResult(kNotRun, "No console to run " + Arguments[0] + " in");
    return;
  }
  if (Console->Run(Arguments, Folder))
    SetResult(0, "");
  else
    SetResult(kNotRun, "Cannot run " + Arguments[0]);
}

// Does not look at how the job went, so OnFinished can come without a Prepare before it when the
// job failed in DoStart.
void TJobSSH::DoDone() {
  if (Console && Console->OnFinished) Console->OnFinished();
  TJobKVCResMgr::DoDone();
}
