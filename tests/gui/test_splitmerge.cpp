// The split/merge options dialog over a binding action of the example
// document: what it shows, what Ok writes and what Cancel leaves (offscreen).
#include <gtest/gtest.h>

#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QTest>

#include "model/settings/options_data.h"
#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "scratch_options.h"
#include "screenshots.h"
#include "ui_fixture.h"
#include "views/formexplosive.h"

namespace {

// Loads the example document and makes a new binding action for one of its processes. The tests
// pass that action to the dialog or the frame and read the result from its getters.
class FormExplosiveTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterDataClasses();
    ASSERT_TRUE(model.LoadFromFile(std::string(VDR_SOURCE_DIR) + "/examples/orders.qvl"));
    // The example must contain PROC74, since the process object made from that node is what the
    // factory needs for the new action.
    process = As<TZQRProcess>(model.ObjectForNode(model.FindNodeByOID("PROC74")));
    action = ZQRDataFactory().NewBindingAction(process.get());
  }
  TScratchOptions options{"explosive"};
  TScriptedUi ui;
  TZQRDataModel model;
  // Members are destroyed in reverse order, so the action goes first, then the process, then the
  // model they were made from. Keep this order.
  std::unique_ptr<TZQRProcess> process;
  std::unique_ptr<TZQRBindingAction> action;
};

TEST_F(FormExplosiveTest, ANewBindingActionOpensParallelWithABlankSeparator) {
  TFormExplosive form;
  ui.Runner.Queue([](QDialog &d) {
    // A cast to a reference throws std::bad_cast if another dialog is running, so a wrong dialog
    // cannot be read by mistake.
    auto &f = *dynamic_cast<TFormExplosive &>(d).FrameExplosive1;
    EXPECT_TRUE(f.RParallel->isChecked());
    EXPECT_TRUE(f.rbSep->isChecked());
    EXPECT_EQ(f.CBPattern->currentText(), " ");
    EXPECT_FALSE(f.CBRemoteSP->isChecked());
    EXPECT_FALSE(f.RSPGroup->isEnabled());
    d.reject();
  });
  EXPECT_FALSE(form.EditBindingAction(action.get()));
  EXPECT_EQ(ui.Runner.Titles(), QStringList{"Split/Merge Options"});
  // A null action returns false before a dialog is run, so the list of titles does not grow.
  EXPECT_FALSE(form.EditBindingAction(nullptr));
  EXPECT_EQ(ui.Runner.Titles().size(), 1) << "no dialog without a binding action";
}

TEST_F(FormExplosiveTest, SwitchingThePatternKindSwapsOnlyTheDefaultPatterns) {
  TFrameExplosive frame;
  frame.Load(action.get());
  frame.show();
  struct TCase {
    QString start;
    QString afterXML;
    // Each kind has its own default, a blank for separators and "item" for XML. A default is
    // exchanged for the other kind's, while a text such as ";" is kept both ways. The third case
    // starts with "item" as a separator: it stays for XML, then turns into the blank on the way
    // back.
    QString afterSeparator;
  } cases[] = {{" ", "item", " "}, {";", ";", ";"}, {"item", "item", " "}};
  for (const TCase &c : cases) {
    // The kind is set before the text, so that a swap caused by the button cannot replace the
    // start value of the case.
    frame.rbSep->setChecked(true);
    frame.CBPattern->setEditText(c.start);
    QTest::mouseClick(frame.rbXML, Qt::LeftButton);
    EXPECT_EQ(frame.CBPattern->currentText(), c.afterXML) << c.start.toStdString();
    QTest::mouseClick(frame.rbSep, Qt::LeftButton);
    EXPECT_EQ(frame.CBPattern->currentText(), c.afterSeparator) << c.start.toStdString();
  }
  QTest::mouseClick(frame.CBRemoteSP, Qt::LeftButton);
  EXPECT_TRUE(frame.RSPGroup->isEnabled());
  QTest::mouseClick(frame.CBRemoteSP, Qt::LeftButton);
  EXPECT_FALSE(frame.RSPGroup->isEnabled());
}

TEST_F(FormExplosiveTest, OkWritesEveryOptionAndCancelNone) {
  GetOptions()->SetVDREnabled(false);  // the optimisation options are offered
  // The whole document is compared as text, so a change anywhere in it would be noticed.
  const std::string before = model.GetXML();
  TFormExplosive form;
  // Every option away from its default.
  auto changeAll = [](TFrameExplosive &f) {
    QTest::mouseClick(f.RSequential, Qt::LeftButton);
    QTest::mouseClick(f.rbXML, Qt::LeftButton);
    // The clicks toggle the check boxes, so they tick them only if the dialog opens with both
    // clear. The second run uses the same form, and would untick them if it did not load the
    // action again after Cancel.
    QTest::mouseClick(f.CBShowBoxes, Qt::LeftButton);
    QTest::mouseClick(f.CBRemoteSP, Qt::LeftButton);
    f.RSPGroup->setEditText("Farm");
  };
  ui.Runner.Queue([&](QDialog &d) {
    changeAll(*dynamic_cast<TFormExplosive &>(d).FrameExplosive1);
    d.reject();
  });
  EXPECT_FALSE(form.EditBindingAction(action.get()));
  EXPECT_EQ(model.GetXML(), before) << "Cancel changes nothing";

  ui.Runner.Queue([&](QDialog &d) {
    changeAll(*dynamic_cast<TFormExplosive &>(d).FrameExplosive1);
    ClickDialogButton(d, "Ok");
  });
  EXPECT_TRUE(form.EditBindingAction(action.get()));
  EXPECT_FALSE(action->GetParallel());
  EXPECT_TRUE(action->GetXMLSplit());
  EXPECT_EQ(action->GetSplit(), "item");
  EXPECT_TRUE(action->GetShowBox());
  EXPECT_TRUE(action->GetRemoteSP());
  EXPECT_EQ(action->GetRGroup(), "Farm");
}

TEST_F(FormExplosiveTest, OptimisationOptionsOnlyOutsideTheKeldaEdition) {
  struct TCase {
    bool kelda;
    bool options;
  } cases[] = {{false, true}, {true, false}};
  // Indexed by the kelda flag: 0 is the height with the optimisation options, 1 the height without
  // them.
  int heights[2] = {0, 0};
  for (const TCase &c : cases) {
    // Set before the form is constructed and run, with a new form for each case, so nothing is
    // carried over from the other edition.
    GetOptions()->SetVDREnabled(c.kelda);
    TFormExplosive form;
    bool shown = false;
    ui.Runner.Queue([&](QDialog &d) {
      // Read while the dialog is running: isVisible() is false for every child once its window is
      // hidden.
      shown = dynamic_cast<TFormExplosive &>(d).FrameExplosive1->GBOptimization->isVisible();
      d.grab().save(ShotPath(c.kelda ? "splitmerge_kelda.png" : "splitmerge.png"));
      d.reject();
    });
    form.EditBindingAction(action.get());
    EXPECT_EQ(shown, c.options);
    heights[c.kelda] = form.height();
  }
  EXPECT_GT(heights[0], heights[1]) << "the options make it taller";
}

}  // namespace
