// Any text typed into a field box, for every field kind: byte 0 chooses the kind (its low four
// bits; codes beyond the known kinds too), ShowZero (bit 4) and whether a display pattern
// follows (bit 5; the pattern then runs to the first zero byte). Checks what must hold of IntVal
// and of the normal form a box shows when the operator leaves it.

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/field_entry.h"
#include "editor/field_kind.h"
#include "editor/int_val.h"
#include "editor/normal_form.h"
#include "fuzz_support.h"
#include "settings/leading_value.h"
#include "settings/number_text.h"
#include "settings/value_conversions.h"

namespace {

using fuzz::Check;

bool NearlyEqual(double a, double b, double relative, double absolute) {
  return std::fabs(a - b) <= std::fmax(relative * std::fabs(a), absolute);
}

// A whole number as a box shows it: "0", or an optional "-" and digits without a leading zero.
bool PlainWholeNumber(std::string_view text) {
  if (text == "0") return true;
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  if (text.empty() || text.front() == '0') return false;
  return text.find_first_not_of("0123456789") == std::string_view::npos;
}

void CheckIntVal(std::string_view text) {
  const int16_t value = editor::IntVal(text);
  const settings::NumberReading reading = settings::LeadingValue(text);
  Check(value == 0 || (!reading.overflow && std::fabs(reading.value - value) <= 0.5),
        "IntVal is the nearest whole number or 0");
  Check(editor::IntVal(settings::NumberText(value)) == value, "an IntVal reads back");
}

void CheckWholeNumber(const editor::FieldEntry& field, std::string_view text,
                      const std::string& shown, int32_t (*read)(std::string_view)) {
  const int32_t value = read(text);
  if (value == 0 && field.ShowZero == 0) {
    Check(shown.empty(), "a zero shows as an empty box");
  } else {
    Check(PlainWholeNumber(shown), "a whole number shows as its plain digits");
    Check(read(shown) == value, "what a whole-number box shows reads back");
  }
  Check(editor::NormalForm(field, shown) == shown, "leaving the box again changes nothing");
}

int32_t ReadInteger(std::string_view text) { return editor::IntVal(text); }
int32_t ReadLong(std::string_view text) { return settings::ValLong(text); }

void CheckReal(const editor::FieldEntry& field, std::string_view text, const std::string& shown) {
  Check(
      shown.find('\0') == std::string::npos || field.DisplayFormat.find('\0') != std::string::npos,
      "no zero byte that the pattern did not have");
  Check(shown.empty() || (shown.front() != ' ' && shown.back() != ' '), "the text is trimmed");
  if (!field.DisplayFormat.empty()) return;
  if (field.Kind == editor::KindSingle) {
    const float value = settings::ValSingle(text);
    Check(NearlyEqual(value, settings::ValSingle(shown), 1e-6, FLT_TRUE_MIN),
          "what a single box shows reads back");
  } else {
    const double value = settings::ValDouble(text);
    Check(NearlyEqual(value, settings::ValDouble(shown), 1e-14, 4 * DBL_TRUE_MIN),
          "what a double box shows reads back");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  editor::FieldEntry field;
  field.Kind = static_cast<int16_t>(mode & 0x0F);
  field.ShowZero = (mode & 0x10) != 0 ? editor::kFlagSet : editor::kFlagClear;
  if ((mode & 0x20) != 0) {
    const size_t end = rest.find('\0');
    field.DisplayFormat = std::string(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  const std::string text(rest);

  CheckIntVal(text);
  const std::string shown = editor::NormalForm(field, text);
  switch (field.Kind) {
    case editor::KindInteger:
      CheckWholeNumber(field, text, shown, ReadInteger);
      break;
    case editor::KindLong:
      CheckWholeNumber(field, text, shown, ReadLong);
      break;
    case editor::KindSingle:
    case editor::KindDouble:
      CheckReal(field, text, shown);
      break;
    default:
      Check(shown == text, "other kinds keep the text as typed");
  }
  return 0;
}
