// The frame in which one process view is seen and edited: the control-flow
// view ("ControlFlow") or a data-flow view of a process. It holds the tool
// bar, the scrolling picture, the selection and binding pop-ups, the in-place
// name editor and the frame's actions (editing, zoom, layouts, grouping,
// derived views, toggles). Drawing and mouse work go through a TController
// that the host creates and attaches.
//
// Hosting (the process design page edits with it, the live view page shows
// with a TLiveController and SetLiveMode(true)):
//   frame->SetModel(model);                 // the document (TZQRFrame)
//   frame->SetController(controller);       // not owned; set its model too
//   frame->CreateViewToggles();
//   frame->SetView(view);                   // the view shown, or none
//   frame->Activate() / Deactivate();       // it paints only while active
// The host completes dropped boxes: controller->OnNewRefBox can call
// frame->CompleteDrop(box), which makes the box stand for the element the
// frame last accepted (OnDragOver, when set, decides instead of the frame).
// Views derived from the selection ("New View From") are handed to
// OnViewChanged; the host shows them (SetView) and the frame lays them out.
// The host's idle handler calls SyncViewIfDirty(), which lets the checker
// re-derive what the shown view stands for once it was changed.
//
// Events are plain callbacks fired on the GUI thread; each gets the frame.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QPoint>
#include <QSize>

#include "model/base/utils.h"
#include "qt/zqrframe.h"
#include "views/core/viewdrop.h"

class QAction;
class QActionGroup;
class QLineEdit;
class QMenu;
class QScrollArea;
class QToolBar;
class QToolButton;
class TController;
class TDataObject;
class TListSelectionDragger;
class TRefBoxObject;
class TViewPaintBox;
class TZQRActivity;
class TZQRProcess;
class TZQRSubProcess;
class TZQRTask;
class TZQRView;

class TFrameControlFlow : public TZQRFrame {
  Q_OBJECT
public:
  explicit TFrameControlFlow(QWidget *parent = nullptr);
  ~TFrameControlFlow() override;

  // ---- host events
  // A task, process or program is dragged over the picture; accept may be set.
  std::function<void(TFrameControlFlow *frame, TDataObject *dragged, bool &accept)> OnDragOver;
  // The selection changed: the one element a single selected reference box
  // stands for, none for other selections, the view's process when empty.
  std::function<void(TFrameControlFlow *frame, TDataObject *element)> OnSelectionChanged;
  // A double click on a sub-process, activity or process box.
  std::function<void(TFrameControlFlow *frame, TZQRSubProcess *task)> OnSubProcessEdit;
  std::function<void(TFrameControlFlow *frame, TZQRActivity *task)> OnActivityEdit;
  std::function<void(TFrameControlFlow *frame)> OnProcessEdit;
  // "&Properties".
  std::function<void(TFrameControlFlow *frame)> OnViewProperties;
  // A view was derived from the selection; the host shows it.
  std::function<void(TFrameControlFlow *frame, TZQRView *view)> OnViewChanged;
  // "&Refresh" (F5): when set, the host refreshes in place of a repaint.
  std::function<void(TFrameControlFlow *frame)> OnViewRefresh;

  // ---- showing
  // Not owned. Activates it, and it paints into the frame's picture and
  // reports selections, right clicks and double clicks to the frame. None
  // detaches the present one (before it goes).
  void SetController(TController *controller);
  TController *Controller() const { return FController; }
  // The "Toolbar Text", "Program Name" and "Parameter Type" check actions.
  void CreateViewToggles();
  // The view shown, or none. Showing the view already shown changes nothing.
  // A view opens whole and centred unless it is shown again in place.
  void SetView(TZQRView *view);
  // The view of that OID, when shown, keeps the zoom and place of the
  // picture: the view shown before its document was replaced (an undo or
  // redo) comes back as the user left it. Empty: every view opens whole.
  void SetShowInPlace(const std::string &viewOID) { FShowInPlaceOID = viewOID; }
  // The view shown (looked up again by its OID), or none.
  TZQRView *View();
  bool HasView() const { return !FViewOID.empty(); }
  // Selects the box of the task (none: clears the selection).
  void SelectTask(TZQRTask *task);
  // The same by REFNAME for a task of the live model.
  void SelectLiveTask(TDataObject *liveTask);
  // Read-only showing: no editing actions, tools or constants.
  void SetLiveMode(bool on);
  bool LiveMode() const { return FLiveMode; }
  // Re-derives the shown view's data when it was changed (DIRTY): start
  // conditions from the control-flow view, bindings from a data-flow view.
  void SyncViewIfDirty();

