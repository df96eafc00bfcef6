/*
 * Exercises the frame base class that links a page to a data model and to the window's main menu.
 * A model notification reaches a frame as a refresh, added or removed reaction, and a recording
 * subclass writes these to a log the tests compare. The same frames merge their actions into a
 * host window's menus when activated and hide them when deactivated. Several tests depend on
 * order: who registers first, what is destroyed first, and which page has the focus.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>

#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "qt/zqrframe.h"

namespace {

// Records its reactions as text; can be told to fail or to write edits.
class TRecordingFrame : public TZQRFrame {
public:
  using TZQRFrame::TZQRFrame;
  QStringList Log;
  bool Fail = false;
  int Applied = 0;
  // Makes the refresh reaction call RefreshIfIdle from inside itself, to show that no edits are
  // written back at that point.
  bool RefreshDuringReaction = false;

  void OnModelRefresh(TDataObject *object) override {
    Log << "refresh " + Name(object);
    if (RefreshDuringReaction) RefreshIfIdle();
    // Thrown after logging and after the nested call, so a failing refresh still leaves its entry
    // in the log.
    if (Fail) throw std::runtime_error("reaction failed");
  }
  void OnObjectRemoved(TDataObject *object) override {
    // Still in the document when told.
    Log << "removed " + Name(object) + (object && object->Node().parent() ? " present" : " gone");
  }
  void OnObjectAdded(TDataObject *object) override { Log << "added " + Name(object); }
  void ApplyEdits() override { ++Applied; }

  // A null object, as in a refresh of the whole model, is logged as "-".
  static QString Name(TDataObject *o) {
    return o ? QString::fromStdString(GetStrAttr(o->Node(), "NAME")) : QString("-");
  }
};

struct TDoc {
  // The data classes are registered before the model makes its new document, so that its objects
  // can be created.
  TDoc() {
    RegisterDataClasses();
    Model.New();
  }
  std::unique_ptr<TZQRProcess> AddProcess(const std::string &name) {
    return ZQRDataFactory().NewProcess(Model.Root(), name);
  }
  TZQRDataModel Model;
};

// A window with Edit and View menus, as the document windows have.
struct THost {
  // The menu bar and its menus are children of Window, which deletes them; the raw pointers are
  // only for access.
  THost() {
    auto *layout = new QVBoxLayout(&Window);
    Bar = new QMenuBar(&Window);
    Bar->addMenu("&File");
    Edit = Bar->addMenu("&Edit");
    Edit->addAction("&Undo");
    View = Bar->addMenu("&View");
    layout->setMenuBar(Bar);
  }
  QWidget Window;
  QMenuBar *Bar;
  QMenu *Edit;
  QMenu *View;
};

// Counts instead of searching, so an item merged twice shows up as 2.
int VisibleNamed(QMenu *menu, const QString &name) {
  int n = 0;
  for (QAction *a : menu->actions())
    if (a->objectName() == name && a->isVisible()) ++n;
  return n;
}

int Named(QMenu *menu, const QString &name) {
  int n = 0;
  for (QAction *a : menu->actions())
    if (a->objectName() == name) ++n;
  return n;
}

} // namespace

TEST(ZQRFrame, SameModelTwiceSubscribesOnceAndNestedFramesFollow) {
  TDoc a, b;
  // The model may have listeners of its own, so the checks use the difference from this count.
  size_t baseA = a.Model.Notifications().Count();
  size_t baseB = b.Model.Notifications().Count();
  TRecordingFrame page;
  auto *holder = new QWidget(&page);  // nested frames need not be direct children
  auto *nested = new TRecordingFrame(holder);
  page.SetModel(&a.Model);
  page.SetModel(&a.Model);
  // One subscription for the page and one for the nested frame; the repeated SetModel adds none.
  EXPECT_EQ(a.Model.Notifications().Count(), baseA + 2);
  EXPECT_EQ(nested->Model(), &a.Model);
  page.SetModel(&b.Model);
  EXPECT_EQ(a.Model.Notifications().Count(), baseA);
  EXPECT_EQ(b.Model.Notifications().Count(), baseB + 2);
  EXPECT_EQ(nested->Model(), &b.Model);
  auto p = b.AddProcess("Orders");
  EXPECT_FALSE(nested->Log.isEmpty());
  page.SetModel(nullptr);
  EXPECT_EQ(b.Model.Notifications().Count(), baseB);
}

TEST(ZQRFrame, NotificationsBecomeReactions) {
  TDoc d;
  TRecordingFrame f;
  f.SetModel(&d.Model);
  auto p = d.AddProcess("Orders");
  ASSERT_NE(p, nullptr);
  // Drops what creating the process logged, so the check sees only the effect of the rename.
  f.Log.clear();
  p->SetName("Shipping");
  p->Changed();
  EXPECT_TRUE(f.Log.contains("refresh Shipping"));
  f.Log.clear();
  EXPECT_TRUE(d.Model.DeleteObject(p.get()));
  ASSERT_FALSE(f.Log.isEmpty());
  // Only the first entry is compared, as further reactions may follow the removal.
  EXPECT_EQ(f.Log.first(), "removed Shipping present");
  f.Log.clear();
  f.RefreshFromModel();
  EXPECT_EQ(f.Log, QStringList{"refresh -"});
  f.ModelNotify(7, nullptr);  // unknown kinds are ignored
  EXPECT_EQ(f.Log.size(), 1);
}

TEST(ZQRFrame, NoWriteBackDuringItsOwnRefreshAndTheFlagSurvivesAFailure) {
  TDoc d;
  TRecordingFrame f;
  f.SetModel(&d.Model);
  f.RefreshDuringReaction = true;
  f.RefreshFromModel();
  // The refresh called RefreshIfIdle while the frame was still notifying, so ApplyEdits was
  // skipped. The same call two lines below, made outside a reaction, does apply them.
  EXPECT_EQ(f.Applied, 0);
  EXPECT_FALSE(f.Notifying());
  f.RefreshIfIdle();
  EXPECT_EQ(f.Applied, 1);

  f.Fail = true;
  EXPECT_THROW(f.RefreshFromModel(), std::runtime_error);
  // The flag must be cleared on the exception path too; if it stayed set, RefreshIfIdle would skip
  // ApplyEdits from then on.
  EXPECT_FALSE(f.Notifying());  // edits are written again afterwards
  f.Fail = false;
  f.RefreshIfIdle();
  EXPECT_EQ(f.Applied, 2);
}

TEST(ZQRFrame, AFrameDestroyedByAnEarlierListenerIsNotTold) {
  TDoc d;
  auto *victim = new TRecordingFrame;
  // Registered before the victim takes the model, so it runs first and the victim is already gone
  // when its turn would come.
  int killer = d.Model.RegisterListener([&](int, TDataObject *) {
    delete victim;  // a page closed by an earlier reaction
    victim = nullptr;
  });
  victim->SetModel(&d.Model);
  size_t before = d.Model.Notifications().Count();
  d.Model.Notify(ntChanged, nullptr);  // ASan reports a call into the freed frame
  EXPECT_EQ(victim, nullptr);
  // The count before held both the killer and the victim; deleting the victim ended its
  // subscription in the middle of the notification.
  EXPECT_EQ(d.Model.Notifications().Count(), before - 1);
  d.Model.UnregisterListener(killer);
}

TEST(ZQRFrame, AFrameOutlivingItsModelLeavesItAlone) {
  auto frame = std::make_unique<TRecordingFrame>();
  {
    // The model dies at the end of this block while the frame is still set to it, so the frame's
    // destructor must not try to unsubscribe.
    TDoc d;
    frame->SetModel(&d.Model);
  }
  frame.reset();  // ASan reports a use of the freed model
  SUCCEED();
}

TEST(ZQRFrame, MenuItemsMergedOnceAndHiddenWhenInactive) {
  THost host;
  TRecordingFrame f(&host.Window);
  f.SetMainMenu(host.Bar);
  int deleted = 0;
  f.AddFrameAction({"A_Delete", "&Delete", QKeySequence(Qt::Key_Delete), "Edit", [&] { ++deleted; }, nullptr});
  // The menu is named "view" but the host's title is "&View": the lookup ignores case and the
  // mnemonic mark.
  f.AddFrameAction({"A_ViewRefresh", "&Refresh", QKeySequence(Qt::Key_F5), "view", nullptr, nullptr});
  f.Activate();
  f.Activate();
  EXPECT_EQ(Named(host.Edit, "A_Delete"), 1);
  EXPECT_EQ(VisibleNamed(host.View, "A_ViewRefresh"), 1);
  QAction *item = f.MenuItemFor(f.FrameAction("A_Delete"));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), "&Delete");
  EXPECT_EQ(item->shortcut(), QKeySequence(Qt::Key_Delete));
  // The key sits on the menu item alone. Qt treats a shortcut held by two active actions as
  // ambiguous and triggers neither.
  EXPECT_TRUE(f.FrameAction("A_Delete")->shortcut().isEmpty());
  item->trigger();
  EXPECT_EQ(deleted, 1);
  // The item follows the action's caption and state.
  f.FrameAction("A_Delete")->setText("Delete Orders");
  f.FrameAction("A_Delete")->setEnabled(false);
  EXPECT_EQ(item->text(), "Delete Orders");
  EXPECT_FALSE(item->isEnabled());
  f.FrameAction("A_Delete")->setEnabled(true);

  f.Deactivate();
  EXPECT_EQ(Named(host.Edit, "A_Delete"), 1);  // stays in the menu, hidden
  EXPECT_EQ(VisibleNamed(host.Edit, "A_Delete"), 0);
  EXPECT_FALSE(item->isEnabled());
  // A hidden item gives up its key, so another frame's item can use the same one.
  EXPECT_TRUE(item->shortcut().isEmpty());
  f.Activate();
  EXPECT_EQ(Named(host.Edit, "A_Delete"), 1);
  EXPECT_TRUE(item->isVisible());
  EXPECT_TRUE(item->isEnabled());
}

TEST(ZQRFrame, MissingTopLevelMenuIsReported) {
  THost host;
  TRecordingFrame f;
  QPointer<QAction> slot;
  QAction a("Compile");
  // Without a main menu the call returns quietly; with one, an unknown menu name throws.
  f.AddMenuItem("Tools", &a, slot);  // no main menu: nothing
  EXPECT_EQ(slot, nullptr);
  f.SetMainMenu(host.Bar);
  try {
    f.AddMenuItem("Tools", &a, slot);
    FAIL() << "no exception";
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "Top Level Menu Tools not found");
  }
  EXPECT_EQ(slot, nullptr);
  // A null action asks for a separator.
  f.AddMenuItem("edit", nullptr, slot);
  ASSERT_NE(slot, nullptr);
  EXPECT_TRUE(slot->isSeparator());
}

TEST(ZQRFrame, OnlyTheActiveFramesShortcutFiresAndFocusSwitchesPages) {
  THost host;
  auto *layout = static_cast<QVBoxLayout *>(host.Window.layout());
  auto *left = new TRecordingFrame(&host.Window);
  auto *right = new TRecordingFrame(&host.Window);
  auto *leftEdit = new QLineEdit(left);
  auto *rightEdit = new QLineEdit(right);
  layout->addWidget(left);
  layout->addWidget(right);
  int leftRefresh = 0, rightRefresh = 0;
  left->SetMainMenu(host.Bar);
  right->SetMainMenu(host.Bar);
  // Both frames put an F5 item into the same View menu, so the key works only if the inactive
  // frame's item has let go of it.
  left->AddFrameAction({"A_ViewRefresh", "Refresh", QKeySequence(Qt::Key_F5), "View", [&] { ++leftRefresh; }, nullptr});
  right->AddFrameAction({"A_Refresh", "Refresh", QKeySequence(Qt::Key_F5), "View", [&] { ++rightRefresh; }, nullptr});
  host.Window.show();
  host.Window.activateWindow();
  // Focus changes and shortcuts need an active window, so nothing is sent before this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host.Window));
  leftEdit->setFocus();
  QCoreApplication::processEvents();
  rightEdit->setFocus();  // the right page becomes the active one
  QCoreApplication::processEvents();
  EXPECT_FALSE(left->IsActive());
  EXPECT_TRUE(right->IsActive());
  QTest::keyClick(rightEdit, Qt::Key_F5);
  EXPECT_EQ(rightRefresh, 1);
  EXPECT_EQ(leftRefresh, 0);
  // Switching back shows that the left page's item gets its key again and the right page's count
  // stays at 1.
  leftEdit->setFocus();
  QCoreApplication::processEvents();
  QTest::keyClick(leftEdit, Qt::Key_F5);
  EXPECT_EQ(leftRefresh, 1);
  EXPECT_EQ(rightRefresh, 1);
}

TEST(ZQRFrame, LiveFramesIgnoreWholeModelRefreshesButNotTheOthers) {
  // Declared before the document, so it is destroyed after the model it listens to.
  struct TLive : TFrameLiveAbstract {
    int Added = 0;
    void OnObjectAdded(TDataObject *) override { ++Added; }
  } live;
  TDoc d;
  live.SetModel(&d.Model);
  live.RefreshFromModel();  // nothing to see, nothing breaks
  auto p = d.AddProcess("Orders");
  EXPECT_GE(live.Added, 1);
}

TEST(ZQRFrame, IdentKeyPressDropsNonIdentifierCharacters) {
  // The filter returns the character to keep it, or 0 to drop it.
  EXPECT_EQ(TZQRFrame::IdentKeyPress('a'), 'a');
  EXPECT_EQ(TZQRFrame::IdentKeyPress('-'), 0);
  EXPECT_EQ(TZQRFrame::IdentKeyPress(' '), 0);
  // Code 8 is Backspace, a control character that must pass so that editing still works.
  EXPECT_EQ(TZQRFrame::IdentKeyPress(8), 8);
}
