#include "capture/capture_reader.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "capture/address_conversion.h"
#include "capture/posix_capture.h"
#include "platform/winsock/error_map.h"

namespace capture {
namespace {

// A batch is handed over once it holds this many datagrams or the socket's queue is empty: at
// 200,000 datagrams/s that is every 5 ms, well within a tick.
constexpr std::size_t kBatchDatagrams = 1024;
// Spare batches kept for reuse, so a consumer that keeps up costs no allocation per batch: the
// one being filled, one waiting and one being drained, and one more. More would only hold memory
// (up to 2 MiB each) that a stalled consumer once needed.
constexpr std::size_t kSpareBatches = 4;
// Room for the records of one batch: a full batch and the last recvmmsg's worth beyond it.
// With an answerer, each datagram of that recvmmsg may have its answer beside it.
constexpr std::size_t kBatchRoom = kBatchDatagrams + 2 * 64;
// Peers whose local address (for the rows of answers) is remembered, by a hash of the address:
// a flood from one peer or a few finds it at once, a flood from ever new ones costs a lookup.
constexpr std::size_t kLocalCacheSize = 256;

// What a batch holds in memory, its spare room included.
std::size_t HeldBytes(const CaptureBatch& batch) {
  return sizeof(CaptureBatch) + batch.datagrams.capacity() * sizeof(CapturedDatagram) +
         batch.bytes.capacity();
}

// Appends what `from` holds to `into`.
void MergeInto(CaptureBatch& into, const CaptureBatch& from) {
  const auto offset = static_cast<std::uint32_t>(into.bytes.size());
  into.bytes += from.bytes;
  for (CapturedDatagram d : from.datagrams) {
    d.offset += offset;
    into.datagrams.push_back(d);
  }
  into.whole += from.whole;
  into.tooLong += from.tooLong;
  into.answers += from.answers;
}
// How long the thread waits for a datagram before looking again (a Wake ends it sooner).
constexpr int kWaitMs = 100;
// After a failed read, the pause before the next, so a lasting failure does not spin.
constexpr auto kPauseAfterFailure = std::chrono::milliseconds(10);

// The newest datagram received whole of batches let go, each newer than the one before.
struct NewestOf {
  bool has = false;
  std::string bytes;
  RawAddress sender;

  void Take(const CaptureBatch& batch) {
    for (auto d = batch.datagrams.rbegin(); d != batch.datagrams.rend(); ++d) {
      if (d->status != RowStatus::kOk || d->direction != Direction::kIn) continue;
      has = true;
      bytes.assign(batch.bytes, d->offset, d->kept);
      sender = d->peer;
      return;
    }
  }
};

bool SameRaw(const RawAddress& a, const RawAddress& b) {
  return a.port == b.port && a.ipv6 == b.ipv6 && a.bytes == b.bytes && a.scopeId == b.scopeId;
}

// The reader's socket as an answerer sees it, with the local addresses it has found kept.
class CachedSocket : public ReaderSocket {
 public:
  explicit CachedSocket(const native::BatchReceiver& receiver) : receiver_(&receiver) {}

  RawAddress LocalToward(const RawAddress& peer) override {
    Entry& entry = entries_[Slot(peer)];
    if (entry.known && SameRaw(entry.peer, peer)) return entry.local;
    const RawAddress local = receiver_->LocalToward(peer).value_or(RawAddress{});
    // A client's socket has its port only after its first send; until then it is asked again.
    if (local.port != 0) entry = Entry{true, peer, local};
    return local;
  }

 private:
  struct Entry {
    bool known = false;
    RawAddress peer;
    RawAddress local;
  };
  static std::size_t Slot(const RawAddress& peer) {
    std::size_t hash = peer.port;
    for (const std::uint8_t byte : peer.bytes) hash = hash * 131 + byte;
    return hash % kLocalCacheSize;
  }
  const native::BatchReceiver* receiver_;
  std::array<Entry, kLocalCacheSize> entries_{};
};

}  // namespace

struct CaptureReader::Shared {
  std::unique_ptr<native::BatchReceiver> receiver;
  std::unique_ptr<native::ReadySignal> ready;
  std::thread thread;

