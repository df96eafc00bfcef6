/*
 * Checks a text store that keeps line starts up to date while the text is edited. After a change
 * the helper splits the stored text anew and compares lines, offsets and the longest line with the
 * store's answers. The last tests cover movement by character, column and word.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/base/textlines.h"

namespace {

// The lines as the text's own split would give them.
std::vector<std::string> SplitLines(const std::string &text) {
  // Starts with one line, so an empty text counts as one and a final line end opens another, empty
  // one.
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == '\n')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

void ExpectLinesOf(const TTextLines &t) {
  std::vector<std::string> want = SplitLines(t.Text());
  // Stops here when the counts differ, because the loop below would ask for lines that do not
  // exist.
  ASSERT_EQ(t.LineCount(), want.size()) << t.Text();
  size_t longest = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(std::string(t.Line(i)), want[i]) << "line " << i << " of " << t.Text();
    EXPECT_EQ(t.LineOf(t.LineStart(i)), i);
    // The offset of a line's end still belongs to that line, not to the next.
    EXPECT_EQ(t.LineOf(t.LineEnd(i)), i);
    longest = std::max(longest, want[i].size());
  }
  EXPECT_EQ(t.LongestLine(), longest);
}

TEST(TextLinesTest, LineEndsOfEveryKindBecomeOne) {
  TTextLines t;
  t.SetText("a\r\nb\rc\n\r\nd");
  EXPECT_EQ(t.Text(), "a\nb\nc\n\nd");
  ExpectLinesOf(t);
  t.SetText("");
  EXPECT_EQ(t.LineCount(), 1u);
  t.SetText("x\n");
  EXPECT_EQ(t.LineCount(), 2u);
  EXPECT_EQ(t.Line(1), "");
}

struct TReplaceCase {
  const char *Before;
  size_t From, To;
  const char *Inserted;
  const char *After;
};

TEST(TextLinesTest, ReplaceKeepsEveryLineStart) {
  const TReplaceCase cases[] = {
      {"abc\ndef\nghi", 1, 1, "X", "aXbc\ndef\nghi"},
      {"abc\ndef\nghi", 2, 6, "", "abf\nghi"},          // across a line end
      {"abc\ndef\nghi", 3, 4, "", "abcdef\nghi"},       // the line end itself
      {"abc\ndef\nghi", 4, 4, "1\n2\n", "abc\n1\n2\ndef\nghi"},
      {"abc\ndef\nghi", 0, 11, "new\r\ntext", "new\ntext"},
      {"abc", 3, 3, "\n", "abc\n"},
      {"abc\n\n\nd", 4, 6, "", "abc\nd"},
      {"abc", 1, 99, "", "a"}, // clamped to the text
  };
  for (const TReplaceCase &c : cases) {
    TTextLines t;
    t.SetText(c.Before);
    t.LongestLine(); // known before the edit: must be forgotten by it
    size_t end = t.Replace(c.From, c.To, c.Inserted);
    EXPECT_EQ(t.Text(), c.After) << c.Before;
    ExpectLinesOf(t);
    // The returned end counts the text as stored: "new\r\ntext" has 9 bytes but shrinks to 8, so
    // replacing from 0 returns 8.
    EXPECT_EQ(end, c.From + TTextLines::NormalizeLineEnds(c.Inserted).size()) << c.Before;
  }
}

// Offsets count bytes and columns count characters, with tab stops every 4 columns. The tab at
// column 3 therefore shows as one blank, and the second tab in "\tab\tc" runs from column 6 to 8.
TEST(TextLinesTest, CharactersAndColumnsStepOverMultiByteAndTabs) {
  TTextLines t;
  t.SetText("\xc3\xa9t\xc3\xa9\tx"); // "été<TAB>x"
  EXPECT_EQ(t.NextChar(0), 2u);
  EXPECT_EQ(t.PrevChar(5), 3u);
  EXPECT_EQ(t.PrevChar(2), 0u);
  std::string_view line = t.Line(0);
  EXPECT_EQ(TTextLines::ColumnOf(line, 5), 3u);   // before the tab
  EXPECT_EQ(TTextLines::ColumnOf(line, 6), 4u);   // the tab reaches column 4
  EXPECT_EQ(TTextLines::OffsetOfColumn(line, 1), 2u);
  EXPECT_EQ(TTextLines::OffsetOfColumn(line, 4), 6u);
  EXPECT_EQ(TTextLines::OffsetOfColumn(line, 99), line.size());
  EXPECT_EQ(TTextLines::Expanded(line), "\xc3\xa9t\xc3\xa9 x");
  EXPECT_EQ(TTextLines::Expanded("\tab\tc"), "    ab  c");
}

TEST(TextLinesTest, WordsAreFoundAroundAndBesideAnOffset) {
  TTextLines t;
  t.SetText("<PROC OID=\"PROC1\">");
  // The pair is start and end, with the end past the last character: "PROC" covers offsets 1 to 4.
  // WordRight also skips the blank and lands on "OID" at 6.
  EXPECT_EQ(t.WordAt(2), std::make_pair(size_t(1), size_t(5)));
  EXPECT_EQ(t.WordRight(1), 6u);
  EXPECT_EQ(t.WordLeft(9), 6u);
  EXPECT_EQ(t.WordLeft(0), 0u);
  EXPECT_EQ(t.WordRight(t.Size()), t.Size());
}

} // namespace
