// The traffic log of the running program, with the headless driver and real loopback sockets:
// every datagram read and sent is a row from start-up on, one read per tick against capture all,
// the replies of capture all, failed sends and datagrams too long, and the hook an echo uses.

#include "session/traffic.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/application.h"
#include "capture/endpoint_details.h"
#include "capture/row_text.h"
#include "support/app_copy.h"
#include "support/loopback_peer.h"
#include "support/private_network.h"
#include "support/temp_folder.h"

namespace app {
namespace {

using capture::Direction;
using capture::RowStatus;
using testing_support::AppCopy;
using testing_support::LoopbackAddress;
using testing_support::LoopbackPeer;
using testing_support::PollUntil;
using testing_support::TempFolder;

constexpr int kInterval = 100;

enum class Reading { kOnePerTick, kCaptureAll };

std::string ReadingName(const ::testing::TestParamInfo<Reading>& info) {
  return info.param == Reading::kCaptureAll ? "CaptureAll" : "OnePerTick";
}

std::string NulAndHighBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

// A running server copy on a free port, reading one datagram per tick or capturing all.
class ServerTraffic {
 public:
  explicit ServerTraffic(Reading reading, int interval = kInterval, bool autoMessage = false) {
    port = testing_support::FreeServerPort();
    if (port == 0) return;
    if (reading == Reading::kCaptureAll) {
      TempFolder::WriteBytes(copy.folder.Path("EX.dat"), "CAPTUREALL\r\n");
    }
    copy.WriteSettings(testing_support::ServerFile(port, interval, autoMessage));
    started = copy.app.Start() && copy.Main().Window().Caption() == "Pellow Server";
  }

  session::Traffic& Log() { return copy.app.EndpointTraffic(); }
  const capture::DatagramLog& Rows() { return Log().Log(); }
  MainWindow& Main() { return copy.Main(); }
  void Tick() { copy.driver.Advance(kInterval); }
  bool Send(LoopbackPeer& from, const std::string& bytes) {
    return from.SendTo(static_cast<winsock::u_short>(port), bytes);
  }
  // Ticks until the log holds `rows` rows, a bounded number of times.
  bool TickUntilRows(std::size_t rows) {
    return PollUntil([&] {
      Tick();
      return Rows().Kept() >= rows;
    });
  }
  // Whether a datagram waits on the endpoint's socket; waits for one a bounded time.
  bool AwaitWaiting() {
    return PollUntil([&] { return Waiting(); });
  }
  bool Waiting() {
    return capture::PeekWaitingDatagram(copy.sockets, copy.app.Endpoint().Socket()).has_value();
  }
  capture::LoggedDatagram Row(std::size_t index) {
    return Rows().Row(Rows().FirstSequence() + index);
  }
  udp::NetAddress Local() const {
    return udp::NetAddress::Ipv4(LoopbackAddress(), static_cast<std::uint16_t>(port));
  }
  static udp::NetAddress Of(const LoopbackPeer& peer) {
    return udp::NetAddress::Ipv4(LoopbackAddress(), peer.Port());
  }

