#include "platform/winsock/winsock.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/winsock/error_map.h"
#include "platform/winsock/host_lookups.h"
#include "platform/winsock/posix_ipv6.h"
#include "platform/winsock/posix_options.h"
#include "platform/winsock/posix_sockets.h"

namespace winsock {
namespace {

constexpr std::uint16_t kSupportedVersion = 0x0101;  // 1.1: major in the low byte
constexpr int kAddressLength = static_cast<int>(sizeof(sockaddr_in));
constexpr int kAddressLength6 = static_cast<int>(sizeof(sockaddr_in6));
constexpr int kProtocolUdp = 17;
constexpr u_long kBroadcast = 0xFFFFFFFF;
constexpr std::size_t kHostNameCapacity = 256;

bool BroadcastAllowed(int fd) {
  int allowed = 0;
  return posix::GetIntOption(fd, posix::IntOption::kBroadcast, allowed).error == 0 && allowed != 0;
}

int Major(std::uint16_t version) { return version & 0xFF; }
int Minor(std::uint16_t version) { return version >> 8; }

template <std::size_t N>
void CopyText(char (&target)[N], const char* text) {
  std::strncpy(target, text, N - 1);
  target[N - 1] = '\0';
}

std::array<unsigned char, 4> BytesOf(u_long networkAddress) {
  std::array<unsigned char, 4> bytes{};
  std::memcpy(bytes.data(), &networkAddress, bytes.size());
  return bytes;
}

u_long FromBytes(const std::array<unsigned char, 4>& bytes) {
  u_long networkAddress = 0;
  std::memcpy(&networkAddress, bytes.data(), bytes.size());
  return networkAddress;
}

// One part of a dotted address: decimal, octal after a leading 0, hex after 0x. Stops at the
// first character that is not a digit of its base.
std::optional<std::uint64_t> ParseAddressPart(const char*& p) {
  unsigned base = 10;
  if (*p == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  } else if (*p == '0') {
    base = 8;
  }
  std::uint64_t value = 0;
  int digits = 0;
  for (;; ++p, ++digits) {
    unsigned digit = 0;
    if (*p >= '0' && *p <= '9') {
      digit = static_cast<unsigned>(*p - '0');
    } else if (*p >= 'a' && *p <= 'f') {
      digit = static_cast<unsigned>(*p - 'a' + 10);
    } else if (*p >= 'A' && *p <= 'F') {
      digit = static_cast<unsigned>(*p - 'A' + 10);
    } else {
      break;
    }
    if (digit >= base) break;
    value = value * base + digit;
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  return value;
}

}  // namespace

u_short htons(u_short hostshort) {
  if constexpr (std::endian::native == std::endian::big) return hostshort;
  return static_cast<u_short>((hostshort >> 8) | (hostshort << 8));
}

u_short ntohs(u_short netshort) { return htons(netshort); }

u_long inet_addr(const char* cp) {
  if (cp == nullptr) return INADDR_NONE;
  std::array<std::uint64_t, 4> parts{};
  std::size_t count = 0;
  for (const char* p = cp;;) {
    if (count == parts.size()) return INADDR_NONE;
    const auto part = ParseAddressPart(p);
    if (!part) return INADDR_NONE;
    parts[count++] = *part;
    if (*p == '\0') break;
    if (*p != '.') return INADDR_NONE;
    ++p;
  }
  // The last part fills all the bytes that the parts before it leave.
  const std::size_t leading = count - 1;
  for (std::size_t i = 0; i < leading; ++i) {
    if (parts[i] > 0xFF) return INADDR_NONE;
  }
  const unsigned lastBits = 8 * static_cast<unsigned>(4 - leading);
  if (lastBits < 32 && parts[leading] >= (std::uint64_t{1} << lastBits)) return INADDR_NONE;
  std::uint64_t host = parts[leading];
  for (std::size_t i = 0; i < leading; ++i) host |= parts[i] << (24 - 8 * i);
  std::array<unsigned char, 4> bytes{};
  for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(host >> (24 - 8 * i));
  return FromBytes(bytes);
}

namespace {

// What Winsock keeps per thread: the last error and the buffers behind the results of inet_ntoa
// and gethostbyname. A second thread neither sees nor overwrites the first one's.
struct ThreadState {
  int lastError = 0;
  std::array<char, 16> addressText{};
  HostStore host;
};

ThreadState& ThisThread() {
  thread_local ThreadState state;
  return state;
}

void SetLastError(int code) { ThisThread().lastError = code; }

// The name a lookup asks for: the one given or, as in Winsock, this host's for no name or an
// empty one. Nothing, with the error set, when the host's own name cannot be had.
std::optional<std::string> LookupName(const char* name) {
  if (name != nullptr && *name != '\0') return std::string(name);
  std::array<char, kHostNameCapacity> own{};
  const posix::Outcome outcome = posix::HostName(own.data(), own.size());
  if (outcome.error != 0) {
    SetLastError(WinsockErrorOf(outcome.error));
    return std::nullopt;
  }
  return std::string(own.data());
}

int Fail(int code) {
  SetLastError(code);
  return SOCKET_ERROR;
}

}  // namespace

// The state every thread shares. The mutex is held only while the counts, the fault plan and the
// socket table are read or changed, never across a system call, so a thread that waits in one
// (a lookup, a blocking receive) holds nobody up. A call works on the descriptor as it found it
// in the table; closing a socket that another thread is using at that moment is the caller's
// race, as in Winsock.
struct Winsock::State {
  struct SocketEntry {
    int fd = -1;
    int family = AF_INET;
    // Known to have a local address (bound, or sent from). A socket never loses it, so once
    // known the receive path needs no system call to ask again.
    bool bound = false;
  };

