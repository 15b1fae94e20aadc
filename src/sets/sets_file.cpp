#include "sets/sets_file.h"

#include "settings/settings_file_reader.h"
#include "settings/settings_file_writer.h"
#include "settings/settings_line.h"
#include "settings/value_conversions.h"

namespace sets {

settings::FileResult LoadSets(const std::string& path, SetTable& table) {
  table.Reset();
  auto reader = settings::SettingsFileReader::Open(path);
  if (!reader) return settings::CouldNotOpen(path);
  int32_t lastLabelRow = -1;
  while (!reader->EndOfFile()) {
    const std::string line = reader->ReadSettingsLine();
    const std::string key = settings::LineKey(line);
    if (key == "LABEL") {
      lastLabelRow = table.AppendRow(settings::LineValue(line));
    } else if (key == "DATA" && lastLabelRow >= 0) {
      table.SetData(lastLabelRow, settings::ValLong(settings::LineValue(line)));
    }
  }
  return {};
}

settings::FileResult SaveSets(const std::string& path, const SetTable& table) {
  settings::SettingsFileWriter writer;
  for (int32_t index = 0; index < table.SetCount(); ++index) {
    const SetEntry& row = table[index];
    if (row.Label.empty()) continue;
    writer.WriteSettingsLine({"LABEL", "\t", row.Label});
    if (row.Data != 0) writer.WriteSettingsLine({"DATA", "\t"}, row.Data);
  }
  return writer.Commit(path);
}

}  // namespace sets
