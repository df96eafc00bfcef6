/*
 * Draws a process view onto a QPainter: boxes with their nested parameter boxes, arrows, the marks
 * of selected groups and an optional frame, while handing the drawn shapes to a spotter for hit
 * testing. Paint sets colours, switches and the text layout, indexes the view's nodes, then goes
 * through boxes, arrows and groups in that order, since painting a box records in FBoxRects the
 * rectangle that arrows and groups read later. FArrow carries the state of one arrow from
 * PaintArrow to PaintArrowLine. Labels and rounded boxes are copied from the picture cache where
 * the canvas allows it and drawn by Qt otherwise.
 */
#include "views/painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QRegion>

#include "model/base/dbg.h"
#include "model/check/zqrchecker_view.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrview.h"
#include "views/core/paintgeometry.h"

namespace {

TRGB FromQColor(const QColor &c) { return MakeRGB(c.red(), c.green(), c.blue()); }

QPoint Q(const TPoint &p) { return QPoint(p.X, p.Y); }

// A null node matches no tag.
bool IsTag(pugi::xml_node node, const char *tag) { return node && std::strcmp(node.name(), tag) == 0; }

TRect Normalised(const TRect &r) {
  TRect out;
  NormalizeRect(r, out);
  return out;
}

// A GDI-style rectangle: the outline covers Left..Right-1, Top..Bottom-1.
QRect GdiRect(const TRect &r, int inset = 0) {
  // Qt's one-pixel outline of a QRect covers one pixel more than its width, hence the -1: Left 10
  // and Right 20 give width 9, drawn over 10..19. With inset 1 it starts at 11 with width 7 and
  // covers 11..18. Boxes too small for the inset get size 0 instead of a negative one.
  return QRect(r.Left + inset, r.Top + inset, std::max(0, r.Right - r.Left - 1 - 2 * inset),
               std::max(0, r.Bottom - r.Top - 1 - 2 * inset));
}

// Split and merge markers on data-flow arrows, in world units like the heads
// (0.4): a little larger than a head, so they mark the arrow without
// covering the boxes and labels around it.
constexpr double MarkerSize = 0.5;

// The pixels of a box's screen rectangle (outline at Left..Right-1,
// Top..Bottom-1) lying dx and dy within it.
QRect Inside(const TRect &r, int dx, int dy) {
  // Both corners are inclusive here: Left 10, Right 20 and dx 2 give 12..17. If the box is too
  // small the result is empty, which SetTextGround turns down.
  return QRect(QPoint(r.Left + dx, r.Top + dy), QPoint(r.Right - 1 - dx, r.Bottom - 1 - dy));
}

} // namespace

TPainter::TPainter() { FTextLayout.SetMeasure(&FMeasure); }
TPainter::~TPainter() = default;

// Leaving object mode forgets the object, so coming back to pmObject paints nothing until one is
// set again.
void TPainter::SetMode(int mode) {
  FMode = mode;
  if (mode != pmObject) FObject = pugi::xml_node();
}

TRRect TPainter::ContentRect() const {
  if (!FView || !FView->Valid()) return TRRect{};
  return FView->GetPaperRect();
}

void TPainter::SetExtent(const TRRect &r) {
  FMinCorner = TRPoint{std::min(r.x1, r.x2), std::min(r.y1, r.y2)};
  FMaxCorner = TRPoint{std::max(r.x1, r.x2), std::max(r.y1, r.y2)};
}

void TPainter::Prepare() {
  if (!FView || !FView->Valid()) {
    SetExtent(TRRect{});
    return;
  }
  TRRect r;
  // Framed mode starts from the same paper rectangle and 0.5 margin that PaintFrame uses for its
  // outline; the two have to change together.
  if (FMode == pmFramed) {
    r = FView->GetPaperRect();
    InflateRRect(r, 0.5, 0.5);
    r.y2 += 0.5;
  } else {
    r = FView->GetPaperRectMin();
    InflateRRect(r, 2.5, 2.5);
  }
  SetExtent(r);
}

TRect TPainter::ScreenRect(const TRRect &world) const {
  TPoint a = ToScreen(TRPoint{world.x1, world.y1});
  TPoint b = ToScreen(TRPoint{world.x2, world.y2});
  return Normalised(TRect{a.X, a.Y, b.X, b.Y});
}

// Chooses the font for DrawText and tells the text layout the same size, so that texts are
// measured as they will be drawn. The canvas's own font is left alone until DrawText needs it.
// FFont stays valid while other sizes are added, as the cache holds each font in its own
// allocation. FCanvas must be set before.
void TPainter::SetCanvasFont(int pointSize, bool bold) {
  FFont = &FCache.Font(pointSize, bold, FCanvas->device());
  FAscent = FFont->Ascent;
  FTextLayout.SetFontSize(std::max(1, pointSize));
}

