// The floor of the capture path: a bare loop of batched blocking reads (recvmmsg, 64 datagrams of
// up to 2048 bytes a call) on a UDP socket with the receive buffer capture all asks for (64 MiB,
// forced when allowed), counting what it reads and doing nothing else. floors_bench.py floods it
// beside the program and compares their lossless rates and CPU per datagram.
//
// Usage: recvmmsg_floor <port>   (on 127.0.0.1). Prints "listening" once bound, and on SIGTERM
// "received <N> datagrams".

#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

enum { kBatch = 64, kLargest = 2048 };

static volatile sig_atomic_t stopping = 0;
static void Stop(int signal) {
  (void)signal;
  stopping = 1;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: recvmmsg_floor <port>\n");
    return 2;
  }
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int wanted = 64 << 20;
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof wanted) != 0) {
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted);
  }
  struct sockaddr_in local;
  memset(&local, 0, sizeof local);
  local.sin_family = AF_INET;
  local.sin_port = htons((unsigned short)atoi(argv[1]));
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, (struct sockaddr*)&local, sizeof local) != 0) {
    perror("bind");
    return 1;
  }
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = Stop;  // no SA_RESTART: the blocking read returns EINTR
  sigaction(SIGTERM, &action, NULL);
  sigaction(SIGINT, &action, NULL);
  printf("listening\n");
  fflush(stdout);

  static char buffers[kBatch][kLargest];
  struct mmsghdr messages[kBatch];
  struct iovec pieces[kBatch];
  struct sockaddr_in peers[kBatch];
  for (int i = 0; i < kBatch; ++i) {
    pieces[i].iov_base = buffers[i];
    pieces[i].iov_len = kLargest;
  }
  unsigned long long received = 0;
  while (!stopping) {
    for (int i = 0; i < kBatch; ++i) {
      memset(&messages[i].msg_hdr, 0, sizeof messages[i].msg_hdr);
      messages[i].msg_hdr.msg_iov = &pieces[i];
      messages[i].msg_hdr.msg_iovlen = 1;
      messages[i].msg_hdr.msg_name = &peers[i];
      messages[i].msg_hdr.msg_namelen = sizeof peers[i];
    }
    const int got = recvmmsg(fd, messages, kBatch, MSG_WAITFORONE, NULL);
    if (got > 0) received += (unsigned long long)got;
    if (got < 0 && errno != EINTR) break;
  }
  printf("received %llu datagrams\n", received);
  return 0;
}
