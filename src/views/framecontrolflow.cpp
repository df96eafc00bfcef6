/*
 * Hosts one view for display and editing: a toolbar, a scroll box around the paint box, an
 * in-place name editor and two context menus. Mouse input goes to a controller the frame does not
 * own, and finished pictures come back through OnPaint to ShowPicture, which sizes the paint box
 * and starts a pending centring. The view is remembered by OID and looked up again through View()
 * after edits that may invalidate its wrapper. The kind of view and live mode decide which actions
 * are visible. Edits are wrapped in undo steps, and drops imitate a mouse press and release in the
 * controller.
 */
#include "views/framecontrolflow.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/base/dbg.h"
#include "model/base/uiprompter.h"
#include "model/check/zqrchecker_facade.h"
#include "model/check/zqrchecker_view.h"
#include "model/settings/layoutprops.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrview.h"
#include "qt/draggers.h"
#include "qt/toolbaroverflow.h"
#include "qt/vdrapplication.h"
#include "qt/widgethelpers.h"
#include "views/controller.h"
#include "views/core/neighbourselection.h"
#include "views/formexplosive.h"
#include "views/painter.h"
#include "views/viewpaintbox.h"

namespace {

// Returned by reference from a function-local static, so that SetLayoutPageRunners can assign it
// and RunStretchPage can test it. It starts empty, which selects the input box.
TLayoutPageRunner &StretchRunner() {
  static TLayoutPageRunner runner;
  return runner;
}
TLayoutPageRunner &RotateRunner() {
  static TLayoutPageRunner runner;
  return runner;
}

// Without the options dialog's page: one value through an input box.
bool AskLayoutValue(const std::string &caption, const std::string &prompt, double current,
                    const std::function<void(double)> &store) {
  // The text goes in as the suggestion and comes back as the answer. store runs only after the
  // answer has parsed as a finite number; a cancel or bad text returns false, which makes
  // RunLayoutAction stop before it applies a layout.
  std::string text = FloatAttrText(current);
  if (!GetUiPrompter()->InputBox(caption, prompt, text)) return false;
  double value = 0;
  if (!ParseFloatText(text, value) || !std::isfinite(value)) {
    GetUiPrompter()->ShowError("'" + text + "' is not a valid number");
    return false;
  }
  store(value);
  return true;
}

// Callers test the result for null before setting a property on it.
TLayoutPropertyObject *LayoutProps() { return ZQRChecker().GetLayoutProperties(); }

TRPoint Middle(const TRRect &r) { return TRPoint{(r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2}; }

// Small glyphs for the tool buttons.
QIcon ToolIcon(int kind) {
  // Starts fully transparent, so a kind without a case below yields an empty icon.
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  switch (kind) {
  case 0: {  // pointer
    const QPointF pts[] = {{3, 1}, {3, 13}, {6, 10}, {9, 15}, {11, 14}, {8, 9}, {12, 9}};
    p.setBrush(Qt::white);
    p.drawPolygon(pts, 7);
    break;
  }
  case 1:  // select (add to the selection)
    p.drawRect(2, 2, 8, 8);
    p.drawLine(11, 13, 15, 13);
    p.drawLine(13, 11, 13, 15);
    break;
  case 2:  // band
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.drawRect(1, 3, 13, 10);
    break;
  case 3:  // drag
    p.drawLine(8, 1, 8, 15);
    p.drawLine(1, 8, 15, 8);
    p.drawLine(8, 1, 6, 3);
    p.drawLine(8, 1, 10, 3);
    p.drawLine(8, 15, 6, 13);
    p.drawLine(8, 15, 10, 13);
    p.drawLine(1, 8, 3, 6);
    p.drawLine(1, 8, 3, 10);
    p.drawLine(15, 8, 13, 6);
    p.drawLine(15, 8, 13, 10);
    break;
  case 4:  // edge of a control-flow view: dashed, open head
  case 5: {  // edge of a data-flow view: solid, filled head
    p.setPen(QPen(Qt::black, 1, kind == 4 ? Qt::DashLine : Qt::SolidLine));
    p.drawLine(2, 14, 12, 4);
    // Back to a solid pen: the dashes of kind 4 belong to the shaft alone and would break up the
    // outline of the small head.
    p.setPen(QPen(Qt::black, 1));
    const QPointF head[] = {{14, 2}, {8, 4}, {12, 8}};
    if (kind == 4)
      p.setBrush(Qt::NoBrush);
    else
      p.setBrush(Qt::black);
    p.drawPolygon(head, 3);
    break;
  }
  case 6:  // constant
    p.setBrush(QColor(255, 200, 120));
    p.drawRect(1, 4, 14, 8);
    break;
  }
  return QIcon(pm);
}

}  // namespace

// Replaces both runners at once. Passing an empty function brings back the input box for that
// page.
void SetLayoutPageRunners(TLayoutPageRunner stretch, TLayoutPageRunner rotate) {
  StretchRunner() = std::move(stretch);
  RotateRunner() = std::move(rotate);
}

// A registered page takes over completely and its result is returned as it is. Otherwise the
// factor is offered as a percentage, so a stored factor of 1.5 appears as 150, the same unit the
// stretch rows of kLayouts use.
bool RunStretchPage() {
  if (StretchRunner()) return StretchRunner()();
  TLayoutPropertyObject *props = LayoutProps();
  if (!props) return false;
  return AskLayoutValue("Stretch", "Stretch amount in percent", props->GetStretchFactor() * 100.0,
                        [props](double v) { props->SetStretchAmount(v); });
}

// Works like RunStretchPage, but the angle is shown unscaled in degrees. The rotation rows of
// kLayouts use positive values for clockwise and negative ones for counter-clockwise.
bool RunRotatePage() {
  if (RotateRunner()) return RotateRunner()();
  TLayoutPropertyObject *props = LayoutProps();
  if (!props) return false;
  return AskLayoutValue("Rotate", "Rotation angle in degrees", props->GetRotationAngle(),
                        [props](double v) { props->SetRotationAngle(v); });
}

// ---------------------------------------------------------------- tables

namespace {

// Tells RunLayoutAction what to do with a row's Value before the layout is applied. The two Ask
// kinds get their value from the user and may stop the action; lpCentre sets no property and
// scrolls to the middle after the layout instead.
enum TLayoutParam { lpNone, lpOrientation, lpStretch, lpStretchAsk, lpFlip, lpRotate, lpRotateAsk, lpCentre };
enum TLayoutButton { lbLayout, lbUtils };

// One layout command. The row is the single source for the action, its menu entry and what
// RunLayoutAction does, so a new layout needs a new row and nothing else, as long as its Param
// kind exists.
struct TLayoutRow {
  // Object name of the action and the key of FindLayoutRow, which returns the first match; two
  // rows must not share it.
  const char *Name;
  const char *Caption;
  TLayoutParam Param;
  // Read according to Param: percent for lpStretch, degrees for lpRotate, an index for
  // lpOrientation and lpFlip. Ignored for the other kinds.
  double Value;
  // The command given to the controller's ApplyLayout. Rows may share it and differ in the
  // property they set first, as the four LAYOUT_HIERARCHY rows with orientation 0 to 3 do.
  const char *Tag;
  TLayoutButton Button;
  // Needed whenever Submenu is set, because the submenu item takes its text from here and not from
  // Caption.
  const char *MenuCaption;  // the item's caption in a submenu, when it differs
  const char *Submenu;      // "Stretch" or "rotate", or none
};

// The order of the rows is the order of the menu entries. A row with lpNone leaves the layout
// properties as they are: "Hierarchy Layout" sets no orientation, whereas the rows above it put in
// their own first.
const TLayoutRow kLayouts[] = {
    {"A_LayoutHierarchy_TopDown", "Layout Hierarchy Top Down", lpOrientation, 0, "LAYOUT_HIERARCHY", lbLayout, nullptr, nullptr},
    {"A_LayoutHierarchy_BottomUp", "Layout Hierarchy BottomUp", lpOrientation, 1, "LAYOUT_HIERARCHY", lbLayout, nullptr, nullptr},
    {"A_LayoutHierarchy_LeftRight", "Layout Hierarchy LeftRight", lpOrientation, 2, "LAYOUT_HIERARCHY", lbLayout, nullptr, nullptr},
    {"A_LayoutHierarchy_RightLeft", "Layout Hierarchy RightLeft", lpOrientation, 3, "LAYOUT_HIERARCHY", lbLayout, nullptr, nullptr},
    {"A_LayoutHierarchy", "Hierarchy Layout", lpNone, 0, "LAYOUT_HIERARCHY", lbLayout, nullptr, nullptr},
    {"A_LayoutRefineHierarchy", "HierarchyLayout [Refine]", lpNone, 0, "REFINE_LAYOUT_HIERARCHY", lbLayout, nullptr, nullptr},
    {"A_LayoutGridPosition", "Grid Layout", lpNone, 0, "GRID_POSITION", lbLayout, nullptr, nullptr},
    {"A_LayoutCircle", "Circle Layout", lpNone, 0, "LAYOUT_CIRCLE", lbLayout, nullptr, nullptr},
    {"A_LayoutCircular", "Layout Circular", lpNone, 0, "LAYOUT_CIRCULAR", lbLayout, nullptr, nullptr},
    {"A_SpringEmbedder", "Spring Embedder", lpNone, 0, "LAYOUT_SPRINGEMBEDDER", lbLayout, nullptr, nullptr},
    {"A_VForceDirected", "Layout Force Directed (vert.)", lpOrientation, 0, "LAYOUT_FORCEDIRECTED", lbLayout, nullptr, nullptr},
    {"A_HForceDirected", "Layout Force Directed (horz.)", lpOrientation, 2, "LAYOUT_FORCEDIRECTED", lbLayout, nullptr, nullptr},
    {"A_LayoutForceDirected", "Layout Force Directed", lpNone, 0, "LAYOUT_FORCEDIRECTED", lbLayout, nullptr, nullptr},
    {"A_LayoutRadialTree", "Radial Tree", lpCentre, 0, "LAYOUT_RADIALTREE", lbLayout, nullptr, nullptr},
    {"A_LayoutAlignVertically", "Align Vertically", lpNone, 0, "ALIGN_VERTICALLY", lbUtils, nullptr, nullptr},
    {"A_LayoutAlignHorizontally", "Align Horizontally", lpNone, 0, "ALIGN_HORIZONTALLY", lbUtils, nullptr, nullptr},
    {"A_LayoutAlignLinearly", "Align along a line", lpNone, 0, "ALIGN_LINEARLY", lbUtils, nullptr, nullptr},
    {"A_LayoutRemoveControlPoints", "Remove Control Points", lpNone, 0, "REMOVE_CONTROLPOINTS", lbUtils, nullptr, nullptr},
    {"A_LayoutStraightenEdges", "Straighten Edges", lpNone, 0, "STRAIGHTEN_EDGES", lbUtils, nullptr, nullptr},
    {"A_LayoutCenterMass", "Center Mass", lpNone, 0, "CENTER_MASS", lbUtils, nullptr, nullptr},
    {"A_LayoutSnap", "Layout Snap", lpNone, 0, "LAYOUT_SNAP", lbUtils, nullptr, nullptr},
    {"A_Stretch_20", "Stretch 20%", lpStretch, 20, "STRETCH", lbUtils, "20%", "Stretch"},
    {"A_Stretch_50", "Stretch 50%", lpStretch, 50, "STRETCH", lbUtils, "50%", "Stretch"},
    {"A_Stretch_80", "Stretch 80%", lpStretch, 80, "STRETCH", lbUtils, "80%", "Stretch"},
    {"A_Stretch_90", "Stretch 90%", lpStretch, 90, "STRETCH", lbUtils, "90%", "Stretch"},
    {"A_Stretch_95", "Stretch 95%", lpStretch, 95, "STRETCH", lbUtils, "95%", "Stretch"},
    {"A_Stretch_98", "Stretch 98%", lpStretch, 98, "STRETCH", lbUtils, "98%", "Stretch"},
    {"A_Stretch_102", "Stretch 102%", lpStretch, 102, "STRETCH", lbUtils, "102%", "Stretch"},
    {"A_Stretch_105", "Stretch 105%", lpStretch, 105, "STRETCH", lbUtils, "105%", "Stretch"},
    {"A_Stretch_110", "Stretch 110%", lpStretch, 110, "STRETCH", lbUtils, "110%", "Stretch"},
    {"A_Stretch_120", "Stretch 120%", lpStretch, 120, "STRETCH", lbUtils, "120%", "Stretch"},
    {"A_Stretch_150", "Stretch 150%", lpStretch, 150, "STRETCH", lbUtils, "150%", "Stretch"},
    {"A_Stretch_200", "Stretch 200%", lpStretch, 200, "STRETCH", lbUtils, "200%", "Stretch"},
    {"A_Stretch_Any", "Stretch Any", lpStretchAsk, 0, "STRETCH", lbUtils, "by ...", "Stretch"},
    {"A_LayoutStretch", "Stretch", lpNone, 0, "STRETCH", lbUtils, nullptr, nullptr},
    {"A_VFlip", "Flip vertically", lpFlip, 0, "FLIP", lbUtils, nullptr, nullptr},
    {"A_HFlip", "Flip horizontally", lpFlip, 1, "FLIP", lbUtils, nullptr, nullptr},
    {"A_LayoutFlip", "Flip", lpNone, 0, "FLIP", lbUtils, nullptr, nullptr},
    {"A_RotateCW90", "Rotate CW90", lpRotate, 90, "ROTATE", lbUtils, "CW 90\u00B0", "rotate"},
    {"A_RotateCW180", "Rotate CW180", lpRotate, 180, "ROTATE", lbUtils, "CW 180\u00B0", "rotate"},
    {"A_RotateCCW90", "Rotate CCW90", lpRotate, -90, "ROTATE", lbUtils, "CCW 90\u00B0", "rotate"},
    {"A_LayoutRotateAnyAngle", "Rotate Any", lpRotateAsk, 0, "ROTATE", lbUtils, "by ...", "rotate"},
    {"A_LayoutRotate", "Rotate", lpNone, 0, "ROTATE", lbUtils, nullptr, nullptr},
};

// Shared by two tables that give Mode different meanings: in kSelections it goes to
// SetSelectionMode, in kFans it is a neighbour selection mode for TNeighbourSelectionManager. The
// tables must not be mixed.
struct TSelectRow {
  const char *Name;
  const char *Caption;
  int Mode;
};
const TSelectRow kSelections[] = {
    {"A_LayoutSelectParents", "Select Parents", 0},     {"A_LayoutSelectChildren", "Select Children", 1},
    {"A_LayoutSelectAncestors", "Select Ancestors", 2}, {"A_LayoutSelectDescendant", "Select Descendants", 3},
    {"A_LayoutSelectInvert", "Invert Selection", 4},
};

// These rows build a new view from the neighbours of the selection; BuildPopups lists them under
// "New View From", in this order.
const TSelectRow kFans[] = {
    {"A_SelectFanInDirect", "Fan In", nsFanInDirect},
    {"A_SelectFanOutDirect", "Fan Out", nsFanOutDirect},
    {"A_SelectFanInOutDirect", "Fan InOut", nsFanInOutDirect},
    {"A_SelectFanIn", "Fan In (recursive)", nsFanIn},
    {"A_SelectFanOut", "Fan Out (recursive)", nsFanOut},
    {"A_SelectFanInOut", "Fan InOut (recursive)", nsFanInOut},
};

// Type is written to the arrow by BindItemClicked. Copy and Finished both use 0 and are told apart
// by DataFlow, which decides in which kind of view an item is visible.
struct TBindRow {
  const char *Name;
  const char *Caption;
  int Type;
  bool DataFlow;
};
const TBindRow kBindItems[] = {
    {"M_BindCopy", "Copy", 0, true},
    {"M_BindSplit", "Split...", 1, true},
    {"M_BindMerge", "Merge", 2, true},
    {"M_BindFinished", "Finished", 0, false},
    {"M_BindFailed", "Failed", 3, false},
    {"M_BindFinorFailed", "Finished or Failed", 4, false},
    {"M_BindAborted", "Aborted", 5, false},
    {"M_BindUnreachable", "Unreachable", 6, false},
    {"M_BindRunning", "Running", 7, false},
};

// Gives null for a name without a row; RunLayoutAction then does nothing.
const TLayoutRow *FindLayoutRow(const QString &name) {
  for (const TLayoutRow &row : kLayouts)
    if (name == QLatin1String(row.Name)) return &row;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- construction

TFrameControlFlow::TFrameControlFlow(QWidget *parent) : TZQRFrame(parent) {
  setObjectName("FrameControlFlow1");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FToolBar = new QToolBar(this);
  FToolBar->setObjectName("ToolBar");
  FToolBar->setIconSize(QSize(16, 16));
  InstallToolBarOverflow(FToolBar);
  layout->addWidget(FToolBar);
  FScrollBox = new QScrollArea(this);
  FScrollBox->setObjectName("ScrollBox");
  // ShowPicture sets the size of the paint box itself; a resizable widget would be stretched by
  // the scroll area instead.
  FScrollBox->setWidgetResizable(false);
  FScrollBox->setBackgroundRole(QPalette::Base);
  FPaintBox = new TViewPaintBox;
  FPaintBox->setObjectName("DirectPaintBox");
  FPaintBox->setAcceptDrops(true);
  // The filter gives the frame the paint box's keys and drags without that widget knowing about
  // actions or drop targets.
  FPaintBox->installEventFilter(this);
  FScrollBox->viewport()->installEventFilter(this);
  for (QScrollBar *bar : {FScrollBox->horizontalScrollBar(), FScrollBox->verticalScrollBar()}) {
    // actionTriggered reports scrolling by the user and is not emitted for setValue. CentreOn can
    // therefore move the bars itself without switching off the centring it has just asked for.
    connect(bar, &QAbstractSlider::actionTriggered, this, [this] { FKeepCentred = false; });
    // The ranges follow the box's size: a box laid out again keeps the
    // picture centred until the user scrolls.
    connect(bar, &QAbstractSlider::rangeChanged, this, [this] {
      // A first centring that is still pending has priority, since it may also choose the zoom.
      // Otherwise the remembered point is brought back to the middle for the new scroll range.
      if (FCentrePending)
        CentreWhenReady();
      else if (FKeepCentred && FHasFocus && HasView())
        CentreOn(FFocus);
    });
  }
  FScrollBox->setWidget(FPaintBox);
  layout->addWidget(FScrollBox, 1);
  // A child of the paint box, so it scrolls along with the picture and takes its position in the
  // same pixels as the boxes.
  FEditor = new QLineEdit(FPaintBox);
  FEditor->setObjectName("InPlaceEditor");
  FEditor->hide();
  FEditor->installEventFilter(this);

  // The order matters. The first three calls append to the toolbar from left to right, BuildPopups
  // looks up actions made before it, and ApplyViewKind needs the finished lists, menus and
  // buttons.
  BuildTools();
  BuildEditActions();
  BuildLayoutActions();
  BuildPopups();
  ApplyToolText();
  ApplyViewKind();
}

TFrameControlFlow::~TFrameControlFlow() { DetachController(); }

void TFrameControlFlow::DetachController() {
  if (!FController) return;
  // The controller may outlive the frame, or the frame its controller:
  // neither calls into the other any more.
  FController->OnPaint = nullptr;
  FController->OnSelect = nullptr;
  FController->OnContextMenu = nullptr;
  FController->OnBoxContextMenu = nullptr;
  FController->OnPointerCancel = nullptr;
  FController->OnConnectCancel = nullptr;
  FController->OnDrawBand = nullptr;
  FController->OnCursor = nullptr;
  // These handlers hold their own raw copy of the controller pointer, so clearing FController
  // alone would leave the paint box calling the old controller.
  FPaintBox->OnMouseDown = nullptr;
  FPaintBox->OnMouseMove = nullptr;
  FPaintBox->OnMouseUp = nullptr;
  FPaintBox->OnCancelMouse = nullptr;
  FController = nullptr;
}

// Asks the frame's registered actions first and then searches the children by object name. The
// second step finds tool actions such as BArrow, which are created here without Add. The result is
// null for an unknown name.
QAction *TFrameControlFlow::Action(const QString &name) const {
  if (QAction *a = FrameAction(name)) return a;
  return findChild<QAction *>(name);
}

void TFrameControlFlow::BuildTools() {
  FTools = new QActionGroup(this);
  FTools->setExclusive(true);
  struct TToolRow {
    const char *Name;
    const char *Caption;
    const char *Hint;
    int Tool;
    int Icon;
  };
  const TToolRow rows[] = {
      {"BArrow", "Arrow", "Arrow", tmPointer, 0},  {"BSelect", "Select", "Select", tmSelect, 1},
      {"BSelectRect", "SelectRect", "SelectRect", tmBandSelect, 2}, {"BDrag", "Drag", "Drag", tmDrag, 3},
      {"BEdge", "Edge", "Add Edge", tmConnect, 4}, {"BAdd", "Constant", "Add Constant", tmConstantBox, 6},
  };
  for (const TToolRow &row : rows) {
    auto *a = new QAction(ToolIcon(row.Icon), row.Caption, this);
    a->setObjectName(row.Name);
    a->setToolTip(row.Hint);
    a->setCheckable(true);
    // SetTool reads this property to find the button that belongs to a tool number.
    a->setProperty("tool", row.Tool);
    FTools->addAction(a);
    FToolBar->addAction(a);
    if (QWidget *w = FToolBar->widgetForAction(a)) w->setObjectName(QString(row.Name) + "Button");
    // Copied, because rows is local to this function and gone by the time the action fires.
    const int tool = row.Tool;
    // Connected to triggered, which setChecked does not emit. SetTool and SetView can thus mark a
    // button without setting the tool mode a second time.
    connect(a, &QAction::triggered, this, Guarded([this, tool] {
              if (FController) FController->SetToolMode(tool);
            }));
  }
  FToolBar->addSeparator();
}

// Registers each command with what it does and, where given, a function that sets its enabled
// state. A null state function leaves that to other code; PreparePopSelection, for instance,
// enables A_AddAllParam.
void TFrameControlFlow::BuildEditActions() {
  auto viewShown = [this](QAction *a) { a->setEnabled(HasView()); };
  // Stricter than viewShown: besides a view it needs an active controller and a selection that is
  // not empty.
  auto selectionNotEmpty = [this](QAction *a) {
    TDataModel *m = DocModel();
    a->setEnabled(HasView() && FController && FController->IsActive() && m && !m->Selection().IsEmpty());
  };

  // In and Out use inverse factors, so 30 goes to 33 and back to 30. The exact comparisons with
  // 100 and 5 work with clamped zooms, because the clamping in TWorldTransform stores precisely
  // those limits.
  Add({"A_ZoomIn", "Zoom &In", {}, {}, [this] { Zoom(1.1); },
       [this](QAction *a) { a->setEnabled(FController && FController->GetZoom().x != 100.0); }});
  Add({"A_ZoomOUT", "Zoom &Out", {}, {}, [this] { Zoom(1.0 / 1.1); },
       [this](QAction *a) { a->setEnabled(FController && FController->GetZoom().x != 5.0); }});
  Add({"A_ZoomToFit", "Zoom to fit", {}, {}, [this] { ZoomFit("A_ZoomToFit"); }, viewShown});
  Add({"A_ZoomSelFit", "Zoom to selection", {}, {}, [this] { ZoomFit("A_ZoomSelFit"); }, selectionNotEmpty});
  Add({"A_Zoom100", "Zoom to 100%", {}, {}, [this] {
         if (FController) FController->ResetZoom();
         UpdateActions();
       },
       viewShown});

  Add({"A_Delete", "&Delete", QKeySequence(Qt::Key_Delete), {}, [this] { DeleteSelection(); }, selectionNotEmpty});
  Add({"A_SelectAll", "&Select All", {}, "Edit", [this] { SelectAll(); }, viewShown});
  // Judges the first selected node alone, by its element name. StartRename makes the finer check
  // whether the box refers to something with a name.
  Add({"A_Rename", "R&ename", QKeySequence(Qt::Key_F2), "Edit", [this] { StartRename(); },
       [this](QAction *a) {
         TDataModel *m = DocModel();
         bool box = false;
         if (HasView() && m && !m->Selection().IsEmpty()) {
           const std::string tag = m->Selection().Item(0).name();
           box = tag == "RBOX" || tag == "TBOX";
         }
         a->setEnabled(box && !FLiveMode);
       }});
  // The selection is reported before the properties are asked for, so that the listener already
  // knows the element they belong to.
  Add({"A_ViewProperties", "&Properties", {}, "View", [this] {
         SelectionReport();
         if (OnViewProperties) OnViewProperties(this);
       },
       viewShown});
  Add({"A_CopyImage", "Co&py Image", {}, {}, [this] {
         if (FController) FController->CopyToClipboard();
       },
       viewShown});
  // A host that installed a handler refreshes in its own way; without one the controller just
  // paints again.
  Add({"A_ViewRefresh", "&Refresh", QKeySequence(Qt::Key_F5), {}, [this] {
         if (OnViewRefresh)
           OnViewRefresh(this);
         else if (FController)
           FController->Repaint();
       },
       viewShown});
  Add({"A_AddAllParam", "&Show Parameters", {}, {}, [this] { ShowAllParams(); }, nullptr});
  Add({"A_DeleteDisconnected", "Hide D&isconnected Parameters", {}, "Edit", [this] { HideDisconnected(); },
       [this](QAction *a) { a->setEnabled(HasView() && FController && FController->HasPainted() && !FLiveMode); }});
  // The kind of box is checked in the handler as well as in the state function, because the
  // selection may differ from the one the state was last computed for. SetController also triggers
  // this action from the connect tool's cancel callback.
  Add({"A_ConnectParam", "&Connect to Matching Parameters", {}, "Edit", [this] {
         TUndoStep step(DocModel());
         if (auto box = SelectedRefBox(); box && box->GetBoxType() == bkOutputParam)
           ZQRCheckerFacade().AutoConnectParam(box.get());
       },
       [this](QAction *a) {
         auto box = HasView() ? SelectedRefBox() : nullptr;
         a->setEnabled(box && box->GetBoxType() == bkOutputParam && !FLiveMode);
       }});
  Add({"A_ConnectAllParam", "Connect &all Matching Parameters", {}, "Edit", [this] {
         TUndoStep step(DocModel());
         if (TZQRView *v = View()) ZQRCheckerFacade().AutoConnectAllParams(v);
       },
       [this](QAction *a) { a->setEnabled(HasView() && !FLiveMode); }});
  Add({"A_NewActivity", "New Activity", {}, {}, [this] { NewTask(false); }, nullptr});
  Add({"A_NewSubProcess", "New SubProcess", {}, {}, [this] { NewTask(true); }, nullptr});
  Add({"M_DFW_CopySrcType", "Copy source type", {}, {}, [this] { QuickFix(true); }, nullptr});
  Add({"M_CopyDestType", "Copy destination type", {}, {}, [this] { QuickFix(false); }, nullptr});

  for (const TSelectRow &row : kSelections) {
    const int mode = row.Mode;
    // Selecting runs through the layout machinery: the mode is put into the layout properties
    // first, then the LAYOUT_SELECTION command is applied. Without the first step the previous
    // mode would still be set.
    Add({row.Name, row.Caption, {}, {}, [this, mode] {
           if (!FController || !HasView()) return;
           if (TLayoutPropertyObject *props = LayoutProps()) props->SetSelectionMode(mode);
           FController->ApplyLayout("LAYOUT_SELECTION");
         },
         viewShown});
  }
  struct TGroupRow {
    const char *Name;
    const char *Caption;
    const char *Command;
  };
  for (const TGroupRow &row : {TGroupRow{"A_Group", "Group", "GROUP"}, TGroupRow{"A_Ungroup", "Ungroup", "UNGROUP"},
                               TGroupRow{"A_UngroupAll", "Ungroup All", "UNGROUPALL"}}) {
    // An owned copy, since the rows of this loop are temporaries and the handler runs much later.
    const std::string command = row.Command;
    Add({row.Name, row.Caption, {}, {}, [this, command] {
           if (FController && HasView()) FController->GroupCommand(command);
         },
         [this](QAction *a) { a->setEnabled(HasView() && !FLiveMode); }});
  }
  for (const TSelectRow &row : kFans) {
    const int mode = row.Mode;
    QAction *a = Add({row.Name, row.Caption, {}, {}, [this, mode] { A_SelectConnectedExecute(mode); }, viewShown});
    // Kept in the list that ApplyViewKind hides when the view is not a data-flow view.
    FDataFlowOnly.push_back(a);
  }

  // The toolbar's own buttons after the tools.
  for (const char *name : {"A_ZoomIn", "A_ZoomOUT", "A_ZoomToFit", "A_ZoomSelFit", "A_Zoom100"})
    FToolBar->addAction(Action(name));
  FToolBar->addSeparator();
  for (const char *name : {"A_Delete", "A_CopyImage", "A_ViewRefresh"}) FToolBar->addAction(Action(name));
  FToolBar->addSeparator();
}

void TFrameControlFlow::BuildLayoutActions() {
  FLayoutMenu = new QMenu(this);
  FLayoutMenu->setObjectName("LayoutPopupMenu");
  FUtilsMenu = new QMenu(this);
  FUtilsMenu->setObjectName("LayoutUtilsPopupMenu");
  QMenu *stretch = nullptr;
  QMenu *rotate = nullptr;
  for (const TLayoutRow &row : kLayouts) {
    const QString name = row.Name;
    // The handler carries the name and not the row; RunLayoutAction looks the row up again and
    // uses the same name to find the action for the button.
    QAction *a = Add({name, QString::fromUtf8(row.Caption), {}, {}, [this, name] { RunLayoutAction(name); },
                      [this](QAction *act) { act->setEnabled(HasView() && !FLiveMode); }});
    QMenu *menu = row.Button == lbLayout ? FLayoutMenu : FUtilsMenu;
    if (row.Submenu) {
      // A reference to one of the two local pointers, so the assignment below remembers the
      // submenu. The first row naming it creates it, at that place in the parent menu, and later
      // rows join it.
      QMenu *&sub = QLatin1String(row.Submenu) == QLatin1String("Stretch") ? stretch : rotate;
      if (!sub) {
        sub = menu->addMenu(QString::fromUtf8(row.Submenu));
        sub->setObjectName(QLatin1String(row.Submenu) == QLatin1String("Stretch") ? "M_Stretch" : "M_Rotate");
      }
      // The item carries its own caption and triggers the action.
      QAction *item = sub->addAction(QString::fromUtf8(row.MenuCaption));
      item->setObjectName(name + "_Item");
      connect(item, &QAction::triggered, a, &QAction::trigger);
      // The item is an action of its own with a shorter caption, so its enabled state has to be
      // copied whenever the real action changes. Otherwise it would look available while the
      // layout is disabled.
      connect(a, &QAction::changed, item, [a, item] { item->setEnabled(a->isEnabled()); });
    } else if (name != "A_LayoutStretch" && name != "A_LayoutFlip" && name != "A_LayoutRotate") {
      // Reached by rows without a submenu. The plain Stretch, Flip and Rotate actions are left out
      // of the menu but remain available by name.
      menu->addAction(a);
    }
  }
  // Takes the member pointer by reference in order to fill it. The default action given here is
  // just the starting one: RunLayoutAction replaces it with the layout used last.
  auto makeButton = [this](QToolButton *&button, const char *objectName, QMenu *menu, const char *first) {
    button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    button->setMenu(menu);
    button->setDefaultAction(Action(first));
    FToolBar->addWidget(button);
  };
  makeButton(FLayoutButton, "LayoutPopupMenuButton", FLayoutMenu, "A_LayoutHierarchy_TopDown");
  makeButton(FUtilsButton, "LayoutUtilsPopupMenuButton", FUtilsMenu, "A_LayoutAlignVertically");
}

// Builds the fixed frame of both context menus. The submenus for tasks and parameters stay empty
// here, because their entries depend on the selection; PreparePopSelection fills them each time
// the menu is about to show.
void TFrameControlFlow::BuildPopups() {
  FPopSelection = new QMenu(this);
  FPopSelection->setObjectName("PopSelection");
  FAddTasks = FPopSelection->addMenu("Add new Tasks");
  FAddTasks->setObjectName("M_AddNewTasks");
  FAddTasks->addAction(Action("A_NewActivity"));
  FAddTasks->addAction(Action("A_NewSubProcess"));
  FShowTasks = FPopSelection->addMenu("Show Tasks");
  FShowTasks->setObjectName("M_ShowTasks");
  FPopSelection->addSeparator();
  FShowInput = FPopSelection->addMenu("Show Input Parameter");
  FShowInput->setObjectName("M_ShowInputParam");
  FShowOutput = FPopSelection->addMenu("Show Output Parameter");
  FShowOutput->setObjectName("M_ShowOutputParam");
  FShowSystem = FPopSelection->addMenu("Show System Parameter");
  FShowSystem->setObjectName("M_ShowSysParam");
  FSysInput = FShowSystem->addMenu("System Input Parameter");
  FSysInput->setObjectName("M_SysInputParam");
  FSysOutput = FShowSystem->addMenu("System Output Parameter");
  FSysOutput->setObjectName("M_SysOutputParam");
  for (const char *name : {"A_AddAllParam", "A_DeleteDisconnected", "A_ConnectParam", "A_ConnectAllParam"}) {
    FPopSelection->addAction(Action(name));
    FDataFlowOnly.push_back(Action(name));
  }
  FQuickFix = FPopSelection->addMenu("Quick Fix");
  FQuickFix->setObjectName("M_QuickFix");
  FQuickFix->addAction(Action("M_DFW_CopySrcType"));
  FQuickFix->addAction(Action("M_CopyDestType"));
  // Hiding a submenu is done through its menuAction, so that is what the list holds.
  FDataFlowOnly.push_back(FShowInput->menuAction());
  FDataFlowOnly.push_back(FShowOutput->menuAction());
  FDataFlowOnly.push_back(FShowSystem->menuAction());
  FDataFlowOnly.push_back(FQuickFix->menuAction());
  FPopSelection->addSeparator();
  FNewViewFrom = FPopSelection->addMenu("New View From");
  FNewViewFrom->setObjectName("M_NewViewFrom");
  // The same actions BuildEditActions registered, so their enabled state needs no separate upkeep
  // here.
  for (const TSelectRow &row : kFans) FNewViewFrom->addAction(Action(row.Name));
  FDataFlowOnly.push_back(FNewViewFrom->menuAction());
  QMenu *select = FPopSelection->addMenu("Select");
  select->setObjectName("M_Select");
  for (const TSelectRow &row : kSelections) select->addAction(Action(row.Name));
  QMenu *group = FPopSelection->addMenu("Group");
  group->setObjectName("M_GroupMenu");
  for (const char *name : {"A_Group", "A_Ungroup", "A_UngroupAll"}) group->addAction(Action(name));
  FPopSelection->addSeparator();
  for (const char *name : {"A_Delete", "A_Rename", "A_SelectAll", "A_ViewProperties"})
    FPopSelection->addAction(Action(name));
  connect(FPopSelection, &QMenu::aboutToShow, this, Guarded([this] { PreparePopSelection(); }));

  FPopupBind = new QMenu(this);
  FPopupBind->setObjectName("PopupBind");
  for (const TBindRow &row : kBindItems) {
    QAction *item = FPopupBind->addAction(row.Caption);
    item->setObjectName(row.Name);
    item->setCheckable(true);
    const int type = row.Type;
    // Split is singled out because BindItemClicked opens the options dialog for it and takes the
    // change back when the dialog is cancelled.
    const bool split = QLatin1String(row.Name) == QLatin1String("M_BindSplit");
    connect(item, &QAction::triggered, this, Guarded([this, type, split] { BindItemClicked(type, split); }));
    // The pairs let PreparePopupBind compare each item's type with that of the selected arrow.
    FBindItems.emplace_back(item, row.Type);
    (row.DataFlow ? FDataFlowOnly : FControlFlowOnly).push_back(item);
  }
  connect(FPopupBind, &QMenu::aboutToShow, this, Guarded([this] { PreparePopupBind(); }));
}

void TFrameControlFlow::CreateViewToggles() {
  // Makes repeated calls harmless: the toggles are registered once.
  if (!FToggles.empty()) return;
  TOptionsDataObject *options = GetOptions();
  // The handler looks the action up by name because text has no value yet while this lambda is
  // being built. The same holds for the two toggles below.
  QAction *text = Add({"A_ToolbarText", "Toolbar Text", {}, "View", [this] {
                         QAction *a = Action("A_ToolbarText");
                         GetOptions()->SetViewToolText(a->isChecked());
                         ApplyToolText();
                       },
                       nullptr, true});
  text->setChecked(options->GetViewToolText());
  QAction *program = Add({"A_ProgramName", "Program Name", {}, "View", [this] {
                            GetOptions()->SetPainterSPTX(Action("A_ProgramName")->isChecked());
                            if (FController) FController->Repaint();
                          },
                          nullptr, true});
  program->setChecked(options->GetPainterSPTX());
  QAction *types = Add({"A_ParameterType", "Parameter Type", {}, "View", [this] {
                          GetOptions()->SetPainterSTPX(Action("A_ParameterType")->isChecked());
                          if (FController) FController->Repaint();
                        },
                        nullptr, true});
  types->setChecked(options->GetPainterSTPX());
  FToggles = {text, program, types};
}

void TFrameControlFlow::ApplyToolText() {
  // setFixedHeight pins both the minimum and the maximum height. Lifting the maximum alone is
  // enough for the bar to grow when captions appear under the icons; without captions it is pinned
  // at 28 pixels.
  const bool captions = GetOptions()->GetViewToolText();
  FToolBar->setToolButtonStyle(captions ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
  if (captions)
    FToolBar->setMaximumHeight(QWIDGETSIZE_MAX);
  else
    FToolBar->setFixedHeight(26 + 2);
}

// ---------------------------------------------------------------- controller and view

TDataModel *TFrameControlFlow::DocModel() const {
  // The frame's own model has priority, the controller's is the fallback. The result may be null,
  // so callers check it before use.
  if (Model()) return Model();
  return FController ? FController->GetModel() : nullptr;
}

void TFrameControlFlow::SetController(TController *controller) {
  // Detaching comes before the new pointer is stored, because DetachController works on
  // FController. Setting the same controller again skips it and simply installs the handlers anew.
  if (controller != FController) DetachController();
  FController = controller;
  if (!controller) return;
  // Comes before the assignments below, so that the frame's handlers are the ones left in place
  // wherever both set the same callback.
  BindPaintBox(*controller, *FPaintBox);
  controller->OnPaint = [this](TController *, const QImage &) { ShowPicture(); };
  controller->OnSelect = [this](TController *, int) { SelectionReport(); };
  controller->OnContextMenu = [this](TMouseTool *, const TPoint &p) {
    FPopSelection->popup(FPaintBox->mapToGlobal(QPoint(p.X, p.Y)));
  };
  controller->OnBoxContextMenu = [this](TMouseTool *, const TPoint &p) {
    FPopupBind->popup(FPaintBox->mapToGlobal(QPoint(p.X, p.Y)));
  };
  // What the pointer tool reports as a cancel is used here to open the editor for the selected
  // box's element.
  controller->OnPointerCancel = [this](TMouseTool *, const TPoint &) { OpenSelected(); };
  controller->OnConnectCancel = [this](TMouseTool *, const TPoint &) {
    if (QAction *a = Action("A_ConnectParam")) a->trigger();
  };
  // A host may have installed its own completion of new boxes; the frame steps in only when there
  // is none.
  if (!controller->OnNewRefBox)
    controller->OnNewRefBox = [this](TController *, TRefBoxObject *box) { CompleteDrop(box); };
  TController *c = controller;
  FPaintBox->OnMouseDown = [this, c](int button, int shift, int x, int y) {
    // While a name is being edited, a press on the picture just applies the name and is used up.
    // Passing it on would also select or drag something under the editor.
    if (Renaming()) {
      EndRename(true);
      return;
    }
    Activate();
    c->MouseDown(button, shift, x, y);
  };
  FPaintBox->OnMouseMove = [this, c](int shift, int x, int y) {
    if (!Renaming()) c->MouseMove(shift, x, y);
  };
  FPaintBox->OnMouseUp = [this, c](int button, int shift, int x, int y) {
    if (!Renaming()) c->MouseUp(button, shift, x, y);
  };
  FPaintBox->OnCancelMouse = [this, c] {
    if (!Renaming()) c->CancelMouse();
  };
  // The view is handed over before the controller becomes active, so activation already finds its
  // data object.
  if (HasView()) controller->SetDataObject(View());
  controller->SetActive(true);
}

// Returns the cached wrapper while it is valid and otherwise looks the view up again by its OID.
// The frame owns the result, and a later call may replace it, so code that has edited the model
// calls View() again instead of using an earlier pointer. Null when no view is set or its node is
// gone.
TZQRView *TFrameControlFlow::View() {
  if (FView && FView->Valid()) return FView.get();
  FView.reset();
  TDataModel *m = DocModel();
  if (m && !FViewOID.empty())
    if (pugi::xml_node node = m->FindNodeByOID(FViewOID)) FView = As<TZQRView>(m->ObjectForNode(node));
  return FView.get();
}

std::unique_ptr<TZQRProcess> TFrameControlFlow::ViewProcess() {
  TZQRView *v = View();
  return v ? v->GetProcess() : nullptr;
}

void TFrameControlFlow::SetView(TZQRView *view) {
  // Clearing a frame that shows nothing has no work to do.
  if (!view && FViewOID.empty()) return;
  // Showing the same view again keeps zoom, scroll position and selection tool. The last test
  // makes sure the remembered OID still leads to a view; if not, the view is set up afresh.
  if (view && view->Valid() && !FViewOID.empty() && view->GetOID() == FViewOID && View()) return;
  // An unfinished rename belongs to the old view and is dropped before anything changes.
  EndRename(false);
  FPainted = false;
  FHasFocus = false;
  FKeepCentred = false;
  if (FController) FController->ClearFocus();
  if (view && view->Valid()) {
    FViewOID = view->GetOID();
    // The frame takes a reference of its own, because the caller's object may be short-lived: the
    // view passed to OnViewChanged in A_SelectConnectedExecute is destroyed right after the
    // callback.
    FView = As<TZQRView>(view->NewReference());
    FToolBar->setEnabled(true);
    FPaintBox->show();
    if (FController) {
      FController->SetDataObject(FView.get());
      FController->SetToolMode(tmPointer);
      FController->Repaint();
    }
    if (QAction *arrow = Action("BArrow")) arrow->setChecked(true);
  } else {
    FViewOID.clear();
    FView.reset();
    FToolBar->setEnabled(false);
    FPaintBox->hide();
    if (FController) FController->SetDataObject(nullptr);
  }
  ApplyViewKind();
  ApplyToolText();
  // A view whose OID equals FShowInPlaceOID is not centred. For others the flag is set after the
  // Repaint above, so the direct call below covers a picture that is already there; if something
  // is still lacking, ShowPicture or the viewport's Show event tries again.
  FCentrePending = HasView() && FViewOID != FShowInPlaceOID;
  CentreWhenReady();
  UpdateActions();
}

void TFrameControlFlow::ApplyViewKind() {
  TZQRView *v = View();
  // False without a view as well, and the second list below tests v separately, so with no view
  // both lists are hidden.
  const bool dataFlow = v && v->IsDataFlow();
  for (auto &a : FDataFlowOnly)
    if (a) a->setVisible(dataFlow);
  for (auto &a : FControlFlowOnly)
    if (a) a->setVisible(v && !dataFlow);
  if (QAction *add = Action("BAdd")) add->setVisible(dataFlow && !FLiveMode);
  if (QAction *edge = Action("BEdge")) {
    edge->setProperty("imageIndex", v && v->IsControlFlow() ? 4 : 3);
    // Control-flow views get the dashed arrow with an open head (4), others the solid one with a
    // filled head (5), matching the cases of ToolIcon.
    edge->setIcon(ToolIcon(v && v->IsControlFlow() ? 4 : 5));
    edge->setVisible(!FLiveMode);
  }
  // Comes after the view-kind lists on purpose: in live mode it overrides the visibility they have
  // just given to actions such as A_ConnectParam.
  for (const char *name : {"BDrag", "A_Delete", "A_Rename", "A_AddAllParam", "A_DeleteDisconnected", "A_ConnectParam",
                           "A_ConnectAllParam", "A_NewActivity", "A_NewSubProcess", "A_Group", "A_Ungroup",
                           "A_UngroupAll"})
    if (QAction *a = Action(name); a && FLiveMode) a->setVisible(false);
  FAddTasks->menuAction()->setVisible(!FLiveMode);
  FLayoutButton->setVisible(!FLiveMode);
  FUtilsButton->setVisible(!FLiveMode);
  if (!v) {
    for (const char *name : {"A_AddAllParam", "A_DeleteDisconnected", "A_ConnectParam"})
      if (QAction *a = Action(name)) a->setVisible(false);
  }
}

void TFrameControlFlow::SetLiveMode(bool on) {
  FLiveMode = on;
  ApplyViewKind();
  UpdateActions();
}

void TFrameControlFlow::ShowPicture() {
  if (!FController) return;
  const QImage &bitmap = FController->Bitmap();
  FPaintBox->SetPicture(bitmap);
  const QSize client = FScrollBox->viewport()->size();
  // The box is at least one pixel smaller than the viewport and grows with the picture. With a
  // viewport of 800 x 600 and a picture of 500 x 900 it becomes 799 x 900: the width needs no
  // scroll bar, the height does.
  const QSize size(std::max(bitmap.width(), client.width() - 1), std::max(bitmap.height(), client.height() - 1));
  // The minimum is set first, because resize is bounded by it: the larger minimum of an earlier
  // picture would keep the box from shrinking.
  FPaintBox->setMinimumSize(size);
  FPaintBox->resize(size);
  if (QAction *a = Action("A_DeleteDisconnected")) a->setEnabled(HasView() && !FLiveMode);
  FPainted = true;
  // Opening may zoom, which paints again: not from within this paint.
  if (FCentrePending) QMetaObject::invokeMethod(this, [this] { CentreWhenReady(); }, Qt::QueuedConnection);
}

void TFrameControlFlow::CentreWhenReady() {
  // A view shown while its page is hidden or before it is painted has no
  // picture or scroll box of its real size yet: centre it once it has both.
  if (!FCentrePending || !FPainted || !HasView() || !FScrollBox->isVisible()) return;
  // Cleared before opening, since OpenWhole may zoom and so paint. ShowPicture would otherwise
  // find the flag still set and queue another centring.
  FCentrePending = false;
  OpenWhole();
}

// Opens a view so that its whole content is visible, but zooms out only. At zoom 30, content that
// fits at 20 is fitted, while content that would fit at 45 keeps 30 and is just centred. A fit of
// 0 also leads to plain centring.
void TFrameControlFlow::OpenWhole() {
  TZQRView *v = View();
  if (!FController || !v) return;
  const TRRect content = ContentBounds();
  const QSize area = FitArea();
  const double fit = TController::FitZoom(content, area.width(), area.height());
  if (fit > 0 && fit < FController->GetZoom().x)
    FitAndCentre(content, false);
  else
    CentreScrollBox();
}

// The size to fit pictures into, with room for both scroll bars taken off whether or not they are
// showing. The result therefore does not change when a bar comes or goes: 800 x 600 with bars of
// 16 gives 784 x 584. A tiny viewport gives 0, not a negative size.
QSize TFrameControlFlow::FitArea() const {
  const QSize full = FScrollBox->maximumViewportSize();
  const int barWidth = FScrollBox->verticalScrollBar()->sizeHint().width();
  const int barHeight = FScrollBox->horizontalScrollBar()->sizeHint().height();
  return QSize(std::max(0, full.width() - barWidth), std::max(0, full.height() - barHeight));
}

// Records the point and tells the controller, without scrolling. It is called before a zoom, so
// that the next picture is already painted around this point; CentreOn does the scrolling.
void TFrameControlFlow::KeepInMiddle(const TRPoint &world) {
  FFocus = world;
  FHasFocus = true;
  SetControllerViewport();
}

void TFrameControlFlow::SetControllerViewport() {
  if (!FController) return;
  // The size without scroll bars is passed on, so the controller is told the largest area that can
  // become visible.
  const QSize full = FScrollBox->maximumViewportSize();
  FController->SetViewport(full.width(), full.height());
  if (FHasFocus)
    FController->SetFocus(FFocus);
  else
    FController->ClearFocus();
}

TRRect TFrameControlFlow::ContentBounds() {
  TZQRView *v = View();
  // Without a view the result is an empty rectangle at the origin.
  return v ? TZQRViewChecker::GetDrawnBounds(v->Node()) : TRRect{};
}

void TFrameControlFlow::CentreScrollBox() {
  if (View()) CentreOn(Middle(ContentBounds()));
}

void TFrameControlFlow::CentreOn(const TRPoint &world) {
  if (!FController || !HasView()) return;
  KeepInMiddle(world);
  // The picture must reach far enough around the point to scroll it into
  // the middle; a view smaller than the viewport is painted that large.
  if (!FController->CoversFocus()) FController->Repaint();
  // Converted after the possible repaint, because a new picture may have another extent and so
  // place the same world point on another pixel.
  const TPoint p = FController->MetafileRenderer().WorldToScreen(world);
  const QSize box = FScrollBox->viewport()->size();
  // Puts the point in the middle: pixel 1000 in a viewport 800 wide needs scroll position 600.
  // setValue keeps the result within the bar's range, so near an edge the point stays off centre.
  FScrollBox->horizontalScrollBar()->setValue(p.X - box.width() / 2);
  FScrollBox->verticalScrollBar()->setValue(p.Y - box.height() / 2);
  // Until the user scrolls, the point stays in the middle when the box is
  // laid out again (a page first shown gets its final size only then).
  FKeepCentred = true;
}

void TFrameControlFlow::FitAndCentre(const TRRect &first, bool selection) {
  TDataModel *m = DocModel();
  if (!FController || !View() || !m) return;
  // Measures again at the current zoom, with the same kind of bounds the caller passed in as
  // first.
  auto bounds = [&] {
    if (selection) return ZQRCheckerFacade().GetSelectionBounds(m->Selection());
    return ContentBounds();
  };
  const QSize area = FitArea();
  TRRect rect = first;
  // Boxes take the size of their labels at each zoom: when the sizes of the
  // new zoom no longer fit, it is fitted once more to them.
  for (int round = 0; round < 3; ++round) {
    const double z = TController::FitZoom(rect, area.width(), area.height());
    // A zoom of 0 is taken to mean there is nothing to fit; the loop ends and the rectangle is
    // just centred.
    if (z == 0) break;
    // The picture of the new zoom is painted around the middle it gets.
    KeepInMiddle(Middle(rect));
    FController->SetZoom(z, z);
    rect = bounds();
    const double again = TController::FitZoom(rect, area.width(), area.height());
    // Stops once the freshly measured boxes fit at the present zoom. If zoom 40 was set but the
    // grown labels now need 36, another round sets 36. The small tolerance keeps rounding noise
    // from causing a round, and three rounds are the limit.
    if (again == 0 || again >= FController->GetZoom().x - 1e-9) break;
  }
  CentreOn(Middle(rect));
}

void TFrameControlFlow::SyncViewIfDirty() {
  if (TZQRView *v = View()) ZQRCheckerFacade().SyncViewIfDirty(v);
}

void TFrameControlFlow::UpdateActions() { UpdateFrameActions(); }

// Selects the first top-level box whose attribute equals the value; nested boxes are not searched.
// With a null value or no match, an empty node is passed to Select.
void TFrameControlFlow::SelectTopBox(const char *attr, const std::string *value) {
  TDataModel *m = DocModel();
  TZQRView *v = View();
  if (!m || !v) return;
  pugi::xml_node found;
  if (value)
    for (pugi::xml_node b = v->Node().child("BOXES").child("RBOX"); b && !found; b = b.next_sibling("RBOX"))
      if (GetStrAttr(b, attr) == *value) found = b;
  m->Selection().Select(found);
}

void TFrameControlFlow::SelectTask(TZQRTask *task) {
  const bool valid = task && task->Valid();
  const std::string oid = valid ? task->GetOID() : std::string();
  SelectTopBox("REF", valid ? &oid : nullptr);
}

// A live task is matched by its name against REFNAME, unlike SelectTask, which compares OIDs with
// REF. If several boxes carry the name, the first one is selected.
void TFrameControlFlow::SelectLiveTask(TDataObject *liveTask) {
  const bool valid = liveTask && liveTask->Valid();
  const std::string name = valid ? liveTask->Str("NAME") : std::string();
  SelectTopBox("REFNAME", valid ? &name : nullptr);
}

// Sets the mode directly and marks the matching button. tmRefBox has no button among the tools, so
// during a drop the button checked before stays checked.
void TFrameControlFlow::SetTool(int number) {
  if (FController) FController->SetToolMode(number);
  for (QAction *a : FTools->actions())
    if (a->property("tool").toInt() == number) a->setChecked(true);
}

void TFrameControlFlow::bCreateRefClick() { SetTool(tmRefBox); }

// ---------------------------------------------------------------- reports

std::unique_ptr<TRefBoxObject> TFrameControlFlow::SelectedRefBox() {
  TDataModel *m = DocModel();
  // More than one selected object counts as none, so commands built on this never pick one out of
  // several.
  if (!m || m->Selection().Count() != 1) return nullptr;
  return As<TRefBoxObject>(m->Selection().First());
}

void TFrameControlFlow::SelectionReport() {
  UpdateActions();
  TDataModel *m = DocModel();
  TZQRView *v = View();
  // The actions have been updated by now even when nobody listens for the report.
  if (!v || !m || !OnSelectionChanged) return;
  if (m->Selection().IsEmpty()) {
    auto process = v->GetProcess();
    // An empty selection stands for the view's process, and line by line below a single box stands
    // for its element, anything else for null. The reported object is owned by a local variable
    // here, so a listener must not keep the pointer after the call.
    OnSelectionChanged(this, process.get());
  } else if (auto box = SelectedRefBox()) {
    TDataObjectPtr element = box->GetReferencedObject();
    OnSelectionChanged(this, element.get());
  } else {
    OnSelectionChanged(this, nullptr);
  }
}

void TFrameControlFlow::OpenSelected() {
  auto box = SelectedRefBox();
  if (!box) return;
  TDataObjectPtr element = box->GetReferencedObject();
  if (!element) return;
  // Dispatches by tag; an element with another tag, or a missing handler, opens nothing.
  const std::string tag = element->Tag();
  if (tag == "SUBPROC") {
    if (OnSubProcessEdit) OnSubProcessEdit(this, dynamic_cast<TZQRSubProcess *>(element.get()));
  } else if (tag == "ACTIVITY") {
    if (OnActivityEdit) OnActivityEdit(this, dynamic_cast<TZQRActivity *>(element.get()));
  } else if (tag == "PROC") {
    if (OnProcessEdit) OnProcessEdit(this);
  }
}

// ---------------------------------------------------------------- zoom

void TFrameControlFlow::Zoom(double factor) {
  if (!FController) return;
  // The picture of the new zoom is painted around the middle it gets.
  if (View()) KeepInMiddle(Middle(ContentBounds()));
  const TRPoint z = FController->GetZoom();
  FController->SetZoom(z.x * factor, z.y * factor);
  // Centres on freshly measured bounds, because boxes take the size of their labels and the middle
  // may have shifted with the new zoom.
  CentreScrollBox();
  UpdateActions();
}

// The action's name chooses the bounds: the whole content or the selection. The second argument of
// FitAndCentre has to match, since it decides what is measured again after the zoom.
void TFrameControlFlow::ZoomFit(const QString &sender) {
  TZQRView *v = View();
  TDataModel *m = DocModel();
  if (!FController || !v || !m) return;
  if (sender == "A_ZoomToFit")
    FitAndCentre(ContentBounds(), false);
  else if (sender == "A_ZoomSelFit")
    FitAndCentre(ZQRCheckerFacade().GetSelectionBounds(m->Selection()), true);
  else {
    TDbg::Instance().Log("Invalid Zoom Action");
    return;
  }
  UpdateActions();
}

// ---------------------------------------------------------------- editing

void TFrameControlFlow::DeleteSelection() {
  TDataModel *m = DocModel();
  if (!m || !View()) return;
  // Groups the deletion and what it takes with it into one undo step.
  TUndoStep step(m);
  // The selection's own deletion skips what an earlier cascade removed.
  m->Selection().DeleteSelected("*");
  // Looked up again, as the wrapper used before the deletion may no longer be valid.
  if (TZQRView *v = View()) v->NotifyChanged();
}

void TFrameControlFlow::SelectAll() {
  TDataModel *m = DocModel();
  TZQRView *v = View();
  if (!m || !v) return;
  TSelection &selection = m->Selection();
  {
    // Holds back updates while the nodes are added. Its scope closes before Changed() below, so
    // listeners hear of the finished selection.
    TUpdateGuard update(m);
    auto one = SelectedRefBox();
    // With exactly one reference box selected that contains boxes, the command adds those inner
    // boxes and keeps the box itself selected. In other cases it goes over the whole view.
    if (one && one->Node().child("BOXES").child("RBOX")) {
      for (pugi::xml_node n = one->Node().child("BOXES").child("RBOX"); n; n = n.next_sibling("RBOX"))
        selection.Add(n);
    } else {
      // Silent, because the one notification at the end covers the clearing too.
      selection.ClearSilently();
      auto add = [&](pugi::xml_node n) {
        // A member of a group stands for its group.
        const std::string group = GetStrAttr(n, "TOPLEVELGROUP");
        if (!group.empty())
          if (pugi::xml_node g = m->FindNodeByOID(group)) {
            selection.Add(g);
            return;
          }
        selection.Add(n);
      };
      for (pugi::xml_node b = v->Node().child("BOXES").first_child(); b; b = b.next_sibling()) {
        const std::string tag = b.name();
        if (tag == "RBOX") {
          add(b);
          // Goes one level down to the boxes inside a reference box; text boxes are added without
          // looking inside.
          for (pugi::xml_node n = b.child("BOXES").child("RBOX"); n; n = n.next_sibling("RBOX")) add(n);
        } else if (tag == "TBOX") {
          add(b);
        }
      }
      for (pugi::xml_node a = v->Node().child("ARROWS").child("ARROW"); a; a = a.next_sibling("ARROW")) add(a);
    }
  }
  selection.Changed();
}

void TFrameControlFlow::ShowAllParams() {
  TDataModel *m = DocModel();
  if (!m || !View()) return;
  TUndoStep step(m);
  // A copy of the selected nodes, so the loop does not depend on the selection staying unchanged
  // while boxes are created.
  std::vector<pugi::xml_node> nodes = m->Selection().Nodes();
  {
    TUpdateGuard update(m);
    for (pugi::xml_node n : nodes)
      if (auto box = As<TRefBoxObject>(m->ObjectForNode(n))) {
        // false asks for the ordinary parameters; the system ones have a submenu of their own.
        ZQRCheckerFacade().ShowOutputParamBoxes(box.get(), false);
        ZQRCheckerFacade().ShowInputParamBoxes(box.get(), false);
      }
  }
  if (TZQRView *v = View()) v->NotifyChanged();
}

void TFrameControlFlow::HideDisconnected() {
  TDataModel *m = DocModel();
  TZQRView *v = View();
  if (!m || !v) return;
  std::vector<pugi::xml_node> nodes;
  // Without a selection the command covers the view's top-level boxes, otherwise just the selected
  // ones. Arrows and other nodes in the selection are filtered out below.
  if (m->Selection().IsEmpty())
    nodes = v->ChildNodes("BOXES", "RBOX");
  else
    nodes = m->Selection().Nodes();
  std::erase_if(nodes, [](pugi::xml_node n) { return std::string_view(n.name()) != "RBOX"; });
  TUndoStep step(m);
  ZQRCheckerFacade().HideDisconnectedParams(m, nodes);
  if (TZQRView *view = View()) view->NotifyChanged();
}

void TFrameControlFlow::NewTask(bool subProcess) {
  TZQRView *v = View();
  auto process = ViewProcess();
  if (!v || !process || !FController) return;
  // Creating the task and placing its box are undone together.
  TUndoStep step(DocModel());
  // A world position, so the new box appears where the context menu was last opened or the view
  // was last clicked.
  const TRPoint p = FController->LastClickPoint;
  if (v->IsControlFlow()) {
    if (subProcess)
      ZQRDataFactory().AddSubProcessAt(process.get(), std::string(), p);
    else
      ZQRDataFactory().AddActivityAt(process.get(), std::string(), p);
    return;
  }
  std::unique_ptr<TZQRTask> task;
  if (subProcess)
    task = ZQRDataFactory().NewSubProcess(process.get());
  else
    task = ZQRDataFactory().NewActivity(process.get());
  // A data-flow view needs two steps, first the task and then its box, whereas the At calls above
  // take the position themselves. The view is fetched again because the model has changed in
  // between.
  if (task) ZQRCheckerFacade().PlaceTaskBox(View(), task.get(), p);
}

// Settles a type mismatch on the selected arrow by copying TYPE from one end to the other: with
// sourceType the destination parameter takes the source's type, otherwise the reverse. Both
// parameters must exist before an undo step is opened.
void TFrameControlFlow::QuickFix(bool sourceType) {
  TDataModel *m = DocModel();
  if (!m || m->Selection().Count() != 1) return;
  auto arrow = As<TArrowObject>(m->Selection().First());
  auto binding = arrow ? arrow->GetBinding() : nullptr;
  if (!binding) return;
  TDataObjectPtr src = binding->GetSrcParam();
  TDataObjectPtr dest = binding->GetDestParam();
  if (!src || !dest) return;
  TUndoStep step(m);
  if (sourceType)
    dest->SetStr("TYPE", src->Str("TYPE"));
  else
    src->SetStr("TYPE", dest->Str("TYPE"));
  if (TZQRView *v = View()) v->NotifyChanged();
}

// ---------------------------------------------------------------- pop-ups

void TFrameControlFlow::FillSubmenu(QMenu *menu, const std::vector<std::string> &names,
                                    const std::function<void(const QString &name, bool all)> &click) {
  // Old entries go first, since the menu is filled again each time it opens. An empty list leaves
  // it disabled, and "All" appears from two names on.
  menu->clear();
  if (names.empty()) {
    menu->setEnabled(false);
    return;
  }
  if (names.size() > 1) {
    QAction *all = menu->addAction("All");
    all->setData(1);
    // click is captured by value: the parameter is a reference to a caller's temporary, while the
    // handler runs after this method has returned.
    connect(all, &QAction::triggered, this, Guarded([click] { click(QString(), true); }));
    QAction *sep = menu->addSeparator();
    sep->setData(1);
  }
  for (const std::string &name : names) {
    const QString text = QString::fromStdString(name);
    QAction *item = menu->addAction(text);
    connect(item, &QAction::triggered, this, Guarded([click, text] { click(text, false); }));
  }
  menu->setEnabled(true);
}

void TFrameControlFlow::PreparePopSelection() {
  TDataModel *m = DocModel();
  TZQRView *v = View();
  // Runs first, so the more precise states set below are not overwritten by the general ones.
  UpdateActions();
  if (!m || !v) return;
  FAddTasks->setEnabled(!FLiveMode);
  FShowTasks->setEnabled(false);
  FQuickFix->setEnabled(false);
  const TSelection &selection = m->Selection();
  if (selection.IsEmpty()) {
    std::vector<std::string> names;
    ZQRCheckerFacade().GetUnshownTasks(v, names);
    // Filled for an empty selection only; otherwise the submenu stays disabled as set above. Live
    // mode passes an empty list, which disables it as well.
    FillSubmenu(FShowTasks, FLiveMode ? std::vector<std::string>() : names,
                [this](const QString &name, bool all) { ShowTaskItem(name, all); });
  }
  if (!v->IsDataFlow()) return;
  QAction *addAll = Action("A_AddAllParam");
  // Several selected objects enable the command without asking what is unshown. For a single box
  // it is decided further down, by whether some parameter is still hidden.
  addAll->setEnabled(selection.Count() > 1 && !FLiveMode);
  // Cleared up front, because the branches below fill these menus for certain single boxes only;
  // entries of an earlier selection would otherwise remain.
  for (QMenu *menu : {FShowInput, FShowOutput, FSysInput, FSysOutput}) {
    menu->clear();
    menu->setEnabled(false);
  }
  if (FLiveMode) return;
  auto box = SelectedRefBox();
  if (box) {
    const int kind = box->GetBoxType();
    if (kind == bkActivity || kind == bkSubProcess || kind == bkProcessInput || kind == bkProcessOutput) {
      std::vector<std::string> inputs, outputs;
      ZQRCheckerFacade().GetUnshownParams(box.get(), inputs, outputs);
      FillSubmenu(FShowInput, inputs, [this](const QString &n, bool all) { ShowParamItem(true, false, n, all); });
      FillSubmenu(FShowOutput, outputs, [this](const QString &n, bool all) { ShowParamItem(false, false, n, all); });
      addAll->setEnabled(!inputs.empty() || !outputs.empty());
      std::vector<std::string> sysInputs, sysOutputs;
      ZQRCheckerFacade().GetUnshownSysParams(box.get(), sysInputs, sysOutputs);
      FillSubmenu(FSysInput, sysInputs, [this](const QString &n, bool all) { ShowParamItem(true, true, n, all); });
      FillSubmenu(FSysOutput, sysOutputs,
                  [this](const QString &n, bool all) { ShowParamItem(false, true, n, all); });
    }
  } else if (selection.Count() == 1) {
    // The quick fixes are offered for one selected arrow whose two ends differ in type.
    if (auto arrow = As<TArrowObject>(selection.First()); arrow && arrow->HasTypeMismatch())
      FQuickFix->setEnabled(true);
  }
  // The parent submenu is worth opening as soon as one of its two children has entries.
  FShowSystem->setEnabled(FSysInput->isEnabled() || FSysOutput->isEnabled());
}

void TFrameControlFlow::ShowParamItem(bool input, bool system, const QString &name, bool all) {
  // Fetched again at the click instead of being captured when the menu was filled, so no wrapper
  // has to outlive the menu.
  auto box = SelectedRefBox();
  if (!box) return;
  TUndoStep step(DocModel());
  if (all) {
    if (input)
      ZQRCheckerFacade().ShowInputParamBoxes(box.get(), system);
    else
      ZQRCheckerFacade().ShowOutputParamBoxes(box.get(), system);
  } else if (input) {
    ZQRCheckerFacade().ShowInputParamBox(box.get(), name.toStdString(), system);
  } else {
    ZQRCheckerFacade().ShowOutputParamBox(box.get(), name.toStdString(), system);
  }
}

void TFrameControlFlow::ShowTaskItem(const QString &name, bool all) {
  TDataModel *m = DocModel();
  TZQRView *v = View();
  auto process = ViewProcess();
  if (!m || !v || !process || !FController) return;
  TUndoStep step(m);
  auto taskNamed = [&](const std::string &n) {
    // Searches the TASKS of the view's process for a task with this name, whatever its element
    // type; a task that is gone gives null and is skipped.
    return As<TZQRTask>(process->FindChildByName("TASKS", "*", n));
  };
  TRPoint p = FController->LastClickPoint;
  if (!all) {
    if (auto task = taskNamed(name.toStdString())) ZQRCheckerFacade().PlaceTaskBox(v, task.get(), p);
    return;
  }
  std::vector<std::string> names;
  // Asked for again, so "All" covers what is unshown at the moment of the click.
  ZQRCheckerFacade().GetUnshownTasks(v, names);
  {
    TUpdateGuard update(m);
    for (const std::string &n : names) {
      if (auto task = taskNamed(n)) ZQRCheckerFacade().PlaceTaskBox(View(), task.get(), p);
      // Staggers the boxes from the clicked point: a click at (4, 10) places them at (4, 10),
      // (4.1, 8.5) and (4.2, 7). World y grows upwards, so subtracting moves down the picture.
      p.x += 0.1;
      p.y -= 1.5;
    }
  }
  if (TZQRView *view = View()) view->NotifyChanged();
}

void TFrameControlFlow::PreparePopupBind() {
  TDataModel *m = DocModel();
  std::unique_ptr<TArrowObject> arrow;
  if (m && m->Selection().Count() >= 1) arrow = As<TArrowObject>(m->Selection().First());
  for (auto &[item, type] : FBindItems) {
    // Resets the items first, so the menu shows nothing marked or available when no arrow is
    // selected or live mode is on.
    item->setChecked(false);
    item->setEnabled(false);
  }
  if (!arrow || FLiveMode) return;
  const int current = arrow->GetType();
  for (auto &[item, type] : FBindItems) {
    // A merge binding keeps its type: its own item is the only one enabled. Other arrows can
    // change to the remaining types, but not to Merge.
    if (current == baMerge)
      item->setEnabled(type == baMerge);
    else
      item->setEnabled(item->objectName() != "M_BindMerge");
    // Running (7) is never marked.
    item->setChecked(type == current && current != akRunning);
  }
}

void TFrameControlFlow::BindItemClicked(int type, bool split) {
  TDataModel *m = DocModel();
  // Checked before As, because First() is needed from a selection that has something in it.
  if (!View() || !m || m->Selection().IsEmpty()) return;
  auto arrow = As<TArrowObject>(m->Selection().First());
  if (!arrow) return;
  TUndoStep step(m);
  const int old = arrow->GetType();
  // The type is set before the dialog opens, so the binding action fetched below is the one the
  // arrow has under its new type. A cancelled dialog, or an arrow without a binding action, puts
  // the old type back.
  arrow->SetType(type);
  if (split) {
    auto action = arrow->GetBindingAction();
    bool confirmed = false;
    if (action) {
      TFormExplosive dialog(this);
      confirmed = dialog.EditBindingAction(action.get());
    }
    if (!confirmed && arrow->Valid()) arrow->SetType(old);
  }
  if (TZQRView *v = View()) v->NotifyChanged();
}

// ---------------------------------------------------------------- dropping

bool TFrameControlFlow::DragOverObject(TDataObject *element, const QPoint &p) {
  if (FLiveMode || !FController || !View() || !element) return false;
  // Taken when the drag entered: the element and the view stay the same
  // while the pointer moves.
  if (FDragging) return true;
  bool accept = false;
  // A host handler decides alone; without one the drop target judges the element and remembers it
  // for CompleteDrop.
  if (OnDragOver)
    OnDragOver(this, element, accept);
  else
    accept = FDropTarget.Accept(View(), element);
  if (!accept) {
    DragCancel();
    return false;
  }
  FDragging = true;
  // Imitates a left press with the reference-box tool, so the controller treats the drag like a
  // box drawn by mouse. DropObject supplies the matching release, DragCancel the cancel.
  SetTool(tmRefBox);
  FController->MouseDown(mbLeft, 0, p.x(), p.y());
  return true;
}

void TFrameControlFlow::DropObject(const QPoint &p) {
  if (!FDragging || !FController) return;
  FDragging = false;
  // Opened before the release, since the release creates the box and leads through OnNewRefBox to
  // CompleteDrop. The box and what it was completed with then belong to one step.
  TUndoStep step(DocModel());
  FController->MouseUp(mbLeft, 0, p.x(), p.y());
  SetTool(tmPointer);
}

void TFrameControlFlow::DragCancel() {
  if (!FDragging) return;
  FDragging = false;
  // The press is cancelled while the reference-box tool is still set, and the pointer tool comes
  // back afterwards.
  if (FController) FController->CancelMouse();
  FDropTarget.Forget();
  SetTool(tmPointer);
}

int TFrameControlFlow::DropList(const TListSelectionDragger &list, const QPoint &p) {
  TDataModel *m = DocModel();
  if (!m || !View() || FLiveMode) return 0;
  QPoint at = p;
  int dropped = 0;
  std::vector<pugi::xml_node> nodes = list.Nodes();
  // The whole list is one drop, undone at once.
  TUndoStep step(m);
  {
    TUpdateGuard update(m);
    // Goes through the list backwards and moves 15 pixels right and down after each element taken.
    // Three elements dropped at (100, 100) put the last there, the middle one at (115, 115) and
    // the first at (130, 130).
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
      TDataModel *source = list.Model();
      TDataObjectPtr element = source ? source->ObjectForNode(*it) : nullptr;
      if (!element) continue;
      // Each element goes through a full enter and drop of its own. A refused one is skipped
      // without using up a position.
      if (!DragOverObject(element.get(), at)) continue;
      DropObject(at);
      ++dropped;
      at += QPoint(15, 15);
    }
  }
  if (TZQRView *v = View()) v->NotifyChanged();
  return dropped;
}

bool TFrameControlFlow::CompleteDrop(TRefBoxObject *box) {
  // Complete forgets the dragged element whether it succeeds or not, so it cannot be tried a
  // second time for the same drop.
  if (FDropTarget.Complete(box)) return true;
  // A box that stands for nothing does not stay.
  if (box && box->Valid()) box->Model()->DeleteObject(box);
  return false;
}

// ---------------------------------------------------------------- in-place rename

bool TFrameControlFlow::Renaming() const { return FEditor->isVisible(); }

void TFrameControlFlow::Beep() {
  ++FBeeps;
  QApplication::beep();
}

void TFrameControlFlow::StartRename() {
  TDataModel *m = DocModel();
  TZQRView *v = View();
  if (FLiveMode || !m || !v || !FController || m->Selection().IsEmpty() || Renaming()) return;
  auto box = As<TBoxObject>(m->ObjectForNode(m->Selection().Item(0)));
  auto ref = dynamic_cast<TRefBoxObject *>(box.get());
  if (!ref) return;
  TDataObjectPtr element = ref->GetReferencedObject();
  // Elements without a name of their own cannot be edited in place and end the command here.
  auto *named = dynamic_cast<TZQRNamedObject *>(element.get());
  if (!named) return;
  // Only the OID is kept while the editor is open. EndRename looks the object up again, so one
  // deleted in the meantime is simply not renamed.
  FEditingOID = named->GetOID();
  // The event filter uses this to decide whether typed characters are checked against the rules
  // for names.
  FConstEditing = named->Tag() == "CONST";
  const TRect r = FController->GetBoxScreenRect(box.get());
  QFont font = FEditor->font();
  // The label size can round to 0 at a very small scale, and Qt accepts only point sizes above 0.
  font.setPointSize(std::max(1, FController->FontSize()));
  FEditor->setFont(font);
  const int height = FEditor->sizeHint().height();
  const int width = std::max(100, (r.Right - r.Left) - 2);
  // Sits slightly above the box's vertical middle. For a box from (20, 40) to (180, 100) and an
  // editor 20 high, x is 21, y is 40 + (60 - 20) / 4 + 2 = 52 and the width 158; narrow boxes get
  // 100.
  FEditor->setGeometry(r.Left + 1, r.Top + ((r.Bottom - r.Top) - height) / 4 + 2, width, height);
  QPalette pal = FEditor->palette();
  pal.setColor(QPalette::Base, ToQColor(ColorFromBGR(GetOptions()->GetSelectionColor())));
  FEditor->setPalette(pal);
  FEditor->setText(QString::fromStdString(named->GetName()));
  FEditor->selectAll();
  FEditEnding = false;
  FEditor->show();
  FEditor->raise();
  FEditor->setFocus();
}

void TFrameControlFlow::EndRename(bool apply) {
  if (!Renaming() || FEditEnding) return;
  // Hiding the editor takes its focus away, and the event filter answers FocusOut with
  // EndRename(true). The flag stops that nested call, which could otherwise apply a name the user
  // had just cancelled.
  FEditEnding = true;
  const std::string text = FEditor->text().toStdString();
  FEditor->hide();
  if (FPaintBox->isVisible()) FPaintBox->setFocus();
  // Taken over and cleared before the early returns, so a cancelled rename leaves no OID behind.
  const std::string oid = FEditingOID;
  FEditingOID.clear();
  FEditEnding = false;
  TDataModel *m = DocModel();
  if (!apply || !m || oid.empty()) return;
  pugi::xml_node node = m->FindNodeByOID(oid);
  auto named = node ? As<TZQRNamedObject>(m->ObjectForNode(node)) : nullptr;
  if (!named) return;
  TDbg::Instance().Log("UpdateEditingObject " + text);
  // A name is never emptied, and an unchanged one is not written again.
  if (text.empty() || text == named->GetName()) return;
  TUndoStep step(m);
  named->SetName(text);
}

// ---------------------------------------------------------------- layouts and derived views

void TFrameControlFlow::RunLayoutAction(const QString &name) {
  const TLayoutRow *row = FindLayoutRow(name);
  if (!row || !FController || !View()) return;
  TLayoutPropertyObject *props = LayoutProps();
  if (props) {
    switch (row->Param) {
    case lpOrientation: props->SetOrientation(static_cast<int>(row->Value)); break;
    case lpStretch: props->SetStretchAmount(row->Value); break;
    case lpFlip: props->SetFlipDirection(static_cast<int>(row->Value)); break;
    case lpRotate: props->SetRotationAngle(row->Value); break;
    case lpStretchAsk:
      // A cancelled or invalid input ends the action before the layout runs and before the button
      // changes.
      if (!RunStretchPage()) return;
      break;
    case lpRotateAsk:
      if (!RunRotatePage()) return;
      break;
    default: break;
    }
  }
  FController->ApplyLayout(row->Tag);
  // Done after the layout, when the boxes have their new positions to measure.
  if (row->Param == lpCentre) CentreScrollBox();
  QToolButton *button = row->Button == lbLayout ? FLayoutButton : FUtilsButton;
  if (QAction *a = Action(name)) button->setDefaultAction(a);
}

void TFrameControlFlow::A_SelectConnectedExecute(int mode) {
  TZQRView *v = View();
  TDataModel *m = DocModel();
  if (!v || !m || !FController) return;
  // The new view and its layout are one step.
  TUndoStep step(m);
  {
    TNeighbourSelectionManager manager(mode, v);
    if (OnViewChanged) {
      // Built only when a host is there to receive it. The object lives until the callback
      // returns; a receiver that shows the view needs its own reference, as SetView takes.
      std::unique_ptr<TZQRView> built = manager.BuildView();
      OnViewChanged(this, built.get());
    }
  }
  // Emptied before the layout so that it covers the whole view and not just the boxes the command
  // started from.
  m->Selection().ClearAndNotify();
  // 0 is the orientation of the "Top Down" row in kLayouts.
  if (TLayoutPropertyObject *props = LayoutProps()) props->SetOrientation(0);
  FController->ApplyLayout("LAYOUT_HIERARCHY");
  // The layout of an empty selection selects the whole view; the new view
  // shows with nothing selected.
  m->Selection().ClearAndNotify();
}

// ---------------------------------------------------------------- frame reactions

void TFrameControlFlow::OnModelRefresh(TDataObject *) {
  // Uses Invalidate instead of painting for each change; CatchUpWithModel holds the matching
  // RepaintIfStale.
  if (HasView() && FController) FController->Invalidate();
}

void TFrameControlFlow::OnObjectAdded(TDataObject *) {
  if (HasView() && FController) FController->Invalidate();
}

void TFrameControlFlow::CatchUpWithModel() {
  if (HasView() && FController) FController->RepaintIfStale();
}

void TFrameControlFlow::OnObjectRemoved(TDataObject *object) {
  // Null names no particular object, so the picture is invalidated without checking what was
  // removed.
  if (!object) {
    if (FController) FController->Invalidate();
    return;
  }
  if (!HasView() || !object->Valid()) return;
  TZQRView *v = View();
  if (!v) return;
  // The view itself, or a process (or anything else) it lies in.
  for (pugi::xml_node n = v->Node(); n; n = n.parent())
    if (n == object->Node()) {
      // The loop must end here: SetView drops the wrapper that v points to.
      SetView(nullptr);
      return;
    }
}

void TFrameControlFlow::Activate() {
  // Activate also runs on presses in the picture, so an already active controller is left alone.
  if (FController && !FController->IsActive()) FController->SetActive(true);
  TZQRFrame::Activate();
  if (FLiveMode) {
    // The live page shows; it edits nothing.
    for (const char *name : {"A_ViewProperties", "A_SelectAll", "A_Rename", "A_DeleteDisconnected", "A_ConnectParam",
                             "A_ConnectAllParam"})
      if (QAction *item = MenuItemFor(Action(name))) item->setVisible(false);
  }
  UpdateActions();
}

void TFrameControlFlow::Deactivate() {
  // A name being typed is applied while the controller is still active, not lost when the user
  // moves to another frame.
  EndRename(true);
  if (FController) FController->SetActive(false);
  TZQRFrame::Deactivate();
}

// Serves three widgets: the name editor, the scroll viewport and the paint box. Returning true
// uses the event up, false lets the widget handle it as usual.
bool TFrameControlFlow::eventFilter(QObject *watched, QEvent *event) {
  if (watched == FEditor) {
    if (event->type() == QEvent::KeyPress) {
      auto *key = static_cast<QKeyEvent *>(event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        EndRename(true);
        return true;
      }
      if (key->key() == Qt::Key_Escape) {
        EndRename(false);
        return true;
      }
      // Constants take any character; names only identifier ones.
      if (!FConstEditing && IdentKeyRefused(*key)) {
        Beep();
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      // Leaving the editor applies.
      EndRename(true);
    }
    return false;
  }
  if (watched == FScrollBox->viewport()) {
    // The page has become visible, which may have been the last condition a pending centring was
    // waiting for.
    if (event->type() == QEvent::Show) CentreWhenReady();
    if (event->type() == QEvent::Resize && HasView()) {
      // A larger viewport needs a larger picture around the point kept in
      // the middle.
      SetControllerViewport();
      if (FController && FHasFocus && !FController->CoversFocus()) FController->Invalidate();
      if (FKeepCentred && FHasFocus) CentreOn(FFocus);
    }
    return false;
  }
  if (watched == FPaintBox) {
    switch (event->type()) {
    case QEvent::KeyPress: {
      auto *key = static_cast<QKeyEvent *>(event);
      const char *name = nullptr;
      if (key->key() == Qt::Key_F2) name = "A_Rename";
      else if (key->key() == Qt::Key_Delete) name = "A_Delete";
      else if (key->key() == Qt::Key_F5) name = "A_ViewRefresh";
      if (name && key->modifiers() == Qt::NoModifier) {
        // The selection may have changed since the states were last computed, and the test below
        // relies on them.
        UpdateActions();
        if (QAction *a = Action(name); a && a->isEnabled() && a->isVisible()) a->trigger();
        // Used up even when the action is disabled or hidden, so the key does not go on to another
        // handler.
        return true;
      }
      break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so this cast serves both event types.
      auto *drag = static_cast<QDragMoveEvent *>(event);
      const QMimeData *mime = drag->mimeData();
      // A list is accepted without looking at its elements; DropList judges them one at a time
      // when they are dropped.
      if (qobject_cast<const TListSelectionDragger *>(mime)) {
        drag->acceptProposedAction();
        return true;
      }
      if (auto *one = qobject_cast<const TDataObjectDragger *>(mime)) {
        TDataObjectPtr element = one->Object();
        if (DragOverObject(element.get(), drag->position().toPoint()))
          drag->acceptProposedAction();
        else
          drag->ignore();
        return true;
      }
      drag->ignore();
      return true;
    }
    // Withdraws the press that DragOverObject started; after a list drag nothing was started and
    // the call has no effect.
    case QEvent::DragLeave: DragCancel(); return true;
    case QEvent::Drop: {
      auto *drop = static_cast<QDropEvent *>(event);
      const QMimeData *mime = drop->mimeData();
      // A list runs its own series of enters and drops, while a single element just completes the
      // press begun when the drag entered.
      if (auto *list = qobject_cast<const TListSelectionDragger *>(mime))
        DropList(*list, drop->position().toPoint());
      else if (qobject_cast<const TDataObjectDragger *>(mime))
        DropObject(drop->position().toPoint());
      drop->acceptProposedAction();
      return true;
    }
    default: break;
    }
  }
  return TZQRFrame::eventFilter(watched, event);
}
