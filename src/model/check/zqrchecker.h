// The consistency keeper of the ZQR model as the element classes see it.
//
// Element hooks call the installed checker whenever an edit has consequences
// elsewhere in the document. This base does nothing (queries give neutral
// answers), so the model can be tested without the real checker by
// installing a subclass with SetZQRChecker; the real checker
// (TZQRCheckerFacade, zqrchecker_facade.h) derives from it and answers while
// no other checker is installed.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/base/utils.h"
#include "model/doc/datamodel.h"

class TRootDataObject;
class TZQRProcess;
class TZQRTask;
class TZQRBinding;
class TZQRProgram;
class TZQRParameter;
class TZQRView;
class TBoxObject;
class TRefBoxObject;
class TArrowObject;
class TZQRResource;
class TZQRHost;
class TZQRGroup;
class TLayoutPropertyObject;

// Both ends of a binding as text: task (or "PROC"), parameter ("SYS." before
// system parameters) and the parameter's type.
struct TZQRBindingEnds {
  std::string SrcTask;
  std::string SrcParam;
  std::string SrcType;
  std::string DestTask;
  std::string DestParam;
  std::string DestType;
};

class TZQRChecker {
public:
  TZQRChecker() = default;
  virtual ~TZQRChecker() = default;
  TZQRChecker(const TZQRChecker &) = delete;
  TZQRChecker &operator=(const TZQRChecker &) = delete;

  // ---- tasks
  // MERGE of the task was written: its ACT is derived again.
  virtual void UpdateTaskCondition(TZQRTask *task) {}
  // NAME of the task changed: "(old)" becomes "(new)" in the conditions of its process.
  virtual void TaskNameChanged(TZQRTask *task, const std::string &oldName, const std::string &newName) {}
  // The program or process the task runs changed.
  virtual void TaskReferenceChanged(TZQRTask *task) {}
  // The first binding into the task with ACTION 1, or none (a new wrapper).
  virtual TDataObjectPtr GetExplosiveBinding(TZQRTask *task) { return nullptr; }

  // ---- bindings
  virtual void BindingActionChanged(TZQRBinding *binding) {}
  // Before the binding is deleted: the arrows that stand for it go.
  virtual void BindingDeleting(TZQRBinding *binding) {}
  // Both ends as text; false when they do not resolve.
  virtual bool SolveBinding(TZQRBinding *binding, TZQRBindingEnds &ends) { return false; }
  // The parameter element of an end, or none (a new wrapper).
  virtual TDataObjectPtr GetBindingSrcParam(TZQRBinding *binding) { return nullptr; }
  virtual TDataObjectPtr GetBindingDestParam(TZQRBinding *binding) { return nullptr; }

  // ---- arrows
  // Whether the arrow may go; in a control-flow view the checker also drops
  // the bindings between the two tasks.
  virtual bool ArrowCanDelete(TArrowObject *arrow) { return true; }
  virtual void ArrowDeleting(TArrowObject *arrow) {}
  // The factory made the arrow in the view.
  virtual void ArrowCreated(TZQRView *view, TArrowObject *arrow) {}
  // TYPE of the arrow was written (kinds below 3).
  virtual void ArrowTypeChanged(TArrowObject *arrow) {}
  // Whether an arrow may be drawn from box id1 to box id2 of the view.
  virtual bool CanAddArrow(TZQRView *view, const std::string &id1, const std::string &id2) { return true; }

  // ---- boxes and views
  virtual bool IsBoxConnected(TBoxObject *box) { return false; }
  // Bounding rectangle of the view's content (x1, y1 = min; x2, y2 = max).
  virtual TRRect GetViewBounds(TZQRView *view) { return TRRect{-5, -2.5, 5, 2.5}; }
  // Box with that OID at the top level of the view or one level down (a new wrapper).
  virtual TDataObjectPtr FindBoxByOID(TZQRView *view, const std::string &oid) { return nullptr; }
  // Makes the box the "Process Input" box and adds the "Process Output" box.
  virtual void SetupProcessBoxes(TRefBoxObject *box, TZQRProcess *process) {}
  virtual void PlaceTaskBoxInControlFlow(TZQRProcess *process, TZQRTask *task, const TRPoint &point) {}
  virtual void AddTaskBoxToControlFlow(TZQRProcess *process, TZQRTask *task) {}

