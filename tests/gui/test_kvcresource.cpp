// The resources page over a live model: hosts listed by their short names,
// the menus following the selection, each button repeating its last choice,
// "View" stepping through the six looks, deleting with and without the
// question, Select All, and a picture of every look.
#include <gtest/gtest.h>

#include <cmath>

#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/frames/framekvcresource.h"
#include "client/frames/pecproxy.h"
#include "gui/gui_helpers.h"
#include "gui/resource_support.h"
#include "gui/scratch_options.h"
#include "gui/screenshots.h"
#include "gui/ui_fixture.h"
#include "model/zqr/zqrresource.h"
#include "qt/framethumbgrid.h"

namespace {

// A window with an Edit menu holding the page over the live model.
struct TResPageHost {
  // The page gets its menu before the window is shown and its data only after the first events
  // have run, so the hosts arrive in a grid that already has its size.
  explicit TResPageHost(const std::vector<TResHostPlan> &hosts) : Model(hosts) {
    auto *layout = new QVBoxLayout(&Window);
    Menu = new QMenuBar(&Window);
    Menu->addMenu("&Edit");
    layout->setMenuBar(Menu);
    Page = new TFrameKVCResource(&Window);
    layout->addWidget(Page);
    Page->SetMainMenu(Menu);
    Window.resize(760, 460);
    Window.show();
    QCoreApplication::processEvents();
    Page->SetRootData(Model.Live.Root());
  }
  TFrameThumbGrid *Grid() const { return Page->FrameThumbGrid1(); }
  QStringList Names() const {
    QStringList out;
    for (const auto &item : Grid()->Items()) out << QString::fromStdString(item.first);
    return out;
  }
  QStringList Selected() const {
    QStringList out;
    for (const auto &item : Grid()->GetSelection()) out << QString::fromStdString(item.first);
    return out;
  }
  // Clicks an item's cell as the user does (ctrl adds to the selection).
  void Click(int index, Qt::KeyboardModifiers mods = {}) {
    int row = 0, column = 0;
    // The index is turned into a row and column by the current layout, so the same host may sit in
    // another cell after a resize or a change of look.
    ThumbCellOf(Grid()->Layout(), index, row, column);
    // The viewport receives the mouse events of a scrolling view, and the cell rectangle is used
    // in its coordinates.
    QTest::mouseClick(Grid()->DGrid()->viewport(), Qt::LeftButton, mods,
                      Grid()->DGrid()->CellRect(row, column).center());
  }

  // Members are destroyed in reverse order: the window goes first and takes its children, the menu
  // bar and the page, with it while the model, the scripted answers and the options still exist.
  TScratchOptions Options{"respage"};
  TScriptedUi Ui;
  TResLiveModel Model;
  QWidget Window;
  QMenuBar *Menu;
  TFrameKVCResource *Page;
};

// Opens the button's menu and clicks the entry, as a user picks it.
void ResChooseEntry(QToolButton *button, const QString &caption) {
  QMenu *menu = button->menu();
  QAction *entry = nullptr;
  for (QAction *a : menu->actions())
    if (a->text() == caption) entry = a;
  // A failed assertion leaves only this helper; the calling test carries on with its next line.
  ASSERT_NE(entry, nullptr) << caption.toStdString();
  // popup returns at once, unlike exec, so the test can go on to click. The wait below ensures
  // that the menu is on screen before an entry's position is used.
  menu->popup(button->mapToGlobal(QPoint(0, button->height())));
  ASSERT_TRUE(WaitForCondition([&] { return menu->isVisible(); }, 2000));
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
  QCoreApplication::processEvents();
  EXPECT_FALSE(menu->isVisible());
}

TResHostPlan ResHost(const std::string &name, bool enabled = true, double load = 1.0) {
  TResHostPlan h;
  h.Name = name;
  h.Enabled = enabled;
  h.Load = load;
  return h;
}

TEST(KVCResourcePage, HostsAreListedByTheirShortNames) {
  // The three names cover a long domain, a short one and none. The grid shows the part before the
  // first dot.
  TResPageHost host({ResHost("node1.lo.example"), ResHost("node2.lo"), ResHost("gateway")});
  ASSERT_TRUE(host.Model.Ok);
  EXPECT_EQ(host.Names(), QStringList({"node1", "node2", "gateway"}));
  // The host is stored as "node2.lo", yet the longer "node2.lo.example" finds it: the short names
  // are what must agree.
  host.Page->SelectHost("node2.lo.example", std::string());
  EXPECT_EQ(host.Selected(), QStringList({"node2"}));
  std::unique_ptr<TZQRHost> selected = host.Page->SelectedHost();
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->GetName(), "node2.lo");
  // The page's look starts with the load and memory pies.
  EXPECT_EQ(host.Page->ViewMode(), rvLoadMemPie);
  EXPECT_EQ(host.Grid()->ViewMode(), tgThumbs);
  EXPECT_TRUE(host.Page->FramePECProxy1()->isHidden());
}

