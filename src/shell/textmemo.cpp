/*
 * Edits and paints one UTF-8 text held in FLines. Positions are byte offsets, turned into columns
 * for drawing and hit testing and into QString where Qt needs it. Keys, mouse, clipboard and input
 * method end in a cursor move or in Edit, which replaces a byte range. FCursor and FAnchor enclose
 * the selection in either order, and equal values mean none. The vertical scroll bar counts lines
 * while the horizontal one counts pixels, so the two enter the geometry differently.
 */
#include "textmemo.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

namespace {

QString FromUtf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

} // namespace

// The viewport fills its own background from the palette, which is why paintEvent draws none.
TTextMemo::TTextMemo(QWidget *parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  UpdateMetrics();
}

// The width of one M serves as the cell for every column, so the geometry holds only for a
// fixed-pitch font. Both sizes are kept at 1 or more because they are used as divisors. The line
// height is rounded up to whole pixels: a spacing of 15.2 gives rows of 16.
void TTextMemo::UpdateMetrics() {
  QFontMetricsF fm(font());
  FCharWidth = std::max<qreal>(1, fm.horizontalAdvance(QLatin1Char('M')));
  FLineHeight = std::max<qreal>(1, std::ceil(fm.lineSpacing()));
  FAscent = fm.ascent();
  UpdateScrollBars();
  viewport()->update();
}

void TTextMemo::changeEvent(QEvent *event) {
  if (event->type() == QEvent::FontChange) UpdateMetrics();
  QAbstractScrollArea::changeEvent(event);
}

// ---------------------------------------------------------------- text

void TTextMemo::SetText(std::string text) {
  FLines.SetText(std::move(text));
  // The old offsets could lie beyond the end of the new text.
  FCursor = FAnchor = 0;
  FHasGoal = false;
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  UpdateScrollBars();
  viewport()->update();
  emit textChanged();
}

QString TTextMemo::toPlainText() const { return FromUtf8(FLines.Text()); }

void TTextMemo::setPlainText(const QString &text) { SetText(text.toStdString()); }

void TTextMemo::insertPlainText(const QString &text) { InsertText(text.toStdString()); }

// Without a selection both ends are equal and this is a plain insertion. FReadOnly is not checked
// here: the input handlers do that beforehand, so program code can still insert into a read-only
// memo.
void TTextMemo::InsertText(std::string_view text) {
  const size_t from = std::min(FCursor, FAnchor), to = std::max(FCursor, FAnchor);
  Edit(from, to, text);
}

std::string TTextMemo::SelectedText() const {
  const size_t from = std::min(FCursor, FAnchor), to = std::max(FCursor, FAnchor);
  return FLines.Text().substr(from, to - from);
}

// Replaces the bytes from "from" up to, not including, "to"; the offset returned by Replace
// becomes cursor and anchor, so no selection remains. The scroll ranges must be updated before the
// cursor is scrolled into view, because a scroll bar clamps its value to its range: a new last
// line could not be reached under the old maximum. The signal comes last, when listeners see a
// consistent state.
void TTextMemo::Edit(size_t from, size_t to, std::string_view text) {
  FCursor = FAnchor = FLines.Replace(from, to, text);
  FHasGoal = false;
  UpdateScrollBars();
  EnsureCursorVisible();
  viewport()->update();
  emit textChanged();
}

void TTextMemo::DeleteSelection() {
  if (HasSelection()) Edit(std::min(FCursor, FAnchor), std::max(FCursor, FAnchor), {});
}

// The view stays where it is, although the cursor goes to the end of the text.
void TTextMemo::selectAll() {
  FAnchor = 0;
  FCursor = FLines.Size();
  viewport()->update();
}

// Without a selection the clipboard keeps its content.
void TTextMemo::copy() const {
  if (HasSelection()) QApplication::clipboard()->setText(FromUtf8(SelectedText()));
}

void TTextMemo::cut() {
  if (FReadOnly || !HasSelection()) return;
  copy();
  DeleteSelection();
}

void TTextMemo::paste() {
  if (FReadOnly) return;
  const QString text = QApplication::clipboard()->text();
  // An empty clipboard text must not reach the insertion, which would delete the selection.
  if (!text.isEmpty()) insertPlainText(text);
}

// ---------------------------------------------------------------- cursor

void TTextMemo::SetCursorOffset(size_t offset, bool keepAnchor) {
  // An offset past the end becomes the end. The loop below steps back over UTF-8 continuation
  // bytes, whose top bits are 10: in the bytes 61 c3 a9, offset 2 falls on a9 and becomes 1, where
  // the two-byte character starts.
  offset = std::min(offset, FLines.Size());
  // Onto a character boundary.
  const std::string &text = FLines.Text();
  while (offset > 0 && offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xc0) == 0x80) --offset;
  FCursor = offset;
  if (!keepAnchor) FAnchor = offset;
  EnsureCursorVisible();
  viewport()->update();
}

