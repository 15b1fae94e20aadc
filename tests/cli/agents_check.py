#!/usr/bin/env python3
"""pellow-cli probe against many targets at once, and /metrics on probe, listen and run, through
the real executable on loopback: HOST:PORT operands of both families and a targets file re-read
on SIGHUP, a line per target per --interval, results per target in text and JSON, the limits for
every target; what /metrics serves passing `promtool check metrics` for each command, the
histogram agreeing with the JSON results of the same run, and a hostile HTTP client (slowloris,
a huge header, junk) changing no probe figure. Every wait is bounded.

Usage: agents_check.py <path of pellow-cli>
"""

import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from answering_peer import AnsweringPeer  # noqa: E402
from cli_process import CliProcess, run  # noqa: E402
from pellow_session import Checks, crlf_lines, free_port  # noqa: E402

check = Checks()
CLI = sys.argv[1]
PROMTOOL = shutil.which("promtool")
METRICS_LINE = rb"^metrics on (http://\S+/metrics)$"


class Echo(AnsweringPeer):
    """Echoes every datagram on 127.0.0.1 (or ::1), except every drop-th one, until closed."""

    def __init__(self, drop=0, family=socket.AF_INET):
        self.drop = drop
        self.heard = 0
        super().__init__(family)

    def answer(self, payload, sender):
        self.heard += 1
        return [] if self.drop and self.heard % self.drop == 0 else [payload]


def scrape(url, seconds=5):
    with urllib.request.urlopen(url, timeout=seconds) as answer:
        return answer.read()


def metrics_url(cli):
    line = cli.wait_for_err(METRICS_LINE)
    return re.match(METRICS_LINE, line).group(1).decode() if line else None


def promtool_passes(text, what):
    if PROMTOOL is None:
        return check(False, "promtool is installed (package prometheus)")
    done = subprocess.run([PROMTOOL, "check", "metrics"], input=text, capture_output=True,
                          timeout=30)
    return check(done.returncode == 0,
                 f"promtool check metrics passes on {what}: {done.stdout} {done.stderr}")


def series(text, name):
    """{labels text: value} of one metric's samples."""
    found = {}
    for line in text.decode().splitlines():
        match = re.match(r"^" + re.escape(name) + r"(\{[^}]*\})? (\S+)$", line)
        if match:
            found[match.group(1) or ""] = float(match.group(2))
    return found


def json_lines(out):
    objects = []
    for line in out:
        try:
            objects.append(json.loads(line))
        except ValueError:
            check(False, f"a JSON object a line: {line[:200]}")
    return objects


