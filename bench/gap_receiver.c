/* The receiver of the traffic benchmark: reads datagrams on 127.0.0.1:PORT (or ADDRESS:PORT, an
 * IPv4 address of a namespace's own interface) with the kernel's
 * receive time (SO_TIMESTAMPNS) until none came for QUIET ms (or LIMIT of them), and prints one
 * line: the count, the mean rate from the first to the last, and the gaps between consecutive
 * arrivals (p50, p99, max, in microseconds); with EXPECTED (a file of gaps in microseconds, one a
 * line) also the error of each gap against it (p50, p99 of the absolute error); and how many the
 * socket dropped for want of room (its receive buffer is 64 MiB: none should be).
 *
 * Usage: gap_receiver [ADDRESS:]PORT QUIET_MS LIMIT [EXPECTED] (prints "ready" on stderr once
 * bound) */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>

static int compare(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

static double percentile(double* values, long n, double p) {
  if (n == 0) return 0;
  qsort(values, (size_t)n, sizeof *values, compare);
  long at = (long)(p * (double)(n - 1) + 0.5);
  return values[at];
}

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const char* colon = strrchr(argv[1], ':');
  const int port = atoi(colon ? colon + 1 : argv[1]), quiet = atoi(argv[2]);
  const long limit = atol(argv[3]);
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  int on = 1, size = 64 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
  setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  struct sockaddr_in address = {.sin_family = AF_INET, .sin_port = htons((unsigned short)port)};
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (colon) {
    char host[64] = {0};
    const size_t length = (size_t)(colon - argv[1]);
    if (length >= sizeof host) return 2;
    memcpy(host, argv[1], length);
    if (inet_pton(AF_INET, host, &address.sin_addr) != 1) return 2;
  }
  if (bind(fd, (struct sockaddr*)&address, sizeof address) != 0) return 3;
  fprintf(stderr, "ready\n");
  double* times = malloc(sizeof(double) * (size_t)limit);
  long n = 0;
  /* Read in batches (recvmmsg), waiting in poll only when the queue is empty: a reader that
   * costs a system call or two a datagram falls behind half a million a second, and its drops
   * would be taken for the sender's shortfall. What the socket dropped all the same is counted
   * (SO_RXQ_OVFL) and printed. */
  enum { kBatch = 256, kRoom = 2048 };
  static char buffers[kBatch][kRoom];
  static char controls[kBatch][256];
  struct iovec vectors[kBatch];
  struct mmsghdr messages[kBatch];
  unsigned dropped = 0;
  setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
  while (n < limit) {
    for (int i = 0; i < kBatch; ++i) {
      vectors[i] = (struct iovec){buffers[i], kRoom};
      memset(&messages[i], 0, sizeof messages[i]);
      messages[i].msg_hdr.msg_iov = &vectors[i];
      messages[i].msg_hdr.msg_iovlen = 1;
      messages[i].msg_hdr.msg_control = controls[i];
      messages[i].msg_hdr.msg_controllen = sizeof controls[i];
    }
    const long room = limit - n < kBatch ? limit - n : kBatch;
    const int got = recvmmsg(fd, messages, (unsigned)room, MSG_DONTWAIT, NULL);
    if (got <= 0) {
      struct pollfd watched = {fd, POLLIN, 0};
      if (poll(&watched, 1, n == 0 ? 60000 : quiet) <= 0) break;
      continue;
    }
    for (int i = 0; i < got; ++i) {
      struct timespec stamp = {0, 0};
      struct msghdr* message = &messages[i].msg_hdr;
      for (struct cmsghdr* c = CMSG_FIRSTHDR(message); c; c = CMSG_NXTHDR(message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_TIMESTAMPNS)
          memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL)
          memcpy(&dropped, CMSG_DATA(c), sizeof dropped);
      }
      times[n++] = (double)stamp.tv_sec + (double)stamp.tv_nsec / 1e9;
    }
  }
  double* gaps = malloc(sizeof(double) * (size_t)(n > 1 ? n - 1 : 1));
  for (long i = 1; i < n; ++i) gaps[i - 1] = (times[i] - times[i - 1]) * 1e6;
  const double rate = n > 1 ? (double)(n - 1) / (times[n - 1] - times[0]) : 0;
  double* errors = NULL;
  long compared = 0;
  if (argc > 4 && n > 1) {
    FILE* expected = fopen(argv[4], "r");
    errors = malloc(sizeof(double) * (size_t)(n - 1));
    double want;
    while (expected && compared < n - 1 && fscanf(expected, "%lf", &want) == 1) {
      const double error = gaps[compared] - want;
      errors[compared++] = error < 0 ? -error : error;
    }
    if (expected) fclose(expected);
  }
  double* sorted = malloc(sizeof(double) * (size_t)(n > 1 ? n - 1 : 1));
  memcpy(sorted, gaps, sizeof(double) * (size_t)(n > 1 ? n - 1 : 0));
  const double p50 = percentile(sorted, n - 1, 0.5), p99 = percentile(sorted, n - 1, 0.99);
  const double max = n > 1 ? sorted[n - 2] : 0;
  printf("count %ld rate %.1f gap_p50_us %.1f gap_p99_us %.1f gap_max_us %.1f dropped %u", n, rate,
         p50, p99, max, dropped);
  if (errors) {
    printf(" error_p50_us %.1f error_p99_us %.1f", percentile(errors, compared, 0.5),
           percentile(errors, compared, 0.99));
  }
  printf("\n");
  return 0;
}
