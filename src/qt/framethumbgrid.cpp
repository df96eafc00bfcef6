/*
 * Shows named document nodes as a scrollable thumbnail grid or multi-column list, with selection,
 * keyboard movement and drag start. The scroll area turns events into cells and passes them to its
 * owner grid, which holds the items, the layout, the selection and one cached picture per item. A
 * change marks pictures stale and asks for a repaint; painting then renders just the stale ones it
 * meets. Layout comes first, then the caches sized to the items, then the item texts, then the
 * scroll bars, since each step uses the one before. The list variant adds cell texts, shared
 * column widths, state colours and small pictures.
 */
#include "framethumbgrid.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "model/base/dbg.h"
#include "model/doc/datamodel.h"
#include "model/zqr/zqrlive.h"
#include "qt/widgethelpers.h"
#include "qt/base/paintcolors.h"

namespace {
int TextWidth(const QFontMetrics &metrics, const std::string &text) {
  return metrics.horizontalAdvance(QString::fromStdString(text));
}
} // namespace

// ---------------------------------------------------------------- the drawing surface

TThumbGridArea::TThumbGridArea(TFrameThumbGrid *owner) : QAbstractScrollArea(owner), FOwner(owner) {
  setObjectName("DGrid");
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAutoFillBackground(false);
  // Qt no longer clears the background for this widget, so PaintCells has to fill the whole
  // exposed area itself or old pixels stay visible.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // The vertical bar counts rows, not pixels, so one step is one row.
  verticalScrollBar()->setSingleStep(1);
}

// Grid row shown directly below the fixed rows. With one fixed row and a bar value of 5 this is
// row 6.
int TThumbGridArea::TopRow() const { return FOwner->FLayout.FixedRows + verticalScrollBar()->value(); }

// Inverse of TopRow. The bar clamps the value to its range, so a row near the end may land below
// the top instead of at it.
void TThumbGridArea::SetTopRow(int row) { verticalScrollBar()->setValue(row - FOwner->FLayout.FixedRows); }

// Counts whole rows only: a viewport of 100 with one fixed row and a row height of 17 gives 83 /
// 17 = 4. The minimum of 1 keeps paging and ScrollToCurrent working in a viewport lower than a
// row.
int TThumbGridArea::VisibleRows() const {
  const TThumbLayout &l = FOwner->FLayout;
  int h = viewport()->height() - l.FixedRows * l.RowHeight;
  return std::max(1, h / std::max(1, l.RowHeight));
}

namespace {
// A one-column list grows to its content so that the horizontal bar can reach all of it: a layout
// width of 300 with content 450 gives 450, with content 200 it stays 300. Painting, hit testing
// and scroll ranges must all use this width, or clicks and cells drift apart.
int EffectiveColumnWidth(const TThumbLayout &l, int mode, int content) {
  if (mode == tgList && l.Columns == 1) return std::max(l.ColumnWidth, content);
  return l.ColumnWidth;
}
} // namespace

// Fixed rows ignore the vertical bar and stay at the top. With one fixed row, height 20 and bar
// value 3, TopRow is 4 and row 6 starts at 20 + 2 * 20 = 60.
QRect TThumbGridArea::CellRect(int row, int column) const {
  const TThumbLayout &l = FOwner->FLayout;
  int cw = EffectiveColumnWidth(l, FOwner->FMode, FOwner->ContentWidth());
  int x = column * cw - horizontalScrollBar()->value();
  int y = row < l.FixedRows ? row * l.RowHeight : l.FixedRows * l.RowHeight + (row - TopRow()) * l.RowHeight;
  return QRect(x, y, cw, l.RowHeight);
}

// Inverse of CellRect: with the same numbers, y = 65 gives row 4 + (65 - 20) / 20 = 6. Use row and
// column only after a true result. True means a cell of the grid, which may be a fixed row or hold
// no item, so callers still test for that.
bool TThumbGridArea::CellAt(const QPoint &p, int &row, int &column) const {
  const TThumbLayout &l = FOwner->FLayout;
  int cw = EffectiveColumnWidth(l, FOwner->FMode, FOwner->ContentWidth());
  int x = p.x() + horizontalScrollBar()->value();
  if (x < 0 || p.y() < 0) return false;
  column = x / cw;
  int fixedHeight = l.FixedRows * l.RowHeight;
  if (p.y() < fixedHeight) row = p.y() / l.RowHeight;
  else row = TopRow() + (p.y() - fixedHeight) / l.RowHeight;
  return column < l.Columns && row < l.Rows;
}

