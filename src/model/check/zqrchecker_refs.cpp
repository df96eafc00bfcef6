/*
 * Keeps references consistent when programs, parameters or resources are renamed or deleted,
 * answers membership and host queries for resource groups, imports programs from another file and
 * builds a process that runs one program. The work is done on pugixml nodes, and model wrappers
 * are fetched where a deletion or a setter needs them. The deleting handlers gather the matching
 * elements first and change them afterwards; they read the OID from the object itself, so they
 * must run while its element still exists. Apart from the view services held for the test process,
 * the checkers keep no state between calls.
 */
#include "zqrchecker_refs.h"

#include <cstring>
#include <exception>
#include <unordered_map>
#include <unordered_set>

#include "model/base/dbg.h"
#include "model/base/utils.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrprogram.h"
#include "model/zqr/zqrresource.h"
#include "model/zqr/zqrview.h"
#include "zqrchecker_binding.h"

namespace {

std::string OIDOf(pugi::xml_node n) { return GetStrAttr(n, "OID"); }

bool IsTag(pugi::xml_node n, const char *tag) {
  return n && n.type() == pugi::node_element && std::strcmp(n.name(), tag) == 0;
}

// Returns a snapshot of the direct children with that tag, so callers may delete or add elements
// while they loop over the result. A missing owner or container gives an empty list, because
// pugixml answers lookups on a null node with another null node.
std::vector<pugi::xml_node> Children(pugi::xml_node owner, const char *container, const char *tag) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node x = owner.child(container).child(tag); x; x = x.next_sibling(tag)) out.push_back(x);
  return out;
}

std::string Placeholder(const std::string &name) { return Fmt("%%%s%%", name); }

// Scans once from left to right and resumes behind each match, so text that was just inserted is
// not searched again. Renaming a to ab therefore ends, even where the new text contains the old
// one.
std::string ReplaceAll(const std::string &text, const std::string &from, const std::string &to) {
  // An empty search text would match at every position without moving start forward, and the loop
  // would not end.
  if (from.empty()) return text;
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t p = text.find(from, start);
    if (p == std::string::npos) break;
    out.append(text, start, p - start);
    out += to;
    start = p + from.size();
  }
  out.append(text, start, std::string::npos);
  return out;
}

// Deletes each element through the model (hooks run), skipping any that an
// earlier deletion's hooks already removed.
void DeleteNodes(TDataModel *model, const std::vector<pugi::xml_node> &nodes, pugi::xml_node root) {
  for (pugi::xml_node n : nodes) {
    bool inTree = false;
    for (pugi::xml_node p = n; p; p = p.parent())
      if (p == root) {
        inTree = true;
        break;
      }
    if (!inTree) continue;
    // An element for which the model yields no wrapper is passed over and stays in the document.
    if (TDataObjectPtr w = model->ObjectForNode(n)) model->DeleteObject(w.get());
  }
}

} // namespace

// ---------------------------------------------------------------- programs

std::string TZQRProgramChecker::PlaceholderList(pugi::xml_node program) {
  std::string list;
  // Placeholders follow the document order of the inputs, each with a leading blank, so the result
  // can be appended directly to a command. No inputs give an empty string.
  for (pugi::xml_node p : Children(program, "INBOX", "PARAM")) {
    list += ' ';
    list += Placeholder(GetStrAttr(p, "NAME"));
  }
  return list;
}

std::string TZQRProgramChecker::RebuildCommand(const std::string &command, const std::string &placeholders,
                                               bool replace) {
  size_t percent = command.find('%');
  // A command without any percent sign gets the list appended whatever replace says: "run" with "
  // %a% %b%" becomes "run %a% %b%".
  if (percent == std::string::npos) return command + placeholders;
  if (!replace) return command;
  // The list brings its own leading blank: blanks before the old placeholders
  // are not doubled.
  std::string head = command.substr(0, percent);
  while (!head.empty() && head.back() == ' ') head.pop_back();
  // Everything from the first percent sign on is dropped, fixed text included: "run -f %x% -v"
  // with " %a%" becomes "run -f %a%".
  return head + placeholders;
}

