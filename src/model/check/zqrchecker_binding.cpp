/*
 * Resolves data-flow bindings to task, parameter and type texts, and keeps a binding's action in
 * step with the arrows that draw it. Resolution starts from a BIND element, finds the enclosing
 * PROC and looks up each end by OID through SolveEnd; SolveBinding prefers the SRC and DEST texts
 * when both parse. FillDerivedAttributes writes these texts for a process, and the clearing
 * methods take them off again. The switching half runs both ways: ArrowTypeChanged carries an
 * arrow's kind to the binding, BindingActionChanged carries the binding's action to the arrows.
 * Two thread-local flags stop these two from calling each other endlessly.
 */
#include "zqrchecker_binding.h"

#include <cstring>
#include <vector>

#include "model/base/dbg.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrview.h"

namespace {

std::string OIDOf(pugi::xml_node n) { return GetStrAttr(n, "OID"); }

// A null node gives false, so callers can pass the result of a chained parent or child lookup
// without testing it first.
bool IsTag(pugi::xml_node n, const char *tag) {
  return n && n.type() == pugi::node_element && std::strcmp(n.name(), tag) == 0;
}

// The element child of owner/container with that OID (and tag, unless null),
// through the model's OID index when it can; creates nothing.
pugi::xml_node FindChild(TDataModel *model, pugi::xml_node owner, const char *container, const char *tag,
                         const std::string &oid) {
  // Without the test for an empty OID, a lookup for a missing reference could match an element
  // whose OID attribute is present but empty.
  if (oid.empty() || !owner) return {};
  pugi::xml_node c = owner.child(container);
  if (!c) return {};
  auto matches = [&](pugi::xml_node x) {
    if (x.type() != pugi::node_element || (tag && !IsTag(x, tag))) return false;
    pugi::xml_attribute a = x.attribute("OID");
    return a && oid == a.value();
  };
  // Parameter boxes and the like hold a few children: a look at each is
  // cheaper than the index. Large containers (tasks) go through the index.
  int seen = 0;
  pugi::xml_node x = c.first_child();
  for (; x && seen < 8; x = x.next_sibling(), ++seen)
    if (matches(x)) return x;
  // The loop above leaves x null when the container holds eight nodes or fewer, so all of them
  // were looked at. Otherwise x now stands on the ninth node.
  if (!x) return {};
  if (model) {
    pugi::xml_node hit = model->FindNodeByOID(oid);
    // The index is asked by OID alone, so its hit counts only when it is a direct child of this
    // container and carries the wanted tag. Any other hit falls through to the scan.
    if (hit && hit.parent() == c && (!tag || IsTag(hit, tag))) return hit;
  }
  // Goes on from the ninth node, since the first eight are already ruled out. It is the only way
  // to find later children when there is no model.
  for (; x; x = x.next_sibling()) {
    if (x.type() != pugi::node_element || (tag && !IsTag(x, tag))) continue;
    if (OIDOf(x) == oid) return x;
  }
  return {};
}

// Running flags of the explosive chain. An arrow kind written while either
// runs is part of the chain and is not acted on again.
thread_local bool gArrowTypeRunning = false;
// Being thread-local, a flag raised on one thread does not silence the switching on another.
thread_local bool gBindingActionRunning = false;

// The process of a view-level element: VIEW > (BOXES|ARROWS) > element.
pugi::xml_node ViewOf(pugi::xml_node element) {
  // Climbs through any number of nested BOXES, so a parameter box inside a task box finds its view
  // just as an arrow does.
  for (pugi::xml_node p = element.parent(); p; p = p.parent())
    if (IsTag(p, "VIEW")) return p;
  return {};
}

pugi::xml_node ProcessOfView(pugi::xml_node view) {
  // Expects VIEW inside a container inside PROC. A null or detached view ends in a null node,
  // which fails the tag test.
  pugi::xml_node p = view.parent().parent();
  return IsTag(p, "PROC") ? p : pugi::xml_node();
}

bool IsControlFlowView(pugi::xml_node view) { return GetStrAttr(view, "NAME") == "ControlFlow"; }

// Box with that OID at the top level of the view or one level down.
pugi::xml_node FindViewBox(TDataModel *model, pugi::xml_node view, const std::string &oid) {
  if (oid.empty()) return {};
  if (model) {
    pugi::xml_node hit = model->FindNodeByOID(oid);
    // The index hit may lie in another view or deeper than one nested level. Both are refused
    // here, so the index path accepts only boxes the scan below could also find.
    if (IsTag(hit, "RBOX") && ViewOf(hit) == view) {
      pugi::xml_node outer = hit.parent().parent();
      if (outer == view || (IsTag(outer, "RBOX") && outer.parent().parent() == view)) return hit;
    }
  }
  for (pugi::xml_node box = view.child("BOXES").child("RBOX"); box; box = box.next_sibling("RBOX")) {
    if (OIDOf(box) == oid) return box;
    for (pugi::xml_node inner = box.child("BOXES").child("RBOX"); inner; inner = inner.next_sibling("RBOX"))
      if (OIDOf(inner) == oid) return inner;
  }
  return {};
}

// The box that holds a nested box, or none for a top-level box.
pugi::xml_node ParentBox(pugi::xml_node box) {
  // A nested box sits in the BOXES element of its holder, so two steps up is either that RBOX or,
  // for a top-level box, the VIEW.
  pugi::xml_node p = box.parent().parent();
  return IsTag(p, "RBOX") ? p : pugi::xml_node();
}

} // namespace

