/*
 * Renders text labels and rounded boxes into images once and finds them again by a key made of
 * everything that affects their look. BeginPaint starts a new stamp, each lookup marks its sprite
 * with it, and EndPaint uses the marks to decide what may go when the cache is over budget.
 * DrawSprite copies a sprite to the canvas, while DrawSolidLines writes line pixels straight into
 * the canvas image.
 */
#include "views/paintcache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

namespace {

constexpr int kDotsPerMeterPerDpi100 = 3937; // dots per metre for 100 dpi

void SetDpi(QImage &image, int dpi) {
  // Adding 50 before the division rounds to the nearest whole: 96 dpi gives 378002 / 100 = 3780.
  const int dpm = (dpi * kDotsPerMeterPerDpi100 + 50) / 100;
  image.setDotsPerMeterX(dpm);
  image.setDotsPerMeterY(dpm);
}

void AppendRaw(std::string &key, const void *data, size_t size) {
  key.append(static_cast<const char *>(data), size);
}

template <typename T> void Append(std::string &key, T value) { AppendRaw(key, &value, sizeof value); }

// Margin around a rounded box: the outline of a one-pixel pen may reach half
// a pixel beyond the rectangle.
constexpr int kBoxMargin = 2;

} // namespace

TPaintCache::TPaintCache() = default;
TPaintCache::~TPaintCache() = default;

const TPaintCache::TFontInfo &TPaintCache::Font(int pointSize, bool bold, const QPaintDevice *device) {
  pointSize = std::max(1, pointSize);
  const int dpi = device ? device->logicalDpiY() : 96;
  auto &slot = FFonts[std::make_tuple(pointSize, bold, dpi)];
  if (!slot) {
    slot = std::make_unique<TFontInfo>();
    slot->Font = QFont(QStringLiteral("Arial"));
    slot->Font.setPointSize(pointSize);
    slot->Font.setBold(bold);
    slot->Ascent = device ? QFontMetrics(slot->Font, device).ascent() : QFontMetrics(slot->Font).ascent();
    slot->Dpi = dpi;
    // The new slot is already counted, so the first font gets 1. Sprite keys contain this number,
    // so it must stay unique per font.
    slot->Key = static_cast<int>(FFonts.size());
  }
  return *slot;
}

TPaintCache::TSprite &TPaintCache::Store(std::string key, QImage image, QPoint offset) {
  TSprite &sprite = FSprites[std::move(key)];
  FBytes -= static_cast<size_t>(sprite.Image.sizeInBytes());
  sprite.Image = std::move(image);
  sprite.Offset = offset;
  sprite.Stamp = FStamp;
  FBytes += static_cast<size_t>(sprite.Image.sizeInBytes());
  return sprite;
}

const TPaintCache::TSprite &TPaintCache::Label(const std::string &text, const TFontInfo &font,
                                               const QColor &textColor, const QColor &ground) {
  FKey.clear();
  FKey += 'L';
  Append(FKey, font.Key);
  Append(FKey, textColor.rgba());
  Append(FKey, ground.rgba());
  // The text comes last because its length varies; the fields before it have fixed sizes and
  // cannot run into it.
  FKey += text;
  auto it = FSprites.find(FKey);
  if (it != FSprites.end()) {
    it->second.Stamp = FStamp;
    return it->second;
  }
  const QString qtext = QString::fromStdString(text);
  QImage probe(1, 1, QImage::Format_RGB32);
  SetDpi(probe, font.Dpi);
  // With ascent 14 and ink at left 1, top -10, size 20 x 12, the area starts at (0, 3) and
  // measures 22 x 14. The baseline is then drawn at 14 - 3 = 11, which leaves one free pixel row
  // above the ink.
  const QRect ink = QFontMetrics(font.Font, &probe).boundingRect(qtext);
  // In the coordinates of the text's top-left corner, one pixel to spare.
  const QRect area(ink.left() - 1, font.Ascent + ink.top() - 1, ink.width() + 2, ink.height() + 2);
  // Stays null when the area is too large. The empty sprite is stored all the same, so the next
  // call finds it without measuring again, and DrawSprite draws nothing for it.
  QImage image;
  if (area.width() > 0 && area.height() > 0 &&
      static_cast<long long>(area.width()) * area.height() <= MaxSpritePixels) {
    image = QImage(area.size(), QImage::Format_RGB32);
    SetDpi(image, font.Dpi);
    image.fill(ground);
    QPainter p(&image);
    p.setFont(font.Font);
    p.setPen(textColor);
    p.drawText(-area.left(), -area.top() + font.Ascent, qtext);
  }
  return Store(FKey, std::move(image), area.topLeft());
}

const TPaintCache::TSprite &TPaintCache::RoundedBox(int width, int height, double radius, const QColor &pen,
                                                    const QColor &fill) {
  FKey.clear();
  FKey += 'R';
  Append(FKey, width);
  Append(FKey, height);
  Append(FKey, radius);
  Append(FKey, pen.rgba());
  Append(FKey, fill.rgba());
  auto it = FSprites.find(FKey);
  if (it != FSprites.end()) {
    it->second.Stamp = FStamp;
    return it->second;
  }
  QImage image;
  // The outline makes the box one pixel larger than width, and the margin adds two on each side:
  // 100 becomes 105. The negative offset given to Store puts the box corner back at the caller's
  // position.
  const int w = width + 1 + 2 * kBoxMargin;
  const int h = height + 1 + 2 * kBoxMargin;
  if (width >= 0 && height >= 0 && static_cast<long long>(w) * h <= MaxSpritePixels) {
    image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(QPen(pen, 1));
    p.setBrush(QBrush(fill, Qt::SolidPattern));
    p.drawRoundedRect(QRect(kBoxMargin, kBoxMargin, width, height), radius, radius);
  }
  return Store(FKey, std::move(image), QPoint(-kBoxMargin, -kBoxMargin));
}

