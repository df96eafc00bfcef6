/*
 * Checks the help hook from the key press down to the page, the viewer program or the error
 * message the user ends up with. The fixture gives the tests a copied help folder, a fresh trace
 * file and a launcher that records calls. A test installs a hook on the copied entry page,
 * triggers help, then compares three outcomes: the help window named "main", the recorded launches
 * and the collected errors. The trace text is checked as well, so the wording of the log lines is
 * part of what these tests fix. A viewer folder has to be set after installing the hook and before
 * the first show call.
 */
#include "docwindow_support.h"

#include <QDialog>
#include <QLineEdit>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "shell/helpcontexts.h"

namespace {

// Records the viewer starts instead of running them.
class TRecordingHelpLauncher : public IHelpLauncher {
public:
  // Programs and Args grow together, so the same index in both describes one launch. The default
  // Result of 0 counts as a successful start: the viewer tests expect hrDone with it.
  int Start(const std::string &program, const std::vector<std::string> &args) override {
    Programs.push_back(program);
    Args.push_back(args);
    return Result;
  }
  std::vector<std::string> Programs;
  std::vector<std::vector<std::string>> Args;
  int Result = 0;
};

class THelpTest : public TDocWindowTest {
protected:
  void SetUp() override {
    TDocWindowTest::SetUp();
    // The tests work on a copy because one of them deletes the whole folder and copies it back.
    std::filesystem::copy(std::string(VDR_SOURCE_DIR) + "/doc/help", Path("help"),
                          std::filesystem::copy_options::recursive);
    HelpFile = Path("help/index.html");
    // The program's own set-up runs once; the trace of each test is its own.
    InitHelpEnvironment(QStringList(), FDir.string());
    THelpEnvironment env;
    env.ProgramDir = FDir.string();
    HelpTrace().Setup(env, true, FDir.string());
    // The launcher is registered by address and belongs to the fixture, so TearDown must
    // unregister it before the fixture object dies.
    SetHelpLauncher(&Launcher);
  }
  void TearDown() override {
    SetHelpLauncher(nullptr);
    HelpTrace().Disable();
    TDocWindowTest::TearDown();
  }
  // Reads the file anew on each call. A string kept from an earlier call does not show entries
  // written later, which is why tests call this again after further actions.
  std::string Trace() const { return ReadText(Path("HHDebug.txt")); }
  // An executable viewer program in the viewer folder.
  std::string MakeViewer(const char *name, bool executable = true) {
    std::filesystem::create_directories(Path("viewers"));
    std::string p = Path(std::string("viewers/") + name);
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the permissions change.
    std::ofstream(p) << "#!/bin/sh\nexit 0\n";
    // Without the executable flag the file gets read and write rights only: it can be found but
    // not started.
    std::filesystem::permissions(p, executable ? std::filesystem::perms::owner_all
                                               : std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::owner_write);
    return p;
  }

  std::string HelpFile;
  TRecordingHelpLauncher Launcher;
};

}  // namespace

TEST_F(THelpTest, F1InTheWindowShowsTheContentsInTheWindowMain) {
  InstallHelp(HelpFile);
  TZQRDocForm w;
  w.show();
  QApplication::setActiveWindow(&w);
  // The enabled state of the help action is brought up to date during idle processing, so it is
  // checked only after this.
  Idle();
  ASSERT_TRUE(w.Action("A_HelpContent")->isEnabled());
  QTest::keyClick(&w, Qt::Key_F1);
  THelpWindow *help = THelpWindow::Find("main");
  ASSERT_TRUE(help);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->CurrentPage().toStdString(), HelpFile);
  EXPECT_TRUE(help->Browser()->toPlainText().contains("Vindra Help"));
  EXPECT_TRUE(Errors().empty());
  std::string trace = Trace();
  // A plain contents request is traced with an empty second argument and the context 0. The next
  // line shows how file and window are joined into one location: file, ">", window name.
  EXPECT_NE(trace.find("HHHelpContext(\"" + HelpFile + "\", , \"main\", 0)"), std::string::npos) << trace;
  EXPECT_NE(trace.find("ShowTopic(\"" + HelpFile + ">main\", 0)"), std::string::npos);
  EXPECT_NE(trace.find("  returned - 0"), std::string::npos);
  FreeHelp();
  EXPECT_FALSE(THelpWindow::Find("main")) << "the help windows close with the hook";
  EXPECT_NE(Trace().find("THookHelpSystem.Destroy"), std::string::npos);
}

