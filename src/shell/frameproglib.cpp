/*
 * Shows the document's programs in a list and the selected one in an editor, and adds programs or
 * test processes to the document. SetRoot binds the list, and each pick passes the selected
 * program on to the editor. CreateActions builds the menu entries that lead to the remaining
 * operations. An import starts from the prompt dialog, runs the external Java tool while GUI
 * events go on being processed, and then reads the tool's result file into the document;
 * FImporting guards against a second run meanwhile. The layout methods move the list between left
 * and top and can hide the editor.
 */
#include "frameproglib.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "generation/javatools.h"
#include "generation/runpiped.h"
#include "generation/vdrc.h"
#include "model/base/dbg.h"
#include "model/base/dispatcher.h"
#include "model/base/uiprompter.h"
#include "model/check/zqrchecker_facade.h"
#include "model/check/zqrchecker_refs.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrprogram.h"
#include "qt/formprompthistory.h"
#include "qt/framelister.h"
#include "qt/qtdispatcher.h"
#include "shell/progframes.h"

namespace {
// Keeps a dialog open while work started from it runs: the close box and
// Escape are refused.
class TBusyDialogFilter : public QObject {
public:
  // The flag is read through the pointer at each event, so the filter stays installed and acts
  // only while the flag is true.
  TBusyDialogFilter(QObject *parent, const bool *busy) : QObject(parent), FBusy(busy) {}
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (*FBusy) {
      if (event->type() == QEvent::Close) {
        // Returning true keeps the event from the dialog, and ignoring it tells Qt that the window
        // must stay open.
        event->ignore();
        return true;
      }
      // Escape reaches a dialog as a key press, not as a close event, so it needs its own test.
      if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) return true;
    }
    return QObject::eventFilter(watched, event);
  }

private:
  const bool *FBusy;  // the page's flag; the page outlives its dialog
};

// Shows the wait cursor for as long as the object lives, also when an exception leaves the scope.
// Qt stacks override cursors, so nested objects are fine as long as each one restores exactly
// once; a copy would restore twice.
class TWaitCursor {
public:
  TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor &) = delete;
  TWaitCursor &operator=(const TWaitCursor &) = delete;
};

std::vector<std::string> ToStrings(const QStringList &list) {
  std::vector<std::string> out;
  for (const QString &s : list) out.push_back(s.toStdString());
  return out;
}

QStringList ToQStrings(const std::vector<std::string> &list) {
  QStringList out;
  for (const std::string &s : list) out << QString::fromStdString(s);
  return out;
}
} // namespace

TFrameProgLib::TFrameProgLib(QWidget *parent) : TZQRFrame(parent) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FSplitter = new QSplitter(Qt::Horizontal, this);
  FSplitter->setObjectName("Splitter1");
  // Neither pane can be dragged down to nothing; hiding the editor is left to ShowProperties.
  FSplitter->setChildrenCollapsible(false);
  FList = new TFrameZQRLister(FSplitter);
  FList->setObjectName("FLProgs");
  FList->setMinimumWidth(100);
  FEditor = new TProgFrame(FSplitter);
  FEditor->setObjectName("ProgFrame1");
  FSplitter->addWidget(FList);
  FSplitter->addWidget(FEditor);
  // Index 1 is the editor, which takes the extra room when the window grows.
  FSplitter->setStretchFactor(1, 1);
  FSplitter->setSizes({180, 520});
  layout->addWidget(FSplitter);
}

TFrameProgLib::~TFrameProgLib() = default;

TProgPopup *TFrameProgLib::ProgPopup() {
  // FPopup is a QPointer: it turns null if the pop-up is destroyed, and the next call then makes a
  // new one.
  if (!FPopup) FPopup = new TProgPopup(this);
  return FPopup;
}

TFormPromptHistory *TFrameProgLib::PromptDialog() {
  if (!FPrompt) {
    FPrompt = new TFormPromptHistory(this);
    // The filter is a child of the dialog it watches and goes with it, so a dialog made anew gets
    // its own filter.
    FPrompt->installEventFilter(new TBusyDialogFilter(FPrompt, &FImporting));
  }
  return FPrompt;
}

