/*
 * Finds, labels, lays out and links the boxes of a process's views, working on the pugixml tree. A
 * box names its task or parameter by an OID in REF, so resolving a parameter box climbs from box
 * to view to process and comes back down to the element meant. New parameter boxes are made by the
 * setup checker's Execute, reached through ShowParams, while automatic arrows come from Connect,
 * which links only boxes that already exist. Reads go straight to the nodes; adding and deleting
 * elements goes through the objects of the model. Proposed arrows are judged by CanAddArrow.
 */
#include "zqrchecker_view.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "model/base/dbg.h"
#include "model/base/messagebox.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrview.h"

using namespace ZQRViewNodes;

// ---------------------------------------------------------------- element helpers

namespace ZQRViewNodes {

// A null view counts as not being control flow, so a caller that takes the other branch as data
// flow has to rule out null first, as CanAddArrow does.
bool IsControlFlowView(pugi::xml_node view) { return view && IsControlFlowViewName(GetStrAttr(view, "NAME")); }

// Expects PROC / VIEWS / VIEW, so the process is two levels up, and the tag check turns any other
// place into a null node. A null view needs no test of its own: pugixml lets null nodes be walked
// and gives them an empty name.
pugi::xml_node ProcessOfView(pugi::xml_node view) {
  pugi::xml_node p = view.parent().parent();
  return std::string(p.name()) == "PROC" ? p : pugi::xml_node();
}

// The search starts at the parent, so a VIEW passed in does not find itself. It climbs to any
// depth, which makes it work for boxes nested in other boxes as well as for top-level ones.
pugi::xml_node ViewOfElement(pugi::xml_node element) {
  for (pugi::xml_node p = element.parent(); p; p = p.parent())
    if (p.type() == pugi::node_element && std::string(p.name()) == "VIEW") return p;
  return {};
}

// Null for a top-level box, because its grandparent is the VIEW. Callers rely on this to tell a
// parameter box inside a container from a box that stands alone.
pugi::xml_node ParentBox(pugi::xml_node box) {
  pugi::xml_node p = box.parent().parent();
  return std::string(p.name()) == "RBOX" ? p : pugi::xml_node();
}

namespace {
bool IsTaskElement(pugi::xml_node n) {
  if (n.type() != pugi::node_element) return false;
  const std::string_view tag = n.name();
  return tag == "ACTIVITY" || tag == "SUBPROC";
}
} // namespace

// An empty OID finds nothing, even if some task carries an empty one. Both task tags are searched
// in a single walk over TASKS, and the first match in document order wins.
pugi::xml_node FindTaskNode(pugi::xml_node process, const std::string &oid) {
  if (oid.empty() || !process) return {};
  for (pugi::xml_node t = process.child("TASKS").first_child(); t; t = t.next_sibling())
    if (IsTaskElement(t) && AttrView(t, "OID") == oid) return t;
  return {};
}

std::vector<pugi::xml_node> TaskNodes(pugi::xml_node process) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node t = process.child("TASKS").first_child(); t; t = t.next_sibling())
    if (IsTaskElement(t)) out.push_back(t);
  return out;
}

std::vector<pugi::xml_node> DataFlowViews(pugi::xml_node process) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node v = process.child("VIEWS").child("VIEW"); v; v = v.next_sibling("VIEW"))
    if (!IsControlFlowView(v)) out.push_back(v);
  return out;
}

// Returns the first control flow view in document order; any further one is ignored here, and
// DataFlowViews leaves it out as well.
pugi::xml_node FindControlFlowView(pugi::xml_node process) {
  for (pugi::xml_node v = process.child("VIEWS").child("VIEW"); v; v = v.next_sibling("VIEW"))
    if (IsControlFlowView(v)) return v;
  return {};
}

TRRect BoxRect(pugi::xml_node box) {
  double x = GetFloatAttr(box, "X", 0);
  double y = GetFloatAttr(box, "Y", 0);
  return TRRect{x, y, x + GetFloatAttr(box, "DX", 0), y - GetFloatAttr(box, "DY", 0)};
}

// Inverse of BoxRect. It expects x1 <= x2 and y1 >= y2; a rectangle with its corners the other way
// round would be stored with a negative DX or DY.
void SetBoxRect(pugi::xml_node box, const TRRect &rect) {
  SetFloatAttr(box, "X", rect.x1);
  SetFloatAttr(box, "Y", rect.y1);
  SetFloatAttr(box, "DX", rect.x2 - rect.x1);
  SetFloatAttr(box, "DY", rect.y1 - rect.y2);
}

// The corners are put in order first, so it does not matter which of y1 and y2 is the upper one.
// The comparisons are strict: rectangles spanning x 0 to 2 and 2 to 4 only touch and do not count
// as overlapping.
bool RectsOverlap(const TRRect &a, const TRRect &b) {
  double ax1 = std::min(a.x1, a.x2), ax2 = std::max(a.x1, a.x2);
  double ay1 = std::min(a.y1, a.y2), ay2 = std::max(a.y1, a.y2);
  double bx1 = std::min(b.x1, b.x2), bx2 = std::max(b.x1, b.x2);
  double by1 = std::min(b.y1, b.y2), by2 = std::max(b.y1, b.y2);
  return ax1 < bx2 && bx1 < ax2 && ay1 < by2 && by1 < ay2;
}

