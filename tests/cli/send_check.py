#!/usr/bin/env python3
"""pellow-cli send through the real executable on 127.0.0.1: TEXT converted to Windows-1252 (or
raw), --hex and --file (stdin too), --repeat with --interval, --from-port, replies printed in
each format with --wait and --count, and every exit status send can give. Every wait is bounded.

Usage: send_check.py <path of pellow-cli>
"""

import json
import os
import re
import select
import socket
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from answering_peer import AnsweringPeer  # noqa: E402
from cli_process import CliProcess, run  # noqa: E402
from pcap_file import read_pcap  # noqa: E402
from pellow_session import Checks, free_port, udp_socket  # noqa: E402

check = Checks()
CLI = sys.argv[1]


def receive(s, seconds=5):
    """The datagrams that reach the socket until none has come for a short while."""
    got = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        ready, _, _ = select.select([s], [], [], 0.3 if got else end - time.monotonic())
        if not ready:
            if got:
                break
            continue
        got.append(s.recvfrom(70000))
    return got


class Echo(AnsweringPeer):
    """Answers every datagram with reply(payload), from a thread, until closed."""

    def __init__(self, reply=lambda p: [p]):
        self.reply = reply
        self.heard = []
        super().__init__()

    def answer(self, payload, sender):
        self.heard.append((payload, sender))
        return self.reply(payload)



def sends(*arguments, stdin=None):
    """Runs send against a fresh socket: (exit status, stdout, stderr, datagrams that came)."""
    target = udp_socket()
    port = target.getsockname()[1]
    code, out, err = run(CLI, "send", "127.0.0.1", str(port), *arguments, stdin=stdin)
    got = receive(target, 2) if code == 0 else []
    target.close()
    return code, out, err, got


def check_payloads():
    code, _, err, got = sends("h\u00e9llo \u20ac\u221e")
    check(code == 0, f"send TEXT exits 0 ({code}, {err})")
    check([p for p, _ in got] == [b"h\xe9llo \x80?"],
          f"TEXT goes out in Windows-1252, '?' for what it lacks: {got}")
    check(any(re.search(rb"^sent 1 datagram of 8 bytes to 127\.0\.0\.1:\d+$", line) for line in err),
          f"the summary tells what went where: {err}")

    _, _, _, got = sends("--raw", "h\u00e9llo")
    check([p for p, _ in got] == ["h\u00e9llo".encode()], f"--raw sends the bytes as given: {got}")

    _, _, _, got = sends("--hex", "00 ff:0d0a-41")
    check([p for p, _ in got] == [b"\x00\xff\r\nA"], f"--hex sends its bytes: {got}")

    _, _, _, got = sends("--", "-dash")
    check([p for p, _ in got] == [b"-dash"], f"a TEXT after -- may start with '-': {got}")

    _, _, _, got = sends("")
    check([p for p, _ in got] == [b""], f"an empty TEXT is a datagram of 0 bytes: {got}")

    binary = bytes(range(256)) * 8
    with tempfile.NamedTemporaryFile() as f:
        f.write(binary)
        f.flush()
        _, _, _, got = sends("--file", f.name)
        check([p for p, _ in got] == [binary], "--file sends the file's bytes as they are")
    _, _, _, got = sends("--file", "-", stdin=b"from\x00stdin\n")
    check([p for p, _ in got] == [b"from\x00stdin\n"], f"--file - sends stdin: {got}")


def check_repeat_and_from_port():
    from_port = free_port()
    start = time.monotonic()
    code, _, _, got = sends("again", "--repeat", "3", "--interval", "100ms", "--from-port",
                            str(from_port))
    took = time.monotonic() - start
    check(code == 0 and [p for p, _ in got] == [b"again"] * 3,
          f"--repeat 3 sends three datagrams ({code}, {got})")
    check(all(sender[1] == from_port for _, sender in got), f"--from-port is the source: {got}")
    check(took >= 0.2, f"--interval spaces the repeats ({took:.3f} s for two intervals)")


