/*
 * Splits an address into host and port, starts an HTTP server there and hangs a registry holding
 * the version gauge on it. Start returns either a running endpoint or a line of text giving the
 * reason, so Serve and Url are only reached once the server exists.
 */
#include "agent/metrics_endpoint.h"

#include <exception>
#include <vector>

#include "agent/target_list.h"
#include "prometheus/exposer.h"
#include "prometheus/gauge.h"

namespace agent {

std::variant<std::unique_ptr<MetricsEndpoint>, std::string> MetricsEndpoint::Start(
    std::string_view address, std::string_view version, const ExposerLimits& limits) {
  std::string host;
  std::string port;
  if (address.starts_with("[")) {
    // For "[::1]:9470" the "]:" is found at 4, so the host is "[::1]", brackets kept for the URL,
    // and the port "9470".
    const std::size_t close = address.find("]:");
    if (close == std::string_view::npos) return "--metrics takes ADDRESS:PORT";
    host = std::string(address.substr(0, close + 1));
    port = std::string(address.substr(close + 2));
  } else {
    const std::size_t colon = address.rfind(':');
    // The first and last colon must be the same one: "::1:9470" is refused, since nothing tells
    // where its host ends.
    if (colon == std::string_view::npos || address.find(':') != colon) {
      return "--metrics takes ADDRESS:PORT (an IPv6 address in brackets)";
    }
    host = std::string(address.substr(0, colon));
    port = std::string(address.substr(colon + 1));
  }
  // The constructor is private, which std::make_unique could not reach.
  auto endpoint = std::unique_ptr<MetricsEndpoint>(new MetricsEndpoint());
  endpoint->host_ = host;
  endpoint->registry_ = std::make_shared<prometheus::Registry>();
  prometheus::BuildGauge()
      .Name("pellow_build_info")
      .Help("The running pellow-cli's version; always 1.")
      .Register(*endpoint->registry_)
      .Add({{"version", std::string(version)}})
      .Set(1);
  // A flat list for civetweb: each option's name is followed by its value, so entries are added in
  // pairs.
  const std::vector<std::string> options{
      "listening_ports",    host + ":" + port,
      "num_threads",        std::to_string(limits.threads),
      "request_timeout_ms", std::to_string(limits.requestTimeoutMs),
      "max_request_size",   std::to_string(limits.maxRequestBytes),
      "enable_keep_alive",  "no",
  };
  try {
    endpoint->exposer_ = std::make_unique<prometheus::Exposer>(options);
  } catch (const std::exception&) {
    // Debian's civetweb is built without IPv6: a bracketed address can never listen there.
    return "cannot serve metrics on " + std::string(address) +
           (host.starts_with("[") ? ": the address is in use, not this host's, or IPv6, which "
                                    "this system's HTTP server (civetweb) may be built without"
                                  : ": the address is in use or not this host's");
  }
  endpoint->exposer_->RegisterCollectable(endpoint->registry_);
  return endpoint;
}

// Defined here because the header only declares Exposer, and unique_ptr needs the whole type to
// delete it.
MetricsEndpoint::~MetricsEndpoint() = default;

void MetricsEndpoint::Serve(const std::shared_ptr<prometheus::Collectable>& collectable) {
  exposer_->RegisterCollectable(collectable);
}

std::string MetricsEndpoint::Url() const {
  // Asked of the server, not taken from the address, so port 0 shows as the port it was given.
  const std::vector<int> ports = exposer_->GetListeningPorts();
  return "http://" + host_ + ":" + (ports.empty() ? std::string("?") : std::to_string(ports[0])) +
         "/metrics";
}

}  // namespace agent
