/*
 * Builds one checker out of separate parts and connects them. Hooks and editor requests go on to a
 * part with their arguments unchanged, in some cases after a null test or after the outputs are
 * cleared. A validation run takes another path: RunCheck starts the validator, its findings come
 * back through two callbacks set in the constructor, and the report they fill answers the summary,
 * text and count getters until the next run. The name collectors need no part; they read child
 * elements of the document directly through one local helper.
 */
#include "zqrchecker_facade.h"

#include "model/settings/layoutprops.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrprogram.h"
#include "model/zqr/zqrview.h"
#include "zqrchecker_binding.h"
#include "zqrchecker_cond.h"
#include "zqrchecker_refs.h"
#include "zqrchecker_validate.h"
#include "zqrchecker_view.h"
#include "zqrlivesummary.h"

// The owned parts, in the order they are made.
struct TZQRCheckerFacade::TParts {
  // Serves the name test as a static call, so that query uses no state of this instance.
  TZQRNameChecker Name;
  TZQRDataFlowChecker DataFlow;
  TZQRDataFlowBindingChecker Binding;
  TZQRControlFlowChecker ControlFlow;
  // ControlFlow must stay declared above this member: members are constructed in declaration
  // order, and this initialiser uses it. It is handed the same instance that answers the task
  // condition hooks, not a second one.
  TZQRDataFlowViewChecker DataFlowView{ControlFlow};
  // Three parts with similar names divide the work: this one finds a task's explosive binding, the
  // next tells whether a task box is an explosive target, and the third reacts to arrow type
  // changes and switches outgoing actions.
  TZQRExplosiveChecker Explosive;
  TZQRViewExplosiveChecker ViewExplosive;
  TZQRViewExplosiveSwitchChecker ViewExplosiveSwitch;
  TZQRViewChecker View;
  TZQRResourceChecker Resource;
  TZQRParamChecker Param;
  TZQRProgramChecker Program;
  TZQRTestProgramChecker TestProgram;
  TZQRImportProgramChecker ImportProgram;
  TZQRProcessChecker Process;
  // Knows nothing of the report below; the two are joined only by the callbacks set in the
  // constructor.
  TQVLChecker Validator;
  // Keeps the findings between runs, so the getters can be called at any time after a check
  // without validating again.
  TQVLReport Report;
  TLayoutPropertyObject LayoutProperties;
};

// The callbacks set here capture this, so the checker must stay at one address for as long as its
// parts live. The unique_ptr member rules out copying, and the declared destructor suppresses the
// implicit move, which keeps that true.
TZQRCheckerFacade::TZQRCheckerFacade() : FParts(std::make_unique<TParts>()) {
  FParts->Validator.OnError = [this](TDataObject *e, const std::string &m, bool &stop) { OnQVLError(e, m, stop); };
  FParts->Validator.OnWarning = [this](TDataObject *e, const std::string &m, bool &stop) {
    OnQVLWarning(e, m, stop);
  };
  // The test program part gets its view services as callbacks into this object, so it works with
  // the same view and data-flow view parts as the editors, without being given either one
  // directly.
  TZQRTestViewServices services;
  services.ShowAllParamBoxes = [this](TRefBoxObject *box) { ShowAllParamBoxes(box); };
  services.SyncViewIfDirty = [this](TZQRView *view) { SyncViewIfDirty(view); };
  FParts->TestProgram.SetViewServices(std::move(services));
}

// Defaulted here and not in the header, because destroying the unique_ptr needs the full
// definition of TParts, which only this source file has.
TZQRCheckerFacade::~TZQRCheckerFacade() = default;

// These accessors hand out references to owned parts, valid only while the checker lives. Work
// done through them acts on the same instances that the hooks use.
TZQRControlFlowChecker &TZQRCheckerFacade::ControlFlowChecker() { return FParts->ControlFlow; }
TZQRViewChecker &TZQRCheckerFacade::ViewChecker() { return FParts->View; }
TZQRDataFlowViewChecker &TZQRCheckerFacade::DataFlowViewChecker() { return FParts->DataFlowView; }

