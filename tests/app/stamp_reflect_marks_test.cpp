// The running program's STAMP reflector role (Link > Reflect STAMP) on real loopback sockets: its
// answer carries the TTL the probe arrived with and leaves with the probe's TOS byte (its DSCP),
// read by a sender the test writes itself; with capture all and with one read a tick.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "app/program.h"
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

}  // namespace
}  // namespace app
