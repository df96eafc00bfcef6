/*
 * Joins a memo to a command runner in both directions. Output arrives on the run's thread and is
 * posted to the GUI thread, where AppendOutput adds it; key presses are caught by eventFilter and
 * sent to the command. The console window further down shares no state with this and is reached
 * through a global pointer or by its title.
 */
#include "consoleframe.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "qt/vdrapplication.h"

const char *const ConsoleWindowTitle = "Vindra Console";

TFrameConsole::TFrameConsole(QWidget *parent)
    : QWidget(parent), FConsole(std::make_unique<TServiceConsole>()), FSelf(std::make_shared<TFrameConsole *>(this)) {
  setObjectName("FrameConsole1");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FLog = new QPlainTextEdit(this);
  FLog->setObjectName("mLog");
  FLog->setReadOnly(true);
  // Keys go to the command, not into the text.
  FLog->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  FLog->installEventFilter(this);
  layout->addWidget(FLog);

  std::weak_ptr<TFrameConsole *> self = FSelf;
  FConsole->OnPrepare = [this] {
    AddLine(QString());
    FLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    FLog->setFocus();
  };
  // Captures the weak reference, not this, since a posted chunk may be delivered after the frame
  // is gone.
  FConsole->OnOutput = [self](const std::string &text) {
    // The run's thread: the memo is reached on the GUI thread only.
    QString chunk = QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
    QMetaObject::invokeMethod(
        qApp,
        [self, chunk] {
          if (auto p = self.lock(); p && *p) (*p)->AppendOutput(chunk);
        },
        Qt::QueuedConnection);
  };
  FConsole->OnFinished = [this] { FLog->setLineWrapMode(QPlainTextEdit::WidgetWidth); };
}

// Nulls the shared pointer before Terminate, so that chunks still queued find no frame and are
// dropped.
TFrameConsole::~TFrameConsole() {
  *FSelf = nullptr;
  FConsole->Terminate();
}

void TFrameConsole::Prepare() { FConsole->Prepare(); }

bool TFrameConsole::Run(const std::vector<std::string> &arguments, const std::string &folder) {
  return FConsole->Run(arguments, folder);
}

void TFrameConsole::Terminate() { FConsole->Terminate(); }

void TFrameConsole::AddLine(const QString &text) {
  FLog->appendPlainText(text);
  FLineEnded = true;
}

void TFrameConsole::Clear() {
  FLog->clear();
  FLineEnded = false;
}

// Writes through a copy of the memo's cursor, which leaves the user's own where it was set. After
// AddLine("x") the last block is "x", so a line break goes in first; after OnPrepare's empty line
// it does not.
void TFrameConsole::AppendOutput(const QString &text) {
  QTextCursor cursor = FLog->textCursor();
  cursor.movePosition(QTextCursor::End);
  // The command's output starts below a line the panel wrote.
  if (FLineEnded && !FLog->document()->lastBlock().text().isEmpty()) cursor.insertText("\n");
  FLineEnded = false;
  cursor.insertText(text);
  FLog->ensureCursorVisible();
}

// Returns true for keys it has sent, so the memo does not handle them too. Keys without text, such
// as the arrows, go on to the memo. One non-ASCII character may take several SendChar calls, one
// per byte.
bool TFrameConsole::eventFilter(QObject *watched, QEvent *event) {
  if (watched == FLog && event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    // Copying stays with the memo.
    if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) return false;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      FConsole->SendChar('\r');
      return true;
    }
    const QByteArray text = key->text().toLocal8Bit();
    for (char c : text)
      if (c != 0) FConsole->SendChar(c);
    return !text.isEmpty();
  }
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- console window

namespace {
// Turns null by itself when the window is destroyed, so the destructor has nothing to clear.
QPointer<TConsoleWindow> gConsoleWindow;
} // namespace

TConsoleWindow::TConsoleWindow(QWidget *parent) : QWidget(parent, Qt::Window) {
  setObjectName("ConsoleWindow");
  setWindowTitle(ConsoleWindowTitle);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FMemo = new QPlainTextEdit(this);
  FMemo->setReadOnly(true);
  FMemo->setFont(QFont("Liberation Mono"));
  layout->addWidget(FMemo);
  resize(640, 300);
  if (!gConsoleWindow) gConsoleWindow = this;
}

TConsoleWindow::~TConsoleWindow() = default;

TConsoleWindow *TConsoleWindow::Instance() { return gConsoleWindow; }

QWidget *TConsoleWindow::Find() {
  // Hidden windows are in this list too.
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->windowTitle() == ConsoleWindowTitle) return w;
  return nullptr;
}
