// The Winsock 1.1 rules callers rely on, shown on real sockets over 127.0.0.1.

#include "platform/winsock/winsock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/winsock/error_map.h"
#include "support/param_name.h"

namespace winsock {
namespace {

// Drives a Winsock object through UDP sockets on the loopback address and checks results, error
// codes and the state left behind. Endpoint, SendText, ReceiveWithin and BindSomewhere wrap the
// raw calls; LoopbackPair starts Winsock and gives a test a bound receiver and an unbound sender.
// Table tests keep a callable or a value per row, and the test body does the common check. The
// last error is read before another call is made, as that call may replace it. Failures that real
// sockets do not produce on demand are set through a FaultPlan, which must be in place before the
// call it affects.
constexpr std::uint16_t kVersion11 = 257;
// The size of a sockaddr_in: passed as the length of an address going in and as the room for one
// coming out.
constexpr int kAddressLength = 16;

u_long Address(unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
  const unsigned char bytes[4] = {a, b, c, d};
  u_long networkOrder = 0;
  std::memcpy(&networkOrder, bytes, sizeof networkOrder);
  return networkOrder;
}

const u_long kLoopback = Address(127, 0, 0, 1);

// Takes the port in host order and swaps it here, but the address already in network order, as
// Address gives it. Port 5000 is stored as the bytes 0x13 0x88.
sockaddr_in Endpoint(u_long address, u_short port) {
  sockaddr_in endpoint{};
  endpoint.sin_family = AF_INET;
  endpoint.sin_port = htons(port);
  endpoint.sin_addr.s_addr = address;
  return endpoint;
}

const sockaddr* AsSockaddr(const sockaddr_in& endpoint) {
  return reinterpret_cast<const sockaddr*>(&endpoint);
}

int Start(Winsock& ws) {
  WSADATA data{};
  return ws.WSAStartup(kVersion11, &data);
}

SOCKET OpenNonBlocking(Winsock& ws) {
  const SOCKET s = ws.socket(AF_INET, SOCK_DGRAM, 0);
  u_long on = 1;
  // Skipped for INVALID_SOCKET, so that the error of the failed open stays the last one.
  if (s != INVALID_SOCKET) ws.ioctlsocket(s, FIONBIO, &on);
  return s;
}

// Binds to 127.0.0.1 on a free port picked at random (the layer has no way to ask which port
// the system chose), trying a bounded number of ports. 0 when none could be bound.
u_short BindSomewhere(Winsock& ws, SOCKET s) {
  std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> ports(20000, 60000);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The range lies within u_short and leaves out 0, so 0 is free to mean failure.
    const auto port = static_cast<u_short>(ports(random));
    const sockaddr_in local = Endpoint(kLoopback, port);
    if (ws.bind(s, AsSockaddr(local), kAddressLength) == 0) return port;
    // A port in use is worth another try; with another error the next port would most likely fail
    // the same way.
    if (ws.WSAGetLastError() != WSAEADDRINUSE) return 0;
  }
  return 0;
}

// Returns what sendto returns: the number of bytes, which tests compare with the length of the
// text. The size comes from the string, so zero bytes inside it are sent and an empty string sends
// an empty datagram.
int SendText(Winsock& ws, SOCKET s, const std::string& bytes, const sockaddr_in& to) {
  return ws.sendto(s, bytes.data(), static_cast<int>(bytes.size()), 0, AsSockaddr(to),
                   kAddressLength);
}

struct Received {
  int result = SOCKET_ERROR;
  int error = 0;
  std::string bytes;
  sockaddr_in from{};
};

// One receive, polling a non-blocking socket until something other than "would block" comes
// back; gives up after about two seconds.
Received ReceiveWithin(Winsock& ws, SOCKET s, int bufferSize, sockaddr_in from = {}) {
  Received received;
  // The caller's address goes in first, so that a test can see whether a failed receive wrote over
  // it.
  received.from = from;
  std::vector<char> buffer(static_cast<std::size_t>(bufferSize));
  for (int attempt = 0; attempt < 2000; ++attempt) {
    // An in and out parameter: the call may change it, so each attempt sets it again.
    int fromLength = kAddressLength;
    received.result = ws.recvfrom(s, buffer.data(), bufferSize, 0,
                                  reinterpret_cast<sockaddr*>(&received.from), &fromLength);
    // 0 is a received empty datagram and counts as success.
    if (received.result != SOCKET_ERROR) {
      received.bytes.assign(buffer.data(), static_cast<std::size_t>(received.result));
      received.error = 0;
      return received;
    }
    received.error = ws.WSAGetLastError();
    // Errors other than "would block" are the answer and come back at once. When the attempts run
    // out, after 2000 sleeps of 1 ms, the error left is WSAEWOULDBLOCK.
    if (received.error != WSAEWOULDBLOCK) return received;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return received;
}

// One receive, without waiting.
int ReceiveOnce(Winsock& ws, SOCKET s) {
  char buffer[2048];
  sockaddr_in from{};
  int fromLength = kAddressLength;
  return ws.recvfrom(s, buffer, 2048, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
}

// A started Winsock with a bound receiver and an unbound sender, both non-blocking.
class LoopbackPair : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Start(ws_), 0);
    receiver_ = OpenNonBlocking(ws_);
    sender_ = OpenNonBlocking(ws_);
    ASSERT_NE(receiver_, INVALID_SOCKET);
    ASSERT_NE(sender_, INVALID_SOCKET);
    // The sender is left unbound: its first send gives it a port, and one test depends on its
    // having none before that.
    port_ = BindSomewhere(ws_, receiver_);
    ASSERT_NE(port_, 0);
  }

