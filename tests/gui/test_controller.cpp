// The view controller on the example document, driven through the paint
// widget with real mouse events (offscreen).
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTest>

#include "model/base/dbg.h"
#include "model/base/messagebox.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrview.h"
#include "qt/draggers.h"
#include "scratch_options.h"
#include "views/controller.h"
#include "views/livecontroller.h"
#include "views/painter.h"
#include "views/renderer.h"
#include "views/viewpaintbox.h"

namespace {

// Stands in for the real error display: the texts are kept in order in Shown, so a test can
// compare the whole vector and thereby also catch a message shown twice.
class TRecordingMessageBox : public IMessageBox {
public:
  std::vector<std::string> Shown;
  void ShowError(const std::string &text) override { Shown.push_back(text); }
};

// VDR_SOURCE_DIR comes from the build as a string literal, so the path does not depend on the
// directory the tests are started from.
std::string ExamplePath() { return std::string(VDR_SOURCE_DIR) + "/examples/orders.qvl"; }

// Builds the whole chain from mouse event to picture: the paint box passes events to the
// controller, the controller works on the model and renders a bitmap, and OnPaint hands that
// bitmap back to the box. The tests send events at one end and check the document, the selection,
// the bitmap and the repaint count.
class ControllerTest : public ::testing::Test {
protected:
  // The order matters. The message box is installed before the load, so that an error there is
  // recorded, and OnPaint is set before the data object and activation, so that pictures painted
  // from then on reach the box and are counted. A failed load leaves SetUp early and the test body
  // is skipped.
  void SetUp() override {
    RegisterDataClasses();
    SetMessageBox(&messages);
    ASSERT_TRUE(model.LoadFromFile(ExamplePath()));
    controller = MakeController();
    controller->SetDataModel(&model);
    BindPaintBox(*controller, box);
    controller->OnPaint = [this](TController *, const QImage &) {
      ++paints;
      box.SetPicture(controller->Bitmap());
    };
    // The wrapper View() returns lives only until the end of this statement; its unique_ptr then
    // deletes it.
    controller->SetDataObject(View().get());
    controller->SetActive(true);
    box.show();
  }
  // Also runs after a failed SetUp, where controller may still be null; reset() accepts that. The
  // message box is taken out last because messages is a member and dies with the fixture, after
  // which the installed pointer would dangle.
  void TearDown() override {
    controller.reset();
    SetMessageBox(nullptr);
  }
  // Called from SetUp and not from a constructor, because a virtual call in the base constructor
  // would not reach the override of a derived fixture.
  virtual std::unique_ptr<TController> MakeController() { return std::make_unique<TController>(); }

