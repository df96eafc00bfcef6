/*
 * Turns the figures of one host into a list of shapes for the chosen view mode, and works out the
 * column, cell and font sizes that go with it. ReadHostFigures copies what is needed from the
 * host; HostPicture then works from that copy alone and passes it to the pie, bar or quadrant
 * builder. The builders append shapes in painting order, so a later shape covers an earlier one.
 * Rows and header line up because both take their columns from BarColumns, which holds only while
 * they get the same width and text widths. The menu tables at the end stand apart from the
 * drawing.
 */
#include "views/core/resourcepage.h"

#include <algorithm>
#include <cmath>

#include "model/zqr/zqrresource.h"

// The last mode is the count minus one, so mode 5 goes back to 0 through the same test that
// catches modes out of range, while 4 gives 5.
int NextResourceViewMode(int mode) {
  if (mode < 0 || mode >= ResourceViewModeCount - 1) return 0;
  return mode + 1;
}

THostFigures ReadHostFigures(TZQRHost &host) {
  THostFigures f;
  THostStatus &s = host.GetHostStatus();
  const std::string name = host.GetName();
  // Without a dot, find returns npos and substr keeps the whole name; "a.b.c" gives "a".
  f.Name = name.substr(0, name.find('.'));
  f.Enabled = host.GetEnabled();
  f.Up = s.IsUp();
  f.ActiveJobs = s.GetActiveJobs();
  // Held at 1 or more because the job gauges divide by twice this number.
  f.CPU = std::max(1, s.GetCPU());
  f.LoadPerCPU = s.GetLoadPerCPU();
  f.FreeMemRatio = s.GetFreeMemRatio();
  f.FreeSwapRatio = s.GetFreeSwapRatio();
  f.JobsText = s.GetJobsText();
  f.LoadText = s.GetLoadText();
  f.MemText = s.GetMemText();
  f.ShortState = s.GetShortStateText();
  return f;
}

TRGB HostTextColor(bool enabled) { return enabled ? MakeRGB(0, 0, 0) : MakeRGB(128, 128, 128); }

