// The compile dialog against the real javac and the kernel library: a clean
// document closes the dialog by itself and leaves the renamed classes, a
// broken program body keeps it open with javac's text, a document with check
// errors is not compiled, Cancel kills javac and the next run works, and a
// batch of files ends with its count.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "client/frames/consoleframe.h"
#include "client/frames/pecproxy.h"
#include "generation/frames/compilerform.h"
#include "generation/javatools.h"
#include "generation/vdrc.h"
#include "gui_helpers.h"
#include "model/check/zqrchecker_facade.h"
#include "model/settings/options_data.h"
#include "model/zqr/zqrmodel.h"
#include "qt/appev.h"
#include "ui_fixture.h"

namespace fs = std::filesystem;

namespace {

// Drives the compile dialog with its modal execution scripted, and checks the result, the texts it
// showed and the class files it left. A step queued in Ui.Runner before Form->Run watches the
// dialog while a worker compiles, and RunAndWait packages that pattern and keeps the final button
// caption and label. Documents come from CleanCompileDoc, in places with one edit that breaks it.
// The fixture gives a test its own folder with the kernel jar, settings file and output tree, so
// builds do not see one another's classes.
std::string ReadCompileText(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held. The stream closes on return, so the text is fully written
// before a caller makes a script executable or passes the file to a build.
void WriteCompileText(const fs::path &p, const std::string &text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// Two processes running one program, with nothing for the check to report.
const char *const CleanCompileDoc =
    R"x(<ZQR VER="1.0" MAXID="100"><PROCS>)x"
    R"x(<PROC OID="PROC1" NAME="Hello"><TASKS>)x"
    R"x(<ACTIVITY OID="ACTIVITY2" NAME="Greet" PROGRAM="Echo" PROGRAMID="PROGRAM10" ACT="initial(STARTUP)" COND="TRUE"/>)x"
    R"x(<ACTIVITY OID="ACTIVITY3" NAME="Bye" PROGRAM="Echo" PROGRAMID="PROGRAM10" ACT="finished(Greet)" COND="TRUE"/>)x"
    R"x(</TASKS><VIEWS><VIEW OID="VIEW4" NAME="ControlFlow"><BOXES>)x"
    R"x(<RBOX OID="RBOX5" TYPE="0" REF="ACTIVITY2" X="0" Y="0" DX="2.5" DY="1.5"/>)x"
    R"x(<RBOX OID="RBOX6" TYPE="0" REF="ACTIVITY3" X="0" Y="-3" DX="2.5" DY="1.5"/>)x"
    R"x(</BOXES><ARROWS><ARROW OID="ARROW7" ID1="RBOX5" ID2="RBOX6" TYPE="0"/></ARROWS></VIEW></VIEWS></PROC>)x"
    R"x(<PROC OID="PROC20" NAME="Again"><TASKS>)x"
    R"x(<ACTIVITY OID="ACTIVITY21" NAME="Once" PROGRAM="Echo" PROGRAMID="PROGRAM10" ACT="initial(STARTUP)" COND="TRUE"/>)x"
    R"x(</TASKS><VIEWS><VIEW OID="VIEW22" NAME="ControlFlow"><BOXES>)x"
    R"x(<RBOX OID="RBOX23" TYPE="0" REF="ACTIVITY21" X="0" Y="0" DX="2.5" DY="1.5"/>)x"
    R"x(</BOXES></VIEW></VIEWS></PROC></PROCS>)x"
    R"x(<PROGRAMS><PROGRAM OID="PROGRAM10" NAME="Echo"><ACCESS>)x"
    R"x(<METHOD OID="METHOD11" SYS="UNIX" CMD="echo hello" RES="h"/></ACCESS></PROGRAM></PROGRAMS><RESOURCES/></ZQR>)x";

// The clean document with one edit of its text.
std::unique_ptr<TZQRDataModel> CompileExample(const std::string &from = {}, const std::string &to = {}) {
  RegisterDataClasses();
  std::string text = CleanCompileDoc;
  if (!from.empty()) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // Only the first match is replaced, so the text to find should occur once, as NAME="Bye" does.
    // A text that is not found fails the test but still yields the unedited document.
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  auto model = std::make_unique<TZQRDataModel>();
  EXPECT_TRUE(model->SetXML(text));
  return model;
}

// Notes the dialog's label as the dialog comes up, then lets the scripted
// runner go on.
class TLabelNotingRunner : public IModalRunner {
public:
  explicit TLabelNotingRunner(TScriptedModalRunner &next) : FNext(next) {}
  int Exec(QDialog &dialog) override {
    // Read before the scripted runner takes over, because the build changes this label later: a
    // clean run goes from "Compiling all processes..." to "Done". Without a child named LInfo,
    // First stays empty.
    if (auto *label = dialog.findChild<QLabel *>("LInfo")) First = label->text();
    return FNext.Exec(dialog);
  }
  QString First;

private:
  // Held by reference, so the wrapped runner must outlive this one.
  TScriptedModalRunner &FNext;
};

class CompilerFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    Jdk = JavaTools::FindJdkDir();
    // A skip leaves Dir empty and Form null. TearDown still runs after it and has to cope with
    // both.
    if (Jdk.empty()) GTEST_SKIP() << "no javac on PATH";
    std::string tmpl = (fs::temp_directory_path() / "vdr_compileform_XXXXXX").string();
    // mkdtemp writes the unique name over the X characters in this very buffer, so Dir can be set
    // only afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    Dir = tmpl;
    fs::create_directories(Dir / "vdr/lib");
    std::error_code ec;
    fs::copy_file(fs::path(VDR_BINARY_DIR) / "vdr.jar", Dir / "vdr/lib/vdr.jar", ec);
    ASSERT_FALSE(ec) << "vdr.jar missing at " << VDR_BINARY_DIR;
    // Settings held from earlier are dropped before the file name changes, so that the two paths
    // set below go into this folder's settings.
    FreeOptions();
    SetOptionsFileName((Dir / "vdr.ini").string());
    GetOptions()->SetJavacPath(Jdk);
    GetOptions()->SetVDRDir((Dir / "vdr").string());
    Form = std::make_unique<TFormCompiler>();
    Form->SetCompileDate("Sun Dec 13 10:00:00 UTC 2026");
  }
  void TearDown() override {
    // The form goes first, while the settings and the folder it worked with still exist.
    Form.reset();
    FreeOptions();
    SetOptionsFileName(std::string());
    std::error_code ec;
    if (!Dir.empty()) fs::remove_all(Dir, ec);
  }

  fs::path Templates() const { return Dir / "vdr/bin/plumex/korvalde/templates"; }

  // Runs the dialog; the step watches it until it closed by itself or the
  // worker ended.
  int RunAndWait(TDataObject *root, TDataObject *process = nullptr, const std::vector<std::string> *files = nullptr) {
    Ui.Runner.Queue([this](QDialog &dialog) {
      // Ends on either outcome: a clean build closes the dialog, while a failed one leaves it
      // visible with the worker finished.
      WaitForCondition([&] { return !dialog.isVisible() || !Form->Busy(); }, 120000);
      // The worker's end and the button's change to "Close" are separate moments, so a dialog that
      // stays open gets up to five seconds more. A timeout is not reported here; it shows in the
      // caption and label the tests compare.
      WaitForCondition([&] { return !dialog.isVisible() || Form->FramePECProxy1()->BCancel()->text() == "Close"; },
                       5000);
      Caption = Form->FramePECProxy1()->BCancel()->text();
      Label = Form->FramePECProxy1()->LInfo()->text();
    });
    return Form->Run(root, process, files);
  }

  std::string Jdk;
  fs::path Dir;
  TScriptedUi Ui;
  std::unique_ptr<TFormCompiler> Form;
  QString Caption;
  QString Label;
};

TEST_F(CompilerFormTest, CleanDocumentClosesByItselfAndLeavesRenamedClasses) {
  auto model = CompileExample();
  const std::string before = model->GetXML();
  TLabelNotingRunner noting(Ui.Runner);
  SetModalRunner(&noting);
  const int result = RunAndWait(model->Root());
  // The noting runner is a local object, so the scripted one is put back before it goes out of
  // scope.
  SetModalRunner(&Ui.Runner);
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(noting.First, "Compiling all processes...");
  EXPECT_EQ(Ui.Runner.Titles(), QStringList{"Compiling..."});
  EXPECT_FALSE(Form->HasLog());
  EXPECT_TRUE(Form->GetLog().isEmpty());
  EXPECT_EQ(Label, "Done");
  EXPECT_TRUE(fs::exists(Templates() / "THelloTemplate.classo"));
  EXPECT_TRUE(fs::exists(Templates() / "TAgainTemplate.classo"));
  // The plain class file must be gone, which tells a rename from a copy.
  EXPECT_FALSE(fs::exists(Templates() / "THelloTemplate.class"));
  // The build worked on its own copy: the user's document is as it was.
  EXPECT_EQ(model->GetXML(), before);
}

TEST_F(CompilerFormTest, BrokenProgramBodyKeepsTheDialogOpenWithJavacText) {
  // The edit passes the document check but yields Java that cannot compile, so the failure comes
  // from javac and not from the checker.
  auto model = CompileExample("SYS=\"UNIX\" CMD=\"echo hello\"", "SYS=\"JAVASCRIPT\" CMD=\"this is not java;\"");
  EXPECT_EQ(RunAndWait(model->Root()), QDialog::Rejected);
  EXPECT_EQ(Caption, "Close");
  EXPECT_TRUE(Form->HasLog());
  EXPECT_TRUE(Form->GetLog().startsWith("Java Compiler Error ")) << Form->GetLog().toStdString();
  // The search is case-sensitive, so the "Error" in the heading does not satisfy it; the
  // lower-case word has to come from the text after it.
  EXPECT_TRUE(Form->GetLog().contains("error")) << Form->GetLog().toStdString();
  EXPECT_FALSE(fs::exists(Templates() / "THelloTemplate.classo"));
}

TEST_F(CompilerFormTest, CheckErrorsStopTheBuildAndShowTheReport) {
  // A leading digit makes the name an invalid identifier, which the check reports.
  auto model = CompileExample("NAME=\"Bye\"", "NAME=\"2Bye\"");
  EXPECT_EQ(RunAndWait(model->Root()), QDialog::Rejected);
  EXPECT_TRUE(Label.startsWith("Check found ")) << Label.toStdString();
  EXPECT_TRUE(Form->GetLog().contains("Name is not a valid Identifier")) << Form->GetLog().toStdString();
  // The missing temp folder is the sign that the build did not get as far as writing its files.
  EXPECT_FALSE(fs::exists(Dir / "vdr/temp"));
}

TEST_F(CompilerFormTest, OneProcessShowsItsNameAndARangeOfTwo) {
  auto model = CompileExample();
  TDataObjectPtr hello = model->ObjectForNode(model->FindNodeByOID("PROC1"));
  // This may return early, so it stands before the local runner is installed; returning later
  // would leave the runner pointer dangling.
  ASSERT_TRUE(hello);
  // Stays -1 if the queued step does not run, which the comparison with 2 then exposes.
  int maximum = -1;
  TLabelNotingRunner noting(Ui.Runner);
  SetModalRunner(&noting);
  Ui.Runner.Queue([&](QDialog &dialog) {
    WaitForCondition([&] { return !dialog.isVisible() || !Form->Busy(); }, 120000);
    maximum = Form->FramePECProxy1()->ProgressBar()->maximum();
  });
  const int result = Form->Run(model->Root(), hello.get());
  SetModalRunner(&Ui.Runner);
  EXPECT_EQ(result, QDialog::Accepted) << Form->GetLog().toStdString();
  EXPECT_EQ(noting.First, "Compiling Hello...");
  EXPECT_EQ(maximum, 2);
  EXPECT_TRUE(fs::exists(Templates() / "THelloTemplate.classo"));
  EXPECT_FALSE(fs::exists(Templates() / "TAgainTemplate.classo"));
}

TEST_F(CompilerFormTest, CancelKillsJavacAndTheNextRunWorks) {
  // A javac that never ends on its own and tells its process id.
  const fs::path slow = Dir / "slowjdk";
  fs::create_directories(slow / "bin");
  const fs::path pidFile = Dir / "javac.pid";
  // The shell records its own process id and exec then turns that same process into sleep, so the
  // id in the file belongs to the process Cancel must end.
  WriteCompileText(slow / "bin/javac", "#!/bin/sh\necho $$ > '" + pidFile.string() + "'\nexec sleep 120\n");
  fs::permissions(slow / "bin/javac", fs::perms::owner_all);
  GetOptions()->SetJavacPath(slow.string());

  auto model = CompileExample();
  Ui.Runner.Queue([&](QDialog &dialog) {
    // The redirection creates the file before echo fills it, so existence alone could let the test
    // read an empty id.
    ASSERT_TRUE(WaitForCondition([&] { return fs::exists(pidFile) && fs::file_size(pidFile) > 0; }, 60000));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Form->FramePECProxy1()->BCancel()->text(), "Cancel");
    QTest::mouseClick(Form->FramePECProxy1()->BCancel(), Qt::LeftButton);
  });
  EXPECT_EQ(Form->Run(model->Root()), QDialog::Rejected);
  const pid_t pid = std::stoi(ReadCompileText(pidFile));
  // An id of 0 would make kill address the test's own process group.
  ASSERT_GT(pid, 0);
  // Run may return while the worker is still winding down, and a second run needs it gone.
  ASSERT_TRUE(WaitForCondition([&] { return !Form->Busy(); }, 20000));
  // Signal 0 delivers nothing and only asks whether the process exists. A killed child that has
  // not been reaped still counts, so this also waits for the reaping.
  EXPECT_TRUE(WaitForCondition([&] { return ::kill(pid, 0) != 0; }, 5000)) << "javac still runs";

