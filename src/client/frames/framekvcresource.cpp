/*
 * Lays out a property panel beside a tool bar, a grid of hosts and a service panel, and wires them
 * together through callbacks. Picking hosts in the grid runs SelectionChanged, which feeds the
 * property panel and sets the buttons; menu entries, status links and a timer hand requests to the
 * service panel, whose answers come back through NewData. The grid holds XML nodes of the model,
 * and host objects are made from them for the length of a call, so a replaced document has to be
 * followed by RefreshHosts. The bar looks share cached text widths that must be invalidated before
 * they are measured or painted again.
 */
#include "client/frames/framekvcresource.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QActionGroup>
#include <QTabWidget>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/frames/framelivepropres.h"
#include "client/frames/pecproxy.h"
#include "model/base/dbg.h"
#include "model/base/uiprompter.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrresource.h"
#include "qt/framethumbgrid.h"
#include "shell/formoptions.h"

namespace {

QColor ToQColor(const TRGB &c) { return QColor(c.r, c.g, c.b); }
TRGB ToRGB(const QColor &c) { return MakeRGB(c.red(), c.green(), c.blue()); }

// QRect::right() and bottom() name the last pixel inside, while TRect's edges lie one past it. A
// QRect at 10 with width 100 has right() 109 and becomes Right 110, which ToQRect turns back into
// width 100.
TRect ToTRect(const QRect &r) { return MakeRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1); }
// A rectangle whose edges have crossed becomes an empty one instead of getting a negative size.
QRect ToQRect(const TRect &r) { return QRect(r.Left, r.Top, std::max(0, r.Right - r.Left), std::max(0, r.Bottom - r.Top)); }
// The outline of a shape lies inside its rectangle whatever the pen's width.
QRectF OutlineRect(const TRect &r, int penWidth) {
  // The stroke is centred on the outline, so the outline moves in by half the pen. A shape from 0
  // to 100 with a pen of 3 starts at 1.5 and is 97 wide, and its stroke then covers exactly 0 to
  // 100. A pen of 0 leaves the rectangle as it is.
  const double half = penWidth / 2.0;
  return QRectF(r.Left + half, r.Top + half, std::max(0.0, r.Right - r.Left - 2 * half),
                std::max(0.0, r.Bottom - r.Top - 2 * half));
}

// The host's name up to its first ".".
std::string ShortHostName(const std::string &name) { return name.substr(0, name.find('.')); }

// Qt measures arcs in sixteenths of a degree: 90 becomes 1440. Rounding keeps the nearest step, so
// 33.3 degrees (532.8) gives 533 and not 532.
int QtAngle(double degrees) { return static_cast<int>(std::lround(degrees * 16)); }

}  // namespace

