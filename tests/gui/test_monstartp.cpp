// The start dialog: the template's input values, resource, priority, count
// and options, run through the scripted modal runner.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTest>

#include "client/frames/formstartp.h"
#include "client/monitorcontroller.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrprocess.h"
#include "qt/framegrid.h"
#include "qt/spinedit.h"
#include "screenshots.h"
#include "ui_fixture.h"

namespace {

// Two processes cover both cases: "Orders" has two inputs and "Ping" has none. The counts and
// positions expected in the tests come from here. Two parameters plus the title row make three
// grid rows, and "any" followed by the two group members puts "node5" at index 2 of the resource
// box.
const char *const kStartPXml =
    R"(<ZQR VER="1.0"><PROCS>)"
    R"(<PROCESS POID="1" NAME="Orders" EXECUTABLE="true"><INBOX>)"
    R"(<PARAM NAME="order" TYPE="String" VALUE="o-1"/><PARAM NAME="count" TYPE="Integer" VALUE="3"/></INBOX></PROCESS>)"
    R"(<PROCESS POID="2" NAME="Ping" EXECUTABLE="true"/>)"
    R"(</PROCS><PROGRAMS/><RESOURCES>)"
    R"(<GROUP OID="G0" NAME="__group__"><RESITEMS><RES NAME="Farm"/><RES NAME="node5"/></RESITEMS></GROUP>)"
    R"(</RESOURCES></ZQR>)";

// Members are built in the order they are declared, so the scripted UI is there before the form
// and outlives it. The classes are registered before the XML is loaded. A constructor can't use
// ASSERT, so XML that fails to load is recorded as a failure and the test runs on until its own
// check of the template.
struct StartPFixture {
  TScriptedUi ui;
  TZQRLiveDataModel model;
  TFormStartP form;
  StartPFixture(const char *xml = kStartPXml) {
    RegisterDataClasses();
    RegisterLiveDataClasses();
    EXPECT_TRUE(model.SetXMLText(xml));
  }
  // The caller owns the template found by its POID. The form and the panel get it by reference or
  // raw pointer, so it has to stay alive while they work on it.
  std::unique_ptr<TZQRLiveTemplate> Template(const char *poid) { return model.FindTemplate(poid); }
};

QStringList StartPItems(QComboBox *box) {
  QStringList out;
  for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
  return out;
}

}  // namespace

