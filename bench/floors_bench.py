#!/usr/bin/env python3
"""Every figure of the program's floors in one run, each beside its floor (a bare program doing
the least the figure needs) or its anchor (a peer a user would pick, or the goal where there is
no floor), interleaved: each round measures every figure once, floor and program one after the
other (in turns first), and the table gives the ratio's min/median/max over the rounds.

  memory, start    resident memory once the first window shows, and the time from start to that
                   window (the first map the X server reports): the program beside bare_window, a
                   bare Qt 6 Widgets window with a menu bar and a line of text; packetsender
                   beside it as an anchor when installed.
  capture          64-byte datagrams from udp_flood to the program with capture all (a server with
                   CAPTUREALL in EX.dat) beside recvmmsg_floor, a bare batched-read loop: the
                   highest rate of a ladder with no datagram dropped at the socket, and the CPU
                   per datagram at 10 k, 100 k and 500 k a second.
  probe CPU        pellow-cli probe at 10 k probes/s of 64 bytes against pellow-cli listen --echo,
                   the CPU of both per 100 k probes, beside iperf3 -u (client and server) at the
                   same packet rate and size.
  fast probes      the p99 round trip at 100 k probes/s (anchor: the goal of 0.5 ms), and the rate
                   sent when 200 k/s are asked for.
  window echo      the median round trip at 1,000 probes/s through a copy of the program in echo
                   role with capture all, beside pellow-cli listen --echo (and sockperf's
                   ping-pong as an anchor when installed).
  set picker       set_picker_bench: opening 1,000,000 sets and building a table of 1,000,000
                   through AddSet (anchors: the goals of 200 ms and 1 s).
  log row          capture_log_bench: resident bytes per kept row beyond its 64-byte payload
                   (anchor: the goal of 32 bytes).

Whatever a build lacks (a benchmark program, a peer) is reported as not measured, so the script
runs against any build of the tree. Run it as a user with an X server of its own (Xvfb) made by
the script; as root it may force the socket buffers as the program does.

Usage: floors_bench.py <build/bin folder> [--rounds N (5)] [--seconds S per step (1)]
                       [--only name,name...]
"""

import argparse
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
from pellow_session import XServer, copy_parts, free_port, wait_for_window  # noqa: E402

RATES = [10_000, 100_000, 500_000, 1_000_000, 1_400_000, 2_000_000, 2_400_000, 3_000_000]
CPU_RATES = [10_000, 100_000, 500_000]


class Figures:
    """Per figure: the program's values, the floor's or anchor's, and how they are shown."""

    def __init__(self):
        self.rows = {}  # name -> dict(unit, floor name, goal text, values, floors)

    def add(self, name, value, floor, unit, floor_name, goal=""):
        row = self.rows.setdefault(name, {"unit": unit, "floor_name": floor_name, "goal": goal,
                                          "values": [], "floors": []})
        if value is not None and floor is not None:
            row["values"].append(value)
            row["floors"].append(floor)

    def table(self):
        lines = [f"{'figure':<44} {'program':>10} {'floor/anchor':>24} {'ratio min/median/max':>22}"
                 f"  goal"]
        for name, row in self.rows.items():
            if not row["values"]:
                lines.append(f"{name:<44} {'not measured':>10}")
                continue
            ratios = [v / f for v, f in zip(row["values"], row["floors"]) if f]
            value = statistics.median(row["values"])
            floor = statistics.median(row["floors"])
            ratio = (f"{min(ratios):.2f}/{statistics.median(ratios):.2f}/{max(ratios):.2f}"
                     if ratios else "-")
            lines.append(f"{name:<44} {value:>8.4g} {row['unit']:<2}"
                         f" {row['floor_name'] + ' ' + format(floor, '.4g'):>22}"
                         f" {ratio:>22}  {row['goal']}")
        return "\n".join(lines)