namespace {

const TRGB White = MakeRGB(255, 255, 255);
const TRGB Red = MakeRGB(255, 0, 0);

// Numbers from the server may be anything; NaN counts as nothing.
double Held(double v, double lo, double hi) {
  // NaN passes both comparisons of std::clamp, so it has to be caught here, before it reaches
  // lround and becomes a pixel width.
  if (std::isnan(v)) return lo;
  return std::clamp(v, lo, hi);
}

int Scaled(int length, double fraction) { return static_cast<int>(std::lround(length * fraction)); }

THostShape Shape(TShapeKind kind, const TRect &rect) {
  THostShape s;
  s.Kind = kind;
  s.Rect = rect;
  return s;
}

THostShape Filled(TShapeKind kind, const TRect &rect, const TRGB &pen, const TRGB &brush, int penWidth = 1) {
  THostShape s = Shape(kind, rect);
  s.Pen = pen;
  s.PenWidth = penWidth;
  s.HasBrush = true;
  s.Brush = brush;
  return s;
}

// The text colour travels in Pen. FontSize stays 0, which means the item's font, and fontDelta
// then shifts that size.
THostShape Text(const TRect &rect, const std::string &text, const TRGB &color, int align, int fontDelta = 0) {
  THostShape s = Shape(TShapeKind::Text, rect);
  s.Text = text;
  s.Pen = color;
  s.Align = align;
  s.FontDelta = fontDelta;
  return s;
}

// One gauge ring: the sector of the value (an outline of the whole sweep when
// the value is above 1), then a white disc over the centre.
void AddGauge(THostPicture &out, const TRect &item, double radius, bool hasValue, double value, const TRGB &fill,
              const TRGB &lineColor) {
  const TRect ring = GaugeRect(item, radius);
  if (hasValue) {
    // Above 1 the sector stops at the full sweep, and the thick white outline tells overload from
    // a gauge that is just full. At 0 or below no sector is added, and only the disc is drawn.
    if (value > 1) {
      THostShape s = Filled(TShapeKind::Pie, ring, fill, White, 2);
      TSector sector = GaugeSector(1);
      s.StartAngle = sector.Start;
      s.SpanAngle = sector.Span;
      out.push_back(s);
    } else if (value > 0) {
      THostShape s = Filled(TShapeKind::Pie, ring, fill, fill);
      TSector sector = GaugeSector(value);
      s.StartAngle = sector.Start;
      s.SpanAngle = sector.Span;
      out.push_back(s);
    }
  }
  const int w = ring.Right - ring.Left;
  const int h = ring.Bottom - ring.Top;
  // A quarter is cut off each side, so a ring 100 pixels wide gets a disc of 50. The disc must
  // follow the sector, as it is what turns the pie slice into a ring.
  const TRect disc = MakeRect(ring.Left + w / 4, ring.Top + h / 4, ring.Right - w / 4, ring.Bottom - h / 4);
  out.push_back(Filled(TShapeKind::Ellipse, disc, lineColor, White));
}

void AddPie(THostPicture &out, const THostFigures &host, int mode, const TRect &rect, const TResourceColors &colors) {
  const TRect circle = ItemSquare(rect);
  const TRGB line = HostTextColor(host.Enabled);
  out.push_back(Filled(TShapeKind::Ellipse, circle, colors.ButtonFace, White));
  double value = 0;
  // The jobs gauge is full at two jobs per CPU: 6 jobs on 4 CPUs give 6 / 8 = 0.75. A host that is
  // down keeps 0 and, through hasValue, gets no sector.
  if (host.Up) value = mode == rvJobsPie ? host.ActiveJobs / (2.0 * std::max(1, host.CPU)) : host.LoadPerCPU;
  // Only negative and NaN values are flattened to 0. Values above 1 have to survive, because
  // AddGauge and the red text below recognise overload by them.
  value = Held(value, 0, 1e9);
  AddGauge(out, circle, 1.0, host.Up, value, LoadToColor(value), line);
  if (mode == rvLoadMemPie) {
    const double mem = Held(host.FreeMemRatio, 0, 1);
    // Drawn after the load gauge and at three quarters of its size, so the memory sector covers
    // the inner part of the load sector and leaves its rim visible.
    AddGauge(out, circle, 0.75, host.Up, mem, FreeMemToColor(mem), line);
  }
  if (host.Up) {
    const std::string text =
        mode == rvJobsPie ? Fmt("%d", host.ActiveJobs) : Fmt("%d%%", static_cast<int>(std::lround(value * 100)));
    out.push_back(Text(rect, text, value > 1 ? Red : colors.WindowText, stHCenter | stBottom, -1));
  }
  // Added last so that it lies over the white centre disc. It is also shown for a host that is
  // down, where it is the only text.
  out.push_back(Text(circle, host.ShortState, line, stHCenter | stVCenter));
}

void AddQuarter(THostPicture &out, const TRect &circle, int quarter, double value, const TRGB &fill) {
  const TSector sector = QuarterSector(quarter);
  THostShape s;
  // A value above 1 is drawn at full radius with a white outline; otherwise the radius itself
  // shows the value, so 0.5 reaches halfway from the centre to the rim.
  if (value > 1) {
    s = Filled(TShapeKind::Pie, QuarterRect(circle, 1), fill, White, 2);
  } else {
    // The outline keeps only a trace of the fill colour.
    const TRGB pen = MakeRGB(fill.r & 0x08, fill.g & 0x08, fill.b & 0x08);
    s = Filled(TShapeKind::Pie, QuarterRect(circle, value), pen, fill);
  }
  s.StartAngle = sector.Start;
  s.SpanAngle = sector.Span;
  out.push_back(s);
}

void AddQuadrants(THostPicture &out, const THostFigures &host, const TRect &rect, const TResourceColors &colors) {
  const TRect circle = ItemSquare(rect);
  const TRGB line = HostTextColor(host.Enabled);
  out.push_back(Filled(TShapeKind::Ellipse, circle, line, host.Enabled ? White : colors.Light));
  // A host that is down shows the bare disc, without the cross or the quarters.
  if (!host.Up) return;
  const int cx = (circle.Left + circle.Right) / 2;
  const int cy = (circle.Top + circle.Bottom) / 2;
  THostShape v = Shape(TShapeKind::Line, MakeRect(cx, circle.Top, cx, circle.Bottom));
  v.Pen = line;
  out.push_back(v);
  THostShape h = Shape(TShapeKind::Line, MakeRect(circle.Left, cy, circle.Right, cy));
  h.Pen = line;
  out.push_back(h);
  // Same scale as the jobs pie: 1 stands for two jobs per CPU.
  const double jobs = Held(host.ActiveJobs / (2.0 * std::max(1, host.CPU)), 0, 1e9);
  const double load = Held(host.LoadPerCPU, 0, 1e9);
  const double mem = Held(host.FreeMemRatio, 0, 1e9);
  const double swap = Held(host.FreeSwapRatio, 0, 1e9);
  // The quarters come after the cross, so they paint over its lines. Jobs and load take the lower
  // half, free memory and free swap the upper one.
  AddQuarter(out, circle, 3, jobs, LoadToColor(jobs));
  AddQuarter(out, circle, 2, load, LoadToColor(load));
  AddQuarter(out, circle, 1, mem, FreeMemToColor(mem));
  AddQuarter(out, circle, 0, swap, FreeSwapToColor(swap));
}

void AddBars(THostPicture &out, const THostFigures &host, const TRect &rect, const TBarTextWidths *texts) {
  const int x = rect.Left;
  const int top = rect.Top + 1;
  // Keeps the bottom from rising above the top in a row less than two pixels high.
  const int bottom = std::max(top, rect.Bottom - 1);
  const TRGB line = HostTextColor(host.Enabled);
  const TBarColumns columns = BarColumns(rect.Right - rect.Left, texts);
  // The short state in a small framed label at the left.
  THostShape label = Shape(TShapeKind::Rectangle, MakeRect(x + 1, top, x + 38, bottom));
  label.Pen = line;
  out.push_back(label);
  THostShape state = Text(label.Rect, host.ShortState, line, stHCenter | stVCenter);
  state.FontSize = 8;
  out.push_back(state);
  out.push_back(Text(MakeRect(x + columns.NameLeft, rect.Top + 2, std::max(x + columns.NameLeft, x + columns.NameRight),
                              bottom),
                     host.Name, line, stLeft | stTop));
  TRect cells[3];
  // The width that stands for a value of 1. In the plain layout it is 2 more than the first two
  // cells, since it includes the gap behind them, which is why each bar below is also limited to
  // its cell.
  const int *widths = columns.Full;
  // The white cells are drawn for hosts that are down too, so the columns stay visible; bars and
  // texts need the host to be up.
  for (int i = 0; i < 3; ++i) {
    const int left = x + columns.CellLeft[i];
    const int right = std::max(left, x + columns.CellRight[i]);
    cells[i] = MakeRect(left, top, right, bottom);
    THostShape cell = Shape(TShapeKind::Rectangle, cells[i]);
    cell.HasPen = false;
    cell.HasBrush = true;
    cell.Brush = White;
    out.push_back(cell);
  }
  if (host.Up) {
    // Jobs: a tenth of the cell per running job, held inside the cell.
    const double jobs = Held(host.ActiveJobs / 10.0, 0, 1e9);
    // In a row 300 wide a full bar stands for 40 pixels but the first cell has 38, so 5 jobs give
    // 20 pixels and 10 jobs are cut to 38.
    const int jobsWidth = std::min(Scaled(widths[0], jobs), cells[0].Right - cells[0].Left);
    if (jobsWidth > 0) {
      THostShape s = Shape(TShapeKind::Rectangle, MakeRect(cells[0].Left, top, cells[0].Left + jobsWidth, bottom));
      s.HasPen = false;
      s.HasBrush = true;
      // Ten jobs count as full whatever the number of CPUs, unlike in the pie and quadrant modes:
      // 5 jobs on 8 CPUs are 0.5 here but 5 / 16 there.
      s.Brush = LoadToColor(jobs);
      out.push_back(s);
    }
    const double load = Held(host.LoadPerCPU, 0, 1e9);
    // Overload fills the whole cell and gets a thick white outline, as the gauges do; a load of
    // exactly 1 is still an ordinary bar.
    if (load > 1) {
      out.push_back(Filled(TShapeKind::Rectangle, cells[1], LoadToColor(load), White, 2));
    } else {
      const int w = std::min(Scaled(widths[1], load), cells[1].Right - cells[1].Left);
      if (w > 0) {
        THostShape s = Shape(TShapeKind::Rectangle, MakeRect(cells[1].Left, top, cells[1].Left + w, bottom));
        s.HasPen = false;
        s.HasBrush = true;
        s.Brush = LoadToColor(load);
        out.push_back(s);
      }
    }
    const double mem = Held(host.FreeMemRatio, 0, 1);
    const int memWidth = std::min(Scaled(widths[2], mem), cells[2].Right - cells[2].Left);
    if (memWidth > 0) {
      THostShape s = Shape(TShapeKind::Rectangle, MakeRect(cells[2].Left, top, cells[2].Left + memWidth, bottom));
      s.HasPen = false;
      s.HasBrush = true;
      s.Brush = FreeMemToColor(mem);
      out.push_back(s);
    }
    // Called only after the bars are in the list, so the texts lie on top of them. In a cell
    // narrower than the 2 pixel margin the rectangle becomes empty instead of inverted.
    auto cellText = [&](int i, const std::string &text, const TRGB &color) {
      const int left = cells[i].Left + 2;
      out.push_back(Text(MakeRect(left, top, std::max(left, cells[i].Right), bottom), text, color, stLeft | stVCenter));
    };
    cellText(0, host.JobsText, line);
    cellText(1, host.LoadText, load > 1 ? Red : line);
    cellText(2, host.MemText, line);
  }
}

}  // namespace

