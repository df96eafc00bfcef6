/*
 * Runs a child process either with pipes on its standard streams or detached from this program.
 * Run works in the calling thread, while Start and Execute use a TRunPipedThread; all of them end
 * in RunChild, which spawns the child and stays in Poll until it is gone. Poll moves output
 * through ReadOutput and queued input through FlushInput. FLock guards what other threads share
 * with it: the child's pid, the input queue and the pipe ends. Events go through Deliver, which
 * calls them directly or posts them to the GUI dispatcher. Helpers split and quote command lines
 * and cut output into lines.
 */
#include "runpiped.h"

#include "model/base/dispatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern char **environ;

namespace {

constexpr int kPollMs = 100;       // one pass of the polling loop
constexpr int kDrainIdleMs = 100;  // after the child's exit: stop when the pipe stays quiet this long
// Upper bound for one read of output and for one write of input.
constexpr size_t kChunk = 65536;

// Signals a child must not inherit as ignored or blocked.
constexpr int kResetSignals[] = {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCHLD,
                                 SIGUSR1, SIGUSR2, SIGALRM, SIGTSTP, SIGTTIN, SIGTTOU};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Any character not listed, including every non-ASCII byte, makes QuoteArgument put the argument
// in quotes.
bool IsSafeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("@%+=:,./-_").find(c) != std::string_view::npos;
}

std::string IntText(long long v) {
  // The longest 64-bit value takes 20 characters with its sign. to_chars writes no terminating
  // zero, so the end comes from r.ptr.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string ErrorText(int error) {
  char buf[256];
  // GNU strerror_r: returns the message, maybe not in buf.
  return strerror_r(error, buf, sizeof buf);
}

