// getaddrinfo and freeaddrinfo, and the interface names and indexes, over the POSIX lookups.

#include <cstring>
#include <string>
#include <vector>

#include "platform/winsock/address_text.h"
#include "platform/winsock/posix_ipv6.h"
#include "platform/winsock/winsock.h"

namespace winsock {
namespace {

// getaddrinfo refuses a flag outside this set with EAI_BADFLAGS, so a newly supported flag has to
// be added here as well as handled there.
constexpr int kKnownFlags = AI_PASSIVE | AI_CANONNAME | AI_NUMERICHOST;

// One entry of the list handed out, with the room its address points into. Standard layout,
// so freeaddrinfo can come back from the addrinfo to the whole.
struct ListEntry {
  // Must stay the first member: freeaddrinfo casts the addrinfo pointer straight back to a
  // ListEntry, which holds only while both start at the same address.
  addrinfo info;
  // Large enough for a sockaddr_in or a sockaddr_in6. ai_addr points here, so the address lives
  // exactly as long as its entry.
  sockaddr_storage address;
};

struct Found {
  int family = AF_INET;
  // Network order, as the socket address records take them.
  Ipv6Bytes bytes{};  // the first 4 for IPv4
  std::uint32_t scopeId = 0;
};

// When code is not 0 the lookup has failed and getaddrinfo reads nothing else from it.
struct Resolved {
  int code = 0;
  std::string canonicalName;
  std::vector<Found> addresses;
};

bool Wants(int asked, int family) { return asked == AF_UNSPEC || asked == family; }

// The port in network order. No service at all means port 0, but an empty text, a sign, a space or
// a service name such as "http" gives nothing, since only decimal digits are read.
std::optional<std::uint16_t> PortOf(const char* service) {
  if (service == nullptr) return std::uint16_t{0};
  unsigned value = 0;
  const char* p = service;
  if (*p == '\0') return std::nullopt;
  for (; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(*p - '0');
    // Checked after each digit, so value is at most 655359 here and cannot overflow however long
    // the text is. "65535" passes; "65536" is refused at its last digit.
    if (value > 0xFFFF) return std::nullopt;
  }
  return htons(static_cast<u_short>(value));
}

// A zone after "%": an interface name or an index in digits.
std::optional<std::uint32_t> ZoneOf(const std::string& zone) {
  if (zone.empty()) return std::nullopt;
  if (zone.find_first_not_of("0123456789") == std::string::npos) {
    // The largest 32-bit index, 4294967295, has ten digits. The bound also keeps std::stoull from
    // throwing on a number out of its range.
    if (zone.size() > 10) return std::nullopt;
    const unsigned long long index = std::stoull(zone);
    if (index > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<std::uint32_t>(index);
  }
  const std::uint32_t index = posix::InterfaceIndex(zone.c_str());
  // For a name, 0 means there is no such interface; an index written as "0" is accepted above and
  // gives scope 0.
  if (index == 0) return std::nullopt;
  return index;
}

// A literal address, in the families asked for; nothing when the text is not one.
std::optional<Resolved> Literal(const std::string& node, int family) {
  // Two kinds of failure leave here. Nothing means the text is not an address, and getaddrinfo may
  // go on to look it up as a name; a Resolved with EAI_NONAME means it is an address that cannot
  // be used, which ends the lookup.
  Found found;
  if (const auto v4 = ParseIpv4Text(node)) {
    std::memcpy(found.bytes.data(), v4->data(), v4->size());
  } else if (const u_long loose = inet_addr(node.c_str()); loose != INADDR_NONE) {
    std::memcpy(found.bytes.data(), &loose, sizeof loose);
  } else {
    const std::size_t percent = node.find('%');
    // Without a "%" percent is npos, and substr then takes the whole text.
    const auto v6 = ParseIpv6Text(std::string_view(node).substr(0, percent));
    if (!v6) return std::nullopt;
    found.family = AF_INET6;
    found.bytes = *v6;
    if (percent != std::string::npos) {
      const auto zone = ZoneOf(node.substr(percent + 1));
      if (!zone) return Resolved{EAI_NONAME, {}, {}};
      found.scopeId = *zone;
    }
  }
  if (!Wants(family, found.family)) return Resolved{EAI_NONAME, {}, {}};
  return Resolved{0, {}, {found}};
}

// No node: the any or the loopback address of each family asked for, IPv6 first.
Resolved ThisHost(bool passive, int family) {
  Resolved resolved;
  if (Wants(family, AF_INET6)) {
    Found v6;
    v6.family = AF_INET6;
    if (!passive) v6.bytes[15] = 1;
    resolved.addresses.push_back(v6);
  }
  if (Wants(family, AF_INET)) {
    Found v4;
    if (!passive) v4.bytes = {127, 0, 0, 1};
    resolved.addresses.push_back(v4);
  }
  return resolved;
}

// Not found and no data become one code, so a caller of getaddrinfo cannot tell an unknown name
// from one without addresses in the family.
int CodeOf(posix::LookupFailure failure) {
  switch (failure) {
    case posix::LookupFailure::kNone:
      return 0;
    case posix::LookupFailure::kNotFound:
    case posix::LookupFailure::kNoData:
      return EAI_NONAME;
    case posix::LookupFailure::kTryAgain:
      return EAI_AGAIN;
    case posix::LookupFailure::kNoMemory:
      return EAI_MEMORY;
    case posix::LookupFailure::kNoRecovery:
    case posix::LookupFailure::kSystem:
      return EAI_FAIL;
  }
  return EAI_FAIL;
}

// A name in either table of the fault plan is answered from the plan alone, and the resolver is
// not asked even for the other family. A name planned only for IPv4 and asked for with AF_INET6
// therefore gives EAI_NONAME.
Resolved ByName(const std::string& name, int family, const FaultPlan& faults) {
  const bool planned4 = faults.hostAddresses.contains(name);
  const bool planned6 = faults.hostAddresses6.contains(name);
  Resolved resolved;
  resolved.canonicalName = name;
  if (planned4 || planned6) {
    if (Wants(family, AF_INET6) && planned6) {
      for (const in6_addr& address : faults.hostAddresses6.at(name)) {
        Found found;
        found.family = AF_INET6;
        std::memcpy(found.bytes.data(), address.s6_addr, found.bytes.size());
        resolved.addresses.push_back(found);
      }
    }
    if (Wants(family, AF_INET) && planned4) {
      for (const u_long address : faults.hostAddresses.at(name)) {
        Found found;
        std::memcpy(found.bytes.data(), &address, sizeof address);
        resolved.addresses.push_back(found);
      }
    }
    if (resolved.addresses.empty()) resolved.code = EAI_NONAME;
    return resolved;
  }
  // The worst failure of the families asked for counts when neither has an address.
  int failure = 0;
  const auto ask = [&](posix::Family which, int af) {
    const posix::FamilyLookup lookup = posix::LookupHost(name.c_str(), which);
    if (lookup.failure != posix::LookupFailure::kNone) {
      const int code = CodeOf(lookup.failure);
      // EAI_NONAME gives way to a later code, and the first other code stays. When IPv6 gives
      // EAI_AGAIN and IPv4 finds nothing, the caller gets EAI_AGAIN and can tell that a retry may
      // help.
      if (failure == 0 || failure == EAI_NONAME) failure = code;
      return;
    }
    // The first family that answers names the host, so this test has to run before its addresses
    // are added.
    if (!lookup.canonicalName.empty() && resolved.addresses.empty()) {
      resolved.canonicalName = lookup.canonicalName;
    }
    for (const posix::HostAddress& address : lookup.addresses) {
      Found found;
      found.family = af;
      found.bytes = address.bytes;
      resolved.addresses.push_back(found);
    }
  };
  // The order of these two calls is the order of the list handed out, IPv6 first, as in ThisHost.
  if (Wants(family, AF_INET6)) ask(posix::Family::kIpv6, AF_INET6);
  if (Wants(family, AF_INET)) ask(posix::Family::kIpv4, AF_INET);
  // A failure in one family is dropped when the other has an address.
  if (resolved.addresses.empty()) resolved.code = failure != 0 ? failure : EAI_NONAME;
  return resolved;
}

addrinfo* NewEntry(const Found& found, std::uint16_t port) {
  // The braces zero the entry, which leaves ai_next and ai_canonname null. The list building and
  // freeaddrinfo both rely on that.
  auto* entry = new ListEntry{};
  entry->info.ai_family = found.family;
  entry->info.ai_socktype = SOCK_DGRAM;
  entry->info.ai_protocol = IPPROTO_UDP;
  if (found.family == AF_INET6) {
    sockaddr_in6 record{};
    record.sin6_family = static_cast<std::uint16_t>(AF_INET6);
    record.sin6_port = port;
    std::memcpy(record.sin6_addr.s6_addr, found.bytes.data(), found.bytes.size());
    record.sin6_scope_id = found.scopeId;
    std::memcpy(&entry->address, &record, sizeof record);
    entry->info.ai_addrlen = sizeof record;
  } else {
    sockaddr_in record{};
    record.sin_family = static_cast<std::int16_t>(AF_INET);
    record.sin_port = port;
    std::memcpy(&record.sin_addr.s_addr, found.bytes.data(), 4);
    std::memcpy(&entry->address, &record, sizeof record);
    entry->info.ai_addrlen = sizeof record;
  }
  // Points into the entry itself, so an entry must not be copied or moved once built.
  entry->info.ai_addr = reinterpret_cast<sockaddr*>(&entry->address);
  return &entry->info;
}

}  // namespace

// Checks the arguments, gets the addresses from exactly one of ThisHost, Literal and ByName, then
// turns them into a linked list the caller gives back to freeaddrinfo. Once ppResult is known to
// be there it is set to null, so each later failure leaves the caller a null list.
int Winsock::getaddrinfo(const char* pNodeName, const char* pServiceName, const addrinfo* pHints,
                         addrinfo** ppResult) {
  const auto fail = [this](int code) {
    Fail(code);
    return code;
  };
  if (!RequireStarted()) return WSANOTINITIALISED;
  if (ppResult == nullptr) return fail(EAI_FAIL);
  *ppResult = nullptr;
  // Missing hints act as all zeros: any family, any socket type and no flags.
  const addrinfo hints = pHints != nullptr ? *pHints : addrinfo{};
  if (pNodeName == nullptr && pServiceName == nullptr) return fail(EAI_NONAME);
  if ((hints.ai_flags & ~kKnownFlags) != 0) return fail(EAI_BADFLAGS);
  if ((hints.ai_flags & AI_CANONNAME) != 0 && pNodeName == nullptr) return fail(EAI_BADFLAGS);
  if (hints.ai_family != AF_UNSPEC && hints.ai_family != AF_INET && hints.ai_family != AF_INET6) {
    return fail(EAI_FAMILY);
  }
  // The layer has datagram sockets only.
  if (hints.ai_socktype != 0 && hints.ai_socktype != SOCK_DGRAM) return fail(EAI_SOCKTYPE);
  if (hints.ai_protocol != 0 && hints.ai_protocol != IPPROTO_UDP) return fail(EAI_SOCKTYPE);
  const auto port = PortOf(pServiceName);
  if (!port) return fail(EAI_SERVICE);

  Resolved resolved;
  if (pNodeName == nullptr) {
    resolved = ThisHost((hints.ai_flags & AI_PASSIVE) != 0, hints.ai_family);
  } else if (auto literal = Literal(pNodeName, hints.ai_family)) {
    resolved = std::move(*literal);
    // A literal's canonical name is the text as the caller wrote it, zone included.
    resolved.canonicalName = pNodeName;
  } else if ((hints.ai_flags & AI_NUMERICHOST) != 0 || *pNodeName == '\0') {
    // Stops a text that is not an address from reaching the resolver when the caller asked for
    // numeric hosts only, or when it is empty.
    return fail(EAI_NONAME);
  } else {
    resolved = ByName(pNodeName, hints.ai_family, Faults());
  }
  if (resolved.code != 0) return fail(resolved.code);

  addrinfo* head = nullptr;
  // Points at the link to fill next, first head and then the ai_next of the last entry, so the
  // list keeps the order of the addresses.
  addrinfo** tail = &head;
  for (const Found& found : resolved.addresses) {
    *tail = NewEntry(found, *port);
    tail = &(*tail)->ai_next;
  }
  // Only the first entry carries the canonical name; the others keep null.
  if (head != nullptr && (hints.ai_flags & AI_CANONNAME) != 0) {
    head->ai_canonname = new char[resolved.canonicalName.size() + 1];
    std::memcpy(head->ai_canonname, resolved.canonicalName.c_str(),
                resolved.canonicalName.size() + 1);
  }
  *ppResult = head;
  return 0;
}

void Winsock::freeaddrinfo(addrinfo* pAddrInfo) {
  while (pAddrInfo != nullptr) {
    // Read before the delete, since the link lies inside the entry being freed.
    addrinfo* next = pAddrInfo->ai_next;
    delete[] pAddrInfo->ai_canonname;
    // Matches the new in NewEntry, so only lists made by getaddrinfo may be passed in. A null list
    // is accepted and does nothing.
    delete reinterpret_cast<ListEntry*>(pAddrInfo);
    pAddrInfo = next;
  }
}

u_long if_nametoindex(const char* InterfaceName) {
  if (InterfaceName == nullptr) return 0;
  return posix::InterfaceIndex(InterfaceName);
}

char* if_indextoname(u_long InterfaceIndex, char* InterfaceName) {
  if (InterfaceName == nullptr) return nullptr;
  const std::string name = posix::InterfaceName(InterfaceIndex);
  // The caller's buffer is expected to hold IF_NAMESIZE characters; a name that would not fit with
  // its terminator is refused rather than cut.
  if (name.empty() || name.size() >= IF_NAMESIZE) return nullptr;
  std::memcpy(InterfaceName, name.c_str(), name.size() + 1);
  return InterfaceName;
}

// 0 when no interface has the address.
u_long InterfaceIndexOf(in_addr address) { return posix::InterfaceOfIpv4(address.s_addr); }

}  // namespace winsock
