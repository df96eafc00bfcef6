/*
 * Builds the monitor's login, process table, process views and resource pages and joins them to a
 * TMonitorController. Widgets pass clicks and choices to the controller; it answers through its
 * On... events, which refresh a page, switch tabs, show status or ask the user. Tab changes take
 * the same way: the controller is asked first and ShowPage then carries out the switch, with
 * FSwitching muting the pager's own signal meanwhile. The widgets hold references into the
 * controller, so the pages must be built after it and destroyed before it.
 */
#include "framezavroclient.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/frames/framekvcresource.h"
#include "client/frames/framekvctable.h"
#include "client/frames/frameliveflow.h"
#include "client/frames/frameliveprop.h"
#include "client/frames/framelivepropjob.h"
#include "client/frames/framelivepropres.h"
#include "client/zavroevents.h"
#include "model/base/dbg.h"
#include "model/base/uiprompter.h"
#include "model/zqr/zqrlive.h"
#include "qt/framelister.h"
#include "qt/vdrapplication.h"
#include "qt/widgethelpers.h"
#include "shell/optframes.h"

namespace {

QString MonitorQStr(const std::string &s) { return QString::fromStdString(s); }
std::string MonitorStdStr(const QString &s) { return s.toStdString(); }

}  // namespace

TFrameZavroClient::TFrameZavroClient(QWidget *parent, IGuiDispatcher *dispatcher)
    : TFrameLiveAbstract(parent), FController(std::make_unique<TMonitorController>(nullptr, dispatcher)) {
  setObjectName("FrameZavroClient1");
  // The actions come before the pages, because BuildTablePage puts FRefresh into a tool bar and
  // AddReloadButton needs the two load actions.
  CreateActions();

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FPager = new QTabWidget(this);
  FPager->setObjectName("ClientPager");
  FTabLogin = BuildLoginPage();
  FTabTemplate = BuildTablePage();
  FTabViews = BuildViewsPage();
  FTabResource = BuildResourcePage();
  FPager->addTab(FTabLogin, "Login");
  FPager->addTab(FTabTemplate, "Process Table");
  FPager->addTab(FTabViews, "Process Views");
  FPager->addTab(FTabResource, "Resources");
  // Pages change only through the monitor: leaving for the login tab logs out.
  FPager->tabBar()->installEventFilter(this);
  connect(FPager, &QTabWidget::currentChanged, this, Guarded([this](int index) {
            // Catches changes that did not come through eventFilter, such as the keyboard. Changes
            // made by ShowPage or ApplyMode are muted by FSwitching, or they would be sent to the
            // controller as the user's choice.
            if (!FSwitching && index >= 0 && index != FShownPage) TabChosen(index);
          }));
  layout->addWidget(FPager, 1);

  FStatusBar = new QStatusBar(this);
  FStatusBar->setObjectName("StatusBar");
  FStatusBar->setSizeGripEnabled(false);
  FStatusBar->setContentsMargins(0, 0, 4, 0);
  FStatusServer = new QLabel(FStatusBar);
  FStatusServer->setObjectName("StatusServer");
  FStatusServer->setTextFormat(Qt::PlainText);
  FStatusText = new QLabel(FStatusBar);
  FStatusText->setObjectName("StatusText");
  FStatusText->setTextFormat(Qt::PlainText);
  FStatusBar->addWidget(FStatusServer);
  FStatusBar->addWidget(FStatusText, 1);
  FProgress = new QProgressBar(FStatusBar);
  FProgress->setObjectName("ProgressBar");
  FProgress->setTextVisible(false);
  FProgress->setMaximumWidth(150);
  FProgress->setMaximumHeight(14);
  FProgress->setRange(0, 0);
  FProgress->setValue(0);
  FStatusBar->addPermanentWidget(FProgress);
  layout->addWidget(FStatusBar);

  // Handlers are bound before the first SetMode, as an event raised earlier would find no one
  // listening.
  BindController();
  BindProcessPages();
  FController->SetMode(mmLoggedOut);
}