  // The hand-over, under handOver.
  std::mutex handOver;
  std::deque<std::unique_ptr<CaptureBatch>> full;
  std::vector<std::unique_ptr<CaptureBatch>> spare;
  std::size_t waiting = 0;       // datagrams in full
  std::size_t waitingBytes = 0;  // held by the batches in full
  // Held by the batches a Drain has taken but not yet let go: they count against the bound too,
  // or a consumer slow to drain would hold a bound's worth in hand and another waiting.
  std::size_t drainingBytes = 0;
  std::size_t backlogLimit = kDefaultRowsKept;
  std::size_t mostWaitingBytes = kMostWaitingBytes;
  std::uint64_t letGoWhole = 0;
  std::uint64_t letGoTooLong = 0;
  std::uint64_t letGoAnswers = 0;  // rows of answers sent (they went out) let go with them
  std::uint64_t droppedByLog = 0;  // of the three: never handed on
  bool overBound = false;          // dropping until the next Drain
  // The newest datagram received whole of those let go older than what waits, and of those
  // dropped by the log, newer than what waits: a tick shows the newest of all.
  NewestOf agedOutNewest;
  NewestOf droppedNewest;
  int readError = 0;
  bool readyRaised = false;  // ready is raised: once per Drain at most, not once per batch

  // Whether to read, under control.
  std::mutex control;
  std::condition_variable changed;
  bool wantRunning = false;
  bool stopping = false;
  bool reading = false;                  // the thread's own view: it may be reading
  std::atomic<bool> keepReading{false};  // looked at between two reads
  ReadAnswerer* answerer = nullptr;      // set only while not reading

  // The thread's own, for the answers of one recvmmsg.
  std::vector<native::BatchReceiver::Answer> answers;
  std::vector<std::size_t> answered;  // the batch's records they answer
  std::vector<int> sendErrors;
  std::vector<CapturedDatagram> read;  // the records of that recvmmsg, while answers join them
  std::unique_ptr<CachedSocket> socket;

