/*
 * Keeps the services in one heap object, registers their addresses with the global setters, and on
 * removal takes back those still in force before freeing the object.
 */
#include "uiservices.h"

#include "qt/appev.h"
#include "qt/modalrunner.h"
#include "qt/qtprompter.h"
#include "qt/qttextmeasure.h"
#include "shell/formoptions.h"
#include "shell/formxml.h"

namespace {

struct TUiServices {
  TQtPrompter Prompter;
  TPrompterMessageBox MessageBox;
  TQtUrlOpener Opener;
  TQtTextMeasure Measure;
  TQtModalRunner Runner;
};

TUiServices *gServices = nullptr;

} // namespace

void InstallUiServices() {
  // A repeated call keeps the object and registers the same addresses again.
  if (!gServices) gServices = new TUiServices;
  SetUiPrompter(&gServices->Prompter);
  SetMessageBox(&gServices->MessageBox);
  SetUrlOpener(&gServices->Opener);
  SetTextMeasure(&gServices->Measure);
  SetModalRunner(&gServices->Runner);
  InstallOptionsDialog();
  TAppEv::Instance();
}

void RemoveUiServices() {
  if (!gServices) return;
  // A service replaced in the meantime stays; ours must be unregistered before the delete, or the
  // global pointer would dangle.
  if (GetUiPrompter() == &gServices->Prompter) SetUiPrompter(nullptr);
  if (GetMessageBox() == &gServices->MessageBox) SetMessageBox(nullptr);
  if (GetUrlOpener() == &gServices->Opener) SetUrlOpener(nullptr);
  if (GetTextMeasure() == &gServices->Measure) SetTextMeasure(nullptr);
  if (GetModalRunner() == &gServices->Runner) SetModalRunner(nullptr);
  TFormXML::SetOptionsDialogRunner(nullptr);
  delete gServices;
  gServices = nullptr;
}
