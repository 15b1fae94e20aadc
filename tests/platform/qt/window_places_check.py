#!/usr/bin/env python3
"""Where the running program's windows show, measured as the operator sees them: the outer
rectangle of each window, its manager's frame included. On a virtual X server of its own, with
openbox framing the windows (--wm openbox) or with no window manager at all (--wm none):

- three runs in one folder without KDZui.dat, each opening and leaving the system setup editor,
  write the same KDZui.dat every time (the first one the design client size plus the menu bar and
  the frame), and every window shows exactly at the outer place and size the file remembers;
- a window moved once stays where it was moved, and the next run shows it there (the main window
  and the editor, which opens at a remembered place);
- a main window remembered at top 0 keeps its title bar on screen;
- with a manager: a window left maximised or minimised comes back at its normal place and size;
- the set picker shows at the same place and size every time it opens in a run.

Every wait is bounded and tied to the copy under test.

Usage: window_places_check.py --wm openbox|none <path of the program file>
"""

import argparse
import os
import re
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from pellow_session import (Checks, Copies, XServer, close_box, crlf_lines,  # noqa: E402
                            exit_confirm, focus, keys, read, send_wm_state, wait_for_exit,
                            wait_for_window, wait_until_gone, xdotool)

check = Checks()
TWIPS = 15  # per pixel at the server's 96 dots per inch
MAIN_CLIENT = (5865, 5310)  # the main window's design client area, twips
EDITOR = "Editing System Setup"
PICKER = "EditPick"


def run(*args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                          timeout=20).stdout


def window_info(window):
    info = run("xwininfo", "-id", str(window))

    def value(label):
        match = re.search(label + r":\s+(-?\d+)", info)
        return int(match.group(1)) if match else 0
    return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
            value("Height"), value("Border width"))


def client_rect(window):
    x, y, width, height, _ = window_info(window)
    return (x, y, width, height)


def outer_rect(window):
    """The rectangle of the top-level window that holds the client: the manager's frame, or the
    client itself without a manager, its X border included."""
    top = str(window)
    for _ in range(10):
        parent = re.search(r"Parent window id: (0x[0-9a-f]+)", run("xwininfo", "-tree", "-id", top))
        root = re.search(r"Root window id: (0x[0-9a-f]+)", run("xwininfo", "-tree", "-id", top))
        if parent is None or root is None or parent.group(1) == root.group(1):
            break
        top = parent.group(1)
    x, y, width, height, border = window_info(top)
    return (x - border, y - border, width + 2 * border, height + 2 * border)


def settled_outer(window, seconds=5):
    """The outer rectangle once it has stopped changing for a moment: a late move back shows."""
    last, since = None, time.monotonic()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        now = outer_rect(window)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= 0.4:
            break
        time.sleep(0.05)
    return last


def in_twips(rect):
    return tuple(v * TWIPS for v in rect)


def placement(data):
    """The numbers of KDZui.dat by key."""
    values = {}
    for line in (data or b"").split(b"\r\n"):
        if b"\t" in line:
            key, value = line.split(b"\t", 1)
            values[key.decode()] = int(float(value.decode().strip()))
    return values


def remembered_main(values):
    return (values.get("MAINUIL"), values.get("MAINUIT"), values.get("MAINUIW"),
            values.get("MAINUIH"))


def remembered_editor(values):
    return (values.get("SD_EL"), values.get("SD_ET"), values.get("SD_EW"), values.get("SD_EH"))


def as_remembered(rect):
    """An editor's outer rectangle in twips as the file keeps it: an edge at 0 or above the
    screen's is not remembered (nor applied)."""
    left, top, width, height = in_twips(rect)
    return (left if left > 0 else None, top if top > 0 else None, width, height)


def start_main(copies, folder, files=None):
    process = copies.start(folder, files)
    window = wait_for_window("Pellow", process)
    return process, window


def open_editor(process, window):
    focus(window)
    keys("alt+s")
    return wait_for_window(EDITOR, process)


def quit_editor(process, editor):
    focus(editor)
    keys("Escape")
    return wait_until_gone(EDITOR, process)


def end(process, window):
    exit_confirm(window)
    return wait_for_exit(process, 10) == 0


