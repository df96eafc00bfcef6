/*
 * Turns one waiting sub-process task of a server instance into a generated process with one
 * sub-process per element of a split input value, and later gathers the results of the process
 * that task called. Load and Merge are the two entry points; both begin by resetting the working
 * state from a POID.TOID.IOID address, logging in and filling the live model from the server. Load
 * then resolves the task's bindings into inputs, builds the new process in a separate design model
 * and uploads it. The steps pass results through member fields and depend on being called in the
 * order Load and Merge use. A failed step throws, which abandons the rest of the operation.
 */
#include "zavroclient_explosive.h"

#include <cctype>

#include "client/zavroclient_loader.h"
#include "client/zavroclient_tasks.h"
#include "model/base/dbg.h"
#include "model/base/utils.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrview.h"

namespace {

// The new process gets this fixed identity so that BuildChunks can name it as the source task of a
// binding without a lookup.
const char *const NewProcessOID = "PROC-1";
// Boxes are drawn for this many chunks at most.
const int MaxChunksWithBoxes = 129;

// Returns the first matching element child, or a null node; a null parent also gives a null node,
// so lookups can be chained without checks. A null tag accepts an element of any name. An absent
// attribute reads as empty text, so searching for an empty value matches a node that lacks the
// attribute; callers that may hold an empty name have to test it themselves.
pugi::xml_node ChildByAttr(pugi::xml_node parent, const char *tag, const char *attr, const std::string &value) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_element) continue;
    if (tag && std::string(n.name()) != tag) continue;
    if (value == n.attribute(attr).value()) return n;
  }
  return {};
}

// Booleans as the model reads them: "TRUE" or "YES" in any case.
bool BoolAttr(pugi::xml_node node, const char *name, bool fallback) {
  // The fallback applies only when the attribute is absent. A present value other than the two
  // words counts as false even if the fallback is true: PARALLEL="1" gives false, while no
  // PARALLEL at all gives true in ReadOptions.
  pugi::xml_attribute a = node.attribute(name);
  if (!a) return fallback;
  std::string v = a.value();
  for (char &c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return v == "TRUE" || v == "YES";
}

// Replaces the node's container of that name by a copy of the source's.
void CopyContainer(TDataModel &model, pugi::xml_node target, pugi::xml_node source, const char *name) {
  // Target and source must be different nodes, since the old container is removed before the
  // source's is read. If the source has no such container, or is null, the target ends up with an
  // empty one. The copy is indexed because append_copy works on the XML alone and the model would
  // not know the new nodes.
  if (pugi::xml_node old = target.child(name)) model.RemoveNode(old);
  pugi::xml_node copy = source.child(name) ? target.append_copy(source.child(name)) : target.append_child(name);
  model.IndexSubtree(copy);
}

}  // namespace

TZavroClientExplosiveLoader::TZavroClientExplosiveLoader()
    : LoginUser(KVCDefaultUser), FLive(std::make_unique<TZQRLiveDataModel>()),
      FDesign(std::make_unique<TZQRDataModel>()), FSession(std::make_unique<TZavroClient>(true)),
      FWaiter(std::make_unique<TZavroClientWaiter>()) {
  // The session holds a plain pointer to the live model, and the handler below captures this
  // object, so both must stay in place while the session is in use.
  FSession->LiveModel = FLive.get();
  FSession->SSL = {true, "client.key", "client.crt", "ca.crt"};
  FSession->OnError = [this](TJobClient &, int code, const std::string &text) {
    FFailed = true;
    FErrorCode = code;
    FErrorText = text;
  };
  FLoader = std::make_unique<TZavroClientLoader>(FSession.get());
}

// The loader was given a plain pointer to the session, so it goes first; the session in turn
// points at the live model and goes before it. The process wrappers are released while the design
// model they refer to still exists.
TZavroClientExplosiveLoader::~TZavroClientExplosiveLoader() {
  FNewProcess.reset();
  FCalledProcess.reset();
  FLoader.reset();
  FSession.reset();
}

// The waiter has a session of its own, so host, port and SSL settings are written to both to keep
// them on the same server.
void TZavroClientExplosiveLoader::SetServer(const std::string &host) {
  FSession->Host = host;
  FWaiter->Session().Host = host;
}

void TZavroClientExplosiveLoader::SetPort(int port) {
  FSession->Port = port;
  FWaiter->Session().Port = port;
}