pugi::xml_node TaskReferenceNode(TDataModel *model, pugi::xml_node task) {
  bool activity = IsTag(task, "ACTIVITY");
  if (!activity && !IsTag(task, "SUBPROC")) return {};
  pugi::xml_node root;
  if (model) {
    root = model->DocumentElement();
  } else {
    // Without a model the container is looked up under the topmost element above the task. The
    // climb stops below the document node, which is not an element.
    root = task;
    while (root.parent() && root.parent().type() == pugi::node_element) root = root.parent();
  }
  return FindChild(model, root, activity ? "PROGRAMS" : "PROCS", activity ? "PROGRAM" : "PROC",
                   GetStrAttr(task, activity ? "PROGRAMID" : "PROCESSID"));
}

// ---------------------------------------------------------------- end texts

bool SplitBindingEnd(const std::string &text, std::string &task, std::string &param, std::string &type) {
  // At least two separators are required before anything is written, so the output strings stay
  // untouched when the answer is false.
  size_t first = text.find(':');
  if (first == std::string::npos) return false;
  size_t second = text.find(':', first + 1);
  if (second == std::string::npos) return false;
  task = text.substr(0, first);
  if (task == "CONST") {
    // The value may hold ":" itself; a constant's type, if any, has none.
    size_t last = text.rfind(':');
    // For "CONST:a:b:int" the first ":" is at 5 and the last at 9, so the parameter is the three
    // characters "a:b" and the type is "int". A constant without a type must still end in ":", as
    // in "CONST:a:b:", or the tail of its value would be read as the type.
    param = text.substr(first + 1, last - first - 1);
    type = text.substr(last + 1);
  } else {
    // For "T1:SYS.x:xsd:string" the separators are at 2 and 8, which gives the parameter "SYS.x"
    // and the type "xsd:string".
    param = text.substr(first + 1, second - first - 1);
    type = text.substr(second + 1);
  }
  return true;
}

// ---------------------------------------------------------------- resolution

pugi::xml_node TZQRDataFlowBindingChecker::BindingProcess(pugi::xml_node binding) {
  pugi::xml_node p = binding.parent().parent();
  return IsTag(p, "PROC") ? p : pugi::xml_node();
}

