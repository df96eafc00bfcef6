/*
 * Assembles the main window from three design frames on a tab pager and a monitor frame, and moves
 * it between a design model and a live model. CreateDocument makes both models and hands them to
 * the frames. ShowDesign and ShowLive do the switching: they record the side in FMonitorLast, give
 * the design root to the design frames or take it away, and activate the frame in view. The check
 * and compile commands put their reports in the error panel, while Run leaves a request in
 * FStartRequested that ShowLive passes to the monitor once.
 */
#include "fullform.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/frames/formstartp.h"
#include "client/frames/framezavroclient.h"
#include "generation/frames/compilerform.h"
#include "generation/zqrjcompiler.h"
#include "model/base/uiprompter.h"
#include "model/check/zqrchecker_facade.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrprogram.h"
#include "qt/appev.h"
#include "qt/modalrunner.h"
#include "qt/vdrapplication.h"
#include "shell/formproglibedit.h"
#include "shell/frameprocdesign.h"
#include "shell/frameproglib.h"
#include "shell/progframes.h"
#include "shell/resmgrframe.h"

namespace {
QString gApplicationTitle = "Vindra";

// The lines of a report, a last line without its line feed included.
int CountReportLines(const std::string &text) {
  int lines = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Empty lines are not counted, nor are lines holding just a carriage return: "a\r\n\r\nb"
    // gives 2. When no line feed is left, end becomes the text size, so the next start lies past
    // it and the loop stops.
    if (end > start && !(end == start + 1 && text[start] == '\r')) ++lines;
    start = end + 1;
  }
  return lines;
}

} // namespace

void SetApplicationTitle(const QString &title) { gApplicationTitle = title; }
QString ApplicationTitle() { return gApplicationTitle; }

TFullForm::TFullForm(QWidget *parent) : TFormXML(parent) {
  setObjectName("FullForm");
  FDesignPager = new QTabWidget(this);
  FDesignPager->setObjectName("DesignPager");
  FDesignPager->setTabPosition(QTabWidget::South);
  // The page pointer is taken by reference, so FTabProc or FTabPrograms is already set when the
  // next statement uses it as the parent of its frame.
  auto framePage = [this](const char *name, QWidget *&page) {
    page = new QWidget(FDesignPager);
    page->setObjectName(name);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
  };
  QVBoxLayout *procLayout = framePage("TabDesignProc", FTabProc);
  FProcDesign = new TFrameProcDesign(FTabProc);
  FProcDesign->setObjectName("FrameProcDesign1");
  procLayout->addWidget(FProcDesign);
  QVBoxLayout *progLayout = framePage("TabDesignPrograms", FTabPrograms);
  FProgLib = new TFrameProgLib(FTabPrograms);
  FProgLib->setObjectName("FrameProgLib1");
  progLayout->addWidget(FProgLib);
  FProcDesign->OnImportTasks = [this] {
    // The library window is handed over later by SetLibraryWindow. The QPointer is null until then
    // and again once that window is destroyed, so it is tested at the time of the call.
    if (!FLibraryWindow) return;
    FLibraryWindow->show();
    FLibraryWindow->raise();
    FLibraryWindow->activateWindow();
  };
  FProcDesign->SetProgramPopup([this](TZQRProgram *program, bool editable) {
    // Looked up at the time of the call, so a pop-up set later takes over, and the library page's
    // own serves again if that one is destroyed.
    TProgPopup *popup = FProgPopup ? FProgPopup.data() : FProgLib->ProgPopup();
    return editable ? popup->EditProgram(program) : popup->ViewProgram(program);
  });
  FTabRes = new QWidget(FDesignPager);
  FTabRes->setObjectName("TabDesignRes");
  auto *resLayout = new QVBoxLayout(FTabRes);
  resLayout->setContentsMargins(0, 0, 0, 0);
  FResMgr = new TFrameResMgr(FTabRes);
  resLayout->addWidget(FResMgr);
  FDesignPager->addTab(FTabProc, "Processes");
  FDesignPager->addTab(FTabPrograms, "Programs");
  FDesignPager->addTab(FTabRes, "Resources");
  SetDesignWidget(FDesignPager);
  FMonitor = new TFrameZavroClient(this);
  SetLiveWidget(FMonitor);

  FErrorCount = new QLabel(this);
  FErrorCount->setObjectName("lErrorCount");
  FErrorCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  ErrorPanelTools()->addWidget(FErrorCount);
  if (QToolButton *check = CheckButton())
    check->setToolTip("Click here to recheck the model for errors and inconsistencies (CTRL+F9)");

  // The pages are activated as they show (ActivateFrame), not as the focus
  // moves between them and the error panel.
  for (TZQRFrame *page : {static_cast<TZQRFrame *>(FProcDesign), static_cast<TZQRFrame *>(FProgLib),
                          static_cast<TZQRFrame *>(FResMgr), static_cast<TZQRFrame *>(FMonitor)})
    page->SetActivatedByHost(true);
  BuildRunMenu();
  // Connected after the tabs are added, because the first tab added becomes the current one and
  // would otherwise run DesignPageChanged during construction.
  connect(FDesignPager, &QTabWidget::currentChanged, this, Guarded([this](int index) { DesignPageChanged(index); }));
  if (TAppEv *ev = TAppEv::Instance()) ev->AddUpdateHandler(this, [this] { UpdateRunActions(); });
  // Dialogs opened while no window is active belong to this one.
  SetMainDialogOwner(this);
  // Stays last: the overrides below use FMonitor, FResMgr and the other frames without a null
  // check, so nothing that may reach them can run before the frames exist.
  Initialize();
}

