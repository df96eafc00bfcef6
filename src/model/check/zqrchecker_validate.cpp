/*
 * Validates a document and reports errors and warnings, and offers separate functions that return
 * the first text in a program, host or process that would break the generated code.
 * ValidateDocument ties a report to the checker's two handlers, runs Check and copies out the text
 * and counts. Check goes through names, processes, programs, hosts and finally duplicate OIDs. The
 * steps share the set of names seen, the set of OIDs shown in views and a stop flag that a handler
 * may raise, which is why the callbacks test the flag again and again. With arrow repair switched
 * on, the check also deletes arrows that lack a box.
 */
#include "zqrchecker_validate.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string_view>

#include "model/base/dbg.h"
#include "model/base/utils.h"
#include "model/doc/oidindex.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrview.h"

namespace {

// The keywords of the ZQR language, by section.
const char *const ProcessKeywords[] = {
    "act",      "and",   "author",  "compensation", "cond",           "description", "end",   "eq",
    "explosive", "geq",  "gt",      "leq",          "lt",             "meta",        "neq",   "notexec",
    "notrestartable", "or", "process", "program",   "restart",        "returns",     "rollback", "store",
    "sys",      "task",  "tasks",   "times",        "true",           "unlimited",   "whiteboard"};
// Entries in these tables must be in lower case, because the lookup lowers the name before it
// searches.
const char *const ProgramKeywords[] = {
    "atomic", "basic",  "commitdeferrable", "compensation", "end",    "large",  "medium",   "notcompensatable",
    "notrestartable", "nt", "zavro",        "program",      "restart", "returns", "rollback", "semiatomic",
    "size",   "small",  "soap",             "system",       "times",  "unix",   "unlimited"};
const char *const ResourceKeywords[] = {"address", "bytes", "cpunum", "end",    "group",  "host",  "kb",
                                        "mb",      "password", "perf", "ramsize", "tunnel", "user"};

// Covers the ASCII letters and the underscore whatever the locale; accented letters do not count.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string OIDOf(pugi::xml_node n) { return GetStrAttr(n, "OID"); }

bool IsTag(pugi::xml_node n, const char *tag) { return n.type() == pugi::node_element && std::strcmp(n.name(), tag) == 0; }

// Element children of a container, read without creating it.
template <class F> void ForChildren(pugi::xml_node owner, const char *container, const char *tag, F &&f) {
  pugi::xml_node c = owner.child(container);
  for (pugi::xml_node x = c.first_child(); x; x = x.next_sibling()) {
    if (x.type() != pugi::node_element) continue;
    if (tag && std::strcmp(x.name(), tag) != 0) continue;
    f(x);
  }
}

bool HasElementChildren(pugi::xml_node owner, const char *container) {
  // Text and comment nodes do not count, so a container holding nothing but these is treated as
  // empty.
  for (pugi::xml_node x = owner.child(container).first_child(); x; x = x.next_sibling())
    if (x.type() == pugi::node_element) return true;
  return false;
}

// The placeholders of an access command: split at every "%", the parts at odd
// positions before the last part; each names a parameter up to its first "@".
std::vector<std::string> CommandPlaceholders(const std::string &cmd) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t p = cmd.find('%', start);
    if (p == std::string::npos) {
      parts.push_back(cmd.substr(start));
      break;
    }
    parts.push_back(cmd.substr(start, p - start));
    start = p + 1;
  }
  std::vector<std::string> names;
  // The last part has no closing percent sign, so it is left out. "run %a@x% 100%" splits into
  // "run ", "a@x", " 100" and an empty part; the only name is a.
  for (size_t i = 1; i + 1 < parts.size(); i += 2) {
    const std::string &part = parts[i];
    size_t at = part.find('@');
    names.push_back(at == std::string::npos ? part : part.substr(0, at));
  }
  return names;
}

// A quote would end a quoted text early, and a carriage return or line feed would split it.
bool BreaksZQR(const std::string &text) { return text.find_first_of("\"\r\n") != std::string::npos; }

} // namespace

// ---------------------------------------------------------------- texts in ZQR code

