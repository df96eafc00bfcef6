/*
 * Keeps one model of a server's processes and resources current from XML replies, and supplies the
 * name tables, id routines and clock used with it. A merge parses its reply into a scratch model,
 * finds the matching live elements by POID, IOID, TOID, OID or NAME, and copies containers and
 * attributes across. The order matters: templates must be in the model before their instance lists
 * can land, and instances before a monitor reply can, because these merges look up the live
 * element and change nothing when it is absent. A true result therefore means the reply could be
 * read, not that something changed. The lookups depend on the class registry, which the model's
 * constructor fills.
 */
#include "zqrlive.h"

#include <cctype>
#include <filesystem>
#include <mutex>

#include "model/base/dbg.h"
#include "zqrview.h"

// ---------------------------------------------------------------- registration

namespace {
// The first registration of a tag wins: a tag that already has a class keeps it, which is what
// makes repeated calls harmless.
template <class T> void Enter(const char *tag) {
  if (!IsDataClassRegistered(tag)) RegisterDataClassOf<T>(tag);
}
} // namespace

void RegisterLiveDataClasses() {
  Enter<TZQRLiveTemplate>("PROCESS");
  Enter<TZQRLiveInstance>("INSTANCE");
  Enter<TZQRLiveActivity>("ACTY");
  Enter<TZQRLiveSubProcess>("SUBPROCESS");
  Enter<TZQRSOAPProxyInfoObject>("SOAPXYINFO");
  Enter<TZQRPecInfoObject>("PECINFO");
  Enter<TZQRPecJobInfoObject>("JOB");
  Enter<TZQRRunTimeInfoObject>("RTINFO");
  Enter<TZQRISDInfoObject>("ISDINFO");
  Enter<TZQRLiveLog>("EVENT");
}

// ---------------------------------------------------------------- shared routines

const char *const NoLiveID = "0.0.0";

namespace {
// The position is the state code, so entries must not be reordered: 3 is "Running", 8 is "Failed",
// 20 is "Delegated". A list shorter than LiveStateCount would still compile and leave null
// pointers at its end.
const char *const StateNames[LiveStateCount] = {
    "Initial",     "Ready",        "Waiting",     "Running",    "Finished", "Aborting",  "Starting",
    "Aborted",     "Failed",       "Unreachable", "Suspending", "Resuming", "Suspended", "Dequeued",
    "Rescheduled", "Auto Restart", "Enabled",     "Disabled",   "UP",       "DOWN",      "Delegated"};

// Indexed by service code; entry 0 is also the answer for codes outside the table.
const char *const ServiceNames[LiveServiceCount] = {"Unknown", "Test",    "PEC: Unix", "PEC: NT",
                                                    "Zavro",   "Runtime", "SOAP"};
} // namespace

// Both bounds are checked because the code indexes an array: 4 gives "Finished", while 21 gives
// "State 21" and -1 gives "State -1".
std::string LiveStateName(int code) {
  if (code >= 0 && code < LiveStateCount) return StateNames[code];
  return Fmt("State %d", code);
}

std::string LiveServiceName(int code) {
  if (code >= 0 && code < LiveServiceCount) return ServiceNames[code];
  return ServiceNames[0];
}

std::string FormatLiveID(const std::string &a, const std::string &b, const std::string &c) {
  return a + "." + b + "." + c;
}

// All three parts must be empty or "0": "0", "", "0" stands for no object, but "0", "0", "7" is a
// real id. Only the exact text "0" counts, so "00" does not.
bool IsNoLiveID(const std::string &a, const std::string &b, const std::string &c) {
  auto none = [](const std::string &part) { return part.empty() || part == "0"; };
  return none(a) && none(b) && none(c);
}

// Outputs that are not set keep what the caller had in them, so they should be initialised first.
// "a.12.3.4" gives prefix "a", poid "12", toid "3" and ioid "4"; "12.3.4" gives the same last
// three and leaves prefix alone.
void SplitDottedId(const std::string &text, std::string &prefix, std::string &poid, std::string &toid,
                   std::string &ioid) {
  std::vector<std::string> parts = SplitToList(text, '.');
  if (parts.size() == 4) {
    prefix = parts[0];
    poid = parts[1];
    toid = parts[2];
    ioid = parts[3];
  } else if (parts.size() == 3) {
    poid = parts[0];
    toid = parts[1];
    ioid = parts[2];
  }
}

