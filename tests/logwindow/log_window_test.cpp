// The log window "Pellow Log" in the whole program, on the headless driver over real loopback
// sockets, driven by keys as an operator drives it: opened from the main window without
// disabling it, rows from start-up, following and pausing, copy, clear, find and filter, saving,
// the capture settings in EX.dat, closing, and its place in KDZui.dat.

#include "logwindow/log_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "capture/log_files.h"
#include "capture/row_text.h"
#include "platform/forms/accessible_name.h"
#include "support/loopback_peer.h"
#include "support/program_copy.h"

namespace logwindow {
namespace {

using forms::TableKey;
using testing_support::Geometry;
using testing_support::LoopbackPeer;
using testing_support::Of;
using testing_support::ProgramRun;
using testing_support::TempFolder;

// The same number goes into the server file and into Advance, so one Tick moves the driver's clock
// on by one interval of the program.
constexpr int kInterval = 100;

// A server copy of the whole program in a folder of its own, and a peer that talks to it.
class LogWindowTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can rely on a started
  // server whose port is known.
  void SetUp() override {
    port = testing_support::FreeServerPort();
    ASSERT_NE(port, 0);
    // SD.dat has to be in the folder before Start, since the program takes its port from it. It is
    // also the one file there at first, which the later checks on the folder's listing depend on.
    TempFolder::WriteBytes(folder.Path("SD.dat"), testing_support::ServerFile(port, kInterval));
    ASSERT_TRUE(run.program.Start());
    ASSERT_EQ(run.Main().Caption(), "Pellow Server");
  }

  // These accessors go through the running program at each call and hold no copies, so a check
  // sees the state after the latest tick or key.
  LogWindow& Log() { return run.program.LogWindow(); }
  forms::Table& Rows() { return Log().Rows(); }
  const LogDesign& Design() { return Log().Design(); }
  // This is the endpoint's own log, not the table over it. Its Kept() takes no notice of find
  // text, peer or direction, so it can differ from Rows().RowCount().
  const capture::DatagramLog& Traffic() { return run.program.App().EndpointTraffic().Log(); }
  // Sends each datagram and ticks until the program has read them all, and once more so that the
  // log window's refresh has seen them too.
  void Receive(const std::vector<std::string>& datagrams) {
    // A failed ASSERT in this helper returns from Receive alone. The calling test goes on, so its
    // own row checks fail after it as well.
    for (const std::string& bytes : datagrams) {
      ASSERT_TRUE(peer.SendTo(static_cast<winsock::u_short>(port), bytes));
    }
    // The goal is what the log holds plus what was just sent: with 3 kept and 1 sent, the wait is
    // for 4. It must be worked out before the first Tick below, which may already add rows.
    const std::size_t wanted = Traffic().Kept() + datagrams.size();
    // Loopback delivery takes a moment of real time while the driver's clock stands still, so the
    // wait ticks again and again instead of counting on one tick to find the datagrams.
    ASSERT_TRUE(testing_support::PollUntil([&] {
      Tick();
      return Traffic().Kept() >= wanted;
    }));
    Tick();
  }
  void Tick() { run.driver.Advance(kInterval); }
  // Alt+L is an entry of the main window's menu, so that window is brought to the front first.
  // Without this the key would go to the log whenever the log is already open and active.
  void OpenByKeys() {
    run.Main().Show();
    run.driver.Alt('l');
  }
  // Reads the text from the table's source. The row counts among the rows that pass the filter, so
  // row 0 is the first one shown, not the oldest one kept.
  std::string Cell(int row, LogColumn column) {
    return Rows().Source()->CellText(row, static_cast<int>(column));
  }

