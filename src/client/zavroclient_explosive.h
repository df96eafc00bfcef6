// The split/merge driver of the test harness. Given a running explosive
// (split) sub-process task instance, "Load" builds a new process template
// made of one sub-process per chunk of the split inputs and uploads it;
// "Merge" collects the outputs of the chunks run by the task's callee
// instance into the debug log. Both work through a synchronous session of
// their own, so each request has completed when the call that sent it
// returns.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/zavroclient.h"
#include "model/zqr/zqrlive.h"

class TZavroClientLoader;
class TZavroClientWaiter;
class TZQRLiveInstance;
class TZQRLiveTask;
class TZQRLiveTemplate;
class TZQRProcess;

// Every failure of the driver, the server's included.
class EZavroClientExplosiveException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TZavroClientExplosiveLoader {
public:
  TZavroClientExplosiveLoader();
  ~TZavroClientExplosiveLoader();
  TZavroClientExplosiveLoader(const TZavroClientExplosiveLoader &) = delete;
  TZavroClientExplosiveLoader &operator=(const TZavroClientExplosiveLoader &) = delete;

  // The host of the session and of the waiter's session.
  void SetServer(const std::string &host);
  // The session's port and SSL record, and the waiter's.
  void SetPort(int port);
  void SetSSL(const TZavroSSL &ssl);

  // The account both drivers log in with by name first.
  std::string LoginUser;

  // Address: POID.TOID.IOID of the task instance, optionally with a leading
  // part. Throws EZavroClientExplosiveException.
  void Load(const std::string &address);
  void Merge(const std::string &address);

  TZavroClient &Session() { return *FSession; }
  TZQRLiveDataModel &LiveModel() { return *FLive; }
  TZQRDataModel &DesignModel() { return *FDesign; }
  TZavroClientWaiter &Waiter() { return *FWaiter; }

  // What the last run found and built.
  struct TSplitParam {
    std::string Name;
    std::string Separator;
    std::vector<std::string> Values;
  };
  const std::vector<TSplitParam> &SplitParams() const { return FSplit; }
  const std::string &NewProcessName() const { return FNewProcessName; }
  bool RemoteSP() const { return FRemoteSP; }
  bool ShowBoxes() const { return FShowBoxes; }
  bool NotParallel() const { return FNotParallel; }
  const std::string &RemoteGroup() const { return FRemoteGroup; }
  // The output parameter last merged and its values.
  const std::string &OutputName() const { return FOutputName; }
  const std::vector<std::string> &OutputValues() const { return FOutputValues; }

  // The chunks of one split value: cut at the separator ("" or a blank: at
  // runs of white space); empty pieces are kept so that lists line up.
  static std::vector<std::string> SplitValue(const std::string &value, const std::string &separator);
  // "SP_" + index + "_" + the element with every ":" made "_".
  static std::string ChunkName(int index, const std::string &element);

private:
  // Runs one request; a failure raises "Zavro Server Error (%d) - %s".
  template <class F> void Request(F &&send);
  [[noreturn]] static void Fail(const std::string &text);
  void Address(const std::string &address);
  void DownloadData();
  // Template, instance and task of the address, and the template's task.
  void FindObjects();
  void FindTemplateTask();
  // The called process in the live model and its live template.
  void FetchCalledProcess();
  void BuildProcesses();
  void CollectInputs();
  void ReadOptions();
  void SplitInputs();
  void LinkInterface();
  void BuildChunks();
  void Upload();
  // The value an input binding carries, with its type.
  void InputOfBinding(pugi::xml_node binding, std::string &value, std::string &type);
  pugi::xml_node TemplateNode() const;
  pugi::xml_node CalledTemplateNode() const;

  std::unique_ptr<TZQRLiveDataModel> FLive;
  std::unique_ptr<TZQRDataModel> FDesign;
  std::unique_ptr<TZavroClient> FSession;
  std::unique_ptr<TZavroClientLoader> FLoader;
  std::unique_ptr<TZavroClientWaiter> FWaiter;
  bool FFailed = false;
  int FErrorCode = 0;
  std::string FErrorText;

  std::string FAddress, FPrefix, FPOID, FTOID, FIOID;
  std::unique_ptr<TZQRLiveTemplate> FTemplate;
  std::unique_ptr<TZQRLiveInstance> FInstance;
  std::unique_ptr<TZQRLiveTask> FTask;
  std::string FTaskName, FTaskOID;
  std::string FCalledName, FCalledOID, FCalledPOID;
  std::string FCalleePOID, FCalleeIOID;
  std::unique_ptr<TZQRProcess> FNewProcess;
  std::unique_ptr<TZQRProcess> FCalledProcess;
  std::string FNewProcessName;
  std::vector<TSplitParam> FSplit;
  pugi::xml_node FSplitAction;
  bool FRemoteSP = false, FShowBoxes = false, FNotParallel = false;
  std::string FRemoteGroup;
  std::string FOutputName;
  std::vector<std::string> FOutputValues;
};
