#pragma once
// The endpoint's traffic: every datagram the endpoint reads or sends passes through here and
// becomes a row of the traffic log, from start-up on, whether or not the log's window is open.
// The main window, and whatever else answers or probes the peer (an echo, a link test), read and
// send through this one object, so the log sees everything and they see what was read.
//
// Reading on a tick, two ways:
// - one read per tick (capture all off): exactly the endpoint's own UdpReceive, the datagram
//   looked at first so that its row has the kernel's receive time, and a datagram too long to
//   receive has its real length;
// - capture all: the capture reader's thread reads every datagram waiting while the poll timer
//   runs; the tick takes all read since, shows the newest and adopts its sender as the peer, as
//   the endpoint's own read would have.
// What counts as received is the same both ways: up to 2048 bytes whole; a longer datagram is a
// row "too long, dropped" and counts for nothing else.
//
// Observers hear of every row as it is added, on the GUI's thread. They may send from inside
// (an echo answers each datagram at once); the row they were handed is valid until they do.
//
// With capture all, an answerer (the echo role) may answer on the reader's thread instead, as
// datagrams are read: its answers are rows out, each right after its datagram's, and observers
// hear of them as sends.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "capture/capture_reader.h"
#include "capture/datagram_log.h"
#include "capture/traffic_figures.h"
#include "platform/winsock/winsock.h"
#include "udp/net_address.h"
#include "udp/udp_endpoint.h"

namespace session {

class TrafficObserver {
 public:
  virtual ~TrafficObserver() = default;
  // A datagram read: received whole (status ok) or dropped as too long.
  virtual void DatagramRead(const capture::LoggedDatagram& row) { static_cast<void>(row); }
  // A datagram sent, or a send that failed (status failed, with its Winsock code).
  virtual void DatagramSent(const capture::LoggedDatagram& row) { static_cast<void>(row); }
  // The endpoint started (what the start did), and its socket is about to go (a restart, a
  // cleanup, the exit; told once per start, after the last datagram read).
  virtual void EndpointStarted(const udp::UdpStarted& started) { static_cast<void>(started); }
  virtual void EndpointStopping() {}
};

// What one tick read.
struct TickReading {
  // Datagrams received whole since the tick before: what the receive count grows by. At most 1
  // with capture all off.
  std::uint64_t received = 0;
  // The newest of them, which the tick shows.
  std::string newest;
};

class Traffic {
 public:
  Traffic(winsock::Winsock& sockets, udp::UdpEndpoint& endpoint);
  ~Traffic();
  Traffic(const Traffic&) = delete;
  Traffic& operator=(const Traffic&) = delete;

  capture::DatagramLog& Log() { return log_; }
  const capture::DatagramLog& Log() const { return log_; }
  // What is counted of every row as it is logged, from start-up (or the log's last Clear):
  // the per-peer figures and the rates over time, beyond what the ring keeps.
  const capture::TrafficFigures& Figures() const { return figures_; }

  // --- The endpoint's life ---------------------------------------------------------------------
  // After every UdpStart: rows get their arrival details from this socket on; with capture all,
  // the reader starts on it and reads while the start's poll timer runs.
  void EndpointStarted(const udp::UdpStarted& started);
  // Before the endpoint's socket goes (WSACleanup, a restart, the exit): the reader stops, and
  // what it read is logged and waits for the next tick.
  void EndpointStopping();

  // --- Reading and sending ---------------------------------------------------------------------
  // The read of one tick.
  TickReading Receive();
  // What capture all has read so far goes to the log and the observers now, rather than at the
  // next tick (which still shows and counts it); for those that answer at once, an echo or a
  // link test. Without the reader, and inside an observer, nothing happens.
  void ReadWaiting();
  // While the capture-all reader is there: a descriptor that polls readable once it has read
  // something ReadWaiting would hand over (for a front end that waits in poll, not on a timer);
  // -1 without the reader.
  int ReadyDescriptor() const;
  // The endpoint's own send to its peer (the Send button, the automatic line): LastResult as
  // UdpSend leaves it, and a row either way.
  void Send(const std::string& text);
  // A send to another address (an echo to a datagram's sender, a probe): a row either way; the
  // endpoint's LastResult stays. Returns the byte count or the Winsock code, apart.
  udp::SendResult SendTo(udp::NetAddress to, std::string_view bytes);
  // The same with this TOS byte on this datagram alone (a STAMP reflector's answer).
  udp::SendResult SendTo(udp::NetAddress to, std::string_view bytes, std::uint8_t tos);
  // Many datagrams to one address in as few system calls as go (a sending at a rate): a row for
  // each one sent and for the one that failed, with its code, as SendTo gives them. Returns how
  // many went, from the first; code is 0 or the Winsock code of the one after them. The bytes
  // are the caller's own, not rows of the log.
  std::size_t SendBatch(const udp::NetAddress& to, std::span<const std::string_view> datagrams,
                        std::int32_t& code);

