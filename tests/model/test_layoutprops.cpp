/*
 * Checks that the layout property object reads and writes the layout settings straight through the
 * options object, so a change on either side, or an undo in the model, shows at the next call.
 * Setting the orientation also picks the two direction codes. The first three tests use the
 * options of a temporary model; the last one points the process-wide options at a file of its own
 * and has to free them again.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "model/options_fixture.h"
#include "model/settings/layoutprops.h"
#include "model/settings/options_data.h"

namespace fs = std::filesystem;

namespace {

class LayoutPropsTest : public TTempOptionsTest {
protected:
  LayoutPropsTest() : TTempOptionsTest("vdr_layoutprops_") {}
  // The property object keeps the pointer taken from here and is still read after FModel->Undo(),
  // so the tests rely on an undo leaving that pointer usable.
  TOptionsDataObject &Options() { return *FModel->Options(); }
};

}  // namespace

TEST_F(LayoutPropsTest, OrientationCodes) {
  TLayoutPropertyObject p(&Options());
  EXPECT_EQ(p.GetOrientation(), 0);
  EXPECT_EQ(p.GetDirX(), 2);
  EXPECT_EQ(p.GetDirY(), 1);
  EXPECT_EQ(p.GetFlipDirection(), 0);
  EXPECT_EQ(p.GetSelectionMode(), 0);

  // Orientation 0 comes last although it is the default, so the loop also checks the way back:
  // (0,3) from orientation 3 must become (2,1) again.
  struct Case {
    int orientation, dirX, dirY;
  } cases[] = {{1, 2, 0}, {2, 0, 2}, {3, 0, 3}, {0, 2, 1}};
  for (const auto &c : cases) {
    p.SetOrientation(c.orientation);
    EXPECT_EQ(p.GetOrientation(), c.orientation);
    EXPECT_EQ(p.GetDirX(), c.dirX) << c.orientation;
    EXPECT_EQ(p.GetDirY(), c.dirY) << c.orientation;
  }

  // Orientation 3 gives (0,3), unlike the default (2,1), so the checks below can tell kept codes
  // from reset ones.
  p.SetOrientation(3);
  p.SetOrientation(7);  // stored, but the codes stay
  EXPECT_EQ(p.GetOrientation(), 7);
  EXPECT_EQ(p.GetDirX(), 0);
  EXPECT_EQ(p.GetDirY(), 3);

  p.SetFlipDirection(1);
  p.SetSelectionMode(4);
  EXPECT_EQ(p.GetFlipDirection(), 1);
  EXPECT_EQ(p.GetSelectionMode(), 4);
}

TEST_F(LayoutPropsTest, ForwardsToTheSettingsWithoutCaching) {
  TLayoutPropertyObject p(&Options());
  EXPECT_EQ(p.GetNodeSeparation(), 1.0);
  EXPECT_EQ(p.GetLayerSeparation(), 2.0);
  EXPECT_EQ(p.GetMaxCrossIter(), 50);
  EXPECT_EQ(p.GetMaxSpringIter(), 50);
  EXPECT_EQ(p.GetStretchFactor(), 1.0);
  EXPECT_TRUE(p.GetSpecialRanking());

  // The amount is a percentage: 250 / 100 = 2.5.
  p.SetStretchAmount(250);
  EXPECT_EQ(p.GetStretchFactor(), 2.5);
  EXPECT_EQ(Options().GetLayStretchAmount(), 250);
  p.SetRotationAngle(45);
  EXPECT_EQ(Options().GetLayRotationAngle(), 45);
  p.SetSpecialRanking(false);
  EXPECT_FALSE(Options().GetLaySpecialRanking());

  // Changed in the options dialog: the next call sees it.
  Options().SetLayNodeSep(3.5);
  // Lower limits: a separation of -1 reads back as 0.0, and an iteration count of 0 as 1.
  Options().SetLayLayerSep(-1);
  Options().SetLayMaxCrossIter(0);
  Options().SetLayMaxSpringIter(7);
  Options().SetLayStretchHorizontal(false);
  Options().SetLayStretchVertical(false);
  Options().SetLayMoveParamNodes(false);
  Options().SetLayMoveSingleParamNodes(true);
  Options().SetLayStratEdgeStraightening(3);
  Options().SetLayStratCptsRemoval(1);
  Options().SetLayStratHierarchyAlignment(6);
  EXPECT_EQ(p.GetNodeSeparation(), 3.5);
  EXPECT_EQ(p.GetLayerSeparation(), 0.0);
  EXPECT_EQ(p.GetMaxCrossIter(), 1);
  EXPECT_EQ(p.GetMaxSpringIter(), 7);
  EXPECT_FALSE(p.GetStretchHorizontal());
  EXPECT_FALSE(p.GetStretchVertical());
  EXPECT_FALSE(p.GetMoveParamNodes());
  EXPECT_TRUE(p.GetMoveSingleParamNodes());
  EXPECT_EQ(p.GetEdgeStraighteningStrategy(), 3);
  EXPECT_EQ(p.GetCptsRemovalStrategy(), 1);
  EXPECT_EQ(p.GetHierarchyAlignmentStrategy(), 6);

  // An undo of the settings (Cancel in the options dialog) shows at once too.
  FModel->Snapshot();
  // The snapshot was taken at 3.5, so the undo has to bring back that value and not the 1.0
  // default.
  Options().SetLayNodeSep(9);
  ASSERT_TRUE(FModel->Undo());
  EXPECT_EQ(p.GetNodeSeparation(), 3.5);
}

TEST_F(LayoutPropsTest, ServesTheLayoutsThroughTheirInterface) {
  TLayoutPropertyObject p(&Options());
  layout::ILayoutParams &params = p;
  p.SetOrientation(2);
  Options().SetLayStretchAmount(50);
  EXPECT_EQ(params.GetDirX(), 0);
  EXPECT_EQ(params.GetStretchFactor(), 0.5);
}

TEST_F(LayoutPropsTest, UsesTheProcessWideSettingsByDefault) {
  SetOptionsFileName(FIni.string() + ".global");
  TLayoutPropertyObject p;
  GetOptions()->SetLayMaxSpringIter(12);
  EXPECT_EQ(p.GetMaxSpringIter(), 12);
  // The options go before the file name is reset and the files are removed, so the next test does
  // not inherit the value 12.
  FreeOptions();
  SetOptionsFileName("");
  std::error_code ec;
  fs::remove(FIni.string() + ".global", ec);
  fs::remove(FIni.string() + ".global~", ec);
}
