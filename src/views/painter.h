// The painter of one process view: boxes, nested parameter boxes, text boxes,
// arrows with heads and markers, selected groups, and the framed caption of
// the clipboard picture. It registers a hit spot for every element it draws.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QColor>
#include <QFont>
#include <QLine>

#include <pugixml.hpp>

#include "qt/qttextmeasure.h"
#include "qt/widgethelpers.h"
#include "qt/base/paintcolors.h"
#include "views/paintcache.h"
#include "views/renderer.h"
#include "views/textrectlayout.h"

class TDataObject;
class TZQRView;
class TRefBoxObject;
class TTextBoxObject;
class TGroupBoxObject;
class TArrowObject;

// Paint modes.
enum : int {
  pmAll = 0,      // every object
  pmSelected = 1, // the selected objects
  pmObject = 2,   // one given object
  pmFramed = 3    // every object in a frame with the "process - view" caption
};

// The arrow being painted; one record is reused for every arrow.
struct TPainterArrowRecord {
  TRRect SourceRect; // world
  TRRect TargetRect; // world
  QColor PenColor = Qt::black;
  QColor HeadColor = Qt::black;
  int PenWidth = 1;
  Qt::PenStyle PenStyle = Qt::SolidLine;
  bool HeadFilled = true;
  int HeadSize = 4; // tenths of a world unit for the barbs, pixels for the marker
  TPoint ScreenStart;
  TPoint ScreenEnd;
  bool ConstantSide = false;
  bool DrawHead = true;
  std::vector<TRPoint> ControlPoints; // world
  int LineKind = 0;                   // ARROWTYPE
  int MarkerKind = -1;                // arrow TYPE; -1 none
};

class TPainter : public TDrawable {
public:
  TPainter();
  ~TPainter() override;

  // Not owned; resolved again by the owner after undo, redo or reload.
  void SetView(TZQRView *view) { FView = view; }
  TZQRView *View() const { return FView; }

  int Mode() const { return FMode; }
  // Any mode but pmObject forgets the single object.
  void SetMode(int mode);
  // The object painted in pmObject.
  void SetObject(pugi::xml_node node) { FObject = node; }

  TRPoint GetMinCorner() override { return FMinCorner; }
  TRPoint GetMaxCorner() override { return FMaxCorner; }
  void Paint(QPainter &canvas, TSpotter *spotter) override;
  void Prepare() override;

  // Solid brush (selection colour when selected, else the kind's fill) and
  // black text.
  virtual void SetBoxColors(TRefBoxObject *box, bool selected, int kind);
  void SetBrushForBox(bool selected, int kind);
  // Paints one text box, arrow, reference box or element group.
  void PaintObject(TDataObject *object);

  bool HasPainted() const { return FPainted; }
  bool IsLive() const { return FLive; }
  TTextRectLayout &TextLayout() { return FTextLayout; }
  const TPaintCache &PaintCache() const { return FCache; }
  // The colours of the last paint.
  QColor SelectionColor() const { return FSelectionColor; }
  const TSystemColors &SystemColors() const { return FSystemColors; }

protected:
  void SetLive(bool live) { FLive = live; }
  QPainter &Canvas() { return *FCanvas; }
  void SetFontColor(const QColor &color) { FFontColor = color; }
  // The view's content rectangle, (min x, min y, max x, max y).
  TRRect ContentRect() const;
  void SetExtent(const TRRect &rect);

  void PaintBox(TRefBoxObject *box);
  void PaintNestedBox(TRefBoxObject *box, TRefBoxObject *parent, bool parentSelected);
  void PaintTextBox(TTextBoxObject *box);
  // A selected group: its hatched and outlined rectangle, then its spot.
  void PaintGroup(TGroupBoxObject *group);
  // The group's rectangle grown to hold its members as they are drawn.
  TRRect GroupCover(TGroupBoxObject *group) const;
  void PaintArrow(TArrowObject *arrow);
  void PaintArrowLine();
  void PaintFrame();

private:
  TRect ScreenRect(const TRRect &world) const;
  TPoint ToScreen(const TRPoint &world) const { return WorldToScreen(world); }
  void DrawBoxShape(int kind, const TRect &r, int inset);
  // Text in the font colour with its top-left at (x, y).
  void DrawText(int x, int y, const std::string &text);
  // Texts drawn from now on lie on `rect` (less the pixels within `corner`
  // steps of its corners) filled with the brush's colour, when that is solid:
  // there a cached picture of the text may be copied.
  void SetTextGround(const QRect &rect, int corner = 0);
  bool OnGround(const QRect &rect) const;
  void ClearTextGround() { FGroundValid = false; }
  // Lines in the canvas pen.
  void DrawLines(const QLine *lines, int count);
  void DrawLine(int x1, int y1, int x2, int y2);
  void DrawRoundedBox(const QRect &rect, double radius, const QColor &pen, const QBrush &brush);
  void DrawLabels(const TFitBoxRecord &record, const TRect &r, bool twoLines);
  void SetCanvasFont(int pointSize, bool bold = false);
  void AddSpot(const TRect &rect, pugi::xml_node element, const std::string &topLevelGroup);
  pugi::xml_node SpotNode(pugi::xml_node element, const std::string &topLevelGroup);
  void IndexBoxes();
  pugi::xml_node BoxNode(const std::string &oid) const;
  void DrawHead(const TRPoint &tail, const TRPoint &tip, double size, const QColor &fill, bool filled);

  TZQRView *FView = nullptr;
  int FMode = pmAll;
  pugi::xml_node FObject;
  bool FControlFlow = false;
  bool FTextsOn = true;
  bool FDecorationsOn = true;
  bool FShowProgramNames = true;
  bool FShowParameterTypes = true;
  QColor FSelectionColor = QColor(255, 255, 0);
  TSystemColors FSystemColors;
  bool FPainted = false;
  bool FNestedSelected = false;
  bool FLive = false;
  TTextRectLayout FTextLayout;
  TRPoint FMinCorner;
  TRPoint FMaxCorner;
  QPainter *FCanvas = nullptr;
  TSpotter *FSpotter = nullptr;
  QColor FFontColor = Qt::black;
  int FFontSize = 10;
  int FAscent = 0;
  // Labels are measured in the font they are drawn in.
  TQtTextMeasure FMeasure;
  TPaintCache FCache;
  const TPaintCache::TFontInfo *FFont = nullptr;
  bool FSprites = false; // the canvas takes cached pictures
  bool FGroundValid = false;
  QRect FGroundRect;
  int FGroundCorner = 0;
  QColor FGroundColor;
  TPainterArrowRecord FArrow;
  std::vector<QLine> FLines;
  // Boxes (top level and nested) and groups by OID, for the current paint.
  std::unordered_map<std::string_view, pugi::xml_node> FBoxes;
  // World rectangles of the boxes painted so far (after fitting), for the arrows.
  std::unordered_map<const void *, TRRect> FBoxRects;
  TRRect BoxRect(pugi::xml_node box) const;
  std::unordered_map<std::string_view, pugi::xml_node> FGroups;
};

