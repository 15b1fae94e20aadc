// Work other threads post to the window system: it runs on the user-interface thread, in the
// order posted, only when that thread asks for it; and once the window system is gone, what is
// still posted is dropped unrun.

#include "platform/forms/posted_events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/forms/headless_driver.h"

namespace forms {
namespace {

using std::chrono::milliseconds;

TEST(PostedEvents, RunOnTheThreadThatAsksInTheOrderPosted) {
  HeadlessDriver driver;
  std::vector<int> ran;
  std::vector<std::thread::id> threads;
  std::thread poster([posted = driver.System().Posted(), &ran, &threads] {
    for (int i = 0; i < 3; ++i) {
      posted->Post([i, &ran, &threads] {
        ran.push_back(i);
        threads.push_back(std::this_thread::get_id());
      });
    }
  });
  // The join comes before any check so that all three posts are in the queue; the vectors need no
  // lock, since only the posted work touches them and it runs on this thread.
  poster.join();
  EXPECT_TRUE(ran.empty()) << "nothing runs until the thread asks";
  EXPECT_EQ(driver.RunPosted(), 3);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(threads, std::vector<std::thread::id>(3, std::this_thread::get_id()));
}

TEST(PostedEvents, WorkPostedWhileRunningWaitsForTheNextRun) {
  HeadlessDriver driver;
  const auto posted = driver.System().Posted();
  int later = 0;
  // The inner work is posted while the outer one runs, so the first run counts 1 and leaves it
  // waiting. A run that went on until the queue was empty would count 2, and would never end for
  // work that posts itself again.
  posted->Post([&] { posted->Post([&] { ++later; }); });
  EXPECT_EQ(driver.RunPosted(), 1);
  EXPECT_EQ(later, 0);
  EXPECT_EQ(driver.RunPosted(), 1);
  EXPECT_EQ(later, 1);
}

TEST(PostedEvents, TheHeadlessClockRunsWhatWasPostedFirst) {
  HeadlessDriver driver;
  Form& form = driver.System().CreateForm("F");
  Timer& timer = form.AddTimer("T");
  std::vector<std::string> order;
  timer.OnTimer = [&] { order.push_back("tick"); };
  // The interval equals the advance below, so the tick and the posted work are both due within one
  // Advance and the order between them is decided there.
  timer.SetInterval(10);
  timer.SetEnabled(true);
  driver.System().Posted()->Post([&] { order.push_back("posted"); });
  driver.Advance(10);
  EXPECT_EQ(order, (std::vector<std::string>{"posted", "tick"}));
}

TEST(PostedEvents, AWaitEndsWithTheWorkOrAtItsLimit) {
  HeadlessDriver driver;
  EXPECT_EQ(driver.WaitForPosted(milliseconds(20)), 0);
  bool ran = false;
  std::thread poster([posted = driver.System().Posted(), &ran] {
    std::this_thread::sleep_for(milliseconds(20));
    posted->Post([&ran] { ran = true; });
  });
  // Ten seconds is only a ceiling: the post arrives after about 20 ms and ends the wait. The work
  // runs inside the wait on this thread, so the flag can be read before the join.
  EXPECT_EQ(driver.WaitForPosted(std::chrono::seconds(10)), 1);
  EXPECT_TRUE(ran);
  poster.join();
}

TEST(PostedEvents, OnceTheWindowSystemIsGoneWorkIsDroppedUnrun) {
  std::shared_ptr<PostedEvents> kept;
  // Each posted closure holds a copy of this pointer, so a count back at 1 proves that both
  // closures were destroyed, not merely skipped.
  auto held = std::make_shared<int>(0);
  bool ran = false;
  {
    HeadlessDriver driver;
    kept = driver.System().Posted();
    kept->Post([held, &ran] { ran = true; });
  }
  kept->Post([held, &ran] { ran = true; });
  EXPECT_EQ(kept->RunPosted(), 0);
  EXPECT_FALSE(ran);
  EXPECT_EQ(held.use_count(), 1) << "the dropped work has let go of what it held";
}

TEST(PostedEvents, TheWakeIsCalledForEveryPostUntilItIsCleared) {
  PostedEvents posted;
  int wakes = 0;
  posted.SetWake([&] { ++wakes; });
  posted.Post([] {});
  posted.Post([] {});
  // Clearing the wake leaves the queue working: the third post wakes nobody but still runs, hence
  // 2 wakes and 3 runs.
  posted.SetWake(nullptr);
  posted.Post([] {});
  EXPECT_EQ(wakes, 2);
  EXPECT_EQ(posted.RunPosted(), 3);
}

}  // namespace
}  // namespace forms
