/*
 * Measures text with Qt font metrics taken against a one-pixel image of fixed resolution, so
 * results do not follow the screen's dpi. Metrics are cached by family and point size, and both
 * measuring methods hold one lock around the cache.
 */
#include "qttextmeasure.h"

namespace {
// 96 dpi in dots per metre, as QImage stores it (rounds back to 96).
constexpr int kViewDotsPerMeter = 3780;
} // namespace

QFont ViewFont(const TTextFont &font) {
  QFont f(QString::fromStdString(font.Family));
  // Qt rejects point sizes of zero or less, so these become 1.
  f.setPointSize(font.PointSize > 0 ? font.PointSize : 1);
  return f;
}

void SetViewResolution(QImage &image) {
  image.setDotsPerMeterX(kViewDotsPerMeter);
  image.setDotsPerMeterY(kViewDotsPerMeter);
}

QImage NewViewImage(const QSize &size, QImage::Format format) {
  QImage image(size, format);
  SetViewResolution(image);
  return image;
}

TQtTextMeasure::TQtTextMeasure() : FDevice(NewViewImage(QSize(1, 1))) {}

TQtTextMeasure::~TQtTextMeasure() = default;

// The caller must hold FLock, since a miss inserts into the cache.
QFontMetricsF &TQtTextMeasure::Metrics(const TTextFont &font) {
  auto key = std::make_pair(font.Family, font.PointSize);
  auto it = FCache.find(key);
  if (it == FCache.end())
    it = FCache.emplace(key, std::make_unique<QFontMetricsF>(ViewFont(font), &FDevice)).first;
  return *it->second;
}

double TQtTextMeasure::TextWidth(const std::string &text, const TTextFont &font) {
  std::lock_guard<std::mutex> guard(FLock);
  return Metrics(font).horizontalAdvance(QString::fromStdString(text));
}

double TQtTextMeasure::TextHeight(const std::string &, const TTextFont &font) {
  std::lock_guard<std::mutex> guard(FLock);
  QFontMetricsF &m = Metrics(font);
  // Leading is left out and the text is ignored: the result is the height of one line.
  return m.ascent() + m.descent();
}
