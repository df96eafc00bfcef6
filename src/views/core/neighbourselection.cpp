/*
 * Builds a new view showing the neighbours of the selected elements, found by following the
 * process's dataflow bindings to their sources, their destinations or both. BuildView notes the
 * selection, indexes the bindings and passes each noted element to HandleElement; every binding
 * reached ends in HandleBinding, which adds the missing boxes, parameters and arrow to FNewView.
 * Tasks met on the way join the model's own selection and are listed in FTargets or FSources,
 * which Follow works through in the modes that go beyond direct neighbours. FCreated and FArrows
 * keep boxes and arrows from being made twice.
 */
#include "views/core/neighbourselection.h"

#include "model/check/zqrchecker_facade.h"
#include "model/check/zqrchecker_view.h"
#include "model/doc/datamodel.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrview.h"

namespace {

bool IsTaskNode(pugi::xml_node n) {
  const std::string tag = n.name();
  return tag == "ACTIVITY" || tag == "SUBPROC";
}

}  // namespace

TNeighbourSelectionManager::TNeighbourSelectionManager(int mode, TZQRView *view) : FMode(mode) {
  // With a null or invalid view nothing is taken over, and BuildView answers null. The view is
  // remembered by OID and looked up again there, so it may have been deleted in between.
  if (view && view->Valid()) {
    FModel = view->Model();
    FSourceViewOID = view->GetOID();
    FProcess = view->GetProcess();
  }
}

TNeighbourSelectionManager::~TNeighbourSelectionManager() = default;

std::unique_ptr<TZQRView> TNeighbourSelectionManager::BuildView() {
  if (!FModel || !FProcess || !FProcess->Valid() || FMode < 0 || FMode >= nsModeCount) return nullptr;
  pugi::xml_node sourceView = FModel->FindNodeByOID(FSourceViewOID);
  if (!sourceView) return nullptr;

  // The selection as it stands, element groups left out; later additions
  // (tasks and constants met) are no work of their own.
  std::vector<std::string> work;
  for (pugi::xml_node n : FModel->Selection().Nodes())
    if (std::string(n.name()) != "ELEMENTGROUP" && ZQRViewNodes::ViewOfElement(n) == sourceView)
      work.push_back(TDataModel::GetNodeOID(n));

  FByDest.clear();
  FBySource.clear();
  FByConst.clear();
  for (pugi::xml_node b = FProcess->Node().child("DATAFLOW").child("BIND"); b; b = b.next_sibling("BIND")) {
    FByDest[GetStrAttr(b, "DESTTID")].push_back(b);
    const std::string src = GetStrAttr(b, "SRCTID");
    // Constants share one SRCTID, so they are indexed by SRCPID, the constant's own OID. Keeping
    // them out of FBySource leaves that index to tasks and the process itself.
    if (src == ConstTaskID)
      FByConst[GetStrAttr(b, "SRCPID")].push_back(b);
    else
      FBySource[src].push_back(b);
  }

  FNewView = ZQRDataFactory().NewView(FProcess.get());
  if (!FNewView) return nullptr;
  {
    TUpdateGuard update(FModel);
    for (const std::string &oid : work) {
      pugi::xml_node element = FModel->FindNodeByOID(oid);
      // Work is kept as OIDs and resolved afresh; an element no longer found is skipped.
      if (!element) continue;
      const bool follow = FMode < nsFanInDirect;
      // Relies on the modes being numbered in groups of three in this order: mode 1 fans out only,
      // mode 2 fans out and then in. Modes from nsFanInDirect on stop at the direct neighbours.
      const int direction = FMode % 3;  // 0 in, 1 out, 2 both
      if (direction == 1 || direction == 2) HandleElement(element, true, follow);
      if (direction == 0 || direction == 2) HandleElement(element, false, follow);
    }
    // Waits until every element is handled, since a parameter without an arrow now might have got
    // one from a later element.
    ZQRCheckerFacade().HideDisconnectedParams(FModel, FNewView->ChildNodes("BOXES", "RBOX"));
  }
  // Hands the view to the caller and leaves the member empty.
  return std::move(FNewView);
}

