// Shared pieces of the ZQR model tests: a checker that records every hook
// call, and a fixture with a fresh document, factory and checker.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/check/zqrchecker.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrprogram.h"
#include "model/zqr/zqrresource.h"
#include "model/zqr/zqrview.h"

// Records each hook as "Name arg arg ..." (elements by OID), and answers the
// queries as the test sets them.
class TRecordingChecker : public TZQRChecker {
public:
  // Hooks append here in call order, so comparing the whole vector checks the order as well as the
  // set of calls. Tests clear it after building their data, so that what is left comes from the
  // step under test.
  std::vector<std::string> Calls;
  bool AllowArrows = true;
  bool Solves = true;
  // What SolveBinding hands out while Solves is true. Both ends have type String by default, so a
  // binding counts as matching until a test changes one of them.
  TZQRBindingEnds Ends{"A", "x", "String", "B", "y", "String"};
  // Fill writes REFNAME/REFNAME2 on every box and SRC/DEST on every binding.
  bool FillsDerived = true;

  // A null object is written as "-", so a record keeps the same number of words whether or not the
  // hook got an object.
  static std::string Id(const TDataObject *o) { return o ? o->GetOID() : std::string("-"); }
  void Rec(std::string text) { Calls.push_back(std::move(text)); }
  // The calls whose text starts with the word.
  std::vector<std::string> Named(const std::string &word) const {
    // The word must be the whole text or be followed by a blank: "UpdateTask" does not pick up
    // "UpdateTaskCondition T1". The rfind from position 0 tests the start of the text only.
    // Matches keep their call order.
    std::vector<std::string> out;
    for (auto &c : Calls)
      if (c == word || c.rfind(word + " ", 0) == 0) out.push_back(c);
    return out;
  }

  void UpdateTaskCondition(TZQRTask *t) override { Rec("UpdateTaskCondition " + Id(t)); }
  void TaskNameChanged(TZQRTask *t, const std::string &o, const std::string &n) override {
    Rec("TaskNameChanged " + Id(t) + " " + o + " " + n);
  }
  void TaskReferenceChanged(TZQRTask *t) override { Rec("TaskReferenceChanged " + Id(t)); }
  TDataObjectPtr GetExplosiveBinding(TZQRTask *t) override {
    Rec("GetExplosiveBinding " + Id(t));
    // Recorded first and then left to the base class, so the real answer stays in force while the
    // call becomes visible.
    return TZQRChecker::GetExplosiveBinding(t);
  }
  void BindingActionChanged(TZQRBinding *b) override { Rec("BindingActionChanged " + Id(b)); }
  void BindingDeleting(TZQRBinding *b) override { Rec("BindingDeleting " + Id(b)); }
  bool SolveBinding(TZQRBinding *b, TZQRBindingEnds &ends) override {
    Rec("SolveBinding " + Id(b));
    // The call is already recorded at this point, so counts include attempts that fail. On failure
    // ends keeps whatever the caller put in it.
    if (!Solves) return false;
    ends = Ends;
    return true;
  }
  TDataObjectPtr GetBindingSrcParam(TZQRBinding *b) override {
    Rec("GetBindingSrcParam " + Id(b));
    return nullptr;
  }
  TDataObjectPtr GetBindingDestParam(TZQRBinding *b) override {
    Rec("GetBindingDestParam " + Id(b));
    return nullptr;
  }
  bool ArrowCanDelete(TArrowObject *a) override {
    Rec("ArrowCanDelete " + Id(a));
    return true;
  }
  void ArrowDeleting(TArrowObject *a) override { Rec("ArrowDeleting " + Id(a)); }
  void ArrowCreated(TZQRView *v, TArrowObject *a) override {
    // ID1 and ID2 are read at the moment of the call, so the record shows which ends the arrow had
    // when the hook ran.
    Rec("ArrowCreated " + Id(v) + " " + Id(a) + " " + a->Str("ID1") + " " + a->Str("ID2"));
  }
  void ArrowTypeChanged(TArrowObject *a) override { Rec("ArrowTypeChanged " + Id(a)); }
  bool CanAddArrow(TZQRView *v, const std::string &id1, const std::string &id2) override {
    Rec("CanAddArrow " + Id(v) + " " + id1 + " " + id2);
    return AllowArrows;
  }
  void SetupProcessBoxes(TRefBoxObject *box, TZQRProcess *p) override {
    Rec("SetupProcessBoxes " + Id(box) + " " + Id(p));
  }
  void PlaceTaskBoxInControlFlow(TZQRProcess *p, TZQRTask *t, const TRPoint &pt) override {
    Rec("PlaceTaskBoxInControlFlow " + Id(p) + " " + Id(t) + " " + FloatToStr(pt.x) + " " + FloatToStr(pt.y));
  }
  void AddTaskBoxToControlFlow(TZQRProcess *p, TZQRTask *t) override {
    Rec("AddTaskBoxToControlFlow " + Id(p) + " " + Id(t));
  }
  void UpdateCommandParams(TZQRProgram *p, bool replace) override {
    Rec("UpdateCommandParams " + Id(p) + (replace ? " true" : " false"));
  }
  void ProgramDeleting(TZQRProgram *p) override { Rec("ProgramDeleting " + Id(p)); }
  void ParameterDeleting(TZQRParameter *p) override { Rec("ParameterDeleting " + Id(p)); }
  void ParameterNameChanged(TZQRProgram *prog, TZQRParameter *p, const std::string &o,
                            const std::string &n) override {
    Rec("ParameterNameChanged " + Id(prog) + " " + Id(p) + " " + o + " " + n);
  }
  void ResourceDeleting(TZQRResource *r) override { Rec("ResourceDeleting " + Id(r)); }
  void FillDerivedAttributes(TZQRProcess *p) override {
    Rec("FillDerivedAttributes " + Id(p));
    // The check comes after the record, so the call is logged even when filling is switched off or
    // the process is null.
    if (!FillsDerived || !p) return;
    for (auto view : p->ChildNodes("VIEWS", "VIEW"))
      for (auto box = view.child("BOXES").child("RBOX"); box; box = box.next_sibling("RBOX")) {
        SetStrAttr(box, "REFNAME", "label");
        SetStrAttr(box, "REFNAME2", "sub");
        // Covers boxes one level inside a top-level box; these get a first label line and no
        // REFNAME2.
        for (auto inner = box.child("BOXES").child("RBOX"); inner; inner = inner.next_sibling("RBOX"))
          SetStrAttr(inner, "REFNAME", "inner");
      }
    p->ForEachChild("DATAFLOW", "BIND", [](TDataObject *o) { static_cast<TZQRBinding *>(o)->UpdateEnds(); });
  }
  void ClearDerivedAttributes(TZQRProcess *p) override {
    Rec("ClearDerivedAttributes " + Id(p));
    TZQRChecker::ClearDerivedAttributes(p);
  }
  void ClearAllDerivedAttributes(TRootDataObject *r) override {
    Rec("ClearAllDerivedAttributes " + Id(r));
    TZQRChecker::ClearAllDerivedAttributes(r);
  }
};