void TFrameProgLib::SetRoot(const TDataObject *root) {
  FRoot.Set(root);
  if (root && root->Model()) SetModel(root->Model());
  // The list is bound first because ShowCurrent takes the program from the list's selection.
  FList->SetDataObject(root);
  ShowCurrent();
}

void TFrameProgLib::ShowCurrent() {
  TDataObjectPtr program = FList->GetSelectedObject();
  FEditor->SetProgram(program.get());
}

void TFrameProgLib::CreateActions() {
  // A second call would add every action and separator again.
  if (FActionsMade) return;
  FActionsMade = true;
  FList->SetKind(0);
  FList->SetOnPick([this](TFrameLister *) { ShowCurrent(); });
  FList->SetOnDoubleClick([this](TFrameLister *, int) {
    // With the editor in place the program is already shown there, so the pop-up is only for the
    // list on its own. isHidden tests the editor's own state, not whether its window is on screen.
    if (!FEditor->isHidden()) return;
    TDataObjectPtr program = FList->GetSelectedObject();
    // The wrapper may be detached afterwards (Cancel undoes); it is not used again.
    if (program) ProgPopup()->EditProgram(program.get());
  });
  FList->AddSelectAllAction();

  TFrameActionDef def;
  def.Name = "A_NewProgram";
  def.Caption = "New Program";
  def.Execute = [this] { NewProgram(); };
  def.Update = [this](QAction *a) { a->setEnabled(!FEditor->EProgName()->text().isEmpty()); };
  FNew = AddFrameAction(def);

  // Resetting the definition keeps the Menu, Update and Checkable values of one action from
  // carrying over into the next.
  def = {};
  def.Name = "A_GenWrapper";
  def.Caption = "Generate Process Wrapper";
  def.Menu = "Edit";
  def.Execute = [this] { GenerateWrappers(); };
  def.Update = [this](QAction *a) { a->setEnabled(!FList->IsSelectionEmpty()); };
  FWrap = AddFrameAction(def);

  def = {};
  def.Name = "A_EditSep";
  def.Menu = "Edit";
  AddFrameAction(def)->setSeparator(true);

  def = {};
  def.Name = "A_ImportUDDI";
  def.Caption = "Import Programs from UDDI Registry";
  def.Execute = [this] {
    TWaitCursor wait;
    ImportRun("-import");
  };
  FUddi = AddFrameAction(def);
  // The action is made but kept out of sight; its handler passes "-import" where the WSDL import
  // passes a URL.
  FUddi->setVisible(false);

  def = {};
  def.Name = "A_ImportWSDL";
  def.Caption = "Import Programs from WSDL URL";
  def.Menu = "Edit";
  def.Execute = [this] { ImportWSDL(); };
  FWsdl = AddFrameAction(def);

  def = {};
  def.Name = "A_ViewSep";
  def.Menu = "View";
  AddFrameAction(def)->setSeparator(true);

  def = {};
  def.Name = "A_ListLeft";
  def.Caption = "List on the left";
  def.Menu = "View";
  def.Checkable = true;
  def.Execute = [this] { ListOnLeft(); };
  FLeft = AddFrameAction(def);
  FLeft->setChecked(true);

  def = {};
  def.Name = "A_ListTop";
  def.Caption = "List on top";
  def.Menu = "View";
  def.Checkable = true;
  def.Execute = [this] { ListOnTop(); };
  FTop = AddFrameAction(def);

  FList->AddDeleteAction();
  FList->AddToolButton(FNew);
  FNew->setEnabled(!FEditor->EProgName()->text().isEmpty());
}

void TFrameProgLib::Activate() {
  TZQRFrame::Activate();
  FList->Activate();
}

void TFrameProgLib::Deactivate() {
  TZQRFrame::Deactivate();
  FList->Deactivate();
}

void TFrameProgLib::NewProgram() {
  // The root is looked up at the time of use; without a document nothing is made.
  TDataObjectPtr root = FRoot.Resolve();
  if (!root) return;
  std::unique_ptr<TZQRProgram> program;
  {
    // The block closes the undo step before the notification and the selection below.
    TUndoStep step(root->Model());
    program = ZQRDataFactory().NewProgram(root.get());
  }
  if (!program) return;
  // Its name came after the notification of the new element.
  program->NotifyChanged();
  FEditor->SetProgram(program.get());
  FList->SelectNamed(program.get());
}

