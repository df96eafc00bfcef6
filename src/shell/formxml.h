// The base of every window that edits one XML document: the main window, the
// program library window, the options dialog and the test form.
//
// The window owns its document and shows it in one of four modes, each a page
// of MainPager: Design (page 0), Monitor (page 1, tab hidden in the base), XML
// text (page 2) and the generated partner text "ACL" (page 3). It carries the
// File, Edit, View, Tools and Help menus with their actions, the recent-files
// menu "&ReOpen", undo and redo on the document's snapshot ring, the error
// panel below the pages, the caption "title - [file*]" and the window's
// placement in the settings ("WND_" + objectName()).
//
// Building a descendant:
//   class TMyForm : public TFormXML {
//   public:
//     TMyForm(QWidget *parent = nullptr) : TFormXML(parent) {
//       setObjectName("MyForm");            // names the placement entry
//       FFrame = new TMyFrame(this);
//       SetDesignWidget(FFrame);            // fills the Design page
//       Initialize();                       // calls CreateDocument: last
//     }
//   protected:
//     std::unique_ptr<TDataXML> CreateDocument() override;   // own document class
//     void ShowDesign() override { TFormXML::ShowDesign(); FFrame->SetModel(...); }
//     void AfterFirstShow() override { ...; TFormXML::AfterFirstShow(); }
//   };
// Initialize() must run once the descendant's members exist, because it calls
// the virtual CreateDocument; a window whose constructor did not call it is
// initialised when it is first shown or its document is first asked for.
//
// Every action is a QAction named as in the table of actions (A_FileNew ...
// A_HelpWWW) and reachable through Action(name); menus are reachable through
// Menu(caption). Descendants may add menus to MenuBar() (before "&Help" with
// InsertMenu) and frames merge their items into "Edit" and "View" through
// TZQRFrame::SetMainMenu, which the first show hands to every frame that the
// window holds directly.
//
// Failures of the file actions never leave the event loop: a failed load or
// save shows its message through the prompter and leaves the document, its
// file name, its changed mark and its undo ring as they were.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QPointer>
#include <QWidget>

#include "base/docwindow.h"

class QAction;
class QBoxLayout;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class TTextMemo;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class TDataXML;
class TZQRFrame;

class TFormXML : public QWidget {
  Q_OBJECT
public:
  explicit TFormXML(QWidget *parent = nullptr);
  // Stores the placement, frees the child widgets, then the document.
  ~TFormXML() override;

  // Creates the document (CreateDocument) and attaches it; once only.
  void Initialize();

  // ---- virtual operations, in the order of the window's table
  // The document the file, edit and view actions act on.
  virtual TDataXML *GetDocument();
  // Commits the Design page; true when the page may be left.
  virtual bool ApplyDesign() { return true; }
  // Parses the XML page into the document; on a parse failure the parser's
  // message goes to the error panel and the page stays (false). A page that
  // was not edited since it was filled leaves the document as it is.
  virtual bool ApplyXMLText();
  // The show operations of the modes. ShowDesign enables the file actions,
  // ShowLive disables them, ShowXML fills the XML page, ShowGenerated fills
  // the ACL page with the partner export (empty unless the document is a
  // TZQRDataModel).
  virtual void ShowDesign();
  virtual void ShowLive();
  virtual void ShowXML();
  virtual void ShowGenerated();
  // First show: restores the placement, then ApplyOptions.
  virtual void AfterFirstShow();
  // Tab visibility from GUI/DTAB, GUI/XMLTAB, GUI/ZQRTAB, then Refresh.
  virtual void ApplyOptions();
  // Tool 0 process designer, 1 program library, 2 resources, 3 monitor;
  // nothing in the base.
  virtual void ShowTool(int tool) {}
  // Writes the document's ZQR code to the chosen name, nameProgs.zqr and
  // nameRes.zqr; empty texts write no file. Throws on a write failure.
  virtual void ExportZQR(const std::string &fileName);
  // The save question; true when the caller may go on.
  virtual bool QuerySave();
  // "Zavro ML (*.qvl)|*.qvl".
  virtual std::string GetFileFilter();
  virtual std::string GetSaveFilter() { return GetFileFilter(); }
  // Whether the error panel may show in that mode (when it has a text);
  // always in the base.
  virtual bool ErrorPanelInMode(int mode) const { return true; }

  // ---- operations
  int ViewMode() const { return FMode; }
  // Switches mode without committing the page being left.
  void SetViewMode(int mode);
  // The document drops its cached wrappers, then Redisplay.
  void Refresh();
  // Recent files, caption, then the show operation of the mode.
  void Redisplay();
  void ShowErrors(const std::string &text);
  std::string GetErrors() const;
  void SetTitle(const std::string &title);
  const std::string &Title() const { return FTitle; }
  void UpdateCaption();
  void EnableFileActions(bool on);
  // Puts the name at the top of GUI/RFL (an empty name changes nothing) and
  // rebuilds "&ReOpen" from the list.
  void UpdateRecentFiles(const std::string &fileName);
  // The open dialog with the filter (the document filter when empty); true
  // and fileName set when a file was chosen, else fileName unchanged.
  bool PickOpenFile(const std::string &filter, std::string &fileName);
  // PickOpenFile as a callback for frames.
  std::function<bool(const std::string &filter, std::string &fileName)> PickOpenFileCallback();

