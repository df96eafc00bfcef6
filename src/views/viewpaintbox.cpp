/*
 * Shows a finished picture at its own scale and passes mouse input on through optional callbacks,
 * so widget positions are picture pixels. Rubber bands are kept as a list beside the picture and
 * drawn anew at each paint, so toggling one never changes the picture's pixels.
 */
#include "views/viewpaintbox.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>

int MouseButtonOf(Qt::MouseButton button) {
  switch (button) {
  case Qt::RightButton: return mbRight;
  case Qt::MiddleButton: return mbMiddle;
  default: return mbLeft;
  }
}

// The mouse buttons are ignored; the flags combine, so Shift with Ctrl gives ssShift | ssCtrl.
int ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons) {
  int shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= ssShift;
  if (modifiers & Qt::AltModifier) shift |= ssAlt;
  if (modifiers & Qt::ControlModifier) shift |= ssCtrl;
  return shift;
}

TViewPaintBox::TViewPaintBox(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PaintBox"));
  // Without tracking, Qt reports moves only while a button is held.
  setMouseTracking(true);
  // Qt no longer clears the background, so paintEvent must fill the whole exposed area itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::ClickFocus);
}

void TViewPaintBox::SetPicture(const QImage &picture) {
  // Copying a QImage shares its pixels, so no picture data is duplicated here.
  FPicture = picture;
  if (size() != picture.size()) resize(picture.size());
  setMinimumSize(picture.size());
  updateGeometry();
  update();
}

void TViewPaintBox::ToggleBand(const TRect &rect) {
  TRect r;
  // Bands are stored and compared in normalised form, so the lookup relies on both sides having
  // passed through this call.
  NormalizeRect(rect, r);
  auto it = std::find(FBands.begin(), FBands.end(), r);
  if (it != FBands.end())
    FBands.erase(it);
  else
    FBands.push_back(r);
  update();
}

void TViewPaintBox::ClearBands() {
  if (FBands.empty()) return;
  FBands.clear();
  update();
}

QSize TViewPaintBox::sizeHint() const { return FPicture.isNull() ? QSize(100, 100) : FPicture.size(); }

void TViewPaintBox::paintEvent(QPaintEvent *event) {
  QPainter p(this);
  const QRect exposed = event->rect();
  p.fillRect(exposed, Qt::white);
  // Source and target use the same coordinates, so only the exposed part is copied, unscaled.
  if (!FPicture.isNull()) p.drawImage(exposed.topLeft(), FPicture, exposed);
  if (FBands.empty()) return;
  // Inverting dotted outlines, like the tools' rubber bands always were.
  p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  // White XOR a colour inverts it: a channel of 200 becomes 55, which keeps the outline visible on
  // light and dark ground.
  p.setPen(QPen(Qt::white, 1, Qt::DotLine));
  p.setBrush(Qt::NoBrush);
  for (const TRect &r : FBands) p.drawRect(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top));
}

void TViewPaintBox::mousePressEvent(QMouseEvent *event) {
  QPoint pos = event->position().toPoint();
  if (OnMouseDown) OnMouseDown(MouseButtonOf(event->button()), ShiftStateOf(event->modifiers()), pos.x(), pos.y());
}

void TViewPaintBox::mouseMoveEvent(QMouseEvent *event) {
  QPoint pos = event->position().toPoint();
  if (OnMouseMove) OnMouseMove(ShiftStateOf(event->modifiers()), pos.x(), pos.y());
}

void TViewPaintBox::mouseReleaseEvent(QMouseEvent *event) {
  QPoint pos = event->position().toPoint();
  if (OnMouseUp) OnMouseUp(MouseButtonOf(event->button()), ShiftStateOf(event->modifiers()), pos.x(), pos.y());
}

void TViewPaintBox::mouseDoubleClickEvent(QMouseEvent *event) {
  // Qt delivers a double click in place of the second press, so it is passed on as a press too.
  if (OnCancelMouse) OnCancelMouse();
  mousePressEvent(event);
}
