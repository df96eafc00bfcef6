// The main window's menus and tool bars as a user meets them: the items a
// page merges into the menu bar, the graph tool bar's overflow button, the
// designer found again after a visit to the Monitor page, the check panel
// that belongs to the design, and the program editor's Cancel.
#include <gtest/gtest.h>

#include <filesystem>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include "client/frames/framezavroclient.h"
#include "gui_helpers.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrprogram.h"
#include "model/zqr/zqrview.h"
#include "screenshots.h"
#include "qt/appev.h"
#include "shell/formoptions.h"
#include "qt/qtprompter.h"
#include "shell/formproglibedit.h"
#include "qt/framelister.h"
#include "qt/framethumbgrid.h"
#include "shell/framepackagetree.h"
#include "shell/frameprocdesign.h"
#include "shell/frameproglib.h"
#include "shell/progframes.h"
#include "views/framecontrolflow.h"
#include "views/viewpaintbox.h"
#include "vindra_fixture.h"

namespace fs = std::filesystem;

namespace {

QString PlainMenuCaption(QString caption) { return caption.remove('&'); }

// The captions of the items a menu shows, separators left out.
QStringList ShownMenuCaptions(const QMenu *menu) {
  QStringList out;
  for (QAction *a : menu->actions())
    if (a->isVisible() && !a->isSeparator()) out << PlainMenuCaption(a->text());
  return out;
}

// Clicks a tab of a tab widget as a user does.
void ClickPageTab(QTabWidget *pager, QWidget *page) {
  QTabBar *bar = pager->tabBar();
  const int index = pager->indexOf(page);
  ASSERT_GE(index, 0);
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
  QCoreApplication::processEvents();
  ASSERT_EQ(pager->currentWidget(), page);
}

class MainWindowMenus : public TVindraFixture {
protected:
  void SetUp() override {
    TVindraFixture::SetUp();
    WriteSettings(true);
    Windows = StartVindra();
    ASSERT_TRUE(Main().OpenFile((fs::path(VDR_SOURCE_DIR) / "examples/orders.qvl").string()));
    // The user works in the main window: it has the keyboard.
    Main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Main(), 5000));
    Design = Main().FrameProcDesign1();
    Graph = Design->FrameControlFlow1;
  }
  void TearDown() override {
    if (QWidget *popup = QApplication::activePopupWidget()) popup->close();
    if (Windows) {
      Main().GetDocument()->SetModified(false);
      Windows->ProgLib->Document()->SetModified(false);
    }
    TVindraFixture::TearDown();
  }
  // A click on the view's node in the package tree.
  void ClickView(const QString &process, const QString &view) {
    Design->FramePackageTree1->SelectProcess(process.toStdString());
    QTreeWidgetItem *node = TFramePackageTree::ChildWithText(
        TFramePackageTree::FolderOf(Design->FramePackageTree1->SelectedProcessNode(), TPackageNodeKind::Views), view);
    ASSERT_NE(node, nullptr);
    QTreeWidget *tree = Design->FramePackageTree1->Tree();
    tree->scrollToItem(node);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
    QCoreApplication::processEvents();
    ASSERT_NE(Graph->View(), nullptr);
    ASSERT_EQ(QString::fromStdString(Graph->View()->GetName()), view);
  }
  // Opens a menu of the menu bar by a click; the menu that shows.
  QMenu *OpenMenu(const QString &caption) {
    QMenu *menu = Main().Menu(caption);
    EXPECT_NE(menu, nullptr) << caption.toStdString();
    if (!menu) return nullptr;
    QMenuBar *bar = Main().MenuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    EXPECT_TRUE(WaitForCondition([menu] { return menu->isVisible(); }, 3000)) << caption.toStdString();
    return menu;
  }
  // Opens a menu of the menu bar with its Alt key while the focus is on a
  // widget; the menu bar takes the focus meanwhile.
  QMenu *OpenMenuByKey(const QString &caption, Qt::Key key, QWidget *from) {
    QMenu *menu = Main().Menu(caption);
    EXPECT_NE(menu, nullptr) << caption.toStdString();
    if (!menu || !from) return nullptr;
    Main().activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&Main(), 5000));
    from->setFocus();
    EXPECT_TRUE(WaitForCondition([from] { return from->hasFocus(); }, 3000));
    QTest::keyClick(from, key, Qt::AltModifier);
    EXPECT_TRUE(WaitForCondition([menu] { return menu->isVisible(); }, 3000)) << caption.toStdString();
    return menu;
  }
  // The captions a menu shows, opened by a click (no key) or with its key.
  QStringList MenuCaptions(const QString &caption, Qt::Key key = Qt::Key_unknown, QWidget *from = nullptr) {
    QMenu *menu = key == Qt::Key_unknown ? OpenMenu(caption) : OpenMenuByKey(caption, key, from);
    if (!menu) return {};
    QStringList shown = ShownMenuCaptions(menu);
    menu->close();
    QCoreApplication::processEvents();
    return shown;
  }

  TFrameProcDesign *Design = nullptr;
  TFrameControlFlow *Graph = nullptr;
};