TEST(KVCResourcePage, EntriesFollowTheSelection) {
  TResPageHost host({ResHost("on.lo", true), ResHost("off.lo", false)});
  // Entries that do not follow the selection keep what they were given.
  host.Page->MenuEntry(rmRefresh, "Refresh SOAP Proxy")->setEnabled(false);
  host.Page->MenuEntry(rmEnable, "Rejuvenate")->setEnabled(true);
  host.Grid()->ClearSelection();
  // Collects the enabled captions button by button, in the order enable, refresh, start, stop,
  // kill, so the expected list depends on that order.
  auto enabledEntries = [&] {
    QStringList out;
    for (QToolButton *b : {host.Page->BEnable(), host.Page->BRefresh(), host.Page->BStart(), host.Page->BStop(),
                           host.Page->BKill()})
      for (QAction *a : b->menu()->actions())
        if (!a->isSeparator() && a->isEnabled()) out << a->text();
    return out;
  };
  // With no host selected only the entries independent of the selection remain. "Refresh SOAP
  // Proxy" is absent because it was switched off above.
  EXPECT_EQ(enabledEntries(), QStringList({"Rejuvenate", "Start SOAP Proxy", "Stop SOAP Proxy"}));

  host.Click(0);
  EXPECT_EQ(host.Selected(), QStringList({"on"}));
  // The button offers the opposite of the host's state: "Disable" for the enabled host, "Enable"
  // for the disabled one clicked later.
  EXPECT_EQ(host.Page->BEnable()->defaultAction()->text(), "Disable");
  QStringList all = enabledEntries();
  EXPECT_TRUE(all.contains("Kill RunTime"));
  EXPECT_TRUE(all.contains("Refresh All"));
  EXPECT_FALSE(all.contains("Refresh SOAP Proxy"));
  EXPECT_TRUE(host.Page->ADelete()->isEnabled());

  // A click without ctrl replaces the selection, so only the disabled host counts now.
  host.Click(1);
  EXPECT_EQ(host.Page->BEnable()->defaultAction()->text(), "Enable");
  host.Grid()->ClearSelection();
  EXPECT_FALSE(host.Page->MenuEntry(rmEnable, "Enable")->isEnabled());
  EXPECT_FALSE(host.Page->ADelete()->isEnabled());
}

TEST(KVCResourcePage, EnableEntriesReachTheMonitorLastHostFirst) {
  TResPageHost host({ResHost("a.lo"), ResHost("b.lo"), ResHost("c.lo")});
  std::vector<std::string> asked;
  host.Page->OnEnableResource = [&](TFrameKVCResource *sender, TZQRResource *r) {
    EXPECT_EQ(sender, host.Page);
    asked.push_back(r->GetName());
  };
  host.Click(0);
  host.Click(2, Qt::ControlModifier);
  ASSERT_EQ(host.Selected(), QStringList({"a", "c"}));
  ResChooseEntry(host.Page->BEnable(), "Enable");
  // The selection is worked through from the end. Both hosts are already enabled, and the request
  // is still passed on for each.
  EXPECT_EQ(asked, (std::vector<std::string>{"c.lo", "a.lo"}));
  // The button now repeats that choice.
  EXPECT_EQ(host.Page->BEnable()->defaultAction()->text(), "Enable");
  asked.clear();
  // A point near the left edge hits the face of the button and not its menu arrow, so the default
  // action runs.
  QTest::mouseClick(host.Page->BEnable(), Qt::LeftButton, {}, QPoint(8, host.Page->BEnable()->height() / 2));
  EXPECT_EQ(asked, (std::vector<std::string>{"c.lo", "a.lo"}));
}

