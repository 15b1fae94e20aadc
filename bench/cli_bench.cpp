// pellow-cli beside socat, side by side in one run:
//
//   listen   The highest lossless rate of 64-byte datagrams from a loopback sender, as
//            capture_flood_bench measures it (the count read equal to the count sent for a whole
//            step, the kernel's RcvbufErrors unchanged): `pellow-cli listen` printing text lines
//            into a pipe, and with --format json into /dev/null, beside `socat -u UDP4-RECV:PORT
//            -` into a pipe, stepped through the same rates. pellow-cli's count is the one its
//            summary gives after SIGTERM; a run that says it printed less than it read counts as
//            lost.
//   ready    Start-up to ready: from starting the process to its port being bound (a datagram
//            sent from then on is read), the median of 30 starts of each.
//
// Run as root it takes a network namespace of its own, so no other traffic moves the counters.
//
// Usage: cli_bench <path of pellow-cli> [seconds per step] [rate,rate,...]

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "flood_tools.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kPayload = 64;
constexpr int kStarts = 30;
constexpr auto kSettle = std::chrono::milliseconds(300);

bool PortBound(int port);

// A child process with its stdout counted (or sent to /dev/null) and its stderr kept.
class Child {
 public:
  Child(const std::vector<std::string>& command, bool outToNull) {
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) std::exit(1);
    start_ = Clock::now();
    pid_ = fork();
    if (pid_ == 0) {
      if (outToNull) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
      } else {
        dup2(out[1], STDOUT_FILENO);
      }
      dup2(err[1], STDERR_FILENO);
      std::vector<char*> argv;
      for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    outFd_ = out[0];
    errFd_ = err[0];
    outReader_ = std::thread([this] {
      std::vector<char> buffer(1 << 16);
      for (;;) {
        const ssize_t got = read(outFd_, buffer.data(), buffer.size());
        if (got <= 0) break;
        lines_ +=
            static_cast<std::uint64_t>(std::count(buffer.begin(), buffer.begin() + got, '\n'));
        bytes_ += static_cast<std::uint64_t>(got);
      }
    });
    errReader_ = std::thread([this] {
      char buffer[4096];
      for (;;) {
        const ssize_t got = read(errFd_, buffer, sizeof buffer);
        if (got <= 0) break;
        const std::lock_guard lock(mutex_);
        err_.append(buffer, static_cast<std::size_t>(got));
      }
    });
  }
  ~Child() { Stop(); }

  Clock::time_point Started() const { return start_; }
  std::uint64_t Lines() const { return lines_; }
  std::uint64_t Bytes() const { return bytes_; }
  std::string Err() {
    const std::lock_guard lock(mutex_);
    return err_;
  }

  // Waits until the child has bound the port: false, with its stderr printed, when it ended
  // first or took longer than anyone would wait.
  bool WaitUntilBound(int port) {
    const auto giveUp = Clock::now() + std::chrono::seconds(10);
    while (!PortBound(port)) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        if (errReader_.joinable()) errReader_.join();
        std::fprintf(stderr, "the command ended before it was ready: %s\n", Err().c_str());
        return false;
      }
      if (Clock::now() > giveUp) {
        std::fprintf(stderr, "the command was not ready within 10 s: %s\n", Err().c_str());
        return false;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return true;
  }

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (outReader_.joinable()) outReader_.join();
    if (errReader_.joinable()) errReader_.join();
    if (outFd_ >= 0) close(outFd_);
    if (errFd_ >= 0) close(errFd_);
    outFd_ = errFd_ = -1;
  }

 private:
  pid_t pid_ = -1;
  Clock::time_point start_;
  int outFd_ = -1;
  int errFd_ = -1;
  std::atomic<std::uint64_t> lines_{0};
  std::atomic<std::uint64_t> bytes_{0};
  std::mutex mutex_;
  std::string err_;
  std::thread outReader_;
  std::thread errReader_;
};

// Whether a UDP socket is bound to the port, as the kernel lists them: looked at without binding
// a socket of our own, which would make the command's bind fail if they met.
bool PortBound(int port) {
  char local[16];
  std::snprintf(local, sizeof local, ":%04X ", port);
  for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
    FILE* file = std::fopen(table, "r");
    if (file == nullptr) continue;
    char line[512];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, file) != nullptr) {
      // "  sl  local_address rem_address ...": the local address is the second field.
      const char* field = std::strchr(line, ':');
      if (field != nullptr) field = std::strchr(field + 1, ':');
      found = field != nullptr && std::strncmp(field, local, std::strlen(local)) == 0;
    }
    std::fclose(file);
    if (found) return true;
  }
  return false;
}

template <class Count>
void WaitUntilSettled(Count&& count) {
  std::uint64_t last = count();
  auto quietSince = Clock::now();
  while (Clock::now() - quietSince < kSettle) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::uint64_t now = count();
    if (now != last) {
      last = now;
      quietSince = Clock::now();
    }
  }
}

using flood::Judge;
using flood::Outcome;
using flood::Rates;
using flood::Verdict;

