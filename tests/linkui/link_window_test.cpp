// The link test's window and the echo role, driven by keys on the headless driver, over a real
// socket on 127.0.0.1 toward a real echo peer: a whole test, refused starts, Stop, foreign
// datagrams, the window's keys, and echoes with their loop guard.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "linktest/probe_format.h"
#include "linktest/results_format.h"
#include "linktest/stamp_packet.h"
#include "linktest/stamp_reflector.h"
#include "linkui/link_role.h"
#include "linkui/loopback_link.h"
#include "linkui/results_view.h"
#include "platform/forms/accelerator.h"
#include "platform/forms/accessible_name.h"
#include "platform/forms/headless_driver.h"
#include "support/temp_folder.h"

namespace linkui {
namespace {

using testing_support::EchoPeerThread;
using testing_support::LoopbackAt;
using testing_support::LoopbackLink;
using testing_support::LoopbackSocket;
using testing_support::TempFolder;

// One copy of the link subsystem: a main window with the Link menu, its endpoint, EX.dat's
// record and the window places.
struct LinkCopy {
  // Members are built in this order and destroyed in reverse: role is given the driver's forms,
  // main, link, echo, extra and placement, so it must stay below them all.
  forms::HeadlessDriver driver;
  forms::Form& main = driver.System().CreateForm("MainUI");
  LoopbackLink link;
  // The echo role is the endpoint's (the session owns it in the program).
  session::EchoRole echo{link};
  settings::ExtraSettings extra;
  settings::Placement placement;
  int saves = 0;
  LinkRole role{driver.System(), main, link, echo,
                LinkWindowHost{.extra = &extra,
                               .saveExtra =
                                   [this] {
                                     ++saves;
                                     return settings::FileResult();
                                   },
                               .placement = &placement,
                               .regional = text::RegionalSettings::UsEnglish()}};

