/*
 * Checks how the ACT condition of a task is derived from the control-flow arrows that enter its
 * box. An arrow's kind chooses its clause, such as finished(A), and the clauses are joined with
 * the target task's merge word. The first tests call the lookup and rename helpers alone; the
 * later ones load a document, run an update or change a task, and read ACT back. COND is a
 * separate condition that the updates leave as it is.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/check/zqrchecker_cond.h"
#include "test_checker_view_support.h"

namespace {

// Process P with tasks A, B, C (a sub-process task), D and a task named
// STARTUP, all boxed in "ControlFlow"; D has a second box, and a guard box
// feeds it too.
struct TArrowCase {
  std::string from; // box OID
  int type;
};

// Arrows are numbered from 30 in the order of intoD, so the first is ARROW30, and those all end at
// D's first box, RBOX14. D starts with ACT stale(A) and COND a = 1, values that no derivation
// gives, so a test can see that the one was rewritten and the other kept.
std::string ControlFlowDoc(const std::vector<TArrowCase> &intoD, int merge, const std::string &extraArrows = {}) {
  std::string arrows;
  int n = 30;
  for (const auto &a : intoD)
    arrows += "<ARROW OID=\"ARROW" + std::to_string(n++) + "\" ID1=\"" + a.from + "\" ID2=\"RBOX14\" TYPE=\"" +
              std::to_string(a.type) + "\"/>";
  // The delimiter X is needed because values such as ACT="initial(STARTUP)" hold a bracket
  // followed by a quote, which would end a plain raw string.
  return R"X(<ZQR VER="1.0" MAXID="100"><PROCS>
 <PROC OID="PROC1" NAME="P">
  <TASKS>
   <ACTIVITY OID="ACTIVITY2" NAME="A" ACT="initial(STARTUP)" COND="TRUE"/>
   <ACTIVITY OID="ACTIVITY3" NAME="B" ACT="initial(STARTUP)" COND="TRUE"/>
   <SUBPROC OID="SUBPROC4" NAME="C" ACT="initial(STARTUP)" COND="TRUE"/>
   <ACTIVITY OID="ACTIVITY5" NAME="D" ACT="stale(A)" COND="a = 1" MERGE=")X" +
         std::to_string(merge) + R"X("/>
   <ACTIVITY OID="ACTIVITY6" NAME="STARTUP" ACT="initial(STARTUP)" COND="TRUE"/>
  </TASKS>
  <VIEWS>
   <VIEW OID="VIEW10" NAME="ControlFlow">
    <BOXES>
     <RBOX OID="RBOX11" TYPE="0" REF="ACTIVITY2"/>
     <RBOX OID="RBOX12" TYPE="0" REF="ACTIVITY3"/>
     <RBOX OID="RBOX13" TYPE="1" REF="SUBPROC4"/>
     <RBOX OID="RBOX14" TYPE="0" REF="ACTIVITY5"/>
     <RBOX OID="RBOX15" TYPE="2"/>
     <RBOX OID="RBOX16" TYPE="0" REF="ACTIVITY5"/>
     <RBOX OID="RBOX17" TYPE="0" REF="ACTIVITY6"/>
    </BOXES>
    <ARROWS>)X" +
         arrows + extraArrows + R"X(</ARROWS>
   </VIEW>
  </VIEWS>
 </PROC>
</PROCS><PROGRAMS/><RESOURCES/></ZQR>)X";
}

using ControlFlowTest = CheckerTest;

} // namespace

// Kind 4 brings its own brackets, so that its "or" stays together when the clause is joined to
// others with "and". Kinds 1 and 2 are within the table but give no clause.
TEST(ControlFlowTables, ClausesByArrowKind) {
  struct Case {
    int type;
    const char *clause;
  } cases[] = {
      {0, "finished(A)"}, {1, ""}, {2, ""}, {3, "failed(A)"}, {4, "(finished(A) or failed(A))"},
      {5, "aborted(A)"}, {6, "unreachable(A)"}, {7, "running(A)"},
      // Outside the table (a damaged file): no clause, and nothing read past it.
      {8, ""}, {-1, ""}, {127, ""}, {128, ""}, {1 << 30, ""},
  };
  for (const auto &c : cases) EXPECT_EQ(TZQRControlFlowChecker::FormatClause(c.type, "A"), c.clause) << c.type;
}

// A damaged merge value still gives a usable word, so IsValidMerge is needed to tell a stored 0
// from a stored 3.
TEST(ControlFlowTables, MergeWordsWithOutOfRangeValuesJoiningWithAnd) {
  EXPECT_EQ(TZQRControlFlowChecker::MergeWord(0), "and");
  EXPECT_EQ(TZQRControlFlowChecker::MergeWord(1), "or");
  EXPECT_EQ(TZQRControlFlowChecker::MergeWord(2), "xor");
  EXPECT_EQ(TZQRControlFlowChecker::MergeWord(3), "and");
  EXPECT_EQ(TZQRControlFlowChecker::MergeWord(-1), "and");
  EXPECT_FALSE(TZQRControlFlowChecker::IsValidMerge(3));
}

// A name is replaced only as the whole argument of a complete clause word. Renaming A therefore
// leaves finished(AB) alone, and also prefinished(A), which merely ends in a clause word. An empty
// old name changes nothing.
TEST(ControlFlowTables, RenameRewritesOnlyClauseArguments) {
  struct Case {
    const char *before, *oldName, *newName, *after;
  } cases[] = {
      {"finished(A) and failed(A)", "A", "B", "finished(B) and failed(B)"},
      {"(finished(A) or failed(A))", "A", "B", "(finished(B) or failed(B))"},
      {"running(A) xor aborted(A) or unreachable(A)", "A", "Z", "running(Z) xor aborted(Z) or unreachable(Z)"},
      {"finished(AB) and finished(A)", "A", "B", "finished(AB) and finished(B)"},
      // A task named STARTUP does not take over the default condition.
      {"initial(STARTUP)", "STARTUP", "X", "initial(STARTUP)"},
      {"finished(STARTUP) and initial(STARTUP)", "STARTUP", "X", "finished(X) and initial(STARTUP)"},
      {"prefinished(A)", "A", "B", "prefinished(A)"},
      {"finished(A)", "A", "A", "finished(A)"},
      {"finished()", "", "B", "finished()"},
      {"", "A", "B", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TZQRControlFlowChecker::RenameInCondition(c.before, c.oldName, c.newName), c.after) << c.before;
}

// Clauses follow the order of the arrows and not that of the tasks, which is why aborted(B) stands
// before unreachable(A). An empty clause is left out together with its merge word, and when none
// remains ACT becomes initial(STARTUP) and not an empty text.
TEST_F(ControlFlowTest, ClausesJoinLeftToRightWithTheTargetsMergeWord) {
  struct Case {
    std::vector<TArrowCase> arrows;
    int merge;
    const char *act;
  } cases[] = {
      {{{"RBOX11", 0}, {"RBOX12", 3}, {"RBOX13", 4}}, 0, "finished(A) and failed(B) and (finished(C) or failed(C))"},
      {{{"RBOX11", 0}, {"RBOX12", 0}}, 1, "finished(A) or finished(B)"},
      {{{"RBOX11", 0}, {"RBOX12", 0}}, 2, "finished(A) xor finished(B)"},
      {{{"RBOX12", 5}, {"RBOX11", 6}, {"RBOX13", 7}}, 0, "aborted(B) and unreachable(A) and running(C)"},
      // Kinds 1 and 2 add nothing; alone they leave the default.
      {{{"RBOX11", 1}, {"RBOX12", 2}}, 0, "initial(STARTUP)"},
      {{{"RBOX11", 1}, {"RBOX12", 0}}, 1, "finished(B)"},
      // A guard box stands for no task; an arrow from a missing box adds nothing.
      {{{"RBOX15", 0}, {"RBOX99", 0}, {"RBOX11", 3}}, 0, "failed(A)"},
      // Damaged kinds and merge words are read within their tables.
      {{{"RBOX11", 9}, {"RBOX12", 0}, {"RBOX13", -4}}, 0, "finished(B)"},
      {{{"RBOX11", 0}, {"RBOX12", 0}}, 7, "finished(A) and finished(B)"},
      {{}, 0, "initial(STARTUP)"},
  };
  for (const auto &c : cases) {
    Load(ControlFlowDoc(c.arrows, c.merge));
    Checker().UpdateTaskCondition(Get<TZQRTask>("ACTIVITY5").get());
    EXPECT_EQ(Attr("ACTIVITY5", "ACT"), c.act) << c.merge;
    EXPECT_EQ(Attr("ACTIVITY5", "COND"), "a = 1");
  }
}

TEST_F(ControlFlowTest, DamagedValuesAreLogged) {
  // The merge value is reported even though the only arrow gives no clause and there is nothing to
  // join.
  Load(ControlFlowDoc({{"RBOX11", 9}}, 5));
  Checker().UpdateTaskCondition(Get<TZQRTask>("ACTIVITY5").get());
  EXPECT_EQ(Attr("ACTIVITY5", "ACT"), "initial(STARTUP)");
  EXPECT_TRUE(Logged("[ControlFlow] Invalid arrow TYPE 9 of ARROW30"));
  EXPECT_TRUE(Logged("[ControlFlow] Invalid MERGE 5 of ACTIVITY5, joined with and"));
}

TEST_F(ControlFlowTest, WritingMergeRederivesAtOnceAndNotifies) {
  Load(ControlFlowDoc({{"RBOX11", 0}, {"RBOX12", 0}}, 0));
  std::vector<std::string> changed;
  int id = model.RegisterListener([&](int kind, TDataObject *o) {
    if (kind == ntChanged && o) changed.push_back(o->GetOID());
  });
  auto d = Get<TZQRTask>("ACTIVITY5");
  d->SetMerge(1);
  // No update is requested here; SetMerge itself has to bring ACT up to date.
  EXPECT_EQ(Attr("ACTIVITY5", "ACT"), "finished(A) or finished(B)");
  d->SetMerge(2);
  EXPECT_EQ(Attr("ACTIVITY5", "ACT"), "finished(A) xor finished(B)");
  // One entry for each SetMerge: the rewrite of ACT that comes with it sends no second notice.
  EXPECT_EQ(changed, (std::vector<std::string>{"ACTIVITY5", "ACTIVITY5"}));
  // The listener refers to the local list, while the model belongs to the fixture and lives
  // longer, so it has to be removed before the test returns.
  model.UnregisterListener(id);
}

TEST_F(ControlFlowTest, TheFirstBoxOfATaskGivesItsCondition) {
  // RBOX16, D's second box, has an arrow of its own that never counts.
  Load(ControlFlowDoc({{"RBOX11", 0}}, 0,
                      R"X(<ARROW OID="ARROW50" ID1="RBOX12" ID2="RBOX16" TYPE="7"/>)X"));
  // Counting ARROW50 as well would add running(B) to the condition.
  Checker().UpdateTaskCondition(Get<TZQRTask>("ACTIVITY5").get());
  EXPECT_EQ(Attr("ACTIVITY5", "ACT"), "finished(A)");
  Checker().UpdateTaskConditions(Get<TZQRProcess>("PROC1").get());
  EXPECT_EQ(Attr("ACTIVITY5", "ACT"), "finished(A)");
}

TEST_F(ControlFlowTest, ViewWideRunDerivesEveryBoxedTaskAndResetsUnboxedOnes) {
  Load(ControlFlowDoc({{"RBOX11", 0}, {"RBOX13", 3}}, 1));
  SetStrAttr(Node("ACTIVITY2"), "ACT", "finished(Gone)");
  // B loses its box: no arrow can enter it, so its old condition must go.
  model.RemoveNode(Node("RBOX12"));
  SetStrAttr(Node("ACTIVITY3"), "ACT", "finished(A)");
  // Both arrows end at D, so A has a box but no clause and falls back to the default, just as B
  // does without a box.
  Checker().UpdateTaskConditions(Get<TZQRProcess>("PROC1").get());
  EXPECT_EQ(Attr("ACTIVITY2", "ACT"), "initial(STARTUP)");
  EXPECT_EQ(Attr("ACTIVITY3", "ACT"), "initial(STARTUP)");
  EXPECT_EQ(Attr("ACTIVITY5", "ACT"), "finished(A) or failed(C)");
  EXPECT_EQ(Attr("ACTIVITY5", "COND"), "a = 1");

  // The single-task request agrees for an unboxed task.
  SetStrAttr(Node("ACTIVITY3"), "ACT", "finished(A)");
  Checker().UpdateTaskCondition(Get<TZQRTask>("ACTIVITY3").get());
  EXPECT_EQ(Attr("ACTIVITY3", "ACT"), "initial(STARTUP)");
}

TEST_F(ControlFlowTest, ADirtyControlFlowViewIsDerivedWhenIdleAndCleaned) {
  Load(ControlFlowDoc({{"RBOX11", 0}, {"RBOX12", 4}}, 0));
  auto view = Get<TZQRView>("VIEW10");
  Checker().SyncViewIfDirty(view.get());
  EXPECT_EQ(Attr("ACTIVITY5", "ACT"), "stale(A)") << "a clean view is left alone";

  view->SetDirty(true);
  int notified = 0;
  int id = model.RegisterListener([&](int, TDataObject *) { ++notified; });
  Checker().SyncViewIfDirty(view.get());
  model.UnregisterListener(id);
  EXPECT_EQ(Attr("ACTIVITY5", "ACT"), "finished(A) and (finished(B) or failed(B))");
  EXPECT_FALSE(view->GetDirty());
  EXPECT_EQ(Attr("VIEW10", "DIRTY"), "false");
  EXPECT_EQ(notified, 0) << "the re-derivation runs in a silent update";
  EXPECT_TRUE(Logged("View Changed"));
  // Back at 0, so the silent update that was begun has also been ended.
  EXPECT_EQ(model.UpdateCount(), 0);
}

TEST_F(ControlFlowTest, MissingControlFlowViewIsCreated) {
  Load(R"X(<ZQR VER="1.0" MAXID="10"><PROCS><PROC OID="PROC1" NAME="P"><TASKS>
    <ACTIVITY OID="ACTIVITY2" NAME="A" ACT="finished(X)"/></TASKS></PROC></PROCS></ZQR>)X");
  // The document has no VIEWS at all. The update makes the missing view, finds no box for the task
  // in it and so replaces finished(X) with the default.
  Checker().UpdateTaskCondition(Get<TZQRTask>("ACTIVITY2").get());
  EXPECT_EQ(Attr("ACTIVITY2", "ACT"), "initial(STARTUP)");
  auto process = Get<TZQRProcess>("PROC1");
  EXPECT_TRUE(process->FindView("ControlFlow"));
}

TEST_F(ControlFlowTest, RenamingATaskCarriesIntoTheConditionsOfItsProcess) {
  Load(ControlFlowDoc({{"RBOX11", 0}, {"RBOX12", 3}, {"RBOX17", 0}}, 0));
  Checker().UpdateTaskConditions(Get<TZQRProcess>("PROC1").get());
  ASSERT_EQ(Attr("ACTIVITY5", "ACT"), "finished(A) and failed(B) and finished(STARTUP)");
  // No arrow enters C, so deriving its condition would give initial(STARTUP). The text written
  // here shows that a rename edits the existing text instead.
  SetStrAttr(Node("SUBPROC4"), "ACT", "finished(AB) or running(A)");
  SetStrAttr(Node("ACTIVITY5"), "COND", "finished(A)");

  Get<TZQRTask>("ACTIVITY2")->SetName("X");
  EXPECT_EQ(Attr("ACTIVITY5", "ACT"), "finished(X) and failed(B) and finished(STARTUP)");
  EXPECT_EQ(Attr("SUBPROC4", "ACT"), "finished(AB) or running(X)");
  EXPECT_EQ(Attr("ACTIVITY5", "COND"), "finished(A)") << "COND is the user's";

  // Renaming the task STARTUP leaves the other tasks' default conditions alone.
  Get<TZQRTask>("ACTIVITY6")->SetName("Boot");
  EXPECT_EQ(Attr("ACTIVITY5", "ACT"), "finished(X) and failed(B) and finished(Boot)");
  EXPECT_EQ(Attr("ACTIVITY3", "ACT"), "initial(STARTUP)");
  EXPECT_EQ(Attr("ACTIVITY2", "ACT"), "initial(STARTUP)");
}

TEST_F(ControlFlowTest, MissingArgumentsDoNothing) {
  Checker().UpdateTaskCondition(nullptr);
  Checker().UpdateTaskConditions(nullptr);
  Checker().TaskNameChanged(nullptr, "a", "b");
  Checker().ControlFlowChecker().UpdateViewConditions(static_cast<TZQRView *>(nullptr));
  // There is no result to compare; the test is that the calls return when given null.
  SUCCEED();
}