// ---------------------------------------------------------------- validation and report

void TZQRCheckerFacade::RunCheck(TRootDataObject *root) {
  // Has to come before Check: the callbacks add to this same report, so without the reset findings
  // of an earlier run would be counted again.
  FParts->Report.Reset();
  FParts->Validator.SetDocument(root);
  // With repair on, a check may change the document it is given, so it is not a read-only step.
  FParts->Validator.SetRepairArrows(true);
  FParts->Validator.Check();
}

void TZQRCheckerFacade::OnQVLError(TDataObject *element, const std::string &message, bool &stop) {
  FParts->Report.AddError(element, message);
  // Assigned outright, so a true value already in the flag does not survive the callback.
  stop = false;
}

void TZQRCheckerFacade::OnQVLWarning(TDataObject *element, const std::string &message, bool &stop) {
  FParts->Report.AddWarning(element, message);
  stop = false;
}

std::string TZQRCheckerFacade::GetSummary() const { return FParts->Report.GetSummary(); }
std::string TZQRCheckerFacade::GetReport() const { return FParts->Report.Text(); }
bool TZQRCheckerFacade::HasErrors() const { return FParts->Report.HasErrors(); }
int TZQRCheckerFacade::ErrorCount() const { return FParts->Report.ErrorCount(); }
int TZQRCheckerFacade::WarningCount() const { return FParts->Report.WarningCount(); }
bool TZQRCheckerFacade::IsValidName(const std::string &text) const { return TZQRNameChecker::IsValidName(text); }

// ---------------------------------------------------------------- element hooks

void TZQRCheckerFacade::UpdateTaskCondition(TZQRTask *task) { FParts->ControlFlow.UpdateTaskCondition(task); }

// Needs the old name as well as the task, because the conditions refer to tasks by name: with Load
// renamed to Read, an argument "(Load)" becomes "(Read)" in the conditions of the process.
void TZQRCheckerFacade::TaskNameChanged(TZQRTask *task, const std::string &oldName, const std::string &newName) {
  FParts->ControlFlow.RenameTask(task, oldName, newName);
}

void TZQRCheckerFacade::TaskReferenceChanged(TZQRTask *task) { FParts->DataFlow.TaskReferenceChanged(task); }

TDataObjectPtr TZQRCheckerFacade::GetExplosiveBinding(TZQRTask *task) {
  return FParts->Explosive.GetExplosiveBinding(task);
}

void TZQRCheckerFacade::BindingActionChanged(TZQRBinding *binding) { FParts->DataFlow.BindingActionChanged(binding); }

void TZQRCheckerFacade::BindingDeleting(TZQRBinding *binding) { FParts->DataFlowView.BindingDeleting(binding); }

// A null binding gives false before the part is called, and ends then keeps whatever it held; read
// it only after a true result.
bool TZQRCheckerFacade::SolveBinding(TZQRBinding *binding, TZQRBindingEnds &ends) {
  return binding && FParts->Binding.SolveBinding(binding, ends);
}

TDataObjectPtr TZQRCheckerFacade::GetBindingSrcParam(TZQRBinding *binding) {
  return FParts->Binding.GetBindingSrcParam(binding);
}

TDataObjectPtr TZQRCheckerFacade::GetBindingDestParam(TZQRBinding *binding) {
  return FParts->Binding.GetBindingDestParam(binding);
}

bool TZQRCheckerFacade::ArrowCanDelete(TArrowObject *arrow) { return FParts->DataFlowView.ArrowCanDelete(arrow); }

void TZQRCheckerFacade::ArrowDeleting(TArrowObject *arrow) { FParts->DataFlowView.ArrowDeleting(arrow); }

// Arrow creation and deletion go to the data-flow view part, which also answers whether an arrow
// can be deleted.
void TZQRCheckerFacade::ArrowCreated(TZQRView *view, TArrowObject *arrow) {
  FParts->DataFlowView.ArrowCreated(view, arrow);
}

