/*
 * Creates the elements of a process document, from processes, programs and hosts down to tasks,
 * arrows, bindings and parameters, and hands them back in typed wrappers, or null when the parent
 * is missing or the element cannot be added. Where the caller gives no name, a running counter and
 * a cached set of name hashes yield one that is free in the parent container. Such elements follow
 * a fixed order: find the name, note whether the cache is current, add the element, name it, then
 * update the cache. Tasks and drawn arrows go on to the checker. Counters and cache belong to the
 * factory object.
 */
#include "zqrfactory.h"

#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_set>

#include "model/check/zqrchecker.h"
#include "model/doc/dataxml.h"
#include "zqrprocess.h"
#include "zqrprogram.h"
#include "zqrresource.h"
#include "zqrview.h"

namespace {

// The NAME attribute of the element; a plain walk over its attributes.
const char *NameOf(pugi::xml_node x) {
  // The letters are compared one by one and the test stops at the first mismatch, so a shorter
  // name is not read past its end.
  for (pugi::xml_attribute a = x.first_attribute(); a; a = a.next_attribute()) {
    const char *n = a.name();
    if (n[0] == 'N' && n[1] == 'A' && n[2] == 'M' && n[3] == 'E' && n[4] == 0) return a.value();
  }
  // Null means the element has no NAME at all; an empty NAME comes back as an empty string and is
  // entered in the set like other names.
  return nullptr;
}

std::string Numbered(const char *prefix, int n) { return prefix + std::to_string(n); }

// The parameters of the system interfaces, per box.
struct TSysIntfDef {
  const char *OID;
  // In is written to the interface's INBOX and Out to its OUTBOX; the same name may stand in both,
  // as "priority" does for subprocesses and activities.
  std::vector<const char *> In;
  std::vector<const char *> Out;
};

// The table is built on the first call and then shared. It keeps the pointers, not copies of the
// text, so entries must be literals or other strings that live as long as the program.
const std::vector<TSysIntfDef> &SystemInterfaces() {
  static const std::vector<TSysIntfDef> defs = {
      {SysIntfProcess, {"ID", "process_id", "instance_id", "task_id", "priority"}, {}},
      {SysIntfSubProcess,
       {"priority", "procname"},
       {"cputime", "realtime", "numrestarts", "priority", "ID", "process_id", "instance_id", "task_id"}},
      {SysIntfActivity,
       {"priority", "Program", "host", "stdin"},
       {"cputime", "realtime", "numrestarts", "priority", "stdout", "stderr", "host", "retval", "ID", "process_id",
        "instance_id", "task_id"}},
  };
  return defs;
}

// A null object gives an empty node, which FreeName takes as a scope with nothing to test against.
pugi::xml_node Container(TDataObject *object, const char *name) {
  return object ? object->GetContainer(name) : pugi::xml_node();
}

} // namespace

// ---------------------------------------------------------------- generated names

uint64_t TZQRDataFactory::THashSet::HashOf(std::string_view name) {
  // The set keeps only this hash, not the name. Two names with equal hashes therefore count as
  // one, which can make a free name look taken and cost a number, but cannot make an entered name
  // look free.
  uint64_t h = std::hash<std::string_view>()(name);
  return h ? h : 1; // 0 marks a free slot
}

// Empties the set and sizes it for the expected number of names plus one more at a load of at most
// half: 7 names give 16 slots, 8 give 32. The capacity must stay a power of two, because the
// probes use size minus 1 as a bit mask.
void TZQRDataFactory::THashSet::Clear(size_t expected) {
  size_t capacity = 16;
  while (capacity < 2 * expected + 2) capacity *= 2;
  FSlots.assign(capacity, 0);
  FCount = 0;
}