std::string ZQRTextFinding(pugi::xml_node element) {
  // The element's tag decides which attribute is examined; other tags yield an empty string, which
  // means no finding. At most one finding comes back per element.
  static const char *const Suffix = " holds a double quote or a line break";
  auto check = [&](const char *attr, const char *what) -> std::string {
    return BreaksZQR(GetStrAttr(element, attr)) ? what + std::string(Suffix) : std::string();
  };
  if (IsTag(element, "PARAM")) return check("VALUE", "Value");
  if (IsTag(element, "METHOD")) {
    std::string finding = check("RES", "Resource");
    // The command is looked at only when the resource text has no finding.
    return finding.empty() ? check("CMD", "Command") : finding;
  }
  if (IsTag(element, "HOST")) return check("IP", "Address");
  if (IsTag(element, "CONST")) return check("NAME", "Constant");
  return {};
}

namespace {

// The finding of the element, followed by the description of the element it
// is reported on: itself, or for a constant its process.
std::string Fault(TDataModel *model, pugi::xml_node element, pugi::xml_node describedBy = pugi::xml_node()) {
  // Without a finding the function ends before a wrapper is fetched. With a null model, or an
  // empty description, the bare finding is returned without the part in parentheses.
  std::string finding = ZQRTextFinding(element);
  if (finding.empty()) return finding;
  TDataObjectPtr object = model ? model->ObjectForNode(describedBy ? describedBy : element) : nullptr;
  std::string description = object ? object->GetDescription() : std::string();
  return description.empty() ? finding : finding + " (" + description + ")";
}

std::string ParamFault(TDataModel *model, pugi::xml_node owner) {
  // Inputs come before outputs, and the first finding ends the search.
  for (const char *box : {"INBOX", "OUTBOX"})
    for (pugi::xml_node p = owner.child(box).child("PARAM"); p; p = p.next_sibling("PARAM"))
      if (std::string f = Fault(model, p); !f.empty()) return f;
  return {};
}

std::string ConstFault(TDataModel *model, pugi::xml_node process) {
  // The process is passed along as the element to describe, since the finding on a constant is
  // reported under its process.
  for (pugi::xml_node c = process.child("DATAFLOW").child("CONST"); c; c = c.next_sibling("CONST"))
    if (std::string f = Fault(model, c, process); !f.empty()) return f;
  return {};
}

} // namespace

// Looks at the parameters first and then at the access methods; an empty result means that none of
// them has a finding.
std::string ZQRProgramTextFault(TDataModel *model, pugi::xml_node program) {
  if (std::string f = ParamFault(model, program); !f.empty()) return f;
  for (pugi::xml_node m = program.child("ACCESS").child("METHOD"); m; m = m.next_sibling("METHOD"))
    if (std::string f = Fault(model, m); !f.empty()) return f;
  return {};
}

std::string ZQRHostTextFault(TDataModel *model, pugi::xml_node host) { return Fault(model, host); }

// Examines the process's own parameters and constants, then what its tasks refer to. The walk goes
// one level deep: the tasks of a called process are not followed.
std::string ZQRProcessTextFault(TDataModel *model, pugi::xml_node process) {
  if (std::string f = ParamFault(model, process); !f.empty()) return f;
  if (std::string f = ConstFault(model, process); !f.empty()) return f;
  std::unordered_set<std::string> seen;
  for (pugi::xml_node t = process.child("TASKS").first_child(); t; t = t.next_sibling()) {
    pugi::xml_node ref = TaskReferenceNode(model, t);
    // Tasks whose reference does not resolve are skipped. A program or process used by several
    // tasks is examined once, as later insertions of its OID fail.
    if (!ref || !seen.insert(GetStrAttr(ref, "OID")).second) continue;
    // A called process is written as an interface or inline: its
    // parameters and constants.
    std::string f = IsTag(ref, "PROGRAM") ? ZQRProgramTextFault(model, ref) : ParamFault(model, ref);
    if (f.empty() && IsTag(ref, "PROC")) f = ConstFault(model, ref);
    if (!f.empty()) return f;
  }
  return {};
}

// ---------------------------------------------------------------- names

TZQRNameChecker::TZQRNameChecker() {
  // The three sections share one set, so a word reserved in any of them counts as a keyword
  // everywhere. Words found in several tables, such as "end", are held once.
  for (const char *k : ProcessKeywords) FKeywords.insert(k);
  for (const char *k : ProgramKeywords) FKeywords.insert(k);
  for (const char *k : ResourceKeywords) FKeywords.insert(k);
}