// Meaningful only after moveCursor has set FGoalColumn.
size_t TTextMemo::OffsetInLine(size_t line) const {
  return FLines.LineStart(line) + TTextLines::OffsetOfColumn(FLines.Line(line), FGoalColumn);
}

// The first Up or Down stores the column in FGoalColumn and later ones reuse it: from column 10,
// moving down through a 3-column line into a long one ends at column 10 again. Other moves drop
// the goal. It is a column and not a byte count, since tabs and multi-byte characters make the two
// differ between lines.
void TTextMemo::moveCursor(QTextCursor::MoveOperation operation, QTextCursor::MoveMode mode) {
  const bool keep = mode == QTextCursor::KeepAnchor;
  const size_t line = FLines.LineOf(FCursor);
  const bool vertical = operation == QTextCursor::Up || operation == QTextCursor::Down;
  if (vertical && !FHasGoal) {
    FGoalColumn = TTextLines::ColumnOf(FLines.Line(line), FCursor - FLines.LineStart(line));
    FHasGoal = true;
  }
  size_t to = FCursor;
  switch (operation) {
  case QTextCursor::Start: to = 0; break;
  case QTextCursor::End: to = FLines.Size(); break;
  case QTextCursor::StartOfLine:
  case QTextCursor::StartOfBlock: to = FLines.LineStart(line); break;
  case QTextCursor::EndOfLine:
  case QTextCursor::EndOfBlock: to = FLines.LineEnd(line); break;
  case QTextCursor::Left:
  case QTextCursor::PreviousCharacter: to = FLines.PrevChar(FCursor); break;
  case QTextCursor::Right:
  case QTextCursor::NextCharacter: to = FLines.NextChar(FCursor); break;
  case QTextCursor::WordLeft:
  case QTextCursor::PreviousWord: to = FLines.WordLeft(FCursor); break;
  case QTextCursor::WordRight:
  case QTextCursor::NextWord: to = FLines.WordRight(FCursor); break;
  // Up on the first line goes to the start of the text, Down on the last line to its end.
  case QTextCursor::Up: to = line > 0 ? OffsetInLine(line - 1) : 0; break;
  case QTextCursor::Down: to = line + 1 < FLines.LineCount() ? OffsetInLine(line + 1) : FLines.Size(); break;
  // Other operations leave cursor, anchor and goal column untouched.
  default: return;
  }
  FCursor = to;
  if (!keep) FAnchor = to;
  if (!vertical) FHasGoal = false;
  EnsureCursorVisible();
  viewport()->update();
}

// ---------------------------------------------------------------- geometry

int TTextMemo::FirstVisibleLine() const { return verticalScrollBar()->value(); }

// The vertical maximum is the top line that still fills the view: a height of 160 with rows of 16
// shows 10 lines, so 25 lines give a range of 0 to 15.
void TTextMemo::UpdateScrollBars() {
  const int rows = std::max(1, static_cast<int>(viewport()->height() / FLineHeight));
  const int lines = static_cast<int>(std::min<size_t>(FLines.LineCount(), INT_MAX));
  QScrollBar *v = verticalScrollBar();
  v->setRange(0, std::max(0, lines - rows));
  v->setPageStep(rows);
  v->setSingleStep(1);
  QScrollBar *h = horizontalScrollBar();
  // One extra cell leaves room for the cursor behind the longest line. With 80 columns of 8 pixels
  // the width is 81 * 8 + 8 = 656, and a viewport of 400 gives a maximum of 256. The cap at half
  // of INT_MAX keeps sums with the scroll value within int.
  const double width = static_cast<double>(FLines.LongestLine() + 1) * FCharWidth + 2 * Margin;
  h->setRange(0, static_cast<int>(std::clamp(width - viewport()->width(), 0.0, double(INT_MAX / 2))));
  h->setPageStep(std::max(1, viewport()->width()));
  h->setSingleStep(std::max(1, static_cast<int>(FCharWidth)));
}

void TTextMemo::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

