// The network setup on the headless driver, driven by keys as the operator gives them, in the
// whole program with real loopback sockets and a program folder of its own: the form, what a
// Save and a Quit do, its own remembered place, and that the endpoint takes the settings at its
// next start.

#include "setup/network_setup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "setup/network_in_effect.h"
#include "setup/network_setup_rows.h"
#include "setup/system_setup_rows.h"
#include "support/setup_copy.h"
#include "support/temp_folder.h"

namespace setup {
namespace {

using forms::CheckValue;
using testing_support::SetupCopy;

// Each test has its own copy of the program and can look at three places: the form, the settings
// in memory through Reach(), and EX.dat on disk. Comparing them tells whether a value was merely
// shown, stored, or also written.
class NetworkSetupTest : public ::testing::Test {
 protected:
  // The file has to be there before the application starts, since the start reads it. An empty
  // string writes no file at all, which lets a test expect an empty folder listing afterwards.
  void Start(const std::string& file) {
    if (!file.empty()) copy.services.WriteSettings(file);
    ASSERT_TRUE(copy.application.Start());
  }
  // Alt+N on the main window.
  void Open() {
    copy.Driver().Alt('N');
    ASSERT_TRUE(copy.Editor().Visible());
    ASSERT_EQ(copy.Editor().Caption(), "Pellow Network");
  }
  // Hidden alone is not enough: the main window is disabled while the editor is open, so closing
  // has to enable it again.
  bool EditorClosed() { return !copy.Editor().Visible() && copy.MainForm().Enabled(); }
  std::string ExtraPath() { return copy.services.folder.Path("EX.dat"); }
  std::string ExtraFile() { return testing_support::TempFolder::ReadBytes(ExtraPath()); }
  settings::ExtraSettings& Reach() { return copy.application.Extra(); }

  SetupCopy copy;
};

struct ExpectedRow {
  int16_t kind;
  const char* caption;
};

TEST_F(NetworkSetupTest, AltNOpensItWithItsRowsShowingTheSettings) {
  Start("");
  Reach().Broadcast = true;
  Reach().MulticastGroup = "239.1.2.3";
  Reach().MulticastInterface = "eth0";
  Reach().MulticastTtl = 4;
  Reach().Ipv6 = true;
  Open();

  const std::vector<ExpectedRow> rows{{editor::KindCheck, "Broadcast"},
                                      {editor::KindCaption, ""},
                                      {editor::KindText, "Multicast Group:"},
                                      {editor::KindText, "Interface:      "},
                                      {editor::KindLong, "TTL:            "},
                                      {editor::KindCheck, "No Multicast Loop"},
                                      {editor::KindCaption, ""},
                                      {editor::KindCheck, "IPv6 (Dual Stack)"},
                                      {editor::KindCaption, "Taken at the next UDP start."},
                                      {editor::KindCaption, ""},
                                      // What the endpoint started with, not the form.
                                      {editor::KindCaption, "In effect: IPv4 unicast only"}};
  ASSERT_EQ(copy.engine.FieldCount(), static_cast<int16_t>(rows.size()));
  for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
    SCOPED_TRACE(row);
    const ExpectedRow& want = rows[static_cast<size_t>(row)];
    EXPECT_EQ(copy.Row(row).Kind, want.kind);
    if (want.kind == editor::KindCheck) {
      EXPECT_EQ(copy.Check(row).Caption(), want.caption);
    } else {
      EXPECT_EQ(copy.engine.EditLBL()[copy.Row(row).LabelIndex].Caption(), want.caption);
    }
  }
  EXPECT_EQ(copy.Check(kRowBroadcast).Value(), CheckValue::Checked);
  EXPECT_EQ(copy.Box(kRowGroup).Text(), "239.1.2.3");
  EXPECT_EQ(copy.Box(kRowInterface).Text(), "eth0");
  EXPECT_EQ(copy.Box(kRowTtl).Text(), "4");
  EXPECT_EQ(copy.Check(kRowNoLoop).Value(), CheckValue::Unchecked);
  EXPECT_EQ(copy.Check(kRowIpv6).Value(), CheckValue::Checked);
  EXPECT_EQ(copy.engine.menuAct()[0].Caption(), "&Save");
  EXPECT_EQ(copy.engine.menuAct()[1].Caption(), "&Quit");

