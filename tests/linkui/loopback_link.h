#pragma once
// The link subsystem's endpoint for tests: a socket of its own on 127.0.0.1 that reads every
// datagram waiting whenever asked (as capture all does) and hands it to a LinkRole; and a plain
// echo peer on a thread of its own that may drop every k-th datagram.

#include <arpa/inet.h>
#include <linux/sock_diag.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "linktest/loopback_socket.h"
#include "linkui/link_role.h"
#include "session/endpoint_link.h"

namespace testing_support {

inline udp::NetAddress LoopbackAt(std::uint16_t port) {
  return udp::NetAddress::Ipv4(htonl(INADDR_LOOPBACK), port);
}

class LoopbackLink : public session::EndpointLink {
 public:
  linkui::LinkRole* role = nullptr;  // where reads go
  std::optional<udp::NetAddress> peer;
  std::string refusal = "This server has heard from no one yet.";
  bool captureAll = false;
  int captureSwitches = 0;
  linktest::Nanos readDelay = 0;
  std::vector<std::string> sent;  // every datagram sent, in order
  std::vector<udp::NetAddress> sentTo;

  std::uint16_t Port() const { return socket_.Port(); }
  LoopbackSocket& Socket() { return socket_; }

  session::PeerChoice TestPeer() override {
    return peer ? session::PeerChoice{peer, {}} : session::PeerChoice{std::nullopt, refusal};
  }
  bool SendTo(const udp::NetAddress& to, std::span<const char> bytes) override {
    sent.emplace_back(bytes.begin(), bytes.end());
    sentTo.push_back(to);
    sockaddr_in address = LoopbackSocket::Address(to.Port());
    address.sin_addr.s_addr = static_cast<in_addr_t>(to.Ipv4Address().value_or(0));
    return socket_.SendTo(address, bytes);
  }
  void ReadWaiting() override {
    socket_.ReceiveAll(
        [&](std::span<const char> bytes, const sockaddr_in& from, linktest::Nanos arrival) {
          if (role != nullptr) {
            role->DatagramRead(udp::NetAddress::Ipv4(from.sin_addr.s_addr, ntohs(from.sin_port)),
                               bytes, arrival, capture::ArrivalMarks{});
          }
        });
  }
  bool CaptureAll() const override { return captureAll; }
  void SetCaptureAll(bool on) override {
    if (on != captureAll) ++captureSwitches;
    captureAll = on;
  }
  linktest::Nanos ReadDelay() const override { return readDelay; }
  // The kernel's own count for the socket (SO_MEMINFO), as the endpoint reads it.
  std::uint64_t SystemDropped() override {
    std::uint32_t memory[SK_MEMINFO_VARS] = {};
    socklen_t length = sizeof memory;
    if (::getsockopt(socket_.Descriptor(), SOL_SOCKET, SO_MEMINFO, memory, &length) != 0) return 0;
    return memory[SK_MEMINFO_DROPS];
  }

 private:
  LoopbackSocket socket_;
};

// Echoes every datagram back to its sender at once, but every dropEvery-th (counted from 1).
class EchoPeerThread {
 public:
  explicit EchoPeerThread(std::uint64_t dropEvery = 0)
      : dropEvery_(dropEvery), thread_([this] { Serve(); }) {}
  ~EchoPeerThread() {
    stop_ = true;
    thread_.join();
  }
  EchoPeerThread(const EchoPeerThread&) = delete;
  EchoPeerThread& operator=(const EchoPeerThread&) = delete;

  std::uint16_t Port() const { return socket_.Port(); }
  std::uint64_t Heard() const { return heard_; }
  // Sends bytes to a port from this peer's socket (a foreign datagram, say).
  void SendTo(std::uint16_t port, const std::string& bytes) { socket_.SendTo(port, bytes); }

 private:
  void Serve() {
    while (!stop_) {
      socket_.WaitUntil(linktest::MonotonicNow() + 5 * linktest::kMillisecond);
      socket_.ReceiveAll(
          [&](std::span<const char> bytes, const sockaddr_in& from, linktest::Nanos) {
            const std::uint64_t n = ++heard_;
            if (dropEvery_ != 0 && n % dropEvery_ == 0) return;
            socket_.SendTo(from, bytes);
          });
    }
  }

  std::uint64_t dropEvery_;
  std::atomic<std::uint64_t> heard_{0};
  std::atomic<bool> stop_{false};
  LoopbackSocket socket_;
  std::thread thread_;
};

}  // namespace testing_support
