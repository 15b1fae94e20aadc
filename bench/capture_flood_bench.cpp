// The lossless capture rate: the highest rate of 64-byte datagrams from a loopback sender that
// capture all takes for a whole run (10 s by default) with nothing lost, the count read equal to
// the count sent and the kernel's RcvbufErrors unchanged, beside socat (`socat -u UDP4-RECV:PORT
// -` counting bytes into a pipe) stepped through the same rates in the same run.
//
// Capture all runs as the program runs it: the endpoint's socket bound to every local address,
// the reader's thread, and a GUI thread that drains into a log of 100,000 rows on a 20 ms tick.
// Run as root the benchmark takes a network namespace of its own, so no other traffic moves the
// kernel's counters.
//
// Usage: capture_flood_bench [seconds per step] [rate,rate,...]

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_reader.h"
#include "flood_tools.h"
#include "platform/winsock/winsock.h"

namespace {

constexpr std::size_t kPayload = 64;
constexpr auto kTick = std::chrono::milliseconds(20);
// After the sender stops, a receiver that has read nothing new for this long is done.
constexpr auto kSettle = std::chrono::milliseconds(300);

using flood::Judge;
using flood::Outcome;
using flood::Rates;
using flood::Verdict;

template <class Count>
void WaitUntilSettled(Count&& count) {
  std::uint64_t last = count();
  auto quietSince = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - quietSince < kSettle) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::uint64_t now = count();
    if (now != last) {
      last = now;
      quietSince = std::chrono::steady_clock::now();
    }
  }
}

Outcome RunPellow(std::uint64_t rate, double seconds) {
  winsock::Winsock sockets;
  winsock::WSADATA data{};
  sockets.WSAStartup(257, &data);
  const winsock::SOCKET socket = sockets.socket(winsock::AF_INET, winsock::SOCK_DGRAM, 0);
  winsock::u_long on = 1;
  sockets.ioctlsocket(socket, winsock::FIONBIO, &on);
  const int port = flood::FreePort();
  winsock::sockaddr_in local{};
  local.sin_family = winsock::AF_INET;
  local.sin_port = winsock::htons(static_cast<winsock::u_short>(port));
  local.sin_addr.s_addr = winsock::INADDR_ANY;
  if (sockets.bind(socket, reinterpret_cast<const winsock::sockaddr*>(&local), 16) != 0) {
    std::fprintf(stderr, "bind failed: %d\n", sockets.WSAGetLastError());
    std::exit(1);
  }
  int error = 0;
  auto reader = capture::CaptureReader::Start(sockets, socket, capture::CaptureOptions{}, error);
  if (!reader) {
    std::fprintf(stderr, "capture reader failed: %d\n", error);
    std::exit(1);
  }
  reader->SetRunning(true);
  capture::DatagramLog log;
  std::atomic<std::uint64_t> received{0};
  std::atomic<bool> stop{false};
  std::thread gui([&] {
    while (!stop) {
      received += reader->Drain(log).received;
      std::this_thread::sleep_for(kTick);
    }
    received += reader->Drain(log).received;
  });
  Outcome outcome;
  const std::uint64_t errorsBefore = flood::ReceiveBufferErrors();
  const flood::FloodResult flooded = flood::Flood(port, rate, seconds, kPayload);
  outcome.sent = flooded.sent;
  outcome.sendSeconds = flooded.seconds;
  WaitUntilSettled([&] { return received.load(); });
  stop = true;
  gui.join();
  outcome.received = received;
  outcome.bufferErrors = flood::ReceiveBufferErrors() - errorsBefore;
  reader.reset();
  sockets.WSACleanup();
  return outcome;
}

Outcome RunSocat(std::uint64_t rate, double seconds) {
  const int port = flood::FreePort();
  auto socat = flood::SocatReceiver::Start(port);
  if (!socat) {
    std::fprintf(stderr, "socat could not be started\n");
    std::exit(1);
  }
  for (int attempt = 0; attempt < 500 && !socat->Ready(); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Outcome outcome;
  const std::uint64_t errorsBefore = flood::ReceiveBufferErrors();
  const flood::FloodResult flooded = flood::Flood(port, rate, seconds, kPayload);
  outcome.sent = flooded.sent;
  outcome.sendSeconds = flooded.seconds;
  WaitUntilSettled([&] { return socat->Bytes(); });
  outcome.received = socat->Bytes() / kPayload;
  outcome.bufferErrors = flood::ReceiveBufferErrors() - errorsBefore;
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const std::vector<std::uint64_t> rates = Rates(
      argc > 2
          ? argv[2]
          : "10000,20000,30000,50000,100000,200000,300000,500000,700000,1000000,1500000,2000000");
  const bool isolated = flood::IsolateNetwork();
  std::printf("64-byte datagrams over loopback, %.0f s a step, %s\n", seconds,
              isolated ? "in a network namespace of the benchmark's own"
                       : "sharing the machine's network (not root: counters may move)");
  std::uint64_t bestPellow = 0;
  std::uint64_t bestSocat = 0;
  bool pellowLost = false;
  bool socatLost = false;
  // Each receiver steps up until its first loss; a step the sender could not keep up does not
  // count either way.
  for (const std::uint64_t rate : rates) {
    if (!pellowLost) {
      const Outcome o = RunPellow(rate, seconds);
      const Verdict verdict = Judge(rate, o);
      flood::Print("pellow", 7, rate, o, verdict);
      if (verdict == Verdict::kLossless) bestPellow = rate;
      pellowLost = verdict == Verdict::kLost;
    }
    if (!socatLost) {
      const Outcome o = RunSocat(rate, seconds);
      const Verdict verdict = Judge(rate, o);
      flood::Print("socat", 7, rate, o, verdict);
      if (verdict == Verdict::kLossless) bestSocat = rate;
      socatLost = verdict == Verdict::kLost;
    }
    if (pellowLost && socatLost) break;
  }
  std::printf("highest lossless rate: pellow %llu/s, socat %llu/s\n",
              static_cast<unsigned long long>(bestPellow),
              static_cast<unsigned long long>(bestSocat));
  return 0;
}
