#!/usr/bin/env python3
"""The probe agent at scale, on loopback against one pellow-cli listen --echo:

  cpu/probe     the agent's CPU time (user + system, from its rusage) per probe sent, with 1,000
                targets at 10 probes/s each beside one target at 10,000/s: goal within 1.2x
  memory        the agent's peak resident memory with 1,000 targets less that with one target,
                per target: goal at most 64 KB
  scrape        the time of a whole /metrics answer with 1,000 targets, while they are probed:
                goal at most 50 ms (the median and the slowest of the scrapes taken)

The 1,000 targets are 1,000 addresses of 127.0.0.0/8 on one port: an echo answers them all from
127.0.0.1, and the agent tells their echoes apart by the run id each probe carries.

Usage: agent_bench.py <path of pellow-cli> [seconds per run, default 10]
"""

import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
from pellow_session import free_port  # noqa: E402

CLI = sys.argv[1]
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
TARGETS = 1000
TOTAL_RATE = 10_000


def run_agent(arguments, scrape=False):
    """(cpu seconds, peak RSS in KB, probes sent, scrape times in ms) of one agent run."""
    process = subprocess.Popen([CLI, "probe", *arguments, "-f", "json"], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    times = []
    if scrape:
        url = None
        for raw in iter(process.stderr.readline, b""):
            match = re.match(rb"^metrics on (\S+)$", raw.strip())
            if match:
                url = match.group(1).decode()
                break
        time.sleep(2)
        end = time.monotonic() + SECONDS - 3
        while url and time.monotonic() < end:
            started = time.monotonic()
            with urllib.request.urlopen(url, timeout=5) as answer:
                answer.read()
            times.append((time.monotonic() - started) * 1000)
            time.sleep(0.25)
    drained = threading.Thread(target=process.stderr.read, daemon=True)
    drained.start()
    out = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = status
    sent = 0
    for line in out.splitlines():
        try:
            sent += json.loads(line).get("sent", 0)
        except ValueError:
            pass
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss, sent, times


def main():
    port = free_port()
    echo = subprocess.Popen([CLI, "listen", "-p", str(port), "--echo", "-f", "json",
                             "--timeout", str(int(SECONDS * 4 + 60)) + "s"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    work = tempfile.mkdtemp(prefix="pellow-agent-bench-")
    try:
        time.sleep(0.5)
        count = int(TOTAL_RATE * SECONDS)
        one_cpu, one_rss, one_sent, _ = run_agent(
            [f"127.0.0.1:{port}", "-r", str(TOTAL_RATE), "-c", str(count), "-t", "1s"])
        small_cpu, small_rss, _, _ = run_agent(
            [f"127.0.0.1:{port}", "-r", str(TOTAL_RATE // TARGETS), "-c", "20", "-t", "1s"])
        path = os.path.join(work, "many.targets")
        with open(path, "w") as f:
            for i in range(TARGETS):
                f.write(f"127.0.{1 + i // 250}.{1 + i % 250}:{port} t{i}\n")
        many_cpu, many_rss, many_sent, scrapes = run_agent(
            ["--targets", path, "-r", str(TOTAL_RATE // TARGETS),
             "-c", str(int(TOTAL_RATE // TARGETS * SECONDS)), "-t", "1s",
             "--metrics", "127.0.0.1:0"], scrape=True)
    finally:
        echo.kill()
        echo.wait(timeout=10)
        for name in os.listdir(work):
            os.remove(os.path.join(work, name))
        os.rmdir(work)

    one_us = one_cpu / max(one_sent, 1) * 1e6
    many_us = many_cpu / max(many_sent, 1) * 1e6
    per_target_kb = (many_rss - small_rss) / TARGETS
    print(f"one target at {TOTAL_RATE}/s: {one_sent} probes, {one_cpu:.2f} s CPU, "
          f"{one_us:.2f} us/probe, peak RSS {one_rss} KB")
    print(f"{TARGETS} targets at {TOTAL_RATE // TARGETS}/s: {many_sent} probes, {many_cpu:.2f} s "
          f"CPU, {many_us:.2f} us/probe ({many_us / one_us:.2f}x, goal <= 1.2x)")
    print(f"memory: peak RSS {many_rss} KB with {TARGETS} targets, {small_rss} KB with one: "
          f"{per_target_kb:.1f} KB per target (goal <= 64)")
    if scrapes:
        print(f"scrape of {TARGETS} targets: median {statistics.median(scrapes):.1f} ms, slowest "
              f"{max(scrapes):.1f} ms over {len(scrapes)} (goal <= 50 ms)")
    ok = many_us <= 1.2 * one_us and per_target_kb <= 64 and scrapes and max(scrapes) <= 50
    print("within the goals" if ok else "OUTSIDE the goals")
    return 0


if __name__ == "__main__":
    sys.exit(main())
