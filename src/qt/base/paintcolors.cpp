/*
 * Maps box kinds, arrow kinds, live states and load fractions to colour triples. Kinds go through
 * switches, live states through two parallel tables guarded by IsStateColorIndex, and loads
 * through a piecewise blend. The arrow markers borrow entries of the background table, and the
 * memory and swap colours are the load ramp with a few bits forced on. Nothing here changes shared
 * state, so the functions can be called in any order.
 */
#include "qt/base/paintcolors.h"

#include <algorithm>
#include <cmath>

// Red sits in the lowest byte and blue in the third. The top byte is ignored, so a value with bits
// set there does not survive a round trip through ColorToBGR. The unsigned copy keeps the shifts
// free of sign extension.
TRGB ColorFromBGR(int color) {
  auto c = static_cast<uint32_t>(color);
  return MakeRGB(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

int ColorToBGR(const TRGB &color) { return color.r | (color.g << 8) | (color.b << 16); }

TRGB BoxFillColor(int kind, const TSystemColors &system) {
  switch (kind) {
  case 5:
  case 6:
  case 8:
  case 9:
    return system.ButtonFace;
  default:
    return system.Window;
  }
}

// Leaves color untouched when it returns false, so the caller must test the result before using
// it.
bool ArrowMarkerColor(int kind, const TSystemColors &system, TRGB &color) {
  switch (kind) {
  case 0: color = StateBackColors[4]; return true;  // finished
  case 3: color = StateBackColors[8]; return true;  // failed
  case 4: color = system.ButtonFace; return true;   // finished or failed
  case 5: color = StateBackColors[7]; return true;  // aborted
  case 6: color = StateBackColors[9]; return true;  // unreachable
  case 7: color = MakeRGB(255, 210, 5); return true; // running
  default: return false;
  }
}

// Indexed by live state in step with StateFontColors, so an entry moved here has to move there
// too. ArrowMarkerColor also picks entries 4, 7, 8 and 9 by number.
const TRGB StateBackColors[StateColorCount] = {
    MakeRGB(255, 255, 255), MakeRGB(0, 128, 0),     MakeRGB(0, 170, 0),     MakeRGB(255, 210, 5),
    MakeRGB(0, 0, 255),     MakeRGB(176, 0, 0),     MakeRGB(0, 0, 160),     MakeRGB(128, 0, 0),
    MakeRGB(255, 0, 0),     MakeRGB(136, 136, 136), MakeRGB(0, 170, 170),   MakeRGB(170, 170, 0),
    MakeRGB(0, 255, 170),   MakeRGB(128, 170, 128), MakeRGB(0, 170, 0),     MakeRGB(0, 0, 160),
    MakeRGB(255, 255, 255), MakeRGB(170, 170, 170), MakeRGB(0, 170, 0),     MakeRGB(170, 0, 0),
    MakeRGB(0, 187, 0)};

const TRGB StateFontColors[StateColorCount] = {
    MakeRGB(0, 0, 0),       MakeRGB(128, 255, 128), MakeRGB(0, 0, 0),       MakeRGB(255, 0, 0),
    MakeRGB(255, 255, 255), MakeRGB(0, 0, 0),       MakeRGB(128, 128, 255), MakeRGB(255, 0, 0),
    MakeRGB(255, 255, 255), MakeRGB(0, 0, 0),       MakeRGB(0, 0, 128),     MakeRGB(128, 0, 0),
    MakeRGB(0, 0, 0),       MakeRGB(0, 0, 0),       MakeRGB(0, 0, 0),       MakeRGB(128, 128, 255),
    MakeRGB(0, 0, 0),       MakeRGB(128, 128, 128), MakeRGB(0, 0, 0),       MakeRGB(255, 0, 0),
    MakeRGB(0, 0, 0)};

const TRGB LiveNotFoundColor = MakeRGB(240, 240, 240);

bool IsStateColorIndex(int state) { return state >= 0 && state < StateColorCount; }

TLiveBoxColors LiveStateColors(bool found, int state) {
  TLiveBoxColors colors;
  // The default member values of TLiveBoxColors already are the "not found" colours, so returning
  // early is enough.
  if (!found || !IsStateColorIndex(state)) return colors;
  const TRGB &back = StateBackColors[state];
  colors.Brush = back;
  // The outline is the fill darkened: the top bit of each channel cleared.
  colors.Pen = MakeRGB(back.r & 127, back.g & 127, back.b & 127);
  colors.Font = StateFontColors[state];
  return colors;
}

namespace {
// Ties follow the current rounding mode, by default to the even number: halfway between 255 and
// 130 is 192.5 and gives 192. The clamp catches results that leave the byte range when t lies
// outside 0..1.
uint8_t BlendChannel(uint8_t a, uint8_t b, double t) {
  double v = std::nearbyint((1 - t) * a + t * b);
  return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}
} // namespace

TRGB BlendColor(const TRGB &a, const TRGB &b, double t) {
  // A NaN would pass through the clamp, and converting it to an integer is undefined, so it counts
  // as 0 and yields a.
  if (std::isnan(t)) t = 0;
  return TRGB{BlendChannel(a.r, b.r, t), BlendChannel(a.g, b.g, t), BlendChannel(a.b, b.b, t)};
}

// Each segment rescales x to 0..1 between its two end colours. For example, 0.2 lies in the second
// one, (0.2 - 0.15) / 0.25 = 0.2, which gives (51, 255, 0). Values above 1 stay red.
TRGB LoadToColor(double x) {
  const TRGB white = MakeRGB(255, 255, 255);
  const TRGB green = MakeRGB(0, 255, 0);
  const TRGB yellow = MakeRGB(255, 255, 0);
  const TRGB orange = MakeRGB(255, 130, 30);
  const TRGB red = MakeRGB(255, 0, 0);
  if (std::isnan(x) || x <= 0) return white;
  if (x <= 0.15) return BlendColor(white, green, x / 0.15);
  if (x <= 0.4) return BlendColor(green, yellow, (x - 0.15) / 0.25);
  if (x <= 0.75) return BlendColor(yellow, orange, (x - 0.4) / 0.35);
  if (x <= 1) return BlendColor(orange, red, (x - 0.75) / 0.25);
  return red;
}

// With nothing free the load is 1 and red becomes (255, 0, 8); with everything free white stays
// white.
TRGB FreeMemToColor(double freeFraction) {
  TRGB c = LoadToColor(1 - freeFraction);
  c.b |= 8;
  return c;
}

TRGB FreeSwapToColor(double freeFraction) {
  TRGB c = LoadToColor(1 - freeFraction);
  c.r |= 8;
  c.g |= 8;
  return c;
}
