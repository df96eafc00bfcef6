// Diagrams of a process: views with their boxes, group boxes and arrows.
//
// World coordinates are reals with y pointing up; a box's rectangle is
// (X, Y, X + DX, Y - DY), so its top y1 lies above its bottom y2.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/base/utils.h"
#include "zqrmodel.h"

class TZQRProcess;
class TZQRView;
class TBoxObject;
class TRefBoxObject;
class TGroupBoxObject;
class TArrowObject;
class TZQRBinding;
class TZQRBindingAction;

// ---------------------------------------------------------------- tables

// The name of the control-flow view; every other view is a data-flow view.
extern const char *const ControlFlowViewName; // "ControlFlow"
bool IsControlFlowViewName(const std::string &name);

// Box kinds (RBOX TYPE).
enum : int {
  bkActivity = 0,
  bkSubProcess = 1,
  bkGuard = 2,
  bkInputParam = 3,
  bkOutputParam = 4,
  bkProcessInput = 5,
  bkProcessOutput = 6,
  bkConstant = 7,
  bkInputSysParam = 8,
  bkOutputSysParam = 9,
  bkCount = 10
};
bool IsValidBoxKind(int kind);
// "Activity", "SubProcess", ... "Output System Parameter"; empty for a kind
// outside the table.
std::string BoxKindWord(int kind);
// Kinds 3, 4, 8 and 9: boxes nested in a task or process box.
bool IsParamBoxKind(int kind);
// Kinds 8 and 9: system parameter boxes, labelled "SYS." + the name.
bool IsSysParamBoxKind(int kind);

// Arrow kinds of a control-flow view (arrow TYPE): the condition clause the
// arrow adds to its target task. Kinds 1 and 2 add none; so does any value
// outside the table, such as one read from a damaged file.
enum : int {
  akFinished = 0,
  akFailed = 3,
  akFinishedOrFailed = 4,
  akAborted = 5,
  akUnreachable = 6,
  akRunning = 7,
  akCount = 8
};
bool IsValidArrowKind(int kind);
// The clause format of the kind ("finished(%s)", "(finished(%s) or
// failed(%0:s))", ...); empty for kinds without a clause and for values
// outside the table.
std::string ArrowClauseFormat(int kind);
// The clause with the source task's name filled in; empty as above.
std::string FormatArrowClause(int kind, const std::string &taskName);

// Merge words of a task's MERGE: 0 "and", 1 "or", 2 "xor".
enum : int { mwAnd = 0, mwOr = 1, mwXor = 2, mwCount = 3 };
bool IsValidMerge(int merge);
// The merge word; empty for a value outside the table.
std::string MergeWord(int merge);

// Output system parameters whose bindings carry SRCTYP 2.
bool IsStaticSysOutputLabel(const std::string &label);

// ---------------------------------------------------------------- view

class TZQRView : public TZQRNamedObject {
public:
  using TZQRNamedObject::TZQRNamedObject;
  std::string GetDescription() override;
  void InitNew() override;
  // Every change of the view marks it DIRTY first.
  void BeforeChange() override;
  // "TBOX" and "RBOX" into BOXES, "ARROW" into ARROWS, "ELEMENTGROUP" into ELEMENTGROUPS.
  TDataObjectPtr AddChild(const std::string &tag, const std::string &oid = std::string(),
                          TDataObjectPtr wrapper = nullptr) override;

  std::string GetPaper() const { return Str("PAPER"); }
  void SetPaper(const std::string &paper) { SetStr("PAPER", paper); }

  // The process the view belongs to, or none.
  std::unique_ptr<TZQRProcess> GetProcess() const;

  // The RBOX with that OID at the top level, else one nested in a top-level box.
  std::unique_ptr<TRefBoxObject> FindBox(const std::string &oid);
  std::unique_ptr<TArrowObject> FindArrow(const std::string &oid);
  std::unique_ptr<TGroupBoxObject> FindGroup(const std::string &oid);

  // Bounding rectangle of the content, (min x, min y, max x, max y).
  TRRect GetPaperRect();
  // The same, widened to hold at least (-15, -15, 15, 15).
  TRRect GetPaperRectMin();

  bool IsControlFlow() const { return IsControlFlowViewName(Str("NAME")); }
  bool IsDataFlow() const { return !IsControlFlow(); }

