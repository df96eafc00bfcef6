#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "gui_helpers.h"
#include "model/base/dbg.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrprogram.h"
#include "qt/formpopuplist.h"
#include "qt/formprompthistory.h"
#include "qt/framegrid.h"
#include "qt/framelister.h"
#include "qt/spinedit.h"
#include "shell/frameproglib.h"
#include "shell/progframes.h"
#include "ui_fixture.h"

namespace {

// A window with Edit and View menus holding the library page on a new document.
struct TLibHost {
  TLibHost() {
    RegisterDataClasses();
    Model.New();
    auto *l = new QVBoxLayout(&Window);
    Menu = new QMenuBar(&Window);
    Menu->addMenu("&Edit");
    Menu->addMenu("&View");
    l->setMenuBar(Menu);
    Page = new TFrameProgLib(&Window);
    l->addWidget(Page);
    Page->SetMainMenu(Menu);
    Page->CreateActions();
    Page->SetRoot(Model.Root());
    // Records each process name the page asks to have shown, so a test can check both the name and
    // how often the request came.
    Page->OnShowProcess = [this](TFrameProgLib *, const std::string &name) { Shown.push_back(name); };
    Window.resize(900, 600);
    Window.show();
    Page->Activate();
    // Lets pending show and layout events run first, since the click helpers take their positions
    // from cell geometry.
    QCoreApplication::processEvents();
  }
  // Takes the menu by position, 0 for Edit and 1 for View in the order the constructor adds them.
  // Hidden actions are left out, so the expected lists describe what a user would see, with "-"
  // for a visible separator.
  QStringList MenuItems(int menu) const {
    QStringList out;
    for (QAction *a : Menu->actions()[menu]->menu()->actions())
      if (a->isVisible()) out << (a->isSeparator() ? QString("-") : a->text());
    return out;
  }
  TFrameTheList *List() const { return Page->FLProgs()->TheList(); }
  QStringList ListNames() const {
    QStringList out;
    for (int i = 0; i < List()->Count(); ++i) out << QString::fromStdString(List()->CellTexts(i)[0]);
    return out;
  }
  // The list index is first turned into a grid row and column, because the layout decides where an
  // item sits. The event goes to the viewport, which is the widget that receives mouse input in a
  // Qt item view.
  void ClickItem(int index, bool doubleClick = false) {
    int row = 0, column = 0;
    ThumbCellOf(List()->Layout(), index, row, column);
    QPoint at = List()->DGrid()->CellRect(row, column).center();
    if (doubleClick) QTest::mouseDClick(List()->DGrid()->viewport(), Qt::LeftButton, {}, at);
    else QTest::mouseClick(List()->DGrid()->viewport(), Qt::LeftButton, {}, at);
  }
  // Types a cell of a grid (row from 1) and finishes with Enter.
  static void TypeCell(TFrameGrid *grid, int column, int row, const QString &text) {
    QTableView *v = grid->DGrid();
    v->setFocus();
    // Callers count rows from 1 and the Qt model from 0, so row 2 becomes model row 1.
    v->setCurrentIndex(v->model()->index(row - 1, column));
    // The first character opens the cell editor and the rest is typed into it: "count" is sent as
    // "c" to the view and "ount" to the line edit.
    QTest::keyClicks(v, text.left(1));
    QLineEdit *editor = nullptr;
    // Looks for a visible line edit because one that has been closed may still exist as a child
    // until Qt deletes it.
    for (QLineEdit *e : v->viewport()->findChildren<QLineEdit *>())
      if (e->isVisible()) editor = e;
    // A failed ASSERT leaves only this helper, not the calling test, and it needs a function
    // returning void.
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, text.mid(1));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();  // the commit is queued
  }
  // Members are destroyed in reverse order, so Window, which owns Menu and Page as Qt children,
  // goes first while Model and Ui still exist. Keep Window declared after them.
  TScriptedUi Ui;
  TZQRDataModel Model;
  QWidget Window;
  QMenuBar *Menu;
  TFrameProgLib *Page;
  std::vector<std::string> Shown;
};

