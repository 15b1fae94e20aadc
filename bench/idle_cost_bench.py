#!/usr/bin/env python3
"""The program's idle cost against its floor, measured side by side: a server copy at TxInterval
1 ms with no traffic, on a virtual X server of its own (as a desktop runs it), beside idle_floor,
a bare C loop doing the same work (a 1 ms timerfd and one non-blocking receive per tick). Both run
at once through the same rounds, so that the machine's load weighs on both alike. CPU time is
read from the scheduler (/proc/<pid>/task/*/schedstat, every thread, in nanoseconds).

Usage: idle_cost_bench.py <path of the program file> <path of idle_floor> [rounds] [seconds]
"""

import os
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
from pellow_session import Copies, XServer, crlf_lines, free_port, stop, wait_for_window  # noqa: E402


def cpu_ns(pid):
    """CPU time of every thread of the process so far."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return total


def main():
    program, floor = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 5.0
    with XServer(), Copies(program, "pellow-idle-") as copies:
        port = free_port()
        pellow = copies.start(files={"SD.dat": crlf_lines([b"UDPENABLED", b"UDPSERVER",
                                                           b"PORT\t %d " % port,
                                                           b"TXINTERVAL\t 1 "])})
        if wait_for_window("Pellow Server", pellow) is None:
            print("the program did not start as a server")
            return 1
        bare = subprocess.Popen([floor, str(free_port()), "1"])
        try:
            time.sleep(2.0)  # past the start-up work of both
            ratios = []
            print(f"{'round':>5} {'pellow':>9} {'floor':>9} {'ratio':>6}")
            for number in range(1, rounds + 1):
                before = (cpu_ns(pellow.pid), cpu_ns(bare.pid), time.monotonic_ns())
                time.sleep(seconds)
                after = (cpu_ns(pellow.pid), cpu_ns(bare.pid), time.monotonic_ns())
                wall = after[2] - before[2]
                mine = 100.0 * (after[0] - before[0]) / wall
                base = 100.0 * (after[1] - before[1]) / wall
                ratios.append(mine / base)
                print(f"{number:>5} {mine:8.2f}% {base:8.2f}% {mine / base:6.2f}")
            print(f"idle cost at 1 ms: {statistics.median(ratios):.2f}x the floor (median of"
                  f" {rounds} rounds of {seconds:g} s; lowest {min(ratios):.2f},"
                  f" highest {max(ratios):.2f})")
        finally:
            stop(bare)
    return 0


if __name__ == "__main__":
    sys.exit(main())
