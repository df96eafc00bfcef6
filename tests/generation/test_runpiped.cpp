// The piped runner against real child processes.
#include "generation/runpiped.h"
#include "model/base/dispatcher.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Starts real child processes and checks what the runner reports about them: output, errors, event
// order, exit state and the handling of typed input. TCapture hooks into the callbacks and records
// them for comparison. Tests that use Run get their events on the calling thread before it
// returns; the RunPipedGui tests use Start or Execute and see events only while the manual
// dispatcher is pumped. Time checks are wide bounds set against much longer sleeps in the child,
// so they tell a kill from a natural end even on a slow machine.
constexpr int kLongWaitMs = 20000;  // generous: the machine may be loaded

// Everything a run reported, in order.
struct TCapture {
  std::string Output;
  std::vector<std::string> Errors;
  // Callback names in the order of arrival. Output is entered once, at the first chunk, because
  // the number of chunks depends on timing and would make the list impossible to compare.
  std::vector<std::string> Events;
  int Outputs = 0;
  bool Finished = false;
  // Thread of the latest output chunk; the tests compare it with their own to see where events are
  // delivered.
  std::thread::id OutputThread;

  // Attach before the run starts. The callbacks hold a pointer to this object, so it must stay
  // where it is while the runner can still fire. There is no locking: a test may read the fields
  // once Run or Execute has returned, or when the events are pumped on its own thread.
  void Attach(TRunPiped &r) {
    r.OnCreated = [this](TRunPiped &) { Events.push_back("created"); };
    r.OnPollStart = [this](TRunPiped &) { Events.push_back("poll"); };
    r.OnOutput = [this](TRunPiped &, const std::string &text) {
      if (Outputs++ == 0) Events.push_back("output");
      OutputThread = std::this_thread::get_id();
      Output += text;
    };
    r.OnError = [this](TRunPiped &, const std::string &text) {
      Events.push_back("error");
      Errors.push_back(text);
    };
    r.OnFinished = [this](TRunPiped &) {
      Events.push_back("finished");
      Finished = true;
    };
  }
};

// Polls every 5 ms and tests the condition at least once, even with a timeout of zero. It does not
// pump the dispatcher, so a condition that waits for queued events would never come true here.
bool WaitUntil(const std::function<bool()> &pred, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The test's "GUI thread" is the test body; a manual dispatcher queues the events.
class RunPipedGui : public ::testing::Test {
protected:
  void SetUp() override { SetGuiDispatcher(&Gui); }
  void TearDown() override {
    // Delivers what is still queued, then clears the registration; the dispatcher is a member of
    // the fixture and must not stay registered after the fixture is gone.
    Gui.Pump();
    SetGuiDispatcher(nullptr);
  }
  TManualDispatcher Gui;
};

class TempDir {
public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "vdr_runpiped_XXXXXX").string();
    // mkdtemp replaces the six X in place, so it needs the string's own writable buffer;
    // afterwards tmpl holds the real name.
    char *made = mkdtemp(tmpl.data());
    EXPECT_NE(made, nullptr);
    // Resolves symbolic links, because a test compares this path with what pwd prints in the
    // child.
    Path = fs::canonical(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    // The overload with an error code does not throw for file system errors, which would end the
    // program when raised in a destructor.
    fs::remove_all(Path, ec);
  }
  fs::path Path;
};

