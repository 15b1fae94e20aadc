// The main window with the endpoint's reach settings in EX.dat: the parameter panel shows the
// broadcast permission at the end of its first line and the joined group at the end of its last;
// a failed join shows in the receive panel as a failed bind does.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/app_copy.h"
#include "support/temp_folder.h"

namespace app {
namespace {

using testing_support::AppCopy;
using testing_support::TempFolder;

void WriteExtra(AppCopy& copy, const std::string& bytes) {
  TempFolder::WriteBytes(copy.folder.Path("EX.dat"), bytes);
}

TEST(ReachPanel, ABroadcastingClientSaysSoOnItsFirstLine) {
  AppCopy copy;
  copy.WriteSettings("UDPENABLED\r\nMYIP\t10.1.2.3\r\nEXTIP\t255.255.255.255\r\n");
  WriteExtra(copy, "BROADCAST\r\n");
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
    WriteExtra(*copy, "MCASTGROUP\t239.1.2.3\r\nMCASTIF\t" + interface + "\r\n");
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
  WriteExtra(copy, "IPV6\r\n");
  ASSERT_TRUE(copy.app.Start());
  EXPECT_EQ(copy.Main().ParmLbl().Caption(),
            "UDP Client\rThis IP: 10.1.2.3\rOther IP:127.0.0.1\rPort: 12345");
}

}  // namespace
}  // namespace app
