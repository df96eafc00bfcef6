// Binding resolution, the derived attributes a process's XML carries while it
// is taken (REFNAME, REFNAME2 of boxes; SRC, DEST of bindings) and the
// explosive-binding switching that keeps binding actions and arrow kinds in
// step.
//
// The resolving classes keep no state between calls, so they may also run on
// a worker thread over a private copy of a document.
#pragma once

#include <string>

#include "model/doc/datamodel.h"
#include "zqrchecker.h"

class TZQRProcess;
class TZQRTask;
class TZQRBinding;
class TZQRView;
class TRefBoxObject;
class TArrowObject;
class TRootDataObject;

// Splits a derived end text "task:parameter:type". The task is the text up to
// the first ":". For a constant source ("CONST") the parameter is the
// constant's value, which may itself hold ":" (a URL), so the type is the text
// after the last ":"; for any other end the parameter (an identifier, maybe
// with "SYS.") runs to the second ":" and the type is the whole rest, which may
// hold ":" ("xsd:string"). False when the text has fewer than two ":".
bool SplitBindingEnd(const std::string &text, std::string &task, std::string &param, std::string &type);

// The program (of an ACTIVITY, by PROGRAMID) or process (of a SUBPROC, by
// PROCESSID) the task runs; none when it does not exist.
pugi::xml_node TaskReferenceNode(TDataModel *model, pugi::xml_node task);

// Raises a running flag of the checker for its scope and lowers it again when
// the scope is left, also by an exception.
class TFlagGuard {
public:
  explicit TFlagGuard(bool &flag) : FFlag(flag) { FFlag = true; }
  ~TFlagGuard() { FFlag = false; }
  TFlagGuard(const TFlagGuard &) = delete;
  TFlagGuard &operator=(const TFlagGuard &) = delete;

private:
  bool &FFlag;
};

// One resolved binding end.
struct TZQRBindingEnd {
  std::string Task;
  std::string Param;
  std::string Type;
  pugi::xml_node ParamNode; // the PARAM element; empty when the end does not resolve
};

// Resolves the ends of a binding to names and types.
class TZQRDataFlowBindingChecker {
public:
  // Resolves one end within the process: tid is a task OID or the process's
  // own OID, pid the parameter OID, kind the SRCTYP/DESTTYP code. False (and
  // emptied parameter and type) when the end does not resolve.
  bool SolveEnd(TDataModel *model, pugi::xml_node process, const std::string &tid, const std::string &pid, int kind,
                bool source, TZQRBindingEnd &end) const;
  bool SolveSource(TDataModel *model, pugi::xml_node binding, TZQRBindingEnd &end) const;
  bool SolveDest(TDataModel *model, pugi::xml_node binding, TZQRBindingEnd &end) const;

  // Both ends; from SRC and DEST when both are present, else from the model.
  // For a constant source: task "CONST", the constant's value as parameter,
  // the source type left as passed in, and the answer is the destination's.
  bool SolveBinding(TDataModel *model, pugi::xml_node binding, TZQRBindingEnds &ends) const;
  bool SolveBinding(TZQRBinding *binding, TZQRBindingEnds &ends) const;
  bool SolveBindingDest(TZQRBinding *binding, std::string &task, std::string &param, std::string &type) const;

  // The PARAM element of an end as a new wrapper, or none.
  TDataObjectPtr GetBindingSrcParam(TZQRBinding *binding) const;
  TDataObjectPtr GetBindingDestParam(TZQRBinding *binding) const;

  // The PROC element that holds the binding (BIND in DATAFLOW in PROC).
  static pugi::xml_node BindingProcess(pugi::xml_node binding);
};

// Derived attributes of a process, and the start arguments of a live template.
class TZQRProcessChecker {
public:
  // REFNAME/REFNAME2 on every RBOX at any depth, SRC/DEST on every BIND that
  // lacks one of them. An end pair that does not resolve is left without SRC
  // and DEST, so a later SolveBinding answers from the model (false) instead
  // of from texts such as "A::".
  void FillDerivedAttributes(TZQRProcess *process);
  // Removes the derived attributes again; saved files never hold them.
  void ClearDerivedAttributes(TZQRProcess *process);
  void ClearAllDerivedAttributes(TRootDataObject *root);
  static void ClearDerivedAttributes(pugi::xml_node process);

  // "NAME=VALUE" of every INBOX parameter, joined by "&". Values are passed
  // as they are, without escaping: the server reads this form.
  static std::string GetStartArguments(TDataObject *liveTemplate);

private:
  TZQRDataFlowBindingChecker FBinder;
};

// The explosive input of a task.
class TZQRExplosiveChecker {
public:
  // The first BIND into the task with ACTION 1 when the task's program or
  // process exists; none otherwise. A new wrapper.
  TDataObjectPtr GetExplosiveBinding(TZQRTask *task);
};

class TZQRViewExplosiveChecker {
public:
  // True for a task box (TYPE 0 or 1) whose task receives a BIND with
  // ACTION 1 other than excludedOID (empty excludes nothing).
  bool IsExplosiveTarget(TRefBoxObject *taskBox, const std::string &excludedOID);
  static bool IsExplosiveTarget(pugi::xml_node taskBox, const std::string &excludedOID);
};

// Binding action and arrow kind follow each other.
class TZQRViewExplosiveSwitchChecker {
public:
  // ACTION := action (0 or 2 only) on every BIND leaving the task of the box.
  void SwitchOutgoingActions(TRefBoxObject *taskBox, int action);
  // TYPE of a data-flow arrow was written: its binding's action, the binding
  // action element and the outgoing bindings of the target task follow.
  void ArrowTypeChanged(TArrowObject *arrow);
};

// Bindings and the arrows that draw them.
class TZQRDataFlowChecker {
public:
  // ACTION of the binding was written: AREF and TYPE of every arrow of the
  // process's views that stands for the binding follow.
  void BindingActionChanged(TZQRBinding *binding);
  // The program or process of the task changed: nested parameter boxes that
  // no longer resolve leave the data-flow views; the process is announced.
  void TaskReferenceChanged(TZQRTask *task);
};