TFullForm::~TFullForm() {
  // The frames stop listening before the models go; the monitor's session
  // and listener go with it, before the live model.
  FResMgr->SetRoot(nullptr);
  FResMgr->SetModel(nullptr);
  FProcDesign->Deactivate();
  FProcDesign->SetRoot(nullptr);
  FProgLib->Deactivate();
  FProgLib->SetRoot(nullptr);
  // Left to the base class destructors, this child widget would go after FLive, which is a member
  // and is destroyed before them. Deleting a child also takes it off its parent's list, so it is
  // not deleted twice.
  delete FMonitor;
  FMonitor = nullptr;
}

void TFullForm::SetLibraryWindow(TProgLibEditForm *window) { FLibraryWindow = window; }
TProgLibEditForm *TFullForm::LibraryWindow() const { return FLibraryWindow; }
void TFullForm::SetProgramPopup(TProgPopup *popup) { FProgPopup = popup; }

TZQRDataModel *TFullForm::DesignModel() const { return FDesign; }

std::unique_ptr<TDataXML> TFullForm::CreateDocument() {
  FLive = std::make_unique<TZQRLiveDataModel>();
  FMonitor->SetRootData(FLive->Root());
  AttachDocument(FLive.get());
  FLive->Refresh();
  // Set after the live model is attached and refreshed, so those steps cannot call LiveModelReset
  // while the design model is still to be made.
  FLive->OnNewDocument = [this](TZQRDataModel *, TRootDataObject *) { LiveModelReset(); };
  auto design = std::make_unique<TZQRDataModel>();
  // Ownership goes to the caller with the return value; FDesign is a plain pointer, valid as long
  // as that document lives.
  FDesign = design.get();
  FResMgr->SetModel(FDesign);
  FProcDesign->SetModel(FDesign);
  FProgLib->SetModel(FDesign);
  return design;
}

// The XML and generated views belong to neither side, so they follow the one shown last: the live
// model after ShowLive, the design after ShowDesign.
TDataXML *TFullForm::GetDocument() {
  TDataXML *design = TFormXML::GetDocument();
  switch (ViewMode()) {
  case vmLive: return FLive.get();
  case vmXML:
  case vmGenerated: return FMonitorLast ? FLive.get() : design;
  default: return design;
  }
}

