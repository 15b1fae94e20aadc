#pragma once
// stderr, where statuses, summaries and errors go so that stdout carries data alone. Each line
// is written at once and whole. The system's texts are Windows-1252; the terminal's are UTF-8.

#include <string>
#include <string_view>

namespace cli {

class StatusOutput {
 public:
  explicit StatusOutput(int fd) : fd_(fd) {}

  // A line of UTF-8 text; "\n" is added.
  void Line(std::string_view utf8) const;
  // A text of the system's (Windows-1252) on its own lines: its CR line breaks (those of the
  // start statuses and the parameter panel) become line breaks of the terminal.
  void SystemText(std::string_view ansi) const;

 private:
  int fd_;
};

}  // namespace cli