  // ---- tools
  void bCreateRefClick();

  // ---- dropping (the widget's drag events call these)
  // Asked while a task, process or program is over point p of the picture;
  // when accepted, the reference-box tool starts a press there.
  bool DragOverObject(TDataObject *element, const QPoint &p);
  // Releases at p (the box is made there and completed by the host) and
  // selects the pointer tool again.
  void DropObject(const QPoint &p);
  // The drag left the picture or was refused after all.
  void DragCancel();
  // Every entry, last first, in one model update, dropped at p and then
  // 15 pixels further right and down each; returns the count dropped.
  int DropList(const TListSelectionDragger &list, const QPoint &p);
  // Completes a box made by a drop (for the host's OnNewRefBox).
  bool CompleteDrop(TRefBoxObject *box);
  TViewDropTarget &DropTarget() { return FDropTarget; }

  // ---- in-place rename ("R&ename", F2)
  void StartRename();
  bool Renaming() const;
  // Ends the edit: applied writes the name once; Escape ends without.
  void EndRename(bool apply);
  QLineEdit *InPlaceEditor() const { return FEditor; }
  // Keys the name filter refused since the frame was made.
  int BeepCount() const { return FBeeps; }

  // ---- pop-ups (opened by right clicks; tests may open them directly)
  QMenu *PopSelection() const { return FPopSelection; }
  QMenu *PopupBind() const { return FPopupBind; }
  void PreparePopSelection();
  void PreparePopupBind();

  // ---- parts
  QToolBar *ToolBar() const { return FToolBar; }
  QScrollArea *ScrollBox() const { return FScrollBox; }
  TViewPaintBox *PaintBox() const { return FPaintBox; }
  QToolButton *LayoutPopupMenuButton() const { return FLayoutButton; }
  QToolButton *LayoutUtilsPopupMenuButton() const { return FUtilsButton; }
  QAction *Action(const QString &name) const;
  // Runs every action's update now (the idle hub runs them too).
  void UpdateActions();
  // Scrolls so that the middle of the view's content is in the middle of the
  // viewport.
  void CentreScrollBox();
  // The same for a world point; the picture is painted again when it does
  // not reach half a viewport around the point.
  void CentreOn(const TRPoint &world);
  // The zoom that shows the world rectangle whole (the view's content or the
  // selection's bounds), with its middle in the middle of the viewport.
  void FitAndCentre(const TRRect &rect, bool selection);
  // The part of the scroll box a fitted picture may fill: the viewport with
  // room for both scroll bars.
  QSize FitArea() const;

  // ---- layouts, zoom and derived views
  // Sets the layout parameters of the named action, runs its layout as one
  // undoable step and makes it its drop-down button's action.
  void RunLayoutAction(const QString &name);
  // Builds a view from the selection's neighbourhood (the mode of the
  // neighbour views), hands it to OnViewChanged and lays the view shown
  // then out top-down.
  void A_SelectConnectedExecute(int mode);