// Works in two steps: first picks the element that declares the parameters (the holder), then the
// INBOX or OUTBOX in it to search for pid. The result is reset first, so nothing from an earlier
// call survives. When a later step fails, end.Task may already be filled while Param, Type and
// ParamNode stay empty; callers must go by the return value.
bool TZQRDataFlowBindingChecker::SolveEnd(TDataModel *model, pugi::xml_node process, const std::string &tid,
                                          const std::string &pid, int kind, bool source,
                                          TZQRBindingEnd &end) const {
  end = TZQRBindingEnd();
  if (!process) return false;
  pugi::xml_node holder;
  std::string prefix;
  const char *box = nullptr;
  if (tid != OIDOf(process)) {
    // No tag is given because the TASKS container mixes ACTIVITY and SUBPROC elements.
    pugi::xml_node task = FindChild(model, process, "TASKS", nullptr, tid);
    if (!task) return false;
    end.Task = GetStrAttr(task, "NAME");
    if (kind != 0) {
      prefix = "SYS.";
      // System parameters are not declared by the task's program but by a SYSINTF of the process,
      // chosen by the kind of task. A task with another tag has none, so the holder stays null and
      // the end does not resolve.
      const char *sys = IsTag(task, "SUBPROC") ? SysIntfSubProcess : IsTag(task, "ACTIVITY") ? SysIntfActivity : nullptr;
      if (sys) holder = FindChild(model, process, "SYSDFW", "SYSINTF", sys);
    } else {
      holder = TaskReferenceNode(model, task);
    }
    // Seen from the process, a task gives data through its OUTBOX and takes data through its
    // INBOX.
    box = source ? "OUTBOX" : "INBOX";
  } else {
    end.Task = "PROC";
    if (kind != 0) {
      prefix = "SYS.";
      holder = FindChild(model, process, "SYSDFW", "SYSINTF", SysIntfProcess);
    } else {
      holder = process;
    }
    // The boxes are swapped for the process itself: what enters the process is a source for the
    // bindings inside it, and what leaves it is their destination.
    box = source ? "INBOX" : "OUTBOX";
  }
  if (!holder) return false;
  pugi::xml_node param = FindChild(model, holder, box, "PARAM", pid);
  if (!param) return false;
  end.Param = prefix + GetStrAttr(param, "NAME");
  end.Type = GetStrAttr(param, "TYPE");
  end.ParamNode = param;
  return true;
}

bool TZQRDataFlowBindingChecker::SolveSource(TDataModel *model, pugi::xml_node binding, TZQRBindingEnd &end) const {
  return SolveEnd(model, BindingProcess(binding), GetStrAttr(binding, "SRCTID"), GetStrAttr(binding, "SRCPID"),
                  GetIntAttr(binding, "SRCTYP", 0), true, end);
}

bool TZQRDataFlowBindingChecker::SolveDest(TDataModel *model, pugi::xml_node binding, TZQRBindingEnd &end) const {
  return SolveEnd(model, BindingProcess(binding), GetStrAttr(binding, "DESTTID"), GetStrAttr(binding, "DESTPID"),
                  GetIntAttr(binding, "DESTTYP", 0), false, end);
}

// Filled fields in ends do not mean success: when resolving from the model, names found before a
// failure are still copied out.
bool TZQRDataFlowBindingChecker::SolveBinding(TDataModel *model, pugi::xml_node binding,
                                              TZQRBindingEnds &ends) const {
  if (!binding) return false;
  std::string src = GetStrAttr(binding, "SRC");
  std::string dest = GetStrAttr(binding, "DEST");
  if (!src.empty() && !dest.empty()) {
    TZQRBindingEnds parsed;
    bool okSrc = SplitBindingEnd(src, parsed.SrcTask, parsed.SrcParam, parsed.SrcType);
    bool okDest = SplitBindingEnd(dest, parsed.DestTask, parsed.DestParam, parsed.DestType);
    if (okSrc && okDest) {
      ends = parsed;
      return true;
    }
    // A malformed text is logged, not fatal: control goes on and resolves both ends from the model
    // instead.
    Dbg().Log("Binding_SolveBinding: malformed binding end \"" + (okSrc ? dest : src) + "\"");
  }
  TZQRBindingEnd s, d;
  // A constant has no task or PARAM to resolve, so it is looked up in the process's DATAFLOW by
  // SRCPID. SrcType is not assigned on this path.
  if (GetStrAttr(binding, "SRCTID") == ConstTaskID) {
    ends.SrcTask = "CONST";
    pugi::xml_node constant = FindChild(model, BindingProcess(binding), "DATAFLOW", "CONST",
                                        GetStrAttr(binding, "SRCPID"));
    ends.SrcParam = GetStrAttr(constant, "NAME");
    bool ok = SolveDest(model, binding, d);
    ends.DestTask = d.Task;
    ends.DestParam = d.Param;
    ends.DestType = d.Type;
    return ok;
  }
  bool ok = SolveSource(model, binding, s);
  ends.SrcTask = s.Task;
  ends.SrcParam = s.Param;
  ends.SrcType = s.Type;
  // After a failed source the destination is not tried, and its fields are then assigned the empty
  // strings of d.
  if (ok) ok = SolveDest(model, binding, d);
  ends.DestTask = d.Task;
  ends.DestParam = d.Param;
  ends.DestType = d.Type;
  return ok;
}