// In viewport coordinates, and outside the viewport when the cursor is scrolled away. Painting and
// the input method share it. Unscrolled, column 3 at 8 pixels per cell is at x = 4 + 24 = 28.
QRectF TTextMemo::CursorRect() const {
  const size_t line = FLines.LineOf(FCursor);
  const size_t column = TTextLines::ColumnOf(FLines.Line(line), FCursor - FLines.LineStart(line));
  const qreal x = Margin + static_cast<qreal>(column) * FCharWidth - horizontalScrollBar()->value();
  const qreal y = (static_cast<qreal>(line) - FirstVisibleLine()) * FLineHeight;
  return QRectF(x, y, 1, FLineHeight);
}

void TTextMemo::EnsureCursorVisible() {
  const size_t line = FLines.LineOf(FCursor);
  const int rows = std::max(1, static_cast<int>(viewport()->height() / FLineHeight));
  QScrollBar *v = verticalScrollBar();
  if (static_cast<qint64>(line) < v->value())
    v->setValue(static_cast<int>(line));
  else if (static_cast<qint64>(line) >= qint64(v->value()) + rows)
    v->setValue(static_cast<int>(line) - rows + 1);
  const size_t column = TTextLines::ColumnOf(FLines.Line(line), FCursor - FLines.LineStart(line));
  const int x = static_cast<int>(static_cast<qreal>(column) * FCharWidth);
  QScrollBar *h = horizontalScrollBar();
  const int w = viewport()->width() - 2 * Margin;
  // Sideways the view jumps a quarter of its width further than needed, so that typing on does not
  // scroll at every character. With w = 400, cells of 8 and no scroll, x = 400 exceeds 392 and the
  // value becomes 100, which leaves the cursor 300 pixels into the view.
  if (x < h->value())
    h->setValue(std::max(0, x - w / 4));
  else if (x > h->value() + w - static_cast<int>(FCharWidth))
    h->setValue(x - w + w / 4);
}

// Points above the text give offset 0, points below it the end.
size_t TTextMemo::OffsetAt(const QPoint &pos) const {
  const qint64 row = static_cast<qint64>(std::floor(pos.y() / FLineHeight)) + FirstVisibleLine();
  if (row < 0) return 0;
  if (static_cast<size_t>(row) >= FLines.LineCount()) return FLines.Size();
  const auto line = static_cast<size_t>(row);
  // Unscrolled with cells of 8, pixel 22 gives x = 18 and column 2, while pixel 25 gives x = 21
  // and column 3.
  const qreal x = pos.x() - Margin + horizontalScrollBar()->value();
  // The column boundary nearest to the point.
  const auto column = static_cast<size_t>(std::max<qreal>(0, std::floor(x / FCharWidth + 0.5)));
  return FLines.LineStart(line) + TTextLines::OffsetOfColumn(FLines.Line(line), column);
}

// ---------------------------------------------------------------- painting

void TTextMemo::paintEvent(QPaintEvent *) {
  QPainter p(viewport());
  p.setFont(font());
  const int first = FirstVisibleLine();
  // The extra rows cover a line cut off at the lower edge.
  const int rows = static_cast<int>(viewport()->height() / FLineHeight) + 2;
  const int scrollX = horizontalScrollBar()->value();
  // Only the columns in view are drawn of a long line.
  const auto firstColumn = static_cast<size_t>(std::max(0, static_cast<int>(scrollX / FCharWidth) - 1));
  // The surplus covers the column taken before the view and cells cut off at either edge. At
  // scroll 80 with cells of 8, drawing starts at column 9, whose right half still shows because of
  // the margin.
  const auto columns = static_cast<size_t>(viewport()->width() / FCharWidth) + 3;
  const size_t selFrom = std::min(FCursor, FAnchor), selTo = std::max(FCursor, FAnchor);
  const QPalette &pal = palette();
  for (int r = 0; r < rows; ++r) {
    const size_t line = static_cast<size_t>(first) + static_cast<size_t>(r);
    if (line >= FLines.LineCount()) break;
    const qreal y = r * FLineHeight;
    const std::string_view text = FLines.Line(line);
    const size_t start = FLines.LineStart(line);
    // Both comparisons include the line's ends, so an empty line inside a selection, or one
    // selected only from its end, still gets its line end cell. The offsets a and b are the
    // selection clipped to this line.
    if (selFrom != selTo && selFrom <= start + text.size() && selTo >= start) {
      const size_t a = std::max(selFrom, start) - start, b = std::min(selTo, start + text.size()) - start;
      qreal x1 = static_cast<qreal>(TTextLines::ColumnOf(text, a)) * FCharWidth;
      qreal x2 = static_cast<qreal>(TTextLines::ColumnOf(text, b)) * FCharWidth;
      // A selected line end shows as one more cell.
      if (selTo > start + text.size()) x2 += FCharWidth;
      p.fillRect(QRectF(Margin + x1 - scrollX, y, x2 - x1, FLineHeight), pal.brush(QPalette::Highlight));
    }
    const std::string shown = TTextLines::Expanded(text);
    // Expanded text is one column per character; find the first column's byte.
    const size_t from = TTextLines::OffsetOfColumn(shown, firstColumn);
    const size_t to = TTextLines::OffsetOfColumn(shown, firstColumn + columns);
    // Nothing to draw for an empty line or one that ends left of the view; its highlight is
    // already painted.
    if (from >= to) continue;
    const qreal x = Margin + static_cast<qreal>(TTextLines::ColumnOf(shown, from)) * FCharWidth - scrollX;
    p.setPen(pal.color(QPalette::Text));
    p.drawText(QPointF(x, y + FAscent), FromUtf8(std::string_view(shown).substr(from, to - from)));
    if (selFrom != selTo && selFrom <= start + text.size() && selTo >= start) {
      // Selected characters again in the highlighted text colour.
      const size_t a = std::max(selFrom, start) - start, b = std::min(selTo, start + text.size()) - start;
      // Byte offsets in the stored line and the expanded one differ after a tab, so the ends go
      // through columns, which both share, and are then clipped to the part that was drawn.
      const size_t ca = TTextLines::ColumnOf(text, a), cb = TTextLines::ColumnOf(text, b);
      const size_t sa = std::max(TTextLines::OffsetOfColumn(shown, ca), from);
      const size_t sb = std::min(TTextLines::OffsetOfColumn(shown, cb), to);
      if (sa < sb) {
        p.setPen(pal.color(QPalette::HighlightedText));
        const qreal sx = Margin + static_cast<qreal>(TTextLines::ColumnOf(shown, sa)) * FCharWidth - scrollX;
        p.drawText(QPointF(sx, y + FAscent), FromUtf8(std::string_view(shown).substr(sa, sb - sa)));
      }
    }
  }
  // Painted last, on top of text and highlight.
  if (hasFocus() && !FReadOnly) p.fillRect(CursorRect(), pal.color(QPalette::Text));
}