  AppCopy copy;
  int port = 0;
  bool started = false;
};

class TrafficTest : public ::testing::TestWithParam<Reading> {};

TEST_P(TrafficTest, EveryDatagramReadIsARowWithItsFields) {
  ServerTraffic server(GetParam());
  ASSERT_TRUE(server.started);
  EXPECT_EQ(server.Log().CaptureReaderRunning(), GetParam() == Reading::kCaptureAll);
  LoopbackPeer peer;
  const std::int64_t before = capture::WallClockNow();
  const std::vector<std::string> sent = {std::string(), NulAndHighBytes(), std::string(2048, 'w'),
                                         std::string(2049, 'L')};
  for (const std::string& bytes : sent) ASSERT_TRUE(server.Send(peer, bytes));
  ASSERT_TRUE(server.TickUntilRows(sent.size()));
  const std::int64_t after = capture::WallClockNow();

  ASSERT_EQ(server.Rows().Kept(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    const capture::LoggedDatagram row = server.Row(i);
    EXPECT_EQ(row.direction, Direction::kIn);
    EXPECT_EQ(row.length, sent[i].size());
    EXPECT_EQ(*row.peer, ServerTraffic::Of(peer));
    EXPECT_EQ(*row.local, server.Local());
    EXPECT_GE(row.timeNs, before);
    EXPECT_LE(row.timeNs, after);
    if (i + 1 < sent.size()) {
      EXPECT_EQ(row.status, RowStatus::kOk);
      EXPECT_EQ(row.bytes, sent[i]);
    } else {
      // Too long for the endpoint: dropped, and shown with its real length.
      EXPECT_EQ(row.status, RowStatus::kTooLong);
      EXPECT_EQ(capture::StatusText(row.status, row.code), "too long, dropped");
      EXPECT_EQ(row.bytes, sent[i].substr(0, 2048));
    }
  }
  // What counts as received is the same both ways: the datagram too long counts for nothing.
  EXPECT_EQ(server.Main().RxCount(), 3);
  EXPECT_EQ(server.Main().RXlbl().Caption(), std::string(2048, 'w'));
}

TEST_P(TrafficTest, SendsAndFailedSendsAreRows) {
  ServerTraffic server(GetParam());
  ASSERT_TRUE(server.started);
  // No peer has spoken yet: the send fails, with its Winsock code in the row.
  server.copy.driver.Click(server.Main().TXcmd());
  const std::int32_t code = server.copy.app.Endpoint().LastResult();
  ASSERT_GE(code, 10000);
  ASSERT_EQ(server.Rows().Kept(), 1u);
  EXPECT_EQ(server.Row(0).direction, Direction::kOut);
  EXPECT_EQ(server.Row(0).status, RowStatus::kFailed);
  EXPECT_EQ(server.Row(0).code, code);
  EXPECT_EQ(server.Row(0).bytes, "Type Data to Send Here\r\n");

  LoopbackPeer peer;
  ASSERT_TRUE(server.Send(peer, "hello"));
  ASSERT_TRUE(server.TickUntilRows(2));
  server.Main().TXtb().SetText(std::string("a\0b", 3));
  server.copy.driver.Click(server.Main().TXcmd());
  ASSERT_TRUE(peer.Receive());
  ASSERT_EQ(server.Rows().Kept(), 3u);
  const capture::LoggedDatagram sent = server.Row(2);
  EXPECT_EQ(sent.direction, Direction::kOut);
  EXPECT_EQ(sent.status, RowStatus::kOk);
  EXPECT_EQ(sent.bytes, std::string("a\0b", 3));
  EXPECT_EQ(*sent.peer, ServerTraffic::Of(peer));
  EXPECT_EQ(*sent.local, server.Local());
}

INSTANTIATE_TEST_SUITE_P(Readings, TrafficTest,
                         ::testing::Values(Reading::kOnePerTick, Reading::kCaptureAll),
                         ReadingName);

TEST(TrafficReadingTest, OnePerTickShowsTheOldestAndCaptureAllTheNewest) {
  for (const Reading reading : {Reading::kOnePerTick, Reading::kCaptureAll}) {
    SCOPED_TRACE(reading == Reading::kCaptureAll ? "capture all" : "one per tick");
    ServerTraffic server(reading);
    ASSERT_TRUE(server.started);
    LoopbackPeer peer;
    for (const char* text : {"first", "second", "third"}) ASSERT_TRUE(server.Send(peer, text));
    if (reading == Reading::kOnePerTick) {
      // Each tick reads one of the datagrams waiting, the oldest first.
      const char* shown[] = {"first", "second", "third"};
      for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(server.AwaitWaiting());
        server.Tick();
        EXPECT_EQ(server.Main().RxCount(), i + 1);
        EXPECT_EQ(server.Main().RXlbl().Caption(), shown[i]);
        EXPECT_EQ(server.Rows().Kept(), static_cast<std::size_t>(i + 1));
      }
      EXPECT_EQ(server.Main().EClbl().Caption(), " 3");
      // A tick with nothing waiting reads nothing, and leaves the endpoint's last result as
      // its own read would have.
      ASSERT_EQ(server.copy.app.Endpoint().LastResult(), 5) << "the length of \"third\"";
      server.Tick();
      EXPECT_EQ(server.Main().RxCount(), 3);
      EXPECT_EQ(server.Main().RXlbl().Caption(), "third");
      EXPECT_EQ(server.copy.app.Endpoint().LastResult(), winsock::WSAEWOULDBLOCK);
    } else {
      // Every tick shows the newest read since the tick before and counts them all.
      std::vector<std::int32_t> counts;
      ASSERT_TRUE(PollUntil([&] {
        server.Tick();
        if (counts.empty() || counts.back() != server.Main().RxCount())
          counts.push_back(server.Main().RxCount());
        return server.Main().RxCount() == 3;
      }));
      EXPECT_EQ(server.Main().EClbl().Caption(), " 3");
      EXPECT_EQ(server.Main().RXlbl().Caption(), "third");
      EXPECT_LE(counts.size(), 4u);
    }
    EXPECT_EQ(server.Rows().Kept(), 3u);
  }
}

TEST(TrafficReadingTest, CaptureAllReadsNothingWithoutATimer) {
  ServerTraffic server(Reading::kCaptureAll, 0);
  ASSERT_TRUE(server.started);
  ASSERT_TRUE(server.Log().CaptureReaderRunning());
  LoopbackPeer peer;
  ASSERT_TRUE(server.Send(peer, "waits"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  server.copy.driver.Advance(1000);
  // Still on the socket's queue, as without capture all: nothing is received.
  EXPECT_TRUE(server.Waiting());
  EXPECT_TRUE(server.Rows().Empty());
  EXPECT_EQ(server.Main().RxCount(), 0);
}

TEST(TrafficReadingTest, CaptureAllAnswersTheLastSender) {
  ServerTraffic server(Reading::kCaptureAll);
  ASSERT_TRUE(server.started);
  LoopbackPeer early;
  LoopbackPeer late;
  ASSERT_TRUE(server.Send(early, "one"));
  ASSERT_TRUE(PollUntil([&] {
    server.Tick();
    return server.Rows().Kept() == 1;
  }));
  ASSERT_TRUE(server.Send(early, "two"));
  ASSERT_TRUE(server.Send(late, "three"));
  ASSERT_TRUE(server.TickUntilRows(3));
  server.copy.driver.Click(server.Main().TXcmd());
  const auto got = late.Receive();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bytes, "Type Data to Send Here\r\n");
  EXPECT_EQ(*server.Row(3).peer, ServerTraffic::Of(late));
}

TEST(TrafficReadingTest, SwitchingCaptureAllLosesNothing) {
  ServerTraffic server(Reading::kOnePerTick);
  ASSERT_TRUE(server.started);
  LoopbackPeer peer;
  server.Log().SetCaptureAll(true);
  ASSERT_TRUE(server.Log().CaptureReaderRunning());
  for (const char* text : {"a", "b", "c"}) ASSERT_TRUE(server.Send(peer, text));
  // Read by the reader before it stops: the queue is empty, the datagrams wait for the tick.
  // (a datagram sent on loopback is on the queue once its send returns)
  ASSERT_TRUE(PollUntil([&] { return !server.Waiting(); }));
  EXPECT_TRUE(server.Rows().Empty());
  server.Log().SetCaptureAll(false);
  EXPECT_FALSE(server.Log().CaptureReaderRunning());
  ASSERT_EQ(server.Rows().Kept(), 3u);  // logged when the reader stopped
  ASSERT_TRUE(server.Send(peer, "d"));
  ASSERT_TRUE(server.AwaitWaiting());
  server.Tick();
  // The reader's three and the one read on this tick; then nothing more.
  EXPECT_EQ(server.Main().RxCount(), 4);
  EXPECT_EQ(server.Main().RXlbl().Caption(), "d");
  EXPECT_EQ(server.Rows().Kept(), 4u);
}

TEST(TrafficReadingTest, AutomaticLinesAreRowsEveryTick) {
  ServerTraffic server(Reading::kOnePerTick, kInterval, true);
  ASSERT_TRUE(server.started);
  LoopbackPeer peer;
  ASSERT_TRUE(server.Send(peer, "hi"));
  ASSERT_TRUE(server.AwaitWaiting());
  server.Tick();
  server.Tick();
  ASSERT_EQ(server.Rows().Kept(), 3u);
  EXPECT_EQ(server.Row(0).direction, Direction::kIn);
  for (std::size_t i = 1; i < server.Rows().Kept(); ++i) {
    EXPECT_EQ(server.Row(i).direction, Direction::kOut);
    EXPECT_EQ(server.Row(i).status, RowStatus::kOk);
    EXPECT_TRUE(server.Row(i).bytes.starts_with("UDP:"));
  }
}

// What an echo does with the hook: every datagram read goes straight back to its sender.
class Echo : public session::TrafficObserver {
 public:
  explicit Echo(session::Traffic& traffic) : traffic_(traffic) { traffic_.AddObserver(this); }
  ~Echo() override { traffic_.RemoveObserver(this); }
  void DatagramRead(const capture::LoggedDatagram& row) override {
    if (row.status == RowStatus::kOk) (void)traffic_.SendTo(*row.peer, row.bytes);
  }
  void DatagramSent(const capture::LoggedDatagram&) override { ++sent; }
  int sent = 0;

 private:
  session::Traffic& traffic_;
};

TEST(TrafficHookTest, AnObserverHearsEveryDatagramAndMaySendAtOnce) {
  ServerTraffic server(Reading::kCaptureAll);
  ASSERT_TRUE(server.started);
  Echo echo(server.Log());
  LoopbackPeer a;
  LoopbackPeer b;
  constexpr int kEach = 50;
  for (int i = 0; i < kEach; ++i) {
    ASSERT_TRUE(server.Send(a, "a" + std::to_string(i)));
    ASSERT_TRUE(server.Send(b, "b" + std::to_string(i)));
  }
  ASSERT_TRUE(server.TickUntilRows(4 * kEach));
  EXPECT_EQ(echo.sent, 2 * kEach);
  for (int i = 0; i < kEach; ++i) {
    const auto fromA = a.Receive();
    const auto fromB = b.Receive();
    ASSERT_TRUE(fromA && fromB);
    EXPECT_EQ(fromA->bytes, "a" + std::to_string(i));
    EXPECT_EQ(fromB->bytes, "b" + std::to_string(i));
  }
  // The echo leaves the endpoint's own result alone: the count of the last datagram read.
  EXPECT_LT(server.copy.app.Endpoint().LastResult(), 10000);
}

TEST(TrafficSettingsTest, ExDatChoosesCaptureAllAndTheRowsKept) {
  AppCopy copy;
  TempFolder::WriteBytes(copy.folder.Path("EX.dat"), "captureall\r\nLOGROWS\t 5000 \r\n");
  ASSERT_TRUE(copy.app.Start());
  EXPECT_TRUE(copy.app.EndpointTraffic().CaptureAll());
  EXPECT_EQ(copy.app.EndpointTraffic().Log().RowsKept(), 5000u);
  // UDP is disabled: no socket, so no reader.
  EXPECT_FALSE(copy.app.EndpointTraffic().CaptureReaderRunning());
}

TEST(TrafficSettingsTest, WithoutExDatOneReadPerTickAndNoFileWritten) {
  AppCopy copy;
  ASSERT_TRUE(copy.app.Start());
  EXPECT_FALSE(copy.app.EndpointTraffic().CaptureAll());
  EXPECT_EQ(copy.app.EndpointTraffic().Log().RowsKept(), capture::kDefaultRowsKept);
  copy.app.MenuExitConfirm_Click();
  EXPECT_EQ(copy.folder.Listing(), "");
}

TEST(TrafficSettingsTest, AnUnreadableExDatIsNotWrittenOver) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  AppCopy copy;
  const std::string path = copy.folder.Path("EX.dat");
  TempFolder::WriteBytes(path, "CAPTUREALL\r\nFUTURE\tkey\r\n");
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  ASSERT_TRUE(copy.app.Start());
  copy.app.Extra().LogRows = 2000;
  EXPECT_FALSE(copy.app.SaveExtraSettings().Ok());
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  EXPECT_EQ(TempFolder::ReadBytes(path), "CAPTUREALL\r\nFUTURE\tkey\r\n");
}

// Capture all off, a 100 ms tick, a burst of 20,000 datagrams nobody reads in time: the count of
// datagrams the system dropped that the log shows is the rise of the kernel's own count, in a
// network where no other socket counts.
TEST(TrafficSystemDropsTest, TheLogShowsWhatTheSystemDroppedOnTheOneReadPerTickPath) {
  const bool ran = testing_support::RunInPrivateNetwork([] {
    ServerTraffic server(Reading::kOnePerTick);
    ASSERT_TRUE(server.started);
    const auto before = testing_support::ReceiveBufferErrors();
    ASSERT_TRUE(before.has_value());
    LoopbackPeer peer;
    const std::string bytes(64, 'd');
    for (int n = 0; n < 20'000; ++n) ASSERT_TRUE(server.Send(peer, bytes));
    const std::uint64_t rise = testing_support::ReceiveBufferErrors().value_or(0) - *before;
    server.Tick();
    EXPECT_GT(rise, 0u);
    EXPECT_EQ(server.Rows().Counts().droppedBySystem, rise);
    EXPECT_EQ(server.Rows().Kept(), 1u);  // one read a tick, as ever
  });
  if (!ran) GTEST_SKIP() << "no network of the test's own: that needs CAP_SYS_ADMIN";
}

}  // namespace
}  // namespace app
