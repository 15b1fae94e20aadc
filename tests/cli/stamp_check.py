#!/usr/bin/env python3
"""STAMP (RFC 8762) through the real pellow-cli on 127.0.0.1 and in a network namespace of this
script's own: pellow-cli probe --stamp against a stateful reflector written here, which loses
every 10th probe on the way there and every 7th answer on the way back (forward and backward
loss exact); pellow-cli listen --stamp answering probes built here byte for byte; tshark's
TWAMP-Test dissector decoding a capture of both; DSCP 46 sent and seen re-marked to 0 by an
nftables rule in the namespace. Every wait is bounded.

Usage: stamp_check.py <path of pellow-cli>
"""

import json
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from answering_peer import AnsweringPeer  # noqa: E402
from cli_process import CliProcess, run  # noqa: E402
from pellow_session import Checks, free_port, udp_socket  # noqa: E402

check = Checks()
CLI = sys.argv[1]

NTP_OFFSET = 2208988800


def ntp_now():
    now = time.time()
    seconds = int(now)
    return (seconds + NTP_OFFSET) << 32 | int((now - seconds) * (1 << 32))


class Reflector(AnsweringPeer):
    """A stateful STAMP session-reflector after RFC 8762 section 4.3: its own sequence per
    session from 0. Probe number k it is sent (from 1) is lost when k % drop_forward == 0 (it
    never reached it, so it is not numbered); answer number n (from 1) when n % drop_back == 0."""

    def __init__(self, drop_forward, drop_back):
        self.drop_forward, self.drop_back = drop_forward, drop_back
        self.probes, self.numbered = 0, {}
        super().__init__()

    def answer(self, payload, sender):
        received = ntp_now()
        self.probes += 1
        if self.probes % self.drop_forward == 0 or len(payload) < 44:
            return []
        sequence, timestamp, error = struct.unpack("!IQH", payload[:14])
        number = self.numbered.get(sender, 0)
        self.numbered[sender] = number + 1
        if (number + 1) % self.drop_back == 0:
            return []
        answer = struct.pack("!IQHHQIQHHB3x", number, ntp_now(), 0x0001, 0, received,
                             sequence, timestamp, error, 0, 64)
        return [answer + bytes(len(payload) - len(answer))]


def results_of(out):
    try:
        return json.loads(b"".join(out))
    except ValueError:
        check(False, f"the JSON parses: {out}")
        return {}


def check_loss_by_direction():
    with Reflector(drop_forward=10, drop_back=7) as reflector:
        code, out, err = run(CLI, "probe", "--stamp", "127.0.0.1", str(reflector.port), "-r", "500",
                             "-c", "100", "-t", "300ms", "-f", "json")
        results = results_of(out)
        check(code == 0, f"a finished test: exit 0 ({code}, {err})")
        check(results.get("sent") == 100 and results.get("received") == 78 and
              results.get("lost") == 22, f"the counts: {results}")
        # 10 probes never reached it; of the 90 it numbered, 12 answers were lost.
        check(results.get("lost_forward") == 10 and results.get("lost_backward") == 12,
              f"the loss by direction: {results.get('lost_forward')}, {results.get('lost_backward')}")
        check(results.get("settings", {}).get("probe") == "stamp", f"STAMP probes: {results}")
        rtt = results.get("rtt_ms") or {}
        check(all(k in rtt for k in ("min", "mean", "median", "p90", "p99", "p99_9", "p99_99",
                                     "max", "stddev", "jitter")), f"the round-trip figures: {rtt}")
        # The same reflector said stateless: no direction.
        code, out, _ = run(CLI, "probe", "--stamp", "127.0.0.1", str(reflector.port), "-r", "500",
                           "-c", "20", "-t", "300ms", "--reflector", "stateless", "-f", "json")
        results = results_of(out)
        check(results.get("lost_forward", 0) is None and results.get("lost_backward", 0) is None,
              f"a stateless reflector gives no direction: {results}")
        # In text, with interval reports and a warm-up.
        code, out, err = run(CLI, "probe", "--stamp", "127.0.0.1", str(reflector.port), "-r", "200",
                             "-c", "110", "--warmup", "10", "-t", "300ms", "-i", "250ms")
        text = b"\n".join(out)
        check(re.search(rb"^Probes: 100 sent,", text, re.M) is not None,
              f"the warm-up left out of the counts: {out}")
        check(re.search(rb"^Lost on the way there: \d+; lost on the way back: \d+$", text, re.M),
              f"the loss by direction in text: {out}")
        intervals = [line for line in out if line.startswith(b"[")]
        check(len(intervals) >= 2 and all(
            re.fullmatch(rb"\[ *\d+\.\d- *\d+\.\d s\] sent \d+ lost \d+ \(\d+\.\d\d %\)"
                         rb"( median \d+\.\d{3} ms p99 \d+\.\d{3} ms| no echo)", line)
            for line in intervals), f"a line per interval: {intervals}")