  TempFolder folder;
  // The order of these members matters: run is built from the folder's path, so folder must come
  // before it. Destruction runs the other way, and the program is gone before its folder is.
  ProgramRun run{folder.Path()};
  LoopbackPeer peer;
  int port = 0;
};

TEST_F(LogWindowTest, OpensByAltLBesideAnEnabledMainWindowWithWhatCameSinceStartUp) {
  // The entries the main window always had come first, the new ones after them.
  std::vector<std::string> bar;
  // The & stands before the letter that works with Alt. Log has L, the key OpenByKeys presses, and
  // Link has K, so the two do not collide.
  for (const forms::MenuItem* entry : run.Main().MenuBar()) bar.push_back(entry->Caption());
  EXPECT_EQ(bar, (std::vector<std::string>{"E&xit", "&Setup", "Se&ts", "&Log", "&Network", "Lin&k",
                                           "&Packets"}));
  // These arrive while the log window is still hidden, so finding them in it later shows that rows
  // are gathered whether or not it is open.
  Receive({"one", "two"});
  EXPECT_FALSE(Log().Form().Visible());
  OpenByKeys();
  ASSERT_TRUE(Log().Form().Visible());
  EXPECT_EQ(Log().Form().Caption(), "Pellow Log");
  EXPECT_TRUE(run.Main().Enabled());
  EXPECT_TRUE(Rows().HasFocus());
  ASSERT_EQ(Rows().RowCount(), 2);
  EXPECT_EQ(Cell(1, LogColumn::kData), "two");
  // Following: the newest row is current and shown in the dump.
  EXPECT_EQ(Rows().CurrentRow(), 1);
  EXPECT_EQ(Design().DumpTB.Text(), capture::HexDumpLines("two").front());
  EXPECT_NE(Design().StatusLbl.Caption().find("Kept: 2 of 100,000"), std::string::npos);
  // The main window still takes input while the log shows.
  run.Main().Show();
  // The datagrams received above gave the server a peer to send to; without one the same click
  // makes a failed row. What is sent goes into the same log as what comes in, hence a third row.
  run.driver.Click(run.program.App().Main().TXcmd());
  Tick();
  EXPECT_EQ(Rows().RowCount(), 3);
  EXPECT_EQ(Cell(2, LogColumn::kDirection), "out");
}

// Made smaller than its controls need, the log keeps them whole for the view to scroll over,
// and its status line in the band at the foot of what it shows; at its first size nothing moves.
TEST_F(LogWindowTest, MadeSmallTheLogKeepsItsControlsWholeAndItsStatusLineAtItsFoot) {
  OpenByKeys();
  forms::Form& form = Log().Form();
  const LogDesign& d = Design();
  EXPECT_TRUE(form.InFootBand(d.StatusLbl));
  EXPECT_LE(form.ContentMinimumWidth(), form.ScaleWidth());
  EXPECT_LE(form.ContentMinimumHeight(), form.ScaleHeight());
  const forms::Twips firstStatusTop = d.StatusLbl.Top();
  // The status line ends 120 twips above the bottom edge of the form, and the next check has the
  // dump ending exactly where the foot band begins.
  EXPECT_EQ(firstStatusTop + d.StatusLbl.Height() + 120, form.ScaleHeight());
  EXPECT_EQ(d.DumpTB.Top() + d.DumpTB.Height(), form.FootBandTop());
  // The frame's own size is added so that the inside comes out at 3000 by 1500 twips, too small
  // for the controls at their least size.
  run.driver.Resize(form, form.FrameWidth() + 3000, form.FrameHeight() + 1500);
  EXPECT_EQ(d.StatusLbl.Top(), form.FootBandTop() + 120);
  // Unlike the controls above it, the status line must fit the width that is really showing,
  // because it stays in view while the rest is scrolled.
  EXPECT_LE(d.StatusLbl.Left() + d.StatusLbl.Width(), form.ScaleWidth());
  EXPECT_GE(d.RowsTbl.Height(), 600) << "the smallest table";
  // The least width is the right edge of the Out box plus a margin of 120. The table, checked
  // last, must end at that same edge, so neither sticks out past the area that can be scrolled.
  EXPECT_EQ(d.OutChk.Left() + d.OutChk.Width() + 120, form.ContentMinimumWidth());
  EXPECT_EQ(d.DumpTB.Top() + d.DumpTB.Height() + form.FootBandHeight(),
            form.ContentMinimumHeight());
  EXPECT_EQ(d.RowsTbl.Left() + d.RowsTbl.Width() + 120, form.ContentMinimumWidth());
}

TEST_F(LogWindowTest, TabGoesThroughTheFindBoxesTheRowsAndTheDumpWhichHaveAccessibleNames) {
  OpenByKeys();
  std::vector<std::string> order;
  std::vector<std::string> names;
  // The table has the focus when the log opens, so the first Tab leaves it for the dump and the
  // seventh comes back to it. Seven steps therefore make one full round.
  for (int i = 0; i < 7; ++i) {
    run.driver.Tab();
    const forms::Control* focused = run.driver.System().FocusedControl();
    ASSERT_NE(focused, nullptr);
    order.push_back(focused->Name());
    names.push_back(forms::AccessibleNameOf(*focused));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"DumpTB", "FindTB", "HexChk", "PeerTB", "InChk",
                                             "OutChk", "RowsTbl"}));
  EXPECT_EQ(names, (std::vector<std::string>{"Selected datagram in hex and text", "Find:", "Hex",
                                             "Peer:", "In", "Out", "Datagrams"}));
}

TEST_F(LogWindowTest, AltLOnAnOpenLogBringsItForwardWhereItIs) {
  OpenByKeys();
  Log().Form().Move(4000, 3000, 9000, 6000);
  // The focus is taken off the table, where opening puts it, so that the last check can tell a log
  // merely brought forward from one set up afresh.
  Design().FindTB.SetFocus();
  OpenByKeys();
  EXPECT_EQ(Of(Log().Form()), (Geometry{4000, 3000, 9000, 6000}));
  EXPECT_EQ(run.driver.System().ActiveForm(), &Log().Form());
  EXPECT_TRUE(Design().FindTB.HasFocus());
}

TEST_F(LogWindowTest, FollowsUntilSpaceOrAMoveAndEndFollowsAgain) {
  OpenByKeys();
  // With three rows the newest has index 2, and following has moved the selection there without a
  // key being pressed.
  Receive({"a", "b", "c"});
  EXPECT_EQ(Rows().CurrentRow(), 2);
  EXPECT_TRUE(Log().Following());

  run.driver.Key(' ');
  EXPECT_FALSE(Log().Following());
  Receive({"d"});
  EXPECT_EQ(Rows().RowCount(), 4);
  EXPECT_EQ(Rows().CurrentRow(), 2) << "paused: the selection stays where it was";
  EXPECT_NE(Design().StatusLbl.Caption().find("Paused (End follows)"), std::string::npos);

  // End goes to the newest row and also turns following back on, so the row that came during the
  // pause, index 3, becomes current.
  run.driver.TableKey(TableKey::End);
  EXPECT_TRUE(Log().Following());
  EXPECT_EQ(Rows().CurrentRow(), 3);

  // Up moves the selection off the newest row, and that alone pauses. The Space after it has to
  // bring the selection back to row 3 as well as resume.
  run.driver.TableKey(TableKey::Up);
  EXPECT_FALSE(Log().Following());
  run.driver.Key(' ');  // Space again follows again
  EXPECT_TRUE(Log().Following());
  EXPECT_EQ(Rows().CurrentRow(), 3);

  // Scrolling pauses too, though it selects no other row; otherwise the next datagram would pull
  // the view away from what is being read. The menu's check mark has to agree with Following().
  run.driver.ScrollTable(Rows(), 0);
  EXPECT_FALSE(Log().Following());
  EXPECT_FALSE(Design().menuFollow.Checked());
  run.driver.Alt('c');
  run.driver.MenuKey('f');
  EXPECT_TRUE(Log().Following());
}

