#include "qtdispatcher.h"

#include <QMetaObject>

TQtDispatcher::TQtDispatcher(bool install, QObject *parent) : QObject(parent) {
  if (install) SetGuiDispatcher(this);
}

TQtDispatcher::~TQtDispatcher() {
  if (GuiDispatcher() == this) SetGuiDispatcher(nullptr);
}

void TQtDispatcher::Post(std::function<void()> call) {
  if (!call) return;
  // A queued call runs in this object's thread; one still queued when the
  // dispatcher is destroyed is dropped.
  QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}