void TFullForm::BuildRunMenu() {
  QMenu *run = InsertMenu("&Run");
  run->setObjectName("M_Run");
  // The names given here are the ones that UpdateRunActions, ShowDesign, ShowLive and ApplyOptions
  // pass to Action, so both sides must change together. The action is added to the window as well
  // as to the menu, which ties its shortcut to the window.
  auto add = [this, run](const char *name, const QString &caption, const QKeySequence &keys, std::function<void()> f) {
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    if (!keys.isEmpty()) a->setShortcut(keys);
    connect(a, &QAction::triggered, this, Guarded(std::move(f)));
    addAction(a);
    run->addAction(a);
    return a;
  };
  add("A_RunCheck", "Check all", QKeySequence(Qt::CTRL | Qt::Key_F9), [this] { RunCheck(); });
  add("A_RunCompile", "Compile all", {}, [this] { RunCompile(); });
  run->addSeparator();
  add("A_CompileOne", "Compile", {}, [this] { CompileOne(); });
  add("A_Run", "Run", {}, [this] { Run(); });
  run->addSeparator();
  add("A_CompileBatch", "Compile files...", {}, [this] { CompileBatch(); });
}

std::unique_ptr<TDataObject> TFullForm::CurrentProcess() const { return FProcDesign->CurrentProcess(); }

// Runs as an update handler, so the captions follow the designer: with a process named Order they
// read "Compile Order" and "Start Order". Without a process they fall back to the bare verb and
// the actions are disabled.
void TFullForm::UpdateRunActions() {
  std::unique_ptr<TDataObject> process = CurrentProcess();
  const QString name = process ? QString::fromStdString(process->Str("NAME")) : QString();
  if (QAction *a = Action("A_CompileOne")) {
    a->setText(process ? "Compile " + name : "Compile");
    a->setEnabled(process != nullptr);
  }
  if (QAction *a = Action("A_Run")) {
    a->setText(process ? "Start " + name : "Start");
    a->setEnabled(process != nullptr);
  }
}

void TFullForm::ActivateFrame(QWidget *frame) {
  for (TZQRFrame *f : {static_cast<TZQRFrame *>(FProcDesign), static_cast<TZQRFrame *>(FProgLib),
                       static_cast<TZQRFrame *>(FResMgr), static_cast<TZQRFrame *>(FMonitor)})
    f->Deactivate();
  // The cast gives null for a null pointer and for a widget that is not a TZQRFrame; in both cases
  // the four frames stay inactive.
  if (auto *f = qobject_cast<TZQRFrame *>(frame)) f->Activate();
}

void TFullForm::DesignPageChanged(int index) {
  // The current tab can change while another mode is in view, and a design frame must not become
  // active then. ShowDesign makes up for it by calling this method with the current index.
  if (ViewMode() != vmDesign) return;
  // Repeats the order in which the constructor adds the tabs, so index 1 is the program library.
  // An index outside the array, such as -1 for no page, activates nothing.
  QWidget *frames[] = {FProcDesign, FProgLib, FResMgr};
  ActivateFrame(index >= 0 && index < 3 ? frames[index] : nullptr);
}

void TFullForm::ShowDesign() {
  FMonitorLast = false;
  TFormXML::ShowDesign();
  TRootDataObject *root = FDesign ? FDesign->Root() : nullptr;
  // ShowLive took the root away from these three frames, so they get it back before
  // DesignPageChanged activates one of them.
  FProcDesign->SetRoot(root);
  FResMgr->SetRoot(root);
  FProgLib->SetRoot(root);
  if (QAction *a = Action("A_RunCheck")) a->setEnabled(true);
  if (QAction *a = Action("A_RunCompile")) a->setEnabled(true);
  DesignPageChanged(FDesignPager->currentIndex());
}

void TFullForm::ShowLive() {
  FMonitorLast = true;
  TFormXML::ShowLive();
  if (QAction *a = Action("A_RunCheck")) a->setEnabled(false);
  if (QAction *a = Action("A_RunCompile")) a->setEnabled(false);
  FMonitor->SetRootData(FLive ? FLive->Root() : nullptr);
  // The current process comes from the designer, so it is read before the designer loses its root
  // below. The start request is cleared even when there is no process, so it cannot start
  // something on a later visit.
  if (std::unique_ptr<TDataObject> process = CurrentProcess())
    FMonitor->ShowAddress(process->Str("NAME"), FStartRequested);
  FStartRequested = false;
  FMonitor->UpdatePages();
  FResMgr->SetRoot(nullptr);
  FProcDesign->SetRoot(nullptr);
  FProgLib->SetRoot(nullptr);
  ActivateFrame(FMonitor);
}

