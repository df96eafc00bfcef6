/*
 * Turns records of the live model into property rows and ties them back to the design they run. A
 * child tag is mapped to the element that holds it, with unknown tags passed up the class chain.
 * Property lists grow the same way: a derived class calls its base first and then appends its own
 * rows, while the template builds its list from scratch. Views and design tasks are found by
 * climbing from the object's node to the enclosing PROCESS element and searching below it by name,
 * so those lookups need a model and a node inside a process.
 */
#include <climits>

#include "model/check/zqrchecker.h"
#include "model/check/zqrlivesummary.h"
#include "zqrlive.h"
#include "zqrprocess.h"
#include "zqrview.h"

// ---------------------------------------------------------------- TZQRLiveIDObject

void TZQRLiveIDObject::AddRow(TPropertyNames &names, TPropertyValues &values, const char *name,
                              const std::string &value) {
  // Names and values are parallel lists matched by index, so both grow together here. Pushing to
  // just one of them would shift the later rows against their labels.
  names.emplace_back(name);
  values.push_back(value);
}

std::string TZQRLiveIDObject::GetFullID() const { return FormatLiveID(GetPOID(), GetTOID(), GetIOID()); }

// Adds the four counters in 64 bits and clamps the sum to the int range. The cast on the first
// operand widens the whole chain. With 2147483647 active and 1 finished the sum is 2147483648,
// which comes back as 2147483647 instead of wrapping to a negative number.
int TZQRLiveIDObject::GetNumTotal() const {
  // Counts come from the server: their sum must not overflow.
  long long total = static_cast<long long>(GetNumActive()) + GetNumFinished() + GetNumFailed() + GetNumAborted();
  if (total > INT_MAX) return INT_MAX;
  if (total < INT_MIN) return INT_MIN;
  return static_cast<int>(total);
}

std::string TZQRLiveIDObject::GetStartArguments() { return ZQRChecker().GetStartArguments(this); }

// Climbs from the object's own node, so a template finds itself and an instance or task finds the
// PROCESS around it. The element type is checked because the climb ends at the document node.
// Without such an ancestor the result is a null node, on which pugixml lookups give null again, so
// callers can chain child() without a test.
pugi::xml_node TZQRLiveIDObject::TemplateNode() const {
  for (pugi::xml_node n = Node(); n; n = n.parent())
    if (n.type() == pugi::node_element && std::string(n.name()) == "PROCESS") return n;
  return {};
}

// The first view whose NAME matches exactly wins, case included. Null means no model, no enclosing
// PROCESS or no such view, so callers must test the result.
std::unique_ptr<TZQRView> TZQRLiveIDObject::FindView(const std::string &name) {
  if (!Model()) return nullptr;
  for (pugi::xml_node view = TemplateNode().child("VIEWS").child("VIEW"); view; view = view.next_sibling("VIEW"))
    if (GetStrAttr(view, "NAME") == name) return As<TZQRView>(Model()->ObjectForNode(view));
  return nullptr;
}

void TZQRLiveIDObject::GetProperties(TPropertyNames &names, TPropertyValues &values) {
  AddRow(names, values, "ID (P.T.I)", GetFullID());
  AddRow(names, values, "Name", GetName());
}

// ---------------------------------------------------------------- TZQRLiveTemplate

std::string TZQRLiveTemplate::ContainerForTag(const std::string &tag) {
  // INSTANCE stands for a run, while ACTIVITY and SUBPROC are design tasks. The run's own tasks
  // use other tags, ACTY and SUBPROCESS, and are mapped by the instance class.
  if (tag == "INSTANCE") return "INSTANCES";
  if (tag == "VIEW") return "VIEWS";
  if (tag == "ACTIVITY" || tag == "SUBPROC") return "TASKS";
  if (tag == "BIND") return "DATAFLOW";
  return TZQRLiveIDObject::ContainerForTag(tag);
}

// Does not call the inherited version, because a template is identified by its POID alone and the
// three-part ID row would not fit.
void TZQRLiveTemplate::GetProperties(TPropertyNames &names, TPropertyValues &values) {
  AddRow(names, values, "ID (P)", GetPOID());
  AddRow(names, values, "Name", GetName());
  AddRow(names, values, "Description", GetDescText());
  AddRow(names, values, "Published", GetExecutableText());
  AddRow(names, values, "Author", GetAuthor());
  AddRow(names, values, "Compiled at", GetDate());
  AddRow(names, values, "Active", Fmt("%d", GetNumActive()));
  AddRow(names, values, "Finished", Fmt("%d", GetNumFinished()));
  AddRow(names, values, "Failed", Fmt("%d", GetNumFailed()));
  AddRow(names, values, "Aborted", Fmt("%d", GetNumAborted()));
  AddRow(names, values, "Total", Fmt("%d", GetNumTotal()));
}

void TZQRLiveTemplate::CopyCounts(const TDataObject *other) {
  if (!other) return;
  SetInt("NUMFI", other->Int("NUMFI", 0));
  SetInt("NUMFA", other->Int("NUMFA", 0));
  SetInt("NUMAI", other->Int("NUMAI", 0));
  // A missing NUMAB leaves this object's own value in place, whereas the three counters above fall
  // back to 0 when the other object lacks them. Dropping the test would wipe a known aborted count
  // whenever the source doesn't carry one.
  if (other->Has("NUMAB")) SetInt("NUMAB", other->Int("NUMAB", 0));
}

