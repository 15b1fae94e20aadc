// The running program's marks on real loopback sockets. Its STAMP reflector role (Link > Reflect
// STAMP): the answer carries the TTL the probe arrived with and leaves with the probe's TOS byte
// (its DSCP), read by a sender the test writes itself; with capture all and with one read a tick.
// Its link test's DSCP box: the probes leave with that DSCP, seen by the test's own echo peer,
// which answers unmarked, and the finished test says so; EX.dat keeps LTDSCP.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "linkui/probe_boxes.h"
#include "support/app_copy.h"

// Last: its POSIX headers define macros of the names the Winsock layer declares.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace app {
namespace {

constexpr int kInterval = 50;

struct ProgramCopy : testing_support::FolderServices {
  ProgramCopy(const std::string& sdFile, const std::string& exFile) {
    WriteSettings(sdFile);
    testing_support::TempFolder::WriteBytes(folder.Path("EX.dat"), exFile);
    started = program.Start();
  }
  Program program{InFolder()};
  bool started = false;
  std::string ExFile() { return testing_support::TempFolder::ReadBytes(folder.Path("EX.dat")); }
};

struct Answer {
  std::string bytes;
  std::optional<int> tos;
};

// A STAMP session-sender of the test's own: a socket on 127.0.0.1 whose datagrams leave with the
// TTL and TOS byte it is given, and that reads the TOS byte of what comes back.
class MarkedSender {
 public:
  MarkedSender(int ttl, int tos) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          ::setsockopt(fd_, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) == 0 &&
          ::setsockopt(fd_, IPPROTO_IP, IP_TOS, &tos, sizeof tos) == 0 &&
          ::setsockopt(fd_, IPPROTO_IP, IP_RECVTOS, &on, sizeof on) == 0;
  }
  ~MarkedSender() {
    if (fd_ >= 0) ::close(fd_);
  }
  MarkedSender(const MarkedSender&) = delete;
  MarkedSender& operator=(const MarkedSender&) = delete;

  bool Ok() const { return ok_; }

  // An unauthenticated session-sender packet built by hand: sequence, timestamp, error estimate
  // (S bit clear, multiplier 1), zeros to 44 bytes.
  bool SendProbe(int port, std::uint32_t sequence) {
    std::array<unsigned char, 44> probe{};
    const std::uint32_t net = htonl(sequence);
    std::memcpy(probe.data(), &net, 4);
    probe[4] = 0xE9;  // some seconds since 1900
    probe[13] = 0x01;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    return ::sendto(fd_, probe.data(), probe.size(), 0, reinterpret_cast<sockaddr*>(&to),
                    sizeof to) == static_cast<ssize_t>(probe.size());
  }

  std::optional<Answer> ReadAnswer() {
    std::array<char, 2048> buffer{};
    alignas(cmsghdr) std::array<char, 64> control{};
    iovec vector{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    const ssize_t length = ::recvmsg(fd_, &message, MSG_DONTWAIT);
    if (length < 0) return std::nullopt;
    Answer answer{std::string(buffer.data(), static_cast<std::size_t>(length)), std::nullopt};
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TOS) {
        answer.tos = *reinterpret_cast<const unsigned char*>(CMSG_DATA(c));
      }
    }
    return answer;
  }

 private:
  int fd_;
  bool ok_ = false;
};

struct Case {
  const char* name;
  const char* exFile;
};

class StampReflectMarks : public testing::TestWithParam<Case> {};

