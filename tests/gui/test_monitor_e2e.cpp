// The monitor as a user works it against the running stand-in: log in,
// deploy examples/orders.qvl with "Load", start "Orders" through the start
// dialog, watch its instance run in the live view as the stand-in is ticked
// (task boxes in their state colours), open the explosive task's chunks,
// pause and continue from the process table's "Signal" menu, delete a
// template that still has instances, and log out.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <string>
#include <vector>

#include "app/startup.h"
#include "client/frames/formstartp.h"
#include "client/frames/framekvctable.h"
#include "client/frames/frameliveexplosive.h"
#include "client/frames/frameliveflow.h"
#include "client/frames/frameliveprop.h"
#include "qt/dbgwindow.h"
#include <QPlainTextEdit>
#include "app/fullform.h"
#include "client/zqrstartprocess.h"
#include "liveflow_support.h"
#include "model/zqr/zqrview.h"
#include "monitor_support.h"
#include "qt/appev.h"
#include "qt/base/listlayout.h"
#include "qt/framegrid.h"
#include "qt/framelister.h"
#include "qt/spinedit.h"
#include "screenshots.h"
#include "shell/framepackagetree.h"
#include "shell/frameprocdesign.h"
#include "views/framecontrolflow.h"
#include "views/livecontroller.h"
#include "qt/base/paintcolors.h"
#include "views/viewpaintbox.h"

namespace {

// The recent-files check compares this string exactly, so the path given to "Load" and the
// expected one both come from here.
std::string E2EOrdersFile() { return std::string(VDR_SOURCE_DIR) + "/examples/orders.qvl"; }

// qRgb sets the alpha byte to 255, so no colour made here equals 0, which Fill returns for a box
// it cannot sample. E2EFinished, for example, is 0xff0000ff.
QRgb E2ERgb(int r, int g, int b) { return qRgb(r, g, b); }
const QRgb E2ERunning = E2ERgb(255, 210, 5);
const QRgb E2EFinished = E2ERgb(0, 0, 255);

// Tests call StartServer, MakeMonitor and Login in that order before using the accessors, which
// dereference the frame without a check. An ASSERT inside a void helper leaves only that helper,
// so a test that must stop there wraps the call in ASSERT_NO_FATAL_FAILURE, as is done for
// DeployAndStartOrders.
class MonitorEndToEnd : public monitor_gui::MonitorFrameTest {
protected:
  // The frame as the main window shows it: active, large enough to look at,
  // starting through the program's start dialog.
  void MakeMonitor() {
    MakeFrame();
    FFrame->resize(1100, 720);
    // The frame keeps a callback into this fixture and its FStartDialog, so it must not start a
    // process once the fixture is being destroyed.
    FFrame->SetStartDialog([this](TZQRLiveTemplate &tmpl, TMonitorStartRequest &request) {
      return FStartDialog.Run(tmpl, request);
    });
    // Activation comes last, when the size and the start dialog are already in place.
    FFrame->Activate();
  }

  TFrameLiveFlow &Flow() { return *FFrame->FrameLiveFlow1(); }
  TFrameLiveProp &Prop() { return *Flow().FrameLiveProp1; }
  TFrameKVCTable &Table() { return *FFrame->FrameKVCTable1(); }
  TFrameControlFlow &Graph() { return *Flow().FrameControlFlow1; }

  // The requests of one code the stand-in received, in order.
  std::vector<std::string> RequestsOf(int code) {
    // The result covers what arrived since the last "clear-requests" sent to the server. Tests
    // send that just before an action when they want to count the requests of that action alone.
    std::vector<std::string> out;
    for (const auto &line : FServer.Requests())
      if (monitor_gui::RequestCode(line) == code) out.push_back(line);
    return out;
  }

