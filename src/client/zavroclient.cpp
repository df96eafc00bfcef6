/*
 * Builds the server's request jobs and runs them through a job queue, keeping the session's user,
 * password and key. A command method wraps the job's construction in a factory and passes it to
 * SendMade; EnqueueWith then copies in the connection settings, attaches the start and done
 * callbacks and queues the job. On the wire, TJobClient::Execute writes the command code and
 * session key, then calls the job's WriteArgs. Completion goes through Complete and Route, which
 * merge the reply and call the handlers. A result of -3000 instead triggers a login placed ahead
 * of the queue, after which LoginDone sends the refused request once more with the new key.
 */
#include "zavroclient.h"

#include <chrono>
#include <thread>

#include "model/base/dbg.h"
#include "model/zqr/zqrlive.h"

const char *const DefaultZavroHost = "localhost";

// Maps a signal code to its caption by its offset from zsDelete, so the names must stay in the
// order of the codes from zsDelete to zsRestart. zsDelete itself gives index 0, "Delete"; a code
// outside the range gives an empty string instead of reading past the table.
std::string SignalCaption(int code) {
  static const char *const names[] = {"Delete", "Kill", "Stop", "Pause", "Continue", "Restart"};
  if (code < zsDelete || code > zsRestart) return {};
  return names[code - zsDelete];
}

// The filter is the table index itself: 0 gives "Active", 4 gives "Non Active", and 5 or -1 gives
// an empty string. The upper bound 4 has to grow with the table.
std::string InstanceFilterCaption(int filter) {
  static const char *const names[] = {"Active", "Finished", "Failed", "All", "Non Active"};
  if (filter < 0 || filter > 4) return {};
  return names[filter];
}

// ---------------------------------------------------------------- request jobs

void TJobPassThrough::WriteArgs() { Socket().WriteString(Text); }

// The order of the writes is the wire format, here and in the other WriteArgs methods: strings
// carry a length but no field name, so swapping two writes sends wrong values without any local
// error.
void TJobKVCLogin::WriteArgs() {
  Socket().WriteString(User);
  Socket().WriteString(Password);
}

// Runs from Route after a successful reply, not from Execute. The merge comes before the base
// call, so OnApplyResult, and OnSuccess after it, already see the updated model. Without a
// LiveModel the reply is only handed to the handlers.
void TJobKVCgetX::ApplyResult() {
  if (LiveModel) Merge(*LiveModel);
  TJobOpClient::ApplyResult();
}

void TJobKVCgetResources::WriteArgs() {
  Socket().WriteString(Filter);
  Socket().WriteString(SortKey);
}

void TJobKVCgetResources::Merge(TZQRLiveDataModel &model) { model.MergeResources(ReplyText()); }

void TJobKVCgetResourceLog::WriteArgs() {
  Socket().WriteString(Filter);
  Socket().WriteString(SortKey);
  Socket().WriteInteger(Page);
  Socket().WriteInteger(Count);
}

// Filter does double duty: it is sent as the first argument and later tells the model which
// resource the log belongs to. It must therefore keep its value between sending and merging.
void TJobKVCgetResourceLog::Merge(TZQRLiveDataModel &model) { model.MergeResourceLog(Filter, ReplyText()); }

void TJobKVCgetTemplate::WriteArgs() { Socket().WriteString(SortKey); }

void TJobKVCgetTemplate::Merge(TZQRLiveDataModel &model) { model.MergeTemplates(ReplyText()); }

void TJobKVCgetOneTemplate::WriteArgs() { Socket().WriteString(POID); }

void TJobKVCgetOneTemplate::Merge(TZQRLiveDataModel &model) { model.MergeTemplateInbox(ReplyText()); }

// Filter travels as an Integer here, unlike the String filters of the resource requests. The last
// field is fixed, so callers cannot choose it.
void TJobKVCgetInstanceList::WriteArgs() {
  Socket().WriteString(POID);
  Socket().WriteInteger(Filter);
  Socket().WriteString("NAME");
}

