/*
 * Simulates in memory a kernel that runs workflow templates on a set of made-up hosts and answers
 * numbered commands with text or XML. Handle checks a command's arguments and passes it on to
 * lookups, state changes or XML builders, while Tick moves the started instances forward one step
 * at a time. Signals and ticks meet in SetInstanceState and SetTaskState, which keep times, logs,
 * host jobs and queued events in line with the state. Events wait in FEvents until TakeEvents
 * collects them, and DeliveryResult reports back how sending went. These members are shared
 * without a lock here, so callers on several threads must serialise their calls.
 */
#include "model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>

#include <pugixml.hpp>

namespace standin {

// The position is the service index, the same one that THost::up and THost::startDt use, so
// reordering this list changes which service a status reply claims to describe.
const char *const kServiceTags[kServices] = {"PECINFO", "RTINFO", "ISDINFO", "SOAPXYINFO"};
const char *const kServiceScripts[kServices] = {"pec", "rt", "isd", "soapxy"};

namespace {

// States of the live state table.
enum : int {
  // The numbers themselves go out in STATE and WHAT attributes and in events, so renumbering a
  // state changes what clients read.
  kInitial = 0, kReady = 1, kRunning = 3, kFinished = 4, kAborting = 5, kStarting = 6, kAborted = 7,
  kFailed = 8, kSuspending = 10, kResuming = 11, kSuspended = 12,
  // These four describe resources. SignalResource and SetServiceUp write them to a host's resource
  // log, and no instance or task takes them.
  kEnabled = 16, kDisabled = 17, kUp = 18, kDown = 19
};

// Aborting and suspended do not count as ended: such an instance is still active in the template
// counts and can still be signalled.
bool IsEnded(int state) { return state == kFinished || state == kAborted || state == kFailed; }

// Writes the shortest text that reads back as the same double, independent of the locale. 1500
// gives "1500", but 100000 gives "1e+05" because that is shorter. 64 bytes hold the shortest form
// of every double, so the error code needs no test.
std::string Num(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string Int(long long v) { return std::to_string(v); }

// Seconds with millisecond precision, so sums of steps print cleanly.
std::string Secs(double v) { return Num(std::round(v * 1000.0) / 1000.0); }

// Skips leading spaces, then wants digits up to the end of the text. With no digits or on
// overflow, out keeps its earlier value, which StartProcess uses to keep its defaults. For "12x"
// the result is false although out has already become 12.
bool ParseInt(const std::string &s, long long &out) {
  const char *b = s.data(), *e = s.data() + s.size();
  while (b < e && *b == ' ') ++b;
  auto r = std::from_chars(b, e, out);
  return r.ec == std::errc() && r.ptr == e;
}

// Stricter than ParseInt about blanks: the whole text must be the number, so a leading space or an
// empty text fails.
bool ParseReal(const std::string &s, double &out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Raw format adds no indentation or line breaks, so the reply is one compact string. Only this
// node and its children are written.
std::string Serialize(const pugi::xml_node &node) {
  std::ostringstream out;
  node.print(out, "", pugi::format_raw | pugi::format_no_declaration);
  return out.str();
}

std::string SerializeDoc(const pugi::xml_document &doc) {
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
  return out.str();
}

// The box element is created even when there are no parameters, so readers find an empty INBOX or
// OUTBOX rather than none.
void AddParams(pugi::xml_node parent, const char *tag, const std::vector<TParam> &params) {
  auto box = parent.append_child(tag);
  for (const auto &p : params) {
    auto e = box.append_child("PARAM");
    e.append_attribute("NAME") = p.name.c_str();
    e.append_attribute("TYPE") = p.type.c_str();
    e.append_attribute("VALUE") = p.value.c_str();
  }
}

void AddLog(pugi::xml_node parent, const char *tag, const std::vector<TLogEvent> &log, size_t maxEntries = SIZE_MAX) {
  auto box = parent.append_child(tag);
  // Keeps the newest entries: with 20 events and a limit of 15, writing starts at index 5. Without
  // a limit the whole log is written.
  size_t start = log.size() > maxEntries ? log.size() - maxEntries : 0;
  for (size_t i = start; i < log.size(); ++i) {
    auto e = box.append_child("EVENT");
    e.append_attribute("HOST") = log[i].host.c_str();
    e.append_attribute("SERVICE") = log[i].service;
    e.append_attribute("TIME") = log[i].time.c_str();
    e.append_attribute("WHAT") = log[i].what;
  }
}

// Appends without looking for an existing attribute, so a second call with the same name on one
// element would write it twice. pugixml copies the text, which is why temporaries may be passed.
void Attr(pugi::xml_node e, const char *name, const std::string &v) { e.append_attribute(name) = v.c_str(); }

// A missing box is a null node with no children and gives an empty list. A missing attribute
// becomes an empty text.
std::vector<TParam> ReadParams(const pugi::xml_node &box) {
  std::vector<TParam> out;
  for (auto p : box.children("PARAM"))
    out.push_back({p.attribute("NAME").as_string(), p.attribute("TYPE").as_string(), p.attribute("VALUE").as_string()});
  return out;
}

// Inputs and outputs of a task as it starts out; an explosive task reports
// its chunk counters among its outputs.
void ResetTaskData(TTask &task) {
  // Both lists are replaced whole, so earlier results vanish here. State, times and log are left
  // to the caller, and task.explosive must already be set because it decides whether the counters
  // are added.
  task.inbox = {{"in", "String", ""}};
  task.outbox = {{"result", "String", ""}};
  if (task.explosive)
    for (const char *counter : {"SYS.numc_total", "SYS.numc_finished", "SYS.numc_failed", "SYS.numc_running"})
      task.outbox.push_back({counter, "Integer", "0"});
  task.chunks.clear();
}

// Recounts from the chunks instead of adjusting old numbers, so it may be called after any change.
// With three chunks, one finished, one running and one not started, the outputs read total 3,
// finished 1, failed 0, running 1. Aborted chunks count as failed. A task without SYS outputs is
// left unchanged.
void UpdateCounters(TTask &task) {
  int finished = 0, failed = 0, running = 0;
  for (const auto &c : task.chunks) {
    if (c.state == kFinished) ++finished;
    else if (c.state == kFailed || c.state == kAborted) ++failed;
    else if (c.state == kRunning) ++running;
  }
  for (auto &p : task.outbox) {
    if (p.name == "SYS.numc_total") p.value = Int(static_cast<long long>(task.chunks.size()));
    else if (p.name == "SYS.numc_finished") p.value = Int(finished);
    else if (p.name == "SYS.numc_failed") p.value = Int(failed);
    else if (p.name == "SYS.numc_running") p.value = Int(running);
  }
}

// Output values of a finished task (the counters stay as they are).
void SetResults(TTask &task) {
  // The output "result" of task "Check" becomes "Check.result". Names that start with "SYS." are
  // skipped because UpdateCounters owns them.
  for (auto &p : task.outbox)
    if (p.name.rfind("SYS.", 0) != 0) p.value = task.name + "." + p.name;
}

// Rebuilds a definition from the template's fields, for seeded templates and for command 1015 when
// no definition text is stored. DATAFLOW stays empty, so the bindings that make a task explosive
// are not expressed in it.
std::string ProcXmlOf(const TTemplate &t) {
  pugi::xml_document doc;
  auto proc = doc.append_child("PROC");
  Attr(proc, "NAME", t.name);
  Attr(proc, "DESC", t.desc);
  Attr(proc, "AUTHOR", t.author);
  Attr(proc, "EXECUTABLE", t.executable ? "true" : "false");
  AddParams(proc, "INBOX", t.inbox);
  AddParams(proc, "OUTBOX", t.outbox);
  auto tasks = proc.append_child("TASKS");
  int n = 0;
  for (const auto &task : t.tasks) {
    auto e = tasks.append_child(task.subprocess ? "SUBPROC" : "ACTIVITY");
    // Both kinds of task share one counter, so the seeded "Order" gets ACTIVITY-1, ACTIVITY-2 and
    // SUBPROC-3.
    Attr(e, "OID", (task.subprocess ? "SUBPROC-" : "ACTIVITY-") + Int(++n));
    Attr(e, "NAME", task.name);
    // LoadTemplate reads the reference back under these same two names, chosen by the element's
    // tag.
    Attr(e, task.subprocess ? "PROCESS" : "PROGRAM", task.reference);
    Attr(e, "ACT", "initial(STARTUP)");
    Attr(e, "COND", "TRUE");
  }
  proc.append_child("DATAFLOW");
  auto views = proc.append_child("VIEWS");
  auto cf = views.append_child("VIEW");
  Attr(cf, "OID", "VIEW-1");
  Attr(cf, "NAME", "ControlFlow");
  return Serialize(proc);
}

}  // namespace

std::string Now(bool millis) {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  // The milliseconds come from the same clock reading as the seconds, so the two parts cannot
  // belong to different moments.
  int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  char buf[48];
  if (millis)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// The seed drives the drift in DriftHost. NewKey draws from std::random_device instead, so a fixed
// seed does not repeat session keys.
TKernel::TKernel(uint32_t seed) : FRng(seed) {}

// ---------------------------------------------------------------- set-up

void TKernel::SeedHosts(const std::string &net, int count) {
  TGroup cluster;
  cluster.oid = "GROUP-" + Int(FNextGroupOid++);
  cluster.name = "ClusterA";
  for (int i = 1; i <= count; ++i) {
    THost h;
    h.oid = "HOST-" + Int(FNextHostOid++);
    h.name = "node" + Int(i) + ".lo";
    // The last part of the address is i + 1, so node1.lo ends in 2.
    h.address = net + "." + Int(i + 1);
    h.simulated = true;
    // Varies the size of the hosts: i = 1, 2, 3, 4 give 2, 3, 4 and 1 processors, then the pattern
    // repeats.
    h.cpu = 1 + i % 4;
    for (int s = 0; s < kServices; ++s) {
      h.up[s] = true;
      h.startDt[s] = Now(false);
    }
    // Groups refer to hosts by name, not by pointer or index. The name has to be copied before the
    // next line moves the host away.
    cluster.members.push_back(h.name);
    FHosts.push_back(std::move(h));
  }
  // With a count of zero no group is added, although its number has already been used up.
  if (count > 0) FGroups.push_back(std::move(cluster));
}

void TKernel::SeedTemplates() {
  auto add = [this](const std::string &name, const std::string &desc, std::vector<TParam> in,
                    std::vector<TParam> out, std::vector<TTemplateTask> tasks) {
    TTemplate t;
    t.poid = Int(FNextPoid++);
    t.name = name;
    t.desc = desc;
    t.author = "standin";
    t.date = Now(false);
    t.inbox = std::move(in);
    t.outbox = std::move(out);
    t.tasks = std::move(tasks);
    // Must follow the assignments above, because ProcXmlOf reads the finished fields of the
    // template.
    t.procXml = ProcXmlOf(t);
    FTemplates.push_back(std::move(t));
  };
  // The third task calls "Shipping", which is added only afterwards. That works because
  // StepInstance looks the callee up by name when the task starts.
  add("Order", "demo order", {{"qty", "Integer", "1"}, {"item", "String", ""}}, {{"total", "Integer", ""}},
      {{"Check", false, "check"}, {"Pack", false, "pack"}, {"Ship", true, "Shipping"}});
  add("Shipping", "demo shipping", {{"address", "String", ""}}, {{"tracking", "String", ""}},
      {{"Label", false, "label"}, {"Send", false, "send"}});
  // The second task's name begins with "FAIL", which StepInstance takes as the order to end the
  // task as failed.
  add("Risky", "fails in its second task", {}, {}, {{"Prepare", false, "prepare"}, {"FAIL_step", false, "fail"}});
}

// ---------------------------------------------------------------- lookups

TTemplate *TKernel::FindTemplate(const std::string &poid) {
  // The result points into FTemplates, so it must not be used once that template has been erased.
  // Command 1011 copies the name first for this reason.
  for (auto &t : FTemplates)
    if (t.poid == poid) return &t;
  return nullptr;
}

TTemplate *TKernel::FindTemplateByName(const std::string &name) {
  for (auto &t : FTemplates)
    if (t.name == name) return &t;
  return nullptr;
}

TInstance *TKernel::FindInstance(const std::string &poid, const std::string &ioid) {
  // Both ids have to match, so the number of an instance given with another template's poid finds
  // nothing.
  for (auto &i : FInstances)
    if (i.poid == poid && i.ioid == ioid) return &i;
  return nullptr;
}

THost *TKernel::FindHostByAddress(const std::string &address) {
  for (auto &h : FHosts)
    if (h.address == address) return &h;
  return nullptr;
}

THost *TKernel::FindHost(const std::string &nameOrAddress) {
  // Accepts a name, an address or an OID, and the first host that matches any of them wins.
  // Callers that need a match by name have to compare the name again, as LoadResources does.
  for (auto &h : FHosts)
    if (h.name == nameOrAddress || h.address == nameOrAddress || h.oid == nameOrAddress) return &h;
  return nullptr;
}

TGroup *TKernel::FindGroup(const std::string &name) {
  for (auto &g : FGroups)
    if (g.name == name) return &g;
  return nullptr;
}

// Builds "K" followed by 32 hexadecimal digits. Each digit uses the low four bits of one random
// draw, which gives 128 bits in all.
std::string TKernel::NewKey() {
  static const char *hex = "0123456789ABCDEF";
  std::random_device rd;
  std::string key = "K";
  for (int i = 0; i < 32; ++i) key += hex[rd() & 15];
  return key;
}

bool TKernel::KeyValid(const std::string &key) const { return FKeys.count(key) != 0; }

// Handle uses a key only to find the user name and does not refuse unknown keys, so its caller has
// to ask this method and KeyValid first. The two login codes are exempt because a client has no
// key before it logs in.
bool TKernel::NeedsKey(int32_t code, const std::vector<TArg> &args) {
  switch (code) {
    case 101: case 111: case 1001: case 1099: return false;
    // Pass-through needs no key only in the form of exactly one argument, "quit".
    case 999: return !(args.size() == 1 && args[0].s == "quit");
    default: return true;
  }
}

// ---------------------------------------------------------------- events

void TKernel::Emit(const TInstance &inst, const TTask *task, int state) {
  // Subscriptions name a whole instance, so the id used for matching has 0 in the middle, while
  // the address sent out carries the task. For template 3, task 2, instance 7, the id is "3.0.7"
  // and the address "3.2.7".
  const std::string id = inst.poid + ".0." + inst.ioid;
  const std::string address = inst.poid + "." + (task ? task->toid : std::string("0")) + "." + inst.ioid;
  for (const auto &s : FSubscriptions) {
    // A mask of 0 silences a subscription without removing it. Any other mask lets every state
    // through, since the mask is not compared with the state.
    if (s.id != id || s.mask == 0) continue;
    FEvents.push_back({s.ip, s.port, ++FSeq, address, state, task ? task->name : inst.name, Now(true)});
  }
}

// Goes to each subscription whatever its id or mask, unlike Emit.
void TKernel::EmitRaw(const std::string &address, int state) {
  for (const auto &s : FSubscriptions) FEvents.push_back({s.ip, s.port, ++FSeq, address, state, "event", Now(true)});
}

// Swapping hands over the queue and leaves it empty in one step, so an event is taken once and
// nothing is copied.
std::vector<TOutEvent> TKernel::TakeEvents() {
  std::vector<TOutEvent> out;
  out.swap(FEvents);
  return out;
}

// All subscriptions of one address and port share the outcome. Three failures in a row drop them,
// and one success sets the count back to zero: fail, fail, success, fail leaves them at 1.
void TKernel::DeliveryResult(const std::string &ip, int port, bool ok) {
  for (auto &s : FSubscriptions)
    if (s.ip == ip && s.port == port) s.failures = ok ? 0 : s.failures + 1;
  std::erase_if(FSubscriptions, [](const TSubscription &s) { return s.failures >= 3; });
}

// ---------------------------------------------------------------- simulation

void TKernel::SetInstanceState(TInstance &inst, int state) {
  // Repeating a state writes no second log entry and sends no second event.
  if (inst.state == state) return;
  inst.state = state;
  // The empty tests keep the first time, so resuming an instance does not overwrite its start. A
  // restart blanks the fields to let new times in.
  if (state == kReady && inst.readyDt.empty()) inst.readyDt = Now(false);
  if (state == kRunning && inst.startDt.empty()) inst.startDt = Now(false);
  if (IsEnded(state)) {
    inst.endDt = Now(false);
    // Starts the count that Tick uses to decide when an instance marked deleteOnFinish may go.
    inst.ticksSinceEnd = 0;
  }
  inst.log.push_back({inst.hostName.empty() ? "kernel" : inst.hostName, 2, Now(true), state});
  Emit(inst, nullptr, state);
  if (state == kAborted) {
    // An aborted instance takes its started tasks (and the instances they
    // called) with it, so no job stays behind on a host.
    for (auto &task : inst.tasks) {
      // Tasks that have not started hold nothing, and ended ones keep their result, so both stay
      // as they are.
      if (task.state == kInitial || IsEnded(task.state)) continue;
      // Chunks and the called instance are stopped before the task itself. Stopping a child comes
      // back into SetInstanceState, so an abort works its way down a chain of calls.
      StopTaskWork(inst, task);
      SetTaskState(inst, task, kAborted);
    }
  }
}

// Stops what hangs below a task but leaves the task's own state to the caller. A calleeIoid of "0"
// stands for no call, and the lookup may also find nothing when the child has been deleted
// meanwhile.
void TKernel::StopTaskWork(TInstance &inst, TTask &task) {
  if (task.subprocess && task.calleeIoid != "0")
    if (TInstance *child = FindInstance(task.calleePoid, task.calleeIoid); child && !IsEnded(child->state))
      SetInstanceState(*child, kAborted);
  // Going through SetTaskState also removes each running chunk's job from its host. Chunks that
  // have not started keep their initial state.
  for (auto &chunk : task.chunks)
    if (chunk.state != kInitial && !IsEnded(chunk.state)) SetTaskState(inst, chunk, kAborted);
  // The chunk states may just have changed, so the counters among the outputs are taken again.
  if (task.explosive) UpdateCounters(task);
}

void TKernel::SetTaskState(TInstance &inst, TTask &task, int state) {
  // As with instances, setting the present state again leaves times, log, jobs and events alone.
  if (task.state == state) return;
  task.state = state;
  if (state == kReady && task.readyDt.empty()) task.readyDt = Now(false);
  if (state == kRunning && task.startDt.empty()) task.startDt = Now(false);
  if (IsEnded(state)) task.endDt = Now(false);
  task.log.push_back({task.host, 2, Now(true), state});
  // A running task holds a job on its host; leaving the running state frees it.
  if (task.hostIndex >= 0 && size_t(task.hostIndex) < FHosts.size()) {
    auto &jobs = FHosts[task.hostIndex].jobs;
    // The old entry is removed before one is added, so a task holds at most one job on its host.
    // Chunks have toids of their own, such as "2_1", and therefore separate jobs.
    std::erase_if(jobs, [&](const TJobRec &j) { return j.poid == inst.poid && j.ioid == inst.ioid && j.toid == task.toid; });
    if (state == kRunning) jobs.push_back({inst.poid, task.toid, inst.ioid, task.reference, Now(false), kRunning});
  }
  // Sent last, when the log and the job list already show the new state.
  Emit(inst, &task, state);
}

// Returns an index into FHosts, or -1 when no host qualifies. An empty resource or "any" accepts
// all usable hosts; otherwise the resource is the name of a host or of a group that lists the
// host.
int TKernel::PickHost(const std::string &resource) {
  std::vector<int> candidates;
  const TGroup *group = FindGroup(resource);
  for (size_t i = 0; i < FHosts.size(); ++i) {
    const THost &h = FHosts[i];
    // Service 0 is the one that runs jobs, so a host without it gets no new task, and neither does
    // a disabled one.
    if (!h.enabled || !h.up[0]) continue;
    bool match = resource.empty() || resource == "any" || h.name == resource ||
                 (group && std::find(group->members.begin(), group->members.end(), h.name) != group->members.end());
    if (!match && !group && !FindHost(resource)) match = true;  // unknown resource: anywhere
    if (match) candidates.push_back(static_cast<int>(i));
  }
  if (candidates.empty()) return -1;
  // The counter is shared by all calls and moves only when there is a choice to make. Three
  // candidates are used in the order 0, 1, 2, 0; if their number changes, the turn simply
  // continues from the same counter.
  return candidates[FRoundRobin++ % candidates.size()];
}

// Copies the template's parameters and tasks, so reloading or changing the template later does not
// touch this instance. Nothing runs yet: Tick takes it on from its initial state. The returned
// reference stays valid while the instance is in the list.
TInstance &TKernel::CreateInstance(TTemplate &t, const std::string &args, const std::string &owner,
                                   const std::string &resource) {
  TInstance inst;
  inst.poid = t.poid;
  // The counter runs across all templates, so an ioid is not repeated between them.
  inst.ioid = Int(FNextIoid++);
  inst.name = t.name;
  inst.owner = owner;
  inst.resource = resource;
  inst.args = args;
  inst.inbox = t.inbox;
  inst.outbox = t.outbox;
  // Arguments: split at "&", then at the first "="; unknown names are ignored.
  size_t pos = 0;
  // For "qty=2&item=pen" the first round takes "qty=2" and moves pos to 6; the second finds no
  // further "&", takes "item=pen" and stops. A trailing "&" leaves pos at the end of the text,
  // which gives an empty pair without "=" and so no change.
  while (pos <= args.size() && !args.empty()) {
    size_t amp = args.find('&', pos);
    std::string pair = args.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    size_t eq = pair.find('=');
    if (eq != std::string::npos)
      for (auto &p : inst.inbox)
        if (p.name == pair.substr(0, eq)) p.value = pair.substr(eq + 1);
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  int n = 0;
  for (const auto &tt : t.tasks) {
    TTask task;
    // Task numbers start at 1 because "0" means the instance itself in addresses and commands.
    task.toid = Int(++n);
    task.name = tt.name;
    task.reference = tt.reference;
    task.subprocess = tt.subprocess;
    task.calleeName = tt.subprocess ? tt.reference : "";
    // A sub-process task is not split into chunks, whatever the template says. The flag is set
    // before ResetTaskData, which adds the counters according to it.
    task.explosive = tt.explosive && !tt.subprocess;
    ResetTaskData(task);
    inst.tasks.push_back(std::move(task));
  }
  FInstances.push_back(std::move(inst));
  return FInstances.back();
}

// Makes at most one move of the instance or its current task per tick. An instance needs three
// ticks to reach running. A plain task then takes four: ready, running, ended, and one to pass on
// to the next task. Two plain tasks therefore finish the instance at tick 3 + 8 + 1 = 12.
void TKernel::StepInstance(TInstance &inst) {
  // Signal leaves the second half of a two-step change here, so clients can see aborting,
  // suspending or resuming until the next tick. The field is cleared first so that the change is
  // made once.
  if (inst.next >= 0) {
    int next = inst.next;
    inst.next = -1;
    SetInstanceState(inst, next);
    return;
  }
  switch (inst.state) {
    case kInitial: SetInstanceState(inst, kReady); return;
    case kReady: SetInstanceState(inst, kStarting); return;
    case kStarting: SetInstanceState(inst, kRunning); return;
    case kRunning: break;
    default:
      // Ended instances age here. Suspended ones come this way too but just wait.
      if (IsEnded(inst.state)) ++inst.ticksSinceEnd;
      return;
  }
  // Fixed amounts per step stand in for measured time: four steps give 2 of wall time and 0.4 of
  // CPU time. Secs rounds the small errors of adding 0.1 repeatedly when the values are written.
  inst.wall += 0.5;
  inst.real += 0.5;
  inst.cpu += 0.1;
  // Reached one tick after the last task was passed, or at the first running step when the
  // template has no tasks. The outputs are filled before the state tells anyone that they are
  // ready.
  if (inst.current >= inst.tasks.size()) {
    for (auto &p : inst.outbox) p.value = inst.name + "." + p.name;
    SetInstanceState(inst, kFinished);
    return;
  }
  TTask &task = inst.tasks[inst.current];
  switch (task.state) {
    case kInitial: SetTaskState(inst, task, kReady); break;
    case kReady: {
      // With -1 the task still starts but has no job record, because SetTaskState leaves out the
      // host list for a negative index.
      task.hostIndex = PickHost(inst.resource);
      if (task.hostIndex >= 0) {
        THost &h = FHosts[task.hostIndex];
        task.host = h.name;
        inst.hostName = h.name;
        // Counts started tasks. The chunks made below use the same host without raising it.
        ++h.totalJobs;
      }
      if (task.subprocess) {
        // When no template has this name, no child is created and the task runs on without one.
        if (TTemplate *callee = FindTemplateByName(task.reference)) {
          std::string poid = inst.poid, ioid = inst.ioid, toid = task.toid, name = inst.name;
          // The child gets no arguments, so its inputs keep the template's defaults. Owner and
          // resource pass down from the caller.
          TInstance &child = CreateInstance(*callee, "", inst.owner, inst.resource);
          child.parentPoid = poid;
          child.parentIoid = ioid;
          child.parentToid = toid;
          child.parentName = name;
          task.calleePoid = child.poid;
          task.calleeIoid = child.ioid;
          task.calleeName = child.name;
        }
      }
      // Comes after the choice of host, because entering the running state records the job under
      // task.hostIndex.
      SetTaskState(inst, task, kRunning);
      if (task.explosive) {
        // Split into chunks that run one per tick on the task's host.
        for (int k = 1; k <= 3; ++k) {
          TTask chunk;
          // Chunks of task 2 are called 2_1, 2_2 and 2_3. The suffix keeps their jobs apart and
          // lets the monitor commands ask for one chunk.
          chunk.toid = task.toid + "_" + Int(k);
          chunk.name = task.name + "_" + Int(k);
          chunk.reference = task.reference;
          chunk.host = task.host;
          chunk.hostIndex = task.hostIndex;
          ResetTaskData(chunk);
          task.chunks.push_back(std::move(chunk));
        }
        // Now that the chunks exist, the total changes from 0 to 3.
        UpdateCounters(task);
      }
      break;
    }
    case kRunning: {
      task.wall += 0.5;
      task.real += 0.5;
      task.cpu += 0.1;
      if (task.explosive) {
        // Works on the first chunk that has not ended, so the chunks run one after another. Each
        // needs one tick to start and one to finish. Three chunks take six ticks, and the seventh
        // finds none open and goes on to end the task itself.
        auto open = std::find_if(task.chunks.begin(), task.chunks.end(), [](const TTask &c) { return !IsEnded(c.state); });
        if (open != task.chunks.end()) {
          if (open->state != kRunning) {
            SetTaskState(inst, *open, kRunning);
          } else {
            SetResults(*open);
            SetTaskState(inst, *open, kFinished);
          }
          UpdateCounters(task);
          break;
        }
      }
      // Searching backwards from position 0 tests only the beginning of the name: "FAIL_step"
      // fails, "Prepare" finishes.
      int end = task.name.rfind("FAIL", 0) == 0 ? kFailed : kFinished;
      if (task.subprocess && task.calleeIoid != "0") {
        // A child that has been deleted is no longer waited for, and the name alone then decides
        // the end. A child that failed or was aborted makes this task fail.
        TInstance *child = FindInstance(task.calleePoid, task.calleeIoid);
        if (child && !IsEnded(child->state)) break;  // waits for the called instance
        if (child && child->state != kFinished) end = kFailed;
      }
      SetResults(task);
      SetTaskState(inst, task, end);
      break;
    }
    // A suspended task holds back the ones after it, while the instance itself stays running and
    // goes on adding time.
    case kSuspended: case kSuspending: break;
    default:
      // The instance follows its task one tick later. One failed or aborted task fails the whole
      // instance, and the tasks after it do not start.
      if (task.state == kFailed || task.state == kAborted) {
        SetInstanceState(inst, kFailed);
      } else if (task.state == kFinished) {
        ++inst.current;
      }
      break;
  }
}

// Moves the figures by a small random step and keeps them in range. With 4 processors the load
// changes by up to 0.4 and stays between 0 and 8. Free memory moves by up to 2 percent of the
// total and does not fall below 5 percent; swap moves by up to 1 percent with a floor of 10
// percent.
void TKernel::DriftHost(THost &h) {
  std::uniform_real_distribution<double> d(-0.1, 0.1);
  h.load = std::clamp(h.load + d(FRng) * h.cpu, 0.0, 2.0 * h.cpu);
  h.freeMem = std::clamp(h.freeMem + d(FRng) * 0.2 * h.totalMem, 0.05 * h.totalMem, h.totalMem);
  h.freeSwap = std::clamp(h.freeSwap + d(FRng) * 0.1 * h.totalSwap, 0.1 * h.totalSwap, h.totalSwap);
}

void TKernel::Tick() {
  // Instances created during the step (sub-processes) start moving at the
  // next tick; std::list keeps references stable meanwhile.
  size_t count = FInstances.size();
  size_t i = 0;
  for (auto it = FInstances.begin(); it != FInstances.end() && i < count; ++it, ++i) StepInstance(*it);
  // Removal waits until the loop is over, since it would invalidate the iterator in use. The step
  // after the end raises the count to 1, so an ended instance can still be queried for a while and
  // goes in the fifth tick.
  FInstances.remove_if([](const TInstance &inst) {
    return inst.deleteOnFinish && IsEnded(inst.state) && inst.ticksSinceEnd >= 5;
  });
  for (auto &h : FHosts)
    if (h.up[0]) DriftHost(h);
}

// ---------------------------------------------------------------- commands

TReply TKernel::Handle(int32_t code, const std::string &key, const std::vector<TArg> &args, const std::string &peer) {
  // A missing argument makes at() throw std::out_of_range, which passes through Handle to its
  // caller.
  auto S = [&](size_t i) -> const std::string & { return args.at(i).s; };
  auto I = [&](size_t i) { return args.at(i).i; };
  // Stays empty when the key is unknown. The name serves as the default owner of processes started
  // by command 1007.
  std::string user;
  if (auto k = FKeys.find(key); k != FKeys.end()) user = k->second;

  // A reply starts with 0 on success, followed by text or XML. Negative numbers tell clients the
  // kind of error: -1002 for an unknown template, -1003 instance, -1004 task, -1005 resource and
  // -1006 for a bad value.
  switch (code) {
    case 101: {
      size_t active = std::count_if(FInstances.begin(), FInstances.end(), [](const TInstance &x) { return !IsEnded(x.state); });
      return {0, "Korvalde stand-in 1.0 up; " + Int(FTemplates.size()) + " templates, " + Int(FInstances.size()) +
                     " instances (" + Int(active) + " active)"};
    }
    case 111: return {0, KernelStatusXml()};
    case 999:
      if (S(0) == "quit") return {0, "Bye"};
      return {-2, "Unknown pass-through command: " + S(0)};
    case 1001: {
      auto u = FUsers.find(S(0));
      // An unknown user and a wrong password get the same answer.
      if (u == FUsers.end() || u->second != S(1)) return {-1001, "Login failed for user " + S(0)};
      std::string k = NewKey();
      // Each login adds a key and leaves older ones in place, so a user can hold several sessions
      // at once.
      FKeys[k] = S(0);
      return {0, k};
    }
    case 1099: {
      // This login asks for no password. It works only while allowNameLogin is set and needs a
      // name that is not empty.
      if (!allowNameLogin || S(0).empty()) return {-1001, "Login failed for user " + S(0)};
      std::string k = NewKey();
      FKeys[k] = S(0);
      return {0, k};
    }
    case 1002: return {0, TemplatesXml(S(0))};
    case 1005: {
      TTemplate *t = FindTemplate(S(0));
      if (!t) return {-1002, "Unknown template " + S(0)};
      return {0, TemplateInboxXml(*t)};
    }
    case 1023: {
      TTemplate *t = FindTemplate(S(0));
      if (!t) return {-1002, "Unknown template " + S(0)};
      if (I(1) < 0 || I(1) > 4) return {-1006, "Bad instance filter " + Int(I(1))};
      return {0, InstanceListXml(*t, I(1))};
    }
    case 1007: return StartProcess(S(0), S(1), S(2), S(3), user);
    // The three codes share their arguments, in the order template, task, instance, and differ in
    // the mode passed on at the end.
    case 1004: case 1024: case 1032: {
      TTemplate *t = FindTemplate(S(0));
      if (!t) return {-1002, "Unknown template " + S(0)};
      TInstance *inst = FindInstance(S(0), S(2));
      if (!inst) return {-1003, "Unknown instance " + S(0) + "." + S(2)};
      if (S(1) != "0") {
        // Chunks are searched as well as tasks, so "2_1" is accepted. "0" skips the search and
        // means the whole instance.
        bool found = std::any_of(inst->tasks.begin(), inst->tasks.end(), [&](const TTask &x) {
          return x.toid == S(1) ||
                 std::any_of(x.chunks.begin(), x.chunks.end(), [&](const TTask &c) { return c.toid == S(1); });
        });
        if (!found) return {-1004, "Unknown task " + S(0) + "." + S(1) + "." + S(2)};
      }
      return {0, InstanceMonitorXml(*t, *inst, S(1), code == 1004 ? 0 : code == 1024 ? 1 : 2)};
    }
    case 1010: return Signal(I(0), S(1), S(2), nullptr);
    // The pointer makes this a signal to one task, while 1010 passes null to reach the whole
    // instance. It refers into args, which outlive the call.
    case 1009: return Signal(I(0), S(1), S(2), &S(3));
    case 1011: {
      TTemplate *t = FindTemplate(S(0));
      if (!t) return {-1002, "Unknown template " + S(0)};
      // Ended instances count too, so they must be deleted, or removed by Tick, before their
      // template can go.
      auto n = std::count_if(FInstances.begin(), FInstances.end(), [&](const TInstance &x) { return x.poid == t->poid; });
      if (n > 0) return {-1012, "Template " + t->name + " still has " + Int(n) + " instances"};
      std::string name = t->name;
      std::erase_if(FTemplates, [&](const TTemplate &x) { return x.poid == S(0); });
      return {0, "Template " + name + " deleted"};
    }
    case 1012: {
      TTemplate *t = FindTemplate(S(0));
      if (!t) return {-1002, "Unknown template " + S(0)};
      if (S(1) != "YES" && S(1) != "NO") return {-1006, "Bad publish flag " + S(1)};
      t->executable = S(1) == "YES";
      return {0, "Template " + t->name + (t->executable ? " published" : " unpublished")};
    }
    case 1015: {
      TTemplate *t = FindTemplate(S(0));
      if (!t) return {-1002, "Unknown template " + S(0)};
      // The stored text is preferred because it holds parts that the fields do not, such as
      // DATAFLOW.
      return {0, t->procXml.empty() ? ProcXmlOf(*t) : t->procXml};
    }
    case 1016: return LoadTemplate(S(0), S(1), S(2));
    case 1006: {
      const std::string &f = S(0);
      if (f != "any" && f != "__group__" && !FindHost(f) && !FindGroup(f)) return {-1005, "Unknown resource " + f};
      return {0, ResourcesXml(f)};
    }
    case 1020: return LoadResources(S(0));
    case 1018: return SignalResource(I(0), S(1));
    case 1025: {
      bool found = std::any_of(FHosts.begin(), FHosts.end(), [&](const THost &h) { return h.oid == S(0); }) ||
                   std::any_of(FGroups.begin(), FGroups.end(), [&](const TGroup &g) { return g.oid == S(0); });
      if (!found) return {-1005, "Unknown resource " + S(0)};
      return {0, ResourceLogXml(S(0))};
    }
    case 2001: {
      // Subscribing again replaces the earlier entry, which prevents double events, takes over the
      // new mask and clears the failure count. The address is that of the peer, so a client can
      // subscribe only for itself.
      std::erase_if(FSubscriptions, [&](const TSubscription &s) { return s.ip == peer && s.port == I(2) && s.id == S(1); });
      FSubscriptions.push_back({peer, I(2), S(1), I(0), 0});
      return {0, "Subscribed " + S(1)};
    }
    case 2002:
      // The arguments are in a different order from 2001: the port comes first and the id third.
      // The reply reports success even when nothing matched.
      std::erase_if(FSubscriptions, [&](const TSubscription &s) { return s.ip == peer && s.port == I(0) && s.id == S(2); });
      return {0, "Unsubscribed " + S(2)};
    case 2003: {
      auto n = std::erase_if(FSubscriptions, [&](const TSubscription &s) { return s.ip == peer && s.port == I(0); });
      return {0, "Unsubscribed " + Int(n)};
    }
    default: return {-2, "Command not supported " + Int(code)};
  }
}

// Options arrive as lines of "key:value", such as "priority:5". Lines without a colon and unknown
// keys are skipped, and a switch is on only for the exact value "Yes". The new instances just wait
// in FInstances, since Tick does the running.
TReply TKernel::StartProcess(const std::string &name, const std::string &args, const std::string &resource,
                             const std::string &options, const std::string &owner) {
  TTemplate *t = FindTemplateByName(name);
  if (!t) return {-1002, "Unknown template " + name};
  if (!t->executable) return {-1007, "Template " + name + " is not published"};
  bool deleteOnFinish = false, lookupSimilar = false;
  long long priority = 0, count = 1;
  // The session's user is the default, and an "owner" option replaces it.
  std::string who = owner;
  std::istringstream lines(options);
  std::string line;
  while (std::getline(lines, line)) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string k = line.substr(0, colon), v = line.substr(colon + 1);
    if (k == "delete_on_finish") deleteOnFinish = v == "Yes";
    else if (k == "lookup_similar") lookupSimilar = v == "Yes";
    else if (k == "priority") ParseInt(v, priority);
    else if (k == "num_instances") ParseInt(v, count);
    else if (k == "owner") who = v;
  }
  // A count of 0 becomes 1 and 20000 becomes 10000. The lower bound also guarantees that first is
  // set when the reply is built.
  count = std::clamp<long long>(count, 1, 10000);
  TInstance *first = nullptr;
  // Looks for an instance of the same template with the same argument text that has not ended. If
  // there is one, nothing is created and the count, priority and delete options have no effect.
  if (lookupSimilar)
    for (auto &i : FInstances)
      if (i.poid == t->poid && i.args == args && !IsEnded(i.state)) {
        first = &i;
        break;
      }
  if (!first)
    for (long long n = 0; n < count; ++n) {
      TInstance &inst = CreateInstance(*t, args, who, resource);
      inst.deleteOnFinish = deleteOnFinish;
      // Limited before the cast, so a very large number cannot change its value when narrowed to
      // int.
      inst.priority = static_cast<int>(std::clamp<long long>(priority, -1000000, 1000000));
      if (!first) first = &inst;
    }
  pugi::xml_document doc;
  auto procs = doc.append_child("ZQR").append_child("PROCS");
  auto p = procs.append_child("PROCESS");
  Attr(p, "POID", t->poid);
  Attr(p, "TOID", "0");
  // Names only the first instance, even when several were started.
  Attr(p, "IOID", first->ioid);
  Attr(p, "NAME", t->name);
  auto i = p.append_child("INSTANCE");
  Attr(i, "POID", t->poid);
  Attr(i, "TOID", "0");
  Attr(i, "IOID", first->ioid);
  Attr(i, "NAME", t->name);
  return {0, SerializeDoc(doc)};
}

// Checks in a fixed order and changes nothing until template, instance, task and code are all
// accepted. A null toid addresses the instance.
TReply TKernel::Signal(int code, const std::string &poid, const std::string &ioid, const std::string *toid) {
  if (!FindTemplate(poid)) return {-1002, "Unknown template " + poid};
  TInstance *inst = FindInstance(poid, ioid);
  if (!inst) return {-1003, "Unknown instance " + poid + "." + ioid};
  TTask *task = nullptr;
  if (toid) {
    // Only tasks of the instance are searched, so a chunk id ends in -1004.
    for (auto &t : inst->tasks)
      if (t.toid == *toid) task = &t;
    if (!task) return {-1004, "Unknown task " + poid + "." + *toid + "." + ioid};
  }
  // By what the cases below do: 10 deletes, 11 aborts at once, 12 aborts by way of aborting, 13
  // suspends, 14 resumes and 15 restarts. A code that does not suit the present state still gets a
  // success reply but changes nothing.
  if (code < 10 || code > 15) return {-1006, "Bad signal " + Int(code)};
  const std::string where = poid + "." + (toid ? *toid : std::string("0")) + "." + ioid;
  if (task) {
    // A task that ends or starts over stops what it has under way first.
    auto stopWork = [&] { StopTaskWork(*inst, *task); };
    switch (code) {
      case 10: return {-1006, "Tasks cannot be deleted"};
      case 11: stopWork(); SetTaskState(*inst, *task, kAborted); break;
      case 12: stopWork(); SetTaskState(*inst, *task, kAborting); SetTaskState(*inst, *task, kAborted); break;
      case 13:
        if (task->state == kRunning) {
          // A task passes both states within this call, so subscribers get two events at once,
          // unlike an instance, which needs a tick in between. Leaving the running state also
          // takes the job off the host, and resuming puts it back.
          SetTaskState(*inst, *task, kSuspending);
          SetTaskState(*inst, *task, kSuspended);
        }
        break;
      case 14:
        if (task->state == kSuspended) {
          SetTaskState(*inst, *task, kResuming);
          SetTaskState(*inst, *task, kRunning);
        }
        break;
      case 15:
        // The order matters: ResetTaskData drops the chunks, and StopTaskWork needs them to take
        // their jobs off the host.
        stopWork();
        ResetTaskData(*task);
        // Blank times let SetTaskState record new ones, as it fills only empty fields.
        task->readyDt = task->startDt = task->endDt = "";
        SetTaskState(*inst, *task, kInitial);
        // Goes back when the task was already passed. With current at 2, restarting the first task
        // sets it to 0; after that one finishes, the second is still finished and is passed over
        // in one tick.
        for (size_t n = 0; n < inst->tasks.size(); ++n)
          if (&inst->tasks[n] == task && n < inst->current) inst->current = n;
        // StepInstance does not move tasks of an ended instance, so it has to run again for the
        // restarted task to start.
        if (IsEnded(inst->state)) SetInstanceState(*inst, kRunning);
        break;
    }
    return {0, "Signal " + Int(code) + " sent to " + where};
  }
  switch (code) {
    case 10: {
      // Aborting first frees the jobs on the hosts and stops called instances, which would
      // otherwise outlive the deleted one.
      if (!IsEnded(inst->state)) SetInstanceState(*inst, kAborted);
      // From here on inst no longer points to anything, so the reply is built from the arguments.
      FInstances.remove_if([&](const TInstance &x) { return &x == inst; });
      return {0, "Instance " + poid + "." + ioid + " deleted"};
    }
    case 11: if (!IsEnded(inst->state)) SetInstanceState(*inst, kAborted); break;
    case 12:
      if (!IsEnded(inst->state)) {
        SetInstanceState(*inst, kAborting);
        inst->next = kAborted;
      }
      break;
    case 13:
      // Only the instance is held. Its tasks keep their state and their jobs, and instances they
      // called go on running.
      if (!IsEnded(inst->state) && inst->state != kSuspended) {
        SetInstanceState(*inst, kSuspending);
        inst->next = kSuspended;
      }
      break;
    case 14:
      // Also accepts an instance that is still suspending, in which case the pending suspend is
      // overwritten. It goes on as running, even if it was suspended before it got that far.
      if (inst->state == kSuspended || inst->state == kSuspending) {
        SetInstanceState(*inst, kResuming);
        inst->next = kRunning;
      }
      break;
    case 15:
      // Work under way is stopped while the old task records still know their hosts and callees,
      // because the loop below replaces them.
      for (auto &t : inst->tasks)
        if (t.state != kInitial && !IsEnded(t.state)) {
          StopTaskWork(*inst, t);
          SetTaskState(*inst, t, kAborted);
        }
      ++inst->restart;
      inst->current = 0;
      // Cancels a pending change, so an abort or suspend asked for just before does not hit the
      // restarted instance.
      inst->next = -1;
      inst->readyDt = inst->startDt = inst->endDt = "";
      for (auto &t : inst->tasks) {
        // Keeps what defines the task and drops everything from the last run: host, callee, times
        // and log.
        TTask fresh;
        fresh.toid = t.toid;
        fresh.name = t.name;
        fresh.reference = t.reference;
        fresh.subprocess = t.subprocess;
        fresh.explosive = t.explosive;
        t = std::move(fresh);
        t.calleeName = t.subprocess ? t.reference : "";
        ResetTaskData(t);
      }
      SetInstanceState(*inst, kInitial);
      break;
  }
  return {0, "Signal " + Int(code) + " sent to " + where};
}

TReply TKernel::LoadTemplate(const std::string &zqr, const std::string &qvl, const std::string &programs) {
  pugi::xml_document doc;
  // Parsing and the check of the root come before any change, so a rejected definition leaves the
  // templates as they were.
  if (!doc.load_buffer(qvl.data(), qvl.size())) return {-1006, "Cannot parse process definition"};
  pugi::xml_node proc = doc.document_element();
  std::string name = proc.attribute("NAME").as_string();
  if (std::string(proc.name()) != "PROC" || name.empty()) return {-1006, "Cannot parse process definition"};
  // A known name is updated in place and keeps its POID, so its instances still belong to it. They
  // go on with the tasks they copied when they were created.
  TTemplate *t = FindTemplateByName(name);
  if (!t) {
    FTemplates.emplace_back();
    t = &FTemplates.back();
    t->poid = Int(FNextPoid++);
    t->name = name;
  }
  t->date = Now(false);
  // Loading also publishes the template, even if it had been unpublished before.
  t->executable = true;
  t->desc = proc.attribute("DESC").as_string();
  t->author = proc.attribute("AUTHOR").as_string();
  t->inbox = ReadParams(proc.child("INBOX"));
  t->outbox = ReadParams(proc.child("OUTBOX"));
  // Without this a second load would add its tasks after the old ones.
  t->tasks.clear();
  // A task fed by a splitting binding (ACTION 1) runs as chunks.
  std::vector<std::string> split;
  // A BIND with ACTION 1 and DESTTID "ACTIVITY-2" marks the task whose OID is ACTIVITY-2. A
  // missing ACTION reads as 0 and marks nothing.
  for (auto bind : proc.child("DATAFLOW").children("BIND"))
    if (bind.attribute("ACTION").as_int() == 1) split.push_back(bind.attribute("DESTTID").as_string());
  for (auto task : proc.child("TASKS").children()) {
    std::string tag = task.name();
    const std::string oid = task.attribute("OID").as_string();
    // A bind without DESTTID and a task without OID both read as empty text, and the first test
    // keeps them from matching each other.
    const bool explosive = !oid.empty() && std::find(split.begin(), split.end(), oid) != split.end();
    if (tag == "ACTIVITY")
      t->tasks.push_back({task.attribute("NAME").as_string(), false, task.attribute("PROGRAM").as_string(), explosive});
    else if (tag == "SUBPROC")
      t->tasks.push_back({task.attribute("NAME").as_string(), true, task.attribute("PROCESS").as_string(), false});
  }
  // The whole parsed definition is kept, including parts that are not read into fields, so command
  // 1015 can return them.
  t->procXml = Serialize(proc);
  t->zqrProcess = zqr;
  t->zqrPrograms = programs;
  return {0, "Template " + name + " loaded (POID=" + t->poid + ")"};
}

namespace {

// Tokens of ZQR resource code: quoted names, words, and , ( ) ;
struct TToken {
  std::string text;
  // Tells a name from a keyword: "HOST" in quotes is a name, while the bare word starts a host
  // entry.
  bool quoted = false;
  int line = 1;
};

// Splits the code without judging its grammar. errorLine stays 0 on success; otherwise it holds
// the line of an unclosed quote, and the tokens found so far are returned.
std::vector<TToken> Tokenize(const std::string &code, int &errorLine) {
  std::vector<TToken> out;
  int line = 1;
  size_t i = 0;
  errorLine = 0;
  while (i < code.size()) {
    char c = code[i];
    if (c == '\n') { ++line; ++i; continue; }
    if (c == ' ' || c == '\t' || c == '\r') { ++i; continue; }
    if (c == '/' && i + 1 < code.size() && code[i + 1] == '/') {
      while (i < code.size() && code[i] != '\n') ++i;
      // The line break is left in place, so the test above still counts it.
      continue;
    }
    if (c == ',' || c == '(' || c == ')' || c == ';') {
      out.push_back({std::string(1, c), false, line});
      ++i;
      continue;
    }
    if (c == '"') {
      size_t end = code.find('"', i + 1);
      // A quoted name must close on its own line. The second test finds a line break that comes
      // before the closing quote.
      if (end == std::string::npos || code.find('\n', i + 1) < end) {
        errorLine = line;
        return out;
      }
      out.push_back({code.substr(i + 1, end - i - 1), true, line});
      i = end + 1;
      continue;
    }
    // A word runs to the next blank, quote or mark. A double slash inside it is therefore no
    // comment: a//b stays one word.
    size_t start = i;
    while (i < code.size() && !std::strchr(" \t\r\n,();\"", code[i])) ++i;
    out.push_back({code.substr(start, i - start), false, line});
  }
  return out;
}

}  // namespace

// Parses everything into local lists and merges them only afterwards, so a syntax error changes no
// resources. An entry reads HOST "n" ADDRESS a, PERF 1.5 END HOST, with an optional TUNNEL part,
// or GROUP "g" ( a, b );
TReply TKernel::LoadResources(const std::string &code) {
  int errorLine = 0;
  auto tokens = Tokenize(code, errorLine);
  if (errorLine) return {-1006, "Syntax error at line " + Int(errorLine)};
  std::vector<THost> hosts;
  std::vector<TGroup> groups;
  size_t p = 0;
  auto fail = [&](size_t at) -> TReply {
    // An error past the end, such as a missing END, is reported at the line of the last token.
    int line = at < tokens.size() ? tokens[at].line : (tokens.empty() ? 1 : tokens.back().line);
    return {-1006, "Syntax error at line " + Int(line)};
  };
  auto is = [&](size_t at, const char *word) { return at < tokens.size() && !tokens[at].quoted && tokens[at].text == word; };
  while (p < tokens.size()) {
    if (is(p, "HOST")) {
      THost h;
      if (p + 1 >= tokens.size() || !tokens[p + 1].quoted) return fail(p + 1);
      h.name = tokens[p + 1].text;
      p += 2;
      if (!is(p, "ADDRESS") || p + 1 >= tokens.size()) return fail(p);
      h.address = tokens[p + 1].text;
      p += 2;
      if (!is(p, ",") || !is(p + 1, "PERF") || p + 2 >= tokens.size() || !ParseReal(tokens[p + 2].text, h.perf))
        return fail(p);
      p += 3;
      // TUNNEL may be left out. Its comma decides, so after a comma the word and a whole number
      // have to follow.
      if (is(p, ",")) {
        long long port = 0;
        if (!is(p + 1, "TUNNEL") || p + 2 >= tokens.size() || !ParseInt(tokens[p + 2].text, port)) return fail(p);
        h.tunnel = true;
        h.tport = static_cast<int>(port);
        p += 3;
      }
      if (!is(p, "END") || !is(p + 1, "HOST")) return fail(p);
      p += 2;
      hosts.push_back(std::move(h));
    } else if (is(p, "GROUP")) {
      TGroup g;
      if (p + 1 >= tokens.size() || !tokens[p + 1].quoted) return fail(p + 1);
      g.name = tokens[p + 1].text;
      p += 2;
      if (!is(p, "(")) return fail(p);
      ++p;
      // Members may be quoted or bare, and the list may be empty. "(a, b)" and "(a,)" pass, while
      // "(, a)" and "(a b)" are refused.
      while (p < tokens.size() && !is(p, ")")) {
        if (tokens[p].text == "," && !tokens[p].quoted) return fail(p);
        g.members.push_back(tokens[p].text);
        ++p;
        if (is(p, ",")) ++p;
        else if (!is(p, ")")) return fail(p);
      }
      // The loop also stops when the tokens run out, and this test turns that into an error.
      if (!is(p, ")") || !is(p + 1, ";")) return fail(p);
      p += 2;
      groups.push_back(std::move(g));
    } else {
      return fail(p);
    }
  }
  for (auto &h : hosts) {
    THost *old = FindHost(h.name);
    // FindHost matches addresses and OIDs as well, so the name is compared again before a host is
    // overwritten. A known host takes the new settings but keeps its OID, jobs, log and services.
    // Hosts not named in the code stay.
    if (old && old->name == h.name) {
      old->address = h.address;
      old->perf = h.perf;
      old->tunnel = h.tunnel;
      old->tport = h.tport;
      continue;
    }
    // Numbers are given only to hosts that are really added, so updates and failed loads use none.
    h.oid = "HOST-" + Int(FNextHostOid++);
    // A host whose address matches no simulated host has no services.
    FHosts.push_back(std::move(h));
  }
  for (auto &g : groups) {
    if (TGroup *old = FindGroup(g.name)) {
      old->members = g.members;
      continue;
    }
    g.oid = "GROUP-" + Int(FNextGroupOid++);
    FGroups.push_back(std::move(g));
  }
  // Both counts cover the entries read, whether they were added or updated.
  return {0, Int(hosts.size()) + " hosts, " + Int(groups.size()) + " groups loaded"};
}

// Looks for a host first, so a group with the same name as a host is not reached.
TReply TKernel::SignalResource(int code, const std::string &name) {
  THost *host = nullptr;
  for (auto &h : FHosts)
    if (h.name == name) host = &h;
  TGroup *group = host ? nullptr : FindGroup(name);
  if (!host && !group) return {-1005, "Unknown resource " + name};
  switch (code) {
    case 20:
      // The name is taken out of all groups first, so that no member list still names the deleted
      // resource.
      for (auto &g : FGroups) std::erase(g.members, name);
      if (host) std::erase_if(FHosts, [&](const THost &h) { return h.name == name; });
      else std::erase_if(FGroups, [&](const TGroup &g) { return g.name == name; });
      return {0, "Resource " + name + " deleted"};
    case 21: case 22: {
      bool on = code == 22;
      if (host) {
        // A disabled host gets no new tasks from PickHost, but jobs already on it run on.
        host->enabled = on;
        host->reslog.push_back({host->name, 2, Now(true), on ? kEnabled : kDisabled});
      } else {
        group->enabled = on;
      }
      return {0, "Resource " + name + (on ? " enabled" : " disabled")};
    }
    case 23:
      if (host) DriftHost(*host);
      return {0, "Resource " + name + " updated"};
    default: return {-1006, "Bad resource code " + Int(code)};
  }
}

// Switches one service of a host. Repeating the present state does nothing, so no extra entry
// reaches the resource log.
void TKernel::SetServiceUp(THost &host, int service, bool up) {
  if (host.up[service] == up) return;
  host.up[service] = up;
  if (up) host.startDt[service] = Now(false);
  // Only the host's job list is emptied. The tasks keep their running state, and StepInstance
  // still brings them to an end.
  if (!up && service == 0) host.jobs.clear();
  host.reslog.push_back({host.name, service == 0 ? 2 : service == 1 ? 5 : service == 2 ? 4 : 6, Now(true), up ? kUp : kDown});
}

// Gives the service a new start time without a down and up in the log. For service 0 the current
// jobs and the job total are forgotten as well.
void TKernel::Rejuvenate(THost &host, int service) {
  if (service == 0) {
    host.jobs.clear();
    host.totalJobs = 0;
  }
  host.startDt[service] = Now(false);
}

// ---------------------------------------------------------------- XML replies

namespace {

// Counts the instances anew on each call, so no totals have to be kept in step. Every instance
// that has not ended goes into NUMAI, including suspended and waiting ones.
void TemplateAttrs(pugi::xml_node p, const TTemplate &t, const std::list<TInstance> &instances, bool full) {
  int ai = 0, fi = 0, fa = 0, ab = 0;
  for (const auto &i : instances) {
    if (i.poid != t.poid) continue;
    if (i.state == kFinished) ++fi;
    else if (i.state == kFailed) ++fa;
    else if (i.state == kAborted) ++ab;
    else ++ai;
  }
  Attr(p, "POID", t.poid);
  if (full) {
    Attr(p, "TOID", "0");
    Attr(p, "IOID", "0");
  }
  Attr(p, "NAME", t.name);
  if (full) {
    Attr(p, "DESC", t.desc);
    Attr(p, "AUTHOR", t.author);
    Attr(p, "DATE", t.date);
    Attr(p, "EXECUTABLE", t.executable ? "true" : "false");
  }
  p.append_attribute("NUMAI") = ai;
  p.append_attribute("NUMFI") = fi;
  p.append_attribute("NUMFA") = fa;
  p.append_attribute("NUMAB") = ab;
}

void TimedAttrs(pugi::xml_node e, int state, const std::string &ready, const std::string &start, const std::string &end,
                double wall, double cpu, double real) {
  e.append_attribute("STATE") = state;
  Attr(e, "READYDT", ready);
  Attr(e, "STARTDT", start);
  Attr(e, "ENDDT", end);
  Attr(e, "WALL", Secs(wall));
  Attr(e, "CPU", Secs(cpu));
  Attr(e, "REAL", Secs(real));
}

// Adds the element as the last child of parent and returns nothing, so callers that add more to it
// fetch it again at once.
void InstanceElement(pugi::xml_node parent, const TInstance &i) {
  auto e = parent.append_child("INSTANCE");
  Attr(e, "POID", i.poid);
  Attr(e, "TOID", "0");
  Attr(e, "IOID", i.ioid);
  Attr(e, "NAME", i.name);
  TimedAttrs(e, i.state, i.readyDt, i.startDt, i.endDt, i.wall, i.cpu, i.real);
  Attr(e, "OWNER", i.owner);
  Attr(e, "RESTART", Int(i.restart));
  Attr(e, "MAXRESTART", Int(i.maxRestart));
  Attr(e, "PARENTPOID", i.parentPoid);
  Attr(e, "PARENTIOID", i.parentIoid);
  Attr(e, "PARENTTOID", i.parentToid);
  Attr(e, "PARENTNAME", i.parentName);
  Attr(e, "HOSTNAME", i.hostName);
}

// Serves tasks and chunks alike. A sub-process names the instance it called, while other tasks
// name their program.
void TaskElement(pugi::xml_node tasks, const TInstance &inst, const TTask &t, bool containers, bool withLog) {
  auto e = tasks.append_child(t.subprocess ? "SUBPROCESS" : "ACTY");
  Attr(e, "POID", inst.poid);
  Attr(e, "TOID", t.toid);
  Attr(e, "IOID", inst.ioid);
  Attr(e, "NAME", t.name);
  TimedAttrs(e, t.state, t.readyDt, t.startDt, t.endDt, t.wall, t.cpu, t.real);
  Attr(e, "HOSTNAME", t.host);
  Attr(e, "ISEXPL", t.explosive ? "true" : "false");
  Attr(e, "RESTART", "0");
  Attr(e, "MAXRESTART", "1");
  if (t.subprocess) {
    Attr(e, "CALLEEPOID", t.calleePoid);
    Attr(e, "CALLEEIOID", t.calleeIoid);
    Attr(e, "CALLEETOID", "0");
    Attr(e, "CALLEENAME", t.calleeName);
  } else {
    Attr(e, "PROGNAME", t.reference);
  }
  if (containers) {
    AddParams(e, "INBOX", t.inbox);
    AddParams(e, "OUTBOX", t.outbox);
  }
  if (withLog) AddLog(e, "LOG", t.log);
}

}  // namespace

std::string TKernel::TemplatesXml(const std::string &sortKey) const {
  std::vector<const TTemplate *> list;
  // Sorting pointers leaves the order of FTemplates alone. Any key other than "NAME" gives the
  // stored order.
  for (const auto &t : FTemplates) list.push_back(&t);
  if (sortKey == "NAME")
    std::stable_sort(list.begin(), list.end(), [](auto *a, auto *b) { return a->name < b->name; });
  pugi::xml_document doc;
  auto procs = doc.append_child("ZQR").append_child("PROCS");
  for (auto *t : list) TemplateAttrs(procs.append_child("PROCESS"), *t, FInstances, true);
  return SerializeDoc(doc);
}

std::string TKernel::TemplateInboxXml(const TTemplate &t) const {
  pugi::xml_document doc;
  auto p = doc.append_child("ZQR").append_child("PROCS").append_child("PROCESS");
  TemplateAttrs(p, t, FInstances, false);
  AddParams(p, "INBOX", t.inbox);
  return SerializeDoc(doc);
}

std::string TKernel::InstanceListXml(const TTemplate &t, int filter) const {
  pugi::xml_document doc;
  auto p = doc.append_child("ZQR").append_child("PROCS").append_child("PROCESS");
  TemplateAttrs(p, t, FInstances, false);
  auto list = p.append_child("INSTANCES");
  for (const auto &i : FInstances) {
    if (i.poid != t.poid) continue;
    bool ended = IsEnded(i.state);
    // 0 keeps instances that have not ended, 1 finished, 2 failed, 3 all and 4 every ended one,
    // aborted included. The counts on PROCESS cover all instances whatever the filter.
    bool keep = filter == 3 || (filter == 0 && !ended) || (filter == 1 && i.state == kFinished) ||
                (filter == 2 && i.state == kFailed) || (filter == 4 && ended);
    if (keep) InstanceElement(list, i);
  }
  return SerializeDoc(doc);
}

// mode 0: task list (1004), 1: log (1024), 2: dump (1032).
std::string TKernel::InstanceMonitorXml(const TTemplate &t, const TInstance &inst, const std::string &toid,
                                        int mode) const {
  pugi::xml_document doc;
  auto p = doc.append_child("ZQR").append_child("PROCS").append_child("PROCESS");
  Attr(p, "POID", t.poid);
  Attr(p, "NAME", t.name);
  InstanceElement(p.append_child("INSTANCES"), inst);
  auto e = p.child("INSTANCES").child("INSTANCE");
  const bool allTasks = toid == "0";
  // The parameters are left out in one case, the log of a single task.
  if (mode != 1 || allTasks) {
    AddParams(e, "INBOX", inst.inbox);
    AddParams(e, "OUTBOX", inst.outbox);
    AddParams(e, "WHITEBOARD", inst.whiteboard);
  }
  if (mode != 0 && allTasks) AddLog(e, "LOG", inst.log);
  if (mode == 1 && allTasks) return SerializeDoc(doc);  // instance log: no tasks
  auto tasks = e.append_child("TASKS");
  for (const auto &task : inst.tasks) {
    // Asking for "2" gives that task without its chunks, asking for "2_1" gives just the chunk,
    // and "0" gives them all.
    if (allTasks || task.toid == toid) TaskElement(tasks, inst, task, true, mode != 0);
    for (const auto &chunk : task.chunks)  // the chunks follow their task
      if (allTasks || chunk.toid == toid) TaskElement(tasks, inst, chunk, true, mode != 0);
  }
  return SerializeDoc(doc);
}

std::string TKernel::StatusXml(const THost &h, int service, bool wrongTag) const {
  pugi::xml_document doc;
  // With wrongTag the root carries the name of the next service, the last one wrapping round to
  // the first, while the content still describes the requested service.
  int tagIndex = wrongTag ? (service + 1) % kServices : service;
  auto e = doc.append_child(kServiceTags[tagIndex]);
  Attr(e, "STATE", h.up[service] ? "UP" : "DOWN");
  Attr(e, "STARTDT", h.startDt[service]);
  Attr(e, "VERSION", "standin-1.0");
  Attr(e, "USER", "kvc");
  Attr(e, "OS", "Linux");
  int active = static_cast<int>(h.jobs.size());
  e.append_attribute("AJOBSLOCAL") = active;
  e.append_attribute("AJOBSREMOTE") = 0;
  e.append_attribute("WJOBS") = 0;
  e.append_attribute("TJOBS") = h.totalJobs;
  Attr(e, "LOAD", Num(h.load));
  // The limit is one and a half times the processors: a host with 2 is overloaded above a load of
  // 3. DriftHost lets the load reach 4 there.
  Attr(e, "OVERLOADED", h.load > 1.5 * h.cpu ? "yes" : "no");
  Attr(e, "FREEMEM", Num(h.freeMem));
  Attr(e, "TOTALMEM", Num(h.totalMem));
  Attr(e, "FREESWAP", Num(h.freeSwap));
  Attr(e, "TOTALSWAP", Num(h.totalSwap));
  e.append_attribute("CPU") = h.cpu;
  Attr(e, "HOSTIP", h.address);
  e.append_attribute("AJOBS") = active;
  if (service == 1) Attr(e, "ISLB", "no");
  if (service == 0 || service == 3) {
    e.append_attribute("LSINTERVAL") = 10;
    e.append_attribute("LSPROP") = h.totalJobs;
    e.append_attribute("LSTOTAL") = h.totalJobs + 1;
    // Both sums are made up from the job total, so 4 jobs give 6000 and 36000.
    Attr(e, "SCPUTIME", Num(1500.0 * h.totalJobs));
    Attr(e, "SREALTIME", Num(9000.0 * h.totalJobs));
  }
  // Only service 0 lists its jobs, and without any the JOBS element is missing rather than empty.
  if (service == 0 && !h.jobs.empty()) {
    auto jobs = e.append_child("JOBS");
    for (const auto &j : h.jobs) {
      auto x = jobs.append_child("JOB");
      Attr(x, "POID", j.poid);
      Attr(x, "TOID", j.toid);
      Attr(x, "IOID", j.ioid);
      Attr(x, "CMD", j.cmd);
      x.append_attribute("STATE") = j.state;
      Attr(x, "STARTDT", j.startDt);
      Attr(x, "CPUTIME", "1500");
      Attr(x, "REALTIME", "3000");
      x.append_child("pecdata").append_child("raw").text() = j.cmd.c_str();
    }
  }
  return SerializeDoc(doc);
}

std::string TKernel::KernelStatusXml() const {
  // A temporary host lets the kernel describe itself through StatusXml as service 2. It is not
  // part of FHosts, and its start time is the moment of the request.
  THost self;
  self.address = "127.0.0.1";
  self.up[2] = true;
  self.startDt[2] = Now(false);
  return StatusXml(self, 2, false);
}

std::string TKernel::ResourcesXml(const std::string &filter) const {
  pugi::xml_document doc;
  auto res = doc.append_child("ZQR").append_child("RESOURCES");
  // Available means enabled and with service 0 up, the same condition PickHost sets.
  auto hostUp = [](const THost &h) { return h.up[0] && h.enabled; };
  auto addHost = [&](const THost &h) {
    auto e = res.append_child("HOST");
    Attr(e, "OID", h.oid);
    Attr(e, "NAME", h.name);
    Attr(e, "DESC", "");
    Attr(e, "ENABLED", h.enabled ? "true" : "false");
    Attr(e, "TIME", Now(false));
    Attr(e, "IP", h.address);
    Attr(e, "SIP", h.address);
    Attr(e, "STATE", h.up[0] ? "UP" : "DOWN");
    e.append_attribute("CPU") = h.cpu;
    Attr(e, "LOAD", Num(h.load));
    Attr(e, "FREEMEM", Num(h.freeMem));
    Attr(e, "TOTALMEM", Num(h.totalMem));
    Attr(e, "FREESWAP", Num(h.freeSwap));
    Attr(e, "TOTALSWAP", Num(h.totalSwap));
    e.append_attribute("LOCALJOBS") = static_cast<int>(h.jobs.size());
    e.append_attribute("REMOTEJOBS") = 0;
    Attr(e, "PERF", Num(h.perf));
    Attr(e, "TUNNEL", h.tunnel ? "true" : "false");
    e.append_attribute("TPORT") = h.tport;
    auto infos = e.append_child("INFOS");
    for (int s = 0; s < kServices; ++s) {
      if (!h.up[s]) continue;
      // StatusXml returns text, so it is parsed again and its root copied into this reply. The
      // copy belongs to the reply's document and outlives rec.
      pugi::xml_document rec;
      std::string xml = StatusXml(h, s, false);
      if (rec.load_buffer(xml.data(), xml.size())) infos.append_copy(rec.document_element());
    }
  };
  auto addGroup = [&](const TGroup &g) {
    auto e = res.append_child("GROUP");
    Attr(e, "OID", g.oid);
    Attr(e, "NAME", g.name);
    Attr(e, "ENABLED", g.enabled ? "true" : "false");
    int n = 0, avail = 0, enabled = 0;
    auto items = e.append_child("RESITEMS");
    // A member name is looked up among the hosts and then among the groups. If neither has it, the
    // entry gets an empty REF and the type of a group.
    for (const auto &m : g.members) {
      auto r = items.append_child("RES");
      const THost *h = nullptr;
      for (const auto &x : FHosts)
        if (x.name == m) h = &x;
      const TGroup *sub = nullptr;
      if (!h)
        for (const auto &x : FGroups)
          if (x.name == m) sub = &x;
      Attr(r, "REF", h ? h->oid : sub ? sub->oid : "");
      Attr(r, "NAME", m);
      r.append_attribute("TYPE") = h ? 0 : 1;
      if (h) {
        // Only hosts named directly are counted, not those inside a member group. With two hosts
        // that are up and one of them disabled, the numbers are 2 hosts, 1 available and 1
        // enabled.
        ++n;
        if (hostUp(*h)) ++avail;
        if (h->enabled) ++enabled;
      }
    }
    e.append_attribute("NUMHOSTS") = n;
    e.append_attribute("NUMAVAILABLE") = avail;
    e.append_attribute("NUMENABLED") = enabled;
  };
  // Adds a made-up group that lists the names of all groups and hosts without their details. It
  // closes the reply for every filter.
  auto addAllGroup = [&] {
    auto e = res.append_child("GROUP");
    Attr(e, "OID", "GROUP-0");
    Attr(e, "NAME", "__group__");
    auto items = e.append_child("RESITEMS");
    for (const auto &g : FGroups) {
      auto r = items.append_child("RES");
      Attr(r, "NAME", g.name);
      r.append_attribute("TYPE") = 1;
    }
    for (const auto &h : FHosts) {
      auto r = items.append_child("RES");
      Attr(r, "NAME", h.name);
      r.append_attribute("TYPE") = 0;
    }
  };
  if (filter == "any") {
    for (const auto &h : FHosts) addHost(h);
    for (const auto &g : FGroups) addGroup(g);
    addAllGroup();
  } else if (filter == "__group__") {
    addAllGroup();
  } else {
    for (const auto &h : FHosts)
      if (h.name == filter) addHost(h);
    for (const auto &g : FGroups)
      if (g.name == filter) {
        // A group is followed by the full entries of its member hosts, so one reply is enough to
        // show it.
        addGroup(g);
        for (const auto &h : FHosts)
          if (std::find(g.members.begin(), g.members.end(), h.name) != g.members.end()) addHost(h);
      }
    addAllGroup();
  }
  return SerializeDoc(doc);
}

std::string TKernel::ResourceLogXml(const std::string &oid) const {
  pugi::xml_document doc;
  auto res = doc.append_child("ZQR").append_child("RESOURCES");
  // An unknown OID gives an empty RESOURCES element here; Handle has already refused it by then.
  for (const auto &h : FHosts)
    if (h.oid == oid) {
      auto e = res.append_child("HOST");
      Attr(e, "OID", h.oid);
      Attr(e, "NAME", h.name);
      AddLog(e, "RESLOG", h.reslog, 15);
    }
  for (const auto &g : FGroups)
    if (g.oid == oid) {
      auto e = res.append_child("GROUP");
      Attr(e, "OID", g.oid);
      Attr(e, "NAME", g.name);
      // Groups have no log of their own, so the element is written empty to give both kinds the
      // same shape.
      e.append_child("RESLOG");
    }
  return SerializeDoc(doc);
}

// Puts the whole state into one document, without task parameters and logs to keep it short.
std::string TKernel::Dump() const {
  pugi::xml_document doc;
  auto root = doc.append_child("STANDIN");
  auto procs = root.append_child("PROCS");
  for (const auto &t : FTemplates) {
    auto p = procs.append_child("PROCESS");
    TemplateAttrs(p, t, FInstances, true);
    auto list = p.append_child("INSTANCES");
    for (const auto &i : FInstances) {
      if (i.poid != t.poid) continue;
      InstanceElement(list, i);
      // The last child is the instance just added by InstanceElement, so nothing may be appended
      // to list in between.
      auto tasks = list.last_child().append_child("TASKS");
      for (const auto &task : i.tasks) TaskElement(tasks, i, task, false, false);
    }
  }
  pugi::xml_document res;
  std::string xml = ResourcesXml("any");
  // Only the inner RESOURCES element is copied, without the root that wraps it in a reply.
  if (res.load_buffer(xml.data(), xml.size())) root.append_copy(res.document_element().child("RESOURCES"));
  auto sessions = root.append_child("SESSIONS");
  for (const auto &k : FKeys) {
    auto s = sessions.append_child("SESSION");
    // Shows the user of each session but leaves the key itself out.
    Attr(s, "USER", k.second);
  }
  auto subs = root.append_child("SUBSCRIPTIONS");
  for (const auto &s : FSubscriptions) {
    auto e = subs.append_child("SUBSCRIPTION");
    Attr(e, "IP", s.ip);
    e.append_attribute("PORT") = s.port;
    Attr(e, "ID", s.id);
    e.append_attribute("MASK") = s.mask;
  }
  return SerializeDoc(doc);
}

}  // namespace standin
