// The application-event hub: idle moments, activation and deactivation.
// Frames subscribe to idle moments (re-deriving a changed view) and register
// the update handlers of their actions (captions, enabled state), which run at
// the same moments.
#pragma once

#include <functional>
#include <vector>

#include <QObject>
#include <QPointer>

#include "model/doc/datamodel.h"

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

  // While held, idle moments skip the subscribers (the update handlers still
  // run): work on another thread relies on the model not being re-derived
  // meanwhile. Holds nest.
  void HoldIdle() { ++FHeld; }
  void ReleaseIdle() {
    if (FHeld > 0) --FHeld;
  }
  bool IdleHeld() const { return FHeld > 0; }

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
  int FHeld = 0;
};

// Holds the idle subscribers of the hub (if there is one) for its lifetime.
class TIdleHold {
public:
  TIdleHold() : FHub(TAppEv::Instance()) {
    if (FHub) FHub->HoldIdle();
  }
  ~TIdleHold() {
    if (FHub) FHub->ReleaseIdle();
  }
  TIdleHold(const TIdleHold &) = delete;
  TIdleHold &operator=(const TIdleHold &) = delete;

private:
  QPointer<TAppEv> FHub;
};
