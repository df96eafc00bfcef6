// Bindings derived from the arrows of data-flow views, the control flow they
// imply, and the upkeep when arrows and bindings are drawn or deleted.
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "model/base/dbg.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrview.h"
#include "zqrchecker_binding.h"
#include "zqrchecker_cond.h"
#include "zqrchecker_view.h"

using namespace ZQRViewNodes;

namespace {

bool IsArrowIn(pugi::xml_node arrow, pugi::xml_node view) { return arrow && arrow.parent() == view.child("ARROWS"); }

void DeleteNode(TDataModel *model, pugi::xml_node node) {
  if (!model || !node) return;
  if (TDataObjectPtr w = model->ObjectForNode(node)) model->DeleteObject(w);
}

// The four ids that identify a binding, as views of texts that outlive the key.
struct TEndsKey {
  std::string_view SrcTID, SrcPID, DestTID, DestPID;
  bool operator==(const TEndsKey &) const = default;
};

struct TEndsKeyHash {
  size_t operator()(const TEndsKey &k) const {
    std::hash<std::string_view> h;
    size_t v = h(k.SrcTID);
    for (std::string_view part : {k.SrcPID, k.DestTID, k.DestPID}) v = v * 1000003u ^ h(part);
    return v;
  }
};

// Whether the binding holds exactly what the rebuild writes for a plain
// binding with these ends, attribute by attribute in the same order.
bool IsPlainBindingFor(pugi::xml_node bind, const TZQRArrowBinding &ends) {
  const std::string srcTyp = std::to_string(ends.SrcTyp);
  const std::string destTyp = std::to_string(ends.DestTyp);
  const std::pair<const char *, const std::string *> wanted[] = {
      {"SRCTID", &ends.SrcTID},   {"SRCPID", &ends.SrcPID},   {"SRCTYP", &srcTyp},
      {"DESTTID", &ends.DestTID}, {"DESTPID", &ends.DestPID}, {"DESTTYP", &destTyp}};
  pugi::xml_attribute a = bind.first_attribute();
  if (!a || std::strcmp(a.name(), "OID") != 0) return false;
  for (const auto &[name, value] : wanted) {
    a = a.next_attribute();
    if (!a || std::strcmp(a.name(), name) != 0 || *value != a.value()) return false;
  }
  return !a.next_attribute();
}

TEndsKey KeyOf(const TZQRArrowBinding &ends) { return {ends.SrcTID, ends.SrcPID, ends.DestTID, ends.DestPID}; }

TEndsKey KeyOf(pugi::xml_node bind) {
  return {AttrView(bind, "SRCTID"), AttrView(bind, "SRCPID"), AttrView(bind, "DESTTID"), AttrView(bind, "DESTPID")};
}

} // namespace


bool TZQRDataFlowViewChecker::ArrowBindingEnds(const TViewBoxIndex &boxes, pugi::xml_node arrow,
                                               TZQRArrowBinding &ends) {
  return ArrowBindingEnds(boxes.Find(AttrView(arrow, "ID1")), boxes.Find(AttrView(arrow, "ID2")), ends);
}

bool TZQRDataFlowViewChecker::ArrowBindingEnds(pugi::xml_node source, pugi::xml_node target,
                                               TZQRArrowBinding &ends) {
  pugi::xml_node targetParent = ParentBox(target);
  if (!source || !target || !targetParent) return false;

  const int sourceKind = GetIntAttr(source, "TYPE", 0);
  if (sourceKind == bkOutputParam || sourceKind == bkOutputSysParam) {
    pugi::xml_node sourceParent = ParentBox(source);
    if (!sourceParent) return false;
    ends.SrcTID = GetStrAttr(sourceParent, "REF");
    ends.SrcPID = GetStrAttr(source, "REF");
  } else if (sourceKind == bkConstant) {
    ends.SrcTID = ConstTaskID;
    ends.SrcPID = GetStrAttr(source, "REF");
  } else {
    return false;
  }
  ends.SrcTyp = 0;
  if (sourceKind == bkOutputSysParam) ends.SrcTyp = IsStaticSysOutputLabel(BoxLabel(source)) ? 2 : 1;
  ends.DestTID = GetStrAttr(targetParent, "REF");
  ends.DestPID = GetStrAttr(target, "REF");
  ends.DestTyp = GetIntAttr(target, "TYPE", 0) == bkInputSysParam ? 1 : 0;
  return true;
}

// ---------------------------------------------------------------- re-derivation

void TZQRDataFlowViewChecker::SyncViewIfDirty(TZQRView *view) {
  if (!view || !view->Valid() || !view->GetDirty()) return;
  TDataModel *model = view->Model();
  Dbg().Log("View Changed");
  {
    TUpdateGuard guard(model);
    if (view->IsControlFlow()) {
      FControlFlow.UpdateViewConditions(model, view->Node());
    } else if (pugi::xml_node process = ProcessOfView(view->Node())) {
      RebuildBindings(model, process);
    }
    view->SetDirty(false);
  }
}