// The text puts priority before num_instances, the reverse of the parameter order, and both are
// ints, so swapped arguments would go unnoticed by the compiler.
std::string FormatJobOptions(bool deleteOnFinish, bool lookupSimilar, int numInstances, const std::string &owner,
                             int priority) {
  std::string text = Fmt("delete_on_finish:%s\nlookup_similar:%s\npriority:%d\nnum_instances:%d\n",
                         BoolText(deleteOnFinish), BoolText(lookupSimilar), priority, numInstances);
  if (!owner.empty()) text += "owner:" + owner;
  return text;
}

namespace {
std::mutex gClockLock;
// Callers must hold gClockLock while they use the returned reference. The function-local static is
// built on first use, so it is ready even for a call made during static initialisation.
TLiveClock &Clock() {
  static TLiveClock clock;
  return clock;
}
} // namespace

void SetLiveClock(TLiveClock clock) {
  std::lock_guard<std::mutex> guard(gClockLock);
  Clock() = std::move(clock);
}

// The clock is copied under the lock and called after the lock is released. The mutex is not
// recursive, so a clock that itself called SetLiveClock or LiveNow would otherwise lock up.
std::chrono::system_clock::time_point LiveNow() {
  TLiveClock clock;
  {
    std::lock_guard<std::mutex> guard(gClockLock);
    clock = Clock();
  }
  return clock ? clock() : std::chrono::system_clock::now();
}

// ---------------------------------------------------------------- helpers

namespace {

const char *const LogTag = "[ZQRLiveDataModel] ";

bool IsTag(pugi::xml_node node, const char *tag) { return node && std::string(node.name()) == tag; }

// The first element child (any tag, or the given one) whose attribute equals
// the value; an empty value matches nothing.
pugi::xml_node ChildWithAttr(pugi::xml_node container, const char *tag, const char *attr, const std::string &value) {
  // Without this test an empty id from a reply could match an element whose attribute is empty. A
  // null container simply has no children, so lookups can be chained without checking each step.
  if (value.empty()) return {};
  for (pugi::xml_node x = container.first_child(); x; x = x.next_sibling()) {
    if (x.type() != pugi::node_element) continue;
    if (tag && std::string(x.name()) != tag) continue;
    if (GetStrAttr(x, attr) == value) return x;
  }
  return {};
}

// The instance element of a reply's PROCESS: under INSTANCES, or directly
// below the PROCESS as in a start reply.
pugi::xml_node FirstInstance(pugi::xml_node process) {
  // child() on a null node gives a null node, so a missing PROCESS or INSTANCES needs no separate
  // check here.
  pugi::xml_node inst = process.child("INSTANCES").child("INSTANCE");
  return inst ? inst : process.child("INSTANCE");
}

// A plain element name: a record tag is put into XML text as it is.
bool IsPlainTag(const std::string &tag) {
  if (tag.empty()) return false;
  unsigned char first = static_cast<unsigned char>(tag[0]);
  if (!std::isalpha(first) && first != '_') return false;
  for (char c : tag) {
    unsigned char u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && u != '_' && u != '-' && u != '.') return false;
  }
  return true;
}

// The reply without leading blanks, byte-order mark and XML declaration, so
// it can be wrapped in other elements.
std::string WithoutDeclaration(const std::string &reply) {
  // The byte-order mark is tested first, as blanks can follow it but are not expected before it.
  // The index never passes the end, so compare() cannot throw, even for an empty reply. A
  // declaration without its "?>" returns the reply unchanged.
  size_t i = 0;
  if (reply.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
  while (i < reply.size() && std::isspace(static_cast<unsigned char>(reply[i]))) ++i;
  if (reply.compare(i, 5, "<?xml") == 0) {
    size_t end = reply.find("?>", i);
    if (end == std::string::npos) return reply;
    i = end + 2;
  }
  return reply.substr(i);
}

// Copies, for each of the containers that the reply's element holds with at
// least one child, the container over the live one; then the reply's
// non-empty attributes.
void MergeTask(TDataObject *live, TDataObject *reply) {
  // Skipping containers the reply leaves empty keeps the live ones, so a partial reply does not
  // wipe out parameters or log entries fetched earlier. Instances and tasks both go through here.
  static const char *const Containers[] = {"INBOX", "OUTBOX", "WHITEBOARD", "LOG"};
  for (const char *container : Containers)
    if (reply->HasChildrenIn(container)) live->CopyContainerFrom(reply, container, false);
  live->CopyAttributesFrom(reply);
}

} // namespace

// ---------------------------------------------------------------- TZQRLiveDataModel

