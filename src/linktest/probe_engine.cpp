#include "linktest/probe_engine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>

namespace linktest {
namespace {

std::function<std::uint32_t()> RandomRunIds() {
  return [random = std::mt19937{std::random_device{}()}]() mutable {
    return static_cast<std::uint32_t>(random());
  };
}

double PerSecond(double amount, Nanos duration) {
  return duration > 0 ? amount * static_cast<double>(kSecond) / static_cast<double>(duration) : 0;
}

}  // namespace

ProbeEngine::ProbeEngine(EngineOptions options)
    : options_(std::move(options)), series_(options_.seriesPoints) {
  if (!options_.clock) options_.clock = MonotonicNow;
  if (!options_.runIds) options_.runIds = RandomRunIds();
}

bool ProbeEngine::Start(const ProbeSettings& settings, RunLabels labels) {
  if (CheckSettings(settings)) return false;
  std::lock_guard sending(sendMutex_);
  std::lock_guard lock(mutex_);
  const Nanos now = options_.clock();
  std::uint32_t id = options_.runIds();
  while (hadRun_ && id == runId_) id = options_.runIds();
  runId_ = id;
  hadRun_ = true;
  settings_ = settings;
  labels_ = std::move(labels);
  state_ = RunState::kRunning;
  start_ = now;
  sendingEnd_ = end_ = lastSend_ = now;
  schedule_.emplace(settings.probesPerSecond, settings.count, now, options_.scheduleLimits);

  // Room for every probe that can be waiting at once, twice over: a timeout's worth at the rate,
  // plus the most a catch-up may send ahead.
  const double perTimeout = settings.probesPerSecond * static_cast<double>(settings.timeout) /
                            static_cast<double>(kSecond);
  const double needed = 2 * (perTimeout + schedule_->MaxBurst()) + 1024;
  const std::size_t capacity = std::bit_floor(std::max<std::size_t>(options_.maxTracked, 2));
  ledger_.Reset(needed >= static_cast<double>(capacity) ? capacity
                                                        : static_cast<std::size_t>(needed));

  rtt_.Clear();
  const auto interval = static_cast<Nanos>(static_cast<double>(kSecond) / settings.probesPerSecond);
  series_.Reset(now, std::max(options_.seriesInterval, interval));
  probe_ = BuildProbe({runId_, 0, 0}, settings.size);
  sent_ = received_ = lost_ = late_ = duplicates_ = reordered_ = ignored_ = sendFailures_ = 0;
  echoes_ = 0;
  highestSeen_ = -1;
  return true;
}

void ProbeEngine::Relabel(RunLabels labels) {
  std::lock_guard lock(mutex_);
  labels_ = std::move(labels);
}

void ProbeEngine::Stop() {
  std::lock_guard lock(mutex_);
  if (state_ == RunState::kRunning) BeginDrain(options_.clock());
}

void ProbeEngine::Abort() {
  std::lock_guard lock(mutex_);
  if (state_ == RunState::kRunning || state_ == RunState::kDraining) {
    const Nanos now = options_.clock();
    if (state_ == RunState::kRunning) sendingEnd_ = now;
    state_ = RunState::kFinished;
    end_ = now;
  }
}

void ProbeEngine::Poll() {
  std::lock_guard sending(sendMutex_);
  SendDue();
  std::lock_guard lock(mutex_);
  if (state_ == RunState::kIdle || state_ == RunState::kFinished) return;
  const Nanos now = options_.clock();
  ledger_.Expire(now, settings_.timeout, [&](Nanos sendTime) { CountLost(sendTime); });
  if (state_ == RunState::kDraining &&
      (ledger_.Waiting() == 0 || now >= lastSend_ + settings_.timeout)) {
    Finish(now);
  }
}

// Each probe is entered in the ledger before it goes, so that its echo, which a reader thread
// may hand in at once, finds it; the send itself runs without the figures' lock.
void ProbeEngine::SendDue() {
  std::uint32_t due = 0;
  std::uint32_t runId = 0;
  {
    std::lock_guard lock(mutex_);
    if (state_ != RunState::kRunning) return;
    due = schedule_->TakeDue(options_.clock());
    runId = runId_;
  }
  const auto header = std::span<char, kProbeHeaderSize>(probe_.data(), kProbeHeaderSize);
  for (std::uint32_t i = 0; i < due; ++i) {
    std::uint64_t sequence = 0;
    Nanos sendTime = 0;
    {
      std::lock_guard lock(mutex_);
      sequence = ledger_.NextSequence();
      if (state_ != RunState::kRunning || sequence > kMaxSequence) break;
      // Stamped just before it goes, so a burst's later probes carry their own time.
      sendTime = std::max(options_.clock(), lastSend_);
      lastSend_ = sendTime;
      ledger_.Sent(sendTime, [&](Nanos lostSendTime) { CountLost(lostSendTime); });
      series_.AddSent(sendTime);
      ++sent_;
    }
    WriteProbeHeader({runId, sequence, static_cast<std::uint64_t>(sendTime)}, header);
    if (!options_.send(probe_)) {
      std::lock_guard lock(mutex_);
      ledger_.Withdraw(sequence);
      series_.WithdrawSent(sendTime);
      --sent_;
      ++sendFailures_;
    }
  }
  std::lock_guard lock(mutex_);
  if (state_ != RunState::kRunning) return;
  if (schedule_->Done()) {
    BeginDrain(std::max(schedule_->NextDue(), lastSend_));
  } else if (ledger_.NextSequence() > kMaxSequence) {
    BeginDrain(lastSend_);
  }
}

void ProbeEngine::BeginDrain(Nanos sendingEnd) {
  state_ = RunState::kDraining;
  sendingEnd_ = sendingEnd;
  if (ledger_.Waiting() == 0) Finish(options_.clock());
}

void ProbeEngine::Finish(Nanos now) {
  // The wait is over: what is still missing now will not count as received any more.
  ledger_.ExpireAll([&](Nanos sendTime) { CountLost(sendTime); });
  state_ = RunState::kFinished;
  end_ = now;
}

void ProbeEngine::CountLost(Nanos sendTime) {
  ++lost_;
  series_.AddLost(sendTime);
}

void ProbeEngine::Receive(std::span<const char> bytes, Nanos arrival) {
  std::lock_guard lock(mutex_);
  if (state_ != RunState::kRunning && state_ != RunState::kDraining) return;
  const std::optional<ProbeHeader> header = ParseProbe(bytes);
  if (!header || header->runId != runId_ || bytes.size() != settings_.size) {
    ++ignored_;
    return;
  }
  const EchoMatch match = ledger_.Match(header->sequence, static_cast<Nanos>(header->sendTimeNs),
                                        arrival, settings_.timeout);
  switch (match.verdict) {
    case EchoVerdict::kForeign:
    case EchoVerdict::kTooOld:
      ++ignored_;
      return;
    case EchoVerdict::kDuplicate:
      ++duplicates_;
      break;
    case EchoVerdict::kOnTime:
      ++received_;
      if (match.lossWithdrawn) {
        --lost_;
        series_.WithdrawLost(match.sendTime);
      }
      rtt_.Add(match.roundTrip);
      series_.AddReceived(match.sendTime, std::max<Nanos>(match.roundTrip, 0));
      break;
    case EchoVerdict::kLate:
      ++late_;
      if (match.newlyLost) CountLost(match.sendTime);
      break;
  }
  ++echoes_;
  if (match.verdict != EchoVerdict::kDuplicate) {
    const auto sequence = static_cast<std::int64_t>(header->sequence);
    if (sequence < highestSeen_) ++reordered_;
    highestSeen_ = std::max(highestSeen_, sequence);
  }
}

std::optional<Nanos> ProbeEngine::NextWake() const {
  std::lock_guard lock(mutex_);
  if (state_ != RunState::kRunning && state_ != RunState::kDraining) return std::nullopt;
  std::optional<Nanos> wake;
  const auto consider = [&](Nanos at) { wake = wake ? std::min(*wake, at) : at; };
  if (state_ == RunState::kRunning) consider(schedule_->NextDue());
  if (state_ == RunState::kDraining) consider(lastSend_ + settings_.timeout);
  if (ledger_.Waiting() > 0) consider(ledger_.OldestWaitingSendTime() + settings_.timeout + 1);
  return wake;
}

LinkResults ProbeEngine::Snapshot() const {
  std::lock_guard lock(mutex_);
  LinkResults results;
  results.state = state_;
  if (state_ == RunState::kIdle) return results;
  const Nanos now = options_.clock();
  results.runId = runId_;
  results.settings = settings_;
  results.labels = labels_;
  results.elapsedNs = (state_ == RunState::kFinished ? end_ : now) - start_;
  results.sendingNs = (state_ == RunState::kRunning ? now : sendingEnd_) - start_;
  results.sent = sent_;
  results.received = received_;
  results.lost = lost_;
  results.late = late_;
  results.duplicates = duplicates_;
  results.reordered = reordered_;
  results.inFlight = ledger_.Waiting();
  const std::uint64_t decided = received_ + lost_;
  results.lossPercent =
      decided > 0 ? 100.0 * static_cast<double>(lost_) / static_cast<double>(decided) : 0;
  results.ignored = ignored_;
  results.sendFailures = sendFailures_;
  results.skipped = schedule_ ? schedule_->Skipped() : 0;
  results.rtt = rtt_.Figures();
  const auto size = static_cast<double>(settings_.size);
  results.probesOutPerSecond = PerSecond(static_cast<double>(results.sent), results.sendingNs);
  results.echoesBackPerSecond = PerSecond(static_cast<double>(echoes_), results.sendingNs);
  results.bytesOutPerSecond = results.probesOutPerSecond * size;
  results.bytesBackPerSecond = results.echoesBackPerSecond * size;
  return results;
}

std::vector<SeriesPoint> ProbeEngine::Series() const {
  std::lock_guard lock(mutex_);
  return series_.Points();
}

RunState ProbeEngine::State() const {
  std::lock_guard lock(mutex_);
  return state_;
}

const char* RunStateName(RunState state) {
  switch (state) {
    case RunState::kIdle:
      return "idle";
    case RunState::kRunning:
      return "running";
    case RunState::kDraining:
      return "draining";
    case RunState::kFinished:
      return "finished";
  }
  return "";
}

}  // namespace linktest
