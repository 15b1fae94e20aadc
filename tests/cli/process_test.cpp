// What pellow-cli's commands run on: SIGINT and SIGTERM as a request to end that wakes every wait
// at once, the poll timer's ticks that skip what was missed instead of bursting, and the bytes
// send reads from a file, stdin or hex, refused beyond one datagram.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "cli/payload.h"
#include "cli/periodic_ticks.h"
#include "cli/process_signals.h"
#include "support/temp_folder.h"

namespace cli {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

TEST(ProcessSignalsTest, SigtermIsARequestThatEndsAWait) {
  ProcessSignals signals;
  EXPECT_FALSE(signals.StopRequested());
  std::thread raiser([] {
    std::this_thread::sleep_for(milliseconds(50));
    kill(getpid(), SIGTERM);  // may reach either thread: the wait ends all the same
  });
  const auto start = Clock::now();
  EXPECT_EQ(signals.WaitUntil(start + std::chrono::seconds(20)), WaitEnd::kStop);
  raiser.join();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(signals.StopRequested());
  EXPECT_EQ(signals.StopSignal(), SIGTERM);
  EXPECT_EQ(signals.StopCount(), 1);
}

TEST(ProcessSignalsTest, ASecondRequestIsToldApart) {
  ProcessSignals signals;
  raise(SIGINT);
  EXPECT_EQ(signals.WaitUntil(Clock::now() + std::chrono::seconds(20)), WaitEnd::kStop);
  // Seen once: the wait runs to its deadline unless asked again.
  EXPECT_EQ(signals.WaitUntil(Clock::now() + milliseconds(20), -1, 1), WaitEnd::kDeadline);
  signals.RequestStop();
  EXPECT_EQ(signals.WaitUntil(Clock::now() + std::chrono::seconds(20), -1, 1), WaitEnd::kStop);
  EXPECT_EQ(signals.StopCount(), 2);
}

TEST(ProcessSignalsTest, AWaitEndsWhenItsDescriptorIsReadable) {
  ProcessSignals signals;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(signals.WaitUntil(Clock::now() + milliseconds(20), fds[0]), WaitEnd::kDeadline);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  EXPECT_EQ(signals.WaitUntil(Clock::now() + std::chrono::seconds(20), fds[0]), WaitEnd::kReadable);
  close(fds[0]);
  close(fds[1]);
}

TEST(ProcessSignalsTest, TheHandlersGoWithIt) {
  { ProcessSignals signals; }
  struct sigaction action {};
  sigaction(SIGTERM, nullptr, &action);
  EXPECT_EQ(action.sa_handler, SIG_DFL);
}

TEST(PeriodicTicksTest, KeepsThePeriodAndSkipsWhatWasMissed) {
  const Clock::time_point start{};
  PeriodicTicks ticks(milliseconds(10), start);
  EXPECT_EQ(ticks.Next(), start + milliseconds(10));
  ticks.Advance(start + milliseconds(11));  // a little late: the beat stays
  EXPECT_EQ(ticks.Next(), start + milliseconds(20));
  ticks.Advance(start + milliseconds(55));  // busy for three periods: one tick, then the beat
  EXPECT_EQ(ticks.Next(), start + milliseconds(60));
  ticks.Advance(start + milliseconds(60));
  EXPECT_EQ(ticks.Next(), start + milliseconds(70));
}

TEST(PayloadTest, TextHexAndFiles) {
  EXPECT_EQ(*ReadPayload({PayloadSource::Kind::kText, "caf\xc3\xa9"}, -1), "caf\xe9");
  EXPECT_EQ(*ReadPayload({PayloadSource::Kind::kText, "caf\xc3\xa9", TextEncoding::kRaw}, -1),
            "caf\xc3\xa9");
  EXPECT_EQ(*ReadPayload({PayloadSource::Kind::kHex, "00ff"}, -1), std::string("\x00\xff", 2));
  EXPECT_EQ(ReadPayload({PayloadSource::Kind::kHex, "0"}, -1).Text(),
            "bad hex '0' for --hex: every byte takes two digits");

  testing_support::TempFolder folder;
  const std::string path = folder.Path("payload");
  testing_support::TempFolder::WriteBytes(path, std::string("a\0b", 3));
  EXPECT_EQ(*ReadPayload({PayloadSource::Kind::kFile, path}, -1), std::string("a\0b", 3));
  EXPECT_EQ(ReadPayload({PayloadSource::Kind::kFile, folder.Path("none")}, -1).Text(),
            "cannot open '" + folder.Path("none") + "': No such file or directory");

  testing_support::TempFolder::WriteBytes(path, std::string(kLargestDatagram, 'x'));
  EXPECT_EQ(ReadPayload({PayloadSource::Kind::kFile, path}, -1)->size(), kLargestDatagram);
  testing_support::TempFolder::WriteBytes(path, std::string(kLargestDatagram + 1, 'x'));
  EXPECT_EQ(ReadPayload({PayloadSource::Kind::kFile, path}, -1).Text(),
            "'" + path + "' holds more than the 65507 bytes one datagram carries");
}

TEST(PayloadTest, DashReadsStdin) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "in\0put", 6), 6);
  close(fds[1]);
  EXPECT_EQ(*ReadPayload({PayloadSource::Kind::kFile, "-"}, fds[0]), std::string("in\0put", 6));
  close(fds[0]);
}

}  // namespace
}  // namespace cli
