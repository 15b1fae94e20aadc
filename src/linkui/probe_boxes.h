#pragma once
// The link test's probe settings in the window's four boxes and in EX.dat: the texts the boxes
// start with, and what the operator typed read back, in the regional number format.

#include <array>
#include <optional>
#include <string>
#include <variant>

#include "linktest/probe_settings.h"
#include "platform/text/regional.h"
#include "settings/extra_settings.h"

namespace linkui {

enum class ProbeBox { kRate = 0, kSize = 1, kCount = 2, kTimeout = 3 };
using ProbeTexts = std::array<std::string, 4>;  // by ProbeBox

// The box that stands in the way of a start, and why.
struct BoxFault {
  ProbeBox box;
  std::string text;
};

// The settings EX.dat holds, as the boxes show them (values out of limits included: a start then
// says so): "10", "64", "0", "1000"; a decimal rate with the regional decimal separator.
ProbeTexts TextsOf(const settings::ExtraSettings& extra, const text::RegionalSettings& regional);

// The boxes read: every box one number in the regional format (groups allowed), the size, count
// and timeout whole; the settings within the engine's limits. Otherwise the first box at fault.
// kind: the probes the settings are for (the smallest size is the kind's).
std::variant<linktest::ProbeSettings, BoxFault> ReadBoxes(
    const ProbeTexts& texts, const text::RegionalSettings& regional,
    linktest::ProbeKind kind = linktest::ProbeKind::kPellow);

// The DSCP box: EX.dat's LTDSCP as it starts ("0"), and what the operator typed read back (a
// whole number, 0 to 63); nothing when it is not one.
std::string DscpTextOf(const settings::ExtraSettings& extra);
std::optional<int> ReadDscp(const std::string& text, const text::RegionalSettings& regional);

// Whether EX.dat asks for STAMP probes (LTPROBE STAMP, in any case).
bool StampProbes(const settings::ExtraSettings& extra);

// The settings of a test that started, into EX.dat's record (LTPROBE and LTSTATELESS only for
// STAMP probes: Pellow's own leave them out; LTDSCP only for marked ones).
void Remember(const linktest::ProbeSettings& probes, settings::ExtraSettings& extra);

}  // namespace linkui