  sockaddr_in ReceiverAddress() const { return Endpoint(kLoopback, port_); }

  // Owns the sockets; its destructor closes them, so there is no TearDown.
  Winsock ws_;
  SOCKET receiver_ = INVALID_SOCKET;
  SOCKET sender_ = INVALID_SOCKET;
  u_short port_ = 0;
};

// --- Not started --------------------------------------------------------------------------------

struct CallRow {
  const char* name;
  // Makes the call on a Winsock that is not started; true when it reported failure.
  std::function<bool(Winsock&)> fails;
};

void PrintTo(const CallRow& row, std::ostream* out) { *out << row.name; }

class NotStarted : public ::testing::TestWithParam<CallRow> {};

TEST_P(NotStarted, FailsWithNotInitialised) {
  Winsock ws;
  EXPECT_TRUE(GetParam().fails(ws));
  EXPECT_EQ(ws.WSAGetLastError(), WSANOTINITIALISED);
}

const sockaddr_in kSomewhere = Endpoint(Address(127, 0, 0, 1), 12345);

// Handle 1 belongs to no socket, so the missing startup must be reported ahead of a bad handle.
// Failure looks different by call: INVALID_SOCKET for socket, a null pointer for gethostbyname,
// SOCKET_ERROR for the others.
INSTANTIATE_TEST_SUITE_P(
    EverySocketCall, NotStarted,
    ::testing::Values(
        CallRow{"WSACleanup", [](Winsock& ws) { return ws.WSACleanup() == SOCKET_ERROR; }},
        CallRow{"socket",
                [](Winsock& ws) { return ws.socket(AF_INET, SOCK_DGRAM, 0) == INVALID_SOCKET; }},
        CallRow{"ioctlsocket",
                [](Winsock& ws) {
                  u_long on = 1;
                  return ws.ioctlsocket(1, FIONBIO, &on) == SOCKET_ERROR;
                }},
        CallRow{"bind",
                [](Winsock& ws) {
                  return ws.bind(1, AsSockaddr(kSomewhere), kAddressLength) == SOCKET_ERROR;
                }},
        CallRow{"recvfrom",
                [](Winsock& ws) {
                  char buffer[16];
                  sockaddr_in from{};
                  int fromLength = kAddressLength;
                  return ws.recvfrom(1, buffer, 16, 0, reinterpret_cast<sockaddr*>(&from),
                                     &fromLength) == SOCKET_ERROR;
                }},
        CallRow{"sendto",
                [](Winsock& ws) {
                  return ws.sendto(1, "x", 1, 0, AsSockaddr(kSomewhere), kAddressLength) ==
                         SOCKET_ERROR;
                }},
        CallRow{"closesocket", [](Winsock& ws) { return ws.closesocket(1) == SOCKET_ERROR; }},
        CallRow{"gethostname",
                [](Winsock& ws) {
                  char name[256];
                  return ws.gethostname(name, 256) == SOCKET_ERROR;
                }},
        CallRow{"gethostbyname",
                [](Winsock& ws) { return ws.gethostbyname("localhost") == nullptr; }}),
    [](const auto& row) { return std::string(row.param.name); });

// --- Startups and cleanups -----------------------------------------------------------------------

TEST(Startup, Version11IsGrantedAsAsked) {
  Winsock ws;
  WSADATA data{};
  // 257 is 0x0101: the major version in the low byte and the minor in the high one, so 1.1.
  ASSERT_EQ(ws.WSAStartup(kVersion11, &data), 0);
  EXPECT_EQ(data.wVersion, 257);
  EXPECT_EQ(ws.WSACleanup(), 0);
}