// Tears down in a fixed order: silence the controller's events, delete the pages, then the
// controller.
TFrameZavroClient::~TFrameZavroClient() {
  // Replies that complete while the controller goes must not reach widgets.
  TMonitorController &m = *FController;
  m.OnRefresh = nullptr;
  m.OnStatus = nullptr;
  m.OnProgress = nullptr;
  m.OnPageChanged = nullptr;
  m.OnShowLiveObject = nullptr;
  m.OnKernelButtons = nullptr;
  m.OnKernelCommand = nullptr;
  m.OnRecentFilesChanged = nullptr;
  m.OnAsk = nullptr;
  m.OnMessageBox = nullptr;
  m.OnSelectTemplate = nullptr;
  m.OnSelectHostJob = nullptr;
  // The pages go before the controller: none of their events may reach it.
  FSwitching = true;
  FPager->tabBar()->removeEventFilter(this);
  // This also deletes the page frames inside, so the pointers to them are cleared below.
  // SyncLiveViewActivation tests FPager and FLiveFlow for that reason.
  delete FPager;
  FPager = nullptr;
  FTable = nullptr;
  FLiveFlow = nullptr;
  FResources = nullptr;
  FController.reset();
  // Removes a busy cursor left by a last ShowStatus.
  if (cursor().shape() != Qt::ArrowCursor) unsetCursor();
}

QWidget *TFrameZavroClient::BuildLoginPage() {
  auto *page = new QWidget(FPager);
  page->setObjectName("TabLogin");
  auto *outer = new QVBoxLayout(page);
  auto *box = new QWidget(page);
  box->setMaximumWidth(420);
  auto *grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  auto *label = new QLabel("Server:", box);
  label->setObjectName("Label1");
  FServer = new QComboBox(box);
  FServer->setObjectName("CBServer");
  FServer->setEditable(true);
  // Typed text is not added to the list by the combo box; the entries come from FillLoginPage.
  FServer->setInsertPolicy(QComboBox::NoInsert);
  FServer->setEditText(TMonitorController::LoopbackHost);
  label->setBuddy(FServer);
  FSSL = new QCheckBox("SSL", box);
  FSSL->setObjectName("cbSSL");
  grid->addWidget(label, 0, 0);
  grid->addWidget(FServer, 0, 1);
  grid->addWidget(FSSL, 0, 2);
  FUserPass = new TFrameUserPass(box);
  FUserPass->setObjectName("FrameUserPass1");
  grid->addWidget(FUserPass, 1, 0, 1, 3);
  // The labels of the user frame line up with "Server:".
  label->setMinimumWidth(FUserPass->findChild<QLabel *>("Label1")->sizeHint().width());
  FLogin = new QPushButton("Login", box);
  FLogin->setObjectName("BLogin");
  FLogin->setDefault(true);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(FLogin);
  grid->addLayout(buttons, 2, 0, 1, 3);
  grid->setColumnStretch(1, 1);
  outer->addWidget(box);

  // The local server kernel of this machine.
  FRemote = new QWidget(page);
  FRemote->setObjectName("PanelRemote");
  auto *remote = new QVBoxLayout(FRemote);
  remote->setContentsMargins(0, 8, 0, 0);
  auto *kernelButtons = new QHBoxLayout;
  FStart = new QPushButton("Start", FRemote);
  FStart->setObjectName("BStart");
  FStop = new QPushButton("Stop", FRemote);
  FStop->setObjectName("BStop");
  kernelButtons->addWidget(FStart);
  kernelButtons->addWidget(FStop);
  kernelButtons->addStretch(1);
  remote->addLayout(kernelButtons);
  FMemoKernel = new QPlainTextEdit(FRemote);
  FMemoKernel->setObjectName("MemoKernel");
  FMemoKernel->setReadOnly(true);
  FMemoKernel->setMaximumHeight(80);
  remote->addWidget(FMemoKernel);
  // Hidden until CBServerChange has asked the controller whether the panel belongs to the server
  // entered.
  FRemote->setVisible(false);
  outer->addWidget(FRemote);
  outer->addStretch(1);

  // Typing reports each change of the text; picking an entry also reports a selection. The two
  // need separate slots, because CBServerSelect tells the controller more than CBServerChange
  // does.
  connect(FServer, &QComboBox::editTextChanged, this, Guarded([this] { CBServerChange(); }));
  connect(FServer, &QComboBox::activated, this, Guarded([this] { CBServerSelect(); }));
  connect(FSSL, &QCheckBox::clicked, this, Guarded([this](bool on) { FController->SSLClicked(on); }));
  connect(FLogin, &QPushButton::clicked, this, Guarded([this] { BLoginClick(); }));
  connect(FUserPass->EPass(), &QLineEdit::returnPressed, this, Guarded([this] { BLoginClick(); }));
  connect(FStart, &QPushButton::clicked, this, Guarded([this] { BStartClick(); }));
  connect(FStop, &QPushButton::clicked, this, Guarded([this] { BStopClick(); }));
  return page;
}

