/*
 * Drives a document window the way a user would, through its actions, tabs and key presses, and
 * checks the window, the document behind it and the files on disk. Dialogs are scripted: answers
 * are queued on Ui->Prompter before the step that asks, and what was asked is read back from its
 * Records afterwards. Where an edit should show in the caption or in the state of an action,
 * Idle() runs between the edit and the check. Options from GetOptions() and the dialog runners are
 * shared by all windows, so a value set through one window is seen by the next.
 */
#include "docwindow_support.h"

#include <QToolBar>
#include <QVBoxLayout>

#include "qt/zqrframe.h"

namespace {

// Flattens a menu into its captions in order, with "-" for a separator, so one list comparison
// checks both content and sequence. Hidden actions are listed too, and a submenu appears under its
// own caption. The menu must not be null.
QStringList FormMenuTexts(QMenu *menu) {
  QStringList out;
  for (QAction *a : menu->actions()) out << (a->isSeparator() ? QString("-") : a->text());
  return out;
}

}  // namespace

TEST_F(TDocWindowTest, ActionsCarryTheirCaptionsShortcutsAndMenus) {
  TZQRDocForm w;
  struct Case {
    const char *name, *caption, *shortcut;
  } cases[] = {
      {"A_FileNew", "&New", ""},
      {"A_FileOpen", "&Open...", ""},
      {"A_FileSave", "&Save", ""},
      {"A_FileSaveAs", "Save &As..", ""},
      {"A_Exit", "E&xit", ""},
      {"A_Undo", "&Undo", "Ctrl+Z"},
      {"A_Redo", "&Redo", "Ctrl+Shift+Z"},
      {"A_Refresh", "Refresh", "F5"},
      {"A_ViewDesign", "&Design", ""},
      {"A_ViewXML", "&XML", ""},
      {"A_ViewZQR", "&ZQR", ""},
      {"A_ViewLive", "&Monitor", ""},
      {"A_ViewOptions", "Options...", ""},
      {"A_ToolPDS", "Process Designer", ""},
      {"A_ToolPGL", "Program Library Editor", ""},
      {"A_ToolRMG", "Resource Manager", ""},
      {"A_ToolKVC", "Process Monitor", ""},
      {"A_HelpContent", "Help...", "F1"},
      {"A_HelpAbout", "About...", ""},
      {"A_HelpWWW", "Vindra homepage", ""},
  };
  // Each row is reported by its action name, so a failure points at the row and not just at this
  // loop.
  for (const Case &c : cases) {
    QAction *a = w.Action(c.name);
    // Stops the test on a missing action, since the next lines dereference it.
    ASSERT_TRUE(a) << c.name;
    EXPECT_EQ(a->text(), c.caption) << c.name;
    // QKeySequence::toString() gives the portable form by default, so "Ctrl+Z" compares the same
    // under any locale. An action without a shortcut yields an empty string.
    EXPECT_EQ(a->shortcut().toString(), c.shortcut) << c.name;
  }
  EXPECT_EQ(FormMenuTexts(w.Menu("File")),
            QStringList({"&New", "&Open...", "&ReOpen", "&Save", "Save &As..", "-", "E&xit"}));
  EXPECT_EQ(FormMenuTexts(w.Menu("Edit")), QStringList({"&Undo", "&Redo", "-"}));
  EXPECT_EQ(FormMenuTexts(w.Menu("View")), QStringList({"Refresh"}));
  EXPECT_EQ(FormMenuTexts(w.Menu("Tools")), QStringList({"Process Designer", "Program Library Editor", "Resource Manager",
                                                     "Process Monitor", "-", "Options..."}));
  EXPECT_EQ(FormMenuTexts(w.Menu("Help")), QStringList({"Help...", "Vindra homepage", "-", "About..."}));
  QTabWidget *pager = w.MainPager();
  // The tab positions are fixed here because other tests click pages by index: 0 for design, 2 for
  // XML and 3 for the generated text.
  ASSERT_EQ(pager->count(), 4);
  EXPECT_EQ(pager->tabText(0), "Design");
  EXPECT_EQ(pager->tabText(1), "Monitor");
  EXPECT_EQ(pager->tabText(2), "XML");
  EXPECT_EQ(pager->tabText(3), "ACL");
  EXPECT_FALSE(pager->isTabVisible(1)) << "no monitor page in the base window";
  // The window is not shown in this test, so isVisibleTo(&w) asks whether the panel would appear
  // once it is.
  EXPECT_FALSE(w.ErrorPanel()->isVisibleTo(&w)) << "no error text, no panel";
  EXPECT_FALSE(w.ExportButton()->isVisible());
}

