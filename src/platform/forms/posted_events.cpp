#include "platform/forms/posted_events.h"

#include <utility>

namespace forms {

void PostedEvents::Post(std::function<void()> work) {
  std::function<void()> dropped;
  const std::lock_guard lock(mutex_);
  if (closed_) {
    // Destroyed after the lock is let go: the work may hold the last reference to what posted it.
    dropped = std::move(work);
    return;
  }
  queue_.push_back(std::move(work));
  posted_.notify_all();
  // Called with the lock held, so that SetWake(nullptr) returns only once no call is under way
  // and the view may then tear down what the wake points to.
  if (wake_) wake_();
}

int PostedEvents::RunPosted() {
  std::deque<std::function<void()>> ready;
  {
    const std::lock_guard lock(mutex_);
    ready.swap(queue_);
  }
  int ran = 0;
  for (auto& work : ready) {
    work();
    ++ran;
  }
  return ran;
}

int PostedEvents::WaitAndRunPosted(std::chrono::milliseconds limit) {
  {
    std::unique_lock lock(mutex_);
    posted_.wait_for(lock, limit, [this] { return !queue_.empty() || closed_; });
  }
  return RunPosted();
}

void PostedEvents::SetWake(std::function<void()> wake) {
  std::function<void()> old;
  const std::lock_guard lock(mutex_);
  old = std::exchange(wake_, std::move(wake));
}

void PostedEvents::Close() {
  std::deque<std::function<void()>> dropped;
  std::function<void()> wake;
  const std::lock_guard lock(mutex_);
  closed_ = true;
  dropped.swap(queue_);
  wake = std::exchange(wake_, nullptr);
  posted_.notify_all();
}

}  // namespace forms
