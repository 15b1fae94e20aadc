#pragma once
// Windows Sockets 1.1, as Pellow relies on it, emulated over POSIX sockets.
//
// The calls keep their Winsock names, arguments and results, and their Winsock semantics where
// those differ from Linux (error codes, oversized datagrams, address checks, no address reuse).
// The startup count and the socket table live in one Winsock object; the program owns one, a test
// makes a fresh one. Any thread may call it at any time. As in Winsock, each thread has its own
// last error and its own buffers behind what gethostbyname and inet_ntoa hand out.
//
// Do not include this header together with the POSIX socket headers: several names here are
// macros there.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace winsock {

using SOCKET = std::uint32_t;
using u_short = std::uint16_t;
using u_long = std::uint32_t;

inline constexpr SOCKET INVALID_SOCKET = ~SOCKET{0};
inline constexpr int SOCKET_ERROR = -1;
// The most one IPv4 UDP datagram carries (65535 less the IP and UDP headers): WSADATA's
// iMaxUdpDg, and the largest payload pellow-cli sends.
inline constexpr unsigned short kMaxUdpDatagram = 65507;

inline constexpr int AF_INET = 2;
inline constexpr int SOCK_DGRAM = 2;
inline constexpr long FIONBIO = static_cast<long>(0x8004667EL);
inline constexpr u_long INADDR_ANY = 0x00000000;
inline constexpr u_long INADDR_NONE = 0xFFFFFFFF;

// Error codes, WSABASEERR + n.
inline constexpr int WSABASEERR = 10000;
inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEBADF = 10009;
inline constexpr int WSAEACCES = 10013;
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEMFILE = 10024;
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAEINPROGRESS = 10036;
inline constexpr int WSAEALREADY = 10037;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEDESTADDRREQ = 10039;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAEPROTOTYPE = 10041;
inline constexpr int WSAENOPROTOOPT = 10042;
inline constexpr int WSAEPROTONOSUPPORT = 10043;
inline constexpr int WSAESOCKTNOSUPPORT = 10044;
inline constexpr int WSAEOPNOTSUPP = 10045;
inline constexpr int WSAEPFNOSUPPORT = 10046;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAEADDRINUSE = 10048;
inline constexpr int WSAEADDRNOTAVAIL = 10049;
inline constexpr int WSAENETDOWN = 10050;
inline constexpr int WSAENETUNREACH = 10051;
inline constexpr int WSAENETRESET = 10052;
inline constexpr int WSAECONNABORTED = 10053;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAEISCONN = 10056;
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAESHUTDOWN = 10058;
inline constexpr int WSAETOOMANYREFS = 10059;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAELOOP = 10062;
inline constexpr int WSAENAMETOOLONG = 10063;
inline constexpr int WSAEHOSTDOWN = 10064;
inline constexpr int WSAEHOSTUNREACH = 10065;
inline constexpr int WSAENOTEMPTY = 10066;
inline constexpr int WSAEPROCLIM = 10067;
inline constexpr int WSAEUSERS = 10068;
inline constexpr int WSAEDQUOT = 10069;
inline constexpr int WSAESTALE = 10070;
inline constexpr int WSAEREMOTE = 10071;
inline constexpr int WSASYSNOTREADY = 10091;
inline constexpr int WSAVERNOTSUPPORTED = 10092;
inline constexpr int WSANOTINITIALISED = 10093;
inline constexpr int WSAEDISCON = 10101;
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSATRY_AGAIN = 11002;
inline constexpr int WSANO_RECOVERY = 11003;
inline constexpr int WSANO_DATA = 11004;

struct in_addr {
  u_long s_addr;  // network byte order
};

struct sockaddr {
  u_short sa_family;
  char sa_data[14];
};

// 16 bytes, as passed to bind, sendto and recvfrom.
struct sockaddr_in {
  std::int16_t sin_family;
  u_short sin_port;  // network byte order
  in_addr sin_addr;
  char sin_zero[8];
};
static_assert(sizeof(sockaddr_in) == 16);

