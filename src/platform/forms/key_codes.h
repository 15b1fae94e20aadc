#pragma once
// The character codes of the keys that have no printable character, as KeyPress hands them to a
// control's handler (a printable key's code is its Windows-1252 byte).

namespace forms {

inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyTab = 9;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEscape = 27;

}  // namespace forms
