// The bookkeeping of the list and thumbnail grids without their widgets:
// where items sit in rows and columns, which are selected and current, how
// mouse clicks and cursor keys change that, and how wide the columns of a
// multi-column list are.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Display modes of the grid.
enum : int { tgList = 0, tgThumbs = 1 };

struct TThumbLayout {
  int Columns = 1;     // at least one, also for an empty or narrow grid
  int Rows = 1;        // the fixed rows included
  int FixedRows = 0;   // the header row of the list mode
  int ColumnWidth = 1; // cell width + spacing
  int RowHeight = 1;
};

// Columns: the smaller of (grid width div column width) and the item count,
// never below 1; rows: the item rows rounded up, plus the fixed rows.
TThumbLayout LayoutThumbGrid(int mode, int gridWidth, int cellWidth, int spacing, int thumbHeight, int textHeight,
                             int count);

// The item of a cell, or -1 for a fixed cell or one beyond the items.
int ThumbItemAt(const TThumbLayout &layout, int row, int column, int count);
// The cell of an item.
void ThumbCellOf(const TThumbLayout &layout, int index, int &row, int &column);

enum class TThumbKey { Left, Right, Up, Down };

// Selected bits and the current item, which is independent of the selection.
// Every item whose look changed (selection or current) is remembered until
// TakeChanged, so its cached picture can be dropped.
class TThumbSelection {
public:
  // Count items, none selected, no current item.
  void Reset(int count);
  int Count() const { return static_cast<int>(FSelected.size()); }
  bool IsSelected(int index) const;
  int Current() const { return FCurrent; }
  int SelectedCount() const { return FSelectedCount; }
  std::vector<int> SelectedIndexes() const;

  // Each returns whether anything changed.
  bool SetSelected(int index, bool on);
  bool SetCurrent(int index);
  bool ClearSelection();
  bool SelectAll();

  // A click on a cell: without ctrl the selection is cleared first; with
  // shift every item in the rectangle from the current item's cell to the
  // clicked one is selected (only the clicked one without a current item),
  // else the clicked item's bit is toggled; a clicked item becomes current.
  bool Click(const TThumbLayout &layout, int row, int column, bool ctrl, bool shift);
  // A cursor key: Left and Right wrap to the row above or below, Up and Down
  // move one row; a move that would leave the item rows does nothing. The
  // item there becomes current, added to the selection with shift, else the
  // only one selected. False when nothing moved.
  bool Key(const TThumbLayout &layout, TThumbKey key, bool shift);

  // The items whose look changed since the last call.
  std::vector<int> TakeChanged();

private:
  void Touch(int index);

  std::vector<char> FSelected;
  std::vector<char> FTouched;
  std::vector<int> FChanged;
  int FSelectedCount = 0;
  int FCurrent = -1;
};

// The columns of a multi-column list: titles, widths and offsets. Widths are
// fitted to the widest of the title and the cells; the cells' widths are
// kept per item so one changed item costs one measurement.
class TListColumns {
public:
  using TMeasure = std::function<int(const std::string &text)>;

  // Clears the widths (-1) and the kept cell widths; "State" marks the state
  // column, an empty first title a picture column.
  void SetTitles(const std::vector<std::string> &titles);
  int Count() const { return static_cast<int>(FTitles.size()); }
  const std::vector<std::string> &Titles() const { return FTitles; }
  int StateColumn() const { return FStateColumn; }
  bool PictureColumn() const { return FPictureColumn; }
  int Width(int column) const { return FWidths[column]; }
  int Offset(int column) const { return FOffsets[column]; }
  // Sum over the columns of width + 5.
  int Total() const { return FTotal; }

  // Keeps the measured widths of one item's cells (count items in all).
  void SetItemCount(int count);
  void MeasureItem(int index, const std::vector<std::string> &cells, const TMeasure &measure,
                   const TMeasure &measureState, int pictureWidth);
  // Widths from the titles and the kept cell widths; offsets and total
  // follow. True when any width changed.
  bool Fit(const TMeasure &measure);

  static constexpr int kColumnGap = 5;

private:
  std::vector<std::string> FTitles;
  std::vector<int> FWidths, FOffsets;
  std::vector<int> FCellWidths;  // item-major, Count() per item
  int FItems = 0;
  int FTotal = 0;
  int FStateColumn = -1;
  bool FPictureColumn = false;
};
