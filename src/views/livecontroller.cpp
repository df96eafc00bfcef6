/*
 * Fits the general controller with a live painter and a live pointer tool, and passes the instance
 * to be shown on to the painter.
 */
#include "views/livecontroller.h"

#include "views/livepainter.h"

// Called from this body because virtual calls made in a base constructor would not reach the
// overrides below.
TLiveController::TLiveController() { Build(); }

std::unique_ptr<TPainter> TLiveController::CreatePainter() {
  auto painter = std::make_unique<TLivePainter>();
  painter->SetLiveObject(FLiveObject);
  return painter;
}

void TLiveController::CreateTools() {
  TController::CreateTools();
  auto live = std::make_unique<TMouseLiveTool>();
  live->WorldToScreen = MetafileWorldToScreen();
  live->ScreenToWorld = MetafileScreenToWorld();
  live->OnBand = [this](TMouseTool *tool, const TRect &r, bool draw) { DrawRubberBand(tool, r, draw); };
  live->OnCancel = [this](TMouseTool *tool, int x, int y) { ArrowCancel(tool, x, y); };
  FTools[tmPointer] = std::move(live);
  WireTool(tmPointer);
}

void TLiveController::SetLiveObject(TZQRLiveTimedObject *live) {
  FLiveObject = live;
  // The cast holds because CreatePainter makes a TLivePainter.
  static_cast<TLivePainter &>(Painter()).SetLiveObject(live);
}
