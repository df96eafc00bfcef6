// Helpers for GUI tests: wait on a condition while the event loop turns.
#pragma once

#include <chrono>
#include <functional>

#include <QCoreApplication>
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
