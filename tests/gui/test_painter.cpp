// The painter on the example document: colours, spots, texts and pictures.
#include <QBuffer>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPalette>

#include "model/base/dbg.h"
#include "model/base/jobmgr.h"
#include "model/zqr/zqrlive.h"
#include "paint_support.h"
#include "views/jobpainter.h"
#include "views/livepainter.h"

namespace {

const char *const OrdersControlFlow = "VIEW74";
const char *const OrdersDataFlow = "VIEW75";

class PainterTest : public TPaintTest {};

TEST_F(PainterTest, PictureSizeFollowsExtentAndZoom) {
  struct TFixed : TDrawable {
    TRPoint GetMinCorner() override { return TRPoint{-5, -3}; }
    TRPoint GetMaxCorner() override { return TRPoint{5, 3}; }
    void Paint(QPainter &, TSpotter *) override { ++paints; }
    void Prepare() override {}
    int paints = 0;
  } fixed;
  FRenderer.Render(fixed);
  EXPECT_EQ(FRenderer.Bitmap().size(), QSize(301, 181));
  EXPECT_EQ(fixed.paints, 1);
  EXPECT_EQ(FRenderer.WorldToScreen(TRPoint{0, 0}), (TPoint{150, 90}));
}

TEST_F(PainterTest, ExtentHoldsTheMinimumPaperGrownByTwoAndAHalf) {
  TPainter painter;
  Render(painter, OrdersDataFlow);
  EXPECT_DOUBLE_EQ(painter.GetMinCorner().x, -17.5);
  EXPECT_DOUBLE_EQ(painter.GetMaxCorner().y, 17.5);
  EXPECT_EQ(FRenderer.Bitmap().size(), QSize(35 * 30 + 1, 35 * 30 + 1));
  EXPECT_TRUE(painter.HasPainted());
}

TEST_F(PainterTest, SelectedTaskBoxIsFilledInTheSelectionColour) {
  TPainter painter;
  FModel.Selection().Add(Node("RBOX133"));
  Render(painter, OrdersDataFlow);
  TRect price = BoxRect("RBOX133");
  TRect fetch = BoxRect("RBOX130");
  EXPECT_TRUE(IsColor(Pixel(price.Left + 2, price.Top + 2), 255, 255, 0));
  EXPECT_TRUE(IsColor(Pixel(fetch.Left + 2, fetch.Top + 2), 255, 255, 255));
  // The outline is black.
  EXPECT_TRUE(IsColor(Pixel(fetch.Left, (fetch.Top + fetch.Bottom) / 2), 0, 0, 0));
  // Another selection colour from the settings shows at the next paint.
  GetOptions()->SetSelectionColor(0xFF00FF); // $00BBGGRR: magenta
  FRenderer.Render(painter);
  EXPECT_TRUE(IsColor(Pixel(price.Left + 2, price.Top + 2), 255, 0, 255));
}

TEST_F(PainterTest, SpotsFindBoxesNestedBoxesArrowsAndGroups) {
  TPainter painter;
  Render(painter, OrdersDataFlow);
  auto centre = [](const TRect &r) { return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; };
  EXPECT_EQ(FSpotter.FindAt(centre(BoxRect("RBOX133"))), Node("RBOX133"));
  EXPECT_EQ(FSpotter.FindAt(centre(BoxRect("RBOX134"))), Node("RBOX134"));
  EXPECT_EQ(FSpotter.FindAt(centre(BoxRect("RBOX144"))), Node("RBOX144"));
  // The arrow from the constant to the rate parameter, at its middle.
  TRRect fw = As<TBoxObject>(FModel.ObjectForNode(Node("RBOX144")))->GetRect();
  TRRect tw = As<TBoxObject>(FModel.ObjectForNode(Node("RBOX135")))->GetRect();
  TRPoint a, b;
  RRectsBorderPoints(fw, tw, a, b);
  TPoint mid = FRenderer.WorldToScreen(TRPoint{(a.x + b.x) / 2, (a.y + b.y) / 2});
  EXPECT_EQ(FSpotter.FindAt(mid), Node("ARROW148"));

  // Grouped boxes of the control-flow view stand for their group.
  FSpotter.Clear();
  Render(painter, OrdersControlFlow);
  // (The arrow from the first to the last task crosses the middle of the group.)
  TRect grouped = BoxRect("RBOX115");
  EXPECT_EQ(FSpotter.FindAt(TPoint{grouped.Left + 3, grouped.Top + 3}), Node("ELEMENTGROUP127"));
  EXPECT_EQ(FSpotter.FindAt(centre(grouped)), Node("ARROW125"));
  EXPECT_EQ(FSpotter.FindAt(centre(BoxRect("RBOX113"))), Node("RBOX113"));
  EXPECT_FALSE(FSpotter.FindAt(TPoint{2, 2}));
}

TEST_F(PainterTest, SelectedGroupIsHatchedAroundItsBoxesAsTheyAreDrawn) {
  TPainter painter;
  Render(painter, OrdersControlFlow);
  const QImage &bitmap = FRenderer.Bitmap();
  auto yellowAt = [&](int x, int y) { return (bitmap.pixel(x, y) & 0xFFFFFF) == 0xFFFF00; };
  // Selection-coloured pixels within the rectangle, drawn inset pixels
  // inside its edges.
  auto hatched = [&](const TRect &rect, int inset) {
    TRect n;
    NormalizeRect(rect, n);
    int coloured = 0;
    for (int x = n.Left + inset; x < n.Right - inset; ++x)
      for (int y = n.Top + inset; y < n.Bottom - inset; ++y)
        if (yellowAt(x, y)) ++coloured;
    return coloured;
  };
  // The neighbourhood of the group and its members.
  QRect around;
  for (const char *oid : {"ELEMENTGROUP127", "RBOX115", "RBOX117"}) {
    TRect n;
    NormalizeRect(BoxRect(oid), n);
    around |= QRect(QPoint(n.Left, n.Top), QPoint(n.Right, n.Bottom));
  }
  around = around.adjusted(-40, -40, 40, 40).intersected(FRenderer.Bitmap().rect());
  EXPECT_EQ(hatched(TRect{around.left(), around.top(), around.right() + 1, around.bottom() + 1}, 0), 0);
  int spots = FSpotter.Count();
  FModel.Selection().Add(Node("ELEMENTGROUP127"));
  FRenderer.Render(painter);
  EXPECT_EQ(FSpotter.Count(), spots + 1);
  // The members' labels widen them past the rectangle stored with the group.
  const TRect stored = BoxRect("ELEMENTGROUP127");
  ASSERT_GT(BoxRect("RBOX117").Right, std::max(stored.Left, stored.Right));
  // Where the selection colour shows: the hatched rectangle.
  QRect yellow;
  for (int y = around.top(); y <= around.bottom(); ++y)
    for (int x = around.left(); x <= around.right(); ++x)
      if (yellowAt(x, y)) yellow |= QRect(x, y, 1, 1);
  ASSERT_FALSE(yellow.isEmpty());
  for (const char *member : {"RBOX115", "RBOX117"}) {
    TRect m;
    NormalizeRect(BoxRect(member), m);
    EXPECT_TRUE(yellow.contains(QRect(QPoint(m.Left, m.Top), QPoint(m.Right - 1, m.Bottom - 1))))
        << member << " " << m.Left << "," << m.Top << "-" << m.Right << "," << m.Bottom << " outside the hatching "
        << yellow.left() << "," << yellow.top() << "-" << yellow.right() << "," << yellow.bottom();
    // The hatching leaves the box itself clear: its labels stay readable.
    EXPECT_EQ(hatched(m, 1), 0) << member;
  }
  EXPECT_GT(hatched(TRect{yellow.left(), yellow.top(), yellow.right() + 1, yellow.bottom() + 1}, 0), 20);
  // The group is hit wherever it is drawn.
  EXPECT_EQ(FSpotter.FindAt(TPoint{yellow.right() - 1, yellow.center().y()}), Node("ELEMENTGROUP127"));
}

TEST_F(PainterTest, ConditionMarkersAreRangeChecked) {
  TPainter painter;
  pugi::xml_node failed = Node("ARROW125"); // TYPE 3: a red marker at the start
  Render(painter, OrdersControlFlow);
  auto arrowStart = [&](const char *oid) {
    auto arrow = As<TArrowObject>(FModel.ObjectForNode(Node(oid)));
    auto s = arrow->GetSourceBox();
    auto t = arrow->GetTargetBox();
    TRPoint a, b;
    RRectsBorderPoints(s->GetRect(), t->GetRect(), a, b);
    return FRenderer.WorldToScreen(a);
  };
  TPoint start = arrowStart("ARROW125");
  EXPECT_TRUE(IsColor(Pixel(start.X + 1, start.Y + 1), 255, 0, 0));
  for (const char *type : {"1", "99", "-4"}) {
    failed.attribute("TYPE").set_value(type);
    FRenderer.Render(painter);
    QColor c = Pixel(start.X + 1, start.Y + 1);
    EXPECT_FALSE(IsColor(c, 255, 0, 0)) << type;
  }
  failed.attribute("TYPE").set_value("7");
  FRenderer.Render(painter);
  EXPECT_TRUE(IsColor(Pixel(start.X + 1, start.Y + 1), 255, 210, 5));
}

TEST_F(PainterTest, SplitMarkerIsALittleTriangleOnItsArrow) {
  TPainter painter;
  pugi::xml_node split = Node("ARROW153"); // TYPE 2: a split marker on its first leg
  split.attribute("TYPE").set_value("0");
  Render(painter, OrdersDataFlow);
  const QImage without = FRenderer.Bitmap().copy();
  split.attribute("TYPE").set_value("2");
  FRenderer.Render(painter);
  int marker = 0;
  for (int y = 0; y < without.height(); ++y)
    for (int x = 0; x < without.width(); ++x)
      if (without.pixel(x, y) != FRenderer.Bitmap().pixel(x, y)) ++marker;
  // About half of 15 x 15 pixels at zoom 30: seen, and far smaller than a box.
  EXPECT_GT(marker, 30);
  EXPECT_LT(marker, 250);
}

TEST_F(PainterTest, CurveOfAnyPointCountIsDrawn) {
  TPainter painter;
  TZQRView *view = View(OrdersControlFlow);
  pugi::xml_node arrow = Node("ARROW125");
  arrow.attribute("ARROWTYPE").set_value("2");
  // Three bends: five points, one cubic piece and one straight line.
  auto a = As<TArrowObject>(FModel.ObjectForNode(arrow));
  a->SetControlPoints({TRPoint{-4, -3}, TRPoint{-4, -6}, TRPoint{-4, -10}});
  painter.SetView(view);
  FRenderer.Render(painter);
  // The straight piece runs from (-4, -10) to the target box's border.
  auto target = a->GetTargetBox();
  TRPoint end = RRectBorderPointToward(target->GetRect(), TRPoint{-4, -10});
  TRPoint mid{(-4 + end.x) / 2, (-10 + end.y) / 2};
  TPoint p = FRenderer.WorldToScreen(mid);
  int dark = 0;
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      if (Pixel(p.X + dx, p.Y + dy).lightness() < 128) ++dark;
  EXPECT_GT(dark, 0);
  // And the curve keeps its hit area.
  EXPECT_EQ(FSpotter.FindAt(FRenderer.WorldToScreen(TRPoint{-4, -6})), arrow);
}

TEST_F(PainterTest, SmallFontsDropTextsThenHeadsAndMarkers) {
  TPainter painter;
  auto box = As<TBoxObject>(FModel.ObjectForNode(Node("RBOX113")));
  double dx = box->GetDX();
  FRenderer.SetScaleX(15);
  FRenderer.SetScaleY(15); // font 5: no texts, no fitting
  Render(painter, OrdersControlFlow);
  EXPECT_DOUBLE_EQ(box->GetDX(), dx);
  FRenderer.SetScaleX(30);
  FRenderer.SetScaleY(30);
  FRenderer.Render(painter);
  EXPECT_NE(box->GetDX(), dx);
}

TEST_F(PainterTest, PaintingAFittedViewAgainLeavesTheDocumentUnchanged) {
  TPainter painter;
  Render(painter, OrdersDataFlow);
  FModel.SetModified(false);
  std::string text = FModel.GetXML();
  FRenderer.Render(painter);
  // A selection moves nothing but still repaints.
  FModel.Selection().Add(Node("RBOX130"));
  FRenderer.Render(painter);
  EXPECT_FALSE(FModel.GetModified());
  EXPECT_EQ(FModel.GetXML(), text);
}

// Sizes fitted while drawing are no change of the document: a view first
// drawn after an undo leaves the redo step, and redo gives back exactly the
// text the gesture left.
TEST_F(PainterTest, DrawingAfterAnUndoKeepsTheRedoStep) {
  {
    TUndoStep rename(&FModel);
    SetStrAttr(Node("ACTIVITY112"), "NAME", "Fetch all open orders");
  }
  TPainter painter;
  Render(painter, OrdersDataFlow);
  const std::string after = FModel.GetXML();
  const uint64_t changes = FModel.ChangeCount();
  FRenderer.Render(painter);
  EXPECT_EQ(FModel.ChangeCount(), changes) << "drawn again";
  ASSERT_TRUE(FModel.Undo());
  // The text before the rename, its view never drawn: drawing fits its boxes.
  const std::string undone = FModel.GetXML();
  FModel.SetModified(false);
  Render(painter, OrdersDataFlow);
  EXPECT_NE(FModel.GetXML(), undone) << "sizes fitted";
  EXPECT_TRUE(FModel.GetModified()) << "fitted sizes are saved";
  EXPECT_TRUE(FModel.CanRedo());
  ASSERT_TRUE(FModel.Redo());
  EXPECT_EQ(FModel.GetXML(), after);
}

TEST_F(PainterTest, BoxWithAnEmptyLabelKeepsItsSize) {
  TPainter painter;
  pugi::xml_node box = Node("RBOX121");
  box.attribute("REF").set_value("NOSUCHTASK");
  auto wrapper = As<TBoxObject>(FModel.ObjectForNode(box));
  double dx = wrapper->GetDX(), dy = wrapper->GetDY();
  Render(painter, OrdersControlFlow);
  EXPECT_DOUBLE_EQ(wrapper->GetDX(), dx);
  EXPECT_DOUBLE_EQ(wrapper->GetDY(), dy);
}

TEST_F(PainterTest, ArrowWithoutBothBoxesIsLoggedAndSkipped) {
  TPainter painter;
  Node("ARROW148").attribute("ID1").set_value("RBOX999");
  Render(painter, OrdersDataFlow);
  std::vector<std::string> lines = Dbg().Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Warning: arrow ARROW148 without both boxes!"), lines.end());
  EXPECT_EQ(FSpotter.FindAt(TPoint{0, 0}), pugi::xml_node());
}

TEST_F(PainterTest, ClipboardPictureIsFramedSvgAndPngWithoutDoubleSpots) {
  TPainter painter;
  painter.SetView(View(OrdersDataFlow));
  painter.SetMode(pmFramed);
  TWMFRenderer meta;
  meta.SetScale(TRPoint{30, 30});
  meta.SetSpotter(&FSpotter);
  meta.Render(painter);
  EXPECT_TRUE(meta.Svg().contains("Orders - DataFlow")) << meta.Svg().left(400).toStdString();
  EXPECT_EQ(meta.Image().size(), QSize(meta.Width() + 1, meta.Height() + 1));
  int spots = FSpotter.Count();
  painter.SetMode(pmAll);
  FRenderer.Render(painter);
  EXPECT_EQ(FSpotter.Count(), spots);
  std::unique_ptr<QMimeData> data(meta.CreateMimeData());
  EXPECT_TRUE(data->hasFormat("image/svg+xml"));
  QImage png = QImage::fromData(data->data("image/png"), "PNG");
  EXPECT_EQ(png.size(), meta.Image().size());
  // The screen picture has no caption.
  EXPECT_NE(FRenderer.Bitmap().size(), meta.Image().size());
}

TEST_F(PainterTest, ViewStretchedByDamagedCoordinatesIsNotPainted) {
  ASSERT_TRUE(FModel.SetXML(R"(<ZQR><PROCS><PROC OID="PROC1" NAME="P"><VIEWS><VIEW OID="VIEW1" NAME="ControlFlow">)"
                            R"(<BOXES><RBOX OID="A" DX="1e308"/><RBOX OID="B" X="nan" Y="-1e300" DX="2"/></BOXES>)"
                            R"(<ARROWS><ARROW OID="C" ID1="A" ID2="B" ARROWTYPE="2" CONTROLPOINTS="1e308 0"/></ARROWS>)"
                            R"(</VIEW></VIEWS></PROC></PROCS></ZQR>)"));
  TPainter painter;
  Render(painter, "VIEW1");
  EXPECT_TRUE(FRenderer.Bitmap().isNull());
  EXPECT_EQ(FSpotter.Count(), 0);
  EXPECT_FALSE(FSpotter.FindAt(TPoint{0, 0}));
  // The clipboard picture neither.
  TWMFRenderer meta;
  meta.SetScale(TRPoint{30, 30});
  painter.SetMode(pmFramed);
  meta.Render(painter);
  EXPECT_TRUE(meta.Svg().isEmpty());
}

TEST_F(PainterTest, PaintJobRendersTheWholeView) {
  TPainter painter;
  painter.SetView(View(OrdersDataFlow));
  painter.SetMode(pmSelected);
  TJobMgr jobs(true);
  int done = 0;
  auto job = std::make_unique<TJobPainter>(&FRenderer, &painter);
  job->OnDone = [&](TJob &) { ++done; };
  jobs.Add(std::move(job));
  EXPECT_EQ(done, 1);
  EXPECT_EQ(painter.Mode(), pmAll);
  EXPECT_FALSE(FRenderer.Bitmap().isNull());
  EXPECT_GT(FSpotter.Count(), 10);
}

// ---------------------------------------------------------------- live

class LivePainterTest : public TPaintTest {
protected:
  void SetUp() override {
    TPaintTest::SetUp();
    ASSERT_TRUE(FLive.SetXML(
        R"(<ZQR><PROCS><PROCESS POID="1" NAME="Orders"><INSTANCES>)"
        R"(<INSTANCE POID="1" TOID="0" IOID="7" NAME="Orders" STATE="3"><TASKS>)"
        R"(<ACTY POID="1" TOID="1" IOID="7" NAME="Fetch" STATE="4"/>)"
        R"(<ACTY POID="1" TOID="2" IOID="7" NAME="Price" STATE="99"/>)"
        R"(<ACTY POID="1" TOID="3" IOID="7" NAME="Sum" STATE="3"/>)"
        R"(</TASKS></INSTANCE></INSTANCES></PROCESS></PROCS></ZQR>)"));
    pugi::xml_node instance = FLive.Root()->Node().select_node("//INSTANCE").node();
    FInstance = As<TZQRLiveTimedObject>(FLive.ObjectForNode(instance));
    ASSERT_TRUE(FInstance);
    // Labels come from the template's view as the monitor copies it.
    for (const char *oid : {"RBOX130", "RBOX133", "RBOX137", "RBOX140"})
      As<TRefBoxObject>(FModel.ObjectForNode(Node(oid)))->FillLabel();
  }
  TZQRLiveDataModel FLive;
  std::unique_ptr<TZQRLiveTimedObject> FInstance;
};

TEST_F(LivePainterTest, TaskBoxesShowTheirTaskStates) {
  TLivePainter painter;
  painter.SetLiveObject(FInstance.get());
  Render(painter, OrdersDataFlow);
  TRect fetch = BoxRect("RBOX130"); // finished: blue, dark blue outline
  TRect price = BoxRect("RBOX133"); // state out of range: as not found
  TRect sum = BoxRect("RBOX137");   // running: yellow
  TRect bill = BoxRect("RBOX140");  // not in the instance: light grey
  TRect param = BoxRect("RBOX131");
  EXPECT_TRUE(IsColor(Pixel(fetch.Left + 2, fetch.Top + 2), 0, 0, 255));
  EXPECT_TRUE(IsColor(Pixel(fetch.Left, (fetch.Top + fetch.Bottom) / 2), 0, 0, 127));
  EXPECT_TRUE(IsColor(Pixel(price.Left + 2, price.Top + 2), 240, 240, 240));
  EXPECT_TRUE(IsColor(Pixel(sum.Left + 2, sum.Top + 2), 255, 210, 5));
  EXPECT_TRUE(IsColor(Pixel(bill.Left + 5, bill.Top + 5), 240, 240, 240));
  EXPECT_TRUE(IsColor(Pixel(param.Left + 3, (param.Top + param.Bottom) / 2), 255, 255, 255));
  // No arrow spots in the live view.
  for (int i = 0; i < FSpotter.Count(); ++i) EXPECT_STRNE(FSpotter.Spot(i).Node.name(), "ARROW");

  // A selected task shows the selection colour, not its state.
  FModel.Selection().Add(Node("RBOX130"));
  FRenderer.Render(painter);
  EXPECT_TRUE(IsColor(Pixel(fetch.Left + 2, fetch.Top + 2), 255, 255, 0));
}

TEST_F(LivePainterTest, WithoutAnInstanceTheViewLooksAsInTheDesigner) {
  TLivePainter live;
  Render(live, OrdersDataFlow);
  QImage livePicture = FRenderer.Bitmap();
  TRect fetch = BoxRect("RBOX130");
  EXPECT_TRUE(IsColor(Pixel(fetch.Left + 2, fetch.Top + 2), 255, 255, 255));
  // Only the extent differs: no minimum paper.
  TPainter design;
  Render(design, OrdersDataFlow);
  EXPECT_LT(livePicture.width(), FRenderer.Bitmap().width());
}

} // namespace

namespace {

// Pictures of the example's views for a look by eye, under the build folder.
TEST_F(PainterTest, WritesScreenshotsOfTheExampleViews) {
  std::filesystem::path dir = std::filesystem::path(VDR_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(dir);
  TPainter painter;
  FModel.Selection().Add(Node("RBOX137"));
  FModel.Selection().Add(Node("ARROW153"));
  Render(painter, OrdersDataFlow);
  EXPECT_TRUE(FRenderer.Bitmap().save(QString::fromStdString((dir / "orders_dataflow.png").string())));
  FModel.Selection().ClearSilently();
  FModel.Selection().Add(Node("ELEMENTGROUP127"));
  Render(painter, OrdersControlFlow);
  EXPECT_TRUE(FRenderer.Bitmap().save(QString::fromStdString((dir / "orders_controlflow.png").string())));
}

} // namespace