  // Whether an arrow may be drawn from box id1 to box id2.
  bool CanAddArrow(const std::string &id1, const std::string &id2);
  // A data-flow view gets its "Process Input" and "Process Output" boxes.
  void SetupProcessBoxes();
};

// ---------------------------------------------------------------- view objects

// The view above a box, group box or arrow (the nearest VIEW element it is
// nested in), or none.
std::unique_ptr<TZQRView> GetElementView(const TDataObject *element);
// Parent steps GetElementView has taken on this thread: a test counts them
// to see that a pass over nested boxes does not walk up from each one.
std::uint64_t ElementViewSteps();

class TBoxObject : public TViewDataObject {
public:
  using TViewDataObject::TViewDataObject;

  // The view the box is drawn in (the element two levels up).
  virtual std::unique_ptr<TZQRView> GetView() const;
  // OID of the outermost group holding the element; empty when ungrouped. No notification.
  std::string GetTopLevelGroup() const { return Str("TOPLEVELGROUP"); }
  void SetTopLevelGroup(const std::string &oid) { SetStr("TOPLEVELGROUP", oid); }

  double GetX() const { return Float("X", 0); }
  void SetX(double x) { SetFloat("X", x); }
  double GetY() const { return Float("Y", 0); }
  void SetY(double y) { SetFloat("Y", y); }
  double GetDX() const { return Float("DX", 0); }
  void SetDX(double dx) { SetFloat("DX", dx); }
  double GetDY() const { return Float("DY", 0); }
  void SetDY(double dy) { SetFloat("DY", dy); }

  // (X, Y, X + DX, Y - DY).
  TRRect GetRect() const;
  // X := x1, Y := y1, DX := x2 - x1, DY := y1 - y2; no notification.
  void SetRect(const TRRect &r);
  void SetRectNotify(const TRRect &r);
  // Moves by (dx, dy) and notifies.
  virtual void MoveBy(double dx, double dy);
  // Whether an arrow of the view starts or ends at the box.
  bool HasArrows();
};

class TTextBoxObject : public TBoxObject {
public:
  using TBoxObject::TBoxObject;
  std::string GetText() const { return Str("TEXT"); }
  void SetText(const std::string &text);
};

class TRefBoxObject : public TBoxObject {
public:
  using TBoxObject::TBoxObject;
  std::string GetDescription() override;
  // Before the box goes: its nested boxes leave the selection and run their
  // own hook, then the arrows starting and then those ending at it are deleted.
  void BeforeDelete() override;
  // Process input and output boxes stay.
  bool CanDelete() override;
  // "RBOX" nests a box in the box's own BOXES.
  TDataObjectPtr AddChild(const std::string &tag, const std::string &oid = std::string(),
                          TDataObjectPtr wrapper = nullptr) override;
  // For a nested box, the view above its outer box.
  std::unique_ptr<TZQRView> GetView() const override;

  std::string GetRef() const { return Str("REF"); }
  void SetRef(const std::string &ref);
  int GetBoxType() const { return Int("TYPE", 0); }
  void SetBoxType(int type);
  // TYPE, REF, REFNAME and REFNAME2 in one step, without notification.
  void SetReference(int type, const std::string &ref, const std::string &refName, const std::string &refName2);

  // The box this one is nested in, or none for a top-level box.
  std::unique_ptr<TRefBoxObject> GetOuterBox() const;
  bool IsNested() const;
  // The process the box's view belongs to, or none.
  std::unique_ptr<TZQRProcess> GetProcess() const;

  // The element the box stands for (task, parameter, process or constant),
  // or none.
  TDataObjectPtr GetReferencedObject();
  // The same with the process of the box's view given (none for a view
  // outside a process): a pass over all boxes of a view need not walk up
  // from each nested box to find it.
  TDataObjectPtr GetReferencedObject(TZQRProcess *process);

  // REFNAME; REFNAME2 is cached as the second line at the same time.
  std::string GetRefName();
  // REFNAME when set, else built from the referenced element; caches the
  // second line and, for task boxes, the task's condition.
  std::string GetLabel();
  std::string GetLabel(TZQRProcess *process);
  // The cached second line, "?" when there is none.
  std::string GetSubLabel() const;
  std::string GetCachedCondition() const { return FCondition; }
  // REFNAME := the label, REFNAME2 := the second line.
  void FillLabel();
  void FillLabel(TZQRProcess *process);
  void ClearLabel();
  // A TYPE 9 box for one of the identity outputs (SYS.ID, SYS.task_id, ...).
  bool IsStaticSysOutput();

private:
  // The black box whose parameters a parameter box refers to, and the box
  // (INBOX or OUTBOX) to look in.
  TDataObjectPtr ParamHolder(int kind, std::string &container, TZQRProcess *process);

