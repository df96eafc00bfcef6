// The resource page driven as a user does: new hosts and groups, the host and
// group editors writing into the document, "Group Selected", and the add
// cluster wizard page by page.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>

#include "gui_helpers.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrresource.h"
#include "qt/spinedit.h"
#include "shell/groupframe.h"
#include "shell/resframe.h"
#include "shell/reslister.h"
#include "shell/resmgrframe.h"
#include "shell/wizclusterform.h"
#include "ui_fixture.h"

namespace {

// Two hosts and one empty group. H1 has every host field set, so the editor has something to show;
// H2 has no tunnel or performance attributes. The tests look nodes up by these OIDs and names, and
// count on this order.
const char *const ResPageFixture = R"(<ZQR VER="1.0" MAXID="50"><PROCS/><PROGRAMS/><RESOURCES>
<HOST OID="HOST1" NAME="H1" IP="h1.example.org" PERF="2" TUNNEL="true" TPORT="2022"/>
<HOST OID="HOST2" NAME="H2" IP="h2"/>
<GROUP OID="GROUP3" NAME="G1"/>
</RESOURCES></ZQR>)";

// Gives each test a fresh model loaded from the fixture and a visible page over it. Actions are
// triggered by name through PageAction(), and results are read from the list, the editors or the
// model's XML.
class ResourcePageTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The document is loaded before the page gets the model, because Model.Root() is handed over
    // as the page's root just below.
    ASSERT_TRUE(Model.SetXML(ResPageFixture));
    Page = std::make_unique<TFrameResMgr>();
    Page->SetModel(&Model);
    Page->SetRoot(Model.Root());
    Page->resize(700, 400);
    Page->show();
  }
  // The page was given a pointer to Model, so it is destroyed first, while the model still exists.
  void TearDown() override { Page.reset(); }

  QAction *PageAction(const char *name) { return Page->FrameAction(name); }
  // Selects the list rows of those names (Ctrl-click style).
  void SelectRows(const QStringList &names) {
    QTreeWidget *list = Page->FLRes()->TheList();
    list->clearSelection();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      if (names.contains(list->topLevelItem(i)->text(1))) {
        // Select adds the row to the selection without clearing the others, so several names can
        // be picked; the last match in list order ends up as the current item. Column 1 holds the
        // name.
        list->setCurrentItem(list->topLevelItem(i), 1, QItemSelectionModel::Select);
      }
    QCoreApplication::processEvents();
  }
  QStringList Rows() {
    // Pending events are handled first, so that a list refresh still waiting in the queue is
    // included in the rows.
    QCoreApplication::processEvents();
    QStringList rows;
    QTreeWidget *list = Page->FLRes()->TheList();
    for (int i = 0; i < list->topLevelItemCount(); ++i) rows << list->topLevelItem(i)->text(1);
    return rows;
  }
  // Returns the first match in document order, or an empty node, which tests as false in
  // ASSERT_TRUE and EXPECT_TRUE.
  pugi::xml_node ByName(const std::string &tag, const std::string &name) {
    for (pugi::xml_node n : Model.Root()->ChildNodes("RESOURCES", tag))
      if (GetStrAttr(n, "NAME") == name) return n;
    return {};
  }

  TScriptedUi Ui;
  // Members are initialised in the order they are declared, so the comma expression registers the
  // data classes before Model is constructed. Keep it above Model.
  bool Registered = (RegisterDataClasses(), true);
  TZQRDataModel Model;
  std::unique_ptr<TFrameResMgr> Page;
};

TEST_F(ResourcePageTest, SelectingAHostFillsTheHostEditorAndEditsAreWritten) {
  EXPECT_EQ(Rows(), (QStringList{"H1", "H2", "G1"}));
  SelectRows({"H1"});
  EXPECT_EQ(Page->Pages()->currentWidget(), Page->TabHost());
  TFrameHost *host = Page->FrameHost1();
  EXPECT_EQ(host->EName()->text(), "H1");
  EXPECT_EQ(host->EIP()->text(), "h1.example.org");
  // The fixture says PERF="2"; the field shows it with three decimals.
  EXPECT_EQ(host->EPerf()->EValue()->text(), "2.000");
  EXPECT_TRUE(host->cbTunnel()->isChecked());
  EXPECT_TRUE(host->ETunnel()->isEnabled());

  host->EName()->selectAll();
  QTest::keyClicks(host->EName(), "alpha");
  // The name reaches the document while it is typed, with the focus still in the field. The
  // description further down behaves differently.
  EXPECT_EQ(GetStrAttr(Model.FindNodeByOID("HOST1"), "NAME"), "alpha");
  EXPECT_EQ(host->EName()->text(), "alpha");
  EXPECT_TRUE(Rows().contains("alpha"));

  // Clearing the tunnel box disables the port and keeps its value.
  QTest::mouseClick(host->cbTunnel(), Qt::LeftButton);
  EXPECT_FALSE(host->ETunnel()->isEnabled());
  EXPECT_EQ(GetStrAttr(Model.FindNodeByOID("HOST1"), "TUNNEL"), "false");
  EXPECT_EQ(GetStrAttr(Model.FindNodeByOID("HOST1"), "TPORT"), "2022");

  host->MDesc()->setFocus();
  QTest::keyClicks(host->MDesc(), "rack 4");
  // The memo's text is held back while it has the focus. Only when the focus moves to EIP does
  // DESC become "rack 4", so code that reads the node during typing still sees the old value.
  EXPECT_EQ(GetStrAttr(Model.FindNodeByOID("HOST1"), "DESC"), "");
  host->EIP()->setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(GetStrAttr(Model.FindNodeByOID("HOST1"), "DESC"), "rack 4");
}

