// Any bytes as a settings file: split into lines, every line into key and value and read as a
// placement line, and every line and value through each number reader. Checks what must hold
// for every input.

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "placement/placement_file.h"
#include "platform/text/regional.h"
#include "settings/accelerators.h"
#include "settings/leading_value.h"
#include "settings/number_text.h"
#include "settings/placement.h"
#include "settings/settings_file_reader.h"
#include "settings/settings_file_writer.h"
#include "settings/settings_line.h"
#include "settings/strict_value.h"
#include "settings/upper_case.h"
#include "settings/value_conversions.h"

namespace {

// Aborts instead of using assert, so the checks also run under NDEBUG and libFuzzer keeps the
// input that broke one.
void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

// Entry 0 also serves CheckLine's placement reading. The others include a pair of equal separators
// and one byte outside ASCII.
const text::RegionalSettings kRegionals[] = {
    text::RegionalSettings::UsEnglish(),
    {",", ".", ".", ":"},
    {",", ",", "/", ":"},
    {"\xB7", " ", "-", "."},
    {"", "", "/", ":"},
};

// The relative share is taken of a, the original value; the absolute floor takes over near zero,
// where that share becomes too small to allow even one step.
bool NearlyEqual(double a, double b, double relative, double absolute) {
  return std::fabs(a - b) <= std::fmax(relative * std::fabs(a), absolute);
}

void CheckWholeNumbers(std::string_view text, const text::RegionalSettings& regional) {
  const std::optional<double> strict = settings::StrictValue(text, regional);
  Check(!strict || std::isfinite(*strict), "a strict reading is finite");
  const int16_t integer = settings::ValInteger(text, regional);
  // The range is tested on the floor, before the cast, which would be undefined outside it. So
  // -2.5 must give -3 and 32767.9 gives 32767, but 32768 must give 0.
  if (strict && std::floor(*strict) >= INT16_MIN && std::floor(*strict) <= INT16_MAX) {
    Check(integer == static_cast<int16_t>(std::floor(*strict)), "ValInteger rounds down");
  } else {
    Check(integer == 0, "ValInteger gives 0 on failure");
  }
  // NumberText gets no regional settings, so its text must read the same under each entry of
  // kRegionals.
  Check(settings::ValInteger(settings::NumberText(integer), regional) == integer,
        "a 16-bit number text reads back");

  // Every 16-bit whole number is exact in single precision, so the trip through a written line may
  // lose nothing.
  settings::SettingsFileWriter writer;
  writer.WriteSettingsLine({"K", "\t"}, static_cast<float>(integer), regional);
  settings::SettingsFileReader reader(writer.Content());
  Check(settings::ValInteger(settings::LineValue(reader.ReadSettingsLine()), regional) == integer,
        "a written single-precision whole number reads back");
  Check(reader.EndOfFile(), "one written line is one line");
}

void CheckNumbers(std::string_view text) {
  const settings::NumberReading leading = settings::LeadingValue(text);
  Check(leading.overflow == std::isinf(leading.value), "only an overflow is infinite");
  Check(!std::isnan(leading.value), "never NaN");

  const int32_t whole = settings::ValLong(text);
  Check(settings::ValLong(settings::NumberText(whole)) == whole, "a 32-bit number text reads back");
  // A tie such as 2.5 passes as 2 or 3, neither being more than 0.5 away. A wider gap is allowed
  // only with the result 0, as for 3000000000, which no int32_t holds.
  if (!leading.overflow && std::fabs(leading.value - whole) > 0.5) {
    Check(whole == 0, "ValLong is the nearest whole number or 0");
  }

  const float single = settings::ValSingle(text);
  Check(std::isfinite(single), "ValSingle is finite");
  const float singleBack = settings::ValSingle(settings::NumberText(single));
  Check(NearlyEqual(single, singleBack, 1e-6, FLT_TRUE_MIN), "a single-precision text reads back");

  const double real = settings::ValDouble(text);
  Check(std::isfinite(real), "ValDouble is finite");
  // LeadingValue reports an overflow, which ValDouble, always finite, would hide. The largest
  // double, 1.7976931348623157e308, becomes 1.79769313486232e308 at fifteen digits, just past the
  // range.
  const settings::NumberReading realBack = settings::LeadingValue(settings::NumberText(real));
  // Fifteen digits of the largest doubles round up beyond the range.
  if (!(realBack.overflow && std::fabs(real) > 1.797693134862315e308)) {
    Check(!realBack.overflow && NearlyEqual(real, realBack.value, 1e-14, 4 * DBL_TRUE_MIN),
          "a double-precision text reads back");
  }

  const std::string shown = settings::NonZeroText(text);
  Check(shown.empty() == (leading.value == 0), "NonZeroText hides exactly zero");
  // The empty test must come first: front and back are undefined on an empty string.
  Check(shown.empty() || (shown.front() != ' ' && shown.back() != ' '), "NonZeroText trims");
  // The result must be one unbroken piece of the input, so 1e2 cannot come back as 100.
  Check(shown.empty() || text.find(shown) != std::string_view::npos, "NonZeroText cuts only");

  for (const text::RegionalSettings& regional : kRegionals) CheckWholeNumbers(text, regional);
}

void CheckLine(const std::string& line) {
  Check(line.find('\r') == std::string::npos, "a line holds no CR");
  const std::string key = settings::LineKey(line);
  const std::string value = settings::LineValue(line);
  Check(key == settings::UpperCase(line.substr(0, key.size())), "the key is the line's start");
  // Equal sizes mean no separator was found. Otherwise line[key.size()] is where it stands:
  // "Left=12" gives the key LEFT, '=' at index 4 and the value 12, and 4 + 1 + 2 is 7.
  if (key.size() == line.size()) {
    Check(value.empty(), "no separator, no value");
  } else {
    Check(key.size() + 1 + value.size() == line.size(), "key, separator and value are the line");
    const char separator = line[key.size()];
    Check(separator == '\t' || separator == ',' || separator == '=', "a separator splits");
    Check(line.compare(key.size() + 1, std::string::npos, value) == 0, "the value is untouched");
    const std::string_view before(line.data(), key.size());
    // Priority goes by kind, not by position: "A=1,2" has no TAB, so it splits at the comma into
    // A=1 and 2.
    if (separator != '\t') Check(line.find('\t') == std::string::npos, "TAB is tried first");
    if (separator == '=') Check(line.find(',') == std::string::npos, "comma before equals");
    Check(before.find(separator) == std::string_view::npos, "the first separator counts");
  }
  Check(settings::StripAccelerators(line).find('&') == std::string::npos, "no ampersand left");

  settings::Placement placement;
  const bool used = settings::ReadPlacementLine(line, placement, kRegionals[0]);
  // Compared with a fresh Placement's table. A used line may repeat a default, so used without
  // changed passes.
  const bool changed = placement.PlacementTable != settings::Placement().PlacementTable;
  Check(used || !changed, "a line that was not used changes nothing");
  Check(!used || key.find('_') != std::string::npos, "a used key names a member after _");
  // The whole line goes through the readers too, so they also meet keys and separators ahead of a
  // number.
  CheckNumbers(line);
  CheckNumbers(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  settings::SettingsFileReader reader(bytes);
  std::string joined;
  size_t lines = 0;
  while (!reader.EndOfFile()) {
    // Also stops a reader that does not advance from looping forever; an empty input must be at
    // its end before the first read.
    Check(++lines <= size, "every line takes at least one byte");
    const std::string line = reader.ReadSettingsLine();
    joined += line;
    CheckLine(line);
  }
  std::string withoutTerminators;
  for (size_t i = 0; i < size; ++i) {
    // CR LF and a lone CR are dropped as terminators, while a lone LF stays as part of its line:
    // a, CR, LF, b, LF, c leaves a, b, LF, c.
    if (bytes[i] == '\r') {
      if (i + 1 < size && bytes[i + 1] == '\n') ++i;
      continue;
    }
    withoutTerminators += bytes[i];
  }
  Check(joined == withoutTerminators, "the lines are the file without its terminators");
  return 0;
}
