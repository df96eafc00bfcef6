/*
 * Checks documents and builds them into Java classes on a worker thread while a modal dialog shows
 * the progress. Run gives the worker a document copy or a file list; the worker writes its state
 * under FLock and queues calls to the GUI thread, where the dialog's handlers copy that state into
 * the widgets. Batch files are loaded by such a queued call as well, with the worker waiting for
 * the result. A program-wide count admits one worker at a time. Queued calls hold weak pointers,
 * so a call that arrives after its worker was dropped does nothing.
 */
#include "compilerform.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/frames/consoleframe.h"
#include "client/frames/pecproxy.h"
#include "generation/vdrc.h"
#include "model/base/dbg.h"
#include "model/base/uiprompter.h"
#include "model/base/utils.h"
#include "model/check/zqrchecker_facade.h"
#include "model/check/zqrchecker_validate.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrmodel.h"
#include "qt/appev.h"
#include "qt/modalrunner.h"
#include "qt/vdrapplication.h"

namespace {
// Makes the test and the increment of gAlive in Start one step, so two starts cannot both see
// zero.
std::mutex gAliveLock;
int gAlive = 0;
// Turns null by itself when the dialog is destroyed, so FormCompiler() does not return a dangling
// pointer.
QPointer<TFormCompiler> gFormCompiler;
} // namespace

TFormCompiler *FormCompiler() { return gFormCompiler; }

// ---------------------------------------------------------------- worker

TCompilerThread::TCompilerThread(std::unique_ptr<TZQRDataModel> model, std::string processOID,
                                 TJavaSettings settings)
    : FModel(std::move(model)), FProcessOID(std::move(processOID)), FSettings(std::move(settings)) {}

TCompilerThread::TCompilerThread(std::vector<std::string> files, TLoader loader, TJavaSettings settings)
    : FFiles(std::move(files)), FLoader(std::move(loader)), FSettings(std::move(settings)) {
  // Calling an empty std::function throws; this fallback reports the files as not loadable
  // instead.
  if (!FLoader) FLoader = [](const std::string &, std::string &error) {
    error = "no loader";
    return std::unique_ptr<TZQRDataModel>();
  };
}

// The thread must be joined before FThread is destroyed, since destroying a joinable std::thread
// ends the program. FCounted is already false after Wait, so the count is given back once.
TCompilerThread::~TCompilerThread() {
  Cancel();
  if (FThread.joinable()) FThread.join();
  if (FCounted) {
    std::lock_guard<std::mutex> guard(gAliveLock);
    --gAlive;
  }
}

int TCompilerThread::Alive() {
  std::lock_guard<std::mutex> guard(gAliveLock);
  return gAlive;
}

bool TCompilerThread::Start(QObject *context) {
  if (FThread.joinable() || !context) return false;
  {
    std::lock_guard<std::mutex> guard(gAliveLock);
    if (gAlive > 0) return false;
    ++gAlive;
    FCounted = true;
  }
  // Set before the thread exists, because the worker reads it without a lock.
  FContext = context;
  FThread = std::thread([this] { Execute(); });
  return true;
}

void TCompilerThread::Cancel() {
  // The flag goes first: if no driver is registered yet, the worker still sees the cancel at its
  // next test. The lock then keeps a registered driver alive during Terminate, as CheckAndCompile
  // must take it to clear FDriver before its driver goes away.
  FCancelled = true;
  std::lock_guard<std::mutex> guard(FLock);
  if (FDriver) FDriver->Terminate();
}

void TCompilerThread::Wait() {
  // A thread cannot join itself, hence the id test. Calling Wait again does nothing, as the thread
  // is no longer joinable and FCounted is cleared.
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
  if (FCounted) {
    std::lock_guard<std::mutex> guard(gAliveLock);
    --gAlive;
    FCounted = false;
  }
}

TCompilerThread::TState TCompilerThread::State() const {
  // Returns a copy made under the lock, so message, log and position belong to the same moment.
  std::lock_guard<std::mutex> guard(FLock);
  return FState;
}

void TCompilerThread::PostToGui(std::function<void()> call) {
  // The context outlives the worker: its owner waits for the worker first.
  QObject *context = FContext.data();
  // Queued, so the call runs from the event loop of the context's thread and not here on the
  // worker.
  if (context) QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
}