  pugi::xml_node TaskBox(const std::string &name) { return liveflow_test::TaskBoxOf(Graph().View(), name); }
  TRect BoxRect(pugi::xml_node box) {
    // A box without a wrapper in the live model yields an empty rectangle. The coordinates are
    // those of the controller's bitmap, and DoubleClick uses the same numbers as positions in the
    // paint box.
    auto wrapper = As<TBoxObject>(FLive.ObjectForNode(box));
    return wrapper ? Flow().Controller()->GetBoxScreenRect(wrapper.get()) : TRect{};
  }
  // The fill of the task's box as painted, or 0 while it is not shown.
  QRgb Fill(const std::string &task) {
    // The box is looked up again on each call, because a refresh may replace the nodes of the view
    // or move the box between two polls.
    pugi::xml_node box = TaskBox(task);
    if (!box) return 0;
    TRect r = BoxRect(box);
    const QImage &bitmap = Flow().Controller()->Bitmap();
    // QImage::pixel has no defined result outside the image, so a bitmap not painted yet, or a box
    // lying beyond its edge, is reported as 0. The sample sits three pixels inside the top-left
    // corner, off the box's edge.
    if (!bitmap.valid(r.Left + 3, r.Top + 3)) return 0;
    return bitmap.pixel(r.Left + 3, r.Top + 3);
  }
  bool WaitForFill(const std::string &task, QRgb colour) {
    // The match is exact, so a blended or half-painted colour keeps the wait going, for up to 20
    // seconds.
    return WaitForCondition([&] { return Fill(task) == colour; }, 20000);
  }
  // Qt delivers a real double click as press, release, double click, release. The same sequence is
  // sent here, and the last release keeps the button from appearing to be held down. The point
  // lies three pixels inside the bottom-left corner.
  void DoubleClick(pugi::xml_node box) {
    TRect r = BoxRect(box);
    const QPoint at(r.Left + 3, r.Bottom - 3);
    QWidget *paint = Graph().PaintBox();
    QTest::mouseClick(paint, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(paint, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(paint, Qt::LeftButton, Qt::NoModifier, at);
  }

  // Clicks the row of a list that has the key (POID, IOID, ...).
  void ClickRow(TFrameLister *lister, const std::string &key) {
    TFrameTheList *list = lister->TheList();
    int index = -1;
    // The loop has no early exit, so the last of several equal keys would win. An index still at
    // -1 means the key is not listed, and the assertion below then ends the helper before a wrong
    // cell is clicked.
    for (int i = 0; i < list->Count(); ++i)
      if (list->Items()[i].first == key) index = i;
    ASSERT_GE(index, 0) << key;
    int row = 0, column = 0;
    // An item's index is not its grid row: the list's layout decides which row and column show it.
    // The click goes to the viewport because that is the widget whose coordinates the cell
    // rectangle uses.
    ThumbCellOf(list->Layout(), index, row, column);
    QTest::mouseClick(list->DGrid()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->DGrid()->CellRect(row, column).center());
  }

  std::unique_ptr<TZQRLiveInstance> Instance(const std::string &poid, const std::string &ioid) {
    // The instance is searched in the live model on each call, so after a refresh the caller sees
    // the new state. The result can be null while the instance is not listed, and the polling
    // callers test for that.
    return FLive.FindInstance(poid, ioid);
  }

  // "Orders" deployed, chosen on the Process Views page and started with
  // the dialog's values; its new instance is chosen.
  void DeployAndStartOrders() {
    // The file goes straight to the controller, without the button and its file question. The user
    // must be logged in already, since the wait below ends only when the template shows up in the
    // live model.
    FFrame->Controller().LoadProcessesFrom(E2EOrdersFile());
    ASSERT_TRUE(WaitForCondition([this] { return FLive.FindTemplateByName("Orders") != nullptr; }));
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(liveflow_test::PickChooserItem(Prop().cbTemplate(), "Orders"));
    ASSERT_TRUE(Settle());
    // The script must be queued before the click, because the dialog runs inside the start and
    // needs somebody to press its button. It changes no field, so the dialog's own values are
    // sent.
    Ui.Runner.Queue([](QDialog &d) { EXPECT_TRUE(ClickDialogButton(d, "Start")); });
    QTest::mouseClick(Prop().TBStart(), Qt::LeftButton);
    // The selection follows the server's answer rather than the click, so it has to be waited for
    // before a test may read the new instance's id.
    ASSERT_TRUE(WaitForCondition([this] { return Prop().GetSelectedInstance() != nullptr; }));
    ASSERT_TRUE(Settle());
  }

  void Shot(const char *name) {
    // Pending events are handled first so that outstanding repaints are in the picture. The result
    // of save is ignored, so a picture that cannot be written does not fail a test.
    QCoreApplication::processEvents();
    FFrame->grab().save(ShotPath(name));
  }

  // One dialog object serves all starts of a test. The queued scripts therefore read its fields
  // through this member instead of searching the dialog they are handed.
  TFormStartP FStartDialog;
};

// The steps form one session and build on each other: poid from the deployment and ioid from the
// start are used up to the deletion. Moving or dropping one step changes what the later ones find,
// for instance the two instances that the delete question counts.
TEST_F(MonitorEndToEnd, DeployStartWatchSignalAndDeleteAgainstTheStandin) {
  StartServer({"--hosts", "2"});
  MakeMonitor();
  Login();
  ASSERT_EQ(FFrame->ClientPager()->currentWidget(), FFrame->TabViews());
  EXPECT_TRUE(Graph().IsActive()) << "the live view paints while its page shows";

  // Deploy with the "Load" button of the live property frame.
  QToolButton *load = Prop().TBLoad();
  EXPECT_EQ(load->text(), "Load");
  // The file choice is queued before the click, since the button asks the prompter for a file
  // while the click is being handled.
  Ui.Prompter.QueueFiles({E2EOrdersFile()});
  QTest::mouseClick(load, Qt::LeftButton);
  ASSERT_TRUE(WaitForCondition([this] { return FLive.FindTemplateByName("Orders") != nullptr; }))
      << FFrame->StatusText()->text().toStdString();
  ASSERT_TRUE(Settle());
  EXPECT_GE(Prop().cbTemplate()->findText("Orders"), 0);
  EXPECT_GE(Prop().cbTemplate()->findText("Billing"), 0);
  EXPECT_EQ(GetOptions()->GetRecentProcessFiles(), std::vector<std::string>{E2EOrdersFile()});
  ASSERT_NE(load->menu(), nullptr) << "the file joins the drop-down";
  const std::string poid = FLive.FindTemplateByName("Orders")->GetPOID();

  // Choosing the template fetches its definition, then its instances.
  FServer.Ok("clear-requests");
  ASSERT_TRUE(liveflow_test::PickChooserItem(Prop().cbTemplate(), "Orders"));
  ASSERT_TRUE(Settle());
  std::vector<int> codes = Codes();
  // The second search starts at the position of the first hit, so it checks order and not just
  // presence: 1015 followed by 1023 passes, while 1023 followed by 1015 fails.
  auto definition = std::find(codes.begin(), codes.end(), 1015);
  ASSERT_NE(definition, codes.end());
  EXPECT_NE(std::find(definition, codes.end(), 1023), codes.end()) << "instances after the definition";
  ASSERT_TRUE(Graph().HasView());
  EXPECT_EQ(Graph().View()->GetName(), "ControlFlow");
  EXPECT_EQ(Fill("Fetch"), E2ERgb(255, 255, 255)) << "design colours without an instance";

  // "Start": the dialog with the input grid; a value, priority 10, count 2.
  FServer.Ok("clear-requests");
  Ui.Runner.Queue([&](QDialog &d) {
    EXPECT_EQ(d.windowTitle(), "Start Process");
    TFrameLiveStartP *panel = FStartDialog.FrameLiveStartP1();
    EXPECT_EQ(panel->CBNames()->currentText(), "Orders");
    TFrameGrid *grid = panel->InBoxGrid();
    // RowCount includes the title row, but CellText and the model count from the first input. Row
    // 0 is therefore "source" here, with its name in column 1 and its value in column 2.
    ASSERT_EQ(grid->RowCount(), 2) << "titles and the one input";
    EXPECT_EQ(grid->CellText(0, 1), "source");
    TFieldGridView *view = grid->DGrid();
    QAbstractItemModel *m = view->model();
    view->setFocus();
    view->setCurrentIndex(m->index(0, 2));
    view->edit(m->index(0, 2));
    // The inline editor has no name to search for. It is found as the focus widget, which works
    // because the view was given the focus before editing began.
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "web");
    // Moving to another cell makes the view commit and close the editor. Without this step "web"
    // could still sit in the editor when "Start" is clicked.
    view->setCurrentIndex(m->index(0, 0));
    // One step up on each spin edit leads to the priority:10 and num_instances:2 that are checked
    // in the request below.
    QTest::mouseClick(panel->sPriority()->BUp(), Qt::LeftButton);
    QTest::mouseClick(panel->sNumStart()->BUp(), Qt::LeftButton);
    d.grab().save(ShotPath("monitor_e2e_start.png"));
    EXPECT_TRUE(ClickDialogButton(d, "Start"));
  });
  QTest::mouseClick(Prop().TBStart(), Qt::LeftButton);
  // The request itself is awaited before Settle, because the at(0) below needs at least one entry.
  ASSERT_TRUE(WaitForCondition([this] { return !RequestsOf(1007).empty(); }, 20000))
      << FFrame->StatusText()->text().toStdString();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Ui.Runner.Titles(), QStringList{"Start Process"});
  const std::string start = RequestsOf(1007).at(0);
  EXPECT_NE(start.find("str:\"Orders\" str:\"source=web\""), std::string::npos) << start;
  // The doubled backslashes are meant: the server's log writes a line feed as the four characters
  // \x0a, so the text searched for contains a backslash and not a real line break.
  EXPECT_NE(start.find("delete_on_finish:No\\x0alookup_similar:No\\x0apriority:10\\x0anum_instances:2\\x0a"),
            std::string::npos)
      << start;