TEST_F(LogWindowTest, EscClosesTheLogFromAnyOfItsControlsAndItOpensAgainAsItWas) {
  Receive({"kept"});
  OpenByKeys();
  // A text box has the focus here and the table has it the next time, so Esc is shown to close the
  // log from both kinds of control.
  Design().PeerTB.SetFocus();
  run.driver.Esc();
  EXPECT_FALSE(Log().Form().Visible());
  OpenByKeys();
  ASSERT_TRUE(Log().Form().Visible());
  EXPECT_EQ(Rows().RowCount(), 1);
  run.driver.Esc();  // from the table
  EXPECT_FALSE(Log().Form().Visible());
  OpenByKeys();
  run.driver.Close(Log().Form());  // the close box
  EXPECT_FALSE(Log().Form().Visible());
  EXPECT_TRUE(run.Main().Visible());
}

TEST_F(LogWindowTest, CtrlCCopiesTheSelectedRowsAsCsvLines) {
  Receive({"first", "second", "third"});
  OpenByKeys();
  run.driver.ClickTableRow(Rows(), 0);
  // The true extends the selection instead of moving it, so rows 0 and 1 are both selected. This
  // is also a move, which pauses following and keeps the selection from jumping to a new row.
  run.driver.TableKey(TableKey::Down, true);
  EXPECT_FALSE(Log().Following());
  run.driver.Ctrl('c');
  // Rows are named to CsvLines by sequence number, not by table index. FirstSequence() belongs to
  // the oldest entry kept, so with no filter set rows 0 and 1 are that number and the next.
  const std::vector<std::uint64_t> first_two{Traffic().FirstSequence(),
                                             Traffic().FirstSequence() + 1};
  EXPECT_EQ(run.driver.ClipboardText(), capture::CsvLines(Traffic(), first_two));
  EXPECT_NE(run.driver.ClipboardText().find(capture::HexText("second")), std::string::npos);
}

TEST_F(LogWindowTest, CtrlLClearsTheLog) {
  Receive({"gone"});
  OpenByKeys();
  run.driver.Ctrl('l');
  // Clearing empties the endpoint's log itself and not just the table over it, so nothing is left
  // for a later refresh to bring back.
  EXPECT_TRUE(Traffic().Empty());
  EXPECT_EQ(Rows().RowCount(), 0);
  EXPECT_EQ(Design().DumpTB.Text(), "");
  // The log counts from 0 again, so Receive waits for 1 kept entry and the new datagram must be
  // row 0.
  Receive({"new"});
  EXPECT_EQ(Rows().RowCount(), 1);
  EXPECT_EQ(Cell(0, LogColumn::kData), "new");
}

