/*
 * Turns a view's boxes, arrows and groups into a graph of nodes and edges, supplies the steps
 * around a layout algorithm, and stores the result in the view. Binding creates nodes from arrow
 * ends and boxes, lets groups claim their members, redirects edges to group nodes and sorts nodes
 * and edges by the selection. Prepare shifts the graph out of negative coordinates and notes its
 * centre; Finish undoes both moves, so it relies on values Prepare left behind. The write-back
 * then compares each position with the one read at binding and stores only real moves. Grouped
 * elements are held relative to their group's centre until that moment.
 */
#include "views/layout/layout.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "model/doc/datamodel.h"
#include "views/layout/layoutalgos.h"
#include "views/layout/layoututils.h"

namespace layout {

namespace {

// Write-back skips a value whose stored text stays, or that moved by no more
// than the rounding noise of the run's shifts, so that untouched elements stay
// bit-identical; any real move is written however far from the origin.
bool Same(double a, double b, double noise) {
  return a == b || std::fabs(a - b) <= noise || FloatAttrText(a) == FloatAttrText(b);
}

bool SameRect(const TLayoutRect &a, const TLayoutRect &b, double noise) {
  return Same(a.Left, b.Left, noise) && Same(a.Top, b.Top, noise) && Same(a.Right, b.Right, noise) &&
         Same(a.Bottom, b.Bottom, noise);
}

bool SamePoints(const std::vector<TLayoutPoint> &a, const std::vector<TLayoutPoint> &b, double noise) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!Same(a[i].X, b[i].X, noise) || !Same(a[i].Y, b[i].Y, noise)) return false;
  return true;
}

// Right and Bottom need no test of their own: with Left and Top finite, an infinite or NaN
// opposite edge makes the difference non-finite too.
bool Finite(const TLayoutRect &r) {
  // Width and height are stored too.
  return std::isfinite(r.Left) && std::isfinite(r.Top) && std::isfinite(r.Right - r.Left) &&
         std::isfinite(r.Top - r.Bottom);
}

bool Finite(const std::vector<TLayoutPoint> &points) {
  return std::all_of(points.begin(), points.end(),
                     [](const TLayoutPoint &p) { return std::isfinite(p.X) && std::isfinite(p.Y); });
}

bool StartsWith(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

// Runs of white space count as one separator, so "  A  B " gives A and B. Trailing blanks leave j
// equal to i, which adds no empty id.
std::vector<std::string> SplitIds(const std::string &text) {
  auto space = [&](size_t k) { return text[k] == ' ' || text[k] == '\t' || text[k] == '\r' || text[k] == '\n'; };
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && space(i)) ++i;
    size_t j = i;
    while (j < text.size() && !space(j)) ++j;
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

// Deeper group nesting than this comes only from a corrupt file.
constexpr int MaxGroupDepth = 1000;

// Makes a T owned by the store and returns it.
template <class T, class Store>
T *NewOwned(Store &store) {
  auto x = std::make_unique<T>();
  // The raw pointer is taken before the move empties x. It stays valid when the store grows,
  // because only the unique_ptr moves, not the object.
  T *p = x.get();
  store.push_back(std::move(x));
  return p;
}

// The node of a group box of the view, where the box stands.
TGroupNode *NewBoxedGroup(TGraphLayout &graph, const TLayoutGroupInfo &info) {
  TGroupNode *g = graph.NewGroupNode();
  g->HasBox = true;
  g->Box = info.Handle;
  g->Oid = info.Oid;
  g->OrigRect = info.Rect;
  g->SetFromRect(info.Rect);
  return g;
}

}  // namespace

// ---------------------------------------------------------------------------
// Nodes and edges

void TNode::SetFromRect(const TLayoutRect &r) {
  // Y grows upward, so Top is normally above Bottom. Left 2 and Right 6 give X 4 and HalfWidth 2;
  // fabs keeps the half sizes positive when the edges come swapped, and Rect() then returns them
  // in order.
  X = (r.Left + r.Right) / 2;
  Y = (r.Top + r.Bottom) / 2;
  HalfWidth = std::fabs(r.Right - r.Left) / 2;
  HalfHeight = std::fabs(r.Top - r.Bottom) / 2;
}

