// Small helpers of the windows that need no Qt: key filtering of name
// fields, link recognition, file filter texts and the sizes of the value
// window and the pop-up list.
#pragma once

#include <string>

// The character when it may stand in an identifier (A-Z, a-z, 0-9, '_') or is
// backspace (8), line feed (10), carriage return (13) or escape (27); else 0,
// which the name fields drop.
char FilterIdentKey(char key);

// True when the text starts with exactly "http://" and holds no blank.
bool IsURL(const std::string &text);

// "%s (*.%s)|*.%s" of description and extension, the filter text of the open
// and save dialogs ("Zavro ML (*.qvl)|*.qvl").
std::string FileFilterText(const std::string &description, const std::string &extension);

// Client size of the value window showing lineCount memo lines whose value
// measures textWidth pixels on one line: width bounded to 240..480, height
// lines times lineHeight up to 320, plus 8.
struct THintSize {
  int Width = 0;
  int Height = 0;
  bool VerticalScrollBar = false;  // more than 10 lines
};
THintSize HintClientSize(double textWidth, double lineHeight, int lineCount);

// Item height of the pop-up list.
constexpr int kPopupItemHeight = 15;
// Client height of the pop-up list: the item height times the smaller of 10
// and the item count plus 1.
int PopupListClientHeight(int itemCount, int itemHeight = kPopupItemHeight);
