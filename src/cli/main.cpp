// pellow-cli: the process's services (signals, Winsock, the clock, the locale's separators,
// stdout and stderr, the settings folder pellow itself would use) wired to the command line.

#include <exception>
#include <string>
#include <vector>

#include "cli/cli_services.h"
#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "platform/text/regional.h"
#include "platform/winsock/winsock.h"
#include "session/app_paths.h"
#include "session/clock.h"

int main(int argc, char** argv) {
  cli::ProcessSignals signals;
  const cli::StatusOutput err(2);
  try {
    winsock::Winsock sockets;
    session::SystemClock clock;
    cli::DataOutput out(1, cli::DataOutput::FlushingFor(1),
                        [&signals] { return signals.StopRequested(); });
    const session::SettingsFolder settings = session::ChooseSettingsFolder(
        session::SettingsSearch::FromProcess(session::ProgramFileFolder()));
    cli::CliServices services{
        sockets, clock,          text::RegionalSettings::FromUserLocale(), signals, out, err,
        0,       settings.folder};
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return cli::RunCommandLine(arguments, services);
  } catch (const std::exception& failure) {
    // Out of memory or a thread the system refused: a line and a status, never an abort.
    err.Line(std::string("pellow-cli: ") + failure.what());
    return cli::ExitCode(cli::ExitStatus::kSocketFailure);
  }
}
