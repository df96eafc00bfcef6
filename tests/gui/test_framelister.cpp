/*
 * Tests the frame that lists one kind of element of a document, such as programs, processes,
 * activities or live records, with the kind chosen by number. A test fills a model, puts a lister
 * into a shown window, gives it a kind and a data object, and reads the rows back through
 * TheList(). The list follows the model through change notifications, so tests alter the model and
 * read the list without refreshing it. Models are declared before the host window, so the list is
 * destroyed while its model still exists.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrprogram.h"
#include "qt/draggers.h"
#include "qt/framelister.h"
#include "qt/base/paintcolors.h"
#include "views/painter.h"

namespace {

// An empty design document. The data classes are registered before the first element is created.
struct TListerDoc {
  TListerDoc() {
    RegisterDataClasses();
    Model.New();
  }
  // The caller owns the returned wrapper, not the element: dropping the wrapper leaves the program
  // in the document.
  std::unique_ptr<TZQRProgram> AddProgram(const std::string &name) {
    return ZQRDataFactory().NewProgram(Model.Root(), name);
  }
  // Programs P0, P1, ...
  void AddPrograms(int count) {
    // The wrappers are discarded at once; the programs stay in the model under its root.
    for (int i = 0; i < count; ++i) AddProgram("P" + std::to_string(i));
  }
  TZQRDataModel Model;
};

// A window with an Edit menu holding a lister.
struct TListerHost {
  // Window is a member and the parent of the menu bar and the lister, so both are deleted with it.
  // The Edit menu is there for the lister to merge its actions into.
  TListerHost() {
    auto *layout = new QVBoxLayout(&Window);
    Menu = new QMenuBar(&Window);
    Menu->addMenu("&Edit");
    layout->setMenuBar(Menu);
    Lister = new TFrameZQRLister(&Window);
    layout->addWidget(Lister);
    Lister->SetMainMenu(Menu);
    Window.resize(420, 300);
    Window.show();
    // Lets the layout and the show take effect, so that cell rectangles and visible row counts are
    // real when a test clicks or measures.
    QCoreApplication::processEvents();
  }
  // Sets the list up as that kind over the element.
  TFrameTheList *Show(int kind, const TDataObject *data) {
    // The kind is set first here, though the lister takes the two in either order. The returned
    // list stays the same object when the kind changes, so tests may keep the pointer.
    Lister->SetKind(kind);
    Lister->SetDataObject(data);
    return Lister->TheList();
  }
  QWidget Window;
  QMenuBar *Menu;
  TFrameZQRLister *Lister;
};

QStringList ListerNames(const TFrameThumbGrid *g) {
  QStringList out;
  // Each item is a pair of key and node. The name is read from the node, so this shows which
  // elements are listed, not what the cells display.
  for (const auto &item : g->Items()) out << QString::fromStdString(GetStrAttr(item.second, "NAME"));
  return out;
}

// Clicks the centre of an item's cell.
void ListerClickItem(TFrameThumbGrid *g, int index, Qt::KeyboardModifiers mods = {}) {
  int row = 0, column = 0;
  // Turns the item index into a grid position. The header takes row 0, so with a single column
  // item 3 is in row 4.
  ThumbCellOf(g->Layout(), index, row, column);
  QRect r = g->DGrid()->CellRect(row, column);
  // The rectangle is in viewport coordinates, so the click goes to the viewport. The item must be
  // scrolled into view for it to hit.
  QTest::mouseClick(g->DGrid()->viewport(), Qt::LeftButton, mods, r.center());
}

TEST(FrameLister, ProgramsFollowTheModelAndCount) {
  TListerDoc doc;
  TListerHost host;
  host.Show(0, doc.Model.Root());
  EXPECT_EQ(host.Lister->CountLabel()->text(), "0 items.");
  auto p1 = doc.AddProgram("Alpha");
  // No refresh is called: adding the program notified the list.
  EXPECT_EQ(ListerNames(host.Lister->TheList()), QStringList({"Alpha"}));
  EXPECT_EQ(host.Lister->CountLabel()->text(), "1 item.");
  auto p2 = doc.AddProgram("Beta");
  EXPECT_EQ(host.Lister->CountText(), "2 items.");
  // A rename refreshes the listed item in place.
  p2->SetName("Gamma");
  // Row 1 is the second program; the rename changes its cell without moving it.
  EXPECT_EQ(host.Lister->TheList()->CellTexts(1)[0], "Gamma");
  // Deletion: the element is gone from the list when the model reports it.
  doc.Model.DeleteObject(p1.get());
  EXPECT_EQ(ListerNames(host.Lister->TheList()), QStringList({"Gamma"}));
  EXPECT_EQ(host.Lister->CountText(), "1 item.");
}

TEST(FrameLister, KindsConfigureColumnsAndCells) {
  TListerDoc doc;
  auto prog = doc.AddProgram("Calc");
  auto in1 = prog->AddChild("INBOX");
  in1->SetStr("NAME", "x");
  in1->SetStr("VALUE", "1");
  prog->AddChild("INBOX");
  prog->AddChild("OUTBOX");
  auto proc = ZQRDataFactory().NewProcess(doc.Model.Root(), "Flow");
  ZQRDataFactory().AddActivity(proc.get(), "Run", "Calc");
  ZQRDataFactory().AddSubProcess(proc.get(), "Nest", "Flow");

  // Taken before the first listing, to show afterwards that reading the counts did not create
  // containers in the document.
  const std::string before = doc.Model.GetXML();
  TListerHost host;
  struct TCase {
    int Kind;
    const TDataObject *Data;
    std::vector<std::string> Titles;
    std::vector<std::string> FirstRow;
  };
  // The expected counts follow from the elements above: two INBOX and one OUTBOX children give "2"
  // and "1", and the activity plus the sub-process give two tasks. In the kind 3 row the untitled
  // first cell holds a picture number. The cast in the last case is needed because the value with
  // its top bit set does not fit an int.
  const TCase cases[] = {
      {1, doc.Model.Root(), {"Name", "# of Inputs", "# of Outputs"}, {"Calc", "2", "1"}},
      {2, doc.Model.Root(), {"Name", "Author", "Published", "# of Tasks", "# of Input Params", "# of Output Params"},
       {"Flow", "", "Yes", "2", "0", "0"}},
      {3, proc.get(), {"", "Name", "Program/Process", "Activator", "Condition"},
       {"0", "Run", "Calc", "initial(STARTUP)", "TRUE"}},
      // The kind's top bit changes nothing.
      {static_cast<int>(0x80000000u | 7u), prog.get(), {"Name", "Value"}, {"x", "1"}},
  };
  // The data is set before the kind, the reverse of Show(), so for a moment the previous kind is
  // paired with the new element and has to cope with it.
  for (const TCase &c : cases) {
    host.Lister->SetDataObject(c.Data);
    host.Lister->SetKind(c.Kind);
    TFrameTheList *list = host.Lister->TheList();
    EXPECT_EQ(list->Columns().Titles(), c.Titles) << c.Kind;
    ASSERT_GE(list->Count(), 1) << c.Kind;
    EXPECT_EQ(list->CellTexts(0), c.FirstRow) << c.Kind;
  }
  // Listing reads only: no empty containers appear.
  EXPECT_EQ(doc.Model.GetXML(), before);
  // The sub-process row has the second picture.
  host.Lister->SetDataObject(proc.get());
  host.Lister->SetKind(3);
  ASSERT_EQ(host.Lister->TheList()->Count(), 2);
  // The first cell is the picture number: "0" for the activity in the first row, "1" for the
  // sub-process.
  EXPECT_EQ(host.Lister->TheList()->CellTexts(1)[0], "1");
  EXPECT_TRUE(host.Lister->TheList()->Columns().PictureColumn());
}

// Live records as the server sends them carry its ids and no OID: the live
// kinds list them, and picking one selects its own row.
TEST(FrameLister, LiveKindsListRecordsWithoutOIDs) {
  RegisterDataClasses();
  TZQRLiveDataModel live;
  // Two processes, of which the first has two instances, and the first instance two tasks and two
  // log events. Each listing below therefore has two rows.
  ASSERT_TRUE(live.MergeTemplates(
      R"(<ZQR><PROCS><PROCESS POID="1" TOID="0" IOID="0" NAME="Order"><INSTANCES>)"
      R"(<INSTANCE POID="1" TOID="0" IOID="12" STATE="3"><TASKS><ACTY POID="1" TOID="1" IOID="12" NAME="Check"/>)"
      R"(<ACTY POID="1" TOID="2" IOID="12" NAME="Pack"/></TASKS><LOG><EVENT TIME="10:00:01" WHAT="3"/>)"
      R"(<EVENT TIME="10:00:02" WHAT="4"/></LOG></INSTANCE><INSTANCE POID="1" TOID="0" IOID="13" STATE="4"/>)"
      R"(</INSTANCES></PROCESS><PROCESS POID="2" TOID="0" IOID="0" NAME="Ship"/></PROCS></ZQR>)"));
  pugi::xml_node process = live.DocumentElement().child("PROCS").child("PROCESS");
  pugi::xml_node instance = process.child("INSTANCES").child("INSTANCE");
  TListerHost host;
  struct TCase {
    int Kind;
    pugi::xml_node Data;
    int Rows;
    pugi::xml_node Pick;  // picked by SelectNamed: its row becomes current
  };
  // The pick is the second record, so a selection that merely falls on the first row fails.
  // Records share some ids: both tasks have POID 1 and IOID 12 and differ only in TOID, so a row
  // can be told apart only by the attribute that suits its kind.
  const TCase cases[] = {
      {4, live.DocumentElement(), 2, process.next_sibling("PROCESS")},
      {5, process, 2, instance.next_sibling("INSTANCE")},
      {6, instance, 2, instance.child("TASKS").last_child()},
      {8, instance, 2, instance.child("LOG").last_child()},
  };
  for (const TCase &c : cases) {
    auto data = live.ObjectForNode(c.Data);
    TFrameTheList *list = host.Show(c.Kind, data.get());
    ASSERT_EQ(list->Count(), c.Rows) << c.Kind;
    auto pick = live.ObjectForNode(c.Pick);
    host.Lister->SelectNamed(pick.get());
    TNamedNodes picked = list->GetSelection();
    ASSERT_EQ(picked.size(), 1u) << c.Kind;
    // pugixml compares node handles by identity, so this is the very element and not one with
    // equal attributes.
    EXPECT_TRUE(picked[0].second == c.Pick) << c.Kind;
    // A record without the key picks no row.
    auto bare = live.ObjectForNode(c.Pick);
    // Takes the key away from the record itself. Every round picks a different element, so the
    // later rounds still find their keys.
    bare->Node().remove_attribute(host.Lister->KeyAttr().c_str());
    // The row selected just before must be cleared, not kept, when nothing matches.
    host.Lister->SelectNamed(bare.get());
    EXPECT_TRUE(list->GetSelection().empty()) << c.Kind;
  }
}

TEST(FrameLister, GroupItemWithUnknownReferenceGetsNoCells) {
  TListerDoc doc;
  // The group has two members. HOST1 exists, but no element has the OID PROGRAM7, so the second
  // reference leads nowhere.
  doc.Model.SetXML("<ZQR VER=\"1.0\" MAXID=\"9\"><PROCS/><PROGRAMS/><RESOURCES><HOST OID=\"HOST1\" NAME=\"h1\"/>"
                   "<GROUP OID=\"GROUP2\" NAME=\"g\"><RESITEMS><RES OID=\"RES3\" TYPE=\"0\" REF=\"HOST1\"/>"
                   "<RES OID=\"RES4\" TYPE=\"0\" REF=\"PROGRAM7\"/></RESITEMS></GROUP></RESOURCES></ZQR>");
  TListerHost host;
  auto group = doc.Model.ObjectForNode(doc.Model.FindNodeByOID("GROUP2"));
  TFrameTheList *list = host.Show(10, group.get());
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->Items()[0].first, "HOST1");  // keyed by REF
  EXPECT_EQ(list->CellTexts(0), (std::vector<std::string>{"0", "h1"}));
  // An unresolved reference still has its row, with every cell empty, so row numbers keep matching
  // the group's entries.
  EXPECT_EQ(list->CellTexts(1), (std::vector<std::string>{"", ""}));
  host.Show(9, doc.Model.Root());
  ASSERT_EQ(list->Count(), 2);
  // The group comes second after the host. Its last cell is "2", in line with its two RES entries,
  // one of them unresolved.
  EXPECT_EQ(list->CellTexts(1), (std::vector<std::string>{"1", "g", "2"}));
}

TEST(FrameLister, ChangedItemIsRefreshedAmongItemsOfTheSameKey) {
  TListerDoc doc;
  doc.Model.SetXML("<ZQR VER=\"1.0\" MAXID=\"9\"><PROCS/><PROGRAMS/><RESOURCES><HOST OID=\"HOST1\" NAME=\"h1\"/>"
                   "<GROUP OID=\"GROUP2\" NAME=\"g\"><RESITEMS><RES OID=\"RES3\" TYPE=\"0\" REF=\"HOST1\"/>"
                   "<RES OID=\"RES4\" TYPE=\"0\" REF=\"HOST1\"/></RESITEMS></GROUP></RESOURCES></ZQR>");
  TListerHost host;
  auto group = doc.Model.ObjectForNode(doc.Model.FindNodeByOID("GROUP2"));
  TFrameTheList *list = host.Show(10, group.get());
  ASSERT_EQ(list->Count(), 2);
  // Both members are keyed "HOST1"; the second now refers to the group.
  auto second = doc.Model.ObjectForNode(doc.Model.FindNodeByOID("RES4"));
  second->SetStr("REF", "GROUP2");
  // SetStr() changes the attribute, and this call reports the change to the list.
  second->NotifyChanged();
  // Both rows started under the key "HOST1", so an update that looked up the row by key alone
  // could hit the first one. That row must be unchanged.
  EXPECT_EQ(list->CellTexts(0), (std::vector<std::string>{"0", "h1"}));
  EXPECT_EQ(list->CellTexts(1), (std::vector<std::string>{"1", "g"}));
}

TEST(FrameLister, ClicksSelectAndDeleteRunsOnTheSelection) {
  TListerDoc doc;
  for (const char *n : {"A", "B", "C", "D"}) doc.AddProgram(n);
  TListerHost host;
  TFrameTheList *list = host.Show(0, doc.Model.Root());
  // The actions appear in the Edit menu in the order they are added here.
  QAction *del = host.Lister->AddDeleteAction();
  host.Lister->AddSelectAllAction();
  EXPECT_FALSE(del->isEnabled());  // no current item yet

  int picks = 0;
  host.Lister->SetOnPick([&picks](TFrameLister *) { ++picks; });
  ListerClickItem(list, 1);
  // Ctrl adds to the selection instead of replacing it: items 1 and 3 are now selected, B and D,
  // and the one clicked last is current.
  ListerClickItem(list, 3, Qt::ControlModifier);
  EXPECT_EQ(list->GetSelectedCount(), 2);
  EXPECT_EQ(list->Current(), 3);
  EXPECT_EQ(picks, 2);
  EXPECT_TRUE(del->isEnabled());
  // With several items selected this gives the current one, here D, not the first of the
  // selection.
  auto current = host.Lister->GetSelectedObject();
  ASSERT_TRUE(current);
  EXPECT_EQ(current->Str("NAME"), "D");

  int notifications = 0;
  // The listener refers to a local variable, so it is unregistered by its id as soon as the
  // deletion is done.
  int id = doc.Model.RegisterListener([&](int, TDataObject *) { ++notifications; });
  del->trigger();
  doc.Model.UnregisterListener(id);
  EXPECT_EQ(notifications, 1);  // one update for the whole selection
  EXPECT_EQ(ListerNames(list), QStringList({"A", "C"}));

  // Activation merges Delete and Select All into Edit with their shortcuts.
  host.Lister->Activate();
  QMenu *edit = host.Menu->actions()[0]->menu();
  QStringList items;
  // Only visible actions count, since a lister's items can stay in the menu while hidden.
  for (QAction *a : edit->actions())
    if (a->isVisible()) items << a->text() + "|" + a->shortcut().toString();
  EXPECT_EQ(items, QStringList({"Delete|Del", "Select All|Ctrl+A"}));
  // Goes through the keyboard to show that the shortcut works while the lister is active. Two
  // programs are left, so both become selected.
  QTest::keyClick(list->DGrid(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(list->GetSelectedCount(), 2);
  // The actions stay in the menu but are hidden and lose their shortcuts, so the keys are free for
  // another frame.
  host.Lister->Deactivate();
  for (QAction *a : edit->actions()) {
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(a->shortcut().isEmpty());
  }
}

TEST(FrameLister, CursorKeysMoveTheCurrentItemAndScroll) {
  TListerDoc doc;
  doc.AddPrograms(60);
  TListerHost host;
  TFrameTheList *list = host.Show(0, doc.Model.Root());
  // The row numbers below rely on a single column, where item i is in row i + 1.
  ASSERT_EQ(list->Layout().Columns, 1);
  // The click makes item 0 current, so 40 presses of Down end on item 40.
  ListerClickItem(list, 0);
  for (int i = 0; i < 40; ++i) QTest::keyClick(list->DGrid(), Qt::Key_Down);
  EXPECT_EQ(list->Current(), 40);
  EXPECT_EQ(list->GetSelectedCount(), 1);
  // The current row was brought into view.
  int top = list->DGrid()->TopRow();
  // Item 40 is in row 41, below the header. It is in view when the top row is at most 41 and top
  // plus the visible rows goes past 41.
  EXPECT_LE(top, 41);
  EXPECT_GT(top + list->DGrid()->VisibleRows(), 41);
  // Shift extends the selection from item 40 to item 39, which makes two.
  QTest::keyClick(list->DGrid(), Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(list->GetSelectedCount(), 2);
}

TEST(FrameLister, RepaintDrawsOnlyChangedItemsInView) {
  TListerDoc doc;
  doc.AddPrograms(500);
  TListerHost host;
  TFrameTheList *list = host.Show(1, doc.Model.Root());
  // repaint() draws at once, unlike update(), so the count can be read right after it.
  list->DGrid()->viewport()->repaint();
  // Reading the count also resets it, so each value covers the drawing since the last read. The
  // extra one in the limit below leaves room for a row that is partly in view.
  int first = list->TakeRenderCount();
  EXPECT_GT(first, 0);
  EXPECT_LE(first, list->DGrid()->VisibleRows() + 1);  // not the 500
  list->DGrid()->viewport()->repaint();
  EXPECT_EQ(list->TakeRenderCount(), 0);  // copied from the cache
  ListerClickItem(list, 2);
  list->DGrid()->viewport()->repaint();
  // Nothing was selected before the click, so no second item had to be drawn to lose its
  // highlight.
  EXPECT_EQ(list->TakeRenderCount(), 1);  // the newly selected item only
}

TEST(FrameLister, DropRunsTheCallbackOnEachDraggedElement) {
  TListerDoc source;
  source.AddProgram("One");
  source.AddProgram("Two");
  TListerDoc target;
  TListerHost from, to;
  from.Show(0, source.Model.Root())->SelectAll();
  to.Show(0, target.Model.Root());
  // The caller owns the dragger that MakeDragger() returns.
  std::unique_ptr<TListSelectionDragger> drag(from.Lister->MakeDragger());
  ASSERT_TRUE(drag);
  // Without an OnDrop callback the lister refuses the drop, as there is nothing to hand the
  // elements to.
  EXPECT_FALSE(to.Lister->AcceptsDrop(drag.get()));  // no drop callback
  QStringList dropped;
  to.Lister->OnDrop = [&](TFrameLister *, TDataObjectPtr &o) { dropped << QString::fromStdString(o->Str("NAME")); };
  EXPECT_TRUE(to.Lister->AcceptsDrop(drag.get()));
  // An element deleted after the drag began is not handed on.
  source.Model.DeleteObject(source.Model.ObjectForNode(source.Model.FindNodeByOID(drag->Items()[0].OID)).get());
  // Dragged items carry OIDs, and an OID that no longer leads to an element is skipped. The drop
  // still succeeds with the one that is left.
  EXPECT_TRUE(to.Lister->DropItems(*drag));
  EXPECT_EQ(dropped, QStringList({"Two"}));
}

TEST(FrameLister, StateColumnAndEmptyList) {
  TZQRLiveDataModel live;
  RegisterLiveDataClasses();
  live.New();
  live.SetXML("<ZQR VER=\"1.0\"><PROCS><PROCESS OID=\"P1\" POID=\"7\" NAME=\"T\"><INSTANCES>"
              "<INSTANCE OID=\"I1\" IOID=\"3\" STATE=\"4\" HOSTNAME=\"h\"/></INSTANCES></PROCESS></PROCS>"
              "<PROGRAMS/><RESOURCES/></ZQR>");
  TListerHost host;
  auto tmpl = live.ObjectForNode(live.FindNodeByOID("P1"));
  TFrameTheList *list = host.Show(5, tmpl.get());
  ASSERT_EQ(list->Count(), 1);
  // Column 1 holds the state. Its cell text is the plain number from the STATE attribute, which
  // also serves as the index of the colour.
  EXPECT_EQ(list->Columns().StateColumn(), 1);
  EXPECT_EQ(list->CellTexts(0)[1], "4");
  // The state cell is filled with the state's colour, left of its text.
  int row = 0, column = 0;
  ThumbCellOf(list->Layout(), 0, row, column);
  QRect cell = list->DGrid()->CellRect(row, column);
  QImage shot = list->DGrid()->viewport()->grab().toImage();
  // Checks the index before it is used on the colour table below.
  ASSERT_TRUE(IsStateColorIndex(4));
  // Offset(1) is where the state column starts within the cell. One pixel further in is inside the
  // fill but still left of the text, so the sample does not hit a letter.
  EXPECT_EQ(shot.pixelColor(cell.left() + list->Columns().Offset(1) + 1, cell.center().y()),
            ToQColor(StateBackColors[4]));
  // An empty list still lays out with one column and only its header.
  host.Lister->SetDataObject(nullptr);
  EXPECT_EQ(list->Layout().Columns, 1);
  // The one row is the header.
  EXPECT_EQ(list->Layout().Rows, 1);
  EXPECT_EQ(host.Lister->CountText(), "0 items.");
}

} // namespace