QWidget *TFrameZavroClient::BuildTablePage() {
  auto *page = new QWidget(FPager);
  page->setObjectName("TabTemplate");
  auto *layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  FTable = new TFrameKVCTable(page);
  FTable->setObjectName("FrameKVCTable1");
  layout->addWidget(FTable);
  // The template list's tool bar leads with "Load" and "Refresh".
  QToolBar *bar = FTable->FLTemplates()->ToolBar();
  // On an empty bar this is null, and Qt's insert calls then append.
  QAction *first = bar->actions().isEmpty() ? nullptr : bar->actions().first();
  auto *load = new QToolButton(bar);
  load->setObjectName("TBLoad");
  // Each insertion goes directly before the former first action, so the order of the calls is the
  // order on the bar: "Load", "Refresh", separator.
  bar->insertWidget(first, load);
  AddReloadButton(load, false);
  bar->insertAction(first, FRefresh);
  bar->insertSeparator(first);
  return page;
}

QWidget *TFrameZavroClient::BuildViewsPage() {
  auto *page = new QWidget(FPager);
  page->setObjectName("TabViews");
  auto *layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  FLiveFlow = new TFrameLiveFlow(page);
  FLiveFlow->Setup();
  layout->addWidget(FLiveFlow);
  AddReloadButton(FLiveFlow->FrameLiveProp1->TBLoad(), false);
  return page;
}

void TFrameZavroClient::BindProcessPages() {
  // The handlers below hold this reference, not a copy. They stay valid because the destructor
  // deletes the pages before the controller.
  TMonitorController &m = *FController;
  TFrameKVCTable &t = *FTable;
  t.OnTemplateSelected = [&m](TZQRLiveTemplate &tmpl, int filter) { m.TemplateSelected(tmpl, filter); };
  t.OnInstanceSelected = [&m](TZQRLiveInstance &instance) { m.InstanceSelected(instance); };
  t.OnTaskSelected = [&m](TZQRLiveTask &task) { m.TaskSelected(task); };
  t.OnStart = [&m](TZQRLiveTemplate &tmpl) { m.StartWanted(tmpl); };
  t.OnPublish = [&m](TZQRLiveTemplate &tmpl) { m.PublishWanted(tmpl); };
  t.OnDeleteTemplate = [&m](TZQRLiveTemplate &tmpl) { m.DeleteTemplateWanted(tmpl); };
  t.OnDeleteInstance = [&m](TZQRLiveInstance &instance) { m.DeleteInstanceWanted(instance); };
  t.OnSignal = [&m](TZQRLiveInstance &instance, int code) { m.SignalInstanceWanted(instance, code); };

  // The live view also reports choices when it is merely bound to the
  // model; logged out there is no one to ask.
  TFrameLiveFlow &f = *FLiveFlow;
  f.OnTemplateSelected = [&m](TFrameLiveFlow *, TZQRLiveTemplate *tmpl, int filter) {
    if (tmpl && m.IsLoggedIn()) m.TemplateSelected(*tmpl, filter);
  };
  f.OnInstanceSelected = [&m](TFrameLiveFlow *, TZQRLiveInstance *instance) {
    if (instance && m.IsLoggedIn()) m.InstanceSelected(*instance);
  };
  f.OnTaskSelected = [&m](TFrameLiveFlow *, TZQRLiveTask *task) {
    if (task && m.IsLoggedIn()) m.TaskSelected(*task);
  };
  f.OnLogWanted = [&m](TFrameLiveFlow *, TZQRLiveIDObject *object) {
    if (object && m.IsLoggedIn()) m.InstanceLogWanted(*object);
  };

  TFrameLiveProp &p = *f.FrameLiveProp1;
  p.OnPublish = [&m](TZQRLiveTemplate &tmpl) { m.PublishWanted(tmpl); };
  p.OnStart = [&m](TZQRLiveTemplate &tmpl) { m.StartWanted(tmpl); };
  p.OnDeleteTemplate = [&m](TZQRLiveTemplate &tmpl) { m.DeleteTemplateWanted(tmpl); };
  p.OnDeleteInstance = [&m](TZQRLiveInstance &instance) { m.DeleteInstanceWanted(instance); };
  p.OnSignalInstance = [&m](TZQRLiveInstance &instance, int code) { m.SignalInstanceWanted(instance, code); };
  p.OnSignalTask = [&m](TZQRLiveTask &task, int code) { m.SignalTaskWanted(task, code); };
  p.OnShowHost = [&m](const std::string &host, const std::string &jobId) { m.ShowHostWanted(host, jobId); };
  p.OnTemplateMissing = [&m] { m.RefreshTemplates(); };

  // The opposite direction: the controller names an object by its ids and the live view selects
  // it.
  m.OnShowLiveObject = [this](const std::string &prefix, const std::string &poid, const std::string &toid,
                              const std::string &ioid) { FLiveFlow->SetProperty(prefix, poid, toid, ioid); };
}

