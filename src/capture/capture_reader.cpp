/*
 * Runs a thread that reads the socket into batches and queues them until Drain moves them into the
 * log. Full batches go to the consumer and come back through a small spare pool, so their memory
 * is reused. When too many datagrams wait, the oldest batches are reduced to counts and their
 * newest good datagram, which the next Drain still reports. Starting, pausing and stopping go
 * through a separate lock and condition, so they do not contend with the hand-over.
 */
#include "capture/capture_reader.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/address_conversion.h"
#include "capture/posix_capture.h"
#include "platform/winsock/error_map.h"

namespace capture {
namespace {

// A batch is handed over once it holds this many datagrams or the socket's queue is empty: at
// 200,000 datagrams/s that is every 5 ms, well within a tick.
constexpr std::size_t kBatchDatagrams = 1024;
// Spare batches kept for reuse; more would only hold memory a stalled GUI once needed.
constexpr std::size_t kSpareBatches = 16;
// How long the thread waits for a datagram before looking again (a Wake ends it sooner).
constexpr int kWaitMs = 100;
// After a failed read, the pause before the next, so a lasting failure does not spin.
constexpr auto kPauseAfterFailure = std::chrono::milliseconds(10);

}  // namespace

// State shared by the reader thread and its owner. handOver guards the queue and the let-go
// totals, control the running flags; no path here holds both, so they cannot deadlock against each
// other.
struct CaptureReader::Shared {
  std::unique_ptr<native::BatchReceiver> receiver;
  std::unique_ptr<native::ReadySignal> ready;
  std::thread thread;

  // The hand-over, under handOver.
  std::mutex handOver;
  std::deque<std::unique_ptr<CaptureBatch>> full;
  std::vector<std::unique_ptr<CaptureBatch>> spare;
  std::size_t waiting = 0;  // datagrams in full
  std::size_t backlogLimit = kDefaultRowsKept;
  std::uint64_t letGoWhole = 0;
  std::uint64_t letGoTooLong = 0;
  bool letGoHasNewest = false;
  std::string letGoNewestBytes;
  RawAddress letGoNewestSender;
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
  void Recycle(std::deque<std::unique_ptr<CaptureBatch>>& batches);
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
    // The size is checked after a whole Receive, so a batch can pass kBatchDatagrams; the extra 64
    // leaves room for that without growing the vector.
    batch->datagrams.reserve(kBatchDatagrams + 64);
  }
  batch->Clear();
  return batch;
}

// The caller holds handOver, and full must not be empty. Batches go oldest first, so a good
// datagram found here replaces the one saved from an earlier batch; a batch without one leaves it
// in place.
void CaptureReader::Shared::LetGoOldest() {
  CaptureBatch& oldest = *full.front();
  letGoWhole += oldest.whole;
  letGoTooLong += oldest.tooLong;
  for (auto d = oldest.datagrams.rbegin(); d != oldest.datagrams.rend(); ++d) {
    if (d->status != RowStatus::kOk) continue;
    letGoHasNewest = true;
    letGoNewestBytes.assign(oldest.bytes, d->offset, d->kept);
    letGoNewestSender = d->peer;
    break;
  }
  waiting -= oldest.datagrams.size();
  if (spare.size() < kSpareBatches) spare.push_back(std::move(full.front()));
  full.pop_front();
}

void CaptureReader::Shared::Publish(std::unique_ptr<CaptureBatch> batch) {
  const std::lock_guard lock(handOver);
  waiting += batch->datagrams.size();
  full.push_back(std::move(batch));
  if (!readyRaised) {
    readyRaised = true;
    ready->Raise();
  }
  // Let go of the oldest only while what stays is still at least a whole log's worth, so the log
  // ends up as it would have: the newest backlogLimit datagrams.
  while (full.size() > 1 && waiting - full.front()->datagrams.size() >= backlogLimit) {
    LetGoOldest();
  }
}

