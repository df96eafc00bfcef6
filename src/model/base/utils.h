// Shared helpers: real-valued geometry, integer point/rectangle tests, string
// helpers, locale-independent number text and the Pascal-style formatter that
// every generated text goes through.
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <ctime>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// ---------------------------------------------------------------- numbers

double MinFloat(double a, double b);
double MaxFloat(double a, double b);
int MinInt(int a, int b);
int MaxInt(int a, int b);

// Shortest general decimal form with '.' and at most 15 significant digits:
// 1 -> "1", 0.1 -> "0.1", 1e20 -> "1E20", 1e-5 -> "1E-5", 0.0001 -> "0.0001".
// Fixed notation is used while the value has at most 15 integer digits and is
// not below 1E-4; otherwise "d.dddE[-]x". NaN and infinities give "NAN",
// "INF" and "-INF".
std::string FloatToStr(double x);
std::string IntToStr(long long n);
// Leading and trailing blanks are ignored; anything else that is not a whole
// number (partial text, "1,5", out of range, NaN, infinity) yields def.
double StrToFloatDef(std::string_view text, double def);
bool TryStrToFloat(std::string_view text, double &out);
// Decimal with optional sign; "$" or "0x" introduces hexadecimal. Out of range
// for the result type yields def.
int StrToIntDef(std::string_view text, int def);
long long StrToInt64Def(std::string_view text, long long def);
bool TryStrToInt(std::string_view text, int &out);

// ---------------------------------------------------------------- formatter

// One argument of Fmt: an integer (with its bit width, for %x and %u), a real
// or a text. Texts are held by view and must outlive the call.
class TFmtArg {
public:
  enum class TKind { Int, Float, Str };

  template <std::integral T>
    requires(!std::same_as<T, bool>)
  TFmtArg(T v) {
    if constexpr (std::same_as<T, char>) {
      FKind = TKind::Str;
      FChar = v;
      FStr = std::string_view(&FChar, 1);
    } else {
      FKind = TKind::Int;
      FWide = sizeof(T) > 4;
      if constexpr (std::is_unsigned_v<T>) {
        FUnsigned = true;
        FUInt = static_cast<unsigned long long>(v);
        FInt = static_cast<long long>(v);
      } else {
        FInt = static_cast<long long>(v);
        FUInt = static_cast<unsigned long long>(FInt);
      }
    }
  }
  TFmtArg(bool) = delete;
  TFmtArg(double v) : FKind(TKind::Float), FFloat(v) {}
  TFmtArg(float v) : FKind(TKind::Float), FFloat(v) {}
  TFmtArg(const char *s) : FKind(TKind::Str), FStr(s ? std::string_view(s) : std::string_view()) {}
  TFmtArg(const std::string &s) : FKind(TKind::Str), FStr(s) {}
  TFmtArg(std::string_view s) : FKind(TKind::Str), FStr(s) {}
  TFmtArg(const TFmtArg &other);
  TFmtArg &operator=(const TFmtArg &other);

  TKind Kind() const { return FKind; }
  long long Int() const { return FInt; }
  unsigned long long UInt() const { return FUInt; }
  bool IsUnsigned() const { return FUnsigned; }
  bool IsWide() const { return FWide; }
  double Float() const { return FFloat; }
  std::string_view Str() const { return FStr; }

private:
  TKind FKind = TKind::Int;
  bool FUnsigned = false;
  bool FWide = false;
  char FChar = 0;
  long long FInt = 0;
  unsigned long long FUInt = 0;
  double FFloat = 0;
  std::string_view FStr;
};

// Raised for a malformed format or an argument that is missing or of the wrong
// kind; a fixed format in the program's own code never raises it.
class EFormatError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Delphi-style Format: "%" [index ":"] ["-"] [width] ["." precision] type, with
// width and precision given as digits or "*" (taken from the arguments).
// Types: d (precision = minimum digits), u, x (upper case hex), s (precision =
// maximum length), f (precision = decimals, default 2), n (like f with ","
// thousands separators), e (precision = significant digits, default 15,
// exponent "E+ddd"), g (precision = significant digits, default 15, exponent
// with at least three digits). "%%" is a literal percent; "%0:s" restarts the
// argument list at index 0. Numbers never depend on the locale; ties round
// away from zero.
std::string FormatArgs(std::string_view format, std::span<const TFmtArg> args);

template <class... A> std::string Fmt(std::string_view format, const A &...args) {
  if constexpr (sizeof...(A) == 0) {
    return FormatArgs(format, {});
  } else {
    const TFmtArg list[] = {TFmtArg(args)...};
    return FormatArgs(format, std::span<const TFmtArg>(list, sizeof...(A)));
  }
}

// ---------------------------------------------------------------- real geometry

struct TRPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const TRPoint &, const TRPoint &) = default;
};

// No order between x1/x2 or y1/y2 is assumed unless a routine says so; design
// boxes keep their top in y1 and their (smaller) bottom in y2.
struct TRRect {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  friend bool operator==(const TRRect &, const TRRect &) = default;
};

// A real value tagged with two integers; the layout engine keeps lists of them.
struct TRPointRec {
  double Value = 0;
  int A = 0;
  int B = 0;
};