  LinkCopy() {
    link.role = &role;
    main.Show();
  }
  LinkTestWindow& Window() { return role.Window(); }
  // The keys go to the active form, so when the link test's window has had the focus the main form
  // must be activated first, as the reopening tests do.
  void OpenByKeys() {
    driver.Alt('k');
    driver.MenuKey('t');
  }
  // Texts go in as typed and unchecked, so a test can put in what Start must refuse. A count of
  // "0" sets no end: such a run goes on until it is stopped.
  void SetBoxes(const std::string& rate, const std::string& size, const std::string& count,
                const std::string& timeout) {
    Window().Box(ProbeBox::kRate).SetText(rate);
    Window().Box(ProbeBox::kSize).SetText(size);
    Window().Box(ProbeBox::kCount).SetText(count);
    Window().Box(ProbeBox::kTimeout).SetText(timeout);
  }
  // The window's timers on the real clock: one virtual millisecond per tenth of a real one, so
  // the engine is polled more often than every millisecond. False when the time ran out.
  bool RunWhile(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    // The limit runs on real time, since the sockets and peer threads do; it only keeps a stuck
    // test from hanging.
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is asked before the deadline, so one that is already false returns true
    // straight after the last refresh. On a timeout that refresh is skipped.
    while (condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      driver.Advance(1);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    driver.Advance(250);  // the last refresh
    return true;
  }
  // Busy covers the wait for the last echoes after the sending has ended, so the figures are final
  // once this returns true.
  bool RunUntilIdle() {
    return RunWhile([this] { return role.Tester().Busy(); });
  }
  linktest::LinkResults Results() { return role.Tester().Snapshot(); }
};

class LinkWindowTest : public testing::Test {
 protected:
  LinkCopy copy;
  LinkTestWindow& window = copy.Window();
};

TEST_F(LinkWindowTest, AWholeTestAgainstAnEchoPeerThatDropsEveryTenthProbe) {
  // Of 200 probes every tenth goes unanswered: 200 / 10 = 20 lost and 180 received.
  EchoPeerThread peer(10);
  copy.link.peer = LoopbackAt(peer.Port());
  copy.OpenByKeys();
  ASSERT_TRUE(window.Window().Visible());
  EXPECT_EQ(window.Window().Caption(), "Pellow Link Test");
  EXPECT_EQ(copy.driver.System().FocusedControl(), &window.StartButton())
      << "the keyboard starts on Start";
  copy.SetBoxes("1000", "100", "200", "300");
  // Alt+S starts the test within the key press, so the running state can be checked before a timer
  // has moved.
  copy.driver.Alt('s');
  ASSERT_TRUE(copy.role.Tester().Busy()) << window.StatusLabel().Caption();
  EXPECT_EQ(window.StatusLabel().Caption(),
            "Running: probes to 127.0.0.1:" + std::to_string(peer.Port()) + ".");
  EXPECT_TRUE(copy.link.captureAll) << "capture all while the test runs";
  EXPECT_FALSE(window.StartButton().Enabled());
  EXPECT_TRUE(window.StopButton().Enabled());
  EXPECT_FALSE(window.Box(ProbeBox::kRate).Enabled());
  EXPECT_EQ(copy.driver.System().FocusedControl(), &window.StopButton());

  ASSERT_TRUE(copy.RunUntilIdle());
  const linktest::LinkResults r = copy.Results();
  EXPECT_EQ(r.state, linktest::RunState::kFinished);
  EXPECT_EQ(r.sent, 200u);
  EXPECT_EQ(r.received, 180u);
  EXPECT_EQ(r.lost, 20u);
  EXPECT_EQ(r.duplicates, 0u);
  EXPECT_GT(r.rtt.count, 0u);
  EXPECT_EQ(window.StatusLabel().Caption(),
            "Finished: probes to 127.0.0.1:" + std::to_string(peer.Port()) + ".");
  EXPECT_FALSE(copy.link.captureAll) << "the operator's setting back";
  // One switch on at the start and one back at the end; more would mean the setting was touched in
  // between.
  EXPECT_EQ(copy.link.captureSwitches, 2);
  EXPECT_TRUE(window.StartButton().Enabled());
  EXPECT_FALSE(window.StopButton().Enabled());
  EXPECT_EQ(copy.driver.System().FocusedControl(), &window.StartButton())
      << "the keyboard stays on the window";

  // The figures as shown, the plot, and EX.dat's record of the settings started.
  EXPECT_NE(window.ResultsLabel(0).Caption().find("Sent        200\rReceived    180\r"
                                                  "Lost        20 (10.00 %)"),
            std::string::npos)
      << window.ResultsLabel(0).Caption();
  EXPECT_EQ(window.ResultsLabel(0).Caption().find("Dropped by the system"), std::string::npos)
      << "a clean run shows no drops";
  const auto& series = window.PlotControl().Series();
  ASSERT_EQ(series.size(), 3u);
  EXPECT_EQ(series[1].name, kMeanSeries);
  EXPECT_FALSE(series[1].points.empty());
  ASSERT_FALSE(series[2].points.empty());
  EXPECT_EQ(copy.extra.LinkRate, 1000);
  EXPECT_EQ(copy.extra.LinkSize, 100);
  EXPECT_EQ(copy.extra.LinkCount, 200);
  EXPECT_EQ(copy.extra.LinkTimeoutMs, 300);
  EXPECT_EQ(copy.saves, 1);

  // Ctrl+C copies the results as text; Save writes them as JSON where the box says.
  copy.driver.Key(3);
  EXPECT_EQ(copy.driver.ClipboardText(), linktest::ResultsText(r));
  TempFolder folder;
  // The dialog's answer has to be laid ready first, because Alt+V asks for the name and writes the
  // file before it returns.
  copy.driver.AnswerSaveFile(folder.Path("run.json"));
  copy.driver.Alt('v');
  EXPECT_EQ(copy.driver.LastSaveRequest().types.front().extension, "json");
  const std::string json = TempFolder::ReadBytes(folder.Path("run.json"));
  EXPECT_EQ(json, linktest::ResultsJson(r, copy.role.Tester().Series()) + "\n");
  EXPECT_EQ(window.StatusLabel().Caption(), "Saved to " + folder.Path("run.json") + ".");
}

TEST_F(LinkWindowTest, EachBoxHasAnAccessKeyOfItsOwnAndTheWindowOpensOnStart) {
  copy.OpenByKeys();
  ASSERT_TRUE(window.Window().Visible());
  const std::pair<char, ProbeBox> keys[] = {{'i', ProbeBox::kTimeout},
                                            {'p', ProbeBox::kRate},
                                            {'n', ProbeBox::kCount},
                                            {'z', ProbeBox::kSize}};
  for (const auto& [key, box] : keys) {
    copy.driver.Alt(key);
    EXPECT_EQ(copy.driver.System().FocusedControl(), &window.Box(box)) << "Alt+" << key;
  }
  // No box's key is a button's, and the labels show their captions without the marks.
  const std::set<char> buttons{'S', 'T', 'C', 'V'};
  std::set<char> boxes;
  for (const auto& [key, box] : keys) {
    const forms::Control* label = window.Box(box).LabelledBy();
    ASSERT_NE(label, nullptr);
    const auto& caption = static_cast<const forms::Label*>(label)->Caption();
    boxes.insert(forms::AcceleratorOf(caption));
    EXPECT_EQ(forms::AccessibleNameOf(window.Box(box)).find('&'), std::string::npos) << caption;
  }
  // A set drops duplicates, so four entries prove that no two boxes share a key.
  EXPECT_EQ(boxes.size(), 4u);
  for (char key : boxes) EXPECT_EQ(buttons.count(key), 0u) << key;
  EXPECT_EQ(boxes, (std::set<char>{'P', 'Z', 'N', 'I'}));

  // Left with the keyboard in a box, the window opens again on Start.
  window.Window().RequestClose();
  ASSERT_FALSE(window.Window().Visible());
  window.Open();
  ASSERT_TRUE(window.Window().Visible());
  EXPECT_EQ(copy.driver.System().FocusedControl(), &window.StartButton());
}

// Cut below its design (a small screen's work area), the window keeps its arrangement for the
// view to scroll over, and its status line lies in the band at the foot of what it shows.
TEST_F(LinkWindowTest, CutBelowItsDesignTheStatusLineKeepsToTheFootOfTheWindow) {
  copy.OpenByKeys();
  forms::Form& form = window.Window();
  // Read before the resizing below, which changes what ScaleWidth and ScaleHeight return.
  const forms::Twips designWidth = form.ScaleWidth(), designHeight = form.ScaleHeight();
  // The headless driver's fixed 120-twip characters are wider than the design's font: the
  // figures' columns widen what the window keeps whole.
  const forms::Twips leastWidth = form.ContentMinimumWidth();
  EXPECT_GE(leastWidth, designWidth);
  EXPECT_GE(leastWidth, window.ResultsLabel(2).Left() + window.ResultsLabel(2).Width() + 120);
  EXPECT_EQ(form.ContentMinimumHeight(), designHeight);
  EXPECT_TRUE(form.InFootBand(window.StatusLabel()));
  // Both rounds halve the width; the first keeps the design's height, so it shows the width cut
  // alone, and the second halves the height as well.
  for (const forms::Twips height : {designHeight, designHeight / 2}) {
    SCOPED_TRACE(height);
    copy.driver.Resize(form, form.FrameWidth() + designWidth / 2, form.FrameHeight() + height);
    const forms::Label& status = window.StatusLabel();
    EXPECT_GE(status.Top(), form.FootBandTop());
    EXPECT_LE(status.Top() + status.Height(), form.ScaleHeight());
    EXPECT_LE(status.Width(), form.ScaleWidth());
    const forms::Plot& plot = window.PlotControl();
    EXPECT_EQ(plot.Width(), leastWidth - 240) << "arranged in the width it keeps whole";
    EXPECT_LE(plot.Top() + plot.Height(), designHeight - form.FootBandHeight())
        << "the plot ends above the band, in the design's height";
  }
}

TEST_F(LinkWindowTest, AStartThatCannotGoSaysWhyAndChangesNothing) {
  copy.OpenByKeys();
  // These boxes are all in order; the missing peer alone stops the start, and nothing is switched,
  // sent or saved.
  copy.SetBoxes("10", "64", "0", "1000");
  copy.driver.Alt('s');
  EXPECT_EQ(window.StatusLabel().Caption(), "This server has heard from no one yet.");
  EXPECT_FALSE(copy.role.Tester().Busy());
  EXPECT_EQ(copy.link.captureSwitches, 0);
  EXPECT_TRUE(copy.link.sent.empty());
  EXPECT_EQ(copy.saves, 0);

  copy.link.peer = LoopbackAt(9);
  // 46 is one below the smallest size for this kind of probe, and the keyboard goes to the box at
  // fault.
  copy.SetBoxes("10", "46", "0", "1000");
  copy.driver.Alt('s');
  EXPECT_EQ(window.StatusLabel().Caption(), "Probe size must be 47 to 2048 bytes.");
  EXPECT_EQ(copy.driver.System().FocusedControl(), &window.Box(ProbeBox::kSize));
  copy.SetBoxes("ten", "64", "0", "1000");
  // The refusal above left the keyboard in the size box, which is what makes Enter count as a
  // start.
  copy.driver.Enter();  // Enter in a box starts
  EXPECT_EQ(window.StatusLabel().Caption(), "Probes per second must be 0.1 to 1000000.");
  EXPECT_FALSE(copy.role.Tester().Busy());
  EXPECT_FALSE(window.SaveButton().Enabled()) << "nothing to save before a test";
}

// An endpoint that gives no peer and no reason (a dual-stack peer it could not name, once) is
// refused with a reason of the tester's own; the window stays ready, and the next start works.
TEST_F(LinkWindowTest, AStartWithoutAPeerOrAReasonIsRefusedAndTheWindowStaysReady) {
  // With link's own reason emptied, the text shown has to come from the tester.
  copy.link.refusal.clear();
  copy.OpenByKeys();
  copy.SetBoxes("100", "64", "5", "500");
  copy.driver.Alt('s');
  EXPECT_EQ(window.StatusLabel().Caption(), kNoTestPeerText);
  EXPECT_FALSE(copy.role.Tester().Busy());
  EXPECT_FALSE(copy.role.Tester().Peer().has_value());
  EXPECT_TRUE(window.StartButton().Enabled());
  EXPECT_FALSE(window.StopButton().Enabled());
  EXPECT_EQ(copy.link.captureSwitches, 0);

  EchoPeerThread peer;
  copy.link.peer = LoopbackAt(peer.Port());
  copy.driver.Alt('s');
  ASSERT_TRUE(copy.role.Tester().Busy()) << window.StatusLabel().Caption();
  EXPECT_EQ(window.StatusLabel().Caption(),
            "Running: probes to 127.0.0.1:" + std::to_string(peer.Port()) + ".");
  ASSERT_TRUE(copy.RunUntilIdle());
  EXPECT_EQ(copy.Results().received, 5u);
  EXPECT_EQ(copy.Results().labels.peer, "127.0.0.1:" + std::to_string(peer.Port()));
}

TEST_F(LinkWindowTest, StopWaitsForTheLastEchoesAndARestartBeginsAfresh) {
  EchoPeerThread peer;
  copy.link.peer = LoopbackAt(peer.Port());
  copy.OpenByKeys();
  copy.SetBoxes("500", "64", "0", "1000");
  // The second round uses the same window and tester, so echoes or counts left over from the first
  // would show in its figures.
  for (int run = 0; run < 2; ++run) {
    copy.driver.Alt('s');
    ASSERT_TRUE(copy.role.Tester().Busy());
    const auto started = std::chrono::steady_clock::now();
    // The condition is only a clock, so the test runs for 150 ms whatever it does; at 500 probes/s
    // that is about 75 probes, well over the 10 asked for below.
    copy.RunWhile([&] {
      return std::chrono::steady_clock::now() - started < std::chrono::milliseconds(150);
    });
    // Stop ends the sending only. The test stays busy until the echoes on their way are in or have
    // timed out, which is why received can equal sent.
    copy.driver.Alt('t');
    EXPECT_FALSE(window.StopButton().Enabled());
    ASSERT_TRUE(copy.RunUntilIdle());
    const linktest::LinkResults r = copy.Results();
    EXPECT_GT(r.sent, 10u);
    EXPECT_EQ(r.received, r.sent) << "Stop waits for the echoes on their way";
    EXPECT_EQ(r.lost, 0u);
    EXPECT_EQ(r.ignored, 0u) << "the run before is no part of this one";
  }
}

TEST_F(LinkWindowTest, ForeignDatagramsAndAnotherRunsProbesDoNotCount) {
  EchoPeerThread peer;
  copy.link.peer = LoopbackAt(peer.Port());
  copy.OpenByKeys();
  copy.SetBoxes("200", "64", "40", "500");
  copy.driver.Alt('s');
  LoopbackSocket stranger;
  // Two foreign datagrams: this one is no probe at all, the next a well-formed probe of the same
  // 64 bytes that belongs to another run. Both must land in ignored and leave received at 40.
  stranger.SendTo(copy.link.Port(), std::string_view("hello"));
  const std::string other = linktest::BuildProbe({0x0badf00d, 3, 12345}, 64);
  stranger.SendTo(copy.link.Port(), other);
  ASSERT_TRUE(copy.RunUntilIdle());
  const linktest::LinkResults r = copy.Results();
  EXPECT_EQ(r.sent, 40u);
  EXPECT_EQ(r.received, 40u);
  EXPECT_EQ(r.ignored, 2u);
  for (const std::string& sent : copy.link.sent) {
    EXPECT_TRUE(linktest::ParseProbe(sent).has_value()) << "nothing but probes went out: " << sent;
  }
}

// A burst nobody reads in time fills the socket's receive buffer: what the kernel dropped is a
// figure of the test, in the window, the copied text and the JSON, as the kernel counts it.
TEST_F(LinkWindowTest, WhatTheSystemDroppedDuringATestIsAFigureOfIt) {
  EchoPeerThread peer;
  copy.link.peer = LoopbackAt(peer.Port());
  copy.OpenByKeys();
  copy.SetBoxes("100", "64", "20", "500");
  // The counter belongs to the socket and keeps rising, so the test's share is the difference from
  // the value taken before Start.
  const std::uint64_t before = copy.link.SystemDropped();
  copy.driver.Alt('s');
  ASSERT_TRUE(copy.role.Tester().Busy());
  LoopbackSocket stranger;
  const std::string bytes(1400, 'f');
  // Nothing reads the socket until RunUntilIdle, so these 5000 * 1400 = 7,000,000 bytes pile up at
  // once and overflow the receive buffer.
  for (int n = 0; n < 5000; ++n) stranger.SendTo(copy.link.Port(), bytes);
  ASSERT_TRUE(copy.RunUntilIdle());
  const linktest::LinkResults r = copy.Results();
  const std::uint64_t rise = copy.link.SystemDropped() - before;
  EXPECT_GT(rise, 0u);
  EXPECT_EQ(r.systemDropped, rise);
  // Only the sent count is fixed: an echo may itself be among the datagrams dropped, so received
  // isn't checked.
  EXPECT_EQ(r.sent, 20u);
  EXPECT_NE(
      window.ResultsLabel(0).Caption().find("\rDropped by the system " + std::to_string(rise)),
      std::string::npos)
      << window.ResultsLabel(0).Caption();
  copy.driver.Key(3);
  EXPECT_NE(
      copy.driver.ClipboardText().find(", " + std::to_string(rise) + " dropped by the system\n"),
      std::string::npos)
      << copy.driver.ClipboardText();
  EXPECT_NE(linktest::ResultsJson(r, {}).find("\"system_dropped\":" + std::to_string(rise)),
            std::string::npos);
}

TEST_F(LinkWindowTest, EscClosesTheWindowStopsTheTestAndItsPlaceIsKept) {
  EchoPeerThread peer;
  copy.link.peer = LoopbackAt(peer.Port());
  copy.OpenByKeys();
  copy.SetBoxes("100", "64", "0", "200");
  copy.driver.Alt('s');
  // Move takes left, top, width and height, while the placement lists height, width, top and left:
  // (500, 600, 11000, 9000) is kept as {9000, 11000, 600, 500}.
  window.Window().Move(500, 600, 11000, 9000);
  // Esc stops the run but does not cut it off: it stays busy behind the hidden window until the
  // last echoes are in.
  copy.driver.Esc();
  EXPECT_FALSE(window.Window().Visible());
  EXPECT_EQ(copy.placement.Of(settings::ToolWindow::LinkTest),
            (settings::ToolWindowPlacement{9000, 11000, 600, 500}));
  ASSERT_TRUE(copy.RunUntilIdle()) << "the last echoes come in while the window is away";
  EXPECT_EQ(copy.Results().state, linktest::RunState::kFinished);
  // Moved while hidden, so that the reopening has to bring back the kept place and can't pass by
  // leaving the window where it was.
  window.Window().Move(0, 0, 8000, 8000);
  copy.driver.System().Activate(copy.main);  // as a window manager does
  copy.OpenByKeys();
  EXPECT_EQ(window.Window().Left(), 500);
  EXPECT_EQ(window.Window().Width(), 11000);
  EXPECT_EQ(window.Box(ProbeBox::kRate).Text(), "100") << "the boxes as the operator left them";
}

TEST_F(LinkWindowTest, TheEndpointStoppingEndsARunningTestThere) {
  EchoPeerThread peer;
  copy.link.peer = LoopbackAt(peer.Port());
  // With capture all already on, the test has nothing to switch at the start or to put back at the
  // end, hence no switches and a setting that stays on.
  copy.link.captureAll = true;  // the operator's own setting
  copy.OpenByKeys();
  copy.SetBoxes("100", "64", "0", "1000");
  copy.driver.Alt('s');
  // Unlike Stop, this doesn't wait for echoes: the test is idle, the poll timer off and Start
  // ready as soon as the call returns.
  copy.role.EndpointStopping();
  EXPECT_FALSE(copy.role.Tester().Busy());
  EXPECT_TRUE(copy.link.captureAll);
  EXPECT_EQ(copy.link.captureSwitches, 0);
  EXPECT_EQ(window.StatusLabel().Caption(), "Stopped: the endpoint stopped or started again.");
  EXPECT_FALSE(window.PollTimer().Enabled());
  EXPECT_TRUE(window.StartButton().Enabled());
}

TEST_F(LinkWindowTest, TheBoxesStartWithEXdatsSettings) {
  // The fixture already holds the window when these are set, so the boxes must be filled on
  // opening, not when the window is made.
  copy.extra.LinkRate = 0.5;
  copy.extra.LinkSize = 1200;
  // Larger than 32 bits can hold, so a count narrowed anywhere between the record and the box
  // would show.
  copy.extra.LinkCount = 5'000'000'000;
  copy.extra.LinkTimeoutMs = 250;
  copy.OpenByKeys();
  EXPECT_EQ(window.Box(ProbeBox::kRate).Text(), "0.5");
  EXPECT_EQ(window.Box(ProbeBox::kSize).Text(), "1200");
  EXPECT_EQ(window.Box(ProbeBox::kCount).Text(), "5000000000");
  EXPECT_EQ(window.Box(ProbeBox::kTimeout).Text(), "250");
}

// A stateful STAMP reflector on 127.0.0.1, on a thread of its own, that drops every
// dropForward-th probe it is sent (counted from 1) before numbering it.
class StampReflectorThread {
 public:
  // The thread starts in the initialiser list and uses stop_ and socket_ right away. Members are
  // built in the order they are declared, so thread_ must stay the last of them.
  explicit StampReflectorThread(std::uint64_t dropForward = 0)
      : dropForward_(dropForward), thread_([this] { Serve(); }) {}
  // Joining before the members go keeps Serve from using a destroyed socket. Serve looks at stop_
  // at least every 5 ms when nothing arrives, so the join is short.
  ~StampReflectorThread() {
    stop_ = true;
    thread_.join();
  }
  StampReflectorThread(const StampReflectorThread&) = delete;
  StampReflectorThread& operator=(const StampReflectorThread&) = delete;
  std::uint16_t Port() const { return socket_.Port(); }

