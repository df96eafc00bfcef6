// The application-event hub: idle moments, activation and deactivation.
// Frames subscribe to idle moments (re-deriving a changed view) and register
// the update handlers of their actions (captions, enabled state), which run at
// the same moments.
#pragma once

#include <functional>
#include <vector>

#include <QObject>
#include <QPointer>

#include "model/datamodel.h"

class TAppEv : public QObject {
  Q_OBJECT
public:
  // The hub, made on first use and owned by the application object; null
  // when no application object exists.
  static TAppEv *Instance();

  // Subscribers are notified with kind 0 and no object. Ids come from the
  // listener counter of the models (1000 upwards).
  int SubscribeIdle(TNotifyMethod method);
  // Removes the subscriber and sets id to 0.
  void UnsubscribeIdle(int &id);

  // A handler run at every idle moment for as long as owner lives.
  void AddUpdateHandler(QObject *owner, std::function<void()> handler);

  // One idle moment: the subscribers, then the update handlers. The event
  // loop calls it once each time it runs out of work; a call from inside an
  // idle moment (a dialog opened by a subscriber) does nothing.
  void Idle();
  int IdleCount() const { return FIdleCount; }

signals:
  void Activated();
  void Deactivated();

private:
  explicit TAppEv(QObject *parent);
  void AboutToBlock();

  struct TUpdate {
    QPointer<QObject> Owner;
    std::function<void()> Handler;
  };
  TNotifications FIdle;
  std::vector<TUpdate> FUpdates;
  bool FBusy = true;
  bool FInIdle = false;
  int FIdleCount = 0;
};
