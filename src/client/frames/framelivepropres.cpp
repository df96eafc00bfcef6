/*
 * Shows a chosen host and a chosen resource group on tabbed pages: services, configuration, jobs
 * and logs. SetHost and SetGroup store just the OID, and Host() and Group() build a new wrapper
 * from the model on each call, so a node replaced by a reply is picked up. Refresh reads the model
 * again for the stored OIDs, while RefreshLog does the same for the two log lists. User actions
 * leave through the On... callbacks, each tested before it is called. FFilling mutes the filter
 * chooser while it is being filled, and FShowJobsTab holds a wish to see the jobs until a host is
 * shown.
 */
#include "client/frames/framelivepropres.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/frames/framelivepropjob.h"
#include "client/frames/frameliveserviceprop.h"
#include "client/frames/frameminiprop.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrresource.h"
#include "qt/framelister.h"

// Turns the status text into the action its link triggers: a stopped service is started, a started
// one stopped, one that timed out killed. The comparison is exact, and other texts, the empty one
// included, give scNone, which StatusClicked ignores.
int StatusLinkAction(const std::string &status) {
  if (status == "Unknown") return scQuery;
  if (status == "Stopped") return scStart;
  if (status == "Started") return scStop;
  if (status == "TimeOut") return scKill;
  return scNone;
}

namespace {

QToolButton *ResToolButton(QToolBar *bar, const char *name, const QString &text) {
  auto *b = new QToolButton(bar);
  b->setObjectName(name);
  b->setText(text);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  bar->addWidget(b);
  return b;
}

// A log list in a titled box.
TFrameZQRLister *ResLogList(QWidget *parent, QVBoxLayout *layout, const char *name, const QString &title, int kind) {
  auto *box = new QGroupBox(title, parent);
  auto *inner = new QVBoxLayout(box);
  inner->setContentsMargins(2, 2, 2, 2);
  auto *list = new TFrameZQRLister(box);
  list->setObjectName(name);
  list->SetKind(kind);
  // Log entries carry no OID: their time keys the rows.
  list->SetTags(list->ContainerTag(), list->ItemTag(), "TIME");
  inner->addWidget(list);
  layout->addWidget(box, 1);
  return list;
}

}  // namespace