// Looks at two levels only, the view's own boxes and those directly inside them. Each box is
// compared before its nested boxes, and the first match is returned.
pugi::xml_node FindBoxNode(pugi::xml_node view, const std::string &oid) {
  if (oid.empty()) return {};
  for (pugi::xml_node box = view.child("BOXES").child("RBOX"); box; box = box.next_sibling("RBOX")) {
    if (GetStrAttr(box, "OID") == oid) return box;
    for (pugi::xml_node n = box.child("BOXES").child("RBOX"); n; n = n.next_sibling("RBOX"))
      if (GetStrAttr(n, "OID") == oid) return n;
  }
  return {};
}

// Tries the model's lookup by OID before scanning the view. The node found may belong to another
// view or not be a box at all, so its place is verified before it is accepted.
pugi::xml_node FindBoxNode(TDataModel *model, pugi::xml_node view, const std::string &oid) {
  if (!model || oid.empty()) return FindBoxNode(view, oid);
  pugi::xml_node box = model->FindNodeByOID(oid);
  if (box && std::string_view(box.name()) == "RBOX") {
    // A top-level box of the view, or one nested in such a box.
    pugi::xml_node holder = box.parent().parent();
    if (holder == view) return box;
    if (std::string_view(holder.name()) == "RBOX" && holder.parent().parent() == view) return box;
  }
  // Also reached when the OID leads to an element outside this view; the scan then settles whether
  // the view itself holds a box with that OID.
  return FindBoxNode(view, oid);
}

namespace {
pugi::xml_node ChildByOID(pugi::xml_node container, const char *tag, const std::string &oid) {
  if (oid.empty()) return {};
  for (pugi::xml_node x = container.child(tag); x; x = x.next_sibling(tag))
    if (AttrView(x, "OID") == oid) return x;
  return {};
}
} // namespace

// Returns the element whose INBOX and OUTBOX define the parameters of a container box. System
// parameters come from a SYSINTF entry under SYSDFW chosen by the kind of box. Otherwise the input
// and output boxes of a process stand for the process itself, and a task box leads through its REF
// to the task and on to the program or process that the task runs. Null when a link is broken or
// the box is of another kind.
pugi::xml_node ParamHolder(pugi::xml_node process, pugi::xml_node containerBox, bool system) {
  if (!process || !containerBox) return {};
  int kind = GetIntAttr(containerBox, "TYPE", 0);
  if (system) {
    const char *intf = nullptr;
    if (kind == bkActivity)
      intf = "_A_";
    else if (kind == bkSubProcess)
      intf = "_SP_";
    else if (kind == bkProcessInput || kind == bkProcessOutput)
      intf = "_P_";
    if (!intf) return {};
    return ChildByOID(process.child("SYSDFW"), "SYSINTF", intf);
  }
  if (kind == bkProcessInput || kind == bkProcessOutput) return process;
  if (kind != bkActivity && kind != bkSubProcess) return {};
  pugi::xml_node task = FindTaskNode(process, GetStrAttr(containerBox, "REF"));
  if (!task) return {};
  // The process sits in PROCS under the document root, so two levels up is where PROGRAMS and the
  // other processes are found.
  pugi::xml_node root = process.parent().parent();
  if (std::string(task.name()) == "ACTIVITY")
    return ChildByOID(root.child("PROGRAMS"), "PROGRAM", GetStrAttr(task, "PROGRAMID"));
  return ChildByOID(root.child("PROCS"), "PROC", GetStrAttr(task, "PROCESSID"));
}

// Resolves a nested parameter box to its PARAM element, or null if the box is not nested, is not a
// parameter box, or refers to something that no longer resolves.
pugi::xml_node ParamOfBox(pugi::xml_node paramBox) {
  pugi::xml_node container = ParentBox(paramBox);
  if (!container) return {};
  int kind = GetIntAttr(paramBox, "TYPE", 0);
  if (!IsParamBoxKind(kind)) return {};
  pugi::xml_node holder =
      ParamHolder(ProcessOfView(ViewOfElement(paramBox)), container, IsSysParamBoxKind(kind));
  if (!holder) return {};
  // For the boxes of the process itself the container decides the list, not the kind of the
  // parameter box. A process input is a source inside the view, so its box has the output kind
  // although the parameter is in INBOX; process outputs are the mirror case.
  int outer = GetIntAttr(container, "TYPE", 0);
  const char *box = nullptr;
  if (outer == bkProcessInput)
    box = "INBOX";
  else if (outer == bkProcessOutput)
    box = "OUTBOX";
  else
    box = (kind == bkInputParam || kind == bkInputSysParam) ? "INBOX" : "OUTBOX";
  return ChildByOID(holder.child(box), "PARAM", GetStrAttr(paramBox, "REF"));
}

// A stored REFNAME wins over the parameter's current name. Without one, only parameter boxes get a
// label, with "SYS." in front for system parameters; other boxes yield an empty string.
std::string BoxLabel(pugi::xml_node box) {
  std::string refName = GetStrAttr(box, "REFNAME");
  if (!refName.empty()) return refName;
  int kind = GetIntAttr(box, "TYPE", 0);
  if (IsParamBoxKind(kind)) {
    std::string name = GetStrAttr(ParamOfBox(box), "NAME");
    return IsSysParamBoxKind(kind) ? "SYS." + name : name;
  }
  return {};
}

} // namespace ZQRViewNodes

