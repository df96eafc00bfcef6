#include <gtest/gtest.h>

#include <stdexcept>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QVBoxLayout>

#include "model/zqr/zqrfactory.h"
#include "model/zqr/zqrmodel.h"
#include "model/zqr/zqrprocess.h"
#include "model/zqr/zqrprogram.h"
#include "qt/formpopuplist.h"
#include "qt/framegrid.h"

namespace {

struct TGridDoc {
  TGridDoc() {
    RegisterDataClasses();
    Model.New();
    Program = ZQRDataFactory().NewProgram(Model.Root(), "Calc");
  }
  void AddParam(const std::string &name) {
    auto p = Program->AddChild("INBOX");
    p->SetStr("NAME", name);
  }
  std::string ParamName(int i) { return Program->GetChildAttr("INBOX", "NAME", i); }
  TZQRDataModel Model;
  std::unique_ptr<TZQRProgram> Program;
};

struct TGridHost {
  TGridHost() {
    auto *l = new QVBoxLayout(&Window);
    Grid = new TFrameGrid(&Window);
    Grid->SetGroupTag("INBOX");
    Grid->SetColumns({"NAME", "TYPE", "VALUE"}, {"Name", "Type", "Default Value"});
    l->addWidget(Grid);
    Window.resize(400, 260);
    Window.show();
    QCoreApplication::processEvents();
  }
  // Starts typing into a cell (row from 1) and finishes with Enter.
  void Type(int column, int row, const QString &text, bool finish = true) {
    QTableView *v = Grid->DGrid();
    v->setFocus();
    v->setCurrentIndex(v->model()->index(row - 1, column));
    // The first key opens the cell's editor, which takes the rest.
    QTest::keyClicks(v, text.left(1));
    QLineEdit *editor = Editor();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, text.mid(1));
    if (finish) Finish(editor);
  }
  // Enter commits the edit through a queued call.
  static void Finish(QLineEdit *editor) {
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
  }
  QLineEdit *Editor() const {
    for (QLineEdit *e : Grid->DGrid()->viewport()->findChildren<QLineEdit *>())
      if (e->isVisible()) return e;
    return nullptr;
  }
  QWidget Window;
  TFrameGrid *Grid;
};

TEST(FrameGrid, RowsFollowChildrenAndGrowth) {
  TGridDoc doc;
  TGridHost host;
  EXPECT_EQ(host.Grid->RowCount(), 2);
  EXPECT_FALSE(host.Grid->DGrid()->isEnabled());  // no owner
  for (const char *n : {"a", "b", "c"}) doc.AddParam(n);
  host.Grid->SetOwnerObject(doc.Program.get());
  EXPECT_TRUE(host.Grid->DGrid()->isEnabled());
  EXPECT_EQ(host.Grid->RowCount(), 5);
  host.Grid->SetCanGrow(false);
  EXPECT_EQ(host.Grid->RowCount(), 4);
  EXPECT_EQ(host.Grid->CellText(0, 0), "Name");
  EXPECT_EQ(host.Grid->CellText(0, 2), "b");
  EXPECT_THROW(host.Grid->SetColumns({"A"}, {"a", "b"}), std::invalid_argument);
  try {
    host.Grid->SetColumns({"A"}, {});
    ADD_FAILURE() << "no exception";
  } catch (const std::invalid_argument &e) {
    EXPECT_STREQ(e.what(), "Field and Titles quantity mismatch");
  }
}

// A grid shown as a window of its own and freed at once: its headers, still
// laid out, must not read the titles the grid has already let go.
TEST(FrameGrid, AWindowOfItsOwnFreedBeforeTheEventLoopRuns) {
  TGridDoc doc;
  doc.AddParam("a");
  auto *grid = new TFrameGrid;
  grid->SetGroupTag("INBOX");
  grid->SetColumns({"NAME", "TYPE", "VALUE"}, {"Name", "Type", "Default Value"});
  grid->SetOwnerObject(doc.Program.get());
  grid->resize(300, 120);
  grid->show();
  EXPECT_EQ(grid->DGrid()->model()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "Default Value");
  delete grid;
  QCoreApplication::processEvents();
}