QWidget *TFrameZavroClient::BuildResourcePage() {
  auto *page = new QWidget(FPager);
  page->setObjectName("TabResource");
  auto *layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  FResources = new TFrameKVCResource(page);
  FResources->setObjectName("FrameKVCResource1");
  layout->addWidget(FResources);
  // The page gets the address of the controller's own session, one more reason why the controller
  // must outlive it.
  FResources->SetClient(&FController->Session());
  TFrameLivePropRes *props = FResources->FrameLivePropRes1();
  AddReloadButton(props->BLoad(), true);

  TMonitorController *m = FController.get();
  // The page's own button and the property panel's OnEnableToggle below end in the same controller
  // call, so both behave alike.
  FResources->OnEnableResource = [m](TFrameKVCResource *, TZQRResource *r) {
    if (r) m->ToggleResourceWanted(*r);
  };
  // Rejuvenating takes the host out of service while its client renews.
  FResources->OnRejuvenateResource = [m](TFrameKVCResource *, TZQRResource *r) {
    if (r) m->DisableHostWanted(*r);
  };
  FResources->OnDeleteResource = [m](TFrameKVCResource *, TZQRResource *r) {
    if (r) m->DeleteResourceWanted(*r);
  };
  FResources->OnStatusText = [m](TFrameKVCResource *, const std::string &text) { m->ShowStatusLine(text); };
  props->OnEnableToggle = [m](TFrameLivePropRes *, TZQRResource *r) {
    if (r) m->ToggleResourceWanted(*r);
  };
  props->OnLogWanted = [m](TFrameLivePropRes *, TZQRResource *r) {
    if (r) m->ResourceLogWanted(*r);
  };
  // The filter chosen is what "Refresh" asks for from now on.
  props->OnRefreshResources = [m](TFrameLivePropRes *, const std::string &name, bool update) {
    // Stored before the request, so that a later refresh started elsewhere uses the same name.
    m->SetSelectedResource(name);
    m->RefreshResources(name, update);
  };
  props->FrameLivePropJob1()->OnShowTask = [m](TFrameLivePropJob *, const std::string &prefix,
                                               const std::string &poid, const std::string &toid,
                                               const std::string &ioid) { m->ShowJobTask(prefix, poid, toid, ioid); };
  return page;
}

