#!/usr/bin/env python3
"""pellow-cli read through the real executable: the capture listen --pcap wrote gives back the
same datagrams as listen printed (peer, length, status, hex and text; IPv4 and IPv6), as pcap and
as pcapng; tshark, reading the same files, finds the same datagrams and the same counts per peer;
--peers as a table on stderr and as JSON objects after the datagrams; files that cannot be read.
Every wait is bounded.

Usage: read_check.py <path of pellow-cli>
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from cli_process import CliProcess, run  # noqa: E402
from pellow_session import Checks, free_port, udp_socket  # noqa: E402

import socket  # noqa: E402

check = Checks()
CLI = sys.argv[1]
COLUMNS = ["peer", "in_datagrams", "in_bytes", "out_datagrams", "out_bytes", "too_long",
           "first_seen", "last_seen", "rate_now_pps", "mean_rate_pps", "mean_gap_ms",
           "gap_jitter_ms"]


def tshark(*arguments):
    """tshark's output lines, or None when it is not installed."""
    if shutil.which("tshark") is None:
        return None
    done = subprocess.run(["tshark", *arguments], capture_output=True, timeout=60, check=False)
    return done.stdout.decode().splitlines()


def listened(folder):
    """Datagrams from three IPv4 senders and one over ::1 through listen -6 --pcap -f json:
    (the JSON objects listen printed, the capture's path)."""
    pcap = os.path.join(folder, "listen.pcap")
    port = free_port()
    payloads = [b"first", b"\x00\x01\xff\\ tab\there\r\n\xad", b"", b"x" * 2048, b"y" * 3000,
                b"again"]
    with CliProcess(CLI, "listen", "-p", str(port), "-6", "--pcap", pcap, "-f", "json",
                    "-c", str(len(payloads))) as cli:  # the too-long one is not counted
        check(cli.wait_for_err(rb"^listening on") is not None, f"listen listens ({cli.err})")
        senders = [udp_socket(), udp_socket(), udp_socket()]
        for i, payload in enumerate(payloads):
            senders[i % 3].sendto(payload, ("127.0.0.1", port))
        six = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM)
        six.sendto(b"over six", ("::1", port))
        check(cli.finish() == 0, f"listen ends at its count ({cli.err})")
        return [json.loads(line) for line in cli.out], pcap


def check_read_gives_back_what_listen_printed(folder):
    printed, pcap = listened(folder)
    check(len(printed) == 7, f"listen printed every datagram: {len(printed)}")
    code, out, err = run(CLI, "read", pcap, "-f", "json")
    read = [json.loads(line) for line in out]
    check(code == 0, f"read exits 0 ({code}, {err})")
    fields = ["time", "peer", "length", "status", "hex", "text"]
    check([[d[f] for f in fields] for d in read] == [[d[f] for f in fields] for d in printed],
          f"read -f json gives back what listen printed:\n{read}\n{printed}")
    check(err[-1] == b"Read 7 UDP datagrams of 7 frames.", f"the summary on stderr: {err}")

    converted = os.path.join(folder, "listen.pcapng")
    if shutil.which("editcap") is not None:
        subprocess.run(["editcap", "-F", "pcapng", pcap, converted], check=True, timeout=60)
        code, out_ng, _ = run(CLI, "read", converted, "-f", "json")
        check(code == 0 and out_ng == out, "the same capture as pcapng reads the same")

    # tshark's own reading of the same file: the same sources, lengths and payloads.
    lines = tshark("-r", pcap, "-T", "fields", "-E", "separator=|", "-e", "ip.src", "-e",
                   "ipv6.src", "-e", "udp.srcport", "-e", "udp.length", "-e", "data.data")
    if lines is None:
        print("tshark is not installed: the cross-check is skipped")
        return read, pcap
    theirs = []
    for line in lines:
        v4, v6, port, length, data = line.split("|")
        host = v4 if v4 else "[" + v6 + "]"
        theirs.append([host + ":" + port, int(length) - 8, data.replace(":", "")])
    ours = [[d["peer"], d["length"], d["hex"]] for d in read]
    # The too-long datagram keeps 2048 bytes in the file, as in the log: so does tshark's data.
    check(theirs == ours, f"tshark reads the same datagrams:\n{theirs}\n{ours}")
    return read, pcap