bool TFullForm::ErrorPanelInMode(int mode) const { return mode != vmLive; }

void TFullForm::ShowXML() {
  TFormXML::ShowXML();
  ActivateFrame(nullptr);
}

void TFullForm::ShowGenerated() {
  TFormXML::ShowGenerated();
  ActivateFrame(nullptr);
}

void TFullForm::PlaceOnScreen() {
  // The window starts centred on its screen, large enough for the designer's
  // tool bar; a placement stored in the settings replaces this.
  QScreen *screen = this->screen();
  if (!screen) return;
  const QRect free = screen->availableGeometry();
  // At most 1200 x 820 and nine tenths of the free area, but not below the minimum size hint. A
  // free area of 1000 x 800 gives 900 x 720, placed 50 and 40 in from its corner.
  const QSize size = QSize(1200, 820).boundedTo(free.size() * 0.9).expandedTo(minimumSizeHint());
  resize(size);
  move(free.x() + (free.width() - size.width()) / 2, free.y() + (free.height() - size.height()) / 2);
}

void TFullForm::AfterFirstShow() {
  SetTitle("Kelda");
  if (QAction *a = Action("A_HelpWWW")) a->setText("Kelda homepage");
  if (QAction *a = Action("A_HelpContent")) a->setText("Kelda Help...");
  FDesignPager->setTabText(FDesignPager->indexOf(FTabProc), "Composite Services");
  FDesignPager->setTabText(FDesignPager->indexOf(FTabPrograms), "Basic Services");
  FStartRequested = false;
  FResMgr->CreateActions();
  FProcDesign->CreateController();
  FProcDesign->WireFrames(MenuBar());
  FProgLib->CreateActions();
  FProgLib->OnPickFile = [this](std::string &fileName) { return PickOpenFile(GetFileFilter(), fileName); };
  FProgLib->OnShowProcess = [this](TFrameProgLib *, const std::string &name) { ShowLibraryProcess(name); };
  // Follows the making of the controllers and actions, because it hands the frames their root and
  // activates one of them. ShowLive below follows the monitor's setup in the same way.
  ShowDesign();
  FMonitor->CreateActions();
  FMonitor->OnOpenFile = PickOpenFileCallback();
  // Start asks for the input values and options in the start-process dialog.
  FMonitor->SetStartDialog([](TZQRLiveTemplate &tmpl, TMonitorStartRequest &request) {
    TFormStartP *dialog = FormStartP();
    return dialog && dialog->Run(tmpl, request);
  });
  ShowLive();
  PlaceOnScreen();
  TFormXML::AfterFirstShow();
  // ShowLive has just set this flag; clearing it makes the XML and generated views start with the
  // design model.
  FMonitorLast = false;
  if (QToolButton *check = CheckButton()) {
    // Drops the connections that lead from the button to this window, so that a click does not run
    // an earlier handler besides RunCheck.
    check->disconnect(this);
    connect(check, &QToolButton::clicked, this, Guarded([this] { RunCheck(); }));
  }
  if (QAction *exportButton = ExportButton()) exportButton->setVisible(false);
}

void TFullForm::ApplyOptions() {
  TFormXML::ApplyOptions();
  MainPager()->setTabVisible(MainPager()->indexOf(TabLive()), true);
  // One flag works both ways: when set, Run, Compile all and Compile are visible, while the
  // Resources tab and its tool are hidden and loading processes in the monitor is disabled. When
  // clear, all of these are reversed. Check all and the compiling of files stay in both editions.
  const bool kelda = GetOptions()->GetVDREnabled();
  for (const char *name : {"A_Run", "A_RunCompile", "A_CompileOne"})
    if (QAction *a = Action(name)) a->setVisible(kelda);
  // Hiding the tab that is current makes the pager select another, which comes back through
  // DesignPageChanged.
  FDesignPager->setTabVisible(FDesignPager->indexOf(FTabRes), !kelda);
  if (QAction *a = Action("A_ToolRMG")) a->setVisible(!kelda);
  FMonitor->LoadProcessesAction()->setEnabled(!kelda);
  SetTitle(kelda ? "Kelda" : "Korvalde");
  SetApplicationTitle(kelda ? "Kelda v1.72 20050106" : "Korvalde");
}

