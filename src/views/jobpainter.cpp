/*
 * Sets up the painter, then hands it to the renderer.
 */
#include "views/jobpainter.h"

#include "views/painter.h"

void TJobPainter::Execute() {
  // Cancelling is checked only here, before painting starts.
  if (!FRenderer || !FPainter || IsCancelled()) return;
  FPainter->SetMode(pmAll);
  FRenderer->Render(*FPainter);
}
