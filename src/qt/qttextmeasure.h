// Label measurement with the fonts the views paint in. Screen bitmaps, the
// SVG of "Copy Image" and measurement all use one 96-dpi device, so a label
// is the same size wherever it is drawn and box sizes never change by copying.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include <QFont>
#include <QFontMetricsF>
#include <QImage>

#include "model/base/textmeasure.h"

// Dots per inch of every view picture.
constexpr int kViewDpi = 96;

// The Qt font of a view label ("Arial" resolves to a metric-compatible face,
// Liberation Sans), as the painter draws it.
QFont ViewFont(const TTextFont &font);
// A blank image at the view resolution, to paint views and measure in.
QImage NewViewImage(const QSize &size, QImage::Format format = QImage::Format_ARGB32_Premultiplied);
// Sets an image's resolution to the view resolution.
void SetViewResolution(QImage &image);

class TQtTextMeasure : public ITextMeasure {
public:
  TQtTextMeasure();
  ~TQtTextMeasure() override;
  // Advance width of the text on one line, in pixels; each text is shaped
  // once per font.
  double TextWidth(const std::string &text, const TTextFont &font) override;
  // Height of one line (ascent plus descent), in pixels.
  double TextHeight(const std::string &text, const TTextFont &font) override;

  // Texts whose widths are kept per font before the kept ones are dropped.
  static constexpr size_t MaxKeptWidths = 1 << 16;

private:
  struct TFontEntry {
    explicit TFontEntry(const QFont &font, QPaintDevice *device) : Metrics(font, device) {}
    QFontMetricsF Metrics;
    std::unordered_map<std::string, double> Widths;
  };
  TFontEntry &Entry(const TTextFont &font);

  std::mutex FLock;
  QImage FDevice;
  std::map<std::pair<std::string, int>, std::unique_ptr<TFontEntry>> FCache;
};
