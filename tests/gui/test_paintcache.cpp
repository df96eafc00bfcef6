// The bitmap paths of the painter: direct lines, cached label and box
// pictures, labels measured in the font they are drawn in, and the screen
// renderer's pixel buffer kept across sizes.
#include <algorithm>

#include <QFontMetrics>
#include <QPainter>

#include "paint_support.h"
#include "qt/qttextmeasure.h"
#include "views/paintcache.h"

namespace {

const char *const CacheDataFlow = "VIEW75";
const char *const CacheControlFlow = "VIEW74";

QImage WhiteImage(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

std::vector<QPoint> DarkPixels(const QImage &image) {
  std::vector<QPoint> out;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) out.push_back(QPoint(x, y));
  return out;
}

std::vector<QPoint> LinePixels(const QLine &line, int w = 20, int h = 20) {
  QImage image = WhiteImage(w, h);
  QPainter p(&image);
  DrawSolidLines(p, &line, 1, qRgb(0, 0, 0));
  p.end();
  return DarkPixels(image);
}

TEST(SolidLines, CoverBothEndsOneStepAtATimeWhicheverWayGiven) {
  struct TCase {
    QLine Line;
    size_t Pixels;
  };
  const TCase cases[] = {
      {QLine(2, 3, 12, 3), 11}, {QLine(4, 1, 4, 15), 15}, {QLine(1, 1, 11, 11), 11},
      {QLine(2, 2, 12, 5), 11}, {QLine(2, 2, 5, 12), 11}, {QLine(7, 7, 7, 7), 1},
  };
  for (const TCase &c : cases) {
    std::vector<QPoint> forward = LinePixels(c.Line);
    EXPECT_EQ(forward.size(), c.Pixels) << c.Line.x1() << "," << c.Line.y1();
    EXPECT_NE(std::find(forward.begin(), forward.end(), c.Line.p1()), forward.end());
    EXPECT_NE(std::find(forward.begin(), forward.end(), c.Line.p2()), forward.end());
    // Neighbouring pixels touch (8-connected).
    for (size_t i = 1; i < forward.size(); ++i) {
      bool touches = false;
      for (size_t j = 0; j < forward.size() && !touches; ++j)
        touches = j != i && std::abs(forward[i].x() - forward[j].x()) <= 1 && std::abs(forward[i].y() - forward[j].y()) <= 1;
      EXPECT_TRUE(touches);
    }
    EXPECT_EQ(LinePixels(QLine(c.Line.p2(), c.Line.p1())), forward);
  }
}

TEST(SolidLines, AreClippedToThePictureHoweverFarTheyReach) {
  // Wholly outside: nothing, however long.
  EXPECT_TRUE(LinePixels(QLine(-50, -3, 500, -3)).empty());
  EXPECT_TRUE(LinePixels(QLine(-2000000000, 40, 2000000000, 40)).empty());
  // Across the picture from far away: the row, and only within the picture.
  std::vector<QPoint> row = LinePixels(QLine(-2000000000, 5, 2000000000, 5));
  EXPECT_EQ(row.size(), 20u);
  std::vector<QPoint> column = LinePixels(QLine(9, -1000000, 9, 1000000));
  EXPECT_EQ(column.size(), 20u);
  // A steep line leaving through a corner stays inside.
  for (const QPoint &p : LinePixels(QLine(-30, -40, 45, 60))) EXPECT_TRUE(QRect(0, 0, 20, 20).contains(p));
}

TEST(PaintCache, LabelPictureEqualsTheTextDrawnOnItsGround) {
  TPaintCache cache;
  QImage device = WhiteImage(1, 1);
  device.setDotsPerMeterX(3780);
  device.setDotsPerMeterY(3780);
  const TPaintCache::TFontInfo &font = cache.Font(10, false, &device);
  const QColor ground(0, 170, 0);
  const TPaintCache::TSprite &sprite = cache.Label("Fetch gjy", font, Qt::black, ground);
  ASSERT_FALSE(sprite.Image.isNull());
  EXPECT_EQ(&cache.Label("Fetch gjy", font, Qt::black, ground), &sprite);
  EXPECT_EQ(cache.Count(), 1u);

  QImage direct(200, 60, QImage::Format_RGB32);
  direct.setDotsPerMeterX(3780);
  direct.setDotsPerMeterY(3780);
  direct.fill(ground);
  {
    QPainter p(&direct);
    p.setFont(font.Font);
    p.setPen(Qt::black);
    p.drawText(20, 10 + font.Ascent, QStringLiteral("Fetch gjy"));
  }
  QImage copied = direct;
  copied.detach();
  copied.fill(ground);
  {
    QPainter p(&copied);
    ASSERT_TRUE(CanvasTakesSprites(p));
    DrawSprite(p, 20, 10, sprite, copied.rect());
  }
  EXPECT_EQ(copied, direct);
  EXPECT_FALSE(DarkPixels(direct).empty());
}

// Paints the view again through the engine alone (a clipped canvas takes
// neither cached pictures nor direct lines) at the same mapping.
QImage PaintedByTheEngine(TPainter &painter, const TBMPRenderer &like) {
  QImage image(like.Bitmap().size(), QImage::Format_RGB32);
  image.setDotsPerMeterX(like.Bitmap().dotsPerMeterX());
  image.setDotsPerMeterY(like.Bitmap().dotsPerMeterY());
  image.fill(Qt::white);
  TRenderer renderer;
  static_cast<TWorldTransform &>(renderer) = static_cast<const TWorldTransform &>(like);
  auto canvas = std::make_unique<QPainter>(&image);
  canvas->setClipRect(image.rect());
  EXPECT_FALSE(CanvasTakesSprites(*canvas));
  renderer.SetCanvas(std::move(canvas));
  renderer.Render(painter);
  renderer.FreeCanvas();
  return image;
}

class PaintFastPathTest : public TPaintTest {};

TEST_F(PaintFastPathTest, CachedLabelsAndBoxesLookExactlyAsDrawnByTheEngine) {
  for (const char *view : {CacheDataFlow, CacheControlFlow}) {
    // Without the arrows, which the two draw a pixel apart where they cross boxes.
    pugi::xml_node arrows = Node(view).child("ARROWS");
    while (arrows.first_child()) arrows.remove_child(arrows.first_child());
    TPainter painter;
    FModel.Selection().Add(Node("RBOX130"));
    Render(painter, view);
    Render(painter, view); // boxes fitted: the same picture twice
    ASSERT_GT(painter.PaintCache().Count(), 0u);
    QImage reference = PaintedByTheEngine(painter, FRenderer);
    ASSERT_EQ(reference.size(), FRenderer.Bitmap().size());
    // Every box: its fill, inner outlines and texts, clear of the short arrows
    // of parameters whose heads reach into their neighbours.
    int compared = 0, differing = 0;
    for (pugi::xpath_node box : Node(view).select_nodes(".//RBOX")) {
      TRect r = BoxRect(box.node().attribute("OID").value());
      TRect n;
      NormalizeRect(r, n);
      for (int y = n.Top + 10; y < n.Bottom - 10; ++y)
        for (int x = n.Left + 3; x < n.Right - 3; ++x) {
          ++compared;
          if (reference.pixel(x, y) != FRenderer.Bitmap().pixel(x, y)) ++differing;
        }
    }
    EXPECT_GT(compared, 1000) << view;
    EXPECT_EQ(differing, 0) << view;
    FModel.Selection().ClearSilently();
  }
}

TEST_F(PaintFastPathTest, LabelsFitTheirBoxesInTheFontTheyAreDrawnIn) {
  // No measurer installed for the application: the painter measures itself.
  TPainter painter;
  Render(painter, CacheDataFlow);
  const QFont font = ViewFont(TTextFont{"Arial", FRenderer.FontSize()});
  const QFontMetrics metrics(font, &const_cast<QImage &>(FRenderer.Bitmap()));
  int checked = 0;
  for (pugi::xpath_node node : Node(CacheDataFlow).select_nodes("BOXES/RBOX")) {
    auto box = As<TRefBoxObject>(FModel.ObjectForNode(node.node()));
    std::string label = box->GetLabel();
    if (label.empty()) continue;
    TRect r = BoxRect(node.node().attribute("OID").value());
    EXPECT_GE(std::abs(r.Right - r.Left), metrics.horizontalAdvance(QString::fromStdString(label))) << label;
    ++checked;
  }
  EXPECT_GT(checked, 3);
}

class RendererBufferTest : public ::testing::Test {
protected:
  struct TSized : TDrawable {
    double W = 10, H = 6;
    TRPoint GetMinCorner() override { return TRPoint{0, 0}; }
    TRPoint GetMaxCorner() override { return TRPoint{W, H}; }
    void Paint(QPainter &canvas, TSpotter *) override { canvas.fillRect(QRect(0, 0, 5, 5), Qt::black); }
    void Prepare() override {}
  } FSized;
  TBMPRenderer FRenderer;
  void SetUp() override { FRenderer.SetScale(TRPoint{30, 30}); }
  const uchar *Pixels() const { return FRenderer.Bitmap().constBits(); }
};

TEST_F(RendererBufferTest, PicturesOfNearbySizesReuseThePixels) {
  FRenderer.Render(FSized);
  const uchar *first = Pixels();
  const size_t bytes = FRenderer.BufferBytes();
  FSized.W = 11; // wider, within the room left to grow
  FRenderer.Render(FSized);
  EXPECT_EQ(FRenderer.Bitmap().size(), QSize(331, 181));
  EXPECT_EQ(Pixels(), first);
  FSized.W = 9;
  FRenderer.Render(FSized);
  EXPECT_EQ(Pixels(), first);
  EXPECT_EQ(FRenderer.BufferBytes(), bytes);
  // Each picture starts white, whatever the last one left.
  EXPECT_EQ(FRenderer.Bitmap().pixel(100, 100), qRgb(255, 255, 255));
  EXPECT_EQ(FRenderer.Bitmap().pixel(2, 2), qRgb(0, 0, 0));
}

TEST_F(RendererBufferTest, CopiesHeldAcrossANewBufferStayReadable) {
  FRenderer.Render(FSized);
  QImage shown = FRenderer.Bitmap(); // as a paint box holds it
  const uchar *first = Pixels();
  FSized.W = 100;
  FSized.H = 80;
  FRenderer.Render(FSized);
  EXPECT_NE(Pixels(), first);
  EXPECT_EQ(FRenderer.Bitmap().size(), QSize(3001, 2401));
  // The old buffer lives on with the copy.
  EXPECT_EQ(shown.size(), QSize(301, 181));
  EXPECT_EQ(shown.pixel(300, 180), qRgb(255, 255, 255));
  EXPECT_EQ(shown.pixel(2, 2), qRgb(0, 0, 0));
  // A far smaller picture gives the memory back.
  FSized.W = FSized.H = 1;
  FRenderer.Render(FSized);
  EXPECT_LT(FRenderer.BufferBytes(), 31u * 31u * 4u * 2u);
  // A held copy shows the pictures painted after it (same buffer, same size).
  QImage held = FRenderer.Bitmap();
  FRenderer.Render(FSized);
  EXPECT_EQ(held.constBits(), Pixels());
}

} // namespace
