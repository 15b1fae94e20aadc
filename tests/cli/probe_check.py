#!/usr/bin/env python3
"""pellow-cli probe through the real executable on 127.0.0.1, against pellow-cli listen --echo
and against an echo server of this script's that can lose, delay or stay silent: the results in
text and JSON, loss counted, the limits (--max-loss, --max-rtt against the p99) giving 0 or 4,
nothing back giving 1, SIGINT ending the test with its results. Every wait is bounded.

Usage: probe_check.py <path of pellow-cli>
"""

import json
import os
import re
import signal
import socket
import sys
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from answering_peer import AnsweringPeer  # noqa: E402
from cli_process import CliProcess, run  # noqa: E402
from pellow_session import Checks, free_port, udp_socket  # noqa: E402

check = Checks()
CLI = sys.argv[1]


class Echo(AnsweringPeer):
    """Echoes every datagram, except every drop-th one; after delay seconds."""

    def __init__(self, drop=0, delay=0.0):
        self.drop, self.delay = drop, delay
        self.heard = 0
        self.answered = 0
        super().__init__()

    def answer(self, payload, sender):
        self.heard += 1
        if self.drop and self.heard % self.drop == 0:
            return []
        if self.delay:
            time.sleep(self.delay)
        self.answered += 1  # before it goes, so it is counted by the time it is read
        return [payload]


