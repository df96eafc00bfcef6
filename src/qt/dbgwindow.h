// The debug log window: a small tool window showing the latest lines of the
// program-wide log (Dbg()). Lines written on other threads reach the widget on
// the GUI thread. While it exists it is also the application's sink for
// exceptions that nothing else handled.
#pragma once

#include <memory>
#include <string>

#include <QWidget>

class QPlainTextEdit;
struct TDbgChannel;

class TDbgWindow : public QWidget {
  Q_OBJECT
public:
  explicit TDbgWindow(QWidget *parent = nullptr);
  ~TDbgWindow() override;

  // Same as Dbg().Log / Dbg().LogTimed; the line shows here as well.
  void Log(const std::string &text);
  void LogTimed(const std::string &text);
  // Logs the exception's message; nothing is shown to the user.
  void ApplicationException(const std::string &message);

  // Shows lines still queued from other threads (GUI thread only).
  void FlushPending();
  QPlainTextEdit *Memo() const { return Memo1; }

  // The window in force, if any (GUI thread only).
  static TDbgWindow *Instance();

private:
  void FormCreate();
  void FormDestroy();

  QPlainTextEdit *Memo1 = nullptr;
  std::shared_ptr<TDbgChannel> FChannel;
  int FSinkId = 0;
};
