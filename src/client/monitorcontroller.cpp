/*
 * Turns user actions on the monitor's pages into requests of one client session and routes each
 * reply to a continuation that refreshes a view, counts a command down or starts a next step.
 * Request installs the success and error handlers just for the time a request is being queued, so
 * the handlers travel with the request rather than with the session. Replies reach the frame
 * mainly through Refresh, status text through OnStatus, and job counts through Busy and Idle. Idle
 * also ends work left hanging, such as a start that never reached its dialog or a template name
 * still waiting for a list. Logging out cancels the queue and clears this state.
 */
#include "monitorcontroller.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "client/zavroclient_loader.h"
#include "client/zavroclient_tasks.h"
#include "client/zavroevents.h"
#include "client/zqrstartprocess.h"
#include "generation/javatools.h"
#include "generation/runpiped.h"
#include "generation/vdrc.h"
#include "model/base/dbg.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrresource.h"

const char *const TMonitorController::LoopbackHost = "localhost";

namespace {

const char *const LogoutQuestion = "Are you sure you want to log out?";
// Appended to the server's own refusal text, hence the line break at its start.
const char *const DeleteInstancesQuestion = "\n\rWould you like to delete all instances?";

}  // namespace

// ---------------------------------------------------------------- life

TMonitorController::TMonitorController(TZQRLiveDataModel *liveModel, IGuiDispatcher *dispatcher, bool synchronous)
    : FLiveModel(liveModel), FSession(std::make_unique<TZavroClient>(synchronous, dispatcher)),
      FAlive(std::make_shared<TMonitorController *>(this)) {
  // The session gets its handlers before the listener and the loader are built on it, since both
  // are handed its raw pointer.
  FSession->LiveModel = liveModel;
  FSession->OnError = ShowErrorHandler();
  FSession->OnBusy = [this](TZavroClient &, int delta) { Busy(delta); };
  FSession->OnStatus = [this](TZavroClient &, const std::string &text) { SetStatus(text); };
  FSession->SetOnIdle([this](TJobMgr &) { Idle(); });
  FListener = std::make_unique<TZavroEventClient>(FSession.get(), liveModel, dispatcher);
  FListener->OnInstanceEvent = [this](TZavroEventClient &, TZQRLiveInstance &instance) { InstanceSelected(instance); };
  FLoader = std::make_unique<TZavroClientLoader>(FSession.get());
  FLoader->OnLoadDone = [this](TZavroClientAbstractLoader &loader) { LoadDone(loader); };
}

TMonitorController::~TMonitorController() {
  // Set first, because tearing down the parts below can still report status, errors or job counts;
  // Busy, Idle, SetStatus and ShowError return at once while it is set.
  FDestroying = true;
  // Drops the sole owning reference, so a timer that fires later fails to lock its weak pointer
  // and does not touch this object.
  FAlive.reset();
  FSession->SetOnIdle(nullptr);
  FListener.reset();  // unsubscribes a watched instance, stops listening
  FLoader.reset();
  FSession.reset();   // cancels the queue, waits for a running worker
}

// The pointer is held in three places, which must change together: a reply merged into one model
// and an event looked up in another would not match.
void TMonitorController::SetLiveModel(TZQRLiveDataModel *liveModel) {
  FLiveModel = liveModel;
  FSession->LiveModel = liveModel;
  FListener->SetLiveModel(liveModel);
}

// ---------------------------------------------------------------- requests

TZavroClient::TErrorEvent TMonitorController::ShowErrorHandler() {
  return [this](TJobClient &, int code, const std::string &text) { ShowError(code, text); };
}

// The send function runs before Request returns, so it may capture the caller's locals by
// reference. The continuations can run much later and must capture by value. A null onError means
// the plain ShowError handler.
void TMonitorController::Request(TSuccess onSuccess, const std::function<void()> &send, TError onError) {
  FSession->OnSuccess = std::move(onSuccess);
  FSession->OnError = onError ? std::move(onError) : ShowErrorHandler();
  send();
  FSession->OnSuccess = nullptr;
  FSession->OnError = ShowErrorHandler();
}

TZavroClient::TSuccessEvent TMonitorController::Then(void (TMonitorController::*step)()) {
  return [this, step](TJobClient &, const std::string &) { (this->*step)(); };
}

TZavroClient::TSuccessEvent TMonitorController::RefreshThen(TMonitorRefresh what) {
  return [this, what](TJobClient &, const std::string &) { Refresh(what); };
}

