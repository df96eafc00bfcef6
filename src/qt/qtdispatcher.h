// "Run this on the GUI thread" for the Qt program: calls posted from any
// thread run in the event loop of the thread that owns the dispatcher.
#pragma once

#include <functional>

#include <QObject>

#include "model/base/dispatcher.h"

class TQtDispatcher : public QObject, public IGuiDispatcher {
  Q_OBJECT
public:
  // Create it on the GUI thread; with install set it becomes GuiDispatcher().
  explicit TQtDispatcher(bool install = true, QObject *parent = nullptr);
  ~TQtDispatcher() override;

  void Post(std::function<void()> call) override;
};
