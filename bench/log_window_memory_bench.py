#!/usr/bin/env python3
"""The log's memory in the window with its consumer stalled: the real program, capture all on,
Rows Kept at 10,000,000 and Memory Kept at its default (LOGMB 512), the log window open, on a
virtual X server of its own. The X server is then stopped (SIGSTOP), so the program's GUI thread
blocks on its connection and drains nothing, and a loopback flood as fast as udp_flood sends it
comes for the time given, of 2049-byte and then of 64-byte datagrams (a fresh copy each). The
most resident memory (sampled every 50 ms, and the kernel's own high-water mark) is printed
beside the bound it must stay under: LOGMB + 128 MB. A second variant first fills the log to
its memory bound with the X server running, so the stall meets a full log.

Then the memory a kept row costs when every datagram comes from a peer of its own: 1,000,000
datagrams of 64 bytes from 1,000,000 distinct addresses and ports (sent through a raw socket
from 127.0.0.0/8, so this part needs root), the X server running; the growth of resident
memory over the rows kept, beside the bound payload + 64 bytes.

Usage: log_window_memory_bench.py <folder of pellow and udp_flood> [seconds] [rate] [peers]
                                  [stalled|peers]   (both when not told)
For figures of its own the script takes a network namespace of its own when run as root, so the
kernel's count of datagrams dropped for a full receive buffer (RcvbufErrors) is the program's.
"""

import os
import signal
import socket
import struct
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
from pellow_session import (Copies, XServer, crlf_lines, open_by_keys,  # noqa: E402
                            wait_for_window)

LOG_MB = 512
BOUND_MB = LOG_MB + 128
ROWS = 10_000_000


def status_mb(pid, key):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(key + ":"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return 0.0


def receive_buffer_errors():
    with open("/proc/net/snmp") as f:
        rows = [line.split() for line in f if line.startswith("Udp:")]
    return int(rows[1][rows[0].index("RcvbufErrors")])


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Copy:
    """One copy of the program as a server on a free port, capture all on, 10,000,000 rows kept,
    with its log window open on an X server of its own."""

    def __init__(self, folder):
        self.folder = folder

    def __enter__(self):
        self.x = XServer(seconds=30)
        self.x.__enter__()
        self.copies = Copies(os.path.join(self.folder, "pellow"), "pellow-log-memory-")
        self.copies.__enter__()
        self.port = free_port()
        files = {
            "SD.dat": crlf_lines([b"UDPENABLED", b"UDPSERVER", b"PORT\t %d " % self.port,
                                  b"TXINTERVAL\t 50 "]),
            "EX.dat": crlf_lines([b"CAPTUREALL", b"LOGROWS\t %d " % ROWS]),
        }
        self.process = self.copies.start(files=files)
        main_window = wait_for_window("Pellow Server", self.process, seconds=30)
        if main_window is None:
            raise RuntimeError("the program did not start")
        if open_by_keys(main_window, "Pellow Log", "alt+l", process=self.process) is None:
            raise RuntimeError("the log window did not open")
        time.sleep(1)
        return self

    def resident(self):
        return status_mb(self.process.pid, "VmRSS")

    def high_water(self):
        return status_mb(self.process.pid, "VmHWM")

    def stop_x(self):
        os.kill(self.x._server.process.pid, signal.SIGSTOP)

    def continue_x(self):
        os.kill(self.x._server.process.pid, signal.SIGCONT)

    def __exit__(self, *_):
        self.continue_x()
        self.copies.__exit__()
        self.x.__exit__()
        return False


def flood(folder, port, rate, seconds, size):
    return subprocess.Popen([os.path.join(folder, "udp_flood"), str(port), str(rate),
                             str(seconds), str(size)], stdout=subprocess.PIPE, text=True)


def sample_while(copy, sender, most=0.0):
    """The most resident memory of the copy while the sender runs, sampled every 50 ms."""
    while sender.poll() is None and copy.process.poll() is None:
        most = max(most, copy.resident())
        time.sleep(0.05)
    return max(most, copy.resident())


def stalled(folder, size, seconds, rate, fill_first):
    with Copy(folder) as copy:
        start_mb = copy.resident()
        filled_mb = None
        if fill_first:
            # With the window drawing, the log takes rows until its memory bound binds: three times
            # the datagrams that fill it (udp_flood sends them all, however long that takes).
            fill_rows = LOG_MB * 2**20 / (min(size, 2048) + 40)
            sender = flood(folder, copy.port, rate, 3 * fill_rows / rate, size)
            filled_mb = sample_while(copy, sender)
            sender.communicate(timeout=fill_rows / rate * 3 + 120)
            time.sleep(1)
        errors_before = receive_buffer_errors()
        copy.stop_x()
        time.sleep(0.5)
        sender = flood(folder, copy.port, rate, seconds, size)
        most = sample_while(copy, sender)
        sent = sender.communicate(timeout=seconds + 120)[0].strip()
        # A second after the flood: the reader has read all it will.
        end = time.monotonic() + 1
        while time.monotonic() < end:
            most = max(most, copy.resident())
            time.sleep(0.05)
        errors = receive_buffer_errors() - errors_before
        alive = copy.process.poll() is None
        return start_mb, filled_mb, most, copy.high_water(), sent, errors, alive


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack(f"!{len(data) // 2}H", data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def distinct_peers(folder, peers, rate, steps=4):
    """Resident memory as `peers` datagrams of 64 bytes come, each from an address and port of
    its own: at the start and after each of `steps` equal shares, once the window has taken
    them in. Also the kernel's count of datagrams dropped on the way."""
    raw = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
    payload = b"p" * 64
    with Copy(folder) as copy:
        time.sleep(2)
        points = [(0, copy.resident())]
        errors_before = receive_buffer_errors()
        start = time.monotonic()
        destination = socket.inet_aton("127.0.0.1")
        for step in range(steps):
            first, end = peers * step // steps, peers * (step + 1) // steps
            paced_from, paced_start = first, time.monotonic()
            for n in range(first, end):
                # 16 hosts of 127.0.0.0/8 (127.1.0.1 to 127.1.0.16), every port from 1024 up.
                source = socket.inet_aton(f"127.1.0.{n % 16 + 1}")
                port = 1024 + n // 16
                udp = struct.pack("!HHHH", port, copy.port, 8 + len(payload), 0)
                header = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp) + len(payload), 0,
                                     0, 64, socket.IPPROTO_UDP, 0, source, destination)
                raw.sendto(header + udp + payload, ("127.0.0.1", 0))
                if n % 1000 == 999:
                    # Paced, so the window's thread keeps up and nothing is lost on the way.
                    ahead = (n + 1 - paced_from) / rate - (time.monotonic() - paced_start)
                    if ahead > 0:
                        time.sleep(ahead)
            time.sleep(3)  # the window takes in what is waiting
            points.append((end, copy.resident()))
        sent_seconds = time.monotonic() - start
        errors = receive_buffer_errors() - errors_before
        alive = copy.process.poll() is None
    raw.close()
    return points, errors, sent_seconds, alive


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    if os.geteuid() == 0 and not os.environ.get("PELLOW_BENCH_NETNS"):
        # A network of its own, its loopback switched on: only the program's drops count there.
        script = os.path.abspath(__file__)
        command = "ip link set lo up && exec python3 " + " ".join(
            [script] + [f"'{a}'" for a in sys.argv[1:]])
        return subprocess.call(["unshare", "--net", "sh", "-c", command],
                               env=dict(os.environ, PELLOW_BENCH_NETNS="1"))
    folder = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20
    rate = int(sys.argv[3]) if len(sys.argv) > 3 else 1_000_000
    peers = int(sys.argv[4]) if len(sys.argv) > 4 else 1_000_000
    parts = sys.argv[5:] or ["stalled", "peers"]
    if "stalled" in parts:
        print_stalled(folder, seconds, rate)
    if "peers" in parts:
        print_peers(folder, peers)
    return 0