  // Looks the node up by its OID on every call and returns a new wrapper that the caller owns.
  // Tests call it again after an undo instead of keeping a wrapper, since an undo parses the
  // document anew and old nodes no longer belong to it.
  std::unique_ptr<TZQRView> View() { return As<TZQRView>(model.ObjectForNode(model.FindNodeByOID("VIEW75"))); }
  std::unique_ptr<TBoxObject> Box(const std::string &oid) {
    return As<TBoxObject>(model.ObjectForNode(model.FindNodeByOID(oid)));
  }
  TRect ScreenRect(const std::string &oid) { return controller->GetBoxScreenRect(Box(oid).get()); }
  // A pixel inside the box, clear of its texts.
  QPoint Inside(const std::string &oid) {
    TRect r = ScreenRect(oid);
    return QPoint(r.Left + 2, r.Bottom - 3);
  }
  QPoint Centre(const std::string &oid) {
    TRect r = ScreenRect(oid);
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  // Reads the controller's bitmap, not the widget, so a check sees what was last rendered. Code
  // that changes the view without a repaint still finds the old colour here.
  QColor PixelAt(const QPoint &p) { return controller->Bitmap().pixelColor(p); }
  // Gives the OIDs in selection order, so comparing with a vector checks count, members and order
  // at once.
  std::vector<std::string> Selected() {
    std::vector<std::string> out;
    for (auto n : model.Selection().Nodes()) out.push_back(GetStrAttr(n, "OID"));
    return out;
  }
  size_t ArrowCount() { return View()->ChildNodes("ARROWS", "ARROW").size(); }
  void Click(const QPoint &p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mouseClick(&box, Qt::LeftButton, mods, p);
  }

  // Members are destroyed in reverse order of declaration: the scratch options come first here and
  // so outlive the model, the paint box and the controller.
  TScratchOptions options{"controller"};
  TRecordingMessageBox messages;
  TZQRDataModel model;
  TViewPaintBox box;
  std::unique_ptr<TController> controller;
  int paints = 0;
};

// A tool mode doubles as the index of its tool. tmNone has no tool, so selecting it leaves the
// mouser with a null tool, which event code has to allow for.
TEST_F(ControllerTest, ToolTableHoldsTheToolsByNumberAndStartsWithTheDragTool) {
  EXPECT_EQ(controller->GetToolMode(), tmDrag);
  EXPECT_EQ(controller->Mouser().Tool(), controller->GetTool(tmDrag));
  EXPECT_EQ(controller->GetTool(tmNone), nullptr);
  EXPECT_NE(dynamic_cast<TMouseArrowTool *>(controller->GetTool(tmPointer)), nullptr);
  EXPECT_NE(dynamic_cast<TMouseSelectTool *>(controller->GetTool(tmSelect)), nullptr);
  EXPECT_NE(dynamic_cast<TMouseRectSelTool *>(controller->GetTool(tmBandSelect)), nullptr);
  EXPECT_NE(dynamic_cast<TMouseDragTool *>(controller->GetTool(tmDrag)), nullptr);
  EXPECT_NE(dynamic_cast<TClickTool *>(controller->GetTool(tmTextBox)), nullptr);
  EXPECT_EQ(dynamic_cast<TSpotClickTool *>(controller->GetTool(tmConnect))->TagText, "RBOX");
  EXPECT_NE(dynamic_cast<TClickTool *>(controller->GetTool(tmRefBox)), nullptr);
  EXPECT_NE(dynamic_cast<TClickTool *>(controller->GetTool(tmConstantBox)), nullptr);
  EXPECT_EQ(controller->GetTool(tmConstantBox)->Model(), nullptr);
  EXPECT_EQ(controller->GetTool(tmRefBox)->Model(), &model);
  controller->SetToolMode(tmNone);
  EXPECT_EQ(controller->Mouser().Tool(), nullptr);
}

TEST_F(ControllerTest, ZoomIsClampedAndZoomToFitTakesTheSmallerRatioAndKeepsTheZoomForAnEmptyExtent) {
  struct TCase {
    TRRect rect;
    int w, h;
    double expected;
  } cases[] = {
      {{0, 0, 10, 5}, 400, 300, 36.8},      // min(368 / 10, 268 / 5)
      {{2, 3, 2, 3}, 400, 300, 36.8},       // no extent: as before
      {{-4, 1, -4, 1}, 40, 30, 36.8},
      {{0, 0, 5, 10}, 800, 300, 26.8},      // tall in a wide client: the height decides
      {{0, 0, 10, 0}, 400, 300, 36.8},      // a line: only its width counts
      {{1, 1, 1.1, 1.05}, 400, 300, 100},   // a tiny selection
      {{0, 0, 100, 100}, 100, 100, 5},      // too big
  };
  // The cases share one controller and depend on their order: the two rows without extent expect
  // 36.8 only because the first row set it. 32 pixels come off both client sides before dividing,
  // so 800 x 300 for a 5 x 10 extent gives min(768 / 5, 268 / 10) = 26.8. The results then stay
  // within 5 to 100: 368 / 0.1 is cut to 100, and 68 / 100 is raised to 5.
  for (const auto &c : cases) {
    controller->ZoomToFit(c.rect, c.w, c.h);
    EXPECT_NEAR(controller->GetZoom().x, c.expected, 1e-9);
    EXPECT_NEAR(controller->GetZoom().y, c.expected, 1e-9);
  }
  // The axes are clamped separately: 2 becomes 5 and 500 becomes 100. The text scale checked below
  // is 100, so it follows the vertical zoom and not the horizontal one.
  controller->SetZoom(2, 500);
  EXPECT_EQ(controller->GetZoom().x, 5);
  EXPECT_EQ(controller->GetZoom().y, 100);
  EXPECT_EQ(controller->FontSize(), 33);
  EXPECT_EQ(controller->TextLayout().Scale(), 100);
  controller->ResetZoom();
  EXPECT_EQ(controller->GetZoom().x, 30);
}

TEST_F(ControllerTest, BusyFlagIsClearedWhenAToolThrowsAndNestedEventsAreIgnored) {
  controller->SetToolMode(tmRefBox);
  int nested = 0;
  // Runs inside MouseUp, while the controller is busy. It tries a nested press first and then
  // throws, so a single click covers both the guard against re-entry and the cleanup after an
  // exception.
  controller->OnNewRefBox = [&](TController *c, TRefBoxObject *) {
    EXPECT_TRUE(c->IsBusy());
    // A press arriving while the click is handled (a modal box pumping
    // events) is dropped: had it been handled, it would have ended busy.
    c->MouseDown(mbLeft, 0, 5, 5);
    EXPECT_TRUE(c->IsBusy());
    ++nested;
    throw std::runtime_error("refused");
  };
  QPoint p = Inside("RBOX130");
  const size_t boxes = View()->ChildNodes("BOXES", "RBOX").size();
  // The events go straight to the controller, not through the widget, so the exception comes back
  // to EXPECT_THROW and does not have to cross Qt's event delivery.
  controller->MouseDown(mbLeft, 0, p.x(), p.y());
  EXPECT_THROW(controller->MouseUp(mbLeft, 0, p.x(), p.y()), std::runtime_error);
  EXPECT_EQ(View()->ChildNodes("BOXES", "RBOX").size(), boxes) << "the refused box is gone";
  EXPECT_EQ(nested, 1);
  EXPECT_FALSE(controller->IsBusy());
  EXPECT_FALSE(controller->Mouser().Pressed());
  // With the handler gone the same click runs to its end. It shows that the exception left neither
  // the busy flag nor a pressed button behind to block the next gesture.
  controller->OnNewRefBox = nullptr;
  controller->MouseDown(mbLeft, 0, p.x(), p.y());
  controller->MouseUp(mbLeft, 0, p.x(), p.y());
  EXPECT_FALSE(controller->IsBusy());
}

TEST_F(ControllerTest, ClickSelectsDragMovesByTheWorldDistanceWithOneRepaintPerEvent) {
  controller->SetToolMode(tmPointer);
  const QPoint p = Inside("RBOX130");
  // Painting during SetUp has already raised the counter, so it is set to zero right before the
  // gesture being measured.
  paints = 0;
  Click(p);
  EXPECT_EQ(Selected(), (std::vector<std::string>{"RBOX130"}));
  EXPECT_EQ(paints, 2) << "the press and the release each repaint once";
  EXPECT_EQ(PixelAt(p), QColor(255, 255, 0));

  const double x0 = Box("RBOX130")->GetX(), y0 = Box("RBOX130")->GetY();
  paints = 0;
  QTest::mousePress(&box, Qt::LeftButton, Qt::NoModifier, p);
  // The pointer travels 33 pixels, which at 30 pixels a unit would be 1.1 units, yet the box is
  // expected to move by exactly 1.0. Changing these offsets therefore changes the expected
  // distance in a way that is not plain division.
  QTest::mouseMove(&box, p + QPoint(3, 0));
  QTest::mouseMove(&box, p + QPoint(18, 0));
  QTest::mouseMove(&box, p + QPoint(33, 0));
  EXPECT_TRUE(controller->BandVisible()) << "the outline follows the pointer";
  EXPECT_EQ(box.Bands().size(), 1u);
  // A look at the selected box under its drag outline.
  box.grab().save(QString::fromUtf8(VDR_BINARY_DIR "/controller_drag.png"));
  QTest::mouseRelease(&box, Qt::LeftButton, Qt::NoModifier, p + QPoint(33, 0));
  EXPECT_DOUBLE_EQ(Box("RBOX130")->GetX() - x0, 1.0);
  EXPECT_DOUBLE_EQ(Box("RBOX130")->GetY(), y0);
  // The box is selected already, so the press changes nothing visible and adds no repaint, unlike
  // the first click above, which needed two.
  EXPECT_EQ(paints, 1) << "one repaint for the release, none for the moves";
  EXPECT_TRUE(box.Bands().empty());
  // Inside() is asked again because the box has moved; p now refers to its old place.
  EXPECT_EQ(PixelAt(Inside("RBOX130")), QColor(255, 255, 0));
}

TEST_F(ControllerTest, ConnectToolJoinsOutputToInputAndRefusesASecondBinding) {
  controller->SetToolMode(tmConnect);
  const size_t before = ArrowCount();
  // The first click picks the source and the second the target, which end up in ID1 and ID2. The
  // selection is empty afterwards, so the next pair of clicks starts afresh.
  Click(Centre("RBOX136"));
  Click(Centre("RBOX141"));
  ASSERT_EQ(ArrowCount(), before + 1);
  pugi::xml_node arrow = View()->ChildNodes("ARROWS", "ARROW").back();
  EXPECT_EQ(GetStrAttr(arrow, "ID1"), "RBOX136");
  EXPECT_EQ(GetStrAttr(arrow, "ID2"), "RBOX141");
  EXPECT_TRUE(Selected().empty());

  // The constant onto the input that reads the output of "Fetch".
  const size_t lines = Dbg().LineCount();
  Click(Centre("RBOX144"));
  Click(Centre("RBOX134"));
  EXPECT_EQ(ArrowCount(), before + 1);
  EXPECT_EQ(messages.Shown, (std::vector<std::string>{"A binding for this parameter already exists"}));
  bool logged = false;
  // The log is shared by the whole process and may hold the same text from another test. Only
  // lines after the count taken before the clicks are searched.
  std::vector<std::string> log = Dbg().Lines();
  for (size_t i = lines; i < log.size(); ++i)
    logged |= log[i] == "[DFWAA] A binding for this parameter already exists";
  EXPECT_TRUE(logged);
}

TEST_F(ControllerTest, ConnectToolTreatsArrowsAndEmptySpaceAsNothing) {
  controller->SetToolMode(tmConnect);
  const size_t before = ArrowCount();
  // Twice the same box: no arrow, nothing selected.
  Click(Centre("RBOX136"));
  Click(Centre("RBOX136"));
  EXPECT_EQ(ArrowCount(), before);
  EXPECT_TRUE(Selected().empty());
  // A box, then an arrow: the arrow counts as empty space.
  Click(Centre("RBOX136"));
  // Finds a point on the arrow from its two end boxes: halfway between their centres across, and
  // halfway down the gap from the bottom of the upper box to the top of the lower one. The
  // assertion after it stops the test if the example is rearranged and the point misses the arrow,
  // since a click on empty space would pass for the wrong reason.
  TRect a = ScreenRect("RBOX128"), b = ScreenRect("RBOX131");
  QPoint onArrow(((a.Left + a.Right) / 2 + (b.Left + b.Right) / 2) / 2, (a.Bottom + b.Top) / 2);
  ASSERT_EQ(GetStrAttr(controller->Spotter().FindAt(TPoint{onArrow.x(), onArrow.y()}), "OID"), "ARROW146");
  Click(onArrow);
  EXPECT_EQ(ArrowCount(), before);
  EXPECT_TRUE(Selected().empty());
}

TEST_F(ControllerTest, CancelledConstantLeavesNothingAndAnAnsweredOneStays) {
  controller->SetToolMode(tmConstantBox);
  const size_t boxes = View()->ChildNodes("BOXES", "RBOX").size();
  // The new box exists while the handler runs. Returning without giving it a reference counts as
  // cancelling, and the box is removed again; the second handler sets one, and its box stays.
  controller->OnNewConstantBox = [](TController *, TRefBoxObject *) {};
  Click(QPoint(20, 20));
  EXPECT_EQ(View()->ChildNodes("BOXES", "RBOX").size(), boxes);
  controller->OnNewConstantBox = [](TController *, TRefBoxObject *b) { b->SetRef("CONST143"); };
  Click(QPoint(20, 20));
  ASSERT_EQ(View()->ChildNodes("BOXES", "RBOX").size(), boxes + 1);
  pugi::xml_node added = View()->ChildNodes("BOXES", "RBOX").back();
  EXPECT_EQ(GetIntAttr(added, "TYPE"), bkConstant);
}

TEST_F(ControllerTest, DoubleClickEndsInThePointersCancel) {
  controller->SetToolMode(tmPointer);
  std::vector<TPoint> cancels;
  controller->OnPointerCancel = [&](TMouseTool *, const TPoint &p) { cancels.push_back(p); };
  const QPoint p = Inside("RBOX137");
  // Qt sends press, release, double click (in place of the second press), release.
  QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, p);
  QTest::mouseDClick(&box, Qt::LeftButton, Qt::NoModifier, p);
  QTest::mouseRelease(&box, Qt::LeftButton, Qt::NoModifier, p);
  // Exactly one cancel is expected, at the place of the double click; the plain click before it
  // must not report one.
  EXPECT_EQ(cancels, (std::vector<TPoint>{{p.x(), p.y()}}));
  EXPECT_EQ(Selected(), (std::vector<std::string>{"RBOX137"}));
  Click(Inside("RBOX130"));
  EXPECT_EQ(Selected(), (std::vector<std::string>{"RBOX130"})) << "the next gesture is normal";
}

TEST_F(ControllerTest, LayoutIsOneUndoableStep) {
  const std::string before = model.GetXML();
  const double x = Box("RBOX130")->GetX(), y = Box("RBOX130")->GetY();
  controller->ApplyLayout("LAYOUT_HIERARCHY");
  EXPECT_TRUE(Box("RBOX130")->GetX() != x || Box("RBOX130")->GetY() != y);
  EXPECT_NE(model.GetXML(), before);
  ASSERT_TRUE(model.Undo());
  EXPECT_EQ(model.GetXML(), before);
  // A single Undo has to empty the history. If the layout took a snapshot for every box it moves,
  // the document would need several steps to return and CanUndo() would still be true.
  EXPECT_FALSE(model.CanUndo());
  // The picture follows the restored document at the next mouse event,
  // before a hover looks anything up.
  controller->SetToolMode(tmConnect);
  // Counted after the undo and the tool change, so the one extra repaint belongs to the mouse move
  // alone.
  const int paintsBefore = paints;
  controller->MouseMove(0, 3, 3);
  EXPECT_EQ(paints, paintsBefore + 1);
  controller->SetToolMode(tmPointer);
  Click(Inside("RBOX130"));
  EXPECT_EQ(Selected(), (std::vector<std::string>{"RBOX130"}));
}

TEST_F(ControllerTest, GroupAndUngroupAreUndoableSteps) {
  model.Selection().Add(model.FindNodeByOID("RBOX130"));
  model.Selection().Add(model.FindNodeByOID("RBOX133"));
  const std::string before = model.GetXML();
  controller->GroupCommand("GROUP");
  ASSERT_EQ(View()->ChildNodes("ELEMENTGROUPS", "ELEMENTGROUP").size(), 1u);
  // A click on a grouped box selects the group.
  controller->SetToolMode(tmPointer);
  Click(Inside("RBOX130"));
  ASSERT_EQ(model.Selection().Count(), 1u);
  EXPECT_STREQ(model.Selection().Item(0).name(), "ELEMENTGROUP");
  controller->GroupCommand("UNGROUP");
  EXPECT_TRUE(View()->ChildNodes("ELEMENTGROUPS", "ELEMENTGROUP").empty());
  // Two undos, one for UNGROUP and one for GROUP, bring back the starting text. The click in
  // between changes only the selection and must not add a step, or two would not be enough.
  ASSERT_TRUE(model.Undo());
  ASSERT_TRUE(model.Undo());
  EXPECT_EQ(model.GetXML(), before);
  controller->GroupCommand("group");  // names compare with case: only the snapshot
  EXPECT_TRUE(model.CanUndo());
  EXPECT_EQ(model.GetXML(), before);
}

TEST_F(ControllerTest, CopyImageLeavesSvgAndPngAndTheScreenMappingAlone) {
  controller->SetToolMode(tmPointer);
  const QPoint p = Inside("RBOX133");
  Click(p);
  ASSERT_EQ(Selected(), (std::vector<std::string>{"RBOX133"}));
  // Empties the selection, so that finding RBOX133 selected after the copy proves that the later
  // click at the same pixel hit it.
  model.Selection().ClearAndNotify();
  const int paintsBefore = paints;
  controller->CopyToClipboard();
  const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  ASSERT_TRUE(mime->hasFormat("image/svg+xml"));
  EXPECT_TRUE(mime->data("image/svg+xml").contains("Orders - DataFlow"));
  QImage png = qvariant_cast<QImage>(mime->imageData());
  // The content rectangle grown by 0.5 and by 0.5 more at the top, at zoom 30.
  TRRect content = View()->GetPaperRect();
  // Half a unit is added on both sides, and another half at the top, hence + 1.0 across and + 1.5
  // down. Content of 10 x 5 units gives 11 * 30 + 1 = 331 by 6.5 * 30 + 1 = 196 pixels; the last
  // pixel makes room for the closing edge.
  const int w = static_cast<int>(std::nearbyint((content.x2 - content.x1 + 1.0) * 30)) + 1;
  const int h = static_cast<int>(std::nearbyint((content.y2 - content.y1 + 1.5) * 30)) + 1;
  EXPECT_EQ(png.size(), QSize(w, h));
  EXPECT_EQ(paints, paintsBefore) << "the screen picture is not repainted";

  // Clicks still hit what is on screen, and new boxes land where clicked.
  Click(p);
  EXPECT_EQ(Selected(), (std::vector<std::string>{"RBOX133"}));
  controller->SetToolMode(tmTextBox);
  const QPoint q(40, 50);
  const TRPoint expected = controller->BitmapRenderer().ScreenToWorld(TPoint{q.x(), q.y()});
  Click(q);
  pugi::xml_node text = View()->ChildNodes("BOXES", "TBOX").back();
  // X is that of the clicked point, while the stored Y is 1.5 units more: a click at world (2, 3)
  // gives a box with X = 2 and Y = 4.5.
  EXPECT_NEAR(GetFloatAttr(text, "X"), expected.x, 1e-9);
  EXPECT_NEAR(GetFloatAttr(text, "Y"), expected.y + 1.5, 1e-9);
  EXPECT_EQ(GetStrAttr(text, "TEXT"), "Text");
}

// ---------------------------------------------------------------- live view

const char *const kLive =
    R"(<ZQR><PROCS><PROCESS POID="1" NAME="Orders"><INSTANCES>)"
    R"(<INSTANCE POID="1" TOID="0" IOID="12" NAME="Orders" STATE="3"><TASKS>)"
    R"(<ACTY POID="1" TOID="1" IOID="12" NAME="Fetch" STATE="4"/>)"
    R"(<ACTY POID="1" TOID="2" IOID="12" NAME="Price" STATE="3"/>)"
    R"(</TASKS></INSTANCE></INSTANCES></PROCESS></PROCS></ZQR>)";

class LiveControllerTest : public ControllerTest {
protected:
  std::unique_ptr<TController> MakeController() override { return std::make_unique<TLiveController>(); }
  // The cast is unchecked and relies on MakeController() above, which SetUp calls to fill
  // controller.
  TLiveController &Live() { return static_cast<TLiveController &>(*controller); }
};

TEST_F(LiveControllerTest, TasksPaintInTheirStateColoursAndMissingOnesLightGrey) {
  RegisterLiveDataClasses();
  TZQRLiveDataModel live;
  ASSERT_TRUE(live.SetXMLText(kLive));
  pugi::xml_node node = live.DocumentElement().select_node("//INSTANCE").node();
  auto instance = As<TZQRLiveTimedObject>(live.ObjectForNode(node));
  ASSERT_TRUE(instance);
  controller->SetToolMode(tmPointer);
  // The template's view carries each task box's name, as published.
  for (pugi::xml_node b : View()->ChildNodes("BOXES", "RBOX")) As<TRefBoxObject>(model.ObjectForNode(b))->FillLabel();
  // kLive lists Fetch with STATE 4 and Price with STATE 3 but has no Sum, so the three boxes cover
  // a finished, a running and a missing task. The fill of Sum is read before the instance is
  // attached, to have the designed colour for comparison.
  const QPoint fetch = Inside("RBOX130"), sum = Inside("RBOX137");
  const QColor designFill = PixelAt(sum);
  Live().SetLiveObject(instance.get());
  controller->Repaint();
  EXPECT_EQ(PixelAt(Inside("RBOX130")), QColor(0, 0, 255)) << "Fetch finished";
  EXPECT_EQ(PixelAt(Inside("RBOX133")), QColor(255, 210, 5)) << "Price running";
  EXPECT_EQ(PixelAt(Inside("RBOX137")), QColor(240, 240, 240)) << "Sum is not in the instance";
  EXPECT_NE(PixelAt(sum), designFill);
  controller->Bitmap().save(QString::fromUtf8(VDR_BINARY_DIR "/controller_live.png"));
  TRect r = ScreenRect("RBOX130");
  // The pixel on the left edge belongs to the outline; Inside() lies two pixels further in, on the
  // fill.
  EXPECT_EQ(PixelAt(QPoint(r.Left, (r.Top + r.Bottom) / 2)), QColor(0, 0, 127)) << "dark blue outline";

  // Task boxes can be selected, never moved; arrows are never selected.
  Click(fetch);
  EXPECT_EQ(Selected(), (std::vector<std::string>{"RBOX130"}));
  EXPECT_EQ(PixelAt(fetch), QColor(255, 255, 0));
  const double x = Box("RBOX130")->GetX();
  // The same kind of gesture moves a box under the plain controller. The comparison below is exact
  // because X must not be written at all.
  QTest::mousePress(&box, Qt::LeftButton, Qt::NoModifier, fetch);
  QTest::mouseMove(&box, fetch + QPoint(30, 0));
  QTest::mouseMove(&box, fetch + QPoint(60, 0));
  QTest::mouseRelease(&box, Qt::LeftButton, Qt::NoModifier, fetch + QPoint(60, 0));
  EXPECT_EQ(Box("RBOX130")->GetX(), x);

  // The instance and its model are locals and are destroyed before TearDown resets the controller,
  // so the controller has to let go of the instance here.
  Live().SetLiveObject(nullptr);
  model.Selection().ClearAndNotify();
  EXPECT_EQ(PixelAt(sum), designFill) << "without an instance the view looks as designed";
}

}  // namespace

