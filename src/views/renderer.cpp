#include "views/renderer.h"

#include <cmath>

#include <QBuffer>
#include <QMimeData>
#include <QPainter>
#include <QSvgGenerator>

#include "model/dbg.h"

namespace {

// Qt refuses point sizes below 1.
void SetLabelFont(QPainter &canvas, int pointSize) {
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(std::max(1, pointSize));
  canvas.setFont(font);
}

QImage NewPicture(int width, int height) {
  QImage image(width + 1, height + 1, QImage::Format_RGB32);
  image.setDotsPerMeterX(qRound(PictureDpi / 0.0254));
  image.setDotsPerMeterY(qRound(PictureDpi / 0.0254));
  image.fill(Qt::white);
  return image;
}

// Ends the canvas when leaving the scope, also when painting raises.
struct TCanvasGuard {
  TRenderer &Renderer;
  ~TCanvasGuard() { Renderer.FreeCanvas(); }
};

} // namespace

TRenderer::TRenderer() = default;

TRenderer::~TRenderer() { FreeCanvas(); }

void TRenderer::SetCanvas(std::unique_ptr<QPainter> canvas) {
  FreeCanvas();
  FCanvas = std::move(canvas);
}

void TRenderer::FreeCanvas() {
  if (FCanvas && FCanvas->isActive()) FCanvas->end();
  FCanvas.reset();
}

void TRenderer::Prepare(TDrawable &drawable) {
  if (FSpotter) FSpotter->Clear();
  drawable.Prepare();
  TRPoint maxCorner = drawable.GetMaxCorner();
  TRPoint minCorner = drawable.GetMinCorner();
  SetExtent(minCorner, maxCorner);
}

void TRenderer::Render(TDrawable &drawable) {
  if (!FCanvas || !FCanvas->isActive()) return;
  QPainter &canvas = *FCanvas;
  canvas.setPen(QPen(Qt::black, 1, Qt::SolidLine));
  canvas.setBrush(QBrush(Qt::white, Qt::SolidPattern));
  SetLabelFont(canvas, FontSize());
  drawable.SetTransform(*this);
  drawable.Paint(canvas, FSpotter);
}

bool TRenderer::SizeAllowed() const {
  double w = std::fabs(maxX - minX) * ScaleX() + 1;
  double h = std::fabs(maxY - minY) * ScaleY() + 1;
  if (std::isfinite(w) && std::isfinite(h) && w * h <= static_cast<double>(MaxPicturePixels)) return true;
  Dbg().Log("[Renderer] Picture of " + std::to_string(w) + " x " + std::to_string(h) +
            " pixels is too large; not painted");
  return false;
}

void TBMPRenderer::Render(TDrawable &drawable) {
  TRenderer::Prepare(drawable);
  FWidth = PixelWidth();
  FHeight = PixelHeight();
  if (!SizeAllowed()) {
    FWidth = FHeight = 0;
    FBitmap = QImage();
    return;
  }
  // A picture of the same size reuses its pixels: no new memory to fault in.
  if (FBitmap.width() == FWidth + 1 && FBitmap.height() == FHeight + 1 && FBitmap.isDetached())
    FBitmap.fill(Qt::white);
  else
    FBitmap = NewPicture(FWidth, FHeight);
  SetCanvas(std::make_unique<QPainter>(&FBitmap));
  TCanvasGuard guard{*this};
  TRenderer::Render(drawable);
}

void TWMFRenderer::Render(TDrawable &drawable) {
  TRenderer::Prepare(drawable);
  FWidth = PixelWidth();
  FHeight = PixelHeight();
  FSvg.clear();
  FImage = QImage();
  if (!SizeAllowed()) {
    FWidth = FHeight = 0;
    return;
  }
  {
    QBuffer buffer(&FSvg);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setResolution(PictureDpi);
    generator.setSize(QSize(FWidth + 1, FHeight + 1));
    generator.setViewBox(QRect(0, 0, FWidth + 1, FHeight + 1));
    SetCanvas(std::make_unique<QPainter>(&generator));
    TCanvasGuard guard{*this};
    TRenderer::Render(drawable);
  }
  // The same picture as pixels, for programs that do not read SVG.
  FImage = NewPicture(FWidth, FHeight);
  TSpotter *spotter = FSpotter;
  FSpotter = nullptr;
  struct TRestore {
    TRenderer &R;
    TSpotter *S;
    ~TRestore() { R.SetSpotter(S); }
  } restore{*this, spotter};
  SetCanvas(std::make_unique<QPainter>(&FImage));
  TCanvasGuard guard{*this};
  TRenderer::Render(drawable);
}

QMimeData *TWMFRenderer::CreateMimeData() const {
  auto *data = new QMimeData;
  data->setData(QStringLiteral("image/svg+xml"), FSvg);
  if (!FImage.isNull()) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    FImage.save(&buffer, "PNG");
    data->setData(QStringLiteral("image/png"), png);
    data->setImageData(FImage);
  }
  return data;
}
