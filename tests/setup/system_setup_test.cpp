// The system setup editor on the headless driver, driven by keys as the operator gives them, over
// real loopback sockets and a real settings file in a folder of its own.

#include "setup/system_setup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "setup/system_setup_rows.h"
#include "support/loopback_peer.h"
#include "support/param_name.h"
#include "support/setup_copy.h"
#include "support/silent_resolver.h"

namespace setup {
namespace {

using forms::CheckValue;
using testing_support::AppCopy;
using testing_support::LoopbackPeer;
using testing_support::SetupCopy;

// A line no writer of the settings file produces: its presence shows that the file was not
// rewritten.
constexpr const char* kUntouched = "REMARK\tleft as written\r\n";

// Numbers stand in the settings file with a blank on both sides, so 4000 becomes " 4000 ";
// expected files have to match that byte for byte.
std::string PortText(int port) { return std::string(" ").append(std::to_string(port)).append(" "); }

// The copy of the program and its folder belong to one test, so files and sockets do not carry
// over to the next.
class SystemSetupTest : public ::testing::Test {
 protected:
  // An empty string leaves the folder without SD.dat, and the program starts with its defaults.
  // Otherwise the file must be written first, because the start reads it.
  void Start(const std::string& file) {
    if (!file.empty()) copy.services.WriteSettings(file);
    ASSERT_TRUE(copy.application.Start());
  }
  void Open() {
    copy.OpenByKeys();
    ASSERT_TRUE(copy.Editor().Visible());
  }
  bool EditorClosed() { return !copy.Editor().Visible() && copy.MainForm().Enabled(); }
  app::MainWindow& Main() { return copy.Main(); }
  // Ticks the main window's timer until it has shown a datagram, a bounded number of times.
  bool TickUntilShown() {
    // Compared with the count so far and not with zero, so a test can wait for another datagram
    // after one was shown. Polling is needed because the datagram travels through a real socket in
    // real time, while the timer ticks as the driver is advanced.
    const int before = Main().RxCount();
    return testing_support::PollUntil([&] {
      copy.Driver().Advance(10);
      return Main().RxCount() > before;
    });
  }

