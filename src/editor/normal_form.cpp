/*
 * Reads typed text as a value and writes that value back. The field's kind picks the reader, and
 * one of two writers then decides how a zero appears; kinds without a number skip both.
 */
#include "editor/normal_form.h"

#include "editor/field_kind.h"
#include "editor/int_val.h"
#include "editor/number_pattern.h"
#include "settings/number_text.h"
#include "settings/value_conversions.h"

namespace editor {
namespace {

std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string WholeNumberShown(const FieldEntry& field, const std::string& numberText) {
  return field.ShowZero != 0 ? Trimmed(numberText) : settings::NonZeroText(numberText);
}

template <class Real>
std::string RealShown(const FieldEntry& field, Real value) {
  if (field.DisplayFormat.empty()) return Trimmed(settings::NumberText(value));
  const std::string formatted = FormatNumber(value, field.DisplayFormat);
  // The zero test sees the text after the pattern, so with ShowZero clear 0.004 through '0.00'
  // empties the box.
  return field.ShowZero != 0 ? Trimmed(formatted) : settings::NonZeroText(formatted);
}

}  // namespace

std::string NormalForm(const FieldEntry& field, std::string_view text) {
  switch (field.Kind) {
    case KindInteger:
      return WholeNumberShown(field, settings::NumberText(IntVal(text)));
    case KindLong:
      return WholeNumberShown(field, settings::NumberText(settings::ValLong(text)));
    case KindSingle:
      return RealShown(field, settings::ValSingle(text));
    case KindDouble:
      return RealShown(field, settings::ValDouble(text));
    default:
      return std::string(text);
  }
}

}  // namespace editor
