/*
 * Builds the texts of the help binding and writes its trace file. The text functions map codes and
 * names to strings and keep no state. THelpTrace::Setup chooses the folder, removes the old file
 * and writes the header through Line, which formats each text with HelpTraceLineText and passes it
 * to Append. Setup has to run before other calls of Line, because FEnabled starts as false and
 * lines are dropped until it is set.
 */
#include "helpcore.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>


const char *const KeyHHProgram = "KeyHH.EXE";
const char *const HHProgram = "HH.EXE";
const char *const HelpTraceFileName = "HHDebug.txt";

namespace {

// "%20" is decoded before the ends are cut, so encoded blanks there go too: "%20a%20b%20" gives "a
// b". Tabs are kept.
std::string Trimmed(std::string s) {
  for (size_t p; (p = s.find("%20")) != std::string::npos;) s.replace(p, 3, " ");
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// Changes ASCII letters only, whatever the locale; the bytes of UTF-8 sequences pass through
// unchanged.
std::string Lower(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

std::string HelpCommandText(int command) {
  const char *name = "??";
  switch (command) {
  case 1: name = "HELP_CONTEXT"; break;
  case 2: name = "HELP_QUIT"; break;
  case 3: name = "HELP_INDEX or HELP_CONTENTS"; break;
  case 4: name = "HELP_HELPONHELP"; break;
  case 5: name = "HELP_SETINDEX or HELP_SETCONTENTS"; break;
  case 8: name = "HELP_CONTEXTPOPUP"; break;
  case 9: name = "HELP_FORCEFILE"; break;
  case 10: name = "HELP_CONTEXTMENU"; break;
  case 11: name = "HELP_FINDER"; break;
  case 12: name = "HELP_WM_HELP"; break;
  case 13: name = "HELP_SETPOPUP_POS"; break;
  case 257: name = "HELP_KEY"; break;
  case 258: name = "HELP_COMMAND"; break;
  case 261: name = "HELP_PARTIALKEY"; break;
  case 513: name = "HELP_MULTIKEY"; break;
  case 515: name = "HELP_SETWINPOS"; break;
  default: break;
  }
  return std::to_string(command) + " (" + name + ")";
}

std::string HelpLocation(const std::string &file, const std::string &topic, const std::string &window,
                         int hostType) {
  std::string f = Trimmed(file);
  std::string t = Trimmed(topic);
  std::string w = Trimmed(window);
  if (!t.empty()) {
    for (char &c : t)
      if (c == '\\') c = '/';
    if (t[0] != '/') t.insert(t.begin(), '/');
  }
  // File "a.chm", topic "x\y.htm" and window "main" give "a.chm::/x/y.htm>main". With just one of
  // file and topic given, the "::" is left out.
  std::string s;
  if (!f.empty() && !t.empty())
    s = f + "::" + t;
  else
    s = f.empty() ? t : f;
  if (!w.empty()) s += ">" + w;
  if (hostType == hhHH) s = "mk:@MSITStore:" + s;
  return s;
}

std::string HelpResultMessage(int result) {
  switch (result) {
  case hrNotInstalled: return "MS Html Help is not installed on this PC.";
  case hrNoKeyHH: return "System file KeyHH.EXE was not found in the Windows folder.";
  case hrNoHH: return "System file HH.EXE was not found in the Windows folder.";
  default: return "Unknown error returned by HHHelpContext";
  }
}

std::string ShellErrorMessage(int code) {
  switch (code) {
  case 2: return "File Not Found";
  case 3: return "Path Not Found";
  case 5: return "Access Denied";
  case 8: return "Insufficient Memory";
  case 19: return "Media Is Write Protected";
  case 21: return "Device Not Ready";
  case 32:
  case 33: return "File In Use";
  case 39:
  case 112: return "Disk Full";
  case 276:
  case 1005:
  case 1392:
  case 1393: return "Corrupt File Or Disk";
  case 1009:
  case 1358: return "Corrupt Registry";
  case 1150: return "Windows Version Incorrect";
  case 1151: return "Not A Windows Or MSDos Program";
  default: return "General Failure";
  }
}

// Each code returned here has its own text in ShellErrorMessage except 31, which reaches the
// default there and reads "General Failure".
int ShellErrorCodeFromErrno(int err) {
  switch (err) {
  case ENOENT: return 2;
  case ENOTDIR: return 3;
  case EACCES:
  case EPERM: return 5;
  case ENOMEM: return 8;
  case EROFS: return 19;
  case EBUSY:
  case ETXTBSY: return 32;
  case ENOSPC: return 112;
  case ENOEXEC: return 1151;
  default: return 31;  // a general failure
  }
}

std::string ShellExecuteErrorText(const std::string &program, const std::string &params, int code) {
  return "Function ShellExecute(" + program + ", " + params + ")\rReturned: [Error:" + std::to_string(code) + "] " +
         ShellErrorMessage(code);
}

bool HelpTraceSwitch(const std::vector<std::string> &args, const std::string &programDir) {
  for (const std::string &a : args) {
    std::string l = Lower(a);
    if (l == "/debug" || l == "-debug") return true;
  }
  std::error_code ec;
  std::string dir = programDir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  // The overload with an error code reports false instead of throwing when the folder cannot be
  // examined. An empty programDir leaves a relative name, looked up in the current folder.
  return std::filesystem::exists(dir + "debug.debug", ec);
}

std::string HelpTraceLineText(const std::string &text, const std::string &time) {
  // The lone characters must be tested first; otherwise the next test would strip "-" to an empty
  // line instead of drawing a rule.
  if (text == "-" || text == "=") return std::string(80, text[0]);
  if (!text.empty() && (text[0] == '!' || text[0] == '-' || text[0] == '=')) return text.substr(1);
  return text + "   " + time;
}

void THelpTrace::Setup(const THelpEnvironment &env, bool enabled, const std::string &tempDir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string folder = env.ProgramDir;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  fs::path probe = fs::path(folder) / "$_Temp_$.$$$";
  bool writable = false;
  {
    // Creating a file is the actual test for write access. The inner block closes it before it is
    // removed below.
    std::ofstream f(probe, std::ios::binary);
    writable = static_cast<bool>(f);
  }
  if (writable)
    fs::remove(probe, ec);
  else
    folder = tempDir.empty() ? std::string("/tmp/") : tempDir;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  {
    // The lock covers just these two assignments. The Line calls below reach Append, which takes
    // the same non-recursive mutex, so holding it to the end of Setup would deadlock.
    std::lock_guard<std::mutex> lock(FLock);
    FFolder = folder;
    FEnabled = enabled;
  }
  // This runs with tracing off as well, so a file left in this folder by an earlier run
  // disappears. A missing file is no error.
  fs::remove(FilePath(), ec);
  if (!enabled) return;
  // Keeps the low 16 bits and pads to four digits: 1033 prints as 0x0409.
  auto hex = [](int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", v & 0xFFFF);
    return std::string(buf);
  };
  std::string params;
  for (size_t i = 0; i < env.Args.size(); ++i) params += (i ? " | " : "") + env.Args[i];
  // The leading '!' is stripped by HelpTraceLineText and keeps the time off the header lines.
  Line("!Filename:             \t" + FilePath());
  Line("!Date:                 \t" + env.Date);
  Line("!Platform:             \t" + env.Platform);
  Line("!SysLocale.DefaultLCID: \t" + hex(env.LocaleId));
  Line("!SysLocale.PriLangID:   \t" + hex(env.PrimaryLanguage));
  Line("!SysLocale.SubLangID:   \t" + hex(env.SubLanguage));
  Line("!DecimalSeparator:      \t" + env.DecimalSeparator);
  Line("-");
  Line("!EXE Path =          \t" + env.ProgramPath);
  Line("!Cmdline Param(s) =  \t" + params);
  Line("!_RunDir =           \t" + env.RunDir);
  Line("!_ModuleName =       \t" + env.ProgramName);
  Line("!_ModuleDir =        \t" + env.ProgramDir);
  Line("-");
  Line(std::string("!_hhInstalled =      \t") + (env.HHInstalled ? "YES" : "NO"));
  Line("!_hhVerStr =         \t" + env.HHVersion);
  Line("!_hhFriendlyVerStr = \t" + env.HHFriendlyVersion);
  Line("-");
  Line(std::string("!_ieInstalled =      \t") + (env.IEInstalled ? "YES" : "NO"));
  Line("!_ieVerStr =         \t" + env.IEVersion);
  Line("!_ieFriendlyVerStr = \t" + env.IEFriendlyVersion);
  Line("=");
}

std::string THelpTrace::FilePath() const { return FFolder + HelpTraceFileName; }

void THelpTrace::Line(const std::string &text) {
  if (!FEnabled) return;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  // Fills the local tm, so threads tracing at once do not share the static buffer of localtime.
  localtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
  Append(HelpTraceLineText(text, buf));
}

void THelpTrace::Append(const std::string &line) {
  // Held until the file is closed again, because f is destroyed before lock. Lines from several
  // threads therefore do not mix, and FFolder cannot change meanwhile.
  std::lock_guard<std::mutex> lock(FLock);
  std::ofstream f(FFolder + HelpTraceFileName, std::ios::binary | std::ios::app);
  if (!f) return;
  f << line << '\n';
}

// Constructed on the first call, and just once even when several threads make that call together.
THelpTrace &HelpTrace() {
  static THelpTrace trace;
  return trace;
}
