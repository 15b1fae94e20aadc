/*
 * Floods a loopback UDP port at a set rate and counts what a receiver takes in. Flood splits the
 * rate over threads that all pace themselves against one start time. The two receivers each run a
 * worker thread that adds to an atomic counter in a heap-held State, and their destructors join
 * that thread before the State is freed. IsolateNetwork has to run before sockets and threads are
 * made, because existing ones stay in the old namespace. Judge and Print then turn the figures of
 * one step into a verdict and a line of output.
 */
#include "flood_tools.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace flood {
namespace {

// Upper limit on datagrams per sendmmsg call; it also sizes the message arrays, so a burst must
// never exceed it.
constexpr std::size_t kBurst = 8;
constexpr std::uint64_t kRatePerSender = 150'000;

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

int LoopbackSocket(std::uint16_t* port, int bufferBytes) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // The forced form works for root beyond rmem_max.
  for (const int option : {SO_RCVBUFFORCE, SO_SNDBUFFORCE}) {
    // The forced options need CAP_NET_ADMIN. When one is refused, the plain option is set instead,
    // and the kernel caps that silently at its configured maximum.
    if (setsockopt(fd, SOL_SOCKET, option, &bufferBytes, sizeof bufferBytes) != 0) {
      const int plain = option == SO_RCVBUFFORCE ? SO_RCVBUF : SO_SNDBUF;
      setsockopt(fd, SOL_SOCKET, plain, &bufferBytes, sizeof bufferBytes);
    }
  }
  sockaddr_in address = Loopback(0);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("bind");
    std::exit(1);
  }
  // Port 0 in the bind let the kernel choose, so the real number has to be read back from the
  // socket.
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return fd;
}

bool IsolateNetwork() {
  if (geteuid() != 0 || unshare(CLONE_NEWNET) != 0) return false;
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  // The current flags are read first so that IFF_UP is added to them rather than replacing them. A
  // new namespace starts with its loopback down, and nothing could be sent over it until this
  // succeeds.
  bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  close(fd);
  return up;
}

// The file holds two "Udp: " lines, column names first and values second, which are walked in
// step. The counter is cumulative, so a caller needs the difference of two readings. A missing
// file or column gives 0.
std::uint64_t ReceiveBufferErrors() {
  std::ifstream snmp("/proc/net/snmp");
  std::string names;
  std::string values;
  for (std::string line; std::getline(snmp, line);) {
    // The colon and space in the prefix keep the UdpLite lines out.
    if (line.rfind("Udp: ", 0) != 0) continue;
    if (names.empty()) {
      names = line;
    } else {
      values = line;
      break;
    }
  }
  std::istringstream nameStream(names);
  std::istringstream valueStream(values);
  std::string name;
  std::string value;
  while (nameStream >> name && valueStream >> value) {
    if (name == "RcvbufErrors") return std::stoull(value);
  }
  return 0;
}

int FreePort() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(0);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // Closing releases the port, so nothing reserves it between this call and the caller's own bind.
  close(fd);
  return ntohs(address.sin_port);
}

namespace {

// Sends `total` datagrams at `rate` a second from a socket of its own.
std::uint64_t FloodFromOneSocket(int port, double rate, std::uint64_t total, std::size_t size,
                                 std::chrono::steady_clock::time_point start) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const sockaddr_in target = Loopback(port);
  std::vector<char> payload(size, 'f');
  // Every message points at the same payload and target, so the arrays are filled once and reused
  // for each burst.
  std::vector<iovec> vectors(kBurst);
  std::vector<mmsghdr> messages(kBurst);
  for (std::size_t i = 0; i < kBurst; ++i) {
    vectors[i] = {payload.data(), payload.size()};
    messages[i].msg_hdr.msg_name = const_cast<sockaddr_in*>(&target);
    messages[i].msg_hdr.msg_namelen = sizeof target;
    messages[i].msg_hdr.msg_iov = &vectors[i];
    messages[i].msg_hdr.msg_iovlen = 1;
  }
  std::uint64_t sent = 0;
  while (sent < total) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The number that should have left by now, capped at the total. At 100,000 a second, 50
    // microseconds in, 5 are due; with 2 sent, the next burst is 3. After a stall the backlog goes
    // out in bursts of at most kBurst until the schedule is met.
    const auto due = std::min(total, static_cast<std::uint64_t>(elapsed * rate));
    if (sent >= due) continue;  // spin: a sleep would come back in bursts
    const auto burst = static_cast<unsigned>(std::min<std::uint64_t>(kBurst, due - sent));
    const int count = sendmmsg(fd, messages.data(), burst, 0);
    // A partial send advances only by what was accepted, and a failed one not at all, so the rest
    // is still due on the next pass.
    if (count > 0) sent += static_cast<std::uint64_t>(count);
  }
  close(fd);
  return sent;
}

}  // namespace

