/*
 * Tests for the global prompter and URL opener that code asks when it needs the user to decide or
 * a link to open. A test queues answers on a scripted object, installs it with SetUiPrompter or
 * SetUrlOpener, makes calls through the global functions and then reads the records. The globals
 * take pointers to objects local to a test, so they are set back to null before those objects go
 * away.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/base/messagebox.h"
#include "model/base/uiprompter.h"
#include "model/base/urlopener.h"

TEST(UiPrompter, NullPrompterRefusesEverything) {
  SetUiPrompter(nullptr);
  IUiPrompter *p = GetUiPrompter();
  ASSERT_NE(p, nullptr);
  // The refusal depends on the buttons: Cancel where it is offered, otherwise No.
  EXPECT_EQ(p->Ask("", "Save?", TUiButtons::YesNoCancel), TUiAnswer::Cancel);
  EXPECT_EQ(p->Ask("", "Delete?", TUiButtons::YesNo), TUiAnswer::No);
  EXPECT_EQ(p->Ask("", "Go on?", TUiButtons::OkCancel), TUiAnswer::Cancel);
  std::string value = "keep";
  // A refused input leaves the caller's value alone, so "keep" survives.
  EXPECT_FALSE(p->InputBox("Name", "New name:", value));
  EXPECT_EQ(value, "keep");
  std::string file;
  EXPECT_FALSE(p->OpenFile({}, file));
  EXPECT_FALSE(p->SaveFile({}, file));
}

TEST(UiPrompter, ScriptedAnswersInOrderAndRecords) {
  TScriptedPrompter p;
  p.QueueAnswer(TUiAnswer::Yes);
  p.QueueText("Orders");
  p.QueueFiles({"/tmp/a.qvl", "/tmp/b.qvl"});
  // A queued cancel is still an answer: record 3 counts as answered, record 4, asked on an empty
  // queue, does not.
  p.QueueCancel();
  SetUiPrompter(&p);

  EXPECT_EQ(GetUiPrompter()->Ask("", "Save changes?", TUiButtons::YesNoCancel), TUiAnswer::Yes);
  std::string name = "Process1";
  EXPECT_TRUE(GetUiPrompter()->InputBox("Rename", "Name:", name));
  EXPECT_EQ(name, "Orders");
  std::vector<std::string> files;
  TFileDialogOptions o;
  o.Title = "Open";
  o.Filter = "Zavro ML (*.qvl)|*.qvl";
  EXPECT_TRUE(GetUiPrompter()->OpenFiles(o, files));
  EXPECT_EQ(files, (std::vector<std::string>{"/tmp/a.qvl", "/tmp/b.qvl"}));
  std::string save = "unchanged";
  EXPECT_FALSE(GetUiPrompter()->SaveFile(o, save));
  EXPECT_EQ(save, "unchanged");
  // Queue empty: refused, and the record says nobody answered.
  EXPECT_EQ(GetUiPrompter()->Ask("Quit", "Really?", TUiButtons::YesNo), TUiAnswer::No);
  SetUiPrompter(nullptr);

  ASSERT_EQ(p.Records().size(), 5u);
  // The empty caption passed to Ask is recorded as "Confirm".
  EXPECT_EQ(p.Records()[0].Caption, "Confirm");
  EXPECT_EQ(p.Records()[0].Text, "Save changes?");
  EXPECT_EQ(p.Records()[0].Buttons, TUiButtons::YesNoCancel);
  EXPECT_EQ(p.Records()[1].Kind, TScriptedPrompter::TKind::Input);
  // The record keeps the text the input box started with, not the "Orders" it returned.
  EXPECT_EQ(p.Records()[1].Options.FileName, "Process1");
  EXPECT_EQ(p.Records()[2].Options.Filter, "Zavro ML (*.qvl)|*.qvl");
  EXPECT_TRUE(p.Records()[3].Answered);
  EXPECT_FALSE(p.Records()[4].Answered);
  EXPECT_EQ(p.Records()[4].Caption, "Quit");
  EXPECT_EQ(p.Pending(), 0u);
}

TEST(UiPrompter, MessagesNeedNoAnswer) {
  TScriptedPrompter p;
  p.QueueAnswer(TUiAnswer::Ok);
  p.ShowError("Bad name");
  p.ShowWarning("Careful");
  p.Message("Vindra", "Done", TUiIcon::Information);
  // Messages are recorded but take nothing from the queue.
  EXPECT_EQ(p.Pending(), 1u);
  EXPECT_EQ(p.Messages(TUiIcon::Error), std::vector<std::string>{"Bad name"});
  EXPECT_EQ(p.Records()[0].Caption, "Error");
  EXPECT_EQ(p.Records()[2].Caption, "Vindra");
}

TEST(UiPrompter, FileFilterPairs) {
  struct Case {
    std::string filter;
    std::vector<std::string> expected;
  } cases[] = {
      {"", {}},
      {"Zavro ML (*.qvl)|*.qvl", {"Zavro ML (*.qvl)"}},
      {"Zavro ML (*.qvl)|*.qvl|All files|*.*", {"Zavro ML (*.qvl)", "All files (*.*)"}},
      {"Java|*.java;*.class", {"Java (*.java *.class)"}},
      {"Odd|", {"Odd (*)"}},
  };
  // Patterns are added only where the description lacks them: "Java" gains "(*.java *.class)",
  // with the semicolon turned into a space, and an empty pattern shows as "*".
  for (const Case &c : cases) EXPECT_EQ(SplitFileFilter(c.filter), c.expected) << c.filter;
}

TEST(UrlOpener, WithoutOpenerNothingOpens) {
  SetUrlOpener(nullptr);
  EXPECT_FALSE(OpenUrl("http://example.org/"));
  TRecordingUrlOpener r;
  r.Result = false;
  SetUrlOpener(&r);
  EXPECT_FALSE(OpenUrl("mailto:someone@example.org"));
  SetUrlOpener(nullptr);
  // The address is recorded even though the opener reports failure.
  EXPECT_EQ(r.Opened, std::vector<std::string>{"mailto:someone@example.org"});
}