// FPage is read when the reply arrives, not when the request was sent, so the refresh names the
// page shown by then.
void TMonitorController::Refresh(TMonitorRefresh what) {
  if (OnRefresh) OnRefresh(what, FPage);
}

// Changes the page and tells the frame, but fetches nothing. A caller that needs fresh data
// follows it with PageChanged or UpdatePages, as LoginOK and ShowHostWanted do.
void TMonitorController::SwitchTo(int page) {
  FPage = page;
  if (OnPageChanged) OnPageChanged(page);
}

// ---------------------------------------------------------------- status

std::string TMonitorController::ErrorMessage(int code, const std::string &text) {
  return "Error: (" + std::to_string(code) + ") \n" + text;
}

void TMonitorController::SetStatus(const std::string &text) {
  if (FDestroying) return;
  FStatusText = text.empty() ? std::string() : text + "...";
  FBusyCursor = !text.empty();
  if (OnStatus) OnStatus(FStatusText, FBusyCursor);
}

void TMonitorController::ShowStatusLine(const std::string &text) {
  if (FDestroying) return;
  FStatusText = text;
  FBusyCursor = false;
  if (OnStatus) OnStatus(FStatusText, FBusyCursor);
}

void TMonitorController::ShowError(int code, const std::string &text) {
  if (FDestroying) return;
  // A failed command does not reach CountDone, so its share of the counter would stay and hold
  // back the closing refresh. Both counters are therefore zeroed, and the count-down methods
  // tolerate finding 0.
  FCount = 0;
  FResCount = 0;
  const std::string message = ErrorMessage(code, text);
  FStatusText = message + "...";
  FBusyCursor = false;
  if (OnStatus) OnStatus(FStatusText, FBusyCursor);
  if (GetOptions()->GetShowServerErrors() && OnMessageBox) OnMessageBox(message);
  Dbg().Log(message);
}

void TMonitorController::SetProgress(const TMonitorProgress &progress) {
  FProgress = progress;
  if (OnProgress) OnProgress(FProgress);
}

// Moves the pending count and the progress bar together. From 0/0/0, two calls with +1 give
// Position 2 and Max 2; two with -1 bring Position back to 0 while Max stays 2. Pending is clamped
// at 0, but Position is not, so Min follows it down if more is given back than was counted.
void TMonitorController::Busy(int delta) {
  if (FDestroying) return;
  FPending = std::max(0, FPending + delta);
  TMonitorProgress p = FProgress;
  p.Position += delta;
  p.Min = std::min(p.Min, p.Position);
  p.Max = std::max(p.Max, p.Position);
  SetProgress(p);
}

void TMonitorController::Idle() {
  if (FDestroying) return;
  // Cancelled jobs never complete: what they still counted is given back, so
  // an emptied queue never leaves the monitor busy.
  if (FPending > 0) {
    // With Position 2 and two jobs still counted, Position returns to 0. Min and Max keep their
    // values.
    TMonitorProgress p = FProgress;
    p.Position -= FPending;
    FPending = 0;
    SetProgress(p);
  }
  // A start whose requests are all over without reaching the dialog (they
  // were cancelled) must not block the next start.
  if (IsStartPrepared()) {
    Dbg().Log("[Monitor] Start preparation dropped");
    ForgetStart();
  }
  if (!FShowName.empty()) {
    // The wish is copied and cleared before the callback runs, so it is retried once at most, and
    // a new ShowAddress made from inside the callback is not wiped out.
    const std::string name = FShowName;
    const bool start = FShowStart;
    FShowName.clear();
    FShowStart = false;
    // Ends here when logged out, which drops the wish, or when the template could be selected.
    // With no list merged since ShowAddress, for instance 4 then and 4 now, nothing is said about
    // an unknown template; with 5 now, the name is reported.
    if (!IsLoggedIn() || (OnSelectTemplate && OnSelectTemplate(name, start))) return;
    // Only a template list that came since tells that the server lacks it.
    if (FTemplateLists > FShowListsAt) TemplateUnknown(name, start);
  }
}

std::string TMonitorController::UnknownTemplateMessage(const std::string &name) {
  return "The server does not know the process " + name;
}

void TMonitorController::TemplateUnknown(const std::string &name, bool start) {
  const std::string message = UnknownTemplateMessage(name);
  Dbg().Log("[Monitor] " + message);
  ShowStatusLine(message);
  // Asked to start it, the user waits for the start dialog: say why none comes.
  if (start && OnMessageBox) OnMessageBox(message);
}

// ---------------------------------------------------------------- state

std::string TMonitorController::LoginTabCaption() const { return IsLoggedIn() ? "Logout" : "Login"; }

