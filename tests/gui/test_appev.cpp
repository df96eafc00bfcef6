#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include "qt/appev.h"

namespace {

// Runs a real event loop (one that waits) for the given time.
void RunLoop(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

} // namespace

TEST(AppEv, OneIdleCallPerBusyToIdleChange) {
  TAppEv *ev = TAppEv::Instance();
  ASSERT_NE(ev, nullptr);
  QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance();
  int calls = 0;
  int id = ev->SubscribeIdle([&](int kind, TDataObject *object) {
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(object, nullptr);
    ++calls;
  });
  EXPECT_GE(id, 1000);
  // The loop about to wait twice with nothing in between: one idle moment.
  emit d->awake();
  emit d->aboutToBlock();
  emit d->aboutToBlock();
  EXPECT_EQ(calls, 1);
  // Work woke it: the next wait is a new idle moment.
  emit d->awake();
  emit d->awake();
  emit d->aboutToBlock();
  EXPECT_EQ(calls, 2);

  // A real loop: every idle moment follows a wake-up, and waiting alone
  // gives one.
  calls = 0;
  int awakes = 0;
  auto c = QObject::connect(d, &QAbstractEventDispatcher::awake, [&] { ++awakes; });
  RunLoop(100);
  QObject::disconnect(c);
  EXPECT_GE(calls, 1);
  EXPECT_LE(calls, awakes + 1);
  ev->UnsubscribeIdle(id);
  EXPECT_EQ(id, 0);
  calls = 0;
  RunLoop(30);
  EXPECT_EQ(calls, 0);
}

TEST(AppEv, UpdateHandlersRunAtIdleWhileTheirOwnerLives) {
  TAppEv *ev = TAppEv::Instance();
  auto *action = new QAction("Compile");
  int n = 0;
  ev->AddUpdateHandler(action, [&] { action->setText(QString("Compile %1").arg(++n)); });
  ev->Idle();
  EXPECT_EQ(action->text(), "Compile 1");
  RunLoop(30);
  EXPECT_GE(n, 2);
  delete action;
  int before = n;
  ev->Idle();
  EXPECT_EQ(n, before);
}

TEST(AppEv, FailingSubscriberDoesNotStarveTheOthersAndUnsubscribingDuringIdleIsSafe) {
  TAppEv *ev = TAppEv::Instance();
  int later = 0;
  int failing = ev->SubscribeIdle([](int, TDataObject *) { throw std::runtime_error("idle failed"); });
  int second = 0;
  int first = ev->SubscribeIdle([&](int, TDataObject *) { ev->UnsubscribeIdle(second); });
  second = ev->SubscribeIdle([&](int, TDataObject *) { ++later; });
  ev->Idle();
  EXPECT_EQ(later, 0);  // unsubscribed by an earlier subscriber in the same moment
  EXPECT_EQ(second, 0);
  ev->UnsubscribeIdle(first);
  ev->UnsubscribeIdle(failing);
}

TEST(AppEv, DeactivationIsAnnounced) {
  TAppEv *ev = TAppEv::Instance();
  int deactivated = 0, activated = 0;
  auto c1 = QObject::connect(ev, &TAppEv::Deactivated, [&] { ++deactivated; });
  auto c2 = QObject::connect(ev, &TAppEv::Activated, [&] { ++activated; });
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  QObject::disconnect(c1);
  QObject::disconnect(c2);
  EXPECT_EQ(deactivated, 1);
  EXPECT_EQ(activated, 1);
}