TEST(KVCResourcePage, ViewStepsThroughTheSixLooksAndBack) {
  TResPageHost host({ResHost("a.lo"), ResHost("b.lo")});
  // Wide enough for two columns of bars with their texts whole.
  host.Window.resize(1300, 460);
  QCoreApplication::processEvents();
  // Read after the resize, because the bar looks derive their cell width from it. A viewport of
  // 1270 would give 1240 for one column and 620 for two.
  const int width = host.Grid()->DGrid()->viewport()->width();
  // The page starts with rvLoadMemPie, so the sixth click has to arrive back there.
  const struct {
    int mode, gridMode, cellWidth, thumbHeight;
  } steps[] = {
      {rvLoadPie, tgThumbs, 55, 55},           {rvJobsPie, tgThumbs, 55, 55},
      {rvBars1, tgList, width - 30, 15},       {rvBars2, tgList, (width - 30) / 2, 11},
      {rvQuadrants, tgThumbs, 75, 75},         {rvLoadMemPie, tgThumbs, 75, 75},
  };
  for (const auto &s : steps) {
    QTest::mouseClick(host.Page->BView(), Qt::LeftButton, {}, QPoint(8, host.Page->BView()->height() / 2));
    EXPECT_EQ(host.Page->ViewMode(), s.mode);
    EXPECT_EQ(host.Grid()->ViewMode(), s.gridMode) << s.mode;
    EXPECT_EQ(host.Grid()->CellWidth(), s.cellWidth) << s.mode;
    EXPECT_EQ(host.Grid()->ThumbHeight(), s.thumbHeight) << s.mode;
    // Stays -1 when no menu entry is checked, which matches no look and fails the comparison.
    int checked = -1;
    for (QAction *a : host.Page->PopupView()->actions())
      if (a->isChecked()) checked = a->data().toInt();
    EXPECT_EQ(checked, s.mode);
  }
  // The menu picks a look directly; the rows follow the grid's width.
  ResChooseEntry(host.Page->BView(), "View Bars (2 columns)");
  EXPECT_EQ(host.Page->ViewMode(), rvBars2);
  host.Window.resize(1500, 460);
  QCoreApplication::processEvents();
  EXPECT_EQ(host.Grid()->CellWidth(), (host.Grid()->DGrid()->viewport()->width() - 30) / 2);
}

TEST(KVCResourcePage, DeleteAsksOnlyForTwoOrMoreHosts) {
  const struct {
    int selected;
    bool answerOk;
    bool asked;
    std::vector<std::string> deleted;
  } cases[] = {
      {1, true, false, {"b.lo"}},
      {2, true, true, {"c.lo", "b.lo"}},
      {2, false, true, {}},
      {0, true, false, {}},
  };
  for (const auto &c : cases) {
    // A new page for each case keeps the selection, the queued answer and the prompt records of
    // one case out of the next.
    TResPageHost host({ResHost("a.lo"), ResHost("b.lo"), ResHost("c.lo")});
    std::vector<std::string> deleted;
    host.Page->OnDeleteResource = [&](TFrameKVCResource *, TZQRResource *r) { deleted.push_back(r->GetName()); };
    host.Grid()->ClearSelection();
    // One selected host means b; two means b and c, which are then reported from the end as c, b.
    if (c.selected >= 1) host.Click(1);
    if (c.selected >= 2) host.Click(2, Qt::ControlModifier);
    // Where no question is expected the answer simply stays queued, and the empty record list
    // proves that nobody asked.
    host.Ui.Prompter.QueueAnswer(c.answerOk ? TUiAnswer::Ok : TUiAnswer::Cancel);
    host.Page->Delete();
    EXPECT_EQ(deleted, c.deleted) << c.selected;
    const auto &records = host.Ui.Prompter.Records();
    ASSERT_EQ(records.size(), c.asked ? 1u : 0u) << c.selected;
    if (c.asked) {
      EXPECT_EQ(records[0].Text, "Delete Selected Resources?");
      EXPECT_EQ(records[0].Buttons, TUiButtons::OkCancel);
    }
  }
}

