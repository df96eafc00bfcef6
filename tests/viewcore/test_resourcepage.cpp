// The resources page's host pictures, grid appearance and menus, checked as
// shape lists without a canvas.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrresource.h"
#include "views/core/resourcepage.h"

namespace {

THostFigures UpHost(double loadPerCPU, int jobs = 1, int cpu = 2, double freeMem = 0.5, double freeSwap = 0.25) {
  THostFigures f;
  f.Name = "node1";
  f.Up = true;
  f.ActiveJobs = jobs;
  f.CPU = cpu;
  f.LoadPerCPU = loadPerCPU;
  f.FreeMemRatio = freeMem;
  f.FreeSwapRatio = freeSwap;
  f.JobsText = Fmt("%d/%d jobs", jobs, 4);
  f.LoadText = Fmt("%.2f", loadPerCPU * cpu);
  f.MemText = "512.000/1024.000 MB";
  f.ShortState = "UP";
  return f;
}

// Returns copies in drawing order, so the result may outlive the picture and index 0 is the shape
// drawn first, for pies the outer ring.
std::vector<THostShape> ShapesOf(const THostPicture &p, TShapeKind kind) {
  std::vector<THostShape> out;
  for (const auto &s : p)
    if (s.Kind == kind) out.push_back(s);
  return out;
}

// Points into the picture that was passed in, so the caller must keep the picture in a variable
// while using the result. Null means that no text is exactly equal; the first match wins.
const THostShape *TextShape(const THostPicture &p, const std::string &text) {
  for (const auto &s : p)
    if (s.Kind == TShapeKind::Text && s.Text == text) return &s;
  return nullptr;
}

const TRGB ResBlack = MakeRGB(0, 0, 0);
const TRGB ResWhite = MakeRGB(255, 255, 255);
const TRGB ResRed = MakeRGB(255, 0, 0);
const TRGB ResGrey = MakeRGB(128, 128, 128);

TEST(ResourceGauge, SweepsClockwiseFromBottomLeftOverTheTop) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double value, start, span;
  } cases[] = {
      {0, 225, 0}, {0.5, 90, 135}, {1, -45, 270}, {1.7, -45, 270}, {-0.2, 225, 0}, {nan, 225, 0}, {1.0 / 3, 135, 90},
  };
  for (const auto &c : cases) {
    TSector s = GaugeSector(c.value);
    EXPECT_DOUBLE_EQ(s.Start, c.start) << c.value;
    EXPECT_DOUBLE_EQ(s.Span, c.span) << c.value;
    // The sector ends at the point for the value: its end angle, measured
    // clockwise from 9 o'clock, is value x 270 - 45.
    const double end = s.Start;  // counter-clockwise from 3 o'clock
    EXPECT_NEAR(180 - end, std::clamp(std::isnan(c.value) ? 0.0 : c.value, 0.0, 1.0) * 270 - 45, 1e-9);
  }
}

TEST(ResourceGauge, RingsAndQuartersAreInsetByTheirFraction) {
  const TRect item = MakeRect(0, 0, 80, 80);
  EXPECT_EQ(GaugeRect(item, 1), item);
  // The inset on each side is half of what the fraction leaves over: 80 x 0.25 / 2 = 10. At
  // fraction 0 the rectangle shrinks to the centre point.
  EXPECT_EQ(GaugeRect(item, 0.75), MakeRect(10, 10, 70, 70));
  EXPECT_EQ(QuarterRect(item, 0.5), MakeRect(20, 20, 60, 60));
  EXPECT_EQ(QuarterRect(item, 0), MakeRect(40, 40, 40, 40));
  // The rectangle is 65 wide and 51 high. The shorter side sets the square and the spare 14 pixels
  // are split evenly, so it starts at 5 + 7 = 12.
  EXPECT_EQ(ItemSquare(MakeRect(5, 0, 70, 51)), MakeRect(12, 0, 63, 51));
  const double starts[] = {0, 90, 180, 270};
  for (int q = 0; q < 4; ++q) {
    EXPECT_DOUBLE_EQ(QuarterSector(q).Start, starts[q]);
    EXPECT_DOUBLE_EQ(QuarterSector(q).Span, 90);
  }
}

