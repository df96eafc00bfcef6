// Zoom to fit, zoom to selection and a view's first showing, in the main
// window as the program starts it, at its default size, in a small window
// and in a wide one (offscreen): every box lies inside the viewport and the
// content is in its middle.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include <QAction>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include "app/fullform.h"
#include "app/startup.h"
#include "gui_helpers.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrmodel.h"
#include "scratch_options.h"
#include "screenshots.h"
#include "shell/framepackagetree.h"
#include "shell/frameprocdesign.h"
#include "ui_fixture.h"
#include "view_support.h"
#include "views/controller.h"
#include "views/framecontrolflow.h"
#include "views/viewpaintbox.h"

namespace {

class ViewFitTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterDataClasses();
    RegisterLiveDataClasses();
    Windows = StartVindra();
    ASSERT_TRUE(Main().OpenFile(std::string(VDR_SOURCE_DIR) + "/examples/orders.qvl"));
    RunEventLoop();
  }
  void TearDown() override {
    if (Windows) ShutDownVindra(std::move(Windows));
  }
  TFullForm &Main() { return *Windows->FullForm; }
  TFrameControlFlow *Frame() { return Main().FrameProcDesign1()->FrameControlFlow1; }
  TFramePackageTree *Tree() { return Main().FrameProcDesign1()->FramePackageTree1; }
  void ClickNode(QTreeWidgetItem *item) {
    ASSERT_NE(item, nullptr);
    QTreeWidget *w = Tree()->Tree();
    w->scrollToItem(item);
    QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, w->visualItemRect(item).center());
    RunEventLoop();
  }
  void ShowView(const char *process, const char *view) {
    QTreeWidgetItem *p = TFramePackageTree::ChildWithText(Tree()->ProcessesNode(), process);
    ClickNode(p);
    ClickNode(TFramePackageTree::ChildWithText(TFramePackageTree::FolderOf(p, TPackageNodeKind::Views), view));
  }
  // Runs the frame's action as its tool bar button does, once it is enabled.
  void Press(const char *action) {
    QAction *a = Frame()->Action(action);
    ASSERT_NE(a, nullptr);
    Frame()->UpdateActions();
    ASSERT_TRUE(a->isEnabled()) << action;
    a->trigger();
    RunEventLoop();
  }
  void ClickBox(const std::string &oid, Qt::KeyboardModifiers mods) {
    TZQRView *view = Frame()->View();
    auto box = As<TBoxObject>(view->Model()->ObjectForNode(view->Model()->FindNodeByOID(oid)));
    ASSERT_NE(box, nullptr);
    const TRect r = Frame()->Controller()->GetBoxScreenRect(box.get());
    QTest::mouseClick(Frame()->PaintBox(), Qt::LeftButton, mods, QPoint(r.Left + 3, r.Bottom - 3));
  }

  TScratchOptions Options{"fit"};
  TScriptedUi Ui;
  std::unique_ptr<TVindraWindows> Windows;
};

TEST_F(ViewFitTest, ViewsOpenAndFitWholeAndCentredAtEveryWindowSize) {
  struct TSize {
    const char *name;
    QSize size;  // empty: as the program starts
  } sizes[] = {{"default", QSize()}, {"small", QSize(560, 420)}, {"wide", QSize(1500, 520)}};
  struct TView {
    const char *process, *view;
    const char *first, *second;  // two boxes to select and fit
  } views[] = {{"Orders", "ControlFlow", "RBOX119", "RBOX121"}, {"Orders", "DataFlow", "RBOX130", "RBOX133"}};
  for (const TSize &s : sizes) {
    SCOPED_TRACE(s.name);
    if (s.size.isValid()) Main().resize(s.size);
    RunEventLoop();
    for (const TView &v : views) {
      SCOPED_TRACE(v.view);
      // Another view first, so the one tried opens afresh.
      ShowView("Billing", "ControlFlow");
      ShowView(v.process, v.view);
      ASSERT_EQ(Frame()->View()->GetName(), v.view);
      EXPECT_TRUE(ShowsWholeAndCentred(Frame())) << "opened";

      Frame()->Controller()->SetZoom(80, 80);  // zoomed far in, then fitted
      Press("A_ZoomToFit");
      EXPECT_TRUE(ShowsWholeAndCentred(Frame())) << "zoom to fit";
      Frame()->grab().save(ShotPath(QString("fit_%1_%2.png").arg(s.name, v.view)));

      ClickBox(v.first, Qt::NoModifier);
      ClickBox(v.second, Qt::ShiftModifier);
      ASSERT_EQ(Frame()->View()->Model()->Selection().Count(), 2);
      Frame()->Controller()->ResetZoom();
      // On the tool bar beside "Zoom to fit".
      EXPECT_TRUE(Frame()->ToolBar()->actions().contains(Frame()->Action("A_ZoomSelFit")));
      Press("A_ZoomSelFit");
      EXPECT_TRUE(ShowsWholeAndCentred(Frame(), true)) << "zoom to selection";
    }
  }
}

TEST_F(ViewFitTest, AnotherFileOpensItsViewWholeThoughTheViewBearsTheSameOID) {
  ShowView("Orders", "DataFlow");
  const std::string oid = Frame()->View()->GetOID();
  Frame()->Controller()->SetZoom(80, 80);
  RunEventLoop();
  ASSERT_FALSE(ShowsWholeAndCentred(Frame()));
  // The same document under another name: every OID is the same.
  const std::filesystem::path copy =
      std::filesystem::temp_directory_path() / ("vdr_fit_copy_" + std::to_string(::getpid()) + ".qvl");
  std::filesystem::copy_file(std::string(VDR_SOURCE_DIR) + "/examples/orders.qvl", copy,
                             std::filesystem::copy_options::overwrite_existing);
  Ui.Prompter.QueueAnswer(TUiAnswer::No);  // the sizes fitted when drawn are not kept
  ASSERT_TRUE(Main().OpenFile(copy.string()));
  RunEventLoop();
  // Shown again by itself, as the tree keeps its place: a click would open
  // it whole in any case.
  ASSERT_NE(Frame()->View(), nullptr);
  ASSERT_EQ(Frame()->View()->GetOID(), oid);
  EXPECT_TRUE(ShowsWholeAndCentred(Frame())) << "opened from another file";
  std::error_code ec;
  std::filesystem::remove(copy, ec);
}

}  // namespace
