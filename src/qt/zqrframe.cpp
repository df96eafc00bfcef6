/*
 * Ties a frame to its model, its window's menus and the keyboard focus. SetModel subscribes the
 * frame, ModelNotify turns notifications into the virtual reactions, and IdleCheck compares change
 * counts to find changes that came without one. AddFrameAction creates an action and records it in
 * FActions; Activate creates or shows its menu item and Deactivate hides it, driven by
 * FocusChanged or by the host. FModel is a raw pointer, so it is used after a look at FModelLife,
 * which expires with the model.
 */
#include "zqrframe.h"

#include <stdexcept>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include "qt/appev.h"
#include "qt/vdrapplication.h"
#include "qt/widgethelpers.h"

namespace {

// Sets the flag for the lifetime of the guard and puts back what was there,
// however the guarded code ends; nothing when the frame went meanwhile.
class TNotifyingGuard {
public:
  // The earlier value is kept rather than assumed false: a notification raised inside another puts
  // back true, and the outer one then puts back false.
  TNotifyingGuard(TZQRFrame *frame, bool &flag) : FFrame(frame), FFlag(flag), FPrevious(flag) { flag = true; }
  ~TNotifyingGuard() {
    if (FFrame) FFlag = FPrevious;
  }
  TNotifyingGuard(const TNotifyingGuard &) = delete;
  TNotifyingGuard &operator=(const TNotifyingGuard &) = delete;

private:
  // Turns null when a reaction deletes the frame; FFlag would then refer to a member that is gone.
  QPointer<TZQRFrame> FFrame;
  bool &FFlag;
  bool FPrevious;
};

QString PlainCaption(QString caption) { return caption.remove('&'); }

QMenu *FindTopMenu(QMenuBar *bar, const QString &caption) {
  const QString wanted = PlainCaption(caption);
  for (QAction *a : bar->actions())
    if (a->menu() && PlainCaption(a->text()).compare(wanted, Qt::CaseInsensitive) == 0) return a->menu();
  return nullptr;
}

} // namespace

TZQRFrame::TZQRFrame(QWidget *parent) : QWidget(parent) {
  FFocusConnection =
      connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) { FocusChanged(old, now); });
  if (TAppEv *ev = TAppEv::Instance()) ev->AddUpdateHandler(this, [this] { IdleCheck(); });
}

void TZQRFrame::IdleCheck() {
  if (!FModel || FModelLife.expired()) return;
  const uint64_t changes = FModel->ChangeCount();
  if (changes == FCheckedChangeCount) return;
  // Noted before the call, so a change made while catching up differs from it and is seen at the
  // next idle moment.
  FCheckedChangeCount = changes;
  CatchUpWithModel();
}

TZQRFrame::~TZQRFrame() {
  // Focus moves while the widget's children go: no frame reactions by then.
  disconnect(FFocusConnection);
  if (FModel && FSubscription != 0 && !FModelLife.expired()) FModel->UnregisterListener(FSubscription);
  // Merged items belong to the window's menus: take them out with the frame.
  for (TMerged &m : FActions)
    if (m.Slot) delete m.Slot.data();
}

void TZQRFrame::SetModel(TDataModel *model) {
  if (model == FModel) return;
  if (FModel && FSubscription != 0 && !FModelLife.expired()) FModel->UnregisterListener(FSubscription);
  FSubscription = 0;
  FModel = model;
  FModelLife.reset();
  if (FModel) {
    FModelLife = FModel->LifeToken();
    FSubscription = FModel->RegisterListener([this](int kind, TDataObject *object) { ModelNotify(kind, object); });
  }
  // findChildren reaches nested frames at every depth, and each of them passes the model on again;
  // the same-model test above ends those repeats.
  for (TZQRFrame *nested : findChildren<TZQRFrame *>()) nested->SetModel(model);
}

void TZQRFrame::ModelNotify(int kind, TDataObject *object) {
  if (kind != ntChanged && kind != ntDeleting && kind != ntAdded) return;
  // While the flag is set RefreshIfIdle does nothing, so fields being filled from the model are
  // not written back to it.
  TNotifyingGuard guard(this, FNotifying);
  switch (kind) {
  case ntChanged: OnModelRefresh(object); break;
  case ntDeleting: OnObjectRemoved(object); break;
  case ntAdded: OnObjectAdded(object); break;
  }
}

void TZQRFrame::RefreshIfIdle() {
  if (!FNotifying) ApplyEdits();
}

void TZQRFrame::SetMainMenu(QMenuBar *menu) {
  if (menu == FMainMenu) return;
  FMainMenu = menu;
  for (TZQRFrame *nested : findChildren<TZQRFrame *>()) nested->SetMainMenu(menu);
}

void TZQRFrame::AddMenuItem(const QString &topCaption, QAction *action, QPointer<QAction> &slot) {
  if (!FMainMenu) return;
  // A slot whose item was deleted with its menu reads as null, and a new item is made below.
  if (slot) {
    slot->setVisible(true);
    slot->setEnabled(action ? action->isEnabled() : true);
    return;
  }
  QMenu *top = FindTopMenu(FMainMenu, topCaption);
  if (!top) throw std::runtime_error("Top Level Menu " + topCaption.toStdString() + " not found");
  QAction *item = nullptr;
  if (action && !action->isSeparator()) {
    // A stand-in in the menu, so hiding it never hides the action's buttons.
    item = new QAction(action->text(), top);
    item->setObjectName(action->objectName());
    // The item sits in the window's menu and may outlive the action, so the action is watched
    // instead of held by a plain pointer.
    QPointer<QAction> real = action;
    connect(item, &QAction::triggered, item, Guarded([real] {
              if (real && real->isEnabled()) real->trigger();
            }));
  } else {
    item = new QAction(top);
    item->setSeparator(true);
  }
  top->addAction(item);
  slot = item;
}

