// The monitor's bookkeeping without widgets: it owns the client session, the
// event listener and the deploy loader, turns every user action of the
// monitor's pages into requests, and names for each request the continuation
// that refreshes the visible page once the reply has been merged into the
// live model. The monitor frame binds its widgets to the events and queries
// here; questions, message boxes, file dialogs, the start dialog and timers
// come in through callbacks, so everything runs (and is tested) headless.
//
// GUI thread only: the session's jobs run on workers and complete through the
// dispatcher given to the constructor.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/zavroclient.h"

class IGuiDispatcher;
class TZavroClientLoader;
class TZavroClientAbstractLoader;
class TZavroEventClient;
class TZQRLiveDataModel;
class TZQRLiveIDObject;
class TZQRLiveTemplate;
class TZQRLiveInstance;
class TZQRLiveTask;
class TZQRResource;

// Pages of the monitor, in tab order.
enum TMonitorPage : int { mpLogin = 0, mpProcessTable = 1, mpProcessViews = 2, mpResources = 3 };
enum TMonitorMode : int { mmLoggedIn = 0, mmLoggedOut = 1 };

// What a reply asks the visible page to show again (the page is passed along).
enum class TMonitorRefresh {
  View,         // a template's definition arrived: the live view repaints its view
  Instances,    // an instance list: the table re-reads its template rows and shows
                // instances, tasks and parameters; the live view refreshes everything
  Tasks,        // an instance's tasks: template and instance rows, then tasks and
                // parameters; the live view refreshes the instance
  Params,       // a task's data: template, instance and task rows, then parameters;
                // the live view refreshes the task
  Log,          // the live property frame shows the log of its task or instance
  Templates,    // the template list: the live view is rebound, the list re-read
  Resources,    // the resource list: the resources page rebuilds its hosts
  ResourceLog,  // the resource property frame re-reads its log
  LoginPage,    // the login page is filled again (GetLoginPage)
  Frame,        // mode, tab captions and visibility, the host panel
};

// Buttons of a question.
enum class TMonitorQuestion { OkCancel, YesNo };

struct TMonitorProgress {
  int Position = 0;
  int Min = 0;
  int Max = 0;
};

// What the login page shows when it is filled.
struct TMonitorLoginPage {
  std::vector<std::string> Servers;  // GUI/SADR
  int ServerIndex = -1;
  bool SSL = false;
  std::string User;
  std::string Password;  // the remembered one, or empty
};

// What the start dialog hands back when closed with OK.
struct TMonitorStartRequest {
  std::string Resource = "any";
  std::string Options;  // the options text of the start request
};

class TMonitorController {
public:
  using TRefreshEvent = std::function<void(TMonitorRefresh what, int page)>;
  // The status line: the text as shown ("" clears it) and whether the
  // application-busy cursor is on.
  using TStatusEvent = std::function<void(const std::string &text, bool busyCursor)>;
  using TProgressEvent = std::function<void(const TMonitorProgress &progress)>;
  using TPageEvent = std::function<void(int page)>;
  // Four ids of a live object: prefix, POID, TOID, IOID.
  using TLiveObjectEvent =
      std::function<void(const std::string &prefix, const std::string &poid, const std::string &toid,
                         const std::string &ioid)>;
  using THostJobEvent = std::function<void(const std::string &host, const std::string &jobId)>;
  using TKernelButtonsEvent = std::function<void(bool startEnabled, bool stopEnabled)>;
  using TTextEvent = std::function<void(const std::string &text)>;
  using TNotifyEvent = std::function<void()>;
  // Asks the user; true for OK or Yes.
  using TAsk = std::function<bool(const std::string &text, TMonitorQuestion buttons)>;
  // A file to load, or empty when the user cancelled.
  using TOpenFile = std::function<std::string(bool resources)>;
  // Runs the start dialog on the template (its INBOX values may be edited in
  // place); true when closed with OK, with the request filled in.
  using TStartDialog = std::function<bool(TZQRLiveTemplate &tmpl, TMonitorStartRequest &request)>;
  // Selects a template by name in the live view; false when the live model
  // does not hold it yet.
  using TSelectTemplate = std::function<bool(const std::string &name, bool start)>;
  // Calls fire once ms milliseconds have passed (on the GUI thread).
  using TTimer = std::function<void(int ms, std::function<void()> fire)>;

  // The server name that stands for this machine in the server box; with it
  // the local server kernel can be started and stopped.
  static const char *const LoopbackHost;  // "localhost"
  static constexpr int KernelWaitMs = 2000;
  static constexpr int DefaultServerPort = 8989;
  // Parts of a template definition fetched on selection: views and tasks.
  static constexpr int DefinitionParts = 5;

  // liveModel: the main window's live model (not owned). dispatcher: where
  // the session's jobs complete (null: the program's GUI dispatcher).
  explicit TMonitorController(TZQRLiveDataModel *liveModel, IGuiDispatcher *dispatcher = nullptr,
                              bool synchronous = false);
  // Stops the listener (unsubscribing a watched instance), then frees the
  // session, which cancels its queue. No logout is sent.
  ~TMonitorController();
  TMonitorController(const TMonitorController &) = delete;
  TMonitorController &operator=(const TMonitorController &) = delete;

