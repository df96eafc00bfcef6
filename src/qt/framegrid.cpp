/*
 * Shows the child elements of one container as an editable table and writes cell edits back to
 * them. The frame finds the container from its owner element and group tag and reads cell texts
 * from the document on demand, so the table model holds no copy. The model translates between its
 * own rows, counted from 0, and the frame's, where row 0 is the titles; the view adds keys, Tab
 * order and the choice button. Typed text and picked choices both end in WriteCell. Call
 * SetColumns before GetChoices, because setting the columns empties the choices.
 */
#include "framegrid.h"

#include <stdexcept>

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "model/base/dbg.h"
#include "qt/base/fieldgrid.h"
#include "qt/formpopuplist.h"
#include "qt/vdrapplication.h"

namespace {
// Cell editor that writes only what the user changed, once, when the edit
// finishes (Enter or leaving the cell), never per keystroke.
class TFieldGridDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void setEditorData(QWidget *editor, const QModelIndex &index) const override {
    QStyledItemDelegate::setEditorData(editor, index);
    // The text the editor started with travels on the editor itself, where setModelData compares
    // against it.
    editor->setProperty("originalText", index.data(Qt::EditRole));
  }
  void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override {
    auto *edit = qobject_cast<QLineEdit *>(editor);
    if (!edit) return;
    // Opening a cell and leaving it unchanged stops here, so WriteCell is not reached and no undo
    // step is begun.
    if (edit->text() == editor->property("originalText").toString()) return;
    model->setData(index, edit->text(), Qt::EditRole);
  }

protected:
  // Ctrl+Tab in an open editor finishes the edit and leaves the grid.
  bool eventFilter(QObject *object, QEvent *event) override {
    auto *editor = qobject_cast<QWidget *>(object);
    if (editor && event->type() == QEvent::KeyPress) {
      auto *key = static_cast<QKeyEvent *>(event);
      const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
      if (tab && (key->modifiers() & Qt::ControlModifier)) {
        const bool next = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
        auto *view = qobject_cast<TFieldGridView *>(parent());
        // The text is committed while the editor still exists; only then is it closed and the
        // focus moved on. NoHint keeps the view from opening the next cell's editor.
        emit commitData(editor);
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        if (view) view->LeaveGrid(next);
        return true;
      }
    }
    return QStyledItemDelegate::eventFilter(object, event);
  }
};
} // namespace

// ---------------------------------------------------------------- table model

TFieldGridModel::TFieldGridModel(TFrameGrid *owner) : QAbstractTableModel(owner), FOwner(owner) {}

int TFieldGridModel::rowCount(const QModelIndex &parent) const {
  // FRows includes the title row, so a grid with FRows 4 has three model rows, 0 to 2. A valid
  // parent means a cell, which has no children in a table.
  return parent.isValid() ? 0 : std::max(0, FOwner->FRows - 1);
}

int TFieldGridModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FOwner->FFields.size());
}

QVariant TFieldGridModel::data(const QModelIndex &index, int role) const {
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  return FOwner->CellText(index.column(), index.row() + 1);
}

bool TFieldGridModel::setData(const QModelIndex &index, const QVariant &value, int role) {
  if (role != Qt::EditRole) return false;
  // True is returned even when WriteCell finds nothing to write; the view reads the cell text from
  // the document again in either case.
  Guarded([this, index, value] { FOwner->WriteCell(index.column(), index.row() + 1, value.toString()); })();
  return true;
}

QVariant TFieldGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section < FOwner->FTitles.size() ? FOwner->FTitles[section] : QVariant();
}

Qt::ItemFlags TFieldGridModel::flags(const QModelIndex &index) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Typing is off in choice columns and in a read-only grid.
  if (!FOwner->FReadOnly && index.column() >= FOwner->FFixedCols && !FOwner->HasChoices(index.column()) &&
      !FOwner->FOwner.Empty())
    f |= Qt::ItemIsEditable;
  return f;
}

void TFieldGridModel::Reset() {
  beginResetModel();
  endResetModel();
}

// Qt wants the affected model rows named before the count changes, so FRows is set between the
// begin and end calls. Growing FRows from 3 to 5 inserts model rows 2 to 3, and shrinking from 5
// to 3 removes the same two. Equal counts signal nothing.
void TFieldGridModel::Resize(int rows) {
  int old = FOwner->FRows;
  if (rows > old) {
    beginInsertRows(QModelIndex(), old - 1, rows - 2);
    FOwner->FRows = rows;
    endInsertRows();
  } else if (rows < old) {
    beginRemoveRows(QModelIndex(), rows - 1, old - 2);
    FOwner->FRows = rows;
    endRemoveRows();
  }
}

// ---------------------------------------------------------------- view

