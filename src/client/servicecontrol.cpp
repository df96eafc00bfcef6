/*
 * Turns a mask of services on one host into jobs on a queue and reports their progress and results
 * through events. Each operation builds its jobs and passes them to QueueJob, which adds address,
 * port and callbacks and opens a new batch if the queue was idle. JobStarted and JobDone keep the
 * host's busy bit and the progress count, while JobSucceeded and JobFailed produce the texts and
 * may queue a status query as a follow-up. Idle closes the batch, and FCancelled blocks new jobs
 * until then.
 */
#include "servicecontrol.h"

#include "client/kvcjobs.h"
#include "client/zavroclient.h"
#include "model/base/dbg.h"
#include "model/base/jobmgr.h"
#include "model/base/utils.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrresource.h"

namespace {

// Orders in which the bits of a mask are taken.
const std::vector<int> QueryOrder = {smPEC, smRuntime, smISD, smSOAP};
// Has no smSOAP, which is how start, kill and stop leave the SOAP proxy out.
const std::vector<int> ScriptOrder = {smPEC, smRuntime, smISD};

TZavroSSL SettingsSSL() {
  const TSSLSettings s = GetOptions()->GetSSLSettings();
  return {s.Enabled, s.KeyFile, s.CertFile, s.CAFile};
}

}  // namespace

TServiceControl::TServiceControl(bool synchronous, IGuiDispatcher *dispatcher)
    : FJobs(std::make_unique<TJobMgr>(synchronous, dispatcher)) {
  FJobs->OnIdle = [this](TJobMgr &) { Idle(); };
}

TServiceControl::~TServiceControl() {
  // Detached first so that emptying the queue cannot call Idle on a panel being destroyed. The
  // console is terminated before the reset, which would otherwise wait for a running SSH child to
  // end by itself.
  FJobs->OnIdle = nullptr;
  FConsoleInUse->Terminate();
  FJobs.reset();
}

bool TServiceControl::IsBusy() const { return FJobs->IsBusy(); }

// ---------------------------------------------------------------- operations

void TServiceControl::ForServices(
    TZQRHost &host, int mask, const std::vector<int> &bitOrder,
    const std::function<std::unique_ptr<TJobKVCResMgr>(const THostRef &host, int index)> &make) {
  // Kept for the accessors and for the public QueueJob. The jobs use the copy in ref, so a later
  // operation on another host does not redirect them.
  FHostAddress = host.GetAddress();
  FHostOID = host.GetOID();
  FHostName = host.GetName();
  const THostRef ref{FHostOID, FHostAddress, FHostName};
  for (int index : ServicesOfMask(mask, bitOrder)) {
    std::unique_ptr<TJobKVCResMgr> job = make(ref, index);
    job->ServiceIndex = index;
    job->ServiceTag = ServiceTag(index);
    QueueJob(ref, std::move(job));
  }
}

void TServiceControl::QueryServices(TZQRHost &host, int mask) {
  ForServices(host, mask, QueryOrder, [this](const THostRef &, int) { return StatusJob(); });
}

void TServiceControl::QueryServicesQuietly(TZQRHost &host, int mask) {
  // The host travels only in ref; the recorded host of the last operation stays as it was.
  const THostRef ref{host.GetOID(), host.GetAddress(), host.GetName()};
  for (int index : ServicesOfMask(mask, QueryOrder)) {
    std::unique_ptr<TJobKVCResMgr> job = StatusJob();
    job->ServiceIndex = index;
    job->ServiceTag = ServiceTag(index);
    QueueJob(ref, std::move(job), true);
  }
}

void TServiceControl::StartServices(TZQRHost &host, int mask) {
  ForServices(host, mask, ScriptOrder, [this](const THostRef &h, int index) { return SSHJob(h, index, "start"); });
}

void TServiceControl::KillServices(TZQRHost &host, int mask) {
  ForServices(host, mask, ScriptOrder, [this](const THostRef &h, int index) { return SSHJob(h, index, "kill"); });
}

