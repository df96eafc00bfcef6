// Helpers shared by the layout algorithms: list utilities, comparators,
// bounds, crossing count, arrow bends as dummy nodes, layer measures and the
// grid and circle placements.
#pragma once

#include <cstdint>
#include <vector>

#include "views/layout/layout.h"

namespace layout {

using TNodeList = std::vector<TNode *>;
using TEdgeList = std::vector<TEdge *>;
using TLayers = std::vector<TNodeList>;

// Lists.
void RemoveFromArray(TEdgeList &edges, TEdge *edge);  // ordered
void SwapRemove(TNodeList &nodes, TNode *node);       // last element takes its place
inline void AddToArray(TEdgeList &edges, TEdge *edge) { edges.push_back(edge); }
// Replaces the entry `from` of the list by `to` in place.
void ReplaceInArray(TEdgeList &edges, TEdge *from, TEdge *to);
void ResetVisitMarks(const TNodeList &nodes, const TEdgeList &edges);
TLayers CopyLayers(const TLayers &layers);
int MaxOrder(const TNodeList &nodes);  // 0 for an empty list
int MaxLayer(const TNodeList &nodes);  // -1 for an empty list
void AppendToLayer(TNode *node, TLayers &layers);
int InnerInDegree(const TNode *node);

// Comparators: negative, zero or positive; all ascending.
int ByX(const TNode *a, const TNode *b);
int ByY(const TNode *a, const TNode *b);
int ByLayer(const TNode *a, const TNode *b);
int ByOrder(const TNode *a, const TNode *b);
int ByInnerInDegree(const TNode *a, const TNode *b);
int ByLayerThenOrder(const TNode *a, const TNode *b);
// Median; -1 compares equal to every node (so it is no ordering: use SortByMedian).
int ByMedian(const TNode *a, const TNode *b);

// Stable sort of a node list by one of the comparators.
void SortNodes(TNodeList &nodes, int (*compare)(const TNode *, const TNode *));
// Sorts a layer by ascending Median; nodes whose Median is -1 keep their slots
// and the others are ordered (stably) within the remaining slots.
void SortByMedian(TNodeList &layer);

// Geometry.
TGraphBounds GetGraphBounds(const TNodeList &nodes, const TEdgeList &edges);
void TranslateGraph(TLayoutPoint offset, const TNodeList &nodes, const TEdgeList &edges);

// Crossings between the out-edges of consecutive layers; positions are list
// indices, -1 for a node not in the list.
std::int64_t CountCrossings(const TLayers &layers);
// The same when every node of the lists carries ListLayer/Pos of them already.
std::int64_t CountCrossingsIndexed(const TLayers &layers);
// One source's share of the crossings, as inversions: its edges' sorted
// target positions against those of the earlier sources, which stand in
// `tree` (a Fenwick tree over position + 2); then adds its own edges to it.
void AddSourceCrossings(const std::vector<int> &targets, std::vector<std::int64_t> &tree, std::int64_t &inserted,
                        std::int64_t &total);
// Sets ListLayer/Pos of every node of the lists (and resets them).
void IndexLayers(const TLayers &layers);
void UnindexLayers(const TLayers &layers);

// Dummy nodes.
TNode *SplitAbove(TGraphLayout &graph, TNode *target, TEdge *edge, TEdgeList &edges, TNodeList &nodes);
void SplitLongEdge(TGraphLayout &graph, TNode *target, TEdge *edge, TEdgeList &edges, TNodeList &nodes);
void ControlPointsToDummies(TGraphLayout &graph, TNodeList &nodes, TEdgeList &edges);
void RemoveDummyNodes(TNodeList &nodes, TEdgeList &edges);

// Layer and column measures (axes from the parameter object).
double LayerExtent(const TNodeList &layer, const ILayoutParams &params, double nodeSep);
double WidestExtent(const TLayers &layers, const ILayoutParams &params, double nodeSep);
double LayerThickness(const TNodeList &layer, const ILayoutParams &params);
TNodeList Column(const TLayers &layers, size_t i, bool fromEnd);
double ColumnSize(const TNodeList &column, const ILayoutParams &params);

// Grid by Layer (rows, upward from y = 0) and Order (columns, rightward from x = 0).
void GridPlace(const TNodeList &nodes, double nodeSep, double layerSep);
// The nodes on one circle in depth-first order over out-edges.
void CirclePlace(const TNodeList &nodes, TLayoutPoint centre, double radius);

}  // namespace layout