TSector GaugeSector(double value) {
  // The start angle is the end of the clockwise sweep, because spans count counter-clockwise: 0.5
  // starts at 90, the top, and spans 135 back to 225, while 1 starts at -45 and spans 270.
  const double v = Held(value, 0, 1);
  // Value 0 lies at the bottom left (225 degrees); the sweep runs clockwise.
  return TSector{225 - 270 * v, 270 * v};
}

TRect ItemSquare(const TRect &rect) {
  // An inverted rectangle counts as having no size, so the side is never negative.
  const int w = std::max(0, rect.Right - rect.Left);
  const int h = std::max(0, rect.Bottom - rect.Top);
  const int side = std::min(w, h);
  // An odd leftover pixel falls to the right or bottom: 100 by 55 gives a side of 55 with 22
  // pixels free on the left and 23 on the right.
  const int left = rect.Left + (w - side) / 2;
  const int top = rect.Top + (h - side) / 2;
  return MakeRect(left, top, left + side, top + side);
}

TRect GaugeRect(const TRect &item, double radius) {
  // Half of what is missing goes to each side, which keeps the ring centred: 80 pixels at radius
  // 0.75 lose 10 on each side and leave 60.
  const double inset = (1 - Held(radius, 0, 1)) / 2;
  const int dx = Scaled(item.Right - item.Left, inset);
  const int dy = Scaled(item.Bottom - item.Top, inset);
  return MakeRect(item.Left + dx, item.Top + dy, item.Right - dx, item.Bottom - dy);
}