void TNode::WriteBack(ILayoutView &view, double noise) {
  if (!HasBox) return;
  TLayoutRect r = Rect();
  // A position that overflowed has no text to store: the box stays put.
  if (!Finite(r)) return;
  if (!SameRect(r, OrigRect, noise)) view.SetRect(Box, r);
}

void TArrow::WriteControlPoints(ILayoutView &view, double noise) {
  if (!HasArrowObject) return;
  if (!Finite(ControlPoints)) return;
  if (!SamePoints(ControlPoints, OrigPoints, noise)) view.SetControlPoints(ArrowObject, ControlPoints);
}

// Members hold offsets from this group's centre, so the centre is added before each one is
// written. A nested group is thereby absolute when its own WriteBack runs and can do the same for
// its members. The change is made in place: a second call on the same graph would add the centre
// again.
void TGroupNode::WriteBack(ILayoutView &view, double noise) {
  TNode::WriteBack(view, noise);
  for (TNode *m : Members) {
    m->X += X;
    m->Y += Y;
    m->WriteBack(view, noise);
  }
  for (TEdge *e : MemberEdges) {
    if (TArrow *a = e->AsArrow()) {
      a->MoveControlPoints(X, Y);
      a->WriteControlPoints(view, noise);
    }
  }
}

// ---------------------------------------------------------------------------
// Binding

struct TGraphLayout::TBindState {
  // The maps below hold pointers into these three vectors, so the vectors must not change once the
  // maps are being filled.
  std::vector<TLayoutBoxInfo> Boxes;
  std::vector<TLayoutArrowInfo> Arrows;
  std::vector<TLayoutGroupInfo> Groups;
  std::unordered_map<std::string, const TLayoutBoxInfo *> BoxByOid;
  std::unordered_map<std::string, TNode *> NodeByOid;
  // Arrows may share an id; all are kept, and FillGroup takes the first one that no group holds
  // yet.
  std::unordered_map<std::string, std::vector<TArrow *>> ArrowsByOid;
  std::unordered_map<std::string, const TLayoutGroupInfo *> GroupByOid;
  std::unordered_set<std::string> GroupsTaken;
};

// The fixed seed makes runs repeatable unless SetRandomSeed is called.
TGraphLayout::TGraphLayout() : FRandom(0x5EEDu) {}

// The depth only grows while a view is bound, so the loop ends. The view must still exist here if
// a bracket is open.
TGraphLayout::~TGraphLayout() {
  // A run that ended by an exception still closes its update bracket.
  while (FUpdateDepth > 0) EndViewUpdate();
}

double TGraphLayout::Random01() {
  // The top 53 of 64 random bits fill a double's mantissa exactly, so the result lies in [0, 1):
  // the largest is 1 - 2^-53.
  return static_cast<double>(FRandom() >> 11) * 0x1.0p-53;
}

// Zero, negative, infinite and NaN settings all become 0; NaN fails the v > 0 test.
double TGraphLayout::NodeSep() const {
  double v = Params().GetNodeSeparation();
  return (v > 0 && std::isfinite(v)) ? v : 0.0;
}

double TGraphLayout::LayerSep() const {
  double v = Params().GetLayerSeparation();
  return (v > 0 && std::isfinite(v)) ? v : 0.0;
}

int TGraphLayout::MaxCrossIter() const { return std::clamp(Params().GetMaxCrossIter(), 1, MaxLayoutIterations); }
int TGraphLayout::MaxSpringIter() const { return std::clamp(Params().GetMaxSpringIter(), 1, MaxLayoutIterations); }

TNode *TGraphLayout::NewNode() { return NewOwned<TNode>(FNodeStore); }

TGroupNode *TGraphLayout::NewGroupNode() { return NewOwned<TGroupNode>(FNodeStore); }

TArrow *TGraphLayout::NewArrow() { return NewOwned<TArrow>(FEdgeStore); }

TParamArrow *TGraphLayout::NewParamArrow() { return NewOwned<TParamArrow>(FEdgeStore); }

// Only the arena knows the new node; the caller has to put it into the working lists. Without a
// box, WriteBack passes it over.
TNode *TGraphLayout::NewDummyNode() {
  TNode *d = NewNode();
  d->IsDummy = true;
  d->IsLayoutNode = true;
  d->HalfWidth = 1.0;
  d->HalfHeight = 1.0;
  return d;
}

