// The rate graph on the headless driver: datagrams and bits a second in and out by the second,
// by the tenth zoomed in, following the history as it grows, saved as PNG through the view, Esc
// and its place remembered.

#include "rateswindow/rates_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "capture/log_fixture.h"
#include "platform/forms/headless_driver.h"

namespace rateswindow {
namespace {

using capture::testing_rows::Incoming;
using capture::testing_rows::Outgoing;

constexpr std::int64_t kMs = 1'000'000;

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
constexpr std::int64_t kStart = 1'800'000'000'000'000'000;

class RatesWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    // Three seconds: 100 datagrams of 10 bytes in a second, and 20 of 50 bytes out.
    for (int i = 0; i < 300; ++i) history.Record(Incoming(kStart + i * 10 * kMs, "0123456789"));
    for (int i = 0; i < 60; ++i)
      history.Record(Outgoing(kStart + i * 50 * kMs, std::string(50, 'x')));
    window.Open();
  }
  const forms::PlotSeries& Series(int i) {
    return window.Design().RatesPlot.Series()[static_cast<std::size_t>(i)];
  }

  forms::HeadlessDriver driver;
  capture::RateHistory history;
  settings::Placement placement;
  std::int64_t now = kStart + 3000 * kMs - 1;
  RatesWindow window{
      driver.System(), history, placement, settings::ToolWindow::Rates,
      RatesHost{.Now = [this] { return now; }, .SaveFolder = [] { return std::string(); }}};
};

TEST_F(RatesWindowTest, ShowsEachWayBySecondOnTheLinkTestsPlot) {
  EXPECT_EQ(window.Form().Caption(), "Pellow Rates");
  ASSERT_EQ(window.Design().RatesPlot.Series().size(), 4u);
  EXPECT_EQ(Series(0).name, "Datagrams in/s");
  EXPECT_EQ(Series(3).name, "Bits out/s");
  EXPECT_EQ(Series(3).axis, forms::PlotAxis::Right);
  ASSERT_EQ(Series(0).points.size(), 3u);  // the three seconds since the first datagram
  for (int s = 0; s < 3; ++s) {
    const std::size_t i = static_cast<std::size_t>(s);
    EXPECT_EQ(Series(0).points[i], (forms::PlotPoint{s + 1.0, 100}));
    EXPECT_EQ(Series(1).points[i].y, 20);
    EXPECT_EQ(Series(2).points[i].y, 100 * 10 * 8);
    EXPECT_EQ(Series(3).points[i].y, 20 * 50 * 8);
  }
  EXPECT_EQ(window.Design().StatusLbl.Caption(), "Showing the last minute, by the second");
}

TEST_F(RatesWindowTest, ZoomedInByTheTenthAndFollowingLive) {
  driver.Ctrl('i');
  EXPECT_EQ(window.Zoom(), 2);
  ASSERT_EQ(Series(0).points.size(), 30u);
  EXPECT_EQ(Series(0).points.back().y, 100);  // 10 in a tenth
  EXPECT_FALSE(window.Design().menuZoomIn.Enabled());
  // A second more with nothing in it: the graph moves on and shows the silence.
  now += 1000 * kMs;
  driver.Advance(kRatesRefreshMs);
  EXPECT_EQ(Series(0).points.back().y, 0);
  driver.Ctrl('u');
  driver.Ctrl('u');
  EXPECT_EQ(window.Zoom(), 0);
  EXPECT_FALSE(window.Design().menuZoomOut.Enabled());
}

TEST_F(RatesWindowTest, SaveAsPngHasTheViewDrawThePlotAndEscCloses) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("pellow-rates-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  driver.AnswerSaveFile((folder / "rates").string());
  driver.Ctrl('s');
  ASSERT_EQ(driver.PicturesDrawn(), std::vector<std::string>{"RatesPlot"});
  EXPECT_EQ(Read(folder / "rates.png"), "RatesPlot");  // what the view drew, whole
  EXPECT_TRUE(driver.DialogsShown().size() == 1 && driver.DialogsShown()[0].isSaveFile);
  std::filesystem::remove_all(folder);

  window.Form().Move(2000, 1000, 8000, 5000);
  driver.Esc();
  EXPECT_FALSE(window.Form().Visible());
  EXPECT_EQ(placement.Of(settings::ToolWindow::Rates).Left, 2000);
}

// A save that cannot be made says why, and one toward a symbolic link in a folder others may
// write follows the rule of every writer: refused, the link and what it names untouched.
TEST_F(RatesWindowTest, AFailedSaveSaysWhyAndAPlantedLinkIsNotFollowed) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("pellow-rates-refused-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder / "shared");
  std::filesystem::permissions(folder / "shared",
                               std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
  {
    std::ofstream victim(folder / "victim");
    victim << "the victim's own bytes";
  }
  std::filesystem::create_symlink(folder / "victim", folder / "shared" / "rates.png");
  struct Case {
    std::filesystem::path path;
    std::string reason;
  };
  for (const Case& c :
       {Case{folder / "missing" / "rates.png", "No such file or directory"},
        Case{folder / "shared" / "rates.png", "a symbolic link in a folder others may write"}}) {
    const std::size_t before = driver.DialogsShown().size();
    driver.AnswerSaveFile(c.path.string());
    driver.Ctrl('s');
    ASSERT_EQ(driver.DialogsShown().size(), before + 2);
    EXPECT_EQ(driver.DialogsShown().back().text,
              "Could Not Save " + c.path.string() + ": " + c.reason + ".");
  }
  EXPECT_EQ(Read(folder / "victim"), "the victim's own bytes");
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "shared" / "rates.png"));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace rateswindow
