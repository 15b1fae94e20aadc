/*
 * Turns the text of operands and options into ports, counts, decimals and bytes. Each Parse
 * function tests the whole text and answers with the value or with a failure whose reason Given
 * helps to word. ParsePort and ParseCount share ReadWhole and differ in their range.
 * CharactersReplaced compares what CommandLineBytes made with what it was given.
 */
#include "cli/argument_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/text/ansi.h"

namespace cli {

namespace {

// Built by appending: gcc 12 takes "literal" + string for an overlapping copy at -O3.
std::string Given(std::string_view text, std::string_view what) {
  std::string given = "'";
  given += text;
  given += "' for ";
  given += what;
  return given;
}

std::string NoHexDigit(char c) {
  std::string reason = "'";
  reason += c;
  reason += "' is no hex digit";
  return reason;
}

// Digits only: no sign, no blank, no base prefix.
bool ReadWhole(std::string_view text, std::uint64_t& value) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  // Only digits are left here, so what can still fail is a number beyond 64 bits, such as
  // 18446744073709551616. Leading zeros pass: "0080" is 80.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsByteSeparator(char c) { return c == ' ' || c == '\t' || c == ':' || c == '-'; }

}  // namespace

Checked<std::uint16_t> ParsePort(std::string_view text, std::string_view what) {
  std::uint64_t value = 0;
  // The range is tested in 64 bits, before the cast: 65536 cut to 16 bits would come out as port
  // 0.
  if (!ReadWhole(text, value) || value < 1 || value > 65535) {
    return Checked<std::uint16_t>::Fail("invalid port " + Given(text, what) +
                                        " (ports are 1 to 65535)");
  }
  return static_cast<std::uint16_t>(value);
}

Checked<std::uint64_t> ParseCount(std::string_view text, std::string_view what) {
  std::uint64_t value = 0;
  // The upper bound is 9223372036854775807, so a count also fits a signed 64-bit integer.
  if (!ReadWhole(text, value) || value < 1 ||
      value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return Checked<std::uint64_t>::Fail("invalid number " + Given(text, what) +
                                        " (a whole number from 1)");
  }
  return value;
}

Checked<double> ParseDecimal(std::string_view text, std::string_view what) {
  double value = 0;
  // from_chars alone would take "-1", "inf" and "nan"; the character set shuts them out. "1.2.3"
  // passes it, but from_chars stops at the second point and the test of end refuses it.
  const bool plain =
      !text.empty() && text.find_first_not_of("0123456789.") == std::string_view::npos;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (!plain || error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
    return Checked<double>::Fail("invalid number " + Given(text, what) +
                                 " (a decimal number such as 100 or 0.5)");
  }
  return value;
}

Checked<std::string> ParseHex(std::string_view text, std::string_view what) {
  const auto fail = [&](const std::string& why) {
    return Checked<std::string>::Fail("bad hex " + Given(text, what) + ": " + why);
  };
  std::string_view digits = text;
  // The prefix counts once, at the very front: in "48 0x65" the x is refused. An empty text, or
  // "0x" alone, gives no bytes and is no failure.
  if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
  std::string bytes;
  std::size_t at = 0;
  while (at < digits.size()) {
    if (IsByteSeparator(digits[at])) {
      ++at;
      continue;
    }
    const int high = HexDigit(digits[at]);
    if (high < 0) return fail(NoHexDigit(digits[at]));
    // The size is tested first, since the last digit has nothing after it to look at. "486" and "4
    // 8" both fail here.
    if (at + 1 >= digits.size() || IsByteSeparator(digits[at + 1])) {
      return fail("every byte takes two digits");
    }
    const int low = HexDigit(digits[at + 1]);
    if (low < 0) return fail(NoHexDigit(digits[at + 1]));
    bytes += static_cast<char>(high * 16 + low);
    at += 2;
  }
  return bytes;
}

std::string CommandLineBytes(std::string_view text, TextEncoding encoding) {
  if (encoding == TextEncoding::kRaw) return std::string(text);
  return text::Utf8ToAnsi(text);
}

std::size_t CharactersReplaced(std::string_view text, std::string_view bytes) {
  // Only what the code page lacks becomes "?"; a "?" typed stays one.
  const auto marks = [](std::string_view s) {
    return static_cast<std::size_t>(std::count(s.begin(), s.end(), '?'));
  };
  return marks(bytes) - std::min(marks(bytes), marks(text));
}

}  // namespace cli
