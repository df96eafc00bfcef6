// Layouts on a view of a real ZQR document, through the model adapter.
#include <gtest/gtest.h>

#include "model/check/zqrchecker.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrview.h"
#include "views/layout/layoutview_model.h"

namespace layout::test {
namespace {

// Runs layouts and the group command on small ZQR documents and checks what ends up in the XML
// attributes. The text is parsed into a data model, a view object is taken for the VIEW1 node, and
// the layout is applied through that view; the layout tests then read the attributes back from the
// model by OID. The fixture tests share this document, whose arrows run RBOX1 to RBOX2 to RBOX3
// plus a direct one from RBOX1 to RBOX3. The write-back tests load their own, with extreme
// coordinates. In each test the checker scope is open before the XML is loaded.
const char *const Document = R"(<ZQR VER="1.0" MAXID="50"><PROCS><PROC OID="PROC1" NAME="P"><VIEWS>
<VIEW OID="VIEW1" NAME="ControlFlow">
<BOXES>
<RBOX OID="RBOX1" TYPE="0" X="-1" Y="0.5" DX="2" DY="1"><BOXES><RBOX OID="RBOX4" TYPE="4" X="0.5" Y="-0.25" DX="0.5" DY="0.25"/></BOXES></RBOX>
<RBOX OID="RBOX2" TYPE="0" X="4" Y="5.5" DX="2" DY="1"/>
<TBOX OID="TBOX1" X="20" Y="20" DX="1" DY="1" TEXT="note"/>
<RBOX OID="RBOX3" TYPE="0" X="9" Y="-2.5" DX="2" DY="1"/>
</BOXES>
<ARROWS>
<ARROW OID="ARROW1" ID1="RBOX1" ID2="RBOX2" CONTROLPOINTS="1 2 3 4"/>
<ARROW OID="ARROW2" ID1="RBOX2" ID2="RBOX3"/>
<ARROW OID="ARROW3" ID1="RBOX1" ID2="RBOX3" CONTROLPOINTS="7 7 8 8"/>
</ARROWS>
<ELEMENTGROUPS/>
</VIEW></VIEWS></PROC></PROCS><PROGRAMS/><RESOURCES/></ZQR>)";

// gtest builds a new fixture for each test, so moved boxes and selection changes do not leak from
// one test into the next.
class ModelViewTest : public ::testing::Test {
protected:
  // A fatal failure here makes gtest skip the test body, which is why the bodies can dereference
  // view without a check.
  void SetUp() override {
    RegisterDataClasses();
    ASSERT_TRUE(model.SetXML(Document));
    view = As<TZQRView>(model.ObjectForNode(model.FindNodeByOID("VIEW1")));
    ASSERT_NE(view, nullptr);
  }
  pugi::xml_node Node(const char *oid) { return model.FindNodeByOID(oid); }
  double Attr(const char *oid, const char *name) { return GetFloatAttr(Node(oid), name, -999); }
  // Y is the top edge and grows upwards, so half the height is subtracted: RBOX2 with X 4, Y 5.5,
  // DX 2 and DY 1 has its centre at (5, 5).
  TLayoutPoint Centre(const char *oid) {
    return {Attr(oid, "X") + Attr(oid, "DX") / 2, Attr(oid, "Y") - Attr(oid, "DY") / 2};
  }

