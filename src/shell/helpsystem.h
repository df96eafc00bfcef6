// The program's help: one hook object routes the help requests of the
// windows to a help host. Host type 0 shows the program's own HTML help
// (doc/help/, entry page index.html) in a help window of the program; host
// types 1 and 2 start the viewer programs "KeyHH.EXE" and "HH.EXE" from the
// viewer folder (the folders of PATH unless one is set). A host that cannot
// show the location answers with a result code whose message is shown and
// traced.
//
// Context numbers name topics through the map file "contexts.map" beside
// the entry page: one "number=page.html" per line. A widget asks for context
// help with the property "helpContext" (an int); F1 pressed in it (when no
// window action takes the key) shows that topic.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "base/helpcore.h"

class QTextBrowser;

// Starts viewer programs; tests record instead.
class IHelpLauncher {
public:
  virtual ~IHelpLauncher() = default;
  // Starts the program with the arguments and does not wait; 0 when it
  // started, else an errno value.
  virtual int Start(const std::string &program, const std::vector<std::string> &args) = 0;
};

class TQtHelpLauncher : public IHelpLauncher {
public:
  int Start(const std::string &program, const std::vector<std::string> &args) override;
};

// Installs a launcher (not owned); null restores the program's own.
void SetHelpLauncher(IHelpLauncher *launcher);
IHelpLauncher *GetHelpLauncher();

// The help window of host type 0: a browser over the HTML help, named after
// the window definition ("main").
class THelpWindow : public QWidget {
  Q_OBJECT
public:
  explicit THelpWindow(const QString &name, QWidget *parent = nullptr);
  // Shows the page (a local HTML file, with an optional "#anchor"); false
  // when there is no such file.
  bool ShowPage(const QString &path);
  QString CurrentPage() const { return FPage; }
  QTextBrowser *Browser() const { return FBrowser; }

  // The open help window of that name, or null.
  static THelpWindow *Find(const QString &name);
  static void CloseAll();

private:
  QTextBrowser *FBrowser;
  QString FPage;
};

class THookHelpSystem : public QObject {
  Q_OBJECT
public:
  // The help file is the entry page of the help (host type 0) or the file
  // handed to the viewer program.
  THookHelpSystem(const std::string &helpFile, int hostType, const std::string &windowDef);
  // Closes the help windows (host type 0).
  ~THookHelpSystem() override;

  // Every help request: command 1 shows the context (or the context
  // callback), 8 the popup callback or the context, 13 stores the popup
  // position (x in the low 16 bits of data, y in the high ones). Other
  // commands set callDefault. Returns whether the request was handled.
  bool HelpHook(int command, std::intptr_t data, bool &callDefault);

  // The help file's default topic in the window.
  int ShowContents();
  // A topic of the help file ("dir\page.htm" reads as "/dir/page.htm").
  int ShowTopic(const std::string &topic);
  int ShowContext(int contextId);

  const std::string &HelpFile() const { return FHelpFile; }
  int HostType() const { return FHostType; }
  const std::string &WindowDef() const { return FWindowDef; }
  QPoint PopupPosition() const { return FPopupPos; }

  // Where the viewer programs of host types 1 and 2 are looked for; empty:
  // the folders of PATH.
  std::string ViewerFolder;

  std::function<bool(int contextId)> OnContext;
  std::function<bool(int contextId, QPoint position)> OnPopup;

  // Whether the help content (the help file) exists.
  bool ContentExists() const;
  // The page a context number names, from the map file; empty when none.
  std::string ContextTopic(int contextId) const;

private:
  int Display(const std::string &location, int contextId, bool isContext);
  int ShowInWindow(const std::string &location, int contextId, bool isContext);
  int StartViewer(const char *program, const std::vector<std::string> &args);
  std::string FindViewer(const char *program) const;
  void ShowError(int result);

  std::string FHelpFile;
  int FHostType;
  std::string FWindowDef;
  QPoint FPopupPos;
  bool FReported = false;
};

// Sets up the help environment and the trace (once; the first call wins):
// the trace switch comes from the arguments and "debug.debug" in the program
// folder. Installing the help calls it with the application's arguments.
void InitHelpEnvironment(const QStringList &args, const std::string &programDir);

// The program's one help hook: created by the last start-up step with the
// help file of the settings, host type 0 and the window "main".
THookHelpSystem *InstallHelp(const std::string &helpFile, int hostType = hhControl,
                             const std::string &windowDef = "main");
THookHelpSystem *HelpSystem();
void FreeHelp();

// The help file in force: the hook's, else the settings'.
std::string CurrentHelpFile();
// Whether the help content exists (the "Help..." actions follow it).
bool HelpContentExists();
// Shows the help contents through the hook (installing the default one when
// none is installed); the result code.
int ShowHelpContents();
