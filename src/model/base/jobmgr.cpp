#include "jobmgr.h"

#include <exception>

#include "dbg.h"
#include "dispatcher.h"

// ---------------------------------------------------------------- TJobWorker

TJobWorker::TJobWorker() { FThread = std::thread([this] { Loop(); }); }

TJobWorker::~TJobWorker() {
  {
    std::lock_guard<std::mutex> guard(FLock);
    FStop = true;
  }
  FChanged.notify_all();
  if (FThread.joinable()) FThread.join();
}

void TJobWorker::Start(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> guard(FLock);
    FTask = std::move(task);
    FBusy = true;
  }
  FChanged.notify_all();
}

void TJobWorker::Wait() {
  if (FThread.get_id() == std::this_thread::get_id()) return;
  std::unique_lock<std::mutex> lock(FLock);
  FChanged.wait(lock, [this] { return !FBusy; });
}

void TJobWorker::Loop() {
  std::unique_lock<std::mutex> lock(FLock);
  for (;;) {
    // A task handed over before the stop still runs.
    FChanged.wait(lock, [this] { return FTask != nullptr || FStop; });
    if (!FTask) return;
    std::function<void()> task = std::move(FTask);
    FTask = nullptr;
    lock.unlock();
    task();
    task = nullptr;
    lock.lock();
    if (!FTask) FBusy = false;
    FChanged.notify_all();
  }
}

// ---------------------------------------------------------------- TJobThread

TJobThread::TJobThread(std::shared_ptr<TJob> job, IGuiDispatcher *dispatcher,
                       std::weak_ptr<TJobMgr *> manager)
    : FJob(std::move(job)), FDispatcher(dispatcher), FManager(std::move(manager)) {}

TJobThread::~TJobThread() { Join(); }

void TJobThread::Start(std::unique_ptr<TJobWorker> worker) {
  FWorker = worker ? std::move(worker) : std::make_unique<TJobWorker>();
  FWorker->Start([this] { Run(); });
}

void TJobThread::Terminate() { FJob->Cancel(); }

void TJobThread::Join() {
  if (FWorker) FWorker->Wait();
}

std::unique_ptr<TJobWorker> TJobThread::ReleaseWorker() {
  Join();
  return std::move(FWorker);
}

void TJobThread::Run() {
  if (!FJob->IsCancelled()) {
    try {
      FJob->Execute();
    } catch (...) {
      // An exception must not end the program from a worker; the job still
      // counts as finished.
      Dbg().Log("[JobMgr] Job raised: " + CurrentExceptionText());
    }
  }
  // The completion carries the job's identity, so the manager can tell a
  // late cancelled worker from the job it is running now.
  // Only the posted call and this object (freed on the GUI thread) keep the
  // job, so it is never freed on the worker.
  std::shared_ptr<TJob> job = FJob;
  std::weak_ptr<TJobMgr *> manager = FManager;
  TJobThread *self = this;
  FDispatcher->Post([manager, self, job = std::move(job)] {
    if (auto alive = manager.lock()) (*alive)->ThreadEnded(self, job);
  });
}

// ---------------------------------------------------------------- TJobMgr

TJobMgr::TJobMgr(bool synchronous, IGuiDispatcher *dispatcher)
    : FSynchronous(synchronous), FDispatcher(dispatcher),
      FAlive(std::make_shared<TJobMgr *>(this)) {}

TJobMgr::~TJobMgr() {
  FAlive.reset();  // completions still on their way now do nothing
  FQueue.clear();
  if (FCurrent) FCurrent->Cancel();
  for (auto &t : FThreads) t->Terminate();
  for (auto &t : FThreads) t->Join();
  FThreads.clear();
  FCurrent.reset();
  FIdleWorker.reset();
}

void TJobMgr::Fire(const TMgrEvent &event, const char *what) {
  if (!event) return;
  try {
    event(*this);
  } catch (...) {
    Dbg().Log(std::string("[JobMgr] ") + what + " handler raised: " + CurrentExceptionText());
  }
}

