#pragma once
// The link test's engine: sends probes on a schedule, matches their echoes and keeps the figures
// of the run. It knows no socket: it hands each probe's bytes to a send callback and is handed
// every datagram read while the test runs, with its arrival time. It has no window either: the
// caller takes a snapshot of the results (a few times a second, not per datagram) and shows it.
//
//   ProbeEngine engine({.send = [&](std::span<const char> probe) { return SendToPeer(probe); }});
//   if (!engine.Start(settings)) ...                    // settings out of limits: CheckSettings
//   every millisecond or so:      engine.Poll();        // sends what is due, decides losses
//   for every datagram read:      engine.Receive(bytes, arrivalTime);
//   a few times a second:         Show(engine.Snapshot(), engine.Series());
//   on the Stop key:              engine.Stop();       // Finished by itself one timeout later
//
// The rules of a run:
// - Probe k is due at start + k / rate; a late Poll sends what it missed in bounded bursts
//   (ScheduleLimits). A failed send is counted (sendFailures); its sequence is skipped and never
//   judged.
// - A probe is lost when no echo came within the timeout; the first echo after that counts as
//   late and the probe stays lost. A further echo of a probe answered before is a duplicate. A
//   first echo whose sequence is below the highest sequence seen is reordered.
// - Round-trip times and jitter come from the echoes received in time; jitter follows them in the
//   order they arrived.
// - A datagram that is not an echo of a probe this run sent (foreign bytes, an altered or
//   resized echo, another run's probe) changes nothing but the ignored count.
// - After the count, or Stop, no probe goes out and the run waits one timeout for the last
//   echoes (less when none is missing), then it is Finished and its results stay as they are.
//   Abort ends it at once. Start begins a new run from nothing, under a new run id.
//
// Every member may be called from any thread, so a reader thread may hand in datagrams while
// another polls and a third takes snapshots. The send callback runs outside the lock that guards
// the figures (a receive never waits for a send), but inside Poll: it must not call Poll or Start.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "linktest/clock.h"
#include "linktest/clock_sync.h"
#include "linktest/probe_ledger.h"
#include "linktest/probe_schedule.h"
#include "linktest/probe_settings.h"
#include "linktest/rtt_statistics.h"
#include "linktest/stamp_packet.h"
#include "linktest/time_series.h"

namespace linktest {

enum class RunState {
  kIdle,      // no run yet
  kRunning,   // sending probes
  kDraining,  // done sending, waiting for the last echoes
  kFinished,  // over: the results no longer change
};

// What a run's results say of where the probes went and when, as its caller words them. Empty
// texts are unknown (a client's own port before its first send, say).
struct RunLabels {
  std::string peer;     // where the probes go: "10.0.0.1:5000", "[::1]:5000"
  std::string local;    // where they leave from, in the same form
  std::string started;  // the wall-clock start, "2026-12-22T07:47:36.662123+01:00"
  friend bool operator==(const RunLabels&, const RunLabels&) = default;
};

// One look at a run, made by Snapshot.
struct LinkResults {
  RunState state = RunState::kIdle;
  std::uint32_t runId = 0;
  ProbeSettings settings{};
  RunLabels labels{};
  Nanos elapsedNs = 0;  // since the start; stops when the run finishes
  Nanos sendingNs = 0;  // how long probes went out: the rates are per second of this

  std::uint64_t sent = 0;
  std::uint64_t received = 0;  // probes answered within the timeout
  std::uint64_t lost = 0;      // probes not answered within the timeout, the late ones included
  std::uint64_t late = 0;      // lost probes whose echo came after all
  std::uint64_t duplicates = 0;
  std::uint64_t reordered = 0;
  std::uint64_t inFlight = 0;  // sent, neither answered nor lost yet
  double lossPercent = 0;      // lost of the probes decided (received + lost); 0 while none is

  std::uint64_t ignored = 0;       // datagrams that were no echo of this run
  std::uint64_t sendFailures = 0;  // probes the send callback could not send
  std::uint64_t skipped = 0;       // slots dropped because the caller polled far too late
  // Datagrams lost on the way in before anyone read them, from whoever reads the socket (the
  // engine never sees them): the kernel's receive-buffer drops and the capture reader's own.
  // They may be echoes or not; they are shown beside the loss, never folded into it.
  std::uint64_t systemDropped = 0;
  std::uint64_t logDropped = 0;

