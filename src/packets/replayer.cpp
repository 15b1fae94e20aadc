#include "packets/replayer.h"

#include <cmath>

#include "packets/rate_sender.h"

namespace packets {

namespace {

bool ReadAll(const ReplayOptions& options, CaptureCounts& counts, std::string& fault,
             const std::function<bool(const capturefile::UdpFrame&)>& wanted) {
  auto file = capturefile::CaptureFile::Open(options.path, fault);
  if (!file) return false;
  bool first = true;
  while (const auto frame = file->Next()) {
    ++counts.frames;
    const capturefile::FrameReading reading =
        capturefile::ReadUdpFrame(file->LinkType(), frame->bytes, frame->originalLength);
    if (!reading.frame) {
      ++counts.skipped[static_cast<int>(reading.skipped)];
      continue;
    }
    if (!wanted(*reading.frame)) {
      ++counts.filtered;
      continue;
    }
    ++counts.datagrams;
    if (first) counts.firstNs = frame->timeNs;
    first = false;
    counts.lastNs = frame->timeNs;
  }
  if (!file->Fault().empty()) {
    fault = "cannot read " + options.path + ": " + file->Fault();
    return false;
  }
  return true;
}

}  // namespace

std::uint64_t CaptureCounts::Skipped() const {
  std::uint64_t total = 0;
  for (const auto count : skipped) total += count;
  return total;
}

std::string CaptureCounts::SkippedText() const {
  if (Skipped() == 0) return "";
  std::string text = std::to_string(Skipped()) + " skipped (";
  bool firstReason = true;
  for (int reason = 0; reason < capturefile::kSkipReasonCount; ++reason) {
    if (skipped[reason] == 0) continue;
    if (!firstReason) text += ", ";
    firstReason = false;
    text += std::string(capturefile::SkipReasonText(static_cast<capturefile::SkipReason>(reason))) +
            " " + std::to_string(skipped[reason]);
  }
  return text + ")";
}

Replayer::Replayer(ReplayOptions options, CaptureCounts counts)
    : options_(std::move(options)), counts_(counts) {}

bool Replayer::Wanted(const capturefile::UdpFrame& frame) const {
  if (options_.sourcePort && frame.sourcePort != *options_.sourcePort) return false;
  if (options_.destinationPort && frame.destinationPort != *options_.destinationPort) return false;
  return true;
}

std::unique_ptr<Replayer> Replayer::Open(const ReplayOptions& options, std::string& fault) {
  CaptureCounts counts;
  const auto wanted = [&options](const capturefile::UdpFrame& frame) {
    if (options.sourcePort && frame.sourcePort != *options.sourcePort) return false;
    if (options.destinationPort && frame.destinationPort != *options.destinationPort) return false;
    return true;
  };
  if (!ReadAll(options, counts, fault, wanted)) return nullptr;
  return std::unique_ptr<Replayer>(new Replayer(options, counts));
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
      file_ = capturefile::CaptureFile::Open(options_.path, fault_);
      if (!file_) {
        exhausted_ = true;
        return false;
      }
    }
    while (const auto frame = file_->Next()) {
      const capturefile::FrameReading reading =
          capturefile::ReadUdpFrame(file_->LinkType(), frame->bytes, frame->originalLength);
      if (!reading.frame || !Wanted(*reading.frame)) continue;
      pending_.push_back({frame->timeNs + loopOffsetNs_, std::string(reading.frame->payload)});
      return true;
    }
    if (!file_->Fault().empty()) {
      fault_ = "cannot read " + options_.path + ": " + file_->Fault();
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