void TFullForm::ShowTool(int tool) {
  switch (tool) {
  case 0: FDesignPager->setCurrentWidget(FTabProc); break;
  case 1: FDesignPager->setCurrentWidget(FTabPrograms); break;
  case 2: FDesignPager->setCurrentWidget(FTabRes); break;
  // Run passes 3, which ends here and leaves the design page as it was.
  default: break;
  }
}

void TFullForm::ShowLibraryProcess(const std::string &name) {
  ShowTool(0);
  FProcDesign->ShowLibraryProcess(name);
}

void TFullForm::LiveModelReset() {
  // Running ShowLive again gives the monitor the root of the new document. In other modes nothing
  // is needed, because ShowLive reads the root afresh when it is next entered.
  if (ViewMode() == vmLive) ShowLive();
}

void TFullForm::RunCheck() {
  if (!FDesign) return;
  TZQRCheckerFacade &checker = ZQRCheckerFacade();
  checker.RunCheck(FDesign->Root());
  const std::string report = checker.GetReport();
  ShowErrors(report);
  // One line per finding.
  FErrorCount->setText(QString::number(CountReportLines(report)));
  // The panel and the count are updated on every run, but the message needs both an error and the
  // option, so findings that are not errors show in the panel alone.
  if (checker.HasErrors() && GetOptions()->GetShowCheckResults())
    GetUiPrompter()->Message(std::string(), checker.GetSummary(), TUiIcon::Warning);
}

// The three compile commands end here; without a log an empty text goes to the panel.
void TFullForm::ShowCompileResult(bool hasLog, const std::string &log) { ShowErrors(hasLog ? log : std::string()); }

void TFullForm::RunCompile() {
  TFormCompiler *compiler = FormCompiler();
  if (!compiler || !FDesign) return;
  compiler->Run(FDesign->Root());
  ShowCompileResult(compiler->HasLog(), compiler->GetLog().toStdString());
}

void TFullForm::CompileOne() {
  TFormCompiler *compiler = FormCompiler();
  std::unique_ptr<TDataObject> process = CurrentProcess();
  if (!compiler || !FDesign || !process) return;
  // The second argument limits the run to one process. It is lent for the call, and the local
  // pointer frees it when the method ends.
  compiler->Run(FDesign->Root(), process.get());
  ShowCompileResult(compiler->HasLog(), compiler->GetLog().toStdString());
}

void TFullForm::CompileBatch() {
  TFormCompiler *compiler = FormCompiler();
  if (!compiler) return;
  TFileDialogOptions options;
  options.Title = "Select Files to compile";
  options.Filter = GetFileFilter();
  std::vector<std::string> files;
  if (!GetUiPrompter()->OpenFiles(options, files) || files.empty()) return;
  // The files stand in for the model, so this command needs no design document, unlike the other
  // two.
  compiler->Run(nullptr, nullptr, &files);
  ShowCompileResult(compiler->HasLog(), compiler->GetLog().toStdString());
}

void TFullForm::Run() {
  if (!GetErrors().empty()) return;
  // Set before the mode changes, because ShowLive passes the flag on and then clears it. Set
  // afterwards, it would wait for the next visit to the monitor.
  FStartRequested = true;
  SetViewMode(vmLive);
  ShowTool(3);
}

void TFullForm::ExportJava() {
  if (!FDesign) return;
  TZQRJCompiler compiler;
  compiler.SetRoot(FDesign->Root());
  MemoZQR()->setPlainText(QString::fromStdString(compiler.Compile()));
}

void TFullForm::closeEvent(QCloseEvent *event) {
  // Starts as false and is set back to false on an exception, so a save that fails keeps the
  // window open. The exception is caught here because it must not pass through Qt's event
  // handling.
  bool may = false;
  try {
    may = QuerySave();
    // The library window's document is not lost either.
    if (may && FLibraryWindow) may = FLibraryWindow->QuerySave();
  } catch (const std::exception &e) {
    ReportException(e.what());
    may = false;
  }
  if (!may) {
    event->ignore();
    return;
  }
  event->accept();
  // Startup turns off quitting with the last closed window, so accepting the event alone would not
  // end the program.
  EndApplication();
}