// The count goes 1, 2, then 1 and 0 with the cleanups; the third cleanup finds nothing started.
TEST(Startup, StartupsAreCountedAndTheLastCleanupClosesTheSockets) {
  Winsock ws;
  ASSERT_EQ(Start(ws), 0);
  ASSERT_EQ(Start(ws), 0);
  const SOCKET s = OpenNonBlocking(ws);
  const u_short port = BindSomewhere(ws, s);
  ASSERT_NE(port, 0);

  ASSERT_EQ(ws.WSACleanup(), 0);  // one startup still open: the socket lives on
  EXPECT_EQ(SendText(ws, s, "still here", Endpoint(kLoopback, port)), 10);

  ASSERT_EQ(ws.WSACleanup(), 0);
  EXPECT_EQ(ws.WSACleanup(), SOCKET_ERROR);
  EXPECT_EQ(ws.WSAGetLastError(), WSANOTINITIALISED);

  // The port is free again, so the system socket is really gone.
  Winsock other;
  ASSERT_EQ(Start(other), 0);
  const SOCKET again = other.socket(AF_INET, SOCK_DGRAM, 0);
  const sockaddr_in same = Endpoint(kLoopback, port);
  // While the old socket was open this bind would have failed with WSAEADDRINUSE.
  EXPECT_EQ(other.bind(again, AsSockaddr(same), kAddressLength), 0);
}

TEST(Startup, DestroyingTheObjectClosesItsSockets) {
  u_short port = 0;
  {
    // No WSACleanup here: leaving the block runs the destructor with the startup still open.
    Winsock ws;
    ASSERT_EQ(Start(ws), 0);
    port = BindSomewhere(ws, ws.socket(AF_INET, SOCK_DGRAM, 0));
    ASSERT_NE(port, 0);
  }
  Winsock other;
  ASSERT_EQ(Start(other), 0);
  const sockaddr_in same = Endpoint(kLoopback, port);
  EXPECT_EQ(other.bind(other.socket(AF_INET, SOCK_DGRAM, 0), AsSockaddr(same), kAddressLength), 0);
}

// --- Stale handles -------------------------------------------------------------------------------

struct HandleCallRow {
  const char* name;
  // Makes the call on handle s; true when it reported failure.
  std::function<bool(Winsock&, SOCKET)> fails;
};

void PrintTo(const HandleCallRow& row, std::ostream* out) { *out << row.name; }

class StaleHandle : public ::testing::TestWithParam<HandleCallRow> {};

TEST_P(StaleHandle, FailsWithNotASocketAndLeavesLiveSocketsAlone) {
  Winsock ws;
  ASSERT_EQ(Start(ws), 0);
  // `old` outlives its startup. The second startup must not give its number to `live`, or the
  // calls below would reach the new socket.
  const SOCKET old = OpenNonBlocking(ws);
  ASSERT_NE(old, INVALID_SOCKET);
  ASSERT_EQ(ws.WSACleanup(), 0);

  ASSERT_EQ(Start(ws), 0);
  const SOCKET live = OpenNonBlocking(ws);
  const u_short port = BindSomewhere(ws, live);
  ASSERT_NE(port, 0);

  // A handle from before the cleanup, zero, a number not yet given out, and the invalid value.
  // Each goes through the same call, and none may touch `live`.
  for (const SOCKET stale : {old, SOCKET{0}, live + 1000, INVALID_SOCKET}) {
    EXPECT_TRUE(GetParam().fails(ws, stale)) << "handle " << stale;
    EXPECT_EQ(ws.WSAGetLastError(), WSAENOTSOCK) << "handle " << stale;
  }

  // The live socket still has its port, its queue and its mode (a blocking socket would hang
  // the last receive, and the test's time limit would catch it).
  const sockaddr_in self = Endpoint(kLoopback, port);
  ASSERT_EQ(SendText(ws, live, "ping", self), 4);
  EXPECT_EQ(ReceiveWithin(ws, live, 2048).bytes, "ping");
  EXPECT_EQ(ReceiveOnce(ws, live), SOCKET_ERROR);
  EXPECT_EQ(ws.WSAGetLastError(), WSAEWOULDBLOCK);
}

