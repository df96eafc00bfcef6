// The field grid: the children of one container of an element as rows, one
// column per attribute. Typing into a cell writes the attribute when the
// edit is finished; typing into the empty last row adds a child; Ctrl+Del
// deletes the row's child; choice columns pick from a pop-up list.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>
#include <QTableView>

#include "qt/base/elementref.h"
#include "qt/zqrframe.h"

class TFrameGrid;
class TFormPopupList;

// The rows of the grid as a table model (the title row is the header).
class TFieldGridModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit TFieldGridModel(TFrameGrid *owner);
  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  bool setData(const QModelIndex &index, const QVariant &value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;
  void Reset();
  // Grows or shrinks the rows at the end, keeping the current cell.
  void Resize(int rows);

private:
  TFrameGrid *FOwner;
};

// The grid widget: keys and the choice button of the focused cell.
class TFieldGridView : public QTableView {
  Q_OBJECT
public:
  explicit TFieldGridView(TFrameGrid *owner);
  // The drop-down box of the focused choice cell (viewport coordinates),
  // empty when the focused cell has no choices.
  QRect ButtonRect() const;

  // Tab steps through the cells and leaves the grid after the last one
  // (Shift+Tab before the first); Ctrl+Tab leaves from any cell. A grid that
  // can grow gets its new row first when the last row is filled.
  bool LeavesOnTab(bool next);
  // Moves the focus to the widget after (or before) the grid.
  void LeaveGrid(bool next);

protected:
  bool event(QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
  TFrameGrid *FOwner;
};

class TFrameGrid : public TZQRFrame {
  Q_OBJECT
public:
  explicit TFrameGrid(QWidget *parent = nullptr);
  ~TFrameGrid() override;

  static constexpr int kButtonWidth = 14;

  TFieldGridView *DGrid() const { return FGrid; }

  QString GroupTag() const { return FGroupTag; }
  void SetGroupTag(const QString &tag);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool on);
  bool CanGrow() const { return FCanGrow; }
  // The first n columns are shown only, never typed into or written.
  void SetFixedCols(int n) { FFixedCols = n; }
  int FixedCols() const { return FFixedCols; }
  // Whether Ctrl+Del (and DeleteRow) may delete a row's child.
  void SetCanDelete(bool on) { FCanDelete = on; }
  bool CanDelete() const { return FCanDelete; }
  void SetCanGrow(bool on);
  // Column and row as the grid counts them (row 0 the titles).
  std::function<void(TFrameGrid *grid, int column, int row)> OnDoubleClick;

  void SetOwnerObject(const TDataObject *owner);
  const TElementRef &OwnerObject() const { return FOwner; }
  // Throws std::invalid_argument "Field and Titles quantity mismatch" when
  // the lists differ in length.
  void SetColumns(const QStringList &fields, const QStringList &titles);
  const QStringList &Fields() const { return FFields; }
  const QStringList &Titles() const { return FTitles; }
  QStringList &GetChoices(int column);

  // Rows as the grid counts them: the title row included.
  int RowCount() const { return FRows; }
  // Sets the row count again from the children.
  void UpdateRowCount();
  // The text of a cell (row 0 the titles).
  QString CellText(int column, int row) const;
  // Writes a cell as finishing an edit does (row from 1).
  void WriteCell(int column, int row, const QString &text);
  // Deletes the child of a row (from 1); false when the row has none.
  bool DeleteRow(int row);
  // Opens the choice list of a cell (row from 1).
  void OpenChoices(int column, int row);
  TFormPopupList *PopupList();
  // Writes a picked value into the cell the open list belongs to.
  void PickChoice(const QString &text);

  void OnModelRefresh(TDataObject *object) override;
  void OnObjectRemoved(TDataObject *object) override;
  void OnObjectAdded(TDataObject *object) override;

private:
  friend class TFieldGridModel;
  friend class TFieldGridView;
  bool HasChoices(int column) const;
  // The container of the rows' children; none without an owner or tag.
  pugi::xml_node Container() const;
  // The child element of a row (from 1), or none.
  pugi::xml_node ChildOfRow(int row) const;
  int ChildCount() const;
  void Reload();

  TFieldGridView *FGrid;
  TFieldGridModel *FTable;
  TElementRef FOwner;
  QString FGroupTag;
  QStringList FFields, FTitles;
  std::vector<QStringList> FChoices;
  bool FReadOnly = false;
  bool FCanGrow = true;
  bool FCanDelete = true;
  int FFixedCols = 0;
  int FRows = 2;
  QPointer<TFormPopupList> FPopup;
  int FPickColumn = -1, FPickRow = -1;
};
