// Starts a program and reports how long it took to map its first top-level window and how much
// resident memory it holds a moment later, for the floors benchmark (floors_bench.py). It watches
// the X server itself (the maps of the root window's children) rather than polling a tool, so
// the time is the program's own to within the server's round trip.
//
// Usage: first_window <settle ms> <program> [arguments...]
// Prints one line: "<ms to first map> <resident KiB after settling>", or "none" when no window
// was mapped within 30 s. The program is ended (SIGTERM, then SIGKILL) before it returns.

#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

static long ResidentKib(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
  FILE* f = fopen(path, "re");
  if (f == NULL) return -1;
  char line[256];
  long kib = -1;
  while (fgets(line, sizeof line, f) != NULL) {
    if (strncmp(line, "VmRSS:", 6) == 0) kib = strtol(line + 6, NULL, 10);
  }
  fclose(f);
  return kib;
}

static void End(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 500; ++i) {
    if (waitpid(pid, NULL, WNOHANG) == pid) return;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, NULL, 0);
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: first_window <settle ms> <program> [arguments...]\n");
    return 2;
  }
  const int settleMs = atoi(argv[1]);
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "first_window: no X display\n");
    return 2;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  const double start = Now();
  const pid_t pid = fork();
  if (pid == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  double mapped = -1;
  struct pollfd watch = {ConnectionNumber(display), POLLIN, 0};
  while (mapped < 0 && Now() - start < 30000) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && !event.xmap.override_redirect) {
        mapped = Now() - start;
        break;
      }
    }
    if (mapped < 0) poll(&watch, 1, 100);
  }
  if (mapped < 0) {
    printf("none\n");
    End(pid);
    return 1;
  }
  usleep((useconds_t)settleMs * 1000u);
  printf("%.2f %ld\n", mapped, ResidentKib(pid));
  End(pid);
  XCloseDisplay(display);
  return 0;
}
