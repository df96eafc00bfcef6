// "Run this on the GUI thread": the Qt layer registers a dispatcher at start-up;
// headless code and tests use TManualDispatcher and pump it themselves.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class IGuiDispatcher {
public:
  virtual ~IGuiDispatcher() = default;
  // Queues the call for the GUI thread; safe from any thread.
  virtual void Post(std::function<void()> call) = 0;
};

// The dispatcher in force; null until one is set.
IGuiDispatcher *GuiDispatcher();
void SetGuiDispatcher(IGuiDispatcher *dispatcher);

// Queue of calls run by whoever pumps it (the "GUI thread" of headless code).
class TManualDispatcher : public IGuiDispatcher {
public:
  void Post(std::function<void()> call) override;
  // Runs every queued call (including ones queued while pumping); returns how many ran.
  int Pump();
  // Waits up to timeoutMs for a call to arrive, then pumps. Returns how many ran.
  int PumpFor(int timeoutMs);
  // Pumps until pred() is true or the timeout passes; returns pred().
  bool PumpUntil(const std::function<bool()> &pred, int timeoutMs);
  size_t Pending() const;

private:
  mutable std::mutex FLock;
  std::condition_variable FArrived;
  std::deque<std::function<void()>> FQueue;
};
