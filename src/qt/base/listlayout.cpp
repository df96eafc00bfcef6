/*
 * Works out the cells of a thumbnail grid, keeps its selection and fits the columns of a list, all
 * on plain numbers. LayoutThumbGrid makes the layout with which ThumbItemAt and ThumbCellOf
 * convert between items and cells; mouse and keyboard selection go through these two. Items whose
 * look may have changed gather until TakeChanged hands them over. For columns, the titles and the
 * item count size a table of widths, MeasureItem fills it row by row, and Fit turns it into widths
 * and offsets.
 */
#include "listlayout.h"

#include <algorithm>

TThumbLayout LayoutThumbGrid(int mode, int gridWidth, int cellWidth, int spacing, int thumbHeight, int textHeight,
                             int count) {
  TThumbLayout l;
  count = std::max(0, count);
  // At least 1, because the next step divides by it.
  l.ColumnWidth = std::max(1, std::max(1, cellWidth) + std::max(0, spacing));
  // An empty grid, or one narrower than a cell, still has one column.
  l.Columns = std::max(1, std::min(std::max(0, gridWidth) / l.ColumnWidth, count));
  if (mode == tgList) {
    l.FixedRows = 1;
    l.RowHeight = std::max(1, textHeight + 2);
  } else {
    l.FixedRows = 0;
    l.RowHeight = std::max(1, thumbHeight + spacing + textHeight);
  }
  // Rounds up: 7 items in 3 columns take (7 + 2) / 3 = 3 rows.
  int itemRows = (count + l.Columns - 1) / l.Columns;
  l.Rows = std::max(1, itemRows + l.FixedRows);
  return l;
}

int ThumbItemAt(const TThumbLayout &layout, int row, int column, int count) {
  if (row < layout.FixedRows || column < 0 || column >= layout.Columns) return -1;
  // Computed in 64 bits so that a large row number cannot overflow. Cells behind the last item
  // give -1.
  long long index = static_cast<long long>(row - layout.FixedRows) * layout.Columns + column;
  return index < count ? static_cast<int>(index) : -1;
}

void ThumbCellOf(const TThumbLayout &layout, int index, int &row, int &column) {
  // The reverse of ThumbItemAt: with 3 columns and one fixed row, item 7 is at row 3, column 1.
  int columns = std::max(1, layout.Columns);
  row = index / columns + layout.FixedRows;
  column = index % columns;
}

// ---------------------------------------------------------------- selection

void TThumbSelection::Reset(int count) {
  count = std::max(0, count);
  FSelected.assign(count, 0);
  FTouched.assign(count, 0);
  // Pending changes are dropped too, as their indexes belong to the old items.
  FChanged.clear();
  FSelectedCount = 0;
  FCurrent = -1;
}

bool TThumbSelection::IsSelected(int index) const {
  return index >= 0 && index < Count() && FSelected[index] != 0;
}

std::vector<int> TThumbSelection::SelectedIndexes() const {
  std::vector<int> out;
  out.reserve(FSelectedCount);
  for (int i = 0; i < Count(); ++i)
    if (FSelected[i]) out.push_back(i);
  return out;
}

void TThumbSelection::Touch(int index) {
  // The flag keeps an index from entering FChanged twice before the next TakeChanged.
  if (index < 0 || index >= Count() || FTouched[index]) return;
  FTouched[index] = 1;
  FChanged.push_back(index);
}

bool TThumbSelection::SetSelected(int index, bool on) {
  if (index < 0 || index >= Count() || (FSelected[index] != 0) == on) return false;
  FSelected[index] = on ? 1 : 0;
  FSelectedCount += on ? 1 : -1;
  Touch(index);
  return true;
}

bool TThumbSelection::SetCurrent(int index) {
  if (index < -1 || index >= Count() || index == FCurrent) return false;
  // Both the old and the new current item are recorded; Touch ignores the -1 that stands for none.
  Touch(FCurrent);
  FCurrent = index;
  Touch(FCurrent);
  return true;
}

bool TThumbSelection::ClearSelection() {
  if (FSelectedCount == 0) return false;
  for (int i = 0; i < Count(); ++i)
    if (FSelected[i]) {
      FSelected[i] = 0;
      Touch(i);
    }
  FSelectedCount = 0;
  return true;
}

bool TThumbSelection::SelectAll() {
  bool changed = false;
  for (int i = 0; i < Count(); ++i) changed |= SetSelected(i, true);
  return changed;
}

bool TThumbSelection::Click(const TThumbLayout &layout, int row, int column, bool ctrl, bool shift) {
  bool changed = false;
  // Runs before the hit test, so a click on an empty cell still clears the selection unless ctrl
  // is held.
  if (!ctrl) changed |= ClearSelection();
  int clicked = ThumbItemAt(layout, row, column, Count());
  if (clicked < 0) return changed;
  if (shift && FCurrent >= 0) {
    int r0 = 0, c0 = 0;
    ThumbCellOf(layout, FCurrent, r0, c0);
    // Shift selects the rectangle between the two cells, not the run of items: in 4 columns
    // without fixed rows, going from item 2 to item 4 selects 0, 1, 2, 4, 5 and 6.
    for (int r = std::min(r0, row); r <= std::max(r0, row); ++r)
      for (int c = std::min(c0, column); c <= std::max(c0, column); ++c) {
        int i = ThumbItemAt(layout, r, c, Count());
        if (i >= 0) changed |= SetSelected(i, true);
      }
  } else if (shift) {
    changed |= SetSelected(clicked, true);
  } else {
    // Takes an item out of the selection with ctrl only; without it the selection was cleared
    // above, so the clicked item ends up selected.
    changed |= SetSelected(clicked, !IsSelected(clicked));
  }
  // The clicked item becomes the corner from which the next shift click starts.
  changed |= SetCurrent(clicked);
  return changed;
}

