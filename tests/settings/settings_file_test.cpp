// Settings files as bytes: reading them line by line, writing lines, and replacing a file whole.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/text/regional.h"
#include "settings/settings_file_reader.h"
#include "settings/settings_file_writer.h"
#include "settings/settings_line.h"
#include "settings/value_conversions.h"
#include "support/param_name.h"
#include "support/temp_folder.h"

namespace settings {
namespace {

using testing_support::TempFolder;

// The first field is the decimal separator: the write table below expects 1234.5 as "1234.5" with
// kUs and as "1234,5" with kGerman.
const text::RegionalSettings kUs = text::RegionalSettings::UsEnglish();
const text::RegionalSettings kGerman{",", ".", ".", ":"};

// Takes the reader by reference so that the caller can go on probing it past the last line. The
// loop has to ask EndOfFile, because an empty string is also what an empty line returns. A file of
// more than 1000 lines would come back cut short and fail the comparison.
std::vector<std::string> AllLines(SettingsFileReader& reader) {
  std::vector<std::string> lines;
  // Bounded: a reader that failed to advance would otherwise never end the test.
  for (int guard = 0; !reader.EndOfFile() && guard < 1000; ++guard) {
    lines.push_back(reader.ReadSettingsLine());
  }
  return lines;
}

struct ReadCase {
  std::string name;
  std::string bytes;
  std::vector<std::string> lines;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase. Without it a failure would show the parameter as a dump of the object's raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadSettingsLineTest : public testing::TestWithParam<ReadCase> {};

// Goes through a real file, so opening and reading are covered together with the splitting.
TEST_P(ReadSettingsLineTest, SplitsTheFileAtCrWithAnOptionalLf) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  const std::string path = folder.Path("lines.dat");
  TempFolder::WriteBytes(path, GetParam().bytes);
  auto reader = SettingsFileReader::Open(path);
  ASSERT_TRUE(reader.has_value());
  EXPECT_EQ(AllLines(*reader), GetParam().lines);
  EXPECT_EQ(reader->ReadSettingsLine(), "");  // past the end: nothing more
  EXPECT_TRUE(reader->EndOfFile());
}

// A CR ends a line and takes at most one LF directly after it; an LF anywhere else is part of the
// text. In "\r\r\n\n" the first CR ends an empty line, the second ends another and takes its LF,
// and the last LF is left as an unterminated line of its own. A terminator at the end of the file
// opens no further line, so "\r\n" gives one line, not two. AnyBytes passes explicit lengths
// because a string built from the bare literal would stop at the zero byte after K.
INSTANTIATE_TEST_SUITE_P(Table, ReadSettingsLineTest,
                         testing::ValuesIn(std::vector<ReadCase>{
                             {"Empty", "", {}},
                             {"OnlyCrLf", "\r\n", {""}},
                             {"OnlyCr", "\r", {""}},
                             {"CrLfLines", "A\r\nB\r\n", {"A", "B"}},
                             {"LastLineWithoutTerminator", "A\r\nB", {"A", "B"}},
                             {"CrAlone", "A\rB\r", {"A", "B"}},
                             {"LfAloneIsACharacter", "A\nB\r\n", {"A\nB"}},
                             {"LfOnlyFile", "A\nB\n", {"A\nB\n"}},
                             {"LfBeforeCr", "A\n\r\nB", {"A\n", "B"}},
                             {"OneLfPerCr", "\r\r\n\n", {"", "", "\n"}},
                             {"EmptyLines", "\r\n\r\nX\r\n", {"", "", "X"}},
                             {"AnyBytes",
                              std::string("K\0\xFF\x80\t\x1A"
                                          "v\r\n",
                                          9),
                              {std::string("K\0\xFF\x80\t\x1Av", 7)}},
                         }),
                         testing_support::PrintedName());

TEST(SettingsFileReader, OpensOnlyARegularFileThatExists) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  EXPECT_FALSE(SettingsFileReader::Open(folder.Path("missing.dat")).has_value());
  EXPECT_FALSE(SettingsFileReader::Open(folder.Path()).has_value());
  std::filesystem::create_symlink(folder.Path("missing.dat"), folder.Path("dangling.dat"));
  EXPECT_FALSE(SettingsFileReader::Open(folder.Path("dangling.dat")).has_value());
  // Nothing ever writes to this pipe. A plain blocking open for reading would wait for a writer
  // and hang the test, so the kind of file has to be found out without such an open.
  ASSERT_EQ(mkfifo(folder.Path("pipe.dat").c_str(), 0600), 0);
  EXPECT_FALSE(SettingsFileReader::Open(folder.Path("pipe.dat")).has_value());  // never blocks
}

TEST(SettingsFileReader, ReadsAFileLargerThanOneBuffer) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  // The line has to come back in one piece however many reads it takes, and the unterminated END
  // shows that the position after it is still right.
  const std::string longLine(100000, 'x');
  TempFolder::WriteBytes(folder.Path("big.dat"), longLine + "\r\nEND");
  auto reader = SettingsFileReader::Open(folder.Path("big.dat"));
  ASSERT_TRUE(reader.has_value());
  EXPECT_EQ(AllLines(*reader), (std::vector<std::string>{longLine, "END"}));
}

