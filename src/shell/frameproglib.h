// The program library page: the list of the document's programs beside (or
// above) the program editor, with new programs, test-process wrappers and
// the import of programs from a WSDL description through the Java import
// tool.
#pragma once

#include <functional>
#include <string>

#include <QPointer>

#include "qt/base/elementref.h"
#include "qt/zqrframe.h"

class QSplitter;
class TFormPromptHistory;
class TFrameZQRLister;
class TProgFrame;
class TProgPopup;
class TRootDataObject;

class TFrameProgLib : public TZQRFrame {
  Q_OBJECT
public:
  explicit TFrameProgLib(QWidget *parent = nullptr);
  ~TFrameProgLib() override;

  TFrameZQRLister *FLProgs() const { return FList; }
  TProgFrame *ProgFrame1() const { return FEditor; }
  QSplitter *Splitter1() const { return FSplitter; }
  TProgPopup *ProgPopup();
  TFormPromptHistory *PromptDialog();

  // Set by the host window: pick a file; show a process by name.
  std::function<bool(std::string &fileName)> OnPickFile;
  std::function<void(TFrameProgLib *frame, const std::string &processName)> OnShowProcess;

  void SetRoot(const TDataObject *root);
  const TElementRef &Root() const { return FRoot; }
  void CreateActions();
  void ShowProperties(bool on);
  bool PropertiesShown() const { return FPropertiesShown; }
  const std::string &LastWrapper() const { return FLastWrapper; }

  // The actions, named as in the menus.
  QAction *A_NewProgram() const { return FNew; }
  QAction *A_GenWrapper() const { return FWrap; }
  QAction *A_ImportUDDI() const { return FUddi; }
  QAction *A_ImportWSDL() const { return FWsdl; }
  QAction *A_ListTop() const { return FTop; }
  QAction *A_ListLeft() const { return FLeft; }

  void NewProgram();
  void GenerateWrappers();
  // The prompt, then the import of the entered URL.
  void ImportWSDL();
  // Runs the import tool with the argument (a URL, or "-import") and takes
  // the programs of its result file into the document. True while it runs.
  void ImportRun(const std::string &argument);
  bool Importing() const { return FImporting; }
  void ListOnTop();
  void ListOnLeft();

  void Activate() override;
  void Deactivate() override;

private:
  void ShowCurrent();
  void PlaceList(bool top, int size);
  void MoveList(bool top);
  void SetImportBusy(bool busy);
  void ImportOk();

  TElementRef FRoot;
  TFrameZQRLister *FList;
  TProgFrame *FEditor;
  QSplitter *FSplitter;
  QPointer<TProgPopup> FPopup;
  QPointer<TFormPromptHistory> FPrompt;
  QAction *FNew = nullptr, *FWrap = nullptr, *FUddi = nullptr, *FWsdl = nullptr, *FTop = nullptr, *FLeft = nullptr;
  bool FActionsMade = false;
  bool FPropertiesShown = true;
  bool FImporting = false;
  int FListHeight = 0, FListWidth = 0;
  std::string FLastWrapper;
};