// ---------------------------------------------------------------- input

bool TTextMemo::EditingKey(QKeyEvent *key) const {
  // Has to agree with keyPressEvent: a key claimed here is kept from the window's shortcuts and
  // arrives as a key press. Copy and Select All are claimed even when read-only.
  if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) return true;
  if (!FReadOnly && (key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Paste))) return true;
  // Shift and the keypad flag are ignored, so Ctrl+Shift+Left counts as Ctrl+Left. Alt stays in,
  // which leaves Alt+Left to the window.
  const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
  switch (key->key()) {
  case Qt::Key_Left:
  case Qt::Key_Right:
  case Qt::Key_Up:
  case Qt::Key_Down:
  case Qt::Key_Home:
  case Qt::Key_End:
  case Qt::Key_PageUp:
  case Qt::Key_PageDown: return mods == Qt::NoModifier || mods == Qt::ControlModifier;
  case Qt::Key_Backspace:
  case Qt::Key_Delete:
  case Qt::Key_Return:
  case Qt::Key_Enter:
  case Qt::Key_Tab: return !FReadOnly && mods == Qt::NoModifier;
  default: break;
  }
  const QString text = key->text();
  return !FReadOnly && !text.isEmpty() && text.at(0).isPrint() && !(mods & (Qt::ControlModifier | Qt::MetaModifier));
}

