// The rate graph on the headless driver: datagrams and bits a second in and out by the second,
// by the tenth zoomed in, following the history as it grows, saved as PNG through the view, Esc
// and its place remembered.

#include "rateswindow/rates_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "capture/log_fixture.h"
#include "platform/forms/headless_driver.h"

namespace rateswindow {
namespace {

using capture::testing_rows::Incoming;
using capture::testing_rows::Outgoing;

constexpr std::int64_t kMs = 1'000'000;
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
  ASSERT_EQ(driver.PicturesSaved().size(), 1u);
  EXPECT_EQ(driver.PicturesSaved()[0].first, "RatesPlot");
  EXPECT_EQ(driver.PicturesSaved()[0].second, (folder / "rates.png").string());
  EXPECT_TRUE(std::filesystem::exists(folder / "rates.png"));
  std::filesystem::remove_all(folder);

  window.Form().Move(2000, 1000, 8000, 5000);
  driver.Esc();
  EXPECT_FALSE(window.Form().Visible());
  EXPECT_EQ(placement.Of(settings::ToolWindow::Rates).Left, 2000);
}

}  // namespace
}  // namespace rateswindow
