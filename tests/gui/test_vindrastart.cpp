// Vindra as a user starts it: the real start-up with a temporary settings
// file and the real JDK, the main window's Run menu on a document, the
// edition switch, the resource page's cluster wizard, and shut-down writing
// the windows' placements into the settings file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include "app/aboutform.h"
#include "app/fullform.h"
#include "app/startup.h"
#include "client/frames/consoleframe.h"
#include "client/frames/pecproxy.h"
#include "generation/frames/compilerform.h"
#include "generation/javatools.h"
#include "gui_helpers.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrprogram.h"
#include "model/zqr/zqrview.h"
#include "qt/appev.h"
#include "qt/dbgwindow.h"
#include "qt/framelister.h"
#include "qt/spinedit.h"
#include "screenshots.h"
#include "shell/formoptions.h"
#include "shell/formproglibedit.h"
#include "shell/framepackagetree.h"
#include "shell/frameprocdesign.h"
#include "shell/frameproglib.h"
#include "shell/resframe.h"
#include "shell/resmgrframe.h"
#include "shell/wizclusterform.h"
#include "ui_fixture.h"
#include "vindra_fixture.h"
#include "views/framecontrolflow.h"
#include "views/viewpaintbox.h"

namespace fs = std::filesystem;

namespace {

// One process with two tasks, with nothing for the check to report.
const char *const CleanStartDoc =
    R"x(<ZQR VER="1.0" MAXID="100"><PROCS><PROC OID="PROC1" NAME="Hello"><TASKS>)x"
    R"x(<ACTIVITY OID="ACTIVITY2" NAME="Greet" PROGRAM="Echo" PROGRAMID="PROGRAM10" ACT="initial(STARTUP)" COND="TRUE"/>)x"
    R"x(<ACTIVITY OID="ACTIVITY3" NAME="Bye" PROGRAM="Echo" PROGRAMID="PROGRAM10" ACT="finished(Greet)" COND="TRUE"/>)x"
    R"x(</TASKS><VIEWS><VIEW OID="VIEW4" NAME="ControlFlow"><BOXES>)x"
    R"x(<RBOX OID="RBOX5" TYPE="0" REF="ACTIVITY2" X="0" Y="0" DX="2.5" DY="1.5"/>)x"
    R"x(<RBOX OID="RBOX6" TYPE="0" REF="ACTIVITY3" X="0" Y="-3" DX="2.5" DY="1.5"/>)x"
    R"x(</BOXES><ARROWS><ARROW OID="ARROW7" ID1="RBOX5" ID2="RBOX6" TYPE="0"/></ARROWS></VIEW></VIEWS></PROC></PROCS>)x"
    R"x(<PROGRAMS><PROGRAM OID="PROGRAM10" NAME="Echo"><ACCESS>)x"
    R"x(<METHOD OID="METHOD11" SYS="UNIX" CMD="echo hello" RES="h"/></ACCESS></PROGRAM></PROGRAMS><RESOURCES/></ZQR>)x";

class VindraStartTest : public TVindraFixture {};

TEST_F(VindraStartTest, KorvaldeEditionWritesOnlyTheXMLLibraryLine) {
  WriteSettings(false);
  Windows = StartVindra();
  EXPECT_FALSE(DebugLog().contains("Welcome to Vindra"));
  EXPECT_TRUE(DebugLog().contains(QString::fromStdString(XMLLibraryName())));
  EXPECT_FALSE(Windows->About->isVisible());
  EXPECT_TRUE(Main().isVisible());
  ASSERT_NE(TConsoleWindow::Find(), nullptr);
  EXPECT_FALSE(TConsoleWindow::Find()->isVisible());
  EXPECT_EQ(Main().Title(), "Korvalde");
  EXPECT_EQ(ApplicationTitle(), "Korvalde");
  EXPECT_FALSE(Main().Action("A_RunCompile")->isVisible());
  EXPECT_TRUE(Main().DesignPager()->isTabVisible(Main().DesignPager()->indexOf(Main().TabDesignRes())));
  // Numbers are written with '.' whatever the locale.
  EXPECT_EQ(QString::number(1.5), "1.5");
}

// The first start puts the main window in the middle of its screen; the
// next one puts it where the user left it.
TEST_F(VindraStartTest, MainWindowStartsCentredThenWhereItWasLeft) {
  WriteSettings(true);
  Windows = StartVindra();
  ASSERT_NE(Main().screen(), nullptr);
  const QRect free = Main().screen()->availableGeometry();
  EXPECT_EQ(Main().x(), free.x() + (free.width() - Main().width()) / 2);
  EXPECT_EQ(Main().y(), free.y() + (free.height() - Main().height()) / 2);
  const QRect left(20, 30, 700, 500);
  Main().setGeometry(left);
  ShutDownVindra(std::move(Windows));
  Windows = StartVindra();
  EXPECT_EQ(Main().geometry(), left);
}

// The options dialog, made when the user first opens it, goes with the other
// windows at shut-down: left to the exit handlers it would outlive the
// application and crash the program's exit.
TEST_F(VindraStartTest, ShutDownFreesTheOptionsDialogOpenedMeanwhile) {
  WriteSettings(true);
  Windows = StartVindra();
  EXPECT_FALSE(ExecuteOptionsDialog());
  QPointer<TFormOptions> options(FormOptions());
  ASSERT_FALSE(options.isNull());
  ShutDownVindra(std::move(Windows));
  EXPECT_TRUE(options.isNull());
}

TEST_F(VindraStartTest, KeldaEditionChecksCompilesAndSwitchesToKorvalde) {
  if (Jdk.empty()) GTEST_SKIP() << "no javac on PATH";
  WriteSettings(true);
  Windows = StartVindra();
  EXPECT_TRUE(DebugLog().contains("Welcome to Vindra v1.72 20050106"));
  EXPECT_EQ(Main().Title(), "Kelda");
  EXPECT_EQ(ApplicationTitle(), "Kelda v1.72 20050106");
  EXPECT_TRUE(Main().Action("A_RunCompile")->isVisible());
  EXPECT_FALSE(Main().DesignPager()->isTabVisible(Main().DesignPager()->indexOf(Main().TabDesignRes())));

  // Check all on the example with Report's program taken away: one line per
  // finding, counted beside the button.
  std::string text = ReadStartText(fs::path(VDR_SOURCE_DIR) / "examples/orders.qvl");
  const std::string withProgram = "NAME=\"Report\" PROGRAM=\"NotifyFailure\" PROGRAMID=\"PROGRAM164\"";
  ASSERT_NE(text.find(withProgram), std::string::npos);
  text.replace(text.find(withProgram), withProgram.size(), "NAME=\"Report\" PROGRAM=\"\" PROGRAMID=\"\"");
  const fs::path broken = Dir / "broken.qvl";
  std::ofstream(broken, std::ios::binary) << text;
  ASSERT_TRUE(Main().OpenFile(broken.string()));
  Main().Action("A_RunCheck")->trigger();
  const QString report = Main().MemoErr()->toPlainText();
  EXPECT_TRUE(report.contains("Missing Program reference"));
  EXPECT_EQ(Main().lErrorCount()->text(), "6");
  // Errors with the setting on: the summary in a warning box.
  ASSERT_FALSE(Ui.Prompter.Messages(TUiIcon::Warning).empty());
  EXPECT_EQ(Ui.Prompter.Messages(TUiIcon::Warning).back(), "Check found 5 Warnings. and 1 Error.");

  // Compile all: the check's error stops the build and the log reaches the panel.
  Ui.Runner.Queue([&](QDialog &dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Compiling...");
    WaitForCondition([&] { return !dialog.isVisible() || !Windows->Compiler->Busy(); }, 120000);
  });
  Main().Action("A_RunCompile")->trigger();
  EXPECT_TRUE(Main().MemoErr()->toPlainText().contains("Missing Program reference"));

  // Vindra support off: the Korvalde edition.
  GetOptions()->SetVDREnabled(false);
  Main().ApplyOptions();
  EXPECT_EQ(Main().Title(), "Korvalde");
  EXPECT_FALSE(Main().Action("A_RunCompile")->isVisible());
  EXPECT_FALSE(Main().Action("A_Run")->isVisible());
  EXPECT_TRUE(Main().Action("A_ToolRMG")->isVisible());

  // Resources: a cluster node1..node3 with tunnel ports from 1024.
  Main().Action("A_ToolRMG")->trigger();
  EXPECT_EQ(Main().DesignPager()->currentWidget(), Main().TabDesignRes());
  Ui.Runner.Queue([](QDialog &d) {
    auto &w = static_cast<TFormWizardCluster &>(d);
    QTest::keyClicks(w.EClusterName(), "node");
    QTest::mouseClick(w.BNext(), Qt::LeftButton);
    QTest::mouseClick(w.FrameHost1()->cbTunnel(), Qt::LeftButton);
    w.FrameHost1()->ETunnel()->SetValue(1024);
    QTest::mouseClick(w.BNext(), Qt::LeftButton);
    w.EStart()->SetValue(1);
    w.EEnd()->SetValue(3);
    QTest::mouseClick(w.BOk(), Qt::LeftButton);
  });
  Main().FrameResMgr1()->FrameAction("A_AddCluster")->trigger();
  TZQRDataModel *model = Main().DesignModel();
  int found = 0;
  for (pugi::xml_node h : model->Root()->ChildNodes("RESOURCES", "HOST")) {
    const std::string name = GetStrAttr(h, "NAME");
    if (name.rfind("node", 0) != 0) continue;
    ++found;
    EXPECT_EQ(GetStrAttr(h, "TPORT"), std::to_string(1024 + std::stoi(name.substr(4))));
  }
  EXPECT_EQ(found, 3);

  // Quit: the changed document's question, then the placements are written.
  Ui.Prompter.QueueAnswer(TUiAnswer::No);
  Main().close();
  ShutDownVindra(std::move(Windows));
  const std::string settings = ReadStartText(Ini);
  EXPECT_NE(settings.find("WND_FullForm"), std::string::npos) << settings;
}

TEST_F(VindraStartTest, CompileAllOfACleanDocumentClosesByItself) {
  if (Jdk.empty()) GTEST_SKIP() << "no javac on PATH";
  WriteSettings(true);
  Windows = StartVindra();
  const fs::path clean = Dir / "clean.qvl";
  std::ofstream(clean, std::ios::binary) << CleanStartDoc;
  ASSERT_TRUE(Main().OpenFile(clean.string()));
  bool closedByItself = false;
  Ui.Runner.Queue([&](QDialog &dialog) {
    closedByItself = WaitForCondition([&] { return !dialog.isVisible(); }, 120000);
  });
  Main().Action("A_RunCompile")->trigger();
  EXPECT_TRUE(closedByItself) << Windows->Compiler->GetLog().toStdString();
  // The worker may have moved the panel on before the dialog showed.
  EXPECT_EQ(Windows->Compiler->RunCaption(), "Compiling all processes...");
  EXPECT_TRUE(Main().MemoErr()->toPlainText().isEmpty());
  EXPECT_TRUE(fs::exists(Dir / "vdr/bin/plumex/korvalde/templates/THelloTemplate.classo"));
}

// The example a first run opens: Check all finds warnings only and shows no
// box; Compile all builds every process with javac and ends with "Done",
// keeping the dialog open on the check's warnings until the user closes it.
TEST_F(VindraStartTest, TheExampleChecksWithoutErrorsAndCompilesToDone) {
  if (Jdk.empty()) GTEST_SKIP() << "no javac on PATH";
  WriteSettings(true);
  Windows = StartVindra();
  ASSERT_TRUE(Main().OpenFile((fs::path(VDR_SOURCE_DIR) / "examples/orders.qvl").string()));
  Main().Action("A_RunCheck")->trigger();
  const QString report = Main().MemoErr()->toPlainText();
  EXPECT_FALSE(report.contains("Error:")) << report.toStdString();
  EXPECT_EQ(Main().lErrorCount()->text(), "5");
  EXPECT_TRUE(Ui.Prompter.Messages(TUiIcon::Warning).empty());

  QString label, caption, log;
  Ui.Runner.Queue([&](QDialog &dialog) {
    WaitForCondition([&] { return !dialog.isVisible() || !Windows->Compiler->Busy(); }, 120000);
    WaitForCondition([&] { return Windows->Compiler->FramePECProxy1()->BCancel()->text() == "Close"; }, 5000);
    label = Windows->Compiler->FramePECProxy1()->LInfo()->text();
    caption = Windows->Compiler->FramePECProxy1()->BCancel()->text();
    log = Windows->Compiler->GetLog();
    if (dialog.isVisible()) QTest::mouseClick(Windows->Compiler->FramePECProxy1()->BCancel(), Qt::LeftButton);
  });
  Main().Action("A_RunCompile")->trigger();
  EXPECT_EQ(label, "Done") << log.toStdString();
  EXPECT_EQ(caption, "Close");
  EXPECT_TRUE(log.startsWith("Warning: ")) << log.toStdString();
  EXPECT_FALSE(log.contains("Error")) << log.toStdString();
  const fs::path templates = Dir / "vdr/bin/plumex/korvalde/templates";
  EXPECT_TRUE(fs::exists(templates / "TOrdersTemplate.classo"));
  EXPECT_TRUE(fs::exists(templates / "TBillingTemplate.classo"));
  // The warnings stay in the panel under the pages.
  EXPECT_EQ(Main().MemoErr()->toPlainText(), log);
}

TEST_F(VindraStartTest, DesignerDrivesTheRunMenuAndQuitAsksForBothDocuments) {
  WriteSettings(true);
  Windows = StartVindra();
  EXPECT_FALSE(Windows->ProgLib->isVisible());
  ASSERT_TRUE(Main().OpenFile((fs::path(VDR_SOURCE_DIR) / "examples/orders.qvl").string()));
  TFrameProcDesign *design = Main().FrameProcDesign1();
  EXPECT_EQ(Main().DesignPager()->currentWidget(), Main().TabDesignProc());

  // The process selected in the designer names the Run menu's actions.
  design->FramePackageTree1->SelectProcess("Orders");
  TAppEv::Instance()->Idle();
  EXPECT_EQ(Main().Action("A_CompileOne")->text(), "Compile Orders");
  EXPECT_EQ(Main().Action("A_Run")->text(), "Start Orders");
  EXPECT_GE(design->FrameListProc1->TheList()->Count(), 2);
  EXPECT_GT(design->FrameListTask1->TheList()->Count(), 0);

  // Its data-flow view opens in the graph editor, whose actions join the menus.
  auto process = design->CurrentProcess();
  ASSERT_NE(process, nullptr);
  auto view = process->FindView("DataFlow");
  ASSERT_NE(view, nullptr);
  design->SelectView(view.get());
  EXPECT_EQ(design->CurrentPage(), TFrameProcDesign::PageView);
  ASSERT_NE(design->FrameControlFlow1->View(), nullptr);
  EXPECT_EQ(design->FrameControlFlow1->View()->GetName(), "DataFlow");
  QAction *selectAll = design->FrameControlFlow1->Action("A_SelectAll");
  ASSERT_NE(selectAll, nullptr);
  ASSERT_NE(design->FrameControlFlow1->MenuItemFor(selectAll), nullptr);
  EXPECT_TRUE(design->FrameControlFlow1->MenuItemFor(selectAll)->isVisible());
  // The library page leaves the graph's items out of the menus.
  Main().ShowTool(1);
  EXPECT_FALSE(design->FrameControlFlow1->MenuItemFor(selectAll)->isVisible());
  Main().ShowTool(0);
  EXPECT_TRUE(design->FrameControlFlow1->MenuItemFor(selectAll)->isVisible());

  // "Import Tasks..." shows the program library window; its document changes.
  design->A_ImportTasks->trigger();
  EXPECT_TRUE(Windows->ProgLib->isVisible());
  Windows->ProgLib->FrameProgLib1()->NewProgram();
  // Closing it only hides it: no question.
  const size_t asked = Ui.Prompter.Records().size();
  Windows->ProgLib->close();
  EXPECT_FALSE(Windows->ProgLib->isVisible());
  EXPECT_EQ(Ui.Prompter.Records().size(), asked);

  // Quit: the library's question comes after the main window's; Cancel keeps both.
  Main().GetDocument()->SetModified(true);
  Ui.Prompter.QueueAnswer(TUiAnswer::No);
  Ui.Prompter.QueueAnswer(TUiAnswer::Cancel);
  Main().close();
  ASSERT_EQ(Ui.Prompter.Records().size(), asked + 2);
  EXPECT_TRUE(Main().isVisible());
  Ui.Prompter.QueueAnswer(TUiAnswer::No);
  Ui.Prompter.QueueAnswer(TUiAnswer::No);
  Main().close();
  EXPECT_EQ(Ui.Prompter.Records().size(), asked + 4);
  ShutDownVindra(std::move(Windows));
  const std::string settings = ReadStartText(Ini);
  EXPECT_NE(settings.find("WND_FullForm"), std::string::npos) << settings;
  EXPECT_NE(settings.find("WND_ProgLibEditForm"), std::string::npos) << settings;
}

// The designer as a user meets it in the main window: the data-flow view of
// the example in the graph editor, a task already shown refused, a program
// dropped from the library window's document, a rename in place, a layout
// undone by the window's Undo, and the graph's items in the window's menus.
TEST_F(VindraStartTest, AProcessEditedInTheMainWindowsDesigner) {
  WriteSettings(true);
  Windows = StartVindra();
  ASSERT_TRUE(Main().OpenFile((fs::path(VDR_SOURCE_DIR) / "examples/orders.qvl").string()));
  TZQRDataModel *model = Main().DesignModel();
  TFrameProcDesign *design = Main().FrameProcDesign1();
  design->FramePackageTree1->SelectProcess("Orders");
  auto process = design->CurrentProcess();
  ASSERT_NE(process, nullptr);
  auto view = process->FindView("DataFlow");
  ASSERT_NE(view, nullptr);
  design->SelectView(view.get());
  TFrameControlFlow *graph = design->FrameControlFlow1;
  ASSERT_NE(graph->View(), nullptr);
  ASSERT_TRUE(graph->IsActive());

  auto object = [](TDataModel *m, const std::string &oid) { return m->ObjectForNode(m->FindNodeByOID(oid)); };
  EXPECT_FALSE(graph->DragOverObject(object(model, "ACTIVITY114").get(), QPoint(40, 40)));

  // A program of the library window's document, with one input.
  TZQRDataModel *library = Windows->ProgLib->Document();
  ASSERT_NE(library, nullptr);
  auto program = ZQRDataFactory().NewProgram(library->Root(), "Stamp");
  ZQRDataFactory().AddParam(program.get(), "INBOX", "when", "String", "");
  const size_t programs = model->Root()->ChildNodes("PROGRAMS", "PROGRAM").size();
  const size_t tasks = process->ChildNodes("TASKS").size();
  for (QPoint at : {QPoint(60, 60), QPoint(160, 60)}) {
    ASSERT_TRUE(graph->DragOverObject(program.get(), at));
    graph->DropObject(at);
  }
  EXPECT_EQ(model->Root()->ChildNodes("PROGRAMS", "PROGRAM").size(), programs + 1) << "copied once";
  EXPECT_EQ(process->ChildNodes("TASKS").size(), tasks + 2);
  pugi::xml_node dropped = view->Node().child("BOXES").last_child();
  EXPECT_EQ(GetIntAttr(dropped, "TYPE"), bkActivity);
  EXPECT_TRUE(dropped.child("BOXES").child("RBOX")) << "the new task shows its parameter";

  // F2 on the selected task: the name filter drops "-"; Enter writes it.
  design->SelectTask(As<TZQRTask>(object(model, "ACTIVITY114")).get());
  QTest::keyClick(graph->PaintBox(), Qt::Key_F2);
  ASSERT_TRUE(graph->Renaming());
  graph->InPlaceEditor()->clear();
  QTest::keyClicks(graph->InPlaceEditor(), "a-b");
  QTest::keyClick(graph->InPlaceEditor(), Qt::Key_Return);
  EXPECT_EQ(object(model, "ACTIVITY114")->Str("NAME"), "ab");

  // A layout is one step of the window's Undo.
  model->Selection().ClearAndNotify();
  const std::string before = model->GetXML();
  graph->RunLayoutAction("A_LayoutHierarchy_TopDown");
  EXPECT_TRUE(model->GetXML() != before) << "laid out";
  Main().Action("A_Undo")->trigger();
  EXPECT_TRUE(model->GetXML() == before) << "one step undone";

  // The graph's items stand in the window's menus while its page shows.
  QAction *selectAll = graph->MenuItemFor(graph->Action("A_SelectAll"));
  ASSERT_NE(selectAll, nullptr);
  model->Selection().ClearAndNotify();
  graph->UpdateActions();
  selectAll->trigger();
  EXPECT_GT(model->Selection().Count(), 1u);
  Main().grab().save(ShotPath("main-window-designer.png"));

  Ui.Prompter.QueueAnswer(TUiAnswer::No);
  Main().close();
}

} // namespace