// Shapes are painted in list order, so a later one covers an earlier one. The painter's state is
// saved and restored around the loop, so the caller gets back its own pen, brush, font and hints.
void PaintHostPicture(QPainter &canvas, const THostPicture &picture) {
  // Each text starts from this font and not from the previous text's, so size changes do not add
  // up from shape to shape.
  const QFont base = canvas.font();
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, true);
  for (const THostShape &s : picture) {
    // Text is left out because its branch sets a pen from s.Pen itself, whether or not HasPen is
    // set.
    if (s.HasPen && s.Kind != TShapeKind::Text) {
      QPen pen(ToQColor(s.Pen));
      // A width below 1 is raised to 1 here and again in penWidth below; the two must agree, or
      // the outline would be inset by a different amount than it is stroked.
      pen.setWidth(std::max(1, s.PenWidth));
      canvas.setPen(pen);
    } else {
      canvas.setPen(Qt::NoPen);
    }
    canvas.setBrush(s.HasBrush ? QBrush(ToQColor(s.Brush)) : QBrush(Qt::NoBrush));
    const int penWidth = s.HasPen ? std::max(1, s.PenWidth) : 0;
    switch (s.Kind) {
    case TShapeKind::Ellipse:
      canvas.drawEllipse(OutlineRect(s.Rect, penWidth));
      break;
    case TShapeKind::Pie:
      // An empty slice is skipped, since outlining it could still leave a line along the radius.
      if (s.SpanAngle != 0) canvas.drawPie(OutlineRect(s.Rect, penWidth), QtAngle(s.StartAngle), QtAngle(s.SpanAngle));
      break;
    case TShapeKind::Rectangle:
      if (s.HasBrush && !s.HasPen) {
        // A plain fill is drawn without antialiasing, so its edges fall on whole pixels and
        // neighbouring fills meet without a pale seam. The hint is switched back on for the shapes
        // that follow.
        canvas.setRenderHint(QPainter::Antialiasing, false);
        canvas.fillRect(ToQRect(s.Rect), ToQColor(s.Brush));
        canvas.setRenderHint(QPainter::Antialiasing, true);
      } else {
        canvas.drawRect(OutlineRect(s.Rect, penWidth));
      }
      break;
    case TShapeKind::Line:
      // Without antialiasing a thin horizontal or vertical line stays sharp instead of being
      // spread over two rows or columns of pixels.
      canvas.setRenderHint(QPainter::Antialiasing, false);
      canvas.drawLine(s.Rect.Left, s.Rect.Top, s.Rect.Right, s.Rect.Bottom);
      canvas.setRenderHint(QPainter::Antialiasing, true);
      break;
    case TShapeKind::Text: {
      QFont font = base;
      // An absolute size wins over a relative one. A delta of -2 on a 9 point font gives 7, never
      // less than 1; it is ignored when the base font was sized in pixels, because pointSize() is
      // then -1.
      if (s.FontSize > 0) font.setPointSize(s.FontSize);
      else if (s.FontDelta != 0 && base.pointSize() > 0) font.setPointSize(std::max(1, base.pointSize() + s.FontDelta));
      canvas.setFont(font);
      canvas.setPen(ToQColor(s.Pen));
      int flags = Qt::TextSingleLine;
      flags |= (s.Align & stHCenter) ? Qt::AlignHCenter : Qt::AlignLeft;
      // Bottom wins when both vertical flags are set, and neither flag means top.
      flags |= (s.Align & stBottom) ? Qt::AlignBottom : (s.Align & stVCenter) ? Qt::AlignVCenter : Qt::AlignTop;
      canvas.drawText(ToQRect(s.Rect), flags, QString::fromStdString(s.Text));
      canvas.setFont(base);
      break;
    }
    }
  }
  canvas.restore();
}