void TPaintCache::BeginPaint() { ++FStamp; }

void TPaintCache::EndPaint() {
  // Within budget even unused sprites stay. Beyond it those not used since BeginPaint go, while
  // sprites of this paint stay even if they alone exceed the budget.
  if (FBytes <= BudgetBytes) return;
  for (auto it = FSprites.begin(); it != FSprites.end();) {
    if (it->second.Stamp != FStamp) {
      FBytes -= static_cast<size_t>(it->second.Image.sizeInBytes());
      it = FSprites.erase(it);
    } else {
      ++it;
    }
  }
}

// DrawSolidLines casts the device to a QImage and writes 32-bit pixels past the painter, where
// clipping, transform, opacity and composition mode have no effect; it needs a canvas for which
// this is true.
bool CanvasTakesSprites(const QPainter &canvas) {
  const QPaintDevice *device = canvas.device();
  if (!device || device->devType() != QInternal::Image) return false;
  const auto *image = static_cast<const QImage *>(device);
  if (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied) return false;
  const QPaintEngine *engine = canvas.paintEngine();
  return engine && engine->type() == QPaintEngine::Raster && !canvas.hasClipping() &&
         canvas.worldTransform().isIdentity() && canvas.opacity() == 1.0 &&
         canvas.compositionMode() == QPainter::CompositionMode_SourceOver;
}

void DrawSprite(QPainter &canvas, int x, int y, const TPaintCache::TSprite &sprite, const QRect &clip) {
  const QRect target(QPoint(x + sprite.Offset.x(), y + sprite.Offset.y()), sprite.Image.size());
  const QRect part = target.intersected(clip);
  if (part.isEmpty()) return;
  // The source rectangle is the visible part in sprite coordinates: with the sprite at x 10 and
  // the clip starting at 15, copying begins at column 5.
  canvas.drawImage(part.topLeft(), sprite.Image, part.translated(-target.topLeft()));
}

namespace {

// Liang-Barsky: the part of the segment inside [0, w - 1] x [0, h - 1],
// rounded to pixels; false when none is.
bool ClipLine(double x0, double y0, double x1, double y1, int w, int h, QLine &out) {
  // t0 and t1 bound the part still inside, as fractions of the segment. For (-50, 10) to (150, 10)
  // in a 100 x 50 image the left edge gives t0 = 0.25 and the right edge t1 = 0.745, so x runs
  // from 0 to 99.
  double t0 = 0, t1 = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0, w - 1 - x0, y0, h - 1 - y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  auto pixel = [](double v, int limit) { return std::clamp(static_cast<int>(std::lround(v)), 0, limit); };
  out = QLine(pixel(x0 + t0 * dx, w - 1), pixel(y0 + t0 * dy, h - 1), pixel(x0 + t1 * dx, w - 1),
              pixel(y0 + t1 * dy, h - 1));
  return true;
}

} // namespace

void DrawSolidLines(QPainter &canvas, const QLine *lines, int count, QRgb color) {
  auto *image = static_cast<QImage *>(canvas.device());
  // The engine paints into these very pixels; constBits never detaches.
  uchar *bits = const_cast<uchar *>(image->constBits());
  const qsizetype stride = image->bytesPerLine();
  const int w = image->width(), h = image->height();
  if (!bits || w <= 0 || h <= 0) return;
  color |= 0xff000000u;
  for (int i = 0; i < count; ++i) {
    QLine l = lines[i];
    const bool inside = l.x1() >= 0 && l.x1() < w && l.y1() >= 0 && l.y1() < h && l.x2() >= 0 && l.x2() < w &&
                        l.y2() >= 0 && l.y2() < h;
    if (!inside && !ClipLine(l.x1(), l.y1(), l.x2(), l.y2(), w, h, l)) continue;
    int x0 = l.x1(), y0 = l.y1(), x1 = l.x2(), y1 = l.y2();
    // Drawing from top to bottom, and horizontal lines from left to right, gives the same pixels
    // for both directions of a line and lets the row pointer only move down.
    if (y0 > y1 || (y0 == y1 && x0 > x1)) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -(y1 - y0);
    // Bresenham's error term, with dy negative. From (0, 0) to (4, 2) it starts at 4 - 2 = 2 and
    // the pixels are (0, 0), (1, 1), (2, 1), (3, 2), (4, 2). The loop checks no bounds; it relies
    // on both ends lying inside the image.
    int err = dx + dy;
    auto *row = reinterpret_cast<QRgb *>(bits + y0 * stride);
    for (;;) {
      row[x0] = color;
      if (x0 == x1 && y0 == y1) break;
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        ++y0;
        row = reinterpret_cast<QRgb *>(reinterpret_cast<uchar *>(row) + stride);
      }
    }
  }
}
