#!/usr/bin/env python3
"""pellow-cli probe beside iperf3 -u at the same packet rate, interleaved over 5 rounds: the CPU
(user + system) that sender and far end together spend per datagram sent, `pellow-cli probe`
against `pellow-cli listen --echo` beside `iperf3 -u -l 64` against `iperf3 -s`, at 10,000
datagrams/s, with probe's median round trip there; then pellow-cli probe's p99 round trip at
100,000 probes/s, and the rate it sent when asked for 200,000/s beside the rate iperf3 -u sent
when asked for as many. Medians with min and max; the CPU as a ratio to iperf3's.

Usage: probe_cost_bench.py <path of pellow-cli> [seconds per round, default 3]
"""

import json
import resource
import shutil
import socket
import statistics
import subprocess
import sys
import time

CLI = sys.argv[1]
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 3.0
ROUNDS = 5


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def ended(process, seconds=10):
    try:
        process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def pellow(rate, seconds):
    """(CPU us per probe of probe + echo, the results)."""
    port = free_port()
    before = children_cpu()
    echo = subprocess.Popen([CLI, "listen", "-p", str(port), "-b", "127.0.0.1", "--echo",
                             "--format", "json"], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    time.sleep(0.3)
    probe = subprocess.run([CLI, "probe", "127.0.0.1", str(port), "-r", str(rate), "-c",
                            str(int(rate * seconds)), "-t", "500ms", "-f", "json"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           timeout=seconds * 4 + 30)
    echo.terminate()
    ended(echo)
    results = json.loads(probe.stdout or b"{}")
    sent = max(results.get("sent", 0), 1)
    return (children_cpu() - before) * 1e6 / sent, results


def iperf(rate, seconds):
    """(CPU us per datagram of iperf3 -u client and server together, datagrams sent per s)."""
    port = free_port()
    before = children_cpu()
    server = subprocess.Popen(["iperf3", "-s", "-1", "-p", str(port), "-B", "127.0.0.1"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.3)
    client = subprocess.run(["iperf3", "-u", "-c", "127.0.0.1", "-p", str(port), "-l", "64",
                             "-b", str(int(rate * 64 * 8)), "-t", str(seconds), "-J"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            timeout=seconds * 4 + 30)
    ended(server)
    try:
        total = json.loads(client.stdout)["end"]["sum"]
        packets, sent_rate = total["packets"], total["packets"] / total["seconds"]
    except (ValueError, KeyError, ZeroDivisionError):
        packets, sent_rate = int(rate * seconds), float("nan")
    return (children_cpu() - before) * 1e6 / max(packets, 1), sent_rate


def line(what, values, unit):
    return (f"  {what:<34} {statistics.median(values):9.3f} {unit} "
            f"(min {min(values):.3f}, max {max(values):.3f})")


def main():
    if not shutil.which("iperf3"):
        print("iperf3 is not installed (scripts/install-deps.sh)")
        return 1
    ours, theirs, median, p99, sent_rate, iperf_rate = [], [], [], [], [], []
    for _ in range(ROUNDS):
        theirs.append(iperf(10_000, SECONDS)[0])
        cpu, results = pellow(10_000, SECONDS)
        ours.append(cpu)
        median.append((results.get("rtt_ms") or {}).get("median", float("nan")))
        p99.append((pellow(100_000, SECONDS)[1].get("rtt_ms") or {}).get("p99", float("nan")))
        results = pellow(200_000, SECONDS)[1]
        sent_rate.append(results.get("probes_out_per_second", 0))
        iperf_rate.append(iperf(200_000, SECONDS)[1])
    ratios = [o / t for o, t in zip(ours, theirs)]
    print(f"{ROUNDS} rounds of {SECONDS:g} s, interleaved")
    print(line("CPU per datagram, iperf3 -u", theirs, "us"))
    print(line("CPU per probe, probe + listen --echo", ours, "us"))
    print(line("  ratio to iperf3 (goal <= 2)", ratios, "x"))
    print(line("median round trip at 10,000/s", median, "ms"))
    print(line("p99 at 100,000 probes/s (goal <= 0.5)", p99, "ms"))
    print(line("sent when asked for 200,000/s", [r / 1000 for r in sent_rate], "k/s"))
    print(line("  iperf3 -u asked for as many", [r / 1000 for r in iperf_rate], "k/s"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
