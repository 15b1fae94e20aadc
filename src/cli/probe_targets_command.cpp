/*
 * Runs many link tests in one loop. Run turns the wanted targets into slots, each with an engine
 * of its own, then goes round: it polls the engines whose wake is due, waits for the next wake,
 * report, signal or echo, and hands the echoes that came to their engines. The slots share one
 * socket per address family, opened when a target first needs it, so an echo is matched by its run
 * id, or for STAMP by its sender's address. MakeSlot prepares a slot and Apply installs the set,
 * rebuilding the address table and the wake queue; a reload takes the same two steps while the
 * loop runs.
 */
#include "cli/probe_targets_command.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <queue>
#include <random>
#include <unordered_map>
#include <variant>
#include <vector>

#include "agent/metrics_endpoint.h"
#include "agent/probe_metrics.h"
#include "agent/probe_target.h"
#include "capture/address_conversion.h"
#include "capture/capture_reader.h"
#include "capture/datagram_log.h"
#include "capture/endpoint_details.h"
#include "capture/row_text.h"
#include "cli/command_start.h"
#include "cli/datagram_socket.h"
#include "cli/host_address.h"
#include "cli/metrics_option.h"
#include "cli/probe_command.h"
#include "cli/reach_arguments.h"
#include "cli/stamp_io.h"
#include "linktest/probe_format.h"
#include "session/traffic_link.h"

namespace cli {

namespace {

constexpr const char* kPrefix = "pellow-cli probe: ";

using linktest::Nanos;

// %.10g drops trailing zeros: 10.0 prints as "10" and 0.5 as "0.5", where std::to_string would
// give "10.000000".
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// The nanoseconds are taken as the steady clock's own time since its epoch; no offset is added, so
// a wall clock time must not be passed here.
SteadyTime ToSteady(Nanos ns) {
  return SteadyTime(std::chrono::duration_cast<SteadyTime::duration>(std::chrono::nanoseconds(ns)));
}

// One socket of a family, and the reader of its echoes: the capture reader, or for STAMP and a
// DSCP of the probes' own, a reader of the socket's own that also gives each answer's DSCP.
struct FamilySocket {
  std::shared_ptr<DatagramSocket> socket;
  capture::DatagramLog log;
  // Once SocketFor has succeeded, either reader or io is set, never both; ReadyDescriptor and
  // DrainEchoes choose by io. The log is filled by reader alone.
  std::unique_ptr<capture::CaptureReader> reader;
  std::optional<DetailedSocketIo> io;

  int ReadyDescriptor() const { return io ? socket->Descriptor() : reader->ReadyDescriptor(); }
};

// What the loop keeps of a target beside the target itself.
struct Slot {
  // Shared with the list given to the metrics, which may hold the target after its slot is gone.
  std::shared_ptr<agent::ProbeTarget> target;
  udp::NetAddress address;
  FamilySocket* family = nullptr;
  // Winsock code of the latest failure, 0 while none; a later send that succeeds does not clear
  // it, so PrintResults can still tell it at the end.
  int lastSendError = 0;
  std::size_t index = 0;  // in the loop's list of slots
  linktest::RunLabels labels;
  int localAsks = 0;     // the local address is known once a probe went out
  Nanos scheduled = -1;  // the wake the queue holds for it; -1 none
};

class TargetProber {
 public:
  TargetProber(const ProbeOptions& options, CliServices& services)
      : options_(options), services_(services), err_(services.err) {}

  // Probes until the end; prologue (Winsock started) tells the failures that end it first.
  ExitStatus Run(CommandStart& prologue);

 private:
  // The targets of the operands and the file; the reason when the file cannot be had.
  std::variant<std::vector<agent::TargetSpec>, std::string> WantedTargets() const;
  // A slot for spec, its socket opened when it is the first of its family; the reason and
  // status when it cannot be probed.
  std::variant<std::unique_ptr<Slot>, std::pair<std::string, ExitStatus>> MakeSlot(
      const agent::TargetSpec& spec);
  FamilySocket* SocketFor(const udp::NetAddress& address, std::string& reason);
  // Replaces the targets by those wanted: kept ones go on; new ones start; removed ones end.
  void Apply(std::vector<std::unique_ptr<Slot>> fresh);
  void Reload();
  void PrintResults(Slot& slot);
  void Schedule(std::size_t index, Nanos now);
  void PollDue(Nanos now);
  void DrainEchoes();
  std::uint32_t NewRunId();
  bool Stamp() const { return options_.settings.kind == linktest::ProbeKind::kStamp; }
  bool Detailed() const { return Stamp() || options_.settings.dscp != 0; }
  void Hand(Slot& slot, std::span<const char> bytes, Nanos arrival,
            std::optional<std::uint8_t> tos);
  bool AllFinished() const;

