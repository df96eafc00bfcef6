// Window placements kept in the settings under "WND_" + the window's object name.
#pragma once

class QWidget;
class TOptionsDataObject;

// Stores the show state (1 normal, 2 minimised, 3 maximised) and the normal
// (restored) bounds of the window; without a settings object, GetOptions().
void SaveFormPlacement(QWidget *form, TOptionsDataObject *options = nullptr);
// Applies the stored bounds (keys that are missing keep the present ones),
// then the stored show state.
void LoadFormPlacement(QWidget *form, TOptionsDataObject *options = nullptr);
