#include "startup.h"

#include <clocale>

#include <pugixml.hpp>

#include <QApplication>
#include <QLocale>

#include "app/aboutform.h"
#include "app/fullform.h"
#include "app/uiservices.h"
#include "client/frames/consoleframe.h"
#include "client/frames/formstartp.h"
#include "client/frames/formtest.h"
#include "client/frames/pecproxy.h"
#include "generation/frames/compilerform.h"
#include "generation/zqrgenerator.h"
#include "model/base/dbg.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrmodel.h"
#include "qt/dbgwindow.h"
#include "qt/formhint.h"
#include "qt/formpopuplist.h"
#include "qt/formprompthistory.h"
#include "qt/qtdispatcher.h"
#include "qt/vdrapplication.h"
#include "shell/formoptions.h"
#include "shell/formproglibedit.h"
#include "shell/optframes.h"
#include "shell/progframes.h"
#include "shell/wizclusterform.h"

TVindraWindows::TVindraWindows() = default;
TVindraWindows::~TVindraWindows() = default;

std::string XMLLibraryName() {
  const int v = PUGIXML_VERSION;
  return "pugixml " + std::to_string(v / 1000) + "." + std::to_string(v % 1000 / 10);
}

std::unique_ptr<TVindraWindows> StartVindra() {
  SetApplicationTitle("Vindra");
  auto w = std::make_unique<TVindraWindows>();
  if (!TConsoleWindow::Instance()) w->Console = std::make_unique<TConsoleWindow>();
  w->Dbg = std::make_unique<TDbgWindow>();
  w->Dbg->show();
  // The about box reads the settings first: the settings file loads here.
  w->About = std::make_unique<TFormAbout>();
  w->About->ShowSplash();
  w->WizardCluster = std::make_unique<TFormWizardCluster>();
  w->PopupList = std::make_unique<TFormPopupList>();
  w->StartP = std::make_unique<TFormStartP>();
  w->Hint = std::make_unique<TFormHint>();
  w->PromptHistory = std::make_unique<TFormPromptHistory>();
  w->Test = std::make_unique<TFormTest>();
  TFormTest *test = w->Test.get();
  SetTestFormOpener([test] {
    test->show();
    test->raise();
    test->activateWindow();
  });
  TFormAbout *about = w->About.get();
  TFormXML::SetAboutDialogRunner([about] { about->ShowAbout(); });
  w->ProgPopup = std::make_unique<TProgPopup>();
  w->FullForm = std::make_unique<TFullForm>();
  w->FullForm->SetProgramPopup(w->ProgPopup.get());
  w->FullForm->show();
  w->ProgLib = std::make_unique<TProgLibEditForm>();
  w->ProgLib->show();
  w->FullForm->SetLibraryWindow(w->ProgLib.get());
  // The shaker works through the service panel of the main window's monitor.
  TFullForm *full = w->FullForm.get();
  TFormTest::SetServicePanelFinder([full]() -> TFramePECProxy * {
    for (TFramePECProxy *panel : full->findChildren<TFramePECProxy *>())
      if (panel->objectName() == "FramePECProxy1") return panel;
    return nullptr;
  });
  w->Compiler = std::make_unique<TFormCompiler>();
  FinishStartup(*w);
  return w;
}

void FinishStartup(TVindraWindows &w) {
  std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(QLocale::c());
  if (w.ProgLib) w.ProgLib->hide();
  if (w.About) w.About->hide();
  if (GetOptions()->GetVDREnabled()) Dbg().Log("Welcome to Vindra v1.72 20050106");
  Dbg().Log(XMLLibraryName());
  if (QWidget *console = TConsoleWindow::Find()) console->hide();
  // The help hook is installed on the settings' help file here.
}

void ShutDownVindra(std::unique_ptr<TVindraWindows> windows) {
  TFormXML::SetAboutDialogRunner(nullptr);
  SetTestFormOpener(nullptr);
  // The main window goes before the test form that reaches into its monitor.
  TFormTest::SetServicePanelFinder(nullptr);
  windows.reset();
  // The options dialog, made when first opened, goes after the document
  // windows; the settings are written last, with the placements the windows
  // stored as they went.
  FreeFormOptions();
}

int VindraMain(int argc, char **argv) {
  RegisterDataClasses();
  RegisterLiveDataClasses();
  RegisterZQRGenerator();
  TVdrApplication app(argc, argv);
  QApplication::setApplicationName("Vindra");
  // The debug window stays open; the main window's close ends the program.
  QApplication::setQuitOnLastWindowClosed(false);
  TQtDispatcher dispatcher;
  InstallUiServices();
  std::unique_ptr<TVindraWindows> windows = StartVindra();
  if (argc > 1 && argv[1][0] != '-') windows->FullForm->OpenFile(argv[1]);
  const int result = QApplication::exec();
  ShutDownVindra(std::move(windows));
  RemoveUiServices();
  return result;
}
