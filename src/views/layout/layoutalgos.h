// Layouts that rearrange the selection without a layered model (snap, grid,
// centre of mass, rotate, flip, stretch, align) and the arrow handlers
// (edge straightening, control-point removal).
#pragma once

#include <vector>

#include "views/layout/layout.h"

namespace layout {

// Edge straightening: 1 "straighten", 2 "straighten where no intersection",
// 3 "straighten where no intersection and remove controlpoints". Works on the
// arrows of the list; the obstacles are tested with strict insideness.
void StraightenEdges(int strategy, const std::vector<TEdge *> &edges, const std::vector<TNode *> &obstacles);
// Control-point removal: 0 "remove all", 1 "remove connecting aligned segments".
void RemoveControlPoints(int strategy, const std::vector<TEdge *> &edges);

// Boxes overlapping vertically form rows, horizontally columns; packed to a grid.
class TSnapGraphLayout : public TGraphLayout {
public:
  void Execute() override;
};

// A plain grid, 4 units by 1.5, from the corner of the view's bounds.
class TGridPositionGraphLayout : public TGraphLayout {
public:
  void Execute() override;
};

// The selection's centre of mass to the origin; the selection's centre moves.
class TCenterMassGraphLayout : public TGraphLayout {
public:
  void Execute() override;
};

// Rotation about the selection's centre; a positive angle turns clockwise.
class TRotationGraphLayout : public TGraphLayout {
public:
  void Execute() override;
};

// Mirror about the selection's centre: axis 0 mirrors x, axis 1 mirrors y.
class TFlipGraphLayout : public TGraphLayout {
public:
  void Execute() override;
};

// Scaling of distances from the selection's centre; box sizes stay.
class TStretchGraphLayout : public TGraphLayout {
public:
  void Execute() override;
};

class TAlignVerticallyGraphLayout : public TGraphLayout {
public:
  void Execute() override;
};

class TAlignHorizontallyGraphLayout : public TGraphLayout {
public:
  void Execute() override;
};

class TStraightenEdgesLayout : public TGraphLayout {
public:
  void Execute() override;
};

class TRemoveControlPointsLayout : public TGraphLayout {
public:
  void Execute() override;
};

}  // namespace layout
