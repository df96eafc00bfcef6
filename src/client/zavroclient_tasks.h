// Headless client tasks: each holds a private live model and a synchronous
// session, so every request has completed, its reply merged, when the call
// that sent it returns. Progress goes to two events a caller binds to a
// progress bar and a label.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "client/zavroclient.h"
#include "model/zqr/zqrlive.h"

// A second session with a model of its own, for test drivers.
class TZavroClientWaiter {
public:
  TZavroClientWaiter();
  ~TZavroClientWaiter();
  TZavroClientWaiter(const TZavroClientWaiter &) = delete;
  TZavroClientWaiter &operator=(const TZavroClientWaiter &) = delete;

  TZQRLiveDataModel &Model() { return *FModel; }
  TZavroClient &Session() { return *FSession; }

private:
  std::unique_ptr<TZQRLiveDataModel> FModel;
  std::unique_ptr<TZavroClient> FSession;
};

// Downloads everything a server holds into the private model.
class TZavroClientDownLoader {
public:
  using TProgressEvent = std::function<void(TZavroClientDownLoader &task, int count, int total)>;
  using TProgressTextEvent = std::function<void(TZavroClientDownLoader &task, const std::string &text)>;

  TZavroClientDownLoader();
  virtual ~TZavroClientDownLoader();
  TZavroClientDownLoader(const TZavroClientDownLoader &) = delete;
  TZavroClientDownLoader &operator=(const TZavroClientDownLoader &) = delete;

  TProgressEvent OnProgress;
  TProgressTextEvent OnProgressText;

  // The account DownloadAll logs in with.
  std::string LoginUser;
  std::string LoginPassword = "wexo";

  TZavroClient &Session() { return *FSession; }
  TZQRLiveDataModel &Model() { return *FModel; }
  int Total() const { return FTotal; }
  int Count() const { return FCount; }

  void SetServer(const std::string &host);
  // 0 resets total and count; above 0 adds to the total; below 0 changes
  // neither. The text goes to the label (empty clears it).
  void SetTotal(int n, const std::string &text = std::string());
  void Step();
  std::string GetXML() const;
  void DownloadAll();
  void Download();

protected:
  std::unique_ptr<TZQRLiveDataModel> FModel;
  std::unique_ptr<TZavroClient> FSession;
  int FTotal = 0;
  int FCount = 0;
};

// The downloader as used when the result is saved to a file.
class TZavroClientSaver : public TZavroClientDownLoader {};

// Deletes every instance of one template; stops after the first failure.
// It does not log in: the caller copies its session's settings and key in.
class TZavroClientDeleter : public TZavroClientDownLoader {
public:
  void DeleteInstances(const std::string &poid);
};
