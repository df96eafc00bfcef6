/*
 * Turns the event loop's change from busy to idle into one round of work. The dispatcher's awake
 * signal marks the loop busy; aboutToBlock marks it idle and runs Idle, which notifies the
 * subscribers unless they are held and then runs the update handlers. An exception from one of
 * them is caught and reported on the spot, so the round goes on. Changes of the application's
 * state are passed on as signals.
 */
#include "appev.h"

#include <exception>

#include <QAbstractEventDispatcher>
#include <QGuiApplication>

#include "qt/vdrapplication.h"

TAppEv *TAppEv::Instance() {
  static QPointer<TAppEv> instance;
  // The QPointer turns null when the application object deletes the hub, so a later call makes a
  // new one if there is an application again.
  if (!instance && QCoreApplication::instance()) instance = new TAppEv(QCoreApplication::instance());
  return instance;
}

TAppEv::TAppEv(QObject *parent) : QObject(parent) {
  if (QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance(thread())) {
    connect(d, &QAbstractEventDispatcher::awake, this, [this] { FBusy = true; });
    connect(d, &QAbstractEventDispatcher::aboutToBlock, this, &TAppEv::AboutToBlock);
  }
  if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state == Qt::ApplicationActive)
        emit Activated();
      else if (state == Qt::ApplicationInactive)
        emit Deactivated();
    });
  }
}

int TAppEv::SubscribeIdle(TNotifyMethod method) {
  // Each subscriber on its own: one that fails does not starve the rest.
  return FIdle.Register([m = std::move(method)](int kind, TDataObject *object) {
    try {
      if (m) m(kind, object);
    } catch (const std::exception &e) {
      ReportException(e.what());
    } catch (...) {
      ReportException("Unknown exception");
    }
  });
}

void TAppEv::UnsubscribeIdle(int &id) {
  // Id 0 stands for no subscription.
  if (id != 0) FIdle.Unregister(id);
}

void TAppEv::AddUpdateHandler(QObject *owner, std::function<void()> handler) {
  if (!owner || !handler) return;
  FUpdates.push_back({owner, std::move(handler)});
}

void TAppEv::AboutToBlock() {
  // Once per change from busy to idle: the wake-up that ends the wait makes
  // the loop busy again.
  if (!FBusy) return;
  FBusy = false;
  Idle();
}

void TAppEv::Idle() {
  if (FInIdle) return;
  FInIdle = true;
  ++FIdleCount;
  if (FHeld == 0) FIdle.Notify(0, nullptr);
  // Handlers of destroyed owners are dropped; the list may grow meanwhile.
  for (size_t i = 0; i < FUpdates.size(); ++i) {
    if (!FUpdates[i].Owner) continue;
    // Runs a copy: a handler that adds another may make the vector reallocate and move the
    // function being executed.
    std::function<void()> handler = FUpdates[i].Handler;
    try {
      handler();
    } catch (const std::exception &e) {
      ReportException(e.what());
    } catch (...) {
      ReportException("Unknown exception");
    }
  }
  // Erasing waits until the loop is done, so that the indexes stay valid while handlers run.
  std::erase_if(FUpdates, [](const TUpdate &u) { return !u.Owner; });
  FInIdle = false;
}
