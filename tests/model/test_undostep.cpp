// Undo steps of user gestures, redo that never overwrites later work, and the
// ring's compact texts.
#include <gtest/gtest.h>

#include <string>

#include "model/doc/datamodel.h"
#include "model/doc/dataxml.h"
#include "model/doc/undotext.h"

namespace {

// <R><E N="0"/>...<E N="count-1"/></R> with some text in each element.
std::string ManyElements(int count) {
  std::string body = "<R>";
  for (int i = 0; i < count; ++i)
    body += "<E N=\"" + std::to_string(i) + "\" X=\"" + std::to_string(i * 3.25) + "\">text of element " +
            std::to_string(i) + "</E>";
  return body + "</R>";
}

pugi::xml_node Element(TDataXML &d, int n) {
  return d.DocumentElement().find_child_by_attribute("E", "N", std::to_string(n).c_str());
}

// A document with one attribute written through the model's setter.
struct StepDoc {
  TDataModel d;
  StepDoc() {
    d.New();
    d.SetXMLText("<R V=\"0\"/>");
  }
  void Set(const std::string &v) { SetStrAttr(d.DocumentElement(), "V", v); }
  std::string V() { return GetStrAttr(d.DocumentElement(), "V"); }
};

} // namespace

// ---------------------------------------------------------------- compact texts

TEST(UndoText, PiecesGiveBackTheTextAndAnEditSharesAllButItsNeighbourhood) {
  TDataXML d;
  d.SetXMLText(ManyElements(20000));
  const std::string before = d.GetXML();
  ASSERT_GT(before.size(), 900000u);
  TUndoPiecePool pool;
  TUndoText first;
  first.Assign(before, pool);
  EXPECT_EQ(first.Text(), before);
  EXPECT_TRUE(first.Equals(before));
  EXPECT_GT(first.Pieces().size(), 100u);
  for (const auto &piece : first.Pieces()) EXPECT_LE(piece.Text->size(), 16384u);

  // A value made longer in the middle: the pieces before and after it are shared.
  SetStrAttr(Element(d, 10000), "X", "12345.678901");
  const std::string after = d.GetXML();
  TUndoText second;
  second.Assign(after, pool);
  EXPECT_EQ(second.Text(), after);
  EXPECT_FALSE(second.Equals(before));
  EXPECT_FALSE(first.Equals(after));
  size_t fresh = 0;
  for (const auto &piece : second.Pieces()) {
    bool shared = false;
    for (const auto &old : first.Pieces()) shared = shared || old.Text == piece.Text;
    if (!shared) fresh += piece.Text->size();
  }
  EXPECT_GT(fresh, 0u);
  EXPECT_LT(fresh, 40000u) << "only the pieces around the edit are new";
  // Texts shorter than a piece, and the empty text.
  TUndoText small, empty;
  small.Assign("<A/>", pool);
  empty.Assign("", pool);
  EXPECT_EQ(small.Text(), "<A/>");
  EXPECT_EQ(empty.Text(), "");
  EXPECT_TRUE(empty.Equals(""));
}

TEST(UndoXML, RingOfSimilarSnapshotsTakesLittleMoreThanOne) {
  TDataXML d;
  d.SetXMLText(ManyElements(20000));
  const size_t size = d.GetXML().size();
  TUndoXML ring(128);
  for (int i = 0; i < 128; ++i) {
    SetStrAttr(Element(d, (i * 7919) % 20000), "X", "moved" + std::to_string(i));
    ring.Push(d.GetXML());
  }
  EXPECT_LT(ring.MemoryUsage(), 3 * size) << "128 snapshots of " << size << " bytes";
  // Every reachable snapshot is whole.
  std::string present = d.GetXML();
  int undone = 0;
  while (ring.CanUndo()) {
    present = ring.Undo(present);
    ++undone;
  }
  EXPECT_EQ(undone, 127);
  EXPECT_NE(present.find("X=\"moved1\""), std::string::npos);
  EXPECT_EQ(present.find("X=\"moved2\""), std::string::npos);
}

