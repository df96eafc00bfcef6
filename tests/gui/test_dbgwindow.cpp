/*
 * Checks the path of a text from where it arises to the debug window: lines logged on the GUI
 * thread show at once, those of worker threads wait for the event loop, and exceptions that escape
 * handlers, timers or posted calls end up in the same log. Further tests cover the dispatcher that
 * carries calls to the GUI thread. The log and the installed dispatcher are shared by the whole
 * process, so tests clear the log where old lines would matter. Queued work runs only while a test
 * pumps events.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>

#include "gui_helpers.h"
#include "model/base/dbg.h"
#include "model/base/dispatcher.h"
#include "qt/dbgwindow.h"
#include "qt/qtdispatcher.h"
#include "qt/vdrapplication.h"

namespace {

bool MemoHasLine(TDbgWindow &w, const std::string &line) {
  return w.Memo()->toPlainText().split('\n').contains(QString::fromStdString(line));
}

}  // namespace

TEST(DbgWindow, FormShape) {
  TDbgWindow w;
  EXPECT_EQ(w.windowTitle(), "Debugger");
  EXPECT_TRUE(w.windowFlags().testFlag(Qt::Tool));
  ASSERT_NE(w.Memo(), nullptr);
  EXPECT_EQ(w.Memo()->objectName(), "Memo1");
  EXPECT_TRUE(w.Memo()->isReadOnly());
  EXPECT_EQ(w.Memo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(TDbgWindow::Instance(), &w);
}

TEST(DbgWindow, ShowsEarlierAndGuiThreadLines) {
  Dbg().Log("logged before the window");
  TDbgWindow w;
  EXPECT_TRUE(MemoHasLine(w, "logged before the window"));
  w.Log("direct line");
  EXPECT_TRUE(MemoHasLine(w, "direct line"));  // at once on the GUI thread
}

TEST(DbgWindow, LinesFromWorkerThreadsArriveInOrder) {
  TDbgWindow w;
  std::thread worker([] {
    for (int i = 0; i < 200; ++i) Dbg().Log("worker line " + std::to_string(i));
  });
  // The GUI thread is blocked here and handles no events, so logging must not wait for it;
  // otherwise the two threads would deadlock.
  worker.join();
  // Nothing touches the widget from the worker: the lines wait for the event loop.
  ASSERT_TRUE(WaitForCondition([&] { return MemoHasLine(w, "worker line 199"); }));
  QStringList lines = w.Memo()->toPlainText().split('\n');
  // Other lines may come before the worker's, so the order is checked relative to its first line.
  int first = lines.indexOf("worker line 0");
  ASSERT_GE(first, 0);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(lines.value(first + i).toStdString(), "worker line " + std::to_string(i));
}

// Passes by finishing without a crash or a hang. Windows come and go while another thread keeps
// logging, so a line may be under way at the moment its window is destroyed.
TEST(DbgWindow, DestroyedWhileWorkersLog) {
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    while (!stop) {
      Dbg().Log("busy worker");
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  for (int round = 0; round < 20; ++round) {
    Dbg().Clear();  // keeps the replayed history short
    auto w = std::make_unique<TDbgWindow>();
    QCoreApplication::processEvents();
    w.reset();  // must not race with the worker's sink calls
  }
  stop = true;
  // The worker has to end before the last events are handled and the log is cleared, or it could
  // still add lines after both.
  worker.join();
  QCoreApplication::processEvents();
  Dbg().Clear();
  SUCCEED();
}

TEST(DbgWindow, KeepsNoMoreLinesThanTheLog) {
  Dbg().Clear();
  TDbgWindow w;
  const int total = static_cast<int>(TDbg::MaxLines) + 40;
  for (int i = 0; i < total; ++i) Dbg().Log("memo line " + std::to_string(i));
  EXPECT_LE(w.Memo()->blockCount(), static_cast<int>(TDbg::MaxLines));
  EXPECT_FALSE(MemoHasLine(w, "memo line 39"));
  EXPECT_TRUE(MemoHasLine(w, "memo line 40"));
  EXPECT_TRUE(MemoHasLine(w, "memo line " + std::to_string(total - 1)));
  Dbg().Clear();
}

TEST(DbgWindow, TimedLines) {
  EXPECT_EQ(TDbg::FormatElapsed(std::chrono::milliseconds(1500)), "00:01.500 - ");
  EXPECT_EQ(TDbg::FormatElapsed(std::chrono::milliseconds(0)), "00:00.000 - ");
  EXPECT_EQ(TDbg::FormatElapsed(std::chrono::milliseconds(59 * 60000 + 59999)), "59:59.999 - ");
  EXPECT_EQ(TDbg::FormatElapsed(std::chrono::milliseconds(3600000 + 61001)), "01:01.001 - ");  // hours dropped

  TDbgWindow w;
  auto t0 = std::chrono::steady_clock::now();
  // The times are passed in, so the test neither waits nor depends on the clock. The second line
  // shows 1750 - 250 = 1500 ms.
  Dbg().ResetTimerAt(t0);
  Dbg().LogTimedAt("Create", t0 + std::chrono::milliseconds(250));
  Dbg().LogTimedAt("DownloadData", t0 + std::chrono::milliseconds(1750));
  EXPECT_TRUE(MemoHasLine(w, "00:00.250 - Create"));
  EXPECT_TRUE(MemoHasLine(w, "00:01.500 - DownloadData"));  // measured from the previous timed line
}

TEST(VdrApplication, ExceptionFromActionGoesToTheLog) {
  ASSERT_NE(TVdrApplication::Instance(), nullptr);
  TDbgWindow w;
  QAction action("Boom");
  // Both handlers throw. The first exception must not keep the second handler from running, and
  // Guarded has to accept a callable with or without the checked argument.
  QObject::connect(&action, &QAction::triggered, Guarded([] { throw std::runtime_error("menu action failed"); }));
  int checkedSeen = 0;
  QObject::connect(&action, &QAction::triggered, Guarded([&](bool) {
                     ++checkedSeen;
                     throw std::runtime_error("second handler failed");
                   }));
  // Triggered from the event loop, as a menu click is.
  QMetaObject::invokeMethod(&action, &QAction::trigger, Qt::QueuedConnection);
  // Handlers run in the order they were connected, so once the second message is there the first
  // must be too.
  ASSERT_TRUE(WaitForCondition([&] { return MemoHasLine(w, "second handler failed"); }));
  EXPECT_TRUE(MemoHasLine(w, "menu action failed"));
  EXPECT_EQ(checkedSeen, 1);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // no message box
}

TEST(VdrApplication, ExceptionFromTimerAndPostedCall) {
  TDbgWindow w;
  // Not wrapped in Guarded: the exception leaves the callback and has to be caught where the
  // application delivers events.
  QTimer::singleShot(0, [] { throw std::logic_error("timer failed"); });
  ASSERT_TRUE(WaitForCondition([&] { return MemoHasLine(w, "timer failed"); }));

  TQtDispatcher dispatcher(false);
  // An int has no what(), so the log gets a fixed text instead.
  dispatcher.Post([] { throw 42; });
  ASSERT_TRUE(WaitForCondition([&] { return MemoHasLine(w, "Unknown exception"); }));
}

TEST(VdrApplication, WithoutWindowTheLogStillGetsTheMessage) {
  {
    TDbgWindow w;
  }  // the window removed its handler again
  QTimer::singleShot(0, [] { throw std::runtime_error("no window around"); });
  ASSERT_TRUE(WaitForCondition([] { return Dbg().LastLine() == "no window around"; }));
}

// Closing the main window ends the application's loop; closed while none
// runs (before exec(), in a test) it must not stop later loops, such as the
// one of a drop-down button's menu, from running.
TEST(VdrApplication, EndingWithoutAnEventLoopLeavesLaterLoopsRunning) {
  EndApplication();
  bool ran = false;
  QEventLoop loop;
  QTimer::singleShot(0, &loop, [&] {
    ran = true;
    loop.quit();
  });
  // Ends the loop after five seconds should the first timer never fire, so a failure shows as ran
  // == false and not as a hang. With loop as context, the timer is dropped once loop is destroyed.
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_TRUE(ran);
}

TEST(QtDispatcher, RunsPostedCallsOnTheGuiThread) {
  TQtDispatcher dispatcher;
  EXPECT_EQ(GuiDispatcher(), &dispatcher);
  std::atomic<int> ran{0};
  std::atomic<bool> onGui{true};
  QThread *gui = QThread::currentThread();
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&] {
      for (int i = 0; i < 50; ++i)
        GuiDispatcher()->Post([&] {
          // The flag is only ever cleared, so a single call on a wrong thread is enough to fail
          // the test.
          if (QThread::currentThread() != gui) onGui = false;
          ++ran;
        });
    });
  for (auto &t : workers) t.join();
  // No events have been handled since the posts, so zero is certain and not a matter of timing. 4
  // threads with 50 calls make the 200 awaited next.
  EXPECT_EQ(ran.load(), 0);  // queued, not run by the posting thread
  ASSERT_TRUE(WaitForCondition([&] { return ran.load() == 200; }));
  EXPECT_TRUE(onGui.load());

  // Calls posted on the GUI thread run later, in order.
  std::vector<int> order;
  // Posting from the GUI thread must queue as well; a direct call would fill order before the
  // check below.
  dispatcher.Post([&] { order.push_back(1); });
  dispatcher.Post([&] { order.push_back(2); });
  EXPECT_TRUE(order.empty());
  ASSERT_TRUE(WaitForCondition([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(QtDispatcher, UninstallsOnDestruction) {
  {
    TQtDispatcher dispatcher;
    dispatcher.Post([] { FAIL() << "a call queued on a destroyed dispatcher ran"; });
  }
  EXPECT_EQ(GuiDispatcher(), nullptr);
  // Would run the call if it were still pending, and FAIL() would then report it.
  QCoreApplication::processEvents();
}