void TFrameZavroClient::CreateActions() {
  // A second call does nothing; otherwise the buttons would keep the old actions while the fields
  // pointed to new ones.
  if (FRefresh) return;
  auto make = [this](const char *name, const QString &caption, std::function<void()> f) {
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, Guarded(std::move(f)));
    return a;
  };
  FLoadProcesses = make("A_LoadProcesses", "Load", [this] { FController->LoadProcessesWanted(); });
  FLoadResources = make("A_LoadResources", "Load", [this] { FController->LoadResourcesWanted(); });
  FRefresh = make("A_MonitorRefresh", "Refresh", [this] { UpdatePages(); });
}

void TFrameZavroClient::BindController() {
  TMonitorController &m = *FController;
  // The one entry for redrawing: the controller says what changed and for which page, and
  // Refreshed picks the widgets.
  m.OnRefresh = [this](TMonitorRefresh what, int page) { Refreshed(what, page); };
  m.OnStatus = [this](const std::string &text, bool busy) { ShowStatus(text, busy); };
  m.OnProgress = [this](const TMonitorProgress &p) { ShowProgress(p); };
  m.OnPageChanged = [this](int page) { ShowPage(page); };
  m.OnKernelButtons = [this](bool start, bool stop) {
    FStart->setEnabled(start);
    FStop->setEnabled(stop);
  };
  m.OnKernelCommand = [this](const std::string &text) { FMemoKernel->setPlainText(MonitorQStr(text)); };
  m.OnRecentFilesChanged = [this] { RebuildReloadMenus(); };
  m.OnAsk = [](const std::string &text, TMonitorQuestion buttons) {
    const TUiAnswer answer = GetUiPrompter()->Ask(
        std::string(), text, buttons == TMonitorQuestion::YesNo ? TUiButtons::YesNo : TUiButtons::OkCancel,
        TUiIcon::Question);
    // Both kinds of question come down to one bool: "Yes" and "Ok" agree, any other answer
    // declines.
    return answer == TUiAnswer::Yes || answer == TUiAnswer::Ok;
  };
  m.OnMessageBox = [](const std::string &text) { GetUiPrompter()->Message(std::string(), text, TUiIcon::Error); };
  // An empty name tells the controller that no file was chosen, be it that the dialog was
  // cancelled or that no OnOpenFile handler is set.
  m.OnOpenFile = [this](bool) {
    std::string file;
    if (OnOpenFile && OnOpenFile(std::string(), file)) return file;
    return std::string();
  };
  m.OnSelectTemplate = [this](const std::string &name, bool start) { return SelectTemplate(name, start); };
  // With this frame as its context the timer does not fire once the frame is gone, so the callback
  // cannot reach a deleted controller.
  m.OnTimer = [this](int ms, std::function<void()> fire) { QTimer::singleShot(ms, this, Guarded(std::move(fire))); };
  m.OnSelectHostJob = [this](const std::string &host, const std::string &job) { FResources->SelectHost(host, job); };
}

void TFrameZavroClient::SetStartDialog(TMonitorController::TStartDialog dialog) {
  FController->OnStartDialog = std::move(dialog);
}

// ---------------------------------------------------------------- window operations

void TFrameZavroClient::SetRootData(TRootDataObject *root) {
  FRoot = root;
  FController->SetLiveModel(root ? dynamic_cast<TZQRLiveDataModel *>(root->Model()) : nullptr);
  FTable->SetRootData(root);
  FLiveFlow->SetRootData(root);
  FResources->SetRootData(root);
}

TZQRLiveDataModel *TFrameZavroClient::LiveModel() const { return FController->GetLiveModel(); }

void TFrameZavroClient::ShowAddress(const std::string &templateName, bool start) {
  FController->ShowAddress(templateName, start);
}

void TFrameZavroClient::UpdatePages() {
  if (!FRoot) return;
  FController->UpdatePages();
}

void TFrameZavroClient::Activate() {
  // The base class comes first here and in Deactivate, because SyncLiveViewActivation reads
  // IsActive().
  TFrameLiveAbstract::Activate();
  FController->Activate();
  // Needed besides the page change: the live view also has to start or stop when the whole frame
  // does, with the tab unchanged.
  SyncLiveViewActivation();
}

