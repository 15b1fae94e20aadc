// Capture all on real loopback sockets: every field of every row, reading only while running,
// counting exactly as the endpoint's own read does, waking a consumer that polls, a backlog
// larger than the log, and a flood drained while it comes.

#include "capture/capture_reader.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "capture/endpoint_details.h"
#include "capture/endpoint_socket.h"
#include "platform/winsock/address_text.h"
#include "support/loopback_peer.h"

namespace capture {
namespace {

using testing_sockets::EndpointSocket;
using testing_support::LoopbackAddress;
using testing_support::LoopbackPeer;
using testing_support::PollUntil;

// Holds each byte value once, NUL first, so a copy that stops at a zero byte or alters high bytes
// fails the comparison.
std::string NulAndHighBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

// Byte i is i * 7 + 3 cut to eight bits: 3, 10, 17 and so on, wrapping at i = 37, where 262
// becomes 6. Neighbouring bytes differ, so a copy shifted by a few bytes shows.
std::string Patterned(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  return bytes;
}

class CaptureReaderTest : public testing::Test {
 protected:
  // Members are destroyed in reverse order, so the reader goes before the endpoint whose socket it
  // reads. Keep the endpoint declared above it.
  EndpointSocket endpoint;
  LoopbackPeer peer;
  DatagramLog log;
  std::unique_ptr<CaptureReader> reader;
  TickReport total;

  void SetUp() override {
    // A fatal failure in SetUp skips the test body, so the tests may use the reader without
    // checking it. The reader starts paused: nothing is read until a test calls SetRunning(true).
    ASSERT_NE(endpoint.port, 0);
    ASSERT_NE(peer.Port(), 0);
    int error = 0;
    reader = CaptureReader::Start(endpoint.sockets, endpoint.socket, CaptureOptions{}, error);
    ASSERT_NE(reader, nullptr) << error;
  }

  // A failed assertion here returns from this helper only. The test is marked failed but runs on.
  void Send(const std::string& bytes) { ASSERT_TRUE(peer.SendTo(endpoint.port, bytes)); }

  // Drains until the log holds `rows` rows, a bounded number of times, adding up the reports.
  bool DrainUntil(std::size_t rows) {
    // One batch may be spread over several drains, so each report is added to the total before the
    // row count is checked. Datagrams that are too long count as rows here too.
    return PollUntil([&] {
      Add(reader->Drain(log));
      return log.Kept() >= rows;
    });
  }

  // The newest datagram is replaced only when the report has one. A drain that found nothing, or
  // only datagrams too long, thus leaves the earlier newest in place. The sequence range is not
  // carried over.
  void Add(const TickReport& report) {
    total.received += report.received;
    total.tooLong += report.tooLong;
    total.unlogged += report.unlogged;
    if (report.hasNewest) {
      total.hasNewest = true;
      total.newestBytes = report.newestBytes;
      total.newestSender = report.newestSender;
    }
  }