// While a view shows, its items stand in the menus wherever the focus is:
// in the picture, in the tree beside it, or in the menu bar itself while
// the keyboard opens a menu.
TEST_F(MainWindowMenus, ViewMenuCarriesTheGraphsItemsWhileAViewShows) {
  ClickView("Orders", "ControlFlow");
  QTest::mouseClick(Graph->PaintBox(), Qt::LeftButton, {}, QPoint(4, 4));
  ClickView("Orders", "ControlFlow");
  QWidget *tree = Design->FramePackageTree1->Tree();
  ASSERT_TRUE(tree->hasFocus());
  for (Qt::Key key : {Qt::Key_unknown, Qt::Key_V}) {
    const QStringList view = MenuCaptions("View", key, tree);
    for (const char *caption : {"Refresh", "Toolbar Text", "Program Name", "Parameter Type", "Properties"})
      EXPECT_TRUE(view.contains(caption)) << caption << " in " << view.join(", ").toStdString();
  }
  for (Qt::Key key : {Qt::Key_unknown, Qt::Key_E}) {
    const QStringList edit = MenuCaptions("Edit", key, tree);
    for (const char *caption : {"Undo", "Redo", "Select All", "Rename"})
      EXPECT_TRUE(edit.contains(caption)) << caption << " in " << edit.join(", ").toStdString();
  }
  // The picture still follows the document.
  EXPECT_TRUE(Graph->IsActive());
  // "Program Name" of the menu switches the names under the tasks.
  QMenu *menu = OpenMenu("View");
  ASSERT_NE(menu, nullptr);
  QAction *programName = nullptr;
  for (QAction *a : menu->actions())
    if (PlainMenuCaption(a->text()) == "Program Name") programName = a;
  ASSERT_NE(programName, nullptr);
  const bool before = GetOptions()->GetPainterSPTX();
  programName->trigger();
  menu->close();
  EXPECT_EQ(GetOptions()->GetPainterSPTX(), !before);
  EXPECT_EQ(Graph->Action("A_ProgramName")->isChecked(), !before);
}

// At the size the window starts with, the graph's tool bar does not hold all
// its buttons: "»" lists the rest, the layout drop-downs with their menus.
TEST_F(MainWindowMenus, OverflowButtonOpensTheHiddenToolBarActions) {
  ClickView("Orders", "ControlFlow");
  QToolBar *bar = Graph->ToolBar();
  ASSERT_NE(bar, nullptr);
  QToolButton *more = nullptr;
  for (QToolButton *b : bar->findChildren<QToolButton *>())
    if (b->objectName() == "qt_toolbar_ext_button") more = b;
  ASSERT_NE(more, nullptr);
  ASSERT_TRUE(more->isVisible()) << "the tool bar fits at " << Main().width() << " px";
  // The drop-down buttons are among the hidden ones.
  ASSERT_FALSE(Graph->findChild<QToolButton *>("LayoutUtilsPopupMenuButton")->isVisible());

  QMenu *shown = nullptr;
  QTimer::singleShot(0, [&shown] {
    WaitForCondition([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }, 3000);
    shown = qobject_cast<QMenu *>(QApplication::activePopupWidget());
  });
  QTest::mouseClick(more, Qt::LeftButton);
  WaitForCondition([&shown] { return shown != nullptr; }, 3000);
  ASSERT_NE(shown, nullptr) << "a click on the overflow button opens nothing";
  const QStringList items = ShownMenuCaptions(shown);
  Main().grab().save(ShotPath("main-window-toolbar-overflow.png"));
  // Every button the bar hides is in the list, the drop-downs as submenus.
  for (QAction *a : bar->actions()) {
    QWidget *w = bar->widgetForAction(a);
    if (!w || w->isVisible() || a->isSeparator() || !a->isVisible()) continue;
    auto *button = qobject_cast<QToolButton *>(w);
    const QString caption = PlainMenuCaption(button && button->defaultAction() ? button->defaultAction()->text() : a->text());
    EXPECT_TRUE(items.contains(caption)) << caption.toStdString() << " not in " << items.join(", ").toStdString();
  }
  QMenu *layouts = nullptr;
  for (QAction *a : shown->actions())
    if (a->menu() && a->menu()->actions().size() > 5) layouts = a->menu();
  ASSERT_NE(layouts, nullptr) << "no layout menu among " << items.join(", ").toStdString();
  shown->close();
}

