// Which windows are cut to their work area and moved onto it: a size larger than the area the
// window lies most on is cut to it, that axis then starting at the area's edge; a place of the
// design is moved wholly onto the area, a place the operator chose stays. And the forms model
// cuts every window as it shows.

#include "platform/forms/work_area_fit.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/forms/headless_driver.h"

namespace forms {
namespace {

constexpr ScreenArea kSmall{0, 0, 12000, 9000};  // 800 x 600 pixels
constexpr ScreenArea kRight{12000, 0, 12000, 9000};

struct FitCase {
  const char* name;
  std::vector<ScreenArea> areas;
  ScreenArea window;
  FitPlace place;
  std::optional<ScreenArea> fitted;  // nothing: it stays
};

void PrintTo(const FitCase& row, std::ostream* out) { *out << row.name; }

class WorkAreaFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(WorkAreaFit, CutsAndMovesAsItsPlaceAllows) {
  const FitCase& row = GetParam();
  const std::optional<ScreenArea> fitted = FittedWindow(row.window, row.areas, row.place);
  ASSERT_EQ(fitted.has_value(), row.fitted.has_value());
  if (fitted) {
    EXPECT_EQ(fitted->left, row.fitted->left);
    EXPECT_EQ(fitted->top, row.fitted->top);
    EXPECT_EQ(fitted->width, row.fitted->width);
    EXPECT_EQ(fitted->height, row.fitted->height);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WorkAreaFit,
    ::testing::Values(
        FitCase{"FitsAndStays", {kSmall}, {600, 600, 6000, 4000}, FitPlace::kMoveOnto, {}},
        FitCase{
            "ChosenPlacePartlyOffStays", {kSmall}, {9000, 6000, 6000, 4000}, FitPlace::kKeep, {}},
        FitCase{"DesignedPlaceMovesOnto",
                {kSmall},
                {2430, 3000, 11400, 6885},
                FitPlace::kMoveOnto,
                ScreenArea{600, 2115, 11400, 6885}},
        FitCase{"TooTallIsCutAndStartsAtTheTop",
                {kSmall},
                {300, 300, 6000, 32767},
                FitPlace::kKeep,
                ScreenArea{300, 0, 6000, 9000}},
        FitCase{"TooLargeBothWays",
                {kSmall},
                {1200, 900, 20000, 16800},
                FitPlace::kMoveOnto,
                ScreenArea{0, 0, 12000, 9000}},
        FitCase{"OnTheAreaItLiesMostOn",
                {kSmall, kRight},
                {20000, 1000, 6000, 12000},
                FitPlace::kKeep,
                ScreenArea{20000, 0, 6000, 9000}},
        FitCase{"OnNoAreaTheNearest",
                {kSmall, kRight},
                {30000, 500, 3000, 3000},
                FitPlace::kMoveOnto,
                ScreenArea{21000, 500, 3000, 3000}},
        FitCase{"NoAreasNoChange", {}, {0, 0, 99999, 99999}, FitPlace::kMoveOnto, {}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(WorkAreaFitOnShow, AWindowLargerThanItsScreenShowsAtTheScreensSize) {
  HeadlessDriver driver;
  driver.SetWorkAreas({kSmall});
  Form& form = driver.System().CreateForm("Tall");
  form.Move(600, 600, 6000, 32767);
  form.Show();
  EXPECT_EQ(form.Top(), 0);
  EXPECT_EQ(form.Height(), 9000);
  EXPECT_EQ(form.Left(), 600) << "the axis that fits keeps its place";
  EXPECT_EQ(form.Width(), 6000);
}

}  // namespace
}  // namespace forms
