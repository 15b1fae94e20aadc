#!/usr/bin/env python3
"""pellow-cli's traffic of the operator's making, through the real executable on loopback: send at
a bitrate (the mean rate measured by a receiver from the kernel's receive times; the rates
themselves are pacing_check.py's); a saved packet of PK.dat with its macros and schedule; the
answers of a closed port told once with their count (exit 3). The replay of capture files is
replay_check.py's. Every wait is bounded.

Usage: traffic_check.py <path of pellow-cli>
"""

import os
import socket
import sys
import tempfile

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from cli_process import run  # noqa: E402
from pellow_session import Checks  # noqa: E402
from stamped_receiver import StampedReceiver as Receiver  # noqa: E402

check = Checks()
CLI = sys.argv[1]


def mean_rate(got):
    if len(got) < 2:
        return 0
    return (len(got) - 1) / (got[-1][0] - got[0][0])


def sending_at_a_rate():
    # The count and mean rate at 100 to 100,000 a second are measured by pacing_check.py, with
    # a receiver in a network namespace of its own that reads while the sender sends.

    # A bitrate of payload: 80 kbit/s of 100-byte datagrams is 100 a second.
    receiver = Receiver()
    code, _, err = run(CLI, "send", "127.0.0.1", str(receiver.port), "y" * 100,
                       "--bitrate", "80k", "--repeat", "30")
    got = receiver.drain()
    receiver.close()
    check(code == 0 and len(got) == 30, f"--bitrate: exit {code}, {len(got)} came")
    check(abs(mean_rate(got) - 100) <= 5, f"--bitrate 80k of 100 bytes: {mean_rate(got):.1f}/s")

    # The usage errors: a rate with an interval, a bitrate without a payload, both rates.
    for arguments, what in ((["x", "--rate", "10", "--interval", "1s"], "--interval"),
                            (["x", "--rate", "10", "--bitrate", "1M"], "not both"),
                            (["--hex", "", "--bitrate", "1M"], "no bits"),
                            (["x", "--rate", "fast"], "above 0")):
        code, _, err = run(CLI, "send", "127.0.0.1", "9", *arguments)
        check(code == 2 and any(what.encode() in line for line in err),
              f"send {' '.join(arguments)}: exit {code}, {err}")
    code, _, err = run(CLI, "send", "127.0.0.1", "9", "x", "--ra", "5")
    check(code == 2 and any(b"'--raw' '--rate'" in line for line in err),
          f"--ra names its candidates: {err}")


def port_unreachable():
    # A closed port answers every datagram; each is told once with its count, the repeats all go,
    # and the exit status is 3, over --wait's 1.
    for host, family in (("127.0.0.1", socket.AF_INET), ("::1", socket.AF_INET6)):
        closed = socket.socket(family, socket.SOCK_DGRAM)
        closed.bind((host, 0))
        port = closed.getsockname()[1]
        closed.close()
        shown = f"[{host}]:{port}" if ":" in host else f"{host}:{port}"
        code, _, err = run(CLI, "send", host, str(port), "knock", "--repeat", "3",
                           "--interval", "50ms", "--wait", "200ms")
        check(code == 3, f"send to a closed port {shown}: exit {code}")
        check(f"{shown}: port unreachable (3 times)".encode() in err,
              f"the answers told once with their count: {err}")
        check(any(line.startswith(b"sent 3 datagrams") for line in err),
              f"the remaining repeats still sent: {err}")
        code, _, err = run(CLI, "send", host, str(port), "knock", "--rate", "200", "--repeat", "20")
        check(code == 3 and any(b": port unreachable (" in line for line in err),
              f"at a rate, the closed port told: exit {code}, {err}")


def saved_packets(folder):
    receiver = Receiver()
    with open(os.path.join(folder, "PK.dat"), "wb") as f:
        f.write(b"NAME\tTick\r\n"
                b"TO\t127.0.0.1:" + str(receiver.port).encode() + b"\r\n"
                b"DATA\tn={seq}\\r\\n{{\r\nMACROS\r\nREPEAT\t 20 \r\nCOUNT\t 4 \r\n"
                b"NAME\tBytes\r\nDATA\t48 69\r\nHEX\r\n")
    code, _, err = run(CLI, "send", "--packet", "tick", "--folder", folder)
    got = [payload for _, payload in receiver.drain()]
    check(code == 0, f"--packet: exit {code}, {err}")
    check(got == [b"n=%d\r\n{" % n for n in range(1, 5)],
          f"the packet's COUNT and macros, {{seq}} from 1: {got}")
    # HOST PORT override its To; --repeat overrides its COUNT.
    other = Receiver()
    code, _, err = run(CLI, "send", "--packet", "Tick", "--folder", folder, "127.0.0.1",
                       str(other.port), "--repeat", "2", "--interval", "10ms")
    got = [payload for _, payload in other.drain()]
    check(code == 0 and got == [b"n=1\r\n{", b"n=2\r\n{"], f"HOST PORT and --repeat: {got}")
    other.close()
    code, _, err = run(CLI, "send", "--packet", "BYTES", "--folder", folder, "127.0.0.1",
                       str(receiver.port))
    got = [payload for _, payload in receiver.drain()]
    check(code == 0 and got == [b"Hi"], f"a hex packet: {got}")
    code, _, err = run(CLI, "send", "--packet", "none", "--folder", folder)
    check(code == 2 and any(b"no packet named 'none'" in line for line in err), f"{err}")
    code, _, err = run(CLI, "send", "--packet", "Bytes", "--folder", folder)
    check(code == 2 and any(b"give HOST and PORT" in line for line in err), f"{err}")
    receiver.close()


with tempfile.TemporaryDirectory(prefix="pellow-traffic-") as folder:
    sending_at_a_rate()
    port_unreachable()
    saved_packets(folder)
sys.exit(check.verdict())
