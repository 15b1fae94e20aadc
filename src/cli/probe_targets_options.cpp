/*
 * Turns the command line into AgentOptions and a targets file into target specs. ReadAgentOptions
 * decides whether the operands are one host and port or a list of HOST:PORT targets, and checks
 * the values without opening the file. ReadTargetsFile does the reading, at the start and again at
 * each reload. Both hand a fault back as text for the caller to print.
 */
#include "cli/probe_targets_options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/common_options.h"
#include "cli/metrics_option.h"

namespace cli {

Checked<AgentOptions> ReadAgentOptions(const ParsedOptions& parsed, bool& hostAndPort) {
  using Result = Checked<AgentOptions>;
  AgentOptions options;
  const auto& operands = parsed.Operands();
  // The plain pair when nothing names a target as HOST:PORT: "::1 5000" is a host and a port.
  hostAndPort = !parsed.Has("targets");
  // A single operand in HOST:PORT form switches them all: each is then parsed as a target of its
  // own.
  for (const std::string& operand : operands) {
    if (agent::LooksLikeHostPort(operand)) hostAndPort = false;
  }
  options.targetsFile = parsed.Value("targets");
  if (parsed.Has("targets") && options.targetsFile.empty()) {
    return Result::Fail("--targets needs a file");
  }
  if (auto fault = ReadGiven(parsed, "interval", ParseDuration, options.interval)) {
    return Result::Fail(*fault);
  }
  // The count is in nanoseconds, so 1'000'000 is 1 ms.
  if (options.interval && options.interval->count() < 1'000'000) {
    return Result::Fail("--interval is at least 1ms");
  }
  const Checked<std::string> metrics = ReadMetricsAddress(parsed);
  if (!metrics) return Result::Fail(metrics.Text());
  options.metrics = *metrics;
  if (!hostAndPort) {
    for (const std::string& operand : operands) {
      auto target = agent::ParseTargetOperand(operand);
      if (auto* fault = std::get_if<std::string>(&target)) return Result::Fail(*fault);
      options.targets.push_back(std::get<agent::TargetSpec>(std::move(target)));
    }
    if (const auto duplicate = agent::FindDuplicate(options.targets)) {
      return Result::Fail(*duplicate);
    }
    if (options.targets.empty() && options.targetsFile.empty()) {
      return Result::Fail("missing HOST and PORT");
    }
  }
  // One HOST PORT with --interval stays the single link test, which prints its own interval
  // lines (without a target's name before them).
  options.many = !hostAndPort || !options.metrics.empty();
  return options;
}

std::variant<std::vector<agent::TargetSpec>, std::string> ReadTargetsFile(const std::string& path) {
  const auto failed = [&](const std::string& why) { return path + ": " + why; };
  // O_NONBLOCK keeps open from waiting for a writer when the path is a FIFO; the check for a
  // regular file then refuses it.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return failed(std::strerror(errno));
  struct stat about {};
  std::string text;
  // Faults are collected here instead of returned at once, so that each path reaches the one close
  // below.
  std::string fault;
  if (fstat(fd, &about) != 0 || !S_ISREG(about.st_mode)) {
    fault = "not a regular file";
  } else if (static_cast<std::size_t>(about.st_size) > agent::kMaxTargetsFileBytes) {
    fault = "larger than " + std::to_string(agent::kMaxTargetsFileBytes >> 20) + " MiB";
  } else {
    char buffer[65536];
    for (;;) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      // A signal may interrupt the read before any byte came; it is simply tried again.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        fault = std::strerror(errno);
        break;
      }
      if (got == 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
      // Checked again while reading, as the file may have grown since fstat.
      if (text.size() > agent::kMaxTargetsFileBytes) {
        fault = "larger than " + std::to_string(agent::kMaxTargetsFileBytes >> 20) + " MiB";
        break;
      }
    }
  }
  close(fd);
  if (!fault.empty()) return failed(fault);
  auto parsed = agent::ParseTargetsText(text);
  if (auto* reason = std::get_if<std::string>(&parsed)) return failed(*reason);
  return std::get<std::vector<agent::TargetSpec>>(std::move(parsed));
}

}  // namespace cli
