/*
 * Holds the dispatcher in force in an atomic pointer, and a mutex-guarded first-in, first-out
 * queue that Post fills and Pump drains on its caller's thread.
 */
#include "dispatcher.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<IGuiDispatcher *> gDispatcher{nullptr};
}

IGuiDispatcher *GuiDispatcher() { return gDispatcher.load(); }
void SetGuiDispatcher(IGuiDispatcher *dispatcher) { gDispatcher.store(dispatcher); }

void TManualDispatcher::Post(std::function<void()> call) {
  {
    std::lock_guard<std::mutex> guard(FLock);
    FQueue.push_back(std::move(call));
  }
  FArrived.notify_all();
}

int TManualDispatcher::Pump() {
  int ran = 0;
  for (;;) {
    std::function<void()> call;
    {
      std::lock_guard<std::mutex> guard(FLock);
      if (FQueue.empty()) return ran;
      call = std::move(FQueue.front());
      FQueue.pop_front();
    }
    // Runs unlocked, so the call may itself Post or Pump without deadlock.
    call();
    ++ran;
  }
}

int TManualDispatcher::PumpFor(int timeoutMs) {
  {
    std::unique_lock<std::mutex> lock(FLock);
    FArrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !FQueue.empty(); });
  }
  return Pump();
}

bool TManualDispatcher::PumpUntil(const std::function<bool()> &pred, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Calls already queued run even with a timeout of 0.
  Pump();
  while (!pred()) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    // Waits at most 50 ms at a time, so a pred() that turns true without a Post is still noticed:
    // 120 ms left gives about 50, 50, 20.
    PumpFor(static_cast<int>(std::min<long long>(left.count(), 50)));
  }
  return true;
}

size_t TManualDispatcher::Pending() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FQueue.size();
}
