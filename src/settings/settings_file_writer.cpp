#include "settings/settings_file_writer.h"

#include <string>

#include "platform/files/replacement_file.h"
#include "platform/files/save_rule.h"
#include "settings/number_text.h"

namespace settings {

void SettingsFileWriter::WriteItems(std::initializer_list<std::string_view> items) {
  for (const std::string_view item : items) content_.append(item);
}

void SettingsFileWriter::EndLine(std::string_view numberText) {
  content_.append(numberText);
  if (!numberText.empty()) content_ += ' ';
  content_ += "\r\n";
}

void SettingsFileWriter::WriteSettingsLine(std::initializer_list<std::string_view> items) {
  WriteItems(items);
  EndLine({});
}

void SettingsFileWriter::WriteSettingsLine(std::initializer_list<std::string_view> items,
                                           int16_t number) {
  WriteItems(items);
  EndLine(NumberText(number));
}

void SettingsFileWriter::WriteSettingsLine(std::initializer_list<std::string_view> items,
                                           int32_t number) {
  WriteItems(items);
  EndLine(NumberText(number));
}

void SettingsFileWriter::WriteSettingsLine(std::initializer_list<std::string_view> items,
                                           float number, const text::RegionalSettings& regional) {
  WriteItems(items);
  std::string digits = NumberText(number);
  const size_t point = digits.find('.');
  if (point != std::string::npos) digits.replace(point, 1, regional.decimalSeparator);
  EndLine(digits);
}

FileResult SettingsFileWriter::Commit(const std::string& path) const {
  const result::Result<> replaced = files::ReplaceFile(path, content_);
  if (replaced) return {};
  // A planted link is named; every other failure keeps the settings files' own text.
  if (replaced.Error().text == files::kPlantedLinkReason) {
    return FileResult::Fail("Could Not Save " + path + ": " + files::kPlantedLinkReason + ".",
                            replaced.SystemError(), result::FailureKind::kRefused);
  }
  return CouldNotSave(path, replaced.SystemError());
}

}  // namespace settings