def check_many_targets():
    with Echo() as v4, Echo(family=socket.AF_INET6) as v6, Echo(drop=4) as lossy:
        operands = [f"127.0.0.1:{v4.port}", f"[::1]:{v6.port}", f"localhost:{lossy.port}"]
        code, out, err = run(CLI, "probe", *operands, "-r", "200", "-c", "100", "-t", "300ms",
                             "--max-loss", "10", "-f", "json", seconds=30)
        check(code == 4, f"one target beyond --max-loss: exit 4 ({code}, {err})")
        results = {o.get("target"): o for o in json_lines(out)}
        check(sorted(results) == sorted(operands), f"one object per target: {sorted(results)}")
        for operand in operands[:2]:
            r = results.get(operand, {})
            check(r.get("name") == operand and r.get("sent") == 100 and r.get("received") == 100,
                  f"{operand}: named by itself, 100 of 100 back: {r.get('name')} {r.get('sent')} "
                  f"{r.get('received')}")
        r = results.get(operands[2], {})
        check(r.get("sent") == 100 and r.get("lost") == 25, f"every 4th lost: {r.get('lost')}")
        check(results.get(operands[1], {}).get("address") == f"[::1]:{v6.port}",
              "the IPv6 target probed at its address")
        check(any(line == f"{operands[2]}: limit missed: loss 25.00 % is over --max-loss 10 %"
                  .encode() for line in err), f"the target that missed, and by how much: {err}")
        check(err[:1] == [b"probing 3 targets: 200 probes/s of 64 bytes each, 100 probes"],
              f"what it does: {err[:1]}")

        # Text: a summary per target, and with --interval a line per target per interval.
        code, out, err = run(CLI, "probe", *operands[:2], "-r", "100", "-c", "150",
                             "--interval", "500ms", seconds=30)
        text = b"\n".join(out)
        check(code == 0, f"within the limits: exit 0 ({code}, {err})")
        for operand in operands[:2]:
            lines = [l for l in out if l.startswith(operand.encode() + b": [")]
            check(len(lines) >= 2 and all(re.match(
                rb"^.*: \[ *\d+\.\d- *\d+\.\d s\] sent \d+ lost 0 \(0\.00 %\) median \d+\.\d{3} ms "
                rb"p99 \d+\.\d{3} ms$", l) for l in lines), f"{operand}: interval lines: {lines}")
            check(re.search(rb"^Target " + re.escape(operand.encode()) + rb": .*\nLink test "
                            rb"[0-9a-f]{8}: finished", text, re.M),
                  f"{operand}: its summary: {out[-20:]}")
        check(re.search(rb"^Last minute \(ms\): median \d+\.\d{3}, p99 \d+\.\d{3}$", text, re.M),
              "the last minute's median and p99 in the summary")

    # Refused before anything is sent.
    for arguments, reason in [(["127.0.0.1:7", "127.0.0.1:7"], rb"127\.0\.0\.1:7 is listed twice"),
                              (["[::1]:0"], rb"has no valid port"),
                              (["a:1", "::1:7"], rb"write it as \[HOST\]:PORT"),
                              (["127.0.0.1:7", "--metrics", "localhost:9470"],
                               rb"--metrics takes ADDRESS:PORT")]:
        code, _, err = run(CLI, "probe", *arguments)
        check(code == 2 and err and re.search(reason, err[0]), f"{arguments}: exit 2, {reason}: "
                                                               f"{code} {err}")


def check_stamp_targets():
    """STAMP probes to two reflectors of pellow-cli's own, one of each family, from the same two
    sockets: each target's answers found by the address they come from, loss split by direction,
    the probes' DSCP and what came back."""
    ports = [free_port(), free_port()]
    with CliProcess(CLI, "listen", "-p", str(ports[0]), "--stamp", "--timeout", "30s") as v4, \
            CliProcess(CLI, "listen", "-p", str(ports[1]), "-6", "--bind", "::1", "--stamp",
                       "--timeout", "30s") as v6:
        for reflector in (v4, v6):
            check(reflector.wait_for_err(rb"^listening on") is not None, "a STAMP reflector starts")
        operands = [f"127.0.0.1:{ports[0]}", f"[::1]:{ports[1]}"]
        code, out, err = run(CLI, "probe", "--stamp", *operands, "-r", "100", "-c", "60",
                             "--dscp", "46", "-f", "json", seconds=30)
        check(code == 0, f"STAMP to two targets: exit 0 ({code}, {err})")
        check(err[:1] == [b"probing 2 targets: 100 STAMP probes/s of 64 bytes each, 60 probes"],
              f"what it does: {err[:1]}")
        results = {o.get("target"): o for o in json_lines(out)}
        for operand in operands:
            r = results.get(operand, {})
            check(r.get("sent") == 60 and r.get("received") == 60 and
                  r.get("lost_forward") == 0 and r.get("lost_backward") == 0 and
                  r.get("settings", {}).get("probe") == "stamp" and
                  r.get("dscp_back") == [46],
                  f"{operand}: every STAMP answer, none lost either way, DSCP 46 back: "
                  f"{[(k, r.get(k)) for k in ('sent', 'received', 'lost_forward', 'lost_backward', 'dscp_back')]}")