bool TZQRDataFlowBindingChecker::SolveBinding(TZQRBinding *binding, TZQRBindingEnds &ends) const {
  if (!binding) return false;
  return SolveBinding(binding->Model(), binding->Node(), ends);
}

// Resolves from the model even when the binding carries a DEST text, unlike SolveBinding. The
// outputs are cleared first so that a null binding leaves no old values behind.
bool TZQRDataFlowBindingChecker::SolveBindingDest(TZQRBinding *binding, std::string &task, std::string &param,
                                                  std::string &type) const {
  task.clear();
  param.clear();
  type.clear();
  if (!binding) return false;
  TZQRBindingEnd d;
  bool ok = SolveDest(binding->Model(), binding->Node(), d);
  task = d.Task;
  param = d.Param;
  type = d.Type;
  return ok;
}

// Uses SolveSource rather than SolveBinding because only the model path yields the PARAM node; the
// SRC text holds names alone.
TDataObjectPtr TZQRDataFlowBindingChecker::GetBindingSrcParam(TZQRBinding *binding) const {
  if (!binding || !binding->Model()) return nullptr;
  TZQRBindingEnd s;
  if (!SolveSource(binding->Model(), binding->Node(), s)) return nullptr;
  return binding->Model()->ObjectForNode(s.ParamNode);
}

TDataObjectPtr TZQRDataFlowBindingChecker::GetBindingDestParam(TZQRBinding *binding) const {
  if (!binding || !binding->Model()) return nullptr;
  TZQRBindingEnd d;
  if (!SolveDest(binding->Model(), binding->Node(), d)) return nullptr;
  return binding->Model()->ObjectForNode(d.ParamNode);
}

// ---------------------------------------------------------------- derived attributes

void TZQRProcessChecker::FillDerivedAttributes(TZQRProcess *process) {
  if (!process || !process->Model()) return;
  TDataModel *model = process->Model();
  pugi::xml_node proc = process->Node();
  TUpdateGuard guard(model);
  TRefBoxObject box(model);
  for (pugi::xml_node view : process->ChildNodes("VIEWS", "VIEW")) {
    // An explicit stack of BOXES containers replaces recursion, so boxes at any depth are reached.
    // A view without BOXES puts a null node on it, which simply has no children.
    std::vector<pugi::xml_node> stack{view.child("BOXES")};
    while (!stack.empty()) {
      pugi::xml_node container = stack.back();
      stack.pop_back();
      for (pugi::xml_node b = container.child("RBOX"); b; b = b.next_sibling("RBOX")) {
        box.SetNode(b);
        box.FillLabel(process);
        if (pugi::xml_node inner = b.child("BOXES")) stack.push_back(inner);
      }
    }
  }
  for (pugi::xml_node bind = proc.child("DATAFLOW").child("BIND"); bind; bind = bind.next_sibling("BIND")) {
    // A binding that has both texts is skipped, not recomputed. After a rename or a changed
    // reference the texts must be cleared before this call can refresh them.
    if (!GetStrAttr(bind, "SRC").empty() && !GetStrAttr(bind, "DEST").empty()) continue;
    TZQRBindingEnds ends;
    if (FBinder.SolveBinding(model, bind, ends)) {
      // The layout must stay readable for SplitBindingEnd. A constant "5" with no type is written
      // as "CONST:5:", which splits back into the value "5" and an empty type.
      SetStrAttr(bind, "SRC", ends.SrcTask + ":" + ends.SrcParam + ":" + ends.SrcType);
      SetStrAttr(bind, "DEST", ends.DestTask + ":" + ends.DestParam + ":" + ends.DestType);
    } else {
      // Both go, even if only one end failed, because SolveBinding reads the texts only as a pair.
      bind.remove_attribute("SRC");
      bind.remove_attribute("DEST");
    }
  }
}