TFieldGridView::TFieldGridView(TFrameGrid *owner) : QTableView(owner), FOwner(owner) {
  setObjectName("DGrid");
  setToolTip("Use DOWN Key to add a new item and CTRL+DEL to delete one");
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(20);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setTabKeyNavigation(true);
  setWordWrap(false);
  setItemDelegate(new TFieldGridDelegate(this));
  setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::SelectedClicked);
}

QRect TFieldGridView::ButtonRect() const {
  QModelIndex c = currentIndex();
  if (!c.isValid() || !FOwner->HasChoices(c.column())) return {};
  QRect cell = visualRect(c);
  // QRect::right() is the last pixel inside the cell, hence the + 1. A cell 80 wide starting at x
  // 100 ends at 179, and its button covers 166 to 179.
  return QRect(cell.right() - TFrameGrid::kButtonWidth + 1, cell.top(), TFrameGrid::kButtonWidth, cell.height());
}

void TFieldGridView::paintEvent(QPaintEvent *event) {
  QTableView::paintEvent(event);
  QRect box = ButtonRect();
  if (box.isEmpty()) return;
  // Painted after the table, so that the button lies on top of the cell's text.
  QPainter p(viewport());
  p.fillRect(box, palette().color(QPalette::Button));
  p.setPen(palette().color(QPalette::Light));
  p.drawLine(box.topLeft(), box.topRight());
  p.drawLine(box.topLeft(), box.bottomLeft());
  p.setPen(palette().color(QPalette::Dark));
  p.drawLine(box.bottomLeft(), box.bottomRight());
  p.drawLine(box.topRight(), box.bottomRight());
  QPoint c = box.center();
  QPolygon arrow({QPoint(c.x() - 3, c.y() - 1), QPoint(c.x() + 3, c.y() - 1), QPoint(c.x(), c.y() + 2)});
  p.setPen(Qt::black);
  p.setBrush(Qt::black);
  p.drawPolygon(arrow);
}

// Forward, only the bottom right cell leaves the grid: with three rows and two columns that is row
// 2, column 1. Backward it is row 0, column 0. This is more than a query, because the forward case
// can add a row.
bool TFieldGridView::LeavesOnTab(bool next) {
  const QModelIndex c = currentIndex();
  const int rows = model()->rowCount(), columns = model()->columnCount();
  if (!c.isValid() || rows == 0 || columns == 0) return true;
  if (!next) return c.row() == 0 && c.column() == 0;
  if (c.row() != rows - 1 || c.column() != columns - 1) return false;
  // A filled last row of a growing grid gets an empty one below it first.
  FOwner->UpdateRowCount();
  // An unchanged count means that no row was added and Tab leaves; otherwise there is a new cell
  // to step into.
  return model()->rowCount() == rows;
}

void TFieldGridView::LeaveGrid(bool next) {
  // The widget's own focus chain, not the item view's cell stepping.
  QWidget::focusNextPrevChild(next);
}

bool TFieldGridView::event(QEvent *event) {
  if (event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (tab && (key->modifiers() & Qt::ControlModifier)) {
      // Shift+Tab can arrive as Key_Backtab or as Key_Tab with Shift, and both count as backward.
      LeaveGrid(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
      event->accept();
      return true;
    }
  }
  return QTableView::event(event);
}

QModelIndex TFieldGridView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
  // No index: the key is not taken and the focus moves on.
  if ((cursorAction == MoveNext || cursorAction == MovePrevious) && LeavesOnTab(cursorAction == MoveNext)) return {};
  return QTableView::moveCursor(cursorAction, modifiers);
}

void TFieldGridView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) {
  // Tab in an open editor arrives as one of these two hints. At the edge of the grid the hint is
  // replaced by NoHint, so that no further editor opens before the focus moves out.
  const bool tab = hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem;
  const bool next = hint == QAbstractItemDelegate::EditNextItem;
  if (tab && LeavesOnTab(next)) {
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    LeaveGrid(next);
    return;
  }
  QTableView::closeEditor(editor, hint);
}

void TFieldGridView::currentChanged(const QModelIndex &current, const QModelIndex &previous) {
  QTableView::currentChanged(current, previous);
  // The button belongs to the current cell, so both the old and the new cell need painting again.
  viewport()->update();
}

void TFieldGridView::mousePressEvent(QMouseEvent *event) {
  QRect box = ButtonRect();
  // The press must hit the button of the cell that is already current; a press elsewhere goes on
  // to the table, which selects or edits.
  if (!box.isEmpty() && box.contains(event->position().toPoint()) && indexAt(event->position().toPoint()) == currentIndex()) {
    FOwner->OpenChoices(currentIndex().column(), currentIndex().row() + 1);
    event->accept();
    return;
  }
  QTableView::mousePressEvent(event);
}

