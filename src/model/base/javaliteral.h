// The Java literal texts of utils.h written onto the end of a text, so that
// a large one (a whole process) is not built apart and copied in.
#pragma once

#include <string>
#include <string_view>

// JavaEscape(text) appended to out.
void AppendJavaEscape(std::string &out, std::string_view text);
// JavaReturnLiteral(text) appended to out.
void AppendJavaReturnLiteral(std::string &out, std::string_view text);
