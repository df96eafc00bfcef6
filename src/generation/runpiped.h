// Runs one external command with piped standard streams: the child's stdout
// and stderr come back merged as text events, typed input goes to its stdin,
// and the owner can kill it. Used for javac, the console's ssh commands, the
// WSDL import tool and (detached) the local server kernel.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Splits a command line into words the way a POSIX shell does, without any
// expansion: blanks separate words, '...' is literal, "..." groups (a
// backslash there escapes only " \ $ ` and newline), a backslash elsewhere
// escapes the next character. An unterminated quote runs to the end.
std::vector<std::string> SplitCommandLine(const std::string &line);
// One word, quoted only when SplitCommandLine would otherwise change it.
std::string QuoteArgument(const std::string &arg);
// One word in double quotes, escaped so that SplitCommandLine gives it back.
std::string DoubleQuoteArgument(const std::string &arg);
std::string JoinCommandLine(const std::vector<std::string> &args);

// Turns output chunks into lines; "\n" and "\r\n" end a line.
class TRunPipedLines {
public:
  using TLine = std::function<void(const std::string &line)>;
  void Feed(const std::string &chunk, const TLine &line);
  // Hands out an unterminated last line, if any.
  void Flush(const TLine &line);

private:
  std::string FPending;
};

class TRunPiped;

// The watcher thread of Start/Execute.
class TRunPipedThread {
public:
  explicit TRunPipedThread(TRunPiped &owner) : FOwner(owner) {}
  ~TRunPipedThread();
  // post: deliver the events through the GUI dispatcher.
  void Start(bool post);
  bool Done() const { return FDone.load(); }
  // Waits up to timeoutMs (negative: for ever) for the run to end.
  bool WaitDone(int timeoutMs);
  void Join();

private:
  TRunPiped &FOwner;
  std::thread FThread;
  std::atomic<bool> FDone{false};
  mutable std::mutex FLock;
  std::condition_variable FDoneCond;
};

class TRunPiped {
public:
  using TNotifyEvent = std::function<void(TRunPiped &sender)>;
  using TTextEvent = std::function<void(TRunPiped &sender, const std::string &text)>;
  // Runs the GUI's queued work for up to timeoutMs (Execute's message loop).
  using TPump = std::function<void(int timeoutMs)>;

  // The command; split like a shell would unless Arguments is set.
  std::string CommandLine;
  // When not empty: the program and its arguments, used as they are.
  std::vector<std::string> Arguments;
  TNotifyEvent OnPollStart;
  // Only after the child was started.
  TNotifyEvent OnCreated;
  bool ReportErrors = false;
  // Working folder of the child; empty keeps ours.
  std::string Directory;
  // A chunk of the child's merged stdout/stderr (not necessarily whole lines).
  TTextEvent OnOutput;
  // "<step> - <errno>:<message>", when ReportErrors is set.
  TTextEvent OnError;
  // Characters typed so far for the next input line.
  std::string InputLine;
  // Start only: no pipes, no waiting; the child runs in its own session.
  bool Detached = false;
  // What a typed carriage return sends after InputLine.
  std::string LineEnd = "\r\n";
  // Variables removed from / set in ("NAME=value") the child's environment.
  std::vector<std::string> RemoveEnvironment;
  std::vector<std::string> SetEnvironment;
  // Start/Execute only: the run has ended; the last event of a run.
  TNotifyEvent OnFinished;

  TRunPiped() = default;
  explicit TRunPiped(std::string commandLine) : CommandLine(std::move(commandLine)) {}
  // Kills a child still running and waits for the watcher.
  ~TRunPiped();
  TRunPiped(const TRunPiped &) = delete;
  TRunPiped &operator=(const TRunPiped &) = delete;

  // Runs the child to its end on the calling thread; every event fires on
  // this thread. Returns whether the child was started.
  bool Run();
  // Runs on a watcher thread and returns at once. Events go to the GUI thread
  // through GuiDispatcher() (on the watcher thread when none is set);
  // OnFinished comes last. False when a run is already going.
  bool Start();
  // Start, then keeps pump turning until OnFinished was delivered or
  // Terminate was called, and waits for the watcher. Without a pump the
  // events fire on the watcher thread and Execute just waits.
  bool Execute(const TPump &pump = {});
  // Blocks until a Start()ed run has ended (not its events). False on time-out.
  bool WaitFinished(int timeoutMs);

  // A carriage return sends InputLine + LineEnd to the child and empties
  // InputLine; any other character is added to InputLine. Any thread; it
  // never blocks: input is queued and written as the child reads it.
  void SendChar(char c);
  // Queues raw bytes for the child's stdin. Any thread.
  void SendText(const std::string &text);
  // Closes the child's stdin once the queued input is written. Any thread.
  void CloseInput();
  // Kills the child (and its process group) and ends the polling. Any thread.
  void Terminate();
  void CloseHandles();

  bool Terminated() const { return FTerminated.load(); }
  bool Created() const { return FCreated.load(); }
  pid_t ProcessId() const { return FProcessId.load(); }
  // Exit status of the child; -1 while unknown, when killed by a signal or for a detached child.
  int ExitCode() const { return FExitCode.load(); }
  // The signal that ended the child, 0 when it exited.
  int ExitSignal() const { return FExitSignal.load(); }

private:
  friend class TRunPipedThread;

  bool RunChild(bool post);
  bool RunDetached(const std::vector<std::string> &argv, const std::vector<std::string> &env, bool post);
  void Poll(pid_t pid, int pidfd, bool post);
  void ReadOutput(bool post, bool &outOpen, bool &gotData);
  void FlushInput(bool &inOpen);
  void Wake();
  void Report(const char *step, int error, bool post);
  void Deliver(std::function<void()> call, bool post);
  void DeliverFinished(bool post);
  std::vector<std::string> ChildEnvironment() const;

  std::shared_ptr<std::atomic<bool>> FAlive = std::make_shared<std::atomic<bool>>(true);
  std::unique_ptr<TRunPipedThread> FThread;
  std::atomic<bool> FFinishedDelivered{false};

  mutable std::mutex FLock;  // guards the fields below and the fds other threads touch
  std::string FPendingInput;
  bool FCloseInput = false;
  int FWakeRead = -1, FWakeWrite = -1;
  int FInWrite = -1, FOutRead = -1;
  pid_t FPid = 0;  // set while the child is ours to kill (not yet reaped)

  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FCreated{false};
  std::atomic<pid_t> FProcessId{0};
  std::atomic<int> FExitCode{-1};
  std::atomic<int> FExitSignal{0};
};
