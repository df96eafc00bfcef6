/*
 * Implements a document window with four pages (design, monitor, XML, generated code), an error
 * panel, menus and file handling. Redisplay fills the page of the current mode from the document,
 * and a document change leads back to it unless XML text is being applied. A tab click passes
 * through PageChanged, which may refuse to leave a page, while actions call SetViewMode directly.
 * Subclasses supply the document and the page widgets; the document is made by Initialize, or by
 * the first GetDocument, not by the constructor. File actions ask QuerySave before replacing the
 * content and report exceptions through Guard.
 */
#include "formxml.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include "generation/keldagen.h"
#include "helpsystem.h"
#include "model/base/safefile.h"
#include "model/base/uiprompter.h"
#include "model/base/urlopener.h"
#include "model/doc/dataxml.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrmodel.h"
#include "qt/appev.h"
#include "qt/base/uihelpers.h"
#include "qt/formplacement.h"
#include "qt/vdrapplication.h"
#include "qt/widgethelpers.h"
#include "qt/zqrframe.h"
#include "textmemo.h"

namespace {

QString Q(const std::string &s) { return QString::fromStdString(s); }

// Shared by all windows of this kind and empty until set. The actions test them first, so without
// a runner the menu items do nothing.
std::function<bool(TFormXML &)> gOptionsRunner;
std::function<void()> gAboutRunner;

QString PlainCaption(QString s) { return s.remove('&').toLower(); }

// Menu entries' shortcuts, the window's and those merged by frames.
void CollectShortcuts(QMenu *menu, std::vector<QAction *> &out) {
  for (QAction *a : menu->actions()) {
    // An entry with a submenu is descended into and not collected itself, so the list holds only
    // leaf actions that have a key at this moment.
    if (a->menu())
      CollectShortcuts(a->menu(), out);
    else if (!a->shortcut().isEmpty())
      out.push_back(a);
  }
}

// A plain text page: fixed font, both scroll bars, no wrapping.
QPlainTextEdit *NewMemo(QWidget *parent, const char *name, bool readOnly) {
  auto *memo = new QPlainTextEdit(parent);
  memo->setObjectName(name);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setTabChangesFocus(false);
  memo->setReadOnly(readOnly);
  memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // A tab is as wide as four spaces of the font set just above, so the font has to be set first.
  memo->setTabStopDistance(4 * QFontMetricsF(memo->font()).horizontalAdvance(' '));
  // The document's own undo steps are the window's; the memo keeps none.
  memo->setUndoRedoEnabled(false);
  return memo;
}

// "&ReOpen" is offered while the file actions are and it has entries.
void EnableReOpen(QMenu *reOpen, bool fileActions) {
  bool on = fileActions && !reOpen->actions().isEmpty();
  reOpen->setEnabled(on);
  reOpen->menuAction()->setEnabled(on);
}

}  // namespace

std::string EditionHomepage() {
  return GetOptions()->GetVDREnabled() ? "http://kelda.example.org/" : "http://korvalde.example.org/";
}

void TFormXML::SetOptionsDialogRunner(std::function<bool(TFormXML &)> runner) { gOptionsRunner = std::move(runner); }
void TFormXML::SetAboutDialogRunner(std::function<void()> runner) { gAboutRunner = std::move(runner); }

// Builds the widgets only. The document waits for Initialize, because a virtual CreateDocument
// called from here would not reach a subclass.
TFormXML::TFormXML(QWidget *parent) : QWidget(parent) {
  setObjectName("FormXML");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FMenuBar = new QMenuBar(this);
  FMenuBar->setObjectName("MainMenu");
  layout->setMenuBar(FMenuBar);
  // The order matters: BuildMenus looks the actions up by name, and ShowErrors below writes to the
  // memo that BuildPages creates.
  BuildActions();
  BuildMenus();
  BuildPages();
  layout->addWidget(FSplitterErr);
  ShowErrors(std::string());
  resize(900, 640);
  if (TAppEv *ev = TAppEv::Instance()) ev->AddUpdateHandler(this, [this] { UpdateActions(); });
}

TFormXML::~TFormXML() {
  // An exception leaving a destructor would end the program, so a failed save of the placement is
  // only reported.
  try {
    SaveFormPlacement(this);
  } catch (const std::exception &e) {
    ReportException(e.what());
  }
  // Frames on the pages go before the document they show.
  const QObjectList kids = children();
  for (QObject *child : kids)
    if (child->isWidgetType()) delete child;
  // The document member is destroyed after this body; without its callback it can no longer reach
  // Redisplay and the widgets deleted above.
  if (FDocument) FDocument->OnChange = nullptr;
}