void TZQRProcessChecker::ClearDerivedAttributes(pugi::xml_node process) { RemoveDerivedAttributes(process); }

void TZQRProcessChecker::ClearDerivedAttributes(TZQRProcess *process) {
  if (process) ClearDerivedAttributes(process->Node());
}

void TZQRProcessChecker::ClearAllDerivedAttributes(TRootDataObject *root) {
  if (!root) return;
  pugi::xml_node procs = root->Node().child("PROCS");
  for (pugi::xml_node proc = procs.child("PROC"); proc; proc = proc.next_sibling("PROC"))
    ClearDerivedAttributes(proc);
}

// Two parameters a and b with the values 1 and 2 give "a=1&b=2", in document order. A null
// template or one without parameters gives an empty string.
std::string TZQRProcessChecker::GetStartArguments(TDataObject *liveTemplate) {
  if (!liveTemplate) return {};
  std::string text;
  pugi::xml_node inbox = liveTemplate->Node().child("INBOX");
  for (pugi::xml_node p = inbox.child("PARAM"); p; p = p.next_sibling("PARAM")) {
    if (!text.empty()) text += "&";
    text += GetStrAttr(p, "NAME") + "=" + GetStrAttr(p, "VALUE");
  }
  return text;
}

// ---------------------------------------------------------------- explosive bindings

TDataObjectPtr TZQRExplosiveChecker::GetExplosiveBinding(TZQRTask *task) {
  if (!task || !task->Model()) return nullptr;
  // A task whose program or process cannot be found has no explosive input, even if a BIND with
  // that action still points to it.
  if (!task->GetReference()) return nullptr;
  pugi::xml_node proc = task->Node().parent().parent();
  if (!IsTag(proc, "PROC")) return nullptr;
  std::string oid = task->GetOID();
  for (pugi::xml_node bind = proc.child("DATAFLOW").child("BIND"); bind; bind = bind.next_sibling("BIND"))
    if (GetStrAttr(bind, "DESTTID") == oid && GetIntAttr(bind, "ACTION", 0) == baExplosive)
      return task->Model()->ObjectForNode(bind);
  return nullptr;
}

// Compares the box's REF, which is the task's OID, with DESTTID of the process's bindings. The
// excluded OID lets a caller ask whether some other binding keeps the task explosive.
bool TZQRViewExplosiveChecker::IsExplosiveTarget(pugi::xml_node taskBox, const std::string &excludedOID) {
  if (!IsTag(taskBox, "RBOX")) return false;
  int type = GetIntAttr(taskBox, "TYPE", 0);
  if (type != 0 && type != 1) return false;
  pugi::xml_node proc = ProcessOfView(ViewOf(taskBox));
  std::string ref = GetStrAttr(taskBox, "REF");
  for (pugi::xml_node bind = proc.child("DATAFLOW").child("BIND"); bind; bind = bind.next_sibling("BIND")) {
    if (GetStrAttr(bind, "DESTTID") != ref || GetIntAttr(bind, "ACTION", 0) != baExplosive) continue;
    if (!excludedOID.empty() && OIDOf(bind) == excludedOID) continue;
    return true;
  }
  return false;
}