// The order matters: the child widgets come first, then the callbacks that use them, then the
// menus, and last SetViewMode and SelectionChanged, which read FMenus and FButtons. The widgets
// belong to their Qt parents, so the fields are plain pointers.
TFrameKVCResource::TFrameKVCResource(QWidget *parent) : TFrameLiveAbstract(parent) {
  setObjectName("FrameKVCResource");
  auto *outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  FSplitter = new QSplitter(Qt::Horizontal, this);
  FSplitter->setObjectName("Splitter1");
  // Neither side can be dragged down to nothing.
  FSplitter->setChildrenCollapsible(false);
  outer->addWidget(FSplitter);

  FProps = new TFrameLivePropRes(FSplitter);
  FProps->setObjectName("FrameLivePropRes1");
  FSplitter->addWidget(FProps);

  FPanel = new QWidget(FSplitter);
  FPanel->setObjectName("Panel1");
  auto *panel = new QVBoxLayout(FPanel);
  panel->setContentsMargins(0, 0, 0, 0);
  panel->setSpacing(0);
  FToolBar = new QToolBar(FPanel);
  FToolBar->setObjectName("ToolBar1");
  FToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  panel->addWidget(FToolBar);
  FGrid = new TFrameThumbGrid(FPanel);
  FGrid->setObjectName("FrameThumbGrid1");
  panel->addWidget(FGrid, 1);
  FProxy = new TFramePECProxy(FPanel);
  FProxy->setObjectName("FramePECProxy1");
  // The panel starts hidden; the page uses it to send requests and to hear of their results.
  FProxy->hide();
  panel->addWidget(FProxy);
  FSplitter->addWidget(FPanel);
  // Extra width goes to the grid's side when the window grows, since the property side keeps a
  // stretch factor of 0.
  FSplitter->setStretchFactor(FSplitter->indexOf(FPanel), 1);
  // The property side opens wide enough for its dates and figures.
  FSplitter->setSizes({360, 640});

  FGrid->OnDrawThumb = [this](TFrameThumbGrid *, QPainter &canvas, pugi::xml_node object, const QRect &rect) {
    DrawThumb(canvas, object, rect);
  };
  FGrid->OnDrawHeader = [this](TFrameThumbGrid *, QPainter &canvas, const QRect &rect) { DrawHeader(canvas, rect); };
  FGrid->OnSelectionChanged = [this](TFrameThumbGrid *) { SelectionChanged(); };
  FGrid->OnResize = [this](TFrameThumbGrid *) { GridResized(); };
  FProxy->OnResourceChanged = [this](TZQRHost *host) { NewData(host); };
  FProxy->OnOutcome = [this](const QString &text) {
    if (OnStatusText) OnStatusText(this, text.toStdString());
  };
  // The job list follows the server while it shows; a tab change to it asks at once.
  FJobWatch = new QTimer(this);
  FJobWatch->setObjectName("JobWatch");
  FJobWatch->setInterval(kJobWatchMs);
  connect(FJobWatch, &QTimer::timeout, this, [this] { WatchJobs(); });
  // The timer runs as long as the page lives. WatchJobs decides at each tick whether there is
  // anything to ask, so nothing has to start or stop it when tabs or visibility change.
  FJobWatch->start();
  FProps->OnServiceControl = [this](TFrameLivePropRes *, int mask, int action, const std::vector<std::string> &hosts) {
    ServiceControl(mask, action, hosts);
  };
  connect(FProps->PageControl1(), &QTabWidget::currentChanged, this, [this] {
    // The resource that "Delete" acts on depends on the tab shown, so the action is updated
    // together with the tab.
    UpdateDelete();
    WatchJobs();
  });

  BuildMenus();

  TFrameActionDef all;
  all.Name = "A_ResSelectAll";
  all.Caption = "Select All";
  all.Shortcut = QKeySequence(Qt::CTRL | Qt::Key_A);
  all.Menu = "Edit";
  all.Execute = [this] { FGrid->SelectAll(); };
  FSelectAll = AddFrameAction(all);

  FDelete = new QAction("Delete", this);
  FDelete->setObjectName("A_ResDelete");
  connect(FDelete, &QAction::triggered, this, [this] { Delete(); });
  FProps->BDelete()->setDefaultAction(FDelete);

  // FViewMode already holds this mode, but only the call gives the grid its appearance and checks
  // the menu entry. SelectionChanged then disables the entries that need a host.
  SetViewMode(rvLoadMemPie);
  SelectionChanged();
}

// The child widgets outlive this body: the QWidget base deletes them after this class's own
// members are destroyed, so a callback at that point would run on a half-destroyed page.
TFrameKVCResource::~TFrameKVCResource() {
  // The grid and the panel call back into the page while they go.
  FGrid->OnDrawThumb = nullptr;
  FGrid->OnDrawHeader = nullptr;
  FGrid->OnSelectionChanged = nullptr;
  FGrid->OnResize = nullptr;
  FProxy->OnResourceChanged = nullptr;
  FProxy->OnOutcome = nullptr;
  FProps->OnServiceControl = nullptr;
}

// Asks only while the page is visible, the "Jobs" tab is in front and the service panel is idle,
// so ticks do not pile up behind a slow answer. True means that a request was handed over, not
// that it succeeded.
bool TFrameKVCResource::WatchJobs() {
  if (!isVisible() || FProps->PageControl1()->currentIndex() != TFrameLivePropRes::tabJobs || FProxy->IsBusy())
    return false;
  std::unique_ptr<TZQRHost> host = FProps->Host();
  if (!host || !LiveModel()) return false;
  PrepareProxy();
  FProxy->QueryServicesQuietly(*host, rsPEC);
  return true;
}