// Doubles the table, or starts it at 16 slots when there is none. Each hash has to be placed anew
// because its slot depends on the mask; FCount stays as it is, since the same hashes go back in.
void TZQRDataFactory::THashSet::Grow() {
  std::vector<uint64_t> old;
  old.swap(FSlots);
  FSlots.assign(old.empty() ? 16 : 2 * old.size(), 0);
  const size_t mask = FSlots.size() - 1;
  for (uint64_t h : old) {
    if (!h) continue;
    size_t i = h & mask;
    while (FSlots[i]) i = (i + 1) & mask;
    FSlots[i] = h;
  }
}

void TZQRDataFactory::THashSet::Insert(std::string_view name) {
  // Growing before the probe keeps at least half the slots free, so the probe loops here and in
  // Contains reach a free slot and end. With 16 slots the ninth name brings 2 * 9 = 18 and doubles
  // the table to 32.
  if (2 * (FCount + 1) > FSlots.size()) Grow();
  const uint64_t h = HashOf(name);
  const size_t mask = FSlots.size() - 1;
  size_t i = h & mask;
  for (; FSlots[i]; i = (i + 1) & mask)
    if (FSlots[i] == h) return;
  FSlots[i] = h;
  ++FCount;
}

bool TZQRDataFactory::THashSet::Contains(std::string_view name) const {
  // A set that has had neither Clear nor Insert has no slots, and the mask would wrap round to all
  // ones.
  if (FSlots.empty()) return false;
  const uint64_t h = HashOf(name);
  const size_t mask = FSlots.size() - 1;
  for (size_t i = h & mask; FSlots[i]; i = (i + 1) & mask)
    if (FSlots[i] == h) return true;
  return false;
}

// A cheap test that avoids rereading the scope: its first child, its last child and the global
// name epoch must all be as recorded. A change between the two ends leaves both children in place,
// so it is left to the epoch to show it. A scope without an entry is not current.
bool TZQRDataFactory::ScopeCurrent(pugi::xml_node scope) const {
  auto it = FScopes.find(scope.internal_object());
  return it != FScopes.end() && it->second.First == scope.first_child().internal_object() &&
         it->second.Last == scope.last_child().internal_object() && it->second.Epoch == TDataXML::NameEpoch();
}

// The pattern's name for the counter, moving the counter past names taken in
// the scope; the counter is left at the value used. The scope is read once
// and then only again when its names may have changed.
std::string TZQRDataFactory::FreeName(pugi::xml_node scope, int &counter,
                                      const std::function<std::string(int)> &pattern) {
  // With the counter at 1 and Process1 and Process2 taken, the result is Process3 and the counter
  // stays at 3; the caller moves it on once the element exists. Without a scope the first
  // candidate is returned untested.
  std::string name = pattern(counter);
  if (!scope) return name;
  if (!ScopeCurrent(scope)) {
    // Bounds the cache to 64 scopes by dropping them all at once; a dropped scope is simply read
    // again when next needed. This must come before the reference below is taken, as clearing
    // would leave it dangling.
    if (FScopes.size() >= 64) FScopes.clear();
    TScopeNames &names = FScopes[scope.internal_object()];
    names.First = scope.first_child().internal_object();
    names.Last = scope.last_child().internal_object();
    names.Epoch = TDataXML::NameEpoch();
    // Counting first lets Clear size the table so that the inserts below need no growth. Children
    // without a NAME are counted too, which only makes the table roomier.
    size_t count = 0;
    for (pugi::xml_node x = scope.first_child(); x; x = x.next_sibling()) ++count;
    names.Names.Clear(count);
    for (pugi::xml_node x = scope.first_child(); x; x = x.next_sibling())
      if (const char *v = NameOf(x)) names.Names.Insert(v);
  }
  // The entry exists by now, either found current or just filled, so the lookup does not create an
  // empty one.
  const TScopeNames &names = FScopes[scope.internal_object()];
  while (names.Names.Contains(name)) name = pattern(++counter);
  return name;
}