// Constant-time removal: the last node fills the gap and gets its index, so A B C D without B
// becomes A D C. The order of Nodes is not kept, and the node must be in the array, since
// ArrayIndex is trusted only then.
void TGraphLayout::RemoveFromNodeArray(TNode *node) {
  size_t i = node->ArrayIndex;
  TNode *last = Nodes.back();
  Nodes[i] = last;
  last->ArrayIndex = i;
  Nodes.pop_back();
  node->InNodeArray = false;
}

// Moves the listed elements out of the top-level arrays and under holder, with coordinates
// relative to holder's centre. holder is the direct parent, while top is the outermost group,
// which is what every element's Group points to. Ids that name nothing known are skipped. holder's
// centre must still be absolute during the call.
void TGraphLayout::FillGroup(TGroupNode *holder, TGroupNode *top, const std::string &members, int depth) {
  TBindState &st = *FBind;
  for (const std::string &id : SplitIds(members)) {
    if (StartsWith(id, "ELEMENTGROUP")) {
      auto it = st.GroupByOid.find(id);
      if (it == st.GroupByOid.end() || depth >= MaxGroupDepth) continue;
      // A group that names itself or an ancestor (or is named twice) is taken once.
      if (!st.GroupsTaken.insert(id).second) continue;
      const TLayoutGroupInfo &info = *it->second;
      TGroupNode *g = NewBoxedGroup(*this, info);
      // The nested group is filled before its own centre becomes relative. With holder at 10, g at
      // 14 and a box at 15, the box is stored as 1 and g as 4; the write-back returns 10 + 4 + 1 =
      // 15.
      FillGroup(g, top, info.Members, depth + 1);
      holder->Members.push_back(g);
      g->Group = top;
      g->X -= holder->X;
      g->Y -= holder->Y;
    } else if (StartsWith(id, "ARROW")) {
      auto it = st.ArrowsByOid.find(id);
      if (it == st.ArrowsByOid.end()) continue;
      TArrow *a = nullptr;
      for (TArrow *c : it->second)
        if (c->InEdgeArray) {
          a = c;
          break;
        }
      if (!a) continue;
      holder->MemberEdges.push_back(a);
      a->Group = top;
      // Clearing the flag claims the arrow, so no other group takes it. Init removes flagged edges
      // from Edges in one pass after all groups are filled.
      a->InEdgeArray = false;
      a->MoveControlPoints(-holder->X, -holder->Y);
    } else {
      auto it = st.NodeByOid.find(id);
      // A box outside the node array already belongs to a group; the first group to list it keeps
      // it.
      if (it == st.NodeByOid.end() || !it->second->InNodeArray) continue;
      TNode *n = it->second;
      holder->Members.push_back(n);
      n->Group = top;
      RemoveFromNodeArray(n);
      n->X -= holder->X;
      n->Y -= holder->Y;
    }
  }
}

