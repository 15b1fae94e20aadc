// The Peers window on the headless driver, driven as an operator drives it: the peers sorted by
// a column's head or the View menu, the order turned round, the selected peer kept as the order
// changes, Enter filtering the log to a peer, Save Peers As, Esc, and its place remembered.

#include "peerswindow/peers_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture/log_fixture.h"
#include "platform/forms/headless_driver.h"

namespace peerswindow {
namespace {

using capture::PeerColumn;
using capture::testing_rows::Incoming;
using capture::testing_rows::Outgoing;

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kStart = 1'800'000'000'000'000'000;

class PeersWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    // Three peers: 10.0.0.9 sends most, 10.0.0.10 the longest datagrams, 10.0.0.2 is sent to.
    for (int i = 0; i < 5; ++i) peers.RowLogged(Incoming(kStart + i * kMs, "ab", 9, 5000));
    for (int i = 0; i < 2; ++i) peers.RowLogged(Incoming(kStart + i * kMs, "abcdefgh", 10, 5000));
    peers.RowLogged(Outgoing(kStart, "x", 2, 7000));
    window.Open();
  }
  std::vector<std::string> Column(PeerColumn column) {
    std::vector<std::string> cells;
    for (int r = 0; r < window.Table().RowCount(); ++r) {
      cells.push_back(window.Table().Source()->CellText(r, static_cast<int>(column)));
    }
    return cells;
  }

  forms::HeadlessDriver driver;
  capture::PeerStatistics peers;
  settings::Placement placement;
  std::vector<std::string> filtered;
  PeersWindow window{
      driver.System(),
      peers,
      placement,
      settings::ToolWindow::Peers,
      text::RegionalSettings::UsEnglish(),
      PeersHost{.Now = [] { return kStart + 10 * kMs; },
                .SaveFolder = [] { return std::string(); },
                .FilterLog = [this](const std::string& peer) { filtered.push_back(peer); }}};
};

TEST_F(PeersWindowTest, OpensSortedByDatagramsInMostFirst) {
  EXPECT_TRUE(window.Form().Visible());
  EXPECT_EQ(window.Form().Caption(), "Pellow Peers");
  EXPECT_TRUE(window.Table().HasFocus());
  EXPECT_EQ(Column(PeerColumn::kPeer),
            (std::vector<std::string>{"10.0.0.9:5000", "10.0.0.10:5000", "10.0.0.2:7000"}));
  EXPECT_EQ(Column(PeerColumn::kInDatagrams), (std::vector<std::string>{"5", "2", "0"}));
  EXPECT_EQ(window.Design().StatusLbl.Caption(), "Peers: 3  Sorted by In, descending");
}

TEST_F(PeersWindowTest, AHeadClickSortsByItsColumnAndASecondTurnsTheOrderRound) {
  driver.ClickTableHeader(window.Table(), static_cast<int>(PeerColumn::kPeer));
  // By address, not by text: 10.0.0.9 before 10.0.0.10.
  EXPECT_EQ(Column(PeerColumn::kPeer),
            (std::vector<std::string>{"10.0.0.2:7000", "10.0.0.9:5000", "10.0.0.10:5000"}));
  driver.ClickTableHeader(window.Table(), static_cast<int>(PeerColumn::kPeer));
  EXPECT_EQ(Column(PeerColumn::kPeer),
            (std::vector<std::string>{"10.0.0.10:5000", "10.0.0.9:5000", "10.0.0.2:7000"}));
  EXPECT_EQ(window.Design().StatusLbl.Caption(), "Peers: 3  Sorted by Peer, descending");
  // The View menu's items sort as the heads do, and say which sorts.
  driver.Alt('v');
  driver.MenuKey('b');  // Sort by In Bytes
  EXPECT_EQ(Column(PeerColumn::kInBytes), (std::vector<std::string>{"16", "10", "0"}));
  EXPECT_TRUE(window.Design().menuSortBy[static_cast<int>(PeerColumn::kInBytes)]->Checked());
  EXPECT_FALSE(window.Design().menuSortBy[static_cast<int>(PeerColumn::kPeer)]->Checked());
}

TEST_F(PeersWindowTest, TheSelectedPeerStaysSelectedAndEnterFiltersTheLogToIt) {
  driver.ClickTableRow(window.Table(), 1);  // 10.0.0.10
  for (int i = 0; i < 10; ++i) peers.RowLogged(Incoming(kStart + 5 * kMs, "z", 10, 5000));
  driver.Advance(kPeersRefreshMs);
  EXPECT_EQ(Column(PeerColumn::kPeer)[0], "10.0.0.10:5000");
  EXPECT_EQ(window.Table().CurrentRow(), 0);
  driver.Enter();
  EXPECT_EQ(filtered, (std::vector<std::string>{"10.0.0.10:5000"}));
}

TEST_F(PeersWindowTest, ThePeersPastTheBoundAreOneRowLastThatFiltersNothing) {
  capture::PeerStatistics few(2);
  for (int host = 1; host <= 5; ++host) few.RowLogged(Incoming(kStart, "x", host, 1));
  PeersWindow bounded(
      driver.System(), few, placement, std::nullopt, text::RegionalSettings::UsEnglish(),
      PeersHost{.FilterLog = [this](const std::string& p) { filtered.push_back(p); }});
  bounded.Open();
  ASSERT_EQ(bounded.Table().RowCount(), 3);
  EXPECT_EQ(bounded.Table().Source()->CellText(2, 0), "other peers");
  EXPECT_EQ(bounded.Table().Source()->CellText(2, 1), "3");
  EXPECT_NE(bounded.Design().StatusLbl.Caption().find("the rest counted as other peers"),
            std::string::npos);
  driver.ClickTableRow(bounded.Table(), 2);
  driver.Enter();
  EXPECT_TRUE(filtered.empty());
}

TEST_F(PeersWindowTest, SavePeersAsWritesTheRowsShownAsCsv) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("pellow-peers-window-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "peers.csv").string();
  driver.AnswerSaveFile(path);
  driver.Ctrl('s');
  std::ifstream file(path, std::ios::binary);
  std::stringstream read;
  read << file.rdbuf();
  std::filesystem::remove_all(folder);
  std::vector<std::string> lines;
  std::string line;
  for (std::istringstream in(read.str()); std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], capture::PeersCsvHeader() + "\r");
  EXPECT_TRUE(lines[1].starts_with("10.0.0.9:5000,5,10,0,0,0,"));
  EXPECT_TRUE(lines[3].starts_with("10.0.0.2:7000,0,0,1,1,0,"));
  EXPECT_EQ(driver.LastSaveRequest().title, "Save Peers");
}

TEST_F(PeersWindowTest, EscClosesAndThePlaceIsRemembered) {
  window.Form().Move(1500, 1200, 9000, 4000);
  driver.Esc();
  EXPECT_FALSE(window.Form().Visible());
  const settings::ToolWindowPlacement& place = placement.Of(settings::ToolWindow::Peers);
  ASSERT_TRUE(place.Left && place.Top && place.Width && place.Height);
  EXPECT_EQ(*place.Left, 1500);
  EXPECT_EQ(*place.Width, 9000);
  window.Open();
  EXPECT_EQ(window.Form().Left(), 1500);
}

}  // namespace
}  // namespace peerswindow
