// Editable text kept as one UTF-8 string with the start of every line, for a
// text view that lays out only the lines it shows: loading a document's text
// costs one scan for line ends, an edit a splice and a shift of the starts
// after it. Lines end in '\n'; "\r\n" and a lone '\r' become '\n' when text
// comes in. Positions are byte offsets; columns count characters, a tab
// reaching the next multiple of TabColumns.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TTextLines {
public:
  static constexpr size_t TabColumns = 4;

  TTextLines() { SetText(std::string()); }
  void SetText(std::string text);
  const std::string &Text() const { return FText; }
  size_t Size() const { return FText.size(); }

  size_t LineCount() const { return FStarts.size(); }
  size_t LineStart(size_t line) const { return FStarts[line]; }
  // The offset of the line's '\n', or the end of the text on the last line.
  size_t LineEnd(size_t line) const { return line + 1 < FStarts.size() ? FStarts[line + 1] - 1 : FText.size(); }
  std::string_view Line(size_t line) const;
  size_t LineOf(size_t offset) const;
  // Bytes of the longest line (at least its characters).
  size_t LongestLine() const;

  // Replaces the bytes [from, to) with text (its line ends made '\n');
  // returns the offset after the inserted text.
  size_t Replace(size_t from, size_t to, std::string_view text);

  // The neighbouring character boundaries (UTF-8 continuation bytes skipped).
  size_t NextChar(size_t offset) const;
  size_t PrevChar(size_t offset) const;
  // The word (letters, digits, '_' and any non-ASCII character) around offset.
  std::pair<size_t, size_t> WordAt(size_t offset) const;
  // The start of the word before offset, and the start of the one after it.
  size_t WordLeft(size_t offset) const;
  size_t WordRight(size_t offset) const;

  // Column of a byte offset within a line's text, and the offset of the
  // character boundary nearest to a column.
  static size_t ColumnOf(std::string_view line, size_t offset);
  static size_t OffsetOfColumn(std::string_view line, size_t column);
  // A line's characters with its tabs expanded to spaces.
  static std::string Expanded(std::string_view line);
  static std::string NormalizeLineEnds(std::string text);

private:
  std::string FText;
  std::vector<size_t> FStarts;
  mutable size_t FLongest = 0;
  mutable bool FLongestKnown = false;
};