// The order of the steps matters: groups can claim only nodes and arrows that exist, edges can be
// redirected only once every Group pointer is set, and the classification needs the final edge
// ends.
void TGraphLayout::Init(ILayoutView &view) {
  // 1. A fresh graph.
  Nodes.clear();
  Edges.clear();
  LayoutNodes.clear();
  LayoutEdges.clear();
  OuterEdges.clear();
  InnerEdges.clear();
  BorderNodes.clear();
  BorderEdges.clear();
  OtherEdges.clear();
  Layers.clear();
  FNodeStore.clear();
  FEdgeStore.clear();
  FView = &view;
  FControlFlow = view.IsControlFlow();

  TBindState st;
  // FillGroup reaches the lookups through this pointer. It refers to a local, hence the reset at
  // the end.
  FBind = &st;
  st.Boxes = view.GetBoxes();
  st.Arrows = view.GetArrows();
  st.Groups = view.GetGroups();
  // FindBox: top-level boxes first, then the nested ones; the first of an id wins.
  for (const TLayoutBoxInfo &b : st.Boxes) st.BoxByOid.emplace(b.Oid, &b);
  for (const TLayoutBoxInfo &b : st.Boxes)
    for (const TLayoutBoxInfo &n : b.Nested) st.BoxByOid.emplace(n.Oid, &n);

  // One node per id: later boxes with the same id get the first one's node. ArrayIndex is set to
  // the node's position, which RemoveFromNodeArray depends on.
  auto findOrCreate = [&](const TLayoutBoxInfo &box) -> TNode * {
    auto it = st.NodeByOid.find(box.Oid);
    if (it != st.NodeByOid.end()) return it->second;
    TNode *n = NewNode();
    n->HasBox = true;
    n->Box = box.Handle;
    n->Oid = box.Oid;
    n->BoxType = box.Type;
    n->IsRefBox = true;
    n->OrigRect = box.Rect;
    n->SetFromRect(box.Rect);
    n->InNodeArray = true;
    n->ArrayIndex = Nodes.size();
    Nodes.push_back(n);
    st.NodeByOid.emplace(box.Oid, n);
    return n;
  };
  auto link = [&](TEdge *e, TNode *src, TNode *tgt) {
    e->Source = src;
    e->Target = tgt;
    src->OutEdges.push_back(e);
    tgt->InEdges.push_back(e);
    e->InEdgeArray = true;
    Edges.push_back(e);
  };

  // 3. Arrows, creating the nodes of their ends. An arrow whose end names no
  // box of the view is left out: an edge needs both ends.
  for (const TLayoutArrowInfo &a : st.Arrows) {
    auto s = st.BoxByOid.find(a.Id1);
    auto t = st.BoxByOid.find(a.Id2);
    if (s == st.BoxByOid.end() || t == st.BoxByOid.end()) continue;
    TNode *src = findOrCreate(*s->second);
    TNode *tgt = findOrCreate(*t->second);
    TArrow *e = NewArrow();
    e->HasArrowObject = true;
    e->ArrowObject = a.Handle;
    e->Oid = a.Oid;
    e->ControlPoints = a.ControlPoints;
    e->OrigPoints = a.ControlPoints;
    link(e, src, tgt);
    st.ArrowsByOid[a.Oid].push_back(e);
  }

  // 4. Boxes and their nested parameter boxes.
  for (const TLayoutBoxInfo &b : st.Boxes) {
    TNode *parent = findOrCreate(b);
    for (const TLayoutBoxInfo &n : b.Nested) {
      TNode *param = findOrCreate(n);
      TParamArrow *e = NewParamArrow();
      e->ParamNode = param;
      // Input parameters lead into their parent box; all other nested boxes are led to from it.
      if (n.Type == BoxTypeInputParam || n.Type == BoxTypeInputSysParam)
        link(e, param, parent);
      else
        link(e, parent, param);
    }
  }

  // 5. Top-level groups with their members.
  for (const TLayoutGroupInfo &g : st.Groups) st.GroupByOid.emplace(g.Oid, &g);
  // Only outermost groups start here; nested ones are reached through the member lists.
  // GroupsTaken is shared with FillGroup, so a group id is used once, whichever way it is met
  // first.
  for (const TLayoutGroupInfo &g : st.Groups) {
    if (!g.TopLevelGroup.empty()) continue;
    if (!st.GroupsTaken.insert(g.Oid).second) continue;
    TGroupNode *gn = NewBoxedGroup(*this, g);
    FillGroup(gn, gn, g.Members, 0);
    // Filling the group removes nodes from the array, so its index can be taken only afterwards.
    gn->InNodeArray = true;
    gn->ArrayIndex = Nodes.size();
    Nodes.push_back(gn);
  }
  Edges.erase(std::remove_if(Edges.begin(), Edges.end(), [](TEdge *e) { return !e->InEdgeArray; }), Edges.end());

  // 6. Nothing selected: the layout acts on the whole view.
  view.BeginUpdate();
  FSelectedByDefault = view.IsSelectionEmpty();
  // Grouped boxes have left Nodes by now, so their group box is selected in their place.
  if (FSelectedByDefault) {
    for (TNode *n : Nodes)
      if (n->HasBox) view.Select(n->Box);
    for (TEdge *e : Edges)
      if (TArrow *a = e->AsArrow(); a && a->HasArrowObject) view.Select(a->ArrowObject);
  }
  view.EndUpdate(false);

  // 7. Edges touching grouped boxes end at their group node.
  for (TEdge *e : Edges) {
    if (e->Source->IsGroup() || e->Target->IsGroup()) continue;
    TGroupNode *s = e->Source->Group;
    TGroupNode *t = e->Target->Group;
    if (!s && !t) continue;
    if (s == t) {
      // Held by the group: its bends become relative to the group's centre
      // like those of listed member arrows, so the group's write-back puts
      // them back where they were.
      e->Group = s;
      s->MemberEdges.push_back(e);
      e->InEdgeArray = false;
      if (TArrow *a = e->AsArrow()) a->MoveControlPoints(-s->X, -s->Y);
      continue;
    }
    TParamArrow *pa = e->AsParam();
    TNode *oldSource = e->Source;
    TNode *oldTarget = e->Target;
    // Both the edge and the in/out lists change, so that walking from a group node finds the edges
    // of its members. The old ends were saved above because ParamNode is compared with them below.
    if (t) {
      RemoveFromArray(oldTarget->InEdges, e);
      t->InEdges.push_back(e);
      e->Target = t;
    }
    if (s) {
      RemoveFromArray(oldSource->OutEdges, e);
      s->OutEdges.push_back(e);
      e->Source = s;
    }
    // ParamNode has to follow the end it named: if it was the old source and that box is in group
    // s, it becomes s. The classification below then asks whether the group's box is selected, not
    // the parameter's.
    if (pa) {
      if (s && t)
        pa->ParamNode = (pa->ParamNode == oldSource) ? s : t;
      else if (t && pa->ParamNode == oldTarget)
        pa->ParamNode = t;
      else if (s && pa->ParamNode == oldSource)
        pa->ParamNode = s;
    }
  }
  Edges.erase(std::remove_if(Edges.begin(), Edges.end(), [](TEdge *e) { return !e->InEdgeArray; }), Edges.end());

  // 8. Classification by the selection.
  auto selected = [&](const TNode *n) { return n->HasBox && view.IsSelected(n->Box); };
  for (TNode *n : Nodes)
    if (selected(n)) {
      n->IsLayoutNode = true;
      LayoutNodes.push_back(n);
    }
  // An arrow takes part if it is selected itself, whatever its ends are; a parameter edge takes
  // part if its parameter's node is selected. The ends then decide between outer, inner and
  // border.
  for (TEdge *e : Edges) {
    bool layoutEdge = false;
    if (TArrow *a = e->AsArrow())
      layoutEdge = a->HasArrowObject && view.IsSelected(a->ArrowObject);
    else if (TParamArrow *p = e->AsParam())
      layoutEdge = p->ParamNode && selected(p->ParamNode);
    if (!layoutEdge) {
      OtherEdges.push_back(e);
      continue;
    }
    LayoutEdges.push_back(e);
    bool s = selected(e->Source);
    bool t = selected(e->Target);
    if (!s && !t) {
      e->Outer = true;
      OuterEdges.push_back(e);
    } else if (s && t) {
      e->Inner = true;
      InnerEdges.push_back(e);
    } else {
      e->Border = true;
      BorderEdges.push_back(e);
      // This is the unselected end. The IsBorder flag keeps a node joined by several border edges
      // from entering BorderNodes twice.
      TNode *other = s ? e->Target : e->Source;
      if (!other->IsBorder) {
        other->IsBorder = true;
        BorderNodes.push_back(other);
      }
      other->Visited = true;
    }
  }
  ResetVisitMarks(LayoutNodes, LayoutEdges);

  // 9. Bounds: inward by 1, rounded half to even.
  TLayoutBounds paper = view.GetPaperRectMin();
  // For example, MinX 1.5 becomes 2.5 and then 2, while MaxX 20.5 becomes 19.5 and then 20.
  FBounds = {std::nearbyint(paper.MinX + 1), std::nearbyint(paper.MinY + 1), std::nearbyint(paper.MaxX - 1),
             std::nearbyint(paper.MaxY - 1)};
  FBind = nullptr;
}