void TZQRProgramChecker::UpdateCommandParams(TZQRProgram *program, bool replace) {
  if (!program || !program->Node()) return;
  std::string list = PlaceholderList(program->Node());
  for (pugi::xml_node method : Children(program->Node(), "ACCESS", "METHOD")) {
    std::string cmd = GetStrAttr(method, "CMD");
    std::string updated = RebuildCommand(cmd, list, replace);
    // The attribute is written only when the text differs, while Changed below is called once per
    // request even if no command was altered.
    if (updated != cmd) SetStrAttr(method, "CMD", updated);
  }
  program->Changed();
}

void TZQRProgramChecker::ParameterNameChanged(TZQRProgram *program, TZQRParameter *parameter,
                                              const std::string &oldName, const std::string &newName) {
  // An unnamed parameter (a grid row just made) has no placeholder; "%%" in a
  // command is a literal percent sign, not one to rename.
  if (!program || !parameter || !program->Node() || oldName.empty() || oldName == newName) return;
  // The percent signs on both sides are part of the search text, so renaming a leaves %ab% and a
  // plain letter a in the command alone.
  std::string from = Placeholder(oldName);
  std::string to = Placeholder(newName);
  for (pugi::xml_node method : Children(program->Node(), "ACCESS", "METHOD")) {
    std::string cmd = GetStrAttr(method, "CMD");
    std::string updated = ReplaceAll(cmd, from, to);
    if (updated != cmd) SetStrAttr(method, "CMD", updated);
  }
}

// Works in two passes: the first collects the activities that run the program, the second clears
// their program through the model object. The program's OID and name are read up front for the
// comparison.
void TZQRProgramChecker::ProgramDeleting(TZQRProgram *program) {
  if (!program || !program->Model() || !program->Node()) return;
  TDataModel *model = program->Model();
  std::string oid = program->GetOID();
  std::string name = program->GetName();
  pugi::xml_node root = model->DocumentElement();
  std::vector<pugi::xml_node> runners;
  for (pugi::xml_node proc : Children(root, "PROCS", "PROC")) {
    for (pugi::xml_node task : Children(proc, "TASKS", "ACTIVITY")) {
      std::string id = GetStrAttr(task, "PROGRAMID");
      // Linked by OID; an activity that never resolved is matched by name.
      bool runs = !oid.empty() && id == oid;
      // The name alone is not enough, since two programs may share it. An activity whose name
      // matches but whose reference resolves to some program under another OID is left as it is.
      if (!runs && GetStrAttr(task, "PROGRAM") == name && !name.empty()) {
        TDataObjectPtr w = model->ObjectForNode(task);
        auto *a = dynamic_cast<TZQRActivity *>(w.get());
        runs = a && !a->GetReference();
      }
      if (runs) runners.push_back(task);
    }
  }
  for (pugi::xml_node task : runners) {
    TDataObjectPtr w = model->ObjectForNode(task);
    // An empty name is how the reference is dropped; the activity itself stays in its process.
    if (auto *a = dynamic_cast<TZQRActivity *>(w.get())) a->SetProgram(std::string());
  }
}

// ---------------------------------------------------------------- parameters

void TZQRParamChecker::ParameterDeleting(TZQRParameter *parameter) {
  if (!parameter || !parameter->Model() || !parameter->Node()) return;
  TDataModel *model = parameter->Model();
  pugi::xml_node root = model->DocumentElement();
  std::string oid = parameter->GetOID();
  if (oid.empty()) return;
  // A parameter sits in a box container inside its owner, hence two steps up. If either parent is
  // missing the node is null, IsTag fails on it and the handler returns.
  pugi::xml_node owner = parameter->Node().parent().parent();
  if (!IsTag(owner, "PROC") && !IsTag(owner, "PROGRAM") && !IsTag(owner, "SYSINTF")) return;
  // Any process may show the parameter: a program's in its activities' boxes,
  // a process's in its own process boxes and in the boxes of the sub-process
  // tasks that call it, a system parameter in its process. OIDs are unique,
  // so every view is searched.
  std::vector<pugi::xml_node> processes = Children(root, "PROCS", "PROC");
  std::vector<pugi::xml_node> doomed;
  for (pugi::xml_node proc : processes) {
    for (pugi::xml_node view : Children(proc, "VIEWS", "VIEW")) {
      // Control-flow views are left out of the search; the boxes to remove are looked for in the
      // other views.
      if (IsControlFlowViewName(GetStrAttr(view, "NAME"))) continue;
      // Parameter boxes are the second level: a top-level box holds them in its own BOXES
      // container. A top-level box is not compared, even if its REF equals the OID.
      for (pugi::xml_node box : Children(view, "BOXES", "RBOX"))
        for (pugi::xml_node inner : Children(box, "BOXES", "RBOX"))
          if (GetStrAttr(inner, "REF") == oid) doomed.push_back(inner);
    }
  }
  DeleteNodes(model, doomed, root);
}