// Setting -1 makes a second call harmless; otherwise it could close an unrelated file that got the
// same number.
void CloseFd(int &fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Keeps fds away from 0..2 so that the child's dup2 onto 0..2 never meets
// the same fd (dup2 onto itself would leave close-on-exec set).
bool MoveAboveStd(int &fd) {
  if (fd > 2) return true;
  // Takes the lowest free number from 3 up. On failure fd is unchanged, so the caller still has to
  // close it.
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return false;
  close(fd);
  fd = moved;
  return true;
}

bool SetNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// write() to a pipe whose reader may be gone, without dying of SIGPIPE.
ssize_t WriteNoSigpipe(int fd, const char *data, size_t size) {
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  // Blocks the signal for this thread only, so a failed write leaves it pending instead of ending
  // the process.
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  ssize_t n = write(fd, data, size);
  int error = errno;
  if (n < 0 && error == EPIPE) {
    sigset_t pending;
    sigpending(&pending);
    // The pending signal is removed only if the caller had not blocked it; then restoring the mask
    // would deliver it. If it was blocked before, it may be the caller's own and stays.
    if (sigismember(&pending, SIGPIPE) && !sigismember(&old, SIGPIPE)) {
      timespec zero{};
      sigtimedwait(&pipeSet, nullptr, &zero);
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  // The signal calls may have changed errno, and FlushInput decides by it.
  errno = error;
  return n;
}

// The pointers refer into items, which must outlive the result and stay unchanged. The closing
// null is what exec and spawn expect.
std::vector<char *> CStrings(std::vector<std::string> &items) {
  std::vector<char *> out;
  out.reserve(items.size() + 1);
  for (auto &s : items) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The program execvp would run, looked up in our PATH. Empty when none.
std::string ResolveProgram(const std::string &name) {
  // A name with a slash is not searched for or checked here; a wrong one shows up when execve
  // fails.
  if (name.find('/') != std::string::npos) return name;
  const char *pathEnv = std::getenv("PATH");
  std::string_view path = pathEnv ? pathEnv : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    size_t end = path.find(':', start);
    std::string dir(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    // An empty PATH entry means the current directory: "/bin::/opt" tries /bin, then ".", then
    // /opt.
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (end == std::string_view::npos) return {};
    start = end + 1;
  }
}

// Status messages of the detached start, each written whole (below PIPE_BUF).
struct TStartMessage {
  int Kind;  // 1: the grandchild's pid, 2: errno of a failed step
  int Value;
};

// Runs after fork, so it uses nothing but write. A failed write is ignored, as the child has no
// other way to report.
void ChildSend(int fd, int kind, int value) {
  TStartMessage m{kind, value};
  if (write(fd, &m, sizeof m) < 0) {
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Command lines

std::vector<std::string> SplitCommandLine(const std::string &line) {
  // Follows shell quoting without expansions. Quoted and plain pieces that touch form one word:
  // a"b c"d gives "ab cd".
  std::vector<std::string> words;
  std::string cur;
  bool inWord = false;
  const size_t n = line.size();
  size_t i = 0;
  while (i < n) {
    char c = line[i];
    if (IsBlank(c)) {
      if (inWord) words.push_back(cur);
      cur.clear();
      inWord = false;
      ++i;
    } else if (c == '\'') {
      // Set by the quote itself, so an empty pair of quotes still yields an empty argument.
      inWord = true;
      ++i;
      while (i < n && line[i] != '\'') cur += line[i++];
      // A missing closing quote is no error; the rest of the line belongs to the word.
      if (i < n) ++i;
    } else if (c == '"') {
      inWord = true;
      ++i;
      while (i < n && line[i] != '"') {
        // Inside double quotes a backslash escapes just these characters; before any other, such
        // as in "a\b", it is kept as text.
        if (line[i] == '\\' && i + 1 < n && std::string_view("\"\\$`\n").find(line[i + 1]) != std::string_view::npos) {
          if (line[i + 1] != '\n') cur += line[i + 1];
          i += 2;
        } else {
          cur += line[i++];
        }
      }
      if (i < n) ++i;
    } else if (c == '\\') {
      if (i + 1 < n) {
        if (line[i + 1] != '\n') {  // backslash-newline joins lines
          cur += line[i + 1];
          inWord = true;
        }
        i += 2;
      } else {
        ++i;  // a trailing backslash escapes nothing
      }
    } else {
      inWord = true;
      cur += line[i++];
    }
  }
  // The last word has no blank after it to end it.
  if (inWord) words.push_back(cur);
  return words;
}

std::string DoubleQuoteArgument(const std::string &arg) {
  std::string out = "\"";
  for (char c : arg) {
    // These are the characters SplitCommandLine unescapes inside double quotes, so splitting
    // returns the original argument.
    if (c == '"' || c == '\\' || c == '$' || c == '`') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string QuoteArgument(const std::string &arg) {
  // Without the quotes an empty argument would vanish when the line is split again.
  if (arg.empty()) return "\"\"";
  for (char c : arg)
    if (!IsSafeChar(c)) return DoubleQuoteArgument(arg);
  return arg;
}

std::string JoinCommandLine(const std::vector<std::string> &args) {
  std::string out;
  for (const auto &a : args) {
    // Works as a test for the first argument because QuoteArgument returns at least a pair of
    // quotes. For example, cp and "my file" join to cp "my file".
    if (!out.empty()) out += ' ';
    out += QuoteArgument(a);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Lines

void TRunPipedLines::Feed(const std::string &chunk, const TLine &line) {
  // A chunk may end in the middle of a line: "ab\r\ncd" delivers "ab" and keeps "cd" for the next
  // call.
  FPending += chunk;
  size_t start = 0;
  for (;;) {
    size_t nl = FPending.find('\n', start);
    if (nl == std::string::npos) break;
    size_t end = nl;
    // The check looks at the joined text, so a carriage return is also dropped when its newline
    // came in a later chunk.
    if (end > start && FPending[end - 1] == '\r') --end;
    line(FPending.substr(start, end - start));
    start = nl + 1;
  }
  // Trimmed once after the loop. Until then delivered lines are still in FPending, so the callback
  // must not call Feed on this object.
  FPending.erase(0, start);
}

// Delivers a last line that had no newline. Call it after the final Feed.
void TRunPipedLines::Flush(const TLine &line) {
  if (FPending.empty()) return;
  std::string last;
  // FPending is emptied before the callback runs.
  last.swap(FPending);
  if (!last.empty() && last.back() == '\r') last.pop_back();
  line(last);
}

// ---------------------------------------------------------------------------
// Watcher thread

TRunPipedThread::~TRunPipedThread() { Join(); }

void TRunPipedThread::Start(bool post) {
  FDone = false;
  FThread = std::thread([this, post] {
    FOwner.RunChild(post);
    {
      // The flag changes under the lock, so a waiter between its test and its sleep cannot miss
      // the notification.
      std::lock_guard<std::mutex> guard(FLock);
      FDone = true;
    }
    FDoneCond.notify_all();
    // Last touch of the runner: OnFinished may free it.
    FOwner.DeliverFinished(post);
  });
}

bool TRunPipedThread::WaitDone(int timeoutMs) {
  std::unique_lock<std::mutex> lock(FLock);
  // A negative timeout waits without limit; 0 only asks whether the child is done. True does not
  // mean that OnFinished has run, since it is delivered after the flag is set.
  if (timeoutMs < 0) {
    FDoneCond.wait(lock, [this] { return FDone.load(); });
    return true;
  }
  return FDoneCond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return FDone.load(); });
}

void TRunPipedThread::Join() {
  // Makes a second Join do nothing.
  if (!FThread.joinable()) return;
  // A thread cannot join itself, which is what would happen when the handler frees the runner on
  // the watcher thread.
  if (FThread.get_id() == std::this_thread::get_id())
    FThread.detach();  // freed from its own OnFinished
  else
    FThread.join();
}

// ---------------------------------------------------------------------------
// Runner

TRunPiped::~TRunPiped() {
  // Must come first: calls already posted to the GUI then find the flag cleared and do nothing.
  FAlive->store(false);
  if (FThread) {
    if (!FThread->Done()) Terminate();
    FThread->Join();
    FThread.reset();
  }
  // Only after the join, because the watcher thread polls these descriptors.
  CloseHandles();
}

void TRunPiped::Deliver(std::function<void()> call, bool post) {
  if (post) {
    if (IGuiDispatcher *gui = GuiDispatcher()) {
      // The posted call holds its own copy of FAlive, so it can test the flag without touching a
      // runner that may be gone.
      auto alive = FAlive;
      gui->Post([alive, call = std::move(call)] {
        if (alive->load()) call();
      });
      return;
    }
  }
  // Also reached when posting was asked for but there is no dispatcher; the call then runs on the
  // current thread.
  if (FAlive->load()) call();
}

void TRunPiped::DeliverFinished(bool post) {
  Deliver(
      [this] {
        // Set in the delivered call, not at the child's end, so that Execute keeps pumping until
        // this call has been dispatched.
        FFinishedDelivered = true;
        // A copy: the handler may free the runner, and with it OnFinished.
        TNotifyEvent finished = OnFinished;
        if (finished) finished(*this);
      },
      post);
}

void TRunPiped::Report(const char *step, int error, bool post) {
  if (!ReportErrors) return;
  // Gives text such as "CreateProcess Failed - 2:No such file or directory".
  std::string text = std::string(step) + " - " + IntText(error) + ":" + ErrorText(error);
  Deliver(
      [this, text] {
        if (OnError) OnError(*this, text);
      },
      post);
}

std::vector<std::string> TRunPiped::ChildEnvironment() const {
  auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  auto dropped = [&](std::string_view name) {
    for (const auto &r : RemoveEnvironment)
      if (name == r) return true;
    // Entries to be set are dropped from the inherited ones first, so no name appears twice with
    // an old and a new value.
    for (const auto &s : SetEnvironment)
      if (name == nameOf(s)) return true;
    return false;
  };
  std::vector<std::string> env;
  for (char **e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    if (!dropped(nameOf(entry))) env.emplace_back(entry);
  }
  // "LANG=C" replaces the inherited value, while "LANG" without an equals sign is not added and so
  // only removes it. A name in both lists ends up set.
  for (const auto &s : SetEnvironment)
    if (s.find('=') != std::string::npos) env.push_back(s);
  return env;
}

bool TRunPiped::Run() {
  if (FThread && !FThread->Done()) return false;  // one child per runner at a time
  // Blocks until the child is gone, with the events called directly in this thread. OnFinished is
  // not called on this path.
  return RunChild(false);
}

bool TRunPiped::Start() {
  if (FThread && !FThread->Done()) return false;
  // Joins the previous watcher, which may be done with its child but still delivering OnFinished.
  FThread.reset();
  FFinishedDelivered = false;
  FThread = std::make_unique<TRunPipedThread>(*this);
  FThread->Start(true);
  // Tells that the watcher was started; a child that cannot be created is reported through
  // OnError.
  return true;
}

bool TRunPiped::Execute(const TPump &pump) {
  if (FThread && !FThread->Done()) return false;
  FThread.reset();
  FFinishedDelivered = false;
  FThread = std::make_unique<TRunPipedThread>(*this);
  // Events are posted only if there is a pump to run the queue; otherwise they come on the watcher
  // thread.
  FThread->Start(static_cast<bool>(pump));
  if (pump) {
    while (!FFinishedDelivered.load() && !Terminated()) pump(50);
  } else {
    // Waits in short steps so that a Terminate from another thread is noticed.
    while (!FThread->WaitDone(50) && !Terminated()) {
    }
  }
  FThread->Join();
  // Tells whether the child was created, not whether it succeeded.
  return Created();
}

bool TRunPiped::WaitFinished(int timeoutMs) { return !FThread || FThread->WaitDone(timeoutMs); }

// One byte in the wake pipe ends a running poll at once, instead of after up to kPollMs.
void TRunPiped::Wake() {
  // FLock held by the caller.
  if (FWakeWrite >= 0) {
    char b = 1;
    if (write(FWakeWrite, &b, 1) < 0) {
    }  // a full wake pipe already wakes the poll
  }
}

void TRunPiped::SendChar(char c) {
  // Characters collect in InputLine until a carriage return, which sends the line with LineEnd in
  // its place.
  if (c == '\r') {
    SendText(InputLine + LineEnd);
    InputLine.clear();
  } else {
    InputLine += c;
  }
}

void TRunPiped::SendText(const std::string &text) {
  std::lock_guard<std::mutex> guard(FLock);
  // Only queues the text; FlushInput writes it from the polling thread, so the caller does not
  // wait for the child to read.
  FPendingInput += text;
  Wake();
}

void TRunPiped::CloseInput() {
  std::lock_guard<std::mutex> guard(FLock);
  // A request only: FlushInput closes the pipe once the queued text has been written.
  FCloseInput = true;
  Wake();
}

void TRunPiped::Terminate() {
  // Set before taking the lock. If RunChild is just spawning, either it sees the flag and kills
  // the child, or this method gets the lock afterwards and finds FPid.
  FTerminated = true;
  std::lock_guard<std::mutex> guard(FLock);
  // The negative pid addresses the whole process group, with the single process as fallback. FPid
  // is 0 once the child is reaped, so a reused pid is not hit.
  if (FPid > 0 && kill(-FPid, SIGKILL) != 0) kill(FPid, SIGKILL);
  Wake();
}

void TRunPiped::CloseHandles() {
  // Keeps Wake from writing to a descriptor that is being closed.
  std::lock_guard<std::mutex> guard(FLock);
  CloseFd(FInWrite);
  CloseFd(FOutRead);
  CloseFd(FWakeRead);
  CloseFd(FWakeWrite);
}

bool TRunPiped::RunChild(bool post) {
  FCreated = false;
  FProcessId = 0;
  FExitCode = -1;
  FExitSignal = 0;
  if (Terminated()) return false;

  // Arguments, if given, are used as they are; CommandLine is split only when there are none.
  std::vector<std::string> argv = Arguments.empty() ? SplitCommandLine(CommandLine) : Arguments;
  if (argv.empty()) {
    Report("CreateProcess Failed", EINVAL, post);
    return false;
  }
  std::vector<std::string> env = ChildEnvironment();
  if (Detached) return RunDetached(argv, env, post);

  int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, wakePipe[2] = {-1, -1};
  // Usable at any stage, since CloseFd skips entries that are -1, whether not yet opened or handed
  // over.
  auto closeAll = [&] {
    for (int *p : {inPipe, outPipe, wakePipe}) {
      CloseFd(p[0]);
      CloseFd(p[1]);
    }
  };
  // Close-on-exec keeps other children of this program from inheriting these ends; a stray copy of
  // a write end would hold back EOF.
  if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(wakePipe, O_CLOEXEC) != 0 ||
      !MoveAboveStd(inPipe[0]) || !MoveAboveStd(outPipe[1])) {
    // Saved first, because closing may change errno.
    int error = errno;
    closeAll();
    Report("Cannot create pipe", error, post);
    return false;
  }
  // One thread serves all the pipes, so none of our ends may block it. The child's ends stay
  // blocking, as programs expect.
  SetNonBlocking(inPipe[1]);
  SetNonBlocking(outPipe[0]);
  SetNonBlocking(wakePipe[0]);
  SetNonBlocking(wakePipe[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  // Standard error shares the pipe of standard output, so both arrive through OnOutput in the
  // order written.
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 2);
  if (!Directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, Directory.c_str());
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Has to follow the dup2 actions, whose source descriptors are all above 2.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t noSignals, defaults;
  sigemptyset(&noSignals);
  sigemptyset(&defaults);
  for (int s : kResetSignals) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attr, &noSignals);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);  // own group, so Terminate reaches its children too
  // Without these flags the group, mask and default signals set above would be ignored.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char *> cargv = CStrings(argv);
  std::vector<char *> cenv = CStrings(env);
  pid_t pid = 0;
  int rc;
  {
    // Held across the spawn so that Terminate cannot run between the child's start and the
    // assignment of FPid.
    std::lock_guard<std::mutex> guard(FLock);
    FInWrite = inPipe[1];
    FOutRead = outPipe[0];
    FWakeRead = wakePipe[0];
    FWakeWrite = wakePipe[1];
    inPipe[1] = outPipe[0] = wakePipe[0] = wakePipe[1] = -1;  // owned by the runner now
    rc = posix_spawnp(&pid, cargv[0], &actions, &attr, cargv.data(), cenv.data());
    if (rc == 0) {
      FPid = pid;
      if (FTerminated) kill(-pid, SIGKILL);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // Our copies of the child's ends must go, or EOF never comes.
  closeAll();
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (rc != 0) {
    CloseHandles();
    Report("CreateProcess Failed", rc, post);
    return false;
  }

  FProcessId = pid;
  FCreated = true;
  Deliver(
      [this] {
        if (OnCreated) OnCreated(*this);
      },
      post);

  int pidfd = -1;
#ifdef SYS_pidfd_open
  // Where the call is not supported this gives -1, and Poll notices the exit by its timeout
  // instead.
  pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#endif
  Deliver(
      [this] {
        if (OnPollStart) OnPollStart(*this);
      },
      post);
  Poll(pid, pidfd, post);
  CloseFd(pidfd);
  CloseHandles();
  return true;
}

void TRunPiped::ReadOutput(bool post, bool &outOpen, bool &gotData) {
  char buf[kChunk];
  for (;;) {
    ssize_t n = read(FOutRead, buf, sizeof buf);
    if (n > 0) {
      gotData = true;
      std::string chunk(buf, static_cast<size_t>(n));
      Deliver(
          [this, chunk] {
            if (OnOutput) OnOutput(*this, chunk);
          },
          post);
      // One read per pass, so a talkative child cannot starve the input and wake pipes. What is
      // left makes the next poll return at once.
      return;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // Takes the pipe out of the poll set; a closed pipe would otherwise end each poll immediately.
    outOpen = false;  // EOF or a broken pipe
    return;
  }
}

void TRunPiped::FlushInput(bool &inOpen) {
  std::string chunk;
  {
    std::lock_guard<std::mutex> guard(FLock);
    // The close request counts only once the queue is empty, so text queued before it still
    // reaches the child.
    if (FPendingInput.empty()) {
      if (FCloseInput) {
        CloseFd(FInWrite);
        inOpen = false;
      }
      return;
    }
    // Copied so that the write runs without the lock. Other threads only append, so the first n
    // bytes are still the ones written.
    chunk = FPendingInput.substr(0, kChunk);
  }
  ssize_t n = WriteNoSigpipe(FInWrite, chunk.data(), chunk.size());
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  std::lock_guard<std::mutex> guard(FLock);
  if (n > 0) {
    // A pipe may take less than offered: of 65536 bytes it may accept 4096, and the rest waits for
    // the next pass.
    FPendingInput.erase(0, static_cast<size_t>(n));
  } else {
    // The child no longer reads its input.
    FPendingInput.clear();
    CloseFd(FInWrite);
    inOpen = false;
  }
}

void TRunPiped::Poll(pid_t pid, int pidfd, bool post) {
  bool outOpen = true, inOpen = true, exited = false;
  auto reap = [&](int flags) {
    int status = 0;
    pid_t r;
    do r = waitpid(pid, &status, flags);
    while (r < 0 && errno == EINTR);
    // Only with WNOHANG: the child is still running.
    if (r == 0) return false;
    if (r == pid) {
      if (WIFEXITED(status)) FExitCode = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) FExitSignal = WTERMSIG(status);
    }
    // r < 0: reaped elsewhere (SIGCHLD ignored); the status is unknown.
    std::lock_guard<std::mutex> guard(FLock);
    // After waitpid the system may give the pid to another process, so nothing may signal it any
    // more.
    FPid = 0;
    return true;
  };

  while (!Terminated()) {
    pollfd fds[4];
    nfds_t n = 0;
    int iOut = -1, iIn = -1;
    if (outOpen) {
      iOut = static_cast<int>(n);
      fds[n++] = {FOutRead, POLLIN, 0};
    }
    const int iWake = static_cast<int>(n);
    fds[n++] = {FWakeRead, POLLIN, 0};
    bool wantIn;
    {
      std::lock_guard<std::mutex> guard(FLock);
      // An idle pipe is nearly always writable, so polling it with nothing to write or close would
      // make the loop spin.
      wantIn = inOpen && FInWrite >= 0 && (!FPendingInput.empty() || FCloseInput);
    }
    if (wantIn) {
      iIn = static_cast<int>(n);
      fds[n++] = {FInWrite, POLLOUT, 0};
    }
    // The pidfd becomes readable at the child's exit and stays so; left in, it would defeat the
    // quiet time used for draining.
    if (!exited && pidfd >= 0) fds[n++] = {pidfd, POLLIN, 0};

    const bool draining = exited;
    int r = poll(fds, n, draining ? kDrainIdleMs : kPollMs);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (r == 0 && draining) break;  // the child is gone and nobody writes any more

    bool gotData = false;
    // Tests for any event, because the end of output may arrive as a hangup without readable data.
    if (iOut >= 0 && fds[iOut].revents) ReadOutput(post, outOpen, gotData);
    if (fds[iWake].revents) {
      char buf[64];
      // Emptied completely, or leftover bytes would wake the next poll for nothing.
      while (read(FWakeRead, buf, sizeof buf) > 0) {
      }
    }
    if (iIn >= 0 && fds[iIn].revents) FlushInput(inOpen);

    // Tried on each pass, also after a timeout, which is what finds the exit when there is no
    // pidfd.
    if (!exited) exited = reap(WNOHANG);
    // After the exit, whatever the child wrote is already in the pipe: read
    // it to EOF (or until a grandchild holding the pipe stays quiet).
    if (exited && !outOpen) break;
  }

  // Reached with a live child after Terminate or a poll error. It is killed and then waited for
  // without WNOHANG, so no zombie remains.
  if (!exited) {
    {
      std::lock_guard<std::mutex> guard(FLock);
      if (FPid > 0 && kill(-FPid, SIGKILL) != 0) kill(FPid, SIGKILL);
    }
    reap(0);
  }
}

bool TRunPiped::RunDetached(const std::vector<std::string> &argv, const std::vector<std::string> &env, bool post) {
  // Searched before the fork, because execvp is not among the calls allowed after it.
  std::string program = ResolveProgram(argv[0]);
  if (program.empty()) {
    Report("CreateProcess Failed", ENOENT, post);
    return false;
  }
  // Everything the forked children use is prepared here: after fork only
  // async-signal-safe calls are allowed.
  std::vector<std::string> args = argv, vars = env;
  std::vector<char *> cargv = CStrings(args);
  std::vector<char *> cenv = CStrings(vars);
  const char *dir = Directory.empty() ? nullptr : Directory.c_str();

  int status[2] = {-1, -1};
  // With the status pipe above 2 it cannot take the place of a standard stream in the new program.
  if (pipe2(status, O_CLOEXEC) != 0 || !MoveAboveStd(status[1])) {
    int error = errno;
    CloseFd(status[0]);
    CloseFd(status[1]);
    Report("Cannot create pipe", error, post);
    return false;
  }
  const int statusFd = status[1];

  pid_t mid = fork();
  if (mid < 0) {
    int error = errno;
    CloseFd(status[0]);
    CloseFd(status[1]);
    Report("CreateProcess Failed", error, post);
    return false;
  }
  if (mid == 0) {
    // Intermediate: a new session, then a grandchild that init adopts, so
    // no zombie is left behind and the child outlives us.
    setsid();
    pid_t grand = fork();
    if (grand < 0) {
      ChildSend(statusFd, 2, errno);
      _exit(1);
    }
    if (grand > 0) {
      // Only the intermediate process learns this pid, and we need it for FProcessId.
      ChildSend(statusFd, 1, static_cast<int>(grand));
      _exit(0);
    }
    sigset_t none;
    // An exec keeps the signal mask, so blocked signals would stay blocked in the program.
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s : kResetSignals) signal(s, SIG_DFL);
    if (dir && chdir(dir) != 0) {
      ChildSend(statusFd, 2, errno);
      _exit(127);
    }
#ifdef SYS_close_range
    // Fds the program left inheritable must not keep its sockets alive.
    if (statusFd > 3) syscall(SYS_close_range, 3u, static_cast<unsigned>(statusFd - 1), 0u);
    // The two ranges leave out statusFd, which must survive to report a failed execve. With
    // statusFd 7, they close 3 to 6 and everything from 8 up.
    syscall(SYS_close_range, static_cast<unsigned>(statusFd + 1), ~0u, 0u);
#endif
    execve(program.c_str(), cargv.data(), cenv.data());
    ChildSend(statusFd, 2, errno);
    // _exit skips the exit handlers and the buffered output copied from the parent.
    _exit(127);
  }

  // While we hold a write end ourselves, the read loop below would not see EOF.
  CloseFd(status[1]);
  int ignored = 0;
  // The intermediate process exits right after its fork, so this wait is short and leaves no
  // zombie.
  while (waitpid(mid, &ignored, 0) < 0 && errno == EINTR) {
  }
  // EOF comes when the grandchild has exec'd (close-on-exec) or died.
  pid_t grand = 0;
  int error = 0;
  TStartMessage m{};
  // The pid and an error come from two processes and may arrive in either order, so both are
  // collected until EOF.
  for (;;) {
    ssize_t n = read(status[0], &m, sizeof m);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof m)) break;
    if (m.Kind == 1) grand = m.Value;
    if (m.Kind == 2) error = m.Value;
  }
  CloseFd(status[0]);
  // An error outweighs a pid: the grandchild may have existed and still failed in chdir or execve.
  // With neither message, ECHILD is reported.
  if (error != 0 || grand <= 0) {
    Report("CreateProcess Failed", error != 0 ? error : ECHILD, post);
    return false;
  }
  // FPid is not set for a detached program, so Terminate does not kill it, and FExitCode stays -1.
  FProcessId = grand;
  FCreated = true;
  Deliver(
      [this] {
        if (OnCreated) OnCreated(*this);
      },
      post);
  return true;
}
