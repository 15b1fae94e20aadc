#pragma once
// What the commands run on, made by main() for the process and by a test for itself.

#include <string>

#include "cli/data_output.h"
#include "cli/process_signals.h"
#include "cli/status_output.h"
#include "platform/text/regional.h"
#include "platform/winsock/winsock.h"
#include "session/clock.h"

namespace cli {

struct CliServices {
  winsock::Winsock& sockets;
  session::Clock& clock;  // the local time of the automatic line
  text::RegionalSettings regional;
  ProcessSignals& signals;
  DataOutput& out;   // stdout: data
  StatusOutput err;  // stderr: statuses, summaries, errors
  int stdinFd;
  // The folder pellow itself would keep its settings in: run's default.
  std::string settingsFolder;
};

}  // namespace cli