// Declares `rect` to be evenly filled with the canvas's current brush, so call it after the shape
// is filled and before the brush is set to NoBrush. Only an opaque solid brush counts, because a
// label's picture carries the ground colour in its own background.
void TPainter::SetTextGround(const QRect &rect, int corner) {
  const QBrush &brush = FCanvas->brush();
  FGroundValid = FSprites && brush.style() == Qt::SolidPattern && brush.color().alpha() == 255 && !rect.isEmpty();
  FGroundRect = rect;
  FGroundCorner = corner;
  FGroundColor = brush.color();
}

bool TPainter::OnGround(const QRect &r) const {
  if (!FGroundRect.contains(r)) return false;
  // Rounded corners: the ground ends on a diagonal FGroundCorner pixels
  // from each corner.
  const QRect &g = FGroundRect;
  const int left = r.left() - g.left(), right = g.right() - r.right();
  const int top = r.top() - g.top(), bottom = g.bottom() - r.bottom();
  const int c = FGroundCorner;
  // With a corner of 2, a picture starting 1 pixel right of and 0 below the ground's corner is
  // refused (1 + 0 < 2), while one starting 1 and 1 inside it fits.
  return left + top >= c && right + top >= c && left + bottom >= c && right + bottom >= c;
}

// Text in the font colour; the pen stays as it was for the shapes. On a
// known ground the text's picture is copied: shaping and blending glyphs is
// most of the cost of a paint otherwise.
void TPainter::DrawText(int x, int y, const std::string &text) {
  if (text.empty()) return;
  if (FGroundValid) {
    const TPaintCache::TSprite &sprite = FCache.Label(text, *FFont, FFontColor, FGroundColor);
    if (!sprite.Image.isNull()) {
      const QRect target(QPoint(x, y) + sprite.Offset, sprite.Image.size());
      // The picture is opaque: copied beyond the ground it would wipe out outlines or whatever
      // lies beside the box. A label too large for its ground is therefore drawn as glyphs below.
      if (OnGround(target)) {
        DrawSprite(*FCanvas, x, y, sprite, target);
        return;
      }
    }
  }
  QPen old = FCanvas->pen();
  FCanvas->setPen(FFontColor);
  if (FCanvas->font() != FFont->Font) FCanvas->setFont(FFont->Font);
  // Callers give the top of the text, whereas drawText at a point expects the baseline, so the
  // ascent is added.
  FCanvas->drawText(x, y + FAscent, QString::fromStdString(text));
  FCanvas->setPen(old);
}

void TPainter::DrawLines(const QLine *lines, int count) {
  const QPen &pen = FCanvas->pen();
  // Writing pixels directly knows neither dashes, blending nor smoothing, so any such pen goes
  // through Qt, as the dashed control-flow arrows do. Width 0 is let in because Qt draws it one
  // pixel wide as well.
  if (FSprites && pen.style() == Qt::SolidLine && pen.width() <= 1 && pen.brush().style() == Qt::SolidPattern &&
      pen.color().alpha() == 255 && !FCanvas->testRenderHint(QPainter::Antialiasing))
    DrawSolidLines(*FCanvas, lines, count, pen.color().rgb());
  else
    FCanvas->drawLines(lines, count);
}

void TPainter::DrawLine(int x1, int y1, int x2, int y2) {
  const QLine line(x1, y1, x2, y2);
  DrawLines(&line, 1);
}

void TPainter::DrawRoundedBox(const QRect &rect, double radius, const QColor &pen, const QBrush &brush) {
  if (FSprites && (brush.style() == Qt::SolidPattern || brush.style() == Qt::NoBrush)) {
    // An outline without filling is cached as a box with a transparent fill, so the selection mark
    // leaves what is beneath it visible.
    const QColor fill = brush.style() == Qt::NoBrush ? QColor(Qt::transparent) : brush.color();
    const TPaintCache::TSprite &sprite = FCache.RoundedBox(rect.width(), rect.height(), radius, pen, fill);
    if (!sprite.Image.isNull()) {
      DrawSprite(*FCanvas, rect.left(), rect.top(), sprite,
                 QRect(QPoint(rect.left(), rect.top()) + sprite.Offset, sprite.Image.size()));
      return;
    }
  }
  // Pen and brush are put back afterwards: PaintNestedBox calls SetTextGround next, which reads
  // the fill from the canvas's brush.
  QPen oldPen = FCanvas->pen();
  QBrush oldBrush = FCanvas->brush();
  FCanvas->setPen(QPen(pen, 1));
  FCanvas->setBrush(brush);
  FCanvas->drawRoundedRect(rect, radius, radius);
  FCanvas->setPen(oldPen);
  FCanvas->setBrush(oldBrush);
}