def check_targets_file(work):
    with Echo() as first, Echo() as second:
        path = os.path.join(work, "uplinks.targets")
        with open(path, "w") as f:
            f.write(f"# the uplinks\n127.0.0.1:{first.port} core-a\n")
        with CliProcess(CLI, "probe", "--targets", path, "--count", "0", "-r", "50",
                        "--interval", "200ms") as cli:
            check(cli.wait_for(cli.out, lambda l: l.startswith(b"core-a: [")) is not None,
                  f"the file's target, by its name: {cli.out} {cli.err}")
            with open(path, "w") as f:
                f.write(f"127.0.0.1:{first.port} core-a\n127.0.0.1:{second.port} core-b\n")
            cli.signal(signal.SIGHUP)
            check(cli.wait_for_err(rb"^targets re-read: 2 probed$") is not None,
                  f"SIGHUP re-reads the file: {cli.err}")
            check(cli.wait_for(cli.out, lambda l: l.startswith(b"core-b: [")) is not None,
                  "the new target is probed")
            with open(path, "w") as f:
                f.write("127.0.0.1:99999 broken\n")
            cli.signal(signal.SIGHUP)
            check(cli.wait_for_err(rb"line 1: .* has no valid port.*; the targets stay as they "
                                   rb"were$") is not None, f"a broken file changes nothing: {cli.err}")
            check(cli.process.poll() is None, "and the agent goes on")
            cli.signal(signal.SIGINT)
            code = cli.finish()
            text = b"\n".join(cli.out)
            check(code == 0, f"SIGINT ends it with the results: exit 0 ({code}, {cli.err})")
            for name in (b"core-a", b"core-b"):
                check(re.search(rb"^Target " + name + rb": 127\.0\.0\.1:\d+\n", text, re.M),
                      f"{name}: its summary at the end")
            core_a = re.search(rb"^Target core-a:.*?^Probes: (\d+) sent", text, re.M | re.S)
            check(core_a and int(core_a.group(1)) > 10, "core-a's run went on through the re-reads")

    # Without a targets file SIGHUP ends the command as SIGTERM does: its results, then exit 0.
    with Echo() as echo, CliProcess(CLI, "probe", f"127.0.0.1:{echo.port}", "-r", "20") as cli:
        check(cli.wait_for_err(rb"^probing 1 target") is not None, "one target, until stopped")
        cli.signal(signal.SIGHUP)
        code = cli.finish()
        check(code == 0, f"SIGHUP without --targets ends it as SIGTERM does ({code})")


def check_probe_metrics_agree_with_json():
    """A scrape after the echoes stopped, against the JSON results at the end of the same run."""
    echo = Echo()
    with CliProcess(CLI, "probe", f"127.0.0.1:{echo.port}", "-c", "0", "-r", "200", "-t",
                    "200ms", "--metrics", "127.0.0.1:0", "-f", "json") as cli:
        url = metrics_url(cli)
        check(url is not None, f"the metrics address on stderr: {cli.err}")
        if url is None:
            return
        deadline = time.monotonic() + 10
        text = b""
        while time.monotonic() < deadline:
            text = scrape(url)
            if series(text, "pellow_probe_received_total").get(
                    f'{{name="127.0.0.1:{echo.port}",target="127.0.0.1:{echo.port}"}}', 0) >= 200:
                break
            time.sleep(0.1)
        echo.close()
        time.sleep(0.5)  # the last echoes in, the probes since then lost
        text = scrape(url)
        promtool_passes(text, "probe's /metrics")
        for name, kind in [("pellow_probe_sent_total", "counter"),
                           ("pellow_probe_received_total", "counter"),
                           ("pellow_probe_lost_total", "counter"),
                           ("pellow_probe_late_total", "counter"),
                           ("pellow_probe_duplicated_total", "counter"),
                           ("pellow_probe_reordered_total", "counter"),
                           ("pellow_probe_rtt_seconds", "histogram"),
                           ("pellow_probe_jitter_seconds", "gauge"),
                           ("pellow_build_info", "gauge")]:
            check(f"# TYPE {name} {kind}\n".encode() in text, f"{name} is a {kind}")
        check(re.search(rb'^pellow_build_info\{version="[^"]+"\} 1$', text, re.M),
              "the version as a label of pellow_build_info")
        cli.signal(signal.SIGINT)
        code = cli.finish()
        check(code == 0, f"stopped: exit 0 ({code}, {cli.err})")
    results = json_lines(cli.out)
    if not check(len(results) == 1, f"the JSON results: {cli.out[:3]}"):
        return
    r = results[0]
    labels = f'name="127.0.0.1:{echo.port}",target="127.0.0.1:{echo.port}"'
    buckets = {}
    for line in text.decode().splitlines():
        match = re.match(r'^pellow_probe_rtt_seconds_bucket\{' + re.escape(labels) +
                         r',le="([^"]+)"\} (\d+)$', line)
        if match:
            buckets[match.group(1)] = int(match.group(2))
    histogram = r.get("rtt_histogram", {})
    bounds = [b / 1000 for b in histogram.get("le_ms", [])]
    expected = {("+Inf" if i == len(bounds) else repr(bounds[i])): c
                for i, c in enumerate(histogram.get("cumulative", []))}
    served = {("+Inf" if k == "+Inf" else repr(float(k))): v for k, v in buckets.items()}
    check(len(served) == 17 and served == expected,
          f"the scrape's buckets are the JSON's rtt_histogram: {served} {expected}")
    count = series(text, "pellow_probe_rtt_seconds_count").get("{" + labels + "}")
    check(count == r.get("received") and count == r["rtt_ms"]["count"],
          f"the histogram counts every probe received: {count} {r.get('received')}")
    check(series(text, "pellow_probe_received_total").get("{" + labels + "}") == r.get("received"),
          "the received counter is the JSON's")