// The count in pellow-cli's summary line "received N datagrams, ...".
std::uint64_t SummaryCount(const std::string& err) {
  const std::size_t at = err.find("received ");
  if (at == std::string::npos) return 0;
  return std::strtoull(err.c_str() + at + 9, nullptr, 10);
}

Outcome RunCli(const std::string& cli, bool json, std::uint64_t rate, double seconds) {
  const int port = flood::FreePort();
  std::vector<std::string> command{cli, "listen", "--port", std::to_string(port)};
  if (json) command.insert(command.end(), {"--format", "json"});
  Child child(command, json);
  if (!child.WaitUntilBound(port)) std::exit(1);
  Outcome outcome;
  const std::uint64_t errorsBefore = flood::ReceiveBufferErrors();
  const flood::FloodResult flooded = flood::Flood(port, rate, seconds, kPayload);
  outcome.sent = flooded.sent;
  outcome.sendSeconds = flooded.seconds;
  if (json) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
  } else {
    WaitUntilSettled([&] { return child.Lines(); });
  }
  outcome.bufferErrors = flood::ReceiveBufferErrors() - errorsBefore;
  child.Stop();
  const std::string err = child.Err();
  outcome.received = SummaryCount(err);
  outcome.fellBehind = err.find("not printed") != std::string::npos;
  if (!json && child.Lines() != outcome.received) outcome.fellBehind = true;
  return outcome;
}

Outcome RunSocat(std::uint64_t rate, double seconds) {
  const int port = flood::FreePort();
  Child child({"socat", "-u", "UDP4-RECV:" + std::to_string(port), "-"}, false);
  if (!child.WaitUntilBound(port)) std::exit(1);
  Outcome outcome;
  const std::uint64_t errorsBefore = flood::ReceiveBufferErrors();
  const flood::FloodResult flooded = flood::Flood(port, rate, seconds, kPayload);
  outcome.sent = flooded.sent;
  outcome.sendSeconds = flooded.seconds;
  WaitUntilSettled([&] { return child.Bytes(); });
  outcome.received = child.Bytes() / kPayload;
  outcome.bufferErrors = flood::ReceiveBufferErrors() - errorsBefore;
  return outcome;
}

// The median time from start to bound over kStarts starts of the command (PORT replaced).
double MedianReadyMs(const std::vector<std::string>& pattern) {
  std::vector<double> times;
  for (int i = 0; i < kStarts; ++i) {
    const int port = flood::FreePort();
    std::vector<std::string> command = pattern;
    for (std::string& word : command) {
      const std::size_t at = word.find("PORT");
      if (at != std::string::npos) word.replace(at, 4, std::to_string(port));
    }
    Child child(command, true);
    if (!child.WaitUntilBound(port)) std::exit(1);
    times.push_back(
        std::chrono::duration<double, std::milli>(Clock::now() - child.Started()).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: cli_bench <path of pellow-cli> [seconds per step] [rates]\n");
    return 2;
  }
  const std::string cli = argv[1];
  const double seconds = argc > 2 ? std::atof(argv[2]) : 5.0;
  const std::vector<std::uint64_t> rates =
      Rates(argc > 3 ? argv[3] : "10000,20000,30000,50000,100000,200000,300000,500000,700000");
  const bool isolated = flood::IsolateNetwork();
  std::printf("64-byte datagrams over loopback, %.0f s a step, %s\n", seconds,
              isolated ? "in a network namespace of the benchmark's own"
                       : "sharing the machine's network (not root: counters may move)");

  struct Receiver {
    const char* name;
    int kind;  // 0 socat, 1 pellow-cli text into a pipe, 2 pellow-cli json into /dev/null
    std::uint64_t best = 0;
    bool lost = false;
  };
  std::vector<Receiver> receivers{{"socat", 0}, {"pellow-cli text", 1}, {"pellow-cli json", 2}};
  for (const std::uint64_t rate : rates) {
    bool any = false;
    for (Receiver& r : receivers) {
      if (r.lost) continue;
      any = true;
      const Outcome o =
          r.kind == 0 ? RunSocat(rate, seconds) : RunCli(cli, r.kind == 2, rate, seconds);
      const Verdict verdict = Judge(rate, o);
      flood::Print(r.name, 16, rate, o, verdict);
      if (verdict == Verdict::kLossless) r.best = rate;
      r.lost = verdict == Verdict::kLost;
    }
    if (!any) break;
  }
  std::printf("highest lossless rate: socat %llu/s, pellow-cli text %llu/s, json %llu/s\n",
              static_cast<unsigned long long>(receivers[0].best),
              static_cast<unsigned long long>(receivers[1].best),
              static_cast<unsigned long long>(receivers[2].best));

  const double socatReady = MedianReadyMs({"socat", "-u", "UDP4-RECV:PORT", "-"});
  const double cliReady = MedianReadyMs({cli, "listen", "--port", "PORT"});
  std::printf("start-up to ready (median of %d): socat %.2f ms, pellow-cli %.2f ms (%.2fx)\n",
              kStarts, socatReady, cliReady, cliReady / socatReady);
  return 0;
}