void TJobKVCgetInstanceList::Merge(TZQRLiveDataModel &model) { model.MergeInstanceList(ReplyText()); }

void TJobKVCgetInstMonList::WriteArgs() {
  Socket().WriteString(POID);
  Socket().WriteString(TOID);
  Socket().WriteString(IOID);
}

// The reply is merged together with the TOID that was asked for, so the job has to keep that field
// until completion.
void TJobKVCgetInstMonList::Merge(TZQRLiveDataModel &model) { model.MergeInstanceMonitor(ReplyText(), TOID); }

void TJobKVCsignalProc::WriteArgs() {
  Socket().WriteInteger(Signal);
  Socket().WriteString(POID);
  Socket().WriteString(IOID);
}

// Extends the base arguments instead of repeating them, which gives the wire order signal, POID,
// IOID, TOID. This differs from the monitor requests, which send POID, TOID, IOID.
void TJobKVCsignalTask::WriteArgs() {
  TJobKVCsignalProc::WriteArgs();
  Socket().WriteString(TOID);
}

void TJobKVCdelTemplate::WriteArgs() { Socket().WriteString(POID); }

void TJobKVCpubTemplate::WriteArgs() {
  Socket().WriteString(POID);
  Socket().WriteString(Publish ? "YES" : "NO");
}

void TJobKVCgetOneQVLTemplate::WriteArgs() { Socket().WriteString(POID); }

void TJobKVCgetOneQVLTemplate::Merge(TZQRLiveDataModel &model) {
  model.MergeTemplateDefinition(ReplyText(), Parts);
}

void TJobKVCstartProc::WriteArgs() {
  Socket().WriteString(TemplateName);
  Socket().WriteString(StartArguments);
  Socket().WriteString(Resource);
  Socket().WriteString(Options);
}

void TJobKVCLoad::WriteArgs() { Socket().WriteString(Text1); }