// The write is held as a function so that each row can pick its own overload of WriteSettingsLine:
// items alone, or items followed by a 32-bit, 16-bit or floating-point number.
struct WriteCase {
  std::string name;
  std::function<void(SettingsFileWriter&)> write;
  std::string bytes;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriteSettingsLineTest : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteSettingsLineTest, WritesItemsThenCrLf) {
  SettingsFileWriter writer;
  GetParam().write(writer);
  EXPECT_EQ(writer.Content(), GetParam().bytes);
}

// Items are joined with nothing between them, so the tab or "=" is an item itself, and text keeps
// its blanks unchanged. A number gets a blank in front, or the minus sign in that place, and a
// blank behind: 5000 becomes " 5000 " and -5 becomes "-5 ".
INSTANTIATE_TEST_SUITE_P(Table, WriteSettingsLineTest,
                         testing::ValuesIn(std::vector<WriteCase>{
                             {"KeyAlone",
                              [](SettingsFileWriter& w) { w.WriteSettingsLine({"UDPENABLED"}); },
                              "UDPENABLED\r\n"},
                             {"TextValue",
                              [](SettingsFileWriter& w) {
                                w.WriteSettingsLine({"LABEL", "\t", "  My Set "});
                              },
                              "LABEL\t  My Set \r\n"},
                             {"Long",
                              [](SettingsFileWriter& w) {
                                w.WriteSettingsLine({"PORT", "\t"}, int32_t{5000});
                              },
                              "PORT\t 5000 \r\n"},
                             {"NegativeLong",
                              [](SettingsFileWriter& w) {
                                w.WriteSettingsLine({"TXINTERVAL", "\t"}, int32_t{-5});
                              },
                              "TXINTERVAL\t-5 \r\n"},
                             {"NegativeInteger",
                              [](SettingsFileWriter& w) {
                                // The braces with int16_t select the 16-bit overload; a bare -300
                                // would be an int.
                                w.WriteSettingsLine({"SD_EW", "\t"}, int16_t{-300});
                              },
                              "SD_EW\t-300 \r\n"},
                             {"ZeroInteger",
                              [](SettingsFileWriter& w) {
                                w.WriteSettingsLine({"K", "\t"}, int16_t{0});
                              },
                              "K\t 0 \r\n"},
                             {"WholeSingle",
                              [](SettingsFileWriter& w) {
                                w.WriteSettingsLine({"MAINUIH", "\t"}, 3600.0f, kUs);
                              },
                              "MAINUIH\t 3600 \r\n"},
                             {"NegativeSingle",
                              [](SettingsFileWriter& w) {
                                w.WriteSettingsLine({"MAINUIL", "\t"}, -60.0f, kUs);
                              },
                              "MAINUIL\t-60 \r\n"},
                             {"FractionalSingle",
                              [](SettingsFileWriter& w) {
                                w.WriteSettingsLine({"X", "\t"}, 1234.5f, kUs);
                              },
                              "X\t 1234.5 \r\n"},
                             {"RegionalSeparator",
                              [](SettingsFileWriter& w) {
                                w.WriteSettingsLine({"X", "\t"}, 1234.5f, kGerman);
                              },
                              "X\t 1234,5 \r\n"},
                             {"RegionalBelowOne",
                              [](SettingsFileWriter& w) {
                                // The zero before the separator is dropped, so -0.25 is written as
                                // "-,25".
                                w.WriteSettingsLine({"X", "\t"}, -0.25f, kGerman);
                              },
                              "X\t-,25 \r\n"},
                             {"RegionalExponent",
                              [](SettingsFileWriter& w) {
                                // Seven significant digits are kept. 12345678 has eight, so it is
                                // rounded to 1.234568 and written with an exponent, still with the
                                // regional separator.
                                w.WriteSettingsLine({"X", "\t"}, 12345678.0f, kGerman);
                              },
                              "X\t 1,234568E+07 \r\n"},
                             {"Lines",
                              [](SettingsFileWriter& w) {
                                w.WriteSettingsLine({"A"});
                                w.WriteSettingsLine({"B", "=", "c"});
                              },
                              "A\r\nB=c\r\n"},
                         }),
                         testing_support::PrintedName());

