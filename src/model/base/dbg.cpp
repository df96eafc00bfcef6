/*
 * Keeps the latest log lines in memory and passes each new one to the registered sinks. One mutex
 * guards the lines, the sinks and the time of the last timed entry; LogTimed puts the time since
 * that entry before the text and hands it to Log.
 */
#include "dbg.h"

#include <cstdio>

TDbg &TDbg::Instance() {
  static TDbg instance;
  return instance;
}

TDbg::TDbg() : FPrevTimed(std::chrono::steady_clock::now()) {}

void TDbg::Log(const std::string &text) {
  std::vector<TSink> sinks;
  {
    std::lock_guard<std::mutex> guard(FLock);
    FLines.push_back(text);
    // One line comes in per call, so dropping one keeps the limit.
    if (FLines.size() > MaxLines) FLines.pop_front();
    sinks.reserve(FSinks.size());
    for (auto &s : FSinks) sinks.push_back(s.second);
  }
  // Sinks run outside the lock so a sink may log or read the log itself.
  for (auto &s : sinks) s(text);
}

std::string TDbg::FormatElapsed(std::chrono::milliseconds elapsed) {
  long long ms = elapsed.count();
  if (ms < 0) ms = 0;
  // Hours are cut off: 3725042 ms gives "02:05.042 - ".
  long long minutes = (ms / 60000) % 60;
  long long seconds = (ms / 1000) % 60;
  long long millis = ms % 1000;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld.%03lld - ", minutes, seconds, millis);
  return buf;
}

void TDbg::LogTimed(const std::string &text) { LogTimedAt(text, std::chrono::steady_clock::now()); }

void TDbg::LogTimedAt(const std::string &text, std::chrono::steady_clock::time_point now) {
  std::chrono::milliseconds elapsed;
  {
    // The block frees the lock before Log takes it again; std::mutex is not recursive.
    std::lock_guard<std::mutex> guard(FLock);
    elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - FPrevTimed);
    FPrevTimed = now;
  }
  Log(FormatElapsed(elapsed) + text);
}

int TDbg::AddSink(TSink sink) {
  std::lock_guard<std::mutex> guard(FLock);
  int id = FNextSinkId++;
  FSinks.emplace_back(id, std::move(sink));
  return id;
}

int TDbg::AddSinkWithHistory(TSink sink, std::vector<std::string> &history) {
  std::lock_guard<std::mutex> guard(FLock);
  // Copying and registering under one lock means that a line is either in the history or sent to
  // the sink, neither lost nor doubled.
  history.assign(FLines.begin(), FLines.end());
  int id = FNextSinkId++;
  FSinks.emplace_back(id, std::move(sink));
  return id;
}

void TDbg::RemoveSink(int id) {
  std::lock_guard<std::mutex> guard(FLock);
  // A Log call that has already copied the sinks may still call this one after its removal.
  std::erase_if(FSinks, [id](const auto &s) { return s.first == id; });
}

std::vector<std::string> TDbg::Lines() const {
  std::lock_guard<std::mutex> guard(FLock);
  return {FLines.begin(), FLines.end()};
}

std::string TDbg::LastLine() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FLines.empty() ? std::string() : FLines.back();
}

size_t TDbg::LineCount() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FLines.size();
}

void TDbg::Clear() {
  std::lock_guard<std::mutex> guard(FLock);
  FLines.clear();
}

void TDbg::ResetTimer() { ResetTimerAt(std::chrono::steady_clock::now()); }

void TDbg::ResetTimerAt(std::chrono::steady_clock::time_point now) {
  std::lock_guard<std::mutex> guard(FLock);
  FPrevTimed = now;
}