  std::string FSecondLine;
  std::string FCondition;
};

class TGroupBoxObject : public TBoxObject {
public:
  using TBoxObject::TBoxObject;
  // Dissolves the group unless it goes as part of a dissolve.
  void BeforeDelete() override;
  // Moves every member (nested groups with their members, arrows by their
  // control points), then the group box itself.
  void MoveBy(double dx, double dy) override;

  std::string GetGroupMembers() const { return Str("GROUPMEMBERS"); }
  void SetGroupMembers(const std::string &members) { SetStr("GROUPMEMBERS", members); }
  // One entry per member id (a group, an arrow or a box); none for an id that
  // does not resolve.
  std::vector<TDataObjectPtr> GetMembers();

  bool GetDeletedByRegroup() const { return FDeletedByRegroup; }
  void SetDeletedByRegroup(bool on) { FDeletedByRegroup = on; }

private:
  void Dissolve();

  bool FDeletedByRegroup = false;
};

class TEdgeObject : public TViewDataObject {
public:
  using TViewDataObject::TViewDataObject;
  std::unique_ptr<TZQRView> GetView() const { return GetElementView(this); }
  // OID of the outermost group holding the element; empty when ungrouped. No notification.
  std::string GetTopLevelGroup() const { return Str("TOPLEVELGROUP"); }
  void SetTopLevelGroup(const std::string &oid) { SetStr("TOPLEVELGROUP", oid); }
};

// Line shapes (ARROWTYPE).
enum : int { asPolyline = 0, asBezier = 2 };

class TArrowObject : public TEdgeObject {
public:
  using TEdgeObject::TEdgeObject;
  // In a data-flow view the checker brings the binding and the other views in line.
  void BeforeDelete() override;
  // In the control-flow view the checker decides (and drops the bindings
  // between the two tasks).
  bool CanDelete() override;
  // The word Arrow, then "from" and "to" with the labels of its two boxes in
  // double quotation marks, then " of " and the view's description.
  std::string GetDescription() override;

  std::string GetID1() const { return Str("ID1"); }
  void SetID1(const std::string &id) { SetStr("ID1", id); }
  std::string GetID2() const { return Str("ID2"); }
  void SetID2(const std::string &id) { SetStr("ID2", id); }
  std::string GetRef() const { return Str("REF"); }
  void SetRef(const std::string &ref) { SetStr("REF", ref); }
  std::string GetActionRef() const { return Str("AREF"); }
  void SetActionRef(const std::string &ref) { SetStr("AREF", ref); }

  // The kind: a condition clause in the control-flow view, the binding's
  // ACTION in a data-flow view.
  int GetType() const { return Int("TYPE", 0); }
  // Writes a changed kind; kinds below 3 go to the checker inside an update.
  // No notification.
  void SetType(int type);
  int GetArrowType() const { return Int("ARROWTYPE", asPolyline); }
  void SetArrowType(int shape) { SetInt("ARROWTYPE", shape); }

  // The bend points; a trailing odd number is ignored, and reading stops at
  // the first number that cannot be read.
  std::vector<TRPoint> GetControlPoints() const;
  // "x y x y", shortest decimal texts; no notification.
  void SetControlPoints(const std::vector<TRPoint> &points);
  void MoveControlPoints(double dx, double dy);

  std::unique_ptr<TRefBoxObject> GetSourceBox() const;
  std::unique_ptr<TRefBoxObject> GetTargetBox() const;

  // The BIND (REF) and BINDACTION (AREF) of the owning process, or none.
  std::unique_ptr<TZQRBinding> GetBinding() const;
  std::unique_ptr<TZQRBindingAction> GetBindingAction() const;
  // The arrow stands for a binding whose two parameter types differ. A
  // constant has no type of its own and never mismatches.
  bool HasTypeMismatch();
};

// Control-point text of the arrow encoding, and its reading.
std::string ControlPointsText(const std::vector<TRPoint> &points);
std::vector<TRPoint> ParseControlPoints(const std::string &text);
