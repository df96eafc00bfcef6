// Paints views of a loaded document offscreen and reads pixels back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QColor>
#include <QImage>

#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrview.h"
#include "scratch_options.h"
#include "views/painter.h"
#include "views/renderer.h"

// Loads the orders example into a model, paints one of its views at a time into the renderer's
// bitmap and reads the result back. Render looks the view up by OID, hands it to the painter and
// draws it. Pixel and BoxRect then describe that last picture, so a test calls Render before
// either. BoxRect maps world corners through the same renderer, which keeps its rectangle in step
// with the pixels.
class TPaintTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterDataClasses();
    ASSERT_TRUE(FModel.LoadFromFile(std::string(VDR_SOURCE_DIR) + "/examples/orders.qvl"));
    FRenderer.SetScale(TRPoint{30, 30});
    FRenderer.SetSpotter(&FSpotter);
  }
  void TearDown() override { FView.reset(); }

  // FView owns the view, so the returned pointer holds only until the next View or Render call or
  // TearDown.
  TZQRView *View(const std::string &oid) {
    FView = As<TZQRView>(FModel.ObjectForNode(FModel.FindNodeByOID(oid)));
    return FView.get();
  }
  pugi::xml_node Node(const std::string &oid) { return FModel.FindNodeByOID(oid); }
  // The screen rectangle of a box in the last picture.
  TRect BoxRect(const std::string &oid) {
    auto box = As<TBoxObject>(FModel.ObjectForNode(Node(oid)));
    TRRect r = box->GetRect();
    TPoint a = FRenderer.WorldToScreen(TRPoint{r.x1, r.y1});
    TPoint b = FRenderer.WorldToScreen(TRPoint{r.x2, r.y2});
    return TRect{a.X, a.Y, b.X, b.Y};
  }
  QColor Pixel(int x, int y) const { return FRenderer.Bitmap().pixelColor(x, y); }
  void Render(TPainter &painter, const std::string &viewOid) {
    painter.SetView(View(viewOid));
    FRenderer.Render(painter);
  }

  TScratchOptions FOptions{"paint"};
  TZQRDataModel FModel;
  std::unique_ptr<TZQRView> FView;
  TSpotter FSpotter;
  TBMPRenderer FRenderer;
};

// Compares red, green and blue only; alpha is ignored.
inline ::testing::AssertionResult IsColor(const QColor &got, int r, int g, int b) {
  if (got.red() == r && got.green() == g && got.blue() == b) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.red() << "," << got.green() << "," << got.blue() << ") != (" << r
                                       << "," << g << "," << b << ")";
}
