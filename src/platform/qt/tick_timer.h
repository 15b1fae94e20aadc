#pragma once
// The clock behind a model timer. Qt's own timers wait in whole milliseconds and start each wait
// afresh after the event loop gets round to them, so at short intervals they fall well behind the
// interval asked for. This one keeps a fixed period on the monotonic clock (a periodic timerfd
// watched by the event loop) and raises one tick per wake: ticks missed while the thread was busy
// are not made up in a burst, as with a message-queue timer.

#include <QObject>
#include <functional>

class QSocketNotifier;
class QTimer;

namespace qtview {

class TickTimer : public QObject {
 public:
  explicit TickTimer(std::function<void()> onTick, QObject* parent = nullptr);
  ~TickTimer() override;
  TickTimer(const TickTimer&) = delete;
  TickTimer& operator=(const TickTimer&) = delete;

  // Starts the period afresh: the first tick falls due `intervalMs` from now (at least 1 ms).
  void Start(int intervalMs);
  void Stop();
  bool IsActive() const { return active_; }

 private:
  void Wake();

  std::function<void()> onTick_;
  int fd_ = -1;                          // -1 where the system has no timerfd
  QSocketNotifier* notifier_ = nullptr;  // watches fd_
  QTimer* fallback_ = nullptr;           // used when fd_ is -1
  bool active_ = false;
};

}  // namespace qtview