bool TZQRNameChecker::IsValidName(const std::string &text) {
  // The test for empty text comes first because the first character is read right after it. "_a1"
  // passes, "1a" and "a-b" do not.
  if (text.empty() || !IsLetter(text[0])) return false;
  return std::all_of(text.begin() + 1, text.end(), [](char c) { return IsLetter(c) || IsDigit(c); });
}

bool TZQRNameChecker::IsKeyword(const std::string &text) const { return FKeywords.count(LowerCase(text)) > 0; }

// ---------------------------------------------------------------- validator

void TQVLChecker::Report(bool error, pugi::xml_node element, const std::string &message) {
  // A finding without a handler is dropped. The handler gets the stop flag by reference, so
  // setting it there makes the remaining checks wind down.
  const TQVLEvent &event = error ? OnError : OnWarning;
  if (!event) return;
  TDataObjectPtr object = FModel ? FModel->ObjectForNode(element) : nullptr;
  event(object.get(), message, FStop);
}

bool TQVLChecker::IsModelTag(const char *tag) {
  // Containers hold few distinct tags: remember the registry's answers.
  for (const auto &[name, known] : FTagCache)
    if (name == tag) return known;
  bool known = IsDataClassRegistered(tag);
  FTagCache.emplace_back(tag, known);
  return known;
}

// Reports at most one finding per element, in the order empty, invalid, duplicate. With clearList
// false the names are compared with those of earlier containers as well.
void TQVLChecker::CheckNames(pugi::xml_node container, bool clearList) {
  if (clearList) FNames.clear();
  for (pugi::xml_node x = container.first_child(); x && !FStop; x = x.next_sibling()) {
    if (x.type() != pugi::node_element) continue;
    // Elements without a class (foreign tags) are not model objects.
    if (!IsModelTag(x.name())) continue;
    std::string name = GetStrAttr(x, "NAME");
    if (name.empty())
      Report(true, x, "Empty Name");
    else if (!TZQRNameChecker::IsValidName(name))
      Report(true, x, "Name is not a valid Identifier");
    else if (!FNames.insert(LowerCase(name)).second)
      Report(true, x, "Duplicate Name");
  }
}

TViewArrowEnds::TViewArrowEnds(pugi::xml_node view) {
  // Boxes an arrow can name: top-level RBOX and their nested RBOX.
  size_t count = 0;
  // The first pass only counts, so the table can be sized once before it is filled.
  ForChildren(view, "BOXES", "RBOX", [&](pugi::xml_node box) {
    ++count;
    ForChildren(box, "BOXES", "RBOX", [&](pugi::xml_node) { ++count; });
  });
  FBoxes.reserve(count);
  ForChildren(view, "BOXES", "RBOX", [&](pugi::xml_node box) {
    // Each box starts as unconnected. With emplace, a repeated OID keeps its first entry, and
    // boxes sharing an OID share one flag.
    FBoxes.emplace(OIDOf(box), false);
    ForChildren(box, "BOXES", "RBOX", [&](pugi::xml_node inner) { FBoxes.emplace(OIDOf(inner), false); });
  });
  std::unordered_set<std::string> seen;
  ForChildren(view, "ARROWS", "ARROW", [&](pugi::xml_node arrow) {
    auto from = FBoxes.find(GetStrAttr(arrow, "ID1"));
    // Both ends are looked up before either is judged, so an arrow with one end missing still
    // marks the other box as connected and is then listed as dangling.
    auto to = FBoxes.find(GetStrAttr(arrow, "ID2"));
    // An arrow touches the boxes it names, whether or not it lost the other.
    if (from != FBoxes.end()) from->second = true;
    if (to != FBoxes.end()) to->second = true;
    if (from != FBoxes.end() && to != FBoxes.end()) return;
    std::string oid = OIDOf(arrow);
    Dbg().Log("Warning: arrow " + oid + " without both boxes!");
    // Repeated OIDs are filtered without regard to case, matching the comparison made when the
    // arrows are deleted. The list keeps the spelling first met.
    if (seen.insert(LowerCase(oid)).second) FDangling.push_back(oid);
  });
}

bool TViewArrowEnds::IsConnected(pugi::xml_node box) const {
  auto it = FBoxes.find(OIDOf(box));
  // A box that was not recorded for this view counts as unconnected.
  return it != FBoxes.end() && it->second;
}

std::vector<std::string> TQVLChecker::DanglingArrows(pugi::xml_node view) { return TViewArrowEnds(view).Dangling(); }

