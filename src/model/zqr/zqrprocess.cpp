/*
 * Implements a process, its tasks and its data-flow bindings as wrappers whose state lives in XML
 * attributes. Elements point at each other through OID texts such as PROGRAMID, SRCTID and REF, so
 * links are resolved by lookup on demand and can come back empty. Setters write their attributes
 * first and then let the checker or a change notification bring dependent elements into step.
 * Deleting a task removes its boxes and bindings through the model, which runs their own upkeep in
 * turn. The SRC and DEST texts of bindings are derived and are dropped again once a process's XML
 * has been taken.
 */
#include "zqrprocess.h"

#include "model/base/dbg.h"
#include "model/check/zqrchecker.h"
#include "zqrfactory.h"
#include "zqrprogram.h"
#include "zqrview.h"

namespace {

// Wraps the document element of the object's model.
TDataObjectPtr DocumentRoot(const TDataObject *object) {
  if (!object || !object->Model()) return nullptr;
  return object->Model()->ObjectForNode(object->Model()->DocumentElement());
}

// Whether the node still hangs in its container (a cascade may have removed it).
bool StillIn(pugi::xml_node node, pugi::xml_node container) { return node && node.parent() == container; }

} // namespace

// ---------------------------------------------------------------- TZQRProcess

TDataObjectPtr TZQRProcess::AddChild(const std::string &tag, const std::string &oid, TDataObjectPtr wrapper) {
  if (!Model()) return nullptr;
  const char *container = nullptr;
  if (tag == "SUBPROC" || tag == "ACTIVITY")
    container = "TASKS";
  else if (tag == "BIND" || tag == "CONST" || tag == "BINDACTION")
    container = "DATAFLOW";
  else if (tag == "VIEW")
    container = "VIEWS";
  else if (tag == "SYSINTF")
    container = "SYSDFW";
  // Tags without a container here, such as INBOX and OUTBOX, go to the black box; wrapper is moved
  // on only one of the two paths, so it is still intact at this point.
  if (!container) return TZQRBlackBox::AddChild(tag, oid, std::move(wrapper));
  return Model()->CreateObject(GetContainer(container), tag, std::move(wrapper), oid);
}

void TZQRProcess::InitNew() {
  TZQRBlackBox::InitNew();
  ZQRDataFactory().AddView(this, "ControlFlow");
  ZQRDataFactory().AddView(this, "DataFlow");
  ZQRDataFactory().CreateSystemInterfaces(this);
}

// Collects in memory what WriteXML prints, so the derived attributes are filled and cleared in the
// same way for both.
std::string TZQRProcess::GetXML() {
  std::string out;
  TXMLStringWriter writer(out);
  WriteXML(writer);
  return out;
}

void TZQRProcess::WriteXML(pugi::xml_writer &writer) {
  // The derived attributes exist only while the text is taken; they go again
  // even when taking it fails, and taking it is no edit of the document.
  struct TClear {
    TZQRProcess *Process;
    // The flag as it stood before filling, because writing derived attributes would otherwise
    // leave the document marked as edited.
    bool Modified;
    // Nothing from the checker may leave this destructor: it can run while another exception
    // unwinds, and a second one would end the program.
    ~TClear() {
      try {
        ZQRChecker().ClearDerivedAttributes(Process);
      } catch (...) {
        Dbg().Log("ClearDerivedAttributes failed");
      }
      // Stands outside the try block so that the attributes go even when the checker's own
      // clearing threw.
      RemoveDerivedAttributes(Process->Node());
      // Comes last, since the clearing above also touches the document and could set the flag
      // again.
      if (Process->Model()) Process->Model()->SetModified(Modified);
    }
  } clear{this, Model() && Model()->GetModified()};
  // The guard object must exist before this call, so that a throw from filling or printing still
  // passes through its destructor.
  ZQRChecker().FillDerivedAttributes(this);
  PrintNodeXML(Node(), writer);
}

std::string TZQRProcess::GetDescription() { return "Process \"" + GetName() + "\""; }

std::unique_ptr<TZQRSystemInterface> TZQRProcess::FindSystemInterface(const std::string &oid) {
  return As<TZQRSystemInterface>(FindChildByOID("SYSDFW", "SYSINTF", oid));
}