// Runs at each paint and also forgets the rectangles of the previous one. Nested boxes are indexed
// next to the outer ones, so an arrow may name a parameter as its end.
void TPainter::IndexBoxes() {
  FBoxes.clear();
  FGroups.clear();
  FBoxRects.clear();
  if (!FView || !FView->Valid()) return;
  pugi::xml_node view = FView->Node();
  for (pugi::xml_node box : view.child("BOXES").children()) {
    if (!IsTag(box, "RBOX")) continue;
    FBoxes.emplace(box.attribute("OID").value(), box);
    for (pugi::xml_node nested : box.child("BOXES").children("RBOX"))
      FBoxes.emplace(nested.attribute("OID").value(), nested);
  }
  for (pugi::xml_node group : view.child("ELEMENTGROUPS").children("ELEMENTGROUP"))
    FGroups.emplace(group.attribute("OID").value(), group);
}

pugi::xml_node TPainter::BoxNode(const std::string &oid) const {
  auto it = FBoxes.find(oid);
  return it == FBoxes.end() ? pugi::xml_node() : it->second;
}

// Gives the rectangle recorded when the box was painted in this pass, or else the one stored in
// its node. The latter is what an arrow gets in pmSelected mode when its boxes are not selected
// themselves.
TRRect TPainter::BoxRect(pugi::xml_node box) const {
  auto it = FBoxRects.find(box.internal_object());
  return it != FBoxRects.end() ? it->second : ZQRViewNodes::BoxRect(box);
}

// Picks the node that a hit on the element stands for: its top-level group if that is in the
// index, otherwise the element.
pugi::xml_node TPainter::SpotNode(pugi::xml_node element, const std::string &topLevelGroup) {
  // A live view selects tasks, never groups: its boxes are hit as themselves.
  if (topLevelGroup.empty() || FLive) return element;
  auto it = FGroups.find(topLevelGroup);
  return it == FGroups.end() ? element : it->second;
}

void TPainter::AddSpot(const TRect &rect, pugi::xml_node element, const std::string &topLevelGroup) {
  if (FSpotter) FSpotter->AddRect(rect, SpotNode(element, topLevelGroup));
}

// ---------------------------------------------------------------- paint

void TPainter::Paint(QPainter &canvas, TSpotter *spotter) {
  FCanvas = &canvas;
  FSpotter = spotter;
  FFontSize = canvas.font().pointSize();
  // Decided once for the whole paint. Code that clips or transforms the canvas later must not draw
  // labels, solid lines or rounded boxes meanwhile, since the direct copies rely on this answer.
  FSprites = CanvasTakesSprites(canvas);
  FGroundValid = false;
  FCache.BeginPaint();
  // The canvas font's point size stands for the zoom: at 5 points the labels disappear, at 2
  // points arrow heads and markers do too.
  FTextsOn = FFontSize > 5;
  FDecorationsOn = FFontSize > 2;
  TOptionsDataObject *options = GetOptions();
  FShowProgramNames = options->GetPainterSPTX();
  FShowParameterTypes = options->GetPainterSTPX();
  FSelectionColor = ToQColor(ColorFromBGR(options->GetSelectionColor()));
  QPalette palette = QGuiApplication::palette();
  FSystemColors.Window = FromQColor(palette.color(QPalette::Active, QPalette::Base));
  FSystemColors.ButtonFace = FromQColor(palette.color(QPalette::Active, QPalette::Button));
  FPainted = true;
  if (!FView || !FView->Valid()) return;
  FControlFlow = FView->IsControlFlow();

  FArrow = TPainterArrowRecord();
  FArrow.PenWidth = 1;
  FArrow.HeadSize = 4;
  FArrow.DrawHead = FDecorationsOn;
  // Control flow is drawn dashed with open heads, data flow solid with filled ones.
  FArrow.PenStyle = FControlFlow ? Qt::DashLine : Qt::SolidLine;
  FArrow.HeadFilled = !FControlFlow;

  FTextLayout.SetScale(Transform().ScaleY());
  FTextLayout.SetScreenToWorld([this](const TPoint &p) { return ScreenToWorld(p); });
  SetCanvasFont(FFontSize);
  canvas.setBrush(QBrush(Qt::white, Qt::SolidPattern));
  IndexBoxes();

  TDataModel *model = FView->Model();
  pugi::xml_node view = FView->Node();
  if (FMode == pmAll || FMode == pmFramed) {
    for (pugi::xml_node box : view.child("BOXES").children("RBOX"))
      if (auto wrapper = As<TRefBoxObject>(model->ObjectForNode(box))) PaintBox(wrapper.get());
    for (pugi::xml_node arrow : view.child("ARROWS").children("ARROW"))
      if (auto wrapper = As<TArrowObject>(model->ObjectForNode(arrow))) PaintArrow(wrapper.get());
    // After the boxes: they have their sizes for this zoom by then.
    for (pugi::xml_node group : view.child("ELEMENTGROUPS").children("ELEMENTGROUP"))
      if (auto wrapper = As<TGroupBoxObject>(model->ObjectForNode(group))) PaintGroup(wrapper.get());
  } else if (FMode == pmSelected) {
    std::vector<pugi::xml_node> selected = model->Selection().Nodes();
    for (pugi::xml_node node : selected)
      if (TDataObjectPtr wrapper = model->ObjectForNode(node)) PaintObject(wrapper.get());
  } else if (FMode == pmObject && FObject) {
    if (TDataObjectPtr wrapper = model->ObjectForNode(FObject)) PaintObject(wrapper.get());
  }
  if (FMode == pmFramed) PaintFrame();
  FCache.EndPaint();
  FCanvas = nullptr;
  FSpotter = nullptr;
}

