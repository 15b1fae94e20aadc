#pragma once
// JSON string literals for the json output: quotes and backslashes escaped, and every control
// character (C0, DEL and C1) as \uXXXX or its short escape, so one object stays one line.

#include <string>
#include <string_view>

namespace cli {

// The quoted JSON string of UTF-8 text.
void AppendJsonString(std::string& out, std::string_view utf8);

// The quoted JSON string of bytes read as Windows-1252 text: each byte its character (the five
// bytes the code page leaves undefined as the C1 controls of the same value), escaped as above.
void AppendJsonAnsiText(std::string& out, std::string_view ansi);

}  // namespace cli
