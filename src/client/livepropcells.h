// What the monitor's property grids show and do, apart from widgets: the
// texts of "Load" and "State" cells, the hint of a long value, which values
// open as links, and what a service's status link asks for.
#pragma once

#include <string>

// A "Load" cell: the value divided by the integer above it (a CPU count).
struct TLoadCell {
  bool Numeric = false;  // both values are numbers; otherwise shown as they are
  double Ratio = 0;      // 0 when the count is 0
  std::string Text;      // "3 (75%)", or the value alone when not numeric
};
// The percentage is rounded to the nearest integer, halves to even.
TLoadCell MiniPropLoadCell(const std::string &value, const std::string &above);

// A "State" cell: the state's name, and whether the state has colours of its
// own (codes outside the table come from the server and are shown as
// "State %d" in neutral colours; a value that is no number is shown as is).
struct TStateCell {
  bool Colored = false;
  int State = 0;
  std::string Text;
};
TStateCell MiniPropStateCell(const std::string &value);

// Longest hint text; a longer one is cut there and "\n[...]" appended.
constexpr size_t MiniPropHintLimit = 512;
std::string MiniPropHintText(const std::string &text);

// A value that is opened in the browser: "http://" followed by a host and no
// blank or control character.
bool IsHttpValue(const std::string &value);

// The request a service's status link raises: 0 query the status ("Unknown"),
// 1 start ("Stopped"), 2 stop ("Started"), 3 kill ("TimeOut"); -1 nothing.
enum : int { ssaNone = -1, ssaQuery = 0, ssaStart = 1, ssaStop = 2, ssaKill = 3 };
int ServiceStatusAction(const std::string &status);
