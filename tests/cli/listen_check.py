#!/usr/bin/env python3
"""pellow-cli listen through the real executable on 127.0.0.1: every datagram from any sender,
in each format, live through a pipe; --echo with its loop guard against a second echoer;
--bind; --count and --timeout with their statuses; SIGTERM with the summary; a capture file read
back; a copy without the capture-file part beside it, which says so for --pcap and works without
it; a port in use. Every wait is bounded.

Usage: listen_check.py <path of pellow-cli>
"""

import json
import os
import re
import shutil
import signal
import socket
import struct
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from cli_process import CliProcess, run  # noqa: E402
from pcap_file import read_pcap  # noqa: E402
from pellow_session import Checks, bounce_echoes, free_port, receive_all, udp_socket  # noqa: E402

check = Checks()
CLI = sys.argv[1]
TIME = rb"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}[+-]\d\d:\d\d"


def listening(*arguments):
    """A listener on a free port, once it says it listens: (process, port)."""
    port = free_port()
    cli = CliProcess(CLI, "listen", "--port", str(port), *arguments)
    check(cli.wait_for_err(rb"^listening on 0\.0\.0\.0:" + str(port).encode()) is not None,
          f"listen says where it listens ({cli.err})")
    return cli, port



def check_every_datagram_live():
    folder = tempfile.mkdtemp(prefix="pellow-cli-listen-")
    pcap = os.path.join(folder, "listen.pcap")
    cli, port = listening("--pcap", pcap)
    with cli:
        peers = [udp_socket(), udp_socket()]
        payloads = [b"first", b"\x00\x01\xff\\ tab\there\r\n", b"", b"x" * 2048]
        for i, payload in enumerate(payloads):
            peers[i % 2].sendto(payload, ("127.0.0.1", port))
        check(cli.wait_for_out_count(len(payloads)),
              f"each datagram is on stdout as it comes, through a pipe ({cli.out})")
        lines = list(cli.out)
        pattern = re.compile(rb"^" + TIME + rb" 127\.0\.0\.1:(\d+) (\d+) ?(.*)$")
        parsed = [pattern.match(x) for x in lines]
        check(all(parsed), f"time, peer, length, text: {lines}")
        if all(parsed):
            check([int(m.group(1)) for m in parsed] ==
                  [peers[i % 2].getsockname()[1] for i in range(len(payloads))],
                  "from every sender, each its own port")
            check([int(m.group(2)) for m in parsed] == [len(p) for p in payloads], "the lengths")
            check(parsed[1].group(3) == rb"\x00\x01" + "\u00ff".encode() + rb"\\ tab\there\r\n",
                  f"escapes, and 0xFF as its Windows-1252 character: {lines[1]}")
        big = udp_socket()
        big.sendto(b"y" * 3000, ("127.0.0.1", port))
        line = cli.wait_for(cli.out, lambda x: b" 3000 [too long, dropped] yyy" in x)
        check(line is not None, f"a datagram over 2048 bytes shows as dropped: {cli.out[-1:]}")
        cli.signal(signal.SIGTERM)
        code = cli.finish()
        check(code == 0, f"SIGTERM: exit 0 ({code})")
        check(any(re.search(rb"^received 4 datagrams, 2068 bytes in ", x) for x in cli.err),
              f"SIGTERM: the summary ({cli.err})")
        check(any(x == b"1 datagram over 2048 bytes dropped" for x in cli.err),
              f"and the one dropped: {cli.err}")
        packets = read_pcap(pcap)
        check([p[2] for p in packets[:4]] == payloads, "the capture file holds every datagram")
        check(len(packets) == 5 and packets[4][3] == 20 + 8 + 3000,
              f"the dropped one with its real length: {[p[3] for p in packets]}")
        check(all(p[1] == port for p in packets), "sent to the listening port")


def check_json_and_count():
    cli, port = listening("--format", "json", "--count", "3")
    with cli:
        peer = udp_socket()
        for payload in (b"a", b"\x80\x81\"", b"c", b"d"):
            peer.sendto(payload, ("127.0.0.1", port))
        code = cli.finish()
        check(code == 0, f"--count reached: exit 0 ({code})")
        rows = []
        for x in cli.out:
            try:
                rows.append(json.loads(x))
            except ValueError:
                check(False, f"json line parses: {x}")
        check(len(rows) == 3, f"exactly --count rows: {cli.out}")
        if len(rows) == 3:
            check(rows[1]["text"] == "\u20ac\u0081\"" and rows[1]["hex"] == "808122",
                  f"Windows-1252 text, the undefined byte as its C1 control: {rows[1]}")
            check(b"\\u0081" in cli.out[1], f"control characters escaped in the line: {cli.out[1]}")
            check(rows[0]["peer"] == f"127.0.0.1:{peer.getsockname()[1]}" and
                  rows[0]["status"] == "ok" and rows[0]["length"] == 1, f"row fields: {rows[0]}")

    start = time.monotonic()
    cli, port = listening("--count", "5", "--timeout", "500ms")
    with cli:
        udp_socket().sendto(b"only one", ("127.0.0.1", port))
        code = cli.finish()
        check(code == 1, f"--timeout before --count: exit 1 ({code})")
        check(time.monotonic() - start < 10, "the timeout is kept")
        check(len(cli.out) == 1, f"with what came printed: {cli.out}")

    cli, _ = listening("--timeout", "300ms")
    with cli:
        check(cli.finish() == 0, "--timeout without --count: exit 0")