INSTANTIATE_TEST_SUITE_P(
    EveryHandleCall, StaleHandle,
    ::testing::Values(
        HandleCallRow{"ioctlsocket",
                      [](Winsock& ws, SOCKET s) {
                        u_long off = 0;  // would make a live socket block
                        return ws.ioctlsocket(s, FIONBIO, &off) == SOCKET_ERROR;
                      }},
        HandleCallRow{"bind",
                      [](Winsock& ws, SOCKET s) {
                        const sockaddr_in any = Endpoint(INADDR_ANY, 0);
                        return ws.bind(s, AsSockaddr(any), kAddressLength) == SOCKET_ERROR;
                      }},
        HandleCallRow{"recvfrom",
                      [](Winsock& ws, SOCKET s) {
                        char buffer[2048];
                        sockaddr_in from{};
                        int fromLength = kAddressLength;
                        return ws.recvfrom(s, buffer, 2048, 0, reinterpret_cast<sockaddr*>(&from),
                                           &fromLength) == SOCKET_ERROR;
                      }},
        HandleCallRow{
            "sendto",
            [](Winsock& ws, SOCKET s) { return SendText(ws, s, "x", kSomewhere) == SOCKET_ERROR; }},
        HandleCallRow{"closesocket",
                      [](Winsock& ws, SOCKET s) { return ws.closesocket(s) == SOCKET_ERROR; }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(StaleHandle, AClosedSocketIsStale) {
  Winsock ws;
  ASSERT_EQ(Start(ws), 0);
  const SOCKET s = ws.socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_EQ(ws.closesocket(s), 0);
  EXPECT_EQ(ws.closesocket(s), SOCKET_ERROR);
  EXPECT_EQ(ws.WSAGetLastError(), WSAENOTSOCK);
}

// --- Error codes ---------------------------------------------------------------------------------

struct ErrnoRow {
  int errnoValue;
  int code;
};

void PrintTo(const ErrnoRow& row, std::ostream* out) {
  *out << "errno " << row.errnoValue << " -> " << row.code;
}

class ErrnoMapping : public ::testing::TestWithParam<ErrnoRow> {};

TEST_P(ErrnoMapping, GivesTheWinsockCode) {
  EXPECT_EQ(WinsockErrorOf(GetParam().errnoValue), GetParam().code);
}

// Several errno values share a code: EPERM joins EACCES, and ENOMEM joins ENOBUFS. On Linux
// EWOULDBLOCK and EAGAIN are the same number. 0 is no error at all and still gets a failure code,
// so WinsockErrorOf makes sense after a failure alone.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrnoMapping,
    ::testing::Values(ErrnoRow{EWOULDBLOCK, WSAEWOULDBLOCK}, ErrnoRow{EAGAIN, WSAEWOULDBLOCK},
                      ErrnoRow{EMSGSIZE, WSAEMSGSIZE}, ErrnoRow{EADDRINUSE, WSAEADDRINUSE},
                      ErrnoRow{EADDRNOTAVAIL, WSAEADDRNOTAVAIL}, ErrnoRow{EACCES, WSAEACCES},
                      ErrnoRow{EPERM, WSAEACCES}, ErrnoRow{EINVAL, WSAEINVAL},
                      ErrnoRow{ENETUNREACH, WSAENETUNREACH},
                      ErrnoRow{EHOSTUNREACH, WSAEHOSTUNREACH},
                      ErrnoRow{ECONNREFUSED, WSAECONNREFUSED}, ErrnoRow{ENOBUFS, WSAENOBUFS},
                      ErrnoRow{ENOMEM, WSAENOBUFS}, ErrnoRow{EMFILE, WSAEMFILE},
                      ErrnoRow{EBADF, WSAEBADF}, ErrnoRow{ENOTSOCK, WSAENOTSOCK},
                      ErrnoRow{EINTR, WSAEINTR}, ErrnoRow{EOPNOTSUPP, WSAEOPNOTSUPP},
                      ErrnoRow{EAFNOSUPPORT, WSAEAFNOSUPPORT}, ErrnoRow{ETIMEDOUT, WSAETIMEDOUT},
                      // No Winsock counterpart: "the network subsystem has failed".
                      ErrnoRow{ENOENT, WSAENETDOWN}, ErrnoRow{0, WSAENETDOWN}),
    testing_support::PrintedName());

TEST(ErrnoMapping, EveryErrnoValueGivesAWinsockCode) {
  // The loop also covers numbers the system does not assign: for these too the code must lie in
  // Winsock's range, 10000 to 11004, and not be a raw errno.
  for (int value = 0; value < 200; ++value) {
    const int code = WinsockErrorOf(value);
    EXPECT_GE(code, WSABASEERR) << "errno " << value;
    EXPECT_LE(code, WSANO_DATA) << "errno " << value;
  }
}

// The receiver is bound; on an unbound socket the same receive gives WSAEINVAL.
TEST_F(LoopbackPair, NothingWaitingWouldBlock) {
  EXPECT_EQ(ReceiveOnce(ws_, receiver_), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEWOULDBLOCK);
}

// --- Datagram sizes ------------------------------------------------------------------------------

class DatagramSize : public LoopbackPair, public ::testing::WithParamInterface<int> {};

std::string Payload(int size) {
  std::string bytes(static_cast<std::size_t>(size), '\0');
  // Bytes run 1, 8, 15 and so on, wrapping at 256: index 37 gives 260, stored as 4. As 7 is odd,
  // the pattern repeats after 256 bytes and not sooner, so shifted or lost bytes show up.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 1);
  return bytes;
}

// Size 0 must arrive as a result of 0 with a sender, unlike no datagram at all, and 2048 fills the
// buffer exactly.
TEST_P(DatagramSize, UpToTheBufferArrivesWholeWithItsSender) {
  const std::string payload = Payload(GetParam());
  ASSERT_EQ(SendText(ws_, sender_, payload, ReceiverAddress()), GetParam());
  const Received received = ReceiveWithin(ws_, receiver_, 2048);
  ASSERT_EQ(received.result, GetParam()) << received.error;
  EXPECT_EQ(received.bytes, payload);
  EXPECT_EQ(received.from.sin_family, AF_INET);
  EXPECT_EQ(received.from.sin_addr.s_addr, kLoopback);
  // The sender did not bind, so its port is the system's choice and cannot be known here.
  EXPECT_NE(received.from.sin_port, 0);
}

INSTANTIATE_TEST_SUITE_P(Fits, DatagramSize, ::testing::Values(0, 1, 2047, 2048),
                         testing_support::PrintedName());

class OversizedDatagram : public LoopbackPair, public ::testing::WithParamInterface<int> {};

TEST_P(OversizedDatagram, FailsWithMessageSizeAndIsGoneWhole) {
  ASSERT_EQ(SendText(ws_, sender_, Payload(GetParam()), ReceiverAddress()), GetParam());
  // Queued behind the long one before the first receive, so leftovers would come out ahead of it.
  ASSERT_EQ(SendText(ws_, sender_, "next", ReceiverAddress()), 4);

  // An address no datagram here comes from; if the failing receive wrote to `from`, the comparison
  // of all its bytes would show it.
  const sockaddr_in before = Endpoint(Address(10, 9, 8, 7), 4321);
  const Received oversized = ReceiveWithin(ws_, receiver_, 2048, before);
  EXPECT_EQ(oversized.result, SOCKET_ERROR);
  EXPECT_EQ(oversized.error, WSAEMSGSIZE);
  EXPECT_EQ(std::memcmp(&oversized.from, &before, sizeof before), 0);

  // Nothing of the long datagram is left: the next receive gives the one sent after it.
  const Received next = ReceiveWithin(ws_, receiver_, 2048);
  EXPECT_EQ(next.bytes, "next");
}

// 2049 is one byte over the buffer; 65507 is the most IPv4 UDP can carry: 65535 less 20 bytes of
// IP header and 8 of UDP header.
INSTANTIATE_TEST_SUITE_P(TooLong, OversizedDatagram, ::testing::Values(2049, 4096, 65507),
                         testing_support::PrintedName());

TEST_F(LoopbackPair, TooLongToSendFailsWithMessageSize) {
  // One byte over the 65507 limit, so the send is refused whole and not cut.
  EXPECT_EQ(SendText(ws_, sender_, Payload(65508), ReceiverAddress()), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEMSGSIZE);
}

// --- Destination checks --------------------------------------------------------------------------

struct DestinationRow {
  const char* name;
  u_long address;
  // A flag and not a number, because port_ is drawn in SetUp, after the table is built.
  bool usePort;  // the receiver's port, else port 0
  int code;
};

void PrintTo(const DestinationRow& row, std::ostream* out) { *out << row.name; }

class Destination : public LoopbackPair, public ::testing::WithParamInterface<DestinationRow> {};

TEST_P(Destination, IsRefusedWithTheWinsockCodeAndNothingIsSent) {
  const DestinationRow& row = GetParam();
  const sockaddr_in to = Endpoint(row.address, row.usePort ? port_ : 0);
  EXPECT_EQ(SendText(ws_, sender_, "x", to), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), row.code);
  // Had anything gone out, it would arrive before this marker.
  ASSERT_EQ(SendText(ws_, sender_, "marker", ReceiverAddress()), 6);
  EXPECT_EQ(ReceiveWithin(ws_, receiver_, 2048).bytes, "marker");
}

INSTANTIATE_TEST_SUITE_P(
    Table, Destination,
    ::testing::Values(DestinationRow{"AnyAddress", INADDR_ANY, true, WSAEADDRNOTAVAIL},
                      DestinationRow{"PortZero", Address(127, 0, 0, 1), false, WSAEADDRNOTAVAIL},
                      DestinationRow{"AnyAddressPortZero", INADDR_ANY, false, WSAEADDRNOTAVAIL},
                      DestinationRow{"BroadcastWithoutPermission", INADDR_NONE, true, WSAEACCES}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(LoopbackPair, ReceiveOnANeverBoundSocketIsInvalidUntilItSends) {
  Received received = ReceiveWithin(ws_, sender_, 2048);
  EXPECT_EQ(received.result, SOCKET_ERROR);
  EXPECT_EQ(received.error, WSAEINVAL);

  // Sending gives the socket a local port; from then on it can receive.
  ASSERT_EQ(SendText(ws_, sender_, "hello", ReceiverAddress()), 5);
  const Received atReceiver = ReceiveWithin(ws_, receiver_, 2048);
  ASSERT_EQ(atReceiver.bytes, "hello");
  // Answers to the address the datagram came from, which is how the sender's new port is learnt.
  ASSERT_EQ(SendText(ws_, receiver_, "back", atReceiver.from), 4);
  received = ReceiveWithin(ws_, sender_, 2048);
  EXPECT_EQ(received.bytes, "back");
  EXPECT_EQ(received.from.sin_port, htons(port_));
}

// --- No address reuse ----------------------------------------------------------------------------

class SecondBind : public LoopbackPair, public ::testing::WithParamInterface<u_long> {};

TEST_P(SecondBind, OfABoundPortIsAddressInUse) {
  const SOCKET second = ws_.socket(AF_INET, SOCK_DGRAM, 0);
  const sockaddr_in local = Endpoint(GetParam(), port_);
  EXPECT_EQ(ws_.bind(second, AsSockaddr(local), kAddressLength), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEADDRINUSE);
}

INSTANTIATE_TEST_SUITE_P(SameOrEveryAddress, SecondBind,
                         ::testing::Values(Address(127, 0, 0, 1), INADDR_ANY),
                         testing_support::PrintedName());

TEST_F(LoopbackPair, RebindingABoundSocketIsInvalid) {
  // Port 0 asks for any free port, so the address cannot be in use and the earlier bind is the
  // reason for the refusal.
  const sockaddr_in other = Endpoint(kLoopback, 0);
  EXPECT_EQ(ws_.bind(receiver_, AsSockaddr(other), kAddressLength), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEINVAL);
}

TEST_F(LoopbackPair, AnAddressNotOfThisHostCannotBeBound) {
  const SOCKET s = ws_.socket(AF_INET, SOCK_DGRAM, 0);
  const sockaddr_in foreign = Endpoint(Address(192, 0, 2, 1), 0);  // documentation range
  EXPECT_EQ(ws_.bind(s, AsSockaddr(foreign), kAddressLength), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEADDRNOTAVAIL);
}

// --- Address texts -------------------------------------------------------------------------------

struct DottedRow {
  const char* text;
  u_long address;
};

void PrintTo(const DottedRow& row, std::ostream* out) { *out << '"' << row.text << '"'; }

class InetAddr : public ::testing::TestWithParam<DottedRow> {};

TEST_P(InetAddr, TakesTheDottedFormsAndNothingElse) {
  EXPECT_EQ(inet_addr(GetParam().text), GetParam().address);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InetAddr,
    ::testing::Values(DottedRow{"127.0.0.1", Address(127, 0, 0, 1)},
                      DottedRow{"192.168.10.254", Address(192, 168, 10, 254)},
                      DottedRow{"0.0.0.0", INADDR_ANY},
                      DottedRow{"10.1.258", Address(10, 1, 1, 2)},       // a.b.c: c fills 16 bits
                      DottedRow{"127.1", Address(127, 0, 0, 1)},         // a.b: b fills 24 bits
                      DottedRow{"2130706433", Address(127, 0, 0, 1)},    // a: all 32 bits
                      DottedRow{"0x7f.0.0.0x1", Address(127, 0, 0, 1)},  // hexadecimal parts
                      DottedRow{"0177.0.0.01", Address(127, 0, 0, 1)},   // octal parts
                      DottedRow{"255.255.255.255", INADDR_NONE}, DottedRow{"", INADDR_NONE},
                      DottedRow{"1.2.3.256", INADDR_NONE}, DottedRow{"1.2.3.4.5", INADDR_NONE},
                      DottedRow{"1..2.3", INADDR_NONE}, DottedRow{"1.2.3.", INADDR_NONE},
                      DottedRow{".1.2.3", INADDR_NONE}, DottedRow{"1.2.65536", INADDR_NONE},
                      DottedRow{"4294967296", INADDR_NONE}, DottedRow{"08.1.1.1", INADDR_NONE},
                      DottedRow{"-1", INADDR_NONE}, DottedRow{"localhost", INADDR_NONE},
                      DottedRow{"1.2.3.4x", INADDR_NONE}),
    testing_support::PrintedName());

TEST(InetAddr, NoTextIsNone) { EXPECT_EQ(inet_addr(nullptr), INADDR_NONE); }

TEST(InetNtoa, GivesDottedDecimal) {
  Winsock ws;
  // No startup is needed. Each text is compared at once, because the next call on this thread may
  // overwrite it.
  EXPECT_STREQ(ws.inet_ntoa(in_addr{Address(127, 0, 0, 1)}), "127.0.0.1");
  EXPECT_STREQ(ws.inet_ntoa(in_addr{INADDR_NONE}), "255.255.255.255");
  EXPECT_STREQ(ws.inet_ntoa(in_addr{Address(10, 0, 200, 9)}), "10.0.200.9");
}

TEST(Htons, PutsTheHighByteFirst) {
  const u_short network = htons(0x1234);
  unsigned char bytes[2];
  // Looks at the bytes in memory, so the check holds on hosts of either byte order.
  std::memcpy(bytes, &network, sizeof bytes);
  EXPECT_EQ(bytes[0], 0x12);
  EXPECT_EQ(bytes[1], 0x34);
}

// --- Host names ----------------------------------------------------------------------------------

class Started : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Start(ws_), 0); }
  Winsock ws_;
};