def drag(window, dx, dy, framed):
    """The operator moves the window: by its title bar under a manager, else as a program
    would."""
    if not framed:
        x, y, _, _ = outer_rect(window)
        xdotool("windowmove", "--sync", str(window), str(x + dx), str(y + dy))
        return
    x, y, width, _ = outer_rect(window)
    client_y = client_rect(window)[1]
    grab_x, grab_y = x + width // 2, y + (client_y - y) // 2  # the middle of the title bar
    xdotool("mousemove", "--sync", str(grab_x), str(grab_y))
    xdotool("mousedown", "1")
    for step in range(1, 6):
        xdotool("mousemove", "--sync", str(grab_x + dx * step // 5), str(grab_y + dy * step // 5))
        time.sleep(0.05)
    xdotool("mouseup", "1")


def runs_keep_their_places(copies, framed):
    files = []
    for number in (1, 2, 3):
        before = placement(read(os.path.join(copies.folder("runs"), "KDZui.dat")))
        process, main = start_main(copies, "runs")
        if not check(main is not None, f"run {number}: the program starts"):
            return None
        shown_main = settled_outer(main)
        editor = open_editor(process, main)
        if not check(editor is not None, f"run {number}: Alt+S opens the system setup editor"):
            return None
        shown_editor = settled_outer(editor)
        if number == 1:
            client = client_rect(main)
            check(client[2] * TWIPS == MAIN_CLIENT[0],
                  f"run 1: the main window's client is the design width: {client}")
        else:
            check(in_twips(shown_main) == remembered_main(before),
                  f"run {number}: the main window shows at {in_twips(shown_main)}, as remembered"
                  f" {remembered_main(before)}")
            check(as_remembered(shown_editor) == remembered_editor(before),
                  f"run {number}: the editor shows at {in_twips(shown_editor)}, as remembered"
                  f" {remembered_editor(before)}")
        check(quit_editor(process, editor), f"run {number}: Esc closes the editor")
        check(end(process, main), f"run {number}: Exit > Confirm ends the program")
        data = read(os.path.join(copies.folder("runs"), "KDZui.dat"))
        files.append(data)
        written = placement(data)
        check(remembered_main(written) == in_twips(shown_main),
              f"run {number}: KDZui.dat holds the main window's outer place and size"
              f" {in_twips(shown_main)}: {remembered_main(written)}")
        check(remembered_editor(written) == as_remembered(shown_editor),
              f"run {number}: KDZui.dat holds the editor's outer place and size"
              f" {in_twips(shown_editor)}: {remembered_editor(written)}")
    check(files[0] == files[1] == files[2], f"KDZui.dat is the same after every run: {files}")
    return files[-1]


def a_move_holds(copies, framed, start_file):
    files = {"KDZui.dat": start_file}
    process, main = start_main(copies, "move", files)
    if not check(main is not None, "moved: the program starts"):
        return
    first = settled_outer(main)
    drag(main, 60, 40, framed)
    moved = settled_outer(main)
    expected = (first[0] + 60, first[1] + 40, first[2], first[3])
    check(moved == expected, f"the first move of the main window holds: {moved}, moved to {expected}")
    editor = open_editor(process, main)
    if not check(editor is not None, "moved: Alt+S opens the editor"):
        return
    at = settled_outer(editor)
    drag(editor, 50, 30, framed)
    editor_moved = settled_outer(editor)
    editor_expected = (at[0] + 50, at[1] + 30, at[2], at[3])
    check(editor_moved == editor_expected,
          f"the first move of the editor holds: {editor_moved}, moved to {editor_expected}")
    quit_editor(process, editor)
    end(process, main)
    written = placement(read(os.path.join(copies.folder("move"), "KDZui.dat")))
    check(remembered_main(written) == in_twips(moved),
          f"the moved main window is remembered: {remembered_main(written)}")
    check(remembered_editor(written) == as_remembered(editor_moved),
          f"the moved editor is remembered: {remembered_editor(written)}")

    process, main = start_main(copies, "move")
    if not check(main is not None, "after the move: the program starts"):
        return
    check(settled_outer(main) == moved, "the next run shows the main window where it was moved")
    editor = open_editor(process, main)
    if check(editor is not None, "after the move: Alt+S opens the editor"):
        check(settled_outer(editor) == editor_moved, "the next run opens the editor where it was moved")
        quit_editor(process, editor)
    end(process, main)


def top_edge_stays_on_screen(copies):
    files = {"KDZui.dat": crlf_lines([b"MAINUIH\t 4800 ", b"MAINUIW\t 6000 ", b"MAINUIT\t 0 ",
                                      b"MAINUIL\t 600 "])}
    process, main = start_main(copies, "top", files)
    if not check(main is not None, "top 0: the program starts"):
        return
    outer = settled_outer(main)
    check(outer == (40, 0, 400, 320), f"a window remembered at top 0 shows its frame at 0: {outer}")
    check(client_rect(main)[1] >= 0, "its title bar is on screen")
    end(process, main)


def normal_after(copies, how):
    """The main window and the editor are left maximised or minimised; both come back normal."""
    start_file = crlf_lines([b"MAINUIH\t 4800 ", b"MAINUIW\t 6000 ", b"MAINUIT\t 900 ",
                             b"MAINUIL\t 1200 ", b"SD_EW\t 5400 ", b"SD_EL\t 3000 ",
                             b"SD_EH\t 4200 ", b"SD_ET\t 2100 "])
    normal_main, normal_editor = (80, 60, 400, 320), (200, 140, 360, 280)
    folder = how
    process, main = start_main(copies, folder, {"KDZui.dat": start_file})
    if not check(main is not None, f"{how}: the program starts"):
        return
    check(settled_outer(main) == normal_main, f"{how}: the main window shows at its place")
    editor = open_editor(process, main)
    if not check(editor is not None, f"{how}: Alt+S opens the editor"):
        return
    check(settled_outer(editor) == normal_editor, f"{how}: the editor shows at its place")
    leave(editor, how)
    close_box(editor)
    check(wait_until_gone(EDITOR, process), f"{how}: the close box closes the editor")
    leave(main, how)
    close_box(main)
    check(wait_for_exit(process, 10) == 0, f"{how}: the close box ends the program")
    written = read(os.path.join(copies.folder(folder), "KDZui.dat"))
    check(written == start_file, f"{how}: KDZui.dat keeps the normal places: {written!r}")

    process, main = start_main(copies, folder)
    if not check(main is not None, f"{how}, again: the program starts"):
        return
    check(settled_outer(main) == normal_main,
          f"{how}, again: the main window shows at its normal place and size")
    editor = open_editor(process, main)
    if check(editor is not None, f"{how}, again: Alt+S opens the editor"):
        check(settled_outer(editor) == normal_editor,
              f"{how}, again: the editor shows at its normal place and size")
        quit_editor(process, editor)
    end(process, main)


def picker_keeps_its_place(copies):
    process, main = start_main(copies, "picker")
    if not check(main is not None, "picker: the program starts"):
        return
    shown = []
    for number in (1, 2, 3):
        focus(main)
        keys("alt+t")
        picker = wait_for_window(PICKER, process)
        if not check(picker is not None, f"picker: Alt+T opens the set picker, time {number}"):
            return
        shown.append(settled_outer(picker))
        focus(picker)
        keys("Escape")
        if not check(wait_until_gone(PICKER, process), f"picker: Esc leaves it, time {number}"):
            return
    check(shown[0] is not None and shown[0] == shown[1] == shown[2],
          f"the set picker shows at one place every time: {shown}")
    check(end(process, main), "picker: Exit > Confirm ends the program")


def leave(window, how):
    """The window maximised or minimised by its manager, as the operator's title bar buttons do."""
    if how == "maximised":
        send_wm_state(window, True, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ")
        end_at = time.monotonic() + 5
        while time.monotonic() < end_at and outer_rect(window)[2] < 1000:
            time.sleep(0.05)
        check(outer_rect(window)[2] >= 1000, f"the manager maximises the window: {outer_rect(window)}")
    else:
        xdotool("windowminimize", "--sync", str(window))
    time.sleep(0.3)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wm", choices=("openbox", "none"), required=True)
    parser.add_argument("program")
    args = parser.parse_args()
    framed = args.wm != "none"
    with XServer(wm=args.wm if framed else None), Copies(args.program, "pellow-places-") as copies:
        last = runs_keep_their_places(copies, framed)
        if last is not None:
            a_move_holds(copies, framed, last)
        top_edge_stays_on_screen(copies)
        picker_keeps_its_place(copies)
        if framed:
            normal_after(copies, "maximised")
            normal_after(copies, "minimised")
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
