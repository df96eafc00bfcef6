/*
 * Edits and measures a text through a table of line starts. FStarts is sorted, begins with 0, and
 * holds for every '\n' the offset just after it; SetText builds it by a scan and Replace patches
 * it in place. Line lookup and line lengths rest on that table, while the character and word moves
 * read the bytes of FText directly. The column functions are static and work on the text of a
 * single line.
 */
#include "textlines.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

// Every byte of a multi-byte character counts as part of a word, so the word functions do not stop
// between such bytes.
bool IsWordChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || u == '_' || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// A tab at column 5 leads to (5 / 4 + 1) * 4 = 8, and one at column 4 also to 8, so a tab advances
// by at least one column.
size_t NextColumn(size_t column, char c) { return c == '\t' ? (column / TTextLines::TabColumns + 1) * TTextLines::TabColumns : column + 1; }

} // namespace

std::string TTextLines::NormalizeLineEnds(std::string text) {
  if (!std::memchr(text.data(), '\r', text.size())) return text;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
      continue;
    }
    out += '\n';
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

void TTextLines::SetText(std::string text) {
  FText = NormalizeLineEnds(std::move(text));
  FStarts.clear();
  // Even an empty text has one line. A text that ends in '\n' has an empty last line.
  FStarts.push_back(0);
  const char *base = FText.data();
  const char *end = base + FText.size();
  for (const char *p = base; p < end;) {
    const void *nl = std::memchr(p, '\n', static_cast<size_t>(end - p));
    if (!nl) break;
    p = static_cast<const char *>(nl) + 1;
    FStarts.push_back(static_cast<size_t>(p - base));
  }
  FLongestKnown = false;
}

// The line must be below LineCount(). The view points into FText and is invalid after the next
// SetText or Replace.
std::string_view TTextLines::Line(size_t line) const {
  return std::string_view(FText).substr(FStarts[line], LineEnd(line) - FStarts[line]);
}

size_t TTextLines::LineOf(size_t offset) const {
  return static_cast<size_t>(std::upper_bound(FStarts.begin(), FStarts.end(), offset) - FStarts.begin()) - 1;
}

size_t TTextLines::LongestLine() const {
  if (!FLongestKnown) {
    FLongest = 0;
    for (size_t i = 0; i < FStarts.size(); ++i) FLongest = std::max(FLongest, LineEnd(i) - FStarts[i]);
    FLongestKnown = true;
  }
  return FLongest;
}

size_t TTextLines::Replace(size_t from, size_t to, std::string_view text) {
  from = std::min(from, FText.size());
  // A 'to' before 'from' becomes 'from', which makes the call a plain insertion.
  to = std::clamp(to, from, FText.size());
  std::string inserted = NormalizeLineEnds(std::string(text));
  FText.replace(from, to - from, inserted);
  // Starts inside the replaced range go; those after it move; each new line
  // end adds one.
  auto first = std::upper_bound(FStarts.begin(), FStarts.end(), from);
  // A start equal to 'from' stays, because its '\n' lies before the range; one equal to 'to' goes,
  // because its '\n' was replaced. In "ab\ncd\nef", replacing [1, 4) with "x\ny" drops start 3,
  // leaves 6 at 6 - 3 + 3, and adds 3 again for the new line end.
  auto last = std::upper_bound(first, FStarts.end(), to);
  first = FStarts.erase(first, last);
  for (auto it = first; it != FStarts.end(); ++it) *it = *it - (to - from) + inserted.size();
  std::vector<size_t> added;
  for (size_t i = 0; i < inserted.size(); ++i)
    if (inserted[i] == '\n') added.push_back(from + i + 1);
  // The new starts are at most from + inserted.size() and the shifted ones lie beyond it, so the
  // table stays sorted.
  FStarts.insert(first, added.begin(), added.end());
  FLongestKnown = false;
  return from + inserted.size();
}

size_t TTextLines::NextChar(size_t offset) const {
  if (offset >= FText.size()) return FText.size();
  ++offset;
  while (offset < FText.size() && IsContinuation(FText[offset])) ++offset;
  return offset;
}

size_t TTextLines::PrevChar(size_t offset) const {
  offset = std::min(offset, FText.size());
  if (offset == 0) return 0;
  --offset;
  while (offset > 0 && IsContinuation(FText[offset])) --offset;
  return offset;
}

// An offset right behind a word still finds it. Between two non-word characters both ends equal
// the offset.
std::pair<size_t, size_t> TTextLines::WordAt(size_t offset) const {
  offset = std::min(offset, FText.size());
  size_t from = offset, to = offset;
  while (from > 0 && IsWordChar(FText[from - 1])) --from;
  while (to < FText.size() && IsWordChar(FText[to])) ++to;
  return {from, to};
}

size_t TTextLines::WordLeft(size_t offset) const {
  offset = std::min(offset, FText.size());
  while (offset > 0 && !IsWordChar(FText[offset - 1])) --offset;
  while (offset > 0 && IsWordChar(FText[offset - 1])) --offset;
  return offset;
}

// Leaves the current word first, then the gap: in "foo  bar" offset 1 leads to 5.
size_t TTextLines::WordRight(size_t offset) const {
  while (offset < FText.size() && IsWordChar(FText[offset])) ++offset;
  while (offset < FText.size() && !IsWordChar(FText[offset])) ++offset;
  return offset;
}

size_t TTextLines::ColumnOf(std::string_view line, size_t offset) {
  size_t column = 0;
  for (size_t i = 0; i < line.size() && i < offset; ++i)
    if (!IsContinuation(line[i])) column = NextColumn(column, line[i]);
  return column;
}

size_t TTextLines::OffsetOfColumn(std::string_view line, size_t column) {
  size_t at = 0;
  for (size_t i = 0; i < line.size();) {
    size_t next = i + 1;
    while (next < line.size() && IsContinuation(line[next])) ++next;
    // With a tab covering columns 0 to 4, column 1 gives the offset before it and column 2 the one
    // after: a tie goes to the later boundary. A column beyond the line gives its end.
    const size_t after = NextColumn(at, line[i]);
    // Past the middle of this character: the boundary after it is nearer.
    if (column * 2 < at + after) return i;
    at = after;
    i = next;
  }
  return line.size();
}

std::string TTextLines::Expanded(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  // Counts characters, not bytes of out, so that a tab after one two-byte character still adds
  // three spaces.
  size_t column = 0;
  for (char c : line) {
    if (c == '\t') {
      const size_t next = NextColumn(column, c);
      out.append(next - column, ' ');
      column = next;
    } else {
      out += c;
      if (!IsContinuation(c)) ++column;
    }
  }
  return out;
}