void TFieldGridView::keyPressEvent(QKeyEvent *event) {
  QModelIndex c = currentIndex();
  // In a choice column plain Up and Down open the list instead of moving, so the code for the last
  // row below is not reached there.
  if ((event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) && event->modifiers() == Qt::NoModifier &&
      c.isValid() && FOwner->HasChoices(c.column())) {
    FOwner->OpenChoices(c.column(), c.row() + 1);
    event->accept();
    return;
  }
  // With FRows 4 the last model row is 2, and 2 + 1 equals 4 - 1. The row is added before the
  // table handles the key, so that Down can move into it.
  if (event->key() == Qt::Key_Down && c.isValid() && c.row() + 1 == FOwner->FRows - 1) {
    // On the last row: a filled new row gets an empty one below it.
    FOwner->UpdateRowCount();
  }
  if (event->key() == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier)) {
    event->accept();  // handled when released
    return;
  }
  QTableView::keyPressEvent(event);
}

void TFieldGridView::keyReleaseEvent(QKeyEvent *event) {
  QModelIndex c = currentIndex();
  // A held key sends repeated releases; skipping them limits one press to one deleted row.
  if (event->key() == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier) && !event->isAutoRepeat()) {
    if (c.isValid()) Guarded([this, c] { FOwner->DeleteRow(c.row() + 1); })();
    event->accept();
    return;
  }
  // Checked on release, after the press has moved the current cell, so that arriving in the last
  // cell already brings the row count up to date.
  if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Right) && c.isValid() &&
      c.row() + 1 == FOwner->FRows - 1 && c.column() == model()->columnCount() - 1)
    FOwner->UpdateRowCount();
  QTableView::keyReleaseEvent(event);
}

// ---------------------------------------------------------------- frame

TFrameGrid::TFrameGrid(QWidget *parent) : TZQRFrame(parent) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FGrid = new TFieldGridView(this);
  FTable = new TFieldGridModel(this);
  FGrid->setModel(FTable);
  layout->addWidget(FGrid);
  connect(FGrid, &QTableView::doubleClicked, this, Guarded([this](const QModelIndex &index) {
            if (OnDoubleClick) OnDoubleClick(this, index.column(), index.row() + 1);
          }));
  // Needs both the view and the model, so it stays last; without an owner it leaves the grid
  // disabled.
  Reload();
}

TFrameGrid::~TFrameGrid() {
  // The pop-up is created without a parent, so no widget deletes it for the frame, and its OnClose
  // holds a pointer to this frame.
  if (FPopup) delete FPopup.data();
}

void TFrameGrid::SetGroupTag(const QString &tag) {
  FGroupTag = tag;
  Reload();
}

void TFrameGrid::SetReadOnly(bool on) {
  FReadOnly = on;
  // Growing follows the read-only state, so a writable grid of fixed length needs
  // SetCanGrow(false) after this call, not before it.
  FCanGrow = !on;
  Reload();
}

void TFrameGrid::SetCanGrow(bool on) {
  FCanGrow = on;
  UpdateRowCount();
}

void TFrameGrid::SetOwnerObject(const TDataObject *owner) {
  FOwner.Set(owner);
  // A null owner empties the grid but leaves the frame's model as it was.
  if (owner && owner->Model()) SetModel(owner->Model());
  Reload();
}

void TFrameGrid::SetColumns(const QStringList &fields, const QStringList &titles) {
  if (fields.size() != titles.size()) throw std::invalid_argument("Field and Titles quantity mismatch");
  FFields = fields;
  FTitles = titles;
  // Every column starts without choices, and references handed out earlier by GetChoices no longer
  // hold.
  FChoices.assign(fields.size(), QStringList());
  FTable->Reset();
}

QStringList &TFrameGrid::GetChoices(int column) {
  if (column < 0 || column >= static_cast<int>(FChoices.size())) throw std::out_of_range("column");
  return FChoices[column];
}

bool TFrameGrid::HasChoices(int column) const {
  return column >= 0 && column < static_cast<int>(FChoices.size()) && !FChoices[column].isEmpty();
}

pugi::xml_node TFrameGrid::Container() const {
  pugi::xml_node owner = FOwner.Node();
  // With no owner or tag a null node is returned; pugixml gives it no children, so ChildCount is 0
  // and ChildOfRow finds nothing.
  if (!owner || FGroupTag.isEmpty()) return {};
  return owner.child(FGroupTag.toStdString().c_str());
}

pugi::xml_node TFrameGrid::ChildOfRow(int row) const {
  int i = 0;
  // Text and comments between the elements are not counted, so row 2 is the second element
  // whatever lies in between. This must match ChildCount, or rows and child indexes would drift
  // apart.
  for (pugi::xml_node c = Container().first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && ++i == row) return c;
  return {};
}

int TFrameGrid::ChildCount() const {
  int n = 0;
  for (pugi::xml_node c = Container().first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) ++n;
  return n;
}

