/*
 * Reads the number in one pass from left to right, feeding its digits one by one to a
 * DecimalNumber. The optional pieces are tried with Take calls that move the position only on a
 * match, so a failed try leaves the text as it was for the next step. The value is asked for only
 * after the whole text has matched.
 */
#include "settings/strict_value.h"

#include "settings/decimal_number.h"

namespace settings {
namespace {

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool AtEnd() const { return position_ >= text_.size(); }
  bool AtDigit() const { return !AtEnd() && IsDigit(text_[position_]); }
  // Checks no bounds: call it only when AtDigit or AtEnd has shown that a character is left.
  char Take() { return text_[position_++]; }
  bool Take(char ch) {
    if (AtEnd() || text_[position_] != ch) return false;
    ++position_;
    return true;
  }
  bool Take(std::string_view separator) {
    // An empty separator would match everywhere without moving the position, so it is refused
    // first.
    if (separator.empty() || text_.substr(position_).substr(0, separator.size()) != separator) {
      return false;
    }
    position_ += separator.size();
    return true;
  }
  // A group separator counts only between two digits.
  bool TakeGroupSeparator(std::string_view separator) {
    if (separator.empty()) return false;
    const size_t next = position_ + separator.size();
    if (next >= text_.size() || !IsDigit(text_[next])) return false;
    return Take(separator);
  }
  void SkipBlanks() {
    while (Take(' ')) {
    }
  }

 private:
  std::string_view text_;
  size_t position_ = 0;
};

}  // namespace

std::optional<double> StrictValue(std::string_view text, const text::RegionalSettings& regional) {
  const std::string_view decimal = regional.decimalSeparator;
  // With "." for both, "1.5" would otherwise lose its point as a group separator and read as 15.
  const std::string_view group = regional.groupSeparator == regional.decimalSeparator
                                     ? std::string_view()
                                     : regional.groupSeparator;

  Scanner scanner(text);
  DecimalNumber number;
  scanner.SkipBlanks();
  if (scanner.Take('-')) {
    number.SetNegative();
  } else {
    scanner.Take('+');
  }
  bool anyDigit = false;
  while (scanner.AtDigit()) {
    number.AddIntegerDigit(scanner.Take());
    anyDigit = true;
    // With "," as group separator and "." as decimal separator, "1,234" goes on to 1234; in "1,,2"
    // the first comma has no digit after it, stays untaken and fails the test for the end.
    if (!scanner.AtDigit()) scanner.TakeGroupSeparator(group);
  }
  if (scanner.Take(decimal)) {
    while (scanner.AtDigit()) {
      number.AddFractionDigit(scanner.Take());
      anyDigit = true;
    }
  }
  if (!anyDigit) return std::nullopt;
  if (scanner.Take('E') || scanner.Take('e')) {
    if (scanner.Take('-')) {
      number.SetExponentNegative();
    } else {
      scanner.Take('+');
    }
    if (!scanner.AtDigit()) return std::nullopt;
    while (scanner.AtDigit()) number.AddExponentDigit(scanner.Take());
  }
  scanner.SkipBlanks();
  if (!scanner.AtEnd()) return std::nullopt;

  const NumberReading reading = number.Value();
  if (reading.overflow) return std::nullopt;
  return reading.value;
}

}  // namespace settings
