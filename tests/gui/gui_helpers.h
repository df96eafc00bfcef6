// Helpers for GUI tests: wait on a condition while the event loop turns.
#pragma once

#include <chrono>
#include <functional>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QThread>

// Processes events until pred() holds or timeoutMs passes; returns pred().
inline bool WaitForCondition(const std::function<bool()> &pred, int timeoutMs = 10000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

// Runs the event loop for a while as the program runs it: posted work is
// done and idle moments come whenever nothing is left to do.
inline void RunEventLoop(int ms = 50) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}
