/*
 * Runs TJobMgr in its threaded and its synchronous mode and compares the recorded order of events,
 * executed jobs and freed jobs. In threaded mode the work runs on a worker, while its completion
 * waits in a manually pumped dispatcher, so nothing finishes from the test's view until it pumps.
 * Where timing matters, a gate holds a job inside its work: the test waits until the job has
 * entered, queues or cancels, opens the gate and pumps. A synchronous manager has finished the job
 * by the time Add returns and needs no pumping.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "model/base/dispatcher.h"
#include "model/base/jobmgr.h"

namespace {

// A latch the test opens to let a worker go on.
class TGate {
public:
  void Open() {
    {
      // The flag is set under the lock that the waiter's condition is checked under, so a wake-up
      // can't be lost between check and sleep. It is never reset: a Wait that comes after Open
      // returns at once.
      std::lock_guard<std::mutex> g(FLock);
      FOpen = true;
    }
    FCv.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> l(FLock);
    FCv.wait(l, [this] { return FOpen; });
  }
  bool WaitEntered(int timeoutMs) {
    std::unique_lock<std::mutex> l(FLock);
    // Gives false when the time runs out, so a job that never starts fails the test instead of
    // hanging it.
    return FCv.wait_for(l, std::chrono::milliseconds(timeoutMs), [this] { return FEntered; });
  }
  void MarkEntered() {
    {
      std::lock_guard<std::mutex> g(FLock);
      FEntered = true;
    }
    FCv.notify_all();
  }

private:
  std::mutex FLock;
  std::condition_variable FCv;
  bool FOpen = false;
  bool FEntered = false;
};

// What the test sees of its jobs; touched only on the test ("GUI") thread
// except `executed`, which workers append to under the lock.
struct TTrace {
  std::mutex lock;
  std::vector<std::string> executed;
  // Filled together with executed under the same lock, so an index means the same job in both.
  std::vector<std::thread::id> threads;  // where each of executed ran
  std::vector<std::string> events;  // GUI-thread events in order
  std::vector<std::string> freed;

  void Executed(const std::string &n) {
    std::lock_guard<std::mutex> g(lock);
    executed.push_back(n);
    threads.push_back(std::this_thread::get_id());
  }
  std::vector<std::string> Executed() {
    std::lock_guard<std::mutex> g(lock);
    return executed;
  }
  // Takes the first job of that name. For a job that hasn't run it returns the empty thread id,
  // which differs from that of any running thread but equals that of another missing job.
  std::thread::id ThreadOf(const std::string &n) {
    std::lock_guard<std::mutex> g(lock);
    for (size_t i = 0; i < executed.size(); ++i)
      if (executed[i] == n) return threads[i];
    return {};
  }
};

class TTestJob : public TJob {
public:
  TTestJob(TTrace &trace, std::string name, TGate *gate = nullptr)
      : FTrace(trace), FName(std::move(name)), FGate(gate) {
    // These are defaults; several tests replace one of them before adding the job, and the
    // matching event is then recorded only if the replacement does so.
    OnStart = [this](TJob &) { FTrace.events.push_back("start " + FName); };
    OnDone = [this](TJob &) { FTrace.events.push_back("done " + FName); };
  }
  // Records the order of release, so the trace has to outlive the jobs.
  ~TTestJob() override { FTrace.freed.push_back(FName); }

  void Execute() override {
    // Reports its arrival before it blocks, so once WaitEntered succeeds the job is known to be
    // inside its work and can't end until the gate opens.
    if (FGate) {
      FGate->MarkEntered();
      FGate->Wait();
    }
    FTrace.Executed(FName);
    // Thrown after the job was recorded, so a failing job still shows up as executed.
    if (FThrowInExecute) throw std::runtime_error("work failed");
  }

  bool FThrowInExecute = false;

private:
  TTrace &FTrace;
  std::string FName;
  TGate *FGate;
};

class JobMgrTest : public ::testing::Test {
protected:
  std::unique_ptr<TJobMgr> Make(bool synchronous) {
    auto mgr = std::make_unique<TJobMgr>(synchronous, &FGui);
    mgr->OnBusy = [this](TJobMgr &) { FTrace.events.push_back("busy"); };
    mgr->OnIdle = [this](TJobMgr &) { FTrace.events.push_back("idle"); };
    return mgr;
  }
  // Has a time limit, so a completion that never arrives gives false and fails the calling
  // assertion.
  bool PumpUntil(const std::function<bool()> &pred) { return FGui.PumpUntil(pred, 10000); }

  TManualDispatcher FGui;
  TTrace FTrace;
};

using Events = std::vector<std::string>;

TEST_F(JobMgrTest, ThreadedRunsJobsInOrderWithOneBusyAndOneIdle) {
  auto mgr = Make(false);
  mgr->Add(std::make_unique<TTestJob>(FTrace, "a"));
  mgr->Add(std::make_unique<TTestJob>(FTrace, "b"));
  mgr->Add(std::make_unique<TTestJob>(FTrace, "c"));
  ASSERT_TRUE(PumpUntil([&] { return !mgr->IsBusy(); }));
  EXPECT_EQ(FTrace.events, (Events{"busy", "start a", "done a", "start b", "done b", "start c",
                                    "done c", "idle"}));
  EXPECT_EQ(FTrace.Executed(), (Events{"a", "b", "c"}));
  EXPECT_EQ(FTrace.freed, (Events{"a", "b", "c"}));
  // Counts workers that still have a job, not threads kept for reuse: the next test sees the count
  // at 0 and then a job on an earlier worker's thread.
  EXPECT_EQ(mgr->WorkerCount(), 0u);
}

// Jobs in a row run on one kept worker; a job started while a cancelled one
// still runs gets a worker of its own instead of waiting behind it.
TEST_F(JobMgrTest, ThreadedJobsShareAWorkerOnlyWhenItIsFree) {
  auto mgr = Make(false);
  mgr->Add(std::make_unique<TTestJob>(FTrace, "a"));
  mgr->Add(std::make_unique<TTestJob>(FTrace, "b"));
  ASSERT_TRUE(PumpUntil([&] { return !mgr->IsBusy(); }));
  EXPECT_NE(FTrace.ThreadOf("a"), std::this_thread::get_id());
  EXPECT_EQ(FTrace.ThreadOf("a"), FTrace.ThreadOf("b"));

  TGate hold;
  mgr->Add(std::make_unique<TTestJob>(FTrace, "held", &hold));
  ASSERT_TRUE(hold.WaitEntered(10000));
  mgr->CancelAll();
  mgr->Add(std::make_unique<TTestJob>(FTrace, "c"));
  // The cancelled job is still blocked here, yet the manager must become free: being busy depends
  // on the current job and the queue, not on cancelled work.
  ASSERT_TRUE(PumpUntil([&] { return !mgr->IsBusy(); }));
  hold.Open();
  // Waits until the completion of the cancelled job has been pumped, so both workers are free
  // before "d" is added.
  ASSERT_TRUE(PumpUntil([&] { return mgr->WorkerCount() == 0; }));
  EXPECT_NE(FTrace.ThreadOf("c"), FTrace.ThreadOf("held"));

  mgr->Add(std::make_unique<TTestJob>(FTrace, "d"));
  ASSERT_TRUE(PumpUntil([&] { return !mgr->IsBusy(); }));
  EXPECT_EQ(FTrace.ThreadOf("d"), FTrace.ThreadOf("c"));
  // "held" comes after "c" because it records itself only once its gate is open. Cancelling
  // doesn't stop work that has begun.
  EXPECT_EQ(FTrace.Executed(), (Events{"a", "b", "c", "held", "d"}));
}

TEST_F(JobMgrTest, AddFirstRunsNextAheadOfEarlierQueuedJobs) {
  for (bool synchronous : {false, true}) {
    SCOPED_TRACE(synchronous ? "synchronous" : "threaded");
    // Both modes share one fixture, so the first round's records would spoil the second
    // comparison.
    FTrace.events.clear();
    FTrace.executed.clear();
    auto mgr = Make(synchronous);
    if (synchronous) {
      // A synchronous job queues from inside its own work.
      auto first = std::make_unique<TTestJob>(FTrace, "a");
      TJobMgr *m = mgr.get();
      TTrace *trace = &FTrace;
      // The manager is already busy with "a" when this runs, so the three jobs queue up instead of
      // running at once. The order of calls is b, c, d, and d has to overtake the other two.
      first->OnStart = [m, trace](TJob &) {
        m->Add(std::make_unique<TTestJob>(*trace, "b"));
        m->Add(std::make_unique<TTestJob>(*trace, "c"));
        m->AddFirst(std::make_unique<TTestJob>(*trace, "d"));
      };
      mgr->Add(std::move(first));
    } else {
      TGate hold;
      mgr->Add(std::make_unique<TTestJob>(FTrace, "a", &hold));
      // "a" must be running before the others are added; otherwise AddFirst could be tested
      // against a different queue.
      ASSERT_TRUE(hold.WaitEntered(10000));
      mgr->Add(std::make_unique<TTestJob>(FTrace, "b"));
      mgr->Add(std::make_unique<TTestJob>(FTrace, "c"));
      mgr->AddFirst(std::make_unique<TTestJob>(FTrace, "d"));
      hold.Open();
      ASSERT_TRUE(PumpUntil([&] { return !mgr->IsBusy(); }));
    }
    EXPECT_EQ(FTrace.Executed(), (Events{"a", "d", "b", "c"}));
  }
}

TEST_F(JobMgrTest, CancelAllDropsQueuedJobsAndSilencesTheRunningOne) {
  auto mgr = Make(false);
  TGate hold;
  mgr->Add(std::make_unique<TTestJob>(FTrace, "a", &hold));
  ASSERT_TRUE(hold.WaitEntered(10000));
  mgr->Add(std::make_unique<TTestJob>(FTrace, "b"));
  mgr->Add(std::make_unique<TTestJob>(FTrace, "c"));

  mgr->CancelAll();
  // Free at once, although the worker of "a" is still blocked in its gate.
  EXPECT_FALSE(mgr->IsBusy());
  EXPECT_EQ(FTrace.events, (Events{"busy", "start a", "idle"}));
  EXPECT_EQ(FTrace.freed, (Events{"b", "c"}));  // queued jobs freed at once, no events

  hold.Open();
  // Pumps the late completion of "a", which frees the job but must not report it as done.
  ASSERT_TRUE(PumpUntil([&] { return mgr->WorkerCount() == 0; }));
  EXPECT_EQ(FTrace.events, (Events{"busy", "start a", "idle"}));  // no done for a
  EXPECT_EQ(FTrace.freed, (Events{"b", "c", "a"}));
}

// A cancelled worker that ends late must neither complete, free nor disturb
// the job that was started after the cancel.
TEST_F(JobMgrTest, LateCancelledWorkerLeavesTheNextJobAlone) {
  auto mgr = Make(false);
  TGate holdOld, holdNew;
  mgr->Add(std::make_unique<TTestJob>(FTrace, "old", &holdOld));
  ASSERT_TRUE(holdOld.WaitEntered(10000));
  mgr->CancelAll();

  auto fresh = std::make_unique<TTestJob>(FTrace, "new", &holdNew);
  // Ownership moves into the manager on the next line; the raw pointer is kept only to compare
  // identity later.
  TJob *freshRaw = fresh.get();
  mgr->Add(std::move(fresh));
  ASSERT_TRUE(holdNew.WaitEntered(10000));
  mgr->Add(std::make_unique<TTestJob>(FTrace, "next"));

  holdOld.Open();  // the cancelled worker ends while "new" still runs
  // Two workers are active at this point; the count drops to 1 when the end of "old" has been
  // handled, while "new" is still held.
  ASSERT_TRUE(PumpUntil([&] { return mgr->WorkerCount() == 1; }));
  EXPECT_EQ(mgr->CurrentJob(), freshRaw);
  EXPECT_EQ(mgr->QueuedCount(), 1u);
  EXPECT_EQ(FTrace.freed, (Events{"old"}));
  EXPECT_EQ(FTrace.events, (Events{"busy", "start old", "idle", "busy", "start new"}));

  holdNew.Open();
  ASSERT_TRUE(PumpUntil([&] { return !mgr->IsBusy(); }));
  EXPECT_EQ(FTrace.events, (Events{"busy", "start old", "idle", "busy", "start new", "done new",
                                    "start next", "done next", "idle"}));
  EXPECT_EQ(FTrace.freed, (Events{"old", "new", "next"}));
}

// Failures inside a job or its handlers never leave the manager and never
// stop the queue: start raising, work raising, done handler raising.
TEST_F(JobMgrTest, FailuresInJobsAndHandlersKeepTheQueueMoving) {
  enum Where { kStart, kExecute, kDone };
  struct Case {
    Where where;
    bool synchronous;
    // The events of a run that goes from idle through both jobs without a pause. The two branches
    // below adapt it to how their mode really runs.
    Events expected;
  };
  const std::vector<Case> cases = {
      {kStart, true, {"busy", "start a", "done a", "start b", "done b", "idle"}},
      {kStart, false, {"busy", "start a", "done a", "start b", "done b", "idle"}},
      {kExecute, true, {"busy", "start a", "done a", "start b", "done b", "idle"}},
      {kExecute, false, {"busy", "start a", "done a", "start b", "done b", "idle"}},
      {kDone, true, {"busy", "start a", "done a", "start b", "done b", "idle"}},
      {kDone, false, {"busy", "start a", "done a", "start b", "done b", "idle"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.where) + (c.synchronous ? " sync" : " threaded"));
    FTrace.events.clear();
    FTrace.executed.clear();
    FTrace.freed.clear();
    auto mgr = Make(c.synchronous);
    auto a = std::make_unique<TTestJob>(FTrace, "a");
    TTrace *trace = &FTrace;
    // The replaced handlers record their event before they throw, which is why all three failure
    // points expect the same list. A failed start must still be followed by "done a".
    if (c.where == kStart)
      a->OnStart = [trace](TJob &) {
        trace->events.push_back("start a");
        throw std::runtime_error("start failed");
      };
    if (c.where == kExecute) a->FThrowInExecute = true;
    if (c.where == kDone)
      a->OnDone = [trace](TJob &) {
        trace->events.push_back("done a");
        throw std::runtime_error("handler failed");
      };
    TGate hold;
    if (!c.synchronous) {
      mgr->Add(std::make_unique<TTestJob>(FTrace, "x", &hold));
      ASSERT_TRUE(hold.WaitEntered(10000));
      // Drops "busy" and "start x", which belong to the blocker. What remains is "done x", "start
      // a", "done a", "start b", "done b", "idle".
      FTrace.events.clear();
      // Queue both behind the blocker, so "a" and "b" run from completions.
      mgr->Add(std::move(a));
      mgr->Add(std::make_unique<TTestJob>(FTrace, "b"));
      hold.Open();
      ASSERT_TRUE(PumpUntil([&] { return !mgr->IsBusy(); }));
      Events expected = c.expected;
      expected.erase(expected.begin());  // already busy
      expected.insert(expected.begin(), "done x");
      EXPECT_EQ(FTrace.events, expected);
    } else {
      mgr->Add(std::move(a));
      mgr->Add(std::make_unique<TTestJob>(FTrace, "b"));
      // Nothing is queued when "a" ends, so the manager goes idle inside the first Add and busy
      // again in the second.
      Events got = FTrace.events;
      // Synchronous "a" finishes inside the first Add, then "b" inside the second.
      Events expected = {c.expected[0], c.expected[1], c.expected[2], "idle", "busy",
                         "start b",     "done b",      "idle"};
      EXPECT_EQ(got, expected);
    }
    EXPECT_FALSE(mgr->IsBusy());
  }
}

TEST_F(JobMgrTest, SynchronousManagerCompletesInsideAdd) {
  auto mgr = Make(true);
  bool done = false;
  auto job = std::make_unique<TTestJob>(FTrace, "a");
  job->OnDone = [&](TJob &) { done = true; };
  mgr->Add(std::move(job));
  EXPECT_TRUE(done);
  EXPECT_FALSE(mgr->IsBusy());
  EXPECT_EQ(FTrace.freed, (Events{"a"}));
  EXPECT_EQ(FGui.Pending(), 0u);  // nothing went through the dispatcher
}

TEST_F(JobMgrTest, LongSynchronousQueueDoesNotRecurse) {
  auto mgr = Make(true);
  int ran = 0;
  auto first = std::make_unique<TTestJob>(FTrace, "first");
  TJobMgr *m = mgr.get();
  // Queues 20000 jobs while "first" is still current. If each completion started the next job by a
  // nested call, the stack would grow with the length of the queue; a loop keeps it flat.
  first->OnStart = [&, m](TJob &) {
    for (int i = 0; i < 20000; ++i) {
      auto j = std::make_unique<TJob>();
      j->OnDone = [&](TJob &) { ++ran; };
      m->Add(std::move(j));
    }
  };
  mgr->Add(std::move(first));
  EXPECT_EQ(ran, 20000);
  EXPECT_FALSE(mgr->IsBusy());
}

// A done handler may cancel everything and queue a fresh job; the completed
// job's bookkeeping must not clobber the fresh one.
TEST_F(JobMgrTest, DoneHandlerThatCancelsAndRequeues) {
  auto mgr = Make(false);
  TJobMgr *m = mgr.get();
  auto a = std::make_unique<TTestJob>(FTrace, "a");
  TTrace *trace = &FTrace;
  a->OnDone = [m, trace](TJob &) {
    trace->events.push_back("done a");
    // Drops "b" before it starts and reports "idle" from within the handler. The Add that follows
    // reports "busy" and starts "c", which must still be the current job when the handling of "a"
    // resumes.
    m->CancelAll();
    m->Add(std::make_unique<TTestJob>(*trace, "c"));
  };
  mgr->Add(std::move(a));
  mgr->Add(std::make_unique<TTestJob>(FTrace, "b"));
  ASSERT_TRUE(PumpUntil([&] { return !mgr->IsBusy() && mgr->WorkerCount() == 0; }));
  EXPECT_EQ(FTrace.Executed(), (Events{"a", "c"}));
  EXPECT_EQ(FTrace.events, (Events{"busy", "start a", "done a", "idle", "busy", "start c",
                                    "done c", "idle"}));
}

TEST_F(JobMgrTest, DestroyingTheManagerWaitsForItsWorkers) {
  // Declared outside the block so that it outlives the manager, whose worker is still waiting on
  // it during destruction.
  TGate hold;
  {
    auto mgr = Make(false);
    mgr->Add(std::make_unique<TTestJob>(FTrace, "a", &hold));
    ASSERT_TRUE(hold.WaitEntered(10000));
    mgr->Add(std::make_unique<TTestJob>(FTrace, "b"));
    // The reset below blocks the test thread until "a" ends, so another thread has to open the
    // gate. The delay lets the reset begin waiting first.
    std::thread release([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      hold.Open();
    });
    mgr.reset();
    release.join();
  }
  EXPECT_EQ(FTrace.Executed(), (Events{"a"}));
  // The late completion of "a" is still queued on the dispatcher; it must do
  // nothing now that its manager is gone.
  FGui.Pump();
  // Destroying the manager reports neither "done a" nor "idle".
  EXPECT_EQ(FTrace.events, (Events{"busy", "start a"}));
  // "b" was only queued and is freed without running, ahead of "a", whose work had to end first.
  EXPECT_EQ(FTrace.freed, (Events{"b", "a"}));
}

}  // namespace
