/*
 * Runs an external program and collects its output under a lock, while other threads may type to
 * it, kill it or read the results. Prepare lifts an earlier Terminate, and Run then blocks until
 * the child ends. FRunner is set only during a run; it is how SendChar and Terminate reach the
 * child, and while it is null a key is dropped.
 */
#include "serviceconsole.h"

#include "generation/runpiped.h"
#include "model/base/dbg.h"

TServiceConsole::~TServiceConsole() { Terminate(); }

void TServiceConsole::Append(const std::string &text) {
  {
    std::lock_guard<std::mutex> guard(FLock);
    FOutput += text;
  }
  // Called with the lock released, so a handler may call Output() without deadlocking on FLock.
  if (OnOutput) OnOutput(text);
}

void TServiceConsole::Prepare() {
  {
    std::lock_guard<std::mutex> guard(FLock);
    FTerminated = false;
  }
  if (OnPrepare) OnPrepare();
}

bool TServiceConsole::Run(const std::vector<std::string> &arguments, const std::string &folder) {
  if (arguments.empty()) return false;
  TRunPiped runner;
  runner.Arguments = arguments;
  runner.CommandLine = JoinCommandLine(arguments);
  runner.Directory = folder;
  runner.ReportErrors = true;
  runner.OnOutput = [this](TRunPiped &, const std::string &chunk) { Append(chunk); };
  runner.OnError = [this](TRunPiped &, const std::string &text) { Append(text + "\n"); };
  {
    std::lock_guard<std::mutex> guard(FLock);
    FCommandLine = runner.CommandLine;
    FFolder = folder;
    FOutput.clear();
    // Checked under the same lock that sets FRunner: an earlier Terminate is seen here, a later
    // one finds the runner.
    if (FTerminated) return false;
    FRunner = &runner;
  }
  const auto started = std::chrono::steady_clock::now();
  const bool ran = runner.Run();
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  std::lock_guard<std::mutex> guard(FLock);
  // Cleared before the local runner is destroyed, so other threads cannot reach a dead object.
  FRunner = nullptr;
  FRunTime = elapsed;
  return ran;
}

void TServiceConsole::SendChar(char c) {
  std::lock_guard<std::mutex> guard(FLock);
  if (FRunner) FRunner->SendChar(c);
}

void TServiceConsole::Terminate() {
  std::lock_guard<std::mutex> guard(FLock);
  FTerminated = true;
  if (FRunner) FRunner->Terminate();
}

std::string TServiceConsole::CommandLine() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FCommandLine;
}

std::string TServiceConsole::Folder() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FFolder;
}

std::string TServiceConsole::Output() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FOutput;
}

std::chrono::milliseconds TServiceConsole::RunTime() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FRunTime;
}
