// The view checkers: parameter boxes, task boxes and view geometry; the data
// flow derived from data-flow views and its control-flow counterpart; and the
// rules that decide which arrows a view admits.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/base/textmeasure.h"
#include "model/base/utils.h"
#include "model/doc/datamodel.h"

class TZQRView;
class TZQRProcess;
class TZQRTask;
class TZQRBinding;
class TBoxObject;
class TRefBoxObject;
class TArrowObject;
class TZQRControlFlowChecker;

// A refusal of the arrow rules. Raised and caught inside the view checker,
// which logs it and shows it in an error box; callers only see "refused".
class EZQRViewCheckerException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------- element helpers

namespace ZQRViewNodes {

bool IsControlFlowView(pugi::xml_node view);
// The PROC a view belongs to, or none.
pugi::xml_node ProcessOfView(pugi::xml_node view);
// The VIEW a box (top-level or nested) or arrow is drawn in, or none.
pugi::xml_node ViewOfElement(pugi::xml_node element);
// The box a nested box sits in; none for a top-level box.
pugi::xml_node ParentBox(pugi::xml_node box);
// The task (ACTIVITY or SUBPROC of the process's TASKS) with that OID, or none.
pugi::xml_node FindTaskNode(pugi::xml_node process, const std::string &oid);
// ACTIVITY and SUBPROC elements of the process, in document order.
std::vector<pugi::xml_node> TaskNodes(pugi::xml_node process);
// Every view of the process other than "ControlFlow", in document order.
std::vector<pugi::xml_node> DataFlowViews(pugi::xml_node process);
// The process's "ControlFlow" view, or none.
pugi::xml_node FindControlFlowView(pugi::xml_node process);
// (X, Y, X + DX, Y - DY).
TRRect BoxRect(pugi::xml_node box);
// Writes X, Y, DX, DY from a rectangle with its top in y1; no notification.
void SetBoxRect(pugi::xml_node box, const TRRect &rect);
// Whether two rectangles share inner area (touching edges do not count);
// either orientation of each is accepted.
bool RectsOverlap(const TRRect &a, const TRRect &b);
// The first RBOX with that OID: each top-level box, then the boxes nested in
// it, in document order.
pugi::xml_node FindBoxNode(pugi::xml_node view, const std::string &oid);
// The same through the model's OID index (one lookup instead of a walk over
// the view); falls back to the walk when the indexed element is no box of
// the view.
pugi::xml_node FindBoxNode(TDataModel *model, pugi::xml_node view, const std::string &oid);
// The black box holding the parameters a container box (TYPE 0, 1, 5, 6)
// shows: the task's program or process, the process itself, or with system
// set the system interface ("_A_", "_SP_", "_P_"). None when it does not exist.
pugi::xml_node ParamHolder(pugi::xml_node process, pugi::xml_node containerBox, bool system);
// The PARAM a nested parameter box stands for, or none.
pugi::xml_node ParamOfBox(pugi::xml_node paramBox);
// The label a box would show: REFNAME when set, else the referenced element's
// name ("SYS." before system parameters).
std::string BoxLabel(pugi::xml_node box);

} // namespace ZQRViewNodes

// Elements by the text of one of their attributes. The keys point into the
// elements' own attribute texts, so an index lives only while those
// attributes stay as they are (one whole-view run).
class TNodeIndex {
public:
  void Reserve(size_t n);
  // The first element entered with a text wins; elements without it are left out.
  void Add(pugi::xml_node node, const char *attr);
  pugi::xml_node Find(std::string_view key) const;
  size_t Size() const { return FCount; }

private:
  // Open addressing in one array: a lookup in a large view touches one slot
  // and the key's text, not a chain of separately allocated entries.
  struct TSlot {
    size_t Hash = 0;
    std::string_view Key;
    pugi::xml_node Node; // none: the slot is free
  };
  void Rehash(size_t capacity);
  std::vector<TSlot> FSlots; // a power of two in size, at most half full
  size_t FCount = 0;
};