// What is written reads back as the same number through the value and the conversion that the
// program uses for it.
TEST(WrittenNumbers, ReadBackAsTheSameNumber) {
  // The extremes matter here: INT32_MIN has no positive counterpart in 32 bits, so a conversion
  // that read the digits first and negated afterwards in that type would overflow.
  for (const int32_t number : {0, 1, -1, 5000, -5, INT32_MAX, INT32_MIN}) {
    SettingsFileWriter writer;
    writer.WriteSettingsLine({"PORT", "\t"}, number);
    // This reader is built straight from the written content, with no file in between.
    SettingsFileReader reader(writer.Content());
    EXPECT_EQ(ValLong(LineValue(reader.ReadSettingsLine())), number);
    EXPECT_TRUE(reader.EndOfFile());
  }
  for (const int16_t number : {int16_t{0}, int16_t{-300}, int16_t{32767}, int16_t{-32768}}) {
    SettingsFileWriter writer;
    writer.WriteSettingsLine({"SD_EW", "\t"}, number);
    SettingsFileReader reader(writer.Content());
    EXPECT_EQ(ValInteger(LineValue(reader.ReadSettingsLine()), kUs), number);
  }
  // Each text is read with the same regional settings it was written with. The numbers are whole
  // and within 16 bits, up to both limits, because ValInteger returns them as integers.
  for (const auto* regional : {&kUs, &kGerman}) {
    for (const float number : {0.0f, 3600.0f, -60.0f, 1995.0f, 32767.0f, -32768.0f}) {
      SettingsFileWriter writer;
      writer.WriteSettingsLine({"MAINUIL", "\t"}, number, *regional);
      SettingsFileReader reader(writer.Content());
      EXPECT_EQ(ValInteger(LineValue(reader.ReadSettingsLine()), *regional), number);
    }
  }
  // ValSingle is given no regional settings, so the text is written with the decimal point of kUs.
  // Seven digits do not identify every float, so the numbers are ones that survive the rounding:
  // 3.402823e38f does, while the largest float, about 3.4028235e38, would come back slightly
  // smaller.
  for (const float number : {0.1f, 1.5f, -0.25f, 1234.567f, 1e7f, 3.402823e38f}) {
    SettingsFileWriter writer;
    writer.WriteSettingsLine({"F", "\t"}, number, kUs);
    SettingsFileReader reader(writer.Content());
    EXPECT_EQ(ValSingle(LineValue(reader.ReadSettingsLine())), number);
  }
}

class CommitTest : public testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test works on a folder that
  // was not created.
  void SetUp() override { ASSERT_TRUE(folder_.Created()); }
  SettingsFileWriter Writer(const std::string& value) {
    SettingsFileWriter writer;
    writer.WriteSettingsLine({"KEY", "\t", value});
    return writer;
  }
  // The mask drops the file type bits and keeps the permissions. info starts zeroed, so a failed
  // stat yields mode 0 and fails the comparison instead of giving a random value.
  static mode_t Mode(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
  }
  TempFolder folder_;
};

