// State of the stand-in kernel: templates, instances and their tasks, hosts
// and groups with their services, sessions and event subscriptions, and the
// small simulation that moves instances through their states.
#pragma once

#include <array>
#include <list>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace standin {

// Services of a host, by index: PEC, RT, ISD, SOAP.
constexpr int kServices = 4;
extern const char *const kServiceTags[kServices];    // PECINFO, RTINFO, ISDINFO, SOAPXYINFO
extern const char *const kServiceScripts[kServices]; // pec, rt, isd, soapxy

struct TParam {
  std::string name, type, value;
};

struct TLogEvent {
  std::string host;
  int service = 2;
  std::string time;
  int what = 0;
};

struct TTemplateTask {
  std::string name;
  bool subprocess = false;
  std::string reference;  // program or called process name
  bool explosive = false;  // fed by a splitting binding: runs as chunks
};

struct TTemplate {
  std::string poid, name, desc, author, date;
  bool executable = true;
  std::vector<TParam> inbox, outbox;
  std::vector<TTemplateTask> tasks;
  std::string procXml;  // the PROC element as uploaded
  std::string zqrProcess, zqrPrograms;
};

struct TTask {
  std::string toid, name, reference;
  bool subprocess = false;
  int state = 0;
  std::string host, readyDt, startDt, endDt;
  double wall = 0, cpu = 0, real = 0;
  std::vector<TParam> inbox, outbox;
  std::vector<TLogEvent> log;
  std::string calleePoid = "0", calleeIoid = "0", calleeName;
  int hostIndex = -1;
  bool explosive = false;
  std::vector<TTask> chunks;  // of an explosive task, shown as its siblings
};

struct TInstance {
  std::string poid, ioid, name, owner, resource, args;
  int state = 0;
  int next = -1;  // state a transient state moves to at the next tick
  std::string readyDt, startDt, endDt;
  double wall = 0, cpu = 0, real = 0;
  int restart = 0, maxRestart = 3;
  std::string parentPoid = "0", parentIoid = "0", parentToid = "0", parentName, hostName;
  std::vector<TParam> inbox, outbox, whiteboard;
  std::vector<TLogEvent> log;
  std::vector<TTask> tasks;
  size_t current = 0;
  bool deleteOnFinish = false;
  int ticksSinceEnd = 0;
  int priority = 0;
};

struct TJobRec {
  std::string poid, toid, ioid, cmd, startDt;
  int state = 3;
};

struct THost {
  std::string oid, name, address;
  double perf = 1;
  bool tunnel = false;
  int tport = 1024;
  bool enabled = true;
  bool simulated = false;  // has listeners on its address
  std::array<bool, kServices> up{};
  std::array<std::string, kServices> fault;  // "", garbage, wrongtag, hang, close
  std::array<std::string, kServices> startDt;
  int cpu = 2;
  double load = 0.5, freeMem = 512.0 * 1048576, totalMem = 1024.0 * 1048576, freeSwap = 1024.0 * 1048576,
         totalSwap = 2048.0 * 1048576;
  int totalJobs = 0;
  std::vector<TJobRec> jobs;
  std::vector<TLogEvent> reslog;
};

struct TGroup {
  std::string oid, name;
  bool enabled = true;
  std::vector<std::string> members;  // resource names
};

struct TSubscription {
  std::string ip;
  int port = 0;
  std::string id;
  int mask = 0;
  int failures = 0;
};

// One event to deliver: command 40 to ip:port.
struct TOutEvent {
  std::string ip;
  int port = 0;
  int32_t seq = 0;
  std::string address;
  int32_t state = 0;
  std::string name, time;
};

struct TReply {
  int32_t code = 0;
  std::string text;
};

// Raw request arguments as read from the wire.
struct TArg {
  bool isInt = false;
  int32_t i = 0;
  std::string s;
};

class TKernel {
public:
  explicit TKernel(uint32_t seed = 1);

  std::mutex lock;  // held by every caller around the operations below