// The index m ties a menu to its button and to its list in ResourceMenuEntries. Actions are added
// in the order of the entries, separators included; SelectionChanged matches the two by position
// and would enable the wrong ones if that order changed.
void TFrameKVCResource::BuildMenus() {
  static const char *const buttonNames[ResourceMenuCount] = {"BEnable", "BRefresh", "BStart",
                                                             "BStop",   "BKill",    "BView"};
  static const char *const menuNames[ResourceMenuCount] = {"PopupEnable", "PopupRefresh", "PopupStart",
                                                           "PopupStop",   "PopupKill",    "PopupView"};
  FViewGroup = new QActionGroup(this);
  FViewGroup->setExclusive(true);
  for (int m = 0; m < ResourceMenuCount; ++m) {
    auto *menu = new QMenu(this);
    menu->setObjectName(menuNames[m]);
    FMenus[m] = menu;
    for (const TResourceMenuEntry &e : ResourceMenuEntries(m)) {
      // An entry without a caption stands for a separator. It still takes up a place among the
      // menu's actions.
      if (e.Caption.empty()) {
        menu->addSeparator();
        continue;
      }
      QAction *a = menu->addAction(QString::fromStdString(e.Caption));
      // In the view menu the mask is the view mode, and SetViewMode finds the entry to check by
      // this value.
      a->setData(e.Mask);
      if (m == rmView) {
        a->setCheckable(true);
        FViewGroup->addAction(a);
        const int mode = e.Mask;
        connect(a, &QAction::triggered, this, [this, mode] { SetViewMode(mode); });
      } else {
        const int mask = e.Mask;
        // The caption is copied along because RunEntry tells the entries of the enable menu apart
        // by it and not by the mask.
        const QString caption = a->text();
        connect(a, &QAction::triggered, this, [this, m, mask, caption] { RunEntry(m, mask, caption); });
      }
    }
    connect(menu, &QMenu::triggered, this, [this, m](QAction *a) { EntryChosen(m, a); });
    auto *button = new QToolButton(FToolBar);
    button->setObjectName(buttonNames[m]);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A click on the button runs its default action; the arrow beside it opens the menu.
    button->setPopupMode(QToolButton::MenuButtonPopup);
    button->setMenu(menu);
    if (m == rmView) {
      // "View" steps to the next look; the menu picks one.
      button->setText("View");
      connect(button, &QToolButton::clicked, this, [this] { NextViewMode(); });
    } else {
      // The first entry is the default until the user picks another, so each of these menus needs
      // at least one entry and must not begin with a separator.
      button->setDefaultAction(menu->actions().first());
    }
    FToolBar->addWidget(button);
    FButtons[m] = button;
  }
}

QAction *TFrameKVCResource::MenuEntry(int menu, const QString &caption) const {
  if (menu < 0 || menu >= ResourceMenuCount) return nullptr;
  for (QAction *a : FMenus[menu]->actions())
    if (!a->isSeparator() && a->text() == caption) return a;
  return nullptr;
}

// The view menu is left out because its button keeps the text "View" and a click handler of its
// own.
void TFrameKVCResource::EntryChosen(int menu, QAction *action) {
  // The button repeats the last choice.
  if (menu != rmView && action && !action->isSeparator()) FButtons[menu]->setDefaultAction(action);
}

// Null both without a model and with a model of another type, so a null here does not mean that
// Model() is null too.
TZQRLiveDataModel *TFrameKVCResource::LiveModel() const { return dynamic_cast<TZQRLiveDataModel *>(Model()); }

// SetModel has to come first, since LiveModel and RefreshHosts both read the page's model. A null
// top leads to an empty grid.
void TFrameKVCResource::SetRootData(TDataObject *top) {
  SetModel(top ? top->Model() : nullptr);
  FProxy->SetLiveModel(LiveModel());
  RefreshHosts();
}

void TFrameKVCResource::OnModelRefresh(TDataObject *object) {
  // A whole new document (a login, a loaded resource file) drops the hosts
  // the grid holds.
  if (!object) RefreshHosts();
}

// Without a model, or without a RESOURCES element, the list stays empty and the grid is cleared.
// The short name is also the key by which SelectHost and NewData find an item: "node1.lab" is
// listed and looked up as "node1".
void TFrameKVCResource::RefreshHosts() {
  // Cleared before GridResized below, which would otherwise lay out the new hosts by the old ones'
  // widths.
  FBarTextsValid = false;
  TNamedNodes items;
  if (TDataModel *m = Model())
    for (pugi::xml_node host : m->DocumentElement().child("RESOURCES").children("HOST"))
      items.emplace_back(ShortHostName(host.attribute("NAME").as_string()), host);
  FGrid->SetItems(items);
  GridResized();
  std::unique_ptr<TZQRGroup> group;
  if (TDataModel *m = Model())
    if (pugi::xml_node g = m->DocumentElement().child("RESOURCES").child("GROUP"))
      group = As<TZQRGroup>(m->ObjectForNode(g));
  // A document without a GROUP passes null, so the panel does not go on showing the group of the
  // previous one.
  FProps->SetGroup(group.get());
  UpdateDelete();
}

