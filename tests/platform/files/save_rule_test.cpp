// The one atomic replace and the rule that no save follows a planted symbolic link, through every
// writer that uses it: a settings file, a saved log and the bare replace. Real files in a fresh
// folder; the folder's owner and mode make it one that others may write, or not.

#include "platform/files/save_rule.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "capture/datagram_log.h"
#include "capture/log_files.h"
#include "platform/files/replacement_file.h"
#include "platform/files/temporary_files.h"
#include "settings/extra_settings.h"
#include "support/temp_folder.h"

namespace files {
namespace {

using testing_support::TempFolder;

constexpr uid_t kOtherUser = 54321;

// The writers under test: each saves something at path and returns its failure text (empty on
// success).
struct Writer {
  std::string name;
  std::function<std::string(const std::string& path)> save;
  // The text of a refused planted link, for the path.
  std::function<std::string(const std::string& path)> refusal;
};

std::string Refusal(const std::string& path) {
  return "Could Not Save " + path + ": a symbolic link in a folder others may write.";
}

std::vector<Writer> Writers() {
  return {
      {"SettingsFile",
       [](const std::string& path) {
         settings::ExtraSettings record;
         record.Echo = true;
         return settings::SaveExtraSettings(path, record).Text();
       },
       Refusal},
      {"LogSave",
       [](const std::string& path) {
         capture::DatagramLog log;
         return capture::SaveCsv(path, log).Text();
       },
       Refusal},
      {"Replace", [](const std::string& path) { return ReplaceFile(path, "new").Text(); },
       [](const std::string&) { return std::string(kPlantedLinkReason); }},
  };
}

// How the folder that holds the link is made: whether others may write it.
struct FolderCase {
  std::string name;
  mode_t mode;
  uid_t owner;  // 0: this user (the tests run as root); else another user's folder
  bool othersMayWrite;
};

class PlantedLinkTest : public testing::TestWithParam<std::tuple<Writer, FolderCase>> {};

TEST_P(PlantedLinkTest, IsNeverFollowedInAFolderOthersMayWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  const auto& [writer, folderCase] = GetParam();
  TempFolder root;
  const std::string shared = root.Path("shared");
  ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
  const std::string victim = root.Path("victim");
  TempFolder::WriteBytes(victim, "the victim's own bytes");
  const std::string link = shared + "/EX.dat";
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  // The link is another user's, as a planted one would be.
  ASSERT_EQ(lchown(link.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(chmod(shared.c_str(), folderCase.mode), 0);
  if (folderCase.owner != 0) {
    ASSERT_EQ(chown(shared.c_str(), folderCase.owner, 0), 0);
  }
  EXPECT_EQ(OthersMayWrite(shared), folderCase.othersMayWrite);

  const std::string failure = writer.save(link);
  struct stat info {};
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link itself stays";
  if (folderCase.othersMayWrite) {
    EXPECT_EQ(failure, writer.refusal(link));
    EXPECT_EQ(TempFolder::ReadBytes(victim), "the victim's own bytes");
  } else {
    EXPECT_EQ(failure, "");
    EXPECT_NE(TempFolder::ReadBytes(victim), "the victim's own bytes") << "followed, as always";
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(shared)) {
    left.push_back(entry.path().filename());
  }
  EXPECT_EQ(left, std::vector<std::string>{"EX.dat"}) << "nothing written beside the link";
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlantedLinkTest,
    testing::Combine(testing::ValuesIn(Writers()),
                     testing::Values(FolderCase{"WorldWritableSticky", 01777, 0, true},
                                     FolderCase{"GroupWritable", 0770, 0, true},
                                     FolderCase{"AnotherUsersFolder", 0755, kOtherUser, true},
                                     FolderCase{"OnlyMine", 0700, 0, false})),
    [](const auto& row) {
      return std::get<0>(row.param).name + "_" + std::get<1>(row.param).name;
    });

TEST(ReplacementFileTest, ATargetSwappedForALinkBeforeTheRenameIsRefused) {
  TempFolder root;
  const std::string shared = root.Path("shared");
  ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string victim = root.Path("victim");
  TempFolder::WriteBytes(victim, "the victim's own bytes");
  const std::string target = shared + "/log.csv";
  TempFolder::WriteBytes(target, "old");
  auto file = ReplacementFile::Create(target);
  ASSERT_TRUE(file.Ok()) << file.Text();
  std::fputs("new", (*file)->Stream());
  // Someone swaps the file for a link between the check and the rename.
  ASSERT_EQ(unlink(target.c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), target.c_str()), 0);
  const result::Result<> committed = (*file)->Commit();
  EXPECT_FALSE(committed.Ok());
  EXPECT_EQ(committed.Text(), kPlantedLinkReason);
  EXPECT_EQ(TempFolder::ReadBytes(victim), "the victim's own bytes");
}

TEST(ReplacementFileTest, AWriteThatFailsIsReportedWithItsOwnReason) {
  // A file size limit makes the kernel refuse a write with EFBIG well inside the stream's
  // buffering: the reason reported is that write's, not a later step's.
  TempFolder folder;
  const std::string path = folder.Path("big.csv");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{10'000, 10'000};
    setrlimit(RLIMIT_FSIZE, &limit);
    const result::Result<> saved = ReplaceFile(path, std::string(100'000, 'x'));
    _exit(saved.Ok() ? 100 : saved.SystemError());
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), EFBIG);
  EXPECT_EQ(folder.Listing(), "") << "nothing of the new file stays";
}

TEST(ReplacementFileTest, AReadOnlyFileIsRefusedAndAFileOfADeadSaveIsClearedAway) {
  TempFolder folder;
  const std::string path = folder.Path("log.csv");
  TempFolder::WriteBytes(path, "keep");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  const result::Result<> refused = ReplaceFile(path, "new");
  EXPECT_EQ(refused.Error().kind, result::FailureKind::kRefused);
  EXPECT_EQ(refused.SystemError(), EACCES);
  EXPECT_EQ(TempFolder::ReadBytes(path), "keep");

  // A save killed before its rename left its new file; no process has that id now.
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  TempFolder::WriteBytes(TemporaryName(path, gone, 0), std::string(1000, 'x'));
  ASSERT_TRUE(ReplaceFile(path, "new").Ok());
  EXPECT_EQ(folder.Listing(), "log.csv;");
  EXPECT_EQ(TempFolder::ReadBytes(path), "new");
}

}  // namespace
}  // namespace files
