#!/usr/bin/env python3
"""The log's memory with its consumer stalled: pellow-cli listen with its output into a pipe that
nobody reads, under a loopback flood as fast as udp_flood sends it, for 2049-byte and for 64-byte
datagrams; the most resident memory seen (sampled every 100 ms) beside the bound it must stay
under, the log's memory bound (LOGMB, 512 MB by default) and 128 MB, and the summary's counts.

Usage: log_memory_bench.py <folder of pellow-cli and udp_flood> [seconds] [rate]
"""

import os
import re
import socket
import subprocess
import sys
import time


def resident_mb(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return 0.0


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run(folder, size, seconds, rate):
    port = free_port()
    read_end, write_end = os.pipe()  # never read: the output stalls once the pipe is full
    listener = subprocess.Popen(
        [os.path.join(folder, "pellow-cli"), "listen", "--port", str(port), "--timeout",
         f"{seconds + 2}s"], stdout=write_end, stderr=subprocess.PIPE)
    os.close(write_end)
    time.sleep(0.5)
    flood = subprocess.Popen([os.path.join(folder, "udp_flood"), str(port), str(rate),
                              str(seconds), str(size)], stdout=subprocess.PIPE)
    most = 0.0
    deadline = time.monotonic() + seconds + 10
    while listener.poll() is None and time.monotonic() < deadline:
        most = max(most, resident_mb(listener.pid))
        time.sleep(0.1)
    # On a loaded machine the sender may take well beyond its time to send its count.
    try:
        sent = flood.communicate(timeout=seconds + 60)[0].decode().strip()
    except subprocess.TimeoutExpired:
        flood.kill()
        flood.communicate(timeout=30)
        sent = "stopped before it had sent all"
    os.close(read_end)  # the listener may now end
    err = listener.communicate(timeout=30)[1].decode()
    summary = [line for line in err.splitlines() if line.startswith("received")]
    return most, sent, summary[-1] if summary else err.strip()[-200:]


def main():
    folder = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20
    rate = int(sys.argv[3]) if len(sys.argv) > 3 else 1_000_000
    bound = 512 + 128
    print(f"pellow-cli listen, output into a pipe nobody reads, {seconds:.0f} s of flood, "
          f"bound {bound} MB resident")
    for size in (2049, 64):
        most, sent, summary = run(folder, size, seconds, rate)
        verdict = "within" if most <= bound else "OVER"
        print(f"{size:5d} bytes: most resident {most:7.1f} MB ({verdict}); sender: {sent}; "
              f"{summary}")


if __name__ == "__main__":
    main()
