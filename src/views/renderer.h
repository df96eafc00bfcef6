// Renderers: a drawable (the painter) paints a view onto the canvas a
// renderer provides, through the renderer's world-to-pixel mapping, and
// registers its hit spots in the renderer's spotter. The bitmap renderer
// paints the screen picture; the metafile renderer paints the clipboard
// picture as SVG (96 dpi) plus a PNG of the same size.
#pragma once

#include <memory>

#include <QByteArray>
#include <QImage>

#include "views/core/spotter.h"
#include "views/core/worldtransform.h"

class QMimeData;
class QPainter;

// What a renderer can draw. The renderer sets its transform before painting.
class TDrawable {
public:
  TDrawable() = default;
  virtual ~TDrawable() = default;
  TDrawable(const TDrawable &) = delete;
  TDrawable &operator=(const TDrawable &) = delete;

  virtual TRPoint GetMinCorner() = 0; // lower left, world
  virtual TRPoint GetMaxCorner() = 0; // upper right, world
  // The spotter may be null (a picture without hit testing).
  virtual void Paint(QPainter &canvas, TSpotter *spotter) = 0;
  virtual void Prepare() = 0;

  void SetTransform(const TWorldTransform &transform) { FTransform = transform; }
  const TWorldTransform &Transform() const { return FTransform; }
  TPoint WorldToScreen(const TRPoint &p) const { return FTransform.WorldToScreen(p); }
  TRPoint ScreenToWorld(const TPoint &p) const { return FTransform.ScreenToWorld(p); }

private:
  TWorldTransform FTransform;
};

class TRenderer : public TWorldTransform {
public:
  TRenderer();
  virtual ~TRenderer();
  TRenderer(const TRenderer &) = delete;
  TRenderer &operator=(const TRenderer &) = delete;

  // Not owned; may be null.
  TSpotter *Spotter() const { return FSpotter; }
  void SetSpotter(TSpotter *spotter) { FSpotter = spotter; }

  QPainter *Canvas() const { return FCanvas.get(); }
  void SetCanvas(std::unique_ptr<QPainter> canvas);
  // Ends and frees the canvas.
  void FreeCanvas();

  // Clears the spotter, prepares the drawable and takes its extent, grown
  // to hold the cover rectangle when one is set.
  virtual void Prepare(TDrawable &drawable);
  // A world rectangle every picture reaches over besides the drawable's
  // extent (the screen picture: the viewport around the point kept in its
  // middle). None at creation.
  void SetCover(const TRRect &rect) {
    FCover = rect;
    FHasCover = true;
  }
  void ClearCover() { FHasCover = false; }
  // Paints the drawable on the current canvas: black solid pen of width 1,
  // solid brush, "Arial" at FontSize().
  virtual void Render(TDrawable &drawable);

  // Largest picture a renderer allocates, in pixels; a view stretched wider
  // by damaged coordinates is not painted.
  static constexpr long long MaxPicturePixels = 64LL * 1024 * 1024;

protected:
  // The extent at the zoom fits in MaxPicturePixels; logs when it does not.
  bool SizeAllowed() const;
  std::unique_ptr<QPainter> FCanvas;
  TSpotter *FSpotter = nullptr;
  TRRect FCover;
  bool FHasCover = false;
};

// The screen picture: (width + 1) x (height + 1) pixels on a white ground.
// Every render paints into one pixel buffer kept across renders and sizes,
// so a repaint touches no new memory; it grows with headroom and shrinks
// only when far too large. A copy of Bitmap() shares those pixels and shows
// the next picture as well (QImage::copy keeps one); the buffer lives as
// long as any copy does.
class TBMPRenderer : public TRenderer {
public:
  TBMPRenderer();
  ~TBMPRenderer() override;
  void Render(TDrawable &drawable) override;
  const QImage &Bitmap() const { return FBitmap; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // Bytes of the pixel buffer held (0 before the first picture).
  size_t BufferBytes() const;

  struct TPixels;

private:
  // A buffer of at least `bytes`; false when it cannot be had.
  bool ReserveBuffer(size_t bytes);
  QImage FBitmap;
  std::shared_ptr<TPixels> FPixels;
  int FWidth = 0;
  int FHeight = 0;
};

// The clipboard picture: an SVG document at 96 dpi and a PNG image, both
// (width + 1) x (height + 1) pixels. The PNG is painted without spots.
class TWMFRenderer : public TRenderer {
public:
  void Render(TDrawable &drawable) override;
  const QByteArray &Svg() const { return FSvg; }
  const QImage &Image() const { return FImage; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // "image/svg+xml" and "image/png" of the last picture; the caller owns it.
  QMimeData *CreateMimeData() const;

private:
  QByteArray FSvg;
  QImage FImage;
  int FWidth = 0;
  int FHeight = 0;
};

// The resolution of every picture and of text measurement.
constexpr int PictureDpi = 96;
