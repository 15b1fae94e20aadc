#include "packets/rate_sender.h"

#include <algorithm>
#include <cmath>

#include "platform/winsock/winsock.h"

namespace packets {

bool IsQueueFull(int winsockCode) {
  return winsockCode == winsock::WSAEWOULDBLOCK || winsockCode == winsock::WSAENOBUFS;
}

RateSender::RateSender(PayloadTemplate payload, double rate, SendLimit limit, DatagramPort& port,
                       std::int64_t startNs)
    : payload_(std::move(payload)),
      pacer_(rate, startNs, limit),
      port_(port),
      tally_(startNs),
      gather_(static_cast<std::uint64_t>(
          std::clamp(std::floor(rate * static_cast<double>(kGatherNs) / 1e9), 1.0,
                     static_cast<double>(kMostPerBatch)))) {
  if (payload_.IsFixed()) fixed_ = payload_.Render(1, 0);
  views_.reserve(kMostPerBatch);
}

void RateSender::SendDue(std::int64_t nowNs, std::int64_t wallNs) {
  const std::uint64_t due = pacer_.Due(nowNs, kMostPerBatch);
  if (due == 0) return;
  const std::uint64_t firstSeq = pacer_.Sent() + 1;
  std::uint64_t bytesEach = 0;
  if (payload_.IsFixed()) {
    views_.assign(due, fixed_);
    bytesEach = fixed_.size();
  } else {
    if (payload_.HasTime()) {
      // {time} shows milliseconds: formatted once a millisecond, not once a datagram.
      const std::int64_t ms = wallNs >= 0 ? wallNs / 1'000'000 : (wallNs + 1) / 1'000'000 - 1;
      if (ms != timeMs_) {
        time_ = LocalIsoTimeMs(wallNs);
        timeMs_ = ms;
      }
    }
    if (rendered_.size() < due) rendered_.resize(due);
    views_.clear();
    for (std::uint64_t i = 0; i < due; ++i) {
      payload_.RenderInto(firstSeq + i, time_, rendered_[i]);
      views_.push_back(rendered_[i]);
    }
  }
  const BatchOutcome outcome = port_.SendBatch(views_);
  std::uint64_t bytes = bytesEach * outcome.sent;
  if (!payload_.IsFixed()) {
    for (std::size_t i = 0; i < outcome.sent; ++i) bytes += views_[i].size();
  }
  tally_.CountSent(outcome.sent, bytes, nowNs);
  if (onSent && outcome.sent > 0) {
    onSent(std::span<const std::string_view>(views_.data(), outcome.sent), wallNs);
  }
  pacer_.Advance(outcome.sent);
  if (outcome.sent == due || outcome.error == 0) return;
  if (IsQueueFull(outcome.error)) {
    tally_.CountQueueFull();
    port_.WaitForRoom(kQueueWaitMs);
    return;
  }
  tally_.CountFailed(outcome.error);
  pacer_.Advance(1);
  if (onFailure) onFailure(outcome.error, firstSeq + outcome.sent);
}

}  // namespace packets