void TThumbGridArea::UpdateScrollBars() {
  const TThumbLayout &l = FOwner->FLayout;
  int itemRows = l.Rows - l.FixedRows;
  int visible = VisibleRows();
  // The last position puts the final row at the bottom: 50 item rows with 10 visible give 0 to 40.
  // Qt pulls the current value into the new range, so a shrunken list does not stay scrolled past
  // its end.
  verticalScrollBar()->setRange(0, std::max(0, itemRows - visible));
  verticalScrollBar()->setPageStep(visible);
  int total = l.Columns * EffectiveColumnWidth(l, FOwner->FMode, FOwner->ContentWidth());
  // Unlike the vertical bar, this one counts pixels.
  horizontalScrollBar()->setRange(0, std::max(0, total - viewport()->width()));
  horizontalScrollBar()->setPageStep(std::max(1, viewport()->width()));
  horizontalScrollBar()->setSingleStep(20);
}

void TThumbGridArea::paintEvent(QPaintEvent *event) {
  QPainter painter(viewport());
  FOwner->PaintCells(painter, event->rect());
}

void TThumbGridArea::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  FOwner->ViewportResized();
}

// Moving the existing pixels, as Qt views often do, would need the row count turned into pixels
// and would drag the fixed rows along. A full repaint is cheap because the item pictures are
// cached.
void TThumbGridArea::scrollContentsBy(int, int) { viewport()->update(); }

void TThumbGridArea::mousePressEvent(QMouseEvent *event) {
  setFocus(Qt::MouseFocusReason);
  int row = 0, column = 0;
  if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
    if (CellAt(event->position().toPoint(), row, column) && row >= FOwner->FLayout.FixedRows) {
      bool selected = FOwner->IsSelected(ThumbItemAt(FOwner->FLayout, row, column, FOwner->Count()));
      // A right click on a selected item keeps the selection for its menu.
      if (!(event->button() == Qt::RightButton && selected))
        FOwner->ClickCell(row, column, event->modifiers() & Qt::ControlModifier,
                          event->modifiers() & Qt::ShiftModifier);
    }
  }
  // A press only arms a drag; mouseMoveEvent starts it once the pointer has gone far enough, so a
  // slightly shaky click stays a click.
  FPressed = event->button() == Qt::LeftButton;
  FPressAt = event->position().toPoint();
}

void TThumbGridArea::mouseMoveEvent(QMouseEvent *event) {
  if (!FPressed || !(event->buttons() & Qt::LeftButton)) return;
  // The distance is horizontal plus vertical: with a limit of 10, a move by 6 and 5 counts as 11
  // and starts the drag.
  if ((event->position().toPoint() - FPressAt).manhattanLength() < QApplication::startDragDistance()) return;
  // Disarmed before the callback, so one press starts at most one drag even if the drag swallows
  // the release event.
  FPressed = false;
  if (FOwner->GetSelectedCount() > 0 && FOwner->OnStartDrag) FOwner->OnStartDrag(FOwner);
}

void TThumbGridArea::mouseReleaseEvent(QMouseEvent *) { FPressed = false; }

void TThumbGridArea::mouseDoubleClickEvent(QMouseEvent *event) {
  int row = 0, column = 0;
  if (!CellAt(event->position().toPoint(), row, column)) return;
  // The index is negative for a cell without an item, so a double click there does nothing.
  int index = ThumbItemAt(FOwner->FLayout, row, column, FOwner->Count());
  if (index >= 0 && FOwner->OnDoubleClick) FOwner->OnDoubleClick(FOwner, index);
}

void TThumbGridArea::keyPressEvent(QKeyEvent *event) {
  bool shift = event->modifiers() & Qt::ShiftModifier;
  switch (event->key()) {
  case Qt::Key_Left: FOwner->KeyMove(TThumbKey::Left, shift); break;
  case Qt::Key_Right: FOwner->KeyMove(TThumbKey::Right, shift); break;
  case Qt::Key_Up: FOwner->KeyMove(TThumbKey::Up, shift); break;
  case Qt::Key_Down: FOwner->KeyMove(TThumbKey::Down, shift); break;
  // Other keys go to the base class, which scrolls on the page keys and ignores what it does not
  // know, so that parents can handle it. Returning here skips the accept below, which would hide
  // such keys from them.
  default: QAbstractScrollArea::keyPressEvent(event); return;
  }
  event->accept();
}

