// The monitor's "Resources" page: every host of the live model as a pie, a
// bar row or quadrants with its load, jobs and memory; drop-down buttons that
// enable, disable, rejuvenate, refresh, start, stop and kill the selected
// hosts' services through the service panel; "View" steps through the six
// looks. Enabling, deleting and rejuvenating are left to the monitor frame
// through the page's events.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "qt/zqrframe.h"
#include "views/core/resourcepage.h"

class QAction;
class QActionGroup;
class QMenu;
class QPainter;
class QSplitter;
class QTimer;
class QToolBar;
class QToolButton;
class TFrameLivePropRes;
class TFramePECProxy;
class TFrameThumbGrid;
class TZavroClient;
class TZQRHost;
class TZQRLiveDataModel;
class TZQRResource;

// Replays a host picture on a canvas; font sizes are taken relative to the
// canvas's font.
void PaintHostPicture(QPainter &canvas, const THostPicture &picture);

class TFrameKVCResource : public TFrameLiveAbstract {
  Q_OBJECT
public:
  using TResourceEvent = std::function<void(TFrameKVCResource *sender, TZQRResource *resource)>;

  explicit TFrameKVCResource(QWidget *parent = nullptr);
  ~TFrameKVCResource() override;

  TFrameLivePropRes *FrameLivePropRes1() const { return FProps; }
  QSplitter *Splitter1() const { return FSplitter; }
  QWidget *Panel1() const { return FPanel; }
  TFrameThumbGrid *FrameThumbGrid1() const { return FGrid; }
  TFramePECProxy *FramePECProxy1() const { return FProxy; }
  QToolBar *ToolBar1() const { return FToolBar; }
  QToolButton *BEnable() const { return FButtons[rmEnable]; }
  QToolButton *BRefresh() const { return FButtons[rmRefresh]; }
  QToolButton *BStart() const { return FButtons[rmStart]; }
  QToolButton *BStop() const { return FButtons[rmStop]; }
  QToolButton *BKill() const { return FButtons[rmKill]; }
  QToolButton *BView() const { return FButtons[rmView]; }
  QMenu *PopupEnable() const { return FMenus[rmEnable]; }
  QMenu *PopupRefresh() const { return FMenus[rmRefresh]; }
  QMenu *PopupStart() const { return FMenus[rmStart]; }
  QMenu *PopupStop() const { return FMenus[rmStop]; }
  QMenu *PopupKill() const { return FMenus[rmKill]; }
  QMenu *PopupView() const { return FMenus[rmView]; }
  // The entry of a menu by its caption; null when there is none.
  QAction *MenuEntry(int menu, const QString &caption) const;
  QAction *ASelectAll() const { return FSelectAll; }
  QAction *ADelete() const { return FDelete; }

  // The document element of a live model; none unbinds. The service panel
  // gets the model, then the hosts are listed.
  void SetRootData(TDataObject *top);
  TZQRLiveDataModel *LiveModel() const;
  // The monitor's session; the service panel uses it when the settings say
  // "Tunnel through server" (not owned).
  void SetClient(TZavroClient *client) { FClient = client; }
  TZavroClient *Client() const { return FClient; }

  // Lists the hosts under RESOURCES by their names up to the first ".".
  void RefreshHosts();
  // Selects the host of that name (up to its first "."), refreshes the
  // selection's program execution client and, with a job id, has the
  // property panel show that job.
  void SelectHost(const std::string &name, const std::string &jobId);
  // The selected host (the current item when selected, else the last
  // selected one); none without a selection.
  std::unique_ptr<TZQRHost> SelectedHost() const;

  // The widest texts of the hosts' bar rows in the grid's item font; the
  // bar looks lay out their columns by them.
  TBarTextWidths BarTextWidths() const;
  // What an item of the grid shows of its host in the current look, in a
  // rectangle of the item's size.
  THostPicture ItemPicture(pugi::xml_node host, const QRect &rect) const;

  int ViewMode() const { return FViewMode; }
  void SetViewMode(int mode);
  // "View": the next of the six looks.
  void NextViewMode() { SetViewMode(NextResourceViewMode(FViewMode)); }

  // Deletes through OnDeleteResource: the property panel's resource (the
  // group while its tab shows), or each selected host when two or more are
  // selected, after a question.
  void Delete();

  TResourceEvent OnEnableResource;
  TResourceEvent OnDeleteResource;
  TResourceEvent OnRejuvenateResource;
  // What a service request came to, for the monitor's status line.
  std::function<void(TFrameKVCResource *sender, const std::string &text)> OnStatusText;

  // While the "Jobs" tab of the property panel shows a host, its program
  // execution client is asked again at this interval, so the job list
  // follows the server.
  static constexpr int kJobWatchMs = 3000;
  // Asks now, as the interval does; false when nothing is watched.
  bool WatchJobs();

  void OnModelRefresh(TDataObject *object) override;

private:
  void BuildMenus();
  void EntryChosen(int menu, QAction *action);
  void RunEntry(int menu, int mask, const QString &caption);
  // Runs the operation on each selected host, last first.
  void ForSelectedHosts(const std::function<void(TZQRHost &host)> &operation);
  void SelectionChanged();
  void NewData(TZQRHost *host);
  // A "Status" link of the property panel: 0 query, 1 start, 2 stop, 3 kill.
  void ServiceControl(int mask, int action, const std::vector<std::string> &hostOIDs);
  // The service panel sends through the session when the settings say so.
  void PrepareProxy();
  void UpdateDelete();
  void DrawThumb(QPainter &canvas, pugi::xml_node object, const QRect &rect);
  void DrawHeader(QPainter &canvas, const QRect &rect);
  void GridResized();
  TResourceColors Colors() const;

  TFrameLivePropRes *FProps;
  QSplitter *FSplitter;
  QWidget *FPanel;
  TFrameThumbGrid *FGrid;
  TFramePECProxy *FProxy;
  QToolBar *FToolBar;
  std::array<QToolButton *, ResourceMenuCount> FButtons{};
  std::array<QMenu *, ResourceMenuCount> FMenus{};
  QActionGroup *FViewGroup = nullptr;
  QAction *FSelectAll = nullptr;
  QAction *FDelete = nullptr;
  TZavroClient *FClient = nullptr;
  int FViewMode = rvLoadMemPie;
  QTimer *FJobWatch = nullptr;
  // Measured again after the hosts or their figures changed.
  mutable bool FBarTextsValid = false;
  mutable TBarTextWidths FBarTexts;
};
