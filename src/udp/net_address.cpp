/*
 * Turns host text and Winsock records into one address value and back. Parsing and record reading
 * both end in the Ipv4 and Ipv6 factories. Address bytes stay in network order throughout, while
 * the port is in host order and is swapped only in FromRecord and ToRecord. The tests and the
 * printing go through Ipv4Address, so a mapped address behaves as IPv4 there, yet it does not
 * compare equal to the plain IPv4 address, since the family differs.
 */
#include "udp/net_address.h"

#include <cstring>

namespace udp {
namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<std::uint32_t> ZoneIndex(std::string_view zone) {
  if (AllDigits(zone)) {
    // Ten digits are enough for 4294967295, and ten digits cannot overflow the 64-bit sum.
    // "4294967296" passes this test and is refused by the range test after the loop.
    if (zone.size() > 10) return std::nullopt;
    std::uint64_t index = 0;
    for (const char c : zone) index = index * 10 + static_cast<std::uint64_t>(c - '0');
    if (index > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<std::uint32_t>(index);
  }
  // An address ending in a bare "%" is refused instead of being read as having no zone.
  if (zone.empty()) return std::nullopt;
  const winsock::u_long index = winsock::if_nametoindex(std::string(zone).c_str());
  if (index == 0) return std::nullopt;
  return index;
}

std::optional<winsock::u_long> ParseIpv4(std::string_view text) {
  // The strict parser goes first because inet_addr returns INADDR_NONE both for failure and for
  // 255.255.255.255. The loose attempt then takes short forms such as "10.1", which is 10.0.0.1.
  if (const auto strict = winsock::ParseIpv4Text(text)) {
    winsock::u_long address = 0;
    std::memcpy(&address, strict->data(), sizeof address);
    return address;
  }
  const winsock::u_long loose = winsock::inet_addr(std::string(text).c_str());
  if (loose == winsock::INADDR_NONE) return std::nullopt;
  return loose;
}

}  // namespace

// The twelve unused bytes and the scope stay zero, which the defaulted comparison relies on for
// equal IPv4 addresses to be equal.
NetAddress NetAddress::Ipv4(winsock::u_long networkAddress, std::uint16_t port) {
  NetAddress address;
  std::memcpy(address.bytes_.data(), &networkAddress, sizeof networkAddress);
  address.port_ = port;
  return address;
}

NetAddress NetAddress::Ipv6(const winsock::Ipv6Bytes& bytes, std::uint16_t port,
                            std::uint32_t scopeId) {
  NetAddress address;
  address.family_ = Family::kIpv6;
  address.bytes_ = bytes;
  address.port_ = port;
  address.scopeId_ = scopeId;
  return address;
}

std::optional<NetAddress> NetAddress::FromRecord(const winsock::sockaddr* record, int length) {
  // The IPv4 record is the shorter of the two, so this makes sa_family readable; an IPv6 record is
  // measured again below.
  if (record == nullptr || length < static_cast<int>(sizeof(winsock::sockaddr_in))) {
    return std::nullopt;
  }
  if (record->sa_family == winsock::AF_INET) {
    winsock::sockaddr_in v4{};
    std::memcpy(&v4, record, sizeof v4);
    return Ipv4(v4.sin_addr.s_addr, winsock::ntohs(v4.sin_port));
  }
  if (record->sa_family == winsock::AF_INET6 &&
      length >= static_cast<int>(sizeof(winsock::sockaddr_in6))) {
    winsock::sockaddr_in6 v6{};
    std::memcpy(&v6, record, sizeof v6);
    winsock::Ipv6Bytes bytes{};
    std::memcpy(bytes.data(), v6.sin6_addr.s6_addr, bytes.size());
    return Ipv6(bytes, winsock::ntohs(v6.sin6_port), v6.sin6_scope_id);
  }
  return std::nullopt;
}

std::optional<NetAddress> NetAddress::ParseHost(std::string_view text, std::uint16_t port) {
  // IPv4 is tried before brackets are stripped, so bracketed text is offered to the IPv6 parser
  // only.
  if (const auto v4 = ParseIpv4(text)) return Ipv4(*v4, port);
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
  }
  const std::size_t percent = text.find('%');
  // Without a "%", percent is npos and the whole text is parsed. "[fe80::1%3]" gives the address
  // fe80::1 and scope 3.
  const auto bytes = winsock::ParseIpv6Text(text.substr(0, percent));
  if (!bytes) return std::nullopt;
  std::uint32_t scopeId = 0;
  if (percent != std::string_view::npos) {
    const auto zone = ZoneIndex(text.substr(percent + 1));
    if (!zone) return std::nullopt;
    scopeId = *zone;
  }
  return Ipv6(*bytes, port, scopeId);
}

