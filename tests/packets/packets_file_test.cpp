/*
 * Checks that a packet list survives the trip through PK.dat, with lines the program does not know
 * kept in their places. The rows of kReadings drive one parameterized test, which writes the
 * bytes, loads them, compares, saves, and loads again to see that the saved form no longer
 * changes. Separate tests then take a file already in the written form, a missing file, and the
 * look-up of a packet by name.
 */
#include "packets/packets_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace packets {
namespace {

using testing_support::TempFolder;

// One row of the table: the bytes of the file, and the packets and leading lines they must be read
// as. The name becomes part of the test's name.
struct Reading {
  const char* name;
  std::string bytes;
  std::vector<SavedPacket> packets;
  std::vector<std::string> preamble;
};

// The defaults are the values a packet has when the file gives no line for the field, so a row of
// the table spells out just what its bytes set.
SavedPacket Packet(std::string name, std::string to, std::string data, bool hex = false,
                   bool macros = false, std::int32_t repeat = 0, std::int32_t count = 0,
                   std::vector<KeptLine> kept = {}) {
  SavedPacket packet;
  packet.Name = std::move(name);
  packet.To = std::move(to);
  packet.Data = std::move(data);
  packet.Hex = hex;
  packet.Macros = macros;
  packet.RepeatMs = repeat;
  packet.Count = count;
  packet.kept = std::move(kept);
  return packet;
}

class PacketsFileReading : public testing::TestWithParam<Reading> {};

TEST_P(PacketsFileReading, ReadsThePacketsAndWritesTheCanonicalFormBackByteForByte) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  const std::string path = folder.Path("PK.dat");
  TempFolder::WriteBytes(path, GetParam().bytes);
  PacketList list;
  ASSERT_TRUE(LoadPackets(path, list).Ok());
  EXPECT_EQ(list.packets, GetParam().packets);
  EXPECT_EQ(list.preamble, GetParam().preamble);
  // What is written reads back the same, and is then written the same again: a fixed point.
  ASSERT_TRUE(SavePackets(path, list).Ok());
  // The bytes may differ from the input, as keys in any case are written in one form. What has to
  // hold is that loading them gives an equal list, which in turn gives the same bytes.
  const std::string written = TempFolder::ReadBytes(path);
  PacketList again;
  ASSERT_TRUE(LoadPackets(path, again).Ok());
  EXPECT_EQ(again, list);
  EXPECT_EQ(PacketsFileContent(again), written);
  EXPECT_EQ(folder.Listing(), "PK.dat;");
}

// The number with a kept line is the place among the fields where it stands: COLOR right after
// NAME has 0, FUTURE after TO and DATA has 2, and LAST after COUNT has kPacketFieldCount. Lines
// before the first NAME go to the preamble, even one with a known key.
const Reading kReadings[] = {
    {"empty", "", {}, {}},
    {"every field",
     "NAME\tHello\r\nTO\t127.0.0.1:7000\r\nDATA\tHi\\r\\n\r\nHEX\r\nMACROS\r\nREPEAT\t 250 \r\n"
     "COUNT\t 10 \r\n",
     {Packet("Hello", "127.0.0.1:7000", "Hi\\r\\n", true, true, 250, 10)},
     {}},
    {"only a name", "NAME\tbare\r\n", {Packet("bare", "", "")}, {}},
    {"keys in any case and separator",
     "name=one\r\nto,[::1]:9\r\ndata=a=b\r\nHex\r\nrepeat\t5\r\n",
     {Packet("one", "[::1]:9", "a=b", true, false, 5)},
     {}},
    {"lines before the first name kept",
     "# saved by hand\r\nCOUNT\t 3 \r\nNAME\tx\r\nDATA\ty\r\n",
     {Packet("x", "", "y")},
     {"# saved by hand", "COUNT\t 3 "}},
    {"unknown lines kept where they stood",
     "NAME\tp\r\nCOLOR\tred\r\nTO\th:1\r\nDATA\td\r\nFUTURE\t1\r\nCOUNT\t 2 \r\nLAST\r\n",
     {Packet("p", "h:1", "d", false, false, 0, 2,
             {{0, "COLOR\tred"}, {2, "FUTURE\t1"}, {kPacketFieldCount, "LAST"}})},
     {}},
    {"a field seen twice keeps the last",
     "NAME\tq\r\nDATA\tfirst\r\nDATA\tsecond\r\n",
     {Packet("q", "", "second")},
     {}},
    {"numbers that do not read are 0",
     "NAME\tr\r\nREPEAT\tsoon\r\nCOUNT\t-4 \r\n",
     {Packet("r", "", "", false, false, 0, -4)},
     {}},
    {"several packets in file order",
     "NAME\tA\r\nDATA\t1\r\nNAME\tB\r\nDATA\t2\r\nNAME\tA\r\n",
     {Packet("A", "", "1"), Packet("B", "", "2"), Packet("A", "", "")},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Table, PacketsFileReading, testing::ValuesIn(kReadings),
                         [](const auto& row) {
                           std::string name = row.param.name;
                           for (char& c : name) {
                             // Test names may hold letters, digits and underscores, so "every
                             // field" becomes every_field. Two rows must not end up with the same
                             // name.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

TEST(PacketsFile, AFileInTheWrittenFormIsAFixedPoint) {
  // Fields stand in the order they are written, with unknown lines among them. A positive number
  // has a space where the sign would be, a negative one its minus, and both end in a space.
  const std::string canonical =
      "# kept\r\nNAME\tOne\r\nKEEP\tthis\r\nTO\t[::1]:9000\r\nDATA\t48 65\r\nHEX\r\nREPEAT\t 100 "
      "\r\n"
      "NAME\tTwo\r\nDATA\t{seq} at {time}\\n\r\nMACROS\r\nCOUNT\t-1 \r\nTRAILER\r\n";
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  TempFolder::WriteBytes(folder.Path("PK.dat"), canonical);
  PacketList list;
  ASSERT_TRUE(LoadPackets(folder.Path("PK.dat"), list).Ok());
  ASSERT_TRUE(SavePackets(folder.Path("PK.dat"), list).Ok());
  EXPECT_EQ(TempFolder::ReadBytes(folder.Path("PK.dat")), canonical);
}

TEST(PacketsFile, AMissingFileIsReportedAndLeavesNoPackets) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  PacketList list;
  // An old packet is put in first to show that a failed load empties the list, so packets from
  // before are not taken for the file's.
  list.packets.push_back(Packet("old", "", ""));
  const settings::FileResult result = LoadPackets(folder.Path("PK.dat"), list);
  EXPECT_EQ(result, settings::CouldNotOpen(folder.Path("PK.dat")));
  EXPECT_TRUE(list.packets.empty());
  EXPECT_EQ(folder.Listing(), "");
}

TEST(PacketsFile, FindsANameAsSetLabelsAreFound) {
  PacketList list;
  list.packets = {Packet(" Ping ", "", ""), Packet("PONG", "", "")};
  // Case and spaces at either end are ignored, both in the stored name and in the one looked for.
  // A name of nothing but spaces finds no packet and gives -1.
  EXPECT_EQ(list.Find("ping"), 0);
  EXPECT_EQ(list.Find("pong "), 1);
  EXPECT_EQ(list.Find("  "), -1);
  EXPECT_EQ(list.Find("other"), -1);
}

}  // namespace
}  // namespace packets
