/*
 * Turns a drawable into a picture in two steps: Prepare settles the world rectangle to cover, and
 * Render paints through the resulting mapping onto the current canvas. The subclasses supply that
 * canvas, one over a pixel buffer reused between pictures, the other over an SVG document and then
 * an image. Both take their pixel size from the prepared extent, give up on a picture that is too
 * large, and leave the painting itself to the base Render. A scope guard ends each painter before
 * the device under it is destroyed.
 */
#include "views/renderer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <QBuffer>
#include <QMimeData>
#include <QPainter>
#include <QSvgGenerator>

#include "model/base/dbg.h"

namespace {

// Qt refuses point sizes below 1.
void SetLabelFont(QPainter &canvas, int pointSize) {
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(std::max(1, pointSize));
  canvas.setFont(font);
}

// Qt stores dots per metre, so 96 dpi becomes 96 / 0.0254 = 3779.5, rounded to 3780.
void SetPictureResolution(QImage &image) {
  image.setDotsPerMeterX(qRound(PictureDpi / 0.0254));
  image.setDotsPerMeterY(qRound(PictureDpi / 0.0254));
}

QImage NewPicture(int width, int height) {
  QImage image(width + 1, height + 1, QImage::Format_RGB32);
  SetPictureResolution(image);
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

// Defined here because the unique_ptr needs the complete QPainter type to delete it; the header
// only declares that class.
TRenderer::~TRenderer() { FreeCanvas(); }

void TRenderer::SetCanvas(std::unique_ptr<QPainter> canvas) {
  FreeCanvas();
  FCanvas = std::move(canvas);
}

void TRenderer::FreeCanvas() {
  if (FCanvas && FCanvas->isActive()) FCanvas->end();
  FCanvas.reset();
}

// The drawable prepares before its corners are read. During that call it still holds the transform
// of its previous picture, since Render sets the new one.
void TRenderer::Prepare(TDrawable &drawable) {
  if (FSpotter) FSpotter->Clear();
  drawable.Prepare();
  TRPoint maxCorner = drawable.GetMaxCorner();
  TRPoint minCorner = drawable.GetMinCorner();
  // The cover's corners may come in either order: an extent from x 2 to 8 with a cover from x 10
  // to 5 becomes 2 to 10.
  if (FHasCover) {
    minCorner.x = std::min({minCorner.x, FCover.x1, FCover.x2});
    minCorner.y = std::min({minCorner.y, FCover.y1, FCover.y2});
    maxCorner.x = std::max({maxCorner.x, FCover.x1, FCover.x2});
    maxCorner.y = std::max({maxCorner.y, FCover.y1, FCover.y2});
  }
  SetExtent(minCorner, maxCorner);
}

void TRenderer::Render(TDrawable &drawable) {
  if (!FCanvas || !FCanvas->isActive()) return;
  QPainter &canvas = *FCanvas;
  canvas.setPen(QPen(Qt::black, 1, Qt::SolidLine));
  canvas.setBrush(QBrush(Qt::white, Qt::SolidPattern));
  SetLabelFont(canvas, FontSize());
  // The mapping is copied by value, so the extent and zoom must be final before this point.
  drawable.SetTransform(*this);
  drawable.Paint(canvas, FSpotter);
}

// Works in double, so huge coordinates cannot overflow an integer product, and infinite or NaN
// sizes are refused. A picture of exactly 8192 x 8192 pixels still passes.
bool TRenderer::SizeAllowed() const {
  double w = std::fabs(maxX - minX) * ScaleX() + 1;
  double h = std::fabs(maxY - minY) * ScaleY() + 1;
  if (std::isfinite(w) && std::isfinite(h) && w * h <= static_cast<double>(MaxPicturePixels)) return true;
  Dbg().Log("[Renderer] Picture of " + std::to_string(w) + " x " + std::to_string(h) +
            " pixels is too large; not painted");
  return false;
}

struct TBMPRenderer::TPixels {
  // Size is derived from Data, so Data must stay declared first. A failed allocation leaves a null
  // Data and Size 0 instead of throwing.
  explicit TPixels(size_t bytes) : Data(new (std::nothrow) uchar[bytes]), Size(Data ? bytes : 0) {}
  std::unique_ptr<uchar[]> Data;
  size_t Size;
};

namespace {

// The last image over a buffer lets go of its share.
void ReleasePixels(void *share) { delete static_cast<std::shared_ptr<TBMPRenderer::TPixels> *>(share); }

} // namespace

TBMPRenderer::TBMPRenderer() = default;
TBMPRenderer::~TBMPRenderer() = default;

size_t TBMPRenderer::BufferBytes() const { return FPixels ? FPixels->Size : 0; }

bool TBMPRenderer::ReserveBuffer(size_t bytes) {
  // The buffer is kept while it is large enough and at most about four times the need: one of 1250
  // bytes serves requests from 312 to 1250.
  if (FPixels && FPixels->Size >= bytes && FPixels->Size / 4 <= bytes) return true;
  // Room to grow: a view dragged outward widens its picture at every move.
  size_t wanted = bytes + bytes / 4;
  // Both shares go before the new allocation, so the old and new buffers need not exist together
  // unless a copy of the bitmap is still held.
  FBitmap = QImage();
  FPixels.reset();
  auto pixels = std::make_shared<TPixels>(wanted);
  if (!pixels->Data) pixels = std::make_shared<TPixels>(bytes);
  if (!pixels->Data) return false;
  FPixels = std::move(pixels);
  return true;
}

void TBMPRenderer::Render(TDrawable &drawable) {
  TRenderer::Prepare(drawable);
  FWidth = PixelWidth();
  FHeight = PixelHeight();
  // RGB32 takes four bytes a pixel. For FWidth 99 and FHeight 49 the stride is 400 and the buffer
  // needs 400 * 50 = 20000 bytes.
  const qsizetype stride = (static_cast<qsizetype>(FWidth) + 1) * 4;
  const size_t bytes = SizeAllowed() ? static_cast<size_t>(stride) * (static_cast<size_t>(FHeight) + 1) : 0;
  if (bytes == 0 || !ReserveBuffer(bytes)) {
    if (bytes != 0) Dbg().Log("[Renderer] No memory for a picture of " + std::to_string(bytes) + " bytes");
    FWidth = FHeight = 0;
    FBitmap = QImage();
    FPixels.reset();
    return;
  }
  // Two images over the buffer: the one handed out (whose copies keep the
  // buffer alive) and the one painted on, which is never shared and so never
  // detaches into a copy while a copy of the other is held.
  FBitmap = QImage(FPixels->Data.get(), FWidth + 1, FHeight + 1, stride, QImage::Format_RGB32, ReleasePixels,
                   new std::shared_ptr<TPixels>(FPixels));
  SetPictureResolution(FBitmap);
  QImage canvas(FPixels->Data.get(), FWidth + 1, FHeight + 1, stride, QImage::Format_RGB32);
  SetPictureResolution(canvas);
  canvas.fill(Qt::white);
  SetCanvas(std::make_unique<QPainter>(&canvas));
  // Declared after the canvas image, so the painter ends before that image is destroyed.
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
  // The SVG pass has already registered the spots; painting again with the spotter set would add
  // each one twice. The restore also runs when painting raises.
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
