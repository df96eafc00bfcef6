// The controller of one graph view: it owns the painter, the renderers, the
// spotter, the mouse dispatcher and the tools, paints the view into the
// picture its frame shows, hands mouse input to the current tool, zooms,
// copies the picture to the clipboard, and runs layouts and grouping as
// undoable steps.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QImage>
#include <QObject>

#include "model/base/utils.h"
#include "views/core/mousetools.h"
#include "views/core/spotter.h"

class TDataModel;
class TDataObject;
class TZQRView;
class TBoxObject;
class TRefBoxObject;
class TPainter;
class TBMPRenderer;
class TWMFRenderer;
class TTextRectLayout;
class TJobMgr;
class TSelection;
class TViewPaintBox;

// The tool table.
enum : int {
  tmNone = 0,
  tmPointer = 1,
  tmSelect = 2,
  tmBandSelect = 3,
  tmDrag = 4,
  tmTextBox = 5,
  tmConnect = 6,
  tmRefBox = 7,
  tmConstantBox = 8,
  tmCount = 9
};

class TController {
public:
  using TToolPointEvent = std::function<void(TMouseTool *tool, const TPoint &point)>;

  TController();
  virtual ~TController();
  TController(const TController &) = delete;
  TController &operator=(const TController &) = delete;

  // Events.
  std::function<void(TController *controller, const QImage &bitmap)> OnPaint;
  std::function<void(TController *controller, int kind)> OnSelect;
  // The host fills in what a new reference box stands for.
  std::function<void(TController *controller, TRefBoxObject *box)> OnNewRefBox;
  // The host asks for the constant and sets the box's REF; an empty REF drops the box.
  std::function<void(TController *controller, TRefBoxObject *box)> OnNewConstantBox;
  TToolPointEvent OnContextMenu;
  TToolPointEvent OnBoxContextMenu;
  TToolPointEvent OnPointerCancel;
  TToolPointEvent OnConnectCancel;
  std::function<void(TToolCursor cursor)> OnCursor;
  // Draws (or, given the same rectangle again, erases) a tool's band or drag
  // outline over the picture, as an inverting pen would.
  std::function<void(TController *controller, const TRect &rect, bool draw)> OnDrawBand;

  // The view shown; held by its OID, so it survives undo, redo and reload.
  void SetDataObject(TZQRView *view);
  TZQRView *GetView();
  // Selection changes and model notifications repaint the view (folded into
  // one repaint per mouse event); tools 1 to 7 edit the model.
  void SetDataModel(TDataModel *model);
  TDataModel *GetModel() const { return FModel; }

  void SetToolMode(int number);
  int GetToolMode() const { return FToolMode; }
  TMouseTool *GetTool(int number) const;

  void SetActive(bool active);
  bool IsActive() const { return FActive; }

  TRPoint GetZoom() const;
  // Both renderers, clamped to 5..100 pixels per unit; repaints.
  void SetZoom(double x, double y);
  void ResetZoom();
  // The largest zoom that shows the world rectangle in a client of the size
  // with 16 pixels to spare on every side: the smaller of the width's and
  // the height's ratio. A rectangle without extent leaves the zoom as it is.
  void ZoomToFit(const TRRect &rect, int width, int height);
  static double FitZoom(const TRRect &rect, int width, int height);

  // The viewport the picture is shown in (0 x 0: none) and the world point
  // kept in its middle: the picture reaches at least half a viewport around
  // that point, so it can be scrolled into the middle at any zoom.
  void SetViewport(int width, int height);
  void SetFocus(const TRPoint &world);
  void ClearFocus();
  // Whether the last picture reaches that far around the focus (true
  // without a focus or viewport).
  bool CoversFocus() const;

  // A model change: repainted once the event loop gets to it (at the end of
  // a mouse event while one is handled), when the change is complete.
  void Invalidate();
  void Changed() { Repaint(); }
  void Repaint();
  // Repaints when the document changed since the last picture, whether or
  // not a notification told of it (idle moments call it).
  void RepaintIfStale();

  // Mouse input in picture pixels; ignored while an event is being handled.
  void MouseDown(int button, int shift, int x, int y);
  void MouseMove(int shift, int x, int y);
  void MouseUp(int button, int shift, int x, int y);
  void CancelMouse();

