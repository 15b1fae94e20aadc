// The log window's Rows Kept and Memory Kept boxes, on the headless driver: whatever is typed, a
// number the box takes is what the operator typed (digits, with blanks and group separators
// between) and within its range, and it reaches the log; anything else is refused with the box's
// own message and changes nothing. Under US English and German separators.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "capture/datagram_log.h"
#include "fuzz_support.h"
#include "logwindow/log_window.h"
#include "platform/forms/headless_driver.h"
#include "platform/text/regional.h"
#include "settings/placement.h"

namespace {

// The reading the boxes promise: digits, and between them only blanks, commas, no-break spaces
// or the regional group separator; at most nine digits.
std::optional<std::size_t> Expected(const std::string& text,
                                    const text::RegionalSettings& regional) {
  std::string digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c != ' ' && c != ',' && c != '\xA0' &&
               regional.groupSeparator.find(c) == std::string::npos) {
      return std::nullopt;
    }
  }
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  std::size_t value = 0;
  for (const char c : digits) value = value * 10 + static_cast<std::size_t>(c - '0');
  return value;
}

void Box(const std::string& typed, const text::RegionalSettings& regional, bool memory) {
  forms::HeadlessDriver driver;
  capture::DatagramLog log;
  settings::Placement placement;
  std::optional<std::size_t> set;
  logwindow::LogHost host;
  host.CaptureAll = [] { return false; };
  host.SetCaptureAll = [](bool) { return settings::FileResult(); };
  host.SetRowsKept = [&](std::size_t rows) {
    set = rows;
    log.SetRowsKept(rows);
    return settings::FileResult();
  };
  host.SetMemoryKept = [&](std::size_t megabytes) {
    set = megabytes;
    return settings::FileResult();
  };
  host.Now = [] { return std::int64_t{0}; };
  host.SaveFolder = [] { return std::string("/"); };
  logwindow::LogWindow window(driver.System(), log, placement, regional, host);
  const std::size_t rowsBefore = log.RowsKept();
  driver.AnswerInput(typed);
  if (memory) {
    window.AskMemoryKept();
  } else {
    window.AskRowsKept();
  }
  const std::optional<std::size_t> expected = Expected(typed, regional);
  const std::size_t fewest = memory ? capture::kFewestMemoryKeptMb : capture::kFewestRowsKept;
  const std::size_t most = memory ? capture::kMostMemoryKeptMb : capture::kMostRowsKept;
  const bool taken = expected && *expected >= fewest && *expected <= most;
  fuzz::Check(set.has_value() == taken, "a box takes exactly the numbers in its range");
  if (taken) {
    fuzz::Check(*set == *expected, "the number taken is the one typed");
    if (!memory) fuzz::Check(log.RowsKept() == *expected, "the log keeps the rows taken");
  } else {
    fuzz::Check(!driver.DialogsShown().empty(), "a refusal is told");
    fuzz::Check(driver.DialogsShown().back().text ==
                    (memory ? logwindow::kMemoryKeptRefused : logwindow::kRowsKeptRefused),
                "with the box's own message");
    fuzz::Check(log.RowsKept() == rowsBefore, "and changes nothing");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 64) return 0;
  const bool memory = (data[0] & 1) != 0;
  text::RegionalSettings regional = text::RegionalSettings::UsEnglish();
  if ((data[0] & 2) != 0) {  // German separators
    regional.decimalSeparator = ",";
    regional.groupSeparator = ".";
  }
  Box(fuzz::Bytes(data + 1, size - 1), regional, memory);
  return 0;
}
