// The engine over real UDP on 127.0.0.1 against an echo peer on its own thread that misbehaves
// in known ways: it drops every k-th probe, answers one twice, swaps two and delays each answer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "linktest/loopback_socket.h"
#include "linktest/probe_engine.h"
#include "linktest/results_format.h"

namespace linktest {
namespace {

using testing_support::LoopbackSocket;

struct PeerBehaviour {
  std::uint64_t dropEvery = 0;               // the k-th, 2k-th ... probe is never answered
  std::optional<std::uint64_t> duplicate{};  // this sequence is answered twice
  std::optional<std::uint64_t> swapped{};    // this sequence is answered right after the next
  std::function<Nanos(std::uint64_t sequence)> delay = [](std::uint64_t) { return Nanos{0}; };
};

class MisbehavingEchoPeer {
 public:
  explicit MisbehavingEchoPeer(PeerBehaviour behaviour)
      : behaviour_(std::move(behaviour)), thread_([this] { Serve(); }) {}
  ~MisbehavingEchoPeer() {
    stop_ = true;
    thread_.join();
  }
  std::uint16_t Port() const { return socket_.Port(); }
  // How long the swapped probe waited here for the next one to arrive: its round trip is at least
  // that plus its delay, however the sender's schedule bunched the two.
  Nanos HeldFor() const { return heldFor_; }

 private:
  struct Answer {
    std::string bytes;
    sockaddr_in to;
    std::optional<std::uint64_t> sequence;
  };

  void Serve() {
    std::multimap<Nanos, Answer> due;
    std::optional<Answer> held;
    Nanos heldSince = 0;
    while (!stop_) {
      const Nanos next = due.empty()
                             ? MonotonicNow() + 5 * kMillisecond
                             : std::min(due.begin()->first, MonotonicNow() + 5 * kMillisecond);
      socket_.WaitUntil(next);
      socket_.ReceiveAll([&](std::span<const char> bytes, const sockaddr_in& from, Nanos arrival) {
        Answer answer{std::string(bytes.begin(), bytes.end()), from, std::nullopt};
        const auto header = ParseProbe(bytes);
        if (!header) {
          due.emplace(arrival, answer);
          return;
        }
        const std::uint64_t sequence = header->sequence;
        answer.sequence = sequence;
        if (behaviour_.dropEvery != 0 && (sequence + 1) % behaviour_.dropEvery == 0) return;
        if (behaviour_.swapped == sequence) {
          held = answer;
          heldSince = arrival;
          return;
        }
        if (held && behaviour_.swapped && sequence == *behaviour_.swapped + 1) {
          heldFor_ = arrival - heldSince;
        }
        const Nanos at = arrival + behaviour_.delay(sequence);
        if (behaviour_.duplicate == sequence) due.emplace(at, answer);
        due.emplace(at, answer);
      });
      const Nanos now = MonotonicNow();
      while (!due.empty() && due.begin()->first <= now) {
        const Answer& answer = due.begin()->second;
        socket_.SendTo(answer.to, answer.bytes);
        if (held && behaviour_.swapped && answer.sequence == *behaviour_.swapped + 1) {
          socket_.SendTo(held->to, held->bytes);
          held.reset();
        }
        due.erase(due.begin());
      }
    }
  }

  PeerBehaviour behaviour_;
  LoopbackSocket socket_;
  std::atomic<bool> stop_{false};
  std::atomic<Nanos> heldFor_{0};
  std::thread thread_;
};

// The link test's own side: a socket, the engine sending through it, and a loop that sleeps
// until the engine's next wake or a datagram, as pellow-cli's will.
class LoopbackLinkTest {
 public:
  explicit LoopbackLinkTest(std::uint16_t peerPort)
      : peerPort_(peerPort), engine_({.send = [this](std::span<const char> probe) {
          probes_.emplace_back(probe.begin(), probe.end());
          return socket_.SendTo(peerPort_, probe);
        }}) {}

  ProbeEngine& Engine() { return engine_; }
  std::uint16_t Port() const { return socket_.Port(); }
  const std::vector<std::string>& Probes() const { return probes_; }
  // The datagrams the reader thread of RunThreadedUntilFinished handed in.
  std::uint64_t HandedIn() const { return handedIn_; }

