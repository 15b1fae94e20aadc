#!/usr/bin/env python3
"""The replay benchmark: pellow-cli replay beside tcpreplay for the same capture, as the error of
each gap a receiver measures (from the kernel's receive times) against the capture's gap. The gap
limits live here, not in the tests.

tcpreplay writes whole frames onto an interface; frames written onto `lo` never reach a socket,
so the two run over a veth pair between two network namespaces this script makes (as root; the
names carry its process id and go at the end): both send from namespace A, and gap_receiver
reads in namespace B. The Ethernet capture is addressed from A's end to B's (their MAC and IPv4
addresses), so tcpreplay's frames are taken by B's stack as they are; pellow-cli sends the same
UDP payloads at the same gaps from a socket. A raw-IP copy of the capture goes to pellow-cli as
it is and to tcpreplay through `tcprewrite --dlt=enet` with B's and A's MAC addresses first.
The tools take turns in each round; the figures are the medians over the rounds, beside the
ratio of pellow-cli's to tcpreplay's in the same run.

Usage: replay_bench.py PELLOW_CLI GAP_RECEIVER [rounds] [datagrams]
"""

import os
import random
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
from network_namespace import NetworkNamespace  # noqa: E402

CLI, RECEIVER = sys.argv[1], sys.argv[2]
ROUNDS = int(sys.argv[3]) if len(sys.argv) > 3 else 5
COUNT = int(sys.argv[4]) if len(sys.argv) > 4 else 2000
PAYLOAD = 64
PORT = 5000  # the namespaces hold no other socket
A = {"device": "rpa", "mac": "02:00:00:00:78:01", "ip": "10.78.0.1"}
B = {"device": "rpb", "mac": "02:00:00:00:78:02", "ip": "10.78.0.2"}


def checksum(header):
    total = sum(struct.unpack("!10H", header))
    total = (total >> 16) + (total & 0xFFFF)
    total += total >> 16
    return ~total & 0xFFFF


def mac(text):
    return bytes(int(part, 16) for part in text.split(":"))


def captures(folder):
    """An Ethernet capture from A to B of COUNT datagrams at random gaps of 0.1 to 2 ms and its
    raw-IP copy; returns their paths and the gaps' file (microseconds, one a line)."""
    ethernet, raw = os.path.join(folder, "ethernet.pcap"), os.path.join(folder, "raw.pcap")
    gaps, at = [], 0.0
    with open(ethernet, "wb") as e, open(raw, "wb") as r:
        e.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 1))
        r.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 101))
        for i in range(COUNT):
            payload = b"%08d" % i + bytes(PAYLOAD - 8)
            udp = struct.pack("!HHHH", 40000, PORT, 8 + len(payload), 0) + payload
            ip = bytearray(struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), i & 0xFFFF, 0, 64,
                                       17, 0, socket.inet_aton(A["ip"]), socket.inet_aton(B["ip"])))
            ip[10:12] = struct.pack("!H", checksum(bytes(ip)))
            packet = bytes(ip) + udp
            frame = mac(B["mac"]) + mac(A["mac"]) + b"\x08\x00" + packet
            whole, micro = divmod(round(at * 1e6), 1_000_000)
            e.write(struct.pack("<IIII", 1_700_000_000 + whole, micro, len(frame), len(frame)) +
                    frame)
            r.write(struct.pack("<IIII", 1_700_000_000 + whole, micro, len(packet), len(packet)) +
                    packet)
            gap = random.uniform(100, 2000)
            gaps.append(gap)
            at += round(gap) / 1e6
    expected = os.path.join(folder, "gaps")
    with open(expected, "w") as f:
        f.write("\n".join(f"{round(g):.1f}" for g in gaps[:-1]))
    return ethernet, raw, expected


def ip(*arguments):
    return subprocess.run(["timeout", "20", "ip", *arguments], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE).returncode == 0


def segment(a, b):
    """Joins the two namespaces by a veth pair with fixed addresses; the reason when it failed."""
    if not ip("link", "add", A["device"], "netns", a.name, "address", A["mac"], "type", "veth",
              "peer", "name", B["device"], "netns", b.name, "address", B["mac"]):
        return "a veth pair could not be made (ip link add failed)"
    for namespace, side in ((a, A), (b, B)):
        if not (ip("-n", namespace.name, "address", "add", side["ip"] + "/24", "dev",
                   side["device"]) and ip("-n", namespace.name, "link", "set", side["device"], "up")):
            return "the veth ends could not be set up"
    return None


