#pragma once
// The text a field box shows once the operator leaves it: the value read by the field's kind and
// written back in its plain form.

#include <string>
#include <string_view>

#include "editor/field_entry.h"

namespace editor {

// Whole-number kinds: the digits of the value, or "" for 0 unless ShowZero. Floating-point kinds:
// without a DisplayFormat the plain number text ("0" for zero whatever ShowZero says); with one,
// the value through the pattern, "" for a text that reads as 0 unless ShowZero. Other kinds: the
// text unchanged.
std::string NormalForm(const FieldEntry& field, std::string_view text);

}  // namespace editor