TEST(ResourcePie, LoadAboveOneIsAnOutlinedRingWithARedPercentage) {
  const THostPicture p = HostPicture(UpHost(1.5), rvLoadPie, MakeRect(0, 0, 60, 60), TResourceColors());
  auto pies = ShapesOf(p, TShapeKind::Pie);
  ASSERT_EQ(pies.size(), 1u);
  EXPECT_EQ(pies[0].PenWidth, 2);
  EXPECT_EQ(pies[0].Pen, LoadToColor(1.5));
  // Above 1 the sector is already full and cannot grow, so the overload is shown by a white ring
  // with a 2 pixel outline in the load colour, and the text still gives the real 150%.
  EXPECT_EQ(pies[0].Brush, ResWhite);
  EXPECT_DOUBLE_EQ(pies[0].SpanAngle, 270);
  const THostShape *text = TextShape(p, "150%");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Pen, ResRed);
  EXPECT_EQ(text->Align, stHCenter | stBottom);
  EXPECT_EQ(text->FontDelta, -1);
}

TEST(ResourcePie, EachModeShowsItsValue) {
  const TResourceColors colors;
  const TRect rect = MakeRect(0, 0, 80, 80);
  const struct {
    int mode;
    THostFigures host;
    size_t pies;
    std::string text;
    double span;
  } cases[] = {
      // Load and memory: two rings, the load's value as the text.
      {rvLoadMemPie, UpHost(0.5, 1, 2, 0.25), 2, "50%", 135},
      {rvLoadPie, UpHost(0.125), 1, "13%", 270 * 0.125},
      // Jobs: three jobs on two processors fill three quarters.
      {rvJobsPie, UpHost(0.1, 3, 2), 1, "3", 270 * 0.75},
  };
  for (const auto &c : cases) {
    const THostPicture p = HostPicture(c.host, c.mode, rect, colors);
    auto pies = ShapesOf(p, TShapeKind::Pie);
    ASSERT_EQ(pies.size(), c.pies) << c.mode;
    EXPECT_DOUBLE_EQ(pies[0].SpanAngle, c.span) << c.mode;
    EXPECT_EQ(pies[0].Rect, rect) << c.mode;
    const THostShape *text = TextShape(p, c.text);
    ASSERT_NE(text, nullptr) << c.mode;
    EXPECT_EQ(text->Pen, colors.WindowText);
    EXPECT_NE(TextShape(p, "UP"), nullptr);
  }
  // The inner ring of mode 0 shows the free memory at three quarters of the radius.
  auto pies = ShapesOf(HostPicture(UpHost(0.5, 1, 2, 0.25), rvLoadMemPie, rect, colors), TShapeKind::Pie);
  // The inset is 80 x 0.25 / 2 = 10 pixels on each side.
  EXPECT_EQ(pies[1].Rect, MakeRect(10, 10, 70, 70));
  EXPECT_EQ(pies[1].Brush, FreeMemToColor(0.25));
  EXPECT_DOUBLE_EQ(pies[1].SpanAngle, 270 * 0.25);
}

TEST(ResourcePie, HostDownOrDisabledShowsNoValue) {
  THostFigures down;
  down.ShortState = "DOWN";
  // Up is not set here, so the figures describe a host that is both down and disabled.
  down.Enabled = false;
  const THostPicture p = HostPicture(down, rvLoadMemPie, MakeRect(0, 0, 40, 40), TResourceColors());
  EXPECT_TRUE(ShapesOf(p, TShapeKind::Pie).empty());
  auto texts = ShapesOf(p, TShapeKind::Text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].Text, "DOWN");
  EXPECT_EQ(texts[0].Pen, ResGrey);
  // The state is centred in both directions, as there is no percentage below it; the percentage of
  // a running host is aligned to the bottom.
  EXPECT_EQ(texts[0].Align, stHCenter | stVCenter);
  // The centre discs of both rings stay, outlined in the host's grey.
  auto discs = ShapesOf(p, TShapeKind::Ellipse);
  ASSERT_EQ(discs.size(), 3u);
  EXPECT_EQ(discs[1].Pen, ResGrey);
  // 10 to 30 in an item of 40: this disc has half the item's diameter.
  EXPECT_EQ(discs[1].Rect, MakeRect(10, 10, 30, 30));
}