namespace {
// Deletes the view's arrows whose OID is listed, with their delete hooks,
// inside an update that sends no notification.
int DeleteArrows(TDataModel *model, pugi::xml_node view, const std::vector<std::string> &oids) {
  // With nothing listed the function returns before an update is opened on the model.
  if (oids.empty() || !model) return 0;
  std::unordered_set<std::string> doomed;
  for (const auto &o : oids) doomed.insert(LowerCase(o));
  pugi::xml_node arrows = view.child("ARROWS");
  // Victims are collected first, because deleting an arrow inside the walk would cut the sibling
  // chain it follows.
  std::vector<pugi::xml_node> victims;
  ForChildren(view, "ARROWS", "ARROW", [&](pugi::xml_node a) {
    if (doomed.count(LowerCase(OIDOf(a)))) victims.push_back(a);
  });
  TUpdateGuard guard(model);
  int removed = 0;
  for (pugi::xml_node victim : victims) {
    // The hooks of an earlier deletion may have taken this arrow already.
    if (victim.parent() != arrows) continue;
    TDataObjectPtr w = model->ObjectForNode(victim);
    // Counts just the deletions that the model confirms, so the result can be lower than the
    // number of victims.
    if (w && model->DeleteObject(w.get())) ++removed;
  }
  return removed;
}
} // namespace

// Does the repair on its own, without any reports: it takes the model from the root and goes
// through the views of every process. Returns the number of arrows deleted.
int TQVLChecker::RemoveDanglingArrows(TRootDataObject *root) {
  if (!root || !root->Model()) return 0;
  int removed = 0;
  ForChildren(root->Node(), "PROCS", "PROC", [&](pugi::xml_node proc) {
    ForChildren(proc, "VIEWS", "VIEW",
                [&](pugi::xml_node view) { removed += DeleteArrows(root->Model(), view, DanglingArrows(view)); });
  });
  return removed;
}

void TQVLChecker::CheckHiddenParameter(pugi::xml_node param) {
  // Reads the set of shown OIDs that CheckProcess fills from the views, so it must run after that
  // pass.
  std::string key = LowerCase(OIDOf(param));
  if (FShown.count(key)) return;
  Report(false, param, "Hidden parameter.");
  // Marking the parameter as shown keeps it from being reported again when several tasks use the
  // same program.
  FShown.insert(key);
}

void TQVLChecker::CheckText(pugi::xml_node element, pugi::xml_node reportOn) {
  // The finding comes from the element, but it may be reported on another one, as is done for
  // constants.
  std::string finding = ZQRTextFinding(element);
  if (!finding.empty()) Report(true, reportOn ? reportOn : element, finding);
}

void TQVLChecker::CheckParamTexts(pugi::xml_node owner) {
  for (const char *box : {"INBOX", "OUTBOX"})
    ForChildren(owner, box, "PARAM", [&](pugi::xml_node p) {
      if (!FStop) CheckText(p);
    });
}