TEST(UndoXML, DropLastPutsTheRingBackAsItWasEvenWhenFull) {
  TUndoXML ring(128);
  for (int i = 0; i < 127; ++i) ring.Push("s" + std::to_string(i));
  // One step undone: the next push drops the redo step, taking it back restores it.
  EXPECT_EQ(ring.Undo("now"), "s126");
  ASSERT_TRUE(ring.CanRedo());
  const int oldest = ring.Oldest(), current = ring.Current();
  ring.Push("s126");
  EXPECT_FALSE(ring.CanRedo());
  std::string dropped;
  ASSERT_TRUE(ring.DropLast(&dropped));
  EXPECT_EQ(dropped, "s126");
  EXPECT_EQ(ring.Oldest(), oldest);
  EXPECT_EQ(ring.Current(), current);
  EXPECT_TRUE(ring.CanRedo());
  EXPECT_FALSE(ring.DropLast()) << "only the last push";
  EXPECT_EQ(ring.Redo(), "now");
  // A full ring: the push that moved the oldest snapshot on gives it back.
  ring.Push("s127");
  ring.Push("s128");
  const int before = ring.Oldest();
  ring.Push("s129");
  EXPECT_NE(ring.Oldest(), before);
  ASSERT_TRUE(ring.DropLast());
  EXPECT_EQ(ring.Oldest(), before);
  std::string present = "x", last;
  int undone = 0;
  while (ring.CanUndo()) {
    last = ring.Undo(present);
    present = last;
    ++undone;
  }
  EXPECT_EQ(undone, 127);
  EXPECT_EQ(last, "s2");
}

// ---------------------------------------------------------------- steps

TEST(UndoStep, TheOutermostStepTakesTheOneSnapshotAndNestedStepsNone) {
  StepDoc s;
  {
    TUndoStep outer(&s.d);
    EXPECT_TRUE(outer.TookSnapshot());
    s.Set("1");
    {
      TUndoStep inner(&s.d);
      EXPECT_FALSE(inner.TookSnapshot());
      EXPECT_EQ(s.d.StepDepth(), 2);
      s.Set("2");
    }
    EXPECT_FALSE(s.d.Undo()) << "no undo in the middle of a step";
    s.Set("3");
  }
  EXPECT_EQ(s.d.StepDepth(), 0);
  ASSERT_TRUE(s.d.CanUndo());
  ASSERT_TRUE(s.d.Undo());
  EXPECT_EQ(s.V(), "0");
  EXPECT_FALSE(s.d.CanUndo()) << "one gesture, one step";
  ASSERT_TRUE(s.d.Redo());
  EXPECT_EQ(s.V(), "3");
}

TEST(UndoStep, AStepThatChangedNothingLeavesNoUndoStepAndKeepsRedo) {
  StepDoc s;
  {
    TUndoStep step(&s.d);
    s.Set("1");
  }
  { TUndoStep step(&s.d); }
  {
    TUndoStep step(&s.d);
    s.Set("1");  // the same value again is no change
  }
  ASSERT_TRUE(s.d.Undo());
  EXPECT_EQ(s.V(), "0");
  EXPECT_FALSE(s.d.CanUndo());
  ASSERT_TRUE(s.d.CanRedo());
  { TUndoStep look(&s.d); }
  EXPECT_TRUE(s.d.CanRedo()) << "a gesture that changed nothing is no edit";
  ASSERT_TRUE(s.d.Redo());
  EXPECT_EQ(s.V(), "1");
  // A command that has always been a step of its own stays one, changed or not.
  { TUndoStep layout(&s.d, TUndoStep::Kept); }
  EXPECT_FALSE(s.d.CanRedo());
  ASSERT_TRUE(s.d.Undo());
  EXPECT_EQ(s.V(), "1");
  ASSERT_TRUE(s.d.Undo());
  EXPECT_EQ(s.V(), "0");
}

