// The layered ("hierarchy") layout: boxes on parallel layers, long arrows bent
// through dummy positions, crossings reduced, layers aligned.
#pragma once

#include <cstdint>
#include <vector>

#include "views/layout/layout.h"

namespace layout {

// Shared steps of every layout that works on layers.
class THierarchyBasedGraphLayout : public TGraphLayout {
public:
  // Base Prepare, then MarkDuplicates and BreakCycles. Arrows from a box to
  // itself take no part in layering; they are set aside here.
  void Prepare() override;
  // RestoreReversed, the set-aside loops back in place, then the base Finish.
  void Finish() override;
  // Fills Layers from the Layer values, in depth-first discovery order.
  virtual void BuildLayers();

  void MarkDuplicates();
  void BreakCycles();
  void RestoreReversed();
  void AssignLayers();
  void MoveParamNodes();
  void MoveSingleParamNodes();
  void InsertLongEdgeDummies();
  void ReduceCrossings();
  void NumberLayers();
  void PlaceWithinLayers();
  void PlaceLayers();

  // One crossing-reduction sweep on lists whose nodes carry ListLayer/Pos
  // (IndexLayers); both keep them current.
  void MedianSweep(int k, std::vector<std::vector<TNode *>> &layers);
  // Passes of neighbour exchanges until one exchanges nothing; returns the
  // number of exchanges.
  std::int64_t AdjacentExchange(std::vector<std::vector<TNode *>> &layers);

  // Work of the last ReduceCrossings: sweeps run and neighbour exchanges made.
  int SweepCount() const { return FSweeps; }
  std::int64_t ExchangeCount() const { return FExchanges; }

  // Arrows reversed by BreakCycles and not yet restored.
  const std::vector<TEdge *> &ReversedEdges() const { return FReversed; }

protected:
  void ReverseEdges(const std::vector<TEdge *> &edges);
  void DetachSelfLoops();
  void ReattachSelfLoops();

  std::vector<TEdge *> FReversed;
  int FSweeps = 0;
  std::int64_t FExchanges = 0;
  struct TLoop {
    TEdge *Edge;
    double X, Y;  // centre of its box when set aside
    bool Layout, Inner, Outer, Other;
  };
  std::vector<TLoop> FLoops;
};

// The alignment strategies of the layers.
class THierarchyAlignmentGraphLayout : public THierarchyBasedGraphLayout {
public:
  void LoadLayoutParameters() override;
  // The chosen step: 0 none, 1 compact left, 2 compact right, 3 compact
  // center, 4 spread, 5 spread with equal gaps, 6 barycenter.
  int Alignment() const { return FAlignment; }
  void SetAlignment(int a) { FAlignment = (a >= 1 && a <= 6) ? a : 0; }
  void Align();

  void AlignCompact(bool fromEnd);
  void AlignCompactCenter();
  void AlignSpread();
  void AlignSpreadEqualGaps();
  void AlignBarycenter();

protected:
  int FAlignment = 0;

private:
  void BarycenterPlace(TNode *n, double &cursor, std::vector<char> &placed);
};

class THierarchyGraphLayout : public THierarchyAlignmentGraphLayout {
public:
  void Execute() override;
};

// Re-lays out keeping the present layers (from the geometry) and bends.
class TRefineHierarchyGraphLayout : public THierarchyAlignmentGraphLayout {
public:
  void Execute() override;
  void BuildLayers() override;
};

// Boxes evenly on the line between the first and the last by layer.
class TAlignLinearlyGraphLayout : public THierarchyBasedGraphLayout {
public:
  void Execute() override;
};

}  // namespace layout