// Runs in a fixed order: names and texts, bindings, views, then tasks and parameters. The views
// must precede the last step because they supply the OIDs that tell which tasks and parameters are
// visible somewhere in the process.
void TQVLChecker::CheckProcess(pugi::xml_node process) {
  FProcess = process;
  if (!HasElementChildren(process, "TASKS"))
    Report(true, process, "Process is empty. Add at least one Activity or one SubProcess to it.");

  CheckNames(process.child("TASKS"));
  CheckNames(process.child("INBOX"));
  CheckNames(process.child("OUTBOX"));
  CheckParamTexts(process);
  // A constant has no description of its own: reported on its process.
  ForChildren(process, "DATAFLOW", "CONST", [&](pugi::xml_node c) {
    if (!FStop) CheckText(c, process);
  });
  if (FStop) return;

  // Types of the two ends of each binding. A constant has no type of its own:
  // it takes the type of the input it feeds, so constant bindings are not
  // compared.
  ForChildren(process, "DATAFLOW", "BIND", [&](pugi::xml_node bind) {
    if (FStop) return;
    // A kind from a damaged file: the generators cannot tell what it means.
    int action = GetIntAttr(bind, "ACTION", baPlain);
    // The comparison of types below is still made for a binding with an invalid action, so one
    // binding can give both an error and a warning.
    if (action != baPlain && action != baExplosive && action != baMerge)
      Report(true, bind, "Invalid binding action");
    if (GetStrAttr(bind, "SRCTID") == ConstTaskID) return;
    TZQRBindingEnds ends;
    FBinder.SolveBinding(FModel, bind, ends);
    if (ends.SrcType != ends.DestType) Report(false, bind, "Data flow mismatch");
  });
  if (FStop) return;

  // Cleared per process: a program's parameter shown in one process can still be hidden in
  // another. The set then gathers the boxes of all views, so being shown in one view is enough.
  FShown.clear();
  ForChildren(process, "VIEWS", "VIEW", [&](pugi::xml_node view) {
    if (FStop) return;
    // Built once per view before any arrow is deleted; the connection tests and the dangling list
    // below both come from it.
    TViewArrowEnds ends(view);
    ForChildren(view, "BOXES", "RBOX", [&](pugi::xml_node box) {
      if (FStop) return;
      // A top-level box stands for the element named by its REF; this entry is what later keeps a
      // task from being reported as hidden.
      FShown.insert(LowerCase(GetStrAttr(box, "REF")));
      int type = GetIntAttr(box, "TYPE", 0);
      if (type == 7) {
        if (!ends.IsConnected(box)) Report(false, box, "Disconnected Constant");
      } else if (type == 0 || type == 1 || type == 5 || type == 6) {
        ForChildren(box, "BOXES", "RBOX", [&](pugi::xml_node inner) {
          if (FStop) return;
          FShown.insert(LowerCase(GetStrAttr(inner, "REF")));
          if (!ends.IsConnected(inner)) Report(false, inner, "Disconnected Parameter Box");
        });
      }
    });
    std::vector<std::string> dangling = ends.Dangling();
    // Arrow kinds outside their table (a damaged file) add no clause and no
    // binding kind; report them, except on arrows about to go.
    const bool controlFlow = IsControlFlowViewName(GetStrAttr(view, "NAME"));
    std::unordered_set<std::string> doomed;
    for (const auto &o : dangling) doomed.insert(LowerCase(o));
    ForChildren(view, "ARROWS", "ARROW", [&](pugi::xml_node arrow) {
      if (FStop || doomed.count(LowerCase(OIDOf(arrow)))) return;
      int type = GetIntAttr(arrow, "TYPE", 0);
      // A control-flow view is held to the arrow kinds of its own table, any other view to the
      // three binding kinds. A missing TYPE reads as 0.
      bool valid = controlFlow ? IsValidArrowKind(type) : (type == baPlain || type == baExplosive || type == baMerge);
      if (!valid) Report(true, arrow, "Invalid arrow type");
    });
    // Deletion waits until the walks over this view's boxes and arrows are done, and touches
    // arrows only, so the outer walk over the views is not disturbed.
    if (FRepairArrows) DeleteArrows(FModel, view, dangling);
  });
  if (FStop) return;

  // The null tag visits activities and subprocesses in one pass, in document order. Other elements
  // in the container are ignored.
  ForChildren(process, "TASKS", nullptr, [&](pugi::xml_node task) {
    if (FStop) return;
    bool activity = IsTag(task, "ACTIVITY");
    bool subProcess = IsTag(task, "SUBPROC");
    if (!activity && !subProcess) return;
    if (!FShown.count(LowerCase(OIDOf(task)))) Report(false, task, "Hidden task.");
    // A merge word outside its table (a damaged file) is read as "and".
    if (!IsValidMerge(GetIntAttr(task, "MERGE", mwAnd))) Report(true, task, "Invalid merge operator");
    std::string refName = GetStrAttr(task, activity ? "PROGRAM" : "PROCESS");
    if (refName.empty()) {
      Report(true, task, activity ? "Missing Program reference" : "Missing Process reference");
      // Without a reference there are no parameters to examine, so this task is finished; the
      // other tasks are still visited.
      return;
    }
    // The stored name serves for the empty test and the message, while the lookup itself is left
    // to TaskReferenceNode.
    pugi::xml_node ref = TaskReferenceNode(FModel, task);
    if (!ref) {
      Report(true, task,
             std::string(activity ? "Cannot find Program reference \"" : "Cannot find Process reference \"") +
                 refName + "\"");
      return;
    }
    // Parameters of the program or process being called should appear in some view of this
    // process, so each missing one gives a warning.
    ForChildren(ref, "INBOX", "PARAM", [&](pugi::xml_node p) {
      if (!FStop) CheckHiddenParameter(p);
    });
    ForChildren(ref, "OUTBOX", "PARAM", [&](pugi::xml_node p) {
      if (!FStop) CheckHiddenParameter(p);
    });
  });
  // The process's own parameters follow the same rule and share the same set.
  ForChildren(process, "INBOX", "PARAM", [&](pugi::xml_node p) {
    if (!FStop) CheckHiddenParameter(p);
  });
  ForChildren(process, "OUTBOX", "PARAM", [&](pugi::xml_node p) {
    if (!FStop) CheckHiddenParameter(p);
  });
  FProcess = pugi::xml_node();
}

