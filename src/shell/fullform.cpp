/*
 * Joins the design pages, the live monitor and the XML and generated views in one window over two
 * models. CreateDocument makes both: the live model stays owned here, the design model is handed
 * to the caller and kept only as a plain pointer. The Show methods bind the frames to the model in
 * view and activate at most one of them; FMonitorLast remembers which model the XML and generated
 * views belong to. The Run menu checks and compiles the design model or chosen files and puts the
 * outcome into the error panel. Run raises FStartRequested, which the next ShowLive uses up.
 */
#include "fullform.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "appev.h"
#include "client/frames/framezavroclient.h"
#include "generation/frames/compilerform.h"
#include "generation/zqrjcompiler.h"
#include "model/options_data.h"
#include "model/uiprompter.h"
#include "model/zqrchecker_facade.h"
#include "model/zqrlive.h"
#include "model/zqrmodel.h"
#include "model/zqrprocess.h"
#include "qt/vdrapplication.h"
#include "resmgrframe.h"

namespace {
QString gApplicationTitle = "Vindra";

// The lines of a report, a last line without its line feed included.
int CountReportLines(const std::string &text) {
  // Blank lines do not count, nor does a lone carriage return: "a\r\n\r\nb" gives 2.
  int lines = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start && !(end == start + 1 && text[start] == '\r')) ++lines;
    // After a last line without a line feed, end is the text's size, so start passes it and the
    // loop ends.
    start = end + 1;
  }
  return lines;
}

// A page of the design workspace that a later part of the program fills.
QWidget *ReservedPage(const QString &name, QWidget *parent) {
  auto *page = new QWidget(parent);
  page->setObjectName(name);
  auto *layout = new QVBoxLayout(page);
  auto *label = new QLabel(page);
  label->setObjectName(name + "Placeholder");
  label->setAlignment(Qt::AlignCenter);
  label->setEnabled(false);
  layout->addWidget(label);
  return page;
}
} // namespace

void SetApplicationTitle(const QString &title) { gApplicationTitle = title; }
QString ApplicationTitle() { return gApplicationTitle; }

TFullForm::TFullForm(QWidget *parent) : TFormXML(parent) {
  setObjectName("FullForm");
  FDesignPager = new QTabWidget(this);
  FDesignPager->setObjectName("DesignPager");
  FDesignPager->setTabPosition(QTabWidget::South);
  // Process designer: its frame takes this page.
  FTabProc = ReservedPage("TabDesignProc", FDesignPager);
  // The label is the page's only layout item, so index 0 reaches it; the static cast relies on
  // ReservedPage keeping it first.
  static_cast<QLabel *>(FTabProc->layout()->itemAt(0)->widget())->setText("Process designer");
  // Program library: its frame takes this page.
  FTabPrograms = ReservedPage("TabDesignPrograms", FDesignPager);
  static_cast<QLabel *>(FTabPrograms->layout()->itemAt(0)->widget())->setText("Program library");
  FTabRes = new QWidget(FDesignPager);
  FTabRes->setObjectName("TabDesignRes");
  auto *resLayout = new QVBoxLayout(FTabRes);
  resLayout->setContentsMargins(0, 0, 0, 0);
  FResMgr = new TFrameResMgr(FTabRes);
  resLayout->addWidget(FResMgr);
  // The order matters: DesignPageChanged takes index 2 for the resources page.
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

  BuildRunMenu();
  // Connected after the tabs are added, because the first addTab already emits currentChanged.
  connect(FDesignPager, &QTabWidget::currentChanged, this, Guarded([this](int index) { DesignPageChanged(index); }));
  if (TAppEv *ev = TAppEv::Instance()) ev->AddUpdateHandler(this, [this] { UpdateRunActions(); });
  // Comes last because CreateDocument uses FMonitor and FResMgr without testing them for null.
  Initialize();
}

TFullForm::~TFullForm() {
  // The frames stop listening before the models go; the monitor's session
  // and listener go with it, before the live model.
  FResMgr->SetRoot(nullptr);
  FResMgr->SetModel(nullptr);
  // Left to Qt, this child would be deleted only in the base destructor, after the member FLive is
  // already gone.
  delete FMonitor;
  FMonitor = nullptr;
}

TZQRDataModel *TFullForm::DesignModel() const { return FDesign; }

std::unique_ptr<TDataXML> TFullForm::CreateDocument() {
  FLive = std::make_unique<TZQRLiveDataModel>();
  FMonitor->SetRootData(FLive->Root());
  AttachDocument(FLive.get());
  FLive->Refresh();
  // Set after the first Refresh, so only later resets reach LiveModelReset.
  FLive->OnNewDocument = [this](TZQRDataModel *, TRootDataObject *) { LiveModelReset(); };
  auto design = std::make_unique<TZQRDataModel>();
  // The caller becomes the owner; FDesign is valid only as long as that document lives.
  FDesign = design.get();
  FResMgr->SetModel(FDesign);
  return design;
}

