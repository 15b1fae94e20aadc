// The traffic log of a dual-stack server (IPV6 in EX.dat) on loopback: rows of both families
// with their addresses in the standard forms, on the screen and in CSV, whether the endpoint
// reads one datagram a tick or the capture reads all.

#include <gtest/gtest.h>

#include <string>

#include "capture/row_text.h"
#include "support/app_copy.h"
#include "support/loopback_peer.h"
#include "support/temp_folder.h"
#include "support/winsock2_helpers.h"

namespace app {
namespace {

using testing_support::AppCopy;
using testing_support::LoopbackPeer;
using testing_support::PollUntil;
using testing_support::TempFolder;

class ReachLog : public ::testing::TestWithParam<bool> {
 protected:
  // A dual-stack server copy on a free port; false when none could be started.
  bool StartServer() {
    for (int attempt = 0; attempt < 50; ++attempt) {
      port = testing_support::RandomPort();
      TempFolder::WriteBytes(copy.folder.Path("EX.dat"),
                             GetParam() ? "CAPTUREALL\r\nIPV6\r\n" : "IPV6\r\n");
      copy.WriteSettings(testing_support::ServerFile(port, 10));
      if (copy.app.Start() && copy.Main().Window().Caption() == "Pellow Server") return true;
    }
    return false;
  }
  const capture::DatagramLog& Rows() { return copy.app.EndpointTraffic().Log(); }
  capture::LoggedDatagram Row(std::size_t index) {
    return Rows().Row(Rows().FirstSequence() + index);
  }
  bool TickUntilRows(std::size_t rows) {
    return PollUntil([&] {
      copy.driver.Advance(10);
      return Rows().Kept() >= rows;
    });
  }

  AppCopy copy;
  int port = 0;
};

TEST_P(ReachLog, RowsOfBothFamiliesPrintTheirAddressesInTheStandardForms) {
  ASSERT_TRUE(StartServer());
  const auto to = static_cast<winsock::u_short>(port);

  winsock::Winsock ws;
  ASSERT_EQ(winsock::testing::Start(ws), 0);
  const winsock::SOCKET six = winsock::testing::OpenNonBlocking(ws, winsock::AF_INET6);
  const winsock::u_short sixPort = winsock::testing::BindSomewhere(
      ws, six, [](winsock::u_short p) { return winsock::testing::V6("::1", p); });
  ASSERT_NE(sixPort, 0);
  ASSERT_EQ(winsock::testing::SendText(ws, six, "from six", winsock::testing::V6("::1", to)), 8);
  ASSERT_TRUE(TickUntilRows(1));
  LoopbackPeer four;
  ASSERT_TRUE(four.SendTo(to, "from four"));
  ASSERT_TRUE(TickUntilRows(2));

  const std::string sixText = "[::1]:" + std::to_string(sixPort);
  const std::string fourText = "127.0.0.1:" + std::to_string(four.Port());
  EXPECT_EQ(Row(0).peer->Text(), sixText);
  EXPECT_EQ(Row(0).local->Text(), "[::1]:" + std::to_string(port));
  EXPECT_EQ(Row(1).peer->Text(), fourText);
  EXPECT_EQ(Row(1).local->Text(), "127.0.0.1:" + std::to_string(port));
  EXPECT_NE(capture::CsvLine(Row(0)).find("," + sixText + ",8,ok,"), std::string::npos)
      << capture::CsvLine(Row(0));
  EXPECT_NE(capture::CsvLine(Row(1)).find("," + fourText + ",9,ok,"), std::string::npos)
      << capture::CsvLine(Row(1));

  // The answer goes to the IPv4 peer, the last to speak, through the same socket.
  copy.driver.Click(copy.Main().TXcmd());
  ASSERT_TRUE(four.Receive());
  ASSERT_EQ(Rows().Kept(), 3u);
  EXPECT_EQ(Row(2).direction, capture::Direction::kOut);
  EXPECT_EQ(Row(2).peer->Text(), fourText);
}

INSTANTIATE_TEST_SUITE_P(Reading, ReachLog, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& row) {
                           return std::string(row.param ? "CaptureAll" : "OnePerTick");
                         });

}  // namespace
}  // namespace app