void TNodeIndex::Reserve(size_t n) {
  // The capacity stays a power of two, at least 16 and at least twice n, so n keys fit without
  // growing. For n=20 it goes 16, 32, 64. It never shrinks the table.
  size_t capacity = 16;
  while (capacity < 2 * n) capacity *= 2;
  if (capacity > FSlots.size()) Rehash(capacity);
}

// The capacity must be a power of two, since the mask replaces a modulo, and must exceed the
// number of used slots or the probing would not end. Positions depend on the mask, so each used
// slot is placed anew, reusing its stored hash.
void TNodeIndex::Rehash(size_t capacity) {
  std::vector<TSlot> slots(capacity);
  const size_t mask = capacity - 1;
  for (const TSlot &s : FSlots) {
    if (!s.Node) continue;
    size_t i = s.Hash & mask;
    while (slots[i].Node) i = (i + 1) & mask;
    slots[i] = s;
  }
  FSlots.swap(slots);
}

// Nodes without the attribute, or with an empty value, are not indexed. For duplicate values the
// first node added stays, which matches the first-match rule of the scanning lookups.
void TNodeIndex::Add(pugi::xml_node node, const char *attr) {
  pugi::xml_attribute a = node.attribute(attr);
  if (!a || !*a.value()) return;
  // Keeps the table at most half full: with 16 slots, the ninth key gives 18 > 16 and doubles it
  // to 32. The empty slots this guarantees are what ends the probe loops here and in Find.
  if (2 * (FCount + 1) > FSlots.size()) Rehash(FSlots.empty() ? 16 : 2 * FSlots.size());
  const std::string_view key(a.value());
  const size_t hash = std::hash<std::string_view>()(key);
  const size_t mask = FSlots.size() - 1;
  size_t i = hash & mask;
  for (; FSlots[i].Node; i = (i + 1) & mask)
    if (FSlots[i].Hash == hash && FSlots[i].Key == key) return;
  FSlots[i] = TSlot{hash, key, node};
  ++FCount;
}

// Probes from the same start slot as Add and stops at the first empty slot, since Add would have
// put the key there at the latest. The full hash is compared before the text to save string
// comparisons.
pugi::xml_node TNodeIndex::Find(std::string_view key) const {
  if (key.empty() || FSlots.empty()) return {};
  const size_t hash = std::hash<std::string_view>()(key);
  const size_t mask = FSlots.size() - 1;
  for (size_t i = hash & mask; FSlots[i].Node; i = (i + 1) & mask)
    if (FSlots[i].Hash == hash && FSlots[i].Key == key) return FSlots[i].Node;
  return {};
}

TViewBoxIndex::TViewBoxIndex(pugi::xml_node view) {
  size_t count = 0;
  // The top-level boxes are counted to size the index up front, allowing for about three nested
  // boxes each. This is only an estimate; with more of them the index grows as it fills.
  for (pugi::xml_node box = view.child("BOXES").child("RBOX"); box; box = box.next_sibling("RBOX")) ++count;
  FBoxes.Reserve(count * 4);
  for (pugi::xml_node box = view.child("BOXES").child("RBOX"); box; box = box.next_sibling("RBOX")) {
    Add(box);
    for (pugi::xml_node n = box.child("BOXES").child("RBOX"); n; n = n.next_sibling("RBOX")) Add(n);
  }
}

// ---------------------------------------------------------------- parameter boxes

