// A plain text editor for large texts, such as a whole document's XML: only
// the lines in view are laid out and painted, so showing megabytes of text
// costs one scan for line ends instead of a layout block per line. No word
// wrap, a fixed-pitch font, one cursor and selection; it keeps no undo steps
// (the document's are the window's). Offers the parts of QPlainTextEdit's
// interface its users need.
#pragma once

#include <string>

#include <QAbstractScrollArea>
#include <QTextCursor>

#include "base/textlines.h"

class TTextMemo : public QAbstractScrollArea {
  Q_OBJECT

public:
  explicit TTextMemo(QWidget *parent = nullptr);

  // The text without a copy; SetText takes it over.
  const std::string &Text() const { return FLines.Text(); }
  void SetText(std::string text);
  QString toPlainText() const;
  void setPlainText(const QString &text);
  // Replaces the selection, or inserts at the cursor.
  void insertPlainText(const QString &text);
  void InsertText(std::string_view text);
  std::string SelectedText() const;

  void moveCursor(QTextCursor::MoveOperation operation, QTextCursor::MoveMode mode = QTextCursor::MoveAnchor);
  size_t CursorOffset() const { return FCursor; }
  // Places the cursor (a character boundary at or before offset); with keep
  // the selection grows from its anchor.
  void SetCursorOffset(size_t offset, bool keepAnchor = false);
  void selectAll();
  void copy() const;
  void cut();
  void paste();
  void setReadOnly(bool on) { FReadOnly = on; }
  bool isReadOnly() const { return FReadOnly; }
  int FirstVisibleLine() const;

signals:
  void textChanged();

protected:
  bool event(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  void changeEvent(QEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void inputMethodEvent(QInputMethodEvent *event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
  bool HasSelection() const { return FCursor != FAnchor; }
  void Edit(size_t from, size_t to, std::string_view text);
  void DeleteSelection();
  size_t OffsetAt(const QPoint &viewportPos) const;
  QRectF CursorRect() const;
  void UpdateMetrics();
  void UpdateScrollBars();
  void EnsureCursorVisible();
  // The offset in another line at the column the cursor goes back to.
  size_t OffsetInLine(size_t line) const;
  bool EditingKey(QKeyEvent *key) const;

  TTextLines FLines;
  size_t FCursor = 0;
  size_t FAnchor = 0;
  // Column kept by up and down moves across shorter lines.
  size_t FGoalColumn = 0;
  bool FHasGoal = false;
  bool FReadOnly = false;
  qreal FCharWidth = 8;
  qreal FLineHeight = 16;
  qreal FAscent = 12;
  static constexpr int Margin = 4;
};