TFrameLivePropRes::TFrameLivePropRes(QWidget *parent) : TFrameLiveAbstract(parent) {
  setObjectName("FrameLivePropRes");
  setMinimumWidth(250);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  FGroupBox = new QGroupBox("Resource Group", this);
  FGroupBox->setObjectName("GroupBox2");
  auto *group = new QVBoxLayout(FGroupBox);
  group->setContentsMargins(2, 2, 2, 2);
  FToolBar = new QToolBar(FGroupBox);
  FToolBar->setObjectName("ToolBar1");
  FRefresh = ResToolButton(FToolBar, "BRefresh", "Refresh");
  FLoad = ResToolButton(FToolBar, "BLoad", "Load");
  FDelete = ResToolButton(FToolBar, "BDelete", "Delete");
  group->addWidget(FToolBar);
  FRes = new QComboBox(FGroupBox);
  FRes->setObjectName("cbRes");
  group->addWidget(FRes);
  layout->addWidget(FGroupBox);
  // Shift held when the button is released asks the server to update first.
  FRefresh->installEventFilter(this);
  // Choosing a name in the box asks for the resources at once, without the server update that
  // Shift requests. FillFilter changes the index too, and FFilling keeps that from becoming a
  // request.
  connect(FRes, &QComboBox::currentIndexChanged, this, [this] {
    if (!FFilling && OnRefreshResources) OnRefreshResources(this, GetResourceFilter(), false);
  });

  FPages = new QTabWidget(this);
  FPages->setObjectName("PageControl1");
  layout->addWidget(FPages, 1);

  FHostServices = new TFrameLiveServiceProp(FPages);
  FHostServices->setObjectName("FrameHostServices");
  // The order of the addTab calls fixes the page indexes: Host 0, Config 1, Jobs 2, Group 3, Log
  // 4. tabJobs and tabGroup are used as such indexes, so moving a page means adapting them.
  FPages->addTab(FHostServices, "Host");

  auto *config = new QScrollArea(FPages);
  config->setObjectName("TabConfiguration");
  config->setWidgetResizable(true);
  config->setFrameShape(QFrame::NoFrame);
  auto *configInner = new QWidget(config);
  auto *configLayout = new QVBoxLayout(configInner);
  configLayout->setContentsMargins(0, 0, 0, 0);
  // Names, titles and the tags in FillConfig are matched by position alone: PEC, ISD, runtime,
  // SOAP proxy. A change of order has to be made in all three.
  const char *const configNames[4] = {"ConfigPEC", "ConfigISD", "ConfigRunTime", "ConfigSOAPProxy"};
  const char *const configTitles[4] = {"PEC Configuration", "ISD Configuration", "Runtime Configuration",
                                       "SOAP Proxy Configuration"};
  for (int i = 0; i < 4; ++i) {
    FConfig[i] = new TFrameMiniProp(configInner);
    FConfig[i]->setObjectName(configNames[i]);
    FConfig[i]->SetTitle(configTitles[i]);
    configLayout->addWidget(FConfig[i]);
  }
  configLayout->addStretch(1);
  config->setWidget(configInner);
  FPages->addTab(config, "Config");

  FJobs = new TFrameLivePropJob(FPages);
  FJobs->setObjectName("FrameLivePropJob1");
  FPages->addTab(FJobs, "Jobs");

  FGroupServices = new TFrameLiveServiceProp(FPages);
  FGroupServices->setObjectName("FrameGroupServices");
  FPages->addTab(FGroupServices, "Group");

  auto *logs = new QWidget(FPages);
  logs->setObjectName("TabLog");
  auto *logLayout = new QVBoxLayout(logs);
  logLayout->setContentsMargins(0, 0, 0, 0);
  FHostLog = ResLogList(logs, logLayout, "FLHostLog", "Host Availability Log", 11);
  FGroupLog = ResLogList(logs, logLayout, "FLGroupLog", "Group Log", 12);
  FPages->addTab(logs, "Log");

  FHostLogRefresh = new QAction("Refresh", this);
  FHostLogRefresh->setObjectName("A_HostLogRefresh");
  FHostLog->AddToolButton(FHostLogRefresh);
  connect(FHostLogRefresh, &QAction::triggered, this, [this] {
    // The host is looked up at the click, not when the action is made, so the request goes to the
    // current one. The wrapper lives only for the duration of the callback.
    if (auto h = Host(); h && OnLogWanted) OnLogWanted(this, h.get());
  });
  FGroupLogRefresh = new QAction("Refresh", this);
  FGroupLogRefresh->setObjectName("A_GroupLogRefresh");
  FGroupLog->AddToolButton(FGroupLogRefresh);
  connect(FGroupLogRefresh, &QAction::triggered, this, [this] {
    if (auto g = Group(); g && OnLogWanted) OnLogWanted(this, g.get());
  });

  // The "Status" row of each service is a link with the service's bit.
  const std::pair<TFrameMiniProp *, int> links[] = {{FHostServices->FramePEC(), 1},
                                                     {FHostServices->FrameRT(), 2},
                                                     {FHostServices->FrameISD(), 8},
                                                     {FHostServices->FrameSOAPXY(), 4}};
  for (const auto &[block, mask] : links) {
    // A plain copy for the lambda, since structured bindings cannot be captured before C++20.
    const int bit = mask;
    block->AddLink("Status", [this, bit](TFrameMiniProp *frame) { StatusClicked(bit, frame); });
  }
  FHostServices->OnEnabledClick = [this](TFrameLiveServiceProp *) {
    if (auto h = Host(); h && OnEnableToggle) OnEnableToggle(this, h.get());
  };
  FGroupServices->OnEnabledClick = [this](TFrameLiveServiceProp *) {
    if (auto g = Group(); g && OnEnableToggle) OnEnableToggle(this, g.get());
  };
  // Hands the record to the jobs page, which lists its jobs at once; the visible page does not
  // change here.
  FHostServices->OnServiceJobs = [this](TFrameLiveServiceProp *, TZQRSysComponentObject *record) {
    FJobs->AddService(record);
  };
  // No host or group is set yet, so both refresh actions start out disabled.
  UpdateLogActions();
}

