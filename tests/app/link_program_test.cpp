// The link test and the echo role in the running program (headless copies, real loopback): a
// client's test against a plain echo peer and against another copy in echo role, a server that
// has heard from no one, capture all through a test, two echoing copies facing each other, the
// echo's rows and EClbl, and what EX.dat and KDZui.dat keep; with capture all the echo leaving
// from the reader's thread as datagrams are read, without a tick.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/program.h"
#include "session/traffic_link.h"
#include "setup/system_setup_rows.h"
#include "support/app_copy.h"
#include "support/loopback_peer.h"
#include "support/private_network.h"
#include "support/temp_folder.h"

// Last: its POSIX headers define macros of the names the Winsock layer declares.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "linkui/loopback_link.h"

namespace app {
namespace {

using linkui::ProbeBox;
using testing_support::EchoPeerThread;
using testing_support::LoopbackPeer;
using testing_support::PollUntil;
using testing_support::TempFolder;

constexpr int kInterval = 50;

// One copy of the whole program in a folder of its own.
struct ProgramCopy : testing_support::FolderServices {
  explicit ProgramCopy(const std::string& sdFile, const std::string& exFile = "") {
    WriteSettings(sdFile);
    if (!exFile.empty()) TempFolder::WriteBytes(folder.Path("EX.dat"), exFile);
    started = program.Start();
  }
  Program program{InFolder()};
  bool started = false;

  linkui::LinkRole& Link() { return program.Link(); }
  linkui::LinkTestWindow& Window() { return Link().Window(); }
  MainWindow& Main() { return program.App().Main(); }
  session::Traffic& Log() { return program.App().EndpointTraffic(); }
  std::string Status() { return Window().StatusLabel().Caption(); }
  std::string ExFile() { return TempFolder::ReadBytes(folder.Path("EX.dat")); }

  // Link > Test from the main window, the boxes filled, Alt+S.
  void StartTest(const std::string& rate, const std::string& count,
                 const std::string& timeout = "500") {
    driver.System().Activate(Main().Window());
    driver.Alt('k');
    driver.MenuKey('t');
    Window().Box(ProbeBox::kRate).SetText(rate);
    Window().Box(ProbeBox::kCount).SetText(count);
    Window().Box(ProbeBox::kTimeout).SetText(timeout);
    driver.Alt('s');
  }
};

// Every copy's timers on the real clock, a virtual millisecond per tenth of a real one, while
// the condition holds; false when the time ran out.
bool RunCopies(std::initializer_list<ProgramCopy*> copies, const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    for (ProgramCopy* copy : copies) copy->driver.Advance(1);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  for (ProgramCopy* copy : copies) copy->driver.Advance(2 * kInterval);  // the ticks after
  return true;
}

bool RunFor(std::initializer_list<ProgramCopy*> copies, std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  return RunCopies(copies, [&] { return std::chrono::steady_clock::now() < end; });
}

// The log's rows, oldest first: which way, and the bytes.
std::vector<std::pair<capture::Direction, std::string>> Rows(session::Traffic& traffic) {
  const capture::DatagramLog& log = traffic.Log();
  std::vector<std::pair<capture::Direction, std::string>> rows;
  for (std::uint64_t s = log.FirstSequence(); s < log.FirstSequence() + log.Kept(); ++s) {
    const capture::LoggedDatagram row = log.Row(s);
    rows.emplace_back(row.direction, std::string(row.bytes));
  }
  return rows;
}

std::size_t SentRows(session::Traffic& traffic) {
  const capture::DatagramLog& log = traffic.Log();
  std::size_t sent = 0;
  for (std::uint64_t s = log.FirstSequence(); s < log.FirstSequence() + log.Kept(); ++s) {
    if (log.Row(s).direction == capture::Direction::kOut) ++sent;
  }
  return sent;
}

// Echoes every datagram that reaches [::1]:Port() back to its sender, on a thread of its own.
class Ipv6EchoPeer {
 public:
  Ipv6EchoPeer() : fd_(::socket(AF_INET6, SOCK_DGRAM, 0)) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin6_port);
    timeval wait{0, 10'000};  // the thread looks at stop_ every 10 ms
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    thread_ = std::thread([this] { Serve(); });
  }
  ~Ipv6EchoPeer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  Ipv6EchoPeer(const Ipv6EchoPeer&) = delete;
  Ipv6EchoPeer& operator=(const Ipv6EchoPeer&) = delete;

