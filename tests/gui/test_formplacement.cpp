/*
 * Checks that a window's position, size and state survive being saved to the settings and loaded
 * into another widget. The object name links the two: it selects the "WND_" section, so both
 * widgets in a round trip must carry the same one.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "gui_helpers.h"
#include "model/options_fixture.h"
#include "model/settings/options_data.h"
#include "qt/formplacement.h"

namespace {

class FormPlacementTest : public TTempOptionsTest {
protected:
  FormPlacementTest() : TTempOptionsTest("vdr_placement_") {}
  TOptionsDataObject *Options() { return FModel->Options(); }
};

}  // namespace

TEST_F(FormPlacementTest, MaximisedWindowRestoresNormalBoundsThenMaximises) {
  const QRect normal(100, 120, 300, 200);
  {
    QWidget w;
    w.setObjectName("FullForm");
    w.setGeometry(normal);
    w.show();
    w.showMaximized();
    // The window system may apply the state later than the call, so saving has to wait until the
    // window really is maximised.
    ASSERT_TRUE(WaitForCondition([&] { return w.isMaximized(); }));
    SaveFormPlacement(&w, Options());
  }
  pugi::xml_node sec = FModel->DocumentElement().child("WND_FullForm");
  // S records the maximised state as 3, while the bounds are those from before maximising. Storing
  // the full-screen rectangle would leave nothing sensible to return to.
  EXPECT_EQ(sec.attribute("S").as_int(), 3);
  EXPECT_EQ(sec.attribute("L").as_int(), 100);
  EXPECT_EQ(sec.attribute("T").as_int(), 120);
  EXPECT_EQ(sec.attribute("W").as_int(), 300);
  EXPECT_EQ(sec.attribute("H").as_int(), 200);

  QWidget w2;
  w2.setObjectName("FullForm");
  // Deliberately different bounds, so the later match can only come from loading.
  w2.setGeometry(0, 0, 50, 50);
  LoadFormPlacement(&w2, Options());
  w2.show();
  ASSERT_TRUE(WaitForCondition([&] { return w2.isMaximized(); }));
  EXPECT_EQ(w2.normalGeometry(), normal);
  w2.showNormal();
  ASSERT_TRUE(WaitForCondition([&] { return !w2.isMaximized(); }));
  EXPECT_EQ(w2.geometry().size(), normal.size());
}

TEST_F(FormPlacementTest, NormalWindowRoundTripAndMissingKeys) {
  QWidget w;
  w.setObjectName("LibEditor");
  w.setGeometry(40, 50, 320, 240);
  SaveFormPlacement(&w, Options());
  EXPECT_EQ(FModel->DocumentElement().child("WND_LibEditor").attribute("S").as_int(), 1);

  QWidget w2;
  w2.setObjectName("LibEditor");
  LoadFormPlacement(&w2, Options());
  EXPECT_EQ(w2.geometry(), QRect(40, 50, 320, 240));
  EXPECT_FALSE(w2.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized));

  // Only a width stored: the other bounds stay as they are.
  FModel->DocumentElement().append_child("WND_Partial").append_attribute("W").set_value("500");
  QWidget w3;
  w3.setObjectName("Partial");
  w3.setGeometry(7, 8, 90, 80);
  LoadFormPlacement(&w3, Options());
  // Only the width changes, from 90 to 500.
  EXPECT_EQ(w3.geometry(), QRect(7, 8, 500, 80));
}