std::unique_ptr<TZQRView> TZQRProcess::FindView(const std::string &name) {
  return As<TZQRView>(FindChildByName("VIEWS", "VIEW", name));
}

std::unique_ptr<TZQRView> TZQRProcess::GetView(const std::string &name) {
  if (auto view = FindView(name)) return view;
  auto view = As<TZQRView>(AddChild("VIEW"));
  if (!view) return nullptr;
  view->SetStr("NAME", name);
  // Any name but "ControlFlow" counts as a data-flow view and gets one RBOX, which the checker
  // sets up for the process.
  if (name != "ControlFlow") {
    auto box = As<TRefBoxObject>(view->AddChild("RBOX"));
    if (box) ZQRChecker().SetupProcessBoxes(box.get(), this);
  }
  return view;
}

// ---------------------------------------------------------------- TZQRTask

std::string TZQRTask::GetDescription() {
  // Gives only the tail of the text; the subclasses put their own part in front, as in: Activity
  // "Load" of Process "Main". A task without a process adds nothing.
  if (auto process = GetProcess()) return " of " + process->GetDescription();
  return {};
}

// A new task starts with the default condition "TRUE", which IsCustomCondition does not count as
// custom.
void TZQRTask::InitNew() {
  TZQRNamedObject::InitNew();
  SetActivator("initial(STARTUP)");
  SetCondition("TRUE");
}

void TZQRTask::BeforeDelete() {
  TZQRNamedObject::BeforeDelete();
  // The process is reached through the parent link, so this has to run while the task is still
  // attached to it.
  auto process = GetProcess();
  TDataModel *model = Model();
  if (!process || !model) return;
  const std::string oid = GetOID();
  // An empty OID would compare equal to every box or binding whose reference is blank and delete
  // them all.
  if (oid.empty()) return;
  TUpdateGuard guard(model);
  // Boxes standing for the task, deleted through the model so their own
  // upkeep (the arrows touching them) runs.
  for (pugi::xml_node view : process->ChildNodes("VIEWS", "VIEW")) {
    pugi::xml_node boxes = view.child("BOXES");
    // Matches are gathered before anything is deleted, because removing a node during the walk
    // would break the step to its next sibling.
    std::vector<pugi::xml_node> doomed;
    for (pugi::xml_node box = boxes.child("RBOX"); box; box = box.next_sibling("RBOX"))
      if (GetStrAttr(box, "REF") == oid) doomed.push_back(box);
    for (pugi::xml_node box : doomed) {
      if (!StillIn(box, boxes)) continue;
      if (TDataObjectPtr w = model->ObjectForNode(box)) model->DeleteObject(w);
    }
  }
  // Then the bindings leaving the task, then those entering it.
  pugi::xml_node dataflow = process->GetContainer("DATAFLOW");
  // Each pass collects afresh, so a binding with this task at both ends goes in the SRCTID pass
  // and is not met again in the DESTTID pass.
  for (const char *attr : {"SRCTID", "DESTTID"}) {
    std::vector<pugi::xml_node> doomed;
    for (pugi::xml_node bind = dataflow.child("BIND"); bind; bind = bind.next_sibling("BIND"))
      if (GetStrAttr(bind, attr) == oid) doomed.push_back(bind);
    for (pugi::xml_node bind : doomed) {
      if (!StillIn(bind, dataflow)) continue;
      if (TDataObjectPtr w = model->ObjectForNode(bind)) model->DeleteObject(w);
    }
  }
}

void TZQRTask::NameChanged(const std::string &oldName, const std::string &newName) {
  // The checker's upkeep comes before the base call, which sends the notification, so listeners
  // are told only after that upkeep has run.
  ZQRChecker().TaskNameChanged(this, oldName, newName);
  TZQRNamedObject::NameChanged(oldName, newName);
}

void TZQRTask::SetActivator(const std::string &act) {
  SetStr("ACT", act);
  Changed();
}

void TZQRTask::SetMerge(int merge) {
  SetInt("MERGE", merge);
  // The merge mode decides how incoming conditions are joined, so the task condition is updated
  // after the new mode is stored.
  ZQRChecker().UpdateTaskCondition(this);
}

