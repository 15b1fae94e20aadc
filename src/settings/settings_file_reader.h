#pragma once
// Reads a settings file line by line. The whole file is read as bytes when it is opened, so a
// reader never holds the file open and the line rules below are the same for every file.

#include <cstddef>
#include <optional>
#include <string>

namespace settings {

class SettingsFileReader {
 public:
  // A reader over bytes already in memory.
  explicit SettingsFileReader(std::string content);

  // Nothing when the path is not a regular file or cannot be read; the caller reports it.
  static std::optional<SettingsFileReader> Open(const std::string& path);

  // True once every line has been returned. An empty file is at its end from the start.
  bool EndOfFile() const;

  // The next line without its terminator. A line ends at CR; an LF right after that CR belongs
  // to the terminator, any other LF is a character of the line. A last line without terminator
  // counts, so "\r\n" alone is one empty line. At the end of the file: the empty text.
  std::string ReadSettingsLine();

 private:
  std::string content_;
  size_t position_ = 0;
};

}  // namespace settings