// ---------------------------------------------------------------------------
// Run protocol

void TGraphLayout::LoadStrategies() {
  // Settings outside the known range become -1, which makes the matching handler do nothing. The
  // virtual LoadLayoutParameters comes last, so a derived layout can read its own settings in the
  // same step.
  int s = Params().GetEdgeStraighteningStrategy();
  FStraightening = (s >= 1 && s <= 3) ? s : -1;
  int r = Params().GetCptsRemovalStrategy();
  FRemoval = (r == 0 || r == 1) ? r : -1;
  LoadLayoutParameters();
}

// Brackets may nest; the depth counts those still open, so that EndViewUpdate never closes more
// than were opened.
void TGraphLayout::BeginViewUpdate() {
  if (!FView) return;
  FView->BeginUpdate();
  ++FUpdateDepth;
}

void TGraphLayout::EndViewUpdate() {
  if (!FView || FUpdateDepth == 0) return;
  --FUpdateDepth;
  FView->EndUpdate(false);
}

// Opens the update bracket that Finish closes, and shifts the whole graph so that no centre or
// bend is negative. The minima start at 0: a leftmost centre at -3 moves everything by +3, while a
// graph with no negative coordinates stays where it is.
void TGraphLayout::Prepare() {
  LoadStrategies();
  BeginViewUpdate();
  double minX = 0, minY = 0;
  for (TNode *n : Nodes) {
    minX = std::min(minX, n->X);
    minY = std::min(minY, n->Y);
  }
  for (TEdge *e : Edges)
    if (TArrow *a = e->AsArrow())
      for (const TLayoutPoint &p : a->ControlPoints) {
        minX = std::min(minX, p.X);
        minY = std::min(minY, p.Y);
      }
  PrepareShift = {minX, minY};
  TranslateGraph({-minX, -minY}, Nodes, Edges);
  // Taken after the shift, so Finish has to compare with it before undoing the shift.
  PrepareCentre = GetGraphBounds(LayoutNodes, LayoutEdges).Centre;
}

