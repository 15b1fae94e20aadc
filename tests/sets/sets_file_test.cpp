/*
 * Checks how sets go between the table and a text file of LABEL and DATA lines, using files in a
 * temporary folder. LoadBytes writes bytes and loads them into table_, and SavedBytes saves table_
 * and reads the file back, so a test can chain them on the one path. Loading replaces what the
 * table held, even when the file can't be opened. Saving skips free rows, so row indexes can shift
 * after a save and a load. The last test runs random bytes through load and save to show that the
 * labelled sets survive.
 */
#include "sets/sets_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace sets {
namespace {

using testing_support::TempFolder;

std::vector<SetEntry> RowsInUse(const SetTable& table) {
  std::vector<SetEntry> rows;
  for (int32_t index = 0; index < table.SetCount(); ++index) rows.push_back(table[index]);
  return rows;
}

class SetsFileTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.Created()); }

  // Loads bytes written to DS.dat into table_ and returns the outcome.
  settings::FileResult LoadBytes(const std::string& bytes) {
    TempFolder::WriteBytes(path_, bytes);
    return LoadSets(path_, table_);
  }
  std::string SavedBytes() {
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and can't be
    // used in a function that returns a string.
    EXPECT_EQ(SaveSets(path_, table_), settings::FileResult());
    return TempFolder::ReadBytes(path_);
  }

  TempFolder folder_;
  std::string path_ = folder_.Path("DS.dat");
  SetTable table_;
};

const char kExampleBytes[] =
    "LABEL\tALPHA\r\n"
    "DATA\t 25 \r\n"
    "LABEL\tB\r\n"
    "DATA\t-7 \r\n"
    "LABEL\tC\r\n";

TEST_F(SetsFileTest, WritesLabelLinesAndDataLinesOnlyForDataOtherThanZero) {
  table_.AddSet("alpha");
  table_.SetData(0, 25);
  table_.AddSet("b");
  table_.SetData(1, -7);
  table_.AddSet("c");
  const std::string bytes = SavedBytes();
  EXPECT_EQ(bytes, kExampleBytes);
  EXPECT_EQ(bytes.substr(0, 24), "LABEL\tALPHA\r\nDATA\t 25 \r\n");
  EXPECT_EQ(folder_.Listing(), "DS.dat;");  // nothing left beside it
}

TEST_F(SetsFileTest, ReadsWhatItWritesAndWritesItAgainByteForByte) {
  ASSERT_EQ(LoadBytes(kExampleBytes), settings::FileResult());
  EXPECT_EQ(RowsInUse(table_), (std::vector<SetEntry>{{"ALPHA", 25}, {"B", -7}, {"C", 0}}));
  EXPECT_EQ(SavedBytes(), kExampleBytes);
}

TEST_F(SetsFileTest, KeepsLabelsFromTheFileExactlyAndFindsThemCaseBlind) {
  ASSERT_EQ(LoadBytes("LABEL\t  Mixed Case \r\nLABEL\tlower\r\n"), settings::FileResult());
  EXPECT_EQ(table_.FindSet("mixed case"), 0);
  EXPECT_EQ(table_.FindSet("LOWER"), 1);
  EXPECT_EQ(SavedBytes(), "LABEL\t  Mixed Case \r\nLABEL\tlower\r\n");
}

TEST_F(SetsFileTest, LeavesFreeRowsOutAndReusesThemInPlace) {
  ASSERT_EQ(LoadBytes("LABEL\tA\r\nLABEL\t\r\nLABEL\tC\r\nDATA\t 3 \r\nLABEL\tD\r\n"),
            settings::FileResult());
  // The second LABEL line has no label yet takes row 1, so C is row 2 and D is row 3.
  EXPECT_EQ(table_.SetCount(), 4);
  EXPECT_EQ(table_.FindSet(""), -1);
  EXPECT_EQ(SavedBytes(), "LABEL\tA\r\nLABEL\tC\r\nDATA\t 3 \r\nLABEL\tD\r\n");

  // The data 3 stays in the freed row, but its DATA line must go with the label; written alone
  // after A, it would be read back as the data of A.
  table_.SetLabel(2, "");  // a set deleted in the middle
  EXPECT_EQ(SavedBytes(), "LABEL\tA\r\nLABEL\tD\r\n");
  EXPECT_EQ(table_.AddSet(" new "), 1);
  EXPECT_EQ(table_.AddSet("next"), 2);
  EXPECT_EQ(table_.AddSet("end"), 4);
  EXPECT_EQ(SavedBytes(), "LABEL\tA\r\nLABEL\tNEW\r\nLABEL\tNEXT\r\nLABEL\tD\r\nLABEL\tEND\r\n");
}