// Watches the mouse release itself because the modifiers and the position are needed. A release
// outside the button, after dragging off it, asks for nothing. The event is still passed on, so
// the button gets its release and does not stay pressed.
bool TFrameLivePropRes::eventFilter(QObject *watched, QEvent *event) {
  if (watched == FRefresh && event->type() == QEvent::MouseButtonRelease) {
    auto *e = static_cast<QMouseEvent *>(event);
    if (e->button() == Qt::LeftButton && FRefresh->rect().contains(e->position().toPoint()) && OnRefreshResources)
      OnRefreshResources(this, GetResourceFilter(), e->modifiers() & Qt::ShiftModifier);
  }
  return TFrameLiveAbstract::eventFilter(watched, event);
}

// Gives none when no host is set or when its OID is no longer in the model, so callers have to
// test the result even after SetHost.
std::unique_ptr<TZQRHost> TFrameLivePropRes::Host() const {
  if (!Model() || FHostOID.empty()) return nullptr;
  pugi::xml_node n = Model()->FindNodeByOID(FHostOID);
  return n ? As<TZQRHost>(Model()->ObjectForNode(n)) : nullptr;
}

std::unique_ptr<TZQRGroup> TFrameLivePropRes::Group() const {
  if (!Model() || FGroupOID.empty()) return nullptr;
  pugi::xml_node n = Model()->FindNodeByOID(FGroupOID);
  return n ? As<TZQRGroup>(Model()->ObjectForNode(n)) : nullptr;
}

// The group counts only while its own page is in front; on the other pages, the log page included,
// the host is the selected resource.
std::unique_ptr<TZQRResource> TFrameLivePropRes::GetSelectedResource() const {
  if (FPages->currentIndex() == tabGroup) return Group();
  return Host();
}

// The text is passed on as shown: "any" for the first item, or an empty string while no group has
// filled the box.
std::string TFrameLivePropRes::GetResourceFilter() const { return FRes->currentText().toStdString(); }

// The model is set first, because Host() resolves the new OID in it. The job slots still point at
// the previous host and are emptied before the new one is shown. A null host clears the page and
// asks for no log.
void TFrameLivePropRes::SetHost(TZQRHost *host) {
  if (host && Model() != host->Model()) SetModel(host->Model());
  FHostOID = host ? host->GetOID() : std::string();
  FJobs->ResetServices();
  if (host) FHostServices->SetResource(host);
  else FHostServices->ClearResource();
  ShowHost(host);
  FHostLog->SetDataObject(host);
  UpdateLogActions();
  // The log is requested only if the host's node has no RESLOG child yet; choosing a host whose
  // log is already in the model sends nothing.
  if (host && !host->Node().child("RESLOG") && OnLogWanted) OnLogWanted(this, host);
}

void TFrameLivePropRes::ShowHost(TZQRHost *host) {
  FHostServices->Refresh();
  FillConfig(host);
  // The flag works once and only with a host: without one it stays set and takes effect at the
  // next host shown.
  if (host && FShowJobsTab) {
    FShowJobsTab = false;
    FPages->setCurrentIndex(tabJobs);
  }
}

void TFrameLivePropRes::Refresh() {
  std::unique_ptr<TZQRHost> host = Host();
  // The order matters: ResetServices empties the chooser, so the current job name has to be saved
  // first. The slots then stay empty until OnServiceJobs hands over records again, and the saved
  // name is chosen from that listing. The log lists are left to RefreshLog.
  FJobs->KeepChoice();
  FJobs->ResetServices();
  ShowHost(host.get());
  FGroupServices->Refresh();
  UpdateLogActions();
}

