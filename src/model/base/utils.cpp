/*
 * Supplies the program's basic helpers for numbers, formatted text, UTF-8, plane geometry, Java
 * literals, string lists and times. Number output starts from the decimal digits of std::to_chars,
 * corrected for ties, and FormatArgs builds its float fields from the same routines as FloatToStr.
 * CodePointLen alone decides where a character ends, so counting, truncating, comparing, cutting
 * literals and reversing agree even on malformed bytes. Parsers report failure by their result and
 * leave the output untouched. The literal writer keeps state between calls: any number of Append
 * calls, then one Finish.
 */
#include "utils.h"

#include "javaliteral.h"
#include "safefile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

// ---------------------------------------------------------------- numbers

double MinFloat(double a, double b) { return a < b ? a : b; }
// A NaN makes the comparison false, so the second argument is returned, here as in MinFloat.
double MaxFloat(double a, double b) { return a > b ? a : b; }
int MinInt(int a, int b) { return a < b ? a : b; }
int MaxInt(int a, int b) { return a > b ? a : b; }

namespace {

// Exact decimal expansions of a double need at most 767 significant digits and
// 1074 decimals; these buffers hold them.
constexpr int kExactSci = 800;
constexpr int kExactFixed = 1100;

std::string SciText(double x, int precision) {
  // The 32 extra bytes take the leading digit, the point and the exponent.
  char buf[kExactSci + 32];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, precision);
  return std::string(buf, r.ptr);
}

std::string FixedText(double x, int precision) {
  // A double has up to 309 digits before the point; the extra 400 bytes hold them, so to_chars
  // cannot run out of room.
  char buf[kExactFixed + 400];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, precision);
  return std::string(buf, r.ptr);
}

// Mantissa digits (without the point) of a "d.ddde±x" text.
std::string SciDigits(const std::string &text, int *exponent) {
  std::string digits;
  size_t e = text.find('e');
  for (size_t i = 0; i < e; ++i)
    if (text[i] >= '0' && text[i] <= '9') digits += text[i];
  if (exponent) {
    int ex = 0;
    // std::from_chars reads a minus sign but refuses a plus, so a '+' is stepped over: "1.5e+02"
    // gives 2.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), ex);
    *exponent = ex;
  }
  return digits;
}

// True when the non-negative x lies exactly halfway between two numbers of
// `significant` significant digits.
bool IsSciTie(double x, int significant) {
  // A cheap filter: at a tie the first dropped digit is a 5 with nothing behind it, so a probe
  // that ends in another digit settles the matter without the long expansion.
  std::string probe = SciDigits(SciText(x, significant), nullptr);  // significant + 1 digits
  if (probe.back() != '5') return false;
  // The probe is itself rounded and may show a 5 that is not there. 0.15 probed for one digit
  // gives "15", but its stored value begins 0.14999, so it is no tie.
  std::string exact = SciDigits(SciText(x, kExactSci), nullptr);
  if (exact.size() <= static_cast<size_t>(significant) || exact[significant] != '5') return false;
  return exact.find_first_not_of('0', significant + 1) == std::string::npos;
}

// True when the non-negative x lies exactly halfway between two numbers with
// `decimals` decimals.
bool IsFixedTie(double x, int decimals) {
  std::string probe = FixedText(x, decimals + 1);
  if (probe.back() != '5') return false;
  std::string exact = FixedText(x, kExactFixed);
  size_t point = exact.find('.');
  // Index of the first dropped decimal. For 0.125 and two decimals the point is at 1 and pos is 4,
  // the '5'; only zeros follow, so this is a tie.
  size_t pos = point + 1 + decimals;
  if (exact[pos] != '5') return false;
  return exact.find_first_not_of('0', pos + 1) == std::string::npos;
}

// Significant digits of the positive x rounded to n digits (ties away from
// zero), trailing zeros kept; x = 0.d1d2... * 10^exp10.
std::string RoundedDigits(double x, int n, int &exp10) {
  // std::to_chars sends ties to the even digit. The next double up lies just past the midpoint and
  // so rounds up: 2.5 to one digit gives "3" instead of "2".
  if (IsSciTie(x, n)) x = std::nextafter(x, std::numeric_limits<double>::infinity());
  int e = 0;
  std::string digits = SciDigits(SciText(x, n - 1), &e);
  // The scientific form has one digit before the point and this form has none, hence the 1: 123.4
  // has e = 2 and exp10 = 3.
  exp10 = e + 1;
  return digits;
}

// Fixed text of the non-negative x with the given decimals (ties away from zero).
std::string RoundedFixed(double x, int decimals) {
  // The same nudge as in RoundedDigits: 0.125 with two decimals becomes "0.13", where to_chars
  // alone gives "0.12".
  if (IsFixedTie(x, decimals)) x = std::nextafter(x, std::numeric_limits<double>::infinity());
  return FixedText(x, decimals);
}

// The last digit is kept even if it is a zero, so the result of a non-empty text is never empty.
std::string StripTrailingZeros(std::string digits) {
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return digits;
}

std::string NonFiniteText(double x) {
  if (std::isnan(x)) return "NAN";
  return x < 0 ? "-INF" : "INF";
}

