/*
 * Looks up IPv4 host names, either on the calling thread or on a detached thread per task, and
 * turns the result into a hostent or a Winsock error. Both ways go through Resolve, which first
 * waits as the fault plan says and then takes the planned addresses or asks the resolver. An
 * asynchronous task stays in the pending map until it is answered or cancelled, and the mutex
 * guards that map, the task flags and the release counter. Cancelling ends a planned wait at once
 * but cannot interrupt the resolver; its result is then dropped.
 */
#include "platform/winsock/host_lookups.h"

#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/winsock/error_map.h"
#include "platform/winsock/posix_sockets.h"

namespace winsock {
namespace {

// The error a failed lookup leaves.
int LookupErrorCode(const posix::Lookup& lookup) {
  switch (lookup.failure) {
    case posix::LookupFailure::kNotFound:
      return WSAHOST_NOT_FOUND;
    case posix::LookupFailure::kTryAgain:
      return WSATRY_AGAIN;
    case posix::LookupFailure::kNoData:
      return WSANO_DATA;
    case posix::LookupFailure::kNoMemory:
      return WSAENOBUFS;
    case posix::LookupFailure::kSystem:
      return WinsockErrorOf(lookup.systemError);
    case posix::LookupFailure::kNoRecovery:
    case posix::LookupFailure::kNone:
      break;
  }
  return WSANO_RECOVERY;
}

// Makes the entry point into the store's own buffers, so it is valid only while the store stays
// where it is and is not filled again.
void Fill(HostStore& host, const std::string& name, const posix::Lookup& lookup) {
  host.name = lookup.canonicalName.empty() ? name : lookup.canonicalName;
  host.addresses.clear();
  for (const std::uint32_t address : lookup.addresses) {
    std::array<char, 4> bytes{};
    std::memcpy(bytes.data(), &address, bytes.size());
    host.addresses.push_back(bytes);
  }
  host.addressPointers.clear();
  // Taken only once all addresses are in, because a growing vector may move its elements and leave
  // earlier pointers dangling.
  for (auto& bytes : host.addresses) host.addressPointers.push_back(bytes.data());
  host.addressPointers.push_back(nullptr);
  host.aliases = {nullptr};
  host.entry.h_name = host.name.data();
  host.entry.h_aliases = host.aliases.data();
  host.entry.h_addrtype = AF_INET;
  host.entry.h_length = 4;
  host.entry.h_addr_list = host.addressPointers.data();
}

}  // namespace

LookupPlan LookupPlan::For(const FaultPlan& faults, const std::string& name) {
  LookupPlan plan;
  if (const auto found = faults.hostAddresses.find(name); found != faults.hostAddresses.end()) {
    // A planned but empty list still counts as an answer: Resolve then reports the host as not
    // found without asking the resolver.
    plan.addresses = found->second;
  }
  plan.answerAfter = faults.lookupsAnswerAfter;
  plan.neverAnswers = faults.lookupsNeverAnswer;
  return plan;
}

// One asynchronous lookup: its reply, and its answer once the thread has it. `cancelled` and
// `answered` change with the mutex of the lookups held.
struct HostLookups::Task {
  HANDLE handle = 0;
  AsyncHostReply reply;
  bool cancelled = false;
  bool answered = false;
  int error = 0;
  // The answer gets a pointer into this store, so the task has to live until the answer has
  // returned.
  HostStore host;
};

// Returns at once when the plan has no wait. The task is null for a blocking lookup, which only
// CancelAll can then end.
bool HostLookups::WaitAsPlanned(const LookupPlan& plan, const Task* task) {
  if (!plan.neverAnswers && !plan.answerAfter) return true;
  std::unique_lock lock(mutex_);
  // Comparing with the count at the start tells a real release from a spurious wake-up. A
  // CancelAll that came before this point is not seen in the count, but it has set the task's
  // cancelled flag.
  const std::uint64_t releasesBefore = releases_;
  const auto ended = [&] {
    return releases_ != releasesBefore || (task != nullptr && task->cancelled);
  };
  if (plan.neverAnswers) {
    released_.wait(lock, ended);
    return false;
  }
  // wait_for returns the predicate's value: false when the time ran out, which means the lookup
  // goes on, and true when a cancel came first.
  return !released_.wait_for(lock, *plan.answerAfter, ended);
}

int HostLookups::Resolve(const std::string& name, const LookupPlan& plan, HostStore& store) {
  if (!WaitAsPlanned(plan, nullptr)) return WSAEINTR;
  posix::Lookup lookup;
  if (plan.addresses) {
    lookup.addresses.assign(plan.addresses->begin(), plan.addresses->end());
    if (lookup.addresses.empty()) lookup.failure = posix::LookupFailure::kNotFound;
  } else {
    lookup = posix::LookupIpv4(name.c_str());
  }
  if (lookup.failure != posix::LookupFailure::kNone) return LookupErrorCode(lookup);
  Fill(store, name, lookup);
  return 0;
}

HANDLE HostLookups::Start(AsyncHostReply reply, const std::string& name, const LookupPlan& plan) {
  auto task = std::make_shared<Task>();
  task->reply = std::move(reply);
  {
    // The task is entered before its thread starts, so a cancel finds it from the first moment.
    const std::lock_guard lock(mutex_);
    task->handle = nextTask_++;
    pending_[task->handle] = task;
  }
  const HANDLE handle = task->handle;
  try {
    // The thread holds shared pointers to this object and to the task, so both outlive the
    // callers. shared_from_this needs the object to be owned by a shared_ptr already.
    std::thread([self = shared_from_this(), task, name, plan] {
      if (!self->WaitAsPlanned(plan, task.get())) return;
      // The planned wait is over by now; without clearing it Resolve would wait a second time, and
      // without a task to watch for its cancel.
      LookupPlan answerNow = plan;
      answerNow.answerAfter.reset();
      answerNow.neverAnswers = false;
      task->error = self->Resolve(name, answerNow, task->host);
      {
        const std::lock_guard lock(self->mutex_);
        if (task->cancelled) return;
      }
      // The window system's queue orders the store's writes before the answer reads them.
      task->reply.post([self, task] { self->Answer(task); });
    }).detach();
  } catch (const std::system_error&) {
    const std::lock_guard lock(mutex_);
    pending_.erase(handle);
    return 0;
  }
  return handle;
}

void HostLookups::Answer(const std::shared_ptr<Task>& task) {
  {
    const std::lock_guard lock(mutex_);
    // Checked again because a cancel may come between the post and this call. Whichever takes the
    // mutex first decides: either the answer runs or Cancel returns 0.
    if (task->cancelled) return;
    task->answered = true;
    pending_.erase(task->handle);
  }
  // Called with the mutex released, so the receiver may itself start or cancel lookups without a
  // deadlock.
  task->reply.answer(task->handle, task->error, task->error == 0 ? &task->host.entry : nullptr);
}

int HostLookups::Cancel(HANDLE task) {
  // Declared before the lock, so it is destroyed after the unlock and a task whose last owner it
  // is does not get torn down under the mutex. CancelAll does the same with its map.
  std::shared_ptr<Task> cancelled;
  const std::lock_guard lock(mutex_);
  const auto found = pending_.find(task);
  // A task no longer pending has answered or was cancelled already.
  if (found == pending_.end()) return task != 0 && task < nextTask_ ? WSAEALREADY : WSAEINVAL;
  cancelled = found->second;
  cancelled->cancelled = true;
  pending_.erase(found);
  released_.notify_all();
  return 0;
}

void HostLookups::CancelAll() {
  std::map<HANDLE, std::shared_ptr<Task>> cancelled;
  const std::lock_guard lock(mutex_);
  // Ends the blocking waits, which have no task to mark as cancelled.
  ++releases_;
  for (auto& [handle, task] : pending_) task->cancelled = true;
  cancelled.swap(pending_);
  released_.notify_all();
}

}  // namespace winsock