  // ---- events for the frame
  TRefreshEvent OnRefresh;
  TStatusEvent OnStatus;
  TProgressEvent OnProgress;
  TPageEvent OnPageChanged;          // the controller switched the page itself
  TLiveObjectEvent OnShowLiveObject; // the live view selects this object
  THostJobEvent OnSelectHostJob;     // after a resource refresh: host (short name) and job
  TKernelButtonsEvent OnKernelButtons;
  TTextEvent OnKernelCommand;        // the local kernel command, for the memo
  TNotifyEvent OnRecentFilesChanged; // the reload menus are built again

  // ---- services of the frame
  TAsk OnAsk;                    // none: every question is answered No/Cancel
  TTextEvent OnMessageBox;       // error message box (shown only with GUI/ERR)
  TOpenFile OnOpenFile;          // none: nothing is loaded
  TStartDialog OnStartDialog;    // none: nothing is started
  TSelectTemplate OnSelectTemplate;
  TTimer OnTimer;                // none: waits block the calling thread

  // The port of a server named without one ("host" rather than "host:port").
  int ServerPort = DefaultServerPort;

  // ---- parts
  TZavroClient &Session() { return *FSession; }
  TZavroEventClient &Listener() { return *FListener; }
  TZavroClientLoader &Loader() { return *FLoader; }
  TZQRLiveDataModel &LiveModel() { return *FLiveModel; }
  // The live model replies are merged into and events look instances up in
  // (not owned); none until the window binds one.
  void SetLiveModel(TZQRLiveDataModel *liveModel);
  TZQRLiveDataModel *GetLiveModel() const { return FLiveModel; }

  // ---- state
  int Mode() const { return FMode; }
  int Page() const { return FPage; }
  bool IsLoggedIn() const { return FMode == mmLoggedIn; }
  // "Logout" while logged in, else "Login".
  std::string LoginTabCaption() const;
  // The Process Table and Process Views tabs show only while logged in.
  bool ProcessTabsVisible() const { return IsLoggedIn(); }
  // Hidden in the VDR edition, and while logged out when resources come from
  // the server.
  bool ResourcesTabVisible() const;
  bool SSLVisible() const;
  // The local kernel panel shows for the loopback name in the VDR edition.
  bool RemotePanelVisible(const std::string &serverText) const;
  // Requests queued or running, and the busy cursor of the status line.
  bool IsBusy() const { return FPending > 0 || FBusyCursor; }
  int Pending() const { return FPending; }
  const std::string &StatusText() const { return FStatusText; }
  // The server as the box named it when the session was last pointed at it.
  const std::string &ServerText() const { return FServerText; }
  const TMonitorProgress &Progress() const { return FProgress; }
  int PendingCount() const { return FCount; }
  int PendingResourceCount() const { return FResCount; }
  bool IsStartPrepared() const { return !FStartPOID.empty(); }

  // ---- login page
  // A server as the server box names it: "host" or "host:port". False (host
  // and port untouched) when the port is not a number in 1..65535 or the
  // host is empty.
  static bool SplitServerAddress(const std::string &text, std::string &host, int &port, int defaultPort);
  TMonitorLoginPage GetLoginPage() const;
  // The server box changed: whether the local kernel panel shows.
  bool ServerChanged(const std::string &serverText) const { return RemotePanelVisible(serverText); }
  // A server was chosen: a status probe (101) tells whether it runs.
  void ServerSelected(const std::string &host);
  void SSLClicked(bool on);
  // "Login": logs in to the host; on success the host joins the recent
  // servers, the user (and, when remembered, the password) are stored, the
  // live model is emptied and the Process Views page shows.
  void Login(const std::string &host, const std::string &user, const std::string &password);
  // "Start" and "Stop" of the local server kernel, each followed by a probe
  // at once and another KernelWaitMs later.
  void StartKernel(const std::string &host);
  void StopKernel(const std::string &host);

  // ---- pages
  // A click on a tab: the login tab logs out, after "Are you sure you want to
  // log out?" when KVC/CLOGOUT is set. False when refused (the page stays).
  bool RequestPage(int page);
  // The page control now shows the page (also after RequestPage).
  void PageChanged(int page);
  void SetMode(int mode);
  // "Refresh": tabs, then the visible page asks the server again.
  void UpdatePages();
  // The resource the resource property frame has selected.
  void SetSelectedResource(const std::string &name) { FSelectedResource = name; }
  // The monitor becomes the visible page of the window, or stops being it.
  void Activate();
  void Deactivate();