TEST_F(LogWindowTest, FindFiltersAsTheOperatorTypesAndKeepsUpWithNewRows) {
  // The last datagram is two unprintable bytes, with its length given outright. It can be found by
  // hex and is shown in the table as escapes.
  Receive({"apple", "banana", std::string("\x01\x02", 2)});
  OpenByKeys();
  run.driver.Ctrl('f');
  EXPECT_TRUE(Design().FindTB.HasFocus());
  // Capital AN finds banana, so case is ignored. No Enter is pressed: the table is filtered by the
  // typing itself.
  run.driver.Type("AN");
  EXPECT_EQ(Rows().RowCount(), 1);
  EXPECT_EQ(Cell(0, LogColumn::kData), "banana");
  // Of the two new datagrams mango contains "an" and kiwi does not. That makes 2 shown of 5 kept,
  // and the status line gives both numbers.
  Receive({"mango", "kiwi"});
  EXPECT_EQ(Rows().RowCount(), 2);
  EXPECT_EQ(Cell(1, LogColumn::kData), "mango");
  EXPECT_NE(Design().StatusLbl.Caption().find("Shown: 2  Kept: 5"), std::string::npos);

  // Hex bytes
  Design().FindTB.SetText("01 02");
  Design().HexChk.SetValue(forms::CheckValue::Checked);
  ASSERT_EQ(Rows().RowCount(), 1);
  EXPECT_EQ(Cell(0, LogColumn::kData), "\\x01\\x02");
  // A single digit is half a byte. Text that cannot be read as a filter shows no rows, rather than
  // leaving the rows of the last good one in place.
  Design().FindTB.SetText("0");
  EXPECT_EQ(Rows().RowCount(), 0);
  EXPECT_NE(Design().StatusLbl.Caption().find("Find: hex digits in pairs"), std::string::npos);

  // The filter language: terms that must all hold, and a reason under the box for one that
  // cannot be read, the table moved down a line for it.
  Design().HexChk.SetValue(forms::CheckValue::Unchecked);
  const forms::Twips tableTop = Design().RowsTbl.Top();
  run.driver.Ctrl('f');
  // The box still holds "0" from above. The message below quotes 'lenn>5' alone, so Ctrl+F selects
  // the old text and the typing replaces it.
  run.driver.Type("lenn>5");
  EXPECT_EQ(Rows().RowCount(), 0);
  EXPECT_TRUE(Design().FindProblemLbl.Visible());
  EXPECT_EQ(Design().FindProblemLbl.Caption(), "Find: unknown term 'lenn>5'");
  EXPECT_GT(Design().RowsTbl.Top(), tableTop);
  EXPECT_GT(Design().FindProblemLbl.Top(), Design().FindTB.Top());
  // The terms are longer than 4 bytes, incoming, and containing "an". Banana (6) and mango (5)
  // pass, apple is long enough but has no "an", and kiwi fails on both. A readable filter also
  // hides the message and moves the table back up.
  Design().FindTB.SetText("len>4 in \"an\"");
  EXPECT_FALSE(Design().FindProblemLbl.Visible());
  EXPECT_EQ(Design().RowsTbl.Top(), tableTop);
  ASSERT_EQ(Rows().RowCount(), 2);
  EXPECT_EQ(Cell(0, LogColumn::kData), "banana");
  EXPECT_EQ(Cell(1, LogColumn::kData), "mango");
  // Here the two-byte datagram and kiwi (4 bytes) are under 5, and they stay in order of arrival,
  // so kiwi is row 1.
  Design().FindTB.SetText("peer:" + std::to_string(peer.Port()) + " len<5");
  ASSERT_EQ(Rows().RowCount(), 2);
  EXPECT_EQ(Cell(1, LogColumn::kData), "kiwi");

  // Peer and direction
  Design().FindTB.SetText("");
  Design().HexChk.SetValue(forms::CheckValue::Unchecked);
  Design().PeerTB.SetText("127.0.0.1:" + std::to_string(peer.Port()));
  EXPECT_EQ(Rows().RowCount(), 5);
  Design().PeerTB.SetText("127.0.0.2");
  EXPECT_EQ(Rows().RowCount(), 0);
  Design().PeerTB.SetText(":" + std::to_string(peer.Port()));
  EXPECT_EQ(Rows().RowCount(), 5);
  Design().PeerTB.SetText("127.0.0.0/8");
  EXPECT_EQ(Rows().RowCount(), 5);
  // The peer box shares the message label with the find box, and the text before the colon tells
  // which of the two could not be read.
  Design().PeerTB.SetText("127.0.0.1:x");
  EXPECT_EQ(Design().FindProblemLbl.Caption(), "Peer: '127.0.0.1:x' has no port after ':'");
  Design().PeerTB.SetText("");
  run.Main().Show();
  // One sent datagram joins the five received, so that the direction boxes have something to tell
  // apart. The log is then opened again because the main window was brought to the front for the
  // click.
  run.driver.Click(run.program.App().Main().TXcmd());
  Log().Open();
  Design().InChk.SetValue(forms::CheckValue::Unchecked);
  Tick();
  ASSERT_EQ(Rows().RowCount(), 1);
  EXPECT_EQ(Cell(0, LogColumn::kDirection), "out");
  // With both directions off nothing can match; two empty boxes do not mean "no filter". With both
  // on again the 5 in and 1 out make 6.
  Design().OutChk.SetValue(forms::CheckValue::Unchecked);
  EXPECT_EQ(Rows().RowCount(), 0);
  Design().InChk.SetValue(forms::CheckValue::Checked);
  Design().OutChk.SetValue(forms::CheckValue::Checked);
  EXPECT_EQ(Rows().RowCount(), 6);
}

TEST_F(LogWindowTest, SaveAsWritesPcapOrCsvByTheNameAndAFailureKeepsTheLog) {
  Receive({"saved"});
  OpenByKeys();
  // The capital extension checks that the choice between CSV and pcap ignores case.
  const std::string csv = folder.Path("log.CSV");
  run.driver.AnswerSaveFile(csv);
  run.driver.Ctrl('s');
  EXPECT_EQ(run.driver.LastSaveRequest().title, "Save Log");
  EXPECT_EQ(run.driver.LastSaveRequest().suggestedPath, folder.Path("pellow-log.pcap"));
  const std::string written = TempFolder::ReadBytes(csv);
  EXPECT_TRUE(written.starts_with("time,direction,peer,length,status,data_hex\r\n"));
  // The search starts at the comma after the time, which differs from run to run. "saved" is 5
  // bytes, and its letters in hex are 73 61 76 65 64.
  EXPECT_NE(written.find(",in,127.0.0.1:" + std::to_string(peer.Port()) + ",5,ok,7361766564\r\n"),
            std::string::npos);

  const std::string pcap = folder.Path("log.pcap");
  run.driver.AnswerSaveFile(pcap);
  run.driver.Alt('f');
  run.driver.MenuKey('a');
  // A pcap file begins with its magic number, here with the low byte first. This save goes through
  // the File menu, so both ways to the command are covered.
  EXPECT_EQ(TempFolder::ReadBytes(pcap).substr(0, 4), "\xd4\xc3\xb2\xa1");

  run.driver.AnswerSaveFile(std::nullopt);  // cancelled: nothing happens
  run.driver.Ctrl('s');
  // An extension that is neither pcap nor csv is refused with a message, and nothing is written
  // under that name.
  run.driver.AnswerSaveFile(folder.Path("log.txt"));
  run.driver.Ctrl('s');
  // The folder "missing" was not created, so opening the file fails and the message carries the
  // system's reason.
  const std::string failing = folder.Path("missing/log.pcap");
  run.driver.AnswerSaveFile(failing);
  run.driver.Ctrl('s');
  const auto& shown = run.driver.DialogsShown();
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[shown.size() - 3].text, kSaveNameRefused);
  EXPECT_EQ(shown.back().text, "Could Not Save " + failing + ": No such file or directory.");
  EXPECT_EQ(shown.back().title, "Pellow Log");
  EXPECT_EQ(Traffic().Kept(), 1u);
  EXPECT_EQ(Rows().RowCount(), 1);
  // Neither the refused name nor the failed save leaves a file behind, not even a partial one.
  EXPECT_EQ(folder.Listing(), "SD.dat;log.CSV;log.pcap;");
}

