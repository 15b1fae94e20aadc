#include "cli/error_answers.h"

#include <cstring>

#include "udp/net_address.h"

namespace cli {

namespace {

std::string DestinationText(const packets::native::Destination& to) {
  if (to.ipv6) {
    winsock::Ipv6Bytes bytes{};
    std::memcpy(bytes.data(), to.bytes.data(), bytes.size());
    return udp::NetAddress::Ipv6(bytes, to.port, to.scopeId).Text();
  }
  winsock::u_long network = 0;
  std::memcpy(&network, to.bytes.data(), 4);
  return udp::NetAddress::Ipv4(network, to.port).Text();
}

}  // namespace

void ErrorAnswers::Add(const packets::native::ErrorReport& report) {
  const std::string to = DestinationText(report.to);
  for (Answer& answer : answers_) {
    if (answer.to == to && answer.reason == report.reason) {
      ++answer.count;
      return;
    }
  }
  answers_.push_back({to, report.reason, 1});
}

std::vector<std::string> ErrorAnswers::Lines() const {
  std::vector<std::string> lines;
  for (const Answer& answer : answers_) {
    lines.push_back(answer.to + ": " + answer.reason + " (" + std::to_string(answer.count) +
                    (answer.count == 1 ? " time)" : " times)"));
  }
  return lines;
}

void DrainAnswers(int fd, ErrorAnswers& answers) {
  packets::native::DrainErrorQueue(
      fd, [&answers](const packets::native::ErrorReport& report) { answers.Add(report); });
}

}  // namespace cli