// Parks the thread while it is not wanted, and returns false once it is to end. Clearing reading
// under control is the answer SetRunning(false) waits for; it is set again under the same lock, so
// a later stop cannot miss a read about to begin.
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
          // A negative count is the negated system error, translated here for the report. A later
          // failure overwrites an earlier one that was not drained yet.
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
    // A partly filled batch is published before the thread goes back to WaitUntilRunning.
    // SetRunning(false) therefore returns with every datagram read already queued for Drain.
    if (!batch->datagrams.empty()) {
      Publish(std::move(batch));
      batch = TakeSpare();
    }
  }
  const std::lock_guard lock(control);
  reading = false;
  changed.notify_all();
}

void CaptureReader::Shared::Recycle(std::deque<std::unique_ptr<CaptureBatch>>& batches) {
  const std::lock_guard lock(handOver);
  while (!batches.empty() && spare.size() < kSpareBatches) {
    spare.push_back(std::move(batches.front()));
    batches.pop_front();
  }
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
  // The thread uses this plain pointer. It stays valid because Shared lives on the heap and the
  // destructor joins the thread before freeing it.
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

int CaptureReader::ReadyDescriptor() const { return shared_->ready->Descriptor(); }

// Takes the whole queue in one swap under handOver and fills the log after letting the lock go, so
// the reader can go on publishing meanwhile. The report starts from the let-go totals, and the
// queued batches are added to them.
TickReport CaptureReader::Drain(DatagramLog& log) {
  TickReport report;
  std::deque<std::unique_ptr<CaptureBatch>> batches;
  {
    Shared& s = *shared_;
    const std::lock_guard lock(s.handOver);
    batches.swap(s.full);
    s.waiting = 0;
    report.received = s.letGoWhole;
    report.tooLong = s.letGoTooLong;
    report.unlogged = s.letGoWhole + s.letGoTooLong;
    report.hasNewest = s.letGoHasNewest;
    report.newestBytes = std::move(s.letGoNewestBytes);
    report.newestSender = FromRaw(s.letGoNewestSender);
    report.readError = s.readError;
    s.letGoWhole = s.letGoTooLong = 0;
    s.letGoHasNewest = false;
    // A moved-from string has no specified content, so it is emptied explicitly.
    s.letGoNewestBytes.clear();
    s.readError = 0;
    if (s.readyRaised) {
      s.readyRaised = false;
      // Lowered under the same lock that Publish raises it in, so a batch queued after the swap
      // raises it anew.
      s.ready->Lower();
    }
  }
  // The let-go datagrams are older than those still queued, so the log counts them before the
  // first row is added. firstSequence is read afterwards and so leaves them out.
  log.SkipUnkept(report.unlogged);
  report.firstSequence = log.EndSequence();
  const CaptureBatch* newestBatch = nullptr;
  const CapturedDatagram* newest = nullptr;
  for (const auto& batch : batches) {
    report.received += batch->whole;
    report.tooLong += batch->tooLong;
    for (const CapturedDatagram& d : batch->datagrams) {
      NewDatagram row;
      row.timeNs = d.timeNs;
      row.direction = Direction::kIn;
      row.status = d.status;
      row.length = d.length;
      row.peer = FromRaw(d.peer);
      row.local = FromRaw(d.local);
      row.bytes = std::string_view(batch->bytes).substr(d.offset, d.kept);
      log.Append(row);
      if (d.status == RowStatus::kOk) {
        newestBatch = batch.get();
        newest = &d;
      }
    }
  }
  report.endSequence = log.EndSequence();
  // A good datagram from the queue is newer than one saved from a let-go batch and replaces it.
  // The pointers into the batches hold until Recycle gives those away.
  if (newest != nullptr) {
    report.hasNewest = true;
    report.newestBytes.assign(newestBatch->bytes, newest->offset, newest->kept);
    report.newestSender = FromRaw(newest->peer);
  }
  // Batches beyond the spare limit stay in the local queue and are freed on return, outside the
  // lock.
  shared_->Recycle(batches);
  return report;
}

}  // namespace capture