// The second remainder brings negative numbers into 0..3 as well, since % keeps the sign: -1
// becomes 3 and starts at 270 degrees.
TSector QuarterSector(int quarter) { return TSector{90.0 * (((quarter % 4) + 4) % 4), 90}; }

TRect QuarterRect(const TRect &circle, double value) { return GaugeRect(circle, value); }

// The first 180 pixels belong to the state label and the name, so a row of 480 gives cells of 100.
// BarColumns uses the same formula for its plain layout.
int BarCellWidth(const TRect &row) { return std::max(0, (row.Right - row.Left - 180) / 3); }

int BarRowMinWidth(const TBarTextWidths &texts) {
  // The name starts at 40 and counts for at most 60 pixels with its margin, so a long host name
  // cannot widen the row without limit.
  const int name = std::min(40 + std::min(std::max(0, texts.Name + 4), 60), 180);
  // The 12 is a margin of 4 for each of the three cells and the 4 is two gaps of 2. Text widths of
  // 50, 40, 30 and 70 give 94 + 140 + 16 = 250.
  return name + texts.Jobs + texts.Load + texts.Mem + 12 + 4;
}

TBarColumns BarColumns(int rowWidth, const TBarTextWidths *texts) {
  TBarColumns out;
  const int c = std::max(0, (rowWidth - 180) / 3);
  for (int i = 0; i < 3; ++i) {
    out.CellLeft[i] = 180 + i * c;
    // The first two cells leave a gap of 2 behind them; the last runs to the row's edge and takes
    // up the remainder of the division. A row of 481 gives 180-278, 280-378 and 380-481.
    out.CellRight[i] = i < 2 ? out.CellLeft[i] + std::max(0, c - 2) : std::max(out.CellLeft[i], rowWidth);
    out.Full[i] = c;
  }
  if (!texts) return out;
  // Each text starts 2 pixels into its cell and keeps 2 free at its end.
  const int need[3] = {texts->Jobs + 4, texts->Load + 4, texts->Mem + 4};
  bool fit = true;
  for (int i = 0; i < 3; ++i) fit = fit && out.CellRight[i] - out.CellLeft[i] >= need[i];
  if (fit) return out;
  const int cellsNeed = need[0] + need[1] + need[2] + 4;  // two gaps of 2
  // Taking the cells' share off the minimum width leaves the least room for label and name, so
  // this depends on BarRowMinWidth using the same margins and gaps.
  const int nameMin = BarRowMinWidth(*texts) - cellsNeed;
  // The cells begin as far right as their texts allow, but not past 180. The inner min keeps the
  // bounds in the order std::clamp requires. With text widths 50, 40, 30 and 70 a row of 300
  // starts at 144 and gets 144-188, 190-224 and 226-300.
  const int start = std::clamp(rowWidth - cellsNeed, std::min(nameMin, 180), 180);
  // Room is left over only when the start is held at 180. In a row narrower than the minimum this
  // is 0, and the last cell comes out shorter than its text.
  const int extra = std::max(0, rowWidth - start - cellsNeed);
  int left = start;
  for (int i = 0; i < 3; ++i) {
    out.CellLeft[i] = left;
    // The last cell also takes what the division by 3 drops: 14 spare pixels add 4, 4 and 6.
    out.CellRight[i] = i < 2 ? left + need[i] + extra / 3 : std::max(left, rowWidth);
    out.Full[i] = out.CellRight[i] - left;
    left = out.CellRight[i] + 2;
  }
  out.NameRight = std::max(out.NameLeft, start - 2);
  return out;
}

