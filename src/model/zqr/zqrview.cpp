/*
 * Implements diagram views of a process: boxes, groups and arrows that read and write attributes
 * of an XML tree through short-lived wrappers. An element finds its view by climbing parent nodes,
 * the view leads to the process, and from there boxes and arrows resolve the tasks, parameters and
 * bindings they refer to. Rules that span several elements, such as connectivity, ungrouping and
 * arrow clean-up, are delegated to the shared checker. Deleting cascades through BeforeDelete,
 * which has to run while the node is still in the tree, because the way up to the view starts from
 * it.
 */
#include "zqrview.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "model/check/zqrchecker.h"
#include "zqrprocess.h"

// ---------------------------------------------------------------- tables

const char *const ControlFlowViewName = "ControlFlow";

bool IsControlFlowViewName(const std::string &name) { return name == ControlFlowViewName; }

namespace {

// Indexed directly by box kind, so the order has to follow the bk constants; BoxKindWord checks
// the range before it reads here.
const char *const BoxKindWords[bkCount] = {"Activity",         "SubProcess",     "Guard",
                                           "Input Parameter",  "Output Parameter", "Process Input",
                                           "Process Output",   "Constant",       "Input System Parameter",
                                           "Output System Parameter"};

// Indexed by arrow kind. Kinds 1 and 2 have no clause, and FormatArrowClause returns an empty text
// for them. The combined clause needs the task name twice, so its second placeholder addresses
// argument 0 again instead of expecting a second argument.
const char *const ArrowClauses[akCount] = {"finished(%s)",
                                           "",
                                           "",
                                           "failed(%s)",
                                           "(finished(%s) or failed(%0:s))",
                                           "aborted(%s)",
                                           "unreachable(%s)",
                                           "running(%s)"};

const char *const MergeWords[mwCount] = {"and", "or", "xor"};

// Kept with the "SYS." prefix because they are compared with finished box labels, to which
// GetLabel has already added it.
const char *const StaticSysOutputs[] = {"SYS.ID",       "SYS.task_id",     "SYS.process_id", "SYS.instance_id",
                                        "SYS.priority", "SYS.numrestarts", "SYS.host"};

// The element children of a container of the node, without creating it.
std::vector<pugi::xml_node> ElementsIn(pugi::xml_node node, const char *container, const char *tag) {
  // The handles are copied out first, so a caller can delete nodes while it goes through the
  // result. A missing container is a null node without children and gives an empty list.
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node x = node.child(container).first_child(); x; x = x.next_sibling())
    if (x.type() == pugi::node_element && std::string(x.name()) == tag) out.push_back(x);
  return out;
}

} // namespace

bool IsValidBoxKind(int kind) { return kind >= 0 && kind < bkCount; }

std::string BoxKindWord(int kind) { return IsValidBoxKind(kind) ? BoxKindWords[kind] : std::string(); }

bool IsParamBoxKind(int kind) {
  return kind == bkInputParam || kind == bkOutputParam || kind == bkInputSysParam || kind == bkOutputSysParam;
}

bool IsSysParamBoxKind(int kind) { return kind == bkInputSysParam || kind == bkOutputSysParam; }

bool IsValidArrowKind(int kind) { return kind >= 0 && kind < akCount; }

std::string ArrowClauseFormat(int kind) { return IsValidArrowKind(kind) ? ArrowClauses[kind] : std::string(); }

std::string FormatArrowClause(int kind, const std::string &taskName) {
  std::string format = ArrowClauseFormat(kind);
  // Kinds without a clause, and kinds out of range, end here before any formatting.
  if (format.empty()) return {};
  return Fmt(format, taskName);
}

bool IsValidMerge(int merge) { return merge >= 0 && merge < mwCount; }

std::string MergeWord(int merge) { return IsValidMerge(merge) ? MergeWords[merge] : std::string(); }

bool IsStaticSysOutputLabel(const std::string &label) {
  for (const char *s : StaticSysOutputs)
    if (label == s) return true;
  return false;
}

// ---------------------------------------------------------------- control points

std::string ControlPointsText(const std::vector<TRPoint> &points) {
  // Writes x and y alternately with single blanks between them, the form ParseControlPoints reads;
  // no points give an empty text.
  std::string text;
  for (const TRPoint &p : points) {
    if (!text.empty()) text += ' ';
    text += FloatAttrText(p.x);
    text += ' ';
    text += FloatAttrText(p.y);
  }
  return text;
}

