// Force-based, circular and radial layouts, and the selection expansion.
#pragma once

#include "views/layout/layoutalgoshierarchy.h"

namespace layout {

class TSpringEmbedderLayout : public TGraphLayout {
public:
  void Execute() override;
  void Step();
};

// Layer-preserving force-directed layout.
class TForceDirectedPositioningGraphLayout : public THierarchyBasedGraphLayout {
public:
  void Execute() override;
  void Step(const std::vector<std::vector<TNode *>> &sameLayer);
};

// All boxes on one circle, in depth-first order from the layer-0 boxes.
class TCircleLayout : public THierarchyBasedGraphLayout {
public:
  void Execute() override;
};

// Circular tree: every subtree on a circle round its root.
class TCircularLayout : public THierarchyBasedGraphLayout {
public:
  void Execute() override;
  void ComputeRadii();
  void Place();
};

// Radial tree: layers on rings round the centre.
class TRadialTreeLayout : public THierarchyBasedGraphLayout {
public:
  void Execute() override;
  void Place();
  // Both angles reduced into (0, 2 pi]; the smaller when a - b <= pi, else the larger.
  static double AngMin(double a, double b);
};

// Selects parents (0), children (1), ancestors (2) or descendants (3) of the
// selection, or inverts it (4). Positions stay.
class TSelectionLayout : public TGraphLayout {
public:
  void Execute() override;
};

}  // namespace layout
