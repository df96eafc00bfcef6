// The developer's test window against the stand-in: "Save" writes what the
// server holds to a file, "Delete" removes a template's instances, "Shake"
// stops distinct running hosts through the service panel, and the window
// has its place in the start-up and behind "Show Test Form".
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "app/startup.h"
#include "client/frames/formtest.h"
#include "client/frames/pecproxy.h"
#include "client/servicecontrol.h"
#include "client/session_support.h"
#include "client/zavroclient_shaker.h"
#include "gui_helpers.h"
#include "model/base/dbg.h"
#include "model/settings/options_data.h"
#include "qt/qtdispatcher.h"
#include "scratch_options.h"
#include "screenshots.h"
#include "shell/optframes.h"
#include "ui_fixture.h"

namespace {

class FormTestTest : public session_test::SessionTest {
protected:
  void SetUp() override {
    StartServer({"--hosts", "3"});
    Form = std::make_unique<TFormTest>();
    Form->show();
    Form->ESERVER()->setText(QString::fromStdString("127.0.0.1:" + std::to_string(FServer.Port())));
  }
  void TearDown() override {
    Form.reset();
    SessionTest::TearDown();
  }

  // Picks a radio button by its position among the group's children, which must therefore match
  // the order of the action constants. The click is placed near the left edge because a radio
  // button ignores clicks beyond its indicator and caption.
  void Choose(int action) {
    auto *radio = qobject_cast<QRadioButton *>(Form->RAction()->findChildren<QRadioButton *>().at(action));
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
  }

  // Asks the server anew through the fixture's own session and returns the names of the hosts
  // whose STATE is "UP". The form's sessions are not involved, so the answer is independent of
  // what the form believes.
  std::vector<std::string> HostsUp() {
    LoginDemo();
    FSession->GetResources("any", "NAME");
    std::vector<std::string> up;
    for (pugi::xml_node n : FLive.DocumentElement().child("RESOURCES").children("HOST"))
      if (std::string(n.attribute("STATE").value()) == "UP") up.push_back(n.attribute("NAME").value());
    return up;
  }

  TScratchOptions Options{"formtest"};
  standin_test::TTempDir Dir;
  TQtDispatcher Dispatcher;
  std::unique_ptr<TFormTest> Form;
};

TEST_F(FormTestTest, StartsWithSaveChosenAndItsControlsNamed) {
  EXPECT_EQ(Form->ActionIndex(), TFormTest::taSave);
  const QStringList items = {"Generate (-g)", "Merge Output (-o)", "Save (-s)", "Delete (-d)", "Shake (-k)"};
  QStringList shown;
  for (auto *r : Form->RAction()->findChildren<QRadioButton *>()) shown << r->text();
  EXPECT_EQ(shown, items);
  EXPECT_EQ(Form->RAction()->title(), "Action");
  EXPECT_EQ(Form->BGo()->text(), "Go");
  EXPECT_TRUE(Form->lProgress()->text().isEmpty());
  EXPECT_TRUE(Form->QuerySave());
  EXPECT_EQ(Form->GetDocument(), &Form->Shaker().Model());
}

TEST_F(FormTestTest, SaveWritesTheServersStateToTheFile) {
  const std::string file = Dir.File("state.xml");
  Form->EID()->setText(QString::fromStdString(file));
  int steps = 0;
  // valueChanged fires only when the value differs from the previous one, so this counts real
  // movements of the bar.
  QObject::connect(Form->ProgressBar(), &QProgressBar::valueChanged, [&] { ++steps; });
  QTest::mouseClick(Form->BGo(), Qt::LeftButton);
  ASSERT_TRUE(std::filesystem::exists(file));
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("<PROCS>"), std::string::npos);
  EXPECT_NE(text.find("NAME=\"Order\""), std::string::npos) << "the demo templates";
  EXPECT_NE(text.find("NAME=\"node1.lo\""), std::string::npos) << "and the hosts";
  EXPECT_TRUE(Form->Memo1()->toPlainText().contains("node3.lo"));
  EXPECT_GT(steps, 3);
  EXPECT_EQ(Form->ProgressBar()->maximum(), Form->Saver().Total() + 1);
  EXPECT_EQ(Form->ProgressBar()->value(), Form->Saver().Count());
  EXPECT_FALSE(Form->lProgress()->text().isEmpty());
  Form->grab().save(ShotPath("formtest_save.png"));
}

TEST_F(FormTestTest, DeleteRemovesEveryInstanceOfTheTemplate) {
  LoginDemo();
  FSession->GetTemplates("NAME");
  pugi::xml_node order =
      FLive.DocumentElement().child("PROCS").find_child_by_attribute("PROCESS", "NAME", "Order");
  ASSERT_TRUE(order);
  // Copied into a string because the refresh below may replace the nodes; the template is then
  // looked up again by this id.
  const std::string poid = order.attribute("POID").value();
  FSession->StartProcess("Order", "", "any", "");
  FSession->StartProcess("Order", "", "any", "");
  FSession->GetInstanceList(poid, 3);
  order = FLive.DocumentElement().child("PROCS").find_child_by_attribute("PROCESS", "POID", poid.c_str());
  // At least two, not exactly two, so instances that already existed do no harm.
  ASSERT_GE(std::distance(order.child("INSTANCES").begin(), order.child("INSTANCES").end()), 2);

  Choose(TFormTest::taDelete);
  // The deleter does not log in by itself: it takes the key of a session.
  Form->Deleter().Session().CopySettings(*FSession);
  Form->EID()->setText(QString::fromStdString(poid));
  QTest::mouseClick(Form->BGo(), Qt::LeftButton);
  FSession->GetInstanceList(poid, 3);
  order = FLive.DocumentElement().child("PROCS").find_child_by_attribute("PROCESS", "POID", poid.c_str());
  EXPECT_EQ(std::distance(order.child("INSTANCES").begin(), order.child("INSTANCES").end()), 0);
  // rfind with position 0 tests for a prefix: the label must start with the template's id and a
  // dot, as an instance id does.
  EXPECT_EQ(Form->lProgress()->text().toStdString().rfind(poid + ".", 0), 0u) << "the last instance deleted";
}