void TNeighbourSelectionManager::HandleElement(pugi::xml_node element, bool fanOut, bool follow) {
  const std::string tag = element.name();
  if (tag == "RBOX") {
    HandleBox(element, fanOut);
  } else if (tag == "ARROW") {
    const std::string ref = GetStrAttr(element, "REF");
    pugi::xml_node binding = ref.empty() ? pugi::xml_node() : FModel->FindNodeByOID(ref);
    // Only a binding of this process counts: BIND sits in DATAFLOW, which sits in the process
    // node. Any other arrow adds nothing by itself.
    if (binding && std::string(binding.name()) == "BIND" && binding.parent().parent() == FProcess->Node())
      HandleBinding(binding, fanOut);
  }
  // Runs after each element and empties the list for this direction, so the next element starts
  // with none pending.
  if (follow) Follow(fanOut);
}

void TNeighbourSelectionManager::HandleBox(pugi::xml_node box, bool fanOut) {
  const std::string ref = GetStrAttr(box, "REF");
  const int kind = GetIntAttr(box, "TYPE", 0);
  // A parameter box is nested in its task's or process's box, two levels up. Its own REF names
  // only the parameter; outerRef supplies the task half of the key.
  pugi::xml_node outer = box.parent().parent();
  const std::string outerRef = std::string(outer.name()) == "RBOX" ? GetStrAttr(outer, "REF") : std::string();
  bool matched = false;
  switch (kind) {
  case bkActivity:
  case bkSubProcess:
    matched = MatchBindings(fanOut ? FBySource : FByDest, ref, nullptr, std::string(), fanOut);
    break;
  case bkProcessInput:
    // A process input only feeds others and a process output only receives, so each is matched in
    // one direction.
    if (fanOut) matched = MatchBindings(FBySource, ref, nullptr, std::string(), fanOut);
    break;
  case bkProcessOutput:
    if (!fanOut) matched = MatchBindings(FByDest, ref, nullptr, std::string(), fanOut);
    break;
  case bkConstant:
    // Nothing feeds a constant, so fanning in just places its box.
    if (fanOut)
      matched = MatchBindings(FByConst, ref, nullptr, std::string(), fanOut);
    else
      NewBox(ref, bkConstant);
    return;
  case bkInputParam:
  case bkInputSysParam:
    // The index depends on the parameter, not on fanOut: bindings that touch an input all end
    // there. fanOut only decides which end HandleBinding selects and lists, so fanning out from an
    // input goes on from its own task.
    matched = MatchBindings(FByDest, outerRef, "DESTPID", ref, fanOut);
    break;
  case bkOutputParam:
  case bkOutputSysParam:
    matched = MatchBindings(FBySource, outerRef, "SRCPID", ref, fanOut);
    break;
  default: return;
  }
  if (matched) return;
  // An element without bindings still shows: the task, or the box the
  // parameter sits in.
  if (kind == bkActivity || kind == bkSubProcess)
    NewBox(ref, kind);
  else if (IsParamBoxKind(kind) && !outerRef.empty())
    NewBox(outerRef, GetIntAttr(outer, "TYPE", 0));
}

bool TNeighbourSelectionManager::MatchBindings(const TBindingIndex &index, const std::string &key, const char *attr,
                                               const std::string &value, bool fanOut) {
  auto it = index.find(key);
  // An empty key is refused even if the index holds one, so a box without a reference matches
  // nothing.
  if (key.empty() || it == index.end()) return false;
  bool matched = false;
  // A copy: handling a binding never adds bindings, but keeps the loop safe.
  const std::vector<pugi::xml_node> bindings = it->second;
  for (pugi::xml_node b : bindings) {
    // A null attr accepts every binding under the key; otherwise only those of one parameter pass.
    if (attr && GetStrAttr(b, attr) != value) continue;
    matched = true;
    HandleBinding(b, fanOut);
  }
  return matched;
}