void TPainter::PaintObject(TDataObject *object) {
  if (!object) return;
  // The first cast that fits wins, so the order matters for a class deriving from another one
  // tested here. Objects of other types are passed over.
  if (auto *text = dynamic_cast<TTextBoxObject *>(object))
    PaintTextBox(text);
  else if (auto *arrow = dynamic_cast<TArrowObject *>(object))
    PaintArrow(arrow);
  else if (auto *box = dynamic_cast<TRefBoxObject *>(object))
    PaintBox(box);
  else if (auto *group = dynamic_cast<TGroupBoxObject *>(object))
    PaintGroup(group);
}

// ---------------------------------------------------------------- boxes

void TPainter::SetBrushForBox(bool selected, int kind) {
  QColor fill = selected ? FSelectionColor : ToQColor(BoxFillColor(kind, FSystemColors));
  FCanvas->setBrush(QBrush(fill, Qt::SolidPattern));
}

void TPainter::SetBoxColors(TRefBoxObject *, bool selected, int kind) {
  SetBrushForBox(selected, kind);
  FFontColor = Qt::black;
}

// Draws with the pen and brush already set on the canvas. PaintBox calls it with inset 0 for the
// shape and with inset 1 for the mark inside it; kinds not listed draw nothing.
void TPainter::DrawBoxShape(int kind, const TRect &r, int inset) {
  switch (kind) {
  case bkActivity:
    FCanvas->drawRect(GdiRect(r, inset));
    break;
  case bkSubProcess:
    FCanvas->drawRect(GdiRect(r, inset));
    FCanvas->drawRect(GdiRect(r, inset + 3));
    break;
  case bkProcessInput:
  case bkProcessOutput: {
    TRect in{r.Left + inset, r.Top + inset, r.Right - inset, r.Bottom - inset};
    QPolygon polygon;
    for (const TPoint &p : ProcessBoxOutline(kind, in)) polygon << Q(p);
    FCanvas->drawPolygon(polygon);
    break;
  }
  case bkConstant: {
    QPen pen = FCanvas->pen();
    // A constant has no outline. Without a pen the rectangle fills exactly its width, so the -1 of
    // GdiRect is not wanted here: Left 10 and Right 20 fill 10..19.
    FCanvas->setPen(Qt::NoPen);
    FCanvas->drawRect(QRect(r.Left + inset, r.Top + inset, r.Right - r.Left - 2 * inset, r.Bottom - r.Top - 2 * inset));
    FCanvas->setPen(pen);
    break;
  }
  default:
    break;
  }
}

void TPainter::DrawLabels(const TFitBoxRecord &rec, const TRect &r, bool twoLines) {
  if (twoLines) {
    int middle = (r.Top + r.Bottom) / 2;
    DrawText((r.Left + r.Right - rec.W1) / 2, (r.Top + r.Bottom - rec.H1 - rec.H2) / 2 - 3, rec.Label);
    DrawText((r.Left + r.Right - rec.W2) / 2, middle + 3, rec.SubLabel);
    DrawLine(r.Left + 4, middle, r.Right - 4, middle);
  } else {
    DrawText((r.Left + r.Right - rec.W1) / 2, (r.Top + r.Bottom - rec.H1) / 2, rec.Label);
  }
}