void TFrameProgLib::GenerateWrappers() {
  TDataModel *model = Model();
  if (!model) return;
  std::string last;
  {
    // Every wrapper made, and every replacement, is one step.
    TUndoStep step(model);
    ForEachListObject(
        FList->TheList()->GetSelection(), model,
        [&last](TDataObjectPtr &object) {
          auto *program = dynamic_cast<TZQRProgram *>(object.get());
          if (!program) return;
          std::string name;
          try {
            // The first attempt passes an empty name and takes the resulting one back through the
            // same variable.
            ZQRCheckerFacade().MakeTestProcess(program, name);
            last = name;
          } catch (const EZQRChecker &e) {
            // A failure is treated as a name clash only if the process really exists: for a
            // program "Pay" the PROCS element is searched for a PROC named "Test_Pay". If there is
            // none, the error had another cause and is thrown on, which ends the whole run.
            std::string wanted = "Test_" + program->GetName();
            bool exists = false;
            for (pugi::xml_node p : program->Model()->DocumentElement().child("PROCS").children("PROC"))
              if (GetStrAttr(p, "NAME") == wanted) exists = true;
            if (!exists) throw;
            // Any answer but Yes skips just this program, since the return leaves only the lambda;
            // the rest of the selection is still handled.
            if (GetUiPrompter()->Ask(std::string(), std::string(e.what()) + "\nWould you like to replace it?",
                                     TUiButtons::YesNo, TUiIcon::Warning) != TUiAnswer::Yes)
              return;
            name = wanted;
            ZQRCheckerFacade().MakeTestProcess(program, name);
            last = name;
          }
        },
        this);
  }
  // Nothing was made, so the former LastWrapper stays and no process is shown. After several
  // programs, the last wrapper made is the one shown.
  if (last.empty()) return;
  FLastWrapper = last;
  if (OnShowProcess) OnShowProcess(this, last);
}

void TFrameProgLib::ImportWSDL() {
  TFormPromptHistory *d = PromptDialog();
  d->setWindowTitle("Import WSDL");
  d->SetPrompt("Enter an URL to a WSDL description");
  TOptionsDataObject *options = GetOptions();
  d->SetText(options ? QString::fromStdString(options->GetWSDLURL()) : QString());
  d->SetHistory(options ? ToQStrings(options->GetWSDLHistory()) : QStringList());
  // The import itself starts from this handler; this method only fills the dialog and opens it.
  d->SetOkHandler([this] { ImportOk(); });
  d->Execute();
}

void TFrameProgLib::ImportOk() {
  if (FImporting) return;
  TFormPromptHistory *d = PromptDialog();
  std::string url = d->GetText().toStdString();
  if (TOptionsDataObject *options = GetOptions()) {
    // The URL and the history are stored before the run, so they are kept even if the import
    // fails.
    options->SetWSDLURL(url);
    std::vector<std::string> history = ToStrings(d->GetHistory());
    options->AddToRecentList(history, url);
    options->SetWSDLHistory(history);
    d->SetHistory(ToQStrings(history));
    d->SetText(QString::fromStdString(url));
  }
  TWaitCursor wait;
  ImportRun(url);
}

void TFrameProgLib::SetImportBusy(bool busy) {
  FImporting = busy;
  if (!FPrompt) return;
  FPrompt->BitBtn1()->setEnabled(!busy);
  FPrompt->BitBtn2()->setEnabled(!busy);
  if (FWsdl) FWsdl->setEnabled(!busy);
  if (FUddi) FUddi->setEnabled(!busy);
}

