// The help binding's logic that needs no Qt: help command names, location
// texts, result messages, the error table of the viewer start and the help
// trace file "HHDebug.txt".
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// Help host types: the program's own help window, or one of two external
// viewer programs.
enum THelpHost : int { hhControl = 0, hhKeyHH = 1, hhHH = 2 };

// Help commands the help hook tells apart.
enum THelpCommand : int { HELP_CONTEXT = 1, HELP_CONTEXTPOPUP = 8, HELP_SETPOPUP_POS = 13 };

// Result codes of a display request.
enum THelpResult : int { hrDone = 0, hrNotInstalled = 1, hrNoKeyHH = 2, hrNoHH = 3, hrNotShown = 4 };

// The viewer programs of host types 1 and 2.
extern const char *const KeyHHProgram;  // "KeyHH.EXE"
extern const char *const HHProgram;     // "HH.EXE"
// Name of the trace file.
extern const char *const HelpTraceFileName;  // "HHDebug.txt"

// "13 (HELP_SETPOPUP_POS)"; unknown commands are named "??".
std::string HelpCommandText(int command);

// The location of a topic: file "::" topic, then ">" and the window when one
// is given; "%20" reads as a blank and each part is trimmed; the topic's
// backslashes become slashes and it starts with one. Host type 2 prefixes
// "mk:@MSITStore:".
std::string HelpLocation(const std::string &file, const std::string &topic, const std::string &window,
                         int hostType);

// The message of a result code (any unknown code: the unexpected error).
std::string HelpResultMessage(int result);

// The viewer start's error table, keyed by the system error codes it names.
std::string ShellErrorMessage(int code);
// The table's code for an errno value of a failed program start.
int ShellErrorCodeFromErrno(int err);
// "Function ShellExecute(program, params)\rReturned: [Error:code] message".
std::string ShellExecuteErrorText(const std::string &program, const std::string &params, int code);

// Tracing is on with a file "debug.debug" in the program folder or an
// argument "/debug" or "-debug" (any letter case).
bool HelpTraceSwitch(const std::vector<std::string> &args, const std::string &programDir);

// One trace line as written: "-" or "=" alone become 80 of them; a text
// starting with '!', '-' or '=' loses that character; any other text gets
// three blanks and the time.
std::string HelpTraceLineText(const std::string &text, const std::string &time);

// What the trace header reports.
struct THelpEnvironment {
  std::string ProgramPath;  // the executable
  std::string ProgramName;
  std::string ProgramDir;   // with a trailing '/'
  std::string RunDir;       // the folder the program was started from
  std::vector<std::string> Args;
  std::string Date;
  std::string Platform;     // "Linux 6.1 build 0"
  int LocaleId = 0;
  int PrimaryLanguage = 0;
  int SubLanguage = 0;
  std::string DecimalSeparator = ".";
  bool HHInstalled = true;
  std::string HHVersion;
  std::string HHFriendlyVersion;
  bool IEInstalled = true;
  std::string IEVersion;
  std::string IEFriendlyVersion;
};

// The trace file: set up once at start (the old file is removed, and when
// tracing is on the header is written); each line opens, appends and closes
// the file; a line that cannot be written is dropped.
class THelpTrace {
public:
  // The trace folder is the program folder when a test file can be created
  // there, else the temporary folder.
  void Setup(const THelpEnvironment &env, bool enabled, const std::string &tempDir);
  bool Enabled() const { return FEnabled; }
  std::string FilePath() const;
  // Writes one line when tracing is on.
  void Line(const std::string &text);
  void Disable() { FEnabled = false; }

private:
  void Append(const std::string &line);
  std::mutex FLock;
  std::atomic<bool> FEnabled{false};
  std::string FFolder;
};

// The program's trace.
THelpTrace &HelpTrace();