// Unlike creation and deletion, a type change goes to the part that also carries out
// SwitchOutgoingActions.
void TZQRCheckerFacade::ArrowTypeChanged(TArrowObject *arrow) { FParts->ViewExplosiveSwitch.ArrowTypeChanged(arrow); }

// Takes the two ends as ids, since the question is asked before an arrow object exists.
bool TZQRCheckerFacade::CanAddArrow(TZQRView *view, const std::string &id1, const std::string &id2) {
  return FParts->View.CanAddArrow(view, id1, id2);
}

bool TZQRCheckerFacade::IsBoxConnected(TBoxObject *box) { return FParts->View.IsBoxConnected(box); }

TRRect TZQRCheckerFacade::GetViewBounds(TZQRView *view) { return FParts->View.GetViewBounds(view); }

TDataObjectPtr TZQRCheckerFacade::FindBoxByOID(TZQRView *view, const std::string &oid) {
  return FParts->View.FindBoxByOID(view, oid);
}

void TZQRCheckerFacade::SetupProcessBoxes(TRefBoxObject *box, TZQRProcess *process) {
  FParts->View.SetupProcessBoxes(box, process);
}

void TZQRCheckerFacade::PlaceTaskBoxInControlFlow(TZQRProcess *process, TZQRTask *task, const TRPoint &point) {
  FParts->View.PlaceTaskBoxInControlFlow(process, task, point);
}

// Differs from PlaceTaskBoxInControlFlow in taking no point, so the position is left to the view
// part.
void TZQRCheckerFacade::AddTaskBoxToControlFlow(TZQRProcess *process, TZQRTask *task) {
  FParts->View.AddTaskBoxToControlFlow(process, task);
}

// Without a program nothing is updated; the null test spares the callers one of their own.
// ProgramDeleting and ParameterNameChanged do the same.
void TZQRCheckerFacade::UpdateCommandParams(TZQRProgram *program, bool replace) {
  if (program) FParts->Program.UpdateCommandParams(program, replace);
}

void TZQRCheckerFacade::ProgramDeleting(TZQRProgram *program) {
  if (program) FParts->Program.ProgramDeleting(program);
}

void TZQRCheckerFacade::ParameterDeleting(TZQRParameter *parameter) { FParts->Param.ParameterDeleting(parameter); }

void TZQRCheckerFacade::ParameterNameChanged(TZQRProgram *program, TZQRParameter *parameter,
                                             const std::string &oldName, const std::string &newName) {
  if (program) FParts->Program.ParameterNameChanged(program, parameter, oldName, newName);
}

void TZQRCheckerFacade::ResourceDeleting(TZQRResource *resource) { FParts->Resource.ResourceDeleting(resource); }

void TZQRCheckerFacade::FillDerivedAttributes(TZQRProcess *process) { FParts->Process.FillDerivedAttributes(process); }

void TZQRCheckerFacade::ClearDerivedAttributes(TZQRProcess *process) {
  FParts->Process.ClearDerivedAttributes(process);
}

void TZQRCheckerFacade::ClearAllDerivedAttributes(TRootDataObject *root) {
  FParts->Process.ClearAllDerivedAttributes(root);
}

// A null template gives an empty string. The work is a static call, so it does not depend on the
// process part held here.
std::string TZQRCheckerFacade::GetStartArguments(TDataObject *liveTemplate) {
  return liveTemplate ? TZQRProcessChecker::GetStartArguments(liveTemplate) : std::string();
}

// This and the live queries below call static functions: they read the live elements passed in and
// use none of the parts owned here.
std::string TZQRCheckerFacade::GetProgressText(TDataObject *liveTask) {
  return TZQRLiveChecker::GetProgressText(liveTask);
}

void TZQRCheckerFacade::GetInstanceList(TDataObject *liveTemplate, std::vector<std::pair<std::string, int>> &list) {
  TZQRLiveChecker::GetInstanceList(liveTemplate, list);
}

void TZQRCheckerFacade::GetInstanceTaskList(TDataObject *liveInstance,
                                            std::vector<std::pair<std::string, int>> &list) {
  TZQRLiveChecker::GetInstanceTaskList(liveInstance, list);
}