// The import tool's settings for one test, put back afterwards.
struct TImportSettings {
  TImportSettings() {
    // The options object is shared by the whole process, so the old values are read before they
    // are replaced.
    TOptionsDataObject *o = GetOptions();
    OldJdk = o->GetJavacPath();
    OldDir = o->GetVDRDir();
    OldCp = o->GetVDRClassPath();
    // The process id keeps parallel runs apart, and the blank in the folder name makes each path
    // passed to the tool contain one.
    Dir = std::filesystem::temp_directory_path() / ("vdr proglib " + std::to_string(getpid()));
    std::filesystem::create_directories(Dir / "lib");
    o->SetJavacPath(std::string(VDR_SOURCE_DIR) + "/standin/tools/fake-jdk");
    o->SetVDRDir(Dir.string());
    o->SetVDRClassPath((Dir / "lib" / "vdr.jar").string());
    Wsdl = Dir / "calc service.wsdl";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before an import reads it. It holds two operations, Add with a body and Sub self-closed.
    std::ofstream(Wsdl) << "<definitions name=\"Calc\"><portType name=\"P\">\n"
                           "<operation name=\"Add\"><input/></operation><operation name=\"Sub\"/>\n"
                           "</portType></definitions>\n";
  }
  ~TImportSettings() {
    TOptionsDataObject *o = GetOptions();
    o->SetJavacPath(OldJdk);
    o->SetVDRDir(OldDir);
    o->SetVDRClassPath(OldCp);
    // With an error code, remove_all reports a failed removal without throwing a filesystem error
    // out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
    // Cleared even when the test never set it, which is harmless, so that a delay cannot leak into
    // a later test.
    unsetenv("FAKE_JAVA_DELAY");
  }
  std::string OldJdk, OldDir, OldCp;
  std::filesystem::path Dir, Wsdl;
};

// Reads the first run of digits and ignores what follows, so "X12" gives 12. Text without digits
// gives -1.
int LibOIDNumber(const std::string &oid) {
  size_t i = oid.find_first_of("0123456789");
  return i == std::string::npos ? -1 : std::stoi(oid.substr(i));
}

