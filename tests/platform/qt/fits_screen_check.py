#!/usr/bin/env python3
"""Every window fits the work area of a small or scaled screen: on a virtual X server of its own,
with openbox framing the windows (--wm openbox) or with no window manager (--wm none), at 800 x 600
pixels and at QT_SCALE_FACTOR=2 on 1920 x 1080 (a work area of 960 x 540 logical pixels), the log,
the link test, the network setup, the system setup editor and the set picker open by keys wholly
on the screen, measured as the operator sees them (the outer rectangle, the manager's frame
included). And a main window remembered far taller than the screen (MAINUIH 32767 on 1280 x 1024)
opens no taller than the screen, and the exit writes that height back. Where the link test is cut
below its design (at 2x), its content scrolls instead of squeezing the plot: the mouse wheel over it
moves what it shows, and its status line shows when it opens.

Every wait is bounded and tied to the copy under test.

Usage: fits_screen_check.py --wm openbox|none <path of the program file>
"""

import argparse
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
sys.path.insert(0, HERE)
from pellow_session import (Checks, Copies, XServer, crlf_lines, focus, free_port, keys,  # noqa: E402
                            read, wait_for_window, wait_until_gone)
from window_places_check import TWIPS, end, placement, settled_outer  # noqa: E402
import x_screenshot  # noqa: E402

check = Checks()
# name, screen, extra environment, whether the link test is cut below its design there
SCREENS = [("800x600", (800, 600), {}, False),
           ("2x on 1920x1080", (1920, 1080), {"QT_SCALE_FACTOR": "2"}, True)]
LINK_TEST = "Pellow Link Test"
STATUS_COLOUR = (0, 0, 128)  # the link test's status line
# title, keys on the main window that open it, keys on it that close it
WINDOWS = [("Pellow Log", ["alt+l"], ["Escape"]),
           ("Pellow Link Test", ["alt+k", "t"], ["Escape"]),
           ("Pellow Network", ["alt+n"], ["Escape"]),
           ("Editing System Setup", ["alt+s"], ["Escape"]),
           ("EditPick", ["alt+t"], ["Escape"])]


def server_files():
    return {"SD.dat": crlf_lines([b"UDPENABLED", b"UDPSERVER", b"PORT\t %d " % free_port()]),
            "DS.dat": crlf_lines([b"LABEL\tAlpha", b"DATA\t 25 "])}


def on_screen(rect, screen):
    x, y, w, h = rect
    return x >= 0 and y >= 0 and x + w <= screen[0] and y + h <= screen[1]


def scrolls_to_the_rest(name, rect):
    """The link test as it opens shows its status line; the wheel over it moves its content."""
    before = x_screenshot.grab(rect)[2]
    check(any(STATUS_COLOUR == tuple(row[i:i + 3]) for row in before
              for i in range(0, len(row), 3)),
          f"{name}: the link test shows its status line as it opens")
    x, y, w, h = rect
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h * 3 // 4)], check=True)
    after = before
    for _ in range(20):  # bounded: the wheel's clicks, each a few lines down
        subprocess.run(["xdotool", "click", "5"], check=True)
        time.sleep(0.05)
        after = x_screenshot.grab(rect)[2]
        if after != before:
            break
    check(after != before, f"{name}: the link test cut below its design scrolls to the rest")


def open_by_keys(main_window, title, names, process):
    focus(main_window)
    for i, name in enumerate(names):
        if i > 0:
            import time
            time.sleep(0.3)  # the menu opens before its item's key
        keys(name)
    return wait_for_window(title, process)


def windows_fit(copies, wm, name, screen, extra, cut):
    env_before = {k: os.environ.get(k) for k in extra}
    os.environ.update(extra)
    try:
        with XServer(wm=wm, size=f"{screen[0]}x{screen[1]}x24"):
            process = copies.start(name, files=server_files())
            main_window = wait_for_window("Pellow Server", process)
            if not check(main_window is not None, f"{name}: the program starts"):
                return
            rect = settled_outer(main_window)
            check(rect is not None and on_screen(rect, screen),
                  f"{name}: the main window {rect} lies on the screen {screen}")
            for title, opening, closing in WINDOWS:
                window = open_by_keys(main_window, title, opening, process)
                if not check(window is not None, f"{name}: {title!r} opens by keys"):
                    continue
                rect = settled_outer(window)
                check(rect is not None and on_screen(rect, screen),
                      f"{name}: {title!r} at {rect} lies on the screen {screen}")
                if title == LINK_TEST and cut and rect is not None:
                    scrolls_to_the_rest(name, rect)
                focus(window)
                keys(*closing)
                check(wait_until_gone(title, process), f"{name}: {title!r} closes by keys")
            end(process, main_window)
    finally:
        for k, v in env_before.items():
            if v is None:
                os.environ.pop(k, None)
            else:
                os.environ[k] = v


def tall_main_window(copies, wm):
    screen = (1280, 1024)
    files = server_files()
    files["KDZui.dat"] = crlf_lines([b"MAINUIH\t 32767 ", b"MAINUIW\t 6000 ",
                                     b"MAINUIT\t 300 ", b"MAINUIL\t 300 "])
    with XServer(wm=wm, size=f"{screen[0]}x{screen[1]}x24"):
        process = copies.start("tall", files=files)
        main_window = wait_for_window("Pellow Server", process)
        if not check(main_window is not None, "tall: the program starts"):
            return
        rect = settled_outer(main_window)
        check(rect is not None and rect[3] <= screen[1] and on_screen(rect, screen),
              f"tall: a main window remembered 32767 twips high opens on the screen: {rect}")
        end(process, main_window)
        values = placement(read(os.path.join(copies.folder("tall"), "KDZui.dat")))
        check(0 < values.get("MAINUIH", 0) <= screen[1] * TWIPS and values.get("MAINUIW") == 6000,
              f"tall: the exit writes the height it opened at, the width as it was: {values}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wm", choices=("openbox", "none"), required=True)
    parser.add_argument("program")
    args = parser.parse_args()
    wm = None if args.wm == "none" else args.wm
    with Copies(args.program, "pellow-fits-") as copies:
        for name, screen, extra, cut in SCREENS:
            windows_fit(copies, wm, name, screen, extra, cut)
        tall_main_window(copies, wm)
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