// Holds the job open for SettleMs after the exchange, which delays its completion and whatever
// waits behind it. The connection is already closed by then, and the wait also follows a failed
// request.
void TJobKVCLoadResources::Execute() {
  TJobKVCLoad::Execute();
  // Sleep in short steps so that a cancel still ends the job promptly.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(SettleMs);
  // The cancel flag is tested before each 20 ms step. With SettleMs at 50 the tests fall at about
  // 0, 20, 40 and 60 ms, so the wait may overrun by up to one step, and a cancel is noticed within
  // about one step. A SettleMs of 0 skips the loop.
  while (!IsCancelled() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void TJobKVCLoadQVL::WriteArgs() {
  TJobKVCLoad::WriteArgs();
  Socket().WriteString(Text2);
}

// Each level of the load jobs adds one text after its parent's, so this one sends Text1, Text2,
// Text3 in that order. A change to a parent's WriteArgs shifts the fields of its descendants.
void TJobKVCLoadPG::WriteArgs() {
  TJobKVCLoadQVL::WriteArgs();
  Socket().WriteString(Text3);
}

void TJobKVCsignalResource::WriteArgs() {
  Socket().WriteInteger(Code);
  Socket().WriteString(Name);
}

// EventPort is plain data for the server; the request itself connects to the session's own port.
// The mask comes first here, while the unsubscribe requests start with the port.
void TJobKVC_EventSubscribe::WriteArgs() {
  Socket().WriteInteger(Mask);
  Socket().WriteString(Id);
  Socket().WriteInteger(EventPort);
  Socket().WriteString(Id2);
}

void TJobKVC_EventUnSubscribeAll::WriteArgs() { Socket().WriteInteger(EventPort); }

void TJobKVC_EventUnSubscribe::WriteArgs() {
  Socket().WriteInteger(EventPort);
  Socket().WriteInteger(Mask);
  Socket().WriteString(Id);
}

// ---------------------------------------------------------------- the session

struct TZavroClient::TRequest {
  // Builds a fresh job for each sending, since a queued job is moved into the manager and cannot
  // be reused.
  TJobFactory Remake;  // none: the request cannot be sent again
  int Port = 0;
  bool IsLogin = false;  // a login's own reply never leads to another login
  bool Resent = false;   // already sent again after a new login
  // Of a login made because a request's key was refused: that request and
  // the continuations it was queued with.
  std::shared_ptr<TRequest> Original;
  TSuccessEvent OriginalSuccess;
  TErrorEvent OriginalError;
};

TZavroClient::TZavroClient(bool synchronous, IGuiDispatcher *dispatcher)
    : FJobs(std::make_unique<TJobMgr>(synchronous, dispatcher)) {}

// The queue is torn down by hand while the other members still exist, because the callbacks of its
// jobs capture this and read members such as SessionKey.
TZavroClient::~TZavroClient() {
  // Whoever listened may be gone already; a dying session reports nothing.
  OnStatus = nullptr;
  OnBusy = nullptr;
  CancelAll();
  FJobs.reset();  // joins a worker that is still ending
}

bool TZavroClient::IsSynchronous() const { return FJobs->IsSynchronous(); }

// The session key comes along with the settings, so requests sent from here use the key the other
// session already holds.
void TZavroClient::CopySettings(const TZavroClient &other) {
  User = other.User;
  Timeout = other.Timeout;
  Port = other.Port;
  Host = other.Host;
  SessionKey = other.SessionKey;
  SSL = other.SSL;
}

// Copies the settings as they are when the job is queued, so a later change of Host or Timeout
// does not reach jobs already waiting. The session key is the exception: JobStarted refreshes it.
// The port is left to EnqueueWith.
void TZavroClient::PrepareJob(TJobClient &job) const {
  job.Host = Host;
  job.SessionKey = SessionKey;
  job.TimeoutMs = Timeout;
  job.SSL = SSL;
}

// A job handed over ready-made has no factory. If its key is refused, the session still logs in
// again, but LoginDone can only log that the request was dropped.
void TZavroClient::Enqueue(std::unique_ptr<TJobOpClient> job, int port) {
  auto request = std::make_shared<TRequest>();
  request->Port = port;
  EnqueueWith(std::move(job), port, std::move(request), false, OnSuccess, OnError);
}

// The factory is called once now and perhaps again after a new login, when the caller's arguments
// are long gone, so it must own copies of what it uses. The port is recorded too, so that a resend
// goes to the same one.
void TZavroClient::SendMade(TJobFactory factory) {
  auto request = std::make_shared<TRequest>();
  request->Port = Port;
  request->Remake = std::move(factory);
  EnqueueWith(request->Remake(), Port, request, false, OnSuccess, OnError);
}

// The single way into the queue, for first sendings, resends and logins alike. The request record
// is shared by the start and done callbacks and so lives as long as the job holds them. The
// handlers are passed in rather than read from the session, because a resend must keep those it
// was first queued with.
void TZavroClient::EnqueueWith(std::unique_ptr<TJobOpClient> job, int port, std::shared_ptr<TRequest> request,
                               bool first, TSuccessEvent onSuccess, TErrorEvent onError) {
  // Leaves before Busy(+1), as a missing job would never complete and give the matching -1.
  if (!job) return;
  PrepareJob(*job);
  job->Port = port;
  job->OnStart = [this, request](TJob &j) { JobStarted(j, request); };
  // A login arrives with LoginDone already set by SendLogin; overwriting it would lose the new
  // session key.
  if (!job->OnDone) job->OnDone = [this, request](TJob &j) { JobDone(j, request); };
  job->OnSuccess = std::move(onSuccess);
  job->OnError = std::move(onError);
  // Counted before it is added: a synchronous queue runs the job, and its
  // completion, inside the add.
  Busy(+1);
  if (first)
    FJobs->AddFirst(std::move(job));
  else
    FJobs->Add(std::move(job));
}

void TZavroClient::CancelAll() {
  ShowStatus("Cancelling jobs");
  FJobs->CancelAll();
  ShowStatus("");
}

void TZavroClient::SetOnIdle(TJobMgr::TMgrEvent handler) { FJobs->OnIdle = std::move(handler); }

void TZavroClient::JobStarted(TJob &job, const std::shared_ptr<TRequest> &request) {
  auto &op = static_cast<TJobOpClient &>(job);
  // A login may have replaced the key while this job waited in the queue;
  // the old one would only be refused again.
  if (!request->IsLogin) op.SessionKey = SessionKey;
  ShowStatus(op.Description);
}

void TZavroClient::JobDone(TJob &job, const std::shared_ptr<TRequest> &request) {
  Complete(static_cast<TJobOpClient &>(job), request);
}

// Only SendLogin installs this callback, and only on a TJobKVCLogin, which makes the cast valid.
// It serves both a login the caller asked for and one made by Relogin, told apart by
// request->Original.
void TZavroClient::LoginDone(TJob &job, const std::shared_ptr<TRequest> &request) {
  auto &login = static_cast<TJobKVCLogin &>(job);
  // The credentials are kept only once the server has accepted them, and before any handler or
  // resend runs, so both work with the new key. A failed login leaves the previous values in
  // place.
  if (!login.Failed()) {
    User = login.User;
    Password = login.Password;
    SessionKey = login.ReplyText();
  }
  if (!request->Original) {
    Complete(login, request);
    return;
  }
  // A login made for a refused request: on success the request goes again
  // with the new key and its own continuations; on failure the request's
  // error handler hears why.
  if (FJobs->QueuedCount() == 0) ShowStatus("");
  LastResult = login.ResultCode();
  const std::shared_ptr<TRequest> &original = request->Original;
  if (!login.Failed()) {
    if (original->Remake) {
      // The copy keeps the factory and the port but is marked Resent, so a second -3000 goes to
      // the error handler instead of starting an endless round of logins.
      auto again = std::make_shared<TRequest>(*original);
      again->Resent = true;
      EnqueueWith(original->Remake(), original->Port, again, true, request->OriginalSuccess,
                  request->OriginalError);
    } else {
      Dbg().Log("[ZavroClient] Request dropped after -3000");
    }
  } else {
    Dbg().Log("[ZavroClient] Login failed: " + std::to_string(login.ResultCode()) + " - " + login.ReplyText());
    if (request->OriginalError) request->OriginalError(login, login.ResultCode(), login.ReplyText());
  }
  // Comes after the resend has been counted, so the total does not touch zero in between. With
  // queued jobs: request 1, login added 2, request done 1, resend added 2, login done 1, resend
  // done 0.
  Busy(-1);
}

// The status is cleared and LastResult set before Route, so handlers can read the result, and a
// status shown by a request they start is not wiped afterwards.
void TZavroClient::Complete(TJobOpClient &job, const std::shared_ptr<TRequest> &request) {
  if (FJobs->QueuedCount() == 0) ShowStatus("");
  LastResult = job.ResultCode();
  try {
    Route(job, request);
  } catch (...) {
    // A handler or a merge may throw; the busy count still has to come down before the exception
    // goes on.
    Busy(-1);
    throw;
  }
  Busy(-1);
}

// Delivers much as TJobClient::DeliverResult does, but takes out an expired session first. In that
// case neither handler is called yet: they travel with the login and are used after it.
void TZavroClient::Route(TJobOpClient &job, const std::shared_ptr<TRequest> &request) {
  if (job.Failed()) {
    // A login is excluded because its own refusal must not cause another login, and a resent
    // request because it has had its second chance. Both then report -3000 as an ordinary error.
    if (job.ResultCode() == -3000 && !request->IsLogin && !request->Resent) {
      Relogin(job, request);
      return;
    }
    if (job.OnError) job.OnError(job, job.ResultCode(), job.ReplyText());
    return;
  }
  job.ApplyResult();
  if (job.OnSuccess) job.OnSuccess(job, job.ReplyText());
}

// The handlers are taken from the failed job, not from the session, whose OnSuccess and OnError
// may have been changed since the request was queued. The login itself gets none, as LoginDone
// reports on the original's behalf.
void TZavroClient::Relogin(TJobOpClient &failed, const std::shared_ptr<TRequest> &request) {
  Dbg().Log("[ZavroClient] Session expired, logging in again for: " + failed.Description);
  auto r = std::make_shared<TRequest>();
  r->Original = request;
  r->OriginalSuccess = failed.OnSuccess;
  r->OriginalError = failed.OnError;
  // Ahead of everything queued, so those requests find the new key.
  SendLogin(1001, User, Password, std::move(r), true, nullptr, nullptr);
}

void TZavroClient::Busy(int delta) {
  if (OnBusy) OnBusy(*this, delta);
}

void TZavroClient::ShowStatus(const std::string &text) {
  if (OnStatus) OnStatus(*this, text);
}

// ---------------------------------------------------------------- commands

namespace {

// Returns the concrete job type, so the caller can fill in its own fields before it is passed on
// as a TJobOpClient.
template <class T> std::unique_ptr<T> MakeJob(int32_t code, std::string description) {
  auto job = std::make_unique<T>();
  job->CommandCode = code;
  job->Description = std::move(description);
  return job;
}

}  // namespace

void TZavroClient::Status() {
  SendMade([] { return MakeJob<TJobOpClient>(101, "Status"); });
}

void TZavroClient::PassThrough(const std::string &text) {
  SendMade([text] {
    auto job = MakeJob<TJobPassThrough>(999, "Passthrough command: " + text);
    job->Text = text;
    return job;
  });
}

// Sets OnDone before EnqueueWith, which leaves an existing one alone. The port is the session's
// current one, even for a login made on behalf of a request that was queued with another.
void TZavroClient::SendLogin(int32_t code, const std::string &user, const std::string &password,
                             std::shared_ptr<TRequest> request, bool first, TSuccessEvent onSuccess,
                             TErrorEvent onError) {
  auto job = MakeJob<TJobKVCLogin>(code, "Login");
  job->User = user;
  job->Password = password;
  request->Port = Port;
  request->IsLogin = true;
  job->OnDone = [this, request](TJob &j) { LoginDone(j, request); };
  EnqueueWith(std::move(job), Port, std::move(request), first, std::move(onSuccess), std::move(onError));
}

void TZavroClient::Login(const std::string &user, const std::string &password) {
  SendLogin(1001, user, password, std::make_shared<TRequest>(), false, OnSuccess, OnError);
}

// Takes the same path as Login under a different command code, so on success its reply becomes the
// session key as well.
void TZavroClient::LoginByName(const std::string &name) {
  SendLogin(1099, name, "", std::make_shared<TRequest>(), false, OnSuccess, OnError);
}

void TZavroClient::GetTemplates(const std::string &sortKey) {
  // Copied to a local because [=] would otherwise capture this and read the member again at a
  // resend. The job thus merges into the model that was set when the command was given, and that
  // model must outlive the request. The other commands that fetch data do the same.
  TZQRLiveDataModel *model = LiveModel;
  SendMade([=] {
    auto job = MakeJob<TJobKVCgetTemplate>(1002, "Get Templates");
    job->SortKey = sortKey;
    job->LiveModel = model;
    return job;
  });
}

void TZavroClient::GetTemplateParameters(const std::string &poid) {
  TZQRLiveDataModel *model = LiveModel;
  SendMade([=] {
    auto job = MakeJob<TJobKVCgetOneTemplate>(1005, "Get Template Parameters " + poid);
    job->POID = poid;
    job->LiveModel = model;
    return job;
  });
}

void TZavroClient::GetInstanceList(const std::string &poid, int filter) {
  TZQRLiveDataModel *model = LiveModel;
  SendMade([=] {
    auto job = MakeJob<TJobKVCgetInstanceList>(1023, "Get Instance List " + poid);
    job->POID = poid;
    job->Filter = filter;
    job->LiveModel = model;
    return job;
  });
}

void TZavroClient::StartProcess(const std::string &name, const std::string &startArguments,
                                const std::string &resource, const std::string &options) {
  SendMade([=] {
    auto job = MakeJob<TJobKVCstartProc>(1007, "Starting Process " + name);
    job->Options = options;
    job->Resource = resource;
    job->TemplateName = name;
    job->StartArguments = startArguments;
    return job;
  });
}

namespace {

// Shared by the task list, log and dump commands, which send the same arguments and merge the same
// way; only the command code and the description differ.
std::unique_ptr<TJobKVCgetInstMonList> MonJob(int32_t code, const std::string &description, const std::string &poid,
                                              const std::string &toid, const std::string &ioid,
                                              TZQRLiveDataModel *model) {
  auto job = MakeJob<TJobKVCgetInstMonList>(code, description + FormatLiveID(poid, toid, ioid));
  job->POID = poid;
  job->TOID = toid;
  job->IOID = ioid;
  job->LiveModel = model;
  return job;
}

}  // namespace

void TZavroClient::GetInstanceTaskList(const std::string &poid, const std::string &toid, const std::string &ioid) {
  TZQRLiveDataModel *model = LiveModel;
  SendMade([=] { return MonJob(1004, "Get Instance Task List ", poid, toid, ioid, model); });
}

void TZavroClient::GetInstanceLog(const std::string &poid, const std::string &toid, const std::string &ioid) {
  TZQRLiveDataModel *model = LiveModel;
  SendMade([=] { return MonJob(1024, "Get Instance Log ", poid, toid, ioid, model); });
}

// Takes no TOID from the caller; the "0" fills that place in the arguments and is also what the
// merge receives.
void TZavroClient::GetInstanceDump(const std::string &poid, const std::string &ioid) {
  TZQRLiveDataModel *model = LiveModel;
  SendMade([=] { return MonJob(1032, "Get Instance Dump ", poid, "0", ioid, model); });
}

void TZavroClient::SignalInstance(const std::string &poid, const std::string &ioid, int signal) {
  SendMade([=] {
    auto job = MakeJob<TJobKVCsignalProc>(
        1010, "Signal Process Instance " + poid + "." + ioid + " " + std::to_string(signal));
    job->POID = poid;
    job->IOID = ioid;
    job->Signal = signal;
    return job;
  });
}

void TZavroClient::SignalTask(const std::string &poid, const std::string &toid, const std::string &ioid,
                              int signal) {
  SendMade([=] {
    auto job = MakeJob<TJobKVCsignalTask>(
        1009, "Signal Task Instance " + FormatLiveID(poid, toid, ioid) + " " + std::to_string(signal));
    job->POID = poid;
    job->TOID = toid;
    job->IOID = ioid;
    job->Signal = signal;
    return job;
  });
}

void TZavroClient::DeleteTemplate(const std::string &poid) {
  SendMade([=] {
    auto job = MakeJob<TJobKVCdelTemplate>(1011, "Delete Template " + poid);
    job->POID = poid;
    return job;
  });
}

void TZavroClient::PublishTemplate(const std::string &poid, bool publish) {
  SendMade([=] {
    auto job = MakeJob<TJobKVCpubTemplate>(1012, "(Un)Publish Template " + poid);
    job->POID = poid;
    job->Publish = publish;
    return job;
  });
}

void TZavroClient::GetQVLTemplate(const std::string &poid, int parts) {
  TZQRLiveDataModel *model = LiveModel;
  SendMade([=] {
    auto job = MakeJob<TJobKVCgetOneQVLTemplate>(1015, "Get Template QVL Information " + poid);
    job->POID = poid;
    job->Parts = parts;
    job->LiveModel = model;
    return job;
  });
}

// The parameters map to Text1, Text2 and Text3, which is also their order on the wire.
void TZavroClient::LoadProcessTemplate(const std::string &processCode, const std::string &processQVL,
                                       const std::string &programsCode) {
  SendMade([=] {
    auto job = MakeJob<TJobKVCLoadPG>(1016, "Load New Process Template");
    job->Text1 = processCode;
    job->Text2 = processQVL;
    job->Text3 = programsCode;
    return job;
  });
}

void TZavroClient::GetResources(const std::string &filter, const std::string &sortKey) {
  TZQRLiveDataModel *model = LiveModel;
  SendMade([=] {
    auto job = MakeJob<TJobKVCgetResources>(1006, "Get Resources " + filter);
    job->Filter = filter;
    job->SortKey = sortKey;
    job->LiveModel = model;
    return job;
  });
}

void TZavroClient::LoadResources(const std::string &code) {
  // Fixed at the time of the call, like the model pointers elsewhere, so a resend waits as long as
  // the first sending would have.
  const int settle = ResourceSettleMs;
  SendMade([=] {
    auto job = MakeJob<TJobKVCLoadResources>(1020, "Load new Resources");
    job->Text1 = code;
    job->SettleMs = settle;
    return job;
  });
}

// The action is only wording for the status line; the code alone tells the server what to do, so
// callers must keep the two in step.
void TZavroClient::SignalResource(const std::string &name, int code, const std::string &action) {
  SendMade([=] {
    auto job = MakeJob<TJobKVCsignalResource>(1018, action + " Resource " + name);
    job->Code = code;
    job->Name = name;
    return job;
  });
}

// The oid goes into Filter, which both selects the log on the server and names its place in the
// model. SortKey, Page and Count keep the job's defaults.
void TZavroClient::GetResourceLog(const std::string &oid) {
  TZQRLiveDataModel *model = LiveModel;
  SendMade([=] {
    auto job = MakeJob<TJobKVCgetResourceLog>(1025, "Get Resource Log " + oid);
    job->Filter = oid;
    job->LiveModel = model;
    return job;
  });
}

void TZavroClient::Subscribe(int port, int mask, const std::string &id, const std::string &id2) {
  SendMade([=] {
    auto job = MakeJob<TJobKVC_EventSubscribe>(2001, "");
    job->EventPort = port;
    job->Mask = mask;
    job->Id = id;
    job->Id2 = id2;
    return job;
  });
}

void TZavroClient::Unsubscribe(int port, int mask, const std::string &id) {
  SendMade([=] {
    auto job = MakeJob<TJobKVC_EventUnSubscribe>(2002, "");
    job->EventPort = port;
    job->Mask = mask;
    job->Id = id;
    return job;
  });
}

void TZavroClient::UnsubscribeAll(int port) {
  SendMade([=] {
    auto job = MakeJob<TJobKVC_EventUnSubscribeAll>(2003, "");
    job->EventPort = port;
    return job;
  });
}

// Deleting is an ordinary signal, sent with command 1010 and zsDelete, so it completes and resends
// like SignalInstance.
void TZavroClient::DeleteInstance(const std::string &poid, const std::string &ioid) {
  Dbg().Log("[ZavroClient] Delete Instance " + poid + "." + ioid);
  SignalInstance(poid, ioid, zsDelete);
}

void TZavroClient::DeleteResource(const std::string &name) { SignalResource(name, zrDelete, "Delete"); }

void TZavroClient::UpdateResource(const std::string &name) { SignalResource(name, zrUpdate, "Update"); }

// Both directions use the same command, 1018, and differ only in the code sent and the wording
// shown.
void TZavroClient::EnableResource(const std::string &name, bool enable) {
  if (enable)
    SignalResource(name, zrEnable, "Enable");
  else
    SignalResource(name, zrDisable, "Disable");
}