bool TMonitorController::ResourcesTabVisible() const {
  TOptionsDataObject *o = GetOptions();
  if (o->GetVDREnabled()) return false;
  if (o->GetResLiveDownload() && !IsLoggedIn()) return false;
  return true;
}

bool TMonitorController::SSLVisible() const { return !GetOptions()->GetVDREnabled(); }

// Compares the whole text, so "localhost" matches but "localhost:9000" does not.
bool TMonitorController::RemotePanelVisible(const std::string &serverText) const {
  return serverText == LoopbackHost && GetOptions()->GetVDREnabled();
}

// ---------------------------------------------------------------- login page

TMonitorLoginPage TMonitorController::GetLoginPage() const {
  TOptionsDataObject *o = GetOptions();
  TMonitorLoginPage page;
  page.Servers = o->GetServerAddresses();
  page.ServerIndex = o->GetServerAddressIndex();
  page.SSL = o->GetSSLEnable();
  page.User = o->GetKVCUser();
  page.Password = o->GetKVCPassword();
  return page;
}

// Copies the options into the session each time a server is applied, so a change made through
// SSLClicked takes effect with the next server selection, login or kernel command.
void TMonitorController::ApplySessionSSL() {
  const TSSLSettings s = GetOptions()->GetSSLSettings();
  FSession->SSL.UseSSL = s.Enabled;
  FSession->SSL.KeyFile = s.KeyFile;
  FSession->SSL.CertFile = s.CertFile;
  FSession->SSL.CAFile = s.CAFile;
}

// "node:8080" gives host "node" and port 8080. "::1" has more than one colon, so the whole text
// becomes the host with the default port. ":8080" fails because no name is left. The outputs are
// written at the very end, which keeps them untouched on failure.
bool TMonitorController::SplitServerAddress(const std::string &text, std::string &host, int &port,
                                            int defaultPort) {
  std::string name = text;
  int number = defaultPort;
  const size_t colon = text.rfind(':');
  // "host:port"; an address with more colons (IPv6) names no port this way.
  if (colon != std::string::npos && text.find(':') == colon) {
    const std::string digits = text.substr(colon + 1);
    // At most five characters, all digits, means the number is 99999 or less, so std::stoi cannot
    // throw; the range check that follows rejects 0 and anything above 65535.
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    number = std::stoi(digits);
    if (number < 1 || number > 65535) return false;
    name = text.substr(0, colon);
  }
  if (name.empty()) return false;
  host = name;
  port = number;
  return true;
}

// Must succeed before a request meant for that server is queued. On a bad text the error is shown
// and the session keeps its former host and port, as does FServerText.
bool TMonitorController::ApplyServer(const std::string &serverText) {
  std::string host;
  int port = 0;
  if (!SplitServerAddress(serverText, host, port, ServerPort)) {
    ShowError(-3, "No server named by \"" + serverText + "\"");
    return false;
  }
  FServerText = serverText;
  FSession->Host = host;
  FSession->Port = port;
  ApplySessionSSL();
  return true;
}

// Probes the server and sets the kernel buttons from the outcome: an answer enables Stop, an error
// or unusable name enables Start. While a kernel start or stop is waiting, the buttons are left
// alone, because both are disabled until KernelProbeAgain.
void TMonitorController::ServerSelected(const std::string &host) {
  if (!ApplyServer(host)) {
    if (!FKernelWaiting && OnKernelButtons) OnKernelButtons(true, false);
    return;
  }
  Request([this](TJobClient &, const std::string &reply) { StatusOK(reply); }, [this] { FSession->Status(); },
          [this](TJobClient &, int code, const std::string &text) { StatusFailed(code, text); });
}

// Writes the reply to the status line directly, since SetStatus would add "..." and turn the busy
// cursor on.
void TMonitorController::StatusOK(const std::string &reply) {
  if (!FKernelWaiting && OnKernelButtons) OnKernelButtons(false, true);
  FStatusText = reply;
  FBusyCursor = false;
  if (OnStatus) OnStatus(FStatusText, FBusyCursor);
}

void TMonitorController::StatusFailed(int code, const std::string &text) {
  if (!FKernelWaiting && OnKernelButtons) OnKernelButtons(true, false);
  ShowError(code, text);
}

void TMonitorController::SSLClicked(bool on) { GetOptions()->SetSSLEnable(on); }

void TMonitorController::Login(const std::string &host, const std::string &user, const std::string &password) {
  if (!ApplyServer(host)) return;
  Request(Then(&TMonitorController::LoginOK), [&] { FSession->Login(user, password); });
}

