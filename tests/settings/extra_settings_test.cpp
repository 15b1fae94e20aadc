// EX.dat: defaults without a file, the keys it knows, other keys kept through a save, saving
// what was loaded as a fixed point, and saves and loads that fail.

#include "settings/extra_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace settings {

// Runs loading and saving of EX.dat against real files in a temporary folder. The load tests write
// bytes, load them into a record and compare its fields. The save tests compare the bytes written
// and mostly load them back to show that nothing was lost. Tables cover the line forms, the bounds
// of LOGMB and the fixed point, and single tests cover the other keys and the failures. This
// printer stands outside the unnamed namespace because GoogleTest finds it by the namespace of
// ExtraSettings.
void PrintTo(const ExtraSettings& r, std::ostream* os) {
  *os << "{CaptureAll " << r.CaptureAll << ", LogRows " << r.LogRows << ", Echo " << r.Echo
      << ", LinkRate " << r.LinkRate << ", LinkSize " << r.LinkSize << ", LinkCount " << r.LinkCount
      << ", LinkTimeoutMs " << r.LinkTimeoutMs << ", " << r.OtherLines.size() << " other lines}";
}

namespace {

using testing_support::TempFolder;

// One row of the load table: the bytes of the file and what the record must hold afterwards. The
// name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct LoadCase {
  std::string name;
  std::string bytes;
  bool captureAll;
  std::int32_t logRows;
  std::vector<std::string> otherLines;
};

// Shows a row by its name, so that a failure message doesn't dump the raw file bytes.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadExtraSettingsTest : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadExtraSettingsTest, SetsWhatTheLinesSay) {
  TempFolder folder;
  const std::string path = folder.Path("EX.dat");
  TempFolder::WriteBytes(path, GetParam().bytes);
  ExtraSettings record;
  // The record starts with values that a load has to clear. A row expecting false and no other
  // lines passes only if loading resets the record first instead of adding to it.
  record.CaptureAll = true;
  record.OtherLines = {"stale"};
  EXPECT_EQ(LoadExtraSettings(path, record), FileResult());
  EXPECT_EQ(record.CaptureAll, GetParam().captureAll);
  EXPECT_EQ(record.LogRows, GetParam().logRows);
  EXPECT_EQ(record.OtherLines, GetParam().otherLines);
}

