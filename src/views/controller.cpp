/*
 * Turns a graph view into a picture and mouse input into edits of the model. A repaint queues a
 * job on the bitmap renderer; when it is done, the metafile renderer takes over its extent, so
 * clicks map to the picture just drawn. Mouse events pass through the dispatcher to the current
 * tool, whose callbacks return to the handlers here, which wrap their edits in undo steps. While
 * such an event runs, changes only mark the picture dirty. The view is held by its OID and looked
 * up again once the held object is no longer valid.
 */
#include "views/controller.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "model/base/jobmgr.h"
#include "model/check/zqrchecker.h"
#include "model/check/zqrchecker_facade.h"
#include "model/doc/datamodel.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrview.h"
#include "views/jobpainter.h"
#include "views/layout/layoutview_model.h"
#include "views/painter.h"
#include "views/renderer.h"
#include "views/textrectlayout.h"
#include "views/viewpaintbox.h"

// Marks the controller busy for one mouse event and clears the mark however
// the event ends.
class TController::TBusyGuard {
public:
  explicit TBusyGuard(bool &flag) : FFlag(flag) { FFlag = true; }
  // Clears the mark rather than restoring an earlier value, so guards must not nest. The FBusy
  // check at the top of each mouse entry point keeps to that.
  ~TBusyGuard() { FFlag = false; }
  TBusyGuard(const TBusyGuard &) = delete;
  TBusyGuard &operator=(const TBusyGuard &) = delete;

private:
  bool &FFlag;
};

namespace {

// A new box's rectangle: 2.5 x 1.5 world units with the clicked point as its
// lower-left corner, stored top first.
TRRect NewBoxRect(const TRPoint &p) { return TRRect{p.x, p.y + 1.5, p.x + 2.5, p.y}; }

}  // namespace

TController::TController()
    : FJobs(std::make_unique<TJobMgr>(true)),
      FWMFRenderer(std::make_unique<TWMFRenderer>()),
      FBMPRenderer(std::make_unique<TBMPRenderer>()),
      FTextLayout(std::make_unique<TTextRectLayout>()) {
  for (TRenderer *r : {static_cast<TRenderer *>(FWMFRenderer.get()), static_cast<TRenderer *>(FBMPRenderer.get())}) {
    r->SetScale(TRPoint{DefaultZoom, DefaultZoom});
    r->SetSpotter(&FSpotter);
  }
  FMouser.OnCursor = [this](TToolCursor c) {
    if (OnCursor) OnCursor(c);
  };
  FTextLayout->SetScale(DefaultZoom);
  FTextLayout->SetScreenToWorld([this](const TPoint &p) { return FWMFRenderer->ScreenToWorld(p); });
  ZQRCheckerFacade().SetTextLayout(FTextLayout.get());
  // In a constructor, virtual calls reach this class's own CreatePainter and CreateTools. A
  // derived class that overrides them has to call Build again from its own constructor.
  Build();
}

TController::~TController() {
  DetachModel();
  // Another controller may have put its own layout into the facade since. Only this controller's
  // layout is taken out, before it is destroyed and the facade is left pointing to it.
  if (&ZQRCheckerFacade().GetTextLayout() == FTextLayout.get()) ZQRCheckerFacade().SetTextLayout(nullptr);
}

void TController::Build() {
  FPainter = CreatePainter();
  CreateTools();
  // A second Build replaces the painter and the tools, so the model, the current tool and the view
  // are handed over anew. Tool 8 gets null instead of the model.
  for (int i = 1; i < tmCount; ++i)
    if (FTools[i]) FTools[i]->SetModel(i <= tmRefBox ? FModel : nullptr);
  FMouser.SetTool(GetTool(FToolMode));
  if (FView) FPainter->SetView(FView.get());
}

std::unique_ptr<TPainter> TController::CreatePainter() { return std::make_unique<TPainter>(); }

