// Serial job queue: one job at a time, in arrival order, either on the calling
// thread (synchronous) or on a worker thread per job whose completion is handed
// to the GUI thread through the GUI dispatcher.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class IGuiDispatcher;
class TJobMgr;

class TJob {
public:
  using TJobEvent = std::function<void(TJob &job)>;

  TJob() = default;
  TJob(const TJob &) = delete;
  TJob &operator=(const TJob &) = delete;
  virtual ~TJob() = default;

  TJobEvent OnDone;   // fired on completion unless the job was cancelled
  TJobEvent OnStart;  // fired just before the work starts

  // The work; on a worker thread in threaded managers.
  virtual void Execute() {}
  virtual void DoDone() {
    if (OnDone) OnDone(*this);
  }
  virtual void DoStart() {
    if (OnStart) OnStart(*this);
  }
  // Sets the cancelled flag. Descendants may also interrupt blocking work;
  // Cancel runs on the GUI thread while Execute may run on the worker.
  virtual void Cancel() { FCancelled.store(true); }

  bool IsCancelled() const { return FCancelled.load(); }

private:
  std::atomic<bool> FCancelled{false};
};

// One queued job.
class TJobItem {
public:
  explicit TJobItem(std::shared_ptr<TJob> job) : FJob(std::move(job)) {}
  const std::shared_ptr<TJob> &Job() const { return FJob; }

private:
  std::shared_ptr<TJob> FJob;
};

// A thread that runs one task after another. A manager keeps one between
// jobs: starting a thread costs more than a short server request, and on a
// busy machine a new thread waits behind the running ones at every wake-up.
class TJobWorker {
public:
  TJobWorker();
  // Ends the thread once the task it runs has returned.
  ~TJobWorker();
  TJobWorker(const TJobWorker &) = delete;
  TJobWorker &operator=(const TJobWorker &) = delete;

  // Runs the task on the worker's thread; the worker must be idle.
  void Start(std::function<void()> task);
  // Waits until the task has returned (at once on the worker's own thread).
  void Wait();

private:
  void Loop();

  std::mutex FLock;
  std::condition_variable FChanged;
  std::function<void()> FTask;
  bool FBusy = false;
  bool FStop = false;
  std::thread FThread;
};

// The worker of one job in a threaded manager. The job is shared with the
// manager, so whichever lets go last frees it, and a cancelled job that ends
// late cannot touch a job that was queued after it.
class TJobThread {
public:
  TJobThread(std::shared_ptr<TJob> job, IGuiDispatcher *dispatcher,
             std::weak_ptr<TJobMgr *> manager);
  ~TJobThread();
  TJobThread(const TJobThread &) = delete;
  TJobThread &operator=(const TJobThread &) = delete;

  // Runs the job on that worker, which the job thread holds until it is
  // joined; null makes a worker of its own.
  void Start(std::unique_ptr<TJobWorker> worker = nullptr);
  // Cancels the job; the work ends when its Execute returns.
  void Terminate();
  // Waits until the job's work has ended.
  void Join();
  // The worker, once joined, for the next job.
  std::unique_ptr<TJobWorker> ReleaseWorker();
  const std::shared_ptr<TJob> &Job() const { return FJob; }

private:
  void Run();

  std::shared_ptr<TJob> FJob;
  IGuiDispatcher *FDispatcher;
  std::weak_ptr<TJobMgr *> FManager;
  std::unique_ptr<TJobWorker> FWorker;
};

class TJobMgr {
public:
  using TMgrEvent = std::function<void(TJobMgr &mgr)>;

  // dispatcher: where threaded completions run; null means GuiDispatcher().
  explicit TJobMgr(bool synchronous, IGuiDispatcher *dispatcher = nullptr);
  // Frees queued jobs, cancels the running one and waits for every worker.
  ~TJobMgr();
  TJobMgr(const TJobMgr &) = delete;
  TJobMgr &operator=(const TJobMgr &) = delete;

  TMgrEvent OnBusy;  // a job was handed to an idle manager
  TMgrEvent OnIdle;  // the queue ran empty, or CancelAll

  // The manager owns the job from here on.
  void Add(std::unique_ptr<TJob> job);
  void AddFirst(std::unique_ptr<TJob> job);
  void Add(TJob *job) { Add(std::unique_ptr<TJob>(job)); }
  void AddFirst(TJob *job) { AddFirst(std::unique_ptr<TJob>(job)); }
  void CancelAll();

  bool IsSynchronous() const { return FSynchronous; }
  bool IsBusy() const { return FCurrent != nullptr; }
  TJob *CurrentJob() const { return FCurrent.get(); }
  size_t QueuedCount() const { return FQueue.size(); }
  // Workers not yet reaped, the running one and cancelled ones still ending.
  size_t WorkerCount() const { return FThreads.size(); }

private:
  friend class TJobThread;
  void Enqueue(std::shared_ptr<TJob> job, bool first);
  // Makes the job current and starts it; runs the queue on in synchronous mode.
  void Run(std::shared_ptr<TJob> job);
  // Starts the job; true when its completion will arrive later from a worker.
  bool StartJob(const std::shared_ptr<TJob> &job);
  // Finishes the job if it is still the current one; true when the queue
  // should move on.
  bool FinishJob(const std::shared_ptr<TJob> &job);
  // The next queued job, or null after telling that the queue is idle.
  std::shared_ptr<TJob> TakeNextOrIdle();
  // Completion of a worker, on the GUI thread.
  void ThreadEnded(TJobThread *thread, const std::shared_ptr<TJob> &job);
  void Fire(const TMgrEvent &event, const char *what);

  bool FSynchronous;
  IGuiDispatcher *FDispatcher;
  std::deque<TJobItem> FQueue;
  std::shared_ptr<TJob> FCurrent;
  TJobThread *FThread = nullptr;
  std::list<std::unique_ptr<TJobThread>> FThreads;
  // A worker kept from the last job for the next one.
  std::unique_ptr<TJobWorker> FIdleWorker;
  // Completions posted to the GUI thread hold a weak reference to this, so a
  // completion that arrives after the manager is gone does nothing.
  std::shared_ptr<TJobMgr *> FAlive;
};
