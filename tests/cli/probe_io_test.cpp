// pellow-cli probe's socket work on 127.0.0.1, against an echo peer of the test's own that holds
// every echo back a known time: each probe's own transmit time comes from the kernel, and the
// round trips run from it to the echo's kernel receive time.

#include "cli/probe_io.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <span>
#include <thread>

namespace cli {
namespace {

using linktest::kMillisecond;
using linktest::Nanos;

int BoundSocket(sockaddr_in& address) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return fd;
}

// Echoes every datagram `hold` after it came, until stopped (or 30 s, whichever is first), and
// counts the probes it got whole, in order.
class HoldingEcho {
 public:
  explicit HoldingEcho(Nanos hold) : hold_(hold) {
    fd_ = BoundSocket(address_);
    thread_ = std::thread([this] { Run(); });
  }
  ~HoldingEcho() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  std::uint16_t Port() const { return ntohs(address_.sin_port); }
  std::uint64_t InOrder() const { return inOrder_; }

 private:
  void Run() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!stop_ && std::chrono::steady_clock::now() < end) {
      pollfd watched{fd_, POLLIN, 0};
      if (poll(&watched, 1, 10) <= 0) continue;
      char bytes[2048];
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t size =
          recvfrom(fd_, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (size < 0) continue;
      const auto header = linktest::ParseProbe(std::span<const char>(bytes, size));
      if (size == 64 && header && header->sequence == inOrder_) ++inOrder_;
      std::this_thread::sleep_for(std::chrono::nanoseconds(hold_));
      sendto(fd_, bytes, static_cast<std::size_t>(size), 0, reinterpret_cast<sockaddr*>(&from),
             length);
    }
  }
  Nanos hold_;
  int fd_ = -1;
  sockaddr_in address_{};
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> inOrder_{0};
  std::thread thread_;
};

// Batches as one sendmmsg, and as one segmented send.
class ProbeIoTest : public testing::TestWithParam<bool> {};

TEST_P(ProbeIoTest, EveryProbeGetsItsOwnTransmitTimeAndNoRoundTripIsShorterThanTheEchoHeldIt) {
  const Nanos hold = 2 * kMillisecond;
  HoldingEcho echo(hold);
  sockaddr_in local{};
  const int fd = BoundSocket(local);
  ProbeIo io(fd, udp::NetAddress::Ipv4(htonl(INADDR_LOOPBACK), echo.Port()), false, GetParam());
  linktest::ProbeEngine engine(
      {.sendBatch = [&](std::span<const linktest::OutgoingProbe> p) { return io.Send(p); },
       .mostPerBatch = io.MostPerBatch()});
  io.Attach(engine);
  // 100 probes in batches of 20, read a tick later: the batches leave at once, the echo answers
  // them one by one.
  ASSERT_TRUE(engine.Start({.probesPerSecond = 20'000, .size = 64, .count = 100}));
  for (int ticks = 0; ticks < 20'000 && engine.State() != linktest::RunState::kFinished; ++ticks) {
    io.ReadWaiting();
    engine.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const linktest::LinkResults r = engine.Snapshot();
  close(fd);
  EXPECT_EQ(r.state, linktest::RunState::kFinished);
  EXPECT_EQ(r.sent, 100u);
  EXPECT_EQ(r.received, 100u);
  EXPECT_EQ(r.lost, 0u);
  EXPECT_EQ(r.sendFailures, 0u);
  EXPECT_EQ(io.LastSendError(), 0);
  if (io.KernelSendTimes()) {
    EXPECT_EQ(io.SendTimesTold(), 100u);
  }
  EXPECT_GE(r.rtt.minNs, hold);
  EXPECT_EQ(echo.InOrder(), 100u);  // each probe a datagram of its own, as it was sent
}

INSTANTIATE_TEST_SUITE_P(Sends, ProbeIoTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                           return param.param ? "Segmented" : "Batched";
                         });

}  // namespace
}  // namespace cli
