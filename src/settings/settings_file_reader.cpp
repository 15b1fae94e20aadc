#include "settings/settings_file_reader.h"

#include <sys/stat.h>

#include <fstream>
#include <utility>

namespace settings {

SettingsFileReader::SettingsFileReader(std::string content) : content_(std::move(content)) {}

std::optional<SettingsFileReader> SettingsFileReader::Open(const std::string& path) {
  // A folder, a pipe or a device under the file's name would fail to read, block or never end.
  // (stat itself, not std::filesystem: start-up needs nothing else of that part of the library.)
  struct stat entry {};
  if (stat(path.c_str(), &entry) != 0 || !S_ISREG(entry.st_mode)) return std::nullopt;

  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) return std::nullopt;
  std::string content;
  char buffer[16384];
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    content.append(buffer, static_cast<size_t>(file.gcount()));
  }
  if (file.bad()) return std::nullopt;
  return SettingsFileReader(std::move(content));
}

bool SettingsFileReader::EndOfFile() const { return position_ >= content_.size(); }

std::string SettingsFileReader::ReadSettingsLine() {
  if (EndOfFile()) return {};
  size_t end = content_.find('\r', position_);
  if (end == std::string::npos) end = content_.size();
  std::string line = content_.substr(position_, end - position_);
  position_ = end;
  // Steps over the terminator: in "A\r\nB" the position goes from 1 to 3, while in "A\rB" it stops
  // at 2.
  if (position_ < content_.size()) {
    ++position_;
    if (position_ < content_.size() && content_[position_] == '\n') ++position_;
  }
  return line;
}

}  // namespace settings
