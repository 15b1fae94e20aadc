// The operator's messages for Winsock error codes.

#include "udp/winsock_error_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/param_name.h"

namespace udp {
namespace {

// Checks the message for Winsock error codes from two sides: codes with a text of their own, and
// codes that fall back to a text naming the number. Both parameterized suites share one row type
// and make the same comparison. The closing sweep uses the table of known codes as its list of
// exceptions, so a message added for a code within the swept range needs a row in that table too.
struct ErrorTextRow {
  std::int32_t code;
  const char* text;
};

// Prints the number alone, so a failure names the code and not the address held in the text
// pointer.
void PrintTo(const ErrorTextRow& row, std::ostream* out) { *out << row.code; }

// Every code with a message of its own.
const ErrorTextRow kKnown[] = {
    ErrorTextRow{10004, "Interrupted system call."},
    ErrorTextRow{10009, "Bad file number."},
    ErrorTextRow{10013, "Permission Denied."},
    ErrorTextRow{10014, "Bad Address."},
    ErrorTextRow{10022, "Invalid Argument."},
    ErrorTextRow{10024, "Too many open files."},
    ErrorTextRow{10035, "Operation would block."},
    ErrorTextRow{10036, "Operation now in progress."},
    ErrorTextRow{10037, "Operation already in progress."},
    ErrorTextRow{10038, "Socket operation on nonsocket."},
    ErrorTextRow{10039, "Destination address required."},
    ErrorTextRow{10040, "Message too long."},
    ErrorTextRow{10041, "Protocol wrong type for socket."},
    ErrorTextRow{10042, "Protocol not available."},
    ErrorTextRow{10043, "Protocol not supported."},
    ErrorTextRow{10044, "Socket type not supported."},
    ErrorTextRow{10045, "Operation not supported on socket."},
    ErrorTextRow{10046, "Protocol family not supported."},
    ErrorTextRow{10047, "Address family not supported by protocol family."},
    ErrorTextRow{10048, "Address already in use."},
    ErrorTextRow{10049, "Can't assign requested address."},
    ErrorTextRow{10050, "Network is down."},
    ErrorTextRow{10051, "Network is unreachable."},
    ErrorTextRow{10052, "Network dropped connection."},
    ErrorTextRow{10053, "Software caused connection abort."},
    ErrorTextRow{10054, "Connection reset by peer."},
    ErrorTextRow{10055, "No buffer space available."},
    ErrorTextRow{10056, "Socket is already connected."},
    ErrorTextRow{10057, "Socket is not connected."},
    ErrorTextRow{10058, "Can't send after socket shutdown."},
    ErrorTextRow{10059, "Too many references: can't splice."},
    ErrorTextRow{10060, "Connection timed out."},
    ErrorTextRow{10061, "Connection refused."},
    ErrorTextRow{10062, "Too many levels of symbolic links."},
    ErrorTextRow{10063, "File name too long."},
    ErrorTextRow{10064, "Host is down."},
    ErrorTextRow{10065, "No route to host."},
    ErrorTextRow{10066, "Directory not empty."},
    ErrorTextRow{10067, "Too many processes."},
    ErrorTextRow{10068, "Too many users."},
    ErrorTextRow{10069, "Disk quota exceeded."},
    ErrorTextRow{10070, "Stale NFS file handle."},
    ErrorTextRow{10071, "Too many levels of remote in path."},
    ErrorTextRow{10091, "Network subsystem is unusable."},
    ErrorTextRow{10092, "Winsock DLL cannot support this application."},
    ErrorTextRow{10093, "Winsock not initialized."},
    ErrorTextRow{10101, "Disconnect."},
    ErrorTextRow{11001, "Host not found."},
    ErrorTextRow{11002, "Nonauthoritative host not found."},
    ErrorTextRow{11003, "Nonrecoverable error."},
    ErrorTextRow{11004, "Valid name, no data record of requested type."},
};

// Known and unknown codes need separate fixture classes, because GoogleTest runs every TEST_P of a
// fixture with every table instantiated for it.
class KnownCode : public ::testing::TestWithParam<ErrorTextRow> {};

TEST_P(KnownCode, HasItsMessage) { EXPECT_EQ(WinsockErrorText(GetParam().code), GetParam().text); }

// GoogleTest allows only letters, digits and underscores in these names. The plain number fits
// because no code in kKnown is negative; a minus sign would be rejected.
INSTANTIATE_TEST_SUITE_P(Table, KnownCode, ::testing::ValuesIn(kKnown),
                         [](const auto& row) { return std::to_string(row.param.code); });

class UnknownCode : public ::testing::TestWithParam<ErrorTextRow> {};

TEST_P(UnknownCode, NamesTheCode) { EXPECT_EQ(WinsockErrorText(GetParam().code), GetParam().text); }

// Several rows sit right beside known codes: 10072 follows 10071, 10100 precedes 10101 and 11005
// follows 11004. The row -10048 shows that the sign is not dropped, which would give the message
// of 10048. The lowest value is written as a subtraction because 2147483648 does not fit a 32-bit
// int before the minus is applied.
INSTANTIATE_TEST_SUITE_P(
    Table, UnknownCode,
    ::testing::Values(
        ErrorTextRow{0, "Unknown Error 0."}, ErrorTextRow{10000, "Unknown Error 10000."},
        ErrorTextRow{10001, "Unknown Error 10001."}, ErrorTextRow{10072, "Unknown Error 10072."},
        ErrorTextRow{10100, "Unknown Error 10100."}, ErrorTextRow{11005, "Unknown Error 11005."},
        ErrorTextRow{-1, "Unknown Error -1."}, ErrorTextRow{-10048, "Unknown Error -10048."},
        ErrorTextRow{2147483647, "Unknown Error 2147483647."},
        ErrorTextRow{-2147483647 - 1, "Unknown Error -2147483648."}),
    testing_support::PrintedName());

// Catches a message given to a code that has no row, which the two tables alone would miss in the
// gaps between their rows.
TEST(WinsockErrorText, EveryOtherCodeNearTheTableIsUnknown) {
  std::set<std::int32_t> known;
  for (const ErrorTextRow& row : kKnown) known.insert(row.code);
  // Both ends are included, which makes 1021 codes. The 51 known ones are skipped and the other
  // 970 must give the fallback; 10005, for example, must give "Unknown Error 10005."
  for (std::int32_t code = 9990; code <= 11010; ++code) {
    if (known.contains(code)) continue;
    EXPECT_EQ(WinsockErrorText(code), "Unknown Error " + std::to_string(code) + ".");
  }
}

}  // namespace
}  // namespace udp
