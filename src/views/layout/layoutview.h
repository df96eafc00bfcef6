// What the layout engine needs from a view: its boxes, arrows and groups,
// the selection, an update bracket and the write-back calls. The engine never
// sees the document model itself; an adapter maps a view of the model onto this
// interface, and tests and benchmarks use the in-memory view.
//
// Coordinates are world units, y pointing up. A box rectangle is
// (left, top, right, bottom) with top above bottom.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace layout {

struct TLayoutPoint {
  double X = 0.0;
  double Y = 0.0;
  friend bool operator==(const TLayoutPoint &, const TLayoutPoint &) = default;
};

struct TLayoutRect {
  double Left = 0.0;
  double Top = 0.0;
  double Right = 0.0;
  double Bottom = 0.0;
  friend bool operator==(const TLayoutRect &, const TLayoutRect &) = default;
};

// An ordered rectangle: smallest x, smallest y, largest x, largest y.
struct TLayoutBounds {
  double MinX = 0.0;
  double MinY = 0.0;
  double MaxX = 0.0;
  double MaxY = 0.0;
  friend bool operator==(const TLayoutBounds &, const TLayoutBounds &) = default;
};

// Names one element of the view (box, nested box, arrow or group box). The
// view hands them out; the engine passes them back unchanged.
using TLayoutHandle = std::uint64_t;

// Box kinds (RBOX TYPE) the engine looks at.
enum : int {
  BoxTypeInputParam = 3,
  BoxTypeOutputParam = 4,
  BoxTypeProcessInput = 5,
  BoxTypeProcessOutput = 6,
  BoxTypeInputSysParam = 8,
  BoxTypeOutputSysParam = 9,
};

struct TLayoutBoxInfo {
  TLayoutHandle Handle = 0;
  std::string Oid;
  TLayoutRect Rect;
  int Type = 0;
  // Parameter boxes nested in this box (top-level boxes only; one level deep).
  std::vector<TLayoutBoxInfo> Nested;
};

struct TLayoutArrowInfo {
  TLayoutHandle Handle = 0;
  std::string Oid;
  std::string Id1;  // source box OID
  std::string Id2;  // target box OID
  std::vector<TLayoutPoint> ControlPoints;
};

struct TLayoutGroupInfo {
  TLayoutHandle Handle = 0;
  std::string Oid;
  TLayoutRect Rect;
  std::string Members;        // GROUPMEMBERS: ids separated by blanks
  std::string TopLevelGroup;  // empty for a top-level group
};

class ILayoutView {
public:
  virtual ~ILayoutView() = default;

  // True for the view named "ControlFlow".
  virtual bool IsControlFlow() const = 0;

  // RBOX children of BOXES in document order, each with its nested RBOXes.
  virtual std::vector<TLayoutBoxInfo> GetBoxes() const = 0;
  // ARROW children of ARROWS in document order.
  virtual std::vector<TLayoutArrowInfo> GetArrows() const = 0;
  // ELEMENTGROUP children of ELEMENTGROUPS in document order.
  virtual std::vector<TLayoutGroupInfo> GetGroups() const = 0;
  // The content rectangle widened to at least -15..15 on both axes.
  virtual TLayoutBounds GetPaperRectMin() const = 0;

  // Update bracket of the model; they nest. Layouts end without notification.
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate(bool notify) = 0;

  // The model's selection.
  virtual bool IsSelectionEmpty() const = 0;
  virtual bool IsSelected(TLayoutHandle element) const = 0;
  virtual void Select(TLayoutHandle element) = 0;
  virtual void Deselect(TLayoutHandle element) = 0;
  virtual void ClearSelection(bool notify) = 0;

  // Write-back, without change notification. SetRect takes boxes, nested
  // boxes and group boxes.
  virtual void SetRect(TLayoutHandle box, const TLayoutRect &rect) = 0;
  virtual void SetControlPoints(TLayoutHandle arrow, const std::vector<TLayoutPoint> &points) = 0;

  // The GROUP command: a new ELEMENTGROUP in the view, and the attributes it
  // writes.
  virtual TLayoutHandle NewGroup() = 0;
  virtual std::string GetOid(TLayoutHandle element) const = 0;
  virtual std::string GetTopLevelGroup(TLayoutHandle element) const = 0;
  virtual void SetTopLevelGroup(TLayoutHandle element, const std::string &groupOid) = 0;
  virtual void SetGroupMembers(TLayoutHandle group, const std::string &members) = 0;
};

}  // namespace layout
