// Mouse input on a graph view: the dispatcher that turns presses, moves and
// releases into gestures, and the tools that edit the selection or the model
// with them. Everything here works in screen pixels and needs no Qt.
#pragma once

#include <functional>
#include <string>

#include <pugixml.hpp>

#include "model/base/utils.h"
#include "views/core/spotter.h"

class TDataModel;
class TDataObject;

// Mouse buttons of a gesture.
enum : int { mbLeft = 0, mbRight = 1, mbMiddle = 2 };
// Shift state bits of a gesture.
enum : int { ssShift = 1, ssAlt = 2, ssCtrl = 4 };

// Screen cursors a tool asks for.
enum class TToolCursor { Default, Cross, SizeAll };

using TWorldToScreen = std::function<TPoint(const TRPoint &world)>;
using TScreenToWorld = std::function<TRPoint(const TPoint &screen)>;

class TMouseTool {
public:
  using TPointEvent = std::function<void(TMouseTool *tool, int x, int y)>;
  using TCursorEvent = std::function<void(TToolCursor cursor)>;

  virtual ~TMouseTool() = default;

  virtual void MouseDown(int x, int y) {}
  // Fires OnContextClick for the right button.
  virtual void Click(int x, int y);
  virtual void Hover(int x, int y) {}
  virtual void BeginDrag(int x, int y) {}
  virtual void Drag(int x, int y) {}
  virtual void EndDrag(int x, int y) {}
  // Fires OnCancel.
  virtual void Cancel(int x, int y);

  void SetModel(TDataModel *model) { FModel = model; }
  TDataModel *Model() const { return FModel; }

  int Button = mbLeft;
  int Shift = 0;
  TPointEvent OnContextClick;
  TPointEvent OnCancel;
  TCursorEvent OnCursor;

protected:
  bool ShiftHeld() const { return (Shift & ssShift) != 0; }
  void SetCursor(TToolCursor cursor);

  TDataModel *FModel = nullptr;
};

// Maps a click of any button to the world and reports it.
class TClickTool : public TMouseTool {
public:
  void Click(int x, int y) override;

  TScreenToWorld ScreenToWorld;
  std::function<void(TMouseTool *tool, const TRPoint &world)> OnWorldClick;
};

// The thumbnail grid's tool: left clicks and left drags.
class TGridTool : public TMouseTool {
public:
  void Click(int x, int y) override;
  void BeginDrag(int x, int y) override;

  TPointEvent OnLeftBeginDrag;
  TPointEvent OnLeftClick;
};

class TSpotterTool : public TMouseTool {
public:
  void SetSpotter(TSpotter *spotter) { FSpotter = spotter; }
  TSpotter *Spotter() const { return FSpotter; }

protected:
  pugi::xml_node FindAt(int x, int y);
  // With the model's updates suspended: clears the selection unless keep is
  // set and adds what the band meets (only RBOX elements when boxesOnly);
  // then one change event.
  void SelectInBand(const TRect &band, bool keep, bool boxesOnly);

  TSpotter *FSpotter = nullptr;
};

// A band or outline rectangle drawn and erased on the screen: flag true draws,
// false erases what was drawn.
using TBandEvent = std::function<void(TMouseTool *tool, const TRect &rect, bool draw)>;

// A band stretched from the drag start to the pointer; each change erases the
// old rectangle before drawing the new one, so draw and erase calls pair up.
struct TRubberBand {
  TRect Rect;
  bool Active = false;

  void Begin(TMouseTool *tool, const TBandEvent &onBand, int x, int y);
  void Stretch(TMouseTool *tool, const TBandEvent &onBand, int x, int y);
  // Erases the band; false when none was being drawn.
  bool End(TMouseTool *tool, const TBandEvent &onBand);
};

// Adds and removes single elements.
class TMouseSelectTool : public TSpotterTool {
public:
  void MouseDown(int x, int y) override;
  void Hover(int x, int y) override;
};

// Replaces the selection by what a band meets.
class TMouseRectSelTool : public TMouseSelectTool {
public:
  void MouseDown(int x, int y) override {}
  void Click(int x, int y) override;
  void BeginDrag(int x, int y) override;
  void Drag(int x, int y) override;
  void EndDrag(int x, int y) override;
  void Cancel(int x, int y) override;

  const TRect &Band() const { return FBand.Rect; }
  TBandEvent OnBand;

private:
  TRubberBand FBand;
};

