#pragma once
// `--metrics ADDRESS:PORT`: /metrics in the Prometheus text exposition format, served by
// prometheus-cpp's exposer on threads of its own, so a scrape never waits on probing and probing
// never waits on a scrape. A slow or hostile client is held to the server's limits: a few
// threads, a time limit on reading a request and a size limit on its headers; past them it is
// cut off, and nothing it sends reaches the figures.

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "prometheus/collectable.h"
#include "prometheus/registry.h"

namespace prometheus {
class Exposer;
}

namespace agent {

struct ExposerLimits {
  int threads = 4;
  int requestTimeoutMs = 5000;  // to read a request whole, and to write the answer
  int maxRequestBytes = 8192;   // request line and headers
};

class MetricsEndpoint {
 public:
  // Serves on `host:port` (an IPv4 literal, or an IPv6 one in brackets; port 0 takes any free
  // one), with pellow_build_info{version}. The reason, as a line, when it cannot listen.
  static std::variant<std::unique_ptr<MetricsEndpoint>, std::string> Start(
      std::string_view address, std::string_view version, const ExposerLimits& limits = {});
  ~MetricsEndpoint();
  MetricsEndpoint(const MetricsEndpoint&) = delete;
  MetricsEndpoint& operator=(const MetricsEndpoint&) = delete;

  // Served for as long as both live.
  void Serve(const std::shared_ptr<prometheus::Collectable>& collectable);

  // "http://127.0.0.1:9470/metrics", with the port really listened on.
  std::string Url() const;

 private:
  MetricsEndpoint() = default;

  std::string host_;  // as in a URL: brackets around IPv6
  std::shared_ptr<prometheus::Registry> registry_;
  std::unique_ptr<prometheus::Exposer> exposer_;
};

}  // namespace agent