  udp::NetAddress PeerOfTest() const {
    return udp::NetAddress::Ipv4(LoopbackAddress(), peer.Port());
  }
  udp::NetAddress LocalOfTest() const {
    return udp::NetAddress::Ipv4(LoopbackAddress(), endpoint.port);
  }
};

TEST_F(CaptureReaderTest, EveryFieldOfEveryRowFromRealTraffic) {
  // The sizes are 0, 256, 2048 and 2049 bytes: empty, every byte value, the largest received
  // whole, and one byte more.
  const std::vector<std::string> sent = {"", NulAndHighBytes(), Patterned(2048), Patterned(2049)};
  const std::int64_t before = WallClockNow();
  // Sent while the reader is still paused, so all four wait on the socket's queue and are read in
  // this order once it runs.
  for (const std::string& bytes : sent) Send(bytes);
  reader->SetRunning(true);
  ASSERT_TRUE(DrainUntil(sent.size()));
  const std::int64_t after = WallClockNow();

  ASSERT_EQ(log.Kept(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    const LoggedDatagram row = log.Row(log.FirstSequence() + i);
    EXPECT_GE(row.timeNs, before);
    EXPECT_LE(row.timeNs, after);
    EXPECT_EQ(row.direction, Direction::kIn);
    EXPECT_EQ(*row.peer, PeerOfTest());
    // Bound to 0.0.0.0, the row still knows the address the datagram came to.
    EXPECT_EQ(*row.local, LocalOfTest());
    EXPECT_EQ(row.length, sent[i].size());
    EXPECT_EQ(row.code, 0);
    if (i + 1 < sent.size()) {
      EXPECT_EQ(row.status, RowStatus::kOk);
      EXPECT_EQ(row.bytes, sent[i]);
    } else {
      EXPECT_EQ(row.status, RowStatus::kTooLong);
      // The row keeps the real length, 2049, but only the first kLargestReceived bytes, so length
      // and bytes.size() differ for a dropped datagram.
      EXPECT_EQ(row.bytes, sent[i].substr(0, kLargestReceived));
    }
  }
  for (std::size_t i = 1; i < sent.size(); ++i) {
    // Plain indexes work as sequence numbers here because the log is fresh and has let no row go,
    // so its numbering starts at 0.
    EXPECT_LE(log.Row(i - 1).timeNs, log.Row(i).timeNs);
  }
  EXPECT_EQ(total.received, 3u);
  EXPECT_EQ(total.tooLong, 1u);
  EXPECT_EQ(total.unlogged, 0u);
  // The tick shows the newest datagram received whole, not the one dropped after it.
  ASSERT_TRUE(total.hasNewest);
  EXPECT_EQ(total.newestBytes, sent[2]);
  EXPECT_EQ(total.newestSender, PeerOfTest());
}

TEST_F(CaptureReaderTest, ReadsOnlyWhileRunning) {
  Send("before");
  // Gives a reader that wrongly runs while paused the time to take the datagram, which the drain
  // below would then report.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(reader->Drain(log).received, 0u);
  int error = 0;
  // Still there for the endpoint's own read.
  EXPECT_EQ(endpoint.ReadNext(error), "before");

  reader->SetRunning(true);
  EXPECT_TRUE(reader->Running());
  Send("while running");
  ASSERT_TRUE(DrainUntil(1));
  EXPECT_EQ(total.newestBytes, "while running");

  // The next send relies on reading having stopped by the time this call returns. Otherwise the
  // reader could still take "after" and the endpoint's own read would find nothing.
  reader->SetRunning(false);
  Send("after");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(reader->Drain(log).received, 0u);
  EXPECT_EQ(endpoint.ReadNext(error), "after");
}

// A consumer that polls instead of ticking is woken by the datagrams, and only while some wait.
TEST_F(CaptureReaderTest, TheReadyDescriptorIsReadableWhileDatagramsWaitForADrain) {
  const auto readable = [&](int timeoutMs) {
    pollfd watched{reader->ReadyDescriptor(), POLLIN, 0};
    // poll returns 1 for a readable descriptor and 0 on a timeout. A timeout of 0 asks for the
    // state right now, without waiting.
    return poll(&watched, 1, timeoutMs) == 1;
  };
  reader->SetRunning(true);
  EXPECT_FALSE(readable(0));
  Send("one");
  ASSERT_TRUE(readable(2000));
  Send("two");
  // "two" may come with the same drain as "one" or with a later one. The descriptor can be
  // expected quiet only after both are in the log.
  ASSERT_TRUE(PollUntil([&] {
    Add(reader->Drain(log));
    return log.Kept() == 2;
  }));
  EXPECT_FALSE(readable(0));
  Send("three");
  ASSERT_TRUE(readable(2000));
  EXPECT_TRUE(DrainUntil(3));
  EXPECT_FALSE(readable(0));
}

TEST_F(CaptureReaderTest, EverythingReadBeforeAPauseIsThereForTheNextDrain) {
  reader->SetRunning(true);
  for (int n = 0; n < 500; ++n) Send(std::to_string(n));
  // Once nothing waits any more, a pause leaves every datagram read in the hand-over.
  ASSERT_TRUE(PollUntil([&] { return !PeekWaitingDatagram(endpoint.sockets, endpoint.socket); }));
  reader->SetRunning(false);
  // The report's range is half open: it starts at this number and ends one past the last row, so
  // the newest row is endSequence - 1.
  const std::uint64_t before = log.EndSequence();
  const TickReport report = reader->Drain(log);
  EXPECT_EQ(report.received, 500u);
  EXPECT_EQ(report.newestBytes, "499");
  EXPECT_EQ(log.Kept(), 500u);
  EXPECT_EQ(report.firstSequence, before);
  EXPECT_EQ(report.endSequence, before + 500);
  EXPECT_EQ(log.Row(report.endSequence - 1).bytes, "499");
}

TEST_F(CaptureReaderTest, ABacklogBeyondTheLogIsCountedAndLetGo) {
  // The log and the backlog get the same small limit, so the 5000 datagrams below overflow the
  // hand-over before anything is drained.
  log.SetRowsKept(kFewestRowsKept);
  reader->SetBacklogLimit(kFewestRowsKept);
  reader->SetRunning(true);
  const int count = 5000;
  for (int n = 0; n < count; ++n) Send(std::to_string(n));
  ASSERT_TRUE(PollUntil([&] { return !PeekWaitingDatagram(endpoint.sockets, endpoint.socket); }));
  reader->SetRunning(false);
  const TickReport report = reader->Drain(log);
  // Datagrams let go from the backlog still count as received. Only their rows are lost, and
  // unlogged tells how many.
  EXPECT_EQ(report.received, static_cast<std::uint64_t>(count));
  EXPECT_GT(report.unlogged, 0u);
  EXPECT_EQ(report.newestBytes, std::to_string(count - 1));
  // The log ends as if every datagram had passed through it.
  EXPECT_EQ(log.Kept(), kFewestRowsKept);
  EXPECT_EQ(log.Counts().seen, static_cast<std::uint64_t>(count));
  // Sequence numbers advance for the datagrams let go as well, so row s still holds the text of
  // number s, and the last row is 4999.
  for (std::uint64_t s = log.FirstSequence(); s < log.EndSequence(); ++s) {
    ASSERT_EQ(log.Row(s).bytes, std::to_string(s)) << s;
  }
}

// The consumer stalls (no Drain) while 5,000 datagrams of 500 bytes come: at most the bound waits,
// the rest is read and counted as dropped by the log, and nothing goes unaccounted.
TEST(CaptureReaderBoundTest, AStalledConsumerCostsAtMostTheBoundAndTheRestIsCounted) {
  EndpointSocket endpoint;
  LoopbackPeer peer;
  DatagramLog log;
  CaptureOptions options;
  options.mostWaitingBytes = 1 << 20;
  int error = 0;
  const auto reader = CaptureReader::Start(endpoint.sockets, endpoint.socket, options, error);
  ASSERT_NE(reader, nullptr) << error;
  reader->SetRunning(true);
  const int count = 5000;
  std::size_t mostWaiting = 0;
  for (int n = 0; n < count; ++n) {
    std::string bytes = std::to_string(n);
    bytes.resize(500, '.');
    ASSERT_TRUE(peer.SendTo(endpoint.port, bytes));
    if (n % 500 == 499) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      mostWaiting = std::max(mostWaiting, reader->WaitingBytes());
    }
  }
  ASSERT_TRUE(PollUntil([&] { return !PeekWaitingDatagram(endpoint.sockets, endpoint.socket); }));
  reader->SetRunning(false);
  mostWaiting = std::max(mostWaiting, reader->WaitingBytes());
  EXPECT_LE(mostWaiting, options.mostWaitingBytes);
  const TickReport report = reader->Drain(log);
  EXPECT_EQ(report.received, static_cast<std::uint64_t>(count));
  EXPECT_GT(report.droppedByLog, 0u);
  EXPECT_EQ(log.Counts().droppedByLog, report.droppedByLog);
  EXPECT_EQ(log.Kept() + report.droppedByLog, static_cast<std::uint64_t>(count));
  // What waited is the oldest, in order; the tick still shows the newest datagram read.
  for (std::uint64_t s = log.FirstSequence(); s < log.EndSequence(); ++s) {
    ASSERT_EQ(log.Row(s).bytes.substr(0, std::to_string(s).size()), std::to_string(s)) << s;
  }
  EXPECT_EQ(report.newestBytes.substr(0, 4), std::to_string(count - 1));
}

// On the first row of a Drain, sends a flood and waits until the reader has read all of it: the
// reader works while the consumer is still busy with what it took.
class FloodOnFirstRow : public RowWatcher {
 public:
  FloodOnFirstRow(EndpointSocket& endpoint, LoopbackPeer& peer)
      : endpoint_(endpoint), peer_(peer) {}
  void RowLogged(const NewDatagram&) override {
    if (flooded_) return;
    flooded_ = true;
    for (int n = 0; n < 5000; ++n) sent_ += peer_.SendTo(endpoint_.port, std::string(500, 'b'));
    read_ = PollUntil([&] { return !PeekWaitingDatagram(endpoint_.sockets, endpoint_.socket); });
  }
  int sent_ = 0;
  bool read_ = false;