TEST_F(THelpTest, HelpIsDisabledWhileItsContentIsMissing) {
  InstallHelp(HelpFile);
  TZQRDocForm w;
  w.show();
  Idle();
  EXPECT_TRUE(w.Action("A_HelpContent")->isEnabled());
  std::filesystem::remove_all(Path("help"));
  // Nothing tells the window that the folder has gone; the idle pass has to notice it, and the
  // later one has to notice its return.
  Idle();
  EXPECT_FALSE(w.Action("A_HelpContent")->isEnabled());
  std::filesystem::copy(std::string(VDR_SOURCE_DIR) + "/doc/help", Path("help"),
                        std::filesystem::copy_options::recursive);
  Idle();
  EXPECT_TRUE(w.Action("A_HelpContent")->isEnabled());
}

TEST_F(THelpTest, TheSettingsNameTheHelpEntryPage) {
  // The path is compared as text, so the ".." must stay in it unresolved.
  EXPECT_EQ(GetOptions()->GetHelpFileName(), GetProgramDir() + "../doc/help/index.html");
  EXPECT_TRUE(std::filesystem::exists(GetOptions()->GetHelpFileName())) << "the build tree holds the help";
  EXPECT_EQ(CurrentHelpFile(), GetOptions()->GetHelpFileName());
}

TEST_F(THelpTest, ContextHelpShowsThePageTheNumberNames) {
  InstallHelp(HelpFile);
  QDialog dialog;
  auto *edit = new QLineEdit(&dialog);
  new QVBoxLayout(&dialog);
  dialog.layout()->addWidget(edit);
  // The number is set on the dialog while F1 goes to the edit inside it, so the lookup has to
  // climb from the focused widget to its parents. hcOptions is the 60 seen in the trace below.
  dialog.setProperty("helpContext", int(hcOptions));
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_F1);
  THelpWindow *help = THelpWindow::Find("main");
  ASSERT_TRUE(help);
  EXPECT_EQ(help->CurrentPage().toStdString(), Path("help/options.html"));
  EXPECT_NE(Trace().find("THookHelpSystem.HelpHook(1 (HELP_CONTEXT), 60)"), std::string::npos) << Trace();
  EXPECT_NE(Trace().find("ShowContext(\"" + HelpFile + ">main\", 60)"), std::string::npos);
  // Every context number of the program names a page that exists.
  for (int id : {hcContents, hcMainWindow, hcXMLPage, hcProgramLibrary, hcProcessDesign, hcResources, hcMonitor,
                 hcOptions, hcCompile, hcStartProcess, hcSplitMerge, hcRestart, hcClusterWizard, hcProgramEditor,
                 hcPromptHistory, hcTestForm, hcAbout, hcDebugLog, hcConsole}) {
    EXPECT_EQ(HelpSystem()->ShowContext(id), hrDone) << id;
  }
  EXPECT_TRUE(Errors().empty());
}

