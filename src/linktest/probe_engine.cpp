/*
 * Carries one probe run at a time from its schedule to its final figures. Poll asks the schedule
 * how many probes are due, numbers them through the ledger, stamps them and sends them. Receive
 * works out which probe a datagram answers, lets the ledger judge it and books the verdict in the
 * counters, statistics and time series. Losses are decided in the ledger and come back through
 * CountLost. sendMutex_ is held for a whole Poll and mutex_ only for short stretches inside it, in
 * that order, so readers and snapshots need not wait for a send.
 */
#include "linktest/probe_engine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>

namespace linktest {
namespace {

// The generator lives inside the returned function and is seeded once, so successive calls
// continue one random sequence.
std::function<std::uint32_t()> RandomRunIds() {
  return [random = std::mt19937{std::random_device{}()}]() mutable {
    return static_cast<std::uint32_t>(random());
  };
}

// For example, 500 probes in two seconds give 250. A zero duration, as in a snapshot taken at the
// very start, gives 0 instead of a division by zero.
double PerSecond(double amount, Nanos duration) {
  return duration > 0 ? amount * static_cast<double>(kSecond) / static_cast<double>(duration) : 0;
}

}  // namespace

// The series and the batch limit read options_, which works because options_ is the first member
// declared; members are initialised in declaration order.
ProbeEngine::ProbeEngine(EngineOptions options)
    : options_(std::move(options)),
      series_(options_.seriesPoints),
      mostPerBatch_(std::max<std::size_t>(options_.mostPerBatch, 1)) {
  // Filling the empty callbacks here lets the rest of the engine call them unchecked. Sending has
  // no default: send or sendBatch must be set before a Poll sends.
  if (!options_.clock) options_.clock = MonotonicNow;
  if (!options_.runIds) options_.runIds = RandomRunIds();
  if (!options_.wallClock) options_.wallClock = WallNow;
  if (!options_.clockState) options_.clockState = SystemClockState;
}

bool ProbeEngine::Start(const ProbeSettings& settings, RunLabels labels) {
  if (CheckSettings(settings)) return false;
  // Waits for a Poll in progress, since the probe buffers and settings rewritten below are read by
  // the sender without mutex_.
  std::lock_guard sending(sendMutex_);
  std::lock_guard lock(mutex_);
  const Nanos now = options_.clock();
  // hadRun_ lets the first run take any id, even one equal to runId_'s initial 0. Later runs draw
  // until the id differs from the last, so the source must vary.
  std::uint32_t id = options_.runIds();
  while (hadRun_ && id == runId_) id = options_.runIds();
  runId_ = id;
  hadRun_ = true;
  settings_ = settings;
  labels_ = std::move(labels);
  state_ = RunState::kRunning;
  start_ = now;
  // With lastSend_ at the start, the drain deadline is defined even if no probe ever goes out.
  sendingEnd_ = end_ = lastSend_ = now;
  schedule_.emplace(settings.probesPerSecond, settings.count, now, options_.scheduleLimits);

  // Room for every probe that can be waiting at once, twice over: a timeout's worth at the rate,
  // plus the most a catch-up may send ahead.
  const double perTimeout = settings.probesPerSecond * static_cast<double>(settings.timeout) /
                            static_cast<double>(kSecond);
  // At 1000 probes per second, a two-second timeout and a burst of 100, this is 2 * (2000 + 100) +
  // 1024 = 5224. It stays a double until it is known to be below the capacity, so the conversion
  // cannot overflow.
  const double needed = 2 * (perTimeout + schedule_->MaxBurst()) + 1024;
  // Rounds the limit down to a power of two, so 5000 becomes 4096; the lower bound of 2 also
  // covers a limit of 0.
  const std::size_t capacity = std::bit_floor(std::max<std::size_t>(options_.maxTracked, 2));
  ledger_.Reset(needed >= static_cast<double>(capacity) ? capacity
                                                        : static_cast<std::size_t>(needed));

  rtt_.Clear();
  const auto interval = static_cast<Nanos>(static_cast<double>(kSecond) / settings.probesPerSecond);
  // At 2 probes per second the spacing is 500 ms and replaces a shorter seriesInterval, which
  // would leave points without a probe.
  series_.Reset(now, std::max(options_.seriesInterval, interval));
  if (settings.kind == ProbeKind::kStamp) {
    // Measured once per run and then kept: Identify recomputes each timestamp from the ledger's
    // send time and needs exactly the value that was sent.
    wallOffset_ = WallToMonotonicOffset(options_.wallClock, options_.clock);
    const ClockState clock = options_.clockState();
    error_ = ErrorEstimate::Of(clock.synchronised, clock.errorSeconds);
    probe_ = BuildStampSender({}, settings.size);
  } else {
    probe_ = BuildProbe({runId_, 0, 0}, settings.size);
  }
  if (options_.sendBatch) {
    batch_.clear();
    // Makes as many copies as the configured maximum, not the current mostPerBatch_, because
    // SetMostPerBatch may raise the limit again during the run.
    for (std::size_t i = 0; i < std::max<std::size_t>(options_.mostPerBatch, 1); ++i) {
      batch_ += probe_;
    }
  }
  sent_ = received_ = lost_ = late_ = duplicates_ = reordered_ = ignored_ = sendFailures_ = 0;
  echoes_ = 0;
  // Below every real sequence, so the first echo, even of probe 0, is not taken for reordered.
  highestSeen_ = -1;
  forward_.Clear();
  backward_.Clear();
  answeredProbes_ = 0;
  anyReflectorSequence_ = false;
  reflectorBase_ = reflectorHigh_ = 0;
  lowestAnswered_ = 0;
  dscpBackSeen_ = 0;
  interval_ = {};
  intervalRtt_.Clear();
  return true;
}

void ProbeEngine::Relabel(RunLabels labels) {
  std::lock_guard lock(mutex_);
  labels_ = std::move(labels);
}

// Acts only while running, so a second Stop does not move the recorded end of sending. A send
// already under way completes; the next probe or batch sees the new state.
void ProbeEngine::Stop() {
  std::lock_guard lock(mutex_);
  if (state_ == RunState::kRunning) BeginDrain(options_.clock());
}

// Unlike Finish, this leaves the ledger's waiting probes undecided. A run already draining keeps
// the end of sending it recorded.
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
  // Read afresh, since the sends above may have taken a while. The state is also checked again
  // because SendDue can itself start or end the drain.
  const Nanos now = options_.clock();
  ledger_.Expire(now, settings_.timeout,
                 [&](std::uint64_t sequence, Nanos sendTime) { CountLost(sequence, sendTime); });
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
    const Nanos now = options_.clock();
    // The end is put at the planned time, not at this Poll: with a 10 s duration and a Poll at
    // 10.004 s, sending ended at 10 s. A probe stamped later than that moves it to its own time.
    if (settings_.duration > 0 && now >= start_ + settings_.duration) {
      BeginDrain(std::max(start_ + settings_.duration, lastSend_));
      return;
    }
    due = schedule_->TakeDue(now);
    runId = runId_;
  }
  // WriteHeader narrows a STAMP sequence to 32 bits, so numbers past the kind's limit must not go
  // out.
  const std::uint64_t lastSequence = MaxProbes(settings_.kind) - 1;
  if (options_.sendBatch) {
    SendDueInBatches(due, runId);
  } else {
    for (std::uint32_t i = 0; i < due; ++i) {
      std::uint64_t sequence = 0;
      Nanos sendTime = 0;
      bool counted = false;
      {
        // The lock is taken anew for each probe, so Stop or Abort from another thread takes effect
        // in the middle of a burst.
        std::lock_guard lock(mutex_);
        sequence = ledger_.NextSequence();
        if (state_ != RunState::kRunning || sequence > lastSequence) break;
        // Stamped just before it goes, so a burst's later probes carry their own time.
        sendTime = std::max(options_.clock(), lastSend_);
        lastSend_ = sendTime;
        // Entering a probe can push an older one out of the ledger, which is then counted as lost.
        ledger_.Sent(sendTime, [&](std::uint64_t lostSequence, Nanos lostSendTime) {
          CountLost(lostSequence, lostSendTime);
        });
        // A warm-up probe goes out and is matched, but counts nowhere.
        counted = sequence >= settings_.warmup;
        if (counted) {
          series_.AddSent(sendTime);
          ++sent_;
          ++interval_.sent;
        }
      }
      WriteHeader(runId, sequence, sendTime, probe_);
      if (!options_.send(probe_)) {
        std::lock_guard lock(mutex_);
        // Undoes the entry made before the send, so the probe is neither awaited nor judged lost.
        // A failed warm-up probe still counts in sendFailures_, though it was never in sent_.
        ledger_.Withdraw(sequence);
        if (counted) {
          series_.WithdrawSent(sendTime);
          --sent_;
          --interval_.sent;
        }
        ++sendFailures_;
      }
    }
  }
  std::lock_guard lock(mutex_);
  if (state_ != RunState::kRunning) return;
  // Checked after sending, so the Poll that sends the last probe also starts the drain. Sending
  // then ends at the schedule's next due time, or at the last send if that came later.
  if (schedule_->Done()) {
    BeginDrain(std::max(schedule_->NextDue(), lastSend_));
  } else if (ledger_.NextSequence() > lastSequence) {
    BeginDrain(lastSend_);
  }
}

