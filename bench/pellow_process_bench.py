#!/usr/bin/env python3
"""Process-level figures of the running program, each copy started from its own folder with its
own SD.dat:

  tick fidelity   datagrams shown per second under a loopback flood, against one per tick, at
                  TxInterval 1, 10 and 100 ms. With auto-send on, the server sends one line to the
                  flooding peer on every tick, right after showing one datagram; the flood keeps
                  the socket's queue full (checked in /proc/net/udp), so lines received = ticks =
                  datagrams shown.
  idle cost       CPU of a server at TxInterval 1 ms with no traffic, in % of one core.
  footprint       resident memory once the window is shown, and the time from start to the shown
                  window, beside packetsender started the same way. Needs an X display (run under
                  xvfb-run -a); skipped without one.

Usage: [xvfb-run -a] pellow_process_bench.py <path of the program file> [seconds per figure]
"""

import os
import select
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

FLOOD_PER_SECOND = 3000


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("0.0.0.0", 0))
        return s.getsockname()[1]


def start(program, work, name, sd_lines, platform):
    folder = os.path.join(work, name)
    os.makedirs(folder)
    copy = os.path.join(folder, os.path.basename(program))
    shutil.copy2(program, copy)
    if sd_lines is not None:
        with open(os.path.join(folder, "SD.dat"), "wb") as f:
            f.write(b"".join(line + b"\r\n" for line in sd_lines))
    env = dict(os.environ, HOME=folder)
    if platform:
        env["QT_QPA_PLATFORM"] = platform
    return subprocess.Popen([copy], cwd=folder, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def stop(process):
    process.terminate()
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=5)


def server_lines(port, interval, auto):
    lines = [b"UDPENABLED", b"UDPSERVER", b"PORT\t %d " % port, b"TXINTERVAL\t %d " % interval]
    return lines + ([b"TXAUTOMSG"] if auto else [])


def queue_bytes(port):
    """Bytes waiting in the receive queue of the UDP socket bound to the port."""
    with open("/proc/net/udp") as f:
        for row in f.readlines()[1:]:
            fields = row.split()
            if int(fields[1].split(":")[1], 16) == port:
                return int(fields[4].split(":")[1], 16)
    return None


def wait_for_answer(peer, port, seconds=10):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        peer.sendto(b"x", ("127.0.0.1", port))
        if select.select([peer], [], [], 0.2)[0]:
            return True
    return False


def tick_fidelity(program, work, interval, seconds, platform):
    port = free_port()
    process = start(program, work, f"fidelity{interval}", server_lines(port, interval, True), platform)
    peer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    peer.bind(("127.0.0.1", 0))
    peer.setblocking(False)
    try:
        if not wait_for_answer(peer, port):
            return None
        payload = b"F" * 64
        lines = 0
        queue_samples = []
        sent = 0
        begin = time.monotonic()
        warm = begin + 1.0
        end = warm + seconds
        counting = False
        next_sample = warm
        while True:
            now = time.monotonic()
            if now >= end:
                break
            if not counting and now >= warm:
                counting, lines = True, 0
                cpu_before = cpu_seconds(process.pid)
            due = int((now - begin) * FLOOD_PER_SECOND)
            while sent < due:
                try:
                    peer.sendto(payload, ("127.0.0.1", port))
                except BlockingIOError:
                    pass
                sent += 1
            while True:
                try:
                    peer.recvfrom(4096)
                    lines += 1
                except BlockingIOError:
                    break
            if counting and now >= next_sample:
                queue_samples.append(queue_bytes(port))
                next_sample += 0.1
            # Bursts every few milliseconds keep the queue full without the flood taking a core.
            time.sleep(0.004)
        cpu = 100.0 * (cpu_seconds(process.pid) - cpu_before) / seconds
        ideal = seconds * 1000.0 / interval
        empty = sum(1 for q in queue_samples if not q)
        return lines / seconds, ideal / seconds, 100.0 * lines / ideal, empty, len(queue_samples), cpu
    finally:
        stop(process)
        peer.close()


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def idle_cpu(program, work, seconds, platform):
    port = free_port()
    process = start(program, work, "idle", server_lines(port, 1, False), platform)
    try:
        time.sleep(2.0)
        before, t0 = cpu_seconds(process.pid), time.monotonic()
        time.sleep(seconds)
        after, t1 = cpu_seconds(process.pid), time.monotonic()
        return 100.0 * (after - before) / (t1 - t0)
    finally:
        stop(process)


def visible_window(name_pattern):
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name_pattern],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return result.stdout.strip() != ""


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return None


def footprint(program, work, name, title_pattern, runs):
    times, memories = [], []
    for run in range(runs):
        t0 = time.monotonic()
        process = start(program, work, f"{name}{run}", None, None)
        shown = None
        try:
            while time.monotonic() - t0 < 30:
                if visible_window(title_pattern):
                    shown = time.monotonic() - t0
                    break
                time.sleep(0.005)
            if shown is None:
                continue
            time.sleep(1.0)
            times.append(shown * 1000.0)
            memories.append(rss_kib(process.pid))
        finally:
            stop(process)
    if not times:
        return None
    return statistics.median(times), statistics.median(memories)


def main():
    program = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 5.0
    platform = None if os.environ.get("DISPLAY") else "offscreen"
    work = tempfile.mkdtemp(prefix="pellow-bench-")
    try:
        print(f"platform: {platform or 'xcb on ' + os.environ['DISPLAY']}")
        for interval in (1, 10, 100):
            r = tick_fidelity(program, work, interval, seconds, platform)
            if r is None:
                print(f"tick fidelity {interval:>3} ms: the server did not answer")
                continue
            shown, ideal, percent, empty, samples, cpu = r
            print(f"tick fidelity {interval:>3} ms: {shown:8.1f} shown/s of {ideal:7.1f} ideal"
                  f" = {percent:5.1f}%  (queue empty in {empty} of {samples} samples;"
                  f" program CPU {cpu:.0f}% of one core)")
        print(f"idle cost at 1 ms, no traffic: {idle_cpu(program, work, 2 * seconds, platform):.2f}% of one core")
        if os.environ.get("DISPLAY") and shutil.which("xdotool"):
            mine = footprint(program, work, "pellow", "^Pellow$", 5)
            other = footprint(shutil.which("packetsender") or "packetsender", work, "packetsender",
                              "^Packet Sender", 5) if shutil.which("packetsender") else None
            if mine:
                print(f"pellow:       start to shown window {mine[0]:7.1f} ms, resident {mine[1] / 1024:6.1f} MiB")
            if other:
                print(f"packetsender: start to shown window {other[0]:7.1f} ms, resident {other[1] / 1024:6.1f} MiB")
            if mine and other:
                print(f"resident memory: {100.0 * mine[1] / other[1]:.1f}% of packetsender's")
        else:
            print("footprint: no X display, skipped (run under xvfb-run -a)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