def print_stalled(folder, seconds, rate):
    print(f"pellow with capture all and the log window open (Rows Kept {ROWS:,}, Memory Kept "
          f"{LOG_MB} MB), its X server stopped, {seconds:.0f} s of flood at up to {rate:,}/s; "
          f"bound {BOUND_MB} MB resident")
    for fill_first in (False, True):
        for size in (2049, 64):
            start_mb, filled_mb, most, peak, sent, errors, alive = stalled(
                folder, size, seconds, rate, fill_first)
            verdict = "within" if max(most, peak) <= BOUND_MB and alive else "OVER"
            first = (f"log filled first (most {filled_mb:.1f} MB then), " if fill_first
                     else "")
            print(f"{size:5d} bytes: {first}at start {start_mb:.1f} MB, most resident "
                  f"{most:.1f} MB, high-water {peak:.1f} MB ({verdict}"
                  f"{'' if alive else ', the program ended'}); sender: {sent}; "
                  f"dropped by the system (RcvbufErrors): {errors:,}", flush=True)


def print_peers(folder, peers):
    if os.geteuid() != 0:
        print("distinct peers: skipped (the raw socket needs root)")
        return
    points, errors, sent_seconds, alive = distinct_peers(folder, peers, 100_000)
    print(f"{peers:,} datagrams of 64 bytes from as many peers in {sent_seconds:.1f} s "
          f"({errors:,} dropped by the system{'' if alive else ', the program ended'}):")
    base = points[0][1]
    for (rows, mb), (last_rows, last_mb) in zip(points[1:], points):
        print(f"  {rows:9,} rows: resident {mb:6.1f} MB, {(mb - base) * 2**20 / rows:6.1f} bytes "
              f"a row since the start, {(mb - last_mb) * 2**20 / (rows - last_rows):6.1f} a row "
              f"since {last_rows:,}")
    # The rows past the first share: what a further row costs once the per-peer figures are at
    # their bound (their first 100,000 peers) and every structure has been built.
    (first_rows, first_mb), (rows, mb) = points[1], points[-1]
    per_row = (mb - first_mb) * 2**20 / (rows - first_rows)
    verdict = "within" if per_row <= 64 + 64 and alive else "OVER"
    print(f"  a further row: {per_row:.1f} bytes = payload + {per_row - 64:.1f} "
          f"(bound payload + 64: {verdict}); all rows: payload + "
          f"{(mb - base) * 2**20 / rows - 64:.1f}")


if __name__ == "__main__":
    sys.exit(main())
