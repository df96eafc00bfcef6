/*
 * Turns the BIND elements of one process into text: a whiteboard list, task input lists, STORE
 * lists and the process's own mappings. The bindings are indexed lazily by task OID, and each is
 * resolved to names at most once per index. GenWhiteboard rebuilds that index and marks on its
 * entries which bindings share a target and through which variable they pass; the task lists then
 * read those marks. It therefore has to run first: without it, bindings that share an input are
 * written as direct reads and no whiteboard stores appear. The wording of each item comes from the
 * virtual hooks, while grouping, order and separators are decided here.
 */
#include "zqrgeneratordfw.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "model/base/dbg.h"
#include "model/base/utils.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"

namespace {

// Folds only A to Z, whatever the locale, so bytes of non-ASCII characters compare by their raw
// value.
inline unsigned char LowerASCII(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

} // namespace

// The first differing letter decides, then the shorter text, then the exact bytes. So "ab" sorts
// before "ABC" by length, and "Ab" before "ab" because only the byte comparison separates them.
bool ZQRNameLess(const std::string &a, const std::string &b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char ca = LowerASCII(static_cast<unsigned char>(a[i]));
    unsigned char cb = LowerASCII(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

void SortNamesUnique(std::vector<std::string> &names) {
  std::sort(names.begin(), names.end(), ZQRNameLess);
  // std::unique drops neighbours only, which is enough because the order places identical texts
  // side by side. "Ab" and "ab" differ in bytes, so both stay.
  names.erase(std::unique(names.begin(), names.end()), names.end());
}

// ---------------------------------------------------------------- set-up

TZQRGeneratorDFW::TZQRGeneratorDFW() = default;

// Defined out of line because the unique_ptr members need the complete TZQRBinding to delete it,
// and the header itself only forward-declares the class.
TZQRGeneratorDFW::~TZQRGeneratorDFW() = default;

void TZQRGeneratorDFW::SetProcess(TDataObject *process) {
  if (process && process->Valid())
    SetProcessNode(process->Model(), process->Node());
  else
    SetProcessNode(nullptr, pugi::xml_node());
}

// Switching the process drops everything derived from the previous one. Forgetting it clears the
// node and OID but leaves FModel as it was, so test HasProcess rather than Model to learn whether
// a process is set.
void TZQRGeneratorDFW::SetProcessNode(TDataModel *model, pugi::xml_node process) {
  Invalidate();
  FProcFedTargets.clear();
  FTask = pugi::xml_node();
  FTaskOID.clear();
  if (model && process) {
    FModel = model;
    FProcess = process;
    FProcessOID = GetStrAttr(FProcess, "OID");
  } else {
    FProcess = pugi::xml_node();
    FProcessOID.clear();
  }
}

// Resolved ends, fan-in marks and whiteboard names live in the entries of FBinds and go with them.
// References obtained earlier from Binding, BindingsInto or BindingsFrom must not be used after
// this.
void TZQRGeneratorDFW::Invalidate() {
  FIndexed = false;
  FBinds.clear();
  FInto.clear();
  FFrom.clear();
}

void TZQRGeneratorDFW::EnsureIndex() {
  if (FIndexed) return;
  // Set before the process check, so that having no process also counts as indexed and leaves an
  // empty index.
  FIndexed = true;
  if (!FProcess) return;
  pugi::xml_node dataflow = FProcess.child("DATAFLOW");
  size_t count = 0;
  for (pugi::xml_node b = dataflow.child("BIND"); b; b = b.next_sibling("BIND")) ++count;
  FBinds.reserve(count);
  FInto.reserve(count);
  FFrom.reserve(count);
  for (pugi::xml_node b = dataflow.child("BIND"); b; b = b.next_sibling("BIND")) {
    TBindEntry e;
    e.Info.Node = b;
    // One pass over the attributes: this runs for every binding of a process.
    // The first of a repeated attribute counts, as a lookup by name finds it.
    std::string *fields[] = {&e.Info.OID, &e.Info.SrcTID, &e.Info.SrcPID, &e.Info.DestTID, &e.Info.DestPID};
    static const char *const names[] = {"OID", "SRCTID", "SRCPID", "DESTTID", "DESTPID"};
    // Bit k is set once names[k] has been taken: after OID and DESTTID the mask is 1 + 8 = 9, and
    // a second OID is then ignored.
    unsigned seen = 0;
    for (pugi::xml_attribute a = b.first_attribute(); a; a = a.next_attribute())
      for (unsigned k = 0; k < 5; ++k)
        if (!(seen & (1u << k)) && std::strcmp(a.name(), names[k]) == 0) {
          *fields[k] = a.value();
          seen |= 1u << k;
          break;
        }
    e.Info.Action = GetIntAttr(b, "ACTION", 0);
    // The position the entry is about to get. Both maps store positions rather than pointers, and
    // appending in document order keeps each list in document order.
    size_t index = FBinds.size();
    FInto[e.Info.DestTID].push_back(index);
    FFrom[e.Info.SrcTID].push_back(index);
    FBinds.push_back(std::move(e));
  }
}

size_t TZQRGeneratorDFW::BindingCount() {
  EnsureIndex();
  return FBinds.size();
}

// Uses at(), so an index out of range throws std::out_of_range instead of reading past the
// entries.
TZQRGeneratorDFW::TBindEntry &TZQRGeneratorDFW::Entry(size_t index) {
  EnsureIndex();
  return FBinds.at(index);
}

const TZQRGeneratorDFW::TBindInfo &TZQRGeneratorDFW::Binding(size_t index) { return Entry(index).Info; }

const std::vector<size_t> &TZQRGeneratorDFW::BindingsInto(const std::string &taskOID) {
  EnsureIndex();
  auto it = FInto.find(taskOID);
  return it == FInto.end() ? FNone : it->second;
}

const std::vector<size_t> &TZQRGeneratorDFW::BindingsFrom(const std::string &taskOID) {
  EnsureIndex();
  auto it = FFrom.find(taskOID);
  return it == FFrom.end() ? FNone : it->second;
}

// Indexing FBinds directly is fine here because BindingsInto has already built the index its
// positions come from.
long TZQRGeneratorDFW::FirstExplosiveInto(const std::string &taskOID) {
  for (size_t i : BindingsInto(taskOID))
    if (FBinds[i].Info.Action == baExplosive) return static_cast<long>(i);
  return -1;
}

namespace {

// A wrapper of the model's binding class, made again when the model let go
// of the old one (it detaches every wrapper when its document is replaced).
TZQRBinding *Rebind(std::unique_ptr<TZQRBinding> &wrapper, TDataModel *model, pugi::xml_node node) {
  if (!wrapper || wrapper->Model() != model) wrapper = std::make_unique<TZQRBinding>(model);
  wrapper->SetNode(node);
  return wrapper.get();
}

} // namespace

// The next call points the same wrapper at another element, so a hook must not keep the pointer.
// Resolution works on FSolveBinding instead, which leaves the object prepared for a hook on its
// own binding.
TZQRBinding *TZQRGeneratorDFW::BindingObject(size_t index) {
  return Rebind(FHookBinding, FModel, Entry(index).Info.Node);
}

// Failures are remembered as well as successes, so a binding that does not resolve is not tried
// again until the index is rebuilt. For the same reason, switching on SetFillEnds has no effect on
// entries already solved.
bool TZQRGeneratorDFW::ResolveEntry(size_t index) {
  TBindEntry &e = Entry(index);
  if (e.Solved) return e.Ok;
  e.Solved = true;
  TZQRBinding *binding = Rebind(FSolveBinding, FModel, e.Info.Node);
  e.Ok = ZQRChecker().SolveBinding(binding, e.Ends);
  // Drops whatever a failed attempt may have filled in, so callers of Resolve get default ends
  // together with false.
  if (!e.Ok) e.Ends = TZQRBindingEnds();
  if (e.Ok && FFillEnds && (binding->GetSrc().empty() || binding->GetDest().empty()))
    binding->SetSrcDest(e.Ends.SrcTask + ":" + e.Ends.SrcParam + ":" + e.Ends.SrcType,
                        e.Ends.DestTask + ":" + e.Ends.DestParam + ":" + e.Ends.DestType);
  return e.Ok;
}

bool TZQRGeneratorDFW::Resolve(size_t index, TZQRBindingEnds &ends) {
  bool ok = ResolveEntry(index);
  ends = FBinds[index].Ends;
  return ok;
}

// Key of FProcFedTargets. GenWhiteboard writes it and the list methods look it up, so both sides
// must build it here.
std::string TZQRGeneratorDFW::TargetTriple(const TZQRBindingEnds &ends) {
  return ends.DestTask + ":" + ends.DestParam + ":" + ends.DestType;
}

const std::string *TZQRGeneratorDFW::ProcFedSource(const std::string &triple) const {
  auto it = FProcFedTargets.find(triple);
  return it == FProcFedTargets.end() ? nullptr : &it->second;
}

void TZQRGeneratorDFW::AddStore(const std::string &item) {
  if (!FFirst) FStoreText += FSeparator;
  FStoreText += item;
  FFirst = false;
}

std::string TZQRGeneratorDFW::JoinNames() {
  std::string out;
  for (size_t i = 0; i < FNames.size(); ++i) {
    if (i) out += FSeparator;
    out += FNames[i];
  }
  return out;
}

// ---------------------------------------------------------------- lists

std::string TZQRGeneratorDFW::GenWhiteboard() {
  if (!FProcess) return {};
  // A fresh scan: the lists below drive the task lists of this process.
  Invalidate();
  EnsureIndex();
  FNames.clear();
  FProcFedTargets.clear();

  // Bindings are grouped by their target (task, parameter, kind), not by the
  // key text: "a_b"."c" and "a"."b_c" share a key but are different inputs.
  struct TGroup {
    std::string Key;
    std::vector<size_t> Members;
    bool ProcFed = false;
  };
  std::unordered_map<std::string, TGroup> groups;
  std::vector<TGroup *> order;
  for (size_t i = 0; i < FBinds.size(); ++i) {
    if (!ResolveEntry(i)) continue;
    const TZQRBindingEnds &e = FBinds[i].Ends;
    // Bindings into the process's own outputs need no variable: GenTaskStores and GenProcessStores
    // write them straight to the output's name.
    if (e.DestTask == "PROC") continue;
    std::string key = KeyName(BindingObject(i), e.DestTask, e.DestParam);
    const TBindInfo &info = FBinds[i].Info;
    // The \x01 between the parts keeps different targets apart: without it, "a" + "bc" and "ab" +
    // "c" would give the same text.
    std::string target = info.DestTID + '\x01' + info.DestPID + '\x01' + GetStrAttr(info.Node, "DESTTYP");
    auto [it, added] = groups.try_emplace(target);
    TGroup &group = it->second;
    if (added) {
      group.Key = key;
      // Pointers to unordered_map elements survive rehashing, so they can be kept while groups are
      // still being added. The vector also fixes the order of first appearance, which the map
      // lacks and the numbering of names below depends on.
      order.push_back(&group);
    }
    group.Members.push_back(i);
    if (e.SrcTask == "PROC") {
      group.ProcFed = true;
      // emplace keeps an existing entry, so when several process inputs feed one target, the first
      // in document order is the one used.
      FProcFedTargets.emplace(TargetTriple(e), e.SrcParam);
    }
  }

  // Each fan-in group gets a whiteboard variable of its own. The process's
  // parameters keep their names; a group whose key is taken (another target
  // with the same key, or a parameter) gets the first free "<key>_<n>".
  // Names are compared without regard to case, as the server does.
  std::unordered_set<std::string> taken;
  for (const char *box : {"INBOX", "OUTBOX"})
    for (pugi::xml_node p = FProcess.child(box).child("PARAM"); p; p = p.next_sibling("PARAM"))
      taken.insert(LowerCase(GetStrAttr(p, "NAME")));
  for (TGroup *group : order) {
    // A target with one source is no fan-in: its entry stays unmarked and the input reads the
    // source directly.
    if (group->Members.size() < 2) continue;
    std::string name;
    // A group fed by a process input gets no variable and an empty WBName. Its other sources store
    // into that process parameter's name, which is on the whiteboard list already.
    if (!group->ProcFed) {
      name = group->Key;
      // insert both tests and reserves the name. With the key T1_X already taken, n = 2 tries
      // T1_X_2, and if that is taken too, T1_X_3.
      for (int n = 2; !taken.insert(LowerCase(name)).second; ++n) name = group->Key + "_" + std::to_string(n);
      FNames.push_back(name);
    }
    for (size_t i : group->Members) {
      FBinds[i].Fanin = true;
      FBinds[i].WBName = name;
    }
  }

  for (const char *box : {"INBOX", "OUTBOX"})
    for (pugi::xml_node p = FProcess.child(box).child("PARAM"); p; p = p.next_sibling("PARAM")) {
      std::string name = GetStrAttr(p, "NAME");
      if (!name.empty()) FNames.push_back(name);
    }

  SortNamesUnique(FNames);
  std::string out;
  for (size_t i = 0; i < FNames.size(); ++i) {
    if (i) out += FSeparator;
    out += QuoteName(FNames[i]);
  }
  return out;
}

std::string TZQRGeneratorDFW::GenTaskInputs(TDataObject *task) {
  return task ? GenTaskInputs(task->Node()) : std::string();
}

std::string TZQRGeneratorDFW::GenTaskInputs(pugi::xml_node task) {
  if (!FProcess || !task) return {};
  FTask = task;
  FTaskOID = GetStrAttr(task, "OID");
  FNames.clear();
  // Each binding takes one of four forms: a constant, a direct read, a read of the process input
  // through WB, or a read of the group's variable.
  for (size_t i : BindingsInto(FTaskOID)) {
    if (!ResolveEntry(i)) continue;
    const TBindEntry &b = FBinds[i];
    const TZQRBindingEnds &e = b.Ends;
    TZQRBinding *object = BindingObject(i);
    if (b.Info.SrcTID == ConstTaskID) {
      FNames.push_back(ConstInput(object, e.DestParam));
    } else if (!b.Fanin) {
      FNames.push_back(TaskInput(object, e.DestTask, e.DestParam, e.SrcTask, e.SrcParam));
    } else if (const std::string *source = ProcFedSource(TargetTriple(e))) {
      // The target reads the process input from the whiteboard.
      FNames.push_back(TaskInput(object, e.DestTask, e.DestParam, "WB", *source));
    } else {
      FWBName = b.WBName;
      FNames.push_back(WhiteboardInput(object, e.DestTask, e.DestParam));
    }
  }
  // This also merges fan-in: two sources of input X both produce "X = WB.T1_X", and the target
  // must list that mapping once.
  SortNamesUnique(FNames);
  return JoinNames();
}

std::string TZQRGeneratorDFW::GenTaskStores(TDataObject *task) {
  return task ? GenTaskStores(task->Node()) : std::string();
}

std::string TZQRGeneratorDFW::GenTaskStores(pugi::xml_node task) {
  FStoreText.clear();
  FFirst = true;
  if (!FProcess || !task) return {};
  FTask = task;
  FTaskOID = GetStrAttr(task, "OID");
  // Stores keep document order and are not sorted or merged, unlike the inputs.
  for (size_t i : BindingsFrom(FTaskOID)) {
    const TBindEntry &b = FBinds[i];
    bool intoProcess = b.Info.DestTID == FProcessOID;
    // Outside fan-in groups the target reads the source task directly.
    if (!intoProcess && !b.Fanin) continue;
    // Resolved only after the test above, so bindings that write no store cost no resolution here.
    if (!ResolveEntry(i)) continue;
    const TZQRBindingEnds &e = b.Ends;
    TZQRBinding *object = BindingObject(i);
    if (intoProcess) {
      AddStore(Store(object, e.SrcTask, e.SrcParam, e.DestTask, e.DestParam));
    } else if (const std::string *source = ProcFedSource(TargetTriple(e))) {
      AddStore(Store(object, e.SrcTask, e.SrcParam, "WB", *source));
    } else {
      FWBName = b.WBName;
      AddStore(WhiteboardStore(object, e.SrcTask, e.SrcParam, e.DestTask, e.DestParam));
    }
  }
  return FStoreText;
}

std::string TZQRGeneratorDFW::GenProcessStores() {
  FStoreText.clear();
  if (!FProcess) return {};
  EnsureIndex();
  for (size_t i = 0; i < FBinds.size(); ++i) {
    if (!ResolveEntry(i)) continue;
    const TBindEntry &b = FBinds[i];
    const TZQRBindingEnds &e = b.Ends;
    // Both ends on the process means no task carries the value, so neither task list would mention
    // this mapping.
    if (e.SrcTask == "PROC" && e.DestTask == "PROC") {
      if (!FStoreText.empty()) FStoreText += FSeparator;
      FStoreText += ProcessStore(BindingObject(i), e.SrcParam, e.DestParam);
    }
    if (b.Fanin && e.SrcTask == "PROC" && ProcFedSource(TargetTriple(e)))
      FStoreText += TaskInput(BindingObject(i), e.DestTask, e.DestParam, e.SrcTask, e.SrcParam);
  }
  return FStoreText;
}

// ---------------------------------------------------------------- hooks

std::string TZQRGeneratorDFW::KeyName(TZQRBinding *, const std::string &destTask, const std::string &destParam) {
  return Fmt("%s_%s", destTask, destParam);
}

// A null binding yields an empty constant, as in X = "".
std::string TZQRGeneratorDFW::ConstInput(TZQRBinding *binding, const std::string &destParam) {
  std::string value = binding ? binding->GetConstValue() : std::string();
  return Fmt("%s = \"%s\"", destParam, value);
}

// With a = "X", b = "T1" and c = "Y" this gives "X = T1.Y"; for a process-fed group b is "WB". The
// target task is passed for overriding classes and not used here.
std::string TZQRGeneratorDFW::TaskInput(TZQRBinding *, const std::string &, const std::string &a,
                                        const std::string &b, const std::string &c) {
  return Fmt("%s = %s.%s", a, b, c);
}

// The variable's name is not a parameter: the caller sets FWBName just before the call, and
// overrides read it through WhiteboardName().
std::string TZQRGeneratorDFW::WhiteboardInput(TZQRBinding *, const std::string &, const std::string &destParam) {
  return Fmt("%s = WB.%s", destParam, FWBName);
}

std::string TZQRGeneratorDFW::Store(TZQRBinding *, const std::string &, const std::string &a, const std::string &,
                                    const std::string &c) {
  return Fmt("%s > %s", a, c);
}

// Relies on FWBName in the same way; GenTaskStores sets it for each binding. The name must match
// the one the reading side uses, which holds because both take it from the group's WBName.
std::string TZQRGeneratorDFW::WhiteboardStore(TZQRBinding *, const std::string &, const std::string &srcParam,
                                              const std::string &, const std::string &) {
  return Fmt("%s > %s", srcParam, FWBName);
}

std::string TZQRGeneratorDFW::QuoteName(const std::string &name) { return "\"" + name + "\""; }

std::string TZQRGeneratorDFW::ProcessStore(TZQRBinding *, const std::string &srcParam,
                                           const std::string &destParam) {
  return Fmt("%s > %s", srcParam, destParam);
}