void TZQRDataFlowViewChecker::RebuildBindings(TDataModel *model, pugi::xml_node process) {
  if (!model || !process) return;
  auto processObject = As<TZQRProcess>(model->ObjectForNode(process));
  if (!processObject) return;
  pugi::xml_node dataflow = processObject->GetContainer("DATAFLOW");

  // The action elements of the bindings about to go, so an explosive arrow
  // that lacks its own AREF keeps its binding's split settings.
  std::unordered_map<std::string, std::string> oldActionRefs;
  // The old bindings by OID (the keys view their own OID texts, which stay
  // valid while the removed elements are parked). Every one of them goes;
  // a plain binding that an arrow would make again exactly as it stands is
  // kept in its place instead of being made anew, which gives the same
  // document without the churn of a whole new set of elements.
  std::unordered_map<std::string_view, pugi::xml_node> old;
  std::vector<pugi::xml_node> duplicates;
  for (pugi::xml_node b = dataflow.child("BIND"); b; b = b.next_sibling("BIND")) {
    std::string aref = GetStrAttr(b, "AREF");
    if (!aref.empty()) oldActionRefs.emplace(GetStrAttr(b, "OID"), aref);
    if (!old.emplace(AttrView(b, "OID"), b).second) duplicates.push_back(b);
  }
  for (pugi::xml_node b : duplicates) model->RemoveNode(b);
  bool wrote = !old.empty();

  // The bindings made so far; keys view the bindings' own attributes.
  std::unordered_map<TEndsKey, pugi::xml_node, TEndsKeyHash> made;
  for (pugi::xml_node view : DataFlowViews(process)) {
    TViewBoxIndex boxes(view);
    for (pugi::xml_node arrow = view.child("ARROWS").child("ARROW"); arrow; arrow = arrow.next_sibling("ARROW")) {
      TZQRArrowBinding ends;
      if (!ArrowBindingEnds(boxes, arrow, ends)) continue;

      int action = 0;
      std::string actionRef;
      const int type = GetIntAttr(arrow, "TYPE", 0);
      const std::string ref = GetStrAttr(arrow, "REF");
      switch (type) {
      case baPlain:
        break;
      case baExplosive:
        action = baExplosive;
        actionRef = GetStrAttr(arrow, "AREF");
        if (actionRef.empty()) {
          auto it = oldActionRefs.find(ref);
          if (it != oldActionRefs.end()) actionRef = it->second;
        }
        break;
      case baMerge:
        action = baMerge;
        break;
      default:
        Dbg().Log("Invalid Action Type");
        break;
      }

      pugi::xml_node bind;
      auto found = made.find(KeyOf(ends));
      if (found != made.end()) {
        bind = found->second;
      } else {
        // The arrow's REF names the binding again, unless another element
        // (a binding made from a copied arrow, say) already bears it.
        std::string oid;
        const bool plain = action == 0 && actionRef.empty();
        auto previous = ref.empty() ? old.end() : old.find(ref);
        if (previous != old.end()) {
          pugi::xml_node prev = previous->second;
          old.erase(previous);
          if (plain && IsPlainBindingFor(prev, ends)) {
            dataflow.append_move(prev);
            made.emplace(KeyOf(prev), prev);
            continue;
          }
          model->RemoveNode(prev);
          oid = ref;
        } else if (!ref.empty() && !model->FindNodeByOID(ref)) {
          oid = ref;
        }
        if (oid.empty()) oid = model->DrawNewOID("BIND");
        if (!plain) {
          // Writing ACTION runs the binding's hook: through the element.
          auto binding = As<TZQRBinding>(model->CreateObjectWithOID(dataflow, "BIND", nullptr, oid));
          if (!binding) continue;
          bind = binding->Node();
          binding->SetSrcTID(ends.SrcTID);
          binding->SetSrcPID(ends.SrcPID);
          binding->SetSrcTyp(ends.SrcTyp);
          binding->SetDestTID(ends.DestTID);
          binding->SetDestPID(ends.DestPID);
          binding->SetDestTyp(ends.DestTyp);
          binding->SetActionRef(actionRef);
          binding->SetAction(action);
        } else {
          // A plain binding has no hook to run: written straight, as the
          // element would write it, and entered in the identity index.
          bind = dataflow.append_child("BIND");
          auto put = [&](const char *name, const std::string &value) {
            bind.append_attribute(name).set_value(value.c_str());
          };
          put("OID", oid);
          put("SRCTID", ends.SrcTID);
          put("SRCPID", ends.SrcPID);
          put("SRCTYP", std::to_string(ends.SrcTyp));
          put("DESTTID", ends.DestTID);
          put("DESTPID", ends.DestPID);
          put("DESTTYP", std::to_string(ends.DestTyp));
          model->IndexNode(bind);
          wrote = true;
        }
        made.emplace(KeyOf(bind), bind);
      }
      if (AttrView(arrow, "REF") != AttrView(bind, "OID")) SetStrAttr(arrow, "REF", GetStrAttr(bind, "OID"));
    }
  }
  for (auto &[oid, b] : old) model->RemoveNode(b);
  if (wrote) TDataXML::MarkModified(dataflow);
  FSynch.Execute(model, process);
}

