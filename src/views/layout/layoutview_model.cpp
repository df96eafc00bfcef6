/*
 * Maps a view of the document onto the layout engine's interface. Reading boxes, arrows and groups
 * copies their attributes out of the XML and gives each node a handle, an index into a node list;
 * the write calls turn the handle back into its node and change that. A handle therefore means
 * something only to the adapter that gave it out. Update bracket and selection are passed on to
 * the model, if there is one. The two functions at the end build an adapter for one call and run
 * the engine on it.
 */
#include "views/layout/layoutview_model.h"

#include "model/check/zqrchecker.h"
#include "model/check/zqrchecker_view.h"
#include "model/doc/datamodel.h"
#include "model/settings/layoutprops.h"
#include "model/zqr/zqrview.h"
#include "views/layout/layout.h"
#include "views/layout/layoutfactory.h"

namespace layout {

namespace {

TLayoutRect RectOf(pugi::xml_node n) {
  const TRRect r = ZQRViewNodes::BoxRect(n);
  return {r.x1, r.y1, r.x2, r.y2};
}

}  // namespace

TModelLayoutView::TModelLayoutView(TZQRView &view) : FView(view), FModel(view.Model()) {}

// Node objects for the same element share one internal object, so reading an element again yields
// the handle it already had. Entries are not dropped, which keeps earlier handles valid during a
// layout.
TLayoutHandle TModelLayoutView::HandleOf(pugi::xml_node node) const {
  auto it = FHandles.find(node.internal_object());
  if (it != FHandles.end()) return it->second;
  const TLayoutHandle h = FNodes.size();
  FNodes.push_back(node);
  FHandles.emplace(node.internal_object(), h);
  return h;
}

pugi::xml_node TModelLayoutView::Node(TLayoutHandle element) const {
  return element < FNodes.size() ? FNodes[element] : pugi::xml_node();
}

bool TModelLayoutView::IsControlFlow() const { return FView.IsControlFlow(); }

// Nested boxes are read with withNested false, so boxes below them are left out.
TLayoutBoxInfo TModelLayoutView::BoxInfo(pugi::xml_node box, bool withNested) const {
  TLayoutBoxInfo info;
  info.Handle = HandleOf(box);
  info.Oid = GetStrAttr(box, "OID");
  info.Rect = RectOf(box);
  info.Type = GetIntAttr(box, "TYPE", 0);
  if (withNested)
    for (pugi::xml_node n = box.child("BOXES").child("RBOX"); n; n = n.next_sibling("RBOX"))
      info.Nested.push_back(BoxInfo(n, false));
  return info;
}

std::vector<TLayoutBoxInfo> TModelLayoutView::GetBoxes() const {
  std::vector<TLayoutBoxInfo> out;
  // A missing BOXES gives a null node, whose children are null too, so the loop does not run and
  // the result is empty.
  for (pugi::xml_node b = FView.Node().child("BOXES").child("RBOX"); b; b = b.next_sibling("RBOX"))
    out.push_back(BoxInfo(b, true));
  return out;
}

std::vector<TLayoutArrowInfo> TModelLayoutView::GetArrows() const {
  std::vector<TLayoutArrowInfo> out;
  for (pugi::xml_node a = FView.Node().child("ARROWS").child("ARROW"); a; a = a.next_sibling("ARROW")) {
    TLayoutArrowInfo info;
    info.Handle = HandleOf(a);
    info.Oid = GetStrAttr(a, "OID");
    info.Id1 = GetStrAttr(a, "ID1");
    info.Id2 = GetStrAttr(a, "ID2");
    for (const TRPoint &p : ParseControlPoints(GetStrAttr(a, "CONTROLPOINTS"))) info.ControlPoints.push_back({p.x, p.y});
    out.push_back(std::move(info));
  }
  return out;
}

std::vector<TLayoutGroupInfo> TModelLayoutView::GetGroups() const {
  std::vector<TLayoutGroupInfo> out;
  for (pugi::xml_node g = FView.Node().child("ELEMENTGROUPS").child("ELEMENTGROUP"); g;
       g = g.next_sibling("ELEMENTGROUP"))
    out.push_back({HandleOf(g), GetStrAttr(g, "OID"), RectOf(g), GetStrAttr(g, "GROUPMEMBERS"),
                   GetStrAttr(g, "TOPLEVELGROUP")});
  return out;
}

TLayoutBounds TModelLayoutView::GetPaperRectMin() const {
  // The four fields that RectOf takes as left, top, right and bottom are taken here as smallest x,
  // smallest y, largest x and largest y.
  const TRRect r = FView.GetPaperRectMin();
  return {r.x1, r.y1, r.x2, r.y2};
}

void TModelLayoutView::BeginUpdate() {
  if (FModel) FModel->BeginUpdate();
}

void TModelLayoutView::EndUpdate(bool notify) {
  if (FModel) FModel->EndUpdate(notify);
}

// Without a model nothing is selected: this gives true and IsSelected false, while selecting and
// clearing do nothing.
bool TModelLayoutView::IsSelectionEmpty() const { return !FModel || FModel->Selection().IsEmpty(); }

bool TModelLayoutView::IsSelected(TLayoutHandle element) const {
  return FModel && FModel->Selection().Contains(Node(element));
}

void TModelLayoutView::Select(TLayoutHandle element) {
  if (FModel) FModel->Selection().Add(Node(element));
}

void TModelLayoutView::Deselect(TLayoutHandle element) {
  if (FModel) FModel->Selection().Remove(Node(element));
}

void TModelLayoutView::ClearSelection(bool notify) {
  if (!FModel) return;
  if (notify)
    FModel->Selection().ClearAndNotify();
  else
    FModel->Selection().ClearSilently();
}

void TModelLayoutView::SetRect(TLayoutHandle box, const TLayoutRect &r) {
  pugi::xml_node n = Node(box);
  // A handle this adapter never gave out resolves to a null node and is skipped silently, where
  // the in-memory view throws.
  if (!n) return;
  // Through the box wrapper, which writes without notification.
  TBoxObject wrapper(FModel);
  wrapper.SetNode(n);
  wrapper.SetRect({r.Left, r.Top, r.Right, r.Bottom});
}

void TModelLayoutView::SetControlPoints(TLayoutHandle arrow, const std::vector<TLayoutPoint> &points) {
  pugi::xml_node n = Node(arrow);
  if (!n) return;
  std::vector<TRPoint> pts;
  pts.reserve(points.size());
  for (const TLayoutPoint &p : points) pts.push_back({p.X, p.Y});
  TArrowObject wrapper(FModel);
  wrapper.SetNode(n);
  wrapper.SetControlPoints(pts);
}

// Registers the new node at once, so the caller can address it by handle. On failure the all-ones
// handle comes back; it lies beyond the node list, so later setters find a null node and do
// nothing.
TLayoutHandle TModelLayoutView::NewGroup() {
  TDataObjectPtr group = FView.AddChild("ELEMENTGROUP");
  if (!group) return ~TLayoutHandle(0);
  return HandleOf(group->Node());
}

std::string TModelLayoutView::GetOid(TLayoutHandle element) const { return GetStrAttr(Node(element), "OID"); }

std::string TModelLayoutView::GetTopLevelGroup(TLayoutHandle element) const {
  return GetStrAttr(Node(element), "TOPLEVELGROUP");
}

void TModelLayoutView::SetTopLevelGroup(TLayoutHandle element, const std::string &groupOid) {
  if (pugi::xml_node n = Node(element)) SetStrAttr(n, "TOPLEVELGROUP", groupOid);
}

void TModelLayoutView::SetGroupMembers(TLayoutHandle group, const std::string &members) {
  if (pugi::xml_node n = Node(group)) SetStrAttr(n, "GROUPMEMBERS", members);
}

bool ApplyLayoutToView(TZQRView &view, const std::string &tag, ILayoutParams *params) {
  // The handles given out during the layout end with this local adapter.
  TModelLayoutView adapter(view);
  // Without parameters given, those of the program's checker.
  if (!params) params = ZQRChecker().GetLayoutProperties();
  return ApplyLayout(adapter, tag, params);
}

void GroupViewSelection(TZQRView &view) {
  TModelLayoutView adapter(view);
  GroupSelection(adapter);
}

}  // namespace layout
