/*
 * Catches exceptions at the event dispatcher and routes their messages to one sink. notify() and,
 * while a TVdrApplication exists, ReportException() both end in HandleException(), which picks the
 * installed handler, else the debug log, and falls back to stderr when that throws.
 */
#include "vdrapplication.h"

#include <cstdio>
#include <exception>

#include <QThread>

#include "model/base/dbg.h"

TVdrApplication::TVdrApplication(int &argc, char **argv) : QApplication(argc, argv) {}

TVdrApplication::~TVdrApplication() = default;

bool TVdrApplication::notify(QObject *receiver, QEvent *event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception &e) {
    HandleException(e.what());
  } catch (...) {
    HandleException("Unknown exception");
  }
  // An event whose handler threw counts as not handled.
  return false;
}

TVdrApplication::TExceptionHandler TVdrApplication::SetExceptionHandler(TExceptionHandler handler) {
  // The old handler is handed back so the caller can reinstall it later; installing an empty one
  // restores logging.
  TExceptionHandler previous = std::move(FHandler);
  FHandler = std::move(handler);
  return previous;
}

void TVdrApplication::HandleException(const std::string &message) {
  try {
    if (FHandler)
      FHandler(message);
    else
      Dbg().Log(message);
  } catch (...) {
    // The sink itself failed; the message must still not be lost silently.
    std::fprintf(stderr, "%s\n", message.c_str());
  }
}

TVdrApplication *TVdrApplication::Instance() { return qobject_cast<TVdrApplication *>(QCoreApplication::instance()); }

void EndApplication() {
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

void ReportException(const std::string &message) {
  if (TVdrApplication *app = TVdrApplication::Instance())
    app->HandleException(message);
  else
    Dbg().Log(message);
}