// First brings the elements laid out back to the centre they had in Prepare, so the algorithm
// cannot drift them across the page, then returns the whole graph to the view's coordinates.
// Swapping the two would mix shifted and unshifted positions.
void TGraphLayout::Finish() {
  FinishCentre = GetGraphBounds(LayoutNodes, LayoutEdges).Centre;
  TranslateGraph({PrepareCentre.X - FinishCentre.X, PrepareCentre.Y - FinishCentre.Y}, LayoutNodes, LayoutEdges);
  TranslateGraph(PrepareShift, Nodes, Edges);
  EndViewUpdate();
}

void TGraphLayout::Execute() { WriteBack(); }

// Opens a bracket of its own because Finish has already closed the one from Prepare. Group nodes
// write their members and member arrows themselves, which is why the top-level arrays are enough.
// Run it once per binding, as group members become absolute on the way.
void TGraphLayout::WriteBack() {
  if (!FView) return;
  // All writes of one run in one bracket: views repaint once, after it.
  BeginViewUpdate();
  const double noise = RoundingNoise();
  for (TNode *n : Nodes) n->WriteBack(*FView, noise);
  for (TEdge *e : Edges)
    if (TArrow *a = e->AsArrow()) a->WriteControlPoints(*FView, noise);
  EndViewUpdate();
}

// Goes through the stores rather than Nodes and Edges, so that grouped elements count too.
// Non-finite values are left out; one infinity would otherwise make every move look like noise.
double TGraphLayout::RoundingNoise() const {
  double scale = 0;
  auto take = [&scale](double v) {
    if (std::isfinite(v)) scale = std::max(scale, std::fabs(v));
  };
  for (const TLayoutPoint &p : {PrepareShift, PrepareCentre, FinishCentre}) take(p.X), take(p.Y);
  for (const auto &n : FNodeStore)
    if (n->HasBox) take(n->OrigRect.Left), take(n->OrigRect.Top), take(n->OrigRect.Right), take(n->OrigRect.Bottom);
  for (const auto &e : FEdgeStore)
    if (const TArrow *a = e->AsArrow())
      for (const TLayoutPoint &p : a->OrigPoints) take(p.X), take(p.Y);
  // With a largest coordinate of 1000 this is about 3.6e-12.
  return 16 * DBL_EPSILON * scale;
}

void TGraphLayout::RunStraighteningHandler(const std::vector<TEdge *> &edges, const std::vector<TNode *> &obstacles) {
  // Strategies start at 1 here, but at 0 for removal, hence the different tests. Both handlers
  // stay idle until LoadStrategies has run.
  if (FStraightening > 0) StraightenEdges(FStraightening, edges, obstacles);
}

