/*
 * Runs a pop-up list from which one value is picked. ShowList fills the list and shows the window;
 * a mouse click, Enter, Escape, loss of focus or a window close then leads to Finish, which hides
 * the window and reports its caption through OnClose. The caption carries the result: ShowList
 * sets it to the initial text, and Choose replaces it with the text of the current item.
 */
#include "formpopuplist.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

#include "base/uihelpers.h"
#include "model/base/dbg.h"

TFormPopupList::TFormPopupList(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("FormPopupList");
  setWindowTitle("PopupListForm");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FList = new QListWidget(this);
  FList->setObjectName("ListBox1");
  FList->setUniformItemSizes(true);
  FList->setFrameShape(QFrame::NoFrame);
  FList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The height follows the items, down to a single one.
  FList->setMinimumHeight(kPopupItemHeight);
  layout->addWidget(FList);
  FList->installEventFilter(this);
  // Key and focus events reach the list itself while mouse events reach its viewport, so the
  // filter has to sit on both.
  FList->viewport()->installEventFilter(this);
  connect(FList, &QListWidget::currentRowChanged, this, [] { Dbg().Log("Select"); });
  connect(FList, &QListWidget::itemClicked, this, [this] {
    Dbg().Log("Click");
    // Only a click of the mouse picks; keyboard moves just select.
    if (FMouseDown) Choose();
  });
}

void TFormPopupList::ShowList(const QStringList &items, const QString &current) {
  FList->clear();
  for (const QString &text : items) {
    auto *item = new QListWidgetItem(text, FList);
    item->setSizeHint(QSize(0, kPopupItemHeight));
  }
  // An empty or unlisted text gives -1 and then row 0; an empty list stays at -1, with no current
  // row.
  int row = current.isEmpty() ? -1 : static_cast<int>(items.indexOf(current));
  if (row < 0 && !items.isEmpty()) row = 0;
  FList->setCurrentRow(row);
  setWindowTitle(current);
  resize(width(), PopupListClientHeight(static_cast<int>(items.size())));
  // Cleared for each showing, so that a press from the last one does not count as a click in this
  // one.
  FMouseDown = false;
  FShown = true;
  show();
  raise();
  activateWindow();
  FList->setFocus(Qt::PopupFocusReason);
}

void TFormPopupList::Choose() {
  if (QListWidgetItem *item = FList->currentItem()) setWindowTitle(item->text());
  Finish();
}

void TFormPopupList::Finish() {
  if (!FShown) return;
  // Cleared before hide(), because hiding takes the focus away and can bring FocusOut or
  // WindowDeactivate back in here; OnClose thus runs once per showing.
  FShown = false;
  hide();
  Dbg().Log("FormClose");
  if (OnClose) OnClose(this, windowTitle());
}

bool TFormPopupList::eventFilter(QObject *watched, QEvent *event) {
  switch (event->type()) {
  case QEvent::MouseButtonPress:
    if (watched == FList->viewport()) {
      Dbg().Log("MouseDown");
      FMouseDown = true;
    }
    break;
  case QEvent::MouseButtonRelease:
    if (watched == FList->viewport()) Dbg().Log("Mouse");
    break;
  case QEvent::KeyPress:
    if (watched == FList) {
      Dbg().Log("Key Down");
      int key = static_cast<QKeyEvent *>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        Choose();
        return true;
      }
      if (key == Qt::Key_Escape) {
        Finish();
        return true;
      }
    }
    break;
  case QEvent::FocusOut:
    if (watched == FList && FShown) {
      Dbg().Log("Exit");
      Finish();
    }
    break;
  default: break;
  }
  return QWidget::eventFilter(watched, event);
}

bool TFormPopupList::event(QEvent *event) {
  if (event->type() == QEvent::WindowDeactivate && FShown) Finish();
  return QWidget::event(event);
}

void TFormPopupList::closeEvent(QCloseEvent *event) {
  // Closed by the window manager: hidden like any other close.
  event->ignore();
  Finish();
}
