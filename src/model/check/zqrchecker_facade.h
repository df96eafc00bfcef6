// The program's checker: keeps the derived parts of the ZQR model consistent
// after every edit and validates documents. It answers every element hook of
// TZQRChecker and the requests of the editors, and forwards each to the part
// that owns the concern.
//
// ZQRChecker() answers this checker unless a test installs another one; the
// GUI thread is its only user. Validation off the GUI thread works on a
// private copy of the document (CopyDocumentForCheck, then ValidateDocument).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/base/textmeasure.h"
#include "model/base/utils.h"
#include "model/doc/datamodel.h"
#include "zqrchecker.h"

class TZQRDataModel;
class TLayoutPropertyObject;
class TZQRControlFlowChecker;
class TZQRViewChecker;
class TZQRDataFlowViewChecker;
class TZQRNameChecker;
class TZQRDataFlowChecker;
class TZQRDataFlowBindingChecker;
class TZQRExplosiveChecker;
class TZQRViewExplosiveChecker;
class TZQRViewExplosiveSwitchChecker;
class TZQRResourceChecker;
class TZQRParamChecker;
class TZQRProgramChecker;
class TZQRTestProgramChecker;
class TZQRImportProgramChecker;
class TZQRProcessChecker;
class TQVLChecker;
class TQVLReport;

// A name with the element it was read from.
using TZQRNamedNodes = std::vector<std::pair<std::string, pugi::xml_node>>;
// Decides which children a filtered collector takes.
using TZQRChildFilter = std::function<bool(TDataObject *child)>;

class TZQRCheckerFacade : public TZQRChecker {
public:
  TZQRCheckerFacade();
  ~TZQRCheckerFacade() override;

  // ---- validation and the check report
  // Resets the report and validates the document (repairing arrows that lost
  // a box). GUI thread only.
  void RunCheck(TRootDataObject *root);
  // The validator's events: a line "Error: " or "Warning: " + message + " ("
  // + the element's description + ")" goes in front of the report. The stop
  // flag is left false, so every finding is reported.
  void OnQVLError(TDataObject *element, const std::string &message, bool &stop);
  void OnQVLWarning(TDataObject *element, const std::string &message, bool &stop);
  // "Check found N Warnings. and M Errors." ("s" left out for exactly 1).
  std::string GetSummary() const;
  // The lines of the last check, the last finding first; empty when clean.
  std::string GetReport() const;
  bool HasErrors() const;
  int ErrorCount() const;
  int WarningCount() const;
  bool IsValidName(const std::string &text) const;

  // ---- element hooks
  void UpdateTaskCondition(TZQRTask *task) override;
  void TaskNameChanged(TZQRTask *task, const std::string &oldName, const std::string &newName) override;
  void TaskReferenceChanged(TZQRTask *task) override;
  TDataObjectPtr GetExplosiveBinding(TZQRTask *task) override;
  void BindingActionChanged(TZQRBinding *binding) override;
  void BindingDeleting(TZQRBinding *binding) override;
  bool SolveBinding(TZQRBinding *binding, TZQRBindingEnds &ends) override;
  TDataObjectPtr GetBindingSrcParam(TZQRBinding *binding) override;
  TDataObjectPtr GetBindingDestParam(TZQRBinding *binding) override;
  bool ArrowCanDelete(TArrowObject *arrow) override;
  void ArrowDeleting(TArrowObject *arrow) override;
  void ArrowCreated(TZQRView *view, TArrowObject *arrow) override;
  void ArrowTypeChanged(TArrowObject *arrow) override;
  bool CanAddArrow(TZQRView *view, const std::string &id1, const std::string &id2) override;
  bool IsBoxConnected(TBoxObject *box) override;
  TRRect GetViewBounds(TZQRView *view) override;
  TDataObjectPtr FindBoxByOID(TZQRView *view, const std::string &oid) override;
  void SetupProcessBoxes(TRefBoxObject *box, TZQRProcess *process) override;
  void PlaceTaskBoxInControlFlow(TZQRProcess *process, TZQRTask *task, const TRPoint &point) override;
  void AddTaskBoxToControlFlow(TZQRProcess *process, TZQRTask *task) override;
  void UpdateCommandParams(TZQRProgram *program, bool replace) override;
  void ProgramDeleting(TZQRProgram *program) override;
  void ParameterDeleting(TZQRParameter *parameter) override;
  void ParameterNameChanged(TZQRProgram *program, TZQRParameter *parameter, const std::string &oldName,
                            const std::string &newName) override;
  void ResourceDeleting(TZQRResource *resource) override;
  void FillDerivedAttributes(TZQRProcess *process) override;
  void ClearDerivedAttributes(TZQRProcess *process) override;
  void ClearAllDerivedAttributes(TRootDataObject *root) override;
  std::string GetStartArguments(TDataObject *liveTemplate) override;
  // Live summaries and resource rows (zqrlivesummary.h).
  std::string GetProgressText(TDataObject *liveTask) override;
  void GetInstanceList(TDataObject *liveTemplate, std::vector<std::pair<std::string, int>> &list) override;
  void GetInstanceTaskList(TDataObject *liveInstance, std::vector<std::pair<std::string, int>> &list) override;
  TDataObjectPtr FindLiveTask(TDataObject *box, TDataObject *liveInstance) override;
  void GetHostProperties(TZQRHost *host, std::vector<std::string> &names, std::vector<std::string> &values) override;
  void GetGroupProperties(TZQRGroup *group, std::vector<std::string> &names,
                          std::vector<std::string> &values) override;
  TLayoutPropertyObject *GetLayoutProperties() override;