TEST(ResourceBars, CellsTextsAndOverload) {
  const TRect row = MakeRect(0, 0, 480, 18);
  // The first 180 pixels hold the label and the name, and three cells share the rest: (480 - 180)
  // / 3 = 100. They start at 180, 280 and 380.
  EXPECT_EQ(BarCellWidth(row), 100);
  // Both figures lie beyond their scale: 15 jobs where the bar ends at 10, and a load of 1.5 per
  // processor.
  THostFigures host = UpHost(1.5, 15);
  const THostPicture p = HostPicture(host, rvBars1, row, TResourceColors());
  // Jobs above ten fill their cell and no more; the load cell is outlined.
  std::vector<THostShape> fills;
  for (const auto &s : ShapesOf(p, TShapeKind::Rectangle))
    if (s.HasBrush && s.Brush != ResWhite) fills.push_back(s);
  // Jobs and memory only. The overloaded load cell has a white brush with an outline, so the
  // filter above leaves it out.
  ASSERT_EQ(fills.size(), 2u);
  // Ends at 278 and not at 280: two pixels stay free between neighbouring cells.
  EXPECT_EQ(fills[0].Rect, MakeRect(180, 1, 278, 17));
  EXPECT_EQ(fills[1].Rect, MakeRect(380, 1, 430, 17));  // half the free memory
  bool outlined = false;
  for (const auto &s : p)
    if (s.Kind == TShapeKind::Rectangle && s.HasPen && s.PenWidth == 2) {
      outlined = true;
      EXPECT_EQ(s.Rect, MakeRect(280, 1, 378, 17));
      EXPECT_EQ(s.Pen, LoadToColor(1.5));
      EXPECT_EQ(s.Brush, ResWhite);
    }
  EXPECT_TRUE(outlined);
  const THostShape *load = TextShape(p, "3.00");
  ASSERT_NE(load, nullptr);
  EXPECT_EQ(load->Pen, ResRed);
  // Texts start 2 pixels inside their cell, here 280 + 2.
  EXPECT_EQ(load->Rect.Left, 282);
  EXPECT_EQ(TextShape(p, "15/4 jobs")->Rect.Left, 182);
  EXPECT_EQ(TextShape(p, "512.000/1024.000 MB")->Rect.Left, 382);
  const THostShape *name = TextShape(p, "node1");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->Rect.Left, 40);
  EXPECT_EQ(name->Rect.Top, 2);
  const THostShape *state = TextShape(p, "UP");
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->FontSize, 8);

  // A light load is a bar of its share, its text in the host's colour.
  const THostPicture light = HostPicture(UpHost(0.25, 0), rvBars2, row, TResourceColors());
  const THostShape *t = TextShape(light, "0.50");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Pen, ResBlack);
  bool bar = false;
  for (const auto &s : ShapesOf(light, TShapeKind::Rectangle))
    if (s.HasBrush && s.Brush == LoadToColor(0.25)) {
      bar = true;
      // A quarter of the 100 pixel cell: 280 to 305.
      EXPECT_EQ(s.Rect, MakeRect(280, 1, 305, 17));
    }
  EXPECT_TRUE(bar);
}

TEST(ResourceBars, HostDownShowsOnlyLabelAndEmptyCells) {
  THostFigures down;
  down.Name = "node7";
  down.ShortState = "DOWN";
  const THostPicture p = HostPicture(down, rvBars1, MakeRect(10, 0, 310, 15), TResourceColors());
  auto texts = ShapesOf(p, TShapeKind::Text);
  // The state comes before the name, and the jobs, load and memory texts are missing altogether,
  // since a host that is down has no figures to show.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].Text, "DOWN");
  EXPECT_EQ(texts[1].Text, "node7");
  auto rects = ShapesOf(p, TShapeKind::Rectangle);
  ASSERT_EQ(rects.size(), 4u);  // the label and three white cells
  EXPECT_EQ(rects[3].Rect.Right, 310);
  // The header names the columns over the cells.
  const THostPicture header = BarsHeaderPicture(MakeRect(10, 0, 310, 15), TResourceColors());
  // The row starts at 10 and is 300 wide, so a cell is (300 - 180) / 3 = 40 and the cells start at
  // 190, 230 and 270; the captions stand 2 pixels further in.
  const std::pair<const char *, int> columns[] = {{"Host", 50}, {"Jobs", 192}, {"Load", 232}, {"RAM", 272}};
  for (const auto &[text, left] : columns) {
    const THostShape *s = TextShape(header, text);
    ASSERT_NE(s, nullptr) << text;
    EXPECT_EQ(s->Rect.Left, left) << text;
  }
  // A row too narrow for its cells draws empty cells, never negative ones.
  for (const auto &s : HostPicture(UpHost(0.5), rvBars2, MakeRect(0, 0, 100, 12), TResourceColors())) {
    EXPECT_LE(s.Rect.Left, s.Rect.Right) << s.Text;
    EXPECT_LE(s.Rect.Top, s.Rect.Bottom) << s.Text;
  }
}