TEST(UndoStep, TypingInOneFieldIsOneStepUntilSomethingElseComesBetween) {
  StepDoc s;
  const std::string field = "EName/OBJ1";
  for (const char *v : {"a", "ab", "abc"}) {
    TUndoStep key(&s.d, field);
    s.Set(v);
  }
  // Another field: a step of its own; then the first field again: new step.
  {
    TUndoStep other(&s.d, std::string("EOther/OBJ1"));
    SetStrAttr(s.d.DocumentElement(), "W", "w");
  }
  for (const char *v : {"abcd", "abcde"}) {
    TUndoStep key(&s.d, field);
    s.Set(v);
  }
  // Leaving the field ends its step.
  s.d.EndStepMerging();
  {
    TUndoStep key(&s.d, field);
    s.Set("abcdef");
  }
  ASSERT_TRUE(s.d.Undo());
  EXPECT_EQ(s.V(), "abcde");
  ASSERT_TRUE(s.d.Undo());
  EXPECT_EQ(s.V(), "abc");
  ASSERT_TRUE(s.d.Undo());
  EXPECT_EQ(GetStrAttr(s.d.DocumentElement(), "W"), "");
  ASSERT_TRUE(s.d.Undo());
  EXPECT_EQ(s.V(), "0");
  EXPECT_FALSE(s.d.CanUndo());
  // After an undo the same field starts afresh.
  ASSERT_TRUE(s.d.Redo());
  {
    TUndoStep key(&s.d, field);
    s.Set("x");
  }
  ASSERT_TRUE(s.d.Undo());
  EXPECT_EQ(s.V(), "abc");
}

namespace {

// A dialog opened on the document, typed into and cancelled: the value is
// back to what it was when the dialog opened.
void CancelDialog(StepDoc &s, const std::string &typed) {
  const std::string opened = s.V();
  TUndoStep dialog(&s.d, TUndoStep::Revertible);
  s.Set(typed);
  dialog.Rollback();
  EXPECT_EQ(s.V(), opened);
}

} // namespace

TEST(UndoStep, RollbackPutsTheDocumentBackAndLeavesNoTrace) {
  StepDoc s;
  {
    TUndoStep earlier(&s.d);
    s.Set("1");
  }
  CancelDialog(s, "2");
  EXPECT_EQ(s.V(), "1");
  ASSERT_TRUE(s.d.Undo());
  EXPECT_EQ(s.V(), "0") << "the cancelled dialog left no undo step";
  EXPECT_FALSE(s.d.CanUndo());
  // Inside a gesture: back to where the dialog opened, the gesture stays one step.
  ASSERT_TRUE(s.d.Redo());
  {
    TUndoStep gesture(&s.d);
    s.Set("made");
    CancelDialog(s, "typed");
    EXPECT_EQ(s.V(), "made");
  }
  ASSERT_TRUE(s.d.Undo());
  EXPECT_EQ(s.V(), "1");
  ASSERT_TRUE(s.d.Redo());
  EXPECT_EQ(s.V(), "made");
}

// ---------------------------------------------------------------- redo

TEST(UndoRedo, RedoNeverOverwritesADocumentChangedSinceTheUndo) {
  struct Case {
    const char *Name;
    std::function<void(StepDoc &)> Between;
    bool RedoKept;
  };
  const Case cases[] = {
      {"a user step", [](StepDoc &s) {
         TUndoStep step(&s.d);
         s.Set("user");
       }, false},
      {"a programmatic change", [](StepDoc &s) { SetStrAttr(s.d.DocumentElement(), "DERIVED", "x"); }, false},
      {"a change the change count misses",
       [](StepDoc &s) { s.d.DocumentElement().append_attribute("RAW").set_value("x"); }, false},
      {"derived data written (sizes fitted while drawing)",
       [](StepDoc &s) {
         TDataXML::TDerivedWrites derived;
         SetStrAttr(s.d.DocumentElement(), "DX", "1.5");
       }, true},
      {"a new whole text", [](StepDoc &s) { s.d.SetXMLText("<R V=\"other\"/>"); }, false},
      {"a write undone again", [](StepDoc &s) {
         s.Set("tmp");
         s.Set("1");
       }, true},
      {"nothing", [](StepDoc &) {}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    StepDoc s;
    {
      TUndoStep step(&s.d);
      s.Set("1");
    }
    {
      TUndoStep step(&s.d);
      s.Set("2");
    }
    ASSERT_TRUE(s.d.Undo());
    ASSERT_TRUE(s.d.CanRedo());
    c.Between(s);
    const std::string between = s.d.GetXML();
    if (c.RedoKept) {
      EXPECT_TRUE(s.d.CanRedo());
      ASSERT_TRUE(s.d.Redo());
      EXPECT_EQ(s.V(), "2");
    } else {
      EXPECT_FALSE(s.d.Redo());
      EXPECT_EQ(s.d.GetXML(), between) << "the later work stays";
      EXPECT_FALSE(s.d.CanRedo());
      // Undo still goes back through the steps before.
      EXPECT_TRUE(s.d.CanUndo());
    }
  }
}
