#include "x_session.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace desktop::testing {

namespace {

pid_t serverPid = -1;
std::string noBusFolder;  // holds the session bus address where nothing listens

// Windows shown on the test's server find no session bus: Qt's accessibility bridge connects to
// one, synchronously, when a window first shows text, and a bus of the developer's session that
// is slow to answer (or one started for the display on demand) would hold the window for up to
// the bus's 25 s call timeout. A socket path where nothing listens is refused at once.
void HideTheSessionBus() {
  char folder[] = "/tmp/pellow-no-bus-XXXXXX";
  if (mkdtemp(folder) == nullptr) return;
  noBusFolder = folder;
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + noBusFolder + "/bus").c_str(), 1);
}

std::string FindInPath(const char* name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Reads up to a newline from `fd`, for at most `ms` in all.
std::string ReadLine(int fd, int ms) {
  std::string line;
  for (int waited = 0; waited < ms; waited += 50) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char c = 0;
    const ssize_t n = read(fd, &c, 1);
    if (n <= 0) break;
    if (c == '\n') return line;
    line.push_back(c);
  }
  return line;
}

bool Reachable() {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return false;
  XCloseDisplay(d);
  return true;
}

}  // namespace

bool HasXvfb() { return !FindInPath("Xvfb").empty(); }

std::string StartXServer() {
  const std::string xvfb = FindInPath("Xvfb");
  if (xvfb.empty()) {
    return Reachable() ? std::string() : "no Xvfb and no reachable display";
  }
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  serverPid = fork();
  if (serverPid == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    // -noreset: the server would otherwise reset, refusing connections for a moment, each time
    // its last client leaves between two tests.
    execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen",
          "0", "1024x768x24", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  const std::string number = ReadLine(fds[0], 20000);
  close(fds[0]);
  if (number.empty()) return "Xvfb did not start";
  setenv("DISPLAY", (":" + number).c_str(), 1);
  HideTheSessionBus();
  return Reachable() ? std::string() : "Xvfb not reachable";
}

void StopXServer() {
  if (!noBusFolder.empty()) {
    rmdir(noBusFolder.c_str());
    noBusFolder.clear();
  }
  if (serverPid <= 0) return;
  kill(serverPid, SIGTERM);
  waitpid(serverPid, nullptr, 0);
  serverPid = -1;
}

ChildProcess::ChildProcess(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    std::string self = "/proc/self/exe";
    argv.push_back(self.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(self.c_str(), argv.data());
    _exit(127);
  }
  close(fds[1]);
  output_ = fds[0];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (output_ >= 0) close(output_);
}

std::string ChildProcess::FirstLine(int ms) {
  return output_ < 0 ? std::string() : ReadLine(output_, ms);
}

}  // namespace desktop::testing