// The sender count is rounded up: 400,000 a second gives 3 threads at about 133,333 each. A rate
// of 0 still gives one thread, which has nothing to send.
FloodResult Flood(int port, std::uint64_t rate, double seconds, std::size_t size) {
  // One sending thread keeps up about 150,000 datagrams a second on loopback, where a send also
  // does the receiving side's kernel work; more share the rate.
  const std::uint64_t senders =
      std::max<std::uint64_t>(1, (rate + kRatePerSender - 1) / kRatePerSender);
  const auto total = static_cast<std::uint64_t>(static_cast<double>(rate) * seconds);
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  std::vector<std::uint64_t> sent(senders);
  for (std::uint64_t i = 0; i < senders; ++i) {
    // The remainder goes to the first threads, so the shares add up to the total exactly: 10 over
    // 3 senders is 4, 3 and 3.
    const std::uint64_t share = total / senders + (i < total % senders ? 1 : 0);
    // The loop variables are captured by value because they change while threads run. Each thread
    // writes only its own element of a vector that is never resized, so no lock is needed before
    // the join.
    threads.emplace_back([&, i, share] {
      sent[i] = FloodFromOneSocket(port, static_cast<double>(rate) / static_cast<double>(senders),
                                   share, size, start);
    });
  }
  for (std::thread& thread : threads) thread.join();
  FloodResult result;
  for (const std::uint64_t count : sent) result.sent += count;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

struct SocatReceiver::State {
  pid_t pid = -1;
  int output = -1;
  int port = 0;
  std::atomic<std::uint64_t> bytes{0};
  std::thread counter;
};

SocatReceiver::SocatReceiver(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<SocatReceiver> SocatReceiver::Start(int port) {
  int pipeFds[2];
  // Close-on-exec keeps both pipe ends out of the executed program; the copy dup2 makes on
  // standard output does not inherit the flag and stays open.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return nullptr;
  const std::string address = "UDP4-RECV:" + std::to_string(port);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    execlp("socat", "socat", "-u", address.c_str(), "-", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent must drop its write end, or the counter thread would never see end of file and the
  // destructor's join would hang.
  close(pipeFds[1]);
  if (pid < 0) {
    close(pipeFds[0]);
    return nullptr;
  }
  auto state = std::make_unique<State>();
  state->pid = pid;
  state->output = pipeFds[0];
  state->port = port;
  // The thread keeps a plain pointer, which stays valid when the owning unique_ptr is moved into
  // the receiver.
  State* raw = state.get();
  state->counter = std::thread([raw] {
    std::vector<char> buffer(1 << 16);
    for (;;) {
      const ssize_t got = read(raw->output, buffer.data(), buffer.size());
      if (got <= 0) break;
      raw->bytes += static_cast<std::uint64_t>(got);
    }
  });
  return std::unique_ptr<SocatReceiver>(new SocatReceiver(std::move(state)));
}

// Ending the child closes the pipe's write end, which makes the pending read return 0 and lets the
// thread finish. The descriptor is closed only after the join, as the thread reads from it until
// then.
SocatReceiver::~SocatReceiver() {
  kill(state_->pid, SIGTERM);
  waitpid(state_->pid, nullptr, 0);
  state_->counter.join();
  close(state_->output);
}

bool SocatReceiver::Ready() const {
  // Bound when the port can no longer be bound by anyone else.
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(state_->port);
  const bool taken = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0;
  close(fd);
  return taken;
}

std::uint64_t SocatReceiver::Bytes() const { return state_->bytes; }

struct BareReceiver::State {
  int fd = -1;
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> received{0};
  std::thread thread;
};

BareReceiver::BareReceiver(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<BareReceiver> BareReceiver::Start(int port, int receiveBufferBytes) {
  auto state = std::make_unique<State>();
  state->fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (setsockopt(state->fd, SOL_SOCKET, SO_RCVBUFFORCE, &receiveBufferBytes,
                 sizeof receiveBufferBytes) != 0) {
    setsockopt(state->fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<std::uint16_t>(port));
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(state->fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    close(state->fd);
    return nullptr;
  }
  State* raw = state.get();
  state->thread = std::thread([raw] {
    constexpr unsigned kVector = 64;
    // Static storage keeps these 128 KiB off the thread's stack. A datagram longer than 2048 bytes
    // is cut short but still counts as one.
    static thread_local char data[kVector][2048];
    mmsghdr headers[kVector]{};
    iovec vectors[kVector]{};
    sockaddr_storage names[kVector]{};
    while (!raw->stop.load(std::memory_order_relaxed)) {
      pollfd watched{raw->fd, POLLIN, 0};
      // The 50 ms limit lets an idle thread notice the stop flag.
      if (poll(&watched, 1, 50) <= 0) continue;
      for (;;) {
        for (unsigned i = 0; i < kVector; ++i) {
          vectors[i] = {data[i], sizeof data[i]};
          // recvmmsg overwrites fields such as the name length, so the headers are rebuilt before
          // each call.
          headers[i].msg_hdr = {};
          headers[i].msg_hdr.msg_name = &names[i];
          headers[i].msg_hdr.msg_namelen = sizeof names[i];
          headers[i].msg_hdr.msg_iov = &vectors[i];
          headers[i].msg_hdr.msg_iovlen = 1;
        }
        const int count = recvmmsg(raw->fd, headers, kVector, MSG_DONTWAIT, nullptr);
        if (count <= 0) break;
        raw->received.fetch_add(static_cast<std::uint64_t>(count), std::memory_order_relaxed);
      }
    }
  });
  return std::unique_ptr<BareReceiver>(new BareReceiver(std::move(state)));
}

BareReceiver::~BareReceiver() {
  state_->stop = true;
  state_->thread.join();
  close(state_->fd);
}

std::uint64_t BareReceiver::Received() const { return state_->received.load(); }

Verdict Judge(std::uint64_t rate, const Outcome& o) {
  // Loss is tested first, so a step that both lost datagrams and lagged is reported as lost. At a
  // rate of 100,000, a lossless step needs at least 98,000 a second sent to count.
  if (!o.Lossless()) return Verdict::kLost;
  if (o.SentRate() < kRateKept * static_cast<double>(rate)) return Verdict::kSenderLagged;
  return Verdict::kLossless;
}

void Print(const char* receiver, int nameWidth, std::uint64_t rate, const Outcome& o,
           Verdict verdict) {
  const char* said = verdict == Verdict::kLossless ? "lossless"
                     : verdict == Verdict::kLost   ? "LOST"
                                                   : "sender lagged";
  std::printf("%-*s %8llu/s  sent %9llu at %8.0f/s  received %9llu  RcvbufErrors +%-7llu %s%s\n",
              nameWidth, receiver, static_cast<unsigned long long>(rate),
              static_cast<unsigned long long>(o.sent), o.SentRate(),
              static_cast<unsigned long long>(o.received),
              static_cast<unsigned long long>(o.bufferErrors), said,
              o.fellBehind ? " (output fell behind)" : "");
  std::fflush(stdout);
}

std::vector<std::uint64_t> Rates(const char* text) {
  std::vector<std::uint64_t> rates;
  std::stringstream list(text);
  // An item that does not start with a number, including an empty one between two commas, makes
  // stoull throw. Empty text gives an empty list.
  for (std::string item; std::getline(list, item, ',');) rates.push_back(std::stoull(item));
  return rates;
}

}  // namespace flood