// The batch's probes are entered in the ledger, all with one time taken just before the batch
// goes, under one lock; the send runs without it, as a single probe's does.
void ProbeEngine::SendDueInBatches(std::uint32_t due, std::uint32_t runId) {
  const std::uint64_t lastSequence = MaxProbes(settings_.kind) - 1;
  const std::size_t size = settings_.size;
  const std::size_t most = mostPerBatch_;
  std::uint32_t left = due;
  while (left > 0) {
    outgoing_.clear();
    {
      std::lock_guard lock(mutex_);
      if (state_ != RunState::kRunning) return;
      const Nanos sendTime = std::max(options_.clock(), lastSend_);
      lastSend_ = sendTime;
      while (outgoing_.size() < std::min<std::size_t>(left, most)) {
        const std::uint64_t sequence = ledger_.NextSequence();
        if (sequence > lastSequence) break;
        ledger_.Sent(sendTime, [&](std::uint64_t lostSequence, Nanos lostSendTime) {
          CountLost(lostSequence, lostSendTime);
        });
        if (sequence >= settings_.warmup) {
          series_.AddSent(sendTime);
          ++sent_;
          ++interval_.sent;
        }
        // Each probe has its own slot in batch_: with 100-byte probes the third starts at byte
        // 200. The spans stay valid because only Start rebuilds batch_, and it needs sendMutex_.
        const std::span<char> bytes(batch_.data() + outgoing_.size() * size, size);
        WriteHeader(runId, sequence, sendTime, bytes);
        outgoing_.push_back({bytes, sequence, sendTime});
      }
    }
    // Nothing was entered because the sequence numbers ran out; left would never shrink, so
    // looping on would not end.
    if (outgoing_.empty()) return;
    left -= static_cast<std::uint32_t>(outgoing_.size());
    // Each probe is tried once: the one after those that went failed, the rest go again.
    std::span<const OutgoingProbe> rest(outgoing_);
    while (!rest.empty()) {
      // Capped so that a callback reporting more than it was given cannot push the index past the
      // end.
      const std::size_t went = std::min(options_.sendBatch(rest), rest.size());
      if (went == rest.size()) break;
      // With five probes and a return of 2, rest[2] failed and the last two are handed in again.
      // Even a return of 0 drops one probe, so the loop ends.
      const OutgoingProbe& failed = rest[went];
      {
        std::lock_guard lock(mutex_);
        ledger_.Withdraw(failed.sequence);
        if (failed.sequence >= settings_.warmup) {
          series_.WithdrawSent(failed.sendTime);
          --sent_;
          --interval_.sent;
        }
        ++sendFailures_;
      }
      rest = rest.subspan(went + 1);
    }
  }
}