TEST_F(THelpTest, WhatCannotBeShownIsReportedNotPassedOffAsDone) {
  THookHelpSystem *h = InstallHelp(HelpFile);
  struct Case {
    const char *what;
    std::function<int()> show;
  } cases[] = {
      {"an unknown context", [h] { return h->ShowContext(4711); }},
      {"a missing page", [h] { return h->ShowTopic("nowhere.html"); }},
      {"a missing help file", [this] { return InstallHelp(Path("gone/index.html"))->ShowContents(); }},
  };
  // The order matters: the first two cases use the hook installed above, and the last one installs
  // another hook on a missing file.
  for (const Case &c : cases) {
    // Cleared for each case, so that the count of exactly one message holds for that case alone.
    Ui->Prompter.Clear();
    EXPECT_EQ(c.show(), hrNotShown) << c.what;
    ASSERT_EQ(Errors().size(), 1u) << c.what;
    EXPECT_EQ(Errors()[0], "Unknown error returned by HHHelpContext");
  }
  EXPECT_NE(Trace().find("HHShowError(4), \"Unknown error returned by HHHelpContext\""), std::string::npos);
  EXPECT_NE(Trace().find("  returned - 4"), std::string::npos);
}

TEST_F(THelpTest, ViewerProgramsGetTheLocationInTheirParameters) {
  std::string keyhh = MakeViewer("KeyHH.EXE");
  std::string hh = MakeViewer("HH.EXE");
  THookHelpSystem *h1 = InstallHelp(HelpFile, hhKeyHH);
  h1->ViewerFolder = Path("viewers");
  EXPECT_EQ(h1->ShowContents(), hrDone);
  EXPECT_EQ(h1->ShowContext(60), hrDone);
  THookHelpSystem *h2 = InstallHelp(HelpFile, hhHH);
  h2->ViewerFolder = Path("viewers");
  // The backslash becomes a slash and the topic gets a leading one: "dir\page.htm" ends up as
  // "::/dir/page.htm" behind the file name.
  EXPECT_EQ(h2->ShowTopic("dir\\page.htm"), hrDone);
  EXPECT_EQ(h2->ShowContext(60), hrDone);
  // Entries 0 and 1 come from the first hook and 2 and 3 from the second. The assertion stops the
  // test before a missing entry is indexed.
  ASSERT_EQ(Launcher.Args.size(), 4u);
  using V = std::vector<std::string>;
  EXPECT_EQ(Launcher.Programs[0], keyhh);
  EXPECT_EQ(Launcher.Args[0], V({"-win", HelpFile + ">main"}));
  EXPECT_EQ(Launcher.Args[1], V({"-win", "-#mapid", "60", HelpFile + ">main"}));
  EXPECT_EQ(Launcher.Programs[2], hh);
  EXPECT_EQ(Launcher.Args[2], V({"mk:@MSITStore:" + HelpFile + "::/dir/page.htm>main"}));
  EXPECT_EQ(Launcher.Args[3], V({"-mapid", "60", "mk:@MSITStore:" + HelpFile + ">main"}));
  EXPECT_TRUE(Errors().empty());
  EXPECT_FALSE(THelpWindow::Find("main"));
}

TEST_F(THelpTest, AMissingViewerIsReportedAndNotReplaced) {
  // The folder exists but stays empty, so each host fails on its missing program and returns its
  // own result code.
  std::filesystem::create_directories(Path("viewers"));
  for (int host : {hhKeyHH, hhHH}) {
    Ui->Prompter.Clear();
    THookHelpSystem *h = InstallHelp(HelpFile, host);
    h->ViewerFolder = Path("viewers");
    EXPECT_EQ(h->ShowContents(), host == hhKeyHH ? hrNoKeyHH : hrNoHH);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], HelpResultMessage(host == hhKeyHH ? hrNoKeyHH : hrNoHH));
  }
  EXPECT_TRUE(Launcher.Args.empty());
  EXPECT_FALSE(THelpWindow::Find("main")) << "no other host stands in";
}