void TFrameKVCResource::SelectHost(const std::string &name, const std::string &jobId) {
  // The job is remembered first, so the selection shows it on the "Jobs" tab.
  if (!jobId.empty()) FProps->ShowJob(jobId);
  // The refresh below works on the grid's selection and not on the name, so the host has to be
  // selected first.
  FGrid->SelectObject(ShortHostName(name));
  RunEntry(rmRefresh, rsPEC, QString());
}

// The count is checked first because back() needs a selection that is not empty. The current item
// can be unselected, so it is used only after IsSelected confirms it. The caller owns the returned
// object.
std::unique_ptr<TZQRHost> TFrameKVCResource::SelectedHost() const {
  if (!Model() || FGrid->GetSelectedCount() == 0) return nullptr;
  pugi::xml_node node;
  const int current = FGrid->Current();
  if (current >= 0 && FGrid->IsSelected(current)) node = FGrid->Items()[current].second;
  else node = FGrid->GetSelection().back().second;
  return As<TZQRHost>(Model()->ObjectForNode(node));
}

// A mode outside the known range falls back to rvLoadMemPie.
void TFrameKVCResource::SetViewMode(int mode) {
  if (mode < 0 || mode >= ResourceViewModeCount) mode = rvLoadMemPie;
  FViewMode = mode;
  // The look sets the size of the item font, and the widths are measured in that font.
  FBarTextsValid = false;
  const int width = FGrid->DGrid()->viewport()->width();
  const TResourceAppearance look = ResourceAppearance(mode, width);
  FGrid->SetAppearance(look.Rows ? tgList : tgThumbs, look.CellWidth, look.FontSize, look.ThumbHeight);
  // Runs after SetAppearance so that the texts are measured in the new font and the cell width
  // fits them.
  GridResized();
  // The separator test is needed because a separator's empty data reads as 0 and would match mode
  // 0. setChecked does not emit triggered, so this does not lead back into SetViewMode.
  for (QAction *a : FMenus[rmView]->actions())
    if (a->data().toInt() == mode && !a->isSeparator()) a->setChecked(true);
  // The mode serves as an index here, so the view menu's entries must stand in the order of their
  // modes with no separator between them.
  FButtons[rmView]->setToolTip(QString::fromStdString(ResourceMenuEntries(rmView)[mode].Caption));
}

// A width of 0 or less means that the look keeps the cell width it has.
void TFrameKVCResource::GridResized() {
  const TBarTextWidths texts = BarTextWidths();
  const int width = ResourceCellWidthOnResize(FViewMode, FGrid->DGrid()->viewport()->width(), &texts);
  if (width > 0) FGrid->SetCellWidth(width);
}

// Each host is looked up by its OID just before its turn, so one that an earlier operation removed
// is skipped and no stale node is touched. Hosts without an OID are passed over.
void TFrameKVCResource::ForSelectedHosts(const std::function<void(TZQRHost &host)> &operation) {
  TDataModel *model = Model();
  if (!model) return;
  // Taken by identity first: an operation may have the resources reloaded.
  std::vector<std::string> oids;
  for (const auto &item : FGrid->GetSelection()) oids.push_back(item.second.attribute("OID").as_string());
  for (auto it = oids.rbegin(); it != oids.rend(); ++it) {
    if (it->empty()) continue;
    pugi::xml_node node = model->FindNodeByOID(*it);
    if (!node) continue;
    if (auto host = As<TZQRHost>(model->ObjectForNode(node))) operation(*host);
  }
}

