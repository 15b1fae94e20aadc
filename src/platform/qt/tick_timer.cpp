#include "platform/qt/tick_timer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdint>
#include <utility>

namespace qtview {

TickTimer::TickTimer(std::function<void()> onTick, QObject* parent)
    : QObject(parent), onTick_(std::move(onTick)) {
  fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd_ >= 0) {
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    notifier_->setEnabled(false);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { Wake(); });
  } else {
    fallback_ = new QTimer(this);
    fallback_->setTimerType(Qt::PreciseTimer);
    QObject::connect(fallback_, &QTimer::timeout, this, [this] { onTick_(); });
  }
}

TickTimer::~TickTimer() {
  // The notifier must let go of the descriptor before it is closed.
  delete notifier_;
  if (fd_ >= 0) close(fd_);
}

void TickTimer::Start(int intervalMs) {
  if (intervalMs < 1) intervalMs = 1;
  active_ = true;
  if (fd_ < 0) {
    fallback_->start(intervalMs);
    return;
  }
  itimerspec period{};
  period.it_interval.tv_sec = intervalMs / 1000;
  period.it_interval.tv_nsec = static_cast<long>(intervalMs % 1000) * 1000000L;
  period.it_value = period.it_interval;
  // Arming anew also clears expirations still unread from the previous period.
  timerfd_settime(fd_, 0, &period, nullptr);
  notifier_->setEnabled(true);
}

void TickTimer::Stop() {
  active_ = false;
  if (fd_ < 0) {
    fallback_->stop();
    return;
  }
  const itimerspec disarm{};
  timerfd_settime(fd_, 0, &disarm, nullptr);
  notifier_->setEnabled(false);
}

void TickTimer::Wake() {
  // Always drain the count, even for a wake that raises nothing: the descriptor stays readable
  // (and the loop spinning) until it is read.
  std::uint64_t expirations = 0;
  ssize_t got = 0;
  do {
    got = read(fd_, &expirations, sizeof expirations);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof expirations) || !active_) return;
  onTick_();
}

}  // namespace qtview
