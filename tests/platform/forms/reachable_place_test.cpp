// Which places keep a window within reach: one that leaves at least 40 pixels of its title bar on
// a screen stands, partly off screen included; any other moves onto the nearest screen. And the
// forms model applies it to every window as it shows, never to one already on screen.

#include "platform/forms/reachable_place.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/forms/headless_driver.h"

namespace forms {
namespace {

// Places are in twips, 15 to a pixel, so one pixel short of the 600 limit is 585.
constexpr Twips kPixel = 15;
constexpr Twips kTitle = 360;                                      // the frame above the client
constexpr Twips kLeastShown = 40 * kPixel;                         // 600
constexpr ScreenArea kScreen{0, 0, 1280 * kPixel, 1024 * kPixel};  // 19200 x 15360
// Starts where kScreen ends, so the two together span 0 to 38400 without a gap.
constexpr ScreenArea kRightScreen{19200, 0, 19200, 15360};

struct PlaceCase {
  const char* name;
  // The visible title is added up over the screens: a window from 9300 to 12300 shows 300 on a
  // screen ending at 9600 and 300 on one starting at 12000, which makes the 600 needed. Screens
  // that cover the same area count once, so 400 shown on two mirrored screens stays 400 and the
  // window moves. With an empty list nothing moves.
  std::vector<ScreenArea> screens;
  // Left, top, width and height, in that order.
  ScreenArea window;
  // Height of the title bar; its middle has to be on a screen. With 360, a top of -180 puts the
  // middle at 0 and the window stays, while -195 puts it at -15 and it moves. With 0 there is no
  // frame and the window's top row is judged instead.
  Twips title;
  // Only a left and a top, since a move never changes the size.
  std::optional<Place> moved;  // nothing: it stays
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name when it fails, in
// place of the raw bytes of the struct.
void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

class ReachablePlaceTest : public ::testing::TestWithParam<PlaceCase> {};

// A move corrects each axis by itself and as little as it can: left 585 - 5985 = -5400 becomes 0
// while top 3000 stands, and a top of 15360 becomes 15360 - 5970 = 9390, so that the whole window
// fits. A window larger than the screen cannot fit and takes the screen's top left corner.
TEST_P(ReachablePlaceTest, MovesOnlyAWindowWhoseTitleBarIsOutOfReach) {
  const PlaceCase& c = GetParam();
  EXPECT_EQ(ReachablePlace(c.window, c.title, c.screens, kLeastShown), c.moved);
}

INSTANTIATE_TEST_SUITE_P(
    Places, ReachablePlaceTest,
    ::testing::Values(
        PlaceCase{"OnScreen", {kScreen}, {1995, 1890, 5985, 5970}, kTitle, std::nullopt},
        PlaceCase{
            "ALittleLeftOfTheScreen", {kScreen}, {-60, 1890, 5985, 5970}, kTitle, std::nullopt},
        PlaceCase{"FarLeftAndAbove", {kScreen}, {-30000, -30000, 5985, 5970}, kTitle, Place{0, 0}},
        PlaceCase{"FortyPixelsOfTitleOnTheLeftEdge",
                  {kScreen},
                  {600 - 5985, 3000, 5985, 5970},
                  kTitle,
                  std::nullopt},
        PlaceCase{"ThirtyNinePixelsOnTheLeftEdge",
                  {kScreen},
                  {585 - 5985, 3000, 5985, 5970},
                  kTitle,
                  Place{0, 3000}},
        PlaceCase{"FortyPixelsOnTheRightEdge",
                  {kScreen},
                  {19200 - 600, 3000, 5985, 5970},
                  kTitle,
                  std::nullopt},
        PlaceCase{"ThirtyNinePixelsOnTheRightEdge",
                  {kScreen},
                  {19200 - 585, 3000, 5985, 5970},
                  kTitle,
                  Place{19200 - 5985, 3000}},
        PlaceCase{"TitleBarsMiddleJustOnTheTop",
                  {kScreen},
                  {3000, -180, 5985, 5970},
                  kTitle,
                  std::nullopt},
        PlaceCase{"TitleBarsMiddleAboveTheTop",
                  {kScreen},
                  {3000, -195, 5985, 5970},
                  kTitle,
                  Place{3000, 0}},
        PlaceCase{"BelowTheScreen",
                  {kScreen},
                  {3000, 15360, 5985, 5970},
                  kTitle,
                  Place{3000, 15360 - 5970}},
        PlaceCase{"OnAScreenThatIsGone",
                  {kScreen},
                  {25000, 2000, 5985, 5970},
                  kTitle,
                  Place{19200 - 5985, 2000}},
        PlaceCase{"OnTheSecondScreen",
                  {kScreen, kRightScreen},
                  {25000, 2000, 5985, 5970},
                  kTitle,
                  std::nullopt},
        PlaceCase{"PastTheSecondScreenGoesToIt",
                  {kScreen, kRightScreen},
                  {50000, 2000, 5985, 5970},
                  kTitle,
                  Place{38400 - 5985, 2000}},
        PlaceCase{"PiecesOnTwoScreensAddUp",
                  {{0, 0, 9600, 15360}, {12000, 0, 9600, 15360}},
                  {9300, 3000, 3000, 3000},
                  kTitle,
                  std::nullopt},
        PlaceCase{"MirroredScreensCountOnce",
                  {kScreen, kScreen},
                  {400 - 5985, 3000, 5985, 5970},
                  kTitle,
                  Place{0, 3000}},
        PlaceCase{"LargerThanTheScreenTakesItsCorner",
                  {kScreen},
                  {-30000, -30000, 30000, 20000},
                  kTitle,
                  Place{0, 0}},
        PlaceCase{"AWorkAreaBelowAPanel",
                  {{0, 450, 19200, 14910}},
                  {3000, 0, 5985, 5970},
                  kTitle,
                  Place{3000, 450}},
        PlaceCase{"NoFrameCountsTheTopRow", {kScreen}, {3000, -15, 5985, 5970}, 0, Place{3000, 0}},
        PlaceCase{"NoFrameAtTheTop", {kScreen}, {3000, 0, 5985, 5970}, 0, std::nullopt},
        PlaceCase{"NoScreensMoveNothing", {}, {-30000, -30000, 5985, 5970}, kTitle, std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

// --- The forms model -----------------------------------------------------------------------------

TEST(WithinReach, AWindowOutOfReachMovesOnscreenAsItShows) {
  HeadlessDriver driver;
  Form& form = driver.System().CreateForm("F");
  form.Move(-30000, -30000, 6000, 4500);
  form.Show();
  EXPECT_EQ(form.Left(), 0);
  EXPECT_EQ(form.Top(), 0);
  EXPECT_EQ(form.Width(), 6000);
  EXPECT_EQ(form.Height(), 4500);
}

TEST(WithinReach, APlaceWithinReachStandsPartlyOffScreen) {
  HeadlessDriver driver;
  Form& form = driver.System().CreateForm("F");
  // Only 60 of the 6000 twips lie past the left edge. A rule that pulled every partly hidden
  // window fully onto the screen would give 0, 0 here.
  form.Move(-60, -100, 6000, 4500);
  form.Show();
  EXPECT_EQ(form.Left(), -60);
  EXPECT_EQ(form.Top(), -100);
}

TEST(WithinReach, AShownWindowIsLeftWhereItWasPutUntilItShowsAgain) {
  HeadlessDriver driver;
  Form& form = driver.System().CreateForm("F");
  form.Show();
  form.Move(-30000, 2000, 6000, 4500);  // the operator's drag, or the program's own move
  form.Show();                          // already shown: nothing moves
  EXPECT_EQ(form.Left(), -30000);
  // Hiding makes the next Show a real one, so the place is checked again. Only the left is out of
  // range: -30000 becomes 0 and the top stays 2000.
  form.Hide();
  form.Show();
  EXPECT_EQ(form.Left(), 0);
  EXPECT_EQ(form.Top(), 2000);
}

TEST(WithinReach, TheScreensAreAskedEachTime) {
  HeadlessDriver driver;
  Form& form = driver.System().CreateForm("F");
  driver.SetWorkAreas({kScreen, kRightScreen});
  form.Move(25000, 2000, 6000, 4500);
  form.Show();
  EXPECT_EQ(form.Left(), 25000) << "on the second screen";
  form.Hide();
  // The form has to be hidden before it can be moved, as a shown one is left alone. Its left of
  // 25000 now lies past the remaining screen's right edge at 19200, so it ends at 19200 - 6000 =
  // 13200.
  driver.SetWorkAreas({kScreen});  // the second screen is gone
  form.Show();
  EXPECT_EQ(form.Left(), 19200 - 6000);
}

}  // namespace
}  // namespace forms
