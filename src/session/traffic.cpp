#include "session/traffic.h"

#include <algorithm>
#include <utility>

#include "capture/endpoint_details.h"

namespace session {
namespace {

// Peers whose local address is remembered; past this many (an echo answering a flood from ever
// new ports) the memory starts afresh.
constexpr std::size_t kRememberedPeers = 1024;

class Notifying {
 public:
  explicit Notifying(int& depth) : depth_(depth) { ++depth_; }
  ~Notifying() { --depth_; }
  Notifying(const Notifying&) = delete;
  Notifying& operator=(const Notifying&) = delete;

 private:
  int& depth_;
};

void AddReading(TickReading& into, TickReading&& more) {
  if (more.received == 0) return;
  into.received += more.received;
  into.newest = std::move(more.newest);
}

}  // namespace

Traffic::Traffic(winsock::Winsock& sockets, udp::UdpEndpoint& endpoint)
    : sockets_(&sockets), endpoint_(&endpoint) {
  log_.SetWatcher(&figures_);
}

Traffic::~Traffic() = default;

// --- The endpoint's life -------------------------------------------------------------------------

void Traffic::EndpointStarted(const udp::UdpStarted& started) {
  StopReader();
  localToward_.clear();
  socketOpen_ = started.role != udp::UdpRole::kNone;
  timerRuns_ = socketOpen_ && started.interval > 0;
  if (socketOpen_) {
    // The endpoint's own reads are unchanged by it; the datagram looked at before each gets its
    // receive time and the address it came to.
    static_cast<void>(capture::EnableArrivalDetails(*sockets_, endpoint_->Socket()));
    if (captureAll_) StartReader();
  }
  TellEndpoint([&](TrafficObserver& o) { o.EndpointStarted(started); });
  // An answerer told of the start may have paused the reader (to start afresh).
  if (switchPending_) FollowAnswerer();
}

void Traffic::EndpointStopping() {
  StopReader();
  const bool wasOpen = socketOpen_;
  socketOpen_ = false;
  timerRuns_ = false;
  if (wasOpen) TellEndpoint([](TrafficObserver& o) { o.EndpointStopping(); });
}

int Traffic::ReadyDescriptor() const { return reader_ ? reader_->ReadyDescriptor() : -1; }

void Traffic::ReadWaiting() {
  if (reader_ && notifying_ == 0) DrainReader();
}

void Traffic::StartReader() {
  if (reader_ || !socketOpen_) return;
  capture::CaptureOptions options;
  options.backlogLimit = log_.RowsKept();
  int error = 0;
  reader_ = capture::CaptureReader::Start(*sockets_, endpoint_->Socket(), options, error);
  captureStartError_ = reader_ ? 0 : error;
  if (!reader_) return;
  installed_ = answersHeld_ ? nullptr : answerer_;
  switchPending_ = false;
  reader_->SetAnswerer(installed_);
  reader_->SetRunning(timerRuns_);
}

void Traffic::StopReader() {
  if (!reader_) return;
  reader_->SetRunning(false);
  DrainOnce();
  reader_.reset();
  installed_ = nullptr;
  switchPending_ = false;
}

void Traffic::SetReadAnswerer(capture::ReadAnswerer* answerer) {
  answerer_ = answerer;
  FollowAnswerer();
}

void Traffic::ReleaseReadAnswerer(capture::ReadAnswerer* answerer) {
  if (answerer_ == answerer) answerer_ = nullptr;
  if (installed_ != answerer) return;
  if (reader_) reader_->SetAnswerer(nullptr);
  installed_ = nullptr;
}

void Traffic::HoldReadAnswers(bool held) {
  answersHeld_ = held;
  FollowAnswerer();
}

void Traffic::FollowAnswerer() {
  capture::ReadAnswerer* const wanted = answersHeld_ ? nullptr : answerer_;
  if (!reader_ || (wanted == installed_ && !switchPending_)) return;
  // Stopped first: from here on the one before answers nothing, and whatever it keeps is its
  // owner's again.
  reader_->SetRunning(false);
  if (notifying_ != 0) {
    switchPending_ = true;
    return;
  }
  // What the reader read so far goes on as it was read: answered or not, by the one before.
  DrainOnce();
  reader_->SetAnswerer(wanted);
  installed_ = wanted;
  switchPending_ = false;
  reader_->SetRunning(timerRuns_);
}

int Traffic::ReceiveBufferBytes() const { return reader_ ? reader_->ReceiveBufferBytes() : 0; }

// --- Reading -----------------------------------------------------------------------------------

void Traffic::DrainReader() {
  DrainOnce();
  if (switchPending_ && notifying_ == 0) FollowAnswerer();
}

void Traffic::DrainOnce() {
  if (!reader_) return;
  capture::TickReport report = reader_->Drain(log_);
  if (report.hasNewest) {
    endpoint_->AdoptReceived(report.newestSender,
                             static_cast<std::int32_t>(report.newestBytes.size()));
    AddReading(pending_, TickReading{report.received, std::move(report.newestBytes)});
  }
  TellRead(report.firstSequence, report.endSequence);
}

TickReading Traffic::Receive() {
  ReadSystemDrops();
  if (reader_) {
    if (notifying_ == 0) DrainReader();
    return std::exchange(pending_, {});
  }
  TickReading reading = std::exchange(pending_, {});
  AddReading(reading, ReadOnce());
  return reading;
}

TickReading Traffic::ReadOnce() {
  const winsock::SOCKET socket = endpoint_->Socket();
  // Looked at first, left for the endpoint's read: nothing else reads this socket meanwhile, so
  // the read takes this very datagram. The look is the tick's one receive call when nothing is
  // waiting (most ticks of an idle link): the read would find nothing either. One that comes
  // just after the look waits for the next tick, as one coming just after the read would.
  bool empty = false;
  std::optional<capture::WaitingDatagram> waiting =
      socketOpen_ ? capture::PeekWaitingDatagram(*sockets_, socket, &empty) : std::nullopt;
  if (empty) {
    endpoint_->AdoptNothingWaiting();
    return {};
  }
  std::string received = endpoint_->UdpReceive();
  const std::int32_t result = endpoint_->LastResult();
  if (result == winsock::WSAEMSGSIZE && waiting && waiting->length > capture::kLargestReceived) {
    const std::uint64_t sequence = log_.Append(capture::ReceivedRow(*waiting));
    TellRead(sequence, sequence + 1);
    return {};
  }
  if (udp::IsWinsockError(result)) return {};
  capture::NewDatagram row;
  if (waiting && waiting->length == received.size() && waiting->bytes == received) {
    row = capture::ReceivedRow(*waiting);
  } else {
    // It came between the look and the read: what the read itself tells.
    row.timeNs = capture::WallClockNow();
    row.length = static_cast<std::uint32_t>(received.size());
    row.peer = PeerNow();
    row.local = capture::LocalAddressToward(*sockets_, socket, row.peer);
  }
  row.bytes = received;
  const std::uint64_t sequence = log_.Append(row);
  TellRead(sequence, sequence + 1);
  return TickReading{1, std::move(received)};
}

// --- Sending -----------------------------------------------------------------------------------

void Traffic::Send(const std::string& text) {
  // Rows stay in the order of their times: what the reader has read so far goes in first.
  if (notifying_ == 0) DrainReader();
  const udp::NetAddress peer = PeerNow();
  const std::int64_t timeNs = capture::WallClockNow();
  endpoint_->UdpSend(text);
  LogSend(timeNs, text, peer, endpoint_->LastResult());
}

std::int32_t Traffic::SendTo(udp::NetAddress to, std::string_view bytes) {
  return SendMarked(to, bytes, std::nullopt);
}

std::int32_t Traffic::SendTo(udp::NetAddress to, std::string_view bytes, std::uint8_t tos) {
  return SendMarked(to, bytes, tos);
}

std::int32_t Traffic::SendMarked(const udp::NetAddress& to, std::string_view bytes,
                                 std::optional<std::uint8_t> tos) {
  if (notifying_ == 0) DrainReader();
  // The bytes may be a row of the log, which the row of this send may push out.
  sendCopy_.assign(bytes);
  const std::int64_t timeNs = capture::WallClockNow();
  const std::int32_t result =
      tos ? endpoint_->SendTo(to, sendCopy_, *tos) : endpoint_->SendTo(to, sendCopy_);
  LogSend(timeNs, sendCopy_, to, result);
  return result;
}

std::size_t Traffic::SendBatch(const udp::NetAddress& to,
                               std::span<const std::string_view> datagrams, std::int32_t& code) {
  if (notifying_ == 0) DrainReader();
  // One time for the batch: it leaves in one system call, or a few within microseconds.
  const std::int64_t timeNs = capture::WallClockNow();
  const std::size_t sent = endpoint_->SendMany(to, datagrams, code);
  const udp::NetAddress local = LocalToward(to);  // once it has sent: a client's port is known
  const auto logRow = [&](std::string_view bytes, std::int32_t result) {
    TellSent(log_.Append(capture::SentRow(timeNs, bytes, to, local, result)));
  };
  // A sent row says 0, not its byte count: a count of 10000 or more would read as a Winsock code.
  for (std::size_t i = 0; i < sent; ++i) logRow(datagrams[i], 0);
  if (code != 0 && sent < datagrams.size()) logRow(datagrams[sent], code);
  return sent;
}

void Traffic::LogSend(std::int64_t timeNs, std::string_view bytes, const udp::NetAddress& peer,
                      std::int32_t result) {
  const udp::NetAddress local = LocalToward(peer);
  const std::uint64_t sequence = log_.Append(capture::SentRow(timeNs, bytes, peer, local, result));
  TellSent(sequence);
}

udp::NetAddress Traffic::PeerNow() const { return endpoint_->Peer(); }

udp::NetAddress Traffic::LocalToward(const udp::NetAddress& peer) {
  if (!socketOpen_) return {};
  if (auto known = localToward_.find(peer); known != localToward_.end()) return known->second;
  const udp::NetAddress local = capture::LocalAddressToward(*sockets_, endpoint_->Socket(), peer);
  // A client's socket has its port only after its first send; until then it is asked again.
  if (local.Port() != 0) {
    if (localToward_.size() >= kRememberedPeers) localToward_.clear();
    localToward_.emplace(peer, local);
  }
  return local;
}

// --- Settings ----------------------------------------------------------------------------------

void Traffic::SetCaptureAll(bool on) {
  if (on == captureAll_) return;
  captureAll_ = on;
  if (on) {
    StartReader();
  } else {
    StopReader();
  }
}

void Traffic::ReadSystemDrops() {
  if (!socketOpen_) return;
  if (const auto drops = capture::SystemDropCount(*sockets_, endpoint_->Socket())) {
    log_.NoteSystemDrops(*drops);
  }
}

void Traffic::SetRowsKept(std::size_t rows) {
  log_.SetRowsKept(rows);
  if (reader_) reader_->SetBacklogLimit(log_.RowsKept());
}

// --- Observers ---------------------------------------------------------------------------------

void Traffic::AddObserver(TrafficObserver* observer) { observers_.push_back(observer); }

void Traffic::AddFirstObserver(TrafficObserver* observer) {
  observers_.insert(observers_.begin(), observer);
}

void Traffic::RemoveObserver(TrafficObserver* observer) {
  // While observers are being told, the places of the others must stay.
  std::replace(observers_.begin(), observers_.end(), observer,
               static_cast<TrafficObserver*>(nullptr));
  if (notifying_ == 0) std::erase(observers_, nullptr);
}

void Traffic::TellRead(std::uint64_t first, std::uint64_t end) {
  if (observers_.empty()) return;
  const Notifying scope(notifying_);
  // A burst larger than the log has pushed its oldest rows out already; and an observer's own
  // sends may push out more while it is told.
  for (std::uint64_t sequence = first; sequence < end; ++sequence) {
    if (sequence < log_.FirstSequence()) continue;
    for (std::size_t i = 0; i < observers_.size(); ++i) {
      if (observers_[i] == nullptr || sequence < log_.FirstSequence()) continue;
      const capture::LoggedDatagram row = log_.Row(sequence);
      // The reader's answers to what it read come with it.
      if (row.direction == capture::Direction::kOut) {
        observers_[i]->DatagramSent(row);
      } else {
        observers_[i]->DatagramRead(row);
      }
    }
  }
  if (notifying_ == 1) std::erase(observers_, nullptr);
}

template <class Tell>
void Traffic::TellEndpoint(Tell&& tell) {
  if (observers_.empty()) return;
  const Notifying scope(notifying_);
  for (std::size_t i = 0; i < observers_.size(); ++i) {
    if (observers_[i] != nullptr) tell(*observers_[i]);
  }
  if (notifying_ == 1) std::erase(observers_, nullptr);
}

void Traffic::TellSent(std::uint64_t sequence) {
  if (observers_.empty()) return;
  const Notifying scope(notifying_);
  for (std::size_t i = 0; i < observers_.size(); ++i) {
    if (observers_[i] == nullptr || sequence < log_.FirstSequence()) continue;
    observers_[i]->DatagramSent(log_.Row(sequence));
  }
  if (notifying_ == 1) std::erase(observers_, nullptr);
}

}  // namespace session
