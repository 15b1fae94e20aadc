// The program's own options: the version and the usage are asked for anywhere on the command
// line, exactly spelled; everything else is Qt's and runs the program.

#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

struct OptionsCase {
  const char* name;
  std::vector<const char*> arguments;  // after the program's name
  CommandLineRequest request;
};

class CommandLineTest : public testing::TestWithParam<OptionsCase> {};

TEST_P(CommandLineTest, ReadsTheRequest) {
  std::vector<const char*> argv = {"pellow"};
  argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  EXPECT_EQ(ReadCommandLine(static_cast<int>(argv.size()), argv.data()), GetParam().request);
}

INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineTest,
    testing::Values(
        OptionsCase{"None", {}, CommandLineRequest::Run},
        OptionsCase{"Version", {"--version"}, CommandLineRequest::PrintVersion},
        OptionsCase{"Help", {"--help"}, CommandLineRequest::PrintHelp},
        OptionsCase{"ShortHelp", {"-h"}, CommandLineRequest::PrintHelp},
        OptionsCase{
            "AfterQtOptions", {"-display", ":1", "--version"}, CommandLineRequest::PrintVersion},
        OptionsCase{"FirstWins", {"--help", "--version"}, CommandLineRequest::PrintHelp},
        OptionsCase{"MisspeltIsQts", {"--versions"}, CommandLineRequest::Run},
        OptionsCase{"SingleDashIsQts", {"-version"}, CommandLineRequest::Run}),
    [](const testing::TestParamInfo<OptionsCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace app
