/*
 * Drives the program library window through its own actions, in a single test. It creates a
 * program through the embedded frame, reads it back from both the frame's list and the form's
 * document, toggles the program editor and closes the window. The steps build on each other: the
 * program made at the start is what the last check looks for after closing.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "model/zqr/zqrmodel.h"
#include "qt/framelister.h"
#include "shell/formproglibedit.h"
#include "shell/frameproglib.h"
#include "ui_fixture.h"

namespace {

// Hidden actions and separators are left out, and a null menu gives an empty list, so a missing
// menu shows up as a failed contains() rather than a crash.
QStringList VisibleMenuTexts(QMenu *menu) {
  QStringList out;
  if (!menu) return out;
  for (QAction *a : menu->actions())
    if (a->isVisible() && !a->isSeparator()) out << a->text();
  return out;
}

TEST(ProgLibEditForm, OwnDocumentPropertiesAndHidingOnClose) {
  RegisterDataClasses();
  TScriptedUi ui;
  TProgLibEditForm form;
  form.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(form.windowTitle().startsWith(QString::fromStdString(TProgLibEditForm::EditionTitle())))
      << form.windowTitle().toStdString();
  ASSERT_TRUE(form.Document());
  // The page works on the window's own document.
  form.FrameProgLib1()->A_NewProgram()->trigger();
  EXPECT_EQ(form.FrameProgLib1()->FLProgs()->TheList()->Count(), 1);
  EXPECT_TRUE(form.Document()->DocumentElement().child("PROGRAMS").child("PROGRAM"));
  EXPECT_TRUE(VisibleMenuTexts(form.Menu("Edit")).contains("Generate Process Wrapper"));
  EXPECT_FALSE(form.Action("A_ToolPGL")->isVisible());
  // "Properties" hides and shows the program editor.
  ASSERT_TRUE(form.A_ViewProp()->isChecked());
  form.A_ViewProp()->trigger();
  EXPECT_FALSE(form.A_ViewProp()->isChecked());
  EXPECT_FALSE(form.FrameProgLib1()->PropertiesShown());
  form.A_ViewProp()->trigger();
  EXPECT_TRUE(form.FrameProgLib1()->PropertiesShown());
  // Closing only hides the window: no question, the document stays.
  form.close();
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(ui.Prompter.Records().empty());
  EXPECT_TRUE(form.Document()->DocumentElement().child("PROGRAMS").child("PROGRAM"));
}

} // namespace
