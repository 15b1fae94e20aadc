#!/usr/bin/env python3
"""The echo role's figures side by side in one run:

  round trip    the median round trip of pellow-cli probe at 1,000 probes/s of 64 bytes through
                a copy of the program in echo role with capture all (a server on 127.0.0.1 with
                ECHO and CAPTUREALL in EX.dat, its window on an X server of the script's own),
                beside pellow-cli listen --echo, and beside a copy of an older build when
                --before names its bin folder; all running at once, probed in turns (the order
                rotated each round), the ratio's min/median/max over the rounds. Goal: <= 1.5x.
  keys          keys to that copy while probe_flood sends it distinct 64-byte probes at 0 to
                1,000,000 a second (each step --seconds long, with --senders threads): Esc
                closes its link test window, Alt+K then T opens it again, and each answer is the
                time from the key's press to the window's going or showing, as xdotool sees it
                (so a few milliseconds of xdotool's own are in every figure). Goal: within
                150 ms at every step. The probes sent and echoed show what the flood reached.
  ladder        (only when asked) linktest_bench's rate ladder against the C echo loop and
                against the copy, with the keys as above.

Usage: link_echo_bench.py <build/bin folder> [--rounds N (5)] [--seconds S (2)]
                          [--before <bin folder>] [--senders N (4)] [--only rtt,keys,ladder]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
from pellow_session import (Copies, XServer, focus, free_port, stop,  # noqa: E402
                            wait_for_window, windows_named, xdotool)

LINK_TEST = "Pellow Link Test"
GOAL_MS = 150
GOAL_RATE = 1_000_000
FLOOD_RATES = [0, 100_000, 300_000, 1_000_000]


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


def wait_bound(port, seconds=15):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        with open("/proc/net/udp") as f:
            if any(int(r.split()[1].split(":")[1], 16) == port for r in f.readlines()[1:]):
                return True
        time.sleep(0.02)
    return False


def echo_copy(copies, name, port):
    """A copy of the program (from its Copies' bin folder) in echo role with capture all."""
    process = copies.start(name, files={"SD.dat": server_sd(port),
                                        "EX.dat": b"CAPTUREALL\r\nECHO\r\n"})
    window = wait_for_window("Pellow Server", process)
    if window is None or not wait_bound(port):
        return process, None
    return process, window


def probe_rtt(cli, port, seconds):
    """The median round trip in ms of pellow-cli probe at 1,000 probes/s, or None."""
    count = int(1000 * seconds)
    out = subprocess.run([cli, "probe", "127.0.0.1", str(port), "--rate", "1000", "--count",
                          str(count), "--format", "json"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, timeout=seconds * 4 + 30).stdout
    try:
        result = json.loads(out.strip().splitlines()[-1])
    except (ValueError, IndexError):
        return None
    return result.get("rtt_ms", {}).get("median")


def ratio_text(values, floors):
    ratios = [v / f for v, f in zip(values, floors) if v is not None and f]
    if not ratios:
        return "not measured"
    return (f"{min(ratios):.2f}/{statistics.median(ratios):.2f}/{max(ratios):.2f}")


def round_trips(options, bin_folder):
    cli = os.path.join(bin_folder, "pellow-cli")
    servers = {}
    with XServer(), Copies(os.path.join(bin_folder, "pellow"), "pellow-echo-rtt-") as now, \
            Copies(os.path.join(options.before or bin_folder, "pellow"),
                   "pellow-echo-rtt-before-") as before:
        port = free_port()
        listen = subprocess.Popen([cli, "listen", "--port", str(port), "--bind", "127.0.0.1",
                                   "--echo"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_bound(port)
        servers["listen --echo"] = port
        port = free_port()
        _, window = echo_copy(now, "now", port)
        if window is None:
            print("the echoing copy did not start")
            stop(listen)
            return
        servers["window copy"] = port
        if options.before:
            port = free_port()
            _, window = echo_copy(before, "before", port)
            if window is not None:
                servers["window copy, before"] = port
        time.sleep(0.5)
        names = list(servers)
        got = {name: [] for name in names}
        for turn in range(options.rounds):
            order = names[turn % len(names):] + names[:turn % len(names)]
            for name in order:
                got[name].append(probe_rtt(cli, servers[name], options.seconds))
            print(f"round {turn + 1}: " + ", ".join(
                f"{name} {got[name][-1] if got[name][-1] is not None else '-'} ms"
                for name in names), flush=True)
        stop(listen)
    print()
    print(f"Median round trip at 1,000 probes/s, {options.rounds} rounds of "
          f"{options.seconds:g} s, ratio to listen --echo (min/median/max)")
    floor = got["listen --echo"]
    for name in names:
        values = [v for v in got[name] if v is not None]
        median = f"{statistics.median(values):.3f} ms" if values else "not measured"
        goal = "  (goal <= 1.5x)" if name == "window copy" else ""
        print(f"  {name:<22} {median:>14}   {ratio_text(got[name], floor)}{goal}")


def flood_step(options, flood, port, copy):
    """One step of the flood at the rate asked for, with keys to the copy meanwhile."""
    process, main_window, rate = copy
    with KeyProbe(process, main_window) as probe:
        if rate == 0:
            time.sleep(options.seconds)
            sent = echoed = 0
            took = options.seconds
        else:
            out = subprocess.run([flood, str(port), str(rate), str(options.seconds),
                                  str(options.senders)], stdout=subprocess.PIPE, text=True,
                                 timeout=options.seconds * 4 + 30).stdout
            fields = out.split()
            sent, echoed, took = int(fields[1]), int(fields[3]), float(fields[5])
    return sent / took, echoed / took, [ms for _, ms in probe.closes + probe.opens], probe.missed


def flood_keys(options, bin_folder):
    flood = os.path.join(bin_folder, "probe_flood")
    builds = {"window copy": bin_folder}
    if options.before:
        builds["window copy, before"] = options.before
    rows = {name: [] for name in builds}
    alive = {}
    with XServer():
        copies = {name: Copies(os.path.join(folder, "pellow"), "pellow-echo-keys-")
                  for name, folder in builds.items()}
        try:
            started = {}
            for name, made in copies.items():
                port = free_port()
                process, window = echo_copy(made, None, port)
                if window is None:
                    print(f"{name}: the echoing copy did not start")
                    return
                started[name] = (port, process, window)
            time.sleep(0.5)
            names = list(builds)
            for step, rate in enumerate(FLOOD_RATES):
                # The copies in turns at each rate, the first of them rotated.
                for name in names[step % len(names):] + names[:step % len(names)]:
                    port, process, window = started[name]
                    rows[name].append((rate, *flood_step(options, flood, port,
                                                         (process, window, rate))))
                    print(f"  {name}, flood {rate:>9,}/s: {len(rows[name][-1][3])} keys",
                          flush=True)
            alive = {name: started[name][1].poll() is None for name in names}
        finally:
            for made in copies.values():
                made.__exit__()
    print()
    print(f"Keys to a copy in echo role while it is flooded ({options.seconds:g} s a step, "
          f"{options.senders} senders)")
    for name, steps in rows.items():
        print(f"  {name}")
        print(f"  {'asked/s':>10} {'sent/s':>10} {'echoed/s':>10} {'keys':>5} {'median ms':>10} "
              f"{'worst ms':>9} {'missed':>6}")
        worst_all = 0.0
        for rate, sent, echoed, answers, missed in steps:
            median = f"{statistics.median(answers):10.1f}" if answers else f"{'-':>10}"
            worst = max(answers) if answers else float("inf")
            if rate <= GOAL_RATE:
                worst_all = max(worst_all, worst if not missed else float("inf"))
            print(f"  {rate:>10,} {sent:>10,.0f} {echoed:>10,.0f} {len(answers):>5} {median} "
                  f"{worst:>9.1f} {missed:>6}")
        print(f"  slowest key answered up to {GOAL_RATE:,} probes/s: {worst_all:.1f} ms "
              f"(goal <= {GOAL_MS} ms); the copy still running: {alive.get(name)}")


def rate_ladder(options, bin_folder):
    seconds = str(options.seconds)
    bench = os.path.join(bin_folder, "linktest_bench")
    program = os.path.join(bin_folder, "pellow")

    print("== linktest_bench: the engine beside a C ping-pong and a C echo loop ==", flush=True)
    c_side, _ = ladder([bench, seconds])
    print(c_side, flush=True)

    print("== the same ladder against a copy of the program in echo role, capture all ==",
          flush=True)
    port = free_port()
    with XServer(), Copies(program, "pellow-echo-bench-") as copies:
        echoing, main_window = echo_copy(copies, None, port)
        if main_window is None:
            print("the echoing copy did not start")
            return
        with KeyProbe(echoing, main_window) as probe:
            pellow_side, step_ends = ladder([bench, seconds, "--against", str(port)])
        print(with_keys(pellow_side, step_ends, probe.closes + probe.opens), flush=True)
        alive = echoing.poll() is None
    print("Keys to the echoing copy while the ladder ran")
    print(figures("Esc, the window gone", [ms for _, ms in probe.closes]))
    print(figures("T, the window shown", [ms for _, ms in probe.opens]))
    print(f"  not answered within 5 s: {probe.missed}; the copy still running: {alive}")
    print(f"  highest lossless rate, C echo loop        {last_rate(c_side):10.0f} probes/s")
    print(f"  highest lossless rate, Pellow echo role   {last_rate(pellow_side):10.0f} probes/s")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=2.0)
    parser.add_argument("--before", default="")
    parser.add_argument("--senders", type=int, default=4)
    parser.add_argument("--only", default="rtt,keys")
    options = parser.parse_args()
    bin_folder = os.path.abspath(options.bin)
    if options.before:
        options.before = os.path.abspath(options.before)
    only = set(filter(None, options.only.split(",")))
    print(f"load: {os.getloadavg()[0]:.1f} {os.getloadavg()[1]:.1f} {os.getloadavg()[2]:.1f} "
          f"on {os.cpu_count()} processors", flush=True)
    if "rtt" in only:
        round_trips(options, bin_folder)
    if "keys" in only:
        flood_keys(options, bin_folder)
    if "ladder" in only:
        rate_ladder(options, bin_folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