// Stores the login that just worked, then moves to the process pages. It relies on FServerText,
// which ApplyServer set to the text as entered, including any port.
void TMonitorController::LoginOK() {
  TOptionsDataObject *o = GetOptions();
  std::vector<std::string> servers = o->GetServerAddresses();
  auto at = std::find(servers.begin(), servers.end(), FServerText);
  if (at == servers.end()) {
    servers.push_back(FServerText);
    o->SetServerAddresses(servers);
    // push_back may have invalidated the old iterator, so it is taken anew. With two known
    // servers, a new one gets index 2.
    at = servers.end() - 1;
  }
  o->SetServerAddressIndex(static_cast<int>(at - servers.begin()));
  o->SetKVCUser(FSession->User);
  o->SetKVCPassword(FSession->Password);  // kept only while "Remember Password" is on
  // Emptied before any page is refreshed, so objects read from an earlier session do not mix with
  // the new server's lists.
  if (FLiveModel) FLiveModel->New();
  // The mode must change first, as IsLoggedIn decides tab captions and visibility. SwitchTo then
  // informs the frame, and PageChanged sends the request for the template list.
  SetMode(mmLoggedIn);
  SwitchTo(mpProcessViews);
  PageChanged(mpProcessViews);
}

void TMonitorController::Wait(int ms, std::function<void()> then) {
  // A weak pointer is captured on purpose: a shared one would keep the flag alive inside the timer
  // and the check would always pass.
  std::weak_ptr<TMonitorController *> alive = FAlive;
  auto guarded = [alive, then = std::move(then)] {
    if (alive.lock()) then();
  };
  if (OnTimer) {
    OnTimer(ms, std::move(guarded));
    return;
  }
  // Without a timer service the calling thread sleeps for the full time and the step then runs
  // before Wait returns.
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  guarded();
}

// Clears the waiting flag before probing, because StatusOK and StatusFailed set the buttons only
// when it is off. This is what unlocks the buttons after a start or stop.
void TMonitorController::KernelProbeAgain() {
  FKernelWaiting = false;
  ServerSelected(FServerText);
  FBusyCursor = false;
  if (OnStatus) OnStatus(FStatusText, FBusyCursor);
}

// Shows the command, locks both buttons, launches the kernel and probes it, then probes again
// after KernelWaitMs, which gives a slow kernel time to come up. A second call while waiting does
// nothing.
void TMonitorController::StartKernel(const std::string &host) {
  if (FKernelWaiting) return;
  const TJavaCommand command = JavaTools::KernelCommand(JavaSettingsFromOptions(GetOptions()));
  if (OnKernelCommand) OnKernelCommand("cd " + DoubleQuoteArgument(command.Directory) + "; " + command.Text);
  FKernelWaiting = true;
  if (OnKernelButtons) OnKernelButtons(false, false);
  FBusyCursor = true;
  if (OnStatus) OnStatus(FStatusText, FBusyCursor);
  TRunPiped runner;
  command.ApplyTo(runner);
  // The runner is a local that goes away when this method returns, while the kernel has to keep
  // running.
  runner.Detached = true;
  runner.ReportErrors = true;
  runner.OnError = [](TRunPiped &, const std::string &text) { Dbg().Log("[Monitor] Local kernel: " + text); };
  // Checked before launching: with an unusable name no kernel is started, and the waiting state is
  // undone here because no later probe would do it. ApplyServer has already turned the busy cursor
  // off through ShowError.
  if (!ApplyServer(host)) {
    FKernelWaiting = false;
    if (OnKernelButtons) OnKernelButtons(true, false);
    return;
  }
  if (runner.Run()) ServerSelected(host);
  // Scheduled even when the launch failed, since KernelProbeAgain is what ends the waiting state.
  Wait(KernelWaitMs, [this] { KernelProbeAgain(); });
}

// Sends "quit" and leaves the buttons locked whatever the reply says, because the waiting flag is
// still on. The delayed probe decides: if the kernel no longer answers, the probe fails and Start
// is enabled again.
void TMonitorController::StopKernel(const std::string &host) {
  if (FKernelWaiting) return;
  FKernelWaiting = true;
  if (OnKernelButtons) OnKernelButtons(false, false);
  FBusyCursor = true;
  if (OnStatus) OnStatus(FStatusText, FBusyCursor);
  if (!ApplyServer(host)) {
    FKernelWaiting = false;
    if (OnKernelButtons) OnKernelButtons(false, true);
    return;
  }
  Request([this](TJobClient &, const std::string &reply) { StatusOK(reply); }, [this] { FSession->PassThrough("quit"); },
          [this](TJobClient &, int code, const std::string &text) { StatusFailed(code, text); });
  Wait(KernelWaitMs, [this] { KernelProbeAgain(); });
}

