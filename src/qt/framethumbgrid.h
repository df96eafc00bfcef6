// Lists of named items drawn by the grid itself: thumbnails or list rows
// (TFrameThumbGrid), and multi-column rows with a header, a state column and
// a picture column (TFrameTheList). Every item is drawn once into a picture
// of its own and copied on each repaint; only the rows in view are drawn.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractScrollArea>
#include <QFont>
#include <QPixmap>
#include <QWidget>

#include <pugixml.hpp>

#include "qt/base/listlayout.h"

class QPainter;
class TFrameThumbGrid;

using TNamedNodes = std::vector<std::pair<std::string, pugi::xml_node>>;

// The drawing surface of the grid: scrolls by rows, keeps the header row in
// place, hands mouse and key input to its frame.
class TThumbGridArea : public QAbstractScrollArea {
  Q_OBJECT
public:
  explicit TThumbGridArea(TFrameThumbGrid *owner);
  int TopRow() const;
  void SetTopRow(int row);
  // Rows that fit below the fixed rows.
  int VisibleRows() const;
  // Cell under a viewport point; false outside the cells.
  bool CellAt(const QPoint &p, int &row, int &column) const;
  QRect CellRect(int row, int column) const;
  void UpdateScrollBars();

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void scrollContentsBy(int dx, int dy) override;

private:
  TFrameThumbGrid *FOwner;
  QPoint FPressAt;
  bool FPressed = false;
};

class TFrameThumbGrid : public QWidget {
  Q_OBJECT
public:
  explicit TFrameThumbGrid(QWidget *parent = nullptr);
  ~TFrameThumbGrid() override;

  TThumbGridArea *DGrid() const { return FGrid; }

  // Events.
  std::function<void(TFrameThumbGrid *grid, QPainter &canvas, pugi::xml_node object, const QRect &rect)> OnDrawThumb;
  std::function<void(TFrameThumbGrid *grid, QPainter &canvas, const QRect &rect)> OnDrawHeader;
  std::function<void(TFrameThumbGrid *grid)> OnSelectionChanged;
  std::function<void(TFrameThumbGrid *grid, int index)> OnDoubleClick;
  // The mouse moved far enough with the button down over a selection.
  std::function<void(TFrameThumbGrid *grid)> OnStartDrag;
  // The drawing surface changed its size (before the grid follows).
  std::function<void(TFrameThumbGrid *grid)> OnResize;

  // Appearance; each lays the grid out again.
  void SetViewMode(int mode);
  void SetCellWidth(int width);
  void SetAppearance(int mode, int cellWidth, int fontSize, int thumbHeight);
  int ViewMode() const { return FMode; }
  int CellWidth() const { return FCellWidth; }
  int ThumbHeight() const { return FThumbHeight; }
  int Spacing() const { return FSpacing; }
  int TextHeight() const { return FTextHeight; }
  const TThumbLayout &Layout() const { return FLayout; }
  // Takes a font for the items and measures the text height again.
  void SetItemFont(const QFont &font);
  const QFont &ItemFont() const { return FFont; }
  // List rows are at least this high (pictures taller than the text).
  void SetMinTextHeight(int height);

  // Replaces the items; a new count resets the selection and the current item.
  void SetItems(const TNamedNodes &items);
  const TNamedNodes &Items() const { return FItems; }
  int Count() const { return static_cast<int>(FItems.size()); }
  int IndexOf(const std::string &name) const;
  // Redraws one item (false when no item has that name), or every item.
  bool RefreshItem(const std::string &name);
  void RefreshItem();
  // Redraws the item at that index (false when there is none): names need
  // not be unique, the index always is.
  bool RefreshIndex(int index);
  // The item of that name becomes the only selected one and current.
  void SelectObject(const std::string &key);
  void SetCurrent(int index);
  int Current() const { return FSelection.Current(); }
  void SelectAll();
  void ClearSelection();
  TNamedNodes GetSelection() const;
  int GetSelectedCount() const { return FSelection.SelectedCount(); }
  bool IsSelected(int index) const { return FSelection.IsSelected(index); }
  pugi::xml_node GetCurrentObject() const;
  void MarkSelected(const std::string &name);