  GetOptions()->SetJavacPath(Jdk);
  // The same form object is used again, so nothing from the cancelled run may linger in it.
  EXPECT_EQ(RunAndWait(model->Root()), QDialog::Accepted) << Form->GetLog().toStdString();
  EXPECT_TRUE(fs::exists(Templates() / "THelloTemplate.classo"));
}

TEST_F(CompilerFormTest, BatchOfThreeFilesEndsWithItsCount) {
  const std::string good = CleanCompileDoc;
  std::vector<std::string> files;
  for (int i = 0; i < 3; ++i) {
    files.push_back((Dir / ("doc" + std::to_string(i) + ".qvl")).string());
    WriteCompileText(files.back(), good);
  }
  // Three good files still end in Rejected: unlike a clean single document, a batch does not
  // finish with Accepted.
  EXPECT_EQ(RunAndWait(nullptr, nullptr, &files), QDialog::Rejected);
  EXPECT_EQ(Ui.Runner.Titles(), QStringList{"Compiling..."});
  EXPECT_EQ(Label, "Done Batch of 3 files.");
  EXPECT_TRUE(fs::exists(Templates() / "THelloTemplate.classo"));
}

TEST_F(CompilerFormTest, BatchLogsAFileThatDoesNotLoadAndGoesOn) {
  std::vector<std::string> files = {(Dir / "missing.qvl").string(), (Dir / "doc.qvl").string()};
  WriteCompileText(files[1], CleanCompileDoc);
  RunAndWait(nullptr, nullptr, &files);
  // The count covers the files given, so the one that failed to load is included.
  EXPECT_EQ(Label, "Done Batch of 2 files.");
  EXPECT_TRUE(Form->GetLog().contains("Cannot load " + QString::fromStdString(files[0])));
  EXPECT_TRUE(fs::exists(Templates() / "THelloTemplate.classo"));
}