TEST_F(LogWindowTest, SaveAsWithAFilterSavesTheRowsShown) {
  Receive({"keep", "drop", "keep too"});
  OpenByKeys();
  Design().FindTB.SetText("keep");
  const std::string csv = folder.Path("kept.csv");
  run.driver.AnswerSaveFile(csv);
  run.driver.Ctrl('s');
  const std::string written = TempFolder::ReadBytes(csv);
  // Three line ends are the heading and the two rows that contain "keep". The dropped row is
  // looked for by its hex, since that is how the CSV holds data.
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 3);
  EXPECT_EQ(written.find(capture::HexText("drop")), std::string::npos);
}

TEST_F(LogWindowTest, RowsKeptIsAskedCheckedAndRememberedInExDat) {
  OpenByKeys();
  // The answer has to be set before the keys, because the input box is answered as soon as it
  // comes up.
  run.driver.AnswerInput(std::string("12"));
  run.driver.Alt('c');
  run.driver.MenuKey('r');
  EXPECT_EQ(run.driver.DialogsShown().front().text, kRowsKeptPrompt);
  EXPECT_EQ(run.driver.DialogsShown().front().defaultText, "100,000");
  EXPECT_EQ(run.driver.DialogsShown().back().text, kRowsKeptRefused);
  EXPECT_EQ(Traffic().RowsKept(), capture::kDefaultRowsKept);
  // A refused number changes nothing on disk either: EX.dat does not exist until a setting is
  // accepted.
  EXPECT_EQ(folder.Listing(), "SD.dat;");

  run.driver.AnswerInput(std::string("5,000"));
  Log().AskRowsKept();
  EXPECT_EQ(Traffic().RowsKept(), 5000u);
  // The answer may have a thousands comma, as the offered default does, but the file holds the
  // plain number between spaces.
  EXPECT_EQ(TempFolder::ReadBytes(folder.Path("EX.dat")), "LOGROWS\t 5000 \r\n");
  EXPECT_NE(Design().StatusLbl.Caption().find("of 5,000"), std::string::npos);

  run.driver.AnswerInput(std::nullopt);  // cancelled
  Log().AskRowsKept();
  EXPECT_EQ(Traffic().RowsKept(), 5000u);
}

TEST_F(LogWindowTest, MemoryKeptIsAskedCheckedAndRememberedInExDat) {
  OpenByKeys();
  run.driver.AnswerInput(std::string("15"));
  run.driver.Alt('c');
  run.driver.MenuKey('m');
  EXPECT_EQ(run.driver.DialogsShown().front().text, kMemoryKeptPrompt);
  EXPECT_EQ(run.driver.DialogsShown().front().defaultText, "512");
  EXPECT_EQ(run.driver.DialogsShown().back().text, kMemoryKeptRefused);
  EXPECT_EQ(Traffic().MemoryKeptMb(), capture::kDefaultMemoryKeptMb);
  EXPECT_EQ(folder.Listing(), "SD.dat;");

  run.driver.AnswerInput(std::string("2,048"));
  Log().AskMemoryKept();
  EXPECT_EQ(Traffic().MemoryKeptMb(), 2048u);
  // The row limit was left at its default and has no line here, so the file lists just the setting
  // that was changed.
  EXPECT_EQ(TempFolder::ReadBytes(folder.Path("EX.dat")), "LOGMB\t 2048 \r\n");

  // A number above the upper limit is refused like one below the lower limit, and the 2048
  // accepted before stays in force.
  run.driver.AnswerInput(std::string("65,537"));
  Log().AskMemoryKept();
  EXPECT_EQ(Traffic().MemoryKeptMb(), 2048u);
}

TEST_F(LogWindowTest, CaptureAllIsACheckItemRememberedInExDat) {
  OpenByKeys();
  EXPECT_FALSE(Design().menuCaptureAll.Checked());
  run.driver.Alt('c');
  run.driver.MenuKey('a');
  EXPECT_TRUE(Design().menuCaptureAll.Checked());
  EXPECT_TRUE(run.program.App().EndpointTraffic().CaptureAll());
  // Capturing all starts a reader, while the main window must still count the same three
  // datagrams: rows come from it without taking the datagrams away from the program.
  EXPECT_TRUE(run.program.App().EndpointTraffic().CaptureReaderRunning());
  EXPECT_EQ(TempFolder::ReadBytes(folder.Path("EX.dat")), "CAPTUREALL\r\n");
  Receive({"x", "y", "z"});
  EXPECT_EQ(Rows().RowCount(), 3);
  EXPECT_EQ(run.program.App().Main().RxCount(), 3);

  run.driver.Alt('c');
  run.driver.MenuKey('a');
  EXPECT_FALSE(run.program.App().EndpointTraffic().CaptureAll());
  // Turned off, the setting loses its line rather than being written as off, and the file stays
  // behind empty.
  EXPECT_EQ(TempFolder::ReadBytes(folder.Path("EX.dat")), "");
}