def check_hostile_client():
    with Echo() as echo, CliProcess(CLI, "probe", f"127.0.0.1:{echo.port}", "-c", "1500", "-r",
                                    "300", "--metrics", "127.0.0.1:0", "-f", "json") as cli:
        url = metrics_url(cli)
        if not check(url is not None, f"the metrics address: {cli.err}"):
            return
        host, port = re.match(r"http://([^:/]+):(\d+)/", url).groups()
        slow = []
        for _ in range(3):  # slowloris: a request begun and never finished
            s = socket.create_connection((host, int(port)), timeout=5)
            s.sendall(b"GET /metrics HTTP/1.1\r\nHost: x\r\n")
            slow.append(s)
        with socket.create_connection((host, int(port)), timeout=5) as s:  # a huge header
            try:
                s.sendall(b"GET /metrics HTTP/1.1\r\nX-Big: " + b"a" * (1 << 20) + b"\r\n\r\n")
            except OSError:
                pass  # cut off while sending: as it should be
        with socket.create_connection((host, int(port)), timeout=5) as s:  # junk
            s.sendall(os.urandom(4096) + b"\r\n\r\n")
        started = time.monotonic()
        text = scrape(url, seconds=10)
        check(b"pellow_probe_sent_total" in text and time.monotonic() - started < 10,
              "a scrape is answered while slow clients hold connections")
        closed = 0
        for s in slow:
            s.settimeout(15)
            try:
                for _ in range(100):
                    if s.recv(4096) == b"":
                        break
                closed += 1
            except OSError:
                closed += 1
            s.close()
        check(closed == 3, "the slow clients are cut off by the server's time limit")
        code = cli.finish(seconds=30)
        check(code == 0, f"the run ends as it would have: exit 0 ({code}, {cli.err})")
    r = (json_lines(cli.out) or [{}])[0]
    check(r.get("sent") == 1500 and r.get("received") == 1500 and r.get("lost") == 0 and
          r.get("ignored") == 0 and r.get("skipped") == 0,
          f"no probe figure changed: {[(k, r.get(k)) for k in ('sent', 'received', 'lost', 'ignored', 'skipped')]}")


