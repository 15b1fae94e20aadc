#!/usr/bin/env python3
"""The labelled sets of the real program on a real X display (run it under xvfb-run -a), driven
by keystrokes as an operator gives them: Alt+T opens the set picker from the main window, Alt+S
then N asks for a new set, typing and Enter answer, the Data box takes the number, Alt+F then S
saves, Home and Enter edit the first row's set, Esc or the close box leaves the picker. The
script checks DS.dat before and after the picker is left, finds a set by a label typed in lower
case, and that ending the program does not write DS.dat. Every wait is bounded; the program is
ended at the end.

Usage: xvfb-run -a sets_by_keys.py <path of the program file>
"""

import ctypes
import ctypes.util
import os
import shutil
import subprocess
import sys
import tempfile
import time

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)
    return condition


def windows_named(title):
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                            timeout=20)
    return result.stdout.split()


def wait_for_window(title, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = windows_named(title)
        if found:
            return found[0]
        time.sleep(0.05)
    return None


def wait_until_gone(title, seconds=10):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if not windows_named(title):
            return True
        time.sleep(0.05)
    return False


def xdotool(*args):
    subprocess.run(["xdotool", *args], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=20)


def focus(window):
    xdotool("windowfocus", "--sync", window)
    time.sleep(0.2)


def keys(*names):
    for name in names:
        xdotool("key", "--delay", "40", name)
        time.sleep(0.05)


def type_text(text):
    xdotool("type", "--delay", "40", text)
    time.sleep(0.05)


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


def close_box(window):
    """What a window manager sends when the operator clicks a window's close box: the
    WM_DELETE_WINDOW message of the WM_PROTOCOLS protocol."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_Event)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    event = _Event()
    event.client.type = 33  # ClientMessage
    event.client.window = int(window)
    event.client.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.client.format = 32
    event.client.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.client.data[1] = 0  # CurrentTime
    x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)
    time.sleep(0.2)


def read(path):
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def wait_for_bytes(path, expected, seconds=10):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if read(path) == expected:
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


def open_picker(main_window):
    focus(main_window)
    keys("alt+t")
    picker = wait_for_window("EditPick")
    check(picker is not None, "Alt+T on the main window opens the set picker")
    return picker


def main():
    program = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="pellow-sets-")
    process = None
    try:
        copy = os.path.join(work, "pellow")
        shutil.copy2(program, copy)
        ds_path = os.path.join(work, "DS.dat")
        start_bytes = b"LABEL\tAlpha\r\nDATA\t 25 \r\n"
        with open(ds_path, "wb") as f:
            f.write(start_bytes)
        env = {k: v for k, v in os.environ.items() if k != "QT_QPA_PLATFORM"}
        process = subprocess.Popen([copy], cwd=work, env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)

        main_window = wait_for_window("Pellow")
        if not check(main_window is not None, "the program starts"):
            return 1

        # A new set: the prompt, the label typed between blanks, the data, Save.
        picker = open_picker(main_window)
        if picker is None:
            return 1
        focus(picker)
        keys("alt+s", "n")
        prompt = wait_for_window("New Set")
        if not check(prompt is not None, "Alt+S then N asks for the new set's label"):
            return 1
        focus(prompt)
        type_text("  new one ")
        keys("Return")
        editor = wait_for_window("Editing Set Label NEW ONE:")
        if not check(editor is not None, "the set editor opens on the label in capitals"):
            return 1
        focus(editor)
        type_text("77")  # the focus is in the Data box
        keys("alt+f", "s")
        check(wait_until_gone("Editing Set Label NEW ONE:"), "Save closes the set editor")
        check(read(ds_path) == start_bytes, "nothing is written while the picker is open")

        focus(picker)
        keys("Escape")
        check(wait_until_gone("EditPick"), "Esc in the list leaves the picker")
        expected = start_bytes + b"LABEL\tNEW ONE\r\nDATA\t 77 \r\n"
        check(wait_for_bytes(ds_path, expected),
              f"leaving the picker writes DS.dat: {read(ds_path)!r}")

        # Find by a label in another case; Esc quits the unchanged editor without a question.
        os.remove(ds_path)
        picker = open_picker(main_window)
        if picker is None:
            return 1
        focus(picker)
        keys("alt+s", "f")
        prompt = wait_for_window("Find Set")
        if check(prompt is not None, "Alt+S then F asks for a label to find"):
            focus(prompt)
            type_text("alpha")
            keys("Return")
            editor = wait_for_window("Editing Set Label Alpha:")
            if check(editor is not None, "the set is found without regard to case"):
                focus(editor)
                keys("Escape")
                check(wait_until_gone("Editing Set Label Alpha:"), "Esc quits the set editor")
                check(not windows_named("Confirm Abandon"), "an unchanged set asks nothing")
        focus(picker)
        keys("Escape")
        check(wait_until_gone("EditPick"), "Esc leaves the picker again")
        check(wait_for_bytes(ds_path, expected),
              f"every later exit from the picker writes DS.dat again: {read(ds_path)!r}")

        # Enter on a row of the list edits its set; the close box leaves the picker.
        picker = open_picker(main_window)
        if picker is None:
            return 1
        focus(picker)
        keys("End", "Home", "Return")  # the first row, Alpha's, which sorts before NEW ONE's
        editor = wait_for_window("Editing Set Label Alpha:")
        if check(editor is not None, "Home and Enter in the list edit the set of the row"):
            focus(editor)
            keys("Escape")
            check(wait_until_gone("Editing Set Label Alpha:"), "Esc quits the set editor again")
        focus(picker)
        close_box(picker)
        check(wait_until_gone("EditPick"), "the close box leaves the picker")

        # Exit > Confirm ends the program without writing the sets.
        os.remove(ds_path)
        focus(main_window)
        keys("alt+x", "c")
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass
        check(process.poll() is not None, "Exit > Confirm ends the program")
        check(read(ds_path) is None, "the program's end does not write DS.dat")
    finally:
        if process is not None:
            stop(process)
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(f"{len(failures)} check(s) failed", flush=True)
        return 1
    print("all checks passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