TEST_F(SetsFileTest, HundredLabelsFitTheFirstTableAndTheHundredAndFirstDoublesIt) {
  std::string bytes;
  for (int index = 0; index < 100; ++index) {
    bytes += "LABEL\tS" + std::to_string(index) + "\r\nDATA\t" + std::to_string(index) + "\r\n";
  }
  ASSERT_EQ(LoadBytes(bytes), settings::FileResult());
  EXPECT_EQ(table_.UpperIndex(), 100);
  // The load starts from an emptied table, so the 101 labels use rows 0 to 100; taking row 100
  // doubles the upper index.
  ASSERT_EQ(LoadBytes(bytes + "LABEL\tS100\r\n"), settings::FileResult());
  EXPECT_EQ(table_.UpperIndex(), 200);
  ASSERT_EQ(table_.SetCount(), 101);
  for (int32_t index = 0; index <= 100; ++index) {
    const std::string label = std::string("S").append(std::to_string(index));
    EXPECT_EQ(table_[index], (SetEntry{label, index == 100 ? 0 : index}));
  }
}

struct LoadCase {
  const char* name;
  std::string bytes;
  std::vector<SetEntry> rows;
};

class LoadSetsTest : public SetsFileTest, public testing::WithParamInterface<LoadCase> {};

TEST_P(LoadSetsTest, ReadsTheRowsInUse) {
  ASSERT_EQ(LoadBytes(GetParam().bytes), settings::FileResult());
  EXPECT_EQ(RowsInUse(table_), GetParam().rows);
}

// A DATA line belongs to the label line before it and is dropped when there is none, which is why
// " LABEL" loses both lines. Unless a key ends its line, a tab, comma or equals sign must follow
// at once; the rest of the line, later separators included, is the value. A number that can't be
// read or doesn't fit 32 bits gives zero. A CR ends a line, while a lone LF stays in the label.
// The explicit length 9 keeps the NUL and stops after the CR.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadSetsTest,
    testing::Values(
        LoadCase{"Empty", "", {}},
        LoadCase{"DataBeforeAnyLabel", "DATA\t 5 \r\nLABEL\tA\r\n", {{"A", 0}}},
        LoadCase{"SecondDataWins", "LABEL\tA\r\nDATA\t 1 \r\nDATA\t 2 \r\n", {{"A", 2}}},
        LoadCase{"KeysInAnyCaseAndOtherSeparators", "label,x\r\nData=3\r\n", {{"x", 3}}},
        LoadCase{"BlankBeforeKey", " LABEL\tA\r\nDATA\t 4 \r\n", {}},
        LoadCase{"BlankAfterKey", "LABEL\tA\r\nDATA \t4\r\n", {{"A", 0}}},
        LoadCase{"UnknownKeys", "LABELS\tX\r\nDATUM\t 1 \r\n\r\nLABEL\tA\r\n", {{"A", 0}}},
        LoadCase{"KeyAloneIsAFreeRow", "LABEL\r\nLABEL\tB\r\n", {{"", 0}, {"B", 0}}},
        LoadCase{"DataOfAFreeRow", "LABEL\t\r\nDATA\t 8 \r\n", {{"", 8}}},
        LoadCase{"DataNotANumber", "LABEL\tA\r\nDATA\tabc\r\n", {{"A", 0}}},
        LoadCase{"DataBeyond32Bits", "LABEL\tA\r\nDATA\t 2147483648 \r\n", {{"A", 0}}},
        LoadCase{"DataAtTheLimits",
                 "LABEL\tA\r\nDATA\t-2147483648 \r\nLABEL\tB\r\nDATA\t2147483647",
                 {{"A", INT32_MIN}, {"B", INT32_MAX}}},
        LoadCase{"ValueKeepsLaterSeparators", "LABEL\tA\tB,C=D\r\n", {{"A\tB,C=D", 0}}},
        LoadCase{"LongLabel",
                 "LABEL\t" + std::string(70000, 'x') + "\r\nDATA\t 1 ",
                 {{std::string(70000, 'x'), 1}}},
        LoadCase{"LoneLfBelongsToTheLabel", "LABEL\tA\nB\r\n", {{"A\nB", 0}}},
        LoadCase{"LoneCrEndsALine", "LABEL\tA\rLABEL\tB", {{"A", 0}, {"B", 0}}},
        LoadCase{"NulAndHighBytes",
                 std::string("LABEL\t\0\xFF\r\n", 9),
                 {{std::string("\0\xFF", 2), 0}}}),
    [](const testing::TestParamInfo<LoadCase>& param) { return std::string(param.param.name); });

