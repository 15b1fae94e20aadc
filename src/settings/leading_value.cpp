/*
 * Turns the front of a text into a number in one forward pass that never backs up. The Cursor
 * hides skipped characters, so the parsing code sees the text as if blanks, TABs and LFs were
 * gone. A leading '&' commits to the hexadecimal or octal path, computed here; decimal text is fed
 * digit by digit into a DecimalNumber, which gives the value at the end.
 */
#include "settings/leading_value.h"

#include <cmath>
#include <cstdint>

namespace settings {
namespace {

// A position in the text that never rests on a skipped character.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) { SkipBlanks(); }

  bool AtEnd() const { return position_ >= text_.size(); }
  // The NUL given at the end is no digit in any base, so the digit loops stop there without a test
  // of their own.
  char Peek() const { return AtEnd() ? '\0' : text_[position_]; }
  void Advance() {
    ++position_;
    SkipBlanks();
  }
  bool Take(char ch) {
    if (AtEnd() || Peek() != ch) return false;
    Advance();
    return true;
  }

 private:
  void SkipBlanks() {
    while (!AtEnd() &&
           (text_[position_] == ' ' || text_[position_] == '\t' || text_[position_] == '\n')) {
      ++position_;
    }
  }

  std::string_view text_;
  size_t position_ = 0;
};

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

int DigitValue(char ch, int base) {
  int value = 0;
  if (IsDigit(ch)) {
    value = ch - '0';
  } else if (ch >= 'a' && ch <= 'f') {
    value = ch - 'a' + 10;
  } else if (ch >= 'A' && ch <= 'F') {
    value = ch - 'A' + 10;
  } else {
    return -1;
  }
  return value < base ? value : -1;
}

NumberReading RadixValue(Cursor& cursor, int base) {
  const auto radix = static_cast<uint64_t>(base);
  uint64_t value = 0;
  for (int digit = DigitValue(cursor.Peek(), base); digit >= 0;
       digit = DigitValue(cursor.Peek(), base)) {
    // Tested before multiplying, because unsigned arithmetic would wrap silently: sixteen F digits
    // still fit, a seventeenth digit of any value is an overflow.
    if (value > (UINT64_MAX - static_cast<uint64_t>(digit)) / radix) return {HUGE_VAL, true};
    value = value * radix + static_cast<uint64_t>(digit);
    cursor.Advance();
  }
  return {static_cast<double>(value), false};
}

}  // namespace

NumberReading LeadingValue(std::string_view text) {
  Cursor cursor(text);
  if (cursor.Take('&')) {
    if (cursor.Take('H') || cursor.Take('h')) return RadixValue(cursor, 16);
    if (cursor.Take('O') || cursor.Take('o')) return RadixValue(cursor, 8);
    return {};
  }

  DecimalNumber number;
  if (cursor.Take('-')) {
    number.SetNegative();
  } else {
    cursor.Take('+');
  }
  bool anyDigit = false;
  while (IsDigit(cursor.Peek())) {
    number.AddIntegerDigit(cursor.Peek());
    cursor.Advance();
    anyDigit = true;
  }
  if (cursor.Take('.')) {
    while (IsDigit(cursor.Peek())) {
      number.AddFractionDigit(cursor.Peek());
      cursor.Advance();
      anyDigit = true;
    }
  }
  // An E counts only after a digit, so '.E5' reads as 0 and not as a number with an exponent.
  if (anyDigit && (cursor.Take('E') || cursor.Take('e'))) {
    if (cursor.Take('-')) {
      number.SetExponentNegative();
    } else {
      cursor.Take('+');
    }
    while (IsDigit(cursor.Peek())) {
      number.AddExponentDigit(cursor.Peek());
      cursor.Advance();
    }
  }
  return number.Value();
}

}  // namespace settings
