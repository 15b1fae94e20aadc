#!/usr/bin/env python3
"""The traffic benchmark: pellow-cli send --rate beside iperf3 -u -b at the same rates (the mean
rate's error, the gaps a C receiver measures from the kernel's receive times, CPU per datagram).
The replay beside tcpreplay is replay_bench.py's. The gap limits live here, not in the tests.

iperf3's own figure for the gaps is its jitter (RFC 3550, from its server): its server holds the
port, so the C receiver cannot time its datagrams.

Usage: traffic_bench.py PELLOW_CLI GAP_RECEIVER [seconds per rate] [rates, comma-separated]
       [rounds]
"""

import json
import os
import shutil
import socket
import subprocess
import sys
import time

CLI, RECEIVER = sys.argv[1], sys.argv[2]
SECONDS = int(sys.argv[3]) if len(sys.argv) > 3 else 2
RATES = ([int(r) for r in sys.argv[4].split(",")] if len(sys.argv) > 4 else
         [1, 1000, 10000, 100000, 500000])
ROUNDS = int(sys.argv[5]) if len(sys.argv) > 5 else 3
PAYLOAD = 64


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def receiver(port, limit, expected=None, quiet_ms=500):
    arguments = [RECEIVER, str(port), str(quiet_ms), str(limit)] + ([expected] if expected else [])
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


