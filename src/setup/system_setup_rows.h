#pragma once
// The nine rows of the system setup form, in the order they are built. The setup procedures
// address the fields by these row numbers, so the order is fixed.

#include <cstdint>
#include <vector>

#include "editor/editor_form_builder.h"

namespace setup {

inline constexpr int16_t kRowUdpEnabled = 0;
inline constexpr int16_t kRowUdpServer = 1;
inline constexpr int16_t kRowMyIp = 3;
inline constexpr int16_t kRowExtIp = 4;
inline constexpr int16_t kRowPort = 5;
inline constexpr int16_t kRowTxInterval = 7;
inline constexpr int16_t kRowTxAutoMsg = 8;

// The form's field table. The blanks inside the first three text captions give their labels one
// width, so that their boxes line up; every text box stands beside its label.
inline std::vector<editor::FieldSpec> SetupFields() {
  const auto field = [](int16_t kind, const char* caption) {
    editor::FieldSpec spec;
    spec.kind = kind;
    spec.caption = caption;
    return spec;
  };
  const auto check = [&](const char* caption) { return field(editor::KindCheck, caption); };
  const auto blank = field(editor::KindCaption, "");
  const auto box = [&](int16_t kind, const char* caption) {
    editor::FieldSpec spec = field(kind, caption);
    spec.labelBeside = true;
    return spec;
  };
  return {check("UDP Enabled"),
          check("UDP Server"),
          blank,
          box(editor::KindText, "My IP:   "),
          box(editor::KindText, "Other IP:"),
          box(editor::KindLong, "Port:    "),
          blank,
          box(editor::KindLong, "Auto Interval:"),
          check("TX Auto Time: ")};
}

}  // namespace setup