void TZQRView_SetupBoxes_Checker::Execute(TRefBoxObject *box, const TZQRBoxSetupRequest &request) {
  // Adds a nested box for each requested parameter that has none yet, so running it again with the
  // same request adds nothing. The first part settles the kind of the new boxes, the list to read
  // and on which side of the container they go; the loop then creates and places them.
  if (!box || !box->Valid()) return;
  pugi::xml_node container = box->Node();
  pugi::xml_node view = ViewOfElement(container);
  pugi::xml_node process = ProcessOfView(view);
  if (!view || !process) return;

  double offset = 0;
  int newType = 0;
  const char *boxName = nullptr;
  // Inputs is tested first and so wins if both flags are set. A positive offset moves boxes up, so
  // inputs start 1.5 above the container's top edge and outputs 1.5 below that edge.
  if (request.Inputs) {
    offset = 1.5;
    newType = bkInputParam;
    boxName = "INBOX";
  } else if (request.Outputs) {
    offset = -1.5;
    newType = bkOutputParam;
    boxName = "OUTBOX";
  } else {
    return;
  }
  const int kind = GetIntAttr(container, "TYPE", 0);
  // Seen from inside the view, a process input delivers data and a process output receives it, so
  // the box kind is swapped and the boxes go to the opposite side. The list is fixed by the
  // container, whichever direction was requested.
  if (kind == bkProcessInput) {
    offset = -offset;
    newType = bkOutputParam;
    boxName = "INBOX";
  } else if (kind == bkProcessOutput) {
    offset = -offset;
    newType = bkInputParam;
    boxName = "OUTBOX";
  }
  if (request.System) newType = newType == bkInputParam ? bkInputSysParam : bkOutputSysParam;

  // Must be resolved before any box is added: without a holder there are no parameters to show and
  // the view stays untouched.
  pugi::xml_node holder = ParamHolder(process, container, request.System);
  if (!holder) return;

  const TTextLayout &layout = GetTextLayout();
  const TRRect origin = BoxRect(container);
  pugi::xml_node nested = box->GetContainer("BOXES");
  for (pugi::xml_node param = holder.child(boxName).child("PARAM"); param; param = param.next_sibling("PARAM")) {
    const std::string name = GetStrAttr(param, "NAME");
    if (!request.All && name != request.Name) continue;
    const std::string paramOID = GetStrAttr(param, "OID");
    bool shown = false;
    // A parameter counts as shown when a nested box refers to its OID. Going by OID keeps the box
    // tied to its parameter even after a rename.
    for (pugi::xml_node n = nested.child("RBOX"); n; n = n.next_sibling("RBOX"))
      if (GetStrAttr(n, "REF") == paramOID) {
        shown = true;
        break;
      }
    if (shown) continue;

    auto child = As<TRefBoxObject>(box->AddChild("RBOX"));
    if (!child) continue;
    pugi::xml_node node = child->Node();
    SetStrAttr(node, "REF", paramOID);
    SetIntAttr(node, "TYPE", newType);

    // Each parameter starts at the container's edge and is moved right past
    // whatever it overlaps until it fits.
    const std::string label = IsSysParamBoxKind(newType) ? "SYS." + name : name;
    TRPoint size = layout.MeasureBox(label, newType);
    // Starts at the container's left edge. The width is the measured label plus 0.5, and y2 is y1
    // minus the height because y grows upwards.
    TRRect candidate = origin;
    OffsetRRect(candidate, 0, offset);
    candidate.x2 = candidate.x1 + size.x + 0.5;
    candidate.y2 = candidate.y1 - size.y;
    // The box just added is among those counted, so a count of 1 means it has no neighbours and
    // needs no moving.
    int count = 0;
    for (pugi::xml_node n = nested.child("RBOX"); n; n = n.next_sibling("RBOX")) ++count;
    bool moved = true;
    // A shift can push the candidate onto a box already passed in this round, so rounds repeat
    // until one moves nothing. The limit of 1001 rounds guarantees an end.
    for (int pass = 0; moved && pass < 1001 && count > 1; ++pass) {
      moved = false;
      for (pugi::xml_node other = nested.child("RBOX"); other; other = other.next_sibling("RBOX")) {
        if (other == node) continue;
        TRRect r = BoxRect(other);
        if (!RectsOverlap(candidate, r)) continue;
        // Moves by the other box's width plus 0.5, not to its right edge. With neighbours at x 0
        // to 2 and 2.5 to 5.5, a candidate starting at 0 goes to 2.5, meets the second and goes on
        // to 6.
        OffsetRRect(candidate, std::fabs(r.x2 - r.x1) + 0.5, 0);
        moved = true;
      }
    }
    SetBoxRect(node, candidate);
  }
  if (auto v = GetElementView(box)) v->Changed();
}

bool TZQRView_MatchParams_Checker::Connect(TDataModel *model, pugi::xml_node box) {
  // Only ordinary output kinds act as sources; system parameters are never linked automatically.
  // The nested boxes of a process input have the output kind too, so they also take part.
  if (!model || GetIntAttr(box, "TYPE", 0) != bkOutputParam) return false;
  pugi::xml_node container = ParentBox(box);
  pugi::xml_node view = ViewOfElement(box);
  pugi::xml_node param = ParamOfBox(box);
  if (!container || !view || !param) return false;
  const std::string name = GetStrAttr(param, "NAME");
  const std::string type = GetStrAttr(param, "TYPE");
  auto viewObject = As<TZQRView>(model->ObjectForNode(view));
  if (!viewObject) return false;
  const std::string from = GetStrAttr(box, "OID");
  bool made = false;
  for (pugi::xml_node top = view.child("BOXES").child("RBOX"); top; top = top.next_sibling("RBOX")) {
    // Skips the source's own container, so a task's output is not linked to an input of the same
    // task.
    if (top == container) continue;
    int kind = GetIntAttr(top, "TYPE", 0);
    if (kind != bkActivity && kind != bkSubProcess && kind != bkProcessInput && kind != bkProcessOutput) continue;
    for (pugi::xml_node n = top.child("BOXES").child("RBOX"); n; n = n.next_sibling("RBOX")) {
      if (GetIntAttr(n, "TYPE", 0) != bkInputParam) continue;
      pugi::xml_node target = ParamOfBox(n);
      // Name and type must both match exactly, including case. They are read from the PARAM
      // elements, so a REFNAME stored on a box plays no part.
      if (!target || GetStrAttr(target, "NAME") != name || GetStrAttr(target, "TYPE") != type) continue;
      // Leaves inputs that already have an arrow alone. One output may still feed several free
      // inputs in different containers.
      if (TZQRViewChecker::IsBoxConnected(n)) continue;
      if (ZQRDataFactory().NewArrow(viewObject.get(), from, GetStrAttr(n, "OID"))) made = true;
    }
  }
  return made;
}

void TZQRView_MatchParams_Checker::AutoConnectParam(TRefBoxObject *box) {
  if (!box || !box->Valid()) return;
  if (Connect(box->Model(), box->Node()))
    if (auto view = GetElementView(box)) view->Changed();
}