void TNeighbourSelectionManager::Follow(bool fanOut) {
  // List and index must fit the direction: HandleBinding appends to FTargets when fanning out and
  // to FSources when fanning in.
  std::vector<pugi::xml_node> &pending = fanOut ? FTargets : FSources;
  const TBindingIndex &index = fanOut ? FBySource : FByDest;
  // Every task is listed once: it joins the selection when it is listed.
  for (size_t i = 0; i < pending.size(); ++i) {
    // HandleBinding appends to this same list during the loop, which is why it goes by index and
    // rereads the size. In a ring A to B to A, starting from A's box, B is listed, then A, and
    // then B is already selected, so the walk ends.
    const std::string oid = GetStrAttr(pending[i], "OID");
    auto it = index.find(oid);
    if (it == index.end()) continue;
    const std::vector<pugi::xml_node> bindings = it->second;
    for (pugi::xml_node b : bindings) HandleBinding(b, fanOut);
  }
  pending.clear();
}

void TNeighbourSelectionManager::HandleBinding(pugi::xml_node binding, bool fanOut) {
  // Destination.
  const std::string destTID = GetStrAttr(binding, "DESTTID");
  const std::string destPID = GetStrAttr(binding, "DESTPID");
  const bool destSystem = GetIntAttr(binding, "DESTTYP", 0) != 0;
  pugi::xml_node destBox;
  if (pugi::xml_node task = TaskOf(destTID)) {
    // Must be tested before Select below; once selected, the task would no longer be listed and
    // its own bindings would not be followed.
    if (fanOut && !IsSelected(task)) FTargets.push_back(task);
    destBox = TaskBox(task);
    if (fanOut) Select(task);
  } else {
    // A destination that is no task of this process is taken as the process's own output.
    destBox = ProcessBox(bkProcessOutput);
  }
  pugi::xml_node destParam = ParamBox(destBox, destPID, true, destSystem);

  // Source.
  const std::string srcTID = GetStrAttr(binding, "SRCTID");
  const std::string srcPID = GetStrAttr(binding, "SRCPID");
  pugi::xml_node srcBox;
  // For a constant SRCPID is the OID of the constant, not of a parameter, so the box itself is the
  // arrow's start.
  if (srcTID != ConstTaskID) {
    const bool srcSystem = GetIntAttr(binding, "SRCTYP", 0) != 0;
    pugi::xml_node holder;
    if (pugi::xml_node task = TaskOf(srcTID)) {
      if (!fanOut && !IsSelected(task)) FSources.push_back(task);
      holder = TaskBox(task);
      if (!fanOut) Select(task);
    } else {
      holder = ProcessBox(bkProcessInput);
    }
    srcBox = ParamBox(holder, srcPID, false, srcSystem);
  } else {
    pugi::xml_node c = FModel->FindNodeByOID(srcPID);
    if (c && std::string(c.name()) == "CONST") {
      srcBox = NewBox(srcPID, bkConstant);
      if (!fanOut) Select(c);
    }
  }
  // Without both ends there is no arrow, though boxes made so far stay in the view.
  if (!srcBox || !destParam) return;
  const std::string from = GetStrAttr(srcBox, "OID");
  const std::string to = GetStrAttr(destParam, "OID");
  // Different bindings may join the same two boxes, and one binding can be reached from both its
  // ends; only the first draws an arrow. The separator keeps pairs such as "ab","c" and "a","bc"
  // apart.
  if (!FArrows.insert(from + '\n' + to).second) return;
  const int fromKind = GetIntAttr(srcBox, "TYPE", 0);
  const int toKind = GetIntAttr(destParam, "TYPE", 0);
  // Parameter to parameter stands for this binding as it is; constants go
  // through the view's arrow rules.
  if ((fromKind == bkOutputParam || fromKind == bkOutputSysParam) &&
      (toKind == bkInputParam || toKind == bkInputSysParam))
    ZQRDataFactory().NewBindingArrow(FNewView.get(), from, to, binding);
  else
    ZQRDataFactory().AddArrow(FNewView.get(), from, to);
}

