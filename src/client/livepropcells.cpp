/*
 * Turns raw property values into what a grid cell shows or does, without touching widgets. Two
 * strict number parsers decide whether a load or state value is treated as a number; text they
 * reject is shown unchanged. The other functions judge a string on its own and keep no state.
 */
#include "livepropcells.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "model/zqr/zqrlive.h"

namespace {

bool ParseWholeDouble(const std::string &text, double &out) {
  // strtod would skip leading blanks, so they are refused here; the end check below refuses
  // trailing text. On failure out is left untouched.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return false;
  char *end = nullptr;
  errno = 0;
  double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

bool ParseWholeInt(const std::string &text, long long &out) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return false;
  char *end = nullptr;
  errno = 0;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end != text.c_str() + text.size()) return false;
  out = v;
  return true;
}

}  // namespace

// "3" above a count of "4" gives "3 (75%)", and "1" with "8" is 12.5, which rounds to "1 (12%)".
TLoadCell MiniPropLoadCell(const std::string &value, const std::string &above) {
  TLoadCell cell;
  cell.Text = value;
  double load = 0;
  long long count = 0;
  if (!ParseWholeDouble(value, load) || !ParseWholeInt(above, count)) return cell;
  cell.Numeric = true;
  cell.Ratio = count == 0 ? 0.0 : load / static_cast<double>(count);
  // nearbyint follows the default rounding mode: to nearest, halves to even.
  double percent = std::nearbyint(cell.Ratio * 100.0);
  // Keeps the cast to long long in range; such a percentage shows as 0 while Ratio keeps its
  // value.
  if (!std::isfinite(percent) || std::fabs(percent) > 1e15) percent = 0;
  cell.Text = value + " (" + std::to_string(static_cast<long long>(percent)) + "%)";
  return cell;
}

TStateCell MiniPropStateCell(const std::string &value) {
  TStateCell cell;
  long long state = 0;
  // The range is checked before the cast to int, so a huge number is shown as text and not as some
  // other state.
  if (!ParseWholeInt(value, state) || state < INT32_MIN || state > INT32_MAX) {
    cell.Text = value;
    return cell;
  }
  cell.State = static_cast<int>(state);
  cell.Colored = cell.State >= 0 && cell.State < LiveStateCount;
  cell.Text = LiveStateName(cell.State);
  return cell;
}

std::string MiniPropHintText(const std::string &text) {
  // A text of exactly 512 bytes is left whole.
  if (text.size() <= MiniPropHintLimit) return text;
  return text.substr(0, MiniPropHintLimit) + "\n[...]";
}

bool IsHttpValue(const std::string &value) {
  static const std::string scheme = "http://";
  if (value.size() <= scheme.size() || value.compare(0, scheme.size(), scheme) != 0) return false;
  for (char c : value)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
  // A host must follow the scheme.
  char first = value[scheme.size()];
  return first != '/' && first != '?' && first != '#' && first != ':' && first != '@';
}

// Matching is exact, including case; an empty status gives ssaNone.
int ServiceStatusAction(const std::string &status) {
  if (status == "Unknown") return ssaQuery;
  if (status == "Stopped") return ssaStart;
  if (status == "Started") return ssaStop;
  if (status == "TimeOut") return ssaKill;
  return ssaNone;
}
