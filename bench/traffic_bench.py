#!/usr/bin/env python3
"""The traffic benchmark: pellow-cli send --rate beside iperf3 -u -b at the same rates (the mean
rate's error, the gaps a C receiver measures from the kernel's receive times, CPU per datagram).
The replay beside tcpreplay is replay_bench.py's. The gap limits live here, not in the tests.

Usage: traffic_bench.py PELLOW_CLI GAP_RECEIVER [seconds per rate] [rates, comma-separated]
"""

import json
import os
import shutil
import socket
import subprocess
import sys
import time

CLI, RECEIVER = sys.argv[1], sys.argv[2]
SECONDS = float(sys.argv[3]) if len(sys.argv) > 3 else 2
RATES = [int(r) for r in sys.argv[4].split(",")] if len(sys.argv) > 4 else [1000, 10000, 100000,
                                                                              500000]
PAYLOAD = 64


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def receiver(port, limit, expected=None):
    arguments = [RECEIVER, str(port), "500", str(limit)] + ([expected] if expected else [])
    process = subprocess.Popen(arguments, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    process.stderr.readline()  # "ready"
    return process


def figures(process):
    out, _ = process.communicate(timeout=120)
    words = out.split()
    return {words[i]: float(words[i + 1]) for i in range(0, len(words) - 1, 2)}


def timed(arguments):
    """Runs a program to its end: (its CPU seconds, user and system, and its stdout)."""
    process = subprocess.Popen(arguments, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = process.stdout.read()
    _, _, usage = os.wait4(process.pid, 0)
    return usage.ru_utime + usage.ru_stime, out


def pacing():
    print(f"pacing, {PAYLOAD}-byte datagrams to 127.0.0.1, {SECONDS:g} s a rate")
    print(f"{'rate/s':>8} {'tool':<10} {'sent':>9} {'mean error':>11} {'gap p50 us':>11} "
          f"{'gap p99 us':>11} {'CPU us/dgram':>13}")
    for rate in RATES:
        port = free_port()
        listen = receiver(port, int(rate * SECONDS) + 10)
        cpu, _ = timed([CLI, "send", "127.0.0.1", str(port), "x" * PAYLOAD, "--rate", str(rate),
                        "--duration", f"{SECONDS}s"])
        got = figures(listen)
        count = got.get("count", 0)
        error = (got.get("rate", 0) - rate) / rate * 100
        print(f"{rate:>8} {'pellow-cli':<10} {count:>9.0f} {error:>10.2f}% "
              f"{got.get('gap_p50_us', 0):>11.1f} {got.get('gap_p99_us', 0):>11.1f} "
              f"{cpu / max(count, 1) * 1e6:>13.2f}")
        if shutil.which("iperf3"):
            port = free_port()
            server = subprocess.Popen(["iperf3", "-s", "-1", "-p", str(port)],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.3)
            cpu, out = timed(["iperf3", "-c", "127.0.0.1", "-p", str(port), "-u", "-l",
                              str(PAYLOAD), "-b", str(rate * PAYLOAD * 8), "-t", f"{SECONDS}",
                              "--json"])
            server.wait(timeout=30)
            try:
                report = json.loads(out)
                end = report["end"]["sum"]
                packets = end["packets"]
                seconds = end["seconds"]
                jitter = end.get("jitter_ms", 0) * 1000
                error = (packets / seconds - rate) / rate * 100
                print(f"{'':>8} {'iperf3':<10} {packets:>9} {error:>10.2f}% "
                      f"{'jitter':>11} {jitter:>11.1f} {cpu / max(packets, 1) * 1e6:>13.2f}")
            except (ValueError, KeyError) as problem:
                print(f"{'':>8} iperf3 gave no report ({problem})")


pacing()