// ---------------------------------------------------------------- the grid

TFrameThumbGrid::TFrameThumbGrid(QWidget *parent) : QWidget(parent) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The area must exist before DoLayout, which reads its viewport width. Virtual calls made during
  // this constructor still reach the base class, so a derived list has to lay out again in its own
  // constructor.
  FGrid = new TThumbGridArea(this);
  layout->addWidget(FGrid);
  FFont = font();
  MeasureTextHeight();
  DoLayout();
}

TFrameThumbGrid::~TFrameThumbGrid() = default;

void TFrameThumbGrid::SetItemFont(const QFont &font) {
  FFont = font;
  MeasureTextHeight();
  // Reloads the items too, because the list measures its column widths with this font.
  DoLayout();
}

void TFrameThumbGrid::SetMinTextHeight(int height) {
  FMinTextHeight = std::max(0, height);
  MeasureTextHeight();
  DoLayout(false);
}

void TFrameThumbGrid::MeasureTextHeight() {
  // The larger of the font height and the minimum wins, so call this after changing either and
  // before DoLayout.
  FTextHeight = std::max(QFontMetrics(FFont).height(), FMinTextHeight);
}

void TFrameThumbGrid::SetViewMode(int mode) {
  // Any value other than tgList counts as tgThumbs.
  FMode = mode == tgList ? tgList : tgThumbs;
  DoLayout(false);
}

void TFrameThumbGrid::SetCellWidth(int width) {
  width = std::max(1, width);
  if (width == FCellWidth) return;
  FCellWidth = width;
  DoLayout(false);
}

void TFrameThumbGrid::ViewportResized() {
  // The handler runs first because it may change the cell width. The trial layout below then uses
  // the new settings, and if the handler already laid out, it finds nothing left to change.
  if (OnResize) OnResize(this);
  TThumbLayout l = LayoutThumbGrid(FMode, FGrid->viewport()->width(), FCellWidth, FSpacing, FThumbHeight,
                                   FTextHeight, Count());
  // Same columns, rows and column width: the cached pictures remain usable and only the scroll
  // ranges follow the new size.
  if (l.Columns == FLayout.Columns && l.Rows == FLayout.Rows && l.ColumnWidth == FLayout.ColumnWidth) {
    FGrid->UpdateScrollBars();
    Repaint();
  } else {
    DoLayout(false);
  }
}

void TFrameThumbGrid::SetAppearance(int mode, int cellWidth, int fontSize, int thumbHeight) {
  FMode = mode == tgList ? tgList : tgThumbs;
  FCellWidth = std::max(1, cellWidth);
  FThumbHeight = std::max(0, thumbHeight);
  // A size of zero or less keeps the present font size.
  if (fontSize > 0) FFont.setPointSize(fontSize);
  MeasureTextHeight();
  DoLayout();
}

// Computes the layout and drops every picture; with reload it also fetches and measures the item
// texts again. The scroll bars come last because the loaded texts can change the content width.
void TFrameThumbGrid::DoLayout(bool reload) {
  FLayout = LayoutThumbGrid(FMode, FGrid->viewport()->width(), FCellWidth, FSpacing, FThumbHeight, FTextHeight,
                            Count());
  DropAllCaches();
  // The texts and measures of the items do not depend on the size.
  if (reload) LoadItems();
  FGrid->UpdateScrollBars();
  Repaint();
}

void TFrameThumbGrid::LoadItems() {
  // Per-item storage is sized first, since the list's UpdateItem ignores an index outside it. The
  // -1 below stands for all items rather than one.
  PrepareItems(Count());
  for (int i = 0; i < Count(); ++i) UpdateItem(i, FItems[i].second);
  // Changed column widths only change the pictures, which are dropped anyway.
  ItemsUpdated(-1);
}

void TFrameThumbGrid::DropCache(int index) {
  // Only the flag is cleared; the pixmap stays, and RenderItem draws into it again if the size
  // still fits.
  if (index >= 0 && index < static_cast<int>(FValid.size())) FValid[index] = 0;
}

void TFrameThumbGrid::DropAllCaches() {
  // Also brings both vectors to the number of items, which DrawCell relies on when it indexes
  // them. It must therefore run after each change of FItems and before the next paint.
  FBitmaps.assign(FItems.size(), QPixmap());
  FValid.assign(FItems.size(), 0);
}

