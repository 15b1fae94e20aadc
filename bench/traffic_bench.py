#!/usr/bin/env python3
"""The traffic benchmark: pellow-cli send --rate beside iperf3 -u -b at the same rates (the mean
rate's error, the gaps a C receiver measures from the kernel's receive times, CPU per datagram),
and pellow-cli replay beside tcpreplay on the loopback interface for the same capture (the error
of each gap against the capture's). The gap limits live here, not in the tests.

Usage: traffic_bench.py PELLOW_CLI GAP_RECEIVER [seconds per rate] [rates, comma-separated]
"""

import json
import os
import random
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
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


def checksum(header):
    total = sum(struct.unpack("!10H", header))
    total = (total >> 16) + (total & 0xFFFF)
    total += total >> 16
    return ~total & 0xFFFF


def ethernet_capture(path, port, count):
    """An Ethernet capture of count datagrams to 127.0.0.1:port at random gaps of 0.1 to 2 ms;
    returns the gaps in microseconds."""
    gaps, at = [], 0.0
    with open(path, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 1))
        for i in range(count):
            payload = b"%08d" % i + bytes(PAYLOAD - 8)
            udp = struct.pack("!HHHH", 40000, port, 8 + len(payload), 0) + payload
            ip = bytearray(struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), i & 0xFFFF, 0, 64,
                                       17, 0, socket.inet_aton("127.0.0.1"),
                                       socket.inet_aton("127.0.0.1")))
            ip[10:12] = struct.pack("!H", checksum(bytes(ip)))
            frame = bytes(12) + b"\x08\x00" + bytes(ip) + udp
            seconds = 1_700_000_000 + at
            f.write(struct.pack("<IIII", int(seconds), int(round((seconds % 1) * 1e6)) % 1000000,
                                len(frame), len(frame)) + frame)
            gap = random.uniform(100, 2000)
            gaps.append(gap)
            at += gap / 1e6
    return gaps[:-1]


def replay():
    count = 2000
    print(f"\nreplay of an Ethernet capture of {count} datagrams, gaps 0.1 to 2 ms, to 127.0.0.1")
    print(f"{'tool':<12} {'received':>9} {'gap error p50 us':>17} {'gap error p99 us':>17}")
    with tempfile.TemporaryDirectory() as folder:
        port = free_port()
        capture = os.path.join(folder, "capture.pcap")
        expected = os.path.join(folder, "gaps")
        with open(expected, "w") as f:
            f.write("\n".join(f"{g:.1f}" for g in ethernet_capture(capture, port, count)))
        listen = receiver(port, count, expected)
        subprocess.run([CLI, "replay", capture, "127.0.0.1", str(port)],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        got = figures(listen)
        print(f"{'pellow-cli':<12} {got.get('count', 0):>9.0f} {got.get('error_p50_us', 0):>17.1f} "
              f"{got.get('error_p99_us', 0):>17.1f}")
        if shutil.which("tcpreplay"):
            listen = receiver(port, count, expected)
            done = subprocess.run(["tcpreplay", "-i", "lo", capture], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, text=True)
            got = figures(listen) if done.returncode == 0 else {}
            if done.returncode != 0:
                listen.kill()
                print(f"{'tcpreplay':<12} could not run: {done.stderr.strip()[:80]}")
            else:
                print(f"{'tcpreplay':<12} {got.get('count', 0):>9.0f} "
                      f"{got.get('error_p50_us', 0):>17.1f} {got.get('error_p99_us', 0):>17.1f}")
        # A raw-IP capture goes to tcpreplay through tcprewrite --dlt=enet first; pellow-cli reads
        # it as it is.
        if shutil.which("tcprewrite"):
            raw = os.path.join(folder, "raw.pcap")
            with open(capture, "rb") as source, open(raw, "wb") as target:
                data = source.read()
                target.write(data[:20] + struct.pack("<I", 101))
                at = 24
                while at + 16 <= len(data):
                    sec, usec, caplen, length = struct.unpack("<IIII", data[at:at + 16])
                    frame = data[at + 16:at + 16 + caplen]
                    target.write(struct.pack("<IIII", sec, usec, caplen - 14, length - 14) + frame[14:])
                    at += 16 + caplen
            listen = receiver(port, count, expected)
            subprocess.run([CLI, "replay", raw, "127.0.0.1", str(port)],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            got = figures(listen)
            print(f"{'pellow raw':<12} {got.get('count', 0):>9.0f} {got.get('error_p50_us', 0):>17.1f} "
                  f"{got.get('error_p99_us', 0):>17.1f}")
            rewritten = os.path.join(folder, "rewritten.pcap")
            done = subprocess.run(["tcprewrite", "--dlt=enet", "--enet-dmac=00:00:00:00:00:00",
                                   "--enet-smac=00:00:00:00:00:00", "-i", raw, "-o", rewritten],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            if done.returncode == 0 and shutil.which("tcpreplay"):
                listen = receiver(port, count, expected)
                played = subprocess.run(["tcpreplay", "-i", "lo", rewritten],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                if played.returncode == 0:
                    got = figures(listen)
                    print(f"{'tcpreplay rw':<12} {got.get('count', 0):>9.0f} "
                          f"{got.get('error_p50_us', 0):>17.1f} {got.get('error_p99_us', 0):>17.1f}")
                else:
                    listen.kill()


pacing()
replay()