TEST_F(CommitTest, CreatesTheFileWithExactlyTheLinesAndNothingBesideIt) {
  const std::string path = folder_.Path("new.dat");
  // A default FileResult stands for success; the failing saves below are recognised by their text.
  EXPECT_EQ(Writer("one").Commit(path), settings::FileResult());
  EXPECT_EQ(TempFolder::ReadBytes(path), "KEY\tone\r\n");
  // Listing gives each name followed by ";", so a temporary file left behind by the save would
  // show up here.
  EXPECT_EQ(folder_.Listing(), "new.dat;");
}

TEST_F(CommitTest, AnEmptyContentLeavesAnEmptyFile) {
  const std::string path = folder_.Path("empty.dat");
  TempFolder::WriteBytes(path, "OLD\r\n");
  // A writer without lines still performs a save: the old content has to go, not stay because
  // there was nothing to write.
  EXPECT_EQ(SettingsFileWriter().Commit(path), settings::FileResult());
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  EXPECT_EQ(TempFolder::ReadBytes(path), "");
}

TEST_F(CommitTest, ReplacesAnExistingFileWholeAndKeepsItsPermissions) {
  const std::string path = folder_.Path("old.dat");
  // The old file is far longer than the new content, so overwriting in place without truncating
  // would leave a visible tail.
  TempFolder::WriteBytes(path, std::string(50000, 'o') + "\r\n");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  EXPECT_EQ(Writer("two").Commit(path), settings::FileResult());
  EXPECT_EQ(TempFolder::ReadBytes(path), "KEY\ttwo\r\n");
  // The save puts a new file in the old one's place by renaming, so the old mode survives only if
  // it is carried over to the new file.
  EXPECT_EQ(Mode(path), 0640u);
  EXPECT_EQ(folder_.Listing(), "old.dat;");
}

TEST_F(CommitTest, WritesThroughASymbolicLink) {
  std::filesystem::create_directory(folder_.Path("real"));
  const std::string target = folder_.Path("real/target.dat");
  TempFolder::WriteBytes(target, "OLD\r\n");
  // Renaming onto the link's own path would replace the link with a regular file and leave the
  // target old. The checks below cover both: the link is still a link, and the target has the new
  // bytes.
  std::filesystem::create_symlink(target, folder_.Path("link.dat"));
  EXPECT_EQ(Writer("three").Commit(folder_.Path("link.dat")), settings::FileResult());
  EXPECT_TRUE(std::filesystem::is_symlink(folder_.Path("link.dat")));
  EXPECT_EQ(TempFolder::ReadBytes(target), "KEY\tthree\r\n");
  EXPECT_EQ(folder_.Listing(), "link.dat;real;");
}

TEST_F(CommitTest, AMissingFolderFailsAndCreatesNothing) {
  const std::string path = folder_.Path("absent/file.dat");
  EXPECT_EQ(Writer("x").Commit(path).Text(), "Could Not Save " + path + ".");
  EXPECT_EQ(folder_.Listing(), "");
}

TEST_F(CommitTest, AFolderUnderTheNameIsLeftAsItIs) {
  const std::string path = folder_.Path("taken.dat");
  std::filesystem::create_directory(path);
  // The file inside makes the folder non-empty and shows that its content survives the failed
  // save.
  TempFolder::WriteBytes(path + "/inside", "keep");
  EXPECT_EQ(Writer("x").Commit(path).Text(), "Could Not Save " + path + ".");
  EXPECT_EQ(TempFolder::ReadBytes(path + "/inside"), "keep");
  EXPECT_EQ(folder_.Listing(), "taken.dat;");
}

