// Help context numbers of the windows and dialogs; doc/help/contexts.map
// names the page of each. A widget asks for its page with
// widget->setProperty("helpContext", hcOptions).
#pragma once

enum THelpContext : int {
  hcContents = 1,
  hcMainWindow = 10,
  hcXMLPage = 11,
  hcProgramLibrary = 20,
  hcProcessDesign = 30,
  hcResources = 40,
  hcMonitor = 50,
  hcOptions = 60,
  hcCompile = 70,
  hcStartProcess = 80,
  hcSplitMerge = 90,
  hcRestart = 100,
  hcClusterWizard = 110,
  hcProgramEditor = 120,
  hcPromptHistory = 130,
  hcTestForm = 140,
  hcAbout = 150,
  hcDebugLog = 160,
  hcConsole = 170,
};