class ZQRTest : public ::testing::Test {
protected:
  // C++ builds the members below before this body runs, so none of their constructors may count on
  // the data classes being registered.
  ZQRTest() { RegisterDataClasses(); }

  TRootDataObject *Root() { return model.Root(); }
  std::unique_ptr<TZQRProcess> NewProcess(const std::string &name = std::string()) {
    return factory.NewProcess(Root(), name);
  }
  // Attribute of the element with that OID.
  std::string AttrOf(const std::string &oid, const char *attr) {
    return GetStrAttr(model.FindNodeByOID(oid), attr);
  }

  TZQRDataModel model;
  TRecordingChecker checker;
  // Holds a pointer to checker and therefore must be declared after it: members are destroyed in
  // reverse order, so the scope ends while the checker still exists.
  TZQRCheckerScope scope{&checker};
  TZQRDataFactory factory;
};

// A model notification as a listener sees it: its kind and the element's OID
// ("-" for none).
struct Event {
  int kind;
  std::string oid;
  // Lets a test compare whole event vectors; googletest calls PrintTo to show a mismatch readably.
  bool operator==(const Event &o) const { return kind == o.kind && oid == o.oid; }
  friend void PrintTo(const Event &e, std::ostream *os) { *os << "{" << e.kind << ", " << e.oid << "}"; }
};

// ZQRTest that records the model's notifications in events.
class ZQREventTest : public ZQRTest {
protected:
  void SetUp() override {
    ZQRTest::SetUp();
    listener = model.RegisterListener([this](int kind, TDataObject *o) {
      // Keeps the OID as text instead of the pointer, so an event about a deletion can still be
      // compared once the object is gone.
      events.push_back({kind, o ? o->GetOID() : std::string("-")});
    });
  }

  std::vector<Event> events;
  int listener = 0;
};