// Reads the settings, wall offset and error estimate, at times without mutex_. That works because
// only Start changes them, and Start needs the sendMutex_ the sender holds.
void ProbeEngine::WriteHeader(std::uint32_t runId, std::uint64_t sequence, Nanos sendTime,
                              std::span<char> probe) {
  if (settings_.kind == ProbeKind::kStamp) {
    WriteStampSender(
        {static_cast<std::uint32_t>(sequence), NtpOfWall(sendTime - wallOffset_), error_}, probe);
    return;
  }
  WriteProbeHeader({runId, sequence, static_cast<std::uint64_t>(sendTime)},
                   std::span<char, kProbeHeaderSize>(probe.data(), kProbeHeaderSize));
}

// Waits for a Poll in progress, so it must not be called from a send callback. The upper bound is
// the number of probes batch_ has room for.
void ProbeEngine::SetMostPerBatch(std::size_t most) {
  std::lock_guard sending(sendMutex_);
  mostPerBatch_ = std::clamp<std::size_t>(most, 1, std::max<std::size_t>(options_.mostPerBatch, 1));
}

// Accepted while draining too, since the transmit times of the last probes may be told after
// sending ended.
void ProbeEngine::SentAt(std::uint64_t sequence, Nanos stamped, Nanos sent) {
  std::lock_guard lock(mutex_);
  if (state_ != RunState::kRunning && state_ != RunState::kDraining) return;
  ledger_.SentAt(sequence, stamped, sent);
}