bool TZQRDataControlFlowSynch::Execute(TDataModel *model, pugi::xml_node process) {
  if (!model || !process) return false;
  auto processObject = As<TZQRProcess>(model->ObjectForNode(process));
  if (!processObject) return false;
  const std::string processOID = processObject->GetOID();
  auto view = processObject->GetView(ControlFlowViewName);
  if (!view) return false;
  pugi::xml_node viewNode = view->Node();

  // Top-level boxes by the task they stand for (the first one wins), and the
  // task pairs already joined by an arrow. Keys view attribute texts that the
  // run does not change.
  TNodeIndex boxByRef;
  std::unordered_map<std::string_view, std::string_view> refByBox;
  for (pugi::xml_node b = viewNode.child("BOXES").child("RBOX"); b; b = b.next_sibling("RBOX")) {
    boxByRef.Add(b, "REF");
    refByBox.emplace(AttrView(b, "OID"), AttrView(b, "REF"));
  }
  TNodeIndex tasks;
  for (pugi::xml_node t : TaskNodes(process)) tasks.Add(t, "OID");
  using TPair = std::pair<std::string_view, std::string_view>;
  struct TPairHash {
    size_t operator()(const TPair &p) const {
      std::hash<std::string_view> h;
      return h(p.first) * 1000003u ^ h(p.second);
    }
  };
  std::unordered_set<TPair, TPairHash> joined;
  for (pugi::xml_node a = viewNode.child("ARROWS").child("ARROW"); a; a = a.next_sibling("ARROW")) {
    auto s = refByBox.find(AttrView(a, "ID1"));
    auto d = refByBox.find(AttrView(a, "ID2"));
    if (s != refByBox.end() && d != refByBox.end()) joined.emplace(s->second, d->second);
  }

  bool changed = false;
  auto newBox = [&](std::string_view taskOID, const TRRect &rect) -> pugi::xml_node {
    pugi::xml_node task = tasks.Find(taskOID);
    if (!task) return {};
    auto box = As<TRefBoxObject>(view->AddChild("RBOX"));
    if (!box) return {};
    pugi::xml_node node = box->Node();
    SetStrAttr(node, "REF", std::string(taskOID));
    SetIntAttr(node, "TYPE", std::string(task.name()) == "SUBPROC" ? bkSubProcess : bkActivity);
    SetBoxRect(node, rect);
    changed = true;
    boxByRef.Add(node, "REF");
    refByBox.emplace(AttrView(node, "OID"), AttrView(node, "REF"));
    return node;
  };
  auto moved = [](TRRect r, double dy) {
    OffsetRRect(r, 0, dy);
    return r;
  };

  for (pugi::xml_node b = process.child("DATAFLOW").child("BIND"); b; b = b.next_sibling("BIND")) {
    if (GetIntAttr(b, "SRCTYP", 0) == 2) continue;
    const std::string_view src = AttrView(b, "SRCTID");
    const std::string_view dest = AttrView(b, "DESTTID");
    if (src == processOID || dest == processOID || src == dest) continue;
    if (joined.count(TPair(src, dest))) continue;

    auto findBox = [&](std::string_view ref) { return boxByRef.Find(ref); };
    pugi::xml_node srcBox = findBox(src);
    pugi::xml_node destBox = findBox(dest);
    if (!srcBox && !destBox) {
      const TRRect origin{0, 2.5, 0, 2.5};
      srcBox = newBox(src, origin);
      destBox = newBox(dest, moved(origin, -5));
    } else if (!srcBox) {
      srcBox = newBox(src, moved(BoxRect(destBox), 5));
    } else if (!destBox) {
      destBox = newBox(dest, moved(BoxRect(srcBox), -5));
    }
    // A constant source never gets a box (nor an arrow); a destination box
    // made for it stays.
    if (!srcBox || !destBox) continue;
    TDataObjectPtr arrow = view->AddChild("ARROW");
    if (!arrow) continue;
    SetStrAttr(arrow->Node(), "ID1", GetStrAttr(srcBox, "OID"));
    SetStrAttr(arrow->Node(), "ID2", GetStrAttr(destBox, "OID"));
    joined.emplace(src, dest);
    changed = true;
  }
  if (changed) view->Changed();
  return changed;
}