def check_without_the_pcap_part():
    """libpcap comes with a part loaded when --pcap first needs it: a copy of the program with
    no part beside it (nor a package's library folder above it) says what is missing, writes
    nothing, and runs as ever without --pcap."""
    folder = tempfile.mkdtemp(prefix="pellow-cli-parts-")
    try:
        copy = os.path.join(folder, "pellow-cli")
        shutil.copy2(CLI, copy)
        pcap = os.path.join(folder, "none.pcap")
        port = free_port()
        cli = CliProcess(copy, "listen", "--port", str(port), "--pcap", pcap)
        with cli:
            code = cli.finish()
            expected = (f"pellow-cli listen: cannot write the capture file '{pcap}': The capture file "
                        f"needs pellow-pcap.so, which is not in {folder} or ").encode()
            check(code == 2 and len(cli.err) == 1 and cli.err[0].startswith(expected),
                  f"--pcap without its part: exit 2 and one line ({code}, {cli.err})")
            check(not os.path.exists(pcap), "no capture file is made")
        port = free_port()
        cli = CliProcess(copy, "listen", "--port", str(port), "--count", "1")
        with cli:
            check(cli.wait_for_err(rb"^listening on ") is not None, f"it listens ({cli.err})")
            udp_socket().sendto(b"still here", ("127.0.0.1", port))
            code = cli.finish()
            check(code == 0 and len(cli.out) == 1 and cli.out[0].endswith(b"still here"),
                  f"without --pcap it works as ever ({code}, {cli.out})")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def check_echo_and_guard():
    pcap = os.path.join(tempfile.mkdtemp(prefix="pellow-cli-listen-"), "echo.pcap")
    cli, port = listening("--echo", "--format", "hex", "--pcap", pcap)
    with cli:
        peer = udp_socket()
        peer.sendto(b"echo me", ("127.0.0.1", port))
        got = []
        receive_all([peer], 2.0, lambda s, p, a: got.append(p))
        check(got == [b"echo me"], f"--echo sends each datagram back unchanged: {got}")
        check(cli.wait_for_out_count(2) and cli.out[1].startswith(b"  0000  65 63 68 6f 20 6d 65"),
              f"hex: the line and its dump: {cli.out[:2]}")

        # A second echoer facing this one: the guard ends the loop.
        bounces = bounce_echoes(udp_socket(), b"loop", ("127.0.0.1", port), 3.0, 0.5)
        check(0 < bounces < 20, f"an echo loop ends after a few bounces ({bounces})")
        cli.signal(signal.SIGINT)
        check(cli.finish() == 0, "SIGINT: exit 0")
        check(any(re.search(rb"^echoed \d+, [1-9]\d* refused as an echo loop", x) for x in cli.err),
              f"the summary counts the refused echo: {cli.err[-3:]}")
        packets = read_pcap(pcap)
        mine = peer.getsockname()[1]
        check(packets[:2] == [(mine, port, b"echo me", 28 + 7), (port, mine, b"echo me", 28 + 7)],
              f"the capture file holds the datagram and its echo: {packets[:2]}")


def check_burst_echoed_in_order():
    # A burst read in batches: every datagram back once, and in the capture file each one right
    # before its echo; --count ends it on the last, whose echo is still in the file.
    pcap = os.path.join(tempfile.mkdtemp(prefix="pellow-cli-listen-"), "burst.pcap")
    cli, port = listening("--echo", "--count", "40", "--pcap", pcap)
    with cli:
        peer = udp_socket()
        payloads = [b"burst %02d" % i for i in range(40)]
        for payload in payloads:
            peer.sendto(payload, ("127.0.0.1", port))
        got = []
        receive_all([peer], 1.5, lambda s, p, a: got.append(p))
        check(sorted(got) == payloads, f"each datagram of a burst is echoed once: {len(got)}")
        check(cli.finish() == 0, "--count reached: exit 0")
        check(any(x == b"echoed 40, 0 refused as an echo loop" for x in cli.err),
              f"the summary counts the echoes: {cli.err[-3:]}")
        mine = peer.getsockname()[1]
        pairs = [(mine, port, p, 28 + len(p)) for p in payloads]
        pairs = [row for pair in zip(pairs, [(port, mine, p, 28 + len(p)) for p in payloads])
                 for row in pair]
        packets = read_pcap(pcap)
        check(packets == pairs, f"each datagram before its echo: {packets[:4]} ({len(packets)})")