def cpu_seconds(pid):
    """CPU time of every thread of the process so far, to the nanosecond (schedstat), where a
    clock tick of /proc/<pid>/stat would be too coarse for a second's flood."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except OSError:
            pass  # a thread that ended meanwhile
    return total / 1e9


def socket_drops(port):
    """Datagrams dropped at the UDP sockets bound to the port, from /proc/net/udp."""
    drops = 0
    with open("/proc/net/udp") as f:
        for row in f.readlines()[1:]:
            fields = row.split()
            if int(fields[1].split(":")[1], 16) == port:
                drops += int(fields[-1])
    return drops


def ended(process, timeout=10):
    """Ends a started process (SIGTERM, then SIGKILL) and returns its CPU seconds."""
    # Never poll(): it would reap the process, and its CPU figures with it.
    pid, status, usage = os.wait4(process.pid, os.WNOHANG)
    if pid == process.pid:
        process.returncode = status
        return usage.ru_utime + usage.ru_stime
    process.send_signal(signal.SIGTERM)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid == process.pid:
            process.returncode = status
            return usage.ru_utime + usage.ru_stime
        time.sleep(0.01)
    process.kill()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = status
    return usage.ru_utime + usage.ru_stime


def child_cpu(command, timeout):
    """Runs a command to its end and returns (stdout text, CPU seconds) through wait4."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               text=True)
    chunks = []
    deadline = time.monotonic() + timeout
    os.set_blocking(process.stdout.fileno(), False)
    while True:
        try:
            piece = process.stdout.read()
        except (BlockingIOError, TypeError):
            piece = None
        if piece:
            chunks.append(piece)
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid == process.pid:
            rest = process.stdout.read()
            if rest:
                chunks.append(rest)
            process.returncode = status
            return "".join(chunks), usage.ru_utime + usage.ru_stime
        if time.monotonic() > deadline:
            ended(process)
            return "".join(chunks), None
        time.sleep(0.005)