// Changes one value of each kind in the dialog and then looks for it in the result: count from 3
// to 7, resource to "node5", and priority, instances and the delete option away from the defaults
// that the next test shows.
TEST(MonitorStartDialog, InputValuesAreEditedInTheTemplateAndStarted) {
  StartPFixture f;
  auto tmpl = f.Template("1");
  ASSERT_TRUE(tmpl);
  TFrameLiveStartP *panel = f.form.FrameLiveStartP1();
  // Run is modal, so the step is queued beforehand and carried out while Run is still busy. The
  // captures by reference hold because Run returns before the locals go away. A failing ASSERT in
  // here leaves just the lambda, not the test.
  f.ui.Runner.Queue([&](QDialog &d) {
    EXPECT_EQ(d.windowTitle(), "Start Process");
    EXPECT_FALSE(panel->CBNames()->isEnabled());
    EXPECT_EQ(panel->CBNames()->currentText(), "Orders");
    EXPECT_EQ(StartPItems(panel->CBNames()), (QStringList{"Orders", "Ping"}));
    TFrameGrid *grid = panel->InBoxGrid();
    // CellText takes the column first and counts the title row as row 0, while the model index
    // takes the row first and starts below the titles. So CellText(1, 2) is the type of "count",
    // and its value is m->index(1, 2) in the model but CellText(2, 2) in the grid.
    EXPECT_EQ(grid->RowCount(), 3) << "titles and two parameters, no new row";
    EXPECT_EQ(grid->CellText(0, 0), "Name");
    EXPECT_EQ(grid->CellText(2, 0), "Value");
    EXPECT_EQ(grid->CellText(1, 2), "Integer");
    // Only the values are typed into.
    TFieldGridView *view = grid->DGrid();
    QAbstractItemModel *m = view->model();
    EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->flags(m->index(0, 1)) & Qt::ItemIsEditable);
    ASSERT_TRUE(m->flags(m->index(1, 2)) & Qt::ItemIsEditable);
    view->setFocus();
    view->setCurrentIndex(m->index(1, 2));
    view->edit(m->index(1, 2));
    QWidget *editor = QApplication::focusWidget();
    ASSERT_TRUE(qobject_cast<QLineEdit *>(editor));
    // With the old text selected, the typed 7 replaces the 3 instead of being added to it.
    qobject_cast<QLineEdit *>(editor)->selectAll();
    QTest::keyClicks(editor, "7");
    // Ctrl+Del deletes no parameter of the template.
    view->setCurrentIndex(m->index(0, 2));
    QTest::keyClick(view, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(grid->RowCount(), 3);
    // The resources of "__group__" to choose from.
    EXPECT_FALSE(panel->CBResource()->isEditable());
    EXPECT_EQ(StartPItems(panel->CBResource()), (QStringList{"any", "Farm", "node5"}));
    panel->CBResource()->setCurrentIndex(2);
    // The click goes 6 pixels from the left edge at half height, onto the box itself. The middle
    // of a wide check box may lie outside its box and caption and would then do nothing.
    QTest::mouseClick(panel->cDeleteOnFinish(), Qt::LeftButton, {}, QPoint(6, panel->cDeleteOnFinish()->height() / 2));
    // One click takes the priority from 0 to 10 and the next one takes the number of instances
    // from 1 to 2, so the two fields step by different amounts.
    QTest::mouseClick(panel->sPriority()->BUp(), Qt::LeftButton);
    QTest::mouseClick(panel->sNumStart()->BUp(), Qt::LeftButton);
    d.grab().save(ShotPath("monprops_startp.png"));
    EXPECT_TRUE(ClickDialogButton(d, "Start"));
  });
  TMonitorStartRequest request;
  ASSERT_TRUE(f.form.Run(*tmpl, request));
  EXPECT_EQ(f.ui.Runner.Titles(), QStringList{"Start Process"});
  // No key confirmed the 7, so this also shows that the open editor's text was stored. The edit
  // goes into the template itself, not into the request.
  EXPECT_EQ(tmpl->GetStartArguments(), "order=o-1&count=7");
  EXPECT_EQ(request.Resource, "node5");
  EXPECT_EQ(request.Options, "delete_on_finish:Yes\nlookup_similar:No\npriority:10\nnum_instances:2\n");
}

// Runs the same form and template twice. Cancel must leave the request empty; Start with nothing
// touched gives the default options.
TEST(MonitorStartDialog, CancelStartsNothingAndATemplateWithoutInputsHasAnEmptyGrid) {
  StartPFixture f;
  auto ping = f.Template("2");
  f.ui.Runner.Queue([&](QDialog &d) {
    EXPECT_EQ(f.form.FrameLiveStartP1()->InBoxGrid()->CellText(0, 1), "");
    EXPECT_TRUE(ClickDialogButton(d, "Cancel"));
  });
  TMonitorStartRequest request;
  EXPECT_FALSE(f.form.Run(*ping, request));
  EXPECT_EQ(request.Options, "");
  f.ui.Runner.Queue([&](QDialog &d) { EXPECT_TRUE(ClickDialogButton(d, "Start")); });
  // Execute fills no request, so the chosen options are read from the form afterwards.
  EXPECT_TRUE(f.form.Execute(ping.get()));
  EXPECT_EQ(ping->GetStartArguments(), "");
  EXPECT_EQ(f.form.GetOptions(), "delete_on_finish:No\nlookup_similar:No\npriority:0\nnum_instances:1\n");
}

