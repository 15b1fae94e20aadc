/*
 * Answers the program's own options and builds the texts they print. ReadCommandLine only
 * classifies the arguments and prints nothing, so the caller acts on the result.
 */
#include "app/command_line.h"

#include <string_view>

#include "build_info.h"
#include "session/app_paths.h"

namespace app {

CommandLineRequest ReadCommandLine(int argc, const char* const* argv) {
  // Starts at 1 to pass over the program name. Matches are whole and case-sensitive, and the first
  // one wins: "--help --version" asks for the help. Anything else is passed over without
  // complaint, as it may be meant for Qt.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--version") return CommandLineRequest::PrintVersion;
    if (argument == "--help" || argument == "-h") return CommandLineRequest::PrintHelp;
  }
  return CommandLineRequest::Run;
}

std::string VersionText() { return std::string("pellow ") + build_info::kVersion + "\n"; }

std::string HelpText() {
  return std::string(
             "Usage: pellow [--version] [--help] [Qt options]\n"
             "Exercises a UDP link by hand: one IPv4 UDP socket, as a server or a client.\n"
             "\n"
             "  --version  print the version and exit\n"
             "  --help     print this text and exit\n"
             "\n"
             "The settings files (SD.dat, KDZui.dat, DS.dat, EX.dat) live beside the program\n"
             "when its folder already holds one of them, or when that folder is writable and\n"
             "is not an install folder; otherwise in $XDG_CONFIG_HOME/pellow\n"
             "(~/.config/pellow). ") +
         session::kConfigDirVariable + " names a folder to use instead.\n";
}

}  // namespace app
