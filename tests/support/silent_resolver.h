#pragma once
// A name server of the test's own that hears every query and answers only when the test says so.
// It lives on a thread in a network, a mount table and a host name of their own: there this host
// is called kSilentHostName, /etc/hosts knows only localhost, and /etc/resolv.conf sends the C
// library's resolver to 127.0.0.1:53, where the server's socket is. Threads started from that
// thread inherit all three, so a lookup the program under test makes there goes to this server
// and waits on it exactly as it would on a real one that does not answer.

#include <netinet/in.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

inline constexpr const char* kSilentHostName = "pellow-silent-host";

class SilentResolver {
 public:
  explicit SilentResolver(int socket) : socket_(socket) {}

  // Takes what has come so far, then waits (at most limit) until `count` queries for IPv4
  // addresses of the name have come in all; false when they have not.
  bool AwaitQueries(const std::string& name, size_t count, std::chrono::milliseconds limit);

  // Answers the query heard `index`-th (from 0) with the address, as a server that knows it does.
  bool Answer(size_t index, const std::string& address);

 private:
  struct Query {
    std::string name;
    std::vector<unsigned char> bytes;
    sockaddr_in from{};
  };
  void Take();

  int socket_;
  std::vector<Query> heard_;
};

// Runs body on a thread of its own in those namespaces, beside the server, with the resolver
// options given (such as "timeout:30 attempts:3"), and waits for it to end. False, with body not
// run, when the namespaces cannot be made: that takes the right to administer the system
// (CAP_SYS_ADMIN), which the superuser has.
bool RunBesideASilentResolver(const std::string& options,
                              const std::function<void(SilentResolver&)>& body);

}  // namespace testing_support
