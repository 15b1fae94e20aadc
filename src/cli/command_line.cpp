#include "cli/command_line.h"

#include "build_info.h"
#include "cli/commands.h"
#include "cli/listen_command.h"
#include "cli/probe_command.h"
#include "cli/read_command.h"
#include "cli/replay_command.h"
#include "cli/run_command.h"
#include "cli/send_command.h"

namespace cli {

namespace {

int Print(DataOutput& out, const std::string& text) {
  out.Write(text);
  out.Flush();
  return ExitCode(ExitStatus::kDone);
}

// Without a command the line reads "pellow-cli: missing command; see 'pellow-cli --help'"; with
// one, its name follows the program's in both places.
int UsageError(const CliServices& services, std::optional<Command> command,
               const std::string& reason) {
  std::string prefix = "pellow-cli";
  if (command) {
    prefix += ' ';
    prefix += CommandName(*command);
  }
  services.err.Line(prefix + ": " + reason + SeeHelp(command));
  return ExitCode(ExitStatus::kUsage);
}

template <class Options, class Body>
int Run(const Checked<Options>& options, Command command, CliServices& services, Body body) {
  if (!options) return UsageError(services, command, options.Text());
  return ExitCode(body(*options, services));
}

}  // namespace

int RunCommandLine(std::span<const std::string> arguments, CliServices& services) {
  if (arguments.empty()) return UsageError(services, std::nullopt, "missing command");
  const std::string& first = arguments.front();
  if (first == "--help" || first == "-h") return Print(services.out, ProgramHelp());
  if (first == "--version") return Print(services.out, VersionText(build_info::kVersion));
  if (first == "help") {
    if (arguments.size() < 2) return Print(services.out, ProgramHelp());
    const std::optional<Command> asked = CommandNamed(arguments[1]);
    if (!asked) return UsageError(services, std::nullopt, "unknown command '" + arguments[1] + "'");
    return Print(services.out, CommandHelp(*asked));
  }
  const std::optional<Command> command = CommandNamed(first);
  if (!command) {
    if (first.starts_with("-")) {
      return UsageError(services, std::nullopt, "the command comes first, before '" + first + "'");
    }
    return UsageError(services, std::nullopt, "unknown command '" + first + "'");
  }
  const Checked<ParsedOptions> parsed = ParseOptions(arguments.subspan(1), OptionsOf(*command));
  if (!parsed) return UsageError(services, command, parsed.Text());
  if (parsed->Has("help")) return Print(services.out, CommandHelp(*command));

  switch (*command) {
    case Command::kRun:
      return Run(ReadRunOptions(*parsed), *command, services, RunEndpoint);
    case Command::kSend:
      return Run(ReadSendOptions(*parsed), *command, services, SendDatagrams);
    case Command::kListen:
      return Run(ReadListenOptions(*parsed), *command, services, Listen);
    case Command::kProbe:
      return Run(ReadProbeOptions(*parsed), *command, services, ProbeLink);
    case Command::kRead:
      return Run(ReadReadOptions(*parsed), *command, services, ReadCapture);
    case Command::kReplay:
      return Run(ReadReplayOptions(*parsed), *command, services, ReplayCapture);
  }
  return ExitCode(ExitStatus::kUsage);
}

}  // namespace cli