TZQRLiveDataModel::TZQRLiveDataModel() {
  // Merges wrap the elements of scratch models through the registry.
  RegisterDataClasses();
  RegisterLiveDataClasses();
}

void TZQRLiveDataModel::LogParseFailure(const std::string &reply) {
  std::string line = std::string(LogTag) + "Could not parse xml data from server\n";
  if (reply.size() <= MaxLoggedReply) {
    line += reply;
  } else {
    // A long reply is cut (never inside a UTF-8 sequence) and its length told:
    // a few bad replies of a megabyte each would otherwise fill the log.
    size_t cut = MaxLoggedReply;
    while (cut > 0 && (static_cast<unsigned char>(reply[cut]) & 0xC0) == 0x80) --cut;
    line += reply.substr(0, cut) + "... (" + std::to_string(reply.size()) + " bytes)";
  }
  Dbg().Log(line);
}

// The text is what gets parsed and the reply is what gets logged; they differ when the caller has
// wrapped the reply in other elements.
bool TZQRLiveDataModel::ParseReply(TZQRLiveDataModel &scratch, const std::string &text, const std::string &reply) {
  // A reply that parses but is not a ZQR document is no reply to a monitoring
  // request either; taking it would empty whole containers.
  if (!scratch.SetXML(text) || !IsTag(scratch.DocumentElement(), "ZQR")) {
    LogParseFailure(reply);
    return false;
  }
  return true;
}

std::unique_ptr<TZQRLiveTemplate> TZQRLiveDataModel::FindTemplate(const std::string &poid) {
  pugi::xml_node node = ChildWithAttr(DocumentElement().child("PROCS"), "PROCESS", "POID", poid);
  return node ? As<TZQRLiveTemplate>(ObjectForNode(node)) : nullptr;
}

std::unique_ptr<TZQRLiveTemplate> TZQRLiveDataModel::FindTemplateByName(const std::string &name) {
  pugi::xml_node node = ChildWithAttr(DocumentElement().child("PROCS"), "PROCESS", "NAME", name);
  return node ? As<TZQRLiveTemplate>(ObjectForNode(node)) : nullptr;
}

std::unique_ptr<TZQRLiveInstance> TZQRLiveDataModel::FindInstance(const std::string &poid, const std::string &ioid) {
  pugi::xml_node tmpl = ChildWithAttr(DocumentElement().child("PROCS"), "PROCESS", "POID", poid);
  pugi::xml_node node = ChildWithAttr(tmpl.child("INSTANCES"), "INSTANCE", "IOID", ioid);
  return node ? As<TZQRLiveInstance>(ObjectForNode(node)) : nullptr;
}

// Each step searches inside the result of the one before, so an unknown POID or IOID runs through
// as a null node and ends in none. The tag is left open because tasks can be ACTY or SUBPROCESS.
std::unique_ptr<TZQRLiveTask> TZQRLiveDataModel::FindTask(const std::string &poid, const std::string &toid,
                                                          const std::string &ioid) {
  pugi::xml_node tmpl = ChildWithAttr(DocumentElement().child("PROCS"), "PROCESS", "POID", poid);
  pugi::xml_node inst = ChildWithAttr(tmpl.child("INSTANCES"), "INSTANCE", "IOID", ioid);
  pugi::xml_node node = ChildWithAttr(inst.child("TASKS"), nullptr, "TOID", toid);
  return node ? As<TZQRLiveTask>(ObjectForNode(node)) : nullptr;
}

bool TZQRLiveDataModel::MergeTemplates(const std::string &reply) {
  TZQRLiveDataModel scratch;
  if (!ParseReply(scratch, reply, reply)) return false;
  // The whole container is exchanged, so instances, tasks and NEEDQVL marks stored under the old
  // templates stay only if the reply carries them.
  Root()->CopyContainerFrom(scratch.Root(), "PROCS", false);
  return true;
}

bool TZQRLiveDataModel::MergeTemplateContainer(const std::string &reply, const char *container) {
  TZQRLiveDataModel scratch;
  if (!ParseReply(scratch, reply, reply)) return false;
  pugi::xml_node process = scratch.DocumentElement().child("PROCS").child("PROCESS");
  if (!process) return true;
  // A PROCESS without a POID finds no template, since an empty value matches nothing, and the
  // reply then changes nothing.
  std::unique_ptr<TZQRLiveTemplate> live = FindTemplate(GetStrAttr(process, "POID"));
  if (!live) return true;
  TZQRLiveTemplate source(&scratch);
  source.SetNode(process);
  live->CopyContainerFrom(&source, container, false);
  // The counts travel with both kinds of reply, so the template's totals are refreshed along with
  // the container.
  live->CopyCounts(&source);
  return true;
}