std::unique_ptr<TZQRProcess> TZQRTask::GetProcess() const { return As<TZQRProcess>(GetParent()); }

// GetReference is virtual, so on a sub-process task that resolves this returns the name of the
// process. The linked element's current name wins over a PROGRAM text that may be older.
std::string TZQRTask::GetProgramName() {
  if (TDataObjectPtr ref = GetReference()) return ref->Str("NAME");
  return Str("PROGRAM");
}

std::unique_ptr<TZQRBinding> TZQRTask::GetExplosiveBinding() {
  return As<TZQRBinding>(ZQRChecker().GetExplosiveBinding(this));
}

// Called last by SetProgram and SetProcess, when the name and the ID are both written and agree
// with each other.
void TZQRTask::Relink() {
  ZQRChecker().TaskReferenceChanged(this);
  NotifyAllChanged();
}

// Compares names exactly, case included, and returns the first match when several elements share a
// name. An empty name finds nothing, so unnamed elements are not linked by accident.
pugi::xml_node TZQRTask::FindTopByName(const char *container, const char *tag, const std::string &name) const {
  if (name.empty() || !Model()) return {};
  pugi::xml_node c = Model()->DocumentElement().child(container);
  for (pugi::xml_node x = c.child(tag); x; x = x.next_sibling(tag)) {
    pugi::xml_attribute a = x.attribute("NAME");
    if (a && name == a.value()) return x;
  }
  return {};
}

// ---------------------------------------------------------------- TZQRActivity

TDataObjectPtr TZQRActivity::GetReference() {
  // Only the ID makes the link; a PROGRAM name without an ID yields no reference, and
  // GetProgramName then falls back to that text.
  std::string id = GetProgramID();
  if (id.empty()) return nullptr;
  TDataObjectPtr root = DocumentRoot(this);
  return root ? root->FindChildByOID("PROGRAMS", "PROGRAM", id) : nullptr;
}

// Compares names and not OIDs, so a task whose program is not linked still matches by its PROGRAM
// text.
bool TZQRActivity::IsReferenceTo(TDataObject *blackBox) {
  return blackBox && GetProgramName() == blackBox->Str("NAME");
}

std::string TZQRActivity::GetDescription() {
  return "Activity \"" + GetName() + "\"" + TZQRTask::GetDescription();
}

std::string TZQRActivity::GetKey() { return GetName() + ":" + GetProgramName(); }

void TZQRActivity::SetProgram(const std::string &name) {
  SetStr("PROGRAM", name);
  pugi::xml_node program = FindTopByName("PROGRAMS", "PROGRAM", name);
  // An unknown name clears the ID. Keeping the old one would let the task go on resolving to the
  // previous program, and GetProgramName would show that program's name instead of the one just
  // set.
  SetStr("PROGRAMID", program ? GetStrAttr(program, "OID") : std::string());
  Relink();
}

// ---------------------------------------------------------------- TZQRSubProcess

TDataObjectPtr TZQRSubProcess::GetReference() {
  std::string id = GetProcessID();
  if (id.empty()) return nullptr;
  TDataObjectPtr root = DocumentRoot(this);
  return root ? root->FindChildByOID("PROCS", "PROC", id) : nullptr;
}

std::string TZQRSubProcess::GetProcessName() {
  if (TDataObjectPtr ref = GetReference()) return ref->Str("NAME");
  return Str("PROCESS");
}

bool TZQRSubProcess::IsReferenceTo(TDataObject *blackBox) {
  return blackBox && GetProcessName() == blackBox->Str("NAME");
}

std::string TZQRSubProcess::GetDescription() {
  return "SubProcess \"" + GetName() + "\"" + TZQRTask::GetDescription();
}

std::string TZQRSubProcess::GetKey() { return GetName() + ":" + GetProcessName(); }

void TZQRSubProcess::SetProcess(const std::string &name) {
  SetStr("PROCESS", name);
  pugi::xml_node process = FindTopByName("PROCS", "PROC", name);
  // As for programs, a name without a matching process leaves an empty ID, and GetProcessName then
  // returns the PROCESS text.
  SetStr("PROCESSID", process ? GetStrAttr(process, "OID") : std::string());
  Relink();
}

