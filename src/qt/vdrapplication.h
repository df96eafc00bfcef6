// The application object: an exception that escapes an event handler (a menu
// action, a timer, a posted call) is handed to the exception sink instead of
// ending the program or showing a message box.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include <QApplication>

class TVdrApplication : public QApplication {
  Q_OBJECT
public:
  using TExceptionHandler = std::function<void(const std::string &message)>;

  TVdrApplication(int &argc, char **argv);
  ~TVdrApplication() override;

  bool notify(QObject *receiver, QEvent *event) override;

  // The handler in force (the debug window installs its own); without one the
  // message goes to the debug log. Returns the previous handler.
  TExceptionHandler SetExceptionHandler(TExceptionHandler handler);
  void HandleException(const std::string &message);

  // The running TVdrApplication, or null when the application is another kind.
  static TVdrApplication *Instance();

private:
  TExceptionHandler FHandler;
};

// Ends the application's event loop with code 0. Nothing when no event loop
// runs: Qt would otherwise mark the thread as quitting, and every event loop
// started later (a menu's, a dialog's, the application's own) would return at
// once, as it does when a window is closed before exec() starts.
void EndApplication();

// Hands an exception's message to the application's sink (the debug log when
// no application object of ours runs).
void ReportException(const std::string &message);

// Calls a slot with the signal's arguments, or with none when it takes none.
template <class F, class... A> void CallSlot(F &f, A &&...args) {
  if constexpr (std::is_invocable_v<F &, A...>)
    f(std::forward<A>(args)...);
  else
    f();
}

// Wraps a slot so that an exception it raises reaches the sink right there.
// notify() is the last resort: QtGui and QtWidgets are not exception-safe, so
// an exception unwinding through their frames can leave small leaks behind.
// The wrapper is constrained and has its return type given, so that Qt's
// probing of its argument count never instantiates a call the slot cannot take.
template <class F> auto Guarded(F f) {
  return [f = std::move(f)](auto &&...args) mutable -> void
           requires(std::is_invocable_v<F &, decltype(args)...> || std::is_invocable_v<F &>)
  {
    try {
      CallSlot(f, std::forward<decltype(args)>(args)...);
    } catch (const std::exception &e) {
      ReportException(e.what());
    } catch (...) {
      ReportException("Unknown exception");
    }
  };
}