void TFormXML::Initialize() {
  if (FInitialized) return;
  // Set before the document is created, so a GetDocument call made meanwhile returns null instead
  // of starting Initialize again.
  FInitialized = true;
  FDocument = CreateDocument();
  AttachDocument(FDocument.get());
  ShowErrors(std::string());
}

std::unique_ptr<TDataXML> TFormXML::CreateDocument() { return std::make_unique<TDataXML>(); }

void TFormXML::AttachDocument(TDataXML *document) {
  if (!document) return;
  // The document is emptied before the callback is set, so this first change does not redraw a
  // window that may still be under construction.
  document->New();
  document->OnChange = [this](TDataXML *) {
    // While ApplyXMLText runs, a redisplay would put the document's text over the text the user is
    // having applied.
    if (!FApplyingText) Redisplay();
  };
}

TDataXML *TFormXML::GetDocument() {
  if (!FInitialized) Initialize();
  return FDocument.get();
}

// ---------------------------------------------------------------- building

QAction *TFormXML::NewAction(const char *name, const QString &caption, const QKeySequence &shortcut,
                             std::function<void()> execute) {
  auto *a = new QAction(caption, this);
  a->setObjectName(name);
  if (!shortcut.isEmpty()) {
    a->setShortcut(shortcut);
    // The key is remembered apart from the action, because ResolveShortcutClashes may clear the
    // action's shortcut and must be able to give it back.
    FOwnShortcuts.push_back({a, shortcut});
  }
  connect(a, &QAction::triggered, this, Guarded(std::move(execute)));
  // Adding the action to the window makes its shortcut work there and lets Action find it by
  // object name.
  addAction(a);
  return a;
}

void TFormXML::BuildActions() {
  auto category = [](QAction *a, const char *c) { a->setProperty("category", c); };
  category(NewAction("A_FileNew", "&New", {}, [this] { FileNew(); }), "File");
  category(NewAction("A_FileOpen", "&Open...", {}, [this] { FileOpen(); }), "File");
  category(NewAction("A_FileSave", "&Save", {}, [this] { FileSave(); }), "File");
  category(NewAction("A_FileSaveAs", "Save &As..", {}, [this] { FileSaveAs(); }), "File");
  category(NewAction("A_Exit", "E&xit", {}, [this] { close(); }), "File");
  auto step = [this](bool redo) {
    TDataXML *doc = GetDocument();
    // The enabled state is only brought up to date by UpdateActions, so the document is asked
    // again before the step is taken.
    if (!(redo ? doc->CanRedo() : doc->CanUndo())) return;
    redo ? doc->Redo() : doc->Undo();
    Refresh();
  };
  category(NewAction("A_Undo", "&Undo", QKeySequence("Ctrl+Z"), [step] { step(false); }), "Edit");
  category(NewAction("A_Redo", "&Redo", QKeySequence("Ctrl+Shift+Z"), [step] { step(true); }), "Edit");
  category(NewAction("A_Refresh", "Refresh", QKeySequence(Qt::Key_F5), [this] { Refresh(); }), "View");
  struct TModeAction {
    const char *Name;
    const char *Caption;
    int Mode;
  };
  for (TModeAction m : {TModeAction{"A_ViewDesign", "&Design", vmDesign}, TModeAction{"A_ViewXML", "&XML", vmXML},
                        TModeAction{"A_ViewZQR", "&ZQR", vmGenerated}, TModeAction{"A_ViewLive", "&Monitor", vmLive}}) {
    int mode = m.Mode;
    QAction *a = NewAction(m.Name, m.Caption, {}, [this, mode] { SetViewMode(mode); });
    a->setCheckable(true);
    a->setChecked(mode == vmDesign);
    category(a, "View");
  }
  category(NewAction("A_ViewOptions", "Options...", {},
                     [this] {
                       // The settings are applied only when the dialog runner returns true; a
                       // false result leaves the window as it is.
                       if (gOptionsRunner && gOptionsRunner(*this)) ApplyOptions();
                     }),
           "View");
  struct TToolAction {
    const char *Name;
    const char *Caption;
    int Mode;
    int Tool;
  };
  for (TToolAction t : {TToolAction{"A_ToolPDS", "Process Designer", vmDesign, 0},
                        TToolAction{"A_ToolPGL", "Program Library Editor", vmDesign, 1},
                        TToolAction{"A_ToolRMG", "Resource Manager", vmDesign, 2},
                        TToolAction{"A_ToolKVC", "Process Monitor", vmLive, 3}}) {
    int mode = t.Mode, tool = t.Tool;
    category(NewAction(t.Name, t.Caption, {},
                       [this, mode, tool] {
                         // The page comes first, so ShowTool finds the window already in the
                         // tool's mode. The first three tools live on the design page, the fourth
                         // on the monitor page.
                         SetViewMode(mode);
                         ShowTool(tool);
                       }),
             "Tools");
  }
  category(NewAction("A_HelpContent", "Help...", QKeySequence(Qt::Key_F1), [] { ShowHelpContents(); }), "Help");
  category(NewAction("A_HelpAbout", "About...", {},
                     [] {
                       if (gAboutRunner) gAboutRunner();
                     }),
           "Help");
  category(NewAction("A_HelpWWW", "Vindra homepage", {}, [] { OpenUrl(EditionHomepage()); }), "Help");
}