def check_sizes_and_ports():
    code, _, err = run(CLI, "probe", "--stamp", "127.0.0.1", "-s", "43", "-c", "1")
    check(code == 2 and err and b"--size 43 is out of range (44 to 2048 bytes)" in err[-1],
          f"a probe below STAMP's 44 bytes is refused: {code} {err}")
    code, _, err = run(CLI, "probe", "127.0.0.1", "-c", "1")
    check(code == 2, f"without --stamp the PORT is needed: {code} {err}")


def stamp_probe(sequence, size=44):
    return struct.pack("!IQH", sequence, ntp_now(), 0x8001).ljust(size, b"\0")


def check_reflector():
    port = free_port()
    with CliProcess(CLI, "listen", "--stamp", "--echo", "-p", str(port), "--timeout", "30s") as cli:
        check(cli.wait_for_err(rb"reflecting STAMP") is not None, "a STAMP reflector starts")
        sender = udp_socket()
        sender.setsockopt(socket.IPPROTO_IP, socket.IP_TOS, 46 << 2)
        sender.setsockopt(socket.IPPROTO_IP, socket.IP_RECVTOS, 1)
        sender.settimeout(5)
        answers = []
        for sequence in (7, 8, 9):
            probe = stamp_probe(sequence, 60)
            sender.sendto(probe, ("127.0.0.1", port))
            data, ancillary, _, _ = sender.recvmsg(2048, 64)
            tos = [c[2][0] for c in ancillary if c[0] == socket.IPPROTO_IP and c[1] == socket.IP_TOS]
            answers.append((probe, data, tos))
        for number, (probe, data, tos) in enumerate(answers):
            check(len(data) == 60, f"an answer as long as its probe: {len(data)}")
            fields = struct.unpack("!IQHHQIQHHB3s", data[:44])
            own, _, _, mbz1, received, sequence, timestamp, error, mbz2, ttl, mbz3 = fields
            check(own == number, f"the reflector's own sequence from 0: {own}")
            check((sequence, timestamp, error) == struct.unpack("!IQH", probe[:14]),
                  f"the sender's sequence, timestamp and error estimate copied: {fields}")
            check(ttl == 64, f"the TTL the probe came with: {ttl}")
            check(mbz1 == 0 and mbz2 == 0 and mbz3 == b"\0\0\0" and data[44:] == bytes(16),
                  f"MBZ and the padding zero: {data.hex()}")
            check(abs((received >> 32) - (ntp_now() >> 32)) <= 2, f"a receive time of now: {received}")
            check(tos == [46 << 2], f"answered with the DSCP it came with: {tos}")
        # Not STAMP: echoed (the echo role takes it), and counted.
        sender.sendto(b"hello", ("127.0.0.1", port))
        data, _ = sender.recvfrom(2048)
        check(data == b"hello", f"a datagram that is not STAMP is echoed with --echo: {data}")
        sender.close()
        cli.signal(signal.SIGINT)
        check(cli.finish() == 0, "SIGINT ends it")
        check(any(line.startswith(b"reflected 3 STAMP probes, 1 datagrams not STAMP")
                  for line in cli.err), f"the summary: {cli.err}")
        check(b"echoed 1, 0 refused as an echo loop" in cli.err,
              f"the echo role's summary line, as without --stamp: {cli.err}")


class Namespace:
    """A network namespace of this script's own, its lo up; the name carries the process id."""

    def __init__(self):
        self.name = f"pellow-{os.getpid()}-stamp"

    def make(self):
        ok = subprocess.run(["timeout", "20", "ip", "netns", "add", self.name],
                            stderr=subprocess.DEVNULL).returncode == 0
        return ok and self.exec("ip", "link", "set", "lo", "up").returncode == 0

    def exec(self, *arguments, **options):
        return subprocess.run(["timeout", "60", "ip", "netns", "exec", self.name, *arguments],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, **options)

    def cli(self, *arguments):
        return CliProcess("ip", "netns", "exec", self.name, CLI, *arguments)

    def remove(self):
        subprocess.run(["timeout", "20", "ip", "netns", "delete", self.name],
                       stderr=subprocess.DEVNULL)


