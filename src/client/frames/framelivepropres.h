// The property panel of the resources page: the resource filter with
// "Refresh", the host's service summary (its "Status" links start, stop,
// query or kill a service), the services' configuration, the jobs, the
// group's summary and the availability logs. It sends nothing itself: its
// events go to the resources page and the monitor.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qt/zqrframe.h"

class QComboBox;
class QGroupBox;
class QTabWidget;
class QToolBar;
class QToolButton;
class TFrameLivePropJob;
class TFrameLiveServiceProp;
class TFrameMiniProp;
class TFrameZQRLister;
class TZQRGroup;
class TZQRHost;
class TZQRResource;

// What a "Status" link asks for, by the status it shows.
enum : int { scQuery = 0, scStart = 1, scStop = 2, scKill = 3, scNone = -1 };
// "Unknown" query, "Stopped" start, "Started" stop, "TimeOut" kill; any
// other status asks for nothing.
int StatusLinkAction(const std::string &status);

class TFrameLivePropRes : public TFrameLiveAbstract {
  Q_OBJECT
public:
  // Tab indexes of PageControl1.
  enum : int { tabHost = 0, tabConfig = 1, tabJobs = 2, tabGroup = 3, tabLog = 4 };

  explicit TFrameLivePropRes(QWidget *parent = nullptr);

  QGroupBox *GroupBox2() const { return FGroupBox; }
  QToolBar *ToolBar1() const { return FToolBar; }
  QToolButton *BRefresh() const { return FRefresh; }
  QToolButton *BLoad() const { return FLoad; }
  QToolButton *BDelete() const { return FDelete; }
  QComboBox *cbRes() const { return FRes; }
  QTabWidget *PageControl1() const { return FPages; }
  TFrameLiveServiceProp *FrameHostServices() const { return FHostServices; }
  TFrameMiniProp *ConfigPEC() const { return FConfig[0]; }
  TFrameMiniProp *ConfigISD() const { return FConfig[1]; }
  TFrameMiniProp *ConfigRunTime() const { return FConfig[2]; }
  TFrameMiniProp *ConfigSOAPProxy() const { return FConfig[3]; }
  TFrameLivePropJob *FrameLivePropJob1() const { return FJobs; }
  TFrameLiveServiceProp *FrameGroupServices() const { return FGroupServices; }
  TFrameZQRLister *FLHostLog() const { return FHostLog; }
  TFrameZQRLister *FLGroupLog() const { return FGroupLog; }
  QAction *AHostLogRefresh() const { return FHostLogRefresh; }
  QAction *AGroupLogRefresh() const { return FGroupLogRefresh; }

  // Shows the host (none empties the host's tabs); kept by identity.
  void SetHost(TZQRHost *host);
  void SetGroup(TZQRGroup *group);
  std::unique_ptr<TZQRHost> Host() const;
  std::unique_ptr<TZQRGroup> Group() const;
  // The group while the "Group" tab is showing, else the host.
  std::unique_ptr<TZQRResource> GetSelectedResource() const;
  std::string GetResourceFilter() const;
  // The job list chooses the job (now or once it is listed) and the "Jobs"
  // tab shows at the next SetHost.
  void ShowJob(const std::string &jobId);
  // Both log lists read again.
  void RefreshLog();
  // The shown host and group read again (after new service records), the
  // chosen job kept.
  void Refresh();

  // Events (set by the page and the monitor).
  std::function<void(TFrameLivePropRes *sender, const std::string &name, bool update)> OnRefreshResources;
  std::function<void(TFrameLivePropRes *sender, TZQRResource *resource)> OnLogWanted;
  std::function<void(TFrameLivePropRes *sender, TZQRResource *resource)> OnEnableToggle;
  std::function<void(TFrameLivePropRes *sender, int mask, int action, const std::vector<std::string> &hostOIDs)>
      OnServiceControl;

  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void StatusClicked(int mask, TFrameMiniProp *block);
  void FillConfig(TZQRHost *host);
  // The host's services, configuration and (once asked for) the "Jobs" tab.
  void ShowHost(TZQRHost *host);
  void FillFilter(TZQRGroup *group);
  void UpdateLogActions();

  QGroupBox *FGroupBox;
  QToolBar *FToolBar;
  QToolButton *FRefresh;
  QToolButton *FLoad;
  QToolButton *FDelete;
  QComboBox *FRes;
  QTabWidget *FPages;
  TFrameLiveServiceProp *FHostServices;
  TFrameMiniProp *FConfig[4];
  TFrameLivePropJob *FJobs;
  TFrameLiveServiceProp *FGroupServices;
  TFrameZQRLister *FHostLog;
  TFrameZQRLister *FGroupLog;
  QAction *FHostLogRefresh;
  QAction *FGroupLogRefresh;
  std::string FHostOID, FGroupOID;
  bool FShowJobsTab = false;
  bool FFilling = false;
};
