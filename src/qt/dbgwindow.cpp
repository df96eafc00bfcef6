#include "dbgwindow.h"

#include <mutex>
#include <vector>

#include <QMetaObject>
#include <QPlainTextEdit>
#include <QThread>
#include <QVBoxLayout>

#include "model/base/dbg.h"
#include "vdrapplication.h"

// State shared between the window and its log sink. The sink may run on any
// thread, even while the window is being destroyed, so it reaches the window
// only through this record and only while Window is set.
struct TDbgChannel {
  std::mutex Lock;
  TDbgWindow *Window = nullptr;
  std::vector<std::string> Pending;
  bool FlushQueued = false;
};

namespace {
TDbgWindow *gInstance = nullptr;
TVdrApplication::TExceptionHandler gPreviousHandler;

// One append for a batch of lines: the view lays out once, not per line.
void AppendLines(QPlainTextEdit *memo, const std::vector<std::string> &lines) {
  if (lines.empty()) return;
  QStringList text;
  for (const std::string &line : lines) text << QString::fromStdString(line);
  memo->appendPlainText(text.join('\n'));
}
}  // namespace

TDbgWindow::TDbgWindow(QWidget *parent) : QWidget(parent, Qt::Tool), FChannel(std::make_shared<TDbgChannel>()) {
  setObjectName("Dbg");
  setWindowTitle("Debugger");
  resize(420, 240);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The view keeps no more than the log itself; a line may span several blocks.
  Memo1->setMaximumBlockCount(static_cast<int>(TDbg::MaxLines));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Memo1);
  FormCreate();
}

TDbgWindow::~TDbgWindow() { FormDestroy(); }

void TDbgWindow::FormCreate() {
  {
    std::lock_guard<std::mutex> guard(FChannel->Lock);
    FChannel->Window = this;
  }
  std::shared_ptr<TDbgChannel> channel = FChannel;
  std::vector<std::string> history;
  FSinkId = Dbg().AddSinkWithHistory(
      [channel](const std::string &line) {
        std::unique_lock<std::mutex> lock(channel->Lock);
        TDbgWindow *window = channel->Window;
        if (!window) return;
        channel->Pending.push_back(line);
        if (QThread::currentThread() == window->thread()) {
          // On the GUI thread the window cannot go away under us.
          lock.unlock();
          window->FlushPending();
          return;
        }
        if (!channel->FlushQueued) {
          channel->FlushQueued = true;
          QMetaObject::invokeMethod(window, [window] { window->FlushPending(); }, Qt::QueuedConnection);
        }
      },
      history);
  AppendLines(Memo1, history);
  Dbg().ResetTimer();
  gInstance = this;
  if (TVdrApplication *app = TVdrApplication::Instance())
    gPreviousHandler = app->SetExceptionHandler([this](const std::string &message) { ApplicationException(message); });
}

void TDbgWindow::FormDestroy() {
  if (gInstance == this) {
    gInstance = nullptr;
    if (TVdrApplication *app = TVdrApplication::Instance()) app->SetExceptionHandler(std::move(gPreviousHandler));
    gPreviousHandler = nullptr;
  }
  {
    std::lock_guard<std::mutex> guard(FChannel->Lock);
    FChannel->Window = nullptr;
    FChannel->Pending.clear();
  }
  Dbg().RemoveSink(FSinkId);
}

TDbgWindow *TDbgWindow::Instance() { return gInstance; }

void TDbgWindow::Log(const std::string &text) { Dbg().Log(text); }

void TDbgWindow::LogTimed(const std::string &text) { Dbg().LogTimed(text); }

void TDbgWindow::ApplicationException(const std::string &message) { Log(message); }

void TDbgWindow::FlushPending() {
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> guard(FChannel->Lock);
    lines.swap(FChannel->Pending);
    FChannel->FlushQueued = false;
  }
  AppendLines(Memo1, lines);
}