def check_replies():
    echo = Echo(lambda p: [b"re:" + p, b"\x01\xe9\"\\"])
    try:
        code, out, err = run(CLI, "send", "127.0.0.1", str(echo.port), "ping", "--wait", "3s",
                             "--count", "2")
        check(code == 0, f"replies counted to --count exit 0 ({code}, {err})")
        check(len(out) == 2, f"one line per reply: {out}")
        line = re.compile(rb"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}[+-]\d\d:\d\d "
                          rb"127\.0\.0\.1:" + str(echo.port).encode() + rb" (\d+) (.*)$")
        parsed = [line.match(x) for x in out]
        check(all(parsed), f"text lines: time, peer, length, text: {out}")
        if all(parsed):
            check([m.group(1) for m in parsed] == [b"7", b"4"], f"the lengths: {out}")
            check(parsed[0].group(2) == b"re:ping", f"the first reply's text: {out[0]}")
            check(parsed[1].group(2) == "\\x01\u00e9\"\\\\".encode(),
                  f"control bytes escaped, 0xE9 in UTF-8: {out[1]}")
        check(any(re.search(rb"^received 2 datagrams, 11 bytes in ", x) for x in err),
              f"the summary counts the replies: {err}")

        code, out, _ = run(CLI, "send", "127.0.0.1", str(echo.port), "json", "-w", "3s", "-c", "2",
                           "--format", "json")
        objects = []
        for x in out:
            try:
                objects.append(json.loads(x))
            except ValueError:
                check(False, f"a json line parses: {x}")
        check(code == 0 and len(objects) == 2, f"two json objects ({code}, {out})")
        if len(objects) == 2:
            first, second = objects
            check(set(first) == {"time", "peer", "length", "status", "hex", "text"},
                  f"the json keys: {sorted(first)}")
            check(first["peer"] == f"127.0.0.1:{echo.port}" and first["length"] == 7 and
                  first["status"] == "ok" and first["hex"] == b"re:json".hex() and
                  first["text"] == "re:json", f"the first object: {first}")
            check(second["text"] == "\x01\u00e9\"\\" and second["hex"] == "01e9225c",
                  f"text read as Windows-1252, hex as sent: {second}")
            check(re.match(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}[+-]\d\d:\d\d$", first["time"]),
                  f"ISO 8601 time with its offset: {first['time']}")

        with tempfile.TemporaryDirectory() as folder:
            pcap = os.path.join(folder, "send.pcap")
            code, _, _ = run(CLI, "send", "127.0.0.1", str(echo.port), "cap", "-w", "3s", "-c", "2",
                             "--pcap", pcap)
            packets = read_pcap(pcap) if code == 0 else []
            check([p[2] for p in packets] == [b"cap", b"re:cap", b"\x01\xe9\"\\"],
                  f"--pcap holds what was sent and what came back: {packets}")
            check(len(packets) == 3 and packets[0][1] == echo.port and
                  packets[1][0] == echo.port and packets[0][0] == packets[1][1],
                  f"with the ports of both ends: {[(p[0], p[1]) for p in packets]}")

        code, out, _ = run(CLI, "send", "127.0.0.1", str(echo.port), "AB", "-w", "3s", "-c", "1",
                           "-f", "hex")
        check(code == 0 and len(out) == 2 and out[1].startswith(b"  0000  72 65 3a 41 42"),
              f"hex: the line, then the dump ({out})")
    finally:
        echo.close()

    silent = udp_socket()
    start = time.monotonic()
    code, out, err = run(CLI, "send", "127.0.0.1", str(silent.getsockname()[1]), "x",
                         "--wait", "300ms")
    took = time.monotonic() - start
    silent.close()
    check(code == 1, f"nothing came back: exit 1 ({code}, {err})")
    check(out == [] and took < 5, f"and it waited only as long as asked ({took:.2f} s)")