// The caption has three forms: the title alone without a file name, "title - [file]" when saved,
// and "title - [file*]" when changed. The star sits inside the bracket, directly after the name.
TEST_F(TDocWindowTest, CaptionIsTheTitleUntilTheDocumentHasAFileThenMarksChanges) {
  TZQRDocForm w;
  w.show();
  EXPECT_EQ(w.windowTitle(), "Korvalde");
  EditDocument(w.Model());
  Idle();
  EXPECT_EQ(w.windowTitle(), "Korvalde") << "unnamed documents show the title alone";
  std::string file = Path("first.qvl");
  // The name has to be queued before FileSaveAs(), which asks for it while it runs.
  Ui->Prompter.QueueText(file);
  EXPECT_TRUE(w.FileSaveAs());
  EXPECT_EQ(w.windowTitle().toStdString(), "Korvalde - [" + file + "]");
  EditDocument(w.Model(), "Again");
  Idle();
  EXPECT_EQ(w.windowTitle().toStdString(), "Korvalde - [" + file + "*]");
  // Changing the title rebuilds the caption at once, keeping both the file name and the star.
  w.SetTitle("Kelda");
  EXPECT_EQ(w.windowTitle().toStdString(), "Kelda - [" + file + "*]");
}

// There are two ways off the XML page. A click on another tab parses the text into the document
// and refuses to leave when that fails; the View menu discards the text instead.
TEST_F(TDocWindowTest, LeavingTheXMLPageByItsTabParsesTheTextBackOrStays) {
  TZQRDocForm w;
  w.show();
  ASSERT_TRUE(w.OpenFile(Example("hello.qvl")));
  ClickTab(w.MainPager(), 2);
  ASSERT_EQ(w.ViewMode(), vmXML);
  QString text = w.MemoXML()->toPlainText();
  EXPECT_TRUE(text.contains("NAME=\"Hello\""));

  // An unterminated tag after the complete document makes the whole text unparsable, although
  // everything before it is valid.
  w.MemoXML()->setPlainText(text + "<broken");
  ClickTab(w.MainPager(), 0);
  EXPECT_EQ(w.ViewMode(), vmXML) << "malformed text keeps the user on the page";
  // The click asked for page 0, so the tab bar has to be put back to 2 to agree with the mode.
  EXPECT_EQ(w.MainPager()->currentIndex(), 2);
  EXPECT_TRUE(w.ErrorPanel()->isVisible());
  EXPECT_FALSE(w.GetErrors().empty());
  // The window reports the model's own parse error, not a text of its own.
  EXPECT_EQ(w.GetErrors(), w.Model()->ErrorText());
  EXPECT_NE(w.Model()->GetXML().find("NAME=\"Hello\""), std::string::npos) << "the document is untouched";

  QString repaired = text;
  // A changed value in otherwise valid XML shows that the text was really read back, not merely
  // accepted.
  repaired.replace("NAME=\"Hello\"", "NAME=\"Greeting\"");
  w.MemoXML()->setPlainText(repaired);
  ClickTab(w.MainPager(), 0);
  EXPECT_EQ(w.ViewMode(), vmDesign);
  // A successful parse also takes away the panel left by the failed one.
  EXPECT_FALSE(w.ErrorPanel()->isVisible());
  EXPECT_NE(w.Model()->GetXML().find("NAME=\"Greeting\""), std::string::npos);

  // Through the View menu the edit is dropped, and the page shows the
  // document again next time.
  w.SetViewMode(vmXML);
  // Malformed on purpose: if the menu route parsed the text, it would raise an error and stay on
  // the page.
  w.MemoXML()->setPlainText("<ZQR><unfinished");
  w.Action("A_ViewDesign")->trigger();
  EXPECT_EQ(w.ViewMode(), vmDesign);
  EXPECT_TRUE(w.GetErrors().empty());
  w.Action("A_ViewXML")->trigger();
  // The page is filled from the document again on entry, so the discarded text is gone and the
  // last accepted name shows.
  EXPECT_TRUE(w.MemoXML()->toPlainText().contains("NAME=\"Greeting\""));
  EXPECT_TRUE(w.Action("A_ViewXML")->isChecked());
  EXPECT_FALSE(w.Action("A_ViewDesign")->isChecked());
}