void TZQRView_MatchParams_Checker::AutoConnectAllParams(TZQRView *view) {
  if (!view || !view->Valid()) return;
  // Sources are tried in document order and each Connect call reads the arrows again, so when two
  // outputs match the same input the earlier one gets it. The view is told once at the end, and
  // only if an arrow was made.
  bool made = false;
  for (pugi::xml_node top : view->ChildNodes("BOXES", "RBOX"))
    for (pugi::xml_node n = top.child("BOXES").child("RBOX"); n; n = n.next_sibling("RBOX"))
      if (Connect(view->Model(), n)) made = true;
  if (made) view->Changed();
}

// ---------------------------------------------------------------- view checker: parameter boxes

void TZQRViewChecker::ShowParams(TRefBoxObject *box, TZQRView_SetupBoxes_Checker &setup, bool inputs, bool all,
                                 const std::string &name, bool system) {
  if (!box || !box->Valid()) return;
  TZQRBoxSetupRequest request;
  request.Inputs = inputs;
  request.Outputs = !inputs;
  request.All = all;
  request.Name = name;
  request.System = system;
  setup.Execute(box, request);
}

void TZQRViewChecker::ShowAllParamBoxes(TRefBoxObject *box) {
  // On a process input or output box both calls read the same list, so the second finds every
  // parameter already shown and adds nothing.
  ShowParams(box, FSetup, true, true, std::string(), false);
  ShowParams(box, FSetup, false, true, std::string(), false);
}

void TZQRViewChecker::ShowInputParamBox(TRefBoxObject *box, const std::string &name, bool system) {
  ShowParams(box, FSetup, true, false, name, system);
}

void TZQRViewChecker::ShowOutputParamBox(TRefBoxObject *box, const std::string &name, bool system) {
  ShowParams(box, FSetup, false, false, name, system);
}

void TZQRViewChecker::ShowInputParamBoxes(TRefBoxObject *box, bool system) {
  // A process output box has no inputs to offer. Without this test Execute would turn the request
  // to its OUTBOX and show those parameters instead; ShowOutputParamBoxes guards the process input
  // box in the same way.
  if (!box || !box->Valid() || box->Int("TYPE", 0) == bkProcessOutput) return;
  ShowParams(box, FSetup, true, true, std::string(), system);
}

void TZQRViewChecker::ShowOutputParamBoxes(TRefBoxObject *box, bool system) {
  if (!box || !box->Valid() || box->Int("TYPE", 0) == bkProcessInput) return;
  ShowParams(box, FSetup, false, true, std::string(), system);
}

void TZQRViewChecker::HideDisconnectedParams(TRefBoxObject *box) {
  if (!box || !box->Valid()) return;
  HideDisconnectedParams(box->Model(), {box->Node()});
}

void TZQRViewChecker::HideDisconnectedParams(TDataModel *model, const std::vector<pugi::xml_node> &boxes) {
  if (!model) return;
  // Collected first: each deletion changes the lists being walked. Only
  // boxes no arrow touches go, so the arrows stay as they were read.
  std::unordered_map<const void *, std::unordered_set<std::string>> connected; // by view
  std::vector<std::pair<pugi::xml_node, pugi::xml_node>> doomed;                // box, its container
  for (pugi::xml_node box : boxes) {
    pugi::xml_node view = ViewOfElement(box);
    if (!view) continue;
    // Keyed by the view's node, so the arrows of a view are read once even when many of its boxes
    // are passed in.
    auto [it, fresh] = connected.try_emplace(view.internal_object());
    if (fresh)
      for (pugi::xml_node a = view.child("ARROWS").child("ARROW"); a; a = a.next_sibling("ARROW")) {
        it->second.emplace(AttrView(a, "ID1"));
        it->second.emplace(AttrView(a, "ID2"));
      }
    pugi::xml_node nested = box.child("BOXES");
    for (pugi::xml_node n = nested.child("RBOX"); n; n = n.next_sibling("RBOX")) {
      const std::string oid = GetStrAttr(n, "OID");
      // A nested box without an OID goes as well, since no arrow could name it.
      if (oid.empty() || !it->second.count(oid)) doomed.emplace_back(n, nested);
    }
  }
  for (auto [n, nested] : doomed) {
    if (n.parent() != nested) continue;
    if (TDataObjectPtr w = model->ObjectForNode(n)) model->DeleteObject(w);
  }
}

// Turns the given box into the process input box and adds a second one as the process output,
// moved 5 up and 5 down from where each stands. Both refer to the process's own OID. The boxes are
// moved before their parameters are shown because Execute places parameters relative to the
// container's current rectangle.
void TZQRViewChecker::SetupProcessBoxes(TRefBoxObject *box, TZQRProcess *process) {
  if (!box || !box->Valid() || !process || !process->Valid()) return;
  const std::string processOID = process->GetOID();
  pugi::xml_node input = box->Node();
  SetStrAttr(input, "REF", processOID);
  SetIntAttr(input, "TYPE", bkProcessInput);
  TRRect r = BoxRect(input);
  OffsetRRect(r, 0, 5);
  SetBoxRect(input, r);
  ShowParams(box, FSetup, true, true, std::string(), false);

  auto view = GetElementView(box);
  if (!view) return;
  auto output = As<TRefBoxObject>(view->AddChild("RBOX"));
  if (!output) return;
  SetStrAttr(output->Node(), "REF", processOID);
  SetIntAttr(output->Node(), "TYPE", bkProcessOutput);
  r = BoxRect(output->Node());
  OffsetRRect(r, 0, -5);
  SetBoxRect(output->Node(), r);
  ShowParams(output.get(), FSetup, false, true, std::string(), false);
}