void TServiceControl::StopServices(TZQRHost &host, int mask) {
  ForServices(host, mask, ScriptOrder, [this](const THostRef &, int index) { return StopJob(index, false); });
}

void TServiceControl::CommandServices(TZQRHost &host, int mask) {
  ForServices(host, mask, QueryOrder, [this](const THostRef &, int index) { return StopJob(index, true); });
}

void TServiceControl::Cancel() {
  // With a handler set nothing here is touched, neither the queue nor the console.
  if (OnCancelRequest) {
    OnCancelRequest();
    return;
  }
  // Set before the child is killed and the queue emptied, so that a follow-up query from a job
  // ending now is refused by QueueJob. Idle clears it.
  FCancelled = true;
  ShowText("Cancel");
  FConsoleInUse->Terminate();
  FJobs->CancelAll();
  if (OnCancelEnabled) OnCancelEnabled(false);
}

// ---------------------------------------------------------------- jobs

std::unique_ptr<TJobKVCResMgr> TServiceControl::StatusJob() const {
  // With a session the request goes to the server, and QueueJob fills in the target address of the
  // host.
  if (Session) {
    auto job = std::make_unique<TJobKVCgetXMLStatusRedirect>();
    job->CommandCode = scQueryServer;
    return job;
  }
  auto job = std::make_unique<TJobKVCgetXMLStatus>();
  job->CommandCode = scQueryDirect;
  return job;
}

std::unique_ptr<TJobKVCResMgr> TServiceControl::StopJob(int index, bool command) const {
  const int serverCode = command ? scCommandServer : scStopServer;
  Dbg().Log(Fmt("doStop code %d", serverCode));
  if (Session) {
    auto job = std::make_unique<TJobKVCgetXMLStatusRedirect>();
    job->CommandCode = serverCode;
    return job;
  }
  auto job = std::make_unique<TJobOpShutdown>();
  // The service matters only for a direct stop: svPEC gives scStopPEC, another index
  // scStopService, while a command gives scCommandDirect for each of them.
  job->CommandCode = command ? scCommandDirect : index == svPEC ? scStopPEC : scStopService;
  return job;
}

std::unique_ptr<TJobKVCResMgr> TServiceControl::SSHJob(const THostRef &host, int index, const std::string &action) {
  auto job = std::make_unique<TJobSSH>();
  // The job takes the console in use at this moment, and Cancel terminates the one in use then;
  // hence the console must not be switched once jobs exist.
  job->Console = FConsoleInUse;
  job->Action = action;
  job->ScriptName = ServiceScriptName(index);
  job->HostName = host.Name;
  job->HostAddress = host.Address;
  return job;
}

void TServiceControl::QueueJob(std::unique_ptr<TJobKVCResMgr> job) {
  if (job && job->ServiceTag.empty()) job->ServiceTag = ServiceTag(job->ServiceIndex);
  QueueJob(THostRef{FHostOID, FHostAddress, FHostName}, std::move(job));
}

