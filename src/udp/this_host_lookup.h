#pragma once
// The address text shown for this host, ResolveToText(LocalHostName()), without holding up the
// thread that asks: the name is read at once and a dotted one needs no lookup; any other goes to
// the resolver on a Winsock lookup thread, and its text comes back later on the asking thread
// through the poster it was given. A resolver that never answers then costs a waiting thread,
// not a frozen window.

#include <functional>
#include <optional>
#include <string>

#include "platform/winsock/winsock.h"

namespace udp {

// Hands work to the asking thread; called on a lookup thread.
using PostToCaller = std::function<void(std::function<void()>)>;

class ThisHostLookup {
 public:
  // Without a poster every lookup is made at once, blocking, as a caller without an event loop
  // wants.
  ThisHostLookup(winsock::Winsock& sockets, PostToCaller post);
  ~ThisHostLookup();  // discards a pending answer
  ThisHostLookup(const ThisHostLookup&) = delete;
  ThisHostLookup& operator=(const ThisHostLookup&) = delete;

  // Discards a pending answer, then finds the text: returned at once when it is known at once,
  // else `answered` gets it later on this thread (unless discarded first). The lookup holds a
  // Winsock start of its own while it runs, so ending the caller's does not cancel it.
  std::optional<std::string> Start(std::function<void(const std::string&)> answered);

  // The pending answer, if any, will never arrive.
  void Discard();

  bool Pending() const { return task_ != 0; }

 private:
  void Answered(int error, const winsock::hostent* host);

  winsock::Winsock* sockets_;
  PostToCaller post_;
  winsock::HANDLE task_ = 0;
  std::function<void(const std::string&)> answered_;
};

}  // namespace udp
