// A flood of distinct probes for the echo benchmarks (link_echo_bench.py):
// `probe_flood <port> <rate> <seconds> [senders]` sends `rate` 64-byte datagrams a second to
// 127.0.0.1:<port> from one socket, each with a sequence number of its own (an echo's loop
// guard sees no datagram twice), reads the echoes that come back on a thread of its own, and
// prints "sent N echoed M in T s". Sends go in sendmmsg bursts of up to 64, paced so that
// datagram k leaves at k/rate, shared among `senders` threads (1 unless told: one thread on
// loopback sends about 250,000 a second, as each send carries its datagram to the receiver's
// queue); the socket's receive buffer is made large (forced where the process may), so that
// echoes are counted, not dropped, while the flood lasts.

#define _GNU_SOURCE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#define BURST 64
#define SIZE 64

static int fd = -1;
static atomic_int stopping;
static atomic_ullong echoed;
static atomic_ullong sentAll;
static struct sockaddr_in to;
static double rate;
static double seconds;
static double start;
static int senders = 1;

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void* Receive(void* unused) {
  (void)unused;
  static char data[BURST][SIZE];
  struct mmsghdr headers[BURST];
  struct iovec vectors[BURST];
  while (!atomic_load(&stopping)) {
    struct pollfd watched = {fd, POLLIN, 0};
    if (poll(&watched, 1, 20) <= 0) continue;
    for (;;) {
      for (int i = 0; i < BURST; ++i) {
        vectors[i].iov_base = data[i];
        vectors[i].iov_len = SIZE;
        memset(&headers[i], 0, sizeof headers[i]);
        headers[i].msg_hdr.msg_iov = &vectors[i];
        headers[i].msg_hdr.msg_iovlen = 1;
      }
      const int n = recvmmsg(fd, headers, BURST, MSG_DONTWAIT, NULL);
      if (n <= 0) break;
      atomic_fetch_add(&echoed, (unsigned long long)n);
    }
  }
  return NULL;
}

// Sender `index` of `senders` sends every senders-th datagram of the schedule.
static void* Send(void* arg) {
  const unsigned long long index = (unsigned long long)(intptr_t)arg;
  const double share = rate / senders;
  char payloads[BURST][SIZE];
  struct mmsghdr headers[BURST];
  struct iovec vectors[BURST];
  memset(payloads, 'p', sizeof payloads);
  unsigned long long sent = 0;
  double elapsed = 0;
  while ((elapsed = Now() - start) < seconds) {
    const unsigned long long due = (unsigned long long)(share * elapsed);
    if (sent >= due) {
      const struct timespec pause = {0, 20000};
      nanosleep(&pause, NULL);
      continue;
    }
    int burst = (int)(due - sent < BURST ? due - sent : BURST);
    for (int i = 0; i < burst; ++i) {
      const unsigned long long sequence = (sent + (unsigned long long)i) * senders + index;
      memcpy(payloads[i], &sequence, sizeof sequence);
      vectors[i].iov_base = payloads[i];
      vectors[i].iov_len = SIZE;
      memset(&headers[i], 0, sizeof headers[i]);
      headers[i].msg_hdr.msg_name = &to;
      headers[i].msg_hdr.msg_namelen = sizeof to;
      headers[i].msg_hdr.msg_iov = &vectors[i];
      headers[i].msg_hdr.msg_iovlen = 1;
    }
    const int n = sendmmsg(fd, headers, (unsigned)burst, 0);
    if (n > 0) sent += (unsigned long long)n;
  }
  atomic_fetch_add(&sentAll, sent);
  return NULL;
}

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    fprintf(stderr, "usage: probe_flood <port> <rate> <seconds> [senders]\n");
    return 2;
  }
  const int port = atoi(argv[1]);
  rate = strtod(argv[2], NULL);
  seconds = strtod(argv[3], NULL);
  if (argc == 5) senders = atoi(argv[4]);
  if (senders < 1 || senders > 64) senders = 1;
  fd = socket(AF_INET, SOCK_DGRAM, 0);
  int buffer = 64 << 20;
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0) {
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  }
  struct sockaddr_in self = {0};
  self.sin_family = AF_INET;
  self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, (struct sockaddr*)&self, sizeof self) != 0) {
    perror("bind");
    return 1;
  }
  to = self;
  to.sin_port = htons((uint16_t)port);
  pthread_t reader;
  pthread_create(&reader, NULL, Receive, NULL);
  start = Now();

  pthread_t threads[64];
  for (int i = 0; i < senders; ++i) pthread_create(&threads[i], NULL, Send, (void*)(intptr_t)i);
  for (int i = 0; i < senders; ++i) pthread_join(threads[i], NULL);
  const double elapsed = Now() - start;
  // The last echoes are on their way.
  const struct timespec settle = {0, 300000000};
  nanosleep(&settle, NULL);
  atomic_store(&stopping, 1);
  pthread_join(reader, NULL);
  printf("sent %llu echoed %llu in %.3f s\n", atomic_load(&sentAll), atomic_load(&echoed),
         elapsed);
  close(fd);
  return 0;
}