void TFrameGrid::UpdateRowCount() {
  FTable->Resize(FieldGridRows(static_cast<bool>(FOwner.Node()), ChildCount(), FCanGrow));
}

void TFrameGrid::Reload() {
  bool has = static_cast<bool>(FOwner.Node());
  // FRows is set directly, without Resize, because the reset that follows announces all rows as
  // new.
  FRows = FieldGridRows(has, ChildCount(), FCanGrow);
  FGrid->setEnabled(has);
  // Read before the reset, which clears the current cell; it is put back only if that position
  // still exists.
  QModelIndex current = FGrid->currentIndex();
  FTable->Reset();
  if (current.isValid() && current.row() < FTable->rowCount() && current.column() < FTable->columnCount())
    FGrid->setCurrentIndex(FTable->index(current.row(), current.column()));
}

QString TFrameGrid::CellText(int column, int row) const {
  if (column < 0 || column >= FFields.size()) return {};
  if (row == 0) return FTitles[column];
  pugi::xml_node child = ChildOfRow(row);
  return child ? QString::fromStdString(GetStrAttr(child, FFields[column].toStdString().c_str())) : QString();
}

void TFrameGrid::WriteCell(int column, int row, const QString &text) {
  if (column < FFixedCols || column >= FFields.size() || row < 1) return;
  TDataObjectPtr owner = FOwner.Resolve();
  if (!owner) return;
  const std::string container = FGroupTag.toStdString(), field = FFields[column].toStdString();
  const std::string value = text.toStdString();
  // The child index counts from 0 and the grid row from 1, so grid row 3 writes child 2.
  int index = row - 1, count = ChildCount();
  std::string old = CellText(column, row).toStdString();
  // Lives until the method returns, so a new child and its first attribute fall within the same
  // step.
  TUndoStep step(FOwner.Model());
  switch (FieldGridWrite(index, count, FCanGrow, FReadOnly, field, old, value)) {
  case TCellWrite::Nothing: break;
  case TCellWrite::SetAttr: owner->SetChildAttr(container, field, index, value); break;
  case TCellWrite::AddChild:
    // The count is taken again after adding: if it went from two to three, the value goes to child
    // 2, the new last one. When AddChild yields nothing, no attribute is written.
    if (owner->AddChild(container)) owner->SetChildAttr(container, field, ChildCount() - 1, value);
    break;
  }
  FGrid->viewport()->update();
}

bool TFrameGrid::DeleteRow(int row) {
  if (row < 1 || FReadOnly || !FCanDelete) return false;
  pugi::xml_node node = ChildOfRow(row);
  TDataModel *model = FOwner.Model();
  TDataObjectPtr child = node && model ? model->ObjectForNode(node) : nullptr;
  if (!child) return false;
  {
    // The inner block ends the undo step before the grid is rebuilt.
    TUndoStep step(model);
    model->DeleteObject(child.get());
  }
  Reload();
  return true;
}

TFormPopupList *TFrameGrid::PopupList() {
  if (!FPopup) {
    FPopup = new TFormPopupList(nullptr);
    FPopup->OnClose = [this](TFormPopupList *, const QString &text) { Guarded([this, text] { PickChoice(text); })(); };
  }
  return FPopup;
}

void TFrameGrid::OpenChoices(int column, int row) {
  if (FReadOnly || FOwner.Empty() || !HasChoices(column)) return;
  // The list reports back later through OnClose, so its cell is remembered here for PickChoice.
  FPickColumn = column;
  FPickRow = row;
  QRect cell = FGrid->visualRect(FTable->index(row - 1, column));
  QPoint at = FGrid->viewport()->mapToGlobal(cell.topLeft() + QPoint(2, 2));
  TFormPopupList *list = PopupList();
  list->move(at);
  // The width is set first because ShowList keeps it and changes only the height.
  list->resize(cell.width() + 1, list->height());
  list->ShowList(FChoices[column], CellText(column, row));
}

void TFrameGrid::PickChoice(const QString &text) {
  // Every close of the list ends up here, including Escape, which brings the cell's former text,
  // and a close that comes after the frame was hidden.
  if (!isVisible()) {
    Dbg().Log("FrameGrid not visible");
    return;
  }
  if (FPickColumn < 0) return;
  WriteCell(FPickColumn, FPickRow, text);
  FGrid->viewport()->update();
  FGrid->setFocus();
}

void TFrameGrid::OnModelRefresh(TDataObject *object) {
  // A change to one object only needs repainting, as texts are read on demand; null stands for a
  // general refresh and counts the rows again.
  if (object) FGrid->viewport()->update();
  else Reload();
}

void TFrameGrid::OnObjectRemoved(TDataObject *) { Reload(); }

void TFrameGrid::OnObjectAdded(TDataObject *) { FGrid->viewport()->update(); }