TEST_F(ResourcePageTest, NewHostAndNewGroupAreSelected) {
  PageAction("A_NewHost")->trigger();
  QCoreApplication::processEvents();
  pugi::xml_node node = Page->FLRes()->GetCurrentNode();
  ASSERT_TRUE(node);
  EXPECT_STREQ(node.name(), "HOST");
  EXPECT_EQ(Page->FrameHost1()->EName()->text().toStdString(), GetStrAttr(node, "NAME"));
  EXPECT_EQ(Page->Pages()->currentWidget(), Page->TabHost());
  PageAction("A_NewGroup")->trigger();
  node = Page->FLRes()->GetCurrentNode();
  ASSERT_TRUE(node);
  EXPECT_STREQ(node.name(), "GROUP");
  EXPECT_EQ(Page->Pages()->currentWidget(), Page->TabGroup());
  // Three rows from the fixture plus the new host and the new group.
  EXPECT_EQ(Rows().size(), 5);
}

TEST_F(ResourcePageTest, GroupEditorOffersWhatMayJoin) {
  SelectRows({"G1"});
  TFrameResGroup *group = Page->FrameResGroup1();
  EXPECT_EQ(Page->Pages()->currentWidget(), Page->TabGroup());
  // The action's caption names the next host that may join, and falls back to "Add Host",
  // disabled, when none is left: H1, then H2, then nothing. For groups that is the case from the
  // start, since G1 is the only group and cannot join itself.
  EXPECT_EQ(group->AddHostAction()->text(), "Add H1");
  EXPECT_TRUE(group->AddHostAction()->isEnabled());
  EXPECT_EQ(group->AddGroupAction()->text(), "Add Group");
  EXPECT_FALSE(group->AddGroupAction()->isEnabled());
  group->AddHostAction()->trigger();
  EXPECT_EQ(group->AddHostAction()->text(), "Add H2");
  // A menu item adds its own host.
  ASSERT_EQ(group->PopupHost()->actions().size(), 1);
  group->PopupHost()->actions().first()->trigger();
  EXPECT_EQ(group->AddHostAction()->text(), "Add Host");
  EXPECT_FALSE(group->AddHostAction()->isEnabled());
  QCoreApplication::processEvents();
  EXPECT_EQ(group->FLItems()->Count(), 2);
}

TEST_F(ResourcePageTest, GroupSelectedMakesAGroupOfTheSelection) {
  SelectRows({"H1", "H2", "G1"});
  PageAction("A_GroupSelected")->trigger();
  QCoreApplication::processEvents();
  pugi::xml_node group = Page->FLRes()->GetCurrentNode();
  ASSERT_TRUE(group);
  EXPECT_STREQ(group.name(), "GROUP");
  // A new group has to be made even though the selection already holds one; G1 becomes a member of
  // it, not its container.
  EXPECT_NE(GetStrAttr(group, "OID"), "GROUP3");
  std::string refs;
  for (pugi::xml_node r : group.child("RESITEMS").children("RES")) refs += GetStrAttr(r, "REF") + " ";
  // The references follow the order of the list, and the loop puts a blank after each one, hence
  // the blank at the end.
  EXPECT_EQ(refs, "HOST1 HOST2 GROUP3 ");
  EXPECT_EQ(Page->FrameResGroup1()->FLItems()->Count(), 3);
}