// ---------------------------------------------------------------- view checker: lists

namespace {

// Appends the NAMEs of the box's parameters that have no nested box in it.
void AppendUnshown(pugi::xml_node holder, const char *boxName, pugi::xml_node box, std::vector<std::string> &names) {
  // The REFs are gathered into a set first so each parameter needs only one lookup. Names are
  // appended in list order and what the vector already holds is kept.
  std::unordered_set<std::string> shown;
  for (pugi::xml_node n = box.child("BOXES").child("RBOX"); n; n = n.next_sibling("RBOX"))
    shown.insert(GetStrAttr(n, "REF"));
  for (pugi::xml_node p = holder.child(boxName).child("PARAM"); p; p = p.next_sibling("PARAM"))
    if (!shown.count(GetStrAttr(p, "OID"))) names.push_back(GetStrAttr(p, "NAME"));
}

// The result tells whether the lists hold names at the end, so they should be empty on entry for
// it to speak about this box alone. If it fails before the switch, both lists are left as they
// were.
bool Unshown(TRefBoxObject *box, bool system, std::vector<std::string> &inputs, std::vector<std::string> &outputs) {
  if (!box || !box->Valid()) return false;
  pugi::xml_node node = box->Node();
  pugi::xml_node holder = ParamHolder(ProcessOfView(ViewOfElement(node)), node, system);
  if (!holder) return false;
  switch (GetIntAttr(node, "TYPE", 0)) {
  case bkProcessInput:
    // A process input box offers only the INBOX, but its parameters are reported as inputs, in
    // line with ShowInputParamBoxes; the other list is emptied so no stale names remain.
    outputs.clear();
    AppendUnshown(holder, "INBOX", node, inputs);
    return !inputs.empty();
  case bkProcessOutput:
    inputs.clear();
    AppendUnshown(holder, "OUTBOX", node, outputs);
    return !outputs.empty();
  default:
    AppendUnshown(holder, "INBOX", node, inputs);
    AppendUnshown(holder, "OUTBOX", node, outputs);
    return !inputs.empty() || !outputs.empty();
  }
}

} // namespace

bool TZQRViewChecker::GetUnshownParams(TRefBoxObject *box, std::vector<std::string> &inputs,
                                       std::vector<std::string> &outputs) {
  return Unshown(box, false, inputs, outputs);
}

bool TZQRViewChecker::GetUnshownSysParams(TRefBoxObject *box, std::vector<std::string> &inputs,
                                          std::vector<std::string> &outputs) {
  return Unshown(box, true, inputs, outputs);
}

bool TZQRViewChecker::GetUnshownTasks(TZQRView *view, std::vector<std::string> &names) {
  if (!view || !view->Valid()) return false;
  pugi::xml_node process = ProcessOfView(view->Node());
  if (!process) return false;
  // Only top-level boxes are looked at, as task boxes are placed directly in the view.
  std::unordered_set<std::string> boxed;
  for (pugi::xml_node b = view->Node().child("BOXES").child("RBOX"); b; b = b.next_sibling("RBOX"))
    boxed.insert(GetStrAttr(b, "REF"));
  // Lists all activities before all subprocesses, whatever their order in TASKS.
  for (const char *tag : {"ACTIVITY", "SUBPROC"})
    for (pugi::xml_node t = process.child("TASKS").child(tag); t; t = t.next_sibling(tag))
      if (!boxed.count(GetStrAttr(t, "OID"))) names.push_back(GetStrAttr(t, "NAME"));
  return !names.empty();
}

// ---------------------------------------------------------------- view checker: task boxes

pugi::xml_node TZQRViewChecker::PlaceTaskBoxNode(TDataModel *model, pugi::xml_node view, pugi::xml_node task,
                                                 const TRRect &rect) {
  if (!model || !view || !task) return {};
  const std::string oid = GetStrAttr(task, "OID");
  // A task has at most one box per view. If one exists, a null node is returned and the existing
  // box is neither moved nor changed.
  for (pugi::xml_node b = view.child("BOXES").child("RBOX"); b; b = b.next_sibling("RBOX"))
    if (GetStrAttr(b, "REF") == oid) return {};
  auto viewObject = model->ObjectForNode(view);
  if (!viewObject) return {};
  TDataObjectPtr box = viewObject->AddChild("RBOX");
  if (!box) return {};
  pugi::xml_node node = box->Node();
  SetStrAttr(node, "REF", oid);
  SetIntAttr(node, "TYPE", std::string(task.name()) == "SUBPROC" ? bkSubProcess : bkActivity);
  SetBoxRect(node, rect);
  return node;
}

// The point is the top left corner of a box 2.5 wide and 1.5 high: (4, 2) gives x 4 to 6.5 and y 2
// down to 0.5.
void TZQRViewChecker::PlaceTaskBox(TZQRView *view, TZQRTask *task, const TRPoint &point) {
  if (!view || !view->Valid() || !task || !task->Valid()) return;
  PlaceTaskBoxNode(view->Model(), view->Node(), task->Node(), TRRect{point.x, point.y, point.x + 2.5, point.y - 1.5});
}

void TZQRViewChecker::PlaceTaskBoxInControlFlow(TZQRProcess *process, TZQRTask *task, const TRPoint &point) {
  if (!process || !process->Valid() || !task || !task->Valid()) return;
  if (auto view = process->GetView(ControlFlowViewName)) PlaceTaskBox(view.get(), task, point);
}

