// Regional separators, read from real locales compiled into a temporary folder.

#include "platform/text/regional.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/param_name.h"
#include "support/temp_folder.h"

namespace text {
namespace {

TEST(Regional, UsEnglishIsTheFallback) {
  const RegionalSettings us = RegionalSettings::UsEnglish();
  EXPECT_EQ(us.decimalSeparator, ".");
  EXPECT_EQ(us.groupSeparator, ",");
  EXPECT_EQ(us.dateSeparator, "/");
  EXPECT_EQ(us.timeSeparator, ":");
  EXPECT_EQ(RegionalSettings{}, us);
}

class BuiltInLocale : public ::testing::TestWithParam<const char*> {};

TEST_P(BuiltInLocale, GivesUsEnglish) {
  EXPECT_EQ(RegionalSettings::FromLocaleName(GetParam()), RegionalSettings::UsEnglish());
}

INSTANTIATE_TEST_SUITE_P(CPosixAndUnknown, BuiltInLocale,
                         ::testing::Values("C", "POSIX", "C.UTF-8", "xx_NOWHERE.UTF-8"),
                         testing_support::PrintedName());

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct LocaleRow {
  const char* source;  // the locale's definition, as the system's locale sources name it
  RegionalSettings expected;
};

void PrintTo(const LocaleRow& row, std::ostream* out) { *out << row.source; }

class CompiledLocale : public ::testing::TestWithParam<LocaleRow> {
 protected:
  // Compiles the row's locale into the temporary folder; the name to ask for, or nothing when
  // this machine has no locale sources.
  std::optional<std::string> Compile() {
    const std::string name = std::string(GetParam().source) + ".UTF-8";
    const std::string command = "localedef -c -i " + std::string(GetParam().source) +
                                " -f UTF-8 '" + folder_.Path(name) + "' >/dev/null 2>&1";
    (void)std::system(command.c_str());
    if (!std::filesystem::exists(folder_.Path(name) + "/LC_NUMERIC")) return std::nullopt;
    return name;
  }
  testing_support::TempFolder folder_;
};

TEST_P(CompiledLocale, GivesItsSeparatorsInTheCodePage) {
  ASSERT_TRUE(folder_.Created());
  const auto name = Compile();
  if (!name) GTEST_SKIP() << "no locale sources for " << GetParam().source;
  ScopedEnvironment path("LOCPATH", folder_.Path());

  EXPECT_EQ(RegionalSettings::FromLocaleName(*name), GetParam().expected);

  ScopedEnvironment all("LC_ALL", *name);
  EXPECT_EQ(RegionalSettings::FromUserLocale(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CompiledLocale,
    ::testing::Values(
        LocaleRow{"de_DE", {",", ".", ".", ":"}},
        // Digits grouped by a narrow no-break space, which the code page holds as 0xA0.
        LocaleRow{"fr_FR", {",", "\xA0", "/", ":"}},
        // A right single quotation mark between digit groups: 0x92 in the code page.
        LocaleRow{"de_CH", {".", "\x92", ".", ":"}},
        // A time format of "%r" and a date with its month first.
        LocaleRow{"en_US", {".", ",", "/", ":"}},
        // A date format of "%Y-%m-%d".
        LocaleRow{"sv_SE", {",", "\xA0", "-", ":"}}),
    [](const auto& row) { return std::string(row.param.source); });

}  // namespace
}  // namespace text
