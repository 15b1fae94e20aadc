// The main window on the headless driver over real loopback sockets: the panels, one datagram
// per tick, the Send button, the automatic line, and the texts it shows.

#include "app/main_window.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "capture/datagram_log.h"
#include "session/auto_message.h"
#include "session/receive_count.h"
#include "settings/number_text.h"
#include "support/app_copy.h"
#include "support/param_name.h"

namespace app {
namespace {

using testing_support::AppCopy;
using testing_support::LoopbackPeer;

// Written into the settings file and also used as the step in Tick(), so one Tick() covers exactly
// one timer period. If the two values drifted apart, the one-datagram-per-tick checks would no
// longer hold.
constexpr int kInterval = 100;

class ServerWindowTest : public ::testing::Test {
 protected:
  // The settings must be on disk before app.Start(), as they carry the port and interval. The
  // caption check also catches a lost port: when the bind fails the title is just "Pellow". A
  // fatal failure here, reached through SetUp, makes GoogleTest skip the test body.
  void Start(bool autoMessage) {
    port = testing_support::FreeServerPort();
    ASSERT_NE(port, 0);
    copy.WriteSettings(testing_support::ServerFile(port, kInterval, autoMessage));
    ASSERT_TRUE(copy.app.Start());
    ASSERT_EQ(Main().Window().Caption(), "Pellow Server");
  }
  void SetUp() override { Start(false); }

  MainWindow& Main() { return copy.Main(); }
  void Tick() { copy.driver.Advance(kInterval); }
  // The datagram waits in the socket until the next Tick(). A failed ASSERT returns from this
  // helper alone, so the calling test carries on with the failure recorded.
  void Send(const std::string& bytes) {
    ASSERT_TRUE(peer.SendTo(static_cast<winsock::u_short>(port), bytes));
  }

  AppCopy copy;
  LoopbackPeer peer;
  int port = 0;
};

TEST_F(ServerWindowTest, DesignTexts) {
  EXPECT_EQ(Main().Label1().Caption(), "Received:");
  EXPECT_EQ(Main().TXcmd().Caption(), "Send :");
  EXPECT_EQ(Main().TXtb().Text(), "Type Data to Send Here\r\n");
  EXPECT_EQ(Main().MenuExit().Caption(), "E&xit");
  EXPECT_EQ(Main().MenuExitConfirm().Caption(), "&Confirm");
  EXPECT_EQ(Main().MenuSetupSys().Caption(), "&Setup");
  EXPECT_EQ(Main().Window().ScaleWidth(), 5865);
  EXPECT_EQ(Main().Window().ScaleHeight(), 5310);
  EXPECT_EQ(Main().EClbl().GetAlignment(), forms::Alignment::Right);
}

// Both datagrams are queued before the first tick, so a tick that drained the socket would show
// "second" and " 2" too early. The leading space in the count is part of the number's text.
TEST_F(ServerWindowTest, OneDatagramIsShownPerTick) {
  Send("first");
  Send("second");
  Tick();
  EXPECT_EQ(Main().EClbl().Caption(), " 1");
  EXPECT_EQ(Main().RXlbl().Caption(), "first");
  Tick();
  EXPECT_EQ(Main().EClbl().Caption(), " 2");
  EXPECT_EQ(Main().RXlbl().Caption(), "second");
  Tick();  // nothing waiting: nothing changes
  EXPECT_EQ(Main().EClbl().Caption(), " 2");
  EXPECT_EQ(Main().RXlbl().Caption(), "second");
  EXPECT_EQ(Main().RxCount(), 2);
}

class ShownBytesTest : public ServerWindowTest,
                       public ::testing::WithParamInterface<std::string> {};

// The empty payload matters here: a zero-length datagram still counts as received and moves the
// label to " 1".
TEST_P(ShownBytesTest, ReceivedBytesAreKeptExactly) {
  Send(GetParam());
  Tick();
  EXPECT_EQ(Main().RXlbl().Caption(), GetParam());
  EXPECT_EQ(Main().EClbl().Caption(), " 1");
}

// The payload with an embedded NUL needs its explicit length of 3, since the plain constructor
// would stop after "a".
INSTANTIATE_TEST_SUITE_P(Payloads, ShownBytesTest,
                         ::testing::Values(std::string(), std::string("<b>bold</b> &amp;"),
                                           std::string("a\0b", 3), std::string("\r\n\t\x1B\x7F"),
                                           std::string("\x80\x81\xE9\xFF"),
                                           std::string(2048, '\xA0')),
                         testing_support::PrintedName());

// The server learns where to send from the datagram it receives, so the first click fails with a
// Winsock code and leaves the typed text alone. After "hello" has been read by a tick, the same
// click reaches the peer and blanks the label.
TEST_F(ServerWindowTest, SendShowsTheErrorCodeUntilAPeerHasSpoken) {
  copy.driver.Click(Main().TXcmd());
  const std::int32_t code = copy.app.Endpoint().LastResult();
  EXPECT_GE(code, 10000);
  EXPECT_EQ(Main().EClbl().Caption(), settings::NumberText(code));
  EXPECT_EQ(Main().TXtb().Text(), "Type Data to Send Here\r\n");

  Send("hello");
  Tick();
  copy.driver.Click(Main().TXcmd());
  EXPECT_EQ(Main().EClbl().Caption(), "");
  const auto got = peer.Receive();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bytes, "Type Data to Send Here\r\n");
}

// A successful send yields its byte count, and the label shows results from 10000 up. The 24-byte
// default text therefore leaves it blank, while 10000 bytes show as " 10000".
TEST_F(ServerWindowTest, LargeSendsShowTheirCountLikeACode) {
  Send("hello");
  Tick();
  Main().TXtb().SetText(std::string(10000, 'x'));
  copy.driver.Click(Main().TXcmd());
  EXPECT_EQ(Main().EClbl().Caption(), " 10000");
  const auto got = peer.Receive();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bytes.size(), 10000u);
}

