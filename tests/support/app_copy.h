#pragma once
// One copy of the program for tests: the application over the headless driver, a real Winsock,
// a fake desktop, a clock the test sets, and a program folder of its own.

#include <chrono>
#include <string>

#include "app/application.h"
#include "platform/desktop/fake_desktop.h"
#include "platform/forms/headless_driver.h"
#include "platform/winsock/winsock.h"
#include "support/loopback_peer.h"
#include "support/temp_folder.h"

namespace testing_support {

class FixedClock : public session::Clock {
 public:
  session::LocalDateTime now;
  session::LocalDateTime Now() override { return now; }
};

// The services a copy of the program runs on: the headless driver, a real Winsock, a fake
// desktop, a recorded end of the process and a clock the test sets.
struct CopyServices {
  forms::HeadlessDriver driver;
  winsock::Winsock sockets;
  desktop::FakeDesktop desk;
  desktop::RecordingProcessControl process;
  FixedClock clock;

  // The services for a program whose folder is the given one.
  app::ApplicationServices In(const std::string& folder) {
    return app::ApplicationServices{driver.System(), sockets, desk,
                                    process,         clock,   text::RegionalSettings::UsEnglish(),
                                    folder};
  }
};

// The services with a program folder of their own.
struct FolderServices : CopyServices {
  TempFolder folder;

  app::ApplicationServices InFolder() { return In(folder.Path()); }
  void WriteSettings(const std::string& bytes) {
    TempFolder::WriteBytes(folder.Path("SD.dat"), bytes);
  }
};

struct AppCopy : FolderServices {
  app::Application app{InFolder()};

  app::MainWindow& Main() { return app.Main(); }
};

// This host's name as the Winsock layer gives it (it must be started).
inline std::string LocalName(winsock::Winsock& sockets) {
  char name[256] = {};
  sockets.gethostname(name, sizeof name);
  return name;
}

// Runs the work other threads post to the window system until this host's lookup has answered
// (at once when none runs); false when it has not within the limit.
inline bool AwaitThisIp(forms::HeadlessDriver& driver, const udp::UdpEndpoint& endpoint,
                        std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (endpoint.ThisIpPending()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    driver.WaitForPosted(left);
  }
  return true;
}

// The lines of SD.dat for an enabled server or client on a port with a timer interval.
inline std::string ServerFile(int port, int interval, bool autoMessage = false) {
  return "UDPENABLED\r\nUDPSERVER\r\nPORT\t " + std::to_string(port) + " \r\nTXINTERVAL\t " +
         std::to_string(interval) + " \r\n" + (autoMessage ? "TXAUTOMSG\r\n" : "");
}
inline std::string ClientFile(int port, int interval, bool autoMessage = false) {
  return "UDPENABLED\r\nEXTIP\t127.0.0.1\r\nPORT\t " + std::to_string(port) + " \r\nTXINTERVAL\t " +
         std::to_string(interval) + " \r\n" + (autoMessage ? "TXAUTOMSG\r\n" : "");
}

// A port on which a server copy starts now: tried with a copy that is then shut down again. 0
// when none of a bounded number of tries worked.
inline int FreeServerPort() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int port = RandomPort();
    AppCopy probe;
    probe.WriteSettings(ServerFile(port, 100));
    const bool bound = probe.app.Start() && probe.Main().Window().Caption() == "Pellow Server";
    probe.app.MenuExitConfirm_Click();
    if (bound) return port;
  }
  return 0;
}

}  // namespace testing_support
