/* The floor of the program's idle cost: the least work its timer does with no traffic, as a bare
 * C loop. A UDP socket bound to a port on every address, a periodic timerfd of the given period,
 * and on every expiration one non-blocking receive. It runs until it is ended.
 *
 * Usage: idle_floor <port> <period in ms>
 */

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s <port> <period in ms>\n", argv[0]);
    return 2;
  }
  const int port = atoi(argv[1]);
  const long period = atol(argv[2]);
  const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  struct sockaddr_in address = {0};
  address.sin_family = AF_INET;
  address.sin_port = htons((uint16_t)port);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (sock < 0 || bind(sock, (struct sockaddr*)&address, sizeof address) != 0) {
    perror("bind");
    return 1;
  }
  const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  struct itimerspec spec = {0};
  spec.it_interval.tv_sec = period / 1000;
  spec.it_interval.tv_nsec = (period % 1000) * 1000000L;
  spec.it_value = spec.it_interval;
  if (timer < 0 || timerfd_settime(timer, 0, &spec, NULL) != 0) {
    perror("timerfd");
    return 1;
  }
  char buffer[2048];
  for (;;) {
    struct pollfd wait = {timer, POLLIN, 0};
    if (poll(&wait, 1, -1) < 0) continue;
    uint64_t expirations = 0;
    if (read(timer, &expirations, sizeof expirations) != (ssize_t)sizeof expirations) continue;
    struct sockaddr_in from;
    socklen_t length = sizeof from;
    (void)recvfrom(sock, buffer, sizeof buffer, 0, (struct sockaddr*)&from, &length);
  }
}
