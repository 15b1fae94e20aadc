#pragma once
// The program's own command-line options, read before anything else starts: a request for the
// version or the usage is answered without a display. Every other argument is left to Qt.

#include <string>

namespace app {

enum class CommandLineRequest { Run, PrintVersion, PrintHelp };

// The first of --version and --help (or -h) among the arguments; Run when neither is there.
CommandLineRequest ReadCommandLine(int argc, const char* const* argv);

// "pellow 1.0" and a line break, with this build's version.
std::string VersionText();

// What the options are and where the settings files live.
std::string HelpText();

}  // namespace app