// The function asks the renderer at each call instead of copying scale and extent, so tools follow
// later zooms and pictures without being wired again.
TWorldToScreen TController::MetafileWorldToScreen() {
  return [this](const TRPoint &p) { return FWMFRenderer->WorldToScreen(p); };
}

TScreenToWorld TController::MetafileScreenToWorld() {
  return [this](const TPoint &p) { return FWMFRenderer->ScreenToWorld(p); };
}

// Gives a tool what does not depend on its kind: the cursor event and, if it looks up hit areas,
// the shared spotter. CreateTools runs it last over the whole table, and empty slots are skipped.
void TController::WireTool(int number) {
  TMouseTool *tool = FTools[number].get();
  if (!tool) return;
  tool->OnCursor = [this](TToolCursor c) {
    if (OnCursor) OnCursor(c);
  };
  if (auto *spotter = dynamic_cast<TSpotterTool *>(tool)) spotter->SetSpotter(&FSpotter);
}

void TController::CreateTools() {
  auto band = [this](TMouseTool *tool, const TRect &r, bool draw) { DrawRubberBand(tool, r, draw); };

  auto pointer = std::make_unique<TMouseArrowTool>();
  pointer->SetTransforms(MetafileWorldToScreen(), MetafileScreenToWorld());
  pointer->SetOnBand(band);
  pointer->OnContextClick = [this](TMouseTool *t, int x, int y) { ArrowContextClick(t, x, y); };
  pointer->OnCancel = [this](TMouseTool *t, int x, int y) { ArrowCancel(t, x, y); };
  FTools[tmPointer] = std::move(pointer);

  FTools[tmSelect] = std::make_unique<TMouseSelectTool>();

  auto rectSel = std::make_unique<TMouseRectSelTool>();
  rectSel->OnBand = band;
  FTools[tmBandSelect] = std::move(rectSel);

  auto drag = std::make_unique<TMouseDragTool>();
  drag->SetTransforms(MetafileWorldToScreen(), MetafileScreenToWorld());
  drag->SetOnBand(band);
  FTools[tmDrag] = std::move(drag);

  // One maker serves the three box tools, which differ only in the handler passed as a member
  // pointer. The click is mapped before the call, so the handlers work in world units.
  auto clickTool = [this](void (TController::*handler)(const TRPoint &)) {
    auto tool = std::make_unique<TClickTool>();
    tool->ScreenToWorld = MetafileScreenToWorld();
    tool->OnWorldClick = [this, handler](TMouseTool *, const TRPoint &p) { (this->*handler)(p); };
    return tool;
  };
  FTools[tmTextBox] = clickTool(&TController::NewTextBox);

  // Only boxes are joined: a click on an arrow or a group counts as a click
  // on empty space.
  auto connect = std::make_unique<TSpotClickTool>();
  connect->TagText = "RBOX";
  connect->OnSpotClick = [this](TMouseTool *, TDataObject *element) { ConnectClick(element); };
  connect->OnOtherClick = [this](TMouseTool *, TDataObject *) { ConnectClick(nullptr); };
  connect->OnCancel = [this](TMouseTool *t, int x, int y) { ConnectCancel(t, x, y); };
  connect->OnContextClick = [this](TMouseTool *t, int x, int y) { BoxContextClick(t, x, y); };
  FTools[tmConnect] = std::move(connect);

  FTools[tmRefBox] = clickTool(&TController::NewRefBox);
  FTools[tmConstantBox] = clickTool(&TController::NewConstantBox);

  for (int i = 1; i < tmCount; ++i) WireTool(i);
}

TMouseTool *TController::GetTool(int number) const {
  return number > 0 && number < tmCount ? FTools[number].get() : nullptr;
}

// ---------------------------------------------------------------- model and view

