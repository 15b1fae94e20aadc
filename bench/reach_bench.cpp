// Costs of the endpoint's reach: printing and parsing addresses of either family (the traffic log
// prints one per row), and one receive-and-answer on loopback through a plain IPv4 socket beside
// the same through the dual-stack IPv6 socket.

#include <benchmark/benchmark.h>

#include <string>

#include "settings/flags.h"
#include "support/loopback_peer.h"
#include "udp/net_address.h"
#include "udp/udp_endpoint.h"

namespace {

const char* const kHosts[] = {"192.168.10.254", "2001:db8:85a3::8a2e:370:7334", "::ffff:10.0.0.1",
                              "fe80::1%1"};
const char* const kHostNames[] = {"ipv4", "ipv6", "mapped", "link-local"};

void BM_AddressText(benchmark::State& state) {
  const udp::NetAddress address =
      *udp::NetAddress::ParseHost(kHosts[state.range(0)], static_cast<std::uint16_t>(5000));
  state.SetLabel(kHostNames[state.range(0)]);
  for (auto _ : state) benchmark::DoNotOptimize(address.Text());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddressText)->DenseRange(0, 3)->Unit(benchmark::kNanosecond);

void BM_ParseHost(benchmark::State& state) {
  const std::string text = kHosts[state.range(0)];
  state.SetLabel(kHostNames[state.range(0)]);
  for (auto _ : state) benchmark::DoNotOptimize(udp::NetAddress::ParseHost(text));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseHost)->DenseRange(0, 3)->Unit(benchmark::kNanosecond);

// A server endpoint on a free loopback port, plain or dual-stack, and a peer that sends to it and
// takes its answers.
void BM_ReceiveAndAnswer(benchmark::State& state) {
  const bool dualStack = state.range(0) != 0;
  state.SetLabel(dualStack ? "dual-stack" : "ipv4");
  winsock::Winsock sockets;
  udp::UdpEndpoint endpoint{sockets};
  udp::UdpSettings settings;
  settings.UdpEnabled = settings.UdpServer = settings::kFlagSet;
  udp::ReachSettings reach;
  reach.Ipv6 = dualStack;
  bool started = false;
  for (int attempt = 0; attempt < 100 && !started; ++attempt) {
    settings.Port = testing_support::RandomPort();
    started = endpoint.UdpStart(settings, reach).status.Ok();
  }
  testing_support::LoopbackPeer peer;
  if (!started || peer.Port() == 0) {
    state.SkipWithError("no free port");
    return;
  }
  const std::string payload(64, 'R');
  const auto port = static_cast<winsock::u_short>(settings.Port);
  for (auto _ : state) {
    peer.SendTo(port, payload);
    // Loopback delivers at once; the loop is bounded all the same.
    for (int spin = 0; spin < 100000; ++spin) {
      endpoint.UdpReceive();
      if (!udp::IsWinsockError(endpoint.LastResult())) break;
    }
    endpoint.UdpSend(payload);
    peer.Receive();
  }
  endpoint.WSACleanup();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReceiveAndAnswer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
