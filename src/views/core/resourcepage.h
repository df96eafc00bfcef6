// The resources page without its widgets: a host's figures, the shapes each
// view mode draws for a host (pies, bars, quadrants) as a list the widget
// replays on its canvas, the grid's appearance per mode, and the entries of
// the page's drop-down menus with their service masks.
#pragma once

#include <string>
#include <vector>

#include "model/base/utils.h"
#include "qt/base/paintcolors.h"

class TZQRHost;

// View modes of the page, in the order "View" steps through them.
enum : int {
  rvLoadMemPie = 0,
  rvLoadPie = 1,
  rvJobsPie = 2,
  rvBars1 = 3,
  rvBars2 = 4,
  rvQuadrants = 5,
  ResourceViewModeCount = 6
};
// The next mode after mode, back to the first after the last (and for a mode
// out of range).
int NextResourceViewMode(int mode);

// Service mask bits of the page's menus.
enum : int { rsPEC = 1, rsRunTime = 2, rsSOAP = 4, rsISD = 8, rsAll = 11, rsAllStart = 15 };

// What a host item shows, read once per drawing.
struct THostFigures {
  std::string Name;          // up to the first "."
  bool Enabled = true;
  bool Up = false;
  int ActiveJobs = 0;
  int CPU = 1;               // at least 1
  double LoadPerCPU = 0;
  double FreeMemRatio = 0;
  double FreeSwapRatio = 0;
  std::string JobsText;      // "%d/%d jobs"
  std::string LoadText;      // "%.2f"
  std::string MemText;       // "%.3f/%.3f MB"
  std::string ShortState;    // "UP", "DOWN", "..."
};
THostFigures ReadHostFigures(TZQRHost &host);

// One drawing step. Angles are degrees, counter-clockwise from 3 o'clock.
// Rectangles exclude their right and bottom edges; a line runs from
// (Left, Top) to (Right, Bottom).
enum class TShapeKind { Ellipse, Pie, Rectangle, Line, Text };
// Text alignment bits.
enum : int { stLeft = 0, stHCenter = 1, stTop = 0, stVCenter = 2, stBottom = 4 };

struct THostShape {
  TShapeKind Kind = TShapeKind::Rectangle;
  TRect Rect;
  double StartAngle = 0;
  double SpanAngle = 0;
  bool HasPen = true;
  TRGB Pen;
  int PenWidth = 1;
  bool HasBrush = false;
  TRGB Brush;
  std::string Text;
  int Align = stLeft | stTop;
  int FontSize = 0;          // 0: the item's font
  int FontDelta = 0;         // points added to the item's font
};
using THostPicture = std::vector<THostShape>;

// System colours the page draws with, taken from the platform at each paint.
struct TResourceColors {
  TRGB ButtonFace = MakeRGB(240, 240, 240);
  TRGB WindowText = MakeRGB(0, 0, 0);
  TRGB Light = MakeRGB(227, 227, 227);  // the 3-D light of a disabled quadrant disc
};

// Text and line colour of a host: black when enabled, grey when disabled.
TRGB HostTextColor(bool enabled);

// A gauge sector from the bottom-left (value 0) clockwise over the top to
// the bottom-right (value 1); values are held at 0..1.
struct TSector {
  double Start = 0;
  double Span = 0;
};
TSector GaugeSector(double value);
// The largest square centred in the rectangle: the circle of pies and quadrants.
TRect ItemSquare(const TRect &rect);
// A ring of radius r (a fraction of the item's): the item's rectangle inset by
// (1 - r) / 2 of its width and height on each side.
TRect GaugeRect(const TRect &item, double radius);
// Quarters of a quadrant disc: 0 upper right, 1 upper left, 2 lower left,
// 3 lower right.
TSector QuarterSector(int quarter);
// A quarter scaled by its value (held at 0..1): inset by (1 - value) / 2.
TRect QuarterRect(const TRect &circle, double value);
// The width c of each of the three cells of a bar row, never below 0.
int BarCellWidth(const TRect &row);

// The widest texts of the bar rows' columns in the item font, in pixels.
struct TBarTextWidths {
  int Name = 0, Jobs = 0, Load = 0, Mem = 0;
};
// Where a bar row's columns lie, as offsets from the row's left edge: the
// host name, then the jobs, load and RAM cells (the last reaching the
// right edge). Without text widths, or when the texts fit, the cells are
// three of c from 180; a row too narrow for its texts gives each cell the
// width of its text first (the name column yielding room down to 60 pixels)
// and shares what is left between the cells.
struct TBarColumns {
  int NameLeft = 40, NameRight = 178;
  int CellLeft[3] = {180, 180, 180};
  int CellRight[3] = {180, 180, 180};
  // The width a full bar stands for in each cell (c in the plain layout).
  int Full[3] = {0, 0, 0};
};
TBarColumns BarColumns(int rowWidth, const TBarTextWidths *texts = nullptr);
// The narrowest bar row that shows the texts whole.
int BarRowMinWidth(const TBarTextWidths &texts);

// The shapes of one host item for the view mode; the font size is the item
// font's (the state label of the bars is always 8 points). The bar modes lay
// out their columns by the text widths when given.
THostPicture HostPicture(const THostFigures &host, int mode, const TRect &rect, const TResourceColors &colors,
                         const TBarTextWidths *texts = nullptr);
// The header row of the bar modes: "Host", "Jobs", "Load", "RAM", over the
// columns of the rows.
THostPicture BarsHeaderPicture(const TRect &rect, const TResourceColors &colors,
                               const TBarTextWidths *texts = nullptr);

// The grid's look per view mode: thumbnails or rows, cell width, font size
// and thumbnail height for a grid of that width.
struct TResourceAppearance {
  bool Rows = false;
  int CellWidth = 75;
  int FontSize = 9;
  int ThumbHeight = 75;
  friend bool operator==(const TResourceAppearance &, const TResourceAppearance &) = default;
};
TResourceAppearance ResourceAppearance(int mode, int gridWidth);
// The item width after the grid took a new width; -1 when the mode keeps it.
// With text widths, two columns of bars too narrow for their texts become one.
int ResourceCellWidthOnResize(int mode, int gridWidth, const TBarTextWidths *texts = nullptr);

// The drop-down menus of the page's tool bar.
enum : int { rmEnable = 0, rmRefresh, rmStart, rmStop, rmKill, rmView, ResourceMenuCount };
struct TResourceMenuEntry {
  std::string Caption;       // empty: a separator
  int Mask = 0;              // service mask; the view mode in the View menu
  bool FollowsSelection = false;  // enabled exactly while a host is selected
};
const std::vector<TResourceMenuEntry> &ResourceMenuEntries(int menu);
