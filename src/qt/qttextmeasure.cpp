/*
 * Measures label text for the views and caches the results per font. Entry finds or builds the
 * metrics of a family and point size against a one-pixel image at view resolution; TextWidth adds
 * a per-text cache on top. Both measuring methods hold FLock around the caches they share, and
 * Entry relies on its caller holding it.
 */
#include "qttextmeasure.h"

namespace {
// 96 dpi in dots per metre, as QImage stores it (rounds back to 96).
constexpr int kViewDotsPerMeter = 3780;
} // namespace

QFont ViewFont(const TTextFont &font) {
  QFont f(QString::fromStdString(font.Family));
  // QFont takes no point size of zero or below, so those become 1.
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

TQtTextMeasure::TFontEntry &TQtTextMeasure::Entry(const TTextFont &font) {
  auto key = std::make_pair(font.Family, font.PointSize);
  auto it = FCache.find(key);
  if (it == FCache.end()) it = FCache.emplace(key, std::make_unique<TFontEntry>(ViewFont(font), &FDevice)).first;
  return *it->second;
}

double TQtTextMeasure::TextWidth(const std::string &text, const TTextFont &font) {
  std::lock_guard<std::mutex> guard(FLock);
  TFontEntry &entry = Entry(font);
  auto it = entry.Widths.find(text);
  if (it != entry.Widths.end()) return it->second;
  // A full cache is emptied as a whole: with 65536 widths kept, the next new text drops them all
  // and becomes the first one again.
  if (entry.Widths.size() >= MaxKeptWidths) entry.Widths.clear();
  const double width = entry.Metrics.horizontalAdvance(QString::fromStdString(text));
  entry.Widths.emplace(text, width);
  return width;
}

double TQtTextMeasure::TextHeight(const std::string &, const TTextFont &font) {
  std::lock_guard<std::mutex> guard(FLock);
  const QFontMetricsF &m = Entry(font).Metrics;
  return m.ascent() + m.descent();
}