// The boxes of one view by OID (top-level and one level down; the first in
// document order wins), built once for a whole-view run.
class TViewBoxIndex {
public:
  TViewBoxIndex() = default;
  explicit TViewBoxIndex(pugi::xml_node view);
  pugi::xml_node Find(std::string_view oid) const { return FBoxes.Find(oid); }
  void Add(pugi::xml_node box) { FBoxes.Add(box, "OID"); }

private:
  TNodeIndex FBoxes;
};

// The value of an attribute without copying it ("" when missing).
inline std::string_view AttrView(pugi::xml_node node, const char *name) {
  return node.attribute(name).value();
}

// ---------------------------------------------------------------- parameter boxes

// What a set-up request shows: inputs or outputs, all of them or the one of
// that name, ordinary or system parameters.
struct TZQRBoxSetupRequest {
  bool Inputs = false;
  bool Outputs = false;
  bool All = true;
  std::string Name;
  bool System = false;
};

class TZQRView_SetupBoxes_Checker {
public:
  // The layout used to size new boxes (not owned); null means a default one
  // at the standard zoom with the global text measurer.
  void SetTextLayout(const TTextLayout *layout) { FLayout = layout; }
  const TTextLayout &GetTextLayout() const { return FLayout ? *FLayout : FDefaultLayout; }

  // Adds the requested parameter boxes nested in the container box, sized to
  // their labels and moved right past the boxes they would overlap.
  void Execute(TRefBoxObject *box, const TZQRBoxSetupRequest &request);

private:
  const TTextLayout *FLayout = nullptr;
  TTextLayout FDefaultLayout;
};

class TZQRView_MatchParams_Checker {
public:
  // Arrows from an output parameter box to every unconnected input parameter
  // box of the same name and type in the other containers of its view.
  void AutoConnectParam(TRefBoxObject *box);
  void AutoConnectAllParams(TZQRView *view);

private:
  // Returns whether an arrow was made; the view is not announced.
  bool Connect(TDataModel *model, pugi::xml_node box);
};

// ---------------------------------------------------------------- view checker

class TZQRViewChecker {
public:
  // ---- parameter boxes
  void ShowAllParamBoxes(TRefBoxObject *box);
  void ShowInputParamBox(TRefBoxObject *box, const std::string &name, bool system);
  void ShowOutputParamBox(TRefBoxObject *box, const std::string &name, bool system);
  // Nothing on a process output box.
  void ShowInputParamBoxes(TRefBoxObject *box, bool system);
  // Nothing on a process input box.
  void ShowOutputParamBoxes(TRefBoxObject *box, bool system);
  // Removes (with their delete hooks) the nested boxes no arrow touches.
  void HideDisconnectedParams(TRefBoxObject *box);
  // The same for each of the given boxes (RBOX elements of the model), with
  // one pass over each view's arrows for all of them.
  static void HideDisconnectedParams(TDataModel *model, const std::vector<pugi::xml_node> &boxes);
  void AutoConnectParam(TRefBoxObject *box) { FMatch.AutoConnectParam(box); }
  void AutoConnectAllParams(TZQRView *view) { FMatch.AutoConnectAllParams(view); }
  // A new data-flow view's first box becomes the process input box (5 up,
  // the process's inputs below it); a process output box is added (5 down,
  // the process's outputs above it).
  void SetupProcessBoxes(TRefBoxObject *box, TZQRProcess *process);
  void SetTextLayout(const TTextLayout *layout) { FSetup.SetTextLayout(layout); }
  const TTextLayout &GetTextLayout() const { return FSetup.GetTextLayout(); }

  // ---- lists for the selection menus; true when a list filled is not empty
  bool GetUnshownParams(TRefBoxObject *box, std::vector<std::string> &inputs, std::vector<std::string> &outputs);
  bool GetUnshownSysParams(TRefBoxObject *box, std::vector<std::string> &inputs,
                           std::vector<std::string> &outputs);
  bool GetUnshownTasks(TZQRView *view, std::vector<std::string> &names);

  // ---- task boxes
  void PlaceTaskBox(TZQRView *view, TZQRTask *task, const TRPoint &point);
  void PlaceTaskBoxInControlFlow(TZQRProcess *process, TZQRTask *task, const TRPoint &point);
  void AddTaskBoxToControlFlow(TZQRProcess *process, TZQRTask *task);