TEST_F(ServerWindowTest, ALargeSendIsLoggedAsSentAndAFailureWithItsCode) {
  // The label shows a count of 10000 or more like a code, as it always did; the log keeps the
  // count and the code apart.
  const capture::DatagramLog& log = copy.app.EndpointTraffic().Log();
  copy.driver.Click(Main().TXcmd());  // no peer has spoken yet: this send fails
  // EndSequence() is one past the newest row, so reading EndSequence() - 1 needs a log that isn't
  // empty.
  ASSERT_GT(log.EndSequence(), log.FirstSequence());
  const capture::LoggedDatagram failed = log.Row(log.EndSequence() - 1);
  EXPECT_EQ(failed.status, capture::RowStatus::kFailed);
  EXPECT_EQ(settings::NumberText(failed.code), Main().EClbl().Caption());

  Send("hello");
  Tick();
  // 65507 is the largest UDP payload over IPv4: 65535 less 20 bytes of IP header and 8 of UDP
  // header. Each datagram is received before the next is sent, so the sizes are compared pair by
  // pair.
  for (const std::size_t size : {std::size_t{12000}, std::size_t{65507}}) {
    Main().TXtb().SetText(std::string(size, 'x'));
    copy.driver.Click(Main().TXcmd());
    const capture::LoggedDatagram row = log.Row(log.EndSequence() - 1);
    EXPECT_EQ(row.direction, capture::Direction::kOut);
    EXPECT_EQ(row.status, capture::RowStatus::kOk) << row.code;
    EXPECT_EQ(row.length, size);
    const auto got = peer.Receive();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->bytes.size(), size);
  }
}

class AutoServerWindowTest : public ServerWindowTest {
 protected:
  // Replaces the base SetUp rather than extending it, so the program starts once, with the
  // automatic line on.
  void SetUp() override { Start(true); }
};

// Receiving comes before sending within a tick, so the very tick that reads "ping" can already
// answer its sender. The second tick has nothing to read and still sends: 17:04:09.990 is 61200 +
// 240 + 9 seconds, shown as 61449.99.
TEST_F(AutoServerWindowTest, EveryTickShowsThenSendsTheAutomaticLine) {
  copy.clock.now = {2026, 12, 21, 0, 0, 5, 500};
  Send("ping");
  Tick();
  // Shown first, then overwritten and sent back to the sender.
  EXPECT_EQ(Main().RXlbl().Caption(), "ping");
  EXPECT_EQ(Main().TXtb().Text(), "UDP:00:00:05 12/21/2026     5.50");
  EXPECT_EQ(Main().EClbl().Caption(), "");
  const auto got = peer.Receive();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bytes, "UDP:00:00:05 12/21/2026     5.50");

  copy.clock.now = {2026, 12, 21, 17, 4, 9, 990};
  Tick();
  const auto next = peer.Receive();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->bytes, "UDP:17:04:09 12/21/2026 61449.99");
}