// ---------------------------------------------------------------- pages

bool TMonitorController::RequestPage(int page) {
  if (page == mpLogin && IsLoggedIn() && GetOptions()->GetConfirmLogout()) {
    // Without an OnAsk callback the logout counts as refused.
    if (!OnAsk || !OnAsk(LogoutQuestion, TMonitorQuestion::YesNo)) return false;
  }
  FPage = page;
  PageChanged(page);
  return true;
}

// Showing the login page is what logs out. Both branches end in UpdatePages, as SetMode calls it
// too.
void TMonitorController::PageChanged(int page) {
  FPage = page;
  if (page == mpLogin)
    SetMode(mmLoggedOut);
  else
    UpdatePages();
}

void TMonitorController::SetMode(int mode) {
  FMode = mode;
  if (mode == mmLoggedOut) {
    // Cancelled before the counters are cleared, so whatever the cancelling still reports through
    // Busy is overwritten. Forgetting the start here frees StartWanted for the next login.
    FSession->CancelAll();
    FPending = 0;
    ForgetStart();
    SetProgress({});
  }
  Refresh(TMonitorRefresh::Frame);
  SetStatus("");
  UpdatePages();
}

// The process pages and the resources page ask for their lists again; the login page is just
// refilled from the options, with no request. Does nothing until a live model is set.
void TMonitorController::UpdatePages() {
  if (!FLiveModel) return;  // nothing is shown yet
  Refresh(TMonitorRefresh::Frame);
  switch (FPage) {
  case mpProcessTable:
  case mpProcessViews:
    RefreshTemplates();
    break;
  case mpResources:
    RefreshResources(FSelectedResource, false);
    break;
  default:
    Refresh(TMonitorRefresh::LoginPage);
    break;
  }
}

void TMonitorController::Activate() { FListener->SetActive(true); }

void TMonitorController::Deactivate() { FListener->UnsubscribeAll(); }

// ---------------------------------------------------------------- process operations

void TMonitorController::TemplateSelected(TZQRLiveTemplate &tmpl, int filter) {
  // Both values are read before anything is unsubscribed or sent, so tmpl is not needed
  // afterwards, even if a merged reply has replaced it.
  const std::string poid = tmpl.GetPOID();
  const bool needDefinition = tmpl.GetNeedQVL();
  FListener->UnsubscribeAll();
  if (needDefinition)
    Request(RefreshThen(TMonitorRefresh::View), [&] { FSession->GetQVLTemplate(poid, DefinitionParts); });
  Request(RefreshThen(TMonitorRefresh::Instances), [&] { FSession->GetInstanceList(poid, filter); });
}

// Serves the user's selection and the listener's instance event alike, so an event for an instance
// fetches its task list again.
void TMonitorController::InstanceSelected(TZQRLiveInstance &instance) {
  const std::string poid = instance.GetPOID(), toid = instance.GetTOID(), ioid = instance.GetIOID();
  Request(RefreshThen(TMonitorRefresh::Tasks), [&] { FSession->GetInstanceTaskList(poid, toid, ioid); });
  FListener->WatchInstance(instance);
}

void TMonitorController::TaskSelected(TZQRLiveTask &task) {
  Dbg().Log("Need Params");
  const std::string poid = task.GetPOID(), toid = task.GetTOID(), ioid = task.GetIOID();
  // The same request as for an instance; what differs is the refresh, which redraws the parameters
  // instead of the task list.
  Request(RefreshThen(TMonitorRefresh::Params), [&] { FSession->GetInstanceTaskList(poid, toid, ioid); });
}

void TMonitorController::InstanceLogWanted(TZQRLiveIDObject &object) {
  const std::string poid = object.GetPOID(), toid = object.GetTOID(), ioid = object.GetIOID();
  Request(RefreshThen(TMonitorRefresh::Log), [&] { FSession->GetInstanceLog(poid, toid, ioid); });
}

