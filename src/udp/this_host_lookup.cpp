#include "udp/this_host_lookup.h"

#include <cstring>
#include <utility>

#include "udp/udp_endpoint.h"
#include "udp/winsock_utilities.h"

namespace udp {

ThisHostLookup::ThisHostLookup(winsock::Winsock& sockets, PostToCaller post)
    : sockets_(&sockets), post_(std::move(post)) {}

ThisHostLookup::~ThisHostLookup() { Discard(); }

std::optional<std::string> ThisHostLookup::Start(std::function<void(const std::string&)> answered) {
  Discard();
  winsock::WSADATA data{};
  if (sockets_->WSAStartup(kWinsockVersion, &data) != 0) {
    // Without Winsock there is no name to look up, as ResolveToText would find.
    return IpToText(*sockets_, -1);
  }
  const std::string name = LocalHostName(*sockets_);
  // A dotted name (or a poster-less caller) costs no wait worth a thread.
  if (!post_ || winsock::inet_addr(name.c_str()) != winsock::INADDR_NONE) {
    std::string text = ResolveToText(*sockets_, name);
    sockets_->WSACleanup();
    return text;
  }
  task_ = sockets_->WSAAsyncGetHostByName(
      {post_,
       [this](winsock::HANDLE, int error, const winsock::hostent* host) { Answered(error, host); }},
      name.c_str());
  if (task_ == 0) {
    sockets_->WSACleanup();
    return IpToText(*sockets_, -1);
  }
  answered_ = std::move(answered);
  return std::nullopt;
}

void ThisHostLookup::Answered(int error, const winsock::hostent* host) {
  task_ = 0;
  const std::string text = IpToText(*sockets_, error == 0 ? FirstAddress(host) : -1);
  sockets_->WSACleanup();
  // Taken out first: the answer may start the next lookup.
  const auto answered = std::exchange(answered_, nullptr);
  if (answered) answered(text);
}

void ThisHostLookup::Discard() {
  if (task_ == 0) return;
  sockets_->WSACancelAsyncRequest(task_);
  task_ = 0;
  answered_ = nullptr;
  sockets_->WSACleanup();
}

}  // namespace udp