void TPainter::PaintBox(TRefBoxObject *box) {
  bool selected = box->IsSelected();
  int kind = box->GetBoxType();
  TFitBoxRecord rec;
  rec.Kind = kind;
  rec.Box = box;
  rec.ScreenRect = ScreenRect(box->GetRect());
  rec.Label = box->GetLabel();
  if ((kind == bkActivity || kind == bkSubProcess) && FShowProgramNames) {
    rec.HasSubLabel = true;
    rec.SubLabel = box->GetSubLabel();
  }
  bool texts = FTextsOn && !rec.Label.empty();
  // Fitting may change the box's size to suit its label, so the rectangles used for drawing,
  // recording and hit testing are all read after it.
  if (texts) FTextLayout.FitBox(rec);
  const TRect &r = rec.ScreenRect;
  // Must be recorded before the nested boxes are painted: PaintNestedBox looks it up to join each
  // parameter to its task.
  FBoxRects[box->Node().internal_object()] = box->GetRect();

  // Nested boxes come first, in a font one point smaller, because painting them tells through
  // FNestedSelected whether the task needs a mark. The font is set back afterwards, as the task's
  // own label was measured in the larger size.
  if (!FControlFlow) {
    FNestedSelected = false;
    SetCanvasFont(FFontSize - 1);
    TDataModel *model = box->Model();
    for (pugi::xml_node nested : box->Node().child("BOXES").children("RBOX"))
      if (auto wrapper = As<TRefBoxObject>(model->ObjectForNode(nested))) PaintNestedBox(wrapper.get(), box, selected);
    SetCanvasFont(FFontSize);
  }

  FCanvas->setPen(QPen(Qt::black, 1));
  SetBoxColors(box, selected, kind);
  DrawBoxShape(kind, r, 0);
  // Inside every outline, inner rectangle and selection mark of a shape.
  // Inside the outlines, inner rectangle and selection mark of each shape.
  if (kind == bkActivity || kind == bkConstant)
    SetTextGround(Inside(r, 2, 2));
  else if (kind == bkSubProcess)
    SetTextGround(Inside(r, 5, 5));
  else if (kind == bkProcessInput || kind == bkProcessOutput)
    SetTextGround(Inside(r, 5, 2));

  // A task with a selected parameter gets a second outline in the selection colour, one pixel
  // inside its own. FNestedSelected is reset only for data flow, so in control flow its value
  // means nothing.
  if (FNestedSelected && !FControlFlow) {
    QPen old = FCanvas->pen();
    FCanvas->setPen(QPen(FSelectionColor, 1));
    FCanvas->setBrush(Qt::NoBrush);
    DrawBoxShape(kind, r, 1);
    FCanvas->setPen(old);
  }

  if (texts) {
    SetBoxColors(box, selected, kind);
    FCanvas->setBrush(Qt::NoBrush);
    DrawLabels(rec, r, rec.HasSubLabel);
  }
  // The ground holds for this box's labels alone; the question mark below sits by the corner and
  // is drawn without it.
  ClearTextGround();

  // A custom condition shows as a small bold question mark in the top-left corner. In a
  // sub-process it is moved 4 pixels in, just past the inner rectangle that lies 3 pixels from the
  // outline.
  if ((kind == bkActivity || kind == bkSubProcess) && IsCustomCondition(box->GetCachedCondition())) {
    SetCanvasFont(FFontSize - 2, true);
    FCanvas->setBrush(Qt::NoBrush);
    if (kind == bkActivity)
      DrawText(r.Left + 1, r.Top, "?");
    else
      DrawText(r.Left + 4, r.Top + 4, "?");
    SetCanvasFont(FFontSize);
  }
  AddSpot(r, box->Node(), box->GetTopLevelGroup());
}

// Paints a parameter box and the short line joining it to its task. PaintBox must have recorded
// the parent's rectangle, and it reads FNestedSelected after the last of these calls.
void TPainter::PaintNestedBox(TRefBoxObject *box, TRefBoxObject *parent, bool parentSelected) {
  int kind = box->GetBoxType();
  bool selected = box->IsSelected();
  TFitBoxRecord rec;
  rec.Kind = kind;
  rec.Box = box;
  rec.ScreenRect = ScreenRect(box->GetRect());
  rec.Label = box->GetLabel();
  if ((kind == bkInputParam || kind == bkOutputParam) && FShowParameterTypes) {
    rec.HasSubLabel = true;
    rec.SubLabel = box->GetSubLabel();
  }
  bool texts = FTextsOn && !rec.Label.empty();
  if (texts) FTextLayout.FitBox(rec);
  const TRect &r = rec.ScreenRect;
  TRRect world = box->GetRect();
  FBoxRects[box->Node().internal_object()] = world;

  SetBrushForBox(selected, kind);
  if (selected) FNestedSelected = true;
  FCanvas->setPen(QPen(Qt::black, 1));
  DrawRoundedBox(GdiRect(r), 3.5, Qt::black, FCanvas->brush());
  // Taken while the brush still holds the box's fill; the lines below switch it to NoBrush. The
  // corner of 2 keeps label pictures off the rounding.
  SetTextGround(Inside(r, 2, 2), 2);
  if (parentSelected) {
    FCanvas->setBrush(Qt::NoBrush);
    DrawRoundedBox(GdiRect(r, 1), 3.5, FSelectionColor, Qt::NoBrush);
  }
  if (texts) {
    FFontColor = Qt::black;
    FCanvas->setBrush(Qt::NoBrush);
    DrawLabels(rec, r, rec.HasSubLabel);
  }
  ClearTextGround();
  AddSpot(r, box->Node(), box->GetTopLevelGroup());

  // The short arrow between the parameter and its task.
  bool toParent = kind == bkInputParam || kind == bkInputSysParam;
  bool fromParent = kind == bkOutputParam || kind == bkOutputSysParam;
  if (!toParent && !fromParent) return;
  TRRect parentRect = BoxRect(parent->Node());
  // Inputs point from the parameter to the task, outputs from the task to the parameter. Other
  // kinds have returned by now.
  TRRect from = toParent ? world : parentRect;
  TRRect to = toParent ? parentRect : world;
  TRPoint a, b;
  RRectsBorderPoints(from, to, a, b);
  FCanvas->setPen(QPen(Qt::black, 1, Qt::SolidLine));
  const TPoint sa = ToScreen(a), sb = ToScreen(b);
  DrawLine(sa.X, sa.Y, sb.X, sb.Y);
  // A static system output keeps its line but gets no head. The others get one of 0.3 world units,
  // smaller than the 0.4 of ordinary arrows, outlined in the black pen set above.
  if (FDecorationsOn && !(kind == bkOutputSysParam && box->IsStaticSysOutput())) {
    QColor head = selected ? FSelectionColor : ToQColor(FSystemColors.Window);
    DrawHead(a, b, 0.3, head, true);
  }
}

