// The live model: what the monitor knows about one server. Published
// processes (templates) with their instances and tasks live under PROCS, the
// hosts and groups with their service records under RESOURCES. Every reply of
// a monitoring request is parsed into a scratch live model and merged in by
// one operation of TZQRLiveDataModel. GUI thread only.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/base/utils.h"
#include "zqrmodel.h"

class TZQRView;
class TZQRTask;
class TZQRLiveTemplate;
class TZQRLiveInstance;
class TZQRLiveTask;
class TZQRSysComponentObject;

// ---------------------------------------------------------------- registration

// Enters the live tags (PROCESS, INSTANCE, ACTY, SUBPROCESS, SOAPXYINFO,
// PECINFO, JOB, RTINFO, ISDINFO, EVENT) with their classes; safe to call more
// than once.
void RegisterLiveDataClasses();

// ---------------------------------------------------------------- shared routines

// The id of no live object.
extern const char *const NoLiveID; // "0.0.0"

// Number of entries of the state table (codes 0..20) and the service table (0..6).
constexpr int LiveStateCount = 21;
constexpr int LiveServiceCount = 7;
// The state's name ("Initial" ... "Delegated"); "State %d" for a code the
// table does not hold, since codes come from the server.
std::string LiveStateName(int code);
// The service kind's name ("Unknown" ... "SOAP"); "Unknown" outside the table.
std::string LiveServiceName(int code);

// "%s.%s.%s" of the three parts.
std::string FormatLiveID(const std::string &a, const std::string &b, const std::string &c);
// Whether an id stands for no object: "0.0.0", or parts that are all empty
// or "0" (a server that leaves the attributes out).
bool IsNoLiveID(const std::string &a, const std::string &b, const std::string &c);

// Splits the text at ".": four parts set all four outputs; three parts set
// the last three and leave the first; any other count sets nothing.
void SplitDottedId(const std::string &text, std::string &prefix, std::string &poid, std::string &toid,
                   std::string &ioid);

// The options text of a start request: "delete_on_finish:%s\nlookup_similar:%s\n
// priority:%d\nnum_instances:%d\n", then "owner:" + owner (no line break)
// when an owner is given.
std::string FormatJobOptions(bool deleteOnFinish, bool lookupSimilar, int numInstances, const std::string &owner,
                             int priority);

// The clock that stamps UPDATEDT of service records; null puts the system
// clock back. Tests set a fixed one.
using TLiveClock = std::function<std::chrono::system_clock::time_point()>;
void SetLiveClock(TLiveClock clock);
std::chrono::system_clock::time_point LiveNow();

// ---------------------------------------------------------------- the live model

// Container bits of MergeTemplateDefinition.
enum : int { ltdViews = 1, ltdInterface = 2, ltdTasks = 4, ltdDataFlow = 8, ltdAll = 15 };

class TZQRLiveDataModel : public TZQRDataModel {
public:
  TZQRLiveDataModel();

protected:
  // The server's documents carry its own identities; none are drawn here.
  bool DrawsIdentities() const override { return false; }

public:

  // Each merge parses the reply into a scratch live model. A reply that does
  // not parse (or is not a ZQR document) is logged as "[ZQRLiveDataModel]
  // Could not parse xml data from server" with the text and leaves the model
  // as it was; the result tells whether the reply was taken. Replies naming a
  // template, instance, task or resource the model does not hold change
  // nothing.

