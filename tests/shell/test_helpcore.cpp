/*
 * Compares the help core's strings and trace files with exact expected text. The first tests call
 * free functions that build a help location, name command and result codes, and word a failed
 * launch. The trace tests then check how a single line is written and what switches tracing on,
 * and finally let THelpTrace write real files below a temporary folder. Setup comes before Line
 * there, because it picks the file, removes an old one and writes the header.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "shell/base/helpcore.h"

namespace fs = std::filesystem;

// File and window are trimmed, "%20" becomes a blank and a backslash becomes a slash. A topic gets
// one leading slash, "::" joins it to a file and ">" precedes a window; a mark is dropped along
// with its part, so an empty file with "a%20b.htm" and "w" gives "/a b.htm>w". Host 2 puts
// "mk:@MSITStore:" in front, hosts 0 and 1 do not.
TEST(HelpLocation, FileTopicWindowAndHostPrefix) {
  struct Case {
    const char *file, *topic, *window;
    int host;
    const char *location;
  } cases[] = {
      {"/doc/vdr.chm", "", "main", 0, "/doc/vdr.chm>main"},
      {"/doc/vdr.chm", "page.htm", "main", 0, "/doc/vdr.chm::/page.htm>main"},
      {"/doc/vdr.chm", "dir\\page.htm", "", 0, "/doc/vdr.chm::/dir/page.htm"},
      {"/my%20doc/vdr.chm", "/a.htm", " main ", 1, "/my doc/vdr.chm::/a.htm>main"},
      {"  /doc/vdr.chm ", "", "", 2, "mk:@MSITStore:/doc/vdr.chm"},
      {"", "a%20b.htm", "w", 0, "/a b.htm>w"},
      {"f", "t", "w", 2, "mk:@MSITStore:f::/t>w"},
  };
  for (const Case &c : cases) EXPECT_EQ(HelpLocation(c.file, c.topic, c.window, c.host), c.location) << c.location;
}

TEST(HelpTexts, CommandNamesAndResultMessages) {
  EXPECT_EQ(HelpCommandText(1), "1 (HELP_CONTEXT)");
  EXPECT_EQ(HelpCommandText(3), "3 (HELP_INDEX or HELP_CONTENTS)");
  EXPECT_EQ(HelpCommandText(13), "13 (HELP_SETPOPUP_POS)");
  EXPECT_EQ(HelpCommandText(515), "515 (HELP_SETWINPOS)");
  EXPECT_EQ(HelpCommandText(6), "6 (?" "?)");
  EXPECT_EQ(HelpResultMessage(1), "MS Html Help is not installed on this PC.");
  EXPECT_EQ(HelpResultMessage(2), "System file KeyHH.EXE was not found in the Windows folder.");
  EXPECT_EQ(HelpResultMessage(3), "System file HH.EXE was not found in the Windows folder.");
  EXPECT_EQ(HelpResultMessage(hrNotShown), "Unknown error returned by HHHelpContext");
  EXPECT_EQ(HelpResultMessage(-7), "Unknown error returned by HHHelpContext");
}

// Each errno value is turned into a shell error code and that code into its text, so a row fails
// if either step is wrong. EACCES and EPERM share one message, and EINTR shows the general text.
TEST(ShellErrors, TableAndErrnoMapping) {
  struct Case {
    int err;
    const char *message;
  } cases[] = {
      {ENOENT, "File Not Found"}, {ENOTDIR, "Path Not Found"},       {EACCES, "Access Denied"},
      {EPERM, "Access Denied"},   {ENOMEM, "Insufficient Memory"},   {EROFS, "Media Is Write Protected"},
      {ETXTBSY, "File In Use"},   {ENOSPC, "Disk Full"},             {ENOEXEC, "Not A Windows Or MSDos Program"},
      {EINTR, "General Failure"},
  };
  for (const Case &c : cases) EXPECT_EQ(ShellErrorMessage(ShellErrorCodeFromErrno(c.err)), c.message) << c.err;
  EXPECT_EQ(ShellErrorMessage(1393), "Corrupt File Or Disk");
  EXPECT_EQ(ShellErrorMessage(1358), "Corrupt Registry");
  EXPECT_EQ(ShellErrorMessage(33), "File In Use");
  EXPECT_EQ(ShellExecuteErrorText("/bin/HH.EXE", "-mapid 5 f>main", 2),
            "Function ShellExecute(/bin/HH.EXE, -mapid 5 f>main)\rReturned: [Error:2] File Not Found");
}

TEST(HelpTrace, LineRules) {
  EXPECT_EQ(HelpTraceLineText("-", "10:00:00"), std::string(80, '-'));
  EXPECT_EQ(HelpTraceLineText("=", "10:00:00"), std::string(80, '='));
  // A leading "!" or "-" is cut off and suppresses the time; ordinary text gets three blanks and
  // the time appended.
  EXPECT_EQ(HelpTraceLineText("!Date: x", "10:00:00"), "Date: x");
  EXPECT_EQ(HelpTraceLineText("-x", "10:00:00"), "x");
  EXPECT_EQ(HelpTraceLineText("ShowTopic(\"f\", 0)", "10:00:00"), "ShowTopic(\"f\", 0)   10:00:00");
}

namespace {

struct THelpTraceDir {
  // The process ID keeps test programs running at the same time out of each other's folder.
  fs::path Dir = fs::temp_directory_path() / ("vdr_hhtrace_" + std::to_string(::getpid()));
  THelpTraceDir() { fs::create_directories(Dir); }
  ~THelpTraceDir() {
    // The error_code overload reports file system errors without throwing; an exception leaving
    // the destructor would end the whole test program.
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }
  std::string Read(const fs::path &file) const {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

}  // namespace

TEST(HelpTrace, SwitchFromArgumentsOrMarkerFile) {
  THelpTraceDir t;
  EXPECT_FALSE(HelpTraceSwitch({"a", "debug"}, t.Dir.string()));
  EXPECT_TRUE(HelpTraceSwitch({"-DEBUG"}, t.Dir.string()));
  EXPECT_TRUE(HelpTraceSwitch({"x", "/Debug"}, t.Dir.string()));
  // The temporary stream closes at the end of this statement, so the empty marker file exists
  // before the next check, which passes no arguments at all.
  std::ofstream(t.Dir / "debug.debug") << "";
  EXPECT_TRUE(HelpTraceSwitch({}, t.Dir.string()));
}

TEST(HelpTrace, SetupRemovesTheOldFileAndWritesTheHeaderOnlyWhenOn) {
  THelpTraceDir t;
  fs::path file = t.Dir / "HHDebug.txt";
  std::ofstream(file) << "old trace\n";
  THelpEnvironment env;
  env.ProgramDir = t.Dir.string();
  env.Args = {"-debug", "x"};
  THelpTrace trace;
  trace.Setup(env, false, "/tmp");
  EXPECT_FALSE(fs::exists(file)) << "the old trace goes even when tracing is off";
  trace.Line("dropped");
  EXPECT_FALSE(fs::exists(file));

  // The same object is set up again, now switched on, which shows that the earlier off state does
  // not stick.
  trace.Setup(env, true, "/tmp");
  EXPECT_EQ(trace.FilePath(), file.string());
  trace.Line("THookHelpSystem.Destroy");
  std::string text = t.Read(file);
  // Searching backwards from position 0 can match only at the start, so this checks that the text
  // begins with the file name line.
  EXPECT_EQ(text.rfind("Filename:             \t" + file.string() + "\n", 0), 0u) << text;
  EXPECT_NE(text.find("\nCmdline Param(s) =  \t-debug | x\n"), std::string::npos);
  EXPECT_NE(text.find("\n_hhInstalled =      \tYES\n"), std::string::npos);
  EXPECT_NE(text.find("\n" + std::string(80, '-') + "\n"), std::string::npos);
  // The time differs from run to run, so the match stops after the three blanks before it.
  EXPECT_NE(text.find("\n" + std::string(80, '=') + "\nTHookHelpSystem.Destroy   "), std::string::npos);
  EXPECT_FALSE(fs::exists(t.Dir / "$_Temp_$.$$$"));
}

TEST(HelpTrace, UnwritableProgramFolderTracesToTheTemporaryFolder) {
  THelpTraceDir t;
  fs::path temp = t.Dir / "temp";
  fs::create_directories(temp);
  THelpEnvironment env;
  env.ProgramDir = "/proc/";  // no one creates files there
  THelpTrace trace;
  trace.Setup(env, true, temp.string());
  EXPECT_EQ(trace.FilePath(), (temp / "HHDebug.txt").string());
  // Setup has written the header by now, so the file exists without a single call of Line.
  EXPECT_TRUE(fs::exists(temp / "HHDebug.txt"));
}