void TZQRViewChecker::AddTaskBoxToControlFlow(TZQRProcess *process, TZQRTask *task) {
  if (!process || !process->Valid() || !task || !task->Valid()) return;
  auto view = process->GetView(ControlFlowViewName);
  if (!view) return;
  pugi::xml_node boxes = view->Node().child("BOXES");
  // Text boxes count too, since GetViewBounds includes them and the new box should be placed
  // relative to them.
  bool empty = !boxes.child("RBOX") && !boxes.child("TBOX");
  double left = 0;
  double top = -1.1;
  // An empty view has no bounds to go by (its default paper would place the
  // box elsewhere).
  if (!empty) {
    TRRect bounds = GetViewBounds(view->Node());
    // Positions the box from the bounds of what is there. With x1=0, x2=6 and y1=-4, top is -5.1
    // and left is 2, so the box covers x 2 to 4.5 and y -5.1 to -6.6.
    top = bounds.y1 - 1.1;
    left = (bounds.x1 + bounds.x2) / 2 - 1;
  }
  PlaceTaskBoxNode(view->Model(), view->Node(), task->Node(), TRRect{left, top, left + 2.5, top - 1.5});
}

// ---------------------------------------------------------------- view checker: geometry

namespace {

// The flag marks whether bounds holds anything yet; without it the initial rectangle would be
// merged in as if it were a box. The first rectangle is united with itself so that it passes
// through the same function as later ones.
void Include(TRRect &bounds, bool &any, const TRRect &r) {
  if (!any) {
    bounds = r;
    UnionRRect(r, r, bounds);
    any = true;
  } else {
    UnionRRect(bounds, r, bounds);
  }
}

void IncludePoints(TRRect &bounds, bool &any, pugi::xml_node arrow) {
  // Each control point is merged as a rectangle without size, so a bend outside the boxes widens
  // the bounds.
  for (const TRPoint &p : ParseControlPoints(GetStrAttr(arrow, "CONTROLPOINTS")))
    Include(bounds, any, TRRect{p.x, p.y, p.x, p.y});
}

} // namespace

TRRect TZQRViewChecker::GetViewBounds(TZQRView *view) {
  if (!view || !view->Valid()) return TRRect{-5, -2.5, 5, 2.5};
  return GetViewBounds(view->Node());
}

TRRect TZQRViewChecker::GetViewBounds(pugi::xml_node view) { return ViewBounds(view, true); }

TRRect TZQRViewChecker::GetDrawnBounds(pugi::xml_node view) { return ViewBounds(view, false); }

// The flag decides whether text boxes count, which is the only difference between GetViewBounds
// and GetDrawnBounds. Nested boxes are included because parameter boxes lie outside their
// container's rectangle.
TRRect TZQRViewChecker::ViewBounds(pugi::xml_node view, bool textBoxes) {
  TRRect bounds;
  bool any = false;
  for (pugi::xml_node b = view.child("BOXES").first_child(); b; b = b.next_sibling()) {
    if (b.type() != pugi::node_element) continue;
    std::string tag = b.name();
    if (tag != "RBOX" && (tag != "TBOX" || !textBoxes)) continue;
    Include(bounds, any, BoxRect(b));
    for (pugi::xml_node n = b.child("BOXES").child("RBOX"); n; n = n.next_sibling("RBOX"))
      Include(bounds, any, BoxRect(n));
  }
  // Without a counted box the result is a default area of 10 by 5 around the origin, and the
  // arrows are not looked at.
  if (!any) return TRRect{-5, -2.5, 5, 2.5};
  for (pugi::xml_node a = view.child("ARROWS").child("ARROW"); a; a = a.next_sibling("ARROW"))
    IncludePoints(bounds, any, a);
  return bounds;
}

// Covers only the selected nodes themselves, not boxes nested in them. Arrows are merged in a
// second pass, so they can widen the bounds of selected boxes but never define bounds alone.
TRRect TZQRViewChecker::GetSelectionBounds(const TSelection &selection) {
  TRRect bounds;
  bool any = false;
  for (pugi::xml_node n : selection.Nodes()) {
    std::string tag = n.name();
    if (tag == "RBOX" || tag == "TBOX" || tag == "ELEMENTGROUP") Include(bounds, any, BoxRect(n));
  }
  // An empty selection, or one of arrows only, gives a zero rectangle rather than the default area
  // used for views.
  if (!any) return TRRect{0, 0, 0, 0};
  for (pugi::xml_node n : selection.Nodes())
    if (std::string(n.name()) == "ARROW") IncludePoints(bounds, any, n);
  return bounds;
}

TDataObjectPtr TZQRViewChecker::FindBoxByOID(TZQRView *view, const std::string &oid) {
  if (!view || !view->Valid()) return nullptr;
  pugi::xml_node box = FindBoxNode(view->Node(), oid);
  return box ? view->Model()->ObjectForNode(box) : nullptr;
}

// Searches only the boxes directly inside the given container, so the same parameter shown in
// another container is not found.
TDataObjectPtr TZQRViewChecker::FindParamBox(TZQRView *view, TRefBoxObject *box, const std::string &paramOID) {
  if (!view || !box || !box->Valid() || paramOID.empty()) return nullptr;
  for (pugi::xml_node n = box->Node().child("BOXES").child("RBOX"); n; n = n.next_sibling("RBOX"))
    if (GetStrAttr(n, "REF") == paramOID) return box->Model()->ObjectForNode(n);
  return nullptr;
}

