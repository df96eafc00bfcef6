// The layout engine's view interface over a view of a ZQR document: reads
// its boxes, arrows and groups, writes rectangles and control points back to
// the elements, and uses the model's selection and update bracket.
#pragma once

#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "model/settings/layoutparams.h"
#include "views/layout/layoutview.h"

class TZQRView;
class TDataModel;

namespace layout {

class TModelLayoutView : public ILayoutView {
public:
  // The view wrapper must outlive this object.
  explicit TModelLayoutView(TZQRView &view);

  bool IsControlFlow() const override;
  std::vector<TLayoutBoxInfo> GetBoxes() const override;
  std::vector<TLayoutArrowInfo> GetArrows() const override;
  std::vector<TLayoutGroupInfo> GetGroups() const override;
  TLayoutBounds GetPaperRectMin() const override;
  void BeginUpdate() override;
  void EndUpdate(bool notify) override;
  bool IsSelectionEmpty() const override;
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

  // The element a handle stands for (null node for a foreign handle).
  pugi::xml_node Node(TLayoutHandle element) const;

private:
  TLayoutHandle HandleOf(pugi::xml_node node) const;
  TLayoutBoxInfo BoxInfo(pugi::xml_node box, bool withNested) const;

  TZQRView &FView;
  TDataModel *FModel;
  // Handles are indices into this list, given out as elements are read.
  mutable std::vector<pugi::xml_node> FNodes;
  mutable std::unordered_map<const void *, TLayoutHandle> FHandles;
};

// Runs the layout of a tag on a view of the document (the view controller's
// step between its undo snapshot and its repaint). Without parameters, those
// of the checker (TZQRChecker::GetLayoutProperties), else the global ones.
// False for an unknown tag.
bool ApplyLayoutToView(TZQRView &view, const std::string &tag, ILayoutParams *params = nullptr);
// The GROUP command on a view of the document.
void GroupViewSelection(TZQRView &view);

}  // namespace layout