THostPicture HostPicture(const THostFigures &host, int mode, const TRect &rect, const TResourceColors &colors,
                         const TBarTextWidths *texts) {
  THostPicture out;
  // A mode outside the table gives an empty picture. The three pie modes share one builder, which
  // picks its figures by the mode.
  switch (mode) {
  case rvLoadMemPie:
  case rvLoadPie:
  case rvJobsPie:
    AddPie(out, host, mode, rect, colors);
    break;
  case rvBars1:
  case rvBars2:
    AddBars(out, host, rect, texts);
    break;
  case rvQuadrants:
    AddQuadrants(out, host, rect, colors);
    break;
  default:
    break;
  }
  return out;
}

THostPicture BarsHeaderPicture(const TRect &rect, const TResourceColors &colors, const TBarTextWidths *texts) {
  THostPicture out;
  const int x = rect.Left;
  const TBarColumns c = BarColumns(rect.Right - rect.Left, texts);
  // The captions start 2 pixels into their cells, exactly as the cell texts of the rows do. The
  // max keeps a cell that is too narrow from giving an inverted rectangle.
  const struct {
    int Left, Right;
    const char *Text;
  } columns[] = {{x + c.NameLeft, x + c.NameRight, "Host"},
                 {x + c.CellLeft[0] + 2, std::max(x + c.CellLeft[0] + 2, x + c.CellRight[0]), "Jobs"},
                 {x + c.CellLeft[1] + 2, std::max(x + c.CellLeft[1] + 2, x + c.CellRight[1]), "Load"},
                 {x + c.CellLeft[2] + 2, std::max(x + c.CellLeft[2] + 2, rect.Right), "RAM"}};
  for (const auto &col : columns)
    out.push_back(Text(MakeRect(col.Left, rect.Top, col.Right, rect.Bottom), col.Text, colors.WindowText,
                       stLeft | stVCenter));
  return out;
}

