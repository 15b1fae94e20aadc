// The main window with the endpoint's reach settings: the parameter panel shows the broadcast
// permission at the end of its first line and the joined group at the end of its last; a failed
// join shows in the receive panel as a failed bind does.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/app_copy.h"

namespace app {
namespace {

using testing_support::AppCopy;

TEST(ReachPanel, ABroadcastingClientSaysSoOnItsFirstLine) {
  AppCopy copy;
  copy.WriteSettings("UDPENABLED\r\nMYIP\t10.1.2.3\r\nEXTIP\t255.255.255.255\r\n");
  copy.app.Reach().Broadcast = true;
  ASSERT_TRUE(copy.app.Start());
  EXPECT_EQ(copy.Main().RXlbl().Caption(), "Ready");
  EXPECT_EQ(copy.Main().ParmLbl().Caption(),
            "UDP Client Broadcast\rThis IP: 10.1.2.3\rOther IP:255.255.255.255\rPort: 12345");
}

// A server copy with a group started on a free port (a fresh copy per port tried); null when
// every try hit a port in use.
std::unique_ptr<AppCopy> StartGroupServer(const std::string& interface, int& port) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    auto copy = std::make_unique<AppCopy>();
    port = testing_support::RandomPort();
    copy->WriteSettings("MYIP\t10.1.2.3\r\n" + testing_support::ServerFile(port, 100));
    copy->app.Reach().MulticastGroup = "239.1.2.3";
    copy->app.Reach().MulticastInterface = interface;
    if (!copy->app.Start()) return nullptr;
    if (copy->Main().RXlbl().Caption().find("Bind") == std::string::npos) return copy;
  }
  return nullptr;
}

TEST(ReachPanel, AServerShowsTheGroupItJoinedOnItsLastLine) {
  int port = 0;
  const auto copy = StartGroupServer("127.0.0.1", port);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->Main().RXlbl().Caption(), "Ready");
  EXPECT_EQ(copy->Main().ParmLbl().Caption(), "UDP Server \rThis IP: 10.1.2.3\rOther IP:\rPort: " +
                                                  std::to_string(port) + " Group:239.1.2.3");
}

TEST(ReachPanel, AFailedJoinIsShownAndNoGroupIsClaimed) {
  int port = 0;
  const auto started = StartGroupServer("no-such-if", port);
  ASSERT_TRUE(started);
  AppCopy& copy = *started;
  EXPECT_EQ(copy.Main().Window().Caption(), "Pellow");
  EXPECT_EQ(copy.Main().RXlbl().Caption(),
            "UDP Host Socket Failed to Join 239.1.2.3:\rCan't assign requested address.");
  EXPECT_EQ(copy.Main().ParmLbl().Caption().find("Group"), std::string::npos);
  EXPECT_FALSE(copy.Main().UDPtimer().Enabled());
}

TEST(ReachPanel, WithIpv6ThePeerIsInItsStandardForm) {
  AppCopy copy;
  copy.WriteSettings("UDPENABLED\r\nMYIP\t10.1.2.3\r\nEXTIP\t::FFFF:127.0.0.1\r\n");
  copy.app.Reach().Ipv6 = true;
  ASSERT_TRUE(copy.app.Start());
  EXPECT_EQ(copy.Main().ParmLbl().Caption(),
            "UDP Client\rThis IP: 10.1.2.3\rOther IP:127.0.0.1\rPort: 12345");
}

}  // namespace
}  // namespace app