struct WSADATA {
  std::uint16_t wVersion;
  std::uint16_t wHighVersion;
  char szDescription[257];
  char szSystemStatus[129];
  std::uint16_t iMaxSockets;
  std::uint16_t iMaxUdpDg;
  char* lpVendorInfo;
};

struct hostent {
  char* h_name;
  char** h_aliases;
  std::int16_t h_addrtype;
  std::int16_t h_length;
  char** h_addr_list;  // null-terminated list of h_length-byte addresses, network byte order
};

// An asynchronous task; 0 is none.
using HANDLE = std::uintptr_t;

// Where the answer of an asynchronous lookup goes. Winsock posts a message to a window; here
// `post` hands work to the caller's thread (a window system's posted events; called on the
// lookup's thread), and `answer` runs there with the task, 0 or the error code, and the host
// entry (null on failure), valid while it runs.
struct AsyncHostReply {
  std::function<void(std::function<void()>)> post;
  std::function<void(HANDLE task, int error, const hostent* host)> answer;
};

}  // namespace winsock

#include "platform/winsock/winsock2_defs.h"

namespace winsock {

// Pure conversions; they need no started Winsock.
u_short htons(u_short hostshort);
u_short ntohs(u_short netshort);
// Dotted forms as Winsock takes them ("a.b.c.d", "a.b.c", "a.b", "a"; each part decimal, octal
// with a leading 0, or hex with 0x); INADDR_NONE for anything else, the empty text included.
u_long inet_addr(const char* cp);

// Failures that a real machine will not produce on demand, switched on by tests.
struct FaultPlan {
  std::optional<int> startupError;               // WSAStartup returns this code
  std::optional<std::uint16_t> reportedVersion;  // WSAStartup reports this wVersion
  bool socketFails = false;                      // socket() gives INVALID_SOCKET
  // gethostbyname answers these names with these addresses (network byte order), in this order,
  // instead of asking the resolver; an empty list means the host is not found. A machine rarely
  // has a name with several addresses at hand.
  std::map<std::string, std::vector<u_long>> hostAddresses;
  // getaddrinfo answers these names with these IPv6 addresses, in this order (and with their
  // hostAddresses for IPv4).
  std::map<std::string, std::vector<in6_addr>> hostAddresses6;
  // Lookups by name (gethostbyname, WSAAsyncGetHostByName) answer only after this wait, as from
  // a slow resolver, or with lookupsNeverAnswer never, as from one that does not answer. A cancel
  // or the last WSACleanup ends the wait: gethostbyname then fails with WSAEINTR, and an
  // asynchronous lookup never answers.
  std::optional<std::chrono::milliseconds> lookupsAnswerAfter;
  bool lookupsNeverAnswer = false;
};

namespace posix {
struct Endpoint6;
}  // namespace posix

class Winsock {
 public:
  Winsock();
  ~Winsock();  // closes every socket still open
  Winsock(const Winsock&) = delete;
  Winsock& operator=(const Winsock&) = delete;

  int WSAStartup(std::uint16_t wVersionRequested, WSADATA* lpWSAData);
  int WSACleanup();
  // The error of the calling thread's last failed call.
  int WSAGetLastError() const;