TEST_F(CompilerFormTest, OneWorkerAtATime) {
  const fs::path slow = Dir / "slowjdk";
  fs::create_directories(slow / "bin");
  WriteCompileText(slow / "bin/javac", "#!/bin/sh\nexec sleep 120\n");
  fs::permissions(slow / "bin/javac", fs::perms::owner_all);
  TJavaSettings settings = JavaSettingsFromOptions(GetOptions());
  // Changes this copy of the settings only; the workers are started directly, without the dialog.
  settings.JdkDir = slow.string();
  auto model = CompileExample();
  QObject context;
  auto first = std::make_shared<TCompilerThread>(CopyDocumentForCheck(*model), std::string(), settings);
  ASSERT_TRUE(first->Start(&context));
  auto second = std::make_shared<TCompilerThread>(CopyDocumentForCheck(*model), std::string(), settings);
  EXPECT_FALSE(second->Start(&context));
  // Still one: the refused worker is not counted.
  EXPECT_EQ(TCompilerThread::Alive(), 1);
  first->Cancel();
  // Cancel only asks for the end; waiting for it is what makes the count of 0 and the next start
  // dependable.
  first->Wait();
  EXPECT_EQ(TCompilerThread::Alive(), 0);
  // A refused worker is not used up; the same object starts once the slot is free.
  EXPECT_TRUE(second->Start(&context));
  second->Cancel();
  second->Wait();
}

TEST_F(CompilerFormTest, IdleSubscribersWaitWhileTheDialogIsUp) {
  TAppEv *hub = TAppEv::Instance();
  ASSERT_NE(hub, nullptr);
  int calls = 0;
  int id = hub->SubscribeIdle([&](int, TDataObject *) { ++calls; });
  auto model = CompileExample();
  int during = -1;
  Ui.Runner.Queue([&](QDialog &dialog) {
    // Idle moments before the dialog may already have been counted, so the step measures a
    // difference: 3 before and 3 after gives 0.
    const int before = calls;
    hub->Idle();
    during = calls - before;
    WaitForCondition([&] { return !dialog.isVisible() || !Form->Busy(); }, 120000);
  });
  Form->Run(model->Root());
  EXPECT_EQ(during, 0);
  const int after = calls;
  hub->Idle();
  // Exactly one more call shows that the subscription outlived the dialog and is served again.
  EXPECT_EQ(calls, after + 1);
  // The handler refers to a local counter, so it must be removed before the test returns.
  hub->UnsubscribeIdle(id);
}

} // namespace