void TCompilerThread::Changed() {
  // One update queued at a time; it shows the state as it then is.
  if (FProgressPosted.exchange(true)) return;
  std::weak_ptr<TCompilerThread> self = weak_from_this();
  PostToGui([self] {
    if (auto t = self.lock()) {
      // Cleared before OnProgress reads the state: a change arriving meanwhile queues another
      // update instead of being lost.
      t->FProgressPosted = false;
      if (t->OnProgress) t->OnProgress();
    }
  });
}

std::unique_ptr<TZQRDataModel> TCompilerThread::LoadOnGui(const std::string &fileName, std::string &error) {
  struct TLoad {
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
    std::unique_ptr<TZQRDataModel> Model;
    std::string Error;
  };
  // Shared by both threads, because the worker may give up after a cancel while the queued call
  // still has to write its result somewhere.
  auto load = std::make_shared<TLoad>();
  std::weak_ptr<TCompilerThread> self = weak_from_this();
  PostToGui([self, load, fileName] {
    // The loader runs without load->Lock held; otherwise the worker could not wake from its timed
    // wait to notice a cancel.
    std::unique_ptr<TZQRDataModel> model;
    std::string text;
    if (auto t = self.lock(); t && !t->Cancelled()) {
      try {
        model = t->FLoader(fileName, text);
      } catch (const std::exception &e) {
        text = e.what();
      }
    }
    std::lock_guard<std::mutex> guard(load->Lock);
    load->Model = std::move(model);
    load->Error = text;
    load->Finished = true;
    load->Done.notify_all();
  });
  std::unique_lock<std::mutex> lock(load->Lock);
  // A cancel ends the wait: the GUI thread may be waiting for this worker.
  while (!load->Finished && !Cancelled()) load->Done.wait_for(lock, std::chrono::milliseconds(20));
  if (!load->Finished) {
    error = "Cancelled";
    return nullptr;
  }
  error = load->Error;
  return std::move(load->Model);
}

void TCompilerThread::Execute() {
  // An exception leaving a thread's function would end the program, so it becomes the run's
  // message and the last part of its log.
  try {
    if (FModel)
      CheckAndCompile(*FModel, FProcessOID);
    else
      Batch();
  } catch (const std::exception &e) {
    std::lock_guard<std::mutex> guard(FLock);
    FState.Message = e.what();
    if (!FState.Log.empty()) FState.Log += "\n";
    FState.Log += e.what();
  }
  FModel.reset();
  // Set before the final call is queued. Between the two the dialog still counts as busy through
  // its own FRunning, until TerminationHandler has run.
  FFinished = true;
  std::weak_ptr<TCompilerThread> self = weak_from_this();
  PostToGui([self] {
    if (auto t = self.lock())
      if (t->OnTerminate) t->OnTerminate();
  });
}

void TCompilerThread::CheckAndCompile(TZQRDataModel &model, const std::string &processOID) {
  {
    std::lock_guard<std::mutex> guard(FLock);
    FState.Log.clear();
    FState.Message = "Checking Model";
  }
  Changed();
  if (Cancelled()) return;
  const TQVLResult check = ValidateDocument(model.Root(), false);
  {
    std::lock_guard<std::mutex> guard(FLock);
    FState.Log = check.Report;
    FState.Message = check.Summary;
  }
  Changed();
  // With errors the run ends here, and the check's summary and report stay as its result.
  if (check.HasErrors || Cancelled()) return;

  // Lives on this function's stack, so FDriver must be null again before the function is left by
  // any path.
  TVDRC driver;
  driver.Settings = FSettings;
  if (!FCompileDate.empty()) driver.SetCompileDate(FCompileDate);
  driver.SetRoot(model.Root());
  if (!processOID.empty()) {
    pugi::xml_node process = model.FindNodeByOID(processOID);
    // Caught in Execute, which shows the text as the run's message.
    if (!process) throw std::runtime_error("Process " + processOID + " not found");
    driver.SetProcess(process);
  }
  // A cancel that came while the driver started over is passed on again
  // before javac runs.
  auto stopIfCancelled = [this, &driver] {
    if (Cancelled()) driver.Terminate();
  };
  // OnRange sets the position outright while OnStep adds to it: after OnRange(0, 12), three
  // OnStep(1) calls give 3 of 12.
  driver.OnRange = [this, stopIfCancelled](int position, int maximum) {
    {
      std::lock_guard<std::mutex> guard(FLock);
      FState.Position = position;
      FState.Maximum = maximum;
    }
    Changed();
    stopIfCancelled();
  };
  driver.OnStep = [this, stopIfCancelled](int count) {
    {
      std::lock_guard<std::mutex> guard(FLock);
      FState.Position += count;
    }
    Changed();
    stopIfCancelled();
  };
  driver.OnMessage = [this, stopIfCancelled](const std::string &text) {
    {
      std::lock_guard<std::mutex> guard(FLock);
      FState.Message = text;
      // Newest message first: "A" and then "B" on a report R give "B\nA\nR".
      FState.Log = text + "\n" + FState.Log;
    }
    Changed();
    stopIfCancelled();
  };
  {
    std::lock_guard<std::mutex> guard(FLock);
    // From here on Cancel can reach the running build.
    FDriver = &driver;
  }
  try {
    driver.Compile();
  } catch (...) {
    // Cleared before unwinding destroys the driver, so a Cancel at this moment does not use a dead
    // object.
    std::lock_guard<std::mutex> guard(FLock);
    FDriver = nullptr;
    throw;
  }
  std::lock_guard<std::mutex> guard(FLock);
  FDriver = nullptr;
  if (driver.ErrorText().empty()) FState.Message = "Done";
  // Replaces the messages gathered during the build, leaving only the report and the driver's
  // error text. When both are empty the log is empty, which lets the dialog close by itself.
  FState.Log = check.Report + driver.ErrorText();
}

