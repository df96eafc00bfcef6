/*
 * Drives the options dialog as a user would and checks both what it shows and what it leaves in
 * the settings. A test queues a lambda on the scripted runner and then calls an Execute method.
 * The lambda runs while the dialog is open, so it clicks, types and copies what it sees into
 * locals that are checked after the call returns. A lambda that presses no button ends the dialog
 * as if cancelled. Most tests use the fixture's own temporary model, while the last two replace
 * the process-wide settings store and must put it back themselves.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "model/base/dbg.h"
#include "model/options_fixture.h"
#include "model/settings/options_data.h"
#include "qt/spinedit.h"
#include "shell/formoptions.h"
#include "shell/formxml.h"
#include "shell/optframes.h"
#include "ui_fixture.h"

namespace {

// Looks through the whole widget tree and needs both the type and the object name to match. A miss
// is recorded with a non-fatal EXPECT, since a fatal ASSERT cannot be used in a function that
// returns a value, and null is still returned.
template <class T> T *OptChild(QObject *parent, const char *name) {
  T *w = parent->findChild<T *>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Clicks the tree node with that caption, as the user picks a page.
void OptClickNode(TFormOptions &form, const QString &caption) {
  QTreeWidget *tree = form.TreeOpt();
  // Pages are nested, so the search has to be recursive. The caption must match exactly one node;
  // otherwise the ASSERT leaves this helper, but not the test that called it.
  QList<QTreeWidgetItem *> found = tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(found.size(), 1) << caption.toStdString();
  // visualItemRect is in viewport coordinates, so the node is scrolled into view first. Otherwise
  // the click could land outside the visible area and select nothing.
  tree->scrollToItem(found[0]);
  QRect r = tree->visualItemRect(found[0]);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
  QCoreApplication::processEvents();
}

// Replaces the field's text the way a user does: with everything selected, the first key
// overwrites the old value. Each character arrives as a key event of its own, so limits that act
// during typing are exercised, which setText alone would not show.
void OptType(QLineEdit *edit, const QString &text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

void OptClick(QAbstractButton *b) {
  // Check boxes take clicks on their box and caption only.
  QPoint at = qobject_cast<QPushButton *>(b) ? b->rect().center() : QPoint(6, b->height() / 2);
  QTest::mouseClick(b, Qt::LeftButton, {}, at);
  QCoreApplication::processEvents();
}

// The tree as indented captions.
QStringList OptTreeText(QTreeWidget *tree) {
  QStringList out;
  // The iterator visits a parent before its children, so the list has the order seen on screen.
  // Depth is the number of ancestors: "SSL" lies under "Communication" under "Advanced", which
  // gives depth 2 and four leading spaces.
  for (QTreeWidgetItemIterator it(tree); *it; ++it) {
    int depth = 0;
    for (QTreeWidgetItem *p = (*it)->parent(); p; p = p->parent()) ++depth;
    out << QString(depth * 2, ' ') + (*it)->text(0);
  }
  return out;
}

// Gives each test a fresh dialog on a fresh temporary model. The form gets a raw pointer to that
// model, so it is created after the base SetUp and destroyed before the base TearDown.
class FormOptionsTest : public TTempOptionsTest {
protected:
  FormOptionsTest() : TTempOptionsTest("vdr_formopt_") {}
  void SetUp() override {
    TTempOptionsTest::SetUp();
    Form = std::make_unique<TFormOptions>(nullptr, FModel.get());
  }
  void TearDown() override {
    Form.reset();
    TTempOptionsTest::TearDown();
  }
  TOptionsDataObject *O() { return FModel->Options(); }

  TScriptedUi Ui;
  std::unique_ptr<TFormOptions> Form;
};

} // namespace

// Runs the same form twice, before and after SetVDREnabled(true), and compares the whole tree, so
// a missing, extra or reordered node fails. With the switch on, the "Resource Manager",
// "Communication" and "ZQR Generator" branches disappear, including "Component Startup" and "SSL"
// beneath them.
TEST_F(FormOptionsTest, PageTreeFollowsTheEdition) {
  QStringList korvalde, vindra;
  QString title, caption;
  Ui.Runner.Queue([&](QDialog &) {
    korvalde = OptTreeText(Form->TreeOpt());
    title = Form->windowTitle();
    caption = Form->DesignCaption();
  });
  O()->SetOptionsPageIndex(opComm);
  EXPECT_FALSE(Form->Execute());
  EXPECT_EQ(title, "Edit Options");
  EXPECT_EQ(caption, "Communication");
  EXPECT_EQ(korvalde, (QStringList{"Resource Manager", "  Component Startup", "View", "  Stretch Factor",
                                   "  Rotation Angle", "  Hierarchy Layout", "  Hierarchy Alignment",
                                   "  Edge Straightening", "  Control Points Removal", "Advanced", "  Vindra",
                                   "  Communication", "    SSL", "  ZQR Generator", "  History"}));

  O()->SetVDREnabled(true);
  int shown = -1;
  Ui.Runner.Queue([&](QDialog &) {
    vindra = OptTreeText(Form->TreeOpt());
    shown = Form->ActivePage();
  });
  EXPECT_FALSE(Form->Execute());
  EXPECT_EQ(vindra, (QStringList{"View", "  Stretch Factor", "  Rotation Angle", "  Hierarchy Layout",
                                 "  Hierarchy Alignment", "  Edge Straightening", "  Control Points Removal",
                                 "Advanced", "  Vindra", "  History"}));
  EXPECT_EQ(shown, opView);  // the communication page has no node in this edition
}

// Makes the same changes on four pages and leaves the dialog in three ways that must all count as
// cancel. Clearing the history acts on the settings at once, so cancelling has to bring back
// earlier values and not merely skip storing the fields.
TEST_F(FormOptionsTest, CancelEscapeAndCloseBoxRestoreSettingsAndPasswordExactly) {
  O()->SetRecentFiles({"/w/a.qvl", "/w/b.qvl"});
  O()->SetRecentProcessFiles({"/w/p.qvl"});
  O()->SetShowXMLTab(true);
  O()->SetPecPassword("pw-0");
  // Taken once, after the set-up, and used for all three passes. Each pass must restore it
  // completely, because the next one starts from what the previous one left.
  const std::string before = FModel->GetXML();

  const std::vector<std::function<void(QDialog &)>> closers = {
      [](QDialog &d) { ASSERT_TRUE(ClickDialogButton(d, "Cancel")); },
      [](QDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); },
      [](QDialog &d) { d.close(); },
  };
  for (size_t i = 0; i < closers.size(); ++i) {
    bool closed = false;
    Ui.Runner.Queue([&](QDialog &d) {
      OptClickNode(*Form, "Communication");
      // The spin edit is a composite; EValue() is the line edit inside it that receives the keys.
      OptType(OptChild<TIntSpinEdit>(Form.get(), "sePort")->EValue(), "5000");
      OptClickNode(*Form, "Component Startup");
      OptType(OptChild<QLineEdit>(Form.get(), "EPass"), "changed");
      OptType(OptChild<QLineEdit>(Form.get(), "EUser"), "someone");
      OptClickNode(*Form, "Advanced");
      OptClick(OptChild<QCheckBox>(Form.get(), "cbTabXML"));
      OptClickNode(*Form, "History");
      OptClick(OptChild<QPushButton>(Form.get(), "Button2"));  // "Clear " with "All": at once
      EXPECT_TRUE(O()->GetRecentFiles().empty());
      closers[i](d);
      closed = !d.isVisible();
    });
    EXPECT_FALSE(Form->Execute()) << i;
    EXPECT_TRUE(closed) << i;
    EXPECT_EQ(FModel->GetXML(), before) << i;
    // The password is compared separately, so the check does not depend on how the XML text
    // represents it.
    EXPECT_EQ(O()->GetPecPassword(), "pw-0") << i;
  }
}

// The clicks toggle whatever the boxes show, so the expected results also fix the starting values:
// cbErrors goes from off to on and cbCheckErrors from on to off.
TEST_F(FormOptionsTest, ShowXMLTabOffWithOkChangesTheSetting) {
  O()->SetShowXMLTab(true);
  Ui.Runner.Queue([&](QDialog &d) {
    auto *box = OptChild<QCheckBox>(Form.get(), "cbTabXML");
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(OptChild<QCheckBox>(Form.get(), "cbTabZQR")->text(), "Show ACL Tab");
    OptClick(box);
    OptClick(OptChild<QCheckBox>(Form.get(), "cbErrors"));
    OptClick(OptChild<QCheckBox>(Form.get(), "cbCheckErrors"));
    ASSERT_TRUE(ClickDialogButton(d, "OK"));
  });
  EXPECT_TRUE(Form->ExecuteOnPage(opDesign));
  EXPECT_FALSE(O()->GetShowXMLTab());
  EXPECT_TRUE(O()->GetShowServerErrors());
  EXPECT_FALSE(O()->GetShowCheckResults());
  EXPECT_EQ(O()->GetOptionsPageIndex(), opDesign);
  // Closing the dialog also stores its placement in the same document. S is 1 here, the value the
  // placement tests expect for a window that is neither maximised nor minimised.
  EXPECT_EQ(FModel->DocumentElement().child("WND_FormOptions").attribute("S").as_int(), 1);
}

// Text that is not a number keeps the dialog open, while a number outside the limits is accepted
// and adjusted. The first run ends with Cancel and must store nothing, not even the valid "3"
// typed beforehand; the second corrects the input and succeeds.
TEST_F(FormOptionsTest, InvalidNumberBlocksOkWithAMessageButNeverCancel) {
  O()->SetLayNodeSep(1.5);
  const std::string before = FModel->GetXML();
  bool openAfterOk = false;
  QString focused;
  Ui.Runner.Queue([&](QDialog &d) {
    OptType(OptChild<QLineEdit>(Form.get(), "Textfield_Layersep"), "3");
    OptClickNode(*Form, "Communication");  // the bad field is on another page
    auto *nodeSep = OptChild<QLineEdit>(Form.get(), "Textfield_Nodesep");
    // Set directly because the field's page is hidden at this point and could not take the focus
    // that typing relies on. The comma makes the text invalid, as the decimal separator is a
    // point.
    nodeSep->setText("1,5");
    ASSERT_TRUE(ClickDialogButton(d, "OK"));
    openAfterOk = d.isVisible();
    // OK has to switch from the Communication page back to the page holding the bad field, so that
    // the user can see what was refused.
    EXPECT_EQ(Form->ActivePage(), opLayout);
    focused = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    ASSERT_TRUE(ClickDialogButton(d, "Cancel"));
  });
  EXPECT_FALSE(Form->ExecuteOnPage(opLayout));
  EXPECT_TRUE(openAfterOk);
  EXPECT_EQ(Ui.Prompter.Messages(TUiIcon::Error),
            std::vector<std::string>{"'1,5' is not a valid floating point value"});
  EXPECT_EQ(FModel->GetXML(), before);

  // Corrected, OK stores the numbers with the settings' limits.
  Ui.Runner.Queue([&](QDialog &d) {
    OptType(OptChild<QLineEdit>(Form.get(), "Textfield_Nodesep"), "-2");
    OptType(OptChild<QLineEdit>(Form.get(), "CrossMaxIter_Field"), "0");
    OptType(OptChild<QLineEdit>(Form.get(), "SpringMaxIter_Field"), "x");
    // Only "x" is objected to. The -2 and the 0 are readable numbers and raise no message,
    // although both lie below their limits.
    ASSERT_TRUE(ClickDialogButton(d, "OK"));
    EXPECT_TRUE(d.isVisible());
    OptType(OptChild<QLineEdit>(Form.get(), "SpringMaxIter_Field"), "70");
    ASSERT_TRUE(ClickDialogButton(d, "OK"));
  });
  EXPECT_TRUE(Form->ExecuteOnPage(opLayout));
  // The prompter still holds the message from the first run, so only the last one is compared.
  EXPECT_EQ(Ui.Prompter.Messages(TUiIcon::Error).back(), "'x' is not a valid integer value");
  // The limits appear in the stored values: -2 became 0.0 and 0 iterations became 1, while 70 was
  // within range and is kept.
  EXPECT_EQ(O()->GetLayNodeSep(), 0.0);
  EXPECT_EQ(O()->GetLayMaxCrossIter(), 1);
  EXPECT_EQ(O()->GetLayMaxSpringIter(), 70);
}

// Shows limits applied at two moments. Typing "70000" is corrected to 65535 in the field itself,
// before OK. The other two are checked only after OK: a port of 0 is stored as 1 and a timeout of
// 250000 as 100000.
TEST_F(FormOptionsTest, PortFieldsTakeOnly1To65535) {
  Ui.Runner.Queue([&](QDialog &d) {
    auto *pec = OptChild<TIntSpinEdit>(Form.get(), "sePort");
    OptType(pec->EValue(), "70000");
    EXPECT_EQ(pec->EValue()->text(), "65535");
    OptType(OptChild<TIntSpinEdit>(Form.get(), "seISDPort")->EValue(), "0");  // OK pressed while typing
    OptType(OptChild<TIntSpinEdit>(Form.get(), "seTimeOut")->EValue(), "250000");
    ASSERT_TRUE(ClickDialogButton(d, "OK"));
  });
  EXPECT_TRUE(Form->ExecuteOnPage(opComm));
  EXPECT_EQ(O()->GetPecPort(), 65535);
  EXPECT_EQ(O()->GetISDClientPort(), 1);
  EXPECT_EQ(O()->GetCommTimeout(), 100000);
  // A port nobody touched must come through OK with its default unchanged.
  EXPECT_EQ(O()->GetRuntimeClientPort(), 8987);
}

// Runs the entry points that show one page without the tree, using a table of member function
// pointers. All three share the window title "Layout", and only the caption tells them apart.
TEST_F(FormOptionsTest, SinglePageForms) {
  struct {
    bool (TFormOptions::*Run)();
    const char *Title;
    int Page;
    QSize Client;
  } cases[] = {
      {&TFormOptions::ExecuteStretchPage, "Stretch Factor", opLayoutStretch, QSize(340, 210)},
      {&TFormOptions::ExecuteRotatePage, "Rotation Angle", opLayoutRotate, QSize(300, 155)},
      {&TFormOptions::ExecutePECPage, "PEC Startup Options", opPEC, QSize()},
  };
  for (const auto &c : cases) {
    QString title, caption;
    bool treeShown = true;
    int page = -1;
    QSize size;
    Ui.Runner.Queue([&](QDialog &) {
      title = Form->windowTitle();
      caption = Form->DesignCaption();
      treeShown = Form->Panel1()->isVisible();
      page = Form->ActivePage();
      size = Form->size();
    });
    EXPECT_FALSE((Form.get()->*c.Run)()) << c.Title;
    EXPECT_EQ(title, "Layout");
    EXPECT_EQ(caption, c.Title);
    EXPECT_FALSE(treeShown);
    EXPECT_EQ(page, c.Page);
    if (c.Client.isValid()) {
      EXPECT_EQ(size, c.Client) << c.Title;
      // The dialog also logs its client size, height first: the stretch page gives "h210 w340".
      EXPECT_EQ(Dbg().LastLine(), QString("h%1 w%2").arg(c.Client.height()).arg(c.Client.width()).toStdString());
    }
  }
  // The full dialog shows its tree again.
  bool treeShown = false;
  // The same form object is used again, so the tree hidden by the single-page runs must be made
  // visible once more.
  Ui.Runner.Queue([&](QDialog &) { treeShown = Form->Panel1()->isVisible(); });
  Form->Execute();
  EXPECT_TRUE(treeShown);
}

// The stored stretch of 10 lies below the field's minimum and is therefore shown as 20. One click
// turns the vertical option off, so it was on by default. The angle checks that a negative
// fraction survives the trip through the field.
TEST_F(FormOptionsTest, StretchAndRotatePagesStoreTheirValues) {
  O()->SetLayStretchAmount(10);
  QString shown;
  Ui.Runner.Queue([&](QDialog &d) {
    auto *amount = OptChild<TFloatSpinEdit>(Form.get(), "FloatSpinAmount");
    shown = amount->EValue()->text();
    OptType(amount->EValue(), "150");
    OptClick(OptChild<QCheckBox>(Form.get(), "vertCheck"));
    EXPECT_EQ(OptChild<QCheckBox>(Form.get(), "vertCheck")->text(), "strech vertically");
    ASSERT_TRUE(ClickDialogButton(d, "OK"));
  });
  EXPECT_TRUE(Form->ExecuteStretchPage());
  EXPECT_EQ(shown, "20");
  EXPECT_EQ(O()->GetLayStretchAmount(), 150.0);
  EXPECT_FALSE(O()->GetLayStretchVertical());

  Ui.Runner.Queue([&](QDialog &d) {
    OptType(OptChild<TFloatSpinEdit>(Form.get(), "FloatSpinEdit1")->EValue(), "-45.5");
    ASSERT_TRUE(ClickDialogButton(d, "OK"));
  });
  EXPECT_TRUE(Form->ExecuteRotatePage());
  EXPECT_EQ(O()->GetLayRotationAngle(), -45.5);
}

// Separates two memories of the last page. OK on "SSL" writes the page to the settings; leaving
// from "ZQR Generator" by cancel does not, yet the third run of the same form opens there.
TEST_F(FormOptionsTest, ReopensOnTheLastPage) {
  Ui.Runner.Queue([&](QDialog &d) {
    OptClickNode(*Form, "SSL");
    ASSERT_TRUE(ClickDialogButton(d, "OK"));
  });
  EXPECT_TRUE(Form->Execute());
  EXPECT_EQ(O()->GetOptionsPageIndex(), opSSL);
  // Cancel keeps the settings as they were, but this run remembers the page.
  Ui.Runner.Queue([&](QDialog &) { OptClickNode(*Form, "ZQR Generator"); });
  EXPECT_FALSE(Form->Execute());
  EXPECT_EQ(O()->GetOptionsPageIndex(), opSSL);
  int shown = -1;
  QString caption;
  Ui.Runner.Queue([&](QDialog &) {
    shown = Form->ActivePage();
    caption = Form->DesignCaption();
  });
  Form->Execute();
  EXPECT_EQ(shown, opZQR);
  EXPECT_EQ(caption, "ZQR Generator");

  // A fresh dialog starts from the stored page; the page without a node is shown too.
  O()->SetOptionsPageIndex(opUDDI);
  TFormOptions other(nullptr, FModel.get());
  Ui.Runner.Queue([&](QDialog &) { shown = other.ActivePage(); });
  other.Execute();
  EXPECT_EQ(shown, opUDDI);
  EXPECT_EQ(other.TreeOpt()->currentItem(), nullptr);
}

// Default fills the pages without closing the dialog, so the lambda can read 4442 and level 2 from
// the widgets. No OK follows, so the run counts as cancelled and the earlier port 1 and level 0
// must be back.
TEST_F(FormOptionsTest, DefaultResetsThePagesAndCancelUndoesIt) {
  O()->SetPecPort(1);
  O()->SetZQRGenLevel(0);
  const std::string before = FModel->GetXML();
  QString port;
  int level = -1;
  Ui.Runner.Queue([&](QDialog &d) {
    ASSERT_TRUE(ClickDialogButton(d, "Default"));
    port = OptChild<TIntSpinEdit>(Form.get(), "sePort")->EValue()->text();
    level = OptChild<TRadioGroup>(Form.get(), "rLevel")->ItemIndex();
  });
  EXPECT_FALSE(Form->Execute());
  EXPECT_EQ(port, "4442");
  EXPECT_EQ(level, 2);
  EXPECT_EQ(FModel->GetXML(), before);
}

// Covers the paths in order of effort: complete credentials pass without a dialog, Cancel refuses
// without a question, OK with a password typed passes, and OK with the password still empty leaves
// the result to a Yes/No question.
TEST_F(FormOptionsTest, ConfirmCredentials) {
  O()->SetPecUser("admin");
  O()->SetPecPassword("pw");
  EXPECT_TRUE(Form->ConfirmCredentials());
  EXPECT_TRUE(Ui.Runner.Titles().isEmpty());  // nothing shown

  O()->SetPecPassword("");
  Ui.Runner.Queue([&](QDialog &d) { ASSERT_TRUE(ClickDialogButton(d, "Cancel")); });
  EXPECT_FALSE(Form->ConfirmCredentials());
  EXPECT_TRUE(Ui.Prompter.Records().empty());

  // Completed on the login page.
  Ui.Runner.Queue([&](QDialog &d) {
    OptType(OptChild<QLineEdit>(Form.get(), "EPass"), "typed");
    ASSERT_TRUE(ClickDialogButton(d, "OK"));
  });
  EXPECT_TRUE(Form->ConfirmCredentials());
  EXPECT_EQ(O()->GetPecPassword(), "typed");
  EXPECT_TRUE(Ui.Prompter.Records().empty());

  // Still incomplete: the question decides.
  for (TUiAnswer answer : {TUiAnswer::Yes, TUiAnswer::No}) {
    O()->SetPecPassword("");
    // Earlier records are dropped so that exactly one question can be expected in each pass.
    Ui.Prompter.Clear();
    Ui.Prompter.QueueAnswer(answer);
    Ui.Runner.Queue([&](QDialog &d) { ASSERT_TRUE(ClickDialogButton(d, "OK")); });
    EXPECT_EQ(Form->ConfirmCredentials(), answer == TUiAnswer::Yes);
    ASSERT_EQ(Ui.Prompter.Records().size(), 1u);
    EXPECT_EQ(Ui.Prompter.Records()[0].Text, "Missing Username or Empty Password. Are you sure you want to continue?");
    EXPECT_EQ(Ui.Prompter.Records()[0].Buttons, TUiButtons::YesNo);
    EXPECT_EQ(Ui.Prompter.Records()[0].Icon, TUiIcon::Warning);
  }
}

TEST_F(FormOptionsTest, ProgramDialogEntryPointUsesTheSettingsStore) {
  // The program's dialog edits the process-wide store.
  FreeOptions();
  // The old store is released before the file name changes, and GetOptions is called only
  // afterwards, so the edits go to the new file.
  SetOptionsFileName(FIni.string() + ".global");
  GetOptions()->SetPecPort(4000);
  Ui.Runner.Queue([&](QDialog &d) {
    OptType(OptChild<TIntSpinEdit>(FormOptions(), "sePort")->EValue(), "4100");
    ASSERT_TRUE(ClickDialogButton(d, "OK"));
  });
  EXPECT_TRUE(ExecuteOptionsDialog(opComm));
  EXPECT_EQ(GetOptions()->GetPecPort(), 4100);
  FreeFormOptions();  // writes the settings file
  {
    // A second model reads the file from disk, which proves the value was written and does not
    // just live on in memory.
    TOptionsDataModel reread(FIni.string() + ".global");
    EXPECT_EQ(reread.Options()->GetPecPort(), 4100);
  }
  // With an error_code, remove reports problems there and does not throw, so clean-up also works
  // when a file or its "~" backup was never created.
  std::error_code ec;
  std::filesystem::remove(FIni.string() + ".global", ec);
  std::filesystem::remove(FIni.string() + ".global~", ec);
  SetOptionsFileName(std::string());
}

// Follows the whole route from a document window's menu action to the dialog and back. The window
// must hide its XML tab as soon as the setting changes, without being reopened.
TEST_F(FormOptionsTest, OptionsOfADocumentWindowRunTheDialog) {
  FreeOptions();
  SetOptionsFileName(FIni.string() + ".window");
  GetOptions()->SetShowXMLTab(true);
  InstallOptionsDialog();
  {
    // The inner scope destroys the window before the dialog runner is cleared and the form is
    // freed.
    TFormXML w;
    w.show();
    ASSERT_TRUE(w.MainPager()->isTabVisible(2));
    Ui.Runner.Queue([&](QDialog &d) {
      OptClick(OptChild<QCheckBox>(FormOptions(), "cbTabXML"));
      ASSERT_TRUE(ClickDialogButton(d, "OK"));
    });
    w.Action("A_ViewOptions")->trigger();
    EXPECT_EQ(Ui.Runner.Titles(), QStringList{"Edit Options"});
    EXPECT_FALSE(GetOptions()->GetShowXMLTab());
    EXPECT_FALSE(w.MainPager()->isTabVisible(2));
  }
  // The runner is static and so shared by all windows of this class; left installed, it would
  // carry over into later tests.
  TFormXML::SetOptionsDialogRunner(nullptr);
  FreeFormOptions();
  std::error_code ec;
  std::filesystem::remove(FIni.string() + ".window", ec);
  std::filesystem::remove(FIni.string() + ".window~", ec);
  SetOptionsFileName(std::string());
}