TEST_F(CommitTest, AReadOnlyFileIsNotReplaced) {
  const std::string path = folder_.Path("locked.dat");
  TempFolder::WriteBytes(path, "OLD\r\n");
  // Renaming over a file needs write permission on the folder, not on the file, so a rename alone
  // would succeed here. The refusal has to come from looking at the file itself.
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  EXPECT_EQ(Writer("x").Commit(path).Text(), "Could Not Save " + path + ".");
  EXPECT_EQ(TempFolder::ReadBytes(path), "OLD\r\n");
  EXPECT_EQ(folder_.Listing(), "locked.dat;");
}

// A file size limit cuts the write short the way a full disk does.
TEST_F(CommitTest, AWriteCutShortKeepsTheOldFile) {
  const std::string path = folder_.Path("full.dat");
  TempFolder::WriteBytes(path, "OLD\r\n");
  const SettingsFileWriter writer = Writer(std::string(100000, 'x'));
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again afterwards. 4096 bytes are well below the 100006 that the writer holds.
  small.rlim_cur = 4096;
  // Crossing the limit raises SIGXFSZ, which ends the process by default. With the signal ignored,
  // the write returns an error that Commit can report.
  const auto handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const FileResult result = writer.Commit(path);
  // Limit and signal handling apply to the whole process, so both are put back before any check
  // can write output or end the test.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, handler);
  EXPECT_EQ(result.Text(), "Could Not Save " + path + ".");
  EXPECT_EQ(TempFolder::ReadBytes(path), "OLD\r\n");
  EXPECT_EQ(folder_.Listing(), "full.dat;");
}

TEST_F(CommitTest, AReadOnlyFolderKeepsTheOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser writes into read-only folders";
  const std::string path = folder_.Path("kept.dat");
  TempFolder::WriteBytes(path, "OLD\r\n");
  // Without write permission on the folder no new file can be created in it, although the old file
  // itself is still writable.
  ASSERT_EQ(chmod(folder_.Path().c_str(), 0555), 0);
  EXPECT_EQ(Writer("x").Commit(path).Text(), "Could Not Save " + path + ".");
  // Restored before the remaining checks so that the folder can be emptied and removed again. The
  // check above is an EXPECT, not an ASSERT, so this line runs even when it fails.
  chmod(folder_.Path().c_str(), 0755);
  EXPECT_EQ(TempFolder::ReadBytes(path), "OLD\r\n");
  EXPECT_EQ(folder_.Listing(), "kept.dat;");
}

// A copy of the program killed between writing its new file and renaming it leaves the file; the
// next save beside it clears it away.
TEST_F(CommitTest, ASaveClearsAwayTheNewFileOfAKilledSave) {
  const std::string path = folder_.Path("SD.dat");
  TempFolder::WriteBytes(path, "OLD\r\n");
  // Process 1 runs, but is no copy of this program: its id was the writer's once.
  TempFolder::WriteBytes(folder_.Path("SD.dat.new1_0"), std::string(100000, 'n'));
  EXPECT_EQ(Writer("x").Commit(path), settings::FileResult());
  EXPECT_EQ(TempFolder::ReadBytes(path), "KEY\tx\r\n");
  EXPECT_EQ(folder_.Listing(), "SD.dat;");
}