  // The new instance is chosen, watched, and colours the view.
  ASSERT_TRUE(WaitForCondition([this] { return Prop().GetSelectedInstance() != nullptr; }));
  ASSERT_TRUE(Settle());
  const std::string ioid = Prop().GetSelectedInstance()->GetIOID();
  EXPECT_EQ(FFrame->Controller().Listener().WatchedID(), poid + ".0." + ioid);
  // Two instances were started but only the chosen one is watched, hence a single request since
  // the log was cleared.
  EXPECT_EQ(RequestsOf(2001).size(), 1u);
  ASSERT_EQ(Prop().cbTemplate()->currentText(), "Orders");
  Shot("monitor_e2e_started.png");

  // Ticks: events arrive, the task list is fetched again, boxes turn Running
  // and then Finished.
  FServer.Ok("tick 5");
  ASSERT_TRUE(WaitForFill("Fetch", E2ERunning)) << std::hex << Fill("Fetch");
  ASSERT_TRUE(Settle());
  Shot("monitor_e2e_running.png");
  FServer.Ok("tick 1");
  ASSERT_TRUE(WaitForFill("Fetch", E2EFinished)) << std::hex << Fill("Fetch");
  FServer.Ok("tick 3");
  ASSERT_TRUE(WaitForFill("Price", E2ERunning)) << std::hex << Fill("Price");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Fill("Fetch"), E2EFinished);
  Shot("monitor_e2e_price.png");