// Needs mutex_ held. With nothing awaited the run finishes at once, without waiting out the
// timeout.
void ProbeEngine::BeginDrain(Nanos sendingEnd) {
  state_ = RunState::kDraining;
  sendingEnd_ = sendingEnd;
  if (ledger_.Waiting() == 0) Finish(options_.clock());
}

void ProbeEngine::Finish(Nanos now) {
  // The wait is over: what is still missing now will not count as received any more.
  ledger_.ExpireAll([&](std::uint64_t sequence, Nanos sendTime) { CountLost(sequence, sendTime); });
  state_ = RunState::kFinished;
  end_ = now;
}

// The series books the loss at the probe's send time, while the interval counts it when it is
// decided. The warm-up test sits here so that callers need not make it.
void ProbeEngine::CountLost(std::uint64_t sequence, Nanos sendTime) {
  if (sequence < settings_.warmup) return;
  ++lost_;
  ++interval_.lost;
  series_.AddLost(sendTime);
}

std::optional<ProbeEngine::Answer> ProbeEngine::Identify(std::span<const char> bytes) const {
  if (settings_.kind == ProbeKind::kPellow) {
    const std::optional<ProbeHeader> header = ParseProbe(bytes);
    // The length must match too, so a cut or extended echo is rejected even when its header
    // parses.
    if (!header || header->runId != runId_ || bytes.size() != settings_.size) return std::nullopt;
    return Answer{header->sequence, static_cast<Nanos>(header->sendTimeNs), std::nullopt};
  }
  // A STAMP answer names the probe by its number and copies its timestamp, which must be the
  // one this run sent with that number (an earlier run's answers carry others).
  const std::optional<StampReflectorPacket> stamp = ParseStampReflector(bytes);
  if (!stamp) return std::nullopt;
  const std::optional<Nanos> sendTime = ledger_.SendTimeOf(stamp->senderSequence);
  // Compared in NTP form, because converting the received timestamp back to nanoseconds could
  // round to a different value.
  if (!sendTime || NtpOfWall(*sendTime - wallOffset_) != stamp->senderTimestamp)
    return std::nullopt;
  return Answer{stamp->senderSequence, *sendTime, stamp};
}