std::string ReadFile(const fs::path &p) {
  // A file that cannot be opened gives an empty string, not an error.
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST(RunPipedCommandLine, SplitsLikeAShell) {
  struct Case {
    const char *Line;
    std::vector<std::string> Words;
  };
  // Splitting follows shell quoting but expands nothing, so $HOME stays as it is. A blank line
  // gives no words, while a pair of empty quotes gives an empty word. Adjacent pieces join: x"y
  // z"'w' is the single word "xy zw". In double quotes a backslash is dropped before a quote, a
  // backslash or a dollar sign but kept before x. A missing end quote is tolerated, and a trailing
  // backslash or an escaped line break vanishes.
  const Case cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"javac  -d out\tA.java", {"javac", "-d", "out", "A.java"}},
      {"\"/opt/my jdk/bin/javac\" -classpath \"a b.jar\"", {"/opt/my jdk/bin/javac", "-classpath", "a b.jar"}},
      {"echo 'it \"is\" $HOME'", {"echo", "it \"is\" $HOME"}},
      {"echo \"a\\\"b\\\\c\\$d\\x\"", {"echo", "a\"b\\c$d\\x"}},
      {"a\\ b c", {"a b", "c"}},
      {"x\"y z\"'w'", {"xy zw"}},
      {"\"\" ''", {"", ""}},
      {"echo \"unterminated here", {"echo", "unterminated here"}},
      {"a \\\n b", {"a", "b"}},
      {"trailing\\", {"trailing"}},
  };
  for (const auto &c : cases) EXPECT_EQ(SplitCommandLine(c.Line), c.Words) << "line: " << c.Line;
}

TEST(RunPipedCommandLine, QuotingRoundTrips) {
  // Covers the characters a shell would act on, plus the empty argument, which disappears unless
  // it is quoted.
  const std::vector<std::string> args = {"plain",      "",         "with blank", "quote\"d", "back\\slash", "$HOME",
                                         "`cmd`",      "it's",     "tab\there",  "new\nline", "a;b|c&d",   "*.java",
                                         "/usr/lib/jvm/java-17/bin/javac", "-Dx=y:z,w@h%"};
  EXPECT_EQ(SplitCommandLine(JoinCommandLine(args)), args);
  // Every argument must come back as exactly one word, also when it is quoted without need.
  for (const auto &a : args) EXPECT_EQ(SplitCommandLine(DoubleQuoteArgument(a)), std::vector<std::string>{a}) << a;
  // Arguments without special characters stay unquoted, so ordinary command lines remain readable.
  EXPECT_EQ(QuoteArgument("/usr/bin/javac"), "/usr/bin/javac");
  EXPECT_EQ(QuoteArgument("a b"), "\"a b\"");
}

TEST(RunPipedLines, JoinsChunksIntoLines) {
  TRunPipedLines lines;
  std::vector<std::string> got;
  auto add = [&](const std::string &l) { got.push_back(l); };
  // No line break yet, so nothing is handed out; "Err" waits for the next chunk, which completes
  // it to "Error: one" and loses its carriage return. "thr" is then held back in the same way
  // until "ee" arrives.
  lines.Feed("Err", add);
  lines.Feed("or: one\r\ntwo\n\nthr", add);
  lines.Feed("ee", add);
  EXPECT_EQ(got, (std::vector<std::string>{"Error: one", "two", ""}));
  lines.Flush(add);
  // The first Flush hands out the unfinished "three" and empties the buffer; the second must add
  // nothing, not even an empty line.
  lines.Flush(add);
  EXPECT_EQ(got, (std::vector<std::string>{"Error: one", "two", "", "three"}));
}

TEST(RunPiped, RunReportsOutputExitCodeAndEventOrder) {
  TRunPiped r("/bin/echo hello \"big  world\"");
  TCapture c;
  c.Attach(r);
  EXPECT_TRUE(r.Run());
  EXPECT_EQ(c.Output, "hello big  world\n");
  // There is no "finished" here: with Run the return itself marks the end.
  EXPECT_EQ(c.Events, (std::vector<std::string>{"created", "poll", "output"}));
  EXPECT_EQ(c.OutputThread, std::this_thread::get_id());
  EXPECT_TRUE(r.Created());
  EXPECT_GT(r.ProcessId(), 0);
  EXPECT_EQ(r.ExitCode(), 0);
  EXPECT_EQ(r.ExitSignal(), 0);
}

TEST(RunPiped, SilentChildGivesNoOutputEvent) {
  TRunPiped r("/bin/true");
  TCapture c;
  c.Attach(r);
  EXPECT_TRUE(r.Run());
  // Without output there is no callback at all, not one with an empty text.
  EXPECT_EQ(c.Outputs, 0);
  EXPECT_EQ(r.ExitCode(), 0);
}