// `host` must not be null. The list ends with a null pointer, and each entry points to four raw
// bytes in network order, so copying them gives values that compare with Address.
std::vector<u_long> AddressesOf(const hostent* host) {
  std::vector<u_long> addresses;
  for (char** entry = host->h_addr_list; *entry != nullptr; ++entry) {
    u_long address = 0;
    std::memcpy(&address, *entry, sizeof address);
    addresses.push_back(address);
  }
  return addresses;
}

TEST_F(Started, LocalhostResolvesToLoopbackFirst) {
  const hostent* host = ws_.gethostbyname("localhost");
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->h_addrtype, AF_INET);
  EXPECT_EQ(host->h_length, 4);
  ASSERT_FALSE(AddressesOf(host).empty());
  EXPECT_EQ(AddressesOf(host).front(), kLoopback);
}

TEST_F(Started, ADottedAddressIsItsOwnEntry) {
  // A dotted text needs no lookup: the list holds that one address and nothing more.
  const hostent* host = ws_.gethostbyname("10.20.30.40");
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(AddressesOf(host), std::vector<u_long>{Address(10, 20, 30, 40)});
}

TEST_F(Started, AnUnknownNameGivesNoEntryAndAResolverCode) {
  // The .invalid domain is reserved, so the name cannot exist. The codes are checked as a range
  // because a host that reaches no name server may report a different one from a plain "not
  // found".
  EXPECT_EQ(ws_.gethostbyname("no-such-host.invalid"), nullptr);
  EXPECT_GE(ws_.WSAGetLastError(), WSAHOST_NOT_FOUND);
  EXPECT_LE(ws_.WSAGetLastError(), WSANO_DATA);
}