void TFrameProgLib::ImportRun(const std::string &argument) {
  if (FImporting) return;
  auto root = FRoot.ResolveAs<TRootDataObject>();
  if (!root) return;
  SetImportBusy(true);
  // Clears the busy state on every way out, including the exception thrown below for a missing
  // folder.
  struct TDone {
    TFrameProgLib *Frame;
    ~TDone() { Frame->SetImportBusy(false); }
  } done{this};

  TJavaSettings settings = JavaSettingsFromOptions(GetOptions());
  std::string temp = JavaTools::TempDir(settings);
  std::error_code ec;
  // The error code is not examined: an existing folder is fine too, so is_directory below decides
  // whether the folder can be used.
  std::filesystem::create_directories(temp, ec);
  if (!std::filesystem::is_directory(temp, ec)) throw std::runtime_error("I/O error: cannot create folder " + temp);
  std::string result = JavaTools::ImportResultFile(settings);
  // An earlier run's result must not be there to be mistaken for this one's.
  std::filesystem::remove(result, ec);

  // The arguments go to the tool as a list: paths with blanks stay whole.
  TJavaCommand command = JavaTools::ImportCommand(settings, argument, result, Model()->GetMaxID());
  Dbg().Log("Exec: " + command.Text);
  TRunPiped runner;
  command.ApplyTo(runner);
  runner.ReportErrors = true;
  // Events are processed during the run, so the dialog could be destroyed before the tool ends;
  // the QPointer then turns null and the lines still go to the log.
  QPointer<TFormPromptHistory> prompt = PromptDialog();
  auto line = [prompt](const std::string &text) {
    if (prompt) prompt->AddDetail(QString::fromStdString(text));
    Dbg().Log(">" + text);
  };
  TRunPipedLines lines;
  runner.OnOutput = [&](TRunPiped &, const std::string &chunk) { lines.Feed(chunk, line); };
  runner.OnError = [&](TRunPiped &, const std::string &text) { line(text); };
  // The runner hands its events to the GUI thread through the dispatcher.
  std::unique_ptr<TQtDispatcher> local;
  if (!GuiDispatcher()) local = std::make_unique<TQtDispatcher>(true);
  runner.Execute([](int ms) { QCoreApplication::processEvents(QEventLoop::AllEvents, ms); });
  // Hands over whatever is left in the collector once the last chunk has arrived.
  lines.Flush(line);
  local.reset();

  // The document may have been changed or unbound while events were processed, so the root is
  // resolved again. The undo step opens only now and covers just the reading of the result.
  root = FRoot.ResolveAs<TRootDataObject>();
  if (!root) return;
  TUndoStep step(root->Model());
  ZQRCheckerFacade().ImportPrograms(root.get(), result);
}

void TFrameProgLib::PlaceList(bool top, int size) {
  FSplitter->setOrientation(top ? Qt::Vertical : Qt::Horizontal);
  // The minimum of 100 applies only along the splitting direction; the other one is set back to 0
  // so that the former layout does not restrict the new one.
  if (top) {
    FList->setMinimumWidth(0);
    FList->setMinimumHeight(100);
  } else {
    FList->setMinimumHeight(0);
    FList->setMinimumWidth(100);
  }
  FList->SetKind(top ? 1 : 0);
  int total = top ? FSplitter->height() : FSplitter->width();
  size = std::max(100, size);
  // The editor gets what is left: with a width of 700, a size of 180 and a handle of 5 the panes
  // become 180 and 515. A splitter not yet laid out, or no larger than the list, keeps its sizes.
  if (total > size) FSplitter->setSizes({size, total - size - FSplitter->handleWidth()});
}

void TFrameProgLib::ListOnTop() { MoveList(true); }

void TFrameProgLib::ListOnLeft() { MoveList(false); }

void TFrameProgLib::MoveList(bool top) {
  // The list's present width becomes its height on top, and the other way.
  int size = top ? FList->width() : FList->height();
  // Both marks are set here, so picking the entry that is already checked, which toggles it off,
  // checks it again.
  FTop->setChecked(top);
  FLeft->setChecked(!top);
  PlaceList(top, size);
}

void TFrameProgLib::ShowProperties(bool on) {
  if (on == FPropertiesShown) return;
  FPropertiesShown = on;
  if (!on) {
    // Measured before the editor is hidden, because the list then spreads over the whole splitter.
    FListHeight = FList->height();
    FListWidth = FList->width();
    FEditor->hide();
    FSplitter->handle(1)->hide();
    if (FTop) FTop->setEnabled(false);
    if (FLeft) FLeft->setEnabled(false);
    FList->SetKind(1);
    return;
  }
  FEditor->show();
  FSplitter->handle(1)->show();
  if (FTop) FTop->setEnabled(true);
  if (FLeft) FLeft->setEnabled(true);
  // The layout chosen before hiding is read back from the action's mark; without actions the list
  // goes to the left. Only the saved measure along the splitting direction is needed.
  bool top = FTop && FTop->isChecked();
  PlaceList(top, top ? FListHeight : FListWidth);
}
