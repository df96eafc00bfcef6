// The client session of one server: connection settings, login state with
// the session key, a serial job queue and one operation per server command.
// Replies are merged into the session's live model on the GUI thread before
// the caller's continuation runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "client/socketzavro.h"

class IGuiDispatcher;
class TZQRLiveDataModel;

// Signal codes of 1010 and 1009.
enum : int32_t { zsDelete = 10, zsKill = 11, zsStop = 12, zsPause = 13, zsContinue = 14, zsRestart = 15 };
// Resource codes of 1018.
enum : int32_t { zrDelete = 20, zrDisable = 21, zrEnable = 22, zrUpdate = 23 };
// Instance-list filters of 1023.
enum : int32_t { zfActive = 0, zfFinished = 1, zfFailed = 2, zfAll = 3, zfNonActive = 4 };

// "Delete", "Kill", ... for 10..15; empty for another code.
std::string SignalCaption(int code);
// "Active", "Finished", "Failed", "All", "Non Active"; empty outside 0..4.
std::string InstanceFilterCaption(int filter);

// The default server host of a new session; every user sets its own.
extern const char *const DefaultZavroHost;

// ---------------------------------------------------------------- request jobs

class TJobPassThrough : public TJobOpClient {
public:
  std::string Text;
  void WriteArgs() override;
};

class TJobKVCLogin : public TJobOpClient {
public:
  std::string User;
  std::string Password;
  void WriteArgs() override;
};

// A request whose reply is merged into a live model (none set: nothing merged).
class TJobKVCgetX : public TJobOpClient {
public:
  std::string SortKey = "NAME";
  TZQRLiveDataModel *LiveModel = nullptr;

  void ApplyResult() override;

protected:
  virtual void Merge(TZQRLiveDataModel &) {}
};

class TJobKVCgetResources : public TJobKVCgetX {
public:
  std::string Filter;  // a resource name, "any" or "__group__"
  void WriteArgs() override;

protected:
  void Merge(TZQRLiveDataModel &model) override;
};

class TJobKVCgetResourceLog : public TJobKVCgetResources {
public:
  TJobKVCgetResourceLog() { SortKey = "TIME+"; }
  int32_t Count = 15;
  int32_t Page = 1;
  void WriteArgs() override;  // OID, "TIME+", 1, 15

protected:
  void Merge(TZQRLiveDataModel &model) override;
};

class TJobKVCgetTemplate : public TJobKVCgetX {
public:
  std::string POID;
  std::string IOID;
  std::string TOID;
  void WriteArgs() override;

protected:
  void Merge(TZQRLiveDataModel &model) override;
};

class TJobKVCgetOneTemplate : public TJobKVCgetTemplate {
public:
  void WriteArgs() override;

protected:
  void Merge(TZQRLiveDataModel &model) override;
};

class TJobKVCgetInstanceList : public TJobKVCgetTemplate {
public:
  int32_t Filter = zfAll;
  void WriteArgs() override;  // POID, filter, "NAME"

protected:
  void Merge(TZQRLiveDataModel &model) override;
};

// Task list, log and dump of an instance (1004, 1024, 1032).
class TJobKVCgetInstMonList : public TJobKVCgetTemplate {
public:
  void WriteArgs() override;  // POID, TOID, IOID

protected:
  void Merge(TZQRLiveDataModel &model) override;
};

class TJobKVCsignalProc : public TJobKVCgetTemplate {
public:
  int32_t Signal = 0;
  void WriteArgs() override;  // signal, POID, IOID
};

class TJobKVCsignalTask : public TJobKVCsignalProc {
public:
  void WriteArgs() override;  // signal, POID, IOID, TOID
};

class TJobKVCdelTemplate : public TJobKVCgetTemplate {
public:
  void WriteArgs() override;
};

class TJobKVCpubTemplate : public TJobKVCgetTemplate {
public:
  bool Publish = true;
  void WriteArgs() override;  // POID, "YES" / "NO"
};

class TJobKVCgetOneQVLTemplate : public TJobKVCgetTemplate {
public:
  int32_t Parts = 0;  // ltdViews | ltdInterface | ltdTasks | ltdDataFlow
  void WriteArgs() override;

protected:
  void Merge(TZQRLiveDataModel &model) override;
};

class TJobKVCstartProc : public TJobOpClient {
public:
  std::string Options;
  std::string Resource;
  std::string TemplateName;
  std::string StartArguments;
  void WriteArgs() override;  // name, arguments, resource, options
};

class TJobKVCLoad : public TJobOpClient {
public:
  std::string Text1;
  void WriteArgs() override;
};

class TJobKVCLoadResources : public TJobKVCLoad {
public:
  // The server takes a moment to poll new hosts; the job gives it that time
  // on the worker after the exchange.
  int SettleMs = 1000;
  void Execute() override;
};

class TJobKVCLoadQVL : public TJobKVCLoad {
public:
  std::string Text2;
  void WriteArgs() override;
};

class TJobKVCLoadPG : public TJobKVCLoadQVL {
public:
  std::string Text3;
  void WriteArgs() override;
};

class TJobKVCsignalResource : public TJobOpClient {
public:
  int32_t Code = 0;
  std::string Name;
  void WriteArgs() override;
};

class TJobKVC_Event : public TJobOpClient {
public:
  int32_t EventPort = 12345;
  int32_t Mask = 31;
  std::string Id;
};

class TJobKVC_EventSubscribe : public TJobKVC_Event {
public:
  std::string Id2;
  void WriteArgs() override;  // mask, id, port, id2
};

class TJobKVC_EventUnSubscribeAll : public TJobKVC_Event {
public:
  void WriteArgs() override;  // port
};

