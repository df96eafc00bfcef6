// What the painter would otherwise build again at every paint: fonts with
// their ascent, and small pictures of labels and rounded boxes that are
// copied onto the bitmap instead of being shaped and rasterised each time.
// Entries are keyed by everything that decides their pixels (text, font,
// colours, size), so they never go stale; those not used by the last paints
// are dropped once the cache holds more than its budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLine>
#include <QRect>

class QPainter;
class QPaintDevice;

class TPaintCache {
public:
  struct TFontInfo {
    QFont Font;
    int Ascent = 0;
    int Dpi = 96;
    int Key = 0; // tells the fonts apart in sprite keys
  };
  // A picture and where its top-left pixel lies relative to the point it is
  // drawn for.
  struct TSprite {
    QImage Image;
    QPoint Offset;
    uint64_t Stamp = 0;
  };

  TPaintCache();
  ~TPaintCache();
  TPaintCache(const TPaintCache &) = delete;
  TPaintCache &operator=(const TPaintCache &) = delete;

  // "Arial" of the point size (at least 1) as the device resolves it.
  const TFontInfo &Font(int pointSize, bool bold, const QPaintDevice *device);

  // One line of text on an opaque ground, as QPainter::drawText would put it
  // with its top-left at (0, 0) (baseline at the font's ascent); Offset is
  // the top-left of the picture relative to that point. It covers the ink
  // with one pixel to spare.
  const TSprite &Label(const std::string &text, const TFontInfo &font, const QColor &textColor,
                       const QColor &ground);
  // QPainter::drawRoundedRect (QRect(0, 0, width, height), radius, radius)
  // with a solid pen of width 1 and a solid brush, on a transparent ground.
  const TSprite &RoundedBox(int width, int height, double radius, const QColor &pen, const QColor &fill);

  // Stamps the entries used from now on.
  void BeginPaint();
  // Drops what the last paints did not use when over budget.
  void EndPaint();

  // Pixel bytes held, and the budget beyond which unused entries go.
  size_t Bytes() const { return FBytes; }
  size_t Count() const { return FSprites.size(); }
  static constexpr size_t BudgetBytes = 32u << 20;
  // Pictures larger than this are not kept (drawn directly instead).
  static constexpr int MaxSpritePixels = 256 * 256;

private:
  TSprite &Store(std::string key, QImage image, QPoint offset);

  uint64_t FStamp = 1;
  size_t FBytes = 0;
  std::map<std::tuple<int, bool, int>, std::unique_ptr<TFontInfo>> FFonts;
  std::unordered_map<std::string, TSprite> FSprites;
  std::string FKey; // reused for look-ups
};

// Whether painting on the canvas is plain copying of pixels into an
// unclipped, untransformed 32-bit image, so cached pictures may be copied
// onto it.
bool CanvasTakesSprites(const QPainter &canvas);
// Solid one-pixel lines in an opaque colour, written straight into the
// canvas's image (CanvasTakesSprites must hold): Bresenham lines, both ends
// included, the same pixels whichever way a line is given, clipped to the
// image. Thin lines through the paint engine cost several times as much.
void DrawSolidLines(QPainter &canvas, const QLine *lines, int count, QRgb color);
// Copies the part of the sprite that lies inside `clip` to (x, y) + Offset.
void DrawSprite(QPainter &canvas, int x, int y, const TPaintCache::TSprite &sprite, const QRect &clip);