void TController::DetachModel() {
  // The listener and the selection callback both capture this controller. They must be removed
  // while FModel still points to the old model, or a later change there would call into a
  // controller that has moved on or is gone.
  if (!FModel) return;
  if (FListener) FModel->UnregisterListener(FListener);
  FModel->Selection().OnChange = nullptr;
  FModel = nullptr;
}

// The held view and the hit areas belong to the old document and are dropped before the new model
// can announce anything. FViewOID stays, so GetView looks for the same OID in the new model.
void TController::SetDataModel(TDataModel *model) {
  if (model == FModel) return;
  DetachModel();
  FModel = model;
  FView.reset();
  FSpotter.Clear();
  if (FModel) {
    FModel->Selection().OnChange = [this](TSelection *s) { OnSelectionChange(s); };
    FListener = FModel->RegisterListener([this](int, TDataObject *) { Invalidate(); });
  }
  for (int i = 1; i < tmCount; ++i)
    if (FTools[i]) FTools[i]->SetModel(i <= tmRefBox ? FModel : nullptr);
}

// Holds a reference of its own instead of the caller's pointer. A null view clears the OID too, so
// GetView then finds nothing. Nothing is repainted here; that is left to the caller.
void TController::SetDataObject(TZQRView *view) {
  FViewOID = view ? view->GetOID() : std::string();
  FView = view && view->Valid() ? As<TZQRView>(view->NewReference()) : nullptr;
  FPainter->SetView(FView.get());
  FSpotter.Clear();
}

// Returns the held view while it is valid; otherwise makes a new object from the node with the
// stored OID, or returns null. The painter is given the result, so it does not keep the dropped
// object. The controller owns the pointer and a later call may replace it, so fetch it again after
// anything that may have changed the document.
TZQRView *TController::GetView() {
  if (FView && FView->Valid()) return FView.get();
  FView.reset();
  if (FModel && !FViewOID.empty()) {
    pugi::xml_node node = FModel->FindNodeByOID(FViewOID);
    if (node) FView = As<TZQRView>(FModel->ObjectForNode(node));
  }
  FPainter->SetView(FView.get());
  return FView.get();
}

void TController::SetToolMode(int number) {
  if (number == FToolMode) return;
  FToolMode = number;
  FMouser.SetTool(GetTool(number));
}

void TController::SetActive(bool active) {
  FActive = active;
  // Invalidate ignores changes while the controller is inactive, so there is no mark to consult
  // and the picture is painted in any case.
  if (active) Repaint();
}

// ---------------------------------------------------------------- zoom

TRPoint TController::GetZoom() const { return TRPoint{FWMFRenderer->ScaleX(), FWMFRenderer->ScaleY()}; }

void TController::SetZoom(double x, double y) {
  for (TRenderer *r : {static_cast<TRenderer *>(FWMFRenderer.get()), static_cast<TRenderer *>(FBMPRenderer.get())}) {
    r->SetScaleX(x);
    r->SetScaleY(y);
  }
  // Read back from the renderer instead of taken from y, so text is measured with the scale in
  // effect even if the renderer limited the requested value.
  FTextLayout->SetScale(FWMFRenderer->ScaleY());
  Repaint();
}

void TController::ResetZoom() { SetZoom(DefaultZoom, DefaultZoom); }

// A 10 x 5 rectangle in an 832 x 332 client gives the smaller of 800 / 10 = 80 and 300 / 5 = 60,
// so 60. The corners may come in either order. The result 0 means there is nothing to fit, and
// ZoomToFit then does nothing.
double TController::FitZoom(const TRRect &rect, int width, int height) {
  const double w = std::fabs(rect.x2 - rect.x1);
  const double h = std::fabs(rect.y2 - rect.y1);
  if (!(std::max(w, h) > 1e-9)) return 0;
  // A line of boxes has no height to fit: only its width counts.
  const double byWidth = w > 1e-9 ? (width - 32) / w : std::numeric_limits<double>::infinity();
  const double byHeight = h > 1e-9 ? (height - 32) / h : std::numeric_limits<double>::infinity();
  return std::min(byWidth, byHeight);
}

