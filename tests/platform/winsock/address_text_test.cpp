// The text forms of IPv4 and IPv6 addresses through inet_pton and inet_ntop: what is taken,
// what is refused, and the one form each address is printed in.

#include "platform/winsock/address_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/winsock/winsock.h"

namespace winsock {
namespace {

// Checks address text in both directions, mostly by tables. Each row's text goes through
// inet_pton; a row with a printed form is then turned back into text by inet_ntop and compared, so
// the result comes from the bytes and not from the input's spelling. The remaining tests cover
// unknown families, null pointers, the exact buffer size and IPv4-mapped addresses. No Winsock
// object here is started, since these conversions work without WSAStartup.
struct TextRow {
  const char* name;
  const char* text;
  const char* printed;  // null: the text is not an address
};

void PrintTo(const TextRow& row, std::ostream* out) { *out << row.name; }
// Becomes part of the test's name, so a row name must be unique within its table and hold only
// letters, digits and underscores.
std::string RowName(const ::testing::TestParamInfo<TextRow>& info) { return info.param.name; }

class Ipv6Text : public ::testing::TestWithParam<TextRow> {};

TEST_P(Ipv6Text, IsTakenAndPrintedInTheRecommendedForm) {
  Winsock ws;
  in6_addr address{};
  const int taken = ws.inet_pton(AF_INET6, GetParam().text, &address);
  // Malformed text gives 0, which is distinct from the SOCKET_ERROR given for a bad family or a
  // null pointer.
  if (GetParam().printed == nullptr) {
    EXPECT_EQ(taken, 0);
    return;
  }
  ASSERT_EQ(taken, 1);
  // Room for the longest IPv6 text with its terminator.
  char text[INET6_ADDRSTRLEN];
  ASSERT_NE(ws.inet_ntop(AF_INET6, &address, text, sizeof text), nullptr);
  EXPECT_STREQ(text, GetParam().printed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Ipv6Text,
    ::testing::Values(
        TextRow{"Unspecified", "::", "::"}, TextRow{"Loopback", "::1", "::1"},
        TextRow{"TrailingGap", "1::", "1::"},
        TextRow{"UpperCaseAndLeadingZeros", "2001:0DB8:0000:0000:0008:0800:200C:417A",
                "2001:db8::8:800:200c:417a"},
        TextRow{"AllEightGroups", "1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
        TextRow{"LoneZeroGroupWrittenOut", "2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},
        TextRow{"LongestRunCompressed", "2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},
        TextRow{"FirstOfEqualRunsCompressed", "2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
        TextRow{"GapStandingForOneGroup", "1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0"},
        TextRow{"V4MappedPrintedDotted", "::ffff:c000:0201", "::ffff:192.0.2.1"},
        TextRow{"DottedTail", "1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5:6:102:304"},
        TextRow{"LinkLocal", "fe80::0001", "fe80::1"}, TextRow{"Empty", "", nullptr},
        TextRow{"LoneColon", ":", nullptr}, TextRow{"ThreeColons", ":::", nullptr},
        TextRow{"TwoGaps", "1::2::3", nullptr}, TextRow{"FiveDigitGroup", "12345::", nullptr},
        TextRow{"NineGroups", "1:2:3:4:5:6:7:8:9", nullptr},
        TextRow{"SevenGroupsNoGap", "1:2:3:4:5:6:7", nullptr},
        TextRow{"GapWithEightGroups", "1:2:3:4::5:6:7:8", nullptr},
        TextRow{"LeadingColon", ":1::2", nullptr}, TextRow{"TrailingColon", "1::2:", nullptr},
        TextRow{"Zone", "fe80::1%eth0", nullptr}, TextRow{"Brackets", "[::1]", nullptr},
        TextRow{"NotHex", "g::1", nullptr}, TextRow{"ShortDottedTail", "::1.2.3", nullptr},
        TextRow{"DottedTailOutOfRange", "::256.1.1.1", nullptr},
        TextRow{"DottedTailTooLate", "1:2:3:4:5:6:7:1.2.3.4", nullptr},
        TextRow{"Ipv4", "127.0.0.1", nullptr}),
    RowName);

class Ipv4Text : public ::testing::TestWithParam<TextRow> {};

TEST_P(Ipv4Text, TakesStrictDottedDecimalOnly) {
  Winsock ws;
  in_addr address{};
  const int taken = ws.inet_pton(AF_INET, GetParam().text, &address);
  if (GetParam().printed == nullptr) {
    EXPECT_EQ(taken, 0);
    return;
  }
  ASSERT_EQ(taken, 1);
  char text[INET_ADDRSTRLEN];
  ASSERT_NE(ws.inet_ntop(AF_INET, &address, text, sizeof text), nullptr);
  EXPECT_STREQ(text, GetParam().printed);
}

// 010 is refused outright, so it is never a question whether it means 10 or octal 8.
INSTANTIATE_TEST_SUITE_P(
    Table, Ipv4Text,
    ::testing::Values(TextRow{"Loopback", "127.0.0.1", "127.0.0.1"},
                      TextRow{"Broadcast", "255.255.255.255", "255.255.255.255"},
                      TextRow{"Zero", "0.0.0.0", "0.0.0.0"}, TextRow{"ShortForm", "127.1", nullptr},
                      TextRow{"LeadingZero", "010.0.0.1", nullptr},
                      TextRow{"Hex", "0x7f.0.0.1", nullptr},
                      TextRow{"PartTooLarge", "1.2.3.256", nullptr},
                      TextRow{"FiveParts", "1.2.3.4.5", nullptr},
                      TextRow{"TrailingBlank", "1.2.3.4 ", nullptr}, TextRow{"Empty", "", nullptr},
                      TextRow{"Ipv6", "::1", nullptr}),
    RowName);

TEST(AddressText, AnotherFamilyIsRefusedWithItsCode) {
  Winsock ws;
  unsigned char buffer[16];
  EXPECT_EQ(ws.inet_pton(AF_UNSPEC, "::1", buffer), SOCKET_ERROR);
  EXPECT_EQ(ws.WSAGetLastError(), WSAEAFNOSUPPORT);
  char text[INET6_ADDRSTRLEN];
  // inet_ntop reports failure with a null pointer, not SOCKET_ERROR; the reason again comes from
  // WSAGetLastError.
  EXPECT_EQ(ws.inet_ntop(99, buffer, text, sizeof text), nullptr);
  EXPECT_EQ(ws.WSAGetLastError(), WSAEAFNOSUPPORT);
}

TEST(AddressText, NoTextOrNoBufferIsABadAddress) {
  Winsock ws;
  unsigned char buffer[16];
  // A null pointer is an error with a code, unlike empty text, which is merely not an address and
  // gives 0.
  EXPECT_EQ(ws.inet_pton(AF_INET6, nullptr, buffer), SOCKET_ERROR);
  EXPECT_EQ(ws.WSAGetLastError(), WSAEFAULT);
  EXPECT_EQ(ws.inet_pton(AF_INET6, "::1", nullptr), SOCKET_ERROR);
  EXPECT_EQ(ws.WSAGetLastError(), WSAEFAULT);
}

TEST(AddressText, ABufferJustLongEnoughTakesTheTextAndOneByteLessDoesNot) {
  Winsock ws;
  in6_addr address{};
  ASSERT_EQ(ws.inet_pton(AF_INET6, "2001:db8::1", &address), 1);
  // "2001:db8::1" has 11 characters, so 12 bytes hold it with its terminator and 11 do not.
  char text[12];
  EXPECT_EQ(ws.inet_ntop(AF_INET6, &address, text, 12), text);
  EXPECT_STREQ(text, "2001:db8::1");
  EXPECT_EQ(ws.inet_ntop(AF_INET6, &address, text, 11), nullptr);
  EXPECT_EQ(ws.WSAGetLastError(), WSA_INVALID_PARAMETER);
}

TEST(AddressText, MappedAddressesConvertBothWays) {
  const Ipv4Bytes v4 = {192, 0, 2, 1};
  // The mapped form is ten zero bytes, two of 0xFF, then the four IPv4 bytes.
  const Ipv6Bytes mapped = V4Mapped(v4);
  EXPECT_TRUE(IsV4Mapped(mapped));
  EXPECT_EQ(MappedIpv4(mapped), v4);
  EXPECT_FALSE(IsV4Mapped(*ParseIpv6Text("::192.0.2.1")));
}

}  // namespace
}  // namespace winsock
