/*
 * Gives a layout run its parameters from two places: the orientation with its axis codes is held
 * in the object, while the values below are fetched from the settings store at each call. Nothing
 * is cached, so a setter here changes the stored settings for other readers as well.
 */
#include "layoutprops.h"

#include "options_data.h"

TLayoutPropertyObject::TLayoutPropertyObject(TOptionsDataObject *options) : FOptions(options) {}

// Resolved anew at each call, because the process-wide store may be freed and created again;
// GetOptions creates it when there is none.
TOptionsDataObject *TLayoutPropertyObject::Options() const { return FOptions ? FOptions : GetOptions(); }

// Keeps the same table as TLayoutParams::SetOrientation, so change both together. For example, 2
// gives DirX 0 and DirY 2, while 7 is stored but leaves the former codes.
void TLayoutPropertyObject::SetOrientation(int n) {
  FOrientation = n;
  switch (n) {
  case 0:
    FDirX = 2;
    FDirY = 1;
    break;
  case 1:
    FDirX = 2;
    FDirY = 0;
    break;
  case 2:
    FDirX = 0;
    FDirY = 2;
    break;
  case 3:
    FDirX = 0;
    FDirY = 3;
    break;
  default:
    break;
  }
}

void TLayoutPropertyObject::SetRotationAngle(double x) { Options()->SetLayRotationAngle(x); }
double TLayoutPropertyObject::GetRotationAngle() const { return Options()->GetLayRotationAngle(); }
double TLayoutPropertyObject::GetNodeSeparation() const { return Options()->GetLayNodeSep(); }
double TLayoutPropertyObject::GetLayerSeparation() const { return Options()->GetLayLayerSep(); }
int TLayoutPropertyObject::GetMaxCrossIter() const { return Options()->GetLayMaxCrossIter(); }
int TLayoutPropertyObject::GetMaxSpringIter() const { return Options()->GetLayMaxSpringIter(); }
void TLayoutPropertyObject::SetStretchAmount(double x) { Options()->SetLayStretchAmount(x); }
// The setting is a percentage and layouts take a factor: 150 gives 1.5.
double TLayoutPropertyObject::GetStretchFactor() const { return Options()->GetLayStretchAmount() / 100.0; }
bool TLayoutPropertyObject::GetStretchHorizontal() const { return Options()->GetLayStretchHorizontal(); }
bool TLayoutPropertyObject::GetStretchVertical() const { return Options()->GetLayStretchVertical(); }
bool TLayoutPropertyObject::GetSpecialRanking() const { return Options()->GetLaySpecialRanking(); }
void TLayoutPropertyObject::SetSpecialRanking(bool b) { Options()->SetLaySpecialRanking(b); }
bool TLayoutPropertyObject::GetMoveParamNodes() const { return Options()->GetLayMoveParamNodes(); }
bool TLayoutPropertyObject::GetMoveSingleParamNodes() const { return Options()->GetLayMoveSingleParamNodes(); }
int TLayoutPropertyObject::GetEdgeStraighteningStrategy() const { return Options()->GetLayStratEdgeStraightening(); }
int TLayoutPropertyObject::GetCptsRemovalStrategy() const { return Options()->GetLayStratCptsRemoval(); }
int TLayoutPropertyObject::GetHierarchyAlignmentStrategy() const {
  return Options()->GetLayStratHierarchyAlignment();
}