  // Set-up.
  void AddUser(const std::string &user, const std::string &password) { FUsers[user] = password; }
  bool allowNameLogin = false;
  void SeedHosts(const std::string &net, int count);
  void SeedTemplates();

  // One kernel command (everything except the relayed service requests).
  // peer: the client's address, for subscriptions.
  TReply Handle(int32_t code, const std::string &key, const std::vector<TArg> &args, const std::string &peer);
  bool KeyValid(const std::string &key) const;
  static bool NeedsKey(int32_t code, const std::vector<TArg> &args);
  void ExpireKeys() { FKeys.clear(); }

  // Simulation step; state changes become events.
  void Tick();
  // Status record of a host service (the reply of 111); the fault mode may
  // change the tag.
  std::string StatusXml(const THost &host, int service, bool wrongTag) const;
  // The kernel's own information service (111 on the kernel port).
  std::string KernelStatusXml() const;
  std::string Dump() const;

  THost *FindHostByAddress(const std::string &address);
  THost *FindHost(const std::string &nameOrAddress);
  std::vector<THost> &Hosts() { return FHosts; }
  // Service start/stop as the simulation sees it (the listeners follow).
  void SetServiceUp(THost &host, int service, bool up);
  void Rejuvenate(THost &host, int service);

  // Events waiting for delivery; the server drains them after each call.
  std::vector<TOutEvent> TakeEvents();
  // Delivery result of a subscriber (three failures in a row drop it).
  void DeliveryResult(const std::string &ip, int port, bool ok);
  void EmitRaw(const std::string &address, int state);  // control "event"

  bool tls = false;

private:
  TTemplate *FindTemplate(const std::string &poid);
  TTemplate *FindTemplateByName(const std::string &name);
  TInstance *FindInstance(const std::string &poid, const std::string &ioid);
  TGroup *FindGroup(const std::string &name);
  std::string NewKey();

  TReply StartProcess(const std::string &name, const std::string &args, const std::string &resource,
                      const std::string &options, const std::string &owner);
  TInstance &CreateInstance(TTemplate &t, const std::string &args, const std::string &owner,
                            const std::string &resource);
  TReply Signal(int code, const std::string &poid, const std::string &ioid, const std::string *toid);
  TReply LoadTemplate(const std::string &zqr, const std::string &qvl, const std::string &programs);
  TReply LoadResources(const std::string &zqr);
  TReply SignalResource(int code, const std::string &name);

  void SetInstanceState(TInstance &inst, int state);
  void SetTaskState(TInstance &inst, TTask &task, int state);
  // Aborts what a task has under way: the instance it called, its running
  // chunks. The task's own state is left to the caller.
  void StopTaskWork(TInstance &inst, TTask &task);
  void Emit(const TInstance &inst, const TTask *task, int state);
  void StepInstance(TInstance &inst);
  int PickHost(const std::string &resource);
  void DriftHost(THost &h);

  // XML replies.
  std::string TemplatesXml(const std::string &sortKey) const;
  std::string TemplateInboxXml(const TTemplate &t) const;
  std::string InstanceListXml(const TTemplate &t, int filter) const;
  std::string InstanceMonitorXml(const TTemplate &t, const TInstance &inst, const std::string &toid,
                                 int mode) const;
  std::string ResourcesXml(const std::string &filter) const;
  std::string ResourceLogXml(const std::string &oid) const;

  std::map<std::string, std::string> FUsers;
  std::map<std::string, std::string> FKeys;  // key -> user
  std::vector<TTemplate> FTemplates;
  std::list<TInstance> FInstances;
  std::vector<THost> FHosts;
  std::vector<TGroup> FGroups;
  std::vector<TSubscription> FSubscriptions;
  std::vector<TOutEvent> FEvents;
  int FNextPoid = 1, FNextIoid = 1, FNextHostOid = 1, FNextGroupOid = 1;
  int32_t FSeq = 0;
  size_t FRoundRobin = 0;
  std::mt19937 FRng;
};

// Current local time as "yyyy-mm-dd hh:nn:ss" and with ".zzz".
std::string Now(bool millis);

}  // namespace standin
