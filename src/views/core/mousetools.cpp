/*
 * Turns raw presses, moves and releases into clicks, hovers and drags, and carries out the
 * selection changes, rubber bands and box moves that follow from them. TMouser keeps the gesture
 * state and stores the button and shift bits on the current tool, so tools read Button and
 * ShiftHeld() instead of taking them as arguments. Tools derived from TSpotterTool ask the spotter
 * for the node under a point and then edit the model's selection. Bands and outlines go out
 * through callbacks as draw and erase pairs, so a started drag must end in EndDrag or Cancel to
 * leave the screen as it was.
 */
#include "views/core/mousetools.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "model/check/zqrchecker_facade.h"
#include "model/doc/datamodel.h"
#include "model/zqr/zqrview.h"

namespace {

bool IsTag(pugi::xml_node node, const char *tag) { return node && std::strcmp(node.name(), tag) == 0; }

TRect NormalRect(const TRect &r) {
  TRect out;
  NormalizeRect(r, out);
  return out;
}

// The selected elements, as nodes: moving one may change the selection's list.
std::vector<pugi::xml_node> SelectedNodes(TDataModel *model) { return model->Selection().Nodes(); }

}  // namespace

// ---------------------------------------------------------------- TMouseTool

void TMouseTool::Click(int x, int y) {
  if (Button == mbRight && OnContextClick) OnContextClick(this, x, y);
}

void TMouseTool::Cancel(int x, int y) {
  if (OnCancel) OnCancel(this, x, y);
}

void TMouseTool::SetCursor(TToolCursor cursor) {
  if (OnCursor) OnCursor(cursor);
}

// ---------------------------------------------------------------- TClickTool

void TClickTool::Click(int x, int y) {
  // The base Click is not called, so OnContextClick does not fire for this tool; a right click is
  // reported as a world click like the others.
  if (!ScreenToWorld || !OnWorldClick) return;
  OnWorldClick(this, ScreenToWorld(TPoint{x, y}));
}

// ---------------------------------------------------------------- TGridTool

void TGridTool::Click(int x, int y) {
  TMouseTool::Click(x, y);
  if (Button == mbLeft && OnLeftClick) OnLeftClick(this, x, y);
}

void TGridTool::BeginDrag(int x, int y) {
  if (Button == mbLeft && OnLeftBeginDrag) OnLeftBeginDrag(this, x, y);
}

// ---------------------------------------------------------------- TSpotterTool

pugi::xml_node TSpotterTool::FindAt(int x, int y) {
  // A null node means either nothing at the point or no spotter set; callers treat both as empty
  // ground.
  return FSpotter ? FSpotter->FindAt(TPoint{x, y}) : pugi::xml_node();
}

void TSpotterTool::SelectInBand(const TRect &band, bool keep, bool boxesOnly) {
  if (!FModel) return;
  TSelection &selection = FModel->Selection();
  {
    // The inner block ends the guard before Changed() runs, so listeners are told only after this
    // suspension is over.
    TUpdateGuard update(FModel);
    // Silent, because Changed() below reports the whole edit once. It runs even if the band meets
    // nothing, so an empty band without keep clears the selection.
    if (!keep) selection.ClearSilently();
    if (FSpotter)
      FSpotter->FindInRect(NormalRect(band), [&](pugi::xml_node node) {
        if (!boxesOnly || IsTag(node, "RBOX")) selection.Add(node);  // Add ignores repeats
      });
  }
  selection.Changed();
}

// ---------------------------------------------------------------- TMouseSelectTool

void TMouseSelectTool::MouseDown(int x, int y) {
  if (!FModel) return;
  TSelection &selection = FModel->Selection();
  // A press toggles: any button adds an unselected element, but only the left one removes a
  // selected element. A right press therefore leaves it selected for the context menu.
  pugi::xml_node node = FindAt(x, y);
  if (!node)
    selection.ClearAndNotify();
  else if (!selection.Contains(node))
    selection.Add(node);
  else if (Button == mbLeft)
    selection.Remove(node);
}

