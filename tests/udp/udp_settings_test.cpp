// The UDP settings record and its file: reading any lines, writing the exact bytes, round trips.

#include "udp/udp_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/param_name.h"
#include "support/temp_folder.h"

namespace udp {

// Checks loading and saving of UDP settings against files in a temporary folder. Load cases start
// from a record with no member at its default, which separates a member the load left alone from
// one it reset. Save cases start from a file with other content and compare the exact bytes
// afterwards. The closing tests chain a save with a load and cover a save that cannot reach its
// file. GoogleTest finds a PrintTo through the namespace of its argument, so this one stays
// outside the unnamed namespace.
void PrintTo(const UdpSettings& r, std::ostream* os) {
  *os << "{" << r.UdpEnabled << ", " << r.UdpServer << ", '" << r.MyIp << "', '" << r.ExtIp << "', "
      << r.Port << ", " << r.TxInterval << ", " << r.TxAutoMsg << "}";
}

namespace {

using testing_support::TempFolder;

// Every member away from its start-up value, to see which ones a load keeps.
UdpSettings Before() {
  UdpSettings record;
  record.UdpEnabled = settings::kFlagSet;
  record.UdpServer = settings::kFlagSet;
  record.MyIp = "10.1.1.1";
  record.ExtIp = "10.2.2.2";
  // The two numbers differ from each other and from 0, so a swapped or cleared number shows in the
  // comparison.
  record.Port = 7;
  record.TxInterval = 9;
  record.TxAutoMsg = settings::kFlagSet;
  return record;
}

// Before() as a load leaves it when the file sets nothing.
UdpSettings FlagsCleared() {
  // Expected records start here because a load clears the three flags first and a line can only
  // set them. Texts and numbers keep their Before() values until a line names them.
  UdpSettings record = Before();
  record.UdpEnabled = 0;
  record.UdpServer = 0;
  record.TxAutoMsg = 0;
  return record;
}

struct LoadCase {
  std::string name;
  std::string bytes;
  UdpSettings expected;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

// Takes the record by value, so the change is made to a copy. The plain function pointer accepts
// only lambdas without captures.
UdpSettings With(UdpSettings record, void (*change)(UdpSettings&)) {
  change(record);
  return record;
}

class LoadUdpSettingsTest : public testing::TestWithParam<LoadCase> {};

// The result must equal an empty FileResult for each row: unknown keys and unreadable numbers are
// not reported as failures.
TEST_P(LoadUdpSettingsTest, SetsWhatTheLinesSay) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  const std::string path = folder.Path("SD.dat");
  TempFolder::WriteBytes(path, GetParam().bytes);
  UdpSettings record = Before();
  EXPECT_EQ(LoadUdpSettings(path, record), settings::FileResult());
  EXPECT_EQ(record, GetParam().expected);
}

// The first separator ends the key, and a blank is not one. "UDPENABLED " and "PORT 5000" are
// therefore keys that match nothing, and the old port 7 stays. A matched key with an unreadable or
// too large number does change the member: "abc" and 99999999999 both give 0, not 7.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadUdpSettingsTest,
    testing::ValuesIn(std::vector<LoadCase>{
        {"EmptyFileClearsOnlyTheFlags", "", FlagsCleared()},
        {"KeysInAnyCase", "udpenabled",
         With(FlagsCleared(), [](UdpSettings& r) { r.UdpEnabled = -1; })},
        {"FlagByPresenceAlone", "UDPENABLED\t0\r\nUdpServer=0\r\ntxautomsg,no\r\n",
         With(FlagsCleared(),
              [](UdpSettings& r) { r.UdpEnabled = r.UdpServer = r.TxAutoMsg = -1; })},
        {"FlagWithTrailingBlankIgnored", "UDPENABLED \r\n", FlagsCleared()},
        {"PortNotANumber", "PORT\tabc", With(FlagsCleared(), [](UdpSettings& r) { r.Port = 0; })},
        {"PortSeparators", "PORT=5000\r\nTXINTERVAL,250\r\n",
         With(FlagsCleared(),
              [](UdpSettings& r) {
                // An equals sign or a comma separates as a tab does. The LF after a CR belongs to
                // the line end; otherwise the second key would begin with it and not match.
                r.Port = 5000;
                r.TxInterval = 250;
              })},
        {"PortWithBlankHasNoSeparator", "PORT 5000\r\n", FlagsCleared()},
        {"NumbersReadLeniently", "PORT\t 12345 \r\nTXINTERVAL\t-5 \r\n",
         With(FlagsCleared(),
              [](UdpSettings& r) {
                // Blanks around a number must be accepted, since the save itself writes them:
                // 12345 goes out as " 12345 ".
                r.Port = 12345;
                r.TxInterval = -5;
              })},
        {"TextsUntrimmed", "MYIP\t 10.0.0.1 \r\nEXTIP\tHost\xE9\r\n",
         With(FlagsCleared(),
              [](UdpSettings& r) {
                // Only the separator is removed from a text. Both blanks remain, and the byte E9
                // passes through unconverted.
                r.MyIp = " 10.0.0.1 ";
                r.ExtIp = "Host\xE9";
              })},
        {"KeyAloneEmptiesAText", "EXTIP\r\nMYIP\t\r\n",
         With(FlagsCleared(),
              [](UdpSettings& r) {
                // A key without a separator and a key with nothing after it both replace the old
                // address with an empty text.
                r.MyIp = "";
                r.ExtIp = "";
              })},
        {"LaterLineWins", "PORT\t1\r\nPORT\t2\r\nMYIP\ta\r\nMYIP\tb\r\n",
         With(FlagsCleared(),
              [](UdpSettings& r) {
                r.Port = 2;
                r.MyIp = "b";
              })},
        {"OtherLinesIgnored", "\r\nSD_EW\t7000\r\n\tPORT\r\nPORTS\t3\r\n", FlagsCleared()},
        {"CrAloneEndsALine", "UDPENABLED\rUDPSERVER\rPORT\t4",
         With(FlagsCleared(),
              [](UdpSettings& r) {
                // CR alone makes three lines here, and the last needs no line end. In the next row
                // LF ends nothing, so all the text before the tab is one key, which matches none.
                r.UdpEnabled = r.UdpServer = -1;
                r.Port = 4;
              })},
        {"LfAloneDoesNot", "UDPENABLED\nUDPSERVER\nPORT\t4\n", FlagsCleared()},
        {"PortOutOfRange", "PORT\t99999999999",
         With(FlagsCleared(), [](UdpSettings& r) { r.Port = 0; })},
    }),
    testing_support::PrintedName());

TEST(LoadUdpSettings, AMissingFileClearsTheFlagsAndSaysSo) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  const std::string path = folder.Path("SD.dat");
  UdpSettings record = Before();
  EXPECT_EQ(LoadUdpSettings(path, record).Text(), "Could Not Open " + path + ".");
  EXPECT_EQ(record, FlagsCleared());

