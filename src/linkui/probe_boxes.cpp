/*
 * Carries the link test's settings between the EX.dat record, the texts in the boxes and the
 * engine's own structure. Reading goes from text to double, then through a range check to the
 * integer type; the engine's check of the complete set comes last, and its verdict is mapped back
 * to a box. The settings of a test that started go into the record, from which the boxes are
 * filled again.
 */
#include "linkui/probe_boxes.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

#include "settings/strict_value.h"

namespace linkui {
namespace {

// The shortest plain text that reads back as the number (no exponent), with the regional decimal
// separator.
std::string NumberShown(double value, const text::RegionalSettings& regional) {
  // Fixed notation of a finite double needs at most some 330 characters (309 digits for the
  // largest, a little more for the tiniest fractions), so to_chars cannot run out of room.
  char buffer[400];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
  std::string shown(buffer, end);
  if (const auto point = shown.find('.'); point != std::string::npos) {
    shown.replace(point, 1, regional.decimalSeparator);
  }
  return shown;
}

// A fraction of zero passes, so 64 is taken and 64.5 is not; NaN fails too, as it does not equal
// its own floor. Infinity gets through here and is stopped by the callers' ranges.
std::optional<double> Whole(const std::string& text, const text::RegionalSettings& regional) {
  const std::optional<double> value = settings::StrictValue(text, regional);
  if (!value || *value != std::floor(*value)) return std::nullopt;
  return value;
}

linktest::SettingsFault FaultOf(ProbeBox box) {
  switch (box) {
    case ProbeBox::kRate:
      return linktest::SettingsFault::kRate;
    case ProbeBox::kSize:
      return linktest::SettingsFault::kSize;
    case ProbeBox::kCount:
      return linktest::SettingsFault::kCount;
    case ProbeBox::kTimeout:
      break;
  }
  return linktest::SettingsFault::kTimeout;
}

ProbeBox BoxOf(linktest::SettingsFault fault) {
  switch (fault) {
    case linktest::SettingsFault::kRate:
      return ProbeBox::kRate;
    case linktest::SettingsFault::kSize:
      return ProbeBox::kSize;
    case linktest::SettingsFault::kCount:
      return ProbeBox::kCount;
    case linktest::SettingsFault::kTimeout:
    // The window sets none of these out of their limits.
    case linktest::SettingsFault::kDuration:
    case linktest::SettingsFault::kWarmup:
    case linktest::SettingsFault::kDscp:
      break;
  }
  return ProbeBox::kTimeout;
}

BoxFault Fault(ProbeBox box, linktest::ProbeKind kind = linktest::ProbeKind::kPellow) {
  return {box, linktest::FaultText(FaultOf(box), kind)};
}

}  // namespace

ProbeTexts TextsOf(const settings::ExtraSettings& extra, const text::RegionalSettings& regional) {
  return {NumberShown(extra.LinkRate, regional), std::to_string(extra.LinkSize),
          NumberShown(extra.LinkCount, regional), std::to_string(extra.LinkTimeoutMs)};
}

std::variant<linktest::ProbeSettings, BoxFault> ReadBoxes(const ProbeTexts& texts,
                                                          const text::RegionalSettings& regional,
                                                          linktest::ProbeKind kind) {
  const auto at = [&](ProbeBox box) -> const std::string& {
    return texts[static_cast<std::size_t>(box)];
  };
  const std::optional<double> rate = settings::StrictValue(at(ProbeBox::kRate), regional);
  if (!rate) return Fault(ProbeBox::kRate);
  const std::optional<double> size = Whole(at(ProbeBox::kSize), regional);
  // The range comes before the cast below, since converting a double that the integer type cannot
  // hold is undefined. 1e6 only bounds the cast; the engine's own limits are applied by
  // CheckSettings.
  if (!size || *size < 0 || *size > 1e6) return Fault(ProbeBox::kSize, kind);
  const std::optional<double> count = Whole(at(ProbeBox::kCount), regional);
  // Up to 1e15 a whole number is exact in a double (that holds to 2^53, about 9e15), so the count
  // also survives being stored as a double by Remember.
  if (!count || *count < 0 || *count > 1e15) return Fault(ProbeBox::kCount);
  const std::optional<double> timeout = Whole(at(ProbeBox::kTimeout), regional);
  if (!timeout || *timeout < 0 || *timeout > 1e9) return Fault(ProbeBox::kTimeout);
  linktest::ProbeSettings probes;
  probes.kind = kind;
  probes.probesPerSecond = *rate;
  probes.size = static_cast<std::size_t>(*size);
  probes.count = static_cast<std::uint64_t>(*count);
  probes.timeout = static_cast<linktest::Nanos>(*timeout) * linktest::kMillisecond;
  // Runs on the complete set, so a rate outside the engine's limits is reported only once all four
  // texts have been read.
  if (const auto fault = linktest::CheckSettings(probes)) return Fault(BoxOf(*fault), kind);
  return probes;
}

std::string DscpTextOf(const settings::ExtraSettings& extra) {
  return std::to_string(extra.LinkDscp);
}

std::optional<int> ReadDscp(const std::string& text, const text::RegionalSettings& regional) {
  const std::optional<double> dscp = Whole(text, regional);
  if (!dscp || *dscp < 0 || *dscp > linktest::kMaxDscp) return std::nullopt;
  return static_cast<int>(*dscp);
}

bool StampProbes(const settings::ExtraSettings& extra) {
  std::string word = extra.LinkProbe;
  // toupper is undefined for a negative char, hence the detour through unsigned char.
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word == "STAMP";
}

void Remember(const linktest::ProbeSettings& probes, settings::ExtraSettings& extra) {
  extra.LinkRate = probes.probesPerSecond;
  extra.LinkSize = static_cast<std::int32_t>(probes.size);
  extra.LinkCount = static_cast<double>(probes.count);
  // Undoes the multiplication in ReadBoxes, whose cap of 1e9 ms fits a signed 32-bit integer
  // (largest value about 2.1e9).
  extra.LinkTimeoutMs = static_cast<std::int32_t>(probes.timeout / linktest::kMillisecond);
  const bool stamp = probes.kind == linktest::ProbeKind::kStamp;
  extra.LinkProbe = stamp ? "STAMP" : "";
  extra.LinkStateless = stamp && probes.reflector == linktest::ReflectorKind::kStateless;
  extra.LinkDscp = probes.dscp;
}

}  // namespace linkui
