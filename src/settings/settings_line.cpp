/*
 * Cuts a line at one position found by a shared search, so that the key and the value agree on
 * which separator counts.
 */
#include "settings/settings_line.h"

#include "settings/upper_case.h"

namespace settings {
namespace {

size_t SeparatorPosition(std::string_view line) {
  for (const char separator : {'\t', ',', '='}) {
    const size_t position = line.find(separator);
    if (position != std::string_view::npos) return position;
  }
  return std::string_view::npos;
}

}  // namespace

std::string LineKey(std::string_view line) {
  // Without a separator the position is npos, and substr then takes the whole line.
  return UpperCase(line.substr(0, SeparatorPosition(line)));
}

std::string LineValue(std::string_view line) {
  const size_t position = SeparatorPosition(line);
  if (position == std::string_view::npos) return {};
  return std::string(line.substr(position + 1));
}

}  // namespace settings
