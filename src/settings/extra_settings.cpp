#include "settings/extra_settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <variant>

#include "settings/number_text.h"
#include "settings/settings_file_reader.h"
#include "settings/settings_file_writer.h"
#include "settings/settings_line.h"
#include "settings/value_conversions.h"

namespace settings {
namespace {

using Member = std::variant<bool ExtraSettings::*, std::int32_t ExtraSettings::*,
                            double ExtraSettings::*, std::string ExtraSettings::*>;

// A whole number kept within bounds: a value beyond one is taken as it; one that does not read
// as a whole number as the default.
struct NumberBounds {
  std::int32_t fewest;
  std::int32_t most;
};

constexpr NumberBounds kLogMemoryBounds{16, 65536};
constexpr NumberBounds kDscpBounds{0, 63};

struct ExtraKey {
  std::string_view key;  // in capitals
  Member member;
  const NumberBounds* bounds = nullptr;
};

// The one place that knows the keys: one row per setting, in the order they are written.
constexpr ExtraKey kExtraKeys[] = {
    {"CAPTUREALL", &ExtraSettings::CaptureAll},
    {"LOGROWS", &ExtraSettings::LogRows},
    {"ECHO", &ExtraSettings::Echo},
    {"LTRATE", &ExtraSettings::LinkRate},
    {"LTSIZE", &ExtraSettings::LinkSize},
    {"LTCOUNT", &ExtraSettings::LinkCount},
    {"LTTIMEOUT", &ExtraSettings::LinkTimeoutMs},
    {"LTPROBE", &ExtraSettings::LinkProbe},
    {"LTSTATELESS", &ExtraSettings::LinkStateless},
    {"LTDSCP", &ExtraSettings::LinkDscp, &kDscpBounds},
    {"STAMPREFLECT", &ExtraSettings::StampReflect},
    {"BROADCAST", &ExtraSettings::Broadcast},
    {"MCASTGROUP", &ExtraSettings::MulticastGroup},
    {"MCASTIF", &ExtraSettings::MulticastInterface},
    {"MCASTTTL", &ExtraSettings::MulticastTtl},
    {"MCASTNOLOOP", &ExtraSettings::MulticastNoLoop},
    {"IPV6", &ExtraSettings::Ipv6},
    {"LOGMB", &ExtraSettings::LogMemoryMb, &kLogMemoryBounds},
};

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The value as a whole number within bounds, or nothing when it is not one.
std::optional<std::int32_t> BoundedNumber(std::string_view value, const NumberBounds& bounds) {
  std::string_view text = Trimmed(value);
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error == std::errc::result_out_of_range) number = std::numeric_limits<std::int64_t>::max();
  if (negative) number = -number;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(number, bounds.fewest, bounds.most));
}

const ExtraKey* KeyOf(std::string_view key) {
  for (const ExtraKey& known : kExtraKeys) {
    // The pointer stays valid after the return, since kExtraKeys has static storage.
    if (known.key == key) return &known;
  }
  return nullptr;
}

struct ReadValue {
  ExtraSettings& record;
  const std::string& line;
  const NumberBounds* bounds;
  void operator()(bool ExtraSettings::*flag) const { record.*flag = true; }
  void operator()(std::int32_t ExtraSettings::*number) const {
    if (bounds == nullptr) {
      record.*number = ValLong(LineValue(line));
    } else {
      record.*number = BoundedNumber(LineValue(line), *bounds).value_or(ExtraSettings{}.*number);
    }
  }
  void operator()(double ExtraSettings::*number) const {
    record.*number = ValDouble(LineValue(line));
  }
  void operator()(std::string ExtraSettings::*text) const {
    record.*text = std::string(Trimmed(LineValue(line)));
  }
};

// A decimal setting as the other files write numbers (15 digits), unless that reads back as
// another number (a value typed into the file with more digits, say): then the shortest text
// that reads back as this very number, so that saving what was loaded changes nothing.
std::string DecimalText(double number) {
  std::string text = NumberText(number);
  // Infinity and NaN keep the plain text; NaN would never compare equal to itself.
  if (!std::isfinite(number) || ValDouble(text) == number) return text;
  char digits[64];
  const auto result = std::to_chars(digits, digits + sizeof digits, std::fabs(number));
  // The sign place is filled by hand, with a blank for positive numbers, which is why to_chars
  // gets the absolute value. For example, 0.1234567890123456 has 16 digits, so 15 digits do not
  // read back as the same number and all 16 are written.
  std::string exact(1, number < 0 ? '-' : ' ');
  exact.append(digits, result.ptr);
  std::replace(exact.begin(), exact.end(), 'e', 'E');
  return exact;
}

struct WriteValue {
  SettingsFileWriter& writer;
  const ExtraSettings& record;
  std::string_view key;
  const ExtraSettings defaults{};
  void operator()(bool ExtraSettings::*flag) const {
    if (record.*flag) writer.WriteSettingsLine({key});
  }
  void operator()(std::int32_t ExtraSettings::*number) const {
    if (record.*number != defaults.*number) writer.WriteSettingsLine({key, "\t"}, record.*number);
  }
  void operator()(double ExtraSettings::*number) const {
    if (record.*number != defaults.*number) {
      writer.WriteSettingsLine({key, "\t", DecimalText(record.*number), " "});
    }
  }
  void operator()(std::string ExtraSettings::*text) const {
    if (!(record.*text).empty()) writer.WriteSettingsLine({key, "\t", record.*text});
  }
};

bool Exists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

}  // namespace

FileResult LoadExtraSettings(const std::string& path, ExtraSettings& record) {
  record = ExtraSettings{};
  auto reader = SettingsFileReader::Open(path);
  if (!reader) return Exists(path) ? CouldNotOpen(path) : FileResult();
  while (!reader->EndOfFile()) {
    const std::string line = reader->ReadSettingsLine();
    if (line.empty()) continue;
    if (const ExtraKey* known = KeyOf(LineKey(line))) {
      std::visit(ReadValue{record, line, known->bounds}, known->member);
    } else {
      record.OtherLines.push_back(line);
    }
  }
  return {};
}

FileResult SaveExtraSettings(const std::string& path, const ExtraSettings& record) {
  SettingsFileWriter writer;
  for (const ExtraKey& known : kExtraKeys) {
    std::visit(WriteValue{writer, record, known.key}, known.member);
  }
  for (const std::string& line : record.OtherLines) writer.WriteSettingsLine({line});
  return writer.Commit(path);
}

}  // namespace settings
