/*
 * Checks the --metrics value while options are read, then starts the endpoint from the same text.
 * ReadMetricsAddress splits the value into host and port only to judge them and returns it as it
 * was given, so StartMetrics can pass it on unchanged. A bad value comes back as a failed Checked
 * with its reason, a failed start as a null pointer once the reason is on err.
 */
#include "cli/metrics_option.h"

#include <variant>

#include "agent/metrics_endpoint.h"
#include "build_info.h"
#include "cli/argument_values.h"
#include "udp/net_address.h"

namespace cli {

Checked<std::string> ReadMetricsAddress(const ParsedOptions& parsed) {
  // Empty stands for not given. An empty value that was given has no colon, so it fails below.
  if (!parsed.Has("metrics")) return std::string();
  const std::string value = parsed.Value("metrics");
  const std::string reason =
      "--metrics takes ADDRESS:PORT, an IP address of this host ([::1]:9470 for IPv6), not '" +
      value + "'";
  std::string host;
  std::string port;
  if (value.starts_with("[")) {
    // "[::1]:9470" has its "]:" at 4, which leaves "::1" and "9470".
    const std::size_t close = value.find("]:");
    if (close == std::string::npos) return Checked<std::string>::Fail(reason);
    host = value.substr(1, close - 1);
    port = value.substr(close + 2);
    if (host.find(':') == std::string::npos) return Checked<std::string>::Fail(reason);
  } else {
    const std::size_t colon = value.find(':');
    // A second colon means IPv6 without brackets, where the port cannot be told from the last
    // group.
    if (colon == std::string::npos || value.find(':', colon + 1) != std::string::npos) {
      return Checked<std::string>::Fail(reason);
    }
    host = value.substr(0, colon);
    port = value.substr(colon + 1);
  }
  // Only the dotted quad and plain IPv6 text: a zone or an inet_addr short form would reach the
  // server as something else.
  const std::optional<udp::NetAddress> address = udp::NetAddress::ParseHost(host);
  // A short form such as 127.1 does not survive the round trip through HostText unchanged.
  if (!address || host.find('%') != std::string::npos ||
      (address->family() == udp::NetAddress::Family::kIpv4 && address->HostText() != host)) {
    return Checked<std::string>::Fail(reason);
  }
  if (port != "0") {
    const Checked<std::uint16_t> number = ParsePort(port, "--metrics");
    if (!number) return Checked<std::string>::Fail(number.Text());
  }
  return value;
}

std::unique_ptr<agent::MetricsEndpoint> StartMetrics(const std::string& address,
                                                     const StatusOutput& err,
                                                     const std::string& prefix) {
  auto started = agent::MetricsEndpoint::Start(address, build_info::kVersion);
  if (auto* reason = std::get_if<std::string>(&started)) {
    err.Line(prefix + *reason);
    return nullptr;
  }
  auto endpoint = std::get<std::unique_ptr<agent::MetricsEndpoint>>(std::move(started));
  // The URL is the endpoint's own, since address does not name the port taken when it asks for
  // port 0.
  err.Line("metrics on " + endpoint->Url());
  return endpoint;
}

}  // namespace cli
