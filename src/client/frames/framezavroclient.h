// The monitor: the Monitor page of the main window. A login page (server,
// SSL, user and password, the local kernel of this machine), then the pages
// Process Table, Process Views and Resources, a status bar with a progress
// bar. The bookkeeping of requests and their continuations lives in the
// monitor controller; this frame binds widgets to it and hosts the pages.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QToolButton>

#include "client/monitorcontroller.h"
#include "qt/zqrframe.h"

class IGuiDispatcher;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class TFrameKVCTable;
class TFrameLiveFlow;
class TFrameKVCResource;
class TFrameUserPass;
class TRootDataObject;
class TZQRLiveDataModel;

class TFrameZavroClient : public TFrameLiveAbstract {
  Q_OBJECT
public:
  // dispatcher: where the session's replies complete (null: the program's).
  explicit TFrameZavroClient(QWidget *parent = nullptr, IGuiDispatcher *dispatcher = nullptr);
  // Stops the listener (a last unsubscribe) and frees the session; no logout.
  ~TFrameZavroClient() override;

  TMonitorController &Controller() { return *FController; }

  // ---- set up by the host window
  // Asks for a file to deploy (filter empty: the window's document filter).
  std::function<bool(const std::string &filter, std::string &fileName)> OnOpenFile;
  // Runs the start dialog on a template; true when closed with OK.
  void SetStartDialog(TMonitorController::TStartDialog dialog);
  // The actions made at set-up: "Load" (processes), "Load" (resources), "Refresh".
  void CreateActions();
  QAction *LoadProcessesAction() const { return FLoadProcesses; }
  QAction *LoadResourcesAction() const { return FLoadResources; }
  QAction *RefreshAction() const { return FRefresh; }
  // A "Load" button of a page: it runs the load action and, while recent
  // files are known, drops down a menu of them.
  void AddReloadButton(QToolButton *button, bool resources);

  // ---- the window's operations
  // The live model's top object the pages show (none: nothing shown).
  void SetRootData(TRootDataObject *root);
  TZQRLiveDataModel *LiveModel() const;
  // A process of the design: its template is selected once the server lists
  // it, and the start dialog opens when start is set.
  void ShowAddress(const std::string &templateName, bool start);
  void UpdatePages();
  void Activate() override;
  void Deactivate() override;

  // ---- components
  QTabWidget *ClientPager() const { return FPager; }
  QWidget *TabLogin() const { return FTabLogin; }
  QWidget *TabTemplate() const { return FTabTemplate; }
  QWidget *TabViews() const { return FTabViews; }
  QWidget *TabResource() const { return FTabResource; }
  TFrameKVCResource *FrameKVCResource1() const { return FResources; }
  QComboBox *CBServer() const { return FServer; }
  QCheckBox *cbSSL() const { return FSSL; }
  TFrameUserPass *FrameUserPass1() const { return FUserPass; }
  QPushButton *BLogin() const { return FLogin; }
  QWidget *PanelRemote() const { return FRemote; }
  QPushButton *BStart() const { return FStart; }
  QPushButton *BStop() const { return FStop; }
  QPlainTextEdit *MemoKernel() const { return FMemoKernel; }
  // The Process Table and Process Views pages.
  TFrameKVCTable *FrameKVCTable1() const { return FTable; }
  TFrameLiveFlow *FrameLiveFlow1() const { return FLiveFlow; }
  QStatusBar *StatusBar() const { return FStatusBar; }
  QProgressBar *ProgressBar() const { return FProgress; }
  // The status bar's panels: the server (only while logged in) and the text.
  QLabel *StatusServer() const { return FStatusServer; }
  QLabel *StatusText() const { return FStatusText; }
  // The reload buttons of the pages' tool bars.
  std::vector<QToolButton *> ReloadButtons() const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QWidget *BuildLoginPage();
  QWidget *BuildTablePage();
  QWidget *BuildViewsPage();
  // The resources page, its events bound to the monitor's operations.
  QWidget *BuildResourcePage();
  void BindController();
  // The pages' events become the monitor's operations.
  void BindProcessPages();
  void RefreshTablePage(TMonitorRefresh what);
  void RefreshViewsPage(TMonitorRefresh what);
  // The instance the live view shows keeps its events coming: a new
  // template list drops the subscription.
  void WatchShownInstance();
  // The live view paints (and merges its actions) only while its page shows.
  void SyncLiveViewActivation();

  void FillLoginPage();
  void CBServerChange();
  void CBServerSelect();
  void BLoginClick();
  void BStartClick();
  void BStopClick();
  // A tab was chosen (click or keyboard): through the controller, which may
  // refuse (logging out asks first).
  void TabChosen(int index);
  void ShowPage(int index);
  void ApplyMode();
  void ShowStatus(const std::string &text, bool busy);
  void ShowProgress(const TMonitorProgress &progress);
  void Refreshed(TMonitorRefresh what, int page);
  void RebuildReloadMenus();
  bool SelectTemplate(const std::string &name, bool start);

  std::unique_ptr<TMonitorController> FController;
  TRootDataObject *FRoot = nullptr;
  bool FSwitching = false;  // the frame itself changes the page
  int FShownPage = mpLogin;

  QTabWidget *FPager = nullptr;
  QWidget *FTabLogin = nullptr;
  QWidget *FTabTemplate = nullptr;
  QWidget *FTabViews = nullptr;
  QWidget *FTabResource = nullptr;
  TFrameKVCResource *FResources = nullptr;
  QComboBox *FServer = nullptr;
  QCheckBox *FSSL = nullptr;
  TFrameUserPass *FUserPass = nullptr;
  QPushButton *FLogin = nullptr;
  QWidget *FRemote = nullptr;
  QPushButton *FStart = nullptr;
  QPushButton *FStop = nullptr;
  QPlainTextEdit *FMemoKernel = nullptr;
  TFrameKVCTable *FTable = nullptr;
  TFrameLiveFlow *FLiveFlow = nullptr;
  QStatusBar *FStatusBar = nullptr;
  QLabel *FStatusServer = nullptr;
  QLabel *FStatusText = nullptr;
  QProgressBar *FProgress = nullptr;

  QAction *FLoadProcesses = nullptr;
  QAction *FLoadResources = nullptr;
  QAction *FRefresh = nullptr;
  struct TReloadButton {
    QPointer<QToolButton> Button;  // a page may go before the monitor
    bool Resources = false;
  };
  std::vector<TReloadButton> FReloadButtons;
};
