#include "cli/reach_arguments.h"

#include <charconv>
#include <string>

#include "cli/host_address.h"
#include "udp/reach_options.h"

namespace cli {

namespace {

std::string NoInterfaceText(std::uint32_t index) {
  std::string text = "no interface with index ";
  text += std::to_string(index);
  return text;
}

// Built by appending: gcc 12 takes "literal" + string for an overlapping copy at -O3.
std::string Given(std::string_view text, std::string_view what) {
  std::string given = "'";
  given += text;
  given += "' for ";
  given += what;
  return given;
}

}  // namespace

Checked<udp::ReachSettings> ReadReach(const ParsedOptions& parsed, udp::ReachSettings base) {
  using Result = Checked<udp::ReachSettings>;
  udp::ReachSettings reach = std::move(base);
  if (parsed.Has("broadcast")) reach.Broadcast = true;
  if (parsed.Has("ipv6")) reach.Ipv6 = true;
  if (parsed.Has("no-loop")) reach.MulticastNoLoop = true;
  if (parsed.Has("join")) {
    const std::string group = parsed.Value("join");
    const auto address = udp::NetAddress::ParseHost(group);
    if (!address || !address->IsMulticast()) {
      return Result::Fail(Given(group, "--join") + " is no multicast address");
    }
    if (address->ScopeId() != 0 && !udp::InterfaceExists(address->ScopeId())) {
      return Result::Fail(NoInterfaceText(address->ScopeId()));
    }
    reach.MulticastGroup = group;
    if (!address->Ipv4Address()) reach.Ipv6 = true;
  }
  if (parsed.Has("iface")) {
    reach.MulticastInterface = parsed.Value("iface");
    if (reach.MulticastInterface.empty()) return Result::Fail("--iface needs an interface");
    const std::string& text = reach.MulticastInterface;
    if (text.size() <= 8 && text.find_first_not_of("0123456789") == std::string::npos) {
      const auto index = static_cast<std::uint32_t>(std::stoul(text));
      if (!udp::InterfaceExists(index)) return Result::Fail(NoInterfaceText(index));
    }
  }
  if (parsed.Has("ttl")) {
    const std::string text = parsed.Value("ttl");
    int ttl = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ttl);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || ttl < 0 ||
        ttl > 255) {
      return Result::Fail("invalid TTL " + Given(text, "--ttl") + " (0 to 255)");
    }
    reach.MulticastTtl = ttl;
    reach.TtlAsGiven = true;
  }
  return reach;
}

udp::ReachSettings ReachToward(udp::ReachSettings reach, const udp::NetAddress& target) {
  if (!target.Ipv4Address()) reach.Ipv6 = true;
  return reach;
}

Checked<bool> GroupOptionsFit(const udp::ReachSettings& reach, const udp::NetAddress& target) {
  const bool given = !reach.MulticastInterface.empty() || reach.TtlAsGiven || reach.MulticastNoLoop;
  if (!given || target.IsMulticast()) return true;
  return Checked<bool>::Fail(
      "--iface, --ttl and --no-loop are for a HOST that is a multicast group, not " +
          target.HostText(),
      0, result::FailureKind::kUsage);
}

Checked<udp::NetAddress> ResolveTarget(winsock::Winsock& sockets, const std::string& host,
                                       std::uint16_t port, const udp::ReachSettings& reach,
                                       std::optional<std::string_view> name) {
  using Result = Checked<udp::NetAddress>;
  const Checked<udp::NetAddress> address =
      ResolveAddress(sockets, host, name.value_or("HOST"), reach.Ipv6);
  if (!address) return Result::Fail(address.Text(), 0, result::FailureKind::kUsage);
  const udp::NetAddress target = address->WithPort(port);
  if (const Checked<bool> fit = GroupOptionsFit(reach, target); !fit) {
    if (!name) return fit.Error();
    return Result::Fail(std::string(*name) + ": " + fit.Text(), 0, result::FailureKind::kUsage);
  }
  return target;
}

std::string ReachNote(const udp::ReachSettings& reach, const udp::NetAddress& target) {
  std::string note;
  const bool groupOptions =
      !reach.MulticastInterface.empty() || reach.TtlAsGiven || reach.MulticastNoLoop;
  // Group options win over broadcast in the note; a group target without them still gets "
  // (broadcast)" when that is set.
  if (target.IsMulticast() && groupOptions) {
    note = "group " + target.HostText() + ", TTL " + std::to_string(reach.EffectiveTtl());
    if (reach.MulticastNoLoop) note += ", no loop";
    if (!reach.MulticastInterface.empty()) note += ", on " + reach.MulticastInterface;
  } else if (reach.Broadcast) {
    note = "broadcast";
  }
  return note.empty() ? note : " (" + note + ")";
}

}  // namespace cli