TEST_F(Started, AddressesKeepTheOrderOfTheLookup) {
  // Neither ascending nor descending, so sorting by address on the way would change it.
  const std::vector<u_long> order = {Address(10, 0, 0, 3), Address(10, 0, 0, 1),
                                     Address(192, 0, 2, 7), Address(10, 0, 0, 2)};
  FaultPlan plan;
  // The plan supplies the answer for this name, so the test depends on no outside lookup.
  plan.hostAddresses["several.test"] = order;
  ws_.SetFaults(plan);
  const hostent* host = ws_.gethostbyname("several.test");
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(AddressesOf(host), order);
}

TEST_F(Started, GethostnameFillsTheCallersBuffer) {
  char name[256];
  // Filled with non-zero bytes so that a terminator found below must have come from the call;
  // strnlen gives 256 if there is none.
  std::memset(name, 'x', sizeof name);
  ASSERT_EQ(ws_.gethostname(name, sizeof name), 0);
  const std::size_t length = strnlen(name, sizeof name);
  ASSERT_LT(length, sizeof name);
  EXPECT_GT(length, 0u);

  // The empty name asks for this host, by the name gethostname gives.
  const auto nameOf = [](const hostent* host) {
    return host != nullptr ? std::string(host->h_name) : std::string("<not found>");
  };
  // Copied into a string before the second lookup, which may reuse the hostent. If the host's own
  // name does not resolve, both texts are "<not found>" and still agree.
  const std::string byEmptyName = nameOf(ws_.gethostbyname(""));
  EXPECT_EQ(byEmptyName, nameOf(ws_.gethostbyname(name)));
}

