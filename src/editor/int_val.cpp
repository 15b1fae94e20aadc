/*
 * Narrows a leniently read number to 16 bits, giving 0 for whatever does not fit.
 */
#include "editor/int_val.h"

#include "settings/leading_value.h"
#include "settings/rounding.h"

namespace editor {

int16_t IntVal(std::string_view text) {
  const settings::NumberReading reading = settings::LeadingValue(text);
  if (reading.overflow) return 0;
  const int whole = settings::RoundToInt(reading.value);
  // Tested after rounding: 32767.4 gives 32767, but 32767.5 gives 0.
  if (whole < INT16_MIN || whole > INT16_MAX) return 0;
  return static_cast<int16_t>(whole);
}

}  // namespace editor