def main():
    # Against pellow-cli's own echo.
    port = free_port()
    with CliProcess(CLI, "listen", "-p", str(port), "--echo", "--timeout", "30s") as echo:
        check(echo.wait_for_err(rb"^listening on") is not None, "an echoing listener starts")
        code, out, err = run(CLI, "probe", "127.0.0.1", str(port), "--rate", "200", "--count",
                             "100", "--max-loss", "0", "--max-rtt", "500ms")
        text = b"\n".join(out)
        check(code == 0, f"within the limits: exit 0 ({code}, {err})")
        check(re.search(rb"^Probes: 100 sent, 100 received, 0 lost \(0\.00 %\)", text, re.M),
              f"the counts: {out}")
        check(re.search(rb"^Round trip \(ms\): min \d+\.\d{3}, mean .*, p99 ", text, re.M),
              f"the round-trip figures: {out}")
        check(err[:1] == [f"probing 127.0.0.1:{port}: 200 probes/s of 64 bytes, 100 probes".encode()],
              f"what it does, on stderr: {err}")

    # Losses, in JSON.
    with Echo(drop=4) as lossy:
        code, out, err = run(CLI, "probe", "127.0.0.1", str(lossy.port), "-r", "500", "-c", "200",
                             "-t", "300ms", "--max-loss", "10", "--format", "json")
        check(code == 4, f"25 % lost beyond --max-loss 10: exit 4 ({code})")
        check(err[-1:] == [b"limit missed: loss 25.00 % is over --max-loss 10 %"],
              f"the limit missed, and by how much: {err}")
        try:
            results = json.loads(b"".join(out))
        except ValueError:
            results = {}
            check(False, f"the JSON parses: {out}")
        check(results.get("sent") == 200 and results.get("lost") == 50 and
              abs(results.get("loss_percent", 0) - 25) < 1e-9,
              f"the JSON counts: {dict((k, results.get(k)) for k in ('sent', 'lost', 'loss_percent'))}")
        check(results.get("state") == "finished", f"a finished run: {results.get('state')}")
        check(results.get("peer") == f"127.0.0.1:{lossy.port}", f"the peer: {results.get('peer')}")
        local = results.get("local") or ""
        check(re.fullmatch(r"127\.0\.0\.1:[1-9]\d*", local) is not None, f"the local end: {local}")
        check(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}[+-]\d\d:\d\d",
                           results.get("started") or "") is not None,
              f"the wall-clock start: {results.get('started')}")
        histogram = results.get("rtt_histogram") or {}
        check(histogram.get("le_ms") == [0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500,
                                         1000, 2000, 5000] and
              (histogram.get("cumulative") or [0])[-1] == 150,
              f"the round-trip histogram: {histogram}")

    # Slow echoes against --max-rtt.
    with Echo(delay=0.02) as slow:
        code, _, err = run(CLI, "probe", "127.0.0.1", str(slow.port), "-r", "20", "-c", "10",
                           "--max-rtt", "5ms")
        check(code == 4, f"a p99 above --max-rtt: exit 4 ({code})")
        check(len(err) > 0 and re.match(rb"^limit missed: round trip p99 \d+\.\d{3} ms is over "
                                        rb"--max-rtt 5 ms$", err[-1]), f"the p99 missed: {err}")
        code, _, _ = run(CLI, "probe", "127.0.0.1", str(slow.port), "-r", "20", "-c", "10",
                         "--max-rtt", "2s")
        check(code == 0, f"within --max-rtt: exit 0 ({code})")

    # Nothing back.
    silent = udp_socket()
    code, out, err = run(CLI, "probe", "127.0.0.1", str(silent.getsockname()[1]), "-r", "50",
                         "-c", "5", "-t", "100ms")
    check(code == 1, f"no echo at all: exit 1 ({code}, {err})")
    check(re.search(rb"^Probes: 5 sent, 0 received, 5 lost", b"\n".join(out), re.M),
          f"and the results say so: {out}")
    check(b"Round trip (ms): no echoes" in out, f"none came, none is to come: {out}")

    # Until interrupted.
    with Echo() as endless, CliProcess(CLI, "probe", "127.0.0.1", str(endless.port), "-r", "100") as cli:
        check(cli.wait_for_err(rb"until interrupted") is not None, "without --count it goes on")
        time.sleep(0.5)
        cli.signal(signal.SIGINT)
        code = cli.finish()
        text = b"\n".join(cli.out)
        check(code == 0, f"SIGINT ends it, within no limits: exit 0 ({code})")
        sent = re.search(rb"^Probes: (\d+) sent, (\d+) received, 0 lost", text, re.M)
        check(sent is not None and int(sent.group(1)) >= 20 and sent.group(1) == sent.group(2),
              f"with the results of what was sent: {cli.out}")
    silent.close()

    # What the system drops while the probe cannot read (stopped, its receive buffer full of a
    # flood to its port; the capture reader asks for 64 MB, so the flood is larger) ends the text summary and is in the JSON. On loopback every datagram of
    # the flood is either read (counted as ignored: no echo of the run) or dropped by the kernel
    # at the full buffer, so what was not read is the kernel's own count.
    flood = 100_000
    for form in ("text", "json"):
        from_port = free_port()
        with Echo() as echo, CliProcess(CLI, "probe", "127.0.0.1", str(echo.port), "-r", "10",
                                        "-c", "20", "--from-port", str(from_port),
                                        "--format", form) as cli:
            check(cli.wait_for_err(rb"^probing ") is not None, f"{form}: the probe starts")
            cli.signal(signal.SIGSTOP)
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sender:
                for _ in range(flood):
                    sender.sendto(b"z" * 1472, ("127.0.0.1", from_port))
            cli.signal(signal.SIGCONT)
            code = cli.finish()
            if form == "json":
                try:
                    results = json.loads(b"".join(cli.out))
                except ValueError:
                    results = {}
                    check(False, f"the JSON parses: {cli.out}")
                ignored = results.get("ignored", 0)
                system = results.get("system_dropped", 0)
                log = results.get("log_dropped", 0)
                answers = sum(results.get(k, 0) for k in ("received", "late", "duplicates"))
            else:
                text = b"\n".join(cli.out)
                found = re.search(rb"^Not counted: (\d+) ignored datagrams?, 0 send failures, "
                                  rb"\d+ skipped slots?, (\d+) dropped by the system"
                                  rb"(?:, (\d+) dropped by the log)?$", text, re.M)
                check(found is not None and cli.out[-1:] == [found.group(0)],
                      f"text: the drops end the summary: {cli.out}")
                ignored, system, log = (int(found.group(i) or 0) for i in (1, 2, 3)) if found \
                    else (0, 0, 0)
                counts = re.search(rb"^Probes: \d+ sent, (\d+) received, \d+ lost \([^)]*\), (\d+) "
                                   rb"late, (\d+) duplicates?", text, re.M)
                answers = sum(int(g) for g in counts.groups()) if counts else 0
            check(code == 0, f"{form}: some probes answered: exit 0 ({code}, {cli.err})")
            # The probes' answers go to the same socket: those the full buffer dropped count too.
            check(system > 0 and ignored + answers + system + log == flood + echo.answered,
                  f"{form}: each datagram to the probe read or counted as dropped: {ignored} "
                  f"ignored + {answers} answers + {system} + {log} dropped, of {flood} + "
                  f"{echo.answered}")
            check(not any(b"dropped by the" in line for line in cli.err),
                  f"{form}: no separate line on stderr: {cli.err}")
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
