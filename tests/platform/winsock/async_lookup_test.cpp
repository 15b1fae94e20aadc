// Lookups that do not hold up their caller: WSAAsyncGetHostByName answers on the caller's thread
// through the poster it was given, WSACancelAsyncRequest and the last WSACleanup make sure an
// answer never runs, and the fault plan's slow and silent resolvers, which a real machine will
// not produce on demand, for this call and for gethostbyname.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/winsock/winsock.h"

namespace winsock {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Tests host lookups that run on their own threads and hand their answers to the caller. Ask
// passes Winsock a poster and a callback; the lookup thread posts work into a Mailbox, and the
// callback runs only when the test's thread calls Run, which makes the moment between post and
// answer testable. Fault plans fix the addresses, the delay or the silence of the resolver.
// Cancelling and the last WSACleanup are tested both before and after a post, and the final tests
// apply the same plans to the blocking gethostbyname.
constexpr std::uint16_t kVersion11 = 257;
constexpr auto kLimit = std::chrono::seconds(10);  // for what must happen; nothing waits it out

// Writes the parts in memory order, giving network order on any host. The copy takes
// sizeof(u_long) bytes from a four-byte array, so it relies on u_long being 32 bits wide here.
u_long Address(unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
  const unsigned char bytes[4] = {a, b, c, d};
  u_long networkOrder = 0;
  std::memcpy(&networkOrder, bytes, sizeof networkOrder);
  return networkOrder;
}

// The caller's message queue: lookup threads post to it, the test's thread runs what came.
class Mailbox {
 public:
  // The returned function holds a share of the inbox and not a pointer to the Mailbox, so a lookup
  // thread can still post after the Mailbox is gone.
  std::function<void(std::function<void()>)> Poster() {
    return [inbox = inbox_](std::function<void()> work) {
      const std::lock_guard lock(inbox->mutex);
      inbox->posters.push_back(std::this_thread::get_id());
      inbox->queue.push_back(std::move(work));
      inbox->posted.notify_all();
    };
  }
  // Waits up to `limit` for something posted.
  bool WaitPosted(milliseconds limit) {
    std::unique_lock lock(inbox_->mutex);
    // The predicate makes this return at once when work is already queued, and guards against
    // spurious wakeups. It runs nothing.
    return inbox_->posted.wait_for(lock, limit, [&] { return !inbox_->queue.empty(); });
  }
  // Takes the whole queue under the lock but runs it outside, so work that posts again does not
  // deadlock and waits for the next Run. The count is of posted functions run, including those
  // whose answer was cancelled.
  int Run() {
    std::deque<std::function<void()>> ready;
    {
      const std::lock_guard lock(inbox_->mutex);
      ready.swap(inbox_->queue);
    }
    for (auto& work : ready) work();
    return static_cast<int>(ready.size());
  }
  // One id per post, never cleared, returned as a copy taken under the lock.
  std::vector<std::thread::id> Posters() const {
    const std::lock_guard lock(inbox_->mutex);
    return inbox_->posters;
  }