// Moves the selection: an outline follows the pointer during the drag and the
// selected elements move by the world distance travelled when it ends.
class TSelectionMover {
public:
  // Takes the pointer and the selection's outline; false (nothing started)
  // when the selection is empty.
  bool Begin(TMouseTool *tool, int x, int y);
  void Move(TMouseTool *tool, int x, int y);
  // Erases the outline and moves every selected box and, with arrows, the
  // control points of every selected arrow.
  void Finish(TMouseTool *tool, int x, int y, bool arrows);
  void Abort(TMouseTool *tool);
  bool Active() const { return FActive; }
  const TRect &Outline() const { return FOutline; }
  const TRPoint &Delta() const { return FDelta; }

  TWorldToScreen WorldToScreen;
  TScreenToWorld ScreenToWorld;
  TBandEvent OnBand;

private:
  void Band(TMouseTool *tool, bool draw);

  TRect FOutline;
  TPoint FLast;
  TPoint FStartPixel;
  TRPoint FStart;
  TRPoint FDelta;
  bool FActive = false;
};

// Moves boxes only.
class TMouseDragTool : public TMouseSelectTool {
public:
  void MouseDown(int x, int y) override;
  void Hover(int x, int y) override;
  void BeginDrag(int x, int y) override;
  void Drag(int x, int y) override;
  void EndDrag(int x, int y) override;
  void Cancel(int x, int y) override;

  void SetTransforms(TWorldToScreen toScreen, TScreenToWorld toWorld);
  void SetOnBand(TBandEvent onBand) { FMover.OnBand = std::move(onBand); }
  const TSelectionMover &Mover() const { return FMover; }

private:
  TSelectionMover FMover;
};

// The pointer of the design views: select, toggle, band, move.
class TMouseArrowTool : public TSpotterTool {
public:
  void MouseDown(int x, int y) override;
  void Click(int x, int y) override;
  void BeginDrag(int x, int y) override;
  void Drag(int x, int y) override;
  void EndDrag(int x, int y) override;
  void Cancel(int x, int y) override;

  void SetTransforms(TWorldToScreen toScreen, TScreenToWorld toWorld);
  void SetOnBand(TBandEvent onBand);
  bool BandMode() const { return FBandMode; }
  const TRect &Band() const { return FBand.Rect; }
  const TSelectionMover &Mover() const { return FMover; }

private:
  TSelectionMover FMover;
  TBandEvent FOnBand;
  TRubberBand FBand;
  bool FBandMode = false;
};

// Reports clicks on elements whose tag occurs in the tag text apart from
// clicks elsewhere.
class TSpotClickTool : public TSpotterTool {
public:
  using TElementEvent = std::function<void(TMouseTool *tool, TDataObject *element)>;

  void Click(int x, int y) override;
  void Hover(int x, int y) override;

  std::string TagText;
  TElementEvent OnSpotClick;
  TElementEvent OnOtherClick;

private:
  bool TagMatches(pugi::xml_node node) const;
};

// The pointer of the monitor's views: task boxes can be selected, nothing moves.
class TMouseLiveTool : public TSpotterTool {
public:
  void MouseDown(int x, int y) override;
  void Click(int x, int y) override;
  void BeginDrag(int x, int y) override;
  void Drag(int x, int y) override;
  void EndDrag(int x, int y) override;
  void Cancel(int x, int y) override;

  const TRect &Band() const { return FBand.Rect; }
  bool BandMode() const { return FBand.Active; }

  TBandEvent OnBand;
  TWorldToScreen WorldToScreen;
  TScreenToWorld ScreenToWorld;

private:
  TRubberBand FBand;
};

// Turns raw mouse events into the gestures of the current tool: a press and
// release within 2 pixels is a click, more is a drag; a cancelled gesture
// reaches the tool only as one Cancel at the release.
class TMouser {
public:
  void MouseDown(int button, int shift, int x, int y);
  void MouseMove(int shift, int x, int y);
  void MouseUp(int button, int shift, int x, int y);
  void Cancel() { FCancelled = true; }
  // The pointer has left the 2-pixel square around the last position.
  bool HasMoved(int x, int y) const;

  void SetTool(TMouseTool *tool) { FTool = tool; }
  TMouseTool *Tool() const { return FTool; }
  bool Pressed() const { return FPressed; }
  bool Moved() const { return FMoved; }
  bool Cancelled() const { return FCancelled; }

  TMouseTool::TCursorEvent OnCursor;

private:
  TMouseTool *FTool = nullptr;
  bool FPressed = false;
  bool FMoved = false;
  bool FCancelled = false;
  TPoint FLast;
};
