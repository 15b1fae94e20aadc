// Cost of one tick of the main window on a real loopback socket: one datagram shown, and with
// auto-send also the automatic line written and sent back. Well below a millisecond leaves the
// event loop room for a tick every millisecond.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "support/app_copy.h"
#include "support/loopback_peer.h"

namespace {

using testing_support::AppCopy;

// A copy of the program as a server on a free port, ticking every millisecond.
struct Server {
  std::unique_ptr<AppCopy> copy;
  int port = 0;

  explicit Server(bool autoMessage) {
    for (int attempt = 0; attempt < 100 && !copy; ++attempt) {
      auto candidate = std::make_unique<AppCopy>();
      candidate->clock.now = {2026, 12, 21, 12, 0, 0, 0};
      port = testing_support::RandomPort();
      candidate->WriteSettings(testing_support::ServerFile(port, 1, autoMessage));
      if (candidate->app.Start() && candidate->Main().Window().Caption() == "Pellow Server") {
        copy = std::move(candidate);
      } else {
        candidate->app.MenuExitConfirm_Click();
      }
    }
  }
  ~Server() {
    if (copy) copy->app.MenuExitConfirm_Click();
  }
};

void BM_Tick(benchmark::State& state) {
  Server server(state.range(0) != 0);
  testing_support::LoopbackPeer flooder;
  if (!server.copy || flooder.Port() == 0) {
    state.SkipWithError("no free port");
    return;
  }
  const std::string payload(static_cast<std::size_t>(state.range(1)), 'F');
  const auto port = static_cast<winsock::u_short>(server.port);
  for (auto _ : state) {
    state.PauseTiming();
    flooder.SendTo(port, payload);
    flooder.Drain();
    state.ResumeTiming();
    server.copy->driver.Advance(1);
  }
  state.counters["shown"] = static_cast<double>(server.copy->Main().RxCount());
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Tick)
    ->ArgNames({"auto", "bytes"})
    ->Args({0, 64})
    ->Args({1, 64})
    ->Args({1, 2048})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