class Folder:
    """A copy of the program with its parts in a folder of its own, with the given files."""

    def __init__(self, work, bin_folder, name, files):
        self.path = os.path.join(work, name)
        os.makedirs(self.path)
        shutil.copy2(os.path.join(bin_folder, "pellow"), self.path)
        copy_parts(bin_folder, self.path)
        for file_name, data in files.items():
            with open(os.path.join(self.path, file_name), "wb") as f:
                f.write(data)
        self.program = os.path.join(self.path, "pellow")

    def start(self):
        env = {k: v for k, v in os.environ.items() if k != "QT_QPA_PLATFORM"}
        env["HOME"] = self.path
        return subprocess.Popen([self.program], cwd=self.path, env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def server_files(port, extra=b""):
    return {"SD.dat": b"UDPENABLED\r\nUDPSERVER\r\nPORT\t %d \r\nTXINTERVAL\t 10 \r\n" % port,
            "EX.dat": extra}


def wait_bound(port, seconds=15):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        with open("/proc/net/udp") as f:
            if any(int(r.split()[1].split(":")[1], 16) == port for r in f.readlines()[1:]):
                return True
        time.sleep(0.02)
    return False


# --- the figures ---------------------------------------------------------------------------------

def first_window(bin_folder, program, cwd, home):
    env = dict(os.environ, HOME=home)
    env.pop("QT_QPA_PLATFORM", None)
    out = subprocess.run([os.path.join(bin_folder, "first_window"), "1000", program], cwd=cwd,
                         env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                         timeout=60).stdout.split()
    return (float(out[0]), int(out[1])) if len(out) == 2 else (None, None)


def footprint(figures, bin_folder, work, turn):
    probe = os.path.join(bin_folder, "first_window")
    bare = os.path.join(bin_folder, "bare_window")
    if not (os.access(probe, os.X_OK) and os.access(bare, os.X_OK)):
        figures.add("resident memory after start-up", None, None, "MB", "bare window")
        return
    copy = Folder(work, bin_folder, f"footprint{turn}", {})
    runs = [("bare", bare, work), ("pellow", copy.program, copy.path)]
    if turn % 2:
        runs.reverse()
    got = {name: first_window(bin_folder, program, cwd, cwd) for name, program, cwd in runs}
    (ms, kib), (bare_ms, bare_kib) = got["pellow"], got["bare"]
    figures.add("resident memory after start-up", kib and kib / 1024, bare_kib and bare_kib / 1024,
                "MB", "bare window", "<= 1.10x")
    figures.add("start to first window", ms, bare_ms, "ms", "bare window", "<= 1.30x")
    sender = shutil.which("packetsender")
    if sender:
        home = os.path.join(work, f"packetsender{turn}")
        os.makedirs(home)
        other_ms, other_kib = first_window(bin_folder, sender, home, home)
        figures.add("resident memory, beside packetsender", kib and kib / 1024,
                    other_kib and other_kib / 1024, "MB", "packetsender", "anchor")
        figures.add("start to first window, beside packetsender", ms, other_ms, "ms",
                    "packetsender", "anchor")


def flood_step(bin_folder, pid, port, rate, seconds):
    """One step of the ladder into a receiver already bound: (lossless, CPU s per datagram)."""
    drops = socket_drops(port)
    before = cpu_seconds(pid)
    out = subprocess.run([os.path.join(bin_folder, "udp_flood"), str(port), str(rate),
                          str(seconds), "64"], stdout=subprocess.PIPE, text=True,
                         timeout=seconds * 4 + 30).stdout
    time.sleep(0.3)  # what is queued is read
    cpu = cpu_seconds(pid) - before
    sent = int(out.split()[0]) if out.split() else 0
    return socket_drops(port) == drops and sent > 0, (cpu / sent if sent else None), sent


def capture(figures, bin_folder, work, turn, seconds):
    floor_program = os.path.join(bin_folder, "recvmmsg_floor")
    if not os.access(floor_program, os.X_OK) or not os.access(
            os.path.join(bin_folder, "udp_flood"), os.X_OK):
        figures.add("highest lossless rate, capture all", None, None, "M/s", "recvmmsg loop")
        return
    results = {}
    for name in (["floor", "pellow"] if turn % 2 == 0 else ["pellow", "floor"]):
        port = free_port()
        if name == "floor":
            process = subprocess.Popen([floor_program, str(port)], stdout=subprocess.DEVNULL)
        else:
            process = Folder(work, bin_folder, f"capture{turn}",
                             server_files(port, b"CAPTUREALL\r\n")).start()
            wait_for_window("Pellow Server", process)
        if not wait_bound(port):
            ended(process)
            continue
        time.sleep(0.5)
        highest, cpu = 0, {}
        for rate in RATES:
            lossless, per_datagram, _ = flood_step(bin_folder, process.pid, port, rate, seconds)
            if rate in CPU_RATES:
                cpu[rate] = per_datagram
            if lossless:
                highest = rate
            elif rate > max(CPU_RATES):
                break
        ended(process)
        results[name] = (highest, cpu)
    if len(results) < 2:
        return
    figures.add("highest lossless rate, capture all", results["pellow"][0] / 1e6,
                results["floor"][0] / 1e6, "M/s", "recvmmsg loop", ">= 0.80x")
    for rate in CPU_RATES:
        mine, floor = results["pellow"][1].get(rate), results["floor"][1].get(rate)
        figures.add(f"CPU per datagram, capture all, {rate // 1000} k/s",
                    mine and mine * 1e6, floor and floor * 1e6, "us", "recvmmsg loop",
                    "<= 1.5x")


def echo_server(cli, port):
    process = subprocess.Popen([cli, "listen", "--port", str(port), "--bind", "127.0.0.1",
                                "--echo"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_bound(port)
    return process


def probe_json(cli, port, rate, count, timeout):
    out, cpu = child_cpu([cli, "probe", "127.0.0.1", str(port), "--rate", str(rate), "--count",
                          str(count), "--format", "json"], timeout)
    try:
        return json.loads(out.strip().splitlines()[-1]), cpu
    except (ValueError, IndexError):
        return None, cpu


def probe_cpu(figures, bin_folder, turn, seconds):
    cli = os.path.join(bin_folder, "pellow-cli")
    iperf = shutil.which("iperf3")
    if not iperf:
        figures.add("CPU per 100 k probes, sender + echo, 10 k/s", None, None, "s", "iperf3 -u")
        return
    whole = max(1, int(round(seconds)))  # iperf3 takes whole seconds
    rate, count = 10_000, 10_000 * whole
    got = {}
    for name in (["iperf3", "pellow"] if turn % 2 == 0 else ["pellow", "iperf3"]):
        port = free_port()
        if name == "pellow":
            server = echo_server(cli, port)
            _, client_cpu = probe_json(cli, port, rate, count, seconds * 4 + 30)
        else:
            server = subprocess.Popen([iperf, "-s", "-1", "-p", str(port), "-B", "127.0.0.1"],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.3)
            _, client_cpu = child_cpu([iperf, "-c", "127.0.0.1", "-p", str(port), "-u", "-b",
                                       str(rate * 64 * 8), "-l", "64", "-t", str(whole)],
                                      seconds * 4 + 30)
        server_cpu = ended(server)
        if client_cpu is not None:
            got[name] = (client_cpu + server_cpu) / (count / 100_000)
    figures.add("CPU per 100 k probes, sender + echo, 10 k/s", got.get("pellow"),
                got.get("iperf3"), "s", "iperf3 -u", "<= 2x")


def fast_probes(figures, bin_folder, seconds):
    cli = os.path.join(bin_folder, "pellow-cli")
    port = free_port()
    server = echo_server(cli, port)
    fast, _ = probe_json(cli, port, 100_000, int(100_000 * seconds), seconds * 4 + 30)
    faster, _ = probe_json(cli, port, 200_000, int(200_000 * seconds), seconds * 4 + 30)
    ended(server)
    p99 = fast and fast.get("rtt_ms", {}).get("p99")
    figures.add("p99 round trip at 100 k probes/s", p99, 0.5 if p99 else None, "ms", "goal",
                "<= 1x")
    sent = faster and faster.get("probes_out_per_second")
    figures.add("probes sent when 200 k/s are asked for", sent and sent / 1000,
                200 if sent else None, "k/s", "asked", ">= 1x")


def sockperf_rtt(port, seconds):
    tool = shutil.which("sockperf")
    if not tool:
        return None
    server = subprocess.Popen([tool, "sr", "-i", "127.0.0.1", "-p", str(port)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.3)
    out, _ = child_cpu([tool, "pp", "-i", "127.0.0.1", "-p", str(port), "--mps", "1000", "-m",
                        "64", "-t", str(max(1, int(seconds)))], seconds * 4 + 30)
    ended(server)
    median = re.search(r"percentile 50\.000\s*=\s*([\d.]+)", out)
    return float(median.group(1)) * 2 / 1000 if median else None  # one-way usec to RTT ms


def window_echo(figures, bin_folder, work, turn, seconds):
    cli = os.path.join(bin_folder, "pellow-cli")
    count = int(1000 * seconds)
    got = {}
    for name in (["cli", "window"] if turn % 2 == 0 else ["window", "cli"]):
        port = free_port()
        if name == "cli":
            server = echo_server(cli, port)
        else:
            server = Folder(work, bin_folder, f"echo{turn}",
                            server_files(port, b"CAPTUREALL\r\nECHO\r\n")).start()
            wait_for_window("Pellow Server", server)
            wait_bound(port)
            time.sleep(0.3)
        result, _ = probe_json(cli, port, 1000, count, seconds * 4 + 30)
        ended(server)
        got[name] = result and result.get("rtt_ms", {}).get("median")
    figures.add("round trip through a window copy, echo, 1 k/s", got.get("window"),
                got.get("cli"), "ms", "listen --echo", "<= 1.5x")
    figures.add("round trip through listen --echo, 1 k/s", got.get("cli"),
                sockperf_rtt(free_port(), seconds), "ms", "sockperf pp", "anchor")


def google_bench(program, pattern):
    if not os.access(program, os.X_OK):
        return []
    out = subprocess.run([program, f"--benchmark_filter={pattern}", "--benchmark_format=json",
                          "--benchmark_min_time=0.3"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, timeout=600).stdout
    try:
        return json.loads(out).get("benchmarks", [])
    except ValueError:
        return []


def set_picker(figures, bin_folder):
    runs = {b["name"]: b for b in google_bench(os.path.join(bin_folder, "set_picker_bench"),
                                               "OpenPicker/1000000$|BuildTableThroughAddSet")}

    def ms(name):
        run = runs.get(name)
        if not run:
            return None
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[run.get("time_unit", "ns")]
        return run["real_time"] * scale

    opened = ms("OpenPicker/1000000")
    figures.add("set picker opening 1,000,000 sets", opened, 200 if opened else None, "ms", "goal",
                "<= 1x")
    built = ms("BuildTableThroughAddSet/1000000")
    figures.add("1,000,000 sets built through AddSet", built, 1000 if built else None, "ms",
                "goal", "<= 1x")


def log_row(figures, bin_folder):
    runs = google_bench(os.path.join(bin_folder, "capture_log_bench"), "BM_ResidentPerRow")
    if not runs or "resident_per_row" not in runs[0]:
        figures.add("log memory per kept row beyond its payload", None, None, "B", "goal")
        return
    # The bench names its payload; older builds did not, and kept a budget of payload + 32.
    payload = runs[0].get("payload", runs[0].get("budget_per_row", 96) - 32)
    figures.add("log memory per kept row beyond its payload",
                runs[0]["resident_per_row"] - payload, 32, "B", "goal", "<= 1x")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=1.0)
    parser.add_argument("--only", default="")
    options = parser.parse_args()
    bin_folder = os.path.abspath(options.bin)
    only = set(filter(None, options.only.split(",")))
    chosen = lambda name: not only or name in only  # noqa: E731
    figures = Figures()
    work = tempfile.mkdtemp(prefix="pellow-floors-")
    try:
        with XServer():
            for turn in range(options.rounds):
                print(f"round {turn + 1} of {options.rounds}", flush=True)
                if chosen("footprint"):
                    footprint(figures, bin_folder, work, turn)
                if chosen("capture"):
                    capture(figures, bin_folder, work, turn, options.seconds)
                if chosen("probe"):
                    probe_cpu(figures, bin_folder, turn, options.seconds)
                    fast_probes(figures, bin_folder, options.seconds)
                if chosen("echo"):
                    window_echo(figures, bin_folder, work, turn, options.seconds)
                if chosen("sets"):
                    set_picker(figures, bin_folder)
                if chosen("log"):
                    log_row(figures, bin_folder)
        print(figures.table())
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