  UdpSettings fresh;
  EXPECT_EQ(LoadUdpSettings(path, fresh).Text(), "Could Not Open " + path + ".");
  EXPECT_EQ(fresh, UdpSettings{});  // disabled, client, empty texts, numbers 0
}

struct SaveCase {
  std::string name;
  UdpSettings record;
  std::string bytes;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

// MyIp stays empty, so the expected bytes have no MYIP line.
UdpSettings ServerExample() {
  UdpSettings record;
  record.UdpEnabled = settings::kFlagSet;
  record.UdpServer = settings::kFlagSet;
  record.ExtIp = "127.0.0.1";
  record.Port = 12345;
  record.TxInterval = 1000;
  record.TxAutoMsg = settings::kFlagSet;
  return record;
}

class SaveUdpSettingsTest : public testing::TestWithParam<SaveCase> {};

TEST_P(SaveUdpSettingsTest, WritesTheseBytes) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  const std::string path = folder.Path("SD.dat");
  // Old content is put there first to show that a save replaces the file rather than adding to it,
  // even when the new content is empty.
  TempFolder::WriteBytes(path, "OLD CONTENT\r\nPORT\t1\r\n");
  static_cast<void>(SaveUdpSettings(path, GetParam().record));
  EXPECT_EQ(TempFolder::ReadBytes(path), GetParam().bytes);
  // The listing also proves that the save leaves no second file beside the target.
  EXPECT_EQ(folder.Listing(), "SD.dat;");
}

