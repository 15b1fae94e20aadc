#pragma once
// The rows of the network setup form, in the order they are built; the setup addresses the
// fields by these row numbers.

#include <cstdint>
#include <string>
#include <vector>

#include "editor/editor_form_builder.h"

namespace setup {

inline constexpr int16_t kRowBroadcast = 0;
inline constexpr int16_t kRowGroup = 2;
inline constexpr int16_t kRowInterface = 3;
inline constexpr int16_t kRowTtl = 4;
inline constexpr int16_t kRowNoLoop = 5;
inline constexpr int16_t kRowIpv6 = 7;
inline constexpr int16_t kRowInEffect = 10;

// The form's field table. The blanks in the text captions give their labels one width, so that
// their boxes line up; the last rows say when the settings are taken and what is in effect now
// (`inEffect`).
inline std::vector<editor::FieldSpec> NetworkFields(const std::string& inEffect) {
  const auto field = [](int16_t kind, const char* caption) {
    editor::FieldSpec spec;
    spec.kind = kind;
    spec.caption = caption;
    return spec;
  };
  const auto box = [&](int16_t kind, const char* caption) {
    editor::FieldSpec spec = field(kind, caption);
    spec.labelBeside = true;
    return spec;
  };
  const auto blank = field(editor::KindCaption, "");
  return {field(editor::KindCheck, "Broadcast"),
          blank,
          box(editor::KindText, "Multicast Group:"),
          box(editor::KindText, "Interface:      "),
          box(editor::KindLong, "TTL:            "),
          field(editor::KindCheck, "No Multicast Loop"),
          blank,
          field(editor::KindCheck, "IPv6 (Dual Stack)"),
          field(editor::KindCaption, "Taken at the next UDP start."),
          blank,
          field(editor::KindCaption, inEffect.c_str())};
}

}  // namespace setup
