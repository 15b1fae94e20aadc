#include "session/udp_tick.h"

#include "platform/text/ansi.h"
#include "session/auto_message.h"
#include "settings/number_text.h"

namespace session {
namespace {

// ExtIp as typed, or with IPv6 in use its standard form when it is an address (an IPv4-mapped
// one dotted, a zone by its interface's name).
std::string OtherIpText(const std::string& extIp, bool dualStack) {
  if (!dualStack) return extIp;
  const auto address = udp::NetAddress::ParseHost(extIp);
  return address ? address->HostText() : extIp;
}

}  // namespace

std::optional<std::string> AutoLineForTick(const udp::UdpSettings& settings, Clock& clock,
                                           const text::RegionalSettings& regional) {
  if (settings.TxAutoMsg == 0) return std::nullopt;
  return AutoMessage(clock.Now(), regional);
}

PanelReach PanelReach::Of(const udp::UdpEndpoint& endpoint) {
  return {endpoint.Broadcasting(), endpoint.JoinedGroup(), endpoint.DualStack()};
}

std::string ReachStatusText(const PanelReach& reach) {
  std::string text = reach.broadcasting ? "Broadcast" : "";
  if (reach.joinedGroup) {
    if (!text.empty()) text += "  ";
    text += "Group: " + reach.joinedGroup->HostText();
  }
  return text;
}

std::string StartStatusText(const result::Result<>& status) {
  return status.Ok() ? std::string("Ready") : status.Text();
}

std::string ParameterText(const udp::UdpSettings& settings, const std::string& thisIp,
                          const PanelReach& reach) {
  std::string panel = settings.UdpServer != 0 ? "UDP Server " : "UDP Client";
  if (settings.UdpEnabled == 0) panel += " (Disabled)";
  if (reach.broadcasting)
    panel = settings.UdpServer != 0 ? "UDP Server Broadcast" : "UDP Client Broadcast";
  panel += text::kCr;
  panel += "This IP: " + thisIp;
  panel += text::kCr;
  panel += "Other IP:" + OtherIpText(settings.ExtIp, reach.dualStack);
  panel += text::kCr;
  panel += "Port:" + settings::NumberText(settings.Port);
  if (reach.joinedGroup) panel += " Group:" + reach.joinedGroup->HostText();
  return panel;
}

}  // namespace session