TDataObjectPtr TZQRCheckerFacade::FindLiveTask(TDataObject *box, TDataObject *liveInstance) {
  return TZQRLiveChecker::FindLiveTask(box, liveInstance);
}

void TZQRCheckerFacade::GetHostProperties(TZQRHost *host, std::vector<std::string> &names,
                                          std::vector<std::string> &values) {
  TZQRLiveSysChecker::GetHostProperties(host, names, values);
}

void TZQRCheckerFacade::GetGroupProperties(TZQRGroup *group, std::vector<std::string> &names,
                                           std::vector<std::string> &values) {
  TZQRLiveSysChecker::GetGroupProperties(group, names, values);
}

// Every caller gets the same object, owned by the checker: it must not be deleted, and a change
// made through the pointer is seen by all holders.
TLayoutPropertyObject *TZQRCheckerFacade::GetLayoutProperties() { return &FParts->LayoutProperties; }

// ---------------------------------------------------------------- parameter boxes and views

void TZQRCheckerFacade::ShowAllParamBoxes(TRefBoxObject *box) { FParts->View.ShowAllParamBoxes(box); }

void TZQRCheckerFacade::ShowInputParamBox(TRefBoxObject *box, const std::string &name, bool system) {
  FParts->View.ShowInputParamBox(box, name, system);
}

void TZQRCheckerFacade::ShowOutputParamBox(TRefBoxObject *box, const std::string &name, bool system) {
  FParts->View.ShowOutputParamBox(box, name, system);
}

void TZQRCheckerFacade::ShowInputParamBoxes(TRefBoxObject *box, bool system) {
  FParts->View.ShowInputParamBoxes(box, system);
}

void TZQRCheckerFacade::ShowOutputParamBoxes(TRefBoxObject *box, bool system) {
  FParts->View.ShowOutputParamBoxes(box, system);
}

TDataObjectPtr TZQRCheckerFacade::FindParamBox(TZQRView *view, TRefBoxObject *box, const std::string &paramOID) {
  return FParts->View.FindParamBox(view, box, paramOID);
}

void TZQRCheckerFacade::HideDisconnectedParams(TRefBoxObject *box) { FParts->View.HideDisconnectedParams(box); }

// Static call on raw elements, so callers with many boxes need no wrapper object for each one.
void TZQRCheckerFacade::HideDisconnectedParams(TDataModel *model, const std::vector<pugi::xml_node> &boxes) {
  TZQRViewChecker::HideDisconnectedParams(model, boxes);
}

void TZQRCheckerFacade::AutoConnectParam(TRefBoxObject *box) { FParts->View.AutoConnectParam(box); }

void TZQRCheckerFacade::AutoConnectAllParams(TZQRView *view) { FParts->View.AutoConnectAllParams(view); }

bool TZQRCheckerFacade::GetUnshownParams(TRefBoxObject *box, std::vector<std::string> &inputs,
                                         std::vector<std::string> &outputs) {
  return FParts->View.GetUnshownParams(box, inputs, outputs);
}

bool TZQRCheckerFacade::GetUnshownSysParams(TRefBoxObject *box, std::vector<std::string> &inputs,
                                            std::vector<std::string> &outputs) {
  return FParts->View.GetUnshownSysParams(box, inputs, outputs);
}

bool TZQRCheckerFacade::GetUnshownTasks(TZQRView *view, std::vector<std::string> &names) {
  return FParts->View.GetUnshownTasks(view, names);
}

void TZQRCheckerFacade::PlaceTaskBox(TZQRView *view, TZQRTask *task, const TRPoint &point) {
  FParts->View.PlaceTaskBox(view, task, point);
}

TRRect TZQRCheckerFacade::GetSelectionBounds(const TSelection &selection) {
  return FParts->View.GetSelectionBounds(selection);
}

// Because the layout is not owned, it has to outlive its use here; a caller about to destroy it
// should set another or null first.
void TZQRCheckerFacade::SetTextLayout(const TTextLayout *layout) { FParts->View.SetTextLayout(layout); }