void TFormXML::BuildMenus() {
  QMenu *file = FMenuBar->addMenu("&File");
  file->setObjectName("M_File");
  file->addAction(Action("A_FileNew"));
  file->addAction(Action("A_FileOpen"));
  FReOpen = file->addMenu("&ReOpen");
  FReOpen->setObjectName("M_ReOpen");
  EnableReOpen(FReOpen, false);
  file->addAction(Action("A_FileSave"));
  file->addAction(Action("A_FileSaveAs"));
  file->addSeparator();
  file->addAction(Action("A_Exit"));

  QMenu *edit = FMenuBar->addMenu("&Edit");
  edit->setObjectName("M_Edit");
  edit->addAction(Action("A_Undo"));
  edit->addAction(Action("A_Redo"));
  edit->addSeparator();

  QMenu *view = FMenuBar->addMenu("&View");
  view->setObjectName("M_View");
  view->addAction(Action("A_Refresh"));

  QMenu *tools = FMenuBar->addMenu("&Tools");
  tools->setObjectName("M_Tools");
  tools->addAction(Action("A_ToolPDS"));
  tools->addAction(Action("A_ToolPGL"));
  tools->addAction(Action("A_ToolRMG"));
  tools->addAction(Action("A_ToolKVC"));
  tools->addSeparator();
  tools->addAction(Action("A_ViewOptions"));

  QMenu *help = FMenuBar->addMenu("&Help");
  help->setObjectName("M_Help");
  help->addAction(Action("A_HelpContent"));
  help->addAction(Action("A_HelpWWW"));
  help->addSeparator();
  help->addAction(Action("A_HelpAbout"));

  // Each menu brings the enabled states, the caption and the shortcuts up to date just before it
  // opens.
  for (QMenu *m : {file, edit, view, tools, help})
    connect(m, &QMenu::aboutToShow, this, Guarded([this] { UpdateActions(); }));
}

