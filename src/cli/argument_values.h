#pragma once
// The values of operands and options, read strictly: a text that is not wholly the value asked
// for is refused with a one-line reason naming what it was given for.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/checked.h"

namespace cli {

// A UDP port, 1 to 65535.
Checked<std::uint16_t> ParsePort(std::string_view text, std::string_view what);

// A whole number from 1 up.
Checked<std::uint64_t> ParseCount(std::string_view text, std::string_view what);

// A decimal number with '.' as its point (whatever the locale), from 0 up.
Checked<double> ParseDecimal(std::string_view text, std::string_view what);

// Bytes given in hex, two digits each ("48656c6c6f", "48 65 6c", "48:65:6C", an optional "0x" in
// front); blanks, ':' and '-' may stand between the bytes, never inside one.
Checked<std::string> ParseHex(std::string_view text, std::string_view what);

// How text from the command line becomes bytes to send.
enum class TextEncoding {
  kWindows1252,  // converted as the program converts what is typed: "?" for what 1252 lacks
  kRaw,          // the bytes as given
};

// The terminal's text (UTF-8) as the bytes of a datagram.
std::string CommandLineBytes(std::string_view text, TextEncoding encoding);

// How many characters of text the conversion to Windows-1252 turned into "?" (bytes is what
// CommandLineBytes made of it): worth a word to whoever typed them.
std::size_t CharactersReplaced(std::string_view text, std::string_view bytes);

}  // namespace cli
