// Colours of the painted views as (red, green, blue) triples: box fills,
// condition markers, live-state colours and the load heat ramp. Every table
// indexed by a number from a file or the server is range-checked here.
#pragma once

#include <cstdint>

struct TRGB {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  friend bool operator==(const TRGB &, const TRGB &) = default;
};

constexpr TRGB MakeRGB(int r, int g, int b) {
  return TRGB{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
}

// The platform's window and button-face colours; the GUI fills them from its
// palette at each paint.
struct TSystemColors {
  TRGB Window = MakeRGB(255, 255, 255);
  TRGB ButtonFace = MakeRGB(240, 240, 240);
};

// A colour stored as the settings keep it: $00BBGGRR ($FFFF is yellow).
TRGB ColorFromBGR(int color);
int ColorToBGR(const TRGB &color);

// Fill of a box by kind (RBOX TYPE): kinds 5, 6, 8 and 9 button face, every
// other kind (and an unknown one) window colour.
TRGB BoxFillColor(int kind, const TSystemColors &system);

// Marker of a control-flow arrow by its TYPE: false for kinds 1 and 2 and for
// any value outside the table (no marker).
bool ArrowMarkerColor(int kind, const TSystemColors &system, TRGB &color);

// Live states 0..20 of the live model.
constexpr int StateColorCount = 21;
extern const TRGB StateBackColors[StateColorCount];
extern const TRGB StateFontColors[StateColorCount];
bool IsStateColorIndex(int state);

// The colours of a live task box. A task not in the instance, or one whose
// state lies outside the table, gets the "not found" colours: light grey
// fill, black outline, black text.
struct TLiveBoxColors {
  TRGB Brush = MakeRGB(240, 240, 240);
  TRGB Pen = MakeRGB(0, 0, 0);
  TRGB Font = MakeRGB(0, 0, 0);
};
extern const TRGB LiveNotFoundColor; // (240, 240, 240)
TLiveBoxColors LiveStateColors(bool found, int state);

// Each channel round((1 - t) * a + t * b).
TRGB BlendColor(const TRGB &a, const TRGB &b, double t);
// The heat ramp: white, green at 0.15, yellow at 0.4, orange at 0.75, red at 1.
TRGB LoadToColor(double x);
// LoadToColor(1 - free) with blue or-ed with 8.
TRGB FreeMemToColor(double freeFraction);
// LoadToColor(1 - free) with red and green or-ed with 8.
TRGB FreeSwapToColor(double freeFraction);
