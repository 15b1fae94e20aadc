#pragma once
// The ICMP answers a sender's socket heard (a closed port's "port unreachable" and its like),
// counted by where the datagram went and what came back, to be told once each at the end:
// "127.0.0.1:9: port unreachable (3 times)".

#include <cstdint>
#include <string>
#include <vector>

#include "packets/native_port.h"

namespace cli {

class ErrorAnswers {
 public:
  void Add(const packets::native::ErrorReport& report);
  bool Any() const { return !answers_.empty(); }
  // One line per destination and reason, in the order they first came.
  std::vector<std::string> Lines() const;

 private:
  struct Answer {
    std::string to;  // "127.0.0.1:9", "[::1]:9"
    std::string reason;
    std::uint64_t count = 0;
  };
  std::vector<Answer> answers_;
};

// Reads what the socket's error queue holds into answers.
void DrainAnswers(int fd, ErrorAnswers& answers);

}  // namespace cli
