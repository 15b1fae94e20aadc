#!/usr/bin/env python3
"""The set picker of the real program on big sets files, on a virtual X display of its own,
driven by keys as an operator would (Alt+T opens the picker, Esc leaves it):

  many sets   a DS.dat of 3 million sets (about 100 MB): the time from start to the shown main
              window and the resident memory then, against a copy started on an empty DS.dat (the
              difference is the table's memory); then the time until the picker shows, the
              resident memory with the picker open and its peak while opening, both above the
              memory before the picker (the picker's memory), and the time the picker takes to go.
  long label  a DS.dat of a few sets, one of them labelled with 1 MB of text: the time the picker
              takes to show and to go, and the peak memory above the memory before the picker.

Usage: big_sets_bench.py <path of the program file> [number of sets]
"""

import os
import sys
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
from pellow_session import (Copies, XServer, focus, keys, stop,  # noqa: E402
                            wait_for_window, wait_until_gone)

SECONDS = 300  # the longest any one step may take before the run gives up


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def reset_peak(pid):
    """Starts the process's peak resident memory afresh from its present one."""
    try:
        with open(f"/proc/{pid}/clear_refs", "w") as f:
            f.write("5")
        return True
    except OSError:
        return False


def many_sets_file(count):
    # 34 bytes a set: a label of 10 characters and a number of 7 digits.
    return b"".join(b"LABEL\tSET%07d\r\nDATA\t %7d \r\n" % (n, 1000000 + n) for n in range(count))


def long_label_file(label_bytes):
    return (b"LABEL\tALPHA\r\nDATA\t 1 \r\n" + b"LABEL\tLONG " + b"x" * label_bytes + b"\r\n"
            + b"LABEL\tOMEGA\r\n")


def started(copies, name, ds_bytes):
    t0 = time.monotonic()
    process = copies.start(name, files={"DS.dat": ds_bytes})
    window = wait_for_window("Pellow", process, seconds=SECONDS)
    if window is None:
        raise RuntimeError(f"{name}: the main window did not show")
    shown = time.monotonic() - t0
    time.sleep(1.0)  # settled
    return process, window, shown


def through_picker(process, window):
    """Opens the picker by keys and leaves it: seconds to show, seconds to go, resident memory
    with the picker open and the peak while it opened and closed (KiB)."""
    focus(window)
    peak_reset = reset_peak(process.pid)
    t0 = time.monotonic()
    keys("alt+t")
    picker = wait_for_window("EditPick", process, seconds=SECONDS)
    if picker is None:
        raise RuntimeError("the picker did not show")
    shown = time.monotonic() - t0
    time.sleep(1.0)
    open_rss = status_kib(process.pid, "VmRSS")
    focus(picker)
    t1 = time.monotonic()
    keys("Escape")
    if not wait_until_gone("EditPick", process, seconds=SECONDS):
        raise RuntimeError("the picker did not go")
    gone = time.monotonic() - t1
    peak = status_kib(process.pid, "VmHWM") if peak_reset else None
    return shown, gone, open_rss, peak


def mib(kib):
    return f"{kib / 1024:7.1f} MiB"


def main():
    program = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 3000000
    with XServer(), Copies(program, "pellow-bigsets-") as copies:
        empty, _, _ = started(copies, "empty", b"")
        base = status_kib(empty.pid, "VmRSS")
        stop(empty)  # one copy at a time: a second one would only bring the first to the front

        data = many_sets_file(count)
        process, window, shown = started(copies, "many", data)
        before = status_kib(process.pid, "VmRSS")
        table = before - base
        print(f"many sets: {count} sets, DS.dat {len(data) / 1e6:.1f} MB")
        print(f"  start to shown window {shown:6.2f} s, resident {mib(before)}"
              f" (empty DS.dat {mib(base)}; table {mib(table)})")
        opened, gone, open_rss, peak = through_picker(process, window)
        print(f"  picker shown after {opened:6.2f} s, gone after {gone:6.2f} s")
        print(f"  picker resident {mib(open_rss - before)} = {(open_rss - before) / table:4.2f}x"
              f" the table" + (f", peak {mib(peak - before)} = {(peak - before) / table:4.2f}x"
                               if peak else ""))

        stop(process)
        process, window, _ = started(copies, "long", long_label_file(1 << 20))
        before = status_kib(process.pid, "VmRSS")
        opened, gone, _, peak = through_picker(process, window)
        print("long label: one label of 1 MB")
        print(f"  picker shown after {opened:6.2f} s, gone after {gone:6.2f} s"
              + (f", peak {mib(peak - before)} above the main window" if peak else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
