// This host's lookup when the endpoint has a thread to hand its answer to: a start never waits
// for the resolver, the answer comes through the posted work, and a restart, a cleanup or the
// endpoint's end discards an answer still pending. The resolver's delays and silences come from
// the Winsock layer's fault plan.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/forms/posted_events.h"
#include "settings/flags.h"
#include "support/loopback_peer.h"
#include "udp/udp_endpoint.h"
#include "udp/winsock_utilities.h"

namespace udp {
namespace {

using std::chrono::milliseconds;
using testing_support::LoopbackPeer;
using Clock = std::chrono::steady_clock;

// Ten seconds caps the waits for an answer, so a lookup that never reports ends in a failed
// assertion rather than a hung run.
constexpr auto kLimit = std::chrono::seconds(10);

// The name can be asked for only while Winsock is started, so the call is wrapped in its own
// WSAStartup and WSACleanup, which leaves the startup count as it was. The result is the key under
// which the fault plans list this host's addresses.
std::string OwnName(winsock::Winsock& sockets) {
  winsock::WSADATA data{};
  sockets.WSAStartup(kWinsockVersion, &data);
  std::string name = LocalHostName(sockets);
  sockets.WSACleanup();
  return name;
}

class LookupTest : public ::testing::Test {
 protected:
  // This host's name answers with the address, after the wait (never, without one).
  void Resolver(const std::string& address, std::optional<milliseconds> after) {
    winsock::FaultPlan plan;
    plan.hostAddresses[OwnName(sockets)] = {winsock::inet_addr(address.c_str())};
    plan.lookupsAnswerAfter = after;
    // One of the two settings is in force at a time: a wait of 50 ms gives a delayed answer, and
    // nullopt gives silence.
    plan.lookupsNeverAnswer = !after;
    sockets.SetFaults(plan);
  }

  // A server on a free port; the port, or 0 when none could be bound.
  int StartServer(UdpEndpoint& on) {
    settings.UdpEnabled = settings::kFlagSet;
    settings.UdpServer = settings::kFlagSet;
    settings.TxInterval = 100;
    // A random port may be taken, so a failed start is tried again on a new one, up to 100 times.
    // On success settings.Port and started describe the running server, and tests read both.
    for (int attempt = 0; attempt < 100; ++attempt) {
      settings.Port = testing_support::RandomPort();
      started = on.UdpStart(settings);
      if (started.status.Ok()) return settings.Port;
    }
    return 0;
  }

  // Runs the posted work until the endpoint's lookup has answered, within the limit.
  bool AwaitAnswer(const UdpEndpoint& on) {
    // The answer takes effect only when the posted work runs, so this loop runs it on the test's
    // own thread in slices of 50 ms and looks at the deadline between slices.
    const auto end = Clock::now() + kLimit;
    while (on.ThisIpPending() && Clock::now() < end) posted->WaitAndRunPosted(milliseconds(50));
    // The endpoint is asked again instead of the clock, so an answer that came in the last slice
    // still counts.
    return !on.ThisIpPending();
  }

  winsock::Winsock sockets;
  std::shared_ptr<forms::PostedEvents> posted = std::make_shared<forms::PostedEvents>();
  int answers = 0;
  // The first function queues the resolver's work on the fixture's queue, and the second counts
  // the answers reported. Both use the fixture through this, so it has to outlive the endpoints
  // given this handoff.
  LookupHandoff handoff{[this](std::function<void()> work) { posted->Post(std::move(work)); },
                        [this] { ++answers; }};
  // Declared after sockets and handoff because members are built in order and destroyed in
  // reverse: the endpoint goes first, while what it was given still exists.
  UdpEndpoint endpoint{sockets, handoff};
  UdpSettings settings;
  UdpStarted started;
};

TEST_F(LookupTest, AStartIsNotHeldUpByAResolverThatNeverAnswers) {
  Resolver("10.9.9.9", std::nullopt);
  const auto before = Clock::now();
  const int port = StartServer(endpoint);
  ASSERT_NE(port, 0);
  // Two seconds leaves room for retries on taken ports, while a start that waited for this
  // resolver would not return.
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(2));
  EXPECT_EQ(started.role, UdpRole::kServer);
  EXPECT_EQ(started.interval, 100);
  EXPECT_TRUE(endpoint.ThisIpPending());
  EXPECT_EQ(endpoint.ThisIp(), "");