// Uses the panel without its form. With no "__group__" in the XML there is nothing to choose from,
// so the resource box accepts free text.
TEST(MonitorStartDialog, FreeResourceTextAndRangesWithoutAGroup) {
  StartPFixture f(R"(<ZQR VER="1.0"><PROCS><PROCESS POID="1" NAME="Orders"/></PROCS><RESOURCES/></ZQR>)");
  TFrameLiveStartP panel;
  auto tmpl = f.Template("1");
  panel.SetTemplate(tmpl.get());
  EXPECT_TRUE(panel.CBResource()->isEditable());
  EXPECT_EQ(panel.GetResource(), "any");
  panel.CBResource()->lineEdit()->setText("node7");
  EXPECT_EQ(panel.GetResource(), "node7");
  // The texts are set past the buttons, so the limits have to hold when the options are read:
  // priority -1000 to 1000, count 1 to 10000. For example "5000" gives 1000 and "0" gives 1, while
  // -3 and 12 pass unchanged.
  struct Case {
    const char *priority, *count;
    int wantPriority, wantCount;
  } cases[] = {{"5000", "0", 1000, 1}, {"-5000", "20000", -1000, 10000}, {"-3", "12", -3, 12}};
  for (const Case &c : cases) {
    panel.sPriority()->EValue()->setText(c.priority);
    panel.sNumStart()->EValue()->setText(c.count);
    TStartProcessOptions o = panel.GetStartOptions();
    EXPECT_EQ(o.Priority, c.wantPriority) << c.priority;
    EXPECT_EQ(o.NumStart, c.wantCount) << c.count;
  }
  // A design process lists the design's processes and may be changed.
  RegisterDataClasses();
  TZQRDataModel design;
  ASSERT_TRUE(design.SetXMLText(R"(<ZQR VER="1.0"><PROCS><PROC OID="P1" NAME="A"/><PROC OID="P2" NAME="B">)"
                                R"(<INBOX><PARAM OID="X1" NAME="x" TYPE="String"/></INBOX></PROC></PROCS></ZQR>)"));
  auto b = design.ObjectForNode(design.FindNodeByOID("P2"));
  // The same panel is handed another kind of object. The name box, locked for a process of the
  // live model, is now enabled.
  panel.SetTemplate(b.get());
  EXPECT_EQ(panel.Tag(), "PROC");
  EXPECT_TRUE(panel.CBNames()->isEnabled());
  EXPECT_EQ(panel.CBNames()->currentText(), "B");
  EXPECT_EQ(panel.InBoxGrid()->CellText(0, 1), "x");
  // The panel is declared before the templates and the design model, so it is destroyed after
  // them. Unbinding here keeps it from holding an object that is already gone.
  panel.SetTemplate(nullptr);
}

namespace {

// The widget that has the focus after a key pressed on the focused widget.
QWidget *StartPKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
  // The key goes to whatever has the focus, which is the cell editor and not the grid while a
  // value is typed. Events are processed before the focus is read again, so that pending focus
  // changes have taken effect. The result may be null.
  QWidget *at = QApplication::focusWidget();
  if (at) QTest::keyClick(at, key, modifiers);
  QCoreApplication::processEvents();
  return QApplication::focusWidget();
}

// The names of the focused widget and the widgets holding it, inner first
// ("EValue/sPriority/Panel2/...").
QString StartPFocusName(QWidget *w) {
  QStringList names;
  for (; w; w = w->parentWidget())
    if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_")) names << w->objectName();
  return names.join("/");
}

// Opens the cell's editor and types the text into it; the editor, or none.
QLineEdit *StartPType(TFieldGridView *view, int row, int column, const char *text) {
  // Row and column are those of the model, without the title row. The editor stays open and
  // unconfirmed, so the caller can test which key stores the text.
  QAbstractItemModel *m = view->model();
  view->setFocus();
  view->setCurrentIndex(m->index(row, column));
  view->edit(m->index(row, column));
  auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
  if (!editor) return nullptr;
  editor->selectAll();
  QTest::keyClicks(editor, text);
  return editor;
}

bool StartPReached(const QStringList &focus, const char *name) {
  // Compares whole parts of the path, so a name matches when the focus is on the widget or on
  // something inside it, such as the line edit of a spin box.
  for (const QString &path : focus)
    if (path.split('/').contains(name)) return true;
  return false;
}

}  // namespace

