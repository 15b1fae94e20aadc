#pragma once
// GNU-style command-line options, read against a table: long options ("--port 5000",
// "--port=5000", or any unambiguous start of the name such as "--po"), short ones ("-p 5000",
// "-p5000", flags bundled as "-ec"), options and operands in any order, "--" ending the options
// and a lone "-" an operand. Errors read as getopt's do, on one line.

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/checked.h"

namespace cli {

struct OptionSpec {
  std::string_view name;       // the long name, without "--"
  char letter = 0;             // the short name; 0 for none
  std::string_view valueName;  // "N", "DURATION"; empty for a flag that takes no value
  std::string_view help;       // what the option does, for the help; "\n" between its lines

  bool TakesValue() const { return !valueName.empty(); }
};

class ParsedOptions {
 public:
  bool Has(std::string_view name) const;
  // The value given last for the option, as the command line had it; empty when not given.
  std::string Value(std::string_view name) const;
  // How often the option was given.
  int Count(std::string_view name) const;

  // The arguments that are not options, in order.
  const std::vector<std::string>& Operands() const { return operands_; }

  void Add(std::string_view name, std::string value);
  void AddOperand(std::string operand) { operands_.push_back(std::move(operand)); }

 private:
  std::vector<std::pair<std::string, std::string>> given_;
  std::vector<std::string> operands_;
};

Checked<ParsedOptions> ParseOptions(std::span<const std::string> arguments,
                                    std::span<const OptionSpec> table);

// The help's option list: one line an option ("  -p, --port=P    what it does"), the texts in
// one column.
std::string OptionList(std::span<const OptionSpec> table);

}  // namespace cli