// Go only clears the memo and starts the timer; the stopping happens on a later tick, as jobs in
// the panel. The test therefore follows the panel's state and finally asks the server which hosts
// are left.
TEST_F(FormTestTest, ShakeStopsDistinctRunningHostsThroughTheServicePanel) {
  ASSERT_EQ(HostsUp().size(), 3u);
  Dbg().Clear();
  Choose(TFormTest::taShake);
  // Seeding makes the shaker's random choices repeatable from run to run.
  Form->Shaker().Seed(11);
  Form->Shaker().Target = 0;
  Form->Memo1()->setPlainText("old");
  QTest::mouseClick(Form->BGo(), Qt::LeftButton);
  EXPECT_TRUE(Form->Memo1()->toPlainText().isEmpty());
  EXPECT_TRUE(Form->TimeToGarbageCollect()->isActive());
  EXPECT_EQ(Form->TimeToGarbageCollect()->interval(), 1000);
  TFramePECProxy *panel = Form->OwnServicePanel();
  EXPECT_EQ(Form->ServicePanel(), panel) << "no monitor here: the form's own panel";
  EXPECT_EQ(panel->Client(), &Form->Shaker().Session());
  // The first tick shakes; the panel shows while its jobs run.
  ASSERT_TRUE(WaitForCondition([&] { return panel->IsBusy(); }, 5000));
  Form->grab().save(ShotPath("formtest_shake.png"));
  ASSERT_TRUE(WaitForCondition([&] { return !panel->IsBusy(); }, 60000));
  EXPECT_TRUE(HostsUp().empty()) << "three different hosts stopped";
  auto lines = Dbg().Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Stopping 3"), lines.end());
  for (const auto &l : lines) EXPECT_EQ(l.find("wexo"), std::string::npos) << l;

  // Another action chosen: the next tick stops the timer.
  Choose(TFormTest::taSave);
  // Called directly to avoid waiting another second for the timer.
  Form->TimerTick();
  EXPECT_FALSE(Form->TimeToGarbageCollect()->isActive());
  lines = Dbg().Lines();
  EXPECT_EQ(lines.back(), "Stopped");
}

// The failed request must not escape from the click handler as an exception. It ends up in the
// debug log, which is cleared beforehand so that the message can only stem from this click.
TEST_F(FormTestTest, ServerErrorsOfGenerateEndTheClickWithTheirMessage) {
  Choose(TFormTest::taGenerate);
  Form->EID()->setText("9999.1.1");
  Dbg().Clear();
  QTest::mouseClick(Form->BGo(), Qt::LeftButton);
  auto lines = Dbg().Lines();
  // The stand-in takes no log-in by name unless told to.
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string &l) { return l.find("Zavro Server Error (-1001) - ") != std::string::npos; }),
            lines.end());
}

// Starts the program's windows without the fixture or a server. The scratch options and the
// scripted interface are declared before the windows, so they exist before start-up and outlast
// the shut-down.
TEST(FormTestStartup, TheTestFormHasItsPlaceAndOpensFromTheOptions) {
  RegisterDataClasses();
  RegisterLiveDataClasses();
  TScratchOptions options("formtest_start");
  TScriptedUi ui;
  std::unique_ptr<TVindraWindows> windows = StartVindra();
  ASSERT_TRUE(windows->Test);
  EXPECT_FALSE(windows->Test->isVisible());
  // The shaker works through the service panel of the main window's monitor.
  TFramePECProxy *panel = windows->Test->ServicePanel();
  ASSERT_NE(panel, nullptr);
  // In contrast to the shake test, a monitor exists here, so its panel takes precedence over the
  // form's own.
  EXPECT_NE(panel, windows->Test->OwnServicePanel());
  EXPECT_EQ(panel->objectName(), "FramePECProxy1");
  {
    TFrameOptDesign page;
    page.show();
    auto *button = page.findChild<QPushButton *>("BTest");
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isEnabled());
    // The page holds no reference to the test window given by this test; the click must find the
    // window that start-up created.
    QTest::mouseClick(button, Qt::LeftButton);
  }
  EXPECT_TRUE(windows->Test->isVisible());
  windows->Test->close();
  // The window is still owned by the structure, so it can be queried after closing and is
  // destroyed only by the shut-down, which takes ownership through the move.
  EXPECT_FALSE(windows->Test->isVisible()) << "closing only hides it";
  ShutDownVindra(std::move(windows));
}

}  // namespace
