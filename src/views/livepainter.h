// The painter of a published template's view in the monitor: every task box
// in the colour of its task's state in one live instance.
#pragma once

#include <string>
#include <unordered_map>

#include "views/painter.h"

class TZQRLiveTimedObject;

class TLivePainter : public TPainter {
public:
  TLivePainter();

  // Not owned; none shows the view in its design colours.
  void SetLiveObject(TZQRLiveTimedObject *live) { FLiveObject = live; }
  TZQRLiveTimedObject *LiveObject() const { return FLiveObject; }

  // The content rectangle grown by 2.5, without the design painter's
  // minimum paper.
  void Prepare() override;
  void Paint(QPainter &canvas, TSpotter *spotter) override;
  void SetBoxColors(TRefBoxObject *box, bool selected, int kind) override;

private:
  TZQRLiveTimedObject *FLiveObject = nullptr;
  // Task name to state, taken from the instance once per paint.
  std::unordered_map<std::string, int> FTaskStates;
};