void TCompilerThread::Batch() {
  // Collected apart from FState.Log, which CheckAndCompile clears for each file.
  std::string batchLog;
  for (const std::string &name : FFiles) {
    if (Cancelled()) break;
    {
      std::lock_guard<std::mutex> guard(FLock);
      FState.Message = "Processing " + name;
    }
    Changed();
    std::string error;
    std::unique_ptr<TZQRDataModel> model = LoadOnGui(name, error);
    if (!model) {
      // A load given up because of a cancel is not logged as a failed file.
      if (Cancelled()) break;
      batchLog += "\nCannot load " + name + ": " + error;
      continue;
    }
    CheckAndCompile(*model, std::string());
    std::lock_guard<std::mutex> guard(FLock);
    // Even a file with an empty log adds a line break, so two such files leave "\n\n" and the
    // dialog stays open after the batch.
    batchLog += "\n" + FState.Log;
  }
  std::lock_guard<std::mutex> guard(FLock);
  FState.Log = batchLog;
  FState.Message = Fmt("Done Batch of %d files.", static_cast<int>(FFiles.size()));
}

// ---------------------------------------------------------------- dialog

TFormCompiler::TFormCompiler(QWidget *parent) : QDialog(parent) {
  setObjectName("FormCompiler");
  setWindowTitle("Compiling...");
  // The first dialog keeps this place while it lives; later ones do not replace it.
  if (!gFormCompiler) gFormCompiler = this;
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FPanel = new TFramePECProxy(this);
  layout->addWidget(FPanel);
  FPanel->OnCancelRequest = [this] { CancelClick(); };
  resize(520, 320);
}

TFormCompiler::~TFormCompiler() {
  // The panel is a child widget and is destroyed after this body, so its callback into the dialog
  // is removed first.
  FPanel->OnCancelRequest = nullptr;
  if (FThread) {
    FThread->OnProgress = nullptr;
    FThread->OnTerminate = nullptr;
  }
  WaitForWorker();
}

bool TFormCompiler::Busy() const { return FRunning || (FThread && !FThread->Finished()); }

void TFormCompiler::WaitForWorker() {
  FRunning = false;
  if (!FThread) return;
  // Cancelling first keeps the wait short, as Wait alone would block until the whole build is
  // done. Dropping FThread afterwards makes calls still queued from that run fail their weak lock.
  FThread->Cancel();
  FThread->Wait();
  FThread.reset();
}

QString TFormCompiler::GetLog() const { return FPanel->FrameConsole1()->mLog()->toPlainText(); }