void TZQRFrame::HideMenuItem(const QString &, QPointer<QAction> &slot) {
  if (!slot) return;
  slot->setEnabled(false);
  slot->setVisible(false);
}

std::string TZQRFrame::FieldStepKey(const QObject *field, const std::string &oid) {
  // The address separates fields that share a name: a field at 4096 named EName gives
  // "4096/EName/7" for oid "7".
  return std::to_string(reinterpret_cast<quintptr>(field)) + "/" + field->objectName().toStdString() + "/" + oid;
}

void TZQRFrame::EndStepOnLeave(QLineEdit *field) {
  connect(field, &QLineEdit::editingFinished, this, [this] {
    if (FModel && !FModelLife.expired()) FModel->EndStepMerging();
  });
}

char TZQRFrame::IdentKeyPress(char key) { return FilterIdentKey(key); }

void TZQRFrame::IdentKeyPress(QLineEdit *edit) { InstallIdentKeyFilter(edit); }

QAction *TZQRFrame::AddFrameAction(const TFrameActionDef &def) {
  auto *a = new QAction(def.Caption, this);
  a->setObjectName(def.Name);
  a->setCheckable(def.Checkable);
  if (def.Execute) connect(a, &QAction::triggered, this, Guarded([f = def.Execute] { f(); }));
  if (def.Update)
    if (TAppEv *ev = TAppEv::Instance()) ev->AddUpdateHandler(a, [a, u = def.Update] { u(a); });
  FActions.push_back({a, def.Menu, def.Shortcut, nullptr, def.Update});
  // The slot below captures the index because a reference into FActions would dangle once the
  // vector grows; entries are only appended, so the index keeps its meaning.
  size_t index = FActions.size() - 1;
  // The menu item follows the action's caption, state and check mark.
  connect(a, &QAction::changed, this, [this, index] {
    if (index < FActions.size()) SyncItem(FActions[index]);
  });
  return a;
}

QAction *TZQRFrame::FrameAction(const QString &name) const {
  for (const TMerged &m : FActions)
    if (m.Action && m.Action->objectName() == name) return m.Action;
  return nullptr;
}

void TZQRFrame::UpdateFrameActions() {
  for (TMerged &m : FActions)
    if (m.Action && m.Update) m.Update(m.Action);
}

QAction *TZQRFrame::MenuItemFor(const QAction *action) const {
  for (const TMerged &m : FActions)
    if (m.Action == action) return m.Slot;
  return nullptr;
}

void TZQRFrame::SyncItem(TMerged &m) {
  if (!m.Slot || !m.Action) return;
  QAction *item = m.Slot;
  item->setText(m.Action->text());
  item->setIcon(m.Action->icon());
  item->setToolTip(m.Action->toolTip());
  item->setCheckable(m.Action->isCheckable());
  item->setChecked(m.Action->isChecked());
  // An inactive frame's item keeps the disabled state HideMenuItem gave it; copying the action's
  // state could enable it again. Its shortcut is cleared so that it cannot clash with that of the
  // active frame.
  if (FActive) {
    item->setEnabled(m.Action->isEnabled());
    item->setShortcut(m.Shortcut);
  } else {
    item->setShortcut(QKeySequence());
  }
}

void TZQRFrame::Activate() {
  FActive = true;
  for (TMerged &m : FActions) {
    if (m.Menu.isEmpty() || !m.Action) continue;
    AddMenuItem(m.Menu, m.Action, m.Slot);
    SyncItem(m);
  }
}

void TZQRFrame::Deactivate() {
  FActive = false;
  for (TMerged &m : FActions) {
    if (!m.Slot) continue;
    HideMenuItem(m.Menu, m.Slot);
    SyncItem(m);  // drops the shortcut
  }
}

void TZQRFrame::FocusChanged(QWidget *old, QWidget *now) {
  if (FActivatedByHost) return;
  // The menu bar holds the focus while the keyboard walks its menus, which
  // show this frame's items: the user has not left the frame.
  if (qobject_cast<QMenuBar *>(now)) return;
  // Only moves inside one window count; switching windows or opening a
  // dialog leaves the active page as it is.
  if (!old || !now || old->window() != now->window()) return;
  // A move out of the menu bar is judged by where the focus was before it went there. Field, menu
  // bar, field in the same frame gives true and true, so nothing runs; ending outside the frame
  // gives true and false, so FrameExit runs.
  const bool wasIn = qobject_cast<QMenuBar *>(old) ? FFocusInside : (old == this || isAncestorOf(old));
  const bool isIn = now == this || isAncestorOf(now);
  FFocusInside = isIn;
  // Called straight from a Qt signal, so Guarded keeps an exception from Activate or Deactivate
  // from unwinding through Qt.
  if (!wasIn && isIn)
    Guarded([this] { FrameEnter(); })();
  else if (wasIn && !isIn)
    Guarded([this] { FrameExit(); })();
}
