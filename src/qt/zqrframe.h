// The base of every editor and monitor frame: binds the frame to the model it
// shows (its change notifications become three reactions), passes model and
// main menu on to nested frames, and merges the frame's actions into the host
// window's menus while the frame is the active page.
//
// A frame subscribes while it shows a model and unsubscribes when it is
// rebound or destroyed. Frames must not outlive their model unless they are
// given another one (or none) first; a destroyed model is noticed and not
// touched again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QKeySequence>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

#include "model/doc/datamodel.h"

class QAction;
class QLineEdit;
class QMenu;

// One action of a frame's table.
struct TFrameActionDef {
  QString Name;          // object name ("A_Delete")
  QString Caption;
  QKeySequence Shortcut; // carried only while the frame is active
  QString Menu;          // top-level menu it joins ("Edit", "View"); empty: none
  std::function<void()> Execute;
  std::function<void(QAction *action)> Update;  // run at idle moments
  bool Checkable = false;
};

class TZQRFrame : public QWidget {
  Q_OBJECT
public:
  explicit TZQRFrame(QWidget *parent = nullptr);
  ~TZQRFrame() override;

  TDataModel *Model() const { return FModel; }
  // Re-subscribes to the model (nothing when it is the same) and hands it to
  // every nested frame.
  void SetModel(TDataModel *model);
  // True while a notification is being handled.
  bool Notifying() const { return FNotifying; }
  int SubscriptionId() const { return FSubscription; }

  // Turns a notification into OnModelRefresh (1), OnObjectRemoved (2) or
  // OnObjectAdded (3); other kinds are ignored. The notifying flag is
  // restored however the reaction ends.
  void ModelNotify(int kind, TDataObject *object);
  void RefreshFromModel() { ModelNotify(ntChanged, nullptr); }
  // Writes the edits back unless a notification is being handled.
  void RefreshIfIdle();

  QMenuBar *MainMenu() const { return FMainMenu; }
  // Keeps the host window's menu bar and hands it to every nested frame.
  void SetMainMenu(QMenuBar *menu);
  // Puts the action at the end of the top-level menu of that caption ('&' and
  // letter case ignored), or a separator without an action or for a
  // separator action (a frame's table can so place separators), and keeps the
  // item in slot; an item already in the slot is shown and enabled again.
  // Nothing without a main menu. Throws std::runtime_error
  // "Top Level Menu %s not found" when the menu bar has no such menu.
  void AddMenuItem(const QString &topCaption, QAction *action, QPointer<QAction> &slot);
  // Disables and hides the item of the slot; it stays in the menu.
  void HideMenuItem(const QString &topCaption, QPointer<QAction> &slot);

  // Focus entered or left the frame (within one window).
  void FrameEnter() { Activate(); }
  void FrameExit() { Deactivate(); }
  // A frame its host activates and deactivates as a page (the main window's
  // pages, a graph that its page shows): the focus moving in or out leaves
  // it as it is, so its menu items stay while it shows.
  void SetActivatedByHost(bool on) { FActivatedByHost = on; }
  bool ActivatedByHost() const { return FActivatedByHost; }

  // The key of the undo step of typing into the field for one element
  // (TUndoStep): the keystrokes of one visit to the field are one step.
  static std::string FieldStepKey(const QObject *field, const std::string &oid);
  // Leaving the field ends its step: typing there again is a new one.
  void EndStepOnLeave(QLineEdit *field);

  // The key filter of name edits: the character, or 0 when it is dropped.
  static char IdentKeyPress(char key);
  // Lets only identifier characters into the edit.
  static void IdentKeyPress(QLineEdit *edit);

  // A new action of the frame's table (owned by the frame, named, with its
  // update handler registered at the idle hub). Its shortcut is carried by
  // the menu item while the frame is active, never by the action itself, so
  // two frames' equal shortcuts never collide.
  QAction *AddFrameAction(const TFrameActionDef &def);
  QAction *FrameAction(const QString &name) const;
  // Runs every frame action's update handler now, not waiting for idle.
  void UpdateFrameActions();
  // The menu item that stands for the action in the main menu, or null.
  QAction *MenuItemFor(const QAction *action) const;
  bool IsActive() const { return FActive; }

  // The reactions; all empty in the base but for Activate and Deactivate,
  // which show and hide the frame's menu items.
  virtual void OnModelRefresh(TDataObject *object) {}
  virtual void OnObjectRemoved(TDataObject *object) {}
  virtual void OnObjectAdded(TDataObject *object) {}
  virtual void ApplyEdits() {}
  virtual void Activate();
  virtual void Deactivate();
  // Called at an idle moment when the model's document changed since the
  // last one, whether or not a notification told the frame (an update that
  // ends without notification tells no one): a frame whose showing may have
  // missed the change brings it up to date. Empty in the base.
  virtual void CatchUpWithModel() {}

private:
  struct TMerged {
    QPointer<QAction> Action;
    QString Menu;
    QKeySequence Shortcut;
    QPointer<QAction> Slot;
    std::function<void(QAction *action)> Update;
  };
  void FocusChanged(QWidget *old, QWidget *now);
  void SyncItem(TMerged &m);
  void IdleCheck();

  TDataModel *FModel = nullptr;
  std::weak_ptr<void> FModelLife;
  int FSubscription = 0;
  uint64_t FCheckedChangeCount = 0;
  bool FNotifying = false;
  QPointer<QMenuBar> FMainMenu;
  std::vector<TMerged> FActions;
  bool FActive = false;
  bool FActivatedByHost = false;
  // Whether the focus is in the frame; the menu bar's turns with the
  // keyboard do not count.
  bool FFocusInside = false;
  QMetaObject::Connection FFocusConnection;
};

// The base of the monitor frames: the live model's whole-model changes are
// handled by the frames themselves.
class TFrameLiveAbstract : public TZQRFrame {
  Q_OBJECT
public:
  using TZQRFrame::TZQRFrame;
  void OnModelRefresh(TDataObject *object) override {}
};
