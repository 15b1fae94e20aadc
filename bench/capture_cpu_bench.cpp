// What capture all costs beside its floor: the processor time per datagram of the capture
// reader with a consumer that drains into the log on a 20 ms tick, as the program's window does,
// against a bare recvmmsg loop (poll, then read 64 at a time into fixed buffers, count), at
// 10,000, 100,000 and 500,000 datagrams of 64 bytes a second from a loopback sender, interleaved
// round by round; the median of the rounds and the ratio. Run as root it takes a network
// namespace of its own.
//
// With a list of rates, each is a step of the same kind, and the datagrams each receiver lost are
// counted too: the highest rate with nothing lost, beside the bare loop's.
//
// Usage: capture_cpu_bench [seconds per step] [rounds] [rate,rate,...]

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_reader.h"
#include "flood_tools.h"
#include "platform/winsock/winsock.h"

namespace {

constexpr std::size_t kPayload = 64;
constexpr auto kTick = std::chrono::milliseconds(20);

double CpuSeconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Step {
  double cpuPerDatagramUs = 0;
  std::uint64_t sent = 0;
  std::uint64_t received = 0;
};

// The sender in a process of its own, forked while this one has no other thread, so that its
// (spinning, paced) threads cost this process nothing.
class SenderProcess {
 public:
  SenderProcess() {
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) std::exit(1);
    pid_ = fork();
    if (pid_ == 0) {
      close(toChild[1]);  // so that the parent's closing ends the loop below
      close(fromChild[0]);
      struct {
        int port;
        std::uint64_t rate;
        double seconds;
      } order{};
      while (read(toChild[0], &order, sizeof order) == static_cast<ssize_t>(sizeof order)) {
        const flood::FloodResult result =
            flood::Flood(order.port, order.rate, order.seconds, kPayload);
        if (write(fromChild[1], &result.sent, sizeof result.sent) < 0) break;
      }
      _exit(0);
    }
    close(toChild[0]);
    close(fromChild[1]);
    to_ = toChild[1];
    from_ = fromChild[0];
  }
  ~SenderProcess() {
    close(to_);
    close(from_);
    waitpid(pid_, nullptr, 0);
  }
  std::uint64_t Send(int port, std::uint64_t rate, double seconds) {
    struct {
      int port;
      std::uint64_t rate;
      double seconds;
    } order{port, rate, seconds};
    std::uint64_t sent = 0;
    if (write(to_, &order, sizeof order) < 0 || read(from_, &sent, sizeof sent) < 0) std::exit(1);
    return sent;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
};

SenderProcess* sender = nullptr;

// The receiver's processor time: the whole process's (the sender is another).
template <class Received>
Step Measure(int port, std::uint64_t rate, double seconds, Received&& received) {
  const double processBefore = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  flood::FloodResult flooded;
  flooded.sent = sender->Send(port, rate, seconds);
  for (int wait = 0; wait < 100 && received() < flooded.sent; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const double receiverCpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processBefore;
  Step step;
  step.sent = flooded.sent;
  step.received = received();
  step.cpuPerDatagramUs =
      receiverCpu * 1e6 / static_cast<double>(std::max<std::uint64_t>(step.received, 1));
  return step;
}

Step RunBare(std::uint64_t rate, double seconds) {
  const int port = flood::FreePort();
  auto bare = flood::BareReceiver::Start(port, capture::kCaptureReceiveBufferBytes);
  if (!bare) std::exit(1);
  return Measure(port, rate, seconds, [&] { return bare->Received(); });
}

Step RunPellow(std::uint64_t rate, double seconds) {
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
    std::exit(1);
  }
  int error = 0;
  auto reader = capture::CaptureReader::Start(sockets, socket, capture::CaptureOptions{}, error);
  if (!reader) std::exit(1);
  reader->SetRunning(true);
  capture::DatagramLog log;
  std::atomic<std::uint64_t> received{0};
  std::atomic<bool> stop{false};
  std::thread gui([&] {
    while (!stop) {
      const capture::TickReport report = reader->Drain(log);
      received += report.received + report.tooLong;
      std::this_thread::sleep_for(kTick);
    }
  });
  const Step step = Measure(port, rate, seconds, [&] { return received.load(); });
  stop = true;
  gui.join();
  reader.reset();
  sockets.WSACleanup();
  return step;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const bool isolated = flood::IsolateNetwork();
  SenderProcess senderProcess;
  sender = &senderProcess;
  std::printf(
      "capture all beside a bare recvmmsg loop, 64-byte datagrams, %.1f s a step, %d "
      "rounds%s\n",
      seconds, rounds, isolated ? ", own network namespace" : "");
  std::vector<std::uint64_t> rates{10'000, 100'000, 500'000};
  if (argc > 3) {
    rates.clear();
    std::istringstream list(argv[3]);
    for (std::string rate; std::getline(list, rate, ',');) rates.push_back(std::stoull(rate));
  }
  std::printf("%10s %14s %14s %8s %12s %12s\n", "rate/s", "bare us/dgram", "pellow us/dgram",
              "ratio", "bare lost", "pellow lost");
  for (const std::uint64_t rate : rates) {
    std::vector<double> bare;
    std::vector<double> pellow;
    std::uint64_t bareLost = 0;
    std::uint64_t lost = 0;
    for (int round = 0; round < rounds; ++round) {
      const Step floor = RunBare(rate, seconds);
      bare.push_back(floor.cpuPerDatagramUs);
      bareLost += floor.sent - std::min(floor.sent, floor.received);
      const Step step = RunPellow(rate, seconds);
      pellow.push_back(step.cpuPerDatagramUs);
      lost += step.sent - std::min(step.sent, step.received);
    }
    const double b = Median(bare);
    const double p = Median(pellow);
    std::printf("%10llu %14.3f %14.3f %8.2f %12llu %12llu\n", static_cast<unsigned long long>(rate),
                b, p, p / b, static_cast<unsigned long long>(bareLost),
                static_cast<unsigned long long>(lost));
  }
  return 0;
}