bool TZQRLiveDataModel::MergeTemplateInbox(const std::string &reply) { return MergeTemplateContainer(reply, "INBOX"); }

bool TZQRLiveDataModel::MergeInstanceList(const std::string &reply) {
  return MergeTemplateContainer(reply, "INSTANCES");
}

bool TZQRLiveDataModel::MergeInstanceMonitor(const std::string &reply, const std::string &taskId) {
  TZQRLiveDataModel scratch;
  if (!ParseReply(scratch, reply, reply)) return false;
  try {
    pugi::xml_node process = scratch.DocumentElement().child("PROCS").child("PROCESS");
    pugi::xml_node instance = FirstInstance(process);
    if (!process || !instance) return true;
    std::unique_ptr<TZQRLiveInstance> live = FindInstance(GetStrAttr(process, "POID"), GetStrAttr(instance, "IOID"));
    if (!live) return true;
    TZQRLiveInstance source(&scratch);
    source.SetNode(instance);
    // Done for every task id, so a reply asked for one task also refreshes the instance's own
    // state and times.
    live->CopyAttributesFrom(&source);
    if (taskId == "0") {
      // An instance reply without tasks (the instance's own log) keeps the
      // tasks the model holds.
      if (source.HasChildrenIn("TASKS")) live->CopyContainerFrom(&source, "TASKS", false);
      MergeTask(live.get(), &source);
    } else {
      pugi::xml_node task = ChildWithAttr(instance.child("TASKS"), nullptr, "TOID", taskId);
      pugi::xml_node liveTask = ChildWithAttr(live->Node().child("TASKS"), nullptr, "TOID", taskId);
      // The task must be on both sides: one the live instance does not hold yet is not added here,
      // only by a merge with task id "0".
      if (task && liveTask) {
        TDataObject from(&scratch);
        from.SetNode(task);
        TDataObject to(this);
        to.SetNode(liveTask);
        MergeTask(&to, &from);
      }
    }
  } catch (const EDataXMLParseError &e) {
    Dbg().Log(std::string("Parse Error, bad data from server\n") + e.what() + "\n" + reply);
  }
  return true;
}

bool TZQRLiveDataModel::MergeTemplateDefinition(const std::string &reply, int parts) {
  TZQRLiveDataModel scratch;
  // XML allows a declaration only at the very start of a document, so it is removed before the
  // PROC is wrapped. The wrapping supplies the ZQR root that ParseReply demands.
  if (!ParseReply(scratch, "<ZQR><PROCS>" + WithoutDeclaration(reply) + "</PROCS></ZQR>", reply)) return false;
  pugi::xml_node proc = scratch.DocumentElement().child("PROCS").child("PROC");
  if (!proc) return true;
  std::unique_ptr<TZQRLiveTemplate> live = FindTemplateByName(GetStrAttr(proc, "NAME"));
  if (!live) return true;
  TDataObject source(&scratch);
  source.SetNode(proc);
  // The parts are bits and can be combined: 5 is ltdViews plus ltdTasks and leaves the parameters
  // and the data flow as they were.
  if (parts & ltdViews) live->CopyContainerFrom(&source, "VIEWS", false);
  if (parts & ltdTasks) live->CopyContainerFrom(&source, "TASKS", false);
  if (parts & ltdInterface) {
    live->CopyContainerFrom(&source, "INBOX", false);
    live->CopyContainerFrom(&source, "OUTBOX", false);
  }
  if (parts & ltdDataFlow) live->CopyContainerFrom(&source, "DATAFLOW", false);
  // Must be set before the loop below uses it. It also changes when no views were asked for.
  FIDPrefix = live->GetPOID();
  // Views of different templates must not share OIDs in one model. Only
  // views copied just now are prefixed: the ones kept already are.
  if (parts & ltdViews) {
    for (pugi::xml_node view = live->Node().child("VIEWS").child("VIEW"); view; view = view.next_sibling("VIEW")) {
      // With POID "12", a view OID "5" becomes "125". The node is indexed only after its final OID
      // is written.
      SetStrAttr(view, "OID", FIDPrefix + GetStrAttr(view, "OID"));
      IndexNode(view);
    }
  }
  live->SetNeedQVL(false);
  return true;
}