def check_refusals():
    port = str(free_port())
    for name, arguments, expected in [
        ("a port of 70000", ["127.0.0.1", "70000", "x"], rb"invalid port '70000' for PORT"),
        ("a host that does not resolve", ["no-such-host.invalid", port, "x"],
         rb"cannot resolve host 'no-such-host\.invalid' for HOST: "),
        ("an IPv6 address with a port stuck to it", ["[::1]:" + port, port, "x"],
         rb"'\[::1\]:\d+' for HOST is no IPv4 address, IPv6 address or host name"),
        ("a port stuck to the host", ["127.0.0.1:" + port, port, "x"],
         rb"'127\.0\.0\.1:\d+' for HOST is no IPv4 address"),
        ("bad hex", ["127.0.0.1", port, "--hex", "4g"], rb"bad hex '4g' for --hex"),
        ("no text", ["127.0.0.1", port], rb"missing TEXT"),
        ("two texts", ["127.0.0.1", port, "a", "--hex", "41"], rb"one datagram at a time"),
        ("an unknown option", ["127.0.0.1", port, "x", "--bogus"], rb"unrecognized option"),
        ("a duration without its unit's sense", ["127.0.0.1", port, "x", "--wait", "soon"],
         rb"invalid duration 'soon' for --wait"),
        ("a missing file", ["127.0.0.1", port, "--file", "/no/such/file"],
         rb"cannot open '/no/such/file': No such file or directory"),
    ]:
        code, out, err = run(CLI, "send", *arguments)
        check(code == 2, f"{name}: exit 2 ({code})")
        check(len(err) == 1 and re.search(rb"^pellow-cli send: " + expected, err[0]),
              f"{name}: one line of reason: {err}")
        check(out == [], f"{name}: nothing on stdout")

    with tempfile.NamedTemporaryFile() as f:
        f.write(b"x" * 65508)
        f.flush()
        code, _, err = run(CLI, "send", "127.0.0.1", port, "--file", f.name)
        check(code == 2 and b"more than the 65507 bytes" in b"".join(err),
              f"a file too large for one datagram: exit 2 ({code}, {err})")

    taken = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    taken.bind(("0.0.0.0", 0))
    code, _, err = run(CLI, "send", "127.0.0.1", port, "x", "--from-port",
                       str(taken.getsockname()[1]))
    taken.close()
    check(code == 3, f"a source port in use: exit 3 ({code})")
    check(len(err) == 1 and err[0].endswith(b"failed: Address already in use."),
          f"with the Winsock text: {err}")

    code, _, err = run(CLI, "send", "255.255.255.255", port, "x")
    check(code == 3 and err and err[-1].endswith(b"failed: Permission Denied."),
          f"a send the layer refuses: exit 3 with its text ({code}, {err})")


def check_rate_capture():
    """--pcap holds the datagrams sent at a rate as it holds those of --interval, and streams them:
    records are in the file while the command still runs."""
    for arguments, count in ((("--rate", "2000"), 1000), (("--bitrate", "64k"), 20)):
        what = " ".join(arguments)
        with Echo(reply=lambda p: []) as receiver, tempfile.TemporaryDirectory() as folder:
            pcap = os.path.join(folder, "rate.pcap")
            code, _, err = run(CLI, "send", "127.0.0.1", str(receiver.port), "paced", *arguments,
                               "--repeat", str(count), "--pcap", pcap)
            packets = read_pcap(pcap) if code == 0 else []
            check(code == 0 and f"sent {count} datagrams".encode() in b" ".join(err),
                  f"{what}: sent {count} ({code}, {err})")
            check(len(packets) == count and all(p[2] == b"paced" for p in packets),
                  f"{what}: --pcap holds every datagram sent ({len(packets)} of {count})")
            check(all(p[1] == receiver.port for p in packets) and len({p[0] for p in packets}) == 1,
                  f"{what}: from the one socket to the receiver: {set((p[0], p[1]) for p in packets)}")
            heard = [payload for payload, _ in receiver.heard]
            senders = {sender[1] for _, sender in receiver.heard}
            check(heard and set(heard) == {b"paced"} and len(heard) <= count and packets and
                  senders == {packets[0][0]},
                  f"{what}: the receiver heard them from the port in the file ({len(heard)}, "
                  f"{senders})")

    # A slow rate: the records reach the file long before the command ends.
    with Echo(reply=lambda p: []) as receiver, tempfile.TemporaryDirectory() as folder:
        pcap = os.path.join(folder, "slow.pcap")
        with CliProcess(CLI, "send", "127.0.0.1", str(receiver.port), "slow", "--rate", "10",
                        "--repeat", "50", "--pcap", pcap) as cli:
            seen = []
            for _ in range(500):  # bounded: the command itself takes about five seconds
                if cli.process.poll() is not None:
                    break
                if os.path.exists(pcap) and os.path.getsize(pcap) > 24:
                    seen = read_pcap(pcap)
                    if seen:
                        break
                time.sleep(0.01)
            running = cli.process.poll() is None
            cli.stop()
        check(running and seen and seen[0][2] == b"slow",
              f"--rate: the first records are in the file while it still sends ({seen[:1]})")


def main():
    check_payloads()
    check_repeat_and_from_port()
    check_replies()
    check_rate_capture()
    check_refusals()
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