void SetRPoint(TRPoint &point, double x, double y);
TRPoint MakeRPoint(double x, double y);
std::unique_ptr<TRPointRec> NewRPointRec(double value, int a, int b);
double RDistance(const TRPoint &p, const TRPoint &q);
void OffsetRRect(TRRect &rect, double dx, double dy);
void InflateRRect(TRRect &rect, double dx, double dy);
// Ordered bounding box of both: x1 <= x2, y1 <= y2.
void UnionRRect(const TRRect &a, const TRRect &b, TRRect &out);
// One of b's x values lies in a's x span and one of b's y values in a's y span.
// Not symmetric: a b wider than a on an axis with neither end inside does not count.
bool IntersectsRRect(const TRRect &a, const TRRect &b);
bool RPointInRRect(const TRPoint &point, const TRRect &rect);
TRPoint RRectCenter(const TRRect &rect);
// Where the line from the rectangle's centre towards the point leaves it.
TRPoint RRectBorderPointToward(const TRRect &rect, const TRPoint &point);
// Where the line joining both centres leaves a and b.
void RRectsBorderPoints(const TRRect &a, const TRRect &b, TRPoint &aPoint, TRPoint &bPoint);
// The two corners of an arrow head of the given size at tip, pointing away from tail.
void ArrowHeadPoints(const TRPoint &tail, const TRPoint &tip, TRPoint &first, TRPoint &second, double size);

// ---------------------------------------------------------------- integer geometry

struct TPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TPoint &, const TPoint &) = default;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  friend bool operator==(const TRect &, const TRect &) = default;
};

void SwapInts(int &a, int &b);
TPoint MakePoint(int x, int y);
TRect MakeRect(int left, int top, int right, int bottom);
// Inclusive test against the rectangle taken in either orientation.
bool PointInRect(const TPoint &point, const TRect &rect);
// Left <= X <= Right and Top <= Y <= Bottom.
bool PointInOrderedRect(const TPoint &point, const TRect &rect);
// Touching edges count as overlap.
bool RectsOverlap(const TRect &a, const TRect &b);
void NormalizeRect(const TRect &rect, TRect &out);

// ---------------------------------------------------------------- strings

// Text for a Java string literal: backslash, double quote, CR LF / LF (as \n)
// and a remaining CR (as \r) are escaped; other characters stay as they are.
std::string JavaEscape(std::string_view text);
// Java statements returning the text; texts of 8192 characters and more are
// built up in a StringBuffer, 8192 characters per append.
std::string JavaReturnLiteral(std::string_view text);
std::string TextBeforeChar(std::string_view text, char ch);
std::string TextAfterChar(std::string_view text, char ch);
// Replaces the list with the pieces between separators, empty pieces included;
// an empty text gives an empty list.
void SplitToList(std::string_view text, char separator, std::vector<std::string> &list);
void SplitToList(std::string_view text, std::string_view separator, std::vector<std::string> &list);
std::vector<std::string> SplitToList(std::string_view text, char separator);
// The lines joined by the separator; "" for an empty list.
std::string JoinList(const std::vector<std::string> &list, std::string_view separator);
// Copies source entries 0..high (as far as the source has them); the
// destination grows to hold them.
void CopyStringArray(std::vector<std::string> &destination, const std::vector<std::string> &source, int high);
// Copies source entries 0..sourceHigh, then the list's lines into the following
// slots up to and including destinationHigh.
void FillStringArray(std::vector<std::string> &destination, int destinationHigh, const std::vector<std::string> &source,
                     int sourceHigh, const std::vector<std::string> &list);

// "yyyy-mm-dd hh:nn:ss.zzz" of a local date-time.
std::string FormatTimestamp(const std::tm &time, int milliseconds);
std::string FormatTimestamp(std::chrono::system_clock::time_point time);
// "d hh:nn:ss.zzz (s.sss)": days, hours, minutes, seconds and milliseconds of
// the span, then the input itself with three decimals.
std::string FormatDuration(double seconds);
// "3 errors.", "1 error."
std::string FormatCount(std::string_view noun, long long n);
// Writes the text's lines, each ended by CR LF, in place of the file as a
// whole (WriteFileAtomically); throws std::runtime_error when it cannot.
void SaveTextToFile(const std::string &fileName, std::string_view text);
// The characters of the text in reverse order (by code point).
std::string StorePasswordText(std::string_view text);
std::string LoadPasswordText(std::string_view text);

// Number of code points of UTF-8 text (an invalid byte counts as one).
size_t Utf8Length(std::string_view text);
// Splits a text into lines at CR LF, LF or CR; a final line break adds no empty line.
std::vector<std::string> TextToLines(std::string_view text);
bool SameText(std::string_view a, std::string_view b);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
std::string Trim(std::string_view text);

// ---------------------------------------------------------------- name/value list

// Ordered name/value rows; a row with an empty value is not added.
class TNVProperties {
public:
  TNVProperties() = default;
  void Add(const std::string &name, const std::string &value);
  void Clear();
  size_t Count() const { return FNames.size(); }
  const std::vector<std::string> &Names() const { return FNames; }
  const std::vector<std::string> &Values() const { return FValues; }

private:
  std::vector<std::string> FNames;
  std::vector<std::string> FValues;
};
