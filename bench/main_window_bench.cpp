// Cost of one tick of the main window on a real loopback socket: one datagram shown, and with
// auto-send also the automatic line written and sent back. Well below a millisecond leaves the
// event loop room for a tick every millisecond.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/application.h"
#include "platform/desktop/fake_desktop.h"
#include "platform/forms/headless_driver.h"
#include "platform/winsock/winsock.h"

namespace {

class NoonClock : public app::Clock {
 public:
  app::LocalDateTime Now() override { return {2026, 12, 21, 12, 0, 0, 0}; }
};

struct Server {
  forms::HeadlessDriver driver;
  winsock::Winsock sockets;
  desktop::FakeDesktop desk;
  desktop::RecordingProcessControl process;
  NoonClock clock;
  std::filesystem::path folder;
  std::unique_ptr<app::Application> app;
  int port = 0;

  explicit Server(bool autoMessage) {
    std::mt19937 random{std::random_device{}()};
    folder = std::filesystem::temp_directory_path() / ("pellow-bench-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
      port = std::uniform_int_distribution<int>(20000, 32000)(random);
      std::ofstream(folder / "SD.dat", std::ios::binary | std::ios::trunc)
          << "UDPENABLED\r\nUDPSERVER\r\nPORT\t " << port << " \r\nTXINTERVAL\t 1 \r\n"
          << (autoMessage ? "TXAUTOMSG\r\n" : "");
      app = std::make_unique<app::Application>(
          app::ApplicationServices{driver.System(), sockets, desk, process, clock,
                                   text::RegionalSettings::UsEnglish(), folder.string()});
      if (app->Start() && app->Main().Window().Caption() == "Pellow Server") return;
      app->MenuExitConfirm_Click();
      app.reset();
    }
  }
  ~Server() {
    if (app) app->MenuExitConfirm_Click();
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }
};

struct Flooder {
  winsock::Winsock sockets;
  winsock::SOCKET socket = 0;
  winsock::sockaddr_in to{};

  explicit Flooder(int port) {
    winsock::WSADATA data{};
    sockets.WSAStartup(257, &data);
    socket = sockets.socket(winsock::AF_INET, winsock::SOCK_DGRAM, 0);
    winsock::u_long on = 1;
    sockets.ioctlsocket(socket, winsock::FIONBIO, &on);
    to.sin_family = winsock::AF_INET;
    to.sin_port = winsock::htons(static_cast<winsock::u_short>(port));
    to.sin_addr.s_addr = winsock::inet_addr("127.0.0.1");
  }
  ~Flooder() { sockets.WSACleanup(); }
  void Send(const std::string& payload) {
    sockets.sendto(socket, payload.data(), static_cast<int>(payload.size()), 0,
                   reinterpret_cast<const winsock::sockaddr*>(&to), 16);
  }
  void Drain() {
    char buffer[4096];
    winsock::sockaddr_in from{};
    int length = 16;
    while (sockets.recvfrom(socket, buffer, sizeof buffer, 0,
                            reinterpret_cast<winsock::sockaddr*>(&from), &length) >= 0) {
    }
  }
};

void BM_Tick(benchmark::State& state) {
  Server server(state.range(0) != 0);
  if (!server.app) {
    state.SkipWithError("no free port");
    return;
  }
  Flooder flooder(server.port);
  const std::string payload(static_cast<std::size_t>(state.range(1)), 'F');
  for (auto _ : state) {
    state.PauseTiming();
    flooder.Send(payload);
    flooder.Drain();
    state.ResumeTiming();
    server.driver.Advance(1);
  }
  state.counters["shown"] = static_cast<double>(server.app->Main().RxCount());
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
