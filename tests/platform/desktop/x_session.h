#pragma once
// A virtual X server for the tests of this folder, and child processes that show windows on it.

#include <sys/types.h>

#include <string>
#include <vector>

namespace desktop::testing {

// Starts `Xvfb` on a free display and points $DISPLAY at it; without the binary, an existing
// reachable $DISPLAY serves. Empty when neither is there (the reason otherwise).
std::string StartXServer();
void StopXServer();
bool HasXvfb();

// This test program run again with `args`; the first line it prints is its answer.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& args);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // The first line of output, waiting at most `ms`; empty when none came.
  std::string FirstLine(int ms);

 private:
  pid_t pid_ = -1;
  int output_ = -1;
};

}  // namespace desktop::testing