void TController::ZoomToFit(const TRRect &rect, int width, int height) {
  const double z = FitZoom(rect, width, height);
  if (z == 0) return;
  SetZoom(z, z);
}

void TController::SetViewport(int width, int height) {
  FViewportWidth = std::max(0, width);
  FViewportHeight = std::max(0, height);
}

void TController::SetFocus(const TRPoint &world) {
  FFocus = world;
  FHasFocus = true;
}

void TController::ClearFocus() { FHasFocus = false; }

bool TController::CoverRect(TRRect &rect) const {
  if (!FHasFocus || FViewportWidth <= 0 || FViewportHeight <= 0) return false;
  // A picture of the viewport's size, closing row and column included.
  const double halfW = (FViewportWidth - 1) / 2.0 / FBMPRenderer->ScaleX();
  // An 801 x 401 viewport at 40 pixels per unit gives half sizes of 800 / 2 / 40 = 10 and 400 / 2
  // / 40 = 5 world units.
  const double halfH = (FViewportHeight - 1) / 2.0 / FBMPRenderer->ScaleY();
  rect = TRRect{FFocus.x - halfW, FFocus.y - halfH, FFocus.x + halfW, FFocus.y + halfH};
  return true;
}

void TController::SetCover() {
  TRRect cover;
  if (CoverRect(cover))
    FBMPRenderer->SetCover(cover);
  else
    FBMPRenderer->ClearCover();
}

bool TController::CoversFocus() const {
  TRRect cover;
  if (!CoverRect(cover)) return true;
  if (FPaintCount == 0) return false;
  // Half a pixel of rounding either way.
  const double ex = 0.5 / FWMFRenderer->ScaleX();
  const double ey = 0.5 / FWMFRenderer->ScaleY();
  const TWMFRenderer &r = *FWMFRenderer;
  // The extent compared here is the one PaintDone copied from the last picture. At 50 pixels per
  // unit the slack is 0.5 / 50 = 0.01 units, so a cover from 0 to 10 is met by an extent from
  // 0.005 to 9.995, but not by one from 0.02.
  return r.minX <= cover.x1 + ex && r.maxX >= cover.x2 - ex && r.minY <= cover.y1 + ey && r.maxY >= cover.y2 - ey;
}

int TController::FontSize() const { return FWMFRenderer->FontSize(); }

// ---------------------------------------------------------------- painting

void TController::Invalidate() {
  if (!FActive) return;
  // Notifications come while an edit is under way (an element is announced
  // before its attributes are written): the picture waits for its end.
  FDirty = true;
  if (!FBusy) PostRepaint();
}

void TController::PostRepaint() {
  // A burst of notifications posts a single call, as the flag stays up until that call runs. The
  // call lowers it first, so a change during the repaint can post the next one, and it checks
  // FDirty because a direct Repaint may have done the work already.
  if (FRepaintPosted) return;
  FRepaintPosted = true;
  QMetaObject::invokeMethod(
      FPoster.get(),
      [this] {
        FRepaintPosted = false;
        // A mouse event under way repaints at its end.
        if (FDirty && !FBusy) Repaint();
      },
      Qt::QueuedConnection);
}

void TController::RepaintIfStale() {
  if (!FActive || FBusy) return;
  TZQRView *view = GetView();
  if (!view || !view->Model()) return;
  if (FPaintCount > 0 && !FDirty && view->Model()->ChangeCount() == FPaintChangeCount) return;
  Repaint();
}

void TController::Repaint() {
  // GetView is called for its effect as well: it renews a view that is no longer valid and hands
  // it to the painter before the job uses it.
  if (!FActive || !GetView()) return;
  FDirty = false;
  SetCover();
  auto job = std::make_unique<TJobPainter>(FBMPRenderer.get(), FPainter.get());
  job->OnDone = [this](TJob &) { PaintDone(); };
  FJobs->Add(std::move(job));
}

