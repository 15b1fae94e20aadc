#include "cli/common_options.h"

#include "cli/argument_values.h"

namespace cli {

Checked<EndConditions> ReadEndConditions(const ParsedOptions& parsed) {
  EndConditions conditions;
  // A value from ReadGiven means failure; an absent option leaves count unset.
  if (auto fault = ReadGiven(parsed, "count", ParseCount, conditions.count)) {
    return Checked<EndConditions>::Fail(*fault);
  }
  if (auto fault = ReadGiven(parsed, "timeout", ParseDuration, conditions.timeout)) {
    return Checked<EndConditions>::Fail(*fault);
  }
  return conditions;
}

Checked<OutputChoice> ReadOutputChoice(const ParsedOptions& parsed) {
  OutputChoice choice;
  if (parsed.Has("format")) {
    const Checked<OutputFormat> format = ParseOutputFormat(parsed.Value("format"));
    if (!format) return Checked<OutputChoice>::Fail(format.Text());
    choice.format = *format;
  }
  if (parsed.Has("pcap")) {
    choice.pcapPath = parsed.Value("pcap");
    if (choice.pcapPath.empty()) return Checked<OutputChoice>::Fail("--pcap needs a file name");
  }
  return choice;
}

ExitStatus StatusOfEnd(EndReason reason, const EndConditions& conditions) {
  // --timeout alone is a normal end, status 0.
  if (reason == EndReason::kTimeout && conditions.count) return ExitStatus::kNothingCame;
  return ExitStatus::kDone;
}

}  // namespace cli
