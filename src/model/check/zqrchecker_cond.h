// Start conditions of tasks (ACT), derived from the arrows that enter each
// task's box in the process's "ControlFlow" view.
#pragma once

#include <string>

#include "model/doc/datamodel.h"

class TZQRTask;
class TZQRView;
class TZQRProcess;

class TZQRControlFlowChecker {
public:
  // The condition a task gets when no arrow adds a clause.
  static const char *const DefaultCondition; // "initial(STARTUP)"

  // Derives ACT of the task from the arrows ending at its first box in the
  // "ControlFlow" view of its process (the view is created when missing).
  void UpdateTaskCondition(TZQRTask *task);
  // Derives ACT of every task boxed in the view, each from its first box.
  // In the process's "ControlFlow" view a task without a box has no incoming
  // arrow and gets the default, so no stale condition survives its box.
  void UpdateViewConditions(TZQRView *view);
  void UpdateViewConditions(TDataModel *model, pugi::xml_node view);
  // Every task of the process, from its "ControlFlow" view.
  void UpdateTaskConditions(TZQRProcess *process);
  // "(old)" becomes "(new)" in every ACT of the task's process, where it is
  // the argument of a clause; "initial(STARTUP)" is never a task's name.
  void RenameTask(TZQRTask *task, const std::string &oldName, const std::string &newName);

  // Clause of an arrow kind for the source task; empty for kinds that add
  // none (1, 2) and for kinds outside the table.
  static std::string FormatClause(int arrowType, const std::string &taskName);
  // Whether the kind is in the clause table.
  static bool IsValidArrowType(int arrowType);
  // "and", "or", "xor"; MERGE outside 0..2 joins with "and".
  static std::string MergeWord(int merge);
  static bool IsValidMerge(int merge);
  // Joins a clause to the condition built so far.
  static void AppendClause(std::string &condition, const std::string &clause, int merge);
  // The condition text with "(old)" replaced by "(new)" after clause words.
  static std::string RenameInCondition(const std::string &condition, const std::string &oldName,
                                       const std::string &newName);

private:
  // Writes ACT (with change notification) of the task element.
  static void WriteCondition(TDataModel *model, pugi::xml_node task, const std::string &condition);
};
