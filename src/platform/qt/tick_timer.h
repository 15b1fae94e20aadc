#pragma once
// The clock behind a model timer. Qt's own timers wait in whole milliseconds and start each wait
// afresh after the event loop gets round to them, so at short intervals they fall well behind the
// interval asked for. This one keeps a fixed period on the monotonic clock (a periodic timerfd
// watched by the event loop) and raises one tick per wake: ticks missed while the thread was busy
// are not made up in a burst, as with a message-queue timer.
//
// At a period of 1 ms, going round the event loop for every tick is most of what an idle program
// costs. On the GLib event loop (Qt's usual one on Linux) the descriptor is a GLib source of its
// own, and after a tick that changed nothing on screen it waits for the next one itself, on every
// descriptor the loop was waiting on: the first wake that is not its own, the loop's next timer,
// or a tick that changed the view hands back to the loop. Elsewhere a socket notifier watches the
// descriptor and every wake goes round the loop.

#include <QObject>
#include <functional>

class QSocketNotifier;
class QTimer;

namespace qtview {

class TickTimer : public QObject {
 public:
  // `onTick` raises one tick; it returns true when the tick changed what the view shows (then the
  // event loop runs before the next tick is waited for).
  explicit TickTimer(std::function<bool()> onTick, QObject* parent = nullptr);
  ~TickTimer() override;
  TickTimer(const TickTimer&) = delete;
  TickTimer& operator=(const TickTimer&) = delete;

  // Starts the period afresh: the first tick falls due `intervalMs` from now (at least 1 ms).
  void Start(int intervalMs);
  void Stop();
  bool IsActive() const { return active_; }
  // Whether wakes come from a GLib source of this timer's own (for tests and benchmarks).
  bool WakesFromGlib() const { return glibSource_ != nullptr; }

 private:
  // Reads the expirations and raises a tick; true when the loop must run before the next one.
  bool Wake();
  // From the GLib source: ticks until one changes the view or something else needs the loop.
  void WakeAndWait();
  void Watch(bool on);
  static void WakeFromGlib(TickTimer* timer) { timer->WakeAndWait(); }

  std::function<bool()> onTick_;
  int fd_ = -1;                          // -1 where the system has no timerfd
  void* glibSource_ = nullptr;           // the GLib source watching fd_, on a GLib event loop
  void* glibTag_ = nullptr;              // fd_'s tag in that source while the timer runs
  QSocketNotifier* notifier_ = nullptr;  // watches fd_ on other event loops
  QTimer* fallback_ = nullptr;           // used when fd_ is -1
  int intervalMs_ = 1;
  bool active_ = false;
};

}  // namespace qtview
