#!/usr/bin/env python3
"""The running program's main window opens at the place and size that KDZui.dat gives it, turned
from twips into pixels at the display's logical DPI: Qt's 96 when the display sets none, and the
Xft.dpi resource when it does. It runs on a virtual X server of its own without a window manager,
so that nothing frames the window (the view's frame measures are then 0); the server does not
reset, so the resource that the check sets stays on it between clients. Every wait is bounded and
tied to the copy under test.

Usage: first_place_check.py <path of the program file>
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from pellow_session import XServer, wait_for_window  # noqa: E402

# Left, top, outer width and height in twips: whole pixels at both DPIs checked.
PLACE = (2010, 1200, 4800, 3600)


def run(args, **kwargs):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                          timeout=20, **kwargs).stdout


def geometry(window):
    info = run(["xwininfo", "-id", window])

    def value(label):
        return int(re.search(label + r":\s+(-?\d+)", info).group(1))
    return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
            value("Height"))


def first_place(program, work, dpi):
    if dpi is not None:
        subprocess.run(["xrdb", "-nocpp", "-merge"], input=f"Xft.dpi: {dpi}\n", text=True,
                       check=True, timeout=20)
    folder = os.path.join(work, f"dpi{dpi}")
    os.makedirs(folder)
    copy = os.path.join(folder, os.path.basename(program))
    shutil.copy2(program, copy)
    with open(os.path.join(folder, "KDZui.dat"), "wb") as f:
        left, top, width, height = PLACE
        f.write(b"MAINUIH\t %d \r\nMAINUIW\t %d \r\nMAINUIT\t %d \r\nMAINUIL\t %d \r\n"
                % (height, width, top, left))
    env = {k: v for k, v in os.environ.items() if k != "QT_QPA_PLATFORM"}
    env["HOME"] = folder
    process = subprocess.Popen([copy], cwd=folder, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        window = wait_for_window("Pellow", process)
        if window is None:
            return None
        time.sleep(0.3)  # a late move or resize would show by now
        return geometry(window)
    finally:
        process.kill()
        process.wait(timeout=10)


def main():
    program = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="pellow-place-")
    failures = 0
    try:
        with XServer():
            for dpi in (None, 144):
                failures += not first_place_at(program, work, dpi)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


def first_place_at(program, work, dpi):
    logical = dpi or 96
    expected = tuple(round(t * logical / 1440) for t in PLACE)
    seen = first_place(program, work, dpi)
    ok = seen == expected
    print(f"{'ok  ' if ok else 'FAIL'} at {logical} dpi: window at {seen}, expected {expected}")
    return ok


if __name__ == "__main__":
    sys.exit(main())
