#pragma once
// One line of a settings file: a key, optionally one separator and a value. The separator kinds
// are tried in the order TAB, comma, equals sign, not by their place in the line, so 'A=B,C' has
// the key 'A=B'. Lines of any length are split in full.

#include <string>
#include <string_view>

namespace settings {

// The text before the separator in capitals, or the whole line in capitals when it has none.
// Nothing is trimmed: 'port = 5' gives 'PORT '.
std::string LineKey(std::string_view line);

// The text after the separator exactly as it stands, or empty when the line has none.
std::string LineValue(std::string_view line);

}  // namespace settings
