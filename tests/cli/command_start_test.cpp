// The start every command shares (CommandStart): Winsock started before anything of the
// network, each command's own steps kept in their order around it, a failed step told on one
// stderr line after the command's prefix with the status it ends with, and Winsock cleaned up
// whichever step ended the command. A Winsock that cannot start is planned, as no machine offers
// one.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_services.h"
#include "cli/command_line.h"
#include "cli/data_output.h"
#include "cli/process_signals.h"
#include "cli/status_output.h"
#include "platform/text/regional.h"
#include "platform/winsock/winsock.h"
#include "session/clock.h"
#include "support/temp_folder.h"

namespace cli {
namespace {

struct StartCase {
  const char* name;
  std::vector<std::string> arguments;  // {FOLDER} stands for the test's own folder, here
                                       // and in stderrText
  bool winsockFails;
  int status;
  std::string stderrText;
};

void PrintTo(const StartCase& row, std::ostream* out) { *out << row.name; }

class CommandStartTest : public testing::TestWithParam<StartCase> {};

// stderr and stdout as a command wrote them, through files of the test's own.
struct Ran {
  int status;
  std::string err;
  std::string out;
};

Ran RunWith(winsock::Winsock& sockets, const std::vector<std::string>& arguments,
            const std::string& folder) {
  std::FILE* errFile = std::tmpfile();
  std::FILE* outFile = std::tmpfile();
  Ran ran{};
  {
    ProcessSignals signals;
    session::SystemClock clock;
    DataOutput out(fileno(outFile), DataOutput::FlushingFor(fileno(outFile)));
    CliServices services{sockets, clock, text::RegionalSettings(),
                         signals, out,   StatusOutput(fileno(errFile)),
                         -1,      folder};
    ran.status = RunCommandLine(arguments, services);
  }
  const auto read = [](std::FILE* file) {
    std::string text;
    std::rewind(file);
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
      text.push_back(static_cast<char>(c));
    std::fclose(file);
    return text;
  };
  ran.err = read(errFile);
  ran.out = read(outFile);
  return ran;
}

TEST_P(CommandStartTest, TellsTheFirstStepThatFailsAndCleansWinsockUp) {
  const StartCase& row = GetParam();
  testing_support::TempFolder folder;
  ASSERT_TRUE(folder.Created());
  const auto inFolder = [&](std::string text) {
    for (auto at = text.find("{FOLDER}"); at != std::string::npos; at = text.find("{FOLDER}")) {
      text.replace(at, 8, folder.Path());
    }
    return text;
  };
  std::vector<std::string> arguments;
  for (const std::string& argument : row.arguments) arguments.push_back(inFolder(argument));
  winsock::Winsock sockets;
  winsock::FaultPlan faults;
  if (row.winsockFails) faults.startupError = winsock::WSASYSNOTREADY;
  faults.hostAddresses["nowhere.test"] = {};  // not found, without asking a resolver
  sockets.SetFaults(faults);

  const Ran ran = RunWith(sockets, arguments, folder.Path());
  EXPECT_EQ(ran.status, row.status);
  EXPECT_EQ(ran.err, inFolder(row.stderrText));
  EXPECT_EQ(ran.out, "");
  // Nothing of the command's is left started: a cleanup now finds Winsock not started.
  EXPECT_EQ(sockets.WSACleanup(), winsock::SOCKET_ERROR);
  EXPECT_EQ(sockets.WSAGetLastError(), winsock::WSANOTINITIALISED);
}

const std::string kUnusable = "WSAStartup failed: Network subsystem is unusable.\n";

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandStartTest,
    testing::Values(
        StartCase{"SendWinsock",
                  {"send", "127.0.0.1", "9", "x"},
                  true,
                  3,
                  "pellow-cli send: " + kUnusable},
        // send starts Winsock before it loads the saved packet
        StartCase{"SendWinsockBeforeThePacket",
                  {"send", "--packet", "P", "--folder", "{FOLDER}"},
                  true,
                  3,
                  "pellow-cli send: " + kUnusable},
        StartCase{"SendHostNotFound",
                  {"send", "nowhere.test", "9", "x"},
                  false,
                  2,
                  "pellow-cli send: cannot resolve host 'nowhere.test' for HOST: Host not "
                  "found.\n"},
        StartCase{"SendGroupOptionsMisused",
                  {"send", "--ttl", "3", "127.0.0.1", "9", "x"},
                  false,
                  2,
                  "pellow-cli send: --iface, --ttl and --no-loop are for a HOST that is a "
                  "multicast group, not 127.0.0.1\n"},
        StartCase{
            "ProbeWinsock", {"probe", "127.0.0.1", "9"}, true, 3, "pellow-cli probe: " + kUnusable},
        StartCase{"ProbeHostNotFound",
                  {"probe", "nowhere.test", "9"},
                  false,
                  2,
                  "pellow-cli probe: cannot resolve host 'nowhere.test' for HOST: Host not "
                  "found.\n"},
        StartCase{"ProbeTargetsWinsock",
                  {"probe", "127.0.0.1:9", "127.0.0.1:10"},
                  true,
                  3,
                  "pellow-cli probe: " + kUnusable},
        StartCase{"ListenWinsock",
                  {"listen", "--port", "5999"},
                  true,
                  3,
                  "pellow-cli listen: " + kUnusable},
        StartCase{"ListenBindNotFound",
                  {"listen", "--port", "5999", "--bind", "nowhere.test"},
                  false,
                  2,
                  "pellow-cli listen: cannot resolve host 'nowhere.test' for --bind: Host not "
                  "found.\n"},
        // replay reads its capture file first, run finds its folder: both before Winsock
        StartCase{"ReplayFileBeforeWinsock",
                  {"replay", "{FOLDER}/none.pcap", "127.0.0.1", "9"},
                  true,
                  2,
                  "pellow-cli replay: Cannot read {FOLDER}/none.pcap: {FOLDER}/none.pcap: No such "
                  "file or directory\n"},
        StartCase{"RunFolderBeforeWinsock",
                  {"run", "--folder", "{FOLDER}/none"},
                  true,
                  2,
                  "pellow-cli run: no settings folder '{FOLDER}/none'\n"}),
    [](const testing::TestParamInfo<StartCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace cli