// Carries the cached names over an append, so that adding many elements in a row does not reread
// the scope each time. wasCurrent must be taken before the element is added, since afterwards the
// last child differs from the recorded one.
void TZQRDataFactory::NoteAppended(pugi::xml_node scope, const std::string &name, bool wasCurrent) {
  auto it = FScopes.find(scope.internal_object());
  if (it == FScopes.end()) return;
  pugi::xml_node last = scope.last_child();
  const char *lastName = NameOf(last);
  // Only one element of that name came at the end: the names still hold.
  if (wasCurrent && last && last.previous_sibling().internal_object() == it->second.Last && lastName &&
      name == lastName) {
    // First is renewed as well because in a scope that was empty the new element is both first and
    // last. The epoch is renewed so that naming the element does not itself make the entry stale.
    it->second.First = scope.first_child().internal_object();
    it->second.Last = last.internal_object();
    it->second.Epoch = TDataXML::NameEpoch();
    it->second.Names.Insert(name);
  } else {
    // Covers an entry that was already stale, an element that landed elsewhere and more than one
    // new child; the next FreeName then reads the scope afresh.
    FScopes.erase(it);
  }
}

// ---------------------------------------------------------------- document level

template <class T>
std::unique_ptr<T> TZQRDataFactory::NewTopLevel(TDataObject *root, const std::string &name, const char *container,
                                                const char *tag, const char *stem, int &counter) {
  // A name given by the caller is used as it stands, with no test for duplicates, and leaves the
  // counter alone. The counter moves only after the element was added, so a failed attempt uses up
  // no number.
  if (!root) return nullptr;
  std::string n = name;
  bool generated = n.empty();
  pugi::xml_node scope = Container(root, container);
  if (generated) n = FreeName(scope, counter, [stem](int i) { return Numbered(stem, i); });
  // Has to stand between FreeName, which may refresh the entry, and AddChild, which changes the
  // scope's last child.
  const bool current = ScopeCurrent(scope);
  auto item = As<T>(root->AddChild(tag));
  if (!item) return nullptr;
  item->SetStr("NAME", n);
  NoteAppended(scope, n, current);
  if (generated) ++counter;
  return item;
}

std::unique_ptr<TZQRProcess> TZQRDataFactory::NewProcess(TDataObject *root, const std::string &name) {
  return NewTopLevel<TZQRProcess>(root, name, "PROCS", "PROC", "Process", FProcesses);
}

std::unique_ptr<TZQRProgram> TZQRDataFactory::NewProgram(TDataObject *root, const std::string &name) {
  return NewTopLevel<TZQRProgram>(root, name, "PROGRAMS", "PROGRAM", "Program", FPrograms);
}

std::unique_ptr<TZQRHost> TZQRDataFactory::NewHost(TDataObject *root, const std::string &name) {
  return NewTopLevel<TZQRHost>(root, name, "RESOURCES", "HOST", "Host", FHosts);
}

// Hosts and groups share the RESOURCES scope but count separately, so a group named Host3 also
// keeps a new host from getting that name.
std::unique_ptr<TZQRGroup> TZQRDataFactory::NewGroup(TDataObject *root, const std::string &name) {
  return NewTopLevel<TZQRGroup>(root, name, "RESOURCES", "GROUP", "Group", FGroups);
}

// ---------------------------------------------------------------- tasks

std::unique_ptr<TZQRActivity> TZQRDataFactory::MakeActivity(TZQRProcess *process, const std::string &name,
                                                            const std::string &program) {
  // Builds the activity without a box in the control flow; NewActivity and NewActivityAt add that.
  // With the counter at 3 and program Billing the generated name is A3_Billing, without a program
  // Activity3; both forms draw on the same counter.
  if (!process) return nullptr;
  std::string n = name;
  pugi::xml_node tasks = Container(process, "TASKS");
  if (n.empty()) {
    if (!program.empty())
      // Appended piece by piece: g++ -O2 takes the chained + for an overflow.
      n = FreeName(tasks, FActivities, [&](int i) {
        std::string candidate = "A";
        candidate += std::to_string(i);
        candidate += '_';
        candidate += program;
        return candidate;
      });
    else
      n = FreeName(tasks, FActivities, [](int i) { return Numbered("Activity", i); });
  }
  const bool current = ScopeCurrent(tasks);
  auto activity = As<TZQRActivity>(process->AddChild("ACTIVITY"));
  if (!activity) return nullptr;
  // A new element: no conditions refer to it yet, so no rename upkeep.
  activity->SetStr("NAME", n);
  NoteAppended(tasks, n, current);
  activity->SetProgram(program);
  // Moves on for a given name too, unlike the counter in MakeSubProcess, so generated numbers can
  // have gaps.
  ++FActivities;
  return activity;
}

