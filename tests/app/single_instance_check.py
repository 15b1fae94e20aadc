#!/usr/bin/env python3
"""The single-instance guard between real running copies on a real X display (run it under
xvfb-run -a): a copy started beside one whose window is titled exactly "Pellow" ends at once,
shows no window and writes no file; beside a copy titled "Pellow Server" it starts normally.
Exit > Confirm, chosen from the keyboard, ends a copy.
Every wait is bounded; the copies are ended at the end.

Usage: xvfb-run -a single_instance_check.py <path of the program file>
"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)


def start_copy(program, folder, sd_bytes=None):
    os.makedirs(folder)
    copy = os.path.join(folder, "pellow")
    shutil.copy2(program, copy)
    if sd_bytes is not None:
        with open(os.path.join(folder, "SD.dat"), "wb") as f:
            f.write(sd_bytes)
    env = {k: v for k, v in os.environ.items() if k != "QT_QPA_PLATFORM"}
    return subprocess.Popen([copy], cwd=folder, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def windows_named(title):
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return result.stdout.split()


def wait_for_window(title, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if windows_named(title):
            return True
        time.sleep(0.05)
    return False


def stop(process):
    if process.poll() is None:
        process.terminate()
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=5)


def main():
    program = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="pellow-guard-")
    copies = []
    try:
        # A first copy with UDP disabled keeps the title "Pellow".
        first = start_copy(program, os.path.join(work, "first"))
        copies.append(first)
        check(wait_for_window("Pellow"), "the first copy shows its window titled Pellow")

        second = start_copy(program, os.path.join(work, "second"))
        copies.append(second)
        try:
            code = second.wait(timeout=20)
        except subprocess.TimeoutExpired:
            code = None
        check(code == 0, f"the second copy ends at once by itself (exit code {code})")
        check(len(windows_named("Pellow")) == 1, "only the first copy's window is shown")
        listing = sorted(os.listdir(os.path.join(work, "second")))
        check(listing == ["pellow"], f"the second copy wrote no file: {listing}")
        check(first.poll() is None, "the first copy keeps running")

        # Exit > Confirm from the keyboard ends the first copy.
        for window in windows_named("Pellow")[:1]:
            subprocess.run(["xdotool", "windowfocus", "--sync", window], timeout=10)
            subprocess.run(["xdotool", "key", "alt+x"], timeout=10)
            time.sleep(0.3)
            subprocess.run(["xdotool", "key", "c"], timeout=10)
        try:
            code = first.wait(timeout=20)
        except subprocess.TimeoutExpired:
            code = None
        check(code == 0, f"Exit > Confirm ends the program (exit code {code})")

        # A running server is titled "Pellow Server" and is not taken for a copy.
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.bind(("0.0.0.0", 0))
            port = s.getsockname()[1]
        server = start_copy(program, os.path.join(work, "server"),
                            b"UDPENABLED\r\nUDPSERVER\r\nPORT\t %d \r\n" % port)
        copies.append(server)
        check(wait_for_window("Pellow Server"), "the server copy shows its window titled Pellow Server")
        third = start_copy(program, os.path.join(work, "third"))
        copies.append(third)
        check(wait_for_window("Pellow"), "a copy beside the server starts and shows its window")
        check(third.poll() is None, "the copy beside the server keeps running")
    finally:
        for p in copies:
            stop(p)
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(f"{len(failures)} check(s) failed", flush=True)
        return 1
    print("all checks passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