  // The explosive task's chunk list, and back.
  DoubleClick(TaskBox("Price"));
  // Page 1 of the flow frame holds the chunk list and page 0 the graph, which the back button must
  // bring up again.
  ASSERT_EQ(Flow().PageControl1->currentIndex(), 1);
  TFrameLiveExplosive &chunks = *Flow().FrameLiveExplosive1;
  EXPECT_EQ(chunks.TaskName(), "Price");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(chunks.FChunks->TheList()->Count(), 3);
  Shot("monitor_e2e_chunks.png");
  auto *back = chunks.FChunks->ToolBar()->findChild<QToolButton *>("BBackToView");
  ASSERT_NE(back, nullptr);
  QTest::mouseClick(back, Qt::LeftButton);
  EXPECT_EQ(Flow().PageControl1->currentIndex(), 0);

  // Pause and continue from the process table's "Signal" menu.
  ClickTab(1);
  ASSERT_EQ(FFrame->ClientPager()->currentWidget(), FFrame->TabTemplate());
  ASSERT_TRUE(Settle());
  // The table fills from the top down: the template's row brings its instances, and an instance's
  // row brings its tasks. Each click needs a Settle after it, because ClickRow fails on a key that
  // is not listed yet.
  ClickRow(Table().FLTemplates(), poid);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Table().GBInstances()->title(), "Instances of Orders");
  EXPECT_EQ(Table().FLInstances()->TheList()->Count(), 2);
  ClickRow(Table().FLInstances(), ioid);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Table().GBTasks()->title().toStdString(), "Tasks of Orders." + ioid);
  // The enabled states are brought up to date by hand, so the check below sees the row just chosen
  // and not the state before it.
  Table().UpdateActions();
  ASSERT_TRUE(Table().SignalAction()->isEnabled());
  Shot("monitor_e2e_table.png");

  // The table's "Start" opens the same dialog; Cancel sends nothing.
  FServer.Ok("clear-requests");
  ASSERT_TRUE(Table().StartAction()->isEnabled());
  Ui.Runner.Queue([&](QDialog &d) {
    EXPECT_EQ(FStartDialog.FrameLiveStartP1()->CBNames()->currentText(), "Orders");
    EXPECT_TRUE(ClickDialogButton(d, "Cancel"));
  });
  Table().StartAction()->trigger();
  ASSERT_TRUE(Settle());
  // The runner's titles add up over the whole test: one from the first start, one from this
  // cancelled dialog.
  EXPECT_EQ(Ui.Runner.Titles().size(), 2);
  EXPECT_TRUE(RequestsOf(1007).empty());
  EXPECT_FALSE(FFrame->Controller().IsStartPrepared()) << "the next start works again";
  FServer.Ok("clear-requests");
  Table().SignalItem(13)->trigger();
  ASSERT_TRUE(Settle());
  ASSERT_EQ(RequestsOf(1010).size(), 1u);
  EXPECT_NE(RequestsOf(1010)[0].find("int:13 str:\"" + poid + "\" str:\"" + ioid + "\""), std::string::npos)
      << RequestsOf(1010)[0];
  FServer.Ok("tick 1");
  // Each poll triggers a refresh and reads the instance anew, since its state in the live model
  // changes only when it is fetched. A round that finds no instance or an older state simply leads
  // to the next one.
  ASSERT_TRUE(WaitForCondition([&] {
    FFrame->RefreshAction()->trigger();
    Settle();
    auto i = Instance(poid, ioid);
    return i && i->GetState() == 12;
  })) << "Suspended";
  // Clicking the row again gives the next signal a chosen instance, whether or not the selection
  // outlived the refreshes above.
  ClickRow(Table().FLInstances(), ioid);
  ASSERT_TRUE(Settle());
  FServer.Ok("clear-requests");
  Table().SignalItem(14)->trigger();
  ASSERT_TRUE(Settle());
  ASSERT_EQ(RequestsOf(1010).size(), 1u);
  // The space after the number makes the match whole: without it, "int:14" would also be found in
  // "int:140".
  EXPECT_NE(RequestsOf(1010)[0].find("int:14 "), std::string::npos) << RequestsOf(1010)[0];
  FServer.Ok("tick 1");
  ASSERT_TRUE(WaitForCondition([&] {
    FFrame->RefreshAction()->trigger();
    Settle();
    auto i = Instance(poid, ioid);
    return i && i->GetState() == 3;
  })) << "Running again";

  // Deleting a template that has instances: the question, then the
  // instances with progress, then the template.
  ClickRow(Table().FLTemplates(), poid);
  ASSERT_TRUE(Settle());
  FServer.Ok("clear-requests");
  Ui.Prompter.Clear();
  // The answer has to wait in the prompter before the action is triggered, because the question is
  // asked on the way to the deletion.
  Ui.Prompter.QueueAnswer(TUiAnswer::Ok);
  QAction *deleteTemplate = nullptr;
  for (QAction *a : Table().FLTemplates()->ToolBar()->actions())
    if (a->text() == "Delete") deleteTemplate = a;
  ASSERT_NE(deleteTemplate, nullptr);
  ASSERT_TRUE(deleteTemplate->isEnabled());
  deleteTemplate->trigger();
  ASSERT_TRUE(WaitForCondition([this] { return !FLive.FindTemplateByName("Orders"); }, 20000))
      << FFrame->StatusText()->text().toStdString();
  ASSERT_TRUE(Settle());
  ASSERT_EQ(Ui.Prompter.Records().size(), 1u);
  const std::string question = Ui.Prompter.Records()[0].Text;
  // rfind with position 0 looks only at the start of the text, so this is a "begins with" check.
  // The 2 in the text is the instance count chosen in the start dialog.
  EXPECT_EQ(question.rfind("Template Orders still has 2 instances"), 0u) << question;
  // 41 is the length of the expected ending, 39 characters plus the two of "\n\r", and must change
  // along with the wording.
  EXPECT_EQ(question.substr(question.size() - 41), "\n\rWould you like to delete all instances?");
  EXPECT_EQ(Ui.Prompter.Records()[0].Buttons, TUiButtons::OkCancel);
  EXPECT_EQ(RequestsOf(1011).size(), 2u) << "refused, then done";
  EXPECT_GE(FFrame->ProgressBar()->maximum(), 2) << "one step per instance at least";
  EXPECT_TRUE(FLive.FindTemplateByName("Billing")) << "the other template stays";

  // "Logout" asks first.
  GetOptions()->SetConfirmLogout(true);
  Ui.Prompter.Clear();
  Ui.Prompter.QueueAnswer(TUiAnswer::Yes);
  ClickTab(0);
  ASSERT_EQ(Ui.Prompter.Records().size(), 1u);
  EXPECT_EQ(Ui.Prompter.Records()[0].Text, "Are you sure you want to log out?");
  EXPECT_EQ(FFrame->ClientPager()->currentWidget(), FFrame->TabLogin());
  EXPECT_FALSE(Graph().IsActive());

  // In again: the emptied live model is listed afresh on both pages.
  ASSERT_TRUE(Settle());
  // Nothing is typed before this click, so the second login relies on the server and user fields
  // still holding what the first one used.
  QTest::mouseClick(FFrame->BLogin(), Qt::LeftButton);
  ASSERT_TRUE(WaitForCondition([this] { return FFrame->Controller().IsLoggedIn(); }));
  ASSERT_TRUE(Settle());
  EXPECT_GE(Prop().cbTemplate()->findText("Billing"), 0);
  EXPECT_LT(Prop().cbTemplate()->findText("Orders"), 0);
  EXPECT_TRUE(Graph().HasView()) << "the chosen template's definition is fetched again";
  ClickTab(1);
  ASSERT_TRUE(Settle());
  // Equal counts mean that the chooser holds only templates, with no extra entry for "none".
  EXPECT_EQ(Table().FLTemplates()->TheList()->Count(), Prop().cbTemplate()->count());
}

