// The mouse dispatcher and the tools, driven with raw events over a picture
// of rectangle spots; no display involved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/check/zqrchecker_facade.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrview.h"
#include "views/core/mousetools.h"

namespace {

// Records every gesture as a word with its point.
class TRecordingTool : public TMouseTool {
public:
  // In order of arrival; the tests compare the whole list, so an extra or a missing gesture fails
  // as surely as a wrong one.
  std::vector<std::string> Events;
  // Button and Shift are read from the tool itself, not passed in, so each entry also proves that
  // the dispatcher had set them before it called the handler. A right press with Shift at 51,50
  // becomes "Down 51,50 b1 s1".
  void Rec(const char *what, int x, int y) {
    Events.push_back(std::string(what) + " " + std::to_string(x) + "," + std::to_string(y) + " b" +
                     std::to_string(Button) + " s" + std::to_string(Shift));
  }
  void MouseDown(int x, int y) override { Rec("Down", x, y); }
  void Click(int x, int y) override { Rec("Click", x, y); }
  void Hover(int x, int y) override { Rec("Hover", x, y); }
  void BeginDrag(int x, int y) override { Rec("BeginDrag", x, y); }
  void Drag(int x, int y) override { Rec("Drag", x, y); }
  void EndDrag(int x, int y) override { Rec("EndDrag", x, y); }
  void Cancel(int x, int y) override { Rec("Cancel", x, y); }
};

// An offset of 2 on both axes is still a click, 3 on a single axis is a drag, in either direction.
// One move past the limit yields BeginDrag alone; a Drag entry would need a further move.
TEST(Mouser, SplitsClicksFromDragsAtTwoPixels) {
  struct TCase {
    int dx, dy;
    std::vector<std::string> expected;
  };
  const TCase cases[] = {
      {2, 2, {"Down 10,10 b0 s0", "Click 12,12 b0 s0"}},
      {3, 0, {"Down 10,10 b0 s0", "BeginDrag 13,10 b0 s0", "EndDrag 13,10 b0 s0"}},
      {0, -3, {"Down 10,10 b0 s0", "BeginDrag 10,7 b0 s0", "EndDrag 10,7 b0 s0"}},
  };
  for (const auto &c : cases) {
    // A new dispatcher and tool for each case, so no press or drag state is carried from one row
    // to the next.
    TMouser mouser;
    TRecordingTool tool;
    mouser.SetTool(&tool);
    mouser.MouseDown(mbLeft, 0, 10, 10);
    mouser.MouseMove(0, 10 + c.dx, 10 + c.dy);
    mouser.MouseUp(mbLeft, 0, 10 + c.dx, 10 + c.dy);
    EXPECT_EQ(tool.Events, c.expected) << c.dx << "," << c.dy;
  }
}

TEST(Mouser, DragsAfterTheFirstMoveAndHoversWithoutAPress) {
  TMouser mouser;
  TRecordingTool tool;
  mouser.SetTool(&tool);
  mouser.MouseMove(0, 50, 50);
  mouser.MouseMove(ssShift, 51, 50);  // no dead zone once moved
  // Shift is given with this press only. The later moves pass 0 and the log drops to s0, while b1
  // stays through the moves although they name no button: the shift state follows each event, the
  // button belongs to the gesture.
  mouser.MouseDown(mbRight, ssShift, 51, 50);
  mouser.MouseMove(0, 52, 51);  // inside the dead zone: dropped
  // BeginDrag reports the point of the move that left the dead zone, 60,50, and not the press
  // point 51,50. Tools that measure a distance from BeginDrag therefore do not count these first
  // pixels.
  mouser.MouseMove(0, 60, 50);
  mouser.MouseMove(0, 61, 50);
  mouser.MouseUp(mbRight, 0, 61, 50);
  std::vector<std::string> expected{"Hover 50,50 b0 s0",      "Hover 51,50 b0 s1",   "Down 51,50 b1 s1",
                                    "BeginDrag 60,50 b1 s0", "Drag 61,50 b1 s0", "EndDrag 61,50 b1 s0"};
  EXPECT_EQ(tool.Events, expected);
}

// Without a press there is no start point to compare with, and the release is reported as EndDrag,
// not as Click. A tool must be ready for an EndDrag that had no BeginDrag.
TEST(Mouser, ReleaseWithoutPressEndsADrag) {
  TMouser mouser;
  TRecordingTool tool;
  mouser.SetTool(&tool);
  mouser.MouseUp(mbLeft, 0, 5, 6);
  EXPECT_EQ(tool.Events, (std::vector<std::string>{"EndDrag 5,6 b0 s0"}));
}

TEST(Mouser, CancelledGestureEndsInOneCancelAndTheNextIsNormal) {
  TMouser mouser;
  TRecordingTool tool;
  std::vector<TToolCursor> cursors;
  // Set before SetTool and kept for the whole test, so the two Default cursors expected at the end
  // are all that the dispatcher asked for from here on.
  mouser.OnCursor = [&](TToolCursor c) { cursors.push_back(c); };
  mouser.SetTool(&tool);
  mouser.MouseDown(mbLeft, 0, 0, 0);
  mouser.MouseMove(0, 10, 0);
  // Cancel takes no point. The tool hears of it with the point of the events that follow, 20,0,
  // and the move to that point is not reported as a Drag.
  mouser.Cancel();
  mouser.MouseMove(0, 20, 0);
  mouser.MouseUp(mbLeft, 0, 20, 0);
  // The cancelled state must be used up by the release before; otherwise this press would be
  // swallowed and the Down and Click at 30,0 would be missing.
  mouser.MouseDown(mbLeft, 0, 30, 0);
  mouser.MouseUp(mbLeft, 0, 30, 0);
  std::vector<std::string> expected{"Down 0,0 b0 s0", "BeginDrag 10,0 b0 s0", "Cancel 20,0 b0 s0",
                                    "Down 30,0 b0 s0", "Click 30,0 b0 s0"};
  EXPECT_EQ(tool.Events, expected);
  EXPECT_EQ(cursors, (std::vector<TToolCursor>{TToolCursor::Default, TToolCursor::Default}));
}

// A double click arrives as press, release, cancel + press, release: the
// second release is the tool's Cancel.
TEST(Mouser, DoubleClickAsCancelAndPressFiresCancel) {
  TMouser mouser;
  TRecordingTool tool;
  mouser.SetTool(&tool);
  mouser.MouseDown(mbLeft, 0, 4, 4);
  mouser.MouseUp(mbLeft, 0, 4, 4);
  // Cancelling between two clicks, with no button held, still marks the next press. That press
  // gives no second Down and its release no second Click, so a double click does not run a tool's
  // click action twice.
  mouser.Cancel();
  mouser.MouseDown(mbLeft, 0, 4, 4);
  mouser.MouseUp(mbLeft, 0, 4, 4);
  std::vector<std::string> expected{"Down 4,4 b0 s0", "Click 4,4 b0 s0", "Cancel 4,4 b0 s0"};
  EXPECT_EQ(tool.Events, expected);
}

// ---------------------------------------------------------------- tools on a view

const char *const kDoc =
    R"(<ZQR VER="1.0" MAXID="50"><PROCS><PROC OID="PROC1" NAME="P"><VIEWS>)"
    R"(<VIEW OID="VIEW2" NAME="DataFlow"><BOXES>)"
    R"(<RBOX OID="RBOX3" REF="X" TYPE="0" X="0" Y="0" DX="2" DY="1"/>)"
    R"(<RBOX OID="RBOX4" REF="Y" TYPE="0" X="5" Y="0" DX="2" DY="1"/>)"
    R"(<TBOX OID="TBOX5" TEXT="Text" X="0" Y="-5" DX="2" DY="1"/>)"
    R"(</BOXES><ARROWS><ARROW OID="ARROW6" ID1="RBOX3" ID2="RBOX4" CONTROLPOINTS="3 4"/></ARROWS>)"
    R"(<ELEMENTGROUPS><ELEMENTGROUP OID="ELEMENTGROUP7" X="9" Y="9" DX="1" DY="1"/></ELEMENTGROUPS>)"
    R"(</VIEW></VIEWS></PROC></PROCS><PROGRAMS/><RESOURCES/></ZQR>)";

// Gives each test a fresh document, hit areas and dispatcher. A test creates its tool, connects it
// with Wire and sends raw events through mouser; the results are read back from the selection, the
// XML attributes or the recorded bands. The spots are pixel rectangles written by hand to match
// the document, and the fixture does not recompute them when a box moves.
class ToolTest : public ::testing::Test {
protected:
  ToolTest() {
    RegisterDataClasses();
    EXPECT_TRUE(model.SetXMLText(kDoc)) << model.ErrorText();
    // One world unit is 10 pixels; world (0,0) is pixel (100,100), y up.
    toScreen = [](const TRPoint &p) {
      // Rounds to the nearest pixel. A plain cast would cut towards zero, and a product that comes
      // out just below a whole number would land one pixel off.
      return TPoint{static_cast<int>(std::lrint(100 + p.x * 10)), static_cast<int>(std::lrint(100 - p.y * 10))};
    };
    // The exact inverse of the mapping above for whole pixels. Dividing by 10.0 keeps tenths of a
    // unit, so pixel 105 is world 0.5.
    toWorld = [](const TPoint &p) { return TRPoint{(p.X - 100) / 10.0, (100 - p.Y) / 10.0}; };
    // RBOX4 has X=5, so its left edge is at 100 + 5 x 10 = 150; TBOX5 has Y=-5, so its top is at
    // 100 + 50 = 150, since world y points up.
    spots.AddRect(TRect{100, 100, 120, 110}, N("RBOX3"));
    spots.AddRect(TRect{150, 100, 170, 110}, N("RBOX4"));
    spots.AddRect(TRect{100, 150, 120, 160}, N("TBOX5"));
    // Overlaps each box by 2 pixels at its ends, 118 to 120 and 150 to 152. Clicks meant for the
    // arrow use x = 130, where there is no box.
    spots.AddRect(TRect{118, 98, 152, 102}, N("ARROW6"));
    spots.AddRect(TRect{190, 10, 200, 20}, N("ELEMENTGROUP7"));
    // Counts notifications, not elements, so a test can demand that a band which selects several
    // elements reports a single change.
    model.Selection().OnChange = [this](TSelection *) { ++changes; };
  }