TEST(FrameGrid, TypingAddsRowsAndNamesAreWrittenWhenFinished) {
  TGridDoc doc;
  doc.AddParam("a");
  TGridHost host;
  host.Grid->SetOwnerObject(doc.Program.get());
  // Typing into the empty row adds a child once the edit is finished.
  host.Type(0, 2, "size", false);
  EXPECT_EQ(doc.Program->ChildCount("INBOX"), 1);
  TGridHost::Finish(host.Editor());
  ASSERT_EQ(doc.Program->ChildCount("INBOX"), 2);
  EXPECT_EQ(doc.ParamName(1), "size");
  // Down on the last row shows a new empty row.
  QTest::keyClick(host.Grid->DGrid(), Qt::Key_Down);
  EXPECT_EQ(host.Grid->RowCount(), 4);

  // A rename typed half way writes nothing; "a" is renamed once, at the end.
  host.Grid->DGrid()->setCurrentIndex(host.Grid->DGrid()->model()->index(0, 0));
  QTest::keyClick(host.Grid->DGrid(), Qt::Key_F2);
  QLineEdit *editor = host.Editor();
  ASSERT_TRUE(editor);
  editor->selectAll();
  QTest::keyClicks(editor, "siz");
  EXPECT_EQ(doc.ParamName(0), "a");
  TGridHost::Finish(editor);
  EXPECT_EQ(doc.ParamName(0), "siz");

  // An emptied name is not written; an emptied value is.
  host.Grid->WriteCell(0, 1, "");
  EXPECT_EQ(doc.ParamName(0), "siz");
  doc.Program->SetChildAttr("INBOX", "VALUE", 0, "5");
  host.Grid->WriteCell(2, 1, "");
  EXPECT_EQ(doc.Program->GetChildAttr("INBOX", "VALUE", 0), "");
  EXPECT_EQ(doc.Program->ChildCount("INBOX"), 2);
  // An empty text never adds a row.
  host.Grid->WriteCell(1, 3, "");
  EXPECT_EQ(doc.Program->ChildCount("INBOX"), 2);
}

TEST(FrameGrid, CtrlDelDeletesOnlyExistingRows) {
  TGridDoc doc;
  doc.AddParam("a");
  doc.AddParam("b");
  TGridHost host;
  host.Grid->SetOwnerObject(doc.Program.get());
  QTableView *v = host.Grid->DGrid();
  v->setFocus();
  v->setCurrentIndex(v->model()->index(2, 0));  // the empty new row
  QTest::keyClick(v, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(doc.Program->ChildCount("INBOX"), 2);
  v->setCurrentIndex(v->model()->index(0, 1));
  QTest::keyClick(v, Qt::Key_Delete, Qt::ControlModifier);
  ASSERT_EQ(doc.Program->ChildCount("INBOX"), 1);
  EXPECT_EQ(doc.ParamName(0), "b");
  EXPECT_EQ(host.Grid->RowCount(), 3);
}

TEST(FrameGrid, ChoiceColumnPicksFromThePopupList) {
  TGridDoc doc;
  TGridHost host;
  host.Grid->SetGroupTag("ACCESS");
  host.Grid->SetColumns({"RES", "SYS", "CMD"}, {"Resource", "System", "Command"});
  host.Grid->GetChoices(1) = QStringList({"SOAP", "ECHO", "BPEL"});
  host.Grid->SetOwnerObject(doc.Program.get());
  QTableView *v = host.Grid->DGrid();
  v->setFocus();
  v->setCurrentIndex(v->model()->index(0, 1));
  EXPECT_FALSE(v->model()->flags(v->currentIndex()) & Qt::ItemIsEditable);  // no typing in a choice column
  EXPECT_EQ(host.Grid->DGrid()->ButtonRect().width(), TFrameGrid::kButtonWidth);
  QTest::keyClick(v, Qt::Key_Down);
  TFormPopupList *list = host.Grid->PopupList();
  ASSERT_TRUE(list->isVisible());
  QTest::keyClick(list->ListBox1(), Qt::Key_Down);
  QTest::keyClick(list->ListBox1(), Qt::Key_Return);
  ASSERT_EQ(doc.Program->ChildCount("ACCESS"), 1);  // the pick on the new row added a method
  EXPECT_EQ(doc.Program->GetChildAttr("ACCESS", "SYS", 0), "ECHO");
}

} // namespace