  // PROCS is replaced by the reply's.
  bool MergeTemplates(const std::string &reply);
  // The reply's first PROCESS, matched by POID: INBOX replaced, counts copied.
  bool MergeTemplateInbox(const std::string &reply);
  // The same for INSTANCES.
  bool MergeInstanceList(const std::string &reply);
  // The reply's first instance onto the live one; task id "0" takes all
  // tasks, any other only the task with that TOID.
  bool MergeInstanceMonitor(const std::string &reply, const std::string &taskId);
  // The reply is one PROC element; the template of the same NAME gets the
  // containers chosen by parts (ltdViews, ltdInterface, ltdTasks, ltdDataFlow).
  bool MergeTemplateDefinition(const std::string &reply, int parts);
  // RESOURCES is replaced by the reply's.
  bool MergeResources(const std::string &reply);
  // The resource (any tag) with that OID gets the RESLOG of the reply's
  // resource with the same OID.
  bool MergeResourceLog(const std::string &resourceOID, const std::string &reply);
  // The reply is one service record whose document element is the tag; it
  // replaces the record of that tag in the host's INFOS and is returned (the
  // caller frees it). A reply that does not parse, or holds a record of
  // another service, leaves an empty record of the tag marked "TimeOut",
  // ERRMSG "XML Parse Error", ERRCODE -2, and the result is none. None also
  // when the host is not in the model.
  std::unique_ptr<TZQRSysComponentObject> MergeHostInfo(const std::string &hostOID, const std::string &reply,
                                                        const std::string &tag);
  // Takes the RESOURCES of a ZQR file in place of the server's. False, with
  // the model unchanged, when the file cannot be read, does not parse or is
  // not a ZQR document.
  bool LoadResourcesFromFile(const std::string &fileName);

  // The template POID last used to prefix view OIDs.
  const std::string &GetIDPrefix() const { return FIDPrefix; }

  // Lookups (new wrappers the caller owns; none when absent).
  std::unique_ptr<TZQRLiveTemplate> FindTemplate(const std::string &poid);
  std::unique_ptr<TZQRLiveTemplate> FindTemplateByName(const std::string &name);
  std::unique_ptr<TZQRLiveInstance> FindInstance(const std::string &poid, const std::string &ioid);
  // The live task (any tag) with that TOID in the instance's TASKS.
  std::unique_ptr<TZQRLiveTask> FindTask(const std::string &poid, const std::string &toid, const std::string &ioid);

  // Logs the reply whole up to MaxLoggedReply bytes, a longer one cut there
  // with its length.
  static void LogParseFailure(const std::string &reply);
  static constexpr size_t MaxLoggedReply = 300;

private:
  // Parses a text that must be a ZQR document into the scratch model; a
  // failure logs the reply as the server sent it.
  static bool ParseReply(TZQRLiveDataModel &scratch, const std::string &text, const std::string &reply);
  bool MergeTemplateContainer(const std::string &reply, const char *container);

  std::string FIDPrefix;
};

// ---------------------------------------------------------------- live elements

// Row lists of the property frames: names and values in parallel.
using TPropertyNames = std::vector<std::string>;
using TPropertyValues = std::vector<std::string>;

class TZQRLiveIDObject : public TZQRBlackBox {
public:
  using TZQRBlackBox::TZQRBlackBox;

  // Appends the object's rows (base rows first in every subclass).
  virtual void GetProperties(TPropertyNames &names, TPropertyValues &values);

  std::string GetPOID() const { return Str("POID"); }
  std::string GetTOID() const { return Str("TOID"); }
  std::string GetIOID() const { return Str("IOID"); }
  // "%s.%s.%s" of POID, TOID, IOID.
  std::string GetFullID() const;
  // The first of the four id parts handed on when a live job or task is
  // chosen; always empty.
  std::string GetIDPrefix() const { return {}; }
  std::string GetDate() const { return Str("DATE"); }
  bool GetExecutable() const { return Bool("EXECUTABLE", true); }
  std::string GetExecutableText() const { return BoolText(GetExecutable()); }
  // True until the template's process definition has been fetched.
  bool GetNeedQVL() const { return Bool("NEEDQVL", true); }
  int GetNumActive() const { return Int("NUMAI", 0); }
  int GetNumFinished() const { return Int("NUMFI", 0); }
  int GetNumFailed() const { return Int("NUMFA", 0); }
  int GetNumAborted() const { return Int("NUMAB", 0); }
  // The four counts added up (held at the int range).
  int GetNumTotal() const;
  // "%s=%s" of NAME and VALUE of each input parameter, joined by "&".
  std::string GetStartArguments();
  // The template's view of that name, or none.
  std::unique_ptr<TZQRView> FindView(const std::string &name);

protected:
  static void AddRow(TPropertyNames &names, TPropertyValues &values, const char *name, const std::string &value);
  // The PROCESS element at or above this element.
  pugi::xml_node TemplateNode() const;
};