TDataXML *TFullForm::GetDocument() {
  TDataXML *design = TFormXML::GetDocument();
  // XML and generated views follow the side shown last: live then XML gives the live model, design
  // then XML the design model.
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
  // The object names are the keys by which UpdateRunActions, ApplyOptions and the Show methods
  // find these actions, so a renamed one would silently miss its updates.
  auto add = [this, run](const char *name, const QString &caption, const QKeySequence &keys, std::function<void()> f) {
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    if (!keys.isEmpty()) a->setShortcut(keys);
    connect(a, &QAction::triggered, this, Guarded(std::move(f)));
    // The window holds the action too, so its shortcut does not depend on the menu.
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

std::unique_ptr<TDataObject> TFullForm::CurrentProcess() const {
  // The process designer's current process, once its page is hosted.
  return nullptr;
}

// Puts the current process into the captions: for a process named Order they read "Compile Order"
// and "Start Order". Without a process both are plain and disabled.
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
  // Both frames are deactivated first, even the one about to be activated, so at most one is
  // active afterwards. A null frame, or a widget that is no TZQRFrame, leaves none active.
  for (TZQRFrame *f : {static_cast<TZQRFrame *>(FResMgr), static_cast<TZQRFrame *>(FMonitor)}) f->Deactivate();
  if (auto *f = qobject_cast<TZQRFrame *>(frame)) f->Activate();
}

void TFullForm::DesignPageChanged(int index) {
  // Page changes behind another view are ignored; ShowDesign calls this again with the page that
  // is then current.
  if (ViewMode() != vmDesign) return;
  ActivateFrame(index == 2 ? FResMgr : nullptr);
}

void TFullForm::ShowDesign() {
  FMonitorLast = false;
  TFormXML::ShowDesign();
  // ShowLive unbinds the resource frame, so its root is set again on each return.
  FResMgr->SetRoot(FDesign ? FDesign->Root() : nullptr);
  if (QAction *a = Action("A_RunCheck")) a->setEnabled(true);
  if (QAction *a = Action("A_RunCompile")) a->setEnabled(true);
  DesignPageChanged(FDesignPager->currentIndex());
}

void TFullForm::ShowLive() {
  FMonitorLast = true;
  TFormXML::ShowLive();
  // Check and compile work on the design model, so they are off from here on; ShowDesign turns
  // them on again.
  if (QAction *a = Action("A_RunCheck")) a->setEnabled(false);
  if (QAction *a = Action("A_RunCompile")) a->setEnabled(false);
  // The monitor gets its root before it is asked to show an address.
  FMonitor->SetRootData(FLive ? FLive->Root() : nullptr);
  if (std::unique_ptr<TDataObject> process = CurrentProcess())
    FMonitor->ShowAddress(process->Str("NAME"), FStartRequested);
  // A start request serves one visit only, and it is dropped even when there is no process;
  // otherwise a later switch to the live view would start again.
  FStartRequested = false;
  FMonitor->UpdatePages();
  FResMgr->SetRoot(nullptr);
  ActivateFrame(FMonitor);
}

void TFullForm::ShowXML() {
  TFormXML::ShowXML();
  // Neither frame is visible here, so both are deactivated.
  ActivateFrame(nullptr);
}

void TFullForm::ShowGenerated() {
  TFormXML::ShowGenerated();
  ActivateFrame(nullptr);
}

void TFullForm::AfterFirstShow() {
  SetTitle("Kelda");
  if (QAction *a = Action("A_HelpWWW")) a->setText("Kelda homepage");
  if (QAction *a = Action("A_HelpContent")) a->setText("Kelda Help...");
  FDesignPager->setTabText(FDesignPager->indexOf(FTabProc), "Composite Services");
  FDesignPager->setTabText(FDesignPager->indexOf(FTabPrograms), "Basic Services");
  FStartRequested = false;
  // Each frame gets its actions before the view that shows it is opened for the first time.
  FResMgr->CreateActions();
  ShowDesign();
  FMonitor->CreateActions();
  FMonitor->OnOpenFile = PickOpenFileCallback();
  ShowLive();
  TFormXML::AfterFirstShow();
  // ShowLive above has raised this; lowered again, the XML and generated views begin with the
  // design model.
  FMonitorLast = false;
  if (QToolButton *check = CheckButton()) {
    // Removes the button's former connections to this window, so that one click runs the check
    // once, through RunCheck and its error count.
    check->disconnect(this);
    connect(check, &QToolButton::clicked, this, Guarded([this] { RunCheck(); }));
  }
  if (QAction *exportButton = ExportButton()) exportButton->setVisible(false);
}

void TFullForm::ApplyOptions() {
  TFormXML::ApplyOptions();
  MainPager()->setTabVisible(MainPager()->indexOf(TabLive()), true);
  // One option switches between two sets of features: when on, run and compile appear and the
  // resources page and tool vanish; when off, the reverse.
  const bool kelda = GetOptions()->GetVDREnabled();
  for (const char *name : {"A_Run", "A_RunCompile", "A_CompileOne"})
    if (QAction *a = Action(name)) a->setVisible(kelda);
  // A hidden tab keeps its index, so the test for index 2 in DesignPageChanged still holds.
  FDesignPager->setTabVisible(FDesignPager->indexOf(FTabRes), !kelda);
  if (QAction *a = Action("A_ToolRMG")) a->setVisible(!kelda);
  FMonitor->LoadProcessesAction()->setEnabled(!kelda);
  SetTitle(kelda ? "Kelda" : "Korvalde");
  SetApplicationTitle(kelda ? "Kelda v1.72 20050106" : "Korvalde");
}

void TFullForm::ShowTool(int tool) {
  // Numbers 0 to 2 follow the tab order; others leave the page as it is, among them the 3 that Run
  // passes.
  switch (tool) {
  case 0: FDesignPager->setCurrentWidget(FTabProc); break;
  case 1: FDesignPager->setCurrentWidget(FTabPrograms); break;
  case 2: FDesignPager->setCurrentWidget(FTabRes); break;
  default: break;
  }
}

void TFullForm::ShowLibraryProcess(const std::string &name) {
  ShowTool(0);
  // The process designer selects the process of that name.
  (void)name;
}

void TFullForm::LiveModelReset() {
  // Binds the monitor to the reset model's root at once; in the other views this can wait, since
  // ShowLive sets the root on entry.
  if (ViewMode() == vmLive) ShowLive();
}

void TFullForm::RunCheck() {
  if (!FDesign) return;
  TZQRCheckerFacade &checker = ZQRCheckerFacade();
  checker.RunCheck(FDesign->Root());
  const std::string report = checker.GetReport();
  // The report is shown whatever the options say; they only govern the message box below. An empty
  // report gives a count of 0.
  ShowErrors(report);
  // One line per finding.
  FErrorCount->setText(QString::number(CountReportLines(report)));
  if (checker.HasErrors() && GetOptions()->GetShowCheckResults())
    GetUiPrompter()->Message(std::string(), checker.GetSummary(), TUiIcon::Warning);
}

// Without a log the panel gets an empty text, so findings of an earlier run do not stay.
void TFullForm::ShowCompileResult(bool hasLog, const std::string &log) { ShowErrors(hasLog ? log : std::string()); }

void TFullForm::RunCompile() {
  TFormCompiler *compiler = FormCompiler();
  if (!compiler || !FDesign) return;
  compiler->Run(FDesign->Root());
  ShowCompileResult(compiler->HasLog(), compiler->GetLog().toStdString());
}

void TFullForm::CompileOne() {
  TFormCompiler *compiler = FormCompiler();
  // Held in a local for the whole method, because the compiler gets only a plain pointer to it.
  std::unique_ptr<TDataObject> process = CurrentProcess();
  if (!compiler || !FDesign || !process) return;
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
  // Cancelling or choosing nothing leaves the error panel unchanged.
  if (!GetUiPrompter()->OpenFiles(options, files) || files.empty()) return;
  // The files stand on their own here: no root and no process are passed, so this works without a
  // design model. The list is a local and is only lent to the call.
  compiler->Run(nullptr, nullptr, &files);
  ShowCompileResult(compiler->HasLog(), compiler->GetLog().toStdString());
}

void TFullForm::Run() {
  // Nothing is started while the error panel's text is not empty.
  if (!GetErrors().empty()) return;
  // Must be raised before the switch, since ShowLive reads and clears it.
  FStartRequested = true;
  SetViewMode(vmLive);
  ShowTool(3);
}

void TFullForm::ExportJava() {
  if (!FDesign) return;
  TZQRJCompiler compiler;
  compiler.SetRoot(FDesign->Root());
  // The result is only put into the text box; no file is written here.
  MemoZQR()->setPlainText(QString::fromStdString(compiler.Compile()));
}

void TFullForm::closeEvent(QCloseEvent *event) {
  bool may = false;
  try {
    may = QuerySave();
    // The library window's document is not lost either.
    // (asked here once the library window is part of the window set)
  } catch (const std::exception &e) {
    // A failed save counts as a refusal: the window stays open and the document is kept.
    ReportException(e.what());
    may = false;
  }
  if (!may) {
    event->ignore();
    return;
  }
  event->accept();
  // Ends the event loop even if other windows are still open.
  QCoreApplication::exit(0);
}
