// Start-up, the single-instance guard, the order of the settings readers, the main window while
// an editor is open, and shutdown, with the headless driver and real loopback sockets.

#include "app/application.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/app_copy.h"
#include "support/loopback_peer.h"
#include "support/param_name.h"

namespace app {
namespace {

using testing_support::AppCopy;
using testing_support::LoopbackPeer;

// With no settings file UDP stays disabled, so the caption settles on the bare "Pellow" with no
// role after it. The empty listing at the end shows that starting creates no file in the folder.
TEST(ApplicationTest, StartsWithNoFilesAndWritesNone) {
  AppCopy copy;
  EXPECT_EQ(copy.Main().Window().Caption(), "Pellow Starting");
  ASSERT_TRUE(copy.app.Start());
  MainWindow& main = copy.Main();
  EXPECT_TRUE(main.Window().Visible());
  EXPECT_EQ(main.Window().Caption(), "Pellow");
  EXPECT_EQ(main.RXlbl().Caption(), "Ready");
  EXPECT_EQ(main.ParmLbl().Caption(), "UDP Client (Disabled)\rThis IP: \rOther IP:\rPort: 0");
  EXPECT_EQ(main.EClbl().Caption(), "None");
  EXPECT_FALSE(main.UDPtimer().Enabled());
  EXPECT_EQ(copy.app.Placement().KindNames[0], "SD");
  EXPECT_EQ(copy.app.Placement().KindNames[1], "DS");
  EXPECT_EQ(copy.app.Paths().SystemFilePath, copy.folder.Path("SD.dat"));
  EXPECT_EQ(copy.folder.Listing(), "");
}

TEST(ApplicationTest, StartsAsAClientFromItsSettingsFile) {
  AppCopy copy;
  copy.WriteSettings("UDPENABLED\r\nMYIP\t10.1.2.3\r\nTXINTERVAL\t 10 \r\n");
  ASSERT_TRUE(copy.app.Start());
  MainWindow& main = copy.Main();
  EXPECT_EQ(main.Window().Caption(), "Pellow Client");
  EXPECT_EQ(main.RXlbl().Caption(), "Ready");
  EXPECT_EQ(main.ParmLbl().Caption(),
            "UDP Client\rThis IP: 10.1.2.3\rOther IP:127.0.0.1\rPort: 12345");
  EXPECT_TRUE(main.UDPtimer().Running());
  EXPECT_EQ(main.UDPtimer().Interval(), 10);
}

// Both copies live in this one process, and `first` stays in scope to the end, so it holds the
// port for the whole time that `second` tries to bind it.
TEST(ApplicationTest, ServerShowsTheBindFailureWhenItsPortIsTaken) {
  const int port = testing_support::FreeServerPort();
  AppCopy first;
  first.WriteSettings(testing_support::ServerFile(port, 100));
  ASSERT_NE(port, 0);
  ASSERT_TRUE(first.app.Start());
  ASSERT_EQ(first.Main().Window().Caption(), "Pellow Server");

  AppCopy second;
  second.desk.AddWindow("Pellow Server");  // the first copy's window: not taken for a copy
  second.WriteSettings(testing_support::ServerFile(port, 100));
  // A failed bind does not make Start return false: the program runs on, with the reason in RXlbl
  // and a caption that claims no role.
  ASSERT_TRUE(second.app.Start());
  EXPECT_EQ(second.Main().Window().Caption(), "Pellow");
  EXPECT_EQ(second.Main().RXlbl().Caption(),
            "UDP Host Socket Failed to Bind:\rAddress already in use.");
  // This IP can arrive after Start has returned, so the panel is compared only once it is there.
  // The expected text takes it from the endpoint because it differs from machine to machine.
  ASSERT_TRUE(testing_support::AwaitThisIp(second.driver, second.app.Endpoint()));
  EXPECT_EQ(second.Main().ParmLbl().Caption(),
            "UDP Server \rThis IP: " + second.app.Endpoint().ThisIp() +
                "\rOther IP:\rPort: " + std::to_string(port));
  EXPECT_FALSE(second.Main().UDPtimer().Enabled());
}

struct GuardCase {
  const char* name;
  std::vector<std::string> titles;  // the desktop's windows, top first
  bool found;
  bool minimized = true;  // the state of every window listed
};

class GuardTest : public ::testing::TestWithParam<GuardCase> {};

TEST_P(GuardTest, OnlyTheExactTitleIsARunningCopy) {
  AppCopy copy;
  copy.WriteSettings("UDPENABLED\r\n");
  bool saved = false;
  copy.app.SaveUi = [&] { saved = true; };
  desktop::HWND last = 0;
  // `last` keeps the handle of the final title, and the checks below take it for the match. A row
  // with `found` set must therefore list "Pellow" last.
  for (const auto& title : GetParam().titles)
    last = copy.desk.AddWindow(title, GetParam().minimized);

  // The process control only records that the program asked to end, so the test goes on after a
  // refused start and can inspect what the copy left behind.
  const bool running = copy.app.Start();
  EXPECT_EQ(running, !GetParam().found);
  EXPECT_EQ(copy.process.TimesEnded(), GetParam().found ? 1 : 0);
  EXPECT_EQ(copy.Main().Window().Visible(), !GetParam().found);
  if (GetParam().found) {
    // The match is the last window listed; it is restored if minimised, raised, activated and
    // let down again. A window on screen is left in its state.
    std::vector<std::string> calls;
    for (const auto& call : copy.desk.Calls()) {
      EXPECT_EQ(call.window, last);
      calls.push_back(call.what + " " + std::to_string(call.argument));
    }
    std::vector<std::string> expected;
    // A minimised match takes four calls, beginning with the restore, and one on screen takes
    // three. Comparing the whole list also fixes their order: topmost, foreground, then not
    // topmost.
    if (GetParam().minimized)
      expected.push_back("ShowWindowAsync " + std::to_string(desktop::SW_RESTORE));
    expected.push_back("SetWindowPos " +
                       std::to_string(static_cast<long long>(desktop::HWND_TOPMOST)));
    expected.push_back("SetForegroundWindow 0");
    expected.push_back("SetWindowPos " +
                       std::to_string(static_cast<long long>(desktop::HWND_NOTOPMOST)));
    EXPECT_EQ(calls, expected);
    EXPECT_FALSE(copy.desk.Find(last)->minimized);
    EXPECT_TRUE(copy.desk.Find(last)->foreground);
    EXPECT_FALSE(copy.desk.Find(last)->topmost);
    // Ended before anything was read, started or written.
    EXPECT_EQ(copy.Main().Window().Caption(), "Pellow Starting");
    // The file written above enables UDP, so a 0 here proves that the settings were not read
    // before the guard ended the start.
    EXPECT_EQ(copy.app.Settings().UdpEnabled, 0);
    // Closing the window of a refused copy must not save the window places either; the folder
    // still holds just the file that the test wrote.
    copy.driver.Close(copy.Main().Window());
    EXPECT_FALSE(saved);
    EXPECT_EQ(copy.folder.Listing(), "SD.dat;");
  } else {
    EXPECT_TRUE(copy.desk.Calls().empty());
    EXPECT_EQ(copy.Main().Window().Caption(), "Pellow Client");
  }
}

// The whole title has to match, case and trailing blank included, so captions that carry a role do
// not count. Rows that leave out the last field have minimised windows.
INSTANTIATE_TEST_SUITE_P(
    Rows, GuardTest,
    ::testing::Values(
        GuardCase{"Alone", {}, false}, GuardCase{"Exact", {"Pellow"}, true},
        GuardCase{"ExactOnScreen", {"Pellow"}, true, false},
        GuardCase{"BelowOthers", {"", "Editor", "Pellow Client", "Pellow"}, true},
        GuardCase{"BelowOthersOnScreen", {"", "Pellow Server", "Pellow"}, true, false},
        GuardCase{"Case", {"pellow", "PELLOW"}, false},
        GuardCase{"TrailingBlank", {"Pellow "}, false},
        GuardCase{"Roles", {"Pellow Server", "Pellow Client", "Pellow Starting"}, false},
        GuardCase{"Untitled", {"", ""}, false}),
    [](const auto& row) { return std::string(row.param.name); });

// Placement is installed first but must run second. The sets reader also checks what it relies on:
// the settings are already loaded and the path of the sets file is already filled in.
TEST(ApplicationTest, ReadersRunInFileOrderWhateverTheOrderTheyWereInstalled) {
  AppCopy copy;
  copy.WriteSettings("UDPENABLED\r\n");
  std::vector<std::string> order;
  copy.app.SetFileReader(FileReaderSlot::Placement, [&] { order.push_back("placement"); });
  copy.app.SetFileReader(FileReaderSlot::Sets, [&] {
    order.push_back(copy.app.Settings().UdpEnabled != 0 ? "sets after settings" : "sets");
    EXPECT_EQ(copy.app.Paths().SetsFilePath, copy.folder.Path("DS.dat"));
  });
  ASSERT_TRUE(copy.app.Start());
  EXPECT_EQ(order, (std::vector<std::string>{"sets after settings", "placement"}));
}

TEST(ApplicationTest, SetupMenuOpensWhatIsInstalled) {
  AppCopy copy;
  ASSERT_TRUE(copy.app.Start());
  copy.driver.ClickMenu(copy.Main().MenuSetupSys());  // nothing installed: nothing happens
  int opened = 0;
  // Installed after Start, so the menu has to look the handler up at the click and not keep what
  // was there at start-up.
  copy.app.OpenSystemSetup = [&] {
    ++opened;
    copy.app.MainDisable();
  };
  copy.driver.ClickMenu(copy.Main().MenuSetupSys());
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(copy.Main().Window().Enabled());
}

TEST(ApplicationTest, TimerKeepsShowingDatagramsWhileTheWindowIsDisabled) {
  AppCopy copy;
  LoopbackPeer peer;
  copy.WriteSettings(testing_support::ClientFile(peer.Port(), 50));
  ASSERT_TRUE(copy.app.Start());
  // The client sends first so that the peer learns its address; `hello->from` is where the reply
  // goes further down.
  copy.driver.Click(copy.Main().TXcmd());
  const auto hello = peer.Receive();
  ASSERT_TRUE(hello);
  copy.app.MainDisable();
  EXPECT_FALSE(copy.Main().Window().Enabled());
  copy.driver.Close(copy.Main().Window());  // a disabled window cannot be closed
  EXPECT_EQ(copy.process.TimesEnded(), 0);

  ASSERT_TRUE(peer.SendTo(hello->from, "while disabled"));
  // The datagram crosses the loopback in real time while the timer runs on the driver's clock.
  // Each try advances 50 ms, one full interval, until a tick finds the datagram. If none does, the
  // caption check below fails.
  testing_support::PollUntil([&] {
    copy.driver.Advance(50);
    return copy.Main().RxCount() > 0;
  });
  EXPECT_EQ(copy.Main().RXlbl().Caption(), "while disabled");

  // Hidden first, so that the checks prove MainEnable shows the window again as well as enabling
  // it.
  copy.Main().Window().Hide();
  copy.app.MainEnable();
  EXPECT_TRUE(copy.Main().Window().Enabled());
  EXPECT_TRUE(copy.Main().Window().Visible());
}

enum class Ending { ExitConfirm, CloseBox };

// GoogleTest finds this by the enum's namespace and prints the name of the ending in place of its
// raw value.
void PrintTo(Ending e, std::ostream* os) {
  *os << (e == Ending::ExitConfirm ? "ExitConfirm" : "CloseBox");
}

class ShutdownTest : public ::testing::TestWithParam<Ending> {};

TEST_P(ShutdownTest, SavesThePlacesReleasesThePortAndEnds) {
  const int port = testing_support::FreeServerPort();
  AppCopy copy;
  copy.WriteSettings(testing_support::ServerFile(port, 10));
  ASSERT_NE(port, 0);
  std::vector<std::string> steps;
  copy.app.SaveUi = [&] {
    // Records whether the save came before the process was asked to end. Comparing `steps` with a
    // single "save" then also catches a second save on either way out.
    steps.push_back(copy.process.TimesEnded() == 0 ? "save" : "save too late");
  };
  ASSERT_TRUE(copy.app.Start());
  ASSERT_EQ(copy.Main().Window().Caption(), "Pellow Server");

  if (GetParam() == Ending::ExitConfirm) {
    copy.driver.ClickMenu(copy.Main().MenuExitConfirm());
  } else {
    copy.driver.Close(copy.Main().Window());
  }
  EXPECT_EQ(steps, std::vector<std::string>{"save"});
  EXPECT_EQ(copy.process.TimesEnded(), 1);
  EXPECT_TRUE(copy.app.Ended());
  EXPECT_FALSE(copy.Main().UDPtimer().Enabled());

  // Winsock was cleaned up: the port is free for another server.
  AppCopy next;
  // `copy` is still alive here, so the port must have been released by the shutdown itself and not
  // by a destructor.
  next.WriteSettings(testing_support::ServerFile(port, 10));
  ASSERT_TRUE(next.app.Start());
  EXPECT_EQ(next.Main().Window().Caption(), "Pellow Server");
}

INSTANTIATE_TEST_SUITE_P(Ways, ShutdownTest,
                         ::testing::Values(Ending::ExitConfirm, Ending::CloseBox),
                         testing_support::PrintedName());

}  // namespace
}  // namespace app