TEST_F(LogWindowTest, StaysOpenAndLiveWhileTheSetupEditorComesAndGoes) {
  OpenByKeys();
  run.Main().Show();
  run.driver.Alt('s');
  ASSERT_TRUE(run.Editor().Visible());
  // The editor disables the main window while it is up. The log must be left out of that, still
  // enabled and still gaining rows.
  EXPECT_FALSE(run.Main().Enabled());
  EXPECT_TRUE(Log().Form().Visible());
  EXPECT_TRUE(Log().Form().Enabled());
  Receive({"during"});
  EXPECT_EQ(Rows().RowCount(), 1);
  // Esc goes to the active window. The editor is made active so that the key closes it and not the
  // log.
  run.Editor().Show();
  run.driver.Esc();
  EXPECT_FALSE(run.Editor().Visible());
  EXPECT_TRUE(run.Main().Enabled());
  EXPECT_TRUE(Log().Form().Visible());
}

TEST_F(LogWindowTest, DroppedAndFailedDatagramsAreRowsWithTheirStatus) {
  run.Main().Show();
  run.driver.Click(run.program.App().Main().TXcmd());  // no peer yet: fails
  // A datagram of 2049 bytes is over the program's limit. It is logged with its true length and a
  // status, but the count of received datagrams stays at 0.
  Receive({std::string(2049, 'L')});
  OpenByKeys();
  ASSERT_EQ(Rows().RowCount(), 2);
  // Just the start is compared, as the rest of the status tells what went wrong with the send.
  EXPECT_EQ(Cell(0, LogColumn::kStatus).substr(0, 7), "failed ");
  EXPECT_EQ(Cell(1, LogColumn::kStatus), "too long, dropped");
  EXPECT_EQ(Cell(1, LogColumn::kLength), "2049");
  EXPECT_EQ(run.program.App().Main().RxCount(), 0);
}

TEST(LogWindowPlaceTest, RememberedAcrossRunsOnlyOnceTheLogWasShown) {
  // Four runs share this folder one after another. Each has a block of its own, so one program is
  // destroyed before the next starts and the files are all that passes between them.
  TempFolder folder;
  {
    ProgramRun run(folder.Path());
    ASSERT_TRUE(run.program.Start());
    // Leaving through the exit command is what writes KDZui.dat, so each run that should save its
    // places has to end this way.
    run.program.App().MenuExitConfirm_Click();
  }
  EXPECT_EQ(TempFolder::ReadBytes(folder.Path("KDZui.dat")).find("LOG"), std::string::npos);
  {
    ProgramRun run(folder.Path());
    ASSERT_TRUE(run.program.Start());
    run.driver.Alt('l');
    forms::Form& log = run.program.LogWindow().Form();
    ASSERT_TRUE(log.Visible());
    // The arguments are left, top, width and height, while the file lists height, width, top and
    // left. Four different numbers make a mix-up show.
    log.Move(3000, 2500, 9000, 6000);
    run.program.App().MenuExitConfirm_Click();  // with the log open
  }
  EXPECT_NE(TempFolder::ReadBytes(folder.Path("KDZui.dat"))
                .find("LOGH\t 6000 \r\nLOGW\t 9000 \r\nLOGT\t 2500 \r\nLOGL\t 3000 \r\n"),
            std::string::npos);
  {
    ProgramRun run(folder.Path());
    ASSERT_TRUE(run.program.Start());
    // This run saves without having shown the log, so it must write back the place it read. If it
    // left the lines out, the fourth run would open the log somewhere else.
    run.program.App().MenuExitConfirm_Click();  // not opened this time: still remembered
  }
  {
    ProgramRun run(folder.Path());
    ASSERT_TRUE(run.program.Start());
    run.driver.Alt('l');
    EXPECT_EQ(Of(run.program.LogWindow().Form()), (Geometry{3000, 2500, 9000, 6000}));
  }
}

// The status line ends with what the endpoint reaches beyond unicast, and says nothing of it
// without reach settings (the fixture's copies).
TEST(LogWindowReachTest, TheStatusLineEndsWithTheBroadcastPermissionAndTheJoinedGroup) {
  TempFolder folder;
  const int port = testing_support::FreeServerPort();
  ASSERT_NE(port, 0);
  TempFolder::WriteBytes(folder.Path("SD.dat"),
                         "MYIP\t10.1.2.3\r\n" + testing_support::ServerFile(port, kInterval));
  // Both reach settings are read at start-up, so they are written before Start. The group is
  // joined on the loopback address, which needs no outside network.
  TempFolder::WriteBytes(folder.Path("EX.dat"),
                         "BROADCAST\r\nMCASTGROUP\t239.1.2.3\r\nMCASTIF\t127.0.0.1\r\n");
  ProgramRun run(folder.Path());
  ASSERT_TRUE(run.program.Start());
  // Checked first, so that an endpoint which failed to start is reported as such and not as a
  // wrong status line.
  ASSERT_EQ(run.program.App().Main().RXlbl().Caption(), "Ready");
  run.driver.Alt('l');
  ASSERT_TRUE(run.program.LogWindow().Form().Visible());
  // One interval passes so that the status line is refreshed before it is read.
  run.driver.Advance(kInterval);
  const std::string status = run.program.LogWindow().Design().StatusLbl.Caption();
  EXPECT_TRUE(status.ends_with("Following  Broadcast  Group: 239.1.2.3")) << status;
}