TEST(ResourceBars, ANarrowRowGivesEachTextItsWidth) {
  const TBarTextWidths texts{40, 45, 28, 120};
  // Wide enough: the plain three cells of c from 180.
  const TBarColumns wide = BarColumns(780, &texts);
  EXPECT_EQ(wide.CellLeft[0], 180);
  EXPECT_EQ(wide.CellLeft[2], 580);
  EXPECT_EQ(wide.NameRight, 178);
  // Half that: every text fits its cell, the name column gave room, the
  // cells follow one another and the last reaches the edge.
  const struct {
    int Width;
  } rows[] = {{390}, {330}, {300}};
  for (const auto &r : rows) {
    const TBarColumns c = BarColumns(r.Width, &texts);
    // 2 pixels of margin on each side of a text. At 390 the plain cells would be only 70 wide, too
    // little for a memory text of 120.
    const int need[3] = {texts.Jobs + 4, texts.Load + 4, texts.Mem + 4};
    for (int i = 0; i < 3; ++i) EXPECT_GE(c.CellRight[i] - c.CellLeft[i], need[i]) << r.Width << " cell " << i;
    EXPECT_EQ(c.CellLeft[1], c.CellRight[0] + 2) << r.Width;
    EXPECT_EQ(c.CellLeft[2], c.CellRight[1] + 2) << r.Width;
    EXPECT_EQ(c.CellRight[2], r.Width) << r.Width;
    // The name column gives up room to the cells, but not below 40 pixels.
    EXPECT_GE(c.NameRight - c.NameLeft, 40) << r.Width;
    EXPECT_EQ(c.NameRight, c.CellLeft[0] - 2) << r.Width;
  }
  // The pictures follow the columns, the header over the same cells.
  THostFigures host = UpHost(0.5, 2);
  host.MemText = "512.000/1024.000 MB";
  // Computed apart from the pictures and then compared with them, so rows and header are both held
  // to the same columns.
  const TBarColumns c = BarColumns(330, &texts);
  const THostPicture p = HostPicture(host, rvBars2, MakeRect(0, 0, 330, 12), TResourceColors(), &texts);
  const THostShape *mem = TextShape(p, host.MemText);
  ASSERT_NE(mem, nullptr);
  EXPECT_EQ(mem->Rect.Left, c.CellLeft[2] + 2);
  EXPECT_GE(mem->Rect.Right - mem->Rect.Left, texts.Mem);
  const THostPicture header = BarsHeaderPicture(MakeRect(0, 0, 330, 12), TResourceColors(), &texts);
  ASSERT_NE(TextShape(header, "RAM"), nullptr);
  EXPECT_EQ(TextShape(header, "RAM")->Rect.Left, mem->Rect.Left);
  EXPECT_EQ(TextShape(header, "Host")->Rect.Right, c.NameRight);
  // Two columns of rows only while a row can show its texts whole.
  EXPECT_EQ(BarRowMinWidth(texts), 293);
  EXPECT_EQ(ResourceCellWidthOnResize(rvBars2, 830, &texts), 400);
  // Two columns would leave (530 - 30) / 2 = 250 each, less than the 293 a row needs, so one
  // column takes all 500. At 830 the halves are 400 and two columns fit. Without measured texts,
  // as in the next line, the halving is not questioned.
  EXPECT_EQ(ResourceCellWidthOnResize(rvBars2, 530, &texts), 500);
  EXPECT_EQ(ResourceCellWidthOnResize(rvBars2, 530), 250);
}

