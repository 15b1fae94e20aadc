/*
 * Turns a Winsock error code into a sentence for the operator by a binary search in a fixed table.
 * The search relies on the rows being in ascending order of code, so a new row has to go in its
 * numeric place and the array's size has to change with it. A size larger than the number of rows
 * would add pairs of 0 and an empty text at the end, which breaks that order.
 */
#include "udp/winsock_error_text.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace udp {
namespace {

// Sorted by code.
constexpr std::array<std::pair<std::int32_t, std::string_view>, 51> kMessages = {{
    {10004, "Interrupted system call."},
    {10009, "Bad file number."},
    {10013, "Permission Denied."},
    {10014, "Bad Address."},
    {10022, "Invalid Argument."},
    {10024, "Too many open files."},
    {10035, "Operation would block."},
    {10036, "Operation now in progress."},
    {10037, "Operation already in progress."},
    {10038, "Socket operation on nonsocket."},
    {10039, "Destination address required."},
    {10040, "Message too long."},
    {10041, "Protocol wrong type for socket."},
    {10042, "Protocol not available."},
    {10043, "Protocol not supported."},
    {10044, "Socket type not supported."},
    {10045, "Operation not supported on socket."},
    {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."},
    {10048, "Address already in use."},
    {10049, "Can't assign requested address."},
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10052, "Network dropped connection."},
    {10053, "Software caused connection abort."},
    {10054, "Connection reset by peer."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Can't send after socket shutdown."},
    {10059, "Too many references: can't splice."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10062, "Too many levels of symbolic links."},
    {10063, "File name too long."},
    {10064, "Host is down."},
    {10065, "No route to host."},
    {10066, "Directory not empty."},
    {10067, "Too many processes."},
    {10068, "Too many users."},
    {10069, "Disk quota exceeded."},
    {10070, "Stale NFS file handle."},
    {10071, "Too many levels of remote in path."},
    {10091, "Network subsystem is unusable."},
    {10092, "Winsock DLL cannot support this application."},
    {10093, "Winsock not initialized."},
    {10101, "Disconnect."},
    {11001, "Host not found."},
    {11002, "Nonauthoritative host not found."},
    {11003, "Nonrecoverable error."},
    {11004, "Valid name, no data record of requested type."},
}};

}  // namespace

// Gives a text for every code: 10035 yields "Operation would block.", while 10072, which has no
// row, yields "Unknown Error 10072."
std::string WinsockErrorText(std::int32_t code) {
  // Finds the first row whose code is not below the wanted one, which need not be an exact match:
  // 10072 lands on 10091, and 0 on the first row, 10004.
  const auto found =
      std::lower_bound(kMessages.begin(), kMessages.end(), code,
                       [](const auto& row, std::int32_t wanted) { return row.first < wanted; });
  // The end is tested first because a code above 11004 finds no row, and there would be nothing to
  // dereference.
  if (found != kMessages.end() && found->first == code) return std::string(found->second);
  return "Unknown Error " + std::to_string(code) + ".";
}

}  // namespace udp