  // Runs the engine until the run finishes or `limit` has passed; false on the limit.
  bool RunUntilFinished(Nanos limit = 20 * kSecond) {
    return RunWhile([&] { return engine_.State() != RunState::kFinished; }, limit);
  }
  // As the program will run it: a reader thread hands in every datagram, this thread sleeps until
  // the engine's next wake and polls, and a third takes snapshots meanwhile.
  bool RunThreadedUntilFinished(Nanos limit = 20 * kSecond) {
    std::atomic<bool> stop{false};
    std::thread reader([&] {
      while (!stop) {
        socket_.WaitUntil(MonotonicNow() + 5 * kMillisecond);
        socket_.ReceiveAll([&](std::span<const char> bytes, const sockaddr_in&, Nanos arrival) {
          ++handedIn_;
          engine_.Receive(bytes, arrival);
        });
      }
    });
    std::thread watcher([&] {
      while (!stop) {
        const LinkResults r = engine_.Snapshot();
        EXPECT_LE(r.received + r.lost + r.inFlight, r.sent);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    const Nanos deadline = MonotonicNow() + limit;
    while (engine_.State() != RunState::kFinished && MonotonicNow() < deadline) {
      const Nanos now = MonotonicNow();
      const Nanos wake = std::min(engine_.NextWake().value_or(now), now + kMillisecond);
      std::this_thread::sleep_for(std::chrono::nanoseconds(std::max<Nanos>(wake - now, 0)));
      engine_.Poll();
    }
    stop = true;
    reader.join();
    watcher.join();
    return engine_.State() == RunState::kFinished;
  }
  void RunFor(Nanos duration) {
    const Nanos end = MonotonicNow() + duration;
    RunWhile([&] { return MonotonicNow() < end; }, duration + kSecond);
  }

 private:
  template <class Condition>
  bool RunWhile(Condition&& condition, Nanos limit) {
    const Nanos deadline = MonotonicNow() + limit;
    while (condition()) {
      const Nanos now = MonotonicNow();
      if (now > deadline) return false;
      const Nanos wake =
          std::min(engine_.NextWake().value_or(now + 5 * kMillisecond), now + 5 * kMillisecond);
      socket_.WaitUntil(wake);
      socket_.ReceiveAll([&](std::span<const char> bytes, const sockaddr_in&, Nanos arrival) {
        engine_.Receive(bytes, arrival);
      });
      engine_.Poll();
    }
    return true;
  }

  LoopbackSocket socket_;
  std::uint16_t peerPort_;
  std::vector<std::string> probes_;
  std::atomic<std::uint64_t> handedIn_{0};
  ProbeEngine engine_;
};

TEST(ProbeEngineLoopback, CountsADroppingDuplicatingSwappingPeerExactly) {
  const Nanos delay = 20 * kMillisecond;
  MisbehavingEchoPeer peer(
      {.dropEvery = 10, .duplicate = 5, .swapped = 20, .delay = [&](std::uint64_t) {
         return delay;
       }});
  LoopbackLinkTest test(peer.Port());
  ASSERT_TRUE(test.Engine().Start({.probesPerSecond = 200, .size = 100, .count = 100}));
  ASSERT_TRUE(test.RunUntilFinished());

  const LinkResults r = test.Engine().Snapshot();
  SCOPED_TRACE(ResultsText(r));
  EXPECT_EQ(r.sent, 100u);
  EXPECT_EQ(r.received, 90u);
  EXPECT_EQ(r.lost, 10u);  // 9, 19, ... 99
  EXPECT_DOUBLE_EQ(r.lossPercent, 10);
  EXPECT_EQ(r.late, 0u);
  EXPECT_EQ(r.duplicates, 1u);
  EXPECT_EQ(r.reordered, 1u);
  EXPECT_EQ(r.ignored, 0u);
  EXPECT_EQ(r.inFlight, 0u);
  // Loopback adds microseconds to the peer's delay; a loaded machine may add milliseconds.
  EXPECT_GE(r.rtt.minNs, delay);
  EXPECT_LT(r.rtt.medianNs, delay + 15 * kMillisecond);
  // Probe 20 waited at the peer for 21, sent about 5 ms behind it (less when the sender caught
  // up after falling behind).
  EXPECT_GT(peer.HeldFor(), 0);
  EXPECT_GE(r.rtt.maxNs, delay + peer.HeldFor());
  // The wait after the last probe (99, dropped) took one timeout.
  EXPECT_GE(r.elapsedNs - r.sendingNs, kSecond - 5 * kMillisecond);
}

TEST(ProbeEngineLoopback, JitterOfAlternatingDelaysMatchesTheFormula) {
  // Round trips alternate 10 and 60 ms, so each |D| is 50 ms and after n differences
  // J = 50 ms * (1 - (15/16)^n). 10 probes/s keep the answers in order. The machine's own
  // scheduling adds to each |D|, hence the 10 % allowed.
  MisbehavingEchoPeer peer({.delay = [](std::uint64_t sequence) {
    return sequence % 2 == 0 ? 10 * kMillisecond : 60 * kMillisecond;
  }});
  LoopbackLinkTest test(peer.Port());
  ASSERT_TRUE(test.Engine().Start({.probesPerSecond = 10, .size = 64, .count = 31}));
  ASSERT_TRUE(test.RunUntilFinished());

  const LinkResults r = test.Engine().Snapshot();
  SCOPED_TRACE(ResultsText(r));
  ASSERT_EQ(r.received, 31u);
  EXPECT_EQ(r.reordered, 0u);
  const double expected = 50e6 * (1 - std::pow(15.0 / 16.0, 30));  // 42.79 ms
  EXPECT_NEAR(r.rtt.jitterNs, expected, expected / 10);
  EXPECT_GE(r.rtt.minNs, 10 * kMillisecond);
  EXPECT_GE(r.rtt.maxNs, 60 * kMillisecond);
  EXPECT_NEAR(r.rtt.meanNs, (16 * 10e6 + 15 * 60e6) / 31, 5e6);
}

TEST(ProbeEngineLoopback, AReaderThreadMayHandInEchoesWhileAnotherPolls) {
  MisbehavingEchoPeer peer({.dropEvery = 100});
  LoopbackLinkTest test(peer.Port());
  ASSERT_TRUE(test.Engine().Start({.probesPerSecond = 5000, .size = 200, .count = 5000}));
  ASSERT_TRUE(test.RunThreadedUntilFinished());

  const LinkResults r = test.Engine().Snapshot();
  SCOPED_TRACE(ResultsText(r));
  EXPECT_EQ(r.sent, 5000u);
  // The peer drops 50; a loaded machine may drop more on the way (a socket's queue overflows
  // while its thread waits for a core), and every echo that did arrive is counted, once.
  EXPECT_EQ(r.received, test.HandedIn());
  EXPECT_EQ(r.lost, 5000u - test.HandedIn());
  EXPECT_GE(r.lost, 50u);
  EXPECT_EQ(r.duplicates + r.reordered + r.late + r.ignored, 0u);
}

TEST(ProbeEngineLoopback, IgnoresAForeignDatagramAndAnEchoOfTheRunBefore) {
  MisbehavingEchoPeer peer({});
  LoopbackLinkTest test(peer.Port());
  ASSERT_TRUE(test.Engine().Start({.probesPerSecond = 100, .size = 64, .count = 3}));
  ASSERT_TRUE(test.RunUntilFinished());
  const std::string oldProbe = test.Probes().front();

  ASSERT_TRUE(test.Engine().Start({.probesPerSecond = 100, .size = 64, .count = 20}));
  LoopbackSocket stranger;
  ASSERT_TRUE(stranger.SendTo(test.Port(), std::string("hello from elsewhere")));
  ASSERT_TRUE(stranger.SendTo(test.Port(), oldProbe));
  ASSERT_TRUE(test.RunUntilFinished());

  const LinkResults r = test.Engine().Snapshot();
  SCOPED_TRACE(ResultsText(r));
  EXPECT_EQ(r.sent, 20u);
  EXPECT_EQ(r.received, 20u);
  EXPECT_EQ(r.lost, 0u);
  EXPECT_EQ(r.duplicates, 0u);
  EXPECT_EQ(r.ignored, 2u);
}

TEST(ProbeEngineLoopback, StopAndRestartBeginAgainFromNothing) {
  MisbehavingEchoPeer peer({.delay = [](std::uint64_t) { return 2 * kMillisecond; }});
  LoopbackLinkTest test(peer.Port());
  ASSERT_TRUE(test.Engine().Start({.probesPerSecond = 200, .size = 64, .count = 0}));
  test.RunFor(100 * kMillisecond);
  test.Engine().Stop();
  ASSERT_TRUE(test.RunUntilFinished());
  const LinkResults first = test.Engine().Snapshot();
  SCOPED_TRACE(ResultsText(first));
  EXPECT_GT(first.sent, 5u);
  EXPECT_EQ(first.received, first.sent);

  ASSERT_TRUE(test.Engine().Start({.probesPerSecond = 200, .size = 64, .count = 10}));
  const LinkResults fresh = test.Engine().Snapshot();
  EXPECT_NE(fresh.runId, first.runId);
  EXPECT_EQ(fresh.sent, 0u);
  EXPECT_EQ(fresh.received, 0u);
  EXPECT_EQ(fresh.rtt.count, 0u);
  ASSERT_TRUE(test.RunUntilFinished());
  const LinkResults second = test.Engine().Snapshot();
  EXPECT_EQ(second.sent, 10u);
  EXPECT_EQ(second.received, 10u);
  EXPECT_EQ(second.ignored, 0u);
}

}  // namespace
}  // namespace linktest