 private:
  EndpointSocket& endpoint_;
  LoopbackPeer& peer_;
  bool flooded_ = false;
};

// What a Drain has taken counts against the bound until it is in the log: while a slow consumer
// moves a bound's worth into the log, the reader does not hold another bound's worth beside it.
TEST(CaptureReaderBoundTest, WhatADrainHoldsCountsAgainstTheBound) {
  EndpointSocket endpoint;
  LoopbackPeer peer;
  DatagramLog log;
  log.SetRowsKept(100'000);
  CaptureOptions options;
  options.mostWaitingBytes = 1 << 20;
  int error = 0;
  const auto reader = CaptureReader::Start(endpoint.sockets, endpoint.socket, options, error);
  ASSERT_NE(reader, nullptr) << error;
  reader->SetRunning(true);
  // The consumer stalled first: the bound fills.
  for (int n = 0; n < 5000; ++n) ASSERT_TRUE(peer.SendTo(endpoint.port, std::string(500, 'a')));
  ASSERT_TRUE(PollUntil([&] { return !PeekWaitingDatagram(endpoint.sockets, endpoint.socket); }));
  FloodOnFirstRow flood(endpoint, peer);
  log.SetWatcher(&flood);
  const TickReport first = reader->Drain(log);
  ASSERT_TRUE(flood.read_);
  ASSERT_EQ(flood.sent_, 5000);
  log.SetWatcher(nullptr);
  reader->SetRunning(false);
  const std::uint64_t boundsWorth = first.received - first.droppedByLog;
  ASSERT_GT(first.droppedByLog, 0u);
  const TickReport second = reader->Drain(log);
  // Everything is accounted for; of the second flood only what fitted beside the first bound's
  // worth waited: less than a bound's worth.
  EXPECT_EQ(first.received + second.received, 10'000u);
  EXPECT_EQ(log.Kept() + log.Counts().droppedByLog, 10'000u);
  EXPECT_GT(second.droppedByLog, 0u);
  EXPECT_LT(second.received - second.droppedByLog, boundsWorth / 2);
}

TEST_F(CaptureReaderTest, AFloodDrainedWhileItComesLosesNothingAndKeepsItsOrder) {
  reader->SetRunning(true);
  const int count = 20'000;
  std::thread sender([&] {
    // The thread has a peer of its own, so the fixture's peer is not shared between threads.
    LoopbackPeer flooder;
    for (int n = 0; n < count; ++n) {
      flooder.SendTo(endpoint.port, std::to_string(n));
      // A pause of 1 ms after each 1000 sends, first at n = 999, lets the reader keep up before
      // the socket's receive buffer overflows and datagrams are lost.
      if (n % 1000 == 999) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // The log is touched by this thread only, so changing it with the sender already running is
  // fine. It needs room for the whole flood, as the check below starts at row 0.
  log.SetRowsKept(count);
  const bool all = PollUntil([&] {
    Add(reader->Drain(log));
    return total.received >= static_cast<std::uint64_t>(count);
  });
  // Joined before the assertion, because a fatal failure returns from the test, and destroying a
  // thread still joinable ends the whole program.
  sender.join();
  ASSERT_TRUE(all) << total.received;
  EXPECT_EQ(log.Kept(), static_cast<std::size_t>(count));
  for (std::uint64_t s = 0; s < static_cast<std::uint64_t>(count); ++s) {
    ASSERT_EQ(log.Row(s).bytes, std::to_string(s));
  }
}

TEST(CaptureReaderClientTest, AClientsSocketKnowsItsPortOnceItHasSent) {
  // As the endpoint's client: a socket never bound, which the system binds at its first send.
  winsock::Winsock sockets;
  winsock::WSADATA data{};
  sockets.WSAStartup(257, &data);
  const winsock::SOCKET socket = sockets.socket(winsock::AF_INET, winsock::SOCK_DGRAM, 0);
  int error = 0;
  // The socket has no port yet at this point, so the reader cannot settle the local address for
  // good when it starts.
  auto reader = CaptureReader::Start(sockets, socket, CaptureOptions{}, error);
  ASSERT_NE(reader, nullptr) << error;
  reader->SetRunning(true);
  LoopbackPeer peer;
  const winsock::sockaddr_in to = testing_support::LoopbackRecord(peer.Port());
  ASSERT_EQ(sockets.sendto(socket, "hi", 2, 0, reinterpret_cast<const winsock::sockaddr*>(&to),
                           sizeof to),
            2);
  const std::optional<testing_support::Datagram> got = peer.Receive();
  ASSERT_TRUE(got.has_value());
  // The reply goes to the sender address the peer saw, which carries the port the system chose at
  // the first send.
  ASSERT_TRUE(peer.SendTo(got->from, "back"));
  DatagramLog log;
  ASSERT_TRUE(PollUntil([&] {
    (void)reader->Drain(log);
    return !log.Empty();
  }));
  // sin_port is in network byte order, while the row's text shows the port in host order, hence
  // ntohs.
  EXPECT_EQ(log.Row(log.FirstSequence()).local->Text(),
            "127.0.0.1:" + std::to_string(winsock::ntohs(got->from.sin_port)));
  // The reader goes before the cleanup, so that it is not left reading a socket that the cleanup
  // has closed.
  reader.reset();
  sockets.WSACleanup();
}

// An answerer on the reader's thread: every datagram but those starting with 'x' goes back.
class EchoButX : public ReadAnswerer {
 public:
  bool Answer(const RawAddress& /*from*/, std::span<const char> bytes, std::int64_t /*timeNs*/,
              ReaderSocket& /*socket*/) override {
    ++offered;
    return bytes.empty() || bytes[0] != 'x';
  }
  void Sent(int winsockError) override {
    if (winsockError == 0) ++sent;
  }
  std::atomic<int> offered{0};
  std::atomic<int> sent{0};
};

TEST_F(CaptureReaderTest, AnAnswererAnswersAsItIsReadEachAnswerAfterItsDatagram) {
  EchoButX answerer;
  reader->SetAnswerer(&answerer);
  reader->SetRunning(true);
  for (const char* bytes : {"one", "xno", "two"}) Send(bytes);
  // Answered without a Drain: on the reader's thread.
  for (const char* expected : {"one", "two"}) {
    const auto got = peer.Receive();
    ASSERT_TRUE(got) << expected;
    EXPECT_EQ(got->bytes, expected);
  }
  ASSERT_TRUE(DrainUntil(5));
  EXPECT_EQ(total.received, 3u) << "answers are no datagrams received";
  EXPECT_EQ(total.newestBytes, "two");
  std::vector<std::string> in;
  std::vector<std::string> out;
  for (std::uint64_t s = log.FirstSequence(); s < log.EndSequence(); ++s) {
    const LoggedDatagram row = log.Row(s);
    if (row.direction == Direction::kIn) {
      in.emplace_back(row.bytes);
      continue;
    }
    ASSERT_NE(std::find(in.begin(), in.end(), row.bytes), in.end())
        << "an answer before its datagram";
    out.emplace_back(row.bytes);
    EXPECT_EQ(row.status, RowStatus::kOk);
    EXPECT_EQ(row.length, row.bytes.size());
    EXPECT_EQ(*row.peer, PeerOfTest());
    EXPECT_EQ(*row.local, LocalOfTest());
    EXPECT_FALSE(row.marks.tosKnown);
  }
  EXPECT_EQ(in, (std::vector<std::string>{"one", "xno", "two"}));
  EXPECT_EQ(out, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(answerer.sent.load(), 2);

  // Taken off, it is asked no more.
  reader->SetAnswerer(nullptr);
  const int offered = answerer.offered.load();
  Send("three");
  ASSERT_TRUE(DrainUntil(6));
  EXPECT_EQ(answerer.offered.load(), offered);
  EXPECT_FALSE(peer.ReceiveWaiting());
}

TEST_F(CaptureReaderTest, AnswersLetGoWithABacklogBeyondTheLogAreCountedWithIt) {
  EchoButX answerer;
  log.SetRowsKept(kFewestRowsKept);
  reader->SetBacklogLimit(kFewestRowsKept);
  reader->SetAnswerer(&answerer);
  reader->SetRunning(true);
  const int count = 3000;
  for (int n = 0; n < count; ++n) Send(std::to_string(n));
  ASSERT_TRUE(PollUntil([&] { return answerer.sent.load() == count; }));
  reader->SetRunning(false);
  const TickReport report = reader->Drain(log);
  EXPECT_EQ(report.received, static_cast<std::uint64_t>(count));
  EXPECT_GT(report.unlogged, 0u);
  // Every row, datagram or answer, kept or let go, is counted.
  EXPECT_EQ(log.Counts().seen, static_cast<std::uint64_t>(2 * count));
  EXPECT_EQ(log.Kept(), kFewestRowsKept);
  EXPECT_EQ(log.Row(log.EndSequence() - 1).direction, Direction::kOut);
  EXPECT_EQ(log.Row(log.EndSequence() - 1).bytes, std::to_string(count - 1));
}

TEST_F(CaptureReaderTest, AskedForALargeReceiveBuffer) {
  // Root may force it past the system's limit; anyone else gets at least the system's default.
  EXPECT_GE(reader->ReceiveBufferBytes(), 200'000);
  if (geteuid() == 0) {
    // Linux doubles the buffer size asked for and reports the doubled figure, hence the factor of
    // 2.
    EXPECT_EQ(reader->ReceiveBufferBytes(), 2 * kCaptureReceiveBufferBytes);
  }
}

TEST_F(CaptureReaderTest, TheSocketReadsAsBeforeOnceTheReaderIsGone) {
  reader->SetRunning(true);
  // Destroyed without a pause first: the destructor itself has to end the reading, or the reader
  // could take the datagram sent next.
  reader.reset();
  Send("for the endpoint");
  int error = 0;
  EXPECT_EQ(endpoint.ReadNext(error), "for the endpoint");
}

// A dual-stack socket bound to [::] on a free port, as the endpoint opens one for IPv6.
class DualStackTest : public testing::Test {
 protected:
  winsock::Winsock sockets;
  winsock::SOCKET socket = winsock::INVALID_SOCKET;
  winsock::SOCKET sender = winsock::INVALID_SOCKET;
  winsock::u_short port = 0;

  // The port is given in host order and stored in network order. Text that does not parse leaves
  // the address all zero, the same as "::".
  static winsock::sockaddr_in6 Record6(const char* text, winsock::u_short port) {
    winsock::sockaddr_in6 record{};
    record.sin6_family = static_cast<std::uint16_t>(winsock::AF_INET6);
    record.sin6_port = winsock::htons(port);
    const auto bytes = winsock::ParseIpv6Text(text);
    if (bytes) std::memcpy(record.sin6_addr.s6_addr, bytes->data(), bytes->size());
    return record;
  }

  void SetUp() override {
    winsock::WSADATA data{};
    sockets.WSAStartup(257, &data);
    socket = sockets.socket(winsock::AF_INET6, winsock::SOCK_DGRAM, 0);
    sender = sockets.socket(winsock::AF_INET6, winsock::SOCK_DGRAM, 0);
    ASSERT_NE(socket, winsock::INVALID_SOCKET);
    const int off = 0;
    // Switched off before the bind, since an IPv6 socket limited to IPv6 would never get the
    // datagram of the IPv4 peer.
    sockets.setsockopt(socket, winsock::IPPROTO_IPV6, winsock::IPV6_V6ONLY,
                       reinterpret_cast<const char*>(&off), sizeof off);
    winsock::u_long on = 1;
    sockets.ioctlsocket(socket, winsock::FIONBIO, &on);
    // A port already in use only makes bind fail, and the unbound socket tries another one, up to
    // 200 times. The first success sets port and ends the loop.
    for (int attempt = 0; attempt < 200 && port == 0; ++attempt) {
      const winsock::u_short candidate = testing_support::RandomPort();
      const winsock::sockaddr_in6 any = Record6("::", candidate);
      if (sockets.bind(socket, reinterpret_cast<const winsock::sockaddr*>(&any), sizeof any) == 0) {
        port = candidate;
      }
    }
    ASSERT_NE(port, 0);
  }
  // Runs after the test body, whose local reader is gone by then, so no reader outlives the
  // sockets.
  void TearDown() override { sockets.WSACleanup(); }
};

TEST_F(DualStackTest, IPv6PeersAndIPv4PeersEachInTheirOwnForm) {
  int error = 0;
  auto reader = CaptureReader::Start(sockets, socket, CaptureOptions{}, error);
  ASSERT_NE(reader, nullptr) << error;
  reader->SetRunning(true);
  const winsock::sockaddr_in6 to = Record6("::1", port);
  ASSERT_EQ(sockets.sendto(sender, "six", 3, 0, reinterpret_cast<const winsock::sockaddr*>(&to),
                           sizeof to),
            3);
  LoopbackPeer peer4;
  DatagramLog log;
  // The IPv4 datagram is sent only after this row is logged, which fixes which row is which below.
  ASSERT_TRUE(PollUntil([&] {
    (void)reader->Drain(log);
    return log.Kept() == 1;
  }));
  ASSERT_TRUE(peer4.SendTo(port, "four"));
  ASSERT_TRUE(PollUntil([&] {
    (void)reader->Drain(log);
    return log.Kept() == 2;
  }));
  const LoggedDatagram six = log.Row(log.FirstSequence());
  EXPECT_EQ(six.bytes, "six");
  EXPECT_EQ(six.peer->family(), udp::NetAddress::Family::kIpv6);
  EXPECT_EQ(six.peer->HostText(), "::1");
  EXPECT_EQ(six.local->Text(), "[::1]:" + std::to_string(port));
  const LoggedDatagram four = log.Row(log.FirstSequence() + 1);
  EXPECT_EQ(four.bytes, "four");
  // On a dual-stack socket an IPv4 sender arrives as ::ffff:127.0.0.1. The row has to show the
  // plain IPv4 form for both peer and local address.
  EXPECT_EQ(four.peer->Text(), "127.0.0.1:" + std::to_string(peer4.Port()));
  EXPECT_EQ(four.local->Text(), "127.0.0.1:" + std::to_string(port));
}

TEST(CaptureReaderStartTest, FailsWithTheWinsockCodeWithoutASocket) {
  EndpointSocket endpoint;
  int error = 0;
  // 999'999 is no open socket, so Start returns null and leaves the reason in error.
  EXPECT_EQ(CaptureReader::Start(endpoint.sockets, 999'999, CaptureOptions{}, error), nullptr);
  EXPECT_EQ(error, winsock::WSAENOTSOCK);
}

// What the endpoint's one read per tick counts, capture all counts: a datagram of 2048 bytes is
// received whole, one of 2049 is dropped.
class SameCountsAsTheEndpointTest : public testing::TestWithParam<std::size_t> {};

TEST_P(SameCountsAsTheEndpointTest, ReceivedOrDropped) {
  const std::string bytes = Patterned(GetParam());
  EndpointSocket endpoint;
  LoopbackPeer peer;
  ASSERT_TRUE(peer.SendTo(endpoint.port, bytes));
  int error = 0;
  // The endpoint's own read runs first and sets what is expected. It also empties the queue:
  // Winsock discards a datagram too long for the buffer, so the reader below meets only the second
  // one.
  const std::optional<std::string> read = endpoint.ReadNext(error);
  const bool endpointReceived = read.has_value();
  if (endpointReceived) {
    EXPECT_EQ(*read, bytes);
  } else {
    // The read must have failed for the size. An empty queue would give WSAEWOULDBLOCK and prove
    // nothing about the limit.
    EXPECT_EQ(error, winsock::WSAEMSGSIZE);
  }

  auto reader = CaptureReader::Start(endpoint.sockets, endpoint.socket, CaptureOptions{}, error);
  ASSERT_NE(reader, nullptr);
  reader->SetRunning(true);
  ASSERT_TRUE(peer.SendTo(endpoint.port, bytes));
  DatagramLog log;
  TickReport report;
  ASSERT_TRUE(PollUntil([&] {
    // Overwritten, not added up: with a single datagram, the drain that ends the loop is the one
    // that logged it.
    report = reader->Drain(log);
    return !log.Empty();
  }));
  // With 2048 bytes this is received 1 and tooLong 0. With 2049 it is 0 and 1, and there is no
  // newest datagram to show.
  EXPECT_EQ(report.received, endpointReceived ? 1u : 0u);
  EXPECT_EQ(report.tooLong, endpointReceived ? 0u : 1u);
  EXPECT_EQ(report.hasNewest, endpointReceived);
  EXPECT_EQ(log.Row(log.FirstSequence()).status,
            endpointReceived ? RowStatus::kOk : RowStatus::kTooLong);
  EXPECT_EQ(log.Row(log.FirstSequence()).length, GetParam());
}

// The sizes surround the limit of 2048 and end at 65507, the largest IPv4 UDP payload: 65535 less
// 20 bytes of IP header and 8 of UDP header.
INSTANTIATE_TEST_SUITE_P(Sizes, SameCountsAsTheEndpointTest,
                         testing::Values(0, 1, 2047, 2048, 2049, 4096, 65507),
                         [](const testing::TestParamInfo<std::size_t>& row) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so 2049 becomes "Bytes2049".
                           return "Bytes" + std::to_string(row.param);
                         });

}  // namespace
}  // namespace capture
