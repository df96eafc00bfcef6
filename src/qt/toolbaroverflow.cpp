/*
 * Replaces what a tool bar's overflow button does with a pop-up menu. InstallToolBarOverflow hangs
 * a menu under the bar and a filter on the button; the filter takes left clicks and the Space,
 * Return and Enter keys, and has FillOverflow rebuild the menu from the buttons hidden at that
 * moment. The menu's object name doubles as the mark that a bar is already set up.
 */
#include "toolbaroverflow.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>

namespace {

const char *const kOverflowMenuName = "ToolBarOverflowMenu";

// Qt's own overflow button of the bar.
QToolButton *ExtensionButton(const QToolBar *bar) {
  for (QToolButton *b : bar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
    if (b->objectName() == QLatin1String("qt_toolbar_ext_button")) return b;
  return nullptr;
}

// The buttons the bar's layout left out, in the bar's order.
void FillOverflow(QToolBar *bar, QMenu *menu) {
  // clear() removes the actions but leaves the submenu objects of the previous fill, which would
  // pile up under the menu.
  for (QMenu *old : menu->findChildren<QMenu *>(Qt::FindDirectChildrenOnly)) old->deleteLater();
  menu->clear();
  bool separatorDue = false;
  for (QAction *a : bar->actions()) {
    QWidget *w = bar->widgetForAction(a);
    // isHidden() tells a button the layout hid from one that is invisible just because the bar
    // itself is; an action hidden on purpose is left out.
    if (!w || !a->isVisible() || !w->isHidden()) continue;
    if (a->isSeparator()) {
      // A separator waits for the next item, so A, separator, separator, B gives one line, and a
      // leading or trailing one gives none.
      separatorDue = !menu->isEmpty();
      continue;
    }
    if (separatorDue) menu->addSeparator();
    separatorDue = false;
    auto *button = qobject_cast<QToolButton *>(w);
    if (button && button->menu()) {
      QAction *head = button->defaultAction();
      QMenu *sub = menu->addMenu(head ? head->text() : button->text());
      sub->setEnabled(button->isEnabled());
      if (head) {
        sub->addAction(head);
        sub->addSeparator();
      }
      sub->addActions(button->menu()->actions());
    } else if (button && button->defaultAction()) {
      menu->addAction(button->defaultAction());
    } else {
      menu->addAction(a);
    }
  }
}

// Opens the list instead of Qt's expanding.
class TOverflowFilter : public QObject {
public:
  // The menu owns the filter and the bar owns the menu, so the filter goes with the two it points
  // to.
  TOverflowFilter(QToolBar *bar, QMenu *menu) : QObject(menu), FBar(bar), FMenu(menu) {}

  bool eventFilter(QObject *watched, QEvent *event) override {
    auto *button = qobject_cast<QToolButton *>(watched);
    if (!button) return false;  // going
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton) return false;
      Open(button);
      return true;
    // The left press was swallowed, so the button must not see its release either.
    case QEvent::MouseButtonRelease: return true;
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent *>(event)->key();
      if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter) return false;
      Open(button);
      return true;
    }
    default: return false;
    }
  }

private:
  void Open(QToolButton *button) {
    FillOverflow(FBar, FMenu);
    if (FMenu->isEmpty()) return;
    const bool vertical = FBar->orientation() == Qt::Vertical;
    FMenu->popup(button->mapToGlobal(vertical ? QPoint(button->width(), 0) : QPoint(0, button->height())));
  }

  QToolBar *FBar;
  QMenu *FMenu;
};

} // namespace

void InstallToolBarOverflow(QToolBar *bar) {
  if (!bar || ToolBarOverflowMenu(bar)) return;
  QToolButton *button = ExtensionButton(bar);
  if (!button) return;
  auto *menu = new QMenu(bar);
  menu->setObjectName(kOverflowMenuName);
  button->installEventFilter(new TOverflowFilter(bar, menu));
}

QMenu *ToolBarOverflowMenu(const QToolBar *bar) {
  if (!bar) return nullptr;
  for (QMenu *m : bar->findChildren<QMenu *>(Qt::FindDirectChildrenOnly))
    if (m->objectName() == QLatin1String(kOverflowMenuName)) return m;
  return nullptr;
}