  // Input as the grid gets it (also used by tests).
  void ClickCell(int row, int column, bool ctrl, bool shift);
  void KeyMove(TThumbKey key, bool shift);
  // Pictures drawn since the last call (each repaint of a changed item).
  int TakeRenderCount();

  // Paints the cells that intersect the rectangle (viewport coordinates).
  void PaintCells(QPainter &painter, const QRect &area);

protected:
  // Slots in the grid's order.
  virtual void DrawCell(QPainter &painter, int row, int column, const QRect &rect);
  virtual void DrawThumb(QPainter &painter, int index, const QRect &rect);
  virtual void DrawHeader(QPainter &painter, const QRect &rect);
  virtual void PrepareItems(int count) {}
  virtual void UpdateItem(int index, pugi::xml_node object) {}
  virtual bool ItemsUpdated(int index) { return false; }
  // Width the rows need when wider than one cell (a list's columns).
  virtual int ContentWidth() const { return 0; }

  // Lays the grid out; with reload the items are loaded again (their texts
  // and measures), else only the pictures are dropped.
  void DoLayout(bool reload = true);
  void DropCache(int index);
  void DropAllCaches();
  void Repaint();

private:
  friend class TThumbGridArea;
  void LoadItems();
  void ViewportResized();
  void RenderItem(int index, const QSize &size);
  void BeginSelectionUpdate() { ++FSelUpdate; }
  void EndSelectionUpdate(bool changed);
  void ApplySelectionChanges();
  void ScrollToCurrent();
  void MeasureTextHeight();

  TThumbGridArea *FGrid;
  TNamedNodes FItems;
  TThumbSelection FSelection;
  std::vector<QPixmap> FBitmaps;
  std::vector<char> FValid;
  TThumbLayout FLayout;
  QFont FFont;
  int FMode = tgThumbs;
  int FCellWidth = 75;
  int FThumbHeight = 75;
  int FSpacing = 5;
  int FTextHeight = 0;
  int FMinTextHeight = 0;
  int FSelUpdate = 0;
  bool FSelPending = false;
  int FRenders = 0;
};

// A multi-column list: one text per column and item, filled by the owner.
class TFrameTheList : public TFrameThumbGrid {
  Q_OBJECT
public:
  explicit TFrameTheList(QWidget *parent = nullptr);

  // Fills the cells of one item (as many as there are columns).
  std::function<void(TFrameTheList *list, pugi::xml_node object, int lastColumn, std::vector<std::string> &cells)>
      OnCellTexts;

  void SetColumns(const std::vector<std::string> &titles);
  const TListColumns &Columns() const { return FColumns; }
  const std::vector<std::string> &CellTexts(int index) const { return FCells[index]; }

  // The two pictures of picture columns: 0 activity or host, 1 sub-process or group.
  static QPixmap Gliph(int index);
  static constexpr int kGliphCount = 2;
  static constexpr int kGliphSize = 14;
  // Pictures of this list's picture column in place of the two above (none:
  // those two again); the rows grow to the tallest picture.
  void SetGliphs(std::vector<QPixmap> images);
  int GliphCount() const;
  // The picture of that index, a null picture outside the list.
  QPixmap GliphAt(int index) const;

protected:
  void DrawThumb(QPainter &painter, int index, const QRect &rect) override;
  void DrawHeader(QPainter &painter, const QRect &rect) override;
  void PrepareItems(int count) override;
  void UpdateItem(int index, pugi::xml_node object) override;
  bool ItemsUpdated(int index) override;
  int ContentWidth() const override { return FColumns.Total(); }

private:
  // Where a column's text goes in a row's rectangle.
  QRect ColumnTextRect(const QRect &row, int column) const;

  int GliphWidth() const;

  TListColumns FColumns;
  std::vector<std::vector<std::string>> FCells;
  std::vector<QPixmap> FGliphs;
};