void TGraphLayout::RunRemovalHandler(const std::vector<TEdge *> &edges) {
  if (FRemoval >= 0) RemoveControlPoints(FRemoval, edges);
}

// ---------------------------------------------------------------------------
// GROUP

namespace {
// Descends through nested groups, so every box and arrow below node names the new outermost group,
// not just the direct members.
void MarkTopLevelGroup(ILayoutView &view, TNode *node, const std::string &groupOid) {
  if (node->HasBox) view.SetTopLevelGroup(node->Box, groupOid);
  if (!node->IsGroup()) return;
  auto *g = static_cast<TGroupNode *>(node);
  for (TNode *m : g->Members) MarkTopLevelGroup(view, m, groupOid);
  for (TEdge *e : g->MemberEdges)
    if (TArrow *a = e->AsArrow(); a && a->HasArrowObject) view.SetTopLevelGroup(a->ArrowObject, groupOid);
}
}  // namespace

// Expects a fresh node and a layout bound by Init. Selected boxes and groups become members first,
// then the arrows between them, and last the box is sized and selected.
void TGroupNode::GroupSelection(TGraphLayout &layout) {
  ILayoutView *view = layout.View();
  if (!view || layout.LayoutNodes.empty()) return;
  HasBox = true;
  Box = view->NewGroup();
  Oid = view->GetOid(Box);

  // Ids are joined by single spaces, the form SplitIds reads.
  std::string memberText;
  for (TNode *n : layout.LayoutNodes) {
    if (!n->HasBox) continue;
    if (!memberText.empty()) memberText += ' ';
    memberText += n->Oid;
    Members.push_back(n);
    MarkTopLevelGroup(*view, n, Oid);
  }

  std::string arrowText;
  auto endsSelected = [&](const TEdge *e) {
    return e->Source->HasBox && e->Target->HasBox && view->IsSelected(e->Source->Box) &&
           view->IsSelected(e->Target->Box);
  };
  auto take = [&](TArrow *a) {
    if (!arrowText.empty()) arrowText += ' ';
    arrowText += a->Oid;
    view->SetTopLevelGroup(a->ArrowObject, Oid);
    MemberEdges.push_back(a);
  };
  // The comparison of top-level groups reads what MarkTopLevelGroup wrote above, so the nodes have
  // to be handled first.
  for (TEdge *e : layout.LayoutEdges) {
    TArrow *a = e->AsArrow();
    if (!a || !a->HasArrowObject || !endsSelected(e)) continue;
    if (view->GetTopLevelGroup(e->Source->Box) != view->GetTopLevelGroup(e->Target->Box)) continue;
    take(a);
  }
  // Arrows that are not selected themselves still join when both their ends are selected.
  for (TEdge *e : layout.OtherEdges) {
    TArrow *a = e->AsArrow();
    if (!a || !a->HasArrowObject || !endsSelected(e)) continue;
    take(a);
  }

  std::string text = memberText;
  if (!arrowText.empty()) text += " " + arrowText;
  if (text.empty()) return;
  // Members keep absolute coordinates here, unlike those placed by FillGroup. The bounds need
  // that, and for the same reason this node must not go through WriteBack, which would add its
  // centre to them.
  TGraphBounds b = GetGraphBounds(Members, MemberEdges);
  // Leaves a margin of 0.04 on each side: centre 5 and width 4 give Left 2.96 and Right 7.04.
  TLayoutRect r{b.Centre.X - b.Width / 2 - 0.04, b.Centre.Y + b.Height / 2 + 0.04, b.Centre.X + b.Width / 2 + 0.04,
                b.Centre.Y - b.Height / 2 - 0.04};
  view->SetGroupMembers(Box, text);
  view->SetRect(Box, r);
  SetFromRect(r);
  OrigRect = r;
  // The selection is replaced only now, because the arrow tests above still ask the view about it.
  view->ClearSelection(true);
  view->Select(Box);
}

void GroupSelection(ILayoutView &view) {
  // Grouping nothing does nothing; binding would first select the whole view.
  if (view.IsSelectionEmpty()) return;
  // Binding alone is enough: without Prepare the coordinates stay as read, and nothing but the
  // group's own data is written.
  TGraphLayout layout;
  layout.Init(view);
  TGroupNode group;
  group.GroupSelection(layout);
}

}  // namespace layout
