// Rules of the field grid and the program editor that need no widgets: how
// many rows the grid shows, what typing into a cell writes, and how the
// restart value maps onto the restart dialog's choices.
#pragma once

#include <string>

// Rows of the grid, the title row included: with an owner the children plus
// the title row, plus one empty row for a new item when the grid can grow,
// at least two; without an owner two.
int FieldGridRows(bool hasOwner, int childCount, bool canGrow);

enum class TCellWrite {
  Nothing,   // the text is dropped
  SetAttr,   // the attribute of an existing child is written
  AddChild,  // a new child is added and the attribute set on it
};

// What finishing an edit of the cell of child childIndex writes. An
// unchanged text writes nothing; a NAME is never cleared (the rename upkeep
// would rewrite references to an empty name); an empty text never adds a
// child; only the row right after the children can add one.
TCellWrite FieldGridWrite(int childIndex, int childCount, bool canGrow, bool readOnly, const std::string &field,
                          const std::string &oldText, const std::string &newText);

// The restart dialog's choices.
enum : int { rsNotRestartable = 0, rsUnlimited = 1, rsTimes = 2 };
// The choice for a restart value: 0 not restartable, -1 unlimited, n > 0
// restart n times; any other value keeps the previous choice.
int RestartChoiceFor(int value, int previousChoice);
// The restart value of a choice (times for "restart times:").
int RestartValueOf(int choice, int times);
