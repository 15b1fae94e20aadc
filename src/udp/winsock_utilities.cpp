#include "udp/winsock_utilities.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace udp {
namespace {

constexpr std::int32_t kNoAddress = -1;
constexpr std::size_t kMaxAddressText = 32;
constexpr std::size_t kHostNameBuffer = 256;

std::int32_t AsSigned(winsock::u_long address) {
  std::int32_t value = 0;
  std::memcpy(&value, &address, sizeof value);
  return value;
}

}  // namespace

std::int32_t HostToIp(winsock::Winsock& ws, const std::string& host) {
  // Texts are already ANSI bytes. A zero byte ends the text for the Winsock calls.
  const winsock::u_long dotted = winsock::inet_addr(host.c_str());
  if (dotted != winsock::INADDR_NONE) return AsSigned(dotted);
  return FirstAddress(ws.gethostbyname(host.c_str()));
}

std::int32_t FirstAddress(const winsock::hostent* entry) {
  // An entry without an address has no answer to give; of a longer one, the first 4 bytes.
  if (entry == nullptr || entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr ||
      entry->h_length <= 0) {
    return kNoAddress;
  }
  std::int32_t address = 0;
  const auto length = std::min(static_cast<std::size_t>(entry->h_length), sizeof address);
  std::memcpy(&address, entry->h_addr_list[0], length);
  return address;
}

std::string IpToText(winsock::Winsock& ws, std::int32_t address) {
  winsock::in_addr in{};
  std::memcpy(&in.s_addr, &address, sizeof in.s_addr);
  const char* text = ws.inet_ntoa(in);
  if (text == nullptr) return "255.255.255.255";
  return std::string(text, strnlen(text, kMaxAddressText));
}

std::string ResolveToText(winsock::Winsock& ws, const std::string& host) {
  return IpToText(ws, HostToIp(ws, host));
}

std::string LocalHostName(winsock::Winsock& ws) {
  std::array<char, kHostNameBuffer> buffer{};
  if (ws.gethostname(buffer.data(), static_cast<int>(buffer.size())) != 0) return {};
  return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

}  // namespace udp
