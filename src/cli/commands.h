#pragma once
// pellow-cli's commands, their options and their help texts.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/option_parser.h"

namespace cli {

enum class Command { kRun, kListen, kSend, kProbe, kRead, kReplay };

// The command of that name; nothing for another word.
std::optional<Command> CommandNamed(std::string_view name);
std::string_view CommandName(Command command);

std::span<const OptionSpec> OptionsOf(Command command);

// The whole text of "pellow-cli --help": the commands and the exit statuses.
std::string ProgramHelp();
// The whole text of "pellow-cli COMMAND --help".
std::string CommandHelp(Command command);

// "pellow-cli 1.0" and a line break.
std::string VersionText(std::string_view version);

// What a reason for bad usage ends with: where the usage is told.
std::string SeeHelp(std::optional<Command> command);

}  // namespace cli
