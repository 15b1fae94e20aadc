#include "platform/parts/part_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "capture/pcap_part.h"
#include "support/temp_folder.h"

namespace {

using parts::PartLoader;
using parts::PartSpec;
using testing_support::TempFolder;

// The folder the build puts the programs, the tests and the parts in.
std::string BuildBin() { return parts::ProgramPartFolders().front(); }

TEST(PartLoader, LoadsAPartBesideTheProgramOnceForEveryUser) {
  std::string failure = "unchanged";
  const auto* first =
      parts::ProgramParts().Load<capture::PcapFunctions>(capture::kPcapPart, failure);
  ASSERT_NE(first, nullptr) << failure;
  EXPECT_EQ(failure, "");
  EXPECT_NE(first->openDead, nullptr);
  EXPECT_NE(first->nextPacket, nullptr);
  EXPECT_EQ(capture::LoadPcap(failure), first) << "every user shares the one loaded part";
  pcap_t* pcap = first->openDead(DLT_RAW, 65535);
  ASSERT_NE(pcap, nullptr);
  EXPECT_EQ(first->linkType(pcap), DLT_RAW);
  first->close(pcap);
}

TEST(PartLoader, FindsAnInstalledPartUnderThePackagesLibraryFolder) {
  const std::vector<std::string> folders = parts::ProgramPartFolders();
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_TRUE(folders[1].starts_with(folders[0] + "/../lib/")) << folders[1];
  EXPECT_TRUE(folders[1].ends_with("/pellow")) << folders[1];
}

struct FailureCase {
  const char* name;
  // Prepares the folder the loader is given; returns the part's description.
  PartSpec (*prepare)(const TempFolder& folder);
  // The text the operator is given, with FOLDER for the folder.
  std::string expected;
};

PartSpec Pcap(const TempFolder&) { return capture::kPcapPart; }

PartSpec PcapCopy(const TempFolder& folder, std::filesystem::perms mode) {
  const std::string copy = folder.Path("pellow-pcap.so");
  std::filesystem::copy_file(BuildBin() + "/pellow-pcap.so", copy);
  std::filesystem::permissions(copy, mode);
  return capture::kPcapPart;
}

const FailureCase kFailures[] = {
    {"EmptyFolder", Pcap, "The capture file needs pellow-pcap.so, which is not in FOLDER."},
    {"LibraryMissing",
     [](const TempFolder& folder) {
       PartSpec part = PcapCopy(folder, std::filesystem::perms(0755));
       part.library = "libpellowabsent";
       part.soname = "libpellowabsent.so.7";
       part.package = "libpellowabsent7";
       return part;
     },
     "The capture file needs libpellowabsent (package libpellowabsent7), which is not installed."},
    {"AnotherVersion",
     [](const TempFolder& folder) {
       PartSpec part = PcapCopy(folder, std::filesystem::perms(0755));
       part.version = 99;
       return part;
     },
     "The capture file needs FOLDER/pellow-pcap.so, which is of another version than the "
     "program."},
    {"WritableByOthers",
     [](const TempFolder& folder) { return PcapCopy(folder, std::filesystem::perms(0777)); },
     "The capture file needs FOLDER/pellow-pcap.so, which other users may change, so it is not "
     "loaded."},
};

class PartFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(PartFailure, GivesTheOperatorOneClearTextAndNoPart) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  const PartSpec part = GetParam().prepare(folder);
  PartLoader loader({folder.Path()});
  std::string failure;
  EXPECT_EQ(loader.Load(part, failure), nullptr);
  std::string expected = GetParam().expected;
  for (std::size_t at; (at = expected.find("FOLDER")) != std::string::npos;) {
    expected.replace(at, 6, folder.Path());
  }
  EXPECT_EQ(failure, expected);
  // Asked again, the loader gives the same answer without trying again.
  std::string again;
  EXPECT_EQ(loader.Load(part, again), nullptr);
  EXPECT_EQ(again, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PartFailure, testing::ValuesIn(kFailures),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(PartLoader, LoadsACopyOfAPartFromAFolderOnlyItsOwnerMayChange) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  const PartSpec part = PcapCopy(folder, std::filesystem::perms(0755));
  PartLoader loader({folder.Path() + "/none", folder.Path()});
  std::string failure;
  const auto* functions = loader.Load<capture::PcapFunctions>(part, failure);
  ASSERT_NE(functions, nullptr) << failure;
  EXPECT_NE(functions->dump, nullptr);
}

}  // namespace