bool TZQRLiveDataModel::MergeResources(const std::string &reply) {
  TZQRLiveDataModel scratch;
  if (!ParseReply(scratch, reply, reply)) return false;
  Root()->CopyContainerFrom(scratch.Root(), "RESOURCES", false);
  return true;
}

bool TZQRLiveDataModel::MergeResourceLog(const std::string &resourceOID, const std::string &reply) {
  TZQRLiveDataModel scratch;
  if (!ParseReply(scratch, reply, reply)) return false;
  // The tag is left open so that hosts and groups are both found by their OID.
  pugi::xml_node source = ChildWithAttr(scratch.DocumentElement().child("RESOURCES"), nullptr, "OID", resourceOID);
  pugi::xml_node target = ChildWithAttr(DocumentElement().child("RESOURCES"), nullptr, "OID", resourceOID);
  if (!source || !target) return true;
  TDataObject from(&scratch);
  from.SetNode(source);
  TDataObject to(this);
  to.SetNode(target);
  to.CopyContainerFrom(&from, "RESLOG", false);
  return true;
}

std::unique_ptr<TZQRSysComponentObject>
TZQRLiveDataModel::MergeHostInfo(const std::string &hostOID, const std::string &reply, const std::string &tag) {
  // Checked before anything else because the tag is later joined into XML text for the empty
  // record.
  if (!IsPlainTag(tag)) return nullptr;
  TZQRLiveDataModel scratch;
  // A record of another service (a wrong answer) must not replace that
  // service's record: it counts as a reply that does not parse.
  bool failed = !scratch.SetXML(reply) || std::string(scratch.DocumentElement().name()) != tag;
  if (failed) {
    LogParseFailure(reply);
    // The scratch model now holds an empty element of the tag, so a failed reply takes the same
    // path into INFOS as a good one and the old record's values go with it.
    if (!scratch.SetXML("<" + tag + "></" + tag + ">")) return nullptr;
  }
  pugi::xml_node host = ChildWithAttr(DocumentElement().child("RESOURCES"), "HOST", "OID", hostOID);
  // Comes after the logging, so a bad reply is logged even when its host is unknown.
  if (!host) return nullptr;
  TDataObject target(this);
  target.SetNode(host);
  target.ReplaceInContainer(scratch.Root(), "INFOS");
  pugi::xml_node record;
  // The returned wrapper must stand for the record in the live model, not the scratch one, which
  // ends with this function. The search runs backwards and takes the last record of the tag.
  for (pugi::xml_node x = host.child("INFOS").last_child(); x && !record; x = x.previous_sibling())
    if (IsTag(x, tag.c_str())) record = x;
  if (!record) return nullptr;
  std::unique_ptr<TZQRSysComponentObject> info = As<TZQRSysComponentObject>(ObjectForNode(record));
  if (!failed) return info;
  // The registry may give the tag no class derived from TZQRSysComponentObject; the record is then
  // wrapped directly so that the error marks can still be written.
  if (!info) {
    info = std::make_unique<TZQRSysComponentObject>(this);
    info->SetNode(record);
  }
  // SetStatus also stamps UPDATEDT, so the record shows when the failure was noted. The marks stay
  // in the model although the caller gets none.
  info->SetStatus("TimeOut");
  info->SetErrorMessage("XML Parse Error");
  info->SetErrorCode(-2);
  return nullptr;
}

// The checks run in order and stop at the first that fails, leaving its reason; an empty reason
// counts as success, so a check added here must set a text. The live model is touched only after
// all of them.
bool TZQRLiveDataModel::LoadResourcesFromFile(const std::string &fileName) {
  TZQRLiveDataModel scratch;
  std::string reason;
  std::error_code ec;
  try {
    // Only a plain file: the document loader sizes its buffer by seeking,
    // which a folder does not answer sensibly.
    if (!std::filesystem::exists(fileName, ec))
      reason = "no such file";
    else if (!std::filesystem::is_regular_file(fileName, ec))
      reason = "not a file";
    else if (!scratch.LoadFromFile(fileName))
      reason = scratch.ErrorText();
    else if (!IsTag(scratch.DocumentElement(), "ZQR"))
      reason = "not a ZQR document";
  } catch (const std::exception &e) {
    reason = e.what();
  }
  if (!reason.empty()) {
    Dbg().Log(std::string(LogTag) + "Cannot load resources from " + fileName + ": " + reason);
    return false;
  }
  Root()->CopyContainerFrom(scratch.Root(), "RESOURCES", false);
  return true;
}