  SOCKET socket(int af, int type, int protocol);
  int closesocket(SOCKET s);
  int ioctlsocket(SOCKET s, long cmd, u_long* argp);
  int bind(SOCKET s, const sockaddr* name, int namelen);
  int recvfrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen);
  int sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen);

  // The returned text and entry stay valid until the same thread calls the same function again.
  char* inet_ntoa(in_addr in);
  hostent* gethostbyname(const char* name);
  int gethostname(char* name, int namelen);

  // gethostbyname on a thread of its own: returns at once with the task (0 on failure, the last
  // error saying why), and the answer comes later through reply, unless the task is cancelled
  // first, by WSACancelAsyncRequest or by the last WSACleanup. The lookup may go on after this
  // object is gone; its answer then never runs.
  HANDLE WSAAsyncGetHostByName(AsyncHostReply reply, const char* name);
  // 0 when the task's answer will not run. SOCKET_ERROR with WSAEALREADY when it has run or was
  // cancelled before, with WSAEINVAL for a task that never was.
  int WSACancelAsyncRequest(HANDLE hAsyncTaskHandle);

  // Winsock 2. An AF_INET6 socket takes and gives sockaddr_in6 records (IPv4 peers of a
  // dual-stack one as ::ffff:a.b.c.d); sending to 255.255.255.255 needs SO_BROADCAST.
  int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);
  int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen);
  // 1 for an address, 0 for a text that is not one, SOCKET_ERROR for another family. The
  // strict forms only: dotted decimal for AF_INET, no zone for AF_INET6.
  int inet_pton(int Family, const char* pszAddrString, void* pAddrBuf);
  // The text in the caller's buffer, or null (WSA_INVALID_PARAMETER when it is too small).
  const char* inet_ntop(int Family, const void* pAddr, char* pStringBuf, std::size_t StringBufSize);
  // Datagram entries only. Addresses of a name keep the resolver's order, per family; with
  // AF_UNSPEC the IPv6 ones come first. The service is a port number. Returns 0 or an EAI_
  // code (also the last error); the list is freed with freeaddrinfo.
  int getaddrinfo(const char* pNodeName, const char* pServiceName, const addrinfo* pHints,
                  addrinfo** ppResult);
  void freeaddrinfo(addrinfo* pAddrInfo);

  void SetFaults(const FaultPlan& plan);

  // Beyond Winsock 1.1: the POSIX descriptor behind a socket, for a reader that needs calls this
  // layer does not emulate (batched receives, kernel timestamps). The descriptor stays this
  // layer's: closesocket closes it. -1 with the error set (WSANOTINITIALISED, WSAENOTSOCK) when
  // the handle names no open socket.
  int NativeDescriptor(SOCKET s);

  // Beyond Winsock: datagrams to one address, in order, as many as go without waiting, in as few
  // system calls as the system allows (sendto once each would cost a call a datagram). The
  // address is checked as sendto checks it, with its codes. Returns how many went; when fewer
  // than all, the last error holds the code the next one failed with, as sendto would have
  // given it (SOCKET_ERROR when not even the first went).
  int SendToMany(SOCKET s, std::span<const std::string_view> datagrams, const sockaddr* to,
                 int tolen);

 private:
  struct State;
  // What the calls implemented in the layer's other files need of the socket table and the
  // last error.
  struct OpenSocket {
    int fd;
    int family;
  };
  std::optional<OpenSocket> FindSocket(SOCKET s);  // nothing, with the error set, when stale
  bool RequireStarted();                           // false, with the error set, when not
  int Fail(int code);                              // sets the last error; SOCKET_ERROR
  FaultPlan Faults() const;
  int bind6(int fd, const sockaddr* name, int namelen);
  int recvfrom6(int fd, char* buf, int len, sockaddr* from, int* fromlen);
  int sendto6(int fd, const char* buf, int len, const sockaddr* to, int tolen);
  // The code sendto refuses this address with before any send (0 when it would send), and the
  // address in the POSIX side's form.
  int Refusal(int fd, const sockaddr* to, int tolen, sockaddr_in& address);
  int Refusal6(int fd, const sockaddr* to, int tolen, posix::Endpoint6& endpoint);

  std::unique_ptr<State> state_;
};

// Interface names and indexes, as the IP helper gives them; no started Winsock needed.
// 0 when there is no interface of that name.
u_long if_nametoindex(const char* InterfaceName);
// The name in the caller's buffer of IF_NAMESIZE bytes, or null when there is no such index.
char* if_indextoname(u_long InterfaceIndex, char* InterfaceName);
// The index of the interface holding this IPv4 address; 0 when none does.
u_long InterfaceIndexOf(in_addr address);

}  // namespace winsock
