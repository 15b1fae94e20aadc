#!/usr/bin/env python3
"""Windows that KDZui.dat places out of the operator's reach come back onto the screen, measured
as the operator sees them (the outer rectangle, the manager's frame included). On a virtual X
server of its own (1280 x 1024 pixels), with openbox framing the windows (--wm openbox) or with no
window manager (--wm none):

- a main window remembered far above and left of the screen (-30000, -30000) shows at the
  screen's top-left corner, and the exit writes that place back;
- one remembered a little left of the screen's edge (-60 twips) shows exactly there;
- the system setup editor and the set picker remembered on a screen that is gone (right of and
  below this one) open on this screen, at their remembered size;
- a main window the operator put on the right half of a desktop twice as wide (2560 x 1024, as
  two monitors side by side give) opens, once that half is gone, at this screen's right edge, and
  that place is written back.

Every wait is bounded and tied to the copy under test.

Usage: off_screen_check.py --wm openbox|none <path of the program file>
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True  # no cache files in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
sys.path.insert(0, HERE)
from pellow_session import (Checks, Copies, XServer, crlf_lines, focus, keys,  # noqa: E402
                            read, wait_for_window, wait_until_gone)
from window_places_check import (TWIPS, drag, end, in_twips, open_editor,  # noqa: E402
                                 placement, quit_editor, remembered_main, settled_outer,
                                 start_main)

check = Checks()
SCREEN = (1280, 1024)
PICKER = "EditPick"


def on_screen(rect):
    x, y, width, height = rect
    return x >= 0 and y >= 0 and x + width <= SCREEN[0] and y + height <= SCREEN[1]


def main_far_off(copies):
    files = {"KDZui.dat": crlf_lines([b"MAINUIH\t 4800 ", b"MAINUIW\t 6000 ", b"MAINUIT\t-30000 ",
                                      b"MAINUIL\t-30000 "])}
    process, main = start_main(copies, "far", files)
    if not check(main is not None, "far off: the program starts"):
        return
    shown = settled_outer(main)
    check(shown == (0, 0, 400, 320), f"far off: the main window shows at the top-left: {shown}")
    check(end(process, main), "far off: Exit > Confirm ends the program")
    written = placement(read(os.path.join(copies.folder("far"), "KDZui.dat")))
    check(remembered_main(written) == in_twips(shown),
          f"far off: KDZui.dat holds the place it showed at: {remembered_main(written)}")


def main_a_little_off(copies):
    files = {"KDZui.dat": crlf_lines([b"MAINUIH\t 4800 ", b"MAINUIW\t 6000 ", b"MAINUIT\t 1200 ",
                                      b"MAINUIL\t-60 "])}
    process, main = start_main(copies, "edge", files)
    if not check(main is not None, "a little off: the program starts"):
        return
    shown = settled_outer(main)
    check(shown == (-60 // TWIPS, 1200 // TWIPS, 400, 320),
          f"a little off: the main window shows as the file says, 4 pixels off the edge: {shown}")
    end(process, main)


def editor_and_picker_of_a_screen_gone(copies):
    files = {"KDZui.dat": crlf_lines([b"SD_EW\t 6000 ", b"SD_EL\t 30000 ", b"SD_EH\t 4500 ",
                                      b"SD_ET\t 1500 ", b"DS_PW\t 6000 ", b"DS_PL\t 26000 ",
                                      b"DS_PH\t 4800 ", b"DS_PT\t 20000 "])}
    process, main = start_main(copies, "gone", files)
    if not check(main is not None, "screen gone: the program starts"):
        return
    editor = open_editor(process, main)
    if check(editor is not None, "screen gone: Alt+S opens the system setup editor"):
        shown = settled_outer(editor)
        check(shown == (SCREEN[0] - 400, 100, 400, 300),
              f"screen gone: the editor opens at the screen's right edge: {shown}")
        quit_editor(process, editor)
    focus(main)
    keys("alt+t")
    picker = wait_for_window(PICKER, process)
    if check(picker is not None, "screen gone: Alt+T opens the set picker"):
        shown = settled_outer(picker)
        check(shown == (SCREEN[0] - 400, SCREEN[1] - 320, 400, 320) and on_screen(shown),
              f"screen gone: the picker opens in the screen's bottom-right corner: {shown}")
        focus(picker)
        keys("Escape")
        check(wait_until_gone(PICKER, process), "screen gone: Esc leaves the picker")
    end(process, main)


def a_monitor_taken_away(copies, wm):
    wide = 2 * SCREEN[0]
    with XServer(wm=wm, size=f"{wide}x{SCREEN[1]}x24"):
        process, main = start_main(copies, "monitor")
        if not check(main is not None, "monitor gone: the program starts on the wide desktop"):
            return
        x, y, _, _ = settled_outer(main)
        drag(main, SCREEN[0] + 500 - x, 0, framed=wm is not None)
        moved = settled_outer(main)
        check(moved[0] >= SCREEN[0], f"monitor gone: the window moved to the right half: {moved}")
        check(end(process, main), "monitor gone: Exit > Confirm ends the first run")
    written = remembered_main(placement(read(os.path.join(copies.folder("monitor"), "KDZui.dat"))))
    check(written[0] is not None and written[0] >= SCREEN[0] * TWIPS,
          f"monitor gone: KDZui.dat remembers the right half: {written}")
    with XServer(wm=wm):
        process, main = start_main(copies, "monitor")
        if not check(main is not None, "monitor gone: the program starts on the one screen"):
            return
        shown = settled_outer(main)
        check(shown == (SCREEN[0] - moved[2], moved[1], moved[2], moved[3]),
              f"monitor gone: the main window opens at the screen's right edge: {shown}")
        check(end(process, main), "monitor gone: Exit > Confirm ends the second run")
    again = remembered_main(placement(read(os.path.join(copies.folder("monitor"), "KDZui.dat"))))
    check(again == in_twips(shown), f"monitor gone: KDZui.dat holds the place shown: {again}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wm", choices=("openbox", "none"), required=True)
    parser.add_argument("program")
    args = parser.parse_args()
    framed = args.wm != "none"
    with XServer(wm=args.wm if framed else None), Copies(args.program, "pellow-reach-") as copies:
        main_far_off(copies)
        main_a_little_off(copies)
        editor_and_picker_of_a_screen_gone(copies)
    with Copies(args.program, "pellow-monitor-") as copies:
        a_monitor_taken_away(copies, args.wm if framed else None)
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
