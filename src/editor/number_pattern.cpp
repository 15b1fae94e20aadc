#include "editor/number_pattern.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace editor {
namespace {

// A number's decimal digits without leading zeros: value = 0.digits x 10^pointPos, so pointPos
// digits stand before the point.
struct Decimal {
  std::string digits;
  int pointPos = 0;
  bool negative = false;

  bool IsZero() const { return digits.empty(); }
};

template <class Real>
Decimal ToDecimal(Real value) {
  Decimal d;
  if (!std::isfinite(value) || value == 0) return d;
  d.negative = value < 0;
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                    std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
  const size_t e = text.find('e');
  for (char c : text.substr(0, e)) {
    if (c != '.') d.digits += c;
  }
  d.pointPos = std::atoi(std::string(text.substr(e + 1)).c_str()) + 1;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Keeps `keep` leading digits, rounding half away from zero.
void RoundToDigits(Decimal& d, int keep) {
  if (keep >= static_cast<int>(d.digits.size())) return;
  if (keep < 0) {
    d.digits.clear();
    return;
  }
  const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
  d.digits.resize(static_cast<size_t>(keep));
  if (up) {
    int i = keep - 1;
    for (; i >= 0 && d.digits[static_cast<size_t>(i)] == '9'; --i)
      d.digits[static_cast<size_t>(i)] = '0';
    if (i >= 0) {
      ++d.digits[static_cast<size_t>(i)];
    } else {
      d.digits.insert(d.digits.begin(), '1');
      ++d.pointPos;
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.pointPos = 0;
}

enum class TokenKind { Literal, Zero, Hash, Point, Comma, Percent, Exponent };

struct Token {
  TokenKind kind;
  std::string text;  // literal text, or for an exponent "E+" / "e-" and so on
  int exponentDigits = 0;
};

std::vector<Token> Tokenize(std::string_view section) {
  std::vector<Token> tokens;
  for (size_t i = 0; i < section.size(); ++i) {
    const char c = section[i];
    switch (c) {
      case '0':
        tokens.push_back({TokenKind::Zero, {}});
        break;
      case '#':
        tokens.push_back({TokenKind::Hash, {}});
        break;
      case '.':
        tokens.push_back({TokenKind::Point, {}});
        break;
      case ',':
        tokens.push_back({TokenKind::Comma, {}});
        break;
      case '%':
        tokens.push_back({TokenKind::Percent, {}});
        break;
      case '\\':
        if (i + 1 < section.size())
          tokens.push_back({TokenKind::Literal, std::string(1, section[++i])});
        break;
      case '"':
      case '\'': {
        const size_t end = section.find(c, i + 1);
        const size_t stop = end == std::string_view::npos ? section.size() : end;
        tokens.push_back({TokenKind::Literal, std::string(section.substr(i + 1, stop - i - 1))});
        i = stop;
        break;
      }
      case 'E':
      case 'e':
        if (i + 2 < section.size() && (section[i + 1] == '+' || section[i + 1] == '-') &&
            section[i + 2] == '0') {
          Token token{TokenKind::Exponent, std::string(section.substr(i, 2))};
          i += 2;
          while (i < section.size() && section[i] == '0') ++token.exponentDigits, ++i;
          --i;
          tokens.push_back(token);
          break;
        }
        [[fallthrough]];
      default:
        tokens.push_back({TokenKind::Literal, std::string(1, c)});
    }
  }
  return tokens;
}

bool IsDigitPlace(const Token& t) { return t.kind == TokenKind::Zero || t.kind == TokenKind::Hash; }

// What a section asks for, read from its tokens up to its exponent part: nothing after that
// shapes the number.
struct Shape {
  int integerPlaces = 0;  // digit places before the point
  int leastInteger = 0;   // digit places from the leftmost 0 before the point to the point
  int fractionPlaces = 0;
  int leastFraction = 0;  // up to the last 0 after the point
  bool grouping = false;
  int scaleThousands = 0;
  int percents = 0;
  const Token* exponent = nullptr;
};

// Reads a section's shape one token at a time.
class ShapeReader {
 public:
  // False once the exponent part is reached.
  bool Take(const Token& t) {
    if (t.kind == TokenKind::Exponent) {
      shape_.exponent = &t;
      return false;
    }
    if (t.kind == TokenKind::Percent) ++shape_.percents;
    if (t.kind == TokenKind::Point && !afterPoint_) {
      afterPoint_ = true;
    } else if (afterPoint_) {
      TakeFractionSide(t);
    } else {
      TakeIntegerSide(t);
    }
    return true;
  }

  Shape Finish() {
    shape_.scaleThousands = pendingCommas_ + trailingCommas_;
    return shape_;
  }

 private:
  void TakeIntegerSide(const Token& t) {
    if (IsDigitPlace(t)) {
      // A comma between two digit places groups; commas after the last one scale.
      if (pendingCommas_ > 0 && shape_.integerPlaces > 0) shape_.grouping = true;
      pendingCommas_ = 0;
      ++shape_.integerPlaces;
      if (t.kind == TokenKind::Zero) seenZero_ = true;
      if (seenZero_) ++shape_.leastInteger;
    } else if (t.kind == TokenKind::Comma && shape_.integerPlaces > 0) {
      ++pendingCommas_;
    }
  }

  void TakeFractionSide(const Token& t) {
    if (IsDigitPlace(t)) {
      ++shape_.fractionPlaces;
      if (t.kind == TokenKind::Zero) shape_.leastFraction = shape_.fractionPlaces;
      trailingCommas_ = 0;
    } else if (t.kind == TokenKind::Comma && shape_.fractionPlaces > 0) {
      ++trailingCommas_;
    }
  }

  Shape shape_;
  bool afterPoint_ = false;
  bool seenZero_ = false;
  int pendingCommas_ = 0;   // commas after the last integer digit place
  int trailingCommas_ = 0;  // commas after the last fraction digit place
};

Shape Analyze(const std::vector<Token>& tokens) {
  ShapeReader reader;
  for (const Token& t : tokens) {
    if (!reader.Take(t)) break;
  }
  return reader.Finish();
}

// Scales the number by the section's percent signs and thousands commas and rounds it to the
// section's digit places. With an exponent part the digits are placed so that integerPlaces of
// them stand before the point; returns the exponent that this takes (0 without one).
int ScaleAndRound(Decimal& d, const Shape& shape) {
  if (!d.IsZero()) d.pointPos += 2 * shape.percents - 3 * shape.scaleThousands;
  if (shape.exponent == nullptr) {
    RoundToDigits(d, d.pointPos + shape.fractionPlaces);
    return 0;
  }
  const int places = shape.integerPlaces;
  if (d.IsZero()) return 0;
  int exponent = d.pointPos - places;
  RoundToDigits(d, places + shape.fractionPlaces);
  if (!d.IsZero()) exponent = d.pointPos - places;
  d.pointPos = d.IsZero() ? 0 : places;
  return exponent;
}

// The digits a section writes: the integer part padded to its least places, the fraction part
// without the trailing zeros its # places leave out, and the exponent.
struct SectionDigits {
  std::string integer;
  std::string fraction;
  int exponent = 0;
  bool zero = false;  // the number rounded to 0, which shows no minus sign
};

SectionDigits DigitsToWrite(Decimal d, const Shape& shape) {
  SectionDigits out;
  out.exponent = ScaleAndRound(d, shape);
  out.zero = d.IsZero();
  const auto digitAt = [&](int at) {
    return at >= 0 && at < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(at)]
                                                             : '0';
  };
  for (int i = 0; i < d.pointPos; ++i) out.integer += digitAt(i);
  if (static_cast<int>(out.integer.size()) < shape.leastInteger) {
    out.integer.insert(0, static_cast<size_t>(shape.leastInteger) - out.integer.size(), '0');
  }
  for (int i = 0; i < shape.fractionPlaces; ++i) out.fraction += digitAt(d.pointPos + i);
  while (static_cast<int>(out.fraction.size()) > shape.leastFraction &&
         out.fraction.back() == '0') {
    out.fraction.pop_back();
  }
  return out;
}

// Writes a section's tokens with the number's digits in its digit places.
class SectionWriter {
 public:
  SectionWriter(const Shape& shape, SectionDigits digits, bool withMinus)
      : shape_(shape), digits_(std::move(digits)) {
    if (withMinus) out_ += '-';
  }

  void Write(const Token& t) {
    switch (t.kind) {
      case TokenKind::Zero:
      case TokenKind::Hash:
        if (afterPoint_) {
          WriteFractionPlace();
        } else {
          WriteIntegerPlace();
        }
        break;
      case TokenKind::Point:
        WritePoint();
        break;
      case TokenKind::Comma:
        break;
      case TokenKind::Percent:
        out_ += '%';
        break;
      case TokenKind::Exponent:
        if (&t == shape_.exponent) WriteExponent(t);
        break;
      case TokenKind::Literal:
        out_ += t.text;
        break;
    }
  }

  std::string Take() { return std::move(out_); }

 private:
  int IntegerCount() const { return static_cast<int>(digits_.integer.size()); }

  // Integer digits from..to-1, with the group commas after them.
  void WriteIntegerDigits(int from, int to) {
    to = std::min(to, IntegerCount());
    for (int j = std::max(from, 0); j < to; ++j) {
      out_ += digits_.integer[static_cast<size_t>(j)];
      const int remaining = IntegerCount() - j - 1;
      if (shape_.grouping && remaining > 0 && remaining % 3 == 0) out_ += ',';
    }
  }

  // Place k of n stands for the digit k places from the left of an n-digit number; the first
  // place also takes every digit beyond n. Digit places after the exponent part are none of the
  // n and show nothing.
  void WriteIntegerPlace() {
    if (placesSeen_ >= shape_.integerPlaces) return;
    const int fromRight = shape_.integerPlaces - placesSeen_ - 1;
    const int digit = IntegerCount() - fromRight - 1;
    if (placesSeen_ == 0) {
      WriteIntegerDigits(0, digit + 1);
    } else {
      WriteIntegerDigits(digit, digit + 1);
    }
    ++placesSeen_;
  }

  void WriteFractionPlace() {
    if (fractionAt_ < static_cast<int>(digits_.fraction.size())) {
      out_ += digits_.fraction[static_cast<size_t>(fractionAt_)];
    }
    ++fractionAt_;
  }

  void WritePoint() {
    if (afterPoint_) {
      out_ += '.';
      return;
    }
    afterPoint_ = true;
    if (shape_.integerPlaces == 0) WriteIntegerDigits(0, IntegerCount());
    if (!digits_.fraction.empty()) out_ += '.';
  }

  void WriteExponent(const Token& t) {
    const int exponent = digits_.exponent;
    out_ += t.text[0];
    if (exponent < 0) {
      out_ += '-';
    } else if (t.text[1] == '+') {
      out_ += '+';
    }
    std::string written = std::to_string(std::abs(exponent));
    if (static_cast<int>(written.size()) < t.exponentDigits) {
      written.insert(0, static_cast<size_t>(t.exponentDigits) - written.size(), '0');
    }
    out_ += written;
  }

  const Shape& shape_;
  SectionDigits digits_;
  std::string out_;
  int placesSeen_ = 0;  // integer digit places passed
  int fractionAt_ = 0;  // fraction digit places passed
  bool afterPoint_ = false;
};

std::string Render(const std::vector<Token>& tokens, const Decimal& d, bool withMinus) {
  const Shape shape = Analyze(tokens);
  SectionDigits digits = DigitsToWrite(d, shape);
  const bool minus = withMinus && !digits.zero;
  SectionWriter writer(shape, std::move(digits), minus);
  for (const Token& t : tokens) writer.Write(t);
  return writer.Take();
}

std::vector<std::string_view> Sections(std::string_view pattern) {
  std::vector<std::string_view> sections;
  size_t start = 0;
  char quote = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '\\') {
      ++i;
    } else if (c == ';') {
      sections.push_back(pattern.substr(start, i - start));
      start = i + 1;
    }
  }
  sections.push_back(pattern.substr(start));
  return sections;
}

bool RoundsToZero(const std::vector<Token>& tokens, Decimal d) {
  const Shape shape = Analyze(tokens);
  if (shape.exponent != nullptr) return d.IsZero();
  ScaleAndRound(d, shape);
  return d.IsZero();
}

std::string Format(const Decimal& d, std::string_view pattern) {
  const auto sections = Sections(pattern);
  const auto first = Tokenize(sections[0]);
  const bool negativeSection = d.negative && sections.size() >= 2 && !sections[1].empty();
  const auto chosen = negativeSection ? Tokenize(sections[1]) : first;
  if (sections.size() >= 3 && !sections[2].empty() && RoundsToZero(chosen, d)) {
    return Render(Tokenize(sections[2]), Decimal{}, false);
  }
  return Render(chosen, d, d.negative && !negativeSection);
}

}  // namespace

std::string FormatNumber(double value, std::string_view pattern) {
  return Format(ToDecimal(value), pattern);
}

std::string FormatNumber(float value, std::string_view pattern) {
  return Format(ToDecimal(value), pattern);
}

}  // namespace editor