  std::uint16_t Port() const { return port_; }

 private:
  void Serve() {
    char buffer[4096];
    while (!stop_) {
      sockaddr_in6 from{};
      socklen_t length = sizeof from;
      const ssize_t n =
          ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n >= 0) {
        ::sendto(fd_, buffer, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&from),
                 length);
      }
    }
  }

  int fd_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::string Ipv6ClientFile(int port) {
  return "UDPENABLED\r\nEXTIP\t::1\r\nPORT\t " + std::to_string(port) + " \r\nTXINTERVAL\t " +
         std::to_string(kInterval) + " \r\n";
}

TEST(LinkProgramTest, AClientTestsAnIpv6PeerAndNamesItInTheStandardForm) {
  Ipv6EchoPeer peer;
  ASSERT_NE(peer.Port(), 0);
  ProgramCopy client(Ipv6ClientFile(peer.Port()), "IPV6\r\n");
  ASSERT_TRUE(client.started);
  const std::string target = "[::1]:" + std::to_string(peer.Port());
  client.StartTest("1000", "200");
  ASSERT_TRUE(client.Link().Tester().Busy()) << client.Status();
  EXPECT_EQ(client.Status(), "Running: probes to " + target + ".");
  EXPECT_FALSE(client.Window().StartButton().Enabled());
  EXPECT_TRUE(client.Window().StopButton().Enabled());
  ASSERT_TRUE(RunCopies({&client}, [&] { return client.Link().Tester().Busy(); }));

  const linktest::LinkResults r = client.Link().Tester().Snapshot();
  EXPECT_EQ(r.sent, 200u);
  EXPECT_EQ(r.received, 200u);
  EXPECT_EQ(client.Status(), "Finished: probes to " + target + ".");
  EXPECT_TRUE(client.Window().StartButton().Enabled());
  EXPECT_FALSE(client.Window().StopButton().Enabled());
  // What was tested and when: the peer, the address the probes left from, the wall-clock start.
  EXPECT_EQ(r.labels.peer, target);
  EXPECT_TRUE(std::regex_match(r.labels.local, std::regex(R"(\[::1\]:[1-9][0-9]*)")))
      << r.labels.local;
  EXPECT_TRUE(std::regex_match(r.labels.started,
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}[+-]\d\d:\d\d)")))
      << r.labels.started;
}

TEST(LinkProgramTest, ASaveInTheSetupEndsATestAndTheNextGoesToTheNewPeer) {
  EchoPeerThread first;
  EchoPeerThread second;
  ProgramCopy client(testing_support::ClientFile(first.Port(), kInterval));
  ASSERT_TRUE(client.started);
  client.StartTest("200", "0", "1000");
  ASSERT_TRUE(client.Link().Tester().Busy()) << client.Status();
  ASSERT_TRUE(RunFor({&client}, std::chrono::milliseconds(100)));

  // Setup (Alt+S on the main window), the port changed, File > Save: the endpoint restarts.
  client.driver.System().Activate(client.Main().Window());
  client.driver.Alt('S');
  editor::EditorEngine& editor = client.program.Editor();
  const editor::FieldEntry& portRow = editor.FieldTable()[setup::kRowPort];
  forms::TextBox& port = editor.EditTB()[portRow.ControlIndex];
  for (int step = 0; step < 20 && !port.HasFocus(); ++step) client.driver.Tab();
  ASSERT_TRUE(port.HasFocus());
  client.driver.Type(std::to_string(second.Port()));
  client.driver.Alt('F');
  client.driver.MenuKey('S');
  // Ended with the save itself, well within its timeout and a second: the socket it used went.
  EXPECT_FALSE(client.Link().Tester().Busy());
  EXPECT_EQ(client.Status(), "Stopped: the endpoint stopped or started again.");
  EXPECT_GT(first.Heard(), 0u);
  EXPECT_TRUE(client.Window().StartButton().Enabled());
  EXPECT_FALSE(client.Window().StopButton().Enabled());
  const std::uint64_t heardBefore = second.Heard();

  client.StartTest("500", "50");
  ASSERT_TRUE(client.Link().Tester().Busy()) << client.Status();
  EXPECT_EQ(client.Status(), "Running: probes to 127.0.0.1:" + std::to_string(second.Port()) + ".");
  ASSERT_TRUE(RunCopies({&client}, [&] { return client.Link().Tester().Busy(); }));
  const linktest::LinkResults r = client.Link().Tester().Snapshot();
  EXPECT_EQ(r.received, 50u);
  EXPECT_EQ(second.Heard() - heardBefore, 50u) << "every probe to the new peer";
}