// "d[.ddd]E<sign><exp>" of a digit string; the sign of a positive exponent only when asked.
std::string ExponentText(const std::string &digits, int exponent, bool plusSign, int minExpDigits) {
  // Needs at least one digit. "15" with exponent 20, a plus sign and three exponent digits gives
  // "1.5E+020".
  std::string s(1, digits[0]);
  if (digits.size() > 1) {
    s += '.';
    s.append(digits, 1, std::string::npos);
  }
  s += 'E';
  if (exponent < 0)
    s += '-';
  else if (plusSign)
    s += '+';
  std::string ex = std::to_string(exponent < 0 ? -exponent : exponent);
  if (static_cast<int>(ex.size()) < minExpDigits) ex.insert(0, minExpDigits - ex.size(), '0');
  return s + ex;
}

// General format of a positive x: at most `precision` significant digits,
// trailing zeros dropped, fixed notation while -3 <= exp10 <= precision.
std::string GeneralText(double x, int precision, int minExpDigits) {
  int exp10 = 0;
  // Rounding comes before the choice of notation, because it can raise exp10 by one, as when 9.99
  // becomes 10.
  std::string digits = StripTrailingZeros(RoundedDigits(x, precision, exp10));
  if (exp10 > precision || exp10 < -3) return ExponentText(digits, exp10 - 1, false, minExpDigits);
  // Small values: 0.00012 has digits "12" and exp10 = -3, which gives "0." + "000" + "12". One
  // more zero makes exp10 -4 and the exponent form is used.
  if (exp10 <= 0) return "0." + std::string(-exp10, '0') + digits;
  // Whole numbers get back the zeros that were stripped: 1500 has digits "15" and exp10 = 4, so
  // two zeros are added.
  if (static_cast<int>(digits.size()) <= exp10) return digits + std::string(exp10 - digits.size(), '0');
  return digits.substr(0, exp10) + "." + digits.substr(exp10);
}

std::string_view TrimView(std::string_view t) {
  // Everything up to and including the space counts as blank, control characters too. The unsigned
  // casts in the loops keep UTF-8 bytes from 0x80 up from comparing as negative and being cut off.
  size_t b = 0, e = t.size();
  while (b < e && static_cast<unsigned char>(t[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(t[e - 1]) <= ' ') --e;
  return t.substr(b, e - b);
}

// Reads an optional sign, then decimal digits, or hexadecimal ones after "$" or "0x". Blanks are
// allowed around the number but not after the sign. The value is gathered unsigned so that the
// full range of both signs can be checked before conversion.
bool ParseInt64(std::string_view text, long long &out, bool wrap32) {
  std::string_view t = TrimView(text);
  bool neg = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  if (!t.empty() && t[0] == '$') {
    base = 16;
    t.remove_prefix(1);
  } else if (t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t.remove_prefix(2);
  }
  if (t.empty()) return false;
  unsigned long long u = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), u, base);
  // The whole text must be used up, so "12a" fails. A second sign fails too, as an unsigned
  // from_chars accepts none.
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
  // Only TryStrToInt asks for the wrap; StrToInt64Def reads "$FFFFFFFF" as 4294967295.
  if (base == 16 && wrap32 && u <= 0xFFFFFFFFull) {
    // Hexadecimal texts cover the whole 32-bit pattern, as "$FFFFFFFF" = -1.
    long long v = static_cast<long long>(static_cast<int32_t>(static_cast<uint32_t>(u)));
    out = neg ? -v : v;
    return true;
  }
  if (neg) {
    // The negative range reaches one further than the positive. That one magnitude cannot be
    // negated as a long long, so LLONG_MIN is assigned directly.
    if (u > static_cast<unsigned long long>(LLONG_MAX) + 1ull) return false;
    out = u == static_cast<unsigned long long>(LLONG_MAX) + 1ull ? LLONG_MIN : -static_cast<long long>(u);
  } else {
    if (u > static_cast<unsigned long long>(LLONG_MAX)) return false;
    out = static_cast<long long>(u);
  }
  return true;
}

}  // namespace

std::string FloatToStr(double x) {
  if (!std::isfinite(x)) return NonFiniteText(x);
  // Negative zero ends here as well and shows no sign.
  if (x == 0) return "0";
  // Fifteen significant digits hide the usual binary noise: 0.1 + 0.2 shows as 0.3. The text
  // therefore need not read back as the identical double.
  std::string s = GeneralText(std::fabs(x), 15, 0);
  return x < 0 ? "-" + s : s;
}

std::string IntToStr(long long n) { return std::to_string(n); }