void TFrameThumbGrid::Repaint() { FGrid->viewport()->update(); }

void TFrameThumbGrid::SetItems(const TNamedNodes &items) {
  // The selection is kept by index, not by name. An equal count leaves the same positions selected
  // even if other elements now stand there; a different count resets it.
  if (static_cast<int>(items.size()) != FSelection.Count()) FSelection.Reset(static_cast<int>(items.size()));
  FItems = items;
  DoLayout();
  // Reported even when the indexes are unchanged, because they may now refer to other elements.
  if (OnSelectionChanged) OnSelectionChanged(this);
}

// A linear search: of several items with the same name the first is found, and -1 means none.
int TFrameThumbGrid::IndexOf(const std::string &name) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[i].first == name) return i;
  return -1;
}

bool TFrameThumbGrid::RefreshItem(const std::string &name) { return RefreshIndex(IndexOf(name)); }

bool TFrameThumbGrid::RefreshIndex(int index) {
  if (index < 0 || index >= Count()) return false;
  DropCache(index);
  UpdateItem(index, FItems[index].second);
  // The columns are shared by all rows, so if this one item changed a width, every other picture
  // is out of date as well.
  if (ItemsUpdated(index)) {
    DropAllCaches();
    FGrid->UpdateScrollBars();
  }
  Repaint();
  return true;
}

// Reloads every item but keeps FLayout, for changes such as new columns that alter texts and
// widths only.
void TFrameThumbGrid::RefreshItem() {
  DropAllCaches();
  LoadItems();
  FGrid->UpdateScrollBars();
  Repaint();
}

// Closes one BeginSelectionUpdate; only the outermost call acts. If an inner pair ends with true
// and the outer one with false, the change stays pending until the outer end and is reported once.
void TFrameThumbGrid::EndSelectionUpdate(bool changed) {
  if (FSelUpdate > 0) --FSelUpdate;
  FSelPending |= changed;
  if (FSelUpdate > 0 || !FSelPending) return;
  // Cleared before the callback, so a handler that changes the selection gets its own report and
  // does not repeat this one.
  FSelPending = false;
  ApplySelectionChanges();
  if (OnSelectionChanged) OnSelectionChanged(this);
}

void TFrameThumbGrid::ApplySelectionChanges() {
  // Selection colours and the current-item frame are part of the cached picture, so just the items
  // whose state changed are rendered again.
  for (int i : FSelection.TakeChanged()) DropCache(i);
  Repaint();
}

// Clearing, selecting and making current are grouped into one notification. An unknown key leaves
// the selection cleared and does not scroll.
void TFrameThumbGrid::SelectObject(const std::string &key) {
  BeginSelectionUpdate();
  bool changed = FSelection.ClearSelection();
  int index = IndexOf(key);
  if (index >= 0) {
    changed |= FSelection.SetSelected(index, true);
    changed |= FSelection.SetCurrent(index);
  }
  EndSelectionUpdate(changed);
  if (index >= 0) ScrollToCurrent();
}

void TFrameThumbGrid::SetCurrent(int index) {
  // Only the upper bound is checked: a negative index passes through to the selection and means no
  // current item.
  if (index >= Count() || index == Current()) return;
  BeginSelectionUpdate();
  EndSelectionUpdate(FSelection.SetCurrent(index));
}

void TFrameThumbGrid::SelectAll() {
  BeginSelectionUpdate();
  EndSelectionUpdate(FSelection.SelectAll());
}

void TFrameThumbGrid::ClearSelection() {
  BeginSelectionUpdate();
  EndSelectionUpdate(FSelection.ClearSelection());
}

TNamedNodes TFrameThumbGrid::GetSelection() const {
  TNamedNodes out;
  // The nodes are pugixml handles, not copies of the elements, so the result must not be used once
  // an element has left the document.
  for (int i : FSelection.SelectedIndexes()) out.push_back(FItems[i]);
  return out;
}

pugi::xml_node TFrameThumbGrid::GetCurrentObject() const {
  int c = Current();
  // Without a current item the result is an empty node, which tests as false.
  return c >= 0 && c < Count() ? FItems[c].second : pugi::xml_node();
}

