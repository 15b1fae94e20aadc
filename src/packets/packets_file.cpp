#include "packets/packets_file.h"

#include <array>
#include <optional>
#include <string_view>

#include "settings/settings_file_reader.h"
#include "settings/settings_file_writer.h"
#include "settings/settings_line.h"
#include "settings/upper_case.h"
#include "settings/value_conversions.h"

namespace packets {

namespace {

constexpr std::array<std::string_view, kPacketFieldCount> kFieldKeys = {
    "TO", "DATA", "HEX", "MACROS", "REPEAT", "COUNT"};

std::optional<int> FieldOfKey(std::string_view key) {
  for (int field = 0; field < kPacketFieldCount; ++field) {
    if (kFieldKeys[field] == key) return field;
  }
  return std::nullopt;
}

void SetField(SavedPacket& packet, int field, const std::string& value) {
  switch (static_cast<PacketField>(field)) {
    case PacketField::kTo:
      packet.To = value;
      break;
    case PacketField::kData:
      packet.Data = value;
      break;
    case PacketField::kHex:
      packet.Hex = true;
      break;
    case PacketField::kMacros:
      packet.Macros = true;
      break;
    case PacketField::kRepeat:
      packet.RepeatMs = settings::ValLong(value);
      break;
    case PacketField::kCount:
      packet.Count = settings::ValLong(value);
      break;
  }
}

void WriteField(settings::SettingsFileWriter& writer, const SavedPacket& packet, int field) {
  const std::string_view key = kFieldKeys[field];
  switch (static_cast<PacketField>(field)) {
    case PacketField::kTo:
      // An empty To means the endpoint's peer: nothing to write.
      if (!packet.To.empty()) writer.WriteSettingsLine({key, "\t", packet.To});
      break;
    case PacketField::kData:
      if (!packet.Data.empty()) writer.WriteSettingsLine({key, "\t", packet.Data});
      break;
    case PacketField::kHex:
      if (packet.Hex) writer.WriteSettingsLine({key});
      break;
    case PacketField::kMacros:
      if (packet.Macros) writer.WriteSettingsLine({key});
      break;
    case PacketField::kRepeat:
      if (packet.RepeatMs != 0) writer.WriteSettingsLine({key, "\t"}, packet.RepeatMs);
      break;
    case PacketField::kCount:
      if (packet.Count != 0) writer.WriteSettingsLine({key, "\t"}, packet.Count);
      break;
  }
}

void WriteKept(settings::SettingsFileWriter& writer, const SavedPacket& packet, int after) {
  for (const KeptLine& line : packet.kept) {
    if (line.after == after) writer.WriteSettingsLine({line.text});
  }
}

settings::SettingsFileWriter Written(const PacketList& list) {
  settings::SettingsFileWriter writer;
  for (const std::string& line : list.preamble) writer.WriteSettingsLine({line});
  for (const SavedPacket& packet : list.packets) {
    writer.WriteSettingsLine({"NAME", "\t", packet.Name});
    for (int field = 0; field < kPacketFieldCount; ++field) {
      WriteKept(writer, packet, field);
      WriteField(writer, packet, field);
    }
    WriteKept(writer, packet, kPacketFieldCount);
  }
  return writer;
}

}  // namespace

int PacketList::Find(const std::string& name) const {
  const auto key = [](std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::string();
    const auto last = text.find_last_not_of(' ');
    return settings::UpperCase(text.substr(first, last - first + 1));
  };
  const std::string wanted = key(name);
  if (wanted.empty()) return -1;
  for (std::size_t index = 0; index < packets.size(); ++index) {
    if (key(packets[index].Name) == wanted) return static_cast<int>(index);
  }
  return -1;
}

settings::FileResult LoadPackets(const std::string& path, PacketList& list) {
  list = {};
  auto reader = settings::SettingsFileReader::Open(path);
  if (!reader) return settings::CouldNotOpen(path);
  // After how many fields the next unknown line stands: the furthest field seen so far, so that
  // a file in the written order keeps its unknown lines exactly where they were.
  int fieldsBefore = 0;
  while (!reader->EndOfFile()) {
    const std::string line = reader->ReadSettingsLine();
    const std::string key = settings::LineKey(line);
    if (key == "NAME") {
      list.packets.emplace_back();
      list.packets.back().Name = settings::LineValue(line);
      fieldsBefore = 0;
      continue;
    }
    if (list.packets.empty()) {
      list.preamble.push_back(line);
      continue;
    }
    SavedPacket& packet = list.packets.back();
    if (const std::optional<int> field = FieldOfKey(key)) {
      SetField(packet, *field, settings::LineValue(line));
      if (*field + 1 > fieldsBefore) fieldsBefore = *field + 1;
    } else {
      packet.kept.push_back({fieldsBefore, line});
    }
  }
  return {};
}

std::string PacketsFileContent(const PacketList& list) { return Written(list).Content(); }

settings::FileResult SavePackets(const std::string& path, const PacketList& list) {
  return Written(list).Commit(path);
}

}  // namespace packets