bool TryStrToFloat(std::string_view text, double &out) {
  std::string_view t = TrimView(text);
  // std::from_chars takes no leading plus, so it is removed here. "+-1" has to be refused by hand,
  // or the rest would be read as -1.
  if (!t.empty() && t[0] == '+') {
    t.remove_prefix(1);
    if (!t.empty() && t[0] == '-') return false;
  }
  if (t.empty()) return false;
  double v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  // from_chars accepts "inf" and "nan", which the last test turns away. A number too large for a
  // double fails through r.ec.
  if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

double StrToFloatDef(std::string_view text, double def) {
  double v = 0;
  return TryStrToFloat(text, v) ? v : def;
}

bool TryStrToInt(std::string_view text, int &out) {
  long long v = 0;
  // The 64-bit value is checked against the int range, so "2147483648" fails while "$80000000"
  // wraps to INT_MIN.
  if (!ParseInt64(text, v, true) || v < INT_MIN || v > INT_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

int StrToIntDef(std::string_view text, int def) {
  int v = 0;
  return TryStrToInt(text, v) ? v : def;
}

long long StrToInt64Def(std::string_view text, long long def) {
  long long v = 0;
  return ParseInt64(text, v, false) ? v : def;
}

// ---------------------------------------------------------------- formatter

TFmtArg::TFmtArg(const TFmtArg &other) { *this = other; }

// A member-by-member copy would leave the FStr of a character argument pointing into the other
// object, and dangling once that object is gone.
TFmtArg &TFmtArg::operator=(const TFmtArg &other) {
  FKind = other.FKind;
  FUnsigned = other.FUnsigned;
  FWide = other.FWide;
  FChar = other.FChar;
  FInt = other.FInt;
  FUInt = other.FUInt;
  FFloat = other.FFloat;
  // A single character is held inside the argument itself.
  FStr = other.FStr.data() == &other.FChar ? std::string_view(&FChar, 1) : other.FStr;
  return *this;
}

namespace {

[[noreturn]] void FormatFail(std::string_view format) {
  throw EFormatError("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

// Expects unsigned fixed text, since a leading '-' would be counted as a digit. "1234567.50"
// becomes "1,234,567.50".
std::string GroupThousands(const std::string &fixed) {
  size_t point = fixed.find('.');
  std::string intPart = fixed.substr(0, point);
  std::string rest = point == std::string::npos ? std::string() : fixed.substr(point);
  std::string grouped;
  int n = static_cast<int>(intPart.size());
  for (int i = 0; i < n; ++i) {
    grouped += intPart[i];
    // Digits still to come before the point; a comma goes in wherever a multiple of three remains.
    int left = n - 1 - i;
    if (left > 0 && left % 3 == 0) grouped += ',';
  }
  return grouped + rest;
}

bool AllZeroDigits(const std::string &s) {
  for (char c : s)
    if (c >= '1' && c <= '9') return false;
  return true;
}

// Formats the magnitude and puts the sign on last. A negative precision means none was given: two
// decimals for 'f' and 'n', fifteen significant digits for the others. The zero test for the sign
// stops at the 'E', so the exponent's digits do not count as part of the value.
std::string FloatField(char type, double x, int precision) {
  if (!std::isfinite(x)) return NonFiniteText(x);
  double a = std::fabs(x);
  std::string body;
  switch (type) {
  case 'f':
  case 'n': {
    int decimals = precision < 0 ? 2 : std::min(precision, 18);
    body = RoundedFixed(a, decimals);
    if (type == 'n') body = GroupThousands(body);
    break;
  }
  case 'e': {
    int digits = precision < 0 ? 15 : std::clamp(precision, 1, 18);
    if (a == 0) {
      // Zero keeps the requested number of digits: with precision 3 it reads "0.00E+000".
      body = ExponentText(std::string(digits, '0'), 0, true, 3);
    } else {
      int exp10 = 0;
      std::string d = RoundedDigits(a, digits, exp10);
      body = ExponentText(d, exp10 - 1, true, 3);
    }
    break;
  }
  default: {  // 'g'
    int digits = precision < 0 ? 15 : std::clamp(precision, 1, 18);
    body = a == 0 ? std::string("0") : GeneralText(a, digits, 3);
    break;
  }
  }
  // A value that rounds to zero shows no sign.
  if (x < 0 && !AllZeroDigits(body.substr(0, body.find('E')))) body.insert(0, 1, '-');
  return body;
}

std::string IntField(char type, const TFmtArg &arg, int precision) {
  std::string digits;
  bool neg = false;
  if (type == 'd') {
    if (arg.IsUnsigned()) {
      digits = std::to_string(arg.UInt());
    } else {
      long long v = arg.Int();
      neg = v < 0;
      // Subtracting in unsigned arithmetic gives the right magnitude for LLONG_MIN too, where
      // negating v would overflow.
      unsigned long long mag = neg ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
      digits = std::to_string(mag);
    }
  } else {
    unsigned long long u = arg.UInt();
    // A narrow argument shows only its low 32 bits: with all of them set, 'x' gives FFFFFFFF and
    // 'u' gives 4294967295.
    if (!arg.IsWide()) u &= 0xFFFFFFFFull;
    if (type == 'u') {
      digits = std::to_string(u);
    } else {
      char buf[32];
      auto r = std::to_chars(buf, buf + sizeof buf, u, 16);
      digits.assign(buf, r.ptr);
      for (char &c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  // For integers the precision is the least number of digits and does not count the sign: -5 with
  // precision 3 gives "-005".
  if (precision > static_cast<int>(digits.size())) digits.insert(0, precision - digits.size(), '0');
  return neg ? "-" + digits : digits;
}

std::string TruncateChars(std::string_view s, size_t maxChars);

}  // namespace

// Expands specs of the form %[index:][-][width][.precision]type, with "%%" for a percent sign. A
// malformed spec, a missing argument or one of the wrong kind throws EFormatError, and arguments
// left over are ignored. Integers are accepted by the float types, but floats are not accepted by
// the integer types. With the arguments 7 and "ab", the format "%.3d|%-4s|" gives "007|ab  |".
std::string FormatArgs(std::string_view format, std::span<const TFmtArg> args) {
  std::string out;
  // Generated texts pass whole blocks as arguments: room for all of them at once.
  size_t room = format.size() + 16;
  for (const TFmtArg &a : args)
    if (a.Kind() == TFmtArg::TKind::Str) room += a.Str().size();
  out.reserve(room);
  size_t next = 0;  // index of the next argument
  size_t i = 0;
  const size_t n = format.size();

  // Hands out arguments in order. A "*" uses one up as well, so a starred width comes before the
  // value it applies to.
  auto takeArg = [&]() -> const TFmtArg & {
    if (next >= args.size()) FormatFail(format);
    return args[next++];
  };
  // Digits or "*" (an integer argument); -1 when neither is there.
  auto readNumber = [&]() -> int {
    if (i < n && format[i] == '*') {
      ++i;
      const TFmtArg &a = takeArg();
      if (a.Kind() != TFmtArg::TKind::Int) FormatFail(format);
      // The clamp bounds the padding that an argument can ask for, and makes any negative value
      // read as "no number".
      return static_cast<int>(std::clamp<long long>(a.Int(), -1, 100000));
    }
    if (i >= n || format[i] < '0' || format[i] > '9') return -1;
    long long v = 0;
    while (i < n && format[i] >= '0' && format[i] <= '9') {
      // Capping at every step keeps v small, so a long run of digits cannot overflow it.
      v = std::min<long long>(v * 10 + (format[i] - '0'), 100000);
      ++i;
    }
    return static_cast<int>(v);
  };

  while (i < n) {
    if (format[i] != '%') {
      size_t end = format.find('%', i);
      if (end == std::string_view::npos) end = n;
      out.append(format, i, end - i);
      i = end;
      continue;
    }
    ++i;
    if (i >= n) FormatFail(format);
    if (format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // This number may be an argument index or a width; only a following ':' tells which.
    int width = readNumber();
    if (i < n && format[i] == ':') {
      ++i;
      if (width < 0) FormatFail(format);
      // Later specs go on from here: after "%1:d" has used args[1], a plain "%d" takes args[2]. An
      // index past the end is caught by takeArg.
      next = static_cast<size_t>(width);
      width = -1;
    }
    bool left = false;
    // Entered when no width has been read yet, either after an index or because a '-' stands
    // first.
    if (width < 0) {
      if (i < n && format[i] == '-') {
        left = true;
        ++i;
      }
      width = readNumber();
    }
    int precision = -1;
    if (i < n && format[i] == '.') {
      ++i;
      precision = readNumber();
      // A point without digits means precision zero, so "%.f" shows no decimals.
      if (precision < 0) precision = 0;
    }
    if (i >= n) FormatFail(format);
    // The type letter may be in either case; 'x' and 'X' both give upper-case digits.
    char type = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i++])));
    const TFmtArg &arg = takeArg();
    std::string text;
    size_t length = 0;
    switch (type) {
    case 'd':
    case 'u':
    case 'x':
      if (arg.Kind() != TFmtArg::TKind::Int) FormatFail(format);
      text = IntField(type, arg, precision);
      length = text.size();
      break;
    case 'f':
    case 'n':
    case 'e':
    case 'g': {
      // Each branch either sets x or throws, so it is never read unset.
      double x;
      if (arg.Kind() == TFmtArg::TKind::Float)
        x = arg.Float();
      else if (arg.Kind() == TFmtArg::TKind::Int)
        x = arg.IsUnsigned() ? static_cast<double>(arg.UInt()) : static_cast<double>(arg.Int());
      else
        FormatFail(format);
      text = FloatField(type, x, precision);
      length = text.size();
      break;
    }
    case 's':
      if (arg.Kind() != TFmtArg::TKind::Str) FormatFail(format);
      if (precision < 0 && width <= 0) {
        out.append(arg.Str());  // the common case: no copy, no count
        continue;
      }
      text = precision >= 0 ? TruncateChars(arg.Str(), static_cast<size_t>(precision)) : std::string(arg.Str());
      // The width counts characters, not bytes, so a text with accented letters is padded like a
      // plain one. The numeric fields are ASCII, where both counts agree.
      length = Utf8Length(text);
      break;
    default:
      FormatFail(format);
    }
    if (width > 0 && length < static_cast<size_t>(width)) {
      std::string pad(static_cast<size_t>(width) - length, ' ');
      text = left ? text + pad : pad + text;
    }
    out += text;
  }
  return out;
}

// ---------------------------------------------------------------- UTF-8

namespace {

// Length of the code point starting at text[i]; an invalid byte stands alone.
size_t CodePointLen(std::string_view text, size_t i) {
  // The result is at least 1, which keeps every loop that advances by it moving. The bytes C0, C1
  // and F5 to FF start no valid sequence and stand alone, as does a stray continuation byte.
  unsigned char c = static_cast<unsigned char>(text[i]);
  size_t len;
  if (c < 0x80)
    return 1;
  else if (c >= 0xC2 && c <= 0xDF)
    len = 2;
  else if (c >= 0xE0 && c <= 0xEF)
    len = 3;
  else if (c >= 0xF0 && c <= 0xF4)
    len = 4;
  else
    return 1;
  // A sequence cut off by the end of the text is taken byte by byte: E2 82 at the end counts as
  // two characters.
  if (i + len > text.size()) return 1;
  for (size_t k = 1; k < len; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
  return len;
}

std::string TruncateChars(std::string_view s, size_t maxChars) {
  size_t i = 0, count = 0;
  while (i < s.size() && count < maxChars) {
    // Stepping by whole characters keeps the cut from falling inside a sequence. The result can
    // hold more bytes than maxChars.
    i += CodePointLen(s, i);
    ++count;
  }
  return std::string(s.substr(0, i));
}

// Decodes one code point (an invalid byte yields its own value) and advances i.
char32_t DecodeAt(std::string_view s, size_t &i) {
  size_t len = CodePointLen(s, i);
  unsigned char c = static_cast<unsigned char>(s[i]);
  char32_t cp;
  if (len == 1) {
    // A lone byte E9 yields the same value as a properly encoded é, so SameText treats the two as
    // equal.
    cp = c;
  } else {
    // The mask strips the length marker from the lead byte, and each further byte adds six bits:
    // E2 82 AC gives 2, then 0x82, then 0x20AC.
    cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  }
  i += len;
  return cp;
}

// Letter case folding for ASCII and the Latin-1 letters.
char32_t FoldCase(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  // 0xD7 is the multiplication sign; adding 32 would turn it into the division sign.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  return c;
}

}  // namespace

size_t Utf8Length(std::string_view text) {
  size_t i = 0, count = 0;
  while (i < text.size()) {
    i += CodePointLen(text, i);
    ++count;
  }
  return count;
}

bool SameText(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    // Each DecodeAt call advances its own index, so texts whose characters differ in byte length
    // stay in step.
    if (FoldCase(DecodeAt(a, i)) != FoldCase(DecodeAt(b, j))) return false;
  }
  // Both texts must be used up, or a mere prefix would count as equal.
  return i == a.size() && j == b.size();
}

// Changes ASCII letters only and leaves the bytes of longer UTF-8 sequences alone, whereas
// SameText also folds the Latin-1 letters.
std::string UpperCase(std::string_view text) {
  std::string s(text);
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

std::string LowerCase(std::string_view text) {
  std::string s(text);
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

// ---------------------------------------------------------------- real geometry

void SetRPoint(TRPoint &point, double x, double y) {
  point.x = x;
  point.y = y;
}

TRPoint MakeRPoint(double x, double y) { return TRPoint{x, y}; }

std::unique_ptr<TRPointRec> NewRPointRec(double value, int a, int b) {
  return std::make_unique<TRPointRec>(TRPointRec{value, a, b});
}

// std::hypot avoids the overflow that squaring large differences could cause.
double RDistance(const TRPoint &p, const TRPoint &q) { return std::hypot(q.x - p.x, q.y - p.y); }

void OffsetRRect(TRRect &rect, double dx, double dy) {
  rect.x1 += dx;
  rect.x2 += dx;
  rect.y1 += dy;
  rect.y2 += dy;
}

// Positive amounts grow the rectangle only if x1 <= x2 and y1 <= y2; with reversed edges they draw
// the sides together.
void InflateRRect(TRRect &rect, double dx, double dy) {
  rect.x1 -= dx;
  rect.x2 += dx;
  rect.y1 -= dy;
  rect.y2 += dy;
}

void UnionRRect(const TRRect &a, const TRRect &b, TRRect &out) {
  // Built in a local first, so out may be the same object as a or b. The result has ordered edges
  // even when the inputs do not.
  TRRect r;
  r.x1 = std::min({a.x1, a.x2, b.x1, b.x2});
  r.x2 = std::max({a.x1, a.x2, b.x1, b.x2});
  r.y1 = std::min({a.y1, a.y2, b.y1, b.y2});
  r.y2 = std::max({a.y1, a.y2, b.y1, b.y2});
  out = r;
}

namespace {

bool InSpan(double v, double e1, double e2) { return std::min(e1, e2) <= v && v <= std::max(e1, e2); }

// The point where the line through c and p leaves the rectangle, for c and p
// on no common axis: the candidates on x1, x2, y1, y2 in that order; the first
// within the rectangle and within the box spanned by c and p, else the last.
TRPoint BorderCrossing(const TRRect &r, const TRPoint &c, const TRPoint &p) {
  // Callers deal with equal x or y beforehand, so neither this division nor those by slope meet a
  // zero difference. For the rectangle (0,0)-(4,2), c = (2,1) and p = (10,3), the slope is 0.25:
  // (0,0.5) is rejected as lying behind c, and (4,1.5) is accepted.
  double slope = (p.y - c.y) / (p.x - c.x);
  auto accept = [&](const TRPoint &q) {
    return InSpan(q.x, r.x1, r.x2) && InSpan(q.y, r.y1, r.y2) && InSpan(q.x, c.x, p.x) && InSpan(q.y, c.y, p.y);
  };
  TRPoint q{r.x1, c.y + slope * (r.x1 - c.x)};
  if (accept(q)) return q;
  q = TRPoint{r.x2, c.y + slope * (r.x2 - c.x)};
  if (accept(q)) return q;
  q = TRPoint{c.x + (r.y1 - c.y) / slope, r.y1};
  if (accept(q)) return q;
  // Returned untested. It is also what comes back when p lies strictly inside the rectangle, where
  // no border point falls between c and p.
  q = TRPoint{c.x + (r.y2 - c.y) / slope, r.y2};
  return q;
}

// The rectangle's edge on the side of `toward` seen from `from` on one axis:
// the lower edge when toward < from, else the upper one. Independent of which
// of e1/e2 holds the larger value.
double EdgeToward(double e1, double e2, double from, double toward) {
  return toward < from ? std::min(e1, e2) : std::max(e1, e2);
}

}  // namespace

TRPoint RRectCenter(const TRRect &rect) { return TRPoint{(rect.x1 + rect.x2) / 2, (rect.y1 + rect.y2) / 2}; }

bool IntersectsRRect(const TRRect &a, const TRRect &b) {
  bool xs = InSpan(b.x1, a.x1, a.x2) || InSpan(b.x2, a.x1, a.x2);
  bool ys = InSpan(b.y1, a.y1, a.y2) || InSpan(b.y2, a.y1, a.y2);
  return xs && ys;
}

bool RPointInRRect(const TRPoint &point, const TRRect &rect) {
  return InSpan(point.x, rect.x1, rect.x2) && InSpan(point.y, rect.y1, rect.y2);
}

TRPoint RRectBorderPointToward(const TRRect &rect, const TRPoint &point) {
  // A point equal to the centre falls under the first case below and gets the edge with the larger
  // y.
  TRPoint c = RRectCenter(rect);
  // On an axis through the centre the edge on the point's side is taken,
  // whichever of the two values is the top or the left.
  if (c.x == point.x) return TRPoint{point.x, EdgeToward(rect.y1, rect.y2, c.y, point.y)};
  if (c.y == point.y) return TRPoint{EdgeToward(rect.x1, rect.x2, c.x, point.x), point.y};
  return BorderCrossing(rect, c, point);
}

void RRectsBorderPoints(const TRRect &a, const TRRect &b, TRPoint &aPoint, TRPoint &bPoint) {
  TRPoint ca = RRectCenter(a);
  TRPoint cb = RRectCenter(b);
  if (ca.x == cb.x) {
    // Each point on its rectangle's edge facing the other rectangle.
    bool aAbove = ca.y > cb.y;
    // With a spanning y 8 to 12 and b spanning 0 to 4, the points lie at y 8 and 4. If the centres
    // coincide, a gets its larger edge and b its smaller one.
    aPoint = TRPoint{ca.x, aAbove ? std::min(a.y1, a.y2) : std::max(a.y1, a.y2)};
    bPoint = TRPoint{cb.x, aAbove ? std::max(b.y1, b.y2) : std::min(b.y1, b.y2)};
    return;
  }
  if (ca.y == cb.y) {
    bool aRight = ca.x >= cb.x;
    aPoint = TRPoint{aRight ? std::min(a.x1, a.x2) : std::max(a.x1, a.x2), ca.y};
    bPoint = TRPoint{aRight ? std::max(b.x1, b.x2) : std::min(b.x1, b.x2), cb.y};
    return;
  }
  // Each line starts from the rectangle's own centre, so the two calls take the centres in
  // opposite order.
  aPoint = BorderCrossing(a, ca, cb);
  bPoint = BorderCrossing(b, cb, ca);
}

void ArrowHeadPoints(const TRPoint &tail, const TRPoint &tip, TRPoint &first, TRPoint &second, double size) {
  double d = RDistance(tail, tip);
  // The share of the shaft that the head takes up. For a shaft of zero length the 1 only avoids
  // the division; all three points then fall on the tip.
  double f = d == 0 ? 1.0 : size / d;
  TRPoint base{f * tail.x + (1 - f) * tip.x, f * tail.y + (1 - f) * tip.y};
  // The offset is perpendicular to the shaft and size * size long. With tail (0,0), tip (10,0) and
  // size 0.5, the base is (9.5,0) and the two points are (9.5,-0.25) and (9.5,0.25).
  double nx = f * size * (tip.y - tail.y);
  double ny = f * size * -(tip.x - tail.x);
  first = TRPoint{base.x + nx, base.y + ny};
  second = TRPoint{base.x - nx, base.y - ny};
}

// ---------------------------------------------------------------- integer geometry

void SwapInts(int &a, int &b) { std::swap(a, b); }
TPoint MakePoint(int x, int y) { return TPoint{x, y}; }
TRect MakeRect(int left, int top, int right, int bottom) { return TRect{left, top, right, bottom}; }

bool PointInRect(const TPoint &point, const TRect &rect) {
  return std::min(rect.Left, rect.Right) <= point.X && point.X <= std::max(rect.Left, rect.Right) &&
         std::min(rect.Top, rect.Bottom) <= point.Y && point.Y <= std::max(rect.Top, rect.Bottom);
}

bool PointInOrderedRect(const TPoint &point, const TRect &rect) {
  // Unlike PointInRect, this does not sort the edges, so a rectangle with Left > Right or Top >
  // Bottom contains no point.
  return rect.Left <= point.X && point.X <= rect.Right && rect.Top <= point.Y && point.Y <= rect.Bottom;
}

bool RectsOverlap(const TRect &a, const TRect &b) {
  // Rectangles that merely share an edge or a corner overlap. One with reversed edges overlaps
  // nothing.
  return std::max(a.Left, b.Left) <= std::min(a.Right, b.Right) && std::max(a.Top, b.Top) <= std::min(a.Bottom, b.Bottom);
}

void NormalizeRect(const TRect &rect, TRect &out) {
  // Working on a copy lets rect and out be the same object.
  TRect r = rect;
  if (r.Left > r.Right) std::swap(r.Left, r.Right);
  if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
  out = r;
}

// ---------------------------------------------------------------- strings

std::string JavaEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  AppendJavaEscape(out, text);
  return out;
}

void AppendJavaEscape(std::string &out, std::string_view text) {
  // Runs of plain characters are copied whole: a process text is mostly them.
  size_t plain = 0;
  // The variable plain marks where the run not yet copied begins. Bytes other than the four cases
  // pass through unchanged, including those of UTF-8 sequences.
  for (size_t i = 0; i < text.size(); ++i) {
    const char *escape;
    switch (text[i]) {
    case '\\': escape = "\\\\"; break;
    case '"': escape = "\\\""; break;
    case '\n': escape = "\\n"; break;
    // Java forbids a raw CR inside a string literal; CR LF is one line break.
    case '\r': escape = i + 1 < text.size() && text[i + 1] == '\n' ? "\\n" : "\\r"; break;
    // Goes on with the for loop and leaves the run open.
    default: continue;
    }
    out.append(text.data() + plain, i - plain).append(escape, 2);
    // The escape for CR LF has covered both characters; without the step the LF would be written a
    // second time.
    if (text[i] == '\r' && escape[1] == 'n') ++i;
    plain = i + 1;
  }
  out.append(text.data() + plain, text.size() - plain);
}

std::string JavaReturnLiteral(std::string_view text) {
  std::string out;
  AppendJavaReturnLiteral(out, text);
  return out;
}

void AppendJavaReturnLiteral(std::string &out, std::string_view text) {
  TJavaReturnLiteralWriter writer(out);
  // Fed in slices, so what waits for the next piece stays small.
  constexpr size_t kSlice = 64 * 1024;
  for (size_t at = 0; at < text.size(); at += kSlice) writer.Append(text.substr(at, kSlice));
  writer.Finish();
}

// Adds the next part of the text and writes out whatever pieces are complete. Text already written
// stays at the front of FPending until it makes up half the buffer, so the bytes behind it are not
// shifted on every call.
void TJavaReturnLiteralWriter::Append(std::string_view part) {
  if (FStart > 0 && FStart >= FPending.size() / 2) {
    FPending.erase(0, FStart);
    FStart = 0;
  }
  FPending.append(part);
  WritePieces(false);
}

// Counts characters rather than bytes. A class file needs at most 6 bytes for one character, so a
// piece takes no more than 8192 * 6 = 49152, below the limit.
void TJavaReturnLiteralWriter::WritePieces(bool last) {
  // Java holds at most 64 KB in one string constant: a text of kPiece
  // characters or more is built in pieces of kPiece characters.
  constexpr size_t kPiece = 8192;
  // A view into FPending, valid because the loop moves only FStart and leaves the buffer alone.
  const std::string_view text = FPending;
  while (FStart < text.size()) {
    // A character is measured only with its longest form at hand (or at the
    // end), so a text given in parts is cut where the whole text would be.
    size_t i = FStart, count = 0;
    while (i < text.size() && count < kPiece && (last || i + 4 <= text.size())) {
      i += CodePointLen(text, i);
      ++count;
    }
    // A short piece waits for more text. At the end it is written here only if earlier pieces went
    // out; otherwise Finish makes it a plain return. So 8191 characters give one literal, and 8192
    // already open the StringBuffer.
    if (count < kPiece && !(last && FLong && i == text.size())) return;
    if (!FLong) {
      FOut.append(" StringBuffer b = new StringBuffer();\n");
      FLong = true;
    }
    FOut.append(" b.append(\"");
    AppendJavaEscape(FOut, text.substr(FStart, i - FStart));
    FOut.append("\");\n");
    FStart = i;
  }
}

void TJavaReturnLiteralWriter::Finish() {
  WritePieces(true);
  if (FLong) {
    FOut.append("\n return b.toString();\n");
  } else {
    FOut.append("return \"");
    // No piece was written in this case, so the pending text is the whole text.
    AppendJavaEscape(FOut, std::string_view(FPending).substr(FStart));
    FOut.append("\";");
  }
  // Back to the starting state, so the writer can take another text.
  FPending.clear();
  FStart = 0;
  FLong = false;
}

std::string TextBeforeChar(std::string_view text, char ch) {
  size_t p = text.find(ch);
  return std::string(p == std::string_view::npos ? text : text.substr(0, p));
}

// Splits at the first ch only: "a=b=c" gives "b=c" here and "a" from TextBeforeChar. Without ch
// both return the whole text, so the results alone do not show that it was missing.
std::string TextAfterChar(std::string_view text, char ch) {
  size_t p = text.find(ch);
  return std::string(p == std::string_view::npos ? text : text.substr(p + 1));
}

void SplitToList(std::string_view text, std::string_view separator, std::vector<std::string> &list) {
  // The list is emptied before text is read, so text must not point into its strings. An empty
  // text gives no items, but "a,,b" gives three and "a," gives two, the last one empty.
  list.clear();
  if (text.empty()) return;
  // An empty separator would be found at start every time without moving it, and the loop would
  // never end.
  if (separator.empty()) {
    list.emplace_back(text);
    return;
  }
  size_t start = 0;
  for (;;) {
    size_t p = text.find(separator, start);
    if (p == std::string_view::npos) {
      list.emplace_back(text.substr(start));
      return;
    }
    list.emplace_back(text.substr(start, p - start));
    start = p + separator.size();
  }
}

void SplitToList(std::string_view text, char separator, std::vector<std::string> &list) {
  SplitToList(text, std::string_view(&separator, 1), list);
}

std::vector<std::string> SplitToList(std::string_view text, char separator) {
  std::vector<std::string> list;
  SplitToList(text, separator, list);
  return list;
}

std::string JoinList(const std::vector<std::string> &list, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += separator;
    out += list[i];
  }
  return out;
}

// high is the last index to copy, not a count. The destination grows when needed but never
// shrinks, and its elements past the copied ones keep their values.
void CopyStringArray(std::vector<std::string> &destination, const std::vector<std::string> &source, int high) {
  if (high < 0) return;
  size_t count = std::min(static_cast<size_t>(high) + 1, source.size());
  if (destination.size() < count) destination.resize(count);
  for (size_t i = 0; i < count; ++i) destination[i] = source[i];
}

void FillStringArray(std::vector<std::string> &destination, int destinationHigh, const std::vector<std::string> &source,
                     int sourceHigh, const std::vector<std::string> &list) {
  if (destinationHigh < 0) return;
  size_t slots = static_cast<size_t>(destinationHigh) + 1;
  if (destination.size() < slots) destination.resize(slots);
  size_t slot = 0;
  if (sourceHigh >= 0) {
    size_t count = std::min({static_cast<size_t>(sourceHigh) + 1, source.size(), slots});
    for (; slot < count; ++slot) destination[slot] = source[slot];
    // The list starts after sourceHigh even if source was shorter; the slots between keep what
    // they held. With destinationHigh 4, sourceHigh 1 and four list items, the items go to slots
    // 2, 3 and 4 and the last is dropped.
    slot = static_cast<size_t>(sourceHigh) + 1;
  }
  for (size_t k = 0; k < list.size() && slot < slots; ++k, ++slot) destination[slot] = list[k];
}

std::string FormatTimestamp(const std::tm &time, int milliseconds) {
  // std::tm counts years from 1900 and months from 0. The precisions pad with zeros, so 7
  // milliseconds show as ".007".
  return Fmt("%.4d-%.2d-%.2d %.2d:%.2d:%.2d.%.3d", time.tm_year + 1900, time.tm_mon + 1, time.tm_mday, time.tm_hour,
             time.tm_min, time.tm_sec, milliseconds);
}

std::string FormatTimestamp(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
  long long secs = ms / 1000;
  long long millis = ms % 1000;
  // Division truncates toward zero, so times before the epoch leave a negative remainder: -1 ms
  // becomes second -1 and 999 ms.
  if (millis < 0) {
    millis += 1000;
    --secs;
  }
  std::time_t t = static_cast<std::time_t>(secs);
  std::tm tm{};
  // Writes to the local tm; std::localtime would use a buffer shared between threads.
  localtime_r(&t, &tm);
  return FormatTimestamp(tm, static_cast<int>(millis));
}

std::string FormatDuration(double seconds) {
  // Rounded once to whole milliseconds and then divided, so a fraction close
  // to a full second carries into the seconds.
  double a = std::isfinite(seconds) ? std::fabs(seconds) : 0.0;
  // 59.9996 seconds round to 60000 ms and show as "0 00:01:00.000 (60.000)", never as 60 in the
  // seconds field. A NaN or infinity counts as zero here and appears only in the brackets.
  double totalMs = std::nearbyint(a * 1000.0);
  std::string days;
  long long rest;
  // Up to this bound a double holds whole milliseconds exactly and they fit a long long. Beyond it
  // the days are computed as a double, since the conversion could overflow.
  if (totalMs < 9.0e15) {
    long long t = static_cast<long long>(totalMs);
    days = std::to_string(t / 86400000);
    rest = t % 86400000;
  } else {
    days = FixedText(std::floor(totalMs / 86400000.0), 0);
    rest = static_cast<long long>(std::fmod(totalMs, 86400000.0));
  }
  int ms = static_cast<int>(rest % 1000);
  int s = static_cast<int>(rest / 1000 % 60);
  int m = static_cast<int>(rest / 60000 % 60);
  // Needs no modulo, as rest is less than one day.
  int h = static_cast<int>(rest / 3600000);
  // The sign goes on the day count, even when that is 0, and is left out if the duration rounds to
  // zero milliseconds.
  if (seconds < 0 && totalMs > 0) days.insert(0, 1, '-');
  return Fmt("%s %.2d:%.2d:%.2d.%.3d (%.3f)", days, h, m, s, ms, seconds);
}

// Suits only nouns with a plural in "s": "file" gives "1 file.", "2 files." and "0 files."
std::string FormatCount(std::string_view noun, long long n) { return Fmt("%d %s%s.", n, noun, n == 1 ? "" : "s"); }

// CR, LF and CR LF each end one line. A break at the very end adds no empty line, so "a\n" gives
// one line and "a\n\nb" gives three.
std::vector<std::string> TextToLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0, i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      // Steps past the break, or past its LF when the line above has already skipped the CR.
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

void SaveTextToFile(const std::string &fileName, std::string_view text) {
  std::string lines;
  lines.reserve(text.size() + text.size() / 16);
  // Every line break is written as CR LF, and a last line without one gets it too. An empty text
  // gives an empty file.
  for (const std::string &line : TextToLines(text)) lines.append(line).append("\r\n");
  WriteFileAtomically(fileName, lines);
}

// Reverses the order of the characters. Whole code points are moved, since reversing single bytes
// would break multi-byte ones: "aé1" becomes "1éa".
std::string StorePasswordText(std::string_view text) {
  std::vector<std::string_view> points;
  size_t i = 0;
  while (i < text.size()) {
    size_t len = CodePointLen(text, i);
    points.push_back(text.substr(i, len));
    i += len;
  }
  std::string out;
  out.reserve(text.size());
  for (auto it = points.rbegin(); it != points.rend(); ++it) out += *it;
  return out;
}

// Reversing valid UTF-8 twice restores it, so the same routine serves both directions.
std::string LoadPasswordText(std::string_view text) { return StorePasswordText(text); }

// ---------------------------------------------------------------- name/value list

void TNVProperties::Add(const std::string &name, const std::string &value) {
  // An empty value is not stored at all. Names are not checked for duplicates, and the two lists
  // must stay equal in length because an entry is the same index in both.
  if (value.empty()) return;
  FNames.push_back(name);
  FValues.push_back(value);
}

void TNVProperties::Clear() {
  FNames.clear();
  FValues.clear();
}