  RttFigures rtt{};

  // STAMP toward a stateful reflector: of the probes lost (the late ones left out), those that
  // never reached the reflector and those whose answer was lost on the way back, from the
  // reflector's own sequence numbers. Nothing for Pellow's probes or a stateless reflector. The
  // direction of a probe lost before the first answer is a guess (it counts as the way back).
  std::optional<std::uint64_t> lostForward;
  std::optional<std::uint64_t> lostBackward;
  // STAMP: one-way delays, measured only while both ends' S bits said their clocks are
  // synchronised (forward: probe sent to reflector's receive time; backward: reflector's transmit
  // time to arrival). count 0 when they never did.
  RttFigures forward{};
  RttFigures backward{};
  bool localSynchronised = false;  // the S bit this end sent

  // DSCPs the answers came back with: bit d set when one came with DSCP d (those read with
  // their traffic class known).
  std::uint64_t dscpBackSeen = 0;

  double probesOutPerSecond = 0;
  double echoesBackPerSecond = 0;  // every echo of this run, late ones and duplicates included
  double bytesOutPerSecond = 0;    // UDP payload
  double bytesBackPerSecond = 0;
};

// What happened between two calls of ProbeEngine::TakeInterval: the probes sent, the echoes in
// time and the losses decided then, and the round trips of those echoes.
struct IntervalFigures {
  Nanos startNs = 0;  // since the run's start
  Nanos endNs = 0;
  std::uint64_t sent = 0;
  std::uint64_t received = 0;
  std::uint64_t lost = 0;
  RttFigures rtt{};
};

// A probe handed to EngineOptions::sendBatch: its bytes, its sequence and the send time it
// carries.
struct OutgoingProbe {
  std::span<const char> bytes;
  std::uint64_t sequence = 0;
  Nanos sendTime = 0;
};

struct EngineOptions {
  // Sends one probe; true when it went out.
  std::function<bool(std::span<const char> probe)> send{};
  // Sends probes in order in as few system calls as it can; how many went, from the first (when
  // fewer than all, the next one failed: it counts as a failed send, and the rest are handed in
  // again). Used instead of send when set. A batch's probes all carry the time taken just before
  // it goes, so a caller that cannot learn when each really left (SentAt) keeps mostPerBatch
  // small enough that the last of a batch leaves soon after that time.
  std::function<std::size_t(std::span<const OutgoingProbe> probes)> sendBatch{};
  std::size_t mostPerBatch = 64;
  // The monotonic clock; MonotonicNow unless a test sets its own.
  std::function<Nanos()> clock{};
  // Gives run ids; a new run never reuses the id of the run before. Random unless set.
  std::function<std::uint32_t()> runIds{};
  // STAMP: the wall clock of the timestamps (WallNow unless set) and whether this host's clock is
  // synchronised (SystemClockState unless set), asked at each start.
  std::function<std::int64_t()> wallClock{};
  std::function<ClockState()> clockState{};
  ScheduleLimits scheduleLimits{};
  Nanos seriesInterval = 100 * kMillisecond;  // the plot's first resolution, at least one probe
  std::size_t seriesPoints = 600;
  // The most probes judged at once (at 13 bytes each); a probe this far back is decided lost.
  std::size_t maxTracked = std::size_t{1} << 22;
  // Told every round trip counted as received, with its arrival, for figures kept beside the
  // run's own (a window of the last minute, a scrape's histogram). Called under the engine's
  // lock: it must not call the engine.
  std::function<void(Nanos roundTrip, Nanos arrival)> onRoundTrip{};
  // Whether TakeInterval's round-trip figures are kept; a caller that never takes them (an agent
  // of many targets, with figures of its own) saves their histogram.
  bool intervalFigures = true;
};

class ProbeEngine {
 public:
  explicit ProbeEngine(EngineOptions options);

  // Starts a new run at once (the first probe goes out on the next Poll); false, and nothing
  // changes, when the settings are out of limits.
  [[nodiscard]] bool Start(const ProbeSettings& settings, RunLabels labels = {});
  // Replaces the labels of the current run, as what was unknown at the start becomes known.
  void Relabel(RunLabels labels);
  // No more probes; the run finishes once the last echo is in or one timeout has passed.
  void Stop();
  // Ends the run now; probes still in flight stay counted as such.
  void Abort();

