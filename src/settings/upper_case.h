#pragma once
// Capitals of a Windows-1252 text, the way the system's ANSI code page maps its letters.

#include <string>
#include <string_view>

namespace settings {

// Every small letter of the code page becomes its capital: a-z, the accented letters 0xE0-0xFE
// (except the division sign 0xF7), and the small letters whose capitals sit in 0x80-0x9F
// (š, œ, ž, ÿ). Letters without a single capital in the code page (ß, µ) stay as they are.
std::string UpperCase(std::string_view text);

}  // namespace settings