// Output written right before the child exits must not be lost: a compiler
// that prints its errors and quits would otherwise look successful.
TEST(RunPiped, OutputBeforeExitIsReadToTheEnd) {
  struct Case {
    const char *Command;
    size_t Size;
    const char *Start;
    int Exit;
  };
  // Output counts stdout and stderr together: "out\n" and "err\n" make the 8 bytes of the last
  // case, where death by a signal gives exit code -1. The 300000 bytes exceed a default Linux pipe
  // buffer, so the child can finish only if the runner reads while it runs. Of the four
  // backslashes in the source the command keeps two and sh one, so tr receives \000 and turns each
  // zero byte into an x.
  const Case cases[] = {
      {"sh -c 'echo oops >&2; exit 3'", 5, "oops\n", 3},
      {"sh -c 'printf \"no newline\"'", 10, "no newline", 0},
      {"sh -c 'head -c 300000 /dev/zero | tr \"\\\\000\" x; exit 5'", 300000, "xxxx", 5},
      {"sh -c 'echo out; echo err >&2; kill -9 $$'", 8, "out\n", -1},
  };
  for (const auto &k : cases) {
    // Repeated because the loss depends on whether the exit or the last read is noticed first,
    // which a single round may not show.
    for (int round = 0; round < 10; ++round) {
      TRunPiped r(k.Command);
      TCapture c;
      c.Attach(r);
      ASSERT_TRUE(r.Run()) << k.Command;
      ASSERT_EQ(c.Output.size(), k.Size) << k.Command << " round " << round;
      EXPECT_EQ(c.Output.rfind(k.Start, 0), 0u) << k.Command;
      EXPECT_EQ(r.ExitCode(), k.Exit) << k.Command;
    }
  }
  TRunPiped failing("ls /no/such/folder/here");
  TCapture c;
  c.Attach(failing);
  // True means that the child was started and ran, not that it succeeded; callers must look at
  // ExitCode as well.
  EXPECT_TRUE(failing.Run());
  // Only "not zero" is checked, since the exact code for a missing folder differs between
  // implementations of ls.
  EXPECT_NE(failing.ExitCode(), 0);
  EXPECT_NE(c.Output.find("/no/such/folder/here"), std::string::npos);
}

TEST(RunPiped, FailedStartIsReportedAndNeverCreated) {
  struct Case {
    const char *Command;
    const char *Directory;
    bool Detached;
    const char *Error;
  };
  // The number is the errno value with its system text. A missing working folder gives the same
  // error as a missing program, also for a detached start, and a blank command line is refused as
  // an invalid argument.
  const Case cases[] = {
      {"/no/such/program arg", "", false, "CreateProcess Failed - 2:No such file or directory"},
      {"no-such-program-on-path", "", false, "CreateProcess Failed - 2:No such file or directory"},
      {"/bin/true", "/no/such/folder", false, "CreateProcess Failed - 2:No such file or directory"},
      {"  ", "", false, "CreateProcess Failed - 22:Invalid argument"},
      {"/no/such/program", "", true, "CreateProcess Failed - 2:No such file or directory"},
      {"/bin/true", "/no/such/folder", true, "CreateProcess Failed - 2:No such file or directory"},
  };
  for (const auto &k : cases) {
    // With ReportErrors off the same failure raises no event, so the false result of Run is the
    // only sign of it.
    for (bool report : {true, false}) {
      TRunPiped r(k.Command);
      r.Directory = k.Directory;
      r.Detached = k.Detached;
      r.ReportErrors = report;
      TCapture c;
      c.Attach(r);
      EXPECT_FALSE(r.Run()) << k.Command;
      EXPECT_FALSE(r.Created());
      if (report) {
        EXPECT_EQ(c.Events, std::vector<std::string>{"error"}) << k.Command;
        EXPECT_EQ(c.Errors, std::vector<std::string>{k.Error}) << k.Command;
      } else {
        EXPECT_TRUE(c.Events.empty()) << k.Command;
      }
    }
  }
}