// Pixels of the widget as shown in exactly that colour.
int E2EPixelsOf(QWidget *w, const TRGB &c) {
  // The conversion to RGB32 gives each pixel an alpha of 255, as qRgb does. Comparing whole pixel
  // values would otherwise depend on the alpha channel of the grabbed picture.
  const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRgb want = qRgb(c.r, c.g, c.b);
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == want) ++n;
  return n;
}

TEST_F(MonitorEndToEnd, TheChosenInstanceStaysChosenAfterItsSignalsAndRefreshes) {
  StartServer({"--hosts", "2"});
  MakeMonitor();
  Login();
  ASSERT_NO_FATAL_FAILURE(DeployAndStartOrders());
  const std::string poid = FLive.FindTemplateByName("Orders")->GetPOID();
  const std::string ioid = Prop().GetSelectedInstance()->GetIOID();
  FServer.Ok("tick 5");
  ASSERT_TRUE(WaitForFill("Fetch", E2ERunning)) << std::hex << Fill("Fetch");
  ASSERT_TRUE(Settle());

  // What the page shows of the chosen instance: its id with a square in its
  // state's colours, the signal buttons enabled, the boxes in state colours.
  auto expectInstanceShown = [&](const std::string &after) {
    QCoreApplication::processEvents();
    EXPECT_EQ(Prop().cbInstance()->currentText().toStdString(), ioid) << after;
    auto instance = Prop().GetSelectedInstance();
    ASSERT_NE(instance, nullptr) << after;
    const int state = instance->GetState();
    // The state is used as an index into StateBackColors right below, so a value outside the table
    // must stop the check here.
    ASSERT_TRUE(IsStateColorIndex(state)) << after << ": state " << state;
    // The threshold tells a filled square from a few stray pixels of the same colour: 11 by 11
    // pixels give 121 and pass, 10 by 10 give just 100 and fail.
    EXPECT_GT(E2EPixelsOf(Prop().cbInstance(), StateBackColors[state]), 100)
        << after << ": the state's square in the chooser";
    for (QToolButton *b : {Prop().IBKill(), Prop().IBPause(), Prop().IBContinue(), Prop().IBRestart(),
                           Prop().IBDelete()})
      EXPECT_TRUE(b->isEnabled()) << after << ": " << b->text().toStdString();
    EXPECT_TRUE(Prop().LogTabShown()) << after;
    // The controller's live object may be of another type or null. The cast gives null in both
    // cases, which the next line reports.
    auto *coloured = dynamic_cast<TZQRLiveInstance *>(Flow().Controller()->GetLiveObject());
    ASSERT_NE(coloured, nullptr) << after << ": the view in the instance's colours";
    EXPECT_EQ(coloured->GetIOID(), ioid) << after;
    EXPECT_EQ(FFrame->Controller().Listener().WatchedID(), poid + ".0." + ioid) << after;
  };
  expectInstanceShown("started");

  // Each signal of the instance, then the refreshes that follow it.
  const struct {
    QToolButton *Button;
    int Code;
  } signalCases[] = {{Prop().IBPause(), 13}, {Prop().IBContinue(), 14}, {Prop().IBRestart(), 15},
                     {Prop().IBKill(), 11}};
  // The choice is checked twice per signal: once after the signal's own requests have settled, and
  // again after a tick has let the server move on and a refresh has fetched the result. The table
  // keeps plain pointers to the buttons, so these must survive the refreshes.
  for (const auto &c : signalCases) {
    const std::string after = c.Button->text().toStdString();
    FServer.Ok("clear-requests");
    QTest::mouseClick(c.Button, Qt::LeftButton);
    ASSERT_TRUE(Settle()) << after;
    ASSERT_EQ(RequestsOf(1010).size(), 1u) << after;
    EXPECT_NE(RequestsOf(1010)[0].find("int:" + std::to_string(c.Code) + " "), std::string::npos) << after;
    expectInstanceShown(after);
    FServer.Ok("tick 1");
    FFrame->RefreshAction()->trigger();
    ASSERT_TRUE(Settle()) << after;
    expectInstanceShown(after + ", then Refresh");
  }

  // A chosen task stays chosen over a refresh as well.
  ASSERT_TRUE(liveflow_test::PickChooserItem(Prop().cbTask(), "Fetch"));
  ASSERT_TRUE(Settle());
  ASSERT_EQ(Prop().cbTask()->currentText().toStdString(), "Fetch");
  FFrame->RefreshAction()->trigger();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Prop().cbTask()->currentText().toStdString(), "Fetch");
  ASSERT_NE(Prop().GetSelectedTask(), nullptr);
  EXPECT_EQ(Prop().PropSystem()->GetValue("Name"), "Fetch");
  Shot("monitor_e2e_kept.png");

  // An instance the server no longer lists is let go.
  ASSERT_TRUE(liveflow_test::PickChooserItem(Prop().cbTask(), TFrameLiveProp::kNoTask));
  ASSERT_TRUE(Settle());
  QTest::mouseClick(Prop().IBDelete(), Qt::LeftButton);
  ASSERT_TRUE(Settle());
  // With its instance gone, the chooser must fall back to the "no instance" entry, drop the old id
  // from its list and switch the signal buttons off.
  EXPECT_EQ(Prop().cbInstance()->currentText().toStdString(), TFrameLiveProp::kNoInstance);
  EXPECT_LT(Prop().cbInstance()->findText(QString::fromStdString(ioid)), 0);
  EXPECT_FALSE(Prop().IBPause()->isEnabled());
}