void TPainter::PaintTextBox(TTextBoxObject *box) {
  bool selected = box->IsSelected();
  TRect r = ScreenRect(box->GetRect());
  FCanvas->setPen(QPen(Qt::black, 1));
  FCanvas->setBrush(QBrush(selected ? FSelectionColor : ToQColor(FSystemColors.Window)));
  FCanvas->drawRoundedRect(GdiRect(r), 5, 5);
  SetTextGround(Inside(r, 2, 2), 3);
  std::string text = box->GetText();
  if (FTextsOn && !text.empty()) {
    int w = 0, h = 0;
    // The text is only measured and centred, without fitting the box to it. If it is wider than
    // the box it fails the ground test in DrawText and is drawn as glyphs.
    FTextLayout.TextExtent(text, w, h);
    FFontColor = Qt::black;
    FCanvas->setBrush(Qt::NoBrush);
    DrawText((r.Left + r.Right - w) / 2, (r.Top + r.Bottom - h) / 2, text);
    FCanvas->setPen(QPen(Qt::black, 1));
  }
  ClearTextGround();
  // The empty group name makes a text box its own target for hits.
  AddSpot(r, box->Node(), std::string());
}

// Groups are invisible until selected, and so offer no area of their own for hits before that.
void TPainter::PaintGroup(TGroupBoxObject *group) {
  if (!group->IsSelected()) return;
  // A few pixels around the members, so its outline does not run along theirs.
  TRect r = ScreenRect(GroupCover(group));
  r = TRect{r.Left - 3, r.Top - 3, r.Right + 3, r.Bottom + 3};
  const QRect outline = GdiRect(r);
  // The hatching leaves the boxes on it clear, so their labels stay readable.
  QRegion hatched(outline.adjusted(0, 0, 1, 1));
  for (const auto &[oid, box] : FBoxes) {
    // Widened by one pixel each way, since a region covers exactly the QRect's size while the
    // outline drawn from it reaches one pixel further.
    const QRect b = GdiRect(ScreenRect(BoxRect(box))).adjusted(0, 0, 1, 1);
    if (b.intersects(outline)) hatched -= b;
  }
  // The clip applies to the hatching alone, and restore removes it before the outline is drawn.
  // Only plain Qt calls may stand between the two, because copied pictures and directly written
  // lines would ignore the clip.
  FCanvas->save();
  FCanvas->setClipRegion(hatched, Qt::IntersectClip);
  FCanvas->setPen(Qt::NoPen);
  FCanvas->setBrush(QBrush(FSelectionColor, Qt::BDiagPattern));
  FCanvas->drawRect(outline);
  FCanvas->restore();
  FCanvas->setPen(QPen(FSelectionColor, 1));
  FCanvas->setBrush(Qt::NoBrush);
  FCanvas->drawRect(outline);
  FCanvas->setPen(QPen(Qt::black, 1));
  FCanvas->setBrush(QBrush(Qt::white, Qt::SolidPattern));
  if (FSpotter && !FLive) FSpotter->AddRect(r, group->Node());
}

TRRect TPainter::GroupCover(TGroupBoxObject *group) const {
  // Boxes take the size of their labels at each zoom and may outgrow the
  // rectangle their group got when it was made. Nesting is as deep as a
  // file makes it: the walk keeps its own stack and visits a group once.
  TRRect cover = group->GetRect();
  UnionRRect(cover, cover, cover);
  // Starting with the group's own OID ends the walk even if a group contains itself through
  // others.
  std::unordered_set<std::string> visited{group->GetOID()};
  std::vector<TDataObjectPtr> stack = group->GetMembers();
  while (!stack.empty()) {
    TDataObjectPtr member = std::move(stack.back());
    stack.pop_back();
    if (auto *inner = dynamic_cast<TGroupBoxObject *>(member.get())) {
      if (!visited.insert(inner->GetOID()).second) continue;
      UnionRRect(cover, inner->GetRect(), cover);
      for (TDataObjectPtr &m : inner->GetMembers()) stack.push_back(std::move(m));
    } else if (auto *box = dynamic_cast<TRefBoxObject *>(member.get())) {
      UnionRRect(cover, BoxRect(box->Node()), cover);
      // Parameters may stick out of their task, so they are added one by one.
      for (pugi::xml_node nested : box->Node().child("BOXES").children("RBOX"))
        UnionRRect(cover, BoxRect(nested), cover);
    }
  }
  return cover;
}

