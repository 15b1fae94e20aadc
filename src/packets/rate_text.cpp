#include "packets/rate_text.h"

#include <cmath>
#include <string>

namespace packets {

namespace {

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Digits with at most one "."; exact decimal reading, so "0.1" is the nearest double to 0.1.
std::optional<double> PlainNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int points = 0;
  int digits = 0;
  for (const char c : text) {
    if (c == '.') {
      ++points;
    } else if (c >= '0' && c <= '9') {
      ++digits;
    } else {
      return std::nullopt;
    }
  }
  if (points > 1 || digits == 0 || digits > 30) return std::nullopt;
  const double value = std::strtod(std::string(text).c_str(), nullptr);
  if (!std::isfinite(value) || value <= 0) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> ParseRate(std::string_view text) { return PlainNumber(Trimmed(text)); }

std::optional<double> ParseBitRate(std::string_view text) {
  text = Trimmed(text);
  if (text.empty()) return std::nullopt;
  double scale = 1;
  switch (text.back()) {
    case 'k':
    case 'K':
      scale = 1e3;
      break;
    case 'M':
    case 'm':
      scale = 1e6;
      break;
    case 'G':
    case 'g':
      scale = 1e9;
      break;
    default:
      break;
  }
  if (scale != 1) text.remove_suffix(1);
  const std::optional<double> number = PlainNumber(text);
  if (!number) return std::nullopt;
  return *number * scale;
}

std::optional<double> RateOfBitRate(double bitsPerSecond, std::size_t payloadBytes) {
  if (payloadBytes == 0) return std::nullopt;
  return bitsPerSecond / (8.0 * static_cast<double>(payloadBytes));
}

}  // namespace packets
