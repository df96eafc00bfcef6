// Box sizes fitted to labels.
#include <gtest/gtest.h>

#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrview.h"
#include "views/core/worldtransform.h"
#include "views/textrectlayout.h"

namespace {

// Each test works on one box that SetUp loads from XML text. Record describes that box as the view
// would, and FitBox then changes both the record and the box in the model.
class TextRectLayoutTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterDataClasses();
    ASSERT_TRUE(FModel.SetXML(R"(<ZQR><PROCS><PROC OID="PROC1" NAME="P"><VIEWS><VIEW OID="VIEW1" NAME="ControlFlow">)"
                              R"(<BOXES><RBOX OID="RBOX1" TYPE="0" X="1.25" Y="2" DX="2.5" DY="1.5"/></BOXES>)"
                              R"(</VIEW></VIEWS></PROC></PROCS></ZQR>)"));
    FBox = As<TBoxObject>(FModel.ObjectForNode(FModel.FindNodeByOID("RBOX1")));
    ASSERT_TRUE(FBox);
    FTransform.SetScale(TRPoint{30, 30});
    FTransform.SetExtent(TRPoint{-17.5, -17.5}, TRPoint{17.5, 17.5});
    FLayout.SetMeasure(&FMeasure);
    FLayout.SetScale(30);
    // The callback reads FTransform when it is called, so an extent set later in a test counts at
    // once.
    FLayout.SetScreenToWorld([this](const TPoint &p) { return FTransform.ScreenToWorld(p); });
  }
  // The rectangle is 2.5 x 30 = 75 by 1.5 x 30 = 45 pixels, the size the box was loaded with, even
  // after a fit has changed the box. Box is a borrowed pointer; FBox keeps the object.
  TFitBoxRecord Record(const std::string &label, const std::string &sub, bool hasSub) {
    TFitBoxRecord rec;
    rec.Label = label;
    rec.SubLabel = sub;
    rec.HasSubLabel = hasSub;
    rec.Kind = 0;
    rec.Box = FBox.get();
    TPoint tl = FTransform.WorldToScreen(TRPoint{1.25, 2});
    rec.ScreenRect = TRect{tl.X, tl.Y, tl.X + 75, tl.Y + 45};
    return rec;
  }
  TFixedTextMeasure FMeasure{7, 12};
  TZQRDataModel FModel;
  // Declared after FModel and so destroyed before it.
  std::unique_ptr<TBoxObject> FBox;
  TWorldTransform FTransform;
  TTextRectLayout FLayout;
};

TEST_F(TextRectLayoutTest, TaskBoxTakesItsLabelSizeKeepingItsTopLeft) {
  // "Fetch": 35 pixels wide; 1.5 x 35 = 52.5 rounds to 52, plus 3. Height 12 x 1.75 = 21.
  TFitBoxRecord one = Record("Fetch", "", false);
  FLayout.FitBox(one);
  EXPECT_EQ(one.ScreenRect.Right - one.ScreenRect.Left, 55);
  EXPECT_EQ(one.ScreenRect.Bottom - one.ScreenRect.Top, 21);
  EXPECT_EQ(one.W1, 35);
  EXPECT_EQ(one.H1, 12);
  EXPECT_DOUBLE_EQ(FBox->GetX(), 1.25);
  EXPECT_DOUBLE_EQ(FBox->GetY(), 2);
  EXPECT_NEAR(FBox->GetDX(), 55 / 30.0, 1e-12);
  EXPECT_NEAR(FBox->GetDY(), 21 / 30.0, 1e-12);
  // Two lines: the wider label (77 pixels: min(115.5, 97) + 3), heights summed less 6.
  TFitBoxRecord two = Record("Fetch", "FetchOrders", true);
  FLayout.FitBox(two);
  EXPECT_EQ(two.ScreenRect.Right - two.ScreenRect.Left, 100);
  // Each line counts 21 pixels, so 21 + 21 - 6 = 36.
  EXPECT_EQ(two.ScreenRect.Bottom - two.ScreenRect.Top, 36);
  EXPECT_EQ(two.W2, 77);
  // A short label is clamped to 15 pixels plus 3.
  TFitBoxRecord tiny = Record("a", "", false);
  FLayout.FitBox(tiny);
  EXPECT_EQ(tiny.ScreenRect.Right - tiny.ScreenRect.Left, 18);
}

TEST_F(TextRectLayoutTest, FittingAnAlreadyFittedBoxWritesNothing) {
  TFitBoxRecord rec = Record("Fetch", "FetchOrders", true);
  FLayout.FitBox(rec);
  // Cleared after the first fit, so that a set flag can come from the second fit alone.
  FModel.SetModified(false);
  std::string text = FModel.GetXML();
  // The same box in a picture whose extent moved: equal sizes up to rounding noise.
  FTransform.SetExtent(TRPoint{-17.3, -16.9}, TRPoint{18.1, 17.7});
  TFitBoxRecord again = Record("Fetch", "FetchOrders", true);
  FLayout.FitBox(again);
  EXPECT_FALSE(FModel.GetModified());
  EXPECT_EQ(FModel.GetXML(), text);
  // A new label is written.
  TFitBoxRecord longer = Record("Fetch all open orders", "FetchOrders", true);
  FLayout.FitBox(longer);
  EXPECT_TRUE(FModel.GetModified());
}

} // namespace