// Prepares a start in two requests, the group list and the template's parameters; the second leads
// to StartDialog. FStartPOID serves as the lock against a second preparation and is released by
// StartDialog, StartFailed, Idle or a logout.
void TMonitorController::StartWanted(TZQRLiveTemplate &tmpl) {
  if (IsStartPrepared()) {
    Dbg().Log("[Monitor] A start is being prepared");
    return;
  }
  if (!tmpl.GetExecutable() || !FLiveModel) return;
  const std::string poid = tmpl.GetPOID();
  // Set before the requests go out, because StartDialog reads it and a synchronous session may
  // answer before Request returns.
  FStartPOID = poid;
  // The group list the dialog offers; its reply only needs merging.
  Request(nullptr, [this] { FSession->GetResources("__group__", "NAME"); });
  Request(Then(&TMonitorController::StartDialog), [&] { FSession->GetTemplateParameters(poid); },
          [this](TJobClient &, int code, const std::string &text) { StartFailed(code, text); });
}

void TMonitorController::ForgetStart() { FStartPOID.clear(); }

void TMonitorController::StartDialog() {
  const std::string poid = FStartPOID;
  ForgetStart();  // the kept template is dropped whatever the dialog says
  if (poid.empty() || !FLiveModel) return;
  // Looked up anew by its id, since replies merged meanwhile may have replaced or removed the
  // template that StartWanted was given.
  std::unique_ptr<TZQRLiveTemplate> tmpl = FLiveModel->FindTemplate(poid);
  if (!tmpl) {
    Dbg().Log("[Monitor] Template " + poid + " is gone, nothing started");
    return;
  }
  TMonitorStartRequest request;
  if (!OnStartDialog || !OnStartDialog(*tmpl, request)) return;
  const std::string name = tmpl->GetName();
  // Read after the dialog has closed, because the dialog may edit the template's values in place.
  const std::string arguments = tmpl->GetStartArguments();
  Request([this](TJobClient &, const std::string &reply) { StartDone(reply); },
          [&] { FSession->StartProcess(name, arguments, request.Resource, request.Options); });
}

void TMonitorController::StartFailed(int code, const std::string &text) {
  ForgetStart();
  ShowError(code, text);
}

// Selects the new instance when the Process Views page is showing. On another page, or when the
// reply yields no id, the current page is refreshed instead.
void TMonitorController::StartDone(const std::string &reply) {
  if (FPage != mpProcessViews) {
    UpdatePages();
    return;
  }
  TZQRStartProcess started;
  started.SetReply(reply);
  TZQRLiveIDObject *id = started.GetProcessID();
  if (!id) {
    Dbg().Log("[Monitor] The start reply names no instance; the pages are refreshed");
    UpdatePages();
    return;
  }
  if (OnShowLiveObject) OnShowLiveObject(id->GetIDPrefix(), id->GetPOID(), id->GetTOID(), id->GetIOID());
}

void TMonitorController::DeleteInstanceWanted(TZQRLiveInstance &instance) {
  const std::string poid = instance.GetPOID(), ioid = instance.GetIOID();
  // Counted before sending, so a reply handled before Request returns finds its own command in the
  // count. The other commands do the same.
  ++FCount;
  Request(Then(&TMonitorController::CountDone), [&] { FSession->DeleteInstance(poid, ioid); });
}

void TMonitorController::DeleteTemplateWanted(TZQRLiveTemplate &tmpl) { DeleteTemplate(tmpl.GetPOID(), tmpl.GetName()); }

void TMonitorController::DeleteTemplate(const std::string &poid, const std::string &name) {
  SendDeleteTemplate(poid, name, true);
}

// The error handler captures id and name by value, because it may run long after the caller's
// strings are gone.
void TMonitorController::SendDeleteTemplate(const std::string &poid, const std::string &name, bool offerBulk) {
  ++FCount;
  Request(Then(&TMonitorController::CountDone), [&] { FSession->DeleteTemplate(poid); },
          [this, poid, name, offerBulk](TJobClient &, int code, const std::string &text) {
            DeleteTemplateFailed(poid, name, offerBulk, code, text);
          });
}

// On the first -1012 the user may have the instances deleted and the template deletion sent again.
// That second attempt passes offerBulk as false, so another -1012 ends in ShowError instead of
// asking in a loop.
void TMonitorController::DeleteTemplateFailed(const std::string &poid, const std::string &name, bool offerBulk,
                                              int code, const std::string &text) {
  if (code != -1012 || !offerBulk) {
    ShowError(code, text);
    return;
  }
  // This path skips ShowError, which would have zeroed the counter, so the failed command gives
  // back its own share. The retry counts itself again: 1, 0, then 1.
  if (FCount > 0) --FCount;
  if (!OnAsk || !OnAsk(text + DeleteInstancesQuestion, TMonitorQuestion::OkCancel)) return;
  Dbg().Log("[Monitor] Deleting the instances of " + name + " first");
  TZavroClientDeleter deleter;
  // The deleter works through a session of its own, so it needs this session's settings before it
  // can reach the same server.
  deleter.Session().CopySettings(*FSession);
  deleter.OnProgress = [this](TZavroClientDownLoader &, int count, int total) { SetProgress({count, 0, total}); };
  deleter.OnProgressText = [this](TZavroClientDownLoader &, const std::string &t) { SetStatus(t); };
  deleter.DeleteInstances(poid);
  SendDeleteTemplate(poid, name, false);
}

