#pragma once
// The program's one UDP socket: started from the UDP settings as a server (bound to the port
// on every local address, answering whoever sent last) or a client (sending to the configured
// peer), polled without waiting, and sent on. Every send and receive leaves its outcome in
// LastResult: a byte count, or a Winsock error code (10000 and above). The endpoint knows no
// window: a start says what it started, and the window that shows the endpoint applies that.
//
// IPv4 unicast unless the reach settings ask for more: broadcast, a multicast group, or one
// dual-stack IPv6 socket (see reach_settings.h).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/result/result.h"
#include "platform/winsock/winsock.h"
#include "udp/net_address.h"
#include "udp/reach_options.h"
#include "udp/reach_settings.h"
#include "udp/this_host_lookup.h"
#include "udp/udp_settings.h"

namespace udp {

inline constexpr std::uint16_t kWinsockVersion = 257;  // 1.1: major in the low byte
inline constexpr std::int32_t kDefaultPort = 12345;
inline constexpr const char* kDefaultPeer = "127.0.0.1";
inline constexpr int kReceiveBufferSize = 2048;

// Codes from here up are Winsock errors; anything below is a byte count.
inline bool IsWinsockError(std::int32_t lastResult) { return lastResult >= winsock::WSABASEERR; }

// What one send to an address did: the byte count sent, or a kSocket failure whose systemError is
// the Winsock code. Kept apart because a datagram of 10000 bytes or more has a count that reads as
// a code.
using SendResult = result::Result<std::size_t>;
// The failure of a send with this Winsock code; its text is the code's number.
inline SendResult SendFailed(std::int32_t code) {
  return SendResult::Fail(std::to_string(code), code, result::FailureKind::kSocket);
}
// 0 for a send that went, else its Winsock code: the form a sent row of the log keeps.
inline std::int32_t SendCode(const SendResult& sent) {
  return sent.Ok() ? 0 : static_cast<std::int32_t>(sent.SystemError());
}

// The role a start left the endpoint in; kNone when UDP is disabled or the start failed.
enum class UdpRole { kNone, kServer, kClient };

// What a start did.
struct UdpStarted {
  // Success when the socket is open or UDP is disabled; else the failure, its text the status
  // message for the operator and its system error the Winsock code behind it (0 when none).
  result::Result<> status;
  UdpRole role = UdpRole::kNone;
  // The poll timer's interval in milliseconds; 0: no timer (not running, or TxInterval not
  // positive).
  std::int32_t interval = 0;
};

// How the answer of this host's lookup comes back when it runs on another thread: `post` hands
// work to the thread that runs the endpoint (a window system's posted events), and `thisIpKnown`
// runs there once ThisIp has its answer.
struct LookupHandoff {
  PostToCaller post;
  std::function<void()> thisIpKnown;
};

class UdpEndpoint {
 public:
  // Without a handoff, a start looks this host up before it returns.
  explicit UdpEndpoint(winsock::Winsock& sockets, LookupHandoff handoff = {});
  UdpEndpoint(const UdpEndpoint&) = delete;
  UdpEndpoint& operator=(const UdpEndpoint&) = delete;

  // Starts the endpoint from settings, filling in the defaults (a Port whose low 16 bits are 0
  // becomes 12345, a client's empty ExtIp "127.0.0.1", or the group when there is one) in
  // settings. Every failure has cleaned up Winsock again. With an empty MyIp and a handoff, this
  // host's address is looked up on another thread: the start does not wait for it,
  // ThisIpPending() holds until it is known, and a later start or cleanup discards an answer
  // still pending. With reach settings: a group that cannot be joined fails the start as a bind
  // does ("UDP Host Socket Failed to Join " + group + ":" CR + why); an ExtIp that is not an
  // address leaves the client without a peer, so that its sends fail.
  [[nodiscard]] UdpStarted UdpStart(UdpSettings& settings, const ReachSettings& reach = {});

  // One receive that never waits. Returns the datagram's bytes (empty when nothing was
  // received); the sender becomes the peer of the next send, except for a client that
  // broadcasts or sends to a group: it keeps sending there.
  std::string UdpReceive();

  // Sends the text's bytes, nothing added, as one datagram to the peer. An empty text goes out as
  // a datagram of 0 bytes.
  void UdpSend(const std::string& text);

  // Leaves the joined group and ends the use of Winsock, which also releases the socket, and
  // discards a lookup still pending; harmless when nothing was started.
  void WSACleanup();