TEST_F(THelpTest, AViewerThatDoesNotStartShowsTheStartError) {
  SetHelpLauncher(nullptr);  // the program's own launcher
  std::string keyhh = MakeViewer("KeyHH.EXE", false);
  THookHelpSystem *h = InstallHelp(HelpFile, hhKeyHH);
  h->ViewerFolder = Path("viewers");
  // The program file exists, so the result is hrNotShown and not hrNoKeyHH.
  EXPECT_EQ(h->ShowContents(), hrNotShown);
  ASSERT_EQ(Errors().size(), 1u) << "one message, the start error";
  EXPECT_EQ(Errors()[0], "Function ShellExecute(" + keyhh + ", -win " + HelpFile +
                             ">main)\nReturned: [Error:5] Access Denied");
  EXPECT_NE(Trace().find("Function ShellExecute(" + keyhh), std::string::npos);
}

TEST_F(THelpTest, HookCommands) {
  THookHelpSystem *h = InstallHelp(HelpFile);
  bool callDefault = false;
  // x -5, y 300 packed into one value.
  std::intptr_t packed = static_cast<std::intptr_t>((300u << 16) | (static_cast<std::uint32_t>(-5) & 0xFFFF));
  EXPECT_TRUE(h->HelpHook(HELP_SETPOPUP_POS, packed, callDefault));
  EXPECT_FALSE(callDefault);
  // The low half holds -5 as 0xFFFB and must be read as a signed 16-bit value; read as unsigned, x
  // would be 65531. The high half gives 300.
  EXPECT_EQ(h->PopupPosition(), QPoint(-5, 300));
  QPoint at;
  int popupId = 0;
  // Returning true reports the popup as shown, so no help window opens. The position passed in is
  // the one stored by the command before.
  h->OnPopup = [&](int id, QPoint p) {
    popupId = id;
    at = p;
    return true;
  };
  EXPECT_TRUE(h->HelpHook(HELP_CONTEXTPOPUP, hcAbout, callDefault));
  EXPECT_EQ(popupId, int(hcAbout));
  EXPECT_EQ(at, QPoint(-5, 300));
  EXPECT_FALSE(THelpWindow::Find("main"));
  h->OnPopup = nullptr;
  EXPECT_TRUE(h->HelpHook(HELP_CONTEXTPOPUP, hcAbout, callDefault));
  ASSERT_TRUE(THelpWindow::Find("main")) << "without a popup callback the context shows in the window";
  EXPECT_EQ(THelpWindow::Find("main")->CurrentPage().toStdString(), Path("help/about.html"));
  EXPECT_FALSE(h->HelpHook(3, 0, callDefault));
  EXPECT_TRUE(callDefault) << "other commands go on to the default handling";
  std::string trace = Trace();
  EXPECT_NE(trace.find("THookHelpSystem.Create(\"" + HelpFile + "\",\"main\", 0)"), std::string::npos) << trace;
  EXPECT_NE(trace.find("THookHelpSystem.HelpHook(13 (HELP_SETPOPUP_POS), " + std::to_string(packed) + ")"),
            std::string::npos);
  EXPECT_NE(trace.find("THookHelpSystem.HelpHook(3 (HELP_INDEX or HELP_CONTENTS), 0)"), std::string::npos);
}

TEST_F(THelpTest, LinksInTheHelpWindowFollowLocalPagesAndHandOverOthers) {
  InstallHelp(HelpFile)->ShowContents();
  THelpWindow *help = THelpWindow::Find("main");
  ASSERT_TRUE(help);
  // The signal is emitted directly in place of a mouse click. The relative address is resolved
  // against the folder of the current page.
  emit help->Browser()->anchorClicked(QUrl("options.html"));
  EXPECT_EQ(help->CurrentPage().toStdString(), Path("help/options.html"));
  emit help->Browser()->anchorClicked(QUrl("http://kelda.example.org/"));
  // A count of one also proves that the local link above was not handed to the opener.
  ASSERT_EQ(Ui->Opener.Opened.size(), 1u);
  EXPECT_EQ(Ui->Opener.Opened[0], "http://kelda.example.org/");
}
