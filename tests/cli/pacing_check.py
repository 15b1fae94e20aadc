#!/usr/bin/env python3
"""pellow-cli send --rate measured by a receiver in a network namespace of this script's own (its
name carries the process id, so copies of the suite running at once never meet): every datagram
there, in order where they are numbered, and the mean rate from the receiver's first arrival to
its last (the kernel's receive times) within 5 % of the rate asked, from 100 to 100,000 a second.
A loaded two-core machine keeps these bounds: a late send is caught up in a batch and never moves
the schedule. Without root (or namespaces) the same runs on this host's loopback. Every wait is
bounded.

Usage: pacing_check.py <path of pellow-cli>
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from cli_process import CliProcess, run  # noqa: E402
from pellow_session import Checks  # noqa: E402

check = Checks()
CLI = sys.argv[1]

# The receiver, a process of its own inside the namespace: it reads while the sender sends (a
# 64 MiB buffer between them), prints its port once bound, then one line: the count, the first
# and last receive times, and whether numbered datagrams ("n<seq> ...") came in order from 1.
RECEIVER = r"""
import select, socket, struct, sys, time
expected = int(sys.argv[1])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
try:
    s.setsockopt(socket.SOL_SOCKET, 33, 64 << 20)  # SO_RCVBUFFORCE, as root
except OSError:
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 64 << 20)
s.setsockopt(socket.SOL_SOCKET, 35, 1)  # SO_TIMESTAMPNS
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1], flush=True)
count, first, last, in_order = 0, None, None, True
end = time.monotonic() + 60
while count < expected and time.monotonic() < end:
    if not select.select([s], [], [], 5 if count else 30)[0]:
        break
    payload, ancillary, _, _ = s.recvmsg(2048, 256)
    stamp = None
    for level, kind, data in ancillary:
        if level == socket.SOL_SOCKET and kind == 35:
            seconds, nanoseconds = struct.unpack("qq", data[:16])
            stamp = seconds + nanoseconds / 1e9
    count += 1
    first = stamp if first is None else first
    last = stamp
    if payload.startswith(b"n") and payload.split(b" ")[0] != b"n%d" % count:
        in_order = False
print(count, first or 0, last or 0, int(in_order), flush=True)
"""


class Network:
    """Where the sender and its receiver run: a namespace of this script's own with its loopback
    up, or (without one) this host."""

    def __init__(self):
        self.name = None
        if os.geteuid() != 0 or shutil.which("ip") is None:
            return
        name = f"pellow-{os.getpid()}-pacing"
        made = subprocess.run(["timeout", "20", "ip", "netns", "add", name],
                              stderr=subprocess.DEVNULL).returncode == 0
        if made:
            self.name = name
            made = subprocess.run(["timeout", "20", "ip", "netns", "exec", name, "ip", "link",
                                   "set", "lo", "up"]).returncode == 0
        if not made:
            self.remove()

    def command(self, *arguments):
        return (["ip", "netns", "exec", self.name] if self.name else []) + list(arguments)

    def remove(self):
        if self.name:
            subprocess.run(["timeout", "20", "ip", "netns", "delete", self.name],
                           stderr=subprocess.DEVNULL)
            self.name = None


def paced(network, rate, expected, arguments):
    """Sends at the rate to a receiver of the network; (exit, stderr, count, mean rate, order)."""
    with CliProcess(*network.command(sys.executable, "-c", RECEIVER, str(expected))) as receiver:
        port = receiver.wait_for(receiver.out, lambda line: line.strip().isdigit(), seconds=30)
        if port is None:
            return None, receiver.err, 0, 0, False
        code, _, err = run(*network.command(CLI, "send", "127.0.0.1", port.decode(), *arguments,
                                            "--rate", str(rate)), seconds=60)
        receiver.finish(90)
        words = receiver.out[-1].split() if len(receiver.out) > 1 else [b"0", b"0", b"0", b"0"]
        count, first, last, in_order = int(words[0]), float(words[1]), float(words[2]), words[3]
        mean = (count - 1) / (last - first) if count > 1 and last > first else 0
        return code, err, count, mean, in_order == b"1"


def main():
    network = Network()
    where = f"the namespace {network.name}" if network.name else "this host's loopback"
    print(f"pacing measured in {where}", flush=True)
    folder = tempfile.mkdtemp(prefix="pellow-pacing-")
    try:
        # A numbered packet: {seq} in a saved packet, padded to 64 bytes.
        with open(os.path.join(folder, "PK.dat"), "wb") as f:
            f.write(b"NAME\tNumbered\r\nDATA\tn{seq} " + b"x" * 56 + b"\r\nMACROS\r\n")
        numbered = ["--packet", "Numbered", "--folder", folder]
        for rate, expected, arguments in (
                (100, 50, ["x" * 20, "--repeat", "50"]),
                (2000, 2000, numbered + ["--repeat", "2000"]),
                (20000, 10000, ["x" * 64, "--duration", "0.5s"]),
                (100000, 50000, numbered + ["--repeat", "50000"]),
                (100000, 50000, ["x" * 64, "--repeat", "50000"])):
            what = f"--rate {rate}{' numbered' if arguments == numbered else ''}"
            code, err, count, mean, in_order = paced(network, rate, expected, arguments)
            check(code == 0, f"{what}: exit {code}, {err}")
            check(any(line.startswith(f"sent {expected} datagrams".encode()) for line in err),
                  f"{what}: the summary counts {expected}: {err}")
            check(count == expected, f"{what}: {count} of {expected} came")
            check(abs(mean - rate) <= rate * 0.05, f"{what}: the receiver's mean rate {mean:.1f}/s")
            if numbered[0] in arguments:
                check(in_order, f"{what}: every datagram came in order, numbered from 1")
    finally:
        network.remove()
        shutil.rmtree(folder, ignore_errors=True)
    sys.exit(check.verdict())


main()