  pugi::xml_node N(const std::string &oid) { return model.FindNodeByOID(oid); }
  // Returns the OIDs in the order the selection holds them. The tests compare vectors, so the
  // order in which elements were added is part of what they check.
  std::vector<std::string> Selected() {
    std::vector<std::string> out;
    for (auto n : model.Selection().Nodes()) out.push_back(GetStrAttr(n, "OID"));
    return out;
  }
  // The tool is a local of the test while mouser belongs to the fixture and is given its address,
  // so events may be sent only while that tool is alive. SetTransforms, OnBand and the other
  // handlers are left to the test, because not every tool has them or needs them.
  template <class T> void Wire(T &tool) {
    tool.SetModel(&model);
    tool.SetSpotter(&spots);
    mouser.SetTool(&tool);
  }
  // Press and release at the same point with no move between, so it stays inside the dead zone and
  // counts as a click. The same shift state goes with both events.
  void ClickAt(int x, int y, int shift = 0, int button = mbLeft) {
    mouser.MouseDown(button, shift, x, y);
    mouser.MouseUp(button, shift, x, y);
  }
  // The first move goes exactly 3 pixels sideways, just enough to start a drag, so the drag begins
  // at x1 + 3 (or x1 - 3 when the target is not to the right) and not at the press. A drag from
  // 105 to 128 thus covers 128 - 108 = 20 pixels.
  void DragFrom(int x1, int y1, int x2, int y2, int shift = 0) {
    mouser.MouseDown(mbLeft, shift, x1, y1);
    mouser.MouseMove(shift, x1 + (x2 > x1 ? 3 : -3), y1);
    mouser.MouseMove(shift, x2, y2);
    mouser.MouseUp(mbLeft, shift, x2, y2);
  }
  std::string Attr(const std::string &oid, const char *name) { return GetStrAttr(N(oid), name); }