// Tab has to be caught here because QWidget's own event handling would move the focus before
// keyPressEvent is reached. In a read-only memo it still moves the focus.
bool TTextMemo::event(QEvent *event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // Keys the editor handles are not the window's shortcuts.
    if (EditingKey(static_cast<QKeyEvent *>(event))) {
      event->accept();
      return true;
    }
  } else if (event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    // Tabs are text here, not a move of the focus.
    if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier && !FReadOnly) {
      keyPressEvent(key);
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

// The order matters: clipboard keys and cursor moves come first and work in a read-only memo too,
// then read-only leaves for the base class, and everything after that changes text.
void TTextMemo::keyPressEvent(QKeyEvent *event) {
  if (event->matches(QKeySequence::SelectAll)) return selectAll();
  if (event->matches(QKeySequence::Copy)) return copy();
  if (event->matches(QKeySequence::Cut)) return cut();
  if (event->matches(QKeySequence::Paste)) return paste();
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const QTextCursor::MoveMode mode = shift ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
  const int rows = std::max(1, static_cast<int>(viewport()->height() / FLineHeight));
  switch (event->key()) {
  case Qt::Key_Left: return moveCursor(ctrl ? QTextCursor::WordLeft : QTextCursor::Left, mode);
  case Qt::Key_Right: return moveCursor(ctrl ? QTextCursor::WordRight : QTextCursor::Right, mode);
  case Qt::Key_Up: return moveCursor(QTextCursor::Up, mode);
  case Qt::Key_Down: return moveCursor(QTextCursor::Down, mode);
  case Qt::Key_Home: return moveCursor(ctrl ? QTextCursor::Start : QTextCursor::StartOfLine, mode);
  case Qt::Key_End: return moveCursor(ctrl ? QTextCursor::End : QTextCursor::EndOfLine, mode);
  case Qt::Key_PageUp:
  case Qt::Key_PageDown: {
    const auto op = event->key() == Qt::Key_PageUp ? QTextCursor::Up : QTextCursor::Down;
    // A page is made of single line moves, so the goal column is kept and the cursor stops at the
    // ends of the text.
    for (int i = 0; i < rows; ++i) moveCursor(op, mode);
    return;
  }
  default: break;
  }
  if (FReadOnly) return QAbstractScrollArea::keyPressEvent(event);
  switch (event->key()) {
  // A selection is deleted as a whole; otherwise the range runs from PrevChar, which removes all
  // bytes of a multi-byte character. At offset 0 nothing happens and no signal is sent.
  case Qt::Key_Backspace:
    if (HasSelection())
      DeleteSelection();
    else if (FCursor > 0)
      Edit(FLines.PrevChar(FCursor), FCursor, {});
    return;
  case Qt::Key_Delete:
    if (HasSelection())
      DeleteSelection();
    else if (FCursor < FLines.Size())
      Edit(FCursor, FLines.NextChar(FCursor), {});
    return;
  case Qt::Key_Return:
  case Qt::Key_Enter: return InsertText("\n");
  case Qt::Key_Tab: return InsertText("\t");
  default: break;
  }
  const QString text = event->text();
  // Keys whose text is not printable, such as Escape, go on to the base class.
  if (!text.isEmpty() && text.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
    return insertPlainText(text);
  QAbstractScrollArea::keyPressEvent(event);
}

// Only committed text is inserted; text still being composed is not shown.
void TTextMemo::inputMethodEvent(QInputMethodEvent *event) {
  if (!FReadOnly && !event->commitString().isEmpty()) insertPlainText(event->commitString());
  event->accept();
}

// Reporting ImEnabled as false keeps input methods off a read-only memo.
QVariant TTextMemo::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (query == Qt::ImCursorRectangle) return CursorRect().toRect();
  if (query == Qt::ImEnabled) return !FReadOnly;
  return QAbstractScrollArea::inputMethodQuery(query);
}

void TTextMemo::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  // A click sets a new column, so the next Up or Down must not return to the old one.
  FHasGoal = false;
  SetCursorOffset(OffsetAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void TTextMemo::mouseMoveEvent(QMouseEvent *event) {
  // Move events report held buttons in buttons(); their button() is empty.
  if (event->buttons() & Qt::LeftButton) SetCursorOffset(OffsetAt(event->position().toPoint()), true);
}

// The anchor goes to the word's start and the cursor to its end, so a drag or Shift+click
// afterwards extends from the start.
void TTextMemo::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  auto [from, to] = FLines.WordAt(OffsetAt(event->position().toPoint()));
  FAnchor = from;
  FCursor = to;
  viewport()->update();
}

// The cursor bar shows only with the focus, so gaining or losing it needs a repaint.
void TTextMemo::focusInEvent(QFocusEvent *event) {
  viewport()->update();
  QAbstractScrollArea::focusInEvent(event);
}

void TTextMemo::focusOutEvent(QFocusEvent *event) {
  viewport()->update();
  QAbstractScrollArea::focusOutEvent(event);
}

// The menu lives on the stack; exec returns once it is closed. What is enabled is decided once,
// before it opens.
void TTextMemo::contextMenuEvent(QContextMenuEvent *event) {
  QMenu menu(this);
  QAction *cutAction = menu.addAction(tr("Cu&t"), this, [this] { cut(); });
  QAction *copyAction = menu.addAction(tr("&Copy"), this, [this] { copy(); });
  QAction *pasteAction = menu.addAction(tr("&Paste"), this, [this] { paste(); });
  menu.addSeparator();
  menu.addAction(tr("Select All"), this, [this] { selectAll(); });
  cutAction->setEnabled(!FReadOnly && HasSelection());
  copyAction->setEnabled(HasSelection());
  pasteAction->setEnabled(!FReadOnly && !QApplication::clipboard()->text().isEmpty());
  menu.exec(event->globalPos());
}