 private:
  struct Inbox {
    mutable std::mutex mutex;
    std::condition_variable posted;
    std::deque<std::function<void()>> queue;
    std::vector<std::thread::id> posters;
  };
  std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
};

// A callback's arguments, copied while it runs so that a test can look at them later. The -1
// cannot be mistaken for success, which is 0.
struct Answer {
  HANDLE task = 0;
  int error = -1;
  std::vector<u_long> addresses;
  std::thread::id thread;
};

class AsyncLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data{};
    ASSERT_EQ(ws_.WSAStartup(kVersion11, &data), 0);
  }

  void Plan(const FaultPlan& plan) { ws_.SetFaults(plan); }

  // Gives the task's handle, or 0 when the request was refused.
  HANDLE Ask(const char* name) {
    return ws_.WSAAsyncGetHostByName(
        {mailbox_.Poster(),
         [this](HANDLE task, int error, const hostent* host) {
           Answer answer{task, error, {}, std::this_thread::get_id()};
           // A failed lookup brings no hostent; the loop then has no start and addresses stays
           // empty. Otherwise a null pointer ends the list.
           for (char** entry = host != nullptr ? host->h_addr_list : nullptr;
                entry != nullptr && *entry != nullptr; ++entry) {
             u_long address = 0;
             std::memcpy(&address, *entry, sizeof address);
             answer.addresses.push_back(address);
           }
           answers_.push_back(answer);
         }},
        name);
  }

  // Runs what is posted until an answer has come, within the limit.
  bool AwaitAnswer() {
    // Loops because work that was posted may run without giving an answer. The 100 ms slices let
    // the overall limit be checked between waits.
    const auto end = Clock::now() + kLimit;
    while (answers_.empty() && Clock::now() < end) {
      if (mailbox_.WaitPosted(milliseconds(100))) mailbox_.Run();
    }
    return !answers_.empty();
  }

  Winsock ws_;
  Mailbox mailbox_;
  // Needs no lock, since callbacks run only inside mailbox_.Run, which is called on the test's own
  // thread.
  std::vector<Answer> answers_;
};

TEST_F(AsyncLookup, AnswersOnTheCallersThreadThroughItsPoster) {
  const std::vector<u_long> addresses = {Address(10, 0, 0, 9), Address(192, 0, 2, 1)};
  FaultPlan plan;
  plan.hostAddresses["two.test"] = addresses;
  Plan(plan);

  const HANDLE task = Ask("two.test");
  ASSERT_NE(task, 0u);
  // Holds even if the lookup thread has already posted, because nothing runs before AwaitAnswer.
  EXPECT_TRUE(answers_.empty()) << "the call returns before the answer runs";
  ASSERT_TRUE(AwaitAnswer());
  ASSERT_EQ(answers_.size(), 1u);
  EXPECT_EQ(answers_[0].task, task);
  EXPECT_EQ(answers_[0].error, 0);
  EXPECT_EQ(answers_[0].addresses, addresses);
  EXPECT_EQ(answers_[0].thread, std::this_thread::get_id());
  ASSERT_EQ(mailbox_.Posters().size(), 1u);
  EXPECT_NE(mailbox_.Posters()[0], std::this_thread::get_id()) << "posted by the lookup's thread";

  // A task that has answered cannot be cancelled any more.
  EXPECT_EQ(ws_.WSACancelAsyncRequest(task), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEALREADY);
}

TEST_F(AsyncLookup, AnUnknownNameAnswersWithTheResolversCodeAndNoEntry) {
  FaultPlan plan;
  // An empty list plans a name that is not found, so no real resolver is needed.
  plan.hostAddresses["nowhere.test"] = {};
  Plan(plan);
  ASSERT_NE(Ask("nowhere.test"), 0u);
  ASSERT_TRUE(AwaitAnswer());
  EXPECT_EQ(answers_[0].error, WSAHOST_NOT_FOUND);
  EXPECT_TRUE(answers_[0].addresses.empty());
}

TEST_F(AsyncLookup, TheRealResolverAnswersForLocalhost) {
  ASSERT_NE(Ask("localhost"), 0u);
  ASSERT_TRUE(AwaitAnswer());
  EXPECT_EQ(answers_[0].error, 0);
  ASSERT_FALSE(answers_[0].addresses.empty());
  EXPECT_EQ(answers_[0].addresses[0], Address(127, 0, 0, 1));
}

TEST_F(AsyncLookup, ASlowResolverAnswersAfterItsWait) {
  FaultPlan plan;
  plan.hostAddresses["slow.test"] = {Address(10, 1, 1, 1)};
  plan.lookupsAnswerAfter = milliseconds(150);
  Plan(plan);
  const auto asked = Clock::now();
  ASSERT_NE(Ask("slow.test"), 0u);
  // Without a wait in the call, this is checked well before the planned delay; the lower bound
  // below then shows that the delay was kept.
  EXPECT_LT(Clock::now() - asked, milliseconds(150)) << "the call itself does not wait";
  ASSERT_TRUE(AwaitAnswer());
  EXPECT_GE(Clock::now() - asked, milliseconds(150));
  EXPECT_EQ(answers_[0].addresses, std::vector<u_long>{Address(10, 1, 1, 1)});
}

