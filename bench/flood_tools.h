#pragma once
// The POSIX side of the capture flood benchmark: a paced loopback sender, the kernel's count of
// datagrams dropped for a full receive buffer, socat as the receiver to compare with, and a
// network of the benchmark's own. Apart from the Winsock side, as their headers clash.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace flood {

// Moves the process into a network namespace of its own with its loopback up, so no other
// program's traffic shows in the kernel's counters. False (and nothing changed) without the
// right to (root).
bool IsolateNetwork();

// The kernel's RcvbufErrors: UDP datagrams dropped because a receive buffer was full.
std::uint64_t ReceiveBufferErrors();

// A port on 127.0.0.1 free at the time of the call.
int FreePort();

// A UDP socket bound to 127.0.0.1 on a port the system chose (told in *port), with room for
// bursts both ways: send and receive buffers of bufferBytes (beyond rmem_max for root, up to it
// otherwise). Ends the process when it cannot bind.
int LoopbackSocket(std::uint16_t* port, int bufferBytes = 8 << 20);

struct FloodResult {
  std::uint64_t sent = 0;
  double seconds = 0;  // how long sending them took: longer than asked when the sender lags
};

// Sends `rate` datagrams of `size` bytes a second to 127.0.0.1:port for `seconds`, paced in
// bursts of a few so that no receiver sees a burst its buffer could not hold. A send the system
// refuses is tried again, so the count is what left.
FloodResult Flood(int port, std::uint64_t rate, double seconds, std::size_t size);

// --- The rate ladder: each receiver stepped through the same rates, each step judged alike ----

// A step counts when the sender kept within this share of its rate.
inline constexpr double kRateKept = 0.98;

// What one step of the ladder saw at a receiver.
struct Outcome {
  std::uint64_t sent = 0;
  double sendSeconds = 0;
  std::uint64_t received = 0;
  std::uint64_t bufferErrors = 0;
  bool fellBehind = false;  // a receiver that prints: its output did not keep up
  double SentRate() const { return static_cast<double>(sent) / sendSeconds; }
  bool Lossless() const { return received == sent && bufferErrors == 0 && !fellBehind; }
};

// Whether the step shows the receiver at this rate: lossless, lost, or the sender lagged.
enum class Verdict { kLossless, kLost, kSenderLagged };

Verdict Judge(std::uint64_t rate, const Outcome& o);

// One line per step, the receiver's name padded to nameWidth so the columns line up.
void Print(const char* receiver, int nameWidth, std::uint64_t rate, const Outcome& o,
           Verdict verdict);

// The rates of a comma-separated list ("10000,20000,...").
std::vector<std::uint64_t> Rates(const char* text);

// `socat -u UDP4-RECV:port -` with its output counted in bytes through a pipe.
class SocatReceiver {
 public:
  // Nothing when socat cannot be started.
  static std::unique_ptr<SocatReceiver> Start(int port);
  ~SocatReceiver();
  // True once socat's socket is bound (a datagram sent before would be lost).
  bool Ready() const;
  // The bytes socat has written so far.
  std::uint64_t Bytes() const;

 private:
  struct State;
  explicit SocatReceiver(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The floor of capture all: a thread that does nothing but poll and read every datagram waiting on
// 127.0.0.1:port in batches of 64 (recvmmsg into fixed buffers), counting them.
class BareReceiver {
 public:
  // Nothing when the socket cannot be bound.
  static std::unique_ptr<BareReceiver> Start(int port, int receiveBufferBytes);
  ~BareReceiver();
  std::uint64_t Received() const;

 private:
  struct State;
  explicit BareReceiver(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace flood
