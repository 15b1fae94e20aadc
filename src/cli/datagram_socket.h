#pragma once
// A UDP socket of pellow-cli's own (send, listen, probe) on the Winsock layer, as the endpoint's
// is: non-blocking, bound when asked to, with the Winsock codes and texts of its failures. IPv4,
// or one dual-stack IPv6 socket for both families; with the reach options it may broadcast, join
// a multicast group, and set what its group datagrams carry.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/checked.h"
#include "platform/winsock/winsock.h"
#include "udp/net_address.h"
#include "udp/reach_options.h"
#include "udp/reach_settings.h"

namespace cli {

// Winsock started for as long as it lives.
class WinsockSession {
 public:
  explicit WinsockSession(winsock::Winsock& sockets);
  ~WinsockSession();
  WinsockSession(const WinsockSession&) = delete;
  WinsockSession& operator=(const WinsockSession&) = delete;

  // 0, or the code WSAStartup failed with.
  int StartupError() const { return startupError_; }

 private:
  winsock::Winsock* sockets_;
  int startupError_;
};

// "bind to 0.0.0.0:5000 failed: Address already in use." and its like.
std::string SocketFailureText(std::string_view what, int code);

struct ReceivedDatagram {
  std::string bytes;
  udp::NetAddress from;  // an IPv4 sender of a dual-stack socket as its IPv4 address
};

class DatagramSocket {
 public:
  // A socket bound to local when its port is not 0 or its address is not the any address, else
  // left for the first send to bind; or the text of the call that failed. reach.Ipv6 makes it a
  // dual-stack IPv6 socket, reach.Broadcast lets it send to a broadcast address. Winsock must be
  // started.
  static Checked<std::shared_ptr<DatagramSocket>> Open(winsock::Winsock& sockets,
                                                       const udp::NetAddress& local,
                                                       const udp::ReachSettings& reach = {});
  // A sender's socket (send, probe) toward target, bound to fromPort when it is not 0: the
  // dual-stack one for an IPv6 target, and for a multicast target with reach's TTL, loop and
  // interface.
  static Checked<std::shared_ptr<DatagramSocket>> OpenToward(winsock::Winsock& sockets,
                                                             const udp::NetAddress& target,
                                                             std::uint16_t fromPort,
                                                             udp::ReachSettings reach);
  ~DatagramSocket();
  DatagramSocket(const DatagramSocket&) = delete;
  DatagramSocket& operator=(const DatagramSocket&) = delete;

  // Joins reach's group (on reach's interface); the text of the failure, worded as the program
  // words it ("join 239.1.2.3 failed: Can't assign requested address."). Left when it closes.
  [[nodiscard]] Checked<bool> Join(const udp::ReachSettings& reach);
  // What datagrams to group carry: reach's TTL, loop and interface; the text of the failure.
  [[nodiscard]] Checked<bool> SetGroupOptions(const udp::NetAddress& group,
                                              const udp::ReachSettings& reach);

  // 0 once sent whole, else the Winsock code. An IPv4 address goes to a dual-stack socket
  // mapped.
  int SendTo(const udp::NetAddress& to, std::string_view bytes);

  // The datagram waiting, without waiting: nothing when none is (code 0) or the read failed
  // (the Winsock code in code).
  std::optional<ReceivedDatagram> Receive(int& code);

  winsock::SOCKET Handle() const { return socket_; }
  // The descriptor to wait on for something to read.
  int Descriptor() const;
  bool DualStack() const { return family_ == winsock::AF_INET6; }

 private:
  DatagramSocket(winsock::Winsock& sockets, winsock::SOCKET socket, int family)
      : sockets_(&sockets), socket_(socket), family_(family) {}

  // The address as this socket's family takes it: mapped for a dual-stack socket.
  udp::NetAddress InFamily(const udp::NetAddress& address) const;

  winsock::Winsock* sockets_;
  winsock::SOCKET socket_;
  int family_;
  std::optional<udp::Membership> joined_;
  std::string buffer_ = std::string(65536, '\0');
};

}  // namespace cli