TEST(RunPiped, WorkingFolderArgumentsAndEnvironment) {
  TempDir dir;
  setenv("VDR_TEST_REMOVED", "must not show", 1);
  setenv("VDR_TEST_REPLACED", "old", 1);
  TRunPiped r;
  r.CommandLine = "ignored when Arguments are set";
  // With sh -c the word after the script becomes $0 and the next one $1. The last argument must
  // arrive as one word with its blank, semicolon and $HOME untouched.
  r.Arguments = {"sh", "-c", "pwd; echo \"[$VDR_TEST_REMOVED][$VDR_TEST_REPLACED][$1]\"", "sh", "one arg; $HOME"};
  r.Directory = dir.Path.string();
  // Both variables are set in the test process first, so the child would inherit "must not show"
  // and "old" if these two lists had no effect.
  r.RemoveEnvironment = {"VDR_TEST_REMOVED"};
  r.SetEnvironment = {"VDR_TEST_REPLACED=new"};
  TCapture c;
  c.Attach(r);
  ASSERT_TRUE(r.Run());
  EXPECT_EQ(c.Output, dir.Path.string() + "\n[][new][one arg; $HOME]\n");
}

TEST_F(RunPipedGui, TypedInputReachesTheChildWithoutALengthLimit) {
  TRunPiped r("cat");
  TCapture c;
  c.Attach(r);
  ASSERT_TRUE(r.Start());
  // Typed characters collect in InputLine until the carriage return, which sends the line with a
  // line feed added. cat echoes it, so three typed characters come back as four.
  for (char ch : std::string("ls\r")) r.SendChar(ch);
  ASSERT_TRUE(Gui.PumpUntil([&] { return c.Output.size() >= 4; }, kLongWaitMs));
  EXPECT_EQ(c.Output, "ls\r\n");  // l, s, CR, LF
  EXPECT_TRUE(r.InputLine.empty());

  // Far beyond any pipe buffer: written as the child reads it.
  std::string line(200000, 'q');
  // The repeating alphabet makes lost or reordered blocks visible, which a line of equal
  // characters would hide.
  for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<char>('a' + i % 26);
  for (char ch : line) r.SendChar(ch);
  // The whole line is still held back at this point; the carriage return below sends it.
  EXPECT_EQ(r.InputLine.size(), line.size());
  r.SendChar('\r');
  // 4 characters from the first line, 200000 from this one and its CR and LF.
  ASSERT_TRUE(Gui.PumpUntil([&] { return c.Output.size() >= 4 + line.size() + 2; }, kLongWaitMs));
  EXPECT_EQ(c.Output, "ls\r\n" + line + "\r\n");

  // End of file on its input is what lets cat exit; without this call the wait for the finished
  // event would time out.
  r.CloseInput();
  ASSERT_TRUE(Gui.PumpUntil([&] { return c.Finished; }, kLongWaitMs));
  EXPECT_EQ(r.ExitCode(), 0);
  EXPECT_EQ(c.Events, (std::vector<std::string>{"created", "poll", "output", "finished"}));
  EXPECT_EQ(c.OutputThread, std::this_thread::get_id());  // delivered on the "GUI thread"
}

TEST_F(RunPipedGui, InputToAChildThatDoesNotReadIsDropped) {
  TRunPiped r("sh -c 'exec 0<&-; echo closed; sleep 0.2; echo done'");
  TCapture c;
  c.Attach(r);
  ASSERT_TRUE(r.Start());
  // The child prints "closed" after closing its input, so waiting for it makes sure that the text
  // sent next meets a pipe without a reader. The sleep keeps the child alive meanwhile.
  ASSERT_TRUE(Gui.PumpUntil([&] { return c.Output.find("closed") != std::string::npos; }, kLongWaitMs));
  r.SendText(std::string(100000, 'x'));  // nobody reads: no SIGPIPE, no hang
  ASSERT_TRUE(Gui.PumpUntil([&] { return c.Finished; }, kLongWaitMs));
  EXPECT_EQ(c.Output, "closed\ndone\n");
  EXPECT_EQ(r.ExitCode(), 0);
}