def check_in_a_namespace():
    if os.geteuid() != 0 or shutil.which("ip") is None:
        print("SKIPPED the capture and DSCP checks: they need root and the ip command to make a "
              "network namespace", flush=True)
        return
    if not shutil.which("tshark") or not shutil.which("nft"):
        check(False, "tshark and nft (scripts/install-deps.sh) are needed for the capture and "
                     "DSCP checks")
        return
    ns = Namespace()
    if not ns.make():
        print("SKIPPED the capture and DSCP checks: network namespaces are not available here",
              flush=True)
        ns.remove()
        return
    folder = tempfile.mkdtemp()
    try:
        capture = os.path.join(folder, "stamp.pcap")
        with ns.cli("listen", "--stamp", "-p", "862", "--timeout", "30s") as reflector:
            check(reflector.wait_for_err(rb"reflecting STAMP") is not None,
                  f"a reflector on port 862 as root: {reflector.err}")
            dumpcap = subprocess.Popen(["ip", "netns", "exec", ns.name, "dumpcap", "-q", "-i", "lo",
                                        "-f", "udp port 862", "-w", capture],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            try:
                # dumpcap says "File: ..." on stderr once it captures.
                ready = select.select([dumpcap.stderr], [], [], 20)[0]
                check(bool(ready), "the capture started")
                if ready:
                    dumpcap.stderr.readline()
                time.sleep(0.2)
                done = ns.exec(CLI, "probe", "--stamp", "127.0.0.1", "-r", "100", "-c", "5", "-t",
                               "500ms")
                check(done.returncode == 0 and b"Probes: 5 sent, 5 received" in done.stdout,
                      f"five probes to port 862 answered: exit {done.returncode} {done.stdout}")
                time.sleep(0.3)
            finally:
                dumpcap.terminate()
                dumpcap.wait(timeout=10)
        decoded = subprocess.run(
            ["timeout", "60", "tshark", "-r", capture, "-d", "udp.port==862,twamp.test", "-T",
             "fields", "-e", "udp.srcport", "-e", "twamp.test.seq_number",
             "-e", "twamp.test.sender_seq_number"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        lines = [line.split("\t") for line in decoded.stdout.splitlines() if line.strip()]
        probes = [int(f[1]) for f in lines if f[0] != "862" and f[1]]
        answers = [(int(f[1]), int(f[2])) for f in lines if f[0] == "862" and f[1] and f[2]]
        check(probes == [0, 1, 2, 3, 4], f"tshark reads the probes' sequence numbers: {lines}")
        check(answers == [(i, i) for i in range(5)],
              f"and the answers' own and the sender's: {lines} {decoded.stderr[-300:]}")

        # DSCP 46 sent, the answers re-marked to 0 on their way by a rule of the namespace's.
        rules = ("table inet pellow_dscp {\n"
                 "  chain out {\n"
                 "    type filter hook output priority 0;\n"
                 "    udp sport 862 ip dscp set cs0\n"
                 "  }\n"
                 "}\n")
        added = ns.exec("nft", "-f", "-", input=rules.encode())
        check(added.returncode == 0, f"the nftables rule: {added.stderr}")
        with ns.cli("listen", "--stamp", "-p", "862", "--timeout", "30s") as reflector:
            check(reflector.wait_for_err(rb"reflecting STAMP") is not None, "the reflector again")
            done = ns.exec(CLI, "probe", "--stamp", "127.0.0.1", "-r", "100", "-c", "5", "-t",
                           "500ms", "--dscp", "46")
            text = done.stdout.decode()
            check("DSCP: sent EF (46), came back with 0 (CS0)" in text,
                  f"the re-marking reported: {text}")
            done = ns.exec(CLI, "probe", "--stamp", "127.0.0.1", "-r", "100", "-c", "5", "-t",
                           "500ms", "--dscp", "46", "-f", "json")
            results = json.loads(done.stdout or b"{}")
            check(results.get("settings", {}).get("dscp") == 46 and results.get("dscp_back") == [0],
                  f"and in JSON: {results.get('settings')} {results.get('dscp_back')}")
    finally:
        ns.remove()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    check_loss_by_direction()
    check_sizes_and_ports()
    check_reflector()
    check_in_a_namespace()
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