  TZQRDataModel model;
  TSpotter spots;
  TMouser mouser;
  TWorldToScreen toScreen;
  TScreenToWorld toWorld;
  int changes = 0;
  // One entry per outline call: "+113,101,160,108" for a draw and the same text with "-" for an
  // erase.
  std::vector<std::string> bands;
  TBandEvent RecordBands() {
    return [this](TMouseTool *, const TRect &r, bool draw) {
      bands.push_back(std::string(draw ? "+" : "-") + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," +
                      std::to_string(r.Right) + "," + std::to_string(r.Bottom));
    };
  }
};

TEST_F(ToolTest, PointerClickSelectsShiftTogglesEmptyClears) {
  TMouseArrowTool tool;
  Wire(tool);
  ClickAt(105, 105);
  EXPECT_EQ(Selected(), (std::vector<std::string>{"RBOX3"}));
  ClickAt(155, 105, ssShift);
  EXPECT_EQ(Selected(), (std::vector<std::string>{"RBOX3", "RBOX4"}));
  // Shift-click on an element that is already selected takes it out and leaves the others in
  // place.
  ClickAt(105, 105, ssShift);
  EXPECT_EQ(Selected(), (std::vector<std::string>{"RBOX4"}));
  ClickAt(5, 5, ssShift);  // empty space with Shift keeps the selection
  EXPECT_EQ(Selected(), (std::vector<std::string>{"RBOX4"}));
  ClickAt(5, 5);
  EXPECT_TRUE(Selected().empty());
}

TEST_F(ToolTest, PointerRightClickOnSelectedKeepsSelectionAndAsksForMenu) {
  TMouseArrowTool tool;
  Wire(tool);
  std::vector<TPoint> menus;
  tool.OnContextClick = [&](TMouseTool *, int x, int y) { menus.push_back({x, y}); };
  ClickAt(105, 105);
  ClickAt(155, 105, ssShift);
  // Without Shift a left click would reduce the selection to this box. The right click leaves both
  // selected, so the menu applies to the whole selection.
  ClickAt(155, 105, 0, mbRight);
  EXPECT_EQ(Selected(), (std::vector<std::string>{"RBOX3", "RBOX4"}));
  EXPECT_EQ(menus, (std::vector<TPoint>{{155, 105}}));
}

TEST_F(ToolTest, PointerDragMovesEverySelectedBoxAndArrowBendsByTheWorldDistance) {
  TMouseArrowTool tool;
  Wire(tool);
  tool.SetTransforms(toScreen, toWorld);
  tool.SetOnBand(RecordBands());
  ClickAt(105, 105);
  ClickAt(155, 105, ssShift);
  ClickAt(130, 100, ssShift);  // the arrow
  // Press on the second box, begin at +3 px, end 30 px further: the move
  // counts from where the drag began.
  mouser.MouseDown(mbLeft, 0, 155, 105);
  // The drag begins here, at 158,105, and ends at 188,95: 30 pixels right and 10 up, which is +3
  // and +1 in world units. RBOX3 goes from 0,0 to 3,1, RBOX4 from X 5 to 8, and the bend of the
  // arrow from "3 4" to "6 5".
  mouser.MouseMove(0, 158, 105);
  mouser.MouseMove(0, 178, 95);
  // The release is 10 pixels beyond the last move. The expected distance counts up to here, so the
  // tool must use the release point and not the last one it saw while dragging.
  mouser.MouseUp(mbLeft, 0, 188, 95);
  EXPECT_FALSE(tool.BandMode());
  EXPECT_EQ(Attr("RBOX3", "X"), "3");
  EXPECT_EQ(Attr("RBOX3", "Y"), "1");
  EXPECT_EQ(Attr("RBOX4", "X"), "8");
  EXPECT_EQ(Attr("ARROW6", "CONTROLPOINTS"), "6 5");
  ASSERT_EQ(bands.size(), 4u);  // draw, erase + draw, erase
  EXPECT_EQ(bands.front().substr(0, 1), "+");
  // The last erase must name the same rectangle as the last draw, bands[2]; with any other
  // rectangle the outline would stay on the screen.
  EXPECT_EQ(bands.back().substr(1), bands[2].substr(1));
}

TEST_F(ToolTest, PointerBandReplacesOrWithShiftAddsInOneChange) {
  TMouseArrowTool tool;
  Wire(tool);
  tool.SetTransforms(toScreen, toWorld);
  tool.SetOnBand(RecordBands());
  ClickAt(105, 155);  // the text box
  // The click on the text box has raised a change of its own, so the count starts again before the
  // band.
  changes = 0;
  // Shift-drag from a box draws a band even with a selection.
  DragFrom(110, 101, 160, 108, ssShift);
  EXPECT_TRUE(tool.BandMode());
  // The band from 113,101 to 160,108 covers neither box entirely, yet both are taken: touching is
  // enough. TBOX5 lies outside but stays first, because Shift adds to what was selected.
  EXPECT_EQ(Selected(), (std::vector<std::string>{"TBOX5", "RBOX3", "RBOX4", "ARROW6"}));
  EXPECT_EQ(changes, 1);
  // A band opens as an empty rectangle at the point where the drag began, 3 pixels right of the
  // press at 110.
  EXPECT_EQ(bands.front(), "+113,101,113,101");
  EXPECT_EQ(bands.back(), "-113,101,160,108");
  model.Selection().ClearSilently();
  // Band from bottom-right to top-left over the second box only.
  DragFrom(175, 115, 165, 95);
  // The band starts at 172,115 and ends at 165,95, so its corners have to be put in order before
  // spots are compared with it. The arrow ends at 152 and is not touched.
  EXPECT_EQ(Selected(), (std::vector<std::string>{"RBOX4"}));
}

TEST_F(ToolTest, BandSelectToolAlwaysReplaces) {
  TMouseRectSelTool tool;
  Wire(tool);
  tool.OnBand = RecordBands();
  model.Selection().Add(N("TBOX5"));
  // Shift is held and the text box is selected, yet it is gone afterwards: this tool does not add
  // with Shift as the pointer tool does. The band 98,95 to 125,112 meets RBOX3 and the left end of
  // the arrow.
  DragFrom(95, 95, 125, 112, ssShift);
  EXPECT_EQ(Selected(), (std::vector<std::string>{"RBOX3", "ARROW6"}));
  ClickAt(155, 105);  // a click adds as the select tool's press
  EXPECT_EQ(Selected(), (std::vector<std::string>{"RBOX3", "ARROW6", "RBOX4"}));
}

TEST_F(ToolTest, SelectToolAddsAndLeftPressRemoves) {
  TMouseSelectTool tool;
  Wire(tool);
  ClickAt(105, 105);
  ClickAt(155, 105);
  EXPECT_EQ(Selected(), (std::vector<std::string>{"RBOX3", "RBOX4"}));
  ClickAt(105, 105, 0, mbRight);  // right press on a selected element keeps it
  // A left press on a selected element removes it, with no Shift needed, whereas the right press
  // one line above left RBOX3 selected.
  ClickAt(155, 105);
  EXPECT_EQ(Selected(), (std::vector<std::string>{"RBOX3"}));
  std::vector<TToolCursor> cursors;
  // Attached after the clicks, so only the cursors of the two hover moves are recorded: Cross over
  // an element, Default over empty space.
  tool.OnCursor = [&](TToolCursor c) { cursors.push_back(c); };
  mouser.MouseMove(0, 130, 100);
  mouser.MouseMove(0, 30, 30);
  EXPECT_EQ(cursors, (std::vector<TToolCursor>{TToolCursor::Cross, TToolCursor::Default}));
}

TEST_F(ToolTest, DragToolPicksBoxesOnlyAndLeavesArrowBends) {
  TMouseDragTool tool;
  Wire(tool);
  tool.SetTransforms(toScreen, toWorld);
  ClickAt(130, 100);  // an arrow is not taken
  EXPECT_TRUE(Selected().empty());
  model.Selection().Add(N("ARROW6"));
  DragFrom(105, 105, 128, 105);  // press on the box replaces the selection
  EXPECT_EQ(Selected(), (std::vector<std::string>{"RBOX3"}));
  // The drag ran from 108 to 128, 20 pixels or 2 world units; counted from the press it would have
  // been 2.3.
  EXPECT_EQ(Attr("RBOX3", "X"), "2");
  model.Selection().Add(N("ARROW6"));
  // The spot of RBOX3 still lies at 100 to 120 although the box is now at X=2, so the same press
  // point hits it again.
  DragFrom(105, 105, 128, 105);
  // Unlike the pointer tool, this one leaves the bend points alone, even while the arrow is part
  // of the selection.
  EXPECT_EQ(Attr("ARROW6", "CONTROLPOINTS"), "3 4");
  std::vector<TToolCursor> cursors;
  tool.OnCursor = [&](TToolCursor c) { cursors.push_back(c); };
  // The cursor follows the same rule as the press: the text box can be dragged and shows SizeAll,
  // the arrow cannot and shows Default.
  mouser.MouseMove(0, 105, 155);
  mouser.MouseMove(0, 130, 100);
  EXPECT_EQ(cursors, (std::vector<TToolCursor>{TToolCursor::SizeAll, TToolCursor::Default}));
}

TEST_F(ToolTest, SpotClickToolSeparatesTaggedElementsFromTheRest) {
  TSpotClickTool tool;
  Wire(tool);
  // Decides which handler is called: an element with this tag goes to OnSpotClick, and another
  // element or empty space goes to OnOtherClick.
  tool.TagText = "RBOX";
  std::vector<std::string> seen;
  tool.OnSpotClick = [&](TMouseTool *, TDataObject *e) { seen.push_back("spot " + e->GetOID()); };
  // The element is null when the click hits nothing, so a handler has to test it before use.
  tool.OnOtherClick = [&](TMouseTool *, TDataObject *e) { seen.push_back("other " + (e ? e->GetOID() : "-")); };
  ClickAt(105, 105);
  ClickAt(130, 100);
  ClickAt(195, 15);
  ClickAt(5, 5);
  std::vector<std::string> expected{"spot RBOX3", "other ARROW6", "other ELEMENTGROUP7", "other -"};
  EXPECT_EQ(seen, expected);
}

TEST_F(ToolTest, ClickToolReportsWorldPointForAnyButton) {
  TClickTool tool;
  // This tool is not connected through Wire: it needs neither model nor spotter, only the
  // transform. Pixel 130,80 becomes world 3,2.
  tool.ScreenToWorld = toWorld;
  mouser.SetTool(&tool);
  std::vector<TRPoint> points;
  tool.OnWorldClick = [&](TMouseTool *, const TRPoint &p) { points.push_back(p); };
  ClickAt(130, 80);
  ClickAt(100, 100, 0, mbRight);
  EXPECT_EQ(points, (std::vector<TRPoint>{{3, 2}, {0, 0}}));
}

TEST_F(ToolTest, LiveToolSelectsTaskBoxesAndBandsOnlyFromNothing) {
  TMouseLiveTool tool;
  Wire(tool);
  tool.OnBand = RecordBands();
  ClickAt(130, 100);  // arrows are never selected
  EXPECT_TRUE(Selected().empty());
  // The band reaches the text box and the arrow as well, but only the two RBOX elements are taken.
  DragFrom(95, 95, 200, 165);  // the band takes RBOX elements only
  EXPECT_EQ(Selected(), (std::vector<std::string>{"RBOX3", "RBOX4"}));
  bands.clear();
  // The press is on a selected box, yet the tool neither moves it nor opens a band. X of RBOX3
  // stays 0 and no outline call is recorded.
  DragFrom(105, 105, 140, 140);  // with a selection nothing happens
  EXPECT_TRUE(bands.empty());
  EXPECT_EQ(Attr("RBOX3", "X"), "0");
  // Both boxes are selected here, so Shift-click removes RBOX4; the plain click after it replaces
  // RBOX3 by RBOX4.
  ClickAt(155, 105, ssShift);
  EXPECT_EQ(Selected(), (std::vector<std::string>{"RBOX3"}));
  ClickAt(155, 105);
  EXPECT_EQ(Selected(), (std::vector<std::string>{"RBOX4"}));
  ClickAt(5, 5);
  EXPECT_TRUE(Selected().empty());
}

TEST_F(ToolTest, CancelDuringADragErasesTheOutlineAndMovesNothing) {
  TMouseArrowTool tool;
  Wire(tool);
  tool.SetTransforms(toScreen, toWorld);
  tool.SetOnBand(RecordBands());
  int cancels = 0;
  tool.OnCancel = [&](TMouseTool *, int, int) { ++cancels; };
  ClickAt(105, 105);
  mouser.MouseDown(mbLeft, 0, 105, 105);
  // Five pixels from the press, so the drag has begun and its outline is drawn before the cancel.
  mouser.MouseMove(0, 110, 105);
  mouser.Cancel();
  mouser.MouseMove(0, 140, 105);
  // Released 30 pixels from where the drag began, which would be 3 world units. X must still be 0,
  // so the later events may not complete the move.
  mouser.MouseUp(mbLeft, 0, 140, 105);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(Attr("RBOX3", "X"), "0");
  // One draw and one erase of the same rectangle: after the cancel the move to 140 draws no
  // further outline, and the erase is not repeated.
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_EQ(bands[0].substr(1), bands[1].substr(1));
  EXPECT_EQ(bands[1][0], '-');
}

}  // namespace