  SetupCopy copy;
};

// --- The form -------------------------------------------------------------------------------

struct ExpectedRow {
  int16_t kind;
  const char* caption;
  // Both indexes count within one kind of control, not by row: the check box on row 8 is number 2
  // because two check boxes come before it, and the text box on row 7 is number 3.
  int16_t controlIndex;  // -1: none
  int16_t labelIndex;    // -1: none
};

TEST_F(SystemSetupTest, BuildsTheNineRowsAndShowsTheStoredSettings) {
  Start(std::string("UDPSERVER\r\nMYIP\t10.0.0.7\r\nEXTIP\t192.168.1.9\r\nPORT\t 4000 \r\n") +
        "TXAUTOMSG\r\n");
  // Rows left by an earlier form with other flags: the builder sets what its fields rely on.
  copy.engine.EditorReset();
  for (int row = 0; row < 9; ++row) {
    // Both flags get the opposite of what the checks below ask for, so a builder that relied on a
    // cleared table would be caught.
    copy.engine.FieldTable()[static_cast<size_t>(row)].ShowZero = editor::kFlagSet;
    copy.engine.FieldTable()[static_cast<size_t>(row)].Editable = editor::kFlagClear;
  }
  copy.placement.EditorKind = settings::kSetsKind;
  Open();

  const std::vector<ExpectedRow> rows{{editor::KindCheck, "UDP Enabled", 0, -1},
                                      {editor::KindCheck, "UDP Server", 1, -1},
                                      {editor::KindCaption, "", -1, 0},
                                      {editor::KindText, "My IP:   ", 0, 1},
                                      {editor::KindText, "Other IP:", 1, 2},
                                      {editor::KindLong, "Port:    ", 2, 3},
                                      {editor::KindCaption, "", -1, 4},
                                      {editor::KindLong, "Auto Interval:", 3, 5},
                                      {editor::KindCheck, "TX Auto Time: ", 2, -1}};
  ASSERT_EQ(copy.engine.FieldCount(), 9);
  for (int row = 0; row < 9; ++row) {
    SCOPED_TRACE(row);
    const ExpectedRow& want = rows[static_cast<size_t>(row)];
    const editor::FieldEntry& f = copy.Row(row);
    EXPECT_EQ(f.Kind, want.kind);
    if (want.kind == editor::KindCheck) {
      EXPECT_EQ(f.ControlIndex, want.controlIndex);
      EXPECT_EQ(copy.Check(row).Caption(), want.caption);
      // The tab index is the row number itself, which keeps fields, buttons and scroll bar in one
      // sequence: 0 to 8, then 9 to 11, then 12.
      EXPECT_EQ(copy.Check(row).TabIndex(), row);
      continue;
    }
    EXPECT_EQ(f.LabelIndex, want.labelIndex);
    EXPECT_EQ(copy.engine.EditLBL()[f.LabelIndex].Caption(), want.caption);
    if (want.kind == editor::KindCaption) continue;
    EXPECT_EQ(f.ControlIndex, want.controlIndex);
    EXPECT_NE(f.LabelBeside, 0);
    EXPECT_NE(f.Editable, 0);
    EXPECT_EQ(f.ShowZero, 0);
    EXPECT_EQ(f.MaxLength, 0);
    EXPECT_EQ(f.SameRow, 0);
    EXPECT_EQ(copy.Box(row).TabIndex(), row);
    EXPECT_TRUE(copy.Box(row).Enabled());
    EXPECT_EQ(copy.Box(row).MaxLength(), 0);
  }
  // Maps a text box's index to its row: boxes 0 to 3 stand on rows 3, 4, 5 and 7. The form has
  // four boxes, so the last entry belongs to none of them.
  EXPECT_EQ(copy.engine.TextBoxField(), (std::vector<int16_t>{3, 4, 5, 7, 0}));
  for (int k = 0; k <= 2; ++k) EXPECT_EQ(copy.engine.ActCMD()[k].TabIndex(), 9 + k);
  EXPECT_EQ(copy.engine.VS().TabIndex(), 12);

  EXPECT_EQ(copy.engine.menuAct()[0].Caption(), "&Save");
  EXPECT_EQ(copy.engine.menuAct()[1].Caption(), "&Quit");
  EXPECT_EQ(copy.engine.ActCMD()[0].Caption(), "Save");
  EXPECT_EQ(copy.engine.ActCMD()[1].Caption(), "Quit");
  // Two actions were asked for, so the third button is hidden, though it keeps its place in the
  // tab order.
  EXPECT_FALSE(copy.engine.ActCMD()[2].Visible());

  EXPECT_EQ(copy.Check(kRowUdpEnabled).Value(), CheckValue::Unchecked);
  EXPECT_EQ(copy.Check(kRowUdpServer).Value(), CheckValue::Checked);
  EXPECT_EQ(copy.Box(kRowMyIp).Text(), "10.0.0.7");
  EXPECT_EQ(copy.Box(kRowExtIp).Text(), "192.168.1.9");
  EXPECT_EQ(copy.Box(kRowPort).Text(), "4000");
  EXPECT_EQ(copy.Box(kRowTxInterval).Text(), "");  // 0 shows as an empty box
  EXPECT_EQ(copy.Check(kRowTxAutoMsg).Value(), CheckValue::Checked);

  EXPECT_EQ(copy.Editor().Caption(), "Editing System Setup");
  EXPECT_TRUE(copy.Check(kRowUdpEnabled).HasFocus());
  EXPECT_EQ(copy.placement.EditorKind, settings::kSystemSetupKind);
  EXPECT_FALSE(copy.MainForm().Enabled());
}

TEST_F(SystemSetupTest, TabVisitsTheFieldsInRowOrderThenTheButtons) {
  Start("");
  Open();
  EXPECT_EQ(copy.Box(kRowPort).Text(), "");  // a stored port of 0
  // Rows 2 and 6 are captions and take no focus, so they are missing here.
  const std::vector<forms::Control*> expected{&copy.Check(0),
                                              &copy.Check(1),
                                              &copy.Box(3),
                                              &copy.Box(4),
                                              &copy.Box(5),
                                              &copy.Box(7),
                                              &copy.Check(8),
                                              &copy.engine.ActCMD()[0],
                                              &copy.engine.ActCMD()[1]};
  for (forms::Control* control : expected) {
    EXPECT_EQ(copy.Driver().System().FocusedControl(), control) << control->Name();
    copy.Driver().Tab();
  }
}

// Left with the page scrolled down to its buttons, the editor opens next time at the top of the
// page, its first field focused, without a scroll on the way.
TEST_F(SystemSetupTest, TheEditorOpensAtTheTopOfItsPageWhereverTheFocusWasLeft) {
  Start("");
  Open();
  copy.Driver().Resize(copy.Editor(), copy.Editor().Width(), 2400);
  ASSERT_TRUE(copy.engine.VS().Visible()) << "the page is longer than the form";
  // Scrolling moves the controls themselves, so the unscrolled Top is noted now and compared after
  // the second opening.
  const forms::Twips firstTop = copy.Check(kRowUdpEnabled).Top();
  // Bounded, so that a focus which does not reach the buttons fails the assertion below and does
  // not hang the test.
  for (int step = 0; step < 20 && !copy.engine.ActCMD()[0].HasFocus(); ++step) copy.Driver().Tab();
  ASSERT_TRUE(copy.engine.ActCMD()[0].HasFocus());
  ASSERT_GT(copy.engine.ScrollOffset(), 0) << "the buttons were scrolled into view";
  copy.Driver().Esc();
  ASSERT_TRUE(EditorClosed());

  Open();
  EXPECT_EQ(copy.engine.ScrollOffset(), 0);
  EXPECT_EQ(copy.engine.VS().Value(), 0);
  EXPECT_EQ(copy.Driver().System().FocusedControl(), &copy.Check(kRowUdpEnabled));
  EXPECT_EQ(copy.Check(kRowUdpEnabled).Top(), firstTop);
}

// Grown until its page fits, the editor hides its scroll bar; if the bar had the focus, the next
// control takes it, so that the keys go on working.
TEST_F(SystemSetupTest, TheFocusMovesOnWhenTheScrollBarThatHadItHides) {
  Start("");
  Open();
  copy.Driver().Resize(copy.Editor(), copy.Editor().Width(), 2400);
  forms::ScrollBar& bar = copy.engine.VS();
  ASSERT_TRUE(bar.Visible());
  // A click is what puts the focus on the bar here; the growth that follows takes away the control
  // that holds it.
  copy.Driver().Click(bar);
  ASSERT_TRUE(bar.HasFocus());
  copy.Driver().Resize(copy.Editor(), copy.Editor().Width(), 9000);
  EXPECT_FALSE(bar.Visible());
  forms::Control* focused = copy.Driver().System().FocusedControl();
  ASSERT_NE(focused, nullptr);
  // The test leaves open which control takes over; it must be visible and on the editor, or Esc
  // would not get to the form.
  EXPECT_TRUE(focused->Visible() && &focused->Owner() == &copy.Editor());
  copy.Driver().Esc();
  EXPECT_TRUE(EditorClosed()) << "Esc works again";
}

// --- Closing without changes ------------------------------------------------------------------

enum class Leave { EscOnCheckBox, EscInTextBox, EscOnButton, CloseBox, MenuQuit, QuitButton };

void PrintTo(Leave leave, std::ostream* os) {
  // Indexed by the enumerator's value, so the names have to stay in the order of Leave, and a new
  // way of leaving needs its name here, or the lookup runs past the array.
  static constexpr const char* kNames[] = {"EscOnCheckBox", "EscInTextBox", "EscOnButton",
                                           "CloseBox",      "MenuQuit",     "QuitButton"};
  *os << kNames[static_cast<int>(leave)];
}

class LeaveTest : public SystemSetupTest, public ::testing::WithParamInterface<Leave> {};

TEST_P(LeaveTest, WithoutChangesClosesWithoutAQuestion) {
  Start(std::string("PORT\t 4000 \r\n") + kUntouched);
  Open();
  // Moved before leaving, because the place remembered is the one the form has when it closes.
  copy.Editor().Move(1500, 1200, 6000, 5000);
  switch (GetParam()) {
    case Leave::EscOnCheckBox:
      copy.Driver().Esc();
      break;
    case Leave::EscInTextBox:
      copy.TypeInto(kRowPort, "04000");  // reads as the stored port: no change
      copy.Driver().Esc();
      break;
    case Leave::EscOnButton:
      // The automatic time box is the last field, so one more Tab lands on the Save button; Esc
      // there must quit and not save.
      ASSERT_TRUE(copy.TabTo(kRowTxAutoMsg));
      copy.Driver().Tab();
      copy.Driver().Esc();
      break;
    case Leave::CloseBox:
      copy.Driver().Close(copy.Editor());
      break;
    case Leave::MenuQuit:
      copy.QuitByKeys();
      break;
    case Leave::QuitButton:
      copy.Driver().Click(copy.engine.ActCMD()[1]);
      break;
  }
  EXPECT_TRUE(copy.Driver().DialogsShown().empty());
  EXPECT_TRUE(EditorClosed());
  EXPECT_TRUE(copy.Editor().Loaded());  // hidden, never unloaded
  EXPECT_EQ(copy.SavedFile(), std::string("PORT\t 4000 \r\n") + kUntouched);
  const settings::PlacementEntry& remembered = copy.placement.PlacementTable[0];
  EXPECT_EQ(remembered.EditorLeft, 1500);
  EXPECT_EQ(remembered.EditorTop, 1200);
  EXPECT_EQ(remembered.EditorWidth, 6000);
  EXPECT_EQ(remembered.EditorHeight, 5000);

  // The next opening puts the editor where it was left.
  copy.Editor().Move(100, 100, 7000, 7000);
  // The hidden form was moved in between, so the old numbers have to come from the table and not
  // from the form itself.
  Open();
  EXPECT_EQ(copy.Editor().Left(), 1500);
  EXPECT_EQ(copy.Editor().Top(), 1200);
  EXPECT_EQ(copy.Editor().Width(), 6000);
  EXPECT_EQ(copy.Editor().Height(), 5000);
}

INSTANTIATE_TEST_SUITE_P(Ways, LeaveTest,
                         ::testing::Values(Leave::EscOnCheckBox, Leave::EscInTextBox,
                                           Leave::EscOnButton, Leave::CloseBox, Leave::MenuQuit,
                                           Leave::QuitButton),
                         testing_support::PrintedName());

TEST_F(SystemSetupTest, SaveWithoutChangesWritesNothingAndKeepsTheSocket) {
  const int port = testing_support::FreeServerPort();
  ASSERT_NE(port, 0);
  const std::string file = testing_support::ServerFile(port, 10) + kUntouched;
  Start(file);
  ASSERT_EQ(copy.MainForm().Caption(), "Pellow Server");
  Main().RXlbl().SetCaption("shown before");
  Open();
  // Both boxes are really typed into, with a leading zero that falls away on reading, so it is the
  // comparison of values that finds no change.
  copy.TypeInto(kRowPort, "0" + std::to_string(port));
  copy.TypeInto(kRowTxInterval, "010");

  // Sent before Save and not yet polled: only the same socket can still show it afterwards.
  LoopbackPeer peer;
  ASSERT_TRUE(peer.SendTo(static_cast<winsock::u_short>(port), "before save"));
  copy.SaveByKeys();

  EXPECT_TRUE(EditorClosed());
  EXPECT_TRUE(copy.Driver().DialogsShown().empty());
  EXPECT_EQ(copy.SavedFile(), file);
  EXPECT_EQ(copy.services.folder.Listing(), "SD.dat;");
  EXPECT_EQ(copy.MainForm().Caption(), "Pellow Server");
  // The timer has not been advanced since the datagram was sent, so the earlier text is still
  // there; the datagram waits in the socket's buffer, which closing the socket would have emptied.
  EXPECT_EQ(Main().RXlbl().Caption(), "shown before");
  ASSERT_TRUE(TickUntilShown());
  EXPECT_EQ(Main().RXlbl().Caption(), "before save");
}

// --- What counts as a change ------------------------------------------------------------------

struct ChangeCase {
  const char* name;
  const char* file;  // SD.dat before; kUntouched is added
  int row;
  const char* typed;  // " " ticks a check box
  // An empty string differs from null: the file is rewritten and comes out empty, since the one
  // setting in it went back to its default and the remark line is not kept.
  const char* saved;  // SD.dat after Save; null: not rewritten
};

class ChangeTest : public SystemSetupTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangeTest, SaveWritesOnlyWhatTheFormChanged) {
  const ChangeCase& c = GetParam();
  const std::string before = std::string(c.file) + kUntouched;
  Start(before);
  Open();
  // Typing replaces the selected text, so the backspace of one row empties the box, which reads as
  // port 0.
  copy.TypeInto(c.row, c.typed);
  // The answer has to match what Save does next: true exactly when the file is rewritten. It is
  // asked first, while the form is still open.
  EXPECT_EQ(copy.setup.SystemSetupChanged(copy.application.Settings()), c.saved != nullptr);
  copy.SaveByKeys();
  EXPECT_TRUE(EditorClosed());
  EXPECT_EQ(copy.SavedFile(), c.saved != nullptr ? std::string(c.saved) : before);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, ChangeTest,
    ::testing::Values(
        ChangeCase{"PortWithLeadingZero", "PORT\t 12345 \r\n", kRowPort, "012345", nullptr},
        ChangeCase{"SamePortRetyped", "PORT\t 12345 \r\n", kRowPort, "12345", nullptr},
        ChangeCase{"ZeroIntoEmptyPort", "", kRowPort, "0", nullptr},
        ChangeCase{"ZeroIntoEmptyInterval", "", kRowTxInterval, "00", nullptr},
        ChangeCase{"SameMyIpRetyped", "MYIP\t10.0.0.1\r\n", kRowMyIp, "10.0.0.1", nullptr},
        ChangeCase{"NewPort", "PORT\t 12345 \r\n", kRowPort, "12346", "PORT\t 12346 \r\n"},
        ChangeCase{"PortEmptied", "PORT\t 12345 \r\n", kRowPort, "\b", ""},
        ChangeCase{"LetterCaseInMyIp", "MYIP\tmyhost\r\n", kRowMyIp, "MyHost", "MYIP\tMyHost\r\n"},
        ChangeCase{"LeadingZeroInOtherIp", "EXTIP\t127.0.0.1\r\n", kRowExtIp, "127.0.0.01",
                   "EXTIP\t127.0.0.01\r\n"},
        ChangeCase{"BlankAfterOtherIp", "EXTIP\t127.0.0.1\r\n", kRowExtIp, "127.0.0.1 ",
                   "EXTIP\t127.0.0.1 \r\n"},
        ChangeCase{"NewInterval", "", kRowTxInterval, "250", "TXINTERVAL\t 250 \r\n"},
        ChangeCase{"AutoTimeTicked", "", kRowTxAutoMsg, " ", "TXAUTOMSG\r\n"},
        ChangeCase{"ServerUnticked", "UDPSERVER\r\n", kRowUdpServer, " ", ""}),
    [](const ::testing::TestParamInfo<ChangeCase>& row) { return std::string(row.param.name); });

TEST_F(SystemSetupTest, OnlyACheckedBoxCountsAsOn) {
  Start("");
  copy.application.Settings().UdpServer = 1;  // any value but 0 is true
  Open();
  // The box reads as kFlagSet and the setting holds 1; comparing them as true or false keeps that
  // from counting as a change.
  EXPECT_FALSE(copy.setup.SystemSetupChanged(copy.application.Settings()));
  // Greyed is neither ticked nor clear and reads as off. The setting was off already, so nothing
  // has changed yet; the same state on UDP Server below turns a setting that is on to off and does
  // count.
  copy.Check(kRowUdpEnabled).SetValue(CheckValue::Greyed);
  EXPECT_FALSE(copy.setup.SystemSetupChanged(copy.application.Settings()));
  EXPECT_EQ(copy.setup.ReadSystemSetup().UdpEnabled, 0);
  copy.Check(kRowUdpServer).SetValue(CheckValue::Greyed);
  EXPECT_TRUE(copy.setup.SystemSetupChanged(copy.application.Settings()));
  const udp::UdpSettings read = copy.setup.ReadSystemSetup();
  EXPECT_EQ(read.UdpServer, 0);
  copy.Check(kRowUdpServer).SetValue(CheckValue::Checked);
  EXPECT_EQ(copy.setup.ReadSystemSetup().UdpServer, settings::kFlagSet);
}

TEST_F(SystemSetupTest, APastedLineBreakEndsTheAddress) {
  Start(std::string("EXTIP\t10.0.0.1\r\n") + kUntouched);
  Open();
  ASSERT_TRUE(copy.TabTo(kRowExtIp));
  // Pasted lines: what follows the CR must not come back from the file as settings.
  const std::string pasted = "127.0.0.1\r\nUDPSERVER\r\nUDPENABLED";
  copy.Box(kRowExtIp).SetTextFromView(pasted, static_cast<int>(pasted.size()), 0);
  EXPECT_TRUE(copy.setup.SystemSetupChanged(copy.application.Settings()));
  copy.SaveByKeys();
  // Rewritten with the address alone: no second line follows it, and the remark line is gone,
  // which proves the file was written.
  EXPECT_EQ(copy.SavedFile(), "EXTIP\t127.0.0.1\r\n");
  EXPECT_EQ(copy.application.Settings().ExtIp, "127.0.0.1");

  // The same address with a pasted line break after it is no change.
  Open();
  ASSERT_TRUE(copy.TabTo(kRowExtIp));
  // 11 is the length of the text, nine characters and CR LF. Cut at the CR it equals the stored
  // address.
  copy.Box(kRowExtIp).SetTextFromView("127.0.0.1\r\n", 11, 0);
  EXPECT_FALSE(copy.setup.SystemSetupChanged(copy.application.Settings()));
}

// --- Quit with changes ------------------------------------------------------------------------

TEST_F(SystemSetupTest, QuitWithChangesAsksAndNoKeepsEverything) {
  const std::string file = std::string("PORT\t 4000 \r\n") + kUntouched;
  Start(file);
  Open();
  copy.TypeInto(kRowPort, "4001");

  // The answer is laid ready before the keys, because the question is put and answered inside the
  // call that sends them.
  copy.Driver().AnswerMessage(forms::MessageResult::No);
  copy.QuitByKeys();
  ASSERT_EQ(copy.Driver().DialogsShown().size(), 1u);
  const auto& asked = copy.Driver().DialogsShown()[0];
  EXPECT_EQ(asked.text, "Abandon Changes to System Setup?");
  EXPECT_EQ(asked.title, "Confirm Abandon");
  EXPECT_EQ(asked.buttons, forms::MessageButtons::YesNo);
  EXPECT_EQ(asked.defaultButton, forms::DefaultButton::First);
  EXPECT_TRUE(copy.Editor().Visible());
  EXPECT_FALSE(copy.MainForm().Enabled());
  EXPECT_EQ(copy.Box(kRowPort).Text(), "4001");

  copy.Driver().AnswerMessage(forms::MessageResult::Yes);
  copy.Driver().Esc();
  EXPECT_EQ(copy.Driver().DialogsShown().size(), 2u);
  EXPECT_TRUE(EditorClosed());
  EXPECT_EQ(copy.Driver().UnexpectedDialogs(), 0);
  EXPECT_EQ(copy.application.Settings().Port, 4000);
  EXPECT_EQ(copy.SavedFile(), file);

  Open();
  // Opening fills the boxes from the settings again; the abandoned 4001 was left in the same text
  // box.
  EXPECT_EQ(copy.Box(kRowPort).Text(), "4000");
}

TEST_F(SystemSetupTest, ClosingTheWindowWithChangesAsksToo) {
  Start("");
  Open();
  copy.Driver().Type(" ");  // ticks "UDP Enabled"
  copy.Driver().AnswerMessage(forms::MessageResult::No);
  // Answered with No, the close must be called off, leaving the form, its tick and the disabled
  // main window as they were.
  copy.Driver().Close(copy.Editor());
  EXPECT_EQ(copy.Driver().DialogsShown().size(), 1u);
  EXPECT_TRUE(copy.Editor().Visible());
  EXPECT_EQ(copy.Check(kRowUdpEnabled).Value(), CheckValue::Checked);
  EXPECT_FALSE(copy.MainForm().Enabled());
}

// --- Save with changes: the restart -----------------------------------------------------------

TEST_F(SystemSetupTest, EverySettingCanBeChangedByKeys) {
  const int port = testing_support::FreeServerPort();
  ASSERT_NE(port, 0);
  Start("");
  Open();
  // From here on the keys follow the tab order, which skips the two captions, so seven fields take
  // six Tabs. A field added or moved in the form shifts the rest of the sequence.
  copy.Driver().Type(" ");  // UDP Enabled has the focus
  copy.Driver().Tab();
  copy.Driver().Type(" ");
  copy.Driver().Tab();
  copy.Driver().Type("10.9.8.7");
  copy.Driver().Tab();
  copy.Driver().Type("127.0.0.1");
  copy.Driver().Tab();
  copy.Driver().Type("x-" + std::to_string(port));  // only digits are taken
  copy.Driver().Tab();
  copy.Driver().Type("10");
  copy.Driver().Tab();
  copy.Driver().Type(" ");
  copy.SaveByKeys();

  EXPECT_TRUE(EditorClosed());
  // With all seven set, this is the writer's full order of lines. Switches are a bare key, texts
  // follow a tab as typed, and numbers have their blanks.
  EXPECT_EQ(copy.SavedFile(),
            "UDPENABLED\r\nUDPSERVER\r\nMYIP\t10.9.8.7\r\nEXTIP\t127.0.0.1\r\nPORT\t" +
                PortText(port) + "\r\nTXINTERVAL\t 10 \r\nTXAUTOMSG\r\n");
  EXPECT_EQ(copy.MainForm().Caption(), "Pellow Server");
  EXPECT_EQ(Main().RXlbl().Caption(), "Ready");
  // MYIP was given, so the panel shows it at once and no lookup of this host has to be awaited,
  // unlike in the tests that leave it out.
  EXPECT_EQ(Main().ParmLbl().Caption(),
            "UDP Server \rThis IP: 10.9.8.7\rOther IP:127.0.0.1\rPort: " + std::to_string(port));
  EXPECT_TRUE(Main().UDPtimer().Running());
  EXPECT_EQ(Main().UDPtimer().Interval(), 10);
}

TEST_F(SystemSetupTest, ClientTurnedServerRestartsAsAServer) {
  const int port = testing_support::FreeServerPort();
  ASSERT_NE(port, 0);
  Start(testing_support::ClientFile(port, 10));
  ASSERT_EQ(copy.MainForm().Caption(), "Pellow Client");
  Open();
  ASSERT_TRUE(copy.TabTo(kRowUdpServer));
  copy.Driver().Type(" ");
  copy.SaveByKeys();

  EXPECT_TRUE(EditorClosed());
  EXPECT_EQ(copy.SavedFile(), "UDPENABLED\r\nUDPSERVER\r\nEXTIP\t127.0.0.1\r\nPORT\t" +
                                  PortText(port) + "\r\nTXINTERVAL\t 10 \r\n");
  EXPECT_EQ(copy.MainForm().Caption(), "Pellow Server");
  EXPECT_EQ(Main().RXlbl().Caption(), "Ready");
  // Without MYIP the address comes from a lookup that can end after the Save, so the panel is
  // compared once the answer is in.
  ASSERT_TRUE(testing_support::AwaitThisIp(copy.Driver(), copy.application.Endpoint()));
  EXPECT_EQ(Main().ParmLbl().Caption(),
            "UDP Server \rThis IP: " + copy.application.Endpoint().ThisIp() +
                "\rOther IP:127.0.0.1\rPort: " + std::to_string(port));

  LoopbackPeer peer;
  ASSERT_TRUE(peer.SendTo(static_cast<winsock::u_short>(port), "to the new server"));
  ASSERT_TRUE(TickUntilShown());
  EXPECT_EQ(Main().RXlbl().Caption(), "to the new server");
  EXPECT_EQ(Main().EClbl().Caption(), " 1");
}

// 65536 reaches the socket as port 0: the start takes the default port instead, and the panel
// and the next save show the port in use.
TEST_F(SystemSetupTest, APortWithItsLowBitsZeroIsShownAndSavedAsTheDefault) {
  Start("UDPENABLED\r\nMYIP\t10.9.8.7\r\nPORT\t 65536 \r\n");
  EXPECT_EQ(Main().ParmLbl().Caption(),
            "UDP Client\rThis IP: 10.9.8.7\rOther IP:127.0.0.1\rPort: 12345");
  Open();
  // The interval is all that is typed, yet the saved file also has EXTIP and PORT 12345: the start
  // put its defaults into the settings, and the Save writes those.
  copy.TypeInto(kRowTxInterval, "250");
  copy.SaveByKeys();

  EXPECT_TRUE(EditorClosed());
  EXPECT_EQ(
      copy.SavedFile(),
      "UDPENABLED\r\nMYIP\t10.9.8.7\r\nEXTIP\t127.0.0.1\r\nPORT\t 12345 \r\nTXINTERVAL\t 250 \r\n");
  EXPECT_EQ(Main().ParmLbl().Caption(),
            "UDP Client\rThis IP: 10.9.8.7\rOther IP:127.0.0.1\rPort: 12345");
}

TEST_F(SystemSetupTest, NewPortReleasesTheOldOne) {
  const int oldPort = testing_support::FreeServerPort();
  int newPort = testing_support::FreeServerPort();
  // Nothing holds a port between the two calls, so both may give the same number; a few tries get
  // a different one, or the assertions stop the test.
  for (int attempt = 0; attempt < 10 && newPort == oldPort; ++attempt) {
    newPort = testing_support::FreeServerPort();
  }
  ASSERT_NE(oldPort, 0);
  ASSERT_NE(newPort, 0);
  ASSERT_NE(oldPort, newPort);
  Start(testing_support::ServerFile(oldPort, 10));
  Open();
  copy.TypeInto(kRowPort, std::to_string(newPort));
  copy.SaveByKeys();
  ASSERT_EQ(copy.MainForm().Caption(), "Pellow Server");

  // Winsock was ended before the restart, so the old socket no longer holds its port.
  AppCopy other;
  // A second copy of the program binding the old port is the proof: had the first kept its socket,
  // this start would fail to bind and the caption would not say Server.
  other.WriteSettings(testing_support::ServerFile(oldPort, 10));
  ASSERT_TRUE(other.app.Start());
  EXPECT_EQ(other.Main().Window().Caption(), "Pellow Server");
  other.app.MenuExitConfirm_Click();
}

// The receive panel shows datagrams; a restart that went well has nothing to add to it.
TEST_F(SystemSetupTest, ASuccessfulRestartKeepsTheLastDatagramInTheReceivePanel) {
  const int port = testing_support::FreeServerPort();
  ASSERT_NE(port, 0);
  Start(testing_support::ServerFile(port, 10));
  LoopbackPeer peer;
  ASSERT_TRUE(peer.SendTo(static_cast<winsock::u_short>(port), "the last datagram"));
  ASSERT_TRUE(TickUntilShown());
  Open();
  // The interval is changed just to make the Save restart the endpoint; port and role stay the
  // same.
  copy.TypeInto(kRowTxInterval, "20");
  copy.SaveByKeys();

  EXPECT_TRUE(EditorClosed());
  EXPECT_EQ(Main().UDPtimer().Interval(), 20) << "the endpoint was restarted";
  EXPECT_EQ(Main().RXlbl().Caption(), "the last datagram");
  EXPECT_EQ(Main().EClbl().Caption(), " 1");
}

TEST_F(SystemSetupTest, AFailedRestartShowsWhyOnTheMainWindow) {
  const int port = testing_support::FreeServerPort();
  ASSERT_NE(port, 0);
  AppCopy holder;
  holder.WriteSettings(testing_support::ServerFile(port, 100));
  // This copy takes the port first and keeps it, so that a later bind of the same port must fail.
  ASSERT_TRUE(holder.app.Start());
  ASSERT_EQ(holder.Main().Window().Caption(), "Pellow Server");

  // UDP is not enabled yet, so this start does not try the port; the bind, and its failure, come
  // with the Save.
  Start("UDPSERVER\r\nPORT\t" + PortText(port) + "\r\n");
  Open();
  copy.Driver().Type(" ");  // UDP Enabled
  copy.SaveByKeys();

  EXPECT_TRUE(EditorClosed());
  EXPECT_EQ(copy.SavedFile(), "UDPENABLED\r\nUDPSERVER\r\nPORT\t" + PortText(port) + "\r\n");
  EXPECT_EQ(copy.MainForm().Caption(), "Pellow");
  EXPECT_EQ(Main().RXlbl().Caption(), "UDP Host Socket Failed to Bind:\rAddress already in use.");
  ASSERT_TRUE(testing_support::AwaitThisIp(copy.Driver(), copy.application.Endpoint()));
  EXPECT_EQ(Main().ParmLbl().Caption(),
            "UDP Server \rThis IP: " + copy.application.Endpoint().ThisIp() +
                "\rOther IP:\rPort: " + std::to_string(port));
  EXPECT_FALSE(Main().UDPtimer().Enabled());
  holder.app.MenuExitConfirm_Click();
}

// A Save restarts the endpoint without waiting for this host's lookup, and the restart discards
// the answer the first start was waiting for: only the new lookup's answer comes in.
TEST_F(SystemSetupTest, ASaveDoesNotWaitForTheLookupAndDiscardsThePendingAnswer) {
  winsock::WSADATA data{};
  copy.services.sockets.WSAStartup(257, &data);
  // The faked answer is looked up by host name, so the plan needs this machine's own name, and
  // asking for that takes an open Winsock session.
  const std::string name = testing_support::LocalName(copy.services.sockets);
  copy.services.sockets.WSACleanup();
  // Makes the lookup of this host give one address after a delay. A second call sets a new plan,
  // which is how the two starts get different answers.
  const auto answering = [&](const char* address, int afterMs) {
    winsock::FaultPlan plan;
    plan.hostAddresses[name] = {winsock::inet_addr(address)};
    plan.lookupsAnswerAfter = std::chrono::milliseconds(afterMs);
    copy.services.sockets.SetFaults(plan);
  };
  answering("10.1.1.1", 100);
  Start("UDPENABLED\r\n");
  ASSERT_TRUE(copy.application.Endpoint().ThisIpPending());
  // Set before the Save that restarts the endpoint. The first answer is due after 100 ms, this one
  // 1500 ms after the restart asks.
  answering("10.2.2.2", 1500);
  Open();
  copy.TypeInto(kRowPort, "4000");
  copy.SaveByKeys();
  ASSERT_TRUE(EditorClosed());
  const std::string lookingUp =
      "UDP Client\rThis IP: Looking up this host\x85\rOther IP:127.0.0.1\rPort: 4000";
  // The panel already has the new port but no address, so the Save returned without waiting. Byte
  // 0x85 is the ellipsis in Windows-1252.
  EXPECT_EQ(Main().ParmLbl().Caption(), lookingUp);

  // Well past the first answer's time, and before the second's.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
  while (std::chrono::steady_clock::now() < end)
    copy.Driver().WaitForPosted(std::chrono::milliseconds(50));
  EXPECT_EQ(Main().ParmLbl().Caption(), lookingUp);
  ASSERT_TRUE(testing_support::AwaitThisIp(copy.Driver(), copy.application.Endpoint()));
  EXPECT_EQ(Main().ParmLbl().Caption(),
            "UDP Client\rThis IP: 10.2.2.2\rOther IP:127.0.0.1\rPort: 4000");
}

// The same with the C library's resolver and a name server of the test's own that holds each
// query until told: the Save restarts at once and asks again, and only the new answer shows.
TEST_F(SystemSetupTest, ASaveWhileTheNameServerHoldsTheQueryRestartsAtOnce) {
  using testing_support::kSilentHostName;
  constexpr std::chrono::seconds kLimit(10);
  // With a resolver timeout of 30 seconds no query is repeated within the 10 seconds of kLimit, so
  // a second query comes from the restart and not from a retry.
  const bool ran = testing_support::RunBesideASilentResolver(
      "timeout:30 attempts:3", [&](testing_support::SilentResolver& resolver) {
        Start("UDPENABLED\r\n");
        // The first lookup must be out before the editor opens, or the Save might restart with no
        // query pending.
        ASSERT_TRUE(resolver.AwaitQueries(kSilentHostName, 1, kLimit));
        Open();
        copy.TypeInto(kRowPort, "4000");
        copy.SaveByKeys();
        ASSERT_TRUE(EditorClosed());
        const std::string panel = "UDP Client\rThis IP: %\rOther IP:127.0.0.1\rPort: 4000";
        const auto with = [&](const std::string& thisIp) {
          std::string text = panel;
          return text.replace(text.find('%'), 1, thisIp);
        };
        EXPECT_EQ(Main().ParmLbl().Caption(), with("Looking up this host\x85"));
        ASSERT_TRUE(resolver.AwaitQueries(kSilentHostName, 2, kLimit)) << "the restart asks again";

        // Queries are numbered from 0 in order of arrival, so 1 is the restart's. It is answered
        // first, which makes the other one late.
        ASSERT_TRUE(resolver.Answer(1, "10.2.2.2"));
        ASSERT_TRUE(testing_support::AwaitThisIp(copy.Driver(), copy.application.Endpoint()));
        EXPECT_EQ(Main().ParmLbl().Caption(), with("10.2.2.2"));
        ASSERT_TRUE(resolver.Answer(0, "10.1.1.1"));  // the first start's, late
        // Time for the late answer to come in and be dropped; a check straight after sending would
        // come too early to mean anything.
        copy.Driver().WaitForPosted(std::chrono::milliseconds(300));
        EXPECT_EQ(Main().ParmLbl().Caption(), with("10.2.2.2"));
        copy.application.MenuExitConfirm_Click();
      });
  // If the body could not be run, the test counts as skipped and not as passed.
  if (!ran) GTEST_SKIP() << "no namespaces of the test's own: that needs CAP_SYS_ADMIN";
}

TEST_F(SystemSetupTest, ASettingsFileThatCannotBeWrittenIsTold) {
  const std::string file = std::string("PORT\t 4000 \r\n") + kUntouched;
  Start(file);
  const std::string path = copy.services.folder.Path("SD.dat");
  // Reading stays allowed, since SavedFile reads the file again below; just the rewriting is
  // refused.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  Open();
  copy.TypeInto(kRowPort, "4001");
  copy.SaveByKeys();

  ASSERT_EQ(copy.Driver().DialogsShown().size(), 1u);
  const auto& told = copy.Driver().DialogsShown()[0];
  EXPECT_EQ(told.text, "Could Not Save " + path + ".");
  EXPECT_EQ(told.title, kSaveFailureTitle);
  EXPECT_EQ(told.buttons, forms::MessageButtons::Ok);
  EXPECT_TRUE(EditorClosed());
  EXPECT_EQ(copy.SavedFile(), file);
  EXPECT_EQ(copy.application.Settings().Port, 4001);  // in use until the program ends
  EXPECT_EQ(Main().RXlbl().Caption(), "Ready");
}

// --- Extra actions, reopening, the main window meanwhile ----------------------------------------

TEST_F(SystemSetupTest, ExtraActionsReplaceSaveAndQuitAndUnknownWordsDoNothing) {
  const std::string file = std::string("PORT\t 4000 \r\n") + kUntouched;
  Start(file);
  // Buttons show the words without the ampersand, and the menu keeps it as the access key. The
  // words matter to the letter: "save" is not "Save", so it closes nothing, and "&Quit" becomes
  // the "Quit" that does.
  copy.setup.OpenSystemSetup({"&Delete", "sa&ve", "E&xport", "&Quit"});
  ASSERT_TRUE(copy.Editor().Visible());
  EXPECT_EQ(copy.engine.ActCMD()[0].Caption(), "Delete");
  EXPECT_EQ(copy.engine.ActCMD()[1].Caption(), "save");
  EXPECT_EQ(copy.engine.ActCMD()[2].Caption(), "Export");
  EXPECT_EQ(copy.engine.menuAct()[3].Caption(), "&Quit");

  copy.TypeInto(kRowPort, "4001");
  copy.Driver().Alt('F');
  copy.Driver().MenuKey('D');                         // "Delete"
  copy.Driver().Click(copy.engine.ActCMD()[1]);       // "save"
  copy.Driver().ClickMenu(copy.engine.menuAct()[2]);  // "Export"
  EXPECT_TRUE(copy.Editor().Visible());
  EXPECT_FALSE(copy.MainForm().Enabled());
  EXPECT_TRUE(copy.Driver().DialogsShown().empty());
  EXPECT_EQ(copy.SavedFile(), file);
  EXPECT_EQ(copy.Box(kRowPort).Text(), "4001");

  copy.Driver().AnswerMessage(forms::MessageResult::Yes);
  // Port 4001 is still typed in, so this known word brings up the question that the three unknown
  // ones did not.
  copy.QuitByKeys();
  EXPECT_EQ(copy.Driver().DialogsShown().size(), 1u);
  EXPECT_TRUE(EditorClosed());
  EXPECT_EQ(copy.SavedFile(), file);
}

TEST_F(SystemSetupTest, OpeningAgainReusesTheControlsTakenTheFirstTime) {
  Start("PORT\t 4000 \r\n");
  Open();
  const size_t controls = copy.Editor().Controls().size();
  const int menuItems = copy.engine.menuAct().Count();
  const int16_t labels = copy.engine.LabelsLoaded();
  const int16_t boxes = copy.engine.TextBoxesLoaded();
  const int16_t checks = copy.engine.CheckBoxesLoaded();
  // Six labels are the two captions and the labels of four text boxes; check boxes have none.
  EXPECT_EQ(labels, 6);
  EXPECT_EQ(boxes, 4);
  EXPECT_EQ(checks, 3);
  // An edit that is abandoned: the reused box must come back empty and not show the 5.
  copy.TypeInto(kRowTxInterval, "5");
  copy.Driver().AnswerMessage(forms::MessageResult::Yes);
  copy.Driver().Esc();
  ASSERT_TRUE(EditorClosed());

  copy.placement.EditorKind = settings::kSetsKind;  // as if the sets had been edited meanwhile
  Open();
  // Opening again must not add controls; loading a new set at each opening would make these
  // numbers grow.
  EXPECT_EQ(copy.Editor().Controls().size(), controls);
  EXPECT_EQ(copy.engine.menuAct().Count(), menuItems);
  EXPECT_EQ(copy.engine.LabelsLoaded(), labels);
  EXPECT_EQ(copy.engine.TextBoxesLoaded(), boxes);
  EXPECT_EQ(copy.engine.CheckBoxesLoaded(), checks);
  EXPECT_EQ(copy.placement.EditorKind, settings::kSystemSetupKind);
  EXPECT_EQ(copy.Box(kRowTxInterval).Text(), "");
  EXPECT_EQ(copy.Box(kRowPort).Text(), "4000");
  EXPECT_TRUE(copy.Check(kRowUdpEnabled).HasFocus());
}

TEST_F(SystemSetupTest, MainWindowIsDisabledWhileOpenAndItsTimerRuns) {
  const int port = testing_support::FreeServerPort();
  ASSERT_NE(port, 0);
  Start(testing_support::ServerFile(port, 10));
  Open();
  const size_t controls = copy.Editor().Controls().size();
  EXPECT_FALSE(copy.MainForm().Enabled());
  copy.Driver().ClickMenu(Main().MenuSetupSys());  // a disabled window takes no input
  copy.Driver().Click(Main().TXcmd());
  EXPECT_EQ(copy.Editor().Controls().size(), controls);
  EXPECT_EQ(Main().EClbl().Caption(), "None");

  LoopbackPeer peer;
  // The main window takes no input but goes on working: its timer keeps polling the socket, so a
  // datagram is shown while the editor is open.
  ASSERT_TRUE(peer.SendTo(static_cast<winsock::u_short>(port), "while editing"));
  ASSERT_TRUE(TickUntilShown());
  EXPECT_EQ(Main().RXlbl().Caption(), "while editing");
  EXPECT_EQ(Main().EClbl().Caption(), " 1");
  EXPECT_TRUE(copy.Editor().Visible());
  EXPECT_TRUE(Main().UDPtimer().Running());
}

}  // namespace
}  // namespace setup