namespace {

TEST(Draggers, CarryElementsByIdentityAndFindThemAgain) {
  RegisterDataClasses();
  TZQRDataModel model;
  ASSERT_TRUE(model.LoadFromFile(ExamplePath()));
  auto task = model.ObjectForNode(model.FindNodeByOID("ACTIVITY112"));
  TDataObjectDragger one(task.get());
  EXPECT_TRUE(one.hasFormat(TDataObjectDragger::MimeType));
  EXPECT_EQ(one.OID(), "ACTIVITY112");
  ASSERT_TRUE(one.Object());
  EXPECT_EQ(one.Object()->GetOID(), "ACTIVITY112");

  TListSelectionDragger list(&model, {{"Fetch", model.FindNodeByOID("ACTIVITY112")},
                                      {"Price", model.FindNodeByOID("ACTIVITY114")}});
  EXPECT_EQ(list.text(), QString("Fetch\nPrice"));
  ASSERT_EQ(list.Nodes().size(), 2u);
  // After an undo the document is parsed anew: the payload still finds them.
  model.Snapshot();
  // Nodes() has to search the new document for the elements, because the nodes passed to the
  // constructor belong to the one the undo replaced. Their order is kept, so index 1 is still
  // Price.
  ASSERT_TRUE(model.Undo());
  ASSERT_EQ(list.Nodes().size(), 2u);
  EXPECT_EQ(GetStrAttr(list.Nodes()[1], "NAME"), "Price");
  auto again = model.ObjectForNode(model.FindNodeByOID("ACTIVITY114"));
  model.DeleteObject(again.get());
  // An element that has since been deleted is left out of the result, not returned as an empty
  // node, so callers may get fewer nodes than were dragged.
  EXPECT_EQ(list.Nodes().size(), 1u);
}

}  // namespace