// ---------------------------------------------------------------- resources

void TZQRResourceChecker::ResourceDeleting(TZQRResource *resource) {
  if (!resource || !resource->Model() || !resource->Node()) return;
  TDataModel *model = resource->Model();
  pugi::xml_node root = model->DocumentElement();
  std::string oid = resource->GetOID();
  // Without this test an empty OID would equal the missing REF of entries that name their member
  // by NAME, and those would be deleted.
  if (oid.empty()) return;
  std::vector<pugi::xml_node> doomed;
  for (pugi::xml_node group : Children(root, "RESOURCES", "GROUP"))
    for (pugi::xml_node item : Children(group, "RESITEMS", "RES"))
      if (GetStrAttr(item, "REF") == oid) doomed.push_back(item);
  DeleteNodes(model, doomed, root);
}

namespace {
// Whether the group lists the resource as a member (by OID; an entry without
// REF names its member by NAME).
bool IsMember(pugi::xml_node group, pugi::xml_node resource) {
  std::string oid = OIDOf(resource);
  std::string name = GetStrAttr(resource, "NAME");
  for (pugi::xml_node item : Children(group, "RESITEMS", "RES")) {
    std::string ref = GetStrAttr(item, "REF");
    // An entry with a REF is judged by the OID alone, even if its NAME would match. The test for
    // an empty name keeps an unnamed resource from matching an unnamed entry.
    if (ref.empty() ? (!name.empty() && GetStrAttr(item, "NAME") == name) : ref == oid) return true;
  }
  return false;
}

// The group and every group that holds it, directly or through others: adding
// any of them to the group would close a ring of memberships.
std::unordered_set<pugi::xml_node_struct *> GroupAndHolders(pugi::xml_node root, pugi::xml_node group) {
  // Builds the reverse relation, from a member to the groups listing it, and walks it outward from
  // the given group. If A lists B and B lists C, then for C the holders are B and then A, and the
  // result is C, B and A.
  std::unordered_map<std::string, pugi::xml_node> byOID, byName;
  std::vector<pugi::xml_node> groups;
  for (pugi::xml_node x : Children(root, "RESOURCES", "GROUP")) {
    groups.push_back(x);
    // With emplace the first group in document order wins when two share an OID or a name; later
    // ones are still examined as holders through the groups list.
    byOID.emplace(OIDOf(x), x);
    byName.emplace(GetStrAttr(x, "NAME"), x);
  }
  // Member group -> the groups listing it.
  std::unordered_map<pugi::xml_node_struct *, std::vector<pugi::xml_node>> holders;
  for (pugi::xml_node x : groups)
    for (pugi::xml_node item : Children(x, "RESITEMS", "RES")) {
      std::string ref = GetStrAttr(item, "REF");
      auto &index = ref.empty() ? byName : byOID;
      auto it = index.find(ref.empty() ? GetStrAttr(item, "NAME") : ref);
      // Entries that name a host or an unknown group are not found in the index and add nothing.
      // The internal node pointer serves as the key because it identifies the element itself.
      if (it != index.end()) holders[it->second.internal_object()].push_back(x);
    }
  std::unordered_set<pugi::xml_node_struct *> found{group.internal_object()};
  std::vector<pugi::xml_node> todo{group};
  while (!todo.empty()) {
    pugi::xml_node member = todo.back();
    todo.pop_back();
    auto it = holders.find(member.internal_object());
    if (it == holders.end()) continue;
    // A group is queued only when it is new in the found set, so the walk also ends if the
    // document already contains a ring of memberships.
    for (pugi::xml_node holder : it->second)
      if (found.insert(holder.internal_object()).second) todo.push_back(holder);
  }
  return found;
}
} // namespace