  EXPECT_TRUE(copy.Check(kRowBroadcast).HasFocus());
  EXPECT_EQ(copy.placement.EditorKind, settings::kNetworkSetupKind);
  EXPECT_FALSE(copy.MainForm().Enabled());
}

TEST_F(NetworkSetupTest, ItOpensShowingAllItsRowsUnlessASizeIsRemembered) {
  Start("");
  copy.OpenByKeys();  // the system setup, at the editor's design size
  copy.QuitByKeys();
  Open();
  const forms::Form& form = copy.Editor();
  EXPECT_GE(form.ScaleHeight(), copy.engine.PageHeight());
  EXPECT_FALSE(copy.engine.VS().Visible()) << "no scroll bar";
  const forms::Label& last = copy.engine.EditLBL()[copy.Row(kRowInEffect).LabelIndex];
  EXPECT_LE(last.Left() + last.Width(), form.ScaleWidth()) << last.Caption();
  // What is in effect is the status line, at the window's foot below the page and its buttons.
  EXPECT_TRUE(form.InFootBand(last));
  EXPECT_GE(last.Top(), form.FootBandTop());
  EXPECT_LE(last.Top() + last.Height(), form.ScaleHeight());
  EXPECT_GE(form.FootBandTop(), copy.engine.PageHeight());
  copy.QuitByKeys();

  // A size the operator left is the size it opens at, scroll bar and all.
  Open();
  copy.Editor().Move(1000, 900, 4000, 2500);
  copy.QuitByKeys();
  Open();
  EXPECT_EQ(copy.Editor().Width(), 4000);
  EXPECT_EQ(copy.Editor().Height(), 2500);
  EXPECT_TRUE(copy.engine.VS().Visible());
  // The page scrolls above the status line, which stays where it is.
  const forms::Twips statusTop = last.Top();
  EXPECT_EQ(copy.engine.VS().Height(),
            copy.Editor().ScaleHeight() - copy.Editor().FootBandHeight());
  copy.engine.VS().SetValue(copy.engine.VS().Max());
  EXPECT_GT(copy.engine.ScrollOffset(), 0);
  EXPECT_EQ(last.Top(), statusTop);
  copy.QuitByKeys();

  // The system setup, on the same form, has no foot band.
  copy.OpenByKeys();
  EXPECT_EQ(copy.Editor().FootBandHeight(), 0);
  EXPECT_FALSE(copy.Editor().InFootBand(last));
}

struct InEffectCase {
  const char* name;
  ReachInEffect reach;
  const char* text;
};

void PrintTo(const InEffectCase& row, std::ostream* out) { *out << row.name; }

class InEffectLine : public ::testing::TestWithParam<InEffectCase> {};

TEST_P(InEffectLine, NamesWhatIsInEffectInItsOrder) {
  EXPECT_EQ(InEffectText(GetParam().reach), GetParam().text);
}

ReachInEffect InEffect(bool broadcasting, std::optional<std::string> group, std::string on,
                       std::optional<udp::UdpEndpoint::JoinFailure> failed, bool dualStack) {
  ReachInEffect reach;
  reach.broadcasting = broadcasting;
  reach.joinedGroup = std::move(group);
  reach.joinedInterface = std::move(on);
  reach.failedJoin = std::move(failed);
  reach.dualStack = dualStack;
  return reach;
}

INSTANTIATE_TEST_SUITE_P(
    Table, InEffectLine,
    ::testing::Values(
        InEffectCase{"Nothing", InEffect(false, {}, "", {}, false), "In effect: IPv4 unicast only"},
        InEffectCase{"Broadcast", InEffect(true, {}, "", {}, false),
                     "In effect: broadcast allowed"},
        InEffectCase{"GroupOnItsInterface", InEffect(false, "239.1.2.3", "eth0", {}, false),
                     "In effect: group 239.1.2.3 joined on eth0"},
        InEffectCase{
            "GroupOnTheDefault", InEffect(false, "ff12::1234", "", {}, true),
            "In effect: group ff12::1234 joined on the default interface, dual-stack IPv6"},
        InEffectCase{
            "JoinFailed",
            InEffect(false, {}, "", udp::UdpEndpoint::JoinFailure{"239.1.2.3", 10049}, false),
            "In effect: group 239.1.2.3: join failed (Can't assign requested address)"},
        InEffectCase{"All", InEffect(true, "239.1.2.3", "2", {}, true),
                     "In effect: broadcast allowed, group 239.1.2.3 joined on 2, dual-stack IPv6"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(NetworkSetupTest, ItsLastLineSaysWhatTheRunningEndpointHasInEffect) {
  // A server asked to join a group on an interface that is not there: the start fails, and the
  // line says why; then broadcast and IPv6 on a client, taken at the next start.
  Start("UDPENABLED\r\nUDPSERVER\r\nPORT\t " + std::to_string(testing_support::FreeServerPort()) +
        " \r\n");
  Reach().MulticastGroup = "239.1.2.3";
  Reach().MulticastInterface = "nosuchif0";
  copy.application.WSACleanup();  // a restart, as a Save of the system setup makes it
  const result::Result<> status = copy.application.UdpStart();
  EXPECT_FALSE(status.Ok());
  Open();
  const std::string failed = copy.engine.EditLBL()[copy.Row(kRowInEffect).LabelIndex].Caption();
  EXPECT_EQ(failed.rfind("In effect: group 239.1.2.3: join failed (", 0), 0u) << failed;
  copy.QuitByKeys();

  Reach().MulticastGroup.clear();
  Reach().MulticastInterface.clear();
  Reach().Broadcast = true;
  Reach().Ipv6 = true;
  copy.application.WSACleanup();
  EXPECT_EQ(copy.application.UdpStart(), result::Result<>{});
  Open();
  EXPECT_EQ(copy.engine.EditLBL()[copy.Row(kRowInEffect).LabelIndex].Caption(),
            "In effect: broadcast allowed, dual-stack IPv6");
}

TEST_F(NetworkSetupTest, TabVisitsTheFieldsInRowOrderThenTheButtons) {
  Start("");
  Open();
  EXPECT_EQ(copy.Box(kRowTtl).Text(), "");  // none given shows as an empty box
  const std::vector<forms::Control*> expected{&copy.Check(kRowBroadcast), &copy.Box(kRowGroup),
                                              &copy.Box(kRowInterface),   &copy.Box(kRowTtl),
                                              &copy.Check(kRowNoLoop),    &copy.Check(kRowIpv6),
                                              &copy.engine.ActCMD()[0],   &copy.engine.ActCMD()[1]};
  for (forms::Control* control : expected) {
    EXPECT_EQ(copy.Driver().System().FocusedControl(), control) << control->Name();
    copy.Driver().Tab();
  }
}

TEST_F(NetworkSetupTest, SaveKeepsTheSettingsForTheNextStartAndLeavesTheEndpointRunning) {
  Start("UDPENABLED\r\nMYIP\t10.1.2.3\r\nEXTIP\t255.255.255.255\r\n");
  // The panel as the start left it; it must read the same after the Save, because the running
  // endpoint has not taken the new settings.
  const std::string panel = copy.Main().ParmLbl().Caption();
  Open();
  copy.TypeInto(kRowBroadcast, " ");
  copy.TypeInto(kRowTtl, "3");
  copy.SaveByKeys();
  EXPECT_TRUE(EditorClosed());
  EXPECT_TRUE(copy.Driver().DialogsShown().empty());
  EXPECT_TRUE(Reach().Broadcast);
  EXPECT_EQ(Reach().MulticastTtl, 3);
  // Settings that are off or empty get no line, so two changed rows give two lines. A number is
  // written with a blank on both sides, 3 as " 3 ".
  EXPECT_EQ(ExtraFile(), "BROADCAST\r\nMCASTTTL\t 3 \r\n");
  // Not taken yet: the endpoint runs on as it started.
  EXPECT_EQ(copy.Main().ParmLbl().Caption(), panel);
  EXPECT_FALSE(copy.application.Endpoint().Broadcasting());

  // The next UDP start, a Save of the system setup that changes something, takes them.
  copy.OpenByKeys();
  // No port was stored, so 4000 is a real change; a Save that finds no change would not restart
  // the endpoint, and Broadcast would stay untaken.
  copy.TypeInto(kRowPort, "4000");
  copy.SaveByKeys();
  EXPECT_EQ(copy.Main().ParmLbl().Caption(),
            "UDP Client Broadcast\rThis IP: 10.1.2.3\rOther IP:255.255.255.255\rPort: 4000");
  EXPECT_TRUE(copy.application.Endpoint().Broadcasting());
}

TEST_F(NetworkSetupTest, SaveWithoutChangesChangesNothing) {
  Start("");
  Reach().MulticastGroup = "239.1.2.3";
  Open();
  copy.TypeInto(kRowGroup, "239.1.2.3");
  copy.TypeInto(kRowTtl, "0");  // reads as the TTL none given
  EXPECT_FALSE(copy.program.NetworkSetup().NetworkSetupChanged(Reach()));
  copy.SaveByKeys();
  EXPECT_TRUE(EditorClosed());
  // Neither EX.dat nor SD.dat came into being, so the Save wrote nothing.
  EXPECT_EQ(copy.services.folder.Listing(), "");
}

TEST_F(NetworkSetupTest, TheOtherSettingsOfExDatSurviveASave) {
  // Neither CAPTUREALL nor FUTURE has a row on the form, so a Save has to carry both over from
  // what the start read.
  testing_support::TempFolder::WriteBytes(ExtraPath(), "CAPTUREALL\r\nFUTURE\tkept\r\nIPV6\r\n");
  Start("");
  EXPECT_TRUE(Reach().Ipv6);
  Open();
  copy.TypeInto(kRowGroup, "ff12::1234");
  copy.TypeInto(kRowInterface, "eth0");
  copy.SaveByKeys();
  // The settings come in the writer's own order with the new lines among them, and FUTURE, which
  // stood before IPV6, now follows it.
  EXPECT_EQ(ExtraFile(),
            "CAPTUREALL\r\nMCASTGROUP\tff12::1234\r\nMCASTIF\teth0\r\nIPV6\r\nFUTURE\tkept\r\n");
  EXPECT_TRUE(Reach().CaptureAll);
}

TEST_F(NetworkSetupTest, AFileThatCannotBeWrittenIsToldAndTheSettingsStayInMemory) {
  Start("");
  // A directory of that name cannot be opened for writing, whatever the rights of the user running
  // the test.
  ASSERT_EQ(mkdir(ExtraPath().c_str(), 0755), 0);  // a folder where the file would go
  Open();
  copy.TypeInto(kRowBroadcast, " ");
  copy.SaveByKeys();
  EXPECT_TRUE(EditorClosed());
  ASSERT_EQ(copy.Driver().DialogsShown().size(), 1u);
  EXPECT_EQ(copy.Driver().DialogsShown()[0].text, "Could Not Save " + ExtraPath() + ".");
  EXPECT_EQ(copy.Driver().DialogsShown()[0].title, "Save Network Setup");
  EXPECT_TRUE(Reach().Broadcast);
}

TEST_F(NetworkSetupTest, APastedLineBreakEndsTheGroup) {
  Start("");
  Open();
  ASSERT_TRUE(copy.TabTo(kRowGroup));
  const std::string pasted = "239.1.2.3\r\nBROADCAST";
  // The text goes in as one piece with its CR LF. The group has to end at the CR; otherwise it
  // would run on into a second line of EX.dat that the next start reads as BROADCAST.
  copy.Box(kRowGroup).SetTextFromView(pasted, static_cast<int>(pasted.size()), 0);
  copy.SaveByKeys();
  EXPECT_EQ(Reach().MulticastGroup, "239.1.2.3");
  EXPECT_FALSE(Reach().Broadcast);
}

TEST_F(NetworkSetupTest, QuitWithChangesAsksAndNoKeepsEverything) {
  Start("");
  Open();
  copy.TypeInto(kRowIpv6, " ");
  // The answer is given before the keys because the question comes up, and has to be answered,
  // inside the call that sends them.
  copy.Driver().AnswerMessage(forms::MessageResult::No);
  copy.QuitByKeys();
  ASSERT_EQ(copy.Driver().DialogsShown().size(), 1u);
  const auto& asked = copy.Driver().DialogsShown()[0];
  EXPECT_EQ(asked.text, "Abandon Changes to Network Setup?");
  EXPECT_EQ(asked.title, "Confirm Abandon");
  EXPECT_EQ(asked.buttons, forms::MessageButtons::YesNo);
  EXPECT_EQ(asked.defaultButton, forms::DefaultButton::First);
  EXPECT_TRUE(copy.Editor().Visible());
  EXPECT_EQ(copy.Check(kRowIpv6).Value(), CheckValue::Checked);

  copy.Driver().AnswerMessage(forms::MessageResult::Yes);
  copy.Driver().Esc();
  EXPECT_TRUE(EditorClosed());
  // The tick lived on the form alone; the settings take the form's values at a Save and not
  // before.
  EXPECT_FALSE(Reach().Ipv6);
}

TEST_F(NetworkSetupTest, TheCloseBoxWithoutChangesClosesWithoutAQuestion) {
  Start("");
  Open();
  copy.Driver().Close(copy.Editor());
  EXPECT_TRUE(copy.Driver().DialogsShown().empty());
  EXPECT_TRUE(EditorClosed());
}

TEST_F(NetworkSetupTest, ItsPlaceIsRememberedApartFromTheSystemSetupsAndKeptInKdzUi) {
  Start("");
  copy.OpenByKeys();
  // Both setups use the same form, so their places must be kept by editor kind. The two sets of
  // numbers share no value, which shows at once if one overwrites the other.
  copy.Editor().Move(1000, 900, 6500, 5200);
  copy.QuitByKeys();
  Open();
  copy.Editor().Move(2000, 1800, 6100, 4300);
  copy.QuitByKeys();

  copy.OpenByKeys();
  EXPECT_EQ(copy.Editor().Left(), 1000);
  EXPECT_EQ(copy.Editor().Top(), 900);
  copy.QuitByKeys();
  Open();
  EXPECT_EQ(copy.Editor().Left(), 2000);
  EXPECT_EQ(copy.Editor().Top(), 1800);
  EXPECT_EQ(copy.Editor().Width(), 6100);
  EXPECT_EQ(copy.Editor().Height(), 4300);
  copy.QuitByKeys();

  // Leaving the program is what writes the places to KDZui.dat, so the file is read after this
  // call.
  copy.application.MenuExitConfirm_Click();
  const std::string ui =
      testing_support::TempFolder::ReadBytes(copy.services.folder.Path("KDZui.dat"));
  EXPECT_NE(ui.find("SD_EL\t 1000 \r\n"), std::string::npos) << ui;
  // Move took left, top, width and height; the file has width, left, height and top.
  EXPECT_NE(ui.find("EX_EW\t 6100 \r\nEX_EL\t 2000 \r\nEX_EH\t 4300 \r\nEX_ET\t 1800 \r\n"),
            std::string::npos)
      << ui;
}

struct WordCase {
  const char* name;
  const char* word;
  bool closes;
};

// gtest finds this by the argument's type and prints the row's name; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const WordCase& row, std::ostream* out) { *out << row.name; }

class NetworkWords : public NetworkSetupTest, public ::testing::WithParamInterface<WordCase> {};

TEST_P(NetworkWords, TheRouterHandsSaveAndQuitToTheNetworkSetupAndNothingElse) {
  Start("");
  Open();
  copy.router.EditorAction(GetParam().word);
  // With nothing changed both Save and Quit close without a dialog, so closing alone tells which
  // words were handled.
  EXPECT_EQ(EditorClosed(), GetParam().closes);
  EXPECT_TRUE(copy.Driver().DialogsShown().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, NetworkWords,
                         ::testing::Values(WordCase{"Save", "Save", true},
                                           WordCase{"Quit", "Quit", true},
                                           WordCase{"Delete", "Delete", false},
                                           WordCase{"LowerCaseSave", "save", false}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace setup