void TFrameZavroClient::Deactivate() {
  TFrameLiveAbstract::Deactivate();
  FController->Deactivate();
  SyncLiveViewActivation();
}

// ---------------------------------------------------------------- login page

void TFrameZavroClient::FillLoginPage() {
  const TMonitorLoginPage page = FController->GetLoginPage();
  {
    // Clearing and filling would otherwise send a text change for each intermediate state. The
    // block ends with this scope, before the single CBServerSelect below.
    const QSignalBlocker block(FServer);
    FServer->clear();
    for (const auto &s : page.Servers) FServer->addItem(MonitorQStr(s));
    // An index outside the list falls back to the first entry: with three servers, -1 and 3 both
    // choose entry 0. An empty list shows the loopback host.
    if (page.ServerIndex >= 0 && page.ServerIndex < FServer->count())
      FServer->setCurrentIndex(page.ServerIndex);
    else if (FServer->count() > 0)
      FServer->setCurrentIndex(0);
    else
      FServer->setEditText(TMonitorController::LoopbackHost);
  }
  FSSL->setChecked(page.SSL);
  FUserPass->SetUser(page.User);
  // An empty password leaves what the field holds, so a refresh of the page does not wipe a typed
  // one.
  if (!page.Password.empty()) FUserPass->SetPassword(page.Password);
  CBServerSelect();
}

void TFrameZavroClient::CBServerChange() {
  // The controller's answer decides whether the panel for the local kernel shows.
  FRemote->setVisible(FController->ServerChanged(MonitorStdStr(FServer->currentText())));
}

void TFrameZavroClient::CBServerSelect() {
  // The change is reported before the selection, also when the text was set with signals blocked
  // and no change was sent.
  CBServerChange();
  FController->ServerSelected(MonitorStdStr(FServer->currentText()));
}

void TFrameZavroClient::BLoginClick() {
  FController->Login(MonitorStdStr(FServer->currentText()), FUserPass->GetUser(), FUserPass->GetPassword());
}

void TFrameZavroClient::BStartClick() { FController->StartKernel(MonitorStdStr(FServer->currentText())); }

void TFrameZavroClient::BStopClick() { FController->StopKernel(MonitorStdStr(FServer->currentText())); }

// ---------------------------------------------------------------- pages

bool TFrameZavroClient::eventFilter(QObject *watched, QEvent *event) {
  if (FPager && watched == FPager->tabBar()) {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
        type == QEvent::MouseButtonRelease) {
      auto *mouse = static_cast<QMouseEvent *>(event);
      const int index = FPager->tabBar()->tabAt(mouse->position().toPoint());
      if (mouse->button() == Qt::LeftButton && index >= 0) {
        // The page changes when the button is released over a tab.
        if (type == QEvent::MouseButtonRelease) Guarded([this, index] { TabChosen(index); })();
        // Presses and double clicks are swallowed as well; the tab bar would otherwise act on the
        // press.
        return true;
      }
    }
  }
  return TFrameLiveAbstract::eventFilter(watched, event);
}

void TFrameZavroClient::TabChosen(int index) {
  if (FPager->currentIndex() != FShownPage) ShowPage(FShownPage);  // undo a change the tab bar made itself
  // The controller may refuse, and then the old page stays. When it agrees its own Page() is shown
  // rather than the index, as it has the last word on where the request leads.
  if (FController->RequestPage(index)) ShowPage(FController->Page());
}

// The one place that switches pages. A hidden tab is not entered, and FShownPage takes the pager's
// real index, so it stays right when the request was skipped.
void TFrameZavroClient::ShowPage(int index) {
  FSwitching = true;
  if (FPager->isTabVisible(index)) FPager->setCurrentIndex(index);
  FSwitching = false;
  FShownPage = FPager->currentIndex();
  SyncLiveViewActivation();
}

