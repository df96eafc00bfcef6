// A user's session with a document window: open, fix the XML text, edit,
// undo, save, reopen, ask for help, and the window's placement at the end.
#include "docwindow_support.h"

#include <QTextBrowser>

TEST_F(TDocWindowTest, UserOpensEditsUndoesSavesReopensAndAsksForHelp) {
  std::string hello = Example("hello.qvl");
  auto w = std::make_unique<TZQRDocForm>("DocWindow");
  w->show();
  QApplication::setActiveWindow(w.get());

  // File > Open...
  Ui->Prompter.QueueText(hello);
  w->Action("A_FileOpen")->trigger();
  EXPECT_EQ(w->windowTitle().toStdString(), "Korvalde - [" + hello + "]");

  // The XML page: malformed text is refused with the parser's message.
  ClickTab(w->MainPager(), 2);
  ASSERT_EQ(w->ViewMode(), vmXML);
  TTextMemo *memo = w->MemoXML();
  memo->setFocus();
  memo->moveCursor(QTextCursor::End);
  QTest::keyClicks(memo, "<oops");
  ClickTab(w->MainPager(), 0);
  EXPECT_EQ(w->ViewMode(), vmXML);
  EXPECT_TRUE(w->ErrorPanel()->isVisible());
  EXPECT_FALSE(w->GetErrors().empty());
  EXPECT_EQ(w->GetErrors(), w->Model()->ErrorText());
  // Repaired, the page may be left.
  for (int i = 0; i < 5; ++i) QTest::keyClick(memo, Qt::Key_Backspace);
  ClickTab(w->MainPager(), 0);
  EXPECT_EQ(w->ViewMode(), vmDesign);
  EXPECT_FALSE(w->ErrorPanel()->isVisible());
  EXPECT_NE(w->Model()->GetXML().find("NAME=\"Hello\""), std::string::npos);

  // An undoable edit, as a layout of the designer makes it.
  w->Model()->SetModified(false);
  w->Model()->Snapshot();
  EditDocument(w->Model(), "Greeting");
  Idle();
  EXPECT_EQ(w->windowTitle().toStdString(), "Korvalde - [" + hello + "*]");
  QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_NE(w->Model()->GetXML().find("NAME=\"Hello\""), std::string::npos) << "Ctrl+Z undid the edit";

  // Save As a new file; the next save keeps the previous one with "~".
  std::string saved = Path("greeting.qvl");
  Ui->Prompter.QueueText(saved);
  w->Action("A_FileSaveAs")->trigger();
  EXPECT_TRUE(std::filesystem::exists(saved));
  EXPECT_FALSE(std::filesystem::exists(saved + "~"));
  EXPECT_EQ(w->windowTitle().toStdString(), "Korvalde - [" + saved + "]");
  EditDocument(w->Model(), "Second");
  w->Action("A_FileSave")->trigger();
  ASSERT_TRUE(std::filesystem::exists(saved + "~"));
  EXPECT_NE(ReadText(saved + "~").find("NAME=\"Hello\""), std::string::npos);
  EXPECT_NE(ReadText(saved).find("NAME=\"Second\""), std::string::npos);
  QMenu *reopen = w->ReOpenMenu();
  ASSERT_FALSE(reopen->actions().isEmpty());
  EXPECT_EQ(reopen->actions().first()->data().toString().toStdString(), saved);
  EXPECT_EQ(reopen->title(), "&ReOpen");

  // F1 shows the contents of the help the settings name.
  InstallHelp(GetOptions()->GetHelpFileName());
  Idle();
  QTest::keyClick(w.get(), Qt::Key_F1);
  THelpWindow *help = THelpWindow::Find("main");
  ASSERT_TRUE(help);
  EXPECT_EQ(QFileInfo(help->CurrentPage()).fileName(), "index.html");
  EXPECT_TRUE(help->Browser()->toPlainText().contains("Windows"));

  // Without its content the help is not offered.
  std::filesystem::copy(std::string(VDR_SOURCE_DIR) + "/doc/help", Path("help"),
                        std::filesystem::copy_options::recursive);
  InstallHelp(Path("help/index.html"));
  std::filesystem::remove_all(Path("help"));
  Idle();
  EXPECT_FALSE(w->Action("A_HelpContent")->isEnabled());
  EXPECT_TRUE(Errors().empty());

  // Shut-down: the window stores its placement, the settings file is written.
  w->setGeometry(30, 40, 820, 610);
  w.reset();
  FreeOptions();
  std::string ini = ReadText(Path("vdr.ini"));
  EXPECT_NE(ini.find("<WND_DocWindow"), std::string::npos) << ini;
  EXPECT_NE(ini.find("W=\"820\""), std::string::npos);
  EXPECT_NE(ini.find(saved), std::string::npos) << "the recent files are kept too";
}