  // The framed picture as SVG and PNG on the clipboard. It is rendered apart
  // from the screen picture, whose hit areas and mapping stay as they are.
  void CopyToClipboard();
  // The layout of the tag as one undoable step.
  void ApplyLayout(const std::string &tag);
  // "GROUP", "UNGROUP" or "UNGROUPALL" as one undoable step.
  void GroupCommand(const std::string &name);

  TRect GetBoxScreenRect(TBoxObject *box) const;
  int FontSize() const;
  bool HasPainted() const;
  // World point of the last right click of the pointer tool.
  TRPoint LastClickPoint;

  bool IsBusy() const { return FBusy; }
  bool IsDirty() const { return FDirty; }
  // Pictures painted since creation.
  int PaintCount() const { return FPaintCount; }
  const QImage &Bitmap() const;
  bool BandVisible() const { return FBandVisible; }
  const TRect &BandRect() const { return FBandRect; }

  TPainter &Painter() const { return *FPainter; }
  TBMPRenderer &BitmapRenderer() const { return *FBMPRenderer; }
  TWMFRenderer &MetafileRenderer() const { return *FWMFRenderer; }
  TSpotter &Spotter() { return FSpotter; }
  TTextRectLayout &TextLayout() const { return *FTextLayout; }
  TMouser &Mouser() { return FMouser; }

protected:
  virtual std::unique_ptr<TPainter> CreatePainter();
  virtual void CreateTools();
  // Makes painter and tools through the virtual makers of the class at hand.
  void Build();

  void DrawRubberBand(TMouseTool *tool, const TRect &rect, bool draw);
  void NewTextBox(const TRPoint &p);
  void NewRefBox(const TRPoint &p);
  void NewConstantBox(const TRPoint &p);
  void ConnectClick(TDataObject *element);
  void ArrowContextClick(TMouseTool *tool, int x, int y);
  void BoxContextClick(TMouseTool *tool, int x, int y);
  void ArrowCancel(TMouseTool *tool, int x, int y);
  void ConnectCancel(TMouseTool *tool, int x, int y);
  void OnSelectionChange(TSelection *selection);
  void PaintDone();

  TWorldToScreen MetafileWorldToScreen();
  TScreenToWorld MetafileScreenToWorld();
  void WireTool(int number);

  std::array<std::unique_ptr<TMouseTool>, tmCount> FTools;
  std::unique_ptr<TPainter> FPainter;

private:
  class TBusyGuard;
  // Hit areas point into the document: after a reload, undo or freed
  // elements the picture is painted again before a click is looked up.
  void EnsureCurrentSpots();
  void EndMouseEvent();
  void DetachModel();
  void PostRepaint();
  void SetCover();
  // Half a viewport around the focus at the zoom; false without either.
  bool CoverRect(TRRect &rect) const;

  TDataModel *FModel = nullptr;
  int FListener = 0;
  std::string FViewOID;
  std::unique_ptr<TZQRView> FView;
  bool FBusy = false;
  bool FDirty = false;
  bool FActive = false;
  int FToolMode = tmDrag;
  int FPaintCount = 0;
  uint64_t FPaintEpoch = 0;
  uint64_t FPaintChangeCount = 0;
  bool FRepaintPosted = false;
  // Context of posted repaints: they are dropped with the controller.
  std::unique_ptr<QObject> FPoster = std::make_unique<QObject>();
  int FViewportWidth = 0;
  int FViewportHeight = 0;
  bool FHasFocus = false;
  TRPoint FFocus;
  bool FBandVisible = false;
  TRect FBandRect;

  std::unique_ptr<TJobMgr> FJobs;
  TSpotter FSpotter;
  std::unique_ptr<TWMFRenderer> FWMFRenderer;
  std::unique_ptr<TBMPRenderer> FBMPRenderer;
  TMouser FMouser;
  std::unique_ptr<TTextRectLayout> FTextLayout;
};

// Shows the controller's pictures, bands and cursors in the paint box and
// hands the box's mouse input to the controller (a double click as cancel
// and press). The box must outlive the controller's use of it.
void BindPaintBox(TController &controller, TViewPaintBox &box);
