#pragma once
// The rows of the network setup form, in the order they are built. The setup addresses the
// fields by their row numbers; those are found in the table itself, so a row moved or added
// moves its number with it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/editor_form_builder.h"

namespace setup {

// The rows the setup reads or writes; kNone for a blank or a fixed caption.
enum class NetworkRow { kNone, kBroadcast, kGroup, kInterface, kTtl, kNoLoop, kIpv6, kInEffect };

struct NetworkRowSpec {
  NetworkRow row;
  int16_t kind;
  const char* caption;  // kInEffect's is the text given when the form is built
  bool labelBeside;     // a text box stands beside its label
};

// The form's field table. The blanks in the text captions give their labels one width, so that
// their boxes line up; the last rows say when the settings are taken and what is in effect now,
// the last at the window's foot, below the buttons.
inline constexpr std::array<NetworkRowSpec, 11> kNetworkRows{{
    {NetworkRow::kBroadcast, editor::KindCheck, "Broadcast", false},
    {NetworkRow::kNone, editor::KindCaption, "", false},
    {NetworkRow::kGroup, editor::KindText, "Multicast Group:", true},
    {NetworkRow::kInterface, editor::KindText, "Interface:      ", true},
    {NetworkRow::kTtl, editor::KindLong, "TTL:            ", true},
    {NetworkRow::kNoLoop, editor::KindCheck, "No Multicast Loop", false},
    {NetworkRow::kNone, editor::KindCaption, "", false},
    {NetworkRow::kIpv6, editor::KindCheck, "IPv6 (Dual Stack)", false},
    {NetworkRow::kNone, editor::KindCaption, "Taken at the next UDP start.", false},
    {NetworkRow::kNone, editor::KindCaption, "", false},
    {NetworkRow::kInEffect, editor::KindCaption, "", false},
}};

// The number of a row in the table; a row not in it does not compile.
consteval int16_t NetworkRowIndex(NetworkRow row) {
  for (std::size_t i = 0; i < kNetworkRows.size(); ++i) {
    if (kNetworkRows[i].row == row) return static_cast<int16_t>(i);
  }
  throw "row not in the network setup table";
}

inline constexpr int16_t kRowBroadcast = NetworkRowIndex(NetworkRow::kBroadcast);
inline constexpr int16_t kRowGroup = NetworkRowIndex(NetworkRow::kGroup);
inline constexpr int16_t kRowInterface = NetworkRowIndex(NetworkRow::kInterface);
inline constexpr int16_t kRowTtl = NetworkRowIndex(NetworkRow::kTtl);
inline constexpr int16_t kRowNoLoop = NetworkRowIndex(NetworkRow::kNoLoop);
inline constexpr int16_t kRowIpv6 = NetworkRowIndex(NetworkRow::kIpv6);
inline constexpr int16_t kRowInEffect = NetworkRowIndex(NetworkRow::kInEffect);

// The fields, the in-effect row captioned `inEffect`.
inline std::vector<editor::FieldSpec> NetworkFields(const std::string& inEffect) {
  std::vector<editor::FieldSpec> fields;
  for (const NetworkRowSpec& row : kNetworkRows) {
    editor::FieldSpec spec;
    spec.kind = row.kind;
    spec.caption = row.row == NetworkRow::kInEffect ? inEffect : std::string(row.caption);
    spec.labelBeside = row.labelBeside;
    // What is in effect is the window's status line: in view however the page scrolls.
    spec.keptInFoot = row.row == NetworkRow::kInEffect;
    fields.push_back(spec);
  }
  return fields;
}

}  // namespace setup