// Leaving by the tab takes the parsing route even when nothing was typed. That round trip must not
// count as an edit, or merely looking would put a star in the caption and bring up the save
// question.
TEST_F(TDocWindowTest, LookingAtTheXMLPageLeavesTheDocumentUnchanged) {
  TZQRDocForm w;
  w.show();
  ASSERT_TRUE(w.OpenFile(Example("hello.qvl")));
  ClickTab(w.MainPager(), 2);
  ClickTab(w.MainPager(), 0);
  EXPECT_EQ(w.ViewMode(), vmDesign);
  EXPECT_FALSE(w.Model()->GetModified());
  EXPECT_EQ(w.windowTitle().toStdString(), "Korvalde - [" + Example("hello.qvl") + "]");
}

// QuerySave() returns true when the caller may go on and drop the document. Only a refused
// question or a save that did not take place returns false.
TEST_F(TDocWindowTest, SaveQuestionAnswers) {
  struct Case {
    const char *what;
    TUiAnswer answer;
    // Whether the Save As prompt, if it comes up, gets a file name or is cancelled.
    bool giveName;
    // The expected result of QuerySave().
    bool goOn;
  } cases[] = {
      {"No goes on without saving", TUiAnswer::No, false, true},
      {"Cancel stays", TUiAnswer::Cancel, false, false},
      {"Yes with the Save As dialog cancelled stays", TUiAnswer::Yes, false, false},
      {"Yes with a name saves and goes on", TUiAnswer::Yes, true, true},
  };
  int n = 0;
  for (const Case &c : cases) {
    TZQRDocForm w;
    EXPECT_TRUE(w.QuerySave()) << "an unchanged document asks nothing";
    EXPECT_TRUE(Ui->Prompter.Records().empty());
    EditDocument(w.Model());
    // Each round gets its own name, q1.qvl to q4.qvl, so the check for the file cannot be met by
    // one from an earlier round.
    std::string file = Path("q" + std::to_string(++n) + ".qvl");
    // Queued in the order asked: first the save question, then the file name. The name is needed
    // because a new document has none, so Yes leads on to Save As.
    Ui->Prompter.QueueAnswer(c.answer);
    if (c.giveName)
      Ui->Prompter.QueueText(file);
    else
      Ui->Prompter.QueueCancel();
    EXPECT_EQ(w.QuerySave(), c.goOn) << c.what;
    ASSERT_FALSE(Ui->Prompter.Records().empty());
    // The save question is the first record, as a Save As prompt may follow it. The reference
    // points into the prompter's own list and must not be used after Clear().
    const auto &q = Ui->Prompter.Records().front();
    EXPECT_EQ(q.Text, "Data has changed. Do you want to save it?");
    EXPECT_EQ(q.Buttons, TUiButtons::YesNoCancel);
    EXPECT_EQ(q.Icon, TUiIcon::Warning);
    EXPECT_EQ(std::filesystem::exists(file), c.giveName) << c.what;
    // The next round starts by expecting no records, so this round's have to go.
    Ui->Prompter.Clear();
  }
}

