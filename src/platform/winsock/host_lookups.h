#pragma once
// Inside the Winsock layer: host lookups by name, blocking (gethostbyname) and on threads of
// their own (WSAAsyncGetHostByName), with the waits of the fault plan and their cancelling. A
// lookup thread shares this object, never the Winsock object, so it may outlive that: a resolver
// that does not answer keeps its thread, and nothing else, for as long as it takes.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/winsock/winsock.h"

namespace winsock {

// The buffers behind a host entry handed out.
struct HostStore {
  std::string name;
  std::vector<std::array<char, 4>> addresses;
  std::vector<char*> addressPointers;
  std::array<char*, 1> aliases{};
  hostent entry{};
};

// What the fault plan says of one name's lookup, taken when the lookup starts.
struct LookupPlan {
  std::optional<std::vector<u_long>> addresses;  // the answer instead of the resolver's
  std::optional<std::chrono::milliseconds> answerAfter;
  bool neverAnswers = false;

  static LookupPlan For(const FaultPlan& faults, const std::string& name);
};

class HostLookups : public std::enable_shared_from_this<HostLookups> {
 public:
  // Looks the name up as gethostbyname does, after the plan's wait, into store. Returns 0, or the
  // Winsock error of the failure: WSAEINTR when a cancel ended the wait.
  int Resolve(const std::string& name, const LookupPlan& plan, HostStore& store);

  // Starts the lookup of name on a thread of its own; its answer goes out through reply.
  // Returns the task, or 0 when no thread could be started.
  HANDLE Start(AsyncHostReply reply, const std::string& name, const LookupPlan& plan);

  // 0 when the task's answer will not run; WSAEALREADY when it has run or was cancelled before,
  // WSAEINVAL for a task that never was.
  int Cancel(HANDLE task);

  // Every pending task and every wait ends; no answer of a task started before runs.
  void CancelAll();

 private:
  struct Task;
  // False when a cancel ended the wait.
  bool WaitAsPlanned(const LookupPlan& plan, const Task* task);
  void Answer(const std::shared_ptr<Task>& task);

  std::mutex mutex_;
  std::condition_variable released_;
  std::uint64_t releases_ = 0;  // CancelAll calls so far
  HANDLE nextTask_ = 1;
  std::map<HANDLE, std::shared_ptr<Task>> pending_;
};

}  // namespace winsock
