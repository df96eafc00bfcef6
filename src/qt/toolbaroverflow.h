// The overflow button ("»") of a tool bar that lies in an ordinary widget.
//
// Outside a QMainWindow, Qt's overflow button only "expands" the tool bar in
// place, which its layout has no room for: a click showed nothing. Installed,
// a click lists the buttons the bar has no room for in a pop-up menu: plain
// actions as items (captions, check marks and enabled states of the actions
// themselves), a drop-down button as a submenu headed by its current action
// and followed by its menu's items.
#pragma once

class QMenu;
class QToolBar;

// Installs the pop-up on the tool bar's overflow button; once per bar.
void InstallToolBarOverflow(QToolBar *bar);
// The pop-up of the bar's overflow button (null when not installed).
QMenu *ToolBarOverflowMenu(const QToolBar *bar);