TEST_F(AsyncLookup, ACancelledLookupNeverAnswers) {
  FaultPlan plan;
  plan.lookupsNeverAnswer = true;
  Plan(plan);
  const HANDLE task = Ask("silent.test");
  ASSERT_NE(task, 0u);
  EXPECT_EQ(ws_.WSACancelAsyncRequest(task), 0);
  // A handle that was given out but is finished is WSAEALREADY; one never given out, such as task
  // + 1000, is WSAEINVAL.
  EXPECT_EQ(ws_.WSACancelAsyncRequest(task), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEALREADY);
  EXPECT_EQ(ws_.WSACancelAsyncRequest(task + 1000), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEINVAL);
  EXPECT_EQ(mailbox_.Run(), 0);
  EXPECT_TRUE(answers_.empty());
}

// Cancelled between the lookup's post and the caller's run of it: the answer still does not run.
TEST_F(AsyncLookup, AnAnswerAlreadyPostedDoesNotRunOnceCancelled) {
  FaultPlan plan;
  plan.hostAddresses["quick.test"] = {Address(10, 2, 2, 2)};
  Plan(plan);
  const HANDLE task = Ask("quick.test");
  // Waits for the post without running it, which puts the cancel exactly between the two.
  ASSERT_TRUE(mailbox_.WaitPosted(kLimit));
  EXPECT_EQ(ws_.WSACancelAsyncRequest(task), 0);
  // The posted function does run and is counted, but calls no callback, so cancellation has to be
  // checked again at that point.
  EXPECT_EQ(mailbox_.Run(), 1);
  EXPECT_TRUE(answers_.empty());
}

TEST_F(AsyncLookup, OnlyTheLastCleanupCancelsWhatIsPending) {
  FaultPlan plan;
  plan.hostAddresses["slow.test"] = {Address(10, 3, 3, 3)};
  plan.lookupsAnswerAfter = milliseconds(100);
  Plan(plan);
  WSADATA data{};
  ASSERT_EQ(ws_.WSAStartup(kVersion11, &data), 0);  // a second start
  const HANDLE first = Ask("slow.test");
  // SetUp's start and the one above make two, so this leaves one and the pending lookup goes on.
  ASSERT_EQ(ws_.WSACleanup(), 0);  // not the last
  ASSERT_TRUE(AwaitAnswer());
  EXPECT_EQ(answers_[0].task, first);

  const HANDLE second = Ask("slow.test");
  ASSERT_NE(second, 0u);
  ASSERT_EQ(ws_.WSACleanup(), 0);  // the last
  // Started again because the cancel below would otherwise fail with WSANOTINITIALISED. The old
  // handle is still known after the restart.
  ASSERT_EQ(ws_.WSAStartup(kVersion11, &data), 0);
  EXPECT_EQ(ws_.WSACancelAsyncRequest(second), SOCKET_ERROR) << "no longer pending";
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEALREADY);
  // Its thread, woken by the cleanup, posts nothing.
  EXPECT_FALSE(mailbox_.WaitPosted(milliseconds(300)));
  // The one answer is still the first lookup's.
  EXPECT_EQ(answers_.size(), 1u);
}

TEST_F(AsyncLookup, WithoutAPosterOrAnAnswerTheCallFails) {
  EXPECT_EQ(ws_.WSAAsyncGetHostByName({nullptr, [](HANDLE, int, const hostent*) {}}, "x.test"), 0u);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEFAULT);
  EXPECT_EQ(ws_.WSAAsyncGetHostByName({mailbox_.Poster(), nullptr}, "x.test"), 0u);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEFAULT);
}