  void Run();
  // Offers the datagrams of the batch from `first` on to the answerer, sends the answers it
  // gives and records each right after the records read.
  void AnswerRead(ReadAnswerer& by, CaptureBatch& batch, std::size_t first);
  // Waits until there is reading to do; the answerer that stays while it is done.
  bool WaitUntilRunning(ReadAnswerer*& answering);
  std::unique_ptr<CaptureBatch> TakeSpare();
  void Publish(std::unique_ptr<CaptureBatch> batch);
  void LetGoOldest();
  void LetGo(CaptureBatch& batch, NewestOf& newest);
  // A batch a Drain has taken into the log: its memory no longer counts.
  void Drained(std::unique_ptr<CaptureBatch> batch);
  std::size_t HeldWaiting() const { return waitingBytes + drainingBytes; }
};

std::unique_ptr<CaptureBatch> CaptureReader::Shared::TakeSpare() {
  std::unique_ptr<CaptureBatch> batch;
  {
    const std::lock_guard lock(handOver);
    if (!spare.empty()) {
      batch = std::move(spare.back());
      spare.pop_back();
    }
  }
  if (!batch) {
    batch = std::make_unique<CaptureBatch>();
    batch->datagrams.reserve(kBatchRoom);
  }
  batch->Clear();
  return batch;
}

void CaptureReader::Shared::LetGo(CaptureBatch& batch, NewestOf& newest) {
  letGoWhole += batch.whole;
  letGoTooLong += batch.tooLong;
  letGoAnswers += batch.answers;
  newest.Take(batch);
}

void CaptureReader::Shared::LetGoOldest() {
  CaptureBatch& oldest = *full.front();
  LetGo(oldest, agedOutNewest);
  waiting -= oldest.datagrams.size();
  waitingBytes -= HeldBytes(oldest);
  if (spare.size() < kSpareBatches) spare.push_back(std::move(full.front()));
  full.pop_front();
}

void CaptureReader::Shared::Publish(std::unique_ptr<CaptureBatch> batch) {
  const std::lock_guard lock(handOver);
  if (!readyRaised) {
    readyRaised = true;
    ready->Raise();
  }
  // A small batch (the socket's queue ran dry) joins the one before while that one waits and has
  // room: a consumer that lags holds its backlog in full batches, not in many nearly empty ones.
  CaptureBatch* last = full.empty() ? nullptr : full.back().get();
  std::size_t mergedGrowth = 0;
  const bool mergeable =
      last != nullptr && last->datagrams.size() + batch->datagrams.size() <= kBatchRoom;
  if (mergeable) {
    const std::size_t needed = last->bytes.size() + batch->bytes.size();
    const std::size_t room = last->bytes.capacity();
    mergedGrowth = needed > room ? std::max(needed, 2 * room) - room : 0;
  }
  if (full.empty()) overBound = false;
  if (!overBound && mergeable && HeldWaiting() + mergedGrowth <= mostWaitingBytes) {
    waiting += batch->datagrams.size();
    waitingBytes -= HeldBytes(*last);
    MergeInto(*last, *batch);
    waitingBytes += HeldBytes(*last);
    batch->Clear();
    if (spare.size() < kSpareBatches) spare.push_back(std::move(batch));
  } else if (last == nullptr ||
             (!overBound && HeldWaiting() + HeldBytes(*batch) <= mostWaitingBytes)) {
    waiting += batch->datagrams.size();
    waitingBytes += HeldBytes(*batch);
    full.push_back(std::move(batch));
  } else {
    // Over the bound: counted as dropped by the log, never held (the oldest waiting stay: they
    // are the ones the log is waiting for), and so is all that comes until the next Drain, so
    // what waits has no holes.
    overBound = true;
    LetGo(*batch, droppedNewest);
    droppedByLog += batch->whole + batch->tooLong + batch->answers;
    batch->Clear();
    if (spare.size() < kSpareBatches) spare.push_back(std::move(batch));
    return;
  }
  // Let go of the oldest only while what stays is still at least a whole log's worth, so the log
  // ends up as it would have: the newest backlogLimit datagrams.
  while (full.size() > 1 && waiting - full.front()->datagrams.size() >= backlogLimit) {
    LetGoOldest();
  }
}

void CaptureReader::Shared::AnswerRead(ReadAnswerer& by, CaptureBatch& batch, std::size_t first) {
  answers.clear();
  answered.clear();
  for (std::size_t i = first; i < batch.datagrams.size(); ++i) {
    const CapturedDatagram& d = batch.datagrams[i];
    if (d.status != RowStatus::kOk) continue;
    const std::span<const char> bytes(batch.bytes.data() + d.offset, d.kept);
    if (!by.Answer(d.peer, bytes, d.timeNs, *socket)) continue;
    answers.push_back({bytes.data(), bytes.size(), d.peer});
    answered.push_back(i);
  }
  if (answers.empty()) return;
  sendErrors.resize(answers.size());
  receiver->SendEach(answers, sendErrors);
  const std::int64_t sentAt = native::WallClockNs();
  // Each answer's record right after its datagram's, as an answer made on the consumer's
  // thread would stand.
  read.assign(batch.datagrams.begin() + static_cast<std::ptrdiff_t>(first), batch.datagrams.end());
  batch.datagrams.resize(first);
  std::size_t k = 0;
  for (std::size_t i = 0; i < read.size(); ++i) {
    batch.datagrams.push_back(read[i]);
    if (k == answered.size() || answered[k] != first + i) continue;
    CapturedDatagram out = read[i];
    const int error = sendErrors[k] != 0 ? winsock::WinsockErrorOf(sendErrors[k]) : 0;
    ++k;
    by.Sent(error);
    out.timeNs = sentAt;
    out.direction = Direction::kOut;
    out.status = error != 0 ? RowStatus::kFailed : RowStatus::kOk;
    out.code = static_cast<std::uint16_t>(error);
    out.marks = ArrivalMarks{};
    out.local = socket->LocalToward(out.peer);
    batch.datagrams.push_back(out);
    ++batch.answers;
  }
}

bool CaptureReader::Shared::WaitUntilRunning(ReadAnswerer*& answering) {
  std::unique_lock lock(control);
  if (!wantRunning && !stopping) {
    reading = false;
    changed.notify_all();
    changed.wait(lock, [this] { return wantRunning || stopping; });
  }
  reading = !stopping;
  answering = answerer;
  return !stopping;
}

void CaptureReader::Shared::Run() {
  std::unique_ptr<CaptureBatch> batch = TakeSpare();
  ReadAnswerer* answering = nullptr;
  while (WaitUntilRunning(answering)) {
    receiver->Wait(kWaitMs);
    while (keepReading.load(std::memory_order_relaxed)) {
      const std::size_t before = batch->datagrams.size();
      const long count = receiver->Receive(*batch);
      if (count > 0 && answering != nullptr) AnswerRead(*answering, *batch, before);
      if (count < 0) {
        {
          const std::lock_guard lock(handOver);
          readError = winsock::WinsockErrorOf(static_cast<int>(-count));
        }
        std::this_thread::sleep_for(kPauseAfterFailure);
        break;
      }
      if (batch->datagrams.size() >= kBatchDatagrams) {
        Publish(std::move(batch));
        batch = TakeSpare();
      }
      if (count == 0) break;
    }
    if (!batch->datagrams.empty()) {
      Publish(std::move(batch));
      batch = TakeSpare();
    }
  }
  const std::lock_guard lock(control);
  reading = false;
  changed.notify_all();
}

void CaptureReader::Shared::Drained(std::unique_ptr<CaptureBatch> batch) {
  const std::lock_guard lock(handOver);
  drainingBytes -= HeldBytes(*batch);
  if (spare.size() < kSpareBatches) spare.push_back(std::move(batch));
  // Otherwise it is freed on return, once the lock is let go.
}

CaptureReader::CaptureReader(std::unique_ptr<Shared> shared) : shared_(std::move(shared)) {}

std::unique_ptr<CaptureReader> CaptureReader::Start(winsock::Winsock& sockets,
                                                    winsock::SOCKET socket,
                                                    const CaptureOptions& options, int& error) {
  const int fd = sockets.NativeDescriptor(socket);
  if (fd < 0) {
    error = sockets.WSAGetLastError();
    return nullptr;
  }
  int systemError = 0;
  auto receiver = native::BatchReceiver::Open(fd, options.receiveBufferBytes, systemError);
  if (!receiver) {
    error = winsock::WinsockErrorOf(systemError);
    return nullptr;
  }
  auto ready = native::ReadySignal::Open(systemError);
  if (!ready) {
    error = winsock::WinsockErrorOf(systemError);
    return nullptr;
  }
  auto shared = std::make_unique<Shared>();
  shared->receiver = std::move(receiver);
  shared->ready = std::move(ready);
  shared->backlogLimit = options.backlogLimit;
  shared->mostWaitingBytes = options.mostWaitingBytes;
  shared->socket = std::make_unique<CachedSocket>(*shared->receiver);
  shared->answers.reserve(kBatchRoom);
  shared->answered.reserve(kBatchRoom);
  shared->sendErrors.reserve(kBatchRoom);
  shared->read.reserve(kBatchRoom);
  Shared* raw = shared.get();
  shared->thread = std::thread([raw] { raw->Run(); });
  return std::unique_ptr<CaptureReader>(new CaptureReader(std::move(shared)));
}

CaptureReader::~CaptureReader() {
  {
    const std::lock_guard lock(shared_->control);
    // Set under control, so the thread cannot check the flags, miss the change and then sleep
    // through the notification. Wake cuts short a wait on the socket, which the condition variable
    // does not reach.
    shared_->stopping = true;
    shared_->keepReading = false;
  }
  shared_->changed.notify_all();
  shared_->receiver->Wake();
  shared_->thread.join();
}

void CaptureReader::SetRunning(bool running) {
  std::unique_lock lock(shared_->control);
  shared_->wantRunning = running;
  shared_->keepReading = running;
  shared_->changed.notify_all();
  shared_->receiver->Wake();
  // Waits at most for the read in progress, or the pause after a failed one, and for the last
  // batch to be published.
  if (!running) shared_->changed.wait(lock, [this] { return !shared_->reading; });
}

void CaptureReader::SetAnswerer(ReadAnswerer* answerer) {
  const bool running = Running();
  // Taken while the thread reads nothing, so that it never meets an answerer half set.
  if (running) SetRunning(false);
  {
    const std::lock_guard lock(shared_->control);
    shared_->answerer = answerer;
  }
  if (running) SetRunning(true);
}

bool CaptureReader::Running() const {
  const std::lock_guard lock(shared_->control);
  return shared_->wantRunning;
}

void CaptureReader::SetBacklogLimit(std::size_t datagrams) {
  const std::lock_guard lock(shared_->handOver);
  // Takes effect at the next Publish; batches already waiting are not trimmed here.
  shared_->backlogLimit = datagrams;
}

int CaptureReader::ReceiveBufferBytes() const { return shared_->receiver->ReceiveBufferBytes(); }

std::size_t CaptureReader::WaitingBytes() const {
  const std::lock_guard lock(shared_->handOver);
  return shared_->HeldWaiting();
}

int CaptureReader::ReadyDescriptor() const { return shared_->ready->Descriptor(); }

TickReport CaptureReader::Drain(DatagramLog& log) {
  TickReport report;
  std::deque<std::unique_ptr<CaptureBatch>> batches;
  NewestOf agedOut;
  NewestOf dropped;
  {
    Shared& s = *shared_;
    const std::lock_guard lock(s.handOver);
    batches.swap(s.full);
    s.waiting = 0;
    s.drainingBytes += s.waitingBytes;
    s.waitingBytes = 0;
    s.overBound = false;
    report.received = s.letGoWhole;
    report.tooLong = s.letGoTooLong;
    report.droppedByLog = s.droppedByLog;
    report.unlogged = s.letGoWhole + s.letGoTooLong + s.letGoAnswers - s.droppedByLog;
    s.droppedByLog = 0;
    agedOut = std::exchange(s.agedOutNewest, NewestOf{});
    dropped = std::exchange(s.droppedNewest, NewestOf{});
    report.readError = s.readError;
    s.letGoWhole = s.letGoTooLong = s.letGoAnswers = 0;
    s.readError = 0;
    if (s.readyRaised) {
      s.readyRaised = false;
      s.ready->Lower();
    }
  }
  log.SkipUnkept(report.unlogged);
  log.CountDroppedByLog(report.droppedByLog);
  report.firstSequence = log.EndSequence();
  // The newest datagram received whole, copied out before its batch is let go.
  NewestOf drained;
  // A flood mostly comes from one peer to one address: each is converted once while it lasts.
  RawAddress lastPeer;
  RawAddress lastLocal;
  NewDatagram row;
  bool converted = false;
  while (!batches.empty()) {
    std::unique_ptr<CaptureBatch> batch = std::move(batches.front());
    batches.pop_front();
    report.received += batch->whole;
    report.tooLong += batch->tooLong;
    for (const CapturedDatagram& d : batch->datagrams) {
      row.timeNs = d.timeNs;
      row.direction = d.direction;
      row.status = d.status;
      row.code = d.code;
      row.length = d.length;
      row.marks = d.marks;
      if (!converted || !SameRaw(d.peer, lastPeer)) row.peer = FromRaw(lastPeer = d.peer);
      if (!converted || !SameRaw(d.local, lastLocal)) row.local = FromRaw(lastLocal = d.local);
      converted = true;
      row.bytes = std::string_view(batch->bytes).substr(d.offset, d.kept);
      log.Append(row);
    }
    NewestOf newest;
    newest.Take(*batch);
    if (newest.has) drained = std::move(newest);
    // Let go at once, so the reader may hold the next batch's worth while the rest is drained.
    shared_->Drained(std::move(batch));
  }
  report.endSequence = log.EndSequence();
  if (dropped.has) {
    report.hasNewest = true;
    report.newestBytes = std::move(dropped.bytes);
    report.newestSender = FromRaw(dropped.sender);
  } else if (drained.has) {
    report.hasNewest = true;
    report.newestBytes = std::move(drained.bytes);
    report.newestSender = FromRaw(drained.sender);
  } else if (agedOut.has) {
    report.hasNewest = true;
    report.newestBytes = std::move(agedOut.bytes);
    report.newestSender = FromRaw(agedOut.sender);
  }
  return report;
}

}  // namespace capture