// One host is carried through all the steps, so each step builds on the document left by the one
// before. Reordering them changes the expected names and counts.
TEST(ProgramLibrary, EndToEnd) {
  TLibHost h;
  EXPECT_EQ(h.MenuItems(0), QStringList({"Generate Process Wrapper", "-", "Import Programs from WSDL URL", "Select All",
                                         "Delete"}));
  EXPECT_EQ(h.MenuItems(1), QStringList({"-", "List on the left", "List on top"}));
  EXPECT_FALSE(h.Page->A_ImportUDDI()->isVisible());

  // New Program: listed, counted, shown.
  h.Page->A_NewProgram()->trigger();
  EXPECT_EQ(h.ListNames(), QStringList({"Program1"}));
  EXPECT_EQ(h.Page->FLProgs()->CountLabel()->text(), "1 item.");
  TProgFrame *editor = h.Page->ProgFrame1();
  EXPECT_EQ(editor->EProgName()->text(), "Program1");
  // Looks the first program up again by OID on each call, so no object pointer is held while the
  // document changes.
  auto program = [&h] { return As<TZQRProgram>(h.Model.ObjectForNode(h.Model.FindNodeByOID(
                            GetStrAttr(h.Model.DocumentElement().child("PROGRAMS").first_child(), "OID")))); };

  // Parameters typed into the input grid's empty row; the rows grow.
  TFrameGrid *in = editor->BlackBoxFrame1()->InBoxGrid();
  TLibHost::TypeCell(in, 0, 1, "count");
  QTest::keyClick(in->DGrid(), Qt::Key_Down);
  TLibHost::TypeCell(in, 0, 2, "limit");
  QTest::keyClick(in->DGrid(), Qt::Key_Down);
  // The grid shows 4 rows while the model stores 2 inputs, so the two counts must not be taken for
  // each other.
  EXPECT_EQ(in->RowCount(), 4);
  EXPECT_EQ(program()->ChildCount("INBOX"), 2);
  // Row 0 is "count"; Ctrl+Delete removes it and "limit" moves up to index 0.
  in->DGrid()->setCurrentIndex(in->DGrid()->model()->index(0, 0));
  QTest::keyClick(in->DGrid(), Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(program()->ChildCount("INBOX"), 1);
  EXPECT_EQ(program()->GetChildAttr("INBOX", "NAME", 0), "limit");

  // "SOAP" picked from the System choices of the access grid.
  TFrameGrid *access = editor->AccessGrid();
  access->DGrid()->setFocus();
  access->DGrid()->setCurrentIndex(access->DGrid()->model()->index(0, 1));
  QTest::keyClick(access->DGrid(), Qt::Key_Down);
  // Stops the test here if Down did not open the list, since the keys below are meant for the
  // pop-up.
  ASSERT_TRUE(access->PopupList()->isVisible());
  EXPECT_EQ(access->PopupList()->ListBox1()->count(), 6);
  QTest::keyClick(access->PopupList()->ListBox1(), Qt::Key_Return);
  EXPECT_EQ(program()->GetChildAttr("ACCESS", "SYS", 0), "SOAP");

  // Restart: "restart times:" 3.
  h.Ui.Runner.Queue([](QDialog &d) {
    EXPECT_EQ(d.windowTitle(), "Edit Restart");
    auto *frame = d.findChild<TFrameRestart *>();
    QTest::mouseClick(frame->Item(2), Qt::LeftButton);
    frame->ETimes()->SetValue(3);
    ClickDialogButton(d, "Ok");
  });
  QTest::mouseClick(editor->ERestart(), Qt::LeftButton);
  EXPECT_EQ(editor->ERestart()->text(), "3 times");
  EXPECT_EQ(program()->GetRestart(), 3);

  // The "Edit Program" pop-up with the editor hidden: rename, add a row, Cancel.
  const std::string before = h.Model.GetXML();
  h.Page->ShowProperties(false);
  EXPECT_EQ(h.Page->FLProgs()->Kind(), 1);
  h.ClickItem(0);
  h.Ui.Runner.Queue([](QDialog &d) {
    EXPECT_EQ(d.windowTitle(), "Edit Program");
    auto *frame = d.findChild<TProgFrame *>();
    frame->EProgName()->setFocus();
    frame->EProgName()->selectAll();
    QTest::keyClicks(frame->EProgName(), "Renamed");
    // Leaving the field finishes the edit (Enter would press Ok).
    frame->BlackBoxFrame1()->OutBoxGrid()->DGrid()->setFocus();
    EXPECT_EQ(frame->EProgName()->text(), "Renamed");
    TLibHost::TypeCell(frame->BlackBoxFrame1()->OutBoxGrid(), 0, 1, "result");
    ClickDialogButton(d, "Cancel");
  });
  int notified = 0;
  // Adds 1 only for a change notice that names no object. Exactly one is expected over the whole
  // dialog run, although a rename and a new row happen inside it.
  int id = h.Model.RegisterListener([&notified](int kind, TDataObject *o) { notified += kind == ntChanged && !o; });
  h.ClickItem(0, true);
  // The listener refers to a local counter, so it is removed as soon as the dialog is done.
  h.Model.UnregisterListener(id);
  EXPECT_EQ(h.Ui.Runner.Titles().back(), "Edit Program");
  EXPECT_EQ(h.Model.GetXML(), before);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(h.ListNames(), QStringList({"Program1"}));
  // The one input is "limit", left over from the deletion above.
  EXPECT_EQ(h.List()->CellTexts(0)[1], "1");  // inputs, read again after the undo
  h.Page->ShowProperties(true);
  EXPECT_EQ(editor->EProgName()->text(), "Program1");
  // A double click with the editor shown opens nothing.
  size_t dialogs = h.Ui.Runner.Titles().size();
  h.ClickItem(0, true);
  EXPECT_EQ(h.Ui.Runner.Titles().size(), dialogs);

  // Process wrapper twice: the second time asks to replace it.
  h.ClickItem(0);
  h.Page->A_GenWrapper()->trigger();
  EXPECT_EQ(h.Shown, std::vector<std::string>({"Test_Program1"}));
  h.Ui.Prompter.QueueAnswer(TUiAnswer::Yes);
  h.Page->A_GenWrapper()->trigger();
  ASSERT_FALSE(h.Ui.Prompter.Records().empty());
  EXPECT_EQ(h.Ui.Prompter.Records().back().Text,
            "Process \"Test_Program1\" already exists.\nWould you like to replace it?");
  EXPECT_EQ(h.Ui.Prompter.Records().back().Icon, TUiIcon::Warning);
  EXPECT_EQ(h.Shown.size(), 2u);
  // Shown has two entries by now, but the document must hold a single process of that name; a
  // wrapper added beside the old one would make this 2.
  int wrappers = 0;
  for (pugi::xml_node p : h.Model.DocumentElement().child("PROCS").children("PROC"))
    wrappers += GetStrAttr(p, "NAME") == "Test_Program1";
  EXPECT_EQ(wrappers, 1);

  // WSDL import through the fake tool, from a path with blanks.
  TImportSettings settings;
  // Read before the import, so the programs it adds can be shown to have received higher numbers
  // than those already in use.
  const int maxBefore = h.Model.GetMaxID();
  Dbg().Clear();
  h.Ui.Runner.Queue([&settings](QDialog &d) {
    auto *prompt = qobject_cast<TFormPromptHistory *>(&d);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(d.windowTitle(), "Import WSDL");
    prompt->SetText(QString::fromStdString("file://" + settings.Wsdl.string()));
    ClickDialogButton(d, "Ok");
    // The detail text is read straight after the click on Ok, so the import has to run to its end
    // within that click.
    EXPECT_FALSE(prompt->mDetail()->isHidden());
    QString detail = prompt->mDetail()->toPlainText();
    EXPECT_TRUE(detail.contains("Found operation Add")) << detail.toStdString();
    EXPECT_TRUE(detail.contains("Found operation Sub"));
  });
  h.Page->A_ImportWSDL()->trigger();
  QStringList names = h.ListNames();
  EXPECT_EQ(names, QStringList({"Program1", "Add", "Sub"}));
  for (pugi::xml_node p : h.Model.DocumentElement().child("PROGRAMS").children("PROGRAM")) {
    if (GetStrAttr(p, "NAME") == "Program1") continue;
    EXPECT_GT(LibOIDNumber(GetStrAttr(p, "OID")), maxBefore);
  }
  bool exec = false, output = false;
  // The log marks a started command with "Exec: " and a line of tool output with ">". A search
  // with rfind at position 0 is a starts-with test.
  for (const std::string &line : Dbg().Lines()) {
    exec |= line.rfind("Exec: ", 0) == 0 && line.find("WSDLtoQVL") != std::string::npos;
    output |= line == ">Found operation Add";
  }
  EXPECT_TRUE(exec);
  EXPECT_TRUE(output);
  EXPECT_EQ(GetOptions()->GetWSDLURL(), "file://" + settings.Wsdl.string());

  // List on top: the three-column list above the editor.
  h.Page->A_ListTop()->trigger();
  EXPECT_TRUE(h.Page->A_ListTop()->isChecked());
  EXPECT_FALSE(h.Page->A_ListLeft()->isChecked());
  EXPECT_EQ(h.List()->Columns().Titles(), (std::vector<std::string>{"Name", "# of Inputs", "# of Outputs"}));
  // A vertical QSplitter stacks its children, which puts the list above the editor; a horizontal
  // one sets them side by side.
  EXPECT_EQ(h.Page->Splitter1()->orientation(), Qt::Vertical);
  h.Page->A_ListLeft()->trigger();
  EXPECT_EQ(h.List()->Columns().Count(), 1);
  EXPECT_EQ(h.Page->Splitter1()->orientation(), Qt::Horizontal);
}

TEST(ProgramLibrary, ImportCannotBeStartedTwiceNorClosedWhileRunning) {
  TLibHost h;
  TImportSettings settings;
  setenv("FAKE_JAVA_DELAY", "1", 1);
  Dbg().Clear();
  bool checked = false;
  h.Ui.Runner.Queue([&](QDialog &d) {
    auto *prompt = qobject_cast<TFormPromptHistory *>(&d);
    prompt->SetText(QString::fromStdString(settings.Wsdl.string()));
    // Armed before Ok is clicked, because the click lasts as long as the import and the checks
    // must run within it. The callback also uses the local prompt by reference, so it must not
    // outlive this function.
    QTimer::singleShot(300, &d, [&] {
      checked = true;
      EXPECT_TRUE(h.Page->Importing());
      EXPECT_FALSE(prompt->BitBtn1()->isEnabled());
      EXPECT_FALSE(prompt->BitBtn2()->isEnabled());
      d.close();  // the close box
      QTest::keyClick(&d, Qt::Key_Escape);
      EXPECT_TRUE(d.isVisible());
      h.Page->ImportRun("-import");  // a second run is refused
    });
    ClickDialogButton(d, "Ok");
  });
  h.Page->A_ImportWSDL()->trigger();
  // Proves that the timer callback ran; without this the checks inside it could be skipped
  // unnoticed.
  EXPECT_TRUE(checked);
  EXPECT_FALSE(h.Page->Importing());
  // Counts started commands; the refused second run must leave no "Exec: " line, so the total
  // stays 1.
  int runs = 0;
  for (const std::string &line : Dbg().Lines()) runs += line.rfind("Exec: ", 0) == 0;
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(h.ListNames(), QStringList({"Add", "Sub"}));
}

TEST(ProgramLibrary, RegistryImportAndAFailingTool) {
  TLibHost h;
  TImportSettings settings;
  // The hidden registry import passes "-import" to the same tool.
  h.Page->A_ImportUDDI()->trigger();
  EXPECT_EQ(h.ListNames(), QStringList({"RegistryLookup"}));
  // A tool that fails leaves the document as it was; its message is logged.
  const std::string before = h.Model.GetXML();
  Dbg().Clear();
  // The settings never create this file, so the tool has nothing to read and its complaint reaches
  // the log with the ">" prefix.
  h.Page->ImportRun((settings.Dir / "missing.wsdl").string());
  EXPECT_EQ(h.Model.GetXML(), before);
  bool reported = false;
  for (const std::string &line : Dbg().Lines()) reported |= line.rfind(">Cannot read", 0) == 0;
  EXPECT_TRUE(reported);
}

TEST(ProgramLibrary, RestartDialogKeepsSelectionForUnknownValues) {
  TFormRestart form;
  TScriptedUi ui;
  ui.Runner.Queue([](QDialog &d) { ClickDialogButton(d, "Ok"); });
  // The same form serves all three runs, so the choice set here, number 1 for -1, is what the
  // unknown value -2 later leaves in place.
  EXPECT_EQ(form.Execute(-1), -1);
  EXPECT_EQ(form.FrameRestart1()->Choice(), 1);
  // -2 keeps "unlimited times"; OK then gives that choice's value.
  ui.Runner.Queue([](QDialog &d) { ClickDialogButton(d, "Ok"); });
  EXPECT_EQ(form.Execute(-2), -1);
  EXPECT_FALSE(form.FrameRestart1()->ETimes()->isEnabled());
  // Cancel returns the given value.
  EXPECT_EQ(form.Execute(5), 5);
  EXPECT_TRUE(form.FrameRestart1()->ETimes()->isEnabled());
}

} // namespace
