// Free helpers for colours, combo boxes, actions, menus, links and name fields.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QColor>
#include <QString>

#include "base/uihelpers.h"

class QAction;
class QComboBox;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QObject;
struct TRGB;

// A colour of the painted views as Qt takes it.
QColor ToQColor(const TRGB &color);

// The text of the selected item; empty when no item is selected.
QString GetComboText(const QComboBox *combo);

// A new action owned by owner with that caption and image index (kept as the
// action's "imageIndex" property), triggered into execute; update, when set,
// runs at every idle moment while the action lives.
QAction *CreateAction(QObject *owner, const QString &caption, int imageIndex, std::function<void(QAction *)> update,
                      std::function<void(QAction *)> execute);

// Enables or disables every top-level item of the menu.
void EnablePopupItems(QMenu *menu, bool enabled);

// Replaces the items of the menu with one per non-empty string (caption the
// string, all sharing click); the menu is enabled only when it has items.
void FillMenuFromStrings(QMenu *menu, const std::vector<std::string> &strings,
                         std::function<void(const QString &text)> click);

// Opens a file or link with the desktop's program for it.
bool run_program(const std::string &target);

// Name fields take only identifier characters: a typed character that
// FilterIdentKey drops does not reach the edit. Keys without text (arrows,
// Delete, shortcuts) pass.
void InstallIdentKeyFilter(QLineEdit *edit);
// Whether that filter drops the key: it types a character FilterIdentKey
// drops (control characters and shortcuts are never dropped).
bool IdentKeyRefused(const QKeyEvent &key);