void TJobMgr::Add(std::unique_ptr<TJob> job) { Enqueue(std::shared_ptr<TJob>(std::move(job)), false); }

void TJobMgr::AddFirst(std::unique_ptr<TJob> job) { Enqueue(std::shared_ptr<TJob>(std::move(job)), true); }

void TJobMgr::Enqueue(std::shared_ptr<TJob> job, bool first) {
  if (!job) return;
  if (!FCurrent) {
    Fire(OnBusy, "OnBusy");
    // Unless the busy handler itself started a job: then this one queues
    // behind it, to keep the order.
    if (!FCurrent) {
      Run(std::move(job));
      return;
    }
  }
  if (first)
    FQueue.emplace_front(std::move(job));
  else
    FQueue.emplace_back(std::move(job));
}

bool TJobMgr::StartJob(const std::shared_ptr<TJob> &job) {
  try {
    job->DoStart();
    if (FCurrent != job || job->IsCancelled()) return false;  // cancelled by its start handler
    if (FSynchronous) {
      job->Execute();
      return false;
    }
    IGuiDispatcher *dispatcher = FDispatcher ? FDispatcher : GuiDispatcher();
    if (!dispatcher) {
      Dbg().Log("[JobMgr] No GUI dispatcher, job not started");
      return false;
    }
    auto thread = std::make_unique<TJobThread>(job, dispatcher, std::weak_ptr<TJobMgr *>(FAlive));
    TJobThread *raw = thread.get();
    FThreads.push_back(std::move(thread));
    try {
      raw->Start(std::move(FIdleWorker));
    } catch (...) {
      FThreads.pop_back();
      throw;
    }
    FThread = raw;
    return true;
  } catch (...) {
    Dbg().Log("[JobMgr] Job start or work raised: " + CurrentExceptionText());
    return false;
  }
}

bool TJobMgr::FinishJob(const std::shared_ptr<TJob> &job) {
  if (!FCurrent || FCurrent != job) return false;
  if (!job->IsCancelled()) {
    try {
      job->DoDone();
    } catch (...) {
      // A failing done handler must not leave the queue stuck busy.
      Dbg().Log("[JobMgr] Done handler raised: " + CurrentExceptionText());
    }
  }
  // The done handler may have cancelled everything or started another job.
  if (FCurrent != job) return false;
  FCurrent.reset();
  FThread = nullptr;
  return true;
}

std::shared_ptr<TJob> TJobMgr::TakeNextOrIdle() {
  if (FQueue.empty()) {
    Fire(OnIdle, "OnIdle");
    return nullptr;
  }
  std::shared_ptr<TJob> next = FQueue.front().Job();
  FQueue.pop_front();
  return next;
}

void TJobMgr::Run(std::shared_ptr<TJob> job) {
  // A loop rather than recursion, so a long synchronous queue does not grow
  // the stack.
  while (job) {
    FCurrent = job;
    FThread = nullptr;
    if (StartJob(job)) return;  // a worker completes it later
    if (!FinishJob(job)) return;
    job.reset();
    job = TakeNextOrIdle();
  }
}

void TJobMgr::ThreadEnded(TJobThread *thread, const std::shared_ptr<TJob> &job) {
  if (FThread == thread) FThread = nullptr;
  for (auto it = FThreads.begin(); it != FThreads.end(); ++it) {
    if (it->get() == thread) {
      std::unique_ptr<TJobWorker> worker = (*it)->ReleaseWorker();
      FThreads.erase(it);
      if (!FIdleWorker) FIdleWorker = std::move(worker);
      break;
    }
  }
  // A worker detached by CancelAll ends here without touching the queue.
  if (!FinishJob(job)) return;
  Run(TakeNextOrIdle());
}

void TJobMgr::CancelAll() {
  FQueue.clear();
  if (FCurrent) FCurrent->Cancel();
  if (FThread) FThread->Terminate();
  FCurrent.reset();
  FThread = nullptr;
  Fire(OnIdle, "OnIdle");
}