bool TThumbSelection::Key(const TThumbLayout &layout, TThumbKey key, bool shift) {
  if (Count() == 0) return false;
  int row = layout.FixedRows, column = 0;
  if (FCurrent >= 0) ThumbCellOf(layout, FCurrent, row, column);
  int last = layout.Columns - 1;
  switch (key) {
  case TThumbKey::Left:
    if (column > 0) --column;
    else {
      // Left from the first column goes on at the end of the row above, just as Right from the
      // last column goes on at the start of the row below.
      column = last;
      --row;
    }
    break;
  case TThumbKey::Right:
    if (column < last) ++column;
    else {
      column = 0;
      ++row;
    }
    break;
  case TThumbKey::Up: --row; break;
  case TThumbKey::Down: ++row; break;
  }
  if (FCurrent < 0) {
    // The first key press picks the first item.
    row = layout.FixedRows;
    column = 0;
  }
  if (row < layout.FixedRows || row >= layout.Rows) return false;
  int target = ThumbItemAt(layout, row, column, Count());
  // A move to an empty cell is refused before anything is cleared, so the selection stays: with 7
  // items in 3 columns, Down from item 4 would reach index 7.
  if (target < 0) return false;
  bool changed = false;
  if (!shift) changed |= ClearSelection();
  changed |= SetSelected(target, true);
  changed |= SetCurrent(target);
  return changed;
}

std::vector<int> TThumbSelection::TakeChanged() {
  std::vector<int> out;
  out.swap(FChanged);
  // With the flags reset, later changes of these items are recorded again.
  for (int i : out) FTouched[i] = 0;
  return out;
}

// ---------------------------------------------------------------- columns

void TListColumns::SetTitles(const std::vector<std::string> &titles) {
  FTitles = titles;
  // A width of -1 means not fitted yet, which lets the first Fit report a change.
  FWidths.assign(titles.size(), -1);
  FOffsets.assign(titles.size(), 0);
  FStateColumn = -1;
  for (size_t i = 0; i < titles.size(); ++i)
    if (titles[i] == "State") {
      FStateColumn = static_cast<int>(i);
      break;
    }
  // An empty first title marks a picture column, which MeasureItem gives the picture's width
  // instead of a text width.
  FPictureColumn = !titles.empty() && titles[0].empty();
  FCellWidths.assign(static_cast<size_t>(FItems) * titles.size(), 0);
  FTotal = 0;
}

void TListColumns::SetItemCount(int count) {
  FItems = std::max(0, count);
  // One row of widths per item. Earlier measurements are lost here and in SetTitles, so the items
  // have to be measured again before Fit.
  FCellWidths.assign(static_cast<size_t>(FItems) * FTitles.size(), 0);
}

void TListColumns::MeasureItem(int index, const std::vector<std::string> &cells, const TMeasure &measure,
                               const TMeasure &measureState, int pictureWidth) {
  if (index < 0 || index >= FItems) return;
  size_t n = FTitles.size();
  for (size_t c = 0; c < n; ++c) {
    int w = 0;
    if (c < cells.size()) {
      // The state column is tested first, so its own measure applies even to an empty text;
      // columns without a cell count as 0.
      if (static_cast<int>(c) == FStateColumn) w = measureState(cells[c]);
      else if (c == 0 && FPictureColumn) w = pictureWidth;
      else if (!cells[c].empty()) w = measure(cells[c]);
    }
    FCellWidths[static_cast<size_t>(index) * n + c] = w;
  }
}

// Makes each column as wide as its title or its widest cell, and tells whether a width differs
// from the last fit.
bool TListColumns::Fit(const TMeasure &measure) {
  size_t n = FTitles.size();
  std::vector<int> widths(n, 0);
  for (size_t c = 0; c < n; ++c) widths[c] = FTitles[c].empty() ? 0 : measure(FTitles[c]);
  for (int i = 0; i < FItems; ++i) {
    const int *row = FCellWidths.data() + static_cast<size_t>(i) * n;
    for (size_t c = 0; c < n; ++c) widths[c] = std::max(widths[c], row[c]);
  }
  bool changed = widths != FWidths;
  FWidths = widths;
  int offset = 0;
  for (size_t c = 0; c < n; ++c) {
    FOffsets[c] = offset;
    // The gap follows the last column as well: widths 40 and 60 give offsets 0 and 40 plus one
    // gap, and a total of 100 plus two gaps.
    offset += FWidths[c] + kColumnGap;
  }
  FTotal = offset;
  return changed;
}