TEST(LinkProgramTest, AClientsStampTestAgainstAnotherCopyReflectingStamp) {
  const int port = testing_support::FreeServerPort();
  ASSERT_NE(port, 0);
  ProgramCopy reflector(testing_support::ServerFile(port, kInterval), "CAPTUREALL\r\nECHO\r\n");
  ASSERT_TRUE(reflector.started);
  // Link > Reflect STAMP, kept in EX.dat; the echo role stays on for what is not STAMP.
  reflector.driver.System().Activate(reflector.Main().Window());
  reflector.driver.Alt('k');
  reflector.driver.MenuKey('r');
  EXPECT_TRUE(reflector.Link().ReflectItem().Checked());
  EXPECT_EQ(reflector.ExFile(), "CAPTUREALL\r\nECHO\r\nSTAMPREFLECT\r\n");
  ProgramCopy client(testing_support::ClientFile(port, kInterval));
  ASSERT_TRUE(client.started);
  client.driver.System().Activate(client.Main().Window());
  client.driver.Alt('k');
  client.driver.MenuKey('t');
  client.Window().StampCheck().SetValue(forms::CheckValue::Checked);
  client.StartTest("2000", "500", "1000");
  ASSERT_TRUE(client.Link().Tester().Busy()) << client.Status();
  ASSERT_TRUE(RunCopies({&client, &reflector}, [&] { return client.Link().Tester().Busy(); }));
  const linktest::LinkResults r = client.Link().Tester().Snapshot();
  EXPECT_EQ(r.sent, 500u);
  EXPECT_EQ(r.received, 500u);
  ASSERT_TRUE(r.lostForward && r.lostBackward);
  EXPECT_EQ(*r.lostForward + *r.lostBackward, 0u);
  EXPECT_EQ(reflector.Link().Reflector().Answered(), 500u);
  EXPECT_EQ(reflector.Link().Echo().Echoed(), 0u) << "STAMP probes are the reflector's";
  EXPECT_EQ(client.ExFile(), "LTRATE\t 2000 \r\nLTCOUNT\t 500 \r\nLTPROBE\tSTAMP\r\n");
}

TEST(LinkProgramTest, AClientTestsAPlainEchoPeerWithCaptureAllOnlyWhileItRuns) {
  EchoPeerThread peer;
  ProgramCopy client(testing_support::ClientFile(peer.Port(), kInterval));
  ASSERT_TRUE(client.started);
  ASSERT_EQ(client.Main().Window().Caption(), "Pellow Client");
  EXPECT_FALSE(client.Log().CaptureAll());
  client.StartTest("2000", "1000");
  ASSERT_TRUE(client.Link().Tester().Busy()) << client.Status();
  EXPECT_TRUE(client.Log().CaptureAll());
  EXPECT_TRUE(client.Log().CaptureReaderRunning());
  ASSERT_TRUE(RunCopies({&client}, [&] { return client.Link().Tester().Busy(); }));

  const linktest::LinkResults r = client.Link().Tester().Snapshot();
  EXPECT_EQ(r.sent, 1000u);
  EXPECT_EQ(r.received, 1000u);
  EXPECT_EQ(r.lost, 0u);
  EXPECT_EQ(r.ignored, 0u);
  EXPECT_EQ(client.Status(), "Finished: probes to 127.0.0.1:" + std::to_string(peer.Port()) + ".");
  EXPECT_FALSE(client.Log().CaptureAll()) << "capture all as EX.dat had it";
  EXPECT_FALSE(client.Log().CaptureReaderRunning());
  // Every probe and echo is a row of the log, and the main window counts the echoes it read.
  EXPECT_EQ(SentRows(client.Log()), 1000u);
  EXPECT_EQ(client.Main().RxCount(), 1000);
  EXPECT_EQ(client.Main().EClbl().Caption(), " 1000");
  // The settings of the test started, and nothing about capture all.
  EXPECT_EQ(client.ExFile(), "LTRATE\t 2000 \r\nLTCOUNT\t 1000 \r\nLTTIMEOUT\t 500 \r\n");
}

