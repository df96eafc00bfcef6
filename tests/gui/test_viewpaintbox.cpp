// The widget a view is shown in: picture, mouse input, rubber bands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QTest>

#include "views/viewpaintbox.h"

namespace {

// Turns the box's callbacks into one list of strings, so a test can compare order and arguments in
// a single check. The handlers capture the recorder's address, so it must stay in place and alive
// while input is sent.
struct TRecorder {
  std::vector<std::string> Events;
  void Attach(TViewPaintBox &box) {
    box.OnMouseDown = [this](int b, int s, int x, int y) { Add("down", b, s, x, y); };
    box.OnMouseUp = [this](int b, int s, int x, int y) { Add("up", b, s, x, y); };
    // A move has no button, so -1 fills that slot and keeps the text in one format.
    box.OnMouseMove = [this](int s, int x, int y) { Add("move", -1, s, x, y); };
    box.OnCancelMouse = [this] { Events.push_back("cancel"); };
  }
  void Add(const char *what, int b, int s, int x, int y) {
    Events.push_back(std::string(what) + " " + std::to_string(b) + " " + std::to_string(s) + " " + std::to_string(x) +
                     "," + std::to_string(y));
  }
};

QImage Picture() {
  QImage image(200, 120, QImage::Format_RGB32);
  image.fill(QColor(10, 20, 30));
  return image;
}

TEST(ViewPaintBoxTest, ShowsThePictureAtItsSize) {
  TViewPaintBox box;
  box.SetPicture(Picture());
  EXPECT_EQ(box.size(), QSize(200, 120));
  QImage shot = box.grab().toImage();
  EXPECT_EQ(shot.pixelColor(50, 50), QColor(10, 20, 30));
}

TEST(ViewPaintBoxTest, MouseInputArrivesAsButtonShiftAndPixel) {
  TViewPaintBox box;
  box.SetPicture(Picture());
  box.show();
  TRecorder rec;
  rec.Attach(box);
  QTest::mousePress(&box, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 20));
  QTest::mouseMove(&box, QPoint(15, 25));
  QTest::mouseRelease(&box, Qt::LeftButton, Qt::ShiftModifier, QPoint(15, 25));
  QTest::mousePress(&box, Qt::RightButton, Qt::ControlModifier, QPoint(30, 40));
  QTest::mouseRelease(&box, Qt::RightButton, Qt::ControlModifier, QPoint(30, 40));
  // Left is 0 and right is 1, while Shift arrives as 1 and Ctrl as 4. The move shows shift 0
  // because QTest::mouseMove sends no modifiers, even between a press and a release made with
  // Shift.
  std::vector<std::string> want{"down 0 1 10,20", "move -1 0 15,25", "up 0 1 15,25", "down 1 4 30,40", "up 1 4 30,40"};
  EXPECT_EQ(rec.Events, want);
}

TEST(ViewPaintBoxTest, DoubleClickArrivesAsCancelAndPress) {
  TViewPaintBox box;
  box.SetPicture(Picture());
  box.show();
  TRecorder rec;
  rec.Attach(box);
  // What a window system sends: press, release, double click, release.
  QTest::mousePress(&box, Qt::LeftButton, Qt::NoModifier, QPoint(50, 60));
  QTest::mouseRelease(&box, Qt::LeftButton, Qt::NoModifier, QPoint(50, 60));
  QTest::mouseDClick(&box, Qt::LeftButton, Qt::NoModifier, QPoint(50, 60));
  QTest::mouseRelease(&box, Qt::LeftButton, Qt::NoModifier, QPoint(50, 60));
  // The second click arrives as cancel plus a full down, so its release still has a matching
  // press.
  std::vector<std::string> want{"down 0 0 50,60", "up 0 0 50,60", "cancel", "down 0 0 50,60", "up 0 0 50,60"};
  EXPECT_EQ(rec.Events, want);
}

TEST(ViewPaintBoxTest, BandDrawnTwiceIsGone) {
  TViewPaintBox box;
  box.SetPicture(Picture());
  // The corners are given bottom right first; the box stores them sorted, so 50,40,10,5 becomes
  // 10,5,50,40.
  box.ToggleBand(TRect{50, 40, 10, 5});
  ASSERT_EQ(box.Bands().size(), 1u);
  EXPECT_EQ(box.Bands()[0], (TRect{10, 5, 50, 40}));
  // Grabs the widget afresh and counts the pixels in column 10, rows 5 to 40, that differ from the
  // picture's fill colour.
  auto edgePixels = [&] {
    QImage shot = box.grab().toImage();
    int changed = 0;
    for (int y = 5; y <= 40; ++y)
      if (shot.pixelColor(10, y) != QColor(10, 20, 30)) ++changed;
    return changed;
  };
  EXPECT_GT(edgePixels(), 5); // the band's dotted left edge
  // The same rectangle with its corners the other way round must match the stored band and remove
  // it, not add a second one.
  box.ToggleBand(TRect{10, 5, 50, 40});
  EXPECT_TRUE(box.Bands().empty());
  EXPECT_EQ(edgePixels(), 0);
}

} // namespace