// Splits at blanks, tabs and line ends, then pairs the numbers in order. "1 2 3 4" gives (1,2) and
// (3,4), while "1 2 x 4" stops at the x and gives only (1,2).
std::vector<TRPoint> ParseControlPoints(const std::string &text) {
  std::vector<TRPoint> points;
  std::vector<double> numbers;
  size_t i = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (i < text.size()) {
    while (i < text.size() && blank(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !blank(text[i])) ++i;
    // Reached when nothing but trailing blanks was left; without it an empty token would go to the
    // number parser.
    if (start == i) break;
    double v = 0;
    // A damaged list keeps the points read before the damage.
    if (!ParseFloatText(text.substr(start, i - start), v)) break;
    numbers.push_back(v);
  }
  // Adding 1 on the left keeps the test valid for an empty list, where size() - 1 would wrap
  // round. An odd last number has no partner and is dropped: "1 2 3" gives just (1,2).
  for (size_t k = 0; k + 1 < numbers.size(); k += 2) points.push_back(TRPoint{numbers[k], numbers[k + 1]});
  return points;
}

// ---------------------------------------------------------------- TZQRView

std::string TZQRView::GetDescription() {
  std::string text = "View \"" + GetName() + "\"";
  if (auto process = GetProcess()) text += " of " + process->GetDescription();
  return text;
}

void TZQRView::InitNew() {
  TZQRNamedObject::InitNew();
  // The same extent that GetPaperRectMin enforces as its smallest paper.
  SetPaper("-15;-15;15;15");
}

void TZQRView::BeforeChange() {
  TZQRNamedObject::BeforeChange();
  SetDirty(true);
}

// Picks the container by tag, so callers name just the element. Other tags, or a view without a
// model, go to the base class.
TDataObjectPtr TZQRView::AddChild(const std::string &tag, const std::string &oid, TDataObjectPtr wrapper) {
  const char *container = nullptr;
  if (tag == "TBOX" || tag == "RBOX")
    container = "BOXES";
  else if (tag == "ARROW")
    container = "ARROWS";
  else if (tag == "ELEMENTGROUP")
    container = "ELEMENTGROUPS";
  if (container && Model()) return Model()->CreateObject(GetContainer(container), tag, std::move(wrapper), oid);
  return TZQRNamedObject::AddChild(tag, oid, std::move(wrapper));
}

std::unique_ptr<TZQRProcess> TZQRView::GetProcess() const { return As<TZQRProcess>(GetParent()); }

std::unique_ptr<TRefBoxObject> TZQRView::FindBox(const std::string &oid) {
  if (oid.empty()) return nullptr;
  // Boxes directly under the view are tried first; the checker's search is the fallback, since a
  // nested box sits in the BOXES of its outer box and not in the view's own.
  if (auto box = As<TRefBoxObject>(FindChildByOID("BOXES", "RBOX", oid))) return box;
  return As<TRefBoxObject>(ZQRChecker().FindBoxByOID(this, oid));
}

std::unique_ptr<TArrowObject> TZQRView::FindArrow(const std::string &oid) {
  return As<TArrowObject>(FindChildByOID("ARROWS", "ARROW", oid));
}

std::unique_ptr<TGroupBoxObject> TZQRView::FindGroup(const std::string &oid) {
  return As<TGroupBoxObject>(FindChildByOID("ELEMENTGROUPS", "ELEMENTGROUP", oid));
}

TRRect TZQRView::GetPaperRect() { return ZQRChecker().GetViewBounds(this); }

// Widens the bounds to at least -15 to 15 on both axes and never shrinks them: (-3, -20, 40, 5)
// becomes (-15, -20, 40, 15).
TRRect TZQRView::GetPaperRectMin() {
  TRRect r = GetPaperRect();
  r.x1 = std::min(r.x1, -15.0);
  r.y1 = std::min(r.y1, -15.0);
  r.x2 = std::max(r.x2, 15.0);
  r.y2 = std::max(r.y2, 15.0);
  return r;
}

bool TZQRView::CanAddArrow(const std::string &id1, const std::string &id2) {
  return ZQRChecker().CanAddArrow(this, id1, id2);
}

// Does nothing for a control flow view. The process is looked up before the box is created, so a
// view without one is not left with an unfilled box.
void TZQRView::SetupProcessBoxes() {
  if (IsControlFlow()) return;
  auto process = GetProcess();
  if (!process) return;
  if (auto box = As<TRefBoxObject>(AddChild("RBOX"))) ZQRChecker().SetupProcessBoxes(box.get(), process.get());
}

// ---------------------------------------------------------------- view objects

namespace {
// Counts the parent nodes GetElementView visits, separately for each thread. Nothing here resets
// it, so a measurement has to take the difference of two readings.
thread_local std::uint64_t ViewSteps = 0;
} // namespace

std::uint64_t ElementViewSteps() { return ViewSteps; }

std::unique_ptr<TZQRView> GetElementView(const TDataObject *element) {
  if (!element || !element->Model()) return nullptr;
  // The climb starts at the parent, so a view passed in does not find itself. It ends at the
  // nearest VIEW or at the document node, which is not an element; the cost grows with the nesting
  // depth.
  for (pugi::xml_node n = element->Node().parent(); n; n = n.parent()) {
    ++ViewSteps;
    if (n.type() != pugi::node_element) break;
    if (std::strcmp(n.name(), "VIEW") == 0) return As<TZQRView>(element->Model()->ObjectForNode(n));
  }
  return nullptr;
}

// ---------------------------------------------------------------- TBoxObject

std::unique_ptr<TZQRView> TBoxObject::GetView() const { return GetElementView(this); }

// The y axis points up: X and Y are the top left corner and the height is subtracted. X 2, Y 10,
// DX 4, DY 3 give (2, 10, 6, 7).
TRRect TBoxObject::GetRect() const {
  double x = GetX();
  double y = GetY();
  return TRRect{x, y, x + GetDX(), y - GetDY()};
}

// The inverse of GetRect, so r.y1 has to be the upper edge: (2, 10, 6, 7) gives DY 10 - 7 = 3. It
// does not call Changed itself; SetRectNotify does.
void TBoxObject::SetRect(const TRRect &r) {
  SetX(r.x1);
  SetY(r.y1);
  SetDX(r.x2 - r.x1);
  SetDY(r.y1 - r.y2);
}

void TBoxObject::SetRectNotify(const TRRect &r) {
  SetRect(r);
  Changed();
}

void TBoxObject::MoveBy(double dx, double dy) {
  SetX(GetX() + dx);
  SetY(GetY() + dy);
  Changed();
}

bool TBoxObject::HasArrows() { return ZQRChecker().IsBoxConnected(this); }

// ---------------------------------------------------------------- TTextBoxObject

void TTextBoxObject::SetText(const std::string &text) {
  SetStr("TEXT", text);
  Changed();
}

// ---------------------------------------------------------------- TRefBoxObject

TDataObjectPtr TRefBoxObject::AddChild(const std::string &tag, const std::string &oid, TDataObjectPtr wrapper) {
  // A box can hold further boxes in a BOXES container of its own, which is how parameter boxes
  // come to lie inside task and process boxes.
  if (tag == "RBOX" && Model()) return Model()->CreateObject(GetContainer("BOXES"), tag, std::move(wrapper), oid);
  return TBoxObject::AddChild(tag, oid, std::move(wrapper));
}

std::unique_ptr<TZQRView> TRefBoxObject::GetView() const {
  // A nested box sits in its outer box's BOXES; the view is above that.
  return GetElementView(this);
}

void TRefBoxObject::SetRef(const std::string &ref) {
  SetStr("REF", ref);
  Changed();
}

void TRefBoxObject::SetBoxType(int type) {
  SetInt("TYPE", type);
  Changed();
}

// Writes the reference together with its two label lines. Unlike SetRef and SetBoxType it does not
// call Changed. With a non-empty refName, GetLabel later returns that text without resolving the
// reference.
void TRefBoxObject::SetReference(int type, const std::string &ref, const std::string &refName,
                                 const std::string &refName2) {
  SetInt("TYPE", type);
  SetStr("REF", ref);
  SetStr("REFNAME", refName);
  SetStr("REFNAME2", refName2);
}

// The direct parent is the BOXES container, so the grandparent decides: RBOX for a nested box,
// VIEW for one directly in the view. A null parent gives a null grandparent, so a detached node
// counts as not nested.
bool TRefBoxObject::IsNested() const {
  pugi::xml_node outer = Node().parent().parent();
  return outer && std::string(outer.name()) == "RBOX";
}

std::unique_ptr<TRefBoxObject> TRefBoxObject::GetOuterBox() const {
  if (!IsNested()) return nullptr;
  return As<TRefBoxObject>(GetParent());
}

std::unique_ptr<TZQRProcess> TRefBoxObject::GetProcess() const {
  auto view = GetView();
  return view ? view->GetProcess() : nullptr;
}

// Finds the object whose container lists the parameter a nested box stands for, and names that
// container. An input parameter in an activity box is looked up in INBOX of what the task refers
// to; an output parameter in a process box in INBOX of the process. The result is null for a box
// that is not nested or whose outer box is neither a task nor a process box. The container name
// may be set even then, so test the result.
TDataObjectPtr TRefBoxObject::ParamHolder(int kind, std::string &container, TZQRProcess *process) {
  auto outer = GetOuterBox();
  if (!outer) return nullptr;
  int outerKind = outer->GetBoxType();
  // Inside a process box the sides are mirrored: the process's inputs are
  // sources there, its outputs targets.
  bool inProcessBox = outerKind == bkProcessInput || outerKind == bkProcessOutput;
  bool inTaskBox = outerKind == bkActivity || outerKind == bkSubProcess;
  if (kind == bkInputParam || kind == bkOutputParam) {
    if (inProcessBox) {
      container = kind == bkInputParam ? "OUTBOX" : "INBOX";
      // The process is only borrowed here, so the caller gets a wrapper of its own from the model.
      return process && process->Model() ? process->Model()->ObjectForNode(process->Node()) : nullptr;
    }
    if (inTaskBox) {
      container = kind == bkInputParam ? "INBOX" : "OUTBOX";
      // The outer box is drawn in the same view.
      TDataObjectPtr task = outer->GetReferencedObject(process);
      auto *t = dynamic_cast<TZQRTask *>(task.get());
      // The parameters belong to what the task refers to, not to the task element itself.
      return t ? t->GetReference() : nullptr;
    }
    return nullptr;
  }
  if (!process) return nullptr;
  if (inProcessBox) {
    container = kind == bkInputSysParam ? "OUTBOX" : "INBOX";
    return process->FindSystemInterface(SysIntfProcess);
  }
  if (inTaskBox) {
    container = kind == bkInputSysParam ? "INBOX" : "OUTBOX";
    // System parameters come from an interface shared by the kind of task, so the individual task
    // is not resolved.
    return process->FindSystemInterface(outerKind == bkActivity ? SysIntfActivity : SysIntfSubProcess);
  }
  return nullptr;
}

TDataObjectPtr TRefBoxObject::GetReferencedObject() {
  // A guard box refers to nothing: no need to look for the process.
  int kind = GetBoxType();
  if (kind == bkGuard || !IsValidBoxKind(kind)) return nullptr;
  auto process = GetProcess();
  return GetReferencedObject(process.get());
}

// Each kind has its own place to search, and without a process nothing resolves. Parameter kinds
// go through ParamHolder, which may call this method again for the outer box; that ends after one
// step because a task kind is found directly under TASKS.
TDataObjectPtr TRefBoxObject::GetReferencedObject(TZQRProcess *process) {
  int kind = GetBoxType();
  std::string ref = GetRef();
  switch (kind) {
  case bkActivity:
  case bkSubProcess:
  case bkConstant: {
    if (!process) return nullptr;
    if (kind == bkConstant) return process->FindChildByOID("DATAFLOW", "CONST", ref);
    return process->FindChildByOID("TASKS", kind == bkActivity ? "ACTIVITY" : "SUBPROC", ref);
  }
  case bkProcessInput:
  case bkProcessOutput:
    return process && process->Model() ? process->Model()->ObjectForNode(process->Node()) : nullptr;
  case bkInputParam:
  case bkOutputParam:
  case bkInputSysParam:
  case bkOutputSysParam: {
    std::string container;
    TDataObjectPtr holder = ParamHolder(kind, container, process);
    return holder ? holder->FindChildByOID(container, "PARAM", ref) : nullptr;
  }
  default:
    return nullptr;
  }
}

// Also loads the stored second line into FSecondLine, which GetSubLabel shows, so reading the name
// has a side effect.
std::string TRefBoxObject::GetRefName() {
  FSecondLine = Str("REFNAME2");
  return Str("REFNAME");
}

std::string TRefBoxObject::GetLabel() {
  // A stored label needs no process.
  if (!Str("REFNAME").empty()) return GetLabel(nullptr);
  auto process = GetProcess();
  return GetLabel(process.get());
}

// Returns the stored label if there is one, else builds it from the referenced element. It also
// sets the second line and the condition as by-products. The condition is filled only when the
// label is built; a stored label leaves it empty.
std::string TRefBoxObject::GetLabel(TZQRProcess *process) {
  FCondition.clear();
  std::string label = GetRefName();
  if (!label.empty()) return label;
  // GetRefName has just loaded the stored second line; it must not survive next to a newly built
  // label when the element gives none.
  FSecondLine.clear();
  int kind = GetBoxType();
  TDataObjectPtr element = GetReferencedObject(process);
  if (auto *named = dynamic_cast<TZQRNamedObject *>(element.get()))
    label = named->GetName();
  else if (element)
    label = element->Str("NAME");
  if (auto *activity = dynamic_cast<TZQRActivity *>(element.get())) {
    FSecondLine = activity->GetProgramName();
    FCondition = activity->GetCondition();
  } else if (auto *sub = dynamic_cast<TZQRSubProcess *>(element.get())) {
    FSecondLine = sub->GetProcessName();
    FCondition = sub->GetCondition();
  } else if (auto *param = dynamic_cast<TZQRParameter *>(element.get())) {
    FSecondLine = param->GetType();
  }
  // The kind decorates the name: a system parameter "host" becomes "SYS.host", and the input box
  // of process "Order" becomes "Order Input".
  if (IsSysParamBoxKind(kind))
    label = "SYS." + label;
  else if (kind == bkProcessInput)
    label += " Input";
  else if (kind == bkProcessOutput)
    label += " Output";
  return label;
}

// Shows what the last GetLabel or GetRefName call left behind, so one of them has to run first; an
// empty second line reads "?".
std::string TRefBoxObject::GetSubLabel() const { return FSecondLine.empty() ? std::string("?") : FSecondLine; }

void TRefBoxObject::FillLabel() {
  auto process = GetProcess();
  FillLabel(process.get());
}

void TRefBoxObject::FillLabel(TZQRProcess *process) {
  // The stored name has to go first, otherwise GetLabel would return it unchanged and the label
  // would never be refreshed.
  SetStr("REFNAME", "");
  std::string label = GetLabel(process);
  SetStr("REFNAME", label);
  SetStr("REFNAME2", FSecondLine);
}

// With the stored name gone, the next GetLabel builds the label from the referenced element again.
void TRefBoxObject::ClearLabel() {
  SetStr("REFNAME", "");
  SetStr("REFNAME2", "");
}

bool TRefBoxObject::IsStaticSysOutput() {
  // The kind is tested first, so other boxes skip the label, which may need a search through the
  // process.
  return GetBoxType() == bkOutputSysParam && IsStaticSysOutputLabel(GetLabel());
}

bool TRefBoxObject::CanDelete() {
  int kind = GetBoxType();
  return kind != bkProcessInput && kind != bkProcessOutput;
}

// Nested boxes go first, then the arrows that end at this box. Nested boxes disappear with this
// node and are not deleted one by one, so their BeforeDelete is called by hand to remove their
// arrows as well.
void TRefBoxObject::BeforeDelete() {
  TBoxObject::BeforeDelete();
  TDataModel *model = Model();
  if (!model) return;
  for (pugi::xml_node nested : ElementsIn(Node(), "BOXES", "RBOX")) {
    model->Selection().RemoveSubtree(nested);
    if (auto box = As<TRefBoxObject>(model->ObjectForNode(nested))) box->BeforeDelete();
  }
  std::string oid = GetOID();
  auto view = GetView();
  // An element without identity matches no arrow end.
  if (oid.empty() || !view) return;
  pugi::xml_node arrows = view->Node().child("ARROWS");
  // One pass for each end, with the arrow list read anew. An arrow that starts and ends at this
  // box goes in the first pass and is missing from the second list.
  for (const char *end : {"ID1", "ID2"}) {
    for (pugi::xml_node arrow : ElementsIn(view->Node(), "ARROWS", "ARROW")) {
      // An earlier deletion's cascade may already have taken it.
      if (arrow.parent() != arrows || GetStrAttr(arrow, end) != oid) continue;
      if (TDataObjectPtr wrapper = model->ObjectForNode(arrow)) model->DeleteObject(wrapper.get());
    }
  }
}

std::string TRefBoxObject::GetDescription() {
  std::string word = BoxKindWord(GetBoxType());
  std::string text = (word.empty() ? std::string() : word + " ") + "Box \"" + GetLabel() + "\"";
  if (auto view = GetView()) text += " of " + view->GetDescription();
  return text;
}

// ---------------------------------------------------------------- TGroupBoxObject

std::vector<TDataObjectPtr> TGroupBoxObject::GetMembers() {
  // Keeps one entry for each non-empty id, in stored order, and null for an id that does not
  // resolve, so callers have to test each entry. The prefix of the id selects the search:
  // ELEMENTGROUP, ARROW, and otherwise a box.
  std::vector<TDataObjectPtr> members;
  auto view = GetView();
  for (const std::string &id : SplitToList(GetGroupMembers(), ' ')) {
    if (id.empty()) continue;
    if (!view)
      members.push_back(nullptr);
    else if (id.rfind("ELEMENTGROUP", 0) == 0)
      members.push_back(view->FindGroup(id));
    else if (id.rfind("ARROW", 0) == 0)
      members.push_back(view->FindArrow(id));
    else
      members.push_back(view->FindBox(id));
  }
  return members;
}

// Members move before the group that holds them. For a group G with box A and group H, where H
// holds box B, the order is A, B, H, G.
void TGroupBoxObject::MoveBy(double dx, double dy) {
  // Nesting can be as deep as a file makes it, so the walk keeps its own
  // stack; a group that names itself, directly or round about, moves once.
  struct TFrame {
    std::vector<TDataObjectPtr> Members;
    size_t Next = 0;
    TDataObjectPtr Group; // moved itself once its members have moved
  };
  // Starts with this group's own id, so a member list that leads back here does not move it a
  // second time.
  std::unordered_set<std::string> visited{GetOID()};
  std::vector<TFrame> stack;
  stack.push_back({GetMembers(), 0, nullptr});
  while (!stack.empty()) {
    if (stack.back().Next == stack.back().Members.size()) {
      // Taken out of the frame before the pop, which would otherwise destroy the wrapper that
      // still has to move.
      TDataObjectPtr done = std::move(stack.back().Group);
      stack.pop_back();
      // The qualified call moves just the group's own rectangle; the virtual MoveBy would walk the
      // members again and shift them twice.
      if (done) static_cast<TGroupBoxObject *>(done.get())->TBoxObject::MoveBy(dx, dy);
      continue;
    }
    TFrame &frame = stack.back();
    TDataObjectPtr member = std::move(frame.Members[frame.Next++]);
    if (!member) continue;
    if (auto *group = dynamic_cast<TGroupBoxObject *>(member.get())) {
      if (!visited.insert(group->GetOID()).second) continue;
      std::vector<TDataObjectPtr> inner = group->GetMembers();
      // The push may relocate the stack, so the frame reference above must not be used after it.
      // The member's wrapper moves into the new frame, which keeps the group alive until its own
      // turn.
      stack.push_back({std::move(inner), 0, std::move(member)});
    } else if (auto *arrow = dynamic_cast<TArrowObject *>(member.get())) {
      arrow->MoveControlPoints(dx, dy);
    } else if (auto *box = dynamic_cast<TBoxObject *>(member.get())) {
      box->MoveBy(dx, dy);
    }
  }
  TBoxObject::MoveBy(dx, dy);
}

void TGroupBoxObject::BeforeDelete() {
  TBoxObject::BeforeDelete();
  // Dissolve sets this flag on the groups it deletes itself; their members are already released,
  // so there is nothing left to dissolve.
  if (FDeletedByRegroup || !Model()) return;
  TUpdateGuard update(Model());
  Dissolve();
}

namespace {

// The groups nested in the group at any depth, each once, outermost first.
// Nesting can be as deep as a file makes it: the walk keeps its own list.
void CollectNestedGroups(TGroupBoxObject *group, std::unordered_set<std::string> &visited,
                         std::vector<std::unique_ptr<TGroupBoxObject>> &out) {
  // Holds plain pointers to wrappers owned by out. They stay valid while out grows, because only
  // the owning pointers are relocated, not the wrappers.
  std::vector<TGroupBoxObject *> pending{group};
  while (!pending.empty()) {
    TGroupBoxObject *current = pending.back();
    pending.pop_back();
    const size_t first = out.size();
    for (TDataObjectPtr &member : current->GetMembers()) {
      auto nested = As<TGroupBoxObject>(std::move(member));
      // The visited set comes from the caller and is extended here, so Dissolve later skips groups
      // that were already collected under another one.
      if (!nested || !visited.insert(nested->GetOID()).second) continue;
      out.push_back(std::move(nested));
    }
    // Depth first, members in their order.
    for (size_t i = out.size(); i > first; --i) pending.push_back(out[i - 1].get());
  }
}

void ClearMembersGroup(TGroupBoxObject *group) {
  // Clears one level only; Dissolve calls it for each collected group to reach the deeper ones.
  for (TDataObjectPtr &member : group->GetMembers())
    if (member) member->SetStr("TOPLEVELGROUP", "");
}

// Every element nested in the group at any depth gets the top-level id.
void MarkNested(TGroupBoxObject *group, const std::string &topOID, std::unordered_set<std::string> &visited) {
  // Serves as both queue and owner: nested groups are appended while the loop works through them,
  // so the walk goes level by level. The caller puts the starting group's id into visited
  // beforehand.
  std::vector<std::unique_ptr<TGroupBoxObject>> found;
  TGroupBoxObject *current = group;
  for (size_t next = 0; current; ++next) {
    for (TDataObjectPtr &member : current->GetMembers()) {
      if (!member) continue;
      // Set before the visited test, so a group met a second time still carries the id but is not
      // walked again.
      member->SetStr("TOPLEVELGROUP", topOID);
      auto nested = As<TGroupBoxObject>(std::move(member));
      if (!nested || !visited.insert(nested->GetOID()).second) continue;
      found.push_back(std::move(nested));
    }
    current = next < found.size() ? found[next].get() : nullptr;
  }
}

bool InContainer(const TDataObject *object, const char *container) {
  // Tests that the node still hangs in the named container and that the container itself has a
  // parent. Dissolve asks this before deleting, so a group that is already detached is skipped.
  pugi::xml_node parent = object->Node().parent();
  return parent && std::string(parent.name()) == container && parent.parent();
}

} // namespace

// Releases the direct members and then treats nested groups in one of two ways. Take this group
// holding H, H holding K, and K holding box B. Normally H survives as a top-level group, and K and
// B get H's id in TOPLEVELGROUP. When the checker says to ungroup all, K and H are deleted and B
// ends with an empty TOPLEVELGROUP. This group itself is not deleted here.
void TGroupBoxObject::Dissolve() {
  std::vector<std::unique_ptr<TGroupBoxObject>> groups;
  for (TDataObjectPtr &member : GetMembers()) {
    if (!member) continue;
    member->SetStr("TOPLEVELGROUP", "");
    if (auto group = As<TGroupBoxObject>(std::move(member))) groups.push_back(std::move(group));
  }
  bool ungroupAll = ZQRChecker().IsUngroupAll();
  std::unordered_set<std::string> visited{GetOID()};
  for (auto &h : groups) {
    // Skips this group if it turns up among its own members, a group listed twice, and one already
    // collected beneath an earlier group.
    if (!visited.insert(h->GetOID()).second) continue;
    if (!ungroupAll) {
      // A fresh set for each nested group. With both ids in it, the marking walks neither into the
      // group being dissolved nor through h a second time.
      std::unordered_set<std::string> marked{GetOID(), h->GetOID()};
      MarkNested(h.get(), h->GetOID(), marked);
      continue;
    }
    std::vector<std::unique_ptr<TGroupBoxObject>> nested;
    CollectNestedGroups(h.get(), visited, nested);
    // Members are resolved and released before anything is deleted.
    for (auto &g : nested) ClearMembersGroup(g.get());
    ClearMembersGroup(h.get());
    for (auto &g : nested) {
      if (!InContainer(g.get(), "ELEMENTGROUPS")) continue;
      // Has to be set before DeleteObject, so that BeforeDelete on this wrapper does not start
      // another Dissolve.
      g->SetDeletedByRegroup(true);
      Model()->DeleteObject(g.get());
    }
    if (InContainer(h.get(), "ELEMENTGROUPS")) {
      h->SetDeletedByRegroup(true);
      Model()->DeleteObject(h.get());
    }
  }
}

// ---------------------------------------------------------------- TArrowObject

void TArrowObject::SetType(int type) {
  if (type == GetType()) return;
  SetInt("TYPE", type);
  if (type < 3) {
    TUpdateGuard update(Model());
    ZQRChecker().ArrowTypeChanged(this);
  }
}

std::vector<TRPoint> TArrowObject::GetControlPoints() const { return ParseControlPoints(Str("CONTROLPOINTS")); }

void TArrowObject::SetControlPoints(const std::vector<TRPoint> &points) {
  SetStr("CONTROLPOINTS", ControlPointsText(points));
}

// Reads, shifts and rewrites the whole list: (1,2) and (3,4) moved by (10,0) become (11,2) and
// (13,4). Text that ParseControlPoints could not read is dropped by the rewrite.
void TArrowObject::MoveControlPoints(double dx, double dy) {
  std::vector<TRPoint> points = GetControlPoints();
  for (TRPoint &p : points) {
    p.x += dx;
    p.y += dy;
  }
  SetControlPoints(points);
}

std::unique_ptr<TRefBoxObject> TArrowObject::GetSourceBox() const {
  auto view = GetView();
  return view ? view->FindBox(GetID1()) : nullptr;
}

std::unique_ptr<TRefBoxObject> TArrowObject::GetTargetBox() const {
  auto view = GetView();
  return view ? view->FindBox(GetID2()) : nullptr;
}

// The arrow stores just the binding's id; the binding itself lives in DATAFLOW of the process, so
// an arrow outside a view or process has none.
std::unique_ptr<TZQRBinding> TArrowObject::GetBinding() const {
  auto view = GetView();
  auto process = view ? view->GetProcess() : nullptr;
  if (!process) return nullptr;
  return As<TZQRBinding>(process->FindChildByOID("DATAFLOW", "BIND", GetRef()));
}

std::unique_ptr<TZQRBindingAction> TArrowObject::GetBindingAction() const {
  auto view = GetView();
  auto process = view ? view->GetProcess() : nullptr;
  if (!process) return nullptr;
  return As<TZQRBindingAction>(process->FindChildByOID("DATAFLOW", "BINDACTION", GetActionRef()));
}

// True only when both ends were resolved and their types differ. False also covers a missing
// binding, a constant as source and ends that cannot be solved, so it does not prove that the
// types agree.
bool TArrowObject::HasTypeMismatch() {
  auto binding = GetBinding();
  if (!binding || binding->IsFromConst()) return false;
  TZQRBindingEnds ends;
  if (!ZQRChecker().SolveBinding(binding.get(), ends)) return false;
  return ends.SrcType != ends.DestType;
}

std::string TArrowObject::GetDescription() {
  // An end whose box is not found gives an empty label, so a dangling arrow can still be
  // described.
  auto label = [](std::unique_ptr<TRefBoxObject> box) { return box ? box->GetLabel() : std::string(); };
  std::string text = "Arrow from \"" + label(GetSourceBox()) + "\" to \"" + label(GetTargetBox()) + "\"";
  if (auto view = GetView()) text += " of " + view->GetDescription();
  return text;
}

// Only arrows of a control flow view need the checker's consent; others, including an arrow
// without a view, can be deleted.
bool TArrowObject::CanDelete() {
  auto view = GetView();
  if (view && view->IsControlFlow()) return ZQRChecker().ArrowCanDelete(this);
  return true;
}

void TArrowObject::BeforeDelete() {
  TEdgeObject::BeforeDelete();
  auto view = GetView();
  // Only data flow arrows are reported, and this happens before the node goes, while the view and
  // the binding can still be reached from the arrow.
  if (view && view->IsDataFlow()) ZQRChecker().ArrowDeleting(this);
}
