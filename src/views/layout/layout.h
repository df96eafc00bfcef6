// The layout graph and the base of every layout.
//
// A layout binds to a view, builds a temporary graph of its boxes and arrows
// (group members held rigidly by their group node), changes that graph in
// memory and writes it back in one go:
//   Init(view) -> Execute() { Prepare(); <algorithm>; Finish(); WriteBack(); }
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/settings/layoutparams.h"
#include "views/layout/layoutview.h"

namespace layout {

class TEdge;
class TArrow;
class TParamArrow;
class TGroupNode;
class TGraphLayout;

// Per-node record of the radial tree layout.
struct TRadialTreeNodeData {
  double Angle = 0.0;
  double LeftBisector = 0.0;
  double RightBisector = 0.0;
  double WedgeStart = 0.0;
  double WedgeEnd = 0.0;
  double SectorStart = 0.0;
  double SectorEnd = 0.0;
  double Difference = 0.0;
};

class TNode {
public:
  TNode() = default;
  TNode(const TNode &) = delete;
  TNode &operator=(const TNode &) = delete;
  virtual ~TNode() = default;

  // The box it stands for; none for a dummy node.
  bool HasBox = false;
  TLayoutHandle Box = 0;
  std::string Oid;
  int BoxType = 0;
  bool IsRefBox = false;   // an RBOX (not a group box)
  TLayoutRect OrigRect;    // as read at binding, absolute

  double VelocityX = 0.0;
  double VelocityY = 0.0;
  std::vector<TEdge *> InEdges;
  std::vector<TEdge *> OutEdges;
  double X = 0.0;  // centre
  double Y = 0.0;
  double HalfWidth = 0.0;
  double HalfHeight = 0.0;
  bool IsDummy = false;
  bool Visited = false;
  bool IsBorder = false;
  int Layer = -1;
  int Order = -2;
  std::vector<TEdge *> BackEdges;
  bool OnStack = false;
  double Median = -1.0;
  TGroupNode *Group = nullptr;  // top-level group holding this node
  double Radius = 0.0;
  TRadialTreeNodeData *RadialData = nullptr;

  // Bookkeeping of the engine.
  bool IsLayoutNode = false;  // in LayoutNodes: selected, or a dummy
  bool InNodeArray = false;
  size_t ArrayIndex = 0;      // index in the node array while InNodeArray
  int ListLayer = -1;         // list holding it during crossing reduction
  int Pos = -1;               // its index there
  int Scratch = 0;            // per-step counter

  virtual bool IsGroup() const { return false; }
  // Writes (X - HalfWidth, Y + HalfHeight, X + HalfWidth, Y - HalfHeight) to the
  // box when its stored text changes by more than the rounding noise given.
  virtual void WriteBack(ILayoutView &view, double noise);

  TLayoutRect Rect() const { return {X - HalfWidth, Y + HalfHeight, X + HalfWidth, Y - HalfHeight}; }
  void SetFromRect(const TLayoutRect &r);
};

enum class TEdgeKind { Arrow, Param };

class TEdge {
public:
  explicit TEdge(TEdgeKind kind) : Kind(kind) {}
  TEdge(const TEdge &) = delete;
  TEdge &operator=(const TEdge &) = delete;
  virtual ~TEdge() = default;

  const TEdgeKind Kind;
  TNode *Source = nullptr;
  TNode *Target = nullptr;
  bool Visited = false;
  bool Reversed = false;
  bool Inner = false;   // both ends selected
  bool Outer = false;   // no end selected
  bool Border = false;  // exactly one end selected
  bool Duplicate = false;
  TGroupNode *Group = nullptr;
  bool InEdgeArray = false;  // bookkeeping of the binding

  bool IsArrow() const { return Kind == TEdgeKind::Arrow; }
  bool IsSelfLoop() const { return Source == Target; }
  TArrow *AsArrow();
  const TArrow *AsArrow() const;
  TParamArrow *AsParam();
};

class TArrow : public TEdge {
public:
  TArrow() : TEdge(TEdgeKind::Arrow) {}
  // The ARROW element; none for an edge of a dummy chain.
  bool HasArrowObject = false;
  TLayoutHandle ArrowObject = 0;
  std::string Oid;
  std::vector<TLayoutPoint> ControlPoints;
  std::vector<TLayoutPoint> OrigPoints;  // as read at binding, absolute

  void WriteControlPoints(ILayoutView &view, double noise);
  // Moves every bend by (dx, dy).
  void MoveControlPoints(double dx, double dy) {
    for (TLayoutPoint &p : ControlPoints) {
      p.X += dx;
      p.Y += dy;
    }
  }
};

class TParamArrow : public TEdge {
public:
  TParamArrow() : TEdge(TEdgeKind::Param) {}
  // The node of the nested parameter box this edge joins to its parent box.
  TNode *ParamNode = nullptr;
};

inline TArrow *TEdge::AsArrow() { return Kind == TEdgeKind::Arrow ? static_cast<TArrow *>(this) : nullptr; }
inline const TArrow *TEdge::AsArrow() const {
  return Kind == TEdgeKind::Arrow ? static_cast<const TArrow *>(this) : nullptr;
}
inline TParamArrow *TEdge::AsParam() {
  return Kind == TEdgeKind::Param ? static_cast<TParamArrow *>(this) : nullptr;
}

class TGroupNode : public TNode {
public:
  // Nested group nodes and the nodes of grouped boxes; centres relative to this
  // group's centre.
  std::vector<TNode *> Members;
  // Member arrows; control points relative to this group's centre.
  std::vector<TEdge *> MemberEdges;