// Adds the item to the selection without clearing the others. If it was the current item, there is
// no current item afterwards.
void TFrameThumbGrid::MarkSelected(const std::string &name) {
  int index = IndexOf(name);
  if (index < 0) return;
  BeginSelectionUpdate();
  bool changed = FSelection.SetSelected(index, true);
  if (Current() == index) changed |= FSelection.SetCurrent(-1);
  EndSelectionUpdate(changed);
}

void TFrameThumbGrid::ClickCell(int row, int column, bool ctrl, bool shift) {
  BeginSelectionUpdate();
  EndSelectionUpdate(FSelection.Click(FLayout, row, column, ctrl, shift));
}

void TFrameThumbGrid::KeyMove(TThumbKey key, bool shift) {
  BeginSelectionUpdate();
  bool changed = FSelection.Key(FLayout, key, shift);
  EndSelectionUpdate(changed);
  if (changed) ScrollToCurrent();
}

void TFrameThumbGrid::ScrollToCurrent() {
  if (Current() < 0) return;
  int row = 0, column = 0;
  ThumbCellOf(FLayout, Current(), row, column);
  int top = FGrid->TopRow();
  // Scrolls only when the row is not fully in view, and then puts it at the top. With top row 4
  // and 10 visible rows, rows 4 to 13 stay put and row 14 becomes the top.
  if (row < top || row >= top + FGrid->VisibleRows()) FGrid->SetTopRow(row);
}

// Number of pictures rendered since the last call; reading it starts the count again, so it shows
// how much work the cache saved.
int TFrameThumbGrid::TakeRenderCount() {
  int n = FRenders;
  FRenders = 0;
  return n;
}

// ---------------------------------------------------------------- drawing

void TFrameThumbGrid::PaintCells(QPainter &painter, const QRect &area) {
  const QRect all = FGrid->viewport()->rect();
  painter.fillRect(area, FMode == tgThumbs ? palette().color(QPalette::Button) : palette().color(QPalette::Base));
  int cw = EffectiveColumnWidth(FLayout, FMode, ContentWidth());
  int hOffset = FGrid->horizontalScrollBar()->value();
  // Limits the work to the columns in the exposed area: width 100, offset 150 and an area from 0
  // to 249 give columns 1 to 3.
  int firstColumn = std::max(0, (area.left() + hOffset) / cw);
  int lastColumn = std::min(FLayout.Columns - 1, (area.right() + hOffset) / cw);
  painter.setFont(FFont);
  // Item rows below the fixed rows, then the fixed rows over them.
  int fixedHeight = FLayout.FixedRows * FLayout.RowHeight;
  int top = FGrid->TopRow();
  // One more than the whole rows that fit, for the row cut off at the bottom: 80 pixels with
  // height 30 give 2 + 1 = 3.
  int visible = (all.height() - fixedHeight) / FLayout.RowHeight + 1;
  painter.save();
  // Keeps item rows from painting over the fixed rows.
  painter.setClipRect(QRect(0, fixedHeight, all.width(), std::max(0, all.height() - fixedHeight)) & area);
  for (int row = top; row < std::min(FLayout.Rows, top + visible); ++row)
    for (int c = firstColumn; c <= lastColumn; ++c) {
      QRect r = FGrid->CellRect(row, c);
      if (r.intersects(area)) DrawCell(painter, row, c, r);
    }
  // Ends the clip, which would otherwise cut off the fixed rows drawn next.
  painter.restore();
  for (int row = 0; row < FLayout.FixedRows; ++row)
    for (int c = firstColumn; c <= lastColumn; ++c) DrawCell(painter, row, c, FGrid->CellRect(row, c));
}

void TFrameThumbGrid::DrawCell(QPainter &painter, int row, int column, const QRect &rect) {
  int index = ThumbItemAt(FLayout, row, column, Count());
  if (index >= 0) {
    // The size is compared as well as the flag, because the column can widen with its content
    // while the flag is still set.
    if (!FValid[index] || FBitmaps[index].size() != rect.size()) RenderItem(index, rect.size());
    painter.drawPixmap(rect.topLeft(), FBitmaps[index]);
    return;
  }
  bool header = row < FLayout.FixedRows;
  // No item here: either a header cell or a gap after the last item, which is just filled with the
  // background.
  painter.fillRect(rect, header || FMode == tgThumbs ? palette().color(QPalette::Button)
                                                     : palette().color(QPalette::Base));
  if (!header) return;
  painter.save();
  painter.setPen(palette().color(QPalette::ButtonText));
  if (OnDrawHeader) OnDrawHeader(this, painter, rect);
  else DrawHeader(painter, rect);
  painter.restore();
  painter.setPen(Qt::black);
  painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
}