void TServiceControl::QueueJob(const THostRef &host, std::unique_ptr<TJobKVCResMgr> job, bool quiet) {
  // A refused job is destroyed here without a callback.
  if (FCancelled || !job) return;
  const bool ssh = dynamic_cast<TJobSSH *>(job.get()) != nullptr;
  // An SSH job takes this branch even with a session, because the control script runs on the host
  // itself.
  if (!Session || ssh) {
    job->Host = host.Address;
    job->Port = ServicePort(job->ServiceIndex);
    job->TimeoutMs = GetOptions()->GetCommTimeout();
    job->SSL = SettingsSSL();
  } else {
    Session->PrepareJob(*job);
    job->Port = Session->Port;
  }
  if (auto *redirect = dynamic_cast<TJobKVCgetXMLStatusRedirect *>(job.get())) redirect->TargetAddress = host.Address;
  job->HostOID = host.OID;
  job->LiveModel = LiveModel;
  job->OnDone = [this](TJob &j) { JobDone(j); };
  if (quiet) {
    // Only the records change; the idle moment shows them.
    job->OnStart = [](TJob &) {};
  } else {
    // The host is captured by value, since the recorded host may have changed by the time the job
    // ends.
    job->OnError = [this, host](TJobClient &j, int, const std::string &) {
      JobFailed(host, static_cast<TJobKVCResMgr &>(j));
    };
    job->OnSuccess = [this, host](TJobClient &j, const std::string &) {
      JobSucceeded(host, static_cast<TJobKVCResMgr &>(j));
    };
    // An OnStart set by the caller is kept; JobStarted is then not called and does not mark the
    // host busy.
    if (!job->OnStart) job->OnStart = [this](TJob &j) { JobStarted(j); };
  }
  // BeginBatch zeroes the progress, so it must come before the job is counted. A normal job
  // joining a quiet batch only brings up the panel and keeps the count.
  if (!FJobs->IsBusy()) BeginBatch(quiet);
  else if (!quiet && !FPanelShown) ShowPanel();
  // Counted before Add, so a job that completes inside Add is already part of the maximum. The
  // first job of a batch moves progress from 0/0 to 0/1.
  SetProgress(FPosition, FMax + 1);
  FJobs->Add(std::move(job));
}

void TServiceControl::JobStarted(TJob &job) {
  auto &j = static_cast<TJobKVCResMgr &>(job);
  SetHostBusy(j.HostOID, true);
  if (auto *ssh = dynamic_cast<TJobSSH *>(&j)) ShowText(ssh->ProgressText);
}

void TServiceControl::JobDone(TJob &job) {
  auto &j = static_cast<TJobKVCResMgr &>(job);
  SetProgress(FPosition + 1, FMax);
  SetHostBusy(j.HostOID, false);
  // The failure is applied before delivery, so handlers run by the delivery find its effects in
  // place.
  if (j.Failed()) j.ApplyFailure();
  j.DeliverResult();
}

namespace {

// Decided by command code, not class: through the server, stops and commands use the same job
// class as queries.
bool IsStatusQuery(const TJobKVCResMgr &job) {
  return job.CommandCode == scQueryServer || job.CommandCode == scQueryDirect;
}

}  // namespace

// The query counts as a job of its own: starting two services makes four jobs when both scripts
// succeed, two scripts and two queries.
void TServiceControl::QueueStatusOf(const THostRef &host, const TJobKVCResMgr &job) {
  auto status = StatusJob();
  status->ServiceIndex = job.ServiceIndex;
  status->ServiceTag = job.ServiceTag;
  QueueJob(host, std::move(status));
}

// Reads the service's record under the host's INFOS node. A missing host, node or record, or an
// empty status, gives "Unknown".
std::string TServiceControl::StatusOutcome(const THostRef &host, const TJobKVCResMgr &job) const {
  std::string status = "Unknown";
  if (std::unique_ptr<TZQRHost> h = job.FindHost()) {
    pugi::xml_node node = h->Node().child("INFOS").child(job.ServiceTag.c_str());
    if (auto record = node ? As<TZQRSysComponentObject>(LiveModel->ObjectForNode(node)) : nullptr)
      status = record->GetStatus();
  }
  if (status.empty()) status = "Unknown";
  return ServiceScriptName(job.ServiceIndex) + " on host " + host.Name + "/" + host.Address + ": " + status;
}

void TServiceControl::Outcome(const std::string &text) {
  if (OnOutcome) OnOutcome(text);
}

void TServiceControl::JobSucceeded(const THostRef &host, TJobKVCResMgr &job) {
  // After the control script, and after a stop that gets no reply, the
  // service's record is fetched again so it shows what happened.
  const bool directStop = job.CommandCode == scStopPEC || job.CommandCode == scStopService;
  if (dynamic_cast<TJobSSH *>(&job) || directStop) {
    QueueStatusOf(host, job);
    return;
  }
  // A query, or a stop or command through the server whose reply is the
  // service's record: the status it shows now.
  if (dynamic_cast<TJobKVCgetXMLStatus *>(&job)) {
    const std::string text = StatusOutcome(host, job);
    ShowText(text);
    Outcome(text);
  }
}

