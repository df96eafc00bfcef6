// Parameters of a layout run. The program's layout parameter object
// (TLayoutPropertyObject) provides these getters; TLayoutParamsAdapter wraps it,
// and TLayoutParams is a plain holder with the settings' defaults.
#pragma once

namespace layout {

// Most rounds of crossing reduction or of a force-based layout: a settings
// file edited by hand may hold any number, and a layout must end.
constexpr int MaxLayoutIterations = 1000;

class ILayoutParams {
public:
  virtual ~ILayoutParams() = default;

  // 0 top-down, 1 bottom-up, 2 left-right, 3 right-left.
  virtual int GetOrientation() const = 0;
  // Axis codes derived from the orientation: 0 along y from the first element,
  // 1 along y from the last, 2 along x from the first, 3 along x from the last.
  virtual int GetDirX() const = 0;
  virtual int GetDirY() const = 0;
  // 0 mirrors x ("Flip vertically"), 1 mirrors y ("Flip horizontally").
  virtual int GetFlipDirection() const = 0;
  // 0 parents, 1 children, 2 ancestors, 3 descendants, 4 invert.
  virtual int GetSelectionMode() const = 0;
  virtual double GetRotationAngle() const = 0;
  virtual double GetNodeSeparation() const = 0;
  virtual double GetLayerSeparation() const = 0;
  virtual int GetMaxCrossIter() const = 0;
  virtual int GetMaxSpringIter() const = 0;
  virtual double GetStretchFactor() const = 0;
  virtual bool GetStretchHorizontal() const = 0;
  virtual bool GetStretchVertical() const = 0;
  virtual bool GetSpecialRanking() const = 0;
  virtual void SetSpecialRanking(bool on) = 0;
  virtual bool GetMoveParamNodes() const = 0;
  virtual bool GetMoveSingleParamNodes() const = 0;
  virtual int GetEdgeStraighteningStrategy() const = 0;
  virtual int GetCptsRemovalStrategy() const = 0;
  virtual int GetHierarchyAlignmentStrategy() const = 0;
};

// Plain parameter holder; the defaults are those of the settings store.
class TLayoutParams : public ILayoutParams {
public:
  int Orientation = 0;
  int DirX = 2;
  int DirY = 1;
  int FlipDirection = 0;
  int SelectionMode = 0;
  double RotationAngle = 0.0;
  double NodeSep = 1.0;
  double LayerSep = 2.0;
  int MaxCrossIter = 50;
  int MaxSpringIter = 50;
  double StretchAmount = 100.0;  // percent
  bool StretchHorizontal = true;
  bool StretchVertical = true;
  bool SpecialRanking = true;
  bool MoveParamNodes = true;
  bool MoveSingleParamNodes = false;
  int EdgeStraightening = 0;
  int CptsRemoval = 0;
  int HierarchyAlignment = 0;

  // Stores n; for 0..3 also sets both axis codes, otherwise keeps them.
  void SetOrientation(int n);

  int GetOrientation() const override { return Orientation; }
  int GetDirX() const override { return DirX; }
  int GetDirY() const override { return DirY; }
  int GetFlipDirection() const override { return FlipDirection; }
  int GetSelectionMode() const override { return SelectionMode; }
  double GetRotationAngle() const override { return RotationAngle; }
  double GetNodeSeparation() const override { return NodeSep; }
  double GetLayerSeparation() const override { return LayerSep; }
  int GetMaxCrossIter() const override { return MaxCrossIter; }
  int GetMaxSpringIter() const override { return MaxSpringIter; }
  double GetStretchFactor() const override { return StretchAmount / 100.0; }
  bool GetStretchHorizontal() const override { return StretchHorizontal; }
  bool GetStretchVertical() const override { return StretchVertical; }
  bool GetSpecialRanking() const override { return SpecialRanking; }
  void SetSpecialRanking(bool on) override { SpecialRanking = on; }
  bool GetMoveParamNodes() const override { return MoveParamNodes; }
  bool GetMoveSingleParamNodes() const override { return MoveSingleParamNodes; }
  int GetEdgeStraighteningStrategy() const override { return EdgeStraightening; }
  int GetCptsRemovalStrategy() const override { return CptsRemoval; }
  int GetHierarchyAlignmentStrategy() const override { return HierarchyAlignment; }
};

// Forwards every call to an object with the same getters (the program's
// layout parameter object), so that it needs no knowledge of this interface.
template <class T>
class TLayoutParamsAdapter : public ILayoutParams {
public:
  explicit TLayoutParamsAdapter(T *target) : FTarget(target) {}

  int GetOrientation() const override { return FTarget->GetOrientation(); }
  int GetDirX() const override { return FTarget->GetDirX(); }
  int GetDirY() const override { return FTarget->GetDirY(); }
  int GetFlipDirection() const override { return FTarget->GetFlipDirection(); }
  int GetSelectionMode() const override { return FTarget->GetSelectionMode(); }
  double GetRotationAngle() const override { return FTarget->GetRotationAngle(); }
  double GetNodeSeparation() const override { return FTarget->GetNodeSeparation(); }
  double GetLayerSeparation() const override { return FTarget->GetLayerSeparation(); }
  int GetMaxCrossIter() const override { return FTarget->GetMaxCrossIter(); }
  int GetMaxSpringIter() const override { return FTarget->GetMaxSpringIter(); }
  double GetStretchFactor() const override { return FTarget->GetStretchFactor(); }
  bool GetStretchHorizontal() const override { return FTarget->GetStretchHorizontal(); }
  bool GetStretchVertical() const override { return FTarget->GetStretchVertical(); }
  bool GetSpecialRanking() const override { return FTarget->GetSpecialRanking(); }
  void SetSpecialRanking(bool on) override { FTarget->SetSpecialRanking(on); }
  bool GetMoveParamNodes() const override { return FTarget->GetMoveParamNodes(); }
  bool GetMoveSingleParamNodes() const override { return FTarget->GetMoveSingleParamNodes(); }
  int GetEdgeStraighteningStrategy() const override { return FTarget->GetEdgeStraighteningStrategy(); }
  int GetCptsRemovalStrategy() const override { return FTarget->GetCptsRemovalStrategy(); }
  int GetHierarchyAlignmentStrategy() const override { return FTarget->GetHierarchyAlignmentStrategy(); }

private:
  T *FTarget;
};

// The parameter object layouts read when none is given to them: the one
// registered at start-up, or a built-in default holder.
ILayoutParams &GlobalLayoutParams();
void SetGlobalLayoutParams(ILayoutParams *params);

}  // namespace layout
