#pragma once
// The nine rows of the system setup form, in the order they are built. The setup procedures
// address the fields by these row numbers, so the order is fixed.

#include <array>
#include <cstdint>

#include "editor/field_kind.h"

namespace setup {

inline constexpr int16_t kRowUdpEnabled = 0;
inline constexpr int16_t kRowUdpServer = 1;
inline constexpr int16_t kRowMyIp = 3;
inline constexpr int16_t kRowExtIp = 4;
inline constexpr int16_t kRowPort = 5;
inline constexpr int16_t kRowTxInterval = 7;
inline constexpr int16_t kRowTxAutoMsg = 8;

struct SetupRow {
  int16_t kind;         // a FieldKind code
  const char* caption;  // the check box's own caption, or the caption of the row's label
};

// The blanks inside the first three text captions give their labels one width, so that their
// boxes line up.
inline constexpr std::array<SetupRow, 9> kSetupRows{{
    {editor::KindCheck, "UDP Enabled"},
    {editor::KindCheck, "UDP Server"},
    {editor::KindCaption, ""},
    {editor::KindText, "My IP:   "},
    {editor::KindText, "Other IP:"},
    {editor::KindLong, "Port:    "},
    {editor::KindCaption, ""},
    {editor::KindLong, "Auto Interval:"},
    {editor::KindCheck, "TX Auto Time: "},
}};

// The form takes four text boxes; TextBoxField is sized to the indices 0 to this.
inline constexpr int16_t kTextBoxFieldLast = 4;

// Tab positions after the fields: the three action buttons, then the scroll bar.
inline constexpr int kFirstButtonTab = 9;
inline constexpr int kScrollBarTab = 12;

}  // namespace setup