void TZQRResourceChecker::GetAddableGroups(TRootDataObject *root, TZQRNodeList &list, TDataObject *group) {
  list.clear();
  if (!root) return;
  pugi::xml_node g = group ? group->Node() : pugi::xml_node();
  std::unordered_set<pugi::xml_node_struct *> excluded;
  // The set is computed once before the loop; it includes the group itself, which keeps a group
  // from being offered as its own member.
  if (g) excluded = GroupAndHolders(root->Node(), g);
  for (pugi::xml_node x : Children(root->Node(), "RESOURCES", "GROUP")) {
    if (g && (excluded.count(x.internal_object()) || IsMember(g, x))) continue;
    list.emplace_back(GetStrAttr(x, "NAME"), x);
  }
}

void TZQRResourceChecker::GetAddableHosts(TRootDataObject *root, TZQRNodeList &list, TDataObject *group) {
  list.clear();
  if (!root) return;
  pugi::xml_node g = group ? group->Node() : pugi::xml_node();
  // Hosts hold no members here, so no ring can arise and the test for present membership is
  // enough.
  for (pugi::xml_node x : Children(root->Node(), "RESOURCES", "HOST")) {
    if (g && IsMember(g, x)) continue;
    list.emplace_back(GetStrAttr(x, "NAME"), x);
  }
}

void TZQRResourceChecker::CountHostsUp(TRootDataObject *root, int &up, int &total) {
  // Both counters are set before the root is tested, so a null root yields 0 of 0 rather than the
  // caller's old values.
  up = 0;
  total = 0;
  if (!root) return;
  for (pugi::xml_node host : Children(root->Node(), "RESOURCES", "HOST")) {
    ++total;
    if (GetStrAttr(host, "STATE") == "UP") ++up;
  }
}

// ---------------------------------------------------------------- program import

namespace {
// The number of an OID made of the element's tag and a decimal number.
bool OIDNumber(pugi::xml_node n, long long &number) {
  // PROGRAM12 on a PROGRAM element gives 12; PROGRAM without digits, PROGRAM1x and an OID with
  // another prefix are refused. On refusal number is left untouched.
  std::string oid = OIDOf(n);
  size_t len = std::strlen(n.name());
  if (oid.size() <= len || oid.compare(0, len, n.name()) != 0) return false;
  long long v = 0;
  for (size_t i = len; i < oid.size(); ++i) {
    if (oid[i] < '0' || oid[i] > '9') return false;
    v = v * 10 + (oid[i] - '0');
    // The bound is tested after each digit, so v cannot overflow however long the digit string is.
    if (v > 1000000000LL) return false;
  }
  number = v;
  return true;
}
} // namespace