  // ---- process operations (the frames' events)
  void TemplateSelected(TZQRLiveTemplate &tmpl, int filter);
  void InstanceSelected(TZQRLiveInstance &instance);
  void TaskSelected(TZQRLiveTask &task);
  void InstanceLogWanted(TZQRLiveIDObject &object);
  void StartWanted(TZQRLiveTemplate &tmpl);
  void DeleteInstanceWanted(TZQRLiveInstance &instance);
  void DeleteTemplateWanted(TZQRLiveTemplate &tmpl);
  // The same by value: the template awaiting deletion is kept as its POID
  // and name, which no later merge can take away.
  void DeleteTemplate(const std::string &poid, const std::string &name);
  void PublishWanted(TZQRLiveTemplate &tmpl);
  void SignalInstanceWanted(TZQRLiveInstance &instance, int code);
  void SignalTaskWanted(TZQRLiveTask &task, int code);
  void RefreshTemplates();
  // The main window shows a template of the design: selects it (and opens
  // the start dialog when start is set) once the live model holds it.
  void ShowAddress(const std::string &templateName, bool start);
  void ShowJobTask(const std::string &prefix, const std::string &poid, const std::string &toid,
                   const std::string &ioid);

  // ---- resource operations
  void ToggleResourceWanted(TZQRResource &resource);
  void DisableHostWanted(TZQRResource &host);
  void DeleteResourceWanted(TZQRResource &resource);
  void RefreshResources(const std::string &name, bool update);
  void ResourceLogWanted(TZQRResource &resource);
  void ShowHostWanted(const std::string &hostName, const std::string &jobId);

  // ---- deployment
  void LoadProcessesWanted();
  void LoadProcessesFrom(const std::string &fileName);
  void LoadResourcesWanted();
  void LoadResourcesFrom(const std::string &fileName);
  std::vector<std::string> RecentProcessFiles() const;
  std::vector<std::string> RecentResourceFiles() const;

  // ---- status and errors
  // "Error: (%d) \n%s" to the status line and the debug log; a message box
  // when GUI/ERR is set. Resets both pending counters.
  void ShowError(int code, const std::string &text);
  // With a text: the text and "...", busy cursor; empty: cleared, default cursor.
  void SetStatus(const std::string &text);
  // A finished outcome as it is (no "...", default cursor).
  void ShowStatusLine(const std::string &text);
  static std::string ErrorMessage(int code, const std::string &text);
  // The status line's text when the server lists no template of that name.
  static std::string UnknownTemplateMessage(const std::string &name);

private:
  using TSuccess = TZavroClient::TSuccessEvent;
  using TError = TZavroClient::TErrorEvent;

  // Sets the continuation (and a one-off error handler), queues what send
  // queues, and puts the plain handlers back: no request inherits another's.
  void Request(TSuccess onSuccess, const std::function<void()> &send, TError onError = nullptr);
  TSuccess Then(void (TMonitorController::*step)());
  TSuccess RefreshThen(TMonitorRefresh what);
  TError ShowErrorHandler();
  void Refresh(TMonitorRefresh what);
  void SwitchTo(int page);

  void StatusOK(const std::string &reply);
  void StatusFailed(int code, const std::string &text);
  void LoginOK();
  void Wait(int ms, std::function<void()> then);
  void KernelProbeAgain();

  void StartDialog();
  void StartFailed(int code, const std::string &text);
  void StartDone(const std::string &reply);
  void ForgetStart();
  // offerBulk: a -1012 reply offers to delete the template's instances first
  // (not again for the deletion that follows them).
  void SendDeleteTemplate(const std::string &poid, const std::string &name, bool offerBulk);
  void DeleteTemplateFailed(const std::string &poid, const std::string &name, bool offerBulk, int code,
                            const std::string &text);
  void CountDone();
  void ResourceCountDone();
  void ResourcesDone();
  // Runs a load of the loader; false when it was refused or the file could
  // not be read.
  bool Load(const std::function<bool()> &load);
  void LoadDone(TZavroClientAbstractLoader &loader);
  void Idle();
  // A template asked for by name is not in the server's list: the status
  // line says so, and a message when it was to be started.
  void TemplateUnknown(const std::string &name, bool start);
  void Busy(int delta);
  void SetProgress(const TMonitorProgress &progress);
  void ApplySessionSSL();
  // Points the session at the server the box names; false (reported) when
  // the text names none.
  bool ApplyServer(const std::string &serverText);

  TZQRLiveDataModel *FLiveModel;
  std::unique_ptr<TZavroClient> FSession;
  std::unique_ptr<TZavroEventClient> FListener;
  std::unique_ptr<TZavroClientLoader> FLoader;
  // Timers and hand-overs check it, so none runs on a controller that is gone.
  std::shared_ptr<TMonitorController *> FAlive;

  int FMode = mmLoggedOut;
  int FPage = mpLogin;
  bool FDestroying = false;
  int FCount = 0;     // template and instance commands under way
  int FResCount = 0;  // resource commands under way
  int FPending = 0;   // requests queued or running
  bool FBusyCursor = false;
  bool FKernelWaiting = false;
  std::string FStatusText;
  TMonitorProgress FProgress;
  // The template whose start is being prepared, by value.
  std::string FStartPOID;
  std::string FShowHost;
  std::string FShowJob;
  std::string FShowName;
  bool FShowStart = false;
  // Template lists merged so far, and the count when FShowName was asked for.
  int FTemplateLists = 0;
  int FShowListsAt = 0;
  std::string FSelectedResource;
  // The server as the box named it when the session was last pointed at it.
  std::string FServerText;
};