void TFormXML::BuildPages() {
  FSplitterErr = new QSplitter(Qt::Vertical, this);
  FSplitterErr->setObjectName("SplitterErr");
  FSplitterErr->setChildrenCollapsible(false);

  FPager = new QTabWidget(FSplitterErr);
  FPager->setObjectName("MainPager");
  FPager->setDocumentMode(true);

  FTabDesign = new QWidget(FPager);
  FTabDesign->setObjectName("TabDesign");
  // The page starts with an empty layout, which SetPageWidget relies on to place the subclass's
  // widget.
  new QVBoxLayout(FTabDesign);
  FTabDesign->layout()->setContentsMargins(0, 0, 0, 0);

  FTabLive = new QWidget(FPager);
  FTabLive->setObjectName("TabLive");
  new QVBoxLayout(FTabLive);
  FTabLive->layout()->setContentsMargins(0, 0, 0, 0);

  FTabXML = new QWidget(FPager);
  FTabXML->setObjectName("TabXML");
  auto *xmlLayout = new QVBoxLayout(FTabXML);
  xmlLayout->setContentsMargins(0, 0, 0, 0);
  // The whole document's text: a view that lays out only the lines shown.
  FMemoXML = new TTextMemo(FTabXML);
  FMemoXML->setObjectName("MemoXML");
  FMemoXML->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FMemoXML->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FMemoXML->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  xmlLayout->addWidget(FMemoXML);
  connect(FMemoXML, &TTextMemo::textChanged, this, [this] {
    // Text put in by ShowXML also emits textChanged. Only changes made outside that call count as
    // edits that ApplyXMLText has to parse.
    if (!FShowingXML) FXMLEdited = true;
  });

  FTabZQR = new QWidget(FPager);
  FTabZQR->setObjectName("TabZQR");
  auto *zqrLayout = new QVBoxLayout(FTabZQR);
  zqrLayout->setContentsMargins(0, 0, 0, 0);
  zqrLayout->setSpacing(0);
  FTBZQR = new QToolBar(FTabZQR);
  FTBZQR->setObjectName("TBZQR");
  FTBZQR->setToolButtonStyle(Qt::ToolButtonTextOnly);
  FTBSaveZQR = FTBZQR->addAction("Export...");
  FTBSaveZQR->setObjectName("TB_SaveZQR");
  FTBSaveZQR->setVisible(false);
  connect(FTBSaveZQR, &QAction::triggered, this, Guarded([this] { ExportZQRDialog(); }));
  FTBBig = FTBZQR->addAction("Big");
  FTBBig->setObjectName("TB_BigFont");
  connect(FTBBig, &QAction::triggered, this, Guarded([this] { FontBigger(); }));
  FTBSmall = FTBZQR->addAction("Small");
  FTBSmall->setObjectName("TB_SmallFont");
  connect(FTBSmall, &QAction::triggered, this, Guarded([this] { FontSmaller(); }));
  zqrLayout->addWidget(FTBZQR);
  FMemoZQR = NewMemo(FTabZQR, "MemoZQR", true);
  zqrLayout->addWidget(FMemoZQR);

  // The order of these calls fixes the page indexes. ModeToPageIndex and PageIndexToMode must
  // agree with it, so a page cannot be moved here alone.
  FPager->addTab(FTabDesign, "Design");
  FPager->addTab(FTabLive, "Monitor");
  FPager->addTab(FTabXML, "XML");
  FPager->addTab(FTabZQR, "ACL");
  FPager->setTabVisible(ModeToPageIndex(vmLive), false);
  // Connected after the tabs are added: the first addTab already changes the current page, and
  // PageChanged would then run before the error panel exists.
  connect(FPager, &QTabWidget::currentChanged, this, Guarded([this](int index) { PageChanged(index); }));

  FPanelErr = new QWidget(FSplitterErr);
  FPanelErr->setObjectName("PanelErr");
  auto *errLayout = new QHBoxLayout(FPanelErr);
  errLayout->setContentsMargins(2, 2, 2, 2);
  errLayout->setSpacing(4);
  FErrTools = new QVBoxLayout();
  FErrTools->setSpacing(2);
  FCheck = new QToolButton(FPanelErr);
  FCheck->setObjectName("sbCheck");
  FCheck->setText("Check");
  FCheck->setAutoRaise(true);
  FErrTools->addWidget(FCheck);
  FErrTools->addStretch(1);
  errLayout->addLayout(FErrTools);
  FMemoErr = new QPlainTextEdit(FPanelErr);
  FMemoErr->setObjectName("MemoErr");
  FMemoErr->setReadOnly(true);
  FMemoErr->setLineWrapMode(QPlainTextEdit::NoWrap);
  errLayout->addWidget(FMemoErr, 1);

  FSplitterErr->addWidget(FPager);
  FSplitterErr->addWidget(FPanelErr);
  // With factors 1 and 0 the pages take the extra height when the window grows, and the error
  // panel keeps its own.
  FSplitterErr->setStretchFactor(0, 1);
  FSplitterErr->setStretchFactor(1, 0);
  FSplitterErr->setSizes({480, 120});

  // Undo and redo keys act on the document even while a text page has the
  // focus.
  FMemoXML->installEventFilter(this);
  FMemoErr->installEventFilter(this);
  FMemoZQR->installEventFilter(this);
  SetMemoFontSize(9);
}

// Replaces whatever the page holds; null leaves it empty. The page becomes the parent and so the
// owner of the widget. Do not pass the widget that is already there, since it would be scheduled
// for deletion.
void TFormXML::SetPageWidget(QWidget *page, QWidget *widget) {
  QLayout *layout = page->layout();
  while (QLayoutItem *item = layout->takeAt(0)) {
    // Deleting the layout item does not delete its widget, so that is done separately, and later,
    // so that a handler of the old widget still running can finish.
    if (QWidget *w = item->widget()) w->deleteLater();
    delete item;
  }
  if (!widget) return;
  widget->setParent(page);
  layout->addWidget(widget);
  widget->show();
}

void TFormXML::SetDesignWidget(QWidget *widget) { SetPageWidget(FTabDesign, widget); }
void TFormXML::SetLiveWidget(QWidget *widget) { SetPageWidget(FTabLive, widget); }

