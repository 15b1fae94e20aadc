/*
 * Offers two ways to read datagrams on a tick behind one interface, each handing rows to a
 * callback. OneRead takes a single datagram through the endpoint and fills in its details from a
 * look beforehand. EveryRead drains what a capture reader has gathered into a log and shows the
 * new rows. Both keep a plain pointer to the endpoint, which must outlive them.
 */
#include "cli/tick_reads.h"

#include <algorithm>
#include <optional>
#include <string>

#include "app/udp_tick.h"
#include "capture/capture_reader.h"
#include "capture/datagram_log.h"
#include "capture/endpoint_details.h"
#include "cli/datagram_socket.h"
#include "cli/host_address.h"

namespace cli {

namespace {

class OneRead : public TickReads {
 public:
  OneRead(winsock::Winsock& sockets, udp::UdpEndpoint& endpoint)
      : sockets_(&sockets), endpoint_(&endpoint) {
    capture::EnableArrivalDetails(sockets, endpoint.Socket());
  }

  void Read(const Show& show) override {
    // The look must come before the read, which takes the datagram off the socket along with its
    // arrival time and local address.
    const std::optional<capture::WaitingDatagram> waiting =
        capture::PeekWaitingDatagram(*sockets_, endpoint_->Socket());
    const std::optional<std::string> received = app::ReceiveForTick(*endpoint_);
    // Nothing received although an oversized datagram was waiting: it is shown as kTooLong, with
    // sender, length and bytes from the look.
    const bool dropped = !received && waiting && waiting->length > capture::kLargestReceived;
    if (!received && !dropped) return;
    // The endpoint's read names the sender; the look before it tells when and where it came.
    const udp::NetAddress peer = received ? PeerOf(endpoint_->PeerAddr()) : waiting->sender;
    const udp::NetAddress local = waiting ? waiting->local : PeerOf(endpoint_->LocalAddr());
    capture::LoggedDatagram row;
    row.timeNs = waiting ? waiting->timeNs : capture::WallClockNow();
    row.length = received ? static_cast<std::uint32_t>(received->size()) : waiting->length;
    row.status = received ? capture::RowStatus::kOk : capture::RowStatus::kTooLong;
    row.peer = &peer;
    row.local = &local;
    row.bytes = received ? std::string_view(*received) : std::string_view(waiting->bytes);
    show(row);
  }

 private:
  winsock::Winsock* sockets_;
  udp::UdpEndpoint* endpoint_;
};

class EveryRead : public TickReads {
 public:
  EveryRead(std::unique_ptr<capture::DatagramLog> log,
            std::unique_ptr<capture::CaptureReader> reader, udp::UdpEndpoint& endpoint)
      : log_(std::move(log)), reader_(std::move(reader)), endpoint_(&endpoint) {
    reader_->SetRunning(true);
  }

  void Read(const Show& show) override {
    const capture::TickReport report = app::DrainForTick(*reader_, *log_, *endpoint_);
    unprinted_ += report.unlogged;
    // The log may already have let go of the tick's first rows: if the report covers 10 up to 20
    // but the log now begins at 14, rows 14 to 19 are shown.
    for (std::uint64_t s = std::max(report.firstSequence, log_->FirstSequence());
         s < report.endSequence; ++s) {
      if (show(log_->Row(s))) return;
    }
  }

  // Hands over the count and sets it to zero, so that no datagram is reported twice.
  std::uint64_t TakeUnprinted() override { return std::exchange(unprinted_, 0); }

 private:
  std::unique_ptr<capture::DatagramLog> log_;
  std::unique_ptr<capture::CaptureReader> reader_;
  udp::UdpEndpoint* endpoint_;
  std::uint64_t unprinted_ = 0;
};

}  // namespace

std::unique_ptr<TickReads> OneDatagramATick(winsock::Winsock& sockets, udp::UdpEndpoint& endpoint) {
  return std::make_unique<OneRead>(sockets, endpoint);
}

Checked<std::shared_ptr<TickReads>> EveryDatagramATick(winsock::Winsock& sockets,
                                                       udp::UdpEndpoint& endpoint,
                                                       std::int32_t rowsKept) {
  // A negative setting becomes 0 before the cast, which would otherwise turn it into a huge size.
  // The reader's backlog limit is then taken from the log's own figure.
  auto log =
      std::make_unique<capture::DatagramLog>(static_cast<std::size_t>(std::max(rowsKept, 0)));
  capture::CaptureOptions options;
  options.backlogLimit = log->RowsKept();
  int error = 0;
  std::unique_ptr<capture::CaptureReader> reader =
      capture::CaptureReader::Start(sockets, endpoint.Socket(), options, error);
  if (!reader) {
    return Checked<std::shared_ptr<TickReads>>::Fail(
        SocketFailureText("the capture reader", error));
  }
  return std::shared_ptr<TickReads>(
      std::make_shared<EveryRead>(std::move(log), std::move(reader), endpoint));
}

}  // namespace cli