void TController::PaintDone() {
  // Mouse pixels map through the metafile renderer exactly as this picture was drawn.
  FWMFRenderer->SetExtent(FBMPRenderer->GetMinCorner(), FBMPRenderer->GetMaxCorner());
  // The name epoch and the change count record which state of the document the picture shows.
  // EnsureCurrentSpots compares the first, RepaintIfStale the second.
  FPaintEpoch = TDataXML::NameEpoch();
  if (FView && FView->Model()) FPaintChangeCount = FView->Model()->ChangeCount();
  ++FPaintCount;
  if (OnPaint) OnPaint(this, FBMPRenderer->Bitmap());
  FDirty = false;
}

const QImage &TController::Bitmap() const { return FBMPRenderer->Bitmap(); }

bool TController::HasPainted() const { return FPainter->HasPainted(); }

// The result is in the same pixel coordinates as mouse input, since both map through the metafile
// renderer. A null box gives a default rectangle.
TRect TController::GetBoxScreenRect(TBoxObject *box) const {
  if (!box) return TRect{};
  const TRRect r = box->GetRect();
  const TPoint a = FWMFRenderer->WorldToScreen(TRPoint{r.x1, r.y1});
  const TPoint b = FWMFRenderer->WorldToScreen(TRPoint{r.x2, r.y2});
  TRect out;
  NormalizeRect(TRect{a.X, a.Y, b.X, b.Y}, out);
  return out;
}

void TController::EnsureCurrentSpots() {
  // A change still waiting for its picture is painted before a click is
  // looked up in it.
  if (FDirty) {
    Repaint();
    return;
  }
  if (FPaintCount == 0 || FPaintEpoch == TDataXML::NameEpoch()) return;
  // Cleared separately because Repaint returns without painting when the controller is inactive or
  // has no view. The old hit areas, which may point to freed elements, must not be found even
  // then.
  FSpotter.Clear();
  Repaint();
}

// ---------------------------------------------------------------- mouse

void TController::EndMouseEvent() {
  if (FDirty) Repaint();
}

void TController::MouseDown(int button, int shift, int x, int y) {
  // A handler may run an event loop of its own, for instance while the host asks for a constant.
  // Mouse input arriving then is dropped, because the tool is still in the middle of its event.
  if (FBusy) return;
  EnsureCurrentSpots();
  {
    // The block ends before EndMouseEvent, so its repaint runs with the busy mark cleared, and a
    // tool that throws leaves the mark cleared too.
    TBusyGuard busy(FBusy);
    FMouser.MouseDown(button, shift, x, y);
  }
  EndMouseEvent();
}

void TController::MouseMove(int shift, int x, int y) {
  if (FBusy) return;
  EnsureCurrentSpots();
  TBusyGuard busy(FBusy);
  FMouser.MouseMove(shift, x, y);
}

void TController::MouseUp(int button, int shift, int x, int y) {
  if (FBusy) return;
  EnsureCurrentSpots();
  {
    TBusyGuard busy(FBusy);
    FMouser.MouseUp(button, shift, x, y);
  }
  EndMouseEvent();
}

void TController::CancelMouse() {
  if (FBusy) return;
  {
    TBusyGuard busy(FBusy);
    FMouser.Cancel();
  }
  EndMouseEvent();
}

void TController::DrawRubberBand(TMouseTool *, const TRect &rect, bool draw) {
  FBandVisible = draw;
  // Drawing and erasing are normalized alike, so a tool that passes the same rectangle twice
  // toggles the same band on and off again.
  NormalizeRect(rect, FBandRect);
  if (OnDrawBand) OnDrawBand(this, FBandRect, draw);
}