  void OnModelRefresh(TDataObject *object) override;
  void OnObjectRemoved(TDataObject *object) override;
  void OnObjectAdded(TDataObject *object) override;
  void CatchUpWithModel() override;
  void Activate() override;
  void Deactivate() override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  struct TLayoutDef;
  void DetachController();
  void CentreWhenReady();
  // A view just shown: zoomed out to show it whole when it does not fit,
  // then centred.
  void OpenWhole();
  // Tells the controller the viewport's full size and the point kept in its
  // middle; the first with a new point.
  void KeepInMiddle(const TRPoint &world);
  void SetControllerViewport();
  // What the picture of the shown view draws (its text boxes are left out).
  TRRect ContentBounds();
  void BuildTools();
  void BuildEditActions();
  void BuildLayoutActions();
  void BuildPopups();
  QAction *Add(const TFrameActionDef &def) { return AddFrameAction(def); }
  void SetTool(int number);
  // Selects the first top-level reference box whose attr is *value (none:
  // clears the selection).
  void SelectTopBox(const char *attr, const std::string *value);
  void ShowPicture();
  void ApplyViewKind();
  void SelectionReport();
  void OpenSelected();
  void Zoom(double factor);
  void ZoomFit(const QString &sender);
  void DeleteSelection();
  void SelectAll();
  void ShowAllParams();
  void HideDisconnected();
  void NewTask(bool subProcess);
  void QuickFix(bool sourceType);
  void ShowParamItem(bool input, bool system, const QString &name, bool all);
  void ShowTaskItem(const QString &name, bool all);
  void BindItemClicked(int type, bool split);
  void FillSubmenu(QMenu *menu, const std::vector<std::string> &names,
                   const std::function<void(const QString &name, bool all)> &click);
  void ApplyToolText();
  void Beep();
  // The one selected reference box, or none.
  std::unique_ptr<TRefBoxObject> SelectedRefBox();
  std::unique_ptr<TZQRProcess> ViewProcess();
  TDataModel *DocModel() const;

  TController *FController = nullptr;
  std::string FViewOID;
  std::unique_ptr<TZQRView> FView;
  bool FLiveMode = false;
  bool FConstEditing = false;
  std::string FEditingOID;
  bool FEditEnding = false;
  bool FDragging = false;
  int FBeeps = 0;
  TViewDropTarget FDropTarget;

  QToolBar *FToolBar = nullptr;
  QScrollArea *FScrollBox = nullptr;
  // The shown view still waits for its first centring; it has been painted;
  // the user has not scrolled since it was centred.
  bool FCentrePending = false;
  bool FPainted = false;
  std::string FShowInPlaceOID;
  bool FKeepCentred = false;
  // The world point last put in the middle of the viewport.
  bool FHasFocus = false;
  TRPoint FFocus;
  TViewPaintBox *FPaintBox = nullptr;
  QLineEdit *FEditor = nullptr;
  QActionGroup *FTools = nullptr;
  QToolButton *FLayoutButton = nullptr;
  QToolButton *FUtilsButton = nullptr;
  QMenu *FLayoutMenu = nullptr;
  QMenu *FUtilsMenu = nullptr;
  QMenu *FPopSelection = nullptr;
  QMenu *FPopupBind = nullptr;
  QMenu *FShowTasks = nullptr;
  QMenu *FAddTasks = nullptr;
  QMenu *FQuickFix = nullptr;
  QMenu *FShowInput = nullptr;
  QMenu *FShowOutput = nullptr;
  QMenu *FShowSystem = nullptr;
  QMenu *FSysInput = nullptr;
  QMenu *FSysOutput = nullptr;
  QMenu *FNewViewFrom = nullptr;
  std::vector<QPointer<QAction>> FToggles;
  // The binding pop-up's items with the arrow TYPE each sets.
  std::vector<std::pair<QAction *, int>> FBindItems;
  // Shown only in data-flow views, and only in the control-flow view.
  std::vector<QPointer<QAction>> FDataFlowOnly;
  std::vector<QPointer<QAction>> FControlFlowOnly;
};

// The options dialog's stretch and rotation pages, which "Stretch Any" and
// "Rotate Any" open. Each returns false when the user cancelled; on OK the
// page has stored its value in the settings. The shell installs them; until
// then an input box asks for the value.
using TLayoutPageRunner = std::function<bool()>;
void SetLayoutPageRunners(TLayoutPageRunner stretch, TLayoutPageRunner rotate);
bool RunStretchPage();
bool RunRotatePage();