// Back from the Monitor page the designer shows the process and view it
// showed before, ready to edit.
TEST_F(MainWindowMenus, TheDesignerShowsItsViewAgainAfterTheMonitor) {
  ClickView("Orders", "DataFlow");
  ClickPageTab(Main().MainPager(), Main().TabLive());
  EXPECT_FALSE(Graph->IsActive());
  ClickPageTab(Main().MainPager(), Main().TabDesign());
  ASSERT_NE(Graph->View(), nullptr) << "an empty graph pane";
  EXPECT_EQ(Graph->View()->GetName(), "DataFlow");
  EXPECT_EQ(Design->CurrentPage(), TFrameProcDesign::PageView);
  EXPECT_TRUE(Graph->ToolBar()->isEnabled());
  EXPECT_TRUE(Graph->PaintBox()->isVisible());
  EXPECT_TRUE(Graph->IsActive());
  QTreeWidgetItem *current = Design->FramePackageTree1->Tree()->currentItem();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->text(0), "DataFlow");
  EXPECT_EQ(Design->FramePackageTree1->SelectedProcessNode()->text(0), "Orders");
  auto process = Main().CurrentProcess();
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(process->Str("NAME"), "Orders");
  EXPECT_TRUE(MenuCaptions("View").contains("Program Name"));

  // The process page comes back as such.
  Design->ShowPage(TFrameProcDesign::PageProcess);
  Design->SelectView(nullptr);
  ClickPageTab(Main().MainPager(), Main().TabLive());
  ClickPageTab(Main().MainPager(), Main().TabDesign());
  EXPECT_EQ(Design->CurrentPage(), TFrameProcDesign::PageProcess);
  EXPECT_EQ(Design->FramePackageTree1->SelectedProcessNode()->text(0), "Orders");
}

// The library page's items, also when the keyboard opens the menus from its
// list and when the focus went to the error panel below.
TEST_F(MainWindowMenus, TheProgramLibraryPagesItemsAreInTheMenus) {
  ClickView("Orders", "ControlFlow");
  ClickPageTab(Main().DesignPager(), Main().TabDesignPrograms());
  TFrameProgLib *page = Main().FrameProgLib1();
  TFrameTheList *list = page->FLProgs()->TheList();
  QTest::mouseClick(list->DGrid()->viewport(), Qt::LeftButton, {}, list->DGrid()->CellRect(0, 0).center());
  QWidget *inList = QApplication::focusWidget();
  ASSERT_TRUE(page->isAncestorOf(inList));
  for (Qt::Key key : {Qt::Key_unknown, Qt::Key_E}) {
    const QStringList edit = MenuCaptions("Edit", key, inList);
    for (const char *caption : {"Generate Process Wrapper", "Import Programs from WSDL URL", "Select All", "Delete"})
      EXPECT_TRUE(edit.contains(caption)) << caption << " in " << edit.join(", ").toStdString();
  }
  Main().Action("A_RunCheck")->trigger();
  Main().MemoErr()->setFocus();
  for (Qt::Key key : {Qt::Key_unknown, Qt::Key_V}) {
    const QStringList view = MenuCaptions("View", key, Main().MemoErr());
    for (const char *caption : {"List on the left", "List on top"})
      EXPECT_TRUE(view.contains(caption)) << caption << " in " << view.join(", ").toStdString();
    // The graph's items stay out meanwhile.
    EXPECT_FALSE(view.contains("Program Name"));
  }

  // "List on top" from the menu puts the list above the editor.
  QMenu *menu = OpenMenu("View");
  ASSERT_NE(menu, nullptr);
  for (QAction *a : menu->actions())
    if (PlainMenuCaption(a->text()) == "List on top") a->trigger();
  menu->close();
  EXPECT_TRUE(Main().FrameProgLib1()->FrameAction("A_ListTop")->isChecked());
  EXPECT_FALSE(Main().FrameProgLib1()->FrameAction("A_ListLeft")->isChecked());
}