  // Declaration order matters: members are destroyed in reverse, so the view goes before the model
  // it was taken from, and the scope before the checker it points to.
  TZQRDataModel model;
  TZQRChecker checker;
  TZQRCheckerScope scope{&checker};
  std::unique_ptr<TZQRView> view;
};

TEST_F(ModelViewTest, ReadsTheView) {
  TModelLayoutView adapter(*view);
  const auto boxes = adapter.GetBoxes();
  ASSERT_EQ(boxes.size(), 3u);  // the text box is no part of a layout
  EXPECT_EQ(boxes[0].Oid, "RBOX1");
  // Right is X + DX = -1 + 2 = 1 and bottom is Y - DY = 0.5 - 1 = -0.5.
  EXPECT_EQ(boxes[0].Rect, (TLayoutRect{-1, 0.5, 1, -0.5}));
  // RBOX4 is reported under its parent and is not among the three boxes counted above.
  ASSERT_EQ(boxes[0].Nested.size(), 1u);
  EXPECT_EQ(boxes[0].Nested[0].Type, 4);
  const auto arrows = adapter.GetArrows();
  ASSERT_EQ(arrows.size(), 3u);
  // The attribute is a flat number list taken in x, y pairs: "1 2 3 4" gives two bends.
  EXPECT_EQ(arrows[0].ControlPoints, (std::vector<TLayoutPoint>{{1, 2}, {3, 4}}));
  EXPECT_EQ(adapter.GetPaperRectMin(), (TLayoutBounds{-15, -15, 15, 15}));
}

TEST_F(ModelViewTest, HierarchyLayoutWritesTheElements) {
  TLayoutParams params;
  ASSERT_TRUE(ApplyLayoutToView(*view, "LAYOUT_HIERARCHY", &params));
  // Everything was selected first and stays so.
  for (const char *id : {"RBOX1", "RBOX2", "RBOX3", "RBOX4", "ARROW1", "ARROW2", "ARROW3"})
    EXPECT_TRUE(model.Selection().Contains(Node(id))) << id;
  EXPECT_FALSE(model.Selection().Contains(Node("TBOX1")));
  // Zero means that every update begun on the model during the layout was also ended.
  EXPECT_EQ(model.UpdateCount(), 0);
  const TLayoutPoint a = Centre("RBOX1"), b = Centre("RBOX2"), c = Centre("RBOX3");
  // The centres start at Y 0, 5 and -3, so this order comes from the layout: each arrow's source
  // lies above its target.
  EXPECT_GT(a.Y, b.Y);
  EXPECT_GT(b.Y, c.Y);
  EXPECT_EQ(Attr("RBOX2", "DX"), 2);  // sizes stay
  EXPECT_EQ(GetStrAttr(Node("ARROW1"), "CONTROLPOINTS"), "");
  // The long arrow bends once, on RBOX2's layer.
  const auto cps = ParseControlPoints(GetStrAttr(Node("ARROW3"), "CONTROLPOINTS"));
  ASSERT_EQ(cps.size(), 1u);
  EXPECT_EQ(cps[0].y, b.Y);
  EXPECT_EQ(Attr("TBOX1", "X"), 20);
}

TEST_F(ModelViewTest, GroupCommandMakesAGroupElement) {
  model.Selection().Add(Node("RBOX2"));
  model.Selection().Add(Node("RBOX3"));
  model.Selection().Add(Node("ARROW2"));
  GroupViewSelection(*view);
  pugi::xml_node group = view->Node().child("ELEMENTGROUPS").child("ELEMENTGROUP");
  ASSERT_TRUE(group);
  const std::string oid = GetStrAttr(group, "OID");
  EXPECT_EQ(GetStrAttr(group, "GROUPMEMBERS"), "RBOX2 RBOX3 ARROW2");
  EXPECT_EQ(GetStrAttr(Node("RBOX2"), "TOPLEVELGROUP"), oid);
  EXPECT_EQ(GetStrAttr(Node("ARROW2"), "TOPLEVELGROUP"), oid);
  // The command replaces the three selected members with the new group element.
  EXPECT_EQ(model.Selection().Count(), 1u);
  EXPECT_TRUE(model.Selection().Contains(group));
  // The group box holds both boxes with 0.04 to spare.
  EXPECT_DOUBLE_EQ(GetFloatAttr(group, "X"), 4 - 0.04);
  // RBOX2 supplies both the left edge and the top edge, as RBOX3 lies further right and lower; the
  // corner is therefore (3.96, 5.54).
  EXPECT_DOUBLE_EQ(GetFloatAttr(group, "Y"), 5.5 + 0.04);

  // A later layout moves the group as one piece.
  model.Selection().ClearSilently();
  // The offset from RBOX2 to RBOX3 is (5, -8) here and must survive the layout, although ARROW2
  // between them would otherwise put them on separate layers.
  const TLayoutPoint b0 = Centre("RBOX2"), c0 = Centre("RBOX3");
  TLayoutParams params;
  params.SetOrientation(2);
  ASSERT_TRUE(ApplyLayoutToView(*view, "LAYOUT_HIERARCHY", &params));
  const TLayoutPoint b = Centre("RBOX2"), c = Centre("RBOX3");
  EXPECT_NEAR(c.X - b.X, c0.X - b0.X, 1e-9);
  EXPECT_NEAR(c.Y - b.Y, c0.Y - b0.Y, 1e-9);
}

// Far from the origin a move is a tiny fraction of the coordinate; it is
// written all the same, while a box that does not move keeps its text.
TEST(ModelViewWriteBack, MovesFarFromTheOriginAreWritten) {
  RegisterDataClasses();
  TZQRDataModel model;
  TZQRChecker checker;
  TZQRCheckerScope scope{&checker};
  ASSERT_TRUE(model.SetXML(R"(<ZQR VER="1.0" MAXID="9"><PROCS><PROC OID="PROC1" NAME="P"><VIEWS>
<VIEW OID="VIEW1" NAME="ControlFlow"><BOXES>
<RBOX OID="RBOX1" TYPE="0" X="1000000000000" Y="0" DX="2" DY="1"/>
<RBOX OID="RBOX2" TYPE="0" X="1000000000010" Y="5" DX="2" DY="1"/>
<RBOX OID="RBOX3" TYPE="0" X="1000000000005.0" Y="9.50" DX="2" DY="1"/>
</BOXES><ARROWS/><ELEMENTGROUPS/></VIEW></VIEWS></PROC></PROCS><PROGRAMS/><RESOURCES/></ZQR>)"));
  auto view = As<TZQRView>(model.ObjectForNode(model.FindNodeByOID("VIEW1")));
  TLayoutParams params;
  // The outer edges are 1000000000000 and 1000000000012, so the common centre ends in 06 and X,
  // one half-width less, in 05. RBOX1 moves by 5 and RBOX2 by -5, about 5e-12 of the coordinate,
  // which a relative tolerance could take for no move.
  ASSERT_TRUE(ApplyLayoutToView(*view, "ALIGN_VERTICALLY", &params));
  auto attr = [&](const char *oid, const char *name) { return GetStrAttr(model.FindNodeByOID(oid), name); };
  EXPECT_EQ(attr("RBOX1", "X"), "1000000000005");
  EXPECT_EQ(attr("RBOX2", "X"), "1000000000005");
  // The trailing ".0" would be lost if the number were formatted again, so comparing text shows
  // that the attribute was not rewritten.
  EXPECT_EQ(attr("RBOX3", "X"), "1000000000005.0");
  EXPECT_EQ(attr("RBOX3", "Y"), "9.50");
}

// A layout whose arithmetic overflows leaves the box where it was rather
// than writing a made-up coordinate.
TEST(ModelViewWriteBack, OverflowedPositionsAreNotWritten) {
  RegisterDataClasses();
  TZQRDataModel model;
  TZQRChecker checker;
  TZQRCheckerScope scope{&checker};
  ASSERT_TRUE(model.SetXML(R"(<ZQR VER="1.0" MAXID="9"><PROCS><PROC OID="PROC1" NAME="P"><VIEWS>
<VIEW OID="VIEW1" NAME="ControlFlow"><BOXES>
<RBOX OID="RBOX1" TYPE="0" X="-1e308" Y="0" DX="2" DY="1"/>
<RBOX OID="RBOX2" TYPE="0" X="1e308" Y="0" DX="2" DY="1"/>
</BOXES><ARROWS/><ELEMENTGROUPS/></VIEW></VIEWS></PROC></PROCS><PROGRAMS/><RESOURCES/></ZQR>)"));
  auto view = As<TZQRView>(model.ObjectForNode(model.FindNodeByOID("VIEW1")));
  TLayoutParams params;
  // The amount is a percentage, so 1000 means ten times the distance from the centre: 1e308
  // becomes 1e309, beyond the largest double of about 1.8e308.
  params.StretchAmount = 1000;
  params.StretchVertical = false;
  ASSERT_TRUE(ApplyLayoutToView(*view, "STRETCH", &params));
  auto attr = [&](const char *oid, const char *name) { return GetStrAttr(model.FindNodeByOID(oid), name); };
  // The layout still reports success; only the coordinates that are not finite are held back, and
  // the original spelling stays.
  EXPECT_EQ(attr("RBOX1", "X"), "-1e308");
  EXPECT_EQ(attr("RBOX2", "X"), "1e308");
  EXPECT_EQ(attr("RBOX1", "DX"), "2");
}

}  // namespace
}  // namespace layout::test