  // Sends the probes due, decides the losses due and ends the wait after the last probe.
  void Poll();
  // From now on a batch holds at most `most` probes (at least 1, never more than mostPerBatch):
  // for a caller that learns the system stopped telling when each probe left.
  void SetMostPerBatch(std::size_t most);

  // Probe `sequence`, sent carrying `stamped`, really left at `sent` (the kernel's transmit time,
  // on the engine's clock): its round trip counts from then. Told before its echo is handed in;
  // nothing happens for a probe answered or decided already, or one this run did not send.
  void SentAt(std::uint64_t sequence, Nanos stamped, Nanos sent);

  // A datagram read at arrival (on the engine's clock) while the test runs, with its IP TOS or
  // traffic class byte when known; anything may come.
  void Receive(std::span<const char> bytes, Nanos arrival,
               std::optional<std::uint8_t> tos = std::nullopt);

  // The figures since the last call (or the start), and a new interval from now.
  IntervalFigures TakeInterval();

  // When Poll next has something to do: a probe due, a loss to decide or the wait to end.
  // nullopt when idle or finished.
  std::optional<Nanos> NextWake() const;

  LinkResults Snapshot() const;
  std::vector<SeriesPoint> Series() const;
  RunState State() const;

 private:
  void SendDue();
  void SendDueInBatches(std::uint32_t due, std::uint32_t runId);
  void BeginDrain(Nanos sendingEnd);
  void Finish(Nanos now);
  void CountLost(std::uint64_t sequence, Nanos sendTime);
  // The probe an answer is of, with the reflector's details for STAMP; nullopt when foreign.
  struct Answer {
    std::uint64_t sequence = 0;
    Nanos sendTime = 0;
    std::optional<StampReflectorPacket> stamp;
  };
  std::optional<Answer> Identify(std::span<const char> bytes) const;
  void CountAnswered(const Answer& answer, Nanos arrival);
  void WriteHeader(std::uint32_t runId, std::uint64_t sequence, Nanos sendTime,
                   std::span<char> probe);

  EngineOptions options_;
  std::mutex sendMutex_;      // one Poll or Start at a time; taken before mutex_
  mutable std::mutex mutex_;  // the run and its figures

  RunState state_ = RunState::kIdle;
  std::uint32_t runId_ = 0;
  bool hadRun_ = false;
  ProbeSettings settings_;
  RunLabels labels_;
  Nanos start_ = 0;
  Nanos sendingEnd_ = 0;  // when sending ended, once it has
  Nanos end_ = 0;         // when the run finished, once it has
  Nanos lastSend_ = 0;
  std::optional<ProbeSchedule> schedule_;
  ProbeLedger ledger_;
  RttStatistics rtt_;
  TimeSeries series_;
  std::string probe_;  // the probe being sent: header rewritten for each, padding kept; sendMutex_
  std::string batch_;  // mostPerBatch probes end to end, for sendBatch; sendMutex_
  std::vector<OutgoingProbe> outgoing_;  // sendMutex_
  std::size_t mostPerBatch_ = 1;         // sendMutex_
  Nanos wallOffset_ = 0;  // monotonic minus wall, for the STAMP timestamps of this run
  ErrorEstimate error_{};

  RttStatistics forward_;
  RttStatistics backward_;
  std::uint64_t answeredProbes_ = 0;  // probes answered at all, late ones included (STAMP)
  bool anyReflectorSequence_ = false;
  std::uint64_t reflectorBase_ = 0;   // the reflector's number of this run's first probe
  std::uint64_t reflectorHigh_ = 0;   // the highest number it gave
  std::uint64_t lowestAnswered_ = 0;  // the lowest probe answered
  std::uint64_t dscpBackSeen_ = 0;

  IntervalFigures interval_;
  RttStatistics intervalRtt_;

  std::uint64_t sent_ = 0;
  std::uint64_t received_ = 0;
  std::uint64_t lost_ = 0;
  std::uint64_t late_ = 0;
  std::uint64_t duplicates_ = 0;
  std::uint64_t reordered_ = 0;
  std::uint64_t ignored_ = 0;
  std::uint64_t sendFailures_ = 0;
  std::uint64_t echoes_ = 0;
  std::int64_t highestSeen_ = -1;
};

const char* RunStateName(RunState state);  // "idle", "running", "draining", "finished"

}  // namespace linktest
