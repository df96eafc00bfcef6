// The debug log core without a window: timed lines, and writers on several
// threads at once (validation logs from the compile worker).
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "model/base/dbg.h"

namespace {

TEST(DbgLog, TimedLinesMeasureFromThePreviousOne) {
  // Dbg() gives the same log to all tests, so lines left by an earlier one would be counted here
  // without this.
  Dbg().Clear();
  auto t0 = std::chrono::steady_clock::now();
  Dbg().ResetTimerAt(t0);
  // Times are passed in, so no sleeping is needed. The first line shows 40 ms since the reset; the
  // second shows 1540 - 40 = 1500 ms, written as 00:01.500.
  Dbg().LogTimedAt("Create", t0 + std::chrono::milliseconds(40));
  Dbg().LogTimedAt("Destroy", t0 + std::chrono::milliseconds(1540));
  Dbg().Log("plain line");
  std::vector<std::string> lines = Dbg().Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "00:00.040 - Create");
  EXPECT_EQ(lines[1], "00:01.500 - Destroy");
  EXPECT_EQ(lines[2], "plain line");
  EXPECT_EQ(Dbg().LastLine(), "plain line");
}

TEST(DbgLog, WritersOnManyThreadsLoseNothing) {
  Dbg().Clear();
  std::atomic<int> seen{0};
  int sink = Dbg().AddSink([&](const std::string &) { ++seen; });
  const int threads = 4, perThread = 500;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([t] {
      for (int i = 0; i < perThread; ++i) Dbg().Log("w" + std::to_string(t) + " " + std::to_string(i));
    });
  for (auto &w : workers) w.join();
  // The line logged next must stay unseen by the sink: it counts 2000 lines while the log holds
  // 2001.
  Dbg().RemoveSink(sink);
  Dbg().Log("after the sink left");

  EXPECT_EQ(seen.load(), threads * perThread);
  std::vector<std::string> lines = Dbg().Lines();
  ASSERT_EQ(lines.size(), size_t(threads * perThread + 1));
  // Each writer's lines keep their order.
  std::map<std::string, int> next;
  // Stops before the last line, which carries no number and would make stoi throw. Lines of
  // different writers may mix freely, but within one writer the numbers must run 0, 1, 2 and so
  // on.
  for (size_t k = 0; k + 1 < lines.size(); ++k) {
    const std::string &line = lines[k];
    std::string writer = line.substr(0, line.find(' '));
    int number = std::stoi(line.substr(line.find(' ') + 1));
    EXPECT_EQ(number, next[writer]++) << line;
  }
  Dbg().Clear();
}

TEST(DbgLog, SinkWithHistoryMissesNoLine) {
  Dbg().Clear();
  Dbg().Log("one");
  std::vector<std::string> history, live;
  // The lines so far go to history and later ones to the sink; "one" and "two" must each turn up
  // in exactly one of them.
  int sink = Dbg().AddSinkWithHistory([&](const std::string &line) { live.push_back(line); }, history);
  Dbg().Log("two");
  Dbg().RemoveSink(sink);
  EXPECT_EQ(history, std::vector<std::string>{"one"});
  EXPECT_EQ(live, std::vector<std::string>{"two"});
  Dbg().Clear();
}

TEST(DbgLog, KeepsTheLatestLinesOnly) {
  Dbg().Clear();
  const size_t extra = 25;
  for (size_t i = 0; i < TDbg::MaxLines + extra; ++i) Dbg().Log("line " + std::to_string(i));
  std::vector<std::string> lines = Dbg().Lines();
  ASSERT_EQ(lines.size(), TDbg::MaxLines);
  EXPECT_EQ(Dbg().LineCount(), TDbg::MaxLines);
  EXPECT_EQ(lines.front(), "line " + std::to_string(extra)) << "the oldest lines go first";
  EXPECT_EQ(lines.back(), "line " + std::to_string(TDbg::MaxLines + extra - 1));
  std::vector<std::string> history;
  // Only the history matters here, so the sink is removed as soon as it has been added.
  Dbg().RemoveSink(Dbg().AddSinkWithHistory([](const std::string &) {}, history));
  EXPECT_EQ(history, lines);
  Dbg().Clear();
}

} // namespace