def check_peers(read, pcap):
    code, out, err = run(CLI, "read", pcap, "--peers")
    check(code == 0 and len(out) == len(read), f"--peers keeps the datagrams on stdout ({code})")
    table = [line.decode() for line in err[:-1]]
    check(table and table[0].split() == COLUMNS, f"the table's head is the CSV's columns: {table}")
    rows = {line.split()[0]: line.split() for line in table[1:]}
    expected = {}
    for d in read:
        counts = expected.setdefault(d["peer"], [0, 0, 0])
        counts[0] += 1
        counts[1] += d["length"]
        counts[2] += d["status"] != "ok"
    check({p: [int(r[1]), int(r[2]), int(r[5])] for p, r in rows.items()} == expected,
          f"a line a peer, with its datagrams, bytes and too-long ones: {rows} {expected}")
    check(all(len(line.split()) == len(COLUMNS) for line in table[1:]), f"every column: {table}")
    # Counts stand right-aligned under their names.
    head = table[0]
    ends = [head.index(name) + len(name) for name in ("in_datagrams", "in_bytes", "too_long")]
    check(all(line[end - 1] != " " and (end == len(line) or line[end] == " ")
              for line in table[1:] for end in ends), f"the columns aligned: {table}")

    code, out, _ = run(CLI, "read", pcap, "--peers", "-f", "json")
    objects = [json.loads(line) for line in out]
    kinds = [o.get("kind") for o in objects]
    check(kinds == [None] * len(read) + ["peer"] * len(expected),
          f"the peer objects follow the datagrams: {kinds}")
    peer_objects = [o for o in objects if o.get("kind") == "peer"]
    check(all(list(o.keys()) == ["kind"] + COLUMNS for o in peer_objects),
          f"their keys are the CSV's columns: {peer_objects[:1]}")
    check(all(isinstance(o["in_datagrams"], int) and isinstance(o["rate_now_pps"], float)
              for o in peer_objects), "counts and rates as numbers")
    busy = [o for o in peer_objects if o["in_datagrams"] == 2]
    check(busy and isinstance(busy[0]["mean_gap_ms"], float) and
          all(o["mean_gap_ms"] is None for o in peer_objects if o["in_datagrams"] == 1),
          f"a gap once a peer came twice, null before: {peer_objects}")

    # tshark's count of packets per UDP endpoint agrees for the senders.
    lines = tshark("-r", pcap, "-q", "-z", "endpoints,udp")
    if lines is not None:
        theirs = {}
        for line in lines:
            parts = line.split()
            if len(parts) >= 3 and parts[1].isdigit() and parts[2].isdigit():
                host = parts[0] if ":" not in parts[0] else "[" + parts[0] + "]"
                theirs[host + ":" + parts[1]] = int(parts[2])
        check(all(theirs.get(p) == c[0] for p, c in expected.items()),
              f"tshark counts the same packets per sender: {theirs} {expected}")


def check_listen_and_run_peers(folder):
    """listen --peers and run --peers: the table of what they saw at their end."""
    port = free_port()
    with CliProcess(CLI, "listen", "-p", str(port), "--echo", "--peers", "-c", "3") as cli:
        check(cli.wait_for_err(rb"^listening on") is not None, f"listen listens ({cli.err})")
        one, two = udp_socket(), udp_socket()
        for sender, payload in ((one, b"aa"), (one, b"bbbb"), (two, b"c")):
            sender.sendto(payload, ("127.0.0.1", port))
        check(cli.finish() == 0, f"listen --peers ends at its count ({cli.err})")
        table = [line.decode() for line in cli.err if line.split()[:1] == [b"peer"] or
                 line.startswith(b"127.0.0.1:")]
        check(len(table) == 3 and table[0].split() == COLUMNS, f"a head and a line a peer: {table}")
        rows = {line.split()[0]: line.split() for line in table[1:]}
        mine = f"127.0.0.1:{one.getsockname()[1]}"
        # in: 2 datagrams, 6 bytes; out: the echoes of both.
        check(mine in rows and rows[mine][1:5] == ["2", "6", "2", "6"],
              f"the echoes count as out: {rows}")

    port = free_port()
    run_folder = os.path.join(folder, "run")
    os.makedirs(run_folder)
    with open(os.path.join(run_folder, "SD.dat"), "wb") as file:
        file.write(b"UDPENABLED\r\nUDPSERVER\r\nPORT\t " + str(port).encode() +
                   b" \r\nTXINTERVAL\t 20 \r\n")
    with CliProcess(CLI, "run", "--folder", run_folder, "--peers", "-f", "json", "-c", "2") as cli:
        check(cli.wait_for_err(rb"^Ready$") is not None, f"run starts ({cli.err})")
        sender = udp_socket()
        sender.sendto(b"x", ("127.0.0.1", port))
        sender.sendto(b"yz", ("127.0.0.1", port))
        check(cli.finish() == 0, f"run --peers ends at its count ({cli.err})")
        objects = [json.loads(line) for line in cli.out]
        peers = [o for o in objects if o.get("kind") == "peer"]
        check(len(objects) == 3 and len(peers) == 1 and objects[-1] is peers[0],
              f"run prints its peer after the datagrams: {objects}")
        check(peers and peers[0]["in_datagrams"] == 2 and peers[0]["in_bytes"] == 3,
              f"with its counts: {peers}")


def check_what_cannot_be_read(folder):
    code, _, err = run(CLI, "read", os.path.join(folder, "missing.pcap"))
    check(code == 2 and len(err) == 1 and b"Cannot read " in err[0],
          f"a missing file: exit 2 with the reason ({code}, {err})")
    text = os.path.join(folder, "text.pcap")
    with open(text, "wb") as file:
        file.write(b"not a capture\n")
    code, _, err = run(CLI, "read", text)
    check(code == 2 and b"Cannot read " in err[0], f"not a capture: exit 2 ({code}, {err})")
    code, _, err = run(CLI, "read")
    check(code == 2 and b"missing FILE" in err[0], f"no file: bad usage ({code}, {err})")


def main():
    folder = tempfile.mkdtemp(prefix="pellow-cli-read-")
    try:
        read, pcap = check_read_gives_back_what_listen_printed(folder)
        check_peers(read, pcap)
        check_listen_and_run_peers(folder)
        check_what_cannot_be_read(folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