TEST_F(Started, GethostnameIntoATooSmallBufferFails) {
  // One byte has room for the terminator alone, so a real name cannot fit.
  char name[1] = {'x'};
  EXPECT_EQ(ws_.gethostname(name, 1), SOCKET_ERROR);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAEFAULT);
}

// --- Failures on demand --------------------------------------------------------------------------

TEST(FaultPlan, AFailingStartupReturnsItsCodeAndStartsNothing) {
  Winsock ws;
  FaultPlan plan;
  plan.startupError = WSASYSNOTREADY;
  ws.SetFaults(plan);
  WSADATA data{};
  EXPECT_EQ(ws.WSAStartup(kVersion11, &data), WSASYSNOTREADY);
  // A failed startup must not count, so the next call is answered as if none had been made.
  EXPECT_EQ(ws.socket(AF_INET, SOCK_DGRAM, 0), INVALID_SOCKET);
  EXPECT_EQ(ws.WSAGetLastError(), WSANOTINITIALISED);
  EXPECT_EQ(ws.WSACleanup(), SOCKET_ERROR);  // harmless after the failure
}

TEST(FaultPlan, AnotherVersionIsReportedAndTheStartupStillCounts) {
  Winsock ws;
  FaultPlan plan;
  // 514 is 0x0202, version 2.2. The startup succeeds all the same, so a caller that wants 1.1 must
  // check wVersion and still owes a cleanup.
  plan.reportedVersion = 514;
  ws.SetFaults(plan);
  WSADATA data{};
  ASSERT_EQ(ws.WSAStartup(kVersion11, &data), 0);
  EXPECT_EQ(data.wVersion, 514);
  EXPECT_EQ(ws.WSACleanup(), 0);
  EXPECT_EQ(ws.WSACleanup(), SOCKET_ERROR);
}