QMenu *TFormXML::Menu(const QString &caption) const {
  // Captions are compared without the ampersand and without case, so "View" finds the menu titled
  // "&View".
  QString want = PlainCaption(caption);
  for (QAction *a : FMenuBar->actions())
    if (a->menu() && PlainCaption(a->text()) == want) return a->menu();
  return nullptr;
}

QMenu *TFormXML::InsertMenu(const QString &caption) {
  auto *menu = new QMenu(caption, FMenuBar);
  QMenu *help = Menu("Help");
  // New menus go in front of Help. Without a Help menu the null position makes Qt append at the
  // end.
  FMenuBar->insertMenu(help ? help->menuAction() : nullptr, menu);
  return menu;
}

QAction *TFormXML::Action(const QString &name) const {
  for (QAction *a : actions())
    if (a->objectName() == name) return a;
  return nullptr;
}

// ---------------------------------------------------------------- modes and display

void TFormXML::PageChanged(int index) {
  // The guard is set while the code itself moves the pager, so only a change from outside, such as
  // a click on a tab, is handled here.
  if (FPageGuard) return;
  // The pager has already switched when this signal arrives, but FMode still names the page being
  // left. That page's edits have to be accepted before the mode may change.
  int leaving = FMode;
  bool allowed = true;
  if (leaving == vmDesign)
    allowed = ApplyDesign();
  else if (leaving == vmXML)
    allowed = ApplyXMLText();
  if (!allowed) {
    FPageGuard = true;
    // The refused page is brought back without a new check. FMode was never changed, so mode and
    // tab agree again and the rejected text stays in place.
    FPager->setCurrentIndex(ModeToPageIndex(leaving));
    FPageGuard = false;
    return;
  }
  SetViewMode(PageIndexToMode(index));
}

void TFormXML::SetViewMode(int mode) {
  if (mode == FMode) return;
  FMode = mode;
  // Indexed by mode, so the order must follow the values of the vm constants, which is not the
  // order of the tabs.
  const char *names[] = {"A_ViewDesign", "A_ViewXML", "A_ViewZQR", "A_ViewLive"};
  for (int m = 0; m < 4; ++m)
    if (QAction *a = Action(names[m])) a->setChecked(m == mode);
  FPageGuard = true;
  FPager->setCurrentIndex(ModeToPageIndex(mode));
  FPageGuard = false;
  UpdateErrorPanel();
  Refresh();
}

// Has the document refresh itself before the page is filled. Redisplay alone skips that and is
// what the document's change callback uses.
void TFormXML::Refresh() {
  GetDocument()->Refresh();
  Redisplay();
}

void TFormXML::Redisplay() {
  TDataXML *doc = GetDocument();
  UpdateRecentFiles(doc->FileName());
  UpdateCaption();
  switch (FMode) {
  case vmDesign: ShowDesign(); break;
  case vmXML: ShowXML(); break;
  case vmGenerated: ShowGenerated(); break;
  case vmLive: ShowLive(); break;
  default: break;
  }
}

void TFormXML::ShowDesign() { EnableFileActions(true); }
void TFormXML::ShowLive() { EnableFileActions(false); }

void TFormXML::ShowXML() {
  // Marks the text change as the program's own. Afterwards the text equals what the document gave,
  // so the edited flag is cleared as well.
  FShowingXML = true;
  FMemoXML->SetText(XMLPageText(*GetDocument()));
  FShowingXML = false;
  FXMLEdited = false;
}

void TFormXML::ShowGenerated() {
  std::string text;
  // For a document of another type the cast gives null and the page is emptied, so no code of an
  // earlier document remains.
  if (auto *model = dynamic_cast<TZQRDataModel *>(GetDocument())) text = ExportKeldaProcesses(model->Root());
  FMemoZQR->setPlainText(Q(text));
}

// Returns false when the document rejects the text. The edited flag then stays set, so the next
// attempt to leave the page parses the text again, and the reason appears in the error panel.
bool TFormXML::ApplyXMLText() {
  TDataXML *doc = GetDocument();
  // Text nobody edited is the document's own: looking is no change.
  if (!FXMLEdited) {
    ShowErrors(std::string());
    return true;
  }
  FApplyingText = true;
  bool ok = false;
  try {
    // The edited text is one undo step.
    TUndoStep step(doc);
    // The undo step ends with this block, while FApplyingText is still true, so a change reported
    // as the step closes does not redraw the page either. The same holds when an exception unwinds
    // it.
    ok = doc->SetXML(FMemoXML->Text());
  } catch (...) {
    FApplyingText = false;
    throw;
  }
  FApplyingText = false;
  if (ok) FXMLEdited = false;
  ShowErrors(ok ? std::string() : doc->ErrorText());
  return ok;
}