void TFrameThumbGrid::RenderItem(int index, const QSize &size) {
  QPixmap &bitmap = FBitmaps[index];
  if (bitmap.size() != size) bitmap = QPixmap(size);
  bool selected = FSelection.IsSelected(index);
  QPainter p(&bitmap);
  p.setFont(FFont);
  QRect rect(QPoint(0, 0), size);
  p.fillRect(rect, palette().color(selected ? QPalette::Highlight : QPalette::Base));
  p.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
  pugi::xml_node object = FItems[index].second;
  if (FMode == tgThumbs) {
    // Text sits at the bottom, picture above it. In a cell of 100 by 120 with text height 14 and
    // spacing 4, the text covers y 103 to 118 and the picture x 4 to 95, y 0 to 101.
    QRect text(rect.left(), rect.bottom() - FTextHeight - 2, rect.width(), FTextHeight + 2);
    p.drawText(text, Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(FItems[index].first));
    if (OnDrawThumb) {
      QRect thumb = rect.adjusted(FSpacing, 0, -FSpacing, -(FSpacing + FTextHeight));
      p.save();
      OnDrawThumb(this, p, object, thumb);
      p.restore();
    }
  } else if (OnDrawThumb) {
    OnDrawThumb(this, p, object, rect);
  } else {
    DrawThumb(p, index, rect);
  }
  if (index == Current()) {
    QPen pen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // An outline drawn by Qt reaches one pixel beyond the rectangle's width and height; without
    // the -1 its right and bottom lines would fall outside the pixmap.
    p.drawRect(rect.adjusted(0, 0, -1, -1));
  }
  FValid[index] = 1;
  ++FRenders;
}

void TFrameThumbGrid::DrawThumb(QPainter &painter, int index, const QRect &rect) {
  painter.drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                   QString::fromStdString(FItems[index].first));
}

void TFrameThumbGrid::DrawHeader(QPainter &, const QRect &) {}

// ---------------------------------------------------------------- the multi-column list

TFrameTheList::TFrameTheList(QWidget *parent) : TFrameThumbGrid(parent) {
  // Virtual calls now reach this class, so the items are laid out with its columns. The font set
  // below replaces the size given here.
  SetAppearance(tgList, 100, 10, 15);
  QFont f("Arial");
  f.setPointSize(9);
  SetItemFont(f);
}

void TFrameTheList::SetColumns(const std::vector<std::string> &titles) {
  FColumns.SetTitles(titles);
  RefreshItem();
}

void TFrameTheList::PrepareItems(int count) {
  FCells.assign(count, {});
  FColumns.SetItemCount(count);
}

void TFrameTheList::UpdateItem(int index, pugi::xml_node object) {
  if (index < 0 || index >= static_cast<int>(FCells.size())) return;
  std::vector<std::string> &cells = FCells[index];
  cells.assign(FColumns.Count(), std::string());
  // The callback gets the highest column index, 2 for three columns, and a row of empty strings to
  // fill.
  if (OnCellTexts && FColumns.Count() > 0) OnCellTexts(this, object, FColumns.Count() - 1, cells);
  // The callback may have changed the length; measuring and drawing expect one text per column.
  cells.resize(FColumns.Count());
  QFontMetrics metrics(ItemFont());
  auto measure = [&metrics](const std::string &t) { return TextWidth(metrics, t); };
  auto measureState = [&metrics](const std::string &t) {
    int code = 0;
    // The cell holds a number but shows the state's name, so the name is measured. The extra 4
    // pixels leave room for the coloured box.
    return TextWidth(metrics, ParseIntText(t, code) ? LiveStateName(code) : t) + 4;
  };
  FColumns.MeasureItem(index, cells, measure, measureState, GliphWidth());
}

bool TFrameTheList::ItemsUpdated(int) {
  QFontMetrics metrics(ItemFont());
  return FColumns.Fit([&metrics](const std::string &t) { return TextWidth(metrics, t); });
}

