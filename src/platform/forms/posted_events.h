#pragma once
// Work handed to the user-interface thread from other threads, as a window's message queue takes
// posted messages: a lookup's answer, say. Any thread posts; the view (or the headless driver)
// runs what was posted on the user-interface thread, between the model's other events, never
// inside one. The queue is shared: a thread that outlives the window system posts into a closed
// queue, and its work is dropped unrun.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace forms {

class PostedEvents {
 public:
  // Any thread. Queues the work and wakes the user-interface thread; dropped once closed.
  void Post(std::function<void()> work);

  // The user-interface thread: runs the work queued when it is called, in the order posted
  // (work posted meanwhile waits for the next call). Returns how many ran.
  int RunPosted();

  // The user-interface thread, for a loop of its own (a test, a program without a view): waits
  // up to `limit` for work, then runs what was posted. Returns how many ran.
  int WaitAndRunPosted(std::chrono::milliseconds limit);

  // How the view wakes its event loop to call RunPosted; called on the posting thread, after the
  // work is queued. Once replaced (or cleared), the old one is never called again.
  void SetWake(std::function<void()> wake);

  // Drops what is queued and everything posted later.
  void Close();

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> queue_;
  std::function<void()> wake_;
  bool closed_ = false;
};

}  // namespace forms