// ---------------------------------------------------------------- element hooks

void TZQRDataFlowViewChecker::ArrowCreated(TZQRView *view, TArrowObject *arrow) {
  if (!view || !view->Valid() || !arrow || !arrow->Valid() || view->IsControlFlow()) return;
  pugi::xml_node process = ProcessOfView(view->Node());
  if (!process) return;
  TDataModel *model = view->Model();
  pugi::xml_node source = FindBoxNode(model, view->Node(), arrow->GetID1());
  TZQRArrowBinding ends;
  if (!ArrowBindingEnds(source, FindBoxNode(model, view->Node(), arrow->GetID2()), ends)) return;
  for (pugi::xml_node b = process.child("DATAFLOW").child("BIND"); b; b = b.next_sibling("BIND")) {
    if (AttrView(b, "DESTPID") != ends.DestPID || AttrView(b, "DESTTID") != ends.DestTID ||
        AttrView(b, "SRCPID") != ends.SrcPID || AttrView(b, "SRCTID") != ends.SrcTID)
      continue;
    // The arrow mirrors the binding's kind and its action element. The kind
    // is written before REF ties the arrow to the binding, so no hook runs
    // and the binding's split settings stay as they are.
    SetStrAttr(arrow->Node(), "AREF", GetStrAttr(b, "AREF"));
    SetIntAttr(arrow->Node(), "TYPE", GetIntAttr(b, "ACTION", 0));
    SetStrAttr(arrow->Node(), "REF", GetStrAttr(b, "OID"));
    return;
  }
  // No binding yet (it is made at the next re-derivation): an arrow leaving
  // an explosive task merges its results.
  pugi::xml_node sourceTask = ParentBox(source);
  if (sourceTask && TZQRViewExplosiveChecker::IsExplosiveTarget(sourceTask, std::string()))
    SetIntAttr(arrow->Node(), "TYPE", baMerge);
}

void TZQRDataFlowViewChecker::ArrowDeleting(TArrowObject *arrow) {
  if (FDeleting || !arrow || !arrow->Valid()) return;
  pugi::xml_node view = ViewOfElement(arrow->Node());
  if (!view || IsControlFlowView(view)) return;
  TFlagGuard guard(FDeleting);
  TDataModel *model = arrow->Model();
  if (arrow->GetType() == baExplosive) arrow->SetType(baPlain);
  // An arrow without REF stands for no binding yet; other arrows without REF
  // are no copies of it.
  const std::string ref = arrow->GetRef();
  if (!ref.empty()) {
    for (pugi::xml_node v : DataFlowViews(ProcessOfView(view))) {
      pugi::xml_node first;
      for (pugi::xml_node a = v.child("ARROWS").child("ARROW"); a; a = a.next_sibling("ARROW"))
        if (GetStrAttr(a, "REF") == ref) {
          first = a;
          break;
        }
      if (first && first != arrow->Node()) DeleteNode(model, first);
    }
  }
  SetBoolAttr(view, "DIRTY", true);
}

bool TZQRDataFlowViewChecker::ArrowCanDelete(TArrowObject *arrow) {
  if (!arrow || !arrow->Valid()) return true;
  pugi::xml_node view = ViewOfElement(arrow->Node());
  if (!view || !IsControlFlowView(view)) return true;
  const std::string src = GetStrAttr(FindBoxNode(view, arrow->GetID1()), "REF");
  const std::string dest = GetStrAttr(FindBoxNode(view, arrow->GetID2()), "REF");
  if (src.empty() || dest.empty()) return true;
  pugi::xml_node dataflow = ProcessOfView(view).child("DATAFLOW");
  std::vector<pugi::xml_node> doomed;
  for (pugi::xml_node b = dataflow.child("BIND"); b; b = b.next_sibling("BIND"))
    if (GetStrAttr(b, "SRCTID") == src && GetStrAttr(b, "DESTTID") == dest) doomed.push_back(b);
  for (pugi::xml_node b : doomed)
    if (b.parent() == dataflow) DeleteNode(arrow->Model(), b);
  return true;
}

void TZQRDataFlowViewChecker::BindingDeleting(TZQRBinding *binding) {
  if (!binding || !binding->Valid()) return;
  const std::string oid = binding->GetOID();
  pugi::xml_node process = TZQRDataFlowBindingChecker::BindingProcess(binding->Node());
  if (oid.empty() || !process) return;
  for (pugi::xml_node view : DataFlowViews(process)) {
    std::vector<pugi::xml_node> doomed;
    for (pugi::xml_node a = view.child("ARROWS").child("ARROW"); a; a = a.next_sibling("ARROW"))
      if (GetStrAttr(a, "REF") == oid) doomed.push_back(a);
    for (pugi::xml_node a : doomed)
      if (IsArrowIn(a, view)) DeleteNode(binding->Model(), a);
  }
}