TEST(LinkProgramTest, AClientTestsAnotherCopyInEchoRoleWithCaptureAll) {
  const int port = testing_support::FreeServerPort();
  ASSERT_NE(port, 0);
  ProgramCopy echo(testing_support::ServerFile(port, kInterval), "CAPTUREALL\r\nECHO\r\n");
  ASSERT_TRUE(echo.started);
  EXPECT_TRUE(echo.Link().EchoItem().Checked()) << "the echo role as EX.dat says";
  EXPECT_TRUE(echo.Link().EchoTimer().Enabled());
  ProgramCopy client(testing_support::ClientFile(port, kInterval));
  ASSERT_TRUE(client.started);
  client.StartTest("5000", "5000", "1000");
  ASSERT_TRUE(client.Link().Tester().Busy()) << client.Status();
  ASSERT_TRUE(RunCopies({&client, &echo}, [&] { return client.Link().Tester().Busy(); }));

  const linktest::LinkResults r = client.Link().Tester().Snapshot();
  EXPECT_EQ(r.sent, 5000u);
  EXPECT_EQ(r.received, 5000u);
  EXPECT_EQ(r.lost, 0u);
  EXPECT_EQ(r.duplicates, 0u);
  EXPECT_EQ(echo.Link().Echo().Echoed(), 5000u);
  EXPECT_EQ(echo.Link().Echo().Refused(), 0u) << "probes all differ: no loop";
  // The echo copy counts what it read; its echoes leave EClbl to the count.
  EXPECT_EQ(echo.Main().RxCount(), 5000);
  EXPECT_EQ(echo.Main().EClbl().Caption(), " 5000");
  EXPECT_EQ(SentRows(echo.Log()), 5000u);
}

TEST(LinkProgramTest, AServerThatHasHeardFromNoOneDoesNotStartThenTestsTheLastSender) {
  const int port = testing_support::FreeServerPort();
  ASSERT_NE(port, 0);
  ProgramCopy server(testing_support::ServerFile(port, kInterval), "CAPTUREALL\r\n");
  ASSERT_TRUE(server.started);
  server.StartTest("500", "100");
  EXPECT_FALSE(server.Link().Tester().Busy());
  EXPECT_EQ(server.Status(), session::kNoSenderText);
  EXPECT_TRUE(server.Log().CaptureAll());

  EchoPeerThread peer;
  peer.SendTo(static_cast<std::uint16_t>(port), "hello");
  ASSERT_TRUE(RunCopies({&server}, [&] { return server.Main().RxCount() == 0; }));
  server.StartTest("500", "100");
  ASSERT_TRUE(server.Link().Tester().Busy()) << server.Status();
  EXPECT_EQ(*server.Link().Tester().Peer(),
            udp::NetAddress::Ipv4(testing_support::LoopbackAddress(), peer.Port()));
  // A stranger's datagram meanwhile is no echo of the test.
  LoopbackPeer stranger;
  stranger.SendTo(static_cast<winsock::u_short>(port), "not a probe");
  ASSERT_TRUE(RunCopies({&server}, [&] { return server.Link().Tester().Busy(); }));
  const linktest::LinkResults r = server.Link().Tester().Snapshot();
  EXPECT_EQ(r.sent, 100u);
  EXPECT_EQ(r.received, 100u);
  EXPECT_EQ(r.ignored, 1u);
  EXPECT_TRUE(server.Log().CaptureAll()) << "on before the test, on after it";
  EXPECT_EQ(*server.Link().Tester().Peer(),
            udp::NetAddress::Ipv4(testing_support::LoopbackAddress(), peer.Port()))
      << "the peer fixed at the start, whoever sent since";
}

TEST(LinkProgramTest, NoTestWithoutARunningEndpointOrItsPollTimer) {
  ProgramCopy disabled("");
  ASSERT_TRUE(disabled.started);
  disabled.StartTest("10", "1");
  EXPECT_EQ(disabled.Status(), session::kNotRunningText);
  ProgramCopy noTimer(testing_support::ClientFile(9, 0));
  ASSERT_TRUE(noTimer.started);
  noTimer.StartTest("10", "1");
  EXPECT_EQ(noTimer.Status(), session::kNoTimerText);
  EXPECT_FALSE(noTimer.Link().Tester().Busy());
}