TEST_F(MonitorEndToEnd, TheProcessTableShowsEveryTemplateRow) {
  StartServer();
  MakeMonitor();
  // This is less than the 720 pixels MakeMonitor sets, which makes it harder to fit all rows.
  FFrame->resize(1100, 560);
  Login();
  FFrame->Controller().LoadProcessesFrom(E2EOrdersFile());
  ASSERT_TRUE(WaitForCondition([this] { return FLive.FindTemplateByName("Orders") != nullptr; }));
  ASSERT_TRUE(Settle());
  ClickTab(mpProcessTable);
  ASSERT_TRUE(Settle());
  QCoreApplication::processEvents();
  TFrameTheList *list = Table().FLTemplates()->TheList();
  const int rows = list->Count();
  ASSERT_GE(rows, 5) << "the stand-in's own templates and the two deployed";
  const QRect shown = list->DGrid()->viewport()->rect();
  for (int i = 0; i < rows; ++i) {
    int row = 0, column = 0;
    ThumbCellOf(list->Layout(), i, row, column);
    const QRect cell = list->DGrid()->CellRect(row, column);
    // The cell must lie wholly inside the viewport, so a row that is cut off or scrolled away
    // fails. In a viewport 100 pixels high, a row from 90 to 109 would not pass.
    EXPECT_TRUE(shown.contains(cell)) << "template row " << i << " at " << cell.top() << ".." << cell.bottom()
                                      << " of " << shown.height();
  }
  // The instances keep room for several rows below.
  TFrameTheList *instances = Table().FLInstances()->TheList();
  // A row of the template list serves as the measure: at 20 pixels a row, the instance list needs
  // a viewport at least 80 pixels high.
  EXPECT_GE(instances->DGrid()->viewport()->height(), 4 * list->DGrid()->CellRect(1, 0).height());
  Shot("monitor_e2e_table_rows.png");
}