void TController::OnSelectionChange(TSelection *) {
  if (OnSelect) OnSelect(this, 0);
  // During a mouse event the repaint waits, as it would renew the hit areas while the tool is
  // still at work. Otherwise the picture follows at once.
  if (FBusy)
    FDirty = true;
  else
    Repaint();
}

// ---------------------------------------------------------------- tool handlers

void TController::NewTextBox(const TRPoint &p) {
  TZQRView *view = GetView();
  if (!view) return;
  // One step spans adding, placing and filling the box, so a single undo takes all of it back.
  TUndoStep step(FModel);
  auto box = As<TTextBoxObject>(view->AddChild("TBOX"));
  if (!box) return;
  // A click at (4, 2) gives the corners (4, 3.5) and (6.5, 2).
  box->SetRectNotify(NewBoxRect(p));
  box->SetText("Text");
}

void TController::NewRefBox(const TRPoint &p) {
  TZQRView *view = GetView();
  if (!view || !FModel) return;
  TUndoStep step(FModel);
  {
    TUpdateGuard update(FModel);
    auto box = As<TRefBoxObject>(view->AddChild("RBOX"));
    if (!box) return;
    box->SetRect(NewBoxRect(p));
    // The exception still reaches the caller after the box is removed. The Valid check covers a
    // host that deleted the box itself before throwing.
    try {
      if (OnNewRefBox) OnNewRefBox(this, box.get());
    } catch (...) {
      // A refused drop leaves no box standing for nothing.
      if (box->Valid()) FModel->DeleteObject(box.get());
      throw;
    }
  }
  // Runs after the update guard has closed, when the box has its rectangle and whatever the host
  // filled in. The view is fetched again because the host's code ran in between.
  if (TZQRView *v = GetView()) v->NotifyChanged();
}

void TController::NewConstantBox(const TRPoint &p) {
  TZQRView *view = GetView();
  if (!view || !FModel) return;
  TUndoStep step(FModel);
  std::unique_ptr<TRefBoxObject> box;
  {
    TUpdateGuard update(FModel);
    box = As<TRefBoxObject>(view->AddChild("RBOX"));
    if (!box) return;
    if (OnNewConstantBox) OnNewConstantBox(this, box.get());
    // The host may have deleted the box while it asked for the constant; it must not be touched
    // then.
    if (!box->Valid()) return;
    box->SetRectNotify(NewBoxRect(p));
    box->SetBoxType(bkConstant);
  }
  // An empty REF means that no constant was given. The box is deleted inside the same undo step
  // that added it, once the update guard has closed.
  if (box->GetRef().empty()) FModel->DeleteObject(box.get());
  FDirty = true;
}

// The selection remembers the first box between two clicks. With none or several elements
// selected, a click selects its box as the start; with exactly one, it adds an arrow from that box
// to the clicked one and clears the selection. A null element, meaning a click elsewhere, just
// clears it.
void TController::ConnectClick(TDataObject *element) {
  if (!FModel) return;
  TSelection &selection = FModel->Selection();
  if (!element) {
    selection.ClearAndNotify();
    return;
  }
  if (selection.Count() >= 2 || selection.Count() == 0) {
    selection.Select(element->Node());
    return;
  }
  TDataObjectPtr first = selection.First();
  // The selected element need not be a reference box, as other tools select too. OIDs are compared
  // instead of pointers because separate objects can stand for the same element; a second click on
  // the same box therefore adds no arrow.
  if (dynamic_cast<TRefBoxObject *>(first.get()) && first->GetOID() != element->GetOID()) {
    TUndoStep step(FModel);
    if (TZQRView *view = GetView()) ZQRDataFactory().AddArrow(view, first->GetOID(), element->GetOID());
  }
  selection.ClearAndNotify();
}

void TController::ArrowContextClick(TMouseTool *tool, int x, int y) {
  // Stored before the menu event, so its handler already reads the new point.
  LastClickPoint = FWMFRenderer->ScreenToWorld(TPoint{x, y});
  if (OnContextMenu) OnContextMenu(tool, TPoint{x, y});
}

