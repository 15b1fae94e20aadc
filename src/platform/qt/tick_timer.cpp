#include "platform/qt/tick_timer.h"

#include <glib.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

namespace qtview {

namespace {

// What GLib's main loop last waited on: its descriptors and until when. GLib hands a poll function
// no context of its own, so this mirrors the default context's one poll function: it records each
// wait, then waits as GLib would.
struct LoopWait {
  GPollFunc poll = nullptr;  // GLib's own, wrapped
  int users = 0;             // tick timers that wait on the loop's descriptors
  std::vector<pollfd> fds;
  bool noDeadline = true;
  std::chrono::steady_clock::time_point until;
};
LoopWait loopWait;

gint RecordingPoll(GPollFD* fds, guint count, gint timeoutMs) {
  loopWait.fds.resize(count);
  for (guint i = 0; i < count; ++i) {
    loopWait.fds[i] = pollfd{fds[i].fd, static_cast<short>(fds[i].events), 0};
  }
  loopWait.noDeadline = timeoutMs < 0;
  loopWait.until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  return loopWait.poll(fds, count, timeoutMs);
}

// Waits on what the loop was waiting on; true when only `fd` (a timer of the given period)
// became ready, false on anything else, at the loop's own deadline, or when nothing was recorded.
// Whatever else needs the loop shows here: a source dispatched after this one still has its
// descriptor readable, an event posted from any thread wakes the loop's own descriptor, and the
// loop's next timer is its deadline.
bool OnlyThisWakes(int fd, int periodMs) {
  if (loopWait.fds.empty()) return false;
  int timeoutMs = -1;
  if (!loopWait.noDeadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        loopWait.until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // A deadline beyond the next tick is looked at again then: the wait needs no timer of its own.
    if (left.count() <= periodMs) timeoutMs = static_cast<int>(left.count());
  }
  int ready = 0;
  do {
    ready = poll(loopWait.fds.data(), loopWait.fds.size(), timeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready != 1) return false;
  for (const pollfd& p : loopWait.fds) {
    if (p.revents != 0) return p.fd == fd;
  }
  return false;
}

// A GLib source that watches one descriptor and hands each wake to its timer.
struct TickSource {
  GSource source;
  void (*wake)(TickTimer*);
  TickTimer* timer;
};

gboolean DispatchTick(GSource* source, GSourceFunc, gpointer) {
  auto* tick = reinterpret_cast<TickSource*>(source);
  tick->wake(tick->timer);
  return G_SOURCE_CONTINUE;
}

GSourceFuncs kTickSourceFuncs = {nullptr, nullptr, DispatchTick, nullptr, nullptr, nullptr};

// Qt's GLib event loop of the main thread runs GLib's default context; a source attached there
// is watched in the same poll as Qt's own, nested loops (modal boxes) included.
bool OnGlibMainLoop() {
  const QCoreApplication* app = QCoreApplication::instance();
  const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  return app != nullptr && QThread::currentThread() == app->thread() && dispatcher != nullptr &&
         dispatcher->inherits("QEventDispatcherGlib");
}

}  // namespace

TickTimer::TickTimer(std::function<bool()> onTick, QObject* parent)
    : QObject(parent), onTick_(std::move(onTick)) {
  fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd_ < 0) {
    fallback_ = new QTimer(this);
    fallback_->setTimerType(Qt::PreciseTimer);
    QObject::connect(fallback_, &QTimer::timeout, this, [this] { onTick_(); });
    return;
  }
  if (OnGlibMainLoop()) {
    GMainContext* context = g_main_context_default();
    if (loopWait.users++ == 0) {
      loopWait.poll = g_main_context_get_poll_func(context);
      g_main_context_set_poll_func(context, RecordingPoll);
    }
    GSource* source = g_source_new(&kTickSourceFuncs, sizeof(TickSource));
    auto* tick = reinterpret_cast<TickSource*>(source);
    tick->wake = &TickTimer::WakeFromGlib;
    tick->timer = this;
    // As Qt's own sources: GLib otherwise takes a source's descriptors out of the poll around
    // each dispatch and puts them back, waking the loop twice per tick for nothing. Nested loops
    // (a modal box) dispatch it as Qt's sources.
    g_source_set_can_recurse(source, TRUE);
    g_source_attach(source, context);
    glibSource_ = source;
    return;
  }
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  notifier_->setEnabled(false);
  QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { Wake(); });
}

TickTimer::~TickTimer() {
  // The watcher must let go of the descriptor before it is closed.
  if (glibSource_ != nullptr) {
    auto* source = static_cast<GSource*>(glibSource_);
    g_source_destroy(source);
    g_source_unref(source);
    if (--loopWait.users == 0) {
      g_main_context_set_poll_func(g_main_context_default(), loopWait.poll);
      loopWait.fds.clear();
    }
  }
  delete notifier_;
  if (fd_ >= 0) close(fd_);
}

void TickTimer::Watch(bool on) {
  if (glibSource_ != nullptr) {
    // A stopped timer's descriptor leaves the loop's poll altogether: every descriptor in it,
    // waited on or not, costs each wait of the loop and of the running timers.
    auto* source = static_cast<GSource*>(glibSource_);
    if (on && glibTag_ == nullptr) {
      glibTag_ = g_source_add_unix_fd(source, fd_, G_IO_IN);
    } else if (!on && glibTag_ != nullptr) {
      g_source_remove_unix_fd(source, glibTag_);
      glibTag_ = nullptr;
    }
    return;
  }
  notifier_->setEnabled(on);
}

void TickTimer::Start(int intervalMs) {
  if (intervalMs < 1) intervalMs = 1;
  active_ = true;
  intervalMs_ = intervalMs;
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
  Watch(true);
}

void TickTimer::Stop() {
  active_ = false;
  if (fd_ < 0) {
    fallback_->stop();
    return;
  }
  const itimerspec disarm{};
  timerfd_settime(fd_, 0, &disarm, nullptr);
  Watch(false);
}

bool TickTimer::Wake() {
  // Always drain the count, even for a wake that raises nothing: the descriptor stays readable
  // (and the loop spinning) until it is read.
  std::uint64_t expirations = 0;
  ssize_t got = 0;
  do {
    got = read(fd_, &expirations, sizeof expirations);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof expirations) || !active_) return true;
  return onTick_();
}

void TickTimer::WakeAndWait() {
  while (!Wake() && active_ && OnlyThisWakes(fd_, intervalMs_)) {
  }
}

}  // namespace qtview
