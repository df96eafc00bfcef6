/*
 * Derives the start condition (ACT) of each task from the arrows of the control-flow view. An
 * arrow leads from its source box (ID1) through REF to the source task, whose name and the arrow's
 * TYPE form one clause; the clauses of all arrows ending at a box are joined by the target task's
 * MERGE word. Lookup tables for boxes, tasks and arrows are built once per update, so a whole view
 * is handled without rescanning it for each box. Renaming a task takes another path and edits the
 * existing condition texts in place.
 */
#include "zqrchecker_cond.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/base/dbg.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrview.h"
#include "zqrchecker_view.h"

const char *const TZQRControlFlowChecker::DefaultCondition = "initial(STARTUP)";

using namespace ZQRViewNodes;

namespace {

// Words a task name follows in parentheses in a derived condition.
const char *const ClauseWords[] = {"finished", "failed", "aborted", "unreachable", "running"};

// The ARROWs of the view that end at each box, in document order.
using TArrowsByTarget = std::unordered_map<std::string_view, std::vector<pugi::xml_node>>;

// The keys are views into the ID2 text held by the document, not copies, so the index must not be
// used after those attributes change or their arrows are removed. Arrows without a target are left
// out.
TArrowsByTarget IndexArrowsByTarget(pugi::xml_node view) {
  TArrowsByTarget index;
  pugi::xml_node arrows = view.child("ARROWS");
  for (pugi::xml_node a = arrows.child("ARROW"); a; a = a.next_sibling("ARROW")) {
    pugi::xml_attribute id2 = a.attribute("ID2");
    if (id2 && *id2.value()) index[std::string_view(id2.value())].push_back(a);
  }
  return index;
}

// The tasks of a process by OID.
class TTaskIndex {
public:
  // The index must be built again after tasks are added or removed, as it is filled once here.
  explicit TTaskIndex(pugi::xml_node process) {
    std::vector<pugi::xml_node> tasks = TaskNodes(process);
    FTasks.Reserve(tasks.size());
    for (pugi::xml_node t : tasks) FTasks.Add(t, "OID");
  }
  pugi::xml_node Find(std::string_view oid) const { return FTasks.Find(oid); }

private:
  TNodeIndex FTasks;
};

// Builds the condition of one task box from the arrows that end at it.
std::string DeriveCondition(const TTaskIndex &tasks, const TViewBoxIndex &boxes,
                            const std::vector<pugi::xml_node> *arrows, int merge) {
  // Arrows whose source box or task is missing, or whose TYPE is invalid, add no clause. If none
  // is left, the task gets the default condition, just like a task without arrows.
  std::string condition;
  if (arrows) {
    for (pugi::xml_node arrow : *arrows) {
      pugi::xml_node source = boxes.Find(AttrView(arrow, "ID1"));
      if (!source) continue;
      pugi::xml_node task = tasks.Find(AttrView(source, "REF"));
      if (!task) continue;
      int type = GetIntAttr(arrow, "TYPE", 0);
      if (!TZQRControlFlowChecker::IsValidArrowType(type)) {
        Dbg().Log("[ControlFlow] Invalid arrow TYPE " + std::to_string(type) + " of " + GetStrAttr(arrow, "OID"));
        continue;
      }
      // Clauses follow the document order of the arrows, and one merge word serves them all, so no
      // grouping is needed.
      TZQRControlFlowChecker::AppendClause(condition, TZQRControlFlowChecker::FormatClause(type, GetStrAttr(task, "NAME")),
                                           merge);
    }
  }
  if (condition.empty()) condition = TZQRControlFlowChecker::DefaultCondition;
  return condition;
}

// An invalid value is logged but returned unchanged; MergeWord later turns it into the "and" word.
int TaskMerge(pugi::xml_node task) {
  int merge = GetIntAttr(task, "MERGE", 0);
  if (!TZQRControlFlowChecker::IsValidMerge(merge))
    Dbg().Log("[ControlFlow] Invalid MERGE " + std::to_string(merge) + " of " + GetStrAttr(task, "OID") +
              ", joined with and");
  return merge;
}

} // namespace

// ---------------------------------------------------------------- tables

bool TZQRControlFlowChecker::IsValidArrowType(int arrowType) { return IsValidArrowKind(arrowType); }

std::string TZQRControlFlowChecker::FormatClause(int arrowType, const std::string &taskName) {
  return FormatArrowClause(arrowType, taskName);
}

// The leading "::" is needed: without it the name would mean this member, which would then call
// itself forever.
bool TZQRControlFlowChecker::IsValidMerge(int merge) { return ::IsValidMerge(merge); }

std::string TZQRControlFlowChecker::MergeWord(int merge) {
  return ::IsValidMerge(merge) ? ::MergeWord(merge) : ::MergeWord(mwAnd);
}

// The word goes only between clauses: "finished(A)" followed by "failed(B)" gives both with the
// word between them, while a first clause stands alone. An empty clause leaves no dangling word.
void TZQRControlFlowChecker::AppendClause(std::string &condition, const std::string &clause, int merge) {
  if (clause.empty()) return;
  if (condition.empty())
    condition = clause;
  else
    condition.append(" ").append(MergeWord(merge)).append(" ").append(clause);
}