TEST(FaultPlan, AFailingSocketGivesInvalidSocketWithAWinsockCode) {
  Winsock ws;
  ASSERT_EQ(Start(ws), 0);
  FaultPlan plan;
  plan.socketFails = true;
  ws.SetFaults(plan);
  EXPECT_EQ(ws.socket(AF_INET, SOCK_DGRAM, 0), INVALID_SOCKET);
  EXPECT_GE(ws.WSAGetLastError(), WSABASEERR);

  // A default plan clears the failure, and the startup made earlier still holds.
  ws.SetFaults(FaultPlan{});
  EXPECT_NE(ws.socket(AF_INET, SOCK_DGRAM, 0), INVALID_SOCKET);
}

// --- Threads -------------------------------------------------------------------------------------

TEST_F(LoopbackPair, EachThreadHasItsOwnLastError) {
  // Leaves WSAENOTSOCK as this thread's last error, for the check at the end.
  ASSERT_EQ(ws_.closesocket(INVALID_SOCKET), SOCKET_ERROR);
  int secondThreadError = 0;
  std::thread second([&] {
    EXPECT_EQ(ReceiveOnce(ws_, receiver_), SOCKET_ERROR);
    // Must be read on the thread that made the call.
    secondThreadError = ws_.WSAGetLastError();
  });
  second.join();
  EXPECT_EQ(secondThreadError, WSAEWOULDBLOCK);
  EXPECT_EQ(ws_.WSAGetLastError(), WSAENOTSOCK);
}

TEST_F(LoopbackPair, EachThreadHasItsOwnAddressText) {
  const char* mine = ws_.inet_ntoa(in_addr{kLoopback});
  std::string theirs;
  // Copied into a string on its own thread, as the text may not outlast that thread.
  std::thread second([&] { theirs = ws_.inet_ntoa(in_addr{Address(10, 1, 2, 3)}); });
  second.join();
  EXPECT_EQ(theirs, "10.1.2.3");
  EXPECT_STREQ(mine, "127.0.0.1");
}

// Two threads open, bind, use and close sockets on one object at once, while a third sends to
// the shared receiver: every handle is its own, every call finds its socket, and afterwards only
// the fixture's sockets are left.
TEST_F(LoopbackPair, SocketsComeAndGoOnSeveralThreadsAtOnce) {
  constexpr int kRounds = 200;
  // One slot per thread, so the workers write without a lock; they are read after the joins.
  std::vector<std::vector<SOCKET>> handles(2);
  std::vector<int> failures(3, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 2; ++t) {
    // `t` is captured by value, since the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const SOCKET s = OpenNonBlocking(ws_);
        if (s == INVALID_SOCKET) {
          ++failures[t];
          continue;
        }
        handles[t].push_back(s);
        // The send also gives the socket a port; without it the receive below would report
        // WSAEINVAL and not WSAEWOULDBLOCK.
        if (SendText(ws_, s, "from a worker", ReceiverAddress()) != 13) ++failures[t];
        if (ReceiveOnce(ws_, s) != SOCKET_ERROR || ws_.WSAGetLastError() != WSAEWOULDBLOCK) {
          ++failures[t];
        }
        if (ws_.closesocket(s) != 0) ++failures[t];
      }
    });
  }
  threads.emplace_back([&] {
    for (int round = 0; round < kRounds; ++round) {
      // Nobody empties the receiver's queue. UDP drops what does not fit, and the send still
      // returns its full length.
      if (SendText(ws_, sender_, "from the sender", ReceiverAddress()) != 15) ++failures[2];
    }
  });
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(failures, std::vector<int>(3, 0));
  std::vector<SOCKET> all = handles[0];
  all.insert(all.end(), handles[1].begin(), handles[1].end());
  std::sort(all.begin(), all.end());
  // Workers close each socket before opening the next, so this also demands that closed numbers
  // are not handed out again.
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a handle was given twice";
  for (const SOCKET closed : all) {
    EXPECT_EQ(ws_.closesocket(closed), SOCKET_ERROR);
    EXPECT_EQ(ws_.WSAGetLastError(), WSAENOTSOCK);
  }
  EXPECT_EQ(SendText(ws_, sender_, "still open", ReceiverAddress()), 10);
}

}  // namespace
}  // namespace winsock