void TMouseSelectTool::Hover(int x, int y) { SetCursor(FindAt(x, y) ? TToolCursor::Cross : TToolCursor::Default); }

// ---------------------------------------------------------------- TMouseRectSelTool

void TMouseRectSelTool::Click(int x, int y) {
  // MouseDown is empty in this class so that a drag does not toggle what it starts on; the toggle
  // waits for the click. It runs before the base Click, so OnContextClick already sees the updated
  // selection.
  TMouseSelectTool::MouseDown(x, y);
  TMouseTool::Click(x, y);
}

// ---------------------------------------------------------------- TRubberBand

void TRubberBand::Begin(TMouseTool *tool, const TBandEvent &onBand, int x, int y) {
  // Left and Top stay at the anchor while Right and Bottom follow the pointer, so the rectangle is
  // inverted when dragged up or left. SelectInBand puts it in order before searching.
  Rect = TRect{x, y, x, y};
  Active = true;
  if (onBand) onBand(tool, Rect, true);
}

void TRubberBand::Stretch(TMouseTool *tool, const TBandEvent &onBand, int x, int y) {
  if (!Active) return;
  // Must come before Rect changes, since the callback erases exactly the rectangle it is given.
  if (onBand) onBand(tool, Rect, false);
  Rect.Right = x;
  Rect.Bottom = y;
  if (onBand) onBand(tool, Rect, true);
}

bool TRubberBand::End(TMouseTool *tool, const TBandEvent &onBand) {
  // Lets Cancel call End without asking whether a band exists, and lets EndDrag skip the selection
  // when no band was started.
  if (!Active) return false;
  // Rect is left as it is, because the EndDrag methods read it after End returns.
  Active = false;
  if (onBand) onBand(tool, Rect, false);
  return true;
}

void TMouseRectSelTool::BeginDrag(int x, int y) { FBand.Begin(this, OnBand, x, y); }

void TMouseRectSelTool::Drag(int x, int y) { FBand.Stretch(this, OnBand, x, y); }

void TMouseRectSelTool::EndDrag(int x, int y) {
  // The band stops at the last Drag position; the release point is not used. If no Drag followed
  // BeginDrag, it is still the zero-size rectangle at the start.
  if (FBand.End(this, OnBand)) SelectInBand(FBand.Rect, false, false);
}

void TMouseRectSelTool::Cancel(int x, int y) {
  FBand.End(this, OnBand);
  TMouseSelectTool::Cancel(x, y);
}

// ---------------------------------------------------------------- TSelectionMover

void TSelectionMover::Band(TMouseTool *tool, bool draw) {
  if (OnBand) OnBand(tool, FOutline, draw);
}

bool TSelectionMover::Begin(TMouseTool *tool, int x, int y) {
  TDataModel *model = tool->Model();
  // On false FActive is not set, and while it is false Move, Finish and Abort return at once, so
  // callers can ignore the result.
  if (!model || model->Selection().IsEmpty() || !WorldToScreen || !ScreenToWorld) return false;
  FLast = TPoint{x, y};
  FStartPixel = FLast;
  FStart = ScreenToWorld(FLast);
  FDelta = TRPoint{};
  // The bounds are in world units. Both corners are mapped to pixels and then put in order, as the
  // mapping may swap top and bottom.
  const TRRect bounds = ZQRCheckerFacade().GetSelectionBounds(model->Selection());
  const TPoint a = WorldToScreen(TRPoint{bounds.x1, bounds.y1});
  const TPoint b = WorldToScreen(TRPoint{bounds.x2, bounds.y2});
  FOutline = NormalRect(TRect{a.X, a.Y, b.X, b.Y});
  FActive = true;
  Band(tool, true);
  return true;
}