TEST_P(StampReflectMarks, TheAnswerCarriesTheProbesTtlAndLeavesWithItsDscp) {
  const int port = testing_support::FreeServerPort();
  ASSERT_NE(port, 0);
  ProgramCopy reflector(testing_support::ServerFile(port, kInterval), GetParam().exFile);
  ASSERT_TRUE(reflector.started);
  ASSERT_TRUE(reflector.program.Link().ReflectItem().Checked());
  // DSCP 46 (EF) with ECN 0, and a TTL no system starts with.
  constexpr int kTtl = 37;
  constexpr int kTos = 46 << 2;
  MarkedSender sender(kTtl, kTos);
  ASSERT_TRUE(sender.Ok());
  std::optional<Answer> answer;
  // A probe at a time until one is answered: the program reads on its own ticks.
  for (std::uint32_t sequence = 0; sequence < 100 && !answer; ++sequence) {
    ASSERT_TRUE(sender.SendProbe(port, sequence));
    for (int tick = 0; tick < 2 * kInterval && !answer; ++tick) {
      reflector.driver.Advance(1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      answer = sender.ReadAnswer();
    }
  }
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->bytes.size(), 44u);
  // The reflector packet: the session-sender's TTL at byte 40.
  EXPECT_EQ(static_cast<unsigned char>(answer->bytes[40]), kTtl);
  ASSERT_TRUE(answer->tos);
  EXPECT_EQ(*answer->tos, kTos);
  EXPECT_EQ(reflector.program.Link().Reflector().SendFailures(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Reads, StampReflectMarks,
                         testing::Values(Case{"CaptureAll", "CAPTUREALL\r\nSTAMPREFLECT\r\n"},
                                         Case{"OneReadATick", "STAMPREFLECT\r\n"}),
                         [](const testing::TestParamInfo<Case>& param) {
                           return param.param.name;
                         });

// Echoes every datagram to 127.0.0.1:Port() back unmarked, keeping the TOS byte each came with.
class TosEchoPeer {
 public:
  TosEchoPeer() : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const int on = 1;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::setsockopt(fd_, IPPROTO_IP, IP_RECVTOS, &on, sizeof on) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~TosEchoPeer() {
    if (fd_ >= 0) ::close(fd_);
  }
  TosEchoPeer(const TosEchoPeer&) = delete;
  TosEchoPeer& operator=(const TosEchoPeer&) = delete;

  std::uint16_t Port() const { return port_; }
  const std::vector<int>& Seen() const { return seen_; }

  // Echoes what waits, without waiting.
  void Serve() {
    for (int i = 0; i < 1000; ++i) {
      std::array<char, 4096> buffer{};
      alignas(cmsghdr) std::array<char, 64> control{};
      sockaddr_in from{};
      iovec vector{buffer.data(), buffer.size()};
      msghdr message{};
      message.msg_name = &from;
      message.msg_namelen = sizeof from;
      message.msg_iov = &vector;
      message.msg_iovlen = 1;
      message.msg_control = control.data();
      message.msg_controllen = control.size();
      const ssize_t length = ::recvmsg(fd_, &message, MSG_DONTWAIT);
      if (length < 0) return;
      int tos = -1;
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TOS) {
          tos = *reinterpret_cast<const unsigned char*>(CMSG_DATA(c));
        }
      }
      seen_.push_back(tos);
      ::sendto(fd_, buffer.data(), static_cast<std::size_t>(length), 0,
               reinterpret_cast<sockaddr*>(&from), sizeof from);
    }
  }

 private:
  int fd_;
  std::uint16_t port_ = 0;
  std::vector<int> seen_;
};

TEST(LinkTestDscp, ProbesLeaveWithTheBoxsDscpAndTheFinishedTestSaysWhatCameBack) {
  TosEchoPeer peer;
  ASSERT_NE(peer.Port(), 0);
  ProgramCopy client(testing_support::ClientFile(peer.Port(), kInterval), "LTDSCP\t 46 \r\n");
  ASSERT_TRUE(client.started);
  linkui::LinkTestWindow& window = client.program.Link().Window();
  client.driver.System().Activate(client.program.App().Main().Window());
  client.driver.Alt('k');
  client.driver.MenuKey('t');
  EXPECT_EQ(window.DscpBox().Text(), "46") << "EX.dat's LTDSCP";
  window.DscpBox().SetText("64");
  client.driver.Alt('s');
  EXPECT_FALSE(client.program.Link().Tester().Busy());
  EXPECT_EQ(window.StatusLabel().Caption(), "DSCP must be 0 to 63.");
  window.DscpBox().SetText("46");
  window.Box(linkui::ProbeBox::kRate).SetText("500");
  window.Box(linkui::ProbeBox::kCount).SetText("20");
  window.Box(linkui::ProbeBox::kTimeout).SetText("500");
  client.driver.Alt('s');
  ASSERT_TRUE(client.program.Link().Tester().Busy()) << window.StatusLabel().Caption();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (client.program.Link().Tester().Busy() && std::chrono::steady_clock::now() < end) {
    client.driver.Advance(1);
    peer.Serve();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  client.driver.Advance(2 * kInterval);
  ASSERT_FALSE(client.program.Link().Tester().Busy());
  ASSERT_EQ(peer.Seen().size(), 20u);
  for (const int tos : peer.Seen()) EXPECT_EQ(tos, 46 << 2);
  EXPECT_EQ(client.program.Link().Tester().Snapshot().received, 20u);
  EXPECT_EQ(window.StatusLabel().Caption(),
            "Finished: probes to 127.0.0.1:" + std::to_string(peer.Port()) +
                ". DSCP: sent EF (46), came back with 0 (CS0).");
  EXPECT_EQ(client.ExFile(),
            "LTRATE\t 500 \r\nLTCOUNT\t 20 \r\nLTTIMEOUT\t 500 \r\nLTDSCP\t 46 \r\n");
  // Back to 0: nothing of the DSCP is written.
  window.DscpBox().SetText("0");
  client.driver.Alt('s');
  ASSERT_TRUE(client.program.Link().Tester().Busy()) << window.StatusLabel().Caption();
  client.program.Link().Tester().Abort();
  EXPECT_EQ(client.ExFile(), "LTRATE\t 500 \r\nLTCOUNT\t 20 \r\nLTTIMEOUT\t 500 \r\n");
}

}  // namespace
}  // namespace app