// Each block gets its rows from INFOS/<tag>/CFG/PARAM. With no host, or a service without that
// branch, the lists stay empty and SetRows is still called, so values of the previous host do not
// remain.
void TFrameLivePropRes::FillConfig(TZQRHost *host) {
  static const char *const tags[4] = {"PECINFO", "ISDINFO", "RTINFO", "SOAPXYINFO"};
  for (int i = 0; i < 4; ++i) {
    std::vector<std::string> names, values;
    if (host)
      for (pugi::xml_node p : host->Node().child("INFOS").child(tags[i]).child("CFG").children("PARAM")) {
        names.push_back(p.attribute("NAME").as_string());
        values.push_back(p.attribute("VALUE").as_string());
      }
    FConfig[i]->SetRows(names, values);
  }
}

// Works like SetHost, with the model and OID set before anything looks the group up, and
// additionally refills the filter chooser.
void TFrameLivePropRes::SetGroup(TZQRGroup *group) {
  if (group && Model() != group->Model()) SetModel(group->Model());
  FGroupOID = group ? group->GetOID() : std::string();
  if (group) FGroupServices->SetResource(group);
  else FGroupServices->ClearResource();
  FGroupServices->Refresh();
  FGroupLog->SetDataObject(group);
  FillFilter(group);
  UpdateLogActions();
  if (group && !group->Node().child("RESLOG") && OnLogWanted) OnLogWanted(this, group);
}

// The names come not from the group itself but from its sibling GROUP called "__group__", whose
// RESITEMS are listed after "any". Without a group the box stays empty.
void TFrameLivePropRes::FillFilter(TZQRGroup *group) {
  FFilling = true;
  FRes->clear();
  if (group) {
    FRes->addItem("any");
    pugi::xml_node all =
        group->Node().parent().find_child_by_attribute("GROUP", "NAME", "__group__");
    for (pugi::xml_node r : all.child("RESITEMS").children("RES"))
      FRes->addItem(QString::fromStdString(r.attribute("NAME").as_string()));
    // Preselects the group's own name. With RES entries A and B and group B the box holds any, A,
    // B and index is 2; a group that is not among them falls back to 0, "any".
    const int index = FRes->findText(QString::fromStdString(group->GetName()));
    FRes->setCurrentIndex(index >= 0 ? index : 0);
  }
  FFilling = false;
}

// Has to run after each change of FHostOID or FGroupOID, since text and enabled state follow what
// the two lookups find at that moment.
void TFrameLivePropRes::UpdateLogActions() {
  auto host = Host();
  auto group = Group();
  FHostLogRefresh->setText(host ? QString("Refresh %1").arg(QString::fromStdString(host->GetName())) : "Refresh");
  FHostLogRefresh->setEnabled(host != nullptr);
  FGroupLogRefresh->setText(group ? QString("Refresh %1").arg(QString::fromStdString(group->GetName())) : "Refresh");
  FGroupLogRefresh->setEnabled(group != nullptr);
}

// A job already listed is chosen now, otherwise its name waits for a listing. The page itself
// changes only at the next SetHost or Refresh that finds a host, so call this before them.
void TFrameLivePropRes::ShowJob(const std::string &jobId) {
  FJobs->SelectJob(jobId);
  FShowJobsTab = true;
}

// Reloads both lists whichever page is in front, and leaves services, configuration and jobs as
// they are.
void TFrameLivePropRes::RefreshLog() {
  FHostLog->Reload();
  FGroupLog->Reload();
}

// The mask says which service is meant, the block's own "Status" row what to do. A click on the
// PEC block showing "Stopped" becomes mask 1 with scStart, sent for a list holding just the
// current host's OID.
void TFrameLivePropRes::StatusClicked(int mask, TFrameMiniProp *block) {
  const int action = StatusLinkAction(block->GetValue("Status"));
  if (action == scNone || FHostOID.empty()) return;
  if (OnServiceControl) OnServiceControl(this, mask, action, {FHostOID});
}
