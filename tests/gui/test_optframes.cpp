/*
 * Checks the option pages against the settings they edit. Some tests look at captions and radio
 * items of pages that were never bound, one at the values shown after binding to null. The others
 * store settings, bind a shown page to them, operate its widgets, call Save and read the settings
 * back. A page takes its values over in Bind, so settings have to be in place before it, and edits
 * reach them with Save, except for the history lists, which are cleared at once.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "model/options_fixture.h"
#include "model/settings/options_data.h"
#include "qt/spinedit.h"
#include "shell/base/optionspages.h"
#include "shell/optframes.h"
#include "ui_fixture.h"

namespace {

// Finds a widget by object name and type at any depth below the parent. ASSERT can't be used in a
// function that returns a value, so a missing or differently typed child records a failure and
// gives null.
template <class T> T *FrameChild(QObject *parent, const char *name) {
  T *w = parent->findChild<T *>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}

class OptFramesTest : public TTempOptionsTest {
protected:
  OptFramesTest() : TTempOptionsTest("vdr_optframes_") {}
  // The settings belong to the model of the base class; the pages get just this pointer.
  TOptionsDataObject *O() { return FModel->Options(); }
  // A page shown in its own window and bound to the test's settings.
  template <class F> std::unique_ptr<F> Shown() {
    // The page is shown at a fixed size so that simulated clicks meet widgets that are laid out.
    // The test holds it in a local, so it is gone before the fixture and its model are. Settings
    // changed after this call need another Bind to show up.
    auto page = std::make_unique<F>();
    page->resize(460, 420);
    page->show();
    page->Bind(O());
    return page;
  }
};

// Captions of the pages, typos and trailing blanks included.
struct TCaptionCase {
  const char *Name;
  const char *Caption;
};

// Builds the page without binding it, so captions must be set by its construction. A missing
// widget ends the checks for this page, but the calling test goes on with the next one.
template <class F> void ExpectCaptions(const std::vector<TCaptionCase> &cases) {
  F page;
  for (const TCaptionCase &c : cases) {
    // Looks for a plain QObject because the names belong to buttons, group boxes and labels alike;
    // the casts below find out which. Another kind of widget leaves the text empty and fails the
    // comparison.
    QObject *w = page.template findChild<QObject *>(c.Name);
    ASSERT_NE(w, nullptr) << c.Name;
    QString text;
    if (auto *b = qobject_cast<QAbstractButton *>(w))
      text = b->text();
    else if (auto *g = qobject_cast<QGroupBox *>(w))
      text = g->title();
    else if (auto *l = qobject_cast<QLabel *>(w))
      text = l->text();
    EXPECT_EQ(text.toStdString(), c.Caption) << c.Name;
  }
}

// Check boxes and radio buttons take clicks on their box and caption only.
void ClickBox(QAbstractButton *b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); }

} // namespace

TEST(OptFrameCaptions, PagesCarryTheirCaptions) {
  ExpectCaptions<TFrameOptResMgr>({{"rrDownload", "Download Resources from server"},
                                   {"rrLoad", "Load Resources from file:"},
                                   {"brBrowse", "..."},
                                   {"rgDisplay", "Resource Access Mode"}});
  ExpectCaptions<TFrameOptPEC>({{"GroupBox1", "SSH Client Setup"},
                                {"Label1", "SSH Binary:"},
                                {"GroupBox2", "Remote Path to 'zavroctl' script"},
                                {"Label2", "Command:"},
                                {"GroupBox3", "User Identification"}});
  ExpectCaptions<TFrameOptView>({{"CheckBox1", "Show Task Name"},
                                 {"CheckBox2", "Show Program/Process Name"},
                                 {"GroupBox2", "Selection Color"},
                                 {"CheckBox3", "Show Parameter Type"}});
  ExpectCaptions<TFrameLayoutStretch>({{"GroupBox1", "Stretch selection"},
                                       {"Label1", "stretch to "},
                                       {"Label2", "% of present size"},
                                       {"horzCheck", "stretch horizontally"},
                                       {"vertCheck", "strech vertically"}});
  ExpectCaptions<TFrameLayoutRotate>(
      {{"GroupBox1", "Rotate Selection"}, {"Label1", "rotate by "}, {"Label2", "degrees"}});
  // Runs of blanks inside a caption are compared as they stand, so closing them up in the page
  // breaks this test.
  ExpectCaptions<TFrameOptLayout>(
      {{"GroupBox1", "Hierarchical Layout Parameters"},
       {"Label1", "Node separation :"},
       {"Label2", "Layer separation :"},
       {"Label3", "Crossing minimization:                         # iterations"},
       {"Label4", "Spring Embedder:                         # iterations"},
       {"GroupBox2", "Box Placement Constraints"},
       {"specialRankingCheck", "place process boxes on separate layers"},
       {"MoveParamNodes_Check", "place parameter boxes near their task boxes"},
       {"SingleParamCheck", "place single parameter boxes on same layer of their task"}});
  ExpectCaptions<TFrameOptDesign>({{"GroupBox1", "Window Settings"},
                                   {"CBTabDesign", "Show Design Tab"},
                                   {"cbTabXML", "Show XML Tab"},
                                   {"GroupBox2", "Error Handling"},
                                   {"cbErrors", "Show Server Errors in a Message Box"},
                                   {"cbCheckErrors", "Show Message Box with Model Check Results"},
                                   {"GroupBox3", "Ask confirmation for these actions"},
                                   {"CBCLogout", "Logout"},
                                   {"BTest", "Show Test Form"}});
  ExpectCaptions<TFrameOptVDR>({{"GroupBox1", "JDK Path"},
                                {"GroupBox2", "Vindra Local Installation"},
                                {"cbVDREnable", "Enable Vindra support"},
                                {"GroupBox3", "Vindra Configuration File"},
                                {"GroupBox4", "Java Classpath"}});
  ExpectCaptions<TFrameOptComm>({{"GroupBox1", "Program Execution Client Port"},
                                 {"GroupBox2", "Network Timeout (ms)"},
                                 {"GroupBox3", "Zavro Information Server Port"},
                                 {"GroupBox4", "Zavro Runtime Server Port"}});
  // The text is read with its & marks, so these lines also fix the shortcut letters of the key
  // fields.
  ExpectCaptions<TFrameOptSSL>({{"cbSSLEnable", "Enable SSL Encrypted Communication"},
                                {"GroupBox1", "SSL Client Keys"},
                                {"Label1", "&Private Key"},
                                {"Label2", "Public &Key (Certificate)"},
                                {"Label3", "&CA Public Key (Certificate)"}});
  ExpectCaptions<TFrameZQROpt>({{"rLevel", "ZQR Language Level"},
                                {"cDescComments", "Include Descriptions as Comments"},
                                {"cUniqueProg", "Generate Unique Program Names"}});
  ExpectCaptions<TFrameOptHistory>({{"GroupBox1", "Monitor Client"},
                                    {"CBRememberKVC", "Remember Password"},
                                    {"Button1", "Clear Server Addresses"},
                                    {"GroupBox2", "Recent Files"},
                                    {"Button2", "Clear "},
                                    {"Button3", "Edit"}});
  ExpectCaptions<TFrameOptUDDI>({{"GroupBox1", "Initial Directory:"},
                                 {"GroupBox2", "Command to start UDDI Browser:"},
                                 {"GroupBox3", "URL to default UDDI Registry:"}});
}

// The order of the items matters as much as their wording, because other tests here select and
// check them by index: button 1 of rgDisplay is saved as access mode 1.
TEST(OptFrameCaptions, RadioGroupItems) {
  struct {
    std::unique_ptr<TOptFrame> Page;
    const char *Name;
    QStringList Items;
  } cases[] = {
      {std::make_unique<TFrameOptResMgr>(), "rgDisplay", {"Direct connection", "Tunnel through server"}},
      {std::make_unique<TFrameLayoutHierarchyAlignmentStrategy>(),
       "HierarchyAlignStrategyRadioGroup",
       {"none", "compact left", "compact right", "compact center", "spread", "spread with equal gaps", "barycenter"}},
      {std::make_unique<TFrameLayoutEdgeStraighteningStrategy>(),
       "StrategyRadioGroup",
       {"none", "straighten", "straighten where no intersection",
        "straighten where no intersection and remove controlpoints"}},
      {std::make_unique<TFrameLayoutCptsRemovalStrategy>(),
       "CptsRemoveRadioGroup",
       {"remove all", "remove connecting aligned segments"}},
      {std::make_unique<TFrameZQROpt>(), "rLevel", {"Zavro", "Korvalde", "Korvalde (with Explosive Dataflow)"}},
  };
  // Taken by reference, since a case owns its page through a unique_ptr and can't be copied.
  for (auto &c : cases) {
    auto *g = FrameChild<TRadioGroup>(c.Page.get(), c.Name);
    ASSERT_NE(g, nullptr);
    QStringList items;
    for (int i = 0; i < g->Count(); ++i) items << g->Button(i)->text();
    EXPECT_EQ(items, c.Items) << c.Name;
  }
}

// Binding to null gives a page without settings, which must still show usable defaults.
TEST_F(OptFramesTest, UnboundPagesShowTheirResetValues) {
  TFrameOptComm comm;
  comm.Bind(nullptr);
  EXPECT_EQ(FrameChild<TIntSpinEdit>(&comm, "sePort")->Value(), 4442);
  EXPECT_EQ(FrameChild<TIntSpinEdit>(&comm, "seTimeOut")->Value(), 10000);
  EXPECT_EQ(FrameChild<TIntSpinEdit>(&comm, "seISDPort")->Value(), 8989);
  EXPECT_EQ(FrameChild<TIntSpinEdit>(&comm, "seRuntimePort")->Value(), 8987);
  // The three port fields accept 1 to 65535. The timeout is left out of the loop because it is no
  // port.
  for (const char *port : {"sePort", "seISDPort", "seRuntimePort"}) {
    EXPECT_EQ(FrameChild<TIntSpinEdit>(&comm, port)->MinValue(), 1) << port;
    EXPECT_EQ(FrameChild<TIntSpinEdit>(&comm, port)->MaxValue(), 65535) << port;
  }
  TFrameLayoutStretch stretch;
  stretch.Bind(nullptr);
  EXPECT_EQ(FrameChild<TFloatSpinEdit>(&stretch, "FloatSpinAmount")->EValue()->text(), "20");
  TFrameOptPEC pec;
  pec.Bind(nullptr);
  EXPECT_EQ(FrameChild<QComboBox>(&pec, "ERemoteCommand")->currentText(), "zavroctl %s %s");
  TFrameZQROpt zqr;
  zqr.Bind(nullptr);
  // Index 2 is the third item, "Korvalde (with Explosive Dataflow)".
  EXPECT_EQ(FrameChild<TRadioGroup>(&zqr, "rLevel")->ItemIndex(), 2);
  TFrameOptView view;
  view.Bind(nullptr);
  EXPECT_EQ(FrameChild<TColorGrid>(&view, "ColorGrid1")->ForegroundIndex(), kColorGridDefault);
  EXPECT_FALSE(FrameChild<QCheckBox>(&view, "CheckBox2")->isChecked());
}

// One edit field stands for two settings, the directory with its closing slash and the program
// name. They are joined for display and split again by Save.
TEST_F(OptFramesTest, PecPageSplitsTheSshPathAndKeepsThePasswordInMemory) {
  O()->SetPecSshPath("/usr/bin/");
  O()->SetPecSshCommand("plink");
  O()->SetZavroctlCommands({"zavroctl %s %s", "ssh h zavroctl %s %s"});
  // Index 1 selects the second command, which the page must show instead of the first.
  O()->SetZavroctlCommandIndex(1);
  auto page = Shown<TFrameOptPEC>();
  EXPECT_EQ(page->ESSHPath()->text(), "/usr/bin/plink");
  EXPECT_EQ(page->ERemoteCommand()->currentText(), "ssh h zavroctl %s %s");

  // Split after the last slash, this gives "/opt/putty/bin/" and "plink".
  page->ESSHPath()->setText("/opt/putty/bin/plink");
  // This command is not in the list yet. Save appends it as the third entry and makes it the
  // current one, keeping the two older ones.
  page->ERemoteCommand()->setEditText("/opt/zavroctl %s %s");
  page->FrameUserPass1()->EUser()->setText("ops");
  QTest::keyClicks(page->FrameUserPass1()->EPass(), "s3");
  EXPECT_EQ(page->FrameUserPass1()->EPass()->echoMode(), QLineEdit::Password);
  page->Save();
  EXPECT_EQ(O()->GetPecSshPath(), "/opt/putty/bin/");
  EXPECT_EQ(O()->GetPecSshCommand(), "plink");
  EXPECT_EQ(O()->GetZavroctlCommands(),
            (std::vector<std::string>{"zavroctl %s %s", "ssh h zavroctl %s %s", "/opt/zavroctl %s %s"}));
  EXPECT_EQ(O()->GetZavroctlCommand(), "/opt/zavroctl %s %s");
  EXPECT_EQ(O()->GetPecUser(), "ops");
  EXPECT_EQ(O()->GetPecPassword(), "s3");
  // The password can be read back from the settings object but must not get into the model's XML.
  // The search covers the whole text, so nothing else in the XML may contain "s3" either.
  EXPECT_EQ(FModel->GetXML().find("s3"), std::string::npos);
}

TEST_F(OptFramesTest, ResourcePageEnablesTheFileOnlyForLoadingAndBrowses) {
  TScriptedUi ui;
  auto page = Shown<TFrameOptResMgr>();
  EXPECT_TRUE(page->rrDownload()->isChecked());
  EXPECT_FALSE(page->erFilename()->isEnabled());
  EXPECT_FALSE(page->brBrowse()->isEnabled());
  // The file name and its button react to the click itself, with no Save in between.
  ClickBox(page->rrLoad());
  EXPECT_TRUE(page->erFilename()->isEnabled());
  ASSERT_TRUE(page->brBrowse()->isEnabled());

  // The dialog hands the page its open-file dialog.
  std::string filter;
  // The page doesn't open a dialog by itself: it calls this function, which fills in the name and
  // tells through its result whether a file was chosen. The scripted prompter answers with the
  // queued text or the queued cancel.
  page->OnBrowse = [&](std::string &name) {
    TFileDialogOptions o;
    o.Filter = "Zavro ML (*.qvl)|*.qvl";
    return GetUiPrompter()->OpenFile(o, name);
  };
  ui.Prompter.QueueText("/data/res.xml");
  QTest::mouseClick(page->brBrowse(), Qt::LeftButton);
  EXPECT_EQ(page->erFilename()->text(), "/data/res.xml");
  // A cancelled dialog must leave the name from the first call in the field.
  ui.Prompter.QueueCancel();
  QTest::mouseClick(page->brBrowse(), Qt::LeftButton);
  EXPECT_EQ(page->erFilename()->text(), "/data/res.xml");

  FrameChild<TRadioGroup>(page.get(), "rgDisplay")->Button(1)->setChecked(true);
  page->Save();
  // Loading and downloading exclude each other, so choosing one has to clear the other in the
  // stored settings as well.
  EXPECT_TRUE(O()->GetResLiveLoad());
  EXPECT_FALSE(O()->GetResLiveDownload());
  EXPECT_EQ(O()->GetResLiveLoadFileName(), "/data/res.xml");
  EXPECT_EQ(O()->GetResLiveAccessMode(), 1);
}

TEST_F(OptFramesTest, SelectionColourFromTheGrid) {
  auto page = Shown<TFrameOptView>();
  TColorGrid *grid = page->ColorGrid1();
  EXPECT_EQ(grid->ForegroundIndex(), kColorGridDefault);  // stored yellow
  // Clicks the middle of cell 9, whose colour Save stores as 0x0000FF.
  QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellRect(9).center());
  EXPECT_EQ(grid->ForegroundIndex(), 9);
  page->Save();
  EXPECT_EQ(O()->GetSelectionColor(), 0x0000FF);

  // A colour the grid lacks stays as stored.
  O()->SetSelectionColor(0x123456);
  page->Bind(O());
  // No cell matches 0x123456, so the index is -1. Save must then leave the stored colour alone
  // instead of writing one from the grid.
  EXPECT_EQ(grid->ForegroundIndex(), -1);
  page->Save();
  EXPECT_EQ(O()->GetSelectionColor(), 0x123456);
}

TEST_F(OptFramesTest, SslKeysFollowTheSwitch) {
  auto page = Shown<TFrameOptSSL>();
  auto *keys = FrameChild<QGroupBox>(page.get(), "GroupBox1");
  auto *enable = FrameChild<QCheckBox>(page.get(), "cbSSLEnable");
  EXPECT_FALSE(enable->isChecked());
  // A Qt widget also counts as disabled while a parent is, so this holds whether the field or the
  // group around it is switched off.
  EXPECT_FALSE(FrameChild<QLineEdit>(page.get(), "eSSLPrivateKey")->isEnabled());
  ClickBox(enable);
  EXPECT_TRUE(keys->isEnabled());
  EXPECT_TRUE(FrameChild<QLineEdit>(page.get(), "eSSLCACertificate")->isEnabled());
  FrameChild<QLineEdit>(page.get(), "eSSLCACertificate")->setText("/k/ca.pem");
  page->Save();
  TSSLSettings ssl = O()->GetSSLSettings();
  EXPECT_TRUE(ssl.Enabled);
  EXPECT_EQ(ssl.CAFile, "/k/ca.pem");
  // The key file was not touched on the page, so Save has to hand it on unchanged next to the new
  // CA file.
  EXPECT_EQ(ssl.KeyFile, "client.key");
}

// The lists and the password are filled before the page is bound. Both clear buttons are checked
// before Save is called, the password switch after it.
TEST_F(OptFramesTest, HistoryClearsAtOnceAndRememberPasswordOff) {
  O()->SetServerAddresses({"h1:7000", "h2:7000"});
  O()->SetRecentFiles({"/f.qvl"});
  O()->SetRecentResourceFiles({"/r.xml"});
  O()->SetRememberPassword(true);
  O()->SetKVCPassword("pw");
  auto page = Shown<TFrameOptHistory>();
  QTest::mouseClick(FrameChild<QPushButton>(page.get(), "Button1"), Qt::LeftButton);
  EXPECT_TRUE(O()->GetServerAddresses().empty());
  auto *which = FrameChild<QComboBox>(page.get(), "CBRecentFiles");
  EXPECT_EQ(which->itemText(1), "ReOpen ");
  // The combo box decides which list Button2 clears. With the resource files chosen, the single
  // entry of the other recent files must survive.
  which->setCurrentIndex(rlResources);
  QTest::mouseClick(FrameChild<QPushButton>(page.get(), "Button2"), Qt::LeftButton);
  EXPECT_TRUE(O()->GetRecentResourceFiles().empty());
  EXPECT_EQ(O()->GetRecentFiles().size(), 1u);
  EXPECT_FALSE(FrameChild<QPushButton>(page.get(), "Button3")->isEnabled());

  // The box starts checked because the setting was stored as true, so one click turns it off. Save
  // then drops the stored password together with the switch.
  ClickBox(FrameChild<QCheckBox>(page.get(), "CBRememberKVC"));
  page->Save();
  EXPECT_FALSE(O()->GetRememberPassword());
  EXPECT_EQ(O()->GetKVCPassword(), "");
}

TEST_F(OptFramesTest, TestFormButtonOpensTheTestForm) {
  int opened = 0;
  // The opener is set through a free function and outlives any page. It refers to the local
  // counter, so it has to be reset before this test returns.
  SetTestFormOpener([&] { ++opened; });
  {
    // The inner block destroys this page before the opener is taken away.
    auto page = Shown<TFrameOptDesign>();
    auto *button = FrameChild<QPushButton>(page.get(), "BTest");
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(opened, 1);
  }
  SetTestFormOpener(nullptr);
  // A new page is made after the reset; with no opener set, its button must be disabled.
  auto page = Shown<TFrameOptDesign>();
  EXPECT_FALSE(FrameChild<QPushButton>(page.get(), "BTest")->isEnabled());
}