QPixmap TFrameTheList::Gliph(int index) {
  static QPixmap pictures[kGliphCount];
  if (index < 0 || index >= kGliphCount) return QPixmap();
  QPixmap &pm = pictures[index];
  // Drawn on first use, because a QPixmap needs the running application, and then shared by all
  // lists.
  if (pm.isNull()) {
    pm = QPixmap(kGliphSize, kGliphSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(0, 0, 128));
    if (index == 0) {
      p.setBrush(QColor(255, 255, 200));
      p.drawRect(1, 3, 11, 8);
    } else {
      p.setBrush(QColor(200, 230, 255));
      p.drawRect(1, 2, 11, 10);
      p.drawRect(3, 4, 7, 6);
    }
  }
  return pm;
}

void TFrameTheList::SetGliphs(std::vector<QPixmap> images) {
  FGliphs = std::move(images);
  int tallest = 0;
  for (const QPixmap &pm : FGliphs) tallest = std::max(tallest, pm.height());
  // The row is the text height plus 2; a picture may fill it.
  SetMinTextHeight(tallest > 0 ? tallest - 2 : 0);
  // The layout above does not reload the items, but the picture width enters the column measures.
  RefreshItem();
}

int TFrameTheList::GliphCount() const {
  return FGliphs.empty() ? kGliphCount : static_cast<int>(FGliphs.size());
}

QPixmap TFrameTheList::GliphAt(int index) const {
  if (FGliphs.empty()) return Gliph(index);
  if (index < 0 || index >= static_cast<int>(FGliphs.size())) return QPixmap();
  return FGliphs[static_cast<size_t>(index)];
}

// The widest picture decides, so that each of them fits the column.
int TFrameTheList::GliphWidth() const {
  if (FGliphs.empty()) return kGliphSize;
  int widest = 0;
  for (const QPixmap &pm : FGliphs) widest = std::max(widest, pm.width());
  return widest;
}

void TFrameTheList::DrawThumb(QPainter &painter, int index, const QRect &rect) {
  if (index < 0 || index >= static_cast<int>(FCells.size())) return;
  const std::vector<std::string> &cells = FCells[index];
  for (int c = 0; c < FColumns.Count() && c < static_cast<int>(cells.size()); ++c) {
    QRect cell = ColumnTextRect(rect, c);
    int x = cell.left();
    const std::string &text = cells[c];
    if (c == FColumns.StateColumn()) {
      int code = 0;
      if (!ParseIntText(text, code)) {
        painter.drawText(cell, Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(text));
        continue;
      }
      // A state the table does not hold is drawn in the "not found" colours.
      bool known = IsStateColorIndex(code);
      // The check also guards the table lookups against a code outside the tables.
      QColor back = ToQColor(known ? StateBackColors[code] : LiveNotFoundColor);
      QColor fore = known ? ToQColor(StateFontColors[code]) : QColor(Qt::black);
      painter.save();
      // One pixel is left free above and below, so the boxes of neighbouring rows do not touch.
      painter.fillRect(QRect(x - 1, rect.top() + 1, FColumns.Width(c) + 1, rect.height() - 2), back);
      painter.setPen(fore);
      painter.drawText(cell, Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(LiveStateName(code)));
      painter.restore();
    } else if (c == 0 && FColumns.PictureColumn()) {
      int image = 0;
      if (ParseIntText(text, image) && image >= 0 && image < GliphCount()) {
        const QPixmap pm = GliphAt(image);
        // Centred vertically: a picture of 12 in a row of 18 starts 3 pixels down.
        painter.drawPixmap(x - 1, rect.top() + (rect.height() - pm.height()) / 2, pm);
      } else {
        // Logged once per rendering, not per paint, because the finished picture is cached.
        Dbg().Log("Invalid Gliph Index " + text);
      }
    } else {
      painter.drawText(cell, Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(text));
    }
  }
}

// Used for both rows and header, which keeps the titles above their cells. Offset 60 and width 40
// give text from 62 up to 100 plus the column gap.
QRect TFrameTheList::ColumnTextRect(const QRect &row, int column) const {
  return QRect(row.left() + FColumns.Offset(column) + 2, row.top() + 2,
               FColumns.Width(column) + TListColumns::kColumnGap - 2, row.height() - 2);
}

void TFrameTheList::DrawHeader(QPainter &painter, const QRect &rect) {
  // The rectangle already includes the horizontal scroll offset, so the titles move sideways with
  // the cells.
  for (int c = 0; c < FColumns.Count(); ++c)
    painter.drawText(ColumnTextRect(rect, c), Qt::AlignLeft | Qt::AlignTop,
                     QString::fromStdString(FColumns.Titles()[c]));
}