TResourceAppearance ResourceAppearance(int mode, int gridWidth) {
  // The values are rows, cell width, font size and thumbnail height. The two modes not listed
  // share the default look with any unknown mode.
  switch (mode) {
  case rvLoadPie:
  case rvJobsPie:
    return {false, 55, 8, 55};
  case rvBars1:
    return {true, std::max(1, gridWidth - 20), 10, 15};
  case rvBars2:
    // Half the grid less 20 for each of the two columns: a grid of 400 gives 180. A very narrow
    // grid is held at 1.
    return {true, std::max(1, gridWidth / 2 - 20), 8, 11};
  default:
    return {false, 75, 9, 75};
  }
}

int ResourceCellWidthOnResize(int mode, int gridWidth, const TBarTextWidths *texts) {
  if (mode == rvBars1) return std::max(1, gridWidth - 30);
  if (mode == rvBars2) {
    const int half = std::max(1, (gridWidth - 30) / 2);
    // With a grid of 430 each half is 200; if the texts need 250, the result is a single column of
    // 400.
    if (texts && half < BarRowMinWidth(*texts)) return std::max(1, gridWidth - 30);
    return half;
  }
  return -1;
}

const std::vector<TResourceMenuEntry> &ResourceMenuEntries(int menu) {
  // Indexed by the rm constants, so the order of the blocks must follow that enum. Mask holds
  // service bits except in the last block, where it is the view mode. "Start All" uses rsAllStart,
  // which includes the SOAP bit, while the other "All" entries use rsAll, which leaves it out.
  static const std::vector<TResourceMenuEntry> menus[ResourceMenuCount] = {
      {{"Enable", 0, true}, {"Disable", 0, true}, {"Rejuvenate", 0, false}},
      {{"Refresh All", rsAll, true},
       {"", 0, false},
       {"Refresh PEC", rsPEC, true},
       {"Refresh ISD", rsISD, true},
       {"Refresh RunTime", rsRunTime, true},
       {"Refresh SOAP Proxy", rsSOAP, false}},
      {{"Start All", rsAllStart, true},
       {"", 0, false},
       {"Start PEC", rsPEC, true},
       {"Start ISD", rsISD, true},
       {"Start RunTime", rsRunTime, true},
       {"Start SOAP Proxy", rsSOAP, false}},
      {{"Stop All", rsAll, true},
       {"", 0, false},
       {"Stop PEC", rsPEC, true},
       {"Stop ISD", rsISD, true},
       {"Stop RunTime", rsRunTime, true},
       {"Stop SOAP Proxy", rsSOAP, false}},
      {{"Kill All", rsAll, true},
       {"", 0, false},
       {"Kill PEC", rsPEC, true},
       {"Kill ISD", rsISD, true},
       {"Kill RunTime", rsRunTime, true}},
      {{"View Load/Memory Pie", rvLoadMemPie, false},
       {"View Load Pie", rvLoadPie, false},
       {"View Jobs Pie", rvJobsPie, false},
       {"View Bars (1 column)", rvBars1, false},
       {"View Bars (2 columns)", rvBars2, false},
       {"View Quadrants", rvQuadrants, false}},
  };
  // A static empty list, so that the reference returned for an unknown menu stays valid after the
  // call.
  static const std::vector<TResourceMenuEntry> none;
  return menu >= 0 && menu < ResourceMenuCount ? menus[menu] : none;
}