class TJobKVC_EventUnSubscribe : public TJobKVC_EventUnSubscribeAll {
public:
  void WriteArgs() override;  // port, mask, id
};

// ---------------------------------------------------------------- the session

class TZavroClient {
public:
  using TSuccessEvent = TJobClient::TSuccessEvent;
  using TErrorEvent = TJobClient::TErrorEvent;
  using TBusyEvent = std::function<void(TZavroClient &session, int delta)>;
  using TStatusEvent = std::function<void(TZavroClient &session, const std::string &text)>;
  // Builds a fresh copy of a request, so it can be sent again after a new login.
  using TJobFactory = std::function<std::unique_ptr<TJobOpClient>()>;

  // dispatcher: where a threaded session completes its jobs (null: the
  // program's GUI dispatcher).
  explicit TZavroClient(bool synchronous, IGuiDispatcher *dispatcher = nullptr);
  // Cancels queued jobs and waits for a running one. No logout is sent.
  ~TZavroClient();
  TZavroClient(const TZavroClient &) = delete;
  TZavroClient &operator=(const TZavroClient &) = delete;

  // Handlers the next queued request takes; set them before each operation.
  TErrorEvent OnError;
  TSuccessEvent OnSuccess;

  std::string Host = DefaultZavroHost;
  int Port = 8989;
  int Timeout = 100000;  // milliseconds
  std::string User;
  std::string Password;
  std::string SessionKey;
  TZQRLiveDataModel *LiveModel = nullptr;  // not owned
  TZavroSSL SSL;
  int LastResult = 0;

  TBusyEvent OnBusy;      // +1 when a job is queued, -1 when one completes
  TStatusEvent OnStatus;  // the line to show while requests run; empty clears it

  bool IsSynchronous() const;
  TJobMgr &Jobs() { return *FJobs; }

  // User, timeout, port, host, session key and SSL record (not the password).
  void CopySettings(const TZavroClient &other);
  void PrepareJob(TJobClient &job) const;
  void Enqueue(std::unique_ptr<TJobOpClient> job, int port);
  void Send(std::unique_ptr<TJobOpClient> job) { Enqueue(std::move(job), Port); }
  void CancelAll();
  void SetOnIdle(TJobMgr::TMgrEvent handler);

  // ---- commands
  void Status();                                                    // 101
  void PassThrough(const std::string &text);                        // 999
  void Login(const std::string &user, const std::string &password); // 1001
  void LoginByName(const std::string &name);                        // 1099
  void GetTemplates(const std::string &sortKey = "NAME");           // 1002
  void GetTemplateParameters(const std::string &poid);              // 1005
  void GetInstanceList(const std::string &poid, int filter);        // 1023
  void StartProcess(const std::string &name, const std::string &startArguments, const std::string &resource,
                    const std::string &options);                    // 1007
  void GetInstanceTaskList(const std::string &poid, const std::string &toid, const std::string &ioid);  // 1004
  void GetInstanceLog(const std::string &poid, const std::string &toid, const std::string &ioid);       // 1024
  void GetInstanceDump(const std::string &poid, const std::string &ioid);                               // 1032
  void SignalInstance(const std::string &poid, const std::string &ioid, int signal);                    // 1010
  void SignalTask(const std::string &poid, const std::string &toid, const std::string &ioid, int signal);  // 1009
  void DeleteTemplate(const std::string &poid);                     // 1011
  void PublishTemplate(const std::string &poid, bool publish);      // 1012
  void GetQVLTemplate(const std::string &poid, int parts);          // 1015
  void LoadProcessTemplate(const std::string &processCode, const std::string &processQVL,
                           const std::string &programsCode);        // 1016
  void GetResources(const std::string &filter, const std::string &sortKey = "NAME");  // 1006
  void LoadResources(const std::string &code);                      // 1020
  void SignalResource(const std::string &name, int code, const std::string &action);  // 1018
  void GetResourceLog(const std::string &oid);                      // 1025
  void Subscribe(int port, int mask, const std::string &id, const std::string &id2);  // 2001
  void Unsubscribe(int port, int mask, const std::string &id);      // 2002
  void UnsubscribeAll(int port);                                    // 2003

  // ---- derived commands
  void DeleteInstance(const std::string &poid, const std::string &ioid);
  void DeleteResource(const std::string &name);
  void UpdateResource(const std::string &name);
  void EnableResource(const std::string &name, bool enable);

  // Delay of the resource-load job after its exchange (tests shorten it).
  int ResourceSettleMs = 1000;

private:
  struct TRequest;  // how a queued request came to be

  // Queues the request the factory builds; it can be rebuilt after a new login.
  void SendMade(TJobFactory factory);
  void EnqueueWith(std::unique_ptr<TJobOpClient> job, int port, std::shared_ptr<TRequest> request, bool first,
                   TSuccessEvent onSuccess, TErrorEvent onError);
  void JobStarted(TJob &job, const std::shared_ptr<TRequest> &request);
  void JobDone(TJob &job, const std::shared_ptr<TRequest> &request);
  void LoginDone(TJob &job, const std::shared_ptr<TRequest> &request);
  // Queues a login (1001, or 1099 by name alone) that ends in LoginDone.
  void SendLogin(int32_t code, const std::string &user, const std::string &password,
                 std::shared_ptr<TRequest> request, bool first, TSuccessEvent onSuccess, TErrorEvent onError);
  // Ends a job: status, last result, then the failure or the success route.
  void Complete(TJobOpClient &job, const std::shared_ptr<TRequest> &request);
  void Route(TJobOpClient &job, const std::shared_ptr<TRequest> &request);
  void Relogin(TJobOpClient &failed, const std::shared_ptr<TRequest> &request);
  void Busy(int delta);
  void ShowStatus(const std::string &text);

  std::unique_ptr<TJobMgr> FJobs;
};