TEST(ResourceQuadrants, FourScaledQuarters) {
  const TRect rect = MakeRect(0, 0, 80, 80);
  // Jobs 1 of 2x2, load 1.5, free memory 0.5, free swap 0.25.
  const THostPicture p = HostPicture(UpHost(1.5, 1, 2, 0.5, 0.25), rvQuadrants, rect, TResourceColors());
  auto pies = ShapesOf(p, TShapeKind::Pie);
  ASSERT_EQ(pies.size(), 4u);
  // Lower right: jobs per two processors.
  EXPECT_DOUBLE_EQ(pies[0].StartAngle, 270);
  // 1 job against 2 x 2 gives 0.25. Here the value scales the radius while the angle stays at 90
  // degrees.
  EXPECT_EQ(pies[0].Rect, QuarterRect(rect, 0.25));
  EXPECT_EQ(pies[0].Brush, LoadToColor(0.25));
  const TRGB c = LoadToColor(0.25);
  // Each channel is masked with 8 and so becomes 0 or 8, which gives a nearly black outline.
  EXPECT_EQ(pies[0].Pen, MakeRGB(c.r & 8, c.g & 8, c.b & 8));
  // Lower left: load above one is a full quarter outlined.
  EXPECT_DOUBLE_EQ(pies[1].StartAngle, 180);
  EXPECT_EQ(pies[1].Rect, rect);
  EXPECT_EQ(pies[1].PenWidth, 2);
  EXPECT_EQ(pies[1].Brush, ResWhite);
  EXPECT_DOUBLE_EQ(pies[2].StartAngle, 90);
  EXPECT_EQ(pies[2].Brush, FreeMemToColor(0.5));
  EXPECT_DOUBLE_EQ(pies[3].StartAngle, 0);
  EXPECT_EQ(pies[3].Brush, FreeSwapToColor(0.25));
  EXPECT_EQ(ShapesOf(p, TShapeKind::Line).size(), 2u);

  // A disabled host's disc is in the light colour and shows nothing when down.
  THostFigures off;
  off.Enabled = false;
  TResourceColors colors;
  colors.Light = MakeRGB(1, 2, 3);
  const THostPicture q = HostPicture(off, rvQuadrants, rect, colors);
  // The disc is the only shape: no quarter, no dividing line and no state text.
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].Brush, colors.Light);
}

TEST(ResourceAppearanceTable, PerModeAndOnResize) {
  const struct {
    int mode;
    // The second number is the cell width. The bar modes derive it from the page width, 600 - 20 =
    // 580 for one column and 280 for each of two; the other modes keep theirs at any width.
    TResourceAppearance look;
    // -1 means that a resize leaves the cell width alone. The bar modes take 600 - 30 = 570, or
    // half of that, 285.
    int onResize;
  } cases[] = {
      {rvLoadMemPie, {false, 75, 9, 75}, -1}, {rvLoadPie, {false, 55, 8, 55}, -1},
      {rvJobsPie, {false, 55, 8, 55}, -1},    {rvBars1, {true, 580, 10, 15}, 570},
      {rvBars2, {true, 280, 8, 11}, 285},     {rvQuadrants, {false, 75, 9, 75}, -1},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ResourceAppearance(c.mode, 600), c.look) << c.mode;
    EXPECT_EQ(ResourceCellWidthOnResize(c.mode, 600), c.onResize) << c.mode;
  }
  // A grid squeezed to nothing still has cells.
  EXPECT_EQ(ResourceAppearance(rvBars2, 10).CellWidth, 1);
  EXPECT_EQ(ResourceCellWidthOnResize(rvBars1, 0), 1);
}

TEST(ResourceViewModes, ViewStepsThroughSixAndBack) {
  int mode = rvLoadMemPie;
  for (int i = 0; i < ResourceViewModeCount; ++i) mode = NextResourceViewMode(mode);
  EXPECT_EQ(mode, rvLoadMemPie);
  EXPECT_EQ(NextResourceViewMode(rvBars2), rvQuadrants);
  // A number that is no known mode leads back to the first one, so a bad stored value cannot get
  // stuck.
  EXPECT_EQ(NextResourceViewMode(42), rvLoadMemPie);
}