// The OID is stored as given, without the lookup SetProcess does, so the caller must pass one that
// belongs to processName: if it resolves, GetProcessName shows the name of the process it points
// to.
void TZQRSubProcess::SetNameAndProcess(const std::string &name, const std::string &processName,
                                       const std::string &processOID) {
  SetStr("NAME", name);
  SetStr("PROCESS", processName);
  SetStr("PROCESSID", processOID);
}

std::string TZQRSubProcess::GetRGroup() const {
  std::string group = Str("RGROUP");
  // Tests the text itself because a default passed to Str covers only a missing attribute, not an
  // empty one.
  return group.empty() ? std::string("__isd__") : group;
}

// ---------------------------------------------------------------- TZQRBinding

void TZQRBinding::SetAction(int action) {
  SetInt("ACTION", action);
  ZQRChecker().BindingActionChanged(this);
}

// For example "A:out:xsd:string" gives task A, parameter out and type xsd:string, while
// "CONST:12:30:STRING" gives the value 12:30 and the type STRING. Without any ":" the whole text
// is the task.
TZQRBindingEndText TZQRBinding::SplitEnd(const std::string &text) {
  TZQRBindingEndText end;
  size_t first = text.find(':');
  if (first == std::string::npos) {
    end.Task = text;
    return end;
  }
  end.Task = text.substr(0, first);
  size_t second = end.Task == "CONST" ? text.rfind(':') : text.find(':', first + 1);
  // For "CONST:5" the search from the right finds the first ":" again, so second equals first; the
  // rest is then the value 5 and the type stays empty.
  if (second == std::string::npos || second <= first) {
    end.Param = text.substr(first + 1);
    return end;
  }
  end.Param = text.substr(first + 1, second - first - 1);
  end.Type = text.substr(second + 1);
  return end;
}

void TZQRBinding::SetSrcDest(const std::string &src, const std::string &dest) {
  SetStr("SRC", src);
  SetStr("DEST", dest);
}

void TZQRBinding::UpdateEnds() {
  // If just one end is set, both are solved and overwritten, so the pair comes from the same state
  // of the document.
  if (!GetSrc().empty() && !GetDest().empty()) return;
  TZQRBindingEnds ends;
  ZQRChecker().SolveBinding(this, ends);
  // Both colons are written even when a part is empty, which keeps the positions SplitEnd relies
  // on.
  SetSrcDest(ends.SrcTask + ":" + ends.SrcParam + ":" + ends.SrcType,
             ends.DestTask + ":" + ends.DestParam + ":" + ends.DestType);
}

TDataObjectPtr TZQRBinding::GetSrcParam() { return ZQRChecker().GetBindingSrcParam(this); }

TDataObjectPtr TZQRBinding::GetDestParam() { return ZQRChecker().GetBindingDestParam(this); }

std::unique_ptr<TZQRProcess> TZQRBinding::GetProcess() const { return As<TZQRProcess>(GetParent()); }

// The source parameter ID of a constant binding is the OID of a CONST, whose NAME is the value. An
// ID that matches no CONST gives an empty text.
std::string TZQRBinding::GetConstValue() {
  auto process = GetProcess();
  if (!process) return {};
  TDataObjectPtr c = process->FindChildByOID("DATAFLOW", "CONST", GetSrcPID());
  return c ? c->Str("NAME") : std::string();
}

std::string TZQRBinding::GetDescription() {
  // Solves the ends anew instead of reading SRC and DEST, which are normally absent outside of
  // taking the XML.
  TZQRBindingEnds ends;
  ZQRChecker().SolveBinding(this, ends);
  auto process = GetProcess();
  return "Data flow connection from \"" + ends.SrcTask + "." + ends.SrcParam + "\" to \"" + ends.DestTask + "." +
         ends.DestParam + "\" of " + (process ? process->GetDescription() : std::string());
}

void TZQRBinding::BeforeDelete() {
  TDataObject::BeforeDelete();
  ZQRChecker().BindingDeleting(this);
}