TEST_F(MonitorEndToEnd, EventsOfAWatchedInstanceArriveOverTLS) {
  const auto certs = standin_test::MakeCerts(FDir);
  StartServer({"--tls", certs.serverCert + "," + certs.serverKey + "," + certs.caCert});
  // The options are set before MakeMonitor because the frame takes them over when it is made, as
  // the check of its SSL box shows. The client gets a certificate and key of its own besides the
  // CA file, so both ends can identify themselves.
  GetOptions()->SetSSLCAFile(certs.caCert);
  GetOptions()->SetSSLCertFile(certs.clientCert);
  GetOptions()->SetSSLKeyFile(certs.clientKey);
  GetOptions()->SetSSLEnable(true);
  MakeMonitor();
  ASSERT_TRUE(FFrame->cbSSL()->isChecked());
  Login();
  ASSERT_NO_FATAL_FAILURE(DeployAndStartOrders());
  ASSERT_FALSE(FFrame->Controller().Listener().WatchedID().empty());
  // The test triggers no refresh after the tick, so the new colour depends on what the watched
  // instance's events set off.
  FServer.Ok("tick 5");
  EXPECT_TRUE(WaitForFill("Fetch", E2ERunning)) << std::hex << Fill("Fetch");
}

// The Kelda edition: the whole program started with a settings file of the
// test's own; the stand-in holds the deployed templates.
class MonitorKeldaEdition : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterDataClasses();
    RegisterLiveDataClasses();
    // A dispatcher is made only if the process has none yet, since an earlier test may have left
    // one in place.
    if (!GuiDispatcher()) FDispatcher = std::make_unique<TQtDispatcher>(true);
    // Options loaded earlier are dropped before the file name changes, so the settings below go
    // into an object that belongs to vdr.ini. The second FreeOptions lets that object go, and
    // StartVindra gets its settings by way of the file.
    FreeOptions();
    SetOptionsFileName(FDir.File("vdr.ini"));
    GetOptions()->SetVDREnabled(true);
    GetOptions()->SetJavacPath(std::string(VDR_SOURCE_DIR) + "/standin/tools/fake-jdk");
    GetOptions()->SetVDRDir(FDir.File("vdr"));
    FreeOptions();
    FServer.Start({}, monitor_gui::StandinExe());
    FWindows = StartVindra();
  }
  void TearDown() override {
    // Ownership of the windows moves into the shutdown, so the program is down before its options
    // are freed and its server stops.
    if (FWindows) ShutDownVindra(std::move(FWindows));
    FreeOptions();
    SetOptionsFileName(std::string());
    FServer.Stop();
  }
  TFullForm &Main() { return *FWindows->FullForm; }
  TFrameZavroClient *Monitor() { return Main().FrameZavroClient1(); }

  // examples' Orders open in the designer, the Monitor page shown with a
  // session that waits long enough on a loaded machine.
  void OpenOrdersInTheMonitor() {
    ASSERT_TRUE(Main().OpenFile(E2EOrdersFile()));
    Main().resize(1200, 800);
    TMonitorController &m = Monitor()->Controller();
    // The session and listener are set up before the Monitor page is shown and before any login
    // uses them. Port 0 lets the system pick a free port, so test programs running side by side do
    // not collide, and the address limits the listener to this machine.
    m.Session().Timeout = 20000;
    m.Listener().Socket().SetPort(0);
    m.Listener().Socket().BindAddress = "127.0.0.1";
    Main().SetViewMode(vmLive);
  }
  // Logged in to the stand-in as demo/demo with the "Login" button.
  void LogIn() {
    TFrameZavroClient *monitor = Monitor();
    TMonitorController &m = monitor->Controller();
    monitor->CBServer()->setEditText(QString::fromStdString("127.0.0.1:" + std::to_string(FServer.Port())));
    monitor->FrameUserPass1()->EUser()->setText("demo");
    monitor->FrameUserPass1()->EPass()->setText("demo");
    QTest::mouseClick(monitor->BLogin(), Qt::LeftButton);
    // Being logged in is not enough: requests that follow the login may still be under way, and a
    // test that clears or counts requests needs them finished.
    ASSERT_TRUE(WaitForCondition([&] { return m.IsLoggedIn() && m.Pending() == 0; }, 20000)) << m.StatusText();
  }

  // Members are destroyed in reverse order, so the scripted prompter and runner, declared first,
  // outlive the windows that may still call them.
  TScriptedUi Ui;
  std::unique_ptr<TQtDispatcher> FDispatcher;
  standin_test::TTempDir FDir;
  standin_test::TStandin FServer;
  std::unique_ptr<TVindraWindows> FWindows;
};

