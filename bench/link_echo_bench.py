#!/usr/bin/env python3
"""The link test's figures side by side in one run:

  accuracy      linktest_bench's median and p99 round trip at 1,000 probes/s beside a C ping-pong
  rate, C       the highest probe rate with 0 % loss against linktest_bench's C echo loop
  rate, Pellow  the same ladder against a copy of the program in echo role with capture all (a
                server on 127.0.0.1 with ECHO and CAPTUREALL in EX.dat, its window on an X server
                of the script's own), while keys go to that copy the whole time: Esc closes its
                link test window, Alt+K then T opens it again. Each answer is the time from the
                key's press to the window's going or showing, as xdotool sees it (so a few
                milliseconds of xdotool's own are in every figure). Goal: within 150 ms.

Usage: link_echo_bench.py <build/bin folder> [seconds per figure, default 5]
"""

import os
import statistics
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
from pellow_session import (Copies, XServer, focus, free_port, wait_for_window,  # noqa: E402
                            windows_named, xdotool)

LINK_TEST = "Pellow Link Test"
GOAL_MS = 150
GOAL_RATE = 50_000


def ladder(command):
    """linktest_bench's output, read as it comes, and when each step's row came (rate -> time on
    the monotonic clock): a key pressed before that time and after the row before fell in that
    step."""
    lines = []
    ends = {}
    with subprocess.Popen(command, stdout=subprocess.PIPE, text=True) as bench:
        for line in bench.stdout:
            lines.append(line)
            fields = line.split()
            if fields and fields[0].isdigit():
                ends[int(fields[0])] = time.monotonic()
        bench.wait(timeout=60)
    return "".join(lines), ends


def with_keys(output, step_ends, answers):
    """The ladder's rows, each with the keys answered during its step: how many, the slowest."""
    out = []
    begin = 0.0
    for line in output.splitlines():
        fields = line.split()
        if fields and fields[0].isdigit():
            end = step_ends[int(fields[0])]
            during = [ms for when, ms in answers if begin <= when < end]
            begin = end
            slowest = f"{max(during):9.1f}" if during else f"{'-':>9}"
            line += f" {len(during):5d} {slowest}"
        elif "rate/s" in line:
            line += f" {'keys':>5} {'slowest ms':>9}"
        out.append(line)
    return "\n".join(out)


def server_sd(port):
    return b"UDPENABLED\r\nUDPSERVER\r\nPORT\t %d \r\nTXINTERVAL\t 10 \r\n" % port


def timed_until(start, condition, seconds=5):
    """Milliseconds from start until the condition holds, polled as fast as xdotool answers; None
    when it does not within the time."""
    while time.monotonic() - start < seconds:
        if condition():
            return (time.monotonic() - start) * 1000
    return None


class KeyProbe:
    """Keys to the echoing copy on a thread of its own, as long as the ladder runs."""

    def __init__(self, process, main_window):
        self.process = process
        self.main_window = main_window
        self.closes = []   # Esc on the link test window, until it is gone: (when, ms)
        self.opens = []    # T on the open Link menu, until the window shows: (when, ms)
        self.missed = 0    # answers not seen within 5 s
        self.running = True
        self.thread = threading.Thread(target=self._run, daemon=True)

    def _shown(self):
        return bool(windows_named(LINK_TEST, self.process))

    def _press(self, key, condition, into):
        start = time.monotonic()
        xdotool("key", key)
        waited = timed_until(start, condition)
        if waited is None:
            self.missed += 1
        else:
            into.append((start, waited))

    def _run(self):
        while self.running and self.process.poll() is None:
            if not self._shown():
                focus(self.main_window)
                xdotool("key", "alt+k")
                time.sleep(0.1)  # the menu opens before its item's key
                self._press("t", self._shown, self.opens)
            else:
                window = windows_named(LINK_TEST, self.process)[0]
                focus(window)
                self._press("Escape", lambda: not self._shown(), self.closes)
            time.sleep(0.1)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *_):
        self.running = False
        self.thread.join(timeout=20)
        return False


def figures(name, values):
    if not values:
        return f"  {name:<28} none"
    values = sorted(values)
    p95 = values[min(len(values) - 1, int(0.95 * len(values)))]
    return (f"  {name:<28} {len(values):4d} presses, median {statistics.median(values):6.1f} ms, "
            f"p95 {p95:6.1f} ms, worst {values[-1]:6.1f} ms")


def last_rate(output):
    for line in reversed(output.splitlines()):
        if "highest lossless rate:" in line:
            return float(line.split(":")[1].split()[0])
    return 0.0


def main():
    bin_folder = sys.argv[1]
    seconds = sys.argv[2] if len(sys.argv) > 2 else "5"
    bench = os.path.join(bin_folder, "linktest_bench")
    program = os.path.join(bin_folder, "pellow")

    print("== linktest_bench: the engine beside a C ping-pong and a C echo loop ==", flush=True)
    c_side, _ = ladder([bench, seconds])
    print(c_side, flush=True)

    print("== the same ladder against a copy of the program in echo role, capture all ==",
          flush=True)
    port = free_port()
    with XServer(), Copies(program, "pellow-echo-bench-") as copies:
        echoing = copies.start(files={"SD.dat": server_sd(port),
                                      "EX.dat": b"CAPTUREALL\r\nECHO\r\n"})
        main_window = wait_for_window("Pellow Server", echoing)
        if main_window is None:
            print("the echoing copy did not start")
            return 1
        with KeyProbe(echoing, main_window) as probe:
            pellow_side, step_ends = ladder([bench, seconds, "--against", str(port)])
        print(with_keys(pellow_side, step_ends, probe.closes + probe.opens), flush=True)
        alive = echoing.poll() is None

    # The goal holds up to the rate asked for; above it the copy trades its window's pace for
    # the echoes, which the rows show.
    answers = [ms for when, ms in probe.closes + probe.opens
               if when < step_ends.get(GOAL_RATE, float("inf"))]
    worst = max(answers) if answers else float("inf")
    print("Keys to the echoing copy while the ladder ran")
    print(figures("Esc, the window gone", [ms for _, ms in probe.closes]))
    print(figures("T, the window shown", [ms for _, ms in probe.opens]))
    print(f"  not answered within 5 s: {probe.missed}; the copy still running: {alive}")
    print()
    print("Side by side")
    print(f"  highest lossless rate, C echo loop        {last_rate(c_side):10.0f} probes/s "
          "(goal >= 50,000)")
    print(f"  highest lossless rate, Pellow echo role   {last_rate(pellow_side):10.0f} "
          "probes/s (goal >= 50,000)")
    print(f"  slowest key answered up to {GOAL_RATE:,} probes/s  {worst:7.1f} ms "
          f"(goal <= {GOAL_MS} ms)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
