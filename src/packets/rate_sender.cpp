#include "packets/rate_sender.h"

#include "platform/winsock/winsock.h"

namespace packets {

bool IsQueueFull(int winsockCode) {
  return winsockCode == winsock::WSAEWOULDBLOCK || winsockCode == winsock::WSAENOBUFS;
}

RateSender::RateSender(PayloadTemplate payload, double rate, SendLimit limit, DatagramPort& port,
                       std::int64_t startNs)
    : payload_(std::move(payload)), pacer_(rate, startNs, limit), port_(port), tally_(startNs) {
  if (payload_.IsFixed()) fixed_ = payload_.Render(1, 0);
}

void RateSender::SendDue(std::int64_t nowNs, std::int64_t wallNs) {
  const std::uint64_t due = pacer_.Due(nowNs, kMostPerBatch);
  if (due == 0) return;
  const std::uint64_t firstSeq = pacer_.Sent() + 1;
  views_.clear();
  if (payload_.IsFixed()) {
    views_.assign(due, fixed_);
  } else {
    rendered_.resize(due);
    for (std::uint64_t i = 0; i < due; ++i) {
      rendered_[i] = payload_.Render(firstSeq + i, wallNs);
      views_.push_back(rendered_[i]);
    }
  }
  const BatchOutcome outcome = port_.SendBatch(views_);
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < outcome.sent; ++i) bytes += views_[i].size();
  tally_.CountSent(outcome.sent, bytes, nowNs);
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