void TQVLChecker::CheckProgram(pugi::xml_node program) {
  FProgram = program;
  // Outputs first: the list is left holding the inputs for the commands.
  CheckNames(program.child("OUTBOX"));
  CheckNames(program.child("INBOX"));
  CheckParamTexts(program);
  // For each method the text is checked first, then the command. An empty command is a warning,
  // while a placeholder without a matching input is an error.
  ForChildren(program, "ACCESS", "METHOD", [&](pugi::xml_node method) {
    if (FStop) return;
    CheckText(method);
    if (FStop) return;
    std::string cmd = GetStrAttr(method, "CMD");
    if (cmd.empty()) {
      Report(false, method, "Empty Command");
      return;
    }
    for (const std::string &name : CommandPlaceholders(cmd)) {
      if (FStop) return;
      // FNames still holds the lower-case names of INBOX, the last container checked, so %File%
      // matches an input named file. A CheckNames call in between would break this test.
      if (!FNames.count(LowerCase(name)))
        Report(true, method, "Parameter \"" + name + "\" not found in Program Inbox");
    }
  });
  // This concerns a program without any access method; one whose methods have empty commands was
  // dealt with above.
  if (!FStop && !HasElementChildren(program, "ACCESS"))
    Report(true, program, "Program is empty. It needs at least one Access Method.");
  FProgram = pugi::xml_node();
}

void TQVLChecker::CheckDuplicateOIDs(pugi::xml_node root) {
  // Two elements with one identity make every reference to it ambiguous; the
  // second one met in document order is reported. A system interface's OID
  // names its kind and is unique only among its process's interfaces.
  // The compact index keeps the first bearer of each OID, so a document of
  // hundreds of thousands of elements is checked without a heap node each.
  TOIDIndex first;
  // The index has to be complete before the walk begins, since each element is compared with the
  // first bearer of its OID.
  first.Build(root);
  std::set<std::pair<const void *, std::string_view>> interfaces;
  // OIDs whose first bearer is an interface: the first other bearer is no
  // duplicate there.
  std::set<std::string_view> besideInterface;
  struct TWalker : pugi::xml_tree_walker {
    TQVLChecker *Checker;
    const TOIDIndex *First;
    std::set<std::pair<const void *, std::string_view>> *Interfaces;
    std::set<std::string_view> *BesideInterface;
    bool Visit(pugi::xml_node n) {
      if (n.type() != pugi::node_element) return true;
      // The sets below hold views of this text, not copies, so the document must not change while
      // the walk runs. Elements without an OID are skipped.
      const char *oid = TOIDIndex::OIDText(n);
      if (!*oid) return true;
      bool fresh;
      if (IsTag(n, "SYSINTF")) {
        // Keyed by parent and OID: two interfaces with the same OID clash within one container but
        // not across two processes.
        fresh = Interfaces->emplace(n.parent().internal_object(), oid).second;
      } else {
        const pugi::xml_node kept = First->Find(oid);
        // The first bearer finds itself and passes. If the first bearer is an interface, one other
        // element may carry the same OID; a second one fails the insertion and is reported.
        fresh = kept == n || (IsTag(kept, "SYSINTF") && BesideInterface->insert(oid).second);
      }
      if (!fresh) Checker->Report(true, n, "Duplicate OID \"" + std::string(oid) + "\"");
      // Returning false makes pugixml end the traversal, so a stop request takes effect at once.
      return !Checker->FStop;
    }
    // pugixml calls begin for the root and for_each for its descendants; both lead to Visit so
    // that the root's own OID is examined too.
    bool begin(pugi::xml_node &n) override { return Visit(n); }
    bool for_each(pugi::xml_node &n) override { return Visit(n); }
  } walker;
  walker.Checker = this;
  walker.First = &first;
  walker.Interfaces = &interfaces;
  walker.BesideInterface = &besideInterface;
  root.traverse(walker);
}