// A process of this program that waits until the test lets it end: a second copy mid-save.
class RunningCopy {
 public:
  RunningCopy() {
    // After a failed pipe or fork, pid_ stays at or becomes -1, which the test rejects before
    // using the id.
    if (pipe(fds_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // The child has to drop its own copy of the write end, or its read would never reach the end
      // of the pipe.
      close(fds_[1]);
      char byte;
      // Ends when the test closes its end, or when the test itself ends.
      while (read(fds_[0], &byte, 1) < 0 && errno == EINTR) {
      }
      // _exit skips destructors, exit handlers and the flushing of buffered output, all of which
      // belong to the test process the child was copied from.
      _exit(0);
    }
    close(fds_[0]);
  }
  ~RunningCopy() { End(); }
  // A copied object would close the same descriptor and wait for the same child a second time.
  RunningCopy(const RunningCopy&) = delete;
  RunningCopy& operator=(const RunningCopy&) = delete;

  pid_t Pid() const { return pid_; }
  // Lets the process end and waits for it; its id then names no process.
  void End() {
    // The first condition keeps -1 from reaching waitpid, where it would mean any child. The
    // second makes the destructor harmless after an explicit End.
    if (pid_ <= 0 || ended_) return;
    close(fds_[1]);
    // A child that has exited keeps its id until it is waited for, so without this call the id
    // would still look taken.
    waitpid(pid_, nullptr, 0);
    ended_ = true;
  }

 private:
  int fds_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool ended_ = false;
};

TEST_F(CommitTest, OnlyNewFilesOfGoneWritersAreClearedAway) {
  const std::string path = folder_.Path("SD.dat");
  RunningCopy running;
  RunningCopy ended;
  ASSERT_GT(running.Pid(), 0);
  ASSERT_GT(ended.Pid(), 0);
  // Ended before the save, so its id is a genuine one that no longer names a process, and before
  // running, which was created first.
  ended.End();
  // A leftover is named after the saved file, then ".new", the writer's process id, "_" and a
  // number.
  const std::string runningName = "SD.dat.new" + std::to_string(running.Pid()) + "_0";
  const std::string ownName = "SD.dat.new" + std::to_string(getpid()) + "_5";
  const std::vector<std::string> stale = {
      "SD.dat.new1_0", "SD.dat.new" + std::to_string(ended.Pid()) + "_0",
      "SD.dat.new4194305_3",  // above the largest process id the system gives
  };
  // The first two names are well formed but their writers are alive: the running copy and the test
  // process itself. The others miss the form for SD.dat in one way each, such as another file's
  // name, a missing part, a leading zero, a sign, a zero id, extra text or an id too large for 32
  // bits. A lenient number parser would read "01" or "+1" as process 1 and delete the file.
  const std::vector<std::string> kept = {
      runningName,      ownName,           "KDZui.dat.new1_0",
      "XSD.dat.new1_0", "SD.dat.new",      "SD.dat.new1",
      "SD.dat.new1_",   "SD.dat.new_0",    "SD.dat.new01_0",
      "SD.dat.new1_00", "SD.dat.new-1_0",  "SD.dat.new+1_0",
      "SD.dat.new0_0",  "SD.dat.new1_0.x", "SD.dat.new1_0_1",
      "SD.dat.old1_0",  "SD.dat.new1x_0",  "SD.dat.new99999999999_0",
  };
  for (const auto& name : stale) TempFolder::WriteBytes(folder_.Path(name), "stale");
  for (const auto& name : kept) TempFolder::WriteBytes(folder_.Path(name), "kept");
  // Only regular files are cleared away: not a folder, not a link, nor what it points to.
  std::filesystem::create_directory(folder_.Path("SD.dat.new4194305_1"));
  TempFolder::WriteBytes(folder_.Path("precious"), "kept");
  std::filesystem::create_symlink(folder_.Path("precious"), folder_.Path("SD.dat.new4194305_2"));

  EXPECT_EQ(Writer("x").Commit(path), settings::FileResult());
  // What should remain is every kept name plus the saved file, the folder, the link and its
  // target. The list is sorted because it is compared with Listing as one string.
  std::vector<std::string> expected = kept;
  for (const char* name : {"SD.dat", "SD.dat.new4194305_1", "SD.dat.new4194305_2", "precious"})
    expected.push_back(name);
  std::sort(expected.begin(), expected.end());
  std::string listing;
  for (const auto& name : expected) listing += name + ";";
  EXPECT_EQ(folder_.Listing(), listing);
  for (const auto& name : kept) EXPECT_EQ(TempFolder::ReadBytes(folder_.Path(name)), "kept");
  EXPECT_EQ(TempFolder::ReadBytes(folder_.Path("precious")), "kept");

  // Once the copy has ended, its file is left over too.
  running.End();
  EXPECT_EQ(Writer("y").Commit(path), settings::FileResult());
  EXPECT_FALSE(std::filesystem::exists(folder_.Path(runningName)));
  // The test process is still running, so the file carrying its id stays even in the second save.
  EXPECT_TRUE(std::filesystem::exists(folder_.Path(ownName)));
}

}  // namespace
}  // namespace settings
