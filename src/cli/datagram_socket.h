#pragma once
// A UDP socket of pellow-cli's own (send, listen, probe) on the Winsock layer, as the endpoint's
// is: non-blocking, bound when asked to, with the Winsock codes and texts of its failures.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/checked.h"
#include "platform/winsock/winsock.h"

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
  winsock::sockaddr_in from{};
};

class DatagramSocket {
 public:
  // A socket bound to address and port when port is not 0 or address is not INADDR_ANY, else
  // left for the first send to bind; or the text of the call that failed. Winsock must be
  // started.
  static Checked<std::shared_ptr<DatagramSocket>> Open(winsock::Winsock& sockets,
                                                       winsock::u_long address,
                                                       winsock::u_short port);
  ~DatagramSocket();
  DatagramSocket(const DatagramSocket&) = delete;
  DatagramSocket& operator=(const DatagramSocket&) = delete;

  // 0 once sent whole, else the Winsock code.
  int SendTo(const winsock::sockaddr_in& to, std::string_view bytes);

  // The datagram waiting, without waiting: nothing when none is (code 0) or the read failed
  // (the Winsock code in code).
  std::optional<ReceivedDatagram> Receive(int& code);

  winsock::SOCKET Handle() const { return socket_; }
  // The descriptor to wait on for something to read.
  int Descriptor() const;

 private:
  DatagramSocket(winsock::Winsock& sockets, winsock::SOCKET socket)
      : sockets_(&sockets), socket_(socket) {}

  winsock::Winsock* sockets_;
  winsock::SOCKET socket_;
  std::string buffer_ = std::string(65536, '\0');
};

}  // namespace cli
