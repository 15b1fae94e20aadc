#include "udp/udp_settings.h"

#include "settings/settings_file_reader.h"
#include "settings/settings_file_writer.h"
#include "settings/settings_line.h"
#include "settings/value_conversions.h"

namespace udp {

settings::FileResult LoadUdpSettings(const std::string& path, UdpSettings& record) {
  record.UdpEnabled = 0;
  record.UdpServer = 0;
  record.TxAutoMsg = 0;
  auto reader = settings::SettingsFileReader::Open(path);
  if (!reader) return settings::CouldNotOpen(path);
  while (!reader->EndOfFile()) {
    const std::string line = reader->ReadSettingsLine();
    const std::string key = settings::LineKey(line);
    if (key == "UDPENABLED") {
      record.UdpEnabled = settings::kFlagSet;
    } else if (key == "UDPSERVER") {
      record.UdpServer = settings::kFlagSet;
    } else if (key == "MYIP") {
      record.MyIp = settings::LineValue(line);
    } else if (key == "EXTIP") {
      record.ExtIp = settings::LineValue(line);
    } else if (key == "PORT") {
      record.Port = settings::ValLong(settings::LineValue(line));
    } else if (key == "TXINTERVAL") {
      record.TxInterval = settings::ValLong(settings::LineValue(line));
    } else if (key == "TXAUTOMSG") {
      record.TxAutoMsg = settings::kFlagSet;
    }
  }
  return {};
}

// A Port of 0 writes no line, so loading that file into a record whose Port is 5000 leaves it at
// 5000. A flag of any nonzero value is written as its key and comes back as kFlagSet.
settings::FileResult SaveUdpSettings(const std::string& path, const UdpSettings& record) {
  settings::SettingsFileWriter writer;
  if (record.UdpEnabled != 0) writer.WriteSettingsLine({"UDPENABLED"});
  if (record.UdpServer != 0) writer.WriteSettingsLine({"UDPSERVER"});
  if (!record.MyIp.empty()) writer.WriteSettingsLine({"MYIP", "\t", record.MyIp});
  if (!record.ExtIp.empty()) writer.WriteSettingsLine({"EXTIP", "\t", record.ExtIp});
  if (record.Port != 0) writer.WriteSettingsLine({"PORT", "\t"}, record.Port);
  if (record.TxInterval != 0) writer.WriteSettingsLine({"TXINTERVAL", "\t"}, record.TxInterval);
  if (record.TxAutoMsg != 0) writer.WriteSettingsLine({"TXAUTOMSG"});
  // A failed save has left the previous file as it was.
  return writer.Commit(path);
}

}  // namespace udp
