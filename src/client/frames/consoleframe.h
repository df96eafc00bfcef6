// The console of the service panel: a memo showing what the control-script
// commands print, keys typed into it going to the running command; and the
// program's console window "Vindra Console", made hidden at start-up.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "client/serviceconsole.h"

class QPlainTextEdit;

class TFrameConsole : public QWidget {
  Q_OBJECT
public:
  explicit TFrameConsole(QWidget *parent = nullptr);
  ~TFrameConsole() override;

  QPlainTextEdit *mLog() const { return FLog; }
  // The runner of the console; its output reaches the memo on the GUI thread.
  TServiceConsole &Console() { return *FConsole; }

  // Before a run (GUI thread): an empty line, word wrap off, focus on the memo.
  void Prepare();
  // Runs the command to its end; blocks, so call it on a worker thread.
  bool Run(const std::vector<std::string> &arguments, const std::string &folder);
  // Kills the running command. Any thread.
  void Terminate();
  // A new line at the end of the memo.
  void AddLine(const QString &text);
  void Clear();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void AppendOutput(const QString &text);

  QPlainTextEdit *FLog;
  // The last text was a whole line of ours, not the command's output.
  bool FLineEnded = false;
  std::unique_ptr<TServiceConsole> FConsole;
  // Shared with the calls posted by the run's thread: cleared when the frame goes.
  std::shared_ptr<TFrameConsole *> FSelf;
};

// The console window of the program, titled "Vindra Console". The process
// has one; it is made before the other windows and hidden at the end of the
// start-up.
class TConsoleWindow : public QWidget {
  Q_OBJECT
public:
  explicit TConsoleWindow(QWidget *parent = nullptr);
  ~TConsoleWindow() override;

  QPlainTextEdit *Memo() const { return FMemo; }
  // The window in force, if any.
  static TConsoleWindow *Instance();
  // The window found by its title among the top-level windows, as the start-up
  // looks it up; null when there is none.
  static QWidget *Find();

private:
  QPlainTextEdit *FMemo;
};

extern const char *const ConsoleWindowTitle;