TEST_F(MonitorKeldaEdition, StartOfTheDesignersProcessOpensTheStartDialogInTheMonitor) {
  ASSERT_NO_FATAL_FAILURE(OpenOrdersInTheMonitor());
  TFrameZavroClient *monitor = Monitor();
  TMonitorController &m = monitor->Controller();

  // Log in on the Monitor page; the processes reach the server as a
  // developer deploys them (the edition offers no "Load").
  EXPECT_FALSE(monitor->LoadProcessesAction()->isEnabled());
  ASSERT_NO_FATAL_FAILURE(LogIn());
  m.LoadProcessesFrom(E2EOrdersFile());
  // The text after the assertion is evaluated only on failure. The comma operator then flushes the
  // debug window's waiting lines before its memo is read.
  ASSERT_TRUE(WaitForCondition([&] { return m.LiveModel().FindTemplateByName("Orders") && m.Pending() == 0; }, 20000))
      << m.StatusText() << "\n" << (FWindows->Dbg->FlushPending(), FWindows->Dbg->Memo()->toPlainText().toStdString());

  // In the designer, with Orders current, "Start Orders".
  Main().SetViewMode(vmDesign);
  Main().FrameProcDesign1()->FramePackageTree1->SelectProcess("Orders");
  // The idle pass updates the actions after the selection has changed. The caption checked below
  // is set there from the current process.
  TAppEv::Instance()->Idle();
  QAction *run = Main().Action("A_Run");
  ASSERT_EQ(run->text(), "Start Orders");
  FServer.Ok("clear-requests");
  QString chosen;
  // The dialog opens only after the monitor has talked to the server, so the script runs during
  // the wait below. It writes to the local "chosen", which stays valid because the test does not
  // return before that wait ends.
  Ui.Runner.Queue([&](QDialog &d) {
    EXPECT_EQ(d.windowTitle(), "Start Process");
    chosen = FWindows->StartP->FrameLiveStartP1()->CBNames()->currentText();
    Main().grab().save(ShotPath("monitor_e2e_kelda.png"));
    EXPECT_TRUE(ClickDialogButton(d, "Start"));
  });
  run->trigger();
  ASSERT_TRUE(WaitForCondition([&] { return Ui.Runner.Titles().size() == 1 && m.Pending() == 0; }, 20000))
      << m.StatusText();
  EXPECT_EQ(chosen, "Orders");
  EXPECT_EQ(Main().MainPager()->currentWidget(), Main().TabLive());
  EXPECT_EQ(monitor->FrameLiveFlow1()->FrameLiveProp1->cbTemplate()->currentText(), "Orders");
  std::string start;
  // If no start request was logged, the string stays empty and the search below fails, so a
  // missing request is caught as well.
  for (const auto &line : FServer.Requests())
    if (monitor_gui::RequestCode(line) == 1007) start = line;
  EXPECT_NE(start.find("str:\"Orders\""), std::string::npos) << start;
}

TEST_F(MonitorKeldaEdition, StartOfAProcessTheServerDoesNotKnowSaysSo) {
  ASSERT_NO_FATAL_FAILURE(OpenOrdersInTheMonitor());
  TFrameZavroClient *monitor = Monitor();
  TMonitorController &m = monitor->Controller();
  ASSERT_NO_FATAL_FAILURE(LogIn());

  // Orders was never deployed: "Start Orders" of the designer.
  Main().SetViewMode(vmDesign);
  Main().FrameProcDesign1()->FramePackageTree1->SelectProcess("Orders");
  TAppEv::Instance()->Idle();
  QAction *run = Main().Action("A_Run");
  ASSERT_EQ(run->text(), "Start Orders");
  // Earlier records are removed so that the wait below can be ended only by a message from this
  // start.
  Ui.Prompter.Clear();
  run->trigger();
  const std::string message = "The server does not know the process Orders";
  ASSERT_TRUE(WaitForCondition([&] { return !Ui.Prompter.Records().empty() && m.Pending() == 0; }, 20000))
      << m.StatusText();
  EXPECT_EQ(Ui.Prompter.Records().at(0).Kind, TScriptedPrompter::TKind::Message);
  EXPECT_EQ(Ui.Prompter.Records().at(0).Text, message);
  EXPECT_EQ(monitor->StatusText()->text().toStdString(), message);
  EXPECT_TRUE(Ui.Runner.Titles().isEmpty()) << "no start dialog";
  EXPECT_EQ(Main().MainPager()->currentWidget(), Main().TabLive());
  Main().grab().save(ShotPath("monitor_e2e_unknown_process.png"));

  // Shown again without starting: the status line only.
  Ui.Prompter.Clear();
  // Leaving the page and coming back shows the monitor without a start request, so the message box
  // must not appear a second time.
  Main().SetViewMode(vmDesign);
  Main().SetViewMode(vmLive);
  ASSERT_TRUE(WaitForCondition([&] { return m.Pending() == 0; }, 20000));
  // Events still queued are handled before the check, so a late message would be recorded and
  // noticed.
  QCoreApplication::processEvents();
  EXPECT_TRUE(Ui.Prompter.Records().empty());
}

}  // namespace