TEST(AsyncLookupLifetime, TheObjectGoesAtOnceWhileItsLookupsDoNotAnswer) {
  // Declared before the inner block so that it outlives the Winsock object and can catch a late
  // post.
  Mailbox mailbox;
  {
    Winsock ws;
    WSADATA data{};
    ASSERT_EQ(ws.WSAStartup(kVersion11, &data), 0);
    FaultPlan plan;
    plan.lookupsNeverAnswer = true;
    ws.SetFaults(plan);
    for (int i = 0; i < 3; ++i) {
      ASSERT_NE(ws.WSAAsyncGetHostByName(
                    {mailbox.Poster(), [](HANDLE, int, const hostent*) { ADD_FAILURE(); }},
                    "silent.test"),
                0u);
    }
  }  // the lookup threads outlive it, waiting no more
  EXPECT_FALSE(mailbox.WaitPosted(milliseconds(200)));
  EXPECT_EQ(mailbox.Run(), 0);
}

TEST(AsyncLookupNotStarted, FailsWithNotInitialised) {
  Winsock ws;
  Mailbox mailbox;
  EXPECT_EQ(
      ws.WSAAsyncGetHostByName({mailbox.Poster(), [](HANDLE, int, const hostent*) {}}, "localhost"),
      0u);
  EXPECT_EQ(ws.WSAGetLastError(), WSANOTINITIALISED);
  // The missing start is reported before the handle is judged, otherwise an unknown handle would
  // give WSAEINVAL.
  EXPECT_EQ(ws.WSACancelAsyncRequest(1), SOCKET_ERROR);
  EXPECT_EQ(ws.WSAGetLastError(), WSANOTINITIALISED);
}

// --- gethostbyname under the same plan
// ------------------------------------------------------------

TEST_F(AsyncLookup, ABlockingLookupWaitsForASlowResolver) {
  FaultPlan plan;
  plan.hostAddresses["slow.test"] = {Address(10, 4, 4, 4)};
  plan.lookupsAnswerAfter = milliseconds(100);
  Plan(plan);
  const auto asked = Clock::now();
  const hostent* host = ws_.gethostbyname("slow.test");
  EXPECT_GE(Clock::now() - asked, milliseconds(100));
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->h_length, 4);
}

TEST_F(AsyncLookup, TheLastCleanupEndsABlockingLookupThatWouldNeverAnswer) {
  FaultPlan plan;
  plan.lookupsNeverAnswer = true;
  Plan(plan);
  // Stays 0 while the lookup is waiting; atomic because the waiting thread writes it and the loop
  // below reads it.
  std::atomic<int> error{0};
  std::atomic<bool> giveUp{false};
  std::thread waiting([&] {
    // A cleanup may find Winsock between its ends and starts; then the lookup asks again.
    int code = WSANOTINITIALISED;
    while (code == WSANOTINITIALISED && !giveUp) {
      // The last error is read on the thread whose call failed. An unexpected host gives 0, which
      // lets the loop below run to its limit and the test fail.
      code = ws_.gethostbyname("silent.test") == nullptr ? ws_.WSAGetLastError() : 0;
    }
    error = code;
  });
  WSADATA data{};
  const auto end = Clock::now() + kLimit;
  // One cleanup could come before the thread has entered gethostbyname and so miss it. Each round
  // takes the start count from one to zero and back until a cleanup catches the call.
  while (error == 0 && Clock::now() < end) {
    ws_.WSACleanup();
    ws_.WSAStartup(kVersion11, &data);
    std::this_thread::sleep_for(milliseconds(10));
  }
  // Set before the final cleanup, so that a thread finding Winsock stopped leaves its loop and
  // join can return.
  giveUp = true;
  ws_.WSACleanup();
  waiting.join();
  EXPECT_EQ(error, WSAEINTR);
}

}  // namespace
}  // namespace winsock