// Called for a probe's first answer, on time or late, but not for duplicates, so answeredProbes_
// counts each probe once.
void ProbeEngine::CountAnswered(const Answer& answer, Nanos arrival) {
  if (!answer.stamp) return;
  const StampReflectorPacket& stamp = *answer.stamp;
  ++answeredProbes_;
  if (settings_.reflector == ReflectorKind::kStateful) {
    // The reflector's number of this run's first counted probe, from the lowest probe answered:
    // a fresh session numbers from 0, one that goes on from an earlier run from where it was.
    const std::uint64_t counted = answer.sequence - settings_.warmup;
    if (!anyReflectorSequence_ || answer.sequence < lowestAnswered_) {
      // With a warm-up of 10, probe 13 answered as number 503 puts the base at 503 - 3 = 500.
      // Probes lost on the way out leave the reflector's count behind, so the lowest probe
      // answered gives the best base. Receive has dropped warm-up answers already, so counted
      // cannot wrap.
      reflectorBase_ = stamp.sequence >= counted ? stamp.sequence - counted : 0;
      lowestAnswered_ = answer.sequence;
    }
    reflectorHigh_ = anyReflectorSequence_ ? std::max<std::uint64_t>(reflectorHigh_, stamp.sequence)
                                           : stamp.sequence;
    anyReflectorSequence_ = true;
  }
  // One-way delays compare two hosts' clocks, so both must be synchronised. The forward delay
  // starts at the timestamp carried in the packet, not at a time told through SentAt; the arrival
  // is first moved to wall time.
  if (error_.Synchronised() && stamp.error.Synchronised()) {
    forward_.Add(WallOfNtp(stamp.receiveTimestamp) - WallOfNtp(stamp.senderTimestamp));
    backward_.Add(arrival - wallOffset_ - WallOfNtp(stamp.timestamp));
  }
}

// Holds the lock from the state check to the last counter, onRoundTrip included. Outside a run a
// datagram is dropped without even counting as ignored.
void ProbeEngine::Receive(std::span<const char> bytes, Nanos arrival,
                          std::optional<std::uint8_t> tos) {
  std::lock_guard lock(mutex_);
  if (state_ != RunState::kRunning && state_ != RunState::kDraining) return;
  const std::optional<Answer> answer = Identify(bytes);
  if (!answer) {
    ++ignored_;
    return;
  }
  const EchoMatch match =
      ledger_.Match(answer->sequence, answer->sendTime, arrival, settings_.timeout);
  if (match.verdict == EchoVerdict::kForeign || match.verdict == EchoVerdict::kTooOld) {
    ++ignored_;
    return;
  }
  // Matched, so no longer waiting, but a warm-up probe's answer counts nowhere.
  if (answer->sequence < settings_.warmup) return;
  switch (match.verdict) {
    case EchoVerdict::kForeign:
    case EchoVerdict::kTooOld:
      return;
    case EchoVerdict::kDuplicate:
      ++duplicates_;
      break;
    case EchoVerdict::kOnTime:
      ++received_;
      ++interval_.received;
      // An echo may arrive in time but be handed in after a Poll declared its probe lost: with a 1
      // s timeout, arrival at 0.99 s and handed in at 1.2 s. The loss is then taken back at the
      // same send time it was booked under.
      if (match.lossWithdrawn) {
        --lost_;
        series_.WithdrawLost(match.sendTime);
      }
      rtt_.Add(match.roundTrip);
      if (options_.intervalFigures) intervalRtt_.Add(match.roundTrip);
      if (options_.onRoundTrip) options_.onRoundTrip(match.roundTrip, arrival);
      // A send time corrected by SentAt can lie after the arrival, so the series is given no round
      // trip below 0.
      series_.AddReceived(match.sendTime, std::max<Nanos>(match.roundTrip, 0));
      CountAnswered(*answer, arrival);
      break;
    case EchoVerdict::kLate:
      ++late_;
      // The late echo may come before any Poll has decided the loss. Counting it here keeps late_
      // from exceeding lost_, which Snapshot's subtraction relies on.
      if (match.newlyLost) CountLost(answer->sequence, match.sendTime);
      CountAnswered(*answer, arrival);
      break;
  }
  ++echoes_;
  // The shift drops the two ECN bits: a byte of 184 gives DSCP 46. A DSCP is at most 63, so it
  // fits the 64-bit mask.
  if (tos) dscpBackSeen_ |= std::uint64_t{1} << (*tos >> 2);
  // A duplicate of an old probe would otherwise look reordered. For arrivals 5, 7, 6 only the 6
  // counts, and the highest stays 7.
  if (match.verdict != EchoVerdict::kDuplicate) {
    const auto sequence = static_cast<std::int64_t>(answer->sequence);
    if (sequence < highestSeen_) ++reordered_;
    highestSeen_ = std::max(highestSeen_, sequence);
  }
}