TEST(MonitorStartDialog, TabLeavesTheInputGridAfterItsLastCellAndReachesTheButtons) {
  StartPFixture f;
  auto tmpl = f.Template("1");
  TFrameLiveStartP *panel = f.form.FrameLiveStartP1();
  f.ui.Runner.Queue([&](QDialog &d) {
    // Keyboard focus needs an active window. The events processed below let activation and focus
    // arrive before the first check.
    d.activateWindow();
    TFieldGridView *view = panel->InBoxGrid()->DGrid();
    QAbstractItemModel *m = view->model();
    view->setFocus();
    view->setCurrentIndex(m->index(0, 0));
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), view);

    // Tab steps through the six cells, then on to the fields below and the
    // buttons; it never comes back to the grid's first cell on its own.
    std::vector<std::pair<int, int>> cells;
    QStringList after;
    // The limit of 20 keys makes a focus that goes round in circles fail the test instead of
    // hanging it.
    for (int i = 0; i < 20; ++i) {
      QWidget *w = StartPKey(Qt::Key_Tab);
      if (w == view) {
        cells.push_back({view->currentIndex().row(), view->currentIndex().column()});
        // Coming back to the grid after leaving it ends the loop with one cell too many in the
        // list, which the comparison below reports.
        if (!after.isEmpty()) break;
      } else {
        after << StartPFocusName(w);
      }
      if (StartPReached(after, "BitBtn2")) break;
    }
    // Two rows of three columns are six cells, but the start cell (0, 0) is not recorded, so five
    // remain.
    EXPECT_EQ(cells, (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}));
    ASSERT_FALSE(after.isEmpty());
    EXPECT_TRUE(StartPReached({after.first()}, "CBResource")) << after.join(",").toStdString();
    for (const char *name : {"sPriority", "sNumStart", "cDeleteOnFinish", "cLookup", "BitBtn1", "BitBtn2"})
      EXPECT_TRUE(StartPReached(after, name)) << name << ": " << after.join(",").toStdString();

    // Shift+Tab from the resource comes back to the last cell, and before
    // the first cell it leaves the grid the other way.
    panel->CBResource()->setFocus();
    QCoreApplication::processEvents();
    // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so both are sent.
    ASSERT_EQ(StartPKey(Qt::Key_Backtab, Qt::ShiftModifier), view);
    EXPECT_EQ(view->currentIndex(), m->index(1, 2));
    view->setCurrentIndex(m->index(0, 0));
    EXPECT_NE(StartPKey(Qt::Key_Backtab, Qt::ShiftModifier), view);

    // Ctrl+Tab leaves from any cell, also while a value is being typed;
    // the value is kept.
    view->setFocus();
    view->setCurrentIndex(m->index(0, 1));
    QCoreApplication::processEvents();
    // Cell (0, 1) is in the middle of the grid, where a plain Tab would go on to (0, 2).
    EXPECT_TRUE(StartPReached({StartPFocusName(StartPKey(Qt::Key_Tab, Qt::ControlModifier))}, "CBResource"));
    ASSERT_NE(StartPType(view, 0, 2, "o-9"), nullptr);
    EXPECT_TRUE(StartPReached({StartPFocusName(StartPKey(Qt::Key_Tab, Qt::ControlModifier))}, "CBResource"));
    EXPECT_EQ(panel->InBoxGrid()->CellText(2, 1), "o-9");
    // Tab out of the editor of the last cell leaves the grid too.
    ASSERT_NE(StartPType(view, 1, 2, "4"), nullptr);
    EXPECT_TRUE(StartPReached({StartPFocusName(StartPKey(Qt::Key_Tab))}, "CBResource"));
    EXPECT_EQ(panel->InBoxGrid()->CellText(2, 2), "4");
    EXPECT_TRUE(ClickDialogButton(d, "Cancel"));
  });
  TMonitorStartRequest request;
  EXPECT_FALSE(f.form.Run(*tmpl, request));
}
