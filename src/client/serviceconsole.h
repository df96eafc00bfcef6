// The console an SSH job runs the server's control script in: one external
// command with its merged output, keys typed by the user passed to it, and a
// way to kill it. The console frame shows the text; without a frame the
// output is only collected.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class TRunPiped;

class TServiceConsole {
public:
  using TTextEvent = std::function<void(const std::string &text)>;
  using TNotifyEvent = std::function<void()>;

  TServiceConsole() = default;
  ~TServiceConsole();
  TServiceConsole(const TServiceConsole &) = delete;
  TServiceConsole &operator=(const TServiceConsole &) = delete;

  // GUI thread, before a run: the frame adds an empty line, turns word wrap
  // off and takes the focus.
  TNotifyEvent OnPrepare;
  // The run's thread: a chunk of the child's output, or a line about a
  // failure to run it. The frame hands it to the GUI thread.
  TTextEvent OnOutput;
  // GUI thread, after a run: the frame turns word wrap on again.
  TNotifyEvent OnFinished;

  // GUI thread, before a run: forgets an earlier Terminate and tells the frame.
  void Prepare();
  // Runs the program (arguments[0]) with its arguments, never through a
  // shell, in the folder (empty: ours), to its end. Blocks; run on a worker.
  // False when the program could not be started, or the console was
  // terminated since the last Prepare.
  bool Run(const std::vector<std::string> &arguments, const std::string &folder);
  // A key typed into the console goes to the running child. Any thread.
  void SendChar(char c);
  // Kills the running child, and keeps a run that has not begun from
  // starting. Any thread.
  void Terminate();

  // The command as shown to the user, its folder, what it wrote and how long
  // the last run took.
  std::string CommandLine() const;
  std::string Folder() const;
  std::string Output() const;
  std::chrono::milliseconds RunTime() const;

private:
  void Append(const std::string &text);

  mutable std::mutex FLock;  // the fields below, against the run's thread
  TRunPiped *FRunner = nullptr;
  bool FTerminated = false;
  std::string FCommandLine;
  std::string FFolder;
  std::string FOutput;
  std::chrono::milliseconds FRunTime{0};
};
