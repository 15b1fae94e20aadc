/*
 * Reduces a label to its comparison form: UnpaddedLabel cuts a view into the caller's text, and
 * LabelKey copies that in capitals.
 */
#include "sets/set_label.h"

#include "settings/upper_case.h"

namespace sets {

std::string_view UnpaddedLabel(std::string_view label) {
  // Without a CR, find gives npos and substr keeps the whole label.
  label = label.substr(0, label.find('\r'));
  const size_t first = label.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return label.substr(first, label.find_last_not_of(' ') - first + 1);
}

std::string LabelKey(std::string_view label) { return settings::UpperCase(UnpaddedLabel(label)); }

}  // namespace sets