def check_listen_and_run_metrics(work):
    port = free_port()
    # An IPv6 address serves where the system's HTTP server has IPv6, else says why it cannot.
    code, _, err = run(CLI, "listen", "-p", str(port), "--metrics", "[::1]:0", "--timeout", "1s")
    check((code == 3 and err and b"IPv6" in err[0]) or
          any(l.startswith(b"metrics on http://[::1]:") for l in err), f"[::1] metrics: {err}")
    with CliProcess(CLI, "listen", "-p", str(port), "--echo", "--metrics", "127.0.0.1:0",
                    "--timeout", "30s") as listen:
        url = metrics_url(listen)
        if check(url is not None, f"listen's metrics: {listen.err}"):
            code, _, err = run(CLI, "probe", "127.0.0.1", str(port), "-r", "200", "-c", "50")
            check(code == 0, f"probed: {code} {err}")
            text = scrape(url)
            promtool_passes(text, "listen's /metrics")
            values = {name: series(text, name).get("") for name in
                      ["pellow_received_datagrams_total", "pellow_received_bytes_total",
                       "pellow_sent_datagrams_total", "pellow_system_dropped_total",
                       "pellow_log_dropped_total", "pellow_echoed_total",
                       "pellow_echo_refused_total"]}
            check(values == {"pellow_received_datagrams_total": 50,
                             "pellow_received_bytes_total": 50 * 64,
                             "pellow_sent_datagrams_total": 50, "pellow_system_dropped_total": 0,
                             "pellow_log_dropped_total": 0,
                             "pellow_echoed_total": 50, "pellow_echo_refused_total": 0},
                  f"listen's counters, without labels: {values}")
    # What the system drops while the listener cannot read (stopped) shows in the scrape as in
    # the summary at the end.
    port = free_port()
    flood = 400_000
    with CliProcess(CLI, "listen", "-p", str(port), "--metrics", "127.0.0.1:0", "-f", "json",
                    "--timeout", "60s") as listen:
        url = metrics_url(listen)
        if check(url is not None, f"listen's metrics: {listen.err}"):
            listen.signal(signal.SIGSTOP)
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sender:
                for _ in range(flood):
                    sender.sendto(b"x" * 64, ("127.0.0.1", port))
            listen.signal(signal.SIGCONT)
            values = {}
            deadline = time.monotonic() + 15
            while time.monotonic() < deadline:
                text = scrape(url)
                values = {name: series(text, name).get("") for name in
                          ["pellow_received_datagrams_total", "pellow_system_dropped_total",
                           "pellow_log_dropped_total"]}
                if sum(v or 0 for v in values.values()) >= flood:
                    break
                time.sleep(0.2)
            check(values["pellow_system_dropped_total"] > 0 and
                  sum(values.values()) == flood,
                  f"every datagram of the flood read, or dropped by the system or the log: {values}")
            listen.signal(signal.SIGINT)
            check(listen.finish() == 0, "listen ends")
            summary = json.loads(listen.err[-1]) if listen.err else {}
            check(summary.get("system_dropped") == values["pellow_system_dropped_total"],
                  f"the scrape's drops are the summary's: {summary}")

    folder = tempfile.mkdtemp(prefix="agents-run-", dir=work)
    run_port = free_port()
    with open(os.path.join(folder, "SD.dat"), "wb") as f:
        f.write(crlf_lines([b"UDPENABLED", b"UDPSERVER", b"PORT\t " + str(run_port).encode() + b" ",
                            b"TXINTERVAL\t 20 "]))
    with open(os.path.join(folder, "EX.dat"), "wb") as f:
        f.write(b"ECHO\r\nCAPTUREALL\r\n")
    with CliProcess(CLI, "run", "--folder", folder, "--metrics", "127.0.0.1:0",
                    "--timeout", "30s") as running:
        url = metrics_url(running)
        if check(url is not None, f"run's metrics: {running.err}"):
            code, _, err = run(CLI, "probe", "127.0.0.1", str(run_port), "-r", "100", "-c", "20")
            check(code == 0, f"probed run's echo: {code} {err}")
            text = scrape(url)
            promtool_passes(text, "run's /metrics")
            check(series(text, "pellow_received_datagrams_total").get("") == 20 and
                  series(text, "pellow_echoed_total").get("") == 20,
                  f"run's counters: {series(text, 'pellow_received_datagrams_total')} "
                  f"{series(text, 'pellow_echoed_total')}")


def main():
    work = tempfile.mkdtemp(prefix="pellow-agents-")
    try:
        check_many_targets()
        check_stamp_targets()
        check_targets_file(work)
        check_probe_metrics_agree_with_json()
        check_hostile_client()
        check_listen_and_run_metrics(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