// A flag counts as set by its key's presence, so a value of 0 still gives true. In the row with
// BCAST, the two unknown lines go to OtherLines in file order and without their line ends, while
// LOGROWS between the data and the end is taken out and read as 3000. The row with the equals sign
// also shows that the last line needs no line end.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadExtraSettingsTest,
    testing::ValuesIn(std::vector<LoadCase>{
        {"EmptyFileGivesTheDefaults", "", false, 100'000, {}},
        {"FlagByItsKeyAlone", "CAPTUREALL\r\n", true, 100'000, {}},
        {"FlagWhateverItsValue", "capturealL\t0\r\n", true, 100'000, {}},
        {"NumberAfterAnySeparator", "LOGROWS\t 5000 \r\n", false, 5000, {}},
        {"NumberAfterAnEqualsSign", "logrows=250000", false, 250'000, {}},
        {"LastLineOfAKeyWins", "LOGROWS\t1\r\nLOGROWS\t2000\r\n", false, 2000, {}},
        {"OtherKeysKeptAsTheyStand",
         "BCAST\r\nFUTUREGROUP\t239.1.1.1\r\nLOGROWS\t3000\r\n",
         false,
         3000,
         {"BCAST", "FUTUREGROUP\t239.1.1.1"}},
        {"EmptyLinesDropped", "\r\n\r\nCAPTUREALL\r\n\r\n", true, 100'000, {}},
    }),
    [](const testing::TestParamInfo<LoadCase>& row) { return row.param.name; });

TEST(ExtraSettingsFileTest, NoFileGivesTheDefaults) {
  TempFolder folder;
  ExtraSettings record;
  // A value other than the default, so the test fails if a missing file leaves the record as it
  // was.
  record.LogRows = 7;
  EXPECT_EQ(LoadExtraSettings(folder.Path("EX.dat"), record), FileResult());
  EXPECT_EQ(record, ExtraSettings{});
}

// A value at its default is left out of the file. Loading the empty content gives the defaults
// again, as the first row of the load table shows.
TEST(ExtraSettingsFileTest, TheDefaultsWriteNoLine) {
  TempFolder folder;
  const std::string path = folder.Path("EX.dat");
  EXPECT_EQ(SaveExtraSettings(path, ExtraSettings{}), FileResult());
  EXPECT_EQ(TempFolder::ReadBytes(path), "");
}

TEST(ExtraSettingsFileTest, TheBytesOfASave) {
  TempFolder folder;
  const std::string path = folder.Path("EX.dat");
  ExtraSettings record;
  record.CaptureAll = true;
  record.LogRows = 1'000'000;
  record.OtherLines = {"BCAST", "FUTURETTL\t 4 "};
  EXPECT_EQ(SaveExtraSettings(path, record), FileResult());
  // A flag is its key alone. A number that isn't negative has a blank where the sign would stand
  // and another blank after it. Other lines come last and unchanged, so the blanks in the
  // FUTURETTL line are the ones set above.
  EXPECT_EQ(TempFolder::ReadBytes(path),
            "CAPTUREALL\r\nLOGROWS\t 1000000 \r\nBCAST\r\nFUTURETTL\t 4 \r\n");
  ExtraSettings back;
  EXPECT_EQ(LoadExtraSettings(path, back), FileResult());
  EXPECT_EQ(back, record);
}

TEST(ExtraSettingsFileTest, TheEchoFlagAndTheLinkTestsProbesInTheirLines) {
  TempFolder folder;
  const std::string path = folder.Path("EX.dat");
  ExtraSettings record;
  record.Echo = true;
  // One half is written as .5, without a zero before the point.
  record.LinkRate = 0.5;
  record.LinkSize = 1200;
  // Too large for 32 bits, so the count must keep its full width both in the record and through
  // the file.
  record.LinkCount = 5'000'000'000;
  record.LinkTimeoutMs = 250;
  EXPECT_EQ(SaveExtraSettings(path, record), FileResult());
  EXPECT_EQ(TempFolder::ReadBytes(path),
            "ECHO\r\nLTRATE\t .5 \r\nLTSIZE\t 1200 \r\nLTCOUNT\t 5000000000 \r\n"
            "LTTIMEOUT\t 250 \r\n");
  ExtraSettings back;
  EXPECT_EQ(LoadExtraSettings(path, back), FileResult());
  EXPECT_EQ(back, record);
  // This load goes into the record filled above. The count was 5000000000 there, so the 0 expected
  // below can't be a leftover.
  TempFolder::WriteBytes(path, "ltrate=2500.25\r\nLTCOUNT\tmany\r\n");
  EXPECT_EQ(LoadExtraSettings(path, back), FileResult());
  EXPECT_EQ(back.LinkRate, 2500.25);
  EXPECT_EQ(back.LinkCount, 0) << "a value that does not read is 0";
}

TEST(ExtraSettingsFileTest, StampProbesAndTheReflectorRoleInTheirLines) {
  TempFolder folder;
  const std::string path = folder.Path("EX.dat");
  ExtraSettings record;
  // A text value follows the tab directly, without the blanks that a number gets.
  record.LinkProbe = "STAMP";
  record.LinkStateless = true;
  record.StampReflect = true;
  EXPECT_EQ(SaveExtraSettings(path, record), FileResult());
  EXPECT_EQ(TempFolder::ReadBytes(path), "LTPROBE\tSTAMP\r\nLTSTATELESS\r\nSTAMPREFLECT\r\n");
  ExtraSettings back;
  EXPECT_EQ(LoadExtraSettings(path, back), FileResult());
  EXPECT_EQ(back, record);
  // Pellow's own probes write nothing of STAMP.
  EXPECT_EQ(SaveExtraSettings(path, ExtraSettings{}), FileResult());
  // The save replaces the content: the three STAMP lines written before are gone.
  EXPECT_EQ(TempFolder::ReadBytes(path), "");
}

TEST(ExtraSettingsFileTest, TheProbesDscpOnlyWhenNotZeroAndWithinItsRange) {
  TempFolder folder;
  const std::string path = folder.Path("EX.dat");
  ExtraSettings record;
  record.LinkDscp = 46;
  EXPECT_EQ(SaveExtraSettings(path, record), FileResult());
  EXPECT_EQ(TempFolder::ReadBytes(path), "LTDSCP\t 46 \r\n");
  ExtraSettings back;
  EXPECT_EQ(LoadExtraSettings(path, back), FileResult());
  EXPECT_EQ(back, record);
  // A DSCP has six bits, so its values run from 0 to 63. A readable number outside that range
  // moves to the nearer end, 99 to 63 and -4 to 0, while a name such as EF doesn't read as a
  // number and gives 0.
  for (const auto& [line, dscp] : {std::pair{"LTDSCP\t 99 \r\n", 63}, std::pair{"ltdscp=-4", 0},
                                   std::pair{"LTDSCP\tEF\r\n", 0}}) {
    TempFolder::WriteBytes(path, line);
    EXPECT_EQ(LoadExtraSettings(path, back), FileResult());
    EXPECT_EQ(back.LinkDscp, dscp) << line;
  }
}

class FixedPointTest : public testing::TestWithParam<std::string> {};

// The first save may differ from the bytes given, since it brings them into the written form. From
// then on nothing may change: the second load must equal the first record, and the second save
// must equal the first save.
TEST_P(FixedPointTest, SavingWhatWasLoadedGivesTheSameBytesAgain) {
  TempFolder folder;
  const std::string path = folder.Path("EX.dat");
  TempFolder::WriteBytes(path, GetParam());
  ExtraSettings first;
  ASSERT_EQ(LoadExtraSettings(path, first), FileResult());
  ASSERT_EQ(SaveExtraSettings(path, first), FileResult());
  const std::string once = TempFolder::ReadBytes(path);
  ExtraSettings second;
  ASSERT_EQ(LoadExtraSettings(path, second), FileResult());
  EXPECT_EQ(second, first);
  ASSERT_EQ(SaveExtraSettings(path, second), FileResult());
  EXPECT_EQ(TempFolder::ReadBytes(path), once);
}

// The files mix line ends, separators, repeated keys and unknown keys. The rate near
// 1.7976931348623157E+308 is the hardest number: rounded to 15 digits it becomes
// 1.79769313486232E+308, which is beyond the largest double. The rate 0.30000000000000004 has 17
// digits, so its last ones can't pass through the file.
INSTANTIATE_TEST_SUITE_P(Files, FixedPointTest,
                         testing::Values("", "CAPTUREALL\r\nLOGROWS\t 2000 \r\n",
                                         "x=1\nstill x\r\ncaptureall,yes\r\nFUTURE\tkey\r\n",
                                         "LOGROWS\t100000\r\nIPV6\r\nLOGROWS\t-5",
                                         // more digits than the 15 a number is written with
                                         "LTCOUNT\t-0222222222222222222222222222222222222222\r\n"
                                         "LTRATE\t 1.7976931348623157E+308 \r\n",
                                         "LTRATE\t 0.30000000000000004 \r\n"),
                         [](const testing::TestParamInfo<std::string>& row) {
                           // The contents hold tabs and line ends, which a test name can't
                           // contain, so the rows are named File0, File1 and so on.
                           return "File" + std::to_string(row.index);
                         });

// One LOGMB value as it stands after the tab, and the megabytes the record must hold after the
// bounds are applied.
struct MemoryCase {
  const char* name;
  const char* value;
  std::int32_t megabytes;
};

class LogMemoryTest : public testing::TestWithParam<MemoryCase> {};

TEST_P(LogMemoryTest, LogMbIsKeptWithinItsBoundsAndWrittenLastWhenNotTheDefault) {
  TempFolder folder;
  const std::string path = folder.Path("EX.dat");
  // IPV6 comes after LOGMB here, so finding it first in the saved file shows that LOGMB is written
  // last by rule and not by input order.
  TempFolder::WriteBytes(path, std::string("LOGMB\t") + GetParam().value + "\r\nIPV6\r\n");
  ExtraSettings record;
  ASSERT_EQ(LoadExtraSettings(path, record), FileResult());
  EXPECT_EQ(record.LogMemoryMb, GetParam().megabytes);
  ASSERT_EQ(SaveExtraSettings(path, record), FileResult());
  // The expected line is built from the loaded value: 15 is raised to 16 and gives a line with 16,
  // while 512 gives no line.
  const std::string line = record.LogMemoryMb == 512
                               ? std::string()
                               : "LOGMB\t " + std::to_string(record.LogMemoryMb) + " \r\n";
  EXPECT_EQ(TempFolder::ReadBytes(path), "IPV6\r\n" + line);
}

// Readable numbers are held between 16 and 65536, however many digits they have. Text that isn't a
// number as a whole, such as 64k or nothing at all, gives the default of 512 and not the 0 that an
// unreadable LTCOUNT gives.
INSTANTIATE_TEST_SUITE_P(
    Table, LogMemoryTest,
    testing::Values(MemoryCase{"within", " 2048 ", 2048}, MemoryCase{"least", "16", 16},
                    MemoryCase{"below_least", "15", 16}, MemoryCase{"negative", "-3", 16},
                    MemoryCase{"beyond_most", "65537", 65536},
                    MemoryCase{"far_beyond", "99999999999999999999999", 65536},
                    MemoryCase{"not_a_number", "lots", 512},
                    MemoryCase{"number_then_text", "64k", 512}, MemoryCase{"empty", "", 512},
                    MemoryCase{"the_default", "512", 512}),
    [](const testing::TestParamInfo<MemoryCase>& row) { return std::string(row.param.name); });

TEST(ExtraSettingsFileTest, TextValuesLoseTheBlanksAndTabsAroundThem) {
  TempFolder folder;
  const std::string path = folder.Path("EX.dat");
  // The blanks around the group are those a number would have, and the interface has a blank and
  // tabs around it. Both must give the bare text.
  TempFolder::WriteBytes(path, "MCASTGROUP\t 239.1.2.3 \r\nMCASTIF\t \teth0\t\r\n");
  ExtraSettings record;
  ASSERT_EQ(LoadExtraSettings(path, record), FileResult());
  EXPECT_EQ(record.MulticastGroup, "239.1.2.3");
  EXPECT_EQ(record.MulticastInterface, "eth0");
}

TEST(ExtraSettingsFileTest, AFileThatCannotBeReadSaysSo) {
  TempFolder folder;
  const std::string path = folder.Path("EX.dat");
  // A folder under the file's name exists but can't be read as a file, which sets this case apart
  // from a missing file, where loading succeeds.
  mkdir(path.c_str(), 0755);
  ExtraSettings record;
  record.CaptureAll = true;
  EXPECT_EQ(LoadExtraSettings(path, record), CouldNotOpen(path));
  // The record is reset even though the load failed, so CaptureAll from before doesn't survive.
  EXPECT_EQ(record, ExtraSettings{});
}

TEST(ExtraSettingsFileTest, AFailedSaveSaysSoAndKeepsTheFile) {
  TempFolder folder;
  const std::string path = folder.Path("EX.dat");
  TempFolder::WriteBytes(path, "BCAST\r\n");
  // The file is read-only while its folder can still be written to. The save must fail then and
  // not put a new file in its place.
  chmod(path.c_str(), 0444);
  ExtraSettings record;
  record.CaptureAll = true;
  EXPECT_EQ(SaveExtraSettings(path, record), CouldNotSave(path));
  EXPECT_EQ(TempFolder::ReadBytes(path), "BCAST\r\n");
  // Only the old file may be left, with no partly written one beside it.
  EXPECT_EQ(folder.Listing(), "EX.dat;");
}

TEST(ExtraSettingsReachTest, TheReachKeysAreReadAndWrittenInTableOrder) {
  TempFolder folder;
  const std::string path = folder.Path("EX.dat");
  // The keys stand in mixed order and case, so the output below shows the order that saving
  // imposes: LOGROWS first, then BROADCAST, the multicast keys and IPV6.
  TempFolder::WriteBytes(path,
                         "ipv6\r\nMCASTTTL\t 4 \r\nMCASTIF\teth0\r\nmcastgroup\tff12::1234\r\n"
                         "MCASTNOLOOP\r\nBROADCAST\r\nLOGROWS\t 2000 \r\n");
  ExtraSettings record;
  ASSERT_EQ(LoadExtraSettings(path, record), FileResult());
  EXPECT_TRUE(record.Broadcast);
  EXPECT_EQ(record.MulticastGroup, "ff12::1234");
  EXPECT_EQ(record.MulticastInterface, "eth0");
  EXPECT_EQ(record.MulticastTtl, 4);
  EXPECT_TRUE(record.MulticastNoLoop);
  EXPECT_TRUE(record.Ipv6);
  // A key that loading didn't recognise would turn up here and be written a second time on saving.
  EXPECT_TRUE(record.OtherLines.empty());

  ASSERT_EQ(SaveExtraSettings(path, record), FileResult());
  EXPECT_EQ(TempFolder::ReadBytes(path),
            "LOGROWS\t 2000 \r\nBROADCAST\r\nMCASTGROUP\tff12::1234\r\nMCASTIF\teth0\r\n"
            "MCASTTTL\t 4 \r\nMCASTNOLOOP\r\nIPV6\r\n");
}

TEST(ExtraSettingsReachTest, ATtlOfZeroIsTheDefaultAndWritesNoLine) {
  TempFolder folder;
  const std::string path = folder.Path("EX.dat");
  ExtraSettings record;
  // The group gives the file one line, so the test shows that just the TTL line is left out.
  record.MulticastGroup = "239.1.2.3";
  record.MulticastTtl = 0;
  ASSERT_EQ(SaveExtraSettings(path, record), FileResult());
  EXPECT_EQ(TempFolder::ReadBytes(path), "MCASTGROUP\t239.1.2.3\r\n");
}

}  // namespace
}  // namespace settings