// The enable menu goes by caption and ignores the mask; the other menus go by mask. "Enable" and
// "Disable" raise the same event, which carries the host but not the direction.
void TFrameKVCResource::RunEntry(int menu, int mask, const QString &caption) {
  switch (menu) {
  case rmEnable:
    if (caption == "Rejuvenate") {
      ForSelectedHosts([this](TZQRHost &host) {
        if (OnRejuvenateResource) OnRejuvenateResource(this, &host);
        FProxy->CommandServices(host, rsPEC);
      });
    } else {
      ForSelectedHosts([this](TZQRHost &host) {
        if (OnEnableResource) OnEnableResource(this, &host);
      });
    }
    return;
  // The login is confirmed once for the whole selection; if it is declined, no host gets a
  // request.
  case rmStart:
  case rmKill:
    // The control script needs the PEC login.
    if (!FormOptions()->ConfirmCredentials()) return;
    break;
  default:
    break;
  }
  PrepareProxy();
  ForSelectedHosts([this, menu, mask](TZQRHost &host) {
    switch (menu) {
    case rmRefresh: FProxy->QueryServices(host, mask); break;
    case rmStart: FProxy->StartServices(host, mask); break;
    case rmStop: FProxy->StopServices(host, mask); break;
    case rmKill: FProxy->KillServices(host, mask); break;
    default: break;
    }
  });
}

void TFrameKVCResource::PrepareProxy() {
  // The test form's shaker borrows the panel with a model of its own; the
  // page's requests update the page's model.
  FProxy->SetLiveModel(LiveModel());
  // "Tunnel through server" sends through the monitor's session.
  FProxy->SetClient(GetOptions()->GetResLiveAccessMode() != 0 ? FClient : nullptr);
}

// Does for the property panel's links what RunEntry does for the menus, but the hosts come as OIDs
// from the panel and need not be selected in the grid. They are also taken last first, and an OID
// that no longer leads to a host is skipped.
void TFrameKVCResource::ServiceControl(int mask, int action, const std::vector<std::string> &hostOIDs) {
  if (action < scQuery || action > scKill) return;
  // Querying and stopping go ahead without the login.
  if ((action == scStart || action == scKill) && !FormOptions()->ConfirmCredentials()) return;
  TDataModel *model = Model();
  if (!model) return;
  PrepareProxy();
  for (auto it = hostOIDs.rbegin(); it != hostOIDs.rend(); ++it) {
    pugi::xml_node node = model->FindNodeByOID(*it);
    std::unique_ptr<TZQRHost> host = node ? As<TZQRHost>(model->ObjectForNode(node)) : nullptr;
    if (!host) continue;
    switch (action) {
    case scQuery: FProxy->QueryServices(*host, mask); break;
    case scStart: FProxy->StartServices(*host, mask); break;
    case scStop: FProxy->StopServices(*host, mask); break;
    case scKill: FProxy->KillServices(*host, mask); break;
    default: break;
    }
  }
}

// The action follows the property panel's resource and not the grid, so this has to run after each
// step that changes what the panel shows.
void TFrameKVCResource::UpdateDelete() { FDelete->setEnabled(FProps->GetSelectedResource() != nullptr); }

void TFrameKVCResource::SelectionChanged() {
  std::unique_ptr<TZQRHost> host = SelectedHost();
  const bool selected = host != nullptr;
  for (int m = 0; m < ResourceMenuCount; ++m) {
    const auto &entries = ResourceMenuEntries(m);
    // Actions and entries are walked in step; i counts separators as well, because both sequences
    // contain them.
    int i = 0;
    for (QAction *a : FMenus[m]->actions()) {
      if (i >= static_cast<int>(entries.size())) break;
      if (entries[i].FollowsSelection) a->setEnabled(selected);
      ++i;
    }
  }
  if (selected) {
    // The button offers the opposite of the host's state: an enabled host makes "Disable" the
    // default. The words must match the menu's captions, or the default stays as it was.
    QAction *toggle = MenuEntry(rmEnable, host->GetEnabled() ? "Disable" : "Enable");
    if (toggle) FButtons[rmEnable]->setDefaultAction(toggle);
  }
  // The panel shows a host anew only when it changes: showing it asks for
  // its log when it has none.
  std::unique_ptr<TZQRHost> shown = FProps->Host();
  // The hosts are compared by OID because each call makes new objects, so their pointers would
  // differ even for the same host.
  if (host && shown && host->GetOID() == shown->GetOID()) FProps->Refresh();
  else FProps->SetHost(host.get());
  UpdateDelete();
}

// Called with a host for each answer and with null at the end of a batch. An answer also selects
// its host, so the property panel follows the one that has just reported.
void TFrameKVCResource::NewData(TZQRHost *host) {
  // New figures can be wider or narrower than the measured ones.
  FBarTextsValid = false;
  if (!host) {
    // The batch is over. The selection stays, so a host and job asked for
    // (and whatever the user picked) remain shown.
    FGrid->RefreshItem();
    FProps->Refresh();
    return;
  }
  Dbg().Log("New Data for " + host->GetOID());
  const std::string name = ShortHostName(host->GetName());
  FGrid->RefreshItem(name);
  FGrid->SelectObject(name);
  FProps->Refresh();
}