// A positive number is written with a blank on each side; a negative one has its sign in place of
// the leading blank, as in "-5 ". Flags 1 and -1 both write the bare key.
INSTANTIATE_TEST_SUITE_P(
    Table, SaveUdpSettingsTest,
    testing::ValuesIn(std::vector<SaveCase>{
        {"ServerExample", ServerExample(),
         "UDPENABLED\r\nUDPSERVER\r\nEXTIP\t127.0.0.1\r\nPORT\t 12345 \r\nTXINTERVAL\t 1000 \r\n"
         "TXAUTOMSG\r\n"},
        {"NothingSetIsAnEmptyFile", UdpSettings{}, ""},
        {"EveryMemberInOrder", UdpSettings{1, -1, " my host ", "10.0.0.2", -1, -5, 1},
         "UDPENABLED\r\nUDPSERVER\r\nMYIP\t my host \r\nEXTIP\t10.0.0.2\r\nPORT\t-1 \r\n"
         "TXINTERVAL\t-5 \r\nTXAUTOMSG\r\n"},
        {"ZeroNumbersAndEmptyTextsLeftOut", UdpSettings{0, 0, "", "x", 0, 0, 0}, "EXTIP\tx\r\n"},
    }),
    testing_support::PrintedName());

TEST(UdpSettingsFile, ReadsBackTheRecordItWrote) {
  // The line feed survives because only CR ends a line, and "=," survives because the tab before
  // it has already ended the key.
  const UdpSettings records[] = {
      ServerExample(),
      UdpSettings{},
      UdpSettings{-1, 0, "caf\xE9 \x80\xFF", " 10.0.0.9 ", INT32_MAX, INT32_MIN, -1},
      UdpSettings{0, -1, "with\nline feed", "=,", -12345, 1, 0},
  };
  for (const UdpSettings& written : records) {
    TempFolder folder;
    ASSERT_TRUE(folder.Created());
    const std::string path = folder.Path("SD.dat");
    static_cast<void>(SaveUdpSettings(path, written));
    // The target must be fresh: zero numbers and empty texts write no line, so a used record would
    // keep its own values for them.
    UdpSettings read;
    EXPECT_EQ(LoadUdpSettings(path, read), settings::FileResult());
    UdpSettings expected = written;
    // A flag is stored as present or absent, and reads back as -1.
    for (int16_t* flag : {&expected.UdpEnabled, &expected.UdpServer, &expected.TxAutoMsg}) {
      if (*flag != 0) *flag = settings::kFlagSet;
    }
    EXPECT_EQ(read, expected) << TempFolder::ReadBytes(path);
  }
}

TEST(UdpSettingsFile, ASaveThatCannotBeWrittenReturnsAndKeepsTheOldFile) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  // The parent folder does not exist, and the save must neither create it nor leave anything
  // behind.
  static_cast<void>(SaveUdpSettings(folder.Path("absent/SD.dat"), ServerExample()));
  EXPECT_EQ(folder.Listing(), "");

  const std::string path = folder.Path("SD.dat");
  TempFolder::WriteBytes(path, "PORT\t1\r\n");
  // Mode 0444 withdraws write permission even from the owner, though permission bits do not bind a
  // superuser.
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  static_cast<void>(SaveUdpSettings(path, ServerExample()));
  EXPECT_EQ(TempFolder::ReadBytes(path), "PORT\t1\r\n");
  EXPECT_EQ(folder.Listing(), "SD.dat;");
}

}  // namespace
}  // namespace udp
