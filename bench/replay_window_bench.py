#!/usr/bin/env python3
"""The replay of the window beside pellow-cli's: the same raw-IP capture (datagrams at random gaps
of 0.1 to 2 ms) replayed to gap_receiver on 127.0.0.1 by `pellow-cli replay` and by the real
program's "Pellow Replay" window, driven by keys on an X server of the script's own with openbox;
the error of each gap against the capture's (p50, p99, from the kernel's receive times) and the
mean rate's error. The window sends from its timer's ticks, so its gaps are those of the ticks.
The two take turns in each round; the figures are the medians over the rounds.

Usage: replay_window_bench.py PELLOW PELLOW_CLI GAP_RECEIVER [rounds] [datagrams]
"""

import os
import random
import statistics
import struct
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
from pellow_session import (Copies, XServer, focus, free_port, keys, open_by_keys,  # noqa: E402
                            stop, type_text, wait_for_window)

PROGRAM, CLI, RECEIVER = sys.argv[1], sys.argv[2], sys.argv[3]
ROUNDS = int(sys.argv[4]) if len(sys.argv) > 4 else 3
COUNT = int(sys.argv[5]) if len(sys.argv) > 5 else 2000


def capture(path, port):
    """The capture and its gaps' file (microseconds, one a line); the capture's mean rate."""
    gaps, at = [], 0.0
    with open(path, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 101))
        for i in range(COUNT):
            payload = b"%08d" % i + bytes(56)
            udp = struct.pack("!HHHH", 40000, port, 8 + len(payload), 0) + payload
            ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), 0, 0, 64, 17, 0,
                             bytes([127, 0, 0, 1]), bytes([127, 0, 0, 1])) + udp
            whole, micro = divmod(round(at * 1e6), 1_000_000)
            f.write(struct.pack("<IIII", 1_700_000_000 + whole, micro, len(ip), len(ip)) + ip)
            gap = round(random.uniform(100, 2000))
            gaps.append(gap)
            at += gap / 1e6
    with open(path + ".gaps", "w") as f:
        f.write("\n".join(f"{g:.1f}" for g in gaps[:-1]))
    return (COUNT - 1) / (sum(gaps[:-1]) / 1e6)


def receiver(port, gaps):
    process = subprocess.Popen([RECEIVER, str(port), "1500", str(COUNT), gaps],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    process.stderr.readline()  # "ready"
    return process


def figures(process):
    out, _ = process.communicate(timeout=120)
    words = out.split()
    return {words[i]: float(words[i + 1]) for i in range(0, len(words) - 1, 2)}


def main():
    with tempfile.TemporaryDirectory(prefix="pellow-replay-window-") as folder, \
            XServer(wm="openbox"), Copies(PROGRAM, "pellow-replay-window-") as copies:
        port = free_port()
        path = os.path.join(folder, "capture.pcap")
        capture_rate = capture(path, port)
        server = (b"UDPENABLED\r\nUDPSERVER\r\nPORT\t " + str(free_port()).encode() +
                  b" \r\nTXINTERVAL\t 100 \r\n")
        process = copies.start(files={"SD.dat": server})
        main_window = wait_for_window("Pellow Server", process)
        packets = main_window and open_by_keys(main_window, "Pellow Packets", "alt+p",
                                               process=process)
        if not packets:
            print("the program's packets window did not open")
            return 1
        focus(packets)
        keys("alt+p")
        time.sleep(0.3)
        keys("r")
        window = wait_for_window("Pellow Replay", process)
        if not window:
            print("the replay window did not open")
            return 1
        focus(window)
        type_text(path)
        keys("alt+o")
        type_text(f"127.0.0.1:{port}")
        rows = {"pellow-cli": [], "the window": []}
        for round_number in range(ROUNDS):
            for name in (["pellow-cli", "the window"] if round_number % 2 == 0 else
                         ["the window", "pellow-cli"]):
                listen = receiver(port, path + ".gaps")
                if name == "pellow-cli":
                    subprocess.run([CLI, "replay", path, "127.0.0.1", str(port)],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   timeout=120)
                else:
                    focus(window)
                    keys("alt+s")
                rows[name].append(figures(listen))
        stop(process)
    print(f"replay of {COUNT} datagrams at gaps of 0.1 to 2 ms to 127.0.0.1, {ROUNDS} rounds "
          f"(medians); load {os.getloadavg()[0]:.1f}")
    print(f"{'replayed by':<12} {'received':>9} {'gap error p50 us':>17} {'gap error p99 us':>17} "
          f"{'rate error':>11}")
    for name, got in rows.items():
        median = {key: statistics.median(row.get(key, 0) for row in got)
                  for key in ("count", "error_p50_us", "error_p99_us", "rate")}
        print(f"{name:<12} {median['count']:>9.0f} {median['error_p50_us']:>17.1f} "
              f"{median['error_p99_us']:>17.1f} "
              f"{(median['rate'] - capture_rate) / capture_rate * 100:>10.2f}%")
    return 0


if __name__ == "__main__":
    sys.exit(main())