  // --- For readers and senders beside the endpoint's own (capture all, an echo, a probe) -------
  // The socket of the last start that created one; stale once Winsock is cleaned up.
  winsock::SOCKET Socket() const { return udpSocket_; }
  // A datagram of `length` bytes read from the socket by someone else counts as UdpReceive's own:
  // LastResult becomes its length and its sender the peer of the next send (unless this is a
  // client that keeps its broadcast or group peer).
  void AdoptReceived(const NetAddress& sender, std::int32_t length);
  // Someone else saw the socket's queue empty: LastResult becomes what UdpReceive would have
  // left, WSAEWOULDBLOCK.
  void AdoptNothingWaiting();
  // Sends the bytes as one datagram to `to`, not to the peer: the count sent or the Winsock code,
  // apart. LastResult and LastSendCode stay as they were.
  SendResult SendTo(const NetAddress& to, std::string_view bytes);
  // The same with this TOS byte (DSCP and ECN) on this datagram alone: the socket's own marking
  // is set for the send and put back after it. A marking the system refuses leaves the datagram
  // unsent, with the Winsock code.
  SendResult SendTo(const NetAddress& to, std::string_view bytes, std::uint8_t tos);
  // Many datagrams to `to` in as few system calls as go (Winsock::SendToMany): how many went,
  // from the first; code is 0 when all did, else the Winsock code of the one after them, as
  // SendTo would have given it.
  std::size_t SendMany(const NetAddress& to, std::span<const std::string_view> datagrams,
                       std::int32_t& code);

  std::int32_t LastResult() const { return lastResult_; }
  // 0 when the last UdpSend went, else its Winsock code: LastResult alone cannot tell a count of
  // 10000 bytes or more from a code.
  std::int32_t LastSendCode() const { return lastSendCode_; }
  // The address text shown for this host; empty until the first start that creates a socket,
  // and while its lookup is pending or after it was discarded.
  const std::string& ThisIp() const { return thisIp_; }
  // This host's lookup runs and ThisIp waits for its answer.
  bool ThisIpPending() const { return lookup_.Pending(); }
  // The IPv4 records of the address bound to and the peer (all zero for IPv6 ones).
  winsock::sockaddr_in LocalAddr() const;
  winsock::sockaddr_in PeerAddr() const;
  // The same of either family.
  NetAddress Local() const;
  NetAddress Peer() const;
  // The sender of the last datagram received, whether or not it became the peer; nothing before
  // the first.
  const std::optional<NetAddress>& LastSender() const { return lastSender_; }

  // What the last successful start switched on: the broadcast permission, and the group a
  // server joined.
  bool Broadcasting() const { return broadcasting_; }
  std::optional<NetAddress> JoinedGroup() const;
  // Whether the last successful start opened the dual-stack IPv6 socket.
  bool DualStack() const { return dualStack_; }
  // The interface the joined group was asked for, as MCASTIF gave it (empty: the system's
  // choice).
  const std::string& JoinedInterface() const { return joinedInterface_; }
  // The group the last start failed to join and the Winsock code why; nothing when the last
  // start joined no group or did not get that far.
  struct JoinFailure {
    std::string group;
    int code = 0;
  };
  const std::optional<JoinFailure>& FailedJoin() const { return failedJoin_; }

 private:
  UdpStarted Fail(std::string message, int code = 0);
  UdpStarted FailWith(const std::string& what, int code);
  // Binds the server and joins its group; nothing on success, else the failed start.
  std::optional<UdpStarted> StartServer(const ReachSettings& reach);
  // Takes the peer from ExtIp and sets what group datagrams carry; nothing on success.
  std::optional<UdpStarted> StartClient(UdpSettings& settings, const ReachSettings& reach);
  // The peer record in the family of the socket being started (a restart may change it).
  void FitPeerToFamily();
  void LeaveGroup();
  // The address as the socket's family takes it: IPv4 mapped for a dual-stack socket, a mapped
  // one unmapped for an IPv4 socket; nothing for an IPv6 address on an IPv4 socket.
  std::optional<NetAddress> InSocketFamily(const NetAddress& address) const;
  int RecordLength() const;
  void DiscardLookup();

  winsock::Winsock* sockets_;
  winsock::SOCKET udpSocket_ = 0;
  int family_ = winsock::AF_INET;
  winsock::sockaddr_storage localRecord_{};
  winsock::sockaddr_storage peerRecord_{};
  std::optional<NetAddress> lastSender_;
  std::optional<Membership> joined_;
  std::string joinedInterface_;
  std::optional<JoinFailure> failedJoin_;
  bool broadcasting_ = false;
  bool dualStack_ = false;
  // A client that broadcasts or sends to a group keeps its peer when replies come.
  bool keepPeer_ = false;
  std::string thisIp_;
  std::int32_t lastResult_ = 0;
  std::int32_t lastSendCode_ = 0;
  std::function<void()> thisIpKnown_;
  ThisHostLookup lookup_;  // last: it goes first, before what its answer touches
};

}  // namespace udp