// A save can fail while the window is closing, and the user must not lose the document then. Each
// case tries both routes to a failing write: through Save As during close(), then through a plain
// Save.
TEST_F(TDocWindowTest, AFailedSaveIsShownAndKeepsTheWindowOpenAndChanged) {
  struct Case {
    const char *what;
    std::string file;
  } cases[] = {
      {"a folder in the way", Path("folder.qvl")},
      {"a missing folder", Path("missing/doc.qvl")},
      {"a folder without write permission", "/proc/doc.qvl"},
  };
  // A directory with the name of the first case's file makes it impossible to write a file there.
  std::filesystem::create_directories(Path("folder.qvl"));
  for (const Case &c : cases) {
    TZQRDocForm w;
    w.show();
    ASSERT_TRUE(w.OpenFile(Example("hello.qvl")));
    EditDocument(w.Model());
    Ui->Prompter.Clear();
    // The close asks, Yes saves under the chosen name, which fails.
    Ui->Prompter.QueueAnswer(TUiAnswer::Yes);
    // Without a file name, the Yes answer leads to Save As, which then takes the queued path. With
    // the name left in place, the save would write over the example file.
    w.Model()->SetFileName(std::string());
    Ui->Prompter.QueueText(c.file);
    // close() returns false when the window refuses to close.
    EXPECT_FALSE(w.close()) << c.what;
    EXPECT_TRUE(w.isVisible()) << c.what;
    EXPECT_FALSE(w.Saved());
    EXPECT_TRUE(w.Model()->GetModified());
    // One failed save gives one message, not one from each layer it passes through.
    ASSERT_EQ(Errors().size(), 1u) << c.what;
    EXPECT_NE(Errors()[0].find("Cannot"), std::string::npos) << Errors()[0];
    EXPECT_EQ(w.Model()->FileName(), "") << "the name stays the document's own";
    EXPECT_TRUE(std::filesystem::is_directory(Path("folder.qvl")));

    // Saving under its own name fails the same way through Save.
    w.Model()->SetFileName(c.file);
    // Drops the error of the first attempt, so the count below belongs to this save alone.
    Ui->Prompter.Clear();
    EXPECT_FALSE(w.FileSave());
    EXPECT_EQ(Errors().size(), 1u);
    Idle();
    // The document still counts as changed after both failures, so the star stays.
    EXPECT_TRUE(w.windowTitle().endsWith("*]")) << w.windowTitle().toStdString();
    w.Model()->SetModified(false);
    Ui->Prompter.Clear();
  }
}

// A file is loaded completely or not at all. A failed load must leave the name, the content, the
// undo steps and the head of the recent files as they were.
TEST_F(TDocWindowTest, AFailedLoadLeavesDocumentNameAndUndoStepsAsTheyWere) {
  TZQRDocForm w;
  w.show();
  std::string good = Example("hello.qvl");
  ASSERT_TRUE(w.OpenFile(good));
  // Gives the document an undo step which a failed load could wrongly throw away.
  w.Model()->Snapshot();
  std::string before = w.Model()->GetXML();
  std::string bad = Path("bad.qvl");
  // PROCS is never closed, so the parse fails. The unnamed stream is destroyed at the end of the
  // statement, which flushes and closes the file before it is opened below.
  std::ofstream(bad) << "<ZQR><PROCS></ZQR>";
  struct Case {
    std::string file;
  } cases[] = {{bad}, {Path("missing.qvl")}, {FDir.string()}};
  for (const Case &c : cases) {
    Ui->Prompter.Clear();
    Ui->Prompter.QueueText(c.file);
    w.FileOpen();
    EXPECT_EQ(Errors().size(), 1u) << c.file;
    EXPECT_EQ(w.Model()->FileName(), good);
    EXPECT_EQ(w.Model()->GetXML(), before);
    EXPECT_TRUE(w.Model()->CanUndo());
    // The path that failed must not move to the top of the ReOpen menu.
    EXPECT_EQ(w.ReOpenMenu()->actions().first()->data().toString().toStdString(), good);
  }
}

TEST_F(TDocWindowTest, OpenCancelledAsksNoSaveQuestion) {
  TZQRDocForm w;
  EditDocument(w.Model());
  Ui->Prompter.QueueCancel();
  w.FileOpen();
  // The single record shows the order: the file is chosen first and unsaved changes are asked
  // about after that, so a cancelled choice never gets to the question.
  ASSERT_EQ(Ui->Prompter.Records().size(), 1u);
  EXPECT_EQ(Ui->Prompter.Records()[0].Kind, TScriptedPrompter::TKind::OpenFile);
  EXPECT_EQ(Ui->Prompter.Records()[0].Options.Filter, "Zavro ML (*.qvl)|*.qvl");
}