class TZQRLiveTemplate : public TZQRLiveIDObject {
public:
  using TZQRLiveIDObject::TZQRLiveIDObject;
  std::string GetKey() override { return GetName(); }
  std::string ContainerForTag(const std::string &tag) override;
  // Its own rows in place of the base rows.
  void GetProperties(TPropertyNames &names, TPropertyValues &values) override;

  void SetNeedQVL(bool on) { SetBool("NEEDQVL", on); }
  // NUMFI, NUMFA and NUMAI of the other; NUMAB too when the other has it, so
  // the total stays right.
  void CopyCounts(const TDataObject *other);
};

class TZQRLiveTimedObject : public TZQRLiveIDObject {
public:
  using TZQRLiveIDObject::TZQRLiveIDObject;
  void GetProperties(TPropertyNames &names, TPropertyValues &values) override;

  int GetState() const { return Int("STATE", 0); }
  std::string GetStateName() const { return LiveStateName(GetState()); }
  std::string GetReadyDT() const { return Str("READYDT"); }
  std::string GetStartDT() const { return Str("STARTDT"); }
  std::string GetEndDT() const { return Str("ENDDT"); }
  std::string GetRestart() const { return Str("RESTART"); }
  std::string GetMaxRestart() const { return Str("MAXRESTART"); }
  double GetWall() const { return Float("WALL", 0); }
  double GetCPU() const { return Float("CPU", 0); }
  double GetReal() const { return Float("REAL", 0); }
  std::string GetWallText() const { return FormatDuration(GetWall()); }
  std::string GetCPUText() const { return FormatDuration(GetCPU()); }
  std::string GetRealText() const { return FormatDuration(GetReal()); }
  std::string GetProgName() const { return Str("PROGNAME"); }
};

class TZQRLiveInstance : public TZQRLiveTimedObject {
public:
  using TZQRLiveTimedObject::TZQRLiveTimedObject;
  std::string ContainerForTag(const std::string &tag) override;
  void GetProperties(TPropertyNames &names, TPropertyValues &values) override;

  std::string GetOwner() const { return Str("OWNER"); }
  std::string GetParentPOID() const { return Str("PARENTPOID"); }
  std::string GetParentIOID() const { return Str("PARENTIOID"); }
  std::string GetParentTOID() const { return Str("PARENTTOID"); }
  std::string GetParentName() const { return Str("PARENTNAME"); }
  std::string GetHostName() const { return Str("HOSTNAME"); }
  // "%s.%s.%s" of PARENTPOID, PARENTIOID, PARENTTOID.
  std::string GetParentID() const;
  bool HasParent() const;
};

class TZQRLiveTask : public TZQRLiveTimedObject {
public:
  using TZQRLiveTimedObject::TZQRLiveTimedObject;
  std::string ContainerForTag(const std::string &tag) override;
  void GetProperties(TPropertyNames &names, TPropertyValues &values) override;

  bool GetIsExplosive() const { return Bool("ISEXPL", false); }
  std::string GetHostName() const { return Str("HOSTNAME"); }
  // The ACTIVITY or SUBPROC of the owning template's TASKS with the live
  // task's name, or none.
  std::unique_ptr<TZQRTask> GetDesignTask();
  std::string GetActivator();
  std::string GetCondition();
  // Progress of an explosive task from its counters; empty without them.
  std::string GetProgressText();
};

class TZQRLiveActivity : public TZQRLiveTask {
public:
  using TZQRLiveTask::TZQRLiveTask;
  void GetProperties(TPropertyNames &names, TPropertyValues &values) override;
};

class TZQRLiveSubProcess : public TZQRLiveTask {
public:
  using TZQRLiveTask::TZQRLiveTask;
  void GetProperties(TPropertyNames &names, TPropertyValues &values) override;

  std::string GetCalleePOID() const { return Str("CALLEEPOID"); }
  std::string GetCalleeIOID() const { return Str("CALLEEIOID"); }
  std::string GetCalleeTOID() const { return Str("CALLEETOID"); }
  std::string GetCalleeName() const { return Str("CALLEENAME"); }
  // "%s.%s.%s" of CALLEEPOID, CALLEEIOID, CALLEETOID.
  std::string GetCalleeID() const;
  bool HasCallee() const;
};

