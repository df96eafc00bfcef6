// The parameters of the next layout run. The few that belong to one editor
// action (orientation, flip axis, selection mode) live here; every other one is
// read from or written to the LAYOUT and LAYOUTSTRATEGY settings at the moment
// of the call, so values chosen in the options dialog reach the next run.
#pragma once

#include "layoutparams.h"

class TOptionsDataObject;

class TLayoutPropertyObject : public layout::ILayoutParams {
public:
  // Without a settings object the process-wide one (GetOptions) is used.
  explicit TLayoutPropertyObject(TOptionsDataObject *options = nullptr);

  // Stores n; 0..3 also set both direction codes, other values keep them.
  void SetOrientation(int n);
  int GetOrientation() const override { return FOrientation; }
  int GetDirX() const override { return FDirX; }
  int GetDirY() const override { return FDirY; }
  void SetFlipDirection(int n) { FFlipDirection = n; }
  int GetFlipDirection() const override { return FFlipDirection; }
  void SetSelectionMode(int n) { FSelectionMode = n; }
  int GetSelectionMode() const override { return FSelectionMode; }

  void SetRotationAngle(double x);
  double GetRotationAngle() const override;
  double GetNodeSeparation() const override;
  double GetLayerSeparation() const override;
  int GetMaxCrossIter() const override;
  int GetMaxSpringIter() const override;
  // Percent of the present size.
  void SetStretchAmount(double x);
  // The stretch amount divided by 100.
  double GetStretchFactor() const override;
  bool GetStretchHorizontal() const override;
  bool GetStretchVertical() const override;
  bool GetSpecialRanking() const override;
  void SetSpecialRanking(bool b) override;
  bool GetMoveParamNodes() const override;
  bool GetMoveSingleParamNodes() const override;
  int GetEdgeStraighteningStrategy() const override;
  int GetCptsRemovalStrategy() const override;
  int GetHierarchyAlignmentStrategy() const override;

private:
  TOptionsDataObject *Options() const;

  TOptionsDataObject *FOptions;
  int FOrientation = 0;
  int FDirX = 2;
  int FDirY = 1;
  int FFlipDirection = 0;
  int FSelectionMode = 0;
};