TEST_F(SetsFileTest, AMissingFileLeavesAnEmptyTableAndSaysWhichFile) {
  // A set and the mark are put in first, to show that a failed load empties the rows but leaves
  // the mark.
  table_.AddSet("old");
  table_.MarkSetsDirty();
  EXPECT_EQ(LoadSets(path_, table_).Text(), "Could Not Open " + path_ + ".");
  EXPECT_EQ(table_.SetCount(), 0);
  EXPECT_EQ(table_.UpperIndex(), 100);
  EXPECT_EQ(table_[0], SetEntry{});
  EXPECT_TRUE(table_.SetsDirty());
}

TEST_F(SetsFileTest, AFolderInPlaceOfTheFileCannotBeOpened) {
  EXPECT_EQ(LoadSets(folder_.Path(), table_).Text(), "Could Not Open " + folder_.Path() + ".");
}

TEST_F(SetsFileTest, AFailedSaveSaysWhichFileAndChangesNothing) {
  TempFolder::WriteBytes(path_, kExampleBytes);
  // Reading stays allowed, so the bytes can be compared after the refused save.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_read);
  table_.AddSet("a");
  table_.SetData(0, 1);
  table_.MarkSetsDirty();
  EXPECT_EQ(SaveSets(path_, table_).Text(), "Could Not Save " + path_ + ".");
  EXPECT_EQ(TempFolder::ReadBytes(path_), kExampleBytes);
  EXPECT_EQ(RowsInUse(table_), (std::vector<SetEntry>{{"A", 1}}));
  EXPECT_TRUE(table_.SetsDirty());
  EXPECT_EQ(folder_.Listing(), "DS.dat;");

  const std::string inFile = path_ + "/DS.dat";  // DS.dat is a file, not a folder
  EXPECT_EQ(SaveSets(inFile, table_).Text(), "Could Not Save " + inFile + ".");
}

// Bytes of every kind, weighted towards the ones the line grammar cares about.
std::string OddBytes(std::mt19937& random) {
  static const char* const pieces[] = {"LABEL", "label", "DATA", "data",       "\t",
                                       ",",     "=",     " ",    "\r",         "\n",
                                       "\r\n",  "-",     "9",    "2147483648", "x"};
  // Values 0 to 14 pick one of the 15 pieces and 15 to 19 a random byte, so about a quarter of the
  // draws are arbitrary.
  std::uniform_int_distribution<int> pick(0, 19);
  std::uniform_int_distribution<int> anyByte(0, 255);
  std::uniform_int_distribution<int> length(0, 200);
  std::string bytes;
  for (int count = length(random); count > 0; --count) {
    const int which = pick(random);
    if (which < 15) {
      bytes += pieces[which];
    } else {
      bytes += static_cast<char>(anyByte(random));
    }
  }
  return bytes;
}

TEST_F(SetsFileTest, AnyBytesLoadAndTheirSetsSurviveASaveUnchanged) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 300; ++round) {
    const std::string bytes = OddBytes(random);
    SCOPED_TRACE(testing::PrintToString(bytes));
    ASSERT_EQ(LoadBytes(bytes), settings::FileResult());
    // A spare row must remain after the last one in use, however many labels were read.
    ASSERT_LE(table_.SetCount(), table_.UpperIndex());
    std::vector<SetEntry> sets;
    // Free rows are not written, so the rows expected after the reload are the labelled ones in
    // the same order, without gaps.
    for (const SetEntry& row : RowsInUse(table_)) {
      if (!row.Label.empty()) sets.push_back(row);
    }
    const std::string saved = SavedBytes();
    ASSERT_EQ(LoadBytes(saved), settings::FileResult());
    ASSERT_EQ(RowsInUse(table_), sets);
    // One save settles the form; a second must give the same bytes.
    ASSERT_EQ(SavedBytes(), saved);
  }
}

}  // namespace
}  // namespace sets