void TServiceControl::JobFailed(const THostRef &host, TJobKVCResMgr &job) {
  const std::string error = Fmt("Error (%d) - %s", job.ResultCode(), job.ReplyText());
  ShowText(error);
  if (IsStatusQuery(job)) {
    // A service that does not answer counts as stopped: that is its status.
    const std::string text = StatusOutcome(host, job);
    ShowText(text);
    Outcome(text);
    // Returning here also stops a failed query from queueing another: with a session it would
    // match the redirect check below and could repeat endlessly.
    return;
  }
  Outcome(error);
  // A stop or command the server could not pass on leaves the service as it
  // was: its record is fetched again rather than guessed.
  if (dynamic_cast<TJobKVCgetXMLStatusRedirect *>(&job)) QueueStatusOf(host, job);
}

// FBusyHosts holds one entry per started job. With two jobs running on a host, the first to end
// leaves one entry and the bit stays on; the second clears it.
void TServiceControl::SetHostBusy(const std::string &oid, bool busy) {
  if (busy) {
    FBusyHosts.insert(oid);
  } else {
    auto at = FBusyHosts.find(oid);
    // A job that never marked its host, such as a quiet one, can find no entry and changes
    // nothing.
    if (at == FBusyHosts.end()) return;
    FBusyHosts.erase(at);
    if (FBusyHosts.count(oid)) return;  // another job of the host still runs
  }
  if (!LiveModel) return;
  pugi::xml_node node =
      LiveModel->DocumentElement().child("RESOURCES").find_child_by_attribute("HOST", "OID", oid.c_str());
  if (!node) return;
  std::unique_ptr<TZQRHost> host = As<TZQRHost>(LiveModel->ObjectForNode(node));
  if (!host) return;
  host->GetHostStatus().SetBusy(busy);
  // The host object is released on return, so a handler must not keep the pointer.
  if (OnResourceChanged) OnResourceChanged(host.get());
}

// ---------------------------------------------------------------- panel

void TServiceControl::ShowText(const std::string &text) {
  // Stored before the event, so a handler calling Text() gets the new text.
  FText = text;
  if (OnText) OnText(text);
}

void TServiceControl::SetProgress(int position, int maximum) {
  FPosition = position;
  FMax = maximum;
  if (OnProgress) OnProgress(FPosition, FMax);
}

void TServiceControl::BeginBatch(bool quiet) {
  FCancelled = false;
  // Left false by a quiet batch, which lets a later normal job see that it must show the panel.
  FPanelShown = false;
  if (!quiet) ShowPanel();
  SetProgress(0, 0);
}

void TServiceControl::ShowPanel() {
  FPanelShown = true;
  FText.clear();
  if (OnClear) OnClear();
  if (OnCancelEnabled) OnCancelEnabled(true);
  if (OnVisible) OnVisible(true);
}

void TServiceControl::Idle() {
  // Jobs cancelled while running never clear their host's busy bit.
  while (!FBusyHosts.empty()) {
    // A copy, because SetHostBusy erases the very element this would otherwise refer to. Each pass
    // removes one entry, so the loop ends even when the host is gone from the model.
    const std::string oid = *FBusyHosts.begin();
    SetHostBusy(oid, false);
  }
  if (FPanelShown && OnVisible) OnVisible(false);
  FPanelShown = false;
  FCancelled = false;
  // Null stands for every host, which also brings the records fetched by quiet queries into view.
  if (OnResourceChanged) OnResourceChanged(nullptr);
  // Only the maximum drops to zero; the position stays readable until the next batch resets it.
  SetProgress(FPosition, 0);
}