// Loads the file into a separate model and carries its programs over one at a time through the
// clipboard. A program keeps its OIDs if none of them is taken, otherwise all its non-empty OIDs
// are redrawn. The model's ID counter is raised along the way and at the end, so that later draws
// do not repeat imported numbers.
int TZQRImportProgramChecker::ImportPrograms(TRootDataObject *root, const std::string &fileName) {
  if (!root || !root->Model() || !root->Node()) return 0;
  TDataModel *model = root->Model();
  TZQRDataModel source;
  bool loaded = false;
  try {
    // A false result and an exception are treated alike: both are logged and end the import before
    // the document is touched.
    loaded = source.LoadFromFile(fileName);
  } catch (const std::exception &) {
    loaded = false;
  }
  if (!loaded || !source.DocumentElement()) {
    Dbg().Log("Error while importing: " + fileName);
    return 0;
  }

  TClipboardXML clipboard;
  int imported = 0;
  // Highest number among the OIDs taken over unchanged. It starts at -1 so that a kept number 0
  // also counts.
  long long highestKept = -1;
  pugi::xml_node programs = root->GetContainer("PROGRAMS");
  for (pugi::xml_node program : Children(source.DocumentElement(), "PROGRAMS", "PROGRAM")) {
    // OIDs that the document already uses would make references ambiguous:
    // such a program is given fresh ones.
    std::vector<pugi::xml_node> elements;
    AppendElementsPostOrder(program, elements);
    bool collides = false;
    for (pugi::xml_node e : elements) {
      std::string oid = OIDOf(e);
      if (!oid.empty() && model->FindNodeByOID(oid)) {
        collides = true;
        break;
      }
    }
    if (collides) {
      // Renumbered in the loaded copy, so only fresh OIDs enter the document;
      // numbers kept from earlier programs of the file are not drawn again.
      if (highestKept >= model->GetMaxID() && highestKept < 1000000000LL)
        model->SetMaxID(static_cast<int>(highestKept) + 1);
      for (pugi::xml_node e : elements)
        if (!OIDOf(e).empty()) SetStrAttr(e, "OID", model->DrawNewOID(e.name()));
    }
    TDataObjectPtr wrapper = source.ObjectForNode(program);
    if (!wrapper) continue;
    clipboard.Copy(wrapper.get());
    if (!clipboard.Paste(root)) continue;
    // The copy is read back as the last child of PROGRAMS, so this relies on Paste appending
    // there. If the last child has another tag, the program is not counted.
    pugi::xml_node pasted = programs.last_child();
    if (!IsTag(pasted, "PROGRAM")) continue;
    ++imported;
    // OIDs of a renumbered program came from the model's own counter, so only unchanged ones have
    // to be recorded.
    if (!collides) {
      std::vector<pugi::xml_node> copied;
      AppendElementsPostOrder(pasted, copied);
      for (pugi::xml_node e : copied) {
        long long n = 0;
        if (OIDNumber(e, n) && n > highestKept) highestKept = n;
      }
    }
  }

  int sourceMax = source.GetMaxID();
  if (sourceMax > 0 && sourceMax > model->GetMaxID()) model->SetMaxID(sourceMax);
  // Kept numbers stay below the counter whatever the file claimed.
  if (highestKept >= model->GetMaxID() && highestKept < 1000000000LL)
    model->SetMaxID(static_cast<int>(highestKept) + 1);
  // One notification covers the whole import; it is sent once the file was loaded, even if no
  // program came across.
  root->NotifyChanged();
  return imported;
}

// ---------------------------------------------------------------- test process

namespace {
pugi::xml_node FindProcessByName(pugi::xml_node root, const std::string &name) {
  for (pugi::xml_node proc : Children(root, "PROCS", "PROC"))
    if (GetStrAttr(proc, "NAME") == name) return proc;
  return {};
}

pugi::xml_node FindTopBoxOfType(pugi::xml_node view, int type) {
  for (pugi::xml_node box : Children(view, "BOXES", "RBOX"))
    if (GetIntAttr(box, "TYPE", 0) == type) return box;
  return {};
}

// Accepts a null container and then finds nothing, so a missing input or output box of the process
// leads to missing arrows rather than a failure.
pugi::xml_node FindNestedByRefName(pugi::xml_node container, const std::string &label) {
  if (!container) return {};
  for (pugi::xml_node inner : Children(container, "BOXES", "RBOX"))
    if (GetStrAttr(inner, "REFNAME") == label) return inner;
  return {};
}
} // namespace

