// The service-control panel without widgets: queries, starts, kills, stops
// and commands the services of one host at a time, with a job queue of its
// own. Queries, stops and commands go straight to the service's port, or
// through the server when a client session is set; starts and kills run the
// server's control script on the host over SSH in the panel's console, and
// each is followed by a status query. Hosts show busy while one of their
// jobs runs. The panel frame binds label, progress bar, Cancel button and
// console memo to the events here.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/serviceconsole.h"

class IGuiDispatcher;
class TJob;
class TJobMgr;
class TJobKVCResMgr;
class TZavroClient;
class TZQRHost;
class TZQRLiveDataModel;

class TServiceControl {
public:
  using THostEvent = std::function<void(TZQRHost *host)>;  // none: every host
  using TTextEvent = std::function<void(const std::string &text)>;
  using TNotifyEvent = std::function<void()>;
  using TProgressEvent = std::function<void(int position, int maximum)>;
  using TFlagEvent = std::function<void(bool on)>;

  // synchronous: every job has run when the operation returns; otherwise each
  // runs on a worker and completes through the dispatcher (null: the
  // program's GUI dispatcher).
  explicit TServiceControl(bool synchronous = false, IGuiDispatcher *dispatcher = nullptr);
  // Cancels the queue and waits for a running job (killing a running SSH child).
  ~TServiceControl();
  TServiceControl(const TServiceControl &) = delete;
  TServiceControl &operator=(const TServiceControl &) = delete;

  TZQRLiveDataModel *LiveModel = nullptr;  // not owned
  // Optional, not owned: queries, stops and commands then go through the server.
  TZavroClient *Session = nullptr;

  THostEvent OnResourceChanged;
  // When set, Cancel only calls it (the compile dialog borrows the panel).
  TNotifyEvent OnCancelRequest;
  // The label shows the text and the console gets it as a line.
  TTextEvent OnText;
  // Label and console emptied (a new batch begins).
  TNotifyEvent OnClear;
  // What a job came to, for a status line that stays when the panel hides:
  // the service's status after a query (also the one following a start,
  // stop or kill), or "Error (%d) - %s" of a start, stop or kill that failed.
  TTextEvent OnOutcome;
  TProgressEvent OnProgress;
  TFlagEvent OnVisible;        // the panel shows while jobs run
  TFlagEvent OnCancelEnabled;  // the Cancel button

  // The console the control script runs in: the panel's own unless the
  // frame's console is used (set before the first job; not owned).
  TServiceConsole &Console() { return *FConsoleInUse; }
  void UseConsole(TServiceConsole *console) { FConsoleInUse = console ? console : &FConsole; }
  TJobMgr &Jobs() { return *FJobs; }

  // Each first records the host's address, OID and name. Masks: 1 program
  // execution client, 2 runtime service, 4 SOAP proxy, 8 information
  // service. Start and kill leave the SOAP proxy out; so does stop.
  void QueryServices(TZQRHost &host, int mask);
  // A query that keeps the panel as it is (no texts, no busy bit): the
  // records are fetched again in the background.
  void QueryServicesQuietly(TZQRHost &host, int mask);
  void StartServices(TZQRHost &host, int mask);
  void KillServices(TZQRHost &host, int mask);
  void StopServices(TZQRHost &host, int mask);
  void CommandServices(TZQRHost &host, int mask);
  // Completes a job for the host of the last operation and queues it.
  void QueueJob(std::unique_ptr<TJobKVCResMgr> job);
  // "Cancel": the running SSH child is killed and every job dropped.
  void Cancel();

  bool IsCancelled() const { return FCancelled; }
  bool IsBusy() const;
  const std::string &Text() const { return FText; }
  int ProgressPosition() const { return FPosition; }
  int ProgressMax() const { return FMax; }
  const std::string &HostAddress() const { return FHostAddress; }
  const std::string &HostOID() const { return FHostOID; }
  const std::string &HostName() const { return FHostName; }

private:
  struct THostRef {
    std::string OID, Address, Name;
  };

  // Records the host and queues a job for each service of the mask.
  void ForServices(TZQRHost &host, int mask, const std::vector<int> &bitOrder,
                   const std::function<std::unique_ptr<TJobKVCResMgr>(const THostRef &host, int index)> &make);
  std::unique_ptr<TJobKVCResMgr> StatusJob() const;
  // command: the second control command instead of the stop.
  std::unique_ptr<TJobKVCResMgr> StopJob(int index, bool command) const;
  std::unique_ptr<TJobKVCResMgr> SSHJob(const THostRef &host, int index, const std::string &action);
  void QueueJob(const THostRef &host, std::unique_ptr<TJobKVCResMgr> job, bool quiet = false);
  void JobStarted(TJob &job);
  void JobDone(TJob &job);
  void JobSucceeded(const THostRef &host, TJobKVCResMgr &job);
  void JobFailed(const THostRef &host, TJobKVCResMgr &job);
  // A status query of the job's service on the host follows.
  void QueueStatusOf(const THostRef &host, const TJobKVCResMgr &job);
  // "pec on host node5/10.1.1.5: Stopped" from the service's record.
  std::string StatusOutcome(const THostRef &host, const TJobKVCResMgr &job) const;
  void Outcome(const std::string &text);
  void SetHostBusy(const std::string &oid, bool busy);
  void ShowText(const std::string &text);
  void SetProgress(int position, int maximum);
  // A job is queued while none runs: label, console and progress start afresh.
  void BeginBatch(bool quiet);
  void ShowPanel();
  void Idle();

  TServiceConsole FConsole;  // outlives the queue, whose jobs run in it
  TServiceConsole *FConsoleInUse = &FConsole;
  std::unique_ptr<TJobMgr> FJobs;
  std::string FHostAddress, FHostOID, FHostName;
  bool FCancelled = false;
  // The panel shows for the running batch (not for quiet queries alone).
  bool FPanelShown = false;
  std::string FText;
  int FPosition = 0;
  int FMax = 0;
  // Hosts whose busy bit a job has set and not yet cleared.
  std::multiset<std::string> FBusyHosts;
};