TEST_F(MainWindowMenus, TheCheckPanelBelongsToTheDesign) {
  Main().Action("A_RunCheck")->trigger();
  ASSERT_FALSE(Main().MemoErr()->toPlainText().isEmpty());
  EXPECT_TRUE(Main().ErrorPanel()->isVisible());
  ClickPageTab(Main().MainPager(), Main().TabLive());
  EXPECT_FALSE(Main().ErrorPanel()->isVisible());
  for (QTabWidget *pages : Main().FrameZavroClient1()->findChildren<QTabWidget *>())
    for (int i = 0; i < pages->count(); ++i) {
      pages->setCurrentIndex(i);
      EXPECT_FALSE(Main().ErrorPanel()->isVisible()) << pages->tabText(i).toStdString();
    }
  ClickPageTab(Main().MainPager(), Main().TabDesign());
  EXPECT_TRUE(Main().ErrorPanel()->isVisible());
  EXPECT_FALSE(Main().MemoErr()->toPlainText().isEmpty());
}

// Cancel in "Edit Program" takes back the edits and leaves the library
// document as it was: unchanged, no question at the end.
TEST_F(MainWindowMenus, CancelInTheProgramEditorLeavesTheLibraryUnmodified) {
  TProgLibEditForm &library = *Windows->ProgLib;
  TZQRDataModel *doc = library.Document();
  library.show();
  library.FrameProgLib1()->NewProgram();
  doc->SetModified(false);
  const std::string before = doc->GetXML();
  TFrameProgLib *page = library.FrameProgLib1();
  TDataObjectPtr program = page->FLProgs()->GetSelectedObject();
  ASSERT_NE(program, nullptr);
  Ui.Runner.Queue([](QDialog &dialog) {
    auto *name = dialog.findChild<QLineEdit *>("EProgName");
    ASSERT_NE(name, nullptr);
    name->setFocus();
    QTest::keyClicks(name, "Renamed");
    EXPECT_TRUE(ClickDialogButton(dialog, "Cancel"));
  });
  EXPECT_FALSE(Windows->ProgPopup->EditProgram(program.get()));
  EXPECT_EQ(doc->GetXML(), before);
  EXPECT_FALSE(doc->GetModified());
  QCoreApplication::processEvents();
  TAppEv::Instance()->Idle();
  EXPECT_FALSE(library.windowTitle().contains('*')) << library.windowTitle().toStdString();
  const size_t asked = Ui.Prompter.Records().size();
  EXPECT_TRUE(library.QuerySave());
  EXPECT_EQ(Ui.Prompter.Records().size(), asked) << "no save question";
}

// Dialogs open over the window they belong to, as its transient windows (a
// window manager keeps them on top of it), however they are made: the
// options dialog's "PEC Startup Options" page, made without a parent, the
// program editor of the start-up's window set, a question of the program's
// own prompter.
TEST_F(MainWindowMenus, DialogsOpenCentredOverTheMainWindow) {
  // Away from the middle of the screen, where a dialog without owner goes.
  Main().setGeometry(70, 50, 720, 540);
  QCoreApplication::processEvents();
  struct TSeen {
    QString Title;
    QRect Geometry;
    QWindow *Owner = nullptr;
  };
  std::vector<TSeen> seen;
  auto record = [&seen](QDialog &d) {
    seen.push_back({d.windowTitle(), d.geometry(), d.windowHandle() ? d.windowHandle()->transientParent() : nullptr});
  };
  Ui.Runner.Queue(record);
  GetOptions()->SetPecUser(std::string());
  EXPECT_FALSE(FormOptions()->ConfirmCredentials());
  Ui.Runner.Queue(record);
  auto program = Main().DesignModel()->Root()->ChildNodes("PROGRAMS", "PROGRAM");
  ASSERT_FALSE(program.empty());
  Windows->ProgPopup->EditProgram(Main().DesignModel()->ObjectForNode(program.front()).get());
  Ui.Runner.Queue(record);
  TQtPrompter().Message("Vindra", "A question box", TUiIcon::Information);

  ASSERT_EQ(seen.size(), 3u);
  const QPoint centre = Main().geometry().center();
  for (const TSeen &d : seen) {
    SCOPED_TRACE(d.Title.toStdString());
    EXPECT_EQ(d.Owner, Main().windowHandle()) << "not a window of the main window";
    EXPECT_LE((d.Geometry.center() - centre).manhattanLength(), 4)
        << "at " << d.Geometry.x() << "," << d.Geometry.y() << " " << d.Geometry.width() << "x" << d.Geometry.height();
  }
  // The single page's caption "Layout".
  EXPECT_EQ(seen.front().Title, "Layout");
}

} // namespace
