/*
 * Feeds fixed inputs to the free functions declared in uihelpers.h and compares their exact
 * results, with no widget or window involved. The character filter and the URL test are tried on
 * both sides of their borders, and the size functions are tried below, at and above their limits.
 * Each test stands alone: nothing is shared between them and their order does not matter.
 */
#include <gtest/gtest.h>

#include <string>

#include "qt/base/uihelpers.h"

TEST(FilterIdentKey, KeepsIdentifierAndControlCharacters) {
  const std::string kept = "azAZ09_\x08\x0a\x0d\x1b";
  for (char c : kept) EXPECT_EQ(FilterIdentKey(c), c) << int(c);
  // The tab is dropped although backspace, line feed, return and escape are kept. The last byte,
  // 0xE4, is negative where char is signed, so the filter has to cope with values below zero.
  const std::string dropped = "- .,;:/\\\"'\t\x01\x7f\xe4";
  for (char c : dropped) EXPECT_EQ(FilterIdentKey(c), 0) << int(c);
}

TEST(IsURL, PlainHttpWithoutBlanksOnly) {
  struct Case {
    const char *text;
    bool url;
  } cases[] = {
      {"http://www.example.org/", true},
      {"http://", true},
      {"https://www.example.org/", false},
      {"HTTP://www.example.org/", false},
      {"http://www.example.org/a b", false},
      {"http:/", false},
      {"", false},
      {" http://x", false},
  };
  for (const Case &c : cases) EXPECT_EQ(IsURL(c.text), c.url) << c.text;
}

TEST(FileFilterText, DescriptionPatternPair) {
  EXPECT_EQ(FileFilterText("Zavro ML", "qvl"), "Zavro ML (*.qvl)|*.qvl");
}

TEST(HintClientSize, BoundedWidthAndHeight) {
  struct Case {
    double width, lineHeight;
    int lines;
    int w, h;
    bool scroll;
  } cases[] = {
      {100, 15, 2, 240, 38, false},    // narrow text: at least 240
      {300.4, 15, 3, 300, 53, false},
      {900, 15, 2, 480, 38, false},    // wide text: at most 480
      {300, 15, 10, 300, 158, false},
      {300, 15, 11, 300, 173, true},   // more than 10 lines scroll
      {300, 15, 31, 300, 328, true},   // a 30-line value under its name
  };
  for (const Case &c : cases) {
    // The expected heights are lines times line height plus 8: 3 lines of 15 give 53. The last row
    // would give 473 by that rule but stops at 328, so the height has a limit of its own. Widths
    // come back whole, 300.4 as 300.
    THintSize s = HintClientSize(c.width, c.lineHeight, c.lines);
    EXPECT_EQ(s.Width, c.w) << c.lines;
    EXPECT_EQ(s.Height, c.h) << c.lines;
    EXPECT_EQ(s.VerticalScrollBar, c.scroll) << c.lines;
  }
}

// One row more than the item count is reserved, at 15 pixels a row: 3 items give 4 x 15 = 60 and
// none still give 15. Nine items already reach the limit of 150.
TEST(PopupListClientHeight, TenItemsAtMost) {
  EXPECT_EQ(PopupListClientHeight(25), 150);
  EXPECT_EQ(PopupListClientHeight(9), 150);
  EXPECT_EQ(PopupListClientHeight(3), 60);
  EXPECT_EQ(PopupListClientHeight(0), 15);
}