  // ---- programs and parameters
  // The program's input list changed: placeholders of its commands rebuilt.
  virtual void UpdateCommandParams(TZQRProgram *program, bool replace) {}
  virtual void ProgramDeleting(TZQRProgram *program) {}
  virtual void ParameterDeleting(TZQRParameter *parameter) {}
  virtual void ParameterNameChanged(TZQRProgram *program, TZQRParameter *parameter, const std::string &oldName,
                                    const std::string &newName) {}

  // ---- resources
  virtual void ResourceDeleting(TZQRResource *resource) {}
  // Both lists cleared, then the rows filled.
  virtual void GetHostProperties(TZQRHost *host, std::vector<std::string> &names, std::vector<std::string> &values) {
    names.clear();
    values.clear();
  }
  virtual void GetGroupProperties(TZQRGroup *group, std::vector<std::string> &names,
                                  std::vector<std::string> &values) {
    names.clear();
    values.clear();
  }

  // ---- derived attributes (REFNAME, REFNAME2 of boxes; SRC, DEST of bindings)
  virtual void FillDerivedAttributes(TZQRProcess *process) {}
  // Removes them (this base already does; saved files never hold them).
  virtual void ClearDerivedAttributes(TZQRProcess *process);
  // ClearDerivedAttributes for every process of the document; runs before each save.
  virtual void ClearAllDerivedAttributes(TRootDataObject *root);

  // ---- live model
  // "%s=%s" pairs of the template's input values joined by "&".
  virtual std::string GetStartArguments(TDataObject *liveTemplate) { return {}; }
  virtual std::string GetProgressText(TDataObject *liveTask) { return {}; }
  // Both clear the list, then one entry per instance of the template (IOID,
  // STATE) or per task of the instance (NAME, STATE).
  virtual void GetInstanceList(TDataObject *liveTemplate, std::vector<std::pair<std::string, int>> &list) {
    list.clear();
  }
  virtual void GetInstanceTaskList(TDataObject *liveInstance, std::vector<std::pair<std::string, int>> &list) {
    list.clear();
  }
  // The live task of the instance that a task box (TYPE 0 or 1) stands for,
  // or none (a new wrapper).
  virtual TDataObjectPtr FindLiveTask(TDataObject *box, TDataObject *liveInstance) { return nullptr; }

  // ---- ungroup mode, set by the view controller before groups are dissolved
  void SetUngroupAll(bool on) { FUngroupAll = on; }
  bool IsUngroupAll() const { return FUngroupAll; }

  // Parameters of the layout engine; the real checker owns one.
  virtual TLayoutPropertyObject *GetLayoutProperties() { return nullptr; }

private:
  bool FUngroupAll = false;
};

// The installed checker; the program's checker (TZQRCheckerFacade) while none is.
TZQRChecker &ZQRChecker();
// Installs the checker (not owned; it must outlive its use). Null puts the
// program's checker back. Returns the previously installed one.
TZQRChecker *SetZQRChecker(TZQRChecker *checker);

// Installs a checker for a scope and puts the previous one back after it.
class TZQRCheckerScope {
public:
  explicit TZQRCheckerScope(TZQRChecker *checker) : FPrevious(SetZQRChecker(checker)) {}
  ~TZQRCheckerScope() { SetZQRChecker(FPrevious); }
  TZQRCheckerScope(const TZQRCheckerScope &) = delete;
  TZQRCheckerScope &operator=(const TZQRCheckerScope &) = delete;

private:
  TZQRChecker *FPrevious;
};
