/*
 * Checks the rules of the field grid and the restart setting as plain functions, without building
 * a widget. Tables of cases cover how many rows the grid shows and what a finished edit writes.
 * The restart checks convert a stored number to a choice and a choice back to a number.
 */
#include <gtest/gtest.h>

#include "qt/base/fieldgrid.h"

namespace {

// With an owner the count is children plus one, plus another if the grid can grow, but at least 2:
// 3 children give 5 or 4. Without an owner it stays 2, even for 7 children.
TEST(FieldGridRules, RowCounts) {
  struct {
    bool Owner;
    int Children;
    bool Grow;
    int Rows;
  } cases[] = {
      {true, 3, true, 5}, {true, 3, false, 4}, {true, 0, true, 2},
      {true, 0, false, 2}, {false, 7, true, 2}, {true, 1, false, 2},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FieldGridRows(c.Owner, c.Children, c.Grow), c.Rows) << c.Children << " " << c.Grow;
}

TEST(FieldGridRules, WhatFinishingAnEditWrites) {
  struct {
    const char *Name;
    // Index equal to Count is the new row, and a larger Index matches no child.
    int Index, Count;
    bool Grow, ReadOnly;
    const char *Field, *Old, *New;
    TCellWrite Expected;
  } cases[] = {
      {"typing into the new row adds a child", 2, 2, true, false, "NAME", "", "x", TCellWrite::AddChild},
      {"empty text never adds a child", 2, 2, true, false, "TYPE", "", "", TCellWrite::Nothing},
      {"no growth without CanGrow", 2, 2, false, false, "NAME", "", "x", TCellWrite::Nothing},
      {"clearing a value only empties it", 0, 2, true, false, "VALUE", "5", "", TCellWrite::SetAttr},
      {"a name is never cleared", 0, 2, true, false, "NAME", "a", "", TCellWrite::Nothing},
      {"an unchanged name is not rewritten", 1, 2, true, false, "NAME", "a", "a", TCellWrite::Nothing},
      {"a changed name is written", 1, 2, true, false, "NAME", "a", "b", TCellWrite::SetAttr},
      {"read-only writes nothing", 0, 2, true, true, "TYPE", "a", "b", TCellWrite::Nothing},
      {"rows past the new row write nothing", 5, 2, true, false, "TYPE", "", "b", TCellWrite::Nothing},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FieldGridWrite(c.Index, c.Count, c.Grow, c.ReadOnly, c.Field, c.Old, c.New), c.Expected) << c.Name;
}

TEST(RestartRules, ChoicesAndValues) {
  // The second argument is the earlier choice, used only when the number itself decides nothing.
  EXPECT_EQ(RestartChoiceFor(0, rsTimes), rsNotRestartable);
  EXPECT_EQ(RestartChoiceFor(-1, rsNotRestartable), rsUnlimited);
  EXPECT_EQ(RestartChoiceFor(4, rsNotRestartable), rsTimes);
  // Any other value keeps what was chosen before.
  EXPECT_EQ(RestartChoiceFor(-2, rsUnlimited), rsUnlimited);
  // The count 7 matters only for rsTimes; the other choices have fixed values.
  EXPECT_EQ(RestartValueOf(rsNotRestartable, 7), 0);
  EXPECT_EQ(RestartValueOf(rsUnlimited, 7), -1);
  EXPECT_EQ(RestartValueOf(rsTimes, 7), 7);
}

} // namespace