  std::mutex mutex;
  int startups = 0;
  FaultPlan faults;
  // Shared with the lookup threads, which may outlive this object.
  const std::shared_ptr<HostLookups> lookups = std::make_shared<HostLookups>();
  // Handles are never reused, so a stale one can only miss the table.
  SOCKET nextHandle = 1;
  std::map<SOCKET, SocketEntry> sockets;

  // With the mutex held.
  bool RequireStartedLocked() {
    if (startups > 0) return true;
    SetLastError(WSANOTINITIALISED);
    return false;
  }

  bool RequireStarted() {
    const std::lock_guard lock(mutex);
    return RequireStartedLocked();
  }

  // With the mutex held: the table entry behind a handle, or null (with the error set).
  SocketEntry* EntryLocked(SOCKET s) {
    if (!RequireStartedLocked()) return nullptr;
    const auto found = sockets.find(s);
    if (found == sockets.end()) {
      SetLastError(WSAENOTSOCK);
      return nullptr;
    }
    return &found->second;
  }

  // The table entry behind a handle as it stands now, or nothing (with the error set).
  std::optional<SocketEntry> Find(SOCKET s) {
    const std::lock_guard lock(mutex);
    const SocketEntry* entry = EntryLocked(s);
    if (entry == nullptr) return std::nullopt;
    return *entry;
  }

  void MarkBound(SOCKET s) {
    const std::lock_guard lock(mutex);
    if (const auto found = sockets.find(s); found != sockets.end()) found->second.bound = true;
  }

  // Takes a descriptor into the table under a new handle; INVALID_SOCKET (the descriptor closed)
  // when a cleanup on another thread ended the last startup meanwhile.
  SOCKET Adopt(int fd, int family) {
    const std::lock_guard lock(mutex);
    if (!RequireStartedLocked()) {
      posix::CloseSocket(fd);
      return INVALID_SOCKET;
    }
    while (nextHandle == 0 || nextHandle == INVALID_SOCKET || sockets.contains(nextHandle)) {
      ++nextHandle;
    }
    const SOCKET handle = nextHandle++;
    sockets[handle] = SocketEntry{fd, family};
    return handle;
  }

  // Takes the handle out of the table; its descriptor, or nothing (with the error set).
  std::optional<int> Remove(SOCKET s) {
    const std::lock_guard lock(mutex);
    const SocketEntry* entry = EntryLocked(s);
    if (entry == nullptr) return std::nullopt;
    const int fd = entry->fd;
    sockets.erase(s);
    return fd;
  }

  // Empties the table; the caller closes what it held, outside the lock.
  std::map<SOCKET, SocketEntry> TakeAllLocked() { return std::exchange(sockets, {}); }

