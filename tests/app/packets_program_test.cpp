// The packets window in the whole program on the headless driver: opened with Alt+P, packets made
// in the record editor, sent once with Enter and at a rate with Ctrl+R, PK.dat written only after
// a change and the window's place only once shown.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "packetsui/packets_window.h"
#include "packetsui/replay_choice.h"
#include "support/app_copy.h"
#include "support/private_network.h"
#include "support/timed_receiver.h"

namespace app {
namespace {

using testing_support::LoopbackPeer;
using testing_support::TempFolder;

struct ProgramCopy : testing_support::FolderServices {
  ProgramCopy() {
    WriteSettings(testing_support::ServerFile(testing_support::RandomPort(), 50));
    started = program.Start();
  }
  Program program{InFolder()};
  bool started = false;

  packetsui::PacketsWindow& Packets() { return program.Packets(); }
  std::string Status() { return Packets().Design().statusLbl.Caption(); }
  bool Exists(const char* name) { return std::filesystem::exists(folder.Path(name)); }
  void OpenPackets() {
    driver.System().Activate(program.App().Main().Window());
    driver.Alt('p');
  }
  // The record editor's boxes and check boxes by row, as New or Edit filled them.
  forms::TextBox& Box(int row) {
    editor::EditorEngine& engine = program.Editor();
    return engine.EditTB()[engine.FieldTable()[static_cast<std::size_t>(row)].ControlIndex];
  }
  forms::CheckBox& Check(int row) {
    editor::EditorEngine& engine = program.Editor();
    return engine.EditChk()[engine.FieldTable()[static_cast<std::size_t>(row)].ControlIndex];
  }
  void SaveEditor() { driver.Click(program.Editor().ActCMD()[0]); }
  void NewPacket(const std::string& name, const std::string& to, const std::string& data,
                 bool macros = false) {
    driver.Ctrl('n');
    ASSERT_TRUE(program.Editor().KDZ_Edit().Visible());
    Box(0).SetText(name);
    Box(1).SetText(to);
    Box(2).SetText(data);
    if (macros) Check(4).SetValue(forms::CheckValue::Checked);
    SaveEditor();
    ASSERT_FALSE(program.Editor().KDZ_Edit().Visible());
  }
  // Runs the timers on the real clock while the condition holds; false when the time ran out.
  bool RunWhile(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      driver.Advance(10);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  void Exit() { program.App().MenuExitConfirm_Click(); }
};

TEST(PacketsProgram, WithoutPkDatAndTheWindowNeverOpenedNothingIsWritten) {
  ProgramCopy copy;
  ASSERT_TRUE(copy.started);
  copy.Exit();
  EXPECT_FALSE(copy.Exists("PK.dat"));
  EXPECT_EQ(TempFolder::ReadBytes(copy.folder.Path("KDZui.dat")).find("PK"), std::string::npos);
}

TEST(PacketsProgram, OpenedAndClosedWithoutAChangeWritesNoPkDatButKeepsItsPlace) {
  ProgramCopy copy;
  copy.OpenPackets();
  ASSERT_TRUE(copy.Packets().Form().Visible());
  EXPECT_EQ(copy.Packets().Form().Caption(), "Pellow Packets");
  copy.driver.Esc();
  EXPECT_FALSE(copy.Packets().Form().Visible());
  copy.Exit();
  EXPECT_FALSE(copy.Exists("PK.dat"));
  const std::string ui = TempFolder::ReadBytes(copy.folder.Path("KDZui.dat"));
  for (const char* key : {"PKH\t", "PKW\t", "PKT\t", "PKL\t"}) {
    EXPECT_NE(ui.find(key), std::string::npos) << key << " in " << ui;
  }
}

TEST(PacketsProgram, ANewPacketIsSentOnceByEnterAndWrittenWhenTheWindowCloses) {
  ProgramCopy copy;
  LoopbackPeer peer;
  copy.OpenPackets();
  const std::string to = "127.0.0.1:" + std::to_string(peer.Port());
  copy.NewPacket("Hello", to, "hi\\r\\n");
  ASSERT_EQ(copy.Packets().Design().table.RowCount(), 1);
  copy.driver.Enter();
  const auto got = peer.Receive();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->bytes, "hi\r\n");
  EXPECT_EQ(copy.Status(), "Sent Hello to " + to + ", 4 bytes.");
  copy.driver.Esc();
  EXPECT_EQ(TempFolder::ReadBytes(copy.folder.Path("PK.dat")),
            "NAME\tHello\r\nTO\t" + to + "\r\nDATA\thi\\r\\n\r\n");
}

TEST(PacketsProgram, StartSendsThePacketAtTheRateUntilTheCountWithItsSequence) {
  ProgramCopy copy;
  LoopbackPeer peer;
  copy.OpenPackets();
  copy.NewPacket("Seq", "127.0.0.1:" + std::to_string(peer.Port()), "n{seq}", true);
  copy.Packets().Design().rateTB.SetText("200");
  copy.Packets().Design().countTB.SetText("20");
  copy.driver.Ctrl('r');
  EXPECT_TRUE(copy.Packets().Sending());
  EXPECT_FALSE(copy.Packets().Design().startCmd.Enabled());
  ASSERT_TRUE(copy.RunWhile([&] { return copy.Packets().Sending(); }));
  for (int n = 1; n <= 20; ++n) {
    const auto got = peer.Receive();
    ASSERT_TRUE(got.has_value()) << n;
    EXPECT_EQ(got->bytes, "n" + std::to_string(n));
  }
  EXPECT_EQ(copy.Status().rfind("Done: sent 20 datagrams", 0), 0u) << copy.Status();
  EXPECT_TRUE(copy.Packets().Design().startCmd.Enabled());
}

TEST(PacketsProgram, DeleteAsksFirstAndDuplicateCopiesTheRow) {
  ProgramCopy copy;
  copy.OpenPackets();
  copy.NewPacket("One", "", "x");
  copy.driver.Ctrl('d');
  ASSERT_EQ(copy.Packets().Packets().packets.size(), 2u);
  EXPECT_EQ(copy.Packets().Packets().packets[1].Name, "One copy");
  copy.driver.AnswerMessage(forms::MessageResult::No);
  copy.Packets().DeletePacket();
  EXPECT_EQ(copy.Packets().Packets().packets.size(), 2u);
  copy.driver.AnswerMessage(forms::MessageResult::Yes);
  copy.Packets().DeletePacket();
  EXPECT_EQ(copy.Packets().Packets().packets.size(), 1u);
}

TEST(PacketsProgram, AnEditKeepsTheLinesThisProgramDoesNotKnow) {
  ProgramCopy copy;
  TempFolder::WriteBytes(copy.folder.Path("PK.dat"),
                         "# mine\r\nNAME\tA\r\nLATER\tkept\r\nDATA\told\r\n");
  copy.OpenPackets();
  ASSERT_EQ(copy.Packets().Design().table.RowCount(), 1);
  copy.driver.Ctrl('e');
  copy.Box(2).SetText("new");
  copy.SaveEditor();
  copy.driver.Esc();
  EXPECT_EQ(TempFolder::ReadBytes(copy.folder.Path("PK.dat")),
            "# mine\r\nNAME\tA\r\nLATER\tkept\r\nDATA\tnew\r\n");
}

// A raw-IP capture of datagrams 10 ms apart (from port 4000 to 5000), with a TCP segment between.
std::string RawCapture(const std::vector<std::string>& payloads) {
  const auto u32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  const auto u16 = [](std::uint16_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
  };
  const auto be16 = [](std::size_t v) {
    return std::string{static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  std::string file = u32(0xA1B2C3D4) + u16(2) + u16(4) + u32(0) + u32(0) + u32(65535) + u32(101);
  const auto frame = [&](std::uint32_t usec, int protocol, const std::string& transport) {
    std::string ip = std::string("\x45\x00", 2) + be16(20 + transport.size()) +
                     std::string("\x00\x01\x00\x00\x40", 5) + static_cast<char>(protocol) +
                     std::string("\x00\x00\x7f\x00\x00\x01\x7f\x00\x00\x01", 10) + transport;
    file += u32(1'700'000'000) + u32(usec) + u32(static_cast<std::uint32_t>(ip.size())) +
            u32(static_cast<std::uint32_t>(ip.size())) + ip;
  };
  std::uint32_t usec = 0;
  for (const std::string& payload : payloads) {
    frame(usec, 17, be16(4000) + be16(5000) + be16(8 + payload.size()) + be16(0) + payload);
    frame(usec + 5000, 6, std::string(20, '\0'));
    usec += 10'000;
  }
  return file;
}

TEST(PacketsProgram, ReplaySendsTheCapturesDatagramsToTheToBoxAndCountsWhatItSkipped) {
  ProgramCopy copy;
  LoopbackPeer peer;
  copy.OpenPackets();
  const std::string path = copy.folder.Path("capture.pcap");
  TempFolder::WriteBytes(path, RawCapture({"one", "two", "three"}));
  copy.Packets().Replay();
  packetsui::ReplayWindow& replay = copy.Packets().Replayer();
  ASSERT_TRUE(replay.Form().Visible());
  replay.Design().toTB.SetText("127.0.0.1:" + std::to_string(peer.Port()));
  replay.Design().speedTB.SetText("2");
  copy.driver.AnswerOpenFile(path);
  copy.driver.Click(replay.Design().browseCmd);
  EXPECT_EQ(replay.Design().fileTB.Text(), path);
  // (Its states while it sends are the next test's: this one may be done within the click.)
  copy.driver.Click(replay.Design().startCmd);
  ASSERT_TRUE(copy.RunWhile([&] { return copy.Packets().Sending(); }));
  for (const char* text : {"one", "two", "three"}) {
    const auto got = peer.Receive();
    ASSERT_TRUE(got.has_value()) << text;
    EXPECT_EQ(got->bytes, text);
  }
  const std::string progress = replay.Design().progressLbl.Caption();
  EXPECT_EQ(progress.rfind("Done: sent 3 datagrams", 0), 0u) << progress;
  EXPECT_EQ(replay.Design().countsLbl.Caption(),
            "6 frames in capture.pcap: 3 to replay, 3 frames skipped (not UDP 3)");
  // A file that cannot be read is told, and nothing starts.
  replay.Design().fileTB.SetText(copy.folder.Path("missing.pcap"));
  copy.driver.Click(replay.Design().startCmd);
  EXPECT_FALSE(copy.Packets().Sending());
  EXPECT_EQ(replay.Design().progressLbl.Caption().rfind("Cannot read", 0), 0u)
      << replay.Design().progressLbl.Caption();
}

// Datagrams from ports 1000/1001 to 2000..2002 in turn, 10 ms apart: payload i from 1000 + i % 2
// to 2000 + i % 3.
std::string PortsCapture(int count) {
  std::string file = RawCapture({});
  const auto u32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  const auto be16 = [](std::size_t v) {
    return std::string{static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  for (int i = 0; i < count; ++i) {
    const std::string payload = std::to_string(i);
    const std::string transport =
        be16(1000 + i % 2) + be16(2000 + i % 3) + be16(8 + payload.size()) + be16(0) + payload;
    const std::string ip = std::string("\x45\x00", 2) + be16(20 + transport.size()) +
                           std::string("\x00\x01\x00\x00\x40\x11", 6) +
                           std::string("\x00\x00\x7f\x00\x00\x01\x7f\x00\x00\x01", 10) + transport;
    file += u32(1'700'000'000) + u32(static_cast<std::uint32_t>(i) * 10'000) +
            u32(static_cast<std::uint32_t>(ip.size())) +
            u32(static_cast<std::uint32_t>(ip.size())) + ip;
  }
  return file;
}

TEST(PacketsProgram, ReplayByKeysWithPortFiltersAndLoopsShowsProgressAndWhatWasLeftOut) {
  ProgramCopy copy;
  LoopbackPeer endless;
  LoopbackPeer peer;
  const std::string path = copy.folder.Path("ports.pcap");
  TempFolder::WriteBytes(path, PortsCapture(12));
  copy.OpenPackets();
  copy.driver.Alt('p');
  copy.driver.MenuKey('r');  // Packets > Replay...
  packetsui::ReplayWindow& replay = copy.Packets().Replayer();
  ASSERT_TRUE(replay.Form().Visible());
  ASSERT_EQ(copy.driver.System().FocusedControl(), &replay.Design().fileTB);
  copy.driver.Type(path);
  copy.driver.Alt('o');
  copy.driver.Type("127.0.0.1:" + std::to_string(endless.Port()));
  copy.driver.Alt('r');
  copy.driver.Type("400");
  copy.driver.Alt('u');
  copy.driver.Type("1001");
  copy.driver.Alt('d');
  copy.driver.Type("2002");
  copy.driver.Alt('l');
  copy.driver.Type("0");
  // Until stopped: sending whatever the clock says, so the states while it sends are certain.
  copy.driver.Enter();
  ASSERT_TRUE(copy.Packets().Sending());
  EXPECT_FALSE(replay.Design().startCmd.Enabled());
  EXPECT_TRUE(replay.Design().stopCmd.Enabled());
  // The packets window's Start waits; its Stop would end the replay.
  EXPECT_FALSE(copy.Packets().Design().startCmd.Enabled());
  EXPECT_TRUE(copy.Packets().Design().stopCmd.Enabled());
  EXPECT_EQ(replay.Design().countsLbl.Caption(),
            "12 frames in ports.pcap: 2 to replay, 10 of other ports");
  // The progress line counts the loops; Stop ends it.
  ASSERT_TRUE(copy.RunWhile(
      [&] { return replay.Design().progressLbl.Caption().find(", loop 3") == std::string::npos; }));
  copy.driver.Alt('t');
  EXPECT_FALSE(copy.Packets().Sending());
  EXPECT_EQ(replay.Design().progressLbl.Caption().rfind("Stopped: sent ", 0), 0u)
      << replay.Design().progressLbl.Caption();
  EXPECT_TRUE(copy.Packets().Design().startCmd.Enabled());
  EXPECT_TRUE(replay.Design().startCmd.Enabled());

  // Three times, to another peer.
  copy.driver.Alt('o');
  replay.Design().toTB.SetText("127.0.0.1:" + std::to_string(peer.Port()));
  copy.driver.Alt('l');
  replay.Design().loopTB.SetText("3");
  copy.driver.Alt('s');
  ASSERT_TRUE(copy.RunWhile([&] { return copy.Packets().Sending(); }));
  // From 1001 to 2002: payloads 5 and 11, three times.
  for (const char* text : {"5", "11", "5", "11", "5", "11"}) {
    const auto got = peer.Receive();
    ASSERT_TRUE(got.has_value()) << text;
    EXPECT_EQ(got->bytes, text);
  }
  const std::string progress = replay.Design().progressLbl.Caption();
  EXPECT_EQ(progress.rfind("Done: sent 6 datagrams", 0), 0u) << progress;
  EXPECT_NE(progress.find(" to 127.0.0.1:" + std::to_string(peer.Port())), std::string::npos)
      << progress;
  EXPECT_TRUE(copy.Packets().Design().startCmd.Enabled());

  // Esc closes the window; its place is kept.
  copy.driver.Esc();
  EXPECT_FALSE(replay.Form().Visible());
  copy.Exit();
  const std::string ui = TempFolder::ReadBytes(copy.folder.Path("KDZui.dat"));
  for (const char* key : {"RPH\t", "RPW\t", "RPT\t", "RPL\t"}) {
    EXPECT_NE(ui.find(key), std::string::npos) << key << " in " << ui;
  }
}

TEST(PacketsProgram, ReplayBoxesThatDoNotReadAreToldAndNothingStarts) {
  struct Case {
    packetsui::ReplayBoxes boxes;
    const char* told;  // nullptr: read
  };
  const std::vector<Case> cases = {
      {{"", "", "", "", "", "", ""}, "Give a capture file (Browse\x85)."},
      {{"x.pcap", "", "2", "100", "", "", ""}, "A speed or a rate, not both."},
      {{"x.pcap", "", "fast", "", "", "", ""}, "Speed: not a number above 0 (2 is twice as fast)."},
      {{"x.pcap", "", "0", "", "", "", ""}, "Speed: not a number above 0 (2 is twice as fast)."},
      {{"x.pcap", "", "", "-5", "", "", ""}, "Rate: not a number of datagrams per second above 0."},
      {{"x.pcap", "", "", "", "0", "", ""}, "Source port: not a port (1 to 65535)."},
      {{"x.pcap", "", "", "", "", "65536", ""}, "Destination port: not a port (1 to 65535)."},
      {{"x.pcap", "", "", "", "", "", "-1"}, "Loop: not a number of times (0 = until stopped)."},
      {{"x.pcap", "localhost:9", "", "", "", "", ""},
       "To 'localhost:9': 'localhost' is not an address"},
      {{"x.pcap", "[::1]:7000", "0.5", "", " 53 ", "5353", "0"}, nullptr},
  };
  for (const Case& c : cases) {
    std::string fault;
    const auto choice = packetsui::ReadReplayBoxes(c.boxes, fault);
    if (c.told != nullptr) {
      EXPECT_FALSE(choice.has_value()) << c.told;
      EXPECT_EQ(fault, c.told);
      continue;
    }
    ASSERT_TRUE(choice.has_value()) << fault;
    EXPECT_EQ(choice->to->Text(), "[::1]:7000");
    EXPECT_EQ(choice->options.speed, 0.5);
    EXPECT_FALSE(choice->options.rate.has_value());
    EXPECT_EQ(choice->options.sourcePort, 53);
    EXPECT_EQ(choice->options.destinationPort, 5353);
    EXPECT_EQ(choice->options.loops, 0u);
  }
  // Empty boxes: the capture's own gaps, every port, once, to the peer.
  std::string fault;
  const auto plain = packetsui::ReadReplayBoxes({"x.pcap", "", "", "", "", "", ""}, fault);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->options.speed, 1);
  EXPECT_FALSE(plain->to || plain->options.rate || plain->options.sourcePort ||
               plain->options.destinationPort);
  EXPECT_EQ(plain->options.loops, 1u);
}

TEST(PacketsProgram, ADatagramOfTenThousandBytesOrMoreIsASentRowNotAFailure) {
  // A byte count of 10000 or more must not be taken for a Winsock code.
  ProgramCopy copy;
  LoopbackPeer peer;
  copy.OpenPackets();
  copy.NewPacket("Big", "127.0.0.1:" + std::to_string(peer.Port()), std::string(12000, 'b'));
  copy.Packets().Design().rateTB.SetText("1000");
  copy.Packets().Design().countTB.SetText("3");
  copy.driver.Ctrl('r');
  ASSERT_TRUE(copy.RunWhile([&] { return copy.Packets().Sending(); }));
  EXPECT_EQ(copy.Status().rfind("Done: sent 3 datagrams", 0), 0u) << copy.Status();
  const capture::DatagramLog& log = copy.program.App().EndpointTraffic().Log();
  ASSERT_GE(log.EndSequence() - log.FirstSequence(), 3u);
  for (std::uint64_t sequence = log.EndSequence() - 3; sequence < log.EndSequence(); ++sequence) {
    const capture::LoggedDatagram row = log.Row(sequence);
    EXPECT_EQ(row.direction, capture::Direction::kOut);
    EXPECT_EQ(row.status, capture::RowStatus::kOk) << row.code;
    EXPECT_EQ(row.length, 12000u);
  }
}

// --- At a rate, measured in a network of the test's own ----------------------------------------

// The datagrams a summary ("Done: sent N datagrams ...") counts; -1 for another text.
long long SentIn(const std::string& status) {
  long long sent = -1;
  const std::size_t at = status.find("sent ");
  if (at == std::string::npos || std::sscanf(status.c_str() + at, "sent %lld", &sent) != 1)
    return -1;
  return sent;
}

// The window sends in batches below the view; a receiver in the test's own network counts them
// (each in order by its {seq}) and measures the mean rate from its first arrival to its last by
// the kernel's receive times: within 5 %, a bound a loaded two-core machine keeps, since a late
// tick is caught up and never moves the schedule. Every datagram is a row of the log.
TEST(PacketsProgram, StartPacesTheWindowsBatchesAtTheRateAsAReceiverMeasuresIt) {
  const bool ran = testing_support::RunInPrivateNetwork([] {
    ProgramCopy copy;
    ASSERT_TRUE(copy.started);
    const testing_support::TimedReceiver receiver;
    ASSERT_NE(receiver.Port(), 0);
    copy.OpenPackets();
    copy.NewPacket("Fast", "127.0.0.1:" + std::to_string(receiver.Port()),
                   "n{seq} " + std::string(56, 'x'), true);
    copy.Packets().Design().rateTB.SetText("50000");
    copy.Packets().Design().countTB.SetText("50000");
    const std::uint64_t rowsBefore = copy.program.App().EndpointTraffic().Log().Counts().seen;
    copy.driver.Ctrl('r');
    ASSERT_TRUE(copy.RunWhile([&] { return copy.Packets().Sending(); }, std::chrono::seconds(60)));
    const testing_support::Arrivals got = receiver.WaitFor(50000, 2000);
    EXPECT_EQ(got.count, 50000u);
    EXPECT_EQ(got.dropped, 0u);
    EXPECT_TRUE(got.inOrder);
    EXPECT_NEAR(got.MeanRate(), 50000, 2500);
    EXPECT_EQ(copy.Status().rfind("Done: sent 50000 datagrams", 0), 0u) << copy.Status();
    EXPECT_EQ(copy.program.App().EndpointTraffic().Log().Counts().seen - rowsBefore, 50000u);
  });
  if (!ran) GTEST_SKIP() << "no network of the test's own: that needs CAP_SYS_ADMIN";
}

// At 500,000 a second the window still answers: its live line moves from tick to tick, Stop
// ends the sending at once, and what the summary says was sent is what came, nothing after it.
TEST(PacketsProgram, AtHalfAMillionASecondTheLiveLineMovesAndStopEndsItAtOnce) {
  const bool ran = testing_support::RunInPrivateNetwork([] {
    ProgramCopy copy;
    ASSERT_TRUE(copy.started);
    const testing_support::TimedReceiver receiver;
    ASSERT_NE(receiver.Port(), 0);
    copy.OpenPackets();
    copy.NewPacket("Flood", "127.0.0.1:" + std::to_string(receiver.Port()), std::string(64, 'f'));
    copy.Packets().Design().rateTB.SetText("500000");
    copy.driver.Ctrl('r');
    std::vector<std::string> lines;
    // A few hundred ticks at most, until a hundred thousand went.
    for (int tick = 0; tick < 5000 && SentIn(copy.Status()) < 100000; ++tick) {
      copy.driver.Advance(10);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (lines.empty() || lines.back() != copy.Status()) lines.push_back(copy.Status());
    }
    ASSERT_TRUE(copy.Packets().Sending());
    EXPECT_GE(lines.size(), 3u);
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("sent ", 0), 0u) << line;
    EXPECT_GE(SentIn(copy.Status()), 100000);
    copy.driver.Ctrl('r');
    EXPECT_FALSE(copy.Packets().Sending());
    EXPECT_TRUE(copy.Packets().Design().startCmd.Enabled());
    const std::string summary = copy.Status();
    EXPECT_EQ(summary.rfind("Stopped: sent ", 0), 0u) << summary;
    const long long sent = SentIn(summary);
    for (int tick = 0; tick < 20; ++tick) copy.driver.Advance(10);
    const testing_support::Arrivals got =
        receiver.WaitFor(static_cast<std::uint64_t>(sent) + 1, 500);
    EXPECT_EQ(static_cast<long long>(got.count), sent);
    EXPECT_EQ(got.dropped, 0u);
  });
  if (!ran) GTEST_SKIP() << "no network of the test's own: that needs CAP_SYS_ADMIN";
}

}  // namespace
}  // namespace app