void TFrameZavroClient::ApplyMode() {
  const TMonitorController &m = *FController;
  const bool in = m.IsLoggedIn();
  // Hiding the current tab makes the pager jump to another one by itself; the flag hides this jump
  // from TabChosen, and ShowPage below sets the page.
  FSwitching = true;
  FPager->setTabText(mpLogin, MonitorQStr(m.LoginTabCaption()));
  FPager->setTabVisible(mpProcessTable, in);
  FPager->setTabVisible(mpProcessViews, in);
  FPager->setTabVisible(mpResources, m.ResourcesTabVisible());
  FSwitching = false;
  FSSL->setVisible(m.SSLVisible());
  FStatusServer->setVisible(in);
  FStatusServer->setText(in ? MonitorQStr(m.ServerText()) : QString());
  // Comes after the visibilities are set, because ShowPage passes over hidden tabs.
  ShowPage(m.Page());
}

// Frame, login and resource refreshes apply whatever the page; the others go to the process page
// named by the controller and are dropped for any other page.
void TFrameZavroClient::Refreshed(TMonitorRefresh what, int page) {
  switch (what) {
  case TMonitorRefresh::Frame: ApplyMode(); break;
  case TMonitorRefresh::LoginPage:
    // Without root data the login page is left as it is.
    if (FRoot) FillLoginPage();
    break;
  case TMonitorRefresh::Resources: FResources->RefreshHosts(); break;
  case TMonitorRefresh::ResourceLog: FResources->FrameLivePropRes1()->RefreshLog(); break;
  default:
    if (page == mpProcessTable)
      RefreshTablePage(what);
    else if (page == mpProcessViews)
      RefreshViewsPage(what);
    break;
  }
}

void TFrameZavroClient::RefreshTablePage(TMonitorRefresh what) {
  TFrameKVCTable &t = *FTable;
  switch (what) {
  case TMonitorRefresh::Templates:
    t.RefreshTemplates();
    // A new template list holds no instances: the chosen template's are
    // asked for again, as when it is picked.
    if (auto tmpl = t.SelectedTemplate()) {
      // This asks the controller instead of drawing: the lists below are filled when its answer
      // brings an Instances, Tasks or Params refresh. With no template chosen there is nothing to
      // ask for, so the lists are redrawn at once.
      FController->TemplateSelected(*tmpl, t.Filter());
    } else {
      t.ShowInstances();
      t.ShowTasks();
      t.ShowParams();
    }
    break;
  case TMonitorRefresh::Instances:
  case TMonitorRefresh::Tasks:
  case TMonitorRefresh::Params:
    // The template list is redrawn before the lists that depend on the choice made in it.
    t.RefreshTemplates();
    t.ShowInstances();
    t.ShowTasks();
    t.ShowParams();
    break;
  default: break;
  }
}

void TFrameZavroClient::RefreshViewsPage(TMonitorRefresh what) {
  TFrameLiveFlow &f = *FLiveFlow;
  switch (what) {
  case TMonitorRefresh::View: f.RefreshView(); break;
  case TMonitorRefresh::Instances:
    // Must run before WatchShownInstance, which reads the instance chosen after the refresh.
    f.RefreshAll();
    WatchShownInstance();
    break;
  case TMonitorRefresh::Tasks: f.RefreshInstance(); break;
  case TMonitorRefresh::Params: f.RefreshTask(); break;
  // A log refresh clears the live view's properties; no log is read here.
  case TMonitorRefresh::Log: f.ClearProperties(); break;
  case TMonitorRefresh::Templates:
    f.SetRootData(FRoot);
    // Told even when the same template stays chosen: its definition and
    // instances went with the old list.
    f.TemplateChanged();
    break;
  default: break;
  }
}

// Keeps the listener on the instance in view. A refresh can change the chosen instance without a
// click, and then the controller still watches the former one.
void TFrameZavroClient::WatchShownInstance() {
  // The comparison of ids keeps an instance that is already watched from being selected again at
  // each refresh.
  auto instance = FLiveFlow->FrameLiveProp1->GetSelectedInstance();
  if (instance && FController->Listener().WatchedID() != instance->GetFullID())
    FController->InstanceSelected(*instance);
}