// A null result is an ordinary answer: it tells HandleBinding to use the process's input or output
// box instead.
pugi::xml_node TNeighbourSelectionManager::TaskOf(const std::string &oid) const {
  if (oid.empty()) return {};
  pugi::xml_node n = FModel->FindNodeByOID(oid);
  // Only a task of this process: its TASKS container sits in the process.
  if (!n || !IsTaskNode(n) || n.parent().parent() != FProcess->Node()) return {};
  return n;
}

pugi::xml_node TNeighbourSelectionManager::NewBox(const std::string &ref, int kind) {
  if (ref.empty()) return {};
  // The key is the reference alone, so a repeated request gets the first box whatever kind it asks
  // for.
  if (auto it = FCreated.find(ref); it != FCreated.end()) return it->second;
  auto box = ZQRDataFactory().NewRefBox(FNewView.get(), ref, kind);
  if (!box) return {};
  // Side by side until the view is laid out.
  const double x = (FBoxCount % 8) * 5.0;
  const double y = -(FBoxCount / 8) * 5.0;
  ++FBoxCount;
  box->SetRect(TRRect{x, y, x + 2.5, y - 1.5});
  FCreated[ref] = box->Node();
  return box->Node();
}

pugi::xml_node TNeighbourSelectionManager::TaskBox(pugi::xml_node task) {
  return NewBox(GetStrAttr(task, "OID"), std::string(task.name()) == "SUBPROC" ? bkSubProcess : bkActivity);
}

pugi::xml_node TNeighbourSelectionManager::ProcessBox(int kind) {
  // Only looks, does not create: without such a box the result is null, and then ParamBox and the
  // arrow are skipped too.
  for (pugi::xml_node b = FNewView->Node().child("BOXES").child("RBOX"); b; b = b.next_sibling("RBOX"))
    if (GetIntAttr(b, "TYPE", 0) == kind) return b;
  return {};
}

pugi::xml_node TNeighbourSelectionManager::ParamBox(pugi::xml_node holderBox, const std::string &paramOID, bool input,
                                                    bool system) {
  if (!holderBox || paramOID.empty()) return {};
  auto holder = As<TRefBoxObject>(FModel->ObjectForNode(holderBox));
  if (!holder) return {};
  // Several bindings can share a parameter, so one already shown is reused.
  if (TDataObjectPtr found = ZQRCheckerFacade().FindParamBox(FNewView.get(), holder.get(), paramOID))
    return found->Node();
  pugi::xml_node param = FModel->FindNodeByOID(paramOID);
  if (!param) return {};
  const std::string name = GetStrAttr(param, "NAME");
  if (input)
    ZQRCheckerFacade().ShowInputParamBox(holder.get(), name, system);
  else
    ZQRCheckerFacade().ShowOutputParamBox(holder.get(), name, system);
  // The show calls go by name and their result is not used, so the box is searched for again by
  // OID; null if it still is not there.
  TDataObjectPtr shown = ZQRCheckerFacade().FindParamBox(FNewView.get(), holder.get(), paramOID);
  return shown ? shown->Node() : pugi::xml_node();
}

bool TNeighbourSelectionManager::IsSelected(pugi::xml_node node) const { return FModel->Selection().Contains(node); }

// This extends the model's real selection. BuildView's update guard is in force meanwhile, and its
// work list was taken beforehand, so the additions do not feed back into it.
void TNeighbourSelectionManager::Select(pugi::xml_node node) { FModel->Selection().Add(node); }
