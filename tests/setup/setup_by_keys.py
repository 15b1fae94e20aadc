#!/usr/bin/env python3
"""The system setup editor of the real program on a real X display (run it under xvfb-run -a),
driven by keystrokes as an operator gives them: Alt+S opens the editor, Tab moves through the
fields, Space ticks a box, typing fills a box, Alt+F then S saves. A client that sends automatic
lines to this script is turned into a server on another port: the script checks the saved SD.dat
bytes, that the automatic lines kept coming while the editor was open, that the editor is gone
and the title changed, and that the restarted server answers a datagram sent to its new port.
Every wait is bounded; the program is ended at the end.

Usage: xvfb-run -a setup_by_keys.py <path of the program file>
"""

import ctypes
import ctypes.util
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
    return condition


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listener():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    s.settimeout(0.2)
    return s


def windows_named(title):
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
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
    WM_DELETE_WINDOW message of the WM_PROTOCOLS protocol (xdotool itself can only destroy a
    window)."""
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


def auto_lines(sock, seconds):
    """The automatic lines that arrive on sock within the time, with their senders."""
    got = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            data, sender = sock.recvfrom(4096)
        except socket.timeout:
            continue
        if data.startswith(b"UDP:"):
            got.append((data, sender))
    return got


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
    work = tempfile.mkdtemp(prefix="pellow-setup-")
    old_peer = listener()  # the client's peer before the change
    asker = listener()  # sends to the new server and hears its answers
    new_port = free_port()
    process = None
    try:
        copy = os.path.join(work, "pellow")
        shutil.copy2(program, copy)
        sd_path = os.path.join(work, "SD.dat")
        with open(sd_path, "wb") as f:
            f.write(b"UDPENABLED\r\nEXTIP\t127.0.0.1\r\nPORT\t %d \r\nTXINTERVAL\t 50 \r\nTXAUTOMSG\r\n"
                    % old_peer.getsockname()[1])
        env = {k: v for k, v in os.environ.items() if k != "QT_QPA_PLATFORM"}
        process = subprocess.Popen([copy], cwd=work, env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)

        main_window = wait_for_window("Pellow Client")
        if not check(main_window is not None, "the program starts as a client"):
            return 1
        check(auto_lines(old_peer, 1.0), "the client sends its automatic lines")

        focus(main_window)
        keys("alt+s")
        editor = wait_for_window("Editing System Setup")
        if not check(editor is not None, "Alt+S opens the system setup editor"):
            return 1
        focus(editor)
        # The focus starts on "UDP Enabled": on to "UDP Server" and tick it, then My IP, Other IP
        # (left as it is), Port, Auto Interval.
        keys("Tab", "space", "Tab")
        type_text("10.20.30.40")
        keys("Tab", "Tab")
        type_text(str(new_port))
        keys("Tab")
        type_text("40")
        while_open = auto_lines(old_peer, 1.0)
        check(while_open, "the automatic lines keep coming while the editor is open")
        check(open(sd_path, "rb").read().startswith(b"UDPENABLED\r\nEXTIP"),
              "nothing is saved before Save")
        keys("alt+f", "s")

        check(wait_for_window("Pellow Server") is not None,
              "after Save the main window is titled Pellow Server")
        check(wait_until_gone("Editing System Setup"), "Save closes the editor")
        expected = (b"UDPENABLED\r\nUDPSERVER\r\nMYIP\t10.20.30.40\r\nEXTIP\t127.0.0.1\r\n"
                    b"PORT\t %d \r\nTXINTERVAL\t 40 \r\nTXAUTOMSG\r\n" % new_port)
        saved = open(sd_path, "rb").read()
        check(saved == expected, f"SD.dat holds the new settings: {saved!r}")

        # The restarted server answers whoever sent to it last, from its new port.
        answered = []
        for _ in range(20):
            asker.sendto(b"hello server", ("127.0.0.1", new_port))
            answered = auto_lines(asker, 0.5)
            if answered:
                break
        check(answered and all(sender[1] == new_port for _, sender in answered),
              f"the server on port {new_port} answers a datagram with its automatic lines")

        # Leaving without changes asks nothing: Esc, and the close box.
        for leave in ("Escape", "close box"):
            focus(main_window)
            keys("alt+s")
            editor = wait_for_window("Editing System Setup")
            if not check(editor is not None, "Alt+S opens the editor again"):
                return 1
            focus(editor)
            if leave == "Escape":
                keys("Escape")
            else:
                close_box(editor)
            check(wait_until_gone("Editing System Setup"), f"{leave} closes the unchanged editor")
            check(not windows_named("Confirm Abandon"), f"{leave} on the unchanged editor asks nothing")

        # Quit with a change asks; No (Esc on the question) keeps the editor, Yes (Enter, the
        # default) drops the change.
        focus(main_window)
        keys("alt+s")
        editor = wait_for_window("Editing System Setup")
        if not check(editor is not None, "Alt+S opens the editor a third time"):
            return 1
        focus(editor)
        keys("Tab", "Tab", "Tab", "Tab")
        type_text("1")
        keys("alt+f", "q")
        question = wait_for_window("Confirm Abandon")
        if check(question is not None, "Quit with a change asks first"):
            focus(question)
            keys("Escape")
            check(wait_until_gone("Confirm Abandon"), "Esc answers the question")
            check(windows_named("Editing System Setup"), "No keeps the editor open")
        focus(editor)
        close_box(editor)
        question = wait_for_window("Confirm Abandon")
        if check(question is not None, "the close box with a change asks too"):
            focus(question)
            keys("Return")
            check(wait_until_gone("Editing System Setup"), "Yes closes the editor")
        saved = open(sd_path, "rb").read()
        check(saved == expected, f"a dropped change leaves SD.dat as it was: {saved!r}")
        check(windows_named("Pellow Server"), "a dropped change restarts nothing")
    finally:
        if process is not None:
            stop(process)
        old_peer.close()
        asker.close()
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(f"{len(failures)} check(s) failed", flush=True)
        return 1
    print("all checks passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