bool TZQRViewExplosiveChecker::IsExplosiveTarget(TRefBoxObject *taskBox, const std::string &excludedOID) {
  return taskBox && IsExplosiveTarget(taskBox->Node(), excludedOID);
}

namespace {
// Finds the bindings that leave a task by SRCTID and gives each the same action. The action is
// checked first, so an unsupported one is logged and changes nothing.
void SwitchOutgoing(TDataModel *model, pugi::xml_node taskBox, int action) {
  if (action != baPlain && action != baMerge) {
    Dbg().Log("Unsupported Binding Action");
    return;
  }
  if (!model || !IsTag(taskBox, "RBOX")) return;
  // Only a task's results are merged; the process boxes have no outgoing
  // bindings of their own to switch.
  int type = GetIntAttr(taskBox, "TYPE", 0);
  if (type != 0 && type != 1) return;
  pugi::xml_node proc = ProcessOfView(ViewOf(taskBox));
  std::string ref = GetStrAttr(taskBox, "REF");
  if (!proc || ref.empty()) return;
  // The list is complete before the first SetAction, so effects of a write cannot disturb the walk
  // over the siblings.
  std::vector<pugi::xml_node> outgoing;
  for (pugi::xml_node bind = proc.child("DATAFLOW").child("BIND"); bind; bind = bind.next_sibling("BIND"))
    if (GetStrAttr(bind, "SRCTID") == ref) outgoing.push_back(bind);
  TZQRBinding binding(model);
  for (pugi::xml_node bind : outgoing) {
    binding.SetNode(bind);
    binding.SetAction(action);
  }
}
} // namespace

void TZQRViewExplosiveSwitchChecker::SwitchOutgoingActions(TRefBoxObject *taskBox, int action) {
  SwitchOutgoing(taskBox ? taskBox->Model() : nullptr, taskBox ? taskBox->Node() : pugi::xml_node(), action);
}

// The binding is found by the arrow's REF. The arrow's end box (ID2) is a parameter box, and the
// box around it stands for the task whose outgoing bindings may have to follow.
void TZQRViewExplosiveSwitchChecker::ArrowTypeChanged(TArrowObject *arrow) {
  // Either flag means the kind was written as part of a change already under way; acting on it
  // again would loop.
  if (gArrowTypeRunning || gBindingActionRunning) return;
  if (!arrow || !arrow->Model() || !arrow->Node()) return;
  TDataModel *model = arrow->Model();
  pugi::xml_node view = ViewOf(arrow->Node());
  if (!view || IsControlFlowView(view)) return;
  pugi::xml_node proc = ProcessOfView(view);
  pugi::xml_node bind = FindChild(model, proc, "DATAFLOW", "BIND", GetStrAttr(arrow->Node(), "REF"));
  if (!bind) return;

  // Only this flag is raised, not the one of BindingActionChanged, so the bindings written below
  // can still pass their action on to their other arrows.
  TFlagGuard running(gArrowTypeRunning);
  TUpdateGuard update(model);
  TZQRBinding binding(model);
  binding.SetNode(bind);
  pugi::xml_node target = FindViewBox(model, view, GetStrAttr(arrow->Node(), "ID2"));
  // Null when the arrow ends at a top-level box or at none. The binding is still changed then, but
  // no outgoing bindings are switched.
  pugi::xml_node taskBox = ParentBox(target);
  switch (GetIntAttr(arrow->Node(), "TYPE", 0)) {
  case baPlain:
    // The action is written before the question below, so this binding no longer counts as
    // explosive and needs no exclusion. The outgoing bindings turn plain only when no other
    // explosive binding enters the task.
    binding.SetAction(baPlain);
    if (taskBox && !TZQRViewExplosiveChecker::IsExplosiveTarget(taskBox, std::string()))
      SwitchOutgoing(model, taskBox, baPlain);
    break;
  case baExplosive: {
    // The binding action element is chosen in order: the arrow's own AREF, then the one the
    // binding already names if it still exists, then a new one.
    std::string aref = GetStrAttr(arrow->Node(), "AREF");
    if (aref.empty()) {
      // A further arrow of a binding that is explosive already: its split
      // settings stay with the binding instead of going to a new element.
      std::string bindingRef = binding.GetActionRef();
      if (FindChild(model, proc, "DATAFLOW", "BINDACTION", bindingRef)) aref = bindingRef;
    }
    if (aref.empty()) {
      TZQRProcess process(model);
      process.SetNode(proc);
      if (auto action = ZQRDataFactory().NewBindingAction(&process)) aref = action->GetOID();
    }
    SetStrAttr(arrow->Node(), "AREF", aref);
    // The reference must be set before the action: BindingActionChanged copies the binding's
    // current reference to the arrows and would otherwise hand out the old one.
    binding.SetActionRef(aref);
    binding.SetAction(baExplosive);
    if (taskBox) SwitchOutgoing(model, taskBox, baMerge);
    break;
  }
  // Merging concerns this binding alone, so neither the task's other bindings nor AREF are
  // touched.
  case baMerge:
    binding.SetAction(baMerge);
    break;
  default:
    Dbg().Log("invalid ArrowRefType");
    break;
  }
}