TEST(ResourceMenus, CaptionsAndMasks) {
  // Writes a menu as one string, "caption=mask;" for each entry and "-;" for a separator, so
  // order, wording and masks are compared at once.
  auto text = [](int menu) {
    std::string out;
    for (const auto &e : ResourceMenuEntries(menu))
      out += (e.Caption.empty() ? std::string("-") : e.Caption + "=" + std::to_string(e.Mask)) + ";";
    return out;
  };
  EXPECT_EQ(text(rmEnable), "Enable=0;Disable=0;Rejuvenate=0;");
  // A mask is a sum of the single entries: 11 is 1 + 2 + 8, which leaves out the SOAP proxy with
  // 4. Only "Start All" has 15 and includes it.
  EXPECT_EQ(text(rmRefresh), "Refresh All=11;-;Refresh PEC=1;Refresh ISD=8;Refresh RunTime=2;Refresh SOAP Proxy=4;");
  EXPECT_EQ(text(rmStart), "Start All=15;-;Start PEC=1;Start ISD=8;Start RunTime=2;Start SOAP Proxy=4;");
  EXPECT_EQ(text(rmStop), "Stop All=11;-;Stop PEC=1;Stop ISD=8;Stop RunTime=2;Stop SOAP Proxy=4;");
  EXPECT_EQ(text(rmKill), "Kill All=11;-;Kill PEC=1;Kill ISD=8;Kill RunTime=2;");
  EXPECT_EQ(text(rmView), "View Load/Memory Pie=0;View Load Pie=1;View Jobs Pie=2;View Bars (1 column)=3;"
                          "View Bars (2 columns)=4;View Quadrants=5;");
  // Rejuvenate and the SOAP proxy entries do not follow the selection.
  for (int m = 0; m < ResourceMenuCount; ++m)
    for (const auto &e : ResourceMenuEntries(m)) {
      // Entries of the view menu and separators do not depend on the selection either. The SOAP
      // proxy is recognised by its exact mask, so "Start All", which contains that bit among
      // others, does follow it.
      const bool expected = m != rmView && !e.Caption.empty() && e.Caption != "Rejuvenate" && e.Mask != rsSOAP;
      EXPECT_EQ(e.FollowsSelection, expected) << e.Caption;
    }
}

TEST(ResourceFigures, ReadFromTheProgramExecutionClientRecord) {
  RegisterDataClasses();
  RegisterLiveDataClasses();
  TZQRLiveDataModel live;
  // The HOST element carries a load of 9 and the nested PECINFO a load of 1.5, so the expected 1.5
  // shows which of the two is read.
  ASSERT_TRUE(live.MergeResources(
      "<ZQR><RESOURCES>"
      "<HOST OID=\"HOST-1\" NAME=\"node1.lo\" ENABLED=\"false\" STATE=\"UP\" CPU=\"0\" LOAD=\"9\">"
      "<INFOS><PECINFO STATE=\"UP\" AJOBS=\"3\" TJOBS=\"7\" LOAD=\"1.5\" CPU=\"0\" FREEMEM=\"268435456\" "
      "TOTALMEM=\"1073741824\" FREESWAP=\"0\" TOTALSWAP=\"0\"/></INFOS></HOST>"
      "</RESOURCES></ZQR>"));
  auto host = As<TZQRHost>(live.ObjectForNode(live.DocumentElement().child("RESOURCES").child("HOST")));
  ASSERT_NE(host, nullptr);
  const THostFigures f = ReadHostFigures(*host);
  EXPECT_FALSE(f.Enabled);
  EXPECT_TRUE(f.Up);
  EXPECT_EQ(f.ActiveJobs, 3);
  EXPECT_EQ(f.CPU, 1);  // "0" processors count as one
  EXPECT_DOUBLE_EQ(f.LoadPerCPU, 1.5);
  EXPECT_DOUBLE_EQ(f.FreeMemRatio, 0.25);
  // The total swap is 0, and a plain division 0 / 0 would give NaN, which would then reach the
  // sizes and colours of the picture.
  EXPECT_TRUE(std::isfinite(f.FreeSwapRatio));
  EXPECT_EQ(f.JobsText, "3/7 jobs");
  EXPECT_EQ(f.LoadText, "1.50");
  // 268435456 bytes are 256 times 1024 x 1024; divided by the total of 1024 MB this is the ratio
  // 0.25 above.
  EXPECT_EQ(f.MemText, "256.000/1024.000 MB");
  EXPECT_EQ(f.ShortState, "UP");
  // The name is cut at the dot: "node1.lo" is shown as "node1".
  EXPECT_EQ(f.Name, "node1");
  // Drawn, the disabled host's lines are grey and its load text red.
  const THostPicture p = HostPicture(f, rvBars1, MakeRect(0, 0, 400, 16), TResourceColors());
  // Disabled but up: the host still shows its figures, in grey. The warning red for a load above 1
  // takes precedence over that grey.
  EXPECT_EQ(TextShape(p, "UP")->Pen, ResGrey);
  EXPECT_EQ(TextShape(p, "1.50")->Pen, ResRed);
}

}  // namespace