TEST(KVCResourcePage, SelectAllJoinsTheEditMenuWhileActive) {
  TResPageHost host({ResHost("a.lo"), ResHost("b.lo"), ResHost("c.lo")});
  host.Page->Activate();
  QMenu *edit = host.Menu->actions()[0]->menu();
  QStringList items;
  // Only visible entries count, as the page may leave its hidden ones in the menu after it is
  // deactivated.
  for (QAction *a : edit->actions())
    if (a->isVisible()) items << a->text() + "|" + a->shortcut().toString();
  EXPECT_EQ(items, QStringList({"Select All|Ctrl+A"}));
  QTest::keyClick(host.Grid()->DGrid(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(host.Grid()->GetSelectedCount(), 3);
  host.Page->Deactivate();
  for (QAction *a : edit->actions()) EXPECT_FALSE(a->isVisible());
}

TEST(KVCResourcePage, ResourcesReloadedReplaceTheHosts) {
  TResPageHost host({ResHost("a.lo"), ResHost("b.lo")});
  ASSERT_TRUE(host.Model.Live.MergeResources(ResResourcesXML({ResHost("x.lo"), ResHost("y.lo"), ResHost("z.lo")})));
  // The merge changes the model only; the page lists the new hosts once it is told to refresh.
  host.Page->RefreshHosts();
  EXPECT_EQ(host.Names(), QStringList({"x", "y", "z"}));
  // A whole new document (a login) is shown once the page is bound again.
  host.Model.Live.New();
  host.Page->SetRootData(host.Model.Live.Root());
  EXPECT_TRUE(host.Names().isEmpty());
  // A null root unbinds the page, which then reports no model.
  host.Page->SetRootData(nullptr);
  EXPECT_EQ(host.Page->LiveModel(), nullptr);
}

// The colour at a point of the ring of a pie, at the given angle
// (counter-clockwise from 3 o'clock) and radius (a fraction of the circle's).
QColor ResRingPixel(const QImage &image, const QRect &circle, double degrees, double radius) {
  const double a = degrees * M_PI / 180;
  // The floating-point centre avoids the rounding of QRect: for a 100 pixel circle at 0 it is 50,
  // not 49. At 180 degrees and radius 0.75 that gives x = 50 - 37.5, cut to 12.
  const QPointF c = QRectF(circle).center();
  const QPoint p(static_cast<int>(c.x() + std::cos(a) * radius * circle.width() / 2),
                 static_cast<int>(c.y() - std::sin(a) * radius * circle.height() / 2));
  return image.pixelColor(p);
}

TEST(KVCResourcePage, PicturesOfEveryLook) {
  std::vector<TResHostPlan> hosts = ResManyHosts(23);
  hosts[0] = ResHost("half.lo", true, 1.0);  // half load on two processors
  hosts[1] = ResHost("over.lo", true, 3.0);  // 150%
  TResPageHost host(hosts);
  // No cell should carry selection colours when its pixels are compared.
  host.Grid()->ClearSelection();
  // Indexed by the view mode, so the names must stay in the order of the mode constants and cover
  // each of them.
  const char *const names[] = {"loadmem_pie", "load_pie", "jobs_pie", "bars1", "bars2", "quadrants"};
  for (int mode = 0; mode < ResourceViewModeCount; ++mode) {
    host.Page->SetViewMode(mode);
    QCoreApplication::processEvents();
    QImage shot = host.Page->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    shot.save(ShotPath(QString("resources_%1.png").arg(names[mode])));
    if (mode == rvLoadPie) {
      // The half-loaded host fills its ring from the bottom left over the
      // left side up to the top; the right side stays white.
      QImage grid = host.Grid()->DGrid()->viewport()->grab().toImage();
      QRect cell = host.Grid()->DGrid()->CellRect(0, 0);
      const int spacing = host.Grid()->Spacing();
      // Takes the spacing off both sides and the spacing plus the caption's height off the bottom,
      // which leaves the area of the picture.
      QRect thumb = cell.adjusted(spacing, 0, -spacing, -(spacing + host.Grid()->TextHeight()));
      // QRect's right and bottom are the last pixels inside, while TRect takes the edges after
      // them: left 5 and width 75 give right 79, passed as 80.
      const TRect sq = ItemSquare(MakeRect(thumb.left(), thumb.top(), thumb.right() + 1, thumb.bottom() + 1));
      const QRect circle(sq.Left, sq.Top, sq.Right - sq.Left, sq.Bottom - sq.Top);
      // A load of 1.0 on two processors is 0.5 for each, which selects the expected colour.
      const TRGB fill = LoadToColor(0.5);
      // At 0.75 of the radius the sample lies within the ring. Left and upper left must be filled;
      // right and straight down must be white.
      EXPECT_EQ(ResRingPixel(grid, circle, 180, 0.75), QColor(fill.r, fill.g, fill.b));
      EXPECT_EQ(ResRingPixel(grid, circle, 135, 0.75), QColor(fill.r, fill.g, fill.b));
      EXPECT_EQ(ResRingPixel(grid, circle, 0, 0.75), QColor(Qt::white));
      EXPECT_EQ(ResRingPixel(grid, circle, 270, 0.75), QColor(Qt::white));
    }
  }
}

}  // namespace