void TFormXML::ShowErrors(const std::string &text) {
  FMemoErr->setPlainText(Q(text));
  UpdateErrorPanel();
}

void TFormXML::UpdateErrorPanel() {
  // Both conditions are needed: there is text, and the mode is one that shows the panel. Hence
  // ShowErrors with an empty string hides it, and a mode change has to call this again.
  FPanelErr->setVisible(!FMemoErr->document()->isEmpty() && ErrorPanelInMode(FMode));
}

std::string TFormXML::GetErrors() const { return FMemoErr->toPlainText().toStdString(); }

void TFormXML::SetTitle(const std::string &title) {
  FTitle = title;
  UpdateCaption();
}

void TFormXML::UpdateCaption() {
  // Tests the member first, because GetDocument would create the document. A title set before
  // Initialize must not cause that.
  TDataXML *doc = FDocument ? GetDocument() : nullptr;
  QString caption = Q(DocumentCaption(FTitle, doc ? doc->FileName() : std::string(), doc && doc->GetModified()));
  // Qt reads "[*]" as its own placeholder; doubled it stands for itself.
  caption.replace("[*]", "[*][*]");
  // UpdateActions comes through here often, so the window title is touched only when the text
  // differs from the last one set.
  if (caption != FCaption) {
    FCaption = caption;
    setWindowTitle(caption);
  }
}

void TFormXML::EnableFileActions(bool on) {
  for (const char *name : {"A_FileNew", "A_FileOpen", "A_FileSave", "A_FileSaveAs"})
    if (QAction *a = Action(name)) a->setEnabled(on);
  EnableReOpen(FReOpen, on);
}

// Rebuilds the ReOpen menu from the stored list with this file added. An empty name only refreshes
// the menu; the settings are written only for a real file.
void TFormXML::UpdateRecentFiles(const std::string &fileName) {
  TOptionsDataObject *options = GetOptions();
  std::vector<std::string> list = options->GetRecentFiles();
  options->AddToRecentList(list, fileName);
  FillMenuFromStrings(FReOpen, list, [this](const QString &file) { ReOpen(file.toStdString()); });
  QAction *open = Action("A_FileOpen");
  // The state of the Open action stands for that of the file actions as a group. If ShowLive has
  // disabled them, refilling the menu must not enable ReOpen again.
  EnableReOpen(FReOpen, !open || open->isEnabled());
  if (!fileName.empty()) options->SetRecentFiles(list);
}

void TFormXML::ApplyOptions() {
  TOptionsDataObject *options = GetOptions();
  // Hiding the current tab makes the pager select another one. The guard keeps PageChanged out
  // until all three tabs are set, and the mode is then matched to the page once.
  FPageGuard = true;
  FPager->setTabVisible(ModeToPageIndex(vmXML), options->GetShowXMLTab());
  FPager->setTabVisible(ModeToPageIndex(vmGenerated), options->GetShowZQRTab());
  FPager->setTabVisible(ModeToPageIndex(vmDesign), options->GetShowDesignTab());
  FPageGuard = false;
  // A hidden page cannot stay the current one: follow the page the tabs now show.
  int shown = PageIndexToMode(FPager->currentIndex());
  if (shown != FMode) SetViewMode(shown);
  Refresh();
}

void TFormXML::AfterFirstShow() {
  LoadFormPlacement(this);
  ApplyOptions();
}

// ---------------------------------------------------------------- events

void TFormXML::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (!FFirstShowPending) return;
  // Cleared before the work starts, so a show event raised during it does not run the first-show
  // steps twice.
  FFirstShowPending = false;
  try {
    GetDocument();
    UpdateRecentFiles(std::string());
    // The frames the window holds directly get the menu; they pass it on.
    for (TZQRFrame *frame : findChildren<TZQRFrame *>()) {
      QWidget *p = frame->parentWidget();
      while (p && p != this && !qobject_cast<TZQRFrame *>(p)) p = p->parentWidget();
      // The walk up stops at the window or at the nearest enclosing frame. A frame on the design
      // page reaches the window and gets the menu; a frame inside that one stops at its outer
      // frame and is skipped.
      if (p == this) frame->SetMainMenu(FMenuBar);
    }
    // Runs after the frames have received the menu, so an override may create actions that rely on
    // it.
    AfterFirstShow();
    Refresh();
  } catch (const std::exception &e) {
    ReportException(e.what());
  }
}