std::unique_ptr<TZQRActivity> TZQRDataFactory::NewActivity(TZQRProcess *process, const std::string &name,
                                                           const std::string &program) {
  auto activity = MakeActivity(process, name, program);
  // The box is added only after the activity has its name and program, so the checker sees a
  // finished task.
  if (activity) ZQRChecker().AddTaskBoxToControlFlow(process, activity.get());
  return activity;
}

std::unique_ptr<TZQRActivity> TZQRDataFactory::NewActivityAt(TZQRProcess *process, const std::string &name,
                                                             const TRPoint &point, const std::string &program) {
  auto activity = MakeActivity(process, name, program);
  if (activity) ZQRChecker().PlaceTaskBoxInControlFlow(process, activity.get(), point);
  return activity;
}

// For callers with no use for the wrapper; a failure to create the activity is not reported.
void TZQRDataFactory::AddActivity(TZQRProcess *process, const std::string &name, const std::string &program) {
  NewActivity(process, name, program);
}

void TZQRDataFactory::AddActivityAt(TZQRProcess *process, const std::string &name, const TRPoint &point,
                                    const std::string &program) {
  NewActivityAt(process, name, point, program);
}

std::unique_ptr<TZQRSubProcess> TZQRDataFactory::MakeSubProcess(TZQRProcess *process, const std::string &name,
                                                                const std::string &processName) {
  // Names are tested against the same TASKS scope as those of activities. With the counter at 2
  // and process Invoice the result is SP2_Invoice, without a process SubProcess2.
  if (!process) return nullptr;
  std::string n = name;
  bool generated = n.empty();
  pugi::xml_node tasks = Container(process, "TASKS");
  if (generated) {
    if (!processName.empty())
      n = FreeName(tasks, FSubProcesses, [&](int i) { return "SP" + std::to_string(i) + "_" + processName; });
    else
      n = FreeName(tasks, FSubProcesses, [](int i) { return Numbered("SubProcess", i); });
  }
  const bool current = ScopeCurrent(tasks);
  auto task = As<TZQRSubProcess>(process->AddChild("SUBPROC"));
  if (!task) return nullptr;
  task->SetStr("NAME", n);
  NoteAppended(tasks, n, current);
  task->SetProcess(processName);
  if (generated) ++FSubProcesses;
  return task;
}

std::unique_ptr<TZQRSubProcess> TZQRDataFactory::NewSubProcess(TZQRProcess *process, const std::string &name,
                                                               const std::string &processName) {
  auto task = MakeSubProcess(process, name, processName);
  if (task) ZQRChecker().AddTaskBoxToControlFlow(process, task.get());
  return task;
}

std::unique_ptr<TZQRSubProcess> TZQRDataFactory::NewSubProcessAt(TZQRProcess *process, const std::string &name,
                                                                 const TRPoint &point,
                                                                 const std::string &processName) {
  auto task = MakeSubProcess(process, name, processName);
  if (task) ZQRChecker().PlaceTaskBoxInControlFlow(process, task.get(), point);
  return task;
}

void TZQRDataFactory::AddSubProcess(TZQRProcess *process, const std::string &name, const std::string &processName) {
  NewSubProcess(process, name, processName);
}