void TSelectionMover::Move(TMouseTool *tool, int x, int y) {
  if (!FActive) return;
  Band(tool, false);
  // Only the step since the last event is added, so the outline keeps its size: from (100,100) to
  // (107,96) it shifts by 7 and -4.
  const int dx = x - FLast.X, dy = y - FLast.Y;
  FOutline.Left += dx;
  FOutline.Right += dx;
  FOutline.Top += dy;
  FOutline.Bottom += dy;
  Band(tool, true);
  FLast = TPoint{x, y};
}

void TSelectionMover::Finish(TMouseTool *tool, int x, int y, bool arrows) {
  if (!FActive) return;
  // Cleared first, so the gesture is over whichever return below is taken.
  FActive = false;
  Band(tool, false);
  TDataModel *model = tool->Model();
  if (!model) return;
  // The pixel distance mapped from the origin: whole steps of the zoom give
  // whole world units, free of the extent's rounding noise.
  const TRPoint o = ScreenToWorld(TPoint{0, 0});
  // Subtracting the mapped origin cancels the view's offset and leaves a distance. At 10 pixels to
  // the world unit, a drag from x 100 to 140 gives 4.
  const TRPoint p = ScreenToWorld(TPoint{x - FStartPixel.X, y - FStartPixel.Y});
  FDelta = TRPoint{p.x - o.x, p.y - o.y};
  // Returning before the undo step is created means a drag that comes back to its start records
  // none.
  if (FDelta.x == 0 && FDelta.y == 0) return;
  // However many elements move, the drag is one undo step.
  TUndoStep step(model);
  for (pugi::xml_node node : SelectedNodes(model)) {
    TDataObjectPtr object = model->ObjectForNode(node);
    // Objects that are neither box nor arrow, and nodes without an object, fail both casts and
    // stay put.
    if (auto *box = dynamic_cast<TBoxObject *>(object.get()))
      box->MoveBy(FDelta.x, FDelta.y);
    else if (auto *arrow = dynamic_cast<TArrowObject *>(object.get()); arrow && arrows)
      arrow->MoveControlPoints(FDelta.x, FDelta.y);
  }
}

void TSelectionMover::Abort(TMouseTool *tool) {
  // The model is untouched until Finish, so aborting only has to erase the outline.
  if (!FActive) return;
  FActive = false;
  Band(tool, false);
}

// ---------------------------------------------------------------- TMouseDragTool

void TMouseDragTool::SetTransforms(TWorldToScreen toScreen, TScreenToWorld toWorld) {
  FMover.WorldToScreen = std::move(toScreen);
  FMover.ScreenToWorld = std::move(toWorld);
}

void TMouseDragTool::MouseDown(int x, int y) {
  if (!FModel) return;
  TSelection &selection = FModel->Selection();
  pugi::xml_node node = FindAt(x, y);
  // Pressing a selected element keeps the whole selection, so a group can be dragged by one
  // member. Pressing an unselected element of another tag changes nothing, and the drag then moves
  // what was selected before.
  if (!node)
    selection.ClearAndNotify();
  else if (!selection.Contains(node) && (IsTag(node, "RBOX") || IsTag(node, "TBOX")))
    selection.Select(node);
}

void TMouseDragTool::Hover(int x, int y) {
  pugi::xml_node node = FindAt(x, y);
  SetCursor(IsTag(node, "RBOX") || IsTag(node, "TBOX") ? TToolCursor::SizeAll : TToolCursor::Default);
}

void TMouseDragTool::BeginDrag(int x, int y) { FMover.Begin(this, x, y); }

void TMouseDragTool::Drag(int x, int y) { FMover.Move(this, x, y); }

void TMouseDragTool::EndDrag(int x, int y) { FMover.Finish(this, x, y, false); }

void TMouseDragTool::Cancel(int x, int y) {
  FMover.Abort(this);
  TMouseSelectTool::Cancel(x, y);
}

// ---------------------------------------------------------------- TMouseArrowTool