bool TZQRViewChecker::IsBoxConnected(TBoxObject *box) { return box && box->Valid() && IsBoxConnected(box->Node()); }

// Checks both ends of every arrow in the box's own view, so the direction does not matter. A box
// without an OID or outside a view counts as not connected.
bool TZQRViewChecker::IsBoxConnected(pugi::xml_node box) {
  const std::string_view oid = AttrView(box, "OID");
  pugi::xml_node view = ViewOfElement(box);
  if (oid.empty() || !view) return false;
  for (pugi::xml_node a = view.child("ARROWS").child("ARROW"); a; a = a.next_sibling("ARROW"))
    if (AttrView(a, "ID1") == oid || AttrView(a, "ID2") == oid) return true;
  return false;
}

// ---------------------------------------------------------------- view checker: arrow rules

void TZQRViewChecker::CheckConstantArrow(pugi::xml_node view, pugi::xml_node from, pugi::xml_node to) {
  pugi::xml_node parent = ParentBox(to);
  pugi::xml_node process = ProcessOfView(view);
  // A binding names its target by two OIDs: the container's REF for the task and the parameter
  // box's REF for the parameter. Bindings with another target are passed over.
  const std::string destTID = GetStrAttr(parent, "REF");
  const std::string destPID = GetStrAttr(to, "REF");
  const std::string constOID = GetStrAttr(from, "REF");
  for (pugi::xml_node b = process.child("DATAFLOW").child("BIND"); b; b = b.next_sibling("BIND")) {
    if (GetStrAttr(b, "DESTTID") != destTID || GetStrAttr(b, "DESTPID") != destPID) continue;
    if (GetStrAttr(b, "SRCTID") != ConstTaskID && GetStrAttr(b, "SRCPID") != constOID)
      throw EZQRViewCheckerException("A binding for this parameter already exists");
  }
  // A constant may feed a parameter in an activity, a subprocess or a process output box. Refusals
  // are thrown so that CanAddArrow can both log and show the text.
  int kind = GetIntAttr(parent, "TYPE", 0);
  if (kind != bkActivity && kind != bkSubProcess && kind != bkProcessOutput)
    throw EZQRViewCheckerException("Constants can only be connected to Activites or Subprocesses");
}

bool TZQRViewChecker::CanAddArrow(TZQRView *view, const std::string &id1, const std::string &id2) {
  return view && view->Valid() && CanAddArrow(view->Node(), id1, id2, view->Model());
}

bool TZQRViewChecker::CanAddArrow(pugi::xml_node view, const std::string &id1, const std::string &id2,
                                  TDataModel *model) {
  // Checks the ends first, then the kinds, then duplicates, and changes nothing in the document.
  // Each refusal after this point is logged, except a constant aimed at a box without a container.
  if (!view) return false;
  if (IsControlFlowView(view)) {
    // Both ends must be boxes of the view: an arrow to an arrow or a group
    // would give its task a condition on nothing.
    if (!FindBoxNode(model, view, id1)) {
      Dbg().Log("[CFWAA] From Box = nil");
      return false;
    }
    if (!FindBoxNode(model, view, id2)) {
      Dbg().Log("[CFWAA] To Box = nil");
      return false;
    }
  } else {
    pugi::xml_node from = FindBoxNode(model, view, id1);
    if (!from) {
      Dbg().Log("[DFWAA] From Box = nil");
      return false;
    }
    pugi::xml_node to = FindBoxNode(model, view, id2);
    if (!to) {
      Dbg().Log("[DFWAA] To Box = nil");
      return false;
    }
    const int fromKind = GetIntAttr(from, "TYPE", 0);
    const int toKind = GetIntAttr(to, "TYPE", 0);
    const bool toInput = toKind == bkInputParam || toKind == bkInputSysParam;
    const bool fromOutput = fromKind == bkOutputParam || fromKind == bkOutputSysParam;
    // Data flow runs from an output kind or a constant to an input kind. Because process inputs
    // carry output boxes and process outputs carry input boxes, the same rule covers the edges of
    // the process.
    if (!toInput || (!fromOutput && fromKind != bkConstant)) {
      Dbg().Log("[DFWAA] Invalid reftype combination");
      return false;
    }
    if (fromKind == bkConstant) {
      // CheckConstantArrow reads the REF and TYPE of the target's container, so a target that is
      // not nested is refused before the call.
      if (!ParentBox(to)) return false;
      try {
        CheckConstantArrow(view, from, to);
      } catch (const EZQRViewCheckerException &e) {
        Dbg().Log(std::string("[DFWAA] ") + e.what());
        // Only the constant rules bring up a message for the user; the other refusals go to the
        // log alone.
        ShowErrorMessage(e.what());
        return false;
      }
    }
  }
  // Only an arrow with the same source and the same target is a duplicate; one running the
  // opposite way does not count as such.
  for (pugi::xml_node a = view.child("ARROWS").child("ARROW"); a; a = a.next_sibling("ARROW"))
    if (AttrView(a, "ID2") == id2 && AttrView(a, "ID1") == id1) {
      Dbg().Log("[xFWAA] Arrow from " + id1 + " to " + id2 + " already exists");
      return false;
    }
  return true;
}
