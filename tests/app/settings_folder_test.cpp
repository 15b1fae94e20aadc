// Where the settings files live: the choice between the program's own folder, the user's
// configuration folder and a forced one, made with real folders; and an installed copy's folder,
// made on its first save and holding the same bytes a portable copy writes.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "session/app_paths.h"
#include "setup/system_setup_rows.h"
#include "support/program_copy.h"

namespace app {
namespace {

using testing_support::ProgramRun;
using testing_support::TempFolder;
namespace fs = std::filesystem;

// Chooses, creates and saves into settings folders made under temporary roots. The choice tests
// start from the fixture's SettingsSearch, change an input or the files on disk, and compare the
// place and folder that ChooseSettingsFolder returns. PlaceName turns the place into a word, which
// keeps failures readable and lets a child process with fewer rights send its answer back as text.
// The remaining tests call MakeSettingsFolder directly, then drive whole program runs and compare
// the bytes they leave on disk.
const char* PlaceName(session::SettingsPlace place) {
  switch (place) {
    case session::SettingsPlace::Portable:
      return "portable";
    case session::SettingsPlace::Installed:
      return "installed";
    case session::SettingsPlace::Forced:
      return "forced";
  }
  return "?";
}

// A program folder "bin" under a temporary root, with a home, as the choice sees them.
class SettingsFolderTest : public testing::Test {
 protected:
  // Both folders must exist before any choice is made, since the tests look at real directories.
  // The mode set on the root is 0777 without the two write bits, so 0755.
  void SetUp() override {
    ASSERT_TRUE(root_.Created());
    fs::create_directories(Bin());
    fs::create_directories(Home());
    // Open to everyone, so that a user without rights here still sees inside.
    fs::permissions(root_.Path(),
                    fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
  }

  std::string Bin() const { return root_.Path("bin"); }
  std::string Home() const { return root_.Path("home"); }
  // Filled by position, so it depends on the member order of SettingsSearch. As it stands Bin() is
  // not an install folder, and neither a forced folder nor a configuration base is set; each test
  // changes only what it is about.
  session::SettingsSearch Search() const { return {Bin(), {"/usr/bin"}, "", "", Home()}; }
  // The single byte is no valid setting: only the file's presence and name matter to the choice.
  void Put(const std::string& name) { TempFolder::WriteBytes(Bin() + "/" + name, "x"); }

  TempFolder root_;
};

TEST_F(SettingsFolderTest, AWritableFolderOfItsOwnIsPortable) {
  const session::SettingsFolder chosen = session::ChooseSettingsFolder(Search());
  EXPECT_STREQ(PlaceName(chosen.place), "portable");
  EXPECT_EQ(chosen.folder, Bin());
}

TEST_F(SettingsFolderTest, TheInstallFolderIsNotPortableThoughWritable) {
  session::SettingsSearch search = Search();
  // Bin() is second in the list and ends in a slash, so the match must look past the first entry
  // and ignore the trailing slash.
  search.installBinFolders = {"/usr/local/bin", Bin() + "/"};
  const session::SettingsFolder chosen = session::ChooseSettingsFolder(search);
  EXPECT_STREQ(PlaceName(chosen.place), "installed");
  EXPECT_EQ(chosen.folder, Home() + "/.config/pellow");
}

TEST_F(SettingsFolderTest, TheInstallFolderIsRecognisedThroughALink) {
  // The link and Bin() differ as text but are the same directory, so comparing path strings alone
  // would fail here. The link is first the install folder and then, with the roles swapped, the
  // program's folder.
  fs::create_directory_symlink(Bin(), root_.Path("usr-bin"));
  session::SettingsSearch search = Search();
  search.installBinFolders = {root_.Path("usr-bin")};
  EXPECT_STREQ(PlaceName(session::ChooseSettingsFolder(search).place), "installed");
  search.programFolder = root_.Path("usr-bin");
  search.installBinFolders = {Bin()};
  EXPECT_STREQ(PlaceName(session::ChooseSettingsFolder(search).place), "installed");
}

// Runs once for each name in session::kSettingsFileNames, so a name added there is covered without
// a change here.
class FileInInstallFolderTest : public SettingsFolderTest,
                                public testing::WithParamInterface<const char*> {};

TEST_P(FileInInstallFolderTest, KeepsTheCopyPortable) {
  Put(GetParam());
  session::SettingsSearch search = Search();
  // This entry alone would make the copy installed; the one file put beside the program turns the
  // answer back to portable.
  search.installBinFolders = {Bin()};
  const session::SettingsFolder chosen = session::ChooseSettingsFolder(search);
  EXPECT_STREQ(PlaceName(chosen.place), "portable");
  EXPECT_EQ(chosen.folder, Bin());
}

INSTANTIATE_TEST_SUITE_P(EveryFile, FileInInstallFolderTest,
                         testing::ValuesIn(session::kSettingsFileNames),
                         [](const testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           // Test names may not contain a dot, so the extension is cut: SD.dat
                           // gives SD. Two files differing only in extension would clash.
                           return name.substr(0, name.find('.'));
                         });

TEST_F(SettingsFolderTest, AnotherFileInTheInstallFolderDoesNotCount) {
  Put("sd.dat");  // names are exact, in letter case too
  Put("pellow");
  session::SettingsSearch search = Search();
  search.installBinFolders = {Bin()};
  EXPECT_STREQ(PlaceName(session::ChooseSettingsFolder(search).place), "installed");
}

// One row of the configuration base table. The name is more than a label: the test body compares
// it with "NoHome", so renaming that row changes what it tests.
struct BaseCase {
  const char* name;
  const char* xdgConfigHome;  // "HOME" stands for the home folder
  const char* expected;       // below the home folder; "" for the program's folder
};

class ConfigBaseTest : public SettingsFolderTest, public testing::WithParamInterface<BaseCase> {};

TEST_P(ConfigBaseTest, InstalledFilesGoBelowTheConfigurationBase) {
  const BaseCase& c = GetParam();
  session::SettingsSearch search = Search();
  search.installBinFolders = {Bin()};
  // The home folder is known only at run time, hence the marker word in the table. The doubled
  // slash checks joining: home/cfg// must still give home/cfg/pellow.
  search.xdgConfigHome =
      c.xdgConfigHome == std::string("HOME") ? Home() + "/cfg//" : c.xdgConfigHome;
  if (std::string(c.name) == "NoHome") search.home.clear();
  const session::SettingsFolder chosen = session::ChooseSettingsFolder(search);
  // With neither a home nor a configuration base there is nowhere else to go, so the program's own
  // folder is expected even though it is listed as an install folder.
  EXPECT_EQ(chosen.folder, *c.expected == '\0' ? Bin() : Home() + c.expected);
}

INSTANTIATE_TEST_SUITE_P(Bases, ConfigBaseTest,
                         testing::Values(BaseCase{"XdgUnset", "", "/.config/pellow"},
                                         BaseCase{"XdgSet", "HOME", "/cfg/pellow"},
                                         BaseCase{"XdgRelativeIsIgnored", "cfg", "/.config/pellow"},
                                         BaseCase{"NoHome", "", ""}),
                         [](const testing::TestParamInfo<BaseCase>& param) {
                           return std::string(param.param.name);
                         });

TEST_F(SettingsFolderTest, AForcedFolderWinsOverEveryRule) {
  // SD.dat would make the program's folder portable, yet the forced folder must win. That folder
  // is never created, so the choice cannot depend on its existence, and its trailing slash is
  // dropped.
  Put("SD.dat");
  session::SettingsSearch search = Search();
  search.forcedFolder = root_.Path("elsewhere/");
  const session::SettingsFolder chosen = session::ChooseSettingsFolder(search);
  EXPECT_STREQ(PlaceName(chosen.place), "forced");
  EXPECT_EQ(chosen.folder, root_.Path("elsewhere"));
}

// The choice as a user who may not write to the program's folder makes it: root may write
// anywhere, so a root test asks as the unprivileged user "nobody".
std::string ChosenWithoutWriteAccess(const session::SettingsSearch& search) {
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  // Giving up root cannot be undone, so it happens in a child and the test process keeps its
  // rights.
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    // A child that hangs is ended by SIGALRM, which the parent then reports as "child failed".
    alarm(20);
    // Groups go first and the user last: after setuid the process no longer has the right to
    // change its groups.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
      _exit(2);
    const session::SettingsFolder chosen = session::ChooseSettingsFolder(search);
    const std::string line = std::string(PlaceName(chosen.place)) + " " + chosen.folder;
    const bool written = write(out[1], line.data(), line.size()) == ssize_t(line.size());
    // _exit skips exit handlers and the stdio buffers copied from the parent, which could
    // otherwise be written twice. Status 2 means the rights could not be dropped, 3 that the line
    // was not fully written.
    _exit(written ? 0 : 3);
  }
  // The parent's own write end must be closed before reading, or read would never report the end
  // of the pipe.
  close(out[1]);
  std::string line;
  char buffer[512];
  ssize_t count;
  while ((count = read(out[0], buffer, sizeof buffer)) > 0) line.append(buffer, size_t(count));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
  return line;
}

TEST_F(SettingsFolderTest, AFolderTheUserCannotWriteIsNotPortable) {
  // Mode 0555: everyone may read and enter, nobody but root may write.
  fs::permissions(Bin(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
  EXPECT_EQ(ChosenWithoutWriteAccess(Search()), "installed " + Home() + "/.config/pellow");
  // Write permission is needed again to add DS.dat; it is then taken away once more, so the second
  // check shows that a settings file keeps the folder portable even when it cannot be written.
  fs::permissions(Bin(), fs::perms::owner_all);
  Put("DS.dat");
  fs::permissions(Bin(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                             fs::perms::others_exec);
  EXPECT_EQ(ChosenWithoutWriteAccess(Search()), "portable " + Bin());
  fs::permissions(Bin(), fs::perms::owner_all);
}

TEST(MakeSettingsFolderTest, MakesTheMissingFoldersForTheUserAlone) {
  TempFolder root;
  // Two levels are missing, so the parent has to be made as well.
  const std::string folder = root.Path("config/pellow");
  ASSERT_TRUE(session::MakeSettingsFolder(session::AppPaths::ForFolder(folder)));
  struct stat made {};
  ASSERT_EQ(stat(folder.c_str(), &made), 0);
  EXPECT_TRUE(S_ISDIR(made.st_mode));
  EXPECT_EQ(made.st_mode & 0777, 0700u);
  EXPECT_TRUE(session::MakeSettingsFolder(session::AppPaths::ForFolder(folder)));  // already there
  EXPECT_EQ(root.Listing(), "config;");
}

TEST(MakeSettingsFolderTest, AFileInTheWayIsAFailure) {
  TempFolder root;
  // An ordinary file named config stands where the parent directory should be, so pellow cannot be
  // made below it.
  TempFolder::WriteBytes(root.Path("config"), "");
  EXPECT_FALSE(
      session::MakeSettingsFolder(session::AppPaths::ForFolder(root.Path("config/pellow"))));
}

// --- A whole run with its settings in a folder that does not exist yet -----------------------

// The program's windows, the same in every run, then Exit.
void RunAndExit(ProgramRun& run) {
  ASSERT_TRUE(run.program.Start());
  run.Main().Move(1200, 900, 6000, 4800);
  run.program.App().MenuExitConfirm_Click();
}

TEST(InstalledRunTest, StartUpMakesNothingAndExitWritesThePortableBytes) {
  TempFolder portable;
  {
    // The inner block destroys the program before its files are read.
    ProgramRun run(portable.Path());
    RunAndExit(run);
  }
  TempFolder home;
  const std::string folder = home.Path(".config/pellow");
  {
    // The steps of RunAndExit are written out here so that the folder can be inspected between
    // start and exit. The window position must stay the same as there, or the saved bytes could
    // differ.
    ProgramRun run(folder);
    ASSERT_TRUE(run.program.Start());
    EXPECT_EQ(home.Listing(), "");  // nothing made until something is saved
    run.Main().Move(1200, 900, 6000, 4800);
    run.program.App().MenuExitConfirm_Click();
  }
  EXPECT_EQ(TempFolder::ReadBytes(folder + "/KDZui.dat"),
            TempFolder::ReadBytes(portable.Path("KDZui.dat")));
  // Two empty results would also compare equal, so this proves that something was saved.
  EXPECT_FALSE(TempFolder::ReadBytes(folder + "/KDZui.dat").empty());
}

TEST(InstalledRunTest, TheSystemSetupAndTheSetsSaveIntoTheMadeFolder) {
  TempFolder home;
  const std::string folder = home.Path("cfg/pellow");
  ProgramRun run(folder);
  ASSERT_TRUE(run.program.Start());
  run.driver.Alt('S');
  ASSERT_TRUE(run.Editor().Visible());
  // The table row gives the index of the text box, so the test does not fix the box's position
  // itself.
  const auto& row = run.program.Editor().FieldTable()[setup::kRowTxInterval];
  forms::TextBox& interval = run.program.Editor().EditTB()[row.ControlIndex];
  // Bounded at 20 Tabs, so a box that never takes the focus fails the byte check below instead of
  // looping forever.
  for (int step = 0; step < 20 && !interval.HasFocus(); ++step) run.driver.Tab();
  run.driver.Type("250");
  run.driver.Alt('F');
  run.driver.MenuKey('S');
  EXPECT_EQ(TempFolder::ReadBytes(folder + "/SD.dat"), "TXINTERVAL\t 250 \r\n");

  // Removes the folder made by the first save, so the DS.dat save has to make it again while the
  // program is still running.
  fs::remove_all(home.Path("cfg"));
  run.driver.Alt('t');
  run.driver.AnswerInput("one");
  run.driver.Alt('s');
  run.driver.MenuKey('n');
  run.driver.Type("7");
  run.driver.Alt('f');
  run.driver.MenuKey('s');
  run.driver.Esc();
  // The label typed as "one" is stored in capitals, and the number stands between spaces, as in
  // SD.dat.
  EXPECT_EQ(TempFolder::ReadBytes(folder + "/DS.dat"), "LABEL\tONE\r\nDATA\t 7 \r\n");
}

// EX.dat goes through the same preparation as the other files: its folder is made on its save,
// for the user alone, and the bytes are those a portable copy writes.
TEST(InstalledRunTest, TheExtraSettingsSaveIntoTheMadeFolder) {
  TempFolder home;
  const std::string folder = home.Path(".config/pellow");
  ProgramRun run(folder);
  ASSERT_TRUE(run.program.Start());
  EXPECT_FALSE(fs::exists(home.Path(".config")));
  run.program.App().Extra().CaptureAll = true;
  ASSERT_TRUE(run.program.App().SaveExtraSettings().Ok());
  EXPECT_EQ(TempFolder::ReadBytes(folder + "/EX.dat"), "CAPTUREALL\r\n");
  // Compares the permission bits with 0700, masking out any special bits.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
}

}  // namespace
}  // namespace app