  // ---- parameter boxes and views
  void ShowAllParamBoxes(TRefBoxObject *box);
  void ShowInputParamBox(TRefBoxObject *box, const std::string &name, bool system);
  void ShowOutputParamBox(TRefBoxObject *box, const std::string &name, bool system);
  void ShowInputParamBoxes(TRefBoxObject *box, bool system);
  void ShowOutputParamBoxes(TRefBoxObject *box, bool system);
  TDataObjectPtr FindParamBox(TZQRView *view, TRefBoxObject *box, const std::string &paramOID);
  void HideDisconnectedParams(TRefBoxObject *box);
  // The same for each RBOX element given, reading each view's arrows once.
  void HideDisconnectedParams(TDataModel *model, const std::vector<pugi::xml_node> &boxes);
  void AutoConnectParam(TRefBoxObject *box);
  void AutoConnectAllParams(TZQRView *view);
  bool GetUnshownParams(TRefBoxObject *box, std::vector<std::string> &inputs, std::vector<std::string> &outputs);
  bool GetUnshownSysParams(TRefBoxObject *box, std::vector<std::string> &inputs,
                           std::vector<std::string> &outputs);
  bool GetUnshownTasks(TZQRView *view, std::vector<std::string> &names);
  void PlaceTaskBox(TZQRView *view, TZQRTask *task, const TRPoint &point);
  TRRect GetSelectionBounds(const TSelection &selection);
  // The layout that sizes new boxes to their labels (not owned; the last one
  // set is used); null goes back to the standard zoom and the global measurer.
  void SetTextLayout(const TTextLayout *layout);
  const TTextLayout &GetTextLayout() const;

  // ---- re-derivation
  // Derives what a view marked DIRTY stands for: start conditions from the
  // "ControlFlow" view, bindings and their control flow from a data-flow view.
  void SyncViewIfDirty(TZQRView *view);
  // ACT of every task of the process, from its "ControlFlow" view.
  void UpdateTaskConditions(TZQRProcess *process);

  // ---- bindings
  bool SolveBindingDest(TZQRBinding *binding, std::string &task, std::string &param, std::string &type);
  bool IsExplosiveTarget(TRefBoxObject *taskBox, const std::string &excludedOID);
  void SwitchOutgoingActions(TRefBoxObject *taskBox, int action);

  // ---- resources and programs
  void GetAddableGroups(TRootDataObject *root, TZQRNamedNodes &list, TDataObject *group);
  void GetAddableHosts(TRootDataObject *root, TZQRNamedNodes &list, TDataObject *group);
  void CountHostsUp(TRootDataObject *root, int &up, int &total);
  // Raises EZQRChecker when the generated name is taken.
  void MakeTestProcess(TZQRProgram *program, std::string &processName);
  int ImportPrograms(TRootDataObject *root, const std::string &fileName);

  // ---- name lists. Each visits the children of the tag ("*" for every tag)
  // in the object's container, in document order.
  void GetProcessNames(TDataObject *root, std::vector<std::string> &names);
  void GetProgramNames(TDataObject *root, std::vector<std::string> &names);
  void GetViewNames(TDataObject *liveTemplate, std::vector<std::string> &names);
  // NAME of each child; the list is cleared first, also without an object.
  void CollectChildNames(TDataObject *object, const std::string &container, const std::string &tag,
                         std::vector<std::string> &names);
  void CollectChildNamesWithNodes(TDataObject *object, const std::string &container, const std::string &tag,
                                  TZQRNamedNodes &names);
  // The attribute of each child that has it; cleared first only when asked.
  void CollectChildAttrValues(TDataObject *object, const std::string &container, const std::string &tag,
                              const std::string &attr, std::vector<std::string> &values, bool clear);
  void CollectChildAttrValuesWithNodes(TDataObject *object, const std::string &container, const std::string &tag,
                                       const std::string &attr, TZQRNamedNodes &values);
  void CollectFilteredChildAttrValues(TDataObject *object, const std::string &container, const std::string &tag,
                                      const std::string &attr, TZQRNamedNodes &values,
                                      const TZQRChildFilter &filter);

  // ---- parts, for code that works with one concern directly
  TZQRControlFlowChecker &ControlFlowChecker();
  TZQRViewChecker &ViewChecker();
  TZQRDataFlowViewChecker &DataFlowViewChecker();

private:
  struct TParts;
  std::unique_ptr<TParts> FParts;
};

// The program's checker, created on first use; ZQRChecker() answers it while
// no other checker is installed.
TZQRCheckerFacade &ZQRCheckerFacade();

// A new model holding a copy of the document's text, for validation on
// another thread (made on the GUI thread, then handed over): the copy shares
// no nodes with the original, so the GUI may go on editing and re-deriving.
std::unique_ptr<TZQRDataModel> CopyDocumentForCheck(TZQRDataModel &model);