void TZavroClientExplosiveLoader::SetSSL(const TZavroSSL &ssl) {
  FSession->SSL = ssl;
  FWaiter->Session().SSL = ssl;
}

// Does not return: code after a failed check relies on the exception and uses the checked object
// directly.
void TZavroClientExplosiveLoader::Fail(const std::string &text) { throw EZavroClientExplosiveException(text); }

// The error handler only records the failure; it is turned into an exception here, after the call
// has come back. Testing the flag right after send() depends on the session being synchronous. The
// flag is cleared first so that an earlier error is not taken for this one.
template <class F> void TZavroClientExplosiveLoader::Request(F &&send) {
  FFailed = false;
  send();
  if (FFailed) Fail(Fmt("Zavro Server Error (%d) - %s", FErrorCode, FErrorText));
}

std::vector<std::string> TZavroClientExplosiveLoader::SplitValue(const std::string &value,
                                                                 const std::string &separator) {
  std::vector<std::string> out;
  if (value.empty()) return out;
  // With a blank or empty separator, runs of white space count as one break and no empty elements
  // arise: " a  b " gives "a" and "b".
  if (separator.empty() || separator == " ") {
    size_t at = 0;
    while (at < value.size()) {
      while (at < value.size() && std::isspace(static_cast<unsigned char>(value[at]))) ++at;
      size_t end = at;
      while (end < value.size() && !std::isspace(static_cast<unsigned char>(value[end]))) ++end;
      if (end > at) out.push_back(value.substr(at, end - at));
      at = end;
    }
    return out;
  }
  size_t at = 0;
  // With another separator, empty elements are kept, so positions stay aligned between several
  // lists: "a,,b" split at "," gives "a", "" and "b". BuildChunks skips the empty ones.
  for (;;) {
    size_t end = value.find(separator, at);
    out.push_back(value.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + separator.size();
  }
  return out;
}

// The 1-based index keeps names distinct when elements repeat. Colons are replaced because binding
// texts use them to separate task, parameter and type: index 2 with "x:y" gives "SP_2_x_y". The
// scan starts after the "SP_" prefix.
std::string TZavroClientExplosiveLoader::ChunkName(int index, const std::string &element) {
  std::string name = "SP_" + std::to_string(index) + "_" + element;
  for (size_t i = 3; i < name.size(); ++i)
    if (name[i] == ':') name[i] = '_';
  return name;
}

// ---------------------------------------------------------------- lookups

pugi::xml_node TZavroClientExplosiveLoader::TemplateNode() const {
  // Looked up anew on each call instead of being stored, as replies are merged into the live
  // document between uses.
  return ChildByAttr(FLive->DocumentElement().child("PROCS"), "PROCESS", "POID", FPOID);
}

pugi::xml_node TZavroClientExplosiveLoader::CalledTemplateNode() const {
  return ChildByAttr(FLive->DocumentElement().child("PROCS"), "PROCESS", "NAME", FCalledName);
}

void TZavroClientExplosiveLoader::Address(const std::string &address) {
  FAddress = address;
  FPrefix.clear();
  FPOID.clear();
  FTOID.clear();
  FIOID.clear();
  SplitDottedId(address, FPrefix, FPOID, FTOID, FIOID);
  if (FPOID.empty() || FTOID.empty() || FIOID.empty())
    Fail("Bad task address \"" + address + "\": expected POID.TOID.IOID");
  // Results of an earlier run are dropped, above all the split list and action, which
  // CollectInputs only adds to or sets when empty. The object wrappers are released before the
  // live model they refer to is emptied.
  FSplit.clear();
  FSplitAction = {};
  FOutputName.clear();
  FOutputValues.clear();
  FNewProcess.reset();
  FCalledProcess.reset();
  FTemplate.reset();
  FInstance.reset();
  FTask.reset();
  FLive->New();
}

void TZavroClientExplosiveLoader::DownloadData() {
  // The template list comes first, then the tasks and data flow of the addressed template, its
  // instances and the tasks of the addressed instance. Filter 3 is zfAll, so instances in any
  // state are found. The task id "0" stands for no particular task; InputOfBinding and Merge ask
  // again with a real one before reading a task's OUTBOX.
  Request([&] { FSession->GetTemplates("NAME"); });
  Request([&] { FSession->GetQVLTemplate(FPOID, ltdTasks | ltdDataFlow); });
  Request([&] { FSession->GetInstanceList(FPOID, 3); });
  Request([&] { FSession->GetInstanceTaskList(FPOID, "0", FIOID); });
  Dbg().LogTimed("DownloadData");
}

void TZavroClientExplosiveLoader::FindObjects() {
  FTemplate = FLive->FindTemplate(FPOID);
  if (!FTemplate) Fail(Fmt("Cannot find explosive template (POID=%s)", FPOID));
  FInstance = FLive->FindInstance(FPOID, FIOID);
  if (!FInstance) Fail(Fmt("Cannot find explosive instance (IOID=%s)", FIOID));
  FTask = FLive->FindTask(FPOID, FTOID, FIOID);
  if (!FTask) Fail(Fmt("Cannot find explosive task instance (TOID=%s)", FTOID));
}

void TZavroClientExplosiveLoader::FindTemplateTask() {
  const std::string name = FTask->GetName();
  pugi::xml_node tasks = TemplateNode().child("TASKS");
  pugi::xml_node task = ChildByAttr(tasks, nullptr, "NAME", name);
  // The live task's name may carry three leading characters that the template's does not: if
  // "SP_Work" is not found, "Work" is tried. The full name has priority.
  if (!task && name.size() > 3) task = ChildByAttr(tasks, nullptr, "NAME", name.substr(3));
  if (!task) Fail(Fmt("Cannot find explosive template task (%s)", name));
  if (std::string(task.name()) != "SUBPROC") Fail(Fmt("Explosive template task (%s) is not a sub-process", name));
  // Taken from the template task, not the live one, so FTaskName may be shorter than the name
  // searched for. FTaskOID is what bindings refer to as DESTTID and SRCTID.
  FTaskName = task.attribute("NAME").value();
  FTaskOID = task.attribute("OID").value();
  FCalledOID = task.attribute("PROCESSID").value();
  FCalledName = task.attribute("PROCESS").value();
}

void TZavroClientExplosiveLoader::FetchCalledProcess() {
  std::unique_ptr<TZQRLiveTemplate> called = FLive->FindTemplateByName(FCalledName);
  if (!called) Fail(Fmt("Cannot find target process template (%s)", FCalledName));
  FCalledPOID = called->GetPOID();
  called.reset();
  // Only the interface is requested, as the INBOX and OUTBOX parameters are all that is used of
  // the called process.
  Request([&] { FSession->GetQVLTemplate(FCalledPOID, ltdInterface); });
  // The called process beside the templates, under its design identity, so
  // the bindings' parameter ids resolve.
  std::unique_ptr<TZQRProcess> process = ZQRDataFactory().NewProcess(FLive->Root(), FCalledName);
  if (!process) Fail(Fmt("Cannot find target process template (%s)", FCalledName));
  process->SetOID(FCalledOID);
  CopyContainer(*FLive, process->Node(), CalledTemplateNode(), "INBOX");
  CopyContainer(*FLive, process->Node(), CalledTemplateNode(), "OUTBOX");
}

// ---------------------------------------------------------------- Load

void TZavroClientExplosiveLoader::BuildProcesses() {
  FDesign->New();
  TDataObject *root = FDesign->Root();
  // The called process first: the new one's identities are drawn around its.
  FCalledProcess = ZQRDataFactory().NewProcess(root, FCalledName);
  if (!FCalledProcess) Fail(Fmt("Cannot find target process template (%s)", FCalledName));
  FCalledProcess->SetOID(FCalledOID);
  CopyContainer(*FDesign, FCalledProcess->Node(), CalledTemplateNode(), "INBOX");
  CopyContainer(*FDesign, FCalledProcess->Node(), CalledTemplateNode(), "OUTBOX");

  // Including the address ties the name to one task instance: task "T", address "1.2.3" and called
  // process "Q" give "T_1.2.3_Q".
  FNewProcessName = Fmt("%s_%s_%s", FTask->GetName(), FAddress, FCalledName);
  FNewProcess = ZQRDataFactory().NewProcess(root, FNewProcessName);
  if (!FNewProcess) Fail("Cannot create process " + FNewProcessName);
  FNewProcess->SetOID(NewProcessOID);
  FNewProcess->SetExecutable(false);
  FNewProcess->SetAuthor(FTemplate->GetAuthor());
  if (std::unique_ptr<TZQRView> view = FNewProcess->FindView("DataFlow")) {
    // The node handle is taken first and the wrapper released before the node is removed, so that
    // no wrapper is left on a deleted node.
    pugi::xml_node node = view->Node();
    view.reset();
    FDesign->RemoveNode(node);
  }
  // The new process first in the document, the process it calls after it.
  FDesign->DocumentElement().child("PROCS").prepend_move(FNewProcess->Node());
}

// Finds the value that reaches the task through one binding: a constant, an input of the running
// instance or an output of another task. A type written in the binding's text wins over the type
// of the parameter found. For a constant, only the text supplies a type, and CollectInputs fills
// in a missing one.
void TZavroClientExplosiveLoader::InputOfBinding(pugi::xml_node binding, std::string &value, std::string &type) {
  const TZQRBindingEndText src = TZQRBinding::SplitEnd(binding.attribute("SRC").value());
  const std::string srcTID = binding.attribute("SRCTID").value();
  const std::string srcPID = binding.attribute("SRCPID").value();
  pugi::xml_node templ = TemplateNode();
  type = src.Type;
  if (srcTID == ConstTaskID) {
    pugi::xml_node c = ChildByAttr(templ.child("DATAFLOW"), "CONST", "OID", srcPID);
    // The constant's value is its NAME; the text of the binding serves if the constant's node is
    // not found.
    value = c ? c.attribute("NAME").value() : src.Param;
    return;
  }
  pugi::xml_node sourceTask = ChildByAttr(templ.child("TASKS"), nullptr, "OID", srcTID);
  // A source id that matches no task of the template is treated as the process itself. The
  // parameter's name comes from the binding's text, or else from the node with the source
  // parameter's id.
  if (src.Task == "PROC" || !sourceTask) {
    pugi::xml_node inbox = FLive->FindNodeByOID(srcPID);
    std::string name = src.Param.empty() ? std::string(inbox.attribute("NAME").value()) : src.Param;
    pugi::xml_node instance =
        ChildByAttr(templ.child("INSTANCES"), "INSTANCE", "IOID", FIOID);
    pugi::xml_node param = ChildByAttr(instance.child("INBOX"), "PARAM", "NAME", name);
    // The name is tested too, because an empty one would match a parameter without a NAME
    // attribute.
    if (name.empty() || !param) Fail(Fmt("Cannot find PROC.%s", name));
    value = param.attribute("VALUE").value();
    if (type.empty()) type = param.attribute("TYPE").value();
    return;
  }
  const std::string taskName = src.Task.empty() ? std::string(sourceTask.attribute("NAME").value()) : src.Task;
  pugi::xml_node instance = ChildByAttr(templ.child("INSTANCES"), "INSTANCE", "IOID", FIOID);
  pugi::xml_node live = ChildByAttr(instance.child("TASKS"), nullptr, "NAME", taskName);
  if (!live) Fail(Fmt("Cannot find Task %s", taskName));
  const std::string toid = live.attribute("TOID").value();
  // The reply is merged into the live model and may replace nodes, so the instance and the task
  // are looked up again afterwards. The TOID was copied to a string for that reason.
  Request([&] { FSession->GetInstanceTaskList(FPOID, toid, FIOID); });
  instance = ChildByAttr(TemplateNode().child("INSTANCES"), "INSTANCE", "IOID", FIOID);
  live = ChildByAttr(instance.child("TASKS"), nullptr, "TOID", toid);
  pugi::xml_node param = ChildByAttr(live.child("OUTBOX"), "PARAM", "NAME", src.Param);
  if (src.Param.empty() || !param) Fail(Fmt("Cannot find %s.%s", taskName, src.Param));
  value = param.attribute("VALUE").value();
  if (type.empty()) type = param.attribute("TYPE").value();
}

void TZavroClientExplosiveLoader::CollectInputs() {
  // Collected before the first one is resolved, because InputOfBinding can send requests whose
  // replies change the live document.
  std::vector<pugi::xml_node> bindings;
  for (pugi::xml_node b : TemplateNode().child("DATAFLOW").children("BIND"))
    if (FTaskOID == b.attribute("DESTTID").value()) bindings.push_back(b);
  pugi::xml_node calledInbox = CalledTemplateNode().child("INBOX");
  for (pugi::xml_node b : bindings) {
    const TZQRBindingEndText dest = TZQRBinding::SplitEnd(b.attribute("DEST").value());
    pugi::xml_node destParam = ChildByAttr(calledInbox, "PARAM", "OID", b.attribute("DESTPID").value());
    const std::string name = dest.Param.empty() ? std::string(destParam.attribute("NAME").value()) : dest.Param;
    if (b.attribute("ACTION").as_int() == baExplosive) {
      pugi::xml_node action = ChildByAttr(TemplateNode().child("DATAFLOW"), "BINDACTION", "OID",
                                          b.attribute("AREF").value());
      if (!action) Fail(Fmt("Missing Split Binding Action (%s)", name));
      // Without a SPLIT attribute the value is split at white space. The values are left empty
      // here and filled by SplitInputs.
      FSplit.push_back({name, action.attribute("SPLIT") ? action.attribute("SPLIT").value() : " ", {}});
      // The first split action found supplies the options for the whole process; later ones
      // contribute only their separator.
      if (!FSplitAction) FSplitAction = action;
    }
    std::string value, type;
    InputOfBinding(b, value, type);
    if (type.empty() && destParam) type = destParam.attribute("TYPE").value();
    // A split parameter is stored here with its whole, unsplit value too; SplitInputs reads it
    // back from this INBOX. The type comes from the binding's text, then the source parameter,
    // then the called process's parameter.
    ZQRDataFactory().AddParam(FNewProcess.get(), "INBOX", name, type, value);
  }
}

// Must run after CollectInputs, which sets the action. Defaults are local, no boxes, parallel and
// the group "__isd__".
void TZavroClientExplosiveLoader::ReadOptions() {
  if (!FSplitAction) Fail("Missing Split Binding Action");
  FRemoteSP = BoolAttr(FSplitAction, "REMOTESP", false);
  FShowBoxes = BoolAttr(FSplitAction, "SHOWBOX", false);
  FNotParallel = !BoolAttr(FSplitAction, "PARALLEL", true);
  FRemoteGroup = FSplitAction.attribute("RGROUP") ? FSplitAction.attribute("RGROUP").value() : "__isd__";
}

void TZavroClientExplosiveLoader::SplitInputs() {
  pugi::xml_node inbox = FNewProcess->Node().child("INBOX");
  for (TSplitParam &s : FSplit)
    s.Values = SplitValue(ChildByAttr(inbox, "PARAM", "NAME", s.Name).attribute("VALUE").value(), s.Separator);
  if (FSplit.empty() || FSplit[0].Values.empty()) Fail("Empty array");
  // The lists are walked in step by BuildChunks, which indexes them all with the position in the
  // first one, so their lengths must agree. "a b c" beside "x y" stops the load with array 1
  // having 2 elements where 3 are expected.
  const size_t expected = FSplit[0].Values.size();
  for (size_t k = 1; k < FSplit.size(); ++k)
    if (FSplit[k].Values.size() != expected)
      Fail(Fmt("Warning - %d array has %d elements - expecting %d", static_cast<int>(k),
               static_cast<int>(FSplit[k].Values.size()), static_cast<int>(expected)));
  Dbg().LogTimed(Fmt("Setting up %d Chunks", static_cast<int>(expected)));
}

// Notes on each input of the called process which parameter of the new process feeds it, so that
// BuildChunks need not search again per chunk. An input with no counterpart in the new process
// stops the load. For name "IN" and type "TEXT" the source text becomes "PROC:IN:TEXT".
void TZavroClientExplosiveLoader::LinkInterface() {
  pugi::xml_node inbox = FNewProcess->Node().child("INBOX");
  for (pugi::xml_node p : FCalledProcess->Node().child("INBOX").children("PARAM")) {
    const std::string name = p.attribute("NAME").value();
    const std::string type = p.attribute("TYPE").value();
    pugi::xml_node source = ChildByAttr(inbox, "PARAM", "NAME", name);
    if (!source) Fail(Fmt("Cannot find PROC.%s", name));
    SetStrAttr(p, "SrcP_ID", source.attribute("OID").value());
    SetStrAttr(p, "SrcP_Stuff", "PROC:" + name + ":" + type);
    SetStrAttr(p, "P_Stuff", ":" + name + ":" + type);
  }
}

void TZavroClientExplosiveLoader::BuildChunks() {
  const std::vector<std::string> &first = FSplit[0].Values;
  // The limit counts list elements, including empty ones that yield no chunk: 129 elements still
  // get boxes, 130 do not. Upload repeats this test and the two must agree.
  const bool boxes = FShowBoxes && first.size() <= static_cast<size_t>(MaxChunksWithBoxes);
  std::unique_ptr<TZQRView> view = FNewProcess->FindView("ControlFlow");
  std::string previous, previousBox;
  for (size_t i = 0; i < first.size(); ++i) {
    // A skipped element still uses up its number, so "a", "" and "b" give the chunks SP_1_a and
    // SP_3_b.
    if (first[i].empty()) continue;
    const std::string name = ChunkName(static_cast<int>(i) + 1, first[i]);
    std::unique_ptr<TZQRSubProcess> sp = ZQRDataFactory().NewSubProcess(FNewProcess.get(), name, FCalledName);
    if (!sp) Fail("Cannot create sub-process " + name);
    if (FRemoteSP) {
      sp->SetRemote(true);
      sp->SetRGroup(FRemoteGroup);
    }
    const std::string spOID = sp->GetOID();
    for (pugi::xml_node p : FCalledProcess->Node().child("INBOX").children("PARAM")) {
      const std::string pname = p.attribute("NAME").value();
      const std::string ptype = p.attribute("TYPE").value();
      const std::string dest = name + ":" + pname + ":" + ptype;
      const TSplitParam *split = nullptr;
      for (const TSplitParam &s : FSplit)
        if (s.Name == pname) split = &s;
      std::unique_ptr<TZQRBinding> b;
      // A split input is bound to a new constant holding this chunk's element; any other input is
      // bound to the new process's own parameter, so all chunks share its value. For the second
      // element "b", input "IN" of type "TEXT" is bound from "CONST:b:" to "SP_2_b:IN:TEXT".
      if (split) {
        // The index stays in range because SplitInputs required equal lengths.
        const std::string value = split->Values[i];
        std::unique_ptr<TZQRConst> c = ZQRDataFactory().NewConst(FNewProcess.get(), value);
        b = ZQRDataFactory().NewBinding(FNewProcess.get(), ConstTaskID, c->GetOID(), spOID,
                                        p.attribute("OID").value());
        if (b) b->SetSrcDest("CONST:" + value + ":", dest);
      } else {
        b = ZQRDataFactory().NewBinding(FNewProcess.get(), NewProcessOID, p.attribute("SrcP_ID").value(), spOID,
                                        p.attribute("OID").value());
        if (b) b->SetSrcDest(p.attribute("SrcP_Stuff").value(), dest);
      }
    }
    // In serial mode the chunks form a chain: the first starts with the process and each later one
    // when its predecessor has finished, for example "finished(SP_1_a)". The predecessor is the
    // last chunk actually created, so skipped elements leave no gap.
    if (FNotParallel) sp->SetActivator(previous.empty() ? "initial(STARTUP)" : Fmt("finished(%s)", previous));
    // The factory gave the task a box in the control flow.
    pugi::xml_node box = view ? ChildByAttr(view->Node().child("BOXES"), "RBOX", "REF", spOID) : pugi::xml_node();
    if (!boxes) {
      if (box) FDesign->RemoveNode(box);
    } else if (box) {
      const std::string boxOID = box.attribute("OID").value();
      // The arrow draws the same order as the activator set above; parallel chunks get none.
      if (FNotParallel && !previousBox.empty()) ZQRDataFactory().AddArrow(view.get(), previousBox, boxOID);
      previousBox = boxOID;
    }
    previous = name;
  }
  Dbg().LogTimed("Setting up new process");
}

void TZavroClientExplosiveLoader::Upload() {
  // Without boxes the chain of start conditions is the one written here, not
  // one the control flow would give.
  FLoader->Mode = FShowBoxes && FSplit[0].Values.size() <= static_cast<size_t>(MaxChunksWithBoxes) ? 2 : 1;
  // Cleared so that a code left by an earlier request is not read as the outcome of this upload.
  // The result is checked separately because the loader can report success while the server has
  // returned an error code.
  FSession->LastResult = 0;
  if (!FLoader->LoadSingleProcess(FNewProcess.get()))
    Fail(FLoader->ErrorText().empty() ? "Cannot load process " + FNewProcessName : FLoader->ErrorText());
  if (FSession->LastResult != 0)
    Fail(Fmt("Zavro Server Error (%d) - %s", FSession->LastResult, "process " + FNewProcessName + " not loaded"));
  Dbg().Log("Process Loaded");
  Dbg().Log(Fmt("<PROCNAME>%s</PROCNAME>", FNewProcessName));
}

void TZavroClientExplosiveLoader::Load(const std::string &address) {
  Address(address);
  Request([&] { FSession->LoginByName(LoginUser); });
  DownloadData();
  FindObjects();
  const std::string owner = FInstance->GetOwner();
  // From here on the session works as the owner of the instance, so the upload is made under that
  // user. An instance without an owner keeps the default login.
  Request([&] { FSession->LoginByName(owner.empty() ? LoginUser : owner); });
  FindTemplateTask();
  FetchCalledProcess();
  BuildProcesses();
  // The order matters from here: CollectInputs fills the new process's INBOX and finds the split
  // action, SplitInputs reads that INBOX, and LinkInterface writes the attributes from which
  // BuildChunks makes its bindings.
  CollectInputs();
  ReadOptions();
  SplitInputs();
  LinkInterface();
  BuildChunks();
  Upload();
}

// ---------------------------------------------------------------- Merge

void TZavroClientExplosiveLoader::Merge(const std::string &address) {
  Address(address);
  Request([&] { FSession->LoginByName(LoginUser); });
  DownloadData();
  FindObjects();
  FindTemplateTask();
  std::unique_ptr<TZQRLiveTemplate> called = FLive->FindTemplateByName(FCalledName);
  if (!called) Fail(Fmt("Cannot find target process template (%s)", FCalledName));
  FCalledPOID = called->GetPOID();
  called.reset();
  Request([&] { FSession->GetQVLTemplate(FCalledPOID, ltdInterface); });

  FCalleePOID = FTask->Str("CALLEEPOID");
  FCalleeIOID = FTask->Str("CALLEEIOID");
  // Without the ids of a called instance there is no output to fetch, so Merge cannot run before
  // the task has started its process.
  if (IsNoLiveID(FCalleePOID, "0", FCalleeIOID)) Fail(Fmt("Explosive task (%s) has not called its process", FTaskName));
  Request([&] { FSession->GetInstanceList(FCalleePOID, 3); });
  Request([&] { FSession->GetInstanceTaskList(FCalleePOID, "0", FCalleeIOID); });
  Dbg().LogTimed("Ready to get the output");
  // A function rather than a stored node, since the requests below merge into the document it
  // searches.
  auto calleeTasks = [&] {
    pugi::xml_node templ = ChildByAttr(FLive->DocumentElement().child("PROCS"), "PROCESS", "POID", FCalleePOID);
    return ChildByAttr(templ.child("INSTANCES"), "INSTANCE", "IOID", FCalleeIOID).child("TASKS");
  };
  // The ids are copied out first, so that the requests do not alter the child list while it is
  // being walked.
  std::vector<std::string> toids;
  for (pugi::xml_node t : calleeTasks().children())
    if (t.type() == pugi::node_element) toids.push_back(t.attribute("TOID").value());
  for (const std::string &toid : toids)
    Request([&] { FSession->GetInstanceTaskList(FCalleePOID, toid, FCalleeIOID); });
  Dbg().LogTimed("Output downloaded");

  for (pugi::xml_node b : TemplateNode().child("DATAFLOW").children("BIND")) {
    if (FTaskOID != b.attribute("SRCTID").value()) continue;
    // Tasks without an output of this name are skipped, and the rest contribute in document order.
    // The fields are refilled for each outgoing binding, so after several they hold the last one's
    // values; the log receives them all, for example "3" and "5" as "3 5".
    FOutputName = TZQRBinding::SplitEnd(b.attribute("SRC").value()).Param;
    FOutputValues.clear();
    for (pugi::xml_node t : calleeTasks().children()) {
      pugi::xml_node p = ChildByAttr(t.child("OUTBOX"), "PARAM", "NAME", FOutputName);
      if (p) FOutputValues.push_back(p.attribute("VALUE").value());
    }
    std::string joined;
    for (const std::string &v : FOutputValues) joined += (joined.empty() ? "" : " ") + v;
    Dbg().Log("<" + FOutputName + ">" + joined + "</" + FOutputName + ">");
  }
}