// With fewer than two hosts selected, the property panel's resource is the target, and the event
// is raised without a question here. From two on, the user is asked once for all of them.
void TFrameKVCResource::Delete() {
  if (FGrid->GetSelectedCount() < 2) {
    std::unique_ptr<TZQRResource> resource = FProps->GetSelectedResource();
    if (resource && OnDeleteResource) OnDeleteResource(this, resource.get());
    return;
  }
  if (GetUiPrompter()->Ask(std::string(), "Delete Selected Resources?", TUiButtons::OkCancel, TUiIcon::Question) !=
      TUiAnswer::Ok)
    return;
  ForSelectedHosts([this](TZQRHost &host) {
    if (OnDeleteResource) OnDeleteResource(this, &host);
  });
}

// Read from the palette at each call, so a change of theme shows at the next paint.
TResourceColors TFrameKVCResource::Colors() const {
  TResourceColors c;
  c.ButtonFace = ToRGB(palette().color(QPalette::Button));
  c.WindowText = ToRGB(palette().color(QPalette::WindowText));
  c.Light = ToRGB(palette().color(QPalette::Light));
  return c;
}

// The widths are cached because every painted item needs them and measuring visits every host:
// painting 50 hosts without the cache would read 2500 sets of figures. The cache is mutable so
// that the const painting path can fill it.
TBarTextWidths TFrameKVCResource::BarTextWidths() const {
  if (FBarTextsValid) return FBarTexts;
  TBarTextWidths w;
  const QFontMetrics fm(FGrid->ItemFont());
  auto width = [&fm](const std::string &text) { return fm.horizontalAdvance(QString::fromStdString(text)); };
  // Without a model only the header's titles count, and that result is cached too until the flag
  // is cleared.
  if (TDataModel *m = Model())
    for (const auto &item : FGrid->Items()) {
      std::unique_ptr<TZQRHost> host = As<TZQRHost>(m->ObjectForNode(item.second));
      if (!host) continue;
      const THostFigures f = ReadHostFigures(*host);
      w.Name = std::max(w.Name, width(f.Name));
      w.Jobs = std::max(w.Jobs, width(f.JobsText));
      w.Load = std::max(w.Load, width(f.LoadText));
      w.Mem = std::max(w.Mem, width(f.MemText));
    }
  // The header's titles sit over the same columns.
  w.Name = std::max(w.Name, width("Host"));
  w.Jobs = std::max(w.Jobs, width("Jobs"));
  w.Load = std::max(w.Load, width("Load"));
  w.Mem = std::max(w.Mem, width("RAM"));
  FBarTexts = w;
  FBarTextsValid = true;
  return w;
}

// Gives an empty picture, which paints nothing, when the node is null, is not a HOST or cannot be
// turned into a host. The name is made a std::string so that its text is compared and not its
// address.
THostPicture TFrameKVCResource::ItemPicture(pugi::xml_node object, const QRect &rect) const {
  TDataModel *model = Model();
  if (!model || !object || std::string(object.name()) != "HOST") return {};
  std::unique_ptr<TZQRHost> host = As<TZQRHost>(model->ObjectForNode(object));
  if (!host) return {};
  const TBarTextWidths texts = BarTextWidths();
  return HostPicture(ReadHostFigures(*host), FViewMode, ToTRect(rect), Colors(), &texts);
}

void TFrameKVCResource::DrawThumb(QPainter &canvas, pugi::xml_node object, const QRect &rect) {
  PaintHostPicture(canvas, ItemPicture(object, rect));
}

// Only the two bar looks have columns to title. The header uses the same widths as ItemPicture,
// which keeps the titles above their cells.
void TFrameKVCResource::DrawHeader(QPainter &canvas, const QRect &rect) {
  if (FViewMode != rvBars1 && FViewMode != rvBars2) return;
  // Every column of the header repeats the cells' titles.
  const TBarTextWidths texts = BarTextWidths();
  PaintHostPicture(canvas, BarsHeaderPicture(ToTRect(rect), Colors(), &texts));
}