void TMouseArrowTool::SetTransforms(TWorldToScreen toScreen, TScreenToWorld toWorld) {
  FMover.WorldToScreen = std::move(toScreen);
  FMover.ScreenToWorld = std::move(toWorld);
}

void TMouseArrowTool::SetOnBand(TBandEvent onBand) {
  // The copy must come first; after the move below onBand no longer holds the callback.
  FOnBand = onBand;
  FMover.OnBand = std::move(onBand);
}

void TMouseArrowTool::MouseDown(int x, int y) {
  // With Shift held the press changes nothing: Click does the toggling at release, and BeginDrag
  // starts a band.
  if (!FModel || ShiftHeld()) return;
  TSelection &selection = FModel->Selection();
  pugi::xml_node node = FindAt(x, y);
  if (!node)
    selection.ClearAndNotify();
  else if (!selection.Contains(node))
    selection.Select(node);
}

void TMouseArrowTool::Click(int x, int y) {
  if (FModel && Button == mbLeft) {
    TSelection &selection = FModel->Selection();
    pugi::xml_node node = FindAt(x, y);
    if (!node) {
      if (!ShiftHeld()) selection.ClearAndNotify();
    } else if (ShiftHeld()) {
      if (selection.Contains(node))
        selection.Remove(node);
      else
        selection.Add(node);
    } else {
      // Narrowing a group to one element waits for the click; doing it in MouseDown would break up
      // the group before it could be dragged.
      selection.Select(node);
    }
  }
  TMouseTool::Click(x, y);
}

void TMouseArrowTool::BeginDrag(int x, int y) {
  if (!FModel) return;
  // The mode is fixed here for the whole drag, even if Shift changes later. A plain press on empty
  // ground has just cleared the selection in MouseDown, so it leads to a band, while a press on an
  // element leads to a move.
  FBandMode = FModel->Selection().IsEmpty() || ShiftHeld();
  if (FBandMode) {
    FBand.Begin(this, FOnBand, x, y);
  } else {
    FMover.Begin(this, x, y);
  }
}

void TMouseArrowTool::Drag(int x, int y) {
  if (FBandMode) {
    FBand.Stretch(this, FOnBand, x, y);
  } else {
    FMover.Move(this, x, y);
  }
}

void TMouseArrowTool::EndDrag(int x, int y) {
  if (FBandMode) {
    // Shift is read at release: held then, the band's elements join the old selection, otherwise
    // they replace it.
    if (FBand.End(this, FOnBand)) SelectInBand(FBand.Rect, ShiftHeld(), false);
  } else {
    FMover.Finish(this, x, y, true);
  }
}

void TMouseArrowTool::Cancel(int x, int y) {
  // Both are called whatever the mode, since each does nothing when inactive.
  FBand.End(this, FOnBand);
  FMover.Abort(this);
  TSpotterTool::Cancel(x, y);
}

// ---------------------------------------------------------------- TSpotClickTool

bool TSpotClickTool::TagMatches(pugi::xml_node node) const {
  // A substring test: the text "RBOX ARROW" accepts both tags. Empty names are ruled out because
  // find() would report them as present in any text.
  return node && *node.name() && TagText.find(node.name()) != std::string::npos;
}

void TSpotClickTool::Click(int x, int y) {
  pugi::xml_node node = FindAt(x, y);
  // Stays null when nothing was hit, and OnOtherClick then receives null. This pointer holds the
  // object while the handlers run.
  TDataObjectPtr element = (node && FModel) ? FModel->ObjectForNode(node) : nullptr;
  if (element && TagMatches(node)) {
    if (OnSpotClick) OnSpotClick(this, element.get());
  } else if (OnOtherClick) {
    OnOtherClick(this, element.get());
  }
  TMouseTool::Click(x, y);
}

void TSpotClickTool::Hover(int x, int y) {
  SetCursor(TagMatches(FindAt(x, y)) ? TToolCursor::Cross : TToolCursor::Default);
}