int TFormCompiler::Run(TDataObject *root, TDataObject *process, const std::vector<std::string> *files) {
  // One worker at a time: a cancelled run still ending is waited for.
  WaitForWorker();
  // This dialog's own worker is gone by now, so a count above zero belongs to a worker held
  // elsewhere.
  if (TCompilerThread::Alive() > 0) {
    GetUiPrompter()->ShowError("A compilation is still running.");
    return QDialog::Rejected;
  }
  // Settings are read here, on the GUI thread.
  TJavaSettings settings = JavaSettingsFromOptions(GetOptions());
  QString caption;
  std::shared_ptr<TCompilerThread> thread;
  if (files) {
    caption = QString("Compiling %1 files...").arg(files->size());
    thread = std::make_shared<TCompilerThread>(
        *files,
        [](const std::string &fileName, std::string &error) {
          auto model = std::make_unique<TZQRDataModel>();
          if (!model->LoadFromFile(fileName)) {
            error = model->ErrorText();
            return std::unique_ptr<TZQRDataModel>();
          }
          return model;
        },
        settings);
  } else {
    auto *model = root ? dynamic_cast<TZQRDataModel *>(root->Model()) : nullptr;
    if (!model) throw std::runtime_error("No document to compile");
    // Derived data still pending is brought up to date before the copy.
    if (TAppEv *hub = TAppEv::Instance()) hub->Idle();
    std::string oid;
    if (process) {
      caption = QString::fromStdString("Compiling " + process->Str("NAME") + "...");
      // The process is handed over as an OID, since the worker has to find it again in its copy of
      // the document.
      oid = process->GetOID();
    } else {
      caption = "Compiling all processes...";
    }
    thread = std::make_shared<TCompilerThread>(CopyDocumentForCheck(*model), oid, settings);
  }
  if (!FCompileDate.empty()) thread->SetCompileDate(FCompileDate);
  FPanel->Reset();
  FPanel->BCancel()->setText("Cancel");
  FPanel->LInfo()->setText(caption);
  FRunCaption = caption;
  FHasLog = false;
  // The callbacks are stored in the worker itself; a shared pointer in them would keep it alive
  // for good. Comparing with FThread also ignores calls from an earlier run.
  std::weak_ptr<TCompilerThread> weak = thread;
  thread->OnProgress = [this, weak] {
    if (FThread && FThread == weak.lock()) ProgressHandler();
  };
  thread->OnTerminate = [this, weak] {
    if (FThread && FThread == weak.lock()) TerminationHandler();
  };
  FThread = thread;
  FRunning = true;
  if (!thread->Start(this)) {
    FRunning = false;
    FThread.reset();
    GetUiPrompter()->ShowError("A compilation is still running.");
    return QDialog::Rejected;
  }
  // The designer's idle re-derivation waits while the dialog is up.
  TIdleHold hold;
  return ExecModal(*this);
}

void TFormCompiler::ProgressHandler() {
  const TCompilerThread::TState state = FThread->State();
  FPanel->LInfo()->setText(QString::fromStdString(state.Message));
  QProgressBar *bar = FPanel->ProgressBar();
  // A range of 0 to 0, as before the driver reports one, makes QProgressBar show its busy
  // indicator.
  bar->setRange(0, std::max(state.Maximum, 0));
  bar->setValue(std::clamp(state.Position, 0, std::max(state.Maximum, 0)));
  QPlainTextEdit *memo = FPanel->FrameConsole1()->mLog();
  const QString log = QString::fromStdString(state.Log);
  // Setting the text resets the cursor and scroll position, so an unchanged log is left alone.
  if (memo->toPlainText() != log) memo->setPlainText(log);
}

void TFormCompiler::TerminationHandler() {
  // Holds the worker until the handler ends, even if FThread is reset meanwhile.
  std::shared_ptr<TCompilerThread> thread = FThread;
  thread->Wait();
  FRunning = false;
  const TCompilerThread::TState state = thread->State();
  FPanel->BCancel()->setText("Close");
  FPanel->FrameConsole1()->mLog()->setPlainText(QString::fromStdString(state.Log));
  FPanel->LInfo()->setText(QString::fromStdString(state.Message));
  FPanel->ProgressBar()->setRange(0, std::max(state.Maximum, 0));
  FPanel->ProgressBar()->setValue(std::clamp(state.Position, 0, std::max(state.Maximum, 0)));
  FHasLog = !state.Log.empty();
  // After a cancel the dialog has already been closed with Rejected, and that result must stand.
  if (thread->Cancelled() || !isVisible()) return;
  if (!FHasLog) done(QDialog::Accepted);
}

// CancelClick closes through done(), which does not call reject(), so there is no recursion.
void TFormCompiler::reject() { CancelClick(); }

void TFormCompiler::CancelClick() {
  // Does not wait for the worker: the dialog closes at once, and the next Run or the destructor
  // joins the thread. After a finished run the cancel has nothing left to stop.
  if (FThread) FThread->Cancel();
  done(QDialog::Rejected);
}