void TController::BoxContextClick(TMouseTool *tool, int x, int y) {
  if (!FModel || FModel->Selection().Count() != 1) return;
  // A selection made by this same click has only marked the picture dirty so far. Without this
  // repaint the menu would open over a picture that still shows the old selection.
  Repaint();
  if (OnBoxContextMenu) OnBoxContextMenu(tool, TPoint{x, y});
}

void TController::ArrowCancel(TMouseTool *tool, int x, int y) {
  if (OnPointerCancel) OnPointerCancel(tool, TPoint{x, y});
}

void TController::ConnectCancel(TMouseTool *tool, int x, int y) {
  if (OnConnectCancel) OnConnectCancel(tool, TPoint{x, y});
}

// ---------------------------------------------------------------- commands

void TController::CopyToClipboard() {
  if (!GetView()) return;
  TWMFRenderer renderer;
  renderer.SetScale(GetZoom());
  // The painter is shared with the screen picture, so its mode is put back on the failing path as
  // well; otherwise the next repaint would use the framed mode.
  const int mode = FPainter->Mode();
  FPainter->SetMode(pmFramed);
  try {
    renderer.Render(*FPainter);
  } catch (...) {
    FPainter->SetMode(mode);
    throw;
  }
  FPainter->SetMode(mode);
  QGuiApplication::clipboard()->setMimeData(renderer.CreateMimeData());
}

void TController::ApplyLayout(const std::string &tag) {
  TZQRView *view = GetView();
  if (!view || !FModel) return;
  // A step even when nothing moves, as layouts and grouping have always been.
  TUndoStep step(FModel, TUndoStep::Kept);
  layout::ApplyLayoutToView(*view, tag);
  Repaint();
}

void TController::GroupCommand(const std::string &name) {
  TZQRView *view = GetView();
  if (!view || !FModel) return;
  // A step even when nothing moves, as layouts and grouping have always been.
  TUndoStep step(FModel, TUndoStep::Kept);
  if (name == "GROUP") {
    layout::GroupViewSelection(*view);
    Repaint();
  } else if (name == "UNGROUP" || name == "UNGROUPALL") {
    // Ungrouping is a deletion of the selected ELEMENTGROUP elements. The checker's flag is set
    // each time beforehand, so an earlier UNGROUPALL does not carry over to a plain UNGROUP.
    ZQRChecker().SetUngroupAll(name == "UNGROUPALL");
    FModel->Selection().DeleteSelected("ELEMENTGROUP");
  }
}

// ---------------------------------------------------------------- paint box

void BindPaintBox(TController &controller, TViewPaintBox &box) {
  // The callbacks go both ways over plain pointers and own nothing, so the controller must also
  // live for as long as the box can send mouse input.
  TController *c = &controller;
  TViewPaintBox *b = &box;
  // Bands stay across repaints: the tools erase what they drew.
  c->OnPaint = [b](TController *, const QImage &bitmap) { b->SetPicture(bitmap); };
  c->OnDrawBand = [b](TController *, const TRect &rect, bool) { b->ToggleBand(rect); };
  c->OnCursor = [b](TToolCursor cursor) {
    switch (cursor) {
    case TToolCursor::Cross: b->setCursor(Qt::CrossCursor); break;
    case TToolCursor::SizeAll: b->setCursor(Qt::SizeAllCursor); break;
    default: b->unsetCursor(); break;
    }
  };
  b->OnMouseDown = [c](int button, int shift, int x, int y) { c->MouseDown(button, shift, x, y); };
  b->OnMouseMove = [c](int shift, int x, int y) { c->MouseMove(shift, x, y); };
  b->OnMouseUp = [c](int button, int shift, int x, int y) { c->MouseUp(button, shift, x, y); };
  b->OnCancelMouse = [c] { c->CancelMouse(); };
}