// Opening a file and saving under a new name both put the path at the front of the list. Each menu
// item keeps the plain path in its data and a display form in its text.
TEST_F(TDocWindowTest, ReOpenListsRecentFilesNewestFirst) {
  TZQRDocForm w;
  w.show();
  EXPECT_FALSE(w.ReOpenMenu()->isEnabled()) << "an empty list";
  ASSERT_TRUE(w.OpenFile(Example("hello.qvl")));
  std::string copy = Path("copy & more.qvl");
  Ui->Prompter.QueueText(copy);
  ASSERT_TRUE(w.FileSaveAs());
  QList<QAction *> items = w.ReOpenMenu()->actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->data().toString().toStdString(), copy);
  // Qt takes a single "&" in an action's text as a mnemonic marker; doubled, it shows as one. Code
  // that needs the path must read data(), not text().
  EXPECT_EQ(items[0]->text().toStdString(), Path("copy && more.qvl")) << "no mnemonic taken from a file name";
  EXPECT_EQ(items[1]->data().toString().toStdString(), Example("hello.qvl"));
  EXPECT_TRUE(w.ReOpenMenu()->isEnabled());
  EXPECT_EQ(GetOptions()->GetRecentFiles().front(), copy);

  // Reopening the older file moves it to the front, so the menu is read afresh below and the
  // earlier list of items is not used again.
  items[1]->trigger();
  EXPECT_EQ(w.Model()->FileName(), Example("hello.qvl"));
  EXPECT_EQ(w.ReOpenMenu()->actions()[0]->data().toString().toStdString(), Example("hello.qvl"));
  EXPECT_FALSE(w.Model()->GetModified());
  EXPECT_EQ(w.windowTitle().toStdString(), "Korvalde - [" + Example("hello.qvl") + "]");

  w.SetViewMode(vmLive);
  EXPECT_FALSE(w.ReOpenMenu()->isEnabled()) << "no file actions in the monitor";
  EXPECT_FALSE(w.Action("A_FileOpen")->isEnabled());
  w.SetViewMode(vmDesign);
  EXPECT_TRUE(w.ReOpenMenu()->isEnabled());
  EXPECT_TRUE(w.Action("A_FileOpen")->isEnabled());
}

// One chosen name gives up to three files: "a.zqr" holds the processes, "aProgs.zqr" the programs
// and "aRes.zqr" the resources.
TEST_F(TDocWindowTest, ExportWritesTheNonEmptyTextsToTheirFiles) {
  TZQRDocForm w;
  ASSERT_TRUE(w.OpenFile(Example("hello.qvl")));
  Ui->Prompter.QueueText(Path("a.zqr"));
  w.ExportZQRDialog();
  const auto &rec = Ui->Prompter.Records().back();
  EXPECT_EQ(rec.Kind, TScriptedPrompter::TKind::SaveFile);
  EXPECT_EQ(rec.Options.Title, "Export to ZQR Code");
  EXPECT_EQ(rec.Options.DefaultExt, "zqr");
  EXPECT_EQ(rec.Options.Filter, "ZQR (*.zqr)|*.zqr");
  EXPECT_EQ(ReadText(Path("a.zqr")), w.Model()->GetProcessesZQRCode());
  EXPECT_EQ(ReadText(Path("aProgs.zqr")), w.Model()->GetProgramsZQRCode());
  EXPECT_EQ(ReadText(Path("aRes.zqr")), w.Model()->GetResourcesZQRCode());
  // Guards the comparisons above, which two empty texts would also pass.
  EXPECT_FALSE(ReadText(Path("aProgs.zqr")).empty());

  // Without programs and resources only the processes' file is written; an
  // older programs file stays as it was.
  std::ofstream(Path("bProgs.zqr")) << "older";
  std::string text = w.Model()->GetXML();
  pugi::xml_node root = w.Model()->DocumentElement();
  // Empties the containers directly through pugixml but keeps the containers themselves, so the
  // programs and resources texts come out empty.
  root.child("PROGRAMS").remove_children();
  root.child("RESOURCES").remove_children();
  // Takes the path directly, so no prompt has to be queued.
  w.ExportZQR(Path("b.zqr"));
  EXPECT_TRUE(std::filesystem::exists(Path("b.zqr")));
  EXPECT_EQ(ReadText(Path("bProgs.zqr")), "older");
  EXPECT_FALSE(std::filesystem::exists(Path("bRes.zqr")));
}

