// The monitor's frame against the running stand-in: logging in over TCP and
// TLS, the recent servers, logging out through the login tab, deploying with
// "Load" and its recent-file drop-down, errors in the status line, and the
// local server kernel started and stopped through the stand-in JDK.
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "client/frames/framekvcresource.h"
#include "client/frames/framelivepropres.h"
#include "client/zqrstartprocess.h"
#include "model/base/dbg.h"
#include "model/base/dispatcher.h"
#include "monitor_support.h"
#include "screenshots.h"

using monitor_gui::MonitorFrameTest;

namespace {

// The same string is queued as the file prompt's answer and later compared with the recent-file
// entry and menu text, so all of them must agree character for character.
std::string OrdersFile() { return std::string(VDR_SOURCE_DIR) + "/examples/orders.qvl"; }

// std::count returns a signed difference type; the cast lets the result be compared with plain int
// literals.
int CountCode(const std::vector<int> &codes, int code) {
  return static_cast<int>(std::count(codes.begin(), codes.end(), code));
}

// Logs in twice to one address with a logout between. The address list is compared as a whole
// vector after each login, so a second entry for the same server would fail the test.
TEST_F(MonitorFrameTest, LoginShowsProcessViewsAndTheServerJoinsTheListOnce) {
  StartServer();
  MakeFrame();
  QTabWidget *pager = FFrame->ClientPager();
  EXPECT_EQ(pager->currentWidget(), FFrame->TabLogin());
  EXPECT_EQ(pager->tabText(0), "Login");
  // Tabs 1 and 2 exist from the start and are merely hidden, so tab indexes stay the same before
  // and after login. Tab 0 serves both directions and changes its caption.
  EXPECT_FALSE(pager->isTabVisible(1));
  EXPECT_FALSE(pager->isTabVisible(2));
  EXPECT_EQ(FFrame->CBServer()->currentText(), "localhost") << "the loopback host by default";
  EXPECT_FALSE(FFrame->StatusServer()->isVisible());
  FFrame->grab().save(ShotPath("monitor_login.png"));

  Login();
  FFrame->grab().save(ShotPath("monitor_loggedin.png"));
  EXPECT_EQ(pager->currentWidget(), FFrame->TabViews());
  EXPECT_EQ(pager->tabText(0), "Logout");
  EXPECT_TRUE(pager->isTabVisible(1));
  EXPECT_TRUE(pager->isTabVisible(2));
  EXPECT_TRUE(FFrame->StatusServer()->isVisible());
  EXPECT_EQ(FFrame->StatusServer()->text().toStdString(), Address());
  EXPECT_TRUE(FLive.FindTemplateByName("Order")) << "the template list of the page shown";
  EXPECT_EQ(GetOptions()->GetServerAddresses(), std::vector<std::string>{Address()});
  EXPECT_EQ(GetOptions()->GetKVCUser(), "demo");

  // Out and in again to the same server: listed once, and chosen.
  GetOptions()->SetConfirmLogout(false);
  // With confirmation switched off just above, this click logs out without a question, so no
  // answer has to be queued.
  ClickTab(0);
  ASSERT_EQ(pager->currentWidget(), FFrame->TabLogin());
  EXPECT_EQ(FFrame->CBServer()->count(), 1);
  EXPECT_EQ(FFrame->CBServer()->currentText().toStdString(), Address());
  EXPECT_EQ(FFrame->FrameUserPass1()->GetUser(), "demo");
  EXPECT_EQ(FFrame->FrameUserPass1()->GetPassword(), "demo") << "what was typed stays";
  // Nothing is typed here: the login relies on the address, user and password still standing in
  // the fields, which the checks above have just established.
  QTest::mouseClick(FFrame->BLogin(), Qt::LeftButton);
  ASSERT_TRUE(WaitForCondition([this] { return FFrame->Controller().IsLoggedIn(); }));
  Settle();
  EXPECT_EQ(GetOptions()->GetServerAddresses(), std::vector<std::string>{Address()});
  EXPECT_EQ(GetOptions()->GetServerAddressIndex(), 0);
}

// Answers the logout question first with No, then with Yes. The click is made from tab 1, so the
// No case shows that the page in use is kept, not just some page of the logged-in state.
TEST_F(MonitorFrameTest, LogoutTabAsksFirstAndNoKeepsThePage) {
  StartServer();
  MakeFrame();
  Login();
  QTabWidget *pager = FFrame->ClientPager();
  // The Process Table tab switches at once.
  ClickTab(1);
  EXPECT_EQ(pager->currentWidget(), FFrame->TabTemplate());
  Settle();

  // Dropping earlier records makes Records()[0] below the logout question itself. The answer must
  // be queued before the click, because the question is asked while the click is being handled.
  Ui.Prompter.Clear();
  Ui.Prompter.QueueAnswer(TUiAnswer::No);
  ClickTab(0);
  ASSERT_EQ(Ui.Prompter.Records().size(), 1u);
  EXPECT_EQ(Ui.Prompter.Records()[0].Text, "Are you sure you want to log out?");
  EXPECT_EQ(Ui.Prompter.Records()[0].Buttons, TUiButtons::YesNo);
  EXPECT_EQ(pager->currentWidget(), FFrame->TabTemplate()) << "No leaves the page shown";
  EXPECT_TRUE(FFrame->Controller().IsLoggedIn());

  Ui.Prompter.QueueAnswer(TUiAnswer::Yes);
  ClickTab(0);
  EXPECT_EQ(pager->currentWidget(), FFrame->TabLogin());
  EXPECT_EQ(pager->tabText(0), "Login");
  EXPECT_FALSE(pager->isTabVisible(1));
  EXPECT_FALSE(FFrame->Controller().IsLoggedIn());
  ASSERT_TRUE(Settle());  // the login page's status probe
  EXPECT_EQ(FFrame->ProgressBar()->value(), 0);
}

TEST_F(MonitorFrameTest, LoadDeploysAFileAndOffersItAgainFromTheDropDown) {
  StartServer();
  MakeFrame();
  Login();
  // The "Load" button of the page shown.
  QToolButton *load = nullptr;
  // The buttons of hidden pages are in this list too, so visibility picks the one belonging to the
  // current page. With none visible the pointer stays null and the assertion below ends the test
  // before it is used.
  for (QToolButton *b : FFrame->ReloadButtons())
    if (b->isVisible()) load = b;
  ASSERT_NE(load, nullptr);
  EXPECT_EQ(load->text(), "Load");
  EXPECT_EQ(load->menu(), nullptr) << "no recent files yet";
  // Forgets the requests made by the login, so the count of code 1016 below covers this load
  // alone.
  FServer.Ok("clear-requests");

  // The queued path stands in for the user's choice in the file dialog.
  Ui.Prompter.QueueFiles({OrdersFile()});
  QTest::mouseClick(load, Qt::LeftButton);
  // Waits for one template of the file only; Settle() then lets the rest of the exchange finish
  // before Billing and the request count are checked.
  ASSERT_TRUE(WaitForCondition([this] { return FLive.FindTemplateByName("Orders") != nullptr; }))
      << FFrame->StatusText()->text().toStdString();
  Settle();
  EXPECT_TRUE(FLive.FindTemplateByName("Billing"));
  EXPECT_EQ(CountCode(Codes(), 1016), 2) << "both processes of the file";
  EXPECT_EQ(GetOptions()->GetRecentProcessFiles(), std::vector<std::string>{OrdersFile()});

  // Every process "Load" button now drops down the file.
  QToolButton *resourceLoad = FFrame->FrameKVCResource1()->FrameLivePropRes1()->BLoad();
  EXPECT_EQ(resourceLoad->menu(), nullptr) << "resources have recent files of their own";
  for (QToolButton *button : FFrame->ReloadButtons()) {
    // This button keeps its own list and was just seen to have no menu, so the checks below would
    // fail on it.
    if (button == resourceLoad) continue;
    ASSERT_NE(button->menu(), nullptr);
    // In this mode only the arrow part opens the menu; a click on the button itself still asks for
    // a file, which the cancel step below depends on.
    EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
    ASSERT_EQ(button->menu()->actions().size(), 1);
    EXPECT_EQ(button->menu()->actions()[0]->text().toStdString(), OrdersFile());
  }
  // Without this the two 1016 requests of the first load would satisfy the wait below at once, and
  // the menu entry would go untested.
  FServer.Ok("clear-requests");
  load->menu()->actions()[0]->trigger();
  ASSERT_TRUE(WaitForCondition([this] { return CountCode(Codes(), 1016) == 2; }));
  Settle();

  // Cancelled: nothing is sent and the status line is cleared.
  FServer.Ok("clear-requests");
  Ui.Prompter.QueueCancel();
  QTest::mouseClick(load, Qt::LeftButton);
  Settle();
  EXPECT_EQ(CountCode(Codes(), 1016), 0);
  EXPECT_EQ(FFrame->StatusText()->text(), "");
}

// Covers two kinds of failure: an error answered by a server that stays up, and a connection that
// breaks. After each one the next pass triggers the same refresh action again, so the frame must
// have recovered.
TEST_F(MonitorFrameTest, FailedRequestShowsTheErrorAndALostServerLeavesThePageUsable) {
  StartServer();
  MakeFrame();
  Login();
  QAction *refresh = FFrame->RefreshAction();
  // The status line shows the error in both passes; the option decides only whether a message box
  // appears as well.
  for (bool box : {false, true}) {
    SCOPED_TRACE(box);
    GetOptions()->SetShowServerErrors(box);
    Ui.Prompter.Clear();
    // Must be set before the refresh, since it makes the next request fail.
    FServer.Ok("fail-next -1002 No such template");
    refresh->trigger();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(FFrame->StatusText()->text(), "Error: (-1002) \nNo such template...");
    FFrame->grab().save(ShotPath("monitor_error.png"));
    const auto errors = Ui.Prompter.Messages(TUiIcon::Error);
    // The box carries the message without the trailing dots of the status line. With the option
    // off the expected list is empty.
    EXPECT_EQ(errors, box ? std::vector<std::string>{"Error: (-1002) \nNo such template"} : std::vector<std::string>{});
  }
  GetOptions()->SetShowServerErrors(false);

  // The server goes away in the middle of the exchange, then altogether.
  for (const char *how : {"drop", "gone"}) {
    SCOPED_TRACE(how);
    if (std::string(how) == "drop")
      FServer.Ok("drop-next");
    else
      FServer.Stop();
    refresh->trigger();
    ASSERT_TRUE(Settle());
    const std::string status = FFrame->StatusText()->text().toStdString();
    // rfind with position 0 tests for a prefix: "drop" must start with "Error: (-4) \n" and "gone"
    // with "Error: (-3) \n". The text after that is left open.
    EXPECT_EQ(status.rfind(std::string("Error: (") + (std::string(how) == "drop" ? "-4" : "-3") + ") \n", 0), 0u)
        << status;
    // Whatever was changed for the duration of the request has to be restored on the failure path
    // too: cursor, enabled pages, progress and busy state.
    EXPECT_EQ(FFrame->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(FFrame->ClientPager()->isEnabled());
    EXPECT_TRUE(FFrame->TabViews()->isEnabled());
    EXPECT_TRUE(refresh->isEnabled());
    EXPECT_EQ(FFrame->ProgressBar()->value(), 0);
    EXPECT_FALSE(FFrame->Controller().IsBusy());
  }
}

TEST_F(MonitorFrameTest, ProcessOfTheDesignIsStartedOnceTheServerListsIt) {
  StartServer();
  MakeFrame();
  int dialogs = 0;
  // Replaces the start dialog with a callback that fills in the request and returns true to go
  // ahead. It counts its calls in a local variable, which therefore has to outlive its use by the
  // frame.
  FFrame->SetStartDialog([&](TZQRLiveTemplate &tmpl, TMonitorStartRequest &request) {
    ++dialogs;
    EXPECT_EQ(tmpl.GetName(), "Order");
    TStartProcessOptions options;
    options.Priority = 10;
    options.NumStart = 2;
    request.Options = options.GetOptions();
    return true;
  });
  // Asked before the login: remembered, then done once the list arrives.
  FFrame->ShowAddress("Order", true);
  EXPECT_EQ(dialogs, 0);
  Login();
  // The dialog count reaches 1 before the start request is answered, so the wait also requires
  // that no request is pending.
  ASSERT_TRUE(WaitForCondition([&] { return dialogs == 1 && FFrame->Controller().Pending() == 0; }));
  std::string start;
  // Keeps the last request with code 1007. If none was sent the string stays empty and the search
  // below fails.
  for (const auto &line : FServer.Requests())
    if (monitor_gui::RequestCode(line) == 1007) start = line;
  // The doubled backslash matches the four characters \x0a, the form in which line breaks of the
  // options text appear in the recorded request.
  EXPECT_NE(start.find("delete_on_finish:No\\x0alookup_similar:No\\x0apriority:10\\x0anum_instances:2\\x0a"),
            std::string::npos)
      << start;
  // Logged in, a template the server does not know starts nothing.
  FFrame->ShowAddress("Nowhere", true);
  Settle();
  EXPECT_EQ(dialogs, 1);
}

TEST_F(MonitorFrameTest, LoginOverTLS) {
  // Server and client get different certificates but the same CA file, so each side can check the
  // other's against it.
  const auto certs = standin_test::MakeCerts(FDir);
  StartServer({"--tls", certs.serverCert + "," + certs.serverKey + "," + certs.caCert});
  GetOptions()->SetSSLCAFile(certs.caCert);
  GetOptions()->SetSSLCertFile(certs.clientCert);
  GetOptions()->SetSSLKeyFile(certs.clientKey);
  MakeFrame();
  ASSERT_TRUE(FFrame->cbSSL()->isVisible()) << "offered outside the Kelda edition";
  // Without SSL the server cannot be reached.
  TypeLogin(Address(), "demo", "demo");
  Settle();
  EXPECT_FALSE(FFrame->Controller().IsLoggedIn());
  // Nine characters cover "Error: (-", so any negative code is accepted here.
  EXPECT_EQ(FFrame->StatusText()->text().left(9), "Error: (-");

  QTest::mouseClick(FFrame->cbSSL(), Qt::LeftButton);
  EXPECT_TRUE(GetOptions()->GetSSLEnable());
  QTest::mouseClick(FFrame->BLogin(), Qt::LeftButton);
  ASSERT_TRUE(WaitForCondition([this] { return FFrame->Controller().IsLoggedIn(); }))
      << FFrame->StatusText()->text().toStdString();
  Settle();
  EXPECT_TRUE(FLive.FindTemplateByName("Order"));
}

TEST_F(MonitorFrameTest, LocalKernelStartsThroughTheJavaLauncherAndStops) {
  const std::string tools = std::string(VDR_SOURCE_DIR) + "/standin/tools";
  ::setenv("KORVALDE_STANDIN", monitor_gui::StandinExe().c_str(), 1);
  // The port goes both into the kernel's configuration and to MakeFrame(), so the frame probes the
  // place where the kernel will listen.
  const int port = standin_test::FreePort();
  // The start command changes into vdr/lib first, so the directory has to exist.
  std::filesystem::create_directories(FDir.Path() / "vdr" / "lib");
  // The stream is a temporary: it is flushed and closed at the end of this statement, before the
  // kernel is started and reads the file.
  std::ofstream(FDir.File("kernel.cfg")) << "--listen 127.0.0.1:" << port << "\n--tick 0\n--hosts 0\n";
  TOptionsDataObject *o = GetOptions();
  o->SetJavacPath(tools + "/fake-jdk");
  o->SetVDRDir(FDir.File("vdr"));
  o->SetVDRClassPath("vdr.jar");
  o->SetVDRConfigFile(FDir.File("kernel.cfg"));
  o->SetVDREnabled(true);
  MakeFrame(port);
  EXPECT_FALSE(FFrame->cbSSL()->isVisible()) << "hidden in the Kelda edition";
  EXPECT_TRUE(FFrame->PanelRemote()->isVisible()) << "the loopback host";
  FFrame->CBServer()->setEditText("127.0.0.1");
  EXPECT_FALSE(FFrame->PanelRemote()->isVisible());
  FFrame->CBServer()->setEditText("localhost");
  ASSERT_TRUE(FFrame->PanelRemote()->isVisible());
  ASSERT_TRUE(FFrame->BStart()->isEnabled()) << "nothing runs there yet";

  QTest::mouseClick(FFrame->BStart(), Qt::LeftButton);
  // The expected command is built from the options set above, with each path in quotes so that
  // spaces in it survive the shell.
  EXPECT_EQ(FFrame->MemoKernel()->toPlainText().toStdString(),
            "cd \"" + FDir.File("vdr") + "/lib\"; \"" + tools +
                "/fake-jdk/bin/java\" -cp \"vdr.jar\" plumex.korvalde.kernel.Zavro -c \"" + FDir.File("kernel.cfg") +
                "\"");
  // Until a probe has found the kernel neither button is offered, which rules out a second start
  // as well as a stop that comes too early.
  EXPECT_FALSE(FFrame->BStart()->isEnabled());
  EXPECT_FALSE(FFrame->BStop()->isEnabled());
  // The second probe, 2,000 ms later, finds it running.
  ASSERT_TRUE(WaitForCondition([this] { return FFrame->BStop()->isEnabled(); }, 15000))
      << FFrame->StatusText()->text().toStdString();
  EXPECT_FALSE(FFrame->BStart()->isEnabled());
  EXPECT_EQ(FFrame->StatusText()->text().left(17), "Korvalde stand-in");
  FFrame->grab().save(ShotPath("monitor_kernel.png"));

  QTest::mouseClick(FFrame->BStop(), Qt::LeftButton);
  // Start becoming available again is the sign that the kernel has been found gone.
  ASSERT_TRUE(WaitForCondition([this] { return FFrame->BStart()->isEnabled(); }, 15000))
      << FFrame->StatusText()->text().toStdString();
  EXPECT_FALSE(FFrame->BStop()->isEnabled());
  EXPECT_EQ(FFrame->StatusText()->text().left(13), "Error: (-3) \n") << "nothing answers any more";
  EXPECT_EQ(FFrame->cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