  // Held by reference: the options and services must outlive the prober.
  const ProbeOptions& options_;
  CliServices& services_;
  const StatusOutput& err_;
  // Declared before slots_, so destroyed after it: the slots and their engines' send callbacks
  // point into these. A socket once opened stays open until the prober ends, even when a reload
  // leaves its family without targets.
  std::unique_ptr<FamilySocket> ipv4_;
  std::unique_ptr<FamilySocket> ipv6_;
  std::vector<std::unique_ptr<Slot>> slots_;
  // Plain pointers to slots owned elsewhere. MakeSlot adds an entry before its slot is in slots_,
  // and Apply erases it when it drops the slot.
  std::unordered_map<std::uint32_t, Slot*> byRunId_;
  // STAMP answers carry no run id: they are told apart by the address they come from.
  std::unordered_map<udp::NetAddress, Slot*, capture::NetAddressHash> byAddress_;
  using Wake = std::pair<Nanos, std::size_t>;
  // Earliest wake on top. An entry that was replaced is not searched for and removed; it stays
  // until its time comes, and PollDue skips it because the slot's scheduled no longer matches.
  std::priority_queue<Wake, std::vector<Wake>, std::greater<>> wakes_;
  std::shared_ptr<agent::ProbeMetrics> metrics_ = std::make_shared<agent::ProbeMetrics>();
  std::mt19937 random_{std::random_device{}()};
  bool bufferNoted_ = false;
};

std::uint32_t TargetProber::NewRunId() {
  // Run ids tell the targets' echoes apart on a shared socket: no two targets share one.
  for (;;) {
    const auto id = static_cast<std::uint32_t>(random_());
    // During a reload the running targets' ids are still in the map, so a fresh slot cannot draw
    // one of them and take over its entry.
    if (!byRunId_.contains(id)) return id;
  }
}

std::variant<std::vector<agent::TargetSpec>, std::string> TargetProber::WantedTargets() const {
  std::vector<agent::TargetSpec> wanted = options_.agent.targets;
  if (!options_.agent.targetsFile.empty()) {
    auto read = ReadTargetsFile(options_.agent.targetsFile);
    if (auto* reason = std::get_if<std::string>(&read)) return *reason;
    for (agent::TargetSpec& spec : std::get<std::vector<agent::TargetSpec>>(read)) {
      wanted.push_back(std::move(spec));
    }
  }
  // The limit holds for operands and file together, so each may be within it and the sum still be
  // refused.
  if (wanted.size() > agent::kMaxTargets) {
    return "more than " + std::to_string(agent::kMaxTargets) + " targets";
  }
  // ReadAgentOptions compared the operands among themselves; here a target from the file can also
  // repeat an operand.
  if (const auto duplicate = agent::FindDuplicate(wanted)) return *duplicate;
  return wanted;
}

// Returns the family's socket, opening it on first use; null with reason filled when that fails.
// The prober keeps ownership.
FamilySocket* TargetProber::SocketFor(const udp::NetAddress& address, std::string& reason) {
  const bool v6 = address.family() == udp::NetAddress::Family::kIpv6;
  std::unique_ptr<FamilySocket>& family = v6 ? ipv6_ : ipv4_;
  if (family) return family.get();
  auto opened =
      DatagramSocket::OpenToward(services_.sockets, address, options_.fromPort, options_.reach);
  if (!opened) {
    reason = opened.Text();
    return nullptr;
  }
  // Built aside and moved into the member once complete: an early return below leaves the family
  // empty, so the next target of that family tries again instead of getting a half-prepared
  // socket.
  auto made = std::make_unique<FamilySocket>();
  made->socket = *opened;
  if (Detailed()) {
    made->io.emplace(made->socket->Descriptor());
    if (options_.settings.dscp != 0) {
      if (const int code = made->io->SetDscp(options_.settings.dscp); code != 0) {
        reason = "cannot mark the probes with DSCP " + std::to_string(options_.settings.dscp) +
                 ": " + std::strerror(code);
        return nullptr;
      }
    }
    family = std::move(made);
    return family.get();
  }
  capture::CaptureOptions captureOptions;
  captureOptions.backlogLimit = made->log.RowsKept();
  int error = 0;
  made->reader = capture::CaptureReader::Start(services_.sockets, made->socket->Handle(),
                                               captureOptions, error);
  if (!made->reader) {
    reason = SocketFailureText("the capture reader", error);
    return nullptr;
  }
  // The buffer is what net.core.rmem_max allows an unprivileged process; said once, as a
  // service's log should, when the system gave less than was asked for (it reports double).
  if (!bufferNoted_ && made->reader->ReceiveBufferBytes() / 2 < captureOptions.receiveBufferBytes) {
    // One flag serves both families, so a second socket does not repeat the line. Halving undoes
    // the system's doubling: a reported 400,000 is told as 200,000 bytes.
    bufferNoted_ = true;
    err_.Line("receive buffer: " + std::to_string(made->reader->ReceiveBufferBytes() / 2) +
              " bytes of the " + std::to_string(captureOptions.receiveBufferBytes) +
              " asked for (net.core.rmem_max caps it)");
  }
  made->reader->SetRunning(true);
  family = std::move(made);
  return family.get();
}

// Resolves the host, gets the socket, then starts the engine. Nothing polls that engine until
// Apply has scheduled the slot, so a slot can still be discarded at no cost to the far end.
std::variant<std::unique_ptr<Slot>, std::pair<std::string, ExitStatus>> TargetProber::MakeSlot(
    const agent::TargetSpec& spec) {
  using Fault = std::pair<std::string, ExitStatus>;
  const Checked<udp::NetAddress> resolved =
      ResolveTarget(services_.sockets, spec.host, spec.port, options_.reach, spec.name);
  if (!resolved) return Fault(resolved.Text(), ExitStatus::kUsage);
  auto slot = std::make_unique<Slot>();
  slot->address = *resolved;
  std::string reason;
  slot->family = SocketFor(slot->address, reason);
  if (slot->family == nullptr) return Fault(reason, ExitStatus::kSocketFailure);

  const linktest::ProbeSettings& settings = options_.settings;
  linktest::EngineOptions engine;
  // The Slot stays in place while its unique_ptr moves from vector to vector, so this pointer
  // remains good in the send callback and in both lookup tables.
  Slot* raw = slot.get();
  engine.send = [raw](std::span<const char> probe) {
    const int code =
        raw->family->socket->SendTo(raw->address, std::string_view(probe.data(), probe.size()));
    if (code != 0) raw->lastSendError = code;
    return code == 0;
  };
  // Drawn here rather than by the engine, because the same number is the key in byRunId_; the
  // callback gives the engine this one value however often it asks.
  const std::uint32_t runId = NewRunId();
  engine.runIds = [runId] { return runId; };
  // The ledger sized for what can be waiting at once at this rate, not the engine's default
  // (a single test's millions): at 10 probes/s this is 128 probes instead of 2,048.
  const double waiting = settings.probesPerSecond * static_cast<double>(settings.timeout) /
                             static_cast<double>(linktest::kSecond) +
                         settings.probesPerSecond / 100 + 1;
  // For example, 1,000 probes/s with a 2 s timeout: 2,000 + 10 + 1 = 2,011 waiting, doubled plus
  // 64 is 4,086, rounded up to 4,096. The cap of 1e7 comes before the rounding, so the largest
  // ledger is 16,777,216, and the conversion to an integer stays in range.
  engine.maxTracked = std::bit_ceil(static_cast<std::size_t>(std::min(2 * waiting + 64, 1e7)));
  slot->target = std::make_shared<agent::ProbeTarget>(spec, slot->address.Text(), std::move(engine),
                                                      settings.probesPerSecond);
  // The local address is left empty here; PollDue fills it in after the first probes and relabels
  // the run.
  slot->labels = {.peer = slot->address.Text(),
                  .local = {},
                  .started = capture::IsoLocalTime(linktest::WallNow())};
  if (!slot->target->Engine().Start(settings, slot->labels)) {
    return Fault("the settings are out of range", ExitStatus::kUsage);
  }
  // Entered last, so that a slot given up above leaves no pointer to itself in the map. From here
  // on, whoever drops the slot during the run must erase this entry first.
  byRunId_[runId] = raw;
  return slot;
}

// Callable for a finished or an aborted run. JsonText gets its newline here, while SummaryText is
// written as it is; the send failure goes to the status lines, so it never mixes with JSON on the
// output.
void TargetProber::PrintResults(Slot& slot) {
  const Nanos now = linktest::MonotonicNow();
  if (options_.json) {
    services_.out.Write(slot.target->JsonText(now) + "\n");
  } else {
    services_.out.Write(slot.target->SummaryText(now));
  }
  services_.out.Flush();
  if (slot.lastSendError != 0) {
    err_.Line(slot.target->Spec().name + ": last send failure: " +
              SocketFailureText("send to " + slot.target->Address(), slot.lastSendError));
  }
}

// On the first call slots_ is empty and each fresh slot is simply taken. On a reload the old slots
// are moved into kept, matched ones move on to next, and what remains in kept was removed. Until
// next replaces it, slots_ holds null pointers and must not be walked.
void TargetProber::Apply(std::vector<std::unique_ptr<Slot>> fresh) {
  std::map<std::pair<std::string, std::string>, std::unique_ptr<Slot>> kept;
  for (std::unique_ptr<Slot>& slot : slots_) {
    const agent::TargetSpec& spec = slot->target->Spec();
    kept[{agent::HostPortText(spec.host, spec.port), spec.name}] = std::move(slot);
  }
  // Filled in the order of fresh, so reports follow the order of the operands and then the file,
  // whatever the order before the reload.
  std::vector<std::unique_ptr<Slot>> next;
  for (std::unique_ptr<Slot>& slot : fresh) {
    const agent::TargetSpec& spec = slot->target->Spec();
    const auto found = kept.find({agent::HostPortText(spec.host, spec.port), spec.name});
    // The address is compared as well as the name: a host that now resolves elsewhere counts as
    // another target, so its old run ends with its results and the fresh slot starts from zero.
    if (found != kept.end() && found->second->address == slot->address) {
      // The same target: its run goes on, and the fresh one, never probed, goes.
      byRunId_.erase(slot->target->Engine().Snapshot().runId);
      slot->target->Engine().Abort();
      next.push_back(std::move(found->second));
      kept.erase(found);
    } else {
      next.push_back(std::move(slot));
    }
  }
  for (auto& [key, slot] : kept) {
    // Aborted before printing, so the figures printed are the run's last.
    slot->target->Engine().Abort();
    err_.Line("target " + slot->target->Spec().name + " removed");
    PrintResults(*slot);
    // Without this, an echo arriving later would be handed to a slot that is destroyed when this
    // function returns; now it finds no entry and is dropped.
    byRunId_.erase(slot->target->Engine().Snapshot().runId);
  }
  slots_ = std::move(next);
  byAddress_.clear();
  for (const std::unique_ptr<Slot>& slot : slots_) {
    // emplace leaves an existing entry alone, so of two targets at one address the earlier in the
    // list gets the answers. Without STAMP the table is built too but not consulted.
    const auto [at, added] = byAddress_.emplace(slot->address, slot.get());
    if (!added && Stamp()) {
      err_.Line(kPrefix + slot->target->Spec().name + " is the address of " +
                at->second->target->Spec().name + ": its STAMP answers count for " +
                at->second->target->Spec().name);
    }
  }
  // A new list replaces the old one whole, so whoever still holds the old one does not see it
  // change.
  auto list = std::make_shared<agent::TargetList>();
  for (const std::unique_ptr<Slot>& slot : slots_) list->push_back(slot->target);
  metrics_->SetTargets(std::move(list));
  // The queued wakes name slots by their old positions, so they must all go. Each scheduled is
  // reset with them: a kept slot still showing a wake would make Schedule return early, and it
  // would never be polled again.
  wakes_ = {};
  const Nanos now = linktest::MonotonicNow();
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    slots_[i]->index = i;
    slots_[i]->scheduled = -1;
    Schedule(i, now);
  }
}

void TargetProber::Reload() {
  auto wanted = WantedTargets();
  if (auto* reason = std::get_if<std::string>(&wanted)) {
    err_.Line(kPrefix + *reason + "; the targets stay as they were");
    return;
  }
  // Targets that will be kept get a fresh slot as well, since only resolving the host again shows
  // whether its address is still the same; Apply then discards the spare one.
  std::vector<std::unique_ptr<Slot>> fresh;
  for (const agent::TargetSpec& spec : std::get<std::vector<agent::TargetSpec>>(wanted)) {
    auto made = MakeSlot(spec);
    if (auto* fault = std::get_if<std::pair<std::string, ExitStatus>>(&made)) {
      // One target that cannot be probed now does not stop the others.
      err_.Line(kPrefix + fault->first + "; left out");
      continue;
    }
    fresh.push_back(std::get<std::unique_ptr<Slot>>(std::move(made)));
  }
  Apply(std::move(fresh));
  err_.Line("targets re-read: " + std::to_string(slots_.size()) + " probed");
}

// Queues the engine's next wake unless an earlier one is already queued. With 500 queued, a wake
// at 700 adds nothing, as the poll at 500 will schedule again; a wake at 300 is pushed, and the
// entry for 500 becomes stale.
void TargetProber::Schedule(std::size_t index, Nanos now) {
  Slot& slot = *slots_[index];
  std::optional<Nanos> wake = slot.target->Engine().NextWake();
  if (!wake) return;
  // An overdue wake becomes now, which the PollDue pass in progress still counts as due and polls
  // in the same pass.
  wake = std::max(*wake, now);
  if (slot.scheduled >= 0 && slot.scheduled <= *wake) return;
  slot.scheduled = *wake;
  wakes_.push({*wake, index});
}

void TargetProber::PollDue(Nanos now) {
  while (!wakes_.empty() && wakes_.top().first <= now) {
    const auto [at, index] = wakes_.top();
    wakes_.pop();
    Slot& slot = *slots_[index];
    if (slot.scheduled != at) continue;  // replaced by an earlier wake, already polled
    // Cleared before the Schedule below, which would otherwise take the wake just popped for one
    // still queued.
    slot.scheduled = -1;
    slot.target->Engine().Poll();
    // Asked after a poll, since the address may be unknown until a probe went out; port 0 means
    // not yet. After three tries the label stays empty, so the system is not asked at each poll.
    if (slot.labels.local.empty() && slot.localAsks < 3) {
      ++slot.localAsks;
      const udp::NetAddress local = capture::LocalAddressToward(
          services_.sockets, slot.family->socket->Handle(), slot.address);
      if (local.Port() != 0) {
        slot.labels.local = local.Text();
        slot.target->Engine().Relabel(slot.labels);
      }
    }
    Schedule(index, now);
  }
}

// arrival must be on the monotonic clock, the one the engines are scheduled by; both callers
// convert the kernel's wall clock time first. tos is empty when the capture reader gave the echo.
void TargetProber::Hand(Slot& slot, std::span<const char> bytes, Nanos arrival,
                        std::optional<std::uint8_t> tos) {
  slot.target->Engine().Receive(bytes, arrival, tos);
  if (slot.target->Engine().State() == linktest::RunState::kDraining) {
    // The last echo may end the wait: look again now rather than one timeout later.
    Schedule(slot.index, linktest::MonotonicNow());
  }
}

void TargetProber::DrainEchoes() {
  // Null for bytes that are no probe and for a run id not in the table, such as a late echo of a
  // removed target; the callers then drop the datagram.
  const auto byRunId = [&](std::span<const char> bytes) -> Slot* {
    const std::optional<linktest::ProbeHeader> header = linktest::ParseProbe(bytes);
    if (!header) return nullptr;
    const auto found = byRunId_.find(header->runId);
    return found == byRunId_.end() ? nullptr : found->second;
  };
  // Both families are read whichever ended the wait.
  for (FamilySocket* family : {ipv4_.get(), ipv6_.get()}) {
    if (family == nullptr) continue;
    if (family->io) {
      family->io->ReadWaiting([&](const DetailedDatagram& datagram) {
        if (datagram.truncated) return;
        Slot* slot = nullptr;
        if (Stamp()) {
          const auto found = byAddress_.find(datagram.from);
          if (found != byAddress_.end()) slot = found->second;
        } else {
          slot = byRunId(datagram.bytes);
        }
        if (slot != nullptr) {
          Hand(*slot, datagram.bytes, linktest::MonotonicOfWall(datagram.wallNs), datagram.tos);
        }
      });
      continue;
    }
    const capture::TickReport read = family->reader->Drain(family->log);
    // The log may already have let go of the first rows of this read: if the read covers 100 to
    // 400 and the log now starts at 150, the loop starts at 150.
    for (std::uint64_t s = std::max(read.firstSequence, family->log.FirstSequence());
         s < read.endSequence; ++s) {
      const capture::LoggedDatagram row = family->log.Row(s);
      if (row.status != capture::RowStatus::kOk) continue;
      const std::span<const char> bytes(row.bytes.data(), row.bytes.size());
      if (Slot* slot = byRunId(bytes)) {
        Hand(*slot, bytes, session::MonotonicArrival(row), std::nullopt);
      }
    }
  }
}

// True for an empty list too, which is why Run tests slots_.empty() separately.
bool TargetProber::AllFinished() const {
  return std::all_of(slots_.begin(), slots_.end(), [](const auto& slot) {
    return slot->target->Engine().State() == linktest::RunState::kFinished;
  });
}

ExitStatus TargetProber::Run(CommandStart& prologue) {
  auto wanted = WantedTargets();
  if (auto* reason = std::get_if<std::string>(&wanted)) {
    return prologue.Refuse(*reason, ExitStatus::kUsage);
  }
  const auto& specs = std::get<std::vector<agent::TargetSpec>>(wanted);
  // With a targets file an empty list is accepted: a later hangup can bring targets in.
  if (specs.empty() && options_.agent.targetsFile.empty()) {
    return prologue.Refuse("no targets", ExitStatus::kUsage);
  }
  std::vector<std::unique_ptr<Slot>> fresh;
  for (const agent::TargetSpec& spec : specs) {
    auto made = MakeSlot(spec);
    if (auto* fault = std::get_if<std::pair<std::string, ExitStatus>>(&made)) {
      // At the start one target that cannot be probed ends the command, unlike in Reload, where it
      // is left out.
      return prologue.Refuse(fault->first, fault->second);
    }
    fresh.push_back(std::get<std::unique_ptr<Slot>>(std::move(made)));
  }
  std::unique_ptr<agent::MetricsEndpoint> endpoint;
  if (!options_.agent.metrics.empty()) {
    endpoint = StartMetrics(options_.agent.metrics, err_, kPrefix);
    if (!endpoint) return ExitStatus::kSocketFailure;
    endpoint->Serve(metrics_);
  }
  if (!options_.agent.targetsFile.empty()) services_.signals.WatchHangup();
  Apply(std::move(fresh));
  const linktest::ProbeSettings& settings = options_.settings;
  err_.Line(
      "probing " + std::to_string(slots_.size()) +
      (slots_.size() == 1 ? " target: " : " targets: ") + Number(settings.probesPerSecond) +
      (Stamp() ? " STAMP" : "") + " probes/s of " + std::to_string(settings.size) + " bytes each" +
      (settings.duration > 0 ? " for " + Number(static_cast<double>(settings.duration) / 1e9) + " s"
       : settings.count > 0  ? ", " + std::to_string(settings.count) + " probes"
                             : std::string(", until interrupted")));

  const Nanos interval = options_.agent.interval ? options_.agent.interval->count() : 0;
  Nanos nextReport = interval > 0 ? linktest::MonotonicNow() + interval : 0;
  int stopsSeen = 0;
  int hangupsSeen = 0;
  bool stopping = false;
  for (;;) {
    const Nanos now = linktest::MonotonicNow();
    PollDue(now);
    // With a targets file and neither count nor duration, finished runs do not end the loop until
    // a stop was asked for, because a reload may add targets.
    if (!slots_.empty() && AllFinished() &&
        (options_.agent.targetsFile.empty() || stopping || settings.count > 0 ||
         settings.duration > 0)) {
      break;
    }
    if (slots_.empty() && stopping) break;
    // With no wake queued the wait is at most one second; a signal or an echo can end it sooner.
    Nanos until = wakes_.empty() ? now + linktest::kSecond : wakes_.top().first;
    if (interval > 0) until = std::min(until, nextReport);
    // Collected anew each round, as a reload may have opened the second family's socket.
    std::vector<int> fds;
    for (FamilySocket* family : {ipv4_.get(), ipv6_.get()}) {
      if (family != nullptr) fds.push_back(family->ReadyDescriptor());
    }
    const WaitEnd end = services_.signals.WaitUntil(ToSteady(until), fds, stopsSeen, hangupsSeen);
    if (end == WaitEnd::kStop) {
      stopsSeen = services_.signals.StopCount();
      // The count is compared, not just the flag: two requests that arrive before the loop looks
      // make it 2, and the run ends at once.
      if (!stopping && stopsSeen == 1) {
        // The first request waits for the echoes on their way; a second one ends it now.
        stopping = true;
        for (const auto& slot : slots_) slot->target->Engine().Stop();
        // Stopping changes when an engine next needs a poll, so the wakes queued earlier may be
        // too late.
        for (std::size_t i = 0; i < slots_.size(); ++i) Schedule(i, linktest::MonotonicNow());
      } else {
        for (const auto& slot : slots_) slot->target->Engine().Abort();
        break;
      }
    }
    if (services_.signals.HangupCount() > hangupsSeen) {
      // Several hangups since the last look cause one reload. The count is taken before the file
      // is read, so a hangup during the reload causes another. While stopping it is still taken,
      // or the same hangup would be seen each round.
      hangupsSeen = services_.signals.HangupCount();
      if (!stopping) Reload();
    }
    DrainEchoes();
    if (interval > 0 && linktest::MonotonicNow() >= nextReport) {
      // One time for the whole round, so the targets' lines are comparable. With an interval of 1
      // s, a report due at 10 s but made at 12.3 s is followed by the one at 13 s; those for 11
      // and 12 are skipped.
      const Nanos at = linktest::MonotonicNow();
      std::string lines;
      for (const auto& slot : slots_) {
        lines += options_.json ? slot->target->JsonText(at) : slot->target->IntervalLine(at);
        lines += "\n";
      }
      services_.out.Write(lines);
      services_.out.Flush();
      // Reports keep their pace: a late one does not shift the ones after it.
      while (nextReport <= at) nextReport += interval;
    }
    // With the output failing, further reports would reach nobody, so the runs end here.
    if (services_.out.Error() != 0) {
      for (const auto& slot : slots_) slot->target->Engine().Abort();
      break;
    }
  }

  // A missed limit outranks a target from which nothing came, in whichever order they are met: the
  // second branch replaces kDone alone.
  ExitStatus status = ExitStatus::kDone;
  for (const auto& slot : slots_) {
    PrintResults(*slot);
    const linktest::LinkResults results = slot->target->Engine().Snapshot();
    const ExitStatus judged = JudgeResults(results, options_);
    const std::string& name = slot->target->Spec().name;
    if (judged == ExitStatus::kLimitsMissed) {
      for (const std::string& line : MissedLimits(results, options_)) {
        err_.Line(name + ": limit missed: " + line);
      }
      status = ExitStatus::kLimitsMissed;
    } else if (judged == ExitStatus::kNothingCame) {
      err_.Line(name + ": no probe came back");
      if (status == ExitStatus::kDone) status = ExitStatus::kNothingCame;
    }
  }
  // Empties the metrics' list while the endpoint, local to this function, is still there.
  metrics_->SetTargets(std::make_shared<agent::TargetList>());
  return status;
}

}  // namespace

ExitStatus ProbeTargets(const ProbeOptions& options, CliServices& services) {
  // Winsock outlives the prober: its sockets close, and their readers end, before the cleanup.
  CommandStart prologue(services, kPrefix);
  if (!prologue.StartWinsock()) return prologue.Failed();
  TargetProber prober(options, services);
  return prober.Run(prologue);
}

}  // namespace cli
