// The service-control panel: queries, starts, kills, stops and commands the
// services of one host at a time (program execution client, runtime service,
// information service, SOAP proxy), directly on the service ports or through
// the server when a client session is set. Its label, progress bar, Cancel
// button and console show the work; the panel shows itself while jobs run.
// The compile dialog borrows label, bar, button and console for its own work.
#pragma once

#include <functional>
#include <memory>

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class TFrameConsole;
class TJobKVCResMgr;
class TServiceControl;
class TZavroClient;
class TZQRHost;
class TZQRLiveDataModel;

class TFramePECProxy : public QWidget {
  Q_OBJECT
public:
  explicit TFramePECProxy(QWidget *parent = nullptr);
  // Cancels the queued jobs, kills a running control script and waits for it.
  ~TFramePECProxy() override;

  QLabel *LInfo() const { return FInfo; }
  QProgressBar *ProgressBar() const { return FProgress; }
  QPushButton *BCancel() const { return FCancel; }
  TFrameConsole *FrameConsole1() const { return FConsole; }

  // The live model whose hosts' service records the replies update (not owned).
  void SetLiveModel(TZQRLiveDataModel *model);
  TZQRLiveDataModel *LiveModel() const;
  // The client session (not owned): with one, queries, stops and commands go
  // through the server; with none, straight to the host's service ports.
  void SetClient(TZavroClient *session);
  TZavroClient *Client() const;

  // Service masks: 1 program execution client, 2 runtime service, 4 SOAP
  // proxy, 8 information service, 15 all. Each operation first records the
  // host's address, OID and name; nothing is queued while cancelled.
  // A status query per service, in the order 1, 2, 8, 4.
  void QueryServices(TZQRHost &host, int mask);
  // The same in the background: the panel stays hidden and quiet.
  void QueryServicesQuietly(TZQRHost &host, int mask);
  // The control script over SSH ("start"/"kill") for 1, 2, 8, each followed
  // by a status query; the SOAP proxy is left out.
  void StartServices(TZQRHost &host, int mask);
  void KillServices(TZQRHost &host, int mask);
  // A stop request for 1, 2, 8.
  void StopServices(TZQRHost &host, int mask);
  // The second control command for 1, 2, 8, 4.
  void CommandServices(TZQRHost &host, int mask);
  // Completes a job for the host of the last operation (addresses, port,
  // handlers) and queues it.
  void QueueJob(std::unique_ptr<TJobKVCResMgr> job);

  // True while jobs are queued or running.
  bool IsBusy() const;
  // The headless panel behind the widgets (tests, the shaker).
  TServiceControl &Control() { return *FControl; }

  // The label gets the text, the console a new line with it.
  void ShowText(const QString &text);
  // Label and console emptied, Cancel enabled, progress at 0 of 1.
  void Reset();
  bool Cancelled() const;

  // A host's busy bit or service records changed; none: the batch is over.
  std::function<void(TZQRHost *host)> OnResourceChanged;
  // When set, Cancel only calls it (the compile dialog uses it).
  std::function<void()> OnCancelRequest;
  // What a query, start, stop or kill came to (the service's status, or the
  // error), for a status line that stays when the panel hides.
  std::function<void(const QString &text)> OnOutcome;

  // Cancel: the running control script is killed and every job dropped.
  void BCancelClick();

private:
  void SetProgress(int position, int maximum);

  QLabel *FInfo;
  QProgressBar *FProgress;
  QPushButton *FCancel;
  TFrameConsole *FConsole;
  std::unique_ptr<TServiceControl> FControl;
};
