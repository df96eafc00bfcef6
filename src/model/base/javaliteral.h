// The Java literal texts of utils.h written onto the end of a text, so that
// a large one (a whole process) is not built apart and copied in.
#pragma once

#include <string>
#include <string_view>

// JavaEscape(text) appended to out.
void AppendJavaEscape(std::string &out, std::string_view text);
// JavaReturnLiteral(text) appended to out.
void AppendJavaReturnLiteral(std::string &out, std::string_view text);

// JavaReturnLiteral of a text given in parts, appended to out as the parts
// come: a whole process is escaped while it is printed, with no copy of it.
// Finish ends the literal; the writer can then begin another.
class TJavaReturnLiteralWriter {
public:
  explicit TJavaReturnLiteralWriter(std::string &out) : FOut(out) {}
  void Append(std::string_view part);
  void Finish();

private:
  // Writes the pieces whose end is known; last: the text ends here.
  void WritePieces(bool last);
  std::string &FOut;
  std::string FPending; // from FStart: not written yet
  size_t FStart = 0;
  bool FLong = false;
};