TEST(LinkProgramTest, ARestartOfTheEndpointEndsARunningTest) {
  EchoPeerThread peer;
  ProgramCopy client(testing_support::ClientFile(peer.Port(), kInterval));
  ASSERT_TRUE(client.started);
  client.StartTest("100", "0");
  ASSERT_TRUE(client.Link().Tester().Busy());
  client.program.App().WSACleanup();
  client.program.App().ShowUdpStatus(client.program.App().UdpStart());
  EXPECT_FALSE(client.Link().Tester().Busy());
  EXPECT_FALSE(client.Log().CaptureAll());
  EXPECT_EQ(client.Status(), "Stopped: the endpoint stopped or started again.");
}

TEST(LinkProgramTest, TwoEchoingCopiesFacingEachOtherStopABounce) {
  const int port = testing_support::FreeServerPort();
  ASSERT_NE(port, 0);
  ProgramCopy server(testing_support::ServerFile(port, kInterval), "CAPTUREALL\r\nECHO\r\n");
  ProgramCopy client(testing_support::ClientFile(port, kInterval), "CAPTUREALL\r\nECHO\r\n");
  ASSERT_TRUE(server.started && client.started);
  client.Main().TXtb().SetText("bounce");
  client.Main().TXcmd_Click();  // the operator's Send starts it
  ASSERT_TRUE(RunFor({&server, &client}, std::chrono::milliseconds(500)));
  const std::size_t sent = SentRows(server.Log()) + SentRows(client.Log());
  const int bounces = linktest::EchoGuardLimits{}.maxBounces;
  EXPECT_LE(sent, static_cast<std::size_t>(2 * (bounces + 1) + 1));
  EXPECT_GE(server.Link().Echo().Refused() + client.Link().Echo().Refused(), 1u);
  ASSERT_TRUE(RunFor({&server, &client}, std::chrono::milliseconds(100)));
  EXPECT_EQ(SentRows(server.Log()) + SentRows(client.Log()), sent) << "and it stays ended";
}

TEST(LinkProgramTest, EchoingOnePerTickAnswersEachDatagramAndLeavesEClblAndTheAutoLine) {
  const int port = testing_support::FreeServerPort();
  ASSERT_NE(port, 0);
  ProgramCopy server(testing_support::ServerFile(port, kInterval, true));
  ASSERT_TRUE(server.started);
  server.driver.Alt('k');
  server.driver.MenuKey('e');
  EXPECT_TRUE(server.Link().Echo().On());
  EXPECT_EQ(server.ExFile(), "ECHO\r\n");
  LoopbackPeer peer;
  ASSERT_TRUE(peer.SendTo(static_cast<winsock::u_short>(port), "one"));
  ASSERT_TRUE(peer.SendTo(static_cast<winsock::u_short>(port), "two"));
  std::vector<std::string> back;
  for (int i = 0; i < 200 && back.size() < 4; ++i) {
    server.driver.Advance(kInterval);
    while (auto got = peer.Receive()) {
      back.push_back(got->bytes);
      if (back.size() >= 4) break;
    }
  }
  // Each tick reads one datagram and echoes it, then sends the automatic line to its sender.
  ASSERT_GE(back.size(), 4u);
  EXPECT_EQ(back[0], "one");
  EXPECT_EQ(back[1].substr(0, 4), "UDP:");
  EXPECT_EQ(back[2], "two");
  EXPECT_EQ(server.Main().EClbl().Caption(), "") << "the automatic line's send, as ever";
}

