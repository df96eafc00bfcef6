/*
 * Checks small widget helpers by driving real Qt widgets and reading back what they show. Each
 * test builds its own widgets, so none depends on another's state. Work that would leave the
 * process goes through a scripted user interface, and captions that follow program state are read
 * after an explicit idle pass.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "qt/appev.h"
#include "qt/widgethelpers.h"
#include "ui_fixture.h"

TEST(WidgetHelpers, ComboTextOfTheSelectedItemOnly) {
  QComboBox c;
  c.setEditable(true);
  EXPECT_EQ(GetComboText(&c), "");
  c.addItems({"one", "two"});
  c.setCurrentIndex(1);
  EXPECT_EQ(GetComboText(&c), "two");
  // With no item selected, typed text does not count, even though the edit field shows it.
  c.setCurrentIndex(-1);
  c.setEditText("typed");
  EXPECT_EQ(GetComboText(&c), "");
}

TEST(WidgetHelpers, RecentFilesMenu) {
  QMenu menu;
  QStringList clicked;
  FillMenuFromStrings(&menu, {}, nullptr);
  EXPECT_FALSE(menu.isEnabled());  // built from an empty list
  // The empty string gets no entry, so three strings give two actions and index 1 is the R&D file.
  FillMenuFromStrings(&menu, {"/tmp/a.qvl", "", "/tmp/R&D.qvl"}, [&](const QString &t) { clicked << t; });
  ASSERT_EQ(menu.actions().size(), 2);
  EXPECT_TRUE(menu.isEnabled());
  menu.actions()[1]->trigger();
  // The handler must get the path as passed in, since an ampersand in menu text marks a mnemonic.
  EXPECT_EQ(clicked, QStringList{"/tmp/R&D.qvl"});
  FillMenuFromStrings(&menu, {"/tmp/c.qvl"}, nullptr);
  EXPECT_EQ(menu.actions().size(), 1);  // cleared first
  EnablePopupItems(&menu, false);
  EXPECT_FALSE(menu.actions()[0]->isEnabled());
}

TEST(WidgetHelpers, CreateActionRunsItsHandlers) {
  QObject owner;
  int runs = 0;
  QAction *a = CreateAction(
      &owner, "Compile", 7, [](QAction *self) { self->setText("Compile Orders"); },
      [&](QAction *) { ++runs; });
  EXPECT_EQ(a->parent(), &owner);
  EXPECT_EQ(a->property("imageIndex").toInt(), 7);
  a->trigger();
  EXPECT_EQ(runs, 1);
  // The first handler updates the caption and has done so once Idle returns; the second one runs
  // on trigger.
  TAppEv::Instance()->Idle();
  EXPECT_EQ(a->text(), "Compile Orders");
}

TEST(WidgetHelpers, NameFieldsTakeIdentifierCharactersOnly) {
  QLineEdit e;
  InstallIdentKeyFilter(&e);
  e.show();
  QTest::keyClicks(&e, "Check-Order 2_b.");
  // This is a letter in Unicode, so a filter that accepted letters in general would let it
  // through.
  QKeyEvent umlaut(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("\xc3\xa4"));
  QApplication::sendEvent(&e, &umlaut);
  EXPECT_EQ(e.text(), "CheckOrder2_b");
  QTest::keyClick(&e, Qt::Key_Backspace);
  EXPECT_EQ(e.text(), "CheckOrder2_");
  QTest::keyClick(&e, Qt::Key_Home);
  QTest::keyClick(&e, Qt::Key_Delete);
  EXPECT_EQ(e.text(), "heckOrder2_");
}

TEST(WidgetHelpers, RunProgramGoesThroughTheOpener) {
  TScriptedUi ui;
  EXPECT_TRUE(run_program("http://www.example.org/help"));
  EXPECT_EQ(ui.Opener.Opened, std::vector<std::string>{"http://www.example.org/help"});
}
