// The parameter panel while this host is looked up: the window starts at once, the panel says
// the lookup runs, then shows its answer; an exit with the lookup still pending ends at once and
// nothing of it comes in afterwards. The resolver's delays and silences come from the Winsock
// layer's fault plan.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "support/app_copy.h"

namespace app {
namespace {

using std::chrono::milliseconds;
using testing_support::AppCopy;
using Clock = std::chrono::steady_clock;

constexpr const char* kLookingUp = "Looking up this host\x85";

// This host's name answers with the address after the wait, or never without one.
void Resolver(AppCopy& copy, const std::string& address, std::optional<milliseconds> after) {
  winsock::WSADATA data{};
  copy.sockets.WSAStartup(257, &data);
  const std::string name = testing_support::LocalName(copy.sockets);
  copy.sockets.WSACleanup();
  winsock::FaultPlan plan;
  plan.hostAddresses[name] = {winsock::inet_addr(address.c_str())};
  plan.lookupsAnswerAfter = after;
  plan.lookupsNeverAnswer = !after;
  copy.sockets.SetFaults(plan);
}

std::string ClientPanel(const std::string& thisIp) {
  return "UDP Client\rThis IP: " + thisIp + "\rOther IP:127.0.0.1\rPort: 12345";
}

TEST(ThisIpPanel, AResolverThatNeverAnswersDoesNotHoldUpTheStart) {
  AppCopy copy;
  copy.WriteSettings("UDPENABLED\r\nTXINTERVAL\t 10 \r\n");
  Resolver(copy, "10.9.9.9", std::nullopt);
  const auto before = Clock::now();
  ASSERT_TRUE(copy.app.Start());
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(2));
  EXPECT_TRUE(copy.Main().Window().Visible());
  EXPECT_EQ(copy.Main().Window().Caption(), "Pellow Client");
  EXPECT_TRUE(copy.Main().UDPtimer().Running());
  EXPECT_EQ(copy.Main().RXlbl().Caption(), "Ready");
  EXPECT_EQ(copy.Main().ParmLbl().Caption(), ClientPanel(kLookingUp));
  copy.driver.Advance(100);  // ticks go on meanwhile
  EXPECT_EQ(copy.Main().ParmLbl().Caption(), ClientPanel(kLookingUp));
}

TEST(ThisIpPanel, TheAnswerReplacesTheLookingUpText) {
  AppCopy copy;
  copy.WriteSettings("UDPENABLED\r\n");
  Resolver(copy, "10.9.9.9", milliseconds(100));
  ASSERT_TRUE(copy.app.Start());
  EXPECT_EQ(copy.Main().ParmLbl().Caption(), ClientPanel(kLookingUp));
  ASSERT_TRUE(testing_support::AwaitThisIp(copy.driver, copy.app.Endpoint()));
  EXPECT_EQ(copy.Main().ParmLbl().Caption(), ClientPanel("10.9.9.9"));
}

TEST(ThisIpPanel, AGivenMyIpNeedsNoLookup) {
  AppCopy copy;
  copy.WriteSettings("UDPENABLED\r\nMYIP\tshown as is\r\n");
  Resolver(copy, "10.9.9.9", std::nullopt);
  ASSERT_TRUE(copy.app.Start());
  EXPECT_FALSE(copy.app.Endpoint().ThisIpPending());
  EXPECT_EQ(copy.Main().ParmLbl().Caption(), ClientPanel("shown as is"));
}

TEST(ThisIpPanel, AnExitWithTheLookupPendingEndsAtOnceAndHearsNoMore) {
  AppCopy copy;
  copy.WriteSettings("UDPENABLED\r\n");
  Resolver(copy, "10.9.9.9", milliseconds(100));
  ASSERT_TRUE(copy.app.Start());
  ASSERT_TRUE(copy.app.Endpoint().ThisIpPending());
  const auto before = Clock::now();
  copy.driver.ClickMenu(copy.Main().MenuExitConfirm());
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(2));
  EXPECT_EQ(copy.process.TimesEnded(), 1);
  EXPECT_FALSE(copy.app.Endpoint().ThisIpPending());

  copy.driver.WaitForPosted(milliseconds(300));
  EXPECT_EQ(copy.Main().ParmLbl().Caption(), ClientPanel(kLookingUp)) << "as it was at the exit";
}

}  // namespace
}  // namespace app
