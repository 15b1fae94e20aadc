/*
 * Turns the argument list into options and operands in one pass from left to right against a
 * table, and lays out the same table as help text. ParseOptions finds each entry with FindLong or
 * FindShort and stores it under the table's full long name, so -p, --po and --port become the same
 * entry and the queries of ParsedOptions need just that name. The first error ends the pass and is
 * returned in place of what was read so far.
 */
#include "cli/option_parser.h"

#include <algorithm>

namespace cli {

namespace {

constexpr std::size_t kHelpColumn = 30;

// Built by appending: gcc 12 takes "literal" + string for an overlapping copy at -O3.
std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  quoted += text;
  quoted += '\'';
  return quoted;
}

// The entry a long name (or the start of one) names: an exact match, else the only one it
// starts. Nothing, with the reason, when none or several do.
Checked<const OptionSpec*> FindLong(std::string_view name, std::span<const OptionSpec> table) {
  // These point into the caller's table, so a result is good only as long as the table's storage.
  std::vector<const OptionSpec*> starting;
  for (const OptionSpec& spec : table) {
    // Returned at once, so a name that also starts longer ones is never ambiguous.
    if (spec.name == name) return &spec;
    if (spec.name.starts_with(name)) starting.push_back(&spec);
  }
  if (starting.size() == 1) return starting.front();
  if (starting.empty())
    return Checked<const OptionSpec*>::Fail("unrecognized option '--" + std::string(name) + "'");
  std::string reason = "option '--" + std::string(name) + "' is ambiguous; possibilities:";
  for (const OptionSpec* spec : starting) reason += " '--" + std::string(spec->name) + "'";
  return Checked<const OptionSpec*>::Fail(reason);
}

const OptionSpec* FindShort(char letter, std::span<const OptionSpec> table) {
  for (const OptionSpec& spec : table) {
    // Letter 0 marks an entry with no short name and must not match a NUL in an argument.
    if (spec.letter != 0 && spec.letter == letter) return &spec;
  }
  return nullptr;
}

}  // namespace

bool ParsedOptions::Has(std::string_view name) const { return Count(name) > 0; }

std::string ParsedOptions::Value(std::string_view name) const {
  // Searched from the back so that a repeated option's last value wins. A flag gives an empty
  // value too, so only Has tells it from an absent option.
  for (auto it = given_.rbegin(); it != given_.rend(); ++it) {
    if (it->first == name) return it->second;
  }
  return {};
}

int ParsedOptions::Count(std::string_view name) const {
  return static_cast<int>(std::count_if(given_.begin(), given_.end(),
                                        [&](const auto& entry) { return entry.first == name; }));
}

// Copies the name, so the parsed options do not depend on the table's text.
void ParsedOptions::Add(std::string_view name, std::string value) {
  given_.emplace_back(std::string(name), std::move(value));
}

Checked<ParsedOptions> ParseOptions(std::span<const std::string> arguments,
                                    std::span<const OptionSpec> table) {
  using Result = Checked<ParsedOptions>;
  ParsedOptions parsed;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--") {
      for (++i; i < arguments.size(); ++i) parsed.AddOperand(arguments[i]);
      break;
    }
    // The size test makes an empty argument an operand like a lone "-", and keeps argument[1]
    // below in range.
    if (argument.size() < 2 || argument[0] != '-') {
      parsed.AddOperand(argument);
      continue;
    }
    if (argument[1] == '-') {
      const std::string_view body = std::string_view(argument).substr(2);
      // Only the first '=' splits: "--bind=a=b" has the value "a=b". Without one, npos makes the
      // whole body the name.
      const std::size_t equals = body.find('=');
      const Checked<const OptionSpec*> found = FindLong(body.substr(0, equals), table);
      if (!found) return Result::Fail(found.Text());
      const OptionSpec& spec = **found;
      const std::string shown = "'--" + std::string(spec.name) + "'";
      if (equals != std::string_view::npos) {
        if (!spec.TakesValue())
          return Result::Fail("option " + shown + " doesn't allow an argument");
        parsed.Add(spec.name, std::string(body.substr(equals + 1)));
      } else if (spec.TakesValue()) {
        // The next argument is the value whatever it looks like, even "--" or another option; ++i
        // keeps it from being read again.
        if (i + 1 >= arguments.size()) {
          return Result::Fail("option " + shown + " requires an argument");
        }
        parsed.Add(spec.name, arguments[++i]);
      } else {
        parsed.Add(spec.name, {});
      }
      continue;
    }
    // In "-ep5000", with e a flag, e is stored first, then p takes the remaining "5000" and the
    // walk ends.
    for (std::size_t at = 1; at < argument.size(); ++at) {
      const OptionSpec* spec = FindShort(argument[at], table);
      if (spec == nullptr) {
        return Result::Fail("invalid option -- " + Quoted(std::string(1, argument[at])));
      }
      if (!spec->TakesValue()) {
        parsed.Add(spec->name, {});
        continue;
      }
      // The rest is taken as it stands, so "-p=5" gives the value "=5".
      if (at + 1 < argument.size()) {
        parsed.Add(spec->name, argument.substr(at + 1));
      } else if (i + 1 < arguments.size()) {
        parsed.Add(spec->name, arguments[++i]);
      } else {
        return Result::Fail("option requires an argument -- " +
                            Quoted(std::string(1, spec->letter)));
      }
      break;
    }
  }
  return parsed;
}

std::string OptionList(std::span<const OptionSpec> table) {
  std::string list;
  for (const OptionSpec& spec : table) {
    // Six spaces are as wide as "  -p, ", so the long names line up with or without a letter.
    std::string line = spec.letter != 0 ? std::string("  -") + spec.letter + ", " : "      ";
    line += "--";
    line += spec.name;
    if (spec.TakesValue()) {
      line += '=';
      line += spec.valueName;
    }
    // At least two spaces must part the option from its text: 28 characters still fit, while 29
    // put the text on the next line. This also keeps the subtraction below from wrapping around.
    if (line.size() + 2 > kHelpColumn) {
      line += '\n';
      line.append(kHelpColumn, ' ');
    } else {
      line.append(kHelpColumn - line.size(), ' ');
    }
    // A help text of several lines continues in the same column.
    for (const char c : spec.help) {
      line += c;
      if (c == '\n') line += std::string(kHelpColumn, ' ');
    }
    list += line + "\n";
  }
  return list;
}

}  // namespace cli
