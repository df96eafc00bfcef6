#include <algorithm>
#include <cctype>

#include <gtest/gtest.h>

#include "qt/base/listlayout.h"

namespace {

struct TLayoutCase {
  const char *Name;
  int Mode, GridWidth, CellWidth, Count;
  int Columns, Rows, FixedRows;
};

class ListLayoutTable : public ::testing::TestWithParam<TLayoutCase> {};

TEST_P(ListLayoutTable, ColumnsAndRows) {
  const TLayoutCase &c = GetParam();
  TThumbLayout l = LayoutThumbGrid(c.Mode, c.GridWidth, c.CellWidth, 5, 75, 14, c.Count);
  EXPECT_EQ(l.Columns, c.Columns) << c.Name;
  EXPECT_EQ(l.Rows, c.Rows) << c.Name;
  EXPECT_EQ(l.FixedRows, c.FixedRows) << c.Name;
  EXPECT_GE(l.ColumnWidth, 1) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListLayoutTable,
    ::testing::Values(
        // name, mode, width, cell, count -> columns, rows, fixed
        TLayoutCase{"three items in two columns", tgThumbs, 160, 75, 3, 2, 2, 0},
        TLayoutCase{"two items in two columns", tgThumbs, 160, 75, 2, 2, 1, 0},
        TLayoutCase{"empty list has one column, header only", tgList, 400, 100, 0, 1, 1, 1},
        TLayoutCase{"empty thumbnails keep one row", tgThumbs, 400, 75, 0, 1, 1, 0},
        TLayoutCase{"grid narrower than a cell", tgThumbs, 20, 75, 5, 1, 5, 0},
        TLayoutCase{"zero width grid", tgList, 0, 100, 4, 1, 5, 1},
        TLayoutCase{"negative cell width from a tiny lister", tgList, 10, -20, 3, 1, 4, 1},
        // 201 items in 100 columns need three rows; rounding count/columns + 0.49
        // to even would give two and lose the last item.
        TLayoutCase{"ceiling rows at many columns", tgThumbs, 100 * 6, 1, 201, 100, 3, 0},
        TLayoutCase{"list rows below the header", tgList, 200, 170, 10, 1, 11, 1}),
    [](const auto &info) {
      std::string n = info.param.Name;
      for (char &ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(ListLayout, ItemIndexOfCells) {
  TThumbLayout l = LayoutThumbGrid(tgList, 300, 95, 5, 0, 14, 7);  // 3 columns below a header
  ASSERT_EQ(l.Columns, 3);
  EXPECT_EQ(ThumbItemAt(l, 0, 0, 7), -1);  // header
  EXPECT_EQ(ThumbItemAt(l, 1, 0, 7), 0);
  EXPECT_EQ(ThumbItemAt(l, 2, 2, 7), 5);
  EXPECT_EQ(ThumbItemAt(l, 3, 0, 7), 6);
  EXPECT_EQ(ThumbItemAt(l, 3, 1, 7), -1);  // past the items
  int row = 0, column = 0;
  ThumbCellOf(l, 5, row, column);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(column, 2);
}

class ThumbSelectionTest : public ::testing::Test {
protected:
  // 10 thumbnails in 4 columns: rows 0..2, the last row holding 8 and 9.
  TThumbLayout L = LayoutThumbGrid(tgThumbs, 400, 95, 5, 75, 14, 10);
  TThumbSelection S;
  void SetUp() override {
    ASSERT_EQ(L.Columns, 4);
    S.Reset(10);
  }
  std::vector<int> Selected() const { return S.SelectedIndexes(); }
};

TEST_F(ThumbSelectionTest, ClickCtrlAndShiftRectangle) {
  EXPECT_TRUE(S.Click(L, 0, 1, false, false));
  EXPECT_EQ(Selected(), std::vector<int>({1}));
  EXPECT_EQ(S.Current(), 1);
  // Ctrl toggles without clearing.
  S.Click(L, 1, 0, true, false);
  EXPECT_EQ(Selected(), std::vector<int>({1, 4}));
  S.Click(L, 1, 0, true, false);
  EXPECT_EQ(Selected(), std::vector<int>({1}));
  EXPECT_EQ(S.Current(), 4);  // the clicked item, selected or not
  // Shift selects the rectangle between the current cell (1,0) and (2,1).
  S.Click(L, 2, 1, false, true);
  EXPECT_EQ(Selected(), std::vector<int>({4, 5, 8, 9}));
  EXPECT_EQ(S.Current(), 9);
  // From (2,1) up to (0,2): rows 0..2, columns 1..2.
  S.Click(L, 0, 2, false, true);
  EXPECT_EQ(Selected(), std::vector<int>({1, 2, 5, 6, 9}));
}

TEST_F(ThumbSelectionTest, ShiftClickWithoutCurrentSelectsOnlyTheCell) {
  S.Click(L, 1, 2, false, true);
  EXPECT_EQ(Selected(), std::vector<int>({6}));
  EXPECT_EQ(S.Current(), 6);
}

TEST_F(ThumbSelectionTest, ClickOnEmptyCellOnlyClears) {
  S.Click(L, 0, 0, false, false);
  S.Click(L, 2, 3, false, false);  // no item there
  EXPECT_TRUE(Selected().empty());
  EXPECT_EQ(S.Current(), 0);
}

TEST_F(ThumbSelectionTest, KeysWrapAndStayInside) {
  struct Step {
    TThumbKey Key;
    bool Shift;
    int Current;
  };
  S.SetCurrent(3);  // last column of the first row
  const Step steps[] = {
      {TThumbKey::Right, false, 4},  // to the first column of the next row
      {TThumbKey::Left, false, 3},   // back to the last column of the row above
      {TThumbKey::Up, false, 3},     // would leave the grid
      {TThumbKey::Down, false, 7},
      {TThumbKey::Down, false, 7},   // no item below in the last row
      {TThumbKey::Left, true, 6},
  };
  for (const Step &s : steps) {
    S.Key(L, s.Key, s.Shift);
    EXPECT_EQ(S.Current(), s.Current);
  }
  EXPECT_EQ(Selected(), std::vector<int>({6, 7}));  // the shifted move added to the selection
  S.SetCurrent(0);
  S.Key(L, TThumbKey::Left, false);  // first item: nothing above
  EXPECT_EQ(S.Current(), 0);
}

TEST_F(ThumbSelectionTest, ChangedItemsAreReportedOnce) {
  S.TakeChanged();
  S.Click(L, 0, 0, false, false);
  S.Click(L, 0, 1, false, false);
  std::vector<int> changed = S.TakeChanged();
  std::sort(changed.begin(), changed.end());
  EXPECT_EQ(changed, std::vector<int>({0, 1}));
  EXPECT_TRUE(S.TakeChanged().empty());
}

TEST(ListColumns, WidthsOffsetsAndFlags) {
  TListColumns c;
  c.SetTitles({"", "Name", "State"});
  EXPECT_TRUE(c.PictureColumn());
  EXPECT_EQ(c.StateColumn(), 2);
  auto measure = [](const std::string &t) { return static_cast<int>(t.size()) * 10; };
  auto measureState = [](const std::string &t) { return t == "3" ? 70 : 10; };
  c.SetItemCount(2);
  c.MeasureItem(0, {"1", "ab", "3"}, measure, measureState, 16);
  c.MeasureItem(1, {"0", "abcdefgh", "0"}, measure, measureState, 16);
  EXPECT_TRUE(c.Fit(measure));
  EXPECT_EQ(c.Width(0), 16);
  EXPECT_EQ(c.Width(1), 80);
  EXPECT_EQ(c.Width(2), 70);
  EXPECT_EQ(c.Offset(1), 21);
  EXPECT_EQ(c.Offset(2), 106);
  EXPECT_EQ(c.Total(), 181);
  EXPECT_FALSE(c.Fit(measure));  // nothing changed
  // A narrower item only shrinks the column when it was the widest.
  c.MeasureItem(1, {"0", "a", "0"}, measure, measureState, 16);
  EXPECT_TRUE(c.Fit(measure));
  EXPECT_EQ(c.Width(1), 40);  // the title "Name"
}

} // namespace