// The window's figure of what the system dropped, in a network of the test's own where no other
// socket counts: a client with capture all off and a 100 ms tick tests toward a peer that never
// answers while a burst of 20,000 datagrams comes to its socket. The test turns capture all on,
// so the receive buffer is made small for the burst: the kernel drops most of it however soon
// the reader looks. The window shows the rise of RcvbufErrors in the network, to the datagram.
TEST(LinkProgramTest, TheWindowShowsWhatTheSystemDroppedAsTheKernelCountedIt) {
  const bool ran = testing_support::RunInPrivateNetwork([] {
    LoopbackPeer silent;  // takes the probes and answers none
    ProgramCopy client(testing_support::ClientFile(silent.Port(), 100));
    ASSERT_TRUE(client.started);
    const auto before = testing_support::ReceiveBufferErrors();
    ASSERT_TRUE(before.has_value());
    client.StartTest("100", "20", "300");
    ASSERT_TRUE(client.Link().Tester().Busy()) << client.Status();
    const int fd = client.sockets.NativeDescriptor(client.program.App().Endpoint().Socket());
    ASSERT_GE(fd, 0);
    const int small = 4096;
    ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    // The client's socket has its port once the first probe has gone.
    sockaddr_in local{};
    ASSERT_TRUE(RunCopies({&client}, [&] {
      socklen_t length = sizeof local;
      return ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
             local.sin_port == 0;
    }));
    ASSERT_NE(local.sin_port, 0);
    LoopbackPeer stranger;
    const std::string bytes(1400, 's');
    for (int n = 0; n < 20'000; ++n) ASSERT_TRUE(stranger.SendTo(ntohs(local.sin_port), bytes));
    ASSERT_TRUE(RunCopies({&client}, [&] { return client.Link().Tester().Busy(); }));
    const auto after = testing_support::ReceiveBufferErrors();
    ASSERT_TRUE(after.has_value());
    const std::uint64_t rise = *after - *before;
    EXPECT_GT(rise, 0u);
    const linktest::LinkResults r = client.Link().Tester().Snapshot();
    EXPECT_EQ(r.systemDropped, rise);
    EXPECT_EQ(r.sent, 20u);
    EXPECT_EQ(r.received, 0u);
    const std::string shown = client.Window().ResultsLabel(0).Caption();
    EXPECT_NE(shown.find("\rDropped by the system " + std::to_string(rise)), std::string::npos)
        << shown;
  });
  if (!ran) GTEST_SKIP() << "no network of the test's own: that needs CAP_SYS_ADMIN";
}

// --- The echo from the capture reader's thread ----------------------------------------------

// What the reader of a copy in echo role with capture all echoes, with no tick of the copy's in
// between: the GUI's thread plays no part in it.
TEST(LinkProgramTest, WithCaptureAllTheReaderEchoesAsItReadsAndEachEchoFollowsItsDatagram) {
  const int port = testing_support::FreeServerPort();
  ASSERT_NE(port, 0);
  ProgramCopy server(testing_support::ServerFile(port, kInterval), "CAPTUREALL\r\nECHO\r\n");
  ASSERT_TRUE(server.started);
  LoopbackPeer peer;
  constexpr int kCount = 200;
  const auto text = [](int i) { return "datagram " + std::to_string(i); };
  for (int i = 0; i < kCount; ++i) {
    ASSERT_TRUE(peer.SendTo(static_cast<winsock::u_short>(port), text(i)));
  }
  for (int i = 0; i < kCount; ++i) {
    const auto got = peer.Receive();
    ASSERT_TRUE(got) << "echo " << i;
    EXPECT_EQ(got->bytes, text(i));
  }
  EXPECT_EQ(server.Link().Echo().Echoed(), static_cast<std::uint64_t>(kCount));
  EXPECT_EQ(server.Main().RxCount(), 0) << "no tick has run";

  server.driver.Advance(kInterval);  // the tick takes the rows into the log
  EXPECT_EQ(server.Main().RxCount(), kCount);
  const auto rows = Rows(server.Log());
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(2 * kCount));
  int in = 0;
  int out = 0;
  for (const auto& [direction, bytes] : rows) {
    if (direction == capture::Direction::kIn) {
      EXPECT_EQ(bytes, text(in++));
    } else {
      ASSERT_LT(out, in) << "an echo's row before its datagram's";
      EXPECT_EQ(bytes, text(out++));
    }
  }
  EXPECT_EQ(session::EchoSummaryText(server.Link().Echo()),
            "echoed 200, 0 refused as an echo loop");
}

