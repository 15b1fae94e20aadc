// The replay's schedule on a clock the test moves: a pcapng written here by hand (nanosecond
// times, raw IP), each datagram due exactly at its capture time over the speed, or at the rate;
// the loops one after another; the port filters; the frames that cannot be replayed counted by
// reason; a failed send counted and passed over, a full queue waited out and the datagram sent.
#include "packets/replayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/winsock/winsock.h"
#include "support/temp_folder.h"

namespace packets {
namespace {

using testing_support::TempFolder;

std::string Le16(std::uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string Le32(std::uint32_t v) {
  return Le16(static_cast<std::uint16_t>(v)) + Le16(static_cast<std::uint16_t>(v >> 16));
}
std::string Be16(std::size_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }

std::string Block(std::uint32_t kind, std::string body) {
  body.resize((body.size() + 3) / 4 * 4, '\0');
  const auto length = static_cast<std::uint32_t>(12 + body.size());
  return Le32(kind) + Le32(length) + body + Le32(length);
}

// An IPv4 packet of protocol (17 UDP) from port source to destination; flags the fragment field.
std::string Ip(std::uint16_t source, std::uint16_t destination, const std::string& payload,
               char protocol = 17, std::uint16_t fragment = 0) {
  const std::string udp =
      Be16(source) + Be16(destination) + Be16(8 + payload.size()) + Be16(0) + payload;
  return std::string("\x45\x00", 2) + Be16(20 + udp.size()) + std::string("\x00\x01", 2) +
         Be16(fragment) + std::string("\x40", 1) + protocol +
         std::string("\x00\x00\x0a\x00\x00\x01\x0a\x00\x00\x02", 10) + udp;
}

struct Frame {
  std::int64_t ns;
  std::string packet;
  std::size_t cut = 0;  // bytes the capture left off its end
};

// A pcapng of one raw-IP interface with nanosecond times.
std::string Pcapng(const std::vector<Frame>& frames) {
  std::string file =
      Block(0x0A0D0D0A, Le32(0x1A2B3C4D) + Le16(1) + Le16(0) + Le32(~0u) + Le32(~0u));
  file += Block(1, Le16(101) + Le16(0) + Le32(0) + Le16(9) + Le16(1) + std::string("\x09", 1) +
                       std::string(3, '\0') + Le16(0) + Le16(0));
  for (const Frame& frame : frames) {
    const auto stamp = static_cast<std::uint64_t>(1'700'000'000'000'000'000 + frame.ns);
    const std::string kept = frame.packet.substr(0, frame.packet.size() - frame.cut);
    file += Block(6, Le32(0) + Le32(static_cast<std::uint32_t>(stamp >> 32)) +
                         Le32(static_cast<std::uint32_t>(stamp)) +
                         Le32(static_cast<std::uint32_t>(kept.size())) +
                         Le32(static_cast<std::uint32_t>(frame.packet.size())) + kept);
  }
  return file;
}

constexpr std::int64_t kMs = 1'000'000;

// Five datagrams from 4000 to 5000 at 0, 100, 300, 350, 550 ms, among a TCP segment, a datagram
// the capture cut short, a fragment and one to port 6000.
std::vector<Frame> Mixed() {
  return {{0, Ip(4000, 5000, "d0")},
          {50 * kMs, Ip(4000, 5000, std::string(20, '\0'), 6)},
          {100 * kMs, Ip(4000, 5000, "d1")},
          {200 * kMs, Ip(4000, 5000, "cut short by the capture"), 10},
          {250 * kMs, Ip(4000, 5000, "a first part", 17, 0x2000)},
          {300 * kMs, Ip(4000, 5000, "d2")},
          {350 * kMs, Ip(4000, 5000, "d3")},
          {550 * kMs, Ip(4000, 5000, "d4")},
          {560 * kMs, Ip(4000, 6000, "aside")}};
}

// A port that keeps what it was given, failing as it is told to.
class RecordingPort : public DatagramPort {
 public:
  std::vector<std::string> sent;
  std::vector<int> failWith;  // one code for each of the next batches (0: none)
  int waits = 0;
  BatchOutcome SendBatch(std::span<const std::string_view> datagrams) override {
    BatchOutcome outcome;
    if (!failWith.empty()) {
      outcome.error = failWith.front();
      failWith.erase(failWith.begin());
      if (outcome.error != 0) return outcome;
    }
    for (const std::string_view datagram : datagrams) sent.emplace_back(datagram);
    outcome.sent = datagrams.size();
    return outcome;
  }
  void WaitForRoom(int) override { ++waits; }
};

struct Sent {
  std::int64_t atNs;
  std::string bytes;
  bool operator==(const Sent&) const = default;
};

// Runs the replay to its end on a clock that jumps to each due time; checks on the way that
// nothing goes a nanosecond early.
std::vector<Sent> RunToTheEnd(Replayer& replayer, RecordingPort& port,
                              std::int64_t startNs = 1000) {
  std::vector<Sent> got;
  replayer.Start(startNs);
  for (int step = 0; step < 1000 && !replayer.Finished(); ++step) {
    const std::int64_t due = replayer.NextDueNs();
    const std::size_t before = port.sent.size();
    replayer.SendDue(due - 1, port);
    EXPECT_EQ(port.sent.size(), before) << "sent before its time, step " << step;
    replayer.SendDue(due, port);
    for (std::size_t i = before; i < port.sent.size(); ++i) got.push_back({due, port.sent[i]});
  }
  EXPECT_TRUE(replayer.Finished());
  return got;
}

std::unique_ptr<Replayer> Open(const std::string& path, ReplayOptions options) {
  options.path = path;
  std::string fault;
  auto replayer = Replayer::Open(options, fault);
  EXPECT_NE(replayer, nullptr) << fault;
  return replayer;
}

TEST(Replayer, SendsEachDatagramAtItsCaptureTimeOverTheSpeedAndCountsWhatItCannotReplay) {
  TempFolder folder;
  const std::string path = folder.Path("mixed.pcapng");
  TempFolder::WriteBytes(path, Pcapng(Mixed()));
  for (const double speed : {1.0, 2.0, 0.5}) {
    ReplayOptions options;
    options.speed = speed;
    options.destinationPort = 5000;
    const auto replayer = Open(path, options);
    ASSERT_NE(replayer, nullptr);
    EXPECT_EQ(replayer->Counts().file.frames, 9u);
    EXPECT_EQ(replayer->Counts().datagrams, 5u);
    EXPECT_EQ(replayer->Counts().filtered, 1u);
    EXPECT_EQ(replayer->Counts().file.SkippedText(),
              "3 frames skipped (not UDP 1, fragment 1, truncated 1)");
    RecordingPort port;
    const std::vector<Sent> got = RunToTheEnd(*replayer, port);
    std::vector<Sent> wanted;
    int index = 0;
    for (const std::int64_t at : {0, 100, 300, 350, 550}) {
      wanted.push_back({1000 + static_cast<std::int64_t>(static_cast<double>(at * kMs) / speed),
                        "d" + std::to_string(index++)});
    }
    EXPECT_EQ(got, wanted) << "speed " << speed;
    EXPECT_EQ(replayer->Tally().Sent(), 5u);
  }
}

TEST(Replayer, AtARateTheLoopsFollowOneAnotherAndThePortFiltersChooseWhatGoes) {
  TempFolder folder;
  const std::string path = folder.Path("mixed.pcapng");
  TempFolder::WriteBytes(path, Pcapng(Mixed()));
  {
    // 200 a second: 5 ms apart, whatever the capture's gaps, through both loops.
    ReplayOptions options;
    options.rate = 200;
    options.loops = 2;
    options.sourcePort = 4000;
    options.destinationPort = 5000;
    const auto replayer = Open(path, options);
    ASSERT_NE(replayer, nullptr);
    RecordingPort port;
    const std::vector<Sent> got = RunToTheEnd(*replayer, port);
    ASSERT_EQ(got.size(), 10u);
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i],
                (Sent{1000 + static_cast<std::int64_t>(i) * 5 * kMs, "d" + std::to_string(i % 5)}));
    }
    EXPECT_EQ(replayer->LoopsDone(), 2u);
  }
  {
    // At the capture's gaps, the second loop starts one mean gap (550 / 4 ms) after the first's
    // last datagram.
    ReplayOptions options;
    options.loops = 2;
    options.destinationPort = 5000;
    const auto replayer = Open(path, options);
    ASSERT_NE(replayer, nullptr);
    RecordingPort port;
    const std::vector<Sent> got = RunToTheEnd(*replayer, port, 0);
    ASSERT_EQ(got.size(), 10u);
    const std::int64_t second = 550 * kMs + 550 * kMs / 4;
    EXPECT_EQ(got[5], (Sent{second, "d0"}));
    EXPECT_EQ(got[9], (Sent{second + 550 * kMs, "d4"}));
  }
  for (const auto& [source, destination, count] : std::vector<
           std::tuple<std::optional<std::uint16_t>, std::optional<std::uint16_t>, std::uint64_t>>{
           {4001, std::nullopt, 0},
           {std::nullopt, 6000, 1},
           {4000, std::nullopt, 6},
           {std::nullopt, std::nullopt, 6}}) {
    ReplayOptions options;
    options.sourcePort = source;
    options.destinationPort = destination;
    const auto replayer = Open(path, options);
    ASSERT_NE(replayer, nullptr);
    EXPECT_EQ(replayer->Counts().datagrams, count);
    EXPECT_EQ(replayer->Counts().filtered, 6 - count);
    RecordingPort port;
    EXPECT_EQ(RunToTheEnd(*replayer, port).size(), count);
  }
}