void TZQRDataFactory::AddSubProcessAt(TZQRProcess *process, const std::string &name, const TRPoint &point,
                                      const std::string &processName) {
  NewSubProcessAt(process, name, point, processName);
}

// ---------------------------------------------------------------- views, boxes, arrows

namespace {

// A straight arrow between two boxes, appended to the view.
std::unique_ptr<TArrowObject> AppendArrow(TZQRView *view, const std::string &id1, const std::string &id2) {
  auto arrow = As<TArrowObject>(view->AddChild("ARROW"));
  if (!arrow) return nullptr;
  arrow->SetStr("ID1", id1);
  arrow->SetStr("ID2", id2);
  arrow->SetInt("ARROWTYPE", 0);
  arrow->SetStr("CONTROLPOINTS", "");
  return arrow;
}

} // namespace

std::unique_ptr<TArrowObject> TZQRDataFactory::NewArrow(TZQRView *view, const std::string &id1,
                                                        const std::string &id2) {
  // CanAddArrow decides before anything is touched, so a refused arrow leaves the view unchanged.
  if (!view || !view->Model() || !view->CanAddArrow(id1, id2)) return nullptr;
  std::unique_ptr<TArrowObject> arrow;
  {
    // The element, its attributes and the checker's follow-up all fall under one guard, which ends
    // with the block, before the view is marked dirty.
    TUpdateGuard guard(view->Model());
    arrow = AppendArrow(view, id1, id2);
    if (!arrow) return nullptr;
    ZQRChecker().ArrowCreated(view, arrow.get());
  }
  view->SetDirty(true);
  return arrow;
}

void TZQRDataFactory::AddArrow(TZQRView *view, const std::string &id1, const std::string &id2) {
  NewArrow(view, id1, id2);
}

std::unique_ptr<TArrowObject> TZQRDataFactory::NewBindingArrow(TZQRView *view, const std::string &id1,
                                                               const std::string &id2, pugi::xml_node binding) {
  // The binding exists already, so neither CanAddArrow nor ArrowCreated is called; the arrow only
  // takes over its references. A binding with ACTION 2 and OID 17 gives an arrow with TYPE 2 and
  // REF 17, and a missing ACTION counts as 0.
  if (!view || !view->Model() || !binding || id1.empty() || id2.empty()) return nullptr;
  std::unique_ptr<TArrowObject> arrow;
  {
    TUpdateGuard guard(view->Model());
    arrow = AppendArrow(view, id1, id2);
    if (!arrow) return nullptr;
    // Tied as a drawn arrow is tied to the binding it matches: kind and
    // action first, so no hook touches the binding's split settings.
    SetStrAttr(arrow->Node(), "AREF", GetStrAttr(binding, "AREF"));
    SetIntAttr(arrow->Node(), "TYPE", GetIntAttr(binding, "ACTION", 0));
    SetStrAttr(arrow->Node(), "REF", GetStrAttr(binding, "OID"));
  }
  view->SetDirty(true);
  return arrow;
}

std::unique_ptr<TRefBoxObject> TZQRDataFactory::NewRefBox(TZQRView *view, const std::string &ref, int type) {
  if (!view) return nullptr;
  auto box = As<TRefBoxObject>(view->AddChild("RBOX"));
  if (!box) return nullptr;
  box->SetRef(ref);
  box->SetBoxType(type);
  return box;
}

std::unique_ptr<TZQRView> TZQRDataFactory::NewView(TZQRProcess *process, const std::string &name) {
  if (!process) return nullptr;
  // A given name goes straight to GetView and does not move the counter. A generated one, such as
  // DataFlow/4, is first made free in the VIEWS scope.
  if (!name.empty()) return process->GetView(name);
  pugi::xml_node views = Container(process, "VIEWS");
  std::string n = FreeName(views, FViews, [](int i) { return "DataFlow/" + std::to_string(i); });
  const bool current = ScopeCurrent(views);
  auto view = process->GetView(n);
  NoteAppended(views, n, current);
  ++FViews;
  return view;
}