  // ---- geometry and lookups
  // (min x, min y, max x, max y) of the boxes (one level of nesting) and the
  // arrows' control points; (-5, -2.5, 5, 2.5) for a view without boxes.
  TRRect GetViewBounds(TZQRView *view);
  static TRRect GetViewBounds(pugi::xml_node view);
  // The same without the text boxes, which the view's picture leaves out:
  // what the user sees of the view.
  static TRRect GetDrawnBounds(pugi::xml_node view);
  // The selected boxes and the control points of the selected arrows; all
  // zero when no box is selected.
  TRRect GetSelectionBounds(const TSelection &selection);
  // New wrappers owned by the caller, or none.
  TDataObjectPtr FindBoxByOID(TZQRView *view, const std::string &oid);
  TDataObjectPtr FindParamBox(TZQRView *view, TRefBoxObject *box, const std::string &paramOID);
  bool IsBoxConnected(TBoxObject *box);
  static bool IsBoxConnected(pugi::xml_node box);

  // ---- arrow rules
  // Whether an arrow may be drawn from box id1 to box id2. Refusals of the
  // constant rules are logged with "[DFWAA] " and shown in an error box.
  bool CanAddArrow(TZQRView *view, const std::string &id1, const std::string &id2);
  // With a model the ends are found through its OID index.
  static bool CanAddArrow(pugi::xml_node view, const std::string &id1, const std::string &id2,
                          TDataModel *model = nullptr);

private:
  static TRRect ViewBounds(pugi::xml_node view, bool textBoxes);
  static void ShowParams(TRefBoxObject *box, TZQRView_SetupBoxes_Checker &setup, bool inputs, bool all,
                         const std::string &name, bool system);
  // Raises EZQRViewCheckerException when a constant may not feed the input.
  static void CheckConstantArrow(pugi::xml_node view, pugi::xml_node from, pugi::xml_node to);
  static pugi::xml_node PlaceTaskBoxNode(TDataModel *model, pugi::xml_node view, pugi::xml_node task,
                                         const TRRect &rect);

  TZQRView_SetupBoxes_Checker FSetup;
  TZQRView_MatchParams_Checker FMatch;
};

// ---------------------------------------------------------------- derived data flow

// The ends of the binding an arrow of a data-flow view stands for.
struct TZQRArrowBinding {
  std::string SrcTID;
  std::string SrcPID;
  int SrcTyp = 0;
  std::string DestTID;
  std::string DestPID;
  int DestTyp = 0;
};

// Brings the "ControlFlow" view in line with the process's bindings: the
// boxes and arrows that a binding between two tasks needs are added.
class TZQRDataControlFlowSynch {
public:
  // True when anything was added (the view is then announced as changed).
  bool Execute(TDataModel *model, pugi::xml_node process);
};

class TZQRDataFlowViewChecker {
public:
  explicit TZQRDataFlowViewChecker(TZQRControlFlowChecker &controlFlow) : FControlFlow(controlFlow) {}

  // Re-derives a view marked DIRTY: conditions from a control-flow view,
  // bindings (and control flow) from a data-flow view.
  void SyncViewIfDirty(TZQRView *view);
  // Rebuilds every BIND of the process from the arrows of its data-flow
  // views, then adds the control flow the bindings need.
  void RebuildBindings(TDataModel *model, pugi::xml_node process);

  void ArrowCreated(TZQRView *view, TArrowObject *arrow);
  void ArrowDeleting(TArrowObject *arrow);
  bool ArrowCanDelete(TArrowObject *arrow);
  void BindingDeleting(TZQRBinding *binding);

  // The ends of the arrow's binding; false when the arrow yields none.
  static bool ArrowBindingEnds(const TViewBoxIndex &boxes, pugi::xml_node arrow, TZQRArrowBinding &ends);
  // The same from the arrow's source and target boxes.
  static bool ArrowBindingEnds(pugi::xml_node source, pugi::xml_node target, TZQRArrowBinding &ends);

private:
  TZQRControlFlowChecker &FControlFlow;
  TZQRDataControlFlowSynch FSynch;
  bool FDeleting = false;
};
