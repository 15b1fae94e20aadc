#include "packets/replayer.h"

#include <cmath>

#include "packets/rate_sender.h"

namespace packets {

Replayer::Replayer(ReplayOptions options, CaptureCounts counts)
    : options_(std::move(options)), counts_(counts) {}

Replayer::Fit Replayer::FitOf(const capture::UdpInFrame& datagram) const {
  if (datagram.bytes.size() < datagram.length) return Fit::kCut;
  if (options_.sourcePort && datagram.source.port != *options_.sourcePort) return Fit::kOtherPort;
  if (options_.destinationPort && datagram.destination.port != *options_.destinationPort) {
    return Fit::kOtherPort;
  }
  return Fit::kSent;
}

std::unique_ptr<Replayer> Replayer::Open(const ReplayOptions& options, std::string& fault) {
  auto replayer = std::unique_ptr<Replayer>(new Replayer(options, {}));
  auto file = capture::CaptureFileReader::Open(options.path, fault);
  if (!file) return nullptr;
  CaptureCounts& counts = replayer->counts_;
  std::uint64_t cut = 0;
  while (const auto frame = file->NextFrame()) {
    switch (replayer->FitOf(frame->datagram)) {
      case Fit::kCut:
        ++cut;
        continue;
      case Fit::kOtherPort:
        ++counts.filtered;
        continue;
      case Fit::kSent:
        break;
    }
    if (counts.datagrams == 0) counts.firstNs = frame->timeNs;
    ++counts.datagrams;
    counts.lastNs = frame->timeNs;
  }
  if (!file->Fault().empty()) {
    fault = file->Fault();
    return nullptr;
  }
  counts.file = file->Counts();
  counts.file.datagrams -= cut;
  counts.file.skipped[static_cast<std::size_t>(capture::FrameSkip::kTruncated)] += cut;
  return replayer;
}

void Replayer::Start(std::int64_t startNs) {
  startNs_ = startNs;
  tally_ = std::make_unique<SendTally>(startNs);
  loopOffsetNs_ = 0;
  loopsDone_ = 0;
  index_ = 0;
  pending_.clear();
  file_.reset();
  exhausted_ = false;
  finished_ = counts_.datagrams == 0;
  if (!finished_) LoadNext();
}

bool Replayer::LoadNext() {
  if (exhausted_) return false;
  // Bounded: a whole loop without a datagram to send (the file changed since it was first read)
  // ends the replay.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!file_) {
      file_ = capture::CaptureFileReader::Open(options_.path, fault_);
      if (!file_) {
        exhausted_ = true;
        return false;
      }
    }
    while (const auto frame = file_->NextFrame()) {
      if (FitOf(frame->datagram) != Fit::kSent) continue;
      pending_.push_back({frame->timeNs + loopOffsetNs_, std::string(frame->datagram.bytes)});
      return true;
    }
    if (!file_->Fault().empty()) {
      fault_ = file_->Fault();
      file_.reset();
      exhausted_ = true;
      return false;
    }
    file_.reset();
    ++loopsDone_;
    if (options_.loops != 0 && loopsDone_ >= options_.loops) {
      exhausted_ = true;
      return false;
    }
    // The next loop follows after the capture's mean gap, so its first datagram is not sent in
    // the same instant as the last one.
    const std::int64_t span = counts_.lastNs - counts_.firstNs;
    const std::int64_t meanGap =
        counts_.datagrams > 1 ? span / static_cast<std::int64_t>(counts_.datagrams - 1) : 0;
    loopOffsetNs_ += span + meanGap;
  }
  exhausted_ = true;
  return false;
}

std::int64_t Replayer::NextDueNs() const {
  if (pending_.empty()) return startNs_;
  if (options_.rate) {
    return startNs_ +
           static_cast<std::int64_t>(std::floor(static_cast<long double>(index_) * 1e9L /
                                                static_cast<long double>(*options_.rate)));
  }
  const long double since = static_cast<long double>(pending_.front().timeNs - counts_.firstNs);
  return startNs_ +
         static_cast<std::int64_t>(std::floor(since / static_cast<long double>(options_.speed)));
}

bool Replayer::SendDue(std::int64_t nowNs, DatagramPort& port) {
  if (finished_) return false;
  // Gather what is due, reading ahead one datagram past it.
  std::size_t due = 0;
  while (due < pending_.size() && due < kMostPerBatch) {
    // The due time of pending_[due]: the schedule moves on as index_ would after the ones before.
    std::int64_t dueNs = 0;
    if (options_.rate) {
      dueNs = startNs_ +
              static_cast<std::int64_t>(std::floor(static_cast<long double>(index_ + due) * 1e9L /
                                                   static_cast<long double>(*options_.rate)));
    } else {
      const long double since = static_cast<long double>(pending_[due].timeNs - counts_.firstNs);
      dueNs = startNs_ + static_cast<std::int64_t>(
                             std::floor(since / static_cast<long double>(options_.speed)));
    }
    if (dueNs > nowNs) break;
    ++due;
    if (due == pending_.size() && !LoadNext()) break;
  }
  if (due == 0) {
    if (pending_.empty()) finished_ = true;
    return !finished_;
  }
  views_.clear();
  for (std::size_t i = 0; i < due; ++i) views_.push_back(pending_[i].bytes);
  const BatchOutcome outcome = port.SendBatch(views_);
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < outcome.sent; ++i) bytes += views_[i].size();
  tally_->CountSent(outcome.sent, bytes, nowNs);
  std::size_t done = outcome.sent;
  if (outcome.sent < due && outcome.error != 0) {
    if (IsQueueFull(outcome.error)) {
      tally_->CountQueueFull();
      port.WaitForRoom(kQueueWaitMs);
    } else {
      tally_->CountFailed(outcome.error);
      if (onFailure) onFailure(outcome.error);
      ++done;
    }
  }
  index_ += done;
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(done));
  if (pending_.empty() && !LoadNext()) finished_ = true;
  return !finished_;
}

}  // namespace packets