// Returns a reference, so callers have a layout to work with even after null was set.
const TTextLayout &TZQRCheckerFacade::GetTextLayout() const { return FParts->View.GetTextLayout(); }

// ---------------------------------------------------------------- re-derivation

void TZQRCheckerFacade::SyncViewIfDirty(TZQRView *view) { FParts->DataFlowView.SyncViewIfDirty(view); }

void TZQRCheckerFacade::UpdateTaskConditions(TZQRProcess *process) {
  FParts->ControlFlow.UpdateTaskConditions(process);
}

// ---------------------------------------------------------------- bindings

bool TZQRCheckerFacade::SolveBindingDest(TZQRBinding *binding, std::string &task, std::string &param,
                                         std::string &type) {
  // Cleared before the null test, so a null binding returns false with three empty strings and not
  // with the values of an earlier call.
  task.clear();
  param.clear();
  type.clear();
  return binding && FParts->Binding.SolveBindingDest(binding, task, param, type);
}

// A null box counts as not being a target.
bool TZQRCheckerFacade::IsExplosiveTarget(TRefBoxObject *taskBox, const std::string &excludedOID) {
  return taskBox && FParts->ViewExplosive.IsExplosiveTarget(taskBox, excludedOID);
}

void TZQRCheckerFacade::SwitchOutgoingActions(TRefBoxObject *taskBox, int action) {
  if (taskBox) FParts->ViewExplosiveSwitch.SwitchOutgoingActions(taskBox, action);
}

// ---------------------------------------------------------------- resources and programs

void TZQRCheckerFacade::GetAddableGroups(TRootDataObject *root, TZQRNamedNodes &list, TDataObject *group) {
  // Cleared before the root test, so without a document the caller sees an empty list and not old
  // entries. The group is passed on as given, null included.
  list.clear();
  if (root) FParts->Resource.GetAddableGroups(root, list, group);
}

void TZQRCheckerFacade::GetAddableHosts(TRootDataObject *root, TZQRNamedNodes &list, TDataObject *group) {
  list.clear();
  if (root) FParts->Resource.GetAddableHosts(root, list, group);
}

void TZQRCheckerFacade::CountHostsUp(TRootDataObject *root, int &up, int &total) {
  // Both counts are set before the root test, so without a document the result is 0 of 0 and not
  // uninitialised numbers.
  up = 0;
  total = 0;
  if (root) FParts->Resource.CountHostsUp(root, up, total);
}

// With a null program processName keeps its old value, so an unchanged name does not show that a
// process was made.
void TZQRCheckerFacade::MakeTestProcess(TZQRProgram *program, std::string &processName) {
  if (program) FParts->TestProgram.MakeTestProcess(program, processName);
}

// A null root gives 0, the same as an import that adds nothing.
int TZQRCheckerFacade::ImportPrograms(TRootDataObject *root, const std::string &fileName) {
  return root ? FParts->ImportProgram.ImportPrograms(root, fileName) : 0;
}

// ---------------------------------------------------------------- name lists

namespace {

// The element children of the container, of the tag or of every tag for "*".
std::vector<pugi::xml_node> Children(TDataObject *object, const std::string &container, const std::string &tag) {
  // A null or invalid object counts as having no children, which is why the collectors below can
  // loop without a guard of their own.
  if (!object || !object->Valid()) return {};
  return object->ChildNodes(container, tag);
}

} // namespace

void TZQRCheckerFacade::GetProcessNames(TDataObject *root, std::vector<std::string> &names) {
  CollectChildNames(root, "PROCS", "PROC", names);
}

void TZQRCheckerFacade::GetProgramNames(TDataObject *root, std::vector<std::string> &names) {
  CollectChildNames(root, "PROGRAMS", "PROGRAM", names);
}

void TZQRCheckerFacade::GetViewNames(TDataObject *liveTemplate, std::vector<std::string> &names) {
  CollectChildNames(liveTemplate, "VIEWS", "VIEW", names);
}