  bool IsGroup() const override { return true; }
  void WriteBack(ILayoutView &view, double noise) override;

  // The GROUP command: makes a new group box of the selection of the view the
  // layout is bound to (plain layout, bound with Init).
  void GroupSelection(TGraphLayout &layout);
};

// Centre and size of a node set with its arrows' bends.
struct TGraphBounds {
  TLayoutPoint Centre;
  double Width = 0.0;
  double Height = 0.0;
};

class TGraphLayout {
public:
  TGraphLayout();
  TGraphLayout(const TGraphLayout &) = delete;
  TGraphLayout &operator=(const TGraphLayout &) = delete;
  virtual ~TGraphLayout();

  // Binds the layout to a view and builds the graph. Called once.
  void Init(ILayoutView &view);

  virtual void LoadLayoutParameters() {}
  virtual void LoadStrategies();
  virtual void Prepare();
  virtual void Finish();
  // The algorithm; the base writes the graph back.
  virtual void Execute();

  // The bounds rectangle read at binding (inward by 1, rounded).
  TLayoutBounds GetBounds() const { return FBounds; }

  // The parameter object read by this run (the global one unless set).
  void SetParams(ILayoutParams *params) { FParams = params; }
  ILayoutParams &Params() const { return FParams ? *FParams : GlobalLayoutParams(); }
  // Seed of the random terms of the force-based layouts.
  void SetRandomSeed(std::uint64_t seed) { FRandom.seed(seed); }
  double Random01();

  ILayoutView *View() const { return FView; }
  // True when the binding found nothing selected and selected the whole view.
  bool SelectedByDefault() const { return FSelectedByDefault; }
  bool IsControlFlowView() const { return FControlFlow; }

  // Parameter reads with the store's limits applied.
  double NodeSep() const;
  double LayerSep() const;
  int MaxCrossIter() const;
  int MaxSpringIter() const;

  // Arena of nodes and edges; everything the graph points at lives here.
  TNode *NewNode();
  TGroupNode *NewGroupNode();
  TArrow *NewArrow();
  TParamArrow *NewParamArrow();
  TNode *NewDummyNode();

  // Arrow handlers chosen by LoadStrategies; -1 for none.
  int StraighteningHandler() const { return FStraightening; }
  int RemovalHandler() const { return FRemoval; }
  void RunStraighteningHandler(const std::vector<TEdge *> &edges, const std::vector<TNode *> &obstacles);
  void RunRemovalHandler(const std::vector<TEdge *> &edges);

  // The graph.
  std::vector<TNode *> Nodes;  // node array: top-level nodes and group nodes
  std::vector<TEdge *> Edges;  // edge array: arrows and parameter edges not held by a group
  // Working lists (not owning).
  std::vector<TNode *> LayoutNodes;
  std::vector<TEdge *> LayoutEdges;
  std::vector<TEdge *> OuterEdges;
  std::vector<TEdge *> InnerEdges;
  std::vector<TNode *> BorderNodes;
  std::vector<TEdge *> BorderEdges;
  std::vector<TEdge *> OtherEdges;
  std::vector<std::vector<TNode *>> Layers;

  TLayoutPoint PrepareShift;
  TLayoutPoint PrepareCentre;
  TLayoutPoint FinishCentre;

protected:
  // Writes every node of the node array and the bends of every arrow of the
  // edge array back to the view.
  void WriteBack();
  // How far rounding alone may move a coordinate on its way through the
  // run's shifts: a few units in the last place of the largest coordinate.
  double RoundingNoise() const;
  void BeginViewUpdate();
  void EndViewUpdate();

  ILayoutView *FView = nullptr;
  ILayoutParams *FParams = nullptr;
  bool FControlFlow = false;
  bool FSelectedByDefault = false;
  TLayoutBounds FBounds;
  int FStraightening = -1;
  int FRemoval = -1;

private:
  void RemoveFromNodeArray(TNode *node);
  void FillGroup(TGroupNode *holder, TGroupNode *top, const std::string &members, int depth);

  std::vector<std::unique_ptr<TNode>> FNodeStore;
  std::vector<std::unique_ptr<TEdge>> FEdgeStore;
  std::mt19937_64 FRandom;
  int FUpdateDepth = 0;

  // Binding-time lookups.
  struct TBindState;
  TBindState *FBind = nullptr;
};

// Binds a plain layout to the view and groups its selection (the GROUP command).
void GroupSelection(ILayoutView &view);

}  // namespace layout