TEST_F(RunPipedGui, TerminateKillsASleepingChildAndItsGroup) {
  TRunPiped r("sh -c 'sleep 60 & echo $!; wait; echo never'");
  TCapture c;
  c.Attach(r);
  auto started = Clock::now();
  ASSERT_TRUE(r.Start());
  // Waits for the whole line: it holds the process id of the background sleep, and a partial
  // number would point to another process.
  ASSERT_TRUE(Gui.PumpUntil([&] { return !c.Output.empty() && c.Output.back() == '\n'; }, kLongWaitMs));
  const std::string sleeper = c.Output.substr(0, c.Output.size() - 1);
  r.Terminate();
  ASSERT_TRUE(Gui.PumpUntil([&] { return c.Finished; }, kLongWaitMs));
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(30));
  EXPECT_TRUE(r.Terminated());
  EXPECT_EQ(r.ExitSignal(), SIGKILL);
  EXPECT_EQ(r.ExitCode(), -1);
  // Nothing after the id: the shell was killed too, or its wait would have ended and "never" would
  // follow.
  EXPECT_EQ(c.Output, sleeper + "\n");
  // The sleeping grandchild went with it (it may linger as a zombie briefly).
  EXPECT_TRUE(WaitUntil(
      [&] {
        std::ifstream stat("/proc/" + sleeper + "/stat");
        // A missing entry in /proc means the process is gone. Otherwise the state letter follows
        // the bracket that closes the command name, and Z marks a zombie, which counts as dead.
        if (!stat) return true;
        std::string line;
        std::getline(stat, line);
        return line.find(") Z") != std::string::npos;
      },
      kLongWaitMs));
}

TEST_F(RunPipedGui, ExecuteReturnsAtOnceWhenTerminatedFromAnEvent) {
  TRunPiped r("sh -c 'echo ready; sleep 60'");
  TCapture c;
  c.Attach(r);
  // Keeps the handler set by Attach, because the next statement replaces it and the wrapper still
  // has to record the output.
  auto inner = r.OnOutput;
  r.OnOutput = [&](TRunPiped &sender, const std::string &text) {
    inner(sender, text);
    if (c.Output.find("ready") != std::string::npos) sender.Terminate();
  };
  auto started = Clock::now();
  int pumps = 0;
  // Execute passes the milliseconds to wait; the callback must pump the dispatcher for that time,
  // or the queued events would not run and Terminate would never be called.
  EXPECT_TRUE(r.Execute([&](int ms) {
    ++pumps;
    Gui.PumpFor(ms);
  }));
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(30));
  EXPECT_GT(pumps, 0);
  EXPECT_TRUE(r.Terminated());
  EXPECT_EQ(r.ExitSignal(), SIGKILL);
}

TEST_F(RunPipedGui, ExecuteDeliversEveryEventBeforeReturning) {
  TRunPiped r("sh -c 'for i in 1 2 3; do echo line$i; done; exit 4'");
  TCapture c;
  c.Attach(r);
  EXPECT_TRUE(r.Execute([&](int ms) { Gui.PumpFor(ms); }));
  // Read without another pump: when Execute returns, no event may be left in the queue.
  EXPECT_EQ(c.Output, "line1\nline2\nline3\n");
  EXPECT_TRUE(c.Finished);
  EXPECT_EQ(r.ExitCode(), 4);
  EXPECT_EQ(c.OutputThread, std::this_thread::get_id());
}

