// The template deploy loader: uploads the processes of a document as
// process templates ("Load New Process Template": the process's ZQR code, its
// XML and its programs' ZQR code) and the document's hosts and groups as ZQR
// code ("Load new Resources"). The replies of one batch of requests are
// counted by taking over the session's continuations for the time of the
// batch.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "client/zavroclient.h"
#include "generation/zqrgenerator.h"
#include "model/zqr/zqrmodel.h"

class TZQRProcess;

class TZavroClientAbstractLoader {
public:
  using TLoadDone = std::function<void(TZavroClientAbstractLoader &loader)>;
  using TLoadProgress = std::function<void(TZavroClientAbstractLoader &loader, int received, int expected)>;

  explicit TZavroClientAbstractLoader(TZavroClient *session);
  // A batch still running gives the session its own continuations back;
  // replies that arrive later are dropped.
  virtual ~TZavroClientAbstractLoader();
  TZavroClientAbstractLoader(const TZavroClientAbstractLoader &) = delete;
  TZavroClientAbstractLoader &operator=(const TZavroClientAbstractLoader &) = delete;

  TLoadDone OnLoadDone;
  TLoadProgress OnLoadProgress;

  // Saves the session's continuations, installs the loader's and expects
  // that many replies; a batch of none ends at once.
  void Begin(int expected);
  // One reply is in; the last one ends the batch.
  void StepDone();

  bool IsLoading() const { return FExpected > 0; }
  int Expected() const { return FExpected; }
  int Received() const { return FReceived; }
  bool LoadingResources() const { return FResources; }
  TZQRDataModel &Model() { return FModel; }

protected:
  void Finish();
  // While set, the end of a batch leaves the private model alone (the
  // caller still walks it) and clears it when the walk is over.
  int FWalking = 0;
  bool FClearPending = false;
  void ClearModel();

  TZavroClient *FSession;  // not owned
  TZQRDataModel FModel;
  TZavroClient::TSuccessEvent FSavedSuccess;
  TZavroClient::TErrorEvent FSavedError;
  int FExpected = 0;
  int FReceived = 0;
  bool FResources = false;

private:
  // Each batch has its own number; a reply carries the number of the batch
  // that sent it and counts only into that one.
  uint64_t FBatch = 0;
  std::shared_ptr<TZavroClientAbstractLoader *> FAlive;
  // The loader a reply of the batch is for, or none when the loader is gone
  // or the reply is of an earlier batch (logged).
  static TZavroClientAbstractLoader *Current(const std::weak_ptr<TZavroClientAbstractLoader *> &alive, uint64_t batch);
};

class TZavroClientLoader : public TZavroClientAbstractLoader {
public:
  explicit TZavroClientLoader(TZavroClient *session);

  // 1: language level 1, start conditions as they are; any other value:
  // level 2, start conditions derived again from the control-flow view.
  int Mode = 2;
  const std::string &FileName() const { return FFileName; }
  TZQRGenerator &Generator() { return FGenerator; }

  // Each is refused (false, with a debug line) while a batch runs or when
  // the file cannot be loaded. Processes and resources whose ZQR code would
  // carry a text that breaks it (see ZQRTextFinding) are refused as a whole
  // before anything is sent, with the check's finding in ErrorText.
  bool LoadFile(const std::string &fileName);
  bool LoadRoot(TRootDataObject *root);
  bool LoadSingleProcess(TZQRProcess *process);
  bool LoadResourcesFile(const std::string &fileName);
  bool LoadResources(TRootDataObject *root);
  // Why the last load was refused for its content; empty when it was not.
  const std::string &ErrorText() const { return FError; }

private:
  // Sets the error text and logs it; true when there is a fault.
  bool RefuseContent(const std::string &fault);
  std::string FError;
  // True, with a debug line, while a batch runs: a new load must wait.
  bool Refused(const std::string &what) const;
  // Loads a file into the private model; refused while a batch runs.
  bool ReadFile(const std::string &fileName);
  void LoadProcess(TZQRProcess *process);

  TZQRGenerator FGenerator;
  std::string FFileName;
};
