#include "capture/capture_reader.h"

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
constexpr std::size_t kBatchRoom = kBatchDatagrams + 64;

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
      if (d->status != RowStatus::kOk) continue;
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
  std::uint64_t droppedByLog = 0;  // of letGoWhole + letGoTooLong: never handed on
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

  void Run();
  bool WaitUntilRunning();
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
    droppedByLog += batch->whole + batch->tooLong;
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

bool CaptureReader::Shared::WaitUntilRunning() {
  std::unique_lock lock(control);
  if (!wantRunning && !stopping) {
    reading = false;
    changed.notify_all();
    changed.wait(lock, [this] { return wantRunning || stopping; });
  }
  reading = !stopping;
  return !stopping;
}

void CaptureReader::Shared::Run() {
  std::unique_ptr<CaptureBatch> batch = TakeSpare();
  while (WaitUntilRunning()) {
    receiver->Wait(kWaitMs);
    while (keepReading.load(std::memory_order_relaxed)) {
      const long count = receiver->Receive(*batch);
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
  Shared* raw = shared.get();
  shared->thread = std::thread([raw] { raw->Run(); });
  return std::unique_ptr<CaptureReader>(new CaptureReader(std::move(shared)));
}

CaptureReader::~CaptureReader() {
  {
    const std::lock_guard lock(shared_->control);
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
  if (!running) shared_->changed.wait(lock, [this] { return !shared_->reading; });
}

bool CaptureReader::Running() const {
  const std::lock_guard lock(shared_->control);
  return shared_->wantRunning;
}

void CaptureReader::SetBacklogLimit(std::size_t datagrams) {
  const std::lock_guard lock(shared_->handOver);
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
    report.unlogged = s.letGoWhole + s.letGoTooLong - s.droppedByLog;
    s.droppedByLog = 0;
    agedOut = std::exchange(s.agedOutNewest, NewestOf{});
    dropped = std::exchange(s.droppedNewest, NewestOf{});
    report.readError = s.readError;
    s.letGoWhole = s.letGoTooLong = 0;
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
  row.direction = Direction::kIn;
  bool converted = false;
  while (!batches.empty()) {
    std::unique_ptr<CaptureBatch> batch = std::move(batches.front());
    batches.pop_front();
    report.received += batch->whole;
    report.tooLong += batch->tooLong;
    for (const CapturedDatagram& d : batch->datagrams) {
      row.timeNs = d.timeNs;
      row.status = d.status;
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