// The settings give no interval, so even with TXAUTOMSG present the text stays untouched. The
// button works without a datagram arriving first because PORT already names the peer's port.
TEST(MainWindowTest, ZeroIntervalNeverTicksButTheButtonSends) {
  AppCopy copy;
  LoopbackPeer peer;
  copy.WriteSettings("UDPENABLED\r\nTXAUTOMSG\r\nPORT\t " + std::to_string(peer.Port()) + " \r\n");
  ASSERT_TRUE(copy.app.Start());
  copy.driver.Advance(10000);
  EXPECT_EQ(copy.Main().TXtb().Text(), "Type Data to Send Here\r\n");
  copy.driver.Click(copy.Main().TXcmd());
  EXPECT_EQ(copy.Main().EClbl().Caption(), "");
  const auto got = peer.Receive();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bytes, "Type Data to Send Here\r\n");
}

// No settings file is written, so UDP stays off and the send reports 10093, Winsock's code for a
// library that was not started.
TEST(MainWindowTest, SendWithUdpDisabledShowsTheCode) {
  AppCopy copy;
  ASSERT_TRUE(copy.app.Start());
  copy.driver.Click(copy.Main().TXcmd());
  EXPECT_EQ(copy.Main().EClbl().Caption(), " 10093");
}

struct AutoLineCase {
  session::LocalDateTime when;
  text::RegionalSettings regional;
  const char* line;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// AutoLineCase.
void PrintTo(const AutoLineCase& c, std::ostream* os) { *os << c.line; }

class AutoLineTest : public ::testing::TestWithParam<AutoLineCase> {};

TEST_P(AutoLineTest, DateTimeAndSecondsSinceMidnight) {
  EXPECT_EQ(session::AutoMessage(GetParam().when, GetParam().regional), GetParam().line);
}

// The comma is the decimal mark and the dot parts the date, but the month still comes first:
// 12.21.2026.
text::RegionalSettings German() { return {",", ".", ".", ":"}; }

// Seconds are padded to nine characters and cut, not rounded, to hundredths: 13:05:06.007 gives
// 47106.00, and 23:59:59.999 gives 86399.99 where rounding would reach 86400.00. The year 999 is
// padded to 0999.
INSTANTIATE_TEST_SUITE_P(
    Rows, AutoLineTest,
    ::testing::Values(
        AutoLineCase{{2026, 12, 21, 0, 0, 5, 500}, {}, "UDP:00:00:05 12/21/2026     5.50"},
        AutoLineCase{{2026, 12, 21, 0, 1, 40, 250}, {}, "UDP:00:01:40 12/21/2026   100.25"},
        AutoLineCase{{2026, 1, 2, 0, 0, 0, 0}, {}, "UDP:00:00:00 01/02/2026     0.00"},
        AutoLineCase{{999, 3, 4, 13, 5, 6, 7}, {}, "UDP:13:05:06 03/04/0999 47106.00"},
        AutoLineCase{{2026, 12, 31, 23, 59, 59, 999}, {}, "UDP:23:59:59 12/31/2026 86399.99"},
        AutoLineCase{{2026, 12, 21, 9, 30, 0, 120}, German(), "UDP:09:30:00 12.21.2026 34200,12"}),
    testing_support::PrintedName());

// The count sticks at 2147483647, because adding one more would overflow a signed integer, which
// is undefined behaviour.
TEST(ReceiveCountTest, StopsAtTheLargestCount) {
  EXPECT_EQ(session::NextRxCount(0), 1);
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  EXPECT_EQ(session::NextRxCount(kMax - 1), kMax);
  EXPECT_EQ(session::NextRxCount(kMax), kMax);
}

}  // namespace
}  // namespace app
