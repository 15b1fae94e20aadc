#pragma once
// A flag of the settings records and the editor's field table: 16 bits, stored as -1 for true and
// 0 for false; any value but 0 reads as true.

#include <cstdint>

namespace settings {

inline constexpr int16_t kFlagSet = -1;
inline constexpr int16_t kFlagClear = 0;

constexpr int16_t FlagOf(bool on) { return on ? kFlagSet : kFlagClear; }

}  // namespace settings