TEST(RunPiped, ExecuteWithoutPumpRunsEventsOnTheWatcher) {
  TRunPiped r("sh -c 'echo hi; exit 2'");
  TCapture c;
  c.Attach(r);
  // No pump is given and no dispatcher is registered, so the callbacks run on another thread.
  // Reading the capture without a lock works only because Execute returns after the finished
  // event.
  EXPECT_TRUE(r.Execute());
  EXPECT_EQ(c.Output, "hi\n");
  EXPECT_TRUE(c.Finished);
  EXPECT_NE(c.OutputThread, std::this_thread::get_id());
  EXPECT_EQ(r.ExitCode(), 2);
}

TEST(RunPiped, GrandchildHoldingThePipeDoesNotHoldTheRun) {
  // The background sleep inherits the write end of the pipe, so end of file would come only after
  // 8 seconds. Run must end with the exit of the shell instead, which the bound of 6 seconds
  // shows.
  TRunPiped r("sh -c 'sleep 8 & echo done'");
  TCapture c;
  c.Attach(r);
  auto started = Clock::now();
  EXPECT_TRUE(r.Run());
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(6));
  EXPECT_EQ(c.Output, "done\n");
  EXPECT_EQ(r.ExitCode(), 0);
  kill(-r.ProcessId(), SIGKILL);  // the background sleep is still in the child's group
}

TEST(RunPiped, DestroyingARunnerKillsItsChild) {
  auto started = Clock::now();
  pid_t pid = 0;
  {
    TRunPiped r("sleep 60");
    ASSERT_TRUE(r.Start());
    // Start may return before the child exists, so the process id is read only after Created is
    // true.
    ASSERT_TRUE(WaitUntil([&] { return r.Created(); }, kLongWaitMs));
    pid = r.ProcessId();
  }
  // Far below the 60 seconds of the sleep, so the destructor at the end of the block did not wait
  // for a natural end.
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(30));
  // Signal 0 only probes whether the process exists. A zombie would still be found, so a failure
  // shows that the child was collected as well as killed.
  EXPECT_NE(kill(pid, 0), 0);  // reaped: gone
}

TEST(RunPiped, RunnerFreedFromItsOwnFinishedEvent) {
  // On the heap because the handler deletes it; the test must not touch r once the run has
  // started.
  auto *r = new TRunPiped("echo bye");
  std::atomic<bool> freed{false};
  r->OnFinished = [&](TRunPiped &self) {
    delete &self;
    freed = true;
  };
  ASSERT_TRUE(r->Start());
  EXPECT_TRUE(WaitUntil([&] { return freed.load(); }, kLongWaitMs));
}

TEST(RunPiped, DetachedChildRunsOnInItsOwnSession) {
  TempDir dir;
  // Written under another name and then renamed, so once "pid" exists its content is complete.
  // exec keeps the process id, so the number stays that of the running sleep.
  TRunPiped r("sh -c 'echo $$ > pid.tmp; mv pid.tmp pid; exec sleep 60'");
  r.Detached = true;
  r.Directory = dir.Path.string();
  TCapture c;
  c.Attach(r);
  // Returns as soon as the detached child has started, long before the sleep is over.
  ASSERT_TRUE(r.Run());
  EXPECT_EQ(c.Events, std::vector<std::string>{"created"});  // no polling
  pid_t pid = r.ProcessId();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir.Path / "pid"); }, kLongWaitMs));
  EXPECT_EQ(ReadFile(dir.Path / "pid"), std::to_string(pid) + "\n");
  EXPECT_EQ(kill(pid, 0), 0);             // still running after Run returned
  EXPECT_NE(getsid(pid), getsid(0));      // in a session of its own
  pid_t reaped = waitpid(pid, nullptr, WNOHANG);
  // Saved at once, since the check macros in between may make calls that change errno.
  int error = errno;
  EXPECT_EQ(reaped, -1);                  // not our child: nothing to reap
  EXPECT_EQ(error, ECHILD);
  // Nobody waits for a detached child, so its exit code stays unknown.
  EXPECT_EQ(r.ExitCode(), -1);
  // The child is meant to outlive the run, so the test ends it instead of leaving a sleep behind.
  kill(pid, SIGKILL);
}