  // --- Capture all -----------------------------------------------------------------------------
  bool CaptureAll() const { return captureAll_; }
  // Switching on starts the reader at once on a running endpoint; switching off stops it, and
  // the next tick reads one datagram again. Nothing read is lost either way.
  void SetCaptureAll(bool on);
  // True while the capture-all reader is there (capture all on and a socket to read).
  bool CaptureReaderRunning() const { return reader_ != nullptr; }
  // The Winsock code of the last reader that could not be started; 0 when none failed.
  int CaptureStartError() const { return captureStartError_; }
  // The receive buffer the reader's socket was granted; 0 without a reader.
  int ReceiveBufferBytes() const;

  // How many rows the log keeps (brought within the log's range).
  void SetRowsKept(std::size_t rows);

  // Brings the log's count of datagrams the system dropped up to the socket's (at every tick,
  // and before the log's status line shows it); nothing without a socket.
  void ReadSystemDrops();

  void AddObserver(TrafficObserver* observer);
  // Hears of each row before those already added: a front end that records every row before the
  // echo role answers it. Not while observers are being told.
  void AddFirstObserver(TrafficObserver* observer);
  void RemoveObserver(TrafficObserver* observer);

  // The address a datagram to peer leaves from (port 0 before a client's first send), kept per
  // peer; the null address while the socket is closed.
  udp::NetAddress LocalToward(const udp::NetAddress& peer);

  // --- Answering on the reader -----------------------------------------------------------------
  // While an answerer is set and not held, the capture-all reader offers it every datagram
  // received whole as it reads it (capture::ReadAnswerer). A switch (set, clear, hold, release)
  // stops the reader at once, so the answerer before is called no more; what was read before is
  // handed to the observers as it was read, and the reader goes on under the new one. Inside an
  // observer the switch completes at the next drain (the datagrams wait on the socket meanwhile).
  void SetReadAnswerer(capture::ReadAnswerer* answerer);
  // The answerer is about to go (its owner's end): taken off the reader at once, with nothing
  // handed on (the observers may be going too).
  void ReleaseReadAnswerer(capture::ReadAnswerer* answerer);
  // Held, nothing is answered on the reader (a link test of this copy: its echoes are its own).
  void HoldReadAnswers(bool held);
  // The rows being handed to observers now, and what is read from now on, were offered to the
  // answerer on the reader: what answers them has answered them already.
  bool ReaderAnswers() const { return installed_ != nullptr; }

 private:
  void StartReader();
  void StopReader();
  // Moves what the reader read into the log and into the reading the next tick takes, and
  // completes a switch of the answerer that waits.
  void DrainReader();
  void DrainOnce();
  // Puts the answerer wanted on the reader (see SetReadAnswerer).
  void FollowAnswerer();
  TickReading ReadOnce();
  // The row's sequence goes to every observer.
  void TellRead(std::uint64_t first, std::uint64_t end);
  void TellSent(std::uint64_t sequence);
  template <class Tell>
  void TellEndpoint(Tell&& tell);
  udp::NetAddress PeerNow() const;
  udp::SendResult SendMarked(const udp::NetAddress& to, std::string_view bytes,
                             std::optional<std::uint8_t> tos);
  // code is 0 for a datagram that went, else its Winsock code.
  void LogSend(std::int64_t timeNs, std::string_view bytes, const udp::NetAddress& peer,
               std::int32_t code);

  winsock::Winsock* sockets_;
  udp::UdpEndpoint* endpoint_;
  capture::TrafficFigures figures_;  // before the log, which tells it of every row
  capture::DatagramLog log_;
  bool captureAll_ = false;
  bool socketOpen_ = false;  // a start created the socket, and nothing has released it since
  bool timerRuns_ = false;   // the start's poll timer runs: reading is allowed
  std::unique_ptr<capture::CaptureReader> reader_;
  int captureStartError_ = 0;
  TickReading pending_;
  int notifying_ = 0;  // observers are being told: no drain may run inside
  std::vector<TrafficObserver*> observers_;
  // The address sends to a peer leave from, per peer: found once, as routes seldom change.
  std::unordered_map<udp::NetAddress, udp::NetAddress, capture::NetAddressHash> localToward_;
  std::string sendCopy_;  // the bytes of a send, held while the log takes its row
  capture::ReadAnswerer* answerer_ = nullptr;  // as set
  bool answersHeld_ = false;
  capture::ReadAnswerer* installed_ = nullptr;  // on the reader, for what it read so far
  bool switchPending_ = false;  // the reader stopped inside an observer, for a switch
};

}  // namespace session