// Gives the earliest of the times that apply. It may already have passed, in which case Poll is
// due at once.
std::optional<Nanos> ProbeEngine::NextWake() const {
  std::lock_guard lock(mutex_);
  if (state_ != RunState::kRunning && state_ != RunState::kDraining) return std::nullopt;
  std::optional<Nanos> wake;
  const auto consider = [&](Nanos at) { wake = wake ? std::min(*wake, at) : at; };
  if (state_ == RunState::kRunning) consider(schedule_->NextDue());
  if (state_ == RunState::kRunning && settings_.duration > 0) consider(start_ + settings_.duration);
  if (state_ == RunState::kDraining) consider(lastSend_ + settings_.timeout);
  // One nanosecond past the timeout, when the probe's age exceeds it and no longer just equals it.
  if (ledger_.Waiting() > 0) consider(ledger_.OldestWaitingSendTime() + settings_.timeout + 1);
  return wake;
}

// Copies everything under one lock, so the figures belong to the same moment. An idle engine
// returns the defaults, as there is no start to measure from.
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
  // Probes in flight are left out, so the percentage does not dip with each send: 95 received and
  // 5 lost give 5 percent.
  const std::uint64_t decided = received_ + lost_;
  results.lossPercent =
      decided > 0 ? 100.0 * static_cast<double>(lost_) / static_cast<double>(decided) : 0;
  results.ignored = ignored_;
  results.sendFailures = sendFailures_;
  results.skipped = schedule_ ? schedule_->Skipped() : 0;
  results.rtt = rtt_.Figures();
  if (settings_.kind == ProbeKind::kStamp) {
    results.localSynchronised = error_.Synchronised();
    results.forward = forward_.Figures();
    results.backward = backward_.Figures();
    if (settings_.reflector == ReflectorKind::kStateful) {
      // Of the probes the reflector numbered, those not answered lost their answer; the rest of
      // the unanswered never reached it. Answers still on their way count as lost back until
      // they come, within what is decided lost.
      const std::uint64_t unanswered = lost_ - late_;
      const std::uint64_t reached = anyReflectorSequence_ ? reflectorHigh_ - reflectorBase_ + 1 : 0;
      // With base 500 and highest 599 the reflector numbered 100 probes. If 90 were answered and
      // 15 are unanswered, 10 were lost on the way back and 5 on the way out. The minimum keeps
      // lostForward from wrapping below zero.
      const std::uint64_t back =
          std::min(reached > answeredProbes_ ? reached - answeredProbes_ : 0, unanswered);
      results.lostBackward = back;
      results.lostForward = unanswered - back;
    }
  }
  results.dscpBackSeen = dscpBackSeen_;
  const auto size = static_cast<double>(settings_.size);
  results.probesOutPerSecond = PerSecond(static_cast<double>(results.sent), results.sendingNs);
  // Divided by the sending time, not the elapsed time, so the wait for the last echoes does not
  // lower the rate.
  results.echoesBackPerSecond = PerSecond(static_cast<double>(echoes_), results.sendingNs);
  results.bytesOutPerSecond = results.probesOutPerSecond * size;
  results.bytesBackPerSecond = results.echoesBackPerSecond * size;
  return results;
}

// Taking the figures clears them, so two callers would each see only part. A loss counts in the
// interval that decided it, which may be later than the one its probe was sent in.
IntervalFigures ProbeEngine::TakeInterval() {
  std::lock_guard lock(mutex_);
  IntervalFigures figures = interval_;
  const Nanos now = state_ == RunState::kFinished ? end_ : options_.clock();
  figures.endNs = state_ == RunState::kIdle ? 0 : now - start_;
  figures.rtt = intervalRtt_.Figures();
  interval_ = {};
  // Set after the reset, so the next interval starts exactly where this one ended. Once finished,
  // further intervals have no length because end_ stands still.
  interval_.startNs = figures.endNs;
  intervalRtt_.Clear();
  return figures;
}

std::vector<SeriesPoint> ProbeEngine::Series() const {
  std::lock_guard lock(mutex_);
  return series_.Points();
}

RunState ProbeEngine::State() const {
  std::lock_guard lock(mutex_);
  return state_;
}

// The texts are string literals, so the caller need not copy or free them. A value outside the
// enum gives an empty text, not a null pointer.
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