// ---------------------------------------------------------------- TMouseLiveTool

void TMouseLiveTool::MouseDown(int x, int y) {
  if (!FModel) return;
  TSelection &selection = FModel->Selection();
  pugi::xml_node node = FindAt(x, y);
  if (!node) {
    selection.ClearAndNotify();
  } else if (selection.Contains(node)) {
    // A plain press on a selected box keeps the selection; only Shift takes the box out.
    if (ShiftHeld()) selection.Remove(node);
  } else if (IsTag(node, "RBOX")) {
    if (ShiftHeld())
      selection.Add(node);
    else
      selection.Select(node);
  }
}

void TMouseLiveTool::Click(int x, int y) {
  if (FModel && !FindAt(x, y)) FModel->Selection().ClearAndNotify();
  TMouseTool::Click(x, y);
}

void TMouseLiveTool::BeginDrag(int x, int y) {
  // A press on empty ground has cleared the selection, so a band can start there. With something
  // still selected no band starts, and Drag and EndDrag then do nothing.
  if (FModel && FModel->Selection().IsEmpty()) FBand.Begin(this, OnBand, x, y);
}

void TMouseLiveTool::Drag(int x, int y) { FBand.Stretch(this, OnBand, x, y); }

void TMouseLiveTool::EndDrag(int x, int y) {
  if (FBand.End(this, OnBand)) SelectInBand(FBand.Rect, false, true);
}

void TMouseLiveTool::Cancel(int x, int y) {
  FBand.End(this, OnBand);
  TSpotterTool::Cancel(x, y);
}

// ---------------------------------------------------------------- TMouser

bool TMouser::HasMoved(int x, int y) const { return std::abs(x - FLast.X) > 2 || std::abs(y - FLast.Y) > 2; }

void TMouser::MouseDown(int button, int shift, int x, int y) {
  FLast = TPoint{x, y};
  FPressed = true;
  FMoved = false;
  // A cancelled gesture stays silent until MouseUp clears the flag; the state above is recorded
  // regardless.
  if (FCancelled || !FTool) return;
  FTool->Button = button;
  FTool->Shift = shift;
  FTool->MouseDown(x, y);
}

void TMouser::MouseMove(int shift, int x, int y) {
  // Small moves are dropped without updating FLast, so slow drift adds up: pressed at x 100, 102
  // is ignored and 103 starts the drag. Once FMoved is set every move passes, until the next press
  // resets it.
  if (!FMoved && !HasMoved(x, y)) return;
  FLast = TPoint{x, y};
  // The move that crosses the limit becomes BeginDrag, so a drag starts at that point and not at
  // the press.
  const bool first = !FMoved;
  FMoved = true;
  if (FCancelled || !FTool) return;
  FTool->Shift = shift;
  if (!FPressed)
    FTool->Hover(x, y);
  else if (first)
    FTool->BeginDrag(x, y);
  else
    FTool->Drag(x, y);
}

void TMouser::MouseUp(int button, int shift, int x, int y) {
  FLast = TPoint{x, y};
  // The gesture ends however the tool's handler ends.
  struct TGestureEnd {
    TMouser &Mouser;
    ~TGestureEnd() {
      Mouser.FPressed = false;
      if (Mouser.OnCursor) Mouser.OnCursor(TToolCursor::Default);
    }
  } end{*this};
  if (FTool) {
    if (FCancelled) {
      // The tool hears of the cancel only if a press was under way; the flag is cleared either
      // way.
      if (FPressed) FTool->Cancel(x, y);
      FCancelled = false;
    } else {
      FTool->Button = button;
      FTool->Shift = shift;
      // A release without a press goes to EndDrag, where an inactive band or mover ignores it, and
      // so does not count as a click.
      if (!FPressed || FMoved)
        FTool->EndDrag(x, y);
      else
        FTool->Click(x, y);
    }
  }
}
