// The program-wide debug log. Any thread may write to it; the log window
// (a Qt widget) attaches a sink that marshals lines to the GUI thread.
#pragma once

#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class TDbg {
public:
  using TSink = std::function<void(const std::string &line)>;

  static TDbg &Instance();

  // The log keeps this many of the latest lines; older ones are dropped, so a
  // long session cannot grow it without end.
  static constexpr size_t MaxLines = 10000;

  void Log(const std::string &text);
  // Prefixes the time since the previous timed line as "nn:ss.zzz - ".
  void LogTimed(const std::string &text);
  // LogTimed with the present time given (tests step a clock of their own).
  void LogTimedAt(const std::string &text, std::chrono::steady_clock::time_point now);

  // The sink sees every line after it is stored; it runs on the writing thread.
  // Returns an id for RemoveSink.
  int AddSink(TSink sink);
  // AddSink that also hands back every line logged so far, with no line lost
  // or repeated between the two.
  int AddSinkWithHistory(TSink sink, std::vector<std::string> &history);
  void RemoveSink(int id);

  std::vector<std::string> Lines() const;
  std::string LastLine() const;
  size_t LineCount() const;
  void Clear();
  // Restarts the timed-line clock, as the window does when it is created.
  void ResetTimer();
  void ResetTimerAt(std::chrono::steady_clock::time_point now);

  // Formats an elapsed span as "nn:ss.zzz - " (minutes within the hour).
  static std::string FormatElapsed(std::chrono::milliseconds elapsed);

private:
  TDbg();
  mutable std::mutex FLock;
  std::deque<std::string> FLines;
  std::vector<std::pair<int, TSink>> FSinks;
  int FNextSinkId = 1;
  std::chrono::steady_clock::time_point FPrevTimed;
};

// Shorthand used throughout the program.
inline TDbg &Dbg() { return TDbg::Instance(); }

// The text of the exception being handled, for a log line; call it only from
// inside a catch block.
inline std::string CurrentExceptionText() {
  try {
    throw;
  } catch (const std::exception &e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}
