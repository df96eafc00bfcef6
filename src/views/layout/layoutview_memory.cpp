/*
 * Keeps a layout view as one flat element list in which an element's index is its handle; elements
 * are not removed, so handles stay valid. The Add methods append through one common step and note
 * the handle in a per-kind list, and the getters walk those lists to build copies for the engine.
 * Results come back through SetRect and SetControlPoints, which change the element and log the
 * write. Update depth decides whether such a write counts as unbracketed.
 */
#include "views/layout/layoutview_memory.h"

#include <algorithm>
#include <stdexcept>

namespace layout {

// The size before the push is the new element's index and so its handle. An element with a
// repeated id is still stored and listed, but can be reached only by handle.
TLayoutHandle TMemoryLayoutView::Add(TElement e) {
  TLayoutHandle h = FElements.size();
  FByOid.emplace(e.Oid, h);  // the first element of an id wins, as in the document
  FElements.push_back(std::move(e));
  return h;
}

TLayoutHandle TMemoryLayoutView::AddBox(const std::string &oid, const TLayoutRect &rect, int type) {
  TElement e;
  e.Kind = TKind::Box;
  e.Oid = oid;
  e.Rect = rect;
  e.Type = type;
  TLayoutHandle h = Add(std::move(e));
  FBoxes.push_back(h);
  return h;
}

// Y points up, so the top is cy plus half the height: centre (10, 5) with size 4 x 2 gives left 8,
// top 6, right 12, bottom 4.
TLayoutHandle TMemoryLayoutView::AddBoxAt(const std::string &oid, double cx, double cy, double w, double h,
                                          int type) {
  return AddBox(oid, {cx - w / 2, cy + h / 2, cx + w / 2, cy - h / 2}, type);
}

TLayoutHandle TMemoryLayoutView::AddNestedBox(TLayoutHandle outer, const std::string &oid, const TLayoutRect &rect,
                                              int type) {
  // Refusing nested boxes as outer keeps the nesting one level deep.
  if (outer >= FElements.size() || FElements[outer].Kind != TKind::Box)
    throw std::invalid_argument("nested box needs a top-level box");
  TElement e;
  e.Kind = TKind::NestedBox;
  e.Oid = oid;
  e.Rect = rect;
  e.Type = type;
  e.Parent = outer;
  TLayoutHandle h = Add(std::move(e));
  // Indexed anew after Add, because the push may have moved the elements and an earlier reference
  // would dangle. The handle does not go into FBoxes, so GetBoxes reports the nested box only
  // inside its outer one.
  FElements[outer].Nested.push_back(h);
  return h;
}

TLayoutHandle TMemoryLayoutView::AddArrow(const std::string &oid, const std::string &id1, const std::string &id2,
                                          std::vector<TLayoutPoint> controlPoints) {
  TElement e;
  e.Kind = TKind::Arrow;
  e.Oid = oid;
  e.Id1 = id1;
  e.Id2 = id2;
  e.ControlPoints = std::move(controlPoints);
  TLayoutHandle h = Add(std::move(e));
  FArrows.push_back(h);
  return h;
}

TLayoutHandle TMemoryLayoutView::AddGroup(const std::string &oid, const TLayoutRect &rect,
                                          const std::string &members, const std::string &topLevelGroup) {
  TElement e;
  e.Kind = TKind::Group;
  e.Oid = oid;
  e.Rect = rect;
  e.Members = members;
  e.TopLevelGroup = topLevelGroup;
  TLayoutHandle h = Add(std::move(e));
  FGroups.push_back(h);
  return h;
}

TLayoutHandle TMemoryLayoutView::Find(const std::string &oid) const {
  auto it = FByOid.find(oid);
  return it == FByOid.end() ? NoHandle : it->second;
}

TLayoutPoint TMemoryLayoutView::Centre(const std::string &oid) const {
  const TLayoutRect &r = Element(oid).Rect;
  return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
}

void TMemoryLayoutView::SelectOid(const std::string &oid, bool on) {
  TLayoutHandle h = Find(oid);
  if (h == NoHandle) throw std::invalid_argument("unknown id " + oid);
  if (on)
    Select(h);
  else
    Deselect(h);
}

std::vector<std::string> TMemoryLayoutView::SelectedOids() const {
  std::vector<std::string> out;
  for (const TElement &e : FElements)
    if (e.Selected) out.push_back(e.Oid);
  return out;
}

TLayoutBoxInfo TMemoryLayoutView::BoxInfo(TLayoutHandle h) const {
  const TElement &e = FElements[h];
  TLayoutBoxInfo info;
  info.Handle = h;
  info.Oid = e.Oid;
  info.Rect = e.Rect;
  info.Type = e.Type;
  for (TLayoutHandle n : e.Nested) info.Nested.push_back(BoxInfo(n));
  return info;
}

std::vector<TLayoutBoxInfo> TMemoryLayoutView::GetBoxes() const {
  std::vector<TLayoutBoxInfo> out;
  out.reserve(FBoxes.size());
  for (TLayoutHandle h : FBoxes) out.push_back(BoxInfo(h));
  return out;
}

std::vector<TLayoutArrowInfo> TMemoryLayoutView::GetArrows() const {
  std::vector<TLayoutArrowInfo> out;
  out.reserve(FArrows.size());
  for (TLayoutHandle h : FArrows) {
    const TElement &e = FElements[h];
    out.push_back({h, e.Oid, e.Id1, e.Id2, e.ControlPoints});
  }
  return out;
}

std::vector<TLayoutGroupInfo> TMemoryLayoutView::GetGroups() const {
  std::vector<TLayoutGroupInfo> out;
  out.reserve(FGroups.size());
  for (TLayoutHandle h : FGroups) {
    const TElement &e = FElements[h];
    out.push_back({h, e.Oid, e.Rect, e.Members, e.TopLevelGroup});
  }
  return out;
}

// Only boxes, nested or not, decide whether there is content: without them control points are
// ignored, and group rectangles do not count at all. A single box from (20, 10) to (30, 5) gives x
// 20..30 and y 5..10, which the last step widens to -15..30 and -15..15.
TLayoutBounds TMemoryLayoutView::GetPaperRectMin() const {
  TLayoutBounds b{-5, -2.5, 5, 2.5};
  bool any = false;
  // The first point replaces the starting rectangle instead of widening it; after that, min and
  // max sort out that Top lies above Bottom.
  auto addPoint = [&](double x, double y) {
    if (!any) {
      b = {x, y, x, y};
      any = true;
      return;
    }
    b.MinX = std::min(b.MinX, x);
    b.MaxX = std::max(b.MaxX, x);
    b.MinY = std::min(b.MinY, y);
    b.MaxY = std::max(b.MaxY, y);
  };
  for (const TElement &e : FElements) {
    if (e.Kind != TKind::Box && e.Kind != TKind::NestedBox) continue;
    addPoint(e.Rect.Left, e.Rect.Top);
    addPoint(e.Rect.Right, e.Rect.Bottom);
  }
  if (any) {
    for (TLayoutHandle h : FArrows)
      for (const TLayoutPoint &p : FElements[h].ControlPoints) addPoint(p.X, p.Y);
  }
  b.MinX = std::min(b.MinX, -15.0);
  b.MinY = std::min(b.MinY, -15.0);
  b.MaxX = std::max(b.MaxX, 15.0);
  b.MaxY = std::max(b.MaxY, 15.0);
  return b;
}

// An end without a begin leaves the depth at 0. A notification counts only if the depth is 0 after
// this end: two begins followed by ends with true and then false count none.
void TMemoryLayoutView::EndUpdate(bool notify) {
  if (FUpdateDepth > 0) --FUpdateDepth;
  if (notify && FUpdateDepth == 0) ++FNotifiedEnds;
}

bool TMemoryLayoutView::IsSelected(TLayoutHandle element) const {
  return element < FElements.size() && FElements[element].Selected;
}

// The count moves only when the flag changes, so selecting twice counts once and IsSelectionEmpty
// stays right. An unknown handle throws std::out_of_range.
void TMemoryLayoutView::Select(TLayoutHandle element) {
  TElement &e = FElements.at(element);
  if (!e.Selected) {
    e.Selected = true;
    ++FSelectedCount;
  }
}

void TMemoryLayoutView::Deselect(TLayoutHandle element) {
  TElement &e = FElements.at(element);
  if (e.Selected) {
    e.Selected = false;
    --FSelectedCount;
  }
}

void TMemoryLayoutView::ClearSelection(bool notify) {
  for (TElement &e : FElements) e.Selected = false;
  FSelectedCount = 0;
  if (notify) ++FSelectionNotifications;
}

// Both checks come before the change, so a refused call leaves neither a new rectangle nor a log
// entry.
void TMemoryLayoutView::SetRect(TLayoutHandle box, const TLayoutRect &rect) {
  TElement &e = FElements.at(box);
  if (e.Kind == TKind::Arrow) throw std::invalid_argument("SetRect on an arrow");
  e.Rect = rect;
  FRectWrites.push_back(box);
  if (FUpdateDepth == 0) ++FUnbracketedWrites;
}

void TMemoryLayoutView::SetControlPoints(TLayoutHandle arrow, const std::vector<TLayoutPoint> &points) {
  TElement &e = FElements.at(arrow);
  if (e.Kind != TKind::Arrow) throw std::invalid_argument("SetControlPoints on a box");
  e.ControlPoints = points;
  FPointWrites.push_back(arrow);
  if (FUpdateDepth == 0) ++FUnbracketedWrites;
}

// Ids already in use are skipped: with ELEMENTGROUP1 added by hand, the first call yields
// ELEMENTGROUP2. The group starts with a zero rectangle and no members, which the caller fills in
// through SetRect and SetGroupMembers.
TLayoutHandle TMemoryLayoutView::NewGroup() {
  std::string oid;
  do {
    oid = "ELEMENTGROUP" + std::to_string(FNextGroupId++);
  } while (FByOid.count(oid));
  return AddGroup(oid, {}, "");
}

std::string TMemoryLayoutView::GetOid(TLayoutHandle element) const { return FElements.at(element).Oid; }

std::string TMemoryLayoutView::GetTopLevelGroup(TLayoutHandle element) const {
  return FElements.at(element).TopLevelGroup;
}

void TMemoryLayoutView::SetTopLevelGroup(TLayoutHandle element, const std::string &groupOid) {
  FElements.at(element).TopLevelGroup = groupOid;
}

void TMemoryLayoutView::SetGroupMembers(TLayoutHandle group, const std::string &members) {
  TElement &e = FElements.at(group);
  if (e.Kind != TKind::Group) throw std::invalid_argument("SetGroupMembers on a non-group");
  e.Members = members;
}

}  // namespace layout
