#pragma once
// The nine rows of the system setup form, in the order they are built. The setup procedures
// address the fields by their row numbers; those are found in the table itself, so a row moved
// or added moves its number with it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "editor/editor_form_builder.h"

namespace setup {

// The rows the setup reads or writes; kNone for a blank between them.
enum class SystemRow {
  kNone,
  kUdpEnabled,
  kUdpServer,
  kMyIp,
  kExtIp,
  kPort,
  kTxInterval,
  kTxAutoMsg
};

struct SystemRowSpec {
  SystemRow row;
  int16_t kind;
  const char* caption;
  bool labelBeside;  // a text box stands beside its label
};

// The form's field table. The blanks inside the first three text captions give their labels one
// width, so that their boxes line up; every text box stands beside its label.
inline constexpr std::array<SystemRowSpec, 9> kSystemRows{{
    {SystemRow::kUdpEnabled, editor::KindCheck, "UDP Enabled", false},
    {SystemRow::kUdpServer, editor::KindCheck, "UDP Server", false},
    {SystemRow::kNone, editor::KindCaption, "", false},
    {SystemRow::kMyIp, editor::KindText, "My IP:   ", true},
    {SystemRow::kExtIp, editor::KindText, "Other IP:", true},
    {SystemRow::kPort, editor::KindLong, "Port:    ", true},
    {SystemRow::kNone, editor::KindCaption, "", false},
    {SystemRow::kTxInterval, editor::KindLong, "Auto Interval:", true},
    {SystemRow::kTxAutoMsg, editor::KindCheck, "TX Auto Time: ", false},
}};

// The number of a row in the table; a row not in it does not compile.
consteval int16_t SystemRowIndex(SystemRow row) {
  for (std::size_t i = 0; i < kSystemRows.size(); ++i) {
    if (kSystemRows[i].row == row) return static_cast<int16_t>(i);
  }
  throw "row not in the system setup table";
}

inline constexpr int16_t kRowUdpEnabled = SystemRowIndex(SystemRow::kUdpEnabled);
inline constexpr int16_t kRowUdpServer = SystemRowIndex(SystemRow::kUdpServer);
inline constexpr int16_t kRowMyIp = SystemRowIndex(SystemRow::kMyIp);
inline constexpr int16_t kRowExtIp = SystemRowIndex(SystemRow::kExtIp);
inline constexpr int16_t kRowPort = SystemRowIndex(SystemRow::kPort);
inline constexpr int16_t kRowTxInterval = SystemRowIndex(SystemRow::kTxInterval);
inline constexpr int16_t kRowTxAutoMsg = SystemRowIndex(SystemRow::kTxAutoMsg);

inline std::vector<editor::FieldSpec> SetupFields() {
  std::vector<editor::FieldSpec> fields;
  for (const SystemRowSpec& row : kSystemRows) {
    editor::FieldSpec spec;
    spec.kind = row.kind;
    spec.caption = row.caption;
    spec.labelBeside = row.labelBeside;
    fields.push_back(spec);
  }
  return fields;
}

}  // namespace setup
