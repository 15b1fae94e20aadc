#pragma once
// Builds the content of a settings file line by line in memory and then replaces the file with
// it in one step, so that a crash, a full disk or a read-only folder leaves either the old file
// or the new one whole, never a part of either.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/text/regional.h"
#include "settings/file_result.h"

namespace settings {

class SettingsFileWriter {
 public:
  // One line: the text items one after another, unchanged, then CR LF. A key alone is a line of
  // one item. Texts holding CR split the line when it is read back.
  void WriteSettingsLine(std::initializer_list<std::string_view> items);

  // The text items, then the number: one blank or "-", its digits, one blank, then CR LF.
  // Whole numbers have no leading zeros; ("PORT", TAB, 5000) gives "PORT\t 5000 \r\n".
  void WriteSettingsLine(std::initializer_list<std::string_view> items, int16_t number);
  void WriteSettingsLine(std::initializer_list<std::string_view> items, int32_t number);

  // A single-precision number takes the form of NumberText, with the regional decimal separator
  // in place of ".".
  void WriteSettingsLine(std::initializer_list<std::string_view> items, float number,
                         const text::RegionalSettings& regional);

  // The bytes written so far.
  const std::string& Content() const { return content_; }

  // Replaces the file at path with the content through the one atomic replace
  // (files::ReplaceFile): a new file beside it, flushed to the disk and renamed over the old one
  // (over the file a symbolic link points to, when path is one in a folder only this user may
  // write). An existing file keeps its permissions; a read-only one is not replaced. When any
  // step fails the result is CouldNotSave(path); then the old file is untouched and nothing of
  // the new one remains. A link in a folder others may write is refused with "Could Not Save
  // PATH: a symbolic link in a folder others may write." and neither it nor what it points at
  // is touched. Each save first clears away the new files that earlier saves, killed before
  // their rename, left beside the file.
  FileResult Commit(const std::string& path) const;

 private:
  void WriteItems(std::initializer_list<std::string_view> items);
  void EndLine(std::string_view numberText);

  std::string content_;
};

}  // namespace settings
