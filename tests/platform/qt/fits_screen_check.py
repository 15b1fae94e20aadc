#!/usr/bin/env python3
"""Every window fits the work area of a small or scaled screen: on a virtual X server of its own,
with openbox framing the windows (--wm openbox) or with no window manager (--wm none), at 800 x 600
pixels and at QT_SCALE_FACTOR=2 on 1920 x 1080 (a work area of 960 x 540 logical pixels), the log,
the link test, the network setup, the system setup editor and the set picker open by keys wholly
on the screen, measured as the operator sees them (the outer rectangle, the manager's frame
included). And a main window remembered far taller than the screen (MAINUIH 32767 on 1280 x 1024)
opens no taller than the screen, and the exit writes that height back. Where the link test is cut
below its design (on both screens), its content scrolls instead of squeezing the plot: the mouse
wheel over it moves what it shows, and its status line shows when it opens and still shows once
the rest has scrolled.

Made smaller by hand than their layouts keep whole (at 800 x 600), the log, the network setup,
the system setup editor and the set picker scroll sideways to what lies beyond the window's edge,
and the link test down to its plot's foot (the wheel over the window's margin moves what it
shows), instead of cutting it off; the status lines of the log and of the network setup (what is
in effect) stay at the window's foot, as at its first size, scrolled or not, and the link
test's shows scrolled to the end. A link test size
remembered from its earlier, shorter design opens as remembered and is written back so.

The fonts are the pinned DejaVu set (tests/support/font_sets.py), so that the machine's fonts do
not decide what is measured. Every wait is bounded and tied to the copy under test.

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
                            read, wait_for_window, wait_until_gone, xdotool)
from window_places_check import TWIPS, client_rect, end, placement, settled_outer  # noqa: E402
from font_sets import FontSet  # noqa: E402
import x_screenshot  # noqa: E402

check = Checks()
# name, screen, extra environment, whether the link test is cut below its design there
SCREENS = [("800x600", (800, 600), {}, True),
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


def shows_status_line(pixels):
    return any(STATUS_COLOUR == tuple(row[i:i + 3]) for row in pixels
               for i in range(0, len(row), 3))


def wheel_until_changed(rect, at, button, clicks=20, then=0):
    """The wheel turned over the point `at` of the rectangle until what the rectangle shows
    changes (bounded), and `then` clicks more; the pixels before and after."""
    before = x_screenshot.grab(rect)[2]
    # No --sync: a pointer already there would keep it waiting.
    xdotool("mousemove", str(rect[0] + at[0]), str(rect[1] + at[1]))
    time.sleep(0.1)
    after = before
    for _ in range(clicks):  # bounded: the wheel's clicks, each a few lines on
        xdotool("click", str(button))
        time.sleep(0.05)
        after = x_screenshot.grab(rect)[2]
        if after != before:
            break
    if after != before and then > 0:
        xdotool("click", "--repeat", str(then), "--delay", "20", str(button))
        time.sleep(0.3)
        after = x_screenshot.grab(rect)[2]
    return before, after


def scrolls_to_the_rest(name, rect):
    """The link test as it opens shows its status line; the wheel over it moves its content, and
    the status line stays."""
    x, y, w, h = rect
    # On down to the end: the plot's foot, far below the status line's place in the design.
    before, after = wheel_until_changed(rect, (w // 2, h * 3 // 4), 5, then=30)
    check(shows_status_line(before), f"{name}: the link test shows its status line as it opens")
    check(after != before, f"{name}: the link test cut below its design scrolls to the rest")
    check(shows_status_line(after),
          f"{name}: scrolled to its end, the link test still shows its status line")


def open_by_keys(main_window, title, names, process):
    focus(main_window)
    for i, name in enumerate(names):
        if i > 0:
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


# title, keys that open it, the client size in pixels it is made by hand, the wheel's button
# that scrolls it (7: sideways, 5: down), how its status line is seen: its first line's rows
# counted up from the client's foot (below them, a second line and the band's margin), as at its
# first size; its colour; None: it has none
SHRUNK = [("Pellow Log", ["alt+l"], (300, 240), 7, (40, 24)),
          ("Pellow Link Test", ["alt+k", "t"], (500, 250), 5, "colour"),
          ("Pellow Network", ["alt+n"], (140, 150), 7, (22, 2)),
          ("Editing System Setup", ["alt+s"], (140, 150), 7, None),
          ("EditPick", ["alt+t"], (50, 50), 7, None)]
FOOT_WIDTH = 48


def resized_client(window, size):
    """The client made `size` as the operator would drag its edge; its rectangle once settled."""
    xdotool("windowsize", str(window), str(size[0]), str(size[1]))
    end = time.monotonic() + 5  # bounded: the server or the manager answers
    while time.monotonic() < end and client_rect(window)[2:] != tuple(size):
        time.sleep(0.05)
    settled_outer(window)
    return client_rect(window)


def foot(pixels, rows):
    """The start of a status line's first line ("Kept: 0", "In effect"): the left FOOT_WIDTH
    pixels of the rows given, counted up from the client's foot (further on, and on a second
    line, a narrower window breaks the text elsewhere)."""
    return [row[:3 * FOOT_WIDTH] for row in pixels[-rows[0]:len(pixels) - rows[1]]]


def shrunk_by_hand(copies, wm):
    """Windows made smaller than their layouts keep whole scroll sideways to the rest; the log's
    status line stays at the window's foot."""
    with XServer(wm=wm, size="800x600x24"):
        process = copies.start("shrunk", files=server_files())
        main_window = wait_for_window("Pellow Server", process)
        if not check(main_window is not None, "shrunk: the program starts"):
            return
        settled_outer(main_window)
        for title, opening, size, button, status in SHRUNK:
            window = open_by_keys(main_window, title, opening, process)
            if not check(window is not None, f"shrunk: {title!r} opens by keys"):
                continue
            settled_outer(window)
            first = client_rect(window)
            first_pixels = x_screenshot.grab(first)[2]
            rect = resized_client(window, size)
            check(rect[2] <= size[0] + 2 and rect[3] <= size[1] + 2,
                  f"shrunk: {title!r} is made {size} by hand: {rect[2:]}")
            # Over the left margin, halfway down: the window's own client, not a control; on to
            # the end of what scrolls.
            before, after = wheel_until_changed(rect, (3, rect[3] // 2), button, then=30)
            check(after != before, f"shrunk: {title!r} made small scrolls to the rest")
            if isinstance(status, tuple):
                check(foot(before, status) == foot(first_pixels, status),
                      f"shrunk: {title!r} made small shows its status line at its foot")
                check(foot(after, status) == foot(first_pixels, status),
                      f"shrunk: {title!r} scrolled keeps its status line at its foot")
            elif status == "colour":
                check(shows_status_line(after),
                      f"shrunk: {title!r} scrolled to its end still shows its status line")
            focus(window)
            keys("Escape")
            check(wait_until_gone(title, process), f"shrunk: {title!r} closes by keys")
        end(process, main_window)


def saved_link_size(copies, wm):
    """A link test size remembered from the shorter design of earlier versions (its client
    10080 x 8400 twips) opens as remembered and is written back byte for byte."""
    files = server_files()
    lines = [b"LTH\t 8760 ", b"LTW\t 10200 ", b"LTT\t 1500 ", b"LTL\t 1500 "]
    files["KDZui.dat"] = crlf_lines(lines)
    with XServer(wm=wm, size="1280x1024x24"):
        process = copies.start("saved", files=files)
        main_window = wait_for_window("Pellow Server", process)
        if not check(main_window is not None, "saved: the program starts"):
            return
        window = open_by_keys(main_window, LINK_TEST, ["alt+k", "t"], process)
        if check(window is not None, "saved: the link test opens by keys"):
            rect = settled_outer(window)
            check(rect == (100, 100, 680, 584),
                  f"saved: the link test shows at its remembered place and size: {rect}")
            focus(window)
            keys("Escape")
            wait_until_gone(LINK_TEST, process)
        end(process, main_window)
    written = read(os.path.join(copies.folder("saved"), "KDZui.dat")) or b""
    check(all(line + b"\r\n" in written for line in lines),
          f"saved: the exit writes the link test's lines as they were: {written!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wm", choices=("openbox", "none"), required=True)
    parser.add_argument("program")
    args = parser.parse_args()
    wm = None if args.wm == "none" else args.wm
    with FontSet("dejavu") as fonts, Copies(args.program, "pellow-fits-") as copies:
        os.environ.update(fonts)
        for name, screen, extra, cut in SCREENS:
            windows_fit(copies, wm, name, screen, extra, cut)
        tall_main_window(copies, wm)
        shrunk_by_hand(copies, wm)
        saved_link_size(copies, wm)
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