  static void CloseAll(const std::map<SOCKET, SocketEntry>& taken) {
    for (const auto& [handle, socketEntry] : taken) posix::CloseSocket(socketEntry.fd);
  }
};

Winsock::Winsock() : state_(std::make_unique<State>()) {}

Winsock::~Winsock() {
  state_->lookups->CancelAll();
  std::map<SOCKET, State::SocketEntry> taken;
  {
    const std::lock_guard lock(state_->mutex);
    taken = state_->TakeAllLocked();
  }
  State::CloseAll(taken);
}

std::optional<Winsock::OpenSocket> Winsock::FindSocket(SOCKET s) {
  const auto entry = state_->Find(s);
  if (!entry) return std::nullopt;
  return OpenSocket{entry->fd, entry->family};
}

bool Winsock::RequireStarted() { return state_->RequireStarted(); }

int Winsock::Fail(int code) { return winsock::Fail(code); }

FaultPlan Winsock::Faults() const {
  const std::lock_guard lock(state_->mutex);
  return state_->faults;
}

void Winsock::SetFaults(const FaultPlan& plan) {
  const std::lock_guard lock(state_->mutex);
  state_->faults = plan;
}

int Winsock::WSAGetLastError() const { return ThisThread().lastError; }

int Winsock::WSAStartup(std::uint16_t wVersionRequested, WSADATA* lpWSAData) {
  std::optional<int> startupError;
  std::optional<std::uint16_t> reportedVersion;
  {
    const std::lock_guard lock(state_->mutex);
    startupError = state_->faults.startupError;
    reportedVersion = state_->faults.reportedVersion;
  }
  // WSAStartup reports through its result, not through WSAGetLastError.
  if (startupError) return *startupError;
  if (lpWSAData == nullptr) return WSAEFAULT;
  if (Major(wVersionRequested) < 1) return WSAVERNOTSUPPORTED;
  const bool above = Major(wVersionRequested) > Major(kSupportedVersion) ||
                     (Major(wVersionRequested) == Major(kSupportedVersion) &&
                      Minor(wVersionRequested) > Minor(kSupportedVersion));
  *lpWSAData = WSADATA{};
  lpWSAData->wVersion = above ? kSupportedVersion : wVersionRequested;
  if (reportedVersion) lpWSAData->wVersion = *reportedVersion;
  lpWSAData->wHighVersion = kSupportedVersion;
  CopyText(lpWSAData->szDescription, "Windows Sockets 1.1 over POSIX sockets");
  CopyText(lpWSAData->szSystemStatus, "Running");
  lpWSAData->iMaxSockets = 0x7FFF;
  lpWSAData->iMaxUdpDg = kMaxUdpDatagram;
  lpWSAData->lpVendorInfo = nullptr;
  const std::lock_guard lock(state_->mutex);
  ++state_->startups;
  return 0;
}

int Winsock::WSACleanup() {
  std::map<SOCKET, State::SocketEntry> taken;
  bool last = false;
  {
    const std::lock_guard lock(state_->mutex);
    if (!state_->RequireStartedLocked()) return SOCKET_ERROR;
    last = --state_->startups == 0;
    if (last) taken = state_->TakeAllLocked();
  }
  // The last cleanup ends every lookup still pending, as Winsock cancels the calls under way.
  if (last) state_->lookups->CancelAll();
  State::CloseAll(taken);
  return 0;
}

SOCKET Winsock::socket(int af, int type, int protocol) {
  bool socketFails = false;
  {
    const std::lock_guard lock(state_->mutex);
    if (!state_->RequireStartedLocked()) return INVALID_SOCKET;
    socketFails = state_->faults.socketFails;
  }
  if (socketFails) {
    SetLastError(WSAENOBUFS);
    return INVALID_SOCKET;
  }
  int code = 0;
  if (af != AF_INET && af != AF_INET6) {
    code = WSAEAFNOSUPPORT;
  } else if (type != SOCK_DGRAM) {
    code = WSAESOCKTNOSUPPORT;
  } else if (protocol != 0 && protocol != kProtocolUdp) {
    code = WSAEPROTONOSUPPORT;
  }
  if (code != 0) {
    SetLastError(code);
    return INVALID_SOCKET;
  }
  const posix::Outcome opened = af == AF_INET6 ? posix::OpenUdpSocket6() : posix::OpenUdpSocket();
  if (opened.error != 0) {
    SetLastError(WinsockErrorOf(opened.error));
    return INVALID_SOCKET;
  }
  return state_->Adopt(static_cast<int>(opened.value), af);
}

int Winsock::closesocket(SOCKET s) {
  const auto fd = state_->Remove(s);
  if (!fd) return SOCKET_ERROR;
  const posix::Outcome closed = posix::CloseSocket(*fd);
  if (closed.error != 0) return Fail(WinsockErrorOf(closed.error));
  return 0;
}

int Winsock::ioctlsocket(SOCKET s, long cmd, u_long* argp) {
  const auto entry = state_->Find(s);
  if (!entry) return SOCKET_ERROR;
  if (cmd != FIONBIO) return Fail(WSAEINVAL);
  if (argp == nullptr) return Fail(WSAEFAULT);
  const posix::Outcome outcome = posix::SetNonBlocking(entry->fd, *argp != 0);
  if (outcome.error != 0) return Fail(WinsockErrorOf(outcome.error));
  return 0;
}

int Winsock::bind(SOCKET s, const sockaddr* name, int namelen) {
  const auto entry = state_->Find(s);
  if (!entry) return SOCKET_ERROR;
  const int fd = entry->fd;
  if (entry->family == AF_INET6) {
    const int result = bind6(fd, name, namelen);
    if (result == 0) state_->MarkBound(s);
    return result;
  }
  if (name == nullptr || namelen < kAddressLength) return Fail(WSAEFAULT);
  sockaddr_in address{};
  std::memcpy(&address, name, sizeof address);
  if (address.sin_family != AF_INET) return Fail(WSAEAFNOSUPPORT);
  posix::Endpoint local;
  const posix::Outcome known = posix::LocalEndpoint(fd, local);
  if (known.error != 0) return Fail(WinsockErrorOf(known.error));
  if (local.port != 0) return Fail(WSAEINVAL);  // bound already
  // Winsock gives no address reuse unless asked, and Linux gives none without SO_REUSEADDR,
  // which is never set here: a second bind of a port fails with EADDRINUSE.
  const posix::Outcome bound = posix::Bind(fd, {address.sin_addr.s_addr, address.sin_port});
  if (bound.error != 0) return Fail(WinsockErrorOf(bound.error));
  state_->MarkBound(s);
  return 0;
}

int Winsock::recvfrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen) {
  const auto entry = state_->Find(s);
  if (!entry) return SOCKET_ERROR;
  const int fd = entry->fd;
  if (flags != 0) return Fail(WSAEOPNOTSUPP);
  if (len < 0 || (buf == nullptr && len > 0)) return Fail(WSAEFAULT);
  const int recordLength = entry->family == AF_INET6 ? kAddressLength6 : kAddressLength;
  if (from != nullptr && (fromlen == nullptr || *fromlen < recordLength)) {
    return Fail(WSAEFAULT);
  }
  // Linux lets an unbound socket wait for ever; Winsock refuses it.
  if (!entry->bound) {
    std::uint16_t port = 0;
    const posix::Outcome known = posix::LocalPort(fd, port);
    if (known.error != 0) return Fail(WinsockErrorOf(known.error));
    if (port == 0) return Fail(WSAEINVAL);
    state_->MarkBound(s);
  }
  if (entry->family == AF_INET6) return recvfrom6(fd, buf, len, from, fromlen);
  char none = 0;
  posix::Endpoint sender;
  const posix::Outcome received =
      posix::ReceiveFrom(fd, buf != nullptr ? buf : &none, static_cast<std::size_t>(len), sender);
  if (received.error != 0) return Fail(WinsockErrorOf(received.error));
  // Linux hands over the head of a datagram that does not fit; Winsock drops it whole, and the
  // sender record stays as it was.
  if (received.value > len) return Fail(WSAEMSGSIZE);
  if (from != nullptr) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = sender.port;
    address.sin_addr.s_addr = sender.address;
    std::memcpy(from, &address, sizeof address);
    *fromlen = kAddressLength;
  }
  return static_cast<int>(received.value);
}

