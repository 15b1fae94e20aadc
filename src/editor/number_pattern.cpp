#include "editor/number_pattern.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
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
    for (; i >= 0 && d.digits[static_cast<size_t>(i)] == '9'; --i) d.digits[static_cast<size_t>(i)] = '0';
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
      case '0': tokens.push_back({TokenKind::Zero, {}}); break;
      case '#': tokens.push_back({TokenKind::Hash, {}}); break;
      case '.': tokens.push_back({TokenKind::Point, {}}); break;
      case ',': tokens.push_back({TokenKind::Comma, {}}); break;
      case '%': tokens.push_back({TokenKind::Percent, {}}); break;
      case '\\':
        if (i + 1 < section.size()) tokens.push_back({TokenKind::Literal, std::string(1, section[++i])});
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

// What a section asks for, read from its tokens.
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

Shape Analyze(const std::vector<Token>& tokens) {
  Shape shape;
  bool afterPoint = false;
  bool seenZeroBeforePoint = false;
  int pendingCommas = 0;   // commas after the last integer digit place
  int trailingCommas = 0;  // commas after the last fraction digit place
  for (const Token& t : tokens) {
    if (t.kind == TokenKind::Exponent) {
      if (shape.exponent == nullptr) shape.exponent = &t;
      break;
    }
    if (t.kind == TokenKind::Percent) ++shape.percents;
    if (t.kind == TokenKind::Point && !afterPoint) {
      afterPoint = true;
      continue;
    }
    if (afterPoint) {
      if (IsDigitPlace(t)) {
        ++shape.fractionPlaces;
        if (t.kind == TokenKind::Zero) shape.leastFraction = shape.fractionPlaces;
        trailingCommas = 0;
      } else if (t.kind == TokenKind::Comma && shape.fractionPlaces > 0) {
        ++trailingCommas;
      }
      continue;
    }
    if (IsDigitPlace(t)) {
      if (pendingCommas > 0 && shape.integerPlaces > 0) shape.grouping = true;
      pendingCommas = 0;
      ++shape.integerPlaces;
      if (t.kind == TokenKind::Zero) seenZeroBeforePoint = true;
      if (seenZeroBeforePoint) ++shape.leastInteger;
    } else if (t.kind == TokenKind::Comma && shape.integerPlaces > 0) {
      ++pendingCommas;
    }
  }
  shape.scaleThousands = pendingCommas + trailingCommas;
  return shape;
}

std::string Render(const std::vector<Token>& tokens, Decimal d, bool withMinus) {
  const Shape shape = Analyze(tokens);
  if (!d.IsZero()) d.pointPos += 2 * shape.percents - 3 * shape.scaleThousands;

  int exponent = 0;
  if (shape.exponent != nullptr) {
    const int places = shape.integerPlaces;
    if (!d.IsZero()) {
      exponent = d.pointPos - places;
      RoundToDigits(d, places + shape.fractionPlaces);
      if (!d.IsZero()) exponent = d.pointPos - places;
      d.pointPos = d.IsZero() ? 0 : places;
    }
  } else {
    RoundToDigits(d, d.pointPos + shape.fractionPlaces);
  }

  std::string integer;
  for (int i = 0; i < d.pointPos; ++i) {
    integer += i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(i)] : '0';
  }
  if (static_cast<int>(integer.size()) < shape.leastInteger) {
    integer.insert(0, static_cast<size_t>(shape.leastInteger) - integer.size(), '0');
  }
  std::string fraction;
  for (int i = 0; i < shape.fractionPlaces; ++i) {
    const int at = d.pointPos + i;
    fraction += at >= 0 && at < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(at)] : '0';
  }
  while (static_cast<int>(fraction.size()) > shape.leastFraction && fraction.back() == '0') {
    fraction.pop_back();
  }

  std::string out;
  if (withMinus && !d.IsZero()) out += '-';
  const int integerCount = static_cast<int>(integer.size());
  int placeSeen = 0;   // integer digit places passed
  int fractionAt = 0;  // fraction digits written
  bool afterPoint = false;
  auto emitInteger = [&](int from, int to) {
    for (int j = from; j < to; ++j) {
      out += integer[static_cast<size_t>(j)];
      const int remaining = integerCount - j - 1;
      if (shape.grouping && remaining > 0 && remaining % 3 == 0) out += ',';
    }
  };
  for (const Token& t : tokens) {
    switch (t.kind) {
      case TokenKind::Zero:
      case TokenKind::Hash:
        if (afterPoint) {
          if (fractionAt < static_cast<int>(fraction.size())) out += fraction[static_cast<size_t>(fractionAt)];
          ++fractionAt;
        } else {
          // Place k of n stands for the digit k places from the left of an n-digit number; the
          // first place also takes every digit beyond n.
          const int fromRight = shape.integerPlaces - placeSeen - 1;
          const int digit = integerCount - fromRight - 1;
          if (placeSeen == 0) {
            emitInteger(0, std::max(digit + 1, 0));
          } else if (digit >= 0) {
            emitInteger(digit, digit + 1);
          }
          ++placeSeen;
        }
        break;
      case TokenKind::Point:
        if (!afterPoint) {
          afterPoint = true;
          if (shape.integerPlaces == 0) emitInteger(0, integerCount);
          if (!fraction.empty()) out += '.';
        } else {
          out += '.';
        }
        break;
      case TokenKind::Comma:
        break;
      case TokenKind::Percent:
        out += '%';
        break;
      case TokenKind::Exponent:
        if (&t == shape.exponent) {
          out += t.text[0];
          if (exponent < 0) {
            out += '-';
          } else if (t.text[1] == '+') {
            out += '+';
          }
          std::string digits = std::to_string(std::abs(exponent));
          if (static_cast<int>(digits.size()) < t.exponentDigits) {
            digits.insert(0, static_cast<size_t>(t.exponentDigits) - digits.size(), '0');
          }
          out += digits;
        }
        break;
      case TokenKind::Literal:
        out += t.text;
        break;
    }
  }
  return out;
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
  if (!d.IsZero()) d.pointPos += 2 * shape.percents - 3 * shape.scaleThousands;
  RoundToDigits(d, d.pointPos + shape.fractionPlaces);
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