NetAddress NetAddress::WithPort(std::uint16_t port) const {
  NetAddress address = *this;
  address.port_ = port;
  return address;
}

bool NetAddress::IsV4Mapped() const {
  return family_ == Family::kIpv6 && winsock::IsV4Mapped(bytes_);
}

std::optional<winsock::u_long> NetAddress::Ipv4Address() const {
  winsock::u_long address = 0;
  if (family_ == Family::kIpv4) {
    std::memcpy(&address, bytes_.data(), sizeof address);
    return address;
  }
  if (!IsV4Mapped()) return std::nullopt;
  std::memcpy(&address, bytes_.data() + 12, sizeof address);
  return address;
}

bool NetAddress::IsMulticast() const {
  if (const auto v4 = Ipv4Address()) {
    unsigned char first = 0;
    std::memcpy(&first, &*v4, 1);
    return (first & 0xF0) == 0xE0;
  }
  return bytes_[0] == 0xFF;
}

bool NetAddress::IsLimitedBroadcast() const {
  const auto v4 = Ipv4Address();
  // All bits are set, so byte order makes no difference to this comparison.
  return v4 && *v4 == 0xFFFFFFFFu;
}

NetAddress NetAddress::Mapped() const {
  if (family_ == Family::kIpv6) return *this;
  winsock::Ipv4Bytes v4{};
  std::memcpy(v4.data(), bytes_.data(), v4.size());
  return Ipv6(winsock::V4Mapped(v4), port_);
}

int NetAddress::ToRecord(winsock::sockaddr_storage& record) const {
  // Clears the whole storage, so no bytes of an earlier, longer record remain behind an IPv4 one.
  record = {};
  if (family_ == Family::kIpv4) {
    winsock::sockaddr_in v4{};
    v4.sin_family = static_cast<std::int16_t>(winsock::AF_INET);
    v4.sin_port = winsock::htons(port_);
    std::memcpy(&v4.sin_addr.s_addr, bytes_.data(), sizeof v4.sin_addr.s_addr);
    std::memcpy(&record, &v4, sizeof v4);
    return sizeof v4;
  }
  winsock::sockaddr_in6 v6{};
  v6.sin6_family = static_cast<std::uint16_t>(winsock::AF_INET6);
  v6.sin6_port = winsock::htons(port_);
  std::memcpy(v6.sin6_addr.s6_addr, bytes_.data(), bytes_.size());
  v6.sin6_scope_id = scopeId_;
  std::memcpy(&record, &v6, sizeof v6);
  return sizeof v6;
}

std::string NetAddress::HostText() const {
  if (const auto v4 = Ipv4Address()) {
    winsock::Ipv4Bytes bytes{};
    std::memcpy(bytes.data(), &*v4, bytes.size());
    return winsock::Ipv4Text(bytes);
  }
  std::string text = winsock::Ipv6Text(bytes_);
  if (scopeId_ != 0) {
    char name[winsock::IF_NAMESIZE];
    text += '%';
    // The name is looked up at each call, so the text can change when interfaces do; an index
    // without a name prints as its number.
    text += winsock::if_indextoname(scopeId_, name) != nullptr ? std::string(name)
                                                               : std::to_string(scopeId_);
  }
  return text;
}

std::string NetAddress::Text() const {
  const std::string port = std::to_string(port_);
  // An IPv6 address has colons of its own, so only that form needs brackets to set the port apart.
  if (Ipv4Address()) return HostText().append(":").append(port);
  // Appended in order: gcc 12 at -O3 takes "[" + a temporary for an overlapping copy.
  return std::string("[").append(HostText()).append("]:").append(port);
}

}  // namespace udp
