/*
 * Collects small helpers that build and fill Qt widgets. Slots connected here are wrapped in
 * Guarded, so a throwing callback ends in the exception sink instead of unwinding through Qt. The
 * name-field filter works in two parts: IdentKeyRefused decides on a key, and the event filter
 * installed on the edit swallows what it refuses.
 */
#include "widgethelpers.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

#include "appev.h"
#include "model/base/urlopener.h"
#include "qt/vdrapplication.h"
#include "qt/base/paintcolors.h"

QColor ToQColor(const TRGB &color) { return QColor(color.r, color.g, color.b); }

QString GetComboText(const QComboBox *combo) {
  if (!combo || combo->currentIndex() < 0) return QString();
  return combo->itemText(combo->currentIndex());
}

QAction *CreateAction(QObject *owner, const QString &caption, int imageIndex, std::function<void(QAction *)> update,
                      std::function<void(QAction *)> execute) {
  auto *a = new QAction(caption, owner);
  a->setProperty("imageIndex", imageIndex);
  if (execute) QObject::connect(a, &QAction::triggered, a, Guarded([a, execute] { execute(a); }));
  // Without a TAppEv instance the update handler is not registered and does not run.
  if (update)
    if (TAppEv *ev = TAppEv::Instance()) ev->AddUpdateHandler(a, [a, update] { update(a); });
  return a;
}

void EnablePopupItems(QMenu *menu, bool enabled) {
  if (!menu) return;
  for (QAction *a : menu->actions()) a->setEnabled(enabled);
}

void FillMenuFromStrings(QMenu *menu, const std::vector<std::string> &strings,
                         std::function<void(const QString &text)> click) {
  if (!menu) return;
  menu->clear();
  for (const std::string &s : strings) {
    if (s.empty()) continue;
    QString text = QString::fromStdString(s);
    // The caption is the string itself: no '&' mnemonics taken from file names.
    QString caption = text;
    caption.replace('&', "&&");
    QAction *a = menu->addAction(caption);
    // Data and callback get the unescaped text: "a&b.txt" is captioned "a&&b.txt" but passed on as
    // "a&b.txt".
    a->setData(text);
    if (click) QObject::connect(a, &QAction::triggered, menu, Guarded([click, text] { click(text); }));
  }
  menu->setEnabled(!menu->actions().isEmpty());
  // The entry that opens this menu from a parent menu follows along, so an empty list shows greyed
  // there too.
  if (QAction *m = menu->menuAction()) m->setEnabled(menu->isEnabled());
}

bool run_program(const std::string &target) { return OpenUrl(target); }

bool IdentKeyRefused(const QKeyEvent &key) {
  if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  for (QChar c : key.text()) {
    // Control keys (backspace, Delete, Tab, Enter, Escape) are not
    // characters typed into the name.
    if (c.unicode() < 32 || c.unicode() == 127) continue;
    // Anything outside ASCII is refused before the cast to char, which could not hold it; one
    // refused character drops the whole key.
    if (c.unicode() >= 128 || FilterIdentKey(static_cast<char>(c.unicode())) == 0) return true;
  }
  return false;
}

namespace {

class TIdentKeyFilter : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject *, QEvent *event) override {
    return event->type() == QEvent::KeyPress && IdentKeyRefused(*static_cast<QKeyEvent *>(event));
  }
};

} // namespace

void InstallIdentKeyFilter(QLineEdit *edit) {
  if (!edit) return;
  // The edit owns the filter, which is deleted with it.
  edit->installEventFilter(new TIdentKeyFilter(edit));
}