void TMonitorController::PublishWanted(TZQRLiveTemplate &tmpl) {
  const std::string poid = tmpl.GetPOID();
  // Read before sending: an executable template is withdrawn, any other is published.
  const bool publish = !tmpl.GetExecutable();
  ++FCount;
  Request(Then(&TMonitorController::CountDone), [&] { FSession->PublishTemplate(poid, publish); });
}

void TMonitorController::SignalInstanceWanted(TZQRLiveInstance &instance, int code) {
  const std::string poid = instance.GetPOID(), ioid = instance.GetIOID();
  ++FCount;
  Request(Then(&TMonitorController::CountDone), [&] { FSession->SignalInstance(poid, ioid, code); });
}

void TMonitorController::SignalTaskWanted(TZQRLiveTask &task, int code) {
  const std::string poid = task.GetPOID(), toid = task.GetTOID(), ioid = task.GetIOID();
  ++FCount;
  Request(Then(&TMonitorController::CountDone), [&] { FSession->SignalTask(poid, toid, ioid, code); });
}

// Waits for the last of several commands, so deleting three instances counts 3, 2, 1, 0 and asks
// for the template list once. If one fails, the count drops to 0 and each later success refreshes
// by itself.
void TMonitorController::CountDone() {
  // A failure in between has set the counter to 0 already.
  if (FCount > 0) --FCount;
  if (FCount == 0) RefreshTemplates();
}

// The list counter rises on success alone, which lets Idle tell a list that lacks the name from
// one that did not arrive.
void TMonitorController::RefreshTemplates() {
  Request(
      [this](TJobClient &, const std::string &) {
        ++FTemplateLists;
        Refresh(TMonitorRefresh::Templates);
      },
      [this] { FSession->GetTemplates("NAME"); });
}

// Tries to select the template at once and otherwise asks for the list and leaves the rest to
// Idle. While logged out the name is just kept, and it is lost if the queue runs idle before a
// login.
void TMonitorController::ShowAddress(const std::string &templateName, bool start) {
  FShowName = templateName;
  FShowStart = start;
  FShowListsAt = FTemplateLists;
  if (!IsLoggedIn()) return;
  if (OnSelectTemplate && OnSelectTemplate(templateName, start)) {
    FShowName.clear();
    FShowStart = false;
    return;
  }
  RefreshTemplates();  // the template is not known yet; the idle retry follows
}

void TMonitorController::ShowJobTask(const std::string &prefix, const std::string &poid, const std::string &toid,
                                     const std::string &ioid) {
  // No list is requested here; showing the object is left to the callback.
  SwitchTo(mpProcessViews);
  if (OnShowLiveObject) OnShowLiveObject(prefix, poid, toid, ioid);
}

// ---------------------------------------------------------------- resource operations

void TMonitorController::ToggleResourceWanted(TZQRResource &resource) {
  const std::string name = resource.GetName();
  const bool enable = !resource.GetEnabled();
  ++FResCount;
  Request(Then(&TMonitorController::ResourceCountDone), [&] { FSession->EnableResource(name, enable); });
}

void TMonitorController::DisableHostWanted(TZQRResource &host) {
  const std::string name = host.GetName();
  ++FResCount;
  Request(Then(&TMonitorController::ResourceCountDone), [&] { FSession->EnableResource(name, false); });
}

void TMonitorController::DeleteResourceWanted(TZQRResource &resource) {
  const std::string name = resource.GetName();
  ++FResCount;
  Request(Then(&TMonitorController::ResourceCountDone), [&] { FSession->DeleteResource(name); });
}

// Refreshes whichever page is visible by then, unlike CountDone, which asks for the templates.
void TMonitorController::ResourceCountDone() {
  if (FResCount > 0) --FResCount;
  if (FResCount == 0) UpdatePages();
}