  // Bound and answering meanwhile.
  LoopbackPeer peer;
  ASSERT_TRUE(peer.SendTo(static_cast<winsock::u_short>(port), "while looking up"));
  std::string got;
  testing_support::PollUntil([&] {
    got = endpoint.UdpReceive();
    return !IsWinsockError(endpoint.LastResult());
  });
  EXPECT_EQ(got, "while looking up");
}

TEST_F(LookupTest, TheAnswerComesThroughThePostedWork) {
  Resolver("10.9.9.9", milliseconds(50));
  ASSERT_NE(StartServer(endpoint), 0);
  // Still pending even if the 50 ms have passed, since nothing has run the posted work yet.
  EXPECT_TRUE(endpoint.ThisIpPending());
  ASSERT_TRUE(AwaitAnswer(endpoint));
  EXPECT_EQ(endpoint.ThisIp(), "10.9.9.9");
  EXPECT_EQ(answers, 1);
}

TEST_F(LookupTest, AnUnknownHostAnswersAsTheBlockingLookupDoes) {
  winsock::FaultPlan plan;
  // The name is listed with no address at all, so the lookup fails at once and ThisIp shows the
  // all-ones address, the text form of INADDR_NONE.
  plan.hostAddresses[OwnName(sockets)] = {};
  sockets.SetFaults(plan);
  ASSERT_NE(StartServer(endpoint), 0);
  ASSERT_TRUE(AwaitAnswer(endpoint));
  EXPECT_EQ(endpoint.ThisIp(), "255.255.255.255");
}

TEST_F(LookupTest, ARestartDiscardsThePendingAnswer) {
  // The first answer is due after 200 ms and the second after 400 ms. If the restart did not
  // discard the first, it would arrive earlier and end the wait with 10.1.1.1.
  Resolver("10.1.1.1", milliseconds(200));
  ASSERT_NE(StartServer(endpoint), 0);
  ASSERT_TRUE(endpoint.ThisIpPending());

  endpoint.WSACleanup();
  Resolver("10.2.2.2", milliseconds(400));
  ASSERT_NE(StartServer(endpoint), 0);
  ASSERT_TRUE(AwaitAnswer(endpoint));
  EXPECT_EQ(endpoint.ThisIp(), "10.2.2.2") << "the first start's answer never came in";
  EXPECT_EQ(answers, 1);

  // A restart that needs no lookup keeps its own text.
  Resolver("10.3.3.3", milliseconds(50));
  ASSERT_NE(StartServer(endpoint), 0);
  settings.MyIp = "given";
  endpoint.WSACleanup();
  ASSERT_NE(StartServer(endpoint), 0);
  EXPECT_FALSE(endpoint.ThisIpPending());
  // Waiting 200 ms gives the 50 ms answer time to arrive, so the unchanged text and count show
  // that it was dropped.
  posted->WaitAndRunPosted(milliseconds(200));
  EXPECT_EQ(endpoint.ThisIp(), "given");
  EXPECT_EQ(answers, 1);
}

TEST_F(LookupTest, ACleanupReleasesTheSocketWhileTheLookupIsPending) {
  Resolver("10.9.9.9", std::nullopt);
  const int port = StartServer(endpoint);
  ASSERT_NE(port, 0);
  endpoint.WSACleanup();
  EXPECT_FALSE(endpoint.ThisIpPending());
  EXPECT_EQ(endpoint.ThisIp(), "");

  winsock::Winsock otherSockets;
  UdpEndpoint other{otherSockets};
  UdpSettings same = settings;
  // A given MyIp spares the second endpoint a lookup, so its start tests nothing but the port.
  same.MyIp = "other";
  EXPECT_EQ(other.UdpStart(same).status, result::Result<>{}) << "the port is free again";
}

TEST_F(LookupTest, AFailedBindStillLearnsThisHost) {
  const int port = StartServer(endpoint);
  ASSERT_NE(port, 0);
  ASSERT_TRUE(AwaitAnswer(endpoint));

  winsock::Winsock otherSockets;
  std::shared_ptr<forms::PostedEvents> otherPosted = std::make_shared<forms::PostedEvents>();
  // The lambda holds its own share of the queue, so the queue lives as long as the handoff does.
  // The null second function means no notice is wanted when the answer comes.
  UdpEndpoint other{
      otherSockets,
      {[otherPosted](std::function<void()> work) { otherPosted->Post(std::move(work)); }, nullptr}};
  winsock::FaultPlan plan;
  plan.hostAddresses[OwnName(otherSockets)] = {winsock::inet_addr("10.4.4.4")};
  plan.lookupsAnswerAfter = milliseconds(50);
  otherSockets.SetFaults(plan);
  UdpSettings same = settings;
  EXPECT_EQ(other.UdpStart(same).status.Text(),
            "UDP Host Socket Failed to Bind:\rAddress already in use.");
  const auto end = Clock::now() + kLimit;
  // AwaitAnswer runs the fixture's queue, and this endpoint posts to another one, so the loop is
  // repeated here for that queue.
  while (other.ThisIpPending() && Clock::now() < end) {
    otherPosted->WaitAndRunPosted(milliseconds(50));
  }
  EXPECT_EQ(other.ThisIp(), "10.4.4.4");
}

TEST_F(LookupTest, AnEndpointThatGoesTakesItsPendingAnswerWithIt) {
  Resolver("10.9.9.9", milliseconds(50));
  {
    UdpEndpoint shortLived{sockets, handoff};
    ASSERT_NE(StartServer(shortLived), 0);
    ASSERT_TRUE(shortLived.ThisIpPending());
  }
  // The wait of 300 ms outlasts the 50 ms lookup. The handoff and its counter belong to the
  // fixture and are still alive, so a delivered answer would show up in the count.
  posted->WaitAndRunPosted(milliseconds(300));
  EXPECT_EQ(answers, 0);
}

TEST_F(LookupTest, WithoutAHandoffTheStartLooksUpBeforeItReturns) {
  Resolver("10.5.5.5", milliseconds(50));
  // With no handoff there is no queue to carry an answer, so UdpStart itself waits out the 50 ms
  // and returns with the address in place.
  UdpEndpoint blocking{sockets};
  ASSERT_NE(StartServer(blocking), 0);
  EXPECT_FALSE(blocking.ThisIpPending());
  EXPECT_EQ(blocking.ThisIp(), "10.5.5.5");
}

}  // namespace
}  // namespace udp