TEST_F(TDocWindowTest, FontButtonsStepTheGeneratedTextWithinItsRange) {
  TZQRDocForm w;
  // The limits 6 and 49 are 43 points apart, so 60 steps reach the end even at one point a step.
  // At a limit the button that leads further is disabled, and one step back enables it again.
  for (int i = 0; i < 60; ++i) w.BigFontButton()->trigger();
  EXPECT_EQ(w.MemoZQR()->font().pointSize(), 49);
  EXPECT_FALSE(w.BigFontButton()->isEnabled());
  w.SmallFontButton()->trigger();
  EXPECT_TRUE(w.BigFontButton()->isEnabled());
  for (int i = 0; i < 60; ++i) w.SmallFontButton()->trigger();
  EXPECT_EQ(w.MemoZQR()->font().pointSize(), 6);
  EXPECT_FALSE(w.SmallFontButton()->isEnabled());
}

TEST_F(TDocWindowTest, GeneratedPageShowsThePartnerExport) {
  TZQRDocForm w;
  w.show();
  ASSERT_TRUE(w.OpenFile(Example("hello.qvl")));
  // The page captioned "ACL" is the one whose mode is vmGenerated.
  ClickTab(w.MainPager(), 3);
  EXPECT_EQ(w.ViewMode(), vmGenerated);
  EXPECT_TRUE(w.MemoZQR()->toPlainText().contains("Hello")) << w.MemoZQR()->toPlainText().left(300).toStdString();
  EXPECT_TRUE(w.MemoZQR()->isReadOnly());
}

TEST_F(TDocWindowTest, PlacementIsStoredWhenDestroyedAndRestoredAtFirstShow) {
  {
    // The name given to the constructor is the key under which the placement is stored. Leaving
    // the inner scope destroys the window, and that is what writes it.
    TZQRDocForm w("PlacedForm");
    w.show();
    w.setGeometry(40, 50, 700, 500);
  }
  TOptionsDataObject *o = GetOptions();
  TFormPlacement p = o->LoadFormPlacement("PlacedForm", TFormPlacement{});
  EXPECT_EQ(p.Width, 700);
  EXPECT_EQ(p.Height, 500);
  TZQRDocForm again("PlacedForm");
  // The constructor leaves the size alone; the stored placement is applied by the first show().
  // Code that reads the size before that gets the default.
  EXPECT_NE(again.width(), 700);
  again.show();
  EXPECT_EQ(again.width(), 700);
  EXPECT_EQ(again.height(), 500);
}

