// The parameter panel while this host is looked up: the window starts at once, the panel says
// the lookup runs, then shows its answer; an exit with the lookup still pending ends at once and
// nothing of it comes in afterwards. The resolver's delays and silences come from the Winsock
// layer's fault plan, and from a name server of the test's own that holds the query for as long
// as the test likes.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "support/app_copy.h"
#include "support/silent_resolver.h"

namespace app {
namespace {

using std::chrono::milliseconds;
using testing_support::AppCopy;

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
  ASSERT_TRUE(copy.app.Start());  // a start that waited for the answer would never come back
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
  copy.driver.ClickMenu(copy.Main().MenuExitConfirm());
  EXPECT_EQ(copy.process.TimesEnded(), 1);
  EXPECT_FALSE(copy.app.Endpoint().ThisIpPending());

  copy.driver.WaitForPosted(milliseconds(300));
  EXPECT_EQ(copy.Main().ParmLbl().Caption(), ClientPanel(kLookingUp)) << "as it was at the exit";
}

// The C library's own resolver, sent to a name server that holds the query (it would wait 90 s
// with these options): the window runs meanwhile, and the server's answer, when it comes, shows.
TEST(ThisIpPanel, AServerThatHoldsTheQueryDoesNotHoldUpTheWindow) {
  const bool ran = testing_support::RunBesideASilentResolver(
      "timeout:30 attempts:3", [](testing_support::SilentResolver& resolver) {
        AppCopy copy;
        copy.WriteSettings("UDPENABLED\r\nTXINTERVAL\t 10 \r\n");
        ASSERT_TRUE(copy.app.Start());
        EXPECT_TRUE(copy.Main().Window().Visible());
        EXPECT_EQ(copy.Main().Window().Caption(), "Pellow Client");
        EXPECT_TRUE(copy.Main().UDPtimer().Running());
        EXPECT_EQ(copy.Main().ParmLbl().Caption(), ClientPanel(kLookingUp));
        ASSERT_TRUE(resolver.AwaitQueries(testing_support::kSilentHostName, 1, milliseconds(10000)))
            << "the lookup asks the name server";
        copy.driver.Advance(100);
        EXPECT_TRUE(copy.app.Endpoint().ThisIpPending());
        EXPECT_EQ(copy.Main().ParmLbl().Caption(), ClientPanel(kLookingUp));

        ASSERT_TRUE(resolver.Answer(0, "10.9.9.9"));
        ASSERT_TRUE(testing_support::AwaitThisIp(copy.driver, copy.app.Endpoint()));
        EXPECT_EQ(copy.Main().ParmLbl().Caption(), ClientPanel("10.9.9.9"));
        copy.app.MenuExitConfirm_Click();
      });
  if (!ran) GTEST_SKIP() << "no namespaces of the test's own: that needs CAP_SYS_ADMIN";
}

// An exit while the name server holds the query: the program ends, and the answer the server
// gives afterwards reaches the lookup's thread but never the window.
TEST(ThisIpPanel, AnExitDiscardsTheAnswerOfAServerThatHeldTheQuery) {
  const bool ran = testing_support::RunBesideASilentResolver(
      "timeout:30 attempts:3", [](testing_support::SilentResolver& resolver) {
        AppCopy copy;
        copy.WriteSettings("UDPENABLED\r\n");
        ASSERT_TRUE(copy.app.Start());
        ASSERT_TRUE(
            resolver.AwaitQueries(testing_support::kSilentHostName, 1, milliseconds(10000)));
        copy.driver.ClickMenu(copy.Main().MenuExitConfirm());
        EXPECT_EQ(copy.process.TimesEnded(), 1);
        EXPECT_FALSE(copy.app.Endpoint().ThisIpPending());

        ASSERT_TRUE(resolver.Answer(0, "10.9.9.9"));
        copy.driver.WaitForPosted(milliseconds(300));
        EXPECT_EQ(copy.Main().ParmLbl().Caption(), ClientPanel(kLookingUp)) << "as at the exit";
      });
  if (!ran) GTEST_SKIP() << "no namespaces of the test's own: that needs CAP_SYS_ADMIN";
}

}  // namespace
}  // namespace app
