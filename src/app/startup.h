// Start-up and shut-down of Vindra: the fixed window set is made in its
// order behind the splash, start-up is finished in one last step, and at the
// end the windows go in reverse order, each document window storing its
// placement before the settings file is written.
#pragma once

#include <memory>
#include <string>

class QWidget;
class TConsoleWindow;
class TDbgWindow;
class TFormAbout;
class TFormCompiler;
class TFormHint;
class TFormPopupList;
class TFormPromptHistory;
class TFormStartP;
class TFormTest;
class TFormWizardCluster;
class TFullForm;
class TProgLibEditForm;
class TProgPopup;

// The program's windows, one of each, as members in the order of creation:
// they are destroyed in reverse order.
struct TVindraWindows {
  TVindraWindows();
  ~TVindraWindows();
  TVindraWindows(const TVindraWindows &) = delete;
  TVindraWindows &operator=(const TVindraWindows &) = delete;

  // Made before the main block: the console window "Vindra Console".
  std::unique_ptr<TConsoleWindow> Console;
  std::unique_ptr<TDbgWindow> Dbg;
  std::unique_ptr<TFormAbout> About;
  // The split/merge options dialog, the options dialog and the restart
  // editor take their places here.
  std::unique_ptr<TFormWizardCluster> WizardCluster;
  std::unique_ptr<TFormPopupList> PopupList;
  std::unique_ptr<TFormStartP> StartP;
  std::unique_ptr<TFormHint> Hint;
  std::unique_ptr<TFormPromptHistory> PromptHistory;
  // The developer's test window, hidden until "Show Test Form".
  std::unique_ptr<TFormTest> Test;
  std::unique_ptr<TProgPopup> ProgPopup;
  std::unique_ptr<TFullForm> FullForm;
  std::unique_ptr<TProgLibEditForm> ProgLib;
  std::unique_ptr<TFormCompiler> Compiler;
};

// The steps after the application object exists: the application title
// "Vindra", the windows in their order with the about box shown as splash,
// and the last step of the start-up. The application object must exist.
std::unique_ptr<TVindraWindows> StartVindra();
// The last start-up step: '.' as decimal separator, the library window and
// the splash hidden, the welcome banner (Vindra support on) and the XML
// library's name in the debug log, the console window hidden.
void FinishStartup(TVindraWindows &windows);
// Destroys the windows in reverse order, then writes the settings file.
void ShutDownVindra(std::unique_ptr<TVindraWindows> windows);

// The whole program: services, start-up, the optional document of the
// command line, the message loop and shut-down.
int VindraMain(int argc, char **argv);

// The XML library's name, as the debug log shows it.
std::string XMLLibraryName();
