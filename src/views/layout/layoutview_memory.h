// A view held in memory: boxes, nested parameter boxes, arrows and groups with
// a selection. Used where no document stands behind a layout (tests, the
// benchmark, previews).
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "views/layout/layoutview.h"

namespace layout {

// Handles stay valid while the view grows, but references and pointers to elements do not: adding
// one may move the whole list. Take them again from Element after each Add.
class TMemoryLayoutView : public ILayoutView {
public:
  enum class TKind { Box, NestedBox, Arrow, Group };

  // One record serves all four kinds, and each uses only some fields: Type belongs to boxes and
  // nested boxes, Id1, Id2 and ControlPoints to arrows, Members to groups. SetRect refuses arrows,
  // so their Rect carries no meaning.
  struct TElement {
    TKind Kind = TKind::Box;
    std::string Oid;
    TLayoutRect Rect;
    int Type = 0;
    // 0 is also the handle of the first element, so this says something only when Kind is
    // NestedBox.
    TLayoutHandle Parent = 0;  // nested boxes: the outer box
    std::vector<TLayoutHandle> Nested;
    std::string Id1, Id2;
    std::vector<TLayoutPoint> ControlPoints;
    std::string Members;
    std::string TopLevelGroup;
    // Has to change together with FSelectedCount, so only through Select, Deselect and
    // ClearSelection.
    bool Selected = false;
  };

  // The default name makes IsControlFlow true; a view with another name gets false.
  explicit TMemoryLayoutView(std::string name = "ControlFlow") : FName(std::move(name)) {}

  // Building.
  TLayoutHandle AddBox(const std::string &oid, const TLayoutRect &rect, int type = 0);
  // A box by centre and size.
  TLayoutHandle AddBoxAt(const std::string &oid, double cx, double cy, double w, double h, int type = 0);
  TLayoutHandle AddNestedBox(TLayoutHandle outer, const std::string &oid, const TLayoutRect &rect, int type);
  TLayoutHandle AddArrow(const std::string &oid, const std::string &id1, const std::string &id2,
                         std::vector<TLayoutPoint> controlPoints = {});
  TLayoutHandle AddGroup(const std::string &oid, const TLayoutRect &rect, const std::string &members,
                         const std::string &topLevelGroup = "");
  void SetName(const std::string &name) { FName = name; }

  // Looking at it. Find returns -1 (as handle) for an unknown id.
  static constexpr TLayoutHandle NoHandle = ~TLayoutHandle(0);
  TLayoutHandle Find(const std::string &oid) const;
  const TElement &Element(TLayoutHandle h) const { return FElements.at(h); }
  // For an unknown id Find returns NoHandle, which at() turns into std::out_of_range; the
  // accessors by id below rely on this.
  const TElement &Element(const std::string &oid) const { return FElements.at(Find(oid)); }
  size_t ElementCount() const { return FElements.size(); }
  TLayoutRect Rect(const std::string &oid) const { return Element(oid).Rect; }
  TLayoutPoint Centre(const std::string &oid) const;
  std::vector<TLayoutPoint> ControlPoints(const std::string &oid) const { return Element(oid).ControlPoints; }
  bool IsSelectedOid(const std::string &oid) const { return Element(oid).Selected; }
  void SelectOid(const std::string &oid, bool on = true);
  std::vector<std::string> SelectedOids() const;
  // Bypasses SetRect, so nothing is logged and no unbracketed write is counted. It does not check
  // the kind of element either.
  void SetRectOid(const std::string &oid, const TLayoutRect &rect) { FElements.at(Find(oid)).Rect = rect; }
  void SetControlPointsOid(const std::string &oid, std::vector<TLayoutPoint> pts) {
    FElements.at(Find(oid)).ControlPoints = std::move(pts);
  }

  // What the engine did to it.
  int UpdateDepth() const { return FUpdateDepth; }
  int NotifiedEnds() const { return FNotifiedEnds; }
  int SelectionNotifications() const { return FSelectionNotifications; }
  // Handles given to SetRect / SetControlPoints, in call order.
  const std::vector<TLayoutHandle> &RectWrites() const { return FRectWrites; }
  const std::vector<TLayoutHandle> &PointWrites() const { return FPointWrites; }
  // Leaves the update depth and the notification counters as they are.
  void ClearWriteLog() { FRectWrites.clear(); FPointWrites.clear(); FUnbracketedWrites = 0; }
  // Writes made outside any update bracket.
  int UnbracketedWrites() const { return FUnbracketedWrites; }

  // ILayoutView
  bool IsControlFlow() const override { return FName == "ControlFlow"; }
  std::vector<TLayoutBoxInfo> GetBoxes() const override;
  std::vector<TLayoutArrowInfo> GetArrows() const override;
  std::vector<TLayoutGroupInfo> GetGroups() const override;
  TLayoutBounds GetPaperRectMin() const override;
  void BeginUpdate() override { ++FUpdateDepth; }
  void EndUpdate(bool notify) override;
  bool IsSelectionEmpty() const override { return FSelectedCount == 0; }
  bool IsSelected(TLayoutHandle element) const override;
  void Select(TLayoutHandle element) override;
  void Deselect(TLayoutHandle element) override;
  void ClearSelection(bool notify) override;
  void SetRect(TLayoutHandle box, const TLayoutRect &rect) override;
  void SetControlPoints(TLayoutHandle arrow, const std::vector<TLayoutPoint> &points) override;
  TLayoutHandle NewGroup() override;
  std::string GetOid(TLayoutHandle element) const override;
  std::string GetTopLevelGroup(TLayoutHandle element) const override;
  void SetTopLevelGroup(TLayoutHandle element, const std::string &groupOid) override;
  void SetGroupMembers(TLayoutHandle group, const std::string &members) override;

private:
  // Stores the element and its id only; the caller still has to enter the handle in FBoxes,
  // FArrows, FGroups or the outer box's Nested.
  TLayoutHandle Add(TElement e);
  TLayoutBoxInfo BoxInfo(TLayoutHandle h) const;

  std::string FName;
  std::vector<TElement> FElements;
  // Handles per kind in the order of adding, which stands for document order in the getters.
  // FBoxes holds top-level boxes only.
  std::vector<TLayoutHandle> FBoxes, FArrows, FGroups;
  std::unordered_map<std::string, TLayoutHandle> FByOid;
  // Equals the number of elements with Selected set, so IsSelectionEmpty needs no scan.
  size_t FSelectedCount = 0;
  // Number of open brackets; EndUpdate keeps it from going below 0.
  int FUpdateDepth = 0;
  int FNotifiedEnds = 0;
  int FSelectionNotifications = 0;
  int FUnbracketedWrites = 0;
  // Next number to try for a group id; NewGroup moves it past ids already taken.
  int FNextGroupId = 1;
  std::vector<TLayoutHandle> FRectWrites, FPointWrites;
};

}  // namespace layout
