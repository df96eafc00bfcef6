// The paint job of a view controller: paints the whole view into the bitmap
// renderer. The controller's job manager runs it at once on the GUI thread.
#pragma once

#include "model/base/jobmgr.h"

class TBMPRenderer;
class TPainter;

class TJobPainter : public TJob {
public:
  // Neither is owned; both outlive the job.
  TJobPainter(TBMPRenderer *renderer, TPainter *painter) : FRenderer(renderer), FPainter(painter) {}
  void Execute() override;
  TBMPRenderer *Renderer() const { return FRenderer; }

private:
  TBMPRenderer *FRenderer;
  TPainter *FPainter;
};