void TZQRDataFactory::AddView(TZQRProcess *process, const std::string &name) { NewView(process, name); }

// ---------------------------------------------------------------- data flow

std::unique_ptr<TZQRConst> TZQRDataFactory::NewConst(TZQRProcess *process, const std::string &value) {
  if (!process) return nullptr;
  auto c = As<TZQRConst>(process->AddChild("CONST"));
  // The constant's value is kept in its NAME attribute. Equal constants are not looked for, so
  // each successful call adds another element.
  if (c) c->SetStr("NAME", value);
  return c;
}

std::unique_ptr<TZQRBindingAction> TZQRDataFactory::NewBindingAction(TZQRProcess *process) {
  if (!process) return nullptr;
  return As<TZQRBindingAction>(process->AddChild("BINDACTION"));
}

std::unique_ptr<TZQRBinding> TZQRDataFactory::NewBinding(TZQRProcess *process, const std::string &srcTID,
                                                         const std::string &srcPID, const std::string &destTID,
                                                         const std::string &destPID, int action, int srcTyp,
                                                         int destTyp) {
  if (!process) return nullptr;
  auto binding = As<TZQRBinding>(process->AddChild("BIND"));
  if (!binding) return nullptr;
  binding->SetSrcTID(srcTID);
  binding->SetSrcPID(srcPID);
  binding->SetSrcTyp(srcTyp);
  binding->SetDestTID(destTID);
  binding->SetDestPID(destPID);
  binding->SetDestTyp(destTyp);
  binding->SetInt("ACTION", action);
  // An explosive binding gets a settings element of its own, linked by OID. If that element cannot
  // be made, the binding is still returned, without the link.
  if (action == baExplosive) {
    if (auto options = NewBindingAction(process)) binding->SetActionRef(options->GetOID());
  }
  return binding;
}

// ---------------------------------------------------------------- parameters

std::unique_ptr<TZQRParameter> TZQRDataFactory::AddParam(TDataObject *owner, const std::string &box,
                                                         const std::string &name, const std::string &type,
                                                         const std::string &value) {
  // Names are looked up within one box, so an INBOX and an OUTBOX parameter may share a name. An
  // existing parameter is reused and its type and value are overwritten, which keeps repeated
  // calls from adding duplicates.
  if (!owner || (box != "INBOX" && box != "OUTBOX")) return nullptr;
  auto parameter = As<TZQRParameter>(owner->FindChildByName(box, "PARAM", name));
  if (!parameter) {
    parameter = As<TZQRParameter>(owner->AddChild(box));
    if (!parameter) return nullptr;
    parameter->SetStr("NAME", name);
  }
  parameter->SetType(type);
  parameter->SetValue(value);
  return parameter;
}

std::unique_ptr<TZQRSystemInterface> TZQRDataFactory::GetSystemInterface(TZQRProcess *process,
                                                                         const std::string &oid) {
  if (!process) return nullptr;
  // Looking first keeps one interface per OID, so CreateSystemInterfaces can be run again on a
  // process that already has them.
  if (auto found = process->FindSystemInterface(oid)) return found;
  return As<TZQRSystemInterface>(process->AddChild("SYSINTF", oid));
}

void TZQRDataFactory::CreateSystemInterfaces(TZQRProcess *process) {
  if (!process) return;
  for (const auto &intfDef : SystemInterfaces()) {
    auto intf = GetSystemInterface(process, intfDef.OID);
    // An interface that cannot be had is skipped and the remaining ones are still set up.
    if (!intf) continue;
    for (const char *name : intfDef.In) AddSystemParam(intf.get(), "INBOX", name);
    for (const char *name : intfDef.Out) AddSystemParam(intf.get(), "OUTBOX", name);
  }
}

TZQRDataFactory &ZQRDataFactory() {
  // Built on first use and shared by all callers, so numbering runs on from one process to the
  // next: after Activity4 in one, another starts at Activity5.
  static TZQRDataFactory factory;
  return factory;
}