TEST(Replayer, AFailedSendIsCountedAndPassedOverAndAFullQueueIsWaitedOut) {
  TempFolder folder;
  const std::string path = folder.Path("mixed.pcapng");
  TempFolder::WriteBytes(path, Pcapng(Mixed()));
  ReplayOptions options;
  options.rate = 1000;
  options.destinationPort = 5000;
  const auto replayer = Open(path, options);
  ASSERT_NE(replayer, nullptr);
  std::vector<int> told;
  replayer->onFailure = [&told](int code) { told.push_back(code); };
  RecordingPort port;
  port.failWith = {winsock::WSAENOBUFS, 0, winsock::WSAEHOSTUNREACH};
  replayer->Start(0);
  for (int step = 0; step < 100 && !replayer->Finished(); ++step) {
    replayer->SendDue(replayer->NextDueNs(), port);
  }
  ASSERT_TRUE(replayer->Finished());
  // d0 found the queue full, was waited out and sent at the next try; d1 failed, was counted and
  // passed over; d2, d3 and d4 were sent.
  EXPECT_EQ(port.sent, (std::vector<std::string>{"d0", "d2", "d3", "d4"}));
  EXPECT_EQ(port.waits, 1);
  EXPECT_EQ(replayer->Tally().QueueFull(), 1u);
  EXPECT_EQ(replayer->Tally().Sent(), 4u);
  EXPECT_EQ(replayer->Tally().Failed(), 1u);
  EXPECT_EQ(told, std::vector<int>{winsock::WSAEHOSTUNREACH});
}

}  // namespace
}  // namespace packets