// Creates process, activity, view and boxes in that order, since each step needs the object made
// before it, and draws the arrows last. The whole build runs inside one model update that is
// closed on success and on failure.
void TZQRTestProgramChecker::MakeTestProcess(TZQRProgram *program, std::string &processName) {
  if (!program || !program->Model() || !program->Node()) return;
  TDataModel *model = program->Model();
  TDataObjectPtr rootObject = model->ObjectForNode(model->DocumentElement());
  if (!rootObject) return;
  std::string programName = program->GetName();

  // Declared ahead of the closing lambda, which captures them by reference: it tidies up whichever
  // of the two exist when it runs.
  std::unique_ptr<TZQRProcess> process;
  std::unique_ptr<TZQRView> view;

  model->BeginUpdate();
  // Closes the bracket the same way whether the build ran through or failed.
  auto finish = [&]() {
    // Errors while tidying are logged and not passed on, so EndUpdate is reached and the exception
    // that caused a failed build is not replaced by another.
    try {
      if (process) TZQRProcessChecker::ClearDerivedAttributes(process->Node());
      if (view && view->Node()) {
        view->Changed();
        if (FServices.SyncViewIfDirty) FServices.SyncViewIfDirty(view.get());
      }
    } catch (const std::exception &e) {
      Dbg().Log(std::string("MakeTestProcess: ") + e.what());
    }
    model->EndUpdate(true);
  };

  try {
    // For a program Copy and an empty name this gives Test_Copy. Only a name passed in by the
    // caller may replace an existing process.
    std::string name = processName.empty() ? "Test_" + programName : processName;
    pugi::xml_node existing = FindProcessByName(model->DocumentElement(), name);
    if (existing) {
      if (processName.empty()) throw EZQRChecker(Fmt("Process \"%s\" already exists.", name));
      if (TDataObjectPtr old = model->ObjectForNode(existing)) model->DeleteObject(old.get());
    }
    // Set after the clash test, so a refused default name leaves the caller's string empty.
    processName = name;

    process = ZQRDataFactory().NewProcess(rootObject.get(), name);
    if (!process) throw EZQRChecker("Cannot create process \"" + name + "\"");
    // Fresh OIDs: the program keeps its own parameters.
    process->CopyContainerFrom(program, "INBOX", true);
    process->CopyContainerFrom(program, "OUTBOX", true);

    auto activity = ZQRDataFactory().NewActivity(process.get(), "ATest_" + programName, programName);
    if (!activity) throw EZQRChecker("Cannot create activity \"ATest_" + programName + "\"");
    // Linked by name, the activity could find another program of that name.
    if (activity->GetProgramID() != program->GetOID()) activity->SetStr("PROGRAMID", program->GetOID());

    // Any view already present under this name is deleted, so the wiring below starts without
    // earlier boxes or arrows.
    if (auto old = process->FindView("DataFlow")) model->DeleteObject(old.get());
    view = process->GetView("DataFlow");
    if (!view) throw EZQRChecker("Cannot create view \"DataFlow\"");

    // Fills in attributes that the closing lambda clears again from the process.
    TZQRProcessChecker().FillDerivedAttributes(process.get());
    pugi::xml_node inputBox = FindTopBoxOfType(view->Node(), bkProcessInput);
    pugi::xml_node outputBox = FindTopBoxOfType(view->Node(), bkProcessOutput);

    auto taskBox = ZQRDataFactory().NewRefBox(view.get(), activity->GetOID(), bkActivity);
    if (!taskBox) throw EZQRChecker("Cannot create the activity box");
    taskBox->SetRect(TRRect{0, 0, 2.5, -1.5});
    // Must come before the loop below, which reads the parameter boxes nested in the activity box.
    // The service is optional; without it the loop works on the nested boxes already there.
    if (FServices.ShowAllParamBoxes) FServices.ShowAllParamBoxes(taskBox.get());

    // One wrapper is moved from node to node instead of making a new one per box.
    TRefBoxObject inner(model);
    for (pugi::xml_node n : Children(taskBox->Node(), "BOXES", "RBOX")) {
      inner.SetNode(n);
      int type = inner.GetBoxType();
      if (type != bkInputParam && type != bkOutputParam) continue;
      std::string label = inner.GetLabel();
      if (type == bkInputParam) {
        // Boxes are paired by equal label. Arrows follow the data: from the process input to the
        // activity's input, and from the activity's output to the process output. A parameter
        // without a partner stays unconnected.
        if (pugi::xml_node from = FindNestedByRefName(inputBox, label))
          ZQRDataFactory().NewArrow(view.get(), OIDOf(from), OIDOf(n));
      } else {
        if (pugi::xml_node to = FindNestedByRefName(outputBox, label))
          ZQRDataFactory().NewArrow(view.get(), OIDOf(n), OIDOf(to));
      }
    }
  } catch (...) {
    // The update must be closed before the exception leaves, or the model would stay inside the
    // bracket opened above.
    finish();
    throw;
  }
  finish();
}