// One log entry (EVENT) of an instance, a task or a resource.
class TZQRLiveLog : public TDataObject {
public:
  using TDataObject::TDataObject;
  std::string GetHost() const { return Str("HOST"); }
  int GetService() const { return Int("SERVICE", 0); }
  std::string GetServiceName() const { return LiveServiceName(GetService()); }
  std::string GetTime() const { return Str("TIME"); }
  int GetWhat() const { return Int("WHAT", 0); }
  std::string GetWhatName() const { return LiveStateName(GetWhat()); }
};

// ---------------------------------------------------------------- service records

class TZQRServiceInfoObject : public TZQRNamedObject {
public:
  using TZQRNamedObject::TZQRNamedObject;
};

// A service's record in a host's INFOS.
class TZQRSysComponentObject : public TZQRServiceInfoObject {
public:
  using TZQRServiceInfoObject::TZQRServiceInfoObject;
  std::string ContainerForTag(const std::string &tag) override;

  // Writes STATUS, then stamps UPDATEDT with the present time.
  virtual void SetStatus(const std::string &status);
  // Adds the rows of the record (empty values are left out by the set).
  virtual void GetProperties(TNVProperties &properties);

  // STATUS; when empty it is first derived from STATE and stored.
  std::string GetStatus();
  std::string GetUpdateDT() const { return Str("UPDATEDT"); }
  std::string GetState() const { return Str("STATE"); }
  void SetErrorMessage(const std::string &text) { SetStr("ERRMSG", text); }
  std::string GetErrorMessage() const { return Str("ERRMSG"); }
  void SetErrorCode(int code) { SetInt("ERRCODE", code); }
  int GetErrorCode() const { return Int("ERRCODE", 0); }
  bool HasJobs() const;

  std::string GetJobsText() const;
  std::string GetServicesText() const;
  std::string GetLoadText() const;
  double GetTotalMem() const { return Float("TOTALMEM", 0); }
  double GetFreeMem() const { return Float("FREEMEM", GetTotalMem()); }
  double GetTotalSwap() const { return Float("TOTALSWAP", 0); }
  double GetFreeSwap() const { return Float("FREESWAP", GetTotalSwap()); }
  std::string GetRAMText() const;
  std::string GetSwapText() const;
  int GetCPU() const { return Int("CPU", 1); }
};

class TZQRSOAPProxyInfoObject : public TZQRSysComponentObject {
public:
  using TZQRSysComponentObject::TZQRSysComponentObject;
  void GetProperties(TNVProperties &properties) override;
};

class TZQRPecInfoObject : public TZQRSOAPProxyInfoObject {
public:
  using TZQRSOAPProxyInfoObject::TZQRSOAPProxyInfoObject;
  void GetProperties(TNVProperties &properties) override;
};

class TZQRRunTimeInfoObject : public TZQRSysComponentObject {
public:
  using TZQRSysComponentObject::TZQRSysComponentObject;
  void GetProperties(TNVProperties &properties) override;
};

class TZQRISDInfoObject : public TZQRSysComponentObject {
public:
  using TZQRSysComponentObject::TZQRSysComponentObject;
};

// One job of a program execution client (JOB under the record's JOBS).
class TZQRPecJobInfoObject : public TZQRLiveIDObject {
public:
  using TZQRLiveIDObject::TZQRLiveIDObject;
  // The job id "%s.%s.%s" of POID, TOID, IOID (the task's full id, so a task
  // finds its job), also written to NAME.
  std::string GetName() override;

  std::string GetCommand() const { return Str("CMD"); }
  int GetState() const { return Int("STATE", 0); }
  std::string GetStateName() const { return LiveStateName(GetState()); }
  std::string GetStartDT() const { return Str("STARTDT"); }
  // CPUTIME and REALTIME are milliseconds.
  std::string GetCPUTimeText() const;
  std::string GetRealTimeText() const;
  // The XML text of the "pecdata" child, created empty when missing.
  std::string GetPecData();
  void GetJobProperties(TPropertyNames &names, TPropertyValues &values);
};