  // The file actions as the menu runs them (tests and descendants call them).
  void FileNew();
  void FileOpen();
  // Loads the file after the save question; false when refused or failed.
  bool OpenFile(const std::string &fileName);
  void ReOpen(const std::string &fileName);
  // True when the document was written.
  bool FileSave();
  bool FileSaveAs();
  // Runs the hidden "Export..." button's dialog.
  void ExportZQRDialog();
  void FontBigger();
  void FontSmaller();

  // ---- parts of the window
  QMenuBar *MenuBar() const { return FMenuBar; }
  // The top-level menu of that caption ('&' and letter case ignored), or null.
  QMenu *Menu(const QString &caption) const;
  // Adds a top-level menu before "&Help".
  QMenu *InsertMenu(const QString &caption);
  QMenu *ReOpenMenu() const { return FReOpen; }
  // The window's action of that object name, or null.
  QAction *Action(const QString &name) const;
  QTabWidget *MainPager() const { return FPager; }
  QWidget *TabDesign() const { return FTabDesign; }
  QWidget *TabLive() const { return FTabLive; }
  QWidget *TabXML() const { return FTabXML; }
  QWidget *TabZQR() const { return FTabZQR; }
  // Puts the widget on the Design or Monitor page (filling it), replacing
  // what was set before; the page takes ownership.
  void SetDesignWidget(QWidget *widget);
  void SetLiveWidget(QWidget *widget);
  TTextMemo *MemoXML() const { return FMemoXML; }
  QPlainTextEdit *MemoZQR() const { return FMemoZQR; }
  QPlainTextEdit *MemoErr() const { return FMemoErr; }
  QToolBar *ZQRToolBar() const { return FTBZQR; }
  QAction *ExportButton() const { return FTBSaveZQR; }
  QAction *BigFontButton() const { return FTBBig; }
  QAction *SmallFontButton() const { return FTBSmall; }
  QWidget *ErrorPanel() const { return FPanelErr; }
  QToolButton *CheckButton() const { return FCheck; }
  // The column beside the error memo that holds the check button (the main
  // window adds its error count there).
  QBoxLayout *ErrorPanelTools() const { return FErrTools; }
  bool Saved() const { return FSaved; }
  bool FirstShowPending() const { return FFirstShowPending; }

  // Whether closing the window ends the application (the main window's
  // way); a window that only hides overrides closeEvent instead.
  bool TerminateOnClose = true;

  // The options dialog: true when it ended with OK. Set by the options
  // dialog's unit; without one "Options..." does nothing.
  static void SetOptionsDialogRunner(std::function<bool(TFormXML &window)> runner);
  // The about dialog of the Help menu.
  static void SetAboutDialogRunner(std::function<void()> runner);

protected:
  // The window's document; the base makes a plain TDataXML.
  virtual std::unique_ptr<TDataXML> CreateDocument();
  // Resets the document to a new, empty one and makes its change event
  // redisplay this window (unless the XML text is being applied).
  void AttachDocument(TDataXML *document);
  TDataXML *OwnDocument() const { return FDocument.get(); }

  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void BuildActions();
  void BuildMenus();
  void BuildPages();
  QAction *NewAction(const char *name, const QString &caption, const QKeySequence &shortcut,
                     std::function<void()> execute);
  void PageChanged(int index);
  void UpdateActions();
  void ResolveShortcutClashes();
  // Runs a file action; its failure is shown, never thrown further.
  bool Guard(const std::function<void()> &action);
  bool SaveDocumentAs(const std::string &fileName);
  void SetPageWidget(QWidget *page, QWidget *widget);
  void SetMemoFontSize(int size);
  void UpdateErrorPanel();

  std::unique_ptr<TDataXML> FDocument;
  bool FInitialized = false;
  bool FFirstShowPending = true;
  bool FApplyingText = false;
  bool FSaved = false;
  bool FPageGuard = false;
  bool FShowingXML = false;
  bool FXMLEdited = false;
  int FMode = vmDesign;
  std::string FTitle;
  QString FCaption;

  QMenuBar *FMenuBar = nullptr;
  QMenu *FReOpen = nullptr;
  QTabWidget *FPager = nullptr;
  QWidget *FTabDesign = nullptr;
  QWidget *FTabLive = nullptr;
  QWidget *FTabXML = nullptr;
  QWidget *FTabZQR = nullptr;
  TTextMemo *FMemoXML = nullptr;
  QPlainTextEdit *FMemoZQR = nullptr;
  QToolBar *FTBZQR = nullptr;
  QAction *FTBSaveZQR = nullptr;
  QAction *FTBBig = nullptr;
  QAction *FTBSmall = nullptr;
  QSplitter *FSplitterErr = nullptr;
  QWidget *FPanelErr = nullptr;
  QPlainTextEdit *FMemoErr = nullptr;
  QToolButton *FCheck = nullptr;
  QBoxLayout *FErrTools = nullptr;
  // The window's own shortcuts, given back when no merged item claims them.
  struct TOwnShortcut {
    QPointer<QAction> Action;
    QKeySequence Keys;
  };
  std::vector<TOwnShortcut> FOwnShortcuts;
};

// The homepage of the edition now set (VDR/ENABLED on: Kelda, off: Korvalde).
std::string EditionHomepage();