// Drives the wizard as the user: name, Next, tunnel port, Next, range, OK.
void RunClusterWizardSteps(QDialog &dialog, const QString &name, int port, int start, int end) {
  // The static_cast is unchecked, so this may only be called for a step in which the cluster
  // wizard is the running dialog.
  auto &w = static_cast<TFormWizardCluster &>(dialog);
  EXPECT_FALSE(w.BOk()->isEnabled());
  EXPECT_FALSE(w.BPrev()->isEnabled());
  // A caller may have typed the name already. What the field really holds is then used for the
  // expected patterns below.
  if (w.EClusterName()->text().isEmpty()) QTest::keyClicks(w.EClusterName(), name);
  const QString typed = w.EClusterName()->text();
  QTest::mouseClick(w.BNext(), Qt::LeftButton);
  EXPECT_FALSE(w.BOk()->isEnabled());
  // The second page proposes patterns in which %d takes the host's number: "node" gives "node%d",
  // and host 2 becomes node2 at node2.cluster.local.
  EXPECT_EQ(w.FrameHost1()->EName()->text(), typed + "%d");
  EXPECT_EQ(w.FrameHost1()->EIP()->text(), typed + "%d.cluster.local");
  // The click toggles the box, so this relies on the tunnel being off when the page opens.
  QTest::mouseClick(w.FrameHost1()->cbTunnel(), Qt::LeftButton);
  w.FrameHost1()->ETunnel()->SetValue(port);
  QTest::mouseClick(w.BNext(), Qt::LeftButton);
  EXPECT_TRUE(w.BOk()->isEnabled());
  EXPECT_FALSE(w.BNext()->isEnabled());
  w.EStart()->SetValue(start);
  w.EEnd()->SetValue(end);
  QTest::mouseClick(w.BOk(), Qt::LeftButton);
}

TEST_F(ResourcePageTest, AddClusterMakesNumberedHostsWithTunnelPorts) {
  TFormWizardCluster wizard;
  int refreshes = 0;
  // The comparison adds 1 for an ntChanged notification and 0 for other kinds. The listener
  // captures a local variable, so it is unregistered as soon as the action is done.
  int id = Model.RegisterListener([&](int kind, TDataObject *) { refreshes += kind == ntChanged; });
  Ui.Runner.Queue([](QDialog &d) {
    auto &w = static_cast<TFormWizardCluster &>(d);
    QTest::keyClicks(w.EClusterName(), "node");
    EXPECT_TRUE(w.RNewGroup()->isChecked());
    // "No group" is chosen and the name then typed anew. Since a group "node" exists at the end,
    // typing a name that is not taken puts the choice back to a new group.
    QTest::mouseClick(w.RNoGroup(), Qt::LeftButton);
    w.EClusterName()->clear();
    QTest::keyClicks(w.EClusterName(), "node");
    RunClusterWizardSteps(d, "node", 1024, 1, 3);
  });
  PageAction("A_AddCluster")->trigger();
  Model.UnregisterListener(id);
  EXPECT_EQ(Ui.Runner.Titles(), QStringList{"Add Cluster Wizard"});
  for (int i = 1; i <= 3; ++i) {
    pugi::xml_node h = ByName("HOST", "node" + std::to_string(i));
    ASSERT_TRUE(h) << i;
    // The port typed in the wizard is a base to which the host's number is added: 1024 gives 1025,
    // 1026 and 1027 for hosts 1 to 3.
    EXPECT_EQ(GetStrAttr(h, "TPORT"), std::to_string(1024 + i));
    EXPECT_EQ(GetStrAttr(h, "TUNNEL"), "true");
    EXPECT_EQ(GetStrAttr(h, "IP"), "node" + std::to_string(i) + ".cluster.local");
  }
  EXPECT_TRUE(ByName("GROUP", "node"));
  // Three hosts and a group are added, yet listeners hear of one change, so the page is not
  // refreshed for each node.
  EXPECT_EQ(refreshes, 1);
  EXPECT_TRUE(Rows().contains("node3"));
}

TEST_F(ResourcePageTest, ClusterWizardShowsWhatIsWrongAndStaysOpen) {
  TFormWizardCluster wizard;
  bool stillOpen = false;
  Ui.Runner.Queue([&](QDialog &d) {
    auto &w = static_cast<TFormWizardCluster &>(d);
    // "G" selects a new group; "G1" names an existing one, which takes the choice.
    QTest::keyClicks(w.EClusterName(), "G1");
    EXPECT_TRUE(w.RAddToGroup()->isChecked());
    EXPECT_FALSE(w.RNewGroup()->isEnabled());
    EXPECT_TRUE(w.RAddToGroup()->isEnabled());
    EXPECT_TRUE(w.RNoGroup()->isEnabled());
    QTest::mouseClick(w.BNext(), Qt::LeftButton);
    // %s is not an accepted placeholder. The wizard reports it in one error message that mentions
    // "only %d", and is still open after Ok.
    w.FrameHost1()->EName()->setText("h%s");
    QTest::mouseClick(w.BNext(), Qt::LeftButton);
    w.EEnd()->SetValue(2);
    QTest::mouseClick(w.BOk(), Qt::LeftButton);
    stillOpen = d.isVisible();
  });
  PageAction("A_AddCluster")->trigger();
  EXPECT_TRUE(stillOpen);
  ASSERT_EQ(Ui.Prompter.Messages(TUiIcon::Error).size(), 1u);
  EXPECT_NE(Ui.Prompter.Messages(TUiIcon::Error)[0].find("only %d"), std::string::npos);
  EXPECT_EQ(Model.Root()->ChildNodes("RESOURCES", "HOST").size(), 2u);
  // The failed attempt must leave no update bracket open, and no host beyond the two of the
  // fixture.
  EXPECT_EQ(Model.UpdateCount(), 0);
}

} // namespace