def median(values):
    ordered = sorted(values)
    return ordered[len(ordered) // 2] if ordered else 0


def pellow_round(rate, seconds):
    port = free_port()
    # Quiet for three gaps before it gives up: at 1/s a gap is a second.
    listen = receiver(port, int(rate * seconds) + 10, quiet_ms=max(500, int(3000 / rate)))
    cpu, _ = timed([CLI, "send", "127.0.0.1", str(port), "x" * PAYLOAD, "--rate", str(rate),
                    "--duration", f"{seconds}s"])
    got = figures(listen)
    count = got.get("count", 0)
    return {"count": count, "error": (got.get("rate", 0) - rate) / rate * 100,
            "p50": got.get("gap_p50_us", 0), "p99": got.get("gap_p99_us", 0),
            "cpu": cpu / max(count, 1) * 1e6, "dropped": got.get("dropped", 0)}


def iperf3_round(rate, seconds):
    port = free_port()
    server = subprocess.Popen(["iperf3", "-s", "-1", "-p", str(port)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.3)
    cpu, out = timed(["iperf3", "-c", "127.0.0.1", "-p", str(port), "-u", "-l", str(PAYLOAD),
                      "-b", str(rate * PAYLOAD * 8), "-t", f"{seconds}", "--json"])
    server.wait(timeout=30)
    try:
        end = json.loads(out)["end"]["sum"]
    except (ValueError, KeyError):
        return None
    packets = end["packets"]
    return {"count": packets, "error": (packets / end["seconds"] - rate) / rate * 100,
            "jitter": end.get("jitter_ms", 0) * 1000, "cpu": cpu / max(packets, 1) * 1e6}


def pacing():
    """Interleaved rounds (pellow-cli, then iperf3, at each rate in turn), medians printed: the
    machine is shared, so one run's figure means little alone."""
    print(f"pacing, {PAYLOAD}-byte datagrams to 127.0.0.1, {SECONDS:g} s a rate (3 s at 1/s), "
          f"median of {ROUNDS} interleaved rounds; load {os.getloadavg()[0]:.1f} at the start")
    print(f"{'rate/s':>8} {'tool':<10} {'received':>9} {'mean error':>11} {'gap p50 us':>11} "
          f"{'gap p99 us':>11} {'CPU us/dgram':>13}")
    results = {}
    for _ in range(ROUNDS):
        for rate in RATES:
            # Whole seconds: iperf3 -t takes no fraction.
            seconds = max(3, round(SECONDS)) if rate < 10 else max(1, round(SECONDS))
            results.setdefault((rate, "pellow-cli"), []).append(pellow_round(rate, seconds))
            if shutil.which("iperf3"):
                got = iperf3_round(rate, seconds)
                if got:
                    results.setdefault((rate, "iperf3"), []).append(got)
    for rate in RATES:
        rounds = results.get((rate, "pellow-cli"), [])
        print(f"{rate:>8} {'pellow-cli':<10} {median([r['count'] for r in rounds]):>9.0f} "
              f"{median([r['error'] for r in rounds]):>10.3f}% "
              f"{median([r['p50'] for r in rounds]):>11.1f} "
              f"{median([r['p99'] for r in rounds]):>11.1f} "
              f"{median([r['cpu'] for r in rounds]):>13.2f}"
              + (f"  (receiver dropped {max(r['dropped'] for r in rounds):.0f})"
                 if any(r["dropped"] for r in rounds) else ""))
        rounds = results.get((rate, "iperf3"), [])
        if rounds:
            print(f"{'':>8} {'iperf3':<10} {median([r['count'] for r in rounds]):>9.0f} "
                  f"{median([r['error'] for r in rounds]):>10.3f}% {'jitter':>11} "
                  f"{median([r['jitter'] for r in rounds]):>11.1f} "
                  f"{median([r['cpu'] for r in rounds]):>13.2f}")
    print(f"load {os.getloadavg()[0]:.1f} at the end")


def over_veth():
    """The same over a veth pair between two namespaces of the bench's own (as root): a device's
    path, where no run of datagrams goes segmented, so each is its own packet through the stack."""
    if os.geteuid() != 0 or shutil.which("ip") is None:
        print("\nover a veth pair: skipped (needs root and ip)")
        return
    a, b = f"pellow-{os.getpid()}-ta", f"pellow-{os.getpid()}-tb"

    def ip(*arguments):
        return subprocess.run(["timeout", "20", "ip", *arguments], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0

    try:
        made = (ip("netns", "add", a) and ip("netns", "add", b) and
                ip("link", "add", "ta", "netns", a, "type", "veth", "peer", "name", "tb",
                   "netns", b) and
                ip("-n", a, "address", "add", "10.78.0.1/24", "dev", "ta") and
                ip("-n", b, "address", "add", "10.78.0.2/24", "dev", "tb") and
                ip("-n", a, "link", "set", "ta", "up") and ip("-n", b, "link", "set", "tb", "up"))
        if not made:
            print("\nover a veth pair: skipped (the namespaces could not be made)")
            return
        rates = [r for r in RATES if r >= 10000]
        print(f"\nover a veth pair (10.78.0.1 to 10.78.0.2), {SECONDS:g} s a rate, median of "
              f"{ROUNDS} rounds; load {os.getloadavg()[0]:.1f}")
        print(f"{'rate/s':>8} {'tool':<10} {'received':>9} {'mean error':>11} {'gap p50 us':>11} "
              f"{'gap p99 us':>11} {'CPU us/dgram':>13}")
        results = {}
        seconds = max(1, round(SECONDS))
        for _ in range(ROUNDS):
            for rate in rates:
                listen = subprocess.Popen(["ip", "netns", "exec", b, RECEIVER, "10.78.0.2:5000",
                                           "500", str(rate * seconds + 10)],
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                          text=True)
                listen.stderr.readline()
                cpu, _ = timed(["ip", "netns", "exec", a, CLI, "send", "10.78.0.2", "5000",
                                "x" * PAYLOAD, "--rate", str(rate), "--duration", f"{seconds}s"])
                got = figures(listen)
                count = got.get("count", 0)
                results.setdefault((rate, "pellow-cli"), []).append(
                    (count, (got.get("rate", 0) - rate) / rate * 100, got.get("gap_p50_us", 0),
                     got.get("gap_p99_us", 0), cpu / max(count, 1) * 1e6))
                if shutil.which("iperf3"):
                    server = subprocess.Popen(["ip", "netns", "exec", b, "iperf3", "-s", "-1",
                                               "-p", "5201"], stdout=subprocess.DEVNULL,
                                              stderr=subprocess.DEVNULL)
                    time.sleep(0.3)
                    cpu, out = timed(["ip", "netns", "exec", a, "iperf3", "-c", "10.78.0.2", "-p",
                                      "5201", "-u", "-l", str(PAYLOAD), "-b",
                                      str(rate * PAYLOAD * 8), "-t", str(seconds), "--json"])
                    server.wait(timeout=30)
                    try:
                        end = json.loads(out)["end"]["sum"]
                        results.setdefault((rate, "iperf3"), []).append(
                            (end["packets"], (end["packets"] / end["seconds"] - rate) / rate * 100,
                             None, end.get("jitter_ms", 0) * 1000,
                             cpu / max(end["packets"], 1) * 1e6))
                    except (ValueError, KeyError):
                        pass
        for rate in rates:
            for tool in ("pellow-cli", "iperf3"):
                rows = results.get((rate, tool), [])
                if not rows:
                    continue
                column = lambda i: median([row[i] for row in rows])  # noqa: E731
                p50 = "jitter" if tool == "iperf3" else f"{column(2):.1f}"
                print(f"{rate if tool == 'pellow-cli' else '':>8} {tool:<10} {column(0):>9.0f} "
                      f"{column(1):>10.3f}% {p50:>11} {column(3):>11.1f} {column(4):>13.2f}")
    finally:
        ip("netns", "delete", a)
        ip("netns", "delete", b)


pacing()
over_veth()