 private:
  void Serve() {
    linktest::StampReflector reflector;
    std::string answer;
    std::uint64_t heard = 0;
    while (!stop_) {
      socket_.WaitUntil(linktest::MonotonicNow() + 5 * linktest::kMillisecond);
      socket_.ReceiveAll(
          [&](std::span<const char> bytes, const sockaddr_in& from, linktest::Nanos now) {
            // The return leaves only this datagram unanswered. A dropped probe never reaches
            // Answer and uses up no number: with every 5th dropped, the sixth probe, sequence 5,
            // is answered as number 4, and that difference tells the sender one was lost on the
            // way there.
            if (dropForward_ != 0 && ++heard % dropForward_ == 0) return;
            linktest::ReflectorPeer peer;
            // sin_addr is in network byte order, so its four bytes are copied as they stand; the
            // port is a number and needs ntohs.
            std::memcpy(peer.address.data(), &from.sin_addr, 4);
            peer.port = ntohs(from.sin_port);
            if (reflector.Answer(peer, bytes, linktest::WallNow(), 64, now, answer)) {
              socket_.SendTo(from, answer);
            }
          });
    }
  }

  std::uint64_t dropForward_;
  std::atomic<bool> stop_{false};
  LoopbackSocket socket_;
  std::thread thread_;
};

TEST_F(LinkWindowTest, StampProbesToAReflectorSplitTheLossAndAreRemembered) {
  // 100 / 5 = 20 probes are dropped before numbering, and the 80 answers all come back.
  StampReflectorThread reflector(5);
  copy.link.peer = LoopbackAt(reflector.Port());
  copy.OpenByKeys();
  EXPECT_FALSE(window.StatelessCheck().Enabled()) << "only for STAMP probes";
  copy.driver.Alt('m');
  ASSERT_EQ(window.StampCheck().Value(), forms::CheckValue::Checked);
  EXPECT_TRUE(window.StatelessCheck().Enabled());
  // 40 bytes is under STAMP's 44, and here a size too small is raised, in the box and in the
  // record, rather than refused as it is for the other probes.
  copy.SetBoxes("1000", "40", "100", "300");
  copy.driver.Alt('s');
  ASSERT_TRUE(copy.role.Tester().Busy()) << window.StatusLabel().Caption();
  EXPECT_EQ(window.StatusLabel().Caption(),
            "Running: STAMP probes to 127.0.0.1:" + std::to_string(reflector.Port()) +
                ". Probe size raised to 44 bytes, the smallest STAMP probe.");
  EXPECT_EQ(window.Box(ProbeBox::kSize).Text(), "44");
  EXPECT_FALSE(window.StampCheck().Enabled()) << "not while the test runs";
  ASSERT_TRUE(copy.RunUntilIdle());
  const linktest::LinkResults r = copy.Results();
  EXPECT_EQ(r.sent, 100u);
  EXPECT_EQ(r.received, 80u);
  ASSERT_TRUE(r.lostForward && r.lostBackward);
  EXPECT_EQ(*r.lostForward, 20u) << "every 5th probe never reached the reflector";
  EXPECT_EQ(*r.lostBackward, 0u);
  EXPECT_NE(window.ResultsLabel(0).Caption().find("\rLost there  20\rLost back   0"),
            std::string::npos)
      << window.ResultsLabel(0).Caption();
  for (const std::string& probe : copy.link.sent) {
    ASSERT_EQ(probe.size(), 44u);
    ASSERT_TRUE(linktest::ParseStampSender(probe)) << "every probe STAMP's";
  }
  EXPECT_EQ(copy.extra.LinkProbe, "STAMP");
  EXPECT_FALSE(copy.extra.LinkStateless);
  EXPECT_EQ(copy.extra.LinkSize, 44);

  // Stateless said: no direction; and Pellow's probes again leave LTPROBE out.
  copy.driver.Alt('l');
  // The reflector still numbers its answers itself; it is the box that makes the engine set the
  // direction aside.
  copy.driver.Alt('s');
  ASSERT_TRUE(copy.RunUntilIdle());
  EXPECT_FALSE(copy.Results().lostForward);
  EXPECT_TRUE(copy.extra.LinkStateless);
  copy.driver.Alt('m');
  EXPECT_FALSE(window.StatelessCheck().Enabled());
  copy.SetBoxes("1000", "64", "10", "300");
  EchoPeerThread echo;
  copy.link.peer = LoopbackAt(echo.Port());
  copy.driver.Alt('s');
  ASSERT_TRUE(copy.RunUntilIdle());
  EXPECT_EQ(copy.Results().received, 10u);
  EXPECT_EQ(copy.extra.LinkProbe, "");
  // Stateless was ticked for the STAMP run before, yet a run with the other probes records it as
  // false.
  EXPECT_FALSE(copy.extra.LinkStateless);
}

TEST_F(LinkWindowTest, TheStampCheckBoxStartsAsEXdatSays) {
  // The program writes STAMP in capitals; lower case has to be read the same.
  copy.extra.LinkProbe = "stamp";
  copy.extra.LinkStateless = true;
  copy.OpenByKeys();
  EXPECT_EQ(window.StampCheck().Value(), forms::CheckValue::Checked);
  EXPECT_EQ(window.StatelessCheck().Value(), forms::CheckValue::Checked);
}

// --- The echo role -------------------------------------------------------------------------------

TEST(EchoRole, EchoesEveryDatagramUnchangedToItsSenderButNotDuringATest) {
  LinkCopy copy;
  copy.driver.Alt('k');
  copy.driver.MenuKey('e');
  EXPECT_TRUE(copy.role.Echo().On());
  EXPECT_TRUE(copy.role.EchoItem().Checked());
  EXPECT_TRUE(copy.extra.Echo);
  EXPECT_EQ(copy.saves, 1);

  LoopbackSocket sender;
  // The length is given because the text has a zero byte inside: without it the string would end
  // after "any" and the test would miss an echo cut at the zero.
  const std::string bytes("any\0bytes\xff", 10);
  sender.SendTo(copy.link.Port(), bytes);
  sender.SendTo(copy.link.Port(), std::string_view("second"));
  std::vector<std::string> back;
  // link is read by hand here, since no test is running to poll it. Each round waits at most 1 ms
  // for an echo, so 2000 rounds give up after about 2 s.
  for (int i = 0; i < 2000 && back.size() < 2; ++i) {
    copy.link.ReadWaiting();
    sender.WaitUntil(linktest::MonotonicNow() + linktest::kMillisecond);
    sender.ReceiveAll([&](std::span<const char> b, const sockaddr_in&, linktest::Nanos) {
      back.emplace_back(b.begin(), b.end());
    });
  }
  EXPECT_EQ(back, (std::vector<std::string>{bytes, "second"}));

  // A test of this copy: the datagrams read are the test's, never echoed.
  EchoPeerThread peer;
  copy.link.peer = LoopbackAt(peer.Port());
  copy.OpenByKeys();
  copy.SetBoxes("200", "64", "20", "300");
  copy.driver.Alt('s');
  // Echo is still switched on, so only the running test keeps this one from being echoed; Echoed
  // stays at 2.
  sender.SendTo(copy.link.Port(), std::string_view("during"));
  ASSERT_TRUE(copy.RunUntilIdle());
  EXPECT_EQ(copy.Results().received, 20u);
  EXPECT_EQ(copy.role.Echo().Echoed(), 2u);

  // The Link menu is on the main form, which has to be active again for its keys to work.
  copy.driver.System().Activate(copy.main);
  copy.driver.Alt('k');
  copy.driver.MenuKey('e');
  EXPECT_FALSE(copy.role.EchoItem().Checked());
  EXPECT_FALSE(copy.extra.Echo);
}

TEST(EchoRole, TwoEchoingCopiesFacingEachOtherStopABounceWithinAFewDatagrams) {
  LinkCopy a;
  LinkCopy b;
  a.role.SetEcho(true);
  b.role.SetEcho(true);
  // One datagram from a to b starts it; each copy echoes what it reads.
  ASSERT_TRUE(a.link.SendTo(LoopbackAt(b.link.Port()), std::string_view("bounce")));
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < end) {
    a.link.ReadWaiting();
    b.link.ReadWaiting();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const std::size_t sent = a.link.sent.size() + b.link.sent.size();
  const int bounces = linktest::EchoGuardLimits{}.maxBounces;
  // Each copy may send up to bounces + 1 datagrams, and the one that began it is extra: with a
  // limit of 3, say, 2 * 4 + 1 = 9.
  EXPECT_LE(sent, static_cast<std::size_t>(2 * (bounces + 1) + 1));
  // At least one refusal shows that the guard ended the bounce, not a datagram lost on the way.
  EXPECT_GE(a.role.Echo().Refused() + b.role.Echo().Refused(), 1u);
  // And it stays ended.
  const std::size_t after = sent;
  a.link.ReadWaiting();
  b.link.ReadWaiting();
  EXPECT_EQ(a.link.sent.size() + b.link.sent.size(), after);
}

}  // namespace
}  // namespace linkui
