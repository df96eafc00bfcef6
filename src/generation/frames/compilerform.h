// The compile dialog and its worker: the document (or one process of it, or a
// batch of document files) is checked and, when the check finds no errors,
// built into Java classes by the build driver, on a worker thread, while the
// dialog shows progress and the driver's messages.
//
// The worker never touches the user's document: it checks and builds a copy
// made on the GUI thread, with the settings read there before it starts. One
// worker lives at a time; Cancel stops it between steps and files and kills
// a running javac.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QDialog>
#include <QPointer>

#include "generation/javatools.h"

class TDataObject;
class TFramePECProxy;
class TVDRC;
class TZQRDataModel;

class TCompilerThread : public std::enable_shared_from_this<TCompilerThread> {
public:
  // Loads a document file into a new model; GUI thread. Null with the reason
  // in error when it cannot.
  using TLoader = std::function<std::unique_ptr<TZQRDataModel>(const std::string &fileName, std::string &error)>;

  struct TState {
    std::string Message;
    std::string Log;
    int Maximum = 0;
    int Position = 0;
  };

  // One check and compile of the model (the thread's own copy), for the one
  // process of that OID or all processes.
  TCompilerThread(std::unique_ptr<TZQRDataModel> model, std::string processOID, TJavaSettings settings);
  // A batch over document files, each loaded by the loader.
  TCompilerThread(std::vector<std::string> files, TLoader loader, TJavaSettings settings);
  ~TCompilerThread();
  TCompilerThread(const TCompilerThread &) = delete;
  TCompilerThread &operator=(const TCompilerThread &) = delete;

  // Called on the GUI thread, through the context object's event loop: the
  // state changed; the run has ended (the last call).
  std::function<void()> OnProgress;
  std::function<void()> OnTerminate;

  // Starts the worker; false when another worker of the program still lives.
  bool Start(QObject *context);
  // Stops at the next step or file and kills a running javac. Any thread.
  void Cancel();
  bool Cancelled() const { return FCancelled.load(); }
  // The worker's body has returned (its OnTerminate may still be queued).
  bool Finished() const { return FFinished.load(); }
  // Waits for the worker, keeping the GUI thread's events turning so that a
  // call the worker waits for can run. GUI thread.
  void Wait();
  TState State() const;
  // The compile date of the classes (tests and benchmarks fix it).
  void SetCompileDate(const std::string &date) { FCompileDate = date; }

  // Workers alive in the program.
  static int Alive();

private:
  void Execute();
  void CheckAndCompile(TZQRDataModel &model, const std::string &processOID);
  void Batch();
  void Changed();
  void PostToGui(std::function<void()> call);
  std::unique_ptr<TZQRDataModel> LoadOnGui(const std::string &fileName, std::string &error);

  std::unique_ptr<TZQRDataModel> FModel;
  std::string FProcessOID;
  std::vector<std::string> FFiles;
  TLoader FLoader;
  TJavaSettings FSettings;
  std::string FCompileDate;

  mutable std::mutex FLock;  // state, driver
  TState FState;
  TVDRC *FDriver = nullptr;  // the running build's own driver
  QPointer<QObject> FContext;
  std::thread FThread;
  std::atomic<bool> FCancelled{false};
  std::atomic<bool> FFinished{false};
  std::atomic<bool> FProgressPosted{false};
  bool FCounted = false;
};

class TFormCompiler : public QDialog {
  Q_OBJECT
public:
  explicit TFormCompiler(QWidget *parent = nullptr);
  ~TFormCompiler() override;

  // Checks and compiles the document of root: the one process (a PROC
  // element) or, without one, all processes; with a file list, those files
  // instead. Shows the dialog modally and returns its result (Accepted when
  // it closed by itself after a run that logged nothing).
  int Run(TDataObject *root, TDataObject *process = nullptr, const std::vector<std::string> *files = nullptr);
  // The memo's text.
  QString GetLog() const;
  // The last run left a log (errors, or javac's text).
  bool HasLog() const { return FHasLog; }
  // A run has not ended yet: its worker lives, or its end is not shown yet.
  bool Busy() const;

  TFramePECProxy *FramePECProxy1() const { return FPanel; }
  // What the panel said when the last run started ("Compiling all processes...").
  QString RunCaption() const { return FRunCaption; }
  // Fixes the classes' compile date of later runs (empty: the local time).
  void SetCompileDate(const std::string &date) { FCompileDate = date; }

  // Escape and the window's close button cancel as the button does.
  void reject() override;

private:
  void ProgressHandler();
  void TerminationHandler();
  void CancelClick();
  void WaitForWorker();

  TFramePECProxy *FPanel;
  std::shared_ptr<TCompilerThread> FThread;
  bool FHasLog = false;
  QString FRunCaption;
  bool FRunning = false;
  std::string FCompileDate;
};

// The compile dialog of the program's window set, when it exists.
TFormCompiler *FormCompiler();