// Searches for the old name with its parentheses, so a longer name is not hit. Renaming A to C
// turns "finished(A) and failed(AB)" into "finished(C) and failed(AB)".
std::string TZQRControlFlowChecker::RenameInCondition(const std::string &condition, const std::string &oldName,
                                                      const std::string &newName) {
  if (oldName.empty() || oldName == newName) return condition;
  const std::string pattern = "(" + oldName + ")";
  const std::string replacement = "(" + newName + ")";
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t hit = condition.find(pattern, pos);
    if (hit == std::string::npos) break;
    bool afterClauseWord = false;
    // A hit counts only right behind one of the clause words. "initial" is not among them, so
    // "initial(STARTUP)" survives the renaming of a task called STARTUP.
    for (const char *word : ClauseWords) {
      size_t len = std::char_traits<char>::length(word);
      if (hit >= len && condition.compare(hit - len, len, word) == 0) {
        // The word must not be the tail of a longer name ("xfinished(").
        char before = hit > len ? condition[hit - len - 1] : ' ';
        bool identChar = (before >= 'A' && before <= 'Z') || (before >= 'a' && before <= 'z') ||
                         (before >= '0' && before <= '9') || before == '_';
        afterClauseWord = !identChar;
        break;
      }
    }
    out.append(condition, pos, hit - pos);
    out += afterClauseWord ? replacement : pattern;
    // Moves past the old text in the source string, so a new name that contains the old one is not
    // replaced again.
    pos = hit + pattern.size();
  }
  out.append(condition, pos, std::string::npos);
  return out;
}

// ---------------------------------------------------------------- derivation

void TZQRControlFlowChecker::WriteCondition(TDataModel *model, pugi::xml_node task, const std::string &condition) {
  // An unchanged condition is no change to announce.
  if (!model || !task || AttrView(task, "ACT") == condition) return;
  // A task wrapper is preferred, so the write goes through SetActivator; the bare attribute is
  // written only when the node yields no TZQRTask.
  TDataObjectPtr wrapper = model->ObjectForNode(task);
  if (auto *t = dynamic_cast<TZQRTask *>(wrapper.get()))
    t->SetActivator(condition);
  else
    SetStrAttr(task, "ACT", condition);
}

// Without a control-flow view the condition stays as it is; with a view but no box for the task it
// becomes the default. Only top-level boxes are searched, and the first match wins, as in
// UpdateViewConditions.
void TZQRControlFlowChecker::UpdateTaskCondition(TZQRTask *task) {
  if (!task || !task->Valid()) return;
  auto process = task->GetProcess();
  if (!process) return;
  auto view = process->GetView("ControlFlow");
  if (!view) return;
  const std::string oid = task->GetOID();
  pugi::xml_node box;
  for (pugi::xml_node b = view->Node().child("BOXES").child("RBOX"); b; b = b.next_sibling("RBOX"))
    if (GetStrAttr(b, "REF") == oid) {
      box = b;
      break;
    }
  std::string condition;
  if (box) {
    TViewBoxIndex boxes(view->Node());
    TArrowsByTarget arrows = IndexArrowsByTarget(view->Node());
    // A box without incoming arrows has no entry, which is passed on as a null list.
    auto it = arrows.find(AttrView(box, "OID"));
    condition = DeriveCondition(TTaskIndex(process->Node()), boxes, it == arrows.end() ? nullptr : &it->second,
                                TaskMerge(task->Node()));
  } else {
    condition = DefaultCondition;
  }
  task->SetActivator(condition);
}

void TZQRControlFlowChecker::UpdateViewConditions(TZQRView *view) {
  if (view) UpdateViewConditions(view->Model(), view->Node());
}

void TZQRControlFlowChecker::UpdateViewConditions(TDataModel *model, pugi::xml_node view) {
  pugi::xml_node process = ProcessOfView(view);
  if (!model || !process) return;
  TViewBoxIndex boxes(view);
  TTaskIndex tasks(process);
  TArrowsByTarget arrows = IndexArrowsByTarget(view);
  // A task boxed twice takes its condition from its first box.
  std::unordered_set<std::string_view> derived;
  for (pugi::xml_node box = view.child("BOXES").child("RBOX"); box; box = box.next_sibling("RBOX")) {
    pugi::xml_node task = tasks.Find(AttrView(box, "REF"));
    if (!task) continue;
    // insert reports false for an OID already seen, so a second box of the same task cannot
    // overwrite the condition from the first.
    if (!derived.insert(AttrView(task, "OID")).second) continue;
    auto it = arrows.find(AttrView(box, "OID"));
    WriteCondition(model, task,
                   DeriveCondition(tasks, boxes, it == arrows.end() ? nullptr : &it->second, TaskMerge(task)));
  }
  // Only the control-flow view speaks for all tasks. For another view, a task without a box there
  // says nothing about its condition.
  if (!IsControlFlowView(view)) return;
  // A task whose box was removed would otherwise keep the condition from its former arrows.
  for (pugi::xml_node task : TaskNodes(process))
    if (!derived.count(AttrView(task, "OID"))) WriteCondition(model, task, DefaultCondition);
}

void TZQRControlFlowChecker::UpdateTaskConditions(TZQRProcess *process) {
  if (!process || !process->Valid()) return;
  auto view = process->GetView("ControlFlow");
  if (view) UpdateViewConditions(view->Model(), view->Node());
}

// Works on the ACT texts rather than on arrows, so it needs no control-flow view and keeps
// conditions that differ from what the arrows would give. Only texts that really change are
// written.
void TZQRControlFlowChecker::RenameTask(TZQRTask *task, const std::string &oldName, const std::string &newName) {
  if (!task || !task->Valid() || oldName.empty() || oldName == newName) return;
  auto process = task->GetProcess();
  if (!process) return;
  TDataModel *model = task->Model();
  // Activities first, then sub-process tasks.
  for (const char *tag : {"ACTIVITY", "SUBPROC"}) {
    for (pugi::xml_node t : process->ChildNodes("TASKS", tag)) {
      std::string act = GetStrAttr(t, "ACT");
      std::string renamed = RenameInCondition(act, oldName, newName);
      if (renamed != act) WriteCondition(model, t, renamed);
    }
  }
}
