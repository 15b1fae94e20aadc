#include "app/udp_tick.h"

#include "app/auto_message.h"
#include "settings/number_text.h"

namespace app {

namespace {

constexpr char kCr = '\r';

}  // namespace

std::optional<std::string> ReceiveForTick(udp::UdpEndpoint& endpoint) {
  std::string received = endpoint.UdpReceive();
  if (udp::IsWinsockError(endpoint.LastResult())) return std::nullopt;
  return received;
}

std::optional<std::string> AutoLineForTick(const udp::UdpSettings& settings, Clock& clock,
                                           const text::RegionalSettings& regional) {
  if (settings.TxAutoMsg == 0) return std::nullopt;
  return AutoMessage(clock.Now(), regional);
}

std::string ParameterText(const udp::UdpSettings& settings, const std::string& thisIp) {
  std::string text = settings.UdpServer != 0 ? "UDP Server " : "UDP Client";
  if (settings.UdpEnabled == 0) text += " (Disabled)";
  text += kCr;
  text += "This IP: " + thisIp;
  text += kCr;
  text += "Other IP:" + settings.ExtIp;
  text += kCr;
  text += "Port:" + settings::NumberText(settings.Port);
  return text;
}

}  // namespace app