// ---------------------------------------------------------------- arrows

void TPainter::DrawHead(const TRPoint &tail, const TRPoint &tip, double size, const QColor &fill, bool filled) {
  TRPoint first, second;
  ArrowHeadPoints(tail, tip, first, second, size);
  const QPoint b2 = Q(ToScreen(second)), t = Q(ToScreen(tip)), b1 = Q(ToScreen(first));
  QPen old = FCanvas->pen();
  QPen pen = old;
  pen.setWidth(1);
  // An arrow's pen may be dashed; solid strokes keep a small head readable and let DrawLines write
  // them directly.
  pen.setStyle(Qt::SolidLine);
  if (filled) {
    // The fill without outline, then the outline as lines: the engine's
    // outline of a small polygon costs more than the fill.
    const QPoint head[3] = {b2, t, b1};
    FCanvas->setPen(Qt::NoPen);
    FCanvas->setBrush(QBrush(fill, Qt::SolidPattern));
    FCanvas->drawPolygon(head, 3);
    FCanvas->setPen(pen);
    const QLine outline[3] = {QLine(b2, t), QLine(t, b1), QLine(b1, b2)};
    DrawLines(outline, 3);
  } else {
    pen.setColor(fill);
    FCanvas->setPen(pen);
    const QLine outline[2] = {QLine(b2, t), QLine(t, b1)};
    DrawLines(outline, 2);
  }
  FCanvas->setBrush(Qt::NoBrush);
  FCanvas->setPen(old);
}

// Fills FArrow for one arrow, has it drawn and then registers its course for hit testing. An arrow
// whose ends are not both in the index is logged and skipped.
void TPainter::PaintArrow(TArrowObject *arrow) {
  pugi::xml_node source = BoxNode(arrow->GetID1());
  pugi::xml_node target = BoxNode(arrow->GetID2());
  if (!source || !target) {
    Dbg().Log("Warning: arrow " + arrow->GetOID() + " without both boxes!");
    return;
  }
  bool selected = arrow->IsSelected();
  FArrow.SourceRect = BoxRect(source);
  FArrow.TargetRect = BoxRect(target);
  FArrow.ConstantSide = source.attribute("TYPE").as_int(0) == bkConstant;
  FArrow.PenColor = selected ? FSelectionColor : QColor(Qt::black);
  FArrow.HeadColor = FArrow.PenColor;
  // A type mismatch turns line and head red. On a selected arrow the line keeps the selection
  // colour and only the head stays red, so both states can be seen.
  if (FShowParameterTypes && !FLive && !FControlFlow && arrow->HasTypeMismatch()) {
    FArrow.PenColor = selected ? FSelectionColor : QColor(255, 0, 0);
    FArrow.HeadColor = QColor(255, 0, 0);
  }
  FArrow.ControlPoints = arrow->GetControlPoints();
  FArrow.LineKind = arrow->GetArrowType();
  FArrow.MarkerKind = arrow->GetType();
  // Has to come before the spot is added, as it works out ScreenStart and ScreenEnd.
  PaintArrowLine();
  if (FLive) return;
  if (FSpotter) {
    std::vector<TPoint> line;
    line.reserve(FArrow.ControlPoints.size() + 2);
    line.push_back(FArrow.ScreenStart);
    for (const TRPoint &p : FArrow.ControlPoints) line.push_back(ToScreen(p));
    line.push_back(FArrow.ScreenEnd);
    FSpotter->AddPolyline(line, SpotNode(arrow->Node(), arrow->GetTopLevelGroup()));
  }
  // Selected arrows show a blue square of 6 pixels around each control point.
  if (selected) {
    QPen old = FCanvas->pen();
    FCanvas->setPen(Qt::NoPen);
    FCanvas->setBrush(QBrush(QColor(0, 0, 255)));
    for (const TRPoint &p : FArrow.ControlPoints) {
      TPoint c = ToScreen(p);
      FCanvas->drawRect(QRect(c.X - 3, c.Y - 3, 6, 6));
    }
    FCanvas->setPen(old);
    FCanvas->setBrush(Qt::NoBrush);
  }
}