// Adds one entry for each matching child, so an index in the list is also the child's position
// among the matches. Duplicate names are kept.
void TZQRCheckerFacade::CollectChildNames(TDataObject *object, const std::string &container, const std::string &tag,
                                          std::vector<std::string> &names) {
  names.clear();
  for (pugi::xml_node child : Children(object, container, tag)) names.push_back(GetStrAttr(child, "NAME"));
}

void TZQRCheckerFacade::CollectChildNamesWithNodes(TDataObject *object, const std::string &container,
                                                   const std::string &tag, TZQRNamedNodes &names) {
  // Pairing each name with its element lets a caller tell two children of the same name apart.
  names.clear();
  for (pugi::xml_node child : Children(object, container, tag))
    names.emplace_back(GetStrAttr(child, "NAME"), child);
}

void TZQRCheckerFacade::CollectChildAttrValues(TDataObject *object, const std::string &container,
                                               const std::string &tag, const std::string &attr,
                                               std::vector<std::string> &values, bool clear) {
  // Without clearing, new values go behind the old ones, so several containers can be gathered in
  // one list: {a} followed by a call that finds b gives {a, b}.
  if (clear) values.clear();
  // Tests presence, not content: an empty attribute still adds an empty string, while a missing
  // one adds nothing. With values x, missing and y the list is {x, y}, so an index here is not the
  // child's position.
  for (pugi::xml_node child : Children(object, container, tag))
    if (pugi::xml_attribute a = child.attribute(attr.c_str())) values.emplace_back(a.value());
}

// The null filter becomes an empty std::function, which the filtered collector reads as accepting
// every child that has the attribute.
void TZQRCheckerFacade::CollectChildAttrValuesWithNodes(TDataObject *object, const std::string &container,
                                                        const std::string &tag, const std::string &attr,
                                                        TZQRNamedNodes &values) {
  CollectFilteredChildAttrValues(object, container, tag, attr, values, nullptr);
}

void TZQRCheckerFacade::CollectFilteredChildAttrValues(TDataObject *object, const std::string &container,
                                                       const std::string &tag, const std::string &attr,
                                                       TZQRNamedNodes &values, const TZQRChildFilter &filter) {
  values.clear();
  for (pugi::xml_node child : Children(object, container, tag)) {
    pugi::xml_attribute a = child.attribute(attr.c_str());
    // Comes before the filter, so the filter is asked only about children that have the attribute,
    // and no wrapper is fetched for the others.
    if (!a) continue;
    // An empty std::function must not be called, since that throws std::bad_function_call; the
    // test also saves the wrapper lookup when there is nothing to decide.
    if (filter) {
      // The object can be used without a test here: the loop body runs only when Children found
      // something, which requires a non-null, valid object.
      TDataObjectPtr wrapper = object->Model()->ObjectForNode(child);
      // A child for which the model gives no wrapper is left out, because the filter could not
      // judge it.
      if (!wrapper || !filter(wrapper.get())) continue;
    }
    // For children with x, no attribute and an empty attribute, and a filter that refuses the
    // first, the result is one pair: the empty string with the third child.
    values.emplace_back(a.value(), child);
  }
}

// ---------------------------------------------------------------- the program's checker

TZQRCheckerFacade &ZQRCheckerFacade() {
  // A function-local static is constructed once, on the first call, and lives until the program
  // exits, so references to it can be kept. The language guards only its construction against
  // concurrent calls, not later use.
  static TZQRCheckerFacade checker;
  return checker;
}

// Copies by writing the document out as text and reading it into a new model, so the cost grows
// with the document. The result is a snapshot: later edits do not reach it, and changes made to
// the copy do not come back.
std::unique_ptr<TZQRDataModel> CopyDocumentForCheck(TZQRDataModel &model) {
  auto copy = std::make_unique<TZQRDataModel>();
  copy->SetXML(model.GetXML());
  // The text alone does not set the name, so it is carried over in its own step.
  copy->SetFileName(model.FileName());
  return copy;
}