// ---------------------------------------------------------------- TZQRLiveTimedObject

void TZQRLiveTimedObject::GetProperties(TPropertyNames &names, TPropertyValues &values) {
  TZQRLiveIDObject::GetProperties(names, values);
  AddRow(names, values, "State", Fmt("%d", GetState()));
  AddRow(names, values, "Ready at", GetReadyDT());
  AddRow(names, values, "Started at", GetStartDT());
  AddRow(names, values, "Finished at", GetEndDT());
  AddRow(names, values, "Wall Time (s)", GetWallText());
  AddRow(names, values, "CPU Time (s)", GetCPUText());
  AddRow(names, values, "Real Time (s)", GetRealText());
  // Shows used and allowed restarts as one text: 1 and 3 give "1/3".
  AddRow(names, values, "Restarts", GetRestart() + "/" + GetMaxRestart());
}

// ---------------------------------------------------------------- TZQRLiveInstance

std::string TZQRLiveInstance::ContainerForTag(const std::string &tag) {
  if (tag == "ACTY" || tag == "SUBPROCESS") return "TASKS";
  if (tag == "EVENT") return "LOG";
  return TZQRLiveTimedObject::ContainerForTag(tag);
}

std::string TZQRLiveInstance::GetParentID() const {
  return FormatLiveID(GetParentPOID(), GetParentIOID(), GetParentTOID());
}

bool TZQRLiveInstance::HasParent() const { return !IsNoLiveID(GetParentPOID(), GetParentIOID(), GetParentTOID()); }

void TZQRLiveInstance::GetProperties(TPropertyNames &names, TPropertyValues &values) {
  TZQRLiveTimedObject::GetProperties(names, values);
  AddRow(names, values, "Owner", GetOwner());
  // A run started on its own has no parent, so both rows are left out rather than shown blank.
  if (HasParent()) {
    AddRow(names, values, "Parent ID", GetParentID());
    AddRow(names, values, "Parent", GetParentName());
  }
}

// ---------------------------------------------------------------- TZQRLiveTask

std::string TZQRLiveTask::ContainerForTag(const std::string &tag) {
  if (tag == "EVENT") return "LOG";
  return TZQRLiveTimedObject::ContainerForTag(tag);
}

// Links a running task to its definition by name, since the two live in different TASKS elements:
// the run's under INSTANCE, the design's directly under PROCESS. Returns null when the template
// holds no task of that name, for instance when its design has not been loaded.
std::unique_ptr<TZQRTask> TZQRLiveTask::GetDesignTask() {
  if (!Model()) return nullptr;
  std::string name = GetName();
  for (pugi::xml_node x = TemplateNode().child("TASKS").first_child(); x; x = x.next_sibling()) {
    std::string tag = x.name();
    // Both kinds of task share one container, so the tag is checked as well as the name. Siblings
    // of other kinds are skipped even if their NAME is equal.
    if ((tag == "ACTIVITY" || tag == "SUBPROC") && GetStrAttr(x, "NAME") == name)
      return As<TZQRTask>(Model()->ObjectForNode(x));
  }
  return nullptr;
}

std::string TZQRLiveTask::GetActivator() {
  auto task = GetDesignTask();
  return task ? task->GetActivator() : std::string();
}

std::string TZQRLiveTask::GetCondition() {
  auto task = GetDesignTask();
  return task ? task->GetCondition() : std::string();
}

std::string TZQRLiveTask::GetProgressText() { return TZQRLiveChecker::GetProgressText(this); }

void TZQRLiveTask::GetProperties(TPropertyNames &names, TPropertyValues &values) {
  TZQRLiveTimedObject::GetProperties(names, values);
  // Looked up once for both values; GetActivator and GetCondition would each repeat the search.
  // Rows appear just for texts that are not empty.
  auto task = GetDesignTask();
  if (task) {
    std::string activator = task->GetActivator();
    std::string condition = task->GetCondition();
    if (!activator.empty()) AddRow(names, values, "Activator", activator);
    if (!condition.empty()) AddRow(names, values, "Condition", condition);
  }
  AddRow(names, values, "Host", GetHostName());
}

// ---------------------------------------------------------------- TZQRLiveActivity

void TZQRLiveActivity::GetProperties(TPropertyNames &names, TPropertyValues &values) {
  TZQRLiveTask::GetProperties(names, values);
  AddRow(names, values, "Program", GetProgName());
}

// ---------------------------------------------------------------- TZQRLiveSubProcess

std::string TZQRLiveSubProcess::GetCalleeID() const {
  return FormatLiveID(GetCalleePOID(), GetCalleeIOID(), GetCalleeTOID());
}

bool TZQRLiveSubProcess::HasCallee() const { return !IsNoLiveID(GetCalleePOID(), GetCalleeIOID(), GetCalleeTOID()); }

void TZQRLiveSubProcess::GetProperties(TPropertyNames &names, TPropertyValues &values) {
  TZQRLiveTask::GetProperties(names, values);
  AddRow(names, values, "Process", GetCalleeName());
  // The process name is listed even before a callee exists; its ID follows once there is one.
  if (HasCallee()) AddRow(names, values, "Process ID", GetCalleeID());
}