int Winsock::Refusal(int fd, const sockaddr* to, int tolen, sockaddr_in& address) {
  if (to == nullptr || tolen < kAddressLength) return WSAEFAULT;
  std::memcpy(&address, to, sizeof address);
  if (address.sin_family != AF_INET) return WSAEAFNOSUPPORT;
  // Linux delivers to 0.0.0.0 locally; Winsock refuses both a null address and a null port.
  if (address.sin_addr.s_addr == INADDR_ANY || address.sin_port == 0) return WSAEADDRNOTAVAIL;
  // Broadcast needs SO_BROADCAST; decided here, from the socket's own permission, so that the
  // answer does not depend on the machine's routes.
  if (address.sin_addr.s_addr == kBroadcast && !BroadcastAllowed(fd)) return WSAEACCES;
  return 0;
}

int Winsock::sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen) {
  const auto entry = state_->Find(s);
  if (!entry) return SOCKET_ERROR;
  const int fd = entry->fd;
  if (flags != 0) return Fail(WSAEOPNOTSUPP);
  if (len < 0 || (buf == nullptr && len > 0)) return Fail(WSAEFAULT);
  if (entry->family == AF_INET6) return sendto6(fd, buf, len, to, tolen);
  sockaddr_in address{};
  if (const int refused = Refusal(fd, to, tolen, address); refused != 0) return Fail(refused);
  const char none = 0;
  const posix::Outcome sent =
      posix::SendTo(fd, buf != nullptr ? buf : &none, static_cast<std::size_t>(len),
                    {address.sin_addr.s_addr, address.sin_port});
  if (sent.error != 0) return Fail(WinsockErrorOf(sent.error));
  return static_cast<int>(sent.value);
}

