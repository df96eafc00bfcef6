// The controller of a published template's view in the monitor: the view in
// the state colours of one live instance; task boxes can be selected, nothing
// can be edited.
#pragma once

#include "views/controller.h"

class TZQRLiveTimedObject;

class TLiveController : public TController {
public:
  TLiveController();

  // None shows the view in its design colours.
  void SetLiveObject(TZQRLiveTimedObject *live);
  TZQRLiveTimedObject *GetLiveObject() const { return FLiveObject; }

protected:
  std::unique_ptr<TPainter> CreatePainter() override;
  void CreateTools() override;

private:
  TZQRLiveTimedObject *FLiveObject = nullptr;
};
