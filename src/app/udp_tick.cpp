/*
 * Builds the texts for a tick and the parameter panel from the settings, the clock and a start's
 * status.
 */
#include "app/udp_tick.h"

#include "app/auto_message.h"
#include "platform/text/ansi.h"
#include "settings/number_text.h"

namespace app {

std::optional<std::string> AutoLineForTick(const udp::UdpSettings& settings, Clock& clock,
                                           const text::RegionalSettings& regional) {
  // Tested first, so the clock is not read while the automatic line is off.
  if (settings.TxAutoMsg == 0) return std::nullopt;
  return AutoMessage(clock.Now(), regional);
}

std::string StartStatusText(const std::string& status) {
  return status.empty() ? std::string("Ready") : status;
}

std::string ParameterText(const udp::UdpSettings& settings, const std::string& thisIp) {
  // The server text ends in a space, so a disabled server shows two spaces before "(Disabled)" and
  // a client one.
  std::string panel = settings.UdpServer != 0 ? "UDP Server " : "UDP Client";
  if (settings.UdpEnabled == 0) panel += " (Disabled)";
  panel += text::kCr;
  panel += "This IP: " + thisIp;
  panel += text::kCr;
  panel += "Other IP:" + settings.ExtIp;
  panel += text::kCr;
  panel += "Port:" + settings::NumberText(settings.Port);
  return panel;
}

}  // namespace app