def measured(a, b, expected, command):
    """Runs command in A while gap_receiver reads in B: its figures, or None when it failed."""
    listen = subprocess.Popen(b.command(RECEIVER, f"{B['ip']}:{PORT}", "1000", str(COUNT),
                                        expected),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if listen.stderr.readline().strip() != "ready":
        listen.kill()
        listen.wait()
        return None
    # `ip netns exec` becomes the tool, so the child's resource use is the tool's.
    tool = subprocess.Popen(a.command(*command), stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    problem = tool.stderr.read().decode(errors="replace")
    _, status, usage = os.wait4(tool.pid, 0)
    tool.returncode = os.waitstatus_to_exitcode(status)
    out, _ = listen.communicate(timeout=120)
    if tool.returncode != 0:
        print(f"  {command[0]} failed: {problem.strip()[:100]}", flush=True)
        return None
    words = out.split()
    got = {words[i]: float(words[i + 1]) for i in range(0, len(words) - 1, 2)}
    got["cpu_s"] = usage.ru_utime + usage.ru_stime
    return got


def main():
    for tool in ("tcpreplay", "tcprewrite"):
        if shutil.which(tool) is None:
            print(f"{tool} is missing (scripts/install-deps.sh installs it)")
            return 1
    with (NetworkNamespace("rpsend") as a, NetworkNamespace("rprecv") as b,
          tempfile.TemporaryDirectory(prefix="pellow-replay-bench-") as folder):
        why_not = a.make() or b.make() or segment(a, b)
        if why_not:
            print(f"cannot measure: {why_not}")
            return 1
        ethernet, raw, expected = captures(folder)
        with open(expected) as f:
            gaps = [float(line) for line in f]
        capture_rate = len(gaps) / (sum(gaps) / 1e6)
        rewritten = os.path.join(folder, "rewritten.pcap")
        # tcprewrite 4.4.3 (Debian 12) stops on --dlt=enet from raw IP ("Expected IPv4 packet:
        # got 0", its checksum fix reading at the wrong offset); then the Ethernet header is given
        # as user data, which writes the same frames.
        link = (f"{B['mac']}{A['mac']}".replace(":", "") + "0800")
        user = ",".join(link[i:i + 2] for i in range(0, len(link), 2))
        for how in (["--dlt=enet", f"--enet-dmac={B['mac']}", f"--enet-smac={A['mac']}"],
                    ["--dlt=user", "--user-dlt=1", f"--user-dlink={user}"]):
            done = subprocess.run(["tcprewrite", *how, "-i", raw, "-o", rewritten],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            if done.returncode == 0:
                break
            print(f"tcprewrite {how[0]} failed: {done.stderr.strip().splitlines()[-1][:100]}")
        if done.returncode != 0:
            return 1
        print(f"the raw-IP capture rewritten with tcprewrite {how[0]}")
        runs = {
            "pellow-cli ethernet": [CLI, "replay", ethernet, B["ip"], str(PORT)],
            "tcpreplay ethernet": ["tcpreplay", "-q", "-i", A["device"], ethernet],
            "pellow-cli raw": [CLI, "replay", raw, B["ip"], str(PORT)],
            "tcpreplay rewritten": ["tcpreplay", "-q", "-i", A["device"], rewritten],
        }
        figures = {name: [] for name in runs}
        names = list(runs)
        for round_number in range(ROUNDS):
            # Each round in another order, so no tool always follows the same one.
            order = names[round_number % len(names):] + names[:round_number % len(names)]
            for name in order:
                got = measured(a, b, expected, runs[name])
                if got:
                    figures[name].append(got)
        print(f"replay of {COUNT} datagrams of {PAYLOAD} bytes at gaps of 0.1 to 2 ms over a veth "
              f"pair, {ROUNDS} rounds (medians); the capture's mean rate {capture_rate:.1f}/s; "
              f"load {os.getloadavg()[0]:.1f}")
        print(f"{'tool, capture':<22} {'received':>9} {'gap error p50 us':>17} "
              f"{'gap error p99 us':>17} {'rate error':>11} {'CPU s':>7}")
        medians = {}
        for name in names:
            rows = figures[name]
            if not rows:
                print(f"{name:<22} no figures")
                continue
            median = {key: statistics.median(row.get(key, 0) for row in rows)
                      for key in ("count", "error_p50_us", "error_p99_us", "rate", "cpu_s")}
            medians[name] = median
            print(f"{name:<22} {median['count']:>9.0f} {median['error_p50_us']:>17.1f} "
                  f"{median['error_p99_us']:>17.1f} "
                  f"{(median['rate'] - capture_rate) / capture_rate * 100:>10.2f}% "
                  f"{median['cpu_s']:>7.2f}")
        for capture, theirs in (("ethernet", "tcpreplay ethernet"), ("raw", "tcpreplay rewritten")):
            ours = medians.get(f"pellow-cli {capture}")
            other = medians.get(theirs)
            if ours and other and other["error_p50_us"] > 0 and other["error_p99_us"] > 0:
                print(f"pellow-cli / tcpreplay, {capture}: gap error p50 "
                      f"{ours['error_p50_us'] / other['error_p50_us']:.2f}, p99 "
                      f"{ours['error_p99_us'] / other['error_p99_us']:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