TEST_F(TDocWindowTest, UndoKeysActOnTheDocumentEvenInTheXMLPage) {
  TZQRDocForm w;
  w.show();
  // Qt delivers shortcuts only to the active window, so without this the key presses below might
  // not reach the undo action.
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(w.OpenFile(Example("hello.qvl")));
  Idle();
  EXPECT_FALSE(w.Action("A_Undo")->isEnabled());
  // The snapshot is the state that undo returns to, so it is taken before the edit.
  w.Model()->Snapshot();
  EditDocument(w.Model(), "Changed");
  Idle();
  EXPECT_TRUE(w.Action("A_Undo")->isEnabled());
  w.SetViewMode(vmXML);
  w.MemoXML()->setFocus();
  // A text editor has an undo of its own on the same keys. Here the keys must reach the document,
  // and the page must then show the restored text without being left.
  QTest::keyClick(w.MemoXML(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_NE(w.Model()->GetXML().find("NAME=\"Hello\""), std::string::npos) << "undone";
  EXPECT_TRUE(w.MemoXML()->toPlainText().contains("NAME=\"Hello\""));
  Idle();
  EXPECT_TRUE(w.Action("A_Redo")->isEnabled());
  QTest::keyClick(w.MemoXML(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_NE(w.Model()->GetXML().find("NAME=\"Changed\""), std::string::npos) << "redone";
}

TEST_F(TDocWindowTest, FramesOnThePagesGetTheMenuAndTheirKeysWin) {
  TZQRDocForm w;
  auto *frame = new TZQRFrame;
  // F5 is also the shortcut of the window's own A_Refresh. Qt treats a key shared by two enabled
  // actions as ambiguous and triggers neither, so the window has to give its shortcut up while the
  // frame is active.
  QAction *refresh = frame->AddFrameAction({"A_ViewRefresh", "Refresh View", QKeySequence(Qt::Key_F5), "View",
                                            [] {}, nullptr, false});
  // The page becomes the parent of the frame, and the frame gets the window's menu bar for its own
  // items.
  w.SetDesignWidget(frame);
  EXPECT_EQ(frame->parentWidget(), w.TabDesign());
  w.show();
  EXPECT_EQ(frame->MainMenu(), w.MenuBar());
  frame->Activate();
  Idle();
  EXPECT_TRUE(w.Action("A_Refresh")->shortcut().isEmpty()) << "the active frame's F5 wins";
  ASSERT_TRUE(frame->MenuItemFor(refresh));
  frame->Deactivate();
  Idle();
  // Deactivating the frame gives the key back to the window.
  EXPECT_EQ(w.Action("A_Refresh")->shortcut(), QKeySequence(Qt::Key_F5));
  // A second widget replaces the first.
  auto *other = new QWidget;
  w.SetDesignWidget(other);
  EXPECT_EQ(other->parentWidget(), w.TabDesign());
}

TEST_F(TDocWindowTest, OptionsAndAboutGoThroughTheirRunners) {
  TZQRDocForm w;
  w.show();
  int runs = 0;
  // The runner is static and this lambda refers to a local variable, so it has to be reset before
  // the test returns.
  TFormXML::SetOptionsDialogRunner([&](TFormXML &) {
    ++runs;
    GetOptions()->SetShowXMLTab(false);
    return true;
  });
  w.Action("A_ViewOptions")->trigger();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(w.MainPager()->isTabVisible(2)) << "OK applies the options";
  TFormXML::SetOptionsDialogRunner([&](TFormXML &) {
    // The option is changed but the runner returns false, so the tab must stay hidden: the window
    // applies options on the runner's true, not on the change itself.
    GetOptions()->SetShowXMLTab(true);
    return false;
  });
  w.Action("A_ViewOptions")->trigger();
  EXPECT_FALSE(w.MainPager()->isTabVisible(2)) << "Cancel applies nothing";
  TFormXML::SetOptionsDialogRunner(nullptr);
  bool about = false;
  TFormXML::SetAboutDialogRunner([&] { about = true; });
  w.Action("A_HelpAbout")->trigger();
  EXPECT_TRUE(about);
  TFormXML::SetAboutDialogRunner(nullptr);
  w.Action("A_HelpWWW")->trigger();
  ASSERT_EQ(Ui->Opener.Opened.size(), 1u);
  EXPECT_EQ(Ui->Opener.Opened[0], EditionHomepage());
}

TEST_F(TDocWindowTest, HidingTheCurrentPagesTabMovesToTheShownPage) {
  TZQRDocForm w;
  w.show();
  w.SetViewMode(vmXML);
  GetOptions()->SetShowXMLTab(false);
  w.ApplyOptions();
  EXPECT_NE(w.ViewMode(), vmXML);
  // The mode and the selected tab are separate values and have to agree after the forced move.
  EXPECT_EQ(PageIndexToMode(w.MainPager()->currentIndex()), w.ViewMode());
}

TEST_F(TDocWindowTest, NewAsksFirstAndEmptiesTheDocument) {
  TZQRDocForm w;
  ASSERT_TRUE(w.OpenFile(Example("hello.qvl")));
  EditDocument(w.Model());
  Ui->Prompter.QueueAnswer(TUiAnswer::Cancel);
  w.Action("A_FileNew")->trigger();
  EXPECT_EQ(w.Model()->FileName(), Example("hello.qvl"));
  // The cancelled attempt left the document changed, so the second one asks again.
  Ui->Prompter.QueueAnswer(TUiAnswer::No);
  w.Action("A_FileNew")->trigger();
  EXPECT_EQ(w.Model()->FileName(), "");
  EXPECT_EQ(w.windowTitle(), "Korvalde");
  EXPECT_EQ(w.Model()->GetXML().find("PROC "), std::string::npos);
}