void TFormXML::closeEvent(QCloseEvent *event) {
  // Starts as false, so an exception in QuerySave, which Guard shows to the user, keeps the window
  // open with its data.
  bool may = false;
  Guard([&] { may = QuerySave(); });
  if (!may) {
    event->ignore();
    return;
  }
  event->accept();
  if (TerminateOnClose) EndApplication();
}

bool TFormXML::eventFilter(QObject *watched, QEvent *event) {
  // Qt sends this event before the shortcut itself, to let the focused widget claim the key.
  // Ignoring it and stopping it here leaves Ctrl+Z to the window's action. An action whose
  // shortcut was cleared matches nothing.
  if (event->type() == QEvent::ShortcutOverride) {
    auto *key = static_cast<QKeyEvent *>(event);
    QKeySequence pressed(key->keyCombination());
    for (const char *name : {"A_Undo", "A_Redo"}) {
      QAction *a = Action(name);
      if (a && !a->shortcut().isEmpty() && a->shortcut() == pressed) {
        // Not the memo's: the window's action takes the key.
        event->ignore();
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TFormXML::UpdateActions() {
  // The update handler is registered in the constructor and may run before Initialize. Going on
  // would create the document too early.
  if (!FInitialized) return;
  TDataXML *doc = GetDocument();
  if (QAction *a = Action("A_Undo")) a->setEnabled(doc->CanUndo());
  if (QAction *a = Action("A_Redo")) a->setEnabled(doc->CanRedo());
  if (QAction *a = Action("A_HelpContent")) a->setEnabled(HelpContentExists());
  UpdateCaption();
  ResolveShortcutClashes();
}

void TFormXML::ResolveShortcutClashes() {
  // A merged frame item with the same key wins; Qt would fire neither.
  std::vector<QAction *> items;
  for (QAction *top : FMenuBar->actions())
    if (top->menu()) CollectShortcuts(top->menu(), items);
  for (TOwnShortcut &own : FOwnShortcuts) {
    if (!own.Action) continue;
    bool taken = false;
    for (QAction *item : items)
      if (item != own.Action && item->isVisible() && item->isEnabled() && item->shortcut() == own.Keys) taken = true;
    QKeySequence want = taken ? QKeySequence() : own.Keys;
    if (own.Action->shortcut() != want) own.Action->setShortcut(want);
  }
}

// ---------------------------------------------------------------- file actions

bool TFormXML::Guard(const std::function<void()> &action) {
  // The result says only that nothing was thrown, not that the action succeeded. Callers that need
  // its outcome capture it in a variable of their own.
  try {
    action();
    return true;
  } catch (const std::exception &e) {
    GetUiPrompter()->ShowError(e.what());
  } catch (...) {
    GetUiPrompter()->ShowError("Unknown error");
  }
  return false;
}

std::string TFormXML::GetFileFilter() { return FileFilterText("Zavro ML", "qvl"); }

bool TFormXML::PickOpenFile(const std::string &filter, std::string &fileName) {
  TFileDialogOptions o;
  o.Filter = filter.empty() ? GetFileFilter() : filter;
  std::string chosen;
  // The caller's file name is left untouched unless a file was really chosen.
  if (!GetUiPrompter()->OpenFile(o, chosen) || chosen.empty()) return false;
  fileName = chosen;
  return true;
}

std::function<bool(const std::string &, std::string &)> TFormXML::PickOpenFileCallback() {
  // The callback may outlive the window. The guarded pointer then becomes null and the callback
  // answers false.
  QPointer<TFormXML> self(this);
  return [self](const std::string &filter, std::string &fileName) {
    return self && self->PickOpenFile(filter, fileName);
  };
}

void TFormXML::FileNew() {
  if (!QuerySave()) return;
  GetDocument()->New();
  Refresh();
}

void TFormXML::FileOpen() {
  TFileDialogOptions o;
  o.Filter = GetFileFilter();
  std::string chosen;
  if (!GetUiPrompter()->OpenFile(o, chosen) || chosen.empty()) return;
  OpenFile(chosen);
}

bool TFormXML::OpenFile(const std::string &fileName) {
  if (!QuerySave()) return false;
  TDataXML *doc = GetDocument();
  bool loaded = false;
  // Two ways to fail are told apart. An exception has already been shown by Guard, so only a load
  // that returns false reports the document's error text, and the user sees one message.
  bool readable = Guard([&] { loaded = doc->LoadFromFile(fileName); });
  if (!loaded) {
    // The document, its name and its undo steps stay as they were.
    if (readable) GetUiPrompter()->ShowError(doc->ErrorText());
    Refresh();
    return false;
  }
  UpdateRecentFiles(doc->FileName());
  Refresh();
  return true;
}

void TFormXML::ReOpen(const std::string &fileName) { OpenFile(fileName); }

bool TFormXML::FileSave() {
  TDataXML *doc = GetDocument();
  // A document without a file name has nowhere to be written, so the user is asked for a name
  // first.
  if (doc->FileName().empty()) return FileSaveAs();
  bool ok = Guard([&] { doc->Save(); });
  if (ok) FSaved = true;
  Refresh();
  return ok;
}

bool TFormXML::FileSaveAs() {
  TDataXML *doc = GetDocument();
  TFileDialogOptions o;
  o.FileName = doc->FileName();
  o.Filter = GetSaveFilter();
  o.DefaultExt = "qvl";
  std::string chosen;
  bool ok = false;
  if (GetUiPrompter()->SaveFile(o, chosen) && !chosen.empty()) ok = SaveDocumentAs(chosen);
  Refresh();
  return ok;
}

bool TFormXML::SaveDocumentAs(const std::string &fileName) {
  TDataXML *doc = GetDocument();
  // A copy is taken before the attempt, so the old name can be put back whatever SaveAs did to it.
  std::string previous = doc->FileName();
  if (!Guard([&] { doc->SaveAs(fileName); })) {
    // The document still belongs to the file it came from.
    doc->SetFileName(previous);
    return false;
  }
  FSaved = true;
  UpdateRecentFiles(fileName);
  return true;
}

// Returns true when the caller may discard the current content: nothing was changed, the user said
// No, or the save went through. Cancel gives false.
bool TFormXML::QuerySave() {
  FSaved = false;
  TDataXML *doc = GetDocument();
  if (!doc->GetModified()) return true;
  switch (GetUiPrompter()->Ask(std::string(), "Data has changed. Do you want to save it?", TUiButtons::YesNoCancel,
                               TUiIcon::Warning)) {
  case TUiAnswer::Yes:
    FileSave();
    // FSaved was reset on entry and is set only after a successful write. Choosing Yes and then
    // cancelling the file dialog therefore gives false, and the caller stops.
    return FSaved;
  case TUiAnswer::No: return true;
  default: return false;
  }
}

void TFormXML::ExportZQRDialog() {
  TFileDialogOptions o;
  o.Title = "Export to ZQR Code";
  o.DefaultExt = "zqr";
  o.Filter = "ZQR (*.zqr)|*.zqr";
  std::string chosen;
  if (GetUiPrompter()->SaveFile(o, chosen) && !chosen.empty()) Guard([&] { ExportZQR(chosen); });
}

void TFormXML::ExportZQR(const std::string &fileName) {
  TDataXML *doc = GetDocument();
  TZQRExportNames names = ZQRExportNames(fileName);
  // All three texts are produced before the first file is written, so an exception while
  // generating leaves the files on disk untouched. A part with empty text is skipped, and a file
  // already there under its name stays.
  const std::pair<std::string, std::string> files[] = {{names.Processes, doc->GetProcessesZQRCode()},
                                                       {names.Programs, doc->GetProgramsZQRCode()},
                                                       {names.Resources, doc->GetResourcesZQRCode()}};
  for (const auto &[name, text] : files)
    if (!text.empty()) WriteFileAtomically(name, text);
}

void TFormXML::SetMemoFontSize(int size) {
  QFont f = FMemoZQR->font();
  f.setPointSize(size);
  FMemoZQR->setFont(f);
  // The tab width is in pixels and does not follow the font, so it is computed again for every
  // size.
  FMemoZQR->setTabStopDistance(4 * QFontMetricsF(f).horizontalAdvance(' '));
}

void TFormXML::FontBigger() {
  TFontStep s = FontStepBigger(FMemoZQR->font().pointSize());
  SetMemoFontSize(s.Size);
  // Both buttons are set on every step, so one that was disabled at its limit can be enabled again
  // by a step the other way.
  FTBBig->setEnabled(s.BigEnabled);
  FTBSmall->setEnabled(s.SmallEnabled);
}

void TFormXML::FontSmaller() {
  TFontStep s = FontStepSmaller(FMemoZQR->font().pointSize());
  SetMemoFontSize(s.Size);
  FTBBig->setEnabled(s.BigEnabled);
  FTBSmall->setEnabled(s.SmallEnabled);
}