def spoofer():
    """A raw socket that sends UDP datagrams with any source on loopback; None without the right
    (CAP_NET_RAW) to make one."""
    try:
        return socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
    except PermissionError:
        return None


def spoof(raw, from_port, to_port, payload):
    """One datagram to 127.0.0.1:to_port as if from 127.0.0.1:from_port (UDP checksum 0: none)."""
    length = 8 + len(payload)
    udp = struct.pack("!HHHH", from_port, to_port, length, 0) + payload
    ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + length, 0, 0, 64, socket.IPPROTO_UDP, 0,
                     socket.inet_aton("127.0.0.1"), socket.inet_aton("127.0.0.1"))
    raw.sendto(ip + udp, ("127.0.0.1", 0))


def summary_of(cli):
    """The JSON summary, the last line on stderr."""
    try:
        return json.loads(cli.err[-1])
    except (IndexError, ValueError):
        return {}


def check_spoofed_loops_end():
    raw = spoofer()
    if raw is None:
        print("spoofed loops: skipped, no raw socket without CAP_NET_RAW")
        return
    # Two echoing copies, and 1,000 distinct datagrams spoofed to A as if from B: they take turns
    # between them, and every one of them stops after its allowance.
    a, port_a = listening("--echo", "--format", "json", "--timeout", "4s")
    b, port_b = listening("--echo", "--format", "json", "--timeout", "4s")
    with a, b:
        for n in range(1000):
            spoof(raw, port_b, port_a, b"spoofed %d" % n)
        check(a.finish() == 0 and b.finish() == 0, "both end at their timeout")
        ends = [summary_of(a), summary_of(b)]
        check(all(e.get("echoed", 10**9) <= 4000 for e in ends) and
              sum(e.get("echo_refused", 0) for e in ends) == 1000,
              f"the loop of 1,000 datagrams ends after a few rounds, not at the timeout: {ends}")

    # One copy, spoofed datagrams from its own address and port: never echoed to itself.
    c, port_c = listening("--echo", "--format", "json", "--timeout", "1s")
    with c:
        for payload in (b"XXXX", b"YYYY"):
            spoof(raw, port_c, port_c, payload)
        check(c.finish() == 0, "the lone copy ends at its timeout")
        end = summary_of(c)
        check(end.get("echoed") == 0 and end.get("received") == 2 and end.get("echo_refused") == 2,
              f"it never echoes to its own port: {end}")
    raw.close()


def check_json_summary():
    cli, port = listening("--format", "json", "--count", "2")
    with cli:
        peer = udp_socket()
        peer.sendto(b"one", ("127.0.0.1", port))
        peer.sendto(b"three", ("127.0.0.1", port))
        check(cli.finish() == 0, "--count 2 with json: exit 0")
        end = summary_of(cli)
        check(sorted(end) == sorted(["received", "bytes", "seconds", "echoed", "echo_refused",
                                     "system_dropped", "log_dropped", "not_printed"]) and
              end["received"] == 2 and end["bytes"] == 8 and end["system_dropped"] == 0,
              f"the summary is one JSON object, the last line on stderr: {cli.err[-1:]}")


def check_bind_and_port_in_use():
    port = free_port()
    with CliProcess(CLI, "listen", "-p", str(port), "-b", "127.0.0.1", "-c", "1") as cli:
        check(cli.wait_for_err(rb"^listening on 127\.0\.0\.1:" + str(port).encode()) is not None,
              f"--bind: on that address only ({cli.err})")
        udp_socket().sendto(b"bound", ("127.0.0.1", port))
        check(cli.finish() == 0 and cli.out[0].endswith(b" 5 bound"), f"and reads it: {cli.out}")

    taken = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    taken.bind(("0.0.0.0", 0))
    code, out, err = run(CLI, "listen", "-p", str(taken.getsockname()[1]))
    taken.close()
    check(code == 3, f"a port in use: exit 3 ({code})")
    check(len(err) == 1 and err[0].endswith(b"failed: Address already in use."),
          f"with the Winsock text: {err}")

    code, _, err = run(CLI, "listen", "-p", str(port), "--bind", "no-such-host.invalid")
    check(code == 2 and len(err) == 1 and b"cannot resolve host 'no-such-host.invalid'" in err[0],
          f"a --bind that does not resolve: exit 2 ({code}, {err})")


def main():
    check_every_datagram_live()
    check_json_and_count()
    check_echo_and_guard()
    check_burst_echoed_in_order()
    check_spoofed_loops_end()
    check_json_summary()
    check_without_the_pcap_part()
    check_bind_and_port_in_use()
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