TEST_F(LogWindowTest, WithoutReachSettingsTheStatusLineEndsAsItAlwaysDid) {
  OpenByKeys();
  Tick();
  EXPECT_TRUE(Design().StatusLbl.Caption().ends_with("  Following"))
      << Design().StatusLbl.Caption();
}

}  // namespace
}  // namespace logwindow

namespace logwindow {
namespace {

// The log's View > Peers, Enter there filtering the log, and File > Open of a capture file into
// a read-only log window of its own with its own Peers window.
class LogViewsTest : public LogWindowTest {};

TEST_F(LogViewsTest, PeersByCtrlPShowsEverySenderAndEnterFiltersTheLogToIt) {
  // A second sender on the same address but another port. The Peers window must give it a row of
  // its own, so a peer is an address together with a port.
  LoopbackPeer other;
  Receive({"one", "two"});
  // Receive sends from the fixture's own peer, so this datagram is sent and waited for by hand.
  ASSERT_TRUE(other.SendTo(static_cast<winsock::u_short>(port), "three"));
  ASSERT_TRUE(testing_support::PollUntil([&] {
    Tick();
    return Traffic().Kept() >= 3;
  }));
  OpenByKeys();
  run.driver.Ctrl('p');
  peerswindow::PeersWindow& peers = run.program.PeersWindow();
  ASSERT_TRUE(peers.Form().Visible());
  ASSERT_EQ(peers.Table().RowCount(), 2);
  const std::string busiest = "127.0.0.1:" + std::to_string(peer.Port());
  EXPECT_EQ(peers.Table().Source()->CellText(0, 0), busiest);
  EXPECT_EQ(peers.Table().Source()->CellText(0, 1), "2");
  // The columns are peer, datagrams and bytes: "one" and "two" are 2 datagrams of 3 bytes, so 6.
  // The other sender has 1, which puts this peer first.
  EXPECT_EQ(peers.Table().Source()->CellText(0, 2), "6");
  run.driver.TableKey(TableKey::Home);
  // Enter writes the peer into the log's own peer box, so the operator can see the filter and
  // clear it there. Two of the three rows remain.
  run.driver.Enter();
  EXPECT_EQ(Design().PeerTB.Text(), busiest);
  EXPECT_EQ(Rows().RowCount(), 2);
  EXPECT_TRUE(Log().Form().Visible());
  // View > Rates: the same traffic as datagrams a second.
  run.driver.Ctrl('r');
  ASSERT_TRUE(run.program.RatesWindow().Form().Visible());
  EXPECT_EQ(run.program.RatesWindow().Design().RatesPlot.Series()[0].name, "Datagrams in/s");
  run.driver.Esc();

  // Its place is kept in KDZui.dat once shown, under PEERS.
  peers.Open();
  // The window was last used before the rates were shown. It is opened again and moved, so that
  // the place saved below is one this test chose.
  peers.Form().Move(1800, 1500, 9000, 4200);
  run.driver.Esc();
  ASSERT_TRUE(run.program.App().Main().Window().Visible());
  run.program.App().SaveUi();
  EXPECT_NE(TempFolder::ReadBytes(folder.Path("KDZui.dat")).find("PEERSL\t 1800 \r\n"),
            std::string::npos);
}

TEST_F(LogViewsTest, OpenReadsACaptureIntoAReadOnlyLogWindowOfItsOwn) {
  Receive({"first", "second"});
  OpenByKeys();
  const std::string pcap = folder.Path("taken.pcap");
  // The log's own save makes the capture file, so the rows expected after opening it are the two
  // received above.
  run.driver.AnswerSaveFile(pcap);
  run.driver.Ctrl('s');
  // The log gets a known place near the top left, from which the file's window can be offset to
  // the right and down.
  Log().Form().Move(1200, 900, Log().Form().Width(), Log().Form().Height());

  run.driver.AnswerOpenFile(pcap);
  run.driver.Ctrl('o');
  ASSERT_EQ(run.program.OpenedCaptures().size(), 1u);
  app::OpenedCapture& opened = *run.program.OpenedCaptures().front();
  LogWindow& file = opened.LogWindow();
  EXPECT_TRUE(file.Form().Visible());
  EXPECT_EQ(file.Form().Caption(), "Pellow Log - taken.pcap");
  // Cascaded from the log, its size.
  EXPECT_GT(file.Form().Left(), Log().Form().Left());
  EXPECT_GT(file.Form().Top(), Log().Form().Top());
  EXPECT_EQ(file.Form().Width(), Log().Form().Width());
  ASSERT_EQ(file.Rows().RowCount(), 2);
  EXPECT_EQ(file.Rows().Source()->CellText(1, static_cast<int>(LogColumn::kData)), "second");
  EXPECT_EQ(file.Rows().Source()->CellText(0, static_cast<int>(LogColumn::kPeer)),
            "127.0.0.1:" + std::to_string(peer.Port()));
  // Read only: nothing to clear, nothing to capture.
  EXPECT_FALSE(file.Design().menuClear.Visible());
  EXPECT_FALSE(file.Design().menuCaptureAll.Visible());
  // The key is tried as well as the hidden menu entry, because a shortcut could still work when
  // its entry is not visible.
  run.driver.Ctrl('l');
  EXPECT_EQ(file.Rows().RowCount(), 2);
  // The same filter box, and its own peers.
  file.Design().FindTB.SetText("len>5");
  EXPECT_EQ(file.Rows().RowCount(), 1);
  run.driver.Ctrl('p');
  EXPECT_TRUE(opened.PeersWindow().Form().Visible());
  // Two datagrams are counted although the filter shows one row, so the Peers window works on the
  // whole file and not on the rows shown.
  EXPECT_EQ(opened.PeersWindow().Table().Source()->CellText(0, 1), "2");
  // And its own rates, up to its last datagram.
  file.Form().Show();
  run.driver.Ctrl('r');
  ASSERT_TRUE(opened.RatesWindow().Form().Visible());
  EXPECT_FALSE(opened.RatesWindow().Design().RatesPlot.Series()[0].points.empty());
  // Not remembered: KDZui.dat knows only the endpoint's log. Closed, the file is done with:
  // its other windows close and its rows and figures are let go.
  file.Close();
  EXPECT_EQ(run.program.Placement().Of(settings::ToolWindow::Log).Left, std::nullopt);
  EXPECT_FALSE(opened.PeersWindow().Form().Visible());
  EXPECT_FALSE(opened.RatesWindow().Form().Visible());
  // opened may still be read here because a closed file is destroyed on a later tick and none has
  // passed. An Advance before these checks would leave the reference dangling.
  EXPECT_EQ(opened.Log().Kept(), 0u);
  EXPECT_EQ(opened.Log().RowsKept(), capture::kFewestRowsKept);
  EXPECT_TRUE(Log().Form().Visible()) << "the endpoint's log stays";

  // A file that is no capture says why, and opens nothing.
  const std::string text = folder.Path("notes.pcap");
  TempFolder::WriteBytes(text, "not a capture\n");
  run.driver.AnswerOpenFile(text);
  Log().OpenCapture();
  // The one entry is the file closed above, still waiting for a tick to remove it. A second entry
  // would mean that the unreadable file had been opened.
  EXPECT_EQ(run.program.OpenedCaptures().size(), 1u);
  ASSERT_FALSE(run.driver.DialogsShown().empty());
  EXPECT_NE(run.driver.DialogsShown().back().text.find("Cannot read "), std::string::npos);
}

// A file's log window closed, by its close box or File > Close, the file is destroyed once that
// event has returned: its three windows leave the window system with its rows and figures, and
// the file opens and closes again the same way.
TEST_F(LogViewsTest, AClosedFilesWindowsAndRowsGoAndItOpensAndClosesAgain) {
  Receive({"first", "second"});
  OpenByKeys();
  const std::string pcap = folder.Path("taken.pcap");
  run.driver.AnswerSaveFile(pcap);
  run.driver.Ctrl('s');
  forms::WindowSystem& system = run.driver.System();
  // Counted before a file is opened, so that each round can show that exactly its own windows came
  // and went.
  const std::size_t forms = system.Forms().size();
  // The close box, the menu, then the close box again: the third round shows that closing by menu
  // left nothing behind that upsets the next opening.
  for (const bool byMenu : {false, true, false}) {
    system.Activate(Log().Form());  // the operator goes back to the endpoint's log
    run.driver.AnswerOpenFile(pcap);
    run.driver.Ctrl('o');
    ASSERT_EQ(run.program.OpenedCaptures().size(), 1u);
    app::OpenedCapture& opened = *run.program.OpenedCaptures().front();
    ASSERT_EQ(opened.LogWindow().Rows().RowCount(), 2);
    run.driver.Ctrl('p');  // its Peers window shown too
    ASSERT_TRUE(opened.PeersWindow().Form().Visible());
    opened.LogWindow().Form().Show();
    // The three are the file's log, Peers and Rates windows. Rates has not been shown in this
    // round, so a window counts from when it is made, not from when it is seen.
    EXPECT_EQ(system.Forms().size(), forms + 3);
    if (byMenu) {
      run.driver.ClickMenu(opened.LogWindow().Design().menuClose);
    } else {
      opened.LogWindow().Form().RequestClose();
    }
    // The close is still being handled by the window that belongs to the file, so destroying the
    // file there would pull the window from under its own event. Removal waits for the next tick,
    // after which opened must not be used.
    EXPECT_EQ(run.program.OpenedCaptures().size(), 1u) << "not inside its own close";
    run.driver.Advance(kInterval);
    EXPECT_TRUE(run.program.OpenedCaptures().empty());
    EXPECT_EQ(system.Forms().size(), forms);
    EXPECT_TRUE(Log().Form().Visible()) << "the endpoint's log stays";
    // A second tick with the file gone shows that no timer or pending removal still refers to it.
    run.driver.Advance(kInterval);
  }
  // The endpoint's log works on, and opens the next file from where it is.
  system.Activate(Log().Form());
  run.driver.AnswerOpenFile(pcap);
  run.driver.Ctrl('o');
  ASSERT_EQ(run.program.OpenedCaptures().size(), 1u);
  EXPECT_TRUE(run.program.OpenedCaptures().front()->LogWindow().Form().Visible());
}

}  // namespace
}  // namespace logwindow