// The live view runs only while this frame is active and its tab is the current one. Activate and
// Deactivate are called on a change of that state alone, so repeated calls do no harm.
void TFrameZavroClient::SyncLiveViewActivation() {
  if (!FLiveFlow || !FPager) return;
  const bool on = IsActive() && FPager->currentIndex() == mpProcessViews;
  if (on && !FLiveFlow->IsActive())
    FLiveFlow->Activate();
  else if (!on && FLiveFlow->IsActive())
    FLiveFlow->Deactivate();
}

// ---------------------------------------------------------------- status

void TFrameZavroClient::ShowStatus(const std::string &text, bool busy) {
  FStatusText->setText(MonitorQStr(text));
  FStatusText->setToolTip(MonitorQStr(text));
  if (busy)
    setCursor(Qt::BusyCursor);
  else
    unsetCursor();
  // Paints at once instead of waiting for the event loop, so the text shows even when a long
  // operation follows directly.
  FStatusBar->repaint();
}

void TFrameZavroClient::ShowProgress(const TMonitorProgress &progress) {
  // The range goes first, since QProgressBar ignores a value outside it. A Max below Min is lifted
  // to Min: 5 and 3 give the range 5 to 5.
  FProgress->setRange(progress.Min, std::max(progress.Min, progress.Max));
  FProgress->setValue(progress.Position);
}

// ---------------------------------------------------------------- deployment

void TFrameZavroClient::AddReloadButton(QToolButton *button, bool resources) {
  // The button takes text, state and click from the shared action, so buttons of one kind behave
  // alike.
  button->setDefaultAction(resources ? FLoadResources : FLoadProcesses);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  FReloadButtons.push_back({button, resources});
  // Gives the new button its menu at once; buttons added before are simply rebuilt too.
  RebuildReloadMenus();
}

std::vector<QToolButton *> TFrameZavroClient::ReloadButtons() const {
  std::vector<QToolButton *> out;
  for (const auto &b : FReloadButtons)
    if (b.Button) out.push_back(b.Button);
  return out;
}

// Runs for a new button and whenever the recent files change. Resource and process buttons draw on
// separate lists.
void TFrameZavroClient::RebuildReloadMenus() {
  for (const auto &b : FReloadButtons) {
    QToolButton *button = b.Button;
    if (!button) continue;
    const bool resources = b.Resources;
    const std::vector<std::string> files =
        resources ? FController->RecentResourceFiles() : FController->RecentProcessFiles();
    if (files.empty()) {
      // deleteLater leaves the menu alive until control is back in the event loop, in case this
      // call comes from one of its own entries.
      if (QMenu *old = button->menu()) old->deleteLater();
      button->setMenu(nullptr);
      // With no recent files the button has no arrow and works as a plain "Load".
      button->setPopupMode(QToolButton::DelayedPopup);
      continue;
    }
    QMenu *menu = button->menu();
    // An existing menu is filled again rather than replaced; a new one belongs to the button and
    // goes with it.
    if (!menu) menu = new QMenu(button);
    // The kind is captured by value, as the loop variable is gone when an entry is chosen.
    FillMenuFromStrings(menu, files, [this, resources](const QString &file) {
      if (resources)
        FController->LoadResourcesFrom(MonitorStdStr(file));
      else
        FController->LoadProcessesFrom(MonitorStdStr(file));
    });
    button->setMenu(menu);
    // Splits the button: its face runs the load action, its arrow opens the recent files.
    button->setPopupMode(QToolButton::MenuButtonPopup);
  }
}

bool TFrameZavroClient::SelectTemplate(const std::string &name, bool start) {
  TZQRLiveDataModel *live = LiveModel();
  // A name the model does not know gives false before any widget is touched.
  if (!live || !live->FindTemplateByName(name)) return false;
  TFrameLiveProp &p = *FLiveFlow->FrameLiveProp1;
  // The model lists it; the chooser may not yet (another page was shown).
  if (p.cbTemplate()->findText(MonitorQStr(name)) < 0) p.RefreshAll();
  // When it still fails the monitor asks for the template list itself.
  auto missing = std::move(p.OnTemplateMissing);
  p.OnTemplateMissing = nullptr;
  const bool selected = p.SelectTemplate(name, start);
  p.OnTemplateMissing = std::move(missing);
  return selected;
}