void TPainter::PaintArrowLine() {
  TPainterArrowRecord &a = FArrow;
  FCanvas->setPen(QPen(a.PenColor, a.PenWidth, a.PenStyle));
  FCanvas->setBrush(Qt::NoBrush);

  TRPoint start, end;
  // With control points, each end leaves its box toward the nearest one in the list; without them,
  // both ends follow from the two rectangles.
  if (!a.ControlPoints.empty()) {
    start = RRectBorderPointToward(a.SourceRect, a.ControlPoints.front());
    end = RRectBorderPointToward(a.TargetRect, a.ControlPoints.back());
  } else {
    RRectsBorderPoints(a.SourceRect, a.TargetRect, start, end);
  }
  a.ScreenStart = ToScreen(start);
  a.ScreenEnd = ToScreen(end);

  std::vector<TPoint> points;
  points.reserve(a.ControlPoints.size() + 2);
  points.push_back(a.ScreenStart);
  for (const TRPoint &p : a.ControlPoints) points.push_back(ToScreen(p));
  points.push_back(a.ScreenEnd);
  if (a.LineKind == asBezier) {
    QPainterPath path(Q(points.front()));
    for (const TCurvePiece &piece : CurvePieces(points)) {
      // Points[0] is left out because the path already stands there, at the end of the piece
      // before.
      if (piece.Cubic)
        path.cubicTo(Q(piece.Points[1]), Q(piece.Points[2]), Q(piece.Points[3]));
      else
        path.lineTo(Q(piece.Points[1]));
    }
    FCanvas->drawPath(path);
  } else {
    // Separate lines take the raster engine's fast path for thin pens.
    FLines.clear();
    // FLines is a member so that its memory is used again for the next arrow.
    for (size_t i = 0; i + 1 < points.size(); ++i) FLines.push_back(QLine(Q(points[i]), Q(points[i + 1])));
    DrawLines(FLines.data(), static_cast<int>(FLines.size()));
  }

  // Constants are filled without an outline, so the side the arrow starts from is drawn as a line.
  // Comparing pixels exactly works as the start point and the rectangle go through the same
  // mapping; at a corner the vertical side wins.
  if (a.ConstantSide) {
    TRect s = ScreenRect(a.SourceRect);
    const TPoint &p = a.ScreenStart;
    if (p.X == s.Left || p.X == s.Right)
      DrawLine(p.X, s.Top, p.X, s.Bottom);
    else if (p.Y == s.Top || p.Y == s.Bottom)
      DrawLine(s.Left, p.Y, s.Right, p.Y);
  }

  if (!FDecorationsOn) return;
  // The head follows the last segment, which begins at the last control point or, without any, at
  // the start.
  TRPoint last = a.ControlPoints.empty() ? start : a.ControlPoints.back();
  if (a.DrawHead) DrawHead(last, end, a.HeadSize / 10.0, a.HeadColor, a.HeadFilled);

  TRGB marker;
  if (FControlFlow) {
    if (ArrowMarkerColor(a.MarkerKind, FSystemColors, marker)) {
      FCanvas->setPen(QPen(Qt::black, 1));
      FCanvas->setBrush(QBrush(ToQColor(marker)));
      // HeadSize is a radius in pixels here, while the head above uses a tenth of it in world
      // units: 4 gives 0.4.
      FCanvas->drawEllipse(Q(a.ScreenStart), a.HeadSize, a.HeadSize);
      FCanvas->setBrush(Qt::NoBrush);
    }
  } else if (a.MarkerKind == 1 || a.MarkerKind == 2) {
    QColor face = ToQColor(FSystemColors.ButtonFace);
    FCanvas->setPen(QPen(a.PenColor, 1));
    // Kind 2 sits 60% along the first segment and points away from the source: from x 0 to 10 it
    // lies at 6. Kind 1 sits 30% along the last segment, at 3 for the same numbers, and points
    // back toward the source because the arrow's end is passed as its tail.
    if (a.MarkerKind == 2) {
      TRPoint f = a.ControlPoints.empty() ? end : a.ControlPoints.front();
      TRPoint m{start.x + 0.6 * (f.x - start.x), start.y + 0.6 * (f.y - start.y)};
      DrawHead(start, m, MarkerSize, face, true);
    } else {
      TRPoint m{last.x + 0.3 * (end.x - last.x), last.y + 0.3 * (end.y - last.y)};
      DrawHead(end, m, MarkerSize, face, true);
    }
  }
}

// ---------------------------------------------------------------- frame

void TPainter::PaintFrame() {
  std::string processName;
  if (auto process = FView->GetProcess()) processName = process->GetKey();
  std::string caption = Fmt("%s - %s", processName, FView->GetName());
  TRRect content = FView->GetPaperRect();
  InflateRRect(content, 0.5, 0.5);
  TRect r = ScreenRect(content);
  SetCanvasFont(FFontSize);
  // The frame is raised by one line of text to make room for the caption above the content. The
  // height is measured for the canvas's device, whose resolution decides the font's pixel size.
  int h = QFontMetrics(FFont->Font, FCanvas->device()).height();
  r.Top -= h;
  FCanvas->setPen(QPen(QColor(128, 128, 128), 1));
  FCanvas->setBrush(Qt::NoBrush);
  FCanvas->drawRect(GdiRect(r));
  FFontColor = Qt::black;
  DrawText(r.Left + 2, r.Top + 2, caption);
  FCanvas->setPen(QPen(Qt::black, 1));
}