// ---------------------------------------------------------------- data flow

void TZQRDataFlowChecker::BindingActionChanged(TZQRBinding *binding) {
  // Tests only its own flag. A call that arises while ArrowTypeChanged runs must get through, or
  // the other arrows of the binding would keep their old kind.
  if (gBindingActionRunning) return;
  if (!binding || !binding->Model() || !binding->Node()) return;
  TFlagGuard running(gBindingActionRunning);
  TDataModel *model = binding->Model();
  pugi::xml_node proc = TZQRDataFlowBindingChecker::BindingProcess(binding->Node());
  std::string oid = binding->GetOID();
  std::string aref = binding->GetActionRef();
  int action = binding->GetAction();
  if (!proc || oid.empty()) return;
  TArrowObject arrow(model);
  for (pugi::xml_node view = proc.child("VIEWS").child("VIEW"); view; view = view.next_sibling("VIEW")) {
    // A control-flow arrow's kind is a condition clause, never a binding action.
    if (IsControlFlowView(view)) continue;
    for (pugi::xml_node a = view.child("ARROWS").child("ARROW"); a; a = a.next_sibling("ARROW")) {
      if (GetStrAttr(a, "REF") != oid) continue;
      arrow.SetNode(a);
      // The reference goes in before the kind, so an arrow that turns explosive already names its
      // binding action.
      arrow.SetActionRef(aref);
      arrow.SetType(action);
    }
  }
}

// Looks at the nested boxes of all tasks in the data-flow views, not just those of the given task,
// and drops the ones whose referenced object is gone.
void TZQRDataFlowChecker::TaskReferenceChanged(TZQRTask *task) {
  if (!task || !task->Model() || !task->Node()) return;
  TDataModel *model = task->Model();
  auto process = task->GetProcess();
  if (!process) return;
  for (pugi::xml_node view : process->ChildNodes("VIEWS", "VIEW")) {
    if (IsControlFlowView(view)) continue;
    // Boxes are collected first and deleted afterwards, because deleting the current node would
    // break the step to its next sibling.
    std::vector<pugi::xml_node> doomed;
    for (pugi::xml_node box = view.child("BOXES").child("RBOX"); box; box = box.next_sibling("RBOX")) {
      for (pugi::xml_node inner = box.child("BOXES").child("RBOX"); inner; inner = inner.next_sibling("RBOX")) {
        TDataObjectPtr w = model->ObjectForNode(inner);
        auto *b = dynamic_cast<TRefBoxObject *>(w.get());
        if (b && !b->GetReferencedObject()) doomed.push_back(inner);
      }
    }
    for (pugi::xml_node n : doomed) {
      TDataObjectPtr w = model->ObjectForNode(n);
      if (w && w->Node() && ViewOf(n) == view) model->DeleteObject(w.get());
    }
  }
  // Announced even when no box was removed, since the task's reference itself has changed.
  process->NotifyChanged();
}