int Winsock::SendToMany(SOCKET s, std::span<const std::string_view> datagrams, const sockaddr* to,
                        int tolen) {
  const auto entry = state_->Find(s);
  if (!entry) return SOCKET_ERROR;
  const int fd = entry->fd;
  posix::BatchOutcome sent;
  if (entry->family == AF_INET6) {
    posix::Endpoint6 endpoint;
    if (const int refused = Refusal6(fd, to, tolen, endpoint); refused != 0) return Fail(refused);
    sent = posix::SendBatchTo6(fd, endpoint, datagrams);
  } else {
    sockaddr_in address{};
    if (const int refused = Refusal(fd, to, tolen, address); refused != 0) return Fail(refused);
    sent = posix::SendBatchTo(fd, {address.sin_addr.s_addr, address.sin_port}, datagrams);
  }
  if (sent.error == 0) return static_cast<int>(sent.sent);
  Fail(WinsockErrorOf(sent.error));
  return sent.sent > 0 ? static_cast<int>(sent.sent) : SOCKET_ERROR;
}

char* Winsock::inet_ntoa(in_addr in) {
  const auto bytes = BytesOf(in.s_addr);
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += '.';
    text += std::to_string(bytes[i]);
  }
  char* out = ThisThread().addressText.data();
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

hostent* Winsock::gethostbyname(const char* name) {
  if (!state_->RequireStarted()) return nullptr;
  const auto lookedUp = LookupName(name);
  if (!lookedUp) return nullptr;
  LookupPlan plan;
  {
    const std::lock_guard lock(state_->mutex);
    plan = LookupPlan::For(state_->faults, *lookedUp);
  }
  HostStore& host = ThisThread().host;
  const int error = state_->lookups->Resolve(*lookedUp, plan, host);
  if (error != 0) {
    SetLastError(error);
    return nullptr;
  }
  return &host.entry;
}

HANDLE Winsock::WSAAsyncGetHostByName(AsyncHostReply reply, const char* name) {
  if (!state_->RequireStarted()) return 0;
  if (!reply.post || !reply.answer) {
    SetLastError(WSAEFAULT);
    return 0;
  }
  const auto lookedUp = LookupName(name);
  if (!lookedUp) return 0;
  LookupPlan plan;
  {
    const std::lock_guard lock(state_->mutex);
    plan = LookupPlan::For(state_->faults, *lookedUp);
  }
  const HANDLE task = state_->lookups->Start(std::move(reply), *lookedUp, plan);
  if (task == 0) SetLastError(WSAENOBUFS);
  return task;
}

int Winsock::WSACancelAsyncRequest(HANDLE hAsyncTaskHandle) {
  if (!state_->RequireStarted()) return SOCKET_ERROR;
  const int error = state_->lookups->Cancel(hAsyncTaskHandle);
  return error == 0 ? 0 : Fail(error);
}

int Winsock::gethostname(char* name, int namelen) {
  if (!state_->RequireStarted()) return SOCKET_ERROR;
  if (name == nullptr || namelen <= 0) return Fail(WSAEFAULT);
  std::array<char, kHostNameCapacity> own{};
  const posix::Outcome outcome = posix::HostName(own.data(), own.size());
  if (outcome.error != 0) return Fail(WinsockErrorOf(outcome.error));
  const std::size_t length = std::strlen(own.data());
  if (length + 1 > static_cast<std::size_t>(namelen)) return Fail(WSAEFAULT);
  std::memcpy(name, own.data(), length + 1);
  return 0;
}

int Winsock::NativeDescriptor(SOCKET s) {
  const auto entry = state_->Find(s);
  return entry ? entry->fd : -1;
}

}  // namespace winsock