TEST(LinkProgramTest, TurningTheEchoOffStopsTheReadersEchoAtOnceAndOnStartsItAgain) {
  const int port = testing_support::FreeServerPort();
  ASSERT_NE(port, 0);
  ProgramCopy server(testing_support::ServerFile(port, kInterval), "CAPTUREALL\r\nECHO\r\n");
  ASSERT_TRUE(server.started);
  const auto toggleEcho = [&] {
    server.driver.System().Activate(server.Main().Window());
    server.driver.Alt('k');
    server.driver.MenuKey('e');
  };
  LoopbackPeer peer;
  const auto serverPort = static_cast<winsock::u_short>(port);
  ASSERT_TRUE(peer.SendTo(serverPort, "before"));
  const auto before = peer.Receive();
  ASSERT_TRUE(before);
  EXPECT_EQ(before->bytes, "before");

  toggleEcho();
  EXPECT_FALSE(server.Link().Echo().On());
  EXPECT_EQ(server.ExFile(), "CAPTUREALL\r\n");
  ASSERT_TRUE(peer.SendTo(serverPort, "after"));
  // Its row in the log: the reader has read it, and sent whatever it was going to send.
  ASSERT_TRUE(RunCopies({&server}, [&] { return server.Main().RxCount() < 2; }));
  EXPECT_FALSE(peer.ReceiveWaiting()) << "echoed with the echo off";
  EXPECT_EQ(server.Link().Echo().Echoed(), 1u);
  EXPECT_EQ(SentRows(server.Log()), 1u);

  toggleEcho();
  ASSERT_TRUE(peer.SendTo(serverPort, "again"));
  const auto again = peer.Receive();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->bytes, "again");
}

TEST(LinkProgramTest, TwoCopiesEchoingFromTheirReadersStopABounceWithoutATick) {
  const int port = testing_support::FreeServerPort();
  ASSERT_NE(port, 0);
  ProgramCopy server(testing_support::ServerFile(port, kInterval), "CAPTUREALL\r\nECHO\r\n");
  ProgramCopy client(testing_support::ClientFile(port, kInterval), "CAPTUREALL\r\nECHO\r\n");
  ASSERT_TRUE(server.started && client.started);
  client.Main().TXtb().SetText("bounce");
  client.Main().TXcmd_Click();
  session::EchoRole& a = server.Link().Echo();
  session::EchoRole& b = client.Link().Echo();
  ASSERT_TRUE(PollUntil([&] { return a.Refused() + b.Refused() >= 1; }));
  const std::uint64_t echoed = a.Echoed() + b.Echoed();
  const int bounces = linktest::EchoGuardLimits{}.maxBounces;
  EXPECT_LE(echoed, static_cast<std::uint64_t>(2 * (bounces + 1)));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(a.Echoed() + b.Echoed(), echoed) << "and it stays ended";
  ASSERT_TRUE(RunFor({&server, &client}, std::chrono::milliseconds(50)));
  EXPECT_EQ(SentRows(server.Log()) + SentRows(client.Log()), echoed + 1) << "each echo a row";
}

TEST(LinkProgramTest, ACopyInEchoRoleSendsNoEchoOfItsOwnTestsEchoes) {
  EchoPeerThread peer;
  ProgramCopy client(testing_support::ClientFile(peer.Port(), kInterval), "CAPTUREALL\r\nECHO\r\n");
  ASSERT_TRUE(client.started);
  client.StartTest("2000", "500", "1000");
  ASSERT_TRUE(client.Link().Tester().Busy()) << client.Status();
  ASSERT_TRUE(RunCopies({&client}, [&] { return client.Link().Tester().Busy(); }));
  const linktest::LinkResults r = client.Link().Tester().Snapshot();
  EXPECT_EQ(r.sent, 500u);
  EXPECT_EQ(r.received, 500u);
  EXPECT_EQ(r.duplicates, 0u);
  EXPECT_EQ(client.Link().Echo().Echoed(), 0u);
  EXPECT_EQ(peer.Heard(), 500u) << "an echo of the test's echoes went back";
}

TEST(LinkProgramTest, WithoutCaptureAllTheEchoWaitsForTheTickAndGoesOneATick) {
  const int port = testing_support::FreeServerPort();
  ASSERT_NE(port, 0);
  ProgramCopy server(testing_support::ServerFile(port, kInterval), "ECHO\r\n");
  ASSERT_TRUE(server.started);
  LoopbackPeer peer;
  ASSERT_TRUE(peer.SendTo(static_cast<winsock::u_short>(port), "one"));
  ASSERT_TRUE(peer.SendTo(static_cast<winsock::u_short>(port), "two"));
  EXPECT_FALSE(peer.ReceiveWaiting()) << "an echo between ticks";
  for (const char* expected : {"one", "two"}) {
    server.driver.Advance(kInterval);
    const auto got = peer.Receive();
    ASSERT_TRUE(got) << expected;
    EXPECT_EQ(got->bytes, expected);
    EXPECT_FALSE(peer.ReceiveWaiting()) << "more than one a tick";
  }
  EXPECT_EQ(server.Link().Echo().Echoed(), 2u);
}

}  // namespace
}  // namespace app