// Downloading from the server and loading from a file are separate options, and both run when both
// are set. An empty name asks for "any" resource.
void TMonitorController::RefreshResources(const std::string &name, bool update) {
  TOptionsDataObject *o = GetOptions();
  const std::string filter = name.empty() ? "any" : name;
  if (o->GetResLiveDownload()) {
    // Sent ahead of the list request, so the list is asked for after the update.
    if (update && !name.empty()) Request(nullptr, [&] { FSession->UpdateResource(name); });
    Request(Then(&TMonitorController::ResourcesDone), [&] { FSession->GetResources(filter, "NAME"); });
  }
  if (o->GetResLiveLoad()) {
    const std::string file = o->GetResLiveLoadFileName();
    SetStatus("Loading Resources from " + file);
    // There is no reply to wait for, so ResourcesDone is called directly. A missing live model is
    // reported like an unreadable file.
    if (FLiveModel && FLiveModel->LoadResourcesFromFile(file)) {
      SetStatus("");
      ResourcesDone();
    } else {
      ShowError(-2, "Cannot load resources from " + file);
    }
  }
}

void TMonitorController::ResourcesDone() {
  Refresh(TMonitorRefresh::Resources);
  if (FShowHost.empty() || FShowJob.empty()) return;
  // Cuts the domain off: "node7.lab" becomes "node7". Without a dot, find returns npos and substr
  // keeps the whole name.
  const std::string host = FShowHost.substr(0, FShowHost.find('.'));
  const std::string job = FShowJob;
  // Cleared before the callback, so a later resource refresh does not select the same job again.
  FShowHost.clear();
  FShowJob.clear();
  if (OnSelectHostJob) OnSelectHostJob(host, job);
}

void TMonitorController::ResourceLogWanted(TZQRResource &resource) {
  const std::string oid = resource.GetOID();
  Request(RefreshThen(TMonitorRefresh::ResourceLog), [&] { FSession->GetResourceLog(oid); });
}

void TMonitorController::ShowHostWanted(const std::string &hostName, const std::string &jobId) {
  SwitchTo(mpResources);
  // Stored before UpdatePages, because a load from a file reaches ResourcesDone within that call.
  FShowHost = hostName;
  FShowJob = jobId;
  UpdatePages();
}

// ---------------------------------------------------------------- deployment

bool TMonitorController::Load(const std::function<bool()> &load) {
  try {
    return load();
  } catch (const std::exception &e) {
    Dbg().Log(std::string("[Monitor] ") + e.what());
    return false;
  }
}

void TMonitorController::LoadProcessesWanted() {
  SetStatus("Loading Processes");
  // With no file chosen the empty name is passed on, and LoadProcessesFrom then clears the status
  // set above.
  LoadProcessesFrom(OnOpenFile ? OnOpenFile(false) : std::string());
}

void TMonitorController::LoadProcessesFrom(const std::string &fileName) {
  if (fileName.empty()) {
    SetStatus("");
    return;
  }
  SetStatus("Loading Processes from " + fileName);
  if (!Load([&] { return FLoader->LoadFile(fileName); })) ShowError(-2, "Cannot load processes from " + fileName);
}

void TMonitorController::LoadResourcesWanted() {
  SetStatus("Loading resources");
  LoadResourcesFrom(OnOpenFile ? OnOpenFile(true) : std::string());
}

void TMonitorController::LoadResourcesFrom(const std::string &fileName) {
  if (fileName.empty()) {
    SetStatus("");
    return;
  }
  SetStatus("Loading Resources from " + fileName);
  if (!Load([&] { return FLoader->LoadResourcesFile(fileName); }))
    ShowError(-2, "Cannot load resources from " + fileName);
}

std::vector<std::string> TMonitorController::RecentProcessFiles() const { return GetOptions()->GetRecentProcessFiles(); }

std::vector<std::string> TMonitorController::RecentResourceFiles() const {
  return GetOptions()->GetRecentResourceFiles();
}

// Runs for both kinds of load; the loader tells which recent list takes the file name and which
// server list is fetched again. The menus are notified last, when the options already hold the new
// list.
void TMonitorController::LoadDone(TZavroClientAbstractLoader &loader) {
  TOptionsDataObject *o = GetOptions();
  const std::string file = FLoader->FileName();
  if (loader.LoadingResources()) {
    std::vector<std::string> list = o->GetRecentResourceFiles();
    o->AddToRecentList(list, file);
    o->SetRecentResourceFiles(list);
    RefreshResources(FSelectedResource, false);
  } else {
    std::vector<std::string> list = o->GetRecentProcessFiles();
    o->AddToRecentList(list, file);
    o->SetRecentProcessFiles(list);
    RefreshTemplates();
  }
  if (OnRecentFilesChanged) OnRecentFilesChanged();
}