void TQVLChecker::Check() {
  // Without an error handler nothing is checked, not even for warnings, so handlers must be
  // attached before this call.
  if (!FRoot || !OnError || !FRoot->Node()) return;
  FModel = FRoot->Model();
  if (!FModel) return;
  // Resetting the flag lets the same checker run again after a handler stopped an earlier run.
  FStop = false;
  pugi::xml_node root = FRoot->Node();
  // Process and program names are examined apart: a program may bear a
  // process's name.
  CheckNames(root.child("PROCS"));
  if (!FStop) CheckNames(root.child("PROGRAMS"));
  ForChildren(root, "PROCS", "PROC", [&](pugi::xml_node p) {
    if (!FStop) CheckProcess(p);
  });
  ForChildren(root, "PROGRAMS", "PROGRAM", [&](pugi::xml_node p) {
    if (!FStop) CheckProgram(p);
  });
  ForChildren(root, "RESOURCES", "HOST", [&](pugi::xml_node h) {
    if (!FStop) CheckText(h);
  });
  // Runs last, over the whole tree, after the checks that look at single processes, programs and
  // hosts.
  if (!FStop) CheckDuplicateOIDs(root);
  FNames.clear();
  FShown.clear();
}

// ---------------------------------------------------------------- report

void TQVLReport::Reset() {
  // Clears lines, counters and flag together, so that they keep describing the same set of
  // findings.
  FLines.clear();
  FErrors = 0;
  FWarnings = 0;
  FErrorFlag = false;
}

namespace {
std::string ReportLine(const char *kind, TDataObject *element, const std::string &message) {
  // A null element leaves the parentheses empty: an error "Empty Name" becomes "Error: Empty Name
  // ()". Each line brings its own line break, which Text relies on.
  std::string description = element ? element->GetDescription() : std::string();
  return std::string(kind) + message + " (" + description + ")\n";
}
} // namespace

void TQVLReport::AddError(TDataObject *element, const std::string &message) {
  // Only errors raise this flag; warnings add to their counter and to the lines.
  FErrorFlag = true;
  ++FErrors;
  FLines.push_back(ReportLine("Error: ", element, message));
}

void TQVLReport::AddWarning(TDataObject *element, const std::string &message) {
  ++FWarnings;
  FLines.push_back(ReportLine("Warning: ", element, message));
}

void TQVLReport::Attach(TQVLChecker &checker) {
  // The handlers ignore the stop flag, so a check that feeds a report runs to its end. They
  // capture this report by address, so it must live as long as the checker may call them.
  checker.OnError = [this](TDataObject *e, const std::string &m, bool &) { AddError(e, m); };
  checker.OnWarning = [this](TDataObject *e, const std::string &m, bool &) { AddWarning(e, m); };
}

std::string TQVLReport::Text() const {
  // The lengths are added up first so that the text is allocated once.
  size_t size = 0;
  for (const auto &l : FLines) size += l.size();
  std::string text;
  text.reserve(size);
  // The last finding stands first.
  for (auto it = FLines.rbegin(); it != FLines.rend(); ++it) text += *it;
  return text;
}

std::string TQVLReport::Summary(int warnings, int errors) {
  auto phrase = [](int n, const char *word) {
    // The plural is used for every number but one: 0 and 2 give "Warnings", 1 gives "Warning".
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s") + ".";
  };
  return "Check found " + phrase(warnings, "Warning") + " and " + phrase(errors, "Error");
}

std::string TQVLReport::GetSummary() const { return Summary(FWarnings, FErrors); }

// Runs one complete check with a checker and a report that live only for this call. The report is
// attached before Check, which would otherwise return at once for want of an error handler. With
// repairArrows set, the document itself may be changed by the call.
TQVLResult ValidateDocument(TRootDataObject *root, bool repairArrows) {
  TQVLChecker checker;
  TQVLReport report;
  report.Attach(checker);
  checker.SetDocument(root);
  checker.SetRepairArrows(repairArrows);
  checker.Check();
  TQVLResult result;
  result.Report = report.Text();
  result.Summary = report.GetSummary();
  result.Errors = report.ErrorCount();
  result.Warnings = report.WarningCount();
  result.HasErrors = report.HasErrors();
  return result;
}
